// The session's temporary files, the certificate choice and the download list, as far as the server's
// file messages need them so far.
#include "Client/session/TksDM.h"
#include "Client/session/TksDMMsgFilesRoots.h"

#include "Client/helpers/kBase64Files.h"
#include "Client/helpers/kProjectFolders.h"
#include "Platform/rtl/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString TksDM::CreateTempFile(const QString &Extension)
{
    const QString made = CreateTempFileName(ApplicationId, kuaSessionId);
    QString name = made;
    if (!Extension.isEmpty()) {
        name = made.left(made.size() - QFileInfo(made).suffix().size() - 1) + Extension;
        if (QFileInfo::exists(name) || !QFile::rename(made, name))
            throw Exception(QStringLiteral("The temporary file \"%1\" cannot be created.").arg(name));
    }
    AddToTempFiles(name);
    return name;
}

QString TksDM::SelectUserCert(const QString &AdditionalText, int, const QStringList *)
{
    return UserCertChooser ? UserCertChooser(AdditionalText).trimmed() : QString();
}

void TksDM::DownloadFileList(QObject *, const IXMLDownloadFileListList &List)
{
    for (int i = 0; i < List.Count(); ++i) {
        const IXMLDownloadFileList item = List[i];
        if (item.FileContent().isEmpty() || item.FileName().isEmpty())
            continue;
        QString folder = ServerPath(*this, item.Path());
        if (folder.trimmed().isEmpty())
            folder = SessionTempFolder(*this);
        const QString canonicalFolder = CanonicalClientPath(folder);
        // A folder the server may not write to keeps nothing; the file goes to the session's folder.
        const QString target = MatchClientRoots(*this, canonicalFolder) == TRootMatch::Outside
                                       ? SessionTempFolder(*this)
                                       : canonicalFolder + QLatin1Char('/');
        const QString file = AllowedClientPath(*this, target + QFileInfo(item.FileName()).fileName());
        if (file.isEmpty() || !QDir().mkpath(QFileInfo(file).path()))
            throw Exception(QStringLiteral("The file \"%1\" of the download list cannot be stored.").arg(item.FileName()));
        Base64ToFile(item.FileContent(), file, true);
    }
}
