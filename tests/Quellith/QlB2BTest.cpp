// The B2B client against the stand-in service: sending, fetching and confirming packages, the subject
// area's rules, the proxy forms and the refusals that must leave nothing behind.

#include "Quellith/QlB2B.h"
#include "Quellith/QlCom.h"
#include "Quellith/QlSession.h"
#include "Quellith/QlXmlSigning.h"

#include "Platform/os/PrivateFiles.h"
#include "StandIn/NewerServer/NewerServerB2B.h"
#include "tests/support/TestCertificate.h"
#include "tests/support/TestEnvironment.h"
#include "QlTestPort.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <memory>

#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {

// Trims the text, so a line break at the end of a fingerprint file does not become part of the
// fingerprint. A file that cannot be opened gives an empty string.
QString ReadText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// Gives each test its own service on its own port, fresh certificates and a reset session. The
// helpers return the client's result text, where empty means success; a failed send is thrown as
// Exception instead, while a failed init comes back as text.
class QlB2BTest : public TempEnvTest
{
protected:
    void SetUp() override
    {
        // The certificate stores are looked up below this folder, so a test can trust one more
        // certificate by copying it there, as the forged packages test does under stores/DV.
        env.SetEnv("DV_CERT_STORE_ROOT", QFile::encodeName(env.Path(QStringLiteral("stores"))));
        // Proxy settings of the machine would otherwise steer the requests away from the local
        // service. ProxyForms sets https_proxy again for itself.
        for (const char *name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            env.SetEnv(name, QByteArray());
        ASSERT_TRUE(WriteTestB2BCertificates(env.Root()));
        user = ReadText(env.Path(QStringLiteral("user.sha1")));
        bank = ReadText(env.Path(QStringLiteral("bank.sha1")));
        TNewerServerB2B::TFiles files;
        files.ServerCert = env.Path(QStringLiteral("server.pem"));
        files.ServerKey = env.Path(QStringLiteral("server.key"));
        files.ClientCa = env.Path(QStringLiteral("ca.pem"));
        files.BankCert = env.Path(QStringLiteral("bank.pem"));
        files.BankKey = env.Path(QStringLiteral("bank.key"));
        files.UserCert = env.Path(QStringLiteral("user.pem"));
        files.WorkFolder = env.Path(QStringLiteral("bank-work"));
        service = std::make_unique<TNewerServerB2B>(files);
        // Port 0 lets the system pick a free one. The address can be put together only after this
        // call, since it needs the port returned.
        const int port = service->Listen(QStringLiteral("127.0.0.1"), 0);
        ASSERT_GT(port, 0);
        service->Start();
        url = QStringLiteral("https://localhost:%1/RendalB2BWS.asmx").arg(port);
        // An area's flags are signature, zip and encryption, in this order. They are what the
        // service answers when the client asks for the area's rules.
        service->SetSubjectArea(QStringLiteral("PLAIN"), {});
        service->SetSubjectArea(QStringLiteral("SIGNED"), {true, false, false});
        service->SetSubjectArea(QStringLiteral("FULL"), {true, true, true});
        // The session and the default proxy belong to the process, not to the fixture, so they are
        // reset here and again in TearDown; otherwise one test's prompt or proxy would reach the
        // next.
        TQlSession::Instance().Reset();
        TQlSession::Instance().SetCredentialStore({});
        QlResetB2BDefaultProxy();
        // The declaration and the indentation matter: the sending test compares these bytes and
        // expects the declaration to be gone from the signed document.
        document = env.WriteFile(QStringLiteral("out/porocilo.xml"),
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Porocilo>\n  <Znesek>12,50</Znesek>\n</Porocilo>");
    }
    void TearDown() override
    {
        service->Stop();
        TQlSession::Instance().Reset();
        QlResetB2BDefaultProxy();
    }
    // The sender's id is always ID-1 and the file is always document. A test passes its own
    // address only to add a proxy form to the url.
    QString Send(const QString &area, bool sign, bool zip, bool encrypt, bool check, const QString &address = QString())
    {
        return QlRendalB2BSendPkg(address.isEmpty() ? url : address, document, area, QStringLiteral("ID-1"), user, bank, sign,
                                  zip, encrypt, check);
    }
    // For tests that look only at the result and the file; the package id and the number of
    // packages left are dropped.
    QString Get(const QString &area, bool sign, bool zip, bool encrypt, QString &file)
    {
        QString id;
        int rest = -1;
        return QlRendalB2BGetPkg(url, area, user, bank, sign, zip, encrypt, false, file, id, rest);
    }
    // Unlike ReadText it trims nothing, so the result can be compared byte for byte. A missing
    // file reads as empty.
    QByteArray Bytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Lists the files one level below the B2B folder, in whichever subfolder they lie. The
    // subfolders themselves do not count, so an empty one left by a refused package is no failure;
    // a missing B2B folder gives an empty list too.
    QStringList ReceivedFiles() const
    {
        QStringList all;
        const QString root = PrivateTempBaseFolder() + QStringLiteral("_Sorvel/B2B");
        for (const QFileInfo &dir : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            all += QDir(dir.filePath()).entryList(QDir::Files);
        return all;
    }

    std::unique_ptr<TNewerServerB2B> service;
    // user and bank hold the fingerprints read in SetUp, by which the client is told which
    // certificates to use.
    QString url, user, bank, document;
};

const QByteArray kPackage = "<Povratnica><Status>Sprejeto</Status></Povratnica>";

// The folder is a string literal supplied as a macro, joined at compile time. An unreadable
// fixture gives a marker text instead of nothing, so the case using it fails with that text at
// hand.
QByteArray FixturePackage(const char *name)
{
    QFile f(QStringLiteral(DV_QUELLITH_FIXTURES "/b2b/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing fixture/>");
}

} // namespace

TEST_F(QlB2BTest, SendingTakesTheStepsItsFlagsAsk)
{
    const QByteArray original = Bytes(document);
    // Signed is kept apart from Sign because Check lets the area decide: SIGNED is sent with Sign
    // false and still has to arrive signed.
    struct Case
    {
        const char *Name;
        QString Area;
        bool Sign, Zip, Encrypt, Check;
        bool Signed; // what the bank opened holds our signature
    } cases[] = {
            {"all flags off: the file's bytes", QStringLiteral("PLAIN"), false, false, false, false, false},
            {"signed, zipped and encrypted", QStringLiteral("FULL"), true, true, true, false, true},
            {"the area's rules win: signed with Sign false", QStringLiteral("SIGNED"), false, false, false, true, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        // Each case starts from the same bytes, whatever the case before did to the file.
        QFile::remove(document);
        env.WriteFile(QStringLiteral("out/porocilo.xml"), original);
        EXPECT_EQ(Send(c.Area, c.Sign, c.Zip, c.Encrypt, c.Check), QString()) << c.Name;
        const TNewerServerB2B::TRecord r = service->Record();
        // The service's record grows over the cases, so the count must rise by exactly one for
        // each; the last entry is then this case's package.
        ASSERT_EQ(r.Sent.size(), ++n) << c.Name;
        const TNewerServerB2B::TSent &sent = r.Sent.back();
        EXPECT_EQ(sent.Failure, QString()) << c.Name;
        EXPECT_EQ(sent.SenderPackageId, QStringLiteral("ID-1"));
        EXPECT_EQ(sent.RendalPackageType, c.Area);
        EXPECT_EQ(sent.PackageName, QStringLiteral("porocilo.xml"));
        if (c.Signed) {
            EXPECT_TRUE(sent.Document.startsWith("<Porocilo>")) << c.Name << ": the declaration goes";
            EXPECT_TRUE(sent.Document.contains("SigningCertificate")) << c.Name;
            EXPECT_EQ(Bytes(document), original) << c.Name << ": the user's file stays byte for byte";
            EXPECT_EQ(Bytes(QlB2BSignedCopyName(document)), sent.Document) << c.Name << ": the signed copy is a new file";
        } else {
            EXPECT_EQ(sent.Content, original) << c.Name;
        }
    }
    const TNewerServerB2B::TRecord r = service->Record();
    EXPECT_TRUE(r.Actions.contains(QString::fromLatin1(kQlB2BNamespace) + QStringLiteral("/GetSubjectArea")));
    // value(0) gives an empty string when no client certificate was seen, so the check fails
    // instead of reading past the list.
    EXPECT_TRUE(r.ClientSubjects.value(0).contains(QStringLiteral("Ana Novak"))) << r.ClientSubjects.value(0).toStdString();
}

TEST_F(QlB2BTest, FetchingOpensChecksAndWritesANewFile)
{
    // The name leads out of the folder on purpose; only povratnica.xml may be left of it. Packages
    // are handed out in the order queued, so the first fetch leaves one and the unnamed one comes
    // second.
    service->QueuePackage(QStringLiteral("FULL"), QStringLiteral("../povratnica.xml"), kPackage, {true, true, true});
    service->QueuePackage(QStringLiteral("FULL"), QString(), kPackage, {false, false, false});
    QString file, id;
    int rest = -1;
    EXPECT_EQ(QlRendalB2BGetPkg(url, QStringLiteral("FULL"), user, bank, true, true, true, false, file, id, rest), QString());
    EXPECT_EQ(id, QStringLiteral("PKG-1"));
    EXPECT_EQ(rest, 1);
    // Only the name counts, in the session's temporary folder.
    EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("povratnica.xml"));
    EXPECT_TRUE(file.startsWith(PrivateTempBaseFolder() + QStringLiteral("_Sorvel/B2B/"))) << file.toStdString();
    // The file is searched, not compared with kPackage, because the signature stays in it:
    // decrypting and unzipping are undone steps, the signature is part of the document.
    EXPECT_TRUE(Bytes(file).contains("<Status>Sprejeto</Status>")) << Bytes(file).toStdString();
    // The user's only, whatever the process's umask.
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                               QFileDevice::WriteOther), QFileDevice::Permissions());
    EXPECT_TRUE(Bytes(file).contains("SignatureValue"));

    // An empty name gives a temporary one.
    QString second;
    EXPECT_EQ(Get(QStringLiteral("FULL"), false, false, false, second), QString());
    EXPECT_FALSE(second.isEmpty());
    EXPECT_NE(second, file);
    // This package was queued without signature, zip or encryption, so the file must equal it
    // exactly.
    EXPECT_EQ(Bytes(second), kPackage);

    EXPECT_EQ(QlRendalB2BConfirmPkg(url, id, user), QString());
    // Both packages were fetched but only the first was confirmed: fetching alone confirms
    // nothing.
    EXPECT_EQ(service->Record().Confirmed, QStringList{QStringLiteral("PKG-1")});
}

TEST_F(QlB2BTest, RefusedPackagesWriteNothing)
{
    // Form is how the service packs the package, while the fetch below demands a signature in
    // every case. The two entries case is unsigned as well, yet must report the zip, which pins
    // that unzipping comes before the signature check.
    struct Case
    {
        const char *Name;
        bool TwoEntries, BadSignature;
        TNewerServerB2B::TArea Form;
        QString Text; // the result, or its start
    } cases[] = {
            {"two entries", true, false, {false, true, false},
             QStringLiteral("Decompression failed: Zip package contains 2 files. Only packages with one file allowed.")},
            {"a changed document", false, true, {true, false, false}, QStringLiteral("Verification of XML data failed: ")},
            {"no signature where one is asked", false, false, {false, false, false},
             QStringLiteral("No Signature was found in the document.")},
    };
    for (const Case &c : cases) {
        // Both switches are set for each case, so none stays on from the case before.
        service->TwoEntryZip = c.TwoEntries;
        service->BadSignature = c.BadSignature;
        service->QueuePackage(QStringLiteral("FULL"), QStringLiteral("r.xml"), kPackage, c.Form);
        QString file;
        const QString result = Get(QStringLiteral("FULL"), true, c.Form.NeedZip, false, file);
        EXPECT_TRUE(result.startsWith(c.Text)) << c.Name << ": " << result.toStdString();
        EXPECT_TRUE(file.isEmpty()) << c.Name;
        EXPECT_EQ(ReceivedFiles(), QStringList()) << c.Name;
    }
}

// Packages as a forger would deliver them, with the fixture bank's certificate trusted beside the
// service's: only the one the bank signed over its whole content is written.
TEST_F(QlB2BTest, ForgedBankPackagesAreRefusedAndWriteNothing)
{
    // With this certificate trusted, the refusals below come from what the packages hold and not
    // from an unknown signer; signed.xml proves it by being accepted.
    ASSERT_TRUE(QFile::copy(QStringLiteral(DV_QUELLITH_FIXTURES "/b2b/bank.pem"), env.Path(QStringLiteral("stores/DV/fixture-bank.pem"))));
    // Counts connections. Its address goes into the fixtures, so a check that followed an address
    // in a package would show up as a hit.
    TClosingPort keyServer;
    const struct
    {
        const char *File;
        const char *Reason; // after "Verification of XML data failed: "; null: accepted
    } cases[] = {
            {"signed.xml", nullptr},
            {"forged-keyvalue.xml", "the key information holds KeyValue; only X.509 certificates are accepted."},
            {"forged-hmac.xml", "the key information holds KeyValue; only X.509 certificates are accepted."},
            {"weak-md5.xml", "the signature method http://www.w3.org/2001/04/xmldsig-more#rsa-md5 is not accepted."},
            {"wrapped-beside.xml", "the signature does not cover the whole package."},
            {"wrapped-second-id.xml", "the Id \"n1\" is given to more than one element."},
            {"wrapped-moved.xml", "the signature does not cover the whole package."},
            {"fetching-retrieval.xml", "the key information holds RetrievalMethod; only X.509 certificates are accepted."},
    };
    for (const auto &c : cases) {
        QByteArray package = FixturePackage(c.File);
        package.replace("@URL@", keyServer.Url().toUtf8());
        // With all flags off the service adds no signature, zip or encryption of its own, and the
        // fixture arrives as it is.
        service->QueuePackage(QStringLiteral("FULL"), QStringLiteral("paket.xml"), package, {false, false, false});
        QString file;
        const QString result = Get(QStringLiteral("FULL"), true, false, false, file);
        if (!c.Reason) {
            EXPECT_EQ(result, QString()) << c.File;
            EXPECT_EQ(Bytes(file), package) << c.File;
            // The accepted file has to go, since the cases after it expect to find no received
            // file at all.
            QFile::remove(file);
            continue;
        }
        // The whole message is compared, so a package refused for another reason than its own
        // fails the case.
        EXPECT_EQ(result, QStringLiteral("Verification of XML data failed: ") + QString::fromUtf8(c.Reason)) << c.File;
        EXPECT_TRUE(file.isEmpty()) << c.File;
        EXPECT_EQ(ReceivedFiles(), QStringList()) << c.File;
    }
    EXPECT_EQ(keyServer.Hits(), 0) << "the check fetched the retrieval method's address";
}

TEST(QlXmlVerification, TheCallerLearnsWhatTheSignaturesCover)
{
    const QByteArray pem = FixturePackage("bank.pem");
    // The BIO reads pem's bytes in place without copying them, so pem must outlive it. The
    // certificate read from it stands on its own, and the BIO can be freed at once.
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    X509 *bank = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    ASSERT_NE(bank, nullptr);
    const struct
    {
        const char *File;
        bool Whole;
        // An empty Failure is not enough to accept a package: both wrapped files verify, but
        // WholeDocument is false and only n1 is covered. Fetching the same files is refused for
        // that very reason.
        QStringList Ids;
    } cases[] = {
            {"signed.xml", true, {}},
            // Valid, but over one order only: the caller sees that and decides.
            {"wrapped-beside.xml", false, {QStringLiteral("n1")}},
            {"wrapped-moved.xml", false, {QStringLiteral("n1")}},
    };
    for (const auto &c : cases) {
        const TQlXmlVerification v = QlVerifyXmlSignatures(FixturePackage(c.File), {bank});
        EXPECT_EQ(v.Failure, QString()) << c.File;
        EXPECT_EQ(v.WholeDocument, c.Whole) << c.File;
        EXPECT_EQ(v.SignedIds, c.Ids) << c.File;
    }
    // Another signer's certificate, however well formed the signature, is not the bank's.
    const TQlXmlVerification other = QlVerifyXmlSignatures(FixturePackage("signed.xml"), {});
    EXPECT_TRUE(other.Failure.startsWith(QStringLiteral("Verification of XML data failed: "))) << other.Failure.toStdString();
    // The signature is the one accepted above; only the list of certificates is empty. A failed
    // check must not claim coverage either.
    EXPECT_FALSE(other.WholeDocument);
    // The test owns the certificate, so it is freed only after the last call that was given it.
    X509_free(bank);
}

TEST_F(QlB2BTest, ProxyForms)
{
    // A proxy that is not there: only an address that goes around it reaches the service.
    env.SetEnv("https_proxy", "http://127.0.0.1:9");
    // BYPASS must win over the https_proxy set above, or the send would end at the dead port.
    EXPECT_EQ(Send(QStringLiteral("PLAIN"), false, false, false, false, url + QStringLiteral("|proxy:BYPASS")), QString());
    QString failure;
    try {
        // Here the dead proxy is named in the address itself. If nothing is thrown, failure stays
        // empty and the check below reports it.
        Send(QStringLiteral("PLAIN"), false, false, false, false, url + QStringLiteral("|proxy:127.0.0.1:9"));
    } catch (const Exception &e) {
        failure = e.Message();
    }
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Napaka (snd): "))) << failure.toStdString();

    const TQlB2BAddress a = QlParseB2BAddress(QStringLiteral("https://b2b/ws|proxy:uporabnik<:>ge|slo|auth@proxy:8080"));
    EXPECT_EQ(a.Url, QStringLiteral("https://b2b/ws"));
    EXPECT_EQ(a.Proxy, TQlB2BAddress::TProxy::DefaultWithCredentials);
    EXPECT_EQ(a.User, QStringLiteral("uporabnik"));
    EXPECT_EQ(a.Password, QStringLiteral("ge|slo"));
    EXPECT_EQ(a.ProxyAddress, QStringLiteral("http://proxy:8080"));
    EXPECT_EQ(QlParseB2BAddress(QStringLiteral("https://b2b/ws|proxy:https://p:1")).ProxyAddress, QStringLiteral("https://p:1"));
}

TEST_F(QlB2BTest, ThreeProxyRefusalsEndTheSend)
{
    int asked = 0;
    // The prompt refers to asked on this function's stack, so it must not be called once the test
    // body has ended. Returning true means that credentials were entered.
    TQlSession::Instance().SetProxyPrompt([&](const QString &, TQlProxyCredentials &c) {
        ++asked;
        c.User = QStringLiteral("u");
        c.Password = QStringLiteral("p");
        return true;
    });
    // The service refuses the next three requests: the first goes out without an answer from the
    // prompt, the next two after one each. That makes three recorded requests but two prompts, and
    // the third refusal ends the send.
    service->ProxyAuthRequired = 3;
    QString failure;
    try {
        Send(QStringLiteral("PLAIN"), false, false, false, false);
    } catch (const Exception &e) {
        failure = e.Message();
    }
    EXPECT_EQ(failure, QStringLiteral("Napaka (snd): The HTTP request was refused: (407) Proxy Authentication Required.\r\n"
                                      "InnerException: The remote server returned an error: (407) Proxy Authentication Required."));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(service->Record().Actions.size(), 3);
    // One refusal, then the credentials carry it through.
    service->ProxyAuthRequired = 1;
    EXPECT_EQ(Send(QStringLiteral("PLAIN"), false, false, false, false), QString());
}

TEST_F(QlB2BTest, InitFailuresAreReturned)
{
    // NONE was never set up at the service. With Check on, the client asks for the area's rules
    // first, so the service's error comes back from the init step as text.
    EXPECT_EQ(Send(QStringLiteral("NONE"), false, false, false, true),
              QStringLiteral("Napaka (init): ERR_AREA: Unknown subject area."));
    // No certificate matches this fingerprint, and the message repeats it as it was given, blank
    // included.
    EXPECT_TRUE(QlRendalB2BConfirmPkg(url, QStringLiteral("1"), QStringLiteral("AB CD"))
                        .startsWith(QStringLiteral("Napaka (init): Valid certificate '(AB CD)' not found in CurrentUser\\My .")));
    // A member is a name, a text and its children. PackageName has neither text nor children and
    // is dropped; SendPackageRequest has no text either but stays because of its children.
    const QByteArray envelope = QlB2BEnvelope(QStringLiteral("SendPackage"),
                                              {{QStringLiteral("SendPackageRequest"), QString(),
                                                {{QStringLiteral("SenderPackageId"), QStringLiteral("1"), {}},
                                                 {QStringLiteral("PackageName"), QString(), {}},
                                                 {QStringLiteral("PackageContent"), QStringLiteral("QQ=="), {}}}}});
    // Empty members are left out; the rest keep their order.
    EXPECT_TRUE(envelope.contains("<SendPackageRequest><SenderPackageId>1</SenderPackageId><PackageContent>QQ==</PackageContent>"
                                  "</SendPackageRequest>"))
            << envelope.toStdString();
}
