// Certificates by thumbprint, signing a hash, the AES texts under the machine's key and the page module's
// XML signing.

#include "Quellith/QlCertificates.h"
#include "Quellith/QlCom.h"
#include "Quellith/QlCrypto.h"
#include "Quellith/QlPdfSigning.h"

#include "Platform/os/Registry.h"
#include "Platform/ui/ScriptedDialogService.h"

#include "tests/support/TestCertificate.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QProcess>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace {

// Runs the certificate, signing and AES functions against test certificates and a registry in
// temporary folders. The constructor redirects both roots before a test body starts, so the
// helpers that write certificates and the key work on the same places as the functions under test.
// Where it can, a test lets another implementation judge the result: OpenSSL calls, the openssl
// program or xmlsec1, and both programs must be installed for that. Expected failures are compared
// by their message through Failure.
class QlCryptoTest : public TempEnvTest
{
protected:
    QlCryptoTest()
    {
        env.SetEnv("DV_CERT_STORE_ROOT", QFile::encodeName(env.Path(QStringLiteral("stores"))));
        env.SetEnv("DV_REGISTRY_ROOT", QFile::encodeName(env.Path(QStringLiteral("registry"))));
    }
    // Stores the text as given, without checking it, so a test can also set an unusable key. It
    // takes effect at the next call, since the AES functions do not hold on to an earlier key.
    void SetAesKey(const QString &text)
    {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\SOFTWARE\\Sorvel\\dv\\Client"), true));
        reg.WriteString(QStringLiteral("AESKey"), text);
    }
    QString Failure(const std::function<void()> &f)
    {
        try {
            f();
        } catch (const Exception &e) {
            return e.Message();
        }
        // A visible marker instead of an empty text, so a missing exception is plain in the test
        // output.
        return QStringLiteral("<none>");
    }
    // The machine's store lies under the same root, in LOCALMACHINE/MY.
    QString Store(const char *store) { return env.Path(QStringLiteral("stores/") + QString::fromLatin1(store)); }
};

} // namespace

TEST_F(QlCryptoTest, TheUsersStoreFirstThenTheMachines)
{
    const QString user = WriteTestSigningCertificate(Store("MY"), QStringLiteral("u.pem"), "User");
    const QString machine = WriteTestSigningCertificate(Store("LOCALMACHINE/MY"), QStringLiteral("m.pem"), "Machine");
    // Case and blanks in a thumbprint do not matter: two leading blanks, another after the sixth
    // digit and lower case still find User. Empty, unknown and malformed thumbprints give no
    // certificate rather than an exception.
    struct Case
    {
        const char *Name;
        QString Thumbprint;
        QString Found; // the subject, "" for none
    } cases[] = {
            {"as written", user, QStringLiteral("User")},
            {"lower case with blanks", QStringLiteral("  ") + user.left(6).toLower() + QStringLiteral(" ") + user.mid(6).toLower(),
             QStringLiteral("User")},
            {"only the machine's", machine, QStringLiteral("Machine")},
            {"empty", QString(), QString()},
            {"unknown", QString(40, QLatin1Char('A')), QString()},
            {"not hexadecimal", QStringLiteral("XYZ"), QString()},
    };
    for (const Case &c : cases) {
        const TPkiCertificatePtr found = QlFindCertificate(c.Thumbprint);
        EXPECT_EQ(found ? found->SubjectSimple() : QString(), c.Found) << c.Name;
    }
    // ShowCertificate finds the machine's as well.
    TScriptedDialogService dialogs;
    // The answer is set before the call because the message box is answered while
    // QlShowCertificate is still running.
    dialogs.AnswerMessageBox(IDOK);
    QlShowCertificate(machine.toLower());
    EXPECT_TRUE(dialogs.Last().Text.startsWith(QStringLiteral("Izdano za: Machine\n"))) << dialogs.Last().Text.toStdString();
    // Unlike QlFindCertificate, which returns null, this one throws when nothing matches.
    EXPECT_EQ(Failure([] { QlShowCertificate(QStringLiteral("AB")); }),
              QStringLiteral("Certificate with the specified thumbprint was not found."));
}

TEST_F(QlCryptoTest, SignHashNamesTheDigestByTheHashLength)
{
    const QString thumbprint = WriteTestSigningCertificate(Store("MY"), QStringLiteral("u.pem"), "User");
    const TPkiCertificatePtr cert = QlFindCertificate(thumbprint);
    ASSERT_TRUE(cert);
    struct Case
    {
        // Length of the hash in bytes; 20 belongs to SHA-1, and 32, 48 and 64 to SHA-256, SHA-384
        // and SHA-512.
        int Length;
        const EVP_MD *Md;
    } cases[] = {{20, EVP_sha1()}, {32, EVP_sha256()}, {48, EVP_sha384()}, {64, EVP_sha512()}};
    for (const Case &c : cases) {
        // The bytes are not the digest of any document; only their number decides which digest is
        // named.
        const QByteArray hash(c.Length, '\x5A');
        const QByteArray signature = QByteArray::fromBase64(
                QlSignHash(thumbprint.toLower().insert(4, QLatin1Char(' ')), QString::fromLatin1(hash.toBase64())).toLatin1());
        // OpenSSL checks it as a signature over that digest.
        EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(cert->PublicKey(), nullptr);
        ASSERT_EQ(EVP_PKEY_verify_init(ctx), 1);
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
        // With this set, verification expects the name of the digest inside the padded signature,
        // so one made under another digest, or none, fails. The hash is passed as it is and not
        // hashed again.
        EVP_PKEY_CTX_set_signature_md(ctx, c.Md);
        EXPECT_EQ(EVP_PKEY_verify(ctx, reinterpret_cast<const unsigned char *>(signature.constData()), size_t(signature.size()),
                                  reinterpret_cast<const unsigned char *>(hash.constData()), size_t(hash.size())),
                  1)
                << c.Length;
        EVP_PKEY_CTX_free(ctx);
    }
    EXPECT_EQ(Failure([&] { QlSignHash(thumbprint, QString::fromLatin1(QByteArray(33, 'x').toBase64())); }),
              QStringLiteral("A hash of 33 bytes is none of SHA-1, SHA-256, SHA-384 or SHA-512."));
    // AAAA is only three bytes, yet the message is about the certificate: that is looked up before
    // the length is judged.
    EXPECT_EQ(Failure([&] { QlSignHash(QStringLiteral("AB"), QStringLiteral("AAAA")); }),
              QStringLiteral("Certificate with the specified thumbprint was not found."));
    EXPECT_EQ(Failure([&] { QlSignHash(thumbprint, QString()); }), QStringLiteral("Value cannot be null.\nParameter name: hash"));
}

TEST_F(QlCryptoTest, AesTextsRoundTripWithAFreshIv)
{
    EXPECT_EQ(Failure([] { QlAesEncrypt(QStringLiteral("x")); }),
              QStringLiteral("The AES key is not set: the machine value \"AESKey\" must hold 32 bytes as Base64 text."));
    // The text x is no encrypted text either, but the missing key is reported first.
    EXPECT_EQ(Failure([] { QlAesDecrypt(QStringLiteral("x")); }),
              QStringLiteral("The AES key is not set: the machine value \"AESKey\" must hold 32 bytes as Base64 text."));
    SetAesKey(QString::fromLatin1(QByteArray(32, '\x11').toBase64()));
    // The lengths include nothing, one byte, text with a two-byte letter and several blocks, so
    // padding and UTF-8 are both exercised.
    for (const QString &text : {QString(), QStringLiteral("a"), QStringLiteral("Čebelica Maja 16 bajtov!"), QString(100, QLatin1Char('z'))}) {
        const QString once = QlAesEncrypt(text), twice = QlAesEncrypt(text);
        EXPECT_NE(once, twice) << text.toStdString();
        // The text starts with the IV, encoded on its own: 16 bytes make 24 Base64 characters.
        EXPECT_EQ(QByteArray::fromBase64(once.left(24).toLatin1()).size(), 16);
        EXPECT_EQ(QlAesDecrypt(once), text);
        EXPECT_EQ(QlAesDecrypt(twice), text);
    }
    // A text made by another party with the same key and IV reads the same.
    const QByteArray iv(16, '\x22');
    QProcess p;
    // The openssl program takes key and IV in hexadecimal, while the functions under test use
    // Base64.
    p.start(QStringLiteral("openssl"), {QStringLiteral("enc"), QStringLiteral("-aes-256-cbc"), QStringLiteral("-K"),
                                        QString::fromLatin1(QByteArray(32, '\x11').toHex()), QStringLiteral("-iv"),
                                        QString::fromLatin1(iv.toHex())});
    p.write("von drugod");
    // Closing its input lets openssl see the end of the data; otherwise it would keep waiting and
    // the test would run into the 30 second limit.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(30000));
    // IV and encrypted bytes are encoded separately and then joined. Encoding them in one go would
    // give a different text, because 16 is not a multiple of three.
    EXPECT_EQ(QlAesDecrypt(QString::fromLatin1(iv.toBase64() + p.readAllStandardOutput().toBase64())),
              QStringLiteral("von drugod"));
    EXPECT_EQ(Failure([] { QlAesDecrypt(QStringLiteral("no-encrypted-text-at-all-here")); }),
              QStringLiteral("The text is not an encrypted text."));
    // A key that does not decode to 32 bytes gives the same message as no key.
    SetAesKey(QStringLiteral("short"));
    EXPECT_EQ(Failure([] { QlAesEncrypt(QStringLiteral("x")); }),
              QStringLiteral("The AES key is not set: the machine value \"AESKey\" must hold 32 bytes as Base64 text."));
}

TEST_F(QlCryptoTest, PageXmlSigningByStoreLocation)
{
    const QString user = WriteTestSigningCertificate(Store("MY"), QStringLiteral("u.pem"), "User");
    const QString machine = WriteTestSigningCertificate(Store("LOCALMACHINE/MY"), QStringLiteral("m.pem"), "Machine");
    const QString xml = QStringLiteral("<doc><item>1</item></doc>");
    // Location 1 is the user's store and 2 the machine's. The store asked for is the only one
    // searched: the machine's certificate is not found under 1, although QlFindCertificate would
    // find it.
    struct Case
    {
        const char *Name;
        QString Thumbprint;
        int Location;
        QString Failure; // "" when it signs
    } cases[] = {
            {"the user's", user.toLower(), 1, QString()},
            {"the machine's", machine, 2, QString()},
            {"the machine's is not the user's", machine, 1, QStringLiteral("Certificate is not found.")},
            {"no such location", user, 3, QStringLiteral("Invalid store (3) defined.")},
            {"no thumbprint", QString(), 1, QStringLiteral("Value cannot be null.\nParameter name: certificateFingerprint")},
    };
    for (const Case &c : cases) {
        // Both start empty for each case, so failure stays empty when signing succeeds and matches
        // the empty Failure.
        QString signedXml, failure;
        try {
            signedXml = QlSignXmlWithStoreCertificate(xml, c.Thumbprint, c.Location);
        } catch (const Exception &e) {
            failure = e.Message();
        }
        EXPECT_EQ(failure, c.Failure) << c.Name;
        if (!c.Failure.isEmpty())
            continue;
        // The signature closes the document element and xmlsec1 accepts it.
        EXPECT_TRUE(signedXml.startsWith(QStringLiteral("<doc><item>1</item><Signature"))) << signedXml.toStdString();
        EXPECT_TRUE(signedXml.contains(QStringLiteral("<X509IssuerSerial>"))) << c.Name;
        EXPECT_TRUE(signedXml.contains(QStringLiteral("<X509SubjectName>"))) << c.Name;
        const QString file = env.WriteFile(QStringLiteral("signed.xml"), signedXml.toUtf8());
        QProcess p;
        // Error output is merged in, so the message of a failed check contains what xmlsec1 had to
        // say.
        p.setProcessChannelMode(QProcess::MergedChannels);
        // --insecure leaves out the check of the certificate itself, which no trusted authority
        // has issued; the signature is still verified.
        p.start(QStringLiteral("xmlsec1"), {QStringLiteral("--verify"), QStringLiteral("--insecure"), file});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << c.Name << ": " << p.readAll().toStdString();
    }
}

TEST_F(QlCryptoTest, TheChosenCertificateComesAsBase64)
{
    TScriptedDialogService dialogs;
    // No client-authentication certificate: no dialog, nothing chosen.
    EXPECT_EQ(QlSelectCertificateInBase64(QStringLiteral("Potrdila"), QStringLiteral("Izberite")), QString());
    EXPECT_TRUE(dialogs.Shown().empty());

    const QString thumbprint = WriteTestSigningCertificate(Store("MY"), QStringLiteral("u.pem"), "Ana Novak");
    QStringList seen;
    // The script is set up first because the selection call does not return until the form is
    // closed.
    dialogs.AnswerModalForm([&](QDialog *form) {
        seen << form->windowTitle();
        // The texts are collected as title, labels, first list entry; the comparison below
        // therefore also requires that the form has exactly one label.
        for (QLabel *label : form->findChildren<QLabel *>())
            seen << label->text();
        auto *list = form->findChild<QListWidget *>(QStringLiteral("certificates"));
        ASSERT_NE(list, nullptr);
        seen << list->item(0)->text();
        // The script accepts without picking a row, so the form has to open with the certificate
        // already selected.
        form->accept();
    });
    const QString chosen = QlSelectCertificateInBase64(QStringLiteral("Potrdila"), QStringLiteral("Izberite"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Potrdila"), QStringLiteral("Izberite"), QStringLiteral("Ana Novak, Ana Novak")}));
    // The Base64 text holds the whole certificate in DER form, not its thumbprint.
    EXPECT_EQ(QByteArray::fromBase64(chosen.toLatin1()), QlFindCertificate(thumbprint)->Der());

    dialogs.AnswerModalForm([](QDialog *form) { form->reject(); });
    // Cancelling gives the same empty text as having no certificate to offer.
    EXPECT_EQ(QlSelectCertificateInBase64(QStringLiteral("Potrdila"), QString()), QString());
}
