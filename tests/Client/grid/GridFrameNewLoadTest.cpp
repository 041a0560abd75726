// The newer server's grid frame loading through "getGrid" and deleting through "deleteRecords", against the
// newer server's stand-in over a small database of partners.
#include "Client/grid/GridHost.h"
#include "Client/grid/TGridFrameNew.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/session/PFilterInfo.h"
#include "Client/session/TNameValueList.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/DialogService.h"
#include "Platform/xml/XMLDocument.h"
#include "Platform/xml/XMLTree.h"
#include "StandIn/NewerServer/NewerServer.h"
#include "tests/Client/grid/GridViewFixture.h"
#include "tests/Client/grid/RecordingEditHost.h"
#include "tests/Client/shell/MainWindowSession.h"

#include <QDialog>
#include <QLabel>
#include <QScrollArea>
#include <QPushButton>

#include <sqlite3.h>

#include <mutex>

namespace {

// The SQL text in the fixture below writes this number out as 7, so a change here has to be made
// there as well.
constexpr int kLoadView = 7;

class GridFrameNewLoadTest : public SessionTablesTest
{
protected:
    GridFrameNewLoadTest()
    {
        FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;CaptionFields:s;Caption:s;NavigatorButtons:s"),
                  {{kLoadView, "Naziv", "Partnerji", "Insert;Edit;Delete;Refresh"}});
        FillTable(dm->ksSfkCDS.get(), QStringLiteral("ksSfkId:i;EditMask:s;PickValues:s;PickList:s"), {{1, "", "", ""}});
        FillTable(dm->ksViewSpecCDS.get(), QStringLiteral("ksViewSpecId:i;ksViewId:i;FieldName:s"),
                  {{1, kLoadView, "PartnerId"}, {2, kLoadView, "Naziv"}, {3, kLoadView, "Kraj"}});
        // An in-memory database lives just as long as its connection, so each test starts from the
        // same four partners and nothing is left over.
        sqlite3_open(":memory:", &db);
        // The query renames id, name and city to the field names of the view, while the ns_grid
        // row gives the server the real table and key for deletions: a client key PartnerId 41
        // ends as partner.id 41. Two of the four partners are in Bled, so a filter on that town
        // gives a result that differs from both a full and an empty one.
        Exec("CREATE TABLE ksView (ksViewId INTEGER, PrimaryIndexFields TEXT);"
             "CREATE TABLE ksViewSpec (ksViewSpecId INTEGER, ksViewId INTEGER, FieldName TEXT, DisplayLabel TEXT, "
             " FOrder INTEGER, ksSfkId INTEGER, Visible TEXT, DisplayWidth INTEGER, DisplayFormat TEXT, "
             " SQLFieldName TEXT, IsFilter TEXT, Caption TEXT);"
             "CREATE TABLE dv_view_query (ksViewId INTEGER, sql TEXT);"
             "CREATE TABLE ns_grid (GridId TEXT, ksViewId INTEGER, Context TEXT, Failure TEXT, ksScreenViewId INTEGER, "
             " DeleteTable TEXT, DeleteKey TEXT);"
             "CREATE TABLE partner (id INTEGER PRIMARY KEY, name TEXT, city TEXT);"
             "INSERT INTO ksView VALUES (7, 'PartnerId');"
             "INSERT INTO ksViewSpec VALUES (1, 7, 'PartnerId', 'Id', 1, 1, '0', 5, '', '', '0', ''),"
             " (2, 7, 'Naziv', 'Naziv', 2, 1, '1', 20, '', '', '1', 'Naziv'),"
             " (3, 7, 'Kraj', 'Kraj', 3, 1, '1', 15, '', '', '1', 'Kraj');"
             "INSERT INTO dv_view_query VALUES (7, 'SELECT id AS PartnerId, name AS Naziv, city AS Kraj FROM partner');"
             "INSERT INTO ns_grid VALUES ('g-partnerji', 7, '', NULL, 70, 'partner', 'id');"
             "INSERT INTO partner VALUES (41, 'Alfa', 'Bled'), (42, 'Beta', 'Kranj'), (43, 'Gama', 'Bled'),"
             " (44, 'Delta', 'Koper');");
        server = std::make_unique<TNewerServer>(db);
        // The hook captures this fixture and the data module keeps it, so the destructor has to
        // take it out before the server goes.
        dm->NewServerRequestStep = [this](const QString &action, const QString &data, QString &out) {
            return server->Handle(action, data, out);
        };
        screen.Request = dm->GetNullRequest(screenDoc);
        frame = MakeFrame();
        frame->Owner = &screen;
        frame->IsMasterView = true;
        frame->AfterCreate(&screen);
    }
    ~GridFrameNewLoadTest() override
    {
        // The order matters: the frame goes while its screen and the hook still exist, the hook is
        // removed before the server it calls, and the connection is closed last because the server
        // was built on it.
        frame.reset();
        dm->NewServerRequestStep = nullptr;
        server.reset();
        sqlite3_close(db);
    }
    // Sets just what identifies the grid. The caller still has to set the owner and the master or
    // detail role and then call AfterCreate, in that order.
    std::unique_ptr<TGridFrameNew> MakeFrame()
    {
        auto f = std::make_unique<TGridFrameNew>();
        f->Current_ksViewId = kLoadView;
        f->PrimaryIndexFields = QStringLiteral("PartnerId");
        f->GridId = QStringLiteral("g-partnerji");
        return f;
    }
    // The assertion sits in a void function of its own because a constructor cannot hold a fatal
    // one. On a failure it leaves this function but not its caller, which goes on with the test
    // marked as failed.
    void Exec(const char *sql) { ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
    // The order of the flags differs from DoRefreshDataSet: ByUser is last here but second there.
    // Load(f, false, -1, true) therefore becomes DoRefreshDataSet(false, true, -1, ...), where the
    // -1 in third place is the tree node and means that none is expanded.
    bool Load(TGridFrameNew *f, bool CreateFilters = true, int RequestType = -1, bool ByUser = false)
    {
        return f->DoRefreshDataSet(CreateFilters, ByUser, -1, false, false, false, RequestType, false, nullptr, -1);
    }
    // Joins the names in row order, so one comparison checks content, count and order together. A
    // closed dataset gives "(closed)", which keeps it apart from an open one without rows, which
    // gives an empty text.
    QString Names(TGridFrameNew *f) const
    {
        TClientDataSet *ds = f->ClientDataSet.get();
        if (!ds->Active())
            return QStringLiteral("(closed)");
        QStringList names;
        // The walk moves the cursor to the end. Without going back, the check itself would change
        // the current row that a later load or deletion starts from.
        const QByteArray here = ds->GetBookmark();
        for (ds->First(); !ds->Eof(); ds->Next())
            names << ds->FieldByName(QStringLiteral("Naziv"))->AsString();
        if (!here.isEmpty() && ds->BookmarkValid(here))
            ds->GotoBookmark(here);
        return names.join(QLatin1Char(','));
    }
    // The result is a handle on the screen's request and not a copy of its content: a value set
    // through it is seen by the next load, and what a load wrote is seen here afterwards.
    TXMLBody Body() const { return screen.Request.Body(); }

    sqlite3 *db = nullptr;
    std::unique_ptr<TNewerServer> server;
    TXMLDocument screenDoc;
    TGlavni screen;
    std::unique_ptr<TGridFrameNew> frame;
};

// In the grouping lines an odd number gives ascending and an even one DESC, and the numbers go in
// pairs: 1 and 2 come out as "=1", 3 and 4 as "=2". A sort line comes out as "=0", with 1 for
// DESC, and follows the grouping after a semicolon.
TEST_F(GridFrameNewLoadTest, TheSortTextOfTheGroupingAndSortLines)
{
    // A town fixed to one value by its executed filter cannot be grouped by.
    FillTable(dm->ksViewSpecCDS.get(), QStringLiteral("ksViewSpecId:i;ksViewId:i;FieldName:s;SQLFieldName:s"),
              {{1, kLoadView, "PartnerId", "PartnerId"}, {2, kLoadView, "Naziv", "Naziv"}, {3, kLoadView, "Kraj", "Kraj"}});
    auto *town = new PFilterInfo();
    // The id of the Kraj row in the view specification filled above; the filter and the column
    // have to agree on it.
    town->ksViewSpecId = 3;
    town->FieldName = QStringLiteral("Kraj");
    town->Visible = QStringLiteral("1");
    town->ExecutedValue = QStringLiteral("Bled");
    frame->Filters.append(town);
    struct TCase
    {
        const char *groupBy, *sort, *townValue;
        int displayType;
        // With the town fixed to Bled, "Kraj=1" moves from "=1" to "=2". "Bled;Kranj" are two
        // values, so the town is not fixed and "Kraj=1" stays as it is.
        const char *expected;
    } cases[] = {
            {"Kraj=1", "", "", 0, "Kraj=1"},
            {"Kraj=1", "", "Bled", 0, "Kraj=2"},
            {"Kraj=2", "", "Bled", 1, "Kraj DESC=2"},
            {"Kraj=1", "", "Bled;Kranj", 0, "Kraj=1"},
            {"Kraj=2", "", "", 1, "Kraj DESC=1"},
            {"Kraj=3", "", "", 0, "Kraj=2"},
            {"Kraj=4", "", "", 1, "Kraj DESC=2"},
            {"", "Naziv=1", "", 0, "Naziv DESC=0"},
            {"", "Naziv=0", "", 1, "Naziv=0"},
            {"Kraj=1", "Naziv=0", "", 0, "Kraj=1;Naziv=0"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.expected) + " " + c.townValue);
        // The same filter object serves all the cases, so both values are written each time, also
        // when empty; otherwise Bled would carry over into the next case.
        town->SetValue(QString::fromLatin1(c.townValue));
        town->ExecutedValue = town->Value();
        frame->DisplayType = c.displayType;
        frame->Current_Diff_FGroupBy->SetText(QString::fromLatin1(c.groupBy));
        frame->Current_Diff_SortFields->SetText(QString::fromLatin1(c.sort));
        ASSERT_TRUE(Load(frame.get(), false));
        EXPECT_EQ(Body().Master_SortFields(), QString::fromLatin1(c.expected));
        EXPECT_EQ(Body().Master_DisplayType(), c.displayType);
    }
    town->SetValue(QString());
    // The display type and sums go beside it; the widths only with a layout save.
    frame->Current_Diff_FGroupBy->Clear();
    frame->DisplayType = 0;
    frame->Current_Diff_FSum->SetText(QStringLiteral("Znesek=1"));
    frame->Current_Diff_DisplayWidth->SetText(QStringLiteral("Naziv=30"));
    ASSERT_TRUE(Load(frame.get()));
    EXPECT_EQ(Body().Master_FSum(), frame->Current_Diff_FSum->Text());
    EXPECT_TRUE(Body().Master_DisplayWidths().isEmpty());
    // Request type 123 is a layout save. The same width text that the ordinary load before it left
    // out has to be in the request now.
    EXPECT_TRUE(Load(frame.get(), false, 123));
    EXPECT_EQ(Body().Master_DisplayWidths(), frame->Current_Diff_DisplayWidth->Text());
}

TEST_F(GridFrameNewLoadTest, AFullLoadShowsTheAnswersRowsAndSchema)
{
    frame->ExecuteSQLOnStartUp = 0;
    frame->SetGridContext(QStringLiteral("<Context><Filter FieldName=\"Kraj\" FilterType=\"0\" Value=\"\"/></Context>"));
    ASSERT_TRUE(Load(frame.get()));
    EXPECT_EQ(server->Actions(), QStringList{QStringLiteral("getGrid?id=g-partnerji")});
    EXPECT_EQ(Names(frame.get()), QStringLiteral("Alfa,Beta,Gama,Delta"));
    // Started without the user: no rows were asked for, so the grid counts as not yet opened.
    EXPECT_TRUE(frame->GetEmptyResult);
    EXPECT_FALSE(frame->GridWasAlreadyOpened);
    // One schema row for each of the three ksViewSpec rows in the database.
    EXPECT_EQ(frame->DSchemaCDS->RecordCount(), 3);
    // Loaded rows must not look like edits of the user, so the change log has to be empty after a
    // load.
    EXPECT_EQ(frame->ClientDataSet->ChangeCount(), 0);
    // The specification row of PartnerId has '0' in its Visible column; the key is in the data but
    // not on show.
    EXPECT_FALSE(frame->ClientDataSet->FieldByName(QStringLiteral("PartnerId"))->Visible);
    ASSERT_TRUE(frame->GridContext());
    EXPECT_TRUE(FindFilterInfoByFieldName(frame->Filters, QStringLiteral("Kraj")));
    EXPECT_FALSE(frame->Refreshing);

    // The context's filter value goes to the server, which answers only its rows.
    PCustomFilterInfo *town = FindFilterInfoByFieldName(frame->Filters, QStringLiteral("Kraj"));
    town->SetValue(QStringLiteral("Bled"));
    town->ConvertedValue = QStringLiteral("Bled");
    // The last argument marks this load as the user's, which is what turns GridWasAlreadyOpened on
    // below. The filters are not made anew, so the value just set is the one sent.
    ASSERT_TRUE(Load(frame.get(), false, -1, true));
    EXPECT_TRUE(server->LastData().contains(QStringLiteral("Value=\"Bled\"")));
    EXPECT_EQ(Names(frame.get()), QStringLiteral("Alfa,Gama"));
    EXPECT_TRUE(frame->GridWasAlreadyOpened);
    // 41 is the key of Alfa, the first row.
    EXPECT_EQ(Body().MasterViewPosition(), 41);
    EXPECT_FALSE(Body().MasterViewIsInsert());
}

TEST_F(GridFrameNewLoadTest, HowALoadEndsWithoutRows)
{
    ASSERT_TRUE(Load(frame.get()));
    // "<Error>": shown by the data module, false, the rows as they were.
    server->SetFailure(QStringLiteral("Mreža ni na voljo"));
    // The answer is queued before the load because the message box opens inside it.
    dialogs.AnswerMessageBoxDefault();
    EXPECT_FALSE(Load(frame.get(), false));
    EXPECT_EQ(Names(frame.get()), QStringLiteral("Alfa,Beta,Gama,Delta"));
    server->SetFailure(QString());

    // A layout save ends right after the exchange.
    Exec("DELETE FROM partner WHERE id = 44");
    // Delta has just been deleted in the database. That it still shows afterwards proves that a
    // layout save, here type 124, does not take over rows from the answer.
    EXPECT_TRUE(Load(frame.get(), false, 124));
    EXPECT_EQ(Names(frame.get()), QStringLiteral("Alfa,Beta,Gama,Delta"));

    // An answer the safe parser refuses fails into the error panel.
    dm->NewServerRequestStep = [](const QString &, const QString &, QString &out) {
        out = QStringLiteral("<!DOCTYPE g [<!ENTITY e \"v\">]><Grid Id=\"g\"><Info/></Grid>");
        return 200;
    };
    // Unlike the "<Error>" answer above, this one returns true: the load counts as handled, but
    // the dataset is closed and the error panel is showing.
    EXPECT_TRUE(Load(frame.get(), false));
    EXPECT_FALSE(frame->ErrorLabel->isHidden());
    EXPECT_FALSE(frame->ClientDataSet->Active());

    // An empty answer: the request's data packet, emptied once read.
    dm->NewServerRequestStep = [](const QString &, const QString &, QString &out) {
        out.clear();
        return 200;
    };
    // Key 50 is not in the database, so a grid showing Epsilon can have its rows from this packet
    // alone.
    const QByteArray packet = TestPacket(QStringLiteral("PartnerId:i;Naziv:s;Kraj:s"), {{50, "Epsilon", "Celje"}});
    Body().Set_ClientData(QString::fromLatin1(Base64Encode(packet)));
    EXPECT_TRUE(Load(frame.get(), false));
    EXPECT_EQ(Names(frame.get()), QStringLiteral("Epsilon"));
    EXPECT_TRUE(Body().ClientData().isEmpty());
    // The panel was left open by the refused answer before; a load that succeeds has to hide it
    // again.
    EXPECT_TRUE(frame->ErrorLabel->isHidden());
}

// The master is never loaded, so the detail has no row to belong to. Its load returns true without
// asking the server, and shows the error label without a text.
TEST_F(GridFrameNewLoadTest, ADetailUnderAClosedMasterShowsAnEmptyErrorPanel)
{
    TGridFrameNew *master = frame.get();
    auto detail = MakeFrame();
    detail->Owner = &screen;
    detail->IsDetailView = true;
    detail->ParentFrame = master;
    detail->AfterCreate(&screen);
    ASSERT_FALSE(master->ClientDataSet->Active());
    EXPECT_TRUE(Load(detail.get()));
    EXPECT_FALSE(detail->ErrorLabel->isHidden());
    EXPECT_TRUE(detail->ErrorLabel->text().isEmpty());
    EXPECT_FALSE(detail->ErrButton->isHidden());
    EXPECT_TRUE(server->Actions().isEmpty());
}

TEST_F(GridFrameNewLoadTest, TheServersFrameDisabledOverride)
{
    struct TCase
    {
        // A null value stands for no override item at all. The disabling case comes first, so the
        // two after it also prove that the flags are switched off again by a later load.
        const char *value;
        bool disabled;
    } cases[] = {{"0", true}, {"1", false}, {nullptr, false}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "none");
        // The request lives on from case to case; without clearing it, the "0" item of the first
        // case would still be there in the others.
        Body().ViewSpecOverrides().Clear();
        if (c.value) {
            const IXMLViewSpecOverrides item = Body().ViewSpecOverrides().Add();
            item.Set_ksViewId(kLoadView);
            item.Set_FieldName(QString());
            item.Set_PropertyName(QStringLiteral("##FrameDisabled##"));
            item.Set_Value(QString::fromLatin1(c.value));
        }
        ASSERT_TRUE(Load(frame.get()));
        EXPECT_EQ(frame->FrameInsDisabled, c.disabled);
        EXPECT_EQ(frame->FrameUpdDisabled, c.disabled);
        EXPECT_EQ(frame->FrameDelDisabled, c.disabled);
    }
}

// A linear tree's expansion of its root node is a full load: the tree is read again from its top.
TEST_F(GridFrameNewLoadTest, ExpandingTheRootNodeLoadsTheWholeTree)
{
    frame->DisplayType = 2;
    // Makes Alfa, key 41, the root node, so expanding 41 is the special case and expanding 42 the
    // ordinary one.
    frame->RootPositionId = 41;
    ASSERT_TRUE(Load(frame.get()));
    ASSERT_EQ(Names(frame.get()), QStringLiteral("Alfa,Beta,Gama,Delta"));
    const auto expand = [&](int node) {
        return frame->DoRefreshDataSet(false, false, node, false, false, false, -1, false, nullptr, -1);
    };
    ASSERT_TRUE(expand(41));
    EXPECT_EQ(Names(frame.get()), QStringLiteral("Alfa,Beta,Gama,Delta"));
    // One action for the first load and one for the expansion: the tree was really read again, not
    // just left as it was.
    EXPECT_EQ(server->Actions().size(), 2);
    // Another node takes the answer's rows as its children, one level down.
    ASSERT_TRUE(expand(42));
    EXPECT_EQ(Names(frame.get()), QStringLiteral("Alfa,Beta,Alfa,Beta,Gama,Delta,Gama,Delta"));
    EXPECT_EQ(frame->GridClientDataSet->RecordCount(), 8);
}

// A required filter at "@EMPTY@" opens its dialog after a load that made the filters; not after others.
TEST_F(GridFrameNewLoadTest, ARequiredFilterAtEmptyOpensItsDialogAfterTheLoad)
{
    auto *name = new PFilterInfo();
    name->ksViewSpecId = 2;
    name->FieldName = QStringLiteral("Naziv");
    name->Caption = QStringLiteral("Naziv");
    name->Visible = QStringLiteral("1");
    name->Enabled = QStringLiteral("1");
    name->EmptyAllowed = QStringLiteral("0");
    name->SetValue(QStringLiteral("@EMPTY@"));
    frame->Filters.append(name);
    frame->CreateFilterControls(frame->FilterFPanel->widget(), 2, QString());
    int shown = 0;
    ASSERT_TRUE(Load(frame.get(), false));
    EXPECT_EQ(shown, 0);
    // Has to be queued before the load, since the modal dialog runs inside it and would otherwise
    // wait for an answer.
    dialogs.AnswerModalForm([&](QDialog *form) {
        ++shown;
        form->reject();
    });
    ASSERT_TRUE(Load(frame.get(), true));
    EXPECT_EQ(shown, 1);
    // Rejecting the dialog does not undo the load: the rows that came before it stay.
    EXPECT_EQ(Names(frame.get()), QStringLiteral("Alfa,Beta,Gama,Delta"));
}

// ---- deletion on a record edit form ------------------------------------------------------------------------------

class GridFrameNewDeleteTest : public GridFrameNewLoadTest
{
protected:
    GridFrameNewDeleteTest()
    {
        host.Request = dm->GetNullRequest(host.Doc);
        onEdit = MakeFrame();
        onEdit->IsOnEdit = true;
        onEdit->IsDetailView = true;
        onEdit->ParentEdit = &host;
        onEdit->Owner = &host;
        onEdit->AfterCreate(&host);
        MakeViewTable(*onEdit->ClientDataSet, QStringLiteral("PartnerId:i;Naziv:s"),
                      {{41, "Alfa"}, {42, "Beta"}, {43, "Gama"}, {44, "Delta"}});
        // Makes the rows count as loaded. Left in the change log, they would be new rows of the
        // user, which the server does not know.
        onEdit->ClientDataSet->MergeChangeLog();
    }
    // Swallows the silent abort and nothing else, so any other exception still fails the test.
    // Answers to message boxes must be queued before the call.
    void Press(TNavigateBtn Button)
    {
        try {
            onEdit->NavigatorBeforeAction(nullptr, Button);
        } catch (const EAbort &) {
            // every handled button ends in the silent abort
        }
    }
    // Leaves the cursor on the last key given. A key that is not in the dataset ends the selection
    // there and marks the test as failed.
    void Select(std::initializer_list<int> Keys)
    {
        TClientDataSet *ds = onEdit->ClientDataSet.get();
        for (int key : Keys) {
            ASSERT_TRUE(ds->Locate(QStringLiteral("PartnerId"), Variant(key), {}));
            onEdit->Grid->SelectedRows().Add(ds->GetBookmark());
        }
    }
    // Counts in the database itself, so it shows what the server did, whatever the grid shows.
    int Partners()
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM partner", -1, &st, nullptr);
        sqlite3_step(st);
        const int n = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        return n;
    }

    TRecordingEditHost host;
    // Declared after the host, so it is destroyed first, while its owner still exists. Both are
    // gone before the base destructor takes down the server and the database.
    std::unique_ptr<TGridFrameNew> onEdit;
};

TEST_F(GridFrameNewDeleteTest, EverySelectedRowIsNamedInOneDeletion)
{
    Select({41, 42, 43});
    dialogs.AnswerMessageBox(IDYES);
    Press(nbDelete);
    // Three rows make one request, not three.
    ASSERT_EQ(server->Actions(), QStringList{QStringLiteral("deleteRecords?&id=g-partnerji")});
    EXPECT_EQ(server->LastData(), QStringLiteral("<Data><Row PartnerId=\"41\" /><Row PartnerId=\"42\" />"
                                                 "<Row PartnerId=\"43\" /> </Data>"));
    EXPECT_EQ(Names(onEdit.get()), QStringLiteral("Delta"));
    EXPECT_EQ(Partners(), 1);
    EXPECT_EQ(host.Shows, 1);
    // Automatic refreshing must be allowed again once the deletion is over; the refused deletion
    // below checks the same for the failing path.
    EXPECT_FALSE(dm->AutoRefreshForbidden);
    EXPECT_EQ(host.Request.Body().EditContext().Source_Detail_ksEditTabId(), -1);
}

TEST_F(GridFrameNewDeleteTest, ARefusedDeletionBringsTheRowsBack)
{
    server->SetFailure(QStringLiteral("Brisanje ni dovoljeno"));
    // Two boxes come in this order: the question, answered with yes, and then the server's
    // refusal.
    dialogs.AnswerMessageBox(IDYES);
    dialogs.AnswerMessageBoxDefault();
    // No row is selected here, so the deletion is about the current row, Beta. Beta has to come
    // back in second place, not at the end.
    onEdit->ClientDataSet->Locate(QStringLiteral("PartnerId"), Variant(42), {});
    Press(nbDelete);
    EXPECT_EQ(Names(onEdit.get()), QStringLiteral("Alfa,Beta,Gama,Delta"));
    EXPECT_EQ(Partners(), 4);
    EXPECT_FALSE(dm->AutoRefreshForbidden);
}

TEST_F(GridFrameNewDeleteTest, WhatDeletesNothing)
{
    // The user says no: nothing sent, nothing gone.
    dialogs.AnswerMessageBox(IDNO);
    Press(nbDelete);
    EXPECT_EQ(Names(onEdit.get()), QStringLiteral("Alfa,Beta,Gama,Delta"));
    // An empty grid: nothing asked, nothing shown.
    onEdit->ClientDataSet->EmptyDataSet();
    Press(nbDelete);
    EXPECT_TRUE(server->Actions().isEmpty());
    // The one box is the question answered with no; the press on the empty grid added none.
    EXPECT_EQ(dialogs.Shown().size(), 1u);
    // A frame that may not delete says so.
    MakeViewTable(*onEdit->ClientDataSet, QStringLiteral("PartnerId:i;Naziv:s"), {{41, "Alfa"}});
    // The grid was given a row again just before, so that the refusal comes from this flag and not
    // from the grid being empty.
    onEdit->FrameDelDisabled = true;
    dialogs.AnswerMessageBoxDefault();
    Press(nbDelete);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Brisanje zapisov ni možno."));
    EXPECT_TRUE(server->Actions().isEmpty());
}

// ---- the single-row refresh through the application server ------------------------------------------------------

class GridFrameNewSingleRowTest : public MainWindowSessionTest
{
};

// A refresh of key 42 asks the application server for that row alone (a FilterType 5 item, whatever
// items the shared request held before) and replaces only it; the newer server is not asked.
TEST_F(GridFrameNewSingleRowTest, ASingleRowRefreshReplacesOnlyThatRow)
{
    TGlavni *screen = OpenDemoScreen(11);
    TGridFrame *partners = screen->MasterFrame;
    ASSERT_EQ(partners->ClientDataSet->RecordCount(), 300);
    TGridFrameNew frame;
    // With the screen as its owner the frame works on the screen's request, which already holds
    // filter items from other loads. That is the state in which a wrong row could be asked for.
    frame.Owner = screen;
    frame.IsMasterView = true;
    frame.AfterCreate(screen);
    frame.Current_ksViewId = partners->Current_ksViewId;
    frame.PrimaryIndexFields = partners->PrimaryIndexFields;
    frame.GridId = QStringLiteral("g-partnerji");
    // Takes over the 300 rows of the screen's own grid, so the frame has something to refresh
    // without a load of its own.
    frame.ClientDataSet->SetData(partners->ClientDataSet->Data());
    frame.ClientDataSet->MergeChangeLog();
    QStringList newerActions;
    // A wrongly routed request would be recorded and answered with 500. The hook refers to local
    // variables, so it is taken out right after the refresh.
    dm->NewServerRequestStep = [&](const QString &action, const QString &, QString &) {
        newerActions << action;
        return 500;
    };
    // Both rows change in the database but just 42 is refreshed. The old name of 43 in the grid
    // then proves that no other row was read along.
    Sql("UPDATE partner SET name = 'Spremenjen 42' WHERE id = 42; UPDATE partner SET name = 'Spremenjen 43' WHERE id = 43");
    const int before = ReceivedCount(2);
    // The screen's request still holds the filter items of its other frames' loads.
    ASSERT_GT(frame.GetRequest().Body().FilterValues().Count(), 0);
    EXPECT_TRUE(frame.xDoRefreshDataSet(false, -1, true, 42, false, false, false, -1, true, false, nullptr, -1));
    dm->NewServerRequestStep = nullptr;
    EXPECT_TRUE(newerActions.isEmpty());
    EXPECT_EQ(ReceivedCount(2), before + 1);
    {
        // The lock covers just the look at the received request. The block ends it before the
        // second refresh, which the server has to answer.
        std::lock_guard guard(server->Lock());
        EXPECT_TRUE(server->Scenarios().LastReceived(2).contains(QStringLiteral("<FilterType>5</FilterType>")));
    }
    TClientDataSet *ds = frame.ClientDataSet.get();
    EXPECT_EQ(ds->RecordCount(), 300);
    const auto name = [ds](int key) {
        EXPECT_TRUE(ds->Locate(QStringLiteral("PartnerId"), Variant(key), {}));
        return ds->FieldByName(QStringLiteral("Naziv"))->AsString();
    };
    EXPECT_EQ(name(42), QStringLiteral("Spremenjen 42"));
    EXPECT_NE(name(43), QStringLiteral("Spremenjen 43"));
    EXPECT_EQ(frame.LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded);
    // The next row's refresh asks for that row alone, not for both keys at once.
    EXPECT_TRUE(frame.xDoRefreshDataSet(false, -1, true, 43, false, false, false, -1, true, false, nullptr, -1));
    EXPECT_EQ(ds->RecordCount(), 300);
    EXPECT_EQ(name(43), QStringLiteral("Spremenjen 43"));
    // The new name of 42 has to survive the refresh of 43, which replaces one row and leaves the
    // rest alone.
    EXPECT_EQ(name(42), QStringLiteral("Spremenjen 42"));
}

TEST_F(GridFrameNewLoadTest, RefreshKeepsTheRow)
{
    ASSERT_TRUE(Load(frame.get()));
    // Gama is the third row; a refresh that lost the position and went to the first one would show
    // 41 instead.
    frame->ClientDataSet->Locate(QStringLiteral("PartnerId"), Variant(43), {});
    // The abort keeps the navigator from doing its own refresh after the frame has done the load.
    EXPECT_THROW(frame->NavigatorBeforeAction(nullptr, nbRefresh), EAbort);
    EXPECT_EQ(server->Actions().size(), 2);
    EXPECT_EQ(frame->ClientDataSet->FieldByName(QStringLiteral("PartnerId"))->AsInteger(), 43);
    // Movement is the navigator's own.
    EXPECT_NO_THROW(frame->NavigatorBeforeAction(nullptr, nbNext));
}

} // namespace
