#include "StandIn/Notifier/NotifierService.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>

namespace {

TNotifierService *running = nullptr;

void OnSignal(int)
{
    if (running)
        running->Stop();
}

} // namespace

int main(int argc, char **argv)
{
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
        std::fprintf(stderr, "cannot listen on %s:%d\n", qPrintable(host), port);
        return 1;
    }
    running = &service;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("%s\n", qPrintable(service.Url(host)));
    std::fflush(stdout);
    service.Run();
    return 0;
}
