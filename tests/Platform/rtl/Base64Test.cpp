#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"

#include <gtest/gtest.h>

TEST(Base64, EncodeKnownVectors)
{
    const std::pair<const char *, const char *> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\x00", "//4A"},
    };
    for (const auto &[plain, coded] : cases) {
        const QByteArray bytes(plain, qstrlen(plain) + (plain[0] == '\xff' ? 1 : 0));
        EXPECT_EQ(Base64Encode(bytes), QByteArray(coded)) << plain;
        EXPECT_EQ(Base64EncodeText(bytes), QString::fromLatin1(coded)) << plain;
        QString appended = QStringLiteral("a|");
        AppendBase64Text(appended, bytes.constData(), bytes.size());
        EXPECT_EQ(appended, QStringLiteral("a|") + QString::fromLatin1(coded)) << plain;
        EXPECT_EQ(Base64Decode(coded, TBase64Mode::Strict), bytes) << coded;
    }
}

TEST(Base64, AppendedPiecesGiveTheWholeText)
{
    // Every byte value in every position of a group, appended in pieces of whole groups and a short last one.
    QByteArray data(3 * 256 + 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char((i * 85 + i / 256) & 0xFF);
    for (const qsizetype piece : {qsizetype(3), qsizetype(12), qsizetype(297), data.size()}) {
        QString text;
        text.reserve(8);
        for (qsizetype at = 0; at < data.size(); at += piece)
            AppendBase64Text(text, data.constData() + at, qMin(piece, data.size() - at));
        EXPECT_EQ(text, Base64EncodeText(data)) << piece;
        EXPECT_EQ(Base64Decode(text.toLatin1(), TBase64Mode::Strict), data) << piece;
    }
}

TEST(Base64, LineBreaks)
{
    const QByteArray data(100, 'x');
    const QByteArray coded = Base64Encode(data, 76);
    EXPECT_EQ(coded.indexOf("\r\n"), 76);
    EXPECT_FALSE(coded.endsWith("\r\n"));
    EXPECT_EQ(Base64Decode(coded), data);
    QByteArray out;
    EXPECT_FALSE(TryBase64Decode(coded, out)); // strict refuses line breaks
}

TEST(Base64, StrictRefusesMalformed)
{
    for (const char *bad : {"Zg", "Zg=", "Z===", "Zm9v!", "Zm=v", "Zh==", "Zm9vY===", "====", "Zg==Zg=="}) {
        QByteArray out("unchanged");
        EXPECT_FALSE(TryBase64Decode(bad, out)) << bad;
        EXPECT_EQ(out, QByteArray("unchanged"));
        EXPECT_THROW(Base64Decode(bad, TBase64Mode::Strict), EConvertError) << bad;
    }
}

TEST(Base64, LenientAcceptsWhatMailAndOldServersSend)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Zm9v\r\nYmFy", "foobar"}, {" Zm 9v ", "foo"}, {"Zg", "f"}, {"Zm8", "fo"},
        {"Zg==garbage", "f"}, {"", ""}, {"*&^", ""},
    };
    for (const auto &[coded, plain] : cases)
        EXPECT_EQ(Base64Decode(coded), QByteArray(plain)) << coded;
}

TEST(Base64, RoundTripAllByteValues)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    for (int len = 0; len <= 256; len += 37)
        EXPECT_EQ(Base64Decode(Base64Encode(all.left(len)), TBase64Mode::Strict), all.left(len));
}
