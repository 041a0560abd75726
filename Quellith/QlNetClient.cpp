#include "Quellith/QlNetClient.h"

#include "Quellith/QlCertificates.h"
#include "Quellith/QlChromium.h"
#include "Quellith/QlControls.h"
#include "Quellith/QlLog.h"
#include "Quellith/QlNetDataSet.h"
#include "Quellith/QlPdfSigning.h"
#include "Quellith/QlScanning.h"

#include <QDir>
#include <QStandardPaths>

namespace {

std::atomic<TQlNotifyDelegate> notifyDelegate{nullptr};

// Well-known folders by the names hosts use in paths (compared ignoring case).
QString WellKnownFolder(const QString &name)
{
    struct Entry
    {
        const char *Name;
        QStandardPaths::StandardLocation Location;
    };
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
    for (const Entry &e : entries)
        if (name.compare(QLatin1String(e.Name), Qt::CaseInsensitive) == 0)
            return QStandardPaths::writableLocation(e.Location);
    // This system keeps its temporary folder in no variable of that name.
    if (name.compare(QLatin1String("Temp"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("Tmp"), Qt::CaseInsensitive) == 0)
        return QDir::tempPath();
    return QString();
}

} // namespace

void QlSetNotifyDelegate(TQlNotifyDelegate callback) { notifyDelegate = callback; }

void QlNotify(const QString &eventId, const QString &data)
{
    const TQlNotifyDelegate callback = notifyDelegate.load();
    if (callback)
        callback(QlTextFor(eventId), QlTextFor(data));
}

QString QlParsePath(const QString &path)
{
    if (path.isEmpty())
        return QString();
    QStringList tokens;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = path.indexOf(QLatin1Char('%'), from);
        if (open < 0)
            break;
        const qsizetype close = path.indexOf(QLatin1Char('%'), open + 1);
        if (close < 0)
            break;
        tokens << path.mid(open, close - open + 1);
        from = close + 1;
    }
    QString result = path;
    for (const QString &token : tokens) {
        const QString name = token.mid(1, token.size() - 2);
        QString value = name.isEmpty() ? QString() : qEnvironmentVariable(name.toLocal8Bit().constData());
        if (value.isEmpty())
            value = WellKnownFolder(name);
        if (!value.isEmpty())
            result.replace(token, value);
    }
    return result;
}

void QlPreLoadControls()
{
    auto *scheduler = new TQlScheduler;
    auto *chart = new TQlChart;
    if (QlOnGuiThread()) {
        QWidget *w = nullptr;
        scheduler->CreateControlWindow(nullptr, &w);
        chart->CreateControlWindow(nullptr, &w);
    }
    scheduler->DisposeComponent();
    chart->DisposeComponent();
    static_cast<AxScheduler *>(scheduler)->Release();
    static_cast<AxChart *>(chart)->Release();
}

TQlNetClient::TQlNetClient() { BuildMembers(); }
TQlNetClient::~TQlNetClient() = default;

void *TQlNetClient::QueryInterfaceImpl(const QlGuid &iid)
{
    if (QlSameGuid(iid, IID_IQlUnknown) || QlSameGuid(iid, IID_IQlDispatch) || QlSameGuid(iid, IID_INetClient))
        return static_cast<INetClient *>(this);
    if (QlSameGuid(iid, IID_IQlEventSource))
        return static_cast<IQlEventSource *>(this);
    return nullptr;
}

QlStatus TQlNetClient::Advise(const QlGuid &eventsIid, IQlDispatch *sink, uint32_t *cookie) noexcept
{
    return events.Serves(eventsIid) ? events.Advise(sink, cookie) : QL_CONNECT_E_NOCONNECTION;
}
QlStatus TQlNetClient::Unadvise(uint32_t cookie) noexcept { return events.Unadvise(cookie); }

bool TQlNetClient::RaiseEvent(int32_t dispId, std::vector<Variant> &args, const std::vector<bool> &byRef)
{
    return events.Raise(dispId, args, byRef);
}

void TQlNetClient::BuildMembers()
{
    namespace D = NetClientDisp;
    using K = TQlArgKind;
    auto T = [](const char *name) { return TQlParam{name, K::Text}; };
    auto I = [](const char *name) { return TQlParam{name, K::Int}; };
    auto B = [](const char *name) { return TQlParam{name, K::Bool}; };
    auto Out = [](const char *name, K kind = K::Text) { return TQlParam{name, kind, true}; };
    // The service address may end with proxy credentials: never into the log.
    auto Secret = [](const char *name) { return TQlParam{name, K::Text, false, true}; };

    members.NotAvailable(D::OpenSyntaxEditor, "OpenSyntaxEditor",
                         {I("editorType"), T("text"), T("Path"), I("ksViewId"), B("syntax"), B("isReadOnly")});
    members.NotAvailable(D::OpenSyntaxEditorEx, "OpenSyntaxEditor_2",
                         {I("editorType"), T("text"), T("Path"), I("ksViewId"), B("syntax"), B("isReadOnly"),
                          B("useInReport"), T("otherViews")});
    members.Method(D::SignPDF, "SignPDF",
                   {T("inputFile"), T("outputFile"), T("Thumbprint"), B("SaveAsPDFA"), I("SignaturePosition"),
                    I("SignatureColor")},
                   [](TQlCall &c) { c.Result = QlSignPdf(c.Text(0), c.Text(1), c.Text(2), c.Bool(3), c.Int(4), c.Int(5)); });
    members.Method(D::SelectCertificate, "SelectCertificate", {T("certificateThumbprint")},
                   [](TQlCall &c) { c.Result = QString(); });
    members.NotAvailable(D::SelectCertificateInBase64, "SelectCertificateInBase64", {T("Title"), T("MessageTxt")});
    members.NotAvailable(D::GetBarcode, "GetBarcode", {T("codeType"), T("value"), I("width"), I("height"), T("format")});
    members.Method(D::PreLoadDlls, "PreLoadDlls", {}, [](TQlCall &) { QlPreLoadControls(); });
    members.NotAvailable(D::ServerRequest, "ServerRequest", {{"request", K::Any}});
    members.NotAvailable(D::dvSrvGetFile, "dvSrvGetFile", {T("fileName"), Out("Signature")});
    members.NotAvailable(D::NewServerLogin, "NewServerLogin", {Out("errorStr")});
    members.NotAvailable(D::NewServerRequest, "NewServerRequest", {T("action"), T("inData"), Out("outData")});
    members.NotAvailable(D::GetChart, "GetChart", {T("settings"), T("data"), I("width"), I("height")});
    members.NotAvailable(D::RendalB2BSendPkg, "RendalB2BSendPkg",
                         {Secret("WSUrl"), T("FileName"), T("SubjectArea"), T("UniqueId"), T("UserCertThumbprint"),
                          T("AppCertThumbprint"), B("Sign"), B("Zip"), B("Encrypt"), B("CheckSubjArea")});
    members.NotAvailable(D::RendalB2BGetPkg, "RendalB2BGetPkg",
                         {Secret("WSUrl"), T("SubjectArea"), T("UserCertThumbprint"), T("AppCertThumbprint"), B("Sign"),
                          B("Zip"), B("Encrypt"), B("CheckSubjArea"), Out("FileName"), Out("UniqueId"),
                          Out("RestPackages", K::Int)});
    members.NotAvailable(D::RendalB2BConfirmPkg, "RendalB2BConfirmPkg",
                         {Secret("WSUrl"), T("UniqueId"), T("UserCertThumbprint")});
    members.NotAvailable(D::HasSSLCertificate, "HasSSLCertificate", {});
    members.NotAvailable(D::ShowSSLCertificate, "ShowSSLCertificate", {});
    members.NotAvailable(D::GetSqlDataBaseName, "GetSqlDataBaseName", {});
    members.NotAvailable(D::GetSqlServerName, "GetSqlServerName", {});
    members.NotAvailable(D::SetConnectionParameters, "SetConnectionParameters",
                         {T("primaryUrl"), T("secondaryUrl"), T("applicationId"), T("userName"),
                          TQlParam{"password", K::Text, false, true}, TQlParam{"certStr", K::Text, false, true},
                          TQlParam{"proxySettings", K::Text, false, true}, B("debugMode"), T("language")});
    members.NotAvailable(D::GetServerUrl, "GetServerUrl", {});
    members.NotAvailable(D::GetProjectName, "GetProjectName", {});
    members.NotAvailable(D::StartNotify, "StartNotify", {});
    members.NotAvailable(D::GetNotifierEnabled, "GetNotifierEnabled", {});
    members.NotAvailable(D::GetChromiumVersion, "GetChromiumVersion", {});
    members.Method(D::InitChromium, "InitChromium", {}, [](TQlCall &) { QlInitChromium(); });
    members.Method(D::ShutdownChromium, "ShutdownChromium", {}, [](TQlCall &) { QlShutdownChromium(); });
    members.Method(D::GetChromium, "GetChromium", {T("Url")}, [](TQlCall &c) { c.Result = QlGetChromium(c.Text(0)); });
    members.Method(D::FreeChromium, "FreeChromium", {I("Instance")}, [](TQlCall &c) { QlFreeChromium(c.Int(0)); });
    members.Method(D::ChromiumNavigate, "ChromiumNavigate", {I("Instance"), T("Url")},
                   [](TQlCall &c) { QlChromiumNavigate(c.Int(0), c.Text(1)); });
    members.Method(D::ChromiumExecuteJs, "ChromiumExecuteJs", {I("Instance"), T("JS")},
                   [](TQlCall &c) { QlChromiumExecuteJs(c.Int(0), c.Text(1)); });
    members.Method(D::ChromiumRegisterEvent, "ChromiumRegisterEvent",
                   {I("Instance"), TQlParam{"chromiumEventPtr", K::Int64}},
                   [](TQlCall &c) { QlChromiumRegisterEvent(c.Int(0), c.Int64(1)); });
    members.NotAvailable(D::SetUserAdminLevel, "SetUserAdminLevel", {T("level")});
    // The profile keeps its cache in memory only: nothing outlives the session to clear.
    members.Method(D::ChromiumClearCache, "ChromiumClearCache", {}, [](TQlCall &) {});
    members.Method(D::ChromiumExecuteJsSync, "ChromiumExecuteJsSync", {I("Instance"), T("JS")},
                   [](TQlCall &c) { c.Result = QlChromiumExecuteJsSync(c.Int(0), c.Text(1)); });
    members.Method(D::ChromiumSetFocus, "ChromiumSetFocus", {I("Instance")}, [](TQlCall &c) { QlChromiumSetFocus(c.Int(0)); });
    members.NotAvailable(D::LoadClientMetadata, "LoadClientMetadata", {});
    members.Method(D::GetFormAppPage, "GetFormAppPage", {I("IsFormId")}, [](TQlCall &c) { c.Result = QlGetFormAppPage(c.Int(0)); });
    members.Method(D::GetDefaultFormAppPage, "GetDefaultFormAppPage", {}, [](TQlCall &c) { c.Result = QlGetDefaultFormAppPage(); });
    members.Method(D::SetChromiumLocalDataSet, "SetChromiumLocalDataSet",
                   {I("Instance"), TQlParam{"dataSet", K::Dispatch}, TQlParam{"parentDataSet", K::Dispatch}},
                   [](TQlCall &c) { QlSetChromiumLocalDataSet(c.Int(0), c.Interfaces.at(1), c.Interfaces.at(2)); });
    members.Method(D::CreateNetDataSet, "CreateNetDataSet", {},
                   [](TQlCall &c) { c.SetResultInterface(static_cast<INetDataSet *>(new TQlNetDataSet)); });
    members.Method(D::GetChromiumForForm, "GetChromiumForForm", {I("IsFormId")},
                   [](TQlCall &c) { c.Result = QlGetChromium(QlGetFormAppPage(c.Int(0))); });
    members.Method(D::ChromiumNavigateForForm, "ChromiumNavigateForForm", {I("Instance"), I("IsFormId")},
                   [](TQlCall &c) { QlChromiumNavigate(c.Int(0), QlGetFormAppPage(c.Int(1))); });
    members.NotAvailable(D::GetAppId, "GetAppId", {});
    members.NotAvailable(D::PorterRequest, "PorterRequest", {{"request", K::Any}});
    members.NotAvailable(D::PorterLogin, "PorterLogin", {B("PorterAutoLogin"), Out("errorStr")});
    members.NotAvailable(D::PorterGetFile, "PorterGetFile", {T("fileName"), Out("Signature")});
    members.NotAvailable(D::PorterDataRequest, "PorterDataRequest", {{"request", K::Any}});
    members.NotAvailable(D::PorterLogOff, "PorterLogOff", {T("inData"), Out("outData")});
    members.NotAvailable(D::OpenComPort, "OpenComPort",
                         {T("port"), I("readTimeout"), B("rtsEnable"), B("dtrEnable"), I("readDataType")});
    members.NotAvailable(D::CloseComPort, "CloseComPort", {T("port")});
    members.NotAvailable(D::AESEncrypt, "AESEncrypt", {TQlParam{"text", K::Text, false, true}});
    members.NotAvailable(D::AESDecrypt, "AESDecrypt", {TQlParam{"text", K::Text, false, true}});
    members.Method(D::ScanToPDFFile, "ScanToPDFFile", {}, [](TQlCall &c) {
        QString error;
        c.Result = QlScanToPdfFile(error);
        if (!error.isEmpty())
            throw EQlFailure(error);
    });
    members.NotAvailable(D::SetScannerSettings, "SetScannerSettings", {});
    // A 64-bit address: a pointer does not fit a 32-bit integer.
    members.Method(D::SetNotifyDelegate, "SetNotifyDelegate", {TQlParam{"notifDelegate", K::Int64}},
                   [](TQlCall &c) { QlSetNotifyDelegate(reinterpret_cast<TQlNotifyDelegate>(c.Int64(0))); });
    members.Method(D::SetDebugMode, "SetDebugMode", {B("DebugMode"), B("CallServer")}, [](TQlCall &c) {
        if (c.Bool(1))
            QlNotAvailable(QStringLiteral("SetDebugMode (telling the server)"));
        TQlLog::Instance().SetDebugMode(c.Bool(0));
    });
    members.Property(
            D::Language, "Language", K::Text, [](TQlCall &) { QlNotAvailable(QStringLiteral("Language")); },
            [](TQlCall &) { QlNotAvailable(QStringLiteral("Language")); });
    members.NotAvailable(D::LoginWasSuccessful, "LoginWasSuccessful", {});
    members.NotAvailable(D::StartCaptureOnStepOverSiganurePad, "StartCaptureOnStepOverSiganurePad", {});
    members.NotAvailable(D::StopCaptureOnStepOverSiganurePad, "StopCaptureOnStepOverSiganurePad",
                         {I("width"), I("height")});
    members.Method(D::ReportLog, "ReportLog", {T("level"), T("message"), T("stackTrace")},
                   [](TQlCall &c) { TQlLog::Instance().ReportLog(c.Text(0), c.Text(1), c.Text(2)); });
    members.NotAvailable(D::ServerPorterExecute, "ServerPorterExecute",
                         {T("action"), T("DeployLocation"), Out("outData")});
    members.Method(D::SetChromiumParamDataSet, "SetChromiumParamDataSet", {I("Instance"), TQlParam{"dataSet", K::Dispatch}},
                   [](TQlCall &c) { QlSetChromiumParamDataSet(c.Int(0), c.Interfaces.at(1)); });
    members.NotAvailable(D::SetTLS, "SetTLS", {T("TLS")});
    // The embedded browser is the system's Qt WebEngine, updated with the system: it is always up to date.
    members.Method(D::CheckChromiumUpgrade, "CheckChromiumUpgrade", {}, [](TQlCall &c) { c.Result = QStringLiteral("up to date"); });
    members.Method(D::ParsePath, "ParsePath", {T("Path")}, [](TQlCall &c) { c.Result = QlParsePath(c.Text(0)); });
    members.NotAvailable(D::GetQrCode, "GetQrCode", {T("value"), I("width"), I("height"), T("format")});
    members.Method(D::ShowCertificate, "ShowCertificate", {T("Thumbprint")},
                   [](TQlCall &c) { QlShowCertificate(c.Text(0)); });
    members.NotAvailable(D::SignHash, "SignHash", {T("Thumbprint"), T("Hash")});
    members.Method(D::GetInstalledCertificates, "GetInstalledCertificates", {B("showAll")}, [](TQlCall &c) {
        c.SetResultInterface(static_cast<INetDataSet *>(QlInstalledCertificates(c.Bool(0))));
    });
}
