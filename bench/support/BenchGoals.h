#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

// What a benchmark program is held to, printed after its run beside what it measured: a case's time
// against its floor (the unavoidable work of the same path, measured in the same run) as a ratio with
// the largest ratio allowed, and a time limit. A program run with DV_BENCH_SMOKE set (as the test suite
// does) takes small inputs and one pass, so that only a case that no longer runs is noticed; it fails
// when a case reports an error.
struct TBenchGoal
{
    std::string measured;  // a case's function and arguments ("BM_Refresh", "BM_Sort/1")
    std::string floor;     // the case it is held to; empty for a limit alone
    double maxRatio = 0;   // 0: no ratio goal; below 1: floor names a slower way the case must beat
    double maxMs = 0;      // 0: no time limit
    bool cpu = true;       // the main thread's CPU time (the machine may be shared); false: the wall clock
};

inline bool BenchSmoke()
{
    static const bool smoke = std::getenv("DV_BENCH_SMOKE") != nullptr;
    return smoke;
}

// A size, an iteration count, a repetition count or a minimum time of the full run, or the smoke run's.
template <class T> T BenchSize(T full, T smoke) { return BenchSmoke() ? smoke : full; }
inline int BenchIterations(int full) { return BenchSmoke() ? 1 : full; }
inline double BenchMinTime(double full) { return BenchSmoke() ? 0.001 : full; }

// The arguments with the repetitions of every case shuffled together put first, so that the load of a
// shared machine and the heap one case leaves fall on a floor and its path alike. Kept to the process's end:
// an application object holds its arguments.
inline char **WithShuffledRepetitions(int &argc, char **argv)
{
    static char flag[] = "--benchmark_enable_random_interleaving=true";
    static std::vector<char *> args;
    args.assign(argv, argv + argc);
    args.insert(args.begin() + 1, flag);
    args.push_back(nullptr);
    argc = int(args.size()) - 1;
    return args.data();
}

namespace BenchGoalsDetail {

class Reporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.error_occurred) {
                failed = true;
                continue;
            }
            // A case run in repetitions counts by its median, otherwise by its one result.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median")
                continue;
            const double toMs = 1e3 / benchmark::GetTimeUnitMultiplier(r.time_unit);
            // By function and arguments: the settings a case carries (iterations, real time) are no part of it.
            const std::string name =
                    r.run_name.function_name + (r.run_name.args.empty() ? std::string() : "/" + r.run_name.args);
            if (r.run_type == Run::RT_Iteration && times.count(name) && times[name].aggregate)
                continue;
            times[name] = {r.GetAdjustedRealTime() * toMs, r.GetAdjustedCPUTime() * toMs,
                           r.run_type == Run::RT_Aggregate};
        }
    }

    struct Time
    {
        double realMs = 0, cpuMs = 0;
        bool aggregate = false;
    };
    std::map<std::string, Time> times;
    bool failed = false;
};

inline void PrintGoals(const Reporter &reporter, const std::vector<TBenchGoal> &goals)
{
    if (goals.empty())
        return;
    std::printf("\n%-44s %12s %12s %8s   %s\n", "goal", "ms", "floor ms", "ratio", "held to");
    for (const TBenchGoal &g : goals) {
        const std::string label = g.measured + (g.cpu ? " (CPU)" : " (wall)");
        const auto m = reporter.times.find(g.measured);
        if (m == reporter.times.end()) {
            std::printf("%-44s %12s\n", label.c_str(), "(not run)");
            continue;
        }
        const double ms = g.cpu ? m->second.cpuMs : m->second.realMs;
        std::string held;
        char ratio[32] = "";
        char floorMs[32] = "";
        bool met = true;
        if (!g.floor.empty()) {
            const auto f = reporter.times.find(g.floor);
            if (f != reporter.times.end()) {
                const double base = g.cpu ? f->second.cpuMs : f->second.realMs;
                const double r = base > 0 ? ms / base : 0;
                std::snprintf(ratio, sizeof ratio, "%.2f", r);
                std::snprintf(floorMs, sizeof floorMs, "%.3f", base);
                if (g.maxRatio > 0) {
                    char text[64];
                    std::snprintf(text, sizeof text, "<= %.2fx %s", g.maxRatio, g.floor.c_str());
                    held += text;
                    met = met && r <= g.maxRatio;
                }
            }
        }
        if (g.maxMs > 0) {
            char text[48];
            std::snprintf(text, sizeof text, "%s<= %g ms", held.empty() ? "" : ", ", g.maxMs);
            held += text;
            met = met && ms <= g.maxMs;
        }
        // A ratio under 1 is a floor that does more than the path it bounds; a goal below 1x holds the case
        // to a fraction of a slower way of doing the same (a scan against a seek), which is no floor.
        const char *verdict = held.empty() ? "" : met ? "met" : "MISSED";
        const bool againstSlowerWay = g.maxRatio > 0 && g.maxRatio < 1;
        if (ratio[0] && std::atof(ratio) < 1 && !againstSlowerWay)
            verdict = held.empty() ? "floor above the path" : met ? "met; floor above the path" : "MISSED; floor above the path";
        std::printf("%-44s %12.3f %12s %8s   %s  %s\n", label.c_str(), ms, floorMs, ratio,
                    held.empty() ? "-" : held.c_str(), verdict);
    }
    std::fflush(stdout);
}

} // namespace BenchGoalsDetail

// The main of a benchmark program with goals; the caller has set up what the program needs (an application
// object for widgets).
inline int RunBenchmarksWithGoals(int argc, char **argv, const std::vector<TBenchGoal> &goals)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BenchGoalsDetail::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    BenchGoalsDetail::PrintGoals(reporter, goals);
    return reporter.failed ? 1 : 0;
}

#define DV_BENCHMARK_MAIN_WITH_GOALS(...)                                                                          \
    int main(int argc, char **argv) { return RunBenchmarksWithGoals(argc, argv, __VA_ARGS__); }
