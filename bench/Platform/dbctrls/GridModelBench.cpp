// The data grid over a table of 1,000,000 rows × 10 columns. Loading the table from its packet, then
// the same load with the model attached and the first page painted, which should cost little more than
// the load alone; and a page-down repaint of 40 rows into an image (its median over repetitions).
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/dbctrls/DBGrid.h"
#include "Platform/rtl/Variant.h"
#include "bench/support/WidgetBenchMain.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const int Rows = BenchSize(1000000, 5000);
constexpr int PageRows = 40;

const QByteArray &Packet()
{
    static const QByteArray packet = [] {
        TClientDataSet ds;
        for (int c = 0; c < 10; ++c)
            ds.FieldDefs()->Add(QStringLiteral("F%1").arg(c), c % 3 == 0 ? ftInteger : c % 3 == 1 ? ftFloat : ftString, 12);
        ds.CreateDataSet();
        ds.SetLogChanges(false);
        for (int r = 0; r < Rows; ++r)
            ds.AppendRecord({Variant(r), Variant(r * 1.5), Variant(QStringLiteral("T%1").arg(r)), Variant(r % 7),
                             Variant(r * 0.25), Variant(QStringLiteral("U%1").arg(r % 1000)), Variant(r % 11),
                             Variant(r * 2.0), Variant(QStringLiteral("V")), Variant(r % 13)});
        return ds.Data();
    }();
    return packet;
}

// A grid as high as a page of rows.
void Paint(TDBGrid &grid, QImage &image)
{
    QPainter p(&image);
    grid.render(&p);
}

// The floor: the same load, warm, with the table freed outside the timed part as below.
void BM_TableLoadAlone(benchmark::State &state)
{
    const QByteArray &packet = Packet();
    TClientDataSet(nullptr).SetData(packet);
    // Made and freed outside the timed part in the same order as the path's view, so that both load
    // into a heap in the same state.
    for (auto _ : state) {
        state.PauseTiming();
        auto table = std::make_unique<TClientDataSet>();
        state.ResumeTiming();
        table->SetData(packet);
        benchmark::DoNotOptimize(table->RecordCount());
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = Rows;
}
BENCHMARK(BM_TableLoadAlone)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

void BM_LoadModelAndFirstPaint(benchmark::State &state)
{
    const QByteArray &packet = Packet();
    QImage image(800, 22 * (PageRows + 1), QImage::Format_ARGB32);
    struct View
    {
        TClientDataSet ds;
        TDataSource src;
        TDBGrid grid;
        ~View() { grid.SetDataSource(nullptr); }
    };
    for (auto _ : state) {
        state.PauseTiming();
        auto v = std::make_unique<View>();
        v->src.SetDataSet(&v->ds);
        v->grid.resize(image.size());
        v->grid.SetDataSource(&v->src);
        state.ResumeTiming();
        v->ds.SetData(packet);
        Paint(v->grid, image);
        benchmark::DoNotOptimize(v->grid.Model()->rowCount());
        state.PauseTiming();
        v.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = Rows;
}
BENCHMARK(BM_LoadModelAndFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

void BM_PageDownRepaint(benchmark::State &state)
{
    TClientDataSet ds;
    ds.SetData(Packet());
    TDataSource src;
    src.SetDataSet(&ds);
    TDBGrid grid;
    QImage image(800, 22 * (PageRows + 1), QImage::Format_ARGB32);
    grid.resize(image.size());
    grid.SetDataSource(&src);
    int top = 0;
    for (auto _ : state) {
        top = (top + PageRows) % (Rows - PageRows);
        grid.SetTopRow(top);
        Paint(grid, image);
    }
    state.counters["rows painted"] = PageRows;
}
BENCHMARK(BM_PageDownRepaint)->Unit(benchmark::kMillisecond)->Repetitions(BenchIterations(9))->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv, {{"BM_LoadModelAndFirstPaint", "BM_TableLoadAlone", 0, 0}});
}
