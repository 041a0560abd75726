// The record menu as it opens: which items each user level sees on the title row and on a data row, by
// the program module's menu type, the clipboard and the table's rows; and its own handlers.
#include "tests/Client/grid/GridMenuFixture.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

// Sets up a small table and the rows of the client's cache that the menu depends on. A test
// changes the user level, module, clipboard or view, presses a title or a row, which opens the
// menu anew, and then looks at the items.
class RecordMenuTest : public GridMenuTest
{
protected:
    RecordMenuTest()
    {
        // Module 15 has menu type 1 and module 57 type 2; the cases below choose the type through
        // the module's number.
        FillTable(dm->ksProgramModuleCDS.get(), QStringLiteral("ksProgramModuleId:i;GridMenuType:s"),
                  {{15, "1"}, {57, "2"}});
        // The view starts without a TreePositionField, so it is no tree until a test edits this
        // row.
        FillTable(dm->ksViewCDS.get(),
                  QStringLiteral("ksViewId:i;PrimaryIndexFields:s;TreePositionField:s;TreeMemberIdField:s;ObjectField:s;"
                                 "StatusField:s;Default_ksObjectId:i"),
                  {{kView, "Sifra", "", "", "", "", -1}});
        MakeColumns(QStringLiteral("Sifra:Šifra,Znesek:Znesek:f"), {QStringLiteral("A1"), QStringLiteral("10")});
        frame->PrimaryIndexFields = QStringLiteral("Sifra");
        frame->Current_NavBtns = QStringLiteral("Insert;Delete;Edit;Refresh");
    }

    // The visible items of the menu, in menu order, without separators.
    QString Shown()
    {
        // Order, visibility and enabled state go into one string: a visible but disabled PastePup
        // reads "PastePup(off)", a hidden one is missing. One comparison therefore also catches an
        // item that appears unexpectedly.
        QStringList out;
        for (QAction *a : frame->PopupMenu->actions())
            if (a->isVisible() && !a->isSeparator())
                out << a->objectName() + (a->isEnabled() ? QString() : QStringLiteral("(off)"));
        return out.join(QLatin1Char(' '));
    }
};

// Each case sets the whole state, opens the menu and compares the complete list of items. Level 0
// gets nothing on the title row, and level 1 gets EditViewSpecPup there while level 3 does not. On
// a data row, NastaviPup, IzprazniPup and ScriptPup appear for level 1 with a selected row. A new
// menu item has to be entered in each expected list in which it is visible.
TEST_F(RecordMenuTest, ItemsByUserLevelPressMenuTypeClipboardAndRows)
{
    struct Case
    {
        // Goes into UserIsAdmin as text, from "0" to "3".
        const char *level;
        bool title;
        int module;
        // Plain text such as "x" enables pasting in a module of type 1; an empty text or a list
        // marked with ListType 1 leaves it off here.
        const char *clipboard;
        bool filled;
        bool selected;
        const char *shown;
    };
    // The print button is shown, but no report fits: "Predogled" and "Natisni" stay off; "Odpri" has no
    // lookup targets here.
    const Case cases[] = {
        {"0", true, 15, "", true, false, ""},
        {"0", false, 15, "", true, true,
         "EditPup InsertPup DeletePup OpenEditPup(off) ObrniIzborPup IzberiVsePup RefreshPup IzvozPup IzvoziPupAndOpen "
         "PreviewEditPup(off) PrintEditPup(off) CopyPup PastePup(off) PasteSpecialPup(off)"},
        {"1", false, 15, "x", true, true,
         "EditPup InsertPup DeletePup NastaviPup IzprazniPup OpenEditPup(off) ObrniIzborPup IzberiVsePup RefreshPup "
         "IzvozPup IzvoziPupAndOpen ScriptPup PreviewEditPup(off) PrintEditPup(off) CopyPup PastePup PasteSpecialPup"},
        {"2", false, 15, "<ListType>1</ListType>", true, false,
         "EditPup InsertPup DeletePup OpenEditPup(off) ObrniIzborPup IzberiVsePup RefreshPup IzvozPup IzvoziPupAndOpen "
         "PreviewEditPup(off) PrintEditPup(off) CopyPup PastePup(off) PasteSpecialPup(off)"},
        {"3", false, 57, "x", true, true,
         "EditPup InsertPup DeletePup ObrniIzborPup IzberiVsePup RefreshPup IzvozPup IzvoziPupAndOpen PreviewEditPup(off) "
         "PrintEditPup(off)"},
        {"1", false, 15, "", false, false,
         "EditPup InsertPup DeletePup OpenEditPup(off) RefreshPup PreviewEditPup(off) PrintEditPup(off) CopyPup(off) "
         "PastePup(off) PasteSpecialPup(off)"},
        {"1", true, 15, "", true, false,
         "RenameColumnPup HideColumnPup ShowColumnPup EditViewSpecPup FSumPup FSumGroupByOnlyPup FSumLeafPup FSumLastPup "
         "FSumFirstPup FSumNewLinePup FSumBarcodePup FGroupByPup AgregateFunctionPup"},
        {"3", true, 57, "", true, false,
         "RenameColumnPup HideColumnPup ShowColumnPup FSumPup FSumGroupByOnlyPup FSumLeafPup FSumLastPup FSumFirstPup "
         "FSumNewLinePup FSumBarcodePup FGroupByPup AgregateFunctionPup"},
    };
    // The cases share one frame, one clipboard and one table, so each sets all of its inputs
    // again; what it left out would come from the case before.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.level) + (c.title ? " title " : " row ") + std::to_string(c.module) + " " +
                     c.clipboard + (c.filled ? " filled" : " empty"));
        dm->UserIsAdmin = QString::fromLatin1(c.level);
        frame->Current_ksProgramModuleId = c.module;
        QGuiApplication::clipboard()->setText(QString::fromLatin1(c.clipboard));
        // The sixth case empties the table, and the seventh needs a row again. One is appended
        // only when none is left, so the filled cases all work on a single row.
        if (!c.filled)
            frame->ClientDataSet->EmptyDataSet();
        else if (frame->ClientDataSet->IsEmpty())
            frame->ClientDataSet->AppendRecord({Variant("A1"), Variant(10.0)});
        // Cleared first, so that the selection is either the current row alone or nothing. The
        // bookmark is taken after the table is filled, as it needs a row to point to.
        frame->Grid->SelectedRows().Clear();
        if (c.selected)
            frame->Grid->SelectedRows().Add(frame->ClientDataSet->GetBookmark());
        // Without a second argument the press lands on the title row; with 40 it lands on a data
        // row.
        if (c.title)
            PressTitle(1);
        else
            PressTitle(1, 40);
        EXPECT_EQ(Shown(), QString::fromLatin1(c.shown));
    }
}

// The same clipboard is offered to the view twice, first without and then with a tree field.
TEST_F(RecordMenuTest, CutRecordsPasteOnlyIntoATreeView)
{
    dm->UserIsAdmin = QStringLiteral("1");
    frame->Current_ksProgramModuleId = 15;
    QGuiApplication::clipboard()->setText(QStringLiteral("<ObjectList><ListType>1</ListType></ObjectList>"));
    for (const char *tree : {"", "ParentId"}) {
        // The constructor put a single row into this table, so the current row is the view's. The
        // change shows at the next press, when the menu is arranged again.
        dm->ksViewCDS->Edit();
        dm->ksViewCDS->FieldByName(QStringLiteral("TreePositionField"))->SetAsString(QString::fromLatin1(tree));
        dm->ksViewCDS->Post();
        PressTitle(1, 40);
        // The first character of the tree field decides: it is zero for "", so pasting is expected
        // off, and not zero for "ParentId". PastePup is only disabled outside a tree, whereas
        // CutPup disappears.
        EXPECT_EQ(frame->MenuItem(QStringLiteral("PastePup"))->isEnabled(), *tree != 0) << tree;
        EXPECT_EQ(frame->MenuItem(QStringLiteral("CutPup"))->isVisible(), *tree != 0) << tree;
    }
}

TEST_F(RecordMenuTest, ATransposedColumnShowsTransposingCheckedAndItsClickTurnsTheCodesBack)
{
    // The name must be that of the column pressed below, since the item is checked for a
    // transposed column.
    screen.Request.Body().TransposeFields().Add().Set_FieldName(QStringLiteral("Znesek"));
    for (const char *level : {"0", "1"}) {
        dm->UserIsAdmin = QString::fromLatin1(level);
        PressTitle(1);
        QAction *t = frame->MenuItem(QStringLiteral("TransponiranjePup"));
        EXPECT_TRUE(t->isVisible()) << level;
        EXPECT_TRUE(t->isChecked()) << level;
        // Level 0 sees the checked item but cannot use it; only level 1 can.
        EXPECT_EQ(t->isEnabled(), *level == '1') << level;
        EXPECT_FALSE(frame->MenuItem(QStringLiteral("AgregateFunction11Pup"))->isVisible());
        EXPECT_FALSE(frame->MenuItem(QStringLiteral("AgregateFunction12Pup"))->isVisible());
    }
    // The codes 11 and 12 both become 0, 24 becomes 1, and 4 is no transposing code and stays. The
    // click comes after the loop has ended on level 1, where the item is enabled.
    frame->Current_Diff_AgregateFunction->SetText(QStringLiteral("A=11\r\nB=12\r\nC=24\r\nD=4"));
    Click("TransponiranjePup");
    EXPECT_EQ(ListText(*frame->Current_Diff_AgregateFunction), QStringLiteral("A=0,B=0,C=1,D=4"));
}

// Without a layout, both order items show a message and open nothing; with one, they pass its
// number on to the new record.
TEST_F(RecordMenuTest, OrdersNeedALayoutAndOpenTheirRecordsWithTheLayout)
{
    std::vector<TOpenEditCall> opened;
    dm->OpenEditStep = [&](TOpenEditCall &call) {
        // The call is copied, so it can still be checked after the click that made it has
        // returned.
        opened.push_back(call);
        return 1;
    };
    // The value -1 means that the view has no layout. Each click brings up its own message, so an
    // answer is queued for each.
    frame->Current_ksLayoutId = -1;
    for (const char *item : {"D1", "NewMessageOrderPup"}) {
        dialogs.AnswerMessageBox(IDOK);
        Click(item);
        EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Pogled nima definiranega layouta.")) << item;
    }
    EXPECT_TRUE(opened.empty());
    frame->Current_ksLayoutId = 9;
    // Line breaks separate the entries of SetFieldValues, so the two lines of labels are expected
    // there joined by a semicolon, as one ColumnsDescription entry.
    frame->Current_Diff_DisplayLabel->SetText(QStringLiteral("Sifra=Šifra\r\nZnesek=Znesek"));
    Click("D1");
    Click("NewMessageOrderPup");
    // The third item opens an existing record by this number, 5, and not by the layout's 9.
    frame->Current_ksScreenViewLayoutId = 5;
    Click("EditScreenViewLayoutPup");
    // Stops the test before the calls are read by index.
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0].ksViewId, 11005);
    EXPECT_TRUE(opened[0].isInsert);
    EXPECT_EQ(opened[0].SetFieldValues, QStringLiteral("Body_ksLayoutId=9\r\nFilterValue=\r\nColumnsDescription=Sifra=Šifra;"
                                                       "Znesek=Znesek\r\nCaption=Caption layouta, posebi caption?"));
    EXPECT_EQ(opened[1].ksViewId, 11006);
    EXPECT_EQ(opened[1].SetFieldValues, QStringLiteral("Body_ksLayoutId=9"));
    EXPECT_EQ(opened[2].ksViewId, 72);
    EXPECT_EQ(opened[2].Id, 5);
    EXPECT_FALSE(opened[2].isInsert);
    Click("Print_LandscapePup");
    EXPECT_EQ(frame->Print_Landscape, 1);
    Click("Print_PortraitPup");
    EXPECT_EQ(frame->Print_Landscape, 0);
}

} // namespace
