// Tree nodes, moved rows and the grouping tree against the stand-in server: the item groups' tree opens a
// node by one load of its children and closes it on the client, "Razširi vse" loads each node once, a
// moved group keeps its place after a reload (request 16), a locked view refuses the move, and the invoices'
// grouping tree by partner and status opens and closes on the client.
#include "Client/screens/TGlavni.h"
#include "Client/session/TNameValueList.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/DialogService.h"
#include "tests/Client/grid/GridStandIn.h"

#include <QLabel>
#include <QToolButton>

namespace {

constexpr int kMovesInvoicesScreen = 13;
constexpr int kMovesItemGroupsScreen = 21;
constexpr int kInvoicesByPartnerTree = 3501;

class TreeMovesStandIn : public GridStandInTest
{
protected:
    TGridFrame *ItemGroups()
    {
        TGlavni *g = OpenScreen(kMovesItemGroupsScreen);
        TGridFrame *f = g->MasterFrame;
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value. The error label's text tells why a load failed.
        EXPECT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded) << f->ErrorLabel->text().toStdString();
        return f;
    }
    static QString Captions(TGridFrame *f)
    {
        TClientDataSet rows;
        // Walks a clone, so the frame's current row stays where it is. The clone takes over the
        // source's order, on which the comparisons of the captions rely.
        rows.CloneCursor(f->ClientDataSet.get(), false, false);
        QStringList out;
        for (rows.First(); !rows.Eof(); rows.Next())
            out << rows.FieldByName(QStringLiteral("Naziv"))->AsString();
        return out.join(QLatin1Char('|'));
    }
    static void ClickOpener(TGridFrame *f)
    {
        const int level = f->ClientDataSet->FieldByName(QStringLiteral("trv__Level"))->AsInteger();
        // The click handler gets only the column, so the point must be set first. The opener moves
        // 20 pixels to the right per level: level 0 is hit at 7, level 1 at 27 from the column's
        // left edge. The node clicked is the current row.
        f->Grid->MouseDownCoordiantes = QPoint(f->Grid->columnViewportPosition(0) + 20 * level + 7, 10);
        f->GridCellClick(0);
    }
};

TEST_F(TreeMovesStandIn, ANodeOpensFromTheServerAndClosesOnTheClient)
{
    TGridFrame *f = ItemGroups();
    TClientDataSet *ds = f->ClientDataSet.get();
    ASSERT_EQ(ds->RecordCount(), 3);
    ASSERT_TRUE(ds->Locate(QStringLiteral("SkupinaId"), Variant(1), {}));
    // Opening the screen has already sent requests of type 2, so the test compares against this
    // baseline.
    const int loads = ReceivedCount(2);
    ClickOpener(f);
    EXPECT_EQ(ReceivedCount(2), loads + 1);
    // Three top nodes plus the two children of the opened one.
    EXPECT_EQ(ds->RecordCount(), 5);
    EXPECT_TRUE(Captions(f).startsWith(QStringLiteral("Blago|Vijačno blago|Ročno orodje|"))) << Captions(f).toStdString();
    // The grid shows the children under their node, whatever the sort.
    QStringList shown;
    for (ds->First(); !ds->Eof(); ds->Next())
        shown << ds->FieldByName(QStringLiteral("Naziv"))->AsString();
    EXPECT_EQ(shown.mid(0, 3).join(QLatin1Char('|')), QStringLiteral("Blago|Vijačno blago|Ročno orodje"));
    // The loop above left the cursor at the end, and the click acts on the current row, so the
    // node has to be found again.
    ASSERT_TRUE(ds->Locate(QStringLiteral("SkupinaId"), Variant(1), {}));
    ClickOpener(f);
    // Closing sends nothing: the count is still the one after opening, and the two children are
    // gone from both the frame's and the grid's rows.
    EXPECT_EQ(ReceivedCount(2), loads + 1);
    EXPECT_EQ(ds->RecordCount(), 3);
    EXPECT_EQ(f->GridClientDataSet->RecordCount(), 3);
    EXPECT_FALSE(f->Refreshing);
}

TEST_F(TreeMovesStandIn, OpenAllLoadsEachNodeOnceAndCloseAllSendsNothing)
{
    TGridFrame *f = ItemGroups();
    const int loads = ReceivedCount(2);
    f->ExpandAllPupClick(f->MenuItem(QStringLiteral("ExpandAllPup")));
    // One load for each group that is not a leaf. Leaves have no children to ask for, and the
    // number comes from the database, so the demo data may change.
    EXPECT_EQ(ReceivedCount(2) - loads, Count("SELECT COUNT(*) FROM item_group WHERE is_leaf = '0'"));
    EXPECT_EQ(f->ClientDataSet->RecordCount(), Count("SELECT COUNT(*) FROM item_group"));
    // Loading node after node moves through the rows; at the end the cursor is back on the first.
    EXPECT_EQ(f->ClientDataSet->RecNo(), 1);
    const int opened = ReceivedCount(2);
    f->ExpandAllPupClick(f->MenuItem(QStringLiteral("CollapseAllPup")));
    EXPECT_EQ(ReceivedCount(2), opened);
    EXPECT_EQ(f->ClientDataSet->RecordCount(), 3);
}

TEST_F(TreeMovesStandIn, AMovedGroupKeepsItsPlaceAfterAReload)
{
    TGridFrame *f = ItemGroups();
    TClientDataSet *ds = f->ClientDataSet.get();
    // The move changes VrstniRed, so a reload can show the new place only when the rows are sorted
    // by that field.
    ASSERT_EQ(f->Current_Diff_SortFields->Name(f->Current_Diff_SortFields->Count() - 1), QStringLiteral("VrstniRed"));
    ASSERT_TRUE(Captions(f).startsWith(QStringLiteral("Blago|Storitve|"))) << Captions(f).toStdString();
    ASSERT_TRUE(ds->Locate(QStringLiteral("SkupinaId"), Variant(1), {}));
    // The handler serves both directions and goes by the button it is given. Passing the down
    // button swaps the numbers of groups 1 and 2: 1 becomes 2 and 2 becomes 1.
    f->MoveUpBtnClick(f->MoveDownBtn);
    const QString sent = server->Scenarios().LastReceived(16);
    EXPECT_TRUE(sent.contains(QLatin1String("<ClientData>"))) << sent.toStdString();
    EXPECT_EQ(Count("SELECT ord FROM item_group WHERE id = 1"), 2);
    EXPECT_EQ(Count("SELECT ord FROM item_group WHERE id = 2"), 1);
    // The move is already saved, so no pending change may remain, and the cursor stays on the
    // moved group.
    EXPECT_EQ(ds->ChangeCount(), 0);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("SkupinaId"))->AsInteger(), 1);
    f->DoRefreshDataSet(false, true);
    EXPECT_TRUE(Captions(f).startsWith(QStringLiteral("Storitve|Blago|"))) << Captions(f).toStdString();

    // A view whose rows the server locks refuses the move; the rows keep their numbers.
    Sql("INSERT INTO dv_view_rows_locked (ksViewId) VALUES (21)");
    // Group 2 now stands first, with group 1 below it, so a move down has a neighbour to swap
    // with.
    ASSERT_TRUE(ds->Locate(QStringLiteral("SkupinaId"), Variant(2), {}));
    // Queued before the click, because the message box opens while the click is being handled.
    dialogs.AnswerMessageBox(IDOK);
    f->MoveUpBtnClick(f->MoveDownBtn);
    EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("ni mogoče spreminjati"))) << dialogs.Last().Text.toStdString();
    EXPECT_EQ(Count("SELECT ord FROM item_group WHERE id = 2"), 1);
    EXPECT_EQ(ds->ChangeCount(), 0);
    // Located again so that the check does not depend on where the refused move left the cursor.
    ASSERT_TRUE(ds->Locate(QStringLiteral("SkupinaId"), Variant(2), {}));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("VrstniRed"))->AsInteger(), 1);
}

TEST_F(TreeMovesStandIn, InvoicesOpenAndCloseByPartnerAndStatus)
{
    // The invoices of a few partners: the grouping answer of all of them is slow under the sanitizer.
    Sql("DELETE FROM invoice_line WHERE invoice_id IN (SELECT id FROM invoice WHERE partner_id > 6)");
    // Deleted after the lines, because their subquery finds the invoices in this table. Both come
    // before the screen opens, so that it loads the smaller set.
    Sql("DELETE FROM invoice WHERE partner_id > 6");
    TGlavni *g = OpenScreen(kMovesInvoicesScreen);
    TGridFrame *f = g->MasterFrame;
    f->ChooseLayout(QStringLiteral("Računi po partnerju in statusu - drevo"), kInvoicesByPartnerTree, -1);
    ASSERT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded) << f->ErrorLabel->text().toStdString();
    EXPECT_EQ(f->DisplayType, 4);
    TClientDataSet *ds = f->ClientDataSet.get();
    // Counts names rather than ids, as the tree groups by name: two partners with the same name
    // make one row.
    const int partners = Count("SELECT COUNT(DISTINCT p.name) FROM invoice i JOIN partner p ON p.id = i.partner_id");
    EXPECT_EQ(ds->RecordCount(), partners);
    ds->First();
    const QString partner = ds->FieldByName(QStringLiteral("NazivPartnerja"))->AsString();
    // An apostrophe in the name is doubled, or it would end the SQL literal.
    const int statuses = Count(QStringLiteral("SELECT COUNT(DISTINCT i.status_id) FROM invoice i JOIN partner p ON "
                                              "p.id = i.partner_id WHERE p.name = '%1'")
                                       .arg(QString(partner).replace(QLatin1Char('\''), QStringLiteral("''")))
                                       .toUtf8()
                                       .constData());
    // Taken after the layout has loaded its rows; from here on, opening and closing must not send
    // a request.
    const int loads = ReceivedCount(2);
    int key = -1;
    // The key goes in by reference through the assigned variable, and the handler sets it to 0
    // once it has used the key.
    f->GridKeyDown(f->Grid, key = Qt::Key_Right, Qt::NoModifier);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(ds->RecordCount(), partners + statuses);
    // A status opens in its turn, then the partner closes over it.
    ds->Next();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("grp__Level"))->AsInteger(), 1);
    f->ExpandCDS(f->PrimaryIndexFields);
    // Only more rows are required, as the number of invoices under the status is not worked out
    // here.
    EXPECT_GT(ds->RecordCount(), partners + statuses);
    ds->First();
    // Closes the partner while a status below it is still open; the rows of both levels must go,
    // which brings the count back to the partners alone.
    f->GridKeyDown(f->Grid, key = Qt::Key_Left, Qt::NoModifier);
    EXPECT_EQ(ds->RecordCount(), partners);
    EXPECT_EQ(ds->ChangeCount(), 0);
    EXPECT_EQ(ReceivedCount(2), loads);
}

} // namespace
