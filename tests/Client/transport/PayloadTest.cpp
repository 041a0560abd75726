/*
 * Checks how texts are packed into payload envelopes of kinds 0 to 5 and read back, comparing with
 * bytes written by hand as well as by round trips. The hand-made envelopes come from ByteValues
 * and a separate zlib helper, so an error shared by encoder and decoder cannot hide. Most tests
 * read through Decode, which gathers the out parameters of DecodePayload into one value. Others
 * cover refused, damaged and oversized input, and hold DecodePayloadUtf8 to the same results as
 * the text decoder. The tests share no state and can run in any order.
 */
#include "Client/transport/wire/kPayload.h"
#include "Platform/rtl/Variant.h"

#include <gtest/gtest.h>

#include "tests/support/ZlibCompress.h"

namespace {

// Takes int because a braced list of char would reject values above 127; each is narrowed to one
// byte, so -1 becomes 0xFF.
QByteArray ByteValues(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Starts from values that no successful decoding here gives, such as kind 99, so an out parameter
// left unwritten is noticed.
struct Decoded
{
    int code = -1;
    QString text = QStringLiteral("untouched");
    bool compressed = false;
    bool encrypted = false;
    quint8 kind = 99;
};

Decoded Decode(const Variant &payload, quint8 mode = 0)
{
    Decoded d;
    d.code = DecodePayload(payload, d.text, mode, nullptr, d.compressed, d.encrypted, d.kind);
    return d;
}

} // namespace

TEST(PayloadEnvelope, EmptyKind5IsTenBytes)
{
    const Variant v = EncodePayload(QString(), false, false, true, nullptr, 5);
    // The ten bytes are the whole kind 5 header: flags, a zero, then the length from the third
    // byte on, low byte first. 0x0C is 0x08 for UTF-8 plus 0x04 for the option bit.
    EXPECT_EQ(v.ToBytes(), ByteValues({0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const Decoded d = Decode(v);
    EXPECT_EQ(d.code, 0);
    EXPECT_EQ(d.text, QString());
    EXPECT_EQ(d.kind, 5);
}

TEST(PayloadEnvelope, PlainKind5CarriesUtf8AndLength)
{
    const Variant v = EncodePayload(QStringLiteral("<Request>č</Request>"), false, false, true, nullptr, 5);
    // The length counts bytes, not characters: the text has 20 characters, but č takes two bytes
    // in UTF-8, which makes 21.
    QByteArray expected = ByteValues({0x0C, 0, 21, 0, 0, 0, 0, 0, 0, 0});
    expected += QStringLiteral("<Request>č</Request>").toUtf8();
    EXPECT_EQ(v.ToBytes(), expected);
    // written out by hand: flags 0x08 (no option bit), length 2, "ab"
    const Decoded d = Decode(VarArrayFromBytes(ByteValues({0x08, 0, 2, 0, 0, 0, 0, 0, 0, 0, 'a', 'b'})));
    EXPECT_EQ(d.text, QStringLiteral("ab"));
    EXPECT_FALSE(d.compressed);
}

TEST(PayloadEnvelope, CompressedKind5)
{
    const QByteArray z = ZlibCompress("hello");
    // 0x0D is 0x0C plus 0x01 for compressed, and the length is that of the compressed bytes, not
    // of "hello".
    QByteArray bytes = ByteValues({0x0D, 0, int(z.size()), 0, 0, 0, 0, 0, 0, 0});
    bytes += z;
    const Decoded d = Decode(VarArrayFromBytes(bytes));
    EXPECT_EQ(d.code, 0);
    EXPECT_EQ(d.text, QStringLiteral("hello"));
    EXPECT_TRUE(d.compressed);
    EXPECT_EQ(d.kind, 5);
    const Variant ours = EncodePayload(QStringLiteral("hello"), true, false, true, nullptr, 5);
    // Only the flags and the round trip are compared, since two zlib encoders may give different
    // bytes for the same text.
    EXPECT_EQ(quint8(ours.ToBytes()[0]), 0x0D);
    EXPECT_EQ(Decode(ours).text, QStringLiteral("hello"));
}

TEST(PayloadEnvelope, Utf16PlainAndCompressed)
{
    // "Ab" plain: flags 4, 0, the code units, one trailing byte: 2n+3 bytes
    const Variant plain = EncodePayload(QStringLiteral("Ab"), false, false, true, nullptr, 3);
    EXPECT_EQ(plain.ToBytes(), ByteValues({0x04, 0, 'A', 0, 'b', 0, 0}));
    Decoded d = Decode(plain);
    EXPECT_EQ(d.text, QStringLiteral("Ab"));
    EXPECT_EQ(d.kind, 3); // bytes 2..5 are not all zero
    // a text that starts with U+0000 U+0000 has zero bytes 2..5: reported as kind 4
    d = Decode(VarArrayFromBytes(ByteValues({0x04, 0, 0, 0, 0, 0, 'x', 0, 0})));
    EXPECT_EQ(d.kind, 4);
    // The leading U+0000 units are part of the text: nine bytes are 2 * 3 + 3, so three code units
    // come back.
    EXPECT_EQ(d.text.size(), 3);

    QByteArray compressed = ByteValues({0x05, 0});
    // The size is given because the literal holds zero bytes, at the first of which a plain C
    // string would end.
    compressed += ZlibCompress(QByteArray("A\0b\0", 4));
    d = Decode(VarArrayFromBytes(compressed));
    EXPECT_EQ(d.text, QStringLiteral("Ab"));
    EXPECT_TRUE(d.compressed);
}

TEST(PayloadEnvelope, EmptyUtf16EnvelopeIsNotKind2)
{
    // three bytes: the empty UTF-16 envelope, not a three-element variant array
    const Variant v = EncodePayload(QString(), false, false, true, nullptr, 4);
    EXPECT_EQ(v.ToBytes(), ByteValues({0x04, 0, 0}));
    const Decoded d = Decode(v);
    EXPECT_EQ(d.code, 0);
    EXPECT_EQ(d.text, QString());
}

TEST(PayloadEnvelope, Kind0Kind1Kind2)
{
    Decoded d = Decode(Variant(QStringLiteral("<Request/>")));
    EXPECT_EQ(d.kind, 0);
    EXPECT_EQ(d.text, QStringLiteral("<Request/>"));

    const Variant k1 = VarArrayFromBytes(ZlibCompress(QByteArray("h\0i\0", 4)));
    // Kind 1 is a bare zlib stream with no flags byte in front. 0x78 is the usual first byte of
    // such a stream and differs from the flag values used here.
    ASSERT_EQ(quint8(k1.ToBytes()[0]), 0x78);
    d = Decode(k1);
    EXPECT_EQ(d.kind, 1);
    EXPECT_EQ(d.text, QStringLiteral("hi"));
    EXPECT_TRUE(d.compressed);
    EXPECT_EQ(Decode(EncodePayload(QStringLiteral("hi"), false, false, true, nullptr, 1)).text, QStringLiteral("hi"));

    // Kind 2 is an array of three: the data, whether it is compressed, and whether it is
    // encrypted.
    d = Decode(VarArrayOf({k1, Variant(true), Variant(false)}));
    EXPECT_EQ(d.kind, 2);
    EXPECT_EQ(d.text, QStringLiteral("hi"));
    EXPECT_TRUE(d.compressed);
    d = Decode(VarArrayOf({Variant(QStringLiteral("plain")), Variant(false), Variant(false)}));
    EXPECT_EQ(d.text, QStringLiteral("plain"));
    const Variant ours = EncodePayload(QStringLiteral("x"), true, false, true, nullptr, 2);
    EXPECT_EQ(VarArrayHighBound(ours, 1), 2);
    EXPECT_EQ(Decode(ours).text, QStringLiteral("x"));
}

TEST(PayloadEnvelope, EncryptedWithoutPermissionIsRefused)
{
    Decoded d = Decode(VarArrayFromBytes(ByteValues({0x0E, 0, 0, 0, 0, 0, 0, 0, 0, 0})));
    EXPECT_EQ(d.code, 3);
    // A refusal leaves the caller's text as it was but still reports the encrypted flag, so the
    // caller can tell why.
    EXPECT_EQ(d.text, QStringLiteral("untouched"));
    EXPECT_TRUE(d.encrypted);
    d = Decode(VarArrayOf({Variant(QStringLiteral("x")), Variant(false), Variant(true)}));
    EXPECT_EQ(d.code, 3);
    // mode 1 wants encryption: a plain kind 5 is still read, with code 2
    d = Decode(VarArrayFromBytes(ByteValues({0x0C, 0, 1, 0, 0, 0, 0, 0, 0, 0, 'z'})), 1);
    EXPECT_EQ(d.code, 2);
    EXPECT_EQ(d.text, QStringLiteral("z"));
}

TEST(PayloadEnvelope, MalformedEnvelopesAreRejected)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *message;
    };
    // The header is sound and its length of 3 matches the bytes that follow, so the failure must
    // come from inflating.
    const QByteArray notZlib = ByteValues({0x0D, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3});
    // The lengths fail in different ways: 5 announced with one byte present, four 0xFF bytes
    // announcing far more than the nothing that follows, and envelopes too short to hold the
    // ten-byte header.
    const Case cases[] = {
            {"length past the end", ByteValues({0x0C, 0, 5, 0, 0, 0, 0, 0, 0, 0, 'a'}), "Invalid data packet"},
            {"huge length", ByteValues({0x0C, 0, -1, -1, -1, -1, 0, 0, 0, 0}), "Invalid data packet"},
            {"short kind 5", ByteValues({0x0C, 0, 0, 0}), "Invalid data packet"},
            {"one byte", ByteValues({0x0C}), "Invalid data packet"},
            {"damaged zlib", notZlib, "Error when decompressing ("},
            {"kind 1 damaged", ByteValues({0x78, 0x01, 0xFF, 0xFF, 0xFF}), "Error when decompressing ("},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString text;
        bool compressed = false, encrypted = false;
        quint8 kind = 0;
        try {
            DecodePayload(VarArrayFromBytes(c.bytes), text, 0, nullptr, compressed, encrypted, kind);
            // Without this line an envelope that was wrongly accepted would pass the test in
            // silence.
            ADD_FAILURE() << "accepted";
        } catch (const Exception &e) {
            // Only the start is compared, as the text after the bracket depends on the
            // decompression error.
            EXPECT_TRUE(e.Message().startsWith(QString::fromLatin1(c.message))) << e.Message().toStdString();
        }
    }
}

TEST(PayloadEnvelope, InflationIsCapped)
{
    const QByteArray big(1 << 20, 'a');
    // A megabyte of one letter compresses to very little, so the limit has to apply to the output,
    // not the input. Without the argument the default limit lets all 1048576 bytes through.
    EXPECT_THROW(DecompressBytes(CompressBytes(big), 1000), Exception);
    EXPECT_EQ(DecompressBytes(CompressBytes(big)), big);
}

TEST(PayloadEnvelope, FlagsHelpers)
{
    const TPayloadFlags f = UnpackPayloadFlags(0x0D);
    EXPECT_TRUE(f.Compressed);
    EXPECT_FALSE(f.Encrypted);
    EXPECT_TRUE(f.Option);
    EXPECT_TRUE(f.Utf8);
    Variant v = VarArrayFromBytes(ByteValues({0x08, 0}));
    // The second argument of SetPayloadFlag is a bit number, not a mask: setting bit 2 turns 0x08
    // into 0x0C, and clearing bit 3 then leaves 0x04.
    SetPayloadFlag(v, 2, true);
    EXPECT_EQ(quint8(v.ToBytes()[0]), 0x0C);
    SetPayloadFlag(v, 3, false);
    EXPECT_EQ(quint8(v.ToBytes()[0]), 0x04);
}

// Long texts inflate piece by piece: characters of several bytes and code units split across pieces come
// out whole, in every kind that inflates, and a plain envelope reads the same.
TEST(PayloadEnvelope, LongTextsDecodeWholeAcrossInflatePieces)
{
    QString text;
    // The growing number changes the length of the repeated piece, so characters of two to four
    // bytes and surrogate pairs meet the inflate boundaries at varying offsets.
    for (int i = 0; text.size() < 400000; ++i)
        text += QStringLiteral("Račun %1 za 12,50 € – ključ 🔑; ").arg(i);
    for (quint8 kind : {1, 2, 3, 5}) {
        for (bool compress : {true, false}) {
            // Kind 1 is itself a zlib stream, so it has no plain form to test.
            if (kind == 1 && !compress)
                continue;
            SCOPED_TRACE(testing::Message() << "kind " << int(kind) << (compress ? " compressed" : " plain"));
            QString out;
            bool compressed = false, encrypted = false;
            quint8 read = 0;
            ASSERT_EQ(DecodePayload(EncodePayload(text, compress, false, true, nullptr, kind), out, 0, nullptr,
                                    compressed, encrypted, read),
                      DECODE_OK);
            EXPECT_EQ(out.size(), text.size());
            // Compared as a bool so that a failure does not print two texts of 400000 characters.
            EXPECT_TRUE(out == text);
        }
    }
}

// Decoding for a UTF-8 reader gives the bytes of the text that decoding gives, for every kind and flag.
TEST(PayloadEnvelope, Utf8DecodingAgreesWithTheText)
{
    const QString text = QStringLiteral("<Request>Čaša € 𝄞 %1</Request>").arg(QString(3000, QLatin1Char('x')));
    struct Case { const char *name; Variant payload; };
    const Case cases[] = {
        {"kind 5 plain", EncodePayload(text, false, false, true, nullptr, 5)},
        {"kind 5 compressed", EncodePayload(text, true, false, true, nullptr, 5)},
        {"kind 4 plain", EncodePayload(text, false, false, true, nullptr, 4)},
        {"kind 4 compressed", EncodePayload(text, true, false, true, nullptr, 4)},
        {"kind 1", EncodePayload(text, true, false, true, nullptr, 1)},
        {"kind 2", EncodePayload(text, true, false, true, nullptr, 2)},
        {"kind 0", EncodePayload(text, false, false, true, nullptr, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The text decoder is the reference: the UTF-8 one must agree on the code, the kind and
        // both flags, not only on the content.
        const Decoded asText = Decode(c.payload);
        QByteArray utf8;
        bool compressed = false, encrypted = false;
        quint8 kind = 99;
        EXPECT_EQ(DecodePayloadUtf8(c.payload, utf8, 0, nullptr, compressed, encrypted, kind), asText.code);
        EXPECT_EQ(utf8, asText.text.toUtf8());
        EXPECT_EQ(kind, asText.kind);
        EXPECT_EQ(compressed, asText.compressed);
        EXPECT_EQ(encrypted, asText.encrypted);
    }
    // Not in the clear: refused alike.
    QByteArray encryptedEnvelope = ByteValues({0x0A, 0, 4, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c', 'd'});
    QByteArray utf8;
    bool compressed = false, encrypted = false;
    quint8 kind = 0;
    // 0x0A is UTF-8 plus encrypted, without the option bit. Only the codes are compared, so both
    // decoders must refuse in the same way.
    EXPECT_EQ(DecodePayloadUtf8(VarArrayFromBytes(encryptedEnvelope), utf8, 0, nullptr, compressed, encrypted, kind),
              Decode(VarArrayFromBytes(encryptedEnvelope)).code);
}
