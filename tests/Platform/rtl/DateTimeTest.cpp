/*
 * Checks the arithmetic of a date value held as a floating-point day count, with 30 December 1899
 * as day zero. Encoding and decoding are tested against fixed serial numbers on both sides of that
 * day and at the ends of the supported range. Further tests cover calendar steps, conversion to
 * and from Qt's date type, and refusal of values that name no day. The clock is replaceable
 * process-wide state, so the test that sets it also clears it.
 */
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/Exception.h"

#include <QDateTime>

#include <cmath>

#include <gtest/gtest.h>

TEST(DateTime, EncodeDecodeRoundTrip)
{
    struct Case { int y, m, d; double serial; };
    // Serials are written out so that encoding and decoding are each checked against a constant
    // rather than against each other. For 1 March 1900: 1 January is 2, plus 31 and 28 days gives
    // 61, as 1900 has no leap day.
    const Case cases[] = {
        {1899, 12, 30, 0},    {1899, 12, 31, 1},     {1900, 1, 1, 2},       {1899, 12, 29, -1},
        {1900, 3, 1, 61},     {2000, 2, 29, 36585},  {2024, 2, 29, 45351},  {2100, 3, 1, 73110},
        {1, 1, 1, -693593},   {9999, 12, 31, 2958465}, {1850, 6, 15, -18095},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
        EXPECT_DOUBLE_EQ(EncodeDate(c.y, c.m, c.d), c.serial);
        int y, m, d;
        DecodeDate(TDateTime(c.serial), y, m, d);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(d, c.d);
    }
}

TEST(DateTime, InvalidDatesAndTimes)
{
    TDateTime r;
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29, r));
    EXPECT_FALSE(TryEncodeDate(1900, 2, 29, r)); // not a leap year
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29, r));
    EXPECT_FALSE(TryEncodeDate(2024, 13, 1, r));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, r));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, r));
    EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, r));
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
}

TEST(DateTime, TimeBeforeEpochCountsForward)
{
    // -1.25 is 29.12.1899 at 06:00.
    int y, m, d, h, n, s, z;
    DecodeDateTime(TDateTime(-1.25), y, m, d, h, n, s, z);
    // Folds the three parts into one number so a single check covers the whole date.
    EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
    EXPECT_EQ(h, 6);
    // The fraction counts forward from midnight even when the day is negative: day -1 with a
    // quarter day is -1.25, not -0.75.
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
}

TEST(DateTime, NearlyMidnightDoesNotOverflow)
{
    int h, n, s, z;
    // The value lies about 9 microseconds before midnight, less than half a millisecond, so it
    // rounds to 00:00:00. DayOf must move to 45001 as well, or date and time would disagree by a
    // day.
    DecodeTime(TDateTime(45000.9999999999), h, n, s, z);
    EXPECT_EQ(h * 10000 + n * 100 + s, 0); // rounds up into the next day
    EXPECT_EQ(DayOf(TDateTime(45000.9999999999)), DayOf(TDateTime(45001)));
    DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, z);
    EXPECT_EQ(z, 999);
}

TEST(DateTime, DayOfWeek)
{
    // The two functions number differently: Sunday is 1 in one and 7 in the other.
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 12, 15)), 1); // Sunday
    EXPECT_EQ(DayOfTheWeek(EncodeDate(2024, 12, 15)), 7);
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7); // Saturday
    // A date before day zero has a negative serial, and the weekday must still come out between 1
    // and 7.
    EXPECT_EQ(DayOfWeek(EncodeDate(1800, 1, 1)), 4);   // Wednesday
    EXPECT_EQ(DayOfTheYear(EncodeDate(2024, 12, 31)), 366);
}

TEST(DateTime, IncMonthClipsAndKeepsTime)
{
    const TDateTime t = EncodeTime(10, 30, 0, 0);
    // The 31st does not exist in February, so the day is cut to the 29th while the time of day
    // stays.
    EXPECT_DOUBLE_EQ(IncMonth(EncodeDate(2024, 1, 31) + t, 1), EncodeDate(2024, 2, 29) + t);
    EXPECT_DOUBLE_EQ(IncMonth(EncodeDate(2023, 1, 31), 1), EncodeDate(2023, 2, 28));
    EXPECT_DOUBLE_EQ(IncMonth(EncodeDate(2024, 3, 15), -3), EncodeDate(2023, 12, 15));
    EXPECT_DOUBLE_EQ(IncMonth(EncodeDate(2024, 2, 29), 12), EncodeDate(2025, 2, 28));
    EXPECT_DOUBLE_EQ(IncYear(EncodeDate(2024, 2, 29), -4), EncodeDate(2020, 2, 29));
    EXPECT_DOUBLE_EQ(EndOfTheMonth(EncodeDate(2024, 2, 10)), EncodeDateTime(2024, 2, 29, 23, 59, 59, 999));
    // The later date comes first here, and the count is still positive.
    EXPECT_EQ(DaysBetween(EncodeDate(2024, 3, 1), EncodeDate(2024, 2, 1)), 29);
    EXPECT_DOUBLE_EQ(IncDay(EncodeDate(1899, 12, 30), -1), -1.0);
}

TEST(DateTime, QtConversions)
{
    const TDateTime dt = EncodeDateTime(2026, 12, 15, 3, 4, 5, 6);
    const QDateTime q = DateTimeToQDateTime(dt);
    EXPECT_EQ(q.date(), QDate(2026, 12, 15));
    EXPECT_EQ(q.time(), QTime(3, 4, 5, 6));
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(q), dt);
    // An empty value and an invalid QDateTime stand for each other in both directions.
    EXPECT_FALSE(DateTimeToQDateTime(TDateTime()).isValid());
    EXPECT_EQ(QDateTimeToDateTime(QDateTime()), 0);
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(QDateTime(QDate(1850, 6, 15), QTime(6, 0))), -18095.25);
}

TEST(DateTime, InjectableClock)
{
    SetClock([] { return EncodeDateTime(2026, 1, 2, 8, 0, 0, 0); });
    EXPECT_DOUBLE_EQ(Date(), EncodeDate(2026, 1, 2));
    // Eight hours is a third of a day, which binary cannot hold exactly, so a tiny tolerance is
    // allowed.
    EXPECT_NEAR(Time(), EncodeTime(8, 0, 0, 0), 1e-9);
    SetClock({});
    EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}

TEST(DateTime, NowIsTheLocalTime)
{
    // The local offset is kept between calls; repeated reads stay the local time.
    for (int i = 0; i < 3; ++i) {
        const TDateTime now = Now();
        const TDateTime local = QDateTimeToDateTime(QDateTime::currentDateTime());
        // The two clocks are read moments apart; five seconds, as a fraction of a day, absorbs
        // that.
        EXPECT_NEAR(now.Value(), local.Value(), 5.0 / 86400);
    }
}

TEST(DateTime, ValuesWithoutADayAreRefused)
{
    int y, m, d;
    // The last two are the first days outside the range on either side: one after 31.12.9999 and
    // one before 1.1.0001.
    for (double bad : {std::nan(""), 1e300, -1e300, 2958466.0, -693594.0})
        EXPECT_THROW(DecodeDate(TDateTime(bad), y, m, d), EConvertError) << bad;
    EXPECT_NO_THROW(DecodeDate(TDateTime(2958465.99), y, m, d));
    EXPECT_EQ(y, 9999);
}
