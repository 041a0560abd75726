-- The first printed band reports: the partners' list over the grid printout with its page header, the invoice
-- with its address window, its lines and a rich-view summary, and an invoice's mail body. The sections are
-- RTF texts (the "_Plain" fields only say that a section is there), the rich-view ones rvxml or the native form.
ALTER TABLE ksReport ADD COLUMN FontName VARCHAR(50);
ALTER TABLE ksReport ADD COLUMN FontSize INTEGER;
ALTER TABLE ksReport ADD COLUMN PaperSize VARCHAR(30);
ALTER TABLE ksReport ADD COLUMN TopMargin INTEGER;
ALTER TABLE ksReport ADD COLUMN BottomMargin INTEGER;
ALTER TABLE ksReport ADD COLUMN LeftMargin INTEGER;
ALTER TABLE ksReport ADD COLUMN RightMargin INTEGER;
ALTER TABLE ksReport ADD COLUMN ReportFileNameField VARCHAR(200);
ALTER TABLE ksReport ADD COLUMN SummaryText VARCHAR(100);
ALTER TABLE ksReport ADD COLUMN GroupByFooterText VARCHAR(100);
ALTER TABLE ksReport ADD COLUMN FirstPageHeader_Plain TEXT;
ALTER TABLE ksReport ADD COLUMN FirstPageHeader TEXT;
ALTER TABLE ksReport ADD COLUMN RT_FirstPageHeader BLOB;
ALTER TABLE ksReport ADD COLUMN Address_Plain TEXT;
ALTER TABLE ksReport ADD COLUMN Address TEXT;
ALTER TABLE ksReport ADD COLUMN PageHeader_Plain TEXT;
ALTER TABLE ksReport ADD COLUMN PageHeader TEXT;
ALTER TABLE ksReport ADD COLUMN RT_PageHeader BLOB;
ALTER TABLE ksReport ADD COLUMN Body TEXT;
ALTER TABLE ksReport ADD COLUMN RT_Body BLOB;
ALTER TABLE ksReport ADD COLUMN Summary_Plain TEXT;
ALTER TABLE ksReport ADD COLUMN Summary BLOB;
ALTER TABLE ksReport ADD COLUMN RT_Summary BLOB;
ALTER TABLE ksReport ADD COLUMN PageFooter_Plain TEXT;
ALTER TABLE ksReport ADD COLUMN PageFooter TEXT;
ALTER TABLE ksReport ADD COLUMN RT_PageFooter BLOB;
-- "Seznam partnerjev": the grid's partners under a page header with the title, the day and the page number.
UPDATE ksReport SET ExcelFormPrint = '0', FontName = 'Arial', FontSize = 9, TopMargin = 10, BottomMargin = 10,
                    LeftMargin = 10, RightMargin = 10, PageHeader_Plain = 'Seznam partnerjev',
                    PageHeader = '{\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}}
\pard\f0\fs28\b \u167?Title\u167?\par
\pard\f0\fs18\b0 Datum: \u167?CDAY\u167?\par
\pard\qr\f0\fs18\b0 \u167?PageNumber:Stran &P/&C\u167?\par
}'
 WHERE ksReportId = 3;
-- "Račun": a band report with the company in the first-page header, the partner in the envelope's window,
-- the lines as a table of the print request, the amount due in the summary and a page footer.
UPDATE ksReport SET FontName = 'Arial', FontSize = 10, TopMargin = 10, BottomMargin = 10, LeftMargin = 15,
                    RightMargin = 10, ReportFileNameField = 'Račun [Stevilka]',
                    FirstPageHeader_Plain = 'Sorvel d.o.o.', FirstPageHeader = '{\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}}
\pard\f0\fs24\b Sorvel d.o.o.\par
\pard\f0\fs18\b0 Tr\u382?a\u353?ka cesta 12\par
\pard\f0\fs18\b0 1000 Ljubljana\par
\pard\f0\fs18\b0 Dav\u269?na \u353?tevilka: SI11223344\par
}',
                    Address_Plain = 'Naslov prejemnika', Address = '{\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}}
\pard\f0\fs20\b \u167?field:Naziv\u167?\par
\pard\f0\fs20\b0 \u167?field:Ulica\u167?\par
\pard\f0\fs20\b0 \u167?field:Posta\u167? \u167?field:Kraj\u167?\par
}',
                    Body = '{\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}}
\pard\f0\fs32\b Ra\u269?un \u167?field:Stevilka\u167?\par
\pard\f0\fs18\b0 Datum izdaje: \u167?field:DatumIzdaje\u167?    Zapadlost: \u167?field:DatumZapadlosti\u167?\par
\pard\f0\fs18\b0 Sklic: \u167?field:cl:Sklic\u167?\par
\pard\f0\fs18\b0  \par
\pard\f0\fs18\b0 \u167?table:Postavke:postavke\u167?\par
}',
                    Summary_Plain = 'Za plačilo', Summary = X'44565256463101789C7D914D4EC3301085AF32F21A9A7687AAC41555412C1042816EBA1B1227B899D891E344A577E01CB947C4C1B093FEA85D54F2C2DFF37BCF1A3B5CEC4A8256985A6A15B1D964CA40A844A752E5115B7F3EDF3FB0050F4DEB6C3CACED0F091E665A5950588A88BD69532231F0D2A83C1AE9855AEE1DCCA62CB8F02F35A5B7DCF0E50C6E77157B95AAB8196B542A0C49E59141A2499B8825B4A44630D8366575E8ACD0E0B15364F64A8A65FE6D1920C9DC3D8619C83982C3DCA94E9A5228CB432B76160675B8CFE3404A0FEC2BC72DDF2054847FBF92F41CFA2E9382D2F906DF091327F51D3CADE330F005632B8F75714CE039B142DB941BAC30255D5BD977775017249393E1C353DF4D2EBA5E5A2484BD5F4D856A2B4EC7C1799660FCDC7F382FB590',
                    PageFooter_Plain = 'Noga', PageFooter = '{\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}}
\pard\qc\f0\fs16\b0 Sorvel d.o.o., Tr\u382?a\u353?ka cesta 12, 1000 Ljubljana   \u167?PageNumber:Stran &P od &C\u167?\par
}'
 WHERE ksReportId = 1;
-- An invoice sent as a message: its summary becomes the mail's body.
INSERT INTO ksReport (ksReportId, ksViewId, Code, Caption, FOrder, SystemReport, ReportType, Visible, SendByEmail,
                      GenerateDocument, DirectPrintUnavailable, ExcelFormPrint, DataSourceType, Landscape, NoOfCopies,
                      ksImageIndexId, Summary_Plain, RT_Summary) VALUES
    (95, 30, 'RACUN_SPOROCILO', 'Račun v sporočilu', 6, '0', '1', '1', '1', '0', '0', '0', '1', '0', 1, 3,
     'Spoštovani', '<?xml version="1.0" encoding="UTF-8"?><rvxml><style><font name="Normal" fontname="Arial" size="10"/><font name="Bold" fontname="Arial" size="10" bold="1"/><font name="Link" fontname="Arial" size="10" underline="1" color="clBlue" jump="1"/><para name="Left"/><para name="Right" align="right"/></style><document><text>Spoštovani, </text><text br="0" textstyleno="1">§field:Naziv§</text><text>v prilogi vam pošiljamo račun §field:Stevilka§ za §field:ZaPlacilo§ EUR z rokom plačila §field:DatumZapadlosti§.</text><text>Račun si lahko ogledate tudi na </text><text br="0" textstyleno="2" tag="https://racuni.sorvel.si/?st=§field:Stevilka§">naši strani</text><text br="0">.</text><text>Lep pozdrav, §CUSRNAME§</text></document></rvxml>');
INSERT INTO ksScreenViewReport (ksScreenViewReportId, ksScreenViewId, ksReportId, FOrder, DefaultReport) VALUES
    (95, 4, 95, 3, '0');
-- What request 34 gives the invoice's reports: the invoice's print fields (each query takes the print id
-- as ?1) and, for the printed invoice, its lines (view 4).
INSERT INTO dv_print_field (ksReportId, FOrder, FieldName, DataType, sql) VALUES
    (1, 1, 'Stevilka', 1, 'SELECT number FROM invoice WHERE id = ?1'),
    (1, 2, 'Naziv', 1, 'SELECT p.name FROM invoice i JOIN partner p ON p.id = i.partner_id WHERE i.id = ?1'),
    (1, 3, 'Ulica', 1, 'SELECT p.street FROM invoice i JOIN partner p ON p.id = i.partner_id WHERE i.id = ?1'),
    (1, 4, 'Posta', 1, 'SELECT p.post_code FROM invoice i JOIN partner p ON p.id = i.partner_id WHERE i.id = ?1'),
    (1, 5, 'Kraj', 1, 'SELECT p.city FROM invoice i JOIN partner p ON p.id = i.partner_id WHERE i.id = ?1'),
    (1, 6, 'DatumIzdaje', 1, 'SELECT substr(issued, 7, 2) || ''.'' || substr(issued, 5, 2) || ''.'' || substr(issued, 1, 4) FROM invoice WHERE id = ?1'),
    (1, 7, 'DatumZapadlosti', 1, 'SELECT substr(due, 7, 2) || ''.'' || substr(due, 5, 2) || ''.'' || substr(due, 1, 4) FROM invoice WHERE id = ?1'),
    (1, 8, 'Sklic', 1, 'SELECT reference FROM invoice WHERE id = ?1'),
    (1, 9, 'ZaPlacilo', 3, 'SELECT replace(printf(''%.2f'', SUM(quantity * price)), ''.'', '','') FROM invoice_line WHERE invoice_id = ?1'),
    (95, 1, 'Stevilka', 1, 'SELECT number FROM invoice WHERE id = ?1'),
    (95, 2, 'Naziv', 1, 'SELECT p.name FROM invoice i JOIN partner p ON p.id = i.partner_id WHERE i.id = ?1'),
    (95, 3, 'Ulica', 1, 'SELECT p.street FROM invoice i JOIN partner p ON p.id = i.partner_id WHERE i.id = ?1'),
    (95, 4, 'Posta', 1, 'SELECT p.post_code FROM invoice i JOIN partner p ON p.id = i.partner_id WHERE i.id = ?1'),
    (95, 5, 'Kraj', 1, 'SELECT p.city FROM invoice i JOIN partner p ON p.id = i.partner_id WHERE i.id = ?1'),
    (95, 6, 'DatumIzdaje', 1, 'SELECT substr(issued, 7, 2) || ''.'' || substr(issued, 5, 2) || ''.'' || substr(issued, 1, 4) FROM invoice WHERE id = ?1'),
    (95, 7, 'DatumZapadlosti', 1, 'SELECT substr(due, 7, 2) || ''.'' || substr(due, 5, 2) || ''.'' || substr(due, 1, 4) FROM invoice WHERE id = ?1'),
    (95, 8, 'Sklic', 1, 'SELECT reference FROM invoice WHERE id = ?1'),
    (95, 9, 'ZaPlacilo', 3, 'SELECT replace(printf(''%.2f'', SUM(quantity * price)), ''.'', '','') FROM invoice_line WHERE invoice_id = ?1');
INSERT INTO dv_print_table (ksReportId, FOrder, FieldName, ksViewId, ksLayoutId, DisplayType, GroupFields, SumFields, sql) VALUES
    (1, 1, 'Postavke', 4, -1, 0, NULL, NULL,
     'SELECT l.id AS PostavkaId, l.invoice_id AS RacunId, l.item_id AS ArtikelId, t.name AS NazivArtikla,
             l.quantity AS Kolicina, l.price AS Cena, ROUND(l.quantity * l.price, 2) AS Vrednost
        FROM invoice_line l JOIN item t ON t.id = l.item_id WHERE l.invoice_id = ?1 ORDER BY l.id');
