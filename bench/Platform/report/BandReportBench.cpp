// Banded reports on their heaviest paths: 10,000 rows in two group levels with sums in each footer and the
// summary, prepared twice (the page count of the first pass numbers the pages of the second) and written to
// PDF, against drawing the same texts at the same places straight into a PDF writer; and a composite of 50
// small reports, prepared twice and written to PDF.
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/report/QRCompositeReport.h"
#include "Platform/report/QRDBText.h"
#include "Platform/report/QRExpr.h"
#include "Platform/report/QRGroup.h"
#include "Platform/report/QRSysData.h"
#include "Platform/report/QuickRep.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include "bench/support/BenchGoals.h"
#include "bench/support/WidgetBenchMain.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

const int Rows = BenchSize(10000, 200);
const int Members = BenchSize(50, 3);
const int MemberRows = 30;

std::unique_ptr<TClientDataSet> Table(int rows, const QString &name = QStringLiteral("Rows"))
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->setObjectName(name);
    ds->FieldDefs()->Add(QStringLiteral("Id"), ftInteger);
    ds->FieldDefs()->Add(QStringLiteral("Region"), ftString, 20);
    ds->FieldDefs()->Add(QStringLiteral("Town"), ftString, 20);
    ds->FieldDefs()->Add(QStringLiteral("Name"), ftString, 40);
    ds->FieldDefs()->Add(QStringLiteral("Amount"), ftFloat);
    ds->CreateDataSet();
    for (int i = 0; i < rows; ++i) {
        ds->Append();
        ds->FieldByName(QStringLiteral("Id"))->SetAsInteger(i + 1);
        ds->FieldByName(QStringLiteral("Region"))->SetAsString(QStringLiteral("Regija %1").arg(i / 1000 + 1));
        ds->FieldByName(QStringLiteral("Town"))->SetAsString(QStringLiteral("Kraj %1").arg(i / 100 + 1));
        ds->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Partner d.o.o. št. %1").arg(i + 1));
        ds->FieldByName(QStringLiteral("Amount"))->SetAsFloat((i % 97) * 12.5);
        ds->Post();
    }
    return ds;
}

template <class T> T *Control(TQRBand *band, double left, double width)
{
    auto *c = new T(band);
    c->SetBounds(left, 2, width, 17);
    return c;
}

TQRDBText *Field(TQRBand *band, TDataSet *ds, const QString &field, double left, double width)
{
    auto *t = Control<TQRDBText>(band, left, width);
    t->DataSet = ds;
    t->DataField = field;
    return t;
}

TQRExpr *Expr(TQRBand *band, const QString &expression, double left, double width, bool reset)
{
    auto *e = Control<TQRExpr>(band, left, width);
    e->Expression = expression;
    e->ResetAfterPrint = reset;
    e->Mask = QStringLiteral("#,##0.00");
    return e;
}

// Region and town groups, each footer with its sum, the detail rows, the summary's total and a page
// footer "&P/&C".
struct TGroupedReport
{
    explicit TGroupedReport(TClientDataSet *ds)
    {
        report.DataSet = ds;
        auto *region = new TQRGroup(&report);
        region->Expression = QStringLiteral("Rows.Region");
        region->Height = 22;
        Field(region, ds, QStringLiteral("Region"), 0, 300);
        auto *town = new TQRGroup(&report);
        town->Expression = QStringLiteral("Rows.Town");
        town->Height = 20;
        Field(town, ds, QStringLiteral("Town"), 20, 300);
        auto *detail = new TQRBand(&report, rbDetail);
        detail->Height = 19;
        Field(detail, ds, QStringLiteral("Id"), 40, 60);
        Field(detail, ds, QStringLiteral("Name"), 110, 300);
        Field(detail, ds, QStringLiteral("Amount"), 420, 150)->Mask = QStringLiteral("#,##0.00");
        auto *townFooter = new TQRBand(&report, rbGroupFooter);
        townFooter->Height = 20;
        town->FooterBand = townFooter;
        Expr(townFooter, QStringLiteral("SUM(Rows.Amount)"), 420, 150, true);
        auto *regionFooter = new TQRBand(&report, rbGroupFooter);
        regionFooter->Height = 22;
        region->FooterBand = regionFooter;
        Expr(regionFooter, QStringLiteral("SUM(Rows.Amount)"), 420, 150, true);
        auto *summary = new TQRBand(&report, rbSummary);
        Expr(summary, QStringLiteral("SUM(Rows.Amount)"), 420, 150, false);
        auto *footer = new TQRBand(&report, rbPageFooter);
        auto *page = Control<TQRSysData>(footer, 600, 100);
        page->Data = qrsPageNumber;
        page->Text = QStringLiteral("&P/&C");
        page->OnPrint = [this](QObject *, QString &v) {
            v.replace(QStringLiteral("&P"), QString::number(report.PageNumber())).replace(QStringLiteral("&C"), QString::number(count));
        };
    }
    // Two passes: the first counts the pages.
    void PrepareTwice()
    {
        report.Prepare();
        count = report.PageCount();
        report.Prepare();
    }
    TQuickRep report;
    int count = 0;
};

void BM_BandReportToPdf(benchmark::State &state)
{
    const auto ds = Table(Rows);
    QTemporaryDir dir;
    int pages = 0;
    for (auto _ : state) {
        TGroupedReport r(ds.get());
        r.PrepareTwice();
        if (!r.report.ExportToPdf(dir.filePath(QStringLiteral("report.pdf"))))
            state.SkipWithError("the PDF was not written");
        pages = r.report.PageCount();
    }
    state.counters["pages"] = pages;
    state.counters["rows"] = Rows;
}

// The same texts at the same places: one line per band as the report lays it out, with its page breaks
// and footer, drawn once into the PDF writer.
void BM_TextsStraightToPdf(benchmark::State &state)
{
    const auto ds = Table(Rows);
    QTemporaryDir dir;
    for (auto _ : state) {
        QPdfWriter writer(dir.filePath(QStringLiteral("direct.pdf")));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(96);
        QPainter painter(&writer);
        const double top = 38, bottom = 1123 - 38 - 30;
        double y = top;
        int page = 1;
        const auto line = [&](double height, const std::initializer_list<std::pair<double, QString>> &texts) {
            if (y + height > bottom) {
                painter.drawText(QRectF(600, bottom + 2, 100, 17), QStringLiteral("%1/%2").arg(page).arg(page));
                writer.newPage();
                ++page;
                y = top;
            }
            for (const auto &[x, text] : texts)
                painter.drawText(QRectF(38 + x, y + 2, 300, 17), text);
            y += height;
        };
        double townSum = 0, regionSum = 0, total = 0;
        QString region, town;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            const QString r = ds->FieldByName(QStringLiteral("Region"))->AsString();
            const QString t = ds->FieldByName(QStringLiteral("Town"))->AsString();
            if (t != town && !town.isEmpty()) {
                line(20, {{420, QString::number(townSum, 'f', 2)}});
                townSum = 0;
            }
            if (r != region && !region.isEmpty()) {
                line(22, {{420, QString::number(regionSum, 'f', 2)}});
                regionSum = 0;
            }
            if (r != region)
                line(22, {{0, r}});
            if (t != town)
                line(20, {{20, t}});
            region = r;
            town = t;
            const double amount = ds->FieldByName(QStringLiteral("Amount"))->AsFloat();
            townSum += amount;
            regionSum += amount;
            total += amount;
            line(19, {{40, ds->FieldByName(QStringLiteral("Id"))->AsString()},
                      {110, ds->FieldByName(QStringLiteral("Name"))->AsString()},
                      {420, QString::number(amount, 'f', 2)}});
        }
        line(20, {{420, QString::number(townSum, 'f', 2)}});
        line(22, {{420, QString::number(regionSum, 'f', 2)}});
        line(30, {{420, QString::number(total, 'f', 2)}});
        painter.drawText(QRectF(600, bottom + 2, 100, 17), QStringLiteral("%1/%2").arg(page).arg(page));
    }
    state.counters["rows"] = Rows;
}

void BM_CompositeOfSmallReports(benchmark::State &state)
{
    std::vector<std::unique_ptr<TClientDataSet>> data;
    for (int m = 0; m < Members; ++m)
        data.push_back(Table(MemberRows));
    QTemporaryDir dir;
    int pages = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<TGroupedReport>> members;
        for (auto &d : data)
            members.push_back(std::make_unique<TGroupedReport>(d.get()));
        TQRCompositeReport composite;
        composite.OnAddReports = [&](TQRCompositeReport *c) {
            for (auto &m : members)
                c->Reports.push_back(&m->report);
        };
        composite.Prepare();
        for (auto &m : members)
            m->count = m->report.PageCount();
        composite.Prepare();
        if (!composite.ExportToPdf(dir.filePath(QStringLiteral("composite.pdf"))))
            state.SkipWithError("the PDF was not written");
        pages = composite.PageCount();
    }
    state.counters["pages"] = pages;
    state.counters["reports"] = Members;
}

} // namespace

BENCHMARK(BM_BandReportToPdf)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));
BENCHMARK(BM_TextsStraightToPdf)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));
BENCHMARK(BM_CompositeOfSmallReports)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv,
                               {{"BM_BandReportToPdf", "BM_TextsStraightToPdf", 4, 15000},
                                {"BM_CompositeOfSmallReports", "", 0, 20000}});
}
