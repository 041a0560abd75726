// The filter panel and the linear tree. RefreshFilterPanel over 100 filters with values (captions,
// glyphs, colours, widths, rows); goal: at most 20 ms. The raw cost: measuring the same 300 captions
// once. Expanding a node of a linear tree of 19,500 rows with 500 children, which come right after it
// (the tree then holds 20,000 rows and the grid's table takes them all); goal: at most 200 ms. The raw
// cost: the grid's table taking the 20,000 rows of the tree table alone.
#include "Client/grid/TGridFrame.h"
#include "Client/session/PFilterInfo.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Variant.h"
#include "bench/support/BenchTables.h"
#include "bench/support/WidgetBenchMain.h"

#include <QFontMetrics>
#include <QScrollArea>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Filters = 100;
// The view's id ties the fixture together: the ksView row, every filter's specification and the
// frame's current view all carry it.
constexpr int View = 1;
const int TreeRows = BenchSize(19500, 500);
const int Children = BenchSize(500, 20);
// A node from the middle of the tree: 9,750 of 19,500. Ids run from 1 to TreeRows, so it exists at
// any size, and about half the rows lie after the place where the children go in.
const int ExpandedNode = TreeRows / 2;

// A session with hand-filled tables and a master frame with its filters. The session is declared
// first, so it is destroyed after the frame that works with it.
struct Fixture
{
    std::unique_ptr<TksDM> dm = std::make_unique<TksDM>();
    std::unique_ptr<TGridFrame> frame;

    Fixture()
    {
        dm->InstallLocalTableHandlers();
        // TreeIsLeafField names the column that tells leaves from nodes; LoadRows makes a column
        // of that very name.
        FillBenchTable(dm->ksViewCDS.get(),
             {{"ksViewId", ftInteger}, {"TreeIsLeafField", ftWideString}, {"TreeNodeImgIndex", ftWideString},
              {"TreeLeafImgIndex", ftWideString}, {"TreeNodeSelIndex", ftWideString}},
             {{Variant(View), Variant(QStringLiteral("JeList")), Variant(QStringLiteral("1")), Variant(QStringLiteral("2")),
               Variant(QStringLiteral("3"))}});
        // The single row that all the filter specifications point to through ksSfkId 1.
        FillBenchTable(dm->ksSfkCDS.get(), {{"ksSfkId", ftInteger}, {"EditMask", ftWideString}}, {{Variant(1), Variant(QString())}});
        std::vector<std::vector<Variant>> specs;
        // Every ninth filter, 9, 18 and so on up to 99, has FilterNewLine set, which makes 11 of
        // the 100.
        for (int i = 1; i <= Filters; ++i)
            specs.push_back({Variant(i), Variant(View), Variant(i), Variant(QStringLiteral("Polje%1").arg(i)), Variant(1),
                             Variant(QStringLiteral("Filter številka %1").arg(i)), Variant(QStringLiteral("1")),
                             Variant(i % 9 == 0 ? QStringLiteral("1") : QStringLiteral("0"))});
        FillBenchTable(dm->ksViewSpecCDS.get(),
             {{"ksViewSpecId", ftInteger}, {"ksViewId", ftInteger}, {"FOrder", ftInteger}, {"FieldName", ftWideString},
              {"ksSfkId", ftInteger}, {"Caption", ftWideString}, {"NegationAllowed", ftWideString},
              {"FilterNewLine", ftWideString}},
             specs);
        frame = std::make_unique<TGridFrame>();
        frame->IsMasterView = true;
        // Called by hand, after IsMasterView is set; the destructor makes the matching
        // BeforeDestroy call.
        frame->AfterCreate(nullptr);
        frame->Current_ksViewId = View;
        frame->FilterFPanel->resize(1200, 200);
        for (int i = 1; i <= Filters; ++i) {
            // The number i is also the ksViewSpecId of a row filled above. Odd filters get a text
            // of their own and even ones an empty value, so the panel shows both kinds.
            PFilterInfo *f = frame->CreateFilter(i, true, frame->FilterFPanel,
                                                 i % 2 ? QStringLiteral("vrednost %1").arg(i) : QString(),
                                                 QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("1"),
                                                 QStringLiteral("1"), false, nullptr, nullptr, 0,
                                                 TGridFrame::TFilterOverrides());
            // For every third filter the executed value equals the current one: filter 3 has
            // "vrednost 3" in both, filter 6 an empty text in both.
            if (i % 3 == 0)
                f->ExecutedValue = f->Value();
        }
    }
    // Runs while frame and session are both still alive; the members are destroyed only after this
    // body.
    ~Fixture() { frame->BeforeDestroy(nullptr); }
};

// Separate from SharedTree, which has a session and frame of its own, so loading the tree does not
// disturb this panel.
Fixture &Shared()
{
    static Fixture f;
    return f;
}

void BM_RefreshFilterPanel(benchmark::State &state)
{
    Fixture &f = Shared();
    // No filter changes between rounds, so each one refreshes the same panel in full view of the
    // same values.
    for (auto _ : state)
        benchmark::DoNotOptimize(f.frame->RefreshFilterPanel());
    state.counters["filters"] = Filters;
    state.counters["rows"] = f.frame->FilterPanelRows;
}
BENCHMARK(BM_RefreshFilterPanel)->Unit(benchmark::kMillisecond);

void BM_RawCaptionWidths(benchmark::State &state)
{
    Fixture &f = Shared();
    // The captions are gathered before the timing starts, from the tool buttons lying directly on
    // the panel's inner widget. Only the text measuring is left in the loop.
    QStringList captions;
    for (QObject *child : f.frame->FilterFPanel->widget()->children())
        if (auto *b = qobject_cast<QToolButton *>(child))
            captions << b->text() + QLatin1Char('a');
    const QFontMetrics metrics(f.frame->font());
    for (auto _ : state) {
        int width = 0;
        for (const QString &caption : std::as_const(captions))
            width += metrics.horizontalAdvance(caption);
        // Keeps the compiler from dropping the sum, and with it the measuring, as unused.
        benchmark::DoNotOptimize(width);
    }
    state.counters["captions"] = double(captions.size());
}
BENCHMARK(BM_RawCaptionWidths)->Unit(benchmark::kMillisecond);

// The grid's table holding the rows of one load: ids from first, leaves or nodes.
void LoadRows(TClientDataSet &ds, int first, int count)
{
    // The old fields and definitions must go first, or a repeated load would add the same three
    // columns again.
    ds.Close();
    ds.ClearFields();
    ds.FieldDefs()->Clear();
    ds.FieldDefs()->Add(QStringLiteral("Id"), ftInteger);
    ds.FieldDefs()->Add(QStringLiteral("Naziv"), ftWideString, 40);
    ds.FieldDefs()->Add(QStringLiteral("JeList"), ftWideString, 2);
    ds.CreateDataSet();
    for (int i = 0; i < count; ++i)
        ds.AppendRecord({Variant(first + i), Variant(QStringLiteral("Skupina %1").arg(first + i)),
                         Variant(QStringLiteral("0"))});
    // Turns the appended rows into plain loaded data, so they do not stand in the change log as
    // pending inserts.
    ds.MergeChangeLog();
}

// Adds a linear tree to the base fixture: rows 1 to TreeRows are put into the grid's table and
// taken from there into the tree. The key, caption and display type are set before the load that
// uses them.
struct TreeFixture : Fixture
{
    TreeFixture()
    {
        frame->PrimaryIndexFields = QStringLiteral("Id");
        frame->CaptionFields = QStringLiteral("Naziv");
        frame->DisplayType = 2;
        LoadRows(*frame->ClientDataSet, 1, TreeRows);
        // The first argument is -1 here, where BM_ExpandLinearTreeNode passes a node's id: this
        // load makes the tree itself, not the children of a node.
        frame->LoadLinearTree(-1, -1, QString(), -1, -1, nullptr);
    }
};

TreeFixture &SharedTree()
{
    static TreeFixture f;
    return f;
}

void BM_ExpandLinearTreeNode(benchmark::State &state)
{
    TreeFixture &f = SharedTree();
    for (auto _ : state) {
        state.PauseTiming();
        // The grid's table brings the children in and afterwards holds the whole tree, so it must
        // be filled with the children again before each timed call. Their ids start at 100000,
        // clear of the tree's 1 to 19,500.
        LoadRows(*f.frame->ClientDataSet, 100000, Children);
        state.ResumeTiming();
        f.frame->LoadLinearTree(ExpandedNode, -1, QString(), -1, -1, nullptr);
    }
    state.counters["rows"] = f.frame->ClientDataSet->RecordCount();
    state.counters["children"] = Children;
}
BENCHMARK(BM_ExpandLinearTreeNode)->Unit(benchmark::kMillisecond);

// Copies the tree table as it stands. The benchmarks run in the order of registration, so the
// expanded node's children are normally in it; run alone, this one copies the tree as the fixture
// loaded it.
void BM_RawTreeCopy(benchmark::State &state)
{
    TreeFixture &f = SharedTree();
    TClientDataSet copy;
    for (auto _ : state) {
        copy.Close();
        copy.SetData(f.frame->GridClientDataSet->Data());
        benchmark::DoNotOptimize(copy.RecordCount());
    }
    state.counters["rows"] = copy.RecordCount();
}
BENCHMARK(BM_RawTreeCopy)->Unit(benchmark::kMillisecond);

} // namespace

// The limits are 20 ms and 200 ms. The 0 in each means the raw cost named beside it sets no limit
// of its own.
int main(int argc, char **argv) { return RunWidgetBenchmarks(argc, argv, {{"BM_RefreshFilterPanel", "BM_RawCaptionWidths", 0, 20}, {"BM_ExpandLinearTreeNode", "BM_RawTreeCopy", 0, 200}}); }
