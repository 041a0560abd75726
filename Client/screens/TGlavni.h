#pragma once

#include "Client/session/PNodeInfo.h"
#include "Client/session/kSessionControls.h"
#include "Client/transport/Request.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QSplitter;
class QTabBar;
class QTreeWidgetItem;
class QWebEngineView;
class TChromiumBrowser;
class TGridFrame;
class TXMLDocument;

// The screen window: a master, detail, subdetail and right grid frame, each under its tab row of screen
// views, with the filter panel above. It shows one of three faces (NowShowing): the screen's grids, a web
// page, or a server file as read-only text. The main window lays it out (MainpScreens.cpp); until the grid
// frames load their data, the master frame's place names the view, layout and screen view it was
// arranged with. The data module reads it as IksScreenWindow.
class TGlavni : public QWidget, public IksScreenWindow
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

    // The node's data, copied when the node is assigned; the tree node itself may go with a reload.
    PNodeInfo FNodeInfo;
    QTreeWidgetItem *TreeNode = nullptr;
    QString NodeText;
    int NodeImageIndex = -1;
    int NodeSelectedIndex = -1;
    QPointer<QObject> SenderForm;
    bool DDMode = false;
    int MultiTabIndex = -1;
    int NowShowing = nsScreen;
    bool AutoRefreshForbidden = false;
    QPointer<QWidget> LastFocusedControl;
    // The faces other than the grids, created when first needed and owned by the window.
    QWebEngineView *WebBrowser = nullptr;
    TChromiumBrowser *ChromiumBrowser = nullptr;
    QPlainTextEdit *Memo = nullptr;
    // The lines of filter values handed to the grids.
    QStringList Root_FilterValues;
    // The ksScreenViewId of each tab of the four tab rows, in tab order.
    QStringList MasterTabs, DetailTabs, SubDetailTabs, RightTabs;

    QWidget *FilterPanel = nullptr;
    QWidget *CardsToolBar = nullptr;
    QWidget *FilterToolBar = nullptr;
    QWidget *FilterFPanel = nullptr;
    QTabBar *MasterTabControl = nullptr;
    QTabBar *DetailTabControl = nullptr;
    QTabBar *SubDetailTabControl = nullptr;
    QTabBar *RightTabControl = nullptr;
    QSplitter *MasterDetailSplitter = nullptr;
    QSplitter *SubDetailSplitter = nullptr;
    QSplitter *RightSplitter = nullptr;
    TGridFrame *MasterFrame = nullptr;
    TGridFrame *DetailFrame = nullptr;
    TGridFrame *SubDetailFrame = nullptr;
    TGridFrame *RightFrame = nullptr;

    // The window's request document; its body carries the ids of what the grids show.
    std::unique_ptr<TXMLDocument> RequestDoc;
    IXMLRequest Request;
    // The request on the document, made on first use with the session's values.
    IXMLRequest &WindowRequest();

    // The four frames, master first.
    QList<TGridFrame *> Frames() const;
    // Hides the filter panel, the four tab rows and the three splitters (for the page and file faces).
    void HideScreenControls();
    // The master frame's place names what it was arranged with (its view, layout and screen view).
    void ShowArranged();
    QString ArrangedText() const;
    // Names the node only, before anything is laid out.
    void ShowNode();
    QString PlaceholderText() const;

    // Whether grouping by the field is pointless: the rows are filtered to one value of it (or of the id
    // field behind it) and no total depends on that grouping level. Reads only its arguments and ksViewSpec.
    static bool DisabledGroupBy(int ksViewId, const QString &FieldName, const QList<class PCustomFilterInfo *> &Filters,
                                const class TNameValueList *GroupBy, const class TNameValueList *FSum);
    // The user chose another master tab: its screen view's view and layout go into the request and the
    // master frame is arranged for them.
    void MasterTabControlChange(int Index);

    // ---- the detail tab row (TGlavniDetails.cpp) ------------------------------------------------------------
    // The detail screen views of the master's screen view become the detail tab row; the detail frame is
    // arranged for the chosen one under the master, and follows the master's current row from then on.
    void ArrangeDetails();
    void DetailTabControlChange(int Index);
    // The master's current row changed: the detail grid is refreshed for it (once per row).
    void RefreshDetailFor(TGridFrame *Master, bool TrySavePosition);
    // The master key the detail was last refreshed for.
    QString DetailMasterKey;
    int DetailRefreshCount = 0;

protected:
    // The newer-server window builds its frames of the XML kind.
    TGlavni(QWidget *parent, bool XmlFrames);

private:
    void Build(bool XmlFrames);
    QLabel *Placeholder = nullptr;
};
