// Export, document folders, workbook conversion and the newer server's documents walk large tables and
// folders; each case runs beside the raw cost of the same work in the same run (the "Raw" cases), so the
// ratio shows what the helper adds. Sizes: 1,000,000 rows x 10 fields for the exports (state.range(0)
// rows), 10,000 files for the folder ids, 100,000 rows x 20 cells for the workbook, 10,000 rows x 50
// (and x 30 changed) fields for the newer server's documents. One run each (--benchmark_repetitions=1).
#include "Client/helpers/kDataSetExport.h"
#include "Client/helpers/kDocumentFolders.h"
#include "Client/helpers/kFieldDefs.h"
#include "Client/session/kNewServerAnswers.h"
#include "Client/helpers/kOfficeChecks.h"
#include "Client/transport/kNetFieldSerialisation.h"
#include "Client/transport/kNewServerDocuments.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/AnsiText.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLTree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "bench/support/BenchGoals.h"
#include "bench/support/SaxRowsFloor.h"

#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>
#include <xlsxwriter.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/xattr.h>

namespace {

// Pairs of benchmarks, a raw loop and the helper that does comparable work, run over inputs that
// small builder functions make outside the timed loops. Tables stay in static pointers, while
// tagged folders and workbooks stay in this scratch folder under names that hold their size, so
// both halves of a pair read the same input. The scratch folder is made on first use and removed
// at normal exit. The registrations at the end give each case its size, and the closing macro
// pairs helpers with raw cases by name.
QTemporaryDir &Scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// rows x 10: an id, four texts, three floats, a date, an integer.
std::unique_ptr<TClientDataSet> Table(int rows)
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs()->Add(QStringLiteral("Id"), ftInteger);
    for (int i = 0; i < 4; ++i)
        ds->FieldDefs()->Add(QStringLiteral("T%1").arg(i), ftWideString, 30);
    for (int i = 0; i < 3; ++i)
        ds->FieldDefs()->Add(QStringLiteral("F%1").arg(i), ftFloat);
    ds->FieldDefs()->Add(QStringLiteral("D"), ftDate);
    ds->FieldDefs()->Add(QStringLiteral("N"), ftInteger);
    ds->CreateDataSet();
    // The values follow the order of the definitions above. Row 3 holds 3, Partner 3, Ljubljana,
    // SI21, opomba, 3.75, 1.0, 100.5, the day number 45003 and 3.
    for (int r = 0; r < rows; ++r)
        ds->AppendRecord({Variant(r), Variant(QStringLiteral("Partner %1").arg(r)), Variant(QStringLiteral("Ljubljana")),
                          Variant(QStringLiteral("SI%1").arg(r * 7)), Variant(QStringLiteral("opomba")), Variant(r * 1.25),
                          Variant(r / 3.0), Variant(100.5), Variant(45000.0 + r % 1000), Variant(r % 97)});
    // Folds the appended rows into the table's base data, so the exports read a table without
    // pending changes.
    ds->MergeChangeLog();
    for (int i = 0; i < ds->FieldCount(); ++i)
        ds->Fields(i)->SetDisplayWidth(12);
    return ds;
}

// Keeps one table and builds another only when the row count changes; the -1 makes the first call
// build. The new table is filled before the old one is freed, so a change of size holds both for a
// moment. The cursor is shared too, which is why the loops over the table begin with First().
TClientDataSet &SharedTable(int rows)
{
    static std::unique_ptr<TClientDataSet> ds;
    static int made = -1;
    if (made != rows) {
        ds = Table(rows);
        made = rows;
    }
    return *ds;
}

// Reads one figure in kB from the kernel's status text. The key needs its colon: for VmRSS: the
// rest of the line is trimmed to a form like 1234 kB, and its first word, 1234, is the result. A
// key that no line starts with gives 0.
qint64 StatusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').front().toLongLong();
    return 0;
}

// Writing 5 here makes Linux set the peak resident size, VmHWM, back to the present resident size.
// The stream is closed as the function returns, so the reset is done before the caller takes its
// figures.
void ResetHighWater()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// The floor of a text export: each value's text joined by semicolons, turned to ANSI and written,
// with no quoting and no heading line.
void BM_RawTextLines(benchmark::State &state)
{
    TClientDataSet &ds = SharedTable(int(state.range(0)));
    const QString file = Scratch().filePath(QStringLiteral("raw.csv"));
    for (auto _ : state) {
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        QByteArray pending;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            QString line;
            for (int i = 0; i < ds.FieldCount(); ++i) {
                if (i)
                    line += QLatin1Char(';');
                line += ds.Fields(i)->AsString();
            }
            pending += ToAnsi(line);
            pending += "\r\n";
            // Lines gather to a little over 64 KB before each write, which keeps the cost of many
            // small writes out; what is left after the last row is written below the loop.
            if (pending.size() > 65536) {
                out.write(pending);
                pending.clear();
            }
        }
        out.write(pending);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The kind is the second benchmark argument and also ends the file name, so that the kinds don't
// write over each other.
void BM_ExportKind(benchmark::State &state)
{
    TClientDataSet &ds = SharedTable(int(state.range(0)));
    const int kind = int(state.range(1));
    const QString file = Scratch().filePath(QStringLiteral("out%1").arg(kind));
    for (auto _ : state)
        ExportDataSetAs(&ds, nullptr, kind, file);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The floor of the workbook export: the writer library fed straight from the fields, without
// headings, formats or column widths.
void BM_RawXlsxWriter(benchmark::State &state)
{
    TClientDataSet &ds = SharedTable(int(state.range(0)));
    const QByteArray file = QFile::encodeName(Scratch().filePath(QStringLiteral("raw.xlsx")));
    for (auto _ : state) {
        lxw_workbook_options options{};
        // In this mode the library writes a row out once the next one begins, so memory stays flat
        // but the rows must come in rising order, as the loop below gives them.
        options.constant_memory = LXW_TRUE;
        lxw_workbook *book = workbook_new_opt(file.constData(), &options);
        lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
        lxw_row_t row = 0;
        for (ds.First(); !ds.Eof(); ds.Next(), ++row)
            for (int i = 0; i < ds.FieldCount(); ++i) {
                const TField *f = ds.Fields(i);
                // Whatever isn't text goes in as a number, so the date field is written as its
                // plain day number with no date format.
                if (IsStringType(f->DataType()))
                    worksheet_write_string(sheet, row, lxw_col_t(i), f->AsString().toUtf8().constData(), nullptr);
                else
                    worksheet_write_number(sheet, row, lxw_col_t(i), f->AsFloat(), nullptr);
            }
        // The file is put together on closing, so this belongs in the timed loop; it also frees
        // the workbook.
        workbook_close(book);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ExportXlsx(benchmark::State &state)
{
    // Has to come before the reset below: a table built later would be counted as the export's own
    // memory.
    TClientDataSet &ds = SharedTable(int(state.range(0)));
    const QString file = Scratch().filePath(QStringLiteral("out.xlsx"));
    // The high-water mark starts again at what the process holds with the table loaded.
    ResetHighWater();
    const qint64 base = StatusKb("VmRSS:");
    qint64 peak = 0;
    for (auto _ : state) {
        ExportToExcel(&ds, file, nullptr);
        // VmHWM doesn't fall without a reset, so reading it after the export still catches the
        // highest point within it.
        peak = std::max(peak, StatusKb("VmHWM:"));
    }
    // From kB to MB: a base of 512,000 and a peak of 563,200 give 51,200 / 1024 = 50.
    state.counters["hwm_MB_above_table"] = double(peak - base) / 1024.0;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// ---- document folders ----

QString TaggedFolder(int files)
{
    const QString folder = Scratch().filePath(QStringLiteral("tagged%1").arg(files));
    // The scratch folder belongs to this process, so a folder found here was made by an earlier
    // call, and the two folder benchmarks share it.
    if (QDir(folder).exists())
        return folder;
    QDir().mkpath(folder);
    for (int i = 0; i < files; ++i) {
        const QString path = folder + QStringLiteral("/f%1.txt").arg(i);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        f.close();
        WriteSummaryTags(path, QString::number(i), QStringLiteral("v1"));
    }
    return folder;
}

void BM_RawGetxattr(benchmark::State &state)
{
    const QString folder = TaggedFolder(int(state.range(0)));
    // The names are listed before the loop, so only making each path and reading its attribute are
    // timed.
    const QStringList names = QDir(folder).entryList(QDir::Files);
    for (auto _ : state) {
        qint64 total = 0;
        char value[256];
        // Adding up the lengths gives the calls a result to keep; a file without the attribute
        // would add -1.
        for (const QString &n : names)
            total += ::getxattr(QFile::encodeName(folder + QLatin1Char('/') + n).constData(), "user.Comments", value, sizeof value);
        benchmark::DoNotOptimize(total);
    }
}

// Takes just the folder, so finding its files falls within the timed call, unlike in the raw case.
void BM_FolderCommentIds(benchmark::State &state)
{
    const QString folder = TaggedFolder(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(FolderCommentIds(folder));
}

// Builds the package that SyncDocumentFolder takes: a dollar sign, then entries joined by #, each
// with path, tag text and content parted by bars. File 12 begins s2/f12.bin|v1§P//12| and its
// content follows in Base64, whose alphabet has neither # nor |, so the separators stay clear. The
// content is joined on after arg() has run, so that long text is not searched for place marks.
QString SyncPackage(int files, int size)
{
    const QString content = QString::fromLatin1(QByteArray(size, 'd').toBase64());
    QStringList entries;
    for (int i = 0; i < files; ++i)
        entries << QStringLiteral("s%1/f%2.bin|v1\u00A7P//%2|").arg(i % 10).arg(i) + content;
    return QStringLiteral("$") + entries.join(QLatin1Char('#'));
}

void BM_RawDecodeAndWrite(benchmark::State &state)
{
    const int files = int(state.range(0));
    const QString package = SyncPackage(files, 50 * 1024);
    const QString folder = Scratch().filePath(QStringLiteral("raw-sync"));
    // The ten folders must exist beforehand, as QFile doesn't make them when it opens a file.
    for (int i = 0; i < 10; ++i)
        QDir().mkpath(folder + QStringLiteral("/s%1").arg(i));
    // The entries read in place, each content's Latin-1 and bytes in buffers kept over the entries: only the
    // decoding and the writing are left.
    QByteArray content, bytes;
    for (auto _ : state) {
        int i = 0;
        // Skips the dollar sign and cuts at each #; the content is what follows the last bar. The
        // 51,200 bytes of a file are 68,268 characters of Base64 here.
        for (const QStringView entry : QStringView(package).mid(1).tokenize(u'#')) {
            content = entry.mid(entry.lastIndexOf(u'|') + 1).toLatin1();
            TryBase64Decode(content, bytes);
            // The path comes from the counter and not from the entry: i % 10 gives the same folder
            // that SyncPackage wrote, and i starts at 0 in each round, so the same files are
            // written again.
            QFile f(folder + QStringLiteral("/s%1/f%2.bin").arg(i % 10).arg(i));
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
            ++i;
        }
    }
}

// Both run three times into their own folder, so that each counts one pass that makes the files and two
// that write over them, not one cold pass against a warm one.
void BM_SyncDocumentFolder(benchmark::State &state)
{
    const QString package = SyncPackage(int(state.range(0)), 50 * 1024);
    const QString folder = Scratch().filePath(QStringLiteral("sync"));
    QString errors;
    for (auto _ : state)
        SyncDocumentFolder(package, folder, errors);
}

// ---- workbook to CSV ----

QString SheetWorkbook(int rows)
{
    const QString file = Scratch().filePath(QStringLiteral("sheet%1.xlsx").arg(rows));
    if (QFile::exists(file))
        return file;
    lxw_workbook *book = workbook_new(QFile::encodeName(file).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 20; ++c) {
            // Odd columns hold numbers and even ones texts: row 3 has 6.5 in column 5 (3 * 0.5 +
            // 5), Partner in column 4 and Ljubljana in column 6.
            if (c % 2)
                worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), r * 0.5 + c, nullptr);
            else
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), (c % 4 ? "Ljubljana" : "Partner"), nullptr);
        }
    // Writes the file to disk, so it must come before the path is given back.
    workbook_close(book);
    return file;
}

void BM_RawSheetReader(benchmark::State &state)
{
    const QString file = SheetWorkbook(int(state.range(0)));
    // The sheet part inflated once outside the loop; the loop is libxml2's reader alone over it.
    QTemporaryDir dir;
    // Takes out only the sheet part. The cells' texts lie in the workbook's shared strings, which
    // this floor doesn't read.
    QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-q"), file, QStringLiteral("xl/worksheets/sheet1.xml"),
                                                QStringLiteral("-d"), dir.path()});
    QFile f(dir.filePath(QStringLiteral("xl/worksheets/sheet1.xml")));
    f.open(QIODevice::ReadOnly);
    const QByteArray sheet = f.readAll();
    for (auto _ : state) {
        // A reader runs through the text once, so each round makes and frees its own.
        xmlTextReader *r = xmlReaderForMemory(sheet.constData(), int(sheet.size()), nullptr, "UTF-8", XML_PARSE_NONET);
        int nodes = 0;
        // The reader gives 1 for each node, 0 at the end and -1 on an error, so the loop stops in
        // both cases.
        while (xmlTextReaderRead(r) == 1)
            ++nodes;
        xmlFreeTextReader(r);
        benchmark::DoNotOptimize(nodes);
    }
}

void BM_ConvertToCsv(benchmark::State &state)
{
    const QString file = SheetWorkbook(int(state.range(0)));
    const QString csv = Scratch().filePath(QStringLiteral("sheet.csv"));
    for (auto _ : state)
        ConvertExcelFileToCsv(file, csv);
}

// ---- newer server's documents ----

QString EditAnswer(int rows, int fields)
{
    // The answer carries a schema with one f element for each field, then one r element for each
    // row with the values as attributes.
    QString a = QStringLiteral("<a id=\"1\"><x/><schema>");
    for (int f = 0; f < fields; ++f)
        a += QStringLiteral("<f FieldName=\"F%1\" DataType=\"%2\" Size=\"20\"/>").arg(f).arg(f % 2 ? "System.String" : "System.Int32");
    a += QStringLiteral("</schema><data>");
    for (int r = 0; r < rows; ++r) {
        a += QStringLiteral("<r");
        // Even fields are whole numbers and odd ones texts, in line with the schema's types: row 7
        // gives F0 as 7, F1 as t7 and F2 as 9.
        for (int f = 0; f < fields; ++f)
            a += f % 2 ? QStringLiteral(" F%1=\"t%2\"").arg(f).arg(r) : QStringLiteral(" F%1=\"%2\"").arg(f).arg(r + f);
        a += QStringLiteral("/>");
    }
    return a + QStringLiteral("</data></a>");
}

// The floor of the documents' load: the answer's UTF-8 bytes read by libxml2's SAX parser, no tree, each
// row's 50 values stored by type in plain columns.
void BM_RawSaxAndValues(benchmark::State &state)
{
    const QString answer = EditAnswer(int(state.range(0)), 50);
    std::vector<TFloorColumn> types;
    // Alternates as EditAnswer does; the two have to change together.
    for (int f = 0; f < 50; ++f)
        types.push_back(f % 2 ? TFloorColumn::Text : TFloorColumn::Integer);
    TSaxRowsFloor floor("r", std::move(types));
    // The change to UTF-8 is timed too, as part of the raw cost. A row count other than the one
    // asked for ends the case with an error, so a floor that reads too little can't pass as a fast
    // one.
    for (auto _ : state)
        if (floor.Load(answer.toUtf8()) != state.range(0))
            state.SkipWithError("the floor did not read every row");
}

void BM_LoadEditContextXml(benchmark::State &state)
{
    const QString answer = EditAnswer(int(state.range(0)), 50);
    // The three columns bear the names of the attributes on the answer's f elements.
    TkFieldDefs schemaDefs;
    schemaDefs.Add(QStringLiteral("FieldName"), ftWideString, 40);
    schemaDefs.Add(QStringLiteral("DataType"), ftWideString, 40);
    schemaDefs.Add(QStringLiteral("Size"), ftWideString, 10);
    for (auto _ : state) {
        // Fresh tables in each round, so every load starts from nothing; making and freeing them
        // is timed as well.
        TClientDataSet result, schema;
        int viewId = 0;
        QString id;
        std::unique_ptr<TXMLTree> grid, context;
        LoadEditContextXml(&result, answer, &schema, false, true, true, viewId, id, grid, context, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, &schemaDefs);
    }
}

// Keeps one table and makes it again when the row count asked for differs from the one it holds.
// Each row has 50 text fields, the first 30 of them changed.
TClientDataSet &ChangedTable(int rows)
{
    static std::unique_ptr<TClientDataSet> ds;
    if (ds && ds->RecordCount() == rows)
        return *ds;
    ds = std::make_unique<TClientDataSet>();
    for (int f = 0; f < 50; ++f)
        ds->FieldDefs()->Add(QStringLiteral("F%1").arg(f), ftWideString, 20);
    ds->CreateDataSet();
    std::vector<Variant> values;
    for (int f = 0; f < 50; ++f)
        values.push_back(Variant(QStringLiteral("v%1").arg(f)));
    for (int r = 0; r < rows; ++r)
        ds->AppendRecord(values);
    // Makes the appended rows the original state. Without it the edits below would belong to newly
    // inserted rows, with no original values beside the new ones.
    ds->MergeChangeLog();
    for (ds->First(); !ds->Eof(); ds->Next()) {
        ds->Edit();
        // Field 0 goes from v0 to new0 and so on up to field 29; fields 30 to 49 keep their first
        // value.
        for (int f = 0; f < 30; ++f)
            ds->Fields(f)->SetAsString(QStringLiteral("new%1").arg(f));
        ds->Post();
    }
    return *ds;
}

void BM_RawJoinAttributes(benchmark::State &state)
{
    TClientDataSet &ds = ChangedTable(int(state.range(0)));
    for (auto _ : state) {
        QString xml;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            xml += QStringLiteral("<Row");
            for (int f = 0; f < ds.FieldCount(); ++f) {
                // The 30 has to match the number of fields that ChangedTable edits. Each row gets
                // 30 original values and 50 present ones, so 80 attributes, or 800,000 for 10,000
                // rows.
                if (f < 30)
                    xml += FieldToXmlAttribute(ds.Fields(f)->FieldName() + QStringLiteral("__OriginalValue"), ds.Fields(f), true);
                xml += FieldToXmlAttribute(ds.Fields(f)->FieldName(), ds.Fields(f), false);
            }
            xml += QStringLiteral("/>");
        }
        benchmark::DoNotOptimize(xml);
    }
}

// The raw case has the changed fields written into its loop; here only the table is passed.
void BM_BuildDataChangeXml(benchmark::State &state)
{
    TClientDataSet &ds = ChangedTable(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildDataChangeXml(&ds, QString(), QString(), true));
}

} // namespace

// The arguments become part of the benchmark's name, as in BM_RawTextLines/1000000, which the
// pairs at the end refer to.
BENCHMARK(BM_RawTextLines)->Arg(BenchSize(1000000, 1000))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExportKind)->Args({BenchSize(1000000, 1000), 5})->Args({BenchSize(1000000, 1000), 2})->Unit(benchmark::kMillisecond)->Iterations(1);
// A million rows still fit on one worksheet, whose limit is 1,048,576.
BENCHMARK(BM_RawXlsxWriter)->Arg(BenchSize(1000000, 1000))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExportXlsx)->Arg(BenchSize(1000000, 1000))->Unit(benchmark::kMillisecond)->Iterations(1);
// No fixed count here, so the library repeats the case until it has run long enough to measure.
BENCHMARK(BM_RawGetxattr)->Arg(BenchSize(10000, 100))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderCommentIds)->Arg(BenchSize(10000, 100))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawDecodeAndWrite)->Arg(BenchSize(1000, 10))->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));
BENCHMARK(BM_SyncDocumentFolder)->Arg(BenchSize(1000, 10))->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));
BENCHMARK(BM_RawSheetReader)->Arg(BenchSize(100000, 500))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ConvertToCsv)->Arg(BenchSize(100000, 500))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RawSaxAndValues)->Arg(BenchSize(10000, 100))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LoadEditContextXml)->Arg(BenchSize(10000, 100))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RawJoinAttributes)->Arg(BenchSize(10000, 100))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BuildDataChangeXml)->Arg(BenchSize(10000, 100))->Unit(benchmark::kMillisecond)->Iterations(1);

// Each entry names the helper first and the raw case second, and the sizes in the names must
// follow the registrations above. Both limits are 0, so the pairs set no bound on ratio or time.
// Kind 2 of BM_ExportKind has no entry.
DV_BENCHMARK_MAIN_WITH_GOALS({{"BM_ExportKind/1000000/5", "BM_RawTextLines/1000000", 0, 0}, {"BM_ExportXlsx/1000000", "BM_RawXlsxWriter/1000000", 0, 0}, {"BM_FolderCommentIds/10000", "BM_RawGetxattr/10000", 0, 0}, {"BM_SyncDocumentFolder/1000", "BM_RawDecodeAndWrite/1000", 0, 0}, {"BM_ConvertToCsv/100000", "BM_RawSheetReader/100000", 0, 0}, {"BM_LoadEditContextXml/10000", "BM_RawSaxAndValues/10000", 0, 0}, {"BM_BuildDataChangeXml/10000", "BM_RawJoinAttributes/10000", 0, 0}})
