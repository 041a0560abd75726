// Precompiled for the benchmark programs, which share one: Session.h and Google Benchmark.
#pragma once

#include "Session.h"

#include <benchmark/benchmark.h>
