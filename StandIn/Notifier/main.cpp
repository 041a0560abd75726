#include "StandIn/Notifier/NotifierService.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <thread>

#include <pthread.h>

int main(int argc, char **argv)
{
    // Stopping takes locks, which a signal handler must not: the stop signals are blocked in every
    // thread (set before any starts) and taken by a thread of their own.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int port = -1;
    QString host = QStringLiteral("127.0.0.1");
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--port") && i + 1 < args.size())
            port = args[++i].toInt();
        else if (args[i] == QLatin1String("--host") && i + 1 < args.size())
            host = args[++i];
        else {
            std::fputs("usage: dalvenor-notifier --port N [--host ADDR]\n"
                       "  POST http://ADDR:N/post?session=ID posts a notification for a session.\n",
                       stderr);
            return 2;
        }
    }
    if (port < 0) {
        std::fputs("usage: dalvenor-notifier --port N [--host ADDR]\n", stderr);
        return 2;
    }
    TNotifierService service;
    if (service.Listen(host, port) < 0) {
        std::fprintf(stderr, "dalvenor-notifier: cannot listen on %s:%d (is the port in use by another program?)\n",
                     qPrintable(host), port);
        return 1;
    }
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        service.Stop();
    });
    std::printf("%s\n", qPrintable(service.Url(host)));
    std::fflush(stdout);
    service.Run();
    // Served to the end without a signal: wake the stopper so that it can be joined.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return 0;
}
