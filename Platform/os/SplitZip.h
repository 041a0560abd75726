#pragma once

#include <QString>
#include <QStringList>

// A split zip archive of one file, written as the server's upload takes it: the parts "name.z01",
// "name.z02", ... each exactly PartSize bytes, and "name.zip" last, holding the rest, the central
// directory and its end records. The file is deflated in a stream, so memory stays small whatever its
// size; sizes past 4 GiB get the zip64 fields. An archive that fits one part is one ordinary "name.zip".
struct TSplitZipOptions
{
    qint64 PartSize = 10 * 1024 * 1024;
    int Level = 6;        // zlib's level
    bool ForceZip64 = false; // zip64 fields even for small sizes (readers must take both)
};

struct TSplitZipResult
{
    QStringList Parts; // full paths, in order; the ".zip" one last
    quint32 Crc = 0;
    qint64 Size = 0;
    qint64 CompressedSize = 0;
};

// Writes the archive at zipPath (its ".zip" part) with the file stored under entryName; parts of the
// same names are overwritten (the caller empties the folder of an earlier, longer archive). Raises Exception when the file cannot be read or a part cannot be written;
// the parts written so far are removed then.
TSplitZipResult WriteSplitZip(const QString &fileName, const QString &entryName, const QString &zipPath,
                              const TSplitZipOptions &options = {});
