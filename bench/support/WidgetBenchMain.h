#pragma once

#include "bench/support/BenchGoals.h"

#include <QApplication>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <vector>

// The main of a benchmark whose code wants a GUI application (widgets, the wait window, image lists):
// nothing is shown, on the offscreen platform unless another one is set. Goals are printed after the run.
inline int RunWidgetBenchmarks(int argc, char **argv, const std::vector<TBenchGoal> &goals = {})
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunBenchmarksWithGoals(argc, argv, goals);
}
