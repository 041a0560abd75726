/*
 * Derives two forms of the built-in version, fixed-width digits and a four-part text, and prefers
 * the program file's own product version for the second.
 */
#include "Client/ClientVersion.h"
#include "Client/helpers/kFileHelpers.h"

#include <QCoreApplication>

#include <QStringList>

namespace ClientVersion {

QString ProgramName() { return QStringLiteral("Dalvenor"); }

QString Version() { return QStringLiteral(DV_VERSION); }

QString VersionDigits()
{
    const QStringList parts = Version().split(QLatin1Char('.'));
    QString out;
    // Missing parts count as 0 and larger ones wrap at 1000, so each fills three digits:
    // "1.2.1005" gives "001002005000".
    for (int i = 0; i < 4; ++i)
        out += QStringLiteral("%1").arg(i < parts.size() ? parts[i].toInt() % 1000 : 0, 3, 10, QLatin1Char('0'));
    return out;
}

QString ProgramVersionText()
{
    // The program file does not change while it runs (an update restarts it).
    static const QString version = [] {
        const QString read = ProductVersionText(QCoreApplication::applicationFilePath());
        // The answer "0" stands for no version.
        if (read != QLatin1String("0"))
            return read;
        QStringList parts = Version().split(QLatin1Char('.'));
        while (parts.size() < 4)
            parts << QStringLiteral("0");
        return parts.mid(0, 4).join(QLatin1Char('.'));
    }();
    return version;
}

}
