#pragma once

// What the bridge tests share: the folders of the library and its test variants, the probe exports of
// the variant that raises events, and a recording stand-in for the client object.

#include "Client/transport/TNetClient.h"
#include "Client/transport/kManagedBridge.h"

#include "Quellith/include/QuellithVariant.h"

#include "tests/support/RecordingNetClient.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <map>

inline QString QuellithDir() { return QStringLiteral(QUELLITH_DIR); }
inline QString ProbeDir() { return QStringLiteral(QUELLITH_PROBE_DIR); }
inline QString NoExportDir() { return QStringLiteral(QUELLITH_NOEXPORT_DIR); }

// Runs the main thread's events until done holds or a few seconds pass.
inline bool SpinUntil(const std::function<bool()> &done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// The probe exports of the library a client has loaded.
struct TProbe
{
    using TRaise = QlStatus (*)(INetClient *, int32_t, int32_t, QlText, QlText) noexcept;
    using TResult = int32_t (*)(QlStatus *, IQlValueSink *, IQlValueSink *, IQlValueSink *) noexcept;
    using TNotify = void (*)(QlText, QlText, int32_t) noexcept;
    using TJoin = void (*)() noexcept;
    using TLive = int32_t (*)() noexcept;

    explicit TProbe(TNetClient &client)
    {
        client.Connect();
        TQlModule *m = client.Handle();
        raise = reinterpret_cast<TRaise>(m->Symbol("QlProbeRaiseClientEvent"));
        result = reinterpret_cast<TResult>(m->Symbol("QlProbeResult"));
        notify = reinterpret_cast<TNotify>(m->Symbol("QlProbeNotify"));
        join = reinterpret_cast<TJoin>(m->Symbol("QlProbeJoin"));
        live = reinterpret_cast<TLive>(m->Symbol("QlProbeLiveObjects"));
        intf = client.DefaultInterface().get();
    }
    ~TProbe()
    {
        if (join)
            join();
    }
    QlStatus Raise(int32_t dispId, int32_t mode, const QString &a1 = QString(), const QString &a2 = QString())
    {
        return raise(intf, dispId, mode, QlTextFor(a1), QlTextFor(a2));
    }
    // Waits (running the main thread's events) for the event's outcome.
    bool Outcome(QlStatus &status, QString &error, QString &v1, QString &v2)
    {
        TQlTextSink e, a, b;
        const bool done = SpinUntil([&] { return result(&status, &e, &a, &b) == 1; });
        error = e.text;
        v1 = a.text;
        v2 = b.text;
        return done;
    }
    void Notify(const QString &id, const QString &data, bool onThisThread)
    {
        notify(QlTextFor(id), QlTextFor(data), onThisThread ? 1 : 0);
    }

    TRaise raise = nullptr;
    TResult result = nullptr;
    TNotify notify = nullptr;
    TJoin join = nullptr;
    TLive live = nullptr;
    INetClient *intf = nullptr;
};

