// The client object's events reach their handlers on the thread that owns the bridge object, from
// whichever thread the library raises them, and their by-reference arguments go back.

#include "NetClientSupport.h"

namespace {

struct Seen
{
    int calls = 0;
    bool onMainThread = false;
    QString value, data;
};

class NetClientEvents : public TempEnvTest
{
protected:
    NetClientEvents() : client(nullptr, ProbeDir())
    {
        client.OnGetUserNameAndPass = [this](TNetClient *sender, QString &user, QString &password) {
            Record(sender, user + QLatin1Char('|') + password);
            user = QStringLiteral("ana");
            password = QStringLiteral("secret");
        };
        client.OnComPortDataReceived = [this](TNetClient *sender, QString &data) {
            Record(sender, data);
            data = QStringLiteral("seen");
        };
        client.OnGetFromUserRegistry = [this](TNetClient *sender, const QString &value, QString &data) {
            Record(sender, value + QLatin1Char('|') + data);
            data = QStringLiteral("stored-") + value;
        };
        client.OnSetToUserRegistry = [this](TNetClient *sender, const QString &value, const QString &data) {
            Record(sender, value + QLatin1Char('=') + data);
        };
    }
    void Record(TNetClient *sender, const QString &what)
    {
        EXPECT_EQ(sender, &client);
        ++seen.calls;
        seen.onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        seen.value = what;
    }
    TNetClient client;
    Seen seen;
};

} // namespace

TEST_F(NetClientEvents, AllFourOnTheMainThreadFromEitherThread)
{
    TProbe probe(client);
    struct Case
    {
        int32_t DispId;
        QString A1, A2, HandlerSaw, Back1, Back2;
    } cases[] = {
            {NetClientEventsDisp::GetUserNameAndPass, QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("u|p"),
             QStringLiteral("ana"), QStringLiteral("secret")},
            {NetClientEventsDisp::OnComPortDataReceived, QStringLiteral("bytes"), QString(), QStringLiteral("bytes"),
             QStringLiteral("seen"), QString()},
            {NetClientEventsDisp::GetFromUserRegistry, QStringLiteral("twainScannerSettings"), QString(),
             QStringLiteral("twainScannerSettings|"), QStringLiteral("twainScannerSettings"),
             QStringLiteral("stored-twainScannerSettings")},
            {NetClientEventsDisp::SetToUserRegistry, QStringLiteral("k"), QStringLiteral("v"), QStringLiteral("k=v"),
             QStringLiteral("k"), QStringLiteral("v")},
    };
    for (int mode : {0, 1}) // the calling thread, a thread of the library
        for (const Case &c : cases) {
            seen = Seen();
            ASSERT_EQ(probe.Raise(c.DispId, mode, c.A1, c.A2), QL_S_OK);
            QlStatus status = QL_E_FAIL;
            QString error, v1, v2;
            ASSERT_TRUE(probe.Outcome(status, error, v1, v2)) << c.DispId;
            EXPECT_EQ(status, QL_S_OK) << error.toStdString();
            EXPECT_EQ(seen.calls, 1) << c.DispId << " mode " << mode;
            EXPECT_TRUE(seen.onMainThread) << c.DispId << " mode " << mode;
            EXPECT_EQ(seen.value, c.HandlerSaw);
            EXPECT_EQ(v1, c.Back1) << c.DispId;
            EXPECT_EQ(v2, c.Back2) << c.DispId;
        }
}

TEST_F(NetClientEvents, AnEventWithoutAHandlerChangesNothing)
{
    client.OnGetFromUserRegistry = nullptr;
    TProbe probe(client);
    ASSERT_EQ(probe.Raise(NetClientEventsDisp::GetFromUserRegistry, 1, QStringLiteral("k"), QStringLiteral("old")), QL_S_OK);
    QlStatus status = QL_E_FAIL;
    QString error, v1, v2;
    ASSERT_TRUE(probe.Outcome(status, error, v1, v2));
    EXPECT_EQ(status, QL_S_OK);
    EXPECT_EQ(v2, QStringLiteral("old"));
    EXPECT_EQ(seen.calls, 0);
}

TEST_F(NetClientEvents, AHandlerFailureReachesTheLibraryAsItsText)
{
    client.OnSetToUserRegistry = [](TNetClient *, const QString &, const QString &) {
        throw Exception(QStringLiteral("The store is read-only."));
    };
    TProbe probe(client);
    ASSERT_EQ(probe.Raise(NetClientEventsDisp::SetToUserRegistry, 1, QStringLiteral("k"), QStringLiteral("v")), QL_S_OK);
    QlStatus status = QL_S_OK;
    QString error, v1, v2;
    ASSERT_TRUE(probe.Outcome(status, error, v1, v2));
    EXPECT_EQ(status, QL_DISP_E_EXCEPTION);
    EXPECT_EQ(error, QStringLiteral("The store is read-only."));
}

TEST_F(NetClientEvents, AMainThreadThatWaitsOnTheLibraryIsNotDeadlocked)
{
    TProbe probe(client);
    // The library's thread raises the event while the main thread waits for that thread: the hand-over
    // gives up after its bound instead of blocking both for good.
    ASSERT_EQ(probe.Raise(NetClientEventsDisp::SetToUserRegistry, 2, QStringLiteral("k"), QStringLiteral("v")), QL_S_OK);
    QlStatus status = QL_S_OK;
    QString error, v1, v2;
    ASSERT_TRUE(probe.Outcome(status, error, v1, v2));
    EXPECT_EQ(status, QL_DISP_E_EXCEPTION);
    EXPECT_EQ(error, QStringLiteral("The program did not take the event 4 in time."));
    // The call that was handed over still runs once the main thread is free; it harms nothing.
    EXPECT_TRUE(SpinUntil([&] { return seen.calls == 1; }));
}

TEST_F(NetClientEvents, AClientFreedWhileTheLibraryRaisesItsEventIsLeftAlone)
{
    // The library holds the sink while raising, past the client's going; the event must then touch
    // nothing of the freed client and let the library's thread go at once (not after the bound).
    TProbe keeper(client); // keeps the library loaded
    for (int settleMs : {100, 0, 1, 0, 5}) {
        int handled = 0;
        auto gone = std::make_unique<TNetClient>(nullptr, ProbeDir());
        gone->OnSetToUserRegistry = [&handled](TNetClient *, const QString &, const QString &) { ++handled; };
        TProbe probe(*gone);
        ASSERT_EQ(probe.Raise(NetClientEventsDisp::SetToUserRegistry, 1, QStringLiteral("k"), QStringLiteral("v")), QL_S_OK);
        QThread::msleep(settleMs); // no events run: the hand-over stays queued
        gone.reset();
        QlStatus status = QL_E_FAIL;
        QString error, v1, v2;
        ASSERT_TRUE(probe.Outcome(status, error, v1, v2));
        // Raised before the client went (nobody listens now) or after it (no sink).
        EXPECT_TRUE(status == QL_S_OK || status == QL_CONNECT_E_NOCONNECTION)
                << settleMs << ": " << std::hex << status << " " << error.toStdString();
        SpinUntil([] { return false; }, 50); // a stale hand-over would run now
        EXPECT_EQ(handled, 0);
    }
}
