#pragma once

#include "Platform/rtl/Exception.h"

#include <QSaveFile>
#include <QString>

// A file could not be written: which one, why (the system's text), and whether the disk was full. The
// client shows it in the session's language.
class EFileWrite : public Exception
{
public:
    EFileWrite(const QString &fileName, const QString &reason, bool diskFull);
    QString FileName;
    QString Reason;
    bool DiskFull = false;
};

// Raises EFileWrite for the device's last error.
[[noreturn]] void RaiseFileWrite(const QString &fileName, const QFileDevice &device);

// A file the user gets, written whole or not at all: the bytes go to a temporary file beside the target,
// which takes the target's place only on Commit, once everything was written. Without a commit (a
// failure, an exception on the way) the temporary file goes and an earlier file of that name stays as it
// was. Every failure raises EFileWrite.
class TWholeFile : public QSaveFile
{
public:
    explicit TWholeFile(const QString &fileName); // opens for writing
    ~TWholeFile() override;
    void Write(const QByteArray &bytes);
    void Commit();

protected:
    qint64 writeData(const char *data, qint64 len) override;

private:
    qint64 written = 0;
    int faultCode = 0; // an injected failure that happened
};

// The whole of the bytes, or nothing.
void WriteWholeFile(const QString &fileName, const QByteArray &bytes);

// Puts source in target's place in one step (rename(2): the target is never missing, never half there),
// with the target's permissions when it exists. A failure raises EFileWrite for the target and leaves both
// files as they were.
void MoveFileOver(const QString &source, const QString &target);

// The source's bytes as a new target, whole or not at all (TWholeFile). A source that cannot be read raises
// Exception, a target that cannot be written EFileWrite.
void CopyFileOver(const QString &source, const QString &target);

// Moves source over target in one step; across file systems a whole copy takes target's place and source
// goes once it is there. A failure leaves an earlier target as it was.
void MoveOrCopyFileOver(const QString &source, const QString &target);

// For a file that a library writes by its name: the library writes TempName(), beside the target, and
// Commit renames it over the target. Without a commit the temporary file goes.
class TWholeFileByName
{
public:
    explicit TWholeFileByName(const QString &fileName);
    ~TWholeFileByName();
    TWholeFileByName(const TWholeFileByName &) = delete;
    TWholeFileByName &operator=(const TWholeFileByName &) = delete;
    const QString &TempName() const { return temp; }
    void Commit();

private:
    QString target, temp;
    bool committed = false;
};

// Tests: writes to that file fail once afterBytes have gone, with the system error errorCode (ENOSPC is
// a full disk); a negative count clears it. The failure stands until cleared.
void InjectFileWriteFault(const QString &fileName, qint64 afterBytes, int errorCode);
