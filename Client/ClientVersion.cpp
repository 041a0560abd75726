#include "Client/ClientVersion.h"

#include <QStringList>

namespace ClientVersion {

QString ProgramName() { return QStringLiteral("Dalvenor"); }

QString Version() { return QStringLiteral(DV_VERSION); }

QString VersionDigits()
{
    const QStringList parts = Version().split(QLatin1Char('.'));
    QString out;
    for (int i = 0; i < 4; ++i)
        out += QStringLiteral("%1").arg(i < parts.size() ? parts[i].toInt() % 1000 : 0, 3, 10, QLatin1Char('0'));
    return out;
}

}
