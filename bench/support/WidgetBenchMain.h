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
    // The application stays to the process's end: shared fixtures hold widgets that static destructors free
    // after main returns.
    static int appArgc = argc;
    new QApplication(appArgc, argv);
    return RunBenchmarksWithGoals(argc, argv, goals);
}
