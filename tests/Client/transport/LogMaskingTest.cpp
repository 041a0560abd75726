/*
 * Checks what may appear in a log: MaskSecretElements replaces the text of secret elements with
 * three asterisks, and ReplyExcerpt shortens a reply and masks it as well. The tables pair an
 * input with the exact output, the shortened ones built around kReplyExcerptChars so that a cut
 * falls at a chosen place. A last test holds the variant for UTF-8 bytes to the same results as
 * the one for text.
 */
#include "Client/transport/kLogMasking.h"

#include <gtest/gtest.h>

TEST(LogMasking, SecretElementsLoseTheirText)
{
    // Attributes survive, a line break inside the text doesn't end the masking, and the closing
    // tag is written anew without its space. An empty element must not swallow what follows it up
    // to some later tag. Names match whole: CertificateFingerPrint is not Certificate, and
    // LoginUsername stays readable while Proxy_Username does not.
    const struct
    {
        const char *in;
        const char *out;
    } cases[] = {
            {"no element here", "no element here"},
            {"<Body><LoginPassword>s3cr3t</LoginPassword></Body>", "<Body><LoginPassword>***</LoginPassword></Body>"},
            {"<LoginPassword xml:space=\"preserve\">s3cr3t</LoginPassword >",
             "<LoginPassword xml:space=\"preserve\">***</LoginPassword>"},
            {"<Certificate>MIIB\r\nAAA</Certificate><Other>keep</Other>", "<Certificate>***</Certificate><Other>keep</Other>"},
            {"<Proxy_Password>p</Proxy_Password><Proxy_Username>u</Proxy_Username>",
             "<Proxy_Password>***</Proxy_Password><Proxy_Username>***</Proxy_Username>"},
            {"<LoginPassword/><LoginUsername>ana</LoginUsername>", "<LoginPassword/><LoginUsername>ana</LoginUsername>"},
            {"<CertificateFingerPrint>AB</CertificateFingerPrint>", "<CertificateFingerPrint>AB</CertificateFingerPrint>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MaskSecretElements(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(LogMasking, ARepliesExcerptIsShortMaskedAndNamesTheLength)
{
    // Exactly as long as the limit, so "tail" is the first thing cut and the length named is the
    // limit plus 4.
    const QString filler(kReplyExcerptChars, QLatin1Char('x'));
    // With 20 characters left, the third input would show its ten-character tag and ten characters
    // of the secret, so all is dropped from the opening tag on. With 25 left, only the final "d>"
    // is missing, and the same happens. The length named is that of the whole unmasked reply: 10 +
    // 13 + 11 = 34 for the third element, 10 + 6 + 11 = 27 for the last.
    const struct
    {
        const char *what;
        QString in;
        QString out;
    } cases[] = {
            {"short reply whole", QStringLiteral("<Request><LoginPassword>s</LoginPassword></Request>"),
             QStringLiteral("<Request><LoginPassword>***</LoginPassword></Request>")},
            {"long reply cut, with its length", filler + QStringLiteral("tail"),
             filler + QStringLiteral(" ... (%1 characters in all)").arg(kReplyExcerptChars + 4)},
            // The cut leaves the opening tag without its closing one: the secret's start is not shown.
            {"secret cut by the end", filler.left(kReplyExcerptChars - 20) + QStringLiteral("<Password>s3cr3t-s3cr3t</Password>"),
             filler.left(kReplyExcerptChars - 20) +
                     QStringLiteral(" ... (%1 characters in all)").arg(kReplyExcerptChars - 20 + 34)},
            {"cut in the closing tag",
             filler.left(kReplyExcerptChars - 25) + QStringLiteral("<Password>s3cr3t</Password>"),
             filler.left(kReplyExcerptChars - 25) +
                     QStringLiteral(" ... (%1 characters in all)").arg(kReplyExcerptChars - 25 + 27)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReplyExcerpt(c.in), c.out) << c.what;
}

// The excerpt of a reply still in UTF-8 is the excerpt of its text.
TEST(LogMasking, AUtf8RepliesExcerptIsTheTextsExcerpt)
{
    // Bytes and characters differ here: the 9000 letters take two bytes each, and the clef takes
    // four bytes but counts as two QChars. A length or cut measured in bytes would not match the
    // text's.
    const QString long1 = QStringLiteral("<Request><Password>tajno</Password>") + QString(9000, QChar(0x010D)) +
                          QStringLiteral("𝄞</Request>");
    for (const QString &text : {QStringLiteral("<Request>kratko</Request>"), long1, QString(20000, QLatin1Char('a'))}) {
        SCOPED_TRACE(text.left(40).toStdString());
        EXPECT_EQ(ReplyExcerptUtf8(text.toUtf8()), ReplyExcerpt(text));
    }
}
