#pragma once

#include <QString>
#include <QStringList>

// The stand-in link dispatcher: it owns the "dv:" scheme (a command under "dv\shell\open\command" of the
// registry store's classes tree and an xdg desktop entry for x-scheme-handler/dv) and hands each link it is
// started with to the user's running client over the client's instance pipe, as "LINK <link>". Every start
// is logged, each argument on a line of its own, so that a test reads exactly what the client passed.

// The classes-tree key of the command and the per-user key of the dispatcher's settings.
inline constexpr const char *kDispatcherCommandKey = "\\dv\\shell\\open\\command";
inline constexpr const char *kDispatcherSettingsKey = "\\SOFTWARE\\Sorvel\\dv\\LinkDispatcher";

// Writes the command for program (its absolute path) and, when logFile is not empty, the log's path into the
// registry store; then the desktop entry into the user's applications folder and makes it the default for
// the scheme in the user's mimeapps.list. Raises when a file or key cannot be written.
void RegisterLinkDispatcher(const QString &program, const QString &logFile, bool desktopEntry);
// The desktop entry's text for program.
QString DispatcherDesktopEntry(const QString &program);

// The log: the path the registration wrote, else one in the user's data folder.
QString DispatcherLogFile();
void AppendDispatcherLog(const QStringList &lines);

// Logs the arguments and hands the one link to the first client whose pipe answers INFO; 0 when a client
// took it, 1 when none answered, 2 when not exactly one argument was given.
int DispatchLink(const QStringList &arguments);
