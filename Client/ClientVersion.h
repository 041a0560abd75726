#pragma once

#include <QString>

// The program's own name and version, as shown to the user and sent to the server.
namespace ClientVersion {
QString ProgramName();
QString Version();
// The version as the server compares it: four parts of three digits each ("0.1.0" gives "000001000000").
QString VersionDigits();
// The product version the program file carries ("a.b.c.d"), read once per process; a file without a
// version block (a development build) gives the built-in version in four parts.
QString ProgramVersionText();
}
