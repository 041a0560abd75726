/*
 * Runs the client session and the free functions for addresses, log-in bodies and replies against
 * server fronts started in the test process on loopback ports. The session is one object for the
 * whole process, so the fixture resets it before and after each of its tests. A typical test
 * starts a front, logs in through it, sends a request and then compares two sides: what the
 * session reports and what the front recorded. Failures arrive as exceptions, which a helper turns
 * into their message. Clock, proxy prompt and credential store are replaced where a test needs
 * them.
 */
#include "Quellith/QlServerCalls.h"
#include "Quellith/QlSession.h"

#include "Platform/rtl/DateTime.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/NewerServer/NewerServerFront.h"
#include "tests/support/TestCertificate.h"
#include "tests/support/TestEnvironment.h"
#include "QlTestPort.h"

#include <QJsonDocument>
#include <QLocale>
#include <QTimeZone>
#include <QProcess>
#include <QUrl>
#include <QtEndian>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

// Runs f and gives back the message of the Exception it threw. The marker for "nothing thrown" is
// a text of its own, so a call that should succeed can be compared with it too. An exception of
// another type is not caught here and ends the test.
QString Failure(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

// The session is shared by the process: parameters, TLS settings and hooks set in one test would
// reach the next without the Reset calls of the fixture.
TQlSession &S() { return TQlSession::Instance(); }

// Gives each test an empty session, a temporary folder and, on demand, servers to talk to.
class QlSessionTest : public TempEnvTest
{
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        // Certificates that a test writes below stores/MY are found by the session through this
        // variable, so the certificate store of the user's machine plays no part.
        env.SetEnv("DV_CERT_STORE_ROOT", env.Path(QStringLiteral("stores")).toUtf8());
        S().Reset();
    }
    void TearDown() override
    {
        // Flushing sends the collected request times to the server as a report, as
        // ServerCallsAgainstTheFront counts. It therefore has to come before the fronts stop
        // listening.
        QlFlushRequestTimes();
        for (auto &f : fronts)
            f->Stop();
        fronts.clear();
        S().Reset();
        TempEnvTest::TearDown();
    }
    TAppServer &Server()
    {
        // Made on first use: tests that only look at texts and rules never open a database.
        // Several fronts of one test share this one server.
        if (!server)
            server = std::make_unique<TAppServer>(env.Path(QStringLiteral("app.db")));
        return *server;
    }
    // A front on a free port; its base address.
    TNewerServerFront &StartFront(QString &url, bool tls = false, const QString &clientCa = QString(),
                                  const QString &proxyUser = QString())
    {
        // Held by pointer, so the reference returned for one front stays valid when a second one
        // makes the vector grow.
        fronts.push_back(std::make_unique<TNewerServerFront>(Server()));
        TNewerServerFront &f = *fronts.back();
        if (tls)
            f.EnableTls(env.Path(QStringLiteral("server.pem")), env.Path(QStringLiteral("server.key")), clientCa);
        // The password contains a blank and double quotes on purpose. The prompt in
        // ProxyAuthenticationPrompts has to give exactly the same text, so change both together.
        if (!proxyUser.isEmpty())
            f.RequireProxyCredentials(proxyUser, QStringLiteral("proxy \"pass\""));
        // Port 0 leaves the choice to the system, so the address can be put together only after
        // Listen has returned the port.
        const int port = f.Listen(QStringLiteral("127.0.0.1"), 0);
        EXPECT_GT(port, 0);
        f.Start();
        // Over TLS the host must be "localhost", because that is the name the test certificates
        // carry as subjectAltName. A numeric address would not match them.
        url = QStringLiteral("%1://%2:%3/dvnet")
                      .arg(tls ? QStringLiteral("https") : QStringLiteral("http"),
                           tls ? QStringLiteral("localhost") : QStringLiteral("127.0.0.1"))
                      .arg(port);
        return f;
    }
    // Sets the profile and logs in, in one step. The result is the session id, or -1 with a text
    // in error when the server refuses. A failed connection comes out as an exception, which
    // callers catch with Failure.
    int Login(const QString &primary, const QString &secondary = QString(), const QString &user = QStringLiteral("demo"),
              const QString &password = QStringLiteral("demo"), QString *error = nullptr)
    {
        // Empty certificate text with a password makes this a password log-in, type 1 in
        // LoginTypesFollowCertificateAndPassword. "ZAOBIDI" is proxy use 2, so these log-ins do
        // not depend on the machine's proxy settings. Repeating the call with the same addresses
        // keeps the server address already in use.
        S().SetConnectionParameters(nullptr, primary, secondary, QString(), user, password, QString(), QStringLiteral("ZAOBIDI"),
                                    false, QStringLiteral("SVN"));
        QString e;
        const int session = S().Login(nullptr, e);
        if (error)
            *error = e;
        return session;
    }
    // Makes a CA and, signed by it, a certificate for the server and one for the client. The
    // client's certificate and key go together into one file of the store MY. The last two steps
    // write the SHA-1 thumbprints as bare hex digits: sed drops the text up to "=" and the colons,
    // so "Fingerprint=AB:CD" becomes "ABCD".
    void MakeCertificates()
    {
        // The folder stands in single quotes in the script, so its path must not contain one. A
        // new "%1" in the text would be replaced by the folder as well.
        const QString script = QStringLiteral(
                "set -e; cd '%1';"
                "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=DvTestCA"
                " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=keyCertSign,cRLSign 2>/dev/null;"
                "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=localhost 2>/dev/null;"
                "printf 'subjectAltName=DNS:localhost\\n' > san.ext;"
                "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2"
                " -extfile san.ext 2>/dev/null;"
                "openssl req -newkey rsa:2048 -nodes -keyout client.key -out client.csr -subj /CN=demo 2>/dev/null;"
                "printf 'extendedKeyUsage=clientAuth\\n' > client.ext;"
                "openssl x509 -req -in client.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out client.pem -days 2"
                " -extfile client.ext 2>/dev/null;"
                "mkdir -p stores/MY; cat client.pem client.key > stores/MY/client.pem;"
                "openssl x509 -in server.pem -noout -fingerprint -sha1 | sed 's/.*=//; s/://g' > server.sha1;"
                "openssl x509 -in client.pem -noout -fingerprint -sha1 | sed 's/.*=//; s/://g' > client.sha1;")
                                       .arg(env.Root());
        // An ASSERT in a helper leaves the helper, not the test that called it: after a failure
        // here the test still goes on, without its certificates.
        ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}), 0);
    }
    // Trims the line end that the shell tools write after a thumbprint. A file that cannot be
    // opened gives an empty text, the same as an empty file.
    QString FileText(const char *name)
    {
        QFile f(env.Path(QString::fromLatin1(name)));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
    }

    // Declared before the fronts because members are destroyed in reverse order: the fronts, which
    // were built on a reference to this server, go first.
    std::unique_ptr<TAppServer> server;
    std::vector<std::unique_ptr<TNewerServerFront>> fronts;
};

} // namespace

// Two answers that are derived separately. The log-in type follows from which texts are filled in:
// 1 for a password alone, 2 for a certificate alone, 3 for both. Whether there is a client
// certificate depends on finding it in the store. The last case shows the difference: "AB CD"
// matches nothing, yet the type is still 2.
TEST_F(QlSessionTest, LoginTypesFollowCertificateAndPassword)
{
    // The returned text is what the session later searches the store by. The third case puts a
    // blank after its fourth character, and the certificate must still be found.
    const QString found = WriteTestSigningCertificate(env.Path(QStringLiteral("stores/MY")), QStringLiteral("me.pem"), "Me");
    struct Case
    {
        QString Cert, Password;
        int Type;
        bool HasCert;
    } cases[] = {
            {QString(), QStringLiteral("pw"), 1, false},
            {found, QString(), 2, true},
            {found.left(4) + QLatin1Char(' ') + found.mid(4), QStringLiteral("pw"), 3, true},
            {QStringLiteral("AB CD"), QString(), 2, false},
    };
    for (const Case &c : cases) {
        S().SetConnectionParameters(nullptr, QStringLiteral("http://a"), QString(), QString(), QStringLiteral("u"), c.Password,
                                    c.Cert, QString(), false, QString());
        EXPECT_EQ(S().LoginType(), c.Type) << c.Cert.toStdString();
        EXPECT_EQ(S().HasClientCertificate(), c.HasCert) << c.Cert.toStdString();
    }
}

// A text that is neither a known word nor starts with "UPORABI:" still counts as a custom proxy,
// use 3, while an empty text is the default, use 1.
TEST_F(QlSessionTest, ProxyTexts)
{
    struct Case
    {
        const char *Text;
        int Use;
    } cases[] = {{"ZAOBIDI", 2}, {"UPORABI:proxy:3128", 3}, {"kaj drugega", 3}, {"PRIVZETI", 1}, {"", 1}};
    for (const Case &c : cases) {
        S().SetConnectionParameters(nullptr, QString(), QString(), QString(), QString(), QString(), QString(),
                                    QString::fromUtf8(c.Text), false, QString());
        EXPECT_EQ(S().ProxyUse(), c.Use) << c.Text;
    }
    // The address comes from the second case and outlives the three after it, since nothing resets
    // the session in between. Neither a text without an address nor a change of proxy use clears
    // it.
    EXPECT_EQ(S().CustomProxy(), QStringLiteral("proxy:3128"));
}

// Versions are kept as numbers from 0 for 1.0 to 3 for 1.3. Items are separated by commas,
// thumbprints within their item by semicolons, and blanks inside a thumbprint are dropped, so "AB
// CD;EF" gives ABCD and EF.
TEST_F(QlSessionTest, TlsTexts)
{
    S().SetTLS(QStringLiteral("1.2,TrustedServerCertificates=AB CD;EF"));
    EXPECT_EQ(S().AllowedTlsVersions(), QList<int>({2}));
    EXPECT_EQ(S().TrustedThumbprints(), QStringList({QStringLiteral("ABCD"), QStringLiteral("EF")}));
    S().Reset();
    S().SetTLS(QStringLiteral("1.2"));
    // Called without a Reset after "1.2" to show that a second call builds on the first: version 2
    // is already in the list and must not appear twice.
    S().SetTLS(QString());
    EXPECT_EQ(S().AllowedTlsVersions(), QList<int>({0, 1, 2, 3})) << "the empty text adds 1.0 to 1.3";
    S().Reset();
    S().SetTLS(QStringLiteral("1.3"));
    // Item names are matched without regard to case and to the blank after the comma. Since
    // neither item names a version, the four versions are filled in besides the 1.3 of the call
    // before.
    S().SetTLS(QStringLiteral("smartcardfix, trustedservercertificates=12"));
    EXPECT_EQ(S().AllowedTlsVersions(), QList<int>({0, 1, 2, 3})) << "no version item: as the empty text";
    EXPECT_TRUE(S().SmartCardFix());
    EXPECT_EQ(S().TrustedThumbprints(), QStringList({QStringLiteral("12")}));
    S().Reset();
    // A dot after the version number does not disturb its reading. The Reset before it matters:
    // versions left from the previous calls would make the list longer than the two expected.
    S().SetTLS(QStringLiteral("1.0.,1.2."));
    EXPECT_EQ(S().AllowedTlsVersions(), QList<int>({0, 2}));
}

TEST_F(QlSessionTest, AddressAndLanguageRules)
{
    // Paths that begin with action/ or wsApi/ are placed below api/dvWebApi/; the others are
    // joined to the base as they stand. The second base ends in a slash and the first does not,
    // yet each result has a single slash at the joint.
    struct UrlCase
    {
        const char *Base, *Path, *Url;
    } urls[] = {
            {"http://h/app", "dsApi/IsSystem/X", "http://h/app/dsApi/IsSystem/X"},
            {"http://h/app/", "action/Client.Metadata.Forms", "http://h/app/api/dvWebApi/action/Client.Metadata.Forms"},
            {"http://h", "wsApi/IsSystem/Logging/Client/Log", "http://h/api/dvWebApi/wsApi/IsSystem/Logging/Client/Log"},
            {"http://h", "api/PorterApi/LogOff", "http://h/api/PorterApi/LogOff"},
            {"http://h", "Service.asmx", "http://h/Service.asmx"},
    };
    for (const UrlCase &c : urls)
        EXPECT_EQ(QlActionUrl(QString::fromUtf8(c.Base), QString::fromUtf8(c.Path)), QString::fromUtf8(c.Url)) << c.Path;
    // The region can decide: sr-Latn-RS gives SRB, but sr-Latn without a region gives an empty
    // code, just as the unlisted de-DE does. "en" is known without a region.
    struct LanguageCase
    {
        const char *Culture, *Code;
    } languages[] = {{"sl-SI", "SVN"}, {"sr-Latn-RS", "SRB"}, {"sr-Latn", ""}, {"en", "USA"}, {"de-DE", ""}, {"bs-Latn-BA", "BIH"}};
    for (const LanguageCase &c : languages)
        EXPECT_EQ(QlLanguageOfCulture(QString::fromUtf8(c.Culture)), QString::fromUtf8(c.Code)) << c.Culture;
    // The language part comes from the session's code and the region from the user's culture, so
    // SVN with en-US becomes sl-US. An unknown code leaves the language part empty and gives
    // "-SI". A culture without a region, such as "C", is returned unchanged.
    EXPECT_EQ(QlAcceptLanguage(QStringLiteral("SVN"), QStringLiteral("en-US")), QStringLiteral("sl-US"));
    EXPECT_EQ(QlAcceptLanguage(QStringLiteral("SRB"), QStringLiteral("sl-SI")), QStringLiteral("sr-Latn-SI"));
    EXPECT_EQ(QlAcceptLanguage(QStringLiteral("XYZ"), QStringLiteral("sl-SI")), QStringLiteral("-SI"));
    EXPECT_EQ(QlAcceptLanguage(QStringLiteral("SVN"), QStringLiteral("C")), QStringLiteral("C"));
}

// Compares the bytes as a whole, so the order of the keys and the form of each escape count. The
// password is x, a backslash, a slash and a line feed behind its prefix; it is sent with the
// backslash doubled, the slash as \/ and the line feed as \n. The -1 goes out as a number.
TEST_F(QlSessionTest, LoginBodyEscapesEveryCharacter)
{
    const QByteArray body = QlLoginBody(QStringLiteral("a\"b"), QStringLiteral("PL:x\\/\n"), QStringLiteral("pc\"1"), -1);
    EXPECT_EQ(body, QByteArray(R"({"userName":"a\"b","password":"PL:x\\\/\n","dvClient":true,"computerName":"pc\"1","oldSessionId":-1})"));
}

// Follows one session through a log-in, its confirmation, a second log-in, an ordinary request and
// a refusal. The steps build on each other, so their order cannot be changed freely.
TEST_F(QlSessionTest, LoginAgainstTheFront)
{
    QString url;
    TNewerServerFront &front = StartFront(url);
    front.SetNotifierEnabled(QStringLiteral("True"));
    QString error;
    const int session = Login(url, QString(), QStringLiteral("demo"), QStringLiteral("demo"), &error);
    ASSERT_GT(session, 0) << error.toStdString();
    EXPECT_EQ(S().ServerUrl(), url);
    EXPECT_EQ(S().DatabaseName(), QStringLiteral("SorvelDemo"));
    EXPECT_EQ(S().AppId(), QStringLiteral("DemoNovi"));
    EXPECT_TRUE(S().NotifierEnabled());
    // The session puts "PL:" in front of the password before sending it. The front records what
    // arrived, so the prefix belongs to the expected text.
    EXPECT_EQ(front.Record().LoginPassword, QStringLiteral("PL:demo"));
    EXPECT_EQ(front.Record().LoginOldSession, -1);
    // Confirms the session just opened. The first log-in sent -1 as old session; from here on a
    // log-in carries this session's id.
    S().LoginWasSuccessful();
    // Only the flag's text differs from the first log-in: "True" turned the notifier on, and "yes"
    // must turn it off again rather than leave the earlier value.
    front.SetNotifierEnabled(QStringLiteral("yes"));
    ASSERT_GT(Login(url), 0);
    EXPECT_FALSE(S().NotifierEnabled());
    EXPECT_EQ(front.Record().LoginOldSession, session) << "the confirmed session goes as oldSessionId";

    // The session cookie and the reply's language.
    front.SetContentLanguage("sr-Latn-RS");
    QString out;
    // The reply to this request names sr-Latn-RS, which changes the session's language to SRB. The
    // request itself was sent before that, so its own header still carries the previous language.
    EXPECT_EQ(QlNewServerRequest(QStringLiteral("action/Client.Metadata.Forms"), QString(), out), 200);
    EXPECT_TRUE(out.contains(QStringLiteral("DefaultActionPageUrl"))) << out.toStdString();
    EXPECT_EQ(S().Language(), QStringLiteral("SRB"));
    // Asked in the language of the log-in's reply ("sl-SI"), with the user's region.
    const QString culture = QLocale().name().replace(QLatin1Char('_'), QLatin1Char('-'));
    EXPECT_TRUE(S().LastHeaders().contains("Accept-Language: " + QlAcceptLanguage(QStringLiteral("SVN"), culture).toUtf8()));
    EXPECT_TRUE(front.Record().Bodies.last().isEmpty()) << "an empty input sends no body";

    // A refused log-in and a password with a double quote.
    const int refused = Login(url, QString(), QStringLiteral("demo"), QStringLiteral("de\"mo"), &error);
    // A refusal is a normal return of -1 with the server's text in error, not an exception. The
    // quote must reach the front as part of the password, which shows that it was escaped in the
    // body.
    EXPECT_EQ(refused, -1);
    EXPECT_EQ(error, QStringLiteral("Napačno uporabniško ime ali geslo."));
    EXPECT_EQ(front.Record().LoginPassword, QStringLiteral("PL:de\"mo"));
    EXPECT_TRUE(front.Record().LoginErrors.isEmpty());
}

TEST_F(QlSessionTest, APasswordNeverGoesOverPlainHttp)
{
    const struct
    {
        const char *Url;
        bool May;
    } cases[] = {
            {"https://streznik.example/dvnet", true}, {"http://127.0.0.1:8080/dvnet", true}, {"http://localhost/dvnet", true},
            {"http://[::1]:81/", true}, {"http://streznik.example/dvnet", false}, {"HTTP://10.0.0.7/dvnet", false},
            {"http://127.0.0.1.streznik.example/", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QlMaySendPassword(QUrl(QString::fromLatin1(c.Url))), c.May) << c.Url;

    // A profile of a server far away over plain HTTP, reached through a proxy on this computer: the
    // log-in never leaves with the password.
    TClosingPort proxy;
    // The profile's proxy text takes host and port without a scheme, as in "UPORABI:proxy:3128",
    // so both are taken out of the address.
    const QString proxyAddress = QUrl(proxy.Url()).host() + QLatin1Char(':') + QString::number(QUrl(proxy.Url()).port());
    S().SetConnectionParameters(nullptr, QStringLiteral("http://streznik.example/dvnet"), QString(), QString(),
                                QStringLiteral("demo"), QStringLiteral("skrivno"), QString(),
                                QStringLiteral("UPORABI:") + proxyAddress, false, QStringLiteral("SVN"));
    QString error;
    // The inner check counts only if Login returns. The text expected below shows that it throws
    // instead, and the hit count shows that this happens before anything is sent to the proxy.
    const QString failure = Failure([&] { EXPECT_EQ(S().Login(nullptr, error), -1); });
    EXPECT_EQ(proxy.Hits(), 0) << "the log-in went out over plain HTTP";
    EXPECT_TRUE(failure.contains(QStringLiteral("povezava ni šifrirana"))) << failure.toStdString();
    // Messages may be shown or logged, so the password must not appear in one.
    EXPECT_FALSE(failure.contains(QStringLiteral("skrivno")));
}

TEST_F(QlSessionTest, FailoverToTheSecondaryAddress)
{
    QString url;
    TNewerServerFront &front = StartFront(url);
    // Relies on nothing listening on port 1 of this computer: the connection is refused at once,
    // so the test need not wait for a time limit.
    const QString dead = QStringLiteral("http://127.0.0.1:1/dvnet");
    // The dead address is the primary one, so this log-in succeeds only by going on to the
    // secondary.
    ASSERT_GT(Login(dead, url), 0);
    EXPECT_EQ(S().ServerUrl(), url);
    ASSERT_GT(Login(dead, url), 0);
    EXPECT_EQ(S().ServerUrl(), url) << "the same addresses keep the used one";
    EXPECT_EQ(front.Record().Requests.size(), 2);
    // A changed secondary address clears it: the next login starts at the primary again, and fails over
    // once to the new secondary.
    S().SetConnectionParameters(nullptr, dead, dead, QString(), QStringLiteral("demo"), QStringLiteral("demo"), QString(),
                                QStringLiteral("ZAOBIDI"), false, QString());
    EXPECT_EQ(S().ServerUrl(), QString());
    QString error;
    // With both addresses dead the log-in ends in the connection's error; it does not return -1,
    // which stands for a refusal by a server that was reached.
    EXPECT_TRUE(Failure([&] { S().Login(nullptr, error); }).contains(QStringLiteral("Unable to connect")));
}

// The failover test above cannot see attempts at its dead primary. Here the primary is a port that
// counts its connections, so a needless second attempt would show.
TEST_F(QlSessionTest, ASecondLoginGoesStraightToTheSecondaryAddress)
{
    QString url;
    TNewerServerFront &front = StartFront(url);
    TClosingPort primary;
    ASSERT_GT(Login(primary.Url(), url), 0);
    EXPECT_EQ(primary.Hits(), 1);
    EXPECT_EQ(S().ServerUrl(), url);
    // Login sets the connection parameters anew before logging in. As the addresses are the same,
    // the one in use must survive that, and the primary's count stays at 1.
    ASSERT_GT(Login(primary.Url(), url), 0);
    EXPECT_EQ(primary.Hits(), 1) << "the used address is asked first, and alone";
    EXPECT_EQ(front.Record().Requests,
              QStringList({QStringLiteral("POST /dvnet/api/dvWebApi/LogIn"), QStringLiteral("POST /dvnet/api/dvWebApi/LogIn")}));
}

TEST_F(QlSessionTest, UserLevelTakesOnlyIntegers)
{
    // Level 0 is the value after a reset. The cases depend on their order: "admin" and the empty
    // text are not integers and leave the level as it was, which is 3 only because " 3 " came
    // before them. Blanks around a number are ignored.
    EXPECT_EQ(S().UserLevel(), 0);
    const struct
    {
        const char *Text;
        int Level;
    } cases[] = {{"1", 1}, {" 3 ", 3}, {"admin", 3}, {"", 3}, {"2", 2}, {"0", 0}};
    for (const auto &c : cases) {
        S().SetUserLevel(QString::fromLatin1(c.Text));
        EXPECT_EQ(S().UserLevel(), c.Level) << c.Text;
    }
}

// Two kinds of refusal give two kinds of message. A bare 401 is reported with its number and its
// reason. For the error with a body the message is compared whole, so no status text may be put
// around it.
TEST_F(QlSessionTest, HttpFailures)
{
    QString url;
    TNewerServerFront &front = StartFront(url);
    ASSERT_GT(Login(url), 0);
    QString out;
    front.Unauthorized = 1;
    const QString unauthorized = Failure([&] { QlNewServerRequest(QStringLiteral("getScreen?ksScreenId=44"), QString(), out); });
    EXPECT_TRUE(unauthorized.contains(QStringLiteral("401")) && unauthorized.contains(QStringLiteral("Unauthorized")))
            << unauthorized.toStdString();
    front.ErrorWithBody = 1;
    EXPECT_EQ(Failure([&] { QlNewServerRequest(QStringLiteral("getScreen?ksScreenId=44"), QString(), out); }),
              QStringLiteral("Napaka strežnika: zahteva ni uspela."));
}

// A connection kept open from an earlier request may be closed by the server just as it is used
// again. Sending the request once more is allowed only while little time has passed; later the
// error goes to the caller and nothing is repeated.
TEST_F(QlSessionTest, KeepAliveFailureRetriedOnlyWithinTheWindow)
{
    QString url;
    TNewerServerFront &front = StartFront(url);
    ASSERT_GT(Login(url), 0);
    QString out;
    for (const qint64 at : {qint64(5000), qint64(25000)}) {
        int calls = 0;
        // The first reading of the clock gives 0 and each later one gives the chosen time, so the
        // exchange seems to have lasted that long without any waiting. 5000 lies within the window
        // and 25000 beyond it; the exact limit is not tested here.
        S().SetClock([&calls, at] { return calls++ == 0 ? 0 : at; });
        // The connection of the log-in is taken again and closed mid-reply.
        front.CloseMidReply = 1;
        // The record keeps growing over both rounds and holds the log-in too, so the requests of
        // this round are counted as a difference.
        const int before = int(front.Record().Requests.size());
        const QString failure =
                Failure([&] { QlNewServerRequest(QStringLiteral("action/Client.Metadata.Forms"), QString(), out); });
        const int sent = int(front.Record().Requests.size()) - before;
        if (at == 5000) {
            // The second attempt hides the broken one from the caller: two requests reach the
            // front, but no error comes out.
            EXPECT_EQ(failure, QStringLiteral("<no error>"));
            EXPECT_EQ(sent, 2) << "tried again once";
        } else {
            EXPECT_TRUE(failure.contains(QStringLiteral("kept alive"))) << failure.toStdString();
            EXPECT_EQ(sent, 1);
        }
    }
    // The clock holds a reference to a counter inside the loop, so it has to be removed before
    // TearDown flushes and resets the session.
    S().SetClock(nullptr);
}

// The second front plays the proxy and demands credentials. The first round declines the prompt
// and must end in the proxy's 407, the second accepts it and must log in.
TEST_F(QlSessionTest, ProxyAuthenticationPrompts)
{
    QString url, proxyUrl;
    StartFront(url);
    StartFront(proxyUrl, false, QString(), QStringLiteral("proxyuser"));
    const QString proxy = QUrl(proxyUrl).host() + QLatin1Char(':') + QString::number(QUrl(proxyUrl).port());
    for (const bool answer : {false, true}) {
        // Starts each round without what the session learned in the one before, so that the prompt
        // has to appear again.
        S().Reset();
        // A store of the test's own: saved credentials stay in it.
        std::map<QString, TQlProxyCredentials> saved;
        // Three functions in a fixed order: read, save, delete. Reading reports a missing entry
        // with false and leaves the credentials untouched.
        S().SetCredentialStore({[&](const QString &t, TQlProxyCredentials &c) {
                                    if (!saved.count(t))
                                        return false;
                                    c = saved[t];
                                    return true;
                                },
                                [&](const QString &t, const TQlProxyCredentials &c) { saved[t] = c; },
                                [&](const QString &t) { saved.erase(t); }});
        QStringList prompted;
        // Fills in the right credentials even when it is about to decline. The round with the
        // answer false still has to fail, which shows that credentials from a declined prompt are
        // not used.
        S().SetProxyPrompt([&](const QString &target, TQlProxyCredentials &c) {
            prompted << target;
            c.User = QStringLiteral("proxyuser");
            c.Password = QStringLiteral("proxy \"pass\"");
            return answer;
        });
        S().SetConnectionParameters(nullptr, url, QString(), QString(), QStringLiteral("demo"), QStringLiteral("demo"),
                                    QString(), QStringLiteral("UPORABI:") + proxy, false, QString());
        QString error;
        const QString failure = Failure([&] { EXPECT_GT(S().Login(nullptr, error), 0); });
        // Asked once in either round, and with the proxy's host alone, without the port.
        EXPECT_EQ(prompted, QStringList({QStringLiteral("127.0.0.1")}));
        if (answer) {
            EXPECT_EQ(failure, QStringLiteral("<no error>"));
        } else {
            EXPECT_TRUE(failure.contains(QStringLiteral("407"))) << failure.toStdString();
            // "pass" is part of the password given to the prompt; the message of the failure must
            // not repeat it.
            EXPECT_FALSE(failure.contains(QStringLiteral("pass")));
        }
    }
}

TEST_F(QlSessionTest, TlsLoginWithTheClientCertificate)
{
    MakeCertificates();
    QString url;
    StartFront(url, true, env.Path(QStringLiteral("ca.pem")));
    // The server's certificate comes from a CA the system does not know: refused until trusted.
    S().SetConnectionParameters(nullptr, url, QString(), QString(), QString(), QString(), FileText("client.sha1"),
                                QStringLiteral("ZAOBIDI"), false, QString());
    // The thumbprint has to lead to stores/MY/client.pem, where certificate and key stand
    // together. Without it the steps below would test a log-in with neither user nor certificate.
    ASSERT_TRUE(S().HasClientCertificate());
    S().SetTLS(QStringLiteral("1.2,1.3"));
    QString error;
    EXPECT_TRUE(Failure([&] { S().Login(nullptr, error); }).contains(QStringLiteral("trust"), Qt::CaseInsensitive));
    // Written in small letters while the file has capitals: thumbprints are compared without
    // regard to case. The log-in below uses the parameters set earlier, so a changed TLS setting
    // takes effect without setting the connection again.
    S().SetTLS(QStringLiteral("1.2,1.3,TrustedServerCertificates=") + FileText("server.sha1").toLower());
    const int session = S().Login(nullptr, error);
    EXPECT_GT(session, 0) << error.toStdString();
    EXPECT_TRUE(S().HasServerCertificate());
    EXPECT_TRUE(S().ServerCertificatePem().startsWith("-----BEGIN CERTIFICATE-----"));
}

// Trust must follow the thumbprint and not the name. Both certificates are self-signed for
// localhost, but each has a key of its own and therefore another thumbprint.
TEST_F(QlSessionTest, ASelfSignedServerCertificateOnlyWithItsThumbprintTrusted)
{
    const QString script = QStringLiteral(
            "set -e; cd '%1';"
            "openssl req -x509 -newkey rsa:2048 -nodes -keyout server.key -out server.pem -days 2 -subj /CN=localhost"
            " -addext subjectAltName=DNS:localhost 2>/dev/null;"
            "openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 2 -subj /CN=localhost 2>/dev/null;"
            "openssl x509 -in server.pem -noout -fingerprint -sha1 | sed 's/.*=//; s/://g' > server.sha1;"
            "openssl x509 -in other.pem -noout -fingerprint -sha1 | sed 's/.*=//; s/://g' > other.sha1;")
                                   .arg(env.Root());
    ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}), 0);
    QString url;
    StartFront(url, true);
    S().SetConnectionParameters(nullptr, url, QString(), QString(), QStringLiteral("demo"), QStringLiteral("demo"), QString(),
                                QStringLiteral("ZAOBIDI"), false, QString());
    QString error;
    // Neither the system's verdict nor another certificate's thumbprint lets it through.
    S().SetTLS(QStringLiteral("1.2,1.3"));
    EXPECT_TRUE(Failure([&] { S().Login(nullptr, error); }).contains(QStringLiteral("trust"), Qt::CaseInsensitive));
    S().SetTLS(QStringLiteral("1.2,1.3,TrustedServerCertificates=") + FileText("other.sha1"));
    EXPECT_TRUE(Failure([&] { S().Login(nullptr, error); }).contains(QStringLiteral("trust"), Qt::CaseInsensitive));
    // Its own, in small letters with a blank inside, does.
    QString own = FileText("server.sha1").toLower();
    // With the lower-case letters and the blank after the eighth digit the text differs from
    // openssl's in form only, and it must still match.
    own.insert(8, QLatin1Char(' '));
    S().SetTLS(QStringLiteral("1.2,1.3,trustedservercertificates=") + own);
    EXPECT_GT(S().Login(nullptr, error), 0) << error.toStdString();
    EXPECT_TRUE(S().HasServerCertificate());
}

// Needs no fixture, as these functions only convert between values and JSON and use neither the
// session nor a server.
TEST(QlNamedActionRecords, BytesAsBase64AndDatesAsLocalTime)
{
    // The milliseconds are there to show that they are written out: the JSON ends in 15.250 and
    // carries no zone, since the time is meant as local.
    const QDateTime local(QDate(2024, 3, 1), QTime(10, 30, 15, 250));
    const QJsonObject input = QlActionInput({{QStringLiteral("kdsDocumentVersionId"), Variant(qint32(42))},
                                             {QStringLiteral("signatureImage"), Variant(QByteArray("\x89PNG\0\xff", 6))},
                                             {QStringLiteral("findByTag"), Variant(true)},
                                             {QStringLiteral("left"), Variant(12.5)},
                                             {QStringLiteral("signed"), Variant(QDateTimeToDateTime(local))},
                                             {QStringLiteral("note"), Variant(QStringLiteral("a \"b\""))},
                                             {QStringLiteral("none"), Variant::Null()}});
    // QJsonObject keeps its keys sorted, so the expected text is in alphabetical order and not in
    // that of the input. The image is given with its length of 6 because it contains a zero byte;
    // its bytes 89 50 4E 47 00 FF become iVBORwD/.
    EXPECT_EQ(QJsonDocument(input).toJson(QJsonDocument::Compact),
              QByteArray(R"({"findByTag":true,"kdsDocumentVersionId":42,"left":12.5,"none":null,"note":"a \"b\"",)"
                         R"("signatureImage":"iVBORwD/","signed":"2024-03-01T10:30:15.250"})"));

    // Outputs: a single value, a record; dates in local time whatever zone they name.
    EXPECT_EQ(QlActionOutput("17").toInt(), 17);
    const QJsonObject out = QlActionOutput(R"({"file":"iVBORwD/","at":"2024-03-01T09:30:15Z","plain":"2024-03-01T10:30:15"})").toObject();
    EXPECT_EQ(QlActionBytes(out.value(QStringLiteral("file"))), QByteArray("\x89PNG\0\xff", 6));
    // Comparing two QDateTime values compares the instants, so this holds in whatever zone the
    // test runs. The check of timeSpec is needed besides it, to show that the result was converted
    // to local time.
    const QDateTime utc = QlActionDate(out.value(QStringLiteral("at")));
    EXPECT_EQ(utc.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(utc, QDateTime(QDate(2024, 3, 1), QTime(9, 30, 15), Qt::UTC));
    EXPECT_EQ(QlActionDate(out.value(QStringLiteral("plain"))), QDateTime(QDate(2024, 3, 1), QTime(10, 30, 15)));
    // A null is a missing value and gives an invalid date or empty bytes. Text that cannot be
    // decoded is an error instead: "not base64!" throws, and so does a reply that is XML rather
    // than JSON.
    EXPECT_FALSE(QlActionDate(QJsonValue::Null).isValid());
    EXPECT_TRUE(QlActionBytes(QJsonValue::Null).isEmpty());
    EXPECT_TRUE(Failure([] { QlActionBytes(QJsonValue(QStringLiteral("not base64!"))); }).contains(QStringLiteral("Base64")));
    EXPECT_TRUE(Failure([] { QlActionOutput("<Error/>"); }).contains(QStringLiteral("no JSON")));
}

TEST_F(QlSessionTest, FileRepliesAreReadStrictly)
{
    // Builds a reply as the reader expects it: the signature's size in four bytes, lowest first,
    // then the signature, then the object. For "sig" that is 03 00 00 00 followed by the three
    // letters.
    auto reply = [](const QByteArray &signature, const QByteArray &object) {
        QByteArray out(4, '\0');
        qToLittleEndian<qint32>(qint32(signature.size()), out.data());
        return out + signature + object;
    };
    const QByteArray header = QByteArray::fromHex("0001000000ffffffff0100000000000000");
    // The literal is split after \x05 because a hex escape takes in as many hex digits as follow,
    // and the letters a to e are hex digits.
    const QByteArray string = header + QByteArray::fromHex("0601000000") + "\x05" "abcde" + "\x0b";
    const QByteArray array = header + QByteArray::fromHex("0f010000000300000002") + "xyz" + "\x0b";
    QString signature;
    // The same function returns a text or bytes, depending on the object in the reply. The
    // signature comes back through the second argument and is empty when its size is 0.
    EXPECT_EQ(QlReadFileReply(reply(QByteArray(), string), signature).ToString(), QStringLiteral("abcde"));
    EXPECT_TRUE(signature.isEmpty());
    EXPECT_EQ(QlReadFileReply(reply("sig", array), signature).ToBytes(), QByteArray("xyz"));
    EXPECT_EQ(signature, QStringLiteral("sig"));
    // Each entry is damaged in another place, and the message must say where. The second promises
    // 3 bytes of signature, but left(5) leaves just one after the size. The third announces 255
    // bytes of data where three and an end byte follow. The last lacks nothing but its final byte.
    struct Bad
    {
        QByteArray Bytes;
        const char *Says;
    } bad[] = {
            {QByteArray("\x01\x00", 2), "cut"},
            {reply("sig", QByteArray()).left(5), "signature of 3 bytes"},
            {reply(QByteArray(), header + QByteArray::fromHex("0f01000000ff00000002") + "xyz\x0b"), "255 bytes"},
            {reply(QByteArray(), header + QByteArray::fromHex("0c01000000")), "record type 12"},
            {reply(QByteArray(), header + QByteArray::fromHex("0f010000000100000008") + "x\x0b"), "primitive type 8"},
            {reply(QByteArray(), string.left(string.size() - 1)), "cut"},
    };
    // The second call to Failure fetches the message for the report; gtest evaluates it only when
    // the check has failed.
    for (const Bad &b : bad)
        EXPECT_TRUE(Failure([&] { QlReadFileReply(b.Bytes, signature); }).contains(QLatin1String(b.Says)))
                << b.Says << " " << Failure([&] { QlReadFileReply(b.Bytes, signature); }).toStdString();
}

TEST_F(QlSessionTest, ServerCallsAgainstTheFront)
{
    QString url;
    TNewerServerFront &front = StartFront(url);
    // Blank, ampersand and hash have a meaning of their own in an address, so the file is found
    // only if its name is sent encoded. The signature is taken from the .sig file beside it.
    env.WriteFile(QStringLiteral("files/a & b #1.txt"), "content");
    env.WriteFile(QStringLiteral("files/a & b #1.txt.sig"), "signed");
    front.SetFilesFolder(env.Path(QStringLiteral("files")));
    ASSERT_GT(Login(url), 0);
    QString signature;
    EXPECT_EQ(QlServerGetFile(QStringLiteral("a & b #1.txt"), signature).ToBytes(), QByteArray("content"));
    EXPECT_EQ(signature, QStringLiteral("signed"));

    // Empties the record so that positions 0, 1 and 2 below are the three code requests. value()
    // gives an empty text for a missing position, so a request never sent fails the check and does
    // not crash the test.
    front.ClearRecord();
    EXPECT_FALSE(QlGetBarcode(QStringLiteral("Code128"), QStringLiteral("A&B C"), 200, 80, QStringLiteral("png")).isEmpty());
    EXPECT_TRUE(front.Record().Requests.value(0).endsWith(
            QStringLiteral("GetBarcode?codeType=Code128&value=A%26B%20C&width=200&height=80&format=png")))
            << front.Record().Requests.value(0).toStdString();
    // The parentheses are left out before the text is encoded: "SI56 (0123)" goes as the Base64 of
    // "SI56 0123", which is U0k1NiAwMTIz.
    QlGetQrCode(QStringLiteral("SI56 (0123)"), 100, 100, QStringLiteral("png"));
    EXPECT_TRUE(front.Record().Requests.value(1).contains(
            QStringLiteral("base64Value=") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(QByteArray("SI56 0123").toBase64())))))
            << front.Record().Requests.value(1).toStdString();
    // A text in this XML form is read as settings. Those it does not name are still sent, as empty
    // parameters, and only the level M has a value.
    QlGetQrCode(QStringLiteral("<QrCodeSettings><Value>x</Value><ErrorCorrectionLevel>M</ErrorCorrectionLevel></QrCodeSettings>"),
                100, 100, QStringLiteral("png"));
    EXPECT_TRUE(front.Record().Requests.value(2).contains(QStringLiteral("&version=&eci=&fnc1=&errorCorrectionLevel=M")))
            << front.Record().Requests.value(2).toStdString();

    // Ten tracked requests in a second: one report of ten items.
    QlFlushRequestTimes();
    // Comes after the flush, so that neither the times of the requests above nor their report
    // enter the counts below.
    front.ClearRecord();
    QString out;
    for (int i = 0; i < 10; ++i)
        QlNewServerRequest(QStringLiteral("action/Client.Metadata.Forms"), QString(), out);
    QlFlushRequestTimes();
    EXPECT_EQ(front.Record().RequestTimeReports, 1);
    EXPECT_EQ(front.Record().RequestTimeItems, QList<int>({10}));
}

// A reset (log-off, a new connection) while another thread's exchange waits for its reply: the exchange keeps
// the connection share it began with until its handle is gone, and the share is freed once, after it.
TEST_F(QlSessionTest, AResetWhileAnExchangeWaitsLeavesItsShareUntilItEnds)
{
    // A listener that takes the connection and never answers.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // The port is left at zero so that the system picks a free one, which getsockname then reads
    // back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // The system completes connections for a listening socket without accept being called, so the
    // client can connect and send its request and then waits for a reply that never comes.
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const QString url = QStringLiteral("http://127.0.0.1:%1/dvnet/wait").arg(ntohs(address.sin_port));

    // Read by this thread while the other one writes it, hence atomic. The failure text is a plain
    // QString and may be read only after the join.
    std::atomic<bool> ended{false};
    QString failure;
    std::thread exchange([&] {
        TQlHttpSettings settings;
        // Ends the exchange by itself after 1.5 seconds, since no reply will; without a limit the
        // join could wait far longer.
        settings.TimeoutMs = 1500;
        const QByteArray body("x");
        // Caught inside the thread, because an exception that leaves a thread's function ends the
        // whole process.
        failure = Failure([&] { S().Request(url, &body, settings); });
        ended = true;
    });
    // Gives the exchange time to connect and start waiting, well inside its 1500 ms. The check
    // after it makes sure that the Reset really falls into a running exchange.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(ended.load());
    S().Reset();
    // The listener is closed only after the join: closing it earlier would break the connection
    // and end the exchange for another reason.
    exchange.join();
    ::close(listener);
    EXPECT_NE(failure, QStringLiteral("<no error>"));
    // The session goes on with its new share.
    QString front;
    StartFront(front);
    EXPECT_GT(Login(front), 0);
}
