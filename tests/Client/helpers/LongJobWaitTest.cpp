// A long job of the window's thread in steps: its wait window shows once the job takes a while, the windows
// keep their events meanwhile while the user's input to other windows is ignored, and Cancel ends the job at
// its next step.

#include "Client/helpers/kLongJobWait.h"

#include "Client/helpers/TWaitMessage.h"
#include "Platform/rtl/Exception.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <functional>

#include <gtest/gtest.h>

namespace long_job_wait_test {

TWaitMessage *ShownWaitWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *wait = qobject_cast<TWaitMessage *>(w); wait && wait->isVisible())
            return wait;
    return nullptr;
}

// Steps of about 10 ms each, as a report's pages, until done says so or the time is up.
int RunSteps(const std::function<bool()> &done, int maxMs = 5000)
{
    QElapsedTimer t;
    t.start();
    int steps = 0;
    while (!done() && t.elapsed() < maxMs) {
        QThread::msleep(10);
        LongJobStep();
        ++steps;
    }
    return steps;
}

void PostClick(QWidget *to)
{
    const QPointF at(to->width() / 2.0, to->height() / 2.0);
    const QPointF global = to->mapToGlobal(at);
    QCoreApplication::postEvent(to, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(to, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

// The user's click as the window system gives it: to the window, which hands it to the widget under it. It
// comes while a step lets the windows have their events.
void ClickThroughItsWindow(QWidget *widget)
{
    QTimer::singleShot(0, widget, [widget] {
        QWindow *window = widget->window()->windowHandle();
        ASSERT_NE(window, nullptr);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, widget->mapTo(widget->window(), widget->rect().center()));
    });
}

// The user clicks the other window, then the wait window's Cancel: as events posted to the widgets, and as the
// window system gives them, to the windows first.
TEST(LongJobWait, CancelEndsTheJobAtItsNextStepAndOtherWindowsWait)
{
    const struct
    {
        const char *how;
        void (*click)(QWidget *);
    } cases[] = {{"posted", PostClick}, {"through the window", ClickThroughItsWindow}};
    for (const auto &c : cases) {
        QPushButton other(QStringLiteral("Drugo okno"));
        other.show();
        int otherClicks = 0;
        QObject::connect(&other, &QPushButton::clicked, [&] { ++otherClicks; });
        bool shown = false;
        bool aborted = false;
        try {
            TLongJobWait wait(QStringLiteral("Pripravljanje poročila..."), QStringLiteral("Prekliči"), 100);
            RunSteps([&] {
                TWaitMessage *w = ShownWaitWindow();
                if (!w || shown)
                    return false;
                shown = true;
                c.click(&other);
                c.click(w->findChild<QPushButton *>(QStringLiteral("CancelButton")));
                return false;
            });
        } catch (const EAbort &) {
            aborted = true;
        }
        EXPECT_TRUE(shown) << c.how << ": the wait window of a long job";
        EXPECT_TRUE(aborted) << c.how << ": Cancel ends the job";
        EXPECT_EQ(otherClicks, 0) << c.how << ": the other window's click is ignored during the job";
        QApplication::processEvents();
        EXPECT_EQ(ShownWaitWindow(), nullptr) << c.how << ": the wait window goes with the job";
        // Afterwards the other window answers again.
        c.click(&other);
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(otherClicks, 1) << c.how;
    }
}

TEST(LongJobWait, AShortJobShowsNoWindowAndStepsWithoutAWaitDoNothing)
{
    {
        TLongJobWait wait(QStringLiteral("Pripravljanje poročila..."), QStringLiteral("Prekliči"), 60000);
        EXPECT_GT(RunSteps([] { return false; }, 200), 0);
        EXPECT_EQ(ShownWaitWindow(), nullptr);
        EXPECT_FALSE(wait.Cancelled());
    }
    EXPECT_NO_THROW(LongJobStep());
    // A window the caller gives gets the Cancel button at once and stays the caller's.
    TWaitMessage *own = OpenWaitMessage(QStringLiteral("Pripravljanje poročila..."), nullptr);
    ASSERT_NE(own, nullptr);
    {
        TLongJobWait wait(own, QStringLiteral("Prekliči"));
        EXPECT_EQ(wait.Window(), own);
        EXPECT_NE(own->findChild<QPushButton *>(QStringLiteral("CancelButton")), nullptr);
    }
    EXPECT_TRUE(own->isVisible());
    CloseWaitMessage(own, nullptr);
}

// Once a printer's job is under way its steps may not end it: a Cancel pressed then is not taken, and the
// button shows that it no longer can.
TEST(LongJobWait, StepsThatMayNotEndKeepGoingAndDisableCancel)
{
    TWaitMessage *own = OpenWaitMessage(QStringLiteral("Pripravljanje poročila..."), nullptr);
    ASSERT_NE(own, nullptr);
    {
        TLongJobWait wait(own, QStringLiteral("Prekliči"));
        auto *cancel = own->findChild<QPushButton *>(QStringLiteral("CancelButton"));
        ASSERT_NE(cancel, nullptr);
        cancel->click();
        ASSERT_TRUE(wait.Cancelled());
        EXPECT_NO_THROW(LongJobStep(false));
        EXPECT_FALSE(cancel->isEnabled());
        EXPECT_THROW(LongJobStep(true), EAbort);
    }
    CloseWaitMessage(own, nullptr);
}

} // namespace long_job_wait_test
