#include "Platform/rtl/DateTime.h"

#include "bench/support/BenchGoals.h"

#include <benchmark/benchmark.h>

// Decoding is on the path of every date shown in a grid.
static void BM_DecodeDateTime(benchmark::State &state)
{
    const TDateTime base = EncodeDateTime(2024, 2, 29, 13, 45, 12, 345);
    int i = 0;
    for (auto _ : state) {
        int y, m, d, h, n, s, z;
        DecodeDateTime(TDateTime(base + (i++ & 1023)), y, m, d, h, n, s, z);
        benchmark::DoNotOptimize(y + m + d + h + n + s + z);
    }
}
BENCHMARK(BM_DecodeDateTime);

DV_BENCHMARK_MAIN_WITH_GOALS({})
