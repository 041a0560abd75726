#include "Quellith/QlSessionFiles.h"

#include "Quellith/QlCom.h"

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
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&QlLibraryFolder), &info) && info.dli_fname)
        return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
    return QDir::currentPath();
}

QString QlSessionTempFilePath(const QString &folder, const QString &fileName, int sessionId)
{
    if (folder.trimmed().isEmpty())
        throw EQlFailure(QStringLiteral("Value cannot be null.\nParameter name: folder"));
    const QString safeFolder = QFileInfo(folder).fileName();
    const QString dir = QDir::tempPath() + QStringLiteral("/_Sorvel/") +
                        (safeFolder.isEmpty() || safeFolder == QLatin1String("..") ? QStringLiteral("_") : safeFolder) +
                        QLatin1Char('/') + QString::number(sessionId);
    if (!QDir().mkpath(dir))
        throw EQlFailure(QStringLiteral("The folder %1 cannot be created.").arg(dir));
    QString name = QFileInfo(fileName).fileName();
    if (name == QLatin1String(".."))
        name.clear();
    QString base = QFileInfo(name).completeBaseName();
    QString suffix = QFileInfo(name).suffix();
    if (name.startsWith(QLatin1Char('.')) && base.isEmpty()) { // ".png": an extension only
        suffix = name.mid(1);
    }
    if (base.isEmpty())
        base = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString ext = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    QString path = dir + QLatin1Char('/') + base + ext;
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = dir + QLatin1Char('/') + base + QStringLiteral("(%1)").arg(n) + ext;
    return path;
}

void QlDeleteOnUnload(const QString &path)
{
    TQlUnloadFiles &f = UnloadFiles();
    const std::lock_guard<std::mutex> lock(f.Lock);
    f.Paths << path;
}
