/*
 * Packs text into payload variants and unpacks them again, in six shapes that the code numbers as
 * Kind 0 to 5: plain text, a bare compressed stream, a three-element variant array, two UTF-16
 * envelopes and a UTF-8 envelope. EncodePayload picks a builder by Kind and then stamps a caller's
 * flag into the first byte of an envelope. DecodePayload works the other way, recognising the Kind
 * from the variant's shape and leading bytes, so the order of its tests is part of the format.
 * Encryption is left to the IPayloadPKI passed in. The UTF-8 variants of both calls skip the
 * detour through UTF-16 for an unencrypted Kind 5 payload. Malformed input raises an Exception,
 * while mode mismatches and some decryption failures come back as codes.
 */
#include "Client/transport/wire/kPayload.h"

#include "Platform/rtl/Exception.h"
#include "Platform/rtl/LargeBuffer.h"
#include "Platform/rtl/Variant.h"

#include <QIODevice>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>

#include <cstring>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "UTF-16 envelopes are copied as little-endian code units");

namespace {

// Bits of an envelope's first byte. The bit between them, 0x04, carries the caller's Flag, which
// SetPayloadFlag writes as bit 2.
constexpr quint8 FlagCompressed = 0x01;
constexpr quint8 FlagEncrypted = 0x02;
constexpr quint8 FlagUtf8 = 0x08;
// Byte 0 holds the flags, bytes 2 to 5 the data length in little-endian order, and the other
// header bytes are zero. The text "abc" in the clear gives 13 bytes: 08 00 03 00 00 00 00 00 00 00
// 61 62 63.
constexpr int Utf8HeaderSize = 10;

[[noreturn]] void InvalidPayload() { throw Exception(QStringLiteral("Invalid data packet")); }

// The prefix must end with an open bracket, since the closing one is added here: "Error when
// compressing (" and "x" give "Error when compressing (x).".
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

// The type must match exactly, so an array of variants or of any other element type is not taken
// for bytes.
bool IsByteArray(const Variant &v) { return v.Type() == (varArray | varByte); }

QByteArray BytesOf(const Variant &v)
{
    if (!IsByteArray(v))
        InvalidPayload();
    return v.ToBytes();
}

// Every text a payload gives is capped as inflated texts are: nothing reaches the XML reader that it
// would refuse, and nothing that large is converted first.
void CheckTextSize(qsizetype bytes)
{
    if (bytes > kMaxInflatedSize)
        throw Exception(QStringLiteral("The payload's text is larger than %1 bytes").arg(kMaxInflatedSize));
}

QByteArray CompressOrRaise(const QByteArray &data)
{
    try {
        return CompressBytes(data);
    } catch (const Exception &e) {
        throw Exception(Wrapped("Error when compressing (", e.Message()));
    }
}

// Runs the work and returns its result; an Exception raised anywhere inside, including by a piece
// callback, is raised again with the decompression prefix.
template <class F>
auto DecompressingOrRaise(F &&work)
{
    try {
        return work();
    } catch (const Exception &e) {
        throw Exception(Wrapped("Error when decompressing (", e.Message()));
    }
}

// Inflated straight into the text, piece by piece: no inflated copy beside it.
QString InflatedUtf16(const char *data, qsizetype size)
{
    return DecompressingOrRaise([&] {
        QString text;
        text.reserve(InflatedSizeBound(size, kMaxInflatedSize) / 2 + 1);
        qsizetype bytes = 0;
        InflateInPieces(data, size, kMaxInflatedSize, [&](const char *piece, qsizetype count) {
            // Pieces may end in the middle of a code unit, so the size is rounded up and the next
            // piece fills the missing half. With 5 bytes so far the text has 3 units; the next
            // piece is copied from byte 5 on, the high half of the third unit.
            text.resize((bytes + count + 1) / 2);
            std::memcpy(reinterpret_cast<char *>(text.data()) + bytes, piece, size_t(count));
            bytes += count;
        });
        text.truncate(bytes / 2); // an odd last byte is no code unit
        text.squeeze();
        return text;
    });
}

QString InflatedUtf8(const char *data, qsizetype size)
{
    return DecompressingOrRaise([&] {
        // One decoder serves all the pieces, because it remembers a multi-byte character that is
        // split between two of them. A fresh decoder for each piece would damage such characters.
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text;
        // A UTF-8 byte gives at most one UTF-16 unit.
        text.reserve(InflatedSizeBound(size, kMaxInflatedSize) + 64);
        qsizetype units = 0;
        InflateInPieces(data, size, kMaxInflatedSize, [&](const char *piece, qsizetype count) {
            // Room is made for the worst case of this piece, then units is set to what was really
            // written. The next round overwrites the unused rest, and the final truncate drops
            // what is left of it. The data pointer is fetched after the resize, which may move the
            // buffer.
            text.resize(units + decoder.requiredSpace(count));
            QChar *start = text.data();
            units = decoder.appendToBuffer(start + units, QByteArrayView(piece, count)) - start;
        });
        text.truncate(units);
        text.squeeze();
        return text;
    });
}

QByteArray InflatedBytes(const char *data, qsizetype size)
{
    return DecompressingOrRaise([&] { return DecompressBytes(data, size, kMaxInflatedSize); });
}

QByteArray Utf8Envelope(quint8 flags, const QByteArray &data)
{
    QByteArray out = NewLargeBytes(Utf8HeaderSize + data.size());
    std::memset(out.data(), 0, Utf8HeaderSize);
    out[0] = char(flags);
    qToLittleEndian<quint32>(quint32(data.size()), out.data() + 2);
    if (!data.isEmpty())
        std::memcpy(out.data() + Utf8HeaderSize, data.constData(), size_t(data.size()));
    return out;
}

// The L bytes after the UTF-8 header, checked against what is there; a view into the envelope.
QByteArrayView Utf8EnvelopeData(const QByteArray &bytes)
{
    // The size test comes first because the length field is read from bytes 2 to 5. Data shorter
    // than the stated length is refused, while extra bytes behind it are ignored. The length is
    // compared as a 64-bit number, so a value above 0x7FFFFFFF doesn't turn negative.
    if (bytes.size() < Utf8HeaderSize)
        InvalidPayload();
    const quint32 length = qFromLittleEndian<quint32>(bytes.constData() + 2);
    if (qint64(length) > bytes.size() - Utf8HeaderSize)
        InvalidPayload();
    return QByteArrayView(bytes.constData() + Utf8HeaderSize, qsizetype(length));
}

// The text of an envelope as bytes that share the envelope's buffer. A text that runs to the buffer's end
// keeps its zero byte too, so that the XML parser reads it in place; other texts are views, valid while the
// envelope's bytes are (the payload holds them).
QByteArray SharedTail(const QByteArray &bytes, QByteArrayView data)
{
    // Only a text that ends exactly where the buffer ends can share it, and only if the array owns
    // its buffer; an array over raw data reports no capacity.
    if (data.data() + data.size() != bytes.constData() + bytes.size() || bytes.capacity() <= 0)
        return QByteArray::fromRawData(data.data(), data.size());
    // The copy takes a reference to the same buffer, then its start and size are narrowed to the
    // text. For a 13-byte envelope with 3 bytes of text the pointer moves on by 10 and the size
    // becomes 3. The reference keeps the buffer alive after the envelope's own array is gone.
    QByteArray tail = bytes;
    QByteArray::DataPointer &shared = tail.data_ptr();
    shared.ptr += data.data() - bytes.constData();
    shared.size = data.size();
    return tail;
}

QString Utf8EnvelopeText(const QByteArray &bytes, bool compressed)
{
    const QByteArrayView data = Utf8EnvelopeData(bytes);
    if (compressed)
        return InflatedUtf8(data.data(), data.size());
    CheckTextSize(data.size());
    return QString::fromUtf8(data);
}

QString Utf16EnvelopeText(const QByteArray &bytes)
{
    if (bytes.size() < 2)
        InvalidPayload();
    CheckTextSize(bytes.size() - 2);
    // The halving drops an odd last byte, such as the one TextToUtf16Envelope appends.
    return Utf16FromBytes(bytes.constData() + 2, (bytes.size() - 2) / 2);
}

} // namespace

void StreamToByteArray(const QByteArray &stream, Variant &out) { out = VarArrayFromBytes(stream); }

void ByteArrayToStream(const Variant &bytes, QByteArray &stream) { stream = BytesOf(bytes); }

// Reads from the source's current position to its end. Compression errors pass through without the
// prefix that the text functions add.
void CompressStream(QIODevice &source, QByteArray &target)
{
    target.clear();
    target = CompressBytes(source.readAll());
}

// Source and target must be different objects, because target is emptied before source is read. If
// decompression raises, target stays empty.
void DecompressStream(const QByteArray &source, QByteArray &target, qsizetype maxSize)
{
    target.clear();
    target = DecompressBytes(source, maxSize);
}

// The result has no header or flag byte; DecodePayload knows it by its first byte, 0x78.
Variant CompressTextUtf16(const QString &text) { return VarArrayFromBytes(CompressOrRaise(Utf16Bytes(text))); }

QString DecompressTextUtf16(const Variant &bytes)
{
    const QByteArray raw = BytesOf(bytes);
    return InflatedUtf16(raw.constData(), raw.size());
}

// The two-byte header is the flag byte and a zero. No length is stored, so the compressed data
// runs to the end of the array.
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
    // One zero byte follows the text, so an empty text gives 2 + 0 + 1 = 3 bytes and "ab" gives 7.
    // Readers lose it when they halve the byte count: (7 - 2) / 2 = 2 units.
    QByteArray out(2 + text.size() * 2 + 1, '\0');
    if (!text.isEmpty())
        std::memcpy(out.data() + 2, text.utf16(), size_t(text.size()) * 2);
    return VarArrayFromBytes(out);
}

QString DecompressUtf16Envelope(const Variant &envelope)
{
    const QByteArray bytes = BytesOf(envelope);
    if (bytes.size() < 2)
        InvalidPayload();
    return InflatedUtf16(bytes.constData() + 2, bytes.size() - 2);
}

QString Utf16EnvelopeToText(const Variant &envelope) { return Utf16EnvelopeText(BytesOf(envelope)); }

Variant CompressTextUtf8Envelope(const QString &text)
{
    return VarArrayFromBytes(Utf8Envelope(FlagUtf8 | FlagCompressed, CompressOrRaise(text.toUtf8())));
}

Variant TextToUtf8Envelope(const QString &text)
{
    // Encoded straight behind the header: the text's bytes exist once.
    QStringEncoder encoder(QStringEncoder::Utf8);
    // The array is sized for the longest possible encoding and cut to the real end afterwards. The
    // length field can therefore be written only after the truncate.
    QByteArray out(Utf8HeaderSize + encoder.requiredSpace(text.size()), Qt::Uninitialized);
    std::memset(out.data(), 0, Utf8HeaderSize);
    out[0] = char(FlagUtf8);
    char *end = encoder.appendToBuffer(out.data() + Utf8HeaderSize, text);
    out.truncate(end - out.constData());
    qToLittleEndian<quint32>(quint32(out.size() - Utf8HeaderSize), out.data() + 2);
    return VarArrayFromBytes(out);
}

QString DecompressUtf8Envelope(const Variant &envelope) { return Utf8EnvelopeText(BytesOf(envelope), true); }

QString Utf8EnvelopeToText(const Variant &envelope) { return Utf8EnvelopeText(BytesOf(envelope), false); }

Variant DecompressByteArray(const Variant &bytes)
{
    const QByteArray raw = BytesOf(bytes);
    return VarArrayFromBytes(DecompressBytes(raw.constData(), raw.size(), kMaxInflatedSize));
}

// The upper four bits are ignored. For example 0x0D means compressed, the caller's flag set, not
// encrypted, and UTF-8.
TPayloadFlags UnpackPayloadFlags(quint8 flags)
{
    return {(flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0, (flags & 8) != 0};
}

// Bits outside 0 to 3 are ignored without looking at the payload. Otherwise the payload must be a
// byte array that isn't empty. Setting bit 2 turns a first byte of 0x09 into 0x0D, and clearing it
// turns that back into 0x09.
void SetPayloadFlag(Variant &Payload, int bit, bool value)
{
    if (bit < 0 || bit > 3)
        return;
    QByteArray bytes = BytesOf(Payload);
    if (bytes.isEmpty())
        InvalidPayload();
    Payload = Variant(); // the only other reference: the flag is set in place, not in a copy
    const quint8 mask = quint8(1u << bit);
    bytes[0] = char(value ? (quint8(bytes[0]) | mask) : (quint8(bytes[0]) & ~mask));
    Payload = VarArrayFromBytes(bytes);
}

// Kinds 0 to 2 return early, as they have no flag byte to stamp. Kinds 3 and 4 differ only when
// encrypted, by the PKI method used; in the clear they give the same bytes. An unknown Kind gives
// an empty Variant.
Variant EncodePayload(const QString &Text, bool Compress, bool Encrypt, bool Flag, IPayloadPKI *PKI, quint8 Kind)
{
    auto encrypted = [&](Variant (IPayloadPKI::*method)(const QString &, bool)) {
        // This test stays outside the try block so that its message isn't wrapped twice.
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
    // Applies to encrypted results too, so what the PKI returns must be a byte array with the
    // flags in its first byte.
    SetPayloadFlag(result, 2, Flag);
    return result;
}

Variant EncodePayloadUtf8(const QByteArray &Utf8, bool Compress, bool Encrypt, bool Flag, IPayloadPKI *PKI, quint8 Kind)
{
    // Other kinds and encryption work on a QString, so the bytes are converted first. Only a clear
    // Kind 5 envelope takes the UTF-8 bytes exactly as given.
    if (Kind != 5 || Encrypt)
        return EncodePayload(QString::fromUtf8(Utf8), Compress, Encrypt, Flag, PKI, Kind);
    Variant result = VarArrayFromBytes(Utf8Envelope(Compress ? FlagUtf8 | FlagCompressed : FlagUtf8,
                                                    Compress ? CompressOrRaise(Utf8) : Utf8));
    SetPayloadFlag(result, 2, Flag);
    return result;
}

// Mode 0 refuses encrypted payloads, Mode 1 reports those that aren't, and other values accept
// both; Kinds 0 and 1 don't look at Mode. Where a code is returned before decoding, Text keeps its
// old value, but Compressed, Encrypted and Kind are already set.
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
        InvalidPayload();
    const bool byteArray = IsByteArray(payload);
    const qsizetype count = payload.ElementCount();
    // Must come before the flag test: 0x78 has bit 0x08 set and would otherwise pass for a UTF-8
    // envelope.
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
        // Here every failure of the PKI is raised, unlike in the envelope branch below, where two
        // statuses become a return code.
        auto decrypt = [&](const Variant &input, const char *prefix) {
            if (!PKI)
                throw Exception(Wrapped(prefix, QStringLiteral("no certificate component")));
            if (PKI->Decrypt(input, Text) != 0)
                throw Exception(Wrapped(prefix, PKI->GetErrorMsg()));
        };
        // Encryption was applied first and compression second, so the data is inflated before it
        // is decrypted.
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
        InvalidPayload();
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
    // Unlike the three-element array, a clear envelope in Mode 1 is still decoded: Text is filled
    // and the code only reports the mismatch.
    const int code = (!Encrypted && Mode == 1) ? DECODE_ERR_DATA_NOT_CRYPTED : DECODE_OK;
    if (Encrypted) {
        if (!PKI)
            throw Exception(Wrapped("Error when decrypting (", QStringLiteral("no certificate component")));
        // The PKI receives the whole envelope with its header, not just the data behind it.
        const quint32 status = PKI->Decrypt(payload, Text);
        if (status == 0)
            return DECODE_OK;
        if (status == NTE_BAD_DATA || status == CRYPT_E_NO_DECRYPT_CERT)
            return DECODE_ERR_DECRYPT;
        throw Exception(Wrapped("Error when decrypting (", PKI->GetErrorMsg()));
    }
    if (Kind == 5) {
        Text = Utf8EnvelopeText(bytes, Compressed);
    } else if (Compressed) {
        Text = InflatedUtf16(bytes.constData() + 2, bytes.size() - 2);
    } else {
        Text = Utf16EnvelopeText(bytes);
    }
    return code;
}

// Gives the same codes, flags and Kind as DecodePayload, with the text as UTF-8 bytes. When the
// fallback returns a code without decoding, Utf8 becomes empty instead of keeping its old value.
int DecodePayloadUtf8(const Variant &Payload, QByteArray &Utf8, quint8 Mode, IPayloadPKI *PKI, bool &Compressed,
                      bool &Encrypted, quint8 &Kind)
{
    const Variant payload = Payload.Deref();
    // A UTF-8 envelope in the clear, as servers answer: read as it stands. The rule order is DecodePayload's:
    // a zlib stream (0x78) is a compressed UTF-16 text even though its first byte has the UTF-8 flag.
    if (VarIsArray(payload) && VarArrayDimCount(payload) == 1 && IsByteArray(payload)) {
        const QByteArray bytes = payload.ToBytes();
        const bool zlib = bytes.size() > 3 && quint8(bytes.at(0)) == 0x78;
        // Whatever fails these tests, including encrypted UTF-8 envelopes and arrays too short for
        // a flag test, goes to DecodePayload, which decodes or rejects it.
        if (!zlib && bytes.size() >= 2) {
            const TPayloadFlags flags = UnpackPayloadFlags(quint8(bytes.at(0)));
            if (flags.Utf8 && !flags.Encrypted) {
                Kind = 5;
                Compressed = flags.Compressed;
                Encrypted = false;
                const int code = Mode == 1 ? DECODE_ERR_DATA_NOT_CRYPTED : DECODE_OK;
                const QByteArrayView data = Utf8EnvelopeData(bytes);
                if (Compressed) {
                    Utf8 = InflatedBytes(data.data(), data.size());
                } else {
                    CheckTextSize(data.size());
                    Utf8 = SharedTail(bytes, data);
                }
                return code;
            }
        }
    }
    QString text;
    const int code = DecodePayload(Payload, text, Mode, PKI, Compressed, Encrypted, Kind);
    Utf8 = text.toUtf8();
    return code;
}
