/*
 * Drives the scheduler button, the edits it can be attached to and the dialog it opens, from key
 * press or click through to the string written back. The fixture binds one edit to a dataset field
 * and leaves another plain, so both write paths are covered. The dialog runs modally, so a test
 * first scripts an answer, a callback that works the open form, and only then clicks the button.
 * Checks inside the callback cover the form, and checks after the click cover the string, the
 * field and the dataset state. Type numbers are combo box indexes: 0 daily, 1 weekly, 2 monthly, 3
 * once, 4 yearly, 5 at logon.
 */
#include "Client/controls/kScheduler.h"
#include "Client/controls/kSchedulerEdit.h"
#include "Client/controls/kSchedulerForm.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/dbctrls/DBMaskEdit.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/ExitVeto.h"
#include "Platform/ui/MaskEdit.h"
#include "Platform/ui/ScriptedDialogService.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Digits after -WD count from Monday as 1, so 13 is Monday and Wednesday. The tests compare
// against this exact text, so changing it also changes the expected descriptions.
const char *const Weekly = "-W 1 -S 08:00:00 -SD 20240105 -WD 13";
const char *const Repeating = "-D 1 -S 08:00:00 -SD 20240105 -R 15 N -U 17:00:00";

// A window with a schedule edit bound to a field and a plain edit, each with its button.
class SchedulerDialog : public ::testing::Test
{
protected:
    // The record is in place before the edit is bound, so the first test can read a description
    // without moving the cursor. The window has to be active at the end, because key and focus
    // tests depend on a real focus widget.
    void SetUp() override
    {
        ds.FieldDefs()->Add("Urnik", ftString, 200);
        ds.CreateDataSet();
        ds.AppendRecord({Variant(QString::fromLatin1(Weekly))});
        src.SetDataSet(&ds);
        edit = new TkSchedulerEdit(&window);
        edit->setGeometry(10, 10, 300, 24);
        edit->SetDataSource(&src);
        edit->SetDataField("Urnik");
        editButton = new TkScheduler(&window);
        editButton->SetAssociate(edit);
        plain = new TMaskEdit(&window);
        plain->setGeometry(10, 50, 300, 24);
        plainButton = new TkScheduler(&window);
        plainButton->SetAssociate(plain);
        other = new QLineEdit(&window);
        other->setGeometry(10, 90, 300, 24);
        window.resize(400, 140);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override { QApplication::setActiveWindow(nullptr); }

    // Members are destroyed in reverse order: the window goes first with its child controls, then
    // the data source, then the dataset. Bound edits therefore do not outlive what they are bound
    // to.
    TClientDataSet ds;
    TDataSource src;
    QWidget window;
    TkSchedulerEdit *edit = nullptr;
    TMaskEdit *plain = nullptr;
    QLineEdit *other = nullptr;
    TkScheduler *editButton = nullptr, *plainButton = nullptr;
    TScriptedDialogService dialogs;
};

// Gives null for any other dialog, and the callbacks use the result unchecked, so an answer must
// be scripted only where the scheduler form is the next dialog to open.
TkSchedulerForm *Form(QDialog *d) { return dynamic_cast<TkSchedulerForm *>(d); }

// Calls the change handler itself after setting the index, so the form follows the new type
// without relying on a combo box signal. The radio button and check box handlers are called the
// same way in the tests.
void ChooseType(TkSchedulerForm *f, int type)
{
    f->CmbTasks->setCurrentIndex(type);
    f->CmbTasksChange();
}

TEST_F(SchedulerDialog, TheEditShowsTheDescriptionAndTheButtonDocksOnIt)
{
    EXPECT_EQ(edit->text(), "Ob 08:00:00, ponedeljek, sreda, vsak teden, začetek 05.01.2024");
    EXPECT_EQ(editButton->SchedulerString(), Weekly);
    // The button sits at the edit's right edge, 10 + 300 = 310, and is as wide as the edit is
    // high. Moving the edit to x = 20 must carry it along to 320.
    EXPECT_EQ(editButton->geometry(), QRect(310, 10, 24, 24));
    edit->move(20, 12);
    EXPECT_EQ(editButton->geometry(), QRect(320, 12, 24, 24));
    // Another record shows its own schedule; the shown record is not put into edit state.
    ds.AppendRecord({Variant(QStringLiteral("-L"))});
    EXPECT_EQ(edit->text(), "Ob prijavi v sistem dv");
    EXPECT_EQ(ds.State(), dsBrowse);
    // The language is set on the button but shows in the edit's description. The text is compared
    // after First() has gone back to the weekly record.
    editButton->SetLanguage(QStringLiteral("ENG"));
    ds.First();
    EXPECT_EQ(edit->text(), "At 08:00:00, Monday, Wednesday, every week, start on 05.01.2024");
}

TEST_F(SchedulerDialog, DownAndF2OpenTheDialogOtherKeysDoNot)
{
    int opened = 0;
    plainButton->OnClick = [&] { ++opened; };
    plain->setFocus();
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_F2}) {
        // Scripted anew for each key, before the key is sent: the key press does not return until
        // the modal dialog is closed, so Cancel has to be clicked from the callback.
        dialogs.AnswerModalForm([](QDialog *d) { Form(d)->BtnCancel->click(); });
        QTest::keyClick(plain, key);
    }
    EXPECT_EQ(opened, 2);
    QTest::keyClick(plain, Qt::Key_A);
    QTest::keyClick(plain, Qt::Key_Up);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(dialogs.Shown().size(), 2u);
    // No answer is scripted here, because a disabled button must not open the dialog at all.
    plainButton->setEnabled(false);
    QTest::keyClick(plain, Qt::Key_F2);
    EXPECT_EQ(dialogs.Shown().size(), 2u);
}

TEST_F(SchedulerDialog, CancelKeepsThePropertiesAndTheString)
{
    plainButton->SetSchedulerString(QString::fromLatin1(Repeating));
    EXPECT_EQ(plain->Text(), Repeating);
    // A copy, so the later comparison is with the state before the dialog and not with the
    // button's current properties.
    const TSchedulerProperties before = plainButton->Properties();
    dialogs.AnswerModalForm([](QDialog *d) {
        TkSchedulerForm *f = Form(d);
        EXPECT_EQ(f->EditPD->text(), "1");
        EXPECT_TRUE(f->ChkRepeat->isChecked());
        EXPECT_EQ(f->EditRepeat->text(), "15");
        EXPECT_EQ(f->EditUntil->Text(), "17:00:00");
        // Changes the type before cancelling. Without a change in the form, unchanged properties
        // afterwards would prove nothing.
        ChooseType(f, 2);
        f->BtnCancel->click();
    });
    plainButton->Click();
    EXPECT_TRUE(plainButton->Properties() == before);
    EXPECT_EQ(plainButton->SchedulerString(), Repeating);
    EXPECT_EQ(plain->Text(), Repeating);
}

TEST_F(SchedulerDialog, ConfirmingWritesTheBuiltString)
{
    // What was typed in the plain edit is what the dialog opens with.
    plain->SetText(QStringLiteral("-D 2 -S 06:30:00 -SD 20240105"));
    dialogs.AnswerModalForm([](QDialog *d) {
        TkSchedulerForm *f = Form(d);
        EXPECT_EQ(f->EditPD->text(), "2");
        EXPECT_EQ(f->EditStartTime->Text(), "06:30:00");
        ChooseType(f, 2);
        f->RBWhichDay->setChecked(true);
        f->RBDayClick();
        // The lists count from 0 and the string from 1, so indexes 4 and 7 come out as "-E 5 8".
        // In the same way index 1 of the repetition unit below becomes H.
        f->CmbWhichDay->setCurrentIndex(4);
        f->CmbWeekDays->setCurrentIndex(7);
        f->EditPM->setText(QStringLiteral("3"));
        f->ChkRepeat->setChecked(true);
        f->ChkRepeatClick();
        f->EditRepeat->setText(QStringLiteral("2"));
        f->CmbRepeat->setCurrentIndex(1);
        f->EditUntil->SetText(QStringLiteral("18:00:00"));
        f->BtnOK->click();
    });
    plainButton->Click();
    // The start time and date come from the text typed before the dialog opened; switching from
    // daily to monthly must not lose them. The period is the monthly one, 3, not the daily 2.
    EXPECT_EQ(plainButton->SchedulerString(), "-M 3 -S 06:30:00 -SD 20240105 -E 5 8 -R 2 H -U 18:00:00");
    EXPECT_EQ(plain->Text(), plainButton->SchedulerString());
    // Text written by the dialog does not count as a change made by the user in the edit.
    EXPECT_FALSE(plain->Modified());
}

TEST_F(SchedulerDialog, AnEditWithoutIsEnabledOpensReadOnlyAndNeverWrites)
{
    dialogs.AnswerModalForm([](QDialog *d) {
        TkSchedulerForm *f = Form(d);
        EXPECT_TRUE(f->EditStartTime->isReadOnly());
        EXPECT_FALSE(f->CmbTasks->isEnabled());
        EXPECT_FALSE(f->GrpBoxWeekly->isEnabled());
        EXPECT_TRUE(f->ChkDays[0]->isChecked());
        // Unticked from code, which works although the group is disabled. This shows that OK
        // itself writes nothing in read-only mode, not merely that the user cannot reach the
        // boxes.
        f->ChkDays[0]->setChecked(false);
        f->BtnOK->click();
    });
    editButton->Click();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.FieldByName("Urnik")->AsString(), Weekly);
    EXPECT_EQ(editButton->SchedulerString(), Weekly);

    edit->IsEnabled = true;
    dialogs.AnswerModalForm([](QDialog *d) {
        TkSchedulerForm *f = Form(d);
        EXPECT_TRUE(f->CmbTasks->isEnabled());
        f->ChkDays[0]->setChecked(false);
        f->BtnOK->click();
    });
    editButton->Click();
    // Confirming puts the dataset into edit state and fills the field, but leaves posting to the
    // caller.
    EXPECT_EQ(ds.State(), dsEdit);
    // Unticking Monday takes the 1 out of "-WD 13" and leaves 3, Wednesday.
    EXPECT_EQ(ds.FieldByName("Urnik")->AsString(), "-W 1 -S 08:00:00 -SD 20240105 -WD 3");
    EXPECT_EQ(edit->text(), "Ob 08:00:00, sreda, vsak teden, začetek 05.01.2024");
    // Posting writes the stored string, never the description shown.
    ds.Post();
    EXPECT_EQ(ds.FieldByName("Urnik")->AsString(), "-W 1 -S 08:00:00 -SD 20240105 -WD 3");
}

TEST_F(SchedulerDialog, TheDialogKeepsItsGroupsConsistent)
{
    // The stored string set below does contain -R, so the repetition stays hidden because of this
    // setting and not because the schedule lacks one.
    editButton->SetRepeatingDisabled(true);
    ds.Edit();
    ds.FieldByName("Urnik")->SetAsString(QString::fromLatin1(Repeating));
    ds.Post();
    dialogs.AnswerModalForm([](QDialog *d) {
        TkSchedulerForm *f = Form(d);
        QGroupBox *const groups[] = {f->GrpBoxDaily, f->GrpBoxWeekly, f->GrpBoxMonthly, f->GrpBoxOnce, f->GrpBoxYearly};
        for (int type : {0, 1, 2, 3, 4, 5}) {
            ChooseType(f, type);
            // For type 5 no g matches, so all five groups must be hidden. isHidden() asks for the
            // group's own state; isVisible() would also depend on whether the form is on screen.
            for (int g = 0; g < 5; ++g)
                EXPECT_EQ(groups[g]->isHidden(), g != type) << type << " " << g;
            // The repetition is never offered for this kind of field.
            EXPECT_TRUE(f->ChkRepeat->isHidden());
            EXPECT_TRUE(f->GrpBoxRepeat->isHidden());
        }
        // "Ob prijavi" after "Letno": no type group, no start date, the start time locked.
        ChooseType(f, 4);
        ChooseType(f, 5);
        for (QGroupBox *g : groups)
            EXPECT_TRUE(g->isHidden());
        EXPECT_TRUE(f->DTPStart->isHidden());
        EXPECT_TRUE(f->EditStartTime->isReadOnly());
        // Ticking the hidden box and running its handler must not bring the repetition group back.
        f->ChkRepeat->setChecked(true);
        f->ChkRepeatClick();
        EXPECT_TRUE(f->GrpBoxRepeat->isHidden());
        f->BtnCancel->click();
    });
    editButton->Click();
}

TEST_F(SchedulerDialog, RefusalsKeepTheDialogOpen)
{
    struct Case
    {
        const char *name;
        const char *language;
        // Applied to the open form just before OK is clicked; it makes exactly one input
        // unacceptable.
        std::function<void(TkSchedulerForm *)> change;
        const char *warning;
    };
    const Case cases[] = {
        {"weekly without days", "", [](TkSchedulerForm *f) { for (QCheckBox *c : f->ChkDays) c->setChecked(false); },
         "Izbrali niste nobenega dneva."},
        {"weekly without days, English", "ENG", [](TkSchedulerForm *f) { for (QCheckBox *c : f->ChkDays) c->setChecked(false); },
         "Please select at least one day."},
        {"period 0", "", [](TkSchedulerForm *f) { f->EditPW->setText(QStringLiteral("0")); }, "Vrednost mora biti vsaj 1."},
        {"repetition every 0", "ENG", [](TkSchedulerForm *f) {
             f->ChkRepeat->setChecked(true);
             f->ChkRepeatClick();
             f->EditRepeat->setText(QStringLiteral("0")); }, "Value must be at least 1."},
        {"monthly day 32", "", [](TkSchedulerForm *f) {
             ChooseType(f, 2);
             f->EditPartDay->setText(QStringLiteral("32")); }, "Vrednost mora biti med 1 in 31."},
    };
    // Without this the dialog opens read-only and writes nothing anyway, so an unchanged field
    // would not show that the refusal worked.
    edit->IsEnabled = true;
    for (const Case &c : cases) {
        // Set on each pass because the same button serves all cases and would otherwise keep the
        // language of the one before.
        editButton->SetLanguage(QString::fromLatin1(c.language));
        dialogs.ClearShown();
        dialogs.AnswerModalForm([&](QDialog *d) {
            TkSchedulerForm *f = Form(d);
            c.change(f);
            // Scripted inside the callback, since the warning appears while the scheduler form is
            // still open.
            dialogs.AnswerMessageBox(IDOK);
            f->BtnOK->click();
            EXPECT_NE(f->result(), mrOk) << c.name;
        });
        editButton->Click();
        // Two entries are expected, the warning at index 0 and the form after it. The assertion
        // also guards the indexing below.
        ASSERT_EQ(dialogs.Shown().size(), 2u) << c.name;
        EXPECT_EQ(dialogs.Shown()[0].Text, QString::fromUtf8(c.warning)) << c.name;
        EXPECT_EQ(dialogs.Shown()[0].Icon, TMessageIcon::Warning) << c.name;
        EXPECT_EQ(ds.FieldByName("Urnik")->AsString(), Weekly) << c.name;
    }
}

TEST_F(SchedulerDialog, LeavingTheYearlyDayWith32WarnsAndKeepsTheFocus)
{
    dialogs.AnswerModalForm([&](QDialog *d) {
        TkSchedulerForm *f = Form(d);
        f->show();
        QApplication::setActiveWindow(f);
        // A failed assertion leaves only this callback, not the whole test.
        ASSERT_TRUE(QTest::qWaitForWindowActive(f));
        ChooseType(f, 4);
        f->EditPartYear->setText(QStringLiteral("32"));
        SetFocusUnchecked(f->EditPartYear);
        dialogs.AnswerMessageBox(IDOK);
        // 32 is refused on leaving the field, without OK being clicked: the move reports false and
        // the focus stays. 31, the upper limit, lets the same move through.
        EXPECT_FALSE(MoveFocusChecked(f->EditPY));
        EXPECT_EQ(QApplication::focusWidget(), f->EditPartYear);
        f->EditPartYear->setText(QStringLiteral("31"));
        EXPECT_TRUE(MoveFocusChecked(f->EditPY));
        f->BtnCancel->click();
    });
    editButton->Click();
    ASSERT_EQ(dialogs.Shown().size(), 2u);
    EXPECT_EQ(dialogs.Shown()[0].Text, "Vrednost mora biti med 1 in 31.");
}

TEST_F(SchedulerDialog, APlainEditIsCheckedEachTimeItIsLeft)
{
    int ownExits = 0;
    // Detached while the edit gets its own exit handler, then attached again, so the button has to
    // add its check to a handler that already exists.
    plainButton->SetAssociate(nullptr);
    plain->OnExit = [&] { ++ownExits; return true; };
    plainButton->SetAssociate(plain);
    // Two rounds show that the check and the edit's own handler both survive the first exit.
    for (int i = 0; i < 2; ++i) {
        SetFocusUnchecked(plain);
        plain->SetText(QStringLiteral("-D 1 -S 07:00:00"));
        EXPECT_TRUE(MoveFocusChecked(other));
    }
    EXPECT_EQ(ownExits, 2);
    SetFocusUnchecked(plain);
    plain->SetText(QStringLiteral("-D 1 -S 7"));
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_FALSE(MoveFocusChecked(other));
    EXPECT_EQ(QApplication::focusWidget(), plain);
    EXPECT_EQ(dialogs.Last().Text, "Invalid scheduler string: Wrong start time.");
    // Still 2: when the string is refused, the edit's own exit handler is not run.
    EXPECT_EQ(ownExits, 2);
}

TEST_F(SchedulerDialog, ADataAwareEditPostsOnlyAStringThatReads)
{
    auto *db = new TDBMaskEdit(&window);
    db->SetDataSource(&src);
    db->SetDataField("Urnik");
    // A local with the window as parent. It is destroyed at the end of the test, before the
    // window, and Qt then takes it off the window's list of children, so it is not deleted twice.
    TkScheduler button(&window);
    button.SetAssociate(db);
    TField *f = ds.FieldByName("Urnik");
    ds.Edit();
    f->SetText(QStringLiteral("-L"));
    EXPECT_EQ(f->AsString(), "-L");
    EXPECT_TRUE(db->Modified());
    dialogs.AnswerMessageBox(IDOK);
    // The refusal shows its message and then raises EAbort, which stops the assignment, so the
    // field keeps "-L" from the accepted write.
    EXPECT_THROW(f->SetText(QStringLiteral("-Z")), EAbort);
    EXPECT_EQ(f->AsString(), "-L");
    EXPECT_EQ(dialogs.Last().Text, "Invalid scheduler string: Missing repeating type.");
    ds.Cancel();
}

TEST_F(SchedulerDialog, LocalisationSeesTheDialogThenTheButton)
{
    QStringList seen;
    // One handler serves both senders and tells them apart by their kind. The form gets a single
    // caption, while the button gets the language for the rest.
    plainButton->OnLocalize = [&](QObject *sender) {
        auto *control = dynamic_cast<IksLocalizableControl *>(sender);
        ASSERT_NE(control, nullptr);
        seen << QString::number(control->LocalizableKind());
        if (control->LocalizableKind() == IksLocalizableControl::lcSchedulerForm)
            control->SetPartCaption(QStringLiteral("LblTasks"), QStringLiteral("Task:"));
        else
            control->SetLanguage(QStringLiteral("ENG"));
    };
    dialogs.AnswerModalForm([](QDialog *d) {
        TkSchedulerForm *f = Form(d);
        EXPECT_EQ(f->LblTasks->text(), "Task:");
        // The language was set on the button, after the form had its turn, yet the form's lists
        // are already English when it is answered.
        EXPECT_EQ(f->ChkDays[0]->text(), "Monday");
        // Indexes 0 to 6 are the weekdays, so 7 is the first extra entry. The yearly list has one
        // more, "day" at 8.
        EXPECT_EQ(f->CmbWeekDays->itemText(7), "work day");
        EXPECT_EQ(f->CmbYearWeekDay->itemText(8), "day");
        EXPECT_EQ(f->CmbYearMonth->itemText(11), "December");
        f->BtnCancel->click();
    });
    plainButton->Click();
    EXPECT_EQ(seen, (QStringList{QString::number(IksLocalizableControl::lcSchedulerForm),
                                 QString::number(IksLocalizableControl::lcScheduler)}));
    EXPECT_EQ(dialogs.Last().Caption, "Urnik");
}

} // namespace
