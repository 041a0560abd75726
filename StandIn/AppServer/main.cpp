/*
 * Starts the application server from its command line and serves until SIGINT or SIGTERM. The
 * options are first gathered in local variables and checked, then applied to a TAppServer on the
 * database file and to the TGateway that listens in front of it. Exit code 2 means a wrong command
 * line, 1 a missing key or a failure to start or run, and 0 help or a normal end. The signal
 * handler reaches the gateway through a file-wide pointer, set just before the gateway runs.
 */
#include "Platform/rtl/Exception.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/Gateway.h"

#include <QCoreApplication>
#include <QStringList>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// A signal handler receives only the signal number, so the gateway it has to stop is kept here;
// null means there is nothing to stop yet.
TGateway *running = nullptr;

void OnSignal(int)
{
    if (running)
        running->Stop();
}

// Help that was asked for goes to stdout, help after a wrong command line to stderr.
void PrintUsage(FILE *out)
{
    // A default-constructed set of limits supplies the bracketed numbers, so the text follows the
    // defaults. The arguments must keep the order and types of the placeholders: the qint64 casts
    // are there because %lld needs a long long whatever type count() returns.
    const TGatewayLimits g;
    std::fprintf(out,
                 "usage: dalvenor-appserver --port N --db FILE [--host ADDR] [--tls CERT KEY] [--client-ca CA]\n"
                 "         [--fault html|500|truncate|slow|pieces|html-reply|broken-reply] [--fault-table NAME]\n"
                 "         [--reply-kind 0..5] [--compress] [--files FOLDER] [limits]\n"
                 "         [--login-fault appcert|abandon|askpassword|redirect[=URL]|redirect-always[=URL]|update]\n"
                 "--files: the folder whose files GetFile hands out (packages, check-AddIns.txt)\n"
                 "--scenario FILE: scripted dialogues (a JSON array of steps); --demo-scenarios: the database's own\n"
                 "The log-in passwords are read with the text cipher key in DV_STRING_CIPHER_KEY (the client's).\n"
                 "Limits, each connection and client alike (default in brackets):\n"
                 "  --threads N            threads serving requests [%d]; idle connections hold none\n"
                 "  --request-time MS      a request, head and body, must arrive within this [%lld]\n"
                 "  --idle-time MS         a connection waits this long for its next request [%lld]\n"
                 "  --keep-alive N         requests on one connection [%d]\n"
                 "  --max-body BYTES       a request body, with a length or chunked [%lld]\n"
                 "  --objects-per-connection N  server objects one connection holds at once [%d]\n"
                 "  --objects-per-peer N   server objects one address holds at once [%d]\n"
                 "  --object-idle MS       an object unused this long is freed [%lld]\n"
                 "  --session-idle MS      a session without requests this long expires [%lld]\n"
                 "  --login-delay MS MAX   a failed log-in's reply waits MS, doubling per failure of the user\n"
                 "                         or the address, up to MAX [%lld %lld]\n",
                 g.Threads, qint64(g.RequestTime.count()), qint64(g.IdleTime.count()), g.KeepAliveRequests,
                 qint64(g.MaxBodyBytes), g.ObjectsPerConnection, g.ObjectsPerPeer, qint64(g.ObjectIdleTime.count()),
                 qint64(TAppServer::DefaultSessionIdleLimit.count()), qint64(TAppServer::DefaultFirstLoginDelay.count()),
                 qint64(TAppServer::DefaultLastLoginDelay.count()));
}

// Returns the exit code, so that main can leave with "return Usage()" from any check.
int Usage()
{
    PrintUsage(stderr);
    return 2;
}

// Why a port cannot be bound, in the system's words; the HTTP library keeps them to itself. The host is
// resolved as the server resolves it, so that a name ("localhost") is probed like an address.
QString BindError(const QString &host, int port)
{
    addrinfo hints{};
    // Lets the host be an IPv4 or an IPv6 address, or a name for either.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found) != 0 || !found)
        return QStringLiteral("the address cannot be used");
    // Stays the answer when the probe below binds without trouble, for example because the port
    // has become free in the meantime.
    QString reason = QStringLiteral("the address cannot be used");
    // Only the first address found is probed.
    const int sock = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (sock < 0) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
    } else {
        // Without this, connections of an earlier run that are still closing could make a free
        // port look taken.
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // errno is read before close, which may overwrite it.
        if (::bind(sock, found->ai_addr, found->ai_addrlen) != 0)
            reason = errno == EADDRINUSE ? QStringLiteral("the port is in use by another program (another server?)")
                                         : QString::fromLocal8Bit(std::strerror(errno));
        ::close(sock);
    }
    ::freeaddrinfo(found);
    return reason;
}

// Every waiting connection is an open file; the soft limit would refuse them long before the server is busy.
void RaiseOpenFileLimit()
{
    rlimit limit{};
    // Raising the soft limit up to the hard one needs no privileges. A failure is ignored: the
    // server then runs with the limit it was given.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // An impossible port, so that a command line without --port fails the range check below.
    int port = -1;
    // Without --host only programs on this machine can connect.
    QString db, host = QStringLiteral("127.0.0.1"), cert, key, clientCa, fault, faultTable, files, loginFault;
    QStringList scenarioFiles;
    bool demoScenarios = false;
    int replyKind = 5;
    bool compress = false;
    TGatewayLimits limits;
    // Kept as plain numbers until the server exists and can take them.
    qint64 sessionIdle = TAppServer::DefaultSessionIdleLimit.count(),
           loginDelay = TAppServer::DefaultFirstLoginDelay.count(),
           loginDelayMax = TAppServer::DefaultLastLoginDelay.count();
    bool numbersOk = true;
    // Converts a number and remembers a bad one instead of stopping: numbersOk, once false, stays
    // false, and the check after the loop shows the usage. With "--threads 0" the text converts,
    // but 0 is below the minimum of 1, so the command line is refused.
    auto number = [&](const QString &text, qint64 min) {
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        numbersOk = numbersOk && ok && n >= min;
        return n;
    };
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        // Takes the following argument as the option's value and moves i past it. At the end of
        // the line it returns false, the option's condition fails and the chain falls through to
        // the usage text. The value is not examined: "--db --compress" names a database
        // "--compress".
        auto next = [&](QString &out) {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        QString value;
        // Branches with an empty body have done their work in the condition, where next writes
        // straight into the variable. A repeated option overwrites its earlier value, except
        // --scenario, which collects.
        if (a == QLatin1String("--port") && next(value))
            port = value.toInt();
        else if (a == QLatin1String("--db") && next(db)) {
        } else if (a == QLatin1String("--host") && next(host)) {
        } else if (a == QLatin1String("--tls") && next(cert) && next(key)) {
        } else if (a == QLatin1String("--client-ca") && next(clientCa)) {
        } else if (a == QLatin1String("--fault") && next(fault)) {
        } else if (a == QLatin1String("--fault-table") && next(faultTable)) {
        } else if (a == QLatin1String("--files") && next(files)) {
        } else if (a == QLatin1String("--login-fault") && next(loginFault)) {
        } else if (a == QLatin1String("--reply-kind") && next(value))
            replyKind = value.toInt();
        else if (a == QLatin1String("--compress"))
            compress = true;
        else if (a == QLatin1String("--threads") && next(value))
            limits.Threads = int(number(value, 1));
        else if (a == QLatin1String("--request-time") && next(value))
            limits.RequestTime = std::chrono::milliseconds(number(value, 1));
        else if (a == QLatin1String("--idle-time") && next(value))
            limits.IdleTime = std::chrono::milliseconds(number(value, 1));
        else if (a == QLatin1String("--keep-alive") && next(value))
            limits.KeepAliveRequests = int(number(value, 1));
        else if (a == QLatin1String("--max-body") && next(value))
            limits.MaxBodyBytes = number(value, 16);
        else if (a == QLatin1String("--objects-per-connection") && next(value))
            limits.ObjectsPerConnection = int(number(value, 1));
        else if (a == QLatin1String("--objects-per-peer") && next(value))
            limits.ObjectsPerPeer = int(number(value, 1));
        else if (a == QLatin1String("--object-idle") && next(value))
            limits.ObjectIdleTime = std::chrono::milliseconds(number(value, 1));
        else if (a == QLatin1String("--session-idle") && next(value))
            sessionIdle = number(value, 1);
        else if (a == QLatin1String("--login-delay") && next(value)) {
            // The first number must be converted before the next call, which reuses value for the
            // second. Zero is accepted for both, unlike the other time limits, which start at 1.
            loginDelay = number(value, 0);
            if (!next(value))
                return Usage();
            loginDelayMax = number(value, 0);
        } else if (a == QLatin1String("--scenario") && next(value)) {
            scenarioFiles << value;
        } else if (a == QLatin1String("--demo-scenarios")) {
            demoScenarios = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            // Ends at once, so options after --help are not looked at and no database or key is
            // needed.
            PrintUsage(stdout);
            return 0;
        } else
            return Usage();
    }
    // The port and the database have no usable default, so leaving either out ends here. Port 0
    // passes, as do 4096 threads; 4097 do not.
    if (port < 0 || port > 65535 || db.isEmpty() || replyKind < 0 || replyKind > 5 || !numbersOk ||
        limits.Threads > 4096)
        return Usage();
    // An empty variable counts as unset. The command line itself was right, so the exit code is 1
    // and the usage is not shown.
    if (qgetenv("DV_STRING_CIPHER_KEY").isEmpty()) {
        std::fputs("dalvenor-appserver: DV_STRING_CIPHER_KEY is not set. The server reads the log-in passwords with this\n"
                   "text cipher key; set it to the same text as the client's (./run demo makes one in build/demo/cipher.key).\n",
                   stderr);
        return 1;
    }
    // Comes before the gateway listens, so that the raised limit already holds for its first
    // connections.
    RaiseOpenFileLimit();
    try {
        TAppServer server(db);
        server.SetReplyKind(quint8(replyKind), compress);
        server.SetFilesFolder(files);
        if (demoScenarios)
            server.Scenarios().LoadDatabase(server.Db());
        for (const QString &file : scenarioFiles)
            server.Scenarios().LoadFile(file);
        // Called without the option too, then with an empty text. The server decides which names
        // it knows, so a wrong one is noticed only here, after the database and scenarios were
        // loaded.
        if (!server.SetLoginFault(loginFault))
            return Usage();
        server.SetSessionIdleLimit(std::chrono::milliseconds(sessionIdle));
        server.SetLoginDelays(std::chrono::milliseconds(loginDelay), std::chrono::milliseconds(loginDelayMax));
        // Every synchronisation reply then carries a damaged packet for that metadata table.
        if (!faultTable.isEmpty())
            server.SetMetadataFault(faultTable);
        // Declared after the server it works on, so it is destroyed first.
        TGateway gateway(server);
        gateway.SetLimits(limits);
        // --tls fills the certificate and key together, so testing one is enough. The client CA is
        // passed on only here and has no effect without --tls.
        if (!cert.isEmpty())
            gateway.EnableTls(cert, key, clientCa);
        // The names must match those listed for --fault in the usage text.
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
            // A mistyped name ends the program; otherwise a test would run without the fault it
            // asked for.
            if (!known)
                return Usage();
        }
        // A negative result means failure; otherwise it is the port that the line below reports.
        const int bound = gateway.Listen(host, port);
        if (bound < 0) {
            std::fprintf(stderr, "dalvenor-appserver: cannot listen on %s:%d: %s\n", qPrintable(host), port,
                         qPrintable(BindError(host, port)));
            return 1;
        }
        std::printf("dalvenor-appserver listening on %s://%s:%d%s\n", gateway.IsTls() ? "https" : "http",
                    qPrintable(host), bound, TGateway::Path);
        // Output to a pipe or file is buffered and Run does not return until the gateway stops, so
        // without the flush a script waiting for this line would not see it.
        std::fflush(stdout);
        // Set before the handlers are installed, so that the first signal they catch finds a
        // gateway to stop.
        running = &gateway;
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        gateway.Run();
        // The handlers stay installed while the gateway is destroyed at the end of this block; a
        // late signal must find null, not a dead object.
        running = nullptr;
    } catch (const Exception &e) {
        std::fprintf(stderr, "dalvenor-appserver: %s\n", e.what());
        return 1;
    }
    return 0;
}
