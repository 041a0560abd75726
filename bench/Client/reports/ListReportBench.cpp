// The list report of a grid printout: GenerateReport of 10,000 rows in two group levels with totals, then
// written to PDF (goal: at most 15 s, and at most 1.5 times the same bands built by hand on the report
// engine and written in the same run). Both count their pages first, as a printout with "&C" must.
#include "Client/reports/kReportGen.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/report/QRDBText.h"
#include "Platform/report/QRExpr.h"
#include "Platform/report/QRGroup.h"
#include "Platform/report/QRLabel.h"
#include "Platform/report/QRSubDetail.h"
#include "Platform/report/QuickRep.h"
#include "Platform/rtl/Variant.h"
#include "bench/support/BenchGoals.h"
#include "bench/support/WidgetBenchMain.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const int Rows = BenchSize(10000, 100);

std::unique_ptr<TClientDataSet> Grid()
{
    static const char *const towns[] = {"Celje", "Koper", "Kranj", "Ljubljana", "Maribor", "Novo mesto"};
    auto ds = std::make_unique<TClientDataSet>();
    ds->setObjectName(QStringLiteral("Partnerji"));
    ds->FieldDefs()->Add(QStringLiteral("Kraj"), ftWideString, 20);
    ds->FieldDefs()->Add(QStringLiteral("Tip"), ftWideString, 10);
    ds->FieldDefs()->Add(QStringLiteral("Sifra"), ftWideString, 10);
    ds->FieldDefs()->Add(QStringLiteral("Naziv"), ftWideString, 40);
    ds->FieldDefs()->Add(QStringLiteral("Znesek"), ftFloat);
    ds->CreateDataSet();
    const struct { const char *name; int width; } widths[] = {{"Kraj", 15}, {"Tip", 8}, {"Sifra", 8}, {"Naziv", 30}, {"Znesek", 12}};
    for (const auto &w : widths)
        ds->FieldByName(QLatin1String(w.name))->SetDisplayWidth(w.width);
    for (int i = 0; i < Rows; ++i)
        ds->AppendRecord({Variant(QLatin1String(towns[i * 6 / Rows])), Variant(i % 2 ? QStringLiteral("Kupec") : QStringLiteral("Dobavitelj")),
                          Variant(QStringLiteral("P%1").arg(i)), Variant(QStringLiteral("Partner %1 d.o.o.").arg(i)),
                          Variant(100.0 + i % 97)});
    ds->SetIndexFieldNames(QStringLiteral("Kraj;Tip"));
    ds->First();
    return ds;
}

std::unique_ptr<TClientDataSet> Meta(const QStringList &fields, const std::vector<std::vector<QString>> &rows)
{
    auto ds = std::make_unique<TClientDataSet>();
    for (const QString &f : fields)
        ds->FieldDefs()->Add(f, f == QLatin1String("ksViewId") || f == QLatin1String("ksReportId") ? ftInteger : ftWideString,
                             f.startsWith(QLatin1String("ks")) ? 0 : 100);
    ds->CreateDataSet();
    for (const auto &row : rows) {
        ds->Append();
        for (size_t i = 0; i < row.size(); ++i)
            ds->Fields(int(i))->SetAsString(row[i]);
        ds->Post();
    }
    return ds;
}

void BM_GenerateListReport(benchmark::State &state)
{
    QTemporaryDir dir;
    const auto grid = Grid();
    const auto views = Meta({QStringLiteral("ksViewId"), QStringLiteral("Caption")}, {{QStringLiteral("1"), QStringLiteral("Partnerji")}});
    const auto reports = Meta({QStringLiteral("ksReportId"), QStringLiteral("ksViewId"), QStringLiteral("Code"), QStringLiteral("Caption"),
                               QStringLiteral("ReportType")},
                              {{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("SEZNAM"), QStringLiteral("Seznam"), QStringLiteral("0")}});
    int pages = 0;
    for (auto _ : state) {
        TkReportGenerator gen;
        gen.ksViewCDS = views.get();
        gen.ksReportCDS = reports.get();
        gen.ksReportId = 1;
        gen.ksViewId = 1;
        gen.ClientDataSet = grid.get();
        gen.DMx_Print = true;
        gen.FGroupBy = {QStringLiteral("Kraj=1"), QStringLiteral("Tip=1")};
        gen.FSum = {QStringLiteral("Znesek=1")};
        gen.GenerateReport();
        if (!gen.SingleReport || !gen.SingleReport->Prepare() || !gen.SingleReport->ExportToPdf(dir.filePath(QStringLiteral("g.pdf"))))
            state.SkipWithError("the report was not written");
        pages = gen.SingleReport ? gen.SingleReport->PageCount() : 0;
        gen.ReleaseReport(true);
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_GenerateListReport)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

// The same bands by hand: a sub-detail with its column header, two groups with their footers' sums and
// the summary's total.
void BM_HandBuiltBands(benchmark::State &state)
{
    QTemporaryDir dir;
    const auto grid = Grid();
    int pages = 0;
    for (auto _ : state) {
        TQuickRep report;
        report.Font = QFont(QStringLiteral("Arial"), 10);
        auto *detail = new TQRSubDetail(&report);
        detail->DataSet = grid.get();
        detail->Height = 17;
        const auto group = [&](const QString &expression) {
            auto *g = new TQRGroup(&report);
            g->Master = detail;
            g->Expression = expression;
            g->ReprintOnNewPage = true;
            g->Height = 20;
            auto *footer = new TQRBand(&report, rbGroupFooter);
            footer->Height = 20;
            g->FooterBand = footer;
            return g;
        };
        TQRGroup *header = group(QString());
        TQRGroup *towns = group(QStringLiteral("Partnerji.Kraj"));
        TQRGroup *kinds = group(QStringLiteral("Partnerji.Tip"));
        const char *const columns[] = {"Sifra", "Naziv", "Znesek"};
        double left = 2;
        for (const char *c : columns) {
            auto *label = new TQRLabel(header);
            label->Caption = QLatin1String(c);
            label->SetBounds(left, 1, 150, 17);
            auto *text = new TQRDBText(detail);
            text->DataSet = grid.get();
            text->DataField = QLatin1String(c);
            text->SetBounds(left, 0, 150, 17);
            text->AutoStretch = true;
            left += 157;
        }
        for (TQRGroup *g : {towns, kinds}) {
            auto *value = new TQRDBText(g);
            value->DataSet = grid.get();
            value->DataField = g == towns ? QStringLiteral("Kraj") : QStringLiteral("Tip");
            value->SetBounds(12, 5, 150, 17);
        }
        for (TQRGroup *g : {header, towns, kinds}) {
            auto *caption = new TQRLabel(g->FooterBand);
            caption->Caption = QStringLiteral("Skupaj:");
            caption->SetBounds(2, 1, 100, 17);
            auto *sum = new TQRExpr(g->FooterBand);
            sum->Expression = QStringLiteral("SUM(Partnerji.Znesek)");
            sum->Master = detail;
            sum->ResetAfterPrint = true;
            sum->SetBounds(316, 1, 150, 17);
        }
        if (!report.Prepare() || !report.Prepare() || !report.ExportToPdf(dir.filePath(QStringLiteral("h.pdf"))))
            state.SkipWithError("the report was not written");
        pages = report.PageCount();
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_HandBuiltBands)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv, {{"BM_GenerateListReport", "BM_HandBuiltBands", 1.5, 15000}});
}
