/*
 * Exercises a combined date and time editor and a database number edit in one active window over a
 * one-row table. Each test starts with the focus in a plain edit and the number edit already
 * bound, while the date-time editor stays unbound until a test binds it. Keys and focus moves then
 * set off completion, the checks on leaving and the write into the field. MoveFocusChecked goes
 * through those checks and SetFocusUnchecked goes around them, so the first is used for leaving
 * and the second for getting into position.
 */
#include "Client/controls/kDBEdit.h"
#include "Client/controls/kDateDD.h"
#include "Client/controls/kDateTimeDE.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/FormatSettings.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/ExitVeto.h"
#include "Platform/ui/MaskEdit.h"
#include "Platform/ui/ScriptedDialogService.h"
#include "Platform/ui/Sound.h"
#include "tests/support/TestTexts.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

TDateTime FixedDateTimeNow() { return EncodeDateTime(2026, 6, 10, 14, 25, 36, 500); }

// A form with a date-time editor, a number edit over a one-row table, a plain edit and a "CancelBtn".
class EditorForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetClock(&FixedDateTimeNow);
        fake.SetFailureHandler([](const QString &m) { ADD_FAILURE() << m.toStdString(); });
        ds = std::make_unique<TClientDataSet>();
        ds->FieldDefs()->Add("Kdaj", ftDateTime);
        ds->FieldDefs()->Add("Znesek", ftFloat);
        ds->CreateDataSet();
        ds->AppendRecord({Variant(EncodeDateTime(2024, 5, 15, 9, 30, 0, 0)), Variant(12.5)});
        // Merging the log makes the added row the original data, so a test does not begin with a
        // pending insert.
        ds->MergeChangeLog();
        // EditFormat belongs to numeric fields, hence the cast, which relies on "Znesek" being
        // created as ftFloat.
        static_cast<TNumericField *>(ds->FieldByName("Znesek"))->EditFormat = QStringLiteral("#,##0.00");
        src = new TDataSource(&window);
        src->SetDataSet(ds.get());
        auto *layout = new QVBoxLayout(&window);
        dt = new TkDateTimeDE;
        number = new TkDBEdit;
        other = new QLineEdit;
        cancel = new QPushButton(QStringLiteral("Prekliči"));
        // The name is in lower case on purpose of the lookup: the number edit must know this
        // button as the cancel button whatever the case of its letters.
        cancel->setObjectName(QStringLiteral("cancelbtn"));
        for (QWidget *w : {static_cast<QWidget *>(dt), static_cast<QWidget *>(number), static_cast<QWidget *>(other),
                           static_cast<QWidget *>(cancel)})
            layout->addWidget(w);
        number->SetDataSource(src);
        number->SetDataField("Znesek");
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        SetFocusUnchecked(other);
    }
    void TearDown() override
    {
        window.hide();
        QApplication::setActiveWindow(nullptr);
        SetClock(nullptr);
    }

    // Members are destroyed from the bottom up: the window takes the data source and the editors
    // with it while the table they point to is still there.
    ScopedFormatSettings format{TFormatSettings()};
    TScriptedDialogService fake;
    std::unique_ptr<TClientDataSet> ds;
    QWidget window;
    TDataSource *src = nullptr;
    TkDateTimeDE *dt = nullptr;
    TkDBEdit *number = nullptr;
    QLineEdit *other = nullptr;
    QPushButton *cancel = nullptr;
};

TEST_F(EditorForm, ValuesWithAndWithoutTheCheckBox)
{
    const TDateTime day = EncodeDate(2024, 5, 15);
    struct Case { bool checkBox; TDateTime value; const char *date; const char *time; bool ticked; };
    // Midnight is the doubtful value: without the box it shows as "00:00", with the box it means
    // no time. No date at all leaves both parts empty.
    const Case cases[] = {
        {false, day + EncodeTime(9, 30, 0, 0), "15.05.2024", "09:30", true},
        {false, day, "15.05.2024", "00:00", true},  // midnight shows
        {true, day, "15.05.2024", "", false},        // midnight: box off, time empty
        {true, day + EncodeTime(9, 30, 0, 0), "15.05.2024", "09:30", true},
        {false, 0, "", "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date);
        TkDateTimeDE e;
        e.SetShowTimeCB(c.checkBox);
        e.SetDateTime(c.value);
        EXPECT_EQ(Text(e.DateEdit()->Text()), c.date);
        EXPECT_EQ(Text(e.TimeEdit()->Text()), c.time);
        EXPECT_EQ(double(e.DateTime()), double(c.value));
        // Without the box shown, ticked has no meaning and is not compared.
        if (c.checkBox) {
            EXPECT_EQ(e.TimeCB()->isChecked(), c.ticked);
        }
    }
    // An unticked box gives the date alone, whatever the time edit holds.
    TkDateTimeDE e;
    e.SetShowTimeCB(true);
    e.SetDateTime(day + EncodeTime(9, 30, 0, 0));
    e.TimeCB()->setChecked(false);
    // Mask and text are put in directly so that the edit really holds 11:15; a result of the bare
    // date can then come from nothing but the unticked box.
    e.TimeEdit()->SetEditMask(QStringLiteral("99:99;1; "));
    e.TimeEdit()->SetText(QStringLiteral("11:15"));
    EXPECT_EQ(double(e.DateTime()), double(day));
}

TEST_F(EditorForm, TypingMovesOnToTheTimeAndTheTimeIsCompleted)
{
    dt->SetDateTime(0);
    SetFocusUnchecked(dt->DateEdit());
    dt->DateEdit()->setCursorPosition(0);
    QTest::keyClicks(dt->DateEdit(), "0203202", Qt::KeypadModifier);
    QTest::keyClick(dt->DateEdit(), Qt::Key_4, Qt::KeypadModifier);
    EXPECT_TRUE(dt->DateEdit()->hasFocus()) << "the numeric keypad stays";
    // Position 9 is the last digit of "02.03.2024", so the key overwrites a 4 with a 4 and the
    // date is complete once more, this time from the main keyboard.
    dt->DateEdit()->setCursorPosition(9);
    QTest::keyClick(dt->DateEdit(), Qt::Key_4);
    EXPECT_TRUE(dt->TimeEdit()->hasFocus()) << "the main keyboard moves on";
    EXPECT_EQ(double(dt->DateBtn()->Datum()), double(EncodeDate(2024, 3, 2)));

    dt->TimeEdit()->setCursorPosition(0);
    // Three digits leave the last place blank; on leaving it is filled with a zero, so "09:5"
    // becomes 09:50.
    QTest::keyClicks(dt->TimeEdit(), "095");
    QTest::keyClick(dt->TimeEdit(), Qt::Key_Tab);
    EXPECT_FALSE(dt->Focused());
    EXPECT_EQ(Text(dt->TimeEdit()->Text()), "09:50");
    EXPECT_EQ(double(dt->DateTime()), double(EncodeDate(2024, 3, 2) + EncodeTime(9, 50, 0, 0)));

    // F2 in the date part: now, to the minute.
    SetFocusUnchecked(dt->DateEdit());
    QTest::keyClick(dt->DateEdit(), Qt::Key_F2);
    // The clock stands at 14:25:36.500; seconds and milliseconds are cut off, not rounded.
    EXPECT_EQ(double(dt->DateTime()), double(EncodeDateTime(2026, 6, 10, 14, 25, 0, 0)));
}

TEST_F(EditorForm, LeavingNeedsBothPartsWhenAsked)
{
    const QString both = QString::fromUtf8("Vpisana morata biti tako datum kot čas!");
    // A time without a date.
    dt->SetDateTime(0);
    SetFocusUnchecked(dt->TimeEdit());
    dt->TimeEdit()->setCursorPosition(0);
    QTest::keyClicks(dt->TimeEdit(), "1015");
    fake.AnswerMessageBox(IDOK);
    QTest::keyClick(dt->TimeEdit(), Qt::Key_Tab);
    ASSERT_EQ(fake.Shown().size(), 1u);
    EXPECT_EQ(fake.Last().Text, both);
    // The focus goes to the part that is missing, not back to the one being left.
    EXPECT_TRUE(dt->DateEdit()->hasFocus());

    // With TimeIsObligatory a date without a time.
    dt->TimeIsObligatory = true;
    dt->SetDateTime(EncodeDate(2024, 5, 15) + EncodeTime(8, 0, 0, 0));
    dt->TimeEdit()->SetText(QString());
    SetFocusUnchecked(dt->TimeEdit());
    fake.ClearShown();
    fake.AnswerMessageBox(IDOK);
    MoveFocusChecked(other);
    ASSERT_EQ(fake.Shown().size(), 1u);
    EXPECT_EQ(fake.Last().Text, both);
    EXPECT_TRUE(dt->TimeEdit()->hasFocus());

    // A time that does not read.
    dt->TimeEdit()->SetText(QStringLiteral("99:99"));
    dt->TimeEdit()->SetModified(true);
    fake.ClearShown();
    fake.AnswerMessageBox(IDOK);
    MoveFocusChecked(other);
    ASSERT_EQ(fake.Shown().size(), 1u);
    EXPECT_EQ(fake.Last().Text, QString::fromUtf8("Neveljaven čas"));
    EXPECT_TRUE(dt->TimeEdit()->hasFocus());
}

TEST_F(EditorForm, BoundToAFieldTheEditorWritesOnExit)
{
    dt->SetDataSource(src);
    dt->SetDataField("Kdaj");
    EXPECT_EQ(Text(dt->TimeEdit()->Text()), "09:30");
    EXPECT_EQ(ds->State(), dsBrowse) << "showing the record edits nothing";
    SetFocusUnchecked(dt->TimeEdit());
    dt->TimeEdit()->setCursorPosition(0);
    // The first key puts the table into edit state, but the field gets the new value when the
    // focus leaves the editor.
    QTest::keyClicks(dt->TimeEdit(), "1145");
    EXPECT_EQ(ds->State(), dsEdit);
    MoveFocusChecked(other);
    EXPECT_EQ(double(ds->FieldByName("Kdaj")->AsDateTime()), double(EncodeDateTime(2024, 5, 15, 11, 45, 0, 0)));
    ds->Cancel();
}

TEST_F(EditorForm, DBEditLimitsDecimalsAndSwallowsEnter)
{
    SetFocusUnchecked(number);
    ds->Edit();
    // The text already has both decimals that the field's edit format allows, and the cursor
    // stands behind them.
    number->setText(QStringLiteral("12,50"));
    number->setCursorPosition(5);
    {
        // Three refused keys make a beep each: the third decimal, the letter and the second comma.
        // Enter between them is swallowed silently, which leaves the count at 3 and not 4.
        TSoundRecorder sounds;
        QTest::keyClick(number, Qt::Key_7);
        EXPECT_EQ(Text(number->text()), "12,50");
        EXPECT_EQ(sounds.Beeps(), 1);
        QTest::keyClick(number, Qt::Key_Return);
        QTest::keyClick(number, Qt::Key_E);
        QTest::keyClick(number, Qt::Key_Comma);
        EXPECT_EQ(Text(number->text()), "12,50");
        EXPECT_EQ(sounds.Beeps(), 3) << "Enter is dropped without a beep";
    }
    ds->Cancel();
}

TEST_F(EditorForm, DBEditRefusesHugeNumbersExceptTowardsCancel)
{
    // A null towards means leaving for the plain edit.
    struct Case { double value; QWidget *towards; const char *message; };
    // The bound itself is refused on both sides: 1e14 fails, while 99999999999999, one less,
    // passes.
    const Case cases[] = {
        {1e14, nullptr, "Vrednost mora biti manjša od 100.000.000.000.000."},
        {-1e14, nullptr, "Vrednost mora biti večja od -100.000.000.000.000."},
        {1e14, cancel, nullptr},
        {99999999999999.0, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        ds->Edit();
        ds->FieldByName("Znesek")->SetAsFloat(c.value);
        SetFocusUnchecked(number);
        fake.ClearShown();
        if (c.message)
            fake.AnswerMessageBox(IDOK);
        MoveFocusChecked(c.towards ? c.towards : other);
        if (c.message) {
            ASSERT_EQ(fake.Shown().size(), 1u);
            EXPECT_EQ(fake.Last().Text, QString::fromUtf8(c.message));
            EXPECT_TRUE(number->hasFocus());
        } else {
            EXPECT_TRUE(fake.Shown().empty());
            EXPECT_FALSE(number->hasFocus());
        }
        // Brings back 12.5 and ends the edit, so a refused value does not follow into the next
        // row.
        ds->Cancel();
    }
}

} // namespace
