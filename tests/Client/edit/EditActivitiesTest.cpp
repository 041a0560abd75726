// The invoice's activities on its edit form against the stand-in: the menu on the activity button and the
// header buttons for a draft, confirming it (saved, sent as request 11, the new status on the form and the
// grid, the menu rebuilt), the partner opened by a kind-7 activity, the button beside the due date, and the
// embedded page's messages.
#include "Client/edit/TClientEdit.h"
#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "StandIn/AppServer/Statement.h"
#include "tests/Client/edit/EditFormFixture.h"
#include "tests/Client/grid/GridViewFixture.h"
#include "tests/Client/edit/EditFormsSession.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace {

// Runs an edit form's activities through DoObjectActivityClick, a menu item, a field button or a
// page message, in two ways. EditActivities works against a server with a database: DraftForm
// prepares the invoice and must come first, because Invoice and the tests use the id it stores,
// and results are read by SQL, from the form and by counting received requests. EditActivityRun
// uses a form subclass that writes its save, requests and refresh to a shared log; there the
// metadata tables are filled by hand, and a table of cases compares the log, the boxes and the
// grid's row.
constexpr int kActivityInvoicesScreen = 13;
constexpr int kOpenPartner = 540, kMoveDue = 542;

class EditActivities : public EditFormsSessionTest
{
protected:
    // The first invoice of the invoices' grid made a draft, its form opened from its row.
    TClientEdit *DraftForm()
    {
        screen = OpenDemoScreen(kActivityInvoicesScreen);
        frame = screen->MasterFrame;
        frame->ClientDataSet->First();
        // The id is taken before the update, because the SQL below, the form lookup and Invoice
        // all find the record by it.
        draft = frame->ClientDataSet->FieldByName(QStringLiteral("RacunId"))->AsInteger();
        // The grid shows the open invoices: the row stays as loaded until the activity's refresh.
        Sql(QStringLiteral("UPDATE invoice SET status_id = 1, number = 'OSN-%1' WHERE id = %1").arg(draft).toUtf8().constData());
        // The grid has to stand on the draft's row when the form opens, since later checks look at
        // where the grid's cursor goes from there.
        EXPECT_TRUE(frame->ClientDataSet->Locate(QStringLiteral("RacunId"), Variant(draft), {}));
        dm->OpenEdit(frame, frame, 30, draft, false, QString(), QString(), QString(), false, false, -1, false, -1, -1, -1,
                     -1, false, -1, QString());
        // Asks for the form by the same pair, 30 and the draft's id, that OpenEdit got. The result
        // may be null, so the tests assert it before using the form.
        return OpenedForm(30, draft);
    }
    // Reads one column of the draft straight from the database, not from the form or the grid, so
    // it proves what the server stored. The name is put into the SQL as it is, so pass a plain
    // column name. Values come back as text, which is why a status is compared with "2".
    QString Invoice(const char *column)
    {
        return Sql1(QStringLiteral("SELECT %1 FROM invoice WHERE id = %2").arg(QLatin1String(column)).arg(draft).toUtf8());
    }

    // Lists the menu's texts in menu order without the separators. The menu is rebuilt after an
    // activity, so call this again instead of keeping an earlier list.
    static QStringList MenuTexts(const TClientEdit *form)
    {
        QStringList out;
        for (QAction *a : form->ActivityMenu->actions())
            if (!a->isSeparator())
                out << a->text();
        return out;
    }
    // Returns the first action whose text matches exactly, or null when there is none. The pointer
    // should be used at once, because running an activity rebuilds the menu.
    static QAction *Item(const TClientEdit *form, const QString &text)
    {
        for (QAction *a : form->ActivityMenu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    // Collects only buttons that sit directly on the header panel, leaving out those nested in
    // other widgets. isHidden is asked instead of isVisible because it stays false for a button
    // that nobody hid, even while the window around it is not on screen.
    static QStringList HeaderButtons(const TClientEdit *form)
    {
        QStringList out;
        for (QToolButton *b : form->HeaderPanel->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
            if (!b->isHidden())
                out << b->text();
        return out;
    }
    // Returns the first column of the first row, or an empty string when the query finds no row,
    // so a missing record shows up as a failed comparison.
    QString Sql1(const QByteArray &sql)
    {
        // The guard is declared before the statement, so the statement is destroyed while the lock
        // is still held.
        std::lock_guard guard(server->Lock());
        TStatement st(server->Db(), sql);
        return st.Step() ? st.Text(0) : QString();
    }

    TGlavni *screen = nullptr;
    TGridFrame *frame = nullptr;
    // Stays -1 until DraftForm has read the id from the grid.
    int draft = -1;
};

// Follows one activity through its whole path: the state before, the menu item triggered, then the
// database, the form's record, its request, the menu and last the grid, where the row has to be
// located again after the refresh.
TEST_F(EditActivities, ConfirmingADraftOnItsFormMovesItsStatusOnTheFormAndTheGridAndRebuildsTheMenu)
{
    TClientEdit *form = DraftForm();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->ActivityMenu, nullptr);
    // The grid's row was loaded before the update, so a 1 here shows that the form read its own
    // record.
    EXPECT_EQ(form->ObjectStatusId(), 1);
    // The draft's menu item; the buttons the form's header and its due date carry.
    EXPECT_TRUE(MenuTexts(form).contains(QStringLiteral("Potrdi račun")));
    EXPECT_FALSE(MenuTexts(form).contains(QStringLiteral("Storniraj račun")));
    EXPECT_FALSE(form->ToolbarButton(QStringLiteral("ActivityBtn"))->isHidden());
    EXPECT_FALSE(form->HeaderPanel->isHidden());
    EXPECT_EQ(HeaderButtons(form), (QStringList{QStringLiteral("Odpri partnerja"), QStringLiteral("Stran računa")}));
    ASSERT_EQ(form->ViewSpecActions.size(), 1);
    // With kMoveDue at 542 the expected key is "20=542", the activity's id after the equals sign;
    // the pair's second member is the button itself.
    EXPECT_EQ(form->ViewSpecActions.first().first, QStringLiteral("20=%1").arg(kMoveDue));
    EXPECT_FALSE(form->ViewSpecActions.first().second->isHidden());

    // The expected number is worked out before the activity runs: issued 20240315 and id 7 give
    // 2024-0007. QString::arg replaces only the lowest-numbered marker, so %1 takes the id and
    // %04d reaches the database's printf untouched.
    const QString number = Sql1(QStringLiteral("SELECT substr(issued, 1, 4) || printf('-%04d', id) FROM invoice "
                                               "WHERE id = %1").arg(draft).toUtf8());
    // Counted beforehand because opening the form has its own traffic; only the difference
    // matters.
    const int saves = ReceivedCount(11);
    Item(form, QStringLiteral("Potrdi račun"))->trigger();
    EXPECT_EQ(ReceivedCount(11), saves + 1);
    EXPECT_EQ(Invoice("status_id"), QStringLiteral("2"));
    EXPECT_EQ(Invoice("number"), number);
    // The form shows the record the server answered, in its new status.
    EXPECT_EQ(form->ObjectStatusId(), 2);
    EXPECT_EQ(form->ClientDataSet->FieldByName(QStringLiteral("Stevilka"))->AsString(), number);
    EXPECT_EQ(form->StatusLabel->text(), QStringLiteral("Račun je izdan in čaka na plačilo"));
    // The request body keeps the Izvedeno entry after the run, while its activity id is back at
    // -1, so the next request does not carry the old id along.
    EXPECT_TRUE(form->Request.Body().CurObject().Params().contains(QStringLiteral("Izvedeno=POTRDI")));
    EXPECT_EQ(form->Request.Body().CurObject().ksObjectActivityId(), -1);
    EXPECT_TRUE(MenuTexts(form).contains(QStringLiteral("Storniraj račun")));
    EXPECT_FALSE(MenuTexts(form).contains(QStringLiteral("Potrdi račun")));
    // The grid under the form was refreshed.
    ASSERT_TRUE(frame->ClientDataSet->Locate(QStringLiteral("RacunId"), Variant(draft), {}));
    EXPECT_EQ(frame->ClientDataSet->FieldByName(QStringLiteral("ksObjectStatusId"))->AsInteger(), 2);
}

// Covers two other ways in: the button next to a field, and an activity that opens another form
// instead of changing the record.
TEST_F(EditActivities, TheFieldButtonRunsItsActivityAndAKindSevenOpensThePartner)
{
    TClientEdit *form = DraftForm();
    ASSERT_NE(form, nullptr);
    const QString due = Invoice("due");
    form->ViewSpecActions.first().second->click();
    // The due date is kept as eight digits, so it is cut into a form that date() accepts and put
    // together again: 20240115 becomes 2024-01-15, plus 30 days 2024-02-14, then 20240214. The old
    // value was read before the click, since the click overwrites it.
    EXPECT_EQ(Invoice("due"), Sql1("SELECT strftime('%Y%m%d', date(substr(due0, 1, 4) || '-' || substr(due0, 5, 2) || '-' || "
                                   "substr(due0, 7, 2), '+30 days')) FROM (SELECT '" + due.toLatin1() + "' AS due0)"));
    const int partner = form->ClientDataSet->FieldByName(QStringLiteral("PartnerId"))->AsInteger();
    const int loads = ReceivedCount(4);
    // False is the normal result for a kind-7 activity, also when the partner's form opens; the
    // kind 7 cases of the table further down expect the same.
    EXPECT_FALSE(form->DoObjectActivityClick(nullptr, kOpenPartner, true, true, false, QString()));
    // Only a rise is required, as loading the partner may take more than one request of type 4.
    EXPECT_GT(ReceivedCount(4), loads);
    EXPECT_NE(OpenedForm(1, partner), nullptr);
}

TEST_F(EditActivities, AnActivityThatTheServerKeepsRepeatingStopsAtTheLimitWithABox)
{
    TClientEdit *form = DraftForm();
    ASSERT_NE(form, nullptr);
    // The cycle fixture's activity, repeated by its code "10", finishes on the server's third pass.
    const int before = ReceivedCount(11);
    EXPECT_TRUE(form->DoObjectActivityClick(nullptr, 345, true, true, false, QString()));
    // The form sends the activity again for each repeat the server asks for, so one click makes
    // three requests here.
    EXPECT_EQ(ReceivedCount(11), before + 3);
    // A server that never ends it: the form stops and says so.
    Sql("UPDATE dv_activity_cycle SET passes = 1");
    Sql("UPDATE ksObjectActivity SET Code = 'NIKOLI' WHERE ksObjectActivityId = 345");
    // The answer is queued before the call, because the box comes up and waits inside it.
    dialogs.AnswerMessageBox(1);
    EXPECT_FALSE(form->DoObjectActivityClick(nullptr, 345, false, true, false, QString()));
    // The count was not taken anew: the 3 requests of the first run are still in it, and the
    // second run adds exactly the limit.
    EXPECT_EQ(ReceivedCount(11), before + 3 + TClientEdit::kActivityRepeatLimit);
    EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("Trikrat zapored"))) << dialogs.Last().Text.toStdString();
}

// The activity has run on the server; its after-step (the grid under the form moves on to the next row)
// fails: the box says why, the confirmed invoice stays confirmed and the form goes on with its next
// activity.
TEST_F(EditActivities, AFailingAfterStepShowsItsBoxAndTheFormGoesOn)
{
    TClientEdit *form = DraftForm();
    ASSERT_NE(form, nullptr);
    // Becomes null by itself if the form is destroyed during the activity, which a plain pointer
    // would not show.
    const QPointer<TClientEdit> alive(form);
    TClientDataSet *acts = dm->ksObjectActivityCDS.get();
    ASSERT_TRUE(acts->Locate(QStringLiteral("ksObjectActivityId"), Variant(1), {}));
    acts->Edit();
    // Only the session's own table is changed. The value 13 is the after-step that moves the grid
    // on, as the cases of EditActivityRun show.
    acts->FieldByName(QStringLiteral("DoAfterExecute"))->SetAsString(QStringLiteral("13"));
    acts->Post();
    // Leaving the draft's row fails, as a grid whose next row cannot be shown would.
    TClientDataSet *rows = frame->ClientDataSet.get();
    // Raises only when the cursor lands on a row other than the draft's, so a scroll that ends on
    // the draft still goes through.
    rows->AfterScroll = [this](TDataSet *ds) {
        if (ds->FieldByName(QStringLiteral("RacunId"))->AsInteger() != draft)
            throw Exception(QStringLiteral("Naslednje vrstice ni mogoče prikazati."));
    };
    dialogs.AnswerMessageBox(IDOK);
    // True although the after-step failed: the result tells that the activity itself was carried
    // out.
    EXPECT_TRUE(form->DoObjectActivityClick(nullptr, 1, true, true, false, QString()));
    // Taken off before anything else scrolls the grid, otherwise the next activity would meet the
    // same exception.
    rows->AfterScroll = nullptr;
    EXPECT_EQ(Invoice("status_id"), QStringLiteral("2"));
    // Has to stop the test when no box was shown, since Last() is read on the next line.
    ASSERT_FALSE(dialogs.Shown().empty());
    EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("Naslednje vrstice ni mogoče prikazati."))) << dialogs.Last().Text.toStdString();
    ASSERT_TRUE(alive);
    EXPECT_FALSE(QApplication::overrideCursor()) << "the wait cursor went with the activity";
    // The form carries on: its next activity runs.
    const int before = ReceivedCount(11);
    EXPECT_TRUE(form->DoObjectActivityClick(nullptr, 345, true, true, false, QString()));
    EXPECT_GT(ReceivedCount(11), before);
    EXPECT_EQ(form->ObjectStatusId(), 2);
}

// Calls the callback directly in place of a page. The sender and the message name go in, while tag
// and data bring back the answer.
TEST_F(EditActivities, ThePagesMessagesReachTheFormsChangedStateAndItsFieldsRights)
{
    TClientEdit *form = DraftForm();
    ASSERT_NE(form, nullptr);
    QString tag, data;
    form->ChromiumEventCallback(form, QStringLiteral("NotifyChange"), QString(), tag, data);
    EXPECT_TRUE(form->ChromiumDataChanged);
    EXPECT_TRUE(form->ToolbarButton(QStringLiteral("SaveBtn"))->isEnabled());
    form->ChromiumEventCallback(form, QStringLiteral("ResetChange"), QString(), tag, data);
    EXPECT_FALSE(form->ChromiumDataChanged);
    EXPECT_FALSE(form->ToolbarButton(QStringLiteral("SaveBtn"))->isEnabled());
    // The field the page stands for: Sklic (21) takes input, the status (23) does not.
    QObject page;
    // The callback learns which field is meant from the sender's Tag property, so a bare QObject
    // is enough. The answers are texts: "-1" for a field that takes input, "0" for one that does
    // not.
    for (const auto &[spec, answer] : {std::pair{21, "-1"}, std::pair{23, "0"}}) {
        page.setProperty("Tag", spec);
        // Cleared each time, otherwise the tag left by the previous round would pass the check.
        tag.clear();
        form->ChromiumEventCallback(&page, QStringLiteral("GetExternalEnabled"), QString(), tag, data);
        EXPECT_EQ(tag, QStringLiteral("GetExternalEnabled"));
        EXPECT_EQ(data, QLatin1String(answer)) << spec;
    }
    // An activity the page asks for that raises answers with the error (the print of "Natisni račun").
    form->ActivityKindStep = [](const QString &, int, QObject *) -> bool { throw Exception(QStringLiteral("Ni tiskalnika.")); };
    tag.clear();
    // The parameter is markup holding named values; this one asks for activity 6.
    form->ChromiumEventCallback(form, QStringLiteral("ExecuteObjectActivity"),
                                QStringLiteral("<p><i FieldName=\"Param_ksObjectActivityId\" Value=\"6\"/></p>"), tag, data);
    EXPECT_EQ(tag, QStringLiteral("Error"));
    EXPECT_EQ(data, QStringLiteral("Ni tiskalnika."));
}

// An activity id of the request's object; one never set counts as none.
int ObjectIdOr(const std::function<int()> &read)
{
    try {
        return read();
    } catch (const std::exception &) {
        // The same value the form leaves after a reset, so in the log an id never set and one
        // reset look alike.
        return -1;
    }
}

// A form whose save, requests and refresh of the grid below are noted instead of sent.
class TActivityRunForm : public TClientEdit
{
public:
    // Not owned. It must point to a list before an activity runs, because the overrides write to
    // it without a check.
    QStringList *Log = nullptr;
    // Optional; runs in the middle of the save, so a test can change data between the save and the
    // request that follows.
    std::function<void()> OnSave;
    bool RequestOk = true;
    bool SaveData(int, bool, bool, int, bool, bool) override
    {
        *Log << QStringLiteral("save");
        if (OnSave)
            OnSave();
        return true;
    }
    bool DoDataRequest(int RequestTypeId, bool, const QString &, bool, bool, bool &NewData, int) override
    {
        // The ids are read at the moment of sending, because the form resets them to -1 once the
        // request is over.
        const IXMLBody body = Request.Body();
        *Log << QStringLiteral("request %1 send %2 act %3/%4")
                        .arg(RequestTypeId)
                        .arg(body.RequestSendType())
                        .arg(ObjectIdOr([&] { return body.CurObject().ksObjectActivityId(); }))
                        .arg(ObjectIdOr([&] { return body.CurObject().ksObjectActivityId2(); }));
        // Tells the caller that no new record came with the answer.
        NewData = false;
        return RequestOk;
    }
    void RefreshUnderlayingGrid() override { *Log << QStringLiteral("refresh"); }
};

// Puts a form over a three-row grid with metadata made by hand, so each case depends only on the
// rows below and on its own settings.
class EditActivityRun : public EditFormTest
{
protected:
    EditActivityRun()
    {
        // One case expects a box for which no answer was queued; the boxes are compared at the end
        // of each case instead.
        dialogs.SetFailureHandler({});
        // Stands in for opening a form: the view and id asked for go to the log and no window is
        // made.
        dm->OpenEditStep = [this](TOpenEditCall &call) {
            log << QStringLiteral("open view %1 id %2").arg(call.ksViewId).arg(call.Id);
            return 1;
        };
        // The values must follow the column order given to FillTable. Every row belongs to object
        // 1 and names view "1", so of the two RunAs fields only the position field differs.
        const auto row = [](int id, int kind, const char *before, const char *after, const char *fourEyes,
                            const char *position) -> std::vector<Variant> {
            return {id, 1, kind, before, after, fourEyes, position, "1", ""};
        };
        FillTable(dm->ksObjectActivityCDS.get(),
                  QStringLiteral("ksObjectActivityId:i;ksObjectId:i;ksActivityId:i;DoBeforeExecute:s;DoAfterExecute:s;"
                                 "SupportsFourEyesPrinciple:s;RunAs_PositionField:s;RunAs_ksViewId:s;Params:s"),
                  {row(50, 3, "", "", "", ""), row(51, 3, "", "", "", ""), row(52, 3, "3", "13", "", ""),
                   row(53, 3, "3", "", "", ""), row(54, 7, "3", "", "", ""), row(55, 7, "3", "", "", "Id"),
                   row(56, 3, "3", "", "2", ""), row(57, 3, "3", "", "1", ""), row(58, 2, "3", "", "", ""),
                   row(59, 1, "3", "", "", "")});
        FillTable(dm->ksObjectCDS.get(), QStringLiteral("ksObjectId:i;ksViewId:i"), {{1, 1}});
        // The grid the form was opened from, on a screen window.
        screen.Request = dm->GetNullRequest(screenDoc);
        grid.Owner = &screen;
        grid.IsMasterView = true;
        grid.AfterCreate(&screen);
        // Three rows let the after-step move the cursor from row 1 to row 2, which RecNo then
        // shows.
        MakeViewTable(*grid.ClientDataSet, QStringLiteral("Id:i"), {{1}, {2}, {3}});
    }

    QStringList log;
    // Members are destroyed in reverse order, so the grid goes before the screen that is its
    // Owner, and the screen before the document its request came from.
    TXMLDocument screenDoc;
    TGlavni screen;
    TGridFrame grid;
};

TEST_F(EditActivityRun, TheChecksBeforeTheRequestAndWhatItCarries)
{
    const QString warning = QStringLiteral("Akcija ni pravilno vpisana. STD EDIT akcija, ki se izvaja na vnosni maski, mora "
                                           "imeti vpisato tako RunAs_PositionField kot RunAs_ksViewId");
    struct TCase
    {
        const char *Name;
        int Activity;
        bool Result;
        QStringList Log;
        QString Box;
        // Each case starts on row 1, so 2 means that the after-step moved the grid on.
        int GridRecNo = 1;
        bool Insert = false;
        // The id for Specific_Create_Action; when empty, the form looks for the object's own
        // create activity, here row 59 of kind 1.
        const char *Specific = "";
        const char *ViewFourEyes = "0";
        bool RequestOk = true;
        bool DropOnSave = false;
    };
    // Four-eyes "2" follows the view: view "1" gives send type 2, view "0" gives 1, while "1" on
    // the activity gives 2 whatever the view says. On a new record the create activity takes the
    // first id and the chosen one the second: 77/58 with a specific one, 59/58 without, and 59/-1
    // when the create activity is the chosen one. After-step 13 moves the grid even when the
    // request fails, but the refresh then stays out.
    const TCase cases[] = {
            {"saved first", 50, true, {"save", "request 11 send 1 act 50/-1"}, {}},
            {"gone after the save: silent", 51, false, {"save"}, {}, 1, false, "", "0", true, true},
            {"13 moves the grid on when failing", 52, false, {"request 11 send 1 act 52/-1"}, {}, 2, false, "", "0", false},
            {"13 moves the grid on", 52, true, {"request 11 send 1 act 52/-1", "refresh"}, {}, 2},
            {"before 3: no save", 53, true, {"request 11 send 1 act 53/-1"}, {}},
            {"kind 7 without a position field", 54, false, {"request 142 send 1 act -1/-1"}, warning},
            {"kind 7 opens the view", 55, false, {"request 142 send 1 act -1/-1", "open view 1 id -1"}, {}},
            {"four-eyes 2, the view's 1", 56, true, {"request 11 send 2 act 56/-1"}, {}, 1, false, "", "1"},
            {"four-eyes 2, the view's 0", 56, true, {"request 11 send 1 act 56/-1"}, {}},
            {"four-eyes 1", 57, true, {"request 11 send 2 act 57/-1"}, {}},
            {"new record: the form's create activity first", 58, true, {"request 11 send 1 act 77/58", "refresh"}, {}, 1,
             true, "77"},
            {"new record: the object's create activity first", 58, true, {"request 11 send 1 act 59/58", "refresh"}, {}, 1,
             true},
            {"new record: a create activity alone", 59, true, {"request 11 send 1 act 59/-1"}, {}, 1, true},
    };
    // Switched on for all cases, so the send type depends on the activity and its view alone.
    dm->FourEyesPrinciple = true;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;SupportsFourEyesPrinciple:s"),
                  {{1, Variant(QString::fromUtf8(c.ViewFourEyes))}});
        auto made = std::make_unique<TActivityRunForm>();
        // Taken before the move, because Form takes over the unique_ptr and leaves it empty.
        TActivityRunForm *f = made.get();
        Form(QStringLiteral("Id"), c.Insert, {}, std::move(made));
        f->Log = &log;
        f->RequestOk = c.RequestOk;
        f->Specific_Create_Action = QString::fromUtf8(c.Specific);
        f->SenderComponent = &grid;
        // Deletes the activity's row during its own save: the form then finds nothing to run and
        // returns false without a request or a box. The row stays gone for the later cases, none
        // of which uses 51.
        if (c.DropOnSave)
            f->OnSave = [this, &c] {
                ASSERT_TRUE(dm->ksObjectActivityCDS->Locate(QStringLiteral("ksObjectActivityId"), Variant(c.Activity), {}));
                dm->ksObjectActivityCDS->Delete();
            };
        grid.ClientDataSet->First();
        // Cleared last, so that only what the activity does is compared.
        log.clear();
        dialogs.ClearShown();
        EXPECT_EQ(f->DoObjectActivityClick(nullptr, c.Activity, true, false, false, QString()), c.Result);
        EXPECT_EQ(log, c.Log);
        QStringList boxes;
        for (const TShownDialog &d : dialogs.Shown())
            boxes << d.Text;
        EXPECT_EQ(boxes, c.Box.isEmpty() ? QStringList() : QStringList{c.Box});
        EXPECT_EQ(grid.ClientDataSet->RecNo(), c.GridRecNo);
        // Both ids are reset after a request; a form that sent none never set them.
        const IXMLCurObject object = f->Request.Body().CurObject();
        EXPECT_EQ(ObjectIdOr([&] { return object.ksObjectActivityId(); }), -1);
        EXPECT_EQ(ObjectIdOr([&] { return object.ksObjectActivityId2(); }), -1);
    }
}

} // namespace
