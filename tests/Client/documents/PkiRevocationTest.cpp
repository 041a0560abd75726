// Revocation asked online against real responders on loopback: an authority kept by `openssl ca` (its
// index and its lists from -gencrl), `openssl ocsp` answering from that index with the authority's key and
// with a stranger's, a responder that takes the connection and never answers, and Python's HTTP server
// handing out the lists.

#include "tests/Client/documents/PkiFixtures.h"

#include "Client/documents/kPKI.h"
#include "Client/helpers/TWaitMessage.h"
#include "Platform/pki/PkiStore.h"

#include <QDeadlineTimer>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace pkitest;

namespace {

// A child process that prints what it listens on; stopped when the object goes.
class TLoopbackServer
{
public:
    // Blocks until the child prints readyText, ends or 20 seconds have passed. The first item of
    // `command` is the program, the rest its arguments. A failed start does not throw: callers
    // look at Ready() and use Output() to explain it.
    TLoopbackServer(const QStringList &command, const QString &folder, const QString &readyText)
    {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setWorkingDirectory(folder);
        process.start(command.front(), command.mid(1));
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && process.state() != QProcess::NotRunning && !output.contains(readyText)) {
            process.waitForReadyRead(100);
            // The text can arrive in pieces, so it is gathered and the whole is searched again on
            // the next round.
            output += QString::fromUtf8(process.readAll());
        }
        ready = output.contains(readyText);
    }
    ~TLoopbackServer() { Stop(); }
    void Stop()
    {
        // Makes a second call harmless: a case may stop a server itself and the destructor then
        // finds nothing to do.
        if (process.state() == QProcess::NotRunning)
            return;
        process.kill();
        // Waits for the end, so that the port is really closed when a case goes on to ask without
        // the server.
        process.waitForFinished(5000);
    }
    bool Ready() const { return ready; }
    QString Output()
    {
        // Gives late messages 50 ms to arrive, then returns everything printed since the start,
        // not just the new part.
        process.waitForReadyRead(50);
        output += QString::fromUtf8(process.readAll());
        return output;
    }

private:
    QProcess process;
    QString output;
    bool ready = false;
};

// Port 0 lets the system choose. The probe closes on return, which leaves the number free for a
// responder to bind, or with nobody listening where a case wants a dead address.
quint16 FreeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// openssl with its output; a failed run fails the test.
QByteArray OpenSsl(const QString &folder, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral("openssl"), args);
    const bool done = p.waitForFinished(60000);
    const QByteArray out = p.readAll();
    // Reports the command line and its output but lets the caller go on, so a broken setup step
    // may show up as further failures after this one.
    EXPECT_TRUE(done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            << "openssl " << args.join(QLatin1Char(' ')).toStdString() << ": " << out.toStdString();
    return out;
}

// The service's English messages, compared as parts of ErrorMsg because one check can report two.
// An out-of-date list gives the offline text alone, no usable answer gives both the unknown and
// the offline text, and with online checking off there is the unknown text without the offline
// one.
const QString kRevokedOnline = QStringLiteral("The certificate or one of the certificates in the certificate chain has been cancelled.");
const QString kUnknownOnline = QStringLiteral("Revocation status of the certificate or one of the certificates in the certificate chain is unknown.");
const QString kOfflineOnline = QStringLiteral("Revocation status of the certificate or one of the certificates in the certificate chain is old or offline.");

// SetUp runs for each case, so each has its own authority, index, lists and servers, and may stop
// or spoil them without touching the others. The RSA keys alone are shared through the pool.
class PkiRevocationOnline : public TempEnvTest
{
protected:
    // The order matters: the list server must run before the configuration is written, because its
    // port goes into the certificates; the certificates must exist before they are revoked; and
    // the responders start last, over a finished index.
    void SetUp() override
    {
        env.SetEnv("DV_CERT_STORE_ROOT", QFile::encodeName(env.Path(QStringLiteral("stores"))));
        // Loopback goes straight, whatever proxy the machine running the tests has.
        env.SetEnv("no_proxy", "*");
        env.SetEnv("NO_PROXY", "*");
        ca = env.Path(QStringLiteral("ca"));
        crls = env.Path(QStringLiteral("crls"));
        QDir().mkpath(ca + QStringLiteral("/newcerts"));
        QDir().mkpath(crls);
        // `openssl ca` wants its database to exist, though it may be empty. The two counters are
        // hexadecimal, so the eight certificates issued below get serials 1000 to 1007 and the two
        // lists numbers 1000 and 1001.
        env.WriteFile(QStringLiteral("ca/index.txt"), QByteArray());
        env.WriteFile(QStringLiteral("ca/serial"), "1000\n");
        env.WriteFile(QStringLiteral("ca/crlnumber"), "1000\n");
        // Key 0 is the authority's, key 1 is shared by all the issued certificates, and key 2
        // belongs to the stranger.
        env.WriteFile(QStringLiteral("ca/ca.key"), KeyPem(0));
        env.WriteFile(QStringLiteral("ca/user.key"), KeyPem(1));
        env.WriteFile(QStringLiteral("ca/stranger.key"), KeyPem(2));
        // The cRLSign usage is what entitles this certificate to sign the revocation lists as
        // well.
        OpenSsl(ca, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-new"), QStringLiteral("-key"),
                     QStringLiteral("ca.key"), QStringLiteral("-subj"), QStringLiteral("/C=SI/O=Demo d.o.o./CN=Testni overitelj"),
                     QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-addext"),
                     QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                     QStringLiteral("keyUsage=critical,keyCertSign,cRLSign"), QStringLiteral("-out"), QStringLiteral("ca.pem")});
        // Self-signed and not issued by the authority, so its answers carry a correct signature
        // from someone with no right to give it.
        OpenSsl(ca, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-new"), QStringLiteral("-key"),
                     QStringLiteral("stranger.key"), QStringLiteral("-subj"), QStringLiteral("/C=SI/CN=Tuji odzivnik"),
                     QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-out"), QStringLiteral("stranger.pem")});
        // One request serves for all the certificates; Issue replaces its subject with the name of
        // the case.
        OpenSsl(ca, {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-key"), QStringLiteral("user.key"),
                     QStringLiteral("-subj"), QStringLiteral("/C=SI/O=Demo d.o.o./CN=Uporabnik"), QStringLiteral("-out"),
                     QStringLiteral("user.csr")});

        // Port 0 again lets the system choose, and -u keeps Python from buffering, without which
        // the ready line could stay unseen in the pipe.
        http = std::make_unique<TLoopbackServer>(
                QStringList{QStringLiteral("python3"), QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                            QStringLiteral("0"), QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                            QStringLiteral("--directory"), crls},
                crls, QStringLiteral("Serving HTTP on"));
        ASSERT_TRUE(http->Ready()) << http->Output().toStdString();
        const QString httpPort = http->Output().section(QStringLiteral(" port "), 1).section(QLatin1Char(' '), 0, 0);
        silent.listen(QHostAddress::LocalHost, 0); // takes connections into its backlog and never answers
        // Chosen now because the addresses are written into the certificates, long before the
        // responders that use them are started.
        ocspPort = FreeLoopbackPort();
        forgedPort = FreeLoopbackPort();
        // Left open at the end: the sections below add "/ca.crl", "/stale.crl" or "/none.crl" to
        // it.
        const QString lists = QStringLiteral("crlDistributionPoints = URI:http://127.0.0.1:") + httpPort;
        const auto responder = [](quint16 port) {
            return QStringLiteral("authorityInfoAccess = OCSP;URI:http://127.0.0.1:") + QString::number(port) + QStringLiteral("/");
        };
        // After the policy comes one extension section for each way of asking, picked by name in
        // Issue. "both" names a list and a responder, the others just one of them, and none.crl is
        // never made, so the server has nothing to hand out. The policy lists the common name
        // alone, so `openssl ca` drops the country and organisation from the issued subjects.
        env.WriteFile(QStringLiteral("ca/ca.cnf"),
                      (QStringLiteral("[ca]\ndefault_ca = dv_ca\n[dv_ca]\ndir = ") + ca
                       + QStringLiteral("\ndatabase = $dir/index.txt\nnew_certs_dir = $dir/newcerts\ncertificate = $dir/ca.pem\n"
                                        "private_key = $dir/ca.key\nserial = $dir/serial\ncrlnumber = $dir/crlnumber\n"
                                        "default_md = sha256\ndefault_days = 20\ndefault_crl_days = 7\npolicy = dv_policy\n"
                                        "unique_subject = no\n[dv_policy]\ncommonName = supplied\n"
                                        "[both]\nbasicConstraints = CA:FALSE\n")
                       + lists + QStringLiteral("/ca.crl\n") + responder(ocspPort)
                       + QStringLiteral("\n[lists]\nbasicConstraints = CA:FALSE\n") + lists + QStringLiteral("/ca.crl\n")
                       + QStringLiteral("[stale]\nbasicConstraints = CA:FALSE\n") + lists + QStringLiteral("/stale.crl\n")
                       + QStringLiteral("[silent]\nbasicConstraints = CA:FALSE\n") + responder(silent.serverPort())
                       + QStringLiteral("\n[forged]\nbasicConstraints = CA:FALSE\n") + responder(forgedPort)
                       + QStringLiteral("\n[missing]\nbasicConstraints = CA:FALSE\n") + lists + QStringLiteral("/none.crl\n"))
                              .toUtf8());

        good = Issue("good", "both");
        revokedAtResponder = Issue("revokedAtResponder", "both");
        listed = Issue("listed", "lists");
        revokedInList = Issue("revokedInList", "lists");
        outOfDate = Issue("outOfDate", "stale");
        unanswered = Issue("unanswered", "silent");
        forged = Issue("forged", "forged");
        missingList = Issue("missingList", "missing");
        // Revoked before either list is made, so both contain it. The revocation further down
        // comes after them, so the lists know nothing of it.
        Ca({QStringLiteral("-revoke"), QStringLiteral("revokedInList.pem")});
        Ca({QStringLiteral("-gencrl"), QStringLiteral("-out"), crls + QStringLiteral("/ca.crl")});
        // An out-of-date list: one second of validity, waited out below.
        Ca({QStringLiteral("-gencrl"), QStringLiteral("-crlsec"), QStringLiteral("1"), QStringLiteral("-out"),
            crls + QStringLiteral("/stale.crl")});
        // Started once the list is written, so the measured time is never longer than the list's
        // real age.
        QElapsedTimer staleSince;
        staleSince.start();
        // Revoked after the list was made: only the responder knows.
        Ca({QStringLiteral("-revoke"), QStringLiteral("revokedAtResponder.pem")});
        // Both read the same index and differ in the signing key alone, so a refusal of the second
        // can be put down to its signature.
        ocsp = Responder(ocspPort, QStringLiteral("ca"));
        forgedResponder = Responder(forgedPort, QStringLiteral("stranger"));

        const TX509 root = ReadPem(ca + QStringLiteral("/ca.pem"));
        TkPKI pki;
        // Makes the authority known to the service, so that the chains of the issued certificates
        // end at an installed root. Pem is called without a key number, so no private key goes
        // along.
        pki.InstallClientCert(Pem(root.get()), true, false);
        // List times are whole seconds, so half a second is added to the one second of validity.
        // If 400 ms have passed, it sleeps another 1100.
        if (staleSince.elapsed() < 1500)
            QThread::msleep(1500 - quint64(staleSince.elapsed()));
    }

    // `name` becomes both the common name and the file name, and `extensions` picks the section of
    // ca.cnf that decides where revocation is asked. Each call also adds a line to the index the
    // responders answer from.
    TPkiCertificatePtr Issue(const char *name, const char *extensions)
    {
        const QString file = QLatin1String(name) + QStringLiteral(".pem");
        Ca({QStringLiteral("-notext"), QStringLiteral("-extensions"), QLatin1String(extensions), QStringLiteral("-subj"),
            QStringLiteral("/C=SI/O=Demo d.o.o./CN=") + QLatin1String(name), QStringLiteral("-in"), QStringLiteral("user.csr"),
            QStringLiteral("-out"), file});
        TX509 x = ReadPem(ca + QLatin1Char('/') + file);
        // release() gives up the smart pointer's ownership, so that the certificate is not freed
        // here while the new object uses it.
        return std::make_shared<TPkiCertificate>(x.release());
    }

    void Ca(const QStringList &args)
    {
        // -batch answers the confirmation questions; without it the command would wait for input
        // until OpenSsl's time-out.
        OpenSsl(ca, QStringList{QStringLiteral("ca"), QStringLiteral("-config"), QStringLiteral("ca.cnf"), QStringLiteral("-batch")} + args);
    }

    // The signer is a base name: "ca" stands for ca.pem and ca.key in the authority's folder.
    // -nmin gives the answers a next update 60 minutes ahead; without it they would have none.
    std::unique_ptr<TLoopbackServer> Responder(quint16 port, const QString &signer)
    {
        auto r = std::make_unique<TLoopbackServer>(
                QStringList{QStringLiteral("openssl"), QStringLiteral("ocsp"), QStringLiteral("-index"), QStringLiteral("index.txt"),
                            QStringLiteral("-port"), QString::number(port), QStringLiteral("-rsigner"), signer + QStringLiteral(".pem"),
                            QStringLiteral("-rkey"), signer + QStringLiteral(".key"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                            QStringLiteral("-nmin"), QStringLiteral("60")},
                ca, QStringLiteral("waiting for OCSP client connections"));
        EXPECT_TRUE(r->Ready()) << r->Output().toStdString();
        return r;
    }

    // A file that cannot be opened fails the test and yields an empty pointer.
    static TX509 ReadPem(const QString &file)
    {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        const QByteArray bytes = f.readAll();
        // The BIO reads straight from `bytes` without copying, so the array has to live until the
        // BIO is freed.
        BIO *bio = BIO_new_mem_buf(bytes.constData(), int(bytes.size()));
        X509 *x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        return TX509(x);
    }

    // A component as the program makes one, with the test's cache and a short time-out.
    std::unique_ptr<TkPKI> Pki(QStringList *log = nullptr)
    {
        auto pki = std::make_unique<TkPKI>();
        pki->Language = QStringLiteral("USA");
        pki->RevocationTimeout = 1;
        // The folder is the same for all components of a case, so what one keeps on disk the next
        // one can find.
        pki->RevocationCacheFolder = env.Path(QStringLiteral("revocation"));
        if (log) {
            pki->DebugMode = true;
            // The handler holds the bare pointer, so the caller's list must outlive the component.
            pki->OnDebug = [log](QObject *, const QString &msg) { log->append(msg); };
        }
        return pki;
    }

    QString ca, crls;
    std::unique_ptr<TLoopbackServer> http, ocsp, forgedResponder;
    // Has to stay open for the whole case: if it closed, the connection would be refused at once
    // instead of waiting for an answer.
    QTcpServer silent;
    quint16 ocspPort = 0, forgedPort = 0;
    TPkiCertificatePtr good, revokedAtResponder, listed, revokedInList, outOfDate, unanswered, forged, missingList;
};

// The second argument of CertIsValid decides what an unsettled status means: with false the
// certificate passes and the message remains as a warning, with true it is rejected. A revoked
// certificate is rejected even with false.
TEST_F(PkiRevocationOnline, AnswersOfTheRespondersAndTheListsDecide)
{
    struct Case
    {
        const char *Name;
        TPkiCertificatePtr Cert;
        bool Fail, Expected;
        QStringList Texts; // each must be in ErrorMsg; none: ErrorMsg is empty
    } cases[] = {
        {"good at the responder", good, true, true, {}},
        {"revoked only at the responder", revokedAtResponder, false, false, {kRevokedOnline}},
        {"good in the list", listed, true, true, {}},
        {"revoked in the list", revokedInList, false, false, {kRevokedOnline}},
        {"an out-of-date list", outOfDate, false, true, {kOfflineOnline}},
        {"an out-of-date list, failing without a current answer", outOfDate, true, false, {kOfflineOnline}},
        {"a responder that does not answer", unanswered, false, true, {kUnknownOnline, kOfflineOnline}},
        {"a responder that does not answer, failing", unanswered, true, false, {kUnknownOnline, kOfflineOnline}},
        {"an answer signed by the wrong key", forged, true, false, {kUnknownOnline, kOfflineOnline}},
        {"a distribution point without a list", missingList, true, false, {kUnknownOnline, kOfflineOnline}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Empties the cache, so that a row's result comes from its own fetch and not from an
        // answer kept by an earlier row.
        QDir(env.Path(QStringLiteral("revocation"))).removeRecursively();
        auto pki = Pki();
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(pki->CertIsValid(c.Cert, c.Fail), c.Expected);
        // The time-out of one second holds each fetch; the default ten would show here.
        EXPECT_LT(took.elapsed(), 8000);
        if (c.Texts.isEmpty())
            EXPECT_EQ(pki->ErrorMsg(), QString());
        for (const QString &text : c.Texts)
            EXPECT_TRUE(pki->ErrorMsg().contains(text)) << pki->ErrorMsg().toStdString();
        // Applies to the two tolerated rows, the out-of-date list and the silent responder: they
        // may warn, but must not claim a revocation.
        if (c.Expected && !c.Fail && !c.Texts.isEmpty())
            EXPECT_FALSE(pki->ErrorMsg().contains(kRevokedOnline));
    }
    // The Slovenian text by default.
    auto pki = Pki();
    pki->Language.clear();
    EXPECT_FALSE(pki->CertIsValid(revokedAtResponder, false));
    EXPECT_EQ(pki->ErrorMsg(), QStringLiteral("Certifikat ali eden od certifikatov v verigi je preklican."));
    // Without online checking the stores' lists alone decide, as before.
    pki = Pki();
    // The same certificate that was just rejected now passes, because its revocation is known to
    // the responder alone; what remains is the warning that its status is unknown.
    pki->OnlineRevocation = false;
    EXPECT_TRUE(pki->CertIsValid(revokedAtResponder, false));
    EXPECT_TRUE(pki->ErrorMsg().contains(kUnknownOnline)) << pki->ErrorMsg().toStdString();
    EXPECT_FALSE(pki->ErrorMsg().contains(kOfflineOnline));
}

TEST_F(PkiRevocationOnline, CachedAnswersServeWithoutAFetch)
{
    QStringList log;
    // A new component for each check, so whatever is reused later must have come from the folder
    // on disk.
    EXPECT_TRUE(Pki(&log)->CertIsValid(good, true));
    EXPECT_TRUE(Pki(&log)->CertIsValid(listed, true));
    // Refused answers and out-of-date lists are not kept.
    EXPECT_FALSE(Pki(&log)->CertIsValid(forged, true));
    EXPECT_TRUE(log.join(QLatin1Char('\n')).contains(QLatin1String("refused: the signature is not the issuer's")))
            << log.join(QLatin1Char('\n')).toStdString();
    Pki(&log)->CertIsValid(outOfDate, false);
    // The two files are the responder's answer for `good` and the list for `listed`; the two
    // checks in between add none.
    EXPECT_EQ(QDir(env.Path(QStringLiteral("revocation"))).entryList(QDir::Files).size(), 2) << log.join(QLatin1Char('\n')).toStdString();
    // With the responder and the list server gone the kept answers still answer.
    ocsp->Stop();
    http->Stop();
    // Drops the entries of the first fetches, which would otherwise trip the search for "OCSP
    // http" and "CRL http" below.
    log.clear();
    auto pki = Pki(&log);
    EXPECT_TRUE(pki->CertIsValid(good, true)) << pki->ErrorMsg().toStdString();
    EXPECT_TRUE(pki->CertIsValid(listed, true)) << pki->ErrorMsg().toStdString();
    EXPECT_TRUE(log.join(QLatin1Char('\n')).contains(QLatin1String("OCSP from the cache: good")));
    EXPECT_TRUE(log.join(QLatin1Char('\n')).contains(QLatin1String("CRL from the cache")));
    for (const QString &line : log)
        EXPECT_FALSE(line.contains(QLatin1String("OCSP http")) || line.contains(QLatin1String("CRL http"))) << line.toStdString();
    // A kept file that was changed is checked as a fetched answer is, and refused.
    for (const QString &f : QDir(env.Path(QStringLiteral("revocation"))).entryList(QDir::Files)) {
        QFile file(env.Path(QStringLiteral("revocation/")) + f);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // Inside the signed part of either (a responder's answer also carries certificates after it).
        bytes[60] = char(bytes[60] ^ 0x55);
        // Reading moved the position to the end; without going back the changed bytes would be
        // appended and the original kept in front.
        file.seek(0);
        file.write(bytes);
    }
    // The servers are stopped, so a refused file cannot be replaced by a fresh fetch and the
    // strict check has to fail.
    EXPECT_FALSE(Pki()->CertIsValid(good, true));
    EXPECT_FALSE(Pki()->CertIsValid(listed, true));
}

// Shows the proxy's use by its failure: nobody listens at the proxy's address while the list
// server itself is running, so the first check can fail only if the fetch went to the proxy.
TEST_F(PkiRevocationOnline, FetchesGoThroughTheProgramsProxy)
{
    const quint16 closed = FreeLoopbackPort();
    auto pki = Pki();
    pki->Proxy = QStringLiteral("127.0.0.1:") + QString::number(closed);
    EXPECT_FALSE(pki->CertIsValid(listed, true));
    EXPECT_TRUE(pki->ErrorMsg().contains(kOfflineOnline)) << pki->ErrorMsg().toStdString();
    // Loopback now counts as local and is fetched directly. Nothing was kept from the failed
    // attempt, so this success needs a real fetch.
    pki->ProxyByPass = QStringLiteral("<local>");
    EXPECT_TRUE(pki->CertIsValid(listed, true)) << pki->ErrorMsg().toStdString();
}

} // namespace

namespace {

TEST_F(PkiRevocationOnline, TheWaitWindowsCancelEndsAFetchThatWaits)
{
    auto pki = Pki();
    // Far above the 30 seconds allowed below, so an early end must come from the cancel button and
    // not from the time-out.
    pki->RevocationTimeout = 60;
    QString shown;
    bool modal = false;
    // CertIsValid does not return while it waits, so the click has to come from a timer that is
    // started beforehand and fires while the wait handles events. It keeps looking every 100 ms
    // until the window is visible.
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *wait = qobject_cast<TWaitMessage *>(w); wait && wait->isVisible())
                if (auto *cancel = wait->findChild<QPushButton *>(QStringLiteral("CancelButton"))) {
                    // Texts and modality are read before the click, since the window may be gone
                    // after it.
                    shown = wait->MessageText() + QLatin1Char('|') + cancel->text();
                    modal = wait->isModal();
                    // Stopped before the click, so that the handler cannot run again and press
                    // twice.
                    clicker.stop();
                    cancel->click();
                }
    });
    clicker.start(100);
    QElapsedTimer took;
    took.start();
    EXPECT_FALSE(pki->CertIsValid(unanswered, true));
    EXPECT_LT(took.elapsed(), 30000);
    // `shown` stays empty if the window was never found, so this comparison also proves that the
    // click took place.
    EXPECT_EQ(shown, QStringLiteral("Checking the certificate's revocation ...|Cancel"));
    EXPECT_TRUE(modal);
    EXPECT_TRUE(pki->ErrorMsg().contains(kUnknownOnline)) << pki->ErrorMsg().toStdString();
}

} // namespace
