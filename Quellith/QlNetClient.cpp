/*
 * Exposes the library to a scripting host as one client object: a constructor-built table maps
 * each member's dispatch id and name to its parameters and a short handler. A call reads its
 * arguments by position from a TQlCall, hands the work to the session, the log, the browser, the
 * signing or the device code, and leaves the answer in Result and in the output slots of Args. The
 * client object keeps the member table and the event sinks; login and connection state live in the
 * TQlSession singleton. Where the host must supply or store something, such as a user's settings,
 * the client raises an event and reads the reply from the event's arguments.
 */
#include "Quellith/QlNetClient.h"
#include "Quellith/QlChart.h"

#include "Quellith/QlB2B.h"
#include "Quellith/QlCertificates.h"
#include "Quellith/QlChromium.h"
#include "Quellith/QlControls.h"
#include "Quellith/QlCrypto.h"
#include "Quellith/QlLog.h"
#include "Quellith/QlNetDataSet.h"
#include "Quellith/QlNotifier.h"
#include "Quellith/QlPdfSigning.h"
#include "Quellith/QlScanning.h"
#include "Quellith/QlSerialPorts.h"
#include "Quellith/QlSessionFiles.h"
#include "Quellith/QlSignaturePads.h"
#include "Quellith/QlSyntaxEditor.h"
#include "Quellith/QlServerCalls.h"
#include "Quellith/QlSession.h"
#include "Platform/os/PrivateFiles.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QSslCertificate>
#include <QStandardPaths>

namespace {

// Atomic because the host can set or clear the callback while another thread is sending a notice.
// It starts as null, and until a callback is set QlNotify does nothing.
std::atomic<TQlNotifyDelegate> notifyDelegate{nullptr};

// Well-known folders by the names hosts use in paths (compared ignoring case).
QString WellKnownFolder(const QString &name)
{
    // Maps a host's folder name to Qt's location. Several names share a folder, so a table is
    // simpler to extend than a chain of tests.
    struct Entry
    {
        const char *Name;
        QStandardPaths::StandardLocation Location;
    };
    // The generic config, data and cache locations are used because Qt's application-specific ones
    // append the program's own name, while a host expects the shared root folder and adds its own
    // subfolders.
    static const Entry entries[] = {
            {"Desktop", QStandardPaths::DesktopLocation},
            {"DesktopDirectory", QStandardPaths::DesktopLocation},
            {"MyDocuments", QStandardPaths::DocumentsLocation},
            {"Personal", QStandardPaths::DocumentsLocation},
            {"MyMusic", QStandardPaths::MusicLocation},
            {"MyVideos", QStandardPaths::MoviesLocation},
            {"MyPictures", QStandardPaths::PicturesLocation},
            {"Fonts", QStandardPaths::FontsLocation},
            {"ApplicationData", QStandardPaths::GenericConfigLocation},
            {"LocalApplicationData", QStandardPaths::GenericDataLocation},
            {"InternetCache", QStandardPaths::GenericCacheLocation},
            {"UserProfile", QStandardPaths::HomeLocation},
    };
    // The search is linear and ends at the first match. writableLocation can itself give an empty
    // text when the system knows no such folder, and the caller then sees the same result as for
    // an unknown name.
    for (const Entry &e : entries)
        if (name.compare(QLatin1String(e.Name), Qt::CaseInsensitive) == 0)
            return QStandardPaths::writableLocation(e.Location);
    // This system keeps its temporary folder in no variable of that name.
    if (name.compare(QLatin1String("Temp"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("Tmp"), Qt::CaseInsensitive) == 0)
        return QDir::tempPath();
    // An empty text means "no such folder". QlParsePath relies on it to leave an unknown token in
    // the path as it was written.
    return QString();
}

// The host's request bytes: a byte array, or a text sent as its UTF-8.
QByteArray BytesOf(const Variant &v) { return VarIsArray(v) ? v.ToBytes() : v.ToString().toUtf8(); }

// Shows a modal box with the main fields of the certificate the session holds, and returns once
// the user closes it. With no certificate it returns at once and shows nothing, so a host that
// wants to tell the user so must ask HasSSLCertificate first.
void ShowServerCertificate()
{
    const QByteArray pem = TQlSession::Instance().ServerCertificatePem();
    if (pem.isEmpty())
        return;
    const QSslCertificate cert(pem, QSsl::Pem);
    // All six values go into a single arg call, which fills the places in one pass. With chained
    // calls, a certificate name that contains "%2" would be taken for a place and filled with a
    // later value. The names are joined with commas because a certificate may carry more than one
    // common name.
    QMessageBox box(QMessageBox::Information, QStringLiteral("Digitalno potrdilo strežnika"),
                    QStringLiteral("Izdano za: %1\nIzdajatelj: %2\nVelja od %3 do %4\nSerijska številka: %5\n"
                                   "Prstni odtis: %6")
                            .arg(cert.subjectInfo(QSslCertificate::CommonName).join(QLatin1String(", ")),
                                 cert.issuerInfo(QSslCertificate::CommonName).join(QLatin1String(", ")),
                                 cert.effectiveDate().toString(QStringLiteral("dd.MM.yyyy")),
                                 cert.expiryDate().toString(QStringLiteral("dd.MM.yyyy")),
                                 QString::fromLatin1(cert.serialNumber()),
                                 QString::fromLatin1(cert.digest(QCryptographicHash::Sha1).toHex().toUpper())));
    box.exec();
}

} // namespace

// Builds the pair of functions through which the scanning code loads and saves its settings, both
// as events to the host under one fixed key. They hold the client by reference, so the store must
// not outlive it; the callers here use it only as a temporary for a single call.
TQlScannerStore QlScannerStore(TQlNetClient &client)
{
    static const QString name = QStringLiteral("twainScannerSettings");
    TQlScannerStore store;
    // The second argument goes out empty and is marked by reference, so the handler's answer comes
    // back in args[1]. If the raise reports false, or the slot is still empty or null, there are
    // no stored settings; an empty text, by contrast, counts as a stored value.
    store.Read = [&client]() -> std::optional<QString> {
        std::vector<Variant> args{Variant(name), Variant()};
        if (!client.RaiseEvent(NetClientEventsDisp::GetFromUserRegistry, args, {false, true}) ||
            VarIsEmpty(args[1]) || VarIsNull(args[1]))
            return std::nullopt;
        return args[1].ToString();
    };
    // Both arguments are inputs here, so neither is marked by reference. The result of the raise
    // is dropped: a host that handles no such event loses the settings without an error.
    store.Write = [&client](const QString &json) {
        std::vector<Variant> args{Variant(name), Variant(json)};
        client.RaiseEvent(NetClientEventsDisp::SetToUserRegistry, args, {false, false});
    };
    return store;
}

// Replaces the callback for all later notices; null turns them off.
void QlSetNotifyDelegate(TQlNotifyDelegate callback) { notifyDelegate = callback; }

void QlNotify(const QString &eventId, const QString &data)
{
    // The pointer is loaded once and the copy is both tested and called. Reading the atomic twice
    // would let another thread set it to null between the test and the call.
    const TQlNotifyDelegate callback = notifyDelegate.load();
    if (callback)
        callback(QlTextFor(eventId), QlTextFor(data));
}

// Expands %NAME% tokens in a path, from the environment first and then from the well-known
// folders. Tokens are collected from the original text before anything is replaced, so inserted
// values are not searched for new tokens. With HOME set to /home/u, "%HOME%/x" becomes
// "/home/u/x", while "%NoSuchName%/x" comes back unchanged.
QString QlParsePath(const QString &path)
{
    if (path.isEmpty())
        return QString();
    QStringList tokens;
    qsizetype from = 0;
    for (;;) {
        // Percent signs are paired strictly from left to right. In "a%/%TEMP%" the first pair
        // encloses "/", which matches no name, and the last sign has no partner, so the path stays
        // as it is.
        const qsizetype open = path.indexOf(QLatin1Char('%'), from);
        if (open < 0)
            break;
        const qsizetype close = path.indexOf(QLatin1Char('%'), open + 1);
        if (close < 0)
            break;
        // The token keeps its percent signs, so the later replacement removes them together with
        // the name.
        tokens << path.mid(open, close - open + 1);
        // The search goes on after the closing sign; starting on it would make it the opening sign
        // of a false token.
        from = close + 1;
    }
    QString result = path;
    for (const QString &token : tokens) {
        const QString name = token.mid(1, token.size() - 2);
        // "%%" gives an empty name, which has no value in either lookup and therefore stays in the
        // path. A variable that is set but empty counts as missing, so the folder table gets its
        // turn.
        QString value = name.isEmpty() ? QString() : qEnvironmentVariable(name.toLocal8Bit().constData());
        if (value.isEmpty())
            value = WellKnownFolder(name);
        // Replaces each occurrence of the token at once. When a token stands twice in the path,
        // the first round handles both and the second finds nothing left to replace.
        if (!value.isEmpty())
            result.replace(token, value);
    }
    return result;
}

// Creates a scheduler and a chart once and throws them away, so that whatever their first use
// loads is loaded before the host needs a real one.
void QlPreLoadControls()
{
    auto *scheduler = new TQlScheduler;
    auto *chart = new TQlChart;
    // Qt allows widgets only on the GUI thread. On another thread the objects are still created,
    // disposed and released, but without their windows.
    if (QlOnGuiThread()) {
        QWidget *w = nullptr;
        scheduler->CreateControlWindow(nullptr, &w);
        chart->CreateControlWindow(nullptr, &w);
    }
    // DisposeComponent must come before Release: once the reference is given up, the pointer may
    // no longer be used. The casts name the one interface through which Release is called.
    scheduler->DisposeComponent();
    chart->DisposeComponent();
    static_cast<AxScheduler *>(scheduler)->Release();
    static_cast<AxChart *>(chart)->Release();
}

// The member table has to exist before the host's first call, so it is built here and not on
// demand.
TQlNetClient::TQlNetClient() { BuildMembers(); }
TQlNetClient::~TQlNetClient() = default;

// The result is an untyped pointer, so each cast must name exactly the interface that was asked
// for; the two bases lie at different addresses in the object. The unknown, dispatch and client
// ids give the same pointer, which lets a host compare pointers to tell whether it holds one
// object. Null means the interface is not supported.
void *TQlNetClient::QueryInterfaceImpl(const QlGuid &iid)
{
    if (QlSameGuid(iid, IID_IQlUnknown) || QlSameGuid(iid, IID_IQlDispatch) || QlSameGuid(iid, IID_INetClient))
        return static_cast<INetClient *>(this);
    if (QlSameGuid(iid, IID_IQlEventSource))
        return static_cast<IQlEventSource *>(this);
    return nullptr;
}

// Accepts a sink only for the events interface this object serves; for another id it returns the
// no-connection status and leaves the cookie untouched. The cookie of an accepted sink is what
// Unadvise later needs to remove it.
QlStatus TQlNetClient::Advise(const QlGuid &eventsIid, IQlDispatch *sink, uint32_t *cookie) noexcept
{
    return events.Serves(eventsIid) ? events.Advise(sink, cookie) : QL_CONNECT_E_NOCONNECTION;
}
QlStatus TQlNetClient::Unadvise(uint32_t cookie) noexcept { return events.Unadvise(cookie); }

// Passes an event to the connected sinks. byRef runs parallel to args: a true entry marks an
// argument the handler may fill, and the caller reads the answer from the same place in args
// afterwards.
bool TQlNetClient::RaiseEvent(int32_t dispId, std::vector<Variant> &args, const std::vector<bool> &byRef)
{
    return events.Raise(dispId, args, byRef);
}

// Serves both editor members. The arguments are read by position, so the indexes must stay in step
// with the two parameter lists in BuildMembers.
QString TQlNetClient::OpenSyntaxEditor(TQlCall &c, bool extended)
{
    TQlSyntaxEditorArgs args;
    args.EditorType = c.Int(0);
    args.Text = c.Text(1);
    args.Path = c.Text(2);
    args.ksViewId = c.Int(3);
    args.Syntax = c.Bool(4);
    args.ReadOnly = c.Bool(5);
    // Positions 6 and 7 exist only in the longer parameter list. For the shorter one they must not
    // be read, and the two fields keep their defaults.
    if (extended) {
        args.UseInReport = c.Bool(6);
        args.OtherViews = c.Text(7);
    }
    // The window's settings are the user's, kept by the host.
    auto get = [this](const QString &name) -> std::optional<QString> {
        // Works like the scanner store's Read, but with the name chosen by the editor. No value,
        // rather than an empty text, tells the editor that nothing was stored.
        std::vector<Variant> a{Variant(name), Variant()};
        if (!RaiseEvent(NetClientEventsDisp::GetFromUserRegistry, a, {false, true}) || VarIsEmpty(a[1]) ||
            VarIsNull(a[1]))
            return std::nullopt;
        return a[1].ToString();
    };
    auto set = [this](const QString &name, const QString &value) {
        std::vector<Variant> a{Variant(name), Variant(value)};
        RaiseEvent(NetClientEventsDisp::SetToUserRegistry, a, {false, false});
    };
    return QlOpenSyntaxEditor(args, get, set);
}

// Registers each member with its dispatch id, name, parameters and handler. A handler finds its
// arguments at the zero-based positions of its parameter list, output parameters included, so
// inserting or moving a parameter means renumbering the handler. Handlers capture this only where
// the client itself is needed, for events or for the session.
void TQlNetClient::BuildMembers()
{
    namespace D = NetClientDisp;
    using K = TQlArgKind;
    // Short makers for the parameter entries, whose fields are name, kind, output flag and secret
    // flag. The plain ones leave both flags off.
    auto T = [](const char *name) { return TQlParam{name, K::Text}; };
    auto I = [](const char *name) { return TQlParam{name, K::Int}; };
    auto B = [](const char *name) { return TQlParam{name, K::Bool}; };
    // Output parameters are text unless another kind is given, as for the package count of
    // RendalB2BGetPkg.
    auto Out = [](const char *name, K kind = K::Text) { return TQlParam{name, kind, true}; };
    // The service address may end with proxy credentials: never into the log.
    auto Secret = [](const char *name) { return TQlParam{name, K::Text, false, true}; };

    members.Method(D::OpenSyntaxEditor, "OpenSyntaxEditor",
                   {I("editorType"), T("text"), T("Path"), I("ksViewId"), B("syntax"), B("isReadOnly")},
                   [this](TQlCall &c) { c.Result = OpenSyntaxEditor(c, false); });
    members.Method(D::OpenSyntaxEditorEx, "OpenSyntaxEditor_2",
                   {I("editorType"), T("text"), T("Path"), I("ksViewId"), B("syntax"), B("isReadOnly"),
                    B("useInReport"), T("otherViews")},
                   [this](TQlCall &c) { c.Result = OpenSyntaxEditor(c, true); });
    members.Method(D::SignPDF, "SignPDF",
                   {T("inputFile"), T("outputFile"), T("Thumbprint"), B("SaveAsPDFA"), I("SignaturePosition"),
                    I("SignatureColor")},
                   [](TQlCall &c) { c.Result = QlSignPdf(c.Text(0), c.Text(1), c.Text(2), c.Bool(3), c.Int(4), c.Int(5)); });
    members.Method(D::SelectCertificate, "SelectCertificate", {T("certificateThumbprint")},
                   [](TQlCall &c) { c.Result = QString(); });
    members.Method(D::SelectCertificateInBase64, "SelectCertificateInBase64", {T("Title"), T("MessageTxt")},
                   [](TQlCall &c) { c.Result = QlSelectCertificateInBase64(c.Text(0), c.Text(1)); });
    members.Method(D::GetBarcode, "GetBarcode", {T("codeType"), T("value"), I("width"), I("height"), T("format")},
                   [](TQlCall &c) { c.Result = QlGetBarcode(c.Text(0), c.Text(1), c.Int(2), c.Int(3), c.Text(4)); });
    members.Method(D::PreLoadDlls, "PreLoadDlls", {}, [](TQlCall &) { QlPreLoadControls(); });
    // Kind Any accepts a byte array as well as a text; a fixed text kind would not leave BytesOf
    // the choice between them.
    members.Method(D::ServerRequest, "ServerRequest", {{"request", K::Any}},
                   [](TQlCall &c) { c.Result = Variant(QlServerRequest(BytesOf(c.Args.at(0)))); });
    // The signature is collected in a local and copied to its slot after the call, so a failure
    // thrown by the request leaves the host's argument as it was. The slot is 1 because the file
    // name takes position 0.
    members.Method(D::dvSrvGetFile, "dvSrvGetFile", {T("fileName"), Out("Signature")}, [](TQlCall &c) {
        QString signature;
        c.Result = QlServerGetFile(c.Text(0), signature);
        c.Args[1] = Variant(signature);
    });
    // The host gets the outcome twice: the login's result as the return value, and the error text
    // in errorStr.
    members.Method(D::NewServerLogin, "NewServerLogin", {Out("errorStr")}, [this](TQlCall &c) {
        QString error;
        c.Result = TQlSession::Instance().Login(this, error);
        c.Args[0] = Variant(error);
    });
    members.Method(D::NewServerRequest, "NewServerRequest", {T("action"), T("inData"), Out("outData")}, [](TQlCall &c) {
        QString out;
        c.Result = QlNewServerRequest(c.Text(0), c.Text(1), out);
        c.Args[2] = Variant(out);
    });
    members.Method(D::GetChart, "GetChart", {T("settings"), T("data"), I("width"), I("height")},
                   [](TQlCall &c) { c.Result = QlChartPicture(c.Text(0), c.Text(1), c.Int(2), c.Int(3)); });
    members.Method(D::RendalB2BSendPkg, "RendalB2BSendPkg",
                   {Secret("WSUrl"), T("FileName"), T("SubjectArea"), T("UniqueId"), T("UserCertThumbprint"),
                    T("AppCertThumbprint"), B("Sign"), B("Zip"), B("Encrypt"), B("CheckSubjArea")},
                   [](TQlCall &c) {
                       c.Result = QlRendalB2BSendPkg(c.Text(0), c.Text(1), c.Text(2), c.Text(3), c.Text(4), c.Text(5),
                                                     c.Bool(6), c.Bool(7), c.Bool(8), c.Bool(9));
                   });
    members.Method(D::RendalB2BGetPkg, "RendalB2BGetPkg",
                   {Secret("WSUrl"), T("SubjectArea"), T("UserCertThumbprint"), T("AppCertThumbprint"), B("Sign"),
                    B("Zip"), B("Encrypt"), B("CheckSubjArea"), Out("FileName"), Out("UniqueId"),
                    Out("RestPackages", K::Int)},
                   [](TQlCall &c) {
                       // The three outputs follow eight inputs, hence slots 8 to 10. They are
                       // written only after the call returns, so a thrown failure changes none of
                       // them.
                       QString fileName, uniqueId;
                       int rest = 0;
                       c.Result = QlRendalB2BGetPkg(c.Text(0), c.Text(1), c.Text(2), c.Text(3), c.Bool(4), c.Bool(5),
                                                    c.Bool(6), c.Bool(7), fileName, uniqueId, rest);
                       c.Args[8] = Variant(fileName);
                       c.Args[9] = Variant(uniqueId);
                       c.Args[10] = Variant(rest);
                   });
    members.Method(D::RendalB2BConfirmPkg, "RendalB2BConfirmPkg", {Secret("WSUrl"), T("UniqueId"), T("UserCertThumbprint")},
                   [](TQlCall &c) { c.Result = QlRendalB2BConfirmPkg(c.Text(0), c.Text(1), c.Text(2)); });
    members.Method(D::HasSSLCertificate, "HasSSLCertificate", {},
                   [](TQlCall &c) { c.Result = TQlSession::Instance().HasServerCertificate(); });
    members.Method(D::ShowSSLCertificate, "ShowSSLCertificate", {}, [](TQlCall &) { ShowServerCertificate(); });
    members.Method(D::GetSqlDataBaseName, "GetSqlDataBaseName", {},
                   [](TQlCall &c) { c.Result = TQlSession::Instance().DatabaseName(); });
    members.Method(D::GetSqlServerName, "GetSqlServerName", {},
                   [](TQlCall &c) { c.Result = TQlSession::Instance().ServerName(); });
    // Password, certificate and proxy settings carry the secret flag, which keeps their values out
    // of the log. Dropping the flag from one of these entries would expose it there.
    members.Method(D::SetConnectionParameters, "SetConnectionParameters",
                   {T("primaryUrl"), T("secondaryUrl"), T("applicationId"), T("userName"),
                    TQlParam{"password", K::Text, false, true}, TQlParam{"certStr", K::Text, false, true},
                    TQlParam{"proxySettings", K::Text, false, true}, B("debugMode"), T("language")},
                   [this](TQlCall &c) {
                       TQlSession::Instance().SetConnectionParameters(this, c.Text(0), c.Text(1), c.Text(2), c.Text(3),
                                                                      c.Text(4), c.Text(5), c.Text(6), c.Bool(7),
                                                                      c.Text(8));
                       // Comes after the session has taken the new values, since the server log
                       // needs a session to carry its entries. Until a sender is set, entries
                       // meant for the server are dropped and not kept for later.
                       QlConnectServerLog();
                   });
    members.Method(D::GetServerUrl, "GetServerUrl", {}, [](TQlCall &c) { c.Result = TQlSession::Instance().ServerUrl(); });
    members.Method(D::GetProjectName, "GetProjectName", {},
                   [](TQlCall &c) { c.Result = TQlSession::Instance().ProjectName(); });
    members.Method(D::StartNotify, "StartNotify", {}, [](TQlCall &) { TQlNotifier::Instance().StartNotify(); });
    members.Method(D::GetNotifierEnabled, "GetNotifierEnabled", {},
                   [](TQlCall &c) { c.Result = TQlSession::Instance().NotifierEnabled(); });
    members.Method(D::GetChromiumVersion, "GetChromiumVersion", {}, [](TQlCall &c) { c.Result = QlGetChromiumVersion(); });
    members.Method(D::InitChromium, "InitChromium", {}, [](TQlCall &) { QlInitChromium(); });
    members.Method(D::ShutdownChromium, "ShutdownChromium", {}, [](TQlCall &) { QlShutdownChromium(); });
    members.Method(D::GetChromium, "GetChromium", {T("Url")}, [](TQlCall &c) { c.Result = QlGetChromium(c.Text(0)); });
    members.Method(D::FreeChromium, "FreeChromium", {I("Instance")}, [](TQlCall &c) { QlFreeChromium(c.Int(0)); });
    members.Method(D::ChromiumNavigate, "ChromiumNavigate", {I("Instance"), T("Url")},
                   [](TQlCall &c) { QlChromiumNavigate(c.Int(0), c.Text(1)); });
    members.Method(D::ChromiumExecuteJs, "ChromiumExecuteJs", {I("Instance"), T("JS")},
                   [](TQlCall &c) { QlChromiumExecuteJs(c.Int(0), c.Text(1)); });
    // The callback arrives as an address, so it is declared with 64 bits; a plain Int parameter
    // would cut it off.
    members.Method(D::ChromiumRegisterEvent, "ChromiumRegisterEvent",
                   {I("Instance"), TQlParam{"chromiumEventPtr", K::Int64}},
                   [](TQlCall &c) { QlChromiumRegisterEvent(c.Int(0), c.Int64(1)); });
    members.Method(D::SetUserAdminLevel, "SetUserAdminLevel", {T("level")},
                   [](TQlCall &c) { TQlSession::Instance().SetUserLevel(c.Text(0)); });
    // The profile keeps its cache in memory only: nothing outlives the session to clear.
    members.Method(D::ChromiumClearCache, "ChromiumClearCache", {}, [](TQlCall &) {});
    members.Method(D::ChromiumExecuteJsSync, "ChromiumExecuteJsSync", {I("Instance"), T("JS")},
                   [](TQlCall &c) { c.Result = QlChromiumExecuteJsSync(c.Int(0), c.Text(1)); });
    members.Method(D::ChromiumSetFocus, "ChromiumSetFocus", {I("Instance")}, [](TQlCall &c) { QlChromiumSetFocus(c.Int(0)); });
    members.Method(D::LoadClientMetadata, "LoadClientMetadata", {}, [](TQlCall &) { QlLoadClientMetadata(); });
    members.Method(D::GetFormAppPage, "GetFormAppPage", {I("IsFormId")}, [](TQlCall &c) { c.Result = QlGetFormAppPage(c.Int(0)); });
    members.Method(D::GetDefaultFormAppPage, "GetDefaultFormAppPage", {}, [](TQlCall &c) { c.Result = QlGetDefaultFormAppPage(); });
    // Interfaces uses the same positions as the argument list, so the two data sets are at 1 and
    // 2, after the instance number.
    members.Method(D::SetChromiumLocalDataSet, "SetChromiumLocalDataSet",
                   {I("Instance"), TQlParam{"dataSet", K::Dispatch}, TQlParam{"parentDataSet", K::Dispatch}},
                   [](TQlCall &c) { QlSetChromiumLocalDataSet(c.Int(0), c.Interfaces.at(1), c.Interfaces.at(2)); });
    // Each call makes a new data set and the client keeps no pointer to it; the result is the only
    // way to reach it. The cast selects the interface that is handed out.
    members.Method(D::CreateNetDataSet, "CreateNetDataSet", {},
                   [](TQlCall &c) { c.SetResultInterface(static_cast<INetDataSet *>(new TQlNetDataSet)); });
    members.Method(D::GetChromiumForForm, "GetChromiumForForm", {I("IsFormId")},
                   [](TQlCall &c) { c.Result = QlGetChromiumForForm(c.Int(0)); });
    // The form id is used twice: to find the page, and to tell the browser which form the page
    // belongs to.
    members.Method(D::ChromiumNavigateForForm, "ChromiumNavigateForForm", {I("Instance"), I("IsFormId")},
                   [](TQlCall &c) { QlChromiumNavigateForForm(c.Int(0), c.Int(1), QlGetFormAppPage(c.Int(1))); });
    members.Method(D::GetAppId, "GetAppId", {}, [](TQlCall &c) { c.Result = TQlSession::Instance().AppId(); });
    members.Method(D::PorterRequest, "PorterRequest", {{"request", K::Any}}, [](TQlCall &c) {
        c.Result = Variant(QlServerRequest(BytesOf(c.Args.at(0)), QStringLiteral("api/PorterApi/ExecuteRequest"), 3600000));
    });
    // The same login as NewServerLogin, with two extra arguments. The automatic-login flag takes
    // position 0, so the error text is in slot 1 here.
    members.Method(D::PorterLogin, "PorterLogin", {B("PorterAutoLogin"), Out("errorStr")}, [this](TQlCall &c) {
        QString error;
        c.Result = TQlSession::Instance().Login(this, error, true, c.Bool(0));
        c.Args[1] = Variant(error);
    });
    members.Method(D::PorterGetFile, "PorterGetFile", {T("fileName"), Out("Signature")}, [](TQlCall &c) {
        QString signature;
        c.Result = QlServerGetFile(c.Text(0), signature, QStringLiteral("api/PorterApi/GetFile"));
        c.Args[1] = Variant(signature);
    });
    members.Method(D::PorterDataRequest, "PorterDataRequest", {{"request", K::Any}}, [](TQlCall &c) {
        c.Result = Variant(
                QlServerRequest(BytesOf(c.Args.at(0)), QStringLiteral("api/PorterApi/ExecuteDataRequest"), 3600000));
    });
    // The result is the reply's HTTP status number and not a yes or no: a host checks for 200, for
    // example. The reply's body goes to outData whatever the status is.
    members.Method(D::PorterLogOff, "PorterLogOff", {T("inData"), Out("outData")}, [](TQlCall &c) {
        TQlHttpSettings s;
        s.ContentType = "application/octet-stream; charset=utf-8";
        // Kept in a named local because Action takes its address; the bytes must stay alive until
        // the call returns.
        const QByteArray body = c.Text(0).toUtf8();
        const TQlHttpReply reply = TQlSession::Instance().Action(QStringLiteral("api/PorterApi/LogOff"), &body, s);
        c.Args[1] = Variant(QString::fromUtf8(reply.Body));
        c.Result = reply.Status;
    });
    members.Method(D::OpenComPort, "OpenComPort",
                   {T("port"), I("readTimeout"), B("rtsEnable"), B("dtrEnable"), I("readDataType")},
                   [](TQlCall &c) { QlOpenComPort(c.Text(0), c.Int(1), c.Bool(2), c.Bool(3), c.Int(4)); });
    members.Method(D::CloseComPort, "CloseComPort", {T("port")}, [](TQlCall &c) { QlCloseComPort(c.Text(0)); });
    // The text is flagged as secret here and in AESDecrypt, so neither the plain nor the encrypted
    // input reaches the log.
    members.Method(D::AESEncrypt, "AESEncrypt", {TQlParam{"text", K::Text, false, true}},
                   [](TQlCall &c) { c.Result = QlAesEncrypt(c.Text(0)); });
    members.Method(D::AESDecrypt, "AESDecrypt", {TQlParam{"text", K::Text, false, true}},
                   [](TQlCall &c) { c.Result = QlAesDecrypt(c.Text(0)); });
    // Scans to a file and returns its path. An error text becomes a failure for the host, while an
    // empty path without an error text is returned as an ordinary empty result.
    members.Method(D::ScanToPDFFile, "ScanToPDFFile", {}, [this](TQlCall &c) {
        QString error;
        const QString scanned = QlScanToPdfFile(QlScannerStore(*this), QlScanTargetPath(), error);
        // The session's temporary files are the user's only.
        if (!scanned.isEmpty())
            MakePrivateFile(scanned);
        c.Result = scanned;
        // Thrown last, so a file that was written despite the error has already been made private.
        if (!error.isEmpty())
            throw EQlFailure(error);
    });
    // Uses the same store, and so the same key, as ScanToPDFFile: what the user chooses here is
    // what the next scan reads.
    members.Method(D::SetScannerSettings, "SetScannerSettings", {},
                   [this](TQlCall &) { QlSetScannerSettings(QlScannerStore(*this)); });
    // A 64-bit address: a pointer does not fit a 32-bit integer.
    members.Method(D::SetNotifyDelegate, "SetNotifyDelegate", {TQlParam{"notifDelegate", K::Int64}},
                   [](TQlCall &c) { QlSetNotifyDelegate(reinterpret_cast<TQlNotifyDelegate>(c.Int64(0))); });
    // The local mode changes on each call, the server's only when CallServer is true. With (false,
    // true) debug mode goes off on both sides; with (true, false) only the client starts writing
    // debug entries.
    members.Method(D::SetDebugMode, "SetDebugMode", {B("DebugMode"), B("CallServer")}, [](TQlCall &c) {
        TQlLog::Instance().SetDebugMode(c.Bool(0));
        if (c.Bool(1))
            QlSetServerDebugMode(c.Bool(0));
    });
    // The setter takes the new value from the end of the argument list, where an assignment to a
    // property places it.
    members.Property(
            D::Language, "Language", K::Text, [](TQlCall &c) { c.Result = TQlSession::Instance().Language(); },
            [](TQlCall &c) { TQlSession::Instance().SetLanguage(c.Args.back().ToString()); });
    members.Method(D::LoginWasSuccessful, "LoginWasSuccessful", {},
                   [](TQlCall &) { TQlSession::Instance().LoginWasSuccessful(); });
    members.Method(D::StartCaptureOnStepOverSiganurePad, "StartCaptureOnStepOverSiganurePad", {},
                   [](TQlCall &) { QlStepOverPad().StartCapture(); });
    // Ends the capture on the pad and returns the path of the signature picture, or an empty text
    // if nothing was captured. A host must therefore test the result before it opens the file.
    members.Method(D::StopCaptureOnStepOverSiganurePad, "StopCaptureOnStepOverSiganurePad", {I("width"), I("height")},
                   [](TQlCall &c) {
                       TQlStepOver &pad = QlStepOverPad();
                       const TQlSession &session = TQlSession::Instance();
                       // Before an application id is set, the picture goes under the folder name
                       // "dv", so the path never has an empty folder part.
                       const QString folder = session.AppId().isEmpty() ? QStringLiteral("dv") : session.AppId();
                       const QString path =
                               QlSessionTempFilePath(folder, QStringLiteral("signature_image.png"), session.SessionId());
                       const bool captured = pad.StopCapture(c.Int(0), c.Int(1), path);
                       // Access can be restricted only once the file exists, so this follows the
                       // capture and is skipped when there is no picture.
                       if (captured)
                           MakePrivateFile(path);
                       c.Result = captured ? path : QString();
                   });
    members.Method(D::ReportLog, "ReportLog", {T("level"), T("message"), T("stackTrace")},
                   [](TQlCall &c) { TQlLog::Instance().ReportLog(c.Text(0), c.Text(1), c.Text(2)); });
    // Posts the deploy location as JSON to the action named by the host and splits the JSON reply
    // into outData and the result.
    members.Method(D::ServerPorterExecute, "ServerPorterExecute", {T("action"), T("DeployLocation"), Out("outData")},
                   [](TQlCall &c) {
                       try {
                           QJsonObject input;
                           input.insert(QStringLiteral("DeployLocation"), c.Text(1));
                           const QByteArray body = QJsonDocument(input).toJson(QJsonDocument::Compact);
                           TQlHttpSettings s;
                           s.ContentType = "application/json; charset=utf-8";
                           // One hour in milliseconds.
                           s.TimeoutMs = 3600000;
                           // The action is appended to the fixed path, so "Install" would call
                           // api/PorterApi/Install. Only the body is kept; the HTTP status plays
                           // no part in the result.
                           const QByteArray reply =
                                   TQlSession::Instance().Action(QStringLiteral("api/PorterApi/") + c.Text(0), &body, s).Body;
                           // Limits the entry to the first 4096 bytes, so a long reply does not
                           // fill the log. The cut is made in bytes before decoding, so a
                           // character split at the limit shows up as a replacement mark in the
                           // log; the parsing below still uses the whole reply.
                           TQlLog::Instance().WriteMessage(TQlLogLevel::Info, QString::fromUtf8(reply.left(4096)));
                           // A reply that is not a JSON object gives an empty object here and no
                           // exception, so the host sees an empty outData and false. The types
                           // count too: {"Result":5,"Success":"true"} also gives an empty text and
                           // false, because neither value is converted.
                           const QJsonObject out = QJsonDocument::fromJson(reply).object();
                           c.Args[2] = Variant(out.value(QStringLiteral("Result")).toString());
                           c.Result = out.value(QStringLiteral("Success")).toBool();
                       } catch (EQlFailure &failure) {
                           // Adds the deploy location to the failure and passes the same object
                           // on. Catching by reference and the bare throw are both needed: a copy
                           // would lose the added context or the failure's own type.
                           failure.Context.append({QStringLiteral("DeployLocation"), c.Text(1)});
                           throw;
                       }
                   });
    members.Method(D::SetChromiumParamDataSet, "SetChromiumParamDataSet", {I("Instance"), TQlParam{"dataSet", K::Dispatch}},
                   [](TQlCall &c) { QlSetChromiumParamDataSet(c.Int(0), c.Interfaces.at(1)); });
    members.Method(D::SetTLS, "SetTLS", {T("TLS")}, [](TQlCall &c) { TQlSession::Instance().SetTLS(c.Text(0)); });
    // The embedded browser is the system's Qt WebEngine, updated with the system: it is always up to date.
    members.Method(D::CheckChromiumUpgrade, "CheckChromiumUpgrade", {}, [](TQlCall &c) { c.Result = QStringLiteral("up to date"); });
    members.Method(D::ParsePath, "ParsePath", {T("Path")}, [](TQlCall &c) { c.Result = QlParsePath(c.Text(0)); });
    members.Method(D::GetQrCode, "GetQrCode", {T("value"), I("width"), I("height"), T("format")},
                   [](TQlCall &c) { c.Result = QlGetQrCode(c.Text(0), c.Int(1), c.Int(2), c.Text(3)); });
    members.Method(D::ShowCertificate, "ShowCertificate", {T("Thumbprint")},
                   [](TQlCall &c) { QlShowCertificate(c.Text(0)); });
    members.Method(D::SignHash, "SignHash", {T("Thumbprint"), T("Hash")},
                   [](TQlCall &c) { c.Result = QlSignHash(c.Text(0), c.Text(1)); });
    members.Method(D::GetInstalledCertificates, "GetInstalledCertificates", {B("showAll")}, [](TQlCall &c) {
        c.SetResultInterface(static_cast<INetDataSet *>(QlInstalledCertificates(c.Bool(0))));
    });
}
