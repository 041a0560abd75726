#pragma once

#include <QStringList>

// One function per subcommand: the arguments after the command's name; the process's exit code.
// A wrong argument list gives 2 (main prints the usage line).
constexpr int UsageError = 2;

int RunExport(const QStringList &args);
int RunDocSync(const QStringList &args);
int RunDocProps(const QStringList &args);
int RunToCsv(const QStringList &args);
int RunUpload(const QStringList &args);
int RunVerify(const QStringList &args);
