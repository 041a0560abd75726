#include "Client/ClientVersion.h"

namespace ClientVersion {

QString ProgramName() { return QStringLiteral("Dalvenor"); }

QString Version() { return QStringLiteral(DV_VERSION); }

}
