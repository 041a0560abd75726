// The certificate service's slots, selection, certificate loading, digests and raw signatures over stores
// made in the test.

#include "tests/Client/documents/PkiFixtures.h"

#include "Client/documents/kPKI.h"
#include "Platform/pki/PkiStore.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/ScriptedDialogService.h"

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace pkitest;

namespace {

// Gives each test a private certificate store directory and three certificates, so that a
// selection by subject or fingerprint has known matches. "MY" holds two certificates with keys and
// one without, "DV" holds a single public one. The tests go through TkPKI only after SetUp has
// pointed DV_CERT_STORE_ROOT at the files. They compare what it picked with the certificate
// objects kept here.
class PkiSlots : public TempEnvTest
{
protected:
    void SetUp() override
    {
        // Set before any TkPKI is created, so the lookups run over the test's directory and not
        // over stores on the machine.
        env.SetEnv("DV_CERT_STORE_ROOT", QFile::encodeName(env.Path(QStringLiteral("stores"))));
        // The second argument is the index of the test key. Pem below gets the same index where
        // the file is to carry the private key too.
        ana = MakeCert("Ana Novak", 0, 11);
        anaK = MakeCert("Ana Kovač", 1, 12);
        bojan = MakeCert("Bojan Zupan", 2, 13);
        // The numbers at the front of the file names set the order of the entries: "ana" fits both
        // Novak and Kovač, and the selection test expects Novak, the lower number.
        env.WriteFile(QStringLiteral("stores/MY/1-ana.pem"), Pem(ana.get(), 0));
        env.WriteFile(QStringLiteral("stores/MY/2-anak.pem"), Pem(anaK.get(), 1));
        env.WriteFile(QStringLiteral("stores/MY/3-bojan.cer"), Der(bojan.get())); // no key
        env.WriteFile(QStringLiteral("stores/DV/bojan.pem"), Pem(bojan.get()));
    }

    TX509 ana, anaK, bojan;
};

// A selection by either criterion must end at the same certificate whatever the letter case of the
// subject or the case and spacing of the fingerprint.
TEST_F(PkiSlots, FingerprintAndSubjectSelectTheSameWayInAnyForm)
{
    const QString upper = Sha1Hex(Der(anaK.get()));
    // 20 digest bytes make 40 hex digits, and the 19 spaces between the pairs bring the length to
    // 59. The second case strips those spaces and lowers the letters.
    ASSERT_EQ(upper.size(), 59);
    struct Case
    {
        QString Subject, FingerPrint;
        const char *Expected;
    } cases[] = {
        {QString(), upper, "SI, Demo d.o.o., Ana Kovač"},
        {QString(), upper.toLower().remove(QLatin1Char(' ')), "SI, Demo d.o.o., Ana Kovač"},
        {QStringLiteral("ana"), QString(), "SI, Demo d.o.o., Ana Novak"},    // the first of two matches
        {QStringLiteral("KOVAČ"), QString(), "SI, Demo d.o.o., Ana Kovač"},
    };
    for (const Case &c : cases) {
        TkPKI pki;
        pki.SetMyCert(c.Subject, c.FingerPrint);
        EXPECT_EQ(pki.GetMyCertSubjectFULL(), QString::fromUtf8(c.Expected)) << c.Subject.toStdString() << c.FingerPrint.toStdString();
        // The own certificate signs while no separate signing certificate is set.
        EXPECT_EQ(pki.GetMySigningCertFingerPrint(), pki.GetMyCertFingerPrint());
        // MyCertSubject gives back the search text as it was passed, so "ana" stays "ana". After a
        // selection by fingerprint there is no such text, and the full subject stands in for it.
        EXPECT_EQ(pki.MyCertSubject(), c.Subject.isEmpty() ? QString::fromUtf8(c.Expected) : c.Subject);
    }
}

// Selecting again with unchanged criteria must keep the loaded certificate without going to the
// store.
TEST_F(PkiSlots, TheSameSelectionTwiceLoadsNothingAgain)
{
    TkPKI pki;
    pki.SetMyCert(QStringLiteral("Novak"), QString());
    // Were the store searched again, the removed file would fail the second call.
    ASSERT_TRUE(QFile::remove(env.Path(QStringLiteral("stores/MY/1-ana.pem"))));
    EXPECT_NO_THROW(pki.SetMyCert(QStringLiteral("Novak"), QString()));
    EXPECT_EQ(pki.GetMyCertFingerPrint(), Sha1Hex(Der(ana.get())));
    EXPECT_NO_THROW(pki.SetMyCert(QString(), QString())); // both empty: nothing happens
    // The slot still holds Novak here: a call with two empty criteria does not clear an earlier
    // selection.
    EXPECT_TRUE(pki.FMyCert);
}

// The message joins two parts, the slot being filled and the step that failed. The first three
// cases fail in the search. The last one finds Bojan, but its file holds the bare certificate, so
// the failure comes only when the key is fetched.
TEST_F(PkiSlots, FailuresNameTheSlotsStep)
{
    struct Case
    {
        // Each case wraps its own call, because the slots are filled by different methods while
        // the check of the message is common to them.
        std::function<void(TkPKI &)> Call;
        const char *Text;
    } cases[] = {
        {[](TkPKI &p) { p.SetMyCert(QStringLiteral("Nobody"), QString()); },
         "Error when initializing private key (CertFindCertificateInStore error: Cannot find object or property.)"},
        {[](TkPKI &p) { p.SetMySigningCert(QString(), QStringLiteral("00 11")); },
         "Error when initializing private signing key (CertFindCertificateInStore error: Cannot find object or property.)"},
        {[](TkPKI &p) { p.SetRecipientCert(QStringLiteral("Ana"), QString()); }, // not in "DV"
         "Error when initializing public key (CertFindCertificateInStore error: Cannot find object or property.)"},
        {[](TkPKI &p) { p.SetMyCert(QStringLiteral("Bojan"), QString()); },
         "Error when initializing private key (CryptAcquireCertificatePrivateKey error: The store holds no private key of the certificate.)"},
    };
    for (const Case &c : cases) {
        // A new object for each case, so that no slot filled by one case can affect the next.
        TkPKI pki;
        try {
            c.Call(pki);
            // Reached only when the call threw nothing. ADD_FAILURE records that and lets the
            // remaining cases run.
            ADD_FAILURE() << "no failure for " << c.Text;
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.Text));
        }
    }
    // The public slots need no key; a failed selection leaves the slot empty.
    TkPKI pki;
    // Bojan failed above for want of a key. The public variant fills the same FMyCert slot from
    // the same entry without asking for one.
    pki.SetMyPublicCert(QStringLiteral("Bojan"), QString());
    EXPECT_EQ(pki.GetMyCertFingerPrint(), Sha1Hex(Der(bojan.get())));
    // The slot is full at this point, so the check after this line shows that a failed search
    // empties it and does not leave Bojan selected.
    EXPECT_THROW(pki.SetMyPublicCert(QStringLiteral("Nobody"), QString()), Exception);
    EXPECT_FALSE(pki.FMyCert);
    pki.SetRecipientCert(QStringLiteral("bojan"), QString());
    // Only the recipient certificate was set, and the signing getter falls back to it, as the own
    // slots do.
    EXPECT_EQ(pki.GetRecipientSigningCertFingerPrint(), pki.GetRecipientCertFingerPrint());
}

// The loader has to recognise the form of the text by itself. The last form in the loop has a
// lower-case opening line and no closing one, so neither the letter case nor the missing end may
// matter.
TEST_F(PkiSlots, SigningCertificateFromBase64PemOrPkcs7TakesTheFirst)
{
    const QByteArray bare = Der(anaK.get()).toBase64();
    const QByteArray pem = Pem(anaK.get()); // lines of 64 with breaks
    // Kovač is listed first, and the loop expects that certificate for the bundle just as for the
    // single ones.
    const QByteArray p7 = Pkcs7Of({anaK.get(), ana.get(), bojan.get()}).toBase64();
    for (const QByteArray &text : {bare, pem, p7, QByteArray("-----begin certificate-----\n") + bare}) {
        TkPKI pki;
        pki.SetRecipientSigningCertB64(text);
        EXPECT_EQ(pki.GetRecipientSigningCertFingerPrint(), Sha1Hex(Der(anaK.get())));
        EXPECT_EQ(pki.GetRecipientSigningCertSubjectFULL(), QStringLiteral("SI, Demo d.o.o., Ana Kovač"));
    }
    TkPKI pki;
    try {
        pki.SetRecipientSigningCertB64("bm90IGEgY2VydGlmaWNhdGU=");
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unknown certificate type!"));
    }
    // Cert2DER works in place: the bundle goes in and the DER of one certificate comes out in the
    // same array.
    QByteArray der = Pkcs7Of({ana.get(), bojan.get()});
    // With a subject given, the match decides and not the position: "zupan" selects the second
    // certificate of the bundle, again without regard to letter case.
    pki.Cert2DER(der, QStringLiteral("zupan"));
    EXPECT_EQ(der, Der(bojan.get()));
}

TEST_F(PkiSlots, ExportIsOneBase64LineBetweenThePemLines)
{
    TkPKI pki;
    // An empty slot exports an empty array and raises nothing, unlike signing without a
    // certificate.
    EXPECT_EQ(pki.ExportMyPublicCertB64(), QByteArray());
    pki.SetMyCert(QStringLiteral("Novak"), QString());
    // The whole text is compared, so the Base64 must not be wrapped, the breaks must be CRLF and
    // nothing may follow the closing line.
    EXPECT_EQ(pki.ExportMyPublicCertB64(),
              "-----BEGIN CERTIFICATE-----\r\n" + Der(ana.get()).toBase64() + "\r\n-----END CERTIFICATE-----");
}

// The password must outlive the object that asked for it, since each pass of the loop creates its
// own TkPKI.
TEST_F(PkiSlots, PasswordOfAPkcs12FileIsAskedOnceASession)
{
    // Added to this test's "MY" only, with a subject that no other entry shares, so the search for
    // "Cene" has to open this file.
    env.WriteFile(QStringLiteral("stores/MY/4-zaklenjen.p12"), Pkcs12(MakeCert("Cene Lah", 2, 14).get(), 2, "geslo"));
    TScriptedDialogService dialogs;
    int asked = 0;
    // Stands in for the user: counts the request, types the password into the field found by its
    // object name and accepts.
    dialogs.AnswerModalForm([&](QDialog *form) {
        ++asked;
        form->findChild<QLineEdit *>(QStringLiteral("Password"))->setText(QStringLiteral("geslo"));
        form->accept();
    });
    // Passwords are remembered outside TkPKI, so one left by an earlier test could make the count
    // below zero.
    ForgetPkiPasswords();
    for (int i = 0; i < 2; ++i) {
        TkPKI pki;
        pki.SetMyCert(QStringLiteral("Cene"), QString());
        // HasKey shows that the file was really decrypted in both passes, the second time with the
        // remembered password.
        EXPECT_TRUE(pki.FMyCert && pki.FMyCert->HasKey());
    }
    EXPECT_EQ(asked, 1);
    // Clears the remembered password again so that later tests start without it.
    ForgetPkiPasswords();
}

// The two scripted answers serve the two calls below in order: the first accepts a row, the second
// cancels.
TEST_F(PkiSlots, TheUserPicksACertificateOfTheOwnStore)
{
    TScriptedDialogService dialogs;
    dialogs.AnswerModalForm([](QDialog *form) {
        auto *list = form->findChild<QListWidget *>(QStringLiteral("Certificates"));
        // Three rows, so the list also offers Bojan, whose entry has no private key.
        ASSERT_EQ(list->count(), 3);
        // Rows count from zero, so row 1 is the second certificate, Kovač.
        list->setCurrentRow(1);
        form->accept();
    });
    dialogs.AnswerModalForm([](QDialog *form) { form->reject(); });
    TkPKI pki;
    EXPECT_EQ(pki.SelectUserCertificate(QStringLiteral("Izbira"), QStringLiteral("Izberite potrdilo"), nullptr),
              QString::fromLatin1(Der(anaK.get()).toBase64()));
    // Cancelling gives an empty string, not an exception, so callers have to test for it.
    EXPECT_EQ(pki.SelectUserCertificate(QStringLiteral("Izbira"), QString(), nullptr), QString());
}

// Adds nothing to the stores of PkiSlots; it only puts the digest and signature tests under a
// suite name of their own.
class PkiDigests : public PkiSlots
{
};

TEST_F(PkiDigests, HashOfNothingAndSignatureLayout)
{
    TkPKI pki;
    // Empty input is hashed like any other and is no error. The result is Base64: 20 bytes become
    // 28 characters.
    EXPECT_EQ(pki.GetHash(QByteArray()), QStringLiteral("2jmj7l5rSw0yVb/vlWAYkK/YBwk="));
    pki.SetMyCert(QStringLiteral("Novak"), QString());
    pki.SetRecipientCert(QString(), QString());
    // Checking uses the recipient's signing certificate and signing uses the own one. Pointing
    // both slots at one certificate lets a single object check what it has signed.
    pki.FRecipientSigningCert = pki.FMyCert;
    const QString text = QStringLiteral("Račun 2026-0001: 1.234,56 €");
    const QString oneLine = pki.Signature(text, true);
    // A 2048-bit RSA signature has 256 bytes. Base64 turns each started group of 3 bytes into 4
    // characters: 86 groups, 344 characters.
    EXPECT_EQ(oneLine.size(), 344);
    const QString lines = pki.Signature(text, false);
    const QStringList parts = lines.split(QStringLiteral("\r\n"));
    // The same 344 characters cut at 76: four full lines make 304 and the fifth holds the
    // remaining 40, with no break after it.
    ASSERT_EQ(parts.size(), 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(parts[i].size(), 76);
    EXPECT_EQ(parts[4].size(), 40);
    EXPECT_EQ(QString(lines).remove(QStringLiteral("\r\n")), oneLine); // PKCS#1 v1.5 is deterministic
    // The wrapped form is passed on purpose: the check has to skip the line breaks within the
    // Base64.
    EXPECT_TRUE(pki.VerifiedAnsi(text, lines.toLatin1()));

    // The UTF-16LE signature checks over those bytes only, not over the text's UTF-8.
    const QByteArray wide = pki.Signature(text).toLatin1();
    EXPECT_TRUE(pki.Verified(text, wide));
    EXPECT_FALSE(pki.Verified(text.toUtf8(), wide));

    // A given digest signed as the digest checks over the data it is the digest of.
    const QByteArray data("<SignedInfo>podatki</SignedInfo>");
    // SignHash takes the digest as Base64, just as GetHash returns it. Were it hashed once more,
    // the checks over the data below would fail.
    const QByteArray byHash = pki.SignHash(pki.GetHash(data).toLatin1()).toLatin1();
    EXPECT_TRUE(pki.Verified(data, byHash));
    EXPECT_TRUE(pki.Verified(data.constData(), quint32(data.size()), byHash));
    // One letter differs in case only, which is enough to change the digest.
    EXPECT_FALSE(pki.Verified(QByteArray("<SignedInfo>podatkI</SignedInfo>"), byHash));

    // Another key's signature is simply false.
    TkPKI other;
    other.SetMyCert(QStringLiteral("Kovač"), QString());
    // A signature that does not fit gives false, while a missing certificate or an empty signature
    // raises an exception, as the next test shows.
    EXPECT_FALSE(pki.Verified(data, other.SignatureOfBytes(data, true).toLatin1()));
}

// Every object starts with empty slots, so the call itself must report what it lacks. The texts
// are compared whole, down to the final "!" or ".".
TEST_F(PkiDigests, WithoutCertificatesTheTextsSayWhatIsMissing)
{
    struct Case
    {
        std::function<void(TkPKI &)> Call;
        const char *Text;
    } cases[] = {
        {[](TkPKI &p) { p.Signature(QStringLiteral("x"), true); }, "Error when signing: Missing certificate!"},
        {[](TkPKI &p) { p.Signature(QStringLiteral("x")); }, "Error when signing: Missing certificate!"},
        {[](TkPKI &p) { p.SignHash("2jmj7l5rSw0yVb/vlWAYkK/YBwk="); }, "Error when signing: Missing certificate!"},
        {[](TkPKI &p) { p.Verified(QByteArray("x"), "AAAA"); }, "Error when checking signature: Missing certificate."},
        {[](TkPKI &p) { p.VerifiedAnsi(QStringLiteral("x"), "AAAA"); }, "Error when checking signature: Missing certificate."},
        {[](TkPKI &p) {
             // Fills the slot first, so that the empty signature is the only thing left to
             // complain about. The cases above do the reverse: they pass a signature and no
             // certificate.
             p.SetRecipientSigningCertB64(Der(MakeCert("X", 0, 1).get()).toBase64());
             p.Verified(QByteArray("x"), QByteArray());
         },
         "Error when checking signature: Data not signed."},
    };
    for (const Case &c : cases) {
        TkPKI pki;
        try {
            c.Call(pki);
            ADD_FAILURE() << c.Text;
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.Text));
        }
    }
}

} // namespace

namespace {

// The demo's stores and signed invoice, made by its script, checked by the check program.
class PkiDemo : public TempEnvTest
{
protected:
    // Runs a program to its end and returns its standard output. The exit code goes out through
    // the pointer, which may be null where the caller compares only the text.
    QString Run(const QString &program, const QStringList &args, int *exitCode = nullptr)
    {
        QProcess p;
        // Keeps standard error out of the returned text, which the test compares to the last
        // character.
        p.setProcessChannelMode(QProcess::SeparateChannels);
        // Starts from the inherited environment, so that bash is still found through PATH, and
        // then overrides two variables for the child process only.
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DV_CERT_STORE_ROOT"), env.Path(QStringLiteral("demo/certstores")));
        // The offscreen platform lets a Qt program start without a display.
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(e);
        p.start(program, args);
        // Waits up to two minutes, as the scripts generate keys and files; the default of QProcess
        // is 30 seconds.
        p.waitForFinished(120000);
        if (exitCode)
            *exitCode = p.exitCode();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

TEST_F(PkiDemo, TheDemoInvoiceIsSignedByTheDemoUserAndAChangedByteIsInvalid)
{
    const QString demo = env.Path(QStringLiteral("demo"));
    int rc = -1;
    // The mail certificates come first, and the second script then gets the same demo directory.
    // Each result is asserted, as the rest of the test needs the files they leave there.
    Run(QStringLiteral("bash"), {QStringLiteral(DV_MAKE_MAIL_CERT), demo + QStringLiteral("/mailcert")}, &rc);
    ASSERT_EQ(rc, 0);
    Run(QStringLiteral("bash"), {QStringLiteral(DV_DEMO_PKI), QStringLiteral(DV_PKI_CHECK_DIR), demo}, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_TRUE(QFile::exists(demo + QStringLiteral("/certstores/MY/demo-uporabnik.p12")));
    EXPECT_TRUE(QFile::exists(demo + QStringLiteral("/certstores/ROOT/demo-authority.pem")));
    const QString check = QStringLiteral(DV_PKI_CHECK_DIR "/dv_pki_check");
    const QString invoice = demo + QStringLiteral("/signed/racun-podpisan.xml");
    // The program prints the result code on the first line and the explanation on the second. 1
    // stands for a valid signature.
    EXPECT_EQ(Run(check, {QStringLiteral("verify"), invoice}), QStringLiteral("1\nsigned by SI, Demo d.o.o., Demo Uporabnik\n"));

    QFile f(invoice);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    // Changes the amount by one cent and keeps the length. Were the amount not in the invoice, the
    // bytes would stay valid and the expectation of 2 below would fail.
    bytes.replace("243,40", "243,41");
    // The changed bytes go into a new file, so the demo's own invoice stays as it was signed.
    const QString changed = env.WriteFile(QStringLiteral("changed.xml"), bytes);
    EXPECT_EQ(Run(check, {QStringLiteral("verify"), changed, QStringLiteral("--language"), QStringLiteral("USA")}),
              QStringLiteral("2\nError when checking XML signature: Data was chnaged after sign.\n"));

    // Signed again with the "MY" store's certificate, the file checks again.
    Run(check, {QStringLiteral("sign"), changed, QStringLiteral("--xades")}, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(Run(check, {QStringLiteral("verify"), changed}).startsWith(QStringLiteral("1\n")));
    EXPECT_TRUE(Run(check, {QStringLiteral("thumbprint"), demo + QStringLiteral("/certstores/ROOT/demo-authority.pem")})
                        .contains(QStringLiteral("Dalvenor demo mail authority")));
}

} // namespace
