/*
 * Checks the conversion between schedule strings and TSchedulerProperties in both directions.
 * Fixed tables cover what the reader accepts and the text given for each kind of refusal, and a
 * random test builds strings from properties and reads them back. The round trip starts from
 * properties, because different strings can mean the same schedule: "-S 08:00" is accepted but
 * built as "-S 08:00:00". The clock is fixed, since a string without a start date takes today's.
 * The parsing wrapper is tested separately for its message and focus change.
 */
#include "Client/controls/kSchedulerString.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/ui/MaskEdit.h"
#include "Platform/ui/ScriptedDialogService.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Wednesday 13 March 2024, 10:00.
const TDateTime FixedNow = EncodeDateTime(2024, 3, 13, 10, 0, 0, 0);

// Replaces the clock for the length of a test and drops the replacement afterwards, so the fixed
// time does not leak into other tests in the same program.
class SchedulerString : public ::testing::Test
{
protected:
    void SetUp() override { SetClock([] { return FixedNow; }); }
    void TearDown() override { SetClock({}); }
};

// The properties as one line, so that a difference reads at a glance.
QString Props(const TSchedulerProperties &p)
{
    // Seven characters from Monday to Sunday, so "-WD 135" prints as "x.x.x..".
    QString days;
    for (bool d : p.Days)
        days += d ? QLatin1Char('x') : QLatin1Char('.');
    auto n = [](int v) { return QString::number(v); };
    // An unset end prints as a dash, so it cannot be confused with a real date and time.
    const QString end = p.EndTime.IsEmpty() ? QStringLiteral("-")
                                            : SchedulerDateText(p.EndTime) + QLatin1Char(' ') + SchedulerTimeText(p.EndTime);
    return QStringList{QStringLiteral("type"), n(p.ScheduleType), QStringLiteral("period"), n(p.Period),
                       QStringLiteral("start"), SchedulerDateText(p.StartDate), SchedulerTimeText(p.StartTime),
                       QStringLiteral("days"), days, n(p.OnlyWorkingDays), QStringLiteral("month"), n(p.MonthScheduleType),
                       n(p.PartDay), n(p.WhichDay), n(p.WeekDay), QStringLiteral("once"), SchedulerDateText(p.OnceDate),
                       QStringLiteral("year"), n(p.YearScheduleType), n(p.PartYearDay), n(p.PartYearMonth),
                       n(p.YearWhichDay), n(p.YearWhichWeekDay), n(p.YearWhichMonth), QStringLiteral("repeat"),
                       n(p.RepeatTask), n(p.RepeatPeriod), n(p.RepeatUnit), SchedulerTimeText(p.RepeatUntil),
                       QStringLiteral("end"), end}
            .join(QLatin1Char(' '));
}

TEST_F(SchedulerString, ReadsTheSwitchesOfEachType)
{
    const TDateTime today = EncodeDate(2024, 3, 13);
    struct Case
    {
        const char *text;
        // Sets only what the text should change. Whatever a case does not mention must still have
        // its default after reading, so a switch that spills into another field is caught too.
        std::function<void(TSchedulerProperties &)> expect; // applied to the defaults
    };
    const Case cases[] = {
        {"", [](TSchedulerProperties &) {}},
        {"-D 1 -S 08:00", [&](TSchedulerProperties &p) { p.StartTime = EncodeTime(8, 0, 0, 0); p.StartDate = today; }},
        {"-O -S 09:15:00 -SD 20240301", [](TSchedulerProperties &p) {
             // A one-time schedule has a single date in its string, and it fills both StartDate
             // and OnceDate.
             p.ScheduleType = 3; p.StartTime = EncodeTime(9, 15, 0, 0);
             p.StartDate = p.OnceDate = EncodeDate(2024, 3, 1); }},
        {"-L", [](TSchedulerProperties &p) { p.ScheduleType = 5; }},
        {"-L -R 10 N -U 12:00:00", [](TSchedulerProperties &p) {
             // A logon schedule has no start time or date, yet it still takes a repetition. N
             // leaves RepeatUnit at its default, while H in a later case sets it to 1.
             p.ScheduleType = 5; p.RepeatTask = true; p.RepeatPeriod = 10; p.RepeatUntil = EncodeTime(12, 0, 0, 0); }},
        {"-W 1 -S 07:00:00 -WWD 12345", [&](TSchedulerProperties &p) {
             // Without -SD the start date is the fixed today. -WWD sets the working-days flag in
             // addition to the five days it lists.
             p.ScheduleType = 1; p.StartTime = EncodeTime(7, 0, 0, 0); p.StartDate = today;
             p.OnlyWorkingDays = true; p.Days = {true, true, true, true, true, false, false}; }},
        {"-W 2 -S 08:30:00 -SD 20240105 -WD 135 -R 30 N -U 17:00:00 -ET 20241231 18:00:00", [](TSchedulerProperties &p) {
             p.ScheduleType = 1; p.Period = 2; p.StartTime = EncodeTime(8, 30, 0, 0); p.StartDate = EncodeDate(2024, 1, 5);
             p.Days = {true, false, true, false, true, false, false}; p.RepeatTask = true; p.RepeatPeriod = 30;
             p.RepeatUntil = EncodeTime(17, 0, 0, 0); p.EndTime = EncodeDateTime(2024, 12, 31, 18, 0, 0, 0); }},
        // Weekday digits outside the week name no day.
        {"-W 1 -S 07:00:00 -SD 20240105 -WD 0189", [](TSchedulerProperties &p) {
             p.ScheduleType = 1; p.StartTime = EncodeTime(7, 0, 0, 0); p.StartDate = EncodeDate(2024, 1, 5);
             p.Days[0] = true; }},
        {"-M 3 -S 06:00:00 -SD 20240115 -E 5 8", [](TSchedulerProperties &p) {
             // The string counts from 1 and the properties from 0, so "5 8" is stored as 4 and 7.
             p.ScheduleType = 2; p.Period = 3; p.StartTime = EncodeTime(6, 0, 0, 0); p.StartDate = EncodeDate(2024, 1, 15);
             p.MonthScheduleType = 1; p.WhichDay = 4; p.WeekDay = 7; }},
        {"-M 1 -S 06:00:00 -SD 20240115 -L", [](TSchedulerProperties &p) {
             p.ScheduleType = 2; p.StartTime = EncodeTime(6, 0, 0, 0); p.StartDate = EncodeDate(2024, 1, 15);
             p.MonthScheduleType = 2; }},
        // The blank after the last number ends its token.
        {"-M 1 -S 06:00:00 -SD 20240115 -P 15 ", [](TSchedulerProperties &p) {
             p.ScheduleType = 2; p.StartTime = EncodeTime(6, 0, 0, 0); p.StartDate = EncodeDate(2024, 1, 15); p.PartDay = 15; }},
        {"-Y 1 -S 10:00:00 -SD 20240101 -P 29 2", [](TSchedulerProperties &p) {
             // Only the month is shifted: day 29 stays 29, while month 2 is stored as 1.
             p.ScheduleType = 4; p.StartTime = EncodeTime(10, 0, 0, 0); p.StartDate = EncodeDate(2024, 1, 1);
             p.PartYearDay = 29; p.PartYearMonth = 1; }},
        {"-Y 2 -S 08:00:00 -SD 20240101 -E 1 1 9", [](TSchedulerProperties &p) {
             // Here all three numbers are positions in lists, so "1 1 9" is stored as 0, 0 and 8.
             p.ScheduleType = 4; p.Period = 2; p.StartTime = EncodeTime(8, 0, 0, 0); p.StartDate = EncodeDate(2024, 1, 1);
             p.YearScheduleType = 1; p.YearWhichDay = 0; p.YearWhichWeekDay = 0; p.YearWhichMonth = 8; }},
        // Without "-U" the repetition lasts to the latest moment there is.
        {"-D 1 -S 08:00:00 -SD 20240101 -R 2 H", [](TSchedulerProperties &p) {
             p.StartTime = EncodeTime(8, 0, 0, 0); p.StartDate = EncodeDate(2024, 1, 1); p.RepeatTask = true;
             p.RepeatPeriod = 2; p.RepeatUnit = 1; p.RepeatUntil = EncodeDateTime(9999, 12, 31, 23, 59, 59, 999); }},
        // Periods of 0 and repetition periods that are not numbers read as 0 (such schedules have no next
        // run); an unreadable end of the repetition is the earliest moment, and the reading goes on.
        {"-D 0 -S 08:00:00 -SD 20240101", [](TSchedulerProperties &p) {
             p.Period = 0; p.StartTime = EncodeTime(8, 0, 0, 0); p.StartDate = EncodeDate(2024, 1, 1); }},
        {"-D 1 -S 08:00:00 -SD 20240101 -R x N -U 12:00:00", [](TSchedulerProperties &p) {
             p.StartTime = EncodeTime(8, 0, 0, 0); p.StartDate = EncodeDate(2024, 1, 1); p.RepeatTask = true;
             p.RepeatPeriod = 0; p.RepeatUntil = EncodeTime(12, 0, 0, 0); }},
        {"-D 1 -S 08:00:00 -SD 20240101 -R 5 N -U 99:99:99 -ET 20241231 18:00:00", [](TSchedulerProperties &p) {
             p.StartTime = EncodeTime(8, 0, 0, 0); p.StartDate = EncodeDate(2024, 1, 1); p.RepeatTask = true;
             p.RepeatPeriod = 5; p.RepeatUntil = EncodeDate(100, 1, 1);
             p.EndTime = EncodeDateTime(2024, 12, 31, 18, 0, 0, 0); }},
    };
    for (const Case &c : cases) {
        TSchedulerProperties expected;
        c.expect(expected);
        TSchedulerProperties p;
        QString failure;
        EXPECT_TRUE(ReadSchedulerString(QString::fromLatin1(c.text), p, failure)) << c.text << ": " << failure.toStdString();
        // The text line comes first because its difference is readable. The comparison with == is
        // there for what the line leaves out, such as the date part of RepeatUntil, which is
        // printed as a time only.
        EXPECT_EQ(Props(p), Props(expected)) << c.text;
        EXPECT_TRUE(p == expected) << c.text;
    }
    TSchedulerProperties p;
    QString failure;
    ASSERT_TRUE(ReadSchedulerString(QString(), p, failure));
    // Reading an empty text succeeds with the defaults, and those build a full daily schedule. Its
    // date is day zero of TDateTime, 30 December 1899.
    EXPECT_EQ(BuildSchedulerString(p), "-D 1 -S 00:00:00 -SD 18991230");
    ASSERT_TRUE(ReadSchedulerString("-O -S 09:15:00 -SD 20240301", p, failure));
    EXPECT_EQ(BuildSchedulerString(p), "-O -S 09:15:00 -SD 20240301");
    // The milliseconds are cut off. Rounding 23:59:59.999 would carry it over to midnight.
    EXPECT_EQ(SchedulerTimeText(EncodeDateTime(9999, 12, 31, 23, 59, 59, 999)), "23:59:59");
}

TEST_F(SchedulerString, EveryFailureHasItsText)
{
    // Each text is broken in one place, and the reader names the first thing it cannot take. "-D
    // x" counts as having no period, while 70000 is a number but exceeds the 16 bits of Period, so
    // it gets the conversion text instead. Impossible dates such as 30 February are refused as
    // well as badly formed ones.
    const struct
    {
        const char *text;
        const char *failure;
    } cases[] = {
        {"-D x", "Period is missing."},
        {"-D 1 -X 08:00:00", "Start time is missing."},
        {"-O", "Start time is missing."},
        {"-D 1 -S 25:00:00", "Wrong start time."},
        {"-D 1 -S 8:0", "Wrong start time."},
        {"-D 1 -S 08:00:00 -SD 20240230", "Wrong start date."},
        {"D 1 -S 08:00:00", "Invalid scheduler string at type of repeating."},
        {"-M 1 -S 08:00:00 -SD 20240101 P 1", "Invalid scheduler string at type of month repeating."},
        {"-M 1 -S 08:00:00 -SD 20240101 -X 1", "Wrong monthly schedule."},
        {"-M 1 -S 08:00:00 -SD 20240101 -P 32", "Wrong monthly schedule."},
        {"-M 1 -S 08:00:00 -SD 20240101 -E 6 1", "Wrong monthly schedule."},
        {"-Y 1 -S 08:00:00 -SD 20240101 E 1 1 1", "Invalid scheduler string at type of year repeating."},
        {"-Y 1 -S 08:00:00 -SD 20240101 -L", "Wrong monthly schedule."},
        {"-Y 1 -S 08:00:00 -SD 20240101 -P 1 13", "Wrong monthly schedule."},
        {"-Q 1", "Missing repeating type."},
        {"-D 1 -S 08:00:00 -SD 20240101 -R 10 X", "Repeating unit is missing."},
        {"-D 1 -S 08:00:00 -SD 20240101 -ET 20241301 10:00:00", "Wrong end date."},
        {"-D 1 -S 08:00:00 -SD 20240101 -ET 2024", "Wrong end date."},
        {"-M 1 -S 08:00:00 -SD 20240101 -P x", "'x' is not a valid integer value"},
        {"-D 70000 -S 08:00:00", "'70000' is not a valid integer value"},
    };
    for (const auto &c : cases) {
        TSchedulerProperties p;
        QString failure;
        EXPECT_FALSE(ReadSchedulerString(QString::fromLatin1(c.text), p, failure)) << c.text;
        EXPECT_EQ(failure, QString::fromLatin1(c.failure)) << c.text;
    }
    // What was read before the failure stays.
    TSchedulerProperties p;
    QString failure;
    // Reading fills the properties as it goes along, so after a failure they hold the type, period
    // and date read so far. A caller that needs the old values must read into a separate object.
    EXPECT_FALSE(ReadSchedulerString("-M 4 -S 08:00:00 -SD 20240101 -X", p, failure));
    EXPECT_EQ(p.ScheduleType, 2);
    EXPECT_EQ(p.Period, 4);
    EXPECT_EQ(p.StartDate, EncodeDate(2024, 1, 1));
}

TEST_F(SchedulerString, AFailureIsShownAndTheFocusGoesToTheEdit)
{
    QWidget w;
    auto *edit = new TMaskEdit(&w);
    auto *other = new TMaskEdit(&w);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // The focus starts on the other edit, so finding it on the first one later shows that the
    // failure moved it.
    other->setFocus();
    TScriptedDialogService dialogs;
    dialogs.AnswerMessageBox(IDOK);
    TSchedulerProperties p;
    EXPECT_FALSE(ParseSchedulerString("-D 1 -S 08:00:00 -R 1 Q", edit, p, true));
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Last().Caption, "Information");
    EXPECT_EQ(dialogs.Last().Text, "Invalid scheduler string: Repeating unit is missing.");
    EXPECT_EQ(dialogs.Last().Icon, TMessageIcon::Information);
    EXPECT_EQ(QApplication::focusWidget(), edit);
    // With the last argument false the same string is still refused, but without a box, so the
    // count stays at 1.
    EXPECT_FALSE(ParseSchedulerString("-D 1 -S 08:00:00 -R 1 Q", edit, p, false));
    EXPECT_EQ(dialogs.Shown().size(), 1u);
    QApplication::setActiveWindow(nullptr);
}

// Properties as a user could set them: only those of the type, whole seconds.
TSchedulerProperties RandomSchedule(QRandomGenerator &rnd)
{
    // Gives 0 to n - 1, so values that start at 1 add 1 to it.
    auto pick = [&](int n) { return int(rnd.bounded(n)); };
    // Milliseconds stay 0 because the string holds whole seconds; anything finer would be lost on
    // the way back.
    auto time = [&] { return EncodeTime(pick(24), pick(60), pick(60), 0); };
    // Stops at day 28, which exists in every month, so any combination can be encoded.
    auto date = [&] { return EncodeDate(1990 + pick(60), 1 + pick(12), 1 + pick(28)); };
    TSchedulerProperties p;
    p.ScheduleType = quint8(pick(6));
    // Fields that the type does not write must keep their defaults, or the round trip would report
    // them as differences. A logon schedule has neither start time nor date.
    if (p.ScheduleType != 5)
        p.StartTime = time();
    if (p.ScheduleType <= 4)
        p.StartDate = date();
    // One-time and logon schedules have no period. About half of the others get 1 to 5 and the
    // rest anything up to 65535, the largest value that fits.
    if (p.ScheduleType != 3 && p.ScheduleType != 5)
        p.Period = quint16(1 + pick(pick(2) ? 5 : 65535));
    switch (p.ScheduleType) {
    case 1:
        for (bool &d : p.Days)
            d = pick(2);
        p.OnlyWorkingDays = pick(2);
        break;
    case 2:
        p.MonthScheduleType = quint8(pick(3));
        // Type 2 of the monthly forms is "-L" without numbers, so neither branch sets anything for
        // it.
        if (p.MonthScheduleType == 0)
            p.PartDay = quint8(1 + pick(31));
        if (p.MonthScheduleType == 1) {
            p.WhichDay = quint8(pick(5));
            // Eight choices here and nine in the yearly form below, because the yearly list has
            // one more entry.
            p.WeekDay = quint8(pick(8));
        }
        break;
    // The string has one date for both fields, so they must be equal to survive the round trip.
    case 3: p.OnceDate = p.StartDate; break;
    case 4:
        p.YearScheduleType = quint8(pick(2));
        if (p.YearScheduleType == 0) {
            p.PartYearDay = quint8(1 + pick(31));
            p.PartYearMonth = quint8(pick(12));
        } else {
            p.YearWhichDay = quint8(pick(5));
            p.YearWhichWeekDay = quint8(pick(9));
            p.YearWhichMonth = quint8(pick(12));
        }
        break;
    default: break;
    }
    // Repetition and end time are drawn independently of the type, so they are combined with all
    // six.
    if (pick(2)) {
        p.RepeatTask = true;
        p.RepeatPeriod = quint16(1 + pick(pick(2) ? 90 : 65535));
        p.RepeatUnit = quint8(pick(2));
        p.RepeatUntil = time();
    }
    if (pick(2)) {
        const TDateTime d = date(), t = time();
        p.EndTime = EncodeDateTime(YearOf(d), MonthOf(d), DayOf(d), HourOf(t), MinuteOf(t), SecondOf(t), 0);
    }
    return p;
}

TEST_F(SchedulerString, EveryBuiltStringReadsBackToItsProperties)
{
    // The fixed seed produces the same 10000 schedules on each run, so a failure can be repeated.
    QRandomGenerator rnd(4711);
    for (int i = 0; i < 10000; ++i) {
        const TSchedulerProperties p = RandomSchedule(rnd);
        const QString s = BuildSchedulerString(p);
        TSchedulerProperties back;
        QString failure;
        // Assertions stop at the first bad schedule and print its string, which can then be added
        // to the tables above.
        ASSERT_TRUE(ReadSchedulerString(s, back, failure)) << s.toStdString() << ": " << failure.toStdString();
        ASSERT_EQ(Props(back), Props(p)) << s.toStdString();
        ASSERT_TRUE(back == p) << s.toStdString();
    }
    TSchedulerProperties other;
    // The types end at 5. For a number beyond that the builder returns an empty string and not a
    // partial one.
    other.ScheduleType = 6;
    EXPECT_EQ(BuildSchedulerString(other), QString());
}

} // namespace
