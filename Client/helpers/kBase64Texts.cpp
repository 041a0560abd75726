/*
 * Turns bytes, streams, files and Variants into Base64 text and back, plain or packed. The packed
 * form puts a four-byte header, three signature bytes and the payload size modulo 255, ahead of a
 * zlib stream. Pack builds it in memory, while AppendPackedStreamBase64 writes the same layout
 * piece by piece. Decoding goes through Base64DecodeSkipping, and UnpackBase64 reads the header to
 * decide whether to inflate. File times and attributes travel beside the content as seven numbers,
 * which RestoreTimes applies after the content is written.
 */
#include "Client/helpers/kBase64Texts.h"

#include "Platform/data/Field.h"
#include "Platform/rtl/AnsiText.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Compression.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/LargeBuffer.h"
#include "Platform/rtl/Variant.h"
#include "Platform/rtl/WholeFile.h"
#include "Platform/rtl/ZlibWriter.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <array>
#include <cstring>


namespace {

constexpr quint8 PackSignature[3] = {16, 32, 64};
// 100 ns ticks from 1.1.1601 to 1.1.1970.
constexpr qint64 FileTimeEpochOffset = 116444736000000000LL;

constexpr quint32 FILE_ATTRIBUTE_READONLY = 0x01;
constexpr quint32 FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr quint32 FILE_ATTRIBUTE_ARCHIVE = 0x20;

// Base64 texts are 8-bit; they hold ASCII only, so the code page loses nothing.
QByteArray Ansi(QStringView text) { return ToAnsi(text); }

QString Encode(const QByteArray &bytes) { return Base64EncodeText(bytes); }

bool IsBlank(const Variant &v) { return VarIsEmpty(v) || VarIsNull(v) || VarIsClear(v); }

// Follows a reference to its value first, then accepts a byte array only. Null and Empty raise
// too, so a caller that allows blanks tests for them beforehand, as ByteArrayToBase64 does.
QByteArray ByteArrayBytes(const Variant &v)
{
    const Variant value = v.Deref();
    if (value.Type() != (varArray | varByte))
        throw Exception(QStringLiteral("Not supported. Only OleVariant of type ByteArray is currently allowed."));
    return value.ToBytes();
}

QByteArray Pack(const QByteArray &content)
{
    // Leaves four bytes free in front of the zlib data, so the header goes in without moving the
    // payload.
    QByteArray out = CompressBytesBehind(content.constData(), content.size(), 4);
    out[0] = char(PackSignature[0]);
    out[1] = char(PackSignature[1]);
    out[2] = char(PackSignature[2]);
    // The header itself is not counted: 1000 payload bytes give 1000 % 255 = 235, the value
    // UnpackBase64 compares.
    out[3] = char((out.size() - 4) % 255);
    return out;
}

// A millisecond is 10000 ticks of 100 ns; adding the offset moves the start from 1970 to 1601. An
// invalid time becomes 0.
quint64 ToFileTime(const QDateTime &time)
{
    if (!time.isValid())
        return 0;
    return quint64(time.toMSecsSinceEpoch() * 10000 + FileTimeEpochOffset);
}

QDateTime FromFileTime(quint64 fileTime)
{
    return QDateTime::fromMSecsSinceEpoch((qint64(fileTime) - FileTimeEpochOffset) / 10000, Qt::UTC);
}

void WriteContent(const QString &fileName, const QByteArray &content)
{
    const QFileInfo info(fileName);
    const QString folder = info.path();
    // A bare file name needs no folder. Otherwise mkdir makes one level only: for "a/b/c.txt" the
    // folder "a" must already exist, or this raises.
    if (!fileName.contains(QLatin1Char('/')) || folder.isEmpty()) {
        // no folder part
    } else if (!QDir(folder).exists() && !QDir().mkdir(folder)) {
        throw Exception(QStringLiteral("Cannot create folder '%1'").arg(folder));
    }
    WriteWholeFile(fileName, content);
}

// Linux keeps no settable creation time; access and write times and the read-only bit are restored.
void RestoreTimes(const QString &fileName, const std::array<qint64, 7> &parts)
{
    // parts holds the high and low halves of the creation, access and write times, then the
    // attribute bits. A file that cannot be opened here keeps its content and gets none of these,
    // without an error.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadWrite))
        return;
    // The halves may come as signed 32-bit numbers. Without the quint32 cast a low half of -1
    // would widen to all ones and wipe out the high half.
    const quint64 access = (quint64(quint32(parts[2])) << 32) | quint32(parts[3]);
    const quint64 write = (quint64(quint32(parts[4])) << 32) | quint32(parts[5]);
    file.setFileTime(FromFileTime(access), QFileDevice::FileAccessTime);
    file.setFileTime(FromFileTime(write), QFileDevice::FileModificationTime);
    file.close();
    // Done last, because the ReadWrite open above needs the write permission that is removed here.
    if (quint32(parts[6]) & FILE_ATTRIBUTE_READONLY) {
        QFile::setPermissions(fileName, QFile::permissions(fileName) &
                                            ~(QFileDevice::WriteOwner | QFileDevice::WriteUser |
                                              QFileDevice::WriteGroup | QFileDevice::WriteOther));
    }
}

} // namespace

// Skips whatever is outside the alphabet, "=" included, so line breaks do no harm and text after a
// "=" is still decoded.
QByteArray Base64DecodeSkipping(const QByteArray &text)
{
    static const auto table = [] {
        std::array<qint8, 256> t{};
        t.fill(-1);
        const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            t[quint8(alphabet[i])] = qint8(i);
        return t;
    }();
    // Three bytes for each whole group and three spare for the tail: 7 characters reserve 6 bytes
    // and fill 5. The truncate at the end sets the real size.
    QByteArray out = NewLargeBytes(text.size() / 4 * 3 + 3);
    char *dst = out.data();
    quint32 group = 0;
    int filled = 0;
    const auto *at = reinterpret_cast<const quint8 *>(text.constData());
    const auto *end = at + text.size();
    while (at < end) {
        // Whole groups of four alphabet characters, the bulk of any packet, go at once.
        if (filled == 0) {
            while (end - at >= 4) {
                const qint8 a = table[at[0]], b = table[at[1]], c = table[at[2]], d = table[at[3]];
                // A single -1 makes the OR negative, so one test covers four characters. The loop
                // below then takes characters singly, and this fast path resumes once no group is
                // half filled; entering it earlier would shift the bits of the waiting group.
                if ((a | b | c | d) < 0)
                    break;
                const quint32 g = (quint32(a) << 18) | (quint32(b) << 12) | (quint32(c) << 6) | quint32(d);
                dst[0] = char(g >> 16);
                dst[1] = char(g >> 8);
                dst[2] = char(g);
                dst += 3;
                at += 4;
            }
            if (at == end)
                break;
        }
        const qint8 value = table[*at++];
        if (value < 0)
            continue;
        group = (group << 6) | quint32(value);
        if (++filled == 4) {
            *dst++ = char(group >> 16);
            *dst++ = char(group >> 8);
            *dst++ = char(group);
            group = 0;
            filled = 0;
        }
    }
    // Two characters left hold 12 bits, so one byte and 4 spare bits; three hold 18, so two bytes
    // and 2 spare bits. "QUI=" gives the group 66824, and its shifts by 10 and 2 yield 65 and 66,
    // "AB". One lone character holds too few bits for a byte and is dropped.
    if (filled == 2) {
        *dst++ = char(group >> 4);
    } else if (filled == 3) {
        *dst++ = char(group >> 10);
        *dst++ = char(group >> 2);
    }
    out.truncate(dst - out.constData());
    return out;
}

QString Base64EncodeBuffer(const char *buffer, qsizetype count)
{
    if (count <= 0)
        return QString();
    // Wraps the caller's memory without copying it, so the buffer must stay valid during the call.
    return Encode(QByteArray::fromRawData(buffer, count));
}

QString StreamToBase64(const QByteArray &stream) { return Encode(stream); }

QString FileStreamToBase64(QIODevice &stream)
{
    // Reads from the start whatever the position was; Base64ToFileStream writes at the current
    // position instead.
    stream.seek(0);
    return Encode(stream.readAll());
}

QString ByteArrayToBase64(const Variant &bytes)
{
    if (IsBlank(bytes.Deref()))
        return QString();
    return Encode(ByteArrayBytes(bytes));
}

void Base64ToStream(QStringView text, QByteArray &stream) { stream = Base64DecodeSkipping(Ansi(text)); }

Variant Base64ToByteArray(const QString &text) { return VarArrayFromBytes(Base64DecodeSkipping(Ansi(text))); }

void Base64ToFileStream(const QString &text, QIODevice &stream)
{
    const QByteArray bytes = Base64DecodeSkipping(Ansi(text));
    if (stream.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("Stream write error"));
}

QString Base64ToUnicodeText(const QString &text)
{
    const QByteArray bytes = Base64DecodeSkipping(Ansi(text));
    // Two bytes make one UTF-16 unit, low byte first: 0x0D 0x01 becomes U+010D. An odd last byte
    // is ignored.
    QString out(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = QChar(ushort(quint8(bytes[2 * i]) | (quint8(bytes[2 * i + 1]) << 8)));
    return out;
}

void WriteBase64ToFile(const QString &text, const QString &fileName)
{
    WriteWholeFile(fileName, Base64DecodeSkipping(Ansi(text)));
}

Variant AnsiTextToByteArray(const QByteArray &text) { return VarArrayFromBytes(text); }

QString PackStreamToBase64(const QByteArray &stream) { return Encode(Pack(stream)); }

QString PackFileStreamToBase64(QIODevice &stream)
{
    stream.seek(0);
    return Encode(Pack(stream.readAll()));
}

namespace {

// Base64 appended to a text as the bytes come: whole groups are encoded in place, up to two bytes wait
// for the next piece so that padding comes only at the very end.
class TBase64Appender
{
public:
    explicit TBase64Appender(QString &text) : out(text) {}
    void Add(const char *data, qsizetype n)
    {
        // Tops up the waiting group first to keep the byte order. If it is still short afterwards,
        // n is 0 and the steps below add nothing.
        while (filled > 0 && filled < 3 && n > 0) {
            group[filled++] = *data++;
            --n;
        }
        if (filled == 3) {
            AppendBase64Text(out, group, 3);
            filled = 0;
        }
        const qsizetype whole = n / 3 * 3;
        AppendBase64Text(out, data, whole);
        for (qsizetype i = whole; i < n; ++i)
            group[filled++] = data[i];
    }
    // Writes the waiting bytes with their padding. Call it once after the last Add, since padding
    // in the middle would break the group layout.
    void Finish()
    {
        AppendBase64Text(out, group, filled);
        filled = 0;
    }

private:
    QString &out;
    char group[3] = {};
    int filled = 0;
};

} // namespace

// Appends to Text and leaves what it already holds. Six bytes, the header and two packed bytes,
// fill exactly two groups, so the remaining packed bytes start on a group boundary and can be
// encoded as they arrive.
void AppendPackedStreamBase64(QIODevice &stream, QString &Text)
{
    stream.seek(0);
    const qint64 size = stream.size();
    // The packed bytes are about as many as the file's, a few more a slice at worst; their text a third more.
    Text.reserve(Text.size() + qsizetype((size + size / 1024 + 64) / 3 * 4 + 64));
    AdviseHugePages(Text.data(), Text.capacity() * qsizetype(sizeof(QChar)));
    const qsizetype start = Text.size();
    const char signature[3] = {char(PackSignature[0]), char(PackSignature[1]), char(PackSignature[2])};
    AppendBase64Text(Text, signature, 3);
    // The fourth byte is the packed size modulo 255, known only at the end: its group (with the first two
    // packed bytes) is written once the size is known.
    Text.append(QStringLiteral("AAAA"));
    TBase64Appender base64(Text);
    char head[3] = {0, 0, 0};
    // Slot 0 is kept for the size byte; the first two packed bytes go to slots 1 and 2, even when
    // they come in separate calls.
    int headFilled = 1;
    qint64 packedSize = 0;

    TZlibWriter zlib([&](const char *data, qsizetype n) {
        packedSize += n;
        qsizetype i = 0;
        while (headFilled < 3 && i < n)
            head[headFilled++] = data[i++];
        base64.Add(data + i, n - i);
    });
    if (!zlib.AddDevice(stream))
        throw Exception(stream.errorString());
    // The compressor hands over its last bytes here, so the padding and the size byte have to wait
    // until after it.
    zlib.Finish();
    base64.Finish();
    head[0] = char(quint8(packedSize % 255));
    QString group;
    AppendBase64Text(group, head, 3);
    // Goes by index from start, as the text may have moved in memory while it grew.
    for (int i = 0; i < 4; ++i)
        Text[start + 4 + i] = group[i];
}

QString PackByteArrayToBase64(const Variant &bytes) { return Encode(Pack(ByteArrayBytes(bytes))); }

// Takes packed and plain texts alike: unless the signature and the size byte both match, the
// decoded bytes are returned as they are.
QByteArray UnpackBase64(const QByteArray &text)
{
    QByteArray decoded = Base64DecodeSkipping(text);
    if (decoded.size() >= 4 && quint8(decoded[0]) == PackSignature[0] && quint8(decoded[1]) == PackSignature[1] &&
        quint8(decoded[2]) == PackSignature[2] && (decoded.size() - 4) % 255 == quint8(decoded[3]))
        return DecompressBytes(decoded.mid(4));
    return decoded;
}

void UnpackBase64ToStream(const QString &text, QByteArray &stream)
{
    stream.clear();
    stream = UnpackBase64(Ansi(text));
}

void UnpackBase64ToFile(const QString &text, QIODevice &stream)
{
    const QByteArray bytes = UnpackBase64(Ansi(text));
    if (stream.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("Stream write error"));
}

// The hash is taken over the raw bytes, and its 20 bytes become 28 characters. A blank value
// raises here, while ByteArrayToBase64 returns an empty text for it.
QString Sha1Base64OfByteArray(const Variant &bytes)
{
    if (!VarIsArray(bytes.Deref()))
        throw Exception(QStringLiteral("Not supported. Only OleVariant of type ByteArray is currently allowed."));
    return Encode(QCryptographicHash::hash(ByteArrayBytes(bytes), QCryptographicHash::Sha1));
}

QByteArray BlobFieldToText(const TField &field)
{
    if (field.DataType() == ftMemo || field.DataType() == ftWideMemo || field.DataType() == ftFmtMemo)
        return ToAnsi(field.AsString());
    const QByteArray raw = field.AsBytes();
    // A blob longer than the 7-character RTF marker that does not begin with it is returned as
    // Base64 behind its own prefix. Shorter blobs and other field types pass through unchanged.
    if (field.DataType() == ftBlob && raw.size() > 7 && !raw.startsWith("{\\rtf1\\"))
        return QByteArray("{\\rvf\\") + Base64Encode(raw);
    return raw;
}

void ReadFileWithAttributes(const QString &fileName, bool packed, QString &content, QString &attributes)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    content = packed ? PackStreamToBase64(bytes) : StreamToBase64(bytes);
    file.close();
    const QFileInfo info(fileName);
    if (!info.exists())
        throw Exception(QStringLiteral("File '") + fileName + QStringLiteral("' could not be opened!"));
    const QDateTime write = info.lastModified();
    if (!write.isValid()) {
        // The content is already set; empty attributes make WriteFileWithAttributes write the
        // content alone.
        attributes.clear();
        return;
    }
    // Not every file system reports a creation or access time; the write time stands in for a
    // missing one.
    const QDateTime birth = info.birthTime().isValid() ? info.birthTime() : write;
    const QDateTime access = info.lastRead().isValid() ? info.lastRead() : write;
    quint32 attr = FILE_ATTRIBUTE_ARCHIVE;
    if (!info.isWritable())
        attr |= FILE_ATTRIBUTE_READONLY;
    if (info.fileName().startsWith(QLatin1Char('.')))
        attr |= FILE_ATTRIBUTE_HIDDEN;
    QStringList parts;
    for (const QDateTime &t : {birth, access, write}) {
        const quint64 ft = ToFileTime(t);
        // High half before low half, both unsigned, in the order RestoreTimes reads them.
        parts << QString::number(quint32(ft >> 32)) << QString::number(quint32(ft));
    }
    parts << QString::number(qint32(attr));
    attributes = parts.join(QLatin1Char(';'));
}

void WriteFileWithAttributes(const QString &fileName, const QString &content, const QString &attributes)
{
    WriteContent(fileName, UnpackBase64(Ansi(content)));
    if (attributes.isEmpty())
        return;
    const QStringList parts = attributes.split(QLatin1Char(';'));
    // All seven numbers are needed, as RestoreTimes reads up to index 6. With fewer, the content
    // stays written and the attributes are left alone.
    if (parts.size() <= 6)
        return;
    std::array<qint64, 7> values{};
    for (int i = 0; i < 7; ++i) {
        bool ok = false;
        values[size_t(i)] = parts[i].toLongLong(&ok);
        if (!ok)
            values[size_t(i)] = 0;
    }
    RestoreTimes(fileName, values);
}

// Element 0 is the content, taken as it is with no unpacking. Elements 1 to 7 are the same seven
// numbers as in the attribute text, so element 3 becomes values[2], the high half of the access
// time.
void WriteFilePackage(const Variant &package, const QString &fileName)
{
    const Variant p = package.Deref();
    if (!VarIsArray(p) || VarArrayDimCount(p) != 1 || VarArrayLowBound(p, 1) != 0 || VarArrayHighBound(p, 1) < 7)
        throw Exception(QStringLiteral("Invalid file package"));
    WriteContent(fileName, ByteArrayBytes(p.GetElement({0})));
    std::array<qint64, 7> values{};
    for (int i = 0; i < 7; ++i)
        values[size_t(i)] = p.GetElement({i + 1}).ToInt64();
    // Follows the write, which would otherwise set a new modification time over the restored one.
    RestoreTimes(fileName, values);
}
