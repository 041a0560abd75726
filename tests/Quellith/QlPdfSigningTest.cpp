// PDF signing: where the signature goes on a page, its font, and the signed document's form.

#include "Quellith/QlCom.h"
#include "Quellith/QlPdfSigning.h"

#include "StandIn/NewerServer/NewerServerFront.h"
#include "tests/support/PdfText.h"
#include "tests/support/TestCertificate.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace {

// Gives each test a private certificate store with one signing certificate, made in the
// constructor, so its thumbprint is ready before the test's body runs.
class QlPdfSigningTest : public TempEnvTest
{
protected:
    QlPdfSigningTest()
    {
        env.SetEnv("DV_CERT_STORE_ROOT", QFile::encodeName(env.Path(QStringLiteral("stores"))));
        thumbprint = WriteTestSigningCertificate(env.Path(QStringLiteral("stores/MY")), QStringLiteral("u.pem"), "Ana Novak");
    }
    // The font is a setting of the whole process; an empty name undoes a test's choice, so that
    // the next test starts from the default.
    ~QlPdfSigningTest() override { QlSetPdfSignatureFont(QString()); }
    QString thumbprint;
};

// Gives no bytes for a file that cannot be opened, so a missing output fails the content checks
// instead of stopping the test.
QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(QlPdfSignatureRect, TheSixBasicPositions)
{
    // On a page of 595 by 842 with margins of 40 and a box of 130 by 50, left is 40, the centre
    // (595 - 130) / 2 = 232.5 and right 595 - 40 - 130 = 425; the bottom row is at 40, the top row
    // at 842 - 40 - 50 = 752. Position 9 is none of the six and lands where 0 does.
    struct Case
    {
        int Position;
        QRectF Rect;
    } cases[] = {
            {5, {40, 40, 130, 50}},   {4, {232.5, 40, 130, 50}},  {3, {425, 40, 130, 50}},
            {2, {40, 752, 130, 50}},  {1, {232.5, 752, 130, 50}}, {0, {425, 752, 130, 50}},
            {9, {425, 752, 130, 50}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QlPdfSignatureRect(c.Position, 595, 842, 40, 40, 40, 40, 130, 50), c.Rect) << c.Position;
}

TEST_F(QlPdfSigningTest, WithoutTheFontsTheSignatureIsInvisible)
{
    // The invisible form comes only when no font is found, so a machine that has one cannot run
    // this.
    if (!QlPdfSignatureFontFile().isEmpty())
        GTEST_SKIP() << "a signature font is installed here";
    const QString in = env.WriteFile(QStringLiteral("in.pdf"), TNewerServerFront::DemoPdf());
    const QString out = env.Path(QStringLiteral("out.pdf"));
    // The thumbprint goes in as lower case and must still find the certificate. An empty result
    // means success; a failure returns its message.
    EXPECT_EQ(QlSignPdf(in, out, thumbprint.toLower(), false, 3, 0xFF), QString());
    const QByteArray signedPdf = ReadBytes(out);
    // The original bytes stay untouched at the front and the signature is appended behind them.
    EXPECT_TRUE(signedPdf.startsWith(TNewerServerFront::DemoPdf())) << "an incremental update";
    EXPECT_TRUE(signedPdf.contains("ETSI.CAdES.detached"));
    // Four zeros are the rectangle of a signature that shows nothing. The pattern accepts both "0"
    // and "0.0" and any number of blanks between them.
    EXPECT_TRUE(QString::fromLatin1(signedPdf).contains(QRegularExpression(QStringLiteral("/Rect ?\\[ *0(\\.0+)? +0(\\.0+)? +0(\\.0+)? +0(\\.0+)? *\\]"))))
            << signedPdf.mid(TNewerServerFront::DemoPdf().size()).left(1500).toStdString();
    EXPECT_FALSE(signedPdf.contains("/AP"));

    EXPECT_EQ(QlSignPdf(in, out, QStringLiteral("AB CD"), false, 0, 0),
              QStringLiteral("SignPDF: Certificate with thumbprint ''AB CD'' could not be found."));
    // The failed call named the file the first one had written; it must not leave it emptied.
    EXPECT_FALSE(QFile::exists(out) && ReadBytes(out).isEmpty());
}

TEST_F(QlPdfSigningTest, APagesSignatureIsVisibleWhereThePlacementSays)
{
    QlSetPdfSignatureFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    if (!QFile::exists(QlPdfSignatureFontFile()))
        GTEST_SKIP() << "no DejaVu Sans here";
    struct Case
    {
        const char *Name;
        TQlPdfPlacement Placement;
        // The edges, not the size: 425 + 130 = 555 and 40 + 50 = 90, and for the custom position
        // 100 + 130 = 230 and 200 + 50 = 250.
        QString Rect; // left bottom right top
    } cases[] = {
            {"basic position 3", [] { TQlPdfPlacement p; p.SignatureDefaultPositionIndex = 3; return p; }(), QStringLiteral("425 40 555 90")},
            {"custom coordinates", [] {
                 TQlPdfPlacement p;
                 p.UseCustomCoordinates = true;
                 p.SignaturePositionX = 100;
                 p.SignaturePositionY = 200;
                 return p;
             }(), QStringLiteral("100 200 230 250")},
    };
    for (const Case &c : cases) {
        const QByteArray signedPdf = QlSignPdfBytes(TNewerServerFront::DemoPdf(), thumbprint, c.Placement, false, true);
        QString rect = c.Rect;
        // Lets each number but the last be followed by ".0", so "425 40" also matches "425.0
        // 40.0".
        rect.replace(QLatin1Char(' '), QStringLiteral("(\\.0+)? +"));
        EXPECT_TRUE(QString::fromLatin1(signedPdf).contains(QRegularExpression(QStringLiteral("/Rect ?\\[ *") + rect)))
                << c.Name;
        // A visible signature has an appearance of its own, the entry the invisible one lacks.
        EXPECT_TRUE(signedPdf.contains("/AP")) << c.Name;
        EXPECT_TRUE(signedPdf.contains("DejaVuSans")) << c.Name;
    }
    TQlPdfPlacement elsewhere;
    elsewhere.UseCustomCoordinates = true;
    elsewhere.PageNumber = 4;
    QString failure;
    // QlSignPdfBytes returns the document, so it reports a failure by throwing. Without an
    // exception failure stays empty and the comparison fails.
    try {
        QlSignPdfBytes(TNewerServerFront::DemoPdf(), thumbprint, elsewhere, false, true);
    } catch (const Exception &e) {
        failure = e.Message();
    }
    EXPECT_EQ(failure, QStringLiteral("The document has no page 4."));
    // The lines do not follow the order of the arguments: the time is passed last but is printed
    // second, below the signer.
    EXPECT_EQ(QlPdfPageSignatureText(QStringLiteral("Ana"), QStringLiteral("CA"), QStringLiteral("123"), QStringLiteral("01.02.2026 10:00:00")),
              (QStringList{QStringLiteral("Podpisnik: Ana"), QStringLiteral("01.02.2026 10:00:00"), QStringLiteral("Izdajatelj: CA"),
                           QStringLiteral("Št. certifikata: 123")}));
}

// The visible signature carries the signer's name in a font subset of its own with a map back to Unicode:
// the letters WinAnsi lacks are drawn and read back, and the signature over it checks out.
TEST_F(QlPdfSigningTest, TheSignersNameKeepsEveryLetterAndTheSignatureVerifies)
{
    QlSetPdfSignatureFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    if (!QFile::exists(QlPdfSignatureFontFile()))
        GTEST_SKIP() << "no DejaVu Sans here";
    const QString in = env.WriteFile(QStringLiteral("in.pdf"), TNewerServerFront::DemoPdf());
    const char *const names[] = {"Ana Čeč", "Ćiril Ćić", "Đurđa Đorđević", "Šime Žužek"};
    int n = 0;
    for (const char *name : names) {
        const QString file = QStringLiteral("signer%1.pem").arg(++n);
        // Each name gets its own certificate, because the name drawn on the page is taken from the
        // certificate.
        const QString signer = WriteTestSigningCertificate(env.Path(QStringLiteral("stores/MY")), file, name);
        const QString out = env.Path(QStringLiteral("out%1.pdf").arg(n));
        ASSERT_EQ(QlSignPdf(in, out, signer, false, 3, 0), QString()) << name;
        const QString text = PdfPages(out).join(QString());
        EXPECT_TRUE(text.contains(QString::fromUtf8(name))) << name << ": " << text.toStdString();
        const QByteArray bytes = ReadBytes(out);
        EXPECT_TRUE(bytes.contains("/ToUnicode")) << name;
        EXPECT_TRUE(bytes.contains("/FontFile2")) << name;
        EXPECT_LT(QFile(out).size(), QFile(QlPdfSignatureFontFile()).size() / 4) << name << ": the font's subset, not the whole font";
        QProcess check;
        check.start(QStringLiteral("pdfsig"), {out});
        ASSERT_TRUE(check.waitForFinished(30000));
        const QString report = QString::fromUtf8(check.readAllStandardOutput());
        // Looks only for the signature's own validity; whether the test's certificate is trusted
        // is not asserted.
        EXPECT_TRUE(report.contains(QStringLiteral("Signature Validation: Signature is Valid."))) << name << ": " << report.toStdString();
        // Leaves just the fixture's certificate in the store before the next signer is added.
        QFile::remove(env.Path(QStringLiteral("stores/MY/") + file));
    }
}
