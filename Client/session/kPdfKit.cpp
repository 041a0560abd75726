/*
 * Supplies the program's own kit descriptor and makes sure that a kit's library file lies in a
 * folder, getting a missing one from the server through FetchSignedServerFile.
 */
#include "Client/session/kPdfKit.h"

#include "Client/helpers/kDocumentFolders.h"
#include "Client/session/TksDM.h"
#include "Client/session/kServerFiles.h"
#include "Platform/rtl/Exception.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

const TPdfKitDescriptor &ProgramPdfKit()
{
    static const TPdfKitDescriptor none;
    return none;
}

bool EnsurePdfKitLibrary(const TPdfKitDescriptor &kit, const QString &folder)
{
    if (kit.FileName.isEmpty())
        return true;
    const QString dir = (folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder) + QLatin1Char('/');
    const bool writable = IsFolderWritable(dir);
    // Old names are removed before the test for the current file, so they go even when nothing has
    // to be fetched.
    if (writable)
        for (const QString &old : kit.OldNames)
            if (QFileInfo::exists(dir + old))
                QFile::remove(dir + old); // a leftover that stays does no harm
    if (QFileInfo(dir + kit.FileName).isFile())
        return true;
    // Reached only when the file is missing: a read-only folder that already holds it has returned
    // true above.
    if (!writable)
        throw Exception(QStringLiteral("!MSGTYPE_WARNING!") +
                        DoLocalize(1606,
                                   QStringLiteral("Uskladitev datoteke \"%s1%\" ni možna, ker nimate ustreznih pravic v "
                                                  "mapi.\r\nObrnite se na vaš IT oddelek."),
                                   {kit.FileName}));
    try {
        FetchSignedServerFile(kit.FileName, dir + kit.FileName, false, kit.Publishers);
        return true;
    } catch (const std::exception &e) {
        // A failed fetch becomes a log entry and false, while the warning above is thrown outside
        // the try and reaches the caller.
        QFile::remove(dir + kit.FileName);
        if (ksDM)
            ksDM->_ClientLog(QStringLiteral("EnsurePdfKitLibrary: ") + QString::fromUtf8(e.what()), false, true);
        return false;
    }
}
