// The screen window's tab rebuilds over the cached screen views, the layout of its stacked tab controls
// with the stored splitter positions, and the grouping rule of its frames.
#include "Client/grid/PContextInfo.h"
#include "Client/session/PFilterInfo.h"
#include "Client/session/TNameValueList.h"
#include "Platform/ui/MultiLineTabBar.h"
#include "tests/Client/screens/ScreenWindowFixture.h"

#include <QApplication>
#include <QSplitter>
#include <QStyle>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {

// "tabs | selected | result | body view, layout | frame ids": the tab row (hidden, no row or its texts),
// the detail frame's screen view, the rebuild's answer, the request's detail view and layout, and the
// five ids of a hidden level.
QString Describe(TGlavni &g, bool result)
{
    const TXMLBody body = g.Request.Body();
    TGridFrame *f = g.DetailFrame;
    // Three outcomes are kept apart because a visible tab control can still hold no tabs: a lone
    // tab with ShowTabWhenAlone 0 gives "no row" while its level stays on screen.
    const QString tabs = !g.TabControlVisible(g.DetailTabControl) ? QStringLiteral("hidden")
                         : g.DetailTabControl->count() == 0       ? QStringLiteral("no row")
                                                                  : ScreenWindowTest::TabTexts(g.DetailTabControl);
    // A visible level is told by its screen view alone, a hidden one by the ids a rebuild has to
    // put back to -1. The table test sets those ids to 7 beforehand, so a missed reset would show
    // as a 7 in the text.
    const QString ids = g.TabControlVisible(g.DetailTabControl)
                                ? QString::number(f->Current_ksScreenViewId)
                                : QStringLiteral("%1,%2,%3,%4,%5")
                                          .arg(f->Current_ksProgramModuleId)
                                          .arg(f->Current_ksViewId)
                                          .arg(f->Current_ksDMxId)
                                          .arg(f->Current_ksScreenId)
                                          .arg(f->Current_ksLayoutId);
    return QStringLiteral("%1 | %2 | %3 | %4,%5 | %6")
            .arg(tabs)
            .arg(g.DetailTabs.join(QLatin1Char(',')))
            .arg(result ? 1 : 0)
            .arg(body.Detail_ksViewId())
            .arg(body.Detail_ksLayoutId())
            .arg(ids);
}

// Each case runs RefreshDetailTabs once on a new window and compares one text from Describe. "A,B
// | 2,3 | 0 | 20,21 | 2" reads: tabs A and B for the screen views 2 and 3, answer 0, detail view
// 20 with layout 21 in the request, and screen view 2 in the detail frame.
TEST_F(ScreenWindowTest, RebuildingTheDetailLevelFollowsTheScreenViews)
{
    struct TCase
    {
        const char *Name;
        // Changes the default rows before they are loaded; an empty function leaves them as they
        // are.
        std::function<void(std::vector<TScreenViewRow> &)> Rows;
        bool Optional;
        // The towns become the master's rows, so an empty list means an empty master.
        // VisConstraintFields is tested against them too: "Kraj=Ljubljana" drops tab B over
        // Maribor and keeps it over Ljubljana.
        QStringList Towns;
        QString Structure; // module 2's structure version
        int ContextTab;    // DetailActiveTab of a context, -1 none
        const char *Expected;
    } cases[] = {
            {"a master row without details hides the level", nullptr, true, {}, "002.052", -1,
             "hidden |  | 0 | -1,-1 | -1,-1,-1,-1,-1"},
            {"AlwaysShowDetailTabs 1 shows the tabs of an empty master",
             [](auto &r) { r[0].AlwaysShow = "1"; }, true, {}, "002.052", -1, "A,B | 2,3 | 0 | 20,21 | 2"},
            {"below structure 001.072 AlwaysShowDetailTabs is not read",
             [](auto &r) { r[0].AlwaysShow = "1"; }, true, {}, "001.071", -1, "hidden |  | 0 | -1,-1 | -1,-1,-1,-1,-1"},
            {"two detail tabs, the first chosen", nullptr, true, {"Maribor"}, "002.052", -1, "A,B | 2,3 | 0 | 20,21 | 2"},
            {"one tab with ShowTabWhenAlone 0 has no tab row",
             [](auto &r) {
                 // Under master 99 this row no longer belongs to the tested master, which leaves A
                 // as the single tab.
                 r[2].Master = 99;
                 r[1].Alone = "0";
             },
             true, {"Maribor"}, "002.052", -1, "no row | 2 | 0 | 20,21 | 2"},
            {"one tab with ShowTabWhenAlone empty keeps its row", [](auto &r) { r[2].Master = 99; }, true, {"Maribor"},
             "002.052", -1, "A | 2 | 0 | 20,21 | 2"},
            {"without the optional columns one tab keeps its row",
             [](auto &r) {
                 // Both rows leave the tested master here, so that A is the one tab left when the
                 // optional columns are absent.
                 r[2].Master = 99;
                 r[3].Master = 99;
             },
             false, {"Maribor"},
             "002.052", -1, "A | 2 | 0 | 20,21 | 2"},
            {"the context's DetailActiveTab is chosen with the context's layout", nullptr, true, {"Maribor"}, "002.052", 3,
             "A,B | 2,3 | 1 | 30,99 | 3"},
            {"a false VisConstraintFields leaves the row out",
             [](auto &r) { r[2].Vis = "Kraj=Ljubljana"; }, true, {"Maribor"}, "002.052", -1, "A | 2 | 0 | 20,21 | 2"},
            {"a true VisConstraintFields keeps it", [](auto &r) { r[2].Vis = "Kraj=Ljubljana"; }, true, {"Ljubljana"},
             "002.052", -1, "A,B | 2,3 | 0 | 20,21 | 2"},
            {"DetailsFrom_ksScreenViewId appends the other view's details, once",
             [](auto &r) { r[0].DetailsFrom = 7; }, true, {"Maribor"}, "002.052", -1, "A,B,C | 2,3,8 | 0 | 20,21 | 2"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case starts from its own list, so a change made for one case cannot reach the
        // next.
        std::vector<TScreenViewRow> rows = DefaultRows();
        // Calling an empty std::function throws std::bad_function_call, so the cases without a
        // change skip it.
        if (c.Rows)
            c.Rows(rows);
        FillScreenViews(rows, c.Optional);
        // The entry of the previous case goes first, so module 2 has just this case's version. The
        // same AlwaysShow row gives "A,B" under 002.052 and a hidden level under 001.071.
        dm->StructureVersions.Clear();
        dm->StructureVersions.Add(QStringLiteral("2"), c.Structure);
        auto g = Window();
        MasterRows(*g, c.Towns);
        // Shown on purpose: the check below that the panel is hidden then proves that the rebuild
        // hid it.
        g->SubDetailTabPanel->show();
        for (TGridFrame *f : {g->DetailFrame})
            f->Current_ksProgramModuleId = f->Current_ksViewId = f->Current_ksDMxId = f->Current_ksScreenId =
                    f->Current_ksLayoutId = 7;
        PContextInfo context;
        // The context is filled in every case but passed only when ContextTab is not -1. Layout 99
        // is set nowhere else, so "30,99" proves that the layout came from the context, while view
        // 30 did not, as no view is set here.
        context.DetailActiveTab = c.ContextTab;
        context.Detail_ksLayoutId = 99;
        const bool result = g->RefreshDetailTabs(false, 1, 1, c.ContextTab == -1 ? nullptr : &context, false);
        EXPECT_EQ(Describe(*g, result), QString::fromLatin1(c.Expected));
        if (!g->TabControlVisible(g->DetailTabControl)) {
            EXPECT_TRUE(g->SubDetailTabPanel->isHidden()) << "the subdetail goes with the detail";
        }
        // Checked after every case, the hidden level included, since a lock or paint depth left
        // over on one path of the rebuild would outlast the call.
        EXPECT_FALSE(g->WindowUpdateLocked);
        EXPECT_EQ(g->PaintLockDepth, 0);
    }
}

// Three rebuilds of the same window: the first chooses tab 3 through a context, the second keeps
// that choice, the third drops it. The counts of arrange and refresh calls tell a full layout from
// a mere refresh, which the tab texts alone would not show.
TEST_F(ScreenWindowTest, TheTabChosenBeforeStaysWithTheRequestsViewAndLayout)
{
    FillScreenViews(DefaultRows());
    auto g = Window();
    MasterRows(*g, {"Maribor", "Celje"});
    PContextInfo context;
    context.DetailActiveTab = 3;
    ASSERT_TRUE(g->RefreshDetailTabs(false, 1, 1, &context, false));
    // Taken as a baseline, because the first rebuild may already have arranged the frame; the
    // later checks compare against it.
    const size_t arranged = g->DetailFrame->ArrangeCalls.size();
    // The user's layout of that tab stands in the request; the next rebuild keeps it and only refreshes.
    g->Request.Body().Set_Detail_ksViewId(77);
    g->Request.Body().Set_Detail_ksLayoutId(78);
    const bool result = g->RefreshDetailTabs(true, 1, 1, nullptr, true);
    EXPECT_EQ(Describe(*g, result), QStringLiteral("A,B | 2,3 | 1 | 77,78 | 3"));
    EXPECT_EQ(g->DetailFrame->ArrangeCalls.size(), arranged);
    EXPECT_EQ(g->DetailFrame->RefreshCalls.size(), 1u);
    // Without keeping the choice the first tab comes back and is arranged.
    EXPECT_FALSE(g->RefreshDetailTabs(false, 1, 1, nullptr, false));
    // Tab 3 still exists, so the return to 2 comes from the arguments of the call and not from a
    // tab that has gone.
    EXPECT_EQ(g->DetailFrame->Current_ksScreenViewId, 2);
    EXPECT_EQ(g->DetailFrame->ArrangeCalls.size(), arranged + 1);
}

TEST_F(ScreenWindowTest, RightTabsBelongToTheLevelThatAddedThem)
{
    FillScreenViews(DefaultRows());
    auto g = Window();
    MasterRows(*g, {"Maribor"});
    g->RefreshDetailTabs(false, 1, 1, nullptr, false);
    // An entry is "screen view=level that added it": "4=1" is screen view 4, added by the rebuild
    // of level 1. The level lets a later rebuild take away its own right tabs and leave the
    // others.
    EXPECT_EQ(g->RightTabs, QStringList({"4=1"}));
    EXPECT_EQ(TabTexts(g->RightTabControl), "R");
    EXPECT_FALSE(g->DetailTabs.contains("4"));
    EXPECT_FALSE(g->RightTabPanel->isHidden());
    // The metadata folds the right frame into its strip.
    EXPECT_TRUE(g->RightFrame->FrameMinimized);
    EXPECT_EQ(g->RightTabControl->shape(), QTabBar::RoundedWest);
    // A tab the subdetail level added goes with the next rebuild of level 2; level 1's stays.
    g->RightTabs << "9=2";
    // The list and the tab control are extended together, as an entry in RightTabs stands for a
    // tab in the control. The rebuild of level 2 has to remove both "9=2" and "Q".
    g->RightTabControl->addTab("Q");
    // The detail grid is the master of the subdetail level, so it gets a row before level 2 is
    // rebuilt.
    FillTable(g->DetailFrame->ClientDataSet.get(), QStringLiteral("Id:i"), {{Variant(1)}});
    g->RefreshDetailTabs(false, 2, 2, nullptr, false);
    EXPECT_EQ(g->RightTabs, QStringList({"4=1"}));
    EXPECT_EQ(TabTexts(g->RightTabControl), "R");
    EXPECT_EQ(TabTexts(g->SubDetailTabControl), "S");
}

// The master's height comes from the user's stored text when that is a number, otherwise from an
// equal share of the owner's height among the expanded levels: 900 / 3 = 300 with all three open,
// 900 / 2 = 450 with the subdetail folded.
TEST_F(ScreenWindowTest, TheTabControlsTakeTheirStoredOrDefaultSizes)
{
    FillScreenViews(DefaultRows());
    // The folded state is set directly on the frames, without DoShowHideFrame, so the layout run
    // in the loop is the one that sizes the level.
    const auto shown = [this](bool detailMinimized, bool subMinimized) {
        auto g = Window(1000, 900);
        g->DetailTabPanel->show();
        g->SubDetailTabPanel->show();
        g->DetailFrame->FrameMinimized = detailMinimized;
        g->SubDetailFrame->FrameMinimized = subMinimized;
        return g;
    };
    struct TCase
    {
        const char *Name;
        bool DetailMinimized, SubMinimized;
        const char *Stored; // under the master's key of that state, nullptr: none
        const char *Key;
        int Height;
    } cases[] = {
            {"no stored height: a third of the owner's", false, false, nullptr, "_111", 300},
            {"a minimized level: half of it", false, true, nullptr, "_112", 450},
            {"the stored height of the state", true, false, "123", "_121", 123},
            {"a stored text that is no number: the default", false, false, "abc", "_111", 300},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        auto g = shown(c.DetailMinimized, c.SubMinimized);
        // The key has one digit for each level, master first: 1 for expanded, 2 for minimized.
        // With only the detail folded it is "_121", so each combination keeps its own stored
        // height.
        EXPECT_EQ(g->GetFrameVis(), QString::fromLatin1(c.Key));
        const QString key = QStringLiteral("MasterTabControlHeight_5") + QString::fromLatin1(c.Key);
        // Stored before PostimajTabControle, which reads it. A case without a stored height writes
        // an empty text, which also leads to the default.
        dm->SetToCurrentUser(key, c.Stored ? QString::fromLatin1(c.Stored) : QString());
        g->PostimajTabControle();
        EXPECT_EQ(g->Align(g->MasterFrame), TGlavni::taTop);
        EXPECT_EQ(g->TabControlHeight(g->MasterFrame), c.Height);
        // Emptied again, because dm serves all cases and two of them share the key "_111".
        dm->SetToCurrentUser(key, QString());
    }
    // Two rows of 21 make 42; the result is 10 more than that.
    EXPECT_EQ(TGlavni::MinimizedTabControlHeight(2, 21), 52) << "two tab rows";
}

TEST_F(ScreenWindowTest, TheRightTabControlIsAsWideAsItsDocument)
{
    FillScreenViews(DefaultRows());
    // The width of a scroll bar depends on the platform's style, so it is asked for instead of
    // written as a number.
    const int extent = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    struct TCase
    {
        const char *Name;
        int FrameType, WindowWidth, Expected;
    } cases[] = {
            {"a document viewer at zoom 100, lower than its page", 5, 2000, 846 + extent},
            {"a document viewer in a narrow window: four fifths", 5, 1000, 800},
            {"any other frame: a quarter of the window", 1, 1000, 250},
    };
    // For the viewer the page width counts, up to four fifths of the window. At 2000 the limit is
    // 1600 and 846 plus the scroll bar fits; at 1000 the limit of 800 is below 846 and wins.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        auto g = Window(c.WindowWidth, 900);
        g->RightFrame->FrameType = c.FrameType;
        // The height of 600 is below that of the page, which is why the expected width includes a
        // vertical scroll bar.
        g->RightFrame->resize(100, 600);
        EXPECT_EQ(g->DefaultRightWidth(), c.Expected);
    }
}

TEST_F(ScreenWindowTest, EachSplitterStoresItsOwnKey)
{
    auto g = Window();
    g->DetailTabPanel->show();
    struct TCase
    {
        const char *Splitter, *Key;
    } cases[] = {
            {"MASTER", "MasterTabControlHeight_5_111"},
            {"DETAIL", "DetailTabControlHeight_5_111"},
            {"RIGHT", "RightTabControlWidth_5"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Splitter);
        // Each key must still be empty when its turn comes, which shows that the splitters saved
        // before it did not write it.
        EXPECT_TRUE(dm->GetFromCurrentUser(QString::fromLatin1(c.Key)).isEmpty());
        g->SaveSplitterPositions(QString::fromLatin1(c.Splitter));
        EXPECT_FALSE(dm->GetFromCurrentUser(QString::fromLatin1(c.Key)).isEmpty());
    }
    // The two heights carry the folded state in their keys, the right width does not. All are
    // emptied first, so that a text found after the unknown name "X" could only come from that
    // call.
    const QStringList keys = {"MasterTabControlHeight_5_111", "DetailTabControlHeight_5_111", "RightTabControlWidth_5"};
    for (const QString &k : keys)
        dm->SetToCurrentUser(k, QString());
    g->SaveSplitterPositions(QStringLiteral("X"));
    for (const QString &k : keys)
        EXPECT_TRUE(dm->GetFromCurrentUser(k).isEmpty()) << k.toStdString();
}

// ---- minimizing ----------------------------------------------------------------------------------------------

class MinimizeTest : public ScreenWindowTest
{
protected:
    // Gives a shown window with all three levels expanded and one tab in each. The layout runs
    // last, because the heights depend on which levels are visible and on their tabs.
    std::unique_ptr<TGlavni> ThreeLevels()
    {
        FillScreenViews(DefaultRows());
        auto g = Window(900, 900);
        g->MasterTabControl->addTab("Glavni");
        g->DetailTabPanel->show();
        g->SubDetailTabPanel->show();
        g->DetailTabControl->addTab("A");
        g->SubDetailTabControl->addTab("S");
        g->show();
        g->PostimajTabControle();
        return g;
    }
    static QList<int> Heights(TGlavni &g)
    {
        return {g.TabControlHeight(g.MasterFrame), g.TabControlHeight(g.DetailFrame), g.TabControlHeight(g.SubDetailFrame)};
    }
};

// Folds from the bottom up and unfolds from the detail down, then compares with the heights noted
// at the start. The order matters: each step depends on the heights the frames remembered when
// they were folded.
TEST_F(MinimizeTest, FoldingTheLowerLevelsLeavesTheMasterAndRefusesTheLast)
{
    auto g = ThreeLevels();
    TGridFrame *M = g->MasterFrame, *D = g->DetailFrame, *S = g->SubDetailFrame;
    const QList<int> expanded = Heights(*g);
    S->DoShowHideFrame(true);
    D->DoShowHideFrame(true);
    EXPECT_TRUE(S->FrameMinimized);
    EXPECT_TRUE(D->FrameMinimized);
    EXPECT_EQ(g->Align(M), TGlavni::taClient) << "the master fills the window";
    EXPECT_EQ(g->GetFrameVis(), "_122");
    EXPECT_EQ(g->TabControlHeight(D), g->MinimizedHeightOf(D));
    // While it fills the window the master's current height is no longer its own, so the expanded
    // height is remembered here for the way back.
    EXPECT_EQ(M->OrigTabControl_Height, expanded[0]);
    // The last expanded level stays.
    M->DoShowHideFrame(true);
    // The refused request must leave no trace: the state stays expanded, the wish to fold is
    // withdrawn, and the button is disabled as long as this is the only open level.
    EXPECT_FALSE(M->FrameMinimized);
    EXPECT_FALSE(M->SetTo_FrameMinimized);
    EXPECT_FALSE(M->ShowHideFrameBtn->isEnabled());
    EXPECT_EQ(D->ShowHideFrameBtn->text(), "[+]");

    // The detail comes back with its own height and what the subdetail gave up.
    const int detailBefore = D->OldTabControl_Height;
    D->DoShowHideFrame(false);
    EXPECT_FALSE(D->FrameMinimized);
    // The subdetail is still folded, so its remembered height goes to the detail instead of
    // leaving a gap.
    EXPECT_EQ(D->OldTabControl_Height, detailBefore + S->OldTabControl_Height);
    EXPECT_EQ(g->Align(D), TGlavni::taClient);
    // Then the subdetail brings back all three.
    S->DoShowHideFrame(false);
    EXPECT_EQ(g->GetFrameVis(), "_111");
    // Folding and unfolding in this order must not let the heights drift, not even by a pixel.
    EXPECT_EQ(Heights(*g), expanded);
    EXPECT_EQ(S->ShowHideFrameBtn->text(), "[-]");
    EXPECT_EQ(S->ShowHideFrameBtn->toolTip(), "Skrij podrobnosti");
}

TEST_F(MinimizeTest, ALevelWithoutTabsShowsItsLayoutAsATabWhileFolded)
{
    auto g = ThreeLevels();
    TGridFrame *D = g->DetailFrame;
    // Takes away the tab ThreeLevels added, so that the level has no tab row of its own.
    g->DetailTabControl->removeTab(0);
    D->LayoutBtn->setText("Odprti računi");
    D->DoShowHideFrame(true);
    EXPECT_EQ(TabTexts(g->DetailTabControl), "Odprti računi");
    // The tool row is not at hand while the level is folded, so the button has to sit on the tab
    // control, from where the level can be opened again.
    EXPECT_EQ(D->ShowHideFrameBtn->parentWidget(), g->DetailTabControl);
    D->DoShowHideFrame(false);
    EXPECT_EQ(g->DetailTabControl->count(), 0);
    EXPECT_EQ(D->ShowHideFrameBtn->parentWidget(), D->CommonToolPanel) << "without tabs the button sits on the tool row";
}

TEST_F(MinimizeTest, TheFocusLeavesAFoldedGridForTheOneThatTakesItsPlace)
{
    auto g = ThreeLevels();
    g->SubDetailTabPanel->hide();
    g->PostimajTabControle();
    // QApplication::focusWidget() is null unless one of the application's windows is active, so
    // the window is activated and the events are processed before the fold.
    g->activateWindow();
    QApplication::processEvents();
    // Stands in for a real focus in the detail grid, so the test does not have to place it there
    // first.
    g->DetailFrame->GridHasFocus = [] { return true; };
    g->DetailFrame->DoShowHideFrame(true);
    ASSERT_TRUE(g->DetailFrame->FrameMinimized);
    EXPECT_EQ(QApplication::focusWidget(), g->MasterFrame->Grid);
}

TEST_F(MinimizeTest, AMasterOnlyScreenHasNoButtonAndAClickOnAFoldedRowRestoresIt)
{
    auto g = ThreeLevels();
    g->DetailFrame->DoShowHideFrame(true);
    g->DetailTabControlMouseUp();
    EXPECT_FALSE(g->DetailFrame->FrameMinimized);
    g->DetailTabPanel->hide();
    g->SubDetailTabPanel->hide();
    // The panels were hidden directly, so the button is brought up to date by hand.
    g->MasterFrame->RefreshShowHideFrameBtn();
    EXPECT_TRUE(g->MasterFrame->ShowHideFrameBtn->isHidden());
    g->MasterFrame->DoShowHideFrame(true);
    EXPECT_FALSE(g->MasterFrame->FrameMinimized) << "one level is never folded";
}

// Many detail tabs in a narrow window wrap into rows, none behind arrows; folded, the level keeps a quick-search
// box's height for each row.
TEST_F(MinimizeTest, ManyDetailTabsWrapIntoRowsAndFoldToTheirHeight)
{
    auto g = ThreeLevels();
    g->SubDetailTabPanel->hide();
    for (const char *caption : {"Računi", "Dobavnice", "Ponudbe", "Naročila", "Plačila", "Opomini", "Pogodbe", "Kontakti",
                                "Izdani računi", "Prejeti računi", "Avansi", "Dobropisi", "Reklamacije", "Dokumenti"})
        g->DetailTabControl->addTab(QString::fromUtf8(caption));
    g->resize(420, 900);
    g->PostimajTabControle();
    QApplication::processEvents();
    // The bar is needed as its own type for TabRect, which gives the place of a tab in the wrapped
    // rows.
    auto *bar = qobject_cast<TMultiLineTabBar *>(g->DetailTabControl);
    ASSERT_NE(bar, nullptr);
    const int rows = TGlavni::TabRows(g->DetailTabControl);
    EXPECT_GE(rows, 2);
    EXPECT_GE(bar->height(), rows * bar->TabRect(0).height()) << "every row is shown";
    // Each tab lies inside the bar, and a click on the last one chooses it.
    const int last = bar->count() - 1;
    EXPECT_LE(bar->TabRect(last).right(), bar->width());
    // A top above 0 puts the last tab below the first row.
    EXPECT_GT(bar->TabRect(last).top(), 0);
    // A real mouse event at the middle of the tab's rectangle checks that hit testing follows the
    // same wrapped geometry that TabRect reports.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->TabRect(last).center());
    EXPECT_EQ(bar->currentIndex(), last);

    g->DetailFrame->DoShowHideFrame(true);
    ASSERT_TRUE(g->DetailFrame->FrameMinimized);
    // The rows are counted again after folding, since the earlier count belongs to the expanded
    // state. The comparison with one row then shows that the height really grows with the rows.
    EXPECT_EQ(g->MinimizedHeightOf(g->DetailFrame),
              TGlavni::MinimizedTabControlHeight(TGlavni::TabRows(g->DetailTabControl),
                                                 g->DetailFrame->SimpleFind->sizeHint().height()));
    EXPECT_GT(g->MinimizedHeightOf(g->DetailFrame), TGlavni::MinimizedTabControlHeight(1, g->DetailFrame->SimpleFind->sizeHint().height()));
}

// ---- grouping ------------------------------------------------------------------------------------------------

TEST_F(ScreenWindowTest, GroupingIsPointlessOnlyForASingleFilteredValue)
{
    // All four fields belong to view 3. NazivPartnerja takes its SQL name from PartnerNaziv, so
    // neither of its names holds the id field's name PartnerId.
    FillTable(dm->ksViewSpecCDS.get(), QStringLiteral("ksViewSpecId:i;ksViewId:i;FieldName:s;SQLFieldName:s;FOrder:i;"
                                                      "RequiredForLoad:s;EditOrder:i;Caption:s;DisplayLabel:s"),
              {{Variant(1), Variant(3), Variant("PartnerId"), Variant("PartnerId"), Variant(1), Variant("0"), Variant(1),
                Variant("Id"), Variant("Id")},
               {Variant(2), Variant(3), Variant("NazivPartnerja"), Variant("[PartnerNaziv]"), Variant(2), Variant("0"),
                Variant(2), Variant("Naziv"), Variant("Naziv")},
               {Variant(3), Variant(3), Variant("PartnerNaziv"), Variant("PartnerNaziv"), Variant(3), Variant("0"),
                Variant(3), Variant("N"), Variant("N")},
               {Variant(4), Variant(3), Variant("PartnerId_N"), Variant("PartnerId_N"), Variant(4), Variant("0"),
                Variant(4), Variant("N"), Variant("N")}});
    struct TCase
    {
        const char *Name, *Field, *Value, *Negation, *Mode;
        bool Expected;
    } cases[] = {
            {"the id field filtered to one executed value, mode 1", "PartnerId", "5", "0", "1", true},
            {"mode 2 as well", "PartnerId", "5", "0", "2", true},
            {"a value list", "PartnerId", "5;6", "0", "1", false},
            {"a negated filter", "PartnerId", "5", "1", "1", false},
            {"grouping mode 3", "PartnerId", "5", "0", "3", false},
            {"a display field whose name holds no id", "NazivPartnerja", "5", "0", "1", false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        PFilterInfo filter;
        // The filter stands on PartnerId in every case; in the last one only the grouped field
        // differs from it.
        filter.ksViewSpecId = 1;
        filter.SetValue(QString::fromLatin1(c.Value));
        // The executed value is set as well as the entered one, since the rule looks at what the
        // shown rows were loaded with.
        filter.ExecutedValue = QString::fromLatin1(c.Value);
        filter.Visible = QStringLiteral("1");
        filter.ExecutedNegation = QString::fromLatin1(c.Negation);
        filter.FilterValueType = 0;
        TNameValueList groupBy, sums;
        // The list maps a field to its grouping mode, for example PartnerId to "1"; sums stays
        // empty throughout.
        groupBy.SetValue(QString::fromLatin1(c.Field), QString::fromLatin1(c.Mode));
        EXPECT_EQ(TGlavni::DisabledGroupBy(3, QString::fromLatin1(c.Field), {&filter}, &groupBy, &sums), c.Expected);
    }
}

} // namespace
