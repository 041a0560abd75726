/*
 * Runs the outside programs the mail tests depend on and turns their output into values a test can
 * compare. MakeCertificates has to fill the folder before a TMailSinkProcess is built on it,
 * because the sink is started with sink.pem and sink.key from there. The constructor blocks until
 * the sink announces its ports, stops, or 20 seconds pass, so callers check Started first.
 * Messages then lists the stored files, ParseMime turns one into a JSON tree, and Shape condenses
 * that tree into one line.
 */
#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <string>

// Mail messages read by Python's email package, certificates made by openssl, and the mail sink as a child
// process.
namespace MailFixtures {

// When the parser fails or takes over 30 seconds, the test is marked as failed and gets an empty
// object, so later lookups yield empty values.
inline QJsonObject ParseMime(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral(DV_MIME_PARSER), file});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << "mime_tree.py failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// "multipart/related(multipart/alternative(text/plain,text/html),image/png#Element2,application/pdf@a.pdf)"
inline QString Shape(const QJsonObject &part)
{
    QString s = part[QStringLiteral("type")].toString();
    if (part.contains(QStringLiteral("parts"))) {
        QStringList children;
        for (const QJsonValue &c : part[QStringLiteral("parts")].toArray())
            children << Shape(c.toObject());
        return s + QLatin1Char('(') + children.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    // A Content-ID wins over the disposition, so an inline image prints as image/png#Element2 and
    // never with its file name.
    if (part.contains(QStringLiteral("Content-ID")))
        s += QLatin1Char('#') + part[QStringLiteral("Content-ID")].toString();
    else if (part[QStringLiteral("disposition")].toString() == QLatin1String("attachment"))
        s += QLatin1Char('@') + part[QStringLiteral("filename")].toString();
    return s;
}

inline std::string Json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(); }

inline void MakeCertificates(const QString &folder)
{
    QProcess p;
    p.start(QStringLiteral(DV_MAKE_MAIL_CERT), {folder});
    ASSERT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0) << p.readAllStandardError().toStdString();
}

class TMailSinkProcess
{
public:
    TMailSinkProcess(const QString &folder, const QString &certs, const QString &user, const QString &password)
        : folder(folder)
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // The password travels in the environment, which keeps it out of the command line.
        e.insert(QStringLiteral("DV_MAILSINK_PASSWORD"), password);
        process.setProcessEnvironment(e);
        process.start(QStringLiteral(DV_MAILSINK_EXE),
                      {QStringLiteral("--folder"), folder, QStringLiteral("--cert"), certs + QStringLiteral("/sink.pem"),
                       QStringLiteral("--key"), certs + QStringLiteral("/sink.key"), QStringLiteral("--user"), user});
        QDeadlineTimer deadline(20000);
        // Waiting in 200 ms slices lets the loop notice early that the process has died.
        while (!deadline.hasExpired() && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(200);
            stdoutText += QString::fromUtf8(process.readAllStandardOutput());
            const qsizetype at = stdoutText.indexOf(QLatin1String("listening "));
            // Output can arrive in pieces, so the ports are read only once the line is complete.
            // "listening 25" keeps waiting; "listening 2525 4650" with its newline gives 2525 and
            // 4650.
            if (at >= 0 && stdoutText.indexOf(QLatin1Char('\n'), at) > 0) {
                const QStringList parts = stdoutText.mid(at).section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(' '));
                // A missing or unreadable number becomes 0, which Started reports as not started.
                port = parts.value(1).toUShort();
                tlsPort = parts.value(2).toUShort();
                break;
            }
        }
    }
    ~TMailSinkProcess()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(2000);
    }
    bool Started() const { return port != 0 && tlsPort != 0; }
    quint16 Port() const { return port; }
    quint16 TlsPort() const { return tlsPort; }
    // The messages written so far, oldest first; waits a little for a message in flight.
    QStringList Messages()
    {
        QThread::msleep(100);
        QStringList files;
        // The order is that of the file names, so it matches arrival only while the sink's names
        // sort by time.
        for (const QString &f : QDir(folder).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name))
            files << folder + QLatin1Char('/') + f;
        return files;
    }
    QString Output()
    {
        process.waitForReadyRead(50);
        // Standard error accumulates across calls; stdoutText holds only what was read during
        // start-up.
        errText += QString::fromUtf8(process.readAllStandardError());
        return stdoutText + errText;
    }

private:
    QString folder;
    QProcess process;
    QString stdoutText, errText;
    quint16 port = 0, tlsPort = 0;
};

} // namespace MailFixtures
