#!/usr/bin/env python3
"""Writes StandIn/AppServer/demo/099-office-reports.sql: the demo's Office, letter and PDF-form reports with
their template files as blobs (an .xlsx with defined names, a .docx with form fields and a lines table, a
.docx with merge fields, a one-page PDF form). Run it again after changing a template here."""

import base64
import io
import os
import zipfile

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
REL = "http://schemas.openxmlformats.org/package/2006/relationships"
OFFICE_DOC = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument"
CT = "http://schemas.openxmlformats.org/package/2006/content-types"


# The parts' time stamp is fixed, so that a template written again differs only where its content does.
STAMP = (2026, 12, 17, 15, 43, 28)


def package(parts):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts:
            info = zipfile.ZipInfo(name, date_time=STAMP)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o600 << 16
            z.writestr(info, text)
    return out.getvalue()


def docx(body):
    types = (f'<?xml version="1.0" encoding="UTF-8"?><Types xmlns="{CT}">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>'
             '<Override PartName="/word/document.xml" '
             'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
    rels = (f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{REL}">'
            f'<Relationship Id="rId1" Type="{OFFICE_DOC}" Target="word/document.xml"/></Relationships>')
    doc = (f'<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="{W}"><w:body>{body}'
           '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1417" w:right="1417" w:bottom="1417" '
           'w:left="1417" w:header="708" w:footer="708" w:gutter="0"/></w:sectPr></w:body></w:document>')
    return package([("[Content_Types].xml", types), ("_rels/.rels", rels), ("word/document.xml", doc)])


def form_field(name, fmt):
    return (f'<w:r><w:fldChar w:fldCharType="begin"><w:ffData><w:name w:val="{name}"/><w:enabled/>'
            f'<w:textInput><w:format w:val="{fmt}"/></w:textInput></w:ffData></w:fldChar></w:r>'
            '<w:r><w:instrText xml:space="preserve"> FORMTEXT </w:instrText></w:r>'
            '<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>     </w:t></w:r>'
            '<w:r><w:fldChar w:fldCharType="end"/></w:r>')


def merge_field(name):
    return (f'<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> MERGEFIELD {name} '
            '\\* MERGEFORMAT </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>'
            f'<w:r><w:t>«{name}»</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>')


def t(text, bold=False):
    props = "<w:rPr><w:b/></w:rPr>" if bold else ""
    return f'<w:r>{props}<w:t xml:space="preserve">{text}</w:t></w:r>'


def p(*runs):
    return "<w:p>" + "".join(runs) + "</w:p>"


def row(*cells):
    return "<w:tr>" + "".join(f'<w:tc><w:tcPr><w:tcW w:w="{w}" w:type="dxa"/></w:tcPr>{p(c)}</w:tc>'
                                  for w, c in cells) + "</w:tr>"


def table(widths, *rows):
    # A table's grid of columns is required by the format: Word and python-docx read the columns from it.
    grid = "<w:tblGrid>" + "".join(f'<w:gridCol w:w="{w}"/>' for w in widths) + "</w:tblGrid>"
    return ('<w:tbl><w:tblPr><w:tblW w:w="9000" w:type="dxa"/><w:tblBorders>'
            '<w:insideH w:val="single" w:sz="4"/><w:bottom w:val="single" w:sz="4"/></w:tblBorders></w:tblPr>'
            + grid + "".join(rows) + "</w:tbl>")


def offer():
    widths = (800, 4200, 1200, 1400, 1400)
    return docx(
        p(t("Ponudba ", True), form_field("Stevilka", "field.Stevilka")) +
        p(t("Za: "), form_field("Partner", "field.Partner")) +
        p(t("Datum: "), form_field("Datum", "CDAY")) +
        table(widths, row((widths[0], form_field("Vir", "postavke")), *[(w, "") for w in widths[1:]]),
              row(*zip(widths, [t("Št.", True), t("Artikel", True), t("Količina", True), t("Cena", True),
                                t("Vrednost", True)])),
              row(*zip(widths, [form_field("N", "RECORDNO"), form_field("A", "NazivArtikla"),
                                form_field("K", "Kolicina"), form_field("C", "Cena"), form_field("V", "Vrednost")]))) +
        p(t("Skupaj: "), form_field("Znesek", "field.Znesek"), t(" EUR")) +
        p(t("Pripravil: "), form_field("Pripravil", "CUSRUSERNAME")))


def letter():
    return docx(
        p(merge_field("Naziv")) + p(merge_field("Ulica")) + p(merge_field("Posta"), t(" "), merge_field("Kraj")) +
        p() + p(t("Spoštovani,")) +
        p(t("obveščamo vas, da smo za partnerja s šifro "), merge_field("Sifra"),
          t(" posodobili podatke. Davčna številka v naši evidenci je "), merge_field("DavcnaStevilka"), t(".")) +
        p(t("Lep pozdrav,")) + p(t("Sorvel d.o.o.")))


def workbook():
    ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
    rns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    types = (f'<?xml version="1.0" encoding="UTF-8"?><Types xmlns="{CT}">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>'
             '<Override PartName="/xl/workbook.xml" '
             'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
             '<Override PartName="/xl/worksheets/sheet1.xml" '
             'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
             '<Override PartName="/xl/styles.xml" '
             'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>')
    rels = (f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{REL}">'
            f'<Relationship Id="rId1" Type="{OFFICE_DOC}" Target="xl/workbook.xml"/></Relationships>')
    wb_rels = (f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{REL}">'
               '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" '
               'Target="worksheets/sheet1.xml"/>'
               '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" '
               'Target="styles.xml"/></Relationships>')
    names = [("CUSRUSERNAME", "Racun!$B$3"), ("field.Partner", "Racun!$B$2"), ("field.Stevilka", "Racun!$B$1"),
             ("field.Znesek", "Racun!$E$4"), ("table.postavke.Cena", "Racun!$D$7"),
             ("table.postavke.Kolicina", "Racun!$C$7"), ("table.postavke.NazivArtikla", "Racun!$B$7"),
             ("table.postavke.Vrednost", "Racun!$E$7"), ("table.postavke.Znesek", "Racun!$F$7")]
    wb = (f'<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="{ns}" xmlns:r="{rns}">'
          '<bookViews><workbookView activeTab="0"/></bookViews><sheets><sheet name="Racun" sheetId="1" r:id="rId1"/>'
          '</sheets><definedNames>' +
          "".join(f'<definedName name="{n}">{r}</definedName>' for n, r in names) + "</definedNames></workbook>")

    def text(ref, value, style=1):
        return f'<c r="{ref}" s="{style}" t="inlineStr"><is><t>{value}</t></is></c>'

    sheet = (f'<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="{ns}">'
             '<cols><col min="1" max="1" width="14" customWidth="1"/><col min="2" max="2" width="36" customWidth="1"/>'
             '<col min="3" max="6" width="12" customWidth="1"/></cols><sheetData>'
             f'<row r="1">{text("A1", "Račun")}</row><row r="2">{text("A2", "Partner")}</row>'
             f'<row r="3">{text("A3", "Izvozil")}</row><row r="4">{text("D4", "Skupaj")}</row>'
             f'<row r="6">{text("B6", "Artikel")}{text("C6", "Količina")}{text("D6", "Cena")}'
             f'{text("E6", "Vrednost")}{text("F6", "Znesek")}</row>'
             '</sheetData></worksheet>')
    styles = (f'<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="{ns}">'
              '<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/>'
              '<name val="Calibri"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill>'
              '<fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border/></borders>'
              '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
              '<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
              '<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/></cellXfs></styleSheet>')
    return package([("[Content_Types].xml", types), ("_rels/.rels", rels), ("xl/workbook.xml", wb),
                    ("xl/_rels/workbook.xml.rels", wb_rels), ("xl/worksheets/sheet1.xml", sheet),
                    ("xl/styles.xml", styles)])


def pdf_form():
    stream = b"BT /F1 18 Tf 72 760 Td (Prijavnica - obrazec) Tj ET\n0 0 1 RG 72 700 450 30 re S\n"
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
               b"/Resources << /Font << /F1 5 0 R >> >> >>",
               b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"endstream",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for i, o in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + o + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def hexblob(data):
    return "X'" + data.hex().upper() + "'"


HEADER = """-- Generated by scripts/demo-office-templates.py: do not edit the blobs by hand.
-- Office, letter and PDF-form reports, the payment slips and the label sheet of the demo:
--   990 "Izvoz računov" (invoices, Excel: names field.Stevilka, field.Partner, CUSRUSERNAME and the block
--       table.postavke.*), 991 "Ponudba" (invoices, Word: form fields and a lines table), 992 "Prijavnica"
--       (invoices, a PDF form that comes with the request), 993 "Obvestilo partnerjem" (partners, letters with
--       merge fields), 4 "Plačilni nalog UPN" becomes a UPN slip, 994 PosPol and 995 PlNal on payment orders,
--       996 "OSBARCODE_ARTIKLI" barcode labels of items on a label definition.
"""


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    pdf64 = base64.b64encode(pdf_form()).decode()
    sql = HEADER + f"""
ALTER TABLE ksReport ADD COLUMN TemplateFile BLOB;
ALTER TABLE ksReport ADD COLUMN TemplateFileName VARCHAR(255);
ALTER TABLE ksReport ADD COLUMN ksRepLabelId INTEGER;
ALTER TABLE ksReport ADD COLUMN NoOfColumns INTEGER;
ALTER TABLE ksReport ADD COLUMN NoOfRows INTEGER;
ALTER TABLE ksReport ADD COLUMN ColumnGap FLOAT;
ALTER TABLE ksReport ADD COLUMN RowGap FLOAT;
ALTER TABLE ksReport ADD COLUMN LabelWidth FLOAT;
ALTER TABLE ksReport ADD COLUMN LabelHeight FLOAT;
-- Print fields may carry the alias the payment slips read them by.
ALTER TABLE dv_print_field ADD COLUMN FieldAlias TEXT;

INSERT INTO ksReport (ksReportId, ksViewId, Code, Caption, FOrder, SystemReport, ReportType, Visible, SendByEmail,
                      GenerateDocument, DirectPrintUnavailable, ExcelFormPrint, DataSourceType, Landscape, NoOfCopies,
                      ksImageIndexId, TemplateFile, TemplateFileName, ReportFileNameField) VALUES
    (990, 30, 'IZVOZ_RACUNOV', 'Izvoz računov', 10, '0', '0', '1', '0', '0', '0', '1', '1', '0', 1, 8,
     {hexblob(workbook())}, 'racuni.xlsx', 'Izvoz računa [Stevilka]'),
    (991, 30, 'PONUDBA', 'Ponudba', 11, '0', '0', '1', '0', '0', '0', '1', '1', '0', 1, 3,
     {hexblob(offer())}, 'ponudba.docx', NULL),
    (992, 30, 'PRIJAVNICA', 'Prijavnica', 12, '0', '0', '1', '0', '0', '0', '5', '1', '0', 1, 3, NULL, NULL, NULL),
    (993, 1, 'OBVESTILO', 'Obvestilo partnerjem', 2, '0', '6', '1', '0', '0', '0', '0', '0', '0', 1, 3,
     {hexblob(letter())}, 'obvestilo.docx', NULL);
UPDATE ksReport SET ReportType = '7' WHERE ksReportId = 4;
-- The lists of invoices, partners and prices are banded reports: they have no Office template.
UPDATE ksReport SET ExcelFormPrint = '0' WHERE ksReportId IN (2, 3, 5);
INSERT INTO ksReport (ksReportId, ksViewId, Code, Caption, FOrder, SystemReport, ReportType, Visible, SendByEmail,
                      GenerateDocument, DirectPrintUnavailable, ExcelFormPrint, DataSourceType, Landscape, NoOfCopies,
                      ksImageIndexId) VALUES
    (994, 5, 'POSPOL', 'Položnica (PosPol)', 2, '0', '4', '1', '0', '0', '0', '0', '1', '0', 1, 4),
    (995, 5, 'PLNAL', 'Plačilni nalog (PlNal)', 3, '0', '5', '1', '0', '0', '0', '0', '1', '0', 1, 4);
INSERT INTO ksReport (ksReportId, ksViewId, Code, Caption, FOrder, SystemReport, ReportType, Visible, SendByEmail,
                      GenerateDocument, DirectPrintUnavailable, ExcelFormPrint, DataSourceType, Landscape, NoOfCopies,
                      ksImageIndexId, ksRepLabelId, NoOfColumns, NoOfRows, ColumnGap, RowGap, LabelWidth, LabelHeight,
                      PaperSize, TopMargin, BottomMargin, LeftMargin, RightMargin) VALUES
    (996, 2, 'OSBARCODE_ARTIKLI', 'Nalepke artiklov', 2, '0', '0', '1', '0', '0', '0', '0', '0', '0', 1, 8,
     1, 3, 8, 2, 2, 64, 33.9, 'A4', 10, 10, 6, 6);
INSERT INTO ksScreenViewReport (ksScreenViewReportId, ksScreenViewId, ksReportId, FOrder, DefaultReport) VALUES
    (990, 4, 990, 10, '0'), (991, 4, 991, 11, '0'), (992, 4, 992, 12, '0'), (993, 1, 993, 2, '0'),
    (994, 6, 994, 2, '0'), (995, 6, 995, 3, '0'), (996, 3, 996, 2, '0');

-- The invoice's fields and lines for the Office templates (the lines' Znesek is their value); the offer's sum
-- is a text written as the lines' amounts are.
INSERT INTO dv_print_field (ksReportId, FOrder, FieldName, DataType, sql) VALUES
    (990, 1, 'Stevilka', 1, 'SELECT number FROM invoice WHERE id = ?1'),
    (990, 2, 'Partner', 1, 'SELECT p.name FROM invoice i JOIN partner p ON p.id = i.partner_id WHERE i.id = ?1'),
    (990, 3, 'Znesek', 3, 'SELECT printf(''%.2f'', SUM(quantity * price)) FROM invoice_line WHERE invoice_id = ?1'),
    (991, 1, 'Stevilka', 1, 'SELECT number FROM invoice WHERE id = ?1'),
    (991, 2, 'Partner', 1, 'SELECT p.name FROM invoice i JOIN partner p ON p.id = i.partner_id WHERE i.id = ?1'),
    (991, 3, 'Znesek', 1, 'SELECT replace(printf(''%,d'', CAST(s AS INTEGER)), '','', ''.'') || '','' ||
                                  printf(''%02d'', CAST(ROUND(s * 100) AS INTEGER) % 100)
                             FROM (SELECT ROUND(SUM(quantity * price), 2) AS s FROM invoice_line WHERE invoice_id = ?1)'),
    (992, 1, 'i$$DocFormFileName', 1, 'SELECT ''prijavnica.pdf'' WHERE ?1 IS NOT NULL'),
    (992, 2, 'i$$DocFormContent', 1, 'SELECT ''{pdf64}'' WHERE ?1 IS NOT NULL');
INSERT INTO dv_print_table (ksReportId, FOrder, FieldName, ksViewId, ksLayoutId, DisplayType, GroupFields, SumFields, sql)
SELECT r.id, 1, 'postavke', 4, -1, 0, NULL, NULL,
       'SELECT l.id AS PostavkaId, l.invoice_id AS RacunId, t.name AS NazivArtikla, l.quantity AS Kolicina,
               l.price AS Cena, ROUND(l.quantity * l.price, 2) AS Vrednost, ROUND(l.quantity * l.price, 2) AS Znesek
          FROM invoice_line l JOIN item t ON t.id = l.item_id WHERE l.invoice_id = ?1 ORDER BY l.id'
  FROM (SELECT 990 AS id UNION ALL SELECT 991) r;

-- The payment order's slip fields: the payer is the partner, the recipient the company (Company_*).
INSERT INTO dv_print_field (ksReportId, FOrder, FieldName, FieldAlias, DataType, sql)
SELECT r.id, f.n, f.name, f.alias, 1, f.sql FROM (SELECT 4 AS id UNION ALL SELECT 994 UNION ALL SELECT 995) r,
    (SELECT 1 AS n, 'Naziv' AS name, 'CompanyName' AS alias,
            'SELECT p.name FROM payment_order o JOIN partner p ON p.id = o.partner_id WHERE o.id = ?1' AS sql
     UNION ALL SELECT 2, 'Ulica', 'CompanyAddress',
            'SELECT p.street FROM payment_order o JOIN partner p ON p.id = o.partner_id WHERE o.id = ?1'
     UNION ALL SELECT 3, 'Kraj', 'CompanyCity',
            'SELECT p.post_code || '' '' || p.city FROM payment_order o JOIN partner p ON p.id = o.partner_id WHERE o.id = ?1'
     UNION ALL SELECT 4, 'Sklic', 'OurReference',
            'SELECT ''00'' || replace(substr(reference, 6), ''-'', '''') FROM payment_order WHERE id = ?1'
     UNION ALL SELECT 5, 'Namen', 'Reference', 'SELECT purpose FROM payment_order WHERE id = ?1'
     UNION ALL SELECT 6, 'Rok', 'MaturityDate',
            'SELECT substr(paid_on, 7, 2) || ''.'' || substr(paid_on, 5, 2) || ''.'' || substr(paid_on, 1, 4) FROM payment_order WHERE id = ?1'
     UNION ALL SELECT 7, 'Znesek', 'Amount',
            'SELECT replace(printf(''%,d'', CAST(amount AS INTEGER)), '','', ''.'') || '','' ||
                    printf(''%02d'', CAST(ROUND(amount * 100) AS INTEGER) % 100) FROM payment_order WHERE id = ?1'
     UNION ALL SELECT 8, 'KodaNamena', 'PaymentPurpose', 'SELECT purpose_code FROM payment_order WHERE id = ?1'
     UNION ALL SELECT 9, 'BIC', 'OurBankBIC', 'SELECT ''LJBASI2X'' WHERE ?1 IS NOT NULL') f;

INSERT INTO ksVariable (ksVariableId, Code, Caption, ValidSince, ValidThru, ksSfkId, FValue, DateValue, ImageValue) VALUES
    (990, 'Company_Street', 'Ulica podjetja', NULL, NULL, 1, 'Tržaška cesta 12', NULL, NULL),
    (991, 'Company_PostCode', 'Poštna številka podjetja', NULL, NULL, 1, '1000', NULL, NULL),
    (992, 'Company_City', 'Kraj podjetja', NULL, NULL, 1, 'Ljubljana', NULL, NULL),
    (993, 'Company_Account', 'Račun podjetja', NULL, NULL, 1, 'SI56 0510 0801 0000 123', NULL, NULL),
    (994, 'PosPol_DefJobType', 'Vrsta posla na položnici', NULL, NULL, 1, 'Storitve', NULL, NULL);
"""
    with open(os.path.join(root, "StandIn/AppServer/demo/099-office-reports.sql"), "w", encoding="utf-8") as f:
        f.write(sql)


if __name__ == "__main__":
    main()
