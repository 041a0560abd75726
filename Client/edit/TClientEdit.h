#pragma once

// The record edit form. It is one class, but it grows by topic, each in its own file:
//   the members its hosts read, the component list, deferred freeing ... Client/edit/TClientEdit.cpp
//   the construction pass (DoAfterCreate: tabs, sweeps, visibility,
//     wizard inputs, kind changes, SetCompVisible, AddRefreshTabFields) . Client/edit/TClientEditBuild.cpp
//   the layout engine (metrics, insert lines and directives, labels,
//     placement, anchor and stretch lists, RemoveLayoutDirectives) ...... Client/edit/TClientEditLayout.cpp
//   final sizing, DoJustifyComps, ApplyChildAnchors, resize handlers .... Client/edit/TClientEditSizing.cpp
//   state, creation, the show step (FormCreate, FormShow, praviFormShow,
//     xFormShow, DoOnFormShow, the wizard-input sequence, the record
//     by request 4) ......................................................... Client/edit/TClientEditShow.cpp
//   the field controls by kind and their handlers ........................ Client/edit/TClientEditControls.cpp
//   control state: editable, bound, enabled, obligatory colour, detail
//     grids, filter-text macros .......................................... Client/edit/TClientEditControlState.cpp
//   enabling, caption hints, server checks, memo texts ................... Client/edit/TClientEditEnabling.cpp
//   lists, combos, check boxes, lookups, the edit-record button ........ Client/edit/TClientEditListFields.cpp
//   tab pages at run time: tab state, tab changes, detail grids ......... Client/edit/TClientEditTabs.cpp
//   rich text, documents, PDF, XML and web fields ....................... Client/edit/TClientEditDocumentFields.cpp
//   field enter and exit logic (CompEnter, CompExit, ReenterActiveComp) . Client/edit/TClientEditFieldExit.cpp
//   dependent field rules, list handlers, the server-check button ...... Client/edit/TClientEditRules.cpp
//   the request's framing, the record's load loop, refetches and data
//     requests ........................................................... Client/edit/TClientEditLoad.cpp
//   changed state, field checks, saving, cancelling, the save question .. Client/edit/TClientEditSave.cpp
//   buttons, the close decision, the record's object and status ......... Client/edit/TClientEditClose.cpp
//   refreshing what opened the form ....................................... Client/edit/TClientEditRefresh.cpp
//   the toolbar's buttons and actions, the top panel, navigation hints .. Client/edit/TClientEditToolbar.cpp
//   the window's caption ..................................................... Client/edit/TClientEditCaption.cpp
//   keyboard commands, record navigation, the detail navigator ......... Client/edit/TClientEditKeys.cpp
//   report menus, printing and previews, the report call ................ Client/edit/TClientEditPrint.cpp
//   document generation and attachment ................................... Client/edit/TClientEditDocuments.cpp

#include "Client/edit/TActionManager.h"
#include "Client/grid/GridHost.h"
#include "Client/helpers/Request.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/kSessionControls.h"
#include "Platform/dbctrls/DBNavigator.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>
#include <QWidget>

#include <cfenv>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class PCustomFilterInfo;
class QAction;
class QComboBox;
class QKeyEvent;
class QLabel;
class QMenu;
class QMouseEvent;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTextEdit;
class TClientDataSet;
class TksDM;
struct TAddActivitiesEx;
class TDataSource;
class TField;
class TGridFrame;
class TXMLDocument;
class TEditScrollBox;

// The per-tab record of the construction pass: the cursor, the columns, the minimum sizes, the page
// and its scroll box, the tab's style and enabling flags.
struct TTabInfo
{
    int CurLeft = 0;
    int CurTop = 0;
    int CurWidth = 0;
    int CurHeight = 0;
    QPointer<QWidget> CurControl;
    int MinWidth = 0;
    int MinWidthForColumns = 0;
    int MinHeight = 0;
    int MinHeightForColumns = 0;
    std::vector<int> MaxLabelWidth{0};
    std::vector<int> MaxTextBeforeWidth{0};
    QWidget *TabSheet = nullptr;
    TEditScrollBox *ScrollBox = nullptr;
    int VisibleCompsNo = 0;
    int GridStyle = 0;
    bool TabOnDemand = false;
    bool TabCompsDisabled = false, TabUpdDisabled = false, TabInsDisabled = false, TabDelDisabled = false,
         TabIsForcedEnabled = false;
    QString InsertLine;
    int InsertLine_ViewSpecId = 0;
    int NoTopAnchor = 0;
    bool NoLeftAnchor = false;
    QString Code;
    int CurColumn = 0;
    int ColumnGap = 0;
    int Grid_ksViewId = -1;
    bool Grid_Enabled = true, Grid_Visible = true;
};

// The state of one edit tab as the pass reads it.
struct TEditTabState
{
    bool Visible = true;
    bool OnDemand = false;
    int GridStyle = 0;
    int PageIndex = -1;
    bool CompsDisabled = false, UpdDisabled = false, InsDisabled = false, DelDisabled = false,
         IsForcedEnabled = false;
};

// Companion label markers (the label's "DragCursor").
enum : int { kHeadingMarker = -8, kTextAboveMarker = -6, kTextBeforeMarker = -7, kTextAfterMarker = -9 };

// The edited table: the form's own, or a row's table of a grid on another edit form, which the form
// edits in place and must not free.
struct TEditDataSetRelease
{
    bool Owned = true;
    void operator()(TClientDataSet *DataSet) const;
};

class TClientEdit : public QWidget, public IksGridEditHost, public IksEditForm
{
    Q_OBJECT

public:
    explicit TClientEdit(QWidget *parent = nullptr);
    ~TClientEdit() override;
    TClientEdit(const TClientEdit &) = delete;
    TClientEdit &operator=(const TClientEdit &) = delete;

    // The form's tab in the main window's tab row; -1 while it has none.
    int MultiTabIndex = -1;

    // What the grid frames on its tabs read: the form's request document (theirs too), the edited
    // record's table, the form's filters (owned by the form), the control focused again on activation
    // and the page control, whose pages carry their ksEditTabId.
    IXMLRequest Request;
    std::unique_ptr<TXMLDocument> RequestDoc;
    // Sends the record's packet with a request type and takes the server's version back; with DoFormShow
    // the form shows again when new data came (Client/edit/TClientEditLoad.cpp).
    bool DoDataRequest(int RequestTypeId, bool DoFormShow, const QString &OptionalServerData) override;
    virtual bool DoDataRequest(int RequestTypeId, bool DoFormShow, const QString &OptionalServerData,
                               bool DoNotExpectNewData, bool AsyncFormShow, bool &NewData,
                               int DetailFrame_TryRefreshOnlyThisId);
    // The data request's steps around Exchange, the form's exchange of DataSet with its server.
    bool RunDataRequest(int RequestTypeId, bool DoFormShow, const QString &OptionalServerData, bool DoNotExpectNewData,
                        bool &NewData, int DetailFrame_TryRefreshOnlyThisId,
                        const std::function<bool(TClientDataSet *DataSet, bool DoNotExpectNewData, bool &NewData)> &Exchange);
    // Asks whether to save a changed record and saves or drops it: 0 stay, 1 saved (or for the caller to
    // save), 2 nothing to save or given up (Client/edit/TClientEditSave.cpp).
    int CheckAndTrySave(bool DoSaveOrCancel, bool Cancelling, bool RefetchDataAfterApply, bool IzvediFormShowOnSave,
                        bool ImplicitParentSave) override;
    // The request types DoDataRequest sent, in order.
    std::vector<int> DataRequestTypes;
    std::unique_ptr<TClientDataSet, TEditDataSetRelease> ClientDataSet;
    // Edits DataSet (a grid's table on another edit form) in place of the form's own table.
    void UseDataSet(TClientDataSet *DataSet);
    // The form's data source; its data set is the edited record.
    TDataSource *DS = nullptr;
    QList<PCustomFilterInfo *> Filters;
    QPointer<QWidget> LastFocusedControl;
    QTabWidget *ePageControl = nullptr;

    // ---- IksGridEditHost: the same, as the grid frames on its tabs ask it ---------------------------------
    QWidget *GridHostWidget() override { return this; }
    IXMLRequest *GridHostRequest() override { return &Request; }
    TClientDataSet *EditDataSet() const override { return ClientDataSet.get(); }
    const QList<PCustomFilterInfo *> &EditFilters() const override { return Filters; }
    QWidget *EditCurrentPage() const override;
    void SetLastFocusedControl(QWidget *Control) override { LastFocusedControl = Control; }
    void ShowRecordAfterActivity(bool Refetch) override;
    QTabWidget *HeaderPageControl = nullptr;
    QWidget *HeaderSplitter = nullptr;
    // A page of the page control for the edit tab; its ksEditTabId is the page's Tag.
    int AddEditTabPage(QWidget *Page, const QString &Caption, int ksEditTabId);
    static int EditTabId(const QWidget *Page);

    // ---- what the main window's tab row reads and calls --------------------------------------------------
    // Runs once the form is shown in its tab.
    virtual void AfterFormShow();
    TActionManager ActionManager;
    // The focus target of the exit check: moving the focus here runs the focused control's exit check.
    QLabel *TestLabel = nullptr;
    bool CustomSized = false;
    int Original_Height = 400, Original_Width = 600;
    bool EditActivated = false;
    bool GoToNextComponent = false;
    TGridFrame *DetailFrame = nullptr;
    // The tag of the active edit tab and of the active control with its selection: the focused control
    // when it lies on this form (-1 otherwise), its selection when it is an edit box (TClientEditLinks.cpp).
    int ActivePageTag = -1;
    virtual int GetScreenActiveControlTag() const;
    virtual int GetScreenActiveControlSelStart() const;
    virtual int GetScreenActiveControlSelLength() const;
    bool HoldsScreenActiveControl() const;
    // Closes without the save question.
    bool DoNotAskToSaveChanges = false;
    // The PDF tab is loaded anew the next time the form loads its tabs.
    bool RefreshPDFTab = false;
    QPointer<QObject> SenderForm;
    QPointer<QObject> SenderComponent;
    // Set when the form closes (and whether it closed with OK); a form that keeps unsaved changes refuses.
    int ModalResult = 0;
    void CancelBtnClick(QObject *Sender);
    void OkBtnClick(QObject *Sender);
    // Shown modally (the opener's dialog ends with ModalResult when a button ends the edit).
    bool IsModal = false;
    std::function<void()> OnModalClose;

    // ---- the form's flags as the construction pass reads them -------------------------------------------
    bool EditCreated = false;
    bool IsInFormShow = false;
    bool JeZnotrajWizarda = false;
    bool MultiValue_Je = false;
    bool JezikiSo = false;
    bool EditIsDisabled = false;
    bool ShowInViewMode = false;
    bool TableIsReadOnly = false;
    bool SetValueConstraints_PoStarem = false;
    bool RestrictLkpEdits = false;
    bool Destroying = false;
    QString ViewCaption, IsLeafCaption;
    // Entries "ksViewSpecId=" with the button of one activity of that field.
    QList<std::pair<QString, QPointer<QPushButton>>> ViewSpecActions;

    // ---- the form's components in creation order ---------------------------------------------------------
    // What the form owns, in the order it made them: the construction pass finds a field's companions at
    // fixed distances from its control. A component leaves the list when it is destroyed.
    void AddComponent(QObject *Component);
    int ComponentIndex(const QObject *Component) const;
    int ComponentCount() const { return int(components.size()); }
    QObject *Component(int Index) const;
    // Frees the component handed over by a deferred free (posted to the form's window).
    void AsyncFreeComponent(QObject *Component);
    // Posts the deferred free of Component to the window of the form's outermost owner.
    void PostAsyncFree(QObject *Component);

    // ---- construction (Client/edit/TClientEditBuild.cpp) ---------------------------------------------------
    // Builds the tabs and fields from the cached metadata: with a Sender the create pass, without one a
    // re-arrangement of what was made before.
    void DoAfterCreate(QObject *Sender, bool DoExecConstraintFields = false);
    // The newer server's edit schema and tabs, which the builder and the show read in place of the cached
    // view specifications and edit tabs; null for a form of the application server.
    virtual TClientDataSet *EditSchemaRows() { return nullptr; }
    virtual TClientDataSet *EditTabRows() { return nullptr; }
    void SetCompVisible(QWidget *Control, bool Value);
    // Adds the field names of a condition text to RefreshTabFields, each once.
    void AddRefreshTabFields(const QString &ConstrFields);
    // The tab's state for the current ksEditTab row (visible, on demand, grid style, enabling).
    virtual TEditTabState GetEditTabState();
    // Runs the set-value constraints collected by the pass.
    virtual void ApplyAllSetValueConstraints();
    // The tab record of a tab id text; null when none.
    TTabInfo *TabInfo(const QString &ksEditTabId) const;
    // The value of a caption formula over the edited record, cut to MaxLength characters with "...".
    virtual QString CalcFormulaCaption(const QString &Formula, int ksViewId, const QString &ViewCaptionText,
                                       const QString &IsLeafCaptionText, int MaxLength);

    std::vector<std::pair<QString, std::unique_ptr<TTabInfo>>> TabList;
    QList<std::pair<QString, QObject *>> CompList;
    // Where each field name (case folded) first stands in CompList, for the list of that size and storage.
    mutable QHash<QString, int> CompListAt;
    mutable qsizetype CompListAtSize = -1;
    mutable const void *CompListAtData = nullptr;
    TNameValueList SfkList;
    QStringList JustifyWidthComps, JustifyHeightComps;
    QString RightAnchors, BottomAnchors, NoLeftAnchors, NoTopAnchors;
    QString LocalizableFields;
    QStringList SetValue_FieldName, SetValue_Constraint;
    QString WizardInputs;
    QString RefreshTabFields;
    // How often the set-value constraints ran (not counting the runs a rule's own exit asks for).
    int SetValueConstraintRuns = 0;
    int CompListIndex(const QString &FieldName) const;
    QWidget *CompListControl(const QString &FieldName) const;

    // ---- layout (Client/edit/TClientEditLayout.cpp) ----------------------------------------------------------
    int defAvgLetterWidth = 0, AvgLetterWidth = 0;
    int defMaxLetterWidth = 0, MaxLetterWidth = 0;
    int defCompHeight = 0, CompHeight = 0;
    int defCompItemHeight = 0, CompItemHeight = 0;
    int defLabelHeight = 0, LabelHeight = 0;
    int LeftMargin = 0, TopMargin = 0, Offset = 0;
    QString OldExtraEditSettings;
    // The hidden probe combo box whose font is the field's font while a field is laid out.
    QComboBox *EditWidthHeight = nullptr;
    QLabel *StatusLabel = nullptr;
    // The metrics from the form's font and the probe (the show step's first run).
    void SetDefaultMetrics();
    void GetLetterMetrics(const QString &ExtraEditSettings, int &AvgLetter, int &MaxLetter, int &CompH,
                          int &CompItemH, int &LabelH);
    void ApplyFieldFont(QWidget *Control, const QFont &Font);
    static QString RemoveLayoutDirectives(const QString &Text);
    static QString GetNextToName(const QString &Text);
    // Text width and height in a font; tests put fixed letter widths in their place.
    std::function<int(const QFont &, const QString &)> TextWidthOf;
    std::function<int(const QFont &, const QString &)> TextHeightOf;
    int TextWidth(const QFont &Font, const QString &Text) const;
    int TextHeight(const QFont &Font, const QString &Text) const;
    // The right edge of the widest heading of the last pass.
    int MaxHeadingRight = 0;

    // ---- sizing (Client/edit/TClientEditSizing.cpp) ------------------------------------------------------------
    // Stretches the listed controls of the active tab of the header page control or the main one.
    virtual void DoJustifyComps(bool OnHeaderPageControl, bool IsOnResize = false);
    void ApplyChildAnchors(QWidget *Control);
    int GetToolbarWidth() const;
    void FormResize();
    void ePageControlResize();
    void HeaderPageControlResize();
    void HeaderPanelResize();
    virtual void ArrangeTopPanel();
    // The last step of every pass: the tab scan, the page visibility and, unless the user sized the
    // form, its size.
    void FinalSizing();
    // Shows the stretching and anchors of the active main tab (what showing a tab runs).
    void ShowActiveTab();
    QWidget *TopPanel = nullptr;
    QWidget *ButtonsPanel = nullptr;
    QWidget *TopRightPanel = nullptr;
    QWidget *HeaderPanel = nullptr;
    QWidget *StatusPanel = nullptr;
    QPushButton *PickBtn = nullptr;
    QPushButton *OkBtn = nullptr;
    QPushButton *CancelBtn = nullptr;

    // ---- the show step (Client/edit/TClientEditShow.cpp) ---------------------------------------------------------
    // The show step: with a Sender the creation pass (the record loaded, the controls built), without one
    // the arrangement pass; false when it failed (the form then shows why, or a box did).
    virtual bool DoOnFormShow(QObject *Sender, bool DoExecConstraintFields);
    // The record of the form's request (request 4) into the table; "§ABORT" when the server refused (its
    // messages stay in the reply for the opener), an error when no data came.
    virtual void EditRefetch_ServerRequest(TClientDataSet *DataSet);
    // The same into ClientDataSet; false when the server refused.
    bool LoadRecord();
    // The creation handler: initial state, the request, the localised texts and the buttons' images.
    void FormCreate();
    // The show handler, and the show step with what follows it (tab, shortcut action, focus).
    void FormShow();
    bool praviFormShow(QObject *Sender, bool DoSetFocus, bool DoExecute_ShortCut_Action, bool DoExecuteActiveTab_Tag,
                       bool DoExecuteActiveComp_Tag, int DetailFrame_TryRefreshOnlyThisId, bool DoExecConstraintFields);
    bool xFormShow(QObject *Sender, bool DoSetFocus, bool DoExecute_ShortCut_Action, bool DoExecuteActiveTab_Tag,
                   bool DoExecuteActiveComp_Tag, int DetailFrame_TryRefreshOnlyThisId, bool DoExecConstraintFields);
    // 200 ms after the first show the form counts as activated.
    void ActivatedTimerTimer();
    class QTimer *ActivatedTimer = nullptr;
    // The first show after the opener's own show step has run (the builder marks EditCreated earlier, for
    // its tab changes): a later show with a sender loads the record again.
    bool FormWasShown = false;
    // The caption of a control framed while it has the focus (unless an exit check runs).
    void HighlightComp(QWidget *Control, bool On);
    bool DoNotChangeHighLight = false;
    // The exit check of the focused control before a command, the focus going to FocusToControl.
    bool ciTestExit(QWidget *SenderForm, QWidget *FocusToControl);
    // Asks one field of the wizard-input sequence in a wizard window that holds the field's own controls
    // while it is open (Client/edit/TClientEditSubEditors.cpp): 1 next, 2 cancel, 7 back. ForceVisible
    // shows and enables the field for the question only.
    virtual int Edit_Component(QWidget *Control, const QString &Caption, const QString &FieldName, bool PriorBtnEnabled,
                               bool LastInput, bool Obligatory, bool ForceVisible);
    // Saves the record: true when it was saved or there was nothing to save (Client/edit/TClientEditSave.cpp).
    virtual bool SaveData(int ksObjectActivityId, bool RefetchDataAfterApply, bool RefreshActivities, int SpecialSave,
                          bool HandleErrorsSilenty, bool IzvediFormShow);
    // The save once its opening steps in SaveData have passed (an open record, not a program-tree node
    // outside tree editing, the view located with its confirmations and the object status's check
    // level): the field checks, the request and the steps after. The newer server's form saves its own way.
    virtual bool SaveOpenedRecord(TClientDataSet *ds, int viewId, bool isInsert, int confirmations, int statusChecks,
                                  bool RefetchDataAfterApply, bool RefreshActivities, int SpecialSave,
                                  bool HandleErrorsSilenty, bool IzvediFormShow);
    // The class a save's log line names.
    virtual QString SaveLogName() const { return QStringLiteral("TClientEdit"); }
    // The failed field checks of a save in one box, the page of the first failed control brought forward.
    void ShowSaveCheckFailures(const QString &errors, QWidget *first);
    // The steps after a save: the changed state, the grid beneath refreshed unless the view's
    // confirmations keep it, the activities again, the show step when asked.
    void FinishSave(int confirmations, bool RefreshActivities, bool IzvediFormShow);
    // The record's edit and change log dropped (a cancel on the client).
    static void DropRecordChanges(TClientDataSet *ds);
    // The wizard-input sequence of the creation pass; the show step's result.
    bool RunWizardInputs();
    // The toolbar's twenty buttons by name, in toolbar order, with their image in the edit image list.
    static const std::vector<std::pair<const char *, int>> &ToolbarButtons();
    QPushButton *ToolbarButton(const QString &Name) const;
    QString FormCaption;

    // ---- the form's state as its opener sets it -------------------------------------------------------------
    QString ClientDataSetBase64Data;
    bool IsFromSubDetail = false, TakeDetailView = false, TakeSubDetailView = false;
    bool LikeWizard = false, EditInViewMode = false;
    bool NoSaveOnOk = false, mrOkResultWhenSaved = false, DoAutoClose = false, InsertNotAllowed = false;
    QString Specific_Create_Action, Specific_Update_Action, Standard_Create_Action, Standard_Update_Action;
    bool DoPasteFromInternal = false;
    QString InternalClipBoard;
    int PasteIdx = 0;
    QString Insert_IsLeaf;
    QString Context_PrefixKeyField, Context_PrefixKey;
    int ParentNodeId = -1;
    QStringList MasterRecordValues;
    QString SetFieldValues;
    int Context_StoreType = -1, Context_Store_ksObjectActivityId = -1, Context_Store_ConfirmationType = 0;
    int Execute_ShortCut_Action = -1;
    int ActiveTab_Tag = -1;
    QString ActiveTab_Code;
    int ActiveComp_Tag = -1;
    QString ActiveComp_FieldName;
    bool ActiveComp_GoToNext = false;
    int ActiveComp_SelStart = -1, ActiveComp_SelLength = -1;
    int Root_ksViewId = -1;
    int Current_ksProgramModuleId = -1;
    QString PrimaryIndexFields;
    int Original_ksViewId = -1;
    QString Original_PrimaryIndexFields;
    bool Converted = false, FontConverted = false, WizardCanceled = false;
    bool IsChanged = false, DataWasSaved = false;
    QString OldPageControlCaption;
    // The object activities the show asked to run once (the activity menu runs them).
    std::vector<int> ShortCutActionsRun;
    // The fields answered by the wizard-input sequence, in order (what Edit_Component was asked).
    QStringList WizardInputsAsked;

    // ---- loading (Client/edit/TClientEditLoad.cpp) ---------------------------------------------------------
    // The request framed for the record's level, once (Converted).
    void FrameRequest();
    // The record's first load of the creation pass: the attempts of the load loop.
    void LoadInitialRecord();
    // Sends the packet of DataSet (or of its top master) and takes the reply's data back.
    virtual bool EditDataRequest_ServerRequest(TClientDataSet *DataSet, bool DoNotExpectNewData, bool &NewData);
    // The data set that owns DataSet through a data-set field (DataSetField), and that one's owner when
    // it is nested too (DataSetField2); null and both names empty for a table of its own.
    static TClientDataSet *GetMasterClientDataSet(TClientDataSet *DataSet, QString &DataSetField, QString &DataSetField2);
    // After Master's data was replaced, puts the nested Detail back on its rows: in a two-level nesting
    // (DataSetField2 set) the middle level on the parent form's record first, then Detail on the row
    // whose key is Id. The nested cursors keep following their owners; only their places are lost.
    void ReattachDetailDataSet(TClientDataSet *Master, TClientDataSet *Detail, int Id, const QString &DataSetField2,
                               const QString &DataSetField);
    // A packet of the server into DataSet, the controls detached while it changes.
    void TakeRecordPacket(TClientDataSet *DataSet, const QString &Base64Data);
    // The table's events the show step binds.
    void ClientDataSetAfterOpen();
    void ClientDataSetBeforeClose();
    bool IsRefetch = false;
    int MD_MasterViewPosition = -1, MD_Master_ksViewId = -1;
    // The top master's packet when a nested detail was loaded, and the detail's key (-1 none).
    QByteArray Restore_Data;
    QString Restore_DataSha1;
    int Restore_ChangeCount = -1; // the parent's change count when Restore_Data was taken
    int Restore_Id = -1;
    // The load loop's attempts (each an EditRefetch_ServerRequest or a packet taken).
    int LoadAttempts = 0;

    // ---- saving (Client/edit/TClientEditSave.cpp) ------------------------------------------------------------
    // IsChanged and the save buttons' enabled state.
    void UpdateChanged() override;
    // The control's value against its view specification row; each failure a line of ErrorMessage.
    virtual bool CheckCompValue(QWidget *Control, int Index, QString &ErrorMessage);
    virtual bool EditApply_ServerRequest(TClientDataSet *DataSet, bool RefetchDataAfterApply, bool HandleErrorsSilenty);
    // The server refused the save: another session changed the record since it was read. The form stays
    // with the user's values and offers to read the record again.
    void OfferReloadAfterConflict();
    virtual bool CancelData();
    bool ChromiumDataChanged = false;
    bool IsRefreshGridOnCloseEdit = false;
    // Set after a save that reached the server (or the parent's data).
    int SaveRequests = 0;

    // ---- closing, buttons, object and status (Client/edit/TClientEditClose.cpp) -------------------------------
    // The close decision over ModalResult; false keeps the form open (ModalResult back to 0).
    bool FormCloseQuery();
    // What a closing form does after the decision (the refresh on close, the window to close).
    virtual void FormClose();
    // Ends the edit with ModalResult: the close decision, then the modal dialog's end or the window's close.
    void CloseWithResult();
    void SaveBtnClick(QObject *Sender);
    void SaveToStoreBtnClick(QObject *Sender);
    void SendToStoreBtnClick(QObject *Sender);
    void RejectFromStoreBtnClick(QObject *Sender);
    void SaveActionExecute();
    void DeleteBtnClick(QObject *Sender);
    void ExportBtnClick(QObject *Sender);
    void CopyBtnClick(QObject *Sender);
    void UpdateObjectStatus(bool UseInitialStatus);
    void UpdateStatusImage(int Value);
    void DSDataChange(class TField *Field);
    int ObjectId() const { return FObjectId; }
    int ObjectStatusId() const { return FObjectStatusId; }
    void SetObjectId(int Value);
    void SetObjectStatusId(int Value);
    QString ObjectField, ObjectStatusField;
    bool PhysicalObjectField = false, ObjectStatusFieldIsProgCode = false;
    int DefaultObjectId = -1;
    bool SettingStatus = false, FStatusImageLocked = false;
    // ---- object activities (Client/edit/TClientEditActivities.cpp) -----------------------------------------
    // The activity menu (on ActivityBtn) and the header panel's buttons; counts its rebuilds.
    int ActivityMenuBuilds = 0;
    virtual void BuildActivityMenu();
    // What every build of the menu does: the menu and buttons from the activity rows of dataSet, put there
    // by fill (the application server's or the newer server's rule of which rows show); ActivityBtn shows
    // while the menu has items and, with hideButtonInViewMode, the form is not in view mode.
    void FillActivityMenu(TClientDataSet *dataSet, void (*fill)(TksDM &, TAddActivitiesEx &), bool hideButtonInViewMode);
    QMenu *ActivityMenu = nullptr;
    void EnsureActivityMenu();
    // The click of an activity's item or button (its Tag the activity).
    void ObjectActivityClick(QObject *Sender);
    // False keeps the menu closed: the focused control's exit check failed.
    bool ActivityMenuPopup();
    // The rounds DoAfterExecute "10"/"11" repeat an activity at most.
    static constexpr int kActivityRepeatLimit = 100;
    struct TActivityRunState
    {
        QObject *Sender = nullptr;
        QString DoAfterExecute, DoBeforeExecute;
        int Kind = -1;
        bool Result = false, NewData = false;
    };
    bool LocateFormActivity(int ksObjectActivityId, TActivityRunState &Run);
    int ActivityRequestSendType();
    QString RecordStatusText() const;
    bool RunActivityRound(int ksObjectActivityId, bool DoFormShow, bool External, const QString &Params,
                          TActivityRunState &Run);
    bool SendActivityRequest(int ksObjectActivityId, bool DoFormShow, TActivityRunState &Run);
    bool ActivityCycleHandled();
    // Kind 7: the view and record the activity names, in another edit form.
    void OpenActivityEdit(int Position, bool ShowModal);
    // Kind 10: the record copied into a new one; true when the new record is shown.
    bool CopyIntoNewRecord(int ksObjectActivityId, TActivityRunState &Run);
    // The record copied into a new one shown by the form (the activity's initial values applied); Fill
    // then writes into the new record while the activity is still the current object's.
    bool ShowCopyAsNewRecord(int ksObjectActivityId, const std::function<void()> &Fill);
    // Set, it stands for the copy's show: it gets Fill and says whether the copy was shown.
    std::function<bool(const std::function<void()> &Fill)> ShowCopyAsNewRecordStep;
    void ActivityAfterSteps(const TActivityRunState &Run);
    // Printing and previews (kinds 13, 14) and document generation (23) of the form, and the newer
    // server's form's report conversions; set, it runs them (true: carried out).
    std::function<bool(const QString &ProgCode, int Kind, QObject *Sender)> ActivityKindStep;
    // The main window's new screen window for a kind-22 activity (set while the main window exists).
    static inline std::function<void(QObject *Sender, int ksScreenId, const QStringList &RootFilterValues)>
            ActivityScreenOpener;
    class QLabel *StatusImage = nullptr;
    QWidget *StatusBevel = nullptr;

    // ---- refreshing the opener (Client/edit/TClientEditRefresh.cpp) ---------------------------------------------
    virtual void RefreshUnderlayingGrid();

    // ---- IksEditForm: the view and record it shows, as the reply interpreter reads them ------------------
    int EditViewId() const override;
    int EditRecordId() const override;
    bool EditIsInsert() const override;
    QObject *EditSenderForm() const override { return SenderForm.data(); }
    QString EditSetFieldValues() const override { return SetFieldValues; }

    // ---- the main window (Client/edit/TClientEdit.cpp) -------------------------------------------------------
    // Shows the form in a tab of the main window (or, ClassicView, as a window of its own); false without a
    // main window.
    bool ShowInMainWindow(bool ClassicView);
    // The main window is activating one of its tabs / re-organising a frame.
    static bool MainActivatingForm();
    static bool MainReorganizingFrame();
    // Whether the window is docked in the main window.
    bool InParentControl() const { return parentWidget() != nullptr; }

    // ---- field controls (Client/edit/TClientEditControls.cpp) ---------------------------------------------
    // The pop-up menus the controls get; the form's lifecycle fills them.
    QMenu *EditPopupMenu = nullptr, *MemoPopup = nullptr, *ImagePopup = nullptr, *BlobTextPopup = nullptr;
    // The handlers the control step wires (through the form's event filter where Qt has no event); the
    // enter and exit logic is in Client/edit/TClientEditFieldExit.cpp.
    void CompOnEnter(QWidget *Sender);
    void CompOnExit(QWidget *Sender);
    void CompClick(QWidget *Sender);
    void LinkEditDblClick(QWidget *Sender);
    void MailEditDblClick(QWidget *Sender);
    void LinkEditMouseDown(QWidget *Sender, QMouseEvent *Event);
    void MailEditMouseDown(QWidget *Sender, QMouseEvent *Event);
    void LinkEditMouseMove(QWidget *Sender, QMouseEvent *Event);
    void MailEditMouseMove(QWidget *Sender, QMouseEvent *Event);
    void ButtonMultiValueClick(QObject *Sender);
    void ButtonTabOnDemandClick(QObject *Sender);
    // Pops BlobTextPopup up below the button, the panel's "PopupComponent" as its pop-up component.
    void BlobBtnClick(QPushButton *Sender);
    // The component a pop-up menu was opened for.
    QPointer<QObject> PopupComponent;
    // The form's enter and exit handling of a field control (value checks, server checks, enciphering).
    virtual void CompEnter(QWidget *Control);
    virtual void CompExit(QWidget *Control, bool Check);
    // The first steps of every field exit (TClientEditFieldExit.cpp): a data edit's own exit check, the
    // value read, the highlight dropped, a check list's ticks and a trimmed masked text written, a rich
    // text's plain companion filled. False when the exit ends there: no field, a text the edit refuses, or
    // the value as it was on entering.
    bool BeginCompExit(QWidget *Control, QString &fieldName, TField *&field, QString &value);
    // The rest of a field exit once BeginCompExit found a changed value: the field's rules and checks, the
    // server's check. The newer server's form sends the change to its container instead.
    virtual void CompExitChanged(QWidget *Control, bool DoCheck, const QString &fieldName, TField *field, QString &value);
    // A rich-text field's companions on leaving it with a changed value (RichTextExitCompanions). The
    // newer server's form writes only the plain text with the placeholders and keeps its layers' texts.
    virtual void ExitCompanions(QWidget *Control, const QString &fieldName);
    // The value check of a field exit: false, after the box and with the focus sent back, when the value
    // breaks a rule (one box for the same message and text in a row).
    bool CheckExitValue(QWidget *Control, const QString &fieldName);
    // The fields of a tab on demand or the values of a multi-value field in a wizard window.
    virtual int Edit_TabOnDemand(QObject *Sender, bool OnlyOkBtn, bool PriorBtnEnabled, bool LastInput, bool DoSetFocus);
    virtual int Edit_MultiValue(QObject *Sender, bool OnlyOkBtn, bool PriorBtnEnabled, bool LastInput, bool DoSetFocus);
    // The detail grid's record number kept while field formats change (-1: no active detail grid).
    void ShraniPozicijoDetailGrida();
    void ObnoviPozicijoDetailGrida();
    int DetailGridPosition = -1;
    // Opens a link of a link or mail edit; unset, an http(s) or mailto: address goes to the desktop and
    // any other text is asked about first.
    std::function<void(const QString &Link)> OpenLinkStep;
    void OpenLink(const QString &Link);

    // ---- picture, file, text and route content (Client/edit/TClientEditContent.cpp) --------------------------
    // The pop-ups of pictures, file fields and memos with their actions; made with the form's actions.
    void MakeContentPopupMenus();
    // The picture pop-up: false (and the pop-up closed) when its component is no picture control.
    bool ImagePopupPopup();
    void Copy1Click();
    void Cut1Click();
    void Paste1Click();
    // The picture from a file: bitmaps, JPEG, PNG and GIF fields.
    void FileOpenBMPAccept(const QString &FileName);
    void FileOpenJPEGAccept(const QString &FileName);
    void FileOpen1Accept(const QString &FileName);
    void FileOpenGifAccept(const QString &FileName);
    void FileSaveAs1Accept(const QString &FileName);
    // The insert and save items: the dialog of the control's action, then its accept.
    void InsertPictureClick();
    void SavePictureClick();
    // File fields: the pop-up's enabling, import, export under the stored name, delete and open.
    void BlobTextPopupPopup();
    void FileOpenAccept(const QString &FileName);
    QString FileSaveAsBeforeExecute();
    void FileSaveAsAccept(const QString &FileName);
    void BlobPUvoziClick();
    void BlobPIzvoziClick();
    void BlobPBrisiClick();
    void BlobPOdpriClick();
    // Memo texts: the pop-up's enabling, print, save, the signature check and the syntax editor.
    void MemoPopupPopup();
    void NatisniVsebinoPupClick();
    void ShraniVsebinoPupClick();
    void VerifyXMLDSigPupClick();
    void UrediVsebinoPupClick();
    // The HTML copy of a rich-text field ("_HTML") with its pictures in the record's image folder; the
    // field keeps its former copy when writing fails.
    void SaveRichViewHTML(QWidget *Editor);
    void SaveRichViewHTML(const QString &DataField, const QByteArray &Document);
    // The document as XHTML, its pictures written as files of Prefix into Folder (data URIs without a
    // folder); raises when a picture cannot be written.
    static QString RichViewXhtml(const QByteArray &Document, const QString &Folder, const QString &Prefix);
    // A rich-text field's companions on leaving it: the plain text (with the placeholders its tags keep),
    // a report layer's XHTML, and the HTML copy of a document.
    void RichTextExitCompanions(QWidget *Control, const QString &FieldName);
    QAction *Copy1 = nullptr, *Cut1 = nullptr, *Paste1 = nullptr, *InsertPicture = nullptr, *SavePicture = nullptr,
            *BlobPOdpri = nullptr, *BlobPUvozi = nullptr, *BlobPIzvozi = nullptr, *BlobPBrisi = nullptr,
            *UrediVsebinoPup = nullptr, *NatisniVsebinoPup = nullptr, *ShraniVsebinoPup = nullptr,
            *VerifyXMLDSigPup = nullptr;

    // ---- report definitions made rich-text reports (Client/edit/TClientEditReportConversion.cpp) --------------
    // A new report definition of kind "8" from the edited band or Word report, shown unsaved.
    void ConvertReportToNewRVReport(int ObjectActivityId);
    // The sections of the converted twin ("_RV") brought back into the edited definition.
    void UpdateExistingReportNewRVReport(int ObjectActivityId);
    // What the conversion's syntax check found last: a broken marker or a duplicated hyperlink ("").
    QString ConversionSyntaxFinding;
    // Turns a Word template (".doc") into a ".docx" beside it; false when it could not. Unset, LibreOffice
    // does it (soffice on the PATH); without soffice the user is told and nothing changes.
    std::function<bool(const QString &DocFile, const QString &DocxFile)> WordToDocxStep;

    // ---- lists, combos, check boxes, lookups (Client/edit/TClientEditListFields.cpp) -------------------------
    // The pop-up menu of lookups without a key part; the lifecycle fills it.
    QMenu *LookupPopupMenu = nullptr;
    // Opens the linked record of an edit-record button's field.
    void EditLinkedRecordClick(QObject *Sender);
    // Whether the user may open records of the view from a lookup; Found: the view is known.
    bool CanEditViewByTableType(int ksViewId, bool &Found);
    bool CanEditView(int ksViewId);
    // A chosen combo entry, a clicked check box, a chosen radio button: the value into the field.
    void ComboChange(QObject *Sender);
    void CheckBoxClick(QObject *Sender);
    void RadioGroupChange(QObject *Sender);
    // A ticked box of kind 46 stays ticked: true when the click or the space was refused. These handlers
    // are in Client/edit/TClientEditRules.cpp.
    bool OneWayCheckBoxMouseDown(QObject *Sender);
    bool OneWayCheckBoxKeyDown(QObject *Sender);

    // ---- rich text, documents, PDF, XML and web fields (Client/edit/TClientEditDocumentFields.cpp) ---------
    // The field a wizard window shows the form for (JeZnotrajWizarda): its rich text gets the full toolbar.
    QString WizardPolje;
    // The compact editors' "Uredi" buttons and the rich edit toolbar's insert list (the lifecycle's).
    virtual void RichEditBtnClick(QObject *Sender);
    virtual void RichViewEditBtnClick(QObject *Sender);
    virtual void FillTemplateItemList(class TkRichNavigator *Navigator);
    // A document came into an editor: read-only editors take the form's colour.
    void RichViewLoadDocument(QObject *Sender);
    // The web-form field's browser and the record handed to it (the managed client owns the data set).
    QPointer<class TChromiumBrowser> Chromium;
    class TNetDataSet *NetDataSet = nullptr;
    // The page's requests of the web-form field (the lifecycle answers them).
    virtual void ChromiumEventCallback(QObject *Sender, const QString &EventId, const QString &Data,
                                       QString &ReturnDataTag, QString &ReturnData);

    // ---- control state (Client/edit/TClientEditControlState.cpp) -------------------------------------------
    void SetCompDataSource(QWidget *Control, TDataSource *Value);
    void SetCompEnabled(QWidget *Control, bool Enabled);
    void SetCompObligatoryColor(QWidget *Control, bool Optional);
    void SetDetailGridEnabled(const QString &Name, bool Value);
    void SetDetailGridVisible(const QString &Name, bool Value);
    QString ExpandFilterMacros(const QString &Text);

    // ---- tab pages at run time (Client/edit/TClientEditTabs.cpp) --------------------------------------------
    // The main-tab change: the detail grid of the tab, a tab the server fills, a whole-tab HTML field,
    // then stretching, anchors, PDF viewers and the first focus. Sender ePageControl: not the header case.
    virtual void DoOnePageControlChange(QObject *Sender, bool DoRefetchIfIndependent, bool TrySavePosition,
                                        bool DoSetFocus, int DetailFrame_TryRefreshOnlyThisId);
    // How often the main-tab change ran.
    int PageControlChangeRuns = 0;
    // The header-tab change: style 8 fills the form, otherwise the header is as high as its tab needs.
    void DoHeaderPageControlChange(bool DoSetFocusOnFirstControl);
    void ePageControlChange(QObject *Sender);
    void HeaderPageControlChange(QObject *Sender);
    // A change of tab is allowed when the focused control passes its exit check.
    bool ePageControlChanging();
    bool HeaderPageControlChanging();
    bool ciTestExit();
    // The show step again without a sender (tab conditions that read the active header tab).
    void praviFormShow();
    int FormShowRuns = 0;
    void FocusFirstComp(bool OnHeaderPageControl);
    void LoadTabPDFViewers(bool OnHeaderPageControl);
    void PageControlPopupMenuPopup(QTabWidget *Pages, const QPoint &At);
    // The wheel over a tab: the tab scrolls by 5 a step; a closed combo under the mouse keeps its value.
    void ScrollBoxMouseWheel(TEditScrollBox *Box, int WheelDelta, const QPoint &MousePos, bool &Handled);
    // Request 162: the data of an edit tab's detail grid (the reply's ClientData).
    QString GetEditTabLayoutData(int MasterPositionId, int MasterViewId, int EditTabViewId, int EditTabId,
                                 const QString &Connections);
    // Puts the detail grid over the active page, below the tab's fields when it has some.
    void PlaceDetailFrame();
    // The detail grid of a tab of grid style 1, 3, 4 or 7: made on first use (NewDetailFrame), set to the
    // style's kind and placed over the tab; null, the grid hidden, when the tab shows no grid.
    TGridFrame *PrepareDetailFrame(TTabInfo *info, int style);
    // The detail grid a tab makes on first use.
    virtual TGridFrame *NewDetailFrame(QWidget *parent);
    // The state of the tab a change shows; null when the change has nothing to do (no such tab, or an
    // independent grid's tab while not refetching).
    TTabInfo *TabToChange(int tabId, bool DoRefetchIfIndependent);
    // The opening of every tab change (logged under logName): counted; false, the change ending there,
    // while the form is not made yet or goes. headerCase: the header's tabs show and the change comes from
    // elsewhere.
    bool StartPageControlChange(QObject *Sender, const QString &logName, bool &headerCase);
    // Runs the request of a tab on demand (147) unless one is under way; false when one was.
    bool RequestTabOnDemand(const std::function<void()> &request);
    // The detail grid pointed at a tab: the request's detail view and layout from the tab's row in tabs,
    // its edit tab, the frame's ids and its master connections made empty.
    void PointDetailFrameAtTab(TGridFrame &frame, const TClientDataSet *tabs, int tabId);
    // A tab of fields: no detail grid in the request, the grid hidden; the field id a whole-tab HTML field
    // stands under (the box's Tag), 0 for none.
    int DropDetailGrid(const TTabInfo *info);
    bool Executing_EDIT_PAGECONTROLCHANGE = false;
    int DetailFrame_RecNo = 0;
    bool XMLBasedEdit = false;
    bool IsFromEdit = false;
    // Opened from a detail grid of an XML-based edit form (the grid's id is the form's GridId).
    bool IsFromXMLBasedEdit = false;
    QStringList XML_Indexes, XML_Datas;
    // The whole-tab HTML editor of a kind-32 tab.
    QPointer<class TkDBWebBrowser> WebBrowser;
    QPointer<class TkHtmlNavigator> HTMLNavigator;
    QMenu *PageControlPopupMenu = nullptr;
    class QAction *TranslateEditTabPup = nullptr, *Pokaivsepodatkezavihka1 = nullptr;

    // ---- translation and metadata pop-ups (Client/edit/TClientEditTranslation.cpp) -------------------------
    // The menus of field captions, inserted lines, texts after fields, the status and the toolbar; each
    // control carrying a metadata text gets its menu after every show.
    void MakeMetadataMenus();
    void WireMetadataMenus();
    void LabelPopupMenuPopup();
    void InsertLineMenuPopup();
    void TextAfterMenuPopup();
    void StatusImagePopupMenuPopup();
    void ToolbarMenuPopup();
    void TranslateEditTabPupClick();
    void TranslateEditDisplayLabelPupClick();
    void TranslateInsertLinePupClick();
    void TranslateTextAfterPupClick();
    void TranslateStatusCaptionPupClick();
    void TranslateViewSpecDescriptionPupClick();
    void TranslateViewSpecPickListPupClick();
    void TranslateSfkPickListPupClick();
    void ShowViewSpecPupClick();
    void MenuItem1Click();
    void Pokaivsepodatkezavihka1Click();
    void MenuItem2Click();
    void Pokaiirinoinviinookna1Click();
    // The clicked control's hint in the information box.
    void ShowControlHint(QObject *Sender);
    // The edit tab id of the page whose tab lies at At (the pages' coordinates); -1 when none.
    static int TabTagAt(const QTabWidget *Pages, const QPoint &At);
    QMenu *LabelPopupMenu = nullptr, *InsertLineMenu = nullptr, *TextAfterMenu = nullptr,
          *StatusImagePopupMenu = nullptr, *ToolbarMenu = nullptr;
    class QAction *TranslateEditDisplayLabelPup = nullptr, *TranslateViewSpecDescriptionPup = nullptr,
                  *TranslateViewSpecPickListPup = nullptr, *TranslateSfkPickListPup = nullptr,
                  *ShowViewSpecPup = nullptr, *TranslateInsertLinePup = nullptr,
                  *ShowViewSpecFromInsertLinePup = nullptr, *TranslateTextAfterPup = nullptr,
                  *ShowViewSpecFromTextAfterPup = nullptr, *TranslateStatusCaptionPup = nullptr, *MenuItem2 = nullptr,
                  *MenuItem1 = nullptr, *Pokaiirinoinviinookna1 = nullptr;
    // The page control and point of the last tab menu.
    QPointer<QTabWidget> PopupPages;
    QPoint PopupPagesAt;

    // ---- enabling, hints and server checks (Client/edit/TClientEditEnabling.cpp) ----------------------------
    // The view has at least one EditEnabledConstrFields text; the edited object's status checks constraints.
    bool EditEnabledConstrFieldsSo = false;
    bool CheckStatusConstraints = false;
    // The record's status's CheckViewSpecConstraints: 1 and 2 make the status constraints count for the
    // obligatory states, 3 switches the field checks off; 0 without a status.
    int StatusConstraintChecks() const;
    bool IsViewSpecEditEnabled();
    void SetMemoText(int ksViewId, QPlainTextEdit *Memo, int Lines, const QString &Formula);
    // F4 without Alt, F2 or Down click the component after Sender; true when it clicked.
    bool CompanionButtonKeyDown(QObject *Sender, QKeyEvent *Event);
    void LabelHintClick(QLabel *Sender);
    virtual void ButtonServerCheckClick(QObject *Sender);
    // Opens the route-map dialog for the master record's places and takes its length.
    virtual void OpenGoogleMaps();

    // ---- field enter and exit logic (Client/edit/TClientEditFieldExit.cpp) -----------------------------------
    // The baseline of the focused control taken again from the reloaded record (after a server request).
    void ReenterActiveComp();
    // The value when the control was entered or after its last accepted change; set when an exit sent the
    // focus back, so the next enter keeps that baseline and the message memory.
    QString OldCompValue;
    bool DoNotSet_OldCompValue = false;
    // The last check message shown and the control text it was shown for.
    QString OldEM, OldEMValue;
    // The control an exit last sent the focus back to (cleared by the exit test of commands).
    QPointer<QWidget> FocusBackControl;
    // The field name of a control of CompList ("" when it is none) and its field in the record.
    QString CompFieldName(const QObject *Control) const;
    class TField *CompField(const QObject *Control) const;
    // The control's value as enter and exit compare it: a data control's stored field text.
    QString CompValue(QWidget *Control) const;
    // The form's object activity (the activity step's); true when it ran.
    virtual bool DoObjectActivityClick(QObject *Sender, int ksObjectActivityId, bool DoFormShow, bool DoTestExit,
                                       bool External, const QString &Params);

    // ---- dependent field rules (Client/edit/TClientEditRules.cpp) -----------------------------------------------
    void ApplyEnableFields(const QString &FieldName, const QString &EnableFields, const QString &DisableFields, bool Always);
    void ApplyShowFields(const QString &FieldName, const QString &ShowFields, const QString &HideFields, bool Always);
    void ApplySetNullFields(const QString &FieldName, const QString &SetNullFields);
    void SetValueConstraint(QWidget *Control, bool HasControl, const QString &Constraint, const QString &FieldName);
    // True while a set-value rule runs (no rule starts inside another) and while a radio group writes.
    bool SettingValue = false;
    // While the set-value rules run, the exits they start leave the changed state to the run's end.
    bool DeferUpdateChanged = false, UpdateChangedPending = false;
    bool UpdatingRadio = false;
    // How many values the set-value rules wrote.
    int SetValueWrites = 0;

    // ---- toolbar, caption, keys and navigation (TClientEditToolbar.cpp, TClientEditCaption.cpp,
    //      TClientEditKeys.cpp) -----------------------------------------------------------------------------------
    // The show step's toolbar decision: the buttons by the edit-button tokens, the store context, the user's
    // level and the view's reports; then the actions, the OK picture and the captions.
    void ArrangeToolbar();
    // The edit-button list in capitals (the object's own when it has one) and whether a token is in it.
    QString EditButtonsList() const;
    bool HasEditButton(const QString &Token) const;
    bool ObstajaSEND = false, ObstajaCLOSE = false, FourEyesPrinciple = false, RestrictButtons = false;
    int EditButtonsType = 1;
    // The window's caption by the store and create/update activities, the view's titles, view mode and the
    // opening edit form; the main window's tab takes it.
    void SetEditCaption();
    // The record position of the opening grid before the hints of the up and down buttons.
    void UpdateNavigationHints();
    // The keyboard actions by name ("OkBtnAction", "SaveAction", ...), enabled with their buttons.
    QAction *EditAction(const QString &Name) const;
    void UpdateActionStates();
    // Every key of the form first: detail grid shortcuts, Enter and Escape by the view, F4, F7. True when
    // the key was used up.
    virtual bool FormKeyDown(QKeyEvent *Event);
    // Tab as the form's dialog key: whether the focus moves on to the next field.
    void CMDialogKey(QKeyEvent *Event);
    // Insert, duplicate, pick, previous and next record; the sender (a button or an action) tells which.
    virtual void UpBtnClick(QObject *Sender);
    // The navigator of a detail grid on an edit tab: its rows belong to the record, so Post saves the whole
    // form and Cancel cancels it; a changed record is saved before any other button and shown again after.
    void DetailNavigatorBeforeAction(QObject *Sender, TNavigateBtn Button);
    void DetailNavigatorClick(QObject *Sender, TNavigateBtn Button);
    // Puts the two behind the grid frame's own handling of its navigator.
    void BindDetailNavigator(TGridFrame &Frame);
    bool DetailNavigatorSaved = false;
    // The grid frame that opened the form; OpeningGrid only when its data set is open.
    TGridFrame *OpenerGrid() const;
    TGridFrame *OpeningGrid() const;
    // All floating-point exceptions masked while a page loads; the environment restored afterwards.
    void SetFPUControlWord();
    void RestoreFPUControlWord();
    bool DoChange8087CW = false;
    int Saved8087CW = 0;
    std::fenv_t Saved8087Env{};
    // ---- printing and previews (Client/edit/TClientEditPrint.cpp) ----------------------------------------
    // The report menus below the toolbar's buttons for the own record.
    virtual void PrintBtnClick(QObject *Sender);
    virtual void PreviewBtnClick(QObject *Sender);
    void EmailDocBtnClick(QObject *Sender);
    // After the exit check and a save: the view's reports for the own record, or for a foreign one (view
    // and position); one report runs at once, several pop up at ScreenPoint, none gives 752 or 749.
    virtual void ShowPreviewMenu(QObject *Sender, const QPoint &ScreenPoint, bool OwnRecord, int ksViewId,
                                 int ViewPosition);
    virtual void ShowPrintMenu(QObject *Sender, const QPoint &ScreenPoint, bool OwnRecord, int ksViewId,
                               int ViewPosition);
    void PreviewItemClick(QObject *Sender);
    void PrintItemClick(QObject *Sender);
    void EmailItemClick(QObject *Sender);
    // One report for one record (request 34, or 153 for a report the server prints), then the report
    // runner unless the server printed it; ResultFileName gets the file of print mode 4. The data module's
    // work request is left without the report, its print ids, fields, tables, tree id and global filters.
    virtual void DoPrintReport(int ReportPurpose, int PrintMode, int ksReportId, int ksViewId, int ViewPosition,
                               const QString &Language, QString &ResultFileName, const QString &ClientData);
    void PrintReport(int ReportPurpose, int PrintMode, int ksReportId, int ksViewId, int ViewPosition,
                     const QString &Language);
    void PrintOwnRecordReport(int ReportPurpose, int PrintMode, const QString &Language, int ksReportId);
    // Activity kinds 13 (print) and 14 (preview).
    void RunReportActivity(int Kind, QObject *Sender);
    // The shared report menu; its DesignInfo and Tag carry the foreign view and position (0 for the own).
    QMenu *PrintPopup = nullptr;
    QMenu *EnsurePrintPopup();
    // Foreign records fetched for a menu (tests).
    int ForeignFetches = 0;

    // ---- document generation (Client/edit/TClientEditDocuments.cpp) --------------------------------------
    // The view's document reports ("Izdelaj " and "Pripni  " items); one asks 715 first.
    void GenDocBtnClick(QObject *Sender);
    void GenerateDocumentItemClick(QObject *Sender);
    void AttachDocumentItemClick(QObject *Sender);
    // One exchange: 119 generates (the report rendered here, uploaded by 151 and stored in the documents
    // folder), 120 attaches (the server's download list only).
    void CallDocumentation(int ReportPurpose, int ksReportId, const QString &Language);
    // The main window activates the form of its tab; the tab takes the form's caption.
    void FormActivate();
    void SetMainTabCaption(const QString &Caption);
    // The lookup edits' pop-up: "Izprazni vsebino" only for an editable lookup.
    void LookupPopupMenuPopup();
    void MakeLookupPopupMenu();
    // Counts the Enter moves (the Tab of the form's focus chain) for the keys' tests.
    int EnterMoves = 0;
    std::vector<std::pair<QString, QAction *>> EditActions;
    void MakeEditActions();

protected:
    // Tells the main window's tab row that the form is gone.
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The events of field controls that Qt has no signal for (enter, exit, click, links, companion keys).
    bool FieldEvent(QObject *watched, QEvent *event);
    bool CheckBoxKeepChecked(QObject *Sender);
    // The tab bars' presses (the exit check before a change) and the wheel over a tab.
    bool TabEvent(QObject *watched, QEvent *event);
    void WatchTabChanges();
    void MakePageControlPopupMenu();
    void ShowTabFields(QObject *Sender, TTabInfo *Info, bool HeaderCase, bool DoSetFocus);
    void WholeTabHtmlField(TEditScrollBox *Box, const QString &FieldName);
    void FocusControl(QWidget *Control);
    TTabInfo *detailTab = nullptr;
    bool arrangingTabs = false;
    // Writes a value chosen in a list control and runs the field's exit logic.
    void WriteChosenValue(QWidget *Control, class TField *Field, const QString &Value);
    QList<QObject *> components;
    bool metricsSet = false;
    int FObjectId = -1, FObjectStatusId = -1;
    bool FUpdatingObject = false, FUpdatingObjectStatus = false;
    bool closeDecided = false;

    // The report menus' shared steps (Client/edit/TClientEditPrint.cpp).
    QPoint BelowToolbarButton(const char *Name) const;
    bool SaveBeforeReport();
    void ShowReportMenu(int ReportPurpose, const QPoint &ScreenPoint, bool OwnRecord, int ksViewId, int ViewPosition);
    void RunMenuItem(QObject *Sender, int ReportPurpose, int PrintMode);

    // The exit logic's steps.
    bool CipherExitValue(QWidget *Control, class TField *Field, int Kind, QString &Value);
    void FillLookupCompanions(QWidget *Control, const QString &FieldName);
    void ApplyChildFields(const QString &FieldName, const QString &ChildFields, int ViewId);
    void RefreshDependentCaptions(QWidget *Left, int ViewId);
    void SendFocusBack(QWidget *Control);
    // The steps of the construction pass, shared by its files.
    friend struct TEditBuilder;
    // The newer server's form repeats the exit logic's steps.
    friend class TClientEditNew;
};

// Whether the control accepts input now (the first matching class decides).
bool IsCompEditable(const QWidget *Control);
// The obligatory mark the form's colouring left on a control: 0 never coloured, 1 optional, 2 obligatory.
int ObligatoryMark(const QObject *Control);
// The colours of field controls (0x00BBGGRR).
inline constexpr unsigned kObligatoryColor = 0xF8E4D8, kLocalizableColor = 0xA7E2FF,
                          kLocalizableObligatoryColor = 0x75BAFF;

// A tab's scroll box: its widget holds the labels and controls at absolute positions and is at least
// as large as the box's view, so that anchored controls follow the box's size.
class TEditScrollBox : public QScrollArea
{
    Q_OBJECT

public:
    explicit TEditScrollBox(QWidget *parent = nullptr);
    // The parent of the tab's labels and controls.
    QWidget *Content() const { return content; }
    // The scroll ranges; 0 for none.
    void SetRange(int Horizontal, int Vertical);
    int HorzRange() const { return horzRange; }
    int VertRange() const { return vertRange; }
    // The view's size (what stretching fits to).
    int ClientWidth() const;
    int ClientHeight() const;
    void FitContent();
    // Runs after the box took its new size (the page control's resize handler of its form).
    std::function<void()> OnResize;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *content;
    int horzRange = 0, vertRange = 0;
};
