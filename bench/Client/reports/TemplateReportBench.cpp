// Rich-text template reports to PDF at 600 dpi: a body of 10,000 paragraphs (about 200 pages) under a header
// and a footer with page numbers (goal: at most 30 s, and at most 3 times drawing the same laid-out pages
// into a PDF without the section machinery, measured in the same run); a large-table report of 100,000
// records of 10 columns with one group level from a SQLite collector database (goal: at most 90 s, peak
// memory under 1.5 GB, every record of its one query read).
#include "Client/helpers/Request.h"
#include "Client/reports/kReportGen.h"
#include "Client/reports/kADOComps.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/richtext/RVReportHelper.h"
#include "Platform/xml/XMLDocument.h"
#include "bench/support/BenchGoals.h"
#include "bench/support/ProcessPeak.h"
#include "bench/support/WidgetBenchMain.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const int Paragraphs = BenchSize(10000, 100);
// DV_BENCH_RECORDS sets another size of the large table, to see how the time grows with it.
const int Records = BenchSize(qEnvironmentVariableIsSet("DV_BENCH_RECORDS") ? qEnvironmentVariableIntValue("DV_BENCH_RECORDS") : 100000, 300);

const QString kBenchStyle = QStringLiteral("<style><font name=\"Normal\" fontname=\"Arial\" size=\"10\"/><para name=\"Left\"/></style>");

QByteArray BenchSection(const QString &items)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rvxml>") + kBenchStyle + QStringLiteral("<document>") +
            items + QStringLiteral("</document></rvxml>"))
            .toUtf8();
}

QString BenchBody()
{
    QString s;
    s.reserve(Paragraphs * 80);
    for (int i = 0; i < Paragraphs; ++i)
        s += QStringLiteral("<text>Odstavek %1 pogodbe z vsebino, ki zapolni eno vrstico strani.</text>").arg(i);
    return s;
}

QTemporaryDir &BenchDir()
{
    static QTemporaryDir dir;
    return dir;
}

std::unique_ptr<TClientDataSet> Definition(const QByteArray &body)
{
    auto def = std::make_unique<TClientDataSet>();
    for (const char *name : {"Caption", "PaperSize", "LeftMargin", "RightMargin", "TopMargin", "BottomMargin"})
        def->FieldDefs()->Add(QLatin1String(name), ftString, 40);
    for (const char *name : {"RT_Summary", "RT_PageHeader", "RT_PageFooter"})
        def->FieldDefs()->Add(QLatin1String(name), ftBlob);
    def->CreateDataSet();
    def->Append();
    def->FieldByName(QStringLiteral("Caption"))->SetAsString(QStringLiteral("Pogodba"));
    for (const char *m : {"LeftMargin", "RightMargin", "TopMargin", "BottomMargin"})
        def->FieldByName(QLatin1String(m))->SetAsString(QStringLiteral("15"));
    def->FieldByName(QStringLiteral("RT_Summary"))->SetAsBytes(body);
    def->FieldByName(QStringLiteral("RT_PageHeader"))->SetAsBytes(BenchSection(QStringLiteral("<text>Dalvenor d.o.o. · Pogodba</text>")));
    def->FieldByName(QStringLiteral("RT_PageFooter"))->SetAsBytes(BenchSection(QStringLiteral("<text>§PageNumber:Stran: &amp;P/&amp;C§</text>")));
    def->Post();
    return def;
}

void BM_TemplateReportToPdf(benchmark::State &state)
{
    const auto def = Definition(BenchSection(BenchBody()));
    int pages = 0;
    for (auto _ : state) {
        TkReportGenerator gen;
        gen.ksReportCDS = def.get();
        gen.PrintMode = 4;
        gen.FGeneratedFileName = BenchDir().filePath(QStringLiteral("template.pdf"));
        gen.GenerateRichTextReport();
        pages = gen.AllPageNo;
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_TemplateReportToPdf)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(1));

// The floor: the same body laid out and cut into pages of the same size, each drawn into a PDF page at
// 600 dpi, without sections, page numbers or finishing.
void BM_DrawLaidOutPages(benchmark::State &state)
{
    const QByteArray body = BenchSection(BenchBody());
    int pages = 0;
    for (auto _ : state) {
        TRVReportHelper h;
        h.LoadRvxml(body);
        int width = 0, height = 0;
        TkReportGenerator::GetPageSize(width, height, 600, QStringLiteral("A4"), QString());
        const int margin = TkReportGenerator::MMToPixels(15, 600);
        h.Init(600, width - 2 * margin);
        const int room = height - 2 * margin - 2 * 120; // a header and a footer line
        while (h.FormatNextPage(room))
            ;
        QPdfWriter writer(BenchDir().filePath(QStringLiteral("pages.pdf")));
        writer.setResolution(600);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        for (int p = 1; p <= h.PagesCount(); ++p) {
            if (p > 1)
                writer.newPage();
            h.DrawPageAt(margin, margin + 120, p, painter, room);
        }
        painter.end();
        pages = h.PagesCount();
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_DrawLaidOutPages)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(1));

std::unique_ptr<TClientDataSet> BenchTable(const QStringList &fields)
{
    auto ds = std::make_unique<TClientDataSet>();
    for (const QString &f : fields) {
        const bool integer = f.endsWith(QStringLiteral(":i")), blob = f.endsWith(QStringLiteral(":b"));
        ds->FieldDefs()->Add(f.section(QLatin1Char(':'), 0, 0), blob ? ftBlob : integer ? ftInteger : ftString, blob || integer ? 0 : 200);
    }
    ds->CreateDataSet();
    return ds;
}

void BM_LargeTableReport(benchmark::State &state)
{
    const QString file = BenchDir().filePath(QStringLiteral("collector.db"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_fill"));
        db.setDatabaseName(file);
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("DROP TABLE IF EXISTS t"));
        q.exec(QStringLiteral("CREATE TABLE t (C1 TEXT, C2 TEXT, C3 TEXT, C4 TEXT, C5 TEXT, C6 TEXT, C7 TEXT, C8 TEXT, C9 TEXT, "
                              "C10 TEXT, G TEXT, G__O TEXT)"));
        db.transaction();
        q.prepare(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < Records; ++i) {
            for (int c = 0; c < 10; ++c)
                q.bindValue(c, QStringLiteral("v%1_%2").arg(i).arg(c));
            q.bindValue(10, QStringLiteral("S%1").arg(i / 1000));
            q.bindValue(11, i % 1000 == 0 ? QStringLiteral("-1") : QStringLiteral("0"));
            q.exec();
        }
        db.commit();
        q.finish();
        q.clear();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_fill"));
    QString rows = QStringLiteral("<row><cell><text>{header_row}Glava</text></cell>");
    for (int c = 2; c <= 10; ++c)
        rows += QStringLiteral("<cell><text>Stolpec %1</text></cell>").arg(c);
    rows += QStringLiteral("</row><row><cell><text>{groupBy_header_G_row}{G}</text></cell>");
    for (int c = 2; c <= 10; ++c)
        rows += QStringLiteral("<cell><text></text></cell>");
    rows += QStringLiteral("</row><row><cell><text>{n_row}{C1}</text></cell>");
    for (int c = 2; c <= 10; ++c)
        rows += QStringLiteral("<cell><text>{C%1}</text></cell>").arg(c);
    rows += QStringLiteral("</row>");
    const auto def = Definition(BenchSection(QStringLiteral("<text>Velika tabela</text><text>§table:t§</text>"
                                                            "<table rows=\"3\" cols=\"10\" headerrowcount=\"1\">") +
                                            rows + QStringLiteral("</table>")));
    const auto views = BenchTable({"ksViewId:i", "DisplayType", "Caption"});
    views->Append();
    views->FieldByName(QStringLiteral("ksViewId"))->SetAsInteger(1);
    views->Post();
    const auto specs = BenchTable({"ksViewId:i", "FieldName", "Visible", "DisplayLabel", "DisplayWidth:i", "FOrder:i",
                                   "ksAgregateFunctionId:i", "ksSfkId", "DisplayFormat", "EditFormat", "EditMask", "FGroupBy", "FSum",
                                   "PickValues", "PickList", "Caption"});
    specs->AddIndex(QStringLiteral("kViewViewSpec"), QStringLiteral("ksViewId;FOrder"), 0);
    const auto kinds = BenchTable({"ksSfkId:i", "EditMask", "PickValues", "PickList"});
    qint64 peak = 0;
    int read = 0, pages = 0;
    for (auto _ : state) {
        TXMLDocument request;
        TkReportGenerator gen;
        gen.ksReportCDS = def.get();
        gen.ksViewCDS = views.get();
        gen.ksViewSpecCDS = specs.get();
        gen.ksSfkCDS = kinds.get();
        gen.PrintProcessor = GetRequest(request).Body().PrintProcessor();
        const TXMLPrintTable t = gen.PrintProcessor.PrintTable().Add();
        t.Set_FieldName(QStringLiteral("t"));
        t.Value().Add(QStringLiteral("SELECT * FROM t"));
        t.Set_Master_ksViewId(1);
        t.Set_Master_ksLayoutId(-1);
        gen.FGroupBy = QStringList{QStringLiteral("G")};
        gen.SQLConnectionString = QStringLiteral("Driver=QSQLITE;Database=") + file;
        gen.PrintMode = 4;
        gen.FGeneratedFileName = BenchDir().filePath(QStringLiteral("large.pdf"));
        const qint64 base = ResetProcessPeak();
        gen.GenerateLargeTableReport();
        peak = ProcessStatusBytes("VmHWM:") - base;
        // The records the database gave to the generator's queries: each record once, the structure's query none.
        read = gen.AdoQuery ? int(gen.AdoQuery->RowsRead) : 0;
        pages = gen.CurrentPageNo;
    }
    state.counters["peak_MB"] = double(peak) / (1024 * 1024);
    state.counters["records"] = read;
    state.counters["pages"] = pages;
    if (peak > 1536LL * 1024 * 1024)
        state.SkipWithError("peak memory over 1.5 GB");
    if (read != Records)
        state.SkipWithError("the query's records were not read once each");
}
BENCHMARK(BM_LargeTableReport)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(1))->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv,
                               {{"BM_TemplateReportToPdf", "BM_DrawLaidOutPages", 3, 30000},
                                {"BM_LargeTableReport", "", 0, 90000, false}});
}
