/*
 * Drives the date button, its calendar form and the helpers behind them with the clock held at one
 * moment, so that "today" and the completed year are known values. The fixtures build on one
 * another: FixedClock sets clock and formats, DateEditForm adds an active window with a masked
 * edit and scripted dialogs, and CalendarForm holds the drop-down form by itself. Checks on
 * leaving an edit hang on real focus changes, so the window must be active before keys are sent.
 * Answers to message boxes and modal forms have to be scripted before the action that opens them.
 */
#include "Client/controls/DateDDForm.h"
#include "Client/controls/kCalendar.h"
#include "Client/controls/kDateDD.h"
#include "Client/helpers/kDateHelpers.h"
#include "Platform/rtl/DateFormat.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/FormatSettings.h"
#include "Platform/ui/DialogService.h"
#include "Platform/ui/ExitVeto.h"
#include "Platform/ui/MaskEdit.h"
#include "Platform/ui/ScriptedDialogService.h"
#include "tests/support/TestTexts.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The clock stands on 10 June 2026, 14:25:36.
constexpr int kYear = 2026;
// The time of day is far from midnight, so comparing a result with EncodeDate(kYear, 6, 10) also
// proves that the time was dropped.
TDateTime FixedDateNow() { return EncodeDateTime(kYear, 6, 10, 14, 25, 36, 500); }

// The clock is shared by the whole program, so TearDown has to hand back null or later tests would
// go on reading June 2026. A derived fixture that overrides SetUp or TearDown must call these two
// itself.
class FixedClock : public ::testing::Test
{
protected:
    void SetUp() override { SetClock(&FixedDateNow); }
    void TearDown() override { SetClock(nullptr); }
    ScopedFormatSettings format{TFormatSettings()}; // D.M.YYYY with "."
};

TEST_F(FixedClock, DateMasksFollowTheFormatAndTheKind)
{
    // Single letters in the format still widen to two places: "D.M.YYYY" with kind 0 gives
    // "99.99.9999". Kind 5 answers with letters instead of digit places and follows the length of
    // the year.
    struct Case { const char *format; int kind; const char *mask; };
    const Case cases[] = {
        {"D.M.YYYY", 0, "99.99.9999"}, {"DD.MM.YYYY", 0, "99.99.9999"}, {"D.M.YYYY", 5, "DD.MM.YYYY"},
        {"D.M.YYYY", 1, "99.9999"},    {"D.M.YYYY", 2, "99.9999"},      {"D.M.YYYY", 3, "9999"},
        {"D.M.YYYY", 4, "9999"},       {"D.M.YY", 5, "DD.MM.YY"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Text(DateFormatToEditMask(QString::fromLatin1(c.format), c.kind)), c.mask) << c.format << " " << c.kind;

    TkDateDD button;
    TMaskEdit edit;
    // The type is set before the edit is associated, so the mask is built for month and year. The
    // edit is declared after the button and therefore destroyed first, while the two are still
    // associated.
    button.SetDateType(1);
    button.SetAssociate(&edit);
    EXPECT_EQ(Text(edit.EditMask()), "99.9999;1; ");
}

// A form with a masked edit carrying the date button and a plain edit to leave it for.
class DateEditForm : public FixedClock
{
protected:
    // A fatal failure in here skips the test body, so no test types into a window that never
    // became active.
    void SetUp() override
    {
        FixedClock::SetUp();
        // What the dialog service reports as a failure becomes a failure of the running test
        // instead of passing unnoticed.
        fake.SetFailureHandler([](const QString &m) { ADD_FAILURE() << m.toStdString(); });
        auto *layout = new QVBoxLayout(&window);
        edit = new TMaskEdit;
        other = new QLineEdit;
        layout->addWidget(edit);
        layout->addWidget(other);
        // The button stays out of the layout and without an edit until Attach, so that a test can
        // pick the date type first.
        button = new TkDateDD(&window);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // The window is hidden before the base puts the clock back, so whatever hiding sets off still
    // sees the fixed date.
    void TearDown() override
    {
        window.hide();
        QApplication::setActiveWindow(nullptr);
        FixedClock::TearDown();
    }
    // The order matters: the association writes the mask into the edit, so the date type has to be
    // known by then.
    void Attach(int dateType = 0)
    {
        button->SetDateType(dateType);
        button->SetAssociate(edit);
    }
    // Types the text from the start and leaves the edit; true when the focus left.
    bool TypeAndLeave(const QString &typed)
    {
        // The cursor goes to the start because a masked edit fills its places from the cursor on.
        // The typed text holds digits alone, as the mask supplies the dots: "1503" lands as 15.03.
        // with the year blank.
        SetFocusUnchecked(edit);
        edit->setCursorPosition(0);
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Tab);
        // The focus tells the outcome: when the check on leaving refuses the text, the edit keeps
        // it.
        return !edit->hasFocus();
    }

    // The edits and the button are children of the window, which is declared after the dialog
    // service and so destroyed before it.
    TScriptedDialogService fake;
    QWidget window;
    TMaskEdit *edit = nullptr;
    QLineEdit *other = nullptr;
    TkDateDD *button = nullptr;
};

TEST_F(DateEditForm, TypedDatesAreReadCompletedAndChecked)
{
    // A row with a message leaves datum and shown unused, since the loop stops after checking the
    // box and the focus.
    struct Case
    {
        int dateType;
        const char *typed;
        bool leaves;
        TDateTime datum;
        const char *shown;
        const char *message;
    };
    // The first row lies one year past the upper bound, and "3102" is 31 February. For "022024"
    // type 2 takes the last day, 29 because 2024 is a leap year, where type 1 would take the 1st;
    // type 4 turns "2024" into 31 December.
    const Case cases[] = {
        {0, "31122200", false, 0, nullptr, "Datum mora biti med 1.1.1800 in 31.12.2199."},
        {0, "1503", true, EncodeDate(kYear, 3, 15), "15.03.2026", nullptr}, // the blank year is this year
        {0, "3102", false, 0, nullptr, "Neveljaven datum"},
        {1, "032024", true, EncodeDate(2024, 3, 1), "03.2024", nullptr},
        {2, "032024", true, EncodeDate(2024, 3, 31), "03.2024", nullptr},
        {2, "022024", true, EncodeDate(2024, 2, 29), "02.2024", nullptr},
        {4, "2024", true, EncodeDate(2024, 12, 31), "2024", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // A refused row leaves its text and the focus in the edit. Detaching first lets mask, text
        // and date be cleared one by one before Attach builds the mask for the next type.
        button->SetAssociate(nullptr);
        edit->SetEditMask(QString());
        edit->SetText(QString());
        button->SetDatum(0);
        Attach(c.dateType);
        fake.ClearShown();
        if (c.message)
            fake.AnswerMessageBox(IDOK);
        EXPECT_EQ(TypeAndLeave(QString::fromLatin1(c.typed)), c.leaves);
        if (c.message) {
            ASSERT_EQ(fake.Shown().size(), 1u);
            EXPECT_EQ(Text(fake.Last().Text), c.message);
            EXPECT_EQ(Text(fake.Last().Caption), "Obvestilo");
            EXPECT_EQ(fake.Last().Icon, TMessageIcon::Information);
            EXPECT_TRUE(edit->hasFocus());
            // After a refusal the stored date and the text are not compared; the text stays in the
            // edit until the next row clears it.
            continue;
        }
        EXPECT_TRUE(fake.Shown().empty());
        EXPECT_EQ(double(button->Datum()), double(c.datum));
        EXPECT_EQ(Text(edit->Text()), c.shown);
    }
    // A blank edit on exit: no message, no date.
    button->SetDatum(EncodeDate(2024, 1, 2));
    // The button still has type 4 from the last row, so the date just set became 31 December 2024.
    // What counts is that it is not zero before the edit is left blank.
    fake.ClearShown();
    edit->SetText(QString());
    // Typing an empty string presses no key, so the edit has to be marked as changed by hand.
    edit->SetModified(true);
    EXPECT_TRUE(TypeAndLeave(QString()));
    EXPECT_TRUE(fake.Shown().empty());
    EXPECT_EQ(double(button->Datum()), 0.0);
}

TEST_F(DateEditForm, DatumMovesByTheDateType)
{
    // Each row starts from 15 May 2024: type 1 goes back to the 1st, type 2 on to the 31st, type 3
    // back to 1 January and type 4 on to 31 December.
    struct Case { int dateType; TDateTime datum; const char *shown; };
    const Case cases[] = {
        {0, EncodeDate(2024, 5, 15), "15.05.2024"}, {1, EncodeDate(2024, 5, 1), "05.2024"},
        {2, EncodeDate(2024, 5, 31), "05.2024"},    {3, EncodeDate(2024, 1, 1), "2024"},
        {4, EncodeDate(2024, 12, 31), "2024"},
    };
    for (const Case &c : cases) {
        TkDateDD b;
        TMaskEdit e;
        b.SetDateType(c.dateType);
        b.SetAssociate(&e);
        b.SetDatum(EncodeDate(2024, 5, 15));
        EXPECT_EQ(double(b.Datum()), double(c.datum)) << c.dateType;
        EXPECT_EQ(Text(e.Text()), c.shown) << c.dateType;
        // A date written by code must not look like typing, hence the modified flag stays off.
        EXPECT_FALSE(e.Modified());
    }
}

TEST_F(DateEditForm, KeysEnterTodayAndStepByADay)
{
    Attach();
    SetFocusUnchecked(edit);
    QTest::keyClick(edit, Qt::Key_F2);
    EXPECT_EQ(double(button->Datum()), double(EncodeDate(kYear, 6, 10)));
    QTest::keyClick(edit, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(double(button->Datum()), double(EncodeDate(kYear, 6, 9)));
    QTest::keyClick(edit, Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyClick(edit, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(double(button->Datum()), double(EncodeDate(kYear, 6, 11)));
    // Zero stands for no date. The minus key then enters today itself, 10 June, and not the day
    // before it.
    button->SetDatum(0);
    QTest::keyClick(edit, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(double(button->Datum()), double(EncodeDate(kYear, 6, 10))) << "no date: today";
    // A read-only edit takes none of them.
    edit->setReadOnly(true);
    QTest::keyClick(edit, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(double(button->Datum()), double(EncodeDate(kYear, 6, 10)));
}

TEST_F(DateEditForm, LimitsAndTheirMessages)
{
    // The bounds may not cross: a new limit on the wrong side of the other one is dropped and the
    // old value stays.
    const TDateTime jan = EncodeDate(2024, 1, 1), dec = EncodeDate(2024, 12, 31);
    TkDateDD b;
    b.SetMinDate(jan);
    b.SetMaxDate(dec);
    b.SetMinDate(EncodeDate(2025, 1, 1)); // above the maximum: ignored
    EXPECT_EQ(double(b.MinDate()), double(jan));
    b.SetMaxDate(EncodeDate(2023, 1, 1)); // below the minimum: ignored
    EXPECT_EQ(double(b.MaxDate()), double(dec));
    // The wording follows the limits that are set: both give "med ... in", a maximum alone "manjši
    // od", a minimum alone "večji od".
    EXPECT_EQ(Text(b.RangeErrorText()), "Datum mora biti med 1.1.2024 in 31.12.2024.");
    // Zero switches the limit off instead of setting it to day zero, so the message falls back to
    // the maximum alone.
    b.SetMinDate(0);
    EXPECT_FALSE(b.MinSet());
    EXPECT_EQ(Text(b.RangeErrorText()), "Datum mora biti manjši od 31.12.2024.");
    // A limit switched off comes back with its old value.
    b.SetMinDate(jan);
    b.ClearMinDate();
    b.SetMinDate(jan);
    EXPECT_TRUE(b.MinSet());
    EXPECT_EQ(double(b.MinDate()), double(jan));
    b.ClearMaxDate();
    EXPECT_EQ(double(b.MaxDate()), 0.0);
    EXPECT_EQ(Text(b.RangeErrorText()), QString::fromUtf8("Datum mora biti večji od 1.1.2024.").toStdString());
    // Without a minimum a maximum before 30.12.1899 is taken.
    b.ClearMinDate();
    // Dates before 30.12.1899 are negative numbers, so a plain comparison with an unset minimum of
    // 0 would wrongly turn 1850 down.
    b.SetMaxDate(EncodeDate(1850, 6, 1));
    EXPECT_TRUE(b.MaxSet());
    EXPECT_EQ(double(b.MaxDate()), double(EncodeDate(1850, 6, 1)));
    // ErrorMessage stands for each of the three.
    b.ErrorMessage = QStringLiteral("Izven obdobja");
    // The three rounds cover the three wordings: round 0 has a maximum alone, round 1 adds a
    // minimum of 1800, which lies below 1850, and round 2 removes the maximum.
    for (int k = 0; k < 3; ++k) {
        if (k == 1)
            b.SetMinDate(EncodeDate(1800, 1, 1));
        if (k == 2)
            b.ClearMaxDate();
        EXPECT_EQ(Text(b.RangeErrorText()), "Izven obdobja") << k;
    }
}

TEST_F(DateEditForm, TheDropDownOpensWithTheEditsStateAndWritesTheChoice)
{
    Attach();
    button->SetDatum(EncodeDate(2024, 5, 15));
    edit->setReadOnly(true);
    bool readOnly = false;
    // The script runs inside Click, while the form is open. It therefore copies the flag into a
    // local, which is checked once the form has closed.
    fake.AnswerModalForm([&](QDialog *d) {
        auto *form = static_cast<TDateDDForm *>(d);
        readOnly = form->ReadOnly;
        form->CancelBtn->click();
    });
    button->Click();
    EXPECT_TRUE(readOnly);
    edit->setReadOnly(false);

    // Another day chosen by a double click: written into the edit.
    fake.AnswerModalForm([](QDialog *d) {
        auto *form = static_cast<TDateDDForm *>(d);
        // Showing the form loads the edit's date into the calendar, so the opening day can be read
        // after this call and not before.
        form->show();
        EXPECT_EQ(form->Calendar->Day(), 15);
        form->Calendar->SetDay(20);
        // One handler serves the buttons and the calendar and decides by the sender: with the
        // calendar as sender it accepts the chosen day.
        form->CancelBtnClick(form->Calendar);
    });
    button->Click();
    EXPECT_EQ(double(button->Datum()), double(EncodeDate(2024, 5, 20)));
    EXPECT_EQ(Text(edit->Text()), "20.05.2024");

    // A month editor: no calendar, "Izberi".
    button->SetDateType(1);
    // With the calendar hidden there is no day to pick. The empty button closes the form with no
    // date, which reaches the button as 0.
    fake.AnswerModalForm([](QDialog *d) {
        auto *form = static_cast<TDateDDForm *>(d);
        EXPECT_TRUE(form->Calendar->isHidden());
        EXPECT_EQ(Text(form->TodayBtn->text()), "Izberi");
        form->EmptyBtn->click();
    });
    button->Click();
    EXPECT_EQ(double(button->Datum()), 0.0);
}

TEST(DateDropDown, OpensAboveNearTheBottomAndRightAlignedNearTheRightEdge)
{
    const QSize screen(1280, 800), form(161, 167);
    const QRect buttonRect(100, 10, 21, 21); // the edit from x 20 to 100, the button after it
    struct Case { QPoint origin; QPoint at; };
    // In the first row x is 200 + 20, the left edge of the edit, and y is 100 + 10 + 21 + 1, one
    // pixel below the button. Opening above mirrors that pixel: 600 + 10 - 167 - 1. In the last
    // row the button ends at 1150 + 121, and taking off the form's width of 161 gives the left
    // edge.
    const Case cases[] = {
        {QPoint(200, 100), QPoint(220, 132)},             // room below and to the right
        {QPoint(200, 600), QPoint(220, 610 - 167 - 1)},   // 631 + 168 passes 780: above
        {QPoint(1150, 100), QPoint(1150 + 121 - 161, 132)}, // 1170 + 161 passes 1280: right edges aligned
    };
    for (const Case &c : cases)
        EXPECT_EQ(TkDateDD::DropDownPosition(screen, c.origin, buttonRect, 20, form), c.at) << c.origin.y();
}

TEST(SpecialDays, KindsByLineAndByWeekday)
{
    // Each line is a date key, "=" and a kind. A line outranks the weekday, and of the two lines
    // for 5 June the first, with 3, decides.
    QStringList days{"20240604=1", "20240601=0", "20240605=3", "20240605=2"};
    struct Case { TDateTime date; int kind; };
    const Case cases[] = {
        {EncodeDate(2024, 6, 2), sdHoliday},       // a Sunday
        {EncodeDate(2024, 6, 8), sdNonWorkingDay}, // a Saturday
        {EncodeDate(2024, 6, 3), sdWorkingDay},
        {EncodeDate(2024, 6, 1), sdWorkingDay},    // a Saturday made a working day
        {EncodeDate(2024, 6, 4), sdHoliday},
        {EncodeDate(2024, 6, 5), sdCollective},    // the first line wins
    };
    for (const Case &c : cases)
        EXPECT_EQ(SpecialDayKind(days, c.date), c.kind) << Text(SpecialDayKey(c.date));
    // The year is padded to four digits, so a key has eight characters even for the year 987.
    EXPECT_EQ(Text(SpecialDayKey(EncodeDate(987, 3, 4))), "09870304");
}

// The calendar form of June 2024 (1 June is a Saturday), with today 10 June 2026.
class CalendarForm : public FixedClock
{
protected:
    // Row 0 of the grid holds the weekday names and the weeks start on Sunday. 3 June gives index
    // 6 + 3 - 1 = 8, hence row 2, column 1, a Monday.
    QPoint CellCentre(int day) const
    {
        const int offset = 6; // Saturday's column
        const int index = offset + day - 1;
        return form.Calendar->CellRect(1 + index / 7, index % 7).center();
    }
    // The colour is taken from the corner of the cell, clear of the day's number in the middle, so
    // it is the background that is compared. Each call grabs the calendar afresh and sees the
    // latest state.
    QColor PixelOf(int day)
    {
        const QImage img = form.Calendar->grab().toImage();
        const int index = 6 + day - 1;
        const QRect r = form.Calendar->CellRect(1 + index / 7, index % 7);
        return img.pixelColor(r.topLeft());
    }
    // Sends no mouse event; it stores the position from which PosebniDneviPopupOpening works out
    // the day.
    void PressOn(int day)
    {
        const QPoint at = CellCentre(day);
        form.Calendar->MdX = at.x();
        form.Calendar->MdY = at.y();
    }
    TDateDDForm form;
};

TEST_F(CalendarForm, SpecialDaysArePaintedAndEditedThroughTheMenu)
{
    // Date and text are set before show(), because showing the form reads them.
    form.OrgDate = EncodeDate(2024, 6, 20);
    form.DateString = QStringLiteral("20.6.2024");
    form.show();
    EXPECT_EQ(PixelOf(2), QColor(255, 0, 0));   // Sunday
    EXPECT_EQ(PixelOf(1), QColor(128, 128, 0)); // Saturday
    EXPECT_NE(PixelOf(3), QColor(255, 0, 0));
    EXPECT_NE(PixelOf(3), QColor(128, 128, 0));
    EXPECT_EQ(form.Calendar->DayAt(form.Calendar->CellRect(0, 3).center()), 0) << "the header row";
    EXPECT_EQ(form.Calendar->DayAt(form.Calendar->CellRect(1, 0).center()), 0) << "before the 1st";

    // A weekday without a line: nothing to reset, already a working day.
    PressOn(3);
    // Opening the menu first selects the day under the stored position and then enables the items
    // that would change its kind.
    form.PosebniDneviPopupOpening();
    EXPECT_EQ(form.Calendar->Day(), 3);
    EXPECT_FALSE(form.ObicajnoPup->isEnabled());
    EXPECT_FALSE(form.DelavnikPup->isEnabled());
    EXPECT_TRUE(form.PraznikPup->isEnabled());
    EXPECT_TRUE(form.NedelavnikPup->isEnabled());
    EXPECT_TRUE(form.KolektivniPup->isEnabled());

    // A Saturday made a working day, then back to its usual kind.
    PressOn(1);
    form.PosebniDneviPopupOpening();
    EXPECT_FALSE(form.NedelavnikPup->isEnabled());
    // Stores the line "20240601=0", where 0 is the working-day kind, so the Saturday loses its
    // colour.
    form.PosebniDneviChosen(form.DelavnikPup);
    EXPECT_EQ(form.Calendar->PosebniDnevi, QStringList{"20240601=0"});
    EXPECT_NE(PixelOf(1), QColor(128, 128, 0));
    form.PosebniDneviPopupOpening();
    EXPECT_TRUE(form.ObicajnoPup->isEnabled());
    // The usual kind is reached by removing the line, not by storing another one; the weekday then
    // decides again.
    form.PosebniDneviChosen(form.ObicajnoPup);
    EXPECT_TRUE(form.Calendar->PosebniDnevi.isEmpty());
    EXPECT_EQ(PixelOf(1), QColor(128, 128, 0));
    form.PosebniDneviChosen(form.KolektivniPup);
    EXPECT_EQ(PixelOf(1), QColor(0, 128, 128));

    // The header row gives no day: the menu offers nothing.
    form.Calendar->MdX = form.Calendar->CellRect(0, 2).center().x();
    form.Calendar->MdY = form.Calendar->CellRect(0, 2).center().y();
    form.PosebniDneviPopupOpening();
    EXPECT_FALSE(form.PraznikPup->isEnabled());
}

TEST_F(CalendarForm, OpeningDateAndTodayButtonFollowTheLimits)
{
    // An org of 0 means the edit had no date. The form then opens on today, or on the limit that
    // today breaks: with a maximum of 9 March 2025 it shows that day, and the today button is off.
    struct Case { TDateTime org; bool minSet; TDateTime min; bool maxSet; TDateTime max; TDateTime shown; bool today; };
    const Case cases[] = {
        {EncodeDate(2024, 6, 20), false, 0, false, 0, EncodeDate(2024, 6, 20), true},
        {0, false, 0, true, EncodeDate(2025, 3, 9), EncodeDate(2025, 3, 9), false},
        {0, true, EncodeDate(2027, 2, 1), false, 0, EncodeDate(2027, 2, 1), false},
        {0, true, EncodeDate(2026, 1, 1), true, EncodeDate(2026, 12, 31), EncodeDate(kYear, 6, 10), true},
    };
    for (const Case &c : cases) {
        TDateDDForm f;
        f.OrgDate = c.org;
        f.MinSet = c.minSet;
        f.MinDate = c.min;
        f.MaxSet = c.maxSet;
        f.MaxDate = c.max;
        // Called directly, so the opening logic runs without putting a window on the screen for
        // each row.
        f.FormShow();
        EXPECT_EQ(double(f.Calendar->CalendarDate()), double(c.shown));
        EXPECT_EQ(f.TodayBtn->isEnabled(), c.today);
        EXPECT_EQ(Text(f.YearLbl->text()), Text(QString::number(YearOf(c.shown))));
        EXPECT_EQ(Text(f.MonthLbl->text()), Text(FormatSettings().LongMonthNames[size_t(MonthOf(c.shown) - 1)]));
    }
}

TEST_F(CalendarForm, ButtonsKeysAndTheReadOnlyMode)
{
    const TDateTime org = EncodeDate(2024, 1, 31);
    // The same form is opened again and again, so the result is reset first; otherwise one left
    // from an earlier round could pass for the new one.
    const auto open = [&](bool readOnly) {
        form.ReadOnly = readOnly;
        form.OrgDate = org;
        form.DateString = QStringLiteral("31.1.2024");
        form.setResult(mrNone);
        form.show();
    };
    // In read-only mode the accepting senders and Enter must do nothing at all, while Escape still
    // closes with mrCancel.
    open(true);
    EXPECT_FALSE(form.TodayBtn->isEnabled());
    EXPECT_FALSE(form.EmptyBtn->isEnabled());
    form.CancelBtnClick(form.TodayBtn);
    form.CancelBtnClick(form.EmptyBtn);
    form.CancelBtnClick(form.Calendar);
    QTest::keyClick(form.Calendar, Qt::Key_Return);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.result(), mrNone);
    QTest::keyClick(form.Calendar, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), mrCancel);

    // Moving on through months keeps the day where the month has it, else takes its last day; Cancel
    // restores the date the form opened with.
    open(false);
    form.UpSB->click();
    EXPECT_EQ(double(form.Calendar->CalendarDate()), double(EncodeDate(2024, 2, 29)));
    // The day is taken from the month before, not from the opening date: the 31st shrank to 29
    // February, and March keeps 29.
    form.MonthPopup->actions().at(2)->trigger(); // m03
    EXPECT_EQ(double(form.Calendar->CalendarDate()), double(EncodeDate(2024, 3, 29)));
    form.Calendar->SetDay(31);
    form.MonthPopup->actions().at(3)->trigger(); // m04
    EXPECT_EQ(double(form.Calendar->CalendarDate()), double(EncodeDate(2024, 4, 30)));
    EXPECT_EQ(Text(form.MonthPopup->actions().at(3)->objectName()), "m04");
    form.CancelBtn->click();
    EXPECT_EQ(form.result(), mrCancel);
    EXPECT_EQ(Text(form.DateString), "31.1.2024");
    EXPECT_EQ(double(form.Calendar->CalendarDate()), double(org));

    // The key is used where sender is null. Enter accepts the date the form opened with, and the
    // empty button leaves both the text and the calendar without a date.
    struct Case { QObject *sender; int key; const char *dateString; TDateTime date; };
    const Case cases[] = {
        {form.TodayBtn, 0, "10.6.2026", EncodeDate(kYear, 6, 10)},
        {form.TodayLbl, 0, "10.6.2026", EncodeDate(kYear, 6, 10)},
        {form.EmptyBtn, 0, "", TDateTime(0)},
        {nullptr, Qt::Key_Return, "31.1.2024", org},
    };
    for (const Case &c : cases) {
        open(false);
        if (c.sender)
            form.CancelBtnClick(c.sender);
        else
            QTest::keyClick(form.Calendar, Qt::Key(c.key));
        EXPECT_EQ(form.result(), mrOk);
        EXPECT_EQ(Text(form.DateString), c.dateString);
        EXPECT_EQ(double(form.Calendar->CalendarDate()), double(c.date));
    }

    // The year editor: a number moves the calendar, anything else leaves it.
    open(false);
    form.ShowYearEditor();
    EXPECT_TRUE(form.YearEdit->isVisibleTo(&form));
    form.YearUpBtn->click();
    EXPECT_EQ(form.Calendar->Year(), 2025);
    EXPECT_EQ(Text(form.YearLbl->text()), "2025");
    // An empty text is no number, so calendar and label keep 2025 while the editor is being
    // cleared.
    form.YearEdit->SetText(QString());
    EXPECT_EQ(form.Calendar->Year(), 2025);
    EXPECT_EQ(Text(form.YearLbl->text()), "2025");
    // Stepping the month also puts the year editor away.
    form.UpSB->click();
    EXPECT_FALSE(form.YearEdit->isVisibleTo(&form));
}

} // namespace
