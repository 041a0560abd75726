// Sorting and grouping on the client: the lists and the column captions after each title click, the
// compressed title's menu, the local index and its failures.
#include "Client/helpers/kTextHelpers.h"
#include "Platform/rtl/Exception.h"
#include "tests/Client/grid/GridViewFixture.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QToolButton>

namespace {

// Drives a grid frame over a three-row table by title clicks and direct index calls, then compares
// the two lists that hold the state (sort fields and group fields), the marks in the column titles
// and the resulting row order. A click on a grouped field normally changes its direction in the
// group list; otherwise it edits the sort list, and the rows are reordered to match. The fixture's
// constructor builds the default frame. Tests that need other columns call NewFrame, which
// destroys that frame together with everything set on it.
constexpr int kSortingView = 41;
const QString kNbsp = QString(QChar(0x00A0));

class GridSortingTest : public GridViewTest
{
protected:
    GridSortingTest()
    {
        FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;TableType:s"), {{kSortingView, "0"}});
        FillTable(dm->ksViewSpecCDS.get(), QStringLiteral("ksViewSpecId:i;ksViewId:i;FieldName:s;IsSortField:s"),
                  {{1, kSortingView, "Zap", "1"}, {2, kSortingView, "Naziv", "0"}});
        // The values give these sorts different orders, so a wrong index shows: by Sifra K1,K2,K3,
        // by Naziv K2,K1,K3, by Zap K2,K3,K1. Kraj repeats Ljubljana, so K1 and K3 need a further
        // field to tell them apart.
        TGridFrame &f = NewFrame(QStringLiteral("Sifra:s;Naziv:s;Kraj:s;Zap:i"),
                                 {{Variant("K1"), Variant("b"), Variant("Ljubljana"), Variant(3)},
                                  {Variant("K2"), Variant("a"), Variant("Maribor"), Variant(1)},
                                  {Variant("K3"), Variant("c"), Variant("Ljubljana"), Variant(2)}});
        f.Current_ksViewId = kSortingView;
        f.PrimaryIndexFields = QStringLiteral("Sifra");
        f.Current_Diff_DisplayLabel->SetText(QStringLiteral("Sifra=Šifra\nNaziv=Naziv\nKraj=Kraj\nZap=Zap"));
        // The hook just stores the menu's pointer for the checks. It belongs to this frame, so a
        // test that calls NewFrame and expects a menu has to set it again.
        f.PopupGroupMenu = [this](QMenu *menu) { opened = menu; };
    }

    void Click(const QString &field, bool ctrl = false)
    {
        // The title handler takes the press and the modifier keys from the frame, so both are set
        // before the call; without the reset to NoModifier, a Ctrl from an earlier click would
        // carry over.
        frame->JeBilMouseDown = true;
        frame->GridShiftState = ctrl ? Qt::ControlModifier : Qt::NoModifier;
        frame->GridTitleClick(frame->ColumnIndexOfField(field));
    }
    QString Lists() const
    {
        // The sort list stands left of the bar, the group list right of it. Directions are coded
        // differently: 0 ascending and 1 descending in the sort list, 1 ascending and 2 descending
        // in the group list.
        return frame->Current_Diff_SortFields->Lines().join(QLatin1Char(',')) + QLatin1Char('|') +
               frame->Current_Diff_FGroupBy->Lines().join(QLatin1Char(','));
    }
    QString Captions() const
    {
        QStringList out;
        for (int c = 0; c < frame->Grid->DataColumnCount(); ++c)
            out << frame->ColumnTitle(c).replace(kNbsp, QStringLiteral("~"));
        return out.join(QLatin1Char(','));
    }
    QString Order()
    {
        QStringList out;
        TClientDataSet *ds = frame->ClientDataSet.get();
        const TBookmark b = ds->GetBookmark();
        for (ds->First(); !ds->Eof(); ds->Next())
            out << ds->FieldByName("Sifra")->AsString();
        ds->GotoBookmark(b);
        return out.join(QLatin1Char(','));
    }

    QMenu *opened = nullptr;
};

TEST_F(GridSortingTest, TitleClicksChangeTheListsAndTheCaptions)
{
    struct TStep
    {
        const char *name;
        QString field;
        bool ctrl;
        QString lists, captions, order;
    };
    // Each step starts from the lists the previous one left, so their order matters. The first
    // sort column is marked > or <, the second >> or <<. Naziv has no duplicates, so adding Kraj
    // behind it changes the lists and captions but leaves the rows at K3,K1,K2 in both directions.
    const TStep steps[] = {
        {"a click sorts by the column ascending", "Naziv", false, "Naziv=0|", "Sifra,Naziv~ >,Kraj,Zap", "K2,K1,K3"},
        {"a second click turns it descending", "Naziv", false, "Naziv=1|", "Sifra,Naziv~ <,Kraj,Zap", "K3,K1,K2"},
        {"Ctrl+click adds a column", "Kraj", true, "Naziv=1,Kraj=0|", "Sifra,Naziv~ <,Kraj~ >>,Zap", "K3,K1,K2"},
        {"a descending second sort ends in <<", "Kraj", false, "Naziv=1,Kraj=1|", "Sifra,Naziv~ <,Kraj~ <<,Zap", "K3,K1,K2"},
        {"a plain click on another column after two sorts: only it, ascending", "Zap", false, "Zap=0|",
         "Sifra,Naziv,Kraj,Zap~ >", "K2,K3,K1"},
        {"Ctrl+click on the only sort column removes it", "Zap", true, "|", "Sifra,Naziv,Kraj,Zap", "K1,K2,K3"},
    };
    for (const TStep &s : steps) {
        Click(s.field, s.ctrl);
        EXPECT_EQ(Lists().toStdString(), s.lists.toStdString()) << s.name;
        EXPECT_EQ(Captions().toStdString(), s.captions.toStdString()) << s.name;
        EXPECT_EQ(Order().toStdString(), s.order.toStdString()) << s.name;
    }
    // Both lists are empty again after the last step, yet the layout counts as changed: the result
    // does not mean that a sort is active.
    EXPECT_TRUE(frame->LayoutChanged());
}

TEST_F(GridSortingTest, MoveButtonsFollowTheViewsSortField)
{
    Click("Zap");
    // isHidden looks at the button's own state; isVisible would also be false whenever a parent
    // window is not shown. Zap is the field marked with IsSortField 1 for this view, Naziv is not.
    EXPECT_FALSE(frame->MoveUpBtn->isHidden());
    EXPECT_EQ(frame->FirstIndexField, QStringLiteral("Zap >"));
    Click("Zap", true);
    EXPECT_TRUE(frame->MoveUpBtn->isHidden());
    EXPECT_TRUE(frame->FirstIndexField.isEmpty());
    Click("Naziv");
    EXPECT_TRUE(frame->MoveDownBtn->isHidden());
}

TEST_F(GridSortingTest, GroupColumnsFlipTheirDirection)
{
    // Clicks on grouped fields leave the sort list empty. Kraj goes 1, 2, 1, and at 2 Maribor (K2)
    // comes before both Ljubljana rows; Naziv starts at 3 and a click makes it 1. The number after
    // » is the place in the group list, not the column's place in the grid.
    frame->Current_Diff_FGroupBy->SetText(QStringLiteral("Kraj=1\nNaziv=3"));
    Click("Kraj");
    EXPECT_EQ(Lists(), QStringLiteral("|Kraj=2,Naziv=3"));
    EXPECT_EQ(Order(), QStringLiteral("K2,K1,K3"));
    Click("Kraj");
    EXPECT_EQ(Lists(), QStringLiteral("|Kraj=1,Naziv=3"));
    Click("Naziv");
    EXPECT_EQ(Lists(), QStringLiteral("|Kraj=1,Naziv=1"));
    EXPECT_EQ(Captions(), QStringLiteral("Sifra,Naziv~ »2,Kraj~ »1,Zap"));
    // An entry that sorting does not touch leaves the click to the sort list.
    frame->Current_Diff_FGroupBy->SetText(QStringLiteral("Kraj=1;5=x"));
    Click("Kraj");
    EXPECT_EQ(Lists(), QStringLiteral("Kraj=0|Kraj=1;5=x"));
}

TEST_F(GridSortingTest, AFieldInBothListsWarns)
{
    frame->Current_Diff_FGroupBy->SetText(QStringLiteral("Kraj=1"));
    frame->Current_Diff_SortFields->SetText(QStringLiteral("Kraj=0"));
    dialogs.AnswerMessageBox(IDOK);
    frame->RefreshColumnTitles();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_TRUE(dialogs.Last().Text.contains(QLatin1String("\"Kraj\" nastopa v group by")));
    EXPECT_EQ(Lists(), QStringLiteral("Kraj=0|Kraj=1"));
}

TEST_F(GridSortingTest, GroupedDisplaysLeadTheIndexWithTheirOrder)
{
    // The rows are loaded out of order on purpose. Total_Ord puts T last although its Kraj is
    // empty, then Ljubljana precedes Maribor, Kraj__O places each header (-1) before its details
    // (0), and Naziv orders the details: D2 (a) before D1 (b). The result is H1,D2,D1,H2,T.
    TGridFrame &f = NewFrame(QStringLiteral("Sifra:s;Kraj:s;Kraj__G:i;Kraj__O:i;Total_Ord:i;Naziv:s"),
                             {{Variant("T"), Variant(""), Variant(0), Variant(0), Variant(1), Variant("")},
                              {Variant("H2"), Variant("Maribor"), Variant(2), Variant(-1), Variant(0), Variant("")},
                              {Variant("D1"), Variant("Ljubljana"), Variant(1), Variant(0), Variant(0), Variant("b")},
                              {Variant("H1"), Variant("Ljubljana"), Variant(1), Variant(-1), Variant(0), Variant("")},
                              {Variant("D2"), Variant("Ljubljana"), Variant(1), Variant(0), Variant(0), Variant("a")}});
    f.Current_ksViewId = kSortingView;
    f.PrimaryIndexFields = QStringLiteral("Sifra");
    f.DisplayType = 3;
    f.Current_Diff_FGroupBy->SetText(QStringLiteral("Kraj=1"));
    f.Current_Diff_SortFields->SetText(QStringLiteral("Naziv=0"));
    f.SetSelectedRows(QStringLiteral("D1;T"), QStringLiteral("Sifra"));
    f.ApplySortIndex(false, true);
    EXPECT_EQ(Order(), QStringLiteral("H1,D2,D1,H2,T"));
    EXPECT_TRUE(f.FirstIndexField.isEmpty());
    // The selection is kept through the new index.
    EXPECT_EQ(f.GetSelectedRows(0), QStringLiteral("D1;T"));
    // Descending grouping swaps the two groups only: headers still lead their details and the
    // total stays last.
    f.Current_Diff_FGroupBy->SetText(QStringLiteral("Kraj=2"));
    f.ApplySortIndex(false, true);
    EXPECT_EQ(Order(), QStringLiteral("H2,H1,D2,D1,T"));
}

TEST_F(GridSortingTest, AnIndexThatCannotBeBuiltPutsTheListsBack)
{
    // A grouping field the loaded data lack cannot lead an index.
    frame->Current_Diff_SortFields->SetText(QStringLiteral("Naziv=0"));
    // Builds a working index first, giving K2,K1,K3. A sort by Zap would give K2,K3,K1, so the
    // later comparison shows that the failed attempt also left the rows in their old order.
    frame->ApplySortIndex(false, true);
    const QString order = Order();
    frame->Current_Diff_FGroupBy->SetText(QStringLiteral("Nema=1"));
    for (const char *admin : {"1", "0"}) {
        dm->UserIsAdmin = QString::fromLatin1(admin);
        dialogs.ClearShown();
        dialogs.AnswerMessageBox(IDOK);
        frame->GridShiftState = Qt::NoModifier;
        EXPECT_THROW(frame->SortByColumn(QStringLiteral("Zap")), EAbort);
        EXPECT_EQ(Lists(), QStringLiteral("Naziv=0|Nema=1")) << admin;
        ASSERT_EQ(dialogs.Shown().size(), 1u);
        if (QLatin1String(admin) == QLatin1String("1"))
            EXPECT_TRUE(dialogs.Last().Text.startsWith(QStringLiteral("Sortiranje po tem polju ni možno ("))) << dialogs.Last().Text.toStdString();
        else
            EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Sortiranje po tem polju ni možno."));
        EXPECT_EQ(Order(), order);
    }
}

TEST_F(GridSortingTest, TheCompressedTitlePicksItsLevelByThePressPosition)
{
    TGridFrame &f = NewFrame(QStringLiteral("Kraj:s;Kraj__G:i;Kraj__O:i;Stanje:s;Stanje__G:i;Stanje__O:i;Total_Ord:i;Naziv:s"),
                             {{Variant("Ljubljana"), Variant(1), Variant(-1), Variant("Odprt"), Variant(1), Variant(-1), Variant(0),
                               Variant("")}});
    f.PopupGroupMenu = [this](QMenu *menu) { opened = menu; };
    f.DisplayType = 5;
    f.Current_Diff_FGroupBy->SetText(QStringLiteral("Kraj=1\nStanje=2"));
    f.Available_Diff_FGroupBy->SetText(QStringLiteral("Kraj=1\nStanje=1"));
    f.Current_Diff_DisplayLabel->SetText(QStringLiteral("Kraj=Kraj\nStanje=Stanje"));
    f.Grid->resize(600, 200);
    f.Grid->horizontalHeader()->resizeSection(0, 300);
    const int left = f.Grid->viewport()->x() + f.Grid->horizontalHeader()->sectionViewportPosition(0);
    const QFontMetrics fm(f.Grid->horizontalHeader()->font());
    struct TCase
    {
        const char *name;
        int x;
        QString caption, sort;
        int tag;
    };
    // Positions count from the column's left edge, and the tag is the zero-based place in the
    // group list. The menu offers the opposite of the current direction: Kraj=1 is ascending, so
    // it offers descending; Stanje=2 is descending, so it offers ascending. At 290 of the column's
    // 300 pixels no label is hit and the last entry is taken.
    const TCase cases[] = {
        {"on the first label", 3, "Kraj", "Sortiraj padajoče", 0},
        {"on the second label", fm.horizontalAdvance("Kraj | St"), "Stanje", "Sortiraj naraščajoče", 1},
        {"right of all labels: the last entry", 290, "Stanje", "Sortiraj naraščajoče", 1},
    };
    for (const TCase &c : cases) {
        opened = nullptr;
        f.Grid->MouseDownCoordiantes = QPoint(left + c.x, 5);
        f.JeBilMouseDown = true;
        f.GridTitleClick(0);
        ASSERT_EQ(opened, f.GroupByPopupMenu) << c.name;
        EXPECT_EQ(f.MenuItem("GroupByPopupMenuCaption")->text(), c.caption) << c.name;
        EXPECT_EQ(TGridFrame::ItemTag(f.MenuItem("GroupByPopupMenuCaption")), c.tag) << c.name;
        EXPECT_EQ(f.MenuItem("GroupByPopupMenuSort")->text(), c.sort) << c.name;
        EXPECT_TRUE(f.MenuItem("GroupByPopupMenuRemove")->isVisible()) << c.name;
    }
    // The menu's sort flips the chosen entry; remove takes it out of the grouping.
    f.MenuItem("GroupByPopupMenuSort")->trigger();
    // The menu acts on the entry chosen by the last case above, Stanje with tag 1, so a new case
    // at the end of the table would change what is flipped and removed here.
    EXPECT_EQ(f.Current_Diff_FGroupBy->Value("Stanje"), QStringLiteral("1"));
    f.MenuItem("GroupByPopupMenuRemove")->trigger();
    EXPECT_EQ(f.Current_Diff_FGroupBy->Text().trimmed(), QStringLiteral("Kraj=1"));
    // A click without a press before it, or on another column, opens no menu.
    opened = nullptr;
    f.GridTitleClick(0);
    EXPECT_EQ(opened, nullptr);
}

TEST_F(GridSortingTest, TheDisplayModeReloads)
{
    frame->MenuItem("GrupiranjeStisnjenoPup")->trigger();
    EXPECT_EQ(frame->DisplayType, 5);
    frame->MenuItem("NavadniPup")->trigger();
    EXPECT_EQ(frame->DisplayType, 0);
}

} // namespace
