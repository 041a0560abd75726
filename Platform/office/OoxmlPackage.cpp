/*
 * Opens a zip package read-only and hands out its entries, counting inflated bytes as they arrive
 * instead of relying on the sizes the archive states. StreamEntry does the reading: it lends its
 * caller a chunk reader and checks for failure once the caller returns. ReadEntry is built on it
 * and also charges each chunk through Spend, whose running total belongs to the package object and
 * is shared by its readers. The free functions tell file formats apart and turn relationship
 * targets into entry names.
 */
#include "Platform/office/OoxmlPackage.h"

#include "Platform/rtl/Exception.h"

#include <QFile>
#include <QStringList>

#include <zip.h>

namespace {

QString ZipErrorText(int code)
{
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    const QString why = QString::fromLocal8Bit(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return why;
}

struct ZipFileCloser
{
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

} // namespace

TOoxmlPackage::TOoxmlPackage(const QString &name) : fileName(name)
{
    int error = 0;
    z = zip_open(QFile::encodeName(name).constData(), ZIP_RDONLY, &error);
    if (!z)
        throw Exception(QStringLiteral("\"%1\" cannot be read as an office document: %2").arg(name, ZipErrorText(error)));
}

TOoxmlPackage::~TOoxmlPackage()
{
    if (z)
        zip_discard(z);
}

bool TOoxmlPackage::HasEntry(const QString &name) const
{
    return zip_name_locate(z, name.toUtf8().constData(), 0) >= 0;
}

void TOoxmlPackage::StreamEntry(const QString &name, const std::function<void(const TChunkReader &read)> &use) const
{
    std::unique_ptr<zip_file_t, ZipFileCloser> f(zip_fopen(z, name.toUtf8().constData(), 0));
    if (!f)
        throw Exception(QStringLiteral("\"%1\" holds no part \"%2\".").arg(fileName, name));
    qint64 total = 0;
    bool failed = false;
    // Failure is reported as -1 and not thrown, because the caller may be a C library (the XML
    // reader is one); failed and total keep the reason until use returns.
    const TChunkReader read = [&](char *buffer, qint64 size) -> qint64 {
        const zip_int64_t n = zip_fread(f.get(), buffer, zip_uint64_t(size));
        if (n < 0) {
            failed = true;
            return -1;
        }
        total += n;
        if (total > MaxOoxmlEntryBytes) {
            failed = true;
            return -1;
        }
        return n;
    };
    use(read);
    if (failed)
        throw Exception(total > MaxOoxmlEntryBytes
                            ? QStringLiteral("The part \"%1\" of \"%2\" is larger than allowed.").arg(name, fileName)
                            : QStringLiteral("The part \"%1\" of \"%2\" cannot be read.").arg(name, fileName));
}

void TOoxmlPackage::Spend(qint64 bytes, const QString &part) const
{
    // The total only grows, so reading one entry twice counts it twice. Exactly 64 MB still
    // passes; one byte more raises.
    spent += bytes;
    if (spent > MaxOoxmlPackageBytes)
        throw Exception(QStringLiteral("\"%1\" cannot be read: its part \"%2\" holds more than %3 MB.")
                                .arg(fileName, part)
                                .arg(MaxOoxmlPackageBytes >> 20));
}

QByteArray TOoxmlPackage::ReadEntry(const QString &name) const
{
    QByteArray out;
    StreamEntry(name, [&](const TChunkReader &read) {
        char buffer[65536];
        for (;;) {
            const qint64 n = read(buffer, sizeof buffer);
            if (n <= 0)
                break;
            // Charged before the append, so a refused chunk is not added to the buffer.
            Spend(n, name);
            out.append(buffer, qsizetype(n));
        }
    });
    return out;
}

bool IsCompoundFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(8) == QByteArray::fromHex("D0CF11E0A1B11AE1");
}

bool IsOoxmlPackage(const QString &fileName)
{
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &error);
    if (!z)
        return false;
    const bool ok = zip_name_locate(z, "[Content_Types].xml", 0) >= 0;
    zip_discard(z);
    return ok;
}

QString ResolvePartTarget(const QString &sourcePart, const QString &target)
{
    QStringList levels;
    if (!target.startsWith(QLatin1Char('/'))) {
        levels = sourcePart.split(QLatin1Char('/'));
        levels.removeLast();
    }
    for (const QString &l : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // A ".." with no level left is ignored, so the path cannot climb above the package root:
        // "../../a.xml" from "xl/workbook.xml" gives "a.xml".
        if (l == QLatin1String(".."))
            levels.isEmpty() ? void() : levels.removeLast();
        else if (l != QLatin1String("."))
            levels << l;
    }
    return levels.join(QLatin1Char('/'));
}
