#include "Platform/rtl/Compression.h"
#include "Platform/rtl/CompressionGzip.h"

#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/ZlibWriter.h"


#include <zlib.h>

namespace {

// zlib counts in 32-bit units: larger buffers go through in slices of this size.
constexpr qsizetype kSlice = qsizetype(1) << 30;
// The piece size of InflateInPieces: large enough for zlib's speed, small beside any cap.
constexpr qsizetype kPiece = qsizetype(256) * 1024;

[[noreturn]] void TooLarge(qsizetype maxSize)
{
    throw Exception(QStringLiteral("inflated data exceeds %1 bytes").arg(maxSize));
}

// One inflate run over the whole input. room(produced) gives where the next output goes and how much fits
// there (at least one byte); it is asked again whenever that space is full.
template <class Room>
qsizetype Inflate(const char *data, qsizetype size, Room &&room, bool gzip = false)
{
    z_stream zs{};
    if ((gzip ? inflateInit2(&zs, 16 + MAX_WBITS) : inflateInit(&zs)) != Z_OK)
        throw Exception(QStringLiteral("zlib initialisation failed"));
    auto end = ScopeGuard([&zs] { inflateEnd(&zs); });
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    qsizetype inLeft = size;
    qsizetype produced = 0;
    for (;;) {
        if (zs.avail_in == 0 && inLeft > 0) {
            const uInt chunk = uInt(qMin(inLeft, kSlice));
            zs.avail_in = chunk;
            inLeft -= chunk;
        }
        if (zs.avail_out == 0) {
            const auto [at, space] = room(produced);
            zs.next_out = reinterpret_cast<Bytef *>(at);
            zs.avail_out = uInt(qMin(space, kSlice));
        }
        const uInt before = zs.avail_out;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        produced += before - zs.avail_out;
        if (rc == Z_STREAM_END)
            return produced;
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && inLeft == 0)
            throw Exception(QStringLiteral("unexpected end of compressed data"));
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            throw Exception(zs.msg ? QString::fromLatin1(zs.msg) : QString::fromLatin1(zError(rc)));
    }
}

} // namespace

QByteArray CompressBytes(const char *data, qsizetype size) { return CompressBytesBehind(data, size, 0); }

QByteArray CompressBytesBehind(const char *data, qsizetype size, qsizetype headroom)
{
    QByteArray out(headroom, Qt::Uninitialized);
    // Deflate's worst case, a few bytes a slice above the input: room reserved once is never copied to grow,
    // and what is not written costs no memory.
    out.reserve(headroom + size + size / 1024 + 64);
    TZlibWriter writer([&out](const char *piece, qsizetype n) { out.append(piece, n); });
    writer.AddHeld(data, size);
    writer.Finish();
    return out;
}

QByteArray CompressBytes(const QByteArray &data) { return CompressBytes(data.constData(), data.size()); }

qsizetype InflatedSizeBound(qsizetype compressedSize, qsizetype maxSize)
{
    constexpr qsizetype kMaxRatio = 1032;
    if (compressedSize >= maxSize / kMaxRatio)
        return maxSize;
    return qMin(maxSize, compressedSize * kMaxRatio + 1024);
}

namespace {

QByteArray DecompressStream(const char *data, qsizetype size, qsizetype maxSize, bool gzip)
{
    QByteArray out;
    const qsizetype produced = Inflate(data, size, [&](qsizetype used) {
        if (used >= maxSize)
            TooLarge(maxSize);
        // Grown by doubling from a guess; a large buffer grows in place, so the peak stays near the output.
        const qsizetype capacity = used == 0 ? qMin(InflatedSizeBound(size, maxSize), qMax<qsizetype>(256, size * 4))
                                             : qMin(maxSize, used * 2);
        out.resize(capacity);
        return std::pair<char *, qsizetype>(out.data() + used, out.size() - used);
    }, gzip);
    out.truncate(produced);
    return out;
}

} // namespace

QByteArray DecompressBytes(const char *data, qsizetype size, qsizetype maxSize)
{
    return DecompressStream(data, size, maxSize, false);
}

QByteArray DecompressGzip(const QByteArray &data, qsizetype maxSize)
{
    return DecompressStream(data.constData(), data.size(), maxSize, true);
}

QByteArray DecompressBytes(const QByteArray &data, qsizetype maxSize)
{
    return DecompressBytes(data.constData(), data.size(), maxSize);
}

void InflateInPieces(const char *data, qsizetype size, qsizetype maxSize, const TInflateSink &sink)
{
    QByteArray piece(qMin(kPiece, qMax<qsizetype>(maxSize, 1)), Qt::Uninitialized);
    qsizetype handed = 0;
    auto flush = [&](qsizetype produced) {
        if (produced > handed)
            sink(piece.constData(), produced - handed);
        handed = produced;
    };
    const qsizetype produced = Inflate(data, size, [&](qsizetype used) {
        flush(used);
        if (used >= maxSize)
            TooLarge(maxSize);
        return std::pair<char *, qsizetype>(piece.data(), qMin(piece.size(), maxSize - used));
    });
    flush(produced);
}
