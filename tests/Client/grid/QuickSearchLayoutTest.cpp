// The grid frame's quick find and quick filter operators, its layout list and menu, the record checks
// before posting and the auto refresh's guard, on small tables filled by hand.
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TNameValueList.h"
#include "Client/shell/Mainp.h"
#include "Platform/data/IndexDefs.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/Colors.h"
#include "Platform/ui/DialogService.h"
#include "Platform/ui/Sound.h"
#include "Platform/xml/XMLDocument.h"
#include "tests/Client/session/SessionTablesFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QTest>
#include <QToolButton>

namespace {

// Tests a grid frame with no server behind it: a subclass records arrange and refresh calls in
// place of running them, while the tests fill the frame's data set and the session tables in dm by
// hand. FrameTest builds the frame on a screen window; the search and layout tests share ten
// partner rows, and the record tests use one row with numbers. A test sets the frame's state,
// calls a handler directly, then reads the row, the request, the recorded calls, the dialogs or
// the sounds. Answers to message boxes have to be queued before the call that asks.
std::string Text(const QString &s) { return s.toStdString(); }

// A frame whose arrangement and refresh only count their calls.
class TCountingFrame : public TGridFrame
{
public:
    using TGridFrame::TGridFrame;
    // The base is not called, so no layout is applied: after a menu choice the request and the
    // Current_ fields hold only what the handler itself wrote.
    void DoArrange(TXMLDocument *NewRequest, bool CompleteReset, bool GetDataFromTreeNode, bool TrySavePosition,
                   PContextInfo *ContextInfo, int TryRefreshOnlyThisId, bool TreeViewChange,
                   bool ScreenViewLayoutChange) override
    {
        ArrangeCalls.push_back({NewRequest, CompleteReset, GetDataFromTreeNode, TrySavePosition, ContextInfo,
                                TryRefreshOnlyThisId, TreeViewChange, ScreenViewLayoutChange});
    }
    // Keeps three of the arguments and reports success. The call is recorded before the hook runs,
    // so with nested refreshes the outer one is still RefreshCalls[0].
    bool xDoRefreshDataSet(bool CreateFilters, int, bool, int, bool, bool, bool, int kuaRequestTypeId,
                           bool RefreshedByUser, bool, PContextInfo *, int) override
    {
        RefreshCalls.push_back({CreateFilters, kuaRequestTypeId, RefreshedByUser});
        if (OnRefresh)
            OnRefresh();
        return true;
    }
    // Runs inside the refresh, which lets a test call the frame again in the middle of it or add
    // rows as a reply would. Empty unless a test sets it.
    std::function<void()> OnRefresh;
};

// A master frame of a screen window whose table the test gives its fields and rows.
class FrameTest : public SessionTablesTest
{
protected:
    // Builds the frame and hands back its data set, still without fields; the frame keeps
    // ownership. The request is put on the screen before the frame is made, and IsMasterView is
    // set before AfterCreate runs.
    TClientDataSet *MakeFrame()
    {
        screen.Request = dm->GetNullRequest(requestDoc);
        frame = std::make_unique<TCountingFrame>(&screen);
        frame->IsMasterView = true;
        frame->AfterCreate(&screen);
        return frame->ClientDataSet.get();
    }
    // The order of these members matters: they are destroyed from the last to the first, so the
    // frame goes before the screen it was made on, and the screen before the document its request
    // came from.
    TXMLDocument requestDoc;
    TGlavni screen;
    std::unique_ptr<TCountingFrame> frame;
};

// Ten rows with text, date and number columns, and both column lists filled, ready for quick find
// and quick filter.
class QuickSearchTest : public FrameTest
{
protected:
    void SetUp() override
    {
        TClientDataSet *ds = MakeFrame();
        ds->FieldDefs()->Add("Naziv", ftWideString, 40);
        ds->FieldDefs()->Add("Kraj", ftWideString, 40);
        ds->FieldDefs()->Add("Datum", ftDateTime);
        ds->FieldDefs()->Add("Znesek", ftFloat);
        ds->CreateDataSet();
        // The tests count on this order, since RecNo is compared with it: ABCD is 2, Abc is 4,
        // Gama is 5. Several rows share a town so that an index on the town has groups to stay
        // within.
        const char *rows[][2] = {{"Alfa d.o.o.", "Ljubljana"}, {"ABCD", "Maribor"},  {"Beta", "Ljubljana"},
                                 {"Abc", "Koper"},             {"Gama", "Maribor"},  {"Delta", "Celje"},
                                 {"Bor", "Maribor"},           {"Epsilon", "Kranj"}, {"Zeta", "Ljubljana"},
                                 {"Omega", "Koper"}};
        for (const auto &r : rows)
            ds->AppendRecord({Variant(QString::fromUtf8(r[0])), Variant(QString::fromUtf8(r[1])), Variant::Null(), Variant(1.0)});
        // Turns the appended rows into the base data, so they don't count as pending inserts.
        ds->MergeChangeLog();
        ds->First();
        for (const char *name : {"Naziv", "Kraj", "Datum", "Znesek"}) {
            // The field name goes in as the item's data as well as its text, because Find selects
            // the column by data.
            frame->SimpleFindL->addItem(QString::fromLatin1(name), QString::fromLatin1(name));
            frame->SimpleFilterL->addItem(QString::fromLatin1(name), QString::fromLatin1(name));
        }
    }
    // The row the table is on after a quick find for the text in the column (1-based, as the counter).
    int Find(const char *column, const char *text)
    {
        // For a column that is not in the list findData gives -1, which leaves no column selected.
        frame->SimpleFindL->setCurrentIndex(frame->SimpleFindL->findData(QString::fromLatin1(column)));
        frame->SimpleFind->setEditText(QString::fromUtf8(text));
        frame->SimpleFindBtnClick(frame->SimpleFindBtn);
        return frame->ClientDataSet->RecNo();
    }
    // Tells the row by its content, for the index test, where the rows no longer stand in the
    // order they were filled.
    QString Current(const char *field) const { return frame->ClientDataSet->FieldByName(QString::fromLatin1(field))->AsString(); }

    // Separates the two ways a search can fail: a text without a match beeps once, while running
    // past the last match asks a question and doesn't beep.
    TSoundRecorder sounds;
};

// The frame remembers the last text and column. The same pair again goes on from the current row;
// a change in either starts from the top.
TEST_F(QuickSearchTest, FindMovesToTheMatchesInTurnAndWrapsWhenAsked)
{
    // a sole match on the first row
    frame->ClientDataSet->Last();
    // Starting on the last row proves that a new text is sought from the top, as nothing from row
    // 10 on begins with "Alf".
    EXPECT_EQ(Find("Naziv", "Alf"), 1);
    // Enter twice with the same text and column: the first match, then the second
    EXPECT_EQ(Find("Naziv", "Ab"), 2);
    // The call is the same as the one before; only the remembered text and column make it go on
    // from row 2 to row 4.
    EXPECT_EQ(Find("Naziv", "Ab"), 4);
    // past the last match the user is asked; OK starts again from the top
    dialogs.AnswerMessageBox(IDOK);
    // Rows 5 to 10 have no name beginning with "Ab", so the question comes up, and OK leads back
    // to row 2.
    EXPECT_EQ(Find("Naziv", "Ab"), 2);
    EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("\"Ab\" ni bilo moč najti")));
    // another column starts anew, and so does coming back
    EXPECT_EQ(Find("Kraj", "Ko"), 4);
    // Going on from row 4 would have asked the question again; row 2 shows the search began anew.
    // This repeat doesn't move "Ab" to the front of the history either: in the list below it still
    // stands behind "Ko".
    EXPECT_EQ(Find("Naziv", "Ab"), 2);
    // without case: "abc" finds "ABCD"; "abcd" is longer than "Abc", so no second match (Cancel stays)
    EXPECT_EQ(Find("Naziv", "abc"), 2);
    EXPECT_EQ(Find("Naziv", "abcd"), 2);
    dialogs.AnswerMessageBox(IDCANCEL);
    // The second search for "abcd" finds nothing after row 2, and Cancel leaves the table there.
    EXPECT_EQ(Find("Naziv", "abcd"), 2);
    EXPECT_EQ(sounds.Beeps(), 0);
    // the history holds each text once, newest first
    EXPECT_EQ(Text(dm->SearchedValues.join(QLatin1Char('|'))), "abcd|abc|Ko|Ab|Alf");
}

TEST_F(QuickSearchTest, AMissStaysBeepsAndForgetsAndNoColumnAsksForOne)
{
    // Puts the table on row 5, away from the top, so that the miss which follows can be seen to
    // stay.
    EXPECT_EQ(Find("Naziv", "Gam"), 5);
    EXPECT_EQ(Find("Naziv", "Xyz"), 5);
    EXPECT_EQ(sounds.Beeps(), 1);
    // With text and column forgotten, the next search counts as new and doesn't go on from a match
    // that never was.
    EXPECT_TRUE(frame->LastSearchedValue.isEmpty());
    EXPECT_TRUE(frame->LastSearchedField.isEmpty());
    // An index of -1 leaves the list with no column chosen.
    frame->SimpleFindL->setCurrentIndex(-1);
    frame->SimpleFind->setEditText(QStringLiteral("Beta"));
    dialogs.AnswerMessageBox(IDOK);
    frame->SimpleFindBtnClick(frame->SimpleFindBtn);
    ASSERT_FALSE(dialogs.Shown().empty());
    EXPECT_TRUE(dialogs.Last().Text.startsWith(QStringLiteral("Označite morate polje")));
    // "Beta" is in row 3, so staying on row 5 shows that nothing was searched without a column.
    EXPECT_EQ(frame->ClientDataSet->RecNo(), 5);
}

// When the column belongs to the active index, the search is a seek: the index fields before it
// keep the current row's values and the text is matched in the column itself.
TEST_F(QuickSearchTest, ASeekOnTheIndexKeepsTheEarlierIndexFieldsAtTheCurrentRow)
{
    TClientDataSet *ds = frame->ClientDataSet.get();
    // In this index the Maribor rows run ABCD, Bor, Gama, and the Ljubljana rows with Beta come
    // before them.
    ds->IndexDefs()->Add(QStringLiteral("PoKrajih"), QStringLiteral("Kraj;Naziv"));
    ds->SetIndexName(QStringLiteral("PoKrajih"));
    // The seek takes its town from the current row, so the table has to stand on a Maribor row
    // first.
    ASSERT_TRUE(ds->Locate(QStringLiteral("Naziv"), Variant(QStringLiteral("Gama")), {}));
    // Maribor stays: "Bor", not Ljubljana's "Beta", which a scan in index order would meet first
    Find("Naziv", "B");
    EXPECT_EQ(Text(Current("Naziv")), "Bor");
    // a seek that misses goes back to the row and forgets the search
    Find("Naziv", "Q");
    EXPECT_EQ(Text(Current("Naziv")), "Bor");
    EXPECT_TRUE(frame->LastSearchedValue.isEmpty());
    // the first index field is sought by the text alone
    Find("Kraj", "Ko");
    // Kraj has no index field before it, so the current Maribor doesn't hold the seek back. Two
    // rows are in Koper, and only the town is compared.
    EXPECT_EQ(Text(Current("Kraj")), "Koper");
}

// Each click on the operator button moves to the next caption for the column's kind. Text columns
// lack the two range operators that dates and numbers have.
TEST_F(QuickSearchTest, OperatorsCycleByTheColumnsKindAndASummedColumnTakesNoFilter)
{
    const struct
    {
        const char *column;
        const char *captions;
    } cases[] = {
        {"Naziv", ".X.|I..|=I|<>I|..I|.I."},
        {"Datum", ".X.|I..|>=I|<=I|=I|<>I|..I|.I."},
        {"Znesek", ".X.|I..|>=I|<=I|=I|<>I|..I|.I."},
    };
    for (const auto &c : cases) {
        frame->SimpleFilterL->setCurrentIndex(frame->SimpleFilterL->findData(QString::fromLatin1(c.column)));
        // Called directly, since selecting a column that is already current would give no change
        // signal.
        frame->SimpleFilterLChange(frame->SimpleFilterL);
        // no variable of the kind: the reset leaves no operator
        EXPECT_EQ(Text(frame->SimpleFilterKindBtn->text()), "") << c.column;
        // Starting on the last caption makes the first click wrap round to ".X.", so a full round
        // is seen from its beginning.
        frame->SimpleFilterKindBtn->setText(QStringLiteral(".I."));
        QStringList seen;
        // One click for each caption: "Naziv" has five separators and so six steps, the other two
        // columns have eight. The round ends on ".I." again, whose tooltip is checked below.
        const int steps = int(QString::fromLatin1(c.captions).count(QLatin1Char('|'))) + 1;
        for (int i = 0; i < steps; ++i) {
            frame->SimpleFilterKindBtnClick(frame->SimpleFilterKindBtn);
            seen << frame->SimpleFilterKindBtn->text();
        }
        EXPECT_EQ(Text(seen.join(QLatin1Char('|'))), c.captions) << c.column;
        EXPECT_EQ(Text(frame->SimpleFilterKindBtn->toolTip()), "Vsebuje ...");
    }
    // The list still stands on Znesek from the last pass of the loop; this entry marks that column
    // as summed.
    frame->Current_Diff_AgregateFunction->SetText(QStringLiteral("Znesek=1"));
    frame->SimpleFilter->setEditText(QStringLiteral("100"));
    // The change handler both clears the text typed above and disables the box, so no old filter
    // text stays behind on a summed column.
    frame->SimpleFilterLChange(frame->SimpleFilterL);
    EXPECT_FALSE(frame->SimpleFilter->isEnabled());
    EXPECT_EQ(Text(frame->SimpleFilter->currentText()), "");
}

// Each click refreshes once, while the history compares without case: "LJUB" after "Ljub" adds no
// second entry, and the first spelling stays.
TEST_F(QuickSearchTest, TheFilterButtonRemembersTheTextAndRefreshesOnce)
{
    frame->SimpleFilter->setEditText(QStringLiteral("Ljub"));
    frame->SimpleFilterBtnClick();
    frame->SimpleFilter->setEditText(QStringLiteral("LJUB"));
    frame->SimpleFilterBtnClick();
    ASSERT_EQ(frame->RefreshCalls.size(), 2u);
    EXPECT_TRUE(frame->RefreshCalls[0].RefreshedByUser);
    EXPECT_EQ(Text(dm->SearchedValues.join(QLatin1Char('|'))), "Ljub");
}

// ---- layouts ----------------------------------------------------------------------------------------------

class LayoutListTest : public QuickSearchTest
{
protected:
    void SetUp() override
    {
        // Must come first, as it creates the frame whose fields are set at the end.
        QuickSearchTest::SetUp();
        // The layouts below are filtered by this user: those with no user and those of user 1 are
        // listed, while layout 8 of user 2 is not.
        dm->kusUserId = 1;
        FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;Caption:s;TreePositionField:s;TreeMemberIdField:s"),
                  {{Variant(1), Variant(QStringLiteral("Partnerji")), Variant(QString()), Variant(QString())}});
        // Layout 9 belongs to view 5 and the frame shows view 1, so it must not appear in a list,
        // not even through a screen-view layout that names it.
        FillTable(dm->ksLayoutCDS.get(), QStringLiteral("ksLayoutId:i;ksViewId:i;Caption:s;kusUserId:s"),
                  {{Variant(1), Variant(1), Variant(QStringLiteral("Vsi partnerji")), Variant(QString())},
                   {Variant(2), Variant(1), Variant(QStringLiteral("Partnerji po krajih")), Variant(QString())},
                   {Variant(7), Variant(1), Variant(QStringLiteral("Moji partnerji")), Variant(QStringLiteral("1"))},
                   {Variant(8), Variant(1), Variant(QStringLiteral("Anini partnerji")), Variant(QStringLiteral("2"))},
                   {Variant(9), Variant(5), Variant(QStringLiteral("Artikli")), Variant(QString())}});
        // AvailableLayouts picks the source of the list: "0" gives only the layout in force, empty
        // or "1" the base entry and the view's layouts, "2" the screen view's own rows.
        // LayoutsFrom_ksScreenViewId then adds the entries of another screen view: 13 and 14 go on
        // to 11, 15 to a missing one, 16 to itself.
        FillTable(dm->ksScreenViewCDS.get(),
                  QStringLiteral("ksScreenViewId:i;AvailableLayouts:s;LayoutsFrom_ksScreenViewId:s;Master_ksScreenViewId:s;ksLayoutId:i;Detail_ksLayoutId:i"),
                  {{Variant(10), Variant(QStringLiteral("0")), Variant(QString()), Variant(QString()), Variant(1), Variant(0)},
                   {Variant(11), Variant(QString()), Variant(QString()), Variant(QString()), Variant(1), Variant(0)},
                   {Variant(12), Variant(QStringLiteral("2")), Variant(QString()), Variant(QString()), Variant(1), Variant(0)},
                   {Variant(13), Variant(QStringLiteral("2")), Variant(QStringLiteral("11")), Variant(QString()), Variant(1), Variant(0)},
                   {Variant(14), Variant(QStringLiteral("1")), Variant(QStringLiteral("11")), Variant(QString()), Variant(1), Variant(0)},
                   {Variant(15), Variant(QStringLiteral("1")), Variant(QStringLiteral("99")), Variant(QString()), Variant(1), Variant(0)},
                   {Variant(16), Variant(QStringLiteral("0")), Variant(QStringLiteral("16")), Variant(QString()), Variant(1), Variant(0)}});
        // Row 22 has no caption and is listed under its layout's name. Row 23 points to a layout
        // of another view and is left out.
        FillTable(dm->ksScreenViewLayoutCDS.get(), QStringLiteral("ksScreenViewLayoutId:i;ksScreenViewId:i;ksLayoutId:i;Caption:s"),
                  {{Variant(21), Variant(12), Variant(2), Variant(QStringLiteral("Krajevno"))},
                   {Variant(22), Variant(12), Variant(7), Variant(QString())},
                   {Variant(23), Variant(12), Variant(9), Variant(QStringLiteral("Tuje"))},
                   {Variant(24), Variant(13), Variant(1), Variant(QStringLiteral("Vse"))}});
        frame->Current_ksViewId = 1;
        // A known start value, so that a choice in the menu can be seen to overwrite it.
        screen.Request.Body().Set_Master_ksLayoutId(2);
    }
    // The list's entries as "caption[tag]", a star on the checked one.
    std::string List(int screenViewId, int layoutId, int screenViewLayoutId = -1)
    {
        frame->Current_ksScreenViewId = screenViewId;
        frame->Current_ksLayoutId = layoutId;
        frame->Current_ksScreenViewLayoutId = screenViewLayoutId;
        QMenu menu;
        // Tags differ by the kind of entry: a screen-view layout carries its own id, a plain
        // layout the layout id, and the base entry -715.
        const int count = frame->FillLayoutMenu(&menu, true, true, false);
        QStringList parts;
        for (QAction *a : menu.actions())
            parts << a->text() + QStringLiteral("[%1]").arg(TGridFrame::ItemTag(a)) + (a->isChecked() ? QStringLiteral("*") : QString());
        EXPECT_EQ(count, menu.actions().size());
        // Without a menu the method only counts, and must reach the same number. This second pass
        // also walks the chain again, so an error in it is shown twice.
        EXPECT_EQ(frame->FillLayoutMenu(nullptr, false, false, false), count);
        return Text(parts.join(QLatin1Char('|')));
    }
};

// Entries met twice along the chain are not merged: 14 lists the three layouts itself and gets
// them again from 11, but the base entry appears once. The star goes by the screen-view layout id
// if there is one, as with 21, else by the layout id: in 13 it is on layout 1, not on row 24,
// which uses the same layout.
TEST_F(LayoutListTest, TheListFollowsTheScreenViewsAvailableLayoutsAndItsChain)
{
    const struct
    {
        int screenView, layout, svl;
        const char *entries;
    } cases[] = {
        {10, 2, -1, "Partnerji po krajih[2]*"},
        {10, -1, -1, "Partnerji[-715]*"},
        {11, 7, -1, "Partnerji[-715]|Vsi partnerji[1]|Partnerji po krajih[2]|Moji partnerji[7]*"},
        {-1, 1, -1, "Vsi partnerji[1]*"},
        {12, 2, 21, "Krajevno[21]*|Moji partnerji[22]"},
        {13, 1, -1, "Vse[24]|Partnerji[-715]|Vsi partnerji[1]*|Partnerji po krajih[2]|Moji partnerji[7]"},
        // a chain that comes back to itself ends there
        {16, 2, -1, "Partnerji po krajih[2]*"},
        {14, -1, -1, "Partnerji[-715]*|Vsi partnerji[1]|Partnerji po krajih[2]|Moji partnerji[7]|"
                     "Vsi partnerji[1]|Partnerji po krajih[2]|Moji partnerji[7]"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(List(c.screenView, c.layout, c.svl), c.entries) << c.screenView;
    // the list keeps the entries of other menus' owners: only its own are cleared
    EXPECT_TRUE(dialogs.Shown().empty());
    // a missing screen view in the chain: the entries so far and the error (the list is made twice)
    dialogs.AnswerMessageBox(IDOK);
    // One answer for each of the two passes in List.
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_EQ(List(15, -1), "Partnerji[-715]*|Vsi partnerji[1]|Partnerji po krajih[2]|Moji partnerji[7]");
    EXPECT_TRUE(dialogs.Last().Text.startsWith(QStringLiteral("Ustreznega screen view-ja")));
    // resolving takes the first screen-view layout of the layout in force
    frame->Current_ksScreenViewId = 12;
    // Of the rows of screen view 12, row 21 has layout 2 and row 22 has layout 7, so the id goes
    // from -1 to 22.
    frame->Current_ksLayoutId = 7;
    frame->FillLayoutMenu(nullptr, false, false, true);
    EXPECT_EQ(frame->Current_ksScreenViewLayoutId, 22);
}

TEST_F(LayoutListTest, ChoosingWritesTheLevelsLayoutAndTheBaseMarker)
{
    frame->Current_ksScreenViewId = 11;
    frame->Current_ksLayoutId = 2;
    frame->LayoutPopupPopup();
    // Screen view 11 has no layout rows of its own, so the menu offers no such entry and one is
    // made by hand. The frame owns it.
    QAction *current = nullptr, *base = nullptr, *screenLayout = new QAction(QStringLiteral("Krajevno"), frame.get());
    for (QAction *a : frame->LayoutPopup->actions()) {
        if (TGridFrame::ItemTag(a) == 2)
            current = a;
        if (TGridFrame::ItemTag(a) == TGridFrame::kBaseLayoutTag)
            base = a;
    }
    ASSERT_TRUE(current && base);
    // the entry in force changes only the caption
    frame->LayoutBtn->setText(QStringLiteral("Drugo"));
    // Layout 2 is already in force, so the click restores the caption and asks for no new
    // arrangement.
    current->trigger();
    EXPECT_EQ(Text(frame->LayoutBtn->text()), "Partnerji po krajih");
    EXPECT_TRUE(frame->ArrangeCalls.empty());
    // the base entry writes its marker and arranges for a screen-view layout change
    base->trigger();
    // The request gets the marker itself, the same number as the entry's tag, in place of the 2
    // from the setup.
    EXPECT_EQ(screen.Request.Body().Master_ksLayoutId(), -715);
    ASSERT_EQ(frame->ArrangeCalls.size(), 1u);
    EXPECT_TRUE(frame->ArrangeCalls[0].ScreenViewLayoutChange);
    // a screen-view layout entry takes its row's layout
    screenLayout->setProperty("Tag", 21);
    frame->ScreenViewLayoutMenuItemClick(screenLayout);
    EXPECT_EQ(screen.Request.Body().Master_ksLayoutId(), 2);
    EXPECT_EQ(frame->Current_ksScreenViewLayoutId, 21);
    // on an edit form a user who is no administrator gets no list
    frame->IsMasterView = false;
    frame->IsOnEdit = true;
    dm->UserIsAdmin = QStringLiteral("3");
    // The menu still holds the entries of the first popup, so an empty list shows that they are
    // cleared even when none are added.
    frame->LayoutPopupPopup();
    EXPECT_TRUE(frame->LayoutPopup->actions().isEmpty());
}

// Levels "1" and "2" see both groups and "3" only the first; an empty level counts like "0" and
// sees neither. Three items stay hidden at every level.
TEST_F(LayoutListTest, TheMenuShowsItsItemsByTheUsersLevel)
{
    const char *level13[] = {"TreePup", "NacinIzpisaPup", "IgnoreRequiredFieldsPup", "IgnoreRequiredFieldsSelectDistinctPup",
                             "SaveLayoutPup", "SaveAsLayoutPup", "DeleteLayoutPup", "RenameLayoutPup"};
    const char *level12[] = {"ExecSqlPup", "StartExecSqlPup", "SetAsStartLayoutPup", "EditPogledPup",
                             "EditScreenViewLayoutPup", "EditViewPup", "EditScreenViewPup", "EditScreenPup", "EditDMxPup"};
    const struct
    {
        const char *admin;
        bool first, second;
    } cases[] = {{"", false, false}, {"0", false, false}, {"1", true, true}, {"2", true, true}, {"3", true, false}};
    for (const auto &c : cases) {
        dm->UserIsAdmin = QString::fromLatin1(c.admin);
        frame->SysLayoutPopupPopup();
        for (const char *name : level13)
            EXPECT_EQ(frame->MenuItem(QString::fromLatin1(name))->isVisible(), c.first) << c.admin << " " << name;
        for (const char *name : level12)
            EXPECT_EQ(frame->MenuItem(QString::fromLatin1(name))->isVisible(), c.second) << c.admin << " " << name;
        for (const char *name : {"SetAsDefaultLayoutPup", "NewScreenPup", "MessageOrderPup"})
            EXPECT_FALSE(frame->MenuItem(QString::fromLatin1(name))->isVisible()) << name;
    }
    // translating hides the layout work but not the metadata rows
    dm->UserIsAdmin = QStringLiteral("1");
    // Level "1" would show both items checked below, so the hidden one is due to the translate
    // mode alone.
    dm->TranslateMode = true;
    frame->SysLayoutPopupPopup();
    EXPECT_FALSE(frame->MenuItem(QStringLiteral("SaveLayoutPup"))->isVisible());
    EXPECT_TRUE(frame->MenuItem(QStringLiteral("EditViewPup"))->isVisible());
    // the options toggle and mark the layout changed
    frame->ExecuteSQLOnStartUp = 1;
    frame->ExecSqlPupClick();
    EXPECT_EQ(frame->ExecuteSQLOnStartUp, 0);
    // The two start options share one field: the first click took it from 1 to 0, and this one
    // sets 3.
    frame->StartExecSqlPupClick();
    EXPECT_EQ(frame->ExecuteSQLOnStartUp, 3);
    frame->IgnoreRequiredFieldsSelectDistinctPupClick();
    EXPECT_EQ(frame->IgnoreRequiredFields, 2);
    // Both options write IgnoreRequiredFields, so choosing one replaces the other: 2 becomes 1 and
    // is not switched off.
    frame->IgnoreRequiredFieldsPupClick();
    EXPECT_EQ(frame->IgnoreRequiredFields, 1);
    EXPECT_TRUE(frame->LayoutChanged());
}

// Red needs design mode and a changed layout together. Otherwise the button's tag decides: 1 gives
// blue, 2 gives black.
TEST_F(LayoutListTest, TheButtonTurnsRedOnlyInDesignMode)
{
    const struct
    {
        bool design, changed;
        int tag;
        QColor colour;
    } cases[] = {{false, true, 1, Qt::blue}, {false, true, 2, Qt::black}, {true, true, 2, Qt::red},
                 {true, false, 1, Qt::blue}};
    for (const auto &c : cases) {
        dm->DesignMode = c.design;
        frame->LayoutBtn->setProperty("Tag", c.tag);
        frame->SetLayoutChanged(c.changed);
        EXPECT_EQ(frame->LayoutBtn->palette().color(QPalette::ButtonText), c.colour) << c.design << c.tag;
    }
}

TEST_F(LayoutListTest, TheBaseLayoutCannotBeDeletedRenamedOrStarted)
{
    // The base layout in force is held here as -1, while the menu and the request use -715 for it.
    frame->Current_ksLayoutId = -1;
    // One answer for each of the three messages that follow.
    for (int i = 0; i < 3; ++i)
        dialogs.AnswerMessageBox(IDOK);
    frame->DeleteLayoutBtnClick();
    EXPECT_TRUE(dialogs.Last().Text.startsWith(QStringLiteral("Osnovnega pogleda ni možno brisati")));
    frame->RenameLayoutBtnClick();
    EXPECT_TRUE(dialogs.Last().Text.startsWith(QStringLiteral("Osnovnega pogleda ni možno preimenovati")));
    frame->SetAsStartLayoutPupClick();
    EXPECT_TRUE(dialogs.Last().Text.startsWith(QStringLiteral("Osnovnega pogleda ni možno nastaviti")));
    // a No sends nothing either
    frame->Current_ksLayoutId = 2;
    // Layout 2 may be deleted, so this time the box is a real question, and the answer decides.
    dialogs.AnswerMessageBox(IDNO);
    frame->DeleteLayoutBtnClick();
    EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("izbrisati pogled")));
    EXPECT_TRUE(frame->ArrangeCalls.empty());
}

// ---- record checks and auto refresh ------------------------------------------------------------------------

class RecordChecksTest : public FrameTest
{
protected:
    void SetUp() override
    {
        TClientDataSet *ds = MakeFrame();
        ds->FieldDefs()->Add("Naziv", ftWideString, 40);
        ds->FieldDefs()->Add("Quantity", ftFloat);
        ds->FieldDefs()->Add("CashValue", ftCurrency);
        ds->FieldDefs()->Add("Znesek", ftFloat);
        ds->CreateDataSet();
        // 3 times 2.5 gives the 7.5 expected of a computed formula, and Znesek starts at 0, so an
        // untouched field is easy to tell.
        ds->AppendRecord({Variant(QStringLiteral("Alfa")), Variant(3.0), Variant(2.5), Variant(0.0)});
        ds->MergeChangeLog();
    }
};

// A formula is recognised by its exact text and not parsed, so a difference in blanks alone leaves
// the field as it was.
TEST_F(RecordChecksTest, PostingComputesOnlyTheExactFormulas)
{
    const struct
    {
        const char *formula;
        double expected;
    } cases[] = {
        {"[Quantity] * [CashValue]", 7.5},
        {"[Quantity]*[CashValue]", 0.0}, // without its blanks it is not the client's formula
        {"[Quantity]*[kdpCashItemId\\kdpCashTypeUnitId\\CashValue]", 7.5},
        {"Znesek", 0.0},
    };
    TClientDataSet *ds = frame->ClientDataSet.get();
    for (const auto &c : cases) {
        frame->CalcFields->SetText(QStringLiteral("Znesek=") + QString::fromLatin1(c.formula));
        ds->Edit();
        // Set back to 0 each time, or the 7.5 of one case would pass for the result of the next.
        ds->FieldByName(QStringLiteral("Znesek"))->SetAsFloat(0);
        ds->Post();
        EXPECT_DOUBLE_EQ(ds->FieldByName(QStringLiteral("Znesek"))->AsFloat(), c.expected) << c.formula;
    }
    // the formula that is not computed is noted once
    EXPECT_EQ(frame->LoggedFormulaFields, QStringList{QStringLiteral("Znesek")});
}

TEST_F(RecordChecksTest, GridEditedRowsAreCheckedOnlyWhileTheGridHasTheFocus)
{
    // The required field has no message of its own here, so the standard one is expected below.
    FillTable(dm->ksViewSpecCDS.get(), QStringLiteral("ksViewId:i;FieldName:s;Value_Obligatory:s;Value_ObligatoryErrMsg:s"),
              {{Variant(1), Variant(QStringLiteral("Naziv")), Variant(QStringLiteral("1")), Variant(QString())}});
    FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;Caption:s"), {{Variant(1), Variant(QStringLiteral("Partnerji"))}});
    frame->Current_ksViewId = 1;
    frame->GridEditFields = QStringLiteral("Naziv;");
    frame->Grid->AllowGridEditing = true;
    TClientDataSet *ds = frame->ClientDataSet.get();
    // Differs from the field name on purpose: the message checked below quotes "Naziv" and not
    // this label.
    ds->FieldByName(QStringLiteral("Naziv"))->SetDisplayLabel(QStringLiteral("Naziv partnerja"));
    bool focused = false;
    frame->GridHasFocus = [&] { return focused; };
    // Tries to post the row with an empty name. A refused post raises EAbort, which is turned into
    // false; the data set is then still in edit.
    auto postEmpty = [&] {
        ds->Edit();
        ds->FieldByName(QStringLiteral("Naziv"))->SetAsString(QString());
        try {
            ds->Post();
            return true;
        } catch (const EAbort &) {
            return false;
        }
    };
    // a row posted by code, with the focus elsewhere
    EXPECT_TRUE(postEmpty());
    // in the grid the required value is asked for and the row stays in edit
    focused = true;
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_FALSE(postEmpty());
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(Text(dialogs.Last().Text), "Polje \"Naziv\" je obvezen podatek.");
    // The refused post left the row in edit, so it is cancelled before the next attempt.
    ds->Cancel();
    // the switch checks also without the focus
    focused = false;
    frame->NePreverjajDaJeAktivenGrid = true;
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_FALSE(postEmpty());
    ds->Cancel();
}

// When data arrives, each field named in nnFormulaFields becomes a calculated one, and names that
// the data lacks are taken off the list.
TEST_F(RecordChecksTest, FormulaFieldsOfTheReplyAreCalculatedAndMissingOnesDropped)
{
    TClientDataSet *ds = frame->ClientDataSet.get();
    // Taken before the list is set and given back below, so the same fields arrive again, this
    // time with formulas waiting.
    const QByteArray packet = ds->Data();
    frame->nnFormulaFields->SetText(QStringLiteral("Znesek==x\r\nManjka==y"));
    ds->SetData(packet);
    EXPECT_EQ(frame->nnFormulaFields->Count(), 1);
    EXPECT_EQ(Text(frame->nnFormulaFields->Name(0)), "Znesek");
    TField *f = ds->FieldByName(QStringLiteral("Znesek"));
    EXPECT_EQ(f->FieldKind(), fkCalculated);
    // Only the formula field changes its kind; an ordinary one can still be edited.
    EXPECT_FALSE(ds->FieldByName(QStringLiteral("Naziv"))->ReadOnly);
    EXPECT_TRUE(bool(ds->OnCalcFields));
}

// A call that comes while a refresh is running is only noted, and any number of them lead to a
// single further refresh when it ends.
TEST_F(RecordChecksTest, CallsDuringARefreshCauseExactlyOneMore)
{
    frame->IsMasterView = false;
    frame->IsOnDezaDizu = true;
    int nested = 0;
    frame->OnRefresh = [&] {
        // Calls back only in the first refresh, twice. Two recorded refreshes then mean the pair
        // was merged; without that there would be three.
        if (nested++ == 0) {
            frame->DoOnAutoRefresh();
            frame->DoOnAutoRefresh();
        }
    };
    frame->DoOnAutoRefresh();
    EXPECT_EQ(frame->RefreshCalls.size(), 2u);
    // The guard must be down again at the end, or later calls would only be noted and never
    // refresh.
    EXPECT_FALSE(frame->AutoRefreshing);
    EXPECT_FALSE(frame->RefreshCalls[0].RefreshedByUser);
    // a frame being destroyed does nothing
    frame->FrameCreated = false;
    frame->DoOnAutoRefresh();
    EXPECT_EQ(frame->RefreshCalls.size(), 2u);
}

TEST_F(RecordChecksTest, AMasterGridSoundsOnlyWhenRowsArrived)
{
    TMain main(false);
    main.show();
    QApplication::setActiveWindow(&main);
    // The window system activates a window with a delay, so the test waits and stops here if it
    // doesn't happen.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    frame->setParent(&main);
    // Giving a widget a new parent hides it, so it has to be shown after that; a hidden master
    // frame would not refresh at all.
    frame->show();
    TSoundRecorder sounds;
    TClientDataSet *ds = frame->ClientDataSet.get();
    bool grow = false;
    frame->OnRefresh = [&] {
        // The row comes in during the refresh, so the frame finds more rows after it than before.
        if (grow)
            ds->AppendRecord({Variant(QStringLiteral("Beta")), Variant(1.0), Variant(1.0), Variant(1.0)});
    };
    frame->DoOnAutoRefresh();
    EXPECT_EQ(frame->RefreshCalls.size(), 1u);
    EXPECT_TRUE(sounds.Played.isEmpty());
    grow = true;
    frame->DoOnAutoRefresh();
    // The first refresh brought no rows and added nothing here, so both sounds come from the
    // second one.
    EXPECT_EQ(Text(sounds.Played.join(QLatin1Char('|'))), "DeviceFail|MailBeep");
    // hidden (another tab), it does not refresh
    frame->hide();
    frame->DoOnAutoRefresh();
    EXPECT_EQ(frame->RefreshCalls.size(), 2u);
    // The window is a local and would delete its child frame when it goes, while the fixture's
    // unique_ptr still owns it; taking the frame out first avoids a double delete.
    frame->setParent(nullptr);
    main.hide();
}

// In views 801 and 817 the account in the filter decides the colour, and an account that matches
// none gives the window colour, not the default. View 5 ignores the same account text and keeps
// the default, made darker when the result is empty.
TEST_F(RecordChecksTest, TheGridColourOfTheBankAccountViews)
{
    dm->DefaultColor = ColorToQColor(clCream);
    auto *filter = new PCustomFilterInfo;
    filter->FieldName = QString::fromLatin1(TGridFrame::kBankAccountFilterField);
    frame->Filters.append(filter);
    const struct
    {
        int view;
        const char *text;
        bool empty;
        TColor expected;
    } cases[] = {
        {801, "SI56 0150 2000 0000 123", false, clSkyBlue},
        {817, "SI56 0150 3000 0000 123", false, clMoneyGreen},
        {801, "SI56 0201 0000 0000 123", false, clWindow},
        {5, "SI56 0150 2000 0000 123", false, clCream},
        {5, "", true, DarkerColor(clCream)},
    };
    for (const auto &c : cases) {
        frame->Current_ksViewId = c.view;
        // The frame's list holds this same object, so changing it here changes the filter the
        // frame reads.
        filter->DisplayText = QString::fromLatin1(c.text);
        frame->GetEmptyResult = c.empty;
        frame->SetGridColor();
        EXPECT_EQ(frame->GridColor, c.expected) << c.view << " " << c.text;
    }
}

} // namespace
