/*
 * Runs the newer server's HTTP front from the command line, on the database file of --db, with the
 * B2B service beside it when both of its options are given. The arguments are read first, and a
 * bad set ends with the usage text and exit code 2. Then the front is configured, the B2B service
 * is started, and the front binds its port and serves on the main thread until it is stopped. TLS
 * and proxy settings must reach the front before it listens. A failed bind or a caught exception
 * gives exit code 1.
 */
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/NewerServer/NewerServerB2B.h"
#include "StandIn/NewerServer/NewerServerFront.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

// std::signal takes a plain function without captures, so the handler reaches the front through
// this global.
TNewerServerFront *running = nullptr;

void OnSignal(int)
{
    if (running)
        running->Stop();
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: dalvenor-newerserver --port N --db FILE [--host ADDR] [--tls CERT KEY] [--client-ca CA]\n"
                 "         [--files FOLDER] [--proxy USER PASSWORD] [--notifier] [--push-after SECONDS EVENT]\n"
                 "         [--b2b-port N --b2b-files FOLDER]\n"
                 "The newer server's HTTP front on the application server's database (the same file as\n"
                 "dalvenor-appserver's). --proxy answers as a proxy: 407 until Basic credentials come.\n"
                 "--notifier switches the notifier on at log-in; --push-after pushes EVENT to the notification\n"
                 "streams that many seconds after each log-in. --b2b-port serves the B2B service over HTTPS with\n"
                 "the certificates of --b2b-files (server.pem/.key, ca.pem, bank.pem/.key, user.pem) and the\n"
                 "subject area \"TEST\" (signed, zipped, encrypted).\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString host = QStringLiteral("127.0.0.1"), db, cert, key, clientCa, files, proxyUser, proxyPassword;
    int port = -1, pushAfter = 0, b2bPort = -1;
    QString b2bFiles;
    bool notifier = false;
    QString pushEvent;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        // Takes the following argument and moves i onto it, so that the loop does not read a value
        // as an option. At the end of the list it gives an empty text: a trailing "--db" then
        // fails the check after the loop, while a trailing "--port" reads as 0, any free port.
        auto next = [&]() -> QString { return i + 1 < args.size() ? args[++i] : QString(); };
        if (a == QLatin1String("--port"))
            port = next().toInt();
        else if (a == QLatin1String("--db"))
            db = next();
        else if (a == QLatin1String("--host"))
            host = next();
        else if (a == QLatin1String("--tls")) {
            cert = next();
            key = next();
        } else if (a == QLatin1String("--client-ca"))
            clientCa = next();
        else if (a == QLatin1String("--b2b-port"))
            b2bPort = next().toInt();
        else if (a == QLatin1String("--b2b-files"))
            b2bFiles = next();
        else if (a == QLatin1String("--files"))
            files = next();
        else if (a == QLatin1String("--proxy")) {
            proxyUser = next();
            proxyPassword = next();
        } else if (a == QLatin1String("--notifier"))
            notifier = true;
        else if (a == QLatin1String("--push-after")) {
            pushAfter = next().toInt();
            pushEvent = next();
            // Zero is refused because it stands for no push at all; a text that is no number reads
            // as 0 and ends here too.
            if (pushAfter <= 0 || pushEvent.isEmpty())
                return Usage();
        } else
            return Usage();
    }
    // The B2B options go together: with a port and no folder the comparison is true != false and
    // the usage is shown, with neither it is false != false and the program goes on.
    if (port < 0 || db.isEmpty() || (b2bPort >= 0) != !b2bFiles.isEmpty())
        return Usage();
    try {
        // The front keeps a reference to this server, so the server is declared first and
        // destroyed last.
        TAppServer server(db);
        TNewerServerFront front(server);
        // A client CA counts only together with --tls, since without a certificate the front stays
        // on plain HTTP.
        if (!cert.isEmpty())
            front.EnableTls(cert, key, clientCa);
        if (!proxyUser.isEmpty())
            front.RequireProxyCredentials(proxyUser, proxyPassword);
        front.SetFilesFolder(files);
        if (notifier)
            front.SetNotifierEnabled(QStringLiteral("True"));
        // Seconds become milliseconds here: --push-after 5 hands over 5000.
        if (pushAfter > 0)
            front.SetPushAfterLogin(pushAfter * 1000, pushEvent);
        // Declared outside the block so that the service lives on while the front runs; it stays
        // null without --b2b-port.
        std::unique_ptr<TNewerServerB2B> b2b;
        if (b2bPort >= 0) {
            const QString f = b2bFiles + QLatin1Char('/');
            b2b = std::make_unique<TNewerServerB2B>(TNewerServerB2B::TFiles{
                    f + QStringLiteral("server.pem"), f + QStringLiteral("server.key"), f + QStringLiteral("ca.pem"),
                    f + QStringLiteral("bank.pem"), f + QStringLiteral("bank.key"), f + QStringLiteral("user.pem"),
                    f + QStringLiteral("work")});
            b2b->SetSubjectArea(QStringLiteral("TEST"), {true, true, true});
            const int b2bBound = b2b->Listen(host, b2bPort);
            if (b2bBound < 0) {
                std::fprintf(stderr, "dalvenor-newerserver: cannot listen on %s:%d for B2B\n", qPrintable(host), b2bPort);
                return 1;
            }
            b2b->Start();
            std::printf("dalvenor-newerserver B2B listening on %s:%d\n", qPrintable(host), b2bBound);
        }
        const int bound = front.Listen(host, port);
        if (bound < 0) {
            std::fprintf(stderr, "dalvenor-newerserver: cannot listen on %s:%d\n", qPrintable(host), port);
            return 1;
        }
        std::printf("dalvenor-newerserver listening on %s:%d\n", qPrintable(host), bound);
        // Output to a pipe is held in a buffer, and Run blocks: without the flush a program
        // waiting for the port would not see these lines.
        std::fflush(stdout);
        running = &front;
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        front.Run();
        running = nullptr;
        if (b2b)
            b2b->Stop();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "dalvenor-newerserver: %s\n", e.what());
        return 1;
    }
    return 0;
}
