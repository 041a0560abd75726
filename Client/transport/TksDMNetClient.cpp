// The data module's side of the managed library: the newer server's log-in and log-off, the handlers of
// the session client's events, the notifiers of both kinds of session and the managed notifications.

#include "Client/session/TksDM.h"

#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kStringCipher.h"
#include "Client/transport/TCustomRemoteServer.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/TNtfThread.h"
#include "Client/transport/kWebConnection.h"

#include "Quellith/include/QuellithVariant.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QTime>

namespace {

// The data module that handed the callback to the library; read on the main thread only.
QPointer<TksDM> &NotifyTarget()
{
    // The guarded pointer turns null when the data module is destroyed, so a notification that
    // arrives late does not reach a dead object.
    static QPointer<TksDM> target;
    return target;
}

QString ThreadIdText() { return QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId())); }

} // namespace

TNetClient &TksDM::SessionNetClient()
{
    // Created on first use and kept. The event handlers are attached only here, so
    // ConnectNetClientEvents has to be set before the first call.
    if (!NetClient) {
        NetClient = std::make_unique<TNetClient>(nullptr, QCoreApplication::applicationDirPath());
        if (ConnectNetClientEvents)
            ConnectNetClientEvents(*NetClient);
    }
    return *NetClient;
}

void TksDM::InstallNetClientSteps()
{
    // Hands the newer server's steps to the rest of the data module as function objects. The
    // connecting step only stores what to do; it runs later, when SessionNetClient creates the
    // client.
    NewServerLoginStep = [this] { return NewServerLogin(false); };
    NewServerLogoffStep = [this] { NewServerLogoff(); };
    ConnectNetClientEvents = [this](TNetClient &client) {
        client.OnGetUserNameAndPass = [this](TNetClient *sender, QString &user, QString &password) {
            NetClientGetUserNameAndPass(sender, user, password);
        };
        client.OnGetFromUserRegistry = [this](TNetClient *sender, const QString &value, QString &data) {
            NetClientGetFromUserRegistry(sender, value, data);
        };
        client.OnSetToUserRegistry = [this](TNetClient *sender, const QString &value, const QString &data) {
            NetClientSetToUserRegistry(sender, value, data);
        };
    };
}

bool TksDM::NewServerLogin(bool)
{
    TNetClient &client = SessionNetClient();
    // A certificate log-in sends the thumbprint and an empty user name; a password log-in does the
    // reverse.
    const QString thumbprint = DoSign ? SelectedCertificateThumbprint : QString();
    const QString user = DoSign ? QString() : LoginUserName;
    QString password;
    if (!Password.isEmpty())
        DecryptText(Password, password);
    // For example, type "UPORABI" with proxy "host:8080" is sent as "UPORABI:host:8080"; other
    // types go unchanged.
    QString proxy = ProxyType;
    if (ProxyType == QLatin1String("UPORABI"))
        proxy += QLatin1Char(':') + WebConnection->Proxy;

    client.SetConnectionParameters(ServerURL, BackupServerURL, ApplicationId, user, password, thumbprint, proxy,
                                   DebugMode, Language);
    client.SetTls(TLS);
    QString errorText;
    kuaSessionId = client.NewServerLogin(errorText);
    // Failure is told by the error text, not by the session id.
    if (!errorText.isEmpty()) {
        ShowAlertBox(errorText);
        return false;
    }
    // The address and application id sent above are overwritten with what the client now reports,
    // so later code works with the values of the session in force.
    SQLDatabaseName = client.GetSqlDataBaseName();
    SQLServerName = client.GetSqlServerName();
    ServerURL = client.GetServerUrl();
    ApplicationId = client.GetAppId();
    const QString project = client.GetProjectName();
    if (!project.isEmpty())
        ProjectName = project;
    // The callback goes in before the notifier starts, so that the first notification already has
    // a receiver. NotifierStarted is shared with CreateNtfThread, which keeps the two from both
    // starting it.
    SetNetClientNotifyDelegate();
    if (!NotifierStarted && client.GetNotifierEnabled()) {
        client.StartNotify();
        NotifierStarted = true;
    }
    return true;
}

void TksDM::NewServerLogoff()
{
    // Without a client there was no log-in through it, and none is created just to log off.
    if (!NetClient)
        return;
    QString output;
    NetClient->NewServerRequest(QStringLiteral("LogOff"), QString(), output);
}

void TksDM::GetProxySettings(QString &Settings)
{
    Settings.clear();
    if (!WebConnection || ActiveConnection != WebConnection.get())
        return;
    // Bypass wins over a proxy address. With proxy "host:8080" the result is "|proxy:host:8080";
    // with user "u" and password "p" it is "|proxy:u<:>p|auth@host:8080". With neither setting the
    // text stays empty.
    if (!WebConnection->ProxyByPass.isEmpty()) {
        Settings = QStringLiteral("|proxy:bypass");
    } else if (!WebConnection->Proxy.isEmpty()) {
        Settings = QStringLiteral("|proxy:");
        if (!WebConnection->UserName.isEmpty())
            Settings += WebConnection->UserName + QStringLiteral("<:>") + WebConnection->Password + QStringLiteral("|auth@");
        Settings += WebConnection->Proxy;
    }
}

void TksDM::ShowSelectedCertificate()
{
    if (!SelectedCertificateThumbprint.isEmpty() && NetClient)
        NetClient->ShowCertificate(SelectedCertificateThumbprint);
}

void TksDM::NetClientGetUserNameAndPass(TNetClient *, QString &UserName, QString &UserPassword)
{
    UserName = DoSign ? QString() : LoginUserName;
    // The password is kept encrypted and decrypted only on request; when none is stored, the
    // caller's text is left as it was.
    if (!Password.isEmpty())
        DecryptText(Password, UserPassword);
}

void TksDM::NetClientGetFromUserRegistry(TNetClient *, const QString &Value, QString &Data)
{
    Data = GetFromCurrentUser(Value);
}

void TksDM::NetClientSetToUserRegistry(TNetClient *, const QString &Value, const QString &Data)
{
    SetToCurrentUser(Value, Data);
}

void TksDM::CreateNtfThread(std::function<void()> ThreadMethod, const QString &Url, int SessionId, quint32 ClientWait,
                            quint32 ServerWait)
{
    // The newer server's notifications come through the managed client, so this branch uses none
    // of the arguments and starts no TNtfThread. Setting NotifierReady first matters:
    // NetClientOnNotify only remembers most events until it is true, and the replay below would
    // otherwise be remembered again instead of handled. Only the last event's id is kept, so it is
    // replayed with empty data.
    if (CallNewSrv) {
        NotifierReady = true;
        if (!NotifierStarted) {
            SessionNetClient().StartNotify();
            NotifierStarted = true;
        } else if (!LastNotifierMessage.isEmpty()) {
            // A notification that came before the main window could take it.
            NetClientOnNotify(this, LastNotifierMessage, QString());
        }
        return;
    }
    const QString url = Url.isEmpty() ? NotifierURL : Url;
    if (url.isEmpty()) {
        _ClientLog(QStringLiteral("CreateNtfThread: no notification service address; no notifier"));
        return;
    }
    // The proxy settings apply only while the web connection is the active one; otherwise the
    // thread gets empty texts.
    QString proxy, bypass;
    if (WebConnection && ActiveConnection == WebConnection.get()) {
        proxy = WebConnection->Proxy;
        bypass = WebConnection->ProxyByPass;
    }
    StopNtfThread(); // at most one notifier thread
    NtfThread = std::make_unique<TNtfThread>(url, std::move(ThreadMethod), QString::number(SessionId), ClientWait,
                                             ServerWait, this, proxy, bypass);
}

void TksDM::StopNtfThread()
{
    if (!NtfThread)
        return;
    // Joins the thread. The main thread can wait here because the notifier's own waits on the main
    // thread end once it is asked to stop.
    NtfThread->Stop();
    NtfThread.reset();
}

void TksDM::SetNetClientNotifyDelegate()
{
    if (NotifyDelegateSet)
        return;
    // The target is set before the library gets the callback, which could be called from then on.
    NotifyTarget() = this;
    SessionNetClient().SetNotifyDelegate(&TksDM::NetClientNotifyCallback);
    NotifyDelegateSet = true;
}

// Carries a notification from whichever thread the library calls on to the application's thread.
// Being noexcept, it would end the process if an exception escaped, hence the catch of everything
// around the body.
void TksDM::NetClientNotifyCallback(QlText EventId, QlText Data) noexcept
{
    try {
        QObject *app = QCoreApplication::instance();
        if (!app)
            return;
        // The texts are copied and shared with the queued function, so they stay valid even if it
        // runs after this call has returned.
        const auto texts = std::make_shared<std::pair<QString, QString>>(QlTextOf(EventId), QlTextOf(Data));
        const QString caller = ThreadIdText();
        QlRunOnThreadOf(
                app,
                [texts, caller] {
                    // The module that registered the callback comes first, then the global one;
                    // with neither, the notification is dropped.
                    TksDM *dm = NotifyTarget().data();
                    if (!dm)
                        dm = ksDM;
                    if (!dm)
                        return;
                    dm->_ClientLog(QStringLiteral("NetClientNotifyCallback Current threadId = ") + caller);
                    dm->_ClientLog(QStringLiteral("Synchronize threadId = ") + ThreadIdText());
                    dm->NetClientOnNotify(dm, texts->first, texts->second);
                },
                kCallbackWaitMs);
    } catch (...) {
        // nothing reaches the library
    }
}

// Handles one notification, chosen by its id. Port data and signing notices are dealt with at any
// time, while the others wait for NotifierReady. Exceptions end here in the log and do not reach
// the caller.
void TksDM::NetClientOnNotify(QObject *Sender, const QString &EventId, const QString &Data)
{
    _ClientLog(QStringLiteral("NetClientOnNotify start"));
    // Stored before anything is handled, so that CreateNtfThread can replay an event that came too
    // early.
    LastNotifierMessage = EventId;
    try {
        // Ids match in any case: "Started" is handled as "STARTED". The handlers and the error box
        // still get the original spelling.
        const QString id = EventId.toUpper();
        if (id == QLatin1String("COMPORTDATA")) {
            if (FOnComPortDataReceived)
                FOnComPortDataReceived(Sender, Data);
        } else if (id == QLatin1String("ERROR")) {
        } else if (id == QLatin1String("XMLSIGNED")) {
            // The library signed a document the server pushed with the session's certificate, as the
            // server may ask without a question: the user sees each one in the status bar, the log keeps it.
            const QString text = DoLocalize(kServerSignedXmlTextId,
                                            QStringLiteral("Strežnik je ob %s2% dal podpisati dokument XML %s1% s potrdilom seje."),
                                            {Data, QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))});
            // Forced, so the notice is logged outside debug mode too, and before the status bar,
            // which may not exist yet.
            _ClientLog(text, false, true);
            if (MainFormMSGLabel)
                MainFormMSGLabel->setText(text);
        } else if (!NotifierReady) {
            // remembered only: the main window cannot take it yet
        } else if (id == QLatin1String("STARTED") || id == QLatin1String("STOPPED") || id == QLatin1String("EXIT")) {
            if (SetNotifyStatus)
                SetNotifyStatus(EventId);
        } else if (id == QLatin1String("DEZADIZUFRAME")) {
            // Refreshes only while the messages pane has a position other than 0.
            if (MessagesPanePosition && MessagesPanePosition() != 0 && InfoDeskAutoRefresh)
                InfoDeskAutoRefresh();
        } else if (id == QLatin1String("RELOGIN")) {
            // The next log-in request logs in to the newer server afresh.
            SQLDatabaseName.clear();
            // A session that cannot be renewed ends the application, through the hook if one is
            // set. The return skips the closing log line.
            if (!RepeatLogin(nullptr)) {
                if (TerminateApplication)
                    TerminateApplication();
                else
                    QCoreApplication::quit();
                return;
            }
        } else {
            ShowErrorBox(QStringLiteral("Unsupported notify event (\"%1\")!").arg(EventId));
        }
    } catch (const std::exception &e) {
        // Not forced, so these two lines are written only in debug mode.
        _ClientLog(QStringLiteral("NetClientOnNotify exception: ") + QString::fromUtf8(e.what()));
        _ClientLog(QStringLiteral("Exception threadId = ") + ThreadIdText());
    }
    _ClientLog(QStringLiteral("NetClientOnNotify End"));
}
