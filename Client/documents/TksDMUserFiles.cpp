// The download list of a reply, as far as the server's file messages need it so far.
#include "Client/session/TksDM.h"
#include "Client/session/TksDMMsgFilesRoots.h"

#include "Client/helpers/kBase64Files.h"
#include "Client/helpers/kProjectFolders.h"
#include "Platform/rtl/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void TksDM::DownloadFileList(QObject *, const IXMLDownloadFileListList &List)
{
    for (int i = 0; i < List.Count(); ++i) {
        const IXMLDownloadFileList item = List[i];
        if (item.FileContent().isEmpty() || item.FileName().isEmpty())
            continue;
        QString folder = ServerPath(*this, item.Path());
        if (folder.trimmed().isEmpty())
            folder = SessionTempFolder();
        const QString canonicalFolder = CanonicalClientPath(folder);
        // A folder the server may not write to keeps nothing; the file goes to the session's folder.
        const QString target = MatchClientRoots(*this, canonicalFolder) == TRootMatch::Outside
                                       ? SessionTempFolder()
                                       : canonicalFolder + QLatin1Char('/');
        const QString file = AllowedClientPath(*this, target + QFileInfo(item.FileName()).fileName());
        if (file.isEmpty() || !QDir().mkpath(QFileInfo(file).path()))
            throw Exception(QStringLiteral("The file \"%1\" of the download list cannot be stored.").arg(item.FileName()));
        Base64ToFile(item.FileContent(), file, true);
    }
}
