// The record menu's opening on a data row of an administrator with 200 object activities of the row's
// object and 100 reports of the view in the cache: the visibility table, the activity items and the six
// report submenus; goal: at most 50 ms, beside one pass over the same cached rows in the same run.
#include "Client/grid/TGridFrame.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Variant.h"
#include "bench/support/BenchGoals.h"
#include "bench/support/BenchTables.h"
#include "bench/support/WidgetBenchMain.h"

#include <QElapsedTimer>
#include <QMenu>

#include <benchmark/benchmark.h>

namespace {

// Ties the set-up together: the cached view row, each report's ksViewId and the frame's
// Current_ksViewId all carry this id, so they must change together.
constexpr int kView = 7;
const int Activities = BenchSize(200, 20);
const int Reports = BenchSize(100, 10);
// Menu openings averaged within one pass of the benchmark loop.
const int Opens = BenchSize(50, 2);

// Fills the three cached tables and sets the administrator flag; the caller does this before it
// creates the frame. Each row is positional: its values must stand in the order of the field list
// beside it.
void FillCache(TksDM &dm)
{
    FillBenchTable(dm.ksViewCDS.get(),
                   {{"ksViewId", ftInteger}, {"PrimaryIndexFields", ftWideString}, {"ObjectField", ftWideString},
                    {"StatusField", ftWideString}, {"Default_ksObjectId", ftInteger},
                    {"TreePositionField", ftWideString}, {"TreeMemberIdField", ftWideString}},
                   {{Variant(kView), Variant("Id"), Variant(""), Variant(""), Variant(1), Variant(""), Variant("")}});
    std::vector<std::vector<Variant>> activities;
    // All activities get ksObjectId 1, the same id as the view row's Default_ksObjectId, and
    // ShowOnView 1.
    for (int i = 1; i <= Activities; ++i)
        activities.push_back({Variant(i), Variant(1), Variant(QStringLiteral("A%1").arg(i)),
                              Variant(QStringLiteral("Aktivnost %1").arg(i)), Variant(i), Variant(1)});
    FillBenchTable(dm.ksObjectActivityCDS.get(),
                   {{"ksObjectActivityId", ftInteger}, {"ksObjectId", ftInteger}, {"Code", ftWideString},
                    {"Caption", ftWideString}, {"FOrder", ftInteger}, {"ShowOnView", ftInteger}},
                   activities);
    std::vector<std::vector<Variant>> reports;
    // The ids spread the flags: odd ones get SendByEmail 1, multiples of three get DataSourceType
    // 2. Report 3 thus has 1 and 2, report 4 has 0 and 1.
    for (int i = 1; i <= Reports; ++i)
        reports.push_back({Variant(i), Variant(kView), Variant(QStringLiteral("Izpis %1").arg(i)), Variant("1"),
                           Variant(i % 2 ? "1" : "0"), Variant("1"), Variant(i % 3 ? "1" : "2"),
                           Variant(QStringLiteral("R%1").arg(i)), Variant("1")});
    FillBenchTable(dm.ksReportCDS.get(),
                   {{"ksReportId", ftInteger}, {"ksViewId", ftInteger}, {"Caption", ftWideString},
                    {"Visible", ftWideString}, {"SendByEmail", ftWideString}, {"GenerateDocument", ftWideString},
                    {"DataSourceType", ftWideString}, {"Code", ftWideString}, {"ReportType", ftWideString}},
                   reports);
    dm.UserIsAdmin = QStringLiteral("1");
}

// The same cached rows read once: every activity and report row's fields the menu reads.
double OnePass(TksDM &dm)
{
    QElapsedTimer t;
    t.start();
    int n = 0;
    // Moves the cursors of the shared cached tables and leaves both at the end, so it runs after
    // the openings have been timed.
    for (TClientDataSet *table : {dm.ksObjectActivityCDS.get(), dm.ksReportCDS.get()})
        for (table->First(); !table->Eof(); table->Next())
            for (int f = 0; f < table->FieldCount(); ++f)
                n += table->Fields(f)->AsString().size();
    // Keeps the sum in use; otherwise the compiler could drop work whose result nobody reads.
    benchmark::DoNotOptimize(n);
    return double(t.nsecsElapsed()) / 1e6;
}

// Times the openings and the pass with timers of their own and reports them as counters. The time
// in the benchmark's own column covers both together, so it is not the cost of one opening.
void BM_RecordMenuOpenAgainstOnePass(benchmark::State &state)
{
    // Declared before the frame, so it is destroyed after it.
    TksDM dm;
    FillCache(dm);
    TGridFrame frame;
    frame.IsMasterView = true;
    frame.AfterCreate(nullptr);
    frame.Current_ksViewId = kView;
    frame.PrimaryIndexFields = QStringLiteral("Id");
    frame.OBJECT_INSTANCE_ReportsFrom = 1;
    frame.Current_NavBtns = QStringLiteral("Insert;Delete;Edit;Refresh");
    TClientDataSet &ds = *frame.ClientDataSet;
    ds.FieldDefs()->Add(QStringLiteral("Id"), ftInteger);
    ds.FieldDefs()->Add(QStringLiteral("Naziv"), ftWideString, 40);
    ds.CreateDataSet();
    for (int r = 1; r <= 50; ++r)
        ds.AppendRecord({Variant(r), Variant(QStringLiteral("Vrstica %1").arg(r))});
    ds.First();
    frame.Grid->ColumnsChanged();
    // The cursor stands on the first row after First(), so the bookmark selects the row with Id 1.
    frame.Grid->SelectedRows().Add(ds.GetBookmark());
    // No mouse event takes place here, so the press position is set by hand.
    frame.Grid->MouseDownCoordiantes = QPoint(40, 60);

    double openMs = 0, passMs = 0;
    int items = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < Opens; ++i)
            frame.PopupMenuPopup();
        // Nanoseconds to milliseconds per opening: 50 openings in 1,000,000,000 ns give 1000 ms in
        // all and 20 ms each.
        openMs = double(t.nsecsElapsed()) / 1e6 / Opens;
        passMs = OnePass(dm);
        // Counts the top level alone: a submenu is one action here, however many reports it holds.
        items = int(frame.PopupMenu->actions().size());
    }
    state.counters["open ms"] = openMs;
    state.counters["one pass ms"] = passMs;
    state.counters["menu items"] = items;
    // A plain figure printed beside the measured ones; main passes no list of goals.
    state.counters["goal ms"] = 50;
}
// One iteration is enough, because the inner loop does the averaging and the counters would keep
// just the last iteration's values.
BENCHMARK(BM_RecordMenuOpenAgainstOnePass)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) { return RunWidgetBenchmarks(argc, argv); }
