/*
 * Runs a mail sink as a command-line program. The options fill a settings object, the password
 * joins it from the environment, and the sink starts before the event loop that then keeps the
 * process alive. Bad usage ends with exit code 2 and a failed start with 1, the reason going to
 * stderr.
 */
#include "StandIn/MailSink/MailSink.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    TMailSinkSettings settings;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool hasValue = i + 1 < args.size();
        // The ++i inside a branch takes the value along with its option, so the loop goes on after
        // both. An option in last place has no value, fails hasValue and ends in the usage text.
        if (a == QLatin1String("--folder") && hasValue)
            settings.Folder = QFileInfo(args[++i]).absoluteFilePath();
        else if (a == QLatin1String("--port") && hasValue)
            settings.Port = quint16(args[++i].toUInt());
        else if (a == QLatin1String("--tls-port") && hasValue)
            settings.TlsPort = quint16(args[++i].toUInt());
        else if (a == QLatin1String("--cert") && hasValue)
            settings.CertificateFile = args[++i];
        else if (a == QLatin1String("--key") && hasValue)
            settings.KeyFile = args[++i];
        else if (a == QLatin1String("--user") && hasValue)
            settings.User = args[++i];
        else if (a == QLatin1String("--max-size") && hasValue)
            settings.MaxMessageSize = args[++i].toLongLong();
        else {
            std::fputs("usage: dalvenor-mailsink --folder DIR [--port N] [--tls-port N] [--cert PEM --key PEM]\n"
                       "                         [--user NAME] [--max-size BYTES]\n"
                       "  The user's password comes from DV_MAILSINK_PASSWORD, never from the command line.\n"
                       "  Listens on 127.0.0.1 only; port 0 (the default) takes a free port. Prints\n"
                       "  \"listening <smtp port> <smtps port>\" once it takes mail.\n",
                       stderr);
            return 2;
        }
    }
    settings.Password = qEnvironmentVariable("DV_MAILSINK_PASSWORD");
    if (!settings.User.isEmpty() && settings.Password.isEmpty()) {
        std::fputs("dalvenor-mailsink: --user needs DV_MAILSINK_PASSWORD\n", stderr);
        return 2;
    }
    TMailSink sink(settings);
    try {
        sink.Start();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "dalvenor-mailsink: %s\n", e.what());
        return 1;
    }
    std::printf("listening %u %u\n", unsigned(sink.Port()), unsigned(sink.TlsPort()));
    // A pipe makes stdout block-buffered and exec() does not return while the sink serves, so
    // without the flush a waiting parent process would not get the ports.
    std::fflush(stdout);
    return app.exec();
}
