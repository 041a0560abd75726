#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <span>

enum class TCommandLineOption;

// The program's start-up: the scan of the command line before any window, which either hands the files
// named there to the link dispatcher (and the program ends) or lets the log-in follow.
//
// An argument is an option when it begins with "-" or "/"; the rest, upper-cased, is compared with the
// spellings of the option table (Client/helpers/kOptionTables.h) as exact 8-bit text. Absolute paths begin
// with "/" here, so an argument that begins with "/", names an existing file or folder and no option of the
// table is a path. A bare argument that holds a "\" or "/" or a "." and names an existing file is forwarded; any
// other bare argument is the profile word (the last one wins, cut before its first ";").

// True when the upper-cased 8-bit option equals one of group[0..lastIndex]; the first equal entry ends the
// search.
bool MatchSwitch(const QByteArray &option, std::span<const char *const> group, int lastIndex);
// The login form's twin for its own scan.
bool LoginMatchSwitch(const QByteArray &option, std::span<const char *const> group, int lastIndex);
// The login form's own group, not in the shared table: debug mode.
std::span<const char *const> LoginDebugSwitches();

bool IsCommandLineOption(const QString &argument);
// An option's text as MatchSwitch compares it: without its "-" or "/", ASCII letters upper-cased, 8-bit.
QByteArray SwitchText(const QString &argument);
// The option an argument names (TCommandLineOption::None for a bare argument or an unknown option).
TCommandLineOption MatchCommandLineOption(const QString &argument);
// Whether the option takes the next argument as its value.
bool OptionTakesValue(TCommandLineOption option);

// What the start-up scan found.
struct TStartupScan
{
    QString App;      // the profile word
    QString FileArgs; // "&FileName=<...>" for each existing file, in command-line order
    bool Exit = false; // EXIT was given
};
// The scan over the arguments after the program's own name.
TStartupScan ScanCommandLine(const QStringList &arguments);

// The link the dispatcher is started with: "dv:?App=<App>&ActionType=3" and the files, or
// "dv:?ActionType=3" and the files without a profile word.
QString DispatcherLink(const QString &App, const QString &FileArgs);
// The program of a registered command: between the first two double quotes when it begins with one,
// else up to the first blank.
QString DispatcherProgram(const QString &command);

// The start-up scan of the application's command line. True means the files were handed to the link
// dispatcher and the program ends without a log-in; EXIT asks the application to terminate.
bool ProcessCommandLine();
bool ProcessCommandLine(const QStringList &arguments);
// Starts the program registered under "dv\shell\open\command" of the classes tree with the link as its one
// argument (no shell, so no character of a file name can break out of it). Raises when the command is
// missing or empty or the program does not start.
bool ForwardToDispatcher(const QString &App, const QString &FileArgs);

// EXIT: the running event loops end, and so does the next one (a login form closes at once).
void TerminateApplication();
bool ApplicationTerminated();
// Takes the request back (tests, which run many forms in one process).
void ResetApplicationTerminated();
