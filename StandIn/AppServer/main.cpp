#include "Platform/rtl/Exception.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/Gateway.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>

namespace {

TGateway *running = nullptr;

void OnSignal(int)
{
    if (running)
        running->Stop();
}

int Usage()
{
    std::fputs("usage: dalvenor-appserver --port N --db FILE [--host ADDR] [--tls CERT KEY] [--client-ca CA]\n"
               "         [--fault html|500|truncate|slow|pieces|html-reply|broken-reply] [--fault-table NAME] [--reply-kind 0..5] [--compress]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int port = -1;
    QString db, host = QStringLiteral("127.0.0.1"), cert, key, clientCa, fault, faultTable;
    int replyKind = 5;
    bool compress = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        auto next = [&](QString &out) {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        QString value;
        if (a == QLatin1String("--port") && next(value))
            port = value.toInt();
        else if (a == QLatin1String("--db") && next(db)) {
        } else if (a == QLatin1String("--host") && next(host)) {
        } else if (a == QLatin1String("--tls") && next(cert) && next(key)) {
        } else if (a == QLatin1String("--client-ca") && next(clientCa)) {
        } else if (a == QLatin1String("--fault") && next(fault)) {
        } else if (a == QLatin1String("--fault-table") && next(faultTable)) {
        } else if (a == QLatin1String("--reply-kind") && next(value))
            replyKind = value.toInt();
        else if (a == QLatin1String("--compress"))
            compress = true;
        else
            return Usage();
    }
    if (port < 0 || port > 65535 || db.isEmpty() || replyKind < 0 || replyKind > 5)
        return Usage();
    try {
        TAppServer server(db);
        server.SetReplyKind(quint8(replyKind), compress);
        // Every synchronisation reply then carries a damaged packet for that metadata table.
        if (!faultTable.isEmpty())
            server.SetMetadataFault(faultTable);
        TGateway gateway(server);
        if (!cert.isEmpty())
            gateway.EnableTls(cert, key, clientCa);
        static const std::pair<const char *, TGatewayFault> faults[] = {
                {"html", TGatewayFault::Html}, {"500", TGatewayFault::Status500},
                {"truncate", TGatewayFault::Truncated}, {"slow", TGatewayFault::Slow},
                {"pieces", TGatewayFault::Pieces}, {"html-reply", TGatewayFault::HtmlReply},
                {"broken-reply", TGatewayFault::BrokenReply}};
        if (!fault.isEmpty()) {
            bool known = false;
            for (const auto &[name, f] : faults) {
                if (fault == QLatin1String(name)) {
                    gateway.Fault = f;
                    known = true;
                }
            }
            if (!known)
                return Usage();
        }
        const int bound = gateway.Listen(host, port);
        if (bound < 0) {
            std::fprintf(stderr, "dalvenor-appserver: cannot listen on %s:%d\n", qPrintable(host), port);
            return 1;
        }
        std::printf("dalvenor-appserver listening on %s://%s:%d%s\n", gateway.IsTls() ? "https" : "http",
                    qPrintable(host), bound, TGateway::Path);
        std::fflush(stdout);
        running = &gateway;
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        gateway.Run();
        running = nullptr;
    } catch (const Exception &e) {
        std::fprintf(stderr, "dalvenor-appserver: %s\n", e.what());
        return 1;
    }
    return 0;
}
