// Opening and closing groups and nodes on the client: a full collapse and a full expand of 100,000 grouped
// rows in the compressed display (goal: at most 500 ms each, with no change-log entries); closing a node
// of a 5,000-row linear tree (goal: at most 100 ms); and fitting a column to the values of 100,000 rows
// (goal: at most 500 ms), beside measuring its distinct texts alone in the same run.
#include "Client/grid/TGridFrame.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Variant.h"
#include "bench/support/BenchGoals.h"
#include "bench/support/BenchTables.h"
#include "bench/support/WidgetBenchMain.h"

#include <QFontMetrics>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <utility>

namespace {

// Each town has a header, a footer and ten streets of 18 rows with their own header and footer: 2
// + 10 × 20 = 202 rows. With 500 towns and the grand total that makes 101,001.
const int Towns = BenchSize(500, 10);
const int StreetsPerTown = 10;
const int RowsPerStreet = BenchSize(18, 2);
const int TreeRows = BenchSize(5000, 200);
const int FitRows = BenchSize(100000, 2000);

// One session for every fixture.
TksDM &Session()
{
    // Every fixture's constructor calls this, so the session is complete before the fixture is
    // and, at exit, is destroyed after it.
    static TksDM dm;
    return dm;
}

// A table already laid out as grouped rows: headers, details and footers in display order, with
// the marks that say which of them are shown. It starts collapsed to the towns.
struct GroupedFixture
{
    TGridFrame frame;
    int rows = 0;

    GroupedFixture()
    {
        Session();
        frame.IsMasterView = true;
        frame.AfterCreate(nullptr);
        frame.DisplayType = 5;
        // Two group levels, Kraj outside and Ulica inside. Each has an __O and a __G column in the
        // table below.
        frame.Current_Diff_FGroupBy->SetText(QStringLiteral("Kraj=1\nUlica=1"));
        TClientDataSet &ds = *frame.ClientDataSet;
        for (const char *name : {"Kraj__O", "Kraj__G", "Ulica__O", "Ulica__G", "grp__Level", "grp__IsLeaf", "grp__Visible",
                                 "Total_Ord", "Data_Ord"})
            ds.FieldDefs()->Add(QString::fromLatin1(name), ftInteger);
        ds.FieldDefs()->Add(QStringLiteral("Naziv"), ftWideString, 40);
        ds.CreateDataSet();
        // Logging is off only for the fill. It is on again before the benchmark, so the change-log
        // counter shows just what expanding and collapsing write.
        ds.SetLogChanges(false);
        // The arguments follow the order of the columns. In the __O columns -1 marks a group's
        // header, 1 its footer and 0 a row inside it; __G holds the group's number. The level is 0
        // for towns, 1 for streets and 2 for details.
        const auto row = [&](int kO, int kG, int uO, int uG, int level, int leaf, int visible, int total, int data) {
            ds.AppendRecord({Variant(kO), Variant(kG), Variant(uO), Variant(uG), Variant(level), Variant(leaf),
                             Variant(visible), Variant(total), Variant(data), Variant(QStringLiteral("r"))});
            ++rows;
        };
        // Street numbers run on across towns: town 1 has 1 to 10 and town 2 has 11 to 20, so a
        // number names one street in the whole table.
        int street = 0;
        for (int t = 1; t <= Towns; ++t) {
            // Town headers and footers are visible and everything between them is not. With the
            // grand total, 500 towns show 2 × 500 + 1 = 1,001 rows at the start.
            row(-1, t, 0, 0, 0, 0, 1, 0, 0);
            for (int s = 0; s < StreetsPerTown; ++s) {
                ++street;
                row(0, t, -1, street, 1, 0, 0, 0, 0);
                for (int d = 0; d < RowsPerStreet; ++d)
                    row(0, t, 0, street, 2, 1, 0, 0, -2);
                row(0, t, 1, street, 1, 1, 0, 0, 0);
            }
            row(1, t, 0, 0, 0, 1, 1, 0, 0);
        }
        row(0, 0, 0, 0, 0, 1, 1, 1, 0);
        ds.SetLogChanges(true);
        // Set after the fill, so rows are not tested against it while they are appended. Rows with
        // grp__Visible 0 stay in the table but are not shown.
        ds.SetFilter(QStringLiteral("grp__Visible = 1 OR grp__Visible = 2"));
        ds.SetFiltered(true);
    }
};

void BM_FullExpandAndCollapse(benchmark::State &state)
{
    static GroupedFixture f;
    // Argument 1 times the expand and 0 the collapse. Both use the same fixture, so the untimed
    // opposite call is needed whichever ran before. Expanding names the inner group and collapsing
    // the outer one, to reach both levels.
    const bool expand = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        // Each run starts from the other state.
        if (expand)
            f.frame.FullCollapsCDS(QStringLiteral("Kraj"));
        else
            f.frame.FullExpandCDS(QStringLiteral("Ulica"));
        state.ResumeTiming();
        if (expand)
            f.frame.FullExpandCDS(QStringLiteral("Ulica"));
        else
            f.frame.FullCollapsCDS(QStringLiteral("Kraj"));
    }
    state.counters["rows"] = f.rows;
    // Covers the untimed calls too, as the log is not emptied between rounds.
    state.counters["change-log entries"] = f.frame.ClientDataSet->ChangeCount();
    state.counters["shown"] = f.frame.ClientDataSet->RecordCount();
}
BENCHMARK(BM_FullExpandAndCollapse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

// A frame set up for a linear tree; its rows come from Load, which the benchmark calls anew for
// each round.
struct TreeFixture
{
    TGridFrame frame;

    TreeFixture()
    {
        // The view row gives the node picture 46, the same number the closed node carries in Load.
        // It must be there under id 7, the frame's current view.
        FillBenchTable(Session().ksViewCDS.get(), QStringLiteral("ksViewId:i;TreeNodeImgIndex:s"), {{Variant(7), Variant("46")}});
        frame.IsMasterView = true;
        frame.AfterCreate(nullptr);
        frame.DisplayType = 2;
        frame.Current_ksViewId = 7;
        frame.PrimaryIndexFields = QStringLiteral("Id");
    }

    // One open node with every other row below it, then a second node.
    void Load()
    {
        // The table is filled once per round, so the last round's columns are removed before they
        // are defined again.
        TClientDataSet &tree = *frame.GridClientDataSet;
        if (tree.Active())
            tree.Close();
        tree.FieldDefs()->Clear();
        tree.ClearFields();
        tree.FieldDefs()->Add(QStringLiteral("Id"), ftInteger);
        tree.FieldDefs()->Add(QStringLiteral("Naziv"), ftWideString, 40);
        tree.FieldDefs()->Add(QStringLiteral("trv__Level"), ftInteger);
        tree.FieldDefs()->Add(QStringLiteral("trv__Expanded"), ftBoolean);
        tree.FieldDefs()->Add(QStringLiteral("trv__IsLeaf"), ftBoolean);
        tree.FieldDefs()->Add(QStringLiteral("trv_ImageIndex"), ftInteger);
        tree.CreateDataSet();
        tree.SetLogChanges(false);
        tree.AppendRecord({Variant(1), Variant(QStringLiteral("vozlišče")), Variant(0), Variant(true), Variant(false), Variant(47)});
        // Levels run 1 + r % 3: row 2 is at 3, row 3 at 1, row 4 at 2. None is at 0, so they all
        // lie under the first node until the closing row, which is at level 0 again.
        for (int r = 2; r < TreeRows; ++r)
            tree.AppendRecord({Variant(r), Variant(QStringLiteral("list %1").arg(r)), Variant(1 + r % 3), Variant(false),
                               Variant(true), Variant(44)});
        tree.AppendRecord({Variant(TreeRows), Variant(QStringLiteral("drugo")), Variant(0), Variant(false), Variant(false), Variant(46)});
        frame.ClientDataSet->Close();
        // The tree table and the grid's table start with the same rows, and the cursor goes to the
        // open node because the collapse works on the current row.
        frame.ClientDataSet->SetData(tree.Data());
        frame.ClientDataSet->First();
    }
};

void BM_CollapseTreeNode(benchmark::State &state)
{
    static TreeFixture f;
    for (auto _ : state) {
        state.PauseTiming();
        // A collapse takes the rows out of the grid's table, so each round needs the full tree
        // back. Two rows are at level 0, so "left" is 2 once the whole subtree has gone.
        f.Load();
        state.ResumeTiming();
        f.frame.CollapseTreeNode();
    }
    state.counters["rows"] = TreeRows;
    state.counters["left"] = f.frame.ClientDataSet->RecordCount();
}
BENCHMARK(BM_CollapseTreeNode)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

// Rows with long repeating texts and a grid of two columns. The texts are also kept aside, so that
// the floor measures exactly what the table holds.
struct FitFixture
{
    TGridFrame frame;
    QStringList texts;

    FitFixture()
    {
        Session();
        frame.IsMasterView = true;
        frame.AfterCreate(nullptr);
        frame.resize(1200, 600);
        TClientDataSet &ds = *frame.ClientDataSet;
        ds.FieldDefs()->Add(QStringLiteral("Id"), ftInteger);
        ds.FieldDefs()->Add(QStringLiteral("Naziv"), ftWideString, 60);
        ds.CreateDataSet();
        ds.SetLogChanges(false);
        for (int r = 0; r < FitRows; ++r) {
            // The numbers are scattered, not rising: rows 0, 1 and 4 give 0, 7919 and 1665. They
            // repeat only after 30,011 rows, so 100,000 rows hold 30,011 distinct texts. The
            // largest product, about 792 million, fits an int.
            const QString naziv = QStringLiteral("Partner %1 d.o.o.").arg((r * 7919) % 30011);
            ds.AppendRecord({Variant(r), Variant(naziv)});
            texts << naziv;
        }
        ds.First();
        // The column list is changed in place through the reference, so the grid must be told with
        // ColumnsChanged afterwards. Naziv becomes column 1, the one that is fitted.
        std::vector<TColumn> &columns = frame.Grid->Columns();
        columns.clear();
        for (const char *name : {"Id", "Naziv"}) {
            TColumn c;
            c.FieldName = QString::fromLatin1(name);
            columns.push_back(c);
        }
        frame.Grid->ColumnsChanged();
    }
};

FitFixture &Fit()
{
    static FitFixture f;
    return f;
}

void BM_FitColumnWidth(benchmark::State &state)
{
    FitFixture &f = Fit();
    // The column is given both by its index and by its horizontal position in the viewport, asked
    // afresh each round.
    for (auto _ : state)
        f.frame.FitColumnWidth(1, f.frame.Grid->columnViewportPosition(1));
    state.counters["rows"] = FitRows;
    state.counters["width"] = f.frame.Grid->ColumnWidth(1);
}
BENCHMARK(BM_FitColumnWidth)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

// The floor: the column's distinct texts (gathered before) measured once each on the grid's font, without
// the table; the widest of them is the widest of all 100,000.
void BM_MeasureTheTextsAlone(benchmark::State &state)
{
    FitFixture &f = Fit();
    // Font and texts come from the fixture that BM_FitColumnWidth uses, and duplicates are removed
    // before the timing, so the two times can be compared.
    const QFontMetrics metrics(f.frame.Grid->font());
    QStringList distinct = f.texts;
    distinct.removeDuplicates();
    for (auto _ : state) {
        int widest = 0;
        for (const QString &t : std::as_const(distinct))
            widest = std::max(widest, metrics.horizontalAdvance(t));
        benchmark::DoNotOptimize(widest);
    }
    state.counters["distinct"] = double(distinct.size());
}
BENCHMARK(BM_MeasureTheTextsAlone)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

} // namespace

int main(int argc, char **argv)
{
    // The names ending in /0 and /1 are the collapse and expand runs, made from the benchmark's
    // Arg values. Only the column fit has a second run to show beside it, and no ratio limit is
    // set for it.
    return RunWidgetBenchmarks(argc, argv,
                               {{"BM_FullExpandAndCollapse/0", "", 0, 500},
                                {"BM_FullExpandAndCollapse/1", "", 0, 500},
                                {"BM_CollapseTreeNode", "", 0, 100},
                                {"BM_FitColumnWidth", "BM_MeasureTheTextsAlone", 0, 500}});
}
