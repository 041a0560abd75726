#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <gtest/gtest.h>

// Generous: the engine's first page starts its processes on a loaded machine.
inline constexpr int kWebWaitMs = 30000;

// Waits for the page's next load to finish.
inline bool WaitLoaded(QSignalSpy &loaded)
{
    return !loaded.isEmpty() || loaded.wait(kWebWaitMs);
}

// The result of a script in the page, in the world given.
inline QVariant Evaluate(QWebEnginePage *page, const QString &script,
                         quint32 world = QWebEngineScript::MainWorld)
{
    QVariant result;
    bool done = false;
    QEventLoop loop;
    page->runJavaScript(script, world, [&](const QVariant &v) {
        result = v;
        done = true;
        loop.quit();
    });
    if (!done)
        QTimer::singleShot(kWebWaitMs, &loop, &QEventLoop::quit);
    if (!done)
        loop.exec();
    EXPECT_TRUE(done) << script.toStdString();
    return result;
}

// What `read` gives once it equals `expected`, or what it gives when the wait is over. Keys reach the page
// by another channel than scripts, so a script sent after them can run first on a loaded machine.
template <class Read, class T>
T ReadAfterKeys(Read read, const T &expected)
{
    QElapsedTimer waited;
    waited.start();
    T value = read();
    while (!(value == expected) && waited.elapsed() < kWebWaitMs) {
        QTest::qWait(20);
        value = read();
    }
    return value;
}

// One key as the keyboard gives it: press and release, with the text it types.
inline void SendKey(QWidget *target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                    const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(target, &release);
}
