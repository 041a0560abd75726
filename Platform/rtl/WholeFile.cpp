/*
 * Replaces files whole: the new bytes gather in a temporary file beside the target, and a rename
 * puts them in its place. A TWholeFile is opened by its constructor, fed through Write and
 * finished by Commit; TWholeFileByName serves a writer that needs a path, and the free functions
 * build on TWholeFile or on the rename itself. A process-wide table of injected faults, guarded by
 * a lock, is consulted by TWholeFile as bytes pass and by TWholeFileByName at Commit.
 */
#include "Platform/rtl/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

struct TWriteFault
{
    qint64 AfterBytes = 0;
    int Code = 0;
};

std::mutex faultLock;
QHash<QString, TWriteFault> &Faults()
{
    static QHash<QString, TWriteFault> faults;
    return faults;
}

bool FindFault(const QString &fileName, TWriteFault &fault)
{
    std::lock_guard lock(faultLock);
    // Spares the path lookup when no fault is set, since writeData asks on each call.
    if (Faults().isEmpty())
        return false;
    const auto it = Faults().constFind(QFileInfo(fileName).absoluteFilePath());
    if (it == Faults().constEnd())
        return false;
    // Copied out, so that the caller can use it after the lock is released.
    fault = *it;
    return true;
}

QString SystemErrorText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

} // namespace

EFileWrite::EFileWrite(const QString &fileName, const QString &reason, bool diskFull)
    : Exception(diskFull ? QStringLiteral("\"%1\" cannot be written: the disk is full.").arg(fileName)
                         : QStringLiteral("\"%1\" cannot be written: %2").arg(fileName, reason)),
      FileName(fileName), Reason(reason), DiskFull(diskFull)
{
}

void RaiseFileWrite(const QString &fileName, const QFileDevice &device)
{
    const QString reason = device.errorString();
    // The device keeps the system's text only; a full disk is told apart by it.
    throw EFileWrite(fileName, reason, errno == ENOSPC || reason == SystemErrorText(ENOSPC));
}

TWholeFile::TWholeFile(const QString &fileName) : QSaveFile(fileName)
{
    if (!open(QIODevice::WriteOnly))
        RaiseFileWrite(fileName, *this);
}

TWholeFile::~TWholeFile()
{
    if (isOpen())
        cancelWriting();
}

qint64 TWholeFile::writeData(const char *data, qint64 len)
{
    TWriteFault fault;
    if (FindFault(fileName(), fault) && written + len > fault.AfterBytes) {
        // The bytes up to the limit still go out, as on a disk that fills midway: with AfterBytes
        // 10 and 8 written, a write of 5 passes 2 on and then fails.
        const qint64 part = qMax<qint64>(0, fault.AfterBytes - written);
        if (part > 0)
            QSaveFile::writeData(data, part);
        written += part;
        faultCode = fault.Code;
        setErrorString(SystemErrorText(fault.Code));
        return -1;
    }
    const qint64 n = QSaveFile::writeData(data, len);
    if (n > 0)
        written += n;
    return n;
}

void TWholeFile::Write(const QByteArray &bytes)
{
    // faultCode stays set after an injected failure, so even an empty write then throws.
    if (write(bytes) != bytes.size() || faultCode) {
        const QString name = fileName();
        const bool full = faultCode == ENOSPC || errno == ENOSPC || errorString() == SystemErrorText(ENOSPC);
        // Taken before cancelWriting, which may change the device's error.
        const QString reason = errorString();
        cancelWriting();
        throw EFileWrite(name, reason, full);
    }
}

void TWholeFile::Commit()
{
    const QString name = fileName();
    // Buffered bytes may fail only when flushed, so this happens before the rename, while the
    // earlier target is untouched.
    if (!flush() || faultCode) {
        const bool full = faultCode == ENOSPC || errno == ENOSPC || errorString() == SystemErrorText(ENOSPC);
        const QString reason = errorString();
        cancelWriting();
        throw EFileWrite(name, reason, full);
    }
    if (!commit())
        RaiseFileWrite(name, *this);
}

void WriteWholeFile(const QString &fileName, const QByteArray &bytes)
{
    TWholeFile file(fileName);
    file.Write(bytes);
    file.Commit();
}

TWholeFileByName::TWholeFileByName(const QString &fileName) : target(fileName)
{
    // A fresh name beside the target, on the same file system, so that the rename replaces it at once.
    QTemporaryFile reserve(fileName + QStringLiteral(".XXXXXX"));
    // The empty file must outlive this object to keep its name taken; the destructor or Commit
    // deals with it later.
    reserve.setAutoRemove(false);
    if (!reserve.open())
        RaiseFileWrite(fileName, reserve);
    temp = reserve.fileName();
    reserve.close();
}

TWholeFileByName::~TWholeFileByName()
{
    if (!committed)
        QFile::remove(temp);
}

void TWholeFileByName::Commit()
{
    TWriteFault fault;
    // The library's writes bypass writeData, so the finished size is tested instead: a limit of 10
    // lets 10 bytes through and refuses 11.
    if (FindFault(target, fault) && QFileInfo(temp).size() > fault.AfterBytes) {
        QFile::remove(temp);
        throw EFileWrite(target, SystemErrorText(fault.Code), fault.Code == ENOSPC);
    }
    MoveFileOver(temp, target);
    committed = true;
}

void MoveFileOver(const QString &source, const QString &target)
{
    // A renamed file keeps its own permissions, so the target's are copied before it is replaced.
    if (QFileInfo::exists(target))
        QFile::setPermissions(source, QFile::permissions(target));
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0) {
        const int code = errno;
        throw EFileWrite(target, SystemErrorText(code), code == ENOSPC);
    }
}

void CopyFileOver(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("\"%1\" cannot be read: %2").arg(source, in.errorString()));
    TWholeFile out(target);
    while (!in.atEnd()) {
        const QByteArray block = in.read(1 << 20);
        // An empty block counts as a failure only with an error set; the throw leaves out
        // uncommitted, and its destructor drops the copy.
        if (block.isEmpty() && in.error() != QFileDevice::NoError)
            throw Exception(QStringLiteral("\"%1\" cannot be read: %2").arg(source, in.errorString()));
        out.Write(block);
    }
    out.setPermissions(in.permissions());
    out.Commit();
}

void MoveOrCopyFileOver(const QString &source, const QString &target)
{
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return;
    // Saved at once, because the calls below may overwrite errno.
    const int code = errno;
    if (!QFileInfo::exists(source))
        throw Exception(QStringLiteral("\"%1\" cannot be read: %2").arg(source, SystemErrorText(code)));
    if (code != EXDEV)
        throw EFileWrite(target, SystemErrorText(code), code == ENOSPC);
    CopyFileOver(source, target);
    // Reached only after the copy is committed; a throw above keeps the source.
    QFile::remove(source);
}

void InjectFileWriteFault(const QString &fileName, qint64 afterBytes, int errorCode)
{
    std::lock_guard lock(faultLock);
    // The same absolute form as in FindFault, so relative and absolute names of a file meet.
    const QString key = QFileInfo(fileName).absoluteFilePath();
    // Zero is a real limit, failing the first byte; a new fault replaces the file's earlier one.
    if (afterBytes < 0)
        Faults().remove(key);
    else
        Faults().insert(key, {afterBytes, errorCode});
}
