#pragma once

#include "Client/transport/kManagedBridge.h"

#include "Platform/rtl/Variant.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TNetDataSet;
class QWidget;

// The program's bridge to the client object of the managed library. It loads libQuellith.so from the
// folder it is given on the first operation, takes the client object from the library's GetNetClient
// (or, when the library lacks that export, from the class registered for the user), connects its event
// sink and calls every operation by dispatch id. Freeing it releases the object and unloads the library.
//
// One thread uses an instance (the one that created it). The library may raise its events on other
// threads: the sink hands them to the creating thread with a bounded wait, so the handlers always run
// there.
class TNetClient
{
public:
    using TNetClientGetUserNameAndPass = std::function<void(TNetClient *sender, QString &username, QString &password)>;
    using TNetClientOnComPortDataReceived = std::function<void(TNetClient *sender, QString &data)>;
    using TNetClientGetFromUserRegistry = std::function<void(TNetClient *sender, const QString &value, QString &data)>;
    using TNetClientSetToUserRegistry = std::function<void(TNetClient *sender, const QString &value, const QString &data)>;

    TNetClient(QObject *owner, const QString &dllPath);
    ~TNetClient();
    TNetClient(const TNetClient &) = delete;
    TNetClient &operator=(const TNetClient &) = delete;

    TNetClientGetUserNameAndPass OnGetUserNameAndPass;
    TNetClientOnComPortDataReceived OnComPortDataReceived;
    TNetClientGetFromUserRegistry OnGetFromUserRegistry;
    TNetClientSetToUserRegistry OnSetToUserRegistry;

    // Loads the library and takes the client object; nothing when connected already.
    void Connect();
    // Takes an object given from elsewhere (nothing in the program does; tests use it).
    void ConnectTo(const TQlPtr<INetClient> &svrIntf);
    void Disconnect();
    // The connected object; connects first. An empty one fails with the component's assertion text.
    const TQlPtr<INetClient> &DefaultInterface();
    bool Connected() const { return static_cast<bool>(FIntf); }
    // The loaded library (null until loaded) and the library file this instance loads.
    TQlModule *Handle() const { return module.get(); }
    QString LibraryFileName() const;
    // The control word found when connecting; 0x133F until then.
    quint16 Word8087 = kManagedFpuControlWord;

    // 4 and 5: the edited text, empty when cancelled.
    QString OpenSyntaxEditor(int editorType, const QString &text, const QString &path, int ksViewId, bool syntax,
                             bool isReadOnly);
    QString OpenSyntaxEditor(int editorType, const QString &text, const QString &path, int ksViewId, bool syntax,
                             bool isReadOnly, bool useInReport, const QString &otherViews);
    // 6: empty on success, else the error text.
    QString SignPDF(const QString &inputFile, const QString &outputFile, const QString &thumbPrint, bool saveAsPDFA,
                    int signaturePosition, int signatureColor);
    QString SelectCertificate(const QString &certificateThumbprint);                // 7
    QString SelectCertificateInBase64(const QString &title, const QString &messageTxt); // 8
    QString GetBarcode(const QString &codeType, const QString &value, int width, int height, const QString &format); // 9
    void PreLoadDlls(); // 10
    // 11: one POST of the request bytes; the reply bytes.
    Variant ServerRequest(const Variant &request);
    // 12: the file's contents; signature cleared first.
    Variant dvSrvGetFile(const QString &fileName, QString &signature);
    // 13: the session id, -1 refused (errorStr the server's message); errorStr cleared first.
    int NewServerLogin(QString &errorStr);
    // 14: the HTTP status; outData cleared first.
    int NewServerRequest(const QString &action, const QString &inData, QString &outData);
    QString GetChart(const QString &settings, const QString &data, int width, int height); // 15
    QString RendalB2BSendPkg(const QString &wsUrl, const QString &fileName, const QString &subjectArea,
                             const QString &uniqueId, const QString &userCertThumbprint,
                             const QString &appCertThumbprint, bool sign, bool zip, bool encrypt,
                             bool checkSubjArea); // 16
    QString RendalB2BGetPkg(const QString &wsUrl, const QString &subjectArea, const QString &userCertThumbprint,
                            const QString &appCertThumbprint, bool sign, bool zip, bool encrypt, bool checkSubjArea,
                            QString &fileName, QString &uniqueId, int &restPackages); // 17
    QString RendalB2BConfirmPkg(const QString &wsUrl, const QString &uniqueId, const QString &userCertThumbprint); // 18
    bool HasSSLCertificate();   // 20
    void ShowSSLCertificate();  // 21
    QString GetSqlDataBaseName(); // 22
    QString GetSqlServerName();   // 23
    void SetConnectionParameters(const QString &primaryUrl, const QString &secondaryUrl, const QString &applicationId,
                                 const QString &userName, const QString &password, const QString &certStr,
                                 const QString &proxySettings, bool debugMode, const QString &language); // 24
    QString GetServerUrl();      // 25
    QString GetProjectName();    // 26
    void StartNotify();          // 27
    bool GetNotifierEnabled();   // 28
    QString GetChromiumVersion(); // 29
    void InitChromium();         // 30
    void ShutdownChromium();     // 31
    int GetChromium(const QString &url);                         // 32
    void FreeChromium(int instance);                             // 33
    void ChromiumNavigate(int instance, const QString &url);     // 34
    void ChromiumExecuteJs(int instance, const QString &js);     // 35
    // 36: the host's page-event callback of an instance, as an address (a pointer needs 64 bits here).
    void ChromiumRegisterEvent(int instance, quintptr chromiumEventPtr);
    void SetUserAdminLevel(const QString &level);                // 37
    void ChromiumClearCache();                                   // 38
    QString ChromiumExecuteJsSync(int instance, const QString &js); // 39
    void ChromiumSetFocus(int instance);                         // 40
    void LoadClientMetadata();                                   // 41
    QString GetFormAppPage(int ksFormId);                        // 42
    QString GetDefaultFormAppPage();                             // 43
    // The window of a browser instance, for the host to place; null when the library has none.
    QWidget *ChromiumWindow(int instance);
    // 44: with no first data set nothing is called.
    void SetChromiumLocalDataSet(int instance, TNetDataSet *dataSet, TNetDataSet *parentDataSet);
    // 45: a data set owned by this instance (freed with it).
    TNetDataSet *CreateNetDataSet();
    // Frees a data set of CreateNetDataSet before the instance goes.
    void FreeNetDataSet(TNetDataSet *dataSet);
    int GetChromiumForForm(int ksFormId);                         // 46
    void ChromiumNavigateForForm(int instance, int ksFormId);     // 47
    QString GetAppId();                                           // 48
    Variant PorterRequest(const Variant &request);                // 49
    int PorterLogin(bool autologin, QString &errorStr);           // 50
    Variant PorterGetFile(const QString &fileName, QString &signature); // 51
    Variant PorterDataRequest(const Variant &request);            // 52
    int PorterLogOff(const QString &inData, QString &outData);    // 53
    void OpenComPort(const QString &port, int readTimeout, bool rtsEnable, bool dtrEnable, int readDataType = 4); // 54
    void CloseComPort(const QString &port);                       // 55
    QString AESEncrypt(const QString &text);                      // 56
    QString AESDecrypt(const QString &text);                      // 57
    QString ScanToPDFFile();                                      // 58
    void SetScannerSettings();                                    // 59
    // 60: the process-wide notification callback.
    void SetNotifyDelegate(TQlNotifyDelegate callback);
    // 61
    void SetDebugMode(bool debugMode, bool callServer);
    QString Language();                      // 62 read
    void SetLanguage(const QString &value);  // 62 write
    // 63
    void LoginWasSuccessful();
    void StartCaptureOnStepOverSignaturePad();                          // 64
    QString StopCaptureOnStepOverSignaturePad(int width, int height);   // 65
    // 66: level "TRACE", "DEBUG", "WARN", "INFO" or "ERROR".
    void ReportLog(const QString &level, const QString &message, const QString &stackTrace);
    // 67: raises the output text when the action answers false.
    QString ServerPorterExecute(const QString &action, const QString &deployLocation, QString &outData);
    void SetChromiumParamDataSet(int instance, TNetDataSet *dataSet); // 68
    void SetTls(const QString &tls);                                   // 69
    void CheckChromiumUpgrade();                                       // 70
    QString ParsePath(const QString &path);                            // 71
    QString GetQrCode(const QString &value, int width, int height, const QString &format); // 72
    void ShowCertificate(const QString &thumbprint);                   // 73
    QString SignHash(const QString &thumbprint, const QString &hash);  // 74
    // 75: a data set with no owner; it outlives this instance (and keeps the library loaded).
    std::unique_ptr<TNetDataSet> GetInstalledCertificates(bool showAll);

    const QString &Path() const { return path; }

private:
    Variant Call(int32_t dispId, const std::vector<Variant> &args = {});
    void InvokeEvent(int32_t dispId, std::vector<Variant> &args);
    void AdviseSink();

    QString path;
    std::shared_ptr<TQlModule> module;
    TQlPtr<INetClient> FIntf;
    TQlPtr<IQlEventSource> eventSource;
    uint32_t eventCookie = 0;
    TQlEventSink *sink = nullptr;
    // Lives in the creating thread: the events' hand-over goes to it.
    std::unique_ptr<QObject> eventContext;
    std::vector<std::unique_ptr<TNetDataSet>> ownedDataSets;
    bool wordSaved = false;
};
