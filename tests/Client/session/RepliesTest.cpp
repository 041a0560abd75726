// The reply interpreter on reply documents built here: what it shows (the dialog service and the wizard
// fakes answer) and what the document holds afterwards.
#include "Client/session/TksDM.h"
#include "Client/session/TksDMReplySteps.h"
#include "Client/session/kSessionControls.h"
#include "Client/helpers/kDateHelpers.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/ui/Screen.h"
#include "Platform/xml/XMLDocument.h"

#include "tests/Client/helpers/WizardFakes.h"
#include "tests/Client/session/SessionTablesFixture.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <deque>

namespace {

// Builds a reply document message by message, lets the interpreter walk through it and then reads
// the answers it wrote into those same messages. A test adds messages with Add or Page, prepares
// the dialog and wizard answers in the order they will be asked for, calls Run, and checks its
// result, the repeat flag and the messages by index. Within one test the document is reused, so a
// new case starts by clearing the messages.
class Replies : public SessionTablesTest
{
protected:
    Replies() { request = GetRequest(doc); }
    // Edit forms left open as top-level windows would outlive the test and show up in the next
    // one. topLevelWidgets() returns a list of its own, so deleting while looping does not disturb
    // the loop.
    ~Replies() override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (dynamic_cast<IksEditForm *>(w))
                delete w;
    }

    // The order of the calls is the order of the walk and the index for Msg(). The returned object
    // refers to the message in the document, so values set on it later are seen by the
    // interpreter.
    IXMLReconcileMessages Add(int type, int errLevel = 0, const QString &caption = QStringLiteral("besedilo"))
    {
        const IXMLReconcileMessages m = request.Body().ReconcileMessages().Add();
        m.Set_MsgType(type);
        m.Set_ErrLevel(errLevel);
        m.Set_MsgCaption(caption);
        return m;
    }
    // An input page (type 8) of a field kind with a default value.
    IXMLReconcileMessages Page(const QString &code, const QString &value, int sfk = 1)
    {
        const IXMLReconcileMessages m = Add(8, 0, QStringLiteral("stran ") + code);
        // The caption "stran A" and the title "Naslov A" differ, so a check can tell which of the
        // two was kept, shown or emptied.
        m.Set_MsgCode(code);
        m.UserInputSpec().Set_ksSfkId(sfk);
        m.UserInputSpec().Set_Value(value);
        m.UserInputSpec().Set_Title(QStringLiteral("Naslov ") + code);
        return m;
    }
    // Looks the message up again at each call, so it stays usable after the messages were cleared
    // and filled anew.
    IXMLReconcileMessages Msg(int i) const { return request.Body().ReconcileMessages()[i]; }

    // Clears the collected text but leaves repeat as the last run set it. A test that runs twice
    // thereby also checks that the interpreter sets the flag back to false.
    bool Run(bool silent = false)
    {
        all.clear();
        return dm->kHandleError(nullptr, QStringLiteral("§§"), request, silent, all, repeat);
    }

    // Declared before request, so it is destroyed after it; the request is built on this document.
    TXMLDocument doc;
    IXMLRequest request;
    QString all;
    bool repeat = false;
};

// The input wizard answers from a script: per page shown, the value typed and the button pressed; the
// default values it was shown are kept.
struct TScriptedInput
{
    // Value typed and button pressed, one pair per page shown. A null value leaves the page's
    // default as it is; mrNo is the Back button.
    std::deque<std::pair<QString, int>> script;
    QStringList shownValues, shownTitles;
    // The handler captures this, so the object has to stay where it was created. Tests make a new
    // one per block to start with empty lists.
    TRegisteredWindow<IInputWizard> window{&TWizardWindows::InputWizard, [this](TFakeWindow<IInputWizard> &w) {
                                               // Noted before the script changes the value, so
                                               // shownValues holds what the page offered and not
                                               // what was typed.
                                               shownValues << w.Value;
                                               shownTitles << w.Wizard.Title;
                                               // A page too many is reported as a failure and
                                               // cancelled, so the walk gets a usable answer and
                                               // the test can finish.
                                               if (script.empty()) {
                                                   ADD_FAILURE() << "an input page more than scripted";
                                                   return int(mrCancel);
                                               }
                                               const auto [value, result] = script.front();
                                               script.pop_front();
                                               // isNull, not isEmpty: an empty but non-null text in
                                               // the script would clear the field.
                                               if (!value.isNull())
                                                   w.Value = value;
                                               return result;
                                           }};
};

// A message without the Handled element counts as not handled.
bool ReplyHandled(const IXMLReconcileMessages &m) { return m.ChildValueAsBoolean("Handled", false); }

} // namespace

// ---- the walk ------------------------------------------------------------------------------------------

TEST_F(Replies, AllHandledShowsNothingAndNudgesTheMainWindow)
{
    // Although this message has ErrLevel 1, it no longer makes the run fail, because it was
    // handled before.
    Add(1, 1).Set_Handled(true);
    Add(5, 0).Set_Handled(true);
    int nudges = 0;
    dm->NudgeMainStartTimer = [&] { ++nudges; };
    EXPECT_TRUE(Run());
    EXPECT_FALSE(repeat);
    EXPECT_EQ(nudges, 1);
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(Replies, ValueInputOfALookupKindWithoutKeyLengthIsTheDropDownInput)
{
    // Of these key lengths only "0" leads to the drop-down. An empty, a non-numeric and a positive
    // one all open the ordinary input wizard.
    const struct
    {
        const char *keyLength;
        bool dropDown;
    } cases[] = {{"0", true}, {"", false}, {"x", false}, {"3", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keyLength);
        // The row's id 77 is the field kind given to the page below, so the interpreter finds this
        // table entry for it.
        FillTable(dm->ksSfkCDS.get(), QStringLiteral("ksSfkId:i;TableName:s;KeyLength:s"),
                  {{77, "kpPartner", c.keyLength}});
        TScriptedInput input;
        request.Body().ReconcileMessages().Clear();
        Page(QStringLiteral("P"), QStringLiteral("x"), 77);
        // For the drop-down the script stays empty, so a wizard opened by mistake would be
        // reported.
        if (!c.dropDown)
            input.script.push_back({QStringLiteral("y"), mrOk});
        Run();
        EXPECT_EQ(input.window.Made, c.dropDown ? 0 : 1);
        // No chooser serves the drop-down here, so nothing is chosen: the answer of a cancelled input.
        EXPECT_EQ(Msg(0).ChildValue("AnswerCode"), c.dropDown ? QStringLiteral("2") : QStringLiteral("1"));
    }
}

TEST_F(Replies, BackOnAnInputPageShowsTheBoxBeforeItAgain)
{
    TScriptedInput input;
    Add(2, 0, QStringLiteral("Obvestilo pred vnosom"));
    Page(QStringLiteral("A"), QStringLiteral("1"));
    dialogs.AnswerMessageBox(IDOK);
    // The sequence is: box OK, page offers "1", the user types "2" and goes Back, box OK again,
    // page offers "2", the user types "3" and presses OK. Hence two boxes and two pages.
    input.script = {{QStringLiteral("2"), mrNo}, {QStringLiteral("3"), mrOk}};
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_TRUE(Run());
    ASSERT_EQ(dialogs.Shown().size(), 2u);
    EXPECT_EQ(dialogs.Shown()[1].Icon, TMessageIcon::Information); // its caption went with the first showing
    // What was typed before Back is kept as the new default of the page.
    EXPECT_EQ(input.shownValues, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(Msg(1).UserInputSpec().Value(), QStringLiteral("3"));
    EXPECT_TRUE(repeat);
}

// A reply that is sent again ends the interpretation there: the main window is nudged after the last pass.
TEST_F(Replies, ARepeatDoesNotNudgeTheMainWindow)
{
    TScriptedInput input;
    Page(QStringLiteral("A"), QStringLiteral("1"));
    input.script = {{QStringLiteral("2"), mrOk}};
    int nudges = 0;
    dm->NudgeMainStartTimer = [&] { ++nudges; };
    Run();
    EXPECT_TRUE(repeat);
    EXPECT_EQ(nudges, 0);
}

TEST_F(Replies, TypesWithoutAStepShowTheirTextAndAnswerNothing)
{
    // These types get the error icon even though their ErrLevel is 0, and the run still succeeds.
    for (int type : {33, 36, 43, 45}) {
        SCOPED_TRACE(type);
        request.Body().ReconcileMessages().Clear();
        Add(type, 0, QStringLiteral("tip"));
        dialogs.AnswerMessageBox(IDOK);
        EXPECT_TRUE(Run());
        EXPECT_EQ(dialogs.Last().Icon, TMessageIcon::Error);
        EXPECT_EQ(Msg(0).ChildValue("AnswerCode"), QString());
        EXPECT_TRUE(ReplyHandled(Msg(0)));
        EXPECT_FALSE(repeat);
    }
}

TEST_F(Replies, AStepThatRaisesPutsTheCursorBack)
{
    Add(2, 0, QStringLiteral("prej"));
    const IXMLReconcileMessages text = Add(9);
    text.UserInputSpec().Set_Value(QStringLiteral("besedilo"));
    // The type 9 step needs a number in PrefixKey, so this text makes it throw after the box of
    // the first message was already answered.
    text.UserInputSpec().Set_PrefixKey(QStringLiteral("ni število"));
    dialogs.AnswerMessageBox(IDOK); // the box sets the default cursor
    // Differs from the default cursor that the box sets, so finding the hourglass afterwards
    // proves that it was put back and not merely left alone.
    SetScreenCursor(crHourGlass);
    EXPECT_THROW(Run(), std::exception);
    EXPECT_EQ(ScreenCursor(), crHourGlass);
    EXPECT_FALSE(dm->AutoRefreshForbidden);
    EXPECT_TRUE(ReplyHandled(Msg(0))); // what was written before stays
    // The screen cursor is shared by the whole program, so it is reset for the tests that follow.
    SetScreenCursor(crDefault);
}

TEST(ReplyRoutines, MessageValueByCodeAndPenStyles)
{
    TXMLDocument doc;
    const IXMLRequest request = GetRequest(doc);
    for (const char *code : {"a", "B", "a"}) {
        const IXMLReconcileMessages m = request.Body().ReconcileMessages().Add();
        m.Set_MsgCode(QString::fromLatin1(code));
        // The count is taken after the message was added, so the three values are v1, v2 and v3.
        m.UserInputSpec().Set_Value(QStringLiteral("v") + QString::number(request.Body().ReconcileMessages().Count()));
    }
    EXPECT_EQ(FindMessageValueByCode(request, QStringLiteral("a")), QStringLiteral("v1")); // the first
    EXPECT_EQ(FindMessageValueByCode(request, QStringLiteral("b")), QString());            // case-sensitive
    // A name that matches no style gives 2, and so does "solid", since upper and lower case are
    // told apart.
    const std::pair<const char *, int> styles[] = {{"Solid", 0}, {"Dash", 1}, {"DashDotDot", 4}, {"Alternate", 8},
                                                   {"solid", 2}, {"", 2}};
    for (const auto &[name, style] : styles)
        EXPECT_EQ(PenStyleFromName(QString::fromLatin1(name)), style) << name;
}

// ---- boxes, questions, session prompts -----------------------------------------------------------------

TEST_F(Replies, BoxAndQuestionAnswersAsTheSummarySays)
{
    // box: the button the user presses (0: nothing shown); expected AnswerCode ("" none), Handled, caption
    // kept, repeat, result.
    const struct
    {
        // As an example, {5, 1, false, IDNO, "0", true, false, false, false}: a type 5 question
        // with ErrLevel 1 answered No stores "0", is handled, loses its caption, asks for no
        // repeat and fails the run. The same No to type 6 is sent back to the server, and the run
        // succeeds.
        int type, errLevel;
        bool silent;
        int box;
        const char *answer;
        // In these rows the caption stays in silent mode and for types 7 and 49, which show
        // nothing. A box shown in normal mode empties it, so the text does not travel back with
        // the answer.
        bool handled, captionKept, repeat, result;
    } rows[] = {
            {1, 1, false, IDOK, "", true, false, false, false},
            {1, 0, true, 0, "", false, true, false, true},
            {2, 2, false, IDOK, "", true, false, true, true},
            {3, 1, true, 0, "", false, true, false, false},
            {4, 0, false, IDOK, "", true, false, false, true},
            {5, 0, false, IDYES, "1", true, false, true, true},
            {5, 1, false, IDNO, "0", true, false, false, false},
            {5, 0, true, IDYES, "1", false, true, true, true}, // asked also in silent mode
            {64, 1, false, IDYES, "1", true, false, true, true},
            {6, 1, false, IDNO, "0", true, false, true, true},
            {7, 1, false, 0, "", true, true, false, false},
            {49, 0, false, 0, "", true, true, false, true},
            {12, 0, false, IDNO, "0", true, false, true, true},
            {12, 1, false, IDCANCEL, "2", true, false, false, false},
            {12, 0, false, IDCANCEL, "2", true, false, false, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.type << " level " << r.errLevel << " silent " << r.silent);
        request.Body().ReconcileMessages().Clear();
        Add(r.type, r.errLevel, QStringLiteral("Vprašanje"));
        dialogs.ClearShown();
        // An answer is prepared only where a box is expected; the count of shown dialogs at the
        // end of the loop checks the rows without one.
        if (r.box)
            dialogs.AnswerMessageBox(r.box);
        EXPECT_EQ(Run(r.silent), r.result);
        EXPECT_EQ(Msg(0).ChildValue("AnswerCode"), QString::fromLatin1(r.answer));
        EXPECT_EQ(ReplyHandled(Msg(0)), r.handled);
        EXPECT_EQ(Msg(0).ChildValue("MsgCaption").isEmpty(), !r.captionKept);
        EXPECT_EQ(repeat, r.repeat);
        EXPECT_EQ(dialogs.Shown().size(), r.box ? 1u : 0u);
    }
}

TEST_F(Replies, QuestionDefaultsAndTheEmptyQuestion)
{
    // The button the box offers as its default: No for types 5 and 6, Yes for 64 and 12.
    // AnswerMessageBoxDefault presses it, so the stored AnswerCode tells which one it was.
    const std::pair<int, int> defaults[] = {{5, IDNO}, {64, IDYES}, {6, IDNO}, {12, IDYES}};
    for (const auto &[type, button] : defaults) {
        SCOPED_TRACE(type);
        request.Body().ReconcileMessages().Clear();
        // With an empty caption types 5, 64 and 6 fall back to the standard question about
        // deleting the record.
        Add(type, 0, type == 12 ? QStringLiteral("a/NL/b") : QString());
        dialogs.AnswerMessageBoxDefault();
        Run();
        EXPECT_EQ(Msg(0).ChildValue("AnswerCode"), button == IDYES ? QStringLiteral("1") : QStringLiteral("0"));
        if (type != 12)
            EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Res brišete ta zapis?"));
        else
            EXPECT_EQ(dialogs.Last().Text, QStringLiteral("a/NL/b")); // type 12 does not decode "/NL/"
    }
}

TEST_F(Replies, AFailureSkipsLaterQuestionsAndANoWithdrawsTheRepeat)
{
    // ErrLevel 1 in a shown message marks a failure, after which the question behind it is neither
    // shown nor marked as handled.
    Add(1, 1, QStringLiteral("Napaka"));
    Add(5, 0, QStringLiteral("Nadaljujem?"));
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_FALSE(Run());
    EXPECT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_FALSE(ReplyHandled(Msg(1)));
    EXPECT_FALSE(repeat);

    request.Body().ReconcileMessages().Clear();
    // The No to type 6 alone would send the reply again. The No to the type 5 question with
    // ErrLevel 1 then withdraws that repeat and ends the walk before the third message.
    Add(6, 0, QStringLiteral("Potrdim?"));
    Add(5, 1, QStringLiteral("Res?"));
    Add(2, 0, QStringLiteral("nikoli"));
    dialogs.ClearShown();
    dialogs.AnswerMessageBox(IDNO);
    dialogs.AnswerMessageBox(IDNO);
    EXPECT_FALSE(Run());
    EXPECT_FALSE(repeat);
    EXPECT_EQ(dialogs.Shown().size(), 2u);
    EXPECT_FALSE(ReplyHandled(Msg(2))); // not looked at
}

TEST_F(Replies, AFourEyesRequestKeepsTheAnsweredTexts)
{
    // With send type 2 the captions and the title stay in the document; in other requests they are
    // emptied once answered.
    request.Body().Set_RequestSendType(2);
    Add(5, 0, QStringLiteral("Vprašanje"));
    const IXMLReconcileMessages page = Page(QStringLiteral("A"), QStringLiteral("1"));
    TScriptedInput input;
    dialogs.AnswerMessageBox(IDYES);
    // Back on the page returns to the question, so the question needs a second Yes and the page a
    // second answer.
    input.script = {{QStringLiteral("2"), mrNo}};
    input.script.push_back({QStringLiteral("2"), mrOk});
    dialogs.AnswerMessageBox(IDYES);
    Run();
    EXPECT_EQ(Msg(0).MsgCaption(), QStringLiteral("Vprašanje"));
    EXPECT_EQ(page.MsgCaption(), QStringLiteral("stran A"));
    EXPECT_EQ(page.UserInputSpec().Title(), QStringLiteral("Naslov A"));
}

TEST_F(Replies, SigningAsksFirstAndNeedsVerifiedTls)
{
    QStringList signedHashes;
    // Replaces the real signing: notes which certificate was asked to sign which hash, and returns
    // a fixed text that must turn up as SignedHash.
    dm->SignHashStep = [&](const QString &thumbprint, const QString &hash) {
        signedHashes << thumbprint + QLatin1Char(':') + hash;
        return QStringLiteral("podpis");
    };
    dm->SelectedCertificateThumbprint = QStringLiteral("AB12");
    // without a hash: nothing asked or signed, still repeated
    Add(17, 0, QString());
    EXPECT_TRUE(Run());
    EXPECT_TRUE(repeat);
    EXPECT_TRUE(dialogs.Shown().empty());

    // A signature needs both a Yes and an https address. Without https a Yes still answers "1",
    // but nothing is signed and SignedHash stays empty.
    const struct
    {
        bool tls;
        int answer;
        const char *code;
        bool signs;
    } cases[] = {{true, IDYES, "1", true}, {true, IDNO, "0", false}, {false, IDYES, "1", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        dm->CallNewSrv = true;
        dm->ServerURL = c.tls ? QStringLiteral("https://web.sorvel.si/app") : QStringLiteral("http://web.sorvel.si/app");
        request.Body().ReconcileMessages().Clear();
        Add(17, 0, QString()).Set_HashToSign(QStringLiteral("H1"));
        signedHashes.clear();
        dialogs.ClearShown();
        dialogs.AnswerMessageBox(c.answer);
        // Yes over plain http opens a second box with the refusal, so it needs an answer of its
        // own.
        if (!c.tls && c.answer == IDYES)
            dialogs.AnswerMessageBox(IDOK); // the refusal
        EXPECT_TRUE(Run());
        // The question is entry 0 in every case; the last entry would be the refusal in the http
        // case.
        EXPECT_TRUE(dialogs.Shown()[0].Text.contains(QStringLiteral("a value from the server")));
        EXPECT_EQ(Msg(0).ChildValue("AnswerCode"), QString::fromLatin1(c.code));
        EXPECT_EQ(signedHashes, c.signs ? QStringList{QStringLiteral("AB12:H1")} : QStringList());
        EXPECT_EQ(Msg(0).ChildValue("SignedHash"), c.signs ? QStringLiteral("podpis") : QString());
        EXPECT_TRUE(repeat);
    }
    // a question answered yes signs too
    request.Body().ReconcileMessages().Clear();
    // A hash on an ordinary type 5 question is signed after a Yes just as for type 17.
    Add(5, 0, QStringLiteral("Podpišem?")).Set_HashToSign(QStringLiteral("H2"));
    signedHashes.clear();
    // The last case above left a plain http address, with which nothing would be signed.
    dm->ServerURL = QStringLiteral("https://web.sorvel.si/app");
    dialogs.AnswerMessageBox(IDYES);
    Run();
    EXPECT_EQ(signedHashes, QStringList{QStringLiteral("AB12:H2")});
}

TEST_F(Replies, PasswordAndLogInPrompts)
{
    QStringList asked;
    bool confirm = false;
    // Captures confirm by reference, so the test switches between cancelling and confirming
    // without replacing the function.
    dm->ChangePasswordForm = [&](const QString &user) {
        asked << user;
        return confirm;
    };
    request.Body().Set_LoginUsername(QStringLiteral("ana"));
    // Cancelled with ErrLevel 1: the answer is "0", the run fails and the message behind it is not
    // reached. The user name comes from the request's LoginUsername.
    Add(13, 1);
    Add(2, 0, QStringLiteral("nikoli"));
    EXPECT_FALSE(Run());
    EXPECT_EQ(asked, QStringList{QStringLiteral("ana")});
    EXPECT_EQ(Msg(0).ChildValue("AnswerCode"), QStringLiteral("0"));
    EXPECT_FALSE(ReplyHandled(Msg(1))); // stopped
    confirm = true;
    request.Body().ReconcileMessages().Clear();
    Add(13, 0);
    EXPECT_TRUE(Run());
    EXPECT_TRUE(repeat);

    // the log-in again: cancelled with ErrLevel 0 the walk goes on without a repeat
    dm->RepeatLoginForm = [] { return false; };
    request.Body().ReconcileMessages().Clear();
    Add(14, 0);
    Add(2, 0, QStringLiteral("naprej"));
    EXPECT_TRUE(Run(true));
    EXPECT_TRUE(ReplyHandled(Msg(0))); // also in silent mode
    EXPECT_FALSE(repeat);
    dm->RepeatLoginForm = [] { return true; };
    // Stands for the session a new log-in would bring. It must be copied into the request, or the
    // repeat would go out under the lost session.
    dm->kuaSessionId = 4321;
    request.Body().ReconcileMessages().Clear();
    Add(14, 1);
    EXPECT_TRUE(Run());
    EXPECT_TRUE(repeat);
    EXPECT_EQ(request.Body().kuaSessionId(), 4321);
}

// ---- inputs, texts, edit forms ---------------------------------------------------------------------------

TEST_F(Replies, BackWalksThroughTheWizardPages)
{
    {
        SCOPED_TRACE("two pages");
        TScriptedInput input;
        Page(QStringLiteral("A"), QStringLiteral("a0"));
        Page(QStringLiteral("B"), QStringLiteral("b0"));
        // Page A offers a0 and gets a1; B offers b0, gets b1 and goes Back; A now offers a1 and
        // gets a2; B offers b1 and gets b2. Both pages keep what was last typed.
        input.script = {{QStringLiteral("a1"), mrOk}, {QStringLiteral("b1"), mrNo}, {QStringLiteral("a2"), mrOk},
                        {QStringLiteral("b2"), mrOk}};
        EXPECT_TRUE(Run());
        EXPECT_EQ(input.shownValues, (QStringList{QStringLiteral("a0"), QStringLiteral("b0"), QStringLiteral("a1"),
                                                  QStringLiteral("b1")}));
        EXPECT_EQ(Msg(0).UserInputSpec().Value(), QStringLiteral("a2"));
        EXPECT_EQ(Msg(1).UserInputSpec().Value(), QStringLiteral("b2"));
        EXPECT_EQ(Msg(0).AnswerCode(), QStringLiteral("1"));
        EXPECT_EQ(Msg(1).AnswerCode(), QStringLiteral("1"));
        EXPECT_TRUE(repeat);
        EXPECT_EQ(request.Body().ReconcileLevel(), 1);
    }
    {
        SCOPED_TRACE("three pages");
        request.Body().ReconcileMessages().Clear();
        TScriptedInput input;
        Page(QStringLiteral("A"), QStringLiteral("a"));
        Page(QStringLiteral("B"), QStringLiteral("b"));
        Page(QStringLiteral("C"), QStringLiteral("c"));
        // The null values leave the defaults alone, since this case is about the order of the
        // pages: OK, OK, Back, Back, OK, OK.
        input.script = {{QString(), mrOk}, {QString(), mrOk}, {QString(), mrNo}, {QString(), mrNo},
                        {QString(), mrOk}, {QString(), mrOk}};
        EXPECT_TRUE(Run());
        // Back twice from C, then OK on A goes on to C: B is still handled
        EXPECT_EQ(input.shownTitles, (QStringList{QStringLiteral("Naslov A"), QStringLiteral("Naslov B"),
                                                  QStringLiteral("Naslov C"), QStringLiteral("Naslov B"),
                                                  QStringLiteral("Naslov A"), QStringLiteral("Naslov C")}));
        EXPECT_EQ(Msg(2).AnswerCode(), QStringLiteral("1"));
    }
    {
        SCOPED_TRACE("back on the first page");
        request.Body().ReconcileMessages().Clear();
        TScriptedInput input;
        Page(QStringLiteral("A"), QStringLiteral("a"));
        // With no page before it, Back becomes an answer: "0" is sent to the server, and the typed
        // "x" is dropped together with the title and the caption.
        input.script = {{QStringLiteral("x"), mrNo}};
        EXPECT_TRUE(Run());
        EXPECT_EQ(Msg(0).AnswerCode(), QStringLiteral("0"));
        EXPECT_TRUE(ReplyHandled(Msg(0)));
        EXPECT_EQ(Msg(0).UserInputSpec().Value(), QString());
        EXPECT_EQ(Msg(0).UserInputSpec().Title(), QString());
        EXPECT_EQ(Msg(0).MsgCaption(), QString());
        EXPECT_TRUE(repeat);
    }
}

TEST_F(Replies, InputAnswersCancelAndLineBreaks)
{
    TScriptedInput input;
    // a multi-line kind: "/NL/" in, line breaks shown, "/NL/" back
    Page(QStringLiteral("M"), QStringLiteral("ena/NL/dve"), 2);
    // The typed line break is stored as "/NL/", just as the stored one was shown as a line break,
    // so the document never gets a raw one from this field kind.
    input.script = {{QStringLiteral("tri\r\nštiri"), mrOk}};
    EXPECT_TRUE(Run());
    EXPECT_EQ(input.shownValues, QStringList{QStringLiteral("ena\r\ndve")});
    EXPECT_EQ(Msg(0).UserInputSpec().Value(), QStringLiteral("tri/NL/štiri"));

    // Cancel answers "2" at both levels. With ErrLevel 1 the run fails there and nothing is
    // repeated; with ErrLevel 0 the next message is still shown and the reply is sent again.
    const std::pair<int, bool> cancels[] = {{1, false}, {0, true}};
    for (const auto &[level, goesOn] : cancels) {
        SCOPED_TRACE(level);
        request.Body().ReconcileMessages().Clear();
        Page(QStringLiteral("A"), QStringLiteral("a")).Set_ErrLevel(level);
        Add(2, 0, QStringLiteral("po"));
        input.script = {{QString(), mrCancel}};
        if (goesOn)
            dialogs.AnswerMessageBox(IDOK);
        EXPECT_EQ(Run(), goesOn);
        EXPECT_EQ(Msg(0).AnswerCode(), QStringLiteral("2"));
        EXPECT_EQ(repeat, goesOn);
        EXPECT_EQ(ReplyHandled(Msg(1)), goesOn);
    }
}

TEST_F(Replies, ValueReferencesOfOtherMessages)
{
    const TDateTime march1 = EncodeDate(2026, 3, 1);
    // A default of the form [@@D+2] takes the value of the message with code D and adds the signed
    // offset. For kind 3 it counts days: 1 March 2026 plus 2 is 3 March. For kind 1 it is
    // arithmetic: 10 - 1 is 9, and the non-numeric "deset" counts as 0, giving -1. Without an
    // offset the text is copied as it is; an unknown code such as X gives an empty value.
    const struct
    {
        const char *reference;
        int sfk;
        QString referenced;
        QString expected;
    } cases[] = {
            {"[@@D+2]", 3, DateTimeToStoredText(false, false, march1),
             FormatStoredDateTime(true, false, true, TDateTime(march1.Value() + 2), false)},
            {"[@@D-1]", 1, QStringLiteral("10"), QStringLiteral("9")},
            {"[@@D-1]", 1, QStringLiteral("deset"), QStringLiteral("-1")},
            {"[@@D]", 3, QStringLiteral("20260301"), QStringLiteral("20260301")},
            {"[@@X+1]", 1, QStringLiteral("10"), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reference);
        request.Body().ReconcileMessages().Clear();
        // Type 7 opens no dialog, so it can carry the referenced value without needing an answer.
        const IXMLReconcileMessages referenced = Add(7);
        referenced.Set_MsgCode(QStringLiteral("D"));
        referenced.UserInputSpec().Set_Value(c.referenced);
        Page(QStringLiteral("P"), QString::fromLatin1(c.reference), c.sfk);
        TScriptedInput input;
        // Nothing is typed; what matters is the default the page was offered after the reference
        // was resolved.
        input.script = {{QString(), mrOk}};
        Run();
        EXPECT_EQ(input.shownValues, QStringList{c.expected});
    }
    // Pins the expected text of the first case to a literal, as that case computes it with the
    // formatter itself.
    EXPECT_EQ(FormatStoredDateTime(true, false, true, TDateTime(march1.Value() + 2), false),
              QStringLiteral("20260303 00:00"));
}

TEST_F(Replies, PickListsAndTexts)
{
    {
        SCOPED_TRACE("cancelled pick list");
        TRegisteredWindow<ISelectWizard> select(&TWizardWindows::SelectWizard,
                                                [](TFakeWindow<ISelectWizard> &) { return int(mrCancel); });
        const IXMLReconcileMessages m = Add(16);
        m.UserInputSpec().Set_PickList(QStringLiteral("Ena;Dve"));
        // Labels and values pair up by position, so the default "2" means the label "Dve".
        m.UserInputSpec().Set_PickValues(QStringLiteral("1;2"));
        m.UserInputSpec().Set_Value(QStringLiteral("2"));
        EXPECT_TRUE(Run());
        EXPECT_EQ(select.Seen.DefaultValue, QStringLiteral("2"));
        EXPECT_EQ(m.AnswerCode(), QStringLiteral("2"));
        // A cancelled pick list empties the default value as well, so "2" cannot be taken for the
        // user's choice.
        EXPECT_EQ(m.UserInputSpec().Value(), QString());
        EXPECT_TRUE(repeat);
    }
    {
        SCOPED_TRACE("texts");
        int shown = 0;
        // The window handler reads this by reference, so each row below sets the button before its
        // run.
        int answer = mrOk;
        TRegisteredWindow<IMemoWizard> memo(&TWizardWindows::MemoWizard, [&](TFakeWindow<IMemoWizard> &) {
            ++shown;
            return answer;
        });
        request.Body().ReconcileMessages().Clear();
        const IXMLReconcileMessages empty = Add(9);
        // PrefixKey has to hold a number even here, where the text is empty. The window is then
        // skipped, and the answer is that of a cancelled input, without a repeat.
        empty.UserInputSpec().Set_PrefixKey(QStringLiteral("0"));
        EXPECT_TRUE(Run());
        EXPECT_EQ(shown, 0);
        EXPECT_EQ(empty.AnswerCode(), QStringLiteral("2"));
        EXPECT_FALSE(repeat);

        // type 9 ends the dialogue, type 11 sends the answer back
        const std::tuple<int, int, const char *, bool> rows[] = {
                {9, mrOk, "1", false}, {9, mrNo, "0", false}, {11, mrOk, "1", true}, {11, mrNo, "0", true}};
        for (const auto &[type, button, code, repeats] : rows) {
            request.Body().ReconcileMessages().Clear();
            const IXMLReconcileMessages m = Add(type);
            m.UserInputSpec().Set_Value(QStringLiteral("Dolgo besedilo"));
            m.UserInputSpec().Set_PrefixKey(QStringLiteral("3"));
            m.UserInputSpec().Set_PickList(QStringLiteral("Naprej"));
            answer = button;
            Run();
            EXPECT_EQ(m.AnswerCode(), QString::fromLatin1(code));
            EXPECT_EQ(repeat, repeats);
            // The long text is removed from the document once shown, whichever button was pressed.
            EXPECT_EQ(m.UserInputSpec().Value(), QString());
            EXPECT_EQ(memo.Seen.Text, QStringLiteral("Dolgo besedilo"));
            // Type 11 offers a cancel button and type 9 does not.
            EXPECT_EQ(memo.Seen.Wizard.CancelVisible, type == 11);
        }
    }
}

TEST_F(Replies, OnlyTheFirstOpenedEditFormGetsTheSender)
{
    QObject sender;
    for (int i = 0; i < 3; ++i) {
        const IXMLReconcileMessages m = Add(10);
        m.Set_ksViewId(12);
        m.Set_ID(100 + i);
        m.UserInputSpec().Set_FieldCaption(QStringLiteral("Naziv=X"));
    }
    // The test calls kHandleError itself, because Run passes no sender, and so it clears the text
    // on its own.
    all.clear();
    // The forms stay open in the main window (the opening's result 0); the calls are what matters here.
    std::vector<TOpenEditCall> forms;
    // Replaces the opening of the forms: keeps a copy of each call for the checks and returns 0,
    // as for a form that stays open.
    dm->OpenEditStep = [&forms](TOpenEditCall &call) {
        forms.push_back(call);
        return 0;
    };
    EXPECT_TRUE(dm->kHandleError(&sender, QStringLiteral("§§"), request, false, all, repeat));
    ASSERT_EQ(forms.size(), 3u);
    // Sorted by Id, so the checks do not depend on the order of opening: forms[0] is the first
    // message, with Id 100.
    std::sort(forms.begin(), forms.end(), [](const auto &a, const auto &b) { return a.Id < b.Id; });
    EXPECT_TRUE(forms[0].SenderKept);
    EXPECT_EQ(forms[0].Sender, &sender);
    EXPECT_FALSE(forms[1].SenderKept);
    EXPECT_FALSE(forms[2].SenderKept);
    EXPECT_EQ(forms[0].SetFieldValues, QStringLiteral("Naziv=X"));
    // The field values are emptied once they were handed to the form, unlike in silent mode, where
    // no form takes them.
    EXPECT_EQ(Msg(0).UserInputSpec().FieldCaption(), QString());
    // The flag that keeps the sender from the later forms must be cleared when the walk ends, or
    // it would carry over to the next reply.
    EXPECT_FALSE(dm->DoNotSetSender);
    EXPECT_FALSE(repeat);

    // silent: no form, the field values stay
    request.Body().ReconcileMessages().Clear();
    Add(10).UserInputSpec().Set_FieldCaption(QStringLiteral("Naziv=Y"));
    EXPECT_TRUE(Run(true));
    EXPECT_EQ(Msg(0).UserInputSpec().FieldCaption(), QStringLiteral("Naziv=Y"));
}
