// Chains over a test authority with an intermediate and revocation lists made in the test: time validity,
// revocation, unknown revocation status, untrusted roots, installing into the stores, and signed files.

#include "tests/Client/documents/PkiFixtures.h"

#include "Client/documents/kPKI.h"
#include "Platform/pki/PkiStore.h"
#include "Platform/rtl/Exception.h"

#include <openssl/cms.h>

#include <gtest/gtest.h>

using namespace pkitest;

namespace {

// Builds a chain of three levels for the tests: a root with key 0, an intermediate with key 1 and,
// on demand, users with key 2. SetUp installs both authorities through TkPKI itself, so every test
// starts with a trusted root but without revocation lists. Lists adds those where a test needs a
// known revocation status.
class PkiValidity : public TempEnvTest
{
protected:
    void SetUp() override
    {
        env.SetEnv("DV_CERT_STORE_ROOT", QFile::encodeName(env.Path(QStringLiteral("stores"))));
        root = MakeCaCert("Testni koren", 0, 1);
        intermediate = MakeCaCert("Testni vmesni", 1, 2, root.get(), 0);
        TkPKI pki;
        // These flags make the certificate a trusted root: it lands in "ROOT", where the install
        // test counts it.
        pki.InstallClientCert(Pem(root.get()), true, false);
        // The intermediate goes in as an authority too, not as a client certificate, so "DV" stays
        // empty for the tests.
        pki.InstallClientCert(Pem(intermediate.get()), false, true);
    }

    // Only the serial differs between users, and it is the serial that a revocation list names.
    TX509 User(long serial) { return MakeCert("Uporabnik", 2, serial, intermediate.get(), 1); }

    // Installs one list for each authority. The status of a user comes from the intermediate's
    // list and that of the intermediate from the root's, so one of them alone would leave part of
    // the chain unknown.
    void Lists(const std::vector<long> &revokedByIntermediate)
    {
        TkPKI pki;
        pki.UpdateCRL(MakeCrl(root.get(), 0, {}));
        const TUpdatedCRLInfo info = pki.UpdateCRL(MakeCrl(intermediate.get(), 1, revokedByIntermediate));
        EXPECT_EQ(info.Issuer, QStringLiteral("SI, Demo d.o.o., Testni vmesni"));
    }

    TX509 root, intermediate;
};

const QString kNotTime = QStringLiteral("The certificate or one of the certificates in the certificate chain is not time valid.");
const QString kRevoked = QStringLiteral("The certificate or one of the certificates in the certificate chain has been cancelled.");
const QString kUnknown = QStringLiteral("Revocation status of the certificate or one of the certificates in the certificate chain is unknown.");
const QString kUntrusted = QStringLiteral("The certificate is not issued by a trusted certification authority.");

TEST_F(PkiValidity, ChainConditionsAndTheirTexts)
{
    TX509 expired = User(100);
    // The dates belong to the signed part of a certificate, so it is signed again with key 1, the
    // intermediate's. Otherwise the chain would break for a reason other than time.
    SetValidity(expired.get(), -400, -30, 1);
    const TX509 revoked = User(101);
    const TX509 good = User(102);
    const TX509 stranger = MakeCert("Tujec", 2, 103); // self-signed, not in "ROOT"
    struct Case
    {
        const char *Name;
        X509 *Cert;
        // Fail is the second argument of CertIsValid and matters only for an unknown status.
        // Without lists the good certificate gives true when it is false and false when it is
        // true, with the same text both times. An expired certificate is refused either way.
        bool WithLists, Fail, Expected;
        QString Text;
    } cases[] = {
        {"expired", expired.get(), true, false, false, kNotTime},
        {"expired, failing on unknown status", expired.get(), true, true, false, kNotTime},
        {"revoked", revoked.get(), true, false, false, kRevoked},
        {"good", good.get(), true, true, true, QString()},
        {"no list of the issuer", good.get(), false, false, true, kUnknown},
        {"no list, failing on unknown status", good.get(), false, true, false, kUnknown},
        {"untrusted root", stranger.get(), true, false, false, kUntrusted},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(env.Path(QStringLiteral("stores/DV"))).removeRecursively();
        QDir(env.Path(QStringLiteral("stores/ROOT"))).remove(QStringLiteral("*.crl"));
        // The same lists serve every case that has them: serial 101 is revoked, so 102 shows that
        // its neighbour in the list's authority is not affected.
        if (c.WithLists)
            Lists({101});
        TkPKI pki;
        pki.Language = QStringLiteral("USA");
        // The certificate object takes over one reference and releases it, while TX509 keeps its
        // own. Without the extra reference the certificate would be freed twice.
        X509_up_ref(c.Cert);
        EXPECT_EQ(pki.CertIsValid(std::make_shared<TPkiCertificate>(c.Cert), c.Fail), c.Expected);
        if (c.Text.isEmpty()) {
            // Only a fully checked chain leaves the text empty. A true result with unknown status
            // still carries its warning.
            EXPECT_EQ(pki.ErrorMsg(), QString());
        } else {
            EXPECT_TRUE(pki.ErrorMsg().contains(c.Text)) << pki.ErrorMsg().toStdString();
        }
    }
    // Slovenian by default.
    TkPKI pki;
    X509_up_ref(stranger.get());
    EXPECT_FALSE(pki.CertIsValid(std::make_shared<TPkiCertificate>(stranger.get()), false));
    EXPECT_EQ(pki.ErrorMsg(), QStringLiteral("Certifikat ni izdan s strani zaupanja vrednega overitelja."));
}

TEST_F(PkiValidity, InstallingTwiceIsNoErrorAndClientCertificatesAreReplaced)
{
    TkPKI pki;
    EXPECT_NO_THROW(pki.InstallClientCert(Pem(root.get()), true, false));
    // SetUp has installed the root already, so a count of one shows that the second call added no
    // duplicate.
    EXPECT_EQ(TPkiStore(QStringLiteral("ROOT")).Certificates().size(), 1u);
    const TX509 user = User(7);
    const TInstalledCertInfo info = pki.InstallClientCert(Der(user.get()).toBase64());
    EXPECT_EQ(info.Subject, QStringLiteral("SI, Demo d.o.o., Uporabnik"));
    EXPECT_EQ(info.FingerPrint, Sha1Hex(Der(user.get())));
    // The same certificate, first as bare Base64 and now as PEM. The copy in "DV" is replaced,
    // whatever form it arrives in.
    pki.InstallClientCert(Pem(user.get()));
    EXPECT_EQ(TPkiStore(QStringLiteral("DV")).Certificates().size(), 1u);
    EXPECT_THROW(pki.InstallClientCert(QByteArray("nič")), Exception);
    EXPECT_THROW(pki.UpdateCRL(QByteArray("nič")), Exception);
    pki.SetRecipientCert(QStringLiteral("Uporabnik"), QString());
    // No revocation list is installed in this test, so the check has to let the unknown status
    // pass.
    EXPECT_TRUE(pki.RecipientCertIsValid(true, false));
}

// A file signed in the program's own signed-file format (CMS signed-data carrying the bytes), DER.
QByteArray SignedFile(const QByteArray &content, X509 *signer, int key)
{
    // The memory BIO reads straight from the caller's bytes without copying them, so content must
    // live until CMS_sign has finished.
    BIO *in = BIO_new_mem_buf(content.constData(), int(content.size()));
    // CMS_BINARY keeps the line ends as they are. As CMS_DETACHED is not given, the content is
    // stored inside the structure.
    CMS_ContentInfo *cms = CMS_sign(signer, Key(key), nullptr, in, CMS_BINARY);
    BIO_free(in);
    // The first call only measures the length. The second one writes and moves the pointer
    // forward, which is why it gets a separate variable.
    const int n = i2d_CMS_ContentInfo(cms, nullptr);
    QByteArray out(n, Qt::Uninitialized);
    unsigned char *p = reinterpret_cast<unsigned char *>(out.data());
    i2d_CMS_ContentInfo(cms, &p);
    CMS_ContentInfo_free(cms);
    return out;
}

TEST_F(PkiValidity, SignedFilesAreCheckedAgainstTheTrustedAuthorities)
{
    const TX509 publisher = MakeCert("Izdajatelj", 2, 300, intermediate.get(), 1);
    const TX509 stranger = MakeCert("Tujec", 2, 301);
    const QByteArray program = "#!/bin/sh\necho Dalvenor\n";
    QByteArray tampered = SignedFile(program, publisher.get(), 2);
    // Both words have eight letters, so the lengths within the DER stay right and only the digest
    // of the content no longer fits.
    tampered.replace("Dalvenor", "Dalvenoz");
    struct Case
    {
        const char *Name;
        QByteArray File;
        bool Valid;
        QString Text;
    } cases[] = {
        {"signed by a publisher of the trusted chain", SignedFile(program, publisher.get(), 2), true, QString()},
        {"unsigned", program, false, QStringLiteral("No signature found on the file.")},
        {"changed after signing", tampered, false, QStringLiteral("The signature of the file is invalid.")},
        {"signed by an untrusted publisher", SignedFile(program, stranger.get(), 2), false,
         QStringLiteral("WinVerifyTrust failed with error -2146762487")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TkPKI pki;
        EXPECT_EQ(pki.VerifiedExe(env.WriteFile(QStringLiteral("program.bin"), c.File)), c.Valid);
        // The texts are in English although no language is set, unlike those of CertIsValid.
        EXPECT_EQ(pki.ErrorMsg(), c.Text);
    }
    TkPKI pki;
    // A file that cannot be opened counts as not verified and raises nothing.
    EXPECT_FALSE(pki.VerifiedExe(env.Path(QStringLiteral("missing.bin"))));
}

} // namespace
