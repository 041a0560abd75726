// The scheduler view and the special frame's template.
//
// BM_LoadSchedulerData: 10,000 appointment rows (key, from, to, summary, group, colour) into a recording
// scheduler control, grouped by a field; goal at most 1 s. BM_EvaluateTemplate: a special frame's
// template with ten references (filters with and without an index, fields of the parent's row, a date
// field) filled from its parent frame; goal at most 1 ms. BM_PlainReplacements: the floor, ten plain text
// replacements of the same values in a text of the same length, in the same run.
#include "Client/grid/TGridFrame.h"
#include "Client/session/PFilterInfo.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/Variant.h"
#include "bench/support/BenchTables.h"
#include "bench/support/WidgetBenchMain.h"
#include "tests/Client/grid/SchedulerFakes.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const int kAppointments = BenchSize(10000, 200);

// Ten lines with one reference each: braces name a filter of the parent frame, dollar signs a
// field of its current row. BM_PlainReplacements lists the same references by hand, so a change
// here needs the same change there.
const QString kTemplate = QStringLiteral(
        "ksFormId={FORM}\nPartner=$Partner$\nRacun=$Id$\nOd={OBDOBJE}[0]\nDo={OBDOBJE}[1]\nDatum=$Datum$\n"
        "Naziv=$Naziv$\nKraj={KRAJ}\nStatus={STATUS}[0]\nZnesek=$Znesek$");

// One set-up shared by the benchmarks: a scheduler frame with its appointment rows, and a special
// frame whose template draws on the filters and the single row of a parent frame.
struct TSchedulerBench
{
    TSchedulerBench()
    {
        // Set before the data module and the frames are made, so that whatever looks these
        // directories up later finds the temporary ones.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        dm = std::make_unique<TksDM>();
        dm->InstallLocalTableHandlers();
        frame = std::make_unique<TGridFrame>();
        frame->AfterCreate(nullptr);
        std::vector<std::vector<Variant>> rows;
        rows.reserve(size_t(kAppointments));
        const double start = EncodeDate(2024, 1, 1).Value();
        // The integer division puts 20 appointments on each day, from 09:00 (0.375) to 10:30
        // (0.4375). Row i = 45 falls on day 2, 3 January 2024. The group changes every 500 rows,
        // and the colour text repeats after 200: i = 10 gives $0000003a.
        for (int i = 0; i < kAppointments; ++i)
            rows.push_back({Variant(i + 1), Variant(TDateTime(start + i / 20 + 0.375)), Variant(TDateTime(start + i / 20 + 0.4375)),
                            Variant(QStringLiteral("Sestanek %1").arg(i)), Variant(QStringLiteral("Soba %1").arg(i / 500)),
                            Variant(QStringLiteral("$00%1").arg(i % 200 + 0x30, 6, 16, QLatin1Char('0')))});
        FillBenchTable(frame->ClientDataSet.get(),
                       {{QStringLiteral("Id"), ftInteger}, {QStringLiteral("Od"), ftDateTime}, {QStringLiteral("Do"), ftDateTime},
                        {QStringLiteral("Naslov"), ftWideString}, {QStringLiteral("Soba"), ftWideString},
                        {QStringLiteral("Barva"), ftWideString}},
                       rows);
        frame->PrimaryIndexFields = QStringLiteral("Id");
        frame->DisplayType = 6;
        frame->Current_Diff_FGroupBy->SetText(QStringLiteral("Soba=1"));
        // The column entries name fields of the table filled above, so renaming a field there
        // means renaming it here and, for Soba, in the grouping text.
        frame->Current_SchedulerSettings->SetText(
                QStringLiteral("FROM_COLUMN=Od\nTO_COLUMN=Do\nSUMMARY_COLUMN=Naslov\nCOLOR_COLUMN=Barva\n"
                               "START_DATE=20240101\nEND_DATE=20241231\nDEFAULT_VIEW=Week"));
        // Comes after the rows, the grouping and the settings are in place. The scheduler calls
        // recorded during the set-up are cleared before the first measured load.
        frame->ShowSchedulerView();

        parent = std::make_unique<TGridFrame>();
        parent->AfterCreate(nullptr);
        // A single row, so the field references have just one source: $Id$ stands for 7 and
        // $Partner$ for 12.
        FillBenchTable(parent->ClientDataSet.get(),
                       {{QStringLiteral("Id"), ftInteger}, {QStringLiteral("Partner"), ftInteger},
                        {QStringLiteral("Datum"), ftDateTime}, {QStringLiteral("Naziv"), ftWideString},
                        {QStringLiteral("Znesek"), ftFloat}},
                       {{Variant(7), Variant(12), Variant(TDateTime(EncodeDate(2024, 1, 31).Value())),
                         Variant(QStringLiteral("Kovač d.o.o.")), Variant(1250.5)}});
        // A value may hold several parts separated by semicolons, which the template picks by a
        // zero-based index: {OBDOBJE}[0] is 20240101 and {OBDOBJE}[1] is 20240131. FORM and KRAJ
        // are used without an index.
        for (const auto &[name, value] : std::vector<std::pair<QString, QString>>{
                     {QStringLiteral("FORM"), QStringLiteral("4")},
                     {QStringLiteral("OBDOBJE"), QStringLiteral("20240101;20240131")},
                     {QStringLiteral("KRAJ"), QStringLiteral("Ljubljana")},
                     {QStringLiteral("STATUS"), QStringLiteral("1;2")}}) {
            // The filter points back to its frame and to the list it is appended to; both
            // addresses hold because the frame lives on the heap.
            auto *f = new PFilterInfo;
            f->Owner = parent.get();
            f->OwnerList = &parent->Filters;
            f->FieldName = f->SQLFieldName = name;
            f->ConvertedValue = value;
            parent->Filters.append(f);
        }
        special = std::make_unique<TGridFrame>();
        special->AfterCreate(nullptr);
        // A plain pointer without ownership, so the parent has to outlive the special frame; the
        // member order below sees to that.
        special->ParentFrame = parent.get();
        special->MasterRecordConnections->SetText(kTemplate);
    }

    QTemporaryDir dir;
    // Members are initialised before the constructor's body runs, so the recording control is
    // already served when ShowSchedulerView is called.
    TServedControl<TRecordingScheduler> scheduler{CLSID_Scheduler};
    std::unique_ptr<TksDM> dm;
    // Destroyed in reverse order: special before the parent it points to, and all three frames
    // before the data module.
    std::unique_ptr<TGridFrame> frame, parent, special;
};

TSchedulerBench &Bench()
{
    // Built on the first call, from inside a benchmark and not during static initialisation, since
    // widgets need the application object first. The callers fetch it ahead of their loops, which
    // keeps the set-up out of the measured time.
    static TSchedulerBench bench;
    return bench;
}

void BM_LoadSchedulerData(benchmark::State &state)
{
    TSchedulerBench &b = Bench();
    for (auto _ : state) {
        // Without this the recorded calls would pile up over the iterations, and the count after
        // the loop would be a multiple of kAppointments.
        b.scheduler->Calls.clear();
        b.frame->LoadSchedulerData(b.frame->ClientDataSet.get());
    }
    // Looks at the last pass only. The filter matches by substring, so each recorded call
    // containing this text counts.
    if (b.scheduler->Calls.filter(QStringLiteral("AddItem")).size() != kAppointments)
        state.SkipWithError("not every row became an appointment");
    state.counters["appointments"] = kAppointments;
}
BENCHMARK(BM_LoadSchedulerData)->Unit(benchmark::kMillisecond);

void BM_EvaluateTemplate(benchmark::State &state)
{
    TSchedulerBench &b = Bench();
    QString text;
    for (auto _ : state) {
        text = b.special->EvaluateSpecialFrameConnection();
        benchmark::DoNotOptimize(text);
    }
    // Samples two of the ten references: a filter part picked by index, and the date field, whose
    // 31 January 2024 must come out as 20240131.
    if (!text.contains(QStringLiteral("Od=20240101")) || !text.contains(QStringLiteral("Datum=20240131")))
        state.SkipWithError("the template was not filled");
}
BENCHMARK(BM_EvaluateTemplate)->Unit(benchmark::kMicrosecond);

void BM_PlainReplacements(benchmark::State &state)
{
    // Paired with the values below by position; both lists need the same length and order.
    const QStringList names = {QStringLiteral("{FORM}"),      QStringLiteral("$Partner$"), QStringLiteral("$Id$"),
                               QStringLiteral("{OBDOBJE}[0]"), QStringLiteral("{OBDOBJE}[1]"), QStringLiteral("$Datum$"),
                               QStringLiteral("$Naziv$"),     QStringLiteral("{KRAJ}"),    QStringLiteral("{STATUS}[0]"),
                               QStringLiteral("$Znesek$")};
    const QStringList values = {QStringLiteral("4"),        QStringLiteral("12"),       QStringLiteral("7"),
                                QStringLiteral("20240101"), QStringLiteral("20240131"), QStringLiteral("20240131"),
                                QStringLiteral("Kovač d.o.o."), QStringLiteral("Ljubljana"), QStringLiteral("1"),
                                QStringLiteral("1250.5")};
    QString text;
    for (auto _ : state) {
        // The replacements change the text in place, so each pass starts from a new copy;
        // otherwise later passes would find nothing left to replace. The copy is part of the
        // measured time.
        text = kTemplate;
        for (int i = 0; i < names.size(); ++i)
            text.replace(names[i], values[i]);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_PlainReplacements)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The last number of each entry is the goal in milliseconds, also for BM_EvaluateTemplate,
    // which reports in microseconds.
    return RunWidgetBenchmarks(argc, argv,
                               {{"BM_LoadSchedulerData", "", 0, 1000}, {"BM_EvaluateTemplate", "BM_PlainReplacements", 0, 1}});
}
