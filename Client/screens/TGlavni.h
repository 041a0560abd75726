#pragma once

// The screen window. One class, its members grouped by topic; each topic has its file:
//   form, frames, life, tab choices, pop-up menus, grouping rule ... Client/screens/TGlavni.cpp
//   tab rebuilds of a level, layout of the tab controls, splitters  Client/screens/TGlavniTabs.cpp
//   printing of the grids, records as list entries ................ Client/screens/TGlavniPrinting.cpp

#include "Client/grid/GridHost.h"
#include "Client/helpers/Request.h"
#include "Client/session/PNodeInfo.h"
#include "Client/session/kSessionControls.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QLabel;
class QMenu;
class QAction;
class QPlainTextEdit;
class QSplitter;
class QSplitterHandle;
class QTabBar;
class QTreeWidgetItem;
class QWebEngineView;
class TChromiumBrowser;
class TGridFrame;
class TXMLDocument;
class TDataSet;
struct PContextInfo;

// The screen window: a master, detail, subdetail and right grid frame, each in its tab control (a tab
// row of screen views over the frame), with the filter panel above. It shows one of three faces
// (NowShowing): the screen's grids, a web page, or a server file as read-only text. The main window
// creates it, fills the master tabs and arranges the master frame (MainpScreens.cpp); the frames' row
// changes rebuild the tabs of the levels below. The data module reads it as IksScreenWindow, its frames as
// TGridScreenHost, which keeps the frames, tab rows and state they share.
class TGlavni : public QWidget, public IksScreenWindow, public TGridScreenHost
{
    Q_OBJECT

public:
    explicit TGlavni(QWidget *parent = nullptr);
    ~TGlavni() override;
    TGlavni(const TGlavni &) = delete;
    TGlavni &operator=(const TGlavni &) = delete;

    // IksScreenWindow
    TClientDataSet *MasterDataSet() const override;
    QString MasterPrimaryIndexFields() const override;
    PNodeInfo NodeInfo() const override { return FNodeInfo; }
    QString TreeNodeText() const override { return NodeText; }

    // What the window shows now.
    enum : int { nsScreen = 0, nsWebPage = 1, nsServerFile = 2 };

    // ---- the window's state ---------------------------------------------------------------------------
    // The floating-point control word is kept for the embedded browser's navigation; nothing here
    // changes it, so the handlers only keep their flags.
    quint16 Saved8087CW = 0;
    bool DoChange8087CW = false;
    bool IsBackOrFwdOperation = false;
    bool DetailGridFocused = false;
    bool TreeViewIsCollapsing = false;
    bool DoNotLoadTree = false;
    QTreeWidgetItem *TreeNode = nullptr;
    QString NodeText;
    int NodeImageIndex = -1;
    int NodeSelectedIndex = -1;
    int Current_DEZADIZU_POSITION = -1;
    QPointer<QObject> SenderForm;
    int NowShowing = nsScreen;
    // The faces other than the grids, created when first needed and owned by the window.
    QWebEngineView *WebBrowser = nullptr;
    TChromiumBrowser *ChromiumBrowser = nullptr;
    QPlainTextEdit *Memo = nullptr;
    // The ksScreenViewId of each tab of the master, detail and subdetail tab rows, in tab order.
    QStringList MasterTabs, DetailTabs, SubDetailTabs;
    // One line per right tab: its ksScreenViewId "=" the level (1-3) whose rebuild added it.
    QStringList RightTabs;
    // Painting is held during a chain of tab rebuilds (see TPaintLock).
    bool WindowUpdateLocked = false;
    QString DataForRequest;

    // ---- components -----------------------------------------------------------------------------------
    QWidget *FilterPanel = nullptr;
    QWidget *CardsToolBar = nullptr;
    QWidget *FilterToolBar = nullptr;
    QWidget *FilterFPanel = nullptr;
    // The tab rows are the host's (TGridScreenHost); these are the tab controls that hold them.
    QWidget *MasterTabPanel = nullptr;
    QWidget *DetailTabPanel = nullptr;
    QWidget *SubDetailTabPanel = nullptr;
    QWidget *RightTabPanel = nullptr;
    // The three levels stacked in PanelMDS; the right panel beside it in PanelRight.
    QSplitter *PanelMDS = nullptr;
    QSplitter *PanelRight = nullptr;
    QSplitterHandle *MasterDetailSplitter = nullptr;
    QSplitterHandle *SubDetailSplitter = nullptr;
    QSplitterHandle *RightSplitter = nullptr;
    QMenu *TabControlPopupMenu = nullptr;
    QAction *TranslateScreenViewPup = nullptr;
    QAction *Pokaivsepodatkezavihka1 = nullptr;
    QMenu *ObjectActivityPopupMenu = nullptr;
    QAction *TranslateObjecActivityPup = nullptr;
    QAction *MenuItem1 = nullptr;
    QAction *actSendLinkByEmailPup = nullptr;
    QAction *actSendLinkToClipBoardPup = nullptr;
    QAction *actSendLinkToDesktopPup = nullptr;

    // The window's request document; its body carries the ids of what the grids show.
    std::unique_ptr<TXMLDocument> RequestDoc;
    IXMLRequest Request;
    // The request on the document, made on first use with the session's values.
    IXMLRequest &WindowRequest();

    // TGridScreenHost
    QWidget *GridHostWidget() override { return this; }
    IXMLRequest *GridHostRequest() override { return &Request; }
    void ShowRootFilterCaption(const QString &Caption) override;

    // The four frames, master first.
    QList<TGridFrame *> Frames() const;
    // Hides the filter panel and the four tab controls (for the page and file faces).
    void HideScreenControls();
    // After the main window arranged the master frame: the frame is shown and the tab controls laid out.
    void ShowArranged();
    // Before anything is laid out the window shows nothing of the node.
    void ShowNode() {}

    // ---- printing (TGlavniPrinting.cpp) -----------------------------------------------------------------
    // Prints or previews what the master and detail frames show (either may be null): ksReportId -2 the
    // master alone, -3 the detail alone, -4 the list printout with each master row's details, above 0 a
    // report definition; otherwise the list printout. PrintMode 1 preview, 2 print, 4 a file, 5 e-mail.
    void PrintIt(int ReportPurpose, int PrintMode, int ksReportId, TGridFrame *MasterFrame, TGridFrame *DetailFrame,
                 const QString &Language, QString &ReportFileName, const QString &DocData);
    void PrintIt(int ReportPurpose, bool Preview, int ksReportId, TGridFrame *MasterFrame, TGridFrame *DetailFrame,
                 const QString &Language);
    // The same for any host; Window null prints the frames of an edit form, wizard or the info desk.
    static void PrintFrames(TGlavni *Window, int ReportPurpose, int PrintMode, int ksReportId, TGridFrame *MasterFrame,
                            TGridFrame *DetailFrame, const QString &Language, QString &ReportFileName,
                            const QString &DocData);
    static void AddRecordToXML(const IXMLObjectList &ObjectList, TDataSet *DataSet, int ViewId, bool GetCompleteData);
    // The after-scroll handlers of the -4 printout's copy of the master rows.
    void SyncMasterRecNo(TDataSet *DataSet);
    void SyncDetailRecNo(TDataSet *DataSet);
    // A frame's print command of this window (Client/grid/GridPrintHost.h).
    void PrintGridFrames(TGridPrintJob &Job) override;
    // What the last print handed the list printout or the report (its group list with the "9" marks).
    QString LastPrintGroupBy, LastPrintFilterDescription, LastPrintTitle;

    // ---- life -----------------------------------------------------------------------------------------
    virtual void FormCreate();
    virtual void FormDestroy();
    void FormClose();
    void FormActivate();

    // ---- tab choices ----------------------------------------------------------------------------------
    virtual void MasterTabControlChange(int Index);
    virtual void DetailTabControlChange(int Index);
    virtual void SubDetailTabControlChange(int Index);
    // The frame of a chosen master, detail or subdetail tab, just before it is arranged; false leaves the
    // frame hidden and unarranged.
    virtual bool PrepareTabFrame(TGridFrame *Frame, int ksScreenViewId);
    void RightTabControlChange(int Index);
    // A left click on a minimized level's tab row shows it again; on a shown right frame with one tab it
    // minimizes that frame.
    void MasterTabControlMouseUp();
    void DetailTabControlMouseUp();
    void SubDetailTabControlMouseUp();
    void RightTabControlMouseUp();
    // The level's show/hide button follows its tab row's width.
    void TabControlResize(QTabBar *TabControl);

    // ---- tab rebuilds and layout (TGlavniTabs.cpp) ----------------------------------------------------
    // Rebuilds the tabs of one level (1 detail, 2 subdetail, 3 right) below a frame whose current record
    // or screen view changed; true when the level's selected screen view is the one asked for or the
    // one shown before.
    bool RefreshDetailTabs(bool TryToPreserveCurrent, int DETAIL_LEVEL, int Current_ksScreenViewId,
                           PContextInfo *ContextInfo, bool ExecDoRefresh) override;
    // Steps of the rebuilds of both windows: the level's preferred choice (the context's tab, or the shown
    // one when it is to be kept) and the shown one; the right tabs of the level and below dropped; the
    // level's view and layout cleared in the request (the ones it had kept); the level's tab control shown
    // when it has tabs, its frame shown and, with Arrange, arranged (true), else its ids cleared (false).
    void LevelChoice(int Level, bool TryToPreserveCurrent, const PContextInfo *ContextInfo, int &Preferred,
                     int &Previous) const;
    void DropRightTabsFrom(int Level);
    void ClearLevelView(int Level, int &KeptView, int &KeptLayout);
    // The level's first tab row says whether a tab alone is shown ("ShowTabWhenAlone" "1"), when it says.
    static void ReadShowTabWhenAlone(const TClientDataSet *Rows, bool &ShowAlone);
    bool ShowLevelTabs(int Level, bool Arrange, PContextInfo *ContextInfo);
    // Lays out the tab controls and splitters from the visibility and minimized state of the frames.
    void PostimajTabControle() override;
    // "_" and one character per level, master first: "2" visible and minimized, else "1".
    QString GetFrameVis() const;
    // "MASTER", "DETAIL" or "RIGHT" stores that splitter's position; anything else nothing.
    void SaveSplitterPositions(const QString &Splitter) override;
    int SelectedRightTabLevel() const override;
    void MasterDetailSplitterMoved();
    void SubDetailSplitterMoved();
    void RightSplitterMoved();
    void MasterFrameSimpleFilterBtnClick();

    // A chain of rebuilds holds painting (TGridScreenHost::TPaintLock): when the outermost scope ends, the
    // tab controls are laid out, the show/hide buttons refreshed and painting resumes.

    // The level's tab control is shown (its panel; its tab row may be empty).
    bool TabControlVisible(const QTabBar *TabControl) const override;
    bool TabControlVisible(const TGridFrame *Frame) const override;
    // The tab control and row of a frame; null for a frame of no level.
    QWidget *TabPanelOf(const TGridFrame *Frame) const;
    QTabBar *TabControlOf(const TGridFrame *Frame) const override;
    // How the stacked tab controls share the height (TTabAlign).
    TTabAlign Align(const TGridFrame *Frame) const override;
    void SetAlign(const TGridFrame *Frame, TTabAlign Value) override;
    int TabControlHeight(const TGridFrame *Frame) const override;
    void SetTabControlHeight(const TGridFrame *Frame, int Value) override;
    // The tab controls take the heights and alignments set above.
    void ApplyTabControlSizes();
    // The height a minimized tab control keeps: its tab rows times the quick-search box's height, plus 10.
    static int MinimizedTabControlHeight(int Rows, int SimpleFindHeight);
    int MinimizedHeightOf(const TGridFrame *Frame) const override;
    // The rows of a tab row: one when it has tabs (the row scrolls instead of wrapping).
    static int TabRows(const QTabBar *TabControl);
    // The height of the form that owns the window (the main window when embedded), and the width of the
    // right tab control that holds no stored value.
    int OwnerClientHeight() const;
    int DefaultRightWidth() const;
    // The right level's width, stored or by default, for a right frame of its kind. It is placed when a
    // laid-out window shows the level or changes its width, and again for another screen, a frame of
    // another kind or after the level was folded; other layout passes keep the width the user sees, so
    // that a refresh does not move the splitter.
    void PlaceRightWidth();
    // The screen and the kind of right frame the width was placed for ("screen:FrameType"); empty when
    // not placed.
    QString RightWidthPlacedFor;
    QString RightWidthKey();

    // ---- tab pop-up menu ------------------------------------------------------------------------------
    void TabControlPopupMenuPopup(QTabBar *TabControl, const QPoint &Point);
    void TranslateScreenViewPupClick();
    void Pokaivsepodatkezavihka1Click();
    void ObjectActivityPopupMenuPopup();
    // The tab row and tab the pop-up menu was opened on (-1 none).
    QTabBar *PopupTabControl = nullptr;
    int PopupTabIndex = -1;
    // The screen view of a tab: the name part of a right tab's entry, the entry of the other rows.
    int ScreenViewIdOfTab(const QTabBar *TabControl, int Index) const;

    // The embedded browser's navigation events.
    void WebBrowserBeforeNavigate2();
    void WebBrowserNavigateComplete2();

protected:
    // The newer-server window builds its frames of the XML kind.
    TGlavni(QWidget *parent, bool XmlFrames);
    void closeEvent(QCloseEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void HoldPainting() override;
    void ResumePainting() override;

private:
    void CreateComponents(bool XmlFrames);
    void BuildPopupMenus();
    // One tab choice of a detail or subdetail level.
    void ChooseDetailTab(int Level, int Index);
    struct TLevelBox
    {
        TTabAlign Align = taTop;
        int Height = 191;
    };
    TLevelBox Boxes[3];
    int LevelOf(const TGridFrame *Frame) const;
    bool Destroying = false;
};
