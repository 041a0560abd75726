#pragma once

// The program's main window: the program tree on the left, the tab row and the tool bar on top, the
// right-hand panel where screen windows are docked, the messages pane and the status bar. The same class
// serves as the drop-down chooser of lookups (DDMode). Members are grouped by topic:
//   creation, showing, geometry, closing, keys, dropped files, display modes .... Client/shell/Mainp.cpp
//   the program tree (nodes, loading children, selection, paths) ............... Client/shell/MainpTree.cpp
//   rules without widgets (geometry, chooser OK, links, modes, tool bar) ....... Client/shell/MainpRules.h
//   screen windows and their layout ............................................ Client/shell/MainpScreens.cpp
//   links, the link action queue, opening a node from a link ................... Client/shell/MainpLinks.cpp
//   the tab row: forms in tabs, activation, drawing, mouse, menu, detached forms  Client/shell/MainpTabs.cpp
//   pinned tabs (pin, unpin, reorder, rename) ................................... Client/shell/MainpPinnedTabs.cpp
//   the history of visited nodes (back and forward) ............................. Client/shell/MainpHistory.cpp

#include "Client/grid/GridHost.h"
#include "Client/helpers/Request.h"
#include "Client/session/PNodeInfo.h"
#include "Client/shell/TMultiTabBar.h"
#include "Client/shell/kAppMsgH.h"
#include "Client/shell/kAsyncActionList.h"

#include <QHash>
#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTreeWidgetItem>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QCheckBox;
class QPushButton;
class QTabBar;
class QToolButton;
class QTreeWidget;
class QUrl;
class QTimer;
class QThread;
class QAction;
class QKeyEvent;
class TChromiumBrowser;
class TClientDataSet;
class TGlavni;
class TGlavniNew;
struct PContextInfo;
class TGridFrame;
class TXMLDocument;
class QMenu;
struct PContextInfo;

// A node of the program tree with the data it owns.
class TProgTreeNode : public QTreeWidgetItem
{
public:
    TProgTreeNode() : QTreeWidgetItem(UserType + 1) {}
    PNodeInfo Info;
    int ImageIndex = -1;
    int SelectedIndex = -1;
};

// The node's data; null for no node or an item of another kind.
PNodeInfo *NodeInfoOf(QTreeWidgetItem *node);

// What AddNode, SetToNode and SetToNodeInfo take besides the tree and the nodes: the node's own data (its
// parent's ids come by the inheritance rules and are not read here) with its caption, children flag and images.
struct TNodeValues : PNodeInfo
{
    QString Text;
    bool HasChildren = false;
    int ImageIndex = -1;
    int SelectedIndex = -1;
};

// Fills the node data by the inheritance rules from the parent's data (null for a top-level node).
void SetToNodeInfo(PNodeInfo &Info, const PNodeInfo *Parent, const TNodeValues &Values);

class TMain : public QMainWindow, public IkMainWindowTarget, public IMultiTabBarOwner, public IksGridMainHost
{
    Q_OBJECT

public:
    // DDMode makes the window a chooser; the root fields are then set before it is shown.
    explicit TMain(bool DDMode = false, QWidget *parent = nullptr);
    ~TMain() override;
    TMain(const TMain &) = delete;
    TMain &operator=(const TMain &) = delete;

    // The session is logged in: the main window is created, its after-show step runs and it is shown.
    // With FreeDataModule the window ends the data module when it is destroyed (the program's own
    // session); tests and tools that own theirs leave it unset.
    static TMain *ShowLoggedInMainWindow(bool FreeDataModule);
    // The session's main window while it exists.
    static TMain *MainWindow();

    // ---- life ----------------------------------------------------------------------------------------------
    void FormCreate();
    void FormShow();
    void AfterFormShow(QObject *Sender);
    // The exit question and the closing of the other forms; true when the window may close.
    bool FormCloseQuery();
    // The program's forms, in the order they were opened; those the exit asks before it ends.
    QList<QWidget *> ApplicationForms() const;
    static bool IsAskedOnExit(const QWidget *Form);
    // Stores the geometry of the last normal state and the monitor.
    void FormClose();
    bool CloseForm(QWidget *Form, bool DoActivateForm);
    void FocusFormGrid(QWidget *Form);

    // ---- IkMainWindowTarget (ProcessUrl for the grids too) -----------------------------------------------
    void ProcessUrl(const QString &Url, bool AsyncProcess) override;
    QString GetApplicationInfo() override;
    int CurrentTreeView() const override { return Current_TREEVIEW; }
    QWidget *PanelLevaStran() const override { return PanelLevaStranW; }
    QWidget *RacunaloBtn() const override;
    void NastaviDrevo(int Vidno) override;

    // ---- screens (MainpScreens.cpp) ------------------------------------------------------------------------
    // A new screen window (TGlavniNew for an XML-based screen of the newer server), docked or detached, in
    // the current tab or a new one; it becomes CurGlavni. ksScreenId -1 for none.
    TGlavni *CreateNewGlavni(QObject *Sender, bool UseCurrentTabIndex, bool CanUseClassicView, int ksScreenId);
    void AssignTreeNodeToGlavni(TGlavni *Glavni, QTreeWidgetItem *Node);
    // A screen that is not in the tree: the node's data from the values, without a parent.
    void AssignNodeInfoToGlavni(TGlavni *Glavni, const TNodeValues &Values);
    // Lays the window out (server file, web page or the screen's grids); true when something was shown.
    bool PostimajDesnoStran(TGlavni *Glavni, PContextInfo *ContextInfo);
    bool PostimajDesnoStranNew(TGlavniNew *Glavni, PContextInfo *ContextInfo);
    // The one of the two that fits the window's kind.
    bool LayOutScreenWindow(TGlavni *Glavni, PContextInfo *ContextInfo);

    // ---- links and the link action queue (MainpLinks.cpp) --------------------------------------------------
    // Fills a context the caller made from a link; false after box 802 for a wrong prefix; raises for a file
    // that does not exist, a number that does not convert and a bad escape in Text.
    bool GenerateContextFromLink(PContextInfo &Result, const QString &Url);
    // Parses the link and queues its work, then runs the queue later (AsyncProcess) or now. With Confirm the
    // user is asked before a link runs an object activity (links from outside the program).
    void ProcessUrl(const QString &Url, bool AsyncProcess, bool Confirm);
    // Works the queue off, newest first; a failing item ends the run and leaves the rest queued.
    void AsyncCallHandler();
    // Frees the component once the event that wants it gone has returned.
    void AsyncFreeComponent(QObject *Component);
    // Opens a screen window for the node, or for the link's node (request 158 finds its path in the tree).
    void OpenNodeFromContext(QTreeWidgetItem *Node, const QString &Link);
    // The tree menu's link commands (by the sender's object name: SendLinkByEmailPup, SendLinkToClipboardPup,
    // SendLinkToDesktopPup) for the clicked node.
    void SendLinkByEmailPupClick(QObject *Sender);
    TkAsyncActionList AsyncActionList;
    // A link longer than this is refused (box 802).
    static constexpr int kMaxLinkLength = 64 * 1024;

    // ---- the tab row (MainpTabs.cpp) -----------------------------------------------------------------------
    // The tab a new form takes: off line or with UseCurrentMultiTabIndex the current one, else the new-tab tab.
    int GetNewMultiTab();
    void SetMultiTabCaption(int MultiTabIndex, const QString &SetCaption) override;
    QString MultiTabCaption(int MultiTabIndex) const override;
    QList<QWidget *> MultiTabForms() const override;
    void ShowWebAppParameters() override;
    // A grid frame of an edit form, a wizard or the info desk printed alone.
    void PrintGridFrames(TGridPrintJob &Job) override;
    // The activities' page window (AppPageFrm.cpp).
    int ShowAppPage(QObject *Owner, int ksFormId, const QString &Url, TNetDataSet *ParamDataSet, TNetDataSet *NetDataSet,
                    TNetDataSet *ParentNetDataSet, bool StartHidden) override;
    bool IsPinnedTab(int TabIndex) const;
    // With the link of the place to restore as the context (empty for none).
    void ActivateForm(QWidget *Form, bool Reset, const QString &Context);
    void ActivateTab(int TabIndex, bool SetSelectedOnly = false);
    // Set while a pinned tab opens its link: GetNewMultiTab hands out the current tab.
    bool UseCurrentMultiTabIndex = false;
    // The one way a form comes into view; SetSelectedOnly only presses its tab.
    void ActivateForm(QWidget *Form, bool ResetForm, PContextInfo *ContextInfo, bool SetSelectedOnly);
    // The first form (not being closed) whose tab index is MultiTabIndex; null for none.
    QWidget *GetForm(int MultiTabIndex) const;
    // While the tab row paints: each tab's form, gathered once for the pass (GetForm walks every form of
    // the application, which each tab's picture asks for twice).
    std::vector<QWidget *> PaintPassForms;
    bool PaintPassFormsKnown = false;
    // The tab index of the forms that live in tabs; -1 for any other.
    static int FormTabIndex(const QWidget *Form);
    static void SetFormTabIndex(QWidget *Form, int Index);
    // Adds Delta to the tab index of every form from From up to Upto (no bound when Upto < 0).
    void ShiftTabIndexes(int From, int Delta, int Upto);
    void DeleteMultiTab(int MultiTabIndex, QObject *FocusTo, bool DeletePinedAlso);
    // A form that closed gives its tab back (once: its index becomes -1); FocusTo (the form or grid that
    // opened it) comes into view next when it is still there.
    static void FormClosed(int &MultiTabIndex, QObject *FocusTo = nullptr);
    void CheckMultiTabControlSize();
    void PressTab(int Index);
    void ReleasePressedTabs();
    bool CanCloseTab(int Index) const;
    void ResetCloseButtonRects();
    void HideOtherTabForms();
    bool IsPinnedTab(int TabIndex, bool Locate);
    // The tab's image: of the new-tab tab, the screen window's node, another form or the pinned row.
    int MultiTabControlGetImageIndex(int TabIndex);
    // The hint of the bar at the point.
    QString MultiTabHint(const QPoint &Pos);
    // The tab row drawn as text: "[P:caption]" pinned, "*" after the selected tab, "^" after a pressed one,
    // "@" after a detached form's, "!" after a tab without a form (pinned ones only).
    QString MultiTabState() const;

    // The tab menu: pops up at the point of the bar (a point on a tab activates it and sets the items).
    void MultiTabMenuPopup(const QPoint &Pos);
    void ZapriZavihekPupClick();
    void ZapriVseZavihkePupClick();
    void OdlepiZavihekPupClick();
    void ZlepiZavihekPupClick();
    // A tab dropped on the tab at TargetIndex (-1 beyond the last); AtEnd for a drop on the new-tab tab.
    void MoveMultiTab(int DraggedIndex, int TargetIndex, bool AtEnd);
    void SaveDetachedFormsOrder(bool StopAtMain);
    void RestoreDetachedFormsOrder(bool Force);
    void RememberDetachedFormsOrder();

    // ---- pinned tabs (MainpPinnedTabs.cpp) -----------------------------------------------------------------
    void PinTab(int Position);
    void UnpinTab(QObject *Sender, int Position);
    void PINMultiTabClick();
    void UnPINMultiTabClick();
    void RenameMultiTabPupClick();
    // Gives every pinned row FOrder = its position + 1 and saves (after a reorder).
    void RenumberPinnedRows();
    // The link of a place: the node (or the screen window's node data) with the action type.
    QString ContextLink(int ActionType, QTreeWidgetItem *Node, TGlavni *Glavni);
    // The link of a pinned form: a screen window's node or window, a record edit form's record.
    QString PinnedTabLink(QWidget *Form, int &ImageId, QString &Caption);

    // ---- the history of visited nodes (MainpHistory.cpp) ---------------------------------------------------
    // 0 records the place being left, 1 steps back, 2 steps forward.
    void NavigateHistory(int Operation);
    void HBackSBtnClick(QObject *Sender);
    // The link of the selected node and the current screen window.
    QString CurrentPlaceLink();
    // Steps the screen window's page (its WebBrowser, when visible) back or forward in the page's own
    // history; false when there is no visible page or it has nowhere to go. Set where the web layer is
    // linked; tests set their own.
    std::function<bool(TGlavni *Glavni, bool Back)> WebHistoryStep;
    // The tree nodes of the history entries (the entry texts are HistoryList).
    QList<QTreeWidgetItem *> HistoryNodes;
    // The node the selection is leaving while its change is checked (null otherwise).
    QTreeWidgetItem *HistoryLeftNode = nullptr;

    // ---- IMultiTabBarOwner ---------------------------------------------------------------------------------
    void MultiTabControlDrawTab(QPainter &Painter, int TabIndex, const QRect &Rect, bool Active) override;
    void MultiTabControlMouseDown(Qt::MouseButton Button, const QPoint &Pos) override;
    void MultiTabControlMouseMove(Qt::MouseButtons Buttons, const QPoint &Pos) override;
    void MultiTabControlMouseUp(Qt::MouseButton Button, const QPoint &Pos) override;
    void MultiTabControlMouseLeave() override;
    bool MultiTabControlChanging(int NewIndex) override;
    void MultiTabControlDragDrop(int DraggedIndex, const QPoint &Pos) override;
    void MultiTabControlContextMenu(const QPoint &Pos) override;
    void MultiTabControlPaintPass(bool Starting) override;
    void MultiTabControlChange(int Index);

    // ---- IksGridMainHost: the info desk's frame and the chooser screens' frames -----------------------------
    QWidget *GridHostWidget() override { return this; }
    IXMLRequest *GridHostRequest() override { return &DezaDizuRequest; }
    QObject *CurrentScreenWindow() const override;
    void ConfirmPick() override;
    bool ProgTreeHasChild(int ksProgTreeId) override;
    void SelectProgTreeChild(int ksProgTreeId) override;
    void OpenActivityScreen(TGridFrame &Frame, int ksScreenId, const QString &Init_SetFieldNames) override;
    void CloseActivityScreen(TGridFrame &Frame) override;

    // ---- the program tree (MainpTree.cpp) ------------------------------------------------------------------
    QTreeWidgetItem *AddNode(QTreeWidget *Tree, QTreeWidgetItem *Parent, const TNodeValues &Values);
    void SetToNode(QTreeWidgetItem *Node, QTreeWidgetItem *Parent, const TNodeValues &Values);
    // Loads the node's children from the server; false when the expansion is refused.
    bool TreeViewExpanding(QTreeWidgetItem *Node);
    // The children of Node from the reply in TreeViewClientDataSet, by the settings of the view.
    void LoadTreeRows(QTreeWidgetItem *Node, int ksViewId, bool MultiLevel, bool SelectAtEnd);
    void TreeViewExpanded(QTreeWidgetItem *Node);
    // Whether the selection may move to the node.
    bool TreeViewChanging(QTreeWidgetItem *Node);
    void TreeViewChange(QTreeWidgetItem *Node);
    void IzberiNode(QTreeWidgetItem *Node, bool TryFocusToGrid);
    QTreeWidgetItem *NajdiChildNode(int ksProgTreeId) const;
    QString TreeNodePath(QTreeWidgetItem *Node) const;
    void ShowTreePath();
    // Expands the node as the user does (the load runs unless DoNotLoadTree).
    void ExpandNode(QTreeWidgetItem *Node);
    static bool NodeHasChildren(const QTreeWidgetItem *Node);
    static void SetNodeHasChildren(QTreeWidgetItem *Node, bool HasChildren);

    // ---- handlers ------------------------------------------------------------------------------------------
    void TreeTabControlMouseUp();
    void ShowHideTreeBtnClick();
    // A release on the tree in mode 5 at the point, with the node pressed (null for none).
    void TreeViewMouseUp(QTreeWidgetItem *PressedNode, const QPoint &ReleasePos);
    void TreeViewSplitterMoved(int NewWidth);
    void NazajSBtnClick();
    void RacunaloBtnClick();
    void DocOKBtnClick();
    void ClassicViewPupClick();
    // "Drevo skrito": mode 1, also the user's mode unless this is a chooser.
    void DrevoSkritoPupClick();
    void Uporabnikodigitalnopotrdilo1Click();
    void FormActivate();
    void AcceptFiles(const QStringList &Paths);
    // Ctrl+Tab (forward) and Ctrl+Shift+Tab on the tab row.
    void CycleMultiTab(bool Backwards);

    // ---- components ----------------------------------------------------------------------------------------
    QWidget *PanelLevaStranW = nullptr;
    QTreeWidget *TreeView = nullptr;
    QWidget *TreeViewSplitter = nullptr;
    QLabel *ShowHideTreeBtn = nullptr;
    QTabBar *TreeTabControl = nullptr;
    QWidget *TopMainPanel = nullptr;
    TMultiTabBar *MultiTabControl = nullptr;
    QMenu *MultiTabMenu = nullptr;
    QWidget *MainToolBar = nullptr;
    QToolButton *DrevoSBtn = nullptr, *NazajSBtn = nullptr, *HBackSBtn = nullptr, *HForwardSBtn = nullptr,
                *RacunaloBtnW = nullptr, *VerifyXMLBtn = nullptr, *ChangePasswordBtn = nullptr,
                *DebugModeBtn = nullptr, *LoadAllBtn = nullptr, *ServerInfoBtn = nullptr,
                *ShowSrvSSLCertBtn = nullptr, *PomocNaDaljavoBtn = nullptr, *DocOKBtn = nullptr;
    QWidget *PanelDesnaStran = nullptr;
    QWidget *PanelSpodnjaStran = nullptr;
    QWidget *SplitterSpodnjaStran = nullptr;
    QWidget *StatusBarW = nullptr;
    QLabel *StatusBarLangL = nullptr, *StatusBarVerL = nullptr, *StatusBarUserL = nullptr, *StatusBarAppL = nullptr,
           *MSGLabel = nullptr, *TrackChangesL = nullptr, *KopijaL = nullptr;
    QCheckBox *TrackChangesCB = nullptr;
    QPushButton *TrackChangeCollectionBtn = nullptr;
    TGridFrame *DezaDizuFrame = nullptr;
    std::unique_ptr<TClientDataSet> TreeViewClientDataSet;
    std::unique_ptr<TXMLDocument> TreeRequestDoc;
    std::unique_ptr<TXMLDocument> DezaDizuRequestDoc;
    // The localised captions of the menu items (their menus are built by their own topic), by component name.
    QHash<QString, QString> MenuCaptions;

    // ---- fields --------------------------------------------------------------------------------------------
    QPointer<QWidget> ActiveForm;
    bool TreeViewItemsUpdating = false;
    bool ForceInMainWindow = false;
    bool MainFormFinalClosing = false;
    bool ProgramStarted = false;
    int Down_MultiTabIndex = -1;
    QStringList HistoryList;
    int HistoryListPoz = -1;
    bool IsBackOrFwdOperation = false;
    QTreeWidgetItem *ClickedNode = nullptr;
    bool TreeViewIsCollapsing = false;
    bool DoNotLoadTree = false;
    int SubForm_TabIndexChange = -1;
    int aLeft = 0, aTop = 0, aWidth = 0, aHeight = 0;
    QPointer<TGlavni> CurGlavni;
    bool DDMode = false;
    bool ActivateFormInProgress = false;
    bool ResizingMultiTabConotrol = false;
    int Current_DEZADIZU_POSITION = 0;
    int Current_TREEVIEW = 2;
    QStringList PinedTabs;
    int Root_ksProgramModuleId = 2, Root_ksDMxId = 1, Root_ksScreenId = 1, Root_ksProgTreeId = -1,
        Root_Original_ksProgTreeId = -1;
    QString Root_Text;
    bool Root_HasChildren = true;
    int Root_ImageIndex = -1, Root_SelectedIndex = -1;
    QString Root_PrefixKeyField, Root_PrefixKey, Root_SQLFilter_FieldValues;
    int Root_SQLFilter_ksViewSpecId = -1, Root_SQLFilter_ksScreenViewId = -1, Root_SQLFilter_ksScreenViewLayoutId = -1,
        Root_SQLFilter_ksLayoutId = -1, Root_SQLFilter_ksSfkId = -1;
    bool Root_IsFromFilter = false;
    int Root_SQLFilterType = 0;
    QString Root_TreeIsLeafField, Root_TreeDDResult;
    QString Root_URL;
    bool Root_FilterAlsoRoot = false;
    int Root_RootPositionId = -1;
    std::unique_ptr<QStringList> Root_FilterMappings;
    bool TreeViewChangeNotAllowed = false;
    IXMLRequest DezaDizuRequest;
    IXMLRequest TreeRequest;
    QString ReceiveOnlyForSubjectArea;
    // One tick, armed after a package was sent: then the subject area's packages are received.
    QTimer *StartTimer = nullptr;
    // The chooser's result: 1 OK, 2 cancel, 0 none yet.
    int ModalResult = 0;
    // The window ends the data module when it goes (the program's own session).
    bool FreeDataModule = false;

    // Opens a shell-command node's target (an existing file or an http(s) address); tests replace it.
    std::function<bool(const QUrl &Target)> OpenShellTarget;
    // Set, it shows a web-page node's page in place of the window's web view (tests: no browser is made).
    std::function<void(TGlavni *Glavni, const QUrl &Page)> LoadWebPage;

    // ---- the tab row's state (MainpTabs.cpp) ---------------------------------------------------------------
    std::vector<QRect> FCloseButtonsRect;
    int FCloseButtonMouseDownIndex = -1;
    bool FCloseButtonShowHot = false;
    bool ReorganizingFrame = false;
    bool RestoringFromOrder = false;
    // The detached forms, front to back, as they stood when the main window last became active.
    QList<QPointer<QWidget>> DAForms;
    // Where the left button went down on the bar (a drag starts 5 pixels away), and whether it did.
    QPoint MultiTabPressPos;
    bool MultiTabLeftDown = false;
    // Set first thing in the destructor: the forms that go with the window touch no tab.
    bool MainFormDestroying = false;
    // The bar's pinned-tab images, by the row's ksImageIndexId, read without moving the table.
    int PinnedTabImageIndex(int TabIndex);

    // ---- commands and menus (MainpCommands.cpp) ------------------------------------------------------------
    // The tool bar's commands.
    void ServerInfoBtnClick();
    void ServerCertInfoMenuPopup();
    void SSLCertifikat1Click();
    void ImportUserCertClick();
    void DebugModeBtnClick();
    void LoadAllBtnClick();
    void ChangePasswordBtnClick();
    void VerifyXMLBtnClick();
    void PomocNaDaljavoBtnClick();
    // The settings menu: items shown, enabled and checked as the session stands, and their handlers.
    void DezaDizuMenuPopup();
    void DrevoPupClick();
    void DrevoMinimiziranoPupClick();
    void UrejanjeDrevesaPupClick();
    void UrejanjePogledovPupClick();
    void ClientExitConfirmationPupClick();
    void StevniStrojIzkljucenPupClick();
    void StevniStrojVrataPupClick();
    void ScanFolderPupClick();
    void NastavitveOpticnegaBralnikaClick();
    // 3 screen customisations, 4 printers, 1 everything.
    void ClearUserSettingClick(int DeleteType);
    // Item 1 "Levo", 2 "Spodaj", 0 "Skrito".
    void DezaDizuDesnoPupClick(int Item);
    void ArrangeDezaDizu();
    // The tree menu for ClickedNode.
    void TreePopupMenuPopup();
    void ShowTreeNodeDataPupClick();
    void OdpriVNovemOknuPupClick();
    void TranslateTreeNodePupClick();
    // Change tracking in the status bar.
    void DoSetTrackingCollectionId(int ksCollectionId, const QString &TextValue);
    void TrackChangesCBClick();
    void TrackChangeCollectionBtnClick();
    void PorihtajKopijaVisible();
    void StartTimerTimer();
    // A page message from a screen window's browser; Status "Error" with Result the message on failure.
    void HandleBrowserPageMessage(TChromiumBrowser *Browser, const QString &Message, const QString &Argument,
                                  QString &Result, QString &Status);
    // Tab and Shift+Tab on an activated record edit form: sets its GoToNextComponent; the key goes on.
    void CMDialogKey(QKeyEvent *Key);
    // The grid-cell hint of a grid frame at the point of its grid; false when the frame shows none.
    bool GridCellHintText(TGridFrame *Frame, const QPoint &Pos, QString &HintStr);
    // The text, title and button of the about box, shown with ShowMemoWizard.
    QString AboutBoxContent();
    QMenu *DezaDizuMenu = nullptr;
    QMenu *TreePopupMenu = nullptr;
    QMenu *ServerCertInfoMenu = nullptr;
    QMenu *InfoAddinsMenu = nullptr;
    // The menus' items by object name.
    QHash<QString, QAction *> CommandActions;
    // Lets the managed library load ahead of use; joined when the window goes.
    std::unique_ptr<QThread> PreloadDllsThread;
    // Opens an address with the desktop (tests replace it).
    std::function<bool(const QUrl &Target)> OpenRemoteAssistance;

    // ---- the add-in menu (MainpAddins.cpp) -----------------------------------------------------------------
    // 0 link dispatcher, 1 Outlook, 2 Excel, 3 Word, 4 the synchronisation add-in.
    void SetAddinsMenu();
    void AddinPosodobiClick(int Addin);
    void AddinOdstraniClick(int Addin);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildCommandMenus();
    void StartPreloadThread();
    // The application's hint for a grid of the active form's grid frames; false leaves the event to Qt.
    bool ShowGridCellHint(QWidget *Watched, QEvent *Event);
    void BuildComponents();
    void LocalizeComponents();
    void ApplyToolbarRules();
    void SetupMessagesPane();
    void RestoreGeometry();
    void AddRootNodes();
    void FirstSelection();
    void FitChooserWidth();
    void PlaceShowHideTreeBtn();
    bool OpenShellCommandNode(const PNodeInfo &Info);
    bool IsApplicationMainWindow() const;
    int TreeTabStripWidth() const;
    void OnCurrentItemChanged(QTreeWidgetItem *Current, QTreeWidgetItem *Previous);
    bool HandleFormKey(QKeyEvent *Key);
    bool SplitterEvent(QEvent *event);
    bool FloatingPanelEvent(QEvent *event);

    QIcon NodeIcon(int ImageIndex, int SelectedIndex);
    void OnItemExpanded(QTreeWidgetItem *Node);
    // A new node's text, images and data, before it is attached to its parent.
    // Clears the window's references into a subtree that is about to go.
    void ForgetSubtree(QTreeWidgetItem *Root);

    QHash<qint64, QIcon> IconCache;
    bool ExpandingRefused = false;
    bool RevertingSelection = false;
    bool TreeLoading = false;
    bool Created = false;
    bool FloatingResize = false;
    int DragStartX = 0, DragStartWidth = 0;
    QTreeWidgetItem *PressedNode = nullptr;
};
