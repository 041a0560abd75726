/*
 * Runs the client's TkWebConnection against a TAppServer and TGateway living in the test process,
 * over a loopback port. Start brings both up and points web at them, Exchange makes one open, call
 * and close through web, and Message turns the exception of such a call into a text to compare.
 * Two tests do without Start: the one for the connect limit, which uses a bare socket as its host,
 * and the one for URL handling. MakeCertificates has to run before a Start with TLS, since Start
 * hands the gateway the files it writes.
 */
#include "Client/helpers/kStringCipher.h"
#include "Client/transport/wire/kPayload.h"
#include "Client/transport/kWebConnection.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/Gateway.h"
#include "tests/support/TestEnvironment.h"

#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// One exchange as the request pipeline makes it: open, ServerRequest, close.
QString Exchange(TkWebConnection &web, const QString &requestXml)
{
    // Stands outside the try, so an Open that throws goes straight to the caller without the Close
    // below.
    web.Open();
    QString text;
    try {
        const Variant request = EncodePayload(requestXml, false, false, true, nullptr, 5);
        Variant reply;
        DispatchCall(*web.AppServer().ToDispatch(), QStringLiteral("ServerRequest"), {request, Variant::Ref(reply)});
        bool compressed = false, encrypted = false;
        quint8 kind = 0;
        // DecodePayload reports a failure through its result. Throwing here sends it down the same
        // path as a failed call, so web is closed for it too.
        if (DecodePayload(reply, text, 0, nullptr, compressed, encrypted, kind) != 0)
            throw Exception(QStringLiteral("decode failed"));
    } catch (...) {
        // The tests use one web for several exchanges, so a failed one must not leave it open for
        // the next. The bare throw keeps the exception's type, which Message relies on to catch
        // it.
        web.Close();
        throw;
    }
    web.Close();
    return text;
}

// Returns the text of the Exception that f throws. A call that goes through gives "<no error>", so
// a comparison with an expected text fails and shows why. An exception of another type is not
// caught here and reaches the test itself.
QString Message(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

// The password travels enciphered with the key both sides read from the same setting.
QString LoginRequestWith(const QString &password)
{
    QString cipher;
    EncryptText(password, cipher);
    return QStringLiteral("<Request><Header/><Body><kuaRequestTypeId>101</kuaRequestTypeId><kuaSessionId>-1</kuaSessionId>"
                          "<LoginUsername>demo</LoginUsername><LoginPassword>%1</LoginPassword></Body></Request>")
            .arg(cipher);
}

class LoopbackTest : public TempEnvTest
{
protected:
    // With clientCa set, the gateway also wants a certificate from the client and accepts those
    // issued by that CA. The log-in request is built here too, because it depends on the cipher
    // key.
    void Start(bool tls = false, const QString &clientCa = QString())
    {
        // Has to come before LoginRequestWith, which enciphers the password with this key.
        env.SetEnv("DV_STRING_CIPHER_KEY", "loopback test key");
        LoginRequest = LoginRequestWith(QStringLiteral("demo"));
        server = std::make_unique<TAppServer>(env.Path(QStringLiteral("app.db")));
        gateway = std::make_unique<TGateway>(*server);
        if (tls)
            gateway->EnableTls(env.Path(QStringLiteral("server.pem")), env.Path(QStringLiteral("server.key")), clientCa);
        // Port 0 lets the system pick a free port, so test runs side by side do not collide.
        // Listen returns the port it got, and the URL below is made from it.
        port = gateway->Listen(QStringLiteral("127.0.0.1"), 0);
        ASSERT_GT(port, 0);
        gateway->Start();
        web.ServerName = QString::fromLatin1(TAppServer::ProgID);
        web.InternetTimeout = 10;
        web.SetURL(QStringLiteral("%1://%2:%3/scripts/httpsrvr.dll")
                           .arg(tls ? QStringLiteral("https") : QStringLiteral("http"),
                                tls ? QStringLiteral("localhost") : QStringLiteral("127.0.0.1"))
                           .arg(port));
    }
    void TearDown() override
    {
        // The client closes first, while the gateway can still answer it. The gateway is null in
        // the tests that never call Start.
        web.Close();
        if (gateway)
            gateway->Stop();
    }
    // A test CA, a server certificate for localhost and a client certificate from the same CA.
    void MakeCertificates(const QString &prefix = QString())
    {
        // set -e ends the script at the first command that fails, so the exit code checked below
        // covers all of them. The prefix goes only to the CA's files: server.* and client.* keep
        // their names, so a second call replaces them with ones issued by the new CA.
        const QString script = QStringLiteral(
                "set -e; cd '%1';"
                "openssl req -x509 -newkey rsa:2048 -nodes -keyout %2ca.key -out %2ca.pem -days 2 -subj /CN=DvTestCA"
                " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=keyCertSign,cRLSign 2>/dev/null;"
                "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=localhost 2>/dev/null;"
                "printf 'subjectAltName=DNS:localhost\\n' > san.ext;"
                "openssl x509 -req -in server.csr -CA %2ca.pem -CAkey %2ca.key -CAcreateserial -out server.pem -days 2"
                " -extfile san.ext 2>/dev/null;"
                "openssl req -newkey rsa:2048 -nodes -keyout client.key -out client.csr -subj /CN=DvClient 2>/dev/null;"
                "openssl x509 -req -in client.csr -CA %2ca.pem -CAkey %2ca.key -CAcreateserial -out client.pem -days 2"
                " 2>/dev/null;"
                "openssl pkcs12 -export -in client.pem -inkey client.key -out client.p12 -passout pass:secret;")
                                       .arg(env.Root(), prefix);
        ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}), 0);
    }

    // The gateway is built on the server and declared after it, so it is destroyed first, members
    // going in reverse order.
    std::unique_ptr<TAppServer> server;
    std::unique_ptr<TGateway> gateway;
    TkWebConnection web;
    int port = 0;
    QString LoginRequest;
};

} // namespace

TEST_F(LoopbackTest, RequestGoesOutThroughFourPostsAndComesBack)
{
    Start();
    const QString reply = Exchange(web, LoginRequest);
    EXPECT_TRUE(reply.contains(QStringLiteral("<Request>"))) << reply.toStdString();
    EXPECT_FALSE(reply.contains(QStringLiteral("<kuaSessionId>-1</kuaSessionId>"))) << reply.toStdString();
    EXPECT_FALSE(reply.contains(QStringLiteral("<MsgType>"))) << reply.toStdString();
    // Read before the second exchange, which would add its own posts to the count.
    EXPECT_EQ(gateway->Posts.load(), 4); // create, get-ids, invoke, free
    // The object made by Open must be gone once Exchange has closed the connection.
    EXPECT_EQ(gateway->LiveObjects(), 0);
    // wrong password: no session, an error message
    const QString refused = Exchange(web, LoginRequestWith(QStringLiteral("nope")));
    EXPECT_TRUE(refused.contains(QStringLiteral("<kuaSessionId>-1</kuaSessionId>")));
    EXPECT_TRUE(refused.contains(QStringLiteral("<MsgType>1</MsgType>")));
}

TEST_F(LoopbackTest, UnknownRequestTypeGetsAnErrorMessage)
{
    Start();
    const QString reply = Exchange(
            web, QStringLiteral("<Request><Body><kuaRequestTypeId>9999</kuaRequestTypeId></Body></Request>"));
    // An unsupported type is answered with an ordinary reply that carries the message, so Exchange
    // returns it and does not throw.
    EXPECT_TRUE(reply.contains(QStringLiteral("Request type 9999 is not supported"))) << reply.toStdString();
    // a text that is not a request document is an exception of the call, not a crash of the server
    EXPECT_FALSE(Message([&] { Exchange(web, QStringLiteral("<!DOCTYPE x [<!ENTITY a 'b'>]><Request/>")); })
                         .isEmpty());
    EXPECT_TRUE(Exchange(web, LoginRequest).contains(QStringLiteral("<Request>")));
}

TEST_F(LoopbackTest, ReplyKindsTheServerChooses)
{
    Start();
    for (const auto &[kind, compress] : std::vector<std::pair<int, bool>>{{0, false}, {1, false}, {2, true}, {3, false},
                                                                          {4, true}, {5, true}}) {
        SCOPED_TRACE(kind);
        // The kind changes between exchanges on a running server. Exchange passes DecodePayload
        // the same arguments each time, so the client has to find out from the reply itself how to
        // unpack it.
        server->SetReplyKind(quint8(kind), compress);
        EXPECT_TRUE(Exchange(web, LoginRequest).contains(QStringLiteral("<kuaSessionId>")));
    }
}

TEST_F(LoopbackTest, FaultsTheClientSurvives)
{
    Start();
    // All the faults run against one web, so every step also checks that the failure before it
    // left the connection fit to open again.
    gateway->Fault = TGatewayFault::Status500;
    EXPECT_EQ(Message([&] { Exchange(web, LoginRequest); }), QStringLiteral("Internal Server Error (500)"));
    gateway->Fault = TGatewayFault::Html;
    EXPECT_EQ(Message([&] { Exchange(web, LoginRequest); }), QStringLiteral("Neveljaven paket podatkov"));
    // A reply cut short says how much of it came.
    gateway->Fault = TGatewayFault::Truncated;
    EXPECT_EQ(Message([&] { Exchange(web, LoginRequest); }),
              QStringLiteral("Povezava s strežnikom se je prekinila po 8 od 16 bajtov odgovora."));
    // Unlike the faults before it, this one must not be noticed by the caller: the log-in has to
    // succeed.
    gateway->Fault = TGatewayFault::Pieces;
    EXPECT_TRUE(Exchange(web, LoginRequest).contains(QStringLiteral("<kuaSessionId>")));
    gateway->Fault = TGatewayFault::Slow;
    // The reply is held back for 3500 ms while the client waits 1 second, so the client gives up
    // first by a wide margin.
    gateway->SlowMilliseconds = 3500;
    web.InternetTimeout = 1;
    const QString timedOut = Message([&] { Exchange(web, LoginRequest); });
    EXPECT_EQ(timedOut, QStringLiteral("Strežnik v dovoljenem času ni odgovoril"));
    gateway->Fault = TGatewayFault::None;
    // Puts back the limit set by Start; otherwise the closing log-in would have only 1 second.
    web.InternetTimeout = 10;
    EXPECT_TRUE(Exchange(web, LoginRequest).contains(QStringLiteral("<kuaSessionId>")));
}

// A host that takes no connection (its queue full, the way a server machine that is off answers nothing)
// fails after the connect limit, not after the receive time-out of an hour.
TEST_F(LoopbackTest, AHostThatTakesNoConnectionFailsAtTheConnectLimit)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still 0 here, so the system picks the port. getsockname below writes it into
    // address, which both the connects and the URL need.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    // One connection fills the queue, which is never accepted from: further connections get no answer.
    std::vector<int> waiting;
    for (int i = 0; i < 2; ++i) {
        // Non-blocking, because a connect that the full queue leaves unanswered would otherwise
        // hold up the test itself.
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address);
        waiting.push_back(s);
    }
    web.ServerName = QString::fromLatin1(TAppServer::ProgID);
    web.SetURL(QStringLiteral("http://127.0.0.1:%1/scripts/httpsrvr.dll").arg(ntohs(address.sin_port)));
    // The two limits are far apart on purpose: if the connect phase waited for the receive limit,
    // this test would hang for an hour and not end after about 1 second.
    web.InternetTimeout = 3600;
    web.ConnectTimeout = 1;
    const QString failure = Message([&] { Exchange(web, QStringLiteral("<Request/>")); });
    EXPECT_EQ(failure, QStringLiteral("Strežnik v dovoljenem času ni odgovoril"));
    for (int s : waiting)
        close(s);
    // The listener stays open until the exchange is over. With it closed, the system would refuse
    // the connection at once, and the connect limit would not be tested.
    close(listener);
}

TEST_F(LoopbackTest, UrlHandling)
{
    web.SetURL(QStringLiteral("https://host.example:8443/scripts/httpsrvr.dll"));
    EXPECT_EQ(web.URLScheme(), INTERNET_SCHEME_HTTPS);
    EXPECT_EQ(web.URLHost(), QStringLiteral("host.example"));
    EXPECT_EQ(web.URLPort(), 8443);
    EXPECT_EQ(web.URLSite(), QStringLiteral("/scripts/httpsrvr.dll"));
    EXPECT_EQ(Message([&] { web.SetURL(QStringLiteral("ftp://host/x")); }),
              QStringLiteral("URL must be in the form \"https://server.example.com/scripts/httpsrvr.dll\""));
    // The refused ftp address must leave the earlier URL in place.
    EXPECT_EQ(web.URL(), QStringLiteral("https://host.example:8443/scripts/httpsrvr.dll"));
    web.SetURL(QStringLiteral("http://h/scripts/httpsrvr.dll"));
    // No port is given in the URL, so the scheme's default applies.
    EXPECT_EQ(web.URLPort(), 80);
    web.SetURL(QString());
    web.ServerName = QStringLiteral("X");
    EXPECT_EQ(Message([&] { web.Open(); }), QStringLiteral("URL required"));
    // The URL is still empty from above, so both settings are now missing. The message about the
    // name shows that Open checks it before the URL.
    web.ServerName.clear();
    EXPECT_EQ(Message([&] { web.Open(); }),
              QStringLiteral("Cannot connect, WebConnection must contain a valid ServerName or ServerGUID"));
}

TEST_F(LoopbackTest, HttpsWithTestCa)
{
    MakeCertificates();
    Start(true);
    // without the test CA the peer is not trusted
    EXPECT_EQ(Message([&] { Exchange(web, LoginRequest); }),
              QStringLiteral("Izdajatelj potrdila strežnika ni veljaven ali ni pravi"));
    // The same server and the same request now succeed; only the CA file has changed.
    web.CACertificateFile = env.Path(QStringLiteral("ca.pem"));
    EXPECT_TRUE(Exchange(web, LoginRequest).contains(QStringLiteral("<kuaSessionId>")));
    EXPECT_EQ(web.GetServerCert(), 2) << web.ErrorMsg.toStdString();
    // These are the names MakeCertificates puts into the server certificate and its CA.
    EXPECT_TRUE(web.ServerSSLCertSubject.contains(QStringLiteral("localhost")));
    EXPECT_TRUE(web.ServerSSLCertIssuer.contains(QStringLiteral("DvTestCA")));
}

TEST_F(LoopbackTest, ClientCertificateOnDemandIsBounded)
{
    MakeCertificates();
    // The gateway trusts the CA that issued client.pem, so the client is refused only for as long
    // as it offers no certificate.
    Start(true, env.Path(QStringLiteral("ca.pem")));
    web.CACertificateFile = env.Path(QStringLiteral("ca.pem"));
    EXPECT_EQ(Message([&] { Exchange(web, LoginRequest); }), QStringLiteral("The server requires a client certificate."));
    web.SetClientCertificate(env.Path(QStringLiteral("client.p12")), QStringLiteral("secret"));
    EXPECT_TRUE(Exchange(web, LoginRequest).contains(QStringLiteral("<kuaSessionId>")));
    // The same certificate and key as in client.p12, this time as two PEM files. The key was
    // written without encryption, so the password is empty.
    web.SetClientCertificate(env.Path(QStringLiteral("client.pem")), QString(), env.Path(QStringLiteral("client.key")));
    EXPECT_TRUE(Exchange(web, LoginRequest).contains(QStringLiteral("<kuaSessionId>")));
}

TEST_F(LoopbackTest, ClientCertificateTheServerRefuses)
{
    MakeCertificates();
    // the server trusts only another CA: the client's certificate is offered once and then refused
    MakeCertificates(QStringLiteral("other"));
    // A third, self-signed certificate that issued neither client.pem nor server.pem. As the
    // gateway's only client CA, it makes the refusal certain.
    ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/sh"),
                                {QStringLiteral("-c"), QStringLiteral("cd '%1' && openssl req -x509 -newkey rsa:2048 -nodes "
                                                                      "-keyout x.key -out trusted.pem -days 2 -subj /CN=Other "
                                                                      "2>/dev/null").arg(env.Root())}),
              0);
    Start(true, env.Path(QStringLiteral("trusted.pem")));
    // The second MakeCertificates call replaced server.pem with one issued by otherca. The client
    // must trust that CA, or it would reject the server before its own certificate came into
    // question.
    web.CACertificateFile = env.Path(QStringLiteral("otherca.pem"));
    web.SetClientCertificate(env.Path(QStringLiteral("client.p12")), QStringLiteral("secret"));
    EXPECT_TRUE(Message([&] { web.Open(); }).startsWith(QStringLiteral("The server refused the client certificate.")));
    // One first send plus the resends the constant allows: the client stops there and does not
    // offer a refused certificate without end.
    EXPECT_EQ(web.LastSendAttempts(), 1 + TkWebConnection::kMaxClientCertResends);
}
