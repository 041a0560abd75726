// The navigator's buttons on a screen grid without a server: what each button opens, runs or refuses,
// and what stays in the host's request.
#include "Client/helpers/kDataSetHelpers.h"
#include "Client/session/PFilterInfo.h"
#include "Platform/data/Field.h"
#include "Platform/ui/DialogService.h"
#include "tests/Client/grid/GridViewFixture.h"

namespace {

// Clicks the navigator's buttons on a grid frame and checks which edit form, activity, message or
// local change follows. A hook takes the place of the edit form: it records the call and the
// request's insert mark at that moment, and it can fail on demand. A click returns false when the
// frame has dealt with the button itself and true when the navigator's own action is to run.
// Several tests loop over cases, so they clear the records or build a new frame before each click.
constexpr int kNavigatorView = 7;

class NavigatorActionsTest : public GridViewTest
{
protected:
    // Gives view 7 the default object 1, whose one activity is 44 under the code POGLEJ, and a
    // frame with rows 11 and 12.
    NavigatorActionsTest()
    {
        FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;ObjectField:s;StatusField:s;Default_ksObjectId:i"),
                  {{kNavigatorView, "", "", 1}, {1, "", "", -1}});
        FillTable(dm->ksObjectActivityCDS.get(), QStringLiteral("ksObjectActivityId:i;ksObjectId:i;Code:s"),
                  {{44, 1, "POGLEJ"}});
        // The hook looks up the frame when it is called, so it also serves the frames that tests
        // create later with NewFrame.
        dm->OpenEditStep = [this](TOpenEditCall &call) {
            opened.push_back(call);
            const IXMLRequest r = frame->GetRequest();
            // Read here because the mark is back to "false" by the time the click returns.
            insertWhileOpen = r.Body().ChildValue("MasterViewIsInsert");
            if (failOpen)
                throw Exception(QStringLiteral("the form failed"));
            return 1;
        };
        NewFrame(QStringLiteral("Id:i;Naziv:s"), {{Variant(11), Variant("a")}, {Variant(12), Variant("b")}});
        // Rows just added count as changes. Merging the log makes them the original data, so
        // ChangeCount starts at 0 and later shows what a click changed.
        frame->ClientDataSet->MergeChangeLog();
        frame->Current_ksViewId = kNavigatorView;
        frame->PrimaryIndexFields = QStringLiteral("Id");
        frame->Current_NavBtns = QStringLiteral("Insert;Delete;Edit;Refresh");
        // A fixed answer, so the tests do not depend on which window has the focus.
        frame->GridHasFocus = [] { return false; };
        dm->ClientMode = 0;
    }

    // Clicks the button; true when the navigator's own action would run.
    bool Click(TNavigateBtn b) { return frame->Navigator->BtnClick(b); }
    // Reads the frame's current request, so after a click it shows what the click left behind.
    QString Body(const char *name) { return frame->GetRequest().Body().ChildValue(name); }

    // Filled by the hook, one entry for each form opened.
    std::vector<TOpenEditCall> opened;
    QString insertWhileOpen;
    // Makes the hook throw after it has recorded the call.
    bool failOpen = false;
};

TEST_F(NavigatorActionsTest, NamesOfTheButtons)
{
    const QStringList names = {"First", "Prior", "Next", "Last", "Insert", "Delete", "Edit", "", "", "Refresh"};
    // The button's value is the index into the list, so the names must stand in the order of the
    // enumeration. The two empty ones lie between Edit and Refresh.
    for (int b = nbFirst; b <= nbRefresh; ++b)
        EXPECT_EQ(TGridFrame::NavigateBtnName(TNavigateBtn(b)), names[b]) << b;
}

TEST_F(NavigatorActionsTest, EditOpensTheRowReadOnlyWithoutEditAndActionCodesReplaceIt)
{
    struct Case
    {
        const char *name, *navBtns, *actions;
        int opened;            // OpenEdit calls
        bool readOnly;         // of the form opened
        std::vector<int> runs; // activities run
        const char *error;     // the error box's text, "" for none
    };
    // When Edit is not among the buttons, the click counts as View. The form then opens read-only,
    // and a View entry decides the action: with "Edit=NEKAJ" and "View=POGLEJ", activity 44 runs
    // and NEKAJ is not even looked for, as no error box appears.
    const Case cases[] = {
        {"editable", "Insert;Edit", "", 1, false, {}, ""},
        {"no Edit: read-only", "Insert;Delete", "", 1, true, {}, ""},
        {"View entry replaces Edit's", "Insert", "Edit=NEKAJ\r\nView=POGLEJ", 0, false, {44}, ""},
        {"Edit's own entry", "Edit", "Edit=POGLEJ", 0, false, {44}, ""},
        {"unknown code", "Edit", "Edit=NIC", 0, false, {}, "Action with code \"NIC\" could not be executed."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The frame serves all the cases, so the records of the previous one must go first.
        opened.clear();
        frame->ObjectActivityCalls.clear();
        frame->Current_NavBtns = QString::fromLatin1(c.navBtns);
        frame->Current_NavBtnActions->SetText(QString::fromLatin1(c.actions));
        if (*c.error)
            dialogs.AnswerMessageBox(IDOK);
        EXPECT_FALSE(Click(nbEdit));
        // Stops here on a wrong count, as the next checks read opened[0].
        ASSERT_EQ(int(opened.size()), c.opened);
        if (c.opened) {
            EXPECT_EQ(opened[0].ShowInViewMode, c.readOnly);
            EXPECT_FALSE(opened[0].isInsert);
            // The position is the key of the current row, 11, and not its record number 1.
            EXPECT_EQ(Body("MasterViewPosition"), QStringLiteral("11"));
        }
        EXPECT_EQ(frame->ObjectActivityCalls, c.runs);
        if (*c.error) {
            EXPECT_EQ(dialogs.Last().Text, QString::fromLatin1(c.error));
        }
    }
}

TEST_F(NavigatorActionsTest, RefusalsTellWhyAndOpenNothing)
{
    struct Case
    {
        const char *name;
        TNavigateBtn button;
        // Puts the new frame into the state that causes the refusal.
        std::function<void()> arrange;
        const char *text; // "" when nothing is said
    };
    // View 1 plays the program tree: changing the view id is enough to get the message about tree
    // editing. An edit on an empty table is turned down without a box.
    const Case cases[] = {
        {"insert disabled, button visible", nbInsert, [this] { frame->FrameInsDisabled = true; },
         "Dodajanje zapisov ni možno."},
        {"delete disabled", nbDelete, [this] { frame->FrameDelDisabled = true; }, "Brisanje zapisov ni možno."},
        {"program tree without tree editing", nbInsert, [this] { frame->Current_ksViewId = 1; },
         "Urejanje drevesa ni možno. V opciji Pogled --> \"Urejanje drevesa\" najprej označite svojo namero."},
        {"edit on an empty table", nbEdit, [this] { frame->ClientDataSet->EmptyDataSet(); }, ""},
        {"required filter without a value", nbInsert,
         [this] {
             // A visible filter that must not be empty and has been given no value; its caption
             // appears in the message.
             auto *f = new PFilterInfo();
             f->Caption = QStringLiteral("Leto");
             f->Visible = QStringLiteral("1");
             f->EmptyAllowed = QStringLiteral("0");
             frame->Filters.append(f);
         },
         "Filter \"Leto\" nima vrednosti."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new frame for each case, since the flags, the view id and the filter set by the case
        // before would otherwise carry over.
        NewFrame(QStringLiteral("Id:i;Naziv:s"), {{Variant(11), Variant("a")}});
        frame->ClientDataSet->MergeChangeLog();
        frame->Current_ksViewId = kNavigatorView;
        frame->PrimaryIndexFields = QStringLiteral("Id");
        frame->Current_NavBtns = QStringLiteral("Insert;Delete;Edit");
        opened.clear();
        dialogs.ClearShown();
        // Runs after NewFrame, because the functions reach the frame through the fixture and must
        // find the new one.
        c.arrange();
        if (*c.text)
            dialogs.AnswerMessageBox(IDOK);
        EXPECT_FALSE(Click(c.button));
        EXPECT_TRUE(opened.empty());
        if (*c.text) {
            ASSERT_EQ(dialogs.Shown().size(), 1u);
            EXPECT_EQ(dialogs.Last().Text, QString::fromUtf8(c.text));
        } else {
            EXPECT_TRUE(dialogs.Shown().empty());
        }
        // A refused insert or delete must not leave a trace in the local change log either.
        EXPECT_EQ(frame->ClientDataSet->ChangeCount(), 0);
    }
}

TEST_F(NavigatorActionsTest, InsertMarksTheLevelOnlyWhileTheFormIsOpen)
{
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "the form failed" : "the form closed");
        failOpen = fail;
        opened.clear();
        // Moves to the row with key 12, so the position expected in the request differs from the
        // first row's 11.
        frame->ClientDataSet->Last();
        // The failure may come out of the click; it is caught here so the same checks run for both
        // outcomes.
        try {
            Click(nbInsert);
        } catch (const Exception &) {
        }
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_TRUE(opened[0].isInsert);
        EXPECT_EQ(opened[0].SenderComponent, frame.get());
        EXPECT_EQ(insertWhileOpen, QStringLiteral("true"));
        EXPECT_EQ(Body("MasterViewPosition"), QStringLiteral("12"));
        // The mark must be taken back on the failing path as well, so the reset cannot depend on
        // the form closing normally.
        EXPECT_EQ(Body("MasterViewIsInsert"), QStringLiteral("false"));
    }
}

TEST_F(NavigatorActionsTest, InsertUnderAnEmptyMasterDoesNothing)
{
    TGridFrame master;
    master.AfterCreate(&screen);
    // The master table is open but has no row, so a new detail row would have nothing to belong
    // to. The click ends silently, without a form or a box.
    MakeViewTable(*master.ClientDataSet, QStringLiteral("Id:i"), {});
    frame->IsMasterView = false;
    frame->IsDetailView = true;
    frame->ParentFrame = &master;
    EXPECT_FALSE(Click(nbInsert));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(NavigatorActionsTest, DeleteOnAWizardStaysLocalAndAsksFirst)
{
    // On a wizard the deletion stays in the client's table: after Yes the change log holds one
    // entry and one of the two rows is left.
    frame->IsMasterView = false;
    frame->IsOnWizard = true;
    // No, then Yes.
    dialogs.AnswerMessageBox(IDNO);
    EXPECT_FALSE(Click(nbDelete));
    EXPECT_EQ(frame->ClientDataSet->RecordCount(), 2);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Res brišete ta zapis?"));
    dialogs.AnswerMessageBox(IDYES);
    EXPECT_FALSE(Click(nbDelete));
    EXPECT_EQ(frame->ClientDataSet->RecordCount(), 1);
    EXPECT_EQ(frame->ClientDataSet->ChangeCount(), 1);
    // Automatic refreshing must be allowed again once the delete is over.
    EXPECT_FALSE(dm->AutoRefreshForbidden);
}

TEST_F(NavigatorActionsTest, SelectedRowsAreAskedForTogether)
{
    frame->IsMasterView = false;
    frame->IsOnWizard = true;
    TClientDataSet *ds = frame->ClientDataSet.get();
    // Selecting works through bookmarks, so the cursor has to visit each row first.
    for (int r : {1, 2}) {
        ds->SetRecNo(r);
        frame->Grid->SelectedRows().Add(ds->GetBookmark());
    }
    dialogs.AnswerMessageBox(IDYES);
    EXPECT_FALSE(Click(nbDelete));
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Res brišete označene zapise?"));
    EXPECT_EQ(ds->RecordCount(), 0);
    // The selection is emptied along with the rows, as its bookmarks would point to rows that are
    // gone.
    EXPECT_EQ(frame->Grid->SelectedRows().Count(), 0);
}

// A row with nested rows among the selected ones refuses the whole delete (845): no row goes, nothing is
// logged and nothing is sent.
TEST_F(NavigatorActionsTest, ANestedRowAmongTheSelectedDeletesNothing)
{
    TClientDataSet *ds = frame->ClientDataSet.get();
    // The table is rebuilt with a nested field. The old definitions and fields must go before the
    // new ones are added, because CreateDataSet builds the table from the definitions.
    ds->Close();
    ds->FieldDefs()->Clear();
    ds->ClearFields();
    ds->FieldDefs()->Add("Id", ftInteger);
    ds->FieldDefs()->Add("Naziv", ftWideString, 20);
    TFieldDef *lines = ds->FieldDefs()->AddFieldDef();
    lines->Name = "Lines";
    lines->DataType = ftDataSet;
    lines->ChildDefs()->Add("Qty", ftInteger);
    ds->CreateDataSet();
    for (int id : {11, 12, 13})
        ds->AppendRecord({Variant(id), Variant(QStringLiteral("r%1").arg(id))});
    ds->SetRecNo(2);
    // The nested table belongs to the current row, so the step to record 2 gives row 12 the one
    // nested row, while 11 and 13 have none.
    static_cast<TDataSetField *>(ds->FieldByName("Lines"))->NestedDataSet()->AppendRecord({Variant(5)});
    // Merged after the nested row is in, so that row is not counted as a change when the log is
    // checked below.
    ds->MergeChangeLog();
    for (int r : {1, 2, 3}) {
        ds->SetRecNo(r);
        frame->Grid->SelectedRows().Add(ds->GetBookmark());
    }
    // Row 13 is made current on purpose: the check for nested rows concerns the whole selection,
    // and afterwards the cursor must be on 13 again.
    ds->SetRecNo(3);
    const int sent = int(frame->RefreshCalls.size());
    // Yes answers the question about the delete, OK the refusal that follows it.
    dialogs.AnswerMessageBox(IDYES);
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_FALSE(Click(nbDelete));
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Vrstica vsebuje podrejene zapise. Najprej pobrišite podrejene zapise."));
    EXPECT_EQ(ds->RecordCount(), 3);
    EXPECT_EQ(ds->ChangeCount(), 0);
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 13);
    EXPECT_EQ(int(frame->RefreshCalls.size()), sent);
    EXPECT_FALSE(dm->AutoRefreshForbidden);
}

// The newer server's frame opens and runs its rows as the base frame does: a code only the view's default
// object knows, a position list whose first field is empty, the level's position after an insert.
TEST_F(NavigatorActionsTest, BothFramesOpenAndRunTheirRowsAlike)
{
    // The row's own object (2) lacks the code; the view's default object (1) has it.
    FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;ObjectField:s;StatusField:s;Default_ksObjectId:i"),
              {{kNavigatorView, "Obj", "", 1}, {1, "", "", -1}});
    // Object 2, which the rows name in Obj, knows just DRUGO. POGLEJ can therefore be found solely
    // through the view's default object 1.
    FillTable(dm->ksObjectActivityCDS.get(), QStringLiteral("ksObjectActivityId:i;ksObjectId:i;Code:s"),
              {{44, 1, "POGLEJ"}, {45, 2, "DRUGO"}});
    struct Case
    {
        const char *name;
        TNavigateBtn button;
        const char *actions, *instanceFields;
        std::vector<int> runs;
        int openedView, openedId; // -2: nothing opened
        bool insert; // then the level's position afterwards
        const char *position;
    };
    // In the second case the listed fields are "Oznaka;Id". Oznaka is empty in the row, so the id
    // is taken from Id, which gives 11. An insert passes -1 for both view and id, and -2 marks the
    // case in which an activity runs and no form opens.
    const Case cases[] = {
        {"a code of the default object only", nbEdit, "Edit=POGLEJ", "", {44}, -2, -1, false, ""},
        {"the first listed field empty, the second the key", nbEdit, "", "Oznaka;Id", {}, kNavigatorView, 11, false, ""},
        {"after an insert the row's key, no insert", nbInsert, "", "", {}, -1, -1, true, "12"},
    };
    for (bool newer : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(newer ? "newer server's frame: " : "base frame: ") + c.name);
            NewFrame(QStringLiteral("Id:i;Naziv:s;Obj:i;Oznaka:s"),
                     {{Variant(11), Variant("a"), Variant(2), Variant(QString())},
                      {Variant(12), Variant("b"), Variant(2), Variant(QString())}},
                     newer);
            // Makes sure NewFrame built the kind of frame asked for; otherwise both rounds could
            // test the same class.
            ASSERT_EQ(dynamic_cast<TGridFrameNew *>(frame.get()) != nullptr, newer);
            frame->ClientDataSet->MergeChangeLog();
            frame->Current_ksViewId = kNavigatorView;
            frame->PrimaryIndexFields = QStringLiteral("Id");
            frame->Current_NavBtns = QStringLiteral("Insert;Delete;Edit;Refresh");
            frame->GridHasFocus = [] { return false; };
            frame->Current_NavBtnActions->SetText(QString::fromLatin1(c.actions));
            frame->OBJECT_INSTANCE_ID_FIELD = QString::fromLatin1(c.instanceFields);
            opened.clear();
            // An insert starts from the last row, which explains the expected position 12.
            if (c.insert)
                frame->ClientDataSet->Last();
            EXPECT_FALSE(Click(c.button));
            EXPECT_EQ(frame->ObjectActivityCalls, c.runs);
            if (c.openedView == -2) {
                EXPECT_TRUE(opened.empty());
            } else {
                ASSERT_EQ(opened.size(), 1u);
                EXPECT_EQ(opened[0].ksViewId, c.openedView);
                EXPECT_EQ(opened[0].Id, c.openedId);
                EXPECT_EQ(opened[0].isInsert, c.insert);
            }
            if (c.insert) {
                // The mark was set while the form was open, and the level afterwards holds the
                // row's key with the mark taken back.
                EXPECT_EQ(insertWhileOpen, QStringLiteral("true"));
                EXPECT_EQ(Body("MasterViewPosition"), QString::fromLatin1(c.position));
                EXPECT_EQ(Body("MasterViewIsInsert"), QStringLiteral("false"));
            }
        }
    }
}

TEST_F(NavigatorActionsTest, MovementPassesToTheNavigator)
{
    // True hands the click on to the navigator, which moves from record 1 to record 2.
    EXPECT_TRUE(Click(nbNext));
    EXPECT_EQ(frame->ClientDataSet->RecNo(), 2);
}

TEST(NestedDataSets, ListedFieldsOfATableWithoutNestedTables)
{
    TClientDataSet ds;
    MakeViewTable(ds, QStringLiteral("Id:i;Naziv:s"), {{Variant(1), Variant("a")}});
    // The list starts with an old entry to show that the call replaces its content and does not
    // add to it.
    QStringList list = {QStringLiteral("old")};
    ListNestedDataSetFields(&ds, list);
    EXPECT_TRUE(list.isEmpty());
    // A plain field and an unknown name both count as having no nested rows, and neither raises an
    // error.
    EXPECT_FALSE(AnyNestedDataSetHasRecords(&ds, {QStringLiteral("Naziv"), QStringLiteral("Missing")}));
    // Clearing by the name of a plain field must leave the table's own row in place.
    ClearNestedDataSets(&ds, {QStringLiteral("Naziv")});
    EXPECT_EQ(ds.RecordCount(), 1);
}

} // namespace
