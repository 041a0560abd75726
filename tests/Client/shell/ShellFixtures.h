#pragma once

#include "Platform/os/LocalPipes.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <thread>

// A pipe request from another thread while this one runs its event loop, as a second program would send it
// to this process's instance pipe.
struct TPipeAnswer
{
    bool Ok = false;
    QByteArray Reply;
    QString Error;
};

inline TPipeAnswer AskPipe(const QString &path, const QByteArray &message, int timeoutMs = 5000)
{
    TPipeAnswer answer;
    std::atomic<bool> done{false};
    std::thread client([&] {
        answer.Ok = LocalPipeRequest(path, message, timeoutMs, answer.Reply, &answer.Error);
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    client.join();
    return answer;
}

// Runs a program to its end while this process's event loop keeps its sockets answering; false when it
// did not end within timeoutMs.
inline bool RunToEnd(QProcess &process, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (process.state() != QProcess::NotRunning && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return process.state() == QProcess::NotRunning;
}
