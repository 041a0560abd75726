// One object activity run on a master grid with 10,000 selected rows, up to the sending (an off-line session,
// whose hook declines, so no server answers): the selected rows' text, the request composed in the screen
// window's document and put back (goal: at most 50 ms), beside the selected rows' text alone.
#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLDocument.h"
#include "bench/support/BenchTables.h"
#include "bench/support/WidgetBenchMain.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

namespace {

constexpr int kView = 7;
const int kRows = BenchSize(10000, 200);

void BM_ActivityRunAgainstSelectedRows(benchmark::State &state)
{
    TksDM dm;
    // The view's key field is Id, the same name the frame gets in PrimaryIndexFields below and the
    // data set gets as its first column; the three have to agree.
    FillBenchTable(dm.ksViewCDS.get(), {{"ksViewId", ftInteger}, {"ksProgramModuleId", ftInteger}, {"PrimaryIndexFields", ftWideString}},
                   {{Variant(kView), Variant(15), Variant("Id")}});
    FillBenchTable(dm.ksObjectActivityCDS.get(),
                   {{"ksObjectActivityId", ftInteger}, {"ksViewId", ftInteger}, {"ksObjectId", ftInteger},
                    {"ksActivityId", ftInteger}, {"Code", ftWideString}, {"Params", ftWideString},
                    {"DoAfterExecute", ftWideString}},
                   {{Variant(1), Variant(kView), Variant(1), Variant(1), Variant("POTRDI"), Variant("Zapis=$Id$"),
                     Variant("3")}});
    dm.OffLine = true;
    TXMLDocument doc;
    TGlavni screen;
    screen.Request = dm.GetNullRequest(doc);
    TGridFrame frame;
    frame.Owner = &screen;
    frame.IsMasterView = true;
    // Owner and IsMasterView are set before AfterCreate, the view and key after it.
    frame.AfterCreate(&screen);
    frame.Current_ksViewId = kView;
    frame.PrimaryIndexFields = QStringLiteral("Id");
    TClientDataSet &ds = *frame.ClientDataSet;
    ds.FieldDefs()->Add(QStringLiteral("Id"), ftInteger);
    ds.FieldDefs()->Add(QStringLiteral("Naziv"), ftWideString, 40);
    ds.CreateDataSet();
    for (int r = 1; r <= kRows; ++r)
        ds.AppendRecord({Variant(r), Variant(QStringLiteral("Vrstica %1").arg(r))});
    // The columns are rebuilt once the data set has its two fields and its rows, before rows are
    // selected.
    frame.Grid->ColumnsChanged();
    // Selecting walks the cursor to the end and adds one bookmark per row, so the selection holds
    // kRows rows. First() then puts the cursor back on the row with Id 1, so the run starts from a
    // real current row and not from the end.
    for (ds.First(); !ds.Eof(); ds.Next())
        frame.Grid->SelectedRows().Add(ds.GetBookmark());
    ds.First();

    // Both calls fall into the benchmark's own time, so a separate timer splits them. The
    // variables keep the last pass, which with Iterations(1) is the only one.
    double runMs = 0, rowsMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        frame.xObjectActivityClick(&frame, 1, false, QString(), false);
        runMs = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        benchmark::DoNotOptimize(frame.GetSelectedRowsCode(0, QStringLiteral("Id"), true));
        rowsMs = double(t.nsecsElapsed()) / 1e6;
    }
    state.counters["run ms"] = runMs;
    state.counters["selected rows ms"] = rowsMs;
    // The goal is shown as a counter beside the two times; main hands over no goal list here.
    state.counters["goal ms"] = 50;
}
BENCHMARK(BM_ActivityRunAgainstSelectedRows)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) { return RunWidgetBenchmarks(argc, argv); }
