/*
 * Unpacks a zip file from disk into a folder, entry by entry in archive order. Each stored name is
 * split into levels and checked, its folders are made if wanted, and the data is copied through a
 * TWholeFile that is committed once complete. There are two kinds of refusal: an entry with an
 * unacceptable name, type or place is listed in Skipped and the loop goes on, while a damaged
 * entry or an excessive size raises an exception and ends the extraction. Files committed before
 * such an exception stay.
 */
#include "Platform/os/ZipArchive.h"

#include "Platform/rtl/Exception.h"
#include "Platform/rtl/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

struct ZipCloser
{
    // Discards rather than closes, since the archive is opened read-only and there is nothing to
    // write back.
    void operator()(zip_t *z) const { zip_discard(z); }
};
struct ZipFileCloser
{
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

// The stored name's levels, or false when it would leave the target folder.
bool SafeLevels(const QString &stored, QStringList &levels)
{
    QString name = stored;
    // Backslashes count as separators, so "docs\a.txt" gives "docs" and "a.txt". A colon in second
    // place refuses "C:x", and ".." is refused at any depth, even in "a/../b".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.startsWith(QLatin1Char('/')) || (name.size() > 1 && name[1] == QLatin1Char(':')))
        return false;
    levels = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &l : levels)
        if (l == QLatin1String("..") || l.contains(QChar(0)))
            return false;
    levels.removeAll(QStringLiteral("."));
    return true;
}

// Makes the folders below root one level at a time, refusing any level that is a link or no folder.
bool MakeFolders(const QString &root, const QStringList &levels, QString &folder)
{
    folder = root;
    for (const QString &l : levels) {
        folder += QLatin1Char('/') + l;
        struct stat st {};
        const QByteArray p = QFile::encodeName(folder);
        // lstat looks at the level itself, so a link to a folder is not taken for a folder. Levels
        // made before a refusal stay.
        if (::lstat(p.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return false;
        } else if (::mkdir(p.constData(), 0777) != 0) {
            return false;
        }
    }
    return true;
}

bool IsLinkEntry(zip_t *z, zip_uint64_t i)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // Entries made on Unix keep the file mode in the upper 16 bits, so 0120777 there marks a link.
    // For other hosts those bits are not read as a mode, and the entry counts as no link.
    if (zip_file_get_external_attributes(z, i, 0, &opsys, &attributes) != 0 || opsys != ZIP_OPSYS_UNIX)
        return false;
    return S_ISLNK((attributes >> 16) & 0xFFFF);
}

} // namespace

TZipExtractResult ExtractZip(const QString &zipFile, const QString &targetFolder, bool restorePaths)
{
    TZipExtractResult result;
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> z(zip_open(QFile::encodeName(zipFile).constData(), ZIP_RDONLY, &error));
    if (!z) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        const QString why = QString::fromLocal8Bit(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        throw Exception(QStringLiteral("Cannot open the archive %1: %2").arg(zipFile, why));
    }
    QString root = QDir(targetFolder).absolutePath();
    if (!QDir().mkpath(root))
        throw Exception(QStringLiteral("Cannot create the folder %1").arg(root));
    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            throw Exception(QStringLiteral("The archive %1 is damaged.").arg(zipFile));
        const QString stored = QString::fromUtf8(st.name);
        // Set before the checks, so it holds the first name even when that entry is skipped.
        if (i == 0)
            result.FirstEntryName = stored;
        const bool isFolder = stored.endsWith(QLatin1Char('/')) || stored.endsWith(QLatin1Char('\\'));
        QStringList levels;
        if (!SafeLevels(stored, levels) || IsLinkEntry(z.get(), zip_uint64_t(i))) {
            result.Skipped << stored;
            continue;
        }
        // levels is empty for a name such as "./", which leaves nothing to create.
        if (isFolder || levels.isEmpty()) {
            QString folder;
            if (restorePaths && !levels.isEmpty() && !MakeFolders(root, levels, folder))
                result.Skipped << stored;
            continue;
        }
        // From here levels holds only the folders. Without restorePaths they are ignored, so
        // "a/x.txt" maps to "x.txt" in the root.
        const QString fileName = levels.takeLast();
        QString folder = root;
        if (restorePaths && !MakeFolders(root, levels, folder)) {
            result.Skipped << stored;
            continue;
        }
        const qint64 size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : -1;
        // Refused before any byte of this entry is written; an entry that states no size is
        // refused as well. The copy loop holds each entry to its stated size, so the sum of stated
        // sizes also bounds what is written.
        if (size < 0 || total + size > MaxZipExtractBytes)
            throw Exception(QStringLiteral("The archive %1 holds more than may be extracted.").arg(zipFile));
        total += size;
        std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(z.get(), zip_uint64_t(i), 0));
        if (!in)
            throw Exception(QStringLiteral("Cannot read \"%1\" in %2: %3").arg(stored, zipFile, QString::fromLocal8Bit(zip_strerror(z.get()))));
        const QString path = folder + QLatin1Char('/') + fileName;
        // A link planted under the name is not written through; the file takes the name only once it is
        // whole, so that a failed entry leaves an earlier file of that name as it was.
        if (QFileInfo(path).isSymLink()) {
            result.Skipped << stored;
            continue;
        }
        TWholeFile out(path);
        char buffer[65536];
        qint64 written = 0;
        bool ok = true;
        for (;;) {
            const zip_int64_t n = zip_fread(in.get(), buffer, sizeof buffer);
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            written += n;
            // More than the entry's declared size is a forged header.
            if (written > size) {
                ok = false;
                break;
            }
            // fromRawData wraps the buffer without copying, so these bytes last only until the
            // next zip_fread.
            out.Write(QByteArray::fromRawData(buffer, qsizetype(n)));
        }
        // Catches an entry that ends early as well as read errors, which include a CRC mismatch
        // found by libzip at the end of the data.
        if (!ok || written != size)
            throw Exception(QStringLiteral("Cannot extract \"%1\" from %2.").arg(stored, zipFile));
        out.Commit();
        result.Extracted << path;
    }
    return result;
}
