/*
 * Brings signed files from the server to disk by way of a ".part" file that takes the final name
 * only after its signature check, and opens the wait window for installations.
 */
#include "Client/session/kServerFiles.h"

#include "Client/helpers/TWaitMessage.h"
#include "Client/helpers/kBase64Texts.h"
#include "Client/session/TksDM.h"
#include "Platform/os/CodeSignature.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"

#include <QApplication>
#include <QFile>

TWaitMessage *OpenInstallWaitMessage()
{
    // The cast gives null for a plain QCoreApplication as well as for no application object, and a
    // window needs a QApplication.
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
    // Covers the exits by exception too, so a failed write or check leaves no ".part" file.
    auto dropPart = ScopeGuard([&] { QFile::remove(part); });
    WriteFilePackage(ksDM->GetFileFromServer(serverFile), part);
    if (!keepSigned) {
        VerifySignedFile(part, localFile, trusted);
        return;
    }
    CheckSignedFile(part, trusted);
    // QFile::rename does not overwrite, so an existing target has to go first.
    QFile::remove(localFile);
    if (!QFile::rename(part, localFile))
        throw Exception(QStringLiteral("Cannot rename \"%1\" to \"%2\"").arg(part, localFile));
    dropPart.dismiss();
}
