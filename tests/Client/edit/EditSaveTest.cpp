// Saving, cancelling and closing the edited record over hand-filled metadata: what a save sends for each
// state of the record, the field checks before it, the question that guards leaving a changed record, the
// close decision by result code, and the record's object and status.
#include "tests/Client/edit/EditFormFixture.h"

#include "Client/helpers/Request.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/DialogService.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

namespace {

// A form whose exchange with the server is recorded: what each save would send, and whether it succeeds.
class TRecordingEdit : public TClientEdit
{
public:
    // One request as it stood when the save called the server. The values are copied because the
    // request body is changed again afterwards: SaveData leaves its activity at -1, so reading the
    // body after the save would show nothing of what went out.
    struct TSent
    {
        int Type, SendType, Activity, ObjectView;
        QString NextCode, SelectedRows;
    };
    // Grows by one for each call that reaches the server exchange, refused ones included. An empty
    // list therefore means the save stopped earlier or had nothing to send.
    std::vector<TSent> Sent;
    // The answer the next exchanges give. False plays a server that refuses the record.
    bool Accept = true;
    int Refreshes = 0;

    // Takes the place of the real exchange at the last step of a save, so the checks, the
    // questions and the filling of the request that come before it still run as they are.
    bool EditApply_ServerRequest(TClientDataSet *DataSet, bool, bool) override
    {
        const IXMLBody b = Request.Body();
        Sent.push_back({b.kuaRequestTypeId(), b.RequestSendType(), b.CurObject().ksObjectActivityId(),
                        b.CurObject().ksViewId(), b.MasterViewNextCode(), b.DetailViewSelectedRows()});
        // An accepted save makes the pending changes the new base state of the data set, so the
        // record no longer counts as changed. On refusal the change log is left alone and the
        // user's edits stay pending.
        if (Accept)
            DataSet->MergeChangeLog();
        return Accept;
    }
    // Counted instead of run, as these forms have no grid or opener behind them to refresh.
    void RefreshUnderlayingGrid() override { ++Refreshes; }
};

// Keeps the form's own logic and real data sets but swaps the exchange and the grid refresh for
// recorders. Each test drives the form through its public calls and then reads Sent, Refreshes,
// the dialogs and the record's values.
class EditSave : public EditFormTest
{
protected:
    // The view (with its save columns), fields A and B, a form on a one-row record, shown once.
    TRecordingEdit &Shown(const QString &confirmations = QStringLiteral("1"), const QString &unique = {},
                          bool isInsert = false, const QString &masterTable = QStringLiteral("partner"),
                          const QString &refreshOnClose = QStringLiteral("0"))
    {
        // Both fields are obligatory, so a test makes the field checks fail by emptying A or B.
        // Their starting values are a and b, which is what a cancelled edit must return to.
        Metadata({TTabRow(1, QStringLiteral("Osnovno"))},
                 {TSpecRow(1, QStringLiteral("A")).With(QStringLiteral("EditEnabled"), QStringLiteral("1"))
                          .With(QStringLiteral("Value_Obligatory"), QStringLiteral("1")),
                  TSpecRow(2, QStringLiteral("B")).With(QStringLiteral("EditEnabled"), QStringLiteral("1"))
                          .With(QStringLiteral("Value_Obligatory"), QStringLiteral("1"))});
        FillTable(dm->ksViewCDS.get(),
                  QStringLiteral("ksViewId:i;Caption:s;TreeIsLeafField:s;EditMinWidth:s;EditMinHeight:s;"
                                 "EditConfirmations:s;UniqueIndex:s;MasterTable:s;RefreshGridOnCloseEdit:s;"
                                 "PrimaryIndexFields:s"),
                  {{Variant(1), Variant(QStringLiteral("Partnerji")), Variant(QString()), Variant(QString()),
                    Variant(QString()), Variant(confirmations), Variant(unique), Variant(masterTable),
                    Variant(refreshOnClose), Variant(QStringLiteral("A"))}});
        // The object belongs to view 31 while the form is on view 1. A request that names 31 can
        // therefore only have taken its view from the activity's object.
        FillTable(dm->ksObjectCDS.get(), QStringLiteral("ksObjectId:i;ksViewId:i"), {{Variant(7), Variant(31)}});
        // Object 7 has three activities: 71 of kind 1, 72 of kind 25 and 73 of kind 12. Kind 1
        // stands before kind 25 on purpose for the cases: choosing the first row would give 71,
        // choosing by kind gives 72.
        FillTable(dm->ksObjectActivityCDS.get(), QStringLiteral("ksObjectActivityId:i;ksObjectId:i;ksActivityId:i"),
                  {{Variant(71), Variant(7), Variant(1)}, {Variant(72), Variant(7), Variant(25)}, {Variant(73), Variant(7), Variant(12)}});
        // Status 1 is the initial one, with constraint checks 0. Status 3 has checks 3, the value
        // with which a save goes through in spite of empty obligatory fields. Neither has a
        // description, so the caption has to serve as the text.
        FillTable(dm->ksObjectStatusCDS.get(),
                  QStringLiteral("ksObjectStatusId:i;ksObjectId:i;Caption:s;Description:s;ksImageIndexId:s;"
                                 "CheckViewSpecConstraints:s;IsInitial:s"),
                  {{Variant(1), Variant(7), Variant(QStringLiteral("Osnutek")), Variant(QString()), Variant(QString()),
                    Variant(QStringLiteral("0")), Variant(QStringLiteral("1"))},
                   {Variant(3), Variant(7), Variant(QStringLiteral("Zaklenjen")), Variant(QString()), Variant(QString()),
                    Variant(QStringLiteral("3")), Variant(QStringLiteral("0"))}});
        // The plain pointer is taken before the move, because made is empty once Form has taken
        // ownership.
        auto made = std::make_unique<TRecordingEdit>();
        TRecordingEdit *f = made.get();
        Form(QStringLiteral("A;B"), isInsert, {QStringLiteral("a"), QStringLiteral("b")}, std::move(made));
        // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(f->DoOnFormShow(f, false));
        f->EditCreated = true;
        return *f;
    }

    // Leaves the data set in edit mode without a Post, as when the user is still in the field. The
    // code under test has to deal with that unposted edit itself.
    static void Change(TClientEdit &f, const char *field, const QString &value)
    {
        f.ClientDataSet->Edit();
        f.ClientDataSet->FieldByName(QString::fromLatin1(field))->SetAsString(value);
    }
};

// Goes through the choice of request: type 6 for a plain update, 11 when an activity carries the
// save, 141 for the store, and no request when there is neither a change nor a reason to send.
TEST_F(EditSave, EachStateOfTheRecordSendsItsRequest)
{
    struct TCase
    {
        const char *name;
        bool insert, change;
        // In store, special and object, -1 means not given. The special value is passed on to
        // SaveData: 1 saves to store, 2 sends to store, 3 rejects from store.
        int store, special, object, status;
        QString createAction;
        int type, sendType, activity;
        bool sent;
    };
    // The two cases for a new record differ only in the create action. Without one, object 7
    // offers kinds 1, 25 and 12, and 25 wins, which is activity 72. With the create action 71 that
    // activity is taken, although 72 is still on offer.
    const TCase cases[] = {
            {"unchanged: nothing", false, false, -1, -1, -1, -1, {}, 0, 0, 0, false},
            {"changed: an update", false, true, -1, -1, -1, -1, {}, 6, 1, -1, true},
            {"a store activity, unchanged: 11", false, false, 55, -1, -1, -1, {}, 11, 1, 55, true},
            {"new with activities 25 and 1: 25", true, false, -1, -1, 7, -1, {}, 11, 1, 72, true},
            {"the form's create action first", true, false, -1, -1, 7, -1, QStringLiteral("71"), 11, 1, 71, true},
            {"save to store: 141", false, false, -1, 1, -1, -1, {}, 141, 1, -1, true},
            {"send to store: send type 2", false, true, -1, 2, -1, -1, {}, 6, 2, -1, true},
            {"reject from store: send type 3", false, true, -1, 3, -1, -1, {}, 6, 3, -1, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TRecordingEdit &f = Shown(QStringLiteral("1"), {}, c.insert);
        f.Context_Store_ksObjectActivityId = c.store;
        f.Specific_Create_Action = c.createAction;
        if (c.object != -1)
            f.SetObjectId(c.object);
        if (c.change)
            Change(f, "A", QStringLiteral("nova"));
        // True is expected in the unchanged case too: having nothing to send counts as success, so
        // a caller must not read the result as proof that a request went out.
        EXPECT_TRUE(f.SaveData(-1, false, false, c.special, false, false));
        ASSERT_EQ(f.Sent.size(), c.sent ? 1u : 0u);
        // With nothing sent there is no Sent[0] to look at.
        if (!c.sent)
            continue;
        EXPECT_EQ(f.Sent[0].Type, c.type);
        EXPECT_EQ(f.Sent[0].SendType, c.sendType);
        EXPECT_EQ(f.Sent[0].Activity, c.activity);
        // Only the store request carries the window's title as its next code; the others leave it
        // empty.
        EXPECT_EQ(f.Sent[0].NextCode, c.type == 141 ? f.windowTitle() : QString());
        EXPECT_EQ(f.Sent[0].SelectedRows, QStringLiteral("0"));
        // The activity's object names its view; the request forgets it afterwards.
        EXPECT_EQ(f.Sent[0].ObjectView, c.activity == 72 || c.activity == 71 ? 31 : -1);
        EXPECT_EQ(f.Request.Body().CurObject().ksObjectActivityId(), -1);
        EXPECT_TRUE(f.DataWasSaved);
        // One refresh for one save, whichever request carried it.
        EXPECT_EQ(f.Refreshes, 1);
        EXPECT_FALSE(f.IsChanged);
    }
}

// The user's settings record (view 20): saving one's own takes its look and exit confirmation into the
// session; saving another user's changes nothing there.
TEST_F(EditSave, SavingTheUsersOwnSettingsTakesTheirLookAndExitConfirmation)
{
    // The two rounds differ only in the record's user, 17 or 18, while the session's user stays
    // 17.
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "own settings" : "another user's");
        dm->kusUserId = 17;
        // The session starts with look 0 and exit confirmation 1, the opposite of what the record
        // holds, so a value taken over can be told from one left alone.
        dm->ClientLookType = dm->OrigClientLookType = QStringLiteral("0");
        dm->ClientExitConfirmation = dm->OrigClientExitConfirmation = QStringLiteral("1");
        dm->ClassicView = true;
        Metadata({TTabRow(1, QStringLiteral("Osnovno"))},
                 {TSpecRow(1, QStringLiteral("A")).With(QStringLiteral("EditEnabled"), QStringLiteral("1"))});
        auto made = std::make_unique<TRecordingEdit>();
        TRecordingEdit *f = made.get();
        // The values have a second character so that the cut shows: from 1x the session must get
        // 1, and from 0y it must get 0.
        Form(QStringLiteral("A;kusUserId;ClientLookType;ClientExitConfirmation"), false,
             {QStringLiteral("a"), own ? QStringLiteral("17") : QStringLiteral("18"), QStringLiteral("1x"),
              QStringLiteral("0y")},
             std::move(made));
        FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;Caption:s;EditConfirmations:s;PrimaryIndexFields:s"),
                  {{Variant(20), Variant(QStringLiteral("Nastavitve")), Variant(QStringLiteral("1")),
                    Variant(QStringLiteral("kusUserId"))}});
        f->Request.Body().Set_Master_ksViewId(20);
        // An unchanged record would send nothing, so the save needs a real edit to get as far as
        // the settings.
        Change(*f, "A", QStringLiteral("b"));
        EXPECT_TRUE(f->SaveData(-1, false, false, -1, false, false));
        ASSERT_EQ(f->Sent.size(), 1u);
        EXPECT_EQ(dm->ClientLookType, own ? QStringLiteral("1") : QStringLiteral("0"));
        // The Orig copy has to move together with the current value, in both rounds.
        EXPECT_EQ(dm->OrigClientLookType, dm->ClientLookType);
        // Look 1 switches the classic view off; with the other user's record it stays on as set
        // above.
        EXPECT_EQ(dm->ClassicView, !own);
        EXPECT_EQ(dm->ClientExitConfirmation, own ? QStringLiteral("0") : QStringLiteral("1"));
        EXPECT_EQ(dm->OrigClientExitConfirmation, dm->ClientExitConfirmation);
    }
}

// The same empty field is tried three ways: a plain save stops, a status with checks 3 lets it
// through, and so does the store save.
TEST_F(EditSave, FailingFieldsGiveOneBoxAndStopTheSaveUnlessTheStatusOrStoreSkipsThem)
{
    TRecordingEdit &f = Shown();
    Change(f, "A", QString());
    // Change has already put the data set in edit mode, so B is emptied within the same edit.
    f.ClientDataSet->FieldByName(QStringLiteral("B"))->SetAsString(QString());
    // The answer is prepared first, because the box opens and closes inside SaveData.
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_FALSE(f.SaveData(-1, false, false, -1, false, false));
    ASSERT_FALSE(dialogs.Shown().empty());
    // The failures share one box with one line each: A and B give two parts when the text is split
    // at the line breaks.
    EXPECT_EQ(dialogs.Last().Text.split(QStringLiteral("\r\n")).size(), 2) << dialogs.Last().Text.toStdString();
    EXPECT_TRUE(f.Sent.empty());
    // A status that skips the checks saves; so does the store save.
    f.SetObjectId(7);
    // The refused save left the empty values pending, so the same form can be saved again without
    // another change. Only the status is different now.
    f.SetObjectStatusId(3);
    EXPECT_TRUE(f.SaveData(-1, false, false, -1, false, false));
    // One in all, which also shows that the refused attempt added nothing.
    EXPECT_EQ(f.Sent.size(), 1u);
    TRecordingEdit &g = Shown();
    Change(g, "A", QString());
    EXPECT_TRUE(g.SaveData(-1, false, false, 1, false, false));
    ASSERT_EQ(g.Sent.size(), 1u);
    // Type 141 shows that the store save went out with A still empty.
    EXPECT_EQ(g.Sent[0].Type, 141);
}

// The first failing field in edit order that is shown takes the focus, its tab brought to the front.
TEST_F(EditSave, TheFirstShownFailingFieldIsFocusedOnItsTab)
{
    // Builds an editable obligatory field on the given tab. The rows below then set only what
    // matters to each: its order and whether it is visible.
    const auto obligatory = [](int id, const char *name, const char *tab) {
        return TSpecRow(id, QString::fromLatin1(name)).OnTab(QString::fromLatin1(tab))
                .With(QStringLiteral("EditEnabled"), QStringLiteral("1"))
                .With(QStringLiteral("Value_Obligatory"), QStringLiteral("1"));
    };
    // B comes first in edit order, after the hidden H.
    auto made = std::make_unique<TRecordingEdit>();
    TRecordingEdit *f = made.get();
    // The orders 5, 40, 10 and 20 for H, A, B and C give the edit order H, B, C, A, which differs
    // from the order of the rows. Taking the rows as they come would find C on the first tab only
    // after B, so B's lower order and its place on the second tab are both part of the check.
    Metadata({TTabRow(1, QStringLiteral("Osnovno")), TTabRow(2, QStringLiteral("Dodatno"))},
             {[&] { auto r = obligatory(1, "H", "2").EditVisible(QStringLiteral("0")); r.Order = 5; return r; }(),
              [&] { auto r = obligatory(2, "A", "1"); r.Order = 40; return r; }(),
              [&] { auto r = obligatory(3, "B", "2"); r.Order = 10; return r; }(),
              [&] { auto r = obligatory(4, "C", "1"); r.Order = 20; return r; }()});
    // A alone has a value. H, B and C are empty, and H is left out because it is hidden.
    Form(QStringLiteral("H;A;B;C"), false, {QString(), QStringLiteral("a"), QString(), QString()}, std::move(made));
    f->resize(600, 400);
    // The form is really shown and activated, unlike in the other tests, because Qt gives keyboard
    // focus only to a widget in an active window.
    f->show();
    ASSERT_TRUE(f->DoOnFormShow(f, false));
    f->EditCreated = true;
    f->activateWindow();
    QApplication::processEvents();
    QWidget *b = Control(QStringLiteral("B"));
    ASSERT_NE(b, nullptr);
    // Starts on the first tab, so that only the failed save can bring B's tab to the front. The
    // assertion after it makes sure B is not there already.
    f->ePageControl->setCurrentIndex(0);
    ASSERT_NE(f->ePageControl->currentWidget(), b->parentWidget());
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_FALSE(f->SaveData(-1, false, false, -1, false, false));
    EXPECT_TRUE(f->Sent.empty());
    // B and C fail: two lines; H is not shown.
    EXPECT_EQ(dialogs.Last().Text.split(QStringLiteral("\r\n")).size(), 2) << dialogs.Last().Text.toStdString();
    // Walks up from B through its parents, so the check holds however deep in the tab page the
    // control sits.
    bool onTab = false;
    for (QWidget *w = b; w; w = w->parentWidget())
        onTab = onTab || w == f->ePageControl->currentWidget();
    EXPECT_TRUE(onTab) << "B's tab is in front";
    QApplication::processEvents();
    // Comes after the checks of the box and the tab, so those still count where the window can't
    // be activated. Only the focus check is skipped.
    if (!f->isActiveWindow())
        GTEST_SKIP() << "the platform gives no focus";
    EXPECT_EQ(QApplication::focusWidget(), b);
}

// Two refusals of different kinds: the duplicate throws an exception with its message, while the
// tree node shows a box and returns false.
TEST_F(EditSave, AUniqueIndexComparesWithoutCaseAndATreeNodeNeedsTreeEditing)
{
    TRecordingEdit &f = Shown(QStringLiteral("1"), QStringLiteral("A"));
    f.ClientDataSet->Append();
    // The record already there has a, the new one A. They are duplicates only when case is
    // ignored.
    f.ClientDataSet->FieldByName(QStringLiteral("A"))->SetAsString(QStringLiteral("A"));
    f.ClientDataSet->FieldByName(QStringLiteral("B"))->SetAsString(QStringLiteral("x"));
    try {
        // The store save passes over empty obligatory fields, as tested above, yet the unique
        // index is still checked.
        f.SaveData(-1, false, false, 1, false, false);
        // Reached only when SaveData returns without throwing; without this line the test would
        // pass in that case.
        ADD_FAILURE() << "saved a duplicate";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("V tabeli že obstaja enak zapis."));
    }
    EXPECT_TRUE(f.Sent.empty());
    // No index with Unique in its name may stay on the data set, even though the check ended in an
    // exception.
    EXPECT_TRUE(f.ClientDataSet->GetIndexNames().filter(QStringLiteral("Unique")).isEmpty());

    TRecordingEdit &g = Shown(QStringLiteral("1"), {}, true, QStringLiteral("ksProgTree"));
    // Client mode 0 together with the master table ksProgTree is what makes the save refuse.
    dm->ClientMode = 0;
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_FALSE(g.SaveData(-1, false, false, -1, false, false));
    EXPECT_TRUE(dialogs.Last().Text.startsWith(QStringLiteral("Urejanje drevesa ni možno.")));
    EXPECT_TRUE(g.Sent.empty());
}

// Each case asks first on the unchanged record, where 2 comes back without a question, and then
// again after a change to A.
TEST_F(EditSave, TheSaveQuestionFollowsTheViewsConfirmations)
{
    struct TCase
    {
        const char *confirmations;
        bool cancelling;
        int answer; // 0: no question
        // What the caller gets: 0 stay in the form, 1 saved, 2 nothing left to save, either
        // because nothing had changed or because the change was dropped.
        int result;
        size_t sent;
        bool cancelled;
    };
    // Confirmations 1 and 2 ask in both directions and give the same results here. 3 drops the
    // change without asking. 4 saves without asking, except when cancelling, where it drops the
    // change.
    const TCase cases[] = {
            {"1", false, IDYES, 1, 1, false}, {"1", false, IDNO, 2, 0, true}, {"1", false, IDCANCEL, 0, 0, false},
            {"1", true, IDYES, 1, 1, false},  {"1", true, IDNO, 2, 0, true},  {"1", true, IDCANCEL, 0, 0, false},
            {"2", false, IDYES, 1, 1, false}, {"2", false, IDNO, 2, 0, true}, {"2", false, IDCANCEL, 0, 0, false},
            {"2", true, IDYES, 1, 1, false},  {"2", true, IDNO, 2, 0, true},  {"2", true, IDCANCEL, 0, 0, false},
            {"3", false, 0, 2, 0, true},      {"3", true, 0, 2, 0, true},
            {"4", false, 0, 1, 1, false},     {"4", true, 0, 2, 0, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.confirmations) + (c.cancelling ? " cancelling" : "") + " answer " +
                     std::to_string(c.answer));
        TRecordingEdit &f = Shown(QString::fromLatin1(c.confirmations));
        // Unchanged: nothing to ask.
        EXPECT_EQ(f.CheckAndTrySave(true, c.cancelling, false, false, false), 2);
        Change(f, "A", QStringLiteral("nova"));
        // The list of shown boxes is compared by its growth, so boxes from the earlier cases don't
        // matter: one more when an answer was prepared, none otherwise.
        const size_t shown = dialogs.Shown().size();
        if (c.answer)
            dialogs.AnswerMessageBox(c.answer);
        EXPECT_EQ(f.CheckAndTrySave(true, c.cancelling, false, false, false), c.result);
        EXPECT_EQ(dialogs.Shown().size(), shown + (c.answer ? 1 : 0));
        if (c.answer) {
            EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Ali želite shraniti spremembe v oknu Partnerji?"));
        }
        EXPECT_EQ(f.Sent.size(), c.sent);
        // Answering Cancel leaves nova in the field, since the user goes on editing. Answering No,
        // or dropping the change without a question, brings back a.
        EXPECT_EQ(f.ClientDataSet->FieldByName(QStringLiteral("A"))->AsString(),
                  c.cancelled ? QStringLiteral("a") : QStringLiteral("nova"));
    }
    // A new record's implicit parent save asks OK or Cancel.
    TRecordingEdit &g = Shown(QStringLiteral("1"), {}, true);
    dialogs.AnswerMessageBox(IDCANCEL);
    EXPECT_EQ(g.CheckAndTrySave(true, false, true, false, true), 0);
    EXPECT_TRUE(g.Sent.empty());
}

// FormCloseQuery reads ModalResult, may save or cancel, and writes the final result back. The
// cases cover both what it sends and the code the opener will see.
TEST_F(EditSave, TheCloseDecisionTurnsTheResultIntoASaveOrACancel)
{
    struct TCase
    {
        const char *name;
        int result;
        bool change, accept, savedBefore;
        int answer;
        bool closes;
        // A type of 0 means that no request is expected.
        int finalResult, type, sendType;
    };
    // In the refused case the request does go out as type 6, but the result falls back to 0 and
    // the form stays open. Results 5, 8 and 9 keep their own code and choose the store save, send
    // type 2 and send type 3. Result 6 sends nothing and ends as 1.
    const TCase cases[] = {
            {"none, unchanged", 0, false, true, false, 0, true, 2, 0, 0},
            {"none, changed, yes", 0, true, true, false, IDYES, true, 1, 6, 1},
            {"none, changed, cancel", 0, true, true, false, IDCANCEL, false, 0, 0, 0},
            {"ok", 1, true, true, false, 0, true, 1, 6, 1},
            {"ok refused", 1, true, false, false, 0, false, 0, 6, 1},
            {"save to store", 5, false, true, false, 0, true, 5, 141, 1},
            {"send to store", 8, true, true, false, 0, true, 8, 6, 2},
            {"reject from store", 9, true, true, false, 0, true, 9, 6, 3},
            {"closed by an activity", 6, true, true, false, 0, true, 1, 0, 0},
            {"cancel after an earlier save", 2, false, true, true, 0, true, 1, 0, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TRecordingEdit &f = Shown();
        f.Accept = c.accept;
        // With this set, a cancel that follows an earlier save ends as 1 instead of 2, so the
        // opener still learns that the record was saved. The first case has it too, but without an
        // earlier save, and ends as 2.
        f.mrOkResultWhenSaved = true;
        f.DataWasSaved = c.savedBefore;
        if (c.change)
            Change(f, "A", QStringLiteral("nova"));
        if (c.answer)
            dialogs.AnswerMessageBox(c.answer);
        // Has to be set before the query, which takes it as the reason for closing.
        f.ModalResult = c.result;
        EXPECT_EQ(f.FormCloseQuery(), c.closes);
        EXPECT_EQ(f.ModalResult, c.finalResult);
        ASSERT_EQ(f.Sent.size(), c.type ? 1u : 0u);
        if (c.type) {
            EXPECT_EQ(f.Sent[0].Type, c.type);
            EXPECT_EQ(f.Sent[0].SendType, c.sendType);
        }
        // Here the pending edit is undone, not saved: nova goes back to a although the final
        // result is 1.
        if (c.result == 6) {
            EXPECT_EQ(f.ClientDataSet->FieldByName(QStringLiteral("A"))->AsString(), QStringLiteral("a"));
        }
    }
}

// Covers two closings without an edit by the user: a new record that is deleted sends nothing, and
// a view that refreshes on close sends an update although nothing was changed.
TEST_F(EditSave, DeletingANewRecordDropsItAndARefreshOnCloseSendsOnce)
{
    TRecordingEdit &f = Shown(QStringLiteral("1"), {}, true);
    // No answer is prepared and no request is expected: the new record is simply given up, and the
    // form closes with 1.
    f.DeleteBtnClick(nullptr);
    EXPECT_EQ(f.ModalResult, 1);
    EXPECT_TRUE(f.Sent.empty());

    TRecordingEdit &g = Shown(QStringLiteral("1"), {}, false, QStringLiteral("partner"), QStringLiteral("1"));
    // A cancel of an unchanged record passes the query without a request, so the one counted below
    // comes from FormClose.
    g.ModalResult = 2;
    ASSERT_TRUE(g.FormCloseQuery());
    g.FormClose();
    ASSERT_EQ(g.Sent.size(), 1u);
    EXPECT_EQ(g.Sent[0].Type, 6);
    // The flag is cleared by the send, so that the same form doesn't ask for the refresh twice.
    EXPECT_FALSE(g.IsRefreshGridOnCloseEdit);
    // Not in view mode.
    TRecordingEdit &h = Shown(QStringLiteral("1"), {}, false, QStringLiteral("partner"), QStringLiteral("1"));
    // The view still asks for the refresh on close; view mode alone holds it back.
    h.ShowInViewMode = true;
    h.FormClose();
    EXPECT_TRUE(h.Sent.empty());
}

TEST_F(EditSave, AChangedObjectTakesItsInitialStatusAndRebuildsTheActivities)
{
    TRecordingEdit &f = Shown();
    // The object is read from B and the status from A. The field names are set after the form is
    // shown, because the view row above has no columns for them.
    f.ObjectField = QStringLiteral("B");
    f.ObjectStatusField = QStringLiteral("A");
    f.SetObjectStatusId(3);
    ASSERT_EQ(f.ObjectStatusId(), 3);
    // The count is compared and not fixed, since showing the form and setting the status may
    // already have built the menu.
    const int builds = f.ActivityMenuBuilds;
    // Only the field is written and SetObjectId is not called, so the form has to notice the
    // change of B by itself.
    Change(f, "B", QStringLiteral("7"));
    EXPECT_EQ(f.ObjectId(), 7);
    // The new object starts in its initial status, written into the status field.
    EXPECT_EQ(f.ObjectStatusId(), 1);
    EXPECT_EQ(f.ClientDataSet->FieldByName(QStringLiteral("A"))->AsString(), QStringLiteral("1"));
    EXPECT_GT(f.ActivityMenuBuilds, builds);
    // From here on the status is set without a field behind it, so A no longer takes part.
    f.ObjectStatusField.clear();
    // The status shows with its caption when it has no description.
    f.SetObjectStatusId(1);
    EXPECT_EQ(f.StatusLabel->text(), QStringLiteral("Osnutek"));
    // isHidden looks at the panel's own state. isVisible would also depend on the window, which
    // this test doesn't show itself.
    EXPECT_FALSE(f.StatusPanel->isHidden());
    f.SetObjectStatusId(-1);
    EXPECT_TRUE(f.StatusPanel->isHidden());
}

// A record whose status checks constraints shows its status-obligatory fields as obligatory; in a status
// without checks they are optional.
TEST_F(EditSave, AStatusThatChecksConstraintsMakesItsFieldsObligatory)
{
    struct TCase
    {
        const char *status, *checks;
        bool obligatory;
    };
    // Checks 1 and 2 make the field obligatory; checks 0 and a record without a status leave it
    // optional.
    const TCase cases[] = {{"1", "1", true}, {"2", "2", true}, {"3", "0", false}, {"", "", false}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.status);
        // Value_Obligatory is 6 here, not the 1 of the other tests: with 6 it is the status that
        // decides whether A must be filled.
        Metadata(OneTab, {TSpecRow(1, QStringLiteral("A")).With(QStringLiteral("EditEnabled"), QStringLiteral("1"))
                                  .With(QStringLiteral("Value_Obligatory"), QStringLiteral("6")),
                          TSpecRow(2, QStringLiteral("S")).With(QStringLiteral("EditEnabled"), QStringLiteral("1"))
                                  .With(QStringLiteral("ReadOnlyField"), QString())});
        // The object comes from the view's default, 7, as no object field is named. The status is
        // read from field S, so the case's value in the record picks the status row.
        FillTable(dm->ksViewCDS.get(),
                  QStringLiteral("ksViewId:i;Caption:s;TreeIsLeafField:s;EditMinWidth:s;EditMinHeight:s;"
                                 "Default_ksObjectId:s;ObjectField:s;StatusField:s;PrimaryIndexFields:s"),
                  {{Variant(1), Variant(QStringLiteral("Računi")), Variant(QString()), Variant(QString()),
                    Variant(QString()), Variant(QStringLiteral("7")), Variant(QString()), Variant(QStringLiteral("S")),
                    Variant(QStringLiteral("A"))}});
        FillTable(dm->ksObjectCDS.get(), QStringLiteral("ksObjectId:i;ksViewId:i"), {{Variant(7), Variant(1)}});
        FillTable(dm->ksObjectStatusCDS.get(),
                  QStringLiteral("ksObjectStatusId:i;ksObjectId:i;Caption:s;Description:s;ksImageIndexId:s;"
                                 "CheckViewSpecConstraints:s;InitialStatus:s"),
                  {{Variant(1), Variant(7), Variant(QStringLiteral("Potrjen")), Variant(QString()), Variant(QString()),
                    Variant(QStringLiteral("1")), Variant(QStringLiteral("0"))},
                   {Variant(2), Variant(7), Variant(QStringLiteral("Poslan")), Variant(QString()), Variant(QString()),
                    Variant(QStringLiteral("2")), Variant(QStringLiteral("0"))},
                   {Variant(3), Variant(7), Variant(QStringLiteral("Osnutek")), Variant(QString()), Variant(QString()),
                    Variant(QStringLiteral("0")), Variant(QStringLiteral("1"))}});
        TClientEdit &f = Form(QStringLiteral("A;S"), false, {QString(), QString::fromLatin1(c.status)});
        ASSERT_TRUE(f.DoOnFormShow(&f, false));
        EXPECT_EQ(f.CheckStatusConstraints, c.obligatory);
        // The mark on the control must follow the flag: 2 for obligatory, 1 for optional.
        EXPECT_EQ(ObligatoryMark(Control(QStringLiteral("A"))), c.obligatory ? 2 : 1);
        // Drops the form before the next round fills the metadata tables again.
        form.reset();
    }
}

} // namespace
