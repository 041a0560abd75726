#include "Client/transport/wire/kPayload.h"

#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"

#include <QIODevice>
#include <QtEndian>

#include <zlib.h>

#include <cstring>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "UTF-16 envelopes are copied as little-endian code units");

namespace {

constexpr quint8 FlagCompressed = 0x01;
constexpr quint8 FlagEncrypted = 0x02;
constexpr quint8 FlagUtf8 = 0x08;
constexpr int Utf8HeaderSize = 10;

[[noreturn]] void InvalidPacket() { throw Exception(QStringLiteral("Invalid data packet")); }

QString Wrapped(const char *prefix, const QString &message)
{
    return QString::fromLatin1(prefix) + message + QStringLiteral(").");
}

QByteArray Utf16Bytes(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

QString Utf16FromBytes(const char *data, qsizetype units)
{
    QString text(units, Qt::Uninitialized);
    if (units > 0)
        std::memcpy(text.data(), data, size_t(units) * 2);
    return text;
}

bool IsByteArray(const Variant &v) { return v.Type() == (varArray | varByte); }

QByteArray BytesOf(const Variant &v)
{
    if (!IsByteArray(v))
        InvalidPacket();
    return v.ToBytes();
}

QByteArray Inflate(const char *data, qsizetype size, qsizetype maxSize)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        throw Exception(QStringLiteral("zlib initialisation failed"));
    QByteArray out;
    qsizetype capacity = qBound<qsizetype>(256, size * 4, maxSize);
    out.resize(capacity);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    qsizetype inLeft = size;
    qsizetype produced = 0;
    int rc = Z_OK;
    for (;;) {
        if (zs.avail_in == 0 && inLeft > 0) {
            const uInt chunk = uInt(qMin<qsizetype>(inLeft, 1 << 30));
            zs.avail_in = chunk;
            inLeft -= chunk;
        }
        if (produced == capacity) {
            if (capacity >= maxSize) {
                inflateEnd(&zs);
                throw Exception(QStringLiteral("inflated data exceeds %1 bytes").arg(maxSize));
            }
            capacity = qMin(maxSize, capacity * 2);
            out.resize(capacity);
        }
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        zs.avail_out = uInt(qMin<qsizetype>(capacity - produced, 1 << 30));
        const uInt before = zs.avail_out;
        rc = inflate(&zs, Z_NO_FLUSH);
        produced += before - zs.avail_out;
        if (rc == Z_STREAM_END)
            break;
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && inLeft == 0) {
            inflateEnd(&zs);
            throw Exception(QStringLiteral("unexpected end of compressed data"));
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            const QString message = zs.msg ? QString::fromLatin1(zs.msg) : QString::fromLatin1(zError(rc));
            inflateEnd(&zs);
            throw Exception(message);
        }
    }
    inflateEnd(&zs);
    out.truncate(produced);
    return out;
}

QByteArray Deflate(const char *data, qsizetype size)
{
    z_stream zs{};
    if (deflateInit(&zs, 1) != Z_OK)
        throw Exception(QStringLiteral("zlib initialisation failed"));
    QByteArray out;
    out.resize(qsizetype(deflateBound(&zs, uLong(size))));
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    zs.avail_in = uInt(size);
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    const qsizetype produced = qsizetype(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw Exception(QString::fromLatin1(zError(rc)));
    out.truncate(produced);
    return out;
}

QByteArray CompressOrRaise(const QByteArray &data)
{
    try {
        return CompressBytes(data);
    } catch (const Exception &e) {
        throw Exception(Wrapped("Error when compressing (", e.Message()));
    }
}

QByteArray InflateOrRaise(const char *data, qsizetype size)
{
    try {
        return Inflate(data, size, kMaxInflatedSize);
    } catch (const Exception &e) {
        throw Exception(Wrapped("Error when decompressing (", e.Message()));
    }
}

QByteArray Utf8Envelope(quint8 flags, const QByteArray &data)
{
    QByteArray out(Utf8HeaderSize + data.size(), '\0');
    out[0] = char(flags);
    qToLittleEndian<quint32>(quint32(data.size()), out.data() + 2);
    if (!data.isEmpty())
        std::memcpy(out.data() + Utf8HeaderSize, data.constData(), size_t(data.size()));
    return out;
}

// The L bytes after the UTF-8 header, checked against what is there.
QByteArray Utf8EnvelopeData(const QByteArray &bytes)
{
    if (bytes.size() < Utf8HeaderSize)
        InvalidPacket();
    const quint32 length = qFromLittleEndian<quint32>(bytes.constData() + 2);
    if (qint64(length) > bytes.size() - Utf8HeaderSize)
        InvalidPacket();
    return bytes.mid(Utf8HeaderSize, qsizetype(length));
}

QString Utf16EnvelopeText(const QByteArray &bytes)
{
    if (bytes.size() < 2)
        InvalidPacket();
    return Utf16FromBytes(bytes.constData() + 2, (bytes.size() - 2) / 2);
}

QString InflatedUtf16(const char *data, qsizetype size)
{
    const QByteArray raw = InflateOrRaise(data, size);
    return Utf16FromBytes(raw.constData(), raw.size() / 2);
}

} // namespace

QByteArray CompressBytes(const QByteArray &data) { return Deflate(data.constData(), data.size()); }

QByteArray DecompressBytes(const QByteArray &data, qsizetype maxSize)
{
    return Inflate(data.constData(), data.size(), maxSize);
}

void StreamToByteArray(const QByteArray &stream, Variant &out) { out = VarArrayFromBytes(stream); }

void ByteArrayToStream(const Variant &bytes, QByteArray &stream) { stream = BytesOf(bytes); }

void CompressStream(QIODevice &source, QByteArray &target)
{
    target.clear();
    target = CompressBytes(source.readAll());
}

void DecompressStream(const QByteArray &source, QByteArray &target, qsizetype maxSize)
{
    target.clear();
    target = DecompressBytes(source, maxSize);
}

Variant CompressTextUtf16(const QString &text) { return VarArrayFromBytes(CompressOrRaise(Utf16Bytes(text))); }

QString DecompressTextUtf16(const Variant &bytes)
{
    const QByteArray raw = BytesOf(bytes);
    return InflatedUtf16(raw.constData(), raw.size());
}

Variant CompressTextUtf16Envelope(const QString &text)
{
    const QByteArray packed = CompressOrRaise(Utf16Bytes(text));
    QByteArray out(2, '\0');
    out[0] = char(FlagCompressed);
    out += packed;
    return VarArrayFromBytes(out);
}

Variant TextToUtf16Envelope(const QString &text)
{
    QByteArray out(2 + text.size() * 2 + 1, '\0');
    if (!text.isEmpty())
        std::memcpy(out.data() + 2, text.utf16(), size_t(text.size()) * 2);
    return VarArrayFromBytes(out);
}

QString DecompressUtf16Envelope(const Variant &envelope)
{
    const QByteArray bytes = BytesOf(envelope);
    if (bytes.size() < 2)
        InvalidPacket();
    return InflatedUtf16(bytes.constData() + 2, bytes.size() - 2);
}

QString Utf16EnvelopeToText(const Variant &envelope) { return Utf16EnvelopeText(BytesOf(envelope)); }

Variant CompressTextUtf8Envelope(const QString &text)
{
    return VarArrayFromBytes(Utf8Envelope(FlagUtf8 | FlagCompressed, CompressOrRaise(text.toUtf8())));
}

Variant TextToUtf8Envelope(const QString &text) { return VarArrayFromBytes(Utf8Envelope(FlagUtf8, text.toUtf8())); }

QString DecompressUtf8Envelope(const Variant &envelope)
{
    const QByteArray data = Utf8EnvelopeData(BytesOf(envelope));
    return QString::fromUtf8(InflateOrRaise(data.constData(), data.size()));
}

QString Utf8EnvelopeToText(const Variant &envelope)
{
    return QString::fromUtf8(Utf8EnvelopeData(BytesOf(envelope)));
}

Variant DecompressByteArray(const Variant &bytes)
{
    const QByteArray raw = BytesOf(bytes);
    return VarArrayFromBytes(Inflate(raw.constData(), raw.size(), kMaxInflatedSize));
}

TPayloadFlags UnpackPayloadFlags(quint8 flags)
{
    return {(flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0, (flags & 8) != 0};
}

void SetPayloadFlag(Variant &Payload, int bit, bool value)
{
    if (bit < 0 || bit > 3)
        return;
    QByteArray bytes = BytesOf(Payload);
    if (bytes.isEmpty())
        InvalidPacket();
    const quint8 mask = quint8(1u << bit);
    bytes[0] = char(value ? (quint8(bytes[0]) | mask) : (quint8(bytes[0]) & ~mask));
    Payload = VarArrayFromBytes(bytes);
}

Variant EncodePayload(const QString &Text, bool Compress, bool Encrypt, bool Flag, IPayloadPKI *PKI, quint8 Kind)
{
    auto encrypted = [&](Variant (IPayloadPKI::*method)(const QString &, bool)) {
        if (!PKI)
            throw Exception(Wrapped("Error when encrypting (", QStringLiteral("no certificate component")));
        try {
            return (PKI->*method)(Text, Compress);
        } catch (const Exception &e) {
            throw Exception(Wrapped("Error when encrypting (", e.Message()));
        }
    };
    Variant result;
    switch (Kind) {
    case 0:
        return Variant(Text);
    case 1:
        return CompressTextUtf16(Text);
    case 2:
        return VarArrayOf({Compress ? CompressTextUtf16(Text) : Variant(Text), Variant(Compress), Variant(false)});
    case 3:
    case 4:
        if (Encrypt)
            result = encrypted(Kind == 3 ? &IPayloadPKI::EncryptOLD : &IPayloadPKI::Encrypt);
        else
            result = Compress ? CompressTextUtf16Envelope(Text) : TextToUtf16Envelope(Text);
        break;
    case 5:
        if (Encrypt)
            result = encrypted(&IPayloadPKI::EncryptNEW);
        else
            result = Compress ? CompressTextUtf8Envelope(Text) : TextToUtf8Envelope(Text);
        break;
    default:
        return result;
    }
    SetPayloadFlag(result, 2, Flag);
    return result;
}

int DecodePayload(const Variant &Payload, QString &Text, quint8 Mode, IPayloadPKI *PKI, bool &Compressed,
                  bool &Encrypted, quint8 &Kind)
{
    Compressed = false;
    Encrypted = false;
    const Variant payload = Payload.Deref();
    if (!VarIsArray(payload)) {
        Kind = 0;
        Text = VarToStr(payload);
        return DECODE_OK;
    }
    if (VarArrayDimCount(payload) != 1)
        InvalidPacket();
    const bool byteArray = IsByteArray(payload);
    const qsizetype count = payload.ElementCount();
    if (byteArray && count > 3 && quint8(payload.ToBytes().at(0)) == 0x78) {
        Kind = 1;
        const QByteArray raw = payload.ToBytes();
        Text = InflatedUtf16(raw.constData(), raw.size());
        Compressed = true;
        return DECODE_OK;
    }
    // A three-element variant array; a three-byte array is the empty UTF-16 envelope of the rule below.
    if (!byteArray && count == 3) {
        Kind = 2;
        const Variant data = payload.ElementAt(0);
        Compressed = payload.ElementAt(1).ToBool();
        Encrypted = payload.ElementAt(2).ToBool();
        if (Encrypted && Mode == 0)
            return DECODE_ERR_DATA_CRYPTED;
        if (!Encrypted && Mode == 1)
            return DECODE_ERR_DATA_NOT_CRYPTED;
        auto decrypt = [&](const Variant &input, const char *prefix) {
            if (!PKI)
                throw Exception(Wrapped(prefix, QStringLiteral("no certificate component")));
            if (PKI->Decrypt(input, Text) != 0)
                throw Exception(Wrapped(prefix, PKI->GetErrorMsg()));
        };
        if (Compressed && Encrypted) {
            Variant inflated;
            try {
                inflated = DecompressByteArray(data);
            } catch (const Exception &e) {
                throw Exception(Wrapped("Error when decrypting and decompressing (", e.Message()));
            }
            decrypt(inflated, "Error when decrypting and decompressing (");
        } else if (Compressed) {
            const QByteArray raw = BytesOf(data);
            Text = InflatedUtf16(raw.constData(), raw.size());
        } else if (Encrypted) {
            decrypt(data, "Error when decrypting (");
        } else {
            Text = VarToStr(data);
        }
        return DECODE_OK;
    }
    if (!byteArray || count < 2)
        InvalidPacket();
    const QByteArray bytes = payload.ToBytes();
    const TPayloadFlags flags = UnpackPayloadFlags(quint8(bytes.at(0)));
    if (flags.Utf8)
        Kind = 5;
    else if (bytes.size() >= 6 && bytes.at(2) == 0 && bytes.at(3) == 0 && bytes.at(4) == 0 && bytes.at(5) == 0)
        Kind = 4;
    else
        Kind = 3;
    Encrypted = flags.Encrypted;
    Compressed = flags.Compressed;
    if (Encrypted && Mode == 0)
        return DECODE_ERR_DATA_CRYPTED;
    const int code = (!Encrypted && Mode == 1) ? DECODE_ERR_DATA_NOT_CRYPTED : DECODE_OK;
    if (Encrypted) {
        if (!PKI)
            throw Exception(Wrapped("Error when decrypting (", QStringLiteral("no certificate component")));
        const quint32 status = PKI->Decrypt(payload, Text);
        if (status == 0)
            return DECODE_OK;
        if (status == NTE_BAD_DATA || status == CRYPT_E_NO_DECRYPT_CERT)
            return DECODE_ERR_DECRYPT;
        throw Exception(Wrapped("Error when decrypting (", PKI->GetErrorMsg()));
    }
    if (Kind == 5) {
        const QByteArray data = Utf8EnvelopeData(bytes);
        Text = QString::fromUtf8(Compressed ? InflateOrRaise(data.constData(), data.size()) : data);
    } else if (Compressed) {
        Text = InflatedUtf16(bytes.constData() + 2, bytes.size() - 2);
    } else {
        Text = Utf16EnvelopeText(bytes);
    }
    return code;
}
