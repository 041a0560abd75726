// The column items of the grid's record menu, pressed on a column title as a user would: the column
// string ("Name:Title" in column order), the key name and the layout lists printed after each operation.
#include "Client/helpers/kWizardLaunchers.h"
#include "Client/session/TksDM.h"
#include "Platform/dbctrls/DBNavigator.h"
#include "tests/Client/grid/GridMenuFixture.h"

#include <QFontMetrics>

namespace {

// Each test sets up columns and layout lists, presses a title to choose the column, clicks a menu
// item, and compares the grid with the lists. Both have to change together, because the lists are
// what a layout keeps.
class GridColumnsTest : public GridMenuTest
{
protected:
    GridColumnsTest()
    {
        FillTable(dm->ksViewCDS.get(),
                  QStringLiteral("ksViewId:i;PrimaryIndexFields:s;CaptionFields:s;ObjectField:s;StatusField:s;"
                                 "Default_ksObjectId:i"),
                  {{kView, "RacunId", "Sifra", "", "", -1}});
        // Sifra, Naziv and Znesek are the usual columns; Kraj, Drzava, PartnerId and VrstaId can
        // be added. Skrito has VisibleAllowed 0 and must not be offered. Drzava's width is
        // negative on purpose, and Kraj's description holds a line break and a semicolon, both
        // awkward in a pick list.
        FillTable(dm->ksViewSpecCDS.get(),
                  QStringLiteral("ksViewSpecId:i;ksViewId:i;FOrder:i;FieldName:s;DisplayLabel:s;DisplayWidth:s;"
                                 "Description:s;VisibleAllowed:s;Caption:s;ksSfkId:i"),
                  {{1, kView, 1, "Sifra", "Šifra", "8", "", "1", "Šifra", 1},
                   {2, kView, 2, "Naziv", "Naziv partnerja", "30", "", "1", "Naziv", 1},
                   {3, kView, 3, "Znesek", "Znesek", "12", "", "1", "Znesek", 1},
                   {11, kView, 4, "Kraj", "Kraj", "20", "Kraj\r\nbivanja; pošta", "1", "Kraj", 1},
                   {12, kView, 5, "Drzava", "Država", "-10", "", "1", "Država", 1},
                   {13, kView, 6, "Skrito", "Skrito", "5", "", "0", "Skrito", 1},
                   {21, kView, 7, "RacunId", "Račun", "5", "", "1", "Račun", 40},
                   {22, kView, 8, "PartnerId", "Partner", "5", "", "1", "Partner", 41},
                   {23, kView, 9, "VrstaId", "Vrsta", "5", "", "1", "Vrsta", 42}});
        // Of these field kinds only 41 names a table and a view, so PartnerId is the one field
        // that leads to a record of another view, view 9.
        FillTable(dm->ksSfkCDS.get(), QStringLiteral("ksSfkId:i;TableName:s;ksViewId:s"),
                  {{1, "", ""}, {40, "", ""}, {41, "Partner", "9"}, {42, "", ""}});
        frame->CaptionFields = QStringLiteral("Sifra");
    }

    // Sets grid, caption list and width list to the same three columns, because the menu items
    // look lines up by field name. Znesek is the number column, and the third part of its entry
    // does not show in ColumnsText.
    void ThreeColumns()
    {
        MakeColumns(QStringLiteral("Sifra:Šifra,Naziv:Naziv partnerja,Znesek:Znesek:f"));
        frame->Current_Diff_DisplayLabel->SetText(QStringLiteral("Sifra=Šifra\nNaziv=Naziv partnerja\nZnesek=Znesek"));
        frame->Current_Diff_DisplayWidth->SetText(QStringLiteral("Sifra=8\nNaziv=30\nZnesek=12"));
    }
};

TEST_F(GridColumnsTest, TheTitleRowEndsFifteenPixelsBelowTheTopAndTheTreeCaptionStandsForItsLaterFields)
{
    ThreeColumns();
    QString key;
    PressTitle(1, 16);
    // A pixel row of 16 is already below the title, so there is no column and the key comes back
    // empty. Row 15, tried further down, still belongs to the title.
    EXPECT_EQ(frame->GetTitleColumnAtMouse(key), -1);
    EXPECT_EQ(key, QString());
    // One handler serves several column items and tells them apart by the sender, so the hide item
    // goes through the rename handler. With no column under the mouse it must neither hide
    // anything nor ask.
    frame->RenameColumnPupClick(frame->MenuItem(QStringLiteral("HideColumnPup")));
    EXPECT_EQ(ColumnsText(), QStringLiteral("Sifra:Šifra,Naziv:Naziv partnerja,Znesek:Znesek"));
    EXPECT_TRUE(asked.empty());

    PressTitle(1, 15);
    EXPECT_EQ(frame->GetTitleColumnAtMouse(key), 1);
    EXPECT_EQ(key, QStringLiteral("Naziv"));

    MakeColumns(QStringLiteral("trv__Caption:Drevo,Znesek:Znesek"));
    // The key leaves out the first caption field when others follow: A;B;C gives B;C. A single
    // field A has nothing after it and is returned itself.
    for (const auto &[captionFields, expected] : {std::pair{"A;B;C", "B;C"}, std::pair{"A", "A"}}) {
        frame->CaptionFields = QString::fromLatin1(captionFields);
        PressTitle(0);
        frame->GetTitleColumnAtMouse(key);
        EXPECT_EQ(key, QString::fromLatin1(expected)) << captionFields;
    }
}

TEST_F(GridColumnsTest, TheMenuOnTheTitleRowShowsTheColumnItemsWithTheMarksOfTheColumnsLines)
{
    dm->UserIsAdmin = QStringLiteral("1");
    ThreeColumns();
    // Each list gives Znesek a code that matches one menu item: 3 is FSumLastPup, 1 is FGroupByPup
    // and 4 is AgregateFunction4Pup.
    frame->Current_Diff_FSum->SetText(QStringLiteral("Znesek=3"));
    frame->Current_Diff_FGroupBy->SetText(QStringLiteral("Znesek=1"));
    frame->Current_Diff_AgregateFunction->SetText(QStringLiteral("Znesek=4"));
    // The press also refreshes the menu, so the marks read below belong to column 2.
    PressTitle(2);
    EXPECT_TRUE(frame->MenuItem(QStringLiteral("RenameColumnPup"))->isVisible());
    EXPECT_FALSE(frame->MenuItem(QStringLiteral("TranslateGridColumPup"))->isVisible());
    EXPECT_FALSE(frame->MenuItem(QStringLiteral("OpenEditPup"))->isVisible());
    EXPECT_TRUE(frame->MenuItem(QStringLiteral("FSumLastPup"))->isChecked());
    EXPECT_FALSE(frame->MenuItem(QStringLiteral("FSumPup"))->isChecked());
    EXPECT_TRUE(frame->MenuItem(QStringLiteral("FGroupByPup"))->isChecked());
    EXPECT_TRUE(frame->MenuItem(QStringLiteral("AgregateFunction4Pup"))->isChecked());
    PressTitle(0);
    EXPECT_FALSE(frame->MenuItem(QStringLiteral("FSumLastPup"))->isChecked());
    // Sifra has no line in the aggregate list, which counts as function 0.
    EXPECT_TRUE(frame->MenuItem(QStringLiteral("AgregateFunction0Pup"))->isChecked());

    dm->TranslationPossible = true;
    // The flag alone changes nothing on a menu already prepared; the title is pressed again so
    // that the items are worked out anew.
    PressTitle(0);
    EXPECT_TRUE(frame->MenuItem(QStringLiteral("TranslateGridColumPup"))->isVisible());
    // Pixel row 40 is well below the title, so the column items give way to the record items.
    PressTitle(0, 40); // a data row
    EXPECT_FALSE(frame->MenuItem(QStringLiteral("RenameColumnPup"))->isVisible());
    EXPECT_TRUE(frame->MenuItem(QStringLiteral("OpenEditPup"))->isVisible());
}

TEST_F(GridColumnsTest, RenameStoresTheNameAloneKeepsTheTitlesSecondWordAndAnEmptyNameRemovesTheLine)
{
    ThreeColumns();
    // The expected texts build on one another: the second case still shows Kupec from the first,
    // so the order of the cases matters.
    struct TCase
    {
        int column;
        QString name, columns, labels, find;
    } cases[] = {
        {1, QStringLiteral("Kupec"), QStringLiteral("Sifra:Šifra,Naziv:Kupec partnerja,Znesek:Znesek"),
         QStringLiteral("Sifra=Šifra,Naziv=Kupec,Znesek=Znesek"), QStringLiteral("Sifra=Šifra,Naziv=Kupec,Znesek=Znesek")},
        {2, QStringLiteral("Vsota"), QStringLiteral("Sifra:Šifra,Naziv:Kupec partnerja,Znesek:Vsota"),
         QStringLiteral("Sifra=Šifra,Naziv=Kupec,Znesek=Vsota"), QStringLiteral("Sifra=Šifra,Naziv=Kupec,Znesek=Vsota")},
        // The grid shows the field's own label for an empty title.
        {0, QString(), QStringLiteral("Sifra:Šifra,Naziv:Kupec partnerja,Znesek:Vsota"),
         QStringLiteral("Naziv=Kupec,Znesek=Vsota"), QStringLiteral("Sifra=,Naziv=Kupec,Znesek=Vsota")},
    };
    for (const TCase &c : cases) {
        Answer(1, c.name);
        PressTitle(c.column);
        // Cleared after the press and just before the click, so a set flag below can only come
        // from this rename.
        frame->SetLayoutChanged(false);
        Click("RenameColumnPup");
        // Renaming "Naziv partnerja" to Kupec gives the title "Kupec partnerja", while the caption
        // list gets Naziv=Kupec without the second word.
        EXPECT_EQ(ColumnsText(), c.columns) << c.name.toStdString();
        EXPECT_EQ(ListText(*frame->Current_Diff_DisplayLabel), c.labels);
        // After the empty name Sifra has no line in the caption list, yet it stays in the quick
        // find list with an empty caption.
        EXPECT_EQ(ComboText(frame->SimpleFindL), c.find);
        EXPECT_TRUE(frame->LayoutChanged());
    }
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].Title, QStringLiteral("Preimenovanje"));
    EXPECT_EQ(asked[0].SubTitle, QStringLiteral("Izberite novo ime za stolpec"));
    EXPECT_EQ(asked[0].FieldCaption, QStringLiteral("Naziv stolpca:"));
    EXPECT_EQ(asked[0].Start, QStringLiteral("Naziv partnerja"));
    EXPECT_EQ(asked[0].Sfk, 1);
    EXPECT_EQ(asked[0].DisplayWidth, 40);
    // An empty answer has to be allowed, since that is how a caption line is removed.
    EXPECT_TRUE(asked[0].EmptyOk);

    // An answer of 2 leaves the captions as they were, even though a name comes with it.
    Answer(2, QStringLiteral("Nič"));
    PressTitle(1);
    Click("RenameColumnPup");
    EXPECT_EQ(ListText(*frame->Current_Diff_DisplayLabel), QStringLiteral("Naziv=Kupec,Znesek=Vsota"));
}

TEST_F(GridColumnsTest, HideRemovesTheColumnFromBothQuickListsAndFiveLists)
{
    ThreeColumns();
    frame->Current_Diff_FGroupBy->SetText(QStringLiteral("Naziv=1"));
    frame->Current_Diff_AgregateFunction->SetText(QStringLiteral("Naziv=2\nZnesek=1"));
    frame->Current_Diff_FSum->SetText(QStringLiteral("Naziv=1\nZnesek=1"));
    frame->RebuildQuickSearchLists(true);
    // A column with an aggregate other than 0 is kept out of the quick filter: Naziv has 2 and
    // Znesek 1, so only Sifra is left.
    EXPECT_EQ(ComboText(frame->SimpleFilterL), QStringLiteral("Sifra=Šifra"));
    // Naziv goes back to code 0, the same as no aggregate, and the lists are rebuilt before it is
    // hidden. Znesek keeps its code and so stays out of the filter.
    frame->Current_Diff_AgregateFunction->SetText(QStringLiteral("Naziv=0\nZnesek=1"));
    frame->RebuildQuickSearchLists(true);
    PressTitle(1);
    Click("HideColumnPup");
    EXPECT_EQ(ColumnsText(), QStringLiteral("Sifra:Šifra,Znesek:Znesek"));
    EXPECT_EQ(ComboText(frame->SimpleFindL), QStringLiteral("Sifra=Šifra,Znesek=Znesek"));
    EXPECT_EQ(ComboText(frame->SimpleFilterL), QStringLiteral("Sifra=Šifra"));
    // No list may keep a line for a column that is gone; IndexOfName gives -1 when the name has
    // none.
    for (TNameValueList *list : {frame->Current_Diff_DisplayLabel.get(), frame->Current_Diff_DisplayWidth.get(),
                                 frame->Current_Diff_FGroupBy.get(), frame->Current_Diff_AgregateFunction.get(),
                                 frame->Current_Diff_FSum.get()})
        EXPECT_EQ(list->IndexOfName(QStringLiteral("Naziv")), -1) << ListText(*list).toStdString();
    EXPECT_EQ(ListText(*frame->Current_Diff_DisplayWidth), QStringLiteral("Sifra=8,Znesek=12"));
    // The find box is fitted again after the hide and must not shrink below 60 pixels.
    EXPECT_GE(frame->SimpleFindL->width(), 60);
}

TEST_F(GridColumnsTest, ShowingTwoColumnsFromTheThirdPlacesThemFourthAndFifthInTheOrderOfTheList)
{
    MakeColumns(QStringLiteral("Sifra:Šifra,Naziv:Naziv partnerja,Znesek:Znesek,RacunId:Račun"));
    frame->Current_Diff_DisplayLabel->SetText(
            QStringLiteral("Sifra=Šifra\nNaziv=Naziv partnerja\nZnesek=Znesek\nRacunId=Račun"));
    frame->Current_Diff_DisplayWidth->SetText(QStringLiteral("Sifra=8\nNaziv=30\nZnesek=12\nRacunId=5"));
    // Drzava is marked hidden in the layout, Kraj has no line at all. Showing both must turn the 0
    // into 1 without adding a line for Kraj.
    frame->Current_SVL_Diff_Visible->SetText(QStringLiteral("Drzava=0"));
    // These are ksViewSpecId values, in the reverse of the view's own order: 12 is Drzava, 11 is
    // Kraj. The order of the answer is the one that counts.
    Answer(1, QStringLiteral("12;11"));
    PressTitle(2);
    Click("ShowColumnPup");
    ASSERT_EQ(asked.size(), 1u);
    // Hidden candidates in display-label order; a description without line breaks and ";".
    EXPECT_EQ(asked[0].PickList, QStringLiteral("Država;Kraj  [Kraj bivanja, pošta];Partner;Vrsta"));
    // The values run parallel to the labels above. Row 13 is missing because it may not be shown,
    // and rows 1, 2, 3 and 21 because they are columns already.
    EXPECT_EQ(asked[0].PickValues, QStringLiteral("12;11;22;23"));
    EXPECT_EQ(asked[0].Sfk, 87);
    EXPECT_EQ(asked[0].Title, QStringLiteral("Pokaži stolpce"));
    EXPECT_EQ(asked[0].NextCaption, QStringLiteral("Dokončaj"));
    // New columns go right after the pressed one: index 2 was pressed, so Drzava gets index 3,
    // Kraj 4, and RacunId moves from 3 to 5.
    EXPECT_EQ(ColumnsText(), QStringLiteral("Sifra:Šifra,Naziv:Naziv partnerja,Znesek:Znesek,Drzava:Država,"
                                            "Kraj:Kraj,RacunId:Račun"));
    // The new lines go in at the place of their columns, not at the end, so the list keeps the
    // order of the grid.
    EXPECT_EQ(ListText(*frame->Current_Diff_DisplayLabel),
              QStringLiteral("Sifra=Šifra,Naziv=Naziv partnerja,Znesek=Znesek,Drzava=Država,Kraj=Kraj,RacunId=Račun"));
    // Widths come from the view's field rows as they are written there, the minus sign of Drzava
    // included.
    EXPECT_EQ(ListText(*frame->Current_Diff_DisplayWidth),
              QStringLiteral("Sifra=8,Naziv=30,Znesek=12,Drzava=-10,Kraj=20,RacunId=5"));
    EXPECT_EQ(ListText(*frame->Current_SVL_Diff_Visible), QStringLiteral("Drzava=1"));
    EXPECT_EQ(ComboText(frame->SimpleFindL).section(QLatin1Char(','), 3, 4), QStringLiteral("Drzava=Država,Kraj=Kraj"));
    const int charWidth = QFontMetrics(frame->Grid->font()).horizontalAdvance(QLatin1Char('0'));
    // The stored -10 ends up as a column 11 zeros wide, so the sign must not reach the grid as a
    // negative width.
    EXPECT_EQ(frame->Grid->Columns()[3].Width, 11 * charWidth);
    EXPECT_EQ(frame->Grid->Columns()[3].Color, cl3DLight); // the table has no such field yet

    // A chosen row gone from the cache ends the additions.
    Answer(1, QStringLiteral("22;99;23"));
    PressTitle(0);
    Click("ShowColumnPup");
    // Partner (22) goes in after the pressed column 0. No field row has id 99, so the run stops
    // there and 23 is not reached.
    EXPECT_EQ(ColumnsText().section(QLatin1Char(','), 0, 1), QStringLiteral("Sifra:Šifra,PartnerId:Partner"));
    EXPECT_EQ(frame->ColumnIndexOfField(QStringLiteral("vrstaid")), -1);
    // Field names are found whatever their case. This hit on a lower-case name also shows that the
    // -1 for vrstaid means a missing column and not a difference in spelling.
    EXPECT_EQ(frame->ColumnIndexOfField(QStringLiteral("partnerid")), 1);
}

TEST_F(GridColumnsTest, GroupingFollowsTheListedColumnsAndSwitchesThePlainGridToGroupsAndBack)
{
    ThreeColumns();
    // Kraj is added to the grid but not to the caption list, which makes it the unlisted column of
    // the first step.
    MakeColumns(QStringLiteral("Sifra:Šifra,Naziv:Naziv partnerja,Znesek:Znesek,Kraj:Kraj"));
    frame->Current_Diff_SortFields->SetText(QStringLiteral("Znesek=1\nNaziv=1"));
    // The lists carry over from step to step; only the display type is set afresh. Grouping by
    // Znesek takes it out of the sort list and turns display 0 into 3. Naziv then comes before
    // Znesek because it is listed first. Ungrouping does not put a sort field back.
    struct TStep
    {
        int column, displayBefore;
        QString groupBy, sort;
        int displayAfter;
    } steps[] = {
        {3, 0, QString(), QStringLiteral("Znesek=1,Naziv=1"), 0}, // Kraj is not listed
        {2, 0, QStringLiteral("Znesek=1"), QStringLiteral("Naziv=1"), 3},
        {1, 3, QStringLiteral("Naziv=1,Znesek=1"), QString(), 3},
        {2, 3, QStringLiteral("Naziv=1"), QString(), 3},
        {1, 5, QString(), QString(), 0},
        {1, 1, QStringLiteral("Naziv=1"), QString(), 1},
        {1, 1, QString(), QString(), 1},
    };
    for (const TStep &s : steps) {
        // Set by hand so that the last group can be removed from display 5, which falls back to 0.
        // The last two steps start from display 1, which grouping leaves alone both ways.
        frame->DisplayType = s.displayBefore;
        PressTitle(s.column);
        Click("FGroupByPup");
        EXPECT_EQ(ListText(*frame->Current_Diff_FGroupBy), s.groupBy) << s.column << " " << s.displayBefore;
        EXPECT_EQ(ListText(*frame->Current_Diff_SortFields), s.sort);
        EXPECT_EQ(frame->DisplayType, s.displayAfter);
    }
}

TEST_F(GridColumnsTest, PrintTotalsKeepOneCodeAndAggregateFunctionsWriteTheirCodes)
{
    dm->UserIsAdmin = QStringLiteral("1");
    ThreeColumns();
    // The steps share one list. A different item replaces the code, so 1 becomes 3, and the same
    // item clicked again removes the line.
    struct TStep
    {
        const char *item;
        QString fsum;
    } steps[] = {
        {"FSumPup", QStringLiteral("Znesek=1")},
        {"FSumLastPup", QStringLiteral("Znesek=3")},
        {"FSumLastPup", QString()},
        {"FSumBarcodePup", QStringLiteral("Znesek=7")},
        {"FSumNewLinePup", QStringLiteral("Znesek=6")},
    };
    for (const TStep &s : steps) {
        PressTitle(2);
        Click(s.item);
        EXPECT_EQ(ListText(*frame->Current_Diff_FSum), s.fsum) << s.item;
    }

    PressTitle(2);
    Click("AgregateFunction0Pup");
    // Unlike the print totals, choosing function 0 writes an explicit line instead of removing it.
    EXPECT_EQ(ListText(*frame->Current_Diff_AgregateFunction), QStringLiteral("Znesek=0"));
    EXPECT_TRUE(frame->MenuItem(QStringLiteral("AgregateFunction0Pup"))->isChecked());
    // The sum on the quick-filter column resets the quick filter; on another column it stays.
    frame->SimpleFilterL->setCurrentIndex(frame->SimpleFilterL->findData(QStringLiteral("Znesek")));
    // Any value but 0 would do here, as the reset is seen by the kind going back to 0.
    frame->SimpleFilterKind = 4;
    // A sum needs a number: on the text column only the count is offered.
    PressTitle(1);
    EXPECT_FALSE(frame->MenuItem(QStringLiteral("AgregateFunction1Pup"))->isEnabled());
    EXPECT_FALSE(frame->MenuItem(QStringLiteral("FSumPup"))->isEnabled());
    // The count goes to Naziv while the quick filter stands on Znesek, so the filter kind must
    // stay 4.
    Click("AgregateFunction2Pup");
    EXPECT_EQ(frame->SimpleFilterKind, 4);
    PressTitle(2);
    EXPECT_TRUE(frame->MenuItem(QStringLiteral("AgregateFunction1Pup"))->isEnabled());
    Click("AgregateFunction1Pup");
    // Znesek keeps its first line when its code changes from 0 to 1, though Naziv comes before it
    // in the grid.
    EXPECT_EQ(ListText(*frame->Current_Diff_AgregateFunction), QStringLiteral("Znesek=1,Naziv=2"));
    EXPECT_EQ(frame->SimpleFilterKind, 0);
    EXPECT_FALSE(frame->MenuItem(QStringLiteral("AgregateFunction0Pup"))->isChecked());
}

TEST_F(GridColumnsTest, AResizedWidthIsStoredInWholeZerosRoundedUp)
{
    MakeColumns(QStringLiteral("Sifra:Šifra,trv__Caption:Drevo"));
    const int charWidth = QFontMetrics(frame->Grid->font()).horizontalAdvance(QLatin1Char('0'));
    frame->SetLayoutChanged(false);
    // One pixel more than 14 zeros has to be stored as 15, while exactly 10 zeros stays 10.
    // Rounding down would cut off the last character when the layout is opened again.
    frame->Grid->setColumnWidth(0, 14 * charWidth + 1);
    frame->GridColumnResized(0);
    frame->Grid->setColumnWidth(1, 10 * charWidth);
    frame->GridColumnResized(1);
    // The tree column's width is kept under its own field name, not under the caption fields it
    // stands for when a title is pressed.
    EXPECT_EQ(ListText(*frame->Current_Diff_DisplayWidth), QStringLiteral("Sifra=15,trv__Caption=10"));
    EXPECT_TRUE(frame->LayoutChanged());
}

TEST_F(GridColumnsTest, OdpriListsKeyFieldsOfTablesAndTheViewsOwnKeyOnlyWithEdit)
{
    // One row of values, where -1 means that no partner is referenced. VrstaId has a value, but
    // its field kind names no view, so it gets no entry.
    MakeColumns(QStringLiteral("RacunId:Račun,PartnerId:Partner,VrstaId:Vrsta,Naziv:Naziv"),
                {QStringLiteral("15"), QStringLiteral("-1"), QStringLiteral("3"), QStringLiteral("x")});
    frame->PrimaryIndexFields = QStringLiteral("RacunId");
    // Looks the submenu up and lists its entries at each call, marking the disabled ones with
    // "(off)".
    auto entries = [this] {
        QStringList out;
        for (QAction *a : frame->findChild<QMenu *>(QStringLiteral("OpenEditPup"))->actions())
            out << a->text() + (a->isEnabled() ? QString() : QStringLiteral("(off)"));
        return out.join(QLatin1Char(','));
    };
    frame->FillOpenEditMenu();
    EXPECT_EQ(entries(), QStringLiteral("Račun,Partner(off)"));
    // Without the Edit button the entry for the view's own key goes away, while the partner's
    // stays. The submenu itself remains enabled even though its one entry is off.
    frame->Navigator->SetVisibleButtons(NavButton(nbFirst));
    frame->FillOpenEditMenu();
    EXPECT_EQ(entries(), QStringLiteral("Partner(off)"));
    EXPECT_TRUE(frame->findChild<QMenu *>(QStringLiteral("OpenEditPup"))->menuAction()->isEnabled());

    std::vector<TOpenEditCall> opened;
    // Keeps a copy of each call, so the target record and its mode can be checked after the click.
    dm->OpenEditStep = [&](TOpenEditCall &c) {
        opened.push_back(c);
        return 1;
    };
    // The navigator's button brings the own-key entry back; the Edit in Current_NavBtns lets the
    // record open for changes. The record opened is 15, the RacunId of the current row.
    frame->Navigator->SetVisibleButtons(NavButton(nbEdit));
    frame->Current_NavBtns = QStringLiteral("Edit");
    frame->FillOpenEditMenu();
    frame->findChild<QMenu *>(QStringLiteral("OpenEditPup"))->actions().at(0)->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].ksViewId, kView);
    EXPECT_EQ(opened[0].Id, 15);
    EXPECT_FALSE(opened[0].ShowInViewMode);

    // The referenced record of a field kind's lookup view, read-only without Edit.
    frame->ClientDataSet->Edit();
    // Needed because the row had -1, which left the partner's entry disabled, and a disabled
    // action does not fire.
    frame->ClientDataSet->FieldByName(QStringLiteral("PartnerId"))->SetAsString(QStringLiteral("42"));
    frame->ClientDataSet->Post();
    frame->Current_NavBtns.clear();
    // The entries are built from the row's values at this moment, so the menu has to be filled
    // again after the change.
    frame->FillOpenEditMenu();
    frame->findChild<QMenu *>(QStringLiteral("OpenEditPup"))->actions().at(1)->trigger();
    ASSERT_EQ(opened.size(), 2u);
    // View 9 comes from field kind 41 and the id from the row, while the root view remains the one
    // of this grid.
    EXPECT_EQ(opened[1].ksViewId, 9);
    EXPECT_EQ(opened[1].Id, 42);
    EXPECT_TRUE(opened[1].ShowInViewMode);
    EXPECT_EQ(opened[1].Root_ksViewId, kView);

    dialogs.AnswerMessageBox(IDOK);
    QObject gone;
    // The handler finds the field by the sender's Tag. No entry has 999, so it must report that
    // the field cannot be found.
    gone.setProperty("Tag", 999);
    frame->OpenEditMenuItemClick(&gone);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Polja ni moč najti."));
}

} // namespace
