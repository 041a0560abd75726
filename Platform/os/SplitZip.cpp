/*
 * Deflates one file into a zip archive cut into parts of a set size, streaming it so that neither
 * input nor output is held whole in memory. WriteSplitZip lays out the bytes in order: an optional
 * marker, the local header, the compressed data, then the central directory with its end records.
 * TLittleEndian builds the fixed records and TPartWriter spreads the bytes over numbered temporary
 * files. CRC and compressed size are known only after the last byte, so the local header goes out
 * with zeros and is filled in later. That needs the order Close, PatchLocalHeader, Commit, as the
 * patch reopens the first part under its temporary name.
 */
#include "Platform/os/SplitZip.h"

#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/WholeFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <memory>

namespace {

constexpr quint32 kSplitSignature = 0x08074b50;  // first four bytes of a split archive
constexpr quint32 kSingleSignature = 0x30304b50; // "PK00": a split archive that ended in one part
constexpr quint32 kLocalHeader = 0x04034b50;
constexpr quint32 kCentralHeader = 0x02014b50;
constexpr quint32 kEndOfCentral = 0x06054b50;
constexpr quint32 kZip64EndOfCentral = 0x06064b50;
constexpr quint32 kZip64Locator = 0x07064b50;
constexpr quint32 k32Max = 0xFFFFFFFFu;
constexpr qsizetype kChunk = 256 * 1024;

class TLittleEndian
{
public:
    TLittleEndian &U16(quint32 v) { return Put(v, 2); }
    TLittleEndian &U32(quint64 v) { return Put(v, 4); }
    TLittleEndian &U64(quint64 v) { return Put(v, 8); }
    TLittleEndian &Bytes(const QByteArray &b)
    {
        bytes += b;
        return *this;
    }
    // The reference is good only while the builder lives; for a temporary builder that is the end
    // of the full expression, which is long enough for the Write and put calls below.
    const QByteArray &Data() const { return bytes; }

private:
    // Emits the low n bytes of v, lowest first, whatever the host's byte order: 0x04034b50 with n
    // = 4 becomes 50 4b 03 04. Higher bits are dropped.
    TLittleEndian &Put(quint64 v, int n)
    {
        for (int i = 0; i < n; ++i)
            bytes += char((v >> (8 * i)) & 0xFF);
        return *this;
    }
    QByteArray bytes;
};

// The parts in writing order; every part but the last is filled to the byte. They are written beside their
// names and take them only once the archive is complete, the ".zip" last: an earlier archive of that name
// stays when the writing fails.
class TPartWriter
{
public:
    TPartWriter(const QString &base, qint64 partSize) : base(base), partSize(partSize) { Open(); }

    void Write(const char *data, qint64 len)
    {
        while (len > 0) {
            // A new part is opened only when more bytes are waiting, so data ending exactly at the
            // limit leaves no empty part behind. With partSize 65536, inPart 65500 and len 100, 36
            // bytes go here and 64 into the next part.
            if (inPart == partSize)
                Next();
            const qint64 n = qMin(len, partSize - inPart);
            if (file->write(data, n) != n)
                RaiseFileWrite(names.last(), *file);
            inPart += n;
            data += n;
            len -= n;
        }
    }
    void Write(const QByteArray &b) { Write(b.constData(), b.size()); }
    // Records that readers take whole start in a part that holds them.
    void EnsureRoom(qint64 n)
    {
        // n must not exceed partSize, as a fresh part offers no more than that.
        if (partSize - inPart < n)
            Next();
    }
    // Counts from zero, as the disk numbers in zip records do, while the file names count from
    // one: disk 0 is ".z01".
    int Disk() const { return int(names.size()) - 1; }
    qint64 Offset() const { return inPart; }
    int PartCount() const { return int(names.size()); }
    // The first part as it is being written, for the header that is known only at the end.
    QString FirstWritten() const { return Written(0); }
    void Close()
    {
        if (!file || !file->isOpen())
            return;
        // QFile buffers its writes, so a full disk may show only at the flush or the close; both
        // are checked.
        if (!file->flush())
            RaiseFileWrite(names.last(), *file);
        file->close();
        if (file->error() != QFileDevice::NoError)
            RaiseFileWrite(names.last(), *file);
    }
    // Gives every part its name, the last one the ".zip" name.
    QStringList Commit(const QString &zipPath)
    {
        Close();
        // Only the final name changes. Written() works from base and the index, so it still finds
        // the last part's temporary file.
        names.last() = zipPath;
        for (int i = 0; i < names.size(); ++i)
            MoveFileOver(Written(i), names[i]);
        committed = true;
        return names;
    }
    void RemoveAll()
    {
        if (file)
            file->close();
        if (!committed)
            for (int i = 0; i < names.size(); ++i)
                QFile::remove(Written(i));
    }

private:
    QString Written(int i) const { return base + QStringLiteral(".z%1.part").arg(i + 1, 2, 10, QLatin1Char('0')); }
    void Open()
    {
        // The list grows first: Written() below takes its index from the new size, and RemoveAll
        // then covers this part too.
        names << base + QStringLiteral(".z%1").arg(names.size() + 1, 2, 10, QLatin1Char('0'));
        file = std::make_unique<QFile>(Written(int(names.size()) - 1));
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
            RaiseFileWrite(names.last(), *file);
        inPart = 0;
    }
    void Next()
    {
        Close();
        Open();
    }

    QString base;
    qint64 partSize;
    qint64 inPart = 0;
    QStringList names;
    std::unique_ptr<QFile> file;
    bool committed = false;
};

// Packs a time into the two 16-bit zip fields, with the hour from bit 11, the minute from bit 5
// and the seconds halved to fit five bits. 13:45:30 gives 26624 + 1440 + 15 = 28079; an odd second
// is rounded down.
void DosDateTime(const QDateTime &t, quint32 &dosTime, quint32 &dosDate)
{
    const QDate d = t.date();
    const QTime tm = t.time();
    if (!t.isValid() || d.year() < 1980) {
        dosTime = 0;
        // Year offset 0, month 1, day 1: the year field cannot go below 1980, and zero is no valid
        // month or day.
        dosDate = (1 << 5) | 1;
        return;
    }
    dosTime = quint32((tm.hour() << 11) | (tm.minute() << 5) | (tm.second() / 2));
    dosDate = quint32(((d.year() - 1980) << 9) | (d.month() << 5) | d.day());
}

// Only the first part is opened, so the whole local header, with name and extra field, must lie in
// it. The writer must have closed the part before, or buffered bytes could still be pending.
void PatchLocalHeader(const QString &firstPart, qint64 headerOffset, bool patchSignature, quint32 crc,
                      qint64 compressed, qint64 size, bool zip64, int nameLength)
{
    QFile f(firstPart);
    if (!f.open(QIODevice::ReadWrite))
        throw Exception(QStringLiteral("Cannot reopen \"%1\": %2").arg(firstPart, f.errorString()));
    auto put = [&](qint64 at, const QByteArray &b) {
        if (!f.seek(at) || f.write(b) != b.size())
            throw Exception(QStringLiteral("Cannot write \"%1\": %2").arg(firstPart, f.errorString()));
    };
    if (patchSignature)
        put(0, TLittleEndian().U32(kSingleSignature).Data());
    // Offset 14 lies behind the signature and five 2-byte fields. With zip64 both sizes read
    // 0xFFFFFFFF, which sends readers to the extra field.
    put(headerOffset + 14, TLittleEndian()
                                   .U32(crc)
                                   .U32(zip64 ? k32Max : quint64(compressed))
                                   .U32(zip64 ? k32Max : quint64(size))
                                   .Data());
    // Skips the fixed 30 bytes, the name, and the extra field's own id and length. The
    // uncompressed size comes first here, the reverse of the 32-bit fields.
    if (zip64)
        put(headerOffset + 30 + nameLength + 4, TLittleEndian().U64(quint64(size)).U64(quint64(compressed)).Data());
    if (!f.flush())
        throw Exception(QStringLiteral("Cannot write \"%1\": %2").arg(firstPart, f.errorString()));
}

} // namespace

TSplitZipResult WriteSplitZip(const QString &fileName, const QString &entryName, const QString &zipPath,
                              const TSplitZipOptions &options)
{
    if (options.PartSize < 64 * 1024)
        throw Exception(QStringLiteral("A zip part must hold at least 64 KiB."));
    if (!zipPath.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        throw Exception(QStringLiteral("\"%1\" is not a \".zip\" name.").arg(zipPath));
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open \"%1\": %2").arg(fileName, in.errorString()));
    const qint64 size = in.size();
    const QByteArray name = entryName.toUtf8();
    // ASCII names have the same bytes in both encodings and need no flag; "é" is two bytes in
    // UTF-8 but one in Latin-1, so it sets the UTF-8 flag, bit 11.
    const bool utf8 = name != entryName.toLatin1() || entryName.contains(QChar(0xFFFD));
    // Deflate may grow data a little; a size near the 32-bit limit takes the zip64 fields to be safe.
    const bool zip64 = options.ForceZip64 || size >= qint64(k32Max) - (size >> 8) - 65536;
    quint32 dosTime = 0, dosDate = 0;
    DosDateTime(QFileInfo(in).lastModified(), dosTime, dosDate);
    // Readers need version 4.5 for zip64 and 2.0 for deflate. Unforced, zip64 starts at a size of
    // 4278190080, where the limit is 4294967295 - 16711680 - 65536 = 4278190079.
    const quint32 version = zip64 ? 45 : 20;
    const quint32 flags = utf8 ? 0x0800 : 0;

    z_stream z{};
    // Negative window bits give a raw deflate stream without zlib's header and checksum, as zip
    // entries require.
    if (deflateInit2(&z, options.Level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw Exception(QStringLiteral("The zip writer cannot start zlib."));
    auto zEnd = ScopeGuard([&] { deflateEnd(&z); });

    const qint64 localSize = 30 + name.size() + (zip64 ? 20 : 0);
    const qint64 tailMax = 46 + name.size() + (zip64 ? 20 : 0) + 56 + 20 + 22;
    // The marker must be decided on before the first byte is written, so this reckons with the
    // worst deflate result. tailMax counts the zip64 end records even when they are not written,
    // which errs towards the marker. The cap keeps the argument within a 32-bit uLong.
    const bool surelyOnePart = qint64(deflateBound(&z, uLong(qMin<qint64>(size, 0x7FFFFFFF)))) + localSize + tailMax <=
                               options.PartSize && size < 0x7FFFFFFF;
    const QString base = zipPath.left(zipPath.size() - 4);
    TPartWriter out(base, options.PartSize);
    TSplitZipResult result;
    try {
        const qint64 headerOffset = surelyOnePart ? 0 : 4;
        if (!surelyOnePart)
            out.Write(TLittleEndian().U32(kSplitSignature).Data());
        TLittleEndian local;
        local.U32(kLocalHeader).U16(version).U16(flags).U16(8).U16(dosTime).U16(dosDate).U32(0).U32(0).U32(0)
                .U16(quint32(name.size())).U16(zip64 ? 20 : 0).Bytes(name);
        if (zip64)
            local.U16(1).U16(16).U64(0).U64(0);
        out.Write(local.Data());

        QByteArray inBuf(kChunk, Qt::Uninitialized), outBuf(kChunk, Qt::Uninitialized);
        uLong crc = crc32(0, nullptr, 0);
        qint64 compressed = 0, read = 0;
        int flush = Z_NO_FLUSH;
        do {
            const qint64 n = in.read(inBuf.data(), kChunk);
            if (n < 0)
                throw Exception(QStringLiteral("Cannot read \"%1\": %2").arg(fileName, in.errorString()));
            read += n;
            crc = crc32_z(crc, reinterpret_cast<const Bytef *>(inBuf.constData()), size_t(n));
            // An empty file reads 0 bytes and still passes through deflate once with Z_FINISH,
            // which writes the stream's end.
            flush = (n == 0 || in.atEnd()) ? Z_FINISH : Z_NO_FLUSH;
            z.next_in = reinterpret_cast<Bytef *>(inBuf.data());
            z.avail_in = uInt(n);
            // Room left in the output means that deflate has taken all input and, under Z_FINISH,
            // ended the stream. When the output filled the buffer exactly, the extra call may
            // return Z_BUF_ERROR, which is harmless; hence only Z_STREAM_ERROR is fatal.
            do {
                z.next_out = reinterpret_cast<Bytef *>(outBuf.data());
                z.avail_out = uInt(kChunk);
                const int rc = deflate(&z, flush);
                if (rc == Z_STREAM_ERROR)
                    throw Exception(QStringLiteral("zlib failed on \"%1\".").arg(fileName));
                const qint64 produced = kChunk - z.avail_out;
                out.Write(outBuf.constData(), produced);
                compressed += produced;
            } while (z.avail_out == 0);
        } while (flush != Z_FINISH);
        // The zip64 choice and the stored size both rest on the size taken at the start, so they
        // would not fit a file that grew or shrank.
        if (read != size)
            throw Exception(QStringLiteral("\"%1\" changed while it was zipped.").arg(fileName));

        const qint64 cdEntrySize = 46 + name.size() + (zip64 ? 20 : 0);
        const qint64 tailSize = cdEntrySize + (zip64 ? 56 + 20 : 0) + 22;
        // Keeps the directory and end records in one part, so that one disk number serves them
        // all. For an 8-byte name the tail takes 46 + 8 + 22 = 76 bytes, or 172 with zip64.
        out.EnsureRoom(tailSize);
        const int cdDisk = out.Disk();
        const qint64 cdOffset = out.Offset();
        TLittleEndian tail;
        // Host 3 (Unix) makes readers take the upper half of the external attributes as a file
        // mode, here a regular file with 0644. The starting disk is 0 because the local header is
        // in the first part.
        tail.U32(kCentralHeader).U16((3 << 8) | version).U16(version).U16(flags).U16(8).U16(dosTime).U16(dosDate)
                .U32(crc).U32(zip64 ? k32Max : quint64(compressed)).U32(zip64 ? k32Max : quint64(size))
                .U16(quint32(name.size())).U16(zip64 ? 20 : 0).U16(0).U16(0).U16(0).U32(quint64(0100644) << 16)
                .U32(quint64(headerOffset)).Bytes(name);
        // The header offset needs no 64-bit copy, being 0 or 4.
        if (zip64)
            tail.U16(1).U16(16).U64(quint64(size)).U64(quint64(compressed));
        const int lastDisk = cdDisk;
        if (zip64) {
            const qint64 zip64EndOffset = cdOffset + cdEntrySize;
            // 44 is the record's 56 bytes less its signature and this length field. Offsets count
            // from the start of the part, not of the archive.
            tail.U32(kZip64EndOfCentral).U64(44).U16((3 << 8) | 45).U16(45).U32(quint64(lastDisk)).U32(quint64(cdDisk))
                    .U64(1).U64(1).U64(quint64(cdEntrySize)).U64(quint64(cdOffset));
            tail.U32(kZip64Locator).U32(quint64(lastDisk)).U64(quint64(zip64EndOffset)).U32(quint64(lastDisk) + 1);
        }
        tail.U32(kEndOfCentral).U16(quint32(lastDisk)).U16(quint32(cdDisk)).U16(1).U16(1).U32(quint64(cdEntrySize))
                .U32(quint64(cdOffset)).U16(0);
        out.Write(tail.Data());
        out.Close();
        // The signature is patched only where a marker was written; without one, offset 0 holds
        // the local header's own signature.
        PatchLocalHeader(out.FirstWritten(), headerOffset, !surelyOnePart && out.PartCount() == 1, quint32(crc),
                         compressed, size, zip64, int(name.size()));
        result.Parts = out.Commit(zipPath);
        result.Crc = quint32(crc);
        result.Size = size;
        result.CompressedSize = compressed;
    } catch (...) {
        out.RemoveAll();
        throw;
    }
    return result;
}
