#pragma once

#include "Platform/rtl/Exception.h"
#include "bench/support/ProcessPeak.h"

#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>

#include <sys/prctl.h>

// The stand-in server as a process of its own (the program the build names in DV_APPSERVER_PROGRAM), so that
// the benchmark's resident set is the client's alone; it ends with this object or with the benchmark.
class TServerProcess
{
public:
    explicit TServerProcess(const QStringList &arguments)
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
        probe.close();
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process.start(QStringLiteral(DV_APPSERVER_PROGRAM), QStringList{QStringLiteral("--port"), QString::number(port)} + arguments);
        if (!process.waitForStarted(10000))
            throw Exception(QStringLiteral("the stand-in server did not start"));
        for (int i = 0; i < 300; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, quint16(port));
            if (socket.waitForConnected(200))
                return;
            if (process.state() == QProcess::NotRunning)
                break;
            QThread::msleep(100);
        }
        throw Exception(QStringLiteral("the stand-in server does not listen"));
    }
    ~TServerProcess()
    {
        process.kill();
        process.waitForFinished(5000);
    }
    TServerProcess(const TServerProcess &) = delete;
    TServerProcess &operator=(const TServerProcess &) = delete;

    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/scripts/httpsrvr.dll").arg(port); }

private:
    QProcess process;
    int port = 0;
};
