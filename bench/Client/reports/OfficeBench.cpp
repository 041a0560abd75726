// The Office templates filled with large tables: a Word table of 10,000 records (5 fields) and an Excel
// table block of 50,000 records by 20 columns (a TRANSPOSE block), each from a print table's packet.
//
// BM_WordTable, BM_ExcelBlock: the whole report (template written out, packet loaded, cells filled, the
// package written again). BM_PlainWordXml, BM_PlainSheetXml: the floor, the same cells written by a plain
// libxml2 writer (the sheet's appended by hand) into a package of the same parts, straight into its file. Goals: each report at most 10 s and at most 4x its floor.
#include "Client/helpers/Request.h"
#include "Client/reports/kReportGen.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/office/OoxmlPackage.h"
#include "Platform/os/ZipBytes.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLDocument.h"
#include "bench/support/BenchGoals.h"
#include "bench/support/WidgetBenchMain.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QTemporaryDir>

#include <libxml/xmlwriter.h>
#include <zip.h>

#include <benchmark/benchmark.h>

#include <charconv>
#include <memory>

namespace {

const int kWordRows = BenchSize(10000, 50);
const int kExcelRows = BenchSize(50000, 50);
// BM_PlainSheetXml builds the column as a single letter from 'A', so this may not exceed 26; 20
// ends at T. It may not be 5 either, because TOfficeFixture::Run recognises the Word case by its
// five fields.
constexpr int kExcelColumns = 20;

const char kBenchW[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char kBenchS[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// The root element is left open on purpose: users append their relationships, if they have some,
// and then the closing tag.
const QByteArray kRelsXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";

// Builds a Word form text field as its run sequence: begin, instruction, separator, a blank result
// and end. The fields share the name F, so the format text is what tells them apart. It is
// inserted without escaping and must hold no XML special characters.
QString BenchField(const QString &format)
{
    return QStringLiteral("<w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData><w:name w:val=\"F\"/><w:textInput><w:format w:val=\"%1\"/>"
                          "</w:textInput></w:ffData></w:fldChar></w:r><w:r><w:instrText> FORMTEXT </w:instrText></w:r>"
                          "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t> </w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>")
            .arg(format);
}

// Lays out one table of three rows: a field naming the print table (lines), a row of plain
// headings, and a record row with one field per column. The word lines must equal the field name
// the fixture gives its print table.
QByteArray WordTemplate(const QStringList &fields)
{
    auto cell = [](const QString &c) { return QStringLiteral("<w:tc><w:p>") + c + QStringLiteral("</w:p></w:tc>"); };
    QString source = cell(BenchField(QStringLiteral("lines"))), header, record;
    for (const QString &f : fields) {
        header += cell(QStringLiteral("<w:r><w:t>") + f + QStringLiteral("</w:t></w:r>"));
        record += cell(BenchField(f));
    }
    const QByteArray doc = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"") + kBenchW +
                           "\"><w:body><w:tbl><w:tr>" + source.toUtf8() + "</w:tr><w:tr>" + header.toUtf8() +
                           "</w:tr><w:tr>" + record.toUtf8() + "</w:tr></w:tbl><w:sectPr/></w:body></w:document>";
    return ZipEntries({{QStringLiteral("[Content_Types].xml"), "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
                       {QStringLiteral("_rels/.rels"), kRelsXml + "</Relationships>"},
                       {QStringLiteral("word/document.xml"), doc}});
}

// The workbook has one empty sheet, linked through rId1, and a defined name that places the block
// at A2. That name contains the print table's name, lines, and ends in the V that also ends the
// fixture's field names 1.V to 20.V. The sheet has no cells of its own, so those of the block come
// from the report.
QByteArray ExcelTemplate()
{
    const QByteArray wb = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"") + kBenchS +
                          "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                          "<sheet name=\"List1\" sheetId=\"1\" r:id=\"rId1\"/></sheets><definedNames>"
                          "<definedName name=\"table.lines.TRANSPOSE.V\">List1!$A$2</definedName></definedNames></workbook>";
    return ZipEntries({{QStringLiteral("[Content_Types].xml"), "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
                       {QStringLiteral("_rels/.rels"), kRelsXml + "</Relationships>"},
                       {QStringLiteral("xl/workbook.xml"), wb},
                       {QStringLiteral("xl/_rels/workbook.xml.rels"),
                        kRelsXml + "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
                       {QStringLiteral("xl/worksheets/sheet1.xml"),
                        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"") + kBenchS + "\"><sheetData/></worksheet>"}});
}

// Fills a table with values computed from row and column. Row 3, column 2 holds 6.5 as a number (3
// * 1.5 + 2) or the text Vrstica 3 polje 2. The longest text at 10,000 rows has 20 characters and
// fits the field size of 30.
std::unique_ptr<TClientDataSet> Lines(int rows, const QStringList &fields, bool numbers)
{
    auto ds = std::make_unique<TClientDataSet>();
    for (const QString &f : fields)
        ds->FieldDefs()->Add(f, numbers ? ftFloat : ftString, numbers ? 0 : 30);
    ds->CreateDataSet();
    for (int r = 0; r < rows; ++r) {
        ds->Append();
        for (int c = 0; c < fields.size(); ++c) {
            if (numbers)
                ds->Fields(c)->SetAsFloat(r * 1.5 + c);
            else
                ds->Fields(c)->SetAsString(QStringLiteral("Vrstica %1 polje %2").arg(r).arg(c));
        }
        ds->Post();
    }
    return ds;
}

// Holds everything a report run takes as input: the report row with its template, the view row,
// and the request whose print table carries the data packet. Building it is left outside the timed
// loops. The output goes to a temporary folder that is removed with the fixture.
struct TOfficeFixture
{
    QTemporaryDir dir;
    std::unique_ptr<TClientDataSet> reports, views, lines;
    TXMLDocument request;
    TXMLPrintProcessor pp;
    QStringList fields;

    TOfficeFixture(bool word)
    {
        if (word)
            fields = {"Sifra", "Naziv", "Kolicina", "Cena", "Vrednost"};
        else
            for (int c = 1; c <= kExcelColumns; ++c)
                fields << QStringLiteral("%1.V").arg(c);
        // Word gets text and Excel gets numbers, hence the negated flag.
        lines = Lines(word ? kWordRows : kExcelRows, fields, !word);
        reports = std::make_unique<TClientDataSet>();
        for (const char *f : {"Caption", "ExcelFormPrint", "TemplateFileName"})
            reports->FieldDefs()->Add(QLatin1String(f), ftString, 50);
        reports->FieldDefs()->Add(QStringLiteral("TemplateFile"), ftBlob);
        reports->CreateDataSet();
        reports->Append();
        reports->FieldByName(QStringLiteral("Caption"))->SetAsString(QStringLiteral("Velika tabela"));
        reports->FieldByName(QStringLiteral("ExcelFormPrint"))->SetAsString(QStringLiteral("1"));
        // File name and template bytes are chosen by the same flag and have to agree on the
        // format.
        reports->FieldByName(QStringLiteral("TemplateFileName"))->SetAsString(word ? QStringLiteral("t.docx") : QStringLiteral("t.xlsx"));
        reports->FieldByName(QStringLiteral("TemplateFile"))->SetAsBytes(word ? WordTemplate(fields) : ExcelTemplate());
        reports->Post();
        views = std::make_unique<TClientDataSet>();
        views->FieldDefs()->Add(QStringLiteral("ksViewId"), ftInteger);
        views->CreateDataSet();
        // The one view has id 1, the same id the print table names as its master view below.
        views->AppendRecord({Variant(1)});
        pp = GetRequest(request).Body().PrintProcessor();
        const TXMLPrintTable t = pp.PrintTable().Add();
        t.Set_FieldName(QStringLiteral("lines"));
        // The packet is binary, so it travels in the XML as Base64. It is encoded once here; the
        // timed run starts from the finished text.
        t.Value().Add(QString::fromLatin1(lines->Data().toBase64()));
        t.Set_Master_ksViewId(1);
        t.Set_Master_ksLayoutId(-1);
    }
    // Uses a new generator for each run, so no state carries over, and its destruction is part of
    // the measured time. The generator borrows the tables through raw pointers; they belong to the
    // fixture and outlive it.
    void Run()
    {
        TkReportGenerator gen;
        gen.ksReportCDS = reports.get();
        gen.ksViewCDS = views.get();
        gen.PrintProcessor = pp;
        // Five fields mean the Word case, 20 the Excel one. The same path is used again in a later
        // run of the same fixture.
        gen.FGeneratedFileName = dir.path() + QStringLiteral("/out.") + (fields.size() == 5 ? QStringLiteral("docx") : QStringLiteral("xlsx"));
        gen.RunOfficeTemplateReport();
    }
};

// The floor's package: the same parts around one large part written with xmlTextWriter.
// The part's bytes stored, deflated, straight into the package's file beside its content types.
void WritePlainPackage(const QString &file, const QString &part, const char *bytes, qsizetype size)
{
    // libzip does not copy these buffers and reads them at zip_close, so they must stay alive
    // until then. The last argument of 0 tells it not to free them. One is subtracted from the
    // size to leave out the terminating zero, giving 8 bytes.
    static const char types[] = "<Types/>";
    const QByteArray partName = part.toUtf8();
    int error = 0;
    // Truncating empties an archive already at this path; without it, adding a name that is
    // present would fail. If the archive cannot be opened, no package is written.
    zip_t *z = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return;
    zip_file_add(z, "[Content_Types].xml", zip_source_buffer(z, types, sizeof types - 1, 0), ZIP_FL_ENC_UTF_8);
    zip_file_add(z, partName.constData(), zip_source_buffer(z, bytes, zip_uint64_t(size), 0), ZIP_FL_ENC_UTF_8);
    // The compressing and writing happen here, not when the parts are added.
    zip_close(z);
}

// The part written by a plain libxml2 writer into memory, then stored.
void WritePlainPackage(const QString &file, const QString &part, const std::function<void(xmlTextWriterPtr)> &body)
{
    // The callback writes the root element and its content between the start and end of the
    // document. The 0 turns off compression in memory, since the package deflates the part later.
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlTextWriterPtr w = xmlNewTextWriterMemory(buffer, 0);
    xmlTextWriterStartDocument(w, nullptr, "UTF-8", nullptr);
    body(w);
    xmlTextWriterEndDocument(w);
    // Freeing the writer flushes its remaining output into the buffer, so this has to come before
    // the buffer is read.
    xmlFreeTextWriter(w);
    WritePlainPackage(file, part, reinterpret_cast<const char *>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    // The call above closes the archive before it returns, so the buffer is no longer needed here.
    xmlBufferFree(buffer);
}

// A cast without a copy: libxml2 takes UTF-8 text as unsigned characters. The source string must
// outlive the call that uses the result.
const xmlChar *BX(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// One pass a repetition, the repetitions of every case shuffled together (see main): a report run before its
// floor would otherwise leave it a heap of a million freed cells.
const int kRepetitions = BenchIterations(3);

// The function is entered again for each repetition, so every pass gets a fresh fixture, built
// before the clock starts.
void BM_WordTable(benchmark::State &state)
{
    TOfficeFixture f(true);
    for (auto _ : state)
        f.Run();
    state.counters["rows"] = kWordRows;
}
BENCHMARK(BM_WordTable)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void BM_PlainWordXml(benchmark::State &state)
{
    TOfficeFixture f(true);
    for (auto _ : state) {
        // The values are read from the packet as the report reads them.
        TClientDataSet data;
        // Loading the packet is inside the loop because the report has to load it too; otherwise
        // the floor would be too low.
        data.SetData(f.lines->Data());
        data.Open();
        WritePlainPackage(f.dir.path() + QStringLiteral("/plain.docx"), QStringLiteral("word/document.xml"), [&](xmlTextWriterPtr w) {
            // The namespace address is given on the root alone. The elements inside pass null,
            // which writes the w prefix without repeating the declaration.
            xmlTextWriterStartElementNS(w, BX("w"), BX("document"), BX(kBenchW));
            xmlTextWriterStartElementNS(w, BX("w"), BX("body"), nullptr);
            xmlTextWriterStartElementNS(w, BX("w"), BX("tbl"), nullptr);
            for (data.First(); !data.Eof(); data.Next()) {
                xmlTextWriterStartElementNS(w, BX("w"), BX("tr"), nullptr);
                for (int c = 0; c < data.FieldCount(); ++c) {
                    xmlTextWriterStartElementNS(w, BX("w"), BX("tc"), nullptr);
                    xmlTextWriterStartElementNS(w, BX("w"), BX("p"), nullptr);
                    xmlTextWriterStartElementNS(w, BX("w"), BX("r"), nullptr);
                    // This call opens and closes the t element by itself and escapes the text. The
                    // temporary UTF-8 array lives until the end of the statement, long enough for
                    // the pointer.
                    xmlTextWriterWriteElementNS(w, BX("w"), BX("t"), nullptr, BX(data.Fields(c)->DisplayText().toUtf8().constData()));
                    // Closes r, p and tc, in that order.
                    xmlTextWriterEndElement(w);
                    xmlTextWriterEndElement(w);
                    xmlTextWriterEndElement(w);
                }
                xmlTextWriterEndElement(w);
            }
            // Closes tbl, body and document.
            xmlTextWriterEndElement(w);
            xmlTextWriterEndElement(w);
            xmlTextWriterEndElement(w);
        });
    }
    state.counters["rows"] = kWordRows;
}
BENCHMARK(BM_PlainWordXml)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void BM_ExcelBlock(benchmark::State &state)
{
    TOfficeFixture f(false);
    for (auto _ : state)
        f.Run();
    // 50,000 rows by 20 columns make 1,000,000 cells.
    state.counters["cells"] = double(kExcelRows) * kExcelColumns;
}
BENCHMARK(BM_ExcelBlock)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// The sheet's cells appended by hand: each value as the shortest text that reads back as the same number,
// as the sheet's cells hold it.
void BM_PlainSheetXml(benchmark::State &state)
{
    TOfficeFixture f(false);
    for (auto _ : state) {
        TClientDataSet data;
        data.SetData(f.lines->Data());
        data.Open();
        QByteArray sheet;
        // Reserved up front so that the text does not keep moving while it grows. The longest cell
        // takes 32 bytes: 19 of markup, 6 for T50001 and 7 for 75017.5. For 50,000 rows this makes
        // 32,000,000 bytes.
        sheet.reserve(qsizetype(kExcelRows) * kExcelColumns * 32);
        sheet += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet xmlns=\"";
        sheet += kBenchS;
        sheet += "\"><sheetData>";
        char text[64];
        // The first record goes to row 2, where the template's block starts.
        int row = 2;
        for (data.First(); !data.Eof(); data.Next(), ++row) {
            const char *rowEnd = std::to_chars(text, text + sizeof text, row).ptr;
            // A view into text, which stays unchanged until the next record. The row number is
            // thus formatted once and used for the row and all its cells.
            const QByteArrayView rowText(text, rowEnd - text);
            sheet += "<row r=\"";
            sheet += rowText;
            sheet += "\">";
            for (int c = 0; c < data.FieldCount(); ++c) {
                sheet += "<c r=\"";
                // Column 0 is A and column 19 is T, so the first record fills A2 to T2.
                sheet += char('A' + c);
                sheet += rowText;
                sheet += "\"><v>";
                char number[32];
                // to_chars writes no terminating zero, so the length comes from the returned end
                // pointer. For 1.5 it is 3.
                sheet += QByteArrayView(number, std::to_chars(number, number + sizeof number, data.Fields(c)->AsFloat()).ptr - number);
                sheet += "</v></c>";
            }
            sheet += "</row>";
        }
        sheet += "</sheetData></worksheet>";
        // The text is passed without a copy and must live until the package is closed, which
        // happens inside this call.
        WritePlainPackage(f.dir.path() + QStringLiteral("/plain.xlsx"), QStringLiteral("xl/worksheets/sheet1.xml"),
                          sheet.constData(), sheet.size());
    }
    state.counters["cells"] = double(kExcelRows) * kExcelColumns;
}
BENCHMARK(BM_PlainSheetXml)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    // The arguments have to be replaced before they are handed on, or the shuffling would not
    // reach the run.
    argv = WithShuffledRepetitions(argc, argv);
    // Each report is paired with its floor, with a ratio of at most 4 and a limit of 10,000 ms.
    // The names must match the registered functions.
    return RunWidgetBenchmarks(argc, argv, {{"BM_WordTable", "BM_PlainWordXml", 4, 10000, false},
                                            {"BM_ExcelBlock", "BM_PlainSheetXml", 4, 10000, false}});
}
