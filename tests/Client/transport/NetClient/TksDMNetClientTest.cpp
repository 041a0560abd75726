// The data module's side of the managed library: managed notifications before and after the main window
// is ready, the callback's hop to the main thread, the newer server's log-in, and the notifier thread
// of an application-server session against the stand-in servers.

#include "Client/helpers/kStringCipher.h"
#include "Client/transport/TDCOMConnection.h"
#include "Client/transport/TNtfThread.h"
#include "NetClientSupport.h"

#include "StandIn/Notifier/NotifierService.h"
#include "tests/support/StandInSession.h"

#include <QFile>
#include <QLabel>

namespace {

// Every hook that would reach a window or end the program is replaced by a counter or a list here,
// so a notification's effect shows up as a changed field. A test that sets further hooks capturing
// its own locals has to clear them itself where dm may still call them.
class TksDMNetClient : public StandInSessionTest
{
protected:
    void SetUp() override
    {
        TksDM &m = NewDataModule();
        m.SetNotifyStatus = [this](const QString &status) { statuses << status; };
        // Records the thread it ran on as well as the count, because a notification may start on a
        // thread of the library and the refresh must still run on the main one.
        m.InfoDeskAutoRefresh = [this] {
            ++refreshes;
            refreshOnMainThread = QThread::currentThread() == qApp->thread();
        };
        // Reads the field at each call, so a test can move the pane between two notifications.
        m.MessagesPanePosition = [this] { return panePosition; };
        m.TerminateApplication = [this] { ++terminations; };
    }
    // Gives the module a client that records calls instead of loading a library. Answers are
    // scripted beforehand in results, outs and failures, keyed by dispatch id; Last gives the
    // latest recorded call of an id, or null when there was none.
    TRecordingClient *SessionFake()
    {
        dm->NetClient = std::make_unique<TNetClient>(nullptr, QString());
        return ConnectRecording(*dm->NetClient);
    }
    QStringList statuses;
    int refreshes = 0;
    bool refreshOnMainThread = false;
    int panePosition = 1;
    int terminations = 0;
};

} // namespace

TEST_F(TksDMNetClient, StartedBeforeTheMainWindowIsReplayedOnceItIsReady)
{
    dm->CallNewSrv = true;
    TRecordingClient *fake = SessionFake();
    // Set by hand, as no log-in runs here. It is what keeps CreateNtfThread from asking for
    // StartNotify a second time.
    dm->NotifierStarted = true; // the log-in started the managed notifier
    dm->NetClientOnNotify(dm.get(), QStringLiteral("STARTED"), QString());
    // NotifierReady is still false, so the id is only kept in LastNotifierMessage, from where
    // CreateNtfThread replays it below.
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_EQ(dm->LastNotifierMessage, QStringLiteral("STARTED"));
    dm->CreateNtfThread(nullptr, QString(), dm->kuaSessionId, 3000, 10000);
    EXPECT_TRUE(dm->NotifierReady);
    EXPECT_EQ(statuses, QStringList{QStringLiteral("STARTED")});
    EXPECT_EQ(fake->Last(NetClientDisp::StartNotify), nullptr); // started already
    EXPECT_EQ(dm->NtfThread, nullptr);
}

TEST_F(TksDMNetClient, ANotifierNotStartedAtLogInStartsWhenTheWindowIsReady)
{
    dm->CallNewSrv = true;
    TRecordingClient *fake = SessionFake();
    // NotifierStarted is left false here, the one difference from the test above, so making the
    // window ready also has to start the notifier.
    dm->CreateNtfThread(nullptr, QString(), 1, 3000, 10000);
    EXPECT_NE(fake->Last(NetClientDisp::StartNotify), nullptr);
    EXPECT_TRUE(dm->NotifierStarted);
}

TEST_F(TksDMNetClient, EachSigningTheServerAskedForShowsInTheStatusBarAndTheLog)
{
    QLabel status;
    dm->MainFormMSGLabel = &status;
    // This test never sets NotifierReady: a signing is shown and logged without waiting for the
    // main window.
    dm->NetClientOnNotify(dm.get(), QStringLiteral("XMLSIGNED"), QStringLiteral("<Racun> (120 B, SHA-256 0123456789abcdef)"));
    // Only the two ends of the text are compared, because the time of the signing stands between
    // them and changes with each run.
    EXPECT_TRUE(status.text().startsWith(QStringLiteral("Strežnik je ob "))) << status.text().toStdString();
    EXPECT_TRUE(status.text().endsWith(QStringLiteral(" dal podpisati dokument XML <Racun> (120 B, SHA-256 0123456789abcdef) s "
                                                      "potrdilom seje.")))
            << status.text().toStdString();
    QFile log(dm->ClientLogFolder() + QStringLiteral("ClientRequest.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The fragment looked for is plain ASCII, so the check holds whatever local 8-bit code page
    // the log is read with.
    EXPECT_TRUE(QString::fromLocal8Bit(log.readAll()).contains(QStringLiteral("dokument XML <Racun>")));
    // The label lives on this test's stack and dm outlives it, so the pointer must not stay
    // behind.
    dm->MainFormMSGLabel = nullptr;
}

TEST_F(TksDMNetClient, NotificationsBeforeAndAfterTheMainWindowIsReady)
{
    QStringList serial;
    dm->FOnComPortDataReceived = [&](QObject *sender, const QString &data) {
        EXPECT_EQ(sender, dm.get());
        serial << data;
    };
    for (const char *id : {"STOPPED", "EXIT", "DEZADIZUFRAME", "RELOGIN", "SOMETHING", "ERROR"}) {
        dm->NetClientOnNotify(dm.get(), QString::fromLatin1(id), QString());
        EXPECT_EQ(dm->LastNotifierMessage, QString::fromLatin1(id)); // remembered, nothing else
    }
    // Serial data is the exception to the waiting: it goes to its handler at once, even before the
    // window is ready.
    dm->NetClientOnNotify(dm.get(), QStringLiteral("COMPORTDATA"), QStringLiteral("12.50"));
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(terminations, 0);
    // Shows that the early RELOGIN did nothing, since a handled one empties the database name
    // before the log-in form appears.
    EXPECT_EQ(dm->SQLDatabaseName, kStandInDatabase);

    dm->NotifierReady = true;
    // Ids are matched without regard to case, and this one still reaches the same handler.
    dm->NetClientOnNotify(dm.get(), QStringLiteral("comportdata"), QStringLiteral("7"));
    EXPECT_EQ(serial, (QStringList{QStringLiteral("12.50"), QStringLiteral("7")}));
    dm->NetClientOnNotify(dm.get(), QStringLiteral("Stopped"), QString());
    // The status gets the id spelled as it arrived, not a normalised form.
    EXPECT_EQ(statuses, QStringList{QStringLiteral("Stopped")});
    dm->NetClientOnNotify(dm.get(), QStringLiteral("DEZADIZUFRAME"), QString());
    panePosition = 0; // the messages pane is not shown: nothing to refresh
    dm->NetClientOnNotify(dm.get(), QStringLiteral("DEZADIZUFRAME"), QString());
    // Of the two DEZADIZUFRAME notifications only the first counts, as the pane position is asked
    // for anew each time and was 0 at the second.
    EXPECT_EQ(refreshes, 1);
    dm->NetClientOnNotify(dm.get(), QStringLiteral("ERROR"), QStringLiteral("stream broke"));
    // Queued after ERROR has been handled, so the answer serves the box that SOMETHING opens. An
    // unknown id is reported only now that the window is ready; earlier it was merely remembered.
    dialogs.AnswerMessageBox(IDOK);
    dm->NetClientOnNotify(dm.get(), QStringLiteral("SOMETHING"), QString());
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Unsupported notify event (\"SOMETHING\")!"));
    // The handler refers to the local list serial, so it has to go before the test ends; the call
    // below then shows that an empty handler is accepted.
    dm->FOnComPortDataReceived = nullptr;
    dm->NetClientOnNotify(dm.get(), QStringLiteral("COMPORTDATA"), QStringLiteral("x")); // no handler: nothing
}

TEST_F(TksDMNetClient, ReloginInAnyCaseLogsInAfreshOrEndsTheApplication)
{
    dm->NotifierReady = true;
    int forms = 0;
    dm->RepeatLoginForm = [&] {
        ++forms;
        // Checked inside the form's hook because the order matters: the name must be gone before
        // the form starts the new log-in, not after it.
        EXPECT_TRUE(dm->SQLDatabaseName.isEmpty()); // the next log-in goes to the newer server afresh
        return true;
    };
    dm->NetClientOnNotify(dm.get(), QStringLiteral("relogin"), QString());
    EXPECT_EQ(forms, 1);
    EXPECT_EQ(terminations, 0);
    // A form that returns false stands for a log-in given up, which is the only case here that
    // ends the application: terminations goes from 0 to 1.
    dm->RepeatLoginForm = [] { return false; };
    dm->NetClientOnNotify(dm.get(), QStringLiteral("RELOGIN"), QString());
    EXPECT_EQ(terminations, 1);
}

TEST_F(TksDMNetClient, TheLibrarysCallbackRunsOnTheMainThread)
{
    dm->NotifierReady = true;
    // Loads the probe library from its directory instead of using the recording client, as a real
    // library thread is needed to show the hop.
    dm->NetClient = std::make_unique<TNetClient>(nullptr, ProbeDir());
    dm->NetClient->SetNotifyDelegate(&TksDM::NetClientNotifyCallback);
    {
        // The probe works on *dm->NetClient, so its scope closes before the delegate is taken
        // away.
        TProbe probe(*dm->NetClient);
        probe.Notify(QStringLiteral("DEZADIZUFRAME"), QString(), false); // from a thread of the library
        // The refresh arrives only when the main thread handles its events, hence the spinning
        // wait. Because it runs there, the plain int counter needs no lock.
        ASSERT_TRUE(SpinUntil([&] { return refreshes == 1; }));
        EXPECT_TRUE(refreshOnMainThread);
        probe.Notify(QStringLiteral("EXIT"), QString(), true); // on the main thread it runs at once
        // Checked without waiting: from the main thread the callback must have finished before
        // Notify returns. The list holds EXIT alone, so the refresh before it wrote no status.
        EXPECT_EQ(statuses, QStringList{QStringLiteral("EXIT")});
    }
    dm->NetClient->SetNotifyDelegate(nullptr);
}

TEST_F(TksDMNetClient, NewServerLogInHandsOverTheSessionsParameters)
{
    TRecordingClient *fake = SessionFake();
    // The result is the session id and the out value is the server's text: 77 with an empty text
    // is a log-in, while -1 with a text is a refusal.
    fake->results[NetClientDisp::NewServerLogin] = 77;
    fake->outs[NetClientDisp::NewServerLogin] = QString();
    fake->results[NetClientDisp::GetSqlDataBaseName] = QStringLiteral("NewDb");
    fake->results[NetClientDisp::GetSqlServerName] = QStringLiteral("NewSrv");
    // The library reports the backup address, and ServerURL must follow it although the log-in was
    // set up with the primary one.
    fake->results[NetClientDisp::GetServerUrl] = QStringLiteral("https://backup.example");
    fake->results[NetClientDisp::GetAppId] = QStringLiteral("APP2");
    fake->results[NetClientDisp::GetProjectName] = QString();
    fake->results[NetClientDisp::GetNotifierEnabled] = true;
    dm->ServerURL = QStringLiteral("https://primary.example");
    dm->BackupServerURL = QStringLiteral("https://backup.example");
    dm->ApplicationId = QStringLiteral("APP1");
    dm->ProjectName = QStringLiteral("Demo");
    dm->LoginUserName = QStringLiteral("ana");
    EncryptText(QStringLiteral("geslo"), dm->Password);
    dm->DoSign = true;
    dm->SelectedCertificateThumbprint = QStringLiteral("AB12");
    dm->ProxyType = QStringLiteral("UPORABI");
    dm->WebConnection->Proxy = QStringLiteral("proxy.local:8080");
    dm->TLS = QStringLiteral("1.2,1.3");
    dm->Language = QStringLiteral("sl");

    ASSERT_TRUE(dm->NewServerLogin(false));
    const TRecordedCall *params = fake->Last(NetClientDisp::SetConnectionParameters);
    ASSERT_NE(params, nullptr);
    QStringList values;
    for (const Variant &v : params->Values)
        values << v.ToString();
    // The fourth value, the user name, is empty although LoginUserName is "ana", because DoSign is
    // on. The password goes out decrypted, and the proxy type is joined to its address by a colon.
    // APP1 rather than APP2 shows that the parameters are sent before the library's own values are
    // read back.
    EXPECT_EQ(values.join(QLatin1Char('|')),
              QStringLiteral("https://primary.example|https://backup.example|APP1||geslo|AB12|UPORABI:proxy.local:8080|False|sl"));
    EXPECT_EQ(fake->Last(NetClientDisp::SetTLS)->Values[0].ToString(), QStringLiteral("1.2,1.3"));
    EXPECT_EQ(dm->kuaSessionId, 77);
    EXPECT_EQ(dm->SQLDatabaseName, QStringLiteral("NewDb"));
    EXPECT_EQ(dm->SQLServerName, QStringLiteral("NewSrv"));
    EXPECT_EQ(dm->ServerURL, QStringLiteral("https://backup.example"));
    EXPECT_EQ(dm->ApplicationId, QStringLiteral("APP2"));
    EXPECT_EQ(dm->ProjectName, QStringLiteral("Demo")); // an empty project name keeps the earlier one
    ASSERT_NE(fake->Last(NetClientDisp::SetNotifyDelegate), nullptr);
    // The delegate travels as an address in a 64-bit integer, so anything but 0 means that a
    // callback was handed over.
    EXPECT_NE(fake->Last(NetClientDisp::SetNotifyDelegate)->Values[0].ToInt64(), 0);
    EXPECT_TRUE(dm->NotifyDelegateSet);
    EXPECT_TRUE(dm->NotifierStarted);

    // A second log-in hands nothing over again and starts nothing again.
    const size_t calls = fake->calls.size();
    dm->DoSign = false;
    dm->ProxyType = QStringLiteral("ZAOBIDI");
    ASSERT_TRUE(dm->NewServerLogin(false));
    // Counted over both log-ins, so 1 means that the second added none. The total number of calls
    // must still have grown, or the counts would prove nothing.
    int delegates = 0, starts = 0;
    for (const TRecordedCall &c : fake->calls) {
        delegates += c.DispId == NetClientDisp::SetNotifyDelegate;
        starts += c.DispId == NetClientDisp::StartNotify;
    }
    EXPECT_EQ(delegates, 1);
    EXPECT_EQ(starts, 1);
    EXPECT_GT(fake->calls.size(), calls);
    EXPECT_EQ(fake->Last(NetClientDisp::SetConnectionParameters)->Values[3].ToString(), QStringLiteral("ana"));
    // The bypass type goes out alone, although the connection still has a proxy address.
    EXPECT_EQ(fake->Last(NetClientDisp::SetConnectionParameters)->Values[6].ToString(), QStringLiteral("ZAOBIDI"));
}

TEST_F(TksDMNetClient, ARefusedLogInShowsTheServersTextAndChangesNothingElse)
{
    TRecordingClient *fake = SessionFake();
    fake->results[NetClientDisp::NewServerLogin] = -1;
    fake->outs[NetClientDisp::NewServerLogin] = QStringLiteral("Napačno geslo.");
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_FALSE(dm->NewServerLogin(false));
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Napačno geslo."));
    // The refused result is stored as the session id, while the database name stays and the
    // library is not even asked for a new one.
    EXPECT_EQ(dm->kuaSessionId, -1);
    EXPECT_EQ(dm->SQLDatabaseName, kStandInDatabase);
    EXPECT_EQ(fake->Last(NetClientDisp::GetSqlDataBaseName), nullptr);
    EXPECT_FALSE(dm->NotifyDelegateSet);

    // A transport failure inside the library reaches the pipeline; the fields keep their values.
    fake->failures[NetClientDisp::NewServerLogin] = QStringLiteral("The server name could not be resolved");
    // The refusal above left -1 here, so a distinct 5 is needed to tell a field left alone by the
    // exception from one written again.
    dm->kuaSessionId = 5;
    EXPECT_THROW(dm->NewServerLogin(false), EOleException);
    EXPECT_EQ(dm->kuaSessionId, 5);
}

TEST_F(TksDMNetClient, LogOffProxyTextAndTheSessionClientsHandlers)
{
    TRecordingClient *fake = SessionFake();
    fake->results[NetClientDisp::NewServerRequest] = 500; // not looked at
    dm->NewServerLogoff();
    EXPECT_EQ(fake->Last(NetClientDisp::NewServerRequest)->Values[0].ToString(), QStringLiteral("LogOff"));

    QString text;
    dm->ActiveConnection = dm->WebConnection.get();
    dm->WebConnection->Proxy = QStringLiteral("p:3128");
    dm->WebConnection->UserName = QStringLiteral("u");
    dm->WebConnection->Password = QStringLiteral("x");
    dm->GetProxySettings(text);
    EXPECT_EQ(text, QStringLiteral("|proxy:u<:>x|auth@p:3128"));
    dm->WebConnection->ProxyByPass = QStringLiteral("<local>");
    dm->GetProxySettings(text);
    // The bypass wins over the address, user and password, which are all still set.
    EXPECT_EQ(text, QStringLiteral("|proxy:bypass"));
    dm->ActiveConnection = dm->DCOMConnection.get();
    dm->GetProxySettings(text);
    // A connection without proxy settings empties the text instead of leaving the previous answer
    // in it.
    EXPECT_EQ(text, QString());

    dm->SelectedCertificateThumbprint = QStringLiteral("AB12");
    dm->ShowSelectedCertificate();
    EXPECT_EQ(fake->Last(NetClientDisp::ShowCertificate)->Values[0].ToString(), QStringLiteral("AB12"));

    dm->InstallNetClientSteps();
    TNetClient client(nullptr, QString());
    dm->ConnectNetClientEvents(client);
    ASSERT_TRUE(client.OnGetUserNameAndPass && client.OnGetFromUserRegistry && client.OnSetToUserRegistry);
    EXPECT_FALSE(client.OnComPortDataReceived);
    dm->LoginUserName = QStringLiteral("ana");
    EncryptText(QStringLiteral("geslo"), dm->Password);
    // Both start non-empty, so a value that was overwritten can be told from one that was left
    // alone.
    QString user = QStringLiteral("x"), password = QStringLiteral("given");
    client.OnGetUserNameAndPass(&client, user, password);
    EXPECT_EQ(user, QStringLiteral("ana"));
    EXPECT_EQ(password, QStringLiteral("geslo"));
    dm->DoSign = true;
    dm->Password.clear();
    password = QStringLiteral("given");
    client.OnGetUserNameAndPass(&client, user, password);
    // With DoSign on the user name is emptied, just as in the log-in parameters.
    EXPECT_EQ(user, QString());
    EXPECT_EQ(password, QStringLiteral("given")); // no password kept: the library's stays
    client.OnSetToUserRegistry(&client, QStringLiteral("twainScannerSettings"), QStringLiteral("A4;300"));
    QString data;
    client.OnGetFromUserRegistry(&client, QStringLiteral("twainScannerSettings"), data);
    EXPECT_EQ(data, QStringLiteral("A4;300"));
}

class TksDMNotifierThread : public StandInSessionTest
{
protected:
    // Port 0 lets the system pick a free port; the tests get the real address from service.Url.
    // The log name is set before any notifier thread can write.
    TksDMNotifierThread()
    {
        TNtfThread::SetLogFileName(env.Path(QStringLiteral("DalvenorNtf.log")));
        service.Listen(QStringLiteral("127.0.0.1"), 0);
        service.Start();
    }
    ~TksDMNotifierThread() override
    {
        // The data module goes first because that joins its notifier thread. Only then can the
        // service stop and the log name be cleared without a poll still using them.
        dm.reset();
        service.Stop();
        TNtfThread::SetLogFileName(QString());
    }
    TNotifierService service;
};

TEST_F(TksDMNotifierThread, TheApplicationServersNotifierRefreshesAndStopsWithTheDataModule)
{
    TksDM &m = LoggedIn();
    ASSERT_GT(m.kuaSessionId, 0);
    int refreshes = 0;
    bool mainThread = false;
    m.CreateNtfThread([&] {
        ++refreshes;
        mainThread = QThread::currentThread() == qApp->thread();
    }, QString(), m.kuaSessionId, 3000, 10000);
    EXPECT_EQ(m.NtfThread, nullptr); // no address of the service: no thread

    m.NotifierURL = service.Url(QStringLiteral("127.0.0.1"));
    m.CreateNtfThread([&] {
        ++refreshes;
        mainThread = QThread::currentThread() == qApp->thread();
    }, QString(), m.kuaSessionId, 3000, 10000);
    ASSERT_NE(m.NtfThread, nullptr);
    // Waits until the poll has reached the service, so that the post answers a request already
    // waiting there. The post is addressed by the session id as text.
    ASSERT_TRUE(SpinUntil([&] { return service.Waiting() == 1; }));
    service.Post(QString::number(m.kuaSessionId));
    ASSERT_TRUE(SpinUntil([&] { return refreshes == 1; }));
    EXPECT_TRUE(mainThread);

    // Stopping ends the poll in flight and joins the thread within a second.
    ASSERT_TRUE(SpinUntil([&] { return service.Waiting() >= 1; }));
    QElapsedTimer t;
    t.start();
    // The wait above made sure that a poll is in flight, so the time measured includes breaking it
    // off.
    m.StopNtfThread();
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_EQ(m.NtfThread, nullptr);
    EXPECT_EQ(TNtfThread::Running(), nullptr);

    // The data module takes a running notifier with it.
    m.CreateNtfThread([] {}, QString(), m.kuaSessionId, 3000, 10000);
    // Has to be an ASSERT: without a running thread, the null after dm.reset() would prove
    // nothing.
    ASSERT_NE(TNtfThread::Running(), nullptr);
    dm.reset();
    EXPECT_EQ(TNtfThread::Running(), nullptr);
}
