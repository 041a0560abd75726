#pragma once

#include "Client/screens/PNodeInfo.h"
#include "Client/session/kSessionControls.h"
#include "Client/transport/Request.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QTreeWidgetItem;
class TGridFrame;
class QWebEngineView;
class QTabBar;
class TXMLDocument;
class TNameValueList;

// The screen window, so far a placeholder that names the screen and the data object of the node it
// shows; its grids and tabs come with the screen subsystem. The data module reads it as IksScreenWindow.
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

    // The node's data, copied when the node is assigned; the tree node itself may go with a reload.
    PNodeInfo FNodeInfo;
    QTreeWidgetItem *TreeNode = nullptr;
    QString NodeText;
    int NodeImageIndex = -1;
    int NodeSelectedIndex = -1;
    QPointer<QWidget> SenderForm;
    bool DDMode = false;
    int MultiTabIndex = -1;
    bool NowShowing = false;
    bool AutoRefreshForbidden = false;
    QPointer<QWidget> LastFocusedControl;
    TGridFrame *MasterFrame = nullptr;
    // The web page a web-page node shows, created when first needed; the window owns it.
    QWebEngineView *WebBrowser = nullptr;
    // What the grid frames read of their screen window: the window's request document (its grids write
    // into it; the document behind it is kept in RequestDoc), the other grids, the tab rows (shown when
    // the window has detail or subdetail tabs) and the node's root filter values (null when none).
    IXMLRequest Request;
    std::shared_ptr<TXMLDocument> RequestDoc;
    TGridFrame *DetailFrame = nullptr;
    TGridFrame *SubDetailFrame = nullptr;
    TGridFrame *RightFrame = nullptr;
    QTabBar *MasterTabControl = nullptr;
    QTabBar *DetailTabControl = nullptr;
    QTabBar *SubDetailTabControl = nullptr;
    std::shared_ptr<TNameValueList> Root_FilterValues;

    // Shows the assigned node: its caption, screen and data object.
    void ShowNode();
    QString PlaceholderText() const;

private:
    QLabel *Placeholder = nullptr;
};
