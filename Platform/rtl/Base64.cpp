/*
 * Converts bytes to and from Base64 text. The encoders size their output with EncodedLength and
 * then fill it through raw pointers, so that length must never fall short of what EncodeInto
 * writes. AppendBase64Text takes whole three-byte groups from a table of character pairs and
 * leaves only the tail to EncodeInto. Both decoders go through DecodeInto, whose strict mode
 * refuses malformed text, while the lenient one skips foreign characters and stops at the first
 * padding sign.
 */
#include "Platform/rtl/Base64.h"

#include "Platform/rtl/Exception.h"

#include <array>
#include <cstring>

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Both markers are negative, so one test for v >= 0 tells a sextet from everything else.
constexpr signed char Pad = -2;
constexpr signed char Foreign = -1;

constexpr std::array<signed char, 256> MakeDecodeTable()
{
    std::array<signed char, 256> t{};
    for (auto &v : t)
        v = Foreign;
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(Alphabet[i])] = static_cast<signed char>(i);
    t['='] = Pad;
    return t;
}

constexpr std::array<signed char, 256> Decode = MakeDecodeTable();

// Decodes groups of sextets; returns false on a malformed strict input.
bool DecodeInto(const QByteArray &text, QByteArray &out, bool strict)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.constData());
    const qsizetype n = text.size();
    if (strict && n % 4 != 0)
        return false;
    // An upper bound that also covers an incomplete last group: 7 characters reserve 6 bytes and
    // yield at most 5. The final resize cuts it to the bytes written.
    out.resize(n / 4 * 3 + 3);
    char *o = out.data();
    quint32 acc = 0;
    int bits = 0;
    qsizetype i = 0;
    for (; i < n; ++i) {
        const signed char v = Decode[p[i]];
        if (v >= 0) {
            // Older bits simply shift out at the top of acc; at most 12 are pending at a time. For
            // "QQ==" the two sextets of 16 give 12 bits: the upper 8 become 0x41 and 4 zero bits
            // stay behind.
            acc = (acc << 6) | quint32(v);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                *o++ = char((acc >> bits) & 0xFF);
            }
        } else if (v == Pad) {
            // i stays at the first padding sign, which the strict checks below count from. Lenient
            // decoding ignores everything after it.
            break;
        } else if (strict) {
            return false;
        }
    }
    if (strict) {
        // Padding only at the end, one or two, and only where the last group is short.
        const qsizetype pads = n - i;
        if (pads > 2 || (pads > 0 && (n - pads) % 4 == 0))
            return false;
        for (qsizetype k = i; k < n; ++k)
            if (p[k] != '=')
                return false;
        const qsizetype dataChars = i % 4;
        if (dataChars == 1 || (pads > 0 && dataChars + pads != 4))
            return false;
        // Unused low bits of the last character must be zero.
        if (bits > 0 && (acc & ((1u << bits) - 1)) != 0)
            return false;
    }
    out.resize(o - out.data());
    return true;
}

} // namespace

namespace {

// Writes the encoding of n bytes at o (room for it reserved by the caller); returns the end.
template <typename Char>
Char *EncodeInto(const unsigned char *p, qsizetype n, int lineLength, Char *o)
{
    int column = 0;
    auto put = [&](char c) {
        // The break is written just before the character that would overflow the line, so the text
        // never ends with one.
        if (lineLength > 0 && column == lineLength) {
            *o++ = Char('\r');
            *o++ = Char('\n');
            column = 0;
        }
        *o++ = Char(c);
        ++column;
    };
    qsizetype i = 0;
    for (; i + 2 < n; i += 3) {
        const quint32 v = (quint32(p[i]) << 16) | (quint32(p[i + 1]) << 8) | p[i + 2];
        put(Alphabet[v >> 18]);
        put(Alphabet[(v >> 12) & 63]);
        put(Alphabet[(v >> 6) & 63]);
        put(Alphabet[v & 63]);
    }
    // One byte left gives two characters and "==", two bytes give three and "=". The missing low
    // bits are zero, as strict decoding demands.
    if (i < n) {
        quint32 v = quint32(p[i]) << 16;
        if (i + 1 < n)
            v |= quint32(p[i + 1]) << 8;
        put(Alphabet[v >> 18]);
        put(Alphabet[(v >> 12) & 63]);
        put(i + 1 < n ? Alphabet[(v >> 6) & 63] : '=');
        put('=');
    }
    return o;
}

// Two characters for each 12-bit half of a group, as one UTF-16 pair in memory order.
struct TPairTable
{
    quint32 pair[4096];
    TPairTable()
    {
        for (int v = 0; v < 4096; ++v) {
            const char16_t c[2] = {char16_t(Alphabet[v >> 6]), char16_t(Alphabet[v & 63])};
            std::memcpy(&pair[v], c, sizeof pair[v]);
        }
    }
};

qsizetype EncodedLength(qsizetype n, int lineLength)
{
    // With breaks this may be 2 too many: 57 bytes at 76 a line count 76 + 2, yet no break is
    // written. Without breaks it is exact.
    const qsizetype plain = (n + 2) / 3 * 4;
    return lineLength > 0 ? plain + (plain / lineLength) * 2 : plain;
}

} // namespace

QByteArray Base64Encode(const QByteArray &data, int lineLength)
{
    QByteArray out(EncodedLength(data.size(), lineLength), Qt::Uninitialized);
    char *end = EncodeInto(reinterpret_cast<const unsigned char *>(data.constData()), data.size(), lineLength, out.data());
    // Drops the room counted for a break after a full last line.
    out.truncate(end - out.constData());
    return out;
}

QString Base64EncodeText(const QByteArray &data)
{
    QString out(EncodedLength(data.size(), 0), Qt::Uninitialized);
    EncodeInto(reinterpret_cast<const unsigned char *>(data.constData()), data.size(), 0,
               reinterpret_cast<char16_t *>(out.data()));
    return out;
}

void AppendBase64Text(QString &out, const char *data, qsizetype size)
{
    // Built once, on the first call, and shared by later ones.
    static const TPairTable table;
    const qsizetype start = out.size();
    out.resize(start + EncodedLength(size, 0));
    auto *o = reinterpret_cast<char16_t *>(out.data()) + start;
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const qsizetype whole = size / 3 * 3;
    for (qsizetype i = 0; i < whole; i += 3, o += 4) {
        const quint32 v = (quint32(p[i]) << 16) | (quint32(p[i + 1]) << 8) | p[i + 2];
        const quint32 halves[2] = {table.pair[v >> 12], table.pair[v & 0xFFF]};
        std::memcpy(o, halves, sizeof halves);
    }
    EncodeInto(p + whole, size - whole, 0, o);
}

QByteArray Base64Decode(const QByteArray &text, TBase64Mode mode)
{
    QByteArray out;
    // Lenient decoding never fails, so only strict mode can throw.
    if (!DecodeInto(text, out, mode == TBase64Mode::Strict))
        throw EConvertError(QStringLiteral("Invalid Base64 text"));
    return out;
}

bool TryBase64Decode(const QByteArray &text, QByteArray &out)
{
    // Decoded into a local so that out keeps its old content on failure.
    QByteArray result;
    if (!DecodeInto(text, result, true))
        return false;
    out = result;
    return true;
}
