#pragma once

#include <QString>

// The program's own name and version, as shown to the user and sent to the server.
namespace ClientVersion {
QString ProgramName();
QString Version();
}
