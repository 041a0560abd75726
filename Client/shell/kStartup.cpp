/*
 * Scans the command line before any window opens and decides whether the program goes on to its
 * log-in or hands existing files to the registered link dispatcher. ScanCommandLine sorts each
 * argument into option, file or profile word; ProcessCommandLine acts on the result, and
 * ForwardToDispatcher builds the link and starts the dispatcher on its own. What counts as a known
 * option rests on the shared table, searched through TableOption and MatchSwitch. The one piece of
 * state is the terminated flag, which TerminateApplication sets and ResetApplicationTerminated
 * clears.
 */
#include "Client/shell/kStartup.h"

#include "Client/helpers/kOptionTables.h"
#include "Platform/os/Registry.h"
#include "Platform/rtl/AnsiText.h"
#include "Platform/rtl/Exception.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaObject>
#include <QProcess>

namespace {

using O = TCommandLineOption;

// Spelled in upper case because MatchSwitch compares exactly and SwitchText has already
// upper-cased what the user typed.
const char *const DebugSwitches[] = {"DEBUG", "DEBUGMODE"};

bool terminated = false;

// A path as the user types it: a folder separator of either kind, or an extension.
bool LooksLikePath(const QString &argument)
{
    // A word without any of these, such as Sales, stays a profile word even when a file of that
    // name lies in the current folder.
    return argument.contains(QLatin1Char('\\')) || argument.contains(QLatin1Char('/')) ||
           argument.contains(QLatin1Char('.'));
}

bool NamesExistingFile(const QString &argument)
{
    const QFileInfo fi(argument);
    return fi.exists() && !fi.isDir();
}

// Drops the first character unchecked, through SwitchText, so callers first make sure that it is a
// "-" or "/". The first group with a matching spelling wins.
TCommandLineOption TableOption(const QString &argument)
{
    const QByteArray text = SwitchText(argument);
    for (const TCommandLineOptionSpelling &group : CommandLineOptionTable())
        if (MatchSwitch(text, group.Spellings, int(group.Spellings.size()) - 1))
            return group.Option;
    return O::None;
}

} // namespace

bool IsCommandLineOption(const QString &argument)
{
    if (argument.startsWith(QLatin1Char('-')))
        return true;
    if (!argument.startsWith(QLatin1Char('/')))
        return false;
    // Absolute paths begin with "/" here: an existing file or folder is a path unless the table names the
    // word.
    return TableOption(argument) != O::None || !QFileInfo::exists(argument);
}

bool MatchSwitch(const QByteArray &option, std::span<const char *const> group, int lastIndex)
{
    // Both bounds apply: a lastIndex past the group is harmless, and -1, as an empty group gives
    // in TableOption, matches nothing.
    for (int i = 0; i <= lastIndex && i < int(group.size()); ++i)
        if (option == group[size_t(i)])
            return true;
    return false;
}

bool LoginMatchSwitch(const QByteArray &option, std::span<const char *const> group, int lastIndex)
{
    return MatchSwitch(option, group, lastIndex);
}

std::span<const char *const> LoginDebugSwitches() { return DebugSwitches; }

QByteArray SwitchText(const QString &argument)
{
    QByteArray text = ToAnsi(argument.mid(1));
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

TCommandLineOption MatchCommandLineOption(const QString &argument)
{
    // Without the check, TableOption would cut the first letter of a bare word, and xEXIT would be
    // read as EXIT.
    return IsCommandLineOption(argument) ? TableOption(argument) : O::None;
}

bool OptionTakesValue(TCommandLineOption option)
{
    switch (option) {
    case O::User:
    case O::Language:
    case O::Server:
    case O::Link:
    case O::SecureServerURL:
    case O::Application:
    case O::ServerURL:
    case O::TLS:
    case O::Database:
    case O::DefaultColor:
    case O::DatabaseServer:
    case O::Project:
    case O::Only:
    case O::Proxy:
    case O::InstallAppCert:
    case O::InstallRootCACert:
    case O::InstallSubCACert:
        return true;
    default:
        return false;
    }
}

TStartupScan ScanCommandLine(const QStringList &arguments)
{
    TStartupScan scan;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (IsCommandLineOption(argument)) {
            const TCommandLineOption option = TableOption(argument); // known to be an option
            // The value is skipped so that it is not taken for a file or the profile word. An
            // option followed by another option gets no value, and the second one is still
            // scanned.
            if (OptionTakesValue(option) && i + 1 < arguments.size() && !IsCommandLineOption(arguments[i + 1]))
                ++i;
            if (option == O::Exit)
                scan.Exit = true;
        } else if (LooksLikePath(argument) && NamesExistingFile(argument)) {
            scan.FileArgs += QStringLiteral("&FileName=<") + argument + QLatin1Char('>');
        } else {
            scan.App = argument.section(QLatin1Char(';'), 0, 0);
        }
    }
    return scan;
}

QString DispatcherLink(const QString &App, const QString &FileArgs)
{
    if (!App.isEmpty())
        return QStringLiteral("dv:?App=") + App + QStringLiteral("&ActionType=3") + FileArgs;
    return QStringLiteral("dv:?ActionType=3") + FileArgs;
}

QString DispatcherProgram(const QString &command)
{
    // For example, "/opt/my app/run" %1 in quotes gives /opt/my app/run; without the quotes it
    // would be cut to /opt/my.
    if (command.startsWith(QLatin1Char('"')))
        return command.section(QLatin1Char('"'), 1, 1);
    return command.section(QLatin1Char(' '), 0, 0);
}

bool ProcessCommandLine() { return ProcessCommandLine(QCoreApplication::arguments().mid(1)); }

bool ProcessCommandLine(const QStringList &arguments)
{
    const TStartupScan scan = ScanCommandLine(arguments);
    // EXIT does not keep files from being forwarded. With EXIT and no files the result is still
    // false, so the caller learns of the request from ApplicationTerminated.
    if (scan.Exit)
        TerminateApplication();
    if (scan.FileArgs.isEmpty())
        return false;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Closing dv"));
    return ForwardToDispatcher(scan.App, scan.FileArgs);
}

bool ForwardToDispatcher(const QString &App, const QString &FileArgs)
{
    TRegistry reg(HKEY_CLASSES_ROOT);
    if (!reg.OpenKeyReadOnly(QStringLiteral("\\dv\\shell\\open\\command")))
        throw Exception(QStringLiteral("The system cannot find the file specified."));
    const QString command = reg.ReadString(QString());
    if (command.isEmpty())
        throw Exception(QStringLiteral("dvDispatcher is not installed."));
    QProcess dispatcher;
    dispatcher.setProgram(DispatcherProgram(command));
    // One argument of its own: the link reaches the dispatcher as it is, whatever its file names hold.
    dispatcher.setArguments({DispatcherLink(App, FileArgs)});
    // Detached, so the dispatcher outlives this program; success means only that it started, not
    // that it handled the link.
    if (!dispatcher.startDetached())
        throw Exception(dispatcher.errorString());
    return true;
}

void TerminateApplication()
{
    // The flag is set even without an application object. The quit is queued because a direct call
    // before an event loop runs would have no effect.
    terminated = true;
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

bool ApplicationTerminated() { return terminated; }

void ResetApplicationTerminated() { terminated = false; }
