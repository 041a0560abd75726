// The activity fill of an edit form with many activities: 200 activities of one object, each with a
// condition for showing it and one for enabling it, over one record of 20 fields.
//
// BM_AddActivities: the whole fill of a button panel and a menu (clearing, offering, both conditions of
// every activity, captions, hints and placing). BM_ConditionsAlone: the floor (at most 2x): the same 400
// conditions evaluated on the record, nothing else. Goal: the fill at most 30 ms.
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "bench/support/BenchTables.h"
#include "bench/support/WidgetBenchMain.h"

#include <QMenu>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const int kActivities = BenchSize(200, 20);
constexpr int kRecordFields = 20;

struct TActivitiesBench
{
    TActivitiesBench()
    {
        ksDM = &dm;
        dm.InstallLocalTableHandlers();
        std::vector<std::vector<Variant>> rows;
        for (int i = 0; i < kActivities; ++i)
            rows.push_back({i + 1, 1, 3, i, "0", QString::number(1 + i % 3), "0", "0", "1",
                            QStringLiteral("Status=%1").arg(1 + i % 2), QStringLiteral("Znesek>%1").arg(i * 10), "",
                            QStringLiteral("Aktivnost %1").arg(i + 1), QStringLiteral("Opis aktivnosti %1").arg(i + 1)});
        FillBenchTable(dm.ksObjectActivityCDS.get(),
                       QStringLiteral("ksObjectActivityId:i;ksObjectId:i;ksViewId:i;FOrder:i;ShowOnView:s;ShowOnEdit:s;"
                                      "ShowOnEditView:s;DoBeforeExecute:s;DoAfterExecute:s;VisConstraintFields:s;"
                                      "EnConstraintFields:s;EnConstraintError:s;Caption:s;Hint:s"),
                       rows);

        FillFormulaRecord(record, kRecordFields, 1, 1000.0);
        panel.resize(900, 40);
        for (int i = 0; i < kActivities; ++i) {
            conditions << QStringLiteral("Status=%1").arg(1 + i % 2) << QStringLiteral("Znesek>%1").arg(i * 10);
        }
    }
    ~TActivitiesBench() { ksDM = nullptr; }

    TksDM dm;
    TClientDataSet record;
    QWidget panel;
    QMenu menu;
    QStringList conditions;
};

TActivitiesBench &Bench()
{
    static TActivitiesBench bench;
    return bench;
}

void BM_AddActivities(benchmark::State &state)
{
    TActivitiesBench &b = Bench();
    int shown = 0;
    for (auto _ : state) {
        TksDM::TAddActivities a;
        a.Sender = &b.panel;
        a.ObjectIds = {1};
        a.ObjectStatusIds = {-1};
        a.Place = 1;
        a.ButtonPanel = &b.panel;
        a.PopupMenu = &b.menu;
        a.DataSet = &b.record;
        b.dm.AddActivities(a);
        shown = a.PanelButtonCount + a.MenuItemCount;
    }
    if (shown == 0)
        state.SkipWithError("no activity was shown");
    state.counters["shown"] = shown;
}
BENCHMARK(BM_AddActivities)->Unit(benchmark::kMillisecond);

void BM_ConditionsAlone(benchmark::State &state)
{
    TActivitiesBench &b = Bench();
    for (auto _ : state) {
        int held = 0;
        for (const QString &c : std::as_const(b.conditions))
            held += b.dm.ZapisIzpolnjujePogoje(&b.record, c, true) ? 1 : 0;
        benchmark::DoNotOptimize(held);
    }
}
BENCHMARK(BM_ConditionsAlone)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv, {{"BM_AddActivities", "BM_ConditionsAlone", 2.0, 30}});
}
