#include "Platform/rtl/NumberFormat.h"

#include "bench/support/BenchGoals.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

// Every number shown or typed in a grid goes through FormatFloat or StrToFloat. Each run handles the
// same 100,000 amounts; snprintf("%.2f") and strtod on the same values give the raw cost to compare with.

namespace {

const int Count = BenchSize(100000, 1000);

const std::vector<double> &Values()
{
    static const std::vector<double> values = [] {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> amount(-2e6, 2e6);
        std::vector<double> v;
        v.reserve(Count);
        for (int i = 0; i < Count; ++i)
            v.push_back(i % 10 == 0 ? double(i) : amount(rng));
        return v;
    }();
    return values;
}

const std::vector<QString> &Texts()
{
    static const std::vector<QString> texts = [] {
        std::vector<QString> t;
        t.reserve(Count);
        for (double v : Values())
            t.push_back(FormatFloat(QStringLiteral("0.00"), v));
        return t;
    }();
    return texts;
}

const std::vector<std::string> &CTexts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        t.reserve(Count);
        char buf[64];
        for (double v : Values()) {
            std::snprintf(buf, sizeof buf, "%.2f", v);
            t.emplace_back(buf);
        }
        return t;
    }();
    return texts;
}

} // namespace

static void BM_FormatFloat(benchmark::State &state)
{
    const QString format = QStringLiteral("#,##0.00");
    const std::vector<double> &values = Values();
    for (auto _ : state) {
        for (double v : values) {
            QString s = FormatFloat(format, v);
            benchmark::DoNotOptimize(s);
        }
    }
    state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_FormatFloat)->Unit(benchmark::kMillisecond);

static void BM_snprintf(benchmark::State &state)
{
    const std::vector<double> &values = Values();
    char buf[64];
    for (auto _ : state) {
        for (double v : values) {
            const int n = std::snprintf(buf, sizeof buf, "%.2f", v);
            benchmark::DoNotOptimize(n);
            benchmark::DoNotOptimize(buf);
        }
    }
    state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_snprintf)->Unit(benchmark::kMillisecond);

static void BM_StrToFloat(benchmark::State &state)
{
    const std::vector<QString> &texts = Texts();
    for (auto _ : state) {
        for (const QString &t : texts) {
            double v = 0;
            benchmark::DoNotOptimize(TryStrToFloat(t, v));
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_StrToFloat)->Unit(benchmark::kMillisecond);

static void BM_strtod(benchmark::State &state)
{
    const std::vector<std::string> &texts = CTexts();
    for (auto _ : state) {
        for (const std::string &t : texts) {
            double v = std::strtod(t.c_str(), nullptr);
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_strtod)->Unit(benchmark::kMillisecond);

DV_BENCHMARK_MAIN_WITH_GOALS({{"BM_FormatFloat", "BM_snprintf", 0, 0}, {"BM_StrToFloat", "BM_strtod", 0, 0}})
