// The PDF and certificate types of the reply interpreter: signing a file on the user's computer and a
// document the server sends (with the managed library and a certificate made here), the signing preview,
// scanning through SANE's test backend, and the questions whose yes signs a hash.
#include "tests/Client/session/DocumentReplies.h"

#include "Client/documents/TPDFPreviewFrm.h"
#include "Client/helpers/kBase64Texts.h"
#include "Client/session/kNetClientCalls.h"
#include "Client/transport/TNetClient.h"
#include "Platform/ui/DialogService.h"
#include "tests/support/TestCertificate.h"

#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>

#include <dlfcn.h>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

namespace {

// The signed ranges of a signed PDF verified against the certificate as the only trusted one.
bool VerifiesWith(const QByteArray &pdf, const QString &certificatePem)
{
    // ByteRange holds two pairs of offset and length: the bytes before the signature and the bytes
    // after it.
    const QRegularExpression range(QStringLiteral("/ByteRange\\s*\\[\\s*(\\d+)\\s+(\\d+)\\s+(\\d+)\\s+(\\d+)\\s*\\]"));
    const QRegularExpressionMatch m = range.match(QString::fromLatin1(pdf));
    if (!m.hasMatch())
        return false;
    const qsizetype a = m.captured(1).toLongLong(), b = m.captured(2).toLongLong(), c = m.captured(3).toLongLong(),
                    d = m.captured(4).toLongLong();
    // The ranges must start at byte 0 and reach the end of the file, or part of it would be
    // unsigned. With [0 1000 5000 800] the file must have 5800 bytes, and the gap from 1000 to
    // 4999 holds the signature in its two brackets.
    if (a != 0 || c + d != pdf.size() || b + 2 > c)
        return false;
    const QByteArray data = pdf.mid(a, b) + pdf.mid(c, d);
    // Skips the opening bracket and leaves out the closing one: with the ranges 0, 1000 and 5000,
    // 800 it takes 3998 hex digits from offset 1001. Since the first range starts at 0, its length
    // b is also the offset of the gap.
    const QByteArray der = QByteArray::fromHex(pdf.mid(b + 1, c - b - 2));
    // d2i_CMS_ContentInfo moves the pointer it is given, so it gets one of its own. It reads a
    // single structure, and padding behind that does no harm.
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    CMS_ContentInfo *cms = d2i_CMS_ContentInfo(nullptr, &p, der.size());
    QFile f(certificatePem);
    f.open(QIODevice::ReadOnly);
    const QByteArray pem = f.readAll();
    // A memory BIO reads from the buffer without copying it, so pem, and data further down, must
    // live until their BIOs are freed.
    BIO *certBio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    X509 *cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    X509_STORE *store = X509_STORE_new();
    X509_STORE_add_cert(store, cert);
    // Without this CMS_verify holds the certificate to the S/MIME signing purpose, which is not
    // what is tested here.
    X509_STORE_set_purpose(store, X509_PURPOSE_ANY);
    BIO *content = BIO_new_mem_buf(data.constData(), int(data.size()));
    // The signature does not contain the document, so the signed bytes are passed as separate
    // content. The two null checks come first because either parse may have failed.
    const bool ok = cms && cert && CMS_verify(cms, nullptr, store, content, nullptr, CMS_BINARY) == 1;
    // OpenSSL's free functions accept null, so a failed parse takes the same way out. The store
    // holds its own reference to the certificate, which is why both are freed.
    BIO_free(content);
    X509_STORE_free(store);
    X509_free(cert);
    BIO_free(certBio);
    CMS_ContentInfo_free(cms);
    return ok;
}

QByteArray UnpackedPdf(const QString &packed)
{
    QByteArray bytes;
    UnpackBase64ToStream(packed, bytes);
    return bytes;
}

// Fixture for messages that sign, preview or scan. A test adds messages, queues the answers to the
// expected dialogs and calls Run; afterwards it checks the boxes shown, the repeat flag, the
// answer stored in the message and whether the message was marked as handled. Answers have to be
// queued before Run, because the dialogs come up inside it.
class PdfRepliesTest : public DocumentRepliesTest
{
protected:
    PdfRepliesTest()
    {
        // Puts the certificate stores under the test's own directory. MakeCertificate writes to
        // the subdirectory MY of this same path, so the two must change together.
        env.SetEnv("DV_CERT_STORE_ROOT", QFile::encodeName(env.Path(QStringLiteral("stores"))));
        // The library and what it loads stay for the process: unloaded, what they keep to its end is not named.
        static void *const kept = dlopen(QUELLITH_DIR "/libQuellith.so", RTLD_NOW | RTLD_NODELETE);
        Q_UNUSED(kept)
        SetShortLivedNetClientFactory([] { return std::make_unique<TNetClient>(nullptr, QStringLiteral(QUELLITH_DIR)); });
        dm->CallNewSrv = true;
        // Signing is refused for an http address, so the tests that sign need https here. One test
        // replaces it to check the refusal.
        dm->ServerURL = QStringLiteral("https://web.sorvel.si/app");
    }
    // The factory is global and would otherwise stay in place for later tests.
    ~PdfRepliesTest() override { SetShortLivedNetClientFactory(nullptr); }

    // Puts the one certificate of "Ana Novak" into the store and remembers its thumbprint. Tests
    // that name a certificate by thumbprint must call this first, since the member is empty until
    // then.
    QString MakeCertificate()
    {
        thumbprint = WriteTestSigningCertificate(env.Path(QStringLiteral("stores/MY")), QStringLiteral("ana.pem"),
                                                 "Ana Novak");
        return thumbprint;
    }
    QString CertificateFile() { return env.Path(QStringLiteral("stores/MY/ana.pem")); }
    QString thumbprint;
};

} // namespace

// ---- signing ---------------------------------------------------------------------------------------------

TEST_F(PdfRepliesTest, AServerDocumentIsSignedAfterTheQuestionAndVerifies)
{
    MakeCertificate();
    // The thumbprint written in pairs with blanks between them.
    QString spaced;
    // Turns "AB12" into "AB 12 ", with a blank after the last pair too. The interpreter has to
    // remove the blanks before it compares.
    for (int i = 0; i < thumbprint.size(); i += 2)
        spaced += thumbprint.mid(i, 2) + QLatin1Char(' ');
    const IXMLReconcileMessages m = Add(53, QStringLiteral("X") + spaced, QString::fromLatin1(MakePdf(2).toBase64()));
    // For this type the field holds a text that is no number, and the signing must succeed all the
    // same.
    m.Set_HashToSign(QStringLiteral("ni število"));
    dialogs.AnswerMessageBox(IDYES);
    EXPECT_TRUE(Run());
    EXPECT_TRUE(dialogs.Last().Text.startsWith(QStringLiteral("Podpis z digitalnim potrdilom Ana Novak")))
            << dialogs.Last().Text.toStdString();
    // The request is to be sent again, this time with the signed document as the user's input.
    EXPECT_TRUE(repeat);
    EXPECT_EQ(m.UserInputSpec().ksSfkId(), 1);
    // The caption brought the document in. It is emptied so that the unsigned copy does not go
    // back along with the signed one.
    EXPECT_EQ(m.ChildValue("MsgCaption"), QString());
    const QByteArray signedPdf = UnpackedPdf(m.UserInputSpec().Value());
    EXPECT_TRUE(signedPdf.startsWith("%PDF"));
    EXPECT_TRUE(VerifiesWith(signedPdf, CertificateFile()));
    // Replaces the one byte at offset 200 and keeps the size, so the check on the file's length
    // cannot be what rejects it. This shows that VerifiesWith can fail.
    EXPECT_FALSE(VerifiesWith(signedPdf.left(200) + 'x' + signedPdf.mid(201), CertificateFile()));
}

TEST_F(PdfRepliesTest, RefusingTheQuestionSendsNothing)
{
    MakeCertificate();
    // The message names no certificate, so the one selected for the session is used.
    dm->SelectedCertificateThumbprint = thumbprint;
    const IXMLReconcileMessages m = Add(53, QString(), QString::fromLatin1(MakePdf(1).toBase64()));
    dialogs.AnswerMessageBox(IDNO);
    EXPECT_FALSE(Run());
    EXPECT_FALSE(repeat);
    EXPECT_EQ(m.UserInputSpec().ChildValue("Value"), QString());
    // After a refusal the message stays unmarked and holds no value, so nothing looks like an
    // answer.
    EXPECT_FALSE(IsHandled(m));
}

TEST_F(PdfRepliesTest, TheSelectorChoosesTheCertificate)
{
    // Gives the installed certificates as "thumbprint=name" lines in place of a real store. These
    // two cannot sign, which is enough here because each question is answered with no.
    dm->UserCertsStep = [] { return QStringList{QStringLiteral("AA11=Ana"), QStringLiteral("BB22=Bojan")}; };
    QStringList offered;
    dm->SelectCertStep = [&](const QStringList &certificates) {
        offered = certificates;
        return QStringLiteral("BB22");
    };
    const struct
    {
        const char *selector;
        const char *session;
        const char *asked; // the certificate named in the question; "" for the error 1154
    } cases[] = {
            {"", "AA11", "Ana"},          // the session's certificate, still asked about
            {"-BB22", "AA11", "Ana"},     // no "X": the session's one
            {"XBB 22", "AA11", "Bojan"},  // blanks removed
            {"XS", "", "Bojan"},          // the user picks
            {"-BB22", "", "Bojan"},       // nothing selected yet: the named one
            {"XCC33", "AA11", ""},        // not installed
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.selector);
        ClearMessages();
        dialogs.ClearShown();
        dm->SelectedCertificateThumbprint = QLatin1String(c.session);
        Add(53, QLatin1String(c.selector), QString::fromLatin1(MakePdf(1).toBase64()));
        // A case that names a certificate meets the yes/no question and declines it; the case with
        // an empty name meets the error box and confirms that.
        dialogs.AnswerMessageBox(*c.asked ? IDNO : IDOK);
        EXPECT_FALSE(Run());
        ASSERT_EQ(dialogs.Shown().size(), 1u);
        // Looks at the first character of the name, which is zero for the empty text that marks
        // the error case.
        if (*c.asked)
            EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Podpis z digitalnim potrdilom %1?").arg(QLatin1String(c.asked)));
        else
            EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Digitalnega potrdila (CC33) ni bilo moč najti."));
        // Neither the user's pick nor a certificate named in the message replaces the session's
        // selection, and an empty selection stays empty.
        EXPECT_EQ(dm->SelectedCertificateThumbprint, QLatin1String(c.session));
    }
    // Only the "XS" case calls the selector, and it must be offered both installed certificates.
    EXPECT_EQ(offered.size(), 2);

    // "XS" with no choice leaves the interpreter with the error 1623
    dm->SelectCertStep = [](const QStringList &) { return QString(); };
    ClearMessages();
    Add(53, QStringLiteral("XS"), QString::fromLatin1(MakePdf(1).toBase64()));
    EXPECT_THROW(Run(), Exception);
}

TEST_F(PdfRepliesTest, SigningNeedsAVerifiedTransport)
{
    // The certificate is present and selected, so the http address is the one thing left that can
    // stop the signing.
    dm->ServerURL = QStringLiteral("http://web.sorvel.si/app");
    dm->UserCertsStep = [] { return QStringList{QStringLiteral("AA11=Ana")}; };
    dm->SelectedCertificateThumbprint = QStringLiteral("AA11");
    Add(53, QString(), QString::fromLatin1(MakePdf(1).toBase64()));
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_FALSE(Run());
    // The single box is the error itself. The question whether to sign is not asked first.
    EXPECT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Last().Icon, TMessageIcon::Error);
    EXPECT_FALSE(repeat);
}

TEST_F(PdfRepliesTest, ALocalFileIsSignedWhereTheCaptionSays)
{
    MakeCertificate();
    const QString input = env.WriteFile(QStringLiteral("pogodba.pdf"), MakePdf(1));
    const QString output = env.Path(QStringLiteral("pogodba-podpisana.pdf"));
    Add(2, QString(), QStringLiteral("prej")).Set_ErrLevel(2); // asks for a repeat
    // The caption carries three parts separated by "¤": the file to sign, the file to write and
    // the thumbprint.
    Add(42, QString(), input + QStringLiteral("¤") + output + QStringLiteral("¤") + thumbprint);
    // The answers are used in the order of the boxes: OK for the first message's text, then yes
    // for the signing question.
    dialogs.AnswerMessageBox(IDOK);
    dialogs.AnswerMessageBox(IDYES);
    EXPECT_TRUE(Run());
    EXPECT_TRUE(dialogs.Last().Text.contains(input));
    EXPECT_FALSE(repeat); // no ksViewId: the earlier repeat is withdrawn
    QFile signedFile(output);
    ASSERT_TRUE(signedFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(VerifiesWith(signedFile.readAll(), CertificateFile()));

    // A caption without "¤": no output file, and the failure box ends the walk with the result as it was.
    ClearMessages();
    // Only the input file is given here, so there is nowhere to write the result. The question
    // still comes first, hence the yes before the OK below.
    Add(42, QString(), input).Set_ksViewId(1);
    Add(2, QString(), QStringLiteral("ne pride na vrsto"));
    dialogs.AnswerMessageBox(IDYES);
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_TRUE(Run());
    EXPECT_TRUE(dialogs.Last().Text.startsWith(QStringLiteral("Napaka pri podpisovanju PDF datoteke: ")));
    // Msg counts from zero, so this is the second message. It must stay untouched because the
    // failure ended the walk before it.
    EXPECT_FALSE(IsHandled(Msg(1)));
}

// ---- the signing preview -------------------------------------------------------------------------------

TEST_F(PdfRepliesTest, TheSigningPreviewReadsItsSettings)
{
    const struct
    {
        // The settings arrive as "name=value" lines in the field HashToSign, and a line that is
        // missing leaves its default in force.
        const char *settings;
        bool manualSign, fromCardOnly;
        // Unreadable values fall back to the defaults: "Wavy" gives border style 2, as no line
        // does, and the width "ni" gives 3. The colour clRed is 0x0000FF, with red in the lowest
        // byte.
        int borderStyle, color, width;
    } cases[] = {
            {"", true, false, 2, 0, 3},
            {"ManualSign=0\r\nManualSignatureBorderStyle=Wavy\r\nDigitalSignaturesFromCardOnly=true", false, false, 2, 0, 3},
            {"ManualSign=x\r\nManualSignatureBorderStyle=Dash\r\nDigitalSignaturesFromCardOnly=1\r\n"
             "ManualSignatureColor=clRed\r\nManualSignatureWidth=ni", true, true, 1, 0x0000FF, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.settings);
        ClearMessages();
        const IXMLReconcileMessages m = Add(65, QString(), QString::fromLatin1(MakePdf(1).toBase64()));
        m.Set_HashToSign(QLatin1String(c.settings));
        // A value that is already there must survive a preview closed without signing; it is
        // compared again after Run.
        m.UserInputSpec().Set_Value(QStringLiteral("s strežnika"));
        QString fileName;
        // The callback runs while the preview is open, the only time its fields can be read. The
        // file name is copied out for the check after the form has closed.
        dialogs.AnswerModalForm([&](QDialog *form) {
            auto *sign = dynamic_cast<TPDFPreviewSignForm *>(form);
            ASSERT_NE(sign, nullptr);
            EXPECT_EQ(sign->ManualSign, c.manualSign);
            EXPECT_EQ(sign->DigitalSignaturesFromCardOnly, c.fromCardOnly);
            EXPECT_EQ(sign->ManualSignatureBorderStyle, c.borderStyle);
            EXPECT_EQ(sign->ManualSignatureColor, c.color);
            EXPECT_EQ(sign->ManualSignatureWidth, c.width);
            EXPECT_EQ(sign->ManualSignatureBorderColor, 0x808080);
            EXPECT_TRUE(QFile::exists(sign->FileName));
            fileName = sign->FileName;
            form->reject();
        });
        EXPECT_TRUE(Run());
        EXPECT_FALSE(fileName.isEmpty());
        // The preview works on a temporary file, which exists while the form is open and must be
        // gone once Run returns.
        EXPECT_FALSE(QFile::exists(fileName));
        EXPECT_EQ(m.UserInputSpec().Value(), QStringLiteral("s strežnika"));
        EXPECT_EQ(m.ChildValue("MsgCaption"), QString());
        // Closing the preview still marks the message as handled and keeps the result true, unlike
        // a refused question of type 53. Only the repeat is missing.
        EXPECT_TRUE(IsHandled(m));
        EXPECT_FALSE(repeat);
    }
}

TEST_F(PdfRepliesTest, TheSigningPreviewSignsOnOkWithTheNamedCertificate)
{
    MakeCertificate();
    const IXMLReconcileMessages m = Add(65, QString(), QString::fromLatin1(MakePdf(2).toBase64()));
    // Drawing by hand is switched off and signing with a certificate is switched on, so the button
    // leads straight to the confirmation for the named thumbprint.
    m.Set_HashToSign(QStringLiteral("ManualSign=0\r\nDigitalSign=1\r\nDigitalSignCert=") + thumbprint +
                     QStringLiteral("\r\nNextBtnCaption=Podpišem\r\nTitle=Podpis pogodbe"));
    QString confirmation;
    dialogs.AnswerModalForm([this, &confirmation](QDialog *form) {
        auto *sign = dynamic_cast<TPDFPreviewSignForm *>(form);
        ASSERT_NE(sign, nullptr);
        EXPECT_EQ(sign->NextBtn->text(), QStringLiteral("Podpišem"));
        EXPECT_EQ(sign->windowTitle(), QStringLiteral("Podpis pogodbe"));
        // The certificate signs once the user agreed, the document and the certificate named.
        dialogs.AnswerMessageBox(IDYES);
        // The click signs before it returns, so the answer is queued just before it and the text
        // of the question is read right after.
        sign->NextBtn->click();
        confirmation = dialogs.Last().Text;
    });
    EXPECT_TRUE(Run());
    EXPECT_TRUE(confirmation.startsWith(QStringLiteral("Podpišem dokument \"Podpis pogodbe\" z digitalnim potrdilom Ana Novak")))
            << confirmation.toStdString();
    EXPECT_TRUE(repeat);
    EXPECT_EQ(m.UserInputSpec().ksSfkId(), 1);
    const QByteArray signedPdf = UnpackedPdf(m.UserInputSpec().Value());
    EXPECT_TRUE(VerifiesWith(signedPdf, CertificateFile()));
    // Without a drawn signature the document gains no picture, and poppler's checker finds the one signature.
    EXPECT_TRUE(PdfPictureSizes(signedPdf).isEmpty());
    const QString file = env.WriteFile(QStringLiteral("podpisan.pdf"), signedPdf);
    QProcess pdfsig;
    // The option -nocert leaves out the check of the certificate itself, which was made for this
    // test and has no trusted issuer. The signature is still checked.
    pdfsig.start(QStringLiteral("pdfsig"), {QStringLiteral("-nocert"), file});
    ASSERT_TRUE(pdfsig.waitForFinished(30000));
    const QString report = QString::fromUtf8(pdfsig.readAllStandardOutput());
    EXPECT_EQ(report.count(QStringLiteral("Signature #")), 1) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Ana Novak"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Signature is Valid"))) << report.toStdString();
}

// ---- scanning ------------------------------------------------------------------------------------------

TEST_F(PdfRepliesTest, ScanningWithSanesTestBackendGivesAPdf)
{
    // A private SANE configuration: the test backend only, or no backend at all.
    const QString config = env.Path(QStringLiteral("sane"));
    QDir().mkpath(config);
    // SANE's dll.conf lists the backends to load. With "test" as its only line no real scanner of
    // the machine can be found.
    env.WriteFile(QStringLiteral("sane/dll.conf"), "test\n");
    env.WriteFile(QStringLiteral("sane/test.conf"), "number_of_devices 1\n");
    env.SetEnv("SANE_CONFIG_DIR", QFile::encodeName(config));
    // No one answers the scan dialogs here: they are confirmed as they stand.
    env.SetEnv("DV_SCAN_AUTO", "1");
    // SANE loads its backends anew for each scan and unloads them after; kept loaded, what the test backend
    // keeps to its end is named, and the sanitizer's suppressions know it.
    for (const char *library : {"libsane.so.1", "/usr/lib/x86_64-linux-gnu/sane/libsane-test.so.1"})
        dlopen(library, RTLD_NOW | RTLD_NODELETE);
    // Uses a client of its own for the scan, built with the same library directory as the
    // factory's clients.
    dm->ScanToPdfStep = [] {
        TNetClient client(nullptr, QStringLiteral(QUELLITH_DIR));
        return client.ScanToPDFFile();
    };
    const IXMLReconcileMessages m = Add(66);
    EXPECT_TRUE(Run());
    EXPECT_TRUE(repeat);
    EXPECT_TRUE(IsHandled(m));
    // For a scan the answer code is the path of the PDF that was written. The file is left to the
    // receiver, so the test removes it.
    const QString file = m.ChildValue("AnswerCode");
    EXPECT_EQ(PdfPageCount(file), 1);
    QFile::remove(file);

    // An empty list of backends leaves no device to scan with, and that makes the second scan
    // fail.
    env.WriteFile(QStringLiteral("sane/dll.conf"), "\n");
    ClearMessages();
    const IXMLReconcileMessages failed = Add(66);
    Add(2, QString(), QStringLiteral("naprej"));
    // Two boxes are expected: the error of the failed scan and then the text of the message after
    // it.
    dialogs.AnswerMessageBox(IDOK);
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_FALSE(Run()); // a failed scan is a failed call, and the walk goes on
    EXPECT_EQ(dialogs.Shown()[0].Icon, TMessageIcon::Error);
    EXPECT_FALSE(IsHandled(failed));
    EXPECT_TRUE(IsHandled(Msg(1)));
    EXPECT_FALSE(repeat);
}

// ---- questions that sign -------------------------------------------------------------------------------

TEST_F(PdfRepliesTest, QuestionsThatSignAHash)
{
    QStringList signedHashes;
    // Records each hash instead of signing it, so the test can tell whether a signature was made
    // at all.
    dm->SignHashStep = [&](const QString &, const QString &hash) {
        signedHashes << hash;
        return QStringLiteral("podpis");
    };
    const struct
    {
        // The level decides what a refusal means: with 0 the result stays true and only the repeat
        // is missing, with 1 the result becomes false.
        int type, errLevel, answer;
        bool result, repeats;
        const char *code;
    } cases[] = {
            {50, 0, IDOK, true, true, "1"},      {50, 0, IDCANCEL, true, false, "0"},
            {50, 1, IDCANCEL, false, false, "0"}, {58, 0, mrYes, true, true, "1"},
            {58, 1, mrNo, false, false, "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type * 10 + c.errLevel);
        ClearMessages();
        dialogs.ClearShown();
        signedHashes.clear();
        const IXMLReconcileMessages m = Add(c.type, QString(), QStringLiteral("Podpišem?/NL/Res?"));
        m.Set_ErrLevel(c.errLevel);
        m.Set_HashToSign(QStringLiteral("H"));
        // Type 50 asks with a plain message box and type 58 with a dialog that has its own buttons
        // and a link, so the answers go into different queues.
        if (c.type == 50)
            dialogs.AnswerMessageBox(c.answer);
        else
            dialogs.AnswerMessageDialog(c.answer);
        EXPECT_EQ(Run(), c.result);
        EXPECT_EQ(repeat, c.repeats);
        EXPECT_EQ(m.ChildValue("AnswerCode"), QLatin1String(c.code));
        // The hash is signed only after a yes; a refusal must not reach the signing step.
        EXPECT_EQ(signedHashes, c.repeats ? QStringList{QStringLiteral("H")} : QStringList());
        if (c.type == 58) {
            EXPECT_EQ(dialogs.Last().ButtonCaptions, (QStringList{QStringLiteral("Podpiši"), QStringLiteral("Prekliči")}));
            EXPECT_EQ(dialogs.Last().LinkText, QStringLiteral("Kliknite tukaj za podrobnosti digitalnega potrdila"));
            // The "/NL/" of the caption reaches the dialog as a line break.
            EXPECT_TRUE(dialogs.Last().Text.contains(QLatin1Char('\n')));
        }
    }
    // after a failure nothing is asked and the message stays unmarked
    ClearMessages();
    dialogs.ClearShown();
    Add(1, QString(), QStringLiteral("napaka")).Set_ErrLevel(1);
    const IXMLReconcileMessages later = Add(58, QString(), QStringLiteral("Podpišem?"));
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_FALSE(Run());
    // The one box is that of the failed message, so the question behind it was skipped.
    EXPECT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_FALSE(IsHandled(later));
}
