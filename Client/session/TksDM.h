#pragma once

// The program's one data module: the session and the logged-in user, the cached metadata tables, the work
// request, the connections, the timers and the bridge to the managed library. Its members are grouped by
// topic; each topic is implemented by its subsystem in its own file:
//   lifecycle, creation and destruction ............ Client/session/TksDM.cpp
//   local metadata cache ........................... Client/session/TksDMCache.cpp
//   reply interpreter (kHandleError and friends) ... Client/session/TksDMReplies.cpp (types by group in
//                                                    TksDMRepliesBoxes.cpp, TksDMRepliesInputs.cpp; the
//                                                    steps that reach windows in their folders:
//                                                    Client/documents/TksDMMsgDocuments.cpp,
//                                                    Client/documents/TksDMMsgPdf.cpp,
//                                                    Client/screens/TksDMRepliesGrids.cpp,
//                                                    Client/shell/TksDMRepliesForms.cpp)
//   edit opening, ShowEdit ......................... Client/actions/TksDMEditOpening.cpp
//   the edit opening's web form in a tab .......... Client/shell/TksDMEditWebForm.cpp
//   senders, record XML, link items ................ Client/actions/TksDMRecordXml.cpp
//   drop-down input, wizard windows ................ Client/actions/TksDMDropDownInput.cpp
//   request pipeline, work request, portions ....... Client/transport/TksDMRequests.cpp
//   client logs and the exception handler .......... Client/transport/TksDMLogs.cpp
//   per-user values and the document folder ........ Client/transport/TksDMUserValues.cpp
//   managed library, notifier, newer server ........ Client/transport/TksDMNetClient.cpp
//   files from the server (GetFileFromServer) ...... Client/transport/TksDMServerFiles.cpp
//   localisation (DoLocalize, DoTranslate) ......... Client/session/TksDMLocalization.cpp
//   metadata lookups and overrides ................. Client/session/TksDMLookups.cpp
//   system dates and their captions ................ Client/session/TksDMSystemDates.cpp
//   variables in filter and field values ........... Client/session/TksDMVariables.cpp
//   record conditions .............................. Client/session/TksDMConditions.cpp
//   remembered filter values, filter texts ......... Client/grid/TksDMFilters.cpp
//   string formulas ................................ Client/session/TksDMFormulas.cpp
//   lookup controls (CustomizeSQLLookup) ........... Client/actions/TksDMSQLLookups.cpp
//   the lookups' drop-down (ShowDropDown) .......... Client/actions/TksDMDropDown.cpp
//   temporary files of the session ................. Client/documents/TksDMTempFiles.cpp
//   printer dialog and path tokens ................. Client/reports/TksDMPrinting.cpp
//   the banded reports' handlers, paper bins ....... Client/reports/TksDMReportBands.cpp
//   image lists of grids, filters and edits ........ Client/grid/TksDMImageLists.cpp
//   links from context (ExecuteAction elsewhere) ... Client/actions/TksDMLinks.cpp
//   user preferences (SaveUserPreferences) ......... Client/actions/TksDMUserPreferences.cpp
//   object activity buttons and items .............. Client/actions/TksDMActivities.cpp
//   one record of any view (GetForeignData) ........ Client/actions/TksDMForeignData.cpp
//   list printout of grids (VrstaDokPrint) ......... Client/documents/TksDMListPrintout.cpp
//   signed XML documents, their window ............. Client/documents/TksDMXmlSignatures.cpp
//   its banded report, the text printout ............ Client/reports/TksDMListReport.cpp
//   documents, certificates, printing of files ..... Client/documents/TksDMDocuments.cpp,
//                                                    Client/reports/TksDMPrintFiles.cpp
//   B2B receive, check of signed documents ......... Client/documents/TksDMB2BReceive.cpp
//   the PDF viewer's reports (request 34) ........ Client/reports/TksDMViewerReport.cpp
//   which filter fields are shown, report menus .... Client/reports/TksDMReportMenus.cpp
//   a screen's report through the report runner .... Client/reports/TksDMScreenReports.cpp

#include "Client/helpers/Request.h"
#include "Client/session/TNameValueList.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/Variant.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QLabel;
class QTimer;
class QWidget;
class Exception;
class TClientDataSet;
class TField;
class TDataSet;
class TXMLDocument;
class TkFieldDefs;
class TkWebConnection;
class TDCOMConnection;
class TCustomRemoteServer;
class TNetClient;
class TNtfThread;
class TChromiumBrowser;
class TkPKI;
class TVerifyXMLSigForm;
class IksScreenWindow;
class QTreeWidgetItem;
class TGlavni;
class TkSQLLookup;
class TkSQLDBComboBox;
class TImageList;
class QPrinter;
class TQuickRep;
class TQRBand;
class TQRCompositeReport;

// A form's controls by name (names compared ignoring case), as formulas read them.
using TksComponentList = QList<std::pair<QString, QObject *>>;

// Called with the sender and the data text of a serial port.
using TkOnComPortDataReceived = std::function<void(QObject *sender, const QString &data)>;

// One queued grid action.
struct TExecuteGridAction
{
    int ActionId = -1;
    QString Params;
    QPointer<QObject> Target;
};

// The arguments of one OpenEdit or xOpenEdit call; the four values after Id are handed back by xOpenEdit.
struct TOpenEditCall
{
    QObject *Sender = nullptr;
    QObject *SenderComponent = nullptr;
    bool Extended = false; // xOpenEdit
    int ksViewId = -1, Id = -1;
    bool isInsert = false;
    QString ResultFields, ClientDataSetBase64Data, NewRequestBase64XML, SetFieldValues;
    bool LikeWizard = false, ShowInViewMode = false;
    int Execute_ShortCut_Action = -1;
    bool ForceModal = false;
    int ActiveTab_Tag = -1, ActiveComp_Tag = -1, ActiveComp_SelStart = -1, ActiveComp_SelLength = -1;
    bool mrOkResultWhenSaved = false;
    int Root_ksViewId = -1;
    QString AdditionalParams;
    // DoNotSetSender as it stood at the call.
    bool SenderKept = true;
};

class TksDM : public QObject
{
    Q_OBJECT

public:
    explicit TksDM(QObject *owner = nullptr);
    ~TksDM() override;
    TksDM(const TksDM &) = delete;
    TksDM &operator=(const TksDM &) = delete;

    // ---- lifecycle -------------------------------------------------------------------------------------
    void DataModuleCreate(QObject *sender);
    void DoOnCreate(QObject *sender);
    bool DoAfterCreate(bool forceRefresh, QLabel *msgLabel);
    void DataModuleDestroy(QObject *sender);
    void LoadImageList();

    // ---- components --------------------------------------------------------------------------------------
    // The 21 cached metadata tables.
    std::unique_ptr<TClientDataSet> ksSfkCDS, ksVariableCDS, ksDMxCDS, ksScreenCDS, ksScreenViewCDS,
            ksScreenViewReportCDS, ksScreenViewLayoutCDS, ksScreenViewObjActCDS, ksViewCDS, ksLayoutCDS,
            ksEditTabCDS, ksEditTabObjActCDS, ksViewSpecCDS, ksObjectCDS, ksReportCDS, ksObjectStatusCDS,
            ksObjectActivityCDS, ksProgramModuleCDS, ksImageIndexCDS, kusUserPreferenceCDS, ksLocalizationCDS;
    std::unique_ptr<TClientDataSet> WorkCDS;
    std::unique_ptr<TClientDataSet> SchemaCDS, EditTabsCDS, ObjectActionsCDS, ReportsCDS, ScreenTabsCDS;
    std::unique_ptr<TXMLDocument> WorkRequestDoc;
    std::unique_ptr<TDCOMConnection> DCOMConnection;
    std::unique_ptr<TkWebConnection> WebConnection;
    // The pictures of table ksImageIndex, by position.
    QList<QPixmap> Images;
    QTimer *UpdateLodalTablesTimer = nullptr;
    QTimer *ModalTimer = nullptr;
    QTimer *RunActionsAfterExecuteTimer = nullptr;

    // ---- notifier ----------------------------------------------------------------------------------------
    bool NotifierReady = false;
    bool NotifierStarted = false;
    bool NotifyDelegateSet = false;
    QString LastNotifierMessage;

    // ---- session layer -----------------------------------------------------------------------------------
    QObject *WaitMessageObject = nullptr;
    TDateTime LastMessage;
    TDateTime BreakMessage;
    TkOnComPortDataReceived FOnComPortDataReceived;
    IXMLRequest WorkRequest;
    TCustomRemoteServer *ActiveConnection = nullptr;

    // ---- temporary files ---------------------------------------------------------------------------------
    QStringList DelFilesList;
    QStringList TempFilesList;

    // ---- metadata cache ----------------------------------------------------------------------------------
    std::unique_ptr<TNameValueList> nnLocalVersions; // absent until the first update
    TNameValueList StructureVersions;
    QString Server_StructureVersions;
    QString MAX_kRowVersionHex;
    QString RolesModified;
    QString LocalTablesPath;
    QString OfflineTablesPath;
    QString OfflineDataPath;
    bool LoadingMetadata = false;

    // ---- feature flags of the cached tables --------------------------------------------------------------
    bool FixedSQL_Exists_On_View = false;
    bool ksScreenView_VisConstraintFieldsSo = false;
    bool DetailsFrom_ksScreenViewIdJe = false;
    bool ksScreenView_JeAlwaysShowOnLayer = false;
    bool ksScreenView_ShowTabWhenAloneJe = false;
    bool ksScreenView_FrameMinimizedJe = false;
    bool ScreenViewObjAct_ShowOnViewJe = false;
    bool ksObjectActivity_ConstraintFieldsSo = false;
    bool ksObjectActivity_ConstraintFieldsErrorSo = false;
    bool ksObjectActivity_ShowNextTo_ksViewSpecIdJe = false;
    bool ksEditTab_AvailableObjActsJe = false;
    bool ksReport_GenerateDocumentJe = false;
    bool KeyValueNotAlwaysExists_Je = false;
    bool SendByEmail_Obstaja = false;

    // ---- grid refresh and actions ------------------------------------------------------------------------
    QObject *RefreshFrame = nullptr;
    int RefreshFrame_PositionId = 0;
    bool RefreshingFrame = false;
    std::vector<TExecuteGridAction> ExecuteGridActionList;
    QStringList SearchedValues;
    QString LinkToProcess;

    // ---- certificates and documents ----------------------------------------------------------------------
    bool VelmoraRepEncryptionCertInstalled = false;
    bool ShowAllCerts = false;
    QString SelectedCertificateThumbprint;
    QString SelectedCertificateSubject;
    bool ForceCheckOut = false;
    QString ForceCheckedOutFullFile;
    QString ForceCheckedOutFileName;

    // ---- printing and reports ----------------------------------------------------------------------------
    int PrinterSettings_PrinterIndex = -1;
    int PrinterSettings_Copies = 0;
    int PrinterSettings_UserBinCode = 0;
    QString MultiPrintDocMessages;
    QString KdsDocumentVersionsToPrint;
    bool PaketnoPrintanje = false;
    std::unique_ptr<TkFieldDefs> ReportsFieldDefs, ObjectActionFieldDefs, DSchemaFieldDefs, ScreenTabFieldDefs,
            EditTabFieldDefs;
    // The reports of a composite, in order, and their page counts.
    std::vector<TQuickRep *> MultiReportList;
    QStringList ReportPageNoList;
    QString ActiveReport;
    int CurrentPage = 0;
    bool DMx_Print = false;
    bool Printing = false;
    QString DefPrinter;

    // ---- user interface ----------------------------------------------------------------------------------
    bool HiddenMode = false;
    bool AdvancedClientFeatures = false;
    bool UseThemes = false;
    bool DoNotSetSender = false;
    QString OrigClientLookType, ClientLookType;
    int OrigTreeViewLookType = 2, TreeViewLookType = 2;
    QString OrigClientExitConfirmation, ClientExitConfirmation;
    bool ClassicView = false;
    bool OdpirajVNovemZavihku = false;
    bool FlatBorders = false;
    QString CloseWindowTitle;
    QString ParamsStr;
    QColor DefaultColor;
    bool CtrlPressed = false;
    bool TranslationPossible = false;
    bool TranslateMode = false;
    bool AutoRefreshForbidden = false;

    // ---- session and user --------------------------------------------------------------------------------
    bool CallNewSrv = false;
    bool CallNewSrvReq = false;
    QString TLS;
    bool UseWebApp = false;
    QString ApplicationId;
    QString ServerURL;
    QString BackupServerURL;
    std::unique_ptr<TNetClient> NetClient;
    bool UseChromiumBrowser = false;
    bool OffLine = false;
    int MetaBaseVersion = 0;
    QString DBSchemaPrefix;
    int SQLDataBaseType = 1;
    QString ApplicationTitle;
    bool DoSign = false;
    int CertLoginType = 0;
    QString ProjectName;
    bool DebugMode = false;
    int ClientMode = 0;
    bool DesignMode = false;
    QString ComputerName;
    QString ClientVersion;
    QString ClientProductVersion;
    int kusUserId = -1;
    int Master_kusUserId = -1;
    QString UserName;
    QString PasswordUserName;
    QString UserInitials, UserInitialsLF, UserLongName, FullUserLongName, UserEMail, UserPhone, keEmployeeId;
    QString UserIsAdmin;
    QString LoginUserName;
    QString UserUserName;
    int MAX_intRecurrentMessageId = 0;
    int MAX_ResponseId = 0;
    bool FourEyesPrinciple = false;
    TDateTime LoginTime;
    // Enciphered as the log-in request carries it; never logged.
    QString Password;
    QString Domain;
    QString Language;
    QString ApplicationFriendlyName;
    int kuaSessionId = -1;
    QString ConnectionType;
    QString ProxyType;
    QString SQLServerName;
    QString PlainSQLServerName;
    QString SQLDatabaseName;
    TNameValueList UserPreferences;
    int TrackChanges_ksCollectionId = -1;
    int TrackChanges_ksProgramModuleId = -1;
    bool TrackChangesEnabled = false;

    // ---- images and browsers -----------------------------------------------------------------------------
    TNameValueList nnImages;
    QList<TChromiumBrowser *> ChromiumBrowserList;
    QString ChromiumBrowserListMutexName;
    quintptr DefaultChromiumBrowserHandler = 0;
    // A new default browser instance on the default application page (Client/controls/TksDMBrowsers.cpp);
    // the handle 0 without the embedded browser.
    void LoadDefaultChromiumBrowser();
    // The default instance, then every listed panel's from the last to the first, then the engine.
    void FreeChromiumBrowsers();

    // ---- add-ins and outside components ------------------------------------------------------------------
    QString Quellith_Version, dvDispatcher_Version, Outlook_Version, Word_Version, Excel_Version;
    bool Quellith_Visible = false, dvDispatcher_Visible = false, Outlook_Visible = false, Word_Visible = false,
         Excel_Visible = false;
    QString dvDbSync_Version;
    bool dvDbSync_Visible = false;
    bool AutoTunning = false;
    bool CurrentTransferRateCalculated = false;
    int CurrentRequestSize = 0;
    float CurrentTransferRate = 0;
    float TransferRateTreshold = 0;

    // ---- request pipeline (Client/transport/TksDMRequests.cpp) -------------------------------------------
    // A reply that keeps asking for a repeat is followed this many times; then the exchange fails.
    static constexpr int kMaxRequestRepeats = 20;
    // A new request on the document with the session's values; it never carries the password (only the
    // log-in and re-login requests do).
    IXMLRequest GetNullRequest(TXMLDocument &RequestDoc);
    void SetToRequest(const IXMLRequest &Request, int kuaRequestTypeId, int Master_ksViewId, int MasterViewPosition);
    void SetToWorkRequest(int kuaRequestTypeId, int Master_ksViewId, int MasterViewPosition);
    // The next "@"-separated Base64 portion as a byte array, removed from the text; null when none.
    Variant GetNextPortionOfData(QString &WholeXMLData, bool Base64DecodeOnly);
    // On return Request is the server's reply: a handle on a document of its own (the caller's document
    // object keeps the request as it was sent). Sender nil means the main form, MessageLabel nil a wait
    // window.
    bool DoServerRequest(IXMLRequest &Request, const QString &MessageWhileWaiting = QString(),
                         QObject *Sender = nullptr, QLabel *MessageLabel = nullptr, bool HandleErrorsSilenty = false,
                         bool DoNotClearReconcileMessages = false);
    bool ExecServerRequest(IXMLRequest &Request);
    // The encoded reply (or the file) from the newer server.
    Variant ExecHttpServerRequest(IXMLRequest &Request, const QString &FileName, bool IsPorterDataRequest,
                                  QString &Signature);
    bool DoNewServerRequest(const QString &Action, const QString &inData, QString &outData);
    // Set, it answers DoNewServerRequest in place of the managed library (the HTTP status; tests).
    std::function<int(const QString &Action, const QString &inData, QString &outData)> NewServerRequestStep;
    bool RepeatLogin(IXMLRequest *CurrentRequest);
    bool UserChangePasswordWizard(const QString &UserName);
    void ShowWaitMessage(const QString &wMessage, QLabel *MessageLabel, int wDelay = 2000);
    void ClearWaitMessage(QLabel *MessageLabel);
    void AddReconcileMessage(const IXMLRequest &Request, int rmMsgType, int rmErrLevel, const QString &rmMsgCode,
                             const QString &rmMsgCaption);
    void WorkCDSBeforeGetRecords(QObject *Sender, Variant &OwnerData);
    void WorkCDSReconcileError(TDataSet *DataSet, const std::exception &E, int UpdateKind, int &Action);
    // What an offline session calls instead of the server: nothing.
    void OffLineOpenClientDataSet(TClientDataSet *ClientDataSet, int ksViewId);
    void OffLinePostClientDataSet(TClientDataSet *ClientDataSet, int ksViewId);
    void OffLineCancelClientDataSet(TClientDataSet *ClientDataSet, bool isInsert, int ksViewId);
    void OffLineAppendClientDataSet(QObject *SenderGlavni, TClientDataSet *ClientDataSet, int ksViewId,
                                    const QList<class PCustomFilterInfo *> &Filters);
    bool OffLineExecuteActivity(QObject *SenderGlavni, const IXMLRequest &CurRequest, TClientDataSet *ClientDataSet,
                                int ksViewId, int ksObjectActivityId, const QString &ObjectActivityProgCode);
    // The application shell's forms, set when they exist: the login form in its repeated mode (true when
    // the user logged in again) and the change-password wizard. Without them both answer false.
    std::function<bool()> RepeatLoginForm;
    std::function<bool(const QString &UserName)> ChangePasswordForm;
    // Set while a login form is open: the user whose password it must ask for (message type 62).
    std::function<void(const QString &UserName)> LoginFormAskPassword;
    // The main window's debug button (DebugModeBtn) and message label (MSGLabel), set by the main window.
    std::function<void(bool Down)> SetDebugModeButton;
    std::function<void()> ClearMainMessageLabel;
    // The newer server's own steps (managed-library topic): its log-in and log-off, and the connection of
    // the session client's events when the pipeline creates it. Without them such a session fails clearly.
    std::function<bool()> NewServerLoginStep;
    std::function<void()> NewServerLogoffStep;
    std::function<void(TNetClient &Client)> ConnectNetClientEvents;
    // The session's client of the managed library, made on first use with its events connected, whichever
    // exchange comes first.
    TNetClient &SessionNetClient();
    // Exchanges made by the last DoServerRequest (1 plus the repeats).
    int LastRequestExchanges = 0;

    // ---- client logs and exception handler (Client/transport/TksDMLogs.cpp) ------------------------------
    // One entry of ClientRequest.log: written when ForceLog is set or in debug mode; secrets are masked.
    void _ClientLog(const QString &Msg, bool Rewrite = false, bool ForceLog = false,
                    const QString &StackTrace = QString());
    // One line of ClientRequest.csv in debug mode: type 0 starts a table, 1 an operation, others end one.
    void _ClientTimeLog(const QString &Msg, int LogType, const QString &FileName = QString());
    // The application's exception handler (installed by DataModuleCreate): logs and shows; never raises.
    void AppException(QObject *Sender, const std::exception &E, const QString &StackTrace = QString());
    void AppSettingChange();
    // The folder of the two logs: the client data folder's Log, with a trailing "/".
    QString ClientLogFolder() const;
    // Makes AppException the application's exception handler and AppSettingChange its setting-change
    // handler; the destructor takes them back.
    void InstallAppHandlers();
    void RemoveAppHandlers();
    // The control that failed its edit mask, as the edit controls describe it to the exception handler.
    struct TMaskedEditFailure
    {
        QString EditMask;
        QString Text;
        QString FieldCaption;
        std::function<void()> ClearUnmodified; // Cancel on a blank text
        std::function<void()> RevertToOld;     // Cancel otherwise
    };
    // Fills the description of the active masked edit; false when the active control is none.
    std::function<bool(TMaskedEditFailure &Failure)> ActiveMaskedEdit;

    // ---- per-user values (Client/transport/TksDMUserValues.cpp) ------------------------------------------
    // Safe from the embedded browser's thread too: the key is built on the main thread and reused.
    QString GetFromCurrentUser(const QString &VariableName);
    void SetToCurrentUser(const QString &VariableName, const QString &VariableValue);
    // 1 the whole key, 2 window geometry, 3 layout values, 4 this computer's report settings.
    void DeleteCurrentUser(int DeleteType);
    QString GetDocSyncPath();
    // SOFTWARE\Sorvel\dv\Client\[server\]database\user[\language]
    QString CurrentUserKey();
    void InitUserValues();
    std::shared_ptr<struct TUserValueKeyState> UserValueKeyState;

    // ---- reply interpreter (Client/session/TksDMReplies.cpp) ---------------------------------------------
    // With "§§" in ErrorMessage acts on the reply's ReconcileMessages, else reports ErrorMessage itself.
    // False when a message of ErrLevel 1 failed; MustRepeat when the caller must send the reply again.
    bool kHandleError(QObject *Sender, const QString &ErrorMessage, IXMLRequest &Request, bool HandleSilenty,
                      QString &AllMessages, bool &MustRepeat, const QString &MessageWhileWaiting = QString(),
                      QLabel *MessageLabel = nullptr);
    // The texts of all messages not yet handled, which become handled.
    QString kGetAllHandleErrors(const QString &ErrorMessage, IXMLRequest &Request);
    // Reconcile actions of a client data set's update error.
    enum TReconcileAction { raSkip, raAbort, raMerge, raCorrect, raCancel, raRefresh };
    // Update kinds of a reconcile error.
    enum TUpdateKind { ukModify, ukInsert, ukDelete };
    // A failed delete is cancelled (the record comes back), other updates aborted; when the server asks
    // for a repeat the update is corrected and the data set applies its updates again, stopping at its
    // first error (ApplyUpdatesStep with MaxErrors 0).
    void kHandleReconcileError(QObject *Sender, TDataSet *DataSet, const std::exception &E, int UpdateKind,
                               int &Action, TClientDataSet *ClientDataSet, IXMLRequest &Request);
    // How a client data set applies its updates again through its provider; null: nothing is applied.
    std::function<void(TClientDataSet *ClientDataSet, int MaxErrors)> ApplyUpdatesStep;
    // Raises "§ABORT" or "§REPEAT" for the record edit form's fetch loop.
    void WorkCDSAfterGetRecords(QObject *Sender, Variant &OwnerData);
    // HTTPS to the server, whose peer and host are always verified: only then does a reply get a signature.
    bool SessionTransportIsVerifiedTls() const;
    // The signing call (thumbprint, hash) → signature; unset, the session's managed-library client signs.
    std::function<QString(const QString &Thumbprint, const QString &Hash)> SignHashStep;
    // Set by the main window: arms its StartTimer after an interpretation when it waits for a receive.
    std::function<void()> NudgeMainStartTimer;

    // ---- edit opening and drop-down input (Client/actions/TksDMEditOpening.cpp, Client/actions) --------
    // The form's modal result when it was shown modally, 0 when it stays open without one.
    int OpenEdit(QObject *Sender, QObject *SenderComponent, int ksViewId, int Id, bool isInsert,
                 const QString &ClientDataSetBase64Data, const QString &NewRequestBase64XML,
                 const QString &SetFieldValues, bool LikeWizard, bool ShowInViewMode, int Execute_ShortCut_Action,
                 bool ForceModal, int ActiveTab_Tag, int ActiveComp_Tag, int ActiveComp_SelStart,
                 int ActiveComp_SelLength, bool mrOkResultWhenSaved, int Root_ksViewId,
                 const QString &AdditionalParams);
    // ---- field constraints (Client/actions/TksDMFieldConstraints.cpp) -----------------------------------
    // The current value of the field against the value rules of the current ksViewSpec row (obligatory,
    // mask, length, bounds, kind checks); false with one line per failed rule appended to ErrorMessage. A
    // rule that raises adds its own line and fails the value too.
    bool CheckFieldConstraints(TClientDataSet *ClientDataSet, TField *Field, const QString &FieldCaption,
                               bool FieldExists, bool FieldVisible, bool FieldEnabled, bool Value_EmptyOk,
                               QString &ErrorMessage);
    // Whether the current view specification's field needs a value in the current record.
    bool ViewSpecIsObligatory(TClientDataSet *ClientDataSet, bool CheckStatusConstraints);

    // OpenEdit with the form's final view, record, insert flag and result fields handed back.
    int xOpenEdit(QObject *Sender, QObject *SenderComponent, int &ksViewId, int &Id, bool &isInsert,
                  QString &ResultFields, const QString &ClientDataSetBase64Data, const QString &NewRequestBase64XML,
                  const QString &SetFieldValues, bool LikeWizard, bool ShowInViewMode, int Execute_ShortCut_Action,
                  bool ForceModal, int ActiveTab_Tag, int ActiveComp_Tag, int ActiveComp_SelStart,
                  int ActiveComp_SelLength, bool mrOkResultWhenSaved, int Root_ksViewId,
                  const QString &AdditionalParams);
    // Set, it opens the forms of OpenEdit and xOpenEdit in place of the edit subsystem (tests record the
    // arguments); in-out values of the call may be changed. The modal result.
    std::function<int(struct TOpenEditCall &Call)> OpenEditStep;
    // The steps of xOpenEdit: the source, the form's request, modality, the leaf value, the show.
    int xOpenEditForm(TOpenEditCall &Call);
    // The OnEdit handler of lookups: opens the record the lookup shows.
    void ShowEdit(QObject *Sender);
    // The view's web form with its Context in a tab of the main window (Client/shell/TksDMEditWebForm.cpp).
    void ShowEditWebForm(QObject *SenderForm, int ksFormId, const QString &Context, const QString &Caption);
    // Set, it takes the web form's place (tests record the page's load).
    std::function<void(QObject *Sender, int ksFormId, const QString &Context, const QString &Caption)> EditWebFormStep;
    // Queues an object activity to run after the current one (RunActionsAfterExecuteTimer).
    void AddExecuteAction(int ActionId, const QString &Params, QObject *Target);
    // Empties the queue of after-execute activities.
    void ClearAllExecuteAction();
    // Marks the queued entry at Index as removed (the timer skips it); an index outside the queue is ignored.
    void ClearExecuteAction(int Index);
    // Refreshes RefreshFrame once (on RefreshFrame_PositionId) and clears both.
    void CheckAndRefreshFrame();
    // ---- activity services (Client/actions/TksDMActivityRun.cpp) ---------------------------------------
    // An activity's parameter text evaluated on the sender's current row (a grid frame's or an edit form's):
    // "$" field references, then system variables, in the values of its name=value lines. With
    // VrniSamoOvrednotene only the name=value lines come back; nnParams, given, receives them too.
    QString OvrednotiParametreAkcije(QObject *Sender, const QString &Params, bool VrniSamoOvrednotene,
                                     QStringList *nnParams);
    // The root filter values of a new screen window: each "filter=value" line of FilterValues, the text's
    // "§" system variables put in, with the value's "$" field references read from the current row.
    void EveluateRootFilterValues(QObject *Sender, const QString &FilterValues, QStringList &nnFilterValues,
                                  TClientDataSet *ClientDataSet, const QList<class PCustomFilterInfo *> *Filters);
    // Runs the queued activities on their grid frames, each once; Async leaves it to the timer.
    void RunActionsAfterExecute(bool Async);
    void RunActionsAfterExecuteTimerTimer();
    // A page or a web form of the server's web application for the row; the modal result.
    int OpenAppPage(QObject *Owner, TClientDataSet *ClientDataSet, int PositionId, const QString &SelectedRows,
                    const QString &Params);
    int OpenAppPageForm(QObject *Owner, TClientDataSet *ClientDataSet, const QString &PrimaryIndexFields,
                        int PositionId, const QString &SelectedRows, const QString &Params);
    // Set, it runs the hidden page of message type 67 (form id, or -1 and the address) in place of the
    // web-application page; the page's modal result.
    std::function<int(int ksFormId, const QString &Url, class TNetDataSet *ParamDataSet, class TNetDataSet *NetDataSet)>
            HiddenAppPageStep;
    // One value from the lookup of a field kind; Value starts empty. The modal result.
    int UserDropDownInput(QObject *Sender, const QString &Title, const QString &SubTitle, bool PriorBtnEnabled,
                          int ksSfkId, int ksViewSpecId, const QString &FieldCaption, int DisplayWidth,
                          const QString &EditMask, int MemoLines, const QString &PickValues, const QString &PickList,
                          const QString &PrefixKey, QString &Value, bool EmptyOk,
                          const QString &Lookup_SQLFilter_FieldValues);

    // ---- local metadata cache (Client/session/TksDMCache.cpp) --------------------------------------------
    // One cached table: its name (the component is the name and "CDS"), the pass that fetches it.
    struct TLocalTable
    {
        const char *Name;
        int Pass;
        std::unique_ptr<TClientDataSet> TksDM::*Table;
    };
    // The twenty tables of every update, in update order; the translations stand apart (with a Language).
    static const std::vector<TLocalTable> &LocalTableList();
    static const TLocalTable &LocalizationTableEntry();

    // True only when a synchronisation with the server ran to its end.
    bool UpdateLocalTables(bool Force, QLabel *MSGLabel);
    void UpdateLodalTablesTimerTimer(QObject *Sender);
    // The update runs once, 750 ms after the last call.
    void LateUpdateLocalTables();
    void ReloadStructureVersions();
    bool CheckModuleStructure(int ProgramModule, const QString &Version);
    // 1 every table but the view specifications and the images, 2 the variables, 3 the images.
    void DeleteLocalTables(int DeleteLocalTables_Type);
    // The client data folder of the server (or application) and database, ending in "/".
    QString GetClientDataLocalAppDataPath() const;
    // Steps of UpdateLocalTables.
    TClientDataSet *FindLocalTable(const QString &Name);
    void OpenLocalTable(const QString &Entry);
    // Takes the item's data part from the front of UpdateReplyData.
    void MergeTableData(TClientDataSet *Table, TClientDataSet *WorkTable, bool WholeTable, const QString &KeyField,
                        const QString &TableName, bool DeleteFlag);
    void SkipDataPortion();
    bool MergeReplyItems(bool FirstTry, QStringList &RetryList);
    void ClearLocalTable(TClientDataSet *Table);
    // The open handlers: indexes and feature flags (none for ksObject and ksImageIndex).
    void ksSfkCDSAfterOpen(TDataSet *DataSet);
    void ksVariableCDSAfterOpen(TDataSet *DataSet);
    void ksDMxCDSAfterOpen(TDataSet *DataSet);
    void ksScreenCDSAfterOpen(TDataSet *DataSet);
    void ksScreenViewCDSAfterOpen(TDataSet *DataSet);
    void ksScreenViewReportCDSAfterOpen(TDataSet *DataSet);
    void ksScreenViewLayoutCDSAfterOpen(TDataSet *DataSet);
    void ksScreenViewObjActCDSAfterOpen(TDataSet *DataSet);
    void ksViewCDSAfterOpen(TDataSet *DataSet);
    void ksLayoutCDSAfterOpen(TDataSet *DataSet);
    void ksEditTabCDSAfterOpen(TDataSet *DataSet);
    void ksEditTabObjActCDSAfterOpen(TDataSet *DataSet);
    void ksViewSpecCDSAfterOpen(TDataSet *DataSet);
    void ksReportCDSAfterOpen(TDataSet *DataSet);
    void ksObjectStatusCDSAfterOpen(TDataSet *DataSet);
    void ksObjectActivityCDSAfterOpen(TDataSet *DataSet);
    void ksProgramModuleCDSAfterOpen(TDataSet *DataSet);
    void kusUserPreferenceCDSAfterOpen(TDataSet *DataSet);
    void ksLocalizationCDSAfterOpen(TDataSet *DataSet);
    void InstallLocalTableHandlers();
    // ksLocalizationCDS as the localisation functions read it.
    const class TLocalizationTable *LocalizationSource();
    // A cache file written whole or not at all: a temporary file, flushed to disk, renamed over the old one.
    void WriteCacheFile(const QString &FileName, const QByteArray &Bytes);

    // The update that runs (the log stays readable until the next one starts).
    TNameValueList ServerVersions;
    QStringList UpdateLog;
    QString UpdateReplyData; // the reply's items not merged yet
    bool UpdateForce = false;
    bool ModulesChanged = false;
    bool Merged = false;
    // A rebuild of StructureVersions failed once: the update runs again, a second failure is shown.
    bool StructureVersionsRetry = false;
    // The main window's label for the wait message of an update that names none; set by the main window.
    QLabel *MainFormMSGLabel = nullptr;
    // Run after an update that ran to its end (the main window refreshes its copy-database banner).
    std::function<void()> AfterLocalTablesUpdated;
    // When set, a cache file write stops after the bytes it allows (-1: all) and fails, as a full disk or a
    // killed process leaves it; tests use it.
    std::function<qint64(const QString &FileName, qint64 Size)> CacheWriteLimit;
    // When set, called before each step on the disk of a cache file write ("create", "write", "rename",
    // "remove"); a test raises from it to leave the files as a process killed at that point leaves them.
    std::function<void(const QString &FileName, const char *Step)> CacheFileStep;
    bool UpdateLodalTablesTimerConnected = false;
    std::shared_ptr<class TLocalizationTable> ksLocalizationSource;

    // ---- managed library, notifier, newer server (Client/transport/TksDMNetClient.cpp) -------------------
    // The newer server's log-in: the session client gets the connection parameters and logs in; false
    // (after a warning box with the server's text) when the server refused. Autologon is not used.
    bool NewServerLogin(bool Autologon);
    // The log-off call; its status and answer are not used.
    void NewServerLogoff();
    // "|proxy:..." for the central bank's service address, from the HTTP connection when it is the one in use.
    void GetProxySettings(QString &Settings);
    void ShowSelectedCertificate();
    // The handlers of the session client's events.
    void NetClientGetUserNameAndPass(TNetClient *Sender, QString &UserName, QString &UserPassword);
    void NetClientGetFromUserRegistry(TNetClient *Sender, const QString &Value, QString &Data);
    void NetClientSetToUserRegistry(TNetClient *Sender, const QString &Value, const QString &Data);
    // Points the pipeline's NewServerLoginStep, NewServerLogoffStep and ConnectNetClientEvents at the
    // members above (the constructor calls it).
    void InstallNetClientSteps();

    // Starts the session's notifier: the managed library's for the newer server, else the thread that
    // polls the notification service at Url (NotifierURL when Url is empty; with neither, none starts).
    void CreateNtfThread(std::function<void()> ThreadMethod, const QString &Url, int SessionId, quint32 ClientWait,
                         quint32 ServerWait);
    // A managed notification on the main thread.
    void NetClientOnNotify(QObject *Sender, const QString &EventId, const QString &Data);
    // The library's notification callback: hands each call to the main thread (bounded wait).
    static void NetClientNotifyCallback(struct QlText EventId, struct QlText Data) noexcept;
    // Hands the library the callback above once, with this data module as its target (the newer server's
    // log-in does it; a serial port opened before or without it needs it too).
    void SetNetClientNotifyDelegate();
    // Stops and joins the notifier thread; the data module's destruction does it before anything else goes.
    void StopNtfThread();
    // The address of the notification web service, a setting of the connection profile.
    QString NotifierURL;
    std::unique_ptr<TNtfThread> NtfThread;
    // The main window's messages pane, set by the main window: its notifier status, its refresh, and
    // its position (0 when the pane is not shown).
    std::function<void(const QString &Status)> SetNotifyStatus;
    std::function<void()> InfoDeskAutoRefresh;
    std::function<int()> MessagesPanePosition;
    // Ends the application after a failed re-login; without it the application is told to quit.
    std::function<void()> TerminateApplication;

    // ---- files from the server (Client/transport/TksDMServerFiles.cpp) -----------------------------------
    // The server's file as a file package (WriteFilePackage writes it): from the newer server through the
    // managed library, else through the application server's GetFile. Failures are raised.
    Variant GetFileFromServer(const QString &FileName, const QString &Redirekt_CatalogName = QString());

    // ---- localisation (Client/session/TksDMLocalization.cpp) ---------------------------------------------
    QString DoLocalize(int Code, const QString &NonLocalizedValue);
    QString DoLocalize(int Code, const QString &NonLocalizedValue, const QStringList &Arguments);
    // The segments of a server text in one forward pass; a translation that holds segments is resolved
    // again, at most this many levels deep, so a translation that holds its own segment ends.
    static constexpr int kMaxLocalizeDepth = 8;
    QString DoLocalizeFromEnc2(const QString &CodeAndNonLocalizedValue);
    // The segments, then the date, time and number markers and the extra-data section.
    QString DoLocalizeFromEnc(const QString &CodeAndNonLocalizedValue);
    // The localisation event of the date and scheduler controls (IksLocalizableControl); others: nothing.
    void DoLocalizeComponent(QObject *Sender);
    // The user's translation of one metadata value, sent as request 139; refusals show a box and abort.
    QString DoTranslate(const QString &ValueToTranslate, int ksViewId, const QString &TranslationFieldName, int Id,
                        TClientDataSet *LocalDataSet, const QString &DetailedData, int sfkInputType);
    // The one-value input wizard (the actions subsystem sets it): true on OK with Value the entered text.
    std::function<bool(const QString &Title, const QString &SubTitle, const QString &FieldCaption, int sfkInputType,
                       QString &Value)>
            InputValueWizard;

    // ---- metadata lookups and overrides (Client/session/TksDMLookups.cpp) --------------------------------
    // Each positions its cached table on the row found and keeps the index it used.
    bool LocateScreen(int ksScreenId);
    bool LocateSfk(int ksSfkId);
    bool LocateDMx(int ksDMxId);
    bool LocateView(int ksViewId, bool RaiseErrorOnFalse);
    // View 1 is the program tree's; a database may give the number to another view, so its table decides
    // too (only the program tree is edited under "Urejanje drevesa"). Keeps the view table where it was.
    bool IsProgramTreeView(int ksViewId);
    bool LocateLayout(int ksLayoutId);
    // On the tab id, or with -1 on the view's first tab in FOrder order.
    bool LocateEditTab(int ksViewId, int ksEditTabId);
    int GetImageIndex(int ksImageIndexId);
    int GetksImageIndexId(int ImageIndex);
    // Each returns the save point taken before; the matching Cancel returns the table to it.
    int ApplyViewSpecOverrides(const IXMLRequest &Request);
    int ApplyLayoutOverrides(int ksViewId, int ksLayoutId);
    int ApplyViewOverrides(int ksLayoutId);
    void CancelViewSpecOverrides(int ToSavePoint);
    void CancelLayoutOverrides(int ToSavePoint);
    void CancelViewOverrides(int ToSavePoint);
    IXMLRequest ReloadRequest(const IXMLRequest &Request, const Variant &NewData);
    int GetCurentPosition(TDataSet *ClientDataSet, const QString &IdField, bool RaiseAndAbort,
                          bool DoCheckIfFieldExists);
    QString GetCurentCaption(TDataSet *ClientDataSet, const QString &CaptionFields);
    QString GetCurentCaption(TDataSet *ClientDataSet, const QStringList &nnStr);
    QString GetUserPreference(const QString &UserPreference);
    bool GetViewObjectParams(int ksViewId, QString &ObjectField, bool &PhysicalObjectField, int &Default_ksObjectId,
                             QString &ObjectStatusField, bool &ObjectStatusIsProgCode, bool RaiseErrorOnLocateView);
    int GetRealObjectId(TDataSet *ClientDataSet, const QString &ObjectField);
    int GetInitialObjectStatusId(int ObjectId);
    int GetRealObjectStatusId(TDataSet *ClientDataSet, int ObjectId, const QString &StatusField,
                              bool StatusFieldIsProgCode);
    QString ConvertToStatusFieldCode(const QString &ksObjectStatusId, bool StatusFieldIsProgCode);
    // nnImages by id and by index, rebuilt only when nnImages changed.
    std::shared_ptr<struct TImageIndexCache> ImageIndexCache;

    // ---- system dates (Client/session/TksDMSystemDates.cpp) ----------------------------------------------
    // Localised captions by localisation id (dates, range words, "<Prazno>", ...); empty before log-in.
    std::vector<std::pair<int, QString>> SystemCaptions;
    QString SystemCaption(int LocalizationId) const;
    void LocalizeSystemCaptions();
    void NapolniSistemskeDatume(QStringList *Values, QStringList *Names, bool NameAndValue, bool DoClear,
                                bool AddEmptyRow);
    QString SistemskiDatum2Text(const QString &Value) const;
    static int SistemskiDatum2Int(const QString &Value);
    static QString Int2SistemskiDatum(int Value);

    // ---- variables (Client/session/TksDMVariables.cpp) ---------------------------------------------------
    // A filter text (one value or a ";" list) as it goes to the server.
    QString PretvoriPrekoVsehSpremenljivk(QObject *Sender, const QString &FieldName, QStringList *Values,
                                          const QString &FilterValues, bool Dvopasovno);
    // One value for a field; with ForFieldValue a date token gives the date-time itself.
    Variant PretvoriPrekoVsehSpremenljivk(QObject *Sender, const QString &FieldName, const QString &Value,
                                          bool ForFieldValue);
    // A chain of server variables stops after this many resolutions; the token then stays as written.
    static constexpr int kMaxVariableResolutions = 16;
    // The screen window behind a sender: an edit form's sender, a filter editor's sender, a frame's or a
    // PDF viewer's owner, the main window's current screen, in bounded rounds; null (with the error box for
    // a type it cannot follow) when there is none (Client/actions/TksDMRecordXml.cpp).
    IksScreenWindow *GetGlavniFromSender(QObject *Sender);
    // The request document behind a sender; null when none (the error box names the sender's type).
    IXMLRequest GetRequestFromSender(QObject *Sender);
    // Rounds of GetGlavniFromSender before a chain of senders counts as a cycle.
    static constexpr int kMaxSenderRounds = 32;
    // Appends the Objects element of the data set's current record of the view to the record list, with
    // its data packet when asked; nothing when the view is not known.
    void AddRecordToXML(const IXMLObjectList &ObjectList, TDataSet *DataSet, int ViewId, bool GetCompleteData);
    // The Objects element of the current record with its data, as XML text; "" when the data set is closed.
    QString GetRecordAsXML(TDataSet *DataSet, int ViewId);
    // The session's own tokens (§CUSR§, §CURRENT_SESSIONID§, §CEMPL§, §CMUSR§, §CLIENT_MODE§, §LOGINTIME§,
    // §MASTER_ID§, §CTREE§); false for any other text.
    bool SessionVariableValue(QObject *Sender, const QString &Token, QString &Value);

    // ---- record conditions (Client/session/TksDMConditions.cpp) ------------------------------------------
    bool ZapisIzpolnjujePogoje(TClientDataSet *DataSet, const QString &Pogoji, bool OkCePoljeNeObstaja,
                               const QList<class PCustomFilterInfo *> *Filters = nullptr,
                               const QStringList *nnParams = nullptr, int ReportPurpose = 0,
                               const QString &context_TableName = QString(), int context_TableNameId = -1,
                               const QString &context_FieldName = QString(), int ksViewId = -1,
                               int Master_ksEditTabId = -1);
    bool ZapisIzpolnjujePogoje_OnServer(TClientDataSet *DataSet, const QString &Pogoji,
                                        const QString &context_TableName, int context_TableNameId,
                                        const QString &context_FieldName, const QString &Context_Data);
    QString DobiZapisKiIzpolnjujePogoje(TClientDataSet *DataSet, const QString &Pogoji, bool OkCePoljeNeObstaja,
                                        bool &IzpolnjujePogoje);
    void UpostevajPogojeVBesedilu(QString &Content, TClientDataSet *DataSet);
    QString TvoriEditMask(const QString &EditMask, TClientDataSet *DataSet);
    QString TvoriDisplayFormat(const QString &DisplayFormat, TClientDataSet *DataSet);
    int TvoriMaxLength(const QString &EditMask, TClientDataSet *DataSet);
    QString TvoriEditDisplayLabel(const QString &EditDisplayLabel, TClientDataSet *DataSet);
    // Condition texts with their dates and server variables put in, by text, day and variables state.
    std::shared_ptr<struct TPreparedConditions> PreparedConditions;
    // Raised by whoever changes ksVariableCDS outside a synchronisation, so prepared texts are made anew.
    int VariablesVersion = 0;

    // ---- remembered filter values (Client/grid/TksDMFilters.cpp) -----------------------------------------
    // SOFTWARE\Sorvel\dv\Client\<server>\<database>\<user>\FilterValues, in both trees.
    QString FilterValuesKey() const;
    // The request's GlobalFilterValues become the user's remembered values, then the computer's.
    void AddAllGlobalFilters(const IXMLRequest &Request);
    // The remembered value, "" when the key or value is missing.
    QString Get_GlobalFilter(const QString &FilterName);
    QString Get_ComputerFilter(const QString &FilterName);
    // A user key that cannot be opened is left alone. The machine value is written only when it differs;
    // a machine tree the user may not write shows one warning and keeps the old value.
    void Put_GlobalFilter(const QString &FilterName, const QString &Value);
    void Put_ComputerFilter(const QString &FilterName, const QString &Value);
    // The text that shows one filter value by the field kind Sfk. A lookup kind is read at once, or with
    // AddLookupToRequest given, one Lookup item goes into that request for the server and the text stays
    // empty. A value that is no number under kind 5 with a display format raises EConvertError.
    QString FilterGetDisplayTextForValue(QObject *Sender, const QString &FieldName, int Sfk, int ksViewSpecId,
                                         const QString &MasterValue, const QString &Value, const QString &PickValues,
                                         const QString &PickList, const QString &EditMask,
                                         const QString &DisplayFormat, IXMLRequest *AddLookupToRequest = nullptr);
    // Each ";" part shown as above, joined by ";".
    QString FilterGetDisplayTextForMultiValue(QObject *Sender, const QString &FieldName, int Sfk, int ksViewSpecId,
                                              const QString &MasterValue, const QString &MultiValue,
                                              const QString &PickValues, const QString &PickList,
                                              const QString &EditMask, const QString &DisplayFormat,
                                              IXMLRequest *AddLookupToRequest = nullptr);
    // The caption of a filter in summaries: range types with their words ("od 5 do 10"), other types with
    // "; " shown as ", "; the empty and filled sentinels as their display text.
    QString TvoriFilterCaption(int ValueType, const QString &FilterValue, const QString &FilterDisplayText);
    QString GetFilterCaption(int ValueType, const QString &FilterDisplayText);

    // ---- which filter fields are shown (Client/reports/TksDMReportMenus.cpp) -------------------------------
    // Visible "1", or "2" outside drop-down mode, or "3" in it; false without a filter.
    bool FilterJeVisible(const class PCustomFilterInfo *FilterInfo, bool DDMode) const;
    // The same rule on the FilterVisible field of the view-field table's current row.
    bool FilterJeVisible(const TClientDataSet *VSCDS, bool DDMode) const;

    // ---- string formulas (Client/session/TksDMFormulas.cpp) ----------------------------------------------
    // The template filled from the current record of DataSet, the session, Filters (by exact field name)
    // and CompList (the edit form's controls); DisplayPurpose gives display texts instead of values.
    QString CalcStringFormula(QObject *Sender, TClientDataSet *DataSet, const QString &Formula, bool DisplayPurpose,
                              int ksViewId, const QString &ViewCaption, const QString &IsLeafCaption,
                              const QList<class PCustomFilterInfo *> *Filters, const TksComponentList *CompList);
    // Formulas parsed into their elements, by text.
    std::shared_ptr<struct TFormulaCache> FormulaCache;

    // ---- lookup controls (Client/actions/TksDMSQLLookups.cpp) --------------------------------------------
    // Configures the lookup from the ksSfk row Kind; false (nothing set) for Kind -1, a missing row raises.
    bool CustomizeSQLLookup(QObject *Sender, TkSQLLookup *Lookup, int Kind, int ksViewSpecId, int ksScreenViewId,
                            int ksScreenViewLayoutId, int ksLayoutId, const QString &FieldCaption, bool IsOnFilter,
                            int ksProgtreeId, int Original_ksProgtreeId);
    // Configures a value combo from the ksSfk row Kind as CustomizeSQLLookup does a lookup (the columns a
    // combo has); its list comes through GetComboValues. False (nothing set) for Kind -1.
    bool CustomizeSQLDBCombo(QObject *Sender, TkSQLDBComboBox *Combo, int Kind, int ksViewSpecId, int ksScreenViewId,
                             int ksScreenViewLayoutId, int ksLayoutId, const QString &FieldCaption, bool IsOnFilter,
                             int ksProgtreeId, int Original_ksProgtreeId);
    // The combo's whole code list (request 23, Value "GET_WHOLE_CODE_LIST"), ";"-joined, asked through the
    // work request, whose tree ids and Lookup list are put back on every path; a failed request leaves the
    // values empty.
    void GetComboValues(TkSQLDBComboBox *Sender, QString &KeyValue, QString &AliasValue, QString &TextValue,
                        QString &ImageIndexValue);
    // The lookup's question to the server (request 23, one Lookup item); a failed request leaves the values.
    // Several matches are offered in the input wizard ("Izbor"); its cancel empties all four.
    void GetLookupValue(TkSQLLookup *Sender, bool SearchOnAlias, QString &KeyValue, QString &AliasValue,
                        QString &TextValue, QString &ImageIndexValue);
    // The XML-context form's twins: single results keep the server's image id (GetLookupValueNew), and
    // CustomizeSQLLookupNew installs it; ShowDropDownNew is ShowDropDown.
    bool CustomizeSQLLookupNew(QObject *Sender, TkSQLLookup *Lookup, int Kind, int ksViewSpecId, int ksScreenViewId,
                               int ksScreenViewLayoutId, int ksLayoutId, const QString &FieldCaption, bool IsOnFilter,
                               int ksProgtreeId, int Original_ksProgtreeId);
    void GetLookupValueNew(TkSQLLookup *Sender, bool SearchOnAlias, QString &KeyValue, QString &AliasValue,
                           QString &TextValue, QString &ImageIndexValue);
    // The lookup's drop-down: the user picks a record in the chooser window (Client/actions/kDropDownChooser.h)
    // and it becomes the lookup's value; the chooser is freed on every path.
    void ShowDropDown(QObject *Sender);
    void ShowDropDownNew(QObject *Sender) { ShowDropDown(Sender); }
    // One Lookup item of a request, from the lookup's settings: the value asked for and the filter values of
    // its SQL filter.
    static IXMLLookup AddLookupItem(const IXMLBody &Body, const TkSQLLookup &Lookup, const QString &Value,
                                    bool SearchOnAlias, const QString &FieldValues);

    // ---- temporary files (Client/documents/TksDMTempFiles.cpp) -------------------------------------------
    // The file goes when the data module does.
    void AddToTempFiles(const QString &FileName);

    // ---- image lists of grids, filters and edits (Client/grid/TksDMImageLists.cpp) -----------------------
    // Glyphs drawn in code: the edit form's buttons, the grid frame's cells and tool buttons, the filter
    // buttons. Null until CreateImageLists, which the first grid frame or edit form calls.
    std::shared_ptr<TImageList> EditImages, GFImageList, FilterImages;
    void CreateImageLists();
    // ---- files on the user's computer (Client/session/TksDMMsgFiles*.cpp, TksDMMsgLocalFiles.cpp;
    //      Client/documents/TksDMUserFiles.cpp; Client/reports/TksDMPrintToPS.cpp) --------------------------
    // Stores the files of the reply's download list that carry content: each into its Path (a folder
    // inside the client's roots) or the session's temporary folder.
    void DownloadFileList(QObject *Sender, const IXMLDownloadFileListList &List);
    // The document printed to PostScript into a new temporary file of the session (PsFileName); false
    // when it could not be printed.
    bool PrintToPS(const QString &Document, const QString &PrinterName, QString &PsFileName);
    // Files and folders the user chose in this session's dialogs: the server may work with them.
    QStringList UserPickedFiles;
    // The Save dialog's settings of its last use, kept for a message that brings none.
    std::shared_ptr<struct TSaveDialogState> SaveDialogState;
    // Opens a file, with its parameters, with the desktop's program for it (ShellOpen when unset).
    std::function<int(const QString &File, const QString &Parameters)> ShellOpenStep;
    // The rich-text editor on a document file; unset, the file is opened as any other file.
    std::function<void(const QString &FileName, int kdsDocumentVersionId, bool CheckedOut, QObject *SenderForm)>
            OpenRVEditorStep;
    // Set by the main window: after a package was sent, receive the subject area's packages in IntervalMs.
    std::function<void(const QString &SubjectArea, int IntervalMs)> ArmMainReceive;

    // ---- printer dialog and path tokens (Client/reports/TksDMPrinting.cpp) -------------------------------
    // The chosen printer's index, or -1 when cancelled. With DoNotShowPrinterDialog the printer and bin
    // remembered for the report on this computer are taken without asking.
    int kPrinterDialog(int &Copies, int &UserBinCode, int ksReportId, bool DoNotShowPrinterDialog);
    // The system's printers as printer indexes count them; tests set their own.
    std::function<QStringList()> PrinterNames;
    QStringList AvailablePrinters() const;
    bool PrinterSettings_Landscape = false;
    // %NAME% tokens: the session's folders and names (%MYDOCSPATH%, %dvEXEPATH%, %DESKTOPPATH%,
    // %USERPROFILEPATH%, %APPDATAPATH%, %TMPDIRPATH% ending in "/", %DATABASENAME%, %APIPREFIX% the server's
    // address ending in "/"), environment variables and the user's folders; unknown ones stay.
    QString ParsePathConsts(const QString &Path);
    // What the managed library expands of the tokens left (TNetClient.ParsePath); tests set their own.
    std::function<QString(const QString &Path)> LibraryParsePath;

    // ---- the banded reports' handlers, paper bins (Client/reports/TksDMReportBands.cpp) -------------------
    // The paper source and duplex of the current printer, -1 when there is none.
    int GetBinSelection();
    int GetDuplexSelection();
    void SetBinSelection(int Bin);
    // The printer the dialog and the bin services work on; its name is empty until one was chosen.
    QPrinter &CurrentPrinter();
    std::shared_ptr<QPrinter> CurrentPrinterObject;
    void MakeCurrentPrinter(const QString &PrinterName, int Bin);
    void DataOnPrint(QObject *Sender, QString &Value);
    void DetailBeforePrint(TQRBand *Sender, bool &PrintBand);
    void FooterBandBeforePrint(TQRBand *Sender, bool &PrintBand);
    void AddReports(TQRCompositeReport *Sender);

    // ---- links from context, running actions (Client/actions/TksDMLinks.cpp) ----------------------------
    // The link that reopens a tree node or a screen window (Node null: the window's node). Empty with neither.
    // A grid's filters the user changed: "FieldName=" ("<NOT>" when negated) and the value, joined by "|".
    static QString LinkFilterText(const QList<class PCustomFilterInfo *> &Filters);
    QString GenerateLinkFromContext(int ActionType, QTreeWidgetItem *Node, TGlavni *cGlavni,
                                    int Master_ActionId, int Detail_ActionId, int SubDetail_ActionId);
    // Runs a document activity from outside an edit form as request 102 (TksDMExecuteAction.cpp); true when
    // the server ran it. Each call that reaches the server is listed in ExecutedActions.
    bool ExecuteAction(QObject *Sender, int ActionType, int ksObjectActivityId, int ksReportId, int ksViewId,
                       int ksProgramModuleId, const QString &FileName, const QString &Params,
                       const QString &PositionId, bool UseSavedParams);
    QStringList ExecutedActions;
    // The caption of an object activity from the cache; empty when it is not there.
    QString ObjectActivityCaption(int ksObjectActivityId);
    // A server variable's value as text; empty when it is missing.
    QString VariableText(const QString &Code);

    // ---- object activity buttons and items (Client/actions/TksDMActivities.cpp) ---------------------------
    // Where the activities are shown: 0 a screen grid (ShowOnView), 1 a record edit form (ShowOnEdit),
    // 2 a grid on an edit form or wizard (ShowOnEditView).
    struct TAddActivities
    {
        QObject *Sender = nullptr;
        // Objects whose activities apply (a first -1: none) and the record's statuses.
        QList<int> ObjectIds, ObjectStatusIds;
        int Place = 0;
        QWidget *ButtonPanel = nullptr;
        class QMenu *PopupMenu = nullptr;
        bool DoClear = true, ClearOnly = false;
        // Runs for the item or button clicked; it reads the activity from the sender's "Tag".
        std::function<void(QObject *)> OnClick;
        int ksScreenViewId = -1, ksEditTabId = -1;
        TClientDataSet *DataSet = nullptr;
        const QList<class PCustomFilterInfo *> *Filters = nullptr;
        // Receives "shortcut=ksObjectActivityId" for every enabled button with a shortcut.
        TNameValueList *ShortCutList = nullptr;
        bool AllObjectActivities = false;
        // The screen window is a drop-down chooser: code 4 gives no button.
        bool DDMode = false;
        // Out: the buttons and menu items placed.
        int PanelButtonCount = 0, MenuItemCount = 0;
    };
    // Fills the panel and menu with the activities that apply to the objects and statuses, linked to the
    // screen view or edit tab where those ask for it. A screen view or edit tab missing from the cache is
    // reported ("Ustreznega %s1%-ja ni moč najti.") and adds nothing.
    void AddActivities(TAddActivities &Args);

    // ---- report items of the grids' menus (Client/reports/TksDMReportMenus.cpp) ---------------------------
    // What a fill of a report menu is given. Items go at the end of Menu; a report item's Tag is the report
    // id, the table printouts' -2 (master), -3 (detail) and -4 (master with details), a separator's -1.
    struct TAddReports
    {
        int ksViewId = -1, ksLayoutId = -1, ksScreenViewId = -1, ksEditTabId = -1, ksObjectId = -1;
        int ReportPurpose = 1;
        bool ForEdit = false, DoClear = true;
        bool AddDataSetSourceTypeReports = true, AddCurrentRowSourceTypeReports = true;
        // AddDMxReports: the table printouts, the one with details, the frame is a master.
        bool AddDefaultReports = false, AddMasterDetailPrint = false, IsMaster = true;
        QString AddCaption;
        // The group-by fields in force (the e-mail printout's default report depends on them).
        QString FGroupBy;
        class QMenu *Menu = nullptr;
        // A second menu (a menu item's submenu) that gets items of its own.
        class QMenu *MenuItem = nullptr;
        TClientDataSet *DataSet = nullptr;
        const QList<class PCustomFilterInfo *> *Filters = nullptr;
        // Data-set (grid) reports and the table printouts get GridOnClick, current-row reports OnClick.
        std::function<void(QObject *)> OnClick, GridOnClick;
        // Out: the items added.
        int Added = 0;
    };
    // The view's reports that fit the purpose, the screen view's choice and the row, and those of the
    // screen views it takes reports from. A view outside the cache gets none.
    void AddEditReports(TAddReports &Args);
    // The same over the report rows of an XML-context edit (reportsCDS) in place of the cached reports.
    void AddEditReportsNew(TAddReports &Args, TClientDataSet *reportsCDS);
    // The module's table printouts of the grid.
    void AddDMxReports(TAddReports &Args);

    // ---- user preferences (Client/actions/TksDMUserPreferences.cpp) --------------------------------------
    // Sends the pending changes of kusUserPreference (request 156); true on success, when the rows carry
    // the server's ids. The local changes go in every case: the table then holds the server's version.
    bool SaveUserPreferences(QObject *SenderForm);

    // ---- documents and certificates (Client/documents/TksDMDocuments.cpp) --------------------------------
    // The session's temporary folder, created on demand, ending in "/".
    QString SessionTempFolder();
    // A new temporary file name of the session with the extension (".pdf"); removed with the data module.
    QString CreateTempFile(const QString &Extension);
    // One batch of documents ("name|title|version id|Base64" items joined by "#"): "DOCSAVEFILES" into
    // SavePath or a folder the user chooses, any other type into the session's temporary folder; prm are
    // the delivery's "name=value" lines, read and updated. The last batch (no LastVerId) opens the folder
    // or composes the mail. A name that would leave the folder raises.
    // A SavePath the server gives is used only inside the client's roots or when it is the folder the user
    // chose last; otherwise the folder is asked (DOCSAVEFILES) or the temporary folder taken.
    void SaveEmailDocs(const QString &SaveType, const QString &DataS, TNameValueList &prm);
    // The bytes free for the user on the folder's file system, -1 when it cannot be read (not checked).
    qint64 FreeDiskSpace(const QString &Folder);
    // Set, it answers FreeDiskSpace (tests).
    std::function<qint64(const QString &Folder)> FreeSpaceStep;
    // The user's certificates as lines "thumbprint=display name".
    void GetUserCerts(QStringList &List);
    // The thumbprint the user picked, or empty.
    QString SelectUserCert(const QString &AdditionalText, int Monitor, const QStringList *Excluded);
    // The certificate store and choice, and the scanner; unset, the managed library's.
    std::function<QStringList()> UserCertsStep;
    std::function<QString(const QStringList &Certificates)> SelectCertStep;
    std::function<QString()> ScanToPdfStep;

    // ---- printing of files (Client/reports/TksDMPrintFiles.cpp) ------------------------------------------
    // Prints the files FilesOrder names (Files when it is null), in its order, each entry of Files of that
    // name PrinterSettings_Copies times on the printer of PrinterSettings_PrinterIndex (asked when -1;
    // nothing printed when cancelled): Word and Excel documents through the office suite, PDF and rvxml
    // documents; other files are passed over. Errors are collected and shown at the end (1152).
    void PrintFiles(const QStringList &Files, const QString &dir, const QStringList *FilesOrder);
    // The stored-document printer of rvxml files (PrintRvxmlDocument); tests set their own.
    std::function<QString(int ReportPurpose, int DocVersionId, const QString &FileName, int PrintMode, int PrinterIndex)>
            PrintStoredDocumentStep;
    // Called on each printer (of that name) before a job starts; tests send the job to a PDF file.
    std::function<void(QPrinter &Printer, const QString &PrinterName)> PreparePrinter;
    // One PDF document on the printer of the index, with the copies and the bin; raises on failure.
    void PrintPdfFile(const QString &FileName, int PrinterIndex, int Copies, int BinCode);
    void PrintPdfData(const QByteArray &Pdf, int PrinterIndex, int Copies, int BinCode);

    // ---- one record of any view (Client/actions/TksDMForeignData.cpp) -------------------------------------
    // The record at ViewPosition of the view, loaded by an edit load (request 4) on the work request with
    // SenderForm as sender; null when the request fails or no data came back. The caller owns the table.
    std::unique_ptr<TClientDataSet> GetForeignData(int ksViewId, int ViewPosition, QObject *SenderForm);

    // ---- list printout of grids (Client/documents/TksDMListPrintout.cpp) ----------------------------------
    // What a grid's list printout shows: the title, the filter description, the visible columns of the
    // master with their labels and alignments, its rows with a header wherever the first grouped field
    // changes, the sums of the fields in MasterSums ("field=code;..."), and with DetailsPerMasterRow the
    // detail's rows under each master row (moving the master data set brings its details).
    struct TListPrintout
    {
        // 1 preview, 2 printer (the printer dialog unless PrinterIndex is given), 3 mail as PDF, 4 a PDF file
        // whose name VrstaDokPrint returns, any other the printer without a dialog.
        int PrintMode = 1;
        QString Language, Title, FilterDescription, FirstGroupField, MasterSums, DetailSums;
        QString MasterIconFields, DetailIconFields, FontName;
        bool Landscape = false, RightToLeft = false, DetailsPerMasterRow = false;
        int FontSize = 0;
        TDataSet *MasterDataSet = nullptr, *DetailDataSet = nullptr;
        // Printer mode: the printer chosen already (-1: the printer dialog asks).
        int PrinterIndex = -1;
        // For a report definition: the master's layout, its filters and grouping.
        int MasterLayoutId = -1;
        const QList<class PCustomFilterInfo *> *FilterList = nullptr;
        QStringList GroupBy;
        // The printout's own fields: the document type, the firm's address, row numbers and column
        // headers of both levels, the header's and footer's alignment.
        QString DocumentType, CompanyAddress;
        bool PrintNumber1 = false, PrintNumber2 = false, PrintHeader1 = true, PrintHeader2 = true;
        int HeaderAlignment = 2, FooterAlignment = 2;
        // The values of the printout's fields; in print mode 3 (mail) the last three are the recipient, the
        // PDF file's name and the subject.
        QStringList Values;
    };
    QString VrstaDokPrint(const TListPrintout &Printout);
    // The list printout as the banded report TVrstaDokPrn (Client/reports/TksDMListReport.cpp). The data
    // sets are borrowed: their controls quiet, the master without its after-scroll handler when there is
    // no detail, and each back on its record afterwards, also when printing fails.
    QString PrintListThroughReport(const TListPrintout &Printout);
    // Hands the helpers' plain-text printing to the text printout report (Client/reports); the data
    // module calls it when it is made.
    static void InstallReportPrinting();
    // The printout as the HTML text it is laid out from.
    static QString ListPrintoutHtml(const TListPrintout &Printout);
    // A screen's report: with a report definition (ksReportId above 0) the report runner's
    // (Client/reports/TksDMScreenReports.cpp), otherwise the list printout. The produced file's name,
    // where there is one.
    QString RunScreenReport(const TListPrintout &Printout, int ksReportId, int ksViewId, const QString &DocData);

    // ---- reports by mail (Client/reports/TksDMPdfMail.cpp) ---------------------------------------------
    // The report as a PDF file attached to a new mail of the desktop's mail program (Naslov a recipient's
    // name, may be empty; Zadeva the subject). The file stays a temporary file of the session, since the
    // mail program reads it after the compose window opened.
    void SendPDFMail(QObject *Sender, const QString &FileName, const QString &Naslov, const QString &Zadeva,
                     class TQuickRep *List);
    // The generators' send handler: the report mailed as "<its description's first line>.pdf" ("Att001"
    // without one) from the session's temporary folder.
    void OnSend(QObject *Sender);

    // ---- the central bank's B2B receive, signed documents (Client/documents/TksDMB2BReceive.cpp) ---------
    // Receives and confirms the waiting packages of a report group ("1" or "2"); the number received (0
    // also when it failed, which is shown and logged). ShowEmptyMessages tells the user when nothing waits.
    int ReceiveAndConfirmDataFromB2BWS(const QString &REPORTGROUPTYPE, bool ShowEmptyMessages);

    // ---- signed XML documents (Client/documents/TksDMXmlSignatures.cpp) -----------------------------------
    // The window that checks a signed XML document: a file the user picks (AskForFile) or the XML text.
    void Show_VerifyXMLSigForm(QObject *Sender, bool AskForFile, const QString &FromXML);
    // The window's verification service: Valid 1 valid, 2 invalid, 0 not verified, with the reason.
    void OnXMLDsigVerify(TVerifyXMLSigForm *kForm, TXMLDocument &XMLDoc, int &Valid, QString &ErrorMessage,
                         const QString &FileName);
    // The certificates the server knows for a key name (request 130); the list stays as it was when the
    // request cannot be made or fails.
    void GetCertByKeyNameCallback(TkPKI *Sender, const QString &KeyName, QStringList &B64Certs);
    // The central bank reporting projects: a document of these deployments is checked against the
    // reporting schema (installation values; none by default).
    QStringList ReportingProjectNames;

    // ---- the PDF viewer's reports (Client/reports/TksDMViewerReport.cpp) ---------------------------------
    // A report of a record made into a PDF file for the viewer: request 34, the report generator and the
    // preview watermark; the file's name, empty when the report or its view is missing or a step failed.
    QString MakeViewerReportPdf(int ksReportId, int Instance_PositionId, const QList<class PCustomFilterInfo *> &Filters,
                                int Filters_ksViewId, int Original_ksProgTreeId, QObject *Sender);
};

// The one data module; null before the login form creates it and after the main window frees it.
extern TksDM *ksDM;

// The language of texts while there is no data module: the login form's choice, then the session's.
extern QString FallbackLanguage;
// A localised text whether or not the data module exists (without one: FallbackLanguage and the
// built-in texts).
QString DoLocalize(int Code, const QString &NonLocalizedValue, const QStringList &Arguments = {});

// ---- field constraints (Client/actions/TksDMFieldConstraints.cpp) ---------------------------------------
// Appends Line to Text, with a line break between when Text was not empty.
void AppendMessageLine(const QString &Line, QString &Text);
// A new GUID as text with braces ("{...}"); empty when none could be made.
void NewGuidText(QString &Text);
