// A job run behind the wait window: its result and its exception reach the caller, a short job shows no
// window, and off the main thread it runs in place.

#include "Client/helpers/kWaitWindowJob.h"

#include "Client/helpers/TWaitMessage.h"
#include "Platform/rtl/Exception.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <memory>

#include <gtest/gtest.h>

namespace {

bool AnyWaitWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<TWaitMessage *>(w) && w->isVisible())
            return true;
    return false;
}

TEST(WaitWindowJob, RunsOffTheWindowsThreadAndPassesFailuresBack)
{
    QThread *ranOn = nullptr;
    RunJobWithWaitWindow(QStringLiteral("Počakajte"), QStringLiteral("Prekliči"),
                         [&](const std::atomic_bool &) { ranOn = QThread::currentThread(); }, 60000);
    EXPECT_NE(ranOn, nullptr);
    EXPECT_NE(ranOn, QThread::currentThread());
    QApplication::processEvents();
    EXPECT_FALSE(AnyWaitWindow());
    EXPECT_THROW(RunJobWithWaitWindow(QStringLiteral("Počakajte"), QStringLiteral("Prekliči"),
                                      [](const std::atomic_bool &) { throw Exception(QStringLiteral("napaka")); }),
                 Exception);
    // A job long enough for the window: closed again when the job ends.
    bool sawWindow = false;
    QTimer::singleShot(250, [&] { sawWindow = AnyWaitWindow(); });
    RunJobWithWaitWindow(QStringLiteral("Počakajte"), QStringLiteral("Prekliči"),
                         [&](const std::atomic_bool &) { QThread::msleep(600); }, 50);
    EXPECT_TRUE(sawWindow);
    QApplication::processEvents();
    EXPECT_FALSE(AnyWaitWindow());
    // Off the main thread: in place.
    QThread *outer = nullptr, *inner = nullptr;
    std::unique_ptr<QThread> t(QThread::create([&] {
        outer = QThread::currentThread();
        RunJobWithWaitWindow(QStringLiteral("Počakajte"), QStringLiteral("Prekliči"),
                             [&](const std::atomic_bool &) { inner = QThread::currentThread(); });
    }));
    t->start();
    t->wait();
    EXPECT_EQ(inner, outer);
}

} // namespace
