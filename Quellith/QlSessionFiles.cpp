/*
 * Finds the folder the library was loaded from, builds paths for a session's temporary files and
 * remembers files to delete when the library goes. A path is built level by level below the user's
 * private temporary base and ends in a name that was free when checked; creating the file is left
 * to the caller. Deletion is a separate step: the caller hands over the path, and a static list
 * removes the files in its destructor.
 */
#include "Quellith/QlSessionFiles.h"

#include "Quellith/QlCom.h"

#include "Platform/os/PrivateFiles.h"
#include "Platform/rtl/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUuid>

#include <mutex>

#include <dlfcn.h>

namespace {

// Deleted when the library goes.
struct TQlUnloadFiles
{
    ~TQlUnloadFiles()
    {
        for (const QString &p : Paths)
            QFile::remove(p);
    }
    std::mutex Lock;
    QStringList Paths;
};

TQlUnloadFiles &UnloadFiles()
{
    static TQlUnloadFiles files;
    return files;
}

} // namespace

QString QlLibraryFolder()
{
    // Asks for the module that contains this very function, so the answer is the library and not
    // the host program that loaded it.
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&QlLibraryFolder), &info) && info.dli_fname)
        return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
    return QDir::currentPath();
}

QString QlSessionTempFilePath(const QString &folder, const QString &fileName, int sessionId)
{
    if (folder.trimmed().isEmpty())
        throw EQlFailure(QStringLiteral("Value cannot be null.\nParameter name: folder"));
    const QString tempBase = PrivateTempBaseFolder();
    if (tempBase.isEmpty())
        throw EQlFailure(QStringLiteral("The user has no cache folder for temporary files."));
    const QString safeFolder = QFileInfo(folder).fileName();
    // Every level is the user's own 0700 folder, never a link: a session's files cannot be led elsewhere
    // nor read by anyone else.
    QString dir = tempBase + QStringLiteral("_Sorvel");
    try {
        EnsureOwnPrivateFolder(dir);
        dir += QLatin1Char('/') + (safeFolder.isEmpty() || safeFolder == QLatin1String("..") ? QStringLiteral("_") : safeFolder);
        EnsureOwnPrivateFolder(dir);
        dir += QLatin1Char('/') + QString::number(sessionId);
        EnsureOwnPrivateFolder(dir);
    } catch (const Exception &e) {
        throw EQlFailure(e.Message());
    }
    QString name = QFileInfo(fileName).fileName();
    if (name == QLatin1String(".."))
        name.clear();
    // For "scan.tar.gz" the base is "scan.tar" and the suffix "gz", so a second file becomes
    // "scan.tar(1).gz".
    QString base = QFileInfo(name).completeBaseName();
    QString suffix = QFileInfo(name).suffix();
    if (name.startsWith(QLatin1Char('.')) && base.isEmpty()) { // ".png": an extension only
        suffix = name.mid(1);
    }
    if (base.isEmpty())
        base = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString ext = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    QString path = dir + QLatin1Char('/') + base + ext;
    // exists() follows links and is false for a dangling one; the link test keeps such a name from
    // being taken as free.
    for (int n = 1; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = dir + QLatin1Char('/') + base + QStringLiteral("(%1)").arg(n) + ext;
    return path;
}

void QlDeleteOnUnload(const QString &path)
{
    TQlUnloadFiles &f = UnloadFiles();
    const std::lock_guard<std::mutex> lock(f.Lock);
    f.Paths << path;
}
