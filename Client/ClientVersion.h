#pragma once

#include <QString>

// The program's own name and version, as shown to the user and sent to the server.
namespace ClientVersion {
QString ProgramName();
QString Version();
// The version as the server compares it: four parts of three digits each ("0.1.0" gives "000001000000").
QString VersionDigits();
}
