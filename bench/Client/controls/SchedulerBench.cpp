// Scheduler strings: 10,000 schedules of every type built into strings and read back (goal: at most 1 s
// for all of them), against the raw cost of splitting the same strings into their switches; and the next
// run of a daily schedule whose last run was ten years ago (goal: at most 1 ms), against the same
// schedule last run yesterday.
#include "Client/controls/kSchedulerString.h"
#include "Platform/rtl/DateTime.h"

#include <QRandomGenerator>
#include <QStringList>

#include "bench/support/BenchGoals.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times two things: turning schedules into strings and back, and finding the next run of a daily
// schedule. MakeSchedules feeds both string cases, and since its generator has a fixed seed, the
// raw split works on the strings of the same schedules. The two next-run cases share NextRun,
// which differs only in the last run it passes and replaces the program's clock while it measures.
const int Schedules = BenchSize(10000, 100);

std::vector<TSchedulerProperties> MakeSchedules()
{
    QRandomGenerator rnd(7);
    std::vector<TSchedulerProperties> all;
    all.reserve(Schedules);
    for (int i = 0; i < Schedules; ++i) {
        TSchedulerProperties p;
        p.ScheduleType = quint8(i % 6);
        p.StartTime = EncodeTime(int(rnd.bounded(24)), int(rnd.bounded(60)), 0, 0);
        // Days stop at 28, so that every drawn date exists in any month, February included.
        p.StartDate = EncodeDate(2000 + int(rnd.bounded(30)), 1 + int(rnd.bounded(12)), 1 + int(rnd.bounded(28)));
        p.Period = quint16(1 + rnd.bounded(10));
        p.Days = {true, false, bool(i & 1), false, true, false, bool(i & 2)};
        p.MonthScheduleType = quint8(i % 3);
        p.YearScheduleType = quint8(i % 2);
        p.PartDay = quint8(1 + i % 31);
        p.WhichDay = quint8(i % 5);
        p.WeekDay = quint8(i % 8);
        p.RepeatTask = i % 4 == 0;
        p.RepeatPeriod = 15;
        p.RepeatUntil = EncodeTime(17, 0, 0, 0);
        // Every fifth schedule gets an end. As 5 and 6 share no factor, any 30 in a row give each
        // schedule type an end once.
        if (i % 5 == 0)
            p.EndTime = EncodeDateTime(2040, 12, 31, 18, 0, 0, 0);
        all.push_back(p);
    }
    return all;
}

void BM_BuildAndReadBack(benchmark::State &state)
{
    const std::vector<TSchedulerProperties> schedules = MakeSchedules();
    for (auto _ : state) {
        int read = 0;
        for (const TSchedulerProperties &p : schedules) {
            // Made anew for each schedule, so nothing read from one string carries over to the
            // next. The timing therefore includes constructing both.
            TSchedulerProperties back;
            QString failure;
            read += ReadSchedulerString(BuildSchedulerString(p), back, failure);
        }
        benchmark::DoNotOptimize(read);
    }
    state.counters["schedules"] = Schedules;
}
BENCHMARK(BM_BuildAndReadBack)->Unit(benchmark::kMillisecond);

void BM_RawSplitOfTheStrings(benchmark::State &state)
{
    QStringList strings;
    for (const TSchedulerProperties &p : MakeSchedules())
        strings << BuildSchedulerString(p);
    for (auto _ : state) {
        qsizetype tokens = 0;
        // A switch and its values count separately: the daily string in NextRun would give 11
        // tokens.
        for (const QString &s : strings)
            tokens += s.split(QLatin1Char(' ')).size();
        benchmark::DoNotOptimize(tokens);
    }
    state.counters["schedules"] = Schedules;
}
BENCHMARK(BM_RawSplitOfTheStrings)->Unit(benchmark::kMillisecond);

// A yearsAgo of 0 means yesterday, not today. With 10 the last run is 13 March 2014, 3653 days
// before the fixed now.
void NextRun(benchmark::State &state, int yearsAgo)
{
    const TDateTime now = EncodeDateTime(2024, 3, 13, 10, 0, 0, 0);
    // A fixed now keeps the distance to the last run the same whenever the benchmark runs. The
    // lambda holds its own copy of the time.
    SetClock([now] { return now; });
    const QString daily = QStringLiteral("-D 1 -S 08:00:00 -SD 20000101 -R 15 N -U 17:00:00");
    const TDateTime lastRun = yearsAgo ? EncodeDateTime(2024 - yearsAgo, 3, 13, 8, 0, 0, 0) : EncodeDateTime(2024, 3, 12, 8, 0, 0, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(SchedulerNextRunTime(QStringLiteral("SVN"), daily, nullptr, lastRun, {}));
    // The clock is shared by the whole program, so the fixed time must not stay set for later
    // cases.
    SetClock({});
}

void BM_NextRunDailyTenYearsMissed(benchmark::State &state) { NextRun(state, 10); }
BENCHMARK(BM_NextRunDailyTenYearsMissed)->Unit(benchmark::kMicrosecond);

void BM_NextRunDailyRunYesterday(benchmark::State &state) { NextRun(state, 0); }
BENCHMARK(BM_NextRunDailyRunYesterday)->Unit(benchmark::kMicrosecond);

} // namespace

// The last number is in milliseconds, though the next-run cases report in microseconds. For 10,000
// schedules, 1000 leaves 0.1 ms for each to be built and read.
DV_BENCHMARK_MAIN_WITH_GOALS({{"BM_BuildAndReadBack", "BM_RawSplitOfTheStrings", 0, 1000}, {"BM_NextRunDailyTenYearsMissed", "BM_NextRunDailyRunYesterday", 0, 1}})
