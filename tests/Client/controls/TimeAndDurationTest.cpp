/*
 * Tests durations kept as seconds, the conversion to and from text, and the two data-bound edits
 * for times and durations. The conversions are checked with tables. The edits are driven by real
 * key presses on an active window, because the rules of interest lie in the sequence: typing
 * starts edit state, Escape takes the input back, and leaving the control writes the field or
 * keeps the focus. Message boxes go to a scripted service and errors to a collecting handler, so a
 * test can check what the user would have seen.
 */
#include "Client/controls/kDBDuration.h"
#include "Client/controls/kDBTime.h"
#include "Client/helpers/kShellHelpers.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/ExitVeto.h"
#include "Platform/ui/ScriptedDialogService.h"
#include "Platform/ui/Sound.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Without seconds the value is rounded to whole minutes, with halves going to the even one: 150 s
// is 2.5 minutes and gives 0:02, 210 s is 3.5 and gives 0:04. Rounding comes before the split into
// hours, so 3599 s becomes 1:00 and not 0:60. The sign stands before the whole text, and null
// gives an empty text.
TEST(DurationToText, HoursMinutesAndSecondsWithHalvesToEven)
{
    struct Case { Variant value; bool seconds; const char *text; };
    const Case cases[] = {
        {Variant(3599), false, "1:00"}, {Variant(5400), false, "1:30"}, {Variant(5400), true, "1:30:00"},
        {Variant(150), false, "0:02"},  {Variant(210), false, "0:04"},  {Variant(30), false, "0:00"},
        {Variant(-90), true, "-0:01:30"}, {Variant(-3600), false, "-1:00"}, {Variant(360000), false, "100:00"},
        {Variant::Null(), false, ""},   {Variant(), true, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DurationToText(c.value, c.seconds), QString::fromUtf8(c.text)) << c.text;
}

// Minutes may exceed 59: 1:75 is 3600 + 4500 = 8100 s. A comma marks decimal hours: 0,01 hour is
// 36 s, kept when seconds are on and otherwise rounded to a full minute, 60 s. An empty text is
// accepted and means null, not 0.
TEST(TextToDuration, ReadsHoursMinutesSecondsAndDecimalHours)
{
    struct Case { const char *text; bool seconds; bool ok; int value; bool null; };
    const Case cases[] = {
        {"2", false, true, 7200, false},     {"1:75", false, true, 8100, false}, {"1,5", false, true, 5400, false},
        {"0,25", false, true, 900, false},   {"0,01", false, true, 60, false},   {"0,01", true, true, 36, false},
        {"-1:30", false, true, -5400, false}, {"1:2:3", true, true, 3723, false}, {" 1 : 05 ", false, true, 3900, false},
        {"", false, true, 0, true},          {"1:x", false, false, 0, false},    {"1:2:3:4", false, false, 0, false},
        {"x,5", false, false, 0, false},     {"99999999999", false, false, 0, false},
    };
    for (const Case &c : cases) {
        // Starts at -1, which none of the accepted cases expects, so a value left unwritten shows
        // up. After a refusal the value is not looked at.
        Variant v = Variant(-1);
        EXPECT_EQ(TextToDuration(QString::fromUtf8(c.text), c.seconds, v), c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(VarIsNull(v), c.null) << c.text;
        if (!c.null) {
            EXPECT_EQ(v.ToInt(), c.value) << c.text;
        }
    }
    // Text is normalised by the round trip: 8100 s comes back as 2:15, not 1:75.
    Variant v;
    ASSERT_TRUE(TextToDuration("1:75", false, v));
    EXPECT_EQ(DurationToText(v, false), "2:15");
}

// A form with a time edit, a duration edit and a plain edit to leave them for, over a one-row table.
class EditForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fake.SetFailureHandler([](const QString &m) { ADD_FAILURE() << m.toStdString(); });
        ds = std::make_unique<TClientDataSet>();
        ds->FieldDefs()->Add("T", ftTime);
        ds->FieldDefs()->Add("D", ftInteger);
        ds->CreateDataSet();
        ds->AppendRecord({Variant(EncodeTime(12, 30, 0, 0)), Variant(5400)});
        // Makes the appended row part of the base data, so the tests start from a stored record
        // and not from a pending insert.
        ds->MergeChangeLog();
        // Made on the heap as a child of the window so that one test can delete it early.
        // Otherwise the window deletes it.
        src = new TDataSource(&window);
        src->SetDataSet(ds.get());
        auto *layout = new QVBoxLayout(&window);
        time = new TkDBTime;
        duration = new TkDBDuration;
        other = new QLineEdit;
        for (QWidget *w : {static_cast<QWidget *>(time), static_cast<QWidget *>(duration), static_cast<QWidget *>(other)})
            layout->addWidget(w);
        time->SetDataSource(src);
        time->SetDataField("T");
        duration->SetDataSource(src);
        duration->SetDataField("D");
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Errors raised while a key event is handled end up here and not in the test, so their
        // messages are collected for checking. Rethrowing is the way to get at the type behind the
        // exception pointer.
        SetUiErrorHandler([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const Exception &x) {
                errors << x.Message();
            }
        });
    }
    void TearDown() override
    {
        // The handler holds a pointer to the fixture, so it is removed before the fixture goes
        // away.
        SetUiErrorHandler(nullptr);
        window.hide();
        QApplication::setActiveWindow(nullptr);
    }

    TScriptedDialogService fake;
    // Declared before the window and so destroyed after it, which keeps the dataset alive until
    // the controls and the data source are gone.
    std::unique_ptr<TClientDataSet> ds;
    QWidget window;
    TDataSource *src = nullptr;
    TkDBTime *time = nullptr;
    TkDBDuration *duration = nullptr;
    QLineEdit *other = nullptr;
    QStringList errors;
};

TEST_F(EditForm, BothEditsFollowTheDataLinkPattern)
{
    EXPECT_EQ(time->EditText(), "12:30");
    EXPECT_EQ(duration->text(), "1:30");
    // The same steps run for both edits. In the masked time edit "08" overwrites the hour and
    // leaves the minutes, giving 08:30; in the duration edit "2" replaces the whole text.
    struct Edit { QLineEdit *w; const char *field; const char *typed; const char *shown; Variant written; };
    const Edit edits[] = {
        {time, "T", "08", "08:30", Variant(EncodeTime(8, 30, 0, 0))},
        {duration, "D", "2", "2", Variant(7200)},
    };
    for (const Edit &e : edits) {
        SCOPED_TRACE(e.field);
        TField *f = ds->FieldByName(e.field);
        const Variant before = f->Value();
        SetFocusUnchecked(e.w);
        e.w->selectAll();
        // Moving the cursor drops the selection, so typing overwrites from the first position of
        // the mask and the minutes remain.
        if (e.w == time)
            time->setCursorPosition(0);

        // A typed digit: edit state, the field waits for the write.
        QTest::keyClicks(e.w, QString::fromUtf8(e.typed));
        EXPECT_EQ(ds->State(), dsEdit);
        EXPECT_EQ(e.w->text(), QString::fromUtf8(e.shown));
        // Escape: the field's value again, the key goes no further.
        QTest::keyClick(e.w, Qt::Key_Escape);
        EXPECT_TRUE(VarSameValue(f->Value(), before));
        EXPECT_NE(e.w->text(), QString::fromUtf8(e.shown));
        // Ends the edit state that the typing started, so the next steps begin from the stored
        // record.
        ds->Cancel();

        // A refused character beeps and changes nothing.
        {
            TSoundRecorder sounds;
            const QString shown = e.w->text();
            QTest::keyClicks(e.w, "x");
            EXPECT_EQ(sounds.Beeps(), 1);
            EXPECT_EQ(e.w->text(), shown);
        }

        // Leaving writes the record; a failing write keeps the focus and the error reaches the handler.
        e.w->selectAll();
        if (e.w == time)
            time->setCursorPosition(0);
        QTest::keyClicks(e.w, QString::fromUtf8(e.typed));
        // Makes the write itself fail after the typed text was accepted, which is a different path
        // from an unreadable text.
        f->OnValidate = [](TField *) { throw Exception("refused by the table"); };
        errors.clear();
        QTest::keyClick(e.w, Qt::Key_Tab);
        EXPECT_TRUE(e.w->hasFocus());
        EXPECT_EQ(errors, QStringList{"refused by the table"});
        // After a failed write the whole text is selected, ready to be typed over.
        EXPECT_EQ(e.w->selectedText(), e.w->text());
        // With the validator gone the same text is still in the edit, so a second Tab is enough to
        // write it.
        f->OnValidate = nullptr;
        QTest::keyClick(e.w, Qt::Key_Tab);
        EXPECT_FALSE(e.w->hasFocus());
        EXPECT_TRUE(VarSameValue(f->Value(), e.written)) << f->AsString().toStdString();
        ds->Post();
    }

    // A destroyed data source leaves both unbound and empty.
    delete src;
    // The controls outlive the source here, so they have to let go of it themselves; a pointer
    // kept to it would dangle.
    EXPECT_EQ(time->DataSource(), nullptr);
    EXPECT_EQ(duration->DataSource(), nullptr);
    EXPECT_TRUE(time->IsEmpty());
    EXPECT_EQ(duration->text(), "");
}

TEST_F(EditForm, TimeEditSecondsEmptyAndInvalidTimes)
{
    time->SetShowSeconds(true);
    EXPECT_EQ(time->EditText(), "12:30:00");
    time->SetShowSeconds(false);
    EXPECT_EQ(time->EditText(), "12:30");

    // An invalid time: the box, the focus stays, ValidateActiveControl says no, the field keeps its value.
    SetFocusUnchecked(time);
    time->setCursorPosition(0);
    // Overwrites the hour of 12:30, which gives 99:30.
    QTest::keyClicks(time, "99");
    fake.AnswerMessageBox(IDOK);
    QTest::keyClick(time, Qt::Key_Tab);
    EXPECT_TRUE(time->hasFocus());
    ASSERT_EQ(fake.Shown().size(), 1u);
    EXPECT_EQ(fake.Last().Text, QString::fromUtf8("Neveljaven čas"));
    EXPECT_EQ(fake.Last().Caption, "Obvestilo");
    EXPECT_EQ(fake.Last().Icon, TMessageIcon::Information);
    fake.AnswerMessageBox(IDOK);
    // Asking for validation directly repeats the check and shows a second box, so another answer
    // is scripted first.
    EXPECT_FALSE(ValidateActiveControl(&window, other));
    EXPECT_TRUE(time->hasFocus());
    // Posting asks the edit for its value first. The refusal comes as an exception and without a
    // third box, which the count of 2 further down confirms.
    EXPECT_THROW(ds->Post(), Exception) << "the record write refuses the time too";
    EXPECT_DOUBLE_EQ(ds->FieldByName("T")->AsDateTime().Value(), EncodeTime(12, 30, 0, 0).Value());

    // Emptied and left: no box, the field is cleared, no mask is shown.
    time->selectAll();
    QTest::keyClick(time, Qt::Key_Delete);
    QTest::keyClick(time, Qt::Key_Tab);
    EXPECT_FALSE(time->hasFocus());
    EXPECT_EQ(fake.Shown().size(), 2u);
    // Null and not midnight: an emptied time has no value.
    EXPECT_TRUE(ds->FieldByName("T")->IsNull());
    EXPECT_EQ(time->EditText(), "");
    SetFocusUnchecked(time);
    EXPECT_EQ(time->EditText(), "  :  "); // the mask is back on entry
}

TEST_F(EditForm, AnUnreadableDurationIsRefusedWithItsOwnMessage)
{
    for (const char *text : {"1:x", "1:2:3:4"}) {
        SetFocusUnchecked(duration);
        ASSERT_TRUE(duration->hasFocus());
        duration->setText(text); // as pasted: typing alone refuses the letter
        fake.AnswerMessageBox(IDOK);
        QTest::keyClick(duration, Qt::Key_Tab);
        EXPECT_TRUE(duration->hasFocus()) << text;
        EXPECT_EQ(fake.Last().Text, InvalidDurationText());
        // 5400 is the value from the setup, so the refused text left the field untouched.
        EXPECT_EQ(ds->FieldByName("D")->AsInteger(), 5400) << "nothing becomes 0";
    }
    duration->selectAll();
    // Valid input typed over the refused text lets the focus go. The field gets 8100 s and the
    // edit shows it normalised.
    QTest::keyClicks(duration, "1:75");
    QTest::keyClick(duration, Qt::Key_Tab);
    EXPECT_FALSE(duration->hasFocus());
    EXPECT_EQ(duration->text(), "2:15");
    EXPECT_EQ(ds->FieldByName("D")->AsInteger(), 8100);
}

} // namespace
