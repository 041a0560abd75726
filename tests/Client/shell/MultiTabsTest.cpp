// The main window's tab row against the stand-in server: the new-tab tab, the tab a new form takes, deleting
// tabs and where the focus goes, the widths and rows of the bar, close buttons and hints, closing all tabs,
// moving tabs, detached forms and the tab menu's items.
#include "tests/Client/shell/TabsFixture.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>

namespace {

using MultiTabsTest = TabsTest;

TEST_F(MultiTabsTest, TheNewTabTabBecomesTheScreensTabAndOfflineTheCurrentTabIsTaken)
{
    WithoutPinnedTabs();
    TMain &m = Open();
    // The first choice of the tree is a folder, which opens no window: the first screen below it opened in
    // the new-tab tab, captioned by its node; a fresh one stands behind it.
    EXPECT_EQ(m.MultiTabState(), "[Partnerji*][Nov ...]");
    // A click on "Nov ..." opens the tree's first screen there, past the folder.
    m.MultiTabControl->setCurrentIndex(1);
    EXPECT_EQ(m.MultiTabState(), "[Partnerji][Partnerji*][Nov ...]");
    ASSERT_TRUE(m.CurGlavni);
    EXPECT_EQ(m.CurGlavni->MultiTabIndex, 1);
    EXPECT_EQ(m.CurGlavni->FNodeInfo.ksProgTreeId, 101);
    // The screen in view hides the other tab's.
    EXPECT_TRUE(m.GetForm(0)->isHidden());
    // Off line, or while a pinned tab opens, the new form takes the current tab.
    dm->OffLine = true;
    EXPECT_EQ(m.GetNewMultiTab(), 1);
    dm->OffLine = false;
    m.UseCurrentMultiTabIndex = true;
    EXPECT_EQ(m.GetNewMultiTab(), 1);
    m.UseCurrentMultiTabIndex = false;
    EXPECT_EQ(m.MultiTabControl->count(), 3);
}

TEST_F(MultiTabsTest, EachNodeOpensInATabOfItsOwnAndAFolderInNone)
{
    WithoutPinnedTabs();
    TMain &m = Open();
    EXPECT_EQ(m.MultiTabState(), "[Partnerji*][Nov ...]");
    // The folder opens nothing; its screen node takes a new tab, which is the one shown.
    Visit(200, 201);
    EXPECT_EQ(m.MultiTabState(), "[Partnerji][Izdani računi*][Nov ...]");
    EXPECT_EQ(FormIndexes(), "Partnerji=0 Izdani računi=1 -");
    EXPECT_TRUE(m.GetForm(0)->isHidden());
    EXPECT_FALSE(m.GetForm(1)->isHidden());
    // A node that is open already brings its tab forward.
    m.IzberiNode(Node(101), false);
    EXPECT_EQ(m.MultiTabState(), "[Partnerji*][Izdani računi][Nov ...]");
    EXPECT_FALSE(m.GetForm(0)->isHidden());
    // Folders ("Arhiv", "Leto 2024") leave the tab in view and the work area as they are.
    Visit(50, 56);
    EXPECT_EQ(m.MultiTabState(), "[Partnerji*][Izdani računi][Nov ...]");
    EXPECT_FALSE(m.PanelDesnaStran->isHidden());
    EXPECT_FALSE(m.GetForm(0)->isHidden());
    EXPECT_EQ(m.CurGlavni->FNodeInfo.ksProgTreeId, 101);
}

TEST_F(MultiTabsTest, DeletingATabActivatesItsNeighbour)
{
    struct TCase
    {
        const char *Name;
        bool Pinned;
        int Closed;
        const char *State;
    };
    const TCase cases[] = {
            // The current ordinary tab 3, no form to focus: the tab before it.
            {"ordinary 3", false, 3, "[Partnerji][E1][E2*][E4][Nov ...]"},
            // The ordinary tab 0: the tab that moved to index 0.
            {"ordinary 0", false, 0, "[E1*][E2][E3][E4][Nov ...]"},
            // The form of the current pinned tab 0: the tab stays, the new-tab tab opens a screen.
            {"pinned 0", true, 0, "[P:Izdani računi!][P:Partnerji!][E1][E2][E3][E4][Partnerji*][Nov ...]"},
    };
    WithoutPinnedTabs();
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Pinned)
            AddPinnedTabs();
        TMain &m = Open();
        std::vector<QPointer<TClientEdit>> edits;
        for (const char *caption : {"E1", "E2", "E3", "E4"})
            edits.emplace_back(Edit(QString::fromLatin1(caption)));
        QWidget *closing = m.GetForm(c.Closed);
        ASSERT_TRUE(closing);
        m.ActivateTab(c.Closed, false);
        EXPECT_TRUE(m.CloseForm(closing, false));
        EXPECT_EQ(m.MultiTabState(), c.State);
        // Every form still names its own tab.
        for (const QPointer<TClientEdit> &e : edits)
            if (e && e != closing) {
                EXPECT_EQ(m.MultiTabControl->tabText(e->MultiTabIndex), e->windowTitle());
            }
    }
}

TEST_F(MultiTabsTest, TabsShareTheRowInWidthsFrom60To200AndWrapIntoRows)
{
    WithoutPinnedTabs();
    TMain &m = Open();
    m.MultiTabControl->resize(700, m.MultiTabControl->height());
    m.CheckMultiTabControlSize();
    EXPECT_EQ(m.MultiTabControl->count(), 2);
    EXPECT_EQ(m.MultiTabControl->TabWidth(), 200) << "one tab and \"Nov ...\"";
    EXPECT_EQ(m.MultiTabControl->RowCount(), 1);
    EXPECT_EQ(m.MultiTabControl->height(), 31);
    for (int i = 0; i < 18; ++i)
        Edit(QStringLiteral("Račun %1").arg(i));
    m.MultiTabControl->resize(700, m.MultiTabControl->height());
    m.CheckMultiTabControlSize();
    EXPECT_EQ(m.MultiTabControl->count(), 20);
    EXPECT_EQ(m.MultiTabControl->TabWidth(), 60);
    EXPECT_EQ(m.MultiTabControl->RowCount(), 3) << "nine tabs of 71 pixels fit in a row of 700";
    EXPECT_EQ(m.MultiTabControl->height(), 3 * 30 + 1);
    EXPECT_EQ(m.TopMainPanel->height(), m.MultiTabControl->y() + 91 + 5);
    // Every tab is found where it is drawn.
    for (int i = 0; i < m.MultiTabControl->count(); ++i)
        EXPECT_EQ(m.MultiTabControl->TabAt(m.MultiTabControl->TabRect(i).center()), i);
}

TEST_F(MultiTabsTest, CloseButtonsAndHints)
{
    WithoutPinnedTabs();
    TMain &m = Open();
    Edit(QStringLiteral("Račun 2025-0042 za partnerja Sorvel"));
    m.MultiTabControl->resize(700, m.MultiTabControl->height());
    m.CheckMultiTabControlSize();
    (void)m.MultiTabControl->grab();
    const int last = m.MultiTabControl->count() - 1;
    ASSERT_EQ(m.FCloseButtonsRect.size(), size_t(m.MultiTabControl->count()));
    EXPECT_TRUE(m.FCloseButtonsRect[size_t(last)].isNull()) << "the new-tab tab has no close button";
    const QRect tab1 = m.MultiTabControl->TabRect(1);
    EXPECT_EQ(m.FCloseButtonsRect[1].right(), tab1.right() - 2);
    EXPECT_EQ(m.FCloseButtonsRect[1].top(), tab1.top() + 4);

    m.MultiTabControlMouseMove(Qt::NoButton, m.FCloseButtonsRect[1].center());
    EXPECT_TRUE(m.FCloseButtonShowHot);
    EXPECT_EQ(m.FCloseButtonMouseDownIndex, 1);
    EXPECT_EQ(m.MultiTabControl->toolTip(), "Zapri Račun 2025-0042 za partnerja Sorvel");
    const QRect lastTab = m.MultiTabControl->TabRect(last);
    m.MultiTabControlMouseMove(Qt::NoButton, QPoint(lastTab.right() - 8, lastTab.top() + 10));
    EXPECT_FALSE(m.FCloseButtonShowHot) << "where a close button would be on the new-tab tab";
    EXPECT_EQ(m.MultiTabControl->toolTip(), "Nov ...");
    // A screen window's tab shows the path of its node.
    m.MultiTabControlMouseMove(Qt::NoButton, m.MultiTabControl->TabRect(0).center());
    EXPECT_EQ(m.MultiTabControl->toolTip(), m.TreeNodePath(m.CurGlavni->TreeNode));

    // Pressed and released on the close button: the tab closes.
    QPointer<QWidget> form = m.GetForm(1);
    const QPoint close = m.FCloseButtonsRect[1].center();
    QMouseEvent press(QEvent::MouseButtonPress, close, m.MultiTabControl->mapToGlobal(close), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m.MultiTabControl, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, close, m.MultiTabControl->mapToGlobal(close), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(m.MultiTabControl, &release);
    EXPECT_EQ(m.MultiTabControl->count(), 2);
    EXPECT_TRUE(!form || form->property("dvTabFormClosing").toBool());
}

TEST_F(MultiTabsTest, ClosingAllTabsKeepsThePinnedOnesOrOneOrdinaryTab)
{
    {
        WithoutPinnedTabs();
        TMain &m = Open();
        for (const char *caption : {"E1", "E2", "E3"})
            Edit(QString::fromLatin1(caption));
        m.ZapriVseZavihkePupClick();
        EXPECT_EQ(m.MultiTabControl->count(), 2);
        EXPECT_EQ(m.MultiTabControl->tabText(1), "Nov ...");
    }
    AddPinnedTabs();
    TMain &m = Open();
    for (const char *caption : {"E1", "E2", "E3"})
        Edit(QString::fromLatin1(caption));
    m.ZapriVseZavihkePupClick();
    EXPECT_EQ(m.MultiTabState().remove(QLatin1Char('*')).remove(QLatin1Char('!')), "[P:Izdani računi][P:Partnerji][Nov ...]");
}

TEST_F(MultiTabsTest, DraggingTheThirdOrdinaryTabOntoTheFirstRenumbersTheForms)
{
    TMain &m = Open();
    for (const char *caption : {"E1", "E2", "E3"})
        Edit(QString::fromLatin1(caption));
    // Pinned 0 and 1, then E1 E2 E3 at 2, 3, 4.
    m.MoveMultiTab(4, 2, false);
    EXPECT_EQ(FormIndexes(), "Izdani računi=0 - E3=2 E1=3 E2=4 -");
    EXPECT_EQ(m.MultiTabState().remove(QLatin1Char('!')), "[P:Izdani računi][P:Partnerji][E3*][E1][E2][Nov ...]");
    // Back to the end: a drop on "Nov ..." targets the last ordinary tab.
    m.MoveMultiTab(2, m.MultiTabControl->count() - 1, true);
    EXPECT_EQ(FormIndexes(), "Izdani računi=0 - E1=2 E2=3 E3=4 -");
}

TEST_F(MultiTabsTest, ADetachedFormKeepsItsTabAndTheDockedOneIsDrawnPressed)
{
    WithoutPinnedTabs();
    TMain &m = Open();
    TClientEdit *e1 = Edit(QStringLiteral("E1"));
    e1->Original_Width = 500;
    e1->Original_Height = 300;
    e1->CustomSized = true;
    m.ActivateTab(1, false);
    m.OdlepiZavihekPupClick();
    ASSERT_FALSE(e1->parentWidget());
    EXPECT_FALSE(e1->CustomSized);
    EXPECT_EQ(e1->size(), QSize(500, 300));
    EXPECT_EQ(e1->MultiTabIndex, 1);
    // Its tab is selected and the docked screen's tab pressed.
    EXPECT_EQ(m.MultiTabState(), "[Partnerji^][E1*@][Nov ...]");
    m.ActivateTab(0, false);
    EXPECT_EQ(m.MultiTabState(), "[Partnerji*][E1@][Nov ...]");
    m.ActivateTab(1, false);
    EXPECT_EQ(m.MultiTabState(), "[Partnerji^][E1*@][Nov ...]");
    // Docked again it is the shown form.
    m.ZlepiZavihekPupClick();
    EXPECT_EQ(e1->parentWidget(), m.PanelDesnaStran);
    EXPECT_EQ(m.ActiveForm, e1);
    EXPECT_EQ(m.MultiTabState(), "[Partnerji][E1*][Nov ...]");
    e1->close();
}

TEST_F(MultiTabsTest, TheTabMenuEnablesItsItemsByTheTab)
{
    TMain &m = Open();
    Edit(QStringLiteral("E1"));
    auto items = [this, &m](int tab, bool offLine) {
        dm->OffLine = offLine;
        m.MultiTabMenuPopup(m.MultiTabControl->TabRect(tab).center());
        dm->OffLine = false;
        QString out;
        for (const char *name : {"ZapriZavihekPup", "OdlepiZavihekPup", "ZlepiZavihekPup", "ZapriVseZavihkePup",
                                 "PINMultiTab", "UnPINMultiTab", "RenameMultiTabPup"})
            out += m.MultiTabMenu->findChild<QAction *>(QString::fromLatin1(name))->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return out;
    };
    struct TCase
    {
        int Tab;
        bool OffLine;
        const char *Enabled; // close, detach, dock, close all, pin, unpin, rename
    };
    const TCase cases[] = {
            {0, false, "1101011"}, // a pinned screen
            {2, false, "1101100"}, // a record edit form
            {2, true, "1000000"},  // the same off line: only closing
            {0, true, "0000000"},  // a screen off line
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Tab);
        EXPECT_EQ(items(c.Tab, c.OffLine), c.Enabled) << (c.OffLine ? "off line" : "on line");
    }
    // Without the advanced features only detaching and docking show.
    dm->AdvancedClientFeatures = false;
    items(2, false);
    QStringList visible;
    for (QAction *a : m.MultiTabMenu->actions())
        if (a->isVisible())
            visible << a->objectName();
    EXPECT_EQ(visible.join(QLatin1Char(',')), "OdlepiZavihekPup,ZlepiZavihekPup");
    // A detached form can be docked, not detached again.
    m.OdlepiZavihekPupClick();
    dm->AdvancedClientFeatures = true;
    EXPECT_EQ(items(2, false), "1011100");
    m.ZlepiZavihekPupClick();
}

TEST_F(MultiTabsTest, TheBarIsDrawnForEveryKindOfTab)
{
    TMain &m = Open();
    Edit(QStringLiteral("E1"));
    m.MultiTabControl->resize(900, m.MultiTabControl->height());
    m.CheckMultiTabControlSize();
    dm->UseThemes = false;
    m.FCloseButtonShowHot = true;
    m.FCloseButtonMouseDownIndex = 2;
    const QImage plain = m.MultiTabControl->grab().toImage();
    dm->UseThemes = true;
    const QImage themed = m.MultiTabControl->grab().toImage();
    // The pinned tab with its form, the pinned one without, the record edit form and "Nov ..." differ in their
    // backgrounds.
    auto background = [&m](const QImage &image, int tab) {
        return image.pixelColor(m.MultiTabControl->TabRect(tab).topLeft() + QPoint(6, 26)).name();
    };
    EXPECT_NE(background(plain, 0), background(plain, 1));
    EXPECT_NE(background(plain, 1), background(plain, 3));
    EXPECT_FALSE(plain.isNull());
    EXPECT_EQ(plain.size(), themed.size());
}

} // namespace
