/*
 * Checks the Base64 helpers from plain decoding to the packed format, the SHA-1 of a byte array
 * and files carried as text with their attributes. A packed text is the Base64 of a three-byte
 * signature, one byte with the zlib stream's length modulo 255, and the stream itself. Unpacking
 * inflates only when signature and length byte both fit, and otherwise returns the decoded bytes
 * as they are. The tests build packed data by hand as well, so packing and unpacking are checked
 * apart from each other.
 */
#include "Client/helpers/kBase64Texts.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include "tests/support/ZlibCompress.h"

namespace {

// The fixed seed gives the same bytes in every run, so the search for a fitting length below
// always ends at the same content.
QByteArray Noise(int n, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray out(n, '\0');
    for (char &c : out)
        c = char(rng.bounded(256));
    return out;
}

} // namespace

TEST(Base64Texts, DecodingSkipsForeignCharacters)
{
    EXPECT_EQ(Base64ToUnicodeText(QString()), QString());
    EXPECT_EQ(Base64DecodeSkipping("QUJD"), QByteArray("ABC"));
    // Three characters carry 18 bits, enough for two whole bytes; the last two bits are dropped. A
    // single character carries 6 bits and gives nothing.
    EXPECT_EQ(Base64DecodeSkipping("QUJ"), QByteArray("AB"));
    // An equals sign in the middle is skipped like the line break and does not end the decoding.
    EXPECT_EQ(Base64DecodeSkipping("QU=J\r\nD"), QByteArray("ABC"));
    EXPECT_EQ(Base64DecodeSkipping("Q"), QByteArray());
    EXPECT_EQ(ByteArrayToBase64(Variant()), QString());
    EXPECT_EQ(ByteArrayToBase64(Variant::Null()), QString());
    EXPECT_EQ(StreamToBase64(QByteArray()), QString());
    // five bytes: two characters, the odd byte dropped
    EXPECT_EQ(Base64ToUnicodeText(QString::fromLatin1(Base64Encode(QByteArray("A\0B\0C", 5)))), QStringLiteral("AB"));
}

TEST(Base64Texts, PackedHeaderAtTheModuloEdges)
{
    // incompressible content, sized so that the zlib stream is 254, 255 and 256 bytes long
    for (int target : {254, 255, 256}) {
        SCOPED_TRACE(target);
        QByteArray content;
        // Noise hardly compresses, so the stream's size follows the content's length, and trying
        // lengths one by one reaches the target.
        for (int n = 200; n < 300 && content.isEmpty(); ++n) {
            const QByteArray candidate = Noise(n, 7);
            if (ZlibCompress(candidate).size() == target)
                content = candidate;
        }
        // Without a match the checks below would run on empty content and prove nothing about the
        // edges.
        ASSERT_FALSE(content.isEmpty());
        const QByteArray packed = Base64DecodeSkipping(PackStreamToBase64(content).toLatin1());
        ASSERT_EQ(packed.size(), target + 4);
        EXPECT_EQ(packed.left(3), QByteArray("\x10\x20\x40"));
        // The length byte is 254 for 254, wraps to 0 for 255 and is 1 for 256.
        EXPECT_EQ(quint8(packed[3]), target % 255);
        // a packed text written by hand with zlib unpacks to the content
        QByteArray hand("\x10\x20\x40", 3);
        const QByteArray z = ZlibCompress(content);
        hand.append(char(z.size() % 255)).append(z);
        QByteArray out;
        UnpackBase64ToStream(QString::fromLatin1(Base64Encode(hand)), out);
        EXPECT_EQ(out, content);
    }
    // Starts with other bytes to show that unpacking an empty content replaces the output instead
    // of leaving it.
    QByteArray out("junk");
    UnpackBase64ToStream(PackStreamToBase64(QByteArray()), out);
    EXPECT_EQ(out, QByteArray());
}

TEST(Base64Texts, PlainTextsAreNotUnpacked)
{
    QByteArray out;
    UnpackBase64ToStream(QStringLiteral("QUI="), out); // fewer than four bytes
    EXPECT_EQ(out, QByteArray("AB"));
    // The fourth byte says 5 but three bytes follow, so the data passes for plain and comes back
    // whole, signature included.
    const QByteArray lookalike = QByteArray("\x10\x20\x40\x05", 4) + "abc"; // length does not match
    UnpackBase64ToStream(QString::fromLatin1(Base64Encode(lookalike)), out);
    EXPECT_EQ(out, lookalike);
    // the signature with a matching length but no zlib stream: the inflater's error
    const QByteArray damaged = QByteArray("\x10\x20\x40\x03", 4) + "abc";
    EXPECT_THROW(UnpackBase64ToStream(QString::fromLatin1(Base64Encode(damaged)), out), Exception);
}

TEST(Base64Texts, Sha1OfByteArray)
{
    EXPECT_EQ(Sha1Base64OfByteArray(VarArrayFromBytes("abc")), QStringLiteral("qZk+NkcGgWq6PiVxeFDCbJzQ2J0="));
    try {
        Sha1Base64OfByteArray(Variant(1));
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Not supported. Only OleVariant of type ByteArray is currently allowed."));
    }
}

TEST_F(TempEnvTest, FileWithAttributesRoundTrip)
{
    const QString source = env.WriteFile(QStringLiteral("a.txt"), "hello file");
    QString content, attributes;
    ReadFileWithAttributes(source, true, content, attributes);
    EXPECT_EQ(attributes.split(QLatin1Char(';')).size(), 7);
    // The folder "new" is not created by the test, so writing has to cope with its absence.
    const QString target = env.Path(QStringLiteral("new/b.txt"));
    WriteFileWithAttributes(target, content, attributes);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("hello file"));
    // Compared in whole seconds, so a fraction lost on the way through the attribute text does not
    // matter.
    EXPECT_EQ(QFileInfo(target).lastModified().toSecsSinceEpoch(), QFileInfo(source).lastModified().toSecsSinceEpoch());
    // six parts: written, times left alone
    const QString other = env.Path(QStringLiteral("c.txt"));
    WriteFileWithAttributes(other, StreamToBase64("x"), QStringLiteral("0;0;0;0;0;0"));
    EXPECT_TRUE(QFileInfo(other).lastModified().secsTo(QDateTime::currentDateTime()) < 60);
    EXPECT_THROW(ReadFileWithAttributes(env.Path(QStringLiteral("missing")), false, content, attributes), Exception);
}
