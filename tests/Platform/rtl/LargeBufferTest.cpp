/*
 * Converts text between UTF-8 and UTF-16 in small pieces and requires the result Qt gives for the
 * whole input at once. The danger lies at the cuts, where a multi-byte sequence, a byte-order mark
 * or a surrogate pair may be split between two pieces. Hand-picked cases try each small piece
 * size, and a seeded random buffer of 4 MiB repeats the check at scale.
 */
#include "Platform/rtl/LargeBuffer.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Converted in pieces of every small size, a text reads exactly as converted whole: sequences, bad bytes,
// byte-order marks and surrogate pairs at every cut.
TEST(LargeBuffer, ConversionsInPiecesMatchTheWholeConversion)
{
    const QByteArray utf8Cases[] = {
        "plain ASCII text, long enough for several pieces",
        "\xEF\xBB\xBF" "starts with a byte-order mark",
        "a mark \xEF\xBB\xBF in the middle \xEF\xBB\xBF\xEF\xBB\xBF twice",
        "\xC4\x8D\xC5\xA1\xC5\xBE \xE2\x82\xAC \xF0\x9F\x98\x80 two-, three- and four-byte sequences",
        "cut short \xE2\x82 then \xF0\x9F\x98 and \xC4 at the end \xE2",
        "stray \x80\xBF continuation bytes, \xC0\xAF overlong, \xF5\x80 too high, \xED\xA0\x80 a surrogate",
        "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC",
    };
    // Pieces of one to nine bytes put a cut inside each sequence of two, three or four bytes.
    // Malformed input must also give the same replacement characters as Qt's conversion.
    for (const QByteArray &bytes : utf8Cases)
        for (qsizetype piece = 1; piece <= 9; ++piece) {
            SCOPED_TRACE(bytes.toStdString() + " / " + std::to_string(piece));
            EXPECT_EQ(TextOfLargeUtf8(bytes, piece), QString::fromUtf8(bytes));
        }

    const QString textCases[] = {
        QStringLiteral("plain text č š ž € and more text"),
        QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x81\xF0\x9F\x98\x82 pairs side by side"),
        QStringLiteral("a lone high ") + QChar(0xD800) + QStringLiteral(" and a lone low ") + QChar(0xDC00)
                + QStringLiteral(", a high at the end ") + QChar(0xD83D),
        QString(QChar(0xD83D)) + QChar(0xD83D) + QChar(0xDE00) + QChar(0xDE00),
    };
    // In the last case the middle two units form a pair and the outer two stand alone, so a high
    // surrogate at a cut may be joined only with a low one that follows it directly.
    for (const QString &text : textCases)
        for (qsizetype piece = 1; piece <= 9; ++piece) {
            SCOPED_TRACE(text.toStdString() + " / " + std::to_string(piece));
            EXPECT_EQ(Utf8OfLargeText(text, piece), text.toUtf8());
        }
}

TEST(LargeBuffer, RandomBytesAndLargeBuffersConvertAsTheWhole)
{
    QRandomGenerator random(11);
    QByteArray bytes(4 << 20, Qt::Uninitialized);
    for (char &c : bytes) {
        const quint32 r = random.bounded(100);
        // About 70 percent letters, 20 percent continuation bytes (0x80 to 0xBF) and 10 percent
        // lead bytes (0xC2 to 0xF4), which makes valid, cut and stray sequences all frequent.
        c = char(r < 70 ? 'a' + r % 26 : r < 90 ? 0x80 + random.bounded(64) : 0xC2 + random.bounded(0x33));
    }
    const QString whole = QString::fromUtf8(bytes);
    EXPECT_EQ(TextOfLargeUtf8(bytes), whole);
    EXPECT_EQ(TextOfLargeUtf8(bytes, 1000), whole);
    EXPECT_EQ(Utf8OfLargeText(whole), whole.toUtf8());
    EXPECT_EQ(Utf8OfLargeText(whole, 999), whole.toUtf8());

    // Only the size is checked, since nothing has been written to the buffer.
    const QByteArray large = NewLargeBytes(3 << 20);
    EXPECT_EQ(large.size(), 3 << 20);
    EXPECT_EQ(NewLargeText(5).size(), 5);
}

} // namespace
