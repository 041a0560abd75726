// The main window and its program tree against the stand-in server: the first level after the log-in,
// reloads (vanished, renamed and reordered children, a failed request, an unknown view), the prefix filter,
// images and inherited screens, shell-command nodes, client mode 1, the chooser's multi-level load, paths,
// the offline nodes, pinned tabs, keys, dropped files, geometry and the exit question.
#include "Client/screens/TGlavni.h"
#include "Client/session/TksDM.h"
#include "Client/shell/Mainp.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "tests/support/StandInSession.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTabBar>
#include <QToolButton>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <libxml/tree.h>
#include <mutex>

namespace {

// What the server saw of one request 1.
struct TTreeRequest
{
    // Target is read from DetailViewSelectedRows and ClientMode from SubDetailViewSelectedRows,
    // the body fields that carry them in this request. Filters holds the parts of a filter joined
    // by "|"; several filters would run together without a separator.
    QString Node, Target, ClientMode, Filters;
};

class ProgramTreeTest : public StandInSessionTest
{
protected:
    void SetUp() override
    {
        // The server must exist before its handler table can be read and changed.
        StartServer();
        const TRequestHandler tree = *server->Handlers().Find(1);
        server->Handlers().Register(1, [this, tree](TRequestContext &ctx) {
            TTreeRequest r{ctx.BodyValue("ksProgTreeId"), ctx.BodyValue("DetailViewSelectedRows"),
                           ctx.BodyValue("SubDetailViewSelectedRows"), QString()};
            // The filters are separate child elements, so they are gathered by hand; the type
            // check skips text nodes between the elements.
            for (xmlNode *n = ctx.BodyNode()->children; n; n = n->next)
                if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST "FilterValues") == 0) {
                    QStringList parts;
                    // Parts keep the order of the document, and an empty Value still adds a part.
                    // That is why a filter without a value ends in a bar, as in "kusUserId|10|".
                    for (xmlNode *c = n->children; c; c = c->next)
                        if (c->type == XML_ELEMENT_NODE &&
                            (xmlStrcmp(c->name, BAD_CAST "FieldName") == 0 || xmlStrcmp(c->name, BAD_CAST "Operator") == 0 ||
                             xmlStrcmp(c->name, BAD_CAST "Value") == 0))
                            parts << XmlElementText(c);
                    r.Filters += parts.join(QLatin1Char('|'));
                }
            {
                // The block releases the lock before the request is answered. Recording comes
                // first, so a test that has seen the reply also finds the request in the list.
                std::lock_guard guard(recordLock);
                requests.push_back(r);
            }
            tree(ctx);
        });
    }

    // The window goes while the members its callbacks write to (opened, pages) are still alive.
    // Left to the destructor it would outlive them, as members are destroyed in reverse order of
    // declaration.
    void TearDown() override { main.reset(); }

    // The log-on as the login form makes it, then the main window (or a chooser) as it is shown.
    TMain &Open(bool ddMode = false, const std::function<void(TMain &)> &before = {},
                const QString &user = kStandInUser)
    {
        // An existing session is kept, so a test can prepare dm before opening the window. It also
        // means that the user argument counts only when this call creates the session.
        if (!dm)
            CreatedSession(user);
        // Assigning alone would build the new window while the old one still exists. References
        // from an earlier Open are dangling from here on.
        main.reset();
        main = std::make_unique<TMain>(ddMode);
        // The callbacks are set before the window is shown, because the start may already open a
        // screen. Targets are only noted down, and true reports them as opened.
        main->OpenShellTarget = [this](const QUrl &url) {
            opened << url.toString();
            return true;
        };
        main->LoadWebPage = [this](TGlavni *, const QUrl &page) { pages << page.toString(); };
        // The last chance to set values such as Root_ksProgTreeId or Root_PrefixKey, which the
        // first load reads.
        if (before)
            before(*main);
        // A chooser loads its tree in FormShow, the main window in AfterFormShow; both are called
        // directly instead of waiting for the window system.
        if (ddMode)
            main->FormShow();
        else
            main->AfterFormShow(main.get());
        return *main;
    }

    std::vector<TTreeRequest> Requests()
    {
        // Returns a copy made under the lock, so the caller can go through it while the server may
        // be recording another request.
        std::lock_guard guard(recordLock);
        return requests;
    }

    // Null when the tree is empty, as it can be offline.
    QTreeWidgetItem *Root() const { return main->TreeView->topLevelItem(0); }

    // The node with that program-tree id, anywhere in the tree.
    QTreeWidgetItem *Node(int id) const
    {
        // Depth first, a parent before its children, so of two nodes with the same id the upper
        // one is found. A std::function is used because the lambda calls itself. Nodes not loaded
        // yet are not found, and the result is then null.
        std::function<QTreeWidgetItem *(QTreeWidgetItem *)> find = [&](QTreeWidgetItem *n) -> QTreeWidgetItem * {
            if (NodeInfoOf(n)->ksProgTreeId == id)
                return n;
            for (int i = 0; i < n->childCount(); ++i)
                if (QTreeWidgetItem *found = find(n->child(i)))
                    return found;
            return nullptr;
        };
        for (int i = 0; i < main->TreeView->topLevelItemCount(); ++i)
            if (QTreeWidgetItem *found = find(main->TreeView->topLevelItem(i)))
                return found;
        return nullptr;
    }

    // The tree as program-tree ids, loaded children in brackets: "-1(100(101,102),200)".
    static QString Shape(QTreeWidgetItem *n)
    {
        // A folder whose children are not loaded looks like a leaf here: 100 gives "100", and
        // after loading 101 and 102 it gives "100(101,102)". Tests that need the difference ask
        // NodeHasChildren.
        QString s = QString::number(NodeInfoOf(n)->ksProgTreeId);
        if (n->childCount() > 0) {
            QStringList children;
            for (int i = 0; i < n->childCount(); ++i)
                children << Shape(n->child(i));
            s += QLatin1Char('(') + children.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        return s;
    }
    QString Shape() const
    {
        // An empty tree gives an empty string; two offline nodes at the top give "1,2".
        QStringList top;
        for (int i = 0; i < main->TreeView->topLevelItemCount(); ++i)
            top << Shape(main->TreeView->topLevelItem(i));
        return top.join(QLatin1Char(','));
    }

    void Reload(QTreeWidgetItem *node)
    {
        // Expanding a node that is already open does nothing in Qt, so it is closed first to make
        // the second call a real expansion, which is what asks the server.
        node->setExpanded(false);
        node->setExpanded(true);
    }

    // Null until Open; Root, Node and Shape may be called only after it.
    std::unique_ptr<TMain> main;
    QStringList opened;
    // The web pages the screen windows were given.
    QStringList pages;
    // Guards requests, which the server's handler fills while the test reads it.
    std::mutex recordLock;
    std::vector<TTreeRequest> requests;
};

TEST_F(ProgramTreeTest, TheFirstLevelLoadsWhenTheWindowIsShown)
{
    TMain &m = Open();
    // The root's first child is chosen first, which loads its children too; the first pinned tab's link then
    // walks the tree down to its node (200, then 201).
    EXPECT_EQ(Shape(), "-1(100(101,102),200(201,202,203,204,2710),50,300)");
    EXPECT_EQ(m.Root_Text, "Sorvel d.o.o. (" + dm->FullUserLongName + ")");
    EXPECT_EQ(m.windowTitle(), "Dalvenor - " + m.Root_Text);
    EXPECT_EQ(Root()->text(0), m.Root_Text);
    EXPECT_EQ(Node(100)->text(0), "Šifranti");
    // Folders have children to load, with the view's node images; the root's image is 616.
    EXPECT_TRUE(TMain::NodeHasChildren(Node(100)));
    EXPECT_EQ(static_cast<TProgTreeNode *>(Node(100))->ImageIndex, dm->GetImageIndex(46));
    EXPECT_EQ(static_cast<TProgTreeNode *>(Node(100))->SelectedIndex, dm->GetImageIndex(47));
    EXPECT_EQ(static_cast<TProgTreeNode *>(Root())->ImageIndex, dm->GetImageIndex(616));
    const std::vector<TTreeRequest> sent = Requests();
    // One request for the root, one for its first child 100, and one for 200 on the way to the
    // pinned tab's node. The assertion stops the test before the indexes below could run past the
    // end.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].Node, "-1");
    EXPECT_EQ(sent[1].Node, "100");
    EXPECT_EQ(sent[2].Node, "200");
    EXPECT_EQ(sent[0].ClientMode, "0");
    EXPECT_TRUE(sent[0].Target.isEmpty());
    EXPECT_TRUE(sent[0].Filters.isEmpty());
    // The pinned tabs are captions of the tab row, then "Nov ..."; the first opens instead of a node before
    // the program has started. Its link opens the screen in the pinned tab itself.
    ASSERT_EQ(m.MultiTabControl->count(), 3);
    EXPECT_EQ(m.MultiTabControl->tabText(0), "Izdani računi");
    EXPECT_EQ(m.MultiTabControl->tabText(1), "Partnerji");
    EXPECT_EQ(m.MultiTabControl->tabText(2), "Nov ...");
    ASSERT_TRUE(m.CurGlavni);
    EXPECT_EQ(m.CurGlavni->MultiTabIndex, 0);
    EXPECT_EQ(m.CurGlavni->FNodeInfo.ksScreenId, 13);
    EXPECT_EQ(m.Current_DEZADIZU_POSITION, 0) << "layout 697 is not in the demo's cache";
}

TEST_F(ProgramTreeTest, ChoosingANodeShowsItsScreenAndData)
{
    TMain &m = Open();
    // Set by hand so that the choices below count as made after the start, when a chosen node is
    // opened rather than the first pinned tab.
    m.ProgramStarted = true;
    QTreeWidgetItem *folder = Node(200);
    m.IzberiNode(folder, false);
    EXPECT_EQ(Shape(), "-1(100(101,102),200(201,202,203,204,2710),50,300)") << "choosing a folder expands it";
    m.IzberiNode(Node(202), false);
    ASSERT_TRUE(m.CurGlavni);
    const PNodeInfo info = m.CurGlavni->NodeInfo();
    EXPECT_EQ(info.ksScreenId, 14);
    EXPECT_EQ(info.ksDMxId, 14);
    EXPECT_EQ(info.ksProgramModuleId, 57);
    EXPECT_EQ(info.Parent_ksDMxId, 1);
    EXPECT_EQ(info.Original_ksProgTreeId, 202);
    EXPECT_EQ(m.CurGlavni->NodeText, "Plačilni nalogi");
    // The root's text is left out of the path of the nodes below it and appears only for the root
    // itself; no node gives an empty path. The tab caption uses the same parts with spaces around
    // the backslash.
    EXPECT_EQ(m.TreeNodePath(Node(200)), "Poslovanje");
    EXPECT_EQ(m.TreeNodePath(Node(202)), "Poslovanje\\Plačilni nalogi");
    EXPECT_EQ(m.TreeNodePath(Root()), m.Root_Text);
    EXPECT_EQ(m.TreeNodePath(nullptr), "");
    EXPECT_EQ(m.TreeTabControl->tabText(0), "Poslovanje \\ Plačilni nalogi");
    // The search starts at the current node: the leaf 202 has nothing below it, while with 200
    // chosen the child 201 is found.
    EXPECT_EQ(m.NajdiChildNode(1), nullptr);
    m.IzberiNode(Node(200), false);
    EXPECT_EQ(m.NajdiChildNode(201), Node(201));
    // Backspace with the tree focused and no grid goes up one level.
    m.IzberiNode(Node(201), false);
    m.NazajSBtnClick();
    EXPECT_EQ(m.TreeView->currentItem(), Node(200));
}

TEST_F(ProgramTreeTest, EveryExpansionReloadsTheChildrenInTheReplysOrder)
{
    Open();
    QTreeWidgetItem *folder = Node(100);
    // The start has already opened this folder, so no request is sent here: three from the start
    // and one from the first Reload make the 4 expected below.
    folder->setExpanded(true);
    EXPECT_EQ(Shape(folder), "100(101,102)");
    // Kept to prove by address that the reload reuses the item instead of building a new one.
    QTreeWidgetItem *partners = Node(101);
    Sql("DELETE FROM dv_prog_tree WHERE ksProgTreeId = 102");
    Sql("UPDATE dv_prog_tree SET Caption = 'Poslovni partnerji', FOrder = 5 WHERE ksProgTreeId = 101");
    // With orders 1, 5 and 9 the reply is 103, 101, 104. Moving 104 to order 0 later puts it
    // first, which shows that kept children are rearranged too.
    Sql("INSERT INTO dv_prog_tree (ksProgTreeId, Parent_ksProgTreeId, FOrder, Caption, ksDMxId, ksScreenId, IsLeaf) "
        "VALUES (103, 100, 1, 'Banke', 11, 11, '1'), (104, 100, 9, 'Države', 11, 11, '1')");
    Reload(folder);
    EXPECT_EQ(Shape(folder), "100(103,101,104)");
    EXPECT_EQ(Node(101), partners) << "a kept child is updated in place";
    EXPECT_EQ(partners->text(0), "Poslovni partnerji");
    EXPECT_EQ(Requests().size(), 4u) << "each expansion asks the server";
    Sql("UPDATE dv_prog_tree SET FOrder = 0 WHERE ksProgTreeId = 104");
    Reload(folder);
    EXPECT_EQ(Shape(folder), "100(104,103,101)");
}

TEST_F(ProgramTreeTest, AFailedOrUnknownReplyKeepsTheChildren)
{
    Open();
    QTreeWidgetItem *folder = Node(100);
    folder->setExpanded(true);
    ASSERT_EQ(Shape(folder), "100(101,102)");
    Sql("UPDATE dv_meta SET value = '1' WHERE name = 'failing_request_types'");
    // Deleted while requests fail, so 102 can leave the tree only through a reply that was really
    // applied. It survives the failure and the unknown view and goes with the last reload.
    Sql("DELETE FROM dv_prog_tree WHERE ksProgTreeId = 102");
    dialogs.AnswerMessageBoxDefault();
    Reload(folder);
    EXPECT_EQ(Shape(folder), "100(101,102)");
    EXPECT_TRUE(TMain::NodeHasChildren(folder));
    EXPECT_EQ(dialogs.PendingAnswers(), 0) << "the failure is shown";
    Sql("UPDATE dv_meta SET value = '' WHERE name = 'failing_request_types'");
    Sql("UPDATE dv_meta SET value = '1' WHERE name = 'program_tree_unknown_view'");
    Reload(folder);
    EXPECT_EQ(Shape(folder), "100(101,102)") << "a view the cache lacks adds and removes nothing";
    Sql("UPDATE dv_meta SET value = '' WHERE name = 'program_tree_unknown_view'");
    Reload(folder);
    EXPECT_EQ(Shape(folder), "100(101)");
}

TEST_F(ProgramTreeTest, ThePrefixFilterGoesWithTheRequest)
{
    struct Case
    {
        const char *key;
        QString filters;
        QString shape;
    } cases[] = {
            {"", "kusUserId|10|", "-1(100(101,102),200(201,202,203,204,2710),50,300)"},
            {"§CUSR§", "kusUserId|1|1", "-1(400)"},
    };
    // The row belongs to user 1 and hangs directly below the root. The empty key must leave it
    // out, and the user's key must show it alone.
    Sql("INSERT INTO dv_prog_tree (ksProgTreeId, Parent_ksProgTreeId, FOrder, Caption, ksDMxId, ksScreenId, IsLeaf, "
        "kusUserId) VALUES (400, NULL, 9, 'Moje', 11, 11, '1', 1)");
    for (const Case &c : cases) {
        // Emptied for each window, so that sent[0] is the root request of this case and not of the
        // one before.
        requests.clear();
        Open(false, [&](TMain &m) {
            // Only the bare column name arrives in the filter: "Owner;dv_prog_tree.kusUserId"
            // becomes "kusUserId".
            m.Root_PrefixKeyField = QStringLiteral("Owner;dv_prog_tree.kusUserId");
            m.Root_PrefixKey = QString::fromUtf8(c.key);
        });
        // The second case expects "§CUSR§" to be sent as 1, which holds only if the session's user
        // has that id.
        ASSERT_EQ(dm->kusUserId, 1);
        const std::vector<TTreeRequest> sent = Requests();
        ASSERT_FALSE(sent.empty()) << c.key;
        EXPECT_EQ(sent[0].Filters, c.filters) << c.key;
        EXPECT_EQ(Shape(), c.shape) << c.key;
    }
}

TEST_F(ProgramTreeTest, LeafImagesAndInheritedScreens)
{
    // DMx 13 without a screen of its own: the counterpart to 301, which has the DMx of its parent.
    Sql("INSERT INTO dv_prog_tree (ksProgTreeId, Parent_ksProgTreeId, FOrder, Caption, ksDMxId, ksScreenId, IsLeaf) "
        "VALUES (304, 300, 4, 'Drug DMx', 13, NULL, '1')");
    TMain &m = Open();
    QTreeWidgetItem *tools = Node(300);
    tools->setExpanded(true);
    // No screen in the reply: the same DMx as the expanded node inherits its screen, another gets none.
    EXPECT_EQ(NodeInfoOf(Node(301))->ksScreenId, NodeInfoOf(tools)->ksScreenId);
    EXPECT_EQ(NodeInfoOf(Node(304))->ksScreenId, -1);
    EXPECT_EQ(NodeInfoOf(Node(301))->URL, "https://www.sorvel.si/");

    // A view without leaf and children fields makes every node a leaf with the default leaf images.
    ASSERT_TRUE(dm->LocateView(100, false));
    dm->ksViewCDS->Edit();
    for (const char *column : {"TreeIsLeafField", "TreeNodeImgIndex", "TreeNodeSelIndex", "TreeLeafImgIndex",
                               "TreeLeafSelIndex"})
        dm->ksViewCDS->FieldByName(QString::fromLatin1(column))->Clear();
    dm->ksViewCDS->Post();
    // Images and the leaf state are worked out when a reply is applied, so the changed view shows
    // only after loading the root's children again.
    Reload(Root());
    EXPECT_EQ(Shape(), "-1(100(101,102),200(201,202,203,204,2710),50,300(301,302,303,304,310,311,3101,3301,4101,4401,10301,10401,11101))") << "loaded children stay";
    // Node 50 was never opened, so no loaded children hide the effect of the missing leaf field.
    EXPECT_FALSE(TMain::NodeHasChildren(Node(50)));
    for (int id : {100, 200, 50, 300}) {
        auto *node = static_cast<TProgTreeNode *>(Node(id));
        EXPECT_EQ(node->ImageIndex, dm->GetImageIndex(12)) << id;
        EXPECT_EQ(node->SelectedIndex, dm->GetImageIndex(13)) << id;
    }
    // Had the image been missing, the comparisons of SelectedIndex above would hold as -1 against
    // -1 and prove nothing.
    EXPECT_NE(dm->GetImageIndex(13), -1);
    Q_UNUSED(m);
}

TEST_F(ProgramTreeTest, AShellCommandNodeAsksAndOpensOnlyFilesAndWebAddresses)
{
    Sql("INSERT INTO dv_prog_tree (ksProgTreeId, Parent_ksProgTreeId, FOrder, Caption, ksDMxId, IsLeaf, URL) "
        "VALUES (305, 300, 5, 'Ukaz', 1, '1', 'SHELLEXECUTE:rm -rf /tmp/x')");
    TMain &m = Open();
    m.ProgramStarted = true;
    Node(300)->setExpanded(true);
    m.IzberiNode(Node(301), false);
    // The selection to return to: a command node must leave it alone whether the question is
    // cancelled, confirmed or followed by a refusal.
    QTreeWidgetItem *before = m.TreeView->currentItem();

    dialogs.AnswerMessageBox(IDCANCEL);
    m.IzberiNode(Node(302), false);
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_FALSE(dialogs.Shown().empty());
    EXPECT_TRUE(dialogs.Shown().back().Text.contains("https://www.sorvel.si/pomoc"));

    dialogs.AnswerMessageBox(IDOK);
    m.IzberiNode(Node(302), false);
    EXPECT_EQ(opened, QStringList{"https://www.sorvel.si/pomoc"});
    EXPECT_EQ(m.TreeView->currentItem(), before) << "the selection does not move";

    // Anything but a file or a web address is refused after the question, never run.
    dialogs.AnswerMessageBox(IDOK);
    dialogs.AnswerMessageBoxDefault();
    m.IzberiNode(Node(305), false);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(dialogs.PendingAnswers(), 0);
    EXPECT_EQ(m.TreeView->currentItem(), before);

    // In client mode 1 it is a node like any other.
    dm->ClientMode = 1;
    m.IzberiNode(Node(302), false);
    EXPECT_EQ(m.TreeView->currentItem(), Node(302));
    EXPECT_EQ(m.CurGlavni->FNodeInfo.ksProgTreeId, 302);
}

TEST_F(ProgramTreeTest, ClientModeOneOpensOnlyTheTreesOwnNodes)
{
    // The partners behind the items, so that the start (on the first screen below the folder) leaves them
    // unexpanded.
    Sql("UPDATE dv_prog_tree SET IsLeaf = '0', FOrder = 3 WHERE ksProgTreeId = 101");
    // A real child on the server, so that an empty folder below can only come from the refused
    // expansion.
    Sql("INSERT INTO dv_prog_tree (ksProgTreeId, Parent_ksProgTreeId, FOrder, Caption, ksDMxId, IsLeaf) "
        "VALUES (1011, 101, 1, 'Pod partnerji', 11, '1')");
    Open();
    dm->ClientMode = 1;
    // The mode travels with each request, so a reload after switching is needed to see "1" arrive.
    // The count is taken after it, as the baseline for the refused expansion.
    Reload(Node(100));
    EXPECT_EQ(Requests().back().ClientMode, "1");
    const size_t asked = Requests().size();
    QTreeWidgetItem *partners = Node(101);
    partners->setExpanded(true);
    EXPECT_FALSE(partners->isExpanded());
    EXPECT_EQ(partners->childCount(), 0);
    EXPECT_EQ(Requests().size(), asked) << "a refused expansion asks nothing";
}

TEST_F(ProgramTreeTest, TheChooserLoadsTheLevelsDownToItsTarget)
{
    TMain &chooser = Open(true, [](TMain &m) {
        m.Root_ksProgTreeId = 57;
        m.Root_Text = QStringLiteral("Izbor računa");
    });
    // The root carries the target's id 57 as well, and the target itself lies at 50, 55, 57. Just
    // the branch leading there is loaded; 100, 200 and 300 stay closed.
    EXPECT_EQ(Shape(), "57(100,200,50(55(57,58),56),300)");
    const std::vector<TTreeRequest> sent = Requests();
    ASSERT_EQ(sent.size(), 1u) << "one request for all levels";
    EXPECT_EQ(sent[0].Target, "57");
    EXPECT_EQ(chooser.TreeView->currentItem(), Node(55)) << "the parent of the last level is selected";
    EXPECT_TRUE(Node(50)->isExpanded());
    EXPECT_TRUE(Node(55)->isExpanded());
    EXPECT_EQ(chooser.windowTitle(), "Izbor računa");
    EXPECT_TRUE(chooser.DocOKBtn->isVisibleTo(&chooser));
    EXPECT_FALSE(chooser.RacunaloBtnW->isVisibleTo(&chooser));
    EXPECT_TRUE(chooser.ProgramStarted);
    EXPECT_TRUE(chooser.FormCloseQuery()) << "a chooser always closes";
}

TEST_F(ProgramTreeTest, OfflineShowsOnlyTheCachedOfflineScreens)
{
    struct Case
    {
        std::vector<int> screens;
        QString shape;
    } cases[] = {{{}, ""}, {{811}, "2"}, {{810, 811}, "1,2"}};
    for (const Case &c : cases) {
        // The window goes before the session it uses. A new session for each case keeps screens
        // added to the cache by the case before from counting again.
        main.reset();
        dm.reset();
        CreatedSession();
        for (int id : c.screens) {
            dm->ksScreenCDS->Append();
            dm->ksScreenCDS->FieldByName(QStringLiteral("ksScreenId"))->SetAsInteger(id);
            dm->ksScreenCDS->Post();
        }
        // Set before Open, because the start decides where the tree's nodes come from.
        dm->OffLine = true;
        requests.clear();
        TMain &m = Open();
        EXPECT_EQ(Shape(), c.shape);
        EXPECT_TRUE(Requests().empty());
        // The first case has no nodes at all, so there is no top item to look at.
        if (!c.screens.empty()) {
            const PNodeInfo *info = NodeInfoOf(m.TreeView->topLevelItem(0));
            EXPECT_EQ(info->ksProgramModuleId, 11);
            EXPECT_EQ(info->ksScreenId, c.screens.front());
            EXPECT_EQ(m.TreeView->currentItem(), m.TreeView->topLevelItem(0));
        }
        EXPECT_FALSE(m.LoadAllBtn->isVisibleTo(&m));
        dm->OffLine = false;
    }
}

TEST_F(ProgramTreeTest, CtrlTabCyclesThePinnedTabs)
{
    TMain &m = Open();
    // The last tab is "Nov ..." and takes no part in the cycle: with 3 tabs the turning point is
    // index 1. At index 0 both ends would be the same tab and the test would show nothing.
    const int secondToLast = m.MultiTabControl->count() - 2;
    ASSERT_GE(secondToLast, 1);
    m.MultiTabControl->setCurrentIndex(secondToLast);
    QTest::keyClick(m.TreeView, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(m.MultiTabControl->currentIndex(), 0) << "from the second-to-last to the first";
    // Qt reports Shift+Tab as Key_Backtab, not as Key_Tab with Shift.
    QTest::keyClick(m.TreeView, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(m.MultiTabControl->currentIndex(), secondToLast) << "from the first to the second-to-last";
    // Any key with Ctrl marks Ctrl as held, until a key comes up without it.
    QTest::keyPress(m.TreeView, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(dm->CtrlPressed);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(m.TreeView, &release);
    EXPECT_FALSE(dm->CtrlPressed);
}

TEST_F(ProgramTreeTest, DroppedFilesBecomeOneQueuedLink)
{
    TMain &m = Open();
    // The "&" in the second name separates parameters in a link, so this path arrives whole only
    // if it is encoded on the way.
    const QString a = env.Path(QStringLiteral("a.pdf")), b = env.Path(QStringLiteral("b&c.pdf"));
    for (const QString &path : {a, b}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    dialogs.AnswerMessageBox(IDYES); // the files' action is confirmed, as for every link from outside
    m.AcceptFiles({a, b});
    const std::vector<TkAsyncAction> queued = m.AsyncActionList.Items();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].ParamS.value(0), a + ";" + b);
    int action;
    QList<int> i;
    QStringList s;
    QList<bool> flags;
    // Takes the action out of the queue, so that a count of 0 after the next drop means that drop
    // added nothing. The values themselves are not needed.
    m.AsyncActionList.Pull(action, i, s, flags);
    dialogs.AnswerMessageBoxDefault();
    m.AcceptFiles({"/home/ana/a>b.pdf"});
    EXPECT_EQ(m.AsyncActionList.Count(), 0) << "nothing is left to open";
    EXPECT_EQ(dialogs.PendingAnswers(), 0);
    QApplication::processEvents();
}

TEST_F(ProgramTreeTest, GeometryAndTheExitQuestion)
{
    // The session comes first, so that the stored geometry is in place when Open reads it.
    CreatedSession();
    dm->SetToCurrentUser(QStringLiteral("Left"), QStringLiteral("-20"));
    dm->SetToCurrentUser(QStringLiteral("Top"), QStringLiteral("30"));
    dm->SetToCurrentUser(QStringLiteral("Width"), QStringLiteral("700"));
    dm->SetToCurrentUser(QStringLiteral("Height"), QStringLiteral("500"));
    dm->SetToCurrentUser(QStringLiteral("WindowState"), QStringLiteral("0"));
    TMain &m = Open();
    // The stored -20 lies off the screen's left edge and is brought to 0, while 30 is taken as it
    // is.
    EXPECT_EQ(m.aLeft, 0);
    EXPECT_EQ(m.aTop, 30);
    EXPECT_EQ(m.size(), QSize(700, 500));
    EXPECT_EQ(m.windowState(), Qt::WindowNoState);
    // A value different from both the stored and the corrected one, so that "15" can only have
    // been written by FormClose.
    m.aLeft = 15;
    m.FormClose();
    EXPECT_EQ(dm->GetFromCurrentUser(QStringLiteral("Left")), "15");
    EXPECT_EQ(dm->GetFromCurrentUser(QStringLiteral("WindowState")), "0");
    EXPECT_EQ(dm->GetFromCurrentUser(QStringLiteral("MonitorNum")), "0");

    dm->ClientExitConfirmation = QStringLiteral("1");
    dialogs.AnswerMessageBox(IDCANCEL);
    EXPECT_FALSE(m.FormCloseQuery());
    EXPECT_EQ(dialogs.Shown().back().Text, "Želite res zapustiti sistem Dalvenor?");
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_TRUE(m.FormCloseQuery());
    EXPECT_TRUE(m.MainFormFinalClosing);
    dm->ClientExitConfirmation = QStringLiteral("0");
    // With the confirmation off, an unchanged number of boxes shows that closing was allowed
    // without asking.
    const size_t shown = dialogs.Shown().size();
    EXPECT_TRUE(m.FormCloseQuery());
    EXPECT_EQ(dialogs.Shown().size(), shown) << "no question";
}

TEST_F(ProgramTreeTest, EnglishSessionsGetEnglishTexts)
{
    // No session exists yet in this test, so the user given here is the one logged on.
    TMain &m = Open(false, {}, QStringLiteral("john"));
    EXPECT_EQ(Node(100)->text(0), "Code lists");
    EXPECT_EQ(m.MultiTabControl->tabText(m.MultiTabControl->count() - 1), "New ...");
    EXPECT_EQ(m.NazajSBtn->toolTip(), "Up");
}

} // namespace
