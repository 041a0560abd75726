/*
 * Rebuilds a package in a temporary file and swaps it in for the original by rename. Entries that
 * are neither replaced nor removed are queued first, then the given parts are added; libzip does
 * the real copying and compressing in zip_close, so the source archive and the caller's bytes have
 * to live until then. Before the rename, an exception unwinds through the guards, which discard
 * the unfinished archive and delete the temporary file.
 */
#include "Platform/office/OoxmlPackage.h"

#include "Platform/rtl/Exception.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>

#include <unistd.h>

namespace {

struct ZipDiscard
{
    void operator()(zip_t *z) const { zip_discard(z); }
};

[[noreturn]] void RaiseZip(zip_t *z, const QString &what)
{
    throw Exception(what + QStringLiteral(": ") + QString::fromLocal8Bit(zip_strerror(z)));
}

} // namespace

void ReplaceOoxmlParts(const QString &fileName, const std::vector<std::pair<QString, QByteArray>> &parts,
                       const QStringList &removed)
{
    // Declared before target, so it is destroyed after it and stays open while target still holds
    // sources that point into it.
    TOoxmlPackage source(fileName);
    const QFileInfo info(fileName);
    // The same folder keeps the rename within one file system. mkstemp fills in the X's in place,
    // so tempName holds the real name only after the call.
    QByteArray tempName = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(tempName.data());
    if (fd < 0)
        throw Exception(QStringLiteral("No file can be written beside \"%1\": %2").arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
    ::close(fd);
    struct TempRemover
    {
        QByteArray name;
        bool keep = false;
        ~TempRemover()
        {
            if (!keep)
                ::unlink(name.constData());
        }
    } remover{tempName};

    int error = 0;
    std::unique_ptr<zip_t, ZipDiscard> target(zip_open(tempName.constData(), ZIP_TRUNCATE, &error));
    if (!target)
        throw Exception(QStringLiteral("No file can be written beside \"%1\".").arg(fileName));
    // A name in both lists is still written: this set only stops the old entry from being copied.
    std::set<std::string> replaced;
    for (const auto &[name, bytes] : parts)
        replaced.insert(name.toStdString());
    for (const QString &name : removed)
        replaced.insert(name.toStdString());
    const zip_int64_t count = zip_get_num_entries(source.Handle(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *name = zip_get_name(source.Handle(), zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!name)
            RaiseZip(source.Handle(), QStringLiteral("Reading \"%1\"").arg(fileName));
        if (replaced.count(name))
            continue;
        // The entry's stored bytes as they are: neither inflated nor compressed again.
        zip_source_t *s = zip_source_zip(target.get(), source.Handle(), zip_uint64_t(i), ZIP_FL_COMPRESSED, 0, -1);
        if (!s)
            RaiseZip(target.get(), QStringLiteral("Copying \"%1\"").arg(QString::fromUtf8(name)));
        // zip_file_add takes over the source only on success; after a failure it must be freed
        // here.
        if (zip_file_add(target.get(), name, s, ZIP_FL_ENC_RAW) < 0) {
            zip_source_free(s);
            RaiseZip(target.get(), QStringLiteral("Copying \"%1\"").arg(QString::fromUtf8(name)));
        }
    }
    std::vector<QByteArray> names;
    names.reserve(parts.size());
    for (const auto &[name, bytes] : parts) {
        names.push_back(name.toUtf8());
        // The bytes stay the caller's until the archive is closed below.
        zip_source_t *s = zip_source_buffer(target.get(), bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!s)
            RaiseZip(target.get(), QStringLiteral("Writing \"%1\"").arg(name));
        // ZIP_FL_OVERWRITE lets a name given twice in parts replace its earlier entry, so the last
        // one wins.
        const zip_int64_t index = zip_file_add(target.get(), names.back().constData(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(s);
            RaiseZip(target.get(), QStringLiteral("Writing \"%1\"").arg(name));
        }
        zip_set_file_compression(target.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    }
    // A successful zip_close frees the archive, so the guard must let go of it afterwards; after a
    // failure the archive is still open and the guard discards it.
    if (zip_close(target.get()) != 0)
        RaiseZip(target.get(), QStringLiteral("Writing \"%1\"").arg(fileName));
    (void)target.release();
    // The new package takes the old one's permissions, then its place.
    QFile::setPermissions(QString::fromLocal8Bit(tempName), QFile::permissions(fileName));
    if (::rename(tempName.constData(), QFile::encodeName(fileName).constData()) != 0)
        throw Exception(QStringLiteral("\"%1\" cannot be replaced: %2").arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
    remover.keep = true;
}
