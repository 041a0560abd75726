/*
 * Drives mask edits, exit checks, sound calls and modal forms through real Qt widgets and key
 * events, then compares the outcome with the expected one. Keys go straight to a widget through
 * QTest, while sounds and dialogs land in a recorder or a scripted service that lives only as long
 * as its scope. The focus test also needs an active window and an application-wide error handler,
 * which it clears at its end.
 */
#include "Platform/rtl/Exception.h"
#include "Platform/ui/ExitVeto.h"
#include "Platform/ui/MaskEdit.h"
#include "Platform/ui/ScriptedDialogService.h"
#include "Platform/ui/Sound.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Typing into the masks the time edit and the year field use: what the edit shows, the value, beeps.
TEST(MaskEdit, TypingOverwritesPositionsSkipsLiteralsAndRefusesWithABeep)
{
    struct Case
    {
        const char *mask;
        const char *keys; // "<" Backspace, "~" Delete, "^" Home
        const char *edit, *text;
        int beeps;
    };
    // The middle field of the mask decides whether literals stay in Text(): 1 gives "12:30", 0
    // gives "AB12" for the shown "AB-12". The last field is the blank the edit shows, but the
    // value has spaces instead. In the last case "a" is stored as "A", then "1" is refused at the
    // second letter position with one beep, so the edit shows "A_-__" and the value is "A -  ". A
    // refused key does not move the caret: in "1x2" the 2 still lands in the second position.
    const Case cases[] = {
        {"!99:99;1; ", "1230", "12:30", "12:30", 0},
        {"!99:99;1; ", "12:30", "12:30", "12:30", 0}, // the literal typed steps over it
        {"!99:99;1; ", "1x2", "12:  ", "12:  ", 1},
        {"!99:99;1; ", "12345", "12:34", "12:34", 1}, // no position left
        {"!99:99;1; ", "1230<<", "12:  ", "12:  ", 0},
        {"!99:99;1; ", "1230^~", " 2:30", " 2:30", 0},
        {"!99:99;1; ", "1230^9", "92:30", "92:30", 0},
        {"0000;0; ", "12", "12  ", "12", 0},
        {"0000;0; ", "12a3", "123 ", "123", 1},
        {"0000;0;_", "2024", "2024", "2024", 0},
        {"0000;0;_", "2", "2___", "2", 0},
        {">LL-00;0;_", "ab12", "AB-12", "AB12", 0},
        {">LL-00;1;_", "a1", "A_-__", "A -  ", 1},
    };
    for (const Case &c : cases) {
        // A recorder for each case makes the beep count start at zero.
        TSoundRecorder sounds;
        TMaskEdit e;
        e.SetEditMask(QString::fromUtf8(c.mask));
        // The expected texts count from the first position, because typing overwrites from the
        // caret onwards.
        e.setCursorPosition(0);
        for (const char *k = c.keys; *k; ++k) {
            if (*k == '<')
                QTest::keyClick(&e, Qt::Key_Backspace);
            else if (*k == '~')
                QTest::keyClick(&e, Qt::Key_Delete);
            else if (*k == '^')
                QTest::keyClick(&e, Qt::Key_Home);
            else
                QTest::keyClicks(&e, QString(QLatin1Char(*k)));
        }
        EXPECT_EQ(e.EditText(), QString::fromUtf8(c.edit)) << c.mask << " " << c.keys;
        EXPECT_EQ(e.Text(), QString::fromUtf8(c.text)) << c.mask << " " << c.keys;
        EXPECT_EQ(sounds.Beeps(), c.beeps) << c.mask << " " << c.keys;
        // Each case has at least one accepted key, so the edit is modified even where another key
        // was refused.
        EXPECT_TRUE(e.Modified());
    }
}

// The steps build on each other: the value set here is what Escape brings back, and the changed
// mask is the one the paste fills.
TEST(MaskEdit, ValueInAndOutResetAndRequiredPositions)
{
    TMaskEdit e;
    e.SetEditMask(QStringLiteral("99:99;1; "));
    e.SetText(QStringLiteral("7:05"));
    EXPECT_EQ(e.EditText(), QStringLiteral("7 :05")); // the value fills the positions in order
    e.SetText(QStringLiteral("12:30"));
    EXPECT_FALSE(e.Modified());
    e.setCursorPosition(0);
    QTest::keyClicks(&e, QStringLiteral("08"));
    EXPECT_EQ(e.Text(), QStringLiteral("08:30"));
    // Escape goes back to the last value set from code, "12:30", not to the earlier "7:05", and
    // clears the modified state with it.
    QTest::keyClick(&e, Qt::Key_Escape);
    EXPECT_EQ(e.Text(), QStringLiteral("12:30"));
    EXPECT_FALSE(e.Modified());

    // A new mask keeps the value; seconds come in blank.
    e.SetEditMask(QStringLiteral("99:99:99;1; "));
    EXPECT_EQ(e.EditText(), QStringLiteral("12:30:  "));

    // Pasting types the clipboard's characters; the first refused one ends it.
    TSoundRecorder sounds;
    QApplication::clipboard()->setText(QStringLiteral("0915x7"));
    e.selectAll();
    QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
    // The digits 0, 9, 1 and 5 fill four positions, then "x" beeps once. The 7 would have fitted
    // the seconds, so their staying blank shows that the paste stopped.
    EXPECT_EQ(e.EditText(), QStringLiteral("09:15:  "));
    EXPECT_EQ(sounds.Beeps(), 1);

    TMaskEdit year;
    year.SetEditMask(QStringLiteral("0000;0; "));
    year.setCursorPosition(0);
    QTest::keyClicks(&year, QStringLiteral("20"));
    // Two of the four required digits are missing. The next two keys go on from the caret and
    // complete "2024", after which the same check passes.
    EXPECT_THROW(year.ValidateEdit(), Exception);
    QTest::keyClicks(&year, QStringLiteral("24"));
    EXPECT_NO_THROW(year.ValidateEdit());

    TMaskEdit plain; // no mask: a line edit
    QTest::keyClicks(&plain, QStringLiteral("abc"));
    EXPECT_EQ(plain.Text(), QStringLiteral("abc"));
}

// An edit whose answer to the exit check is set from outside, so one widget can play all three
// outcomes.
class CheckedEdit : public TMaskEdit
{
public:
    enum Mode { Allow, Refuse, Throw } mode = Allow;
    int checks = 0;
    bool CanExit() override
    {
        ++checks;
        if (mode == Throw)
            throw Exception(QStringLiteral("not a time"));
        return mode == Allow;
    }
};

TEST(ExitVeto, ARefusalOrAnErrorKeepsTheFocusForTabAndForCode)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *first = new CheckedEdit;
    auto *second = new TMaskEdit;
    layout->addWidget(first);
    layout->addWidget(second);
    window.show();
    // Without an active window no widget reports hasFocus(), and every check below would fail for
    // the wrong reason.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QStringList reported;
    SetUiErrorHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const Exception &x) {
            reported << x.Message();
        }
    });

    struct Case { CheckedEdit::Mode mode; bool byTab; bool leaves; bool thrown; };
    const Case cases[] = {
        {CheckedEdit::Allow, false, true, false}, {CheckedEdit::Refuse, false, false, false},
        {CheckedEdit::Throw, false, false, true}, {CheckedEdit::Allow, true, true, false},
        {CheckedEdit::Refuse, true, false, false}, {CheckedEdit::Throw, true, false, false},
    };
    for (const Case &c : cases) {
        // Puts the focus back on the first edit, since an allowed case leaves it on the second.
        SetFocusUnchecked(first);
        ASSERT_TRUE(first->hasFocus());
        first->mode = c.mode;
        reported.clear();
        bool thrown = false;
        if (c.byTab) {
            QTest::keyClick(first, Qt::Key_Tab);
        } else {
            try {
                MoveFocusChecked(second);
            } catch (const Exception &) {
                thrown = true;
            }
        }
        EXPECT_EQ(second->hasFocus(), c.leaves) << int(c.mode) << c.byTab;
        EXPECT_EQ(first->hasFocus(), !c.leaves) << int(c.mode) << c.byTab;
        // An exception from CanExit() reaches the caller only when code moves the focus; with Tab
        // there is no caller to catch it, so it must be reported exactly once.
        EXPECT_EQ(thrown, c.thrown);
        // From Tab or a press the error goes to the application's handler.
        EXPECT_EQ(reported.size(), c.byTab && c.mode == CheckedEdit::Throw ? 1 : 0);
    }
    SetUiErrorHandler(nullptr);
    window.hide();
    QApplication::setActiveWindow(nullptr);
}

TEST(Sounds, TheRecorderTakesBeepsAndAliasesInOrder)
{
    TSoundRecorder outer;
    {
        TSoundRecorder inner;
        MessageBeep();
        PlaySound(QStringLiteral("DeviceFail"));
        // The innermost living recorder takes the sounds; once it is destroyed the outer one takes
        // them again, and it has not seen the two played meanwhile.
        EXPECT_EQ(inner.Played, QStringList({QStringLiteral("Beep"), QStringLiteral("DeviceFail")}));
    }
    PlaySound(QStringLiteral("MailBeep"));
    EXPECT_EQ(outer.Played, QStringList{QStringLiteral("MailBeep")});
}

TEST(ModalForms, TheScriptedServiceHandsTheFormToTheActionAndGivesItsResult)
{
    TScriptedDialogService fake;
    QDialog form;
    form.setWindowTitle(QStringLiteral("Čarovnik"));
    fake.AnswerModalForm([](QDialog *f) { f->done(QDialog::Accepted); });
    EXPECT_EQ(Dialogs().ExecModalForm(&form), int(QDialog::Accepted));
    fake.AnswerModalForm([](QDialog *) {});
    // An action that leaves the form without a result gives mrNone, not the result of the previous
    // form.
    EXPECT_EQ(Dialogs().ExecModalForm(&form), mrNone);
    // Stops here if the count is wrong, because the entries are indexed below.
    ASSERT_EQ(fake.Shown().size(), 2u);
    EXPECT_EQ(fake.Shown()[0].Kind, TDialogKind::ModalForm);
    EXPECT_EQ(fake.Shown()[0].Caption, QStringLiteral("Čarovnik"));
}

} // namespace
