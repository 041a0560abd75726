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

// A view over its own table: made and freed outside the timed part.
struct TView
{
    TClientDataSet ds;
    TDataSource src;
    TDBGrid grid;
    explicit TView(const QSize &size)
    {
        src.SetDataSet(&ds);
        grid.resize(size);
        grid.SetDataSource(&src);
    }
    ~TView() { grid.SetDataSource(nullptr); }
};

QImage &PageImage()
{
    static QImage image(800, 22 * (PageRows + 1), QImage::Format_ARGB32);
    return image;
}

// One pass of either case, timed or not. Each case runs the path's pass untimed before each of its own, so
// that both load into a heap in the same state: the one a freed view of the table leaves.
void LoadAlonePass(benchmark::State *timed)
{
    auto table = std::make_unique<TClientDataSet>();
    if (timed)
        timed->ResumeTiming();
    table->SetData(Packet());
    benchmark::DoNotOptimize(table->RecordCount());
    if (timed)
        timed->PauseTiming();
}

void LoadAndPaintPass(benchmark::State *timed)
{
    auto v = std::make_unique<TView>(PageImage().size());
    if (timed)
        timed->ResumeTiming();
    v->ds.SetData(Packet());
    Paint(v->grid, PageImage());
    benchmark::DoNotOptimize(v->grid.Model()->rowCount());
    if (timed)
        timed->PauseTiming();
}

// The floor: the same load, warm.
void BM_TableLoadAlone(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        LoadAndPaintPass(nullptr);
        LoadAlonePass(&state);
        state.ResumeTiming();
    }
    state.counters["rows"] = Rows;
}
// Two passes a repetition, the repetitions of both cases shuffled together (see main), so that the load of a
// shared machine falls on the floor and the path alike.
const int kLoadRepetitions = BenchIterations(11);

BENCHMARK(BM_TableLoadAlone)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(2))->Repetitions(kLoadRepetitions)->ReportAggregatesOnly(true);

void BM_LoadModelAndFirstPaint(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        LoadAndPaintPass(nullptr);
        LoadAndPaintPass(&state);
        state.ResumeTiming();
    }
    state.counters["rows"] = Rows;
}
BENCHMARK(BM_LoadModelAndFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(2))->Repetitions(kLoadRepetitions)->ReportAggregatesOnly(true);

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
    argv = WithShuffledRepetitions(argc, argv);
    return RunWidgetBenchmarks(argc, argv, {{"BM_LoadModelAndFirstPaint", "BM_TableLoadAlone", 0, 0}});
}
