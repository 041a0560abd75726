/*
 * Tests the report generator without a server: Office templates, Word letters, payment slips and
 * barcode label sheets. The first helpers write minimal docx and xlsx packages and in-memory data
 * sets. TOfficeRun joins them into a ready generator with a temporary output folder, and the slip
 * and label tests extend it with a report band or label items. A test adds print fields, tables or
 * variables after construction, starts the generator, then compares the produced file, the placed
 * controls or the raised message. Slip positions are checked as whole numbers after scaling, so
 * changing a scale or a fixture's paper size moves many expected values at once.
 */
#include "Client/reports/kReportGen.h"

#include "Client/helpers/Request.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/office/ExcelWorkbook.h"
#include "Platform/office/OoxmlPackage.h"
#include "Platform/office/SheetReader.h"
#include "Platform/office/WordDocument.h"
#include "Platform/os/ZipBytes.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/FormatSettings.h"
#include "Platform/xml/XMLDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace office_reports_test {

// ---- fixtures: small packages written out here ----------------------------------------------------------

const char kW[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// A text form field: its bookmark name and its text-input format.
QString FormField(const QString &bookmark, const QString &format)
{
    // A complex field needs its runs in this order: begin, instruction, separate, shown result,
    // end. The five blanks in bold are the placeholder result. An empty format is allowed:
    // FormField("CUSR", "") is then recognised by its bookmark and comes out as "ana" in
    // WordFieldsAndTables.
    return QStringLiteral("<w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData><w:name w:val=\"%1\"/><w:textInput>"
                          "<w:format w:val=\"%2\"/></w:textInput></w:ffData></w:fldChar></w:r>"
                          "<w:r><w:instrText xml:space=\"preserve\"> FORMTEXT </w:instrText></w:r>"
                          "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>     </w:t></w:r>"
                          "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>")
            .arg(bookmark, format);
}

QString MergeField(const QString &name)
{
    // One arg call fills both places of %1, the instruction and the visible «name», because
    // QString::arg replaces each occurrence of the lowest marker.
    return QStringLiteral("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> MERGEFIELD %1 \\* MERGEFORMAT </w:instrText></w:r>"
                          "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>«%1»</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>")
            .arg(name);
}

// The runs go in as raw XML, which lets callers join T, FormField and MergeField by plain
// addition.
QString P(const QString &runs) { return QStringLiteral("<w:p>") + runs + QStringLiteral("</w:p>"); }
// The text is not escaped, so callers keep & and < out of it. The preserve attribute keeps the
// blanks at the ends, as in "Ponudba " before a field.
QString T(const QString &text) { return QStringLiteral("<w:r><w:t xml:space=\"preserve\">") + text + QStringLiteral("</w:t></w:r>"); }
QString Tr(const QStringList &cells)
{
    // A Word cell must hold at least one paragraph, so an empty string still gives a cell with an
    // empty paragraph. The tables below rely on this to keep their rows two cells wide.
    QString out = QStringLiteral("<w:tr>");
    for (const QString &c : cells)
        out += QStringLiteral("<w:tc>") + P(c) + QStringLiteral("</w:tc>");
    return out + QStringLiteral("</w:tr>");
}
QString Tbl(const QStringList &rows) { return QStringLiteral("<w:tbl>") + rows.join(QString()) + QStringLiteral("</w:tbl>"); }

QByteArray Docx(const QString &body)
{
    // The smallest set Word's format asks for: the content types, the package relationship and the
    // document part they both point to.
    const QByteArray types = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                             "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
    const QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>";
    // The w prefix is bound once, on the root element; WordGroupHeadersAndRichText counts on that
    // when it looks for exactly one xmlns:w in the result. The section properties must stay the
    // last child of the body. Sizes are in twentieths of a point, 11906 × 16838 being A4.
    const QByteArray doc = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"") + kW + "\"><w:body>" +
                           body.toUtf8() + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
    return ZipEntries({{QStringLiteral("[Content_Types].xml"), types}, {QStringLiteral("_rels/.rels"), rels},
                       {QStringLiteral("word/document.xml"), doc}});
}

// Sheets by name with their sheetData content, and defined names (name, reference).
QByteArray Xlsx(const QStringList &sheets, const QList<QPair<QString, QString>> &names, const QString &firstSheetData = {})
{
    // Content types, relationships and the workbook are left open here and grow together in the
    // sheet loop; their closing tags follow after it.
    QByteArray types = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                       "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    // The styles relationship has an id with a letter, so it cannot meet the sheets' rId1, rId2
    // and so on.
    QByteArray wbRels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"rIdS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>";
    QByteArray wb = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
    std::vector<TZipBytesEntry> entries;
    for (int i = 0; i < sheets.size(); ++i) {
        // One number ties a sheet together: the second sheet has part sheet2.xml, relationship
        // rId2 and sheetId 2. If one of these differed, the workbook would point to a part that is
        // not there.
        const QByteArray n = QByteArray::number(i + 1);
        types += "<Override PartName=\"/xl/worksheets/sheet" + n + ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        wbRels += "<Relationship Id=\"rId" + n + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        wb += "<sheet name=\"" + sheets[i].toUtf8() + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        // firstSheetData goes into the first sheet; the others start with an empty sheetData, so
        // what a test finds there was written by the generator.
        entries.push_back({QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1),
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                           "<dimension ref=\"A1\"/><sheetData>" + (i == 0 ? firstSheetData.toUtf8() : QByteArray()) +
                                   "</sheetData></worksheet>"});
    }
    wb += "</sheets><definedNames>";
    // The reference is escaped and the name is not, so names are to be given without markup
    // characters. An empty list leaves an empty definedNames element.
    for (const auto &[name, ref] : names)
        wb += "<definedName name=\"" + name.toUtf8() + "\">" + ref.toHtmlEscaped().toUtf8() + "</definedName>";
    wb += "</definedNames></workbook>";
    types += "</Types>";
    wbRels += "</Relationships>";
    // A single cell format, index 0, which cells without a style of their own use.
    const QByteArray styles = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                              "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellXfs></styleSheet>";
    entries.push_back({QStringLiteral("[Content_Types].xml"), types});
    entries.push_back({QStringLiteral("_rels/.rels"),
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"});
    entries.push_back({QStringLiteral("xl/workbook.xml"), wb});
    entries.push_back({QStringLiteral("xl/_rels/workbook.xml.rels"), wbRels});
    entries.push_back({QStringLiteral("xl/styles.xml"), styles});
    return ZipEntries(entries);
}

// The first sheet's cells as "A1=text" lines (numbers as read, dates as serials with "d").
QStringList SheetCells(const QString &file)
{
    // Cells come out row by row and from left to right, so expected lists must be written in that
    // order.
    QStringList out;
    ReadFirstSheet(file, [&](int row, const std::vector<TSheetCell> &cells) {
        for (size_t c = 0; c < cells.size(); ++c) {
            const TSheetCell &cell = cells[c];
            // Empty cells are dropped, so a list comparison also proves that no further cell was
            // filled.
            if (cell.Kind == TSheetCell::ckEmpty)
                continue;
            // Both indexes start at 0 while addresses start at 1: row 1, index 1 becomes "B2".
            const QString at = TExcelWorkbook::ColumnLetters(int(c) + 1) + QString::number(row + 1);
            // The "d" keeps a date apart from a plain number of the same value: 31.1.2024 reads as
            // "=d45322". QString::number keeps six significant digits by default, so expected
            // numbers should not need more.
            if (cell.Kind == TSheetCell::ckText)
                out << at + QLatin1Char('=') + cell.Text;
            else if (cell.Kind == TSheetCell::ckDate)
                out << at + QStringLiteral("=d") + QString::number(cell.Number);
            else
                out << at + QLatin1Char('=') + QString::number(cell.Number);
        }
    });
    return out;
}

std::unique_ptr<TClientDataSet> Table(const QStringList &fields)
{
    // Builds an empty, open data set from "name:type" strings, such as "1.Amount:f" for a
    // floating-point field called 1.Amount.
    auto ds = std::make_unique<TClientDataSet>();
    for (const QString &f : fields) {
        const QStringList p = f.split(QLatin1Char(':'));
        // value(1) gives an empty string when there is no colon, so a bare name ends up as a
        // string field of 200 characters. An unknown letter does the same. The other types take
        // size 0.
        const TFieldType type = p.value(1) == u"i" ? ftInteger : p.value(1) == u"f" ? ftFloat : p.value(1) == u"d" ? ftDateTime
                              : p.value(1) == u"b" ? ftBlob : ftString;
        ds->FieldDefs()->Add(p[0], type, type == ftString ? 200 : 0);
    }
    // The fields are made from the definitions, so the call has to come after the last Add.
    ds->CreateDataSet();
    return ds;
}

void Row(TClientDataSet &ds, const QStringList &values)
{
    // Values go by position. An empty string leaves its field as Append made it instead of writing
    // an empty text, and a list shorter than the field list leaves the remaining fields alone.
    ds.Append();
    for (int i = 0; i < values.size(); ++i)
        if (!values[i].isEmpty())
            ds.Fields(i)->SetAsString(values[i]);
    ds.Post();
}

// A generator with one report definition holding the template, the request's print processor and a
// client data folder of its own.
struct TOfficeRun
{
    // Members are destroyed in reverse order, so the generator goes before the print processor,
    // the request and the data sets it was given by raw pointer, and the folder goes last. Keep
    // gen at the end.
    QTemporaryDir dir;
    std::unique_ptr<TClientDataSet> reports, views, specs, variables;
    TXMLDocument request;
    TXMLPrintProcessor pp;
    TkReportGenerator gen;

    TOfficeRun(const QString &templateName, const QByteArray &content, const QString &caption = QStringLiteral("Izvoz računov"),
               const QString &form = QStringLiteral("1"))
    {
        // One report record, which stays current after Post. The form argument decides where the
        // template comes from: "1" uses the content stored here, while the tests with "2" and "5"
        // expect it in the request.
        reports = Table({"ksReportId:i", "Code", "Caption", "ReportType", "ExcelFormPrint", "TemplateFile:b",
                         "TemplateFileName", "ReportFileNameField"});
        reports->Append();
        reports->FieldByName(QStringLiteral("ksReportId"))->SetAsInteger(1);
        reports->FieldByName(QStringLiteral("Caption"))->SetAsString(caption);
        reports->FieldByName(QStringLiteral("ExcelFormPrint"))->SetAsString(form);
        reports->FieldByName(QStringLiteral("TemplateFile"))->SetAsBytes(content);
        reports->FieldByName(QStringLiteral("TemplateFileName"))->SetAsString(templateName);
        reports->Post();
        views = Table({"ksViewId:i", "PrimaryIndexFields"});
        // View 5 is the number that binds the fixture: gen.ksViewId, the rows tests add to specs
        // and the master view in PrintTable all use it. Its key field is Id.
        Row(*views, {"5", "Id"});
        specs = Table({"ksViewId:i", "FieldName", "ksSfkId", "FGroupBy", "Visible", "FOrder:i"});
        variables = Table({"Code", "FValue", "ImageValue:b", "ValidFrom:d"});
        gen.ksReportCDS = reports.get();
        gen.ksViewCDS = views.get();
        gen.ksViewSpecCDS = specs.get();
        gen.ksVariableCDS = variables.get();
        gen.ksViewId = 5;
        gen.DMx_Print = false;
        pp = GetRequest(request).Body().PrintProcessor();
        // The generator gets the print processor while it is still empty. Field and PrintTable add
        // to pp afterwards, and the generator sees those additions because both stand for the same
        // request.
        gen.PrintProcessor = pp;
        // The folders end in a slash because the file name follows directly. They are not created
        // here.
        const QString data = dir.path() + QLatin1Char('/');
        gen.Excel_OutputFilePath = data + QStringLiteral("Excel/");
        gen.Word_OutputFilePath = data + QStringLiteral("Word/");
        gen.PDF_OutputFilePath = data + QStringLiteral("PDF/");
        gen.NiceLabel_OutputFilePath = data + QStringLiteral("Nicelabel/");
        // Three different names, so a result shows which one was taken: the tests expect
        // CUSRUSERNAME to give "anovak" in a workbook but "Ana Novak" in a Word document, and CUSR
        // to give "ana".
        gen.UserName = QStringLiteral("ana");
        gen.UserLongName = QStringLiteral("Ana Novak");
        gen.UserUserName = QStringLiteral("anovak");
    }
    void Field(const QString &name, const QString &alias, int type, const QString &value, const QString &typed = {})
    {
        // A print field carries its value twice, as shown text and in typed form. The workbook
        // test passes "1.234,50" with "1234.5" and reads the number 1234.5 from the cell. Without
        // a typed form, the shown text stands for both.
        TXMLPrintField f = pp.PrintField().Add();
        f.Set_FieldName(name);
        f.Set_FieldAlias(alias);
        f.Set_DataType(type);
        f.Value().Add(value);
        f.kValue().Add(typed.isEmpty() ? value : typed);
    }
    void PrintTable(const QString &name, TClientDataSet *data)
    {
        const TXMLPrintTable t = pp.PrintTable().Add();
        t.Set_FieldName(name);
        // The records are packed into the request at this moment, so rows have to be in the data
        // set before the call. A null pointer sends the marker text instead of a table.
        t.Value().Add(data ? QString::fromLatin1(data->Data().toBase64()) : QStringLiteral("@NULLSTRING@"));
        t.Set_Master_ksViewId(5);
        t.Set_Master_ksLayoutId(-1);
    }
    void Variable(const QString &code, const QString &value)
    {
        variables->Append();
        variables->FieldByName(QStringLiteral("Code"))->SetAsString(code);
        variables->FieldByName(QStringLiteral("FValue"))->SetAsString(value);
        variables->Post();
    }
};

std::unique_ptr<TClientDataSet> Orders()
{
    // The sheet column goes List1, List2, List1, which makes the export return to a sheet it has
    // left. Only the first record has a date, and the numbered Amount columns serve the transposed
    // block.
    auto ds = Table({"Id:i", "Customer", "Amount:f", "Sheet", "1.Amount:f", "2.Amount:f", "Date:d"});
    Row(*ds, {"1", "Alfa", "10,5", "List1", "1", "2", "31.1.2024"});
    Row(*ds, {"2", "Beta", "20", "List2", "3", "4", ""});
    Row(*ds, {"3", "Gama", "30", "List1", "5", "6", ""});
    return ds;
}

// ---- Office templates --------------------------------------------------------------------------------

TEST(OfficeTemplate, WorkbookGoesIntoTheExcelFolderUnderItsTitle)
{
    // Each defined name says what its cell receives. The dotted "field.Customer.Name" is met by
    // the print field "[Customer]Name" added below.
    TOfficeRun r(QStringLiteral("predloga.xlsx"), Xlsx({"List1"}, {{"field.Stevilka", "List1!$B$2"}, {"CUSRUSERNAME", "List1!$B$3"},
                                                                      {"field.Znesek", "List1!$B$4"}, {"field.Datum", "List1!$B$5"},
                                                                      {"field.Customer.Name", "List1!$B$6"}}));
    r.Field("Stevilka", "Stevilka", 1, "2024-0001");
    r.Field("Znesek", "Znesek", 3, "1.234,50", "1234.5");
    r.Field("Datum", "Datum", 4, "31.1.2024", "20240131");
    r.Field("[Customer]Name", "", 1, "Alfa d.o.o.");
    r.gen.RunOfficeTemplateReport();
    const QString expected = r.dir.path() + QStringLiteral("/Excel/Izvoz računov.xlsx");
    EXPECT_EQ(r.gen.FGeneratedFileName, expected);
    EXPECT_EQ(r.gen.FReportType, TkReportGenerator::rtExcel);
    // The amount and the date arrive as a number and a date serial, not as their shown texts:
    // "1.234,50" is 1234.5 and 31.1.2024 is 45322.
    EXPECT_EQ(SheetCells(expected), QStringList({"B2=2024-0001", "B3=anovak", "B4=1234.5", "B5=d45322", "B6=Alfa d.o.o."}));

    // The same name held open by the office suite: the next free number.
    QFile lock(r.dir.path() + QStringLiteral("/Excel/.~lock.Izvoz računov.xlsx#"));
    // The lock file can be written only after the first run, because the fixture itself does not
    // make the Excel folder. It stays empty; its name is what matters.
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    // Cleared so that the name checked below is the one the second run set.
    r.gen.FGeneratedFileName.clear();
    r.gen.RunOfficeTemplateReport();
    EXPECT_EQ(r.gen.FGeneratedFileName, r.dir.path() + QStringLiteral("/Excel/Izvoz računov(1).xlsx"));
}

TEST(OfficeTemplate, TitlesCannotLeaveTheOutputFolder)
{
    // The slashes, the backslash and the colon are dropped while the dots stay: ../..\a/b:c
    // becomes "....abc". Without separators the dots are just part of one file name inside the
    // Excel folder.
    TOfficeRun r(QStringLiteral("p.xlsx"), Xlsx({"List1"}, {}), QStringLiteral("../..\\a/b:c"));
    r.gen.RunOfficeTemplateReport();
    EXPECT_EQ(r.gen.FGeneratedFileName, r.dir.path() + QStringLiteral("/Excel/....abc.xlsx"));
}

TEST(OfficeTemplate, KindsAndTheirEnds)
{
    const QByteArray pdf("%PDF-1.4 form\n%%EOF\n");
    {
        TOfficeRun r(QStringLiteral("obrazec.pdf"), pdf, QStringLiteral("Obrazec"), QStringLiteral("5"));
        // Form 5 takes the template from the request.
        r.Field("i$$DocFormFileName", "", 1, "obrazec.pdf");
        // The file's bytes travel in the request as base64 text, next to their file name.
        r.Field("i$$DocFormContent", "", 1, QString::fromLatin1(pdf.toBase64()));
        r.gen.RunOfficeTemplateReport();
        EXPECT_EQ(r.gen.FReportType, TkReportGenerator::rtFile);
        QFile f(r.gen.FGeneratedFileName);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // A PDF form is delivered byte for byte, with nothing filled in.
        EXPECT_EQ(f.readAll(), pdf);
        EXPECT_TRUE(r.gen.FGeneratedFileName.endsWith(QLatin1String("/PDF/Obrazec.pdf")));
    }
    {
        // A label template needs records. The first run has no data set and ends quietly with the
        // type still rtSingle; the second has data and gets as far as looking for a label program.
        TOfficeRun r(QStringLiteral("etiketa.lbl"), QByteArray("label"));
        EXPECT_NO_THROW(r.gen.RunOfficeTemplateReport()); // without data nothing prints
        EXPECT_EQ(r.gen.FReportType, TkReportGenerator::rtSingle);
        auto data = Orders();
        r.gen.ClientDataSet = data.get();
        r.gen.PrintMode = 2;
        r.gen.FGeneratedFileName.clear();
        // try and catch instead of EXPECT_THROW, because the message is checked and not just the
        // type. ADD_FAILURE is reached when nothing was raised.
        try {
            r.gen.RunOfficeTemplateReport();
            ADD_FAILURE() << "no label program here";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("No valid application for creating a report."));
        }
    }
    // Each case breaks one rule: the first has content but an unsupported extension, the second a
    // good extension but no content. That way the message tells which check refused it.
    const struct
    {
        const char *name;
        QByteArray content;
        const char *error;
    } refused[] = {
            {"predloga.dot", "x", "The template does not contain a valid extension (xls, xlsx, xlsm, doc, docx, lbl, pdf)."},
            {"predloga.xlsx", "", "Report's template is not defined."},
    };
    for (const auto &c : refused) {
        TOfficeRun r(QLatin1String(c.name), c.content);
        try {
            r.gen.RunOfficeTemplateReport();
            ADD_FAILURE() << c.name;
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QLatin1String(c.error)) << c.name;
        }
    }
    // Form 2 with a template stored in the report but none in the request: the stored one does not
    // step in, and the run is refused.
    TOfficeRun fromRequest(QStringLiteral("x.xlsx"), QByteArray("x"), QStringLiteral("T"), QStringLiteral("2"));
    try {
        fromRequest.gen.RunOfficeTemplateReport();
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The report is not valid. Template could not be found."));
    }
}

TEST(OfficeTemplate, WordFieldsAndTables)
{
    // A data table has a first row that names its source, then a heading row, then the row
    // repeated per record. The source row is gone from the result. NoSuchField has no column in
    // the data and leaves its place blank.
    const QString body =
            P(T("Ponudba ") + FormField("Text1", "field.Stevilka") + T(" za ") + FormField("CUSR", "")) +
            P(T("Pripravil: ") + FormField("Text3", "CUSRUSERNAME") + T(" / ") + FormField("Text4", "field.Customer.Name")) +
            Tbl({Tr({FormField("Src", "postavke"), ""}), Tr({T("Št."), T("Kupec")}),
                 Tr({FormField("N", "RECORDNO"), FormField("C", "Customer") + FormField("X", "NoSuchField")})}) +
            Tbl({Tr({FormField("Src2", "prazna"), ""}), Tr({T("Glava"), ""}), Tr({FormField("C2", "Customer"), ""})}) +
            P(T("Konec"));
    TOfficeRun r(QStringLiteral("ponudba.docx"), Docx(body), QStringLiteral("Ponudba"));
    // The semicolons here and in the next value check that a single value is not cut apart at
    // them.
    r.Field("Stevilka", "Stevilka", 1, "P-7; A");
    r.Field("Customer", "", 1, "Alfa; Beta");
    r.Field("[Customer]Name", "", 1, "Alfa d.o.o.");
    auto lines = Orders();
    r.PrintTable("postavke", lines.get());
    // A table with a column but no records. The whole Word table disappears with it, heading
    // included, so "Glava" is missing from the expected text.
    auto empty = Table({"Customer"});
    r.PrintTable("prazna", empty.get());
    r.gen.RunOfficeTemplateReport();
    EXPECT_EQ(r.gen.FReportType, TkReportGenerator::rtWord);
    EXPECT_TRUE(r.gen.FGeneratedFileName.endsWith(QLatin1String("/Word/Ponudba.docx")));
    EXPECT_EQ(WordDocumentText(r.gen.FGeneratedFileName),
              QStringLiteral("Ponudba P-7; A za ana\n"
                             "Pripravil: Ana Novak / Alfa d.o.o.\n"
                             "Št.\tKupec\n"
                             "1.\tAlfa\n"
                             "2.\tBeta\n"
                             "3.\tGama\n"
                             "Konec\n"));
}

// Every print field of a name is written: the later ones fill the form fields after the first, in order;
// one with no form field left stops the report with its message.
TEST(OfficeTemplate, WordWritesEveryPrintFieldOfAName)
{
    // Two form fields ask for Postavka and one for Kupec, so the values must be matched by name
    // while those of the same name are used up in order.
    const QString body = P(FormField("A", "field.Postavka") + T(" / ") + FormField("B", "field.Postavka") + T(" / ") +
                           FormField("C", "field.Kupec"));
    TOfficeRun r(QStringLiteral("t.docx"), Docx(body));
    r.Field("Postavka", "", 1, "prva");
    r.Field("Kupec", "", 1, "Alfa");
    // This one has no field name and is found by its alias. It is the second Postavka, so it fills
    // B although Kupec was added in between.
    r.Field("", "Postavka", 1, "druga");
    r.gen.RunOfficeTemplateReport();
    EXPECT_EQ(WordDocumentText(r.gen.FGeneratedFileName), QStringLiteral("prva / druga / Alfa\n"));

    // One form field for two values: the first takes it and the second has nowhere to go, which
    // must stop the report instead of losing a value.
    TOfficeRun over(QStringLiteral("t.docx"), Docx(P(FormField("A", "field.Postavka"))));
    over.Field("Postavka", "", 1, "prva");
    over.Field("Postavka", "", 1, "druga");
    try {
        over.gen.RunOfficeTemplateReport();
        ADD_FAILURE() << "a value without a form field is no report";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Inconsistency in field: field.Postavka. The report will not be created."));
    }
}

TEST(OfficeTemplate, WordGroupHeadersAndRichText)
{
    // The table has a group row between its source row and its heading. For each group, that row
    // and the heading are repeated before the records.
    const QString body = P(FormField("Opis", "field.Opis")) +
                         Tbl({Tr({FormField("Src", "postavke"), ""}), Tr({FormField("G", "Grp"), ""}),
                              Tr({T("Kupec"), ""}), Tr({FormField("N", "RECORDNO"), FormField("C", "Customer")})});
    TOfficeRun r(QStringLiteral("t.docx"), Docx(body));
    // Grp is marked as a grouping field in the view's specification; the group row of the template
    // prints its value.
    Row(*r.specs, {"5", "Grp", "1", "1", "0", "1"});
    Row(*r.specs, {"5", "Opis", "22", "", "1", "2"});
    // The braces limit the bold to "Krepko", and \par starts a new paragraph, seen as a line break
    // in the expected text.
    r.Field("Opis", "Opis", 1, "{\\rtf1 {\\b Krepko} navadno\\par Druga}");
    auto data = Table({"Grp", "Customer"});
    // The records are already in group order, A, A, B. The record number starts again with the
    // group, so the numbers are 1, 2 and then 1.
    Row(*data, {"A", "Alfa"});
    Row(*data, {"A", "Beta"});
    Row(*data, {"B", "Gama"});
    r.PrintTable("postavke", data.get());
    r.gen.RunOfficeTemplateReport();
    EXPECT_EQ(WordDocumentText(r.gen.FGeneratedFileName),
              QStringLiteral("Krepko navadno\nDruga\nA\t\nKupec\t\n1.\tAlfa\n2.\tBeta\nB\t\nKupec\t\n1.\tGama\n"));
    // WordDocumentText gives no formatting, so the bold run is looked for in the document's XML.
    // Its size counts in half-points: 24 means 12 points, RTF's default when no size is given.
    TOoxmlPackage package(r.gen.FGeneratedFileName);
    const QByteArray xml = package.ReadEntry(QStringLiteral("word/document.xml"));
    EXPECT_TRUE(xml.contains("<w:r><w:rPr><w:b/><w:sz w:val=\"24\"/></w:rPr><w:t xml:space=\"preserve\">Krepko"))
            << xml.left(1500).toStdString();
    EXPECT_EQ(xml.count("xmlns:w"), 1) << "copied rows and runs take the document's namespace";
}

TEST(OfficeTemplate, WordRecordNumbersArePadded)
{
    // The source field has an empty format and names no print table; the records come from the
    // generator's ClientDataSet.
    const QString body = Tbl({Tr({FormField("Src", "")}), Tr({T("h")}), Tr({FormField("N", "RECORDNO")})});
    TOfficeRun r(QStringLiteral("t.docx"), Docx(body));
    auto data = Orders();
    r.gen.ClientDataSet = data.get();
    r.gen.RunOfficeTemplateReport();
    TWordDocument doc(r.gen.FGeneratedFileName);
    // The cell's text is trimmed after the number went in: "   1." becomes "1.".
    EXPECT_EQ(TWordDocument::Text(doc.Body()), QStringLiteral("h\n1.\n2.\n3.\n"));
}

TEST(OfficeTemplate, ExcelTableBlocks)
{
    // A cell that is in the template beforehand. It has to survive each fill. The text is written
    // inline, which saves a shared strings part in the package.
    const QString header = QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Glava</t></is></c></row>");
    // A name reads table, then the print table's name, then the field. TRANSPOSE spreads the
    // numbered columns to the right, so 1.Amount and 2.Amount land in B and C. In
    // "Orders.1.Amount" the number belongs to the field name. Empty dates leave no cell, hence the
    // single D2.
    const struct
    {
        const char *name, *ref;
        QStringList first, second;
    } cases[] = {
            {"table.Orders.Customer", "List1!$A$5", {"A1=Glava", "A5=Alfa", "A6=Beta", "A7=Gama"}, {}},
            {"table.Orders.TRANSPOSE.Amount", "List1!$B$5", {"A1=Glava", "B5=1", "C5=2", "B6=3", "C6=4", "B7=5", "C7=6"}, {}},
            {"table.Orders.1.Amount", "List1!$C$2", {"A1=Glava", "C2=1", "C3=3", "C4=5"}, {}},
            {"table.Orders.Date", "List1!$D$2", {"A1=Glava", "D2=d45322"}, {}},
            // Each change of the sheet starts at the start row again: Gama comes back to List1 over Alfa.
            {"table.Orders.Sheet.Customer", "List1!$A$2:$B$2", {"A1=Glava", "A2=Gama", "B2=Gama"}, {}},
    };
    for (const auto &c : cases) {
        TOfficeRun r(QStringLiteral("t.xlsx"), Xlsx({"List1", "List2"}, {{QLatin1String(c.name), QLatin1String(c.ref)}}, header));
        auto data = Orders();
        r.PrintTable("Orders", data.get());
        r.gen.RunOfficeTemplateReport();
        EXPECT_EQ(SheetCells(r.gen.FGeneratedFileName), c.first) << c.name;
    }
    // A sheet field sends the records to their sheets; List2 gets Beta.
    TOfficeRun r(QStringLiteral("t.xlsx"), Xlsx({"List1", "List2"}, {{"table.Orders.Sheet.Customer", "List1!$A$2"}}));
    auto data = Orders();
    r.PrintTable("Orders", data.get());
    r.gen.RunOfficeTemplateReport();
    TExcelWorkbook wb(r.gen.FGeneratedFileName);
    // Sheets count from 0, columns and rows from 1, so this is A2 on List2. The next check shows
    // that Beta is the only record there: row 3 was not written.
    EXPECT_TRUE(wb.CellXml(1, 1, 2).contains(QLatin1String("Beta")));
    EXPECT_TRUE(wb.CellXml(1, 1, 3).isEmpty());
}

TEST(OfficeTemplate, SheetReferencesAndAddresses)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/t.xlsx");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Xlsx({"List1", "My sheet"}, {}));
    // Closed before the workbook opens the file, so that all bytes are on disk.
    f.close();
    TExcelWorkbook wb(file);
    TkReportGenerator gen;
    // The generator is given the address of a local workbook. The workbook is declared first and
    // so outlives it.
    gen.WBk = &wb;
    // The call returns the address without the equals sign and the sheet name, and as a side
    // effect makes that sheet current. The quotes around a name with a blank are removed, and
    // sheets count from 0, so 'My sheet' is 1.
    EXPECT_EQ(gen.SplitSheetReference(QStringLiteral("='My sheet'!$B$3")), QStringLiteral("$B$3"));
    EXPECT_EQ(gen.CurrentSheet, 1);
    EXPECT_EQ(gen.SplitSheetReference(QStringLiteral("=List1!$A$1:$C$4")), QStringLiteral("$A$1:$C$4"));
    EXPECT_EQ(gen.CurrentSheet, 0);
    EXPECT_FALSE(gen.SelectWorksheet(QStringLiteral("Missing")));
    QString column;
    int row = 0;
    // The dollar signs are dropped and the letters parted from the digits: $AB$17 gives AB and 17.
    TkReportGenerator::SplitCellAddress(QStringLiteral("$AB$17"), column, row);
    EXPECT_EQ(column, QStringLiteral("AB"));
    EXPECT_EQ(row, 17);
    // Column numbers start at 1 and have no zero digit: Z is 26, AA is 27, and AZ is 1 × 26 + 26 =
    // 52.
    EXPECT_EQ(TExcelWorkbook::ColumnLetters(27), QStringLiteral("AA"));
    EXPECT_EQ(TExcelWorkbook::ColumnNumber(QStringLiteral("AZ")), 52);
}

} // namespace office_reports_test

#include "Platform/report/QRBand.h"
#include "Platform/report/QRFonts.h"
#include "Platform/report/QRImage.h"
#include "Platform/report/QRLabel.h"
#include "Platform/report/QRPages.h"
#include "Platform/report/QuickRep.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QImage>

namespace office_reports_test {

// ---- Word letters --------------------------------------------------------------------------------------

TEST(WordLetters, OneLetterPerSelectedRecord)
{
    const QString body = P(T("Spoštovani ") + MergeField("Customer") + T(",")) + P(T("znesek: ") + MergeField("Amount"));
    TOfficeRun r(QStringLiteral("pismo.docx"), Docx(body), QStringLiteral("Pismo"));
    // Amount is a string field here and holds ten times the Id, so a letter shows which record it
    // came from: 20, 40 and 90 for the selected three.
    auto data = Table({"Id:i", "Customer", "Amount"});
    for (int i = 1; i <= 10; ++i)
        Row(*data, {QString::number(i), i == 4 ? QStringLiteral("Delta; d.o.o.\nPE Maribor") : QStringLiteral("K%1").arg(i), QString::number(i * 10)});
    r.gen.ClientDataSet = data.get();
    r.gen.DSSelectedRows = QStringLiteral("2;4;9");
    // The cursor is put on a record outside the selection, so the later RecNo check proves that it
    // was brought back after walking the records.
    data->SetRecNo(5);
    r.gen.GenerateWordLetters();
    const QString out = r.dir.path() + QStringLiteral("/Word/Pismo.docx");
    EXPECT_EQ(r.gen.FGeneratedFileName, out);
    EXPECT_EQ(r.gen.FReportType, TkReportGenerator::rtWord);
    EXPECT_EQ(data->RecNo(), 5);
    // Working files next to the result must be gone once the letters are done.
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral(".doc")));
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral(".txt")));
    // The value with ";" and a line break arrives as it is; each letter is a section of its own.
    EXPECT_EQ(WordDocumentText(out), QStringLiteral("Spoštovani K2,\nznesek: 20\n\n"
                                                    "Spoštovani Delta; d.o.o.\nPE Maribor,\nznesek: 40\n\n"
                                                    "Spoštovani K9,\nznesek: 90\n"));
}

TEST(WordLetters, RefusedAndFailedTemplates)
{
    {
        // Letters accept fewer kinds of template than the other Office reports, and so have a
        // message of their own that lists doc and docx.
        TOfficeRun r(QStringLiteral("pismo.dot"), QByteArray("x"));
        try {
            r.gen.GenerateWordLetters();
            ADD_FAILURE();
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("The template does not contain a valid extension (doc, docx)."));
        }
    }
    // A template that does not open: no letters, no Word report, nothing raised.
    TOfficeRun r(QStringLiteral("pismo.docx"), QByteArray("no package"), QStringLiteral("Pismo"));
    auto data = Table({"Id:i"});
    Row(*data, {"1"});
    r.gen.ClientDataSet = data.get();
    EXPECT_NO_THROW(r.gen.GenerateWordLetters());
    // The type is still the starting one. It must not say Word when no document was made.
    EXPECT_EQ(r.gen.FReportType, TkReportGenerator::rtSingle);
    EXPECT_FALSE(QFileInfo::exists(r.gen.FGeneratedFileName));
    EXPECT_FALSE(QFileInfo::exists(r.gen.FGeneratedFileName + QStringLiteral(".doc")));
}

// ---- payment slips -------------------------------------------------------------------------------------

// The band's texts as "text@x,y,w", in the order they were placed.
QStringList Controls(const TQRBand *band)
{
    // Controls that are not labels show as "<picture>". The arg calls belong to the position part
    // alone, so a percent sign in a caption is left as it is.
    QStringList out;
    for (TQRPrintable *c : band->Controls()) {
        const auto *l = qobject_cast<TQRLabel *>(c);
        out << (l ? l->Caption : QStringLiteral("<picture>")) + QStringLiteral("@%1,%2,%3").arg(c->Left).arg(c->Top).arg(c->Width);
    }
    return out;
}

QString Find(const QStringList &controls, const QString &start)
{
    // Gives the first match in placing order, or an empty string if there is none, which is why
    // tests check isEmpty for presence. Starting with an unfinished caption is enough.
    for (const QString &c : controls)
        if (c.startsWith(start))
            return c;
    return {};
}

// Adds a slip's print fields and the company variables to a run. The base gets a dummy template,
// as slips are drawn on a band and not from a file. The report is declared before the band because
// the band is constructed with its address.
struct TSlipRun : TOfficeRun
{
    TQuickRep report;
    TQRBand *band;
    TSlipRun() : TOfficeRun(QStringLiteral("x.pdf"), QByteArray("x")), band(new TQRBand(&report, rbPageFooter))
    {
        // At 96 PPI the form's units scale by 96 / 105, the factor used in the worked positions
        // below.
        gen.SlipScreenPPI = 96;
        Field("Naziv", "CompanyName", 1, "Alfa d.o.o.");
        Field("Naslov", "CompanyAddress", 1, "Cesta 1");
        Field("Kraj", "CompanyCity", 1, "1000 Ljubljana");
        Field("Sklic", "OurReference", 1, "00123-45");
        Field("Namen", "Reference", 1, "Plačilo računa 7");
        Field("Rok", "MaturityDate", 1, "31.01.2024");
        Field("Znesek", "Amount", 1, "1.234,56");
        Field("Racun", "OurBankAccount", 1, "SI56 0201 0001 2345 678");
        Field("Koda", "PaymentPurpose", 1, "GDSV");
        Variable("Company_Name", "Dalvenor d.o.o.");
        Variable("Company_Street", "Glavna 2");
        Variable("Company_PostCode", "2000");
        Variable("Company_City", "Maribor");
    }
};

TEST(PaymentSlips, UpnTextsAmountsAndOcrLine)
{
    // The amount is written "1.234,56", so the test sets comma and point itself instead of relying
    // on the machine's settings. They are in force before the run is built.
    TFormatSettings slovenian;
    slovenian.DecimalSeparator = QLatin1Char(',');
    slovenian.ThousandSeparator = QLatin1Char('.');
    ScopedFormatSettings scoped(slovenian);
    TSlipRun r;
    r.gen.AddUpnSlip(r.band);
    const QStringList c = Controls(r.band);
    EXPECT_TRUE(r.band->Enabled);
    EXPECT_TRUE(r.band->AlignToBottom);
    EXPECT_EQ(r.band->Height, 384); // 420 × 96 / 105
    // (113 - 60) × 96 / 105 = 48.45…; x -10 starts at the edge.
    EXPECT_EQ(c.value(0), QStringLiteral("Alfa d.o.o.@0,48,196"));
    EXPECT_EQ(Find(c, QStringLiteral("Plačilo")), QStringLiteral("Plačilo računa 7@0,98,196"));
    EXPECT_EQ(Find(c, QStringLiteral("***")), QStringLiteral("***1.234,56@0,143,180"));
    EXPECT_EQ(Find(c, QStringLiteral("Rok plačila: ")), QStringLiteral("Rok plačila: 31.01.2024@0,109,194"));
    // The reference 00123-45 loses its dash and gets SI in front.
    EXPECT_EQ(Find(c, QStringLiteral("SI0012345")), QStringLiteral("SI0012345@0,240,196"));
    EXPECT_FALSE(Find(c, QStringLiteral("Dalvenor d.o.o., Glavna 2")).isEmpty());
    EXPECT_FALSE(Find(c, QStringLiteral("2000 Maribor")).isEmpty());
    // The OCR line: reference, account digits 6-15, amount, first five account digits, the form's code.
    const QString hook(QChar(0x2440)), chair(QChar(0x2441)), fork(QChar(0x2442));
    // The reference's digits 0012345 are filled with zeros to 13 places. The symbol after each
    // part is a character of the OCR font, not a digit.
    EXPECT_EQ(Find(c, QStringLiteral("0000000012345")), QStringLiteral("0000000012345") + hook + QStringLiteral("@215,350,149"));
    // The account without SI56 is 020100012345678. Its first five digits are 02010 and digits 6 to
    // 15 are 0012345678. The five digits are printed further on, followed by three zeros.
    EXPECT_FALSE(Find(c, QStringLiteral("0012345678") + chair).isEmpty());
    // The amount in cents, 123456, filled with zeros to 11 digits.
    EXPECT_EQ(Find(c, QStringLiteral("00000123456")), QStringLiteral("00000123456") + fork + QStringLiteral("@482,350,123"));
    EXPECT_FALSE(Find(c, QStringLiteral("02010000") + hook).isEmpty());
    EXPECT_FALSE(Find(c, QStringLiteral("56") + chair).isEmpty());
    for (TQRPrintable *p : r.band->Controls())
        if (qobject_cast<TQRLabel *>(p)->Caption.endsWith(fork)) {
            EXPECT_EQ(p->Font.family(), QStringLiteral("OCR-A BT"));
        }
}

TEST(PaymentSlips, PrinterShiftOnlyOnItsPrinter)
{
    for (const int printer : {0, 1}) {
        TSlipRun r;
        // Shift and printer are both in the field's name, 25 and "LaserJet"; the alias marks it as
        // the vertical difference and the value stays empty. Printer 1 has "LaserJet" in its name,
        // so 25 takes the place of the usual 60. Printer 0 keeps 60.
        r.Field("UPN_VD_25 LaserJet", "UPN_VertDiff", 1, "");
        r.gen.SlipPrinterNames = {QStringLiteral("Canon"), QStringLiteral("HP LaserJet 4")};
        r.gen.PrIndex = printer;
        r.gen.AddUpnSlip(r.band);
        // (113 - 25) × 96 / 105 = 80.4 on the LaserJet, (113 - 60) × 96 / 105 = 48.4 elsewhere.
        EXPECT_EQ(r.band->Controls().front()->Top, printer == 1 ? 80 : 48) << printer;
    }
}

TEST(PaymentSlips, ScaleFollowsTheScreenAndTheForm)
{
    // The expected heights are whole: 380.9 is checked as 380, so the fraction is cut off and not
    // rounded. UPN and PosPol share a corrected scale at 120 PPI, while PlNal grows in full
    // proportion to the screen.
    const struct
    {
        int ppi;
        const char *form;
        double height;
    } cases[] = {
            {96, "UPN", 384},    // 420 × 96/105
            {120, "UPN", 380},   // 420 × (96/105 − 24/3300) = 380.9
            {120, "PosPol", 380},
            {120, "PlNal", 480}, // 420 × 120/105
    };
    for (const auto &c : cases) {
        TSlipRun r;
        // Screen and font resolution are set alike, so that only the form and the one PPI value
        // differ between the cases.
        r.gen.SlipScreenPPI = c.ppi;
        r.gen.SlipFontPPI = c.ppi;
        const QString form = QLatin1String(c.form);
        if (form == QLatin1String("UPN"))
            r.gen.AddUpnSlip(r.band);
        else if (form == QLatin1String("PosPol"))
            r.gen.AddPosPolSlip(r.band);
        else
            r.gen.AddPlNalSlip(r.band);
        EXPECT_EQ(r.band->Height, c.height) << c.form << " " << c.ppi;
    }
}

TEST(PaymentSlips, PosPolPrintsTheFirstLogoTwiceWithoutTheSecond)
{
    TSlipRun r;
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    // The buffer writes through to png and must be open before the image is saved into it.
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    // Written out here because Variable sets no image. Only the first logo is defined; the second
    // place on the form has to fall back on it.
    r.variables->Append();
    r.variables->FieldByName(QStringLiteral("Code"))->SetAsString(QStringLiteral("PosPol_Logo1"));
    r.variables->FieldByName(QStringLiteral("FValue"))->SetAsString(QStringLiteral("x"));
    r.variables->FieldByName(QStringLiteral("ImageValue"))->SetAsBytes(png);
    r.variables->Post();
    r.gen.AddPosPolSlip(r.band);
    std::vector<TQRImage *> pictures;
    for (TQRPrintable *p : r.band->Controls())
        if (auto *i = qobject_cast<TQRImage *>(p))
            pictures.push_back(i);
    ASSERT_EQ(pictures.size(), 2u);
    // 3 × 96 / 105 is 2.74 and 240 × 96 / 105 is 219.4; both are cut to whole numbers.
    EXPECT_EQ(pictures[0]->Left, 2);   // 3 × 96/105
    EXPECT_EQ(pictures[1]->Left, 219); // 240 × 96/105
    EXPECT_EQ(pictures[1]->Picture, pictures[0]->Picture);
    EXPECT_EQ(pictures[0]->Height, 50);
    // The account in its groups.
    EXPECT_FALSE(Find(Controls(r.band), QStringLiteral("5602@")).isEmpty());
    // The @ that Controls puts after a caption closes the search text, so this finds a label
    // reading exactly 456 and not a longer number that begins with it.
    EXPECT_FALSE(Find(Controls(r.band), QStringLiteral("456@")).isEmpty());
}

TEST(PaymentSlips, OcrSymbolsComeFromTheOcrFont)
{
    InstallReportFontConfig();
    QFont font(QStringLiteral("OCR-A BT"));
    font.setPixelSize(40);
    // The form asks for "OCR-A BT", and the font configuration answers with the family OCRA.
    // Without InstallReportFontConfig first, this would depend on the machine's fonts.
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("OCRA"));
    EXPECT_TRUE(QFontDatabase::hasFamily(QStringLiteral("OCR-A BT"))) << "the runner's check finds the form font";
    const QFontMetrics m(font);
    for (const char16_t symbol : {u'\u2440', u'\u2441', u'\u2442'}) {
        // Having the character is not enough, since its glyph could be blank. So it is also
        // painted, and the dark pixels are counted.
        EXPECT_TRUE(m.inFont(QChar(symbol))) << int(symbol);
        QImage image(60, 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, 60, 60), Qt::AlignCenter, QString(QChar(symbol)));
        // Painting has to end before the image's pixels are read.
        p.end();
        int dark = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        EXPECT_GT(dark, 20) << int(symbol);
    }
    EXPECT_EQ(OcrSymbols(QStringLiteral("1ˇ2Ţ3ŕ")), QStringLiteral("1\u24402\u24413\u2442"));
}

TEST(PaymentSlips, TheFormPrintsUnderTheFirstPageOnlyInEveryRendering)
{
    TSlipRun r;
    auto data = Table({"Naziv"});
    // 150 records at a band height of 20 are meant to fill at least three pages, so there are
    // later pages on which the form could wrongly appear again.
    for (int i = 0; i < 150; ++i)
        Row(*data, {QStringLiteral("Vrstica %1").arg(i)});
    r.report.DataSet = data.get();
    r.report.setObjectName(QStringLiteral("Report1"));
    auto *detail = new TQRBand(&r.report, rbDetail);
    detail->Height = 20;
    // The generator's handler decides whether the slip band prints. It is connected by hand
    // because this test builds the report itself.
    r.band->BeforePrint = [&r](TQRBand *b, bool &print) { r.gen.SlipBandBeforePrint(b, print); };
    r.gen.AddUpnSlip(r.band);
    int printed = 0;
    std::vector<int> pagesWithForm;
    // The flag tells whether the band was really printed, so suppressed footers are not noted.
    r.band->AfterPrint = [&](TQRBand *, bool p) {
        if (p)
            pagesWithForm.push_back(r.report.PageNumber());
        printed += p;
    };
    for (int rendering = 0; rendering < 2; ++rendering) {
        // Each rendering (the preview, then the print) starts with the slip band let through once.
        r.gen.FooterReportPrinted.clear();
        pagesWithForm.clear();
        ASSERT_TRUE(r.report.Prepare());
        // ASSERT, because the page check below proves nothing on a report of one page.
        ASSERT_GE(r.report.Pages().size(), 3u);
        EXPECT_EQ(pagesWithForm, std::vector<int>({1})) << rendering;
    }
}

// ---- barcode label sheets ------------------------------------------------------------------------------

struct TLabelRun : TOfficeRun
{
    // The generator and its report work on this data set by raw pointer.
    std::unique_ptr<TClientDataSet> items;
    QStringList printed; // "code@column-row"
    TLabelRun(const QStringList &fields = {"Code", "kasAssetId"}) : TOfficeRun(QStringLiteral("x.pdf"), QByteArray("x"))
    {
        items = Table(fields);
        gen.ClientDataSet = items.get();
        Variable("Company_Name", "Dalvenor d.o.o.");
    }
    // The report is released in the destructor's body, before the members go, so the items it
    // reads from still exist at that time.
    ~TLabelRun() { gen.ReleaseReport(false); }
    void Build()
    {
        // Creates SingleReport and its bands, so the band can be hooked only after this call, and
        // it must be hooked before Prepare runs the layout.
        gen.BarcodeRepGen(QStringLiteral("Code"));
        TQRBand *band = gen.SingleReport->Bands().front();
        // Where each label that prints starts: the row's position, before the row moves on.
        band->BeforePrint = [this](TQRBand *b, bool &p) {
            // The wrapper replaces the band's handler and so has to call the generator's own
            // first. Afterwards p holds its decision, and labels that were held back are not
            // listed.
            gen.BarCodeBeforePrint(b, p);
            if (p)
                printed << items->FieldByName(QStringLiteral("Code"))->AsString() + QStringLiteral("@") +
                                   QString::number(gen.SingleReport->CurrentY(), 'f', 0);
        };
        gen.SingleReport->Prepare();
    }
};

std::unique_ptr<TClientDataSet> LabelDefinition(const QString &paper)
{
    // Three columns and eight rows of labels 64 wide and 33 high, with a column gap of 2, no row
    // gap and margins of 5. The custom page size is worked out from these numbers.
    auto ds = Table({"ksReportId:i", "Caption", "TopMargin", "BottomMargin", "LeftMargin", "RightMargin", "ksRepLabelId",
                     "NoOfColumns", "NoOfRows", "ColumnGap", "RowGap", "LabelWidth", "LabelHeight", "PaperSize"});
    Row(*ds, {"1", "Nalepke", "5", "5", "5", "5", "3", "3", "8", "2", "0", "64", "33", paper});
    return ds;
}

TEST(BarcodeLabels, SevenRecordsInFourColumns)
{
    TLabelRun r;
    for (int i = 1; i <= 7; ++i)
        Row(*r.items, {QStringLiteral("10%1").arg(i), QString::number(i)});
    // No label definition is set, so the default layout of four columns applies: seven records
    // make a row of four and a row of three.
    r.Build();
    ASSERT_EQ(r.printed.size(), 7);
    // Four to a row: the row's position moves on after the fourth.
    EXPECT_EQ(r.printed[0].section('@', 1), r.printed[3].section('@', 1));
    EXPECT_NE(r.printed[3].section('@', 1), r.printed[4].section('@', 1));
    EXPECT_EQ(r.printed[4].section('@', 1), r.printed[6].section('@', 1));
    EXPECT_EQ(r.gen.SingleReport->Page.Columns, 4);
}

TEST(BarcodeLabels, QuantitiesAndSelections)
{
    {
        TLabelRun r({"Code", "QtyParts"});
        // QtyParts says how many labels a record gets: 3 + 3 + 1 = 7, the figure AllNal must also
        // show. The copies of one record come together.
        Row(*r.items, {"A", "3"});
        Row(*r.items, {"B", "3"});
        Row(*r.items, {"C", "0"}); // not a whole number of at least 1: one label
        r.Build();
        QStringList codes;
        for (const QString &p : r.printed)
            codes << p.section('@', 0, 0);
        EXPECT_EQ(codes, QStringList({"A", "A", "A", "B", "B", "B", "C"}));
        EXPECT_EQ(r.gen.AllNal, 7);
    }
    {
        TLabelRun r;
        for (int i = 10; i <= 16; ++i)
            Row(*r.items, {QStringLiteral("K%1").arg(i), QString::number(i)});
        // The selection holds values of kasAssetId. Codes have a K in front, so K12 and K15 show
        // that the records were found through that column.
        r.gen.DSSelectedRows = QStringLiteral("12;15");
        r.Build();
        ASSERT_EQ(r.printed.size(), 2);
        EXPECT_TRUE(r.printed[0].startsWith(QLatin1String("K12@")));
        EXPECT_TRUE(r.printed[1].startsWith(QLatin1String("K15@")));
        // No gap: both in the first row.
        EXPECT_EQ(r.printed[0].section('@', 1), r.printed[1].section('@', 1));
    }
}

TEST(BarcodeLabels, CompanyNameShrinksAndLabelDefinitions)
{
    TLabelRun r;
    // The first variable is the company name that TLabelRun's constructor added, so it can be
    // edited without a search.
    r.variables->First();
    r.variables->Edit();
    // Sixty wide letters are too long for one label at the usual size, which forces the font down
    // to 4 points.
    r.variables->FieldByName(QStringLiteral("FValue"))->SetAsString(QString(60, QLatin1Char('W')));
    r.variables->Post();
    Row(*r.items, {"1", "1"});
    r.Build();
    // The company name is expected to be the first control placed on the band; placing something
    // ahead of it breaks this lookup.
    auto *company = qobject_cast<TQRLabel *>(r.gen.SingleReport->Bands().front()->Controls().front());
    ASSERT_TRUE(company);
    EXPECT_EQ(company->Font.pointSize(), 4);

    for (const QString &paper : {QStringLiteral("A4"), QStringLiteral("Custom")}) {
        TLabelRun l;
        auto def = LabelDefinition(paper);
        // Takes the place of the fixture's own report record, which has no label columns.
        l.gen.ksReportCDS = def.get();
        Row(*l.items, {"1", "1"});
        l.Build();
        const TQRPage &page = l.gen.SingleReport->Page;
        EXPECT_EQ(page.Columns, 3);
        EXPECT_EQ(page.ColumnSpace, 2);
        EXPECT_EQ(page.PaperSize, paper);
        if (paper == QLatin1String("Custom")) {
            // Eight rows of 33 plus 5 above and 5 below make 274; across, three times 64 + 2 plus
            // both margins make 208. The gap is counted after the last column too. A4 is left out
            // here, as its size does not come from the labels.
            EXPECT_EQ(page.Length, 33 * 8 + 10);
            EXPECT_EQ(page.Width, (64 + 2) * 3 + 10);
        }
    }
}

} // namespace office_reports_test
