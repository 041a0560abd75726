#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Zip archives held in memory: packages that travel as bytes and never touch the disk unpacked.
struct TZipBytesEntry
{
    QString Name;
    QByteArray Data;
};

// An archive of the entries in order. Raises Exception when libzip refuses.
QByteArray ZipEntries(const std::vector<TZipBytesEntry> &entries);
inline QByteArray ZipOneEntry(const QString &name, const QByteArray &data) { return ZipEntries({{name, data}}); }
// The number of entries of an archive. Raises Exception when the bytes are no archive.
qint64 ZipEntryCount(const QByteArray &archive);
// The entries of an archive; an entry that would inflate past maxBytes (or all of them together) stops the
// reading with an Exception, so that a small archive cannot fill the memory.
std::vector<TZipBytesEntry> UnzipEntries(const QByteArray &archive, qint64 maxBytes);
