#include "Client/helpers/TWaitMessage.h"
#include "Client/transport/TCustomRemoteServer.h"
#include "Client/transport/kLogMasking.h"
#include "Client/transport/wire/kPayload.h"
#include "Platform/rtl/Compression.h"
#include "tests/support/StandInSession.h"
#include "tests/support/ZlibCompress.h"

#include <QScopeGuard>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>

namespace {

constexpr int kExecute = 52;

int VisibleWaitWindows()
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<TWaitMessage *>(w) && w->isVisible())
            ++n;
    return n;
}

class PipelineTest : public StandInSessionTest, public ::testing::WithParamInterface<TStandInConnection>
{
protected:
    // The work request set up as an execution request of a demo procedure.
    IXMLRequest &Execute(const QString &procedure, const QString &clientData)
    {
        dm->SetToWorkRequest(kExecute, -1, -1);
        dm->WorkRequest.Body().Set_ServerData(procedure);
        dm->WorkRequest.Body().Set_ClientData(clientData);
        return dm->WorkRequest;
    }
};

INSTANTIATE_TEST_SUITE_P(Connections, PipelineTest,
                         ::testing::Values(TStandInConnection::Http, TStandInConnection::Dll),
                         [](const auto &info) { return info.param == TStandInConnection::Http ? "Http" : "Dll"; });

} // namespace

TEST_P(PipelineTest, NothingGoesOutBeforeTheLogIn)
{
    TksDM &m = NewDataModule(GetParam());
    m.DebugMode = true;
    TXMLDocument doc;
    IXMLRequest request = m.GetNullRequest(doc);
    m.SetToRequest(request, kExecute, -1, -1);
    const int postsBefore = gateway ? gateway->Posts.load() : 0;
    EXPECT_FALSE(m.DoServerRequest(request, QStringLiteral("Čakam...")));
    EXPECT_EQ(m.LastRequestExchanges, 0);
    if (gateway) {
        EXPECT_EQ(gateway->Posts.load(), postsBefore);
    } else {
        EXPECT_FALSE(m.DCOMConnection->LibraryLoaded());
    }
    EXPECT_FALSE(QFileInfo::exists(m.ClientLogFolder() + QStringLiteral("ClientRequest.log")));
    EXPECT_EQ(VisibleWaitWindows(), 0);
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_P(PipelineTest, RepeatSendsTheReplyWithTheCallersPayloadsBack)
{
    LoggedIn(GetParam());
    const struct
    {
        const char *procedure;
        QString expectedSeen; // what the server saw in ClientData on the repeated pass
    } cases[] = {
            // the reply emptied ClientData and ServerData: both go out again as the caller sent them
            {"dv_RepeatOnce", QStringLiteral("<rows>42</rows>")},
            // the reply carried its own ClientData: that one is sent
            {"dv_RepeatKeep", QStringLiteral("server:<rows>42</rows>")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.procedure);
        dialogs.AnswerMessageBox(IDOK); // the information box that asks for the repeat
        IXMLRequest &request = Execute(QString::fromLatin1(c.procedure), QStringLiteral("<rows>42</rows>"));
        EXPECT_TRUE(dm->DoServerRequest(request));
        EXPECT_EQ(dm->LastRequestExchanges, 2);
        EXPECT_EQ(request.Body().ChildValue("MasterViewSelectedRows"), c.expectedSeen);
        // the repeat raised the level once, and the handled message came back handled
        EXPECT_EQ(request.Body().ChildValueAsInteger("ReconcileLevel", -9), 1);
        ASSERT_EQ(dialogs.Shown().size(), 1u);
        EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Obdelava se nadaljuje."));
        EXPECT_EQ(dialogs.Last().Icon, TMessageIcon::Information);
        dialogs.ClearShown();
    }
}

TEST_P(PipelineTest, RepeatsAreBounded)
{
    LoggedIn(GetParam());
    for (int i = 0; i <= TksDM::kMaxRequestRepeats; ++i)
        dialogs.AnswerMessageBox(IDOK);
    dialogs.AnswerMessageBox(IDOK); // the error that ends it
    IXMLRequest &request = Execute(QStringLiteral("dv_RepeatForever"), QString());
    EXPECT_FALSE(dm->DoServerRequest(request));
    EXPECT_EQ(dm->LastRequestExchanges, TksDM::kMaxRequestRepeats + 1);
    ASSERT_FALSE(dialogs.Shown().empty());
    EXPECT_EQ(dialogs.Last().Icon, TMessageIcon::Error);
    EXPECT_TRUE(dialogs.Last().Text.contains(QString::number(TksDM::kMaxRequestRepeats))) << dialogs.Last().Text.toStdString();
}

TEST_P(PipelineTest, ServerErrorsAreShownAndFailTheRequest)
{
    LoggedIn(GetParam());
    dialogs.AnswerMessageBox(IDOK);
    IXMLRequest &request = Execute(QStringLiteral("dv_NoSuchProcedure"), QString());
    EXPECT_FALSE(dm->DoServerRequest(request));
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Postopek \"dv_NoSuchProcedure\" ne obstaja."));
    EXPECT_EQ(dialogs.Last().Caption, QStringLiteral("Napaka"));
    // silent: no box, the text stays in the unhandled message
    request = Execute(QStringLiteral("dv_NoSuchProcedure"), QString());
    EXPECT_FALSE(dm->DoServerRequest(request, QString(), nullptr, nullptr, true));
    EXPECT_EQ(dm->kGetAllHandleErrors(QStringLiteral("§§"), request),
              QStringLiteral("Postopek \"dv_NoSuchProcedure\" ne obstaja."));
}

TEST_P(PipelineTest, OfflineSessionShowsTheOfflineTextAndSendsNothing)
{
    TksDM &m = LoggedIn(GetParam());
    m.OffLine = true;
    const int postsBefore = gateway ? gateway->Posts.load() : 0;
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_FALSE(m.DoServerRequest(Execute(QStringLiteral("dv_RepeatOnce"), QString())));
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Program deluje brez povezave. Ta možnost trenutno ni mogoča."));
    EXPECT_EQ(dialogs.Last().Caption, QStringLiteral("Opozorilo"));
    if (gateway) {
        EXPECT_EQ(gateway->Posts.load(), postsBefore);
    }
    m.OffLine = false;
}

// What the reply's DebugMode and TrackChanges elements do to the session.
TEST_F(StandInSessionTest, DebugModeAndTrackChangesFromTheReply)
{
    StartServer();
    // The handler answers with the values the test puts into ServerData ("DebugMode|Collection|Module";
    // "-" leaves the element as the request had it, "" empties it).
    server->Handlers().Register(9001, [](TRequestContext &ctx) {
        const QStringList parts = ctx.BodyValue("ServerData").split(QLatin1Char('|'));
        const char *names[] = {"DebugMode", "TrackChanges_ksCollectionId", "TrackChanges_ksProgramModuleId"};
        for (int i = 0; i < 3 && i < parts.size(); ++i)
            if (parts[i] != QLatin1String("-"))
                ctx.SetBodyValue(names[i], parts[i]);
    });
    TksDM &m = LoggedIn();
    std::vector<bool> button;
    m.SetDebugModeButton = [&](bool down) { button.push_back(down); };
    const struct
    {
        bool before;
        bool sendDebugMode; // false: the request (and so the reply) has no DebugMode element
        QString serverData;
        bool after;
        bool buttonSet;
        int collection, module;
    } cases[] = {
            {true, false, QStringLiteral("-|7|8"), false, true, 7, 8},   // absent: off
            {false, true, QStringLiteral("1|7|8"), true, true, 7, 8},    // "1": on
            {true, true, QStringLiteral("0||x"), false, true, -1, -1},   // "0": off; empty and non-numeric: -1
            {true, true, QStringLiteral("2|3|4"), true, false, 3, 4},    // "2": unchanged
            {false, true, QStringLiteral("2|3|4"), false, false, 3, 4},
            {false, true, QStringLiteral("abc|3|4"), false, true, 3, 4}, // non-numeric counts as 0
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.serverData.toStdString());
        m.DebugMode = c.before;
        button.clear();
        TXMLDocument doc;
        doc.LoadFromXML(QStringLiteral("<Request><Body><kuaRequestTypeId>9001</kuaRequestTypeId><ServerData>%1</ServerData>"
                                       "%2</Body></Request>")
                                .arg(c.serverData, c.sendDebugMode ? QStringLiteral("<DebugMode>0</DebugMode>") : QString()));
        IXMLRequest request = GetRequest(doc);
        EXPECT_TRUE(m.DoServerRequest(request));
        EXPECT_EQ(m.DebugMode, c.after);
        EXPECT_EQ(m.TrackChanges_ksCollectionId, c.collection);
        EXPECT_EQ(m.TrackChanges_ksProgramModuleId, c.module);
        EXPECT_EQ(button, c.buttonSet ? std::vector<bool>{c.after} : std::vector<bool>{});
    }
    m.DebugMode = false;
    m.SetDebugModeButton = nullptr;
}

TEST_F(StandInSessionTest, ReplyThatIsNoRequestDocumentShowsItsText)
{
    TksDM &m = LoggedIn();
    gateway->Fault = TGatewayFault::HtmlReply;
    dialogs.AnswerMessageBox(IDOK);
    m.SetToWorkRequest(kExecute, -1, -1);
    EXPECT_FALSE(m.DoServerRequest(m.WorkRequest));
    EXPECT_EQ(dialogs.Last().Text,
              QStringLiteral("Odgovor strežnika: <html><body><h1>502 Bad Gateway</h1></body></html>"));
    EXPECT_EQ(dialogs.Last().Icon, TMessageIcon::Error);
    gateway->Fault = TGatewayFault::None;
}

TEST_F(StandInSessionTest, TransportFailuresReachTheCallerAndCloseTheWaitWindow)
{
    TksDM &m = LoggedIn();
    QWidget mainForm;
    mainForm.show();
    auto message = [&](QLabel *label) {
        m.SetToWorkRequest(kExecute, -1, -1);
        m.WorkRequest.Body().Set_ServerData(QStringLiteral("dv_RepeatOnce"));
        try {
            m.DoServerRequest(m.WorkRequest, QStringLiteral("Poteka obdelava..."), nullptr, label);
        } catch (const Exception &e) {
            return e.Message();
        }
        return QStringLiteral("<no error>");
    };
    gateway->Fault = TGatewayFault::Slow;
    gateway->SlowMilliseconds = 2500;
    m.WebConnection->InternetTimeout = 1;
    const QString timedOut = message(nullptr);
    EXPECT_EQ(timedOut, QStringLiteral("Strežnik v dovoljenem času ni odgovoril"));
    EXPECT_EQ(m.WaitMessageObject, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(VisibleWaitWindows(), 0);
    // with a label the text goes there, and the label is hidden again
    QLabel label(&mainForm);
    const QString again = message(&label);
    EXPECT_EQ(again, QStringLiteral("Strežnik v dovoljenem času ni odgovoril"));
    EXPECT_EQ(m.WaitMessageObject, nullptr);
    EXPECT_FALSE(label.isVisible());
    EXPECT_EQ(label.text(), QStringLiteral(" Poteka obdelava... "));
    gateway->Fault = TGatewayFault::None;
    m.WebConnection->InternetTimeout = 10;
    // a server that is gone
    gateway->Stop();
    const QString gone = message(nullptr);
    EXPECT_EQ(gone, QStringLiteral("Povezave s strežnikom ni bilo mogoče vzpostaviti"));
    // the destructor's log-off fails quietly
    gateway.reset();
}

TEST_F(StandInSessionTest, WaitWindowWhileTheRequestRuns)
{
    TksDM &m = LoggedIn();
    QWidget mainForm;
    mainForm.show();
    int seen = 0;
    // the handler runs on the gateway's thread while the main thread waits in the request
    server->Handlers().Register(9002, [&](TRequestContext &) { seen = 1; });
    m.SetToWorkRequest(9002, -1, -1);
    m.ShowWaitMessage(QStringLiteral("Prej"), nullptr);
    ASSERT_NE(m.WaitMessageObject, nullptr);
    auto *before = qobject_cast<TWaitMessage *>(m.WaitMessageObject);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->MessageText(), QStringLiteral("Prej"));
    EXPECT_TRUE(m.DoServerRequest(m.WorkRequest, QStringLiteral("Čakam")));
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(m.WaitMessageObject, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(VisibleWaitWindows(), 0);
}

TEST_F(StandInSessionTest, ThePasswordTravelsOnlyInTheLogIn)
{
    StartServer();
    QStringList passwords;
    server->Handlers().Register(9003, [&](TRequestContext &ctx) { passwords << ctx.BodyValue("LoginPassword"); });
    TksDM &m = LoggedIn();
    m.SetToWorkRequest(9003, -1, -1);
    EXPECT_TRUE(m.DoServerRequest(m.WorkRequest));
    TXMLDocument doc;
    IXMLRequest fresh = m.GetNullRequest(doc);
    m.SetToRequest(fresh, 9003, -1, -1);
    EXPECT_TRUE(m.DoServerRequest(fresh));
    EXPECT_EQ(passwords, QStringList({QString(), QString()}));
}

TEST_F(StandInSessionTest, LostSessionLogsInAgainAndRepeats)
{
    StartServer();
    int calls = 0;
    QList<int> sessions;
    // the first call finds the session lost; the repeated one carries the new session id
    server->Handlers().Register(9004, [&](TRequestContext &ctx) {
        sessions << ctx.BodyValue("kuaSessionId").toInt();
        if (++calls == 1)
            ctx.AddReconcileMessage(14, 1, QString(), QStringLiteral("Seja je potekla."));
    });
    TksDM &m = LoggedIn();
    const int firstSession = m.kuaSessionId;
    int relogins = 0;
    CountRepeatedLogIns(relogins);
    m.SetToWorkRequest(9004, -1, -1);
    EXPECT_TRUE(m.DoServerRequest(m.WorkRequest));
    EXPECT_EQ(relogins, 1);
    EXPECT_NE(m.kuaSessionId, firstSession);
    EXPECT_EQ(sessions, QList<int>({firstSession, m.kuaSessionId}));
    // without a login form there is no new log-in, and ErrLevel 1 fails the request
    m.RepeatLoginForm = nullptr;
    calls = 0;
    m.SetToWorkRequest(9004, -1, -1);
    EXPECT_FALSE(m.DoServerRequest(m.WorkRequest));
}

namespace {

// A server object whose ServerRequest answers with the reply the test gives it.
class TFixedReplyServer : public IDispatch
{
public:
    Variant Reply;
    int GetIDsOfName(const QString &name) override { return name == QLatin1String("ServerRequest") ? 1 : -1; }
    Variant Invoke(int, const std::vector<Variant> &args) override
    {
        Variant reply = args.at(1);
        reply.AssignThrough(Reply);
        return Variant();
    }
};

class TFixedReplyConnection : public TCustomRemoteServer
{
public:
    TFixedReplyConnection() : TCustomRemoteServer(QStringLiteral("FixedReply")) {}
    bool Connected() const override { return open; }
    void Open() override { open = true; }
    void Close() override { open = false; }
    Variant AppServer() const override { return open ? Variant(std::shared_ptr<IDispatch>(server)) : Variant(); }

    std::shared_ptr<TFixedReplyServer> server = std::make_shared<TFixedReplyServer>();

private:
    bool open = false;
};

qint64 FileSize(const QString &fileName) { return QFileInfo(fileName).size(); }

} // namespace

// A small reply that would inflate past the cap is refused while it inflates, before any text is read,
// masked, logged or shown; a large reply that is no request document costs the log and the box a few
// kilobytes, not its size.
TEST_F(StandInSessionTest, RefusedRepliesCostTheLogAndTheBoxAFewKilobytes)
{
    TksDM &m = LoggedIn();
    TFixedReplyConnection fixed;
    TCustomRemoteServer *saved = m.ActiveConnection;
    m.ActiveConnection = &fixed;
    // the fixture's module must never be left with this test's connection, whatever fails
    auto restore = qScopeGuard([&] { m.ActiveConnection = saved; });
    const QString log = m.ClientLogFolder() + QStringLiteral("ClientRequest.log");
    const struct
    {
        const char *what;
        Variant reply;
        QString shown;
    } cases[] = {
            // kind 1: a bare zlib stream of UTF-16, one byte past the cap
            {"bomb", VarArrayFromBytes(ZlibCompressRepeated(QByteArray(), 0, kMaxInflatedSize + 1, 1)),
             QStringLiteral("inflated data exceeds %1 bytes").arg(kMaxInflatedSize)},
            {"no request document", EncodePayload(QString(1 << 20, QLatin1Char('x')), false, false, true, nullptr, 5),
             QStringLiteral("(%1 characters in all)").arg(1 << 20)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fixed.server->Reply = c.reply;
        const qint64 before = FileSize(log);
        dialogs.AnswerMessageBox(IDOK);
        m.SetToWorkRequest(kExecute, -1, -1);
        EXPECT_FALSE(m.DoServerRequest(m.WorkRequest));
        EXPECT_TRUE(dialogs.Last().Text.contains(c.shown)) << dialogs.Last().Text.left(200).toStdString();
        EXPECT_LT(dialogs.Last().Text.size(), 2 * kReplyExcerptChars);
        const qint64 growth = FileSize(log) - before;
        EXPECT_GT(growth, 0); // the refusal is logged
        EXPECT_LT(growth, 8 * kReplyExcerptChars);
        fixed.server->Reply = Variant();
    }
}
