/*
 * Builds and reads zip archives held in memory, using libzip sources over byte arrays instead of
 * files. ZipEntries writes into a growing buffer source and copies the result out, while
 * ZipEntryCount and UnzipEntries both go through OpenArchive. Ownership of sources is what needs
 * care: libzip takes one over only when the call it is passed to succeeds, so the failure branches
 * free it themselves. Errors surface as exceptions carrying libzip's text.
 */
#include "Platform/os/ZipBytes.h"

#include "Platform/rtl/Exception.h"

#include <zip.h>

#include <memory>

namespace {

struct ZipBytesClose
{
    void operator()(zip_t *z) const { zip_discard(z); }
};

QString ZipErrorText(zip_error_t *error)
{
    // The text belongs to the error object, so it is copied before zip_error_fini. The error is
    // finished here, and callers must not finish it again.
    const QString text = QString::fromUtf8(zip_error_strerror(error));
    zip_error_fini(error);
    return text;
}

std::unique_ptr<zip_t, ZipBytesClose> OpenArchive(const QByteArray &archive)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the bytes; it does not copy them either, so archive must
    // outlive the returned handle.
    zip_source_t *source = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    if (!source)
        throw Exception(ZipErrorText(&error));
    zip_t *z = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!z) {
        zip_source_free(source);
        throw Exception(ZipErrorText(&error));
    }
    zip_error_fini(&error);
    return std::unique_ptr<zip_t, ZipBytesClose>(z);
}

} // namespace

QByteArray ZipEntries(const std::vector<TZipBytesEntry> &entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!target)
        throw Exception(ZipErrorText(&error));
    // zip_close gives up the archive's reference to the source; this extra one keeps the written
    // bytes readable afterwards.
    zip_source_keep(target);
    zip_t *z = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (!z) {
        zip_source_free(target);
        throw Exception(ZipErrorText(&error));
    }
    zip_error_fini(&error);
    for (const TZipBytesEntry &e : entries) {
        zip_source_t *entry = zip_source_buffer(z, e.Data.constData(), zip_uint64_t(e.Data.size()), 0);
        const QByteArray entryName = e.Name.toUtf8();
        // With the overwrite flag a repeated name replaces the earlier entry. The data is not
        // copied and is read only in zip_close, so entries must stay unchanged until then.
        if (!entry || zip_file_add(z, entryName.constData(), entry, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            const QString text = QString::fromUtf8(zip_strerror(z));
            if (entry)
                zip_source_free(entry);
            zip_discard(z);
            zip_source_free(target);
            throw Exception(text);
        }
    }
    if (zip_close(z) < 0) {
        // After a failed close the archive is still open, so its error text is fetched first and
        // the handle discarded after.
        const QString text = QString::fromUtf8(zip_strerror(z));
        zip_discard(z);
        zip_source_free(target);
        throw Exception(text);
    }
    QByteArray bytes;
    zip_stat_t st;
    if (zip_source_stat(target, &st) == 0 && zip_source_open(target) == 0) {
        bytes.resize(qsizetype(st.size));
        const zip_int64_t n = zip_source_read(target, bytes.data(), st.size);
        zip_source_close(target);
        // A failed read leaves the array empty and so ends in the exception below. An empty list
        // of entries ends there too, as libzip writes no archive without entries.
        bytes.resize(n < 0 ? 0 : qsizetype(n));
    }
    zip_source_free(target);
    if (bytes.isEmpty())
        throw Exception(QStringLiteral("The archive could not be written."));
    return bytes;
}

// The temporary handle lives until the end of the full expression, so the count is taken before it
// is discarded.
qint64 ZipEntryCount(const QByteArray &archive) { return zip_get_num_entries(OpenArchive(archive).get(), 0); }

std::vector<TZipBytesEntry> UnzipEntries(const QByteArray &archive, qint64 maxBytes)
{
    const auto z = OpenArchive(archive);
    std::vector<TZipBytesEntry> entries;
    qint64 total = 0;
    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(z.get(), zip_uint64_t(i), 0, &st) != 0)
            throw Exception(QString::fromUtf8(zip_strerror(z.get())));
        std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> f(zip_fopen_index(z.get(), zip_uint64_t(i), 0), zip_fclose);
        if (!f)
            throw Exception(QString::fromUtf8(zip_strerror(z.get())));
        TZipBytesEntry entry;
        entry.Name = QString::fromUtf8(st.name ? st.name : "");
        // Read in pieces and count what comes: the stated size of an entry may lie.
        char buffer[65536];
        for (zip_int64_t n; (n = zip_fread(f.get(), buffer, sizeof buffer)) != 0;) {
            if (n < 0)
                throw Exception(QString::fromUtf8(zip_file_strerror(f.get())));
            total += n;
            // The total runs over all entries and is checked before appending. With maxBytes
            // 100000, pieces of 65536 and 34464 bytes pass, and one byte more raises, dropping
            // what was gathered.
            if (total > maxBytes)
                throw Exception(QStringLiteral("The archive unpacks to more than %1 bytes.").arg(maxBytes));
            entry.Data.append(buffer, qsizetype(n));
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}
