/*
 * Checks what is done with schedules written as option strings: reading them, describing them in
 * Slovenian or English, and finding the next run after a last run. The next run depends on the
 * current time, which the tests replace through SetClock; the clock outlives a test, so those that
 * set it reset it with an empty function at their end. Tables cover chosen cases, and a random
 * test compares the direct calculation with NextRunStepByStep, which walks through the missed
 * runs. Working days come from a callback passed in by the caller.
 */
#include "Client/controls/kSchedulerString.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/Exception.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

QString Describe(const char *s, const char *language)
{
    TSchedulerProperties p;
    QString failure;
    // An EXPECT and not an ASSERT, which cannot be used in a function that returns a value; after
    // a failed read the description is still made from whatever p holds.
    EXPECT_TRUE(ReadSchedulerString(QString::fromLatin1(s), p, failure)) << s << ": " << failure.toStdString();
    return SchedulerDescription(p, QString::fromLatin1(language), TSchedulerNames::FromLocale());
}

TEST(SchedulerDescription, SlovenianAndEnglishSentences)
{
    // ENG and USA give English; SVN and an empty language give Slovenian. In -WD and -WWD each
    // digit is a weekday with 1 for Monday, so 13 is Monday and Wednesday. In -E the first number
    // 5 means the last one, and the second is a weekday up to 7, 8 for a working day or 9 for any
    // day; a yearly schedule adds the month. -L after -M is the last day of the month, but alone
    // it means at log-on.
    const struct
    {
        const char *s;
        const char *language;
        const char *text;
    } cases[] = {
        {"-W 1 -S 08:00:00 -SD 20240105 -WD 13", "ENG", "At 08:00:00, Monday, Wednesday, every week, start on 05.01.2024"},
        {"-W 1 -S 08:00:00 -SD 20240105 -WD 13", "SVN", "Ob 08:00:00, ponedeljek, sreda, vsak teden, začetek 05.01.2024"},
        {"-W 1 -S 08:00:00 -SD 20240105 -WD 13", "", "Ob 08:00:00, ponedeljek, sreda, vsak teden, začetek 05.01.2024"},
        {"-W 2 -S 08:00:00 -SD 20240105 -WWD 5", "USA", "At 08:00:00, working days Friday, every 2 weeks, start on 05.01.2024"},
        {"-W 3 -S 08:00:00 -SD 20240105 -WWD 5", "SVN", "Ob 08:00:00, delovne dni petek, vsake 3 tedne, začetek 05.01.2024"},
        {"-W 1 -S 07:00:00 -SD 20240105 -WD ", "ENG", "At 07:00:00, , every week, start on 05.01.2024"},
        {"-D 3 -S 08:00:00 -SD 20240105 -R 15 N -U 17:00:00", "ENG",
         "Every 15 minutes, from 08:00:00 till 17:00:00, every 3 days, start on 05.01.2024"},
        {"-D 2 -S 08:00:00 -SD 20240105 -R 2 H -U 17:00:00", "SVN",
         "Vsaki dve uri, od 08:00:00 do 17:00:00, vsaka dva dneva, začetek 05.01.2024"},
        {"-D 1 -S 08:00:00 -SD 20240105 -R 1 N -U 09:00:00 -ET 20241231 18:00:00", "SVN",
         "Vsako minuto, od 08:00:00 do 09:00:00, vsak dan, začetek 05.01.2024, zaključek 31.12.2024 18:00:00"},
        {"-Y 1 -S 08:00:00 -SD 20240101 -E 1 1 9", "SVN", "Ob 08:00:00, na prvi ponedeljek v septembru, vsako leto, začetek 01.01.2024"},
        {"-Y 2 -S 08:00:00 -SD 20240101 -E 2 9 3", "SVN", "Ob 08:00:00, vsak drugi dan v marcu, vsake dve leti, začetek 01.01.2024"},
        {"-Y 1 -S 08:00:00 -SD 20240101 -E 5 8 1", "SVN", "Ob 08:00:00, vsak zadnji delovni dan v januarju, vsako leto, začetek 01.01.2024"},
        {"-Y 1 -S 08:00:00 -SD 20240101 -E 4 5 4", "SVN", "Ob 08:00:00, vsak četrti petek v aprilu, vsako leto, začetek 01.01.2024"},
        {"-Y 1 -S 08:00:00 -SD 20240101 -E 5 9 4", "ENG", "At 08:00:00, on last day in April, every year, start on 01.01.2024"},
        {"-Y 3 -S 10:00:00 -SD 20240101 -P 29 2", "ENG", "At 10:00:00, on 29. February, every 3 yearss, start on 01.01.2024"},
        {"-Y 3 -S 10:00:00 -SD 20240101 -P 29 2", "SVN", "Ob 10:00:00, na 29. februar, vsake 3 leta, začetek 01.01.2024"},
        {"-M 1 -S 06:00:00 -SD 20240115 -E 1 3", "SVN", "Ob 06:00:00, vsako prvo sreda, vsak mesec, začetek 15.01.2024"},
        {"-M 1 -S 06:00:00 -SD 20240115 -E 1 1", "SVN", "Ob 06:00:00, vsak prvi ponedeljek, vsak mesec, začetek 15.01.2024"},
        {"-M 1 -S 06:00:00 -SD 20240115 -E 1 8", "SVN", "Ob 06:00:00, vsak prvi delovni dan, vsak mesec, začetek 15.01.2024"},
        {"-M 2 -S 06:00:00 -SD 20240115 -E 5 7", "SVN", "Ob 06:00:00, vsako zadnjo nedelja, vsake dva meseca, začetek 15.01.2024"},
        {"-M 4 -S 06:00:00 -SD 20240115 -E 3 8", "ENG", "At 06:00:00, every third work day, every 4 months, start on 15.01.2024"},
        {"-M 1 -S 06:00:00 -SD 20240115 -P 15", "ENG", "At 06:00:00, 15., every month, start on 15.01.2024"},
        {"-M 5 -S 06:00:00 -SD 20240115 -L", "SVN", "Ob 06:00:00 zadnjega v mesecu, vsake 5 mesece, začetek 15.01.2024"},
        {"-O -S 09:15:00 -SD 20240301 -R 10 N -U 12:00:00", "ENG", "At 09:15:00 on 01.03.2024"},
        {"-O -S 09:15:00 -SD 20240301", "SVN", "Ob 09:15:00 na 01.03.2024"},
        {"-L -R 10 N -U 12:00:00", "ENG", "After log on"},
        {"-L", "SVN", "Ob prijavi v sistem dv"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Describe(c.s, c.language), QString::fromUtf8(c.text)) << c.s << " " << c.language;
}

// Weekdays are working days, except Easter Monday 2024.
bool WorkingDay(const QString &, TDateTime day)
{
    // DayOfTheWeek counts from Monday as 1 to Sunday as 7. DateOf drops the time, so the holiday
    // is recognised at any hour of the day.
    return DayOfTheWeek(day) <= 5 && DateOf(day) != EncodeDate(2024, 4, 1);
}

// A lastRun of 0 means the schedule has never run, and an expected 0 means there is no next run.
struct TNextRunCase
{
    const char *name;
    const char *s;
    TDateTime now, lastRun, expected;
    bool workingDays = true;
};

TDateTime At(int y, int m, int d, int h, int n = 0) { return EncodeDateTime(y, m, d, h, n, 0, 0); }

TEST(SchedulerNextRunTime, AfterALastRunOrNone)
{
    const TDateTime wednesday = At(2024, 3, 13, 10); // now in most cases
    // Missed runs are passed over without losing the rhythm: every 3 days from 1 March gives 4, 7,
    // 10 and 13 March, whose 08:00 is gone at 10:00, so 16 March is next. Likewise every 5 months
    // from 10 January 2021 arrives at 10 May 2024 after eight steps. For -W 2, 11 March 2024 is 53
    // weeks after 6 March 2023, so the next even step is the week of 18 March and its Wednesday,
    // the 20th.
    const TNextRunCase cases[] = {
        {"daily, run yesterday, today's time ahead", "-D 1 -S 11:00:00 -SD 20240101", wednesday, At(2024, 3, 12, 11), At(2024, 3, 13, 11)},
        {"daily, run yesterday, today's time gone", "-D 1 -S 08:00:00 -SD 20240101", wednesday, At(2024, 3, 12, 8), At(2024, 3, 14, 8)},
        {"daily, never run, today's time ahead", "-D 1 -S 11:00:00 -SD 20240101", wednesday, 0, At(2024, 3, 13, 11)},
        {"daily, never run, today's time gone", "-D 1 -S 08:00:00 -SD 20240101", wednesday, 0, At(2024, 3, 14, 8)},
        {"daily, start later than the run", "-D 1 -S 08:00:00 -SD 20240401", wednesday, At(2024, 3, 1, 8), At(2024, 4, 2, 8)},
        {"daily, ten years missed", "-D 1 -S 08:00:00 -SD 20140101", wednesday, At(2014, 3, 13, 8), At(2024, 3, 14, 8)},
        {"every 3 days, missed runs keep the rhythm", "-D 3 -S 08:00:00 -SD 20240101", wednesday, At(2024, 3, 1, 8), At(2024, 3, 16, 8)},
        {"monthly day 31 after January", "-M 1 -S 08:00:00 -SD 20240101 -P 31", At(2024, 2, 10, 9), At(2024, 1, 31, 8), At(2024, 2, 29, 8)},
        {"second Wednesday, this month's gone", "-M 1 -S 08:00:00 -SD 20240101 -E 2 3", wednesday, At(2024, 2, 14, 8), At(2024, 4, 10, 8)},
        {"last working day", "-M 1 -S 07:00:00 -SD 20240101 -E 5 8", wednesday, At(2024, 3, 13, 7), At(2024, 4, 30, 7)},
        {"first working day skips the holiday", "-M 1 -S 07:00:00 -SD 20240101 -E 1 8", wednesday, At(2024, 3, 13, 7), At(2024, 4, 2, 7)},
        {"last Sunday", "-M 1 -S 07:00:00 -SD 20240101 -E 5 7", wednesday, At(2024, 3, 13, 7), At(2024, 4, 28, 7)},
        {"last of the month, from mid-month", "-M 2 -S 07:00:00 -SD 20240101 -L", wednesday, At(2024, 3, 12, 7), At(2024, 3, 31, 7)},
        {"last of the month, from the last", "-M 2 -S 07:00:00 -SD 20240101 -L", At(2024, 3, 31, 9), At(2024, 3, 31, 7), At(2024, 5, 31, 7)},
        {"monthly, three years missed", "-M 5 -S 07:00:00 -SD 20200101 -P 10", wednesday, At(2021, 1, 10, 7), At(2024, 5, 10, 7)},
        {"end before the next run", "-D 1 -S 08:00:00 -SD 20240101 -ET 20240313 09:00:00", wednesday, At(2024, 3, 12, 8), 0},
        {"end after the next run, runs missed", "-D 1 -S 08:00:00 -SD 20240101 -ET 20250101 00:00:00", wednesday, At(2024, 3, 1, 8), At(2024, 3, 14, 8)},
        {"repetition until midnight lasts the day", "-D 1 -S 08:00:00 -SD 20240101 -R 30 N -U 00:00:00", At(2024, 3, 13, 22, 10), At(2024, 3, 13, 8), At(2024, 3, 13, 22, 30)},
        {"repetition over for today", "-D 1 -S 08:00:00 -SD 20240101 -R 30 N -U 22:00:00", At(2024, 3, 13, 22, 10), At(2024, 3, 13, 8), At(2024, 3, 14, 8)},
        {"hourly repetition on a weekly day", "-W 1 -S 08:00:00 -SD 20240101 -WD 3 -R 1 H -U 12:00:00", wednesday, At(2024, 3, 13, 8), At(2024, 3, 13, 11)},
        {"weekly, the next chosen day", "-W 1 -S 08:00:00 -SD 20240101 -WD 35", At(2024, 3, 11, 9), At(2024, 3, 11, 8), At(2024, 3, 13, 8)},
        {"weekly working days pass the holiday", "-W 1 -S 08:00:00 -SD 20240101 -WWD 15", At(2024, 3, 29, 9), At(2024, 3, 29, 8), At(2024, 4, 5, 8)},
        {"weekly, no day chosen, a week on", "-W 1 -S 08:00:00 -SD 20240101 -WD ", At(2024, 3, 11, 9), At(2024, 3, 11, 8), At(2024, 3, 18, 8)},
        // Every second week: the first chosen day of the week after next, not a later day of this week.
        {"weekly period 2", "-W 2 -S 08:00:00 -SD 20240101 -WD 35", At(2024, 3, 11, 9), At(2024, 3, 11, 8), At(2024, 3, 27, 8)},
        {"weekly period 2, missed for a year", "-W 2 -S 08:00:00 -SD 20230101 -WD 35", At(2024, 3, 11, 9), At(2023, 3, 6, 8), At(2024, 3, 20, 8)},
        {"yearly 29 February skips to the leap year", "-Y 1 -S 08:00:00 -SD 20200101 -P 29 2", wednesday, At(2024, 2, 29, 8), At(2028, 2, 29, 8)},
        {"yearly n-th day", "-Y 1 -S 08:00:00 -SD 20200101 -E 1 1 9", wednesday, At(2023, 9, 4, 8), At(2024, 9, 2, 8)},
        {"once ahead", "-O -S 09:15:00 -SD 20240320", wednesday, 0, At(2024, 3, 20, 9, 15)},
        {"once already run", "-O -S 09:15:00 -SD 20240301", wednesday, At(2024, 3, 1, 9, 15), 0},
        {"at log on", "-L", wednesday, 0, 0},
        {"empty", "", wednesday, 0, 0},
    };
    for (const TNextRunCase &c : cases) {
        // The lambda holds c by reference and is replaced in the next round. After the loop the
        // clock has to be reset, since c no longer exists.
        SetClock([&] { return c.now; });
        // The next run is strictly later than now: with hourly repetition from 08:00 and the clock
        // at exactly 10:00, the answer is 11:00. A repetition is looked for on the day of the last
        // run first, and the schedule's next day is taken when it is over.
        const TDateTime next = SchedulerNextRunTime("SVN", QString::fromLatin1(c.s), nullptr, c.lastRun, WorkingDay);
        // TDateTime is a floating-point count of days, so the values are compared as whole
        // milliseconds and rounding in the last digits does not matter.
        EXPECT_EQ(DateTimeToMSecs(next), DateTimeToMSecs(c.expected))
                << c.name << ": " << SchedulerDateText(next).toStdString() << " " << SchedulerTimeText(next).toStdString();
    }
    SetClock({});
}

TEST(SchedulerNextRunTime, DaysThatCannotBeFound)
{
    SetClock([] { return At(2024, 3, 13, 10); });
    // With a callback that refuses every day the search stops with an exception instead of running
    // on. A yearly day that no year has, such as 30 February, raises too, unlike a monthly day 31,
    // which falls back to the last day of a shorter month, and unlike 29 February, which waits for
    // a leap year.
    const struct
    {
        const char *s;
        bool callback;
        const char *message;
    } cases[] = {
        {"-W 1 -S 08:00:00 -SD 20240101 -WWD 1", true, "A working day could not be found within one year."},
        {"-W 3 -S 08:00:00 -SD 20240101 -WWD 1", true, "A working day could not be found within one year."},
        {"-M 1 -S 07:00:00 -SD 20240101 -E 5 8", false, "Invalid argument to date encode"},
        {"-Y 1 -S 07:00:00 -SD 20240101 -P 30 2", false, "Invalid argument to date encode"},
        {"-Y 1 -S 07:00:00 -SD 20240101 -P 31 4", false, "Invalid argument to date encode"},
    };
    for (const auto &c : cases) {
        try {
            // Both branches are turned into TCheckWorkingDayFunction because the conditional
            // operator needs a common type, which a lambda and an empty function do not have by
            // themselves.
            SchedulerNextRunTime("SVN", QString::fromLatin1(c.s), nullptr, At(2024, 3, 13, 8),
                                 c.callback ? TCheckWorkingDayFunction([](const QString &, TDateTime) { return false; })
                                            : TCheckWorkingDayFunction());
            // Reached only when nothing was raised, which would otherwise pass unnoticed.
            ADD_FAILURE() << c.s << " found a day";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.message)) << c.s;
        }
    }
    // Without the callback working days are not asked for.
    EXPECT_EQ(SchedulerNextRunTime("SVN", "-W 1 -S 08:00:00 -SD 20240101 -WWD 1", nullptr, At(2024, 3, 13, 8), {}),
              At(2024, 3, 18, 8));
    // A period of 0 has no next run rather than no end, whether set in the properties or read.
    TSchedulerProperties p;
    // Adding a period of 0 would never bring the date past now, so the answer has to be 0 before
    // any stepping starts.
    p.Period = 0;
    EXPECT_EQ(SchedulerNextRunTime(p, "SVN", At(2024, 3, 12, 8), {}), TDateTime());
    EXPECT_EQ(SchedulerNextRunTime("SVN", "-D 0 -S 00:00:00 -SD 20240101", nullptr, At(2024, 3, 12, 8), {}), TDateTime());
    EXPECT_EQ(SchedulerNextRunTime("SVN", "-M 0 -S 08:00:00 -SD 20240101 -P 5", nullptr, 0, {}), TDateTime());
    SetClock({});
}

TEST(SchedulerNextRunTime, MissedMonthlyAndYearlyRunsGiveTheNextOneAhead)
{
    // Each last run lies more than one period back or just one, with now in between runs. Day 31
    // after 31 January passes 29 February and 31 March and gives 30 April: the day is cut to each
    // month's length. First Monday passes those of February to April and gives 6 May.
    const TNextRunCase cases[] = {
        {"day 28", "-M 1 -S 08:00:00 -SD 20240101 -P 28", At(2024, 5, 10, 12), At(2024, 3, 28, 8), At(2024, 5, 28, 8)},
        {"day 31 in a 30-day month", "-M 1 -S 08:00:00 -SD 20240101 -P 31", At(2024, 4, 15, 12), At(2024, 1, 31, 8), At(2024, 4, 30, 8)},
        {"first Monday", "-M 1 -S 08:00:00 -SD 20240101 -E 1 1", At(2024, 5, 3, 12), At(2024, 1, 1, 8), At(2024, 5, 6, 8)},
        {"1 December", "-Y 1 -S 10:00:00 -SD 20200101 -P 1 12", At(2024, 6, 1, 12), At(2022, 12, 1, 10), At(2024, 12, 1, 10)},
        {"1 December every 2 years", "-Y 2 -S 10:00:00 -SD 20200101 -P 1 12", At(2024, 6, 1, 12), At(2022, 12, 1, 10), At(2024, 12, 1, 10)},
    };
    for (const TNextRunCase &c : cases) {
        SetClock([&] { return c.now; });
        const TDateTime next = SchedulerNextRunTime("SVN", QString::fromLatin1(c.s), nullptr, c.lastRun, WorkingDay);
        EXPECT_EQ(DateTimeToMSecs(next), DateTimeToMSecs(c.expected))
                << c.name << ": " << SchedulerDateText(next).toStdString() << " " << SchedulerTimeText(next).toStdString();
    }
    SetClock({});
}

// The next run found by stepping through every missed run, one calculation per run: each step asks for the
// run after the previous one at the moment of that run, when nothing has been missed yet, without the
// repetition and the end, which apply only to the answer; the answer is the calculation from the last
// run before now.
TDateTime NextRunStepByStep(const QString &s, TDateTime lastRun, TDateTime now)
{
    TSchedulerProperties plain;
    QString failure;
    EXPECT_TRUE(ReadSchedulerString(s, plain, failure)) << s.toStdString() << ": " << failure.toStdString();
    // With a repetition left on, a step would answer with another time on the same day and not
    // with the next scheduled day.
    plain.RepeatTask = false;
    plain.EndTime = 0;
    TDateTime last = lastRun;
    // The limit only guards against a calculation that does not advance; daily runs over the nine
    // years tested need fewer than 3,300 steps.
    for (int runs = 0; runs < 100000; ++runs) {
        // Captured by reference, so the clock follows last as the loop moves it on and the
        // calculation sees no missed run.
        SetClock([&] { return last; });
        const TDateTime next = SchedulerNextRunTime(plain, "SVN", last, WorkingDay);
        // A run exactly at now is not stepped over; it is left to the final calculation, which
        // decides what counts as later than now. A next of 0 means nothing follows.
        if (next == 0 || !(now > next))
            break;
        last = next;
    }
    // The clock keeps a reference to this function's own now, so the caller has to set its clock
    // again before it calculates anything.
    SetClock([&] { return now; });
    return SchedulerNextRunTime("SVN", s, nullptr, last, WorkingDay);
}

// A random schedule of the given type, started in 2015, with or without a repetition within the day and an end.
QString RandomSchedule(QRandomGenerator &random, int type)
{
    // bounded leaves out its upper limit, hence the + 1: pick includes both ends.
    auto pick = [&](int from, int to) { return int(random.bounded(from, to + 1)); };
    const QString start = QStringLiteral(" -S %1:%2:00 -SD 2015%3%4")
                                  .arg(pick(0, 23), 2, 10, QLatin1Char('0'))
                                  .arg(pick(0, 3) * 15, 2, 10, QLatin1Char('0'))
                                  .arg(pick(1, 12), 2, 10, QLatin1Char('0'))
                                  .arg(pick(1, 28), 2, 10, QLatin1Char('0'));
    // Three times out of four a short period of 1 to 4, otherwise 5 to 40, so that long steps over
    // several years are tried as well.
    const int period = random.bounded(4) == 0 ? pick(5, 40) : pick(1, 4);
    QString s;
    switch (type) {
    case 0: s = QStringLiteral("-D %1").arg(period) + start; break;
    case 1: {
        QString days;
        // Each weekday is in with a chance of one in three, so the list can also be empty, which
        // the weekly calculation has to accept.
        for (int d = 1; d <= 7; ++d)
            if (random.bounded(3) == 0)
                days += QString::number(d);
        s = QStringLiteral("-W %1").arg(period) + start + (random.bounded(2) ? QStringLiteral(" -WWD ") : QStringLiteral(" -WD ")) + days;
        break;
    }
    case 2: {
        const int kind = pick(0, 2);
        // Days up to 31 are fine here, because a monthly schedule cuts them to the length of the
        // month.
        s = QStringLiteral("-M %1").arg(period) + start
            + (kind == 0   ? QStringLiteral(" -P %1").arg(pick(1, 31))
               : kind == 1 ? QStringLiteral(" -E %1 %2").arg(pick(1, 5)).arg(pick(1, 8))
                           : QStringLiteral(" -L"));
        break;
    }
    default:
        // The day stops at 28 because a yearly day that its month never has raises instead of
        // being cut. The -E form goes up to 9, any day, where the monthly one stops at 8.
        s = QStringLiteral("-Y %1").arg(period) + start
            + (random.bounded(2) ? QStringLiteral(" -P %1 %2").arg(pick(1, 28)).arg(pick(1, 12))
                                 : QStringLiteral(" -E %1 %2 %3").arg(pick(1, 5)).arg(pick(1, 9)).arg(pick(1, 12)));
    }
    // The closing hour is drawn apart from the start, so it can lie before it, and 00 stands for
    // midnight at the end of the day.
    if (random.bounded(3) == 0)
        s += QStringLiteral(" -R %1 %2 -U %3:00:00").arg(pick(1, 90)).arg(random.bounded(2) ? 'N' : 'H').arg(pick(0, 23), 2, 10, QLatin1Char('0'));
    // End years run from 2016 to 2030, so some schedules end before now and others outlast the
    // tested range.
    if (random.bounded(5) == 0)
        s += QStringLiteral(" -ET 20%1%2%3 12:00:00").arg(pick(16, 30)).arg(pick(1, 12), 2, 10, QLatin1Char('0')).arg(pick(1, 28), 2, 10, QLatin1Char('0'));
    return s;
}

// A calculation's answer, or -1 when it raises (a weekly schedule on weekend days only that wants working days).
template <typename F>
TDateTime AnswerOf(F &&calculation)
{
    try {
        return calculation();
    } catch (const Exception &) {
        // Not 0, which already means no next run, so a calculation that raises cannot be taken for
        // one that finds nothing.
        return -1;
    }
}

TEST(SchedulerNextRunTime, MissedRunsPassedOverAsIfSteppedOneByOne)
{
    // The fixed seed gives the same schedules and times on each run, so a failure can be repeated.
    QRandomGenerator random(20240313);
    const TDateTime from = EncodeDate(2016, 1, 1), to = EncodeDate(2024, 12, 31);
    for (int i = 0; i < 200; ++i) {
        // The types take turns, 50 rounds each; 4 has no case of its own in RandomSchedule and
        // lands in the default, the yearly schedule.
        const int type = std::array{0, 1, 2, 4}[size_t(i % 4)];
        const QString s = RandomSchedule(random, type);
        // Now and the last run anywhere in those years, now later; a minute's grain, so that now can fall
        // on a run or on today's repetition.
        const TDateTime a = from + double(random.bounded(int((to - from) * 1440))) / 1440;
        const TDateTime b = from + double(random.bounded(int((to - from) * 1440))) / 1440;
        const TDateTime lastRun = std::min(a, b), now = std::max(a, b);
        // Worked out first, because the stepping moves the clock about. When both calculations
        // raise, both answers are -1 and count as equal.
        const TDateTime expected = AnswerOf([&] { return NextRunStepByStep(s, lastRun, now); });
        // Must come after the stepping and before the direct calculation, which would otherwise
        // read the clock left by NextRunStepByStep.
        SetClock([&] { return now; });
        const TDateTime next = AnswerOf([&] { return SchedulerNextRunTime("SVN", s, nullptr, lastRun, WorkingDay); });
        EXPECT_EQ(DateTimeToMSecs(next), DateTimeToMSecs(expected))
                << s.toStdString() << ", last run " << SchedulerDateText(lastRun).toStdString() << " "
                << SchedulerTimeText(lastRun).toStdString() << ", now " << SchedulerDateText(now).toStdString() << " "
                << SchedulerTimeText(now).toStdString() << ": " << SchedulerDateText(next).toStdString() << " "
                << SchedulerTimeText(next).toStdString() << " instead of " << SchedulerDateText(expected).toStdString()
                << " " << SchedulerTimeText(expected).toStdString();
    }
    SetClock({});
}

} // namespace
