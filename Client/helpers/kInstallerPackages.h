#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Installer packages and versions: installing and removing the companion programs' packages through the
// installer of Platform/os, starting outside programs and waiting for them, the program registered for a
// file type, and dotted version comparison.

// Installs the package with the log in a new temporary file of logName/logNumber (".log" appended). True
// when the install returned; otherwise errorText holds the log's lines (or the error) and CR LF.
bool InstallMsiPackage(const QString &logName, int logNumber, const QString &packagePath, QString &errorText,
                       bool noUserInterface, const QString &properties);
// The log's lines without those holding "===", joined with CR LF: UTF-16 when it starts with a byte-order
// mark, else text in the system's code page.
QString ReadInstallerLog(const QString &fileName);
// Removes every product of the upgrade code; false when anything failed.
bool UninstallRelatedProducts(const QString &upgradeCode);
// Whether an installed product uses the component; false also on any failure.
bool MsiComponentHasClients(const QString &componentCode);

// The program that opens a file type: the classes tree's "<class>\Shell\Open\Command" first, then the
// desktop's default application (xdg-mime); a path without quotes or arguments, or "".
QString ShellOpenExecutable(const QString &classKey);
// The program of an open command: a quoted path without its quotes, else the text before the first blank.
QString CommandProgram(const QString &command);

// Starts the program with the parameters (split as a command line is, never by a shell) and waits for it
// to end, keeping the program responsive behind a wait window whose Cancel ends the started program
// (terminate, then kill after 5 s). Elevated runs it through pkexec. Gives the exit code (-1 when it
// did not end normally); raises when it cannot be started.
int ShellExecuteAndWait(const QString &program, const QString &parameters, QWidget *ownerWindow, bool elevated);
int ShellExecuteAndWait(const QString &program, const QStringList &arguments, QWidget *ownerWindow, bool elevated);

// Dotted versions, each part compared after left-padding with "0" to four characters.
bool IsNewerVersion(const QString &current, const QString &candidate);
bool IsOlderVersion(const QString &current, const QString &candidate);
