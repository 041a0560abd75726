#pragma once

#include <QStringList>

// One function per subcommand: the arguments after its name; the exit code.
int RunUpload(const QStringList &args);
int RunVerify(const QStringList &args);
