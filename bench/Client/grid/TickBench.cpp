// Tick cells over 100,000 rows: ticking one row in single-tick mode (the walk over every row that unticks
// the others; goal: at most 200 ms) and select-all in tick mode with one tick condition (goal: at most 1 s),
// each beside a plain walk over the same rows reading the tick field.
#include "Client/grid/TGridFrame.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Variant.h"
#include "bench/support/BenchTables.h"
#include "bench/support/WidgetBenchMain.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

namespace {

// One static fixture holds a table of three fields, a grid showing them and a view whose tick
// field carries the condition Kolicina>0. Each benchmark sets the frame's selection mode, times
// one call of the frame, then times PlainWalk() over the same rows as the raw cost. The rows, the
// cursor and the mode are shared, so each benchmark has to set the mode it needs, and it finds the
// ticks that the one before left behind.
constexpr int kView = 7;
const int kRows = BenchSize(100000, 500);

struct Fixture
{
    TksDM dm;
    TGridFrame frame;
    Fixture()
    {
        FillBenchTable(dm.ksViewCDS.get(), {{"ksViewId", ftInteger}, {"PrimaryIndexFields", ftWideString}},
                       {{Variant(kView), Variant("Id")}});
        FillBenchTable(dm.ksViewSpecCDS.get(),
                       {{"ksViewSpecId", ftInteger}, {"ksViewId", ftInteger}, {"FieldName", ftWideString},
                        {"EditEnabledConstrFields", ftWideString}, {"EditSetNullFields", ftWideString},
                        {"Execute_ksObjectActivityId", ftInteger}},
                       {{Variant(1), Variant(kView), Variant("Izbran"), Variant("Kolicina>0"), Variant(""), Variant()}});
        frame.IsMasterView = true;
        frame.AfterCreate(nullptr);
        frame.Current_ksViewId = kView;
        frame.PrimaryIndexFields = QStringLiteral("Id");
        frame.GridEditFields = QStringLiteral("Izbran");
        frame.GridCheckBoxField = QStringLiteral("Izbran");
        TClientDataSet &ds = *frame.ClientDataSet;
        ds.FieldDefs()->Add(QStringLiteral("Id"), ftInteger);
        ds.FieldDefs()->Add(QStringLiteral("Izbran"), ftWideString, 1);
        ds.FieldDefs()->Add(QStringLiteral("Kolicina"), ftFloat);
        ds.CreateDataSet();
        ds.SetLogChanges(false);
        // Every thousandth row starts ticked, 100 in 100,000. Kolicina runs from 0 to 6, so each
        // seventh row holds 0 and fails the condition Kolicina>0.
        for (int r = 1; r <= kRows; ++r)
            ds.AppendRecord({Variant(r), Variant(r % 1000 == 0 ? QStringLiteral("1") : QStringLiteral("0")),
                             Variant(double(r % 7))});
        ds.First();
        std::vector<TColumn> &columns = frame.Grid->Columns();
        columns.clear();
        // The order matters: Izbran lands at index 1, the column number that BM_SingleTickWalk
        // passes.
        for (const char *name : {"Id", "Izbran", "Kolicina"}) {
            TColumn c;
            c.FieldName = QString::fromLatin1(name);
            c.Title = c.FieldName;
            c.Width = 60;
            columns.push_back(c);
        }
        // The vector of columns was changed directly, so the grid is told afterwards.
        frame.Grid->ColumnsChanged();
    }
    // Counts the ticked rows and gives back the milliseconds. The field is looked up by name on
    // every row, which is part of this cost, and the cursor is left at the end of the table.
    double PlainWalk()
    {
        TClientDataSet &ds = *frame.ClientDataSet;
        QElapsedTimer t;
        t.start();
        int ticked = 0;
        for (ds.First(); !ds.Eof(); ds.Next())
            ticked += ds.FieldByName(QStringLiteral("Izbran"))->AsString() == QLatin1String("1");
        benchmark::DoNotOptimize(ticked);
        return double(t.nsecsElapsed()) / 1e6;
    }
};

Fixture &Shared()
{
    static Fixture f;
    return f;
}

void BM_SingleTickWalk(benchmark::State &state)
{
    Fixture &f = Shared();
    f.frame.AllowGridEdit_MultiSelectType = 2;
    double tickMs = 0, walkMs = 0;
    for (auto _ : state) {
        // Puts the cursor on row 50,001 of 100,000, in the middle and not ticked by the fixture,
        // as 50,001 % 1000 is 1.
        f.frame.ClientDataSet->SetRecNo(kRows / 2 + 1);
        f.dm.ksViewSpecCDS->First();
        QElapsedTimer t;
        t.start();
        f.frame.SetCheckCellValue(1, true, QStringLiteral("1"));
        tickMs = double(t.nsecsElapsed()) / 1e6;
        walkMs = f.PlainWalk();
    }
    state.counters["tick ms"] = tickMs;
    state.counters["plain walk ms"] = walkMs;
    state.counters["goal ms"] = 200;
}
// One round only: the counters keep just the last round's times, and a repeat would start from the
// ticks the first one left.
BENCHMARK(BM_SingleTickWalk)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SelectAllWithACondition(benchmark::State &state)
{
    Fixture &f = Shared();
    // Needed because BM_SingleTickWalk sets the mode to 2 on the same frame.
    f.frame.AllowGridEdit_MultiSelectType = 0;
    double selectMs = 0, walkMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        f.frame.TickFittingRows(QStringLiteral("1"));
        selectMs = double(t.nsecsElapsed()) / 1e6;
        walkMs = f.PlainWalk();
    }
    state.counters["select all ms"] = selectMs;
    state.counters["plain walk ms"] = walkMs;
    state.counters["goal ms"] = 1000;
}
BENCHMARK(BM_SelectAllWithACondition)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// No limits are passed, so the goals appear only as counters beside the times.
int main(int argc, char **argv) { return RunWidgetBenchmarks(argc, argv); }
