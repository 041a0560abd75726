#include "Platform/ui/LongJob.h"

#include <QCoreApplication>
#include <QThread>

#include <utility>

namespace {

// The step of the window's thread; only that thread sets and reads it.
std::function<void(bool)> &CurrentStep()
{
    static std::function<void(bool)> step;
    return step;
}

bool OnWindowThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

void LongJobStep(bool mayEnd)
{
    if (!OnWindowThread())
        return;
    // A copy: the step may open or close a scope of its own.
    const std::function<void(bool)> step = CurrentStep();
    if (step)
        step(mayEnd);
}

TLongJobStepScope::TLongJobStepScope(std::function<void(bool)> step)
{
    if (OnWindowThread())
        previous = std::exchange(CurrentStep(), std::move(step));
}

TLongJobStepScope::~TLongJobStepScope()
{
    if (OnWindowThread())
        CurrentStep() = std::move(previous);
}
