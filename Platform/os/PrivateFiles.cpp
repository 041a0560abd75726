/*
 * Creates folders and files with the modes kPrivateFolderMode and kPrivateFileMode, and checks
 * that a folder really is the user's own. EnsureOwnPrivateFolder builds on MakePrivatePath for the
 * parent levels and raises on failure, while the other creating functions report success as a
 * bool. UsePrivateFileModes changes the whole process, so it affects files created anywhere in it
 * afterwards.
 */
#include "Platform/os/PrivateFiles.h"

#include "Platform/rtl/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool MakePrivatePath(const QString &folder)
{
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    // A folder that already exists is accepted with the mode it has; only levels created here get
    // the private one.
    if (QFileInfo(clean).isDir())
        return true;
    // The missing levels, outermost first.
    QStringList missing;
    QString at = clean;
    // For "/srv/data/x/y" with only "/srv/data" present, the list becomes "/srv/data/x",
    // "/srv/data/x/y", the order mkdir needs.
    while (!at.isEmpty() && at != QLatin1String("/") && !QFileInfo::exists(at)) {
        missing.prepend(at);
        at = QFileInfo(at).path();
    }
    for (const QString &level : missing) {
        // EEXIST is accepted because another process may have made the level meanwhile; the final
        // isDir catches a file of that name.
        if (::mkdir(QFile::encodeName(level).constData(), kPrivateFolderMode) != 0 && errno != EEXIST)
            return false;
        // mkdir's mode passes through the umask, which may only take rights away.
        ::chmod(QFile::encodeName(level).constData(), kPrivateFolderMode);
    }
    return QFileInfo(clean).isDir();
}

bool MakePrivateFile(const QString &file)
{
    return ::chmod(QFile::encodeName(file).constData(), kPrivateFileMode) == 0;
}

void EnsureOwnPrivateFolder(const QString &path)
{
    const QByteArray name = QFile::encodeName(QDir::cleanPath(path));
    const auto refuse = [&](const QString &why) {
        throw Exception(QStringLiteral("The folder \"%1\" cannot be used: %2").arg(QDir::cleanPath(path), why));
    };
    if (!MakePrivatePath(QFileInfo(QDir::cleanPath(path)).path()))
        refuse(QStringLiteral("its parent folder cannot be created."));
    if (::mkdir(name.constData(), kPrivateFolderMode) != 0 && errno != EEXIST)
        refuse(QString::fromLocal8Bit(std::strerror(errno)));
    // Owner and mode are checked and set through this descriptor, so they concern one and the same
    // folder even if the name is changed meanwhile. O_NOFOLLOW refuses a link as the last level.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Saved because lstat may overwrite errno.
        const int error = errno;
        struct stat st {};
        if (::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            refuse(QStringLiteral("it is a link."));
        refuse(error == ENOTDIR ? QStringLiteral("it is not a folder.") : QString::fromLocal8Bit(std::strerror(error)));
    }
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    if (!statted || !S_ISDIR(st.st_mode)) {
        ::close(fd);
        refuse(QStringLiteral("it is not a folder."));
    }
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        refuse(QStringLiteral("it belongs to another user."));
    }
    // The mask includes the set-id and sticky bits, so those count as a difference too.
    const bool ok = (st.st_mode & 07777) == kPrivateFolderMode || ::fchmod(fd, kPrivateFolderMode) == 0;
    ::close(fd);
    if (!ok)
        refuse(QStringLiteral("its rights cannot be made the user's only."));
}

void UsePrivateFileModes() { ::umask(077); }

QString PrivateTempBaseFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An empty result tells the caller that there is no private place; the shared temporary folder
    // is not offered instead.
    if (base.isEmpty())
        return QString();
    return base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
}

bool CreatePrivateFileNew(const QString &file)
{
    // O_EXCL makes the call fail when the name already exists, even as a link, so an existing file
    // is never opened.
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          kPrivateFileMode);
    if (fd < 0)
        return false;
    // The umask may have taken rights away, never added any: the mode is set as asked.
    const bool ok = ::fchmod(fd, kPrivateFileMode) == 0;
    ::close(fd);
    return ok;
}
