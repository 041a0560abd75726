// Tree nodes and moved rows on frames over tables built here: the parent node of the current row in each
// case, the moves' new order, and the refusals that change nothing.
#include "Client/grid/GridRowMoves.h"
#include "Client/session/TNameValueList.h"
#include "Platform/data/Field.h"
#include "Platform/ui/DialogService.h"
#include "tests/Client/grid/GridViewFixture.h"
#include "tests/Client/grid/RecordingEditHost.h"

#include <QToolButton>

namespace {

// Checks row moves at two levels: first the plain list function that computes a new order, then
// the frame's button handler, which writes that order into the sort field or refuses with a
// message. Between them stand the tests of GetParentNode, which finds the node that a row belongs
// under from the row itself, the window's request or the master frame. Most frame tests use the
// small tree built by Tree. The change log is merged after the set-up of each move test, so
// ChangeCount then covers just what the move did.
constexpr int kTreeView = 7;

TEST(RowMoves, TheRunsNewOrder)
{
    struct Case
    {
        const char *name, *run, *move;
        TRowMove kind;
        int place;
        const char *after, *first;
    };
    // Up and Down pass one neighbour and ignore place; ToPlace counts from zero and stops at the
    // end, so 99 puts A last. In "two down" D passes E and B passes C, giving A;C;B;E;D. In "a
    // block at the top stays" A and B have no room and must not swap with each other, while D
    // still passes C. first is the moved row that leads in the direction of travel, or empty when
    // nothing moved.
    const Case cases[] = {
        {"first up", "A;B;C;D;E", "A", TRowMove::Up, 0, "A;B;C;D;E", "A"},
        {"last down", "A;B;C;D;E", "E", TRowMove::Down, 0, "A;B;C;D;E", "E"},
        {"one up", "A;B;C;D;E", "C", TRowMove::Up, 0, "A;C;B;D;E", "C"},
        {"two down", "A;B;C;D;E", "B;D", TRowMove::Down, 0, "A;C;B;E;D", "D"},
        {"a block at the top stays", "A;B;C;D;E", "A;B;D", TRowMove::Up, 0, "A;B;D;C;E", "A"},
        {"to place 1", "A;B;C;D;E", "D", TRowMove::ToPlace, 0, "D;A;B;C;E", "D"},
        {"two to the last places", "A;B;C;D;E", "B;C", TRowMove::ToPlace, 4, "A;D;E;B;C", "C"},
        {"two to the front", "A;B;C;D;E", "C;E", TRowMove::ToPlace, 0, "C;E;A;B;D", "C"},
        {"beyond the end", "A;B;C;D;E", "A", TRowMove::ToPlace, 99, "B;C;D;E;A", "A"},
        {"nothing of the run", "A;B;C", "X", TRowMove::Up, 0, "A;B;C", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The set drops the order of the moved rows, so their order in the result has to come from
        // the run.
        const QStringList move = QString::fromLatin1(c.move).split(QLatin1Char(';'));
        QString first;
        const QStringList after = MoveRunRows(QString::fromLatin1(c.run).split(QLatin1Char(';')),
                                              QSet<QString>(move.begin(), move.end()), c.kind, c.place, first);
        EXPECT_EQ(after.join(QLatin1Char(';')), QString::fromLatin1(c.after));
        EXPECT_EQ(first, QString::fromLatin1(c.first));
    }
}

class GridTreeActionsTest : public GridViewTest
{
protected:
    GridTreeActionsTest()
    {
        // The two views differ in TreeMemberIdField alone: view 7 has none, view 8 names Clan.
        // This decides whether a parent's number can be matched to a row of the table.
        FillTable(dm->ksViewCDS.get(),
                  QStringLiteral("ksViewId:i;TreeMemberIdField:s;TreePositionField:s;TreeIsLeafField:s;TreeNodeImgIndex:s"),
                  {{kTreeView, "", "NadrejenaId", "JeList", "46"}, {8, "Clan", "NadrejenaId", "JeList", "46"}});
        screen.NodeText = QStringLiteral("Skupine");
        screen.Request.Body().Set_ksProgTreeId(560);
    }

    // A linear tree: 1 (open) with its child 2, then 3 (closed), whose parent is the window's node.
    TGridFrame &Tree(int view)
    {
        // NadrejenaId refers to Clan, not to Id: row 2 has parent 101, which is the Clan of row 1.
        // Row 3 has 560, the node set on the screen's request, and row 1 has a null parent.
        TGridFrame &f = NewFrame(QStringLiteral("Id:i;Clan:i;NadrejenaId:i;JeList:s;Naziv:s;VrstniRed:i;trv__Level:i;"
                                                "trv__Expanded:b;trv__IsLeaf:b"),
                                 {{1, 101, Variant(), "0", "Blago", 1, 0, true, false},
                                  {2, 102, 101, "1", "Orodje", 1, 1, false, true},
                                  {3, 103, 560, "0", "Storitve", 2, 0, false, false}});
        f.DisplayType = 2;
        f.IsMasterView = true;
        f.Current_ksViewId = view;
        f.PrimaryIndexFields = QStringLiteral("Id");
        f.CaptionFields = QStringLiteral("Naziv");
        f.ClientDataSet->MergeChangeLog();
        return f;
    }
};

TEST_F(GridTreeActionsTest, TheParentNodeOfTheCurrentRow)
{
    struct Case
    {
        const char *name;
        std::function<void(TGridFrame &)> arrange;
        bool canIncludeFromMaster, parentRequired;
        int id;
        const char *caption;
    };
    // An open node is returned by its own Id, 1 for Blago. With parentRequired its null parent
    // counts instead, giving -1. For row 2 both views return 101, but the caption Blago is found
    // in view 8 only, through Clan; in view 7 it stays empty. Row 3's 560 matches no Clan, so the
    // master view falls back on the window's node, while the detail in view 8 gets -1 and an empty
    // caption.
    const Case cases[] = {
        {"a tree master", [](TGridFrame &f) { f.DisplayType = 1; }, false, false, 560, "Skupine"},
        {"a tree master with a root", [this](TGridFrame &f) {
             f.DisplayType = 1;
             f.RootPositionId = 7;
             screen.Request.Body().Set_ksProgTreeId(-1);
         }, false, false, 7, "Skupine"},
        {"no row", [](TGridFrame &f) { f.ClientDataSet->EmptyDataSet(); }, false, false, 560, "Skupine"},
        {"an open node is its own parent", [](TGridFrame &f) { f.ClientDataSet->SetRecNo(1); }, false, false, 1, "Blago"},
        {"unless the parent is required", [](TGridFrame &f) { f.ClientDataSet->SetRecNo(1); }, false, true, -1, "Skupine"},
        {"a leaf's parent in the table", [](TGridFrame &f) { f.ClientDataSet->SetRecNo(2); }, false, false, 101, ""},
        {"by the member id", [](TGridFrame &f) {
             f.Current_ksViewId = 8;
             f.ClientDataSet->SetRecNo(2);
         }, false, false, 101, "Blago"},
        {"the window's node, not in the table", [](TGridFrame &f) { f.ClientDataSet->SetRecNo(3); }, false, true, 560,
         "Skupine"},
        {"a parent not found by the member id", [](TGridFrame &f) {
             f.Current_ksViewId = 8;
             f.IsMasterView = false;
             f.IsDetailView = true;
             f.ClientDataSet->SetRecNo(3);
         }, false, true, -1, ""},
        {"a grouping tree's open node", [](TGridFrame &f) {
             f.DisplayType = 3;
         }, false, false, -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One case sets this to -1 on the shared screen, which outlives the frames, so every round
        // starts by restoring it.
        screen.Request.Body().Set_ksProgTreeId(560);
        TGridFrame &f = Tree(kTreeView);
        c.arrange(f);
        const int row = f.ClientDataSet->RecNo();
        // A caption that the call leaves untouched would stay "old" and fail, even where the
        // expected text is empty.
        QString caption = QStringLiteral("old");
        EXPECT_EQ(f.GetParentNode(c.canIncludeFromMaster, caption, c.parentRequired), c.id);
        EXPECT_EQ(caption, QString::fromUtf8(c.caption));
        // Looking up the parent may move through the table, but the user's current row must be the
        // same afterwards.
        EXPECT_EQ(f.ClientDataSet->RecNo(), row);
    }
}

TEST_F(GridTreeActionsTest, ADetailWithoutARowTakesItsMastersRow)
{
    TGridFrame master;
    master.Owner = &screen;
    master.IsMasterView = true;
    master.AfterCreate(&screen);
    MakeViewTable(*master.ClientDataSet, QStringLiteral("Id:i;Naziv:s"), {{42, "Nadrejeni"}});
    master.PrimaryIndexFields = QStringLiteral("Id");
    master.CaptionFields = QStringLiteral("Naziv");
    TGridFrame &f = Tree(8);
    f.IsMasterView = false;
    f.IsDetailView = true;
    f.ParentFrame = &master;
    f.ClientDataSet->EmptyDataSet();
    QString caption;
    EXPECT_EQ(f.GetParentNode(true, caption, false), 42);
    EXPECT_EQ(caption, QStringLiteral("Nadrejeni"));
    EXPECT_EQ(f.GetParentNode(false, caption, false), -1);
    // master is a local and dies at the end of this test, before the fixture's frame, which must
    // not keep a pointer to it.
    f.ParentFrame = nullptr;
}

TEST_F(GridTreeActionsTest, MovesThatCannotBeDoneChangeNothing)
{
    struct Case
    {
        const char *name;
        std::function<void(TGridFrame &)> arrange;
        const char *button, *text; // "" when nothing is said
    };
    const Case cases[] = {
        {"no sort", [](TGridFrame &f) { f.Current_Diff_SortFields->Clear(); }, "MoveUpBtn", "Sortiranje ni vključeno."},
        {"the program tree", [this](TGridFrame &f) {
             f.Current_ksViewId = 1;
             dm->ClientMode = 0;
         }, "MoveUpBtn",
         "Urejanje drevesa ni možno. V opciji Pogled --> \"Urejanje drevesa\" najprej označite svojo namero."},
        {"descending", [](TGridFrame &f) { f.Current_Diff_SortFields->SetText(QStringLiteral("VrstniRed=1")); }, "MoveUpBtn",
         "Sortiranje pri padajočem indeksu zaenkrat ni možno."},
        {"the first up", [](TGridFrame &f) { f.ClientDataSet->SetRecNo(1); }, "MoveUpBtn", ""},
        {"the last down", [](TGridFrame &f) { f.ClientDataSet->SetRecNo(3); }, "MoveDownBtn", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TGridFrame &f = Tree(kTreeView);
        f.DisplayType = 0;
        f.Current_Diff_SortFields->SetText(QStringLiteral("VrstniRed=0"));
        // A plain list in its order: 1, 2, 3.
        for (int r = 1; r <= 3; ++r) {
            // Tree numbers the rows per level (1, 1, 2); a plain list needs one running order. The
            // loop ends on row 3, so in the cases that do not choose a row an upward move would
            // have room, and the refusal comes from the sort or the view.
            f.ClientDataSet->SetRecNo(r);
            f.ClientDataSet->Edit();
            f.ClientDataSet->FieldByName("VrstniRed")->SetAsInteger(r);
            f.ClientDataSet->Post();
        }
        f.ClientDataSet->MergeChangeLog();
        // Runs after the sort and the numbering are set, since the cases undo parts of them, and
        // after the merge, so that the set-up's posts are not counted as changes.
        c.arrange(f);
        dialogs.ClearShown();
        if (*c.text)
            dialogs.AnswerMessageBox(IDOK);
        // Both buttons share this handler; the object passed in tells it the direction.
        f.MoveUpBtnClick(f.findChild<QObject *>(QString::fromLatin1(c.button)));
        if (*c.text) {
            ASSERT_EQ(dialogs.Shown().size(), 1u);
            EXPECT_EQ(dialogs.Last().Text, QString::fromUtf8(c.text));
        } else {
            EXPECT_TRUE(dialogs.Shown().empty());
        }
        EXPECT_EQ(f.ClientDataSet->ChangeCount(), 0);
    }
}

TEST_F(GridTreeActionsTest, SiblingsAreRenumberedAroundAnOpenNode)
{
    // 1 (open, with its child), 3 and 4 at the top level: moving 4 up passes 3, the child keeps its place.
    TGridFrame &f = NewFrame(QStringLiteral("Id:i;Naziv:s;VrstniRed:i;trv__Level:i;trv__Expanded:b;trv__IsLeaf:b"),
                             {{1, "A", 1, 0, true, false}, {2, "A1", 1, 1, false, true}, {3, "B", 2, 0, false, false},
                              {4, "C", 3, 0, false, false}});
    f.DisplayType = 2;
    f.Current_ksViewId = kTreeView;
    f.PrimaryIndexFields = QStringLiteral("Id");
    f.Current_Diff_SortFields->SetText(QStringLiteral("VrstniRed=0"));
    f.IsMasterView = false;
    f.IsOnWizard = true;
    TClientDataSet *ds = f.ClientDataSet.get();
    ds->MergeChangeLog();
    ds->SetRecNo(4);
    f.MoveUpBtnClick(f.MoveUpBtn);
    // Must come before the walk below, which moves the cursor: the moved row stays current.
    EXPECT_EQ(ds->FieldByName("Naziv")->AsString(), QStringLiteral("C"));
    QStringList order;
    for (ds->First(); !ds->Eof(); ds->Next())
        order << ds->FieldByName("Naziv")->AsString() + QLatin1Char('=') + ds->FieldByName("VrstniRed")->AsString();
    // The walk gives the rows in table order, so the move shows in the numbers: C went from 3 to 2
    // and B from 2 to 3. A1 is one level deeper and takes no part.
    EXPECT_EQ(order.join(QLatin1Char(' ')), QStringLiteral("A=1 A1=1 B=3 C=2"));
    // A already has the right number and is not written again, so the log holds just B and C.
    EXPECT_EQ(ds->ChangeCount(), 2);
}

// On an edit form the grid's rows are part of the record: a move and every posted row have the form look
// at its changes again, and the move itself sends nothing (its order travels with the record).
TEST_F(GridTreeActionsTest, OnAnEditFormMovesAndPostedRowsAreTheFormsChanges)
{
    TGridFrame &f = NewFrame(QStringLiteral("Id:i;Naziv:s;VrstniRed:i"), {{1, "A", 1}, {2, "B", 2}, {3, "C", 3}});
    TRecordingEditHost host;
    host.Request = dm->GetNullRequest(host.Doc);
    f.IsOnEdit = true;
    f.IsMasterView = false;
    f.IsDetailView = true;
    f.ParentEdit = &host;
    f.Current_ksViewId = kTreeView;
    f.PrimaryIndexFields = QStringLiteral("Id");
    f.Current_Diff_SortFields->SetText(QStringLiteral("VrstniRed=0"));
    TClientDataSet *ds = f.ClientDataSet.get();
    ds->MergeChangeLog();
    ds->SetRecNo(3);
    f.MoveUpBtnClick(f.MoveUpBtn);
    EXPECT_GT(ds->ChangeCount(), 0);
    EXPECT_GE(host.Updates, 1);
    EXPECT_EQ(host.Request.Body().kuaRequestTypeId(), 17);
    EXPECT_EQ(ds->FieldByName("Naziv")->AsString(), QStringLiteral("C"));

    // The count is compared with its earlier value because the number of updates per post is not
    // fixed here, only that there is at least one more.
    const int before = host.Updates;
    ds->Edit();
    ds->FieldByName("Naziv")->SetAsString(QStringLiteral("C2"));
    ds->Post();
    f.ClientDataSetAfterPost(ds);
    EXPECT_GT(host.Updates, before);
    // A frame elsewhere asks no form.
    f.IsOnEdit = false;
    // ParentEdit still points to the host, so IsOnEdit alone decides whether the form is told.
    const int onScreen = host.Updates;
    f.ClientDataSetAfterPost(ds);
    EXPECT_EQ(host.Updates, onScreen);
}

} // namespace
