// Range selection in the grid of every grid frame over 100,000 and 1,000,000 rows: Shift+click on the
// 16,000th row with the first one current, which selects the rows between (goal: at most 10 ms and at most
// 3x the floor, BM_HashSetOfTheRange: the same rows' bookmarks read and put into a hash set, nothing else;
// the table's size should not count). Painting a page
// of 40 rows inside a selection of 16,000 into an image, against painting the same page with nothing
// selected (goal: at most 1.2x).
#include "Client/controls/kCSDBGrid.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Variant.h"
#include "bench/support/WidgetBenchMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

const int kRows = BenchSize(100000, 2000);
const int kLargeRows = BenchSize(1000000, 4000);
const int kRange = BenchSize(16000, 400);
constexpr int kPageRows = 40;

struct Fixture
{
    TClientDataSet ds;
    TDataSource src;
    TkCSDBGrid grid;
    explicit Fixture(int rows)
    {
        ds.FieldDefs()->Add("Id", ftInteger);
        ds.FieldDefs()->Add("Naziv", ftWideString, 40);
        ds.FieldDefs()->Add("Znesek", ftCurrency);
        ds.FieldDefs()->Add("Kraj", ftWideString, 30);
        ds.CreateDataSet();
        ds.SetLogChanges(false);
        for (int r = 0; r < rows; ++r)
            ds.AppendRecord({Variant(r), Variant(QStringLiteral("Partner %1").arg(r)), Variant(double(r % 9000)),
                             Variant(QStringLiteral("Kraj %1").arg(r % 300))});
        ds.First();
        src.SetDataSet(&ds);
        grid.resize(800, 22 * (kPageRows + 1));
        grid.SetDataSource(&src);
        grid.SetOptions(grid.Options() | dgMultiSelect | dgRowSelect);
    }
    // Shift+click on a row that the page shows.
    void ShiftClick(int row)
    {
        grid.SetTopRow(std::max(row - kPageRows / 2, 0));
        const QPoint at = grid.visualRect(grid.Model()->index(row, 0)).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, grid.viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(grid.viewport(), &press);
    }
};

// One grid of each size, kept to the program's end. Each is a static of its own, made on first use, so that
// it goes before what its making started (a map made ahead would outlive the toolkit's own statics).
Fixture &Shared(int rows = kRows)
{
    if (rows == kLargeRows) {
        static Fixture large(kLargeRows);
        return large;
    }
    static Fixture f(kRows);
    return f;
}

void BM_ShiftClickRange(benchmark::State &state)
{
    Fixture &f = Shared(int(state.range(0)));
    for (auto _ : state) {
        f.grid.SelectedRows().Clear();
        f.ds.First();
        QElapsedTimer timer;
        timer.start();
        f.ShiftClick(kRange - 1);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    if (f.grid.SelectedRows().Count() != kRange)
        state.SkipWithError("the range was not selected");
    state.counters["selected"] = f.grid.SelectedRows().Count();
}
BENCHMARK(BM_ShiftClickRange)->Unit(benchmark::kMillisecond)->UseManualTime()->Arg(kRows)->Arg(kLargeRows);

// The floor: the bookmarks of the same rows, read where they are, into a hash set.
void BM_HashSetOfTheRange(benchmark::State &state)
{
    Fixture &f = Shared(int(state.range(0)));
    for (auto _ : state) {
        QSet<QByteArray> set;
        set.reserve(kRange);
        for (int r = 0; r < kRange; ++r)
            f.ds.ReadViewRow(r, [&] { set.insert(f.ds.GetBookmark()); });
        benchmark::DoNotOptimize(set.size());
    }
}
BENCHMARK(BM_HashSetOfTheRange)->Unit(benchmark::kMillisecond)->Arg(kRows)->Arg(kLargeRows);

void PaintPage(benchmark::State &state, bool selected)
{
    Fixture &f = Shared();
    f.grid.SelectedRows().Clear();
    f.ds.First();
    if (selected)
        f.ShiftClick(kRange - 1);
    f.grid.SetTopRow(kRange / 2);
    QImage image(f.grid.size(), QImage::Format_ARGB32);
    for (auto _ : state) {
        QPainter p(&image);
        f.grid.render(&p);
    }
    state.counters["selected"] = f.grid.SelectedRows().Count();
}

void BM_PaintPageInsideSelection(benchmark::State &state) { PaintPage(state, true); }
BENCHMARK(BM_PaintPageInsideSelection)->Unit(benchmark::kMillisecond);

void BM_PaintPageNoSelection(benchmark::State &state) { PaintPage(state, false); }
BENCHMARK(BM_PaintPageNoSelection)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    const std::string rows = std::to_string(kRows), largeRows = std::to_string(kLargeRows);
    return RunWidgetBenchmarks(argc, argv,
                               {{"BM_ShiftClickRange/" + rows, "BM_HashSetOfTheRange/" + rows, 3.0, 10},
                                {"BM_ShiftClickRange/" + largeRows, "BM_HashSetOfTheRange/" + largeRows, 3.0, 10},
                                {"BM_PaintPageInsideSelection", "BM_PaintPageNoSelection", 1.2, 0}});
}
