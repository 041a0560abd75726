/*
 * Downloads a server file beside its target, checks its signature and then puts it under its local
 * name, as the checker writes it or, with keepSigned, as received; apart from that, opens the
 * installation wait window.
 */
#include "Client/helpers/kServerFiles.h"

#include "Client/helpers/kBase64Texts.h"
#include "Client/session/TksDM.h"
#include "Client/transport/TWaitMessage.h"
#include "Platform/os/CodeSignature.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"

#include <QApplication>
#include <QFile>
#include <QScopeGuard>

// Null without a QApplication, since such a program can show no window; callers must allow for it.
TWaitMessage *OpenInstallWaitMessage()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    return OpenWaitMessage(DoLocalize(851, QStringLiteral("Namestitev je v teku...")), nullptr);
}

void FetchSignedServerFile(const QString &serverFile, const QString &localFile, bool keepSigned,
                           const QList<QByteArray> &publishers)
{
    const QList<QByteArray> trusted = publishers.isEmpty() ? TrustedPublishers() : publishers;
    if (!ksDM)
        throw Exception(QStringLiteral("There is no session to fetch \"%1\" from.").arg(serverFile));
    const QString part = localFile + QStringLiteral(".part");
    QFile::remove(part);
    auto dropPart = qScopeGuard([&] { QFile::remove(part); });
    WriteFilePackage(ksDM->GetFileFromServer(serverFile), part);
    if (!keepSigned) {
        VerifySignedFile(part, localFile, trusted);
        return;
    }
    QFile f(part);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(part, f.errorString()));
    // The size is tested before readAll so that an oversized file is not loaded into memory here.
    if (f.size() > MaxSignedFileSize)
        throw ECodeSignature(QStringLiteral("The file \"%1\" is too large to check").arg(serverFile));
    const TCodeSignatureResult checked = CheckCodeSignature(f.readAll(), trusted);
    f.close();
    if (!checked.Good)
        throw ECodeSignature(QStringLiteral("The file \"%1\" failed the code-signature check: %2").arg(serverFile, checked.Error));
    // Only after a good check is the earlier file given up; QFile::rename would refuse an existing
    // target.
    QFile::remove(localFile);
    if (!QFile::rename(part, localFile))
        throw Exception(QStringLiteral("Cannot rename \"%1\" to \"%2\"").arg(part, localFile));
    // After the rename nothing is left under the part name to drop.
    dropPart.dismiss();
}
