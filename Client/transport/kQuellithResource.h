#pragma once

#include <QString>

// The managed library as Dalvenor carries it.
inline constexpr const char *kQuellithResource = ":/quellith/libQuellith.so";

// Writes the carried library into folder (the executable's folder when empty) when the file there is
// missing or its file version differs from the carried one; true when it wrote. The copy goes to a
// temporary file renamed over the old one, so a process that has the old one loaded keeps it mapped.
// Raises an Exception when there is nothing to write or the folder cannot take the file.
bool WriteQuellithBesideExecutable(const QString &folder = QString(), const QString &source = QLatin1String(kQuellithResource));
