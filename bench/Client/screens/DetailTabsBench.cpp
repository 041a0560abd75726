// The screen window's tab rebuilds over a screen of 200 cached screen views on three levels: one master,
// 40 detail views under it (four of them right frames, ten shown only for some towns) and 159 subdetail
// views under the details. The levels below the master are special frames, so no server is asked.
//
// BM_RebuildDetailTabs: the detail level rebuilt for the master's row, the chosen tab kept (as on a row
// change); BM_RebuildSubDetailTabs: the subdetail level under the chosen detail tab. Goal: at most 2 ms
// per rebuild. BM_PlainScreenViewPass: the floor, one pass over the same 200 cached rows reading the
// fields a rebuild reads.
#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Variant.h"
#include "bench/support/BenchTables.h"
#include "bench/support/ScreenBench.h"
#include "bench/support/WidgetBenchMain.h"

#include <QTabBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kScreen = 5;
constexpr int kDetails = 40;
const int kScreenViews = BenchSize(200, 60);

struct TDetailTabsBench : TScreenBenchBase
{
    TDetailTabsBench()
    {
        std::vector<std::vector<Variant>> rows;
        const auto row = [&](int id, int master, int type, const QString &caption, const QString &onLayer,
                             const QString &vis) {
            rows.push_back({Variant(id), Variant(kScreen), master == -1 ? Variant() : Variant(master), Variant(10 * id),
                            Variant(10 * id + 1), Variant(10 * id + 2), Variant(10 * id + 3), Variant(QString::number(type)),
                            Variant(QStringLiteral("Id=Id")), Variant(caption), Variant(id), Variant(onLayer), Variant(QString()),
                            Variant(vis), Variant(QString()), Variant(QStringLiteral("0")), Variant()});
        };
        row(1, -1, 0, QStringLiteral("Partnerji"), QString(), QString());
        for (int d = 0; d < kDetails; ++d)
            row(2 + d, 1, 1, QStringLiteral("Podrobnosti %1").arg(d), d % 10 == 9 ? QStringLiteral("4") : QString(),
                d % 4 == 3 ? QStringLiteral("Kraj<>Koper") : QString());
        for (int s = 2 + kDetails; s <= kScreenViews; ++s)
            row(s, 2 + (s - 2 - kDetails) % kDetails, 1, QStringLiteral("Postavke %1").arg(s), QString(), QString());
        FillBenchTable(dm->ksScreenViewCDS.get(),
                       QStringLiteral("ksScreenViewId:i;ksScreenId:i;Master_ksScreenViewId:i;ksViewId:i;ksLayoutId:i;"
                                      "Detail_ksViewId:i;Detail_ksLayoutId:i;ScreenViewType:s;MasterConnections:s;"
                                      "Caption:s;FOrder:i;AlwaysShowOnLayer:s;AlwaysShowDetailTabs:s;"
                                      "VisConstraintFields:s;ShowTabWhenAlone:s;FrameMinimized:s;"
                                      "DetailsFrom_ksScreenViewId:i"),
                       rows);
        OpenWindow(kScreen, 1, 10);
        std::vector<std::vector<Variant>> towns;
        for (int i = 1; i <= 50; ++i)
            towns.push_back({Variant(i), Variant(i % 2 ? QStringLiteral("Koper") : QStringLiteral("Ljubljana"))});
        FillBenchTable(window->MasterFrame->ClientDataSet.get(), QStringLiteral("Id:i;Kraj:s"), towns);
        window->MasterFrame->PrimaryIndexFields = QStringLiteral("Id");
        window->MasterFrame->PrimaryIndexFields_Obstaja = true;
        window->MasterFrame->ClientDataSet->First();
        // The first rebuilds arrange the levels; the measured ones keep the chosen tabs.
        window->RefreshDetailTabs(false, 1, 1, nullptr, false);
        window->RefreshDetailTabs(false, 2, window->DetailFrame->Current_ksScreenViewId, nullptr, false);
    }
};

TDetailTabsBench &Bench()
{
    static TDetailTabsBench bench;
    return bench;
}

void BM_RebuildDetailTabs(benchmark::State &state)
{
    TDetailTabsBench &b = Bench();
    TClientDataSet *master = b.window->MasterFrame->ClientDataSet.get();
    for (auto _ : state) {
        // Koper and Ljubljana in turn: the town-bound tabs come and go.
        master->Next();
        if (master->Eof())
            master->First();
        b.window->RefreshDetailTabs(true, 1, 1, nullptr, false);
    }
    if (b.window->DetailTabs.size() < 20)
        state.SkipWithError("the detail level lost its tabs");
    state.counters["tabs"] = double(b.window->DetailTabs.size());
    state.counters["right_tabs"] = double(b.window->RightTabs.size());
}
BENCHMARK(BM_RebuildDetailTabs)->Unit(benchmark::kMillisecond);

void BM_RebuildSubDetailTabs(benchmark::State &state)
{
    TDetailTabsBench &b = Bench();
    const int detail = b.window->DetailFrame->Current_ksScreenViewId;
    for (auto _ : state)
        b.window->RefreshDetailTabs(true, 2, detail, nullptr, false);
    if (b.window->SubDetailTabs.isEmpty())
        state.SkipWithError("the subdetail level has no tabs");
    state.counters["tabs"] = double(b.window->SubDetailTabs.size());
}
BENCHMARK(BM_RebuildSubDetailTabs)->Unit(benchmark::kMillisecond);

void BM_PlainScreenViewPass(benchmark::State &state)
{
    TDetailTabsBench &b = Bench();
    TClientDataSet *rows = b.dm->ksScreenViewCDS.get();
    TField *id = rows->FieldByName(QStringLiteral("ksScreenViewId"));
    TField *master = rows->FieldByName(QStringLiteral("Master_ksScreenViewId"));
    TField *layer = rows->FieldByName(QStringLiteral("AlwaysShowOnLayer"));
    TField *vis = rows->FieldByName(QStringLiteral("VisConstraintFields"));
    TField *caption = rows->FieldByName(QStringLiteral("Caption"));
    for (auto _ : state) {
        qint64 sum = 0;
        for (rows->First(); !rows->Eof(); rows->Next())
            sum += id->AsInteger() + master->AsInteger() + layer->AsString().size() + vis->AsString().size() +
                   caption->AsString().size();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainScreenViewPass)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv,
                               {{"BM_RebuildDetailTabs", "BM_PlainScreenViewPass", 0, 2},
                                {"BM_RebuildSubDetailTabs", "BM_PlainScreenViewPass", 0, 2}});
}
