/*
 * Makes the program the user's handler for dv: links and passes each link to a client that is
 * already running. Registration writes a shell command into the registry store and, if asked, a
 * desktop entry with its default in mimeapps.list, so that opening a link starts the program with
 * that link as its argument. Such a start looks for client pipes, probes them in turn, and appends
 * what it gathered to the log. The log's path, kept in the user's settings key, is the state that
 * registering and dispatching share.
 */
#include "StandIn/LinkDispatcher/LinkDispatcher.h"

#include "Platform/os/LocalPipes.h"
#include "Platform/os/Registry.h"
#include "Platform/rtl/AnsiText.h"
#include "Platform/rtl/Exception.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Serves both as the name of the file that is written and as the value in mimeapps.list, so the
// two cannot drift apart.
constexpr const char *kDesktopFile = "dalvenor-linkdispatcher.desktop";
constexpr const char *kSchemeMime = "x-scheme-handler/dv";
// A client answers INFO from its message loop at once; a busy one is passed over.
constexpr int kClientAnswerMs = 2000;

// A value of a desktop entry's Exec key: quoted, with the characters the quoting reserves escaped, and the
// escapes of the string type doubled.
QString ExecArgument(const QString &text)
{
    // Two layers of escaping, in this order: first the quoting puts a backslash before a reserved
    // character, then the string type doubles every backslash. So a$b becomes a\$b and then a\\$b,
    // and a single backslash ends up as four. The outer quotes are added last and stay unescaped.
    QString quoted;
    // A "%" would start a field code.
    const QString fields = QString(text).replace(QLatin1Char('%'), QStringLiteral("%%"));
    for (QChar c : fields) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Replaces the file as a whole: QSaveFile writes to a temporary file and renames it on commit, so
// a failed write leaves the previous content, which matters for the user's own mimeapps.list.
void WriteTextFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw Exception(QStringLiteral("%1 could not be written: %2").arg(path, file.errorString()));
}

// The user's mimeapps.list with the scheme's default set to the desktop entry; other lines stay.
QByteArray DefaultApplicationsText(const QByteArray &old)
{
    const QByteArray entry = QByteArray(kSchemeMime) + '=' + kDesktopFile;
    // A text ending in a newline splits into a last empty piece, which is dropped because the join
    // adds that newline again. An empty text gives no lines at all and falls through to the branch
    // that appends the section.
    QList<QByteArray> lines = old.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    qsizetype section = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray l = lines[i].trimmed();
        if (l == "[Default Applications]") {
            section = i;
        } else if (section >= 0 && l.startsWith('[')) {
            // The next section header ends the search, so an equal key under another header, such
            // as added associations, is left alone.
            break;
        } else if (section >= 0 && l.startsWith(QByteArray(kSchemeMime) + '=')) {
            lines[i] = entry;
            return lines.join('\n') + '\n';
        }
    }
    if (section < 0) {
        lines << "[Default Applications]" << entry;
    } else {
        lines.insert(section + 1, entry);
    }
    return lines.join('\n') + '\n';
}

} // namespace

QString DispatcherDesktopEntry(const QString &program)
{
    // Both values go in through one arg call, which does not search inserted text for markers
    // again, so a program path holding a percent sign and a digit stays intact. The %u is no
    // numbered marker and survives as the field code that receives the link.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=dv link dispatcher\n"
                          "Comment=Opens dv: links in the running client\n"
                          "Exec=%1 %u\n"
                          "NoDisplay=true\n"
                          "Terminal=false\n"
                          "MimeType=%2;\n")
            .arg(ExecArgument(program), QLatin1String(kSchemeMime));
}

void RegisterLinkDispatcher(const QString &program, const QString &logFile, bool desktopEntry)
{
    TRegistry classes(HKEY_CLASSES_ROOT);
    if (!classes.OpenKey(QStringLiteral("\\dv"), true))
        throw Exception(QStringLiteral("The key dv of the classes tree cannot be written."));
    classes.WriteString(QString(), QStringLiteral("URL:dv Protocol"));
    // By the Windows convention the presence of this value marks the class as a URL scheme; its
    // content is not used.
    classes.WriteString(QStringLiteral("URL Protocol"), QString());
    if (!classes.OpenKey(QLatin1String(kDispatcherCommandKey), true))
        throw Exception(QStringLiteral("The key dv\\shell\\open\\command cannot be written."));
    // Here %1 is literal text for the shell to fill with the link. The quotes around both parts
    // keep a path with spaces whole and deliver the link as one argument, which DispatchLink
    // insists on.
    classes.WriteString(QString(), QLatin1Char('"') + program + QStringLiteral("\" \"%1\""));

    TRegistry user(HKEY_CURRENT_USER);
    if (!user.OpenKey(QLatin1String(kDispatcherSettingsKey), true))
        throw Exception(QStringLiteral("The dispatcher's settings key cannot be written."));
    // A registration without a log (an installed package's own) keeps the log the user set up.
    if (!logFile.isEmpty())
        user.WriteString(QStringLiteral("LogFile"), logFile);

    if (!desktopEntry)
        return;
    // The entry is written before the default that names it, so mimeapps.list does not point to a
    // file that failed to be written.
    const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    WriteTextFile(applications + QLatin1Char('/') + QLatin1String(kDesktopFile), DispatcherDesktopEntry(program).toUtf8());
    const QString mimeApps =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
    // When there is no mimeapps.list yet, old stays empty and the new file holds just the section
    // and its entry.
    QByteArray old;
    QFile existing(mimeApps);
    if (existing.open(QIODevice::ReadOnly))
        old = existing.readAll();
    WriteTextFile(mimeApps, DefaultApplicationsText(old));
}

QString DispatcherLogFile()
{
    TRegistry user(HKEY_CURRENT_USER);
    if (user.OpenKeyReadOnly(QLatin1String(kDispatcherSettingsKey))) {
        const QString log = user.ReadString(QStringLiteral("LogFile"));
        if (!log.isEmpty())
            return log;
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Dalvenor/Log/linkdispatcher.log");
}

void AppendDispatcherLog(const QStringList &lines)
{
    const QString path = DispatcherLogFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw Exception(QStringLiteral("The log %1 cannot be written: %2").arg(path, file.errorString()));
    // One stamp is taken for the whole call, so the lines of one start carry the same time and can
    // be recognised as a group.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss.zzz"));
    QByteArray text;
    for (const QString &line : lines)
        text += (stamp + QLatin1Char(' ') + line + QLatin1Char('\n')).toUtf8();
    if (file.write(text) != text.size())
        throw Exception(QStringLiteral("The log %1 cannot be written: %2").arg(path, file.errorString()));
}

int DispatchLink(const QStringList &arguments)
{
    // The lines are collected here and written once on each way out, so a start appears in the log
    // together with its outcome.
    QStringList lines{QStringLiteral("started with %1 argument(s)").arg(arguments.size())};
    // The argument's text is inserted last, so percent escapes in a link, such as %20, are not
    // taken for markers by a later arg call.
    for (qsizetype i = 0; i < arguments.size(); ++i)
        lines << QStringLiteral("argument %1: %2").arg(i + 1).arg(arguments[i]);
    if (arguments.size() != 1) {
        lines << QStringLiteral("a start takes one link; nothing handed on");
        AppendDispatcherLog(lines);
        return 2;
    }
    const QString &link = arguments.first();
    for (const QString &pipe : FindLocalPipes(QStringLiteral("dv_client_pipe-"))) {
        QByteArray info;
        // INFO is a probe: a pipe that fails or returns nothing is skipped before the link is sent
        // to it, and the answer later names the client in the log.
        if (!LocalPipeRequest(pipe, ToAnsi(QStringLiteral("INFO ")), kClientAnswerMs, info) || info.isEmpty())
            continue;
        QByteArray none;
        QString error;
        if (LocalPipeRequest(pipe, ToAnsi(QStringLiteral("LINK ") + link), kClientAnswerMs, none, &error)) {
            lines << QStringLiteral("handed to %1 (%2)").arg(pipe, FromAnsi(info));
            AppendDispatcherLog(lines);
            return 0;
        }
        // A client that answered the probe but failed on LINK does not end the search; the next
        // pipe is tried. If each one fails, the result is 1, the same as with no client at all.
        lines << QStringLiteral("%1 did not take the link: %2").arg(pipe, error);
    }
    lines << QStringLiteral("no running client answered; the link was not handed on");
    AppendDispatcherLog(lines);
    return 1;
}
