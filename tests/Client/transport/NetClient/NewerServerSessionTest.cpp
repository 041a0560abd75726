// A session on the newer server end to end: the data module logs in through the managed library to the
// newer server's front running in process, takes its metadata and the program tree through dvSrvRequest,
// loads the XML-based screen's tabs and grid over HTTP and logs off when it goes.

#include "NetClientSupport.h"

#include "Client/session/TksDM.h"
#include "StandIn/NewerServer/NewerServerFront.h"
#include "tests/support/StandInSession.h"

namespace {

class NewerServerSession : public StandInSessionTest
{
protected:
    void SetUp() override
    {
        StartServer();
        front = std::make_unique<TNewerServerFront>(*server);
        const int frontPort = front->Listen(QStringLiteral("127.0.0.1"), 0);
        ASSERT_GT(frontPort, 0);
        front->Start();
        TksDM &m = NewDataModule();
        m.CallNewSrv = m.CallNewSrvReq = true;
        m.ServerURL = QStringLiteral("http://127.0.0.1:%1/dvnet").arg(frontPort);
        // The newer server names the database at its log-in.
        m.SQLDatabaseName.clear();
        m.NetClient = std::make_unique<TNetClient>(nullptr, QuellithDir());
        if (m.ConnectNetClientEvents)
            m.ConnectNetClientEvents(*m.NetClient);
    }
    void TearDown() override
    {
        dm.reset();
        front->Stop();
    }
    int Count(const QString &path)
    {
        int n = 0;
        for (const QString &r : front->Record().Requests)
            n += r.contains(path) ? 1 : 0;
        return n;
    }
    std::unique_ptr<TNewerServerFront> front;
};

} // namespace

TEST_F(NewerServerSession, LogsInWorksAndLogsOffThroughTheLibrary)
{
    const TLoginResult result = LogIn();
    ASSERT_TRUE(result.Ok) << result.ErrorText.toStdString();
    EXPECT_EQ(dm->SQLDatabaseName, QStringLiteral("SorvelDemo"));
    EXPECT_EQ(front->Record().Requests.value(0), QStringLiteral("POST /dvnet/api/dvWebApi/LogIn"));
    EXPECT_EQ(front->Record().LoginUser, QStringLiteral("demo"));
    EXPECT_GE(Count(QStringLiteral("/dvnet/api/dvWebApi/dvSrvRequest")), 1) << "the log-in request as a document";

    // The metadata and the program tree come through dvSrvRequest too.
    const int before = Count(QStringLiteral("dvSrvRequest"));
    dm->DoOnCreate(nullptr);
    ASSERT_TRUE(dm->DoAfterCreate(false, nullptr));
    EXPECT_GT(Count(QStringLiteral("dvSrvRequest")), before);

    // The XML-based screen's tabs and its partners' grid over HTTP.
    QString answer;
    ASSERT_TRUE(dm->DoNewServerRequest(QStringLiteral("getScreen?ksScreenId=44"), QString(), answer));
    EXPECT_TRUE(answer.contains(QStringLiteral("044-partnerji"))) << answer.left(300).toStdString();
    ASSERT_TRUE(dm->DoNewServerRequest(QStringLiteral("getGrid?id=044-partnerji"), QString(), answer));
    EXPECT_TRUE(answer.contains(QStringLiteral("<Row"))) << answer.left(300).toStdString();
    EXPECT_EQ(front->Record().NewerActions,
              QStringList({QStringLiteral("getScreen?ksScreenId=44"), QStringLiteral("getGrid?id=044-partnerji")}));

    dm.reset();
    EXPECT_EQ(front->Record().LogOffs, 1);
}

TEST_F(NewerServerSession, ARefusedLogInSaysWhy)
{
    dialogs.AnswerMessageBoxDefault();
    const TLoginResult result = LogIn(QStringLiteral("demo"), QStringLiteral("napačno"));
    EXPECT_FALSE(result.Ok);
    ASSERT_FALSE(dialogs.Shown().empty());
    EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("Napačno uporabniško ime ali geslo."))) << dialogs.Last().Text.toStdString();
    EXPECT_EQ(Count(QStringLiteral("dvSrvRequest")), 0);
}

TEST_F(NewerServerSession, TheServersNotificationsReachTheMainThread)
{
    front->SetNotifierEnabled(QStringLiteral("True"));
    // Held by the hooks: notifications may still come while the data module goes.
    struct TSeen
    {
        int Refreshes = 0, Forms = 0;
        bool OnMainThread = false;
        QStringList Statuses;
    };
    auto seen = std::make_shared<TSeen>();
    dm->NotifierReady = true;
    dm->MessagesPanePosition = [] { return 1; };
    dm->InfoDeskAutoRefresh = [seen] {
        ++seen->Refreshes;
        seen->OnMainThread = QThread::currentThread() == qApp->thread();
    };
    dm->SetNotifyStatus = [seen](const QString &status) { seen->Statuses << status; };
    dm->RepeatLoginForm = [seen] {
        ++seen->Forms;
        return true;
    };
    const TLoginResult result = LogIn();
    ASSERT_TRUE(result.Ok) << result.ErrorText.toStdString();
    ASSERT_TRUE(SpinUntil([&] { return front->OpenStreams() == 1; }));
    ASSERT_TRUE(SpinUntil([&] { return seen->Statuses.contains(QStringLiteral("STARTED")); }));

    front->PushEvent(QStringLiteral("DEZADIZUFRAME"), QString());
    ASSERT_TRUE(SpinUntil([&] { return seen->Refreshes == 1; }));
    EXPECT_TRUE(seen->OnMainThread);

    front->PushEvent(QStringLiteral("RELOGIN"), QString());
    ASSERT_TRUE(SpinUntil([&] { return seen->Forms == 1; }));

    // The stream ends with the server; the host hears of it.
    front->EndStreams();
    ASSERT_TRUE(SpinUntil([&] { return seen->Statuses.contains(QStringLiteral("STOPPED")); }));
}
