/*
 * Checks text encryption under a replaceable key source, and the building and decoding of "dv:"
 * links. The cipher fixture installs a key function before each of its tests and an empty one
 * afterwards, so a test may swap the source halfway without disturbing the next. Two small helpers
 * turn the calls with an output argument into plain return values and let exceptions pass through
 * to the test. The link tests hand over everything as arguments and need no fixture.
 */
#include "Client/helpers/kAppLink.h"
#include "Client/helpers/kStringCipher.h"
#include "Platform/rtl/Exception.h"

#include <gtest/gtest.h>

namespace {

class CipherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetStringCipherKeySource([] { return QByteArray("a shared test key text of some length, not the real one"); });
    }
    void TearDown() override { SetStringCipherKeySource({}); }
};

QString Encrypt(const QString &plain)
{
    QString c;
    EncryptText(plain, c);
    return c;
}

QString Decrypt(const QString &cipher)
{
    QString p;
    DecryptText(cipher, p);
    return p;
}

} // namespace

TEST_F(CipherTest, RoundTripsAndLengths)
{
    struct Case { QString plain; int base64Length; };
    // Sizes follow from 16-byte blocks in base64: 16 bytes give 24 characters, 32 give 44, 48 give
    // 64. Fifteen characters fit one block but sixteen already need two, so at least one byte is
    // added to the text. The accented case has 11 characters and must fit one block; in UTF-8 it
    // would take 16 bytes and come out as 44.
    const Case cases[] = {
        {QString(), 24}, {QString(15, QLatin1Char('a')), 24}, {QString(16, QLatin1Char('b')), 44},
        {QString(17, QLatin1Char('c')), 44}, {QStringLiteral("Geslo čšž €"), 24}, {QString(40, QLatin1Char('d')), 64},
    };
    for (const Case &c : cases) {
        const QString cipher = Encrypt(c.plain);
        EXPECT_EQ(cipher.size(), c.base64Length) << c.plain.toStdString();
        EXPECT_EQ(Decrypt(cipher), c.plain);
        EXPECT_EQ(Encrypt(c.plain), cipher); // ECB with a fixed key
    }
    EXPECT_NE(Encrypt(QStringLiteral("a")), Encrypt(QStringLiteral("b")));
}

TEST_F(CipherTest, DamagedTextsAndOtherKeysFail)
{
    const QString good = Encrypt(QStringLiteral("secret"));
    auto expectInvalid = [](const QString &text) {
        try {
            Decrypt(text);
            ADD_FAILURE() << "accepted " << text.toStdString();
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid file format"));
        }
    };
    expectInvalid(QString());
    // Twenty base64 characters decode to 15 bytes, which is not a whole block.
    expectInvalid(good.left(20));
    expectInvalid(QStringLiteral("not base64 at all!"));
    QString flipped = good;
    // The swap between A and B makes sure the character really changes and is still valid base64,
    // so the failure has to come from the decrypted content.
    flipped[3] = flipped[3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    expectInvalid(flipped);
    SetStringCipherKeySource([] { return QByteArray("another key"); });
    expectInvalid(good);
}

TEST(Cipher, MissingKeyIsAClearError)
{
    SetStringCipherKeySource([] { return QByteArray(); });
    QString out;
    EXPECT_THROW(EncryptText(QStringLiteral("x"), out), Exception);
    // There is no fixture here to restore the source, so the test does it itself; EXPECT_THROW
    // lets the run go on to this line even when it fails.
    SetStringCipherKeySource({});
}

TEST(AppLink, Texts)
{
    struct Case { QStringList names, values; bool skipEmpty, skipMinusOne; const char *expected; };
    // A name without a value is written without "=", while an empty value keeps it, so the two can
    // be told apart. Either skip flag drops the name that has no value. When nothing is left, the
    // "?" goes too.
    const Case cases[] = {
        {{"A", "B"}, {"1", "2"}, false, false, "dv:?A=1&B=2"},
        {{"A", "B"}, {"-1", "2"}, false, true, "dv:?B=2"},
        {{"A", "B"}, {"1"}, false, false, "dv:?A=1&B"},
        {{"A", "B"}, {"1"}, true, false, "dv:?A=1"},
        {{"A", "B"}, {"1"}, false, true, "dv:?A=1"},
        {{"A", "B"}, {"", "-1"}, true, true, "dv:"},
        {{"A"}, {""}, false, false, "dv:?A="},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BuildAppLink(QString(), c.names, c.values, c.skipEmpty, c.skipMinusOne),
                  QString::fromUtf8(c.expected));
    EXPECT_EQ(BuildAppLink(QStringLiteral("DEMO"), {"ViewId"}, {"5"}, false, false), QStringLiteral("dv:DEMO?ViewId=5"));
}

TEST(AppLink, ValuesWithLinkCharactersRoundTrip)
{
    const QString value = QStringLiteral("a&b=c?d#e%41 f\r\ng");
    const QString link = BuildAppLink(QStringLiteral("DB"), {"_Filter", "ViewId"}, {value, "7"}, false, false);
    // The percent sign is escaped as well: %41 in the value goes out as %2541 and one decoding
    // brings it back. The blank stays as it is.
    EXPECT_EQ(link, QStringLiteral("dv:DB?_Filter=a%26b%3Dc%3Fd%23e%2541 f%0D%0Ag&ViewId=7"));
    // Reading the pairs back as a link parser does: split on "&" and the first "=", then decode.
    const QStringList pairs = link.mid(link.indexOf(QLatin1Char('?')) + 1).split(QLatin1Char('&'));
    ASSERT_EQ(pairs.size(), 2);
    EXPECT_EQ(DecodeAppLinkText(pairs[0].section(QLatin1Char('='), 1)), value);
    EXPECT_EQ(pairs[1], QStringLiteral("ViewId=7"));
    // Percent sequences that the writer never makes stay as they are.
    EXPECT_EQ(DecodeAppLinkText(QStringLiteral("LIKE 'A%41' %zz %")), QStringLiteral("LIKE 'A%41' %zz %"));
}
