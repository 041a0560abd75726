/*
 * Sets up, starts and closes the client's session module. The constructor creates tables,
 * connections and timers and then runs DataModuleCreate, which puts the session state at its
 * starting values. DoOnCreate prepares the shared WorkRequest, and DoAfterCreate, which needs the
 * user, language and off-line mode to be known, chooses the local folders, updates the tables and
 * derives settings from them. The destructor runs DataModuleDestroy, which logs off and releases
 * what the session held. A kuaSessionId of -1 means no session throughout.
 */
#include "Client/session/TksDM.h"

#include "Client/helpers/kDocumentFolders.h"
#include "Client/helpers/kFieldDefs.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/helpers/kStringCipher.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/transport/TDCOMConnection.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/TNtfThread.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/os/PrivateFiles.h"
#include "Platform/os/Registry.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/Colors.h"
#include "Platform/xml/XMLDocument.h"

#include <QApplication>
#include <QBitmap>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <tuple>

// Set by the first module constructed and cleared by that same one; a further instance leaves it
// alone while it is set.
TksDM *ksDM = nullptr;

namespace {

// The "InternetTimeout" setting (seconds, the user's, else the machine's), 60 without one; a text value
// is read as its number. Kept between 5 seconds and an hour.
int ConfiguredInternetTimeout()
{
    // The user's setting is tried first. A missing, unreadable, zero or negative value moves on to
    // the next root, so a bad user setting does not hide a good machine one.
    for (TRegRoot root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        try {
            TRegistry reg(root);
            if (!reg.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\Sorvel\\dv\\Client")) ||
                !reg.ValueExists(QStringLiteral("InternetTimeout")))
                continue;
            bool ok = true;
            int seconds = 0;
            try {
                // Throws when the value is not stored as a number; the handler then reads it as
                // text, and ok turns false if that text is no number.
                seconds = reg.ReadInteger(QStringLiteral("InternetTimeout"));
            } catch (const Exception &) {
                seconds = reg.ReadString(QStringLiteral("InternetTimeout")).trimmed().toInt(&ok);
            }
            // A setting of 2 gives 5 and one of 7200 gives 3600, while 0 is not raised to 5 but
            // skipped.
            if (ok && seconds > 0)
                return qBound(5, seconds, 3600);
        } catch (const Exception &e) {
            qWarning("The InternetTimeout setting cannot be read: %s", e.what());
        }
    }
    return 60;
}

// A modal window that another window of the program has covered comes back to the front, so that the
// user sees what waits for an answer; a window that stays on top is left alone.
void BringModalWindowToFront()
{
    // While another program is active nothing is raised, since ModalTimer calls this twice a
    // second and would otherwise pull the user away from that program.
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        return;
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isEnabled() || !modal->isVisible())
        return;
    QWidget *front = QApplication::activeWindow();
    if (front == modal || (front && (front->windowFlags() & Qt::WindowStaysOnTopHint)))
        return;
    modal->raise();
    modal->activateWindow();
}

// The caller owns the table; the name is the member's own, passed in by DV_TABLE.
std::unique_ptr<TClientDataSet> NewTable(const char *name)
{
    auto table = std::make_unique<TClientDataSet>();
    table->SetName(QString::fromLatin1(name));
    return table;
}

// The timer belongs to its owner and is not started here. The interval is in milliseconds.
QTimer *NewTimer(QObject *owner, const char *name, int interval)
{
    auto *timer = new QTimer(owner);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(interval);
    return timer;
}


// The designed field definitions of the five template tables, in order: name, type (i integer, b small
// integer, s text of that many characters), and the defaults the newer server leaves out.
struct TTemplateDefs
{
    const char *fields;
    // Items of the form "name=value" joined by semicolons. CopyTemplate compares the names with
    // case, so they must be spelled as in fields.
    const char *defaults;
};

const TTemplateDefs kSchemaDefs{
        "ksViewSpecId:i;FieldName:s35;Order:i;IsKey:s1;Size:i;ProviderType:i;Precision:b;DataType:s50;ksSfkId:i;"
        "Label:s200;Width:i;ValueRequired:s1;Visible:s1;ksViewId:i;AllowDBNull:s1;EditOrder:i;MultiValue:s1;"
        "ksEditTabId:i;EditEnableFields:s20;EditShowFields:s20;EditDisableFields:s20;EditHideFields:s20;"
        "Localizable:s1;InsertLine:s500;EditVerticalAlignTo:s50;WizardInput:s1;EditGap:i;EditColumn:i;"
        "EditMask:s100;Description:s500;MemoLines:i;EditServerCheck:s1;TextAfter:s200;ValueFromFilter:s1;"
        "Enabled:s1;DisplayFormat:s100;IsAutoIncrement:s1;Scale:i;PickValues:s500;PickList:s500;ParentField:s100;"
        "Lookup_SQLFilter:s500;Lookup_SQLFilterType:s1;ReadOnly:s1;EditFormat:s100;RefreshValues:s1;SortList:s1;"
        "isLeaf:s1;RefreshSchema:s1;isLong:s1;Execute_ksObjectActivityId:i;ChildFields:s100;GridEditAllowed:s1;"
        "ChangeType:s1;ksAgregateFunctionId:i;Fsum:s1;FGroupBy:s1",
        "ValueRequired=0;MultiValue=0;Enabled=1;SortList=0;RefreshValues=0;RefreshSchema=0;Visible=1"};
const TTemplateDefs kEditTabDefs{
        "ksEditTabId:i;GridStyle:s1;Visible:s1;FOrder:i;Caption:s100;Tab_ksLayoutId:i;Tab_ksViewId:i;"
        "TabOnDemand:s1;GridVisible:s1;GridId:s36",
        "TabOnDemand=0;GridVisible=0;Visible=1"};
const TTemplateDefs kObjectActionDefs{
        "ksObjectActivityId:i;Caption:s100;ShowOnEdit:s1;ksImageIndexId:i;FOrder:i;Visible:s1;Enabled:s1;"
        "Hint:s500;SendByShortCut:s1;ShortCut:s20;DoAfterExecute:s1;Src_ksObjectStatusId:i;ShowOnEditView:s1;"
        "ShowNextTo_ksViewSpecId:i;Dest_ksObjectStatusId:i;ShowOnView:s1;ksObjectId:i;ksViewId:i;ProgCode:s50;"
        "ksActivityId:i;ksScreenId:i;DoBeforeExecute:s1",
        "Visible=1;Enabled=1"};
const TTemplateDefs kReportDefs{
        "ksReportId:i;Caption:s100;Code:s50;Visible:s1;ksViewId:i;SendByEmail:s1;GenerateDocument:s1;"
        "DirectPrintUnavailable:s1;ReportType:s1;ExcelFormPrint:s1;DataSourceType:s1",
        "Visible=1"};
const TTemplateDefs kScreenTabDefs{
        "ksScreenViewId:i;Caption:s100;ksViewId:i;Master_ksScreenViewId:i;ksLayoutId:i;isDetail:s1;"
        "isSubDetail:s1;ScreenViewType:s1;Detail_ksViewid:i;Visible:s1;DisplayType:s1;ShowTabWhenAlone:s1;"
        "FrameMinimized:s1;DetailsFrom_ksScreenViewId:i;AlwaysShowOnLayer:s20;AlwaysShowDetailTabs:s20;"
        "Detail_ksLayoutId:i;GridId:s36",
        "Visible=1"};

// A table that already has definitions is left as it is, so running DataModuleCreate again does
// not add the fields twice.
void DefineTemplate(TClientDataSet &table, const TTemplateDefs &defs)
{
    TFieldDefs *fieldDefs = table.FieldDefs();
    if (fieldDefs->Count() > 0)
        return;
    for (const QString &field : QString::fromLatin1(defs.fields).split(QLatin1Char(';'))) {
        const QString name = field.section(QLatin1Char(':'), 0, 0);
        // "FieldName:s35" gives the type "s35", whose part after the first letter is the size 35.
        // A type other than "i" or "b" is taken as text.
        const QString type = field.section(QLatin1Char(':'), 1);
        if (type == QLatin1String("i"))
            fieldDefs->Add(name, ftInteger);
        else if (type == QLatin1String("b"))
            fieldDefs->Add(name, ftSmallint);
        else
            fieldDefs->Add(name, ftWideString, type.mid(1).toInt());
    }
}

// Each template field as an item with name, type and size; the listed defaults, the others null.
void CopyTemplate(const TClientDataSet &table, const TTemplateDefs &defs, TkFieldDefs &target)
{
    target.Clear();
    const QStringList defaults = QString::fromLatin1(defs.defaults).split(QLatin1Char(';'));
    // Read from the table and not from the definition text, so DefineTemplate must have run
    // before.
    TFieldDefs *source = table.FieldDefs();
    for (int i = 0; i < source->Count(); ++i) {
        const TFieldDef *def = source->Items(i);
        TkFieldDef *item = target.AddFieldDef();
        item->Name = def->Name;
        item->DataType = def->DataType;
        item->Size = def->Size;
        // Null unless the list names the field. A listed default is stored as text: "Visible=1"
        // gives the text "1".
        item->DefaultValue = Variant::Null();
        for (const QString &d : defaults)
            if (d.section(QLatin1Char('='), 0, 0) == def->Name)
                item->DefaultValue = Variant(d.section(QLatin1Char('='), 1));
    }
}

QString WithSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// One folder level from a name the server gave (the user, the language): it stays one level.
QString FolderLevel(const QString &name)
{
    QString level = SafeFileName(name, true);
    // These two names would mean the folder itself or its parent, so each dot becomes an
    // underscore: ".." turns into "__".
    if (level == QLatin1String(".") || level == QLatin1String(".."))
        level.fill(QLatin1Char('_'));
    return level;
}

} // namespace

// The order matters: DataModuleCreate comes last because it dereferences the template tables, the
// field definition lists and the timers created above it. ksDM is set near the start, so that code
// run by the later steps can find the module.
TksDM::TksDM(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("ksDM"));
    if (!ksDM)
        ksDM = this;
    InstallReportPrinting();

// The macro uses the member name twice, as the variable and as the data set's name, so renaming a
// member also renames its table.
#define DV_TABLE(n) n = NewTable(#n);
    DV_TABLE(ksSfkCDS) DV_TABLE(ksVariableCDS) DV_TABLE(ksDMxCDS) DV_TABLE(ksScreenCDS) DV_TABLE(ksScreenViewCDS)
    DV_TABLE(ksScreenViewReportCDS) DV_TABLE(ksScreenViewLayoutCDS) DV_TABLE(ksScreenViewObjActCDS)
    DV_TABLE(ksViewCDS) DV_TABLE(ksLayoutCDS) DV_TABLE(ksEditTabCDS) DV_TABLE(ksEditTabObjActCDS)
    DV_TABLE(ksViewSpecCDS) DV_TABLE(ksObjectCDS) DV_TABLE(ksReportCDS) DV_TABLE(ksObjectStatusCDS)
    DV_TABLE(ksObjectActivityCDS) DV_TABLE(ksProgramModuleCDS) DV_TABLE(ksImageIndexCDS)
    DV_TABLE(kusUserPreferenceCDS) DV_TABLE(ksLocalizationCDS)
    DV_TABLE(WorkCDS) DV_TABLE(SchemaCDS) DV_TABLE(EditTabsCDS) DV_TABLE(ObjectActionsCDS) DV_TABLE(ReportsCDS)
    DV_TABLE(ScreenTabsCDS)
#undef DV_TABLE
    ReportsFieldDefs = std::make_unique<TkFieldDefs>();
    ObjectActionFieldDefs = std::make_unique<TkFieldDefs>();
    DSchemaFieldDefs = std::make_unique<TkFieldDefs>();
    ScreenTabFieldDefs = std::make_unique<TkFieldDefs>();
    EditTabFieldDefs = std::make_unique<TkFieldDefs>();

    WorkRequestDoc = std::make_unique<TXMLDocument>();
    DCOMConnection = std::make_unique<TDCOMConnection>();
    WebConnection = std::make_unique<TkWebConnection>();
    WebConnection->Agent = QStringLiteral("DataSnap");
    // The idle time-out of a request: a setting, a minute unless it says otherwise; an hour would hold the
    // user that long for a server that stopped sending.
    WebConnection->InternetTimeout = ConfiguredInternetTimeout();

    // Created without a handler: DataModuleCreate connects it. ModalTimer is connected here but
    // started there.
    UpdateLodalTablesTimer = NewTimer(this, "UpdateLodalTablesTimer", 750);
    ModalTimer = NewTimer(this, "ModalTimer", 500);
    connect(ModalTimer, &QTimer::timeout, this, [] { BringModalWindowToFront(); });
    RunActionsAfterExecuteTimer = NewTimer(this, "RunActionsAfterExecuteTimer", 250);
    connect(RunActionsAfterExecuteTimer, &QTimer::timeout, this, [this] { RunActionsAfterExecuteTimerTimer(); });

    // These steps follow the creation of the connections and timers, and DataModuleCreate follows
    // them, so values that it sets too end up as it leaves them.
    InitUserValues();
    InstallNetClientSteps();
    DataModuleCreate(this);
}

// The closing step runs in the destructor body, while the member tables, connections and timers
// still exist. ksDM stays set until the end, so code called during the closing can still reach the
// module.
TksDM::~TksDM()
{
    RunClosingStep([this] { DataModuleDestroy(this); });
    RemoveAppHandlers();
    if (ksDM == this)
        ksDM = nullptr;
}

// Puts the module into the state before a log-on: no session, no user, empty lists. It also fills
// the five template tables and their field lists, installs the handlers and starts ModalTimer.
void TksDM::DataModuleCreate(QObject *)
{
    kuaSessionId = -1;
    InstallAppHandlers();
    NotifierReady = false;
    NotifierStarted = false;
    HiddenMode = false;
    PasswordUserName.clear();
    PrinterSettings_PrinterIndex = -1;
    // Ties each template table to its definition text and to the list that receives the copy. A
    // new template needs an entry here to be filled.
    const std::tuple<TClientDataSet *, const TTemplateDefs &, TkFieldDefs *> templates[] = {
            {SchemaCDS.get(), kSchemaDefs, DSchemaFieldDefs.get()},
            {EditTabsCDS.get(), kEditTabDefs, EditTabFieldDefs.get()},
            {ObjectActionsCDS.get(), kObjectActionDefs, ObjectActionFieldDefs.get()},
            {ReportsCDS.get(), kReportDefs, ReportsFieldDefs.get()},
            {ScreenTabsCDS.get(), kScreenTabDefs, ScreenTabFieldDefs.get()},
    };
    // Defining comes before copying, because the copy is taken from the table's own definitions.
    for (const auto &[table, defs, target] : templates) {
        DefineTemplate(*table, defs);
        CopyTemplate(*table, defs, *target);
    }
    // Both start equal. DataModuleDestroy sends the look to the server only when the two differ,
    // so a change of one without the other counts as the user's choice.
    OrigTreeViewLookType = 2;
    TreeViewLookType = 2;
    // Qt draws with the platform's style: themes are always on.
    UseThemes = true;
    ClientMode = 0;
    DesignMode = false;
    FlatBorders = UseFlatBorders();
    OdpirajVNovemZavihku = false;
    TrackChanges_ksCollectionId = -1;
    TrackChanges_ksProgramModuleId = -1;
    SQLDataBaseType = 1;
    nnImages.Clear();
    UserPreferences.Clear();
    StructureVersions.Clear();
    SearchedValues.clear();
    kusUserId = -1;
    MAX_intRecurrentMessageId = 0;
    MAX_ResponseId = 0;
    ForceCheckOut = false;
    InstallLocalTableHandlers();
    // The flag keeps a repeated call from connecting the timer again, which would run the handler
    // twice for one timeout.
    if (!UpdateLodalTablesTimerConnected) {
        connect(UpdateLodalTablesTimer, &QTimer::timeout, this,
                [this] { UpdateLodalTablesTimerTimer(UpdateLodalTablesTimer); });
        UpdateLodalTablesTimerConnected = true;
    }
    ModalTimer->start();
    ChromiumBrowserList.clear();
    // The process id keeps the names apart when several copies of the program run at once.
    ChromiumBrowserListMutexName = QStringLiteral("ChromiumListMutex_%1").arg(QCoreApplication::applicationPid());
    DefaultChromiumBrowserHandler = 0;
    // The key text of the text cipher: the environment's, else the machine setting the server shares.
    SetStringCipherKeySource([] {
        const QByteArray fromEnvironment = qgetenv("DV_STRING_CIPHER_KEY");
        if (!fromEnvironment.isEmpty())
            return fromEnvironment;
        try {
            TRegistry reg(HKEY_LOCAL_MACHINE);
            if (reg.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\Sorvel\\dv\\Client")))
                return reg.ReadString(QStringLiteral("StringCipherKey")).toUtf8();
        } catch (const ERegistryException &) {
            // An unreadable machine setting is no key: the cipher reports the missing key when it needs one.
        }
        return QByteArray();
    });
}

// Prepares the request object that the later steps fill and send. An existing request is kept, and
// its module id is set to 1 either way.
void TksDM::DoOnCreate(QObject *)
{
    if (WorkRequest.IsNull())
        WorkRequest = GetNullRequest(*WorkRequestDoc);
    WorkRequest.Body().Set_ksProgramModuleId(1);
    // Derived from SQLServerName, which must have its value before this call.
    PlainSQLServerName = MakeSafeIdentifier(SQLServerName);
}

// Returns false only when the server refuses the document sync request; missing off-line tables
// raise an exception instead. OffLine, UserName and Language must be set before, because the
// folders are built from them.
bool TksDM::DoAfterCreate(bool ForceRefresh, QLabel *MSGLabel)
{
    TransferRateTreshold = 50.0f;
    AutoTunning = false;
    // WorkCDS reaches the server through the session layer's requests, not through a remote server of its own.
    const QString clientData = GetClientDataLocalAppDataPath();
    const QString exeFolder = WithSlash(QCoreApplication::applicationDirPath());
    if (OffLine) {
        LocalTablesPath = exeFolder + QStringLiteral("OFFLINE/");
        // This one file stands for the whole off-line set: if it is absent, the start ends with a
        // message that names the folder.
        if (!QFile::exists(LocalTablesPath + QStringLiteral("_ksDMx.is")))
            throw Exception(LocalizeTextFrom(615, QStringLiteral("Lokalni IS podatki niso na voljo. Nahajati bi se morali v mapi:"),
                                             Language, nullptr) +
                            QStringLiteral("\r\n\r\n") + LocalTablesPath);
        // A user gets a folder level of their own; with an empty name the data lies directly in
        // OfflineData.
        OfflineDataPath = clientData + QStringLiteral("OfflineData/") +
                          (UserName.isEmpty() ? QString() : FolderLevel(UserName) + QLatin1Char('/'));
        MakePrivatePath(OfflineDataPath);
    } else {
        // User "ana" with language "EN" gives Metadata/ana/EN/, provided that SafeFileName leaves
        // both names unchanged. An empty name drops its level. Tables of different users or
        // languages thus do not overwrite one another.
        LocalTablesPath = clientData + QStringLiteral("Metadata/");
        if (!UserName.isEmpty())
            LocalTablesPath += FolderLevel(UserName) + QLatin1Char('/');
        if (!Language.isEmpty())
            LocalTablesPath += FolderLevel(Language) + QLatin1Char('/');
    }
    OfflineTablesPath = exeFolder + QStringLiteral("OFFLINE/");
    MakePrivatePath(LocalTablesPath);
    // Must come before UpdateLocalTables, which is to find no recorded versions. Off-line it is
    // skipped, because LocalTablesPath then points at the OFFLINE folder beside the program.
    if (ForceRefresh && !OffLine) {
        QFile::remove(LocalTablesPath + QStringLiteral("LocalVersions.txt"));
        // The list read at an earlier log-on of this module would still vouch for the tables.
        nnLocalVersions.reset();
    }
    (void)UpdateLocalTables(false, MSGLabel);
    // Follows the update of the local tables, since the pictures are read from ksImageIndexCDS.
    LoadImageList();

    TClientDataSetRecords variables(ksVariableCDS.get());
    // With an inactive variable table this reads as empty, so the sync below is skipped and the
    // advanced features fall back to their default.
    auto variable = [&](const char *code) {
        return ksVariableCDS->Active() ? VarToStr(GetVariableValue(QString::fromLatin1(code), &variables, false))
                                       : QString();
    };
    // The sync needs the variable set to "1", a server structure that knows it, a prepared request
    // and an open session.
    if (!OffLine && variable("kdsOfflineDocSyncOnLogon") == QLatin1String("1") && CheckModuleStructure(12, QString()) &&
        !WorkRequest.IsNull() && kuaSessionId != -1) {
        // The shared request is set up first and its body filled afterwards.
        SetToWorkRequest(138, -1, -1);
        IXMLBody body = WorkRequest.Body();
        body.Set_ksProgramModuleId(ProjectKind(ProjectName, SQLDatabaseName));
        const QString folder = GetDocSyncPath();
        // The ids are collected before the folder can be deleted below; an empty folder name sends
        // an empty list.
        body.Set_MasterViewSelectedRows(folder.isEmpty() ? QString() : FolderCommentIds(folder));
        QString found;
        // An empty name is a folder the server may not use: nothing there is touched.
        if (!folder.isEmpty() && !FindFirstMatchingFile(folder, QStringLiteral("*.*"), found, true))
            DeleteFolderTree(folder);
        // A refusal ends the method here, so the translation and feature settings below keep their
        // former values.
        if (!DoServerRequest(WorkRequest, QString(), nullptr, nullptr))
            return false;
    }
    TranslationPossible = !Language.isEmpty() && TranslateMode;
    bool ok = false;
    // An empty or non-numeric variable leaves ok false and is treated as 1, which turns the
    // features on for everybody. With 2 the user needs UserIsAdmin "1"; with 3 a value other than
    // "0" is enough, an empty one included. Another number, such as 0, turns them off.
    const int advanced = variable("AdvancedClientFeaturesAvail").trimmed().toInt(&ok);
    switch (ok ? advanced : 1) {
    case 1: AdvancedClientFeatures = true; break;
    case 2: AdvancedClientFeatures = UserIsAdmin == QLatin1String("1"); break;
    case 3: AdvancedClientFeatures = UserIsAdmin != QLatin1String("0"); break;
    default: AdvancedClientFeatures = false; break;
    }
    // The source is set before the system captions are localized, so that they can be looked up in
    // the chosen language.
    SetLocalizationSource(Language, LocalizationSource());
    LocalizeSystemCaptions();
    return true;
}

// Closes the session from the outside in: the notifier thread, the log-off, the connection, the
// browsers and their bridge, the timers, then the lists and temporary files. Steps that may fail
// are caught and logged one by one, so one failure does not keep the rest from running.
void TksDM::DataModuleDestroy(QObject *)
{
    StopNtfThread();
    ReportsFieldDefs.reset();
    ObjectActionFieldDefs.reset();
    DSchemaFieldDefs.reset();
    ScreenTabFieldDefs.reset();
    EditTabFieldDefs.reset();
    // Log off; a server that is gone or refuses changes nothing here.
    try {
        // A log-off request needs a prepared request and an open session on-line. With CallNewSrv
        // set, the step installed in NewServerLogoffStep does the work instead, if there is one.
        if (!WorkRequest.IsNull() && kuaSessionId != -1 && !OffLine && !CallNewSrv) {
            SetToWorkRequest(104, -1, -1);
            IXMLBody body = WorkRequest.Body();
            body.Set_ksProgramModuleId(ProjectKind(ProjectName, SQLDatabaseName));
            // The user's look and exit choices of this session, where the server keeps them.
            body.Set_MasterViewNextCode(!OffLine && ClientLookType != OrigClientLookType ? ClientLookType : QString());
            // Sent only if the server's structure has reached the given version and the choice
            // differs from the one at the start; an empty text stands for no change.
            body.Set_DetailViewSelectedRows(CheckModuleStructure(2, QStringLiteral("002.047")) &&
                                                            ClientExitConfirmation != OrigClientExitConfirmation
                                                    ? ClientExitConfirmation
                                                    : QString());
            body.Set_SubDetailViewSelectedRows(CheckModuleStructure(2, QStringLiteral("002.049")) &&
                                                       TreeViewLookType != OrigTreeViewLookType
                                               ? QString::number(TreeViewLookType)
                                               : QString());
            DoServerRequest(WorkRequest, QString(), nullptr, nullptr, true);
        } else if (CallNewSrv && kuaSessionId != -1 && NewServerLogoffStep) {
            NewServerLogoffStep();
        }
    } catch (const std::exception &e) {
        // The program closes either way; the server ends the session on its own.
        _ClientLog(QStringLiteral("Log-off on close failed: ") + QString::fromUtf8(e.what()), false, true);
    }
    ClearWaitMessage(nullptr);
    // Closed after the log-off, which still had to reach the server.
    if (ActiveConnection)
        ActiveConnection->Close();
    // The browsers go before the bridge that hosts them.
    if (UseChromiumBrowser && NetClient) {
        // Caught here so that a browser that fails to close does not stop the bridge, timers and
        // files below from being cleaned up.
        try {
            FreeChromiumBrowsers();
        } catch (const std::exception &e) {
            _ClientLog(QStringLiteral("Closing the embedded browsers failed: ") + QString::fromUtf8(e.what()), false,
                       true);
        }
    }
    NetClient.reset();
    // The timers are children of this object and live until its QObject base is destroyed, so
    // without a stop they could still fire after the session data has gone.
    UpdateLodalTablesTimer->stop();
    ModalTimer->stop();
    RunActionsAfterExecuteTimer->stop();
    // Queued activities name grids of this session only.
    ClearAllExecuteAction();
    // The free functions must not read the translations once the table goes.
    if (ksLocalizationSource) {
        SetLocalizationSource(QString(), nullptr);
        ksLocalizationSource.reset();
    }
    nnImages.Clear();
    UserPreferences.Clear();
    StructureVersions.Clear();
    SearchedValues.clear();
    nnLocalVersions.reset();
    // Registered files and folders alike; a link goes itself, never what it points at.
    for (const QString &path : TempFilesList) {
        // isDir() follows links, so a link to a folder also reports a folder. The extra
        // isSymLink() test sends it to QFile::remove, which deletes just the link.
        const QFileInfo fi(path);
        if (fi.isDir() && !fi.isSymLink())
            DeleteFolderTree(path);
        else
            QFile::remove(path);
    }
    TempFilesList.clear();
    // kuaSessionId still holds the id after the log-off; it names the folder to clear and is not
    // reset in this method.
    if (kuaSessionId != -1) {
        try {
            ClearTempFolder(ApplicationId, kuaSessionId, QString());
        } catch (const std::exception &e) {
            _ClientLog(QStringLiteral("Clearing the session's temporary folder failed: ") +
                               QString::fromUtf8(e.what()),
                       false, true);
        }
    }
    ChromiumBrowserList.clear();
}

// Fills Images with the pictures and nnImages with the position of the picture for an image id. If
// the table is closed or has no Image column, the lists from an earlier load stay.
void TksDM::LoadImageList()
{
    TClientDataSet *table = ksImageIndexCDS.get();
    if (!table->Active() || !table->FindField(QStringLiteral("Image")))
        return;
    Images.clear();
    nnImages.Clear();
    // Pictures need the GUI; a program without one keeps the ids only.
    const bool pictures = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    // FieldByName is enough here, as the column was checked above; the other two columns are
    // optional and may be null.
    TField *image = table->FieldByName(QStringLiteral("Image"));
    TField *id = table->FindField(QStringLiteral("ksImageIndexId"));
    TField *transparent = table->FindField(QStringLiteral("TransparentColor"));
    int previous = 0;
    for (table->First(); !table->Eof(); table->Next()) {
        // A row whose picture cannot be loaded shares the position of the row before it. If rows A
        // and C load and B does not, A gets 0, B gets 0 and C gets 1. Rows before the first good
        // picture get 0 as well.
        int index = previous;
        QImage bitmap;
        if (pictures && bitmap.loadFromData(image->AsBytes())) {
            // Without a TransparentColor column, the bottom left pixel gives the colour that is to
            // be transparent.
            const QColor key = transparent ? ColorToQColor(TColor(transparent->AsInteger()))
                                           : QColor(bitmap.pixel(0, bitmap.height() - 1));
            QPixmap picture = QPixmap::fromImage(bitmap);
            // MaskInColor makes the pixels that match the key colour transparent and leaves the
            // others opaque.
            picture.setMask(picture.createMaskFromColor(key, Qt::MaskInColor));
            Images.append(picture);
            index = int(Images.size()) - 1;
        }
        // Also runs for rows without a picture and in a program without a GUI, where the ids are
        // stored with position 0.
        if (id)
            nnImages.SetValue(id->AsString(), QString::number(index));
        previous = index;
    }
    // Puts the cursor back on the first row, since the loop has left it at the end.
    table->First();
}
