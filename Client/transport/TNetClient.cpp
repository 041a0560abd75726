/*
 * Turns typed C++ calls into dispatch calls on the library's client object, and the library's
 * events into C++ callbacks. A typical wrapper packs its arguments into a list of Variants, hands
 * it to Call with a numeric id and converts the returned Variant to the declared type. Call goes
 * through DefaultInterface, which connects on demand, so no wrapper needs an explicit Connect
 * first. FIntf marks the connection, and the sink, its source and its cookie belong to it:
 * AdviseSink sets them up and Disconnect takes them down. The module is held apart from these, so
 * a call after Disconnect reconnects without loading the library again.
 */
#include "Client/transport/TNetClient.h"

#include "Client/transport/TNetDataSet.h"
#include "Client/transport/kOleClasses.h"

#include "Platform/rtl/ScopeGuard.h"
#include "Quellith/include/QuellithVariant.h"

#include <QThread>

// The owner argument is ignored, so the creator must delete the instance itself. A QObject belongs
// to the thread that makes it, so creating eventContext here fixes the thread that events are
// handed to.
TNetClient::TNetClient(QObject *, const QString &dllPath) : path(dllPath), eventContext(std::make_unique<QObject>()) {}

TNetClient::~TNetClient()
{
    // Nothing may leave a destructor: what a step raises is shown and the rest goes on.
    RunClosingStep([&] {
        // The order counts: the data sets go first, because they were built with a pointer to this
        // client, then the sink and the client object, and the library last, because their code
        // lives in it.
        ownedDataSets.clear();
        Disconnect();
        // This drops only this instance's share of the module; other holders keep the library
        // loaded.
        module.reset();
        // Without a Connect the field still has its initial value, so the control word is left
        // alone.
        if (Word8087 != kManagedFpuControlWord)
            SetDefault8087CW(Word8087);
    });
}

QString TNetClient::LibraryFileName() const
{
    // An empty folder must not get a slash, or the name would point at the root directory.
    if (path.isEmpty())
        return QString::fromLatin1(kQuellithFileName);
    // Both "/opt/app" and "/opt/app/" give "/opt/app/" followed by the file name.
    return path + (path.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + QString::fromLatin1(kQuellithFileName);
}

void TNetClient::Connect()
{
    // This also holds after ConnectTo: a supplied object stays in use and no library is loaded for
    // it.
    if (FIntf)
        return;
    // The word found before the first attempt is the one to restore, even when an attempt failed.
    const quint16 current = Get8087CW();
    // On a retry, current is already the managed word set by the failed attempt. Saving it again
    // would lose the host's word, and the destructor would then restore nothing.
    if (!wordSaved) {
        Word8087 = current;
        wordSaved = true;
    }
    // Set before the library loads, so that its start-up code runs under this word too. A failure
    // further down does not undo it; the destructor does.
    if (current != kManagedFpuControlWord)
        SetDefault8087CW(kManagedFpuControlWord);

    // A module left from an earlier connection or a failed attempt is used again.
    if (!module)
        module = TQlModule::Load(LibraryFileName());

    TQlPtr<IQlUnknown> object;
    // Only a missing export leads to the registered class. An export that is there but answers
    // with a failure raises, with no second try by the other way.
    if (auto getNetClient = reinterpret_cast<TGetNetClient>(module->Symbol(kGetNetClientName))) {
        INetClient *client = nullptr;
        const QlStatus status = getNetClient(&client);
        if (QlFailed(status))
            throw EOleSysError(OleStatusText(status), status);
        object = TQlPtr<IQlUnknown>(client, module, false);
    } else {
        object = CreateComObject(CLSID_NetClient, IID_IQlUnknown);
    }
    if (!object)
        return; // DefaultInterface reports the missing object

    TQlPtr<INetClient> client = object.Query<INetClient>(IID_INetClient);
    if (!client)
        throw EOleSysError(OleStatusText(QL_E_NOINTERFACE), QL_E_NOINTERFACE);
    // Set only once the query has succeeded, so a failure above leaves the instance unconnected
    // and the next operation tries again. It must come before AdviseSink, which asks FIntf for the
    // event source.
    FIntf = client;
    AdviseSink();
}

// Events are optional: when the object has no event source or refuses the sink, the connection
// stays usable and nothing is raised.
void TNetClient::AdviseSink()
{
    eventSource = FIntf.Query<IQlEventSource>(IID_IQlEventSource);
    if (!eventSource)
        return;
    // The callback captures this, so the sink must be disconnected before the instance goes; the
    // destructor does it through Disconnect. The arguments come by reference, which lets a
    // handler's answers travel back.
    sink = new TQlEventSink(IID_INetClientEvents, eventContext.get(),
                            [this](int32_t dispId, std::vector<Variant> &args) { InvokeEvent(dispId, args); });
    if (QlFailed(eventSource->Advise(IID_INetClientEvents, sink, &eventCookie))) {
        // Detach comes before Release because the source may hold a reference of its own, in which
        // case Release alone would not end the sink.
        sink->Detach();
        sink->Release();
        sink = nullptr;
        eventSource.reset();
    }
}

void TNetClient::ConnectTo(const TQlPtr<INetClient> &svrIntf)
{
    // The old sink must be disconnected with its own source and cookie before AdviseSink
    // overwrites them. A null svrIntf just leaves the instance unconnected, and the next operation
    // then calls Connect.
    Disconnect();
    FIntf = svrIntf;
    if (FIntf)
        AdviseSink();
}

void TNetClient::Disconnect()
{
    if (!FIntf)
        return;
    // Done while the object is still held, so that its events stop before it is released.
    DisconnectEventSink(sink, eventSource, eventCookie);
    FIntf.reset();
}

const TQlPtr<INetClient> &TNetClient::DefaultInterface()
{
    if (!FIntf)
        Connect();
    // Reached when Connect returned without raising but had no object to keep.
    if (!FIntf)
        throw Exception(QStringLiteral("DefaultInterface is NULL. Component is not connected to Server. You must call "
                                       "\"Connect\" or \"ConnectTo\" before this operation"));
    // The caller gets a reference to the member itself, which turns empty after Disconnect; copy
    // it to keep the object longer.
    return FIntf;
}

// Used for method calls only. The Language property goes through QlInvoke and QlPut, as reading or
// writing a property is a different kind of dispatch call.
Variant TNetClient::Call(int32_t dispId, const std::vector<Variant> &args)
{
    return QlCall(TQlPtr<IQlDispatch>(DefaultInterface()), dispId, args);
}

// An event without a handler, or with too few arguments, is ignored and its arguments stay
// unchanged. Handlers work on string copies, so each answer has to be written back into its slot
// in args.
void TNetClient::InvokeEvent(int32_t dispId, std::vector<Variant> &args)
{
    // An index past the end gives an empty string instead of reading outside the vector.
    auto text = [&](size_t i) { return i < args.size() ? args[i].ToString() : QString(); };
    switch (dispId) {
    case NetClientEventsDisp::GetUserNameAndPass:
        if (OnGetUserNameAndPass && args.size() >= 2) {
            QString user = text(0), password = text(1);
            OnGetUserNameAndPass(this, user, password);
            args[0] = user;
            args[1] = password;
        }
        break;
    case NetClientEventsDisp::OnComPortDataReceived:
        if (OnComPortDataReceived && !args.empty()) {
            QString data = text(0);
            OnComPortDataReceived(this, data);
            args[0] = data;
        }
        break;
    case NetClientEventsDisp::GetFromUserRegistry:
        if (OnGetFromUserRegistry && args.size() >= 2) {
            QString data = text(1);
            // The first argument is the request and stays as it is; only the second carries an
            // answer back.
            OnGetFromUserRegistry(this, text(0), data);
            args[1] = data;
        }
        break;
    case NetClientEventsDisp::SetToUserRegistry:
        // Both arguments are input, so nothing is written back.
        if (OnSetToUserRegistry && args.size() >= 2)
            OnSetToUserRegistry(this, text(0), text(1));
        break;
    default: break;
    }
}

// ---- wrappers, by dispatch id -------------------------------------------------------------------------

namespace D = NetClientDisp;

QString TNetClient::OpenSyntaxEditor(int editorType, const QString &text, const QString &path, int ksViewId,
                                     bool syntax, bool isReadOnly)
{
    // Arguments are matched by position, and the compiler cannot check the list against the
    // library's method. Keep the order and the types when changing a wrapper.
    return Call(D::OpenSyntaxEditor, {editorType, text, path, ksViewId, syntax, isReadOnly}).ToString();
}

QString TNetClient::OpenSyntaxEditor(int editorType, const QString &text, const QString &path, int ksViewId,
                                     bool syntax, bool isReadOnly, bool useInReport, const QString &otherViews)
{
    // The longer form has its own dispatch id, so the two overloads are separate methods to the
    // library.
    return Call(D::OpenSyntaxEditorEx, {editorType, text, path, ksViewId, syntax, isReadOnly, useInReport, otherViews})
            .ToString();
}

QString TNetClient::SignPDF(const QString &inputFile, const QString &outputFile, const QString &thumbPrint,
                            bool saveAsPDFA, int signaturePosition, int signatureColor)
{
    return Call(D::SignPDF, {inputFile, outputFile, thumbPrint, saveAsPDFA, signaturePosition, signatureColor}).ToString();
}

QString TNetClient::SelectCertificate(const QString &certificateThumbprint)
{
    return Call(D::SelectCertificate, {certificateThumbprint}).ToString();
}

QString TNetClient::SelectCertificateInBase64(const QString &title, const QString &messageTxt)
{
    return Call(D::SelectCertificateInBase64, {title, messageTxt}).ToString();
}

QString TNetClient::GetBarcode(const QString &codeType, const QString &value, int width, int height, const QString &format)
{
    return Call(D::GetBarcode, {codeType, value, width, height, format}).ToString();
}

void TNetClient::PreLoadDlls() { Call(D::PreLoadDlls); }

// Request and reply stay Variants because they carry bytes, which a conversion to text could
// damage.
Variant TNetClient::ServerRequest(const Variant &request) { return Call(D::ServerRequest, {request}); }

Variant TNetClient::dvSrvGetFile(const QString &fileName, QString &signature)
{
    // Cleared before the call, so that a call that raises leaves an empty signature and not one
    // from an earlier file.
    signature.clear();
    // Starts as an empty string, so the library gets a reference to a text value. The reference
    // points at this local, which must therefore outlive the call and is read only afterwards.
    Variant sig = QString();
    const Variant content = Call(D::dvSrvGetFile, {fileName, Variant::Ref(sig)});
    signature = sig.ToString();
    return content;
}

int TNetClient::NewServerLogin(QString &errorStr)
{
    errorStr.clear();
    Variant error = QString();
    // The result is converted at once, but the error text is copied out whatever the id is, so the
    // caller can read both.
    const int sessionId = Call(D::NewServerLogin, {Variant::Ref(error)}).ToInt();
    errorStr = error.ToString();
    return sessionId;
}

int TNetClient::NewServerRequest(const QString &action, const QString &inData, QString &outData)
{
    outData.clear();
    Variant out = QString();
    const int status = Call(D::NewServerRequest, {action, inData, Variant::Ref(out)}).ToInt();
    outData = out.ToString();
    return status;
}

QString TNetClient::GetChart(const QString &settings, const QString &data, int width, int height)
{
    return Call(D::GetChart, {settings, data, width, height}).ToString();
}

QString TNetClient::RendalB2BSendPkg(const QString &wsUrl, const QString &fileName, const QString &subjectArea,
                                     const QString &uniqueId, const QString &userCertThumbprint,
                                     const QString &appCertThumbprint, bool sign, bool zip, bool encrypt,
                                     bool checkSubjArea)
{
    return Call(D::RendalB2BSendPkg, {wsUrl, fileName, subjectArea, uniqueId, userCertThumbprint, appCertThumbprint,
                                      sign, zip, encrypt, checkSubjArea})
            .ToString();
}

QString TNetClient::RendalB2BGetPkg(const QString &wsUrl, const QString &subjectArea, const QString &userCertThumbprint,
                                    const QString &appCertThumbprint, bool sign, bool zip, bool encrypt,
                                    bool checkSubjArea, QString &fileName, QString &uniqueId, int &restPackages)
{
    fileName.clear();
    uniqueId.clear();
    // The count goes in with the caller's value, unlike the two strings, which start empty. If the
    // call raises, restPackages keeps that value while fileName and uniqueId are already cleared.
    Variant file = QString(), id = QString(), rest = restPackages;
    const QString result = Call(D::RendalB2BGetPkg, {wsUrl, subjectArea, userCertThumbprint, appCertThumbprint, sign,
                                                     zip, encrypt, checkSubjArea, Variant::Ref(file), Variant::Ref(id),
                                                     Variant::Ref(rest)})
                                   .ToString();
    fileName = file.ToString();
    uniqueId = id.ToString();
    restPackages = rest.ToInt();
    return result;
}

QString TNetClient::RendalB2BConfirmPkg(const QString &wsUrl, const QString &uniqueId, const QString &userCertThumbprint)
{
    return Call(D::RendalB2BConfirmPkg, {wsUrl, uniqueId, userCertThumbprint}).ToString();
}

bool TNetClient::HasSSLCertificate() { return Call(D::HasSSLCertificate).ToBool(); }
void TNetClient::ShowSSLCertificate() { Call(D::ShowSSLCertificate); }
QString TNetClient::GetSqlDataBaseName() { return Call(D::GetSqlDataBaseName).ToString(); }
QString TNetClient::GetSqlServerName() { return Call(D::GetSqlServerName).ToString(); }

void TNetClient::SetConnectionParameters(const QString &primaryUrl, const QString &secondaryUrl,
                                         const QString &applicationId, const QString &userName,
                                         const QString &password, const QString &certStr,
                                         const QString &proxySettings, bool debugMode, const QString &language)
{
    Call(D::SetConnectionParameters,
         {primaryUrl, secondaryUrl, applicationId, userName, password, certStr, proxySettings, debugMode, language});
}

QString TNetClient::GetServerUrl() { return Call(D::GetServerUrl).ToString(); }
QString TNetClient::GetProjectName() { return Call(D::GetProjectName).ToString(); }
void TNetClient::StartNotify() { Call(D::StartNotify); }
bool TNetClient::GetNotifierEnabled() { return Call(D::GetNotifierEnabled).ToBool(); }
QString TNetClient::GetChromiumVersion() { return Call(D::GetChromiumVersion).ToString(); }
void TNetClient::InitChromium() { Call(D::InitChromium); }
void TNetClient::ShutdownChromium() { Call(D::ShutdownChromium); }
int TNetClient::GetChromium(const QString &url) { return Call(D::GetChromium, {url}).ToInt(); }
void TNetClient::FreeChromium(int instance) { Call(D::FreeChromium, {instance}); }
void TNetClient::ChromiumNavigate(int instance, const QString &url) { Call(D::ChromiumNavigate, {instance, url}); }
void TNetClient::ChromiumExecuteJs(int instance, const QString &js) { Call(D::ChromiumExecuteJs, {instance, js}); }

void TNetClient::ChromiumRegisterEvent(int instance, quintptr chromiumEventPtr)
{
    // Sent as a signed 64-bit number, so the address keeps all its bits.
    Call(D::ChromiumRegisterEvent, {instance, static_cast<long long>(chromiumEventPtr)});
}

void TNetClient::SetUserAdminLevel(const QString &level) { Call(D::SetUserAdminLevel, {level}); }
void TNetClient::ChromiumClearCache() { Call(D::ChromiumClearCache); }
QString TNetClient::ChromiumExecuteJsSync(int instance, const QString &js)
{
    return Call(D::ChromiumExecuteJsSync, {instance, js}).ToString();
}
void TNetClient::ChromiumSetFocus(int instance) { Call(D::ChromiumSetFocus, {instance}); }
void TNetClient::LoadClientMetadata() { Call(D::LoadClientMetadata); }
QString TNetClient::GetFormAppPage(int ksFormId) { return Call(D::GetFormAppPage, {ksFormId}).ToString(); }
QString TNetClient::GetDefaultFormAppPage() { return Call(D::GetDefaultFormAppPage).ToString(); }

QWidget *TNetClient::ChromiumWindow(int instance)
{
    // Calls Connect and not DefaultInterface, so a missing client object does not raise here.
    // After ConnectTo there may be no module at all, which gives null as well.
    Connect();
    auto get = module ? reinterpret_cast<TQlGetChromiumWindow>(module->Symbol(kQlGetChromiumWindowName)) : nullptr;
    if (!get)
        return nullptr;
    QWidget *window = nullptr;
    // Only QL_S_OK counts: any other status, even another success code, gives null, whatever was
    // written to window.
    return get(instance, &window) == QL_S_OK ? window : nullptr;
}

namespace {

// A data set's table as an argument; an empty reference when there is none.
Variant DataSetArgument(TNetDataSet *dataSet)
{
    if (!dataSet)
        return Variant();
    // The proxy wraps the data set's interface as a dispatch object that a Variant can hold, and
    // the shared pointer keeps the proxy alive as long as the Variant needs it.
    return Variant(std::make_shared<TQlDispatchProxy>(dataSet->DefaultInterface()));
}

} // namespace

void TNetClient::SetChromiumLocalDataSet(int instance, TNetDataSet *dataSet, TNetDataSet *parentDataSet)
{
    if (!dataSet)
        return;
    // A missing parent is allowed and goes over as an empty Variant.
    Call(D::SetChromiumLocalDataSet, {instance, DataSetArgument(dataSet), DataSetArgument(parentDataSet)});
}

TNetDataSet *TNetClient::CreateNetDataSet()
{
    const Variant table = Call(D::CreateNetDataSet);
    // Held by a unique_ptr until it is in the list, so a failure while connecting frees it.
    auto dataSet = std::make_unique<TNetDataSet>(this);
    dataSet->ConnectTo(QlDispatchOf(table));
    ownedDataSets.push_back(std::move(dataSet));
    // The pointer stays valid when the vector grows, since only the unique_ptrs move. It ends with
    // FreeNetDataSet or with this instance; Disconnect does not free it.
    return ownedDataSets.back().get();
}

void TNetClient::FreeNetDataSet(TNetDataSet *dataSet)
{
    // Compared by address, so null or a data set that is not in the list removes nothing.
    std::erase_if(ownedDataSets, [dataSet](const std::unique_ptr<TNetDataSet> &owned) { return owned.get() == dataSet; });
}

int TNetClient::GetChromiumForForm(int ksFormId) { return Call(D::GetChromiumForForm, {ksFormId}).ToInt(); }
void TNetClient::ChromiumNavigateForForm(int instance, int ksFormId) { Call(D::ChromiumNavigateForForm, {instance, ksFormId}); }
QString TNetClient::GetAppId() { return Call(D::GetAppId).ToString(); }
Variant TNetClient::PorterRequest(const Variant &request) { return Call(D::PorterRequest, {request}); }

int TNetClient::PorterLogin(bool autologin, QString &errorStr)
{
    // Same pattern as NewServerLogin: cleared first, filled through a reference, copied out after
    // the call.
    errorStr.clear();
    Variant error = QString();
    const int id = Call(D::PorterLogin, {autologin, Variant::Ref(error)}).ToInt();
    errorStr = error.ToString();
    return id;
}

Variant TNetClient::PorterGetFile(const QString &fileName, QString &signature)
{
    signature.clear();
    Variant sig = QString();
    const Variant content = Call(D::PorterGetFile, {fileName, Variant::Ref(sig)});
    signature = sig.ToString();
    return content;
}

Variant TNetClient::PorterDataRequest(const Variant &request) { return Call(D::PorterDataRequest, {request}); }

int TNetClient::PorterLogOff(const QString &inData, QString &outData)
{
    outData.clear();
    Variant out = QString();
    const int status = Call(D::PorterLogOff, {inData, Variant::Ref(out)}).ToInt();
    outData = out.ToString();
    return status;
}

void TNetClient::OpenComPort(const QString &port, int readTimeout, bool rtsEnable, bool dtrEnable, int readDataType)
{
    Call(D::OpenComPort, {port, readTimeout, rtsEnable, dtrEnable, readDataType});
}

void TNetClient::CloseComPort(const QString &port) { Call(D::CloseComPort, {port}); }
QString TNetClient::AESEncrypt(const QString &text) { return Call(D::AESEncrypt, {text}).ToString(); }
QString TNetClient::AESDecrypt(const QString &text) { return Call(D::AESDecrypt, {text}).ToString(); }
QString TNetClient::ScanToPDFFile() { return Call(D::ScanToPDFFile).ToString(); }
void TNetClient::SetScannerSettings() { Call(D::SetScannerSettings); }

void TNetClient::SetNotifyDelegate(TQlNotifyDelegate callback)
{
    // A function pointer cannot go into a Variant directly, so its address is sent as a 64-bit
    // number, as in ChromiumRegisterEvent.
    Call(D::SetNotifyDelegate, {static_cast<long long>(reinterpret_cast<quintptr>(callback))});
}

void TNetClient::SetDebugMode(bool debugMode, bool callServer) { Call(D::SetDebugMode, {debugMode, callServer}); }

QString TNetClient::Language()
{
    // Reading and writing share one dispatch id; the property-get flag is what makes this a read.
    return QlInvoke(TQlPtr<IQlDispatch>(DefaultInterface()), D::Language, QL_DISPATCH_PROPERTYGET, {}).ToString();
}

void TNetClient::SetLanguage(const QString &value) { QlPut(TQlPtr<IQlDispatch>(DefaultInterface()), D::Language, value); }

void TNetClient::LoginWasSuccessful() { Call(D::LoginWasSuccessful); }
void TNetClient::StartCaptureOnStepOverSignaturePad() { Call(D::StartCaptureOnStepOverSiganurePad); }
QString TNetClient::StopCaptureOnStepOverSignaturePad(int width, int height)
{
    return Call(D::StopCaptureOnStepOverSiganurePad, {width, height}).ToString();
}

void TNetClient::ReportLog(const QString &level, const QString &message, const QString &stackTrace)
{
    Call(D::ReportLog, {level, message, stackTrace});
}

QString TNetClient::ServerPorterExecute(const QString &action, const QString &deployLocation, QString &outData)
{
    outData.clear();
    Variant out = QString();
    const bool ok = Call(D::ServerPorterExecute, {action, deployLocation, Variant::Ref(out)}).ToBool();
    // Copied out before the check, so a caller that catches the exception finds the same text in
    // outData. On success that text is both the output argument and the return value.
    outData = out.ToString();
    if (!ok)
        throw Exception(outData);
    return outData;
}

void TNetClient::SetChromiumParamDataSet(int instance, TNetDataSet *dataSet)
{
    // Unlike SetChromiumLocalDataSet, a null data set still makes the call, with an empty
    // argument.
    Call(D::SetChromiumParamDataSet, {instance, DataSetArgument(dataSet)});
}

void TNetClient::SetTls(const QString &tls) { Call(D::SetTLS, {tls}); }
void TNetClient::CheckChromiumUpgrade() { Call(D::CheckChromiumUpgrade); }
QString TNetClient::ParsePath(const QString &path) { return Call(D::ParsePath, {path}).ToString(); }

QString TNetClient::GetQrCode(const QString &value, int width, int height, const QString &format)
{
    return Call(D::GetQrCode, {value, width, height, format}).ToString();
}

void TNetClient::ShowCertificate(const QString &thumbprint) { Call(D::ShowCertificate, {thumbprint}); }
QString TNetClient::SignHash(const QString &thumbprint, const QString &hash) { return Call(D::SignHash, {thumbprint, hash}).ToString(); }

std::unique_ptr<TNetDataSet> TNetClient::GetInstalledCertificates(bool showAll)
{
    const Variant table = Call(D::GetInstalledCertificates, {showAll});
    // Built without a client and not added to ownedDataSets, so the destructor leaves it alone and
    // the caller alone decides when it is freed.
    auto dataSet = std::make_unique<TNetDataSet>(nullptr);
    dataSet->ConnectTo(QlDispatchOf(table));
    return dataSet;
}
