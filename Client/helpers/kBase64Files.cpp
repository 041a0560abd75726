#include "Client/helpers/kBase64Files.h"

#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Compression.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/WholeFile.h"
#include "Platform/rtl/ZlibWriter.h"

#include <QFile>

#include <zlib.h>

namespace {

// Read and write pieces; a multiple of 3 so that the Base64 groups of one piece end where it ends.
constexpr qsizetype kPiece = qsizetype(3) * 256 * 1024;
constexpr unsigned char kSignature[3] = {16, 32, 64};

void AppendBase64(QString &out, const unsigned char *data, qsizetype size)
{
    AppendBase64Text(out, reinterpret_cast<const char *>(data), size);
}

// Deflated bytes into Base64 as they come. The header's fourth byte is the payload size modulo 255, known
// only at the end: the first group of eight characters (header and two payload bytes) is written last,
// into room kept for it.
class TPackedWriter
{
public:
    explicit TPackedWriter(QString &target) : out(target)
    {
        start = out.size();
        out.append(QString(8, QLatin1Char('A')));
    }
    void Add(const unsigned char *data, qsizetype size)
    {
        payload += size;
        while (size > 0 && head < 2) {
            first[4 + head++] = *data++;
            --size;
        }
        // Whole groups go out at once; up to two bytes wait for the next piece.
        while (size > 0) {
            if (pendingSize > 0 || size < 3) {
                pending[pendingSize++] = *data++;
                --size;
                if (pendingSize == 3) {
                    AppendBase64(out, pending, 3);
                    pendingSize = 0;
                }
                continue;
            }
            const qsizetype whole = size / 3 * 3;
            AppendBase64(out, data, whole);
            data += whole;
            size -= whole;
        }
    }
    void Finish()
    {
        AppendBase64(out, pending, pendingSize);
        first[0] = kSignature[0];
        first[1] = kSignature[1];
        first[2] = kSignature[2];
        first[3] = static_cast<unsigned char>(payload % 255);
        QString group;
        AppendBase64(group, first, 4 + head);
        // A payload under two bytes cannot come from zlib; the group is then shorter and padded.
        out.replace(start, 8, group);
    }

private:
    QString &out;
    qsizetype start = 0;
    unsigned char first[6] = {};
    int head = 0;
    unsigned char pending[3] = {};
    int pendingSize = 0;
    qint64 payload = 0;
};

int Sextet(ushort c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Decodes the text piece by piece, stopping at the first "=", as the lenient decoder does.
class TBase64Reader
{
public:
    explicit TBase64Reader(const QString &source) : text(source) {}
    // The decoded size, counted without decoding.
    qint64 DecodedSize() const
    {
        qint64 n = 0;
        for (const QChar c : text) {
            if (c == QLatin1Char('='))
                break;
            if (Sextet(c.unicode()) >= 0)
                ++n;
        }
        return n * 3 / 4;
    }
    // Up to max bytes into buffer; 0 at the end.
    qsizetype Read(unsigned char *buffer, qsizetype max)
    {
        qsizetype n = 0;
        while (n < max && pos < text.size()) {
            const ushort c = text[pos].unicode();
            if (c == '=') {
                pos = text.size();
                break;
            }
            ++pos;
            const int s = Sextet(c);
            if (s < 0)
                continue;
            bits = bits << 6 | unsigned(s);
            count += 6;
            if (count >= 8) {
                count -= 8;
                buffer[n++] = static_cast<unsigned char>(bits >> count);
            }
        }
        return n;
    }

private:
    const QString &text;
    qsizetype pos = 0;
    unsigned bits = 0;
    int count = 0;
};

void Write(QIODevice &device, const unsigned char *data, qsizetype size)
{
    if (size > 0 && device.write(reinterpret_cast<const char *>(data), size) != size)
        throw Exception(QStringLiteral("Stream write error"));
}

} // namespace

void AppendDeviceBase64(QString &out, QIODevice &device, bool packed)
{
    const qint64 left = device.size() - device.pos();
    if (left > 0 && !packed)
        out.reserve(out.size() + qsizetype((left + 2) / 3 * 4));
    if (!packed) {
        QByteArray piece(kPiece, Qt::Uninitialized);
        auto *in = reinterpret_cast<unsigned char *>(piece.data());
        for (;;) {
            // Fill the piece whole so that padding comes only at the very end.
            qsizetype got = 0;
            while (got < kPiece) {
                const qint64 n = device.read(piece.data() + got, kPiece - got);
                if (n < 0)
                    throw Exception(QStringLiteral("Stream read error"));
                if (n == 0)
                    break;
                got += qsizetype(n);
            }
            AppendBase64(out, in, got);
            if (got < kPiece)
                return;
        }
    }
    // The packed bytes are about as many as the device's; their text a third more.
    if (left > 0)
        out.reserve(out.size() + qsizetype((left + left / 1024 + 64) / 3 * 4 + 16));
    TPackedWriter writer(out);
    TZlibWriter zlib([&writer](const char *data, qsizetype size) {
        writer.Add(reinterpret_cast<const unsigned char *>(data), size);
    });
    if (!zlib.AddDevice(device))
        throw Exception(QStringLiteral("Stream read error"));
    zlib.Finish();
    writer.Finish();
}

void AppendFileBase64(QString &out, const QString &fileName, bool packed)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    AppendDeviceBase64(out, file, packed);
}

QString FileToBase64(const QString &fileName, bool packed)
{
    QString out;
    AppendFileBase64(out, fileName, packed);
    return out;
}

void Base64ToDevice(const QString &text, QIODevice &device, bool unpack)
{
    TBase64Reader reader(text);
    const qint64 decodedSize = reader.DecodedSize();
    QByteArray piece(kPiece, Qt::Uninitialized);
    auto *buffer = reinterpret_cast<unsigned char *>(piece.data());
    qsizetype got = reader.Read(buffer, 4);
    const bool packed = unpack && got == 4 && decodedSize >= 4 && buffer[0] == kSignature[0] && buffer[1] == kSignature[1] &&
                        buffer[2] == kSignature[2] && (decodedSize - 4) % 255 == buffer[3];
    if (!packed) {
        Write(device, buffer, got);
        while ((got = reader.Read(buffer, kPiece)) > 0)
            Write(device, buffer, got);
        return;
    }
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        throw Exception(QStringLiteral("zlib initialisation failed"));
    auto end = ScopeGuard([&zs] { inflateEnd(&zs); });
    QByteArray outPiece(kPiece, Qt::Uninitialized);
    auto *o = reinterpret_cast<unsigned char *>(outPiece.data());
    qint64 produced = 0;
    for (;;) {
        got = reader.Read(buffer, kPiece);
        if (got == 0)
            throw Exception(QStringLiteral("unexpected end of compressed data"));
        zs.next_in = buffer;
        zs.avail_in = uInt(got);
        do {
            zs.next_out = o;
            zs.avail_out = uInt(kPiece);
            const int rc = inflate(&zs, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                throw Exception(zs.msg ? QString::fromLatin1(zs.msg) : QString::fromLatin1(zError(rc)));
            const qsizetype n = kPiece - qsizetype(zs.avail_out);
            produced += n;
            if (produced > kMaxInflatedSize)
                throw Exception(QStringLiteral("inflated data exceeds %1 bytes").arg(kMaxInflatedSize));
            Write(device, o, n);
            if (rc == Z_STREAM_END)
                return;
        } while (zs.avail_in > 0 || zs.avail_out == 0);
    }
}

void Base64ToFile(const QString &text, const QString &fileName, bool unpack)
{
    // Whole or not at all: an earlier file of that name stays until the new one is complete.
    TWholeFile file(fileName);
    Base64ToDevice(text, file, unpack);
    file.Commit();
}
