// A master row change of a screen window: the deferred work once the user stops, over cached
// metadata with 200 object activities linked to the screen view (a quarter of them with a visibility
// condition on the row, some with short cuts) and 100 reports of the view. The detail level is a special
// frame, so no server is asked.
//
// BM_RowChange: DoCurrentRecordChange for the next master row (detail tabs, activity buttons, report
// buttons, filter panel, tool row, counter); goal at most 50 ms. BM_PlainCachedRowsPass: the floor, one
// pass over the same cached rows (activities, their links, reports, screen views) reading the fields the
// change reads, in the same run.
#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Variant.h"
#include "bench/support/BenchTables.h"
#include "bench/support/ScreenBench.h"
#include "bench/support/WidgetBenchMain.h"

#include <QTemporaryDir>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// These ids tie the tables together: kScreen the screen views, kMasterView the view with its
// activities and reports, kObject the activities and the invoice rows. Changing a number in one
// table only would break the link.
constexpr int kScreen = 5;
constexpr int kMasterView = 10;
constexpr int kObject = 7;
const int kActivities = BenchSize(200, 20);
const int kReports = BenchSize(100, 10);

struct TCurrentRowBench : TScreenBenchBase
{
    // The metadata tables are filled first, then the window is opened over them, and only then
    // does its master frame get the invoice rows.
    TCurrentRowBench()
    {
        dm->Language = QStringLiteral("SVN");
        const QString views = QStringLiteral(
                "ksScreenViewId:i;ksScreenId:i;Master_ksScreenViewId:i;ksViewId:i;ksLayoutId:i;Detail_ksViewId:i;"
                "Detail_ksLayoutId:i;ScreenViewType:s;MasterConnections:s;Caption:s;FOrder:i;AvailableObjActs:i");
        // Screen view 1 has no master and shows the master view; screen view 2 names 1 as its
        // master and is the detail level.
        FillBenchTable(dm->ksScreenViewCDS.get(), views,
                       {{Variant(1), Variant(kScreen), Variant(), Variant(kMasterView), Variant(11), Variant(), Variant(),
                         Variant("0"), Variant("Id=Id"), Variant("Računi"), Variant(1), Variant(2)},
                        {Variant(2), Variant(kScreen), Variant(1), Variant(20), Variant(21), Variant(20), Variant(21),
                         Variant("1"), Variant("Id=Id"), Variant("Opombe"), Variant(2), Variant(1)}});
        // ObjectField and StatusField name columns of the invoice table filled below, so those
        // columns must keep their names.
        FillBenchTable(dm->ksViewCDS.get(),
                       QStringLiteral("ksViewId:i;ksProgramModuleId:i;Caption:s;ObjectField:s;StatusField:s;Default_ksObjectId:i"),
                       {{Variant(kMasterView), Variant(11), Variant("Računi"), Variant("ksObjectId"),
                         Variant("ksObjectStatusId"), Variant(kObject)}});
        FillBenchTable(dm->ksViewSpecCDS.get(),
                       QStringLiteral("ksViewSpecId:i;ksViewId:i;FieldName:s;ReadOnlyField:s;FOrder:i;RequiredForLoad:s;"
                                      "EditOrder:i;Caption:s;DisplayLabel:s"),
                       {{Variant(1), Variant(kMasterView), Variant("ksObjectId"), Variant("0"), Variant(1), Variant("0"),
                         Variant(1), Variant("Objekt"), Variant("Objekt")}});
        std::vector<std::vector<Variant>> activities, links, reports;
        // The remainders mix the cases. Activity 40 gets source status 2, the short cut Ctrl+F3
        // (40 / 20 = 2, plus 1), the visibility condition Znesek>400 and the enabling condition
        // Status=1; activity 41 gets none of these and has -1 as its source status. With 200
        // activities the ten short cuts run from Ctrl+F2 to Ctrl+F11 without a repeat.
        for (int i = 1; i <= kActivities; ++i) {
            activities.push_back({Variant(i), Variant(kObject), Variant(1 + i % 3), Variant(i % 5 == 0 ? 2 : -1),
                                  Variant(QStringLiteral("Aktivnost %1").arg(i)), Variant(QString()),
                                  Variant(i % 20 == 0 ? QStringLiteral("Ctrl+F%1").arg(1 + i / 20 % 12) : QString()),
                                  Variant(i % 4 == 0 ? QStringLiteral("Znesek>%1").arg(i * 10) : QString()),
                                  Variant(i % 8 == 0 ? QStringLiteral("Status=1") : QString()), Variant(QString()),
                                  Variant(kMasterView), Variant(0), Variant(0), Variant(QString())});
            // Links the activity to screen view 1, the master level.
            links.push_back({Variant(i), Variant(1), Variant(i), Variant(5)});
        }
        FillBenchTable(dm->ksObjectActivityCDS.get(),
                       QStringLiteral("ksObjectActivityId:i;ksObjectId:i;ShowOnView:i;Src_ksObjectStatusId:i;Caption:s;"
                                      "Hint:s;ShortCut:s;VisConstraintFields:s;EnConstraintFields:s;Params:s;ksViewId:i;"
                                      "ShowOnEdit:i;ShowOnEditView:i;EnConstraintError:s"),
                       activities);
        FillBenchTable(dm->ksScreenViewObjActCDS.get(),
                       QStringLiteral("ksScreenViewObjActId:i;ksScreenViewId:i;ksObjectActivityId:i;ShowOnView:i"), links);
        // Of 100 reports, 10 are marked for e-mail and 14 for a generated document; report 70 is
        // marked for both.
        for (int i = 1; i <= kReports; ++i)
            reports.push_back({Variant(i), Variant(kMasterView), Variant(QStringLiteral("POROCILO_%1").arg(i)),
                               Variant(i % 10 == 0 ? QStringLiteral("1") : QStringLiteral("0")),
                               Variant(i % 7 == 0 ? QStringLiteral("1") : QStringLiteral("0")), Variant(i)});
        FillBenchTable(dm->ksReportCDS.get(), QStringLiteral("ksReportId:i;ksViewId:i;Code:s;SendByEmail:s;GenerateDocument:s;FOrder:i"),
                       reports);

        OpenWindow(kScreen, 1, kMasterView);
        TGridFrame *m = window->MasterFrame;
        m->xOBJECT_INSTANCE_ActionsFrom = 1;
        m->OBJECT_INSTANCE_ReportsFrom = 1;
        m->SendEmailBtnVisible = true;
        m->GenDocBtnVisible = true;
        m->ButtonsPanel->resize(1500, 30);
        std::vector<std::vector<Variant>> invoices;
        // Neighbouring rows differ in what the conditions read. Status flips from row to row, also
        // from row 500 back to row 1, and the object status goes round 1 to 3. Znesek grows by 7
        // and starts over past 2,500, while the activities' limits lie 40 apart: row 1 with 7
        // passes none of them, row 357 with 2,499 passes the highest, 2,000.
        for (int i = 1; i <= 500; ++i)
            invoices.push_back({Variant(i), Variant(kObject), Variant(1 + i % 3), Variant(i * 7 % 2500), Variant(i % 2)});
        FillBenchTable(m->ClientDataSet.get(), QStringLiteral("Id:i;ksObjectId:i;ksObjectStatusId:i;Znesek:i;Status:i"),
                       invoices);
        m->PrimaryIndexFields = QStringLiteral("Id");
        m->PrimaryIndexFields_Obstaja = true;
        m->ClientDataSet->First();
        // The first change is made here with the arguments of the timed ones, so the work of the
        // first placing stays out of the measurement.
        m->DoCurrentRecordChange(m->ClientDataSet.get(), false, false, true, nullptr);
    }
};

// Built on the first call and not before main, since widgets can only be made once the application
// object exists. Both benchmarks use the same window and tables, including the cursors the other
// one moved.
TCurrentRowBench &Bench()
{
    static TCurrentRowBench bench;
    return bench;
}

void BM_RowChange(benchmark::State &state)
{
    TCurrentRowBench &b = Bench();
    TGridFrame *m = b.window->MasterFrame;
    TClientDataSet *ds = m->ClientDataSet.get();
    for (auto _ : state) {
        // Eof becomes true only after a step past the last row, so the cursor then goes back to
        // the first and a pass still lands on another row. The cursor move is part of the measured
        // time.
        ds->Next();
        if (ds->Eof())
            ds->First();
        m->DoCurrentRecordChange(ds, false, false, true, nullptr);
    }
    int shown = 0;
    // Counts the panel's own buttons after the last change. isHidden is asked because isVisible
    // would also be false for a button whose window is not on screen.
    for (const QToolButton *button : m->ButtonsPanel->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
        shown += !button->isHidden();
    // Guards against a good time that comes from a change that placed nothing.
    if (shown == 0)
        state.SkipWithError("no activity button was placed");
    state.counters["buttons"] = shown;
}
BENCHMARK(BM_RowChange)->Unit(benchmark::kMillisecond);

void BM_PlainCachedRowsPass(benchmark::State &state)
{
    TCurrentRowBench &b = Bench();
    // The field pointers are looked up by name once, before the loop. A field gives the value of
    // its table's current row, so the same pointers serve the whole walk and the floor holds no
    // name lookups.
    struct TRead
    {
        TClientDataSet *table;
        std::vector<TField *> fields;
    };
    std::vector<TRead> reads;
    const auto read = [&](TClientDataSet *table, std::initializer_list<const char *> names) {
        TRead r{table, {}};
        for (const char *name : names)
            r.fields.push_back(table->FieldByName(QString::fromLatin1(name)));
        reads.push_back(r);
    };
    read(b.dm->ksObjectActivityCDS.get(), {"ksObjectActivityId", "ksObjectId", "ShowOnView", "Src_ksObjectStatusId",
                                           "Caption", "Hint", "ShortCut", "VisConstraintFields", "EnConstraintFields"});
    read(b.dm->ksScreenViewObjActCDS.get(), {"ksScreenViewId", "ksObjectActivityId", "ShowOnView"});
    read(b.dm->ksReportCDS.get(), {"ksViewId", "Code", "SendByEmail", "GenerateDocument"});
    read(b.dm->ksScreenViewCDS.get(), {"ksScreenViewId", "Master_ksScreenViewId", "Caption"});
    for (auto _ : state) {
        qint64 sum = 0;
        // At full size a pass makes 2,806 reads: 200 activities with 9 fields, 200 links with 3,
        // 100 reports with 4 and 2 screen views with 3. Numbers and text lengths go into one sum,
        // which keeps the reads from being optimized away.
        for (const TRead &r : reads)
            for (r.table->First(); !r.table->Eof(); r.table->Next())
                for (TField *f : r.fields)
                    sum += f->DataType() == ftInteger ? f->AsInteger() : f->AsString().size();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainCachedRowsPass)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The row change is held to 50 ms; the 0 means that its ratio to the plain pass is shown but
    // not limited.
    return RunWidgetBenchmarks(argc, argv, {{"BM_RowChange", "BM_PlainCachedRowsPass", 0, 50}});
}
