#pragma once

// The program's main window: the program tree on the left, the tab row and the tool bar on top, the
// right-hand panel where screen windows are docked, the messages pane and the status bar. The same class
// serves as the drop-down chooser of lookups (DDMode). Members are grouped by topic:
//   creation, showing, geometry, closing, keys, dropped files, display modes .... Client/shell/Mainp.cpp
//   the program tree (nodes, loading children, selection, paths) ............... Client/shell/MainpTree.cpp
//   rules without widgets (geometry, chooser OK, links, modes, tool bar) ....... Client/shell/MainpRules.h

#include "Client/screens/PNodeInfo.h"
#include "Client/shell/kAppMsgH.h"
#include "Client/transport/Request.h"

#include <QHash>
#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTreeWidgetItem>

#include <functional>
#include <memory>

class QLabel;
class QCheckBox;
class QPushButton;
class QTabBar;
class QToolButton;
class QTreeWidget;
class QUrl;
class QTimer;
class TClientDataSet;
class TGlavni;
class TGridFrame;
class TXMLDocument;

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

class TMain : public QMainWindow, public IkMainWindowTarget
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
    // Stores the geometry of the last normal state and the monitor.
    void FormClose();
    bool CloseForm(QWidget *Form, bool DoActivateForm);
    void FocusFormGrid(QWidget *Form);

    // ---- IkMainWindowTarget --------------------------------------------------------------------------------
    void ProcessUrl(const QString &Url, bool AsyncProcess) override;
    QString GetApplicationInfo() override;
    int CurrentTreeView() const override { return Current_TREEVIEW; }
    QWidget *PanelLevaStran() const override { return PanelLevaStranW; }
    QWidget *RacunaloBtn() const override;
    void NastaviDrevo(int Vidno) override;

    // ---- screens and links (MainpScreens.cpp) --------------------------------------------------------------
    TGlavni *CreateNewGlavni(QObject *Sender, int MultiTabIndex, bool ClassicView, int ksScreenId);
    void AssignTreeNodeToGlavni(TGlavni *Glavni, QTreeWidgetItem *Node);

    // ---- the tab row (MainpTabs.cpp) -----------------------------------------------------------------------
    // The tab a new form takes: off line or with UseCurrentMultiTabIndex the current one, else the new-tab tab.
    int GetNewMultiTab();
    void SetMultiTabCaption(int MultiTabIndex, const QString &SetCaption);
    bool IsPinnedTab(int TabIndex) const;
    void ActivateForm(QWidget *Form, bool Reset, const QString &Context);
    void ActivateTab(int TabIndex);
    // Set while a pinned tab opens its link: GetNewMultiTab hands out the current tab.
    bool UseCurrentMultiTabIndex = false;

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
    QTabBar *MultiTabControl = nullptr;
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
    // The links handed to ProcessUrl, newest last, until the link queue works them off.
    QStringList PendingLinks;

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
    void BuildComponents();
    void LocalizeComponents();
    void ApplyToolbarRules();
    void SetupMessagesPane();
    void RestoreGeometry();
    void AddRootNodes();
    void FirstSelection();
    void FitChooserWidth();
    void PlaceShowHideTreeBtn();
    void ProcessPendingLinks();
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
