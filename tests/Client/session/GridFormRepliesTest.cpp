// The reply types that act on grids, record edit forms, the data-set wizard, the action queue and hidden
// pages of the web application: reply documents built here, the edit forms and the wizard recorded.
#include "Client/session/TksDM.h"
#include "Client/session/TksDMReplySteps.h"

#include "Client/edit/TClientEdit.h"
#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/TNetDataSet.h"
#include "Platform/ui/DialogService.h"
#include "Platform/xml/XMLDocument.h"

#include "tests/Client/helpers/WizardFakes.h"
#include "tests/Client/session/SessionTablesFixture.h"

#include <deque>

namespace {

// The second argument is the default, so a message that carries no Handled mark counts as
// unhandled.
bool Handled(const IXMLReconcileMessages &m) { return m.ChildValueAsBoolean("Handled", false); }

// A grid frame that remembers the record it was refreshed on.
class TRecordingFrame : public TGridFrame
{
public:
    using TGridFrame::TGridFrame;
    // Notes the position and then passes every argument on unchanged, so the refresh itself runs
    // as in TGridFrame. The length of Positions is therefore the number of refreshes asked for.
    bool xDoRefreshDataSet(bool CreateFilters, int ActAsTreeExpandId, bool TrySavePosition, int TryRefreshOnlyThisId,
                           bool TryRefreshOnlyCurrentRecord, bool ResetFilters, bool SortFieldsReseted,
                           int kuaRequestTypeId, bool RefreshedByUser, bool ResetFiltersWithSQL,
                           PContextInfo *ContextInfo, int TrySavePosition_UseThisId) override
    {
        Positions << TrySavePosition_UseThisId;
        return TGridFrame::xDoRefreshDataSet(CreateFilters, ActAsTreeExpandId, TrySavePosition, TryRefreshOnlyThisId,
                                             TryRefreshOnlyCurrentRecord, ResetFilters, SortFieldsReseted,
                                             kuaRequestTypeId, RefreshedByUser, ResetFiltersWithSQL, ContextInfo,
                                             TrySavePosition_UseThisId);
    }
    QList<int> Positions;
};

// Each test adds messages to `request`, lets Run pass them to kHandleError and then reads the
// answers back from the same messages. Edit forms don't open: OpenEditStep records the call in
// `calls` and plays the next entry of `editAnswers`. Data-set wizards and dialogs are answered
// separately by the tests that need them.
class GridFormReplies : public SessionTablesTest
{
protected:
    GridFormReplies()
    {
        request = GetRequest(doc);
        // The global pointer is set to this fixture's data module. The destructor resets it before
        // the base class releases `dm`, so no later test finds a dangling pointer.
        ksDM = dm.get();
        dm->OpenEditStep = [this](TOpenEditCall &call) {
            // The copy is taken before the answer runs, so `calls` shows what the form was given,
            // not what the answer changed in it.
            calls.push_back(call);
            // A test that queues no answer gets 0 from the form, which suits those that look just
            // at the call.
            if (editAnswers.empty())
                return 0;
            // Copied rather than referenced, because pop_front destroys the entry before its
            // function is used.
            const auto answer = editAnswers.front();
            editAnswers.pop_front();
            // The function may be null when a test cares about the result code alone; calling an
            // empty std::function would throw.
            if (answer.second)
                answer.second(call);
            return answer.first;
        };
    }
    ~GridFormReplies() override { ksDM = nullptr; }

    // The returned message refers to the entry inside the request, so values set on it after Add
    // still reach kHandleError.
    IXMLReconcileMessages Add(int type, int errLevel = 0, const QString &caption = QString())
    {
        const IXMLReconcileMessages m = request.Body().ReconcileMessages().Add();
        m.Set_MsgType(type);
        m.Set_ErrLevel(errLevel);
        m.Set_MsgCaption(caption);
        return m;
    }
    IXMLReconcileMessages Msg(int i) const { return request.Body().ReconcileMessages()[i]; }
    // Resets the collected text and the repeat flag, so one test can run several replies.
    // Messages, recorded calls and shown dialogs are not reset; tests that run again clear those
    // they count.
    bool Run(QObject *sender = nullptr, bool silent = false)
    {
        all.clear();
        repeat = false;
        return dm->kHandleError(sender, QStringLiteral("§§"), request, silent, all, repeat);
    }

    TXMLDocument doc;
    IXMLRequest request;
    QString all;
    bool repeat = false;
    std::vector<TOpenEditCall> calls;
    std::deque<std::pair<int, std::function<void(TOpenEditCall &)>>> editAnswers;
};

// ---- 18, 19 ---------------------------------------------------------------------------------------------

TEST_F(GridFormReplies, GridRefreshesReachTheSendersScreen)
{
    TGlavni screen;
    Add(18);
    Add(19);
    ASSERT_TRUE(Run(screen.MasterFrame));
    ASSERT_EQ(screen.MasterFrame->RefreshCalls.size(), 1u);
    EXPECT_TRUE(screen.MasterFrame->RefreshCalls[0].RefreshedByUser);
    EXPECT_FALSE(screen.MasterFrame->RefreshCalls[0].CreateFilters);
    EXPECT_EQ(screen.DetailFrame->RefreshCalls.size(), 1u);
    EXPECT_TRUE(Handled(Msg(0)) && Handled(Msg(1)));

    // Silent: nothing refreshed, the message stays unhandled.
    request.Body().ReconcileMessages().Clear();
    Add(18);
    Run(screen.MasterFrame, true);
    // The count still includes the refresh of the first run, so 1 means that the silent run added
    // none.
    EXPECT_EQ(screen.MasterFrame->RefreshCalls.size(), 1u);
    EXPECT_FALSE(Handled(Msg(0)));

    // A sender that is no window of the program: it is named, nothing is refreshed, the message is handled;
    // ErrLevel 1 fails.
    request.Body().ReconcileMessages().Clear();
    QWidget page;
    Add(19, 1);
    dialogs.AnswerMessageBoxDefault();
    EXPECT_FALSE(Run(&page));
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("GetGlavniFromSender - recognition from type \"QWidget\" not yet supported."));
    EXPECT_TRUE(Handled(Msg(0)));
}

// ---- 21, 27, 40 -----------------------------------------------------------------------------------------

TEST_F(GridFormReplies, EditFormsGetTheirCarriers)
{
    QObject sender;
    // The message fields serve as carriers whose names say little about their use: Title arrives
    // as the data packet, SubTitle as the new request and TextAfter as the additional parameters.
    // Both texts are compared as sent, still encoded.
    const IXMLReconcileMessages first = Add(21);
    first.Set_ksViewId(12);
    first.Set_ID(34);
    first.UserInputSpec().Set_Title(QStringLiteral("cGFja2V0"));
    first.UserInputSpec().Set_SubTitle(QStringLiteral("cmVxdWVzdA=="));
    first.UserInputSpec().Set_FieldCaption(QStringLiteral("1"));
    first.UserInputSpec().Set_TextAfter(QStringLiteral("A=1"));
    first.UserInputSpec().Set_PriorBtnEnabled(true);
    // The second form is needed to see the difference in SenderKept, which depends on the place of
    // the message in the reply.
    Add(21).Set_ksViewId(13);
    ASSERT_TRUE(Run(&sender));
    ASSERT_EQ(calls.size(), 2u);
    const TOpenEditCall &c = calls[0];
    EXPECT_EQ(c.Sender, &sender);
    EXPECT_EQ(c.SenderComponent, nullptr);
    EXPECT_EQ(c.ksViewId, 12);
    EXPECT_EQ(c.Id, 34);
    EXPECT_TRUE(c.isInsert);
    EXPECT_EQ(c.ClientDataSetBase64Data, QStringLiteral("cGFja2V0"));
    EXPECT_EQ(c.NewRequestBase64XML, QStringLiteral("cmVxdWVzdA=="));
    EXPECT_TRUE(c.ShowInViewMode);
    EXPECT_FALSE(c.ForceModal);
    EXPECT_FALSE(c.LikeWizard);
    EXPECT_EQ(c.AdditionalParams, QStringLiteral("A=1"));
    // The first form stays open and reports back; the second does not keep the sender.
    EXPECT_TRUE(calls[0].SenderKept);
    EXPECT_FALSE(calls[1].SenderKept);
    // Whatever happens to this flag while the forms open, it has to be false when the run ends, or
    // it would carry over to forms opened later.
    EXPECT_FALSE(dm->DoNotSetSender);
    EXPECT_TRUE(Handled(Msg(0)) && Handled(Msg(1)));
}

TEST_F(GridFormReplies, ModalEditFormAnswers)
{
    // OK and Yes both answer "1", Cancel answers "2", and another result leaves the code empty and
    // asks for no repeat. ErrLevel matters for Cancel: with 0 the request repeats, with 1 the run
    // fails. `textsKept` tells whether Title is still there afterwards, which holds for send type
    // 2 and for a result that gives no answer.
    struct Case
    {
        const char *name;
        int result, errLevel, sendType;
        bool ok, repeats;
        const char *answer;
        bool textsKept;
    };
    const Case cases[] = {
            {"OK", mrOk, 0, 1, true, true, "1", false},
            {"Yes", mrYes, 0, 1, true, true, "1", false},
            {"Cancel repeats", mrCancel, 0, 1, true, true, "2", false},
            {"Cancel with ErrLevel 1 stops", mrCancel, 1, 1, false, false, "2", false},
            {"four eyes keeps the texts", mrOk, 0, 2, true, true, "1", true},
            {"another result answers nothing", mrAbort, 0, 1, true, false, "", true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        request.Body().ReconcileMessages().Clear();
        request.Body().Set_RequestSendType(k.sendType);
        calls.clear();
        const IXMLReconcileMessages m = Add(27, k.errLevel);
        m.UserInputSpec().Set_Title(QStringLiteral("T"));
        m.UserInputSpec().Set_SubTitle(QStringLiteral("S"));
        m.UserInputSpec().Set_FieldCaption(QStringLiteral("1"));
        // Already marked as handled, and no dialog answer is queued for it.
        const IXMLReconcileMessages later = Add(5, 0, QStringLiteral("later"));
        later.Set_Handled(true);
        // The null function means that the form changes nothing in its call, so the outcome rests
        // on the result code alone.
        editAnswers.push_back({k.result, nullptr});
        EXPECT_EQ(Run(), k.ok);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_TRUE(calls[0].ForceModal);
        EXPECT_TRUE(calls[0].mrOkResultWhenSaved);
        EXPECT_FALSE(calls[0].ShowInViewMode);
        EXPECT_EQ(repeat, k.repeats);
        EXPECT_EQ(Msg(0).ChildValue("AnswerCode"), QString::fromLatin1(k.answer));
        // The two sides are opposites: for "OK" textsKept is false, so Title must be empty.
        EXPECT_EQ(Msg(0).UserInputSpec().Title().isEmpty(), !k.textsKept);
    }
}

TEST_F(GridFormReplies, WizardLikeEditFormSendsWhereItEnded)
{
    // The message starts at view 5 with ID -1. The user may move on to another record inside the
    // form, so the place where it ended has to travel back in the same message.
    const IXMLReconcileMessages m = Add(40);
    m.Set_ksViewId(5);
    m.Set_ID(-1);
    m.UserInputSpec().Set_PriorBtnEnabled(true);
    m.UserInputSpec().Set_EditMask(QStringLiteral("Polje=1"));
    // The function works on the live call while the form counts as open. What it writes there,
    // view 6, record 777 and isInsert false, is what the message must show after the run; the
    // checks inside it see the values as they went in.
    editAnswers.push_back({mrOk, [](TOpenEditCall &c) {
                               EXPECT_TRUE(c.Extended);
                               EXPECT_TRUE(c.LikeWizard);
                               EXPECT_EQ(c.ResultFields, QStringLiteral("Polje=1"));
                               c.ksViewId = 6;
                               c.Id = 777;
                               c.isInsert = false;
                               c.ResultFields.clear();
                           }});
    ASSERT_TRUE(Run());
    EXPECT_EQ(Msg(0).ksViewId(), 6);
    EXPECT_EQ(Msg(0).ID(), 777);
    // PriorBtnEnabled carries isInsert back: it was sent as true and turned false because the
    // answer cleared isInsert.
    EXPECT_FALSE(Msg(0).UserInputSpec().PriorBtnEnabled());
    // Empty result fields keep what the server sent.
    EXPECT_EQ(Msg(0).UserInputSpec().EditMask(), QStringLiteral("Polje=1"));
    EXPECT_EQ(Msg(0).ChildValue("AnswerCode"), QStringLiteral("1"));
    EXPECT_TRUE(repeat);
}

// ---- 26, 51 ---------------------------------------------------------------------------------------------

TEST_F(GridFormReplies, DataSetWizardSettingsAndResults)
{
    // Type 26 and type 51 share the same settings and differ in NoBtns. `packetBack` holds for
    // Next alone: the edited packet and the selection return just then, while all four answers ask
    // for a repeat.
    struct Case
    {
        const char *name;
        int type, result;
        const char *answer;
        bool packetBack, repeats;
    };
    const Case cases[] = {
            {"Next", 26, mrOk, "1", true, true},
            {"Refresh", 26, mrRetry, "3", false, true},
            {"Back", 51, mrNo, "0", false, true},
            {"Cancel", 51, mrCancel, "2", false, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        request.Body().ReconcileMessages().Clear();
        const IXMLReconcileMessages m = Add(k.type, 0, QStringLiteral("Znesek"));
        // An old answer is put in first, so the test also shows that the code is overwritten and
        // not merely left alone.
        m.Set_AnswerCode(QStringLiteral("x"));
        // The wizard's settings travel in fields meant for other things. The numbers differ so
        // that a mix-up would show: 300 in ksSfkId becomes the view, 301 in DisplayWidth the
        // layout, 2 in Description the selection type and 9 in the lookup values the maximum to
        // check. The message caption "Znesek" names the field for that check.
        const IXMLUserInputSpec s = m.UserInputSpec();
        s.Set_FieldCaption(QStringLiteral("Izbor"));
        s.Set_Title(QStringLiteral("Naslov"));
        s.Set_SubTitle(QStringLiteral("a/NL/b"));
        s.Set_ksSfkId(300);
        s.Set_DisplayWidth(301);
        s.Set_PickValues(QStringLiteral("500"));
        s.Set_PickList(QStringLiteral("ni"));
        s.Set_PrefixKey(QStringLiteral("custom"));
        s.Set_EditMask(QStringLiteral("0"));
        s.Set_Description(QStringLiteral("2"));
        s.Set_Lookup_SQLFilter_FieldValues(QStringLiteral("9"));
        s.Set_ksViewSpecId(0);
        s.Set_Value(QStringLiteral("cGFja2V0"));
        s.Set_TextAfter(QStringLiteral("F=1"));
        // The function plays the user: it changes packet, selection and filters in each case,
        // whatever the result. What comes back in the message therefore depends on the result code
        // and not on whether something was changed.
        TRegisteredWindow<IDataSetWizardForm, TFakeDataSetWizard> wizard{
                &TWizardWindows::DataSetWizardForm, [&](TFakeDataSetWizard &w) {
                    w.Packet = "edited";
                    w.Selected = QStringLiteral("7;8");
                    w.AppliedFilters = QStringLiteral("F=2");
                    return k.result;
                }};
        Run();
        // Read after the run, since the wizard's state is kept in Seen once the window has done
        // its work.
        const TFakeDataSetWizard &w = wizard.Seen;
        EXPECT_EQ(w.Wizard.FormCaption, QStringLiteral("Izbor"));
        EXPECT_EQ(w.Wizard.SubTitle, QStringLiteral("a\r\nb"));
        EXPECT_EQ(w.ksViewId, 300);
        EXPECT_EQ(w.ksLayoutId, 301);
        EXPECT_EQ(w.CustomData, QStringLiteral("custom"));
        EXPECT_FALSE(w.SimpleFilterVisible);
        EXPECT_TRUE(w.CommonPanelVisible);
        EXPECT_FALSE(w.Wizard.CancelVisible);
        EXPECT_FALSE(w.Wizard.SystemMenu);
        EXPECT_EQ(w.NoBtns, k.type == 51);
        EXPECT_EQ(w.MultiSelectType, 2);
        EXPECT_EQ(w.CheckMaxValue, 9);
        EXPECT_EQ(w.CheckMaxValueFieldName, QStringLiteral("Znesek"));
        EXPECT_EQ(w.MaxValueCalc, 1);
        EXPECT_EQ(w.Height, 0);
        EXPECT_EQ(Msg(0).ChildValue("AnswerCode"), QString::fromLatin1(k.answer));
        EXPECT_EQ(repeat, k.repeats);
        EXPECT_TRUE(Handled(Msg(0)));
        EXPECT_EQ(s.Value().isEmpty(), !k.packetBack);
        // PrefixKey carries the custom data to the wizard and the selection back. After Next it
        // holds "7;8"; otherwise it is emptied, so "custom" does not go out again.
        EXPECT_EQ(s.PrefixKey(), k.packetBack ? QStringLiteral("7;8") : QString());
        // Filters have their own rule: Refresh and Back return the new "F=2" as well as Next, and
        // Cancel alone leaves "F=1" as it was sent.
        EXPECT_EQ(s.TextAfter(), k.result == mrCancel ? QStringLiteral("F=1") : QStringLiteral("F=2"));
        EXPECT_TRUE(s.Title().isEmpty());
    }
}

TEST_F(GridFormReplies, DataSetWizardCancelWithErrLevelStops)
{
    Add(26, 1);
    // Unlike in the modal form cases, this message starts unhandled. It must still be unhandled at
    // the end, which shows that the cancel stopped the reply before reaching it.
    Add(5, 0, QStringLiteral("later"));
    TRegisteredWindow<IDataSetWizardForm, TFakeDataSetWizard> wizard{&TWizardWindows::DataSetWizardForm,
                                                                     [](TFakeDataSetWizard &) { return int(mrCancel); }};
    EXPECT_FALSE(Run());
    EXPECT_FALSE(repeat);
    EXPECT_FALSE(Handled(Msg(1)));
    EXPECT_TRUE(dialogs.Shown().empty());
}

// ---- 31, 35 ---------------------------------------------------------------------------------------------

TEST_F(GridFormReplies, DiallingWithdrawsTheRepeat)
{
    // A question answered with Yes asks for a repeat, as the next test shows. Here a dial message
    // follows in the same reply and `repeat` ends up false, while the answer "0" for No stays in
    // the question.
    Add(35, 0, QStringLiteral("Vprašanje"));
    Add(31, 0, QString());
    // The answers are used in the order in which the boxes appear: first the question, then the
    // notice about the missing number. The empty caption of the dial message is what leads to that
    // notice.
    dialogs.AnswerMessageBox(IDNO);
    dialogs.AnswerMessageBox(IDOK); // nobody to dial
    EXPECT_TRUE(Run());
    EXPECT_FALSE(repeat);
    ASSERT_EQ(dialogs.Shown().size(), 2u);
    EXPECT_EQ(dialogs.Shown()[1].Text, QStringLiteral("Klicoči nima navedene telefonske številke."));
    EXPECT_EQ(Msg(0).ChildValue("AnswerCode"), QStringLiteral("0"));
    EXPECT_TRUE(Handled(Msg(1)));
}

TEST_F(GridFormReplies, QuestionWithYesAsDefault)
{
    Add(35, 0, QStringLiteral("Res?"));
    dialogs.AnswerMessageBoxDefault();
    EXPECT_TRUE(Run());
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].DefaultButton, IDYES);
    EXPECT_EQ(Msg(0).ChildValue("AnswerCode"), QStringLiteral("1"));
    EXPECT_TRUE(repeat);
    // The question's text is removed once it has been answered, while the answer code stays.
    EXPECT_TRUE(Msg(0).MsgCaption().isEmpty());

    // After an earlier failure of the same reply: not asked, not marked, no repeat.
    request.Body().ReconcileMessages().Clear();
    dialogs.ClearShown();
    // ErrLevel 1 makes the reply fail before the question's turn comes. The single queued answer
    // is for this error box, so a count of one shown box means that the question was not put.
    Add(0, 1, QStringLiteral("Napaka"));
    Add(35, 0, QStringLiteral("Res?"));
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_FALSE(Run());
    EXPECT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_FALSE(Handled(Msg(1)));
    EXPECT_FALSE(repeat);
}

// ---- 46, 56, 60, 61 -------------------------------------------------------------------------------------

TEST_F(GridFormReplies, CloseEditForm)
{
    auto *form = new TClientEdit;
    // Closing must not delete the form, because its result is read after the run and it is deleted
    // by hand at the end.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    // The caption holds NAME=value pairs, one per line. BTN picks the result, OK giving 1 and
    // Cancel giving 2. Without SAVEMSG=1 the form is told not to ask about unsaved changes.
    Add(46, 0, QStringLiteral("BTN=OK"));
    Run(form);
    EXPECT_EQ(form->ModalResult, 1);
    EXPECT_TRUE(form->DoNotAskToSaveChanges);
    // The form was closed, yet the message stays unmarked, so the mark cannot be used to tell
    // whether a type 46 message took effect.
    EXPECT_FALSE(Handled(Msg(0)));

    TClientEdit asking;
    request.Body().ReconcileMessages().Clear();
    Add(46, 0, QStringLiteral("SAVEMSG=1\r\nBTN=Cancel"));
    Run(&asking);
    EXPECT_EQ(asking.ModalResult, 2);
    EXPECT_FALSE(asking.DoNotAskToSaveChanges);

    // A grid frame's request: nothing happens.
    TGridFrame grid;
    request.Body().ReconcileMessages().Clear();
    Add(46, 0, QStringLiteral("BTN=OK"));
    Run(&grid);
    EXPECT_FALSE(Handled(Msg(0)));
    delete form;
}

TEST_F(GridFormReplies, RefreshFrameByGridType)
{
    TGlavni screen;
    // These two flags set the roles that the cases rely on: the master frame counts as a master
    // view, and the sub-detail frame does not count as a detail view.
    screen.MasterFrame->IsMasterView = true;
    screen.SubDetailFrame->IsDetailView = false;
    // Only a shown frame is refreshed.
    screen.show();
    // A widget is visible only if its whole chain of parents is, so each parent up to the screen
    // is shown as well, in case one was hidden explicitly.
    for (TGridFrame *f : {screen.MasterFrame, screen.DetailFrame, screen.SubDetailFrame})
        for (QWidget *w = f; w && w != &screen; w = w->parentWidget())
            w->show();
    struct Case
    {
        const char *caption;
        TGridFrame *sender;
        TGridFrame *refreshed;
    };
    // The target depends on the sender as well as on GRIDTYPE. CHILD goes from the master to the
    // detail but finds nothing below the sub-detail. Without GRIDTYPE the sender itself is
    // refreshed, while "current" in lower case refreshes none of the three.
    const Case cases[] = {
            {"GRIDTYPE=CHILD\r\nIMMEDIATE=1", screen.MasterFrame, screen.DetailFrame},
            {"GRIDTYPE=CHILD\r\nIMMEDIATE=1", screen.SubDetailFrame, nullptr},
            {"GRIDTYPE=MASTER\r\nIMMEDIATE=1", screen.DetailFrame, screen.MasterFrame},
            {"GRIDTYPE=SUBDETAIL\r\nIMMEDIATE=1", screen.MasterFrame, screen.SubDetailFrame},
            {"IMMEDIATE=1", screen.DetailFrame, screen.DetailFrame},
            {"GRIDTYPE=current\r\nIMMEDIATE=1", screen.DetailFrame, nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.caption);
        // Cleared on all three frames, so each case can demand exactly one refresh on the expected
        // frame and none on the others.
        for (TGridFrame *f : {screen.MasterFrame, screen.DetailFrame, screen.SubDetailFrame})
            f->RefreshCalls.clear();
        request.Body().ReconcileMessages().Clear();
        Add(56, 0, QString::fromLatin1(k.caption));
        Run(k.sender);
        for (TGridFrame *f : {screen.MasterFrame, screen.DetailFrame, screen.SubDetailFrame})
            EXPECT_EQ(f->RefreshCalls.size(), f == k.refreshed ? 1u : 0u) << f->objectName().toStdString();
        // The mark is set even in the two cases where no frame is refreshed.
        EXPECT_TRUE(Handled(Msg(0)));
        // IMMEDIATE=1 does the work during the run, so no frame may be left waiting for
        // CheckAndRefreshFrame.
        EXPECT_EQ(dm->RefreshFrame, nullptr);
    }
}

TEST_F(GridFormReplies, RefreshFrameLaterOnItsRecord)
{
    QWidget window;
    TRecordingFrame grid;
    // Only a shown frame in a shown window is refreshed.
    grid.setParent(&window);
    // The grid gets its parent before this call, because a child added to a window that is already
    // visible stays hidden until it is shown itself.
    window.show();
    // Without IMMEDIATE=1 the run just notes the frame and the record number. The refresh comes
    // with CheckAndRefreshFrame, which passes 42 on as the position and then forgets the frame, so
    // a second call does nothing.
    Add(56, 0, QStringLiteral("POSITIONID=42"));
    Run(&grid);
    EXPECT_EQ(dm->RefreshFrame, &grid);
    EXPECT_EQ(dm->RefreshFrame_PositionId, 42);
    EXPECT_TRUE(grid.Positions.isEmpty());
    dm->CheckAndRefreshFrame();
    EXPECT_EQ(grid.Positions, QList<int>{42});
    EXPECT_EQ(dm->RefreshFrame, nullptr);
    dm->CheckAndRefreshFrame();
    EXPECT_EQ(grid.Positions.size(), 1);

    // Silent: unmarked, nothing named.
    request.Body().ReconcileMessages().Clear();
    Add(56, 1, QStringLiteral("POSITIONID=x"));
    EXPECT_FALSE(Run(&grid, true));
    EXPECT_FALSE(Handled(Msg(0)));
    EXPECT_EQ(dm->RefreshFrame, nullptr);
}

TEST_F(GridFormReplies, QueuedActivitiesAndThePdfTab)
{
    TGridFrame grid;
    TClientEdit form;
    // An edit form has no grid of its own here; the activity in the second part is queued for the
    // grid the form was opened from.
    form.SenderForm = &grid;
    const IXMLReconcileMessages onDetail = Add(60);
    onDetail.Set_ID(9);
    // With Title "1" nothing is queued for this sender, though the message is marked as handled.
    // Without it, the same form as sender leads to an entry for the grid.
    onDetail.UserInputSpec().Set_Title(QStringLiteral("1"));
    Run(&form);
    EXPECT_TRUE(dm->ExecuteGridActionList.empty());
    EXPECT_TRUE(Handled(Msg(0)));

    request.Body().ReconcileMessages().Clear();
    const IXMLReconcileMessages onSender = Add(60);
    onSender.Set_ID(10);
    onSender.UserInputSpec().Set_FieldCaption(QStringLiteral("P=1"));
    Add(61);
    Run(&form);
    // Queued, not carried out: the entry keeps the action number from ID, the parameters from
    // FieldCaption and the grid as target.
    ASSERT_EQ(dm->ExecuteGridActionList.size(), 1u);
    EXPECT_EQ(dm->ExecuteGridActionList[0].ActionId, 10);
    EXPECT_EQ(dm->ExecuteGridActionList[0].Params, QStringLiteral("P=1"));
    EXPECT_EQ(dm->ExecuteGridActionList[0].Target, &grid);
    EXPECT_TRUE(form.RefreshPDFTab);
}

// ---- 67 -------------------------------------------------------------------------------------------------

class HiddenPageReplies : public GridFormReplies
{
protected:
    // Hidden pages need a net client. The last test uses the base fixture, which has none, and
    // expects the run to throw.
    HiddenPageReplies() { dm->NetClient = std::make_unique<TNetClient>(nullptr, QStringLiteral(QUELLITH_DIR)); }
};

TEST_F(HiddenPageReplies, ThePagesColumnsComeBackOnceEach)
{
    int formId = 0;
    QString url;
    // Takes the place of the page: it gets the caption's pairs as `in`, fills `out` and returns
    // how the page ended. 1 means completed; the next test returns 2 for a page that did not. The
    // captured variables must outlive Run, which they do as locals of the test.
    dm->HiddenAppPageStep = [&](int ksFormId, const QString &Url, TNetDataSet *in, TNetDataSet *out) {
        formId = ksFormId;
        url = Url;
        EXPECT_EQ(in->FindField(QStringLiteral("A"))->AsString(), QStringLiteral("1"));
        // "B=" has to arrive as a field with an empty value. If it were dropped, the answer could
        // not list it again.
        EXPECT_EQ(in->FindField(QStringLiteral("B"))->AsString(), QString());
        // The columns must exist before Append creates the row that their values go into.
        out->Fields().Add(QStringLiteral("A"));
        out->Fields().Add(QStringLiteral("Nov"));
        out->Append();
        out->FieldByName(QStringLiteral("A"))->SetAsString(QStringLiteral("2"));
        out->FieldByName(QStringLiteral("Nov"))->SetAsString(QStringLiteral("x"));
        return 1;
    };
    const IXMLReconcileMessages m = Add(67, 0, QStringLiteral("A=1;B="));
    // HashToSign names the page, either by form number or by address. A positive number such as
    // "12" arrives as the form number.
    m.Set_HashToSign(QStringLiteral("-1"));
    EXPECT_TRUE(Run());
    // The number -1 is a page address.
    EXPECT_EQ(formId, -1);
    EXPECT_EQ(url, QStringLiteral("-1"));
    // Input and output are merged by name. A takes the page's 2 in place of 1, B keeps its empty
    // value because the page did not return it, and the new column Nov follows at the end.
    EXPECT_EQ(Msg(0).AnswerCode(), QStringLiteral("A=2;B=;Nov=x"));
    EXPECT_TRUE(Handled(Msg(0)));
    EXPECT_TRUE(repeat);
}

TEST_F(HiddenPageReplies, APageThatDoesNotCompleteFailsTheResult)
{
    dm->HiddenAppPageStep = [](int ksFormId, const QString &, TNetDataSet *, TNetDataSet *) {
        EXPECT_EQ(ksFormId, 12);
        return 2;
    };
    Add(67, 0, QStringLiteral("A=1")).Set_HashToSign(QStringLiteral("12"));
    const IXMLReconcileMessages later = Add(5, 0, QStringLiteral("naprej"));
    later.Set_Handled(true);
    EXPECT_FALSE(Run());
    EXPECT_TRUE(Handled(Msg(0)));
    EXPECT_FALSE(repeat);
    // A failed page must leave no answer behind, although the message itself is marked as handled.
    EXPECT_TRUE(Msg(0).AnswerCode().isEmpty());
}

TEST_F(GridFormReplies, AHiddenPageNeedsTheWebApplicationSession)
{
    Add(67, 0, QStringLiteral("A=1")).Set_HashToSign(QStringLiteral("page.html"));
    EXPECT_THROW(Run(), std::exception);
}

} // namespace
