#pragma once

// The interface between Dalvenor and libQuellith.so. Everything that crosses is declared here: plain
// values, abstract classes whose entries keep the order of the automation interfaces they stand for, and
// the dispatch ids of their members. Nothing owned crosses: a callee copies what it is given during the
// call and hands results back through a sink the caller owns, so that neither side frees the other's
// memory and the library can be unloaded once the last reference it handed out is released.
// No exception crosses either: every entry is noexcept and reports failure by its status.

#include <cstdint>

class QWidget;

// ---- identities ---------------------------------------------------------------------------------------

struct QlGuid
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

constexpr bool QlSameGuid(const QlGuid &a, const QlGuid &b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

// Classes.
constexpr QlGuid CLSID_NetClient{0xBB73996C, 0x73E1, 0x428B, {0x99, 0x27, 0x8E, 0xE7, 0x60, 0x5A, 0x41, 0xBF}};
constexpr QlGuid CLSID_NetDataSet{0x396E8FF2, 0x7114, 0x40AC, {0x90, 0xD5, 0x33, 0xCB, 0xA3, 0xD2, 0xB5, 0xA4}};
constexpr QlGuid CLSID_NetField{0x526608EE, 0x1664, 0x41D5, {0x9B, 0xB9, 0xB9, 0x5C, 0x60, 0xD7, 0xDC, 0x26}};
constexpr QlGuid CLSID_Scheduler{0x04DC0C13, 0xFC47, 0x46EF, {0xB1, 0xA5, 0x48, 0xAD, 0xDF, 0xE9, 0x67, 0xB6}};
constexpr QlGuid CLSID_Chart{0xBA81A365, 0xF4A0, 0x48F1, {0xBC, 0x96, 0x5F, 0x71, 0x85, 0xA6, 0xE2, 0x92}};
constexpr QlGuid LIBID_Quellith{0x7724335F, 0x22B5, 0x4C80, {0x90, 0x4C, 0xF7, 0xD1, 0x16, 0xEB, 0x7C, 0xA5}};

// Interfaces of the automation objects.
constexpr QlGuid IID_INetClient{0x530BC568, 0x2E16, 0x4B22, {0x9B, 0x54, 0x01, 0xA8, 0x48, 0x4B, 0x55, 0x6F}};
constexpr QlGuid IID_INetClientEvents{0xEF0B76DF, 0x03C9, 0x47AD, {0x90, 0xD5, 0x28, 0x73, 0xAA, 0xB9, 0x50, 0x86}};
constexpr QlGuid IID_INetDataSet{0xAEC5954B, 0xA893, 0x47E8, {0x9C, 0xB6, 0xAF, 0xC6, 0x18, 0x63, 0x46, 0xB7}};
constexpr QlGuid IID_INetDataSetEvents{0xADF98D06, 0x2A8C, 0x41D5, {0x88, 0xE8, 0x40, 0x27, 0x15, 0xF4, 0xBF, 0x9F}};
constexpr QlGuid IID_INetField{0xBE35D718, 0xA337, 0x4E95, {0x94, 0x9F, 0x85, 0x9D, 0x82, 0x0B, 0xB5, 0x66}};
constexpr QlGuid IID_AxScheduler{0x766497D3, 0x0053, 0x4251, {0x9E, 0xEB, 0xCA, 0xA7, 0x6F, 0xB5, 0xC3, 0x87}};
constexpr QlGuid IID_AxSchedulerEvents{0x1A40CD3A, 0xBCDE, 0x4CF1, {0xAE, 0xEC, 0x7E, 0x53, 0x69, 0xEC, 0xB2, 0x3E}};
constexpr QlGuid IID_AxChart{0x75925A57, 0x9EAF, 0x4E9C, {0x9E, 0x2E, 0x77, 0xED, 0x60, 0x50, 0xA3, 0x81}};
constexpr QlGuid IID_AxChartEvents{0x18FAC060, 0xA655, 0x4108, {0x8C, 0x67, 0x2B, 0xA0, 0xF0, 0x0E, 0x61, 0xE6}};

// Interfaces of the binding itself. They stand for the platform's IUnknown, IDispatch, class factory,
// connection points, error information and the control's window, which this interface defines anew.
constexpr QlGuid IID_IQlUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr QlGuid IID_IQlDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr QlGuid IID_IQlClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr QlGuid IID_IQlEventSource{0x5B2D3E61, 0x4C1A, 0x4F7E, {0x8D, 0x21, 0x6A, 0x0F, 0x93, 0x44, 0xB7, 0x10}};
constexpr QlGuid IID_IQlErrorInfo{0x5B2D3E62, 0x4C1A, 0x4F7E, {0x8D, 0x21, 0x6A, 0x0F, 0x93, 0x44, 0xB7, 0x10}};
constexpr QlGuid IID_IQlControl{0x5B2D3E63, 0x4C1A, 0x4F7E, {0x8D, 0x21, 0x6A, 0x0F, 0x93, 0x44, 0xB7, 0x10}};

// ---- status codes -------------------------------------------------------------------------------------

using QlStatus = int32_t;

constexpr QlStatus QL_S_OK = 0;
constexpr QlStatus QL_S_FALSE = 1;
constexpr QlStatus QL_E_NOTIMPL = static_cast<QlStatus>(0x80004001u);
constexpr QlStatus QL_E_NOINTERFACE = static_cast<QlStatus>(0x80004002u);
constexpr QlStatus QL_E_POINTER = static_cast<QlStatus>(0x80004003u);
constexpr QlStatus QL_E_FAIL = static_cast<QlStatus>(0x80004005u);
constexpr QlStatus QL_E_UNEXPECTED = static_cast<QlStatus>(0x8000FFFFu);
constexpr QlStatus QL_E_OUTOFMEMORY = static_cast<QlStatus>(0x8007000Eu);
constexpr QlStatus QL_E_TIMEOUT = static_cast<QlStatus>(0x800705B4u);
constexpr QlStatus QL_DISP_E_MEMBERNOTFOUND = static_cast<QlStatus>(0x80020003u);
constexpr QlStatus QL_DISP_E_TYPEMISMATCH = static_cast<QlStatus>(0x80020005u);
constexpr QlStatus QL_DISP_E_UNKNOWNNAME = static_cast<QlStatus>(0x80020006u);
constexpr QlStatus QL_DISP_E_EXCEPTION = static_cast<QlStatus>(0x80020009u);
constexpr QlStatus QL_DISP_E_BADPARAMCOUNT = static_cast<QlStatus>(0x8002000Eu);
constexpr QlStatus QL_CONNECT_E_NOCONNECTION = static_cast<QlStatus>(0x80040200u);
constexpr QlStatus QL_CLASS_E_CLASSNOTAVAILABLE = static_cast<QlStatus>(0x80040111u);
constexpr QlStatus QL_REGDB_E_CLASSNOTREG = static_cast<QlStatus>(0x80040154u);

constexpr bool QlFailed(QlStatus status) { return status < 0; }

// ---- values -------------------------------------------------------------------------------------------

// Type codes of a value: the automation codes, so that both sides speak of the same kinds.
enum QlVarType : uint16_t {
    qlEmpty = 0x0000,
    qlNull = 0x0001,
    qlI2 = 0x0002,
    qlI4 = 0x0003,
    qlR4 = 0x0004,
    qlR8 = 0x0005,
    qlCy = 0x0006,   // currency: IntValue holds the value times 10000
    qlDate = 0x0007, // RealValue: days since 30.12.1899
    qlBStr = 0x0008, // Data: UTF-16 code units, Length of them
    qlDispatch = 0x0009,
    qlError = 0x000A, // IntValue: the status
    qlBool = 0x000B,  // BoolValue: -1 true, 0 false
    qlUnknown = 0x000D,
    qlI1 = 0x0010,
    qlUI1 = 0x0011,
    qlUI2 = 0x0012,
    qlUI4 = 0x0013,
    qlI8 = 0x0014,
    qlUI8 = 0x0015,
    qlBytes = 0x2011, // a one-dimensional array of bytes from 0: Data, Length bytes
    qlArray = 0x200C, // a one-dimensional array of values from 0: Data points at Length QlValue
};

class IQlUnknown;

// One value as it crosses. It refers to memory of whoever made it and is valid for the call only; an
// interface in it is borrowed for the call (AddRef to keep it).
struct QlValue
{
    uint16_t Type = qlEmpty;
    int16_t BoolValue = 0;
    int64_t IntValue = 0;
    double RealValue = 0;
    const void *Data = nullptr;
    int32_t Length = 0;
    IQlUnknown *Interface = nullptr;
};

// A text passed directly to an entry of a control interface: UTF-16, not terminated.
struct QlText
{
    const char16_t *Data;
    int32_t Length;
};

// Where a result or a by-reference argument is written. The receiver copies what it is given.
class IQlValueSink
{
public:
    virtual void Put(const QlValue &value) noexcept = 0;

protected:
    ~IQlValueSink() = default;
};

// One argument of a dispatch call. ByRef is set for a by-reference argument: Value holds its current
// content and the callee writes the new one through ByRef.
struct QlArg
{
    QlValue Value;
    IQlValueSink *ByRef = nullptr;
};

// ---- base interfaces (entries 0 to 6) -----------------------------------------------------------------

class IQlUnknown
{
public:
    virtual QlStatus QueryInterface(const QlGuid &iid, void **object) noexcept = 0; // entry 0
    virtual uint32_t AddRef() noexcept = 0;                                          // entry 1
    virtual uint32_t Release() noexcept = 0;                                         // entry 2

protected:
    ~IQlUnknown() = default;
};

// How a dispatch call uses its member.
constexpr uint16_t QL_DISPATCH_METHOD = 1;
constexpr uint16_t QL_DISPATCH_PROPERTYGET = 2;
constexpr uint16_t QL_DISPATCH_PROPERTYPUT = 4;

class IQlDispatch : public IQlUnknown
{
public:
    // No type information is offered: the count is 0 and GetTypeInfo answers QL_E_NOTIMPL.
    virtual QlStatus GetTypeInfoCount(uint32_t *count) noexcept = 0;          // entry 3
    virtual QlStatus GetTypeInfo(uint32_t index, void **typeInfo) noexcept = 0; // entry 4
    // The dispatch id of a member by name (ignoring case); QL_DISP_E_UNKNOWNNAME when there is none.
    virtual QlStatus GetIDsOfNames(QlText name, int32_t *dispId) noexcept = 0; // entry 5
    // Arguments in declaration order. On failure, errorText (when given) receives the text to show.
    virtual QlStatus Invoke(int32_t dispId, uint16_t flags, const QlArg *args, int32_t argCount,
                            IQlValueSink *result, IQlValueSink *errorText) noexcept = 0; // entry 6

protected:
    ~IQlDispatch() = default;
};

class IQlClassFactory : public IQlUnknown
{
public:
    virtual QlStatus CreateInstance(const QlGuid &iid, void **object) noexcept = 0;

protected:
    ~IQlClassFactory() = default;
};

// The connection points of an object that raises events: one sink per Advise, called by dispatch id.
class IQlEventSource : public IQlUnknown
{
public:
    virtual QlStatus Advise(const QlGuid &eventsIid, IQlDispatch *sink, uint32_t *cookie) noexcept = 0;
    virtual QlStatus Unadvise(uint32_t cookie) noexcept = 0;

protected:
    ~IQlEventSource() = default;
};

// The text of the last failed entry of this object on the calling thread (for the control interfaces,
// whose entries return only a status).
class IQlErrorInfo : public IQlUnknown
{
public:
    virtual QlStatus GetErrorText(IQlValueSink *text) noexcept = 0;

protected:
    ~IQlErrorInfo() = default;
};

// A visual control: its window is made as a child of the host's widget on the host's GUI thread and is
// destroyed by DestroyWindow (or with its parent) before the control is released.
class IQlControl : public IQlUnknown
{
public:
    virtual QlStatus CreateControlWindow(QWidget *parent, QWidget **window) noexcept = 0;
    virtual QlStatus DestroyControlWindow() noexcept = 0;

protected:
    ~IQlControl() = default;
};

// ---- the automation objects ---------------------------------------------------------------------------

// Dispatch-only interfaces: their members are reached through Invoke by the ids below.
class INetClient : public IQlDispatch
{
protected:
    ~INetClient() = default;
};
class INetDataSet : public IQlDispatch
{
protected:
    ~INetDataSet() = default;
};
class INetField : public IQlDispatch
{
protected:
    ~INetField() = default;
};

// Dispatch ids of INetClient. 1, 2, 3 and 19 are not used.
namespace NetClientDisp {
enum : int32_t {
    OpenSyntaxEditor = 4,
    OpenSyntaxEditorEx = 5,
    SignPDF = 6,
    SelectCertificate = 7,
    SelectCertificateInBase64 = 8,
    GetBarcode = 9,
    PreLoadDlls = 10,
    ServerRequest = 11,
    dvSrvGetFile = 12,
    NewServerLogin = 13,
    NewServerRequest = 14,
    GetChart = 15,
    RendalB2BSendPkg = 16,
    RendalB2BGetPkg = 17,
    RendalB2BConfirmPkg = 18,
    HasSSLCertificate = 20,
    ShowSSLCertificate = 21,
    GetSqlDataBaseName = 22,
    GetSqlServerName = 23,
    SetConnectionParameters = 24,
    GetServerUrl = 25,
    GetProjectName = 26,
    StartNotify = 27,
    GetNotifierEnabled = 28,
    GetChromiumVersion = 29,
    InitChromium = 30,
    ShutdownChromium = 31,
    GetChromium = 32,
    FreeChromium = 33,
    ChromiumNavigate = 34,
    ChromiumExecuteJs = 35,
    ChromiumRegisterEvent = 36,
    SetUserAdminLevel = 37,
    ChromiumClearCache = 38,
    ChromiumExecuteJsSync = 39,
    ChromiumSetFocus = 40,
    LoadClientMetadata = 41,
    GetFormAppPage = 42,
    GetDefaultFormAppPage = 43,
    SetChromiumLocalDataSet = 44,
    CreateNetDataSet = 45,
    GetChromiumForForm = 46,
    ChromiumNavigateForForm = 47,
    GetAppId = 48,
    PorterRequest = 49,
    PorterLogin = 50,
    PorterGetFile = 51,
    PorterDataRequest = 52,
    PorterLogOff = 53,
    OpenComPort = 54,
    CloseComPort = 55,
    AESEncrypt = 56,
    AESDecrypt = 57,
    ScanToPDFFile = 58,
    SetScannerSettings = 59,
    SetNotifyDelegate = 60,
    SetDebugMode = 61,
    Language = 62,
    LoginWasSuccessful = 63,
    StartCaptureOnStepOverSiganurePad = 64,
    StopCaptureOnStepOverSiganurePad = 65,
    ReportLog = 66,
    ServerPorterExecute = 67,
    SetChromiumParamDataSet = 68,
    SetTLS = 69,
    CheckChromiumUpgrade = 70,
    ParsePath = 71,
    GetQrCode = 72,
    ShowCertificate = 73,
    SignHash = 74,
    GetInstalledCertificates = 75,
};
} // namespace NetClientDisp

// Dispatch ids of INetClientEvents.
namespace NetClientEventsDisp {
enum : int32_t {
    GetUserNameAndPass = 1,    // (var username, var password)
    OnComPortDataReceived = 2, // (var data); never raised: serial data come as the notification "COMPORTDATA"
    GetFromUserRegistry = 3,   // (value, var data)
    SetToUserRegistry = 4,     // (value, data)
};
} // namespace NetClientEventsDisp

// Dispatch ids of INetDataSet. 21, 26, 35, 37, 39 and 40 are not used.
namespace NetDataSetDisp {
enum : int32_t {
    CaseSensitive = 1,
    LoadFromFile = 2,
    FieldByName = 3,
    FindField = 4,
    Next = 5,
    Prev = 6,
    First = 7,
    Last = 8,
    Eof = 9,
    GetCurrentPosition = 10,
    SetCurrentPosition = 11,
    DoLocate = 12,
    ClearLocate = 13,
    AddSort = 14,
    AcceptChanges = 15,
    RejectChanges = 16,
    FieldCount = 17,
    FieldByIndex = 18,
    AddNewRow = 19,
    DeleteRow = 20,
    RecordCount = 22,
    AddColumn = 23,
    RemoveColumn = 24,
    ClearData = 25,
    CommandTimeout = 27,
    ClearParameters = 28,
    AddParameter = 29,
    TableName = 30,
    IncludeTableSchema = 31,
    LogToKuaRequest = 32,
    BeginLoad = 33,
    EndLoad = 34,
    FlagProperty = 36,
    AddParamsFromSql = 38,
};
} // namespace NetDataSetDisp

// Dispatch ids of INetField.
namespace NetFieldDisp {
enum : int32_t {
    AsString = 1,
    AsInteger = 2,
    FieldName = 3,
    DataType = 4,
    AsBase64String = 5,
    AsFloat = 6,
    AsDateTime = 7,
    Value = 8,
    IsNull = 9,
    AsBoolean = 10,
    IsKey = 11,
    AutoIncrement = 12,
    ReadOnly = 13,
    OracleProviderType = 14,
    MsProviderType = 15,
    AsBytes = 16,
    Size = 17,
    IsChanged = 18,
};
} // namespace NetFieldDisp

// ---- the controls (dual interfaces: entries after the dispatch entries) -------------------------------

class AxChart : public IQlDispatch
{
public:
    virtual QlStatus Refresh() noexcept = 0;                   // entry 7
    virtual QlStatus BeginUpdate() noexcept = 0;               // entry 8
    virtual QlStatus SetupChart(QlText settings) noexcept = 0; // entry 9: lines of key=value
    virtual QlStatus SetData(QlText xmlData) noexcept = 0;     // entry 10
    virtual QlStatus EndUpdate() noexcept = 0;                 // entry 11
    virtual QlStatus DisposeComponent() noexcept = 0;          // entry 12

protected:
    ~AxChart() = default;
};

namespace AxChartEventsDisp {
enum : int32_t {
    RowSelected = 1, // (index)
};
} // namespace AxChartEventsDisp

class AxScheduler : public IQlDispatch
{
public:
    virtual QlStatus get_Visible(int16_t *value) noexcept = 0;      // entry 7
    virtual QlStatus put_Visible(int16_t value) noexcept = 0;       // entry 8
    virtual QlStatus get_Enabled(int16_t *value) noexcept = 0;      // entry 9
    virtual QlStatus put_Enabled(int16_t value) noexcept = 0;       // entry 10
    virtual QlStatus get_ForeColor(int32_t *value) noexcept = 0;    // entry 11
    virtual QlStatus put_ForeColor(int32_t value) noexcept = 0;     // entry 12
    virtual QlStatus get_FloatProperty(float *value) noexcept = 0;  // entry 13
    virtual QlStatus put_FloatProperty(float value) noexcept = 0;   // entry 14
    virtual QlStatus Refresh() noexcept = 0;                        // entry 15
    virtual QlStatus SelectItem(int32_t id) noexcept = 0;           // entry 16
    virtual QlStatus ClearItems() noexcept = 0;                     // entry 17
    virtual QlStatus AddItem(int32_t id, double fromDate, double toDate, QlText summary, QlText description,
                             int32_t groupId, QlText color, int16_t addDayEvent, int32_t statusId,
                             QlText startUnfinished, QlText endUnfinshed) noexcept = 0; // entry 18
    virtual QlStatus AddGroup(QlText name, int32_t *groupNumber) noexcept = 0;           // entry 19
    virtual QlStatus BeginUpdate() noexcept = 0;                                         // entry 20
    virtual QlStatus EndUpdate(double fromDate, double toDate, QlText defaultView, QlText availableViews,
                               QlText groupTitle, int32_t groupWidth, int32_t minGroupByWidth, int32_t minColWidth,
                               QlText currentDate, int16_t customDrawing, int32_t minHour,
                               int32_t maxHour) noexcept = 0;                           // entry 21
    virtual QlStatus ClearSpecialDays() noexcept = 0;                                   // entry 22
    virtual QlStatus AddSpecialDay(double day, QlText description, QlText color) noexcept = 0; // entry 23
    virtual QlStatus DisposeComponent() noexcept = 0;                                   // entry 24

protected:
    ~AxScheduler() = default;
};

// The four properties of entries 7 to 14 are also reached by dispatch id, which is how the host
// publishes them.
namespace AxSchedulerDisp {
enum : int32_t {
    Visible = 1,
    Enabled = 2,
    ForeColor = 3,
    FloatProperty = 4,
};
} // namespace AxSchedulerDisp

namespace AxSchedulerEventsDisp {
enum : int32_t {
    ItemOpen = 1,       // (Id)
    ItemSelected = 2,   // (Id)
    ControlFocused = 3, // ()
    ContextMenu = 4,    // (Id, out Values)
    ExecuteAction = 5,  // (PositionId, ActionId)
};
} // namespace AxSchedulerEventsDisp

// ---- exports ------------------------------------------------------------------------------------------

// The host's notification callback: event id and data, both owned by the library for the call. The
// library calls it on its own threads; it must not throw.
using TQlNotifyDelegate = void (*)(QlText eventId, QlText data) noexcept;

// The host's page-event callback of a browser instance (ChromiumRegisterEvent): the instance, the event id
// and its data, owned by the library for the call. The host puts the answer's event id and then its data
// into the sink (two texts); without them both read as empty. Called on the library's browser thread; it
// must not throw.
using TQlChromiumEvent = void (*)(int32_t instance, QlText eventId, QlText data, IQlValueSink *answer) noexcept;

extern "C" {
// Each creates one new object and writes it (one reference, the caller's) into the variable.
using TGetNetClient = QlStatus (*)(INetClient **client);
using TGetNetChart = QlStatus (*)(AxChart **chart);
using TGetNetScheduler = QlStatus (*)(AxScheduler **scheduler);
// The class object of a class the library serves, for creation through the class registry.
using TQlGetClassObject = QlStatus (*)(const QlGuid *classId, const QlGuid *iid, void **object);
// The window of a browser instance, which the host makes a child of its own widget (null for an unknown
// instance). It stays the library's: FreeChromium disposes it.
using TQlGetChromiumWindow = QlStatus (*)(int32_t instance, QWidget **window);
// Inside the host's page-event callback, on its thread: the address of the page that raised the event,
// taken when the page raised it (owned by the library for the call). QL_E_FAIL outside a callback.
using TQlGetChromiumEventUrl = QlStatus (*)(QlText *url);
}

constexpr const char *kGetNetClientName = "GetNetClient";
constexpr const char *kGetNetChartName = "GetNetChart";
constexpr const char *kGetNetSchedulerName = "GetNetScheduler";
constexpr const char *kQlGetClassObjectName = "QlGetClassObject";
constexpr const char *kQlGetChromiumWindowName = "QlGetChromiumWindow";
constexpr const char *kQlGetChromiumEventUrlName = "QlGetChromiumEventUrl";

// The file the program loads from its folder.
constexpr const char *kQuellithFileName = "libQuellith.so";
// ProgIDs of the classes.
constexpr const char *kNetClientProgId = "Quellith.NetClient";
constexpr const char *kSchedulerProgId = "Quellith.Scheduler";
constexpr const char *kChartProgId = "Quellith.Chart";
