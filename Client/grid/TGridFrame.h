#pragma once

// The metadata-driven grid frame. One class, its members grouped by topic; each topic has its file:
//   class, components, hosting, menus and texts ...... Client/grid/TGridFrame.cpp
//   layout-difference lists and their codes ......... Client/grid/TGridFrameLayoutLists.cpp
//   column set-up from the view specifications ...... Client/grid/TGridFrameSetup.cpp
//   arrangement, tool panel and bottom tool bar ..... Client/grid/TGridFrameArrange.cpp
//   data request, reply loading, error panel ........ Client/grid/TGridFrameRefresh.cpp
//   quick find, quick filter, advanced SQL filter .... Client/grid/TGridFrameQuickFind.cpp
//   saved layouts: list, menu, save, work requests ... Client/grid/TGridFrameLayouts.cpp
//   record checks, formula fields, auto refresh ...... Client/grid/TGridFrameRecordChecks.cpp
//   filter objects and the filter panel ............. Client/grid/TGridFrameFilters.cpp
//   filter items of the request, existing filters ... Client/grid/TGridFrameFilterItems.cpp
//   master connections of dependent grids ........... Client/grid/TGridFrameMasters.cpp
//   linear tree loading ............................. Client/grid/TGridFrameTree.cpp
//   filter editing and change propagation ........... Client/grid/TGridFrameFilterEditing.cpp
//   column customisation, title-row record menu ..... Client/grid/TGridFrameColumns.cpp
//   filter menu and special values .................. Client/grid/TGridFrameFilterMenu.cpp
//   current-row change, detail refresh, counter ...... Client/grid/TGridFrameCurrentRow.cpp
//   minimizing in a screen window ................... Client/grid/TGridFrameMinimize.cpp
//   opening and closing groups ...................... Client/grid/TGridFrameGroups.cpp
//   tree nodes, the parent node, moving rows ........ Client/grid/TGridFrameTreeActions.cpp
//   keyboard, mouse, typing, fitting a column ....... Client/grid/TGridFrameKeys.cpp
// The newer server's frame TGridFrameNew (TGridFrameNew.h) has its topics beside these:
//   tables, grid context ............................ Client/grid/TGridFrameNew.cpp
//   context filters and the server's offer .......... Client/grid/TGridFrameNewFilters.cpp
//   column set-up from the load's schema ............ Client/grid/TGridFrameNewSetup.cpp
//   arrangement ..................................... Client/grid/TGridFrameNewArrange.cpp

#include "Client/controls/kCSDBGrid.h"
#include "Client/helpers/Request.h"
#include "Client/session/kSessionControls.h"
#include "Platform/dbctrls/DBNavigator.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QPainter;
class QRect;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPixmap;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolBar;
class QToolButton;
class TChromiumBrowser;
class TClientDataSet;
class TDataSet;
class IksGridEditHost;
class IksGridWizardHost;
class TDataSource;
class TkCSFooterControl;
class TkScheduler;
class TkPDFViewer;
class TkWebBrowser;
class TScheduler;
class TChart;
class TNameValueList;
class TXMLDocument;
class PCustomFilterInfo;
class PFilterInfo;
struct PContextInfo;

// Aggregate function codes of a layout's columns (Diff_AgregateFunction, the tags of the "Računaj" menu).
enum TAgregateFunction {
    afNone = 0, afSum = 1, afCount = 2, afCountDistinct = 3, afAverage = 4, afMinimum = 5, afMaximum = 6,
    afStdDev = 7, afStdDevPopulation = 8, afVariance = 9, afVariancePopulation = 10, afTranspose = 11,
    afTransposeWithSum = 12, afOpeningBalance = 13, afClosingBalance = 14, afBalanceKey = 15,
    afSumAndBalance = 16, afSumAndBalanceBySubtotals = 17, afSumOverDescendants = 18,
    afSumAndSumOverDescendants = 19, afBalance = 20, afBalanceBySubtotals = 21, afTransposed = 22,
    afTransposedWithSum = 23, afSumWithoutTransposition = 24,
};
// Whether the code turns the column's values into columns of their own.
bool IsTransposingFunction(int Code);
// Print-total codes of a layout's columns (Diff_FSum, the check items of the column print menu).
enum TPrintTotal {
    ptNone = 0, ptGrandTotal = 1, ptLeafTotal = 2, ptLastValue = 3, ptFirstValue = 4, ptSubtotalsOnly = 5,
    ptNewLine = 6, ptBarcode = 7,
};
// The code of a print-total value: its text before the first ":" and then before the first "=" (0 when
// that is no number): "1:abc" is 1.
int PrintTotalCode(const QString &Value);
// A listed column width: 10 when the text is no number.
int ListedDisplayWidth(const QString &Text);
// Localisation ids and default of the printed totals' texts.
inline constexpr int kPrintSummaryTextId = 1145;
inline constexpr int kPrintGroupByFooterTextId = 1146;

// What the data module reads of a grid frame. The frame's fields bear the same names as these
// operations, so the frame answers them through this base (TGridFrame.cpp).
class TGridFrameSessionLink : public IksGridFrame
{
public:
    int Current_ksScreenViewId() const override;
    int Current_ksScreenViewLayoutId() const override;
    int Current_ksLayoutId() const override;
    const QList<PCustomFilterInfo *> &Filters() const override;
    QString ViewCaption() const override;
    // The host's request document (the frame keeps none of its own); a null request without a host.
    const TXMLRequest &Request() const override;
};

// The metadata-driven grid of every screen, edit-form tab, data-set wizard and the info desk. The host
// sets the host-kind flags, calls AfterCreate, writes the ids and calls DoArrange; the frame takes its
// columns from the cached view specifications and reads and writes its host's request document.
class TGridFrame : public QWidget, public TGridFrameSessionLink
{
    Q_OBJECT

public:
    explicit TGridFrame(QWidget *parent = nullptr);
    ~TGridFrame() override;
    TGridFrame(const TGridFrame &) = delete;
    TGridFrame &operator=(const TGridFrame &) = delete;

    // ---- host kind (exactly one holds; the host sets them before AfterCreate) -------------------------
    bool IsMasterView = false;
    bool IsDetailView = false;
    bool IsSubDetailView = false;
    bool IsRightView = false;
    bool IsOnEdit = false;
    bool IsSubDetailOnEdit = false;
    bool IsOnWizard = false;
    bool IsOnDezaDizu = false;
    bool IsIndependentOnEdit = false;
    bool IsIndependentOnEditFF = false;
    TGridFrame *ParentFrame = nullptr;
    // The edit form and the data-set wizard that hold the frame (Client/grid/GridHost.h).
    IksGridEditHost *ParentEdit = nullptr;
    IksGridWizardHost *ParentWizard = nullptr;
    // The host that made the frame: a screen window, the main window, an edit form or the wizard (an
    // IksGridHost of GridHost.h). Set by AfterCreate from its sender when the host has not set it.
    QObject *Owner = nullptr;

    // ---- metadata ids of the arrangement (-1 none) -------------------------------------------------------
    int Current_ksProgramModuleId = -1;
    int Current_ksViewId = -1;
    int Current_ksDMxId = -1;
    int Current_ksScreenId = -1;
    int Current_ksLayoutId = -1;
    int Current_ksScreenViewId = -1;
    int Current_ksScreenViewLayoutId = -1;
    int Old_ksScreenViewLayoutId = -1;
    int Current_ksEditTabId = -1;
    QString Current_RefreshOnViews;
    QString Current_NavBtns;
    QString PrimaryIndexFields;
    QString CodeField;
    QString CaptionFields;
    QString IconFields;
    QString ViewCaption;
    QString FieldFor_SQL_GRUPIRANJE_DREVO;
    QString TreeIsLeafField;
    QString TreeNodeImgIndex;
    QString TreeLeafImgIndex;
    QString TreeImageIndexField;
    QString TreeSelectedIndexField;
    QString GridConvertFields;
    bool PrimaryIndexFields_Obstaja = false;

    // ---- arrangement and view settings ------------------------------------------------------------------
    int ShowSimpleFilter = 0;
    QString LastSearchedValue;
    QString LastSearchedField;
    bool AutoRefreshing = false;
    bool OneMoreAutoRefresh = false;
    bool FLayoutChanged = false;
    QString PrintPopup_PositionFieldId;
    quint16 Saved8087CW = 0;
    bool DoChange8087CW = false;
    QString FirstIndexField;
    bool CallFromAction = false;
    bool JeBilMouseDown = false;
    Qt::KeyboardModifiers GridShiftState;
    bool MovingColumns = false;
    QPoint MouseDownPoint;
    bool FrameCreated = false;
    // Set when the host starts freeing the frame (BeforeDestroy) and by the destructor: focus moving
    // between dying controls no longer reaches the host.
    bool Destroying = false;
    int OldTabControl_Height = 0;
    int OrigTabControl_Height = 0;
    bool OldTabControl_ClearTabs = false;
    int SchedulerItemSelected = -1;
    bool SchedulerPopup = false;
    bool NePreverjajDaJeAktivenGrid = false;
    QString GridEditFields;
    QString GridCheckBoxField;
    int AllowGridEdit_MultiSelectType = 0;
    int FrameType = 0;
    bool SimpleFilterAvailable = false;
    bool CommonPanelAvailable = false;
    bool SetTo_FrameMinimized = false;
    bool FrameMinimized = false;
    bool SpecialFrame_NeedsToBeRefreshed = false;
    bool Refreshing = false;
    int MouseRowIndex = -1;
    int MouseColumnIndex = -1;
    QString SQLFilter;
    bool GridWasAlreadyOpened = false;
    int DisplayType = 0;
    int ShowHint = 0;
    QString Hint;
    int ExecuteSQLOnStartUp = 1;
    int IgnoreRequiredFields = 0;
    int Print_Landscape = 0;
    bool IndependentFromMaster = false;
    bool FrameUpdDisabled = false;
    bool FrameInsDisabled = false;
    bool FrameDelDisabled = false;
    bool ShowInViewMode = false;
    bool ArrangingFrame = false;
    bool DoPasteFromClipBoard = false;
    QString PasteData;
    QString PasteIsLeaf;
    bool PasteSpecial = false;
    // Create and update actions, at most 20 characters each.
    QString Specific_Create_Action, Specific_Update_Action, Standard_Create_Action, Standard_Update_Action;
    QString Init_WizardInputs;
    QString Init_SetFieldNames;
    bool ForceUpdateDetail = false;
    QObject *FrameEdit = nullptr;
    int SynchronizeFilters = 0;
    int RootPositionId = -1;
    int LastRootPositionId = -1;
    int Lft = 0;
    bool TryToPreserveDetailTab = false;
    QString Current_Print_SummaryText;
    QString Current_Print_GroupByFooterText;

    // ---- lists the frame owns (made by AfterCreate, freed by BeforeDestroy) -------------------------------
    // Filters are PFilterInfo objects; the data module reads them through their base.
    QList<PCustomFilterInfo *> Filters;
    QList<PCustomFilterInfo *> KeepFilters_Filters;
    std::unique_ptr<TNameValueList> nnIconValues, nnShortCuts, nnDDListValues, nnFormulaFields, FilterAliasValues,
            KeepFilterAliases, ColorFields, ExtraLayoutSettingsField, MasterRecordConnections, CalcFields,
            Current_NavBtnActions;
    // The layout differences in force (their text form in TGridFrameLayoutLists.cpp).
    std::unique_ptr<TNameValueList> Current_Diff_AgregateFunction, Current_Diff_RequiredFields,
            Current_Diff_VisConstraintFields, Current_SVL_Diff_Visible, Current_Diff_DisplayFormat,
            Current_Diff_RangeValueAllowed, Diff_FilterPurpose, Diff_NegationAllowed,
            Current_SVL_Diff_RangeValueAllowed, SVL_Diff_FilterPurpose, SVL_Diff_NegationAllowed, Current_Diff_Caption,
            Current_SVL_Diff_Caption, Current_Diff_DisplayLabel, Current_Diff_DisplayWidth, Current_Diff_FSum,
            Current_Diff_FGroupBy, Current_SchedulerSettings, Available_Diff_FGroupBy, Current_Diff_SortFields;
    // The twenty lists above, in their order; entries are null before AfterCreate.
    std::vector<TNameValueList *> LayoutDiffLists() const;
    // The lists' names, in the same order.
    static QStringList LayoutDiffListNames();
    // The lists from the cached layout row and, when one is given, the screen-view layout row (whose
    // lists are the SVL ones); a column the cache lacks leaves its list empty. Also the printed totals'
    // texts and the views to refresh on.
    void FillLayoutDifferences(int ksLayoutId, int ksScreenViewLayoutId);
    // Without a layout: the column lists from the view's specifications.
    void FillLayoutDifferencesFromViewSpecs(int ksViewId);
    // Every list empty, and the views to refresh on.
    void ClearLayoutDifferences();
    // The name a layout list gives a field: without its qualifier, so that a transposed copy
    // ("2.Znesek") is found under the field's name.
    static QString LayoutColumnName(const QString &FieldName);
    std::unique_ptr<QPixmap> TempBitmap;

    // ---- protected in the class's own terms, public here for its hosts and tests ------------------------
    bool DefaultPrintingAvailable = false;
    bool SendEmailBtnVisible = false;
    bool GenDocBtnVisible = false;
    int ApplyFilterValues = 0;
    bool GetEmptyResult = false;
    QString OBJECT_INSTANCE_ID_FIELD, OBJECT_INSTANCE_VIEWID_FIELD;
    int OBJECT_INSTANCE_ReportsFrom = 0;
    int xOBJECT_INSTANCE_ActionsFrom = 0;
    QString xOBJECT_INSTANCE_ActionsFrom_Field;
    int Old_KeepFilters = 0;
    int KeepFilters = 0;

    // ---- views of the special, scheduler and chart frames (made when first shown) -----------------------
    TkScheduler *kScheduler = nullptr;
    TkPDFViewer *pdfViewer = nullptr;
    TkWebBrowser *WebBrowser = nullptr;
    TChromiumBrowser *ChromiumBrowser = nullptr;
    QPlainTextEdit *FileURLMemo = nullptr;
    TScheduler *Scheduler = nullptr;
    TChart *Chart = nullptr;

    // ---- components ---------------------------------------------------------------------------------------
    TkCSDBGrid *Grid = nullptr;
    TkCSFooterControl *CSFooterControl = nullptr;
    QLabel *ErrorLabel = nullptr;
    QPushButton *ErrButton = nullptr;
    TDataSource *DataSource = nullptr;
    std::unique_ptr<TClientDataSet> ClientDataSet;
    std::unique_ptr<TClientDataSet> GridClientDataSet;
    QWidget *FilterPanel = nullptr;
    QScrollArea *FilterFPanel = nullptr;
    QWidget *CommonToolPanel = nullptr;
    QToolButton *LayoutBtn = nullptr, *PreviewBtn = nullptr, *PrintBtn = nullptr, *GenDocBtn = nullptr,
                *SendEmailBtn = nullptr;
    QComboBox *SimpleFindL = nullptr, *SimpleFilterL = nullptr, *SimpleFind = nullptr, *SimpleFilter = nullptr;
    QToolButton *SimpleFindBtn = nullptr, *SimpleFilterKindBtn = nullptr;
    QPushButton *SimpleFilterBtn = nullptr;
    QCheckBox *SQLFilterCB = nullptr;
    QLabel *SQLFilterL = nullptr;
    QToolButton *ShowHideFrameBtn = nullptr;
    QWidget *ButtonsPanel = nullptr;
    QWidget *GridBottomPanel = nullptr;
    QLabel *RecordNumberLabel = nullptr;
    TDBNavigator *Navigator = nullptr;
    QToolBar *GridBottomToolBar = nullptr;
    QToolButton *MoveUpDownBtn = nullptr, *MoveUpBtn = nullptr, *MoveDownBtn = nullptr, *SelectBtn = nullptr,
                *SelectAllBtn = nullptr, *DeselectAllBtn = nullptr;
    // The menus; their items are actions named as the items are, carrying their Tag (TGridFrame.cpp).
    QMenu *PopupMenu = nullptr, *SysLayoutPopup = nullptr, *FilterPopup = nullptr, *PanelPopup = nullptr,
          *PrintPopup = nullptr, *LayoutBtnMenu = nullptr, *GroupByPopupMenu = nullptr, *LayoutPopup = nullptr;
    QTimer *AutoRefreshTimer = nullptr;
    QTimer *ShowDetailTimer = nullptr;
    // The menu item of that name, in any of the frame's menus; null when there is none.
    QAction *MenuItem(const QString &Name) const;
    // The Tag an item carries (0 when it has none).
    static int ItemTag(const QAction *Item);

    // ---- hosting ------------------------------------------------------------------------------------------
    // Reading and writing go to the host's request: the edit form's, the wizard's, the main window's
    // info desk request or the screen window's, by host kind. Without a host nothing is written.
    IXMLRequest GetRequest() const;
    void SetRequest(const IXMLRequest &Value);
    bool LayoutChanged() const { return FLayoutChanged; }
    void SetLayoutChanged(bool Value);
    // The owner is a screen window serving as a drop-down chooser.
    bool GetOwnerDDMode() const;
    bool IsAutoRefreshForbidden() const;
    // The server notifier's state on the record counter: "STARTED" green, "STOPPED" red.
    void SetNotifyStatus(const QString &Status);
    void ErrButtonClick();
    // The refresh button of the tool row.
    void SimpleFilterBtnClick();

    // ---- virtual operations, in their slot order ------------------------------------------------------
    // Insert, edit and delete go through the record editor, refresh reloads; every button it handles ends
    // in EAbort, so the navigator's own action never runs (TGridFrameNavigator.cpp).
    virtual void NavigatorBeforeAction(QObject *Sender, TNavigateBtn Button);
    // A deletion on a record edit form goes with the form's record (request 33); false when the server
    // refused it, and the rows come back.
    virtual bool SendEditFormDeletion(const QStringList &DeletedKeys);
    virtual void DoFilterChanged(PFilterInfo *FilterInfo);
    virtual void EditFilterValue(QObject *Sender);
    // A bare filter of one view-specification row, appended to Filters: no controls, no settings.
    PFilterInfo *CreateFilter(int ksViewSpecId);
    // Arranges the frame for the view, layout and screen view named in the host's request, then loads the
    // data. So far it records its arguments.
    virtual void DoArrange(TXMLDocument *NewRequest, bool CompleteReset, bool GetDataFromTreeNode, bool TrySavePosition,
                           PContextInfo *ContextInfo, int TryRefreshOnlyThisId, bool TreeViewChange,
                           bool ScreenViewLayoutChange);
    // The latest calls of an operation, for the hosts' and tests' checks: at most kKeptCalls, the oldest
    // dropped, so a long-running frame does not grow with every arrangement.
    template <typename T> class TRecentCalls
    {
    public:
        static constexpr size_t kKeptCalls = 64;
        void push_back(const T &Call)
        {
            if (calls.size() == kKeptCalls)
                calls.pop_front();
            calls.push_back(Call);
        }
        size_t size() const { return calls.size(); }
        bool empty() const { return calls.empty(); }
        void clear() { calls.clear(); }
        const T &operator[](size_t i) const { return calls[i]; }
        const T &back() const { return calls.back(); }
        auto begin() const { return calls.begin(); }
        auto end() const { return calls.end(); }

    private:
        std::deque<T> calls;
    };
    struct TArrangeCall
    {
        TXMLDocument *NewRequest;
        bool CompleteReset, GetDataFromTreeNode, TrySavePosition;
        PContextInfo *ContextInfo;
        int TryRefreshOnlyThisId;
        bool TreeViewChange, ScreenViewLayoutChange;
    };
    TRecentCalls<TArrangeCall> ArrangeCalls;
    // Writes the frame's part of the request, sends it and loads the reply. So far it records its call.
    virtual bool xDoRefreshDataSet(bool CreateFilters, int ActAsTreeExpandId, bool TrySavePosition,
                                   int TryRefreshOnlyThisId, bool TryRefreshOnlyCurrentRecord, bool ResetFilters,
                                   bool SortFieldsReseted, int kuaRequestTypeId, bool RefreshedByUser,
                                   bool ResetFiltersWithSQL, PContextInfo *ContextInfo, int TrySavePosition_UseThisId);
    struct TRefreshCall
    {
        bool CreateFilters;
        int kuaRequestTypeId;
        bool RefreshedByUser;
        bool ResetFiltersWithSQL = false;
        bool SortFieldsReseted = false;
    };
    TRecentCalls<TRefreshCall> RefreshCalls;
    bool DoRefreshDataSet(bool CreateFilters, bool RefreshedByUser);
    // Dresses the table's fields from the view specifications and the layout differences in force
    // (TGridFrameSetup.cpp). The three flags are for the newer server's frame.
    virtual void SetupDataSet(TClientDataSet *DataSet, bool CreateFilters, bool DoApplyOverrides, bool DoChangeIndex);
    // ---- set-up steps both frames share (TGridFrameSetup.cpp) ----
    // The field of that name, else its numbered copies "1.", "2.", ... up to the first missing number and
    // then "999."; none when neither the name nor "1." of it exists.
    static std::vector<TField *> FieldWithCopies(TClientDataSet *DataSet, const QString &Name);
    // Step 1 of a set-up: pick lists, grid editing, the table's aggregates, formula and colour fields cleared.
    void ResetSetup(TClientDataSet *DataSet);
    // Both frames' set-ups run in one: the session checked, the table's controls off and the set-up reset
    // when it starts; Finish turns the controls on and writes the time to the timing log, and a set-up that
    // raised turns them on as it leaves.
    class TSetupRun
    {
    public:
        TSetupRun(TGridFrame &Frame, TClientDataSet *DataSet);
        ~TSetupRun();
        TSetupRun(const TSetupRun &) = delete;
        TSetupRun &operator=(const TSetupRun &) = delete;
        void Finish();

    private:
        TClientDataSet *dataSet;
        qint64 started;
        bool controlsDisabled = true;
    };
    // A layout's prefix entry ("name*"): every field whose name starts so is shown under value (for
    // "LEAVEORIGINAL" its name without the prefix), with the entry's width and format.
    void ApplyPrefixLayoutEntry(TClientDataSet *DataSet, const QString &entry, const QString &value,
                                const QHash<QString, QString> &widths, const QHash<QString, QString> &formats);
    // The layout's titles in order (Current_Diff_DisplayLabel): each prefix entry applied, then each entry
    // with its title handed to step, which orders the columns.
    void WalkLayoutTitles(TClientDataSet *DataSet, const QHash<QString, QString> &widths, const QHash<QString, QString> &formats,
                          const std::function<void(const QString &entry, const QString &value)> &step);
    // Every filter's value counts as sent (the set-up's step once the values are shown).
    void MarkFiltersExecuted();
    // The filter of a field takes the field's kind and pick lists where they changed (the pick lists
    // count only for a filter that takes its values from them), its display text worked out again.
    void TakeFilterFieldKind(const QString &FieldName, int Sfk, const QString &PickList, const QString &PickValues);
    // The request's transposed fields (field name, caption), in order.
    std::vector<std::pair<QString, QString>> RequestTransposedFields() const;
    // A lookup companion ("__C", "__A", "__T", "__I" in any case) or a linear tree's working field: never shown.
    static bool IsCompanionField(const QString &Name);
    // The layout's totals and groupings on the table's fields and their numbered copies: table aggregates
    // and footer entries (686, 687, 688 on failure); whether a footer is needed.
    bool SetupTotals(TClientDataSet *DataSet, QStringList &CustomAggregates);
    // The layout's formats of the fields that no description covers: date-time fields take the format with
    // its variables resolved, numeric ones expanded, the rest as edit mask.
    void ApplyLayoutFormatsOfUndescribed(TClientDataSet *DataSet, const std::function<bool(const QString &)> &Described);
    // The grid's options, columns and footer after a set-up; aggregates are switched on.
    void FinishSetup(TClientDataSet *DataSet, TDBGridOptions Options, const QStringList &CustomAggregates,
                     bool FooterNeeded);
    // ---- cell texts ----------------------------------------------------------------------------------------
    // The shown text of a field of the row being read: its pick-list caption, a mask for enciphered text
    // (draw kind 2) unless the user revealed that one value, else its display text. Set-up binds it as
    // the field's text event of those draw kinds, so no painter shows enciphered text in clear.
    QString CellText(TField *Field) const;
    // Shows the enciphered value of the field in the current row (by its key) in clear; any other
    // value stays masked. A new set-up masks it again.
    void RevealValue(const QString &FieldName);
    QString RevealedField;
    QString RevealedKey;
    // The text typed into a grid-edited field, stored by its field kind.
    static void GridEditSetText(TField *Field, int ksSfkId, const QString &Text);

    // Captions, hints and images of the frame's buttons, once after creation; again on a live frame it
    // empties the lists and frees the filters.
    void AfterCreate(QWidget *Host);
    // Frees what the frame made, before the host goes.
    virtual void BeforeDestroy(QWidget *Host);
    // Without a sender: the quick-filter operator goes back to its default.
    void SimpleFilterKindBtnClick(QObject *Sender);
    // The periodic refresh (the messages pane's notification callback); re-entry does nothing.
    void DoOnAutoRefresh();
    // How often DoOnAutoRefresh ran a refresh.
    int AutoRefreshCount = 0;
    int SimpleFilterKind = 0;

    // ---- navigator actions (TGridFrameNavigator.cpp) -------------------------------------------------------
    // The button's name in the screen view's action table ("First" ... "Refresh"); empty for Post, Cancel.
    static QString NavigateBtnName(TNavigateBtn Button);
    // The object activity of the action code for the current row's object, else the view's default
    // object's (with actions from both views, the frame's view is tried second); an English error box when
    // there is none.
    void RunNavigatorActionCode(QObject *Sender, const QString &Code);
    // The parent form's request 142 with the edit tab's UpdateMasterCalcFields (independent tabs only).
    void RunUpdateMasterCalcFields();
    // The position and insert flag of the frame's level in the host's request.
    void SetLevelPosition(int Position, bool IsInsert);
    // The current row's key; with Warn a missing key field is told (622) and aborts.
    int CurrentRowKey(bool Warn) const;
    void NavigatorInsert();
    void NavigatorEdit();
    // Deletes the selected rows (or the current one) after the question and sends the change log with the
    // level's request (7, 8, 132); a refusal brings the rows back.
    void NavigatorDelete();

    // ---- object activities (TGridFrameActions.cpp, TGridFrameActivityKinds.cpp) ---------------------------
    // Runs an object activity on the frame's current or selected rows: constraints when asked, the edit
    // form's save, the kind, the request in the host's document (or a private copy) sent and put back, and
    // the refresh or repetition its after-execute code asks for. External (the page bridge) sends no
    // selected rows.
    virtual void xObjectActivityClick(QObject *Sender, int ksObjectActivityId, bool CheckConstraints,
                                      const QString &InitialParams, bool External);
    // Runs the object activity whose id is the sender's "Tag" property (a menu item or a button) on the
    // current record, constraints unchecked; nothing for -1 or another sender.
    void ObjectActivityClick(QObject *Sender);
    // Every activity a run was started for, in order (the run's first step).
    std::vector<int> ObjectActivityCalls;
    // The state of one run, across its passes.
    struct TActivityRun
    {
        QObject *Sender = nullptr;
        int ObjectActivityId = -1;
        QString InitialParams;
        bool IsFromExternal = false;
        bool GenerateNewRequest = false;
        std::unique_ptr<TXMLDocument> PrivateDoc;
        IXMLRequest PrivateRequest;
        int RunAsView = -1, RunAsPosition = -1, RunAsModule = -1;
        QString SavedMasterView, SavedDetailView;
        int SavedEditContextView = -1;
        QString SavedEditContextPosition, SavedEditContextInsert;
        QString SavedRequestType;
        QString SavedOverrides;
        TDataSet *NestedMaster = nullptr;
        QString NestedFieldName;
        QString ParentNodeCaption;
        int RequestModule = -1;
        int Passes = 0;
        ~TActivityRun();
    };
    // The request document the run writes: its private copy once made, else the host's (null without one).
    IXMLRequest *ActivityRequest(TActivityRun &Run);
    // Makes the activity current in the data module's table; false when it is not there.
    static bool LocateActivity(int ksObjectActivityId);
    // The current activity's column as text; empty when the table lacks it.
    static QString ActivityText(const char *Column);
    // RequestSendType of the current activity: 2 under the session's four-eyes principle when the activity
    // asks for it ("1") or leaves it to a view that supports it ("2" and the view's "1"); else 1.
    int ActivityRequestSendType() const;
    // What a pass of the run does next.
    enum class TPassEnd { End, Complete, Repeat };
    TPassEnd RunActivityPass(TActivityRun &Run, bool CheckConstraints);
    // Puts the request document back after a sending attempt, successful or not.
    void PutActivityRequestBack(TActivityRun &Run, IXMLRequest &Request);
    // Whether the reply holds a handled message of type 49 (the repeated activity is done).
    static bool ActivityCycleDone(const IXMLRequest &Request);
    // A repeated activity asks whether to go on after every this many passes.
    static constexpr int kActivityPassQuestion = 50;
    // The client-side kinds: whether the run goes on to the server.
    enum class TKindResult { EndRun, GoOn };
    TKindResult RunActivityKind(TActivityRun &Run);
    // The view the RunAs rule names for the current activity and row; -1 for none. Without the
    // RunAs_ksViewId_Field column the RunAs_ksViewId value, unless FieldOnly.
    int ActivityRunAsView(bool FieldOnly) const;
    // Reports of kinds 13 and 14 (the grid's and the row's printouts) and the report buttons' clicks that
    // kinds 13 and 23 make (TGridFramePrinting.cpp).
    virtual void RunGridReport(int ReportPurpose, bool Preview, int ksReportId);
    virtual void RunRowReport(int ReportPurpose, bool Preview, int ksReportId, const QString &Language,
                              const QString &FieldName);
    virtual void PrintBtnClick(QObject *Sender);
    virtual void PreviewBtnClick(QObject *Sender);

    // ---- printing, export and scripts (TGridFramePrinting.cpp) ---------------------------------------------
    // The report menu of a report button (its Tag: 0 print, 1 preview, 2 e-mail, 3 documents) for the view
    // (-1 the frame's own, by OBJECT_INSTANCE_ReportsFrom) and, for another view, the row field holding
    // its record's id. FillOnly builds PrintPopup without showing or running it. The number of its items.
    virtual int ShowPreviewMenu(QObject *Sender, QPoint Point, int ViewId, const QString &FieldName, bool FillOnly);
    int ShowPrintMenu(QObject *Sender, QPoint Point, int ViewId, const QString &FieldName);
    // The report handlers of the menus' items (the item's Tag is the report id).
    void PrintGridReportClick(QObject *Sender);
    void PreviewGridReportClick(QObject *Sender);
    void SendGridReportClick(QObject *Sender);
    void PrintEditReportClick(QObject *Sender);
    void PreviewEditReportClick(QObject *Sender);
    void SendRowReportClick(QObject *Sender);
    // A grid report through the screen window's printout (TGridScreenHost::PrintIt), frames by host.
    void PrintGridReport(int ReportPurpose, int PrintMode, int ksReportId, QString &ReportFileName,
                         const QString &DocData);
    // The print request (34, or 153 when the server prints) of the selected rows, in packets of the
    // "PRNPackQty" variable when printing, each followed by the report.
    void PrintReportForSelectedRows(int ReportPurpose, int PrintMode, int ksReportId, const QString &Language,
                                    QString &ReportFileName, const QString &FieldName, const QString &DocData,
                                    int ViewId);
    void IzvozPupClick(QObject *Sender);
    void IzvoziPupAndOpenClick(QObject *Sender);
    // The default name of an export: the layout's caption (empty when the layout is missing), else the view's.
    QString GetExportCaption();
    void ScriptPupClick(QObject *Sender);
    // The menu's report submenus get their handlers; the record menu's export and script items.
    void ConnectPrintingItems();
    // The record menu's report submenus: the handlers of a purpose's grid and row reports.
    void ReportHandlers(int ReportPurpose, std::function<void(QObject *)> &GridOnClick,
                        std::function<void(QObject *)> &OnClick);
    // The menu a report button opens at; tests read it.
    QPoint PrintPopupPoint;
    bool ShowingPrintMenu = false;

    // ---- copy and paste of records (TGridFrameClipboard.cpp) ------------------------------------------------
    // "Kopiraj" and "Izreži" (Sender tells which): copy on a screen asks the server (38), otherwise and for
    // cut the list is built here; the list goes on the clipboard as text.
    void CopyPupClick(QObject *Sender);
    // "Prilepi" and "Posebno lepljenje ...": inserts prefilled from the copied records, the server's copies
    // (129), or the cut records moved under the current row's parent (13, 14, 133).
    void PastePupClick(QObject *Sender);
    void ConnectClipboardItems();
    // name=value lines of MasterRecordConnections resolved against the master record, for special paste.
    QString PasteMasterRecordValues();

    // ---- documents from the grid (TGridFrameDocuments.cpp) -------------------------------------------------
    void GenerateDocumentClick(QObject *Sender);
    void AttachDocumentClick(QObject *Sender);
    void SaveReportAsDocumentClick(QObject *Sender);
    // Registers a document of the report (purpose 3 generate, 4 attach) for the current or selected rows,
    // produces and uploads its file (or ReadyFile), places it in the documents or temporary folder and opens it.
    void GenerateRowDocument(int ReportPurpose, int ksReportId, const QString &Language, const QString &VisibleFieldsText,
                             int ViewId, const QString &FieldName, const QString &ReadyFile);
    // The report as a file (print mode 4); the file's name in FileName.
    void BuildReportDocumentFile(int ReportPurpose, const QString &Language, int ksReportId, bool RowReportsAllowed,
                                 const QString &FieldName, IXMLRequest &Request, QString &FileName);

    // ---- tick cells and dependent field rules (TGridFrameTicks.cpp) --------------------------------------
    // Writes the tick of the current row (toggle, or Value with HasValue), or runs the column's activity
    // instead; keeps a single-tick column to one ticked row; then the column's rules. The caller has made
    // the column's view specification current.
    void SetCheckCellValue(int Column, bool HasValue, const QString &Value);
    // Applies the current view specification's EditSetNullFields to the current row: fills (Reset false)
    // or resets the fields its lines name.
    void ApplyEditSetNullFields(bool Reset);
    // The tick (or the column's activity) on the current row, then its rules.
    void ApplyTickToRow(TField *Field, bool HasValue, const QString &Value);
    // One alternative of a rule's value; sets MakeNonNegative for "ABS".
    QString EvaluateRuleAlternative(const QString &Alternative, bool &MakeNonNegative);

    // ---- arrangement (TGridFrameArrange.cpp) --------------------------------------------------------------
    // Shows, sizes and places the tool row's controls; the quick-filter group wraps to a second row when
    // the panel is too narrow (never in a chooser).
    void ArrangeCommonToolPanel();
    void CommonToolPanelResize();
    void FilterPanelResize() {}
    // The bottom tool bar's buttons share its width beside the record counter.
    void GridBottomPanelResize();
    // The layouts the layout button offers for the view in force (the layout menu's count).
    virtual int CountAvailableLayouts();
    // The rows of the tool row after the last arrangement (1 or 2; 0 when nothing is placed).
    int CommonToolPanelRows = 0;
    // The width the bottom tool bar's buttons got last.
    int GridBottomButtonWidth = 0;
    // Navigator texts that name buttons; the layout button's glyph (27 several layouts, 29 one).
    int LayoutBtnGlyph = -1;
    // ---- arrangement steps both frames share (TGridFrameArrange.cpp) ----
    // The sort list rebuilt from the current view's "SortFieldActive", "SortFieldDescending" and
    // "SortOnTreeIsLeaf".
    void RebuildSortFromView(const TClientDataSet *View);
    // Frees the filters and their controls; with KeepFilters 1 or 2 (and no tree-view change) the user's
    // shown changes go into KeepFilters_Filters first.
    void ClearFiltersKeepingChanged(bool TreeViewChange);
    // The layout button's glyph, colour tag and visibility by the number of layouts offered.
    void ApplyLayoutBtnGlyph(int Layouts, bool Shown, bool Forced);
    // The module and screen from the request, the frame's screen view written into it for its level; with
    // GetDataFromTreeNode the root position of the screen window's node (-1 without one).
    void ReadArrangeRequest(const TXMLBody &Body, bool GetDataFromTreeNode);
    // The first steps of both frames' arrangements: the request read; a document or web frame forgets its
    // view and arranges its special frame instead (true, the arrangement ends there).
    bool StartArrange(const TXMLBody &Body, bool GetDataFromTreeNode);
    // The located view's display settings both frames' arrangements read: display type, hint, the object
    // instance's fields and where its reports and actions come from (the layout's, when it sets them), the
    // start-up query, review and print orientation.
    void TakeViewSettings(const TClientDataSet *view, TClientDataSet *layout, int newLayoutId);
    // The located view's key and tree fields both arrangements read (primary index, code, captions, the
    // linear tree's leaf and images, the caption), the tree's image fields and the empty-result mark reset.
    void TakeViewFields(const TClientDataSet *view);
    // The quick filter and find emptied, the SQL filter off (its check box's Tag 1 until the view is read),
    // no paste pending, the e-mail and document buttons shown.
    void ResetToolRowForArrange();
    // The tool row's glyphs, set at the end of an arrangement.
    void ApplyToolGlyphs();

    // ---- data request and loading (TGridFrameRefresh.cpp) -------------------------------------------------
    bool DoRefreshDataSet(bool CreateFilters, bool RefreshedByUser, int ActAsTreeExpandId, bool TrySavePosition,
                          bool ResetFilters, bool SortFieldsReseted, int kuaRequestTypeId, bool ResetFiltersWithSQL,
                          PContextInfo *ContextInfo, int TryRefreshOnlyThisId);
    // How the last refresh ended; a shown error still returns true, so layout saving reads this.
    // NotCurrent: the refresh failed and the earlier rows stay, marked as not current.
    enum class TRefreshOutcome { None, Loaded, ErrorShown, NotCurrent, Stopped, NothingSent };
    TRefreshOutcome LastRefreshOutcome = TRefreshOutcome::None;
    // The sort text of the request: grouping lines first, then the sort lines.
    QString SortFieldsText();
    // The visible-fields text of the request: the labelled fields the screen-view layout does not hide.
    QString VisibleFieldsText() const;
    // The request type of this frame's level (2 master, 131 subdetail, 116 info desk, 3 any other).
    int LevelRequestType() const;
    // Keeps and finds the current row by the values of the kept filter aliases.
    void StoreFilterAliasValues(bool Clear);
    bool LocateByFilterAliasValues();
    // The grid is hidden and the error's text shown in its place, with the refresh button on screens.
    void ShowErrorPanel(const QString &Text);
    // The earlier rows kept under the note that they are not current (a refresh that failed on the way).
    void ShowNotCurrent(const QString &Text);
    // The details of this frame show nothing: their master's rows are gone.
    void ClearDetailFrames();
    // The quick-filter and quick-find column lists from the grid's columns.
    void RebuildQuickSearchLists(bool CreateFilters);
    // ---- steps both frames' loads take (TGridFrameLoadSteps.cpp) ------------------------------------------
    // Whether the row Id alone may be asked again: online, a screen grid with its key field, a display
    // outside 2 to LastListedDisplay, and neither its layout nor its view a fixed SQL.
    bool SingleRowRefreshAllowed(int Id, int LastListedDisplay) const;
    // The lists a load fills anew (the groupable fields unless a layout is saved, the icon values) emptied;
    // with CreateFilters the quick filter and find too.
    void ResetForLoad(bool CreateFilters, bool LayoutSave);
    // Sends a load's request; false when that ends the load, with its result in Result: the exchange
    // stopped (false), or a layout's save, which loads nothing (true).
    bool SendLoadRequest(IXMLRequest &Request, bool LayoutSave, bool &Result);
    // GridWasAlreadyOpened from the context when filters are made (a master only after its sort was reset),
    // then GetEmptyResult by ExecuteSQLOnStartUp: 0 and 2 load nothing until the user or an earlier load asks.
    void DecideEmptyResult(bool SingleRow, bool RefreshedByUser, bool CreateFilters, bool SortFieldsReseted,
                           const PContextInfo *ContextInfo);
    // The context's position and record number for the frame's level.
    void ContextPosition(const PContextInfo &ContextInfo, int &Key, int &RowNumber) const;
    // The request's filter item that asks for the row with the key Id alone.
    void AddSingleRowFilterItem(const TXMLBody &Body, int Id);
    // The grouped displays (3-5) after a load: the shown rows' filter, the totals and the group fields the
    // rows can group by in Available_Diff_FGroupBy, and in display 5 the group fields but the first hidden.
    void ApplyGroupedRows();
    // Events of the table (it has no provider, so the first three are raised by nothing here).
    void ClientDataSetBeforeGetRecords();
    void ClientDataSetBeforeApplyUpdates();
    void ClientDataSetBeforeClose();
    void ClientDataSetAfterClose();
    // The info desk keeps at most this many of the rows it received, the newest (a setting).
    int InfoDeskRowLimit = 10000;

    // ---- quick find and quick filter (TGridFrameQuickFind.cpp) --------------------------------------------
    // Moves the table to the next row whose value in the chosen column begins with the typed text.
    void SimpleFindBtnClick(QObject *Sender);
    // Enter or F3 in the find box and Enter or F5 in the filter box act as their buttons; true when taken.
    bool SimpleFindKeyDown(int Key);
    bool SimpleFilterKeyDown(int Key);
    // The user chose another column.
    void SimpleFindLChange(QObject *Sender);
    void SimpleFilterLChange(QObject *Sender);
    // The box lists the session's history and becomes the host's last focused control.
    void SimpleFindEnter(QObject *Sender);
    void SimpleFilterEnter(QObject *Sender);
    void SQLFilterLClick(QObject *Sender);
    void SQLFilterCBClick(QObject *Sender);
    // A typed text goes to the top of the session's history unless it is there (compared without case).
    void AddToSearchedValues(const QString &Text);
    enum class TQuickColumnType { Text, Date, Number };
    // What the chosen quick-filter column holds: by the open table's field, else by its field kind.
    TQuickColumnType SimpleFilterColumnType() const;
    // The hint of an operator caption; empty for a caption outside the operator table.
    QString SimpleFilterKindHint(const QString &Caption) const;
    // Binds the tool row's quick-search controls to their handlers (once, by the constructor).
    void ConnectQuickSearch();

    // ---- saved layouts (TGridFrameLayouts.cpp) ------------------------------------------------------------
    // Lists the layouts to choose from into Menu (or only counts them without one); the number of entries.
    int FillLayoutMenu(QMenu *Menu, bool ClearOwnItems, bool AddItems, bool ResolveScreenViewLayout);
    void LayoutMenuItemClick(QObject *Sender);
    void ScreenViewLayoutMenuItemClick(QObject *Sender);
    void ChooseLayout(const QString &Caption, int LayoutId, int ScreenViewLayoutId);
    void LayoutBtnClick();
    void LayoutPopupPopup();
    // Shows and checks the layout menu's items by the user's level and the layout in force.
    void SysLayoutPopupPopup();
    void SaveLayout(bool SaveAs);
    void DeleteLayoutBtnClick();
    void RenameLayoutBtnClick();
    void SetAsStartLayoutPupClick();
    // The four start and required-field options; each marks the layout changed.
    void ExecSqlPupClick();
    void StartExecSqlPupClick();
    void IgnoreRequiredFieldsPupClick();
    void IgnoreRequiredFieldsSelectDistinctPupClick();
    // The metadata rows behind the grid, in their edit forms.
    void EditPogledPupClick();
    void EditViewPupClick();
    void EditScreenViewPupClick();
    void EditScreenPupClick();
    void EditDMxPupClick();
    void NewScreenPupClick();
    // Red while unsaved changes wait in design mode, else blue with several layouts, black with one.
    void RefreshLayoutBtnColor();
    // The level's layout id in the request body (Master_, SubDetail_ or Detail_ by the frame's kind).
    void SetRequestLayoutId(int LayoutId);
    // Binds the layout button and the layout menu's items (once, by the constructor).
    void ConnectLayoutMenu();
    // The work request of delete (148), rename (149) and set as start (150); true when it succeeded.
    bool SendLayoutWorkRequest(int kuaRequestTypeId, const QString &NewName);
    // The marker of the base layout in the layout list and the request.
    static constexpr int kBaseLayoutTag = -715;

    // ---- record checks, formula fields, auto refresh, grid colour (TGridFrameRecordChecks.cpp) ------------
    void ClientDataSetAfterOpen(TDataSet *DataSet);
    void ClientDataSetBeforeOpen(TDataSet *DataSet);
    void ClientDataSetBeforePost(TDataSet *DataSet);
    void ClientDataSetCalcFields(TDataSet *DataSet);
    void AutoRefreshTimerTimer();
    // The grid's background by the last request, the host's view mode and the views' own rules.
    void SetGridColor();
    // The bank-account filter field whose display text colours the grids of views 801 and 817.
    static constexpr const char *kBankAccountFilterField = "BankAccount";
    // Binds the tables' events and the timer (once, by the constructor).
    void ConnectRecordChecks();
    // Whether the grid has the input focus (tests may set it).
    std::function<bool()> GridHasFocus;
    // The fields whose formula the posting does not compute, noted once each.
    QStringList LoggedFormulaFields;
    // The grid's background colour set last (0x00BBGGRR, system colours as stored).
    qint32 GridColor = 0;
    // ---- filter objects and the filter panel (TGridFrameFilters.cpp) --------------------------------------
    // Where the existing filter handed to CreateFilter comes from.
    enum TExistingFilterFrom { efNone = 0, efKept = 1, efParent = 2 };
    // Whether the value, empty-allowed, enabled, visible and negation settings came from a screen-view
    // layout override, and the settings that override replaced.
    struct TFilterOverrides
    {
        bool VrednostIzOverridov = false, EmptyAllowedIzOverridov = false, EnabledIzOverridov = false,
             VisibleIzOverridov = false, NegationIzOverridov = false;
        QString VrednostBrezOverrida, EmptyAllowedBrezOverrida, EnabledBrezOverrida, VisibleBrezOverrida,
                NegationBrezOverrida;
    };
    // Makes the filter of one view specification and its four controls (caption button Tag +id, negation
    // and value buttons Tag -id, spacer label Tag 0, all hidden, in Parent: FilterFPanel or its widget) and
    // appends it to Filters. With LocateFirst the view-specification row and its field kind are located
    // first (null when the row is missing); else the caller has positioned both. Request (may be null)
    // receives the lookup items whose texts the server gives; ExistingFilter with ExistingFrom (efKept,
    // efParent) hands over a kept or the parent frame's value.
    virtual PFilterInfo *CreateFilter(int ksViewSpecId, bool LocateFirst, QWidget *Parent, const QString &Value,
                                      const QString &Negation, const QString &FilterVisible,
                                      const QString &FilterEnabled, const QString &EmptyAllowed,
                                      bool IsMasterDetailFilter, IXMLRequest *Request, PFilterInfo *ExistingFilter,
                                      int ExistingFrom, const TFilterOverrides &Overrides);
    // The four hidden controls of one filter in Parent (FilterFPanel or its widget): the caption button
    // (Tag +id, the description as hint unless it begins with "PARSE:"), the negation and value buttons
    // (Tag -id) and the spacer label (Tag 0); the caption button is returned.
    QToolButton *CreateFilterControls(QWidget *Parent, int ksViewSpecId, const QString &Description);
    // Captions, glyphs and colours of every filter's controls, flowed into rows; the panel's height.
    // Returns whether FilterPanel is visible.
    bool RefreshFilterPanel();
    // FilterPanel as high as the tool row and the filter area it shows, whichever of the two changed.
    void FitFilterPanelHeight();
    // The filter a control of the filter panel belongs to (by the absolute value of its Tag), or null.
    PFilterInfo *FilterOfControl(const QObject *Control) const;
    // The frame's filter of that view-specification row, or null.
    PFilterInfo *FilterByViewSpecId(int ksViewSpecId) const;
    // The negation button's click and the caption button's mouse press (the filter menu opens on the
    // right button); both are answered where filter editing and the filter menu live.
    void NegationBtnClick(QObject *Sender);
    void FilterButtonMouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    // The row height and the rows of the last RefreshFilterPanel.
    int FilterPanelRowHeight = 0;
    int FilterPanelRows = 0;

    // ---- filter items of the request (TGridFrameFilterItems.cpp) ------------------------------------------
    // What one refresh hands the filter items, and what they give back.
    struct TFilterItemsPass
    {
        bool CreateFilters = false, ResetFilters = false, ResetFiltersWithSQL = false, LayoutSave = false,
             RefreshedByUser = false;
        int ActAsTreeExpandId = -1;
        PContextInfo *ContextInfo = nullptr;
        QString TreePositionField, TreeMemberIdField;
        // The resolved connection lines ("FIELD=value") and whether the connection text is compound.
        QStringList Connections;
        bool CompoundConnections = false;
        QString ConnectionText;
        // Out: the tree position sent (-2 none), and the master field values ("NAME=value").
        int TreePositionValue = -2;
        QStringList MasterFieldValues;
    };
    // The wizard's preset items, the settings, creation and update of every field's filter with its item,
    // the master field values, then the quick-filter, node SQL filter and compound connection items.
    // False when an input error of the quick filter stopped the refresh (the user was beeped at).
    bool WriteFilterItems(TFilterItemsPass &Pass);
    // The first shown filter that needs a value and has none makes the request ask for an empty result;
    // unless the filters were just made or reset the user is told (570).
    void CheckRequiredFilters(bool FiltersCreatedOrReset);
    // After a load: the values and display texts the server sent back for the frame's filters.
    void TakeFilterValuesFromReply();
    // The editor of the first shown filter that needs a value and has none (after filters were made).
    void OpenMissingRequiredFilter();
    // The filter a filter being made takes its value from: a kept one (AlreadyExistsFrom 1) or the parent
    // frame's (2); null and 0 when neither applies.
    PFilterInfo *Get_AlreadyExists(const QString &SQLFieldName, const QString &FieldName, const QString &FilterVisible,
                                   bool CreateFilters, int &AlreadyExistsFrom);
    // The quick filter's text as sent for a field kind and operator caption: a date in the user's format as
    // stored date text; false for a text that is no number on a numeric field.
    static bool QuickFilterValue(int ksSfkId, const QString &OperatorCaption, const QString &Text, QString &Value);
    // The operator code of a quick-filter caption ("=I" 1 ... ".X." 12); 0 for any other caption.
    static int QuickFilterOperator(const QString &Caption);
    // The display text of the filter's value computed again; a single value without splitting at ";".
    void RecomputeFilterDisplayText(PFilterInfo *Filter, bool Single, bool WithRequest);

    // ---- master connections of dependent grids (TGridFrameMasters.cpp) -----------------------------------
    struct TMasterConnections
    {
        QString Text;
        bool Compound = false;
        // "FIELD=value" lines, resolved; hidden: the detail is not shown for the master's current row.
        QStringList Lines;
        bool HideDetail = false;
    };
    // Neither a master grid, an ordinary edit tab, a wizard nor the info desk.
    bool DependsOnMaster() const;
    // The screen view's MasterConnections, or MasterRecordConnections on an independent edit tab.
    QString MasterConnectionText(bool &ScreenViewFound);
    void ResolveMasterConnections(TMasterConnections &Out);
    // The connection lines resolved against a screen window's master grid (its filters and current row)
    // or an edit form (its filters and record); ":OPTIONAL" empty lines are dropped, ":STRICT" give "@EMPTY@".
    static QStringList ResolveScreenConnections(const QStringList &Lines, const QList<PCustomFilterInfo *> &MasterFilters,
                                                class TDataSet *MasterTable);
    static QStringList ResolveEditTabConnections(const QStringList &Lines, const QList<PCustomFilterInfo *> &EditFilters,
                                                 class TDataSet *EditTable);
    // Whether the screen view's Visible ("0", "2", "3") hides the detail for the master's current row.
    bool DetailHiddenFor(const QString &Visible) const;
    // The "$NAME$" fields of a view specification's SQL field name, valued from the master's row.
    void GatherMasterFieldValues(const QString &SQLFieldName, const QString &FieldName, QStringList &Values);
    // The compound item's value: "reference=value" pairs joined by ";", each part escaped
    // (docs/filter-items.md).
    QString CompoundConnectionValues(const QString &Text);
    // Set by the refresh: the load ends in the empty error panel instead of the rows.
    bool HiddenDetail = false;

    // ---- current-row change and detail refresh (TGridFrameCurrentRow.cpp) -------------------------------
    // Bound to the table: a master or detail frame publishes the row at once and defers the rest by the
    // timer (its "Tag" counts the pending changes); other frames do the work at once.
    void ClientDataSetAfterScroll(class TDataSet *DataSet);
    void ShowDetailTimerTimer();
    // The frame's current row changed: the position goes into the host's request, the screen window
    // rebuilds the tabs of the next level and that level's frame is refreshed; then the activity and
    // report buttons, the filter panel, the tool row and the counter follow the row.
    void DoCurrentRecordChange(class TDataSet *DataSet, bool CreateFilters, bool TrySavePosition,
                               bool HonourIndependentDetail, PContextInfo *ContextInfo);
    // How often DoCurrentRecordChange did its work.
    int CurrentRecordChanges = 0;
    // The parent row the frame's rows were last loaded for.
    int RefreshedFor_ParentPositionId = -1;
    // "current/count", and "(selected)" when rows are selected.
    void RefreshRecordNumberLabel(QWidget *Grid = nullptr);
    // The view of the current row's own object, and where its activities come from (1 the frame's view,
    // 2 the row's object view, 3 both).
    int GetObjectInstanceViewId() const;
    int GetObjectInstanceActionsFrom() const;
    // The activity context of the current row: the object and status of each view asked for, and the
    // view's default object when it differs from the row's.
    struct TActivityContext
    {
        QList<int> ObjectIds;
        QList<int> ObjectStatusIds;
    };
    TActivityContext CurrentActivityContext();
    // The report buttons for the row's report view (OBJECT_INSTANCE_ReportsFrom).
    void RefreshReportButtons();

    // ---- minimizing in a screen window (TGridFrameMinimize.cpp) --------------------------------------------
    void ShowHideFrameBtnClick();
    void ShowHideFrameBtnMouseEnter();
    void ShowHideFrameBtnMouseLeave();
    // Minimizes (true) or restores (false) the frame's level; the freed height goes to the other levels.
    void DoShowHideFrame(bool DoHide);
    // Shows, captions and places the show/hide button for the frame's state.
    void RefreshShowHideFrameBtn();
    // Places the button at the right end of the tab row.
    void PozicionirajRefreshBtn(class QTabBar *TabControl);

    // ---- special frames and the page bridge (TGridFrameSpecial.cpp) ----------------------------------------
    // Prepares the frame for its FrameType (1 text, 3 and 7 pages, 4 a file's text, 5 a document, 8 an
    // application form) in place of the grid, then loads it.
    void ArrangeSpecialFrame();
    // Hides the content controls of the other types.
    void HideSpecialFrame();
    // Loads the content for the parent frame's current record; true when a minimized frame postponed it.
    bool RefreshSpecialFrame();
    // The opening of every load: without a request nothing is sent, and a special frame refreshes only
    // itself. True when the load ends there, with its answer in Result.
    bool LoadEndsAtOpening(bool &Result);
    // The screen view's template filled from the parent frame's filters and current record.
    QString EvaluateSpecialFrameConnection();
    // Shows a server file (request 137) in the memo; a failed request leaves the memo as it was.
    void FetchSpecialFrameFile(const QString &FileName);
    void ShowPdfViewer();
    // The viewer's wheel goes to its scroll box as a horizontal-capable (Shift) scroll; true when taken.
    bool PdfViewerWindowProc(QObject *Watched, QEvent *Message);
    void SpecialBrowserBeforeNavigate();
    void SpecialBrowserNavigateComplete();
    // The page bridge: the events the common handler leaves to the frame.
    void DoBrowserMessage(QObject *Sender, const QString &EventId, const QString &Data, QString &ReturnDataTag,
                          QString &ReturnData);
    // The page address of a type 3 or 7 frame from its template (tokens expanded, "%APIPREFIX%" for a
    // relative type 3 address).
    QString SpecialFramePageAddress(const QString &Evaluated) const;
    // What the special frame asks of the library's browser and client; tests record them.
    struct TSpecialFrameSteps
    {
        std::function<QString(int ksFormId)> GetFormAppPage;
        std::function<QString()> GetDefaultFormAppPage;
        // A browser for the address and form id (-1 a plain page); null when there is none.
        std::function<TChromiumBrowser *(TGridFrame &Frame, const QString &Url, int ksFormId)> CreateBrowser;
        // A browser on the shared default instance.
        std::function<TChromiumBrowser *(TGridFrame &Frame)> AttachDefaultBrowser;
        std::function<void(TChromiumBrowser *Browser, const QString &Url, int ksFormId)> Navigate;
        std::function<void(TChromiumBrowser *Browser, const QString &Js)> Execute;
        // A type 3 or 7 page in the web browser control.
        std::function<void(TGridFrame &Frame, const QString &Url)> LoadPage;
        // The web browser control, made once.
        std::function<void(TGridFrame &Frame)> EnsureWebBrowser;
    };
    static TSpecialFrameSteps &SpecialFrameSteps();
    int LoadedKsFormId = -1;
    // The address the web browser control was last given.
    QString WebBrowserHint;

    // ---- scheduler and chart views (TGridFrameScheduler.cpp) ---------------------------------------------
    // Creates the control once and shows it in place of the grid (DisplayType 6 and 7).
    void ShowSchedulerView();
    void ShowChartView();
    // Fills the control from the loaded rows by the frame's scheduler settings.
    void LoadSchedulerData(TClientDataSet *DataSet);
    void LoadChartData();
    void DoSchedulerItemSelected(QObject *Sender, int Id);
    void DoSchedulerControlFocused(QObject *Sender);
    void DoSchedulerContextMenu(QObject *Sender, int Id, QString &MenuText);
    void DoSchedulerExecuteAction(QObject *Sender, int Id, int ObjectActivityId);
    void DoChartRowSelected(QObject *Sender, int RowIndex);
    // The setting's text after its date placeholders and its "{filter}[n]" reference.
    QString SchedulerDateSetting(const QString &Value) const;
    // The row of the appointment id (the row's key); false when none.
    bool LocateSchedulerItem(int Id);

    // ---- the row object editor (TGridFrameRowEditor.cpp) -------------------------------------------------
    // The scheduler's item open: the navigator's Edit or View activity by code, or the edit form on the
    // row, on the record a lookup field names or on the row's object.
    void OpenRowObjectEditor(QObject *ASender, int Id);

    // ---- activities with program codes (TGridFrameProgramCodes.cpp) ---------------------------------------
    // The client-side run of the current activity's program code; GoOn lets the run carry on with the
    // activity's kind, EndRun ends it. Codes it does not know go on.
    TKindResult RunActivityProgramCode(TActivityRun &Run, const QString &ProgCode);
    // A document a run makes of a row (attach a ready file or generate from a report).
    struct TRowDocumentCall
    {
        int ReportPurpose = 0;
        int ReportId = -1;
        QString Language;
        QString VisibleFields;
        int ViewId = -1;
        QString FieldName;
        QString ReadyFile;
    };
    // What the batch imports ask of the computer; tests script them.
    struct TProgramCodeSteps
    {
        // Shows a file to the user (a PDF in the program's own viewer window) and closes it again.
        std::function<void(TGridFrame &Frame, const QString &File)> ShowFile;
        std::function<void(TGridFrame &Frame, const QString &File)> CloseFile;
        // The thumbprint of the certificate the user signs with; empty when none was chosen.
        std::function<QString()> SelectCert;
        // "OK" or why the signature failed.
        std::function<QString(const QString &InputFile, const QString &OutputFile, const QString &Thumbprint)> SignPdf;
        // Waits that long while the program's messages are handled.
        std::function<void(int Milliseconds)> Pause;
        // The row's document (GenerateRowDocument).
        std::function<void(TGridFrame &Frame, const TRowDocumentCall &Call)> GenerateDocument;
    };
    static TProgramCodeSteps &ProgramCodeSteps();

    // ---- linear tree loading (TGridFrameTree.cpp) -----------------------------------------------------------
    // The rows of a load go into GridClientDataSet (the grid's fields and trv__Caption, trv__Level,
    // trv__Expanded, trv__IsLeaf, trv_ImageIndex): a load from the root replaces them, an expanded node's
    // children come right after it; then the grid's table takes the whole tree.
    void LoadLinearTree(int ActAsTreeExpandId, int ksProgTreeId, const QString &TreeMemberIdField, int RestoreKey,
                        int RestoreRow, PContextInfo *ContextInfo);
    // Makes the node of that position id current: by TreeMemberIdField, or the row to restore when there is
    // a key to restore, else by the key field.
    bool LocateTreeNode(TClientDataSet *Table, int ExpandId, const QString &TreeMemberIdField, int RestoreKey,
                        int RestoreRow);
    // ---- grid painting and column titles (TGridFramePainting.cpp; decisions in GridPainting.h) ------------
    // Paints one data cell: the painter's decision for the row being read, then its drawing.
    void GridDrawColumnCell(QPainter &Canvas, const QRect &Rect, int DataCol, TField *Field,
                            TDBGrid::TDrawState State);
    // Retouches a title after the grid drew it: the compressed title of the levels, "/NL/" lines.
    void GridDrawColumnTitleCell(QPainter &Canvas, const QRect &Rect, int DataCol);
    // The footer's aggregates it does not compute itself ("LAST", "FIRST", "SUMLAST", the total row).
    void GridGetCustomAggregateValue(TDataSet *DataSet, const QString &FieldName, const QString &Formula,
                                     QString &Value);
    // Binds the grid's painting, title and footer events (once, by the constructor).
    void ConnectPainting();

    // ---- row selection (TGridFrameSelection.cpp) ------------------------------------------------------------
    // The values of FldName in the selected rows (the ticked rows in tick mode when allowed), joined by
    // ";" without empty values; WhenNothing 0 and 3 empty, 1 the current row's value, 2 every row's.
    QString GetSelectedRowsCode(int WhenNothing, const QString &FldName, bool CanUseGridCheckBoxField);
    QString GetSelectedRows(int WhenNothing);
    // Exactly the rows whose FldName value is in SelRows become selected (keys found by an index seek).
    void SetSelectedRows(const QString &SelRows, const QString &FldName);
    void SelectBtnClick(QObject *Sender);
    void SelectAllBtnClick(QObject *Sender);
    void DeselectAllBtnClick(QObject *Sender);
    void ObrniIzborPupClick(QObject *Sender);
    // A tick ("1"/"0", or the opposite of the present one when Value is empty) through the tick rules.
    virtual void SetCheckCellValue(int Column, const QString &Value);
    // In-grid editing on and a tick field named.
    bool TickMode() const;
    // The first grid column whose field is exactly the tick field; -1 when none.
    int TickColumn() const;
    // The tick condition of the current row; false without the tick field's view specification row
    // (Found tells which).
    bool RowMeetsTickCondition(bool &Found);
    // Writes Value into the tick of every row whose tick condition holds (select all "1", deselect all
    // "0"); nothing without the tick column or its view specification row.
    void TickFittingRows(const QString &Value);
    // Sounds the system beep (tests count it).
    std::function<void()> Beep;
    void ConnectSelection();

    // ---- sorting and grouping (TGridFrameSorting.cpp) -------------------------------------------------------
    void GridTitleClick(int DataCol);
    void SortByColumn(const QString &ColumnName);
    // Builds and activates the local index from the grouping and sort lists; raises when it cannot.
    void ApplySortIndex(bool RefreshFilters, bool KeepPosition);
    // Captions with their sort and group markers, bold titles, the first editable column, the move
    // buttons.
    void RefreshColumnTitles();
    void GroupByPopupMenuExpandClick(QObject *Sender);
    void GroupByPopupMenuCollapsClick(QObject *Sender);
    void GroupByPopupMenuSortClick(QObject *Sender);
    void GroupByPopupMenuRemoveClick(QObject *Sender);
    void PrikazNavadniPupClick(QObject *Sender);
    // Opens or closes every group of the entry's level (TGridFrameGroups.cpp).
    virtual void FullExpandCDS(const QString &FieldName);
    virtual void FullCollapsCDS(const QString &FieldName);
    // Where the group menu opens (tests replace it to read the menu without showing it).
    std::function<void(QMenu *Menu)> PopupGroupMenu;
    void ConnectSorting();

    // ---- column customisation, totals and translation (TGridFrameColumns.cpp) ------------------------------
    // A press at most this many pixels below the grid's top edge is on the title row.
    static constexpr int kTitleRowDepth = 15;
    // The column under the grid's last press on the title row (MouseDownCoordiantes, in the grid's
    // coordinates), -1 for none; KeyName is its name in the layout lists (empty for none).
    int GetTitleColumnAtMouse(QString &KeyName) const;
    // Makes current the view specification of the column's field.
    bool LocateColumnViewSpec(int Column);
    // The first grid column of the field (any case), -1 when none.
    int ColumnIndexOfField(const QString &FieldName) const;
    // The shown columns become the grid's own list (with their dragged widths), which the frame edits.
    void MakeColumnsPersistent();
    // The title as shown; a rename or translation keeps what followed its first blank.
    QString ColumnTitle(int Column) const;
    void ReplaceColumnTitle(int Column, const QString &NewName);
    // A quick-search list as wide as its widest item with "00", plus the refresh button, at least 60.
    void SetQuickListWidth(QComboBox *List);
    // Rename, hide and the metadata row, told apart by the sender's name.
    void RenameColumnPupClick(QObject *Sender);
    void ShowColumnPupClick(QObject *Sender);
    // The item's mark is the new state (a click inverts it; the menu sets it when it opens).
    void FGroupByPupClick(QObject *Sender);
    // Every item of "Računaj": its Tag is the code.
    void Ni1Click(QObject *Sender);
    void FSumPupClick(QObject *Sender);
    void FSumGroupByOnlyPupClick(QObject *Sender);
    void FSumLeafPupClick(QObject *Sender);
    void FSumLastPupClick(QObject *Sender);
    void FSumFirstPupClick(QObject *Sender);
    void FSumNewLinePupClick(QObject *Sender);
    void FSumBarcodePupClick(QObject *Sender);
    void TranslateGridColumPupClick(QObject *Sender);
    // The width in whole "0" widths, rounded up, under the field's name ("trv__Caption" for the tree's).
    void GridColumnResized(int Column);
    void FillOpenEditMenu();
    void OpenEditMenuItemClick(QObject *Sender);
    void LayoutBtnMenuPopup();
    void TranslateLayoutBtnPupClick(QObject *Sender);
    // The record view of a metadata row (view 3: view specifications, ...).
    void OpenMetadataRow(int ksViewId, int Id);
    // Row runs on each view specification of the view, current in display-label order; the table's
    // index is restored afterwards.
    static void ForEachViewSpecByDisplayLabel(int ksViewId, const std::function<void()> &Row);
    // A pick-list entry: the label, then the description in brackets without line breaks and ";".
    static QString PickListCaption(const QString &Label, const QString &Description);
    // A handler's failure goes to the application's error handler; with the control the user pressed,
    // its box names the action by the control's text.
    static void RunGuarded(const std::function<void()> &Handler);
    static void RunGuarded(const QObject *Source, const std::function<void()> &Handler);

    // ---- the record menu (TGridFrameRecordMenu.cpp) -------------------------------------------------------
    // What the menu opening reads of the last press and the session.
    struct TRecordMenuState
    {
        bool Title = false, Transposed = false, Numeric = false, TreeView = false, Plain = true, Filled = false,
             Admin = false, TranslationPossible = false, TranslateMode = false;
        int Column = -1, GridMenuType = 1;
        QString Key, FieldName, UserLevel;
    };
    TRecordMenuState RecordMenuState();
    // The menu for the last press: on the title row the column items with their marks, elsewhere the
    // record items, the row's activities, "Odpri" and the report submenus; also before the scheduler
    // shows it.
    void PopupMenuPopup();
    // The report submenus of the record menu, once per report view.
    void FillRecordMenuReports();
    void CheckColumnItems(const TRecordMenuState &State);
    void ConnectRecordMenu();
    // The navigator's button as a click (only when it is shown, unless told otherwise).
    void ClickNavigatorButton(TNavigateBtn Button, bool OnlyWhenVisible);
    void InsertPupClick(QObject *Sender);
    void EditPupClick(QObject *Sender);
    void DeletePupClick(QObject *Sender);
    void RefreshPupClick(QObject *Sender);
    void PickPupClick(QObject *Sender);
    // Transposition off: codes 11 and 12 become 0, 24 becomes 1; the next refresh applies it.
    void TransponiranjePupClick(QObject *Sender);
    void Print_LandscapePupClick(QObject *Sender);
    void Print_PortraitPupClick(QObject *Sender);
    void EditScreenViewLayoutPupClick(QObject *Sender);
    // Without a layout the order items tell so (710) and open nothing.
    bool LayoutForOrders();
    void NewMessageOrderPupClick(QObject *Sender);
    void D1Click(QObject *Sender);

    // ---- mass setting of values (TGridFrameMassSetting.cpp) ------------------------------------------------
    // Sets, empties ("IzprazniPup") or replaces part of ("ReplacePup") one field on every selected row: in
    // the grid's table on an edit form, else by request 19 through the work request.
    void NastaviPupClick(QObject *Sender);
    // Request 19 on the work request for the rows' keys, and the work request put back.
    void SendMassSetRequest(const QString &Rows, const QString &SQLFieldName, const QString &Value, bool Base64Value);

    // ---- filter menu and special values (TGridFrameFilterMenu.cpp) -----------------------------------------
    // The filter the menu works on: the one whose ksViewSpecId is the menu's "Tag" property.
    PFilterInfo *FilterPopupFilter() const;
    void FilterPopupPopup();
    void SetCurrentUserPupClick(QObject *Sender);
    void SetCurrentEmployeePupClick(QObject *Sender);
    void SetIsNullPupClick(QObject *Sender);
    void SetIsNotNullPupClick(QObject *Sender);
    void VrednostIzDrevesaFilterPupClick(QObject *Sender);
    void VrednostMasterIdPupClick(QObject *Sender);
    void UserPreferenceFilterPupClick(QObject *Sender);
    void UserPreferenceFixedFilterPupClick(QObject *Sender);
    void GlobalFilterPupClick(QObject *Sender);
    void ComputerFilterPupClick(QObject *Sender);
    void FilterBrisiPupClick(QObject *Sender);
    void SetDateItemClick(QObject *Sender);
    void SetDateFromItemClick(QObject *Sender);
    void SetDateToItemClick(QObject *Sender);
    void SQLPupClick(QObject *Sender);
    void SkrijPopClick(QObject *Sender);
    void OmogociPopClick(QObject *Sender);
    void OnemogociPopClick(QObject *Sender);
    void ObvezenPopClick(QObject *Sender);
    void RenameFilterPupClick(QObject *Sender);
    void TranslateFilterPupClick(QObject *Sender);
    void ShowFilterViewSpecPupClick(QObject *Sender);
    void PanelPopupPopup();
    virtual void ShowFilterPupClick(QObject *Sender);

    // ---- filter editing and change propagation (TGridFrameFilterEditing.cpp) ------------------------------
    // EditFilterValue, DoFilterChanged and NegationBtnClick above live there too.
    // Makes the view-specification row of the clicked filter button current; a button whose row is
    // missing raises 656.
    bool CheckFilterViewSpec(QObject *Sender);
    // After a filter changed: a load at once when at most one enabled filter is shown or the view loads
    // at start-up, else only the filter panel; then the root filters' caption.
    void RefreshAfterFilterChange();
    // The screen window's tab and caption from its root filters: caption, ": " and display text each.
    void RefreshRootFilters();
    // The filter copied into a grid below (made there from its view specification when that grid has
    // none): value, negation and display text; the grid is not refreshed.
    void CopyFilterDown(const PFilterInfo *FilterInfo, TGridFrame *Target);

    // ---- opening and closing groups (TGridFrameGroups.cpp) -------------------------------------------------
    // The first group-by entry of which the current row is a header ("__O" -1); empty when none.
    QString GetCurrentGroupByColumn() const;
    // Opens or closes the group whose header is the current row: ColName is the group field, or the key
    // field in the grouping tree. FullExpandCDS and FullCollapsCDS (every group of a level) live there too.
    void ExpandCDS(const QString &ColName);
    void CollapsCDS(const QString &ColName);

    // ---- tree nodes and moving rows (TGridFrameTreeActions.cpp) -------------------------------------------
    // Opens (by a load of the node) or closes (on the client) the node of the current row.
    void ExpandOrCollapse(bool CanExpand, bool CanCollapse);
    // Cuts the current node's descendants out of both tables.
    void CollapseTreeNode();
    // "Razširi vse" (ExpandAllPup) and "Zloži vse" (CollapseAllPup): every row of the linear tree.
    void ExpandAllPupClick(QObject *Sender);
    // The id of the tree node under which a record inserted at the current row belongs, with that node's
    // caption in ParentNodeCaption; -1 when there is none. With ObveznoVrniStarsa an open node is not taken
    // as its own parent. Answers for displays 1 (the window's node), 2 and 4; -1 for the others.
    int GetParentNode(bool CanIncludeFromMaster, QString &ParentNodeCaption, bool ObveznoVrniStarsa);
    // The window's node for GetParentNode: the request's ksProgTreeId (RootPositionId when that is -1) and
    // the owning window's node caption.
    int WindowParentNode(QString &Caption) const;
    // MoveUpBtn, MoveDownBtn and MoveUpDownBtn: the rows renumbered in the order field and sent (16, 134, 17).
    void MoveUpBtnClick(QObject *Sender);

    // ---- keyboard, mouse and typing in the grid (TGridFrameKeys.cpp) --------------------------------------
    // Sender null (Enter) skips the title row's column fit.
    void GridDblClick(QObject *Sender);
    // The point of the double-click in the grid's coordinates (tests set it; else the cursor's).
    std::function<QPoint()> DblClickPoint;
    // Key is set to 0 when the key is swallowed.
    void GridKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    // Key is set to a null character when the key is swallowed.
    void GridKeyPress(QObject *Sender, QChar &Key);
    void GridCellClick(int Column);
    void GridColEnter();
    void GridColExit();
    void GridEnter();
    void GridExit();
    void ClientDataSetAfterPost(TDataSet *DataSet);
    void ClientDataSetAfterCancel(TDataSet *DataSet);
    void GridColumnMoved(int FromIndex, int ToIndex);
    void GridMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void GridMouseMove(Qt::KeyboardModifiers Shift, Qt::MouseButtons Buttons, int X, int Y);
    // A wheel turn: whole notches of 120 move one record each; what is left waits for the next turn.
    void GridWheel(int Delta);
    int WheelRemainder = 0;
    void ButtonsPanelResize();
    // The column as wide as its widest title or value (in whole "0" widths), not beyond the grid's right
    // edge from ColumnLeft; the position and first shown column are kept.
    void FitColumnWidth(int Column, int ColumnLeft);
    // The text setter of grid-edited fields: an SSCC scan loses its "00", then the tick rules run.
    void GridFieldSetText(TField *Field, const QString &Text);
    // Binds the grid's key, mouse and wheel events (once, by the constructor).
    void ConnectKeys();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void ConnectColumnMenu();
    bool GridContextMenuEvent(QObject *Watched, QEvent *Event);
    void TogglePrintTotal(QObject *Sender);
    void ConnectFilterMenu();
    void ConnectShowHideFrameBtn();
    bool FilterAreaEvent(QObject *Watched, QEvent *Event);
    void ToggleSpecialValue(QObject *Sender, const QString &Value, bool ClearWhenChecked);
    void SetDateRangePart(QObject *Sender, int Part);
    void ApplyFilterFlag(const std::function<void(PFilterInfo &)> &Change);
    // The filter area drawn again after a filter's flags, caption or set changed.
    void FilterPanelChanged();
    // Makes the filter of the current view-specification row, for "Pokaži filtre".
    PFilterInfo *ShowHiddenFilter(int ksViewSpecId);
    void ApplyNavigatorButtons();
    void ReadLayoutDifferences(bool CreateFilters, bool ResetFilters);
    void MergeSingleRow(const QByteArray &Packet);
    void CarryGroupStates(const QHash<QString, int> *Previous, int TreePositionValue, const QString &TreePositionField);
    void AccumulateInfoDesk();
    void RestoreRow(PContextInfo *ContextInfo, bool KeepPosition, int KeyValue, int RowNumber,
                    const QByteArray &Bookmark);
    IXMLRequest *RequestSlot() const;
    std::vector<std::unique_ptr<TNameValueList> *> LayoutDiffSlots();
    QObject *HostObject() const;
    void BuildComponents();
    void BuildMenus();
    void LocalizeTexts();
    void FreeFilters();
    friend class TGridFrameSessionLink;
    // The newer server's frame arranges its navigator as this frame does.
    friend class TGridFrameNew;
};
