#include "Client/helpers/kStringCipher.h"
#include "tests/support/StandInSession.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

QString Element(const QString &reply, const QString &name)
{
    const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("<%1>([^<]*)</%1>").arg(name)).match(reply);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The server's answers without the network, as one peer or another.
class ServerSessionsTest : public TempEnvTest
{
protected:
    ServerSessionsTest()
    {
        env.SetEnv("DV_STRING_CIPHER_KEY", "server sessions test key");
        server = std::make_unique<TAppServer>(env.Path(QStringLiteral("app.db")));
        server->SetLoginDelays(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    }

    QString Request(int type, qint64 session, const QString &more = QString(), const QString &peer = QStringLiteral("10.0.0.1"))
    {
        TAppServer::TPeerScope scope(peer);
        return server->ServerRequestText(
                QStringLiteral("<Request><Header/><Body><kuaRequestTypeId>%1</kuaRequestTypeId><kuaSessionId>%2"
                               "</kuaSessionId>%3</Body></Request>")
                        .arg(type)
                        .arg(session)
                        .arg(more));
    }

    QString LogIn(const QString &user, const QString &password, const QString &peer = QStringLiteral("10.0.0.1"))
    {
        QString cipher;
        EncryptText(password, cipher);
        return Request(101, -1,
                       QStringLiteral("<LoginUsername>%1</LoginUsername><LoginPassword>%2</LoginPassword>").arg(user, cipher),
                       peer);
    }

    qint64 Session(const QString &user, const QString &peer = QStringLiteral("10.0.0.1"))
    {
        return Element(LogIn(user, QStringLiteral("demo"), peer), QStringLiteral("kuaSessionId")).toLongLong();
    }

    // Request 52 on the session; its message caption, "" when it ran.
    QString Execute(qint64 session, const QString &peer = QStringLiteral("10.0.0.1"))
    {
        const QString reply = Request(52, session, QStringLiteral("<ServerData>dv_RepeatKeep</ServerData><ReconcileLevel>1"
                                                                  "</ReconcileLevel>"),
                                      peer);
        return Element(reply, QStringLiteral("MsgType")) + QLatin1Char(' ') + Element(reply, QStringLiteral("MsgCaption"));
    }

    std::unique_ptr<TAppServer> server;
};

} // namespace

TEST_F(ServerSessionsTest, NumbersAreUnguessableAndOnlyTheirLogInUsesThem)
{
    const qint64 ana = Session(QStringLiteral("ana"));
    const qint64 demo = Session(QStringLiteral("demo"));
    ASSERT_GT(ana, 1);
    ASSERT_GT(demo, 1);
    EXPECT_LE(ana, 0x7FFFFFFF);
    EXPECT_GT(qAbs(demo - ana), 1) << "numbers in order";
    EXPECT_EQ(Execute(ana), QStringLiteral(" "));
    const QString lost = QStringLiteral("14 Seja ne obstaja ali je potekla.");
    // guessed numbers, and ana's number from another address, are all answered alike
    for (qint64 guess : {qint64(1), qint64(2), ana + 1, ana - 1, qint64(0x7FFFFFFF)})
        EXPECT_EQ(Execute(guess), lost) << guess;
    EXPECT_EQ(Execute(ana, QStringLiteral("10.0.0.2")), lost);
    EXPECT_TRUE(Request(26, ana, QStringLiteral("<SubDetailViewPosition>1</SubDetailViewPosition><ServerData>ksDMx"
                                                "</ServerData>"),
                        QStringLiteral("10.0.0.2"))
                        .contains(QLatin1String("<MsgType>14</MsgType>")));
    // a log-off from elsewhere ends nothing
    Request(104, ana, QString(), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(Execute(ana), QStringLiteral(" "));
    Request(104, ana);
    EXPECT_EQ(Execute(ana), lost);
    EXPECT_EQ(Execute(demo), QStringLiteral(" "));
}

TEST_F(ServerSessionsTest, AnIdleSessionExpires)
{
    const qint64 session = Session(QStringLiteral("demo"));
    EXPECT_EQ(Execute(session), QStringLiteral(" "));
    // the limit holds from the last request on
    server->SetSessionIdleLimit(std::chrono::milliseconds(200));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(Execute(session), QStringLiteral("14 Seja ne obstaja ali je potekla."));
    // and stays ended
    EXPECT_EQ(Execute(session), QStringLiteral("14 Seja ne obstaja ali je potekla."));
}

TEST_F(ServerSessionsTest, AnUnknownUserIsAnsweredAsAKnownOne)
{
    auto shape = [](QString reply, const QString &user) {
        return reply.replace(QStringLiteral("<LoginUsername>%1</LoginUsername>").arg(user), QStringLiteral("<LoginUsername/>"))
                .replace(QRegularExpression(QStringLiteral("<LoginPassword>[^<]*</LoginPassword>")), QString());
    };
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const QString known = LogIn(QStringLiteral("demo"), QStringLiteral("wrong"));
        const QString unknown = LogIn(QStringLiteral("nobody"), QStringLiteral("wrong"));
        EXPECT_EQ(shape(unknown, QStringLiteral("nobody")), shape(known, QStringLiteral("demo")));
        EXPECT_EQ(Element(unknown, QStringLiteral("SubDetailViewPosition")), QString::number(attempt));
    }
    // the count the client sends does not move it
    const QString sent = Request(101, -1, QStringLiteral("<LoginUsername>other</LoginUsername><LoginPassword>x</LoginPassword>"
                                                         "<SubDetailViewPosition>1000</SubDetailViewPosition>"));
    EXPECT_EQ(Element(sent, QStringLiteral("SubDetailViewPosition")), QStringLiteral("1"));
}

TEST_F(ServerSessionsTest, RepeatedFailuresWaitLonger)
{
    server->SetLoginDelays(std::chrono::milliseconds(100), std::chrono::milliseconds(400));
    auto timed = [&](const QString &user, const QString &password, const QString &peer) {
        QElapsedTimer timer;
        timer.start();
        LogIn(user, password, peer);
        return timer.elapsed();
    };
    // by user name, from addresses of their own
    EXPECT_GE(timed(QStringLiteral("ana"), QStringLiteral("x"), QStringLiteral("10.0.1.1")), 100);
    EXPECT_GE(timed(QStringLiteral("ana"), QStringLiteral("x"), QStringLiteral("10.0.1.2")), 200);
    EXPECT_GE(timed(QStringLiteral("ana"), QStringLiteral("x"), QStringLiteral("10.0.1.3")), 400);
    EXPECT_GE(timed(QStringLiteral("ana"), QStringLiteral("x"), QStringLiteral("10.0.1.4")), 400);
    // by address, over user names
    EXPECT_GE(timed(QStringLiteral("a1"), QStringLiteral("x"), QStringLiteral("10.0.2.1")), 100);
    EXPECT_GE(timed(QStringLiteral("a2"), QStringLiteral("x"), QStringLiteral("10.0.2.1")), 200);
    // a good log-in is never held up, and starts the user's count again
    EXPECT_LT(timed(QStringLiteral("ana"), QStringLiteral("demo"), QStringLiteral("10.0.1.5")), 5000);
    EXPECT_LT(timed(QStringLiteral("ana"), QStringLiteral("x"), QStringLiteral("10.0.1.6")), 5000);
}

// The client meets an expired session as it would a real server's: it logs in again and repeats.
TEST_F(StandInSessionTest, AnExpiredSessionLogsTheClientInAgain)
{
    StartServer();
    QList<qint64> users;
    server->Handlers().Register(9005, [&](TRequestContext &ctx) { users << ctx.SessionUser(); });
    TksDM &m = LoggedIn();
    const int first = m.kuaSessionId;
    int relogins = 0;
    CountRepeatedLogIns(relogins);
    m.SetToWorkRequest(9005, -1, -1);
    EXPECT_TRUE(m.DoServerRequest(m.WorkRequest));
    EXPECT_EQ(relogins, 0);
    server->SetSessionIdleLimit(std::chrono::milliseconds(200));
    // the new session then lives however slow the machine is
    m.RepeatLoginForm = [this, form = m.RepeatLoginForm] {
        server->SetSessionIdleLimit(std::chrono::hours(1));
        return form();
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_TRUE(m.DoServerRequest(m.WorkRequest));
    EXPECT_EQ(relogins, 1);
    EXPECT_NE(m.kuaSessionId, first);
    EXPECT_EQ(users, QList<qint64>({1, 1}));
}
