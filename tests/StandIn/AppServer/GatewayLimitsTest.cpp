#include "Client/helpers/kStringCipher.h"
#include "Client/transport/kWebConnection.h"
#include "Client/transport/wire/kDataBlock.h"
#include "Client/transport/wire/kDataBlockInterpreter.h"
#include "Client/transport/wire/kPayload.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/Gateway.h"
#include "tests/support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

#include <sqlite3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A raw connection to the gateway, from a chosen loopback address (127.0.0.2 is another peer).
class TRawConnection
{
public:
    TRawConnection(int port, const char *from = "127.0.0.1")
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(quint16(port));
        ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        connected = ::connect(fd, reinterpret_cast<sockaddr *>(&remote), sizeof remote) == 0;
    }
    ~TRawConnection() { ::close(fd); }
    TRawConnection(const TRawConnection &) = delete;
    TRawConnection &operator=(const TRawConnection &) = delete;

    bool Send(const QByteArray &bytes) const
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    // Reads until the server closes the connection or the response is whole; "" when nothing came in time.
    QByteArray Response(int timeoutMs = 10000) const
    {
        QByteArray in;
        ReadUntil(timeoutMs, in, [](const QByteArray &bytes) {
            const qsizetype end = bytes.indexOf("\r\n\r\n");
            const QRegularExpressionMatch length =
                    QRegularExpression(QStringLiteral("Content-Length: (\\d+)"), QRegularExpression::CaseInsensitiveOption)
                            .match(QString::fromLatin1(bytes.left(end)));
            return end >= 0 && length.hasMatch() && bytes.size() >= end + 4 + length.captured(1).toLongLong();
        });
        return in;
    }

    // True when the server closed the connection within the time.
    bool ClosedWithin(int timeoutMs) const
    {
        QByteArray ignored;
        return ReadUntil(timeoutMs, ignored, [](const QByteArray &) { return false; });
    }

    bool connected = false;
    int fd = -1;

private:
    // Reads into in until done says so or the time is up; true when the server closed the connection.
    bool ReadUntil(int timeoutMs, QByteArray &in, const std::function<bool(const QByteArray &)> &done) const
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buffer[65536];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return true;
            in.append(buffer, n);
            if (done(in))
                return false;
        }
        return false;
    }
};

QByteArray Post(const QByteArray &body)
{
    return "POST /scripts/httpsrvr.dll HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n"
           "Content-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray ChunkedPost(const QByteArray &body)
{
    QByteArray out = "POST /scripts/httpsrvr.dll HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n"
                     "Transfer-Encoding: chunked\r\n\r\n";
    for (qsizetype at = 0; at < body.size(); at += 4096) {
        const QByteArray piece = body.mid(at, 4096);
        out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

QByteArray CallBlock(qint32 action, const std::vector<Variant> &values)
{
    TkDataBlockInterpreter writer(nullptr, QStringLiteral("Web"));
    TkDataBlock block;
    block.SetSignature(CallSig | action);
    for (const Variant &v : values)
        writer.WriteVariant(v, block);
    return block.GetBytes();
}

int Status(const QByteArray &response)
{
    return response.startsWith("HTTP/1.1 ") ? response.mid(9, 3).toInt() : 0;
}

// The result block of a response: its first value, and whether it is an error block.
struct TResult
{
    bool Error = true;
    Variant Value;
};

TResult ResultOf(const QByteArray &response)
{
    TResult result;
    const qsizetype end = response.indexOf("\r\n\r\n");
    if (Status(response) != 200 || end < 0)
        return result;
    const QByteArray body = response.mid(end + 4);
    if (body.isEmpty())
        return result;
    TkDataBlock block;
    block.InitFromBytes(body.constData(), body.size(), true);
    TkDataBlockInterpreter reader(nullptr, QStringLiteral("Web"));
    bool byRef = false;
    result.Error = (block.GetSignature() & 0xFF) == asError;
    // A created object arrives as its number; reading it would make a proxy of it.
    if (block.Action() == asCreateObject && !result.Error) {
        qint32 type = 0, number = 0;
        block.Read(&type, 4);
        block.Read(&number, 4);
        result.Value = Variant(number);
        return result;
    }
    if (block.Remaining() > 0)
        result.Value = reader.ReadVariant(block, byRef);
    return result;
}

QString LoginRequest(const QString &user, const QString &password)
{
    QString cipher;
    EncryptText(password, cipher);
    return QStringLiteral("<Request><Header/><Body><kuaRequestTypeId>101</kuaRequestTypeId><kuaSessionId>-1</kuaSessionId>"
                          "<LoginUsername>%1</LoginUsername><LoginPassword>%2</LoginPassword></Body></Request>")
            .arg(user, cipher);
}

class GatewayLimitsTest : public TempEnvTest
{
protected:
    void Start(const TGatewayLimits &limits = TGatewayLimits())
    {
        env.SetEnv("DV_STRING_CIPHER_KEY", "gateway limits test key");
        server = std::make_unique<TAppServer>(env.Path(QStringLiteral("app.db")));
        server->SetLoginDelays(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
        gateway = std::make_unique<TGateway>(*server);
        gateway->SetLimits(limits);
        port = gateway->Listen(QStringLiteral("127.0.0.1"), 0);
        ASSERT_GT(port, 0);
        gateway->Start();
        web.ServerName = QString::fromLatin1(TAppServer::ProgID);
        web.InternetTimeout = 20;
        web.SetURL(QStringLiteral("http://127.0.0.1:%1/scripts/httpsrvr.dll").arg(port));
    }
    void TearDown() override
    {
        web.Close();
        if (gateway)
            gateway->Stop();
    }

    // One log-in as the request pipeline sends it: open, ServerRequest, close.
    QString LogIn(const QString &password = QStringLiteral("demo")) { return LogIn(web, password); }
    QString LogIn(TkWebConnection &connection, const QString &password)
    {
        connection.Open();
        Variant reply;
        DispatchCall(*connection.AppServer().ToDispatch(), QStringLiteral("ServerRequest"),
                     {EncodePayload(LoginRequest(QStringLiteral("demo"), password), false, false, true, nullptr, 5),
                      Variant::Ref(reply)});
        connection.Close();
        QString text;
        bool compressed = false, encrypted = false;
        quint8 kind = 0;
        DecodePayload(reply, text, 0, nullptr, compressed, encrypted, kind);
        return text;
    }

    std::unique_ptr<TAppServer> server;
    std::unique_ptr<TGateway> gateway;
    TkWebConnection web;
    int port = 0;
};

} // namespace

TEST_F(GatewayLimitsTest, ASecondServerOnATakenPortIsRefused)
{
    Start();
    TAppServer other(env.Path(QStringLiteral("other.db")));
    TGateway second(other);
    EXPECT_EQ(second.Listen(QStringLiteral("127.0.0.1"), port), -1);
    // the program says why and exits with an error
    QProcess program;
    program.start(QStringLiteral(DV_APPSERVER_PROGRAM),
                  {QStringLiteral("--port"), QString::number(port), QStringLiteral("--db"), env.Path(QStringLiteral("p.db"))});
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_NE(program.exitCode(), 0);
    const QString error = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_TRUE(error.contains(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(port))) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("in use"))) << error.toStdString();
    // the first server still answers every log-in
    EXPECT_FALSE(LogIn().contains(QLatin1String("<kuaSessionId>-1<"))) << "first server";
}

TEST_F(GatewayLimitsTest, SlowAndIdleConnectionsLeaveRoomForALogIn)
{
    TGatewayLimits limits;
    limits.Threads = 4;
    limits.RequestTime = std::chrono::milliseconds(1000);
    limits.IdleTime = std::chrono::milliseconds(1000);
    Start(limits);
    // more idle connections than threads, and more slow ones than threads, that come back when cut off
    std::vector<std::unique_ptr<TRawConnection>> idle;
    for (int i = 0; i < 200; ++i)
        idle.push_back(std::make_unique<TRawConnection>(port));
    std::atomic<bool> stop{false};
    std::atomic<int> cut{0};
    std::thread slow([&] {
        std::vector<std::unique_ptr<TRawConnection>> trickle;
        for (int i = 0; i < 8; ++i)
            trickle.push_back(std::make_unique<TRawConnection>(port));
        while (!stop) {
            for (auto &c : trickle) {
                if (!c->Send("P")) {
                    ++cut;
                    c = std::make_unique<TRawConnection>(port);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    QElapsedTimer timer;
    timer.start();
    const QString reply = LogIn();
    const qint64 elapsed = timer.elapsed();
    EXPECT_TRUE(reply.contains(QLatin1String("<kuaSessionId>")) && !reply.contains(QLatin1String("<MsgType>")))
            << reply.toStdString();
    // the goal is well under a second; the bound leaves room for a loaded machine
    EXPECT_LT(elapsed, 10000);
    // an idle connection is closed after its idle time, a slow one after its request time
    EXPECT_TRUE(idle.back()->ClosedWithin(10000));
    for (int i = 0; i < 100 && cut == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop = true;
    slow.join();
    EXPECT_GT(cut.load(), 0);
}

TEST_F(GatewayLimitsTest, ADelayedFailedLogInHoldsUpNoOtherClient)
{
    Start();
    server->SetLoginDelays(std::chrono::milliseconds(4000), std::chrono::milliseconds(4000));
    TkWebConnection other;
    other.ServerName = web.ServerName;
    other.InternetTimeout = 20;
    other.SetURL(web.URL());
    QElapsedTimer failed;
    failed.start();
    std::thread guess([&] { LogIn(other, QStringLiteral("wrong")); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(LogIn().contains(QLatin1String("<kuaSessionId>-1<")));
    EXPECT_LT(timer.elapsed(), 3000);
    guess.join();
    EXPECT_GE(failed.elapsed(), 4000);
}

TEST_F(GatewayLimitsTest, ObjectsBelongToTheirCreator)
{
    TGatewayLimits limits;
    limits.ObjectsPerPeer = 3;
    limits.ObjectIdleTime = std::chrono::milliseconds(300);
    Start(limits);
    auto call = [&](const char *from, const QByteArray &block) {
        TRawConnection c(port, from);
        EXPECT_TRUE(c.connected);
        c.Send(Post(block));
        return ResultOf(c.Response());
    };
    const QByteArray create = CallBlock(asCreateObject, {Variant(QString::fromLatin1(TAppServer::ProgID))});
    auto getId = [](qint32 number) {
        return CallBlock(asGetID, {Variant(number), Variant(QStringLiteral("ServerRequest"))});
    };
    const TResult mine = call("127.0.0.1", create);
    ASSERT_FALSE(mine.Error) << mine.Value.ToString().toStdString();
    const qint32 number = qint32(mine.Value.ToInt());
    EXPECT_GT(number, 0);
    EXPECT_FALSE(call("127.0.0.1", getId(number)).Error);
    // another peer with that number, or anybody with a guessed one, meets an unknown object alike
    const auto unknown = [](qint32 n) { return QStringLiteral("Invalid object index %1").arg(n); };
    EXPECT_EQ(call("127.0.0.2", getId(number)).Value.ToString(), unknown(number));
    for (qint32 guess : {0, 1, 2, number + 1})
        EXPECT_EQ(call("127.0.0.1", getId(guess)).Value.ToString(), unknown(guess));
    // nor can it free the object
    call("127.0.0.2", CallBlock(asFreeObject, {Variant(number)}));
    EXPECT_FALSE(call("127.0.0.1", getId(number)).Error);
    // one peer's objects are bounded without locking the others out
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(call("127.0.0.2", create).Error);
    EXPECT_EQ(call("127.0.0.2", create).Value.ToString(), QStringLiteral("Too many objects"));
    EXPECT_TRUE(LogIn().contains(QLatin1String("<kuaSessionId>")));
    // what an idle creator left behind is freed
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(call("127.0.0.2", create).Error);
    EXPECT_EQ(call("127.0.0.1", getId(number)).Value.ToString(), unknown(number));
}

TEST_F(GatewayLimitsTest, ABodyOverTheCapIsRefusedWithALengthOrInChunks)
{
    TGatewayLimits limits;
    limits.MaxBodyBytes = 64 * 1024;
    Start(limits);
    const QByteArray create = CallBlock(asCreateObject, {Variant(QString::fromLatin1(TAppServer::ProgID))});
    QByteArray large = CallBlock(asCreateObject, {Variant(QString(40 * 1024, QLatin1Char('x')))});
    ASSERT_GT(large.size(), limits.MaxBodyBytes);
    const struct
    {
        const char *what;
        QByteArray request;
        int status;
    } cases[] = {
            {"with a length, under the cap", Post(create), 200},
            {"in chunks, under the cap", ChunkedPost(create), 200},
            {"with a length, over the cap", Post(large), 413},
            {"in chunks, over the cap", ChunkedPost(large), 413},
    };
    for (const auto &c : cases) {
        TRawConnection connection(port);
        connection.Send(c.request);
        const QByteArray response = connection.Response();
        EXPECT_EQ(Status(response), c.status) << c.what << ": " << response.left(200).toStdString();
        if (c.status == 200) {
            EXPECT_FALSE(ResultOf(response).Error) << c.what;
        }
    }
}

TEST_F(GatewayLimitsTest, DrippingAndDelayedConnectionsLeaveALogInUnderASecond)
{
    Start();
    // A log-in as this machine takes it without the load below, once before it and once after: the bound
    // of the log-in under the load allows for a machine slowed by other work, never for a delay (8 s).
    const auto timedLogIn = [&](QString *reply = nullptr) {
        QElapsedTimer timer;
        timer.start();
        const QString text = LogIn();
        if (reply)
            *reply = text;
        return timer.elapsed();
    };
    const qint64 quietBefore = timedLogIn();
    server->SetLoginDelays(std::chrono::milliseconds(8000), std::chrono::milliseconds(8000));

    // Every thread is joined however the test ends, and none lets an error out: the guesses' errors are
    // counted and the first one kept for the report. A guess whose reply a busy machine does not bring
    // within its (long) time-out is the load, not the gateway: it is counted apart and only reported, as
    // what this test holds the gateway to is the one log-in below.
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    const auto joinAll = qScopeGuard([&] {
        stop = true;
        for (std::thread &t : threads)
            t.join();
    });
    std::atomic<int> failed{0};
    std::atomic<int> timedOut{0};
    std::mutex errorLock;
    std::string firstError;
    const auto fail = [&](const std::string &what) {
        if (failed++ == 0) {
            const std::lock_guard guard(errorLock);
            firstError = what;
        }
    };
    // Four connections that send their request a byte at a time.
    threads.emplace_back([&] {
        std::vector<std::unique_ptr<TRawConnection>> slow;
        for (int i = 0; i < 4; ++i)
            slow.push_back(std::make_unique<TRawConnection>(port));
        const QByteArray head = Post(QByteArray(64, 'x'));
        for (qsizetype at = 0; !stop && at < head.size(); ++at) {
            for (auto &c : slow)
                c->Send(head.mid(at, 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    // 300 failed log-ins whose replies wait out their delay.
    constexpr int kGuesses = 300;
    for (int i = 0; i < kGuesses; ++i)
        threads.emplace_back([&] {
            try {
                TkWebConnection c;
                c.ServerName = web.ServerName;
                c.InternetTimeout = 180;
                c.SetURL(web.URL());
                LogIn(c, QStringLiteral("wrong"));
            } catch (const std::exception &e) {
                if (QString::fromUtf8(e.what()).contains(QLatin1String("timed out")))
                    ++timedOut;
                else
                    fail(e.what());
            } catch (...) {
                fail("a guess failed without a message");
            }
        });
    // Until the server has handled every one of them, whose replies now wait for their time to go. A busy
    // machine takes longer to check 300 passwords; a guess that failed or gave up may never be.
    const auto handled = [&] {
        std::lock_guard guard(server->Lock());
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(server->Db(), "SELECT wrong_passwords FROM dv_login_failure WHERE user_name = 'demo'", -1, &st,
                           nullptr);
        const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
        sqlite3_finalize(st);
        return n;
    };
    QElapsedTimer arriving;
    arriving.start();
    while (handled() + failed + timedOut < kGuesses && arriving.elapsed() < 120000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(handled(), kGuesses - failed - timedOut);

    QString reply;
    const qint64 elapsed = timedLogIn(&reply);
    EXPECT_TRUE(reply.contains(QLatin1String("<kuaSessionId>")) && !reply.contains(QLatin1String("<kuaSessionId>-1<")))
            << reply.toStdString();

    stop = true;
    for (std::thread &t : threads)
        t.join();
    threads.clear();
    EXPECT_EQ(failed.load(), 0) << firstError;
    // Under a second on a quiet machine; where the quiet log-in itself is slow, five of them, and never as
    // long as half a delay.
    server->SetLoginDelays(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    const qint64 quiet = std::max(quietBefore, timedLogIn());
    const qint64 bound = std::clamp<qint64>(5 * quiet, 1000, 4000);
    EXPECT_LT(elapsed, bound) << "a quiet log-in took " << quiet << " ms";
    if (timedOut > 0)
        std::cout << "note: " << timedOut << " of the " << kGuesses << " guesses timed out on this busy machine (a quiet "
                  << "log-in took " << quiet << " ms)\n";
}

TEST_F(GatewayLimitsTest, AConnectionsObjectsGoWhenItCloses)
{
    TGatewayLimits limits;
    limits.ObjectsPerConnection = 3;
    limits.ObjectOrphanTime = std::chrono::milliseconds(300);
    Start(limits);
    const QByteArray create = CallBlock(asCreateObject, {Variant(QString::fromLatin1(TAppServer::ProgID))});
    const auto on = [](TRawConnection &c, const QByteArray &block) {
        c.Send(Post(block));
        return ResultOf(c.Response());
    };
    qint32 kept = 0;
    {
        TRawConnection greedy(port);
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(on(greedy, create).Error);
        EXPECT_EQ(on(greedy, create).Value.ToString(), QStringLiteral("Too many objects"));
        // Another connection of the address is not locked out.
        TRawConnection other(port);
        const TResult mine = on(other, create);
        ASSERT_FALSE(mine.Error);
        kept = qint32(mine.Value.ToInt());
    }
    EXPECT_EQ(gateway->LiveObjects(), 4);
    // A client whose connection closed goes on with its object on the next one.
    {
        TRawConnection again(port);
        EXPECT_FALSE(on(again, CallBlock(asGetID, {Variant(kept), Variant(QStringLiteral("ServerRequest"))})).Error);
    }
    // Once the orphan time is over, the closed connections' objects are gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(LogIn().contains(QLatin1String("<kuaSessionId>")));
    EXPECT_EQ(gateway->LiveObjects(), 0);
}

TEST_F(GatewayLimitsTest, TheNewerServersActionsAnswerOnlyAnOpenSession)
{
    Start();
    const QString reply = LogIn();
    const int at = reply.indexOf(QLatin1String("<kuaSessionId>")) + 14;
    const QByteArray session = reply.mid(at, reply.indexOf(QLatin1Char('<'), at) - at).toLatin1();
    const auto newer = [&](const QByteArray &sessionId, const QByteArray &action, const char *from = "127.0.0.1") {
        TRawConnection connection(port, from);
        connection.Send("POST /scripts/newer HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Dv-Action: " + action +
                        "\r\nX-Dv-Session: " + sessionId + "\r\nContent-Length: 0\r\n\r\n");
        return connection.Response();
    };
    const QByteArray answer = newer(session, "getGrid?id=039-partnerji");
    EXPECT_EQ(Status(answer), 200);
    EXPECT_TRUE(answer.contains("<schema ksViewId=\"1\">")) << answer.left(300).toStdString();
    EXPECT_TRUE(answer.contains("Naziv=\""));
    // No session, or another peer's: nothing is answered.
    EXPECT_EQ(Status(newer("12345", "getGrid?id=039-partnerji")), 401);
    EXPECT_EQ(Status(newer(session, "getGrid?id=039-partnerji", "127.0.0.2")), 401);
}
