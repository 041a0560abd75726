/*
 * Brings the managed library from its source, by default the program's own resources, to a file on
 * disk. The copy is skipped when the file already there has the same version text, so a repeated
 * call costs only the comparison.
 */
#include "Client/transport/kQuellithResource.h"

#include "Client/helpers/kFileHelpers.h"

#include "Quellith/include/Quellith.h"

#include "Platform/rtl/Exception.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

bool WriteQuellithBesideExecutable(const QString &folder, const QString &source)
{
    const QString dir = folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
    const QString target = dir + (dir.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/"))
                           + QString::fromLatin1(kQuellithFileName);
    QFile in(source);
    if (!in.exists())
        throw Exception(QStringLiteral("The program carries no managed library (%1).").arg(source));
    // Only the version texts are compared, so a target with other content but the same version
    // stays as it is.
    if (QFileInfo::exists(target) && FileVersionText(target) == FileVersionText(source))
        return false;
    if (!in.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("%1: %2").arg(source, in.errorString()));
    // Each throw below leaves the old target in place: a QSaveFile destroyed without a commit
    // discards what was written.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("%1: %2").arg(target, out.errorString()));
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            throw Exception(QStringLiteral("%1: %2").arg(target, out.errorString()));
        }
    }
    // Set on the temporary file, before commit gives it the final name; the flags add up to 0755.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                       | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    if (!out.commit())
        throw Exception(QStringLiteral("%1: %2").arg(target, out.errorString()));
    return true;
}
