// The main window's screen windows: their creation, the node they show, and their layout as a server
// file, a web page or the screen's grids.
#include "Client/shell/Mainp.h"

#include "Client/controls/TChromiumBrowser.h"
#include "Client/controls/kBrowserMessages.h"
#include "Client/edit/TClientEdit.h"
#include "Client/grid/PContextInfo.h"
#include "Client/grid/TGridFrame.h"
#include "Client/grid/TGridFrameNew.h"
#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kPageAddress.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/screens/TGlavni.h"
#include "Client/screens/TGlavniNew.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Client/session/kNewServerAnswers.h"
#include "Client/shell/MainpNodeScreens.h"
#include "Client/shell/MainpRules.h"
#include "Client/transport/TNetClient.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"

#include <QCoreApplication>
#include <QLayout>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTabBar>
#include <QUrl>
#include <QWebEngineView>

namespace {

// Marks a node URL that names a file of the server. Run looks for it case-sensitively, and
// ShowServerFile cuts it off, so "SERVERFILE:docs/a.txt" asks the server for "docs/a.txt".
const QString kServerFilePrefix = QStringLiteral("SERVERFILE:");
// Stands in place of the content in two cases: a form node in the plain page view, and any page or
// form node in the newer window.
const QString kNeedsEmbeddedBrowser = QStringLiteral("Chromium browser is required to load ksForms.");

// Restores the cursor and shows the right-hand panel again when something was shown, on every way out.
class TLayoutScope
{
public:
    // The layout runs with the right-hand panel hidden, so its intermediate steps are not seen.
    // The callers pass false for the cursor while the tree's items are being updated.
    TLayoutScope(TMain &main, bool cursor) : main(main), cursor(cursor)
    {
        if (cursor)
            SetHourglassCursor();
        main.PanelDesnaStran->hide();
    }
    // Also runs while EAbort travels out of the layout. Shown is then still false, so the panel
    // stays hidden until ActivateForm shows it for another docked form.
    ~TLayoutScope()
    {
        if (Shown)
            main.PanelDesnaStran->show();
        if (cursor)
            SetDefaultCursor();
    }
    // A copy would run the destructor a second time and restore cursor and panel twice.
    TLayoutScope(const TLayoutScope &) = delete;
    TLayoutScope &operator=(const TLayoutScope &) = delete;
    // Set only from the result of TLayoutRun::Run; an exception on the way leaves it false.
    bool Shown = false;

private:
    TMain &main;
    bool cursor;
};

// A text of a screen-view row; "" when the column is missing.
QString Column(TClientDataSet *rows, const char *name)
{
    // An empty field and a missing column give the same text, so callers cannot tell them apart.
    const TField *f = rows->FindField(QString::fromLatin1(name));
    return f ? f->AsString() : QString();
}

// The fallback covers a missing column, a blank and a text that is no whole number: " 12 " gives
// 12, while "" and "12a" give the fallback.
int ColumnNumber(TClientDataSet *rows, const char *name, int fallback)
{
    bool ok = false;
    const int value = Column(rows, name).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// Whether the window or form is a screen window or record edit form that is detached or shown modally.
bool IsDetachedOrModalForm(QObject *Sender)
{
    auto *w = qobject_cast<QWidget *>(Sender);
    if (!w || !(qobject_cast<TGlavni *>(w) || qobject_cast<TClientEdit *>(w)))
        return false;
    // The three tests are not the same: a window made with setParent(this, Qt::Window) still has a
    // parent widget, and only isWindow recognizes it.
    return !w->parentWidget() || w->isWindow() || w->isModal();
}

// The layout's two passes read the same columns of a screen-view row; the classic window reads the
// cached screen views, the newer one the screen answer's tabs.
struct TScreenRows
{
    // Borrowed, not owned. The questions below are answered for the row the table stands on, so
    // whoever moves the table changes the answers.
    TClientDataSet *Rows;
    bool XmlBased;
    int ksScreenId;

    // The newer answer holds one screen's tabs, so its rows run to the end. The classic table
    // holds many screens and the run ends at the first row of another one; a screen's rows must
    // therefore lie next to each other.
    bool AtScreen() const
    {
        return !Rows->Eof() && (XmlBased || ColumnNumber(Rows, "ksScreenId", -1) == ksScreenId);
    }
    // A master view names no master view (an id of -1 names none either).
    bool IsMaster() const
    {
        // Compared as text after trimming: "" and " -1 " are master views, while "17" and also "0"
        // make the row depend on another view.
        const QString master = Column(Rows, "Master_ksScreenViewId").trimmed();
        return master.isEmpty() || master == QLatin1String("-1");
    }
    // The row's own visibility: its condition for the session, or the answer's Visible.
    bool Visible() const
    {
        // Only a literal "0" hides the row; an answer without the column leaves it visible.
        if (XmlBased)
            return Column(Rows, "Visible") != QLatin1String("0");
        // With this flag off, the classic table's conditions are not looked at and the row counts
        // as visible.
        if (!ksDM->ksScreenView_VisConstraintFieldsSo)
            return true;
        // A blank condition hides nothing; any other text is decided by ZapisIzpolnjujePogoje,
        // without a record of its own to test.
        const QString condition = Column(Rows, "VisConstraintFields");
        return condition.trimmed().isEmpty() || ksDM->ZapisIzpolnjujePogoje(nullptr, condition, true);
    }
};

// The master frame and the body take the row's view, layout and screen view.
void TakeMasterRow(TGlavni *G, const TScreenRows &R, const PContextInfo *Context)
{
    // ShowScreen reads Master_ksViewId through its own Body() after this call, so both must refer
    // to the same request of the window.
    TXMLBody body = G->WindowRequest().Body();
    body.Set_Master_ksViewId(ColumnNumber(R.Rows, "ksViewId", -1));
    // A layout named by the context wins over the row's. ShowScreen calls this for the first view
    // and again for the selected tab, and the context's layout applies both times.
    if (Context && Context->Master_ksLayoutId != -1)
        body.Set_Master_ksLayoutId(Context->Master_ksLayoutId);
    else
        body.Set_Master_ksLayoutId(ColumnNumber(R.Rows, "ksLayoutId", -1));
    TGridFrame *M = G->MasterFrame;
    // ShowScreen later looks this id up among the master tabs to find which one to select.
    M->Current_ksScreenViewId = ColumnNumber(R.Rows, "ksScreenViewId", -1);
    M->FrameType = ColumnNumber(R.Rows, "ScreenViewType", 0);
    // Only the classic rows hand over their connections here, and only to a frame that has a place
    // for them.
    if (!R.XmlBased)
        if (M->MasterRecordConnections)
            M->MasterRecordConnections->SetText(Column(R.Rows, "MasterConnections"));
    // When the classic table is not to be asked, the value stays false, as Run set it before the
    // layout.
    if (R.XmlBased || ksDM->ksScreenView_FrameMinimizedJe)
        M->SetTo_FrameMinimized = Column(R.Rows, "FrameMinimized") == QLatin1String("1");
}

// The table must already stand on the row that was looked up. With found false it stands on some
// other row, whose DisplayType would say nothing about this one.
bool DisplaysAsChooserList(TClientDataSet *table, bool found)
{
    if (!found)
        return false;
    const QString type = Column(table, "DisplayType");
    return type == QLatin1String("1") || type == QLatin1String("2");
}

} // namespace

// Makes the window, gives it a tab and a place, and records it as the current one, but shows no
// content yet. The caller still has to assign a node and activate the form with a reset, as
// ActivateTab does.
TGlavni *TMain::CreateNewGlavni(QObject *Sender, bool UseCurrentTabIndex, bool CanUseClassicView, int ksScreenId)
{
    bool xmlBased = false;
    // The order of the tests matters: LocateScreen comes last because it moves the screen table to
    // the row whose XMLBasedScreen is read next. A screen that is not found gets the classic
    // window.
    if (ksScreenId != -1 && ksDM && ksDM->CallNewSrv && ksDM->ksScreenCDS->Active() && ksDM->LocateScreen(ksScreenId))
        xmlBased = Column(ksDM->ksScreenCDS.get(), "XMLBasedScreen") == QLatin1String("1") &&
                   ksDM->VariableText(QStringLiteral("SQLCLRAssemblyEnabled")) == QLatin1String("1");
    // The class chosen here also settles the layout, since LayOutScreenWindow picks the method by
    // it.
    TGlavni *glavni = xmlBased ? new TGlavniNew(this) : new TGlavni(this);
    glavni->SenderForm = Sender;
    glavni->DDMode = DDMode;
    // The window gets its own copy of the list, or an empty one when the main window has none.
    glavni->Root_FilterMappings = Root_FilterMappings ? *Root_FilterMappings : QStringList();

    // ForceInMainWindow holds back only the classic view's own windows. A sender that is itself
    // detached or modal gets a detached window in either case.
    const bool detached = (CanUseClassicView && ksDM && ksDM->ClassicView && !ForceInMainWindow) ||
                          IsDetachedOrModalForm(Sender);
    // A window in DDMode has index -1 and so belongs to no tab: GetForm does not find it, and
    // caption changes for it are ignored.
    if (DDMode)
        glavni->MultiTabIndex = -1;
    else if (UseCurrentTabIndex)
        glavni->MultiTabIndex = MultiTabControl ? MultiTabControl->currentIndex() : -1;
    else
        glavni->MultiTabIndex = GetNewMultiTab();

    if (detached) {
        // The main window stays the parent, so Qt deletes the window with it, while Qt::Window
        // gives it a frame of its own.
        glavni->setParent(this, Qt::Window);
        glavni->setContentsMargins(5, 5, 5, 5);
    } else {
        // A docked window is a direct child of the panel. IsReusableScreen, TabForms and
        // HideOtherTabForms rely on that.
        glavni->setParent(PanelDesnaStran);
        glavni->setContentsMargins(0, 0, 0, 0);
        PanelDesnaStran->layout()->addWidget(glavni);
    }
    // The range check leaves out index -1.
    if (MultiTabControl && glavni->MultiTabIndex >= 0 && glavni->MultiTabIndex < MultiTabControl->count())
        MultiTabControl->setCurrentIndex(glavni->MultiTabIndex);
    CurGlavni = glavni;
    return glavni;
}

// A docked window can be taken for a node in two cases: it shows nothing yet, or it already shows
// that node. Detached windows are left alone.
bool IsReusableScreen(const TMain &Main, const TGlavni *Glavni, QTreeWidgetItem *Node)
{
    if (!Glavni || Glavni->parentWidget() != Main.PanelDesnaStran)
        return false;
    const bool showsNothing = !Glavni->TreeNode && Glavni->NodeText.isEmpty() && Glavni->FNodeInfo.ksProgTreeId == -1;
    // An empty window fits any node, even a null one.
    if (showsNothing)
        return true;
    const PNodeInfo *info = NodeInfoOf(Node);
    // An id of -1 means that a node has none and must not match; otherwise two different nodes
    // without an id would count as the same.
    return Node && (Glavni->TreeNode == Node || (info && info->ksProgTreeId != -1 &&
                                                 Glavni->FNodeInfo.ksProgTreeId == info->ksProgTreeId));
}

// The panel's child order decides: an empty window that comes first is returned before a later one
// that already shows the node.
TGlavni *FindReusableScreen(const TMain &Main, QTreeWidgetItem *Node)
{
    for (TGlavni *g : Main.PanelDesnaStran->findChildren<TGlavni *>(Qt::FindDirectChildrenOnly))
        if (IsReusableScreen(Main, g, Node))
            return g;
    return nullptr;
}

// Only the classic cached screen views can show that a node is a mere folder. Wherever they do not
// apply or are not open, the answer is true, so that a node is not skipped for lack of knowledge.
bool NodeOpensAScreen(QTreeWidgetItem *Node)
{
    const PNodeInfo *info = NodeInfoOf(Node);
    if (!info || !ksDM || ksDM->ClientMode == 1 || !info->URL.isEmpty() || !info->ksFormId.isEmpty() ||
        ksDM->CallNewSrv || !ksDM->ksScreenViewCDS->Active())
        return true;
    TClientDataSet *views = ksDM->ksScreenViewCDS.get();
    const TField *screen = views->FindField(QStringLiteral("ksScreenId"));
    if (!screen)
        return true;
    // The layout works on this same table, so the search must leave it on the row where it stood.
    const TBookmark keep = views->GetBookmark();
    bool found = false;
    // After a hit, Next still moves the table one row on before the loop ends. That does no harm,
    // as only the flag is used and the bookmark brings the table back.
    for (views->First(); !views->Eof() && !found; views->Next())
        found = screen->AsInteger() == info->ksScreenId;
    views->GotoBookmark(keep);
    return found;
}

// Walks the tree from the given node in display order, each node before its children, and returns
// the first that opens a screen, or null.
QTreeWidgetItem *FirstNodeWithAScreen(TMain &Main, QTreeWidgetItem *From)
{
    // A bounded walk: a tree of folders only gives up after a few hundred nodes.
    int left = 500;
    // The counter is tested before it is lowered, so 500 nodes are looked at. The loop has no step
    // of its own: each branch below moves n.
    for (QTreeWidgetItem *n = From; n && left-- > 0;) {
        if (NodeOpensAScreen(n))
            return n;
        // A node may say it has children before they are in the tree; expanding it brings them in.
        // If none appear, it is passed over like a leaf.
        if (TMain::NodeHasChildren(n) && n->childCount() == 0)
            Main.ExpandNode(n);
        if (n->childCount() > 0) {
            n = n->child(0);
            continue;
        }
        // The next node after n's subtree.
        while (n) {
            // Top-level nodes have no parent and are counted through the tree itself.
            QTreeWidgetItem *parent = n->parent();
            const int index = parent ? parent->indexOfChild(n) : Main.TreeView->indexOfTopLevelItem(n);
            const int count = parent ? parent->childCount() : Main.TreeView->topLevelItemCount();
            // The last child, say index 2 of 3, has no sibling after it, so the climb goes on from
            // its parent. Above the last top-level node n becomes null, which ends both loops.
            if (index + 1 < count) {
                n = parent ? parent->child(index + 1) : Main.TreeView->topLevelItem(index + 1);
                break;
            }
            n = parent;
        }
    }
    return nullptr;
}

// Copies what the window needs from the node before ShowNode is called, and keeps the node itself
// for later reuse and for selecting it in the tree.
void TMain::AssignTreeNodeToGlavni(TGlavni *Glavni, QTreeWidgetItem *Node)
{
    if (!Glavni)
        return;
    Glavni->TreeNode = Node;
    // Without node information the window keeps the values it had, although its node and text are
    // replaced.
    if (const PNodeInfo *info = NodeInfoOf(Node))
        Glavni->FNodeInfo.Assign(*info);
    Glavni->NodeText = Node ? Node->text(0) : QString();
    // The type number tells that the item really is a TProgTreeNode; the static_cast is valid only
    // after this test. Other items leave the window's images as they were.
    if (Node && Node->type() == QTreeWidgetItem::UserType + 1) {
        const auto *n = static_cast<const TProgTreeNode *>(Node);
        Glavni->NodeImageIndex = n->ImageIndex;
        Glavni->NodeSelectedIndex = n->SelectedIndex;
    }
    Glavni->ShowNode();
}

// Fills a window from stored values instead of a tree node. TreeNode becomes null, so ActivateForm
// has no node to select in the tree for it.
void TMain::AssignNodeInfoToGlavni(TGlavni *Glavni, const TNodeValues &Values)
{
    if (!Glavni)
        return;
    Glavni->TreeNode = nullptr;
    Glavni->NodeText = Values.Text;
    Glavni->NodeImageIndex = Values.ImageIndex;
    Glavni->NodeSelectedIndex = Values.SelectedIndex;
    // Starting from a blank value keeps the previous node's details from showing through where
    // Values sets nothing.
    Glavni->FNodeInfo = PNodeInfo();
    SetToNodeInfo(Glavni->FNodeInfo, nullptr, Values);
    Glavni->ShowNode();
}

// False means that nothing is to be shown, and ActivateForm stops there. The EAbort clause must
// stay ahead of the general one, for clauses are tried in order and a silent end would otherwise
// be reported.
bool TMain::LayOutScreenWindow(TGlavni *Glavni, PContextInfo *ContextInfo)
{
    // The layout's silent abort ends the opening here; any other failure is shown by the application's
    // handler, for the callers are the tree's and the queue's events.
    try {
        if (auto *xml = qobject_cast<TGlavniNew *>(Glavni))
            return PostimajDesnoStranNew(xml, ContextInfo);
        return PostimajDesnoStran(Glavni, ContextInfo);
    } catch (const EAbort &) {
        return false;
    } catch (const std::exception &e) {
        if (ksDM)
            ksDM->AppException(this, e);
        return false;
    }
}

// The steps both layouts share: the faces, the caption, and the screen's two passes. The newer window
// reads the tabs of its screen answer; the classic one the cached screen views.
namespace {

// Holds one opening of one window. XmlWindow is null for the classic window and otherwise the same
// object as G. Both callers fill the fields by position, so their order counts.
struct TLayoutRun
{
    TMain &Main;
    TGlavni *G;
    PContextInfo *Context;
    TGlavniNew *XmlWindow;

    const PNodeInfo &NI() const { return G->FNodeInfo; }

    void FreeWebBrowser()
    {
        // The pointer is cleared because ShowWebPage creates a new view only when it finds none;
        // deleting a null pointer does nothing.
        delete G->WebBrowser;
        G->WebBrowser = nullptr;
    }
    // Unlike the plain view and the memo, the browser panel is kept for the next page or form,
    // only emptied and hidden.
    void BlankEmbeddedBrowser()
    {
        if (G->ChromiumBrowser) {
            G->ChromiumBrowser->Navigate(QStringLiteral("about:blank"), -1);
            G->ChromiumBrowser->hide();
        }
    }
    void FreeMemo()
    {
        delete G->Memo;
        G->Memo = nullptr;
    }

    // Shows the file as plain text in a read-only memo. When the request fails, the memo stays
    // empty, but the window still counts as shown, since Run returns true.
    void ShowServerFile()
    {
        G->NowShowing = TGlavni::nsServerFile;
        FreeWebBrowser();
        BlankEmbeddedBrowser();
        G->HideScreenControls();
        // The memo is made once and used again while the window goes from one server file to
        // another; the other views free it.
        if (!G->Memo) {
            G->Memo = new QPlainTextEdit(G);
            G->Memo->setObjectName(QStringLiteral("Memo"));
            G->Memo->setReadOnly(true);
            G->Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            G->layout()->addWidget(G->Memo);
        }
        G->Memo->clear();
        G->Memo->show();
        G->Memo->raise();

        // WorkRequest belongs to the session and serves other calls too, so it is set up here
        // before its fields are filled.
        ksDM->SetToWorkRequest(137, -1, -1);
        TXMLBody body = ksDM->WorkRequest.Body();
        // The path travels as data: the server answers only for files of its own folder.
        body.Set_ServerData(NI().URL.mid(kServerFilePrefix.size()));
        body.Set_ksProgramModuleId(ProjectKind(ksDM->ProjectName, ksDM->SQLDatabaseName));
        if (!ksDM->DoServerRequest(ksDM->WorkRequest, ::DoLocalize(602, QStringLiteral("Pridobivanje datoteke ..."))))
            return;
        // The answer comes back in the same WorkRequest, so the body is fetched again after the
        // call.
        TXMLBody reply = ksDM->WorkRequest.Body();
        QByteArray bytes;
        // The file travels as Base64; it is unpacked to bytes first and only then read as UTF-8.
        UnpackBase64ToStream(reply.ClientData(), bytes);
        G->Memo->setPlainText(QString::fromUtf8(bytes));
        // Empties the shared request, so that the file's text is not kept in it after the memo has
        // its own copy.
        reply.Set_ClientData(QString());
    }

    // The view for sessions without the embedded browser. The address has its constants replaced
    // first and is then checked against PageRoots, so the check sees the address that would really
    // be loaded.
    void ShowWebPage()
    {
        G->NowShowing = TGlavni::nsWebPage;
        FreeMemo();
        G->HideScreenControls();
        // When LoadWebPage is set, it does the loading and no view is created for it.
        if (!G->WebBrowser && !Main.LoadWebPage) {
            G->WebBrowser = new QWebEngineView(G);
            G->WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
            G->WebBrowser->setAcceptDrops(false);
            G->layout()->addWidget(G->WebBrowser);
        }
        if (G->WebBrowser) {
            G->WebBrowser->show();
            G->WebBrowser->raise();
        }
        // The plain view cannot show forms, so the opening ends with a message before an address
        // is worked out.
        if (!NI().ksFormId.isEmpty()) {
            ShowErrorBox(kNeedsEmbeddedBrowser);
            return;
        }
        const QString address = ksDM->ParsePathConsts(NI().URL);
        const QUrl url = LoadablePageAddress(address, PageRoots());
        // An empty result means the address was refused; the message names it with its constants
        // already replaced.
        if (url.isEmpty()) {
            ShowErrorBox(::DoLocalize(kRefusedPageAddressTextId, QStringLiteral("Naslova \"%s1%\" ni mogoče odpreti."), {address}));
            return;
        }
        // Without LoadWebPage the view exists by now, because the step above created it if it was
        // missing.
        if (Main.LoadWebPage)
            Main.LoadWebPage(G, url);
        else
            G->WebBrowser->load(url);
    }

    // The page or form in the browser panel: a form already loaded is cleared and loaded again.
    void ShowBrowserPanel()
    {
        G->NowShowing = TGlavni::nsWebPage;
        FreeMemo();
        // The panel takes the place of the memo and the plain view, so both are deleted before it
        // is filled.
        FreeWebBrowser();
        G->HideScreenControls();
        TNetClient &net = *ksDM->NetClient;
        QString address;
        bool useDefault = false;
        // Stays -1 for a plain page; the steps at the end use that to tell a page from a form.
        int formId = -1;
        if (!NI().ksFormId.isEmpty()) {
            formId = NI().ksFormId.toInt();
            // A failure to get the form's page is reported here and does not leave the method, so
            // the hidden panel and the cursor are still dealt with in the usual way.
            try {
                address = net.GetFormAppPage(formId);
                // The default browser is of use only to a window without a panel, and only when
                // the form lives on that same default page.
                useDefault = !G->ChromiumBrowser && address == net.GetDefaultFormAppPage();
            } catch (const std::exception &e) {
                // The program's own exceptions carry their text as a QString; others give bytes,
                // which are read as UTF-8.
                const auto *own = dynamic_cast<const Exception *>(&e);
                ShowErrorBox(own ? own->Message() : QString::fromUtf8(e.what()));
                address.clear();
            }
        } else {
            address = ksDM->ParsePathConsts(NI().URL);
        }
        if (G->ChromiumBrowser) {
            // The page is already there, so clearing its form saves a reload; a different address
            // has to be navigated to.
            if (G->ChromiumBrowser->LoadedUrl == address)
                G->ChromiumBrowser->Execute(QStringLiteral("clearForm()"));
            else
                G->ChromiumBrowser->Navigate(address, formId);
        } else {
            if (useDefault) {
                // Takes over the session's default browser by its handle instead of loading the
                // page anew.
                G->ChromiumBrowser = new TChromiumBrowser(G, &net, int(ksDM->DefaultChromiumBrowserHandler));
                // This constructor is given no address, so it is recorded by hand; the next
                // opening compares against it to choose between clearing and navigating.
                G->ChromiumBrowser->LoadedUrl = address;
                ksDM->LoadDefaultChromiumBrowser();
            } else {
                G->ChromiumBrowser = new TChromiumBrowser(G, &net, address, formId);
            }
            G->ChromiumBrowser->setObjectName(QStringLiteral("ChromiumBrowser"));
            G->layout()->addWidget(G->ChromiumBrowser);
            TChromiumBrowser *panel = G->ChromiumBrowser;
            // The main window's page message handler answers the screen's pages; the event's own tag
            // stands unless the handler reports an error.
            TMain *main = &Main;
            // The callback outlives this TLayoutRun, which is gone when the layout returns. It
            // therefore holds the main window and the panel, not "this".
            panel->FOnEventCallback = [main, panel](QObject *, const QString &EventId, const QString &Data,
                                                    QString &ReturnDataTag, QString &ReturnData) {
                ReturnDataTag = EventId;
                main->HandleBrowserPageMessage(panel, EventId, Data, ReturnData, ReturnDataTag);
            };
        }
        // Reset first, so that a plain page does not keep the id of a form shown in the panel
        // before.
        G->ChromiumBrowser->LoadedIsFormId = -1;
        if (formId != -1) {
            // Runs for a new panel as well as for a reused one: the page is shared by forms, and
            // this script says which form to load into it.
            G->ChromiumBrowser->Execute(FormLoadingScript(NI().ksFormId, QString()));
            G->ChromiumBrowser->LoadedIsFormId = formId;
        }
        G->ChromiumBrowser->show();
        G->ChromiumBrowser->raise();
    }

    // Without a master view that may show, the master frame names nothing and the opening ends silently.
    [[noreturn]] void AbortWithoutMasterTabs()
    {
        TGridFrame *M = G->MasterFrame;
        M->Current_ksProgramModuleId = M->Current_ksViewId = M->Current_ksDMxId = M->Current_ksScreenId =
                M->Current_ksLayoutId = -1;
        // LayOutScreenWindow catches this and returns false, so no message appears.
        throw EAbort();
    }

    // Empties the window, writes the node into its request, picks the master view in two passes
    // over the rows and has the master frame arranged. False means nothing was arranged: the
    // screen or its rows were not found, or no master view may be shown.
    bool ShowScreen()
    {
        G->NowShowing = TGlavni::nsScreen;
        FreeWebBrowser();
        BlankEmbeddedBrowser();
        FreeMemo();
        // One filter per CRLF-separated line, blank ones dropped: "A=1", an empty line and "B=2"
        // give two entries.
        G->Root_FilterValues = NI().RootFilterValues.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);

        TXMLBody body = G->WindowRequest().Body();
        body.Set_ksProgramModuleId(NI().ksProgramModuleId);
        body.Set_ksDMxId(NI().ksDMxId);
        body.Set_ksScreenId(NI().ksScreenId);
        // The tree id is sent when the node has the same ksDMxId as its parent or asks for the
        // filter itself. Node 12 with 5 and parent 5 sends 12; with parent 7 and FilterAlsoRoot
        // off it sends -1.
        body.Set_ksProgTreeId(NI().ksDMxId == NI().Parent_ksDMxId || NI().FilterAlsoRoot ? NI().ksProgTreeId : -1);
        body.Set_Original_ksProgTreeId(NI().Original_ksProgTreeId);
        // A DMx the cache does not hold ends the layout quietly: nothing is arranged.
        if (!ksDM->ksDMxCDS->Active() || !kLocate(ksDM->ksDMxCDS.get(), QStringLiteral("ksDMxId"), {Variant(body.ksDMxId())}))
            return false;
        G->CardsToolBar->hide();
        G->FilterToolBar->hide();
        G->FilterFPanel->hide();
        G->FilterPanel->setVisible(false);
        // The newer window's rows come from its own answer, so only the classic one has to find
        // the screen in the cache.
        if (!XmlWindow) {
            if (!ksDM->LocateScreen(body.ksScreenId()))
                return false;
            // Takes the id from the row that was found; the search for the screen's views below
            // uses this value.
            body.Set_ksScreenId(ksDM->ksScreenCDS->FieldByName(QStringLiteral("ksScreenId"))->AsInteger());
        }

        // Entry i of a list is the ksScreenViewId behind tab i of its bar, so lists and bars are
        // emptied together.
        for (QStringList *tabs : {&G->MasterTabs, &G->DetailTabs, &G->SubDetailTabs, &G->RightTabs})
            tabs->clear();
        for (QTabBar *bar : {G->MasterTabControl, G->DetailTabControl, G->SubDetailTabControl, G->RightTabControl})
            while (bar->count() > 0)
                bar->removeTab(0);
        for (TGridFrame *f : G->Frames())
            if (f->FilterAliasValues)
                f->FilterAliasValues->Clear();
        // -1 means not chosen. The check after pass 1 depends on the master value starting out
        // this way.
        body.Set_Master_ksViewId(-1);
        body.Set_Master_ksLayoutId(-1);
        body.Set_Detail_ksViewId(-1);
        body.Set_Detail_ksLayoutId(-1);
        body.Set_Detail_ksEditTabId(-1);
        body.Set_SubDetail_ksViewId(-1);
        body.Set_SubDetail_ksLayoutId(-1);
        body.Set_SubDetail_ksEditTabId(-1);

        TScreenRows R{XmlWindow ? XmlWindow->ScreenTabsCDS.get() : ksDM->ksScreenViewCDS.get(), XmlWindow != nullptr,
                      body.ksScreenId()};
        // Puts the table on the screen's first row and is called before each pass, because a pass
        // leaves the table somewhere else.
        const auto toFirstRow = [&] {
            if (R.XmlBased) {
                R.Rows->First();
                return !R.Rows->Eof();
            }
            return R.Rows->Active() && kLocate(R.Rows, QStringLiteral("ksScreenId"), {Variant(R.ksScreenId)});
        };
        // For the newer window toFirstRow does not ask whether the table is open, so that is
        // tested first.
        if (!R.Rows->Active() || !toFirstRow())
            return false;

        // Pass 1: the initial master view.
        const int wantedTab = Context ? Context->MasterActiveTab : -1;
        // Stops at the first visible master row, or at the one the context names. With 11 a
        // detail, 12 a hidden master and 13 a visible one, 13 is taken; if the context wants 12,
        // none is, and the method returns false below.
        for (; R.AtScreen(); R.Rows->Next()) {
            if (wantedTab != -1 && ColumnNumber(R.Rows, "ksScreenViewId", -1) != wantedTab)
                continue;
            if (!R.IsMaster() || !R.Visible())
                continue;
            TakeMasterRow(G, R, Context);
            // Must happen while the table still stands on the row just taken, for the grid context
            // is read from it.
            if (XmlWindow)
                TakeGridContext();
            break;
        }
        if (body.Master_ksViewId() == -1)
            return false;

        // Pass 2: the master tab row, and in a chooser the preferred tab. Filling the row is no choice of
        // the user's: the window's tab handler stays quiet until the frame is arranged below.
        const QSignalBlocker quietTabs(G->MasterTabControl);
        // An index into MasterTabs, not a screen view id.
        int preferred = -1;
        toFirstRow();
        for (; R.AtScreen(); R.Rows->Next()) {
            if (!R.IsMaster() || !R.Visible())
                continue;
            G->MasterTabControl->addTab(Column(R.Rows, "Caption"));
            // Added in step with the tab above, which keeps the index of both the same.
            G->MasterTabs << QString::number(ColumnNumber(R.Rows, "ksScreenViewId", -1));
            // Only the first suitable tab counts. Its entry has just been appended, so its index
            // is the size less one.
            if (G->DDMode && !Main.DoNotLoadTree && preferred == -1 && PreferredInChooser(R.Rows))
                preferred = int(G->MasterTabs.size()) - 1;
        }

        // The chooser's preferred tab comes first, then the view found in pass 1, then simply the
        // first tab.
        int selected = preferred;
        if (selected == -1)
            selected = int(G->MasterTabs.indexOf(QString::number(G->MasterFrame->Current_ksScreenViewId)));
        if (selected == -1 && !G->MasterTabs.isEmpty())
            selected = 0;
        bool showAlone = false;
        if (selected != -1) {
            G->MasterTabControl->setCurrentIndex(selected);
            // Pass 2 ran past the rows, so the selected tab's row is found again. Its values
            // replace those of pass 1, since a preferred tab can be another view.
            if (LocateRow(R, G->MasterTabs.at(selected).toInt())) {
                if (R.XmlBased || ksDM->ksScreenView_ShowTabWhenAloneJe) {
                    const QString alone = Column(R.Rows, "ShowTabWhenAlone");
                    showAlone = !alone.isEmpty() && alone == QLatin1String("1");
                }
                TakeMasterRow(G, R, Context);
            }
        }
        // A single tab is taken off the bar unless its row asks to show it. MasterTabs keeps its
        // entry, so the list can hold one id while the bar is empty.
        if (G->MasterTabs.size() < 2 && !showAlone)
            while (G->MasterTabControl->count() > 0)
                G->MasterTabControl->removeTab(0);
        if (G->MasterTabs.isEmpty())
            AbortWithoutMasterTabs();

        // Comes after the request and the frame have their final view and layout; ShowArranged
        // follows once the frame is arranged.
        G->MasterFrame->DoArrange(G->RequestDoc.get(), false, true, false, Context, -1, true, false);
        G->ShowArranged();
        G->MasterTabControl->setVisible(G->MasterTabControl->count() > 0);
        return true;
    }

    // In a chooser, a list-like display is preferred: the row's layout (classic: from the cache, its view's
    // when the row names none; newer: the row's own DisplayType when it names a layout).
    bool PreferredInChooser(TClientDataSet *rows) const
    {
        const int layoutId = ColumnNumber(rows, "ksLayoutId", -1);
        if (XmlWindow) {
            const QString type = Column(rows, "DisplayType");
            return !Column(rows, "ksLayoutId").isEmpty() && (type == QLatin1String("1") || type == QLatin1String("2"));
        }
        // The row's own layout decides alone when it has one. The lookup runs before the helper
        // reads DisplayType, so the table then stands on the layout found.
        if (layoutId != -1)
            return ksDM->ksLayoutCDS->Active() && DisplaysAsChooserList(ksDM->ksLayoutCDS.get(), ksDM->LocateLayout(layoutId));
        // Reached only by a classic row without a layout; the view's display type decides instead.
        const int viewId = ColumnNumber(rows, "ksViewId", -1);
        return ksDM->ksViewCDS->Active() && DisplaysAsChooserList(ksDM->ksViewCDS.get(), ksDM->LocateView(viewId, false));
    }

    // Searches by the view's id alone and leaves the table on the row found, which TakeMasterRow
    // then reads.
    bool LocateRow(TScreenRows &R, int ksScreenViewId) const
    {
        if (R.XmlBased)
            return R.Rows->Locate(QStringLiteral("ksScreenViewId"), Variant(ksScreenViewId), {});
        return kLocate(R.Rows, QStringLiteral("ksScreenViewId"), {Variant(ksScreenViewId)});
    }

    // Gives the newer grid frame the id and context of the current tab row. The context list is
    // keyed by the text of ksScreenViewId. A frame of another class is left alone.
    void TakeGridContext()
    {
        auto *frame = qobject_cast<TGridFrameNew *>(G->MasterFrame);
        if (!frame)
            return;
        TClientDataSet *rows = XmlWindow->ScreenTabsCDS.get();
        frame->GridId = Column(rows, "GridId");
        frame->SetGridContext(XmlWindow->TabsContext->Value(Column(rows, "ksScreenViewId")));
    }

    // The folders the page address check is given: the program's own and the session's temporary
    // one.
    QStringList PageRoots() const
    {
        return {QCoreApplication::applicationDirPath(),
                TempFolderPath(ksDM->ApplicationId, ksDM->kuaSessionId, true, false, false)};
    }

    // Decides what the window shows. A server file is also a non-empty URL, and the newer window's
    // refusal is a special case of a page, so the narrower tests must come before the wider ones;
    // what is left is a screen.
    bool Run(bool newWindowCaption)
    {
        const PNodeInfo &I = NI();
        // Cleared before the layout, because TakeMasterRow may leave SetTo_FrameMinimized
        // untouched.
        for (TGridFrame *f : G->Frames())
            f->FrameMinimized = f->SetTo_FrameMinimized = f->TryToPreserveDetailTab = false;
        // A pinned tab keeps its own caption and the window takes it over; for other tabs the
        // node's text goes to both.
        if (!Main.IsPinnedTab(G->MultiTabIndex)) {
            G->setWindowTitle(G->NodeText);
            Main.SetMultiTabCaption(G->MultiTabIndex, G->NodeText);
        } else if (G->MultiTabIndex >= 0 && Main.MultiTabControl) {
            G->setWindowTitle(Main.MultiTabControl->tabText(G->MultiTabIndex));
        }
        if (newWindowCaption && G->windowTitle().isEmpty())
            G->setWindowTitle(G->NodeText);
        // In this mode only a node whose ksDMxId is 1, or a chooser, is laid out. Anything else
        // ends silently in LayOutScreenWindow.
        if (ksDM->ClientMode == 1 && !G->DDMode && I.ksDMxId != 1)
            throw EAbort();
        if (ksDM->ClientMode != 1 && I.URL.startsWith(kServerFilePrefix)) {
            ShowServerFile();
            return true;
        }
        if (ksDM->ClientMode != 1 && (!I.URL.isEmpty() || !I.ksFormId.isEmpty()) && XmlWindow &&
            ksDM->UseChromiumBrowser) {
            // XML-based screens load no pages in the embedded browser: the window is cleared and says why.
            G->NowShowing = TGlavni::nsWebPage;
            FreeMemo();
            G->HideScreenControls();
            ShowErrorBox(kNeedsEmbeddedBrowser);
            return true;
        }
        if (ksDM->ClientMode != 1 && (!I.URL.isEmpty() || !I.ksFormId.isEmpty())) {
            // Sessions with the embedded browser show pages and forms in the browser panel; the others
            // take the plain page view.
            if (ksDM->UseChromiumBrowser && ksDM->NetClient)
                ShowBrowserPanel();
            else
                ShowWebPage();
            return true;
        }
        return ShowScreen();
    }
};

} // namespace

bool TMain::PostimajDesnoStran(TGlavni *Glavni, PContextInfo *ContextInfo)
{
    if (!Glavni || !ksDM)
        return false;
    // Made before the run, so its destructor restores the cursor and settles the panel even when
    // the run ends by an exception.
    TLayoutScope scope(*this, !TreeViewItemsUpdating);
    TLayoutRun run{*this, Glavni, ContextInfo, nullptr};
    scope.Shown = run.Run(false);
    return scope.Shown;
}

bool TMain::PostimajDesnoStranNew(TGlavniNew *Glavni, PContextInfo *ContextInfo)
{
    if (!Glavni || !ksDM)
        return false;
    QString answer;
    // The screen is fetched before the panel is hidden, so a failed request leaves the display as
    // it was.
    if (!ksDM->DoNewServerRequest(QStringLiteral("getScreen?ksScreenId=") + QString::number(Glavni->FNodeInfo.ksScreenId),
                                  QString(), answer))
        return false;
    Glavni->TabsContext = std::make_unique<TNameValueList>();
    // Fills both the tab rows and their contexts, which the run reads; it has to be finished
    // before Run starts.
    LoadScreenTabsXml(Glavni->ScreenTabsCDS.get(), ksDM->ScreenTabFieldDefs.get(), answer, *Glavni->TabsContext, false);
    TLayoutScope scope(*this, !TreeViewItemsUpdating);
    TLayoutRun run{*this, Glavni, ContextInfo, Glavni};
    scope.Shown = run.Run(true);
    return scope.Shown;
}

// The window last created or activated, or null when there is none, as while ActivateTab opens a
// pinned tab's link.
QObject *TMain::CurrentScreenWindow() const { return CurGlavni.data(); }
