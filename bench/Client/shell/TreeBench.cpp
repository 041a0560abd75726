// Loading program-tree children from a reply, one core. Goals: a node with 10,000 children in under 1 s; a
// re-expansion after 5,000 changed captions and a reversed order in under 1 s and under 3x the first load
// (children found by key in a hash, no quadratic moves); a chooser's five-level reply of 2,000 rows a level
// in under 1 s. Compared with the raw cost of the same reply: reading the packet and every row's fields.
#include "Client/session/TksDM.h"
#include "Client/shell/Mainp.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "bench/support/WidgetBenchMain.h"

#include <QApplication>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kViewId = 100;
// The children of one expansion, and the rows of each of the chooser's five levels.
const int kChildren = BenchSize(10000, 200);
const int kLevelRows = BenchSize(2000, 40);

// The session's cache as far as a tree load reads it: DMx 1 and the tree's view.
void PrepareCache(TksDM &dm)
{
    TClientDataSet &dmx = *dm.ksDMxCDS;
    dmx.FieldDefs()->Add(QStringLiteral("ksDMxId"), ftInteger);
    dmx.CreateDataSet();
    dmx.AppendRecord({Variant(1)});
    TClientDataSet &view = *dm.ksViewCDS;
    for (const char *name : {"PrimaryIndexFields", "CaptionFields", "TreeIsLeafField", "TreeDMxIdField",
                             "TreeScreenIdField", "TreePositionField"})
        view.FieldDefs()->Add(QString::fromLatin1(name), ftWideString, 100);
    view.FieldDefs()->Add(QStringLiteral("ksViewId"), ftInteger);
    view.CreateDataSet();
    view.AppendRecord({Variant(QStringLiteral("ksProgTreeId")), Variant(QStringLiteral("Caption")),
                       Variant(QStringLiteral("IsLeaf")), Variant(QStringLiteral("ksDMxId")),
                       Variant(QStringLiteral("ksScreenId")), Variant(QStringLiteral("Parent_ksProgTreeId")),
                       Variant(kViewId)});
}

// Rows of one level or of several (levels > 1: each level's rows hang below the first row of the one above).
QByteArray Reply(int perLevel, int levels, int changed, bool reversed)
{
    TClientDataSet cds;
    cds.FieldDefs()->Add(QStringLiteral("ksProgTreeId"), ftInteger);
    cds.FieldDefs()->Add(QStringLiteral("Parent_ksProgTreeId"), ftInteger);
    cds.FieldDefs()->Add(QStringLiteral("Caption"), ftWideString, 100);
    cds.FieldDefs()->Add(QStringLiteral("ksDMxId"), ftInteger);
    cds.FieldDefs()->Add(QStringLiteral("ksScreenId"), ftInteger);
    cds.FieldDefs()->Add(QStringLiteral("IsLeaf"), ftWideString, 1);
    if (levels > 1) {
        cds.FieldDefs()->Add(QStringLiteral("tttLEVEL"), ftInteger);
        cds.FieldDefs()->Add(QStringLiteral("tttPARENT_Id"), ftInteger);
    }
    cds.CreateDataSet();
    cds.SetLogChanges(false);
    int parent = -1;
    for (int level = 0; level < levels; ++level) {
        const int first = (level + 1) * 100000;
        for (int i = 0; i < perLevel; ++i) {
            const int n = reversed ? perLevel - 1 - i : i;
            cds.Append();
            cds.FieldByName(QStringLiteral("ksProgTreeId"))->SetAsInteger(first + n);
            cds.FieldByName(QStringLiteral("Parent_ksProgTreeId"))->SetAsInteger(parent);
            cds.FieldByName(QStringLiteral("Caption"))
                    ->SetAsString((n < changed ? QStringLiteral("Spremenjeno vozlišče %1") : QStringLiteral("Vozlišče %1"))
                                          .arg(n));
            cds.FieldByName(QStringLiteral("ksDMxId"))->SetAsInteger(1);
            cds.FieldByName(QStringLiteral("ksScreenId"))->SetAsInteger(1);
            cds.FieldByName(QStringLiteral("IsLeaf"))->SetAsString(QStringLiteral("0"));
            if (levels > 1) {
                cds.FieldByName(QStringLiteral("tttLEVEL"))->SetAsInteger(level);
                cds.FieldByName(QStringLiteral("tttPARENT_Id"))->SetAsInteger(parent);
            }
            cds.Post();
        }
        parent = first;
    }
    return cds.Data();
}

struct TFixture
{
    explicit TFixture(bool chooser)
    {
        PrepareCache(dm);
        main = std::make_unique<TMain>(chooser);
        TNodeValues root;
        root.ksDMxId = 1;
        root.ksScreenId = 1;
        root.HasChildren = true;
        root.Text = QStringLiteral("Koren");
        main->AddNode(main->TreeView, nullptr, root);
    }
    QTreeWidgetItem *Root() const { return main->TreeView->topLevelItem(0); }
    void Load(const QByteArray &packet, bool multiLevel)
    {
        main->TreeViewClientDataSet->SetData(packet);
        main->LoadTreeRows(Root(), kViewId, multiLevel, multiLevel);
    }
    // Nothing opens while the nodes go.
    void Clear()
    {
        main->TreeViewChangeNotAllowed = true;
        qDeleteAll(Root()->takeChildren());
        main->TreeViewChangeNotAllowed = false;
    }

    TksDM dm;
    std::unique_ptr<TMain> main;
};

void BM_FirstExpansion(benchmark::State &state)
{
    TFixture f(false);
    const QByteArray packet = Reply(kChildren, 1, 0, false);
    for (auto _ : state) {
        state.PauseTiming();
        f.Clear();
        state.ResumeTiming();
        f.Load(packet, false);
    }
    if (f.Root()->childCount() != kChildren)
        state.SkipWithError("the children did not load");
    state.SetLabel("10,000 children");
}

void BM_ReExpansion(benchmark::State &state)
{
    TFixture f(false);
    const QByteArray first = Reply(kChildren, 1, 0, false);
    const QByteArray changed = Reply(kChildren, 1, kChildren / 2, true);
    for (auto _ : state) {
        state.PauseTiming();
        f.Clear();
        f.Load(first, false);
        state.ResumeTiming();
        f.Load(changed, false);
    }
    if (f.Root()->childCount() != kChildren || !f.Root()->child(0)->text(0).endsWith(QString::number(kChildren - 1)))
        state.SkipWithError("the reload did not take the new order");
    state.SetLabel("10,000 children, 5,000 captions changed, order reversed");
}

void BM_ChooserFiveLevels(benchmark::State &state)
{
    TFixture f(true);
    const QByteArray packet = Reply(kLevelRows, 5, 0, false);
    for (auto _ : state) {
        state.PauseTiming();
        f.Clear();
        state.ResumeTiming();
        f.Load(packet, true);
    }
    if (!f.main->TreeView->currentItem() || f.main->TreeView->currentItem() == f.Root())
        state.SkipWithError("the chooser did not reach its last level");
    state.SetLabel("5 levels of 2,000 rows");
}

// The same reply read as data alone: the packet into a table, every row's fields as the load reads them.
void BM_RawReply(benchmark::State &state)
{
    const QByteArray packet = Reply(kChildren, 1, 0, false);
    TClientDataSet cds;
    for (auto _ : state) {
        cds.SetData(packet);
        const TField *id = cds.FieldByName(QStringLiteral("ksProgTreeId"));
        const TField *caption = cds.FieldByName(QStringLiteral("Caption"));
        const TField *leaf = cds.FieldByName(QStringLiteral("IsLeaf"));
        qint64 sum = 0;
        for (cds.First(); !cds.Eof(); cds.Next())
            sum += id->AsInteger() + caption->AsString().size() + leaf->AsString().size();
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel("10,000 rows");
}

BENCHMARK(BM_FirstExpansion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReExpansion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChooserFiveLevels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReply)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return RunWidgetBenchmarks(argc, argv, {{"BM_FirstExpansion", "BM_RawReply", 0, 1000}, {"BM_ReExpansion", "BM_FirstExpansion", 3, 1000}, {"BM_ChooserFiveLevels", "BM_RawReply", 0, 1000}}); }
