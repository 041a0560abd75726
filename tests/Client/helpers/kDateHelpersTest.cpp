/*
 * Checks the date helpers in three groups: stored texts such as "20240305 14:30" and their
 * readers, display texts and edit masks that follow the format settings, and "§...§" placeholders
 * worked out from the clock. Many tests walk a table of cases and print the input on a mismatch.
 * They share two pieces of process-wide state, the clock and FormatSettings(), which the fixture
 * handles around each test. A placeholder test has to call SetNow before it evaluates, since the
 * result depends on the time then in force.
 */
#include "Client/helpers/kDateHelpers.h"

#include "Platform/rtl/DateFormat.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/FormatSettings.h"
#include "tests/support/TestTexts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TDateTime Ymd(int y, int m, int d) { return EncodeDate(y, m, d); }
TDateTime YmdHns(int y, int m, int d, int h, int n, int s, int ms = 0) { return EncodeDateTime(y, m, d, h, n, s, ms); }
TDateTime Hns(int h, int n, int s) { return EncodeTime(h, n, s, 0); }

// A fixed clock and Slovenian settings for each test.
class DateTest : public ::testing::Test
{
protected:
    void SetNow(TDateTime now)
    {
        SetClock([now] { return now; });
    }
    // The clock belongs to the process, not to the fixture, so the fixed one is taken out here;
    // otherwise a later test would still see this test's day.
    void TearDown() override { SetClock({}); }

    ScopedFormatSettings settings{TFormatSettings{}};
};

} // namespace

// --- stored texts ---

TEST_F(DateTest, StoredWriters)
{
    const TDateTime t = YmdHns(2024, 3, 5, 14, 30, 45);
    // The first flag of DateTimeToStoredText asks for the time, the second for its seconds. A
    // value at midnight gets no time even when asked. What counts is the value, not the printed
    // digits: 00:00:30 without seconds still gives "20240305 00:00".
    struct Case { QString got; const char *expected; };
    // In FormatStoredDateTime the first flag writes the time even at midnight, the second allows
    // seconds, the third writes the date even for day 0, and the last writes seconds that are
    // zero. With the first flag off, 00:00:30 is dropped because hour and minute are zero, while
    // 14:30:00.500 brings out ":00" because of its milliseconds.
    const Case cases[] = {
        {DateTimeToStoredText(true, false, t), "20240305 14:30"},
        {DateTimeToStoredText(true, true, t), "20240305 14:30:45"},
        {DateTimeToStoredText(false, true, t), "20240305"},
        {DateTimeToStoredText(true, true, Ymd(2024, 3, 5)), "20240305"},
        {DateTimeToStoredText(true, true, Hns(12, 0, 0)), "18991230 12:00:00"},
        {DateTimeToStoredText(true, false, YmdHns(2024, 3, 5, 0, 0, 30)), "20240305 00:00"},
        {DateTimeToStoredTextFull(true, YmdHns(2024, 3, 5, 14, 30, 0)), "20240305 14:30:00"},
        {DateTimeToStoredTextFull(false, t), "20240305"},
        {FormatStoredDateTime(false, true, false, Hns(12, 0, 0), false), "12:00"},
        {FormatStoredDateTime(false, true, false, YmdHns(2024, 3, 5, 0, 0, 30), false), "20240305"},
        {FormatStoredDateTime(false, true, false, YmdHns(2024, 3, 5, 14, 30, 0), false), "20240305 14:30"},
        {FormatStoredDateTime(false, true, false, YmdHns(2024, 3, 5, 14, 30, 0), true), "20240305 14:30:00"},
        {FormatStoredDateTime(false, true, false, YmdHns(2024, 3, 5, 14, 30, 0, 500), false), "20240305 14:30:00"},
        {FormatStoredDateTime(false, false, false, t, true), "20240305 14:30"},
        {FormatStoredDateTime(true, false, false, Ymd(2024, 3, 5), false), "20240305 00:00"},
        {FormatStoredDateTime(true, false, true, Hns(8, 5, 0), false), "18991230 08:05"},
        // Milliseconds are cut, never rounded up into the seconds.
        {DateTimeToYmdHnsText(YmdHns(2024, 12, 31, 23, 59, 59, 999)), "20241231 23:59:59"},
        {DateTimeToYmdHnsText(Ymd(2024, 3, 5)), "20240305 00:00:00"},
        {DateToYmdText(YmdHns(2024, 3, 5, 23, 0, 0)), "20240305"},
        {DateToYmdText(Ymd(1, 1, 1)), "00010101"},
        // Before 30.12.1899 the fraction still runs forward: -1.25 is 29.12.1899 06:00.
        {DateTimeToStoredText(true, false, TDateTime(-1.25)), "18991229 06:00"},
        {TimeToHhNnText(false, true, 0), ""},
        {TimeToHhNnText(false, false, 0), "00:00"},
        {TimeToHhNnText(true, false, t), "14:30:45"},
        {TimeToHhNnText(false, true, t), "14:30"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Text(c.got), c.expected);
}

TEST_F(DateTest, WritersGiveNothingForTheEmptyDateAndForValuesOutsideTheCalendar)
{
    // NaN needs care of its own: it compares false with both ends of a range, so a test such as v
    // < low || v > high lets it through. The two values of 1e12 days are finite but lie far beyond
    // the year 9999.
    for (const double v : {0.0, std::nan(""), HUGE_VAL, 1e12, -1e12}) {
        EXPECT_EQ(DateToYmdText(v), QString()) << v;
        EXPECT_EQ(DateTimeToStoredText(true, true, v), QString()) << v;
        EXPECT_EQ(FormatStoredDateTime(true, true, true, v, true), QString()) << v;
        EXPECT_EQ(DateTimeToYmdHnsText(v), QString()) << v;
        EXPECT_EQ(DateToDisplayText(v), QString()) << v;
        EXPECT_EQ(DateTimeToDisplayText(true, v), QString()) << v;
    }
}

TEST_F(DateTest, ParseStoredDateTimeReadsEveryForm)
{
    // "12:30:15" has eight characters, just like "20240305", so a reader that went by length alone
    // would take this time for a date. A time without a date comes back as a fraction of day 0,
    // 30.12.1899.
    struct Case { const char *text; TDateTime value; };
    const Case cases[] = {
        {"", 0},
        {"20240305", Ymd(2024, 3, 5)},
        {"20240305 14:30", YmdHns(2024, 3, 5, 14, 30, 0)},
        {"20240305 14:30:45", YmdHns(2024, 3, 5, 14, 30, 45)},
        {"14:30", Hns(14, 30, 0)},
        {"12:30:15", Hns(12, 30, 15)},
        {"18991229 06:00", TDateTime(-1.25)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseStoredDateTime(QString::fromLatin1(c.text)).Value(), c.value.Value()) << c.text;
}

TEST_F(DateTest, ParseStoredDateTimeRejectsOtherTexts)
{
    // Some of these have the right shape but name no real day or time: month 13, 30 February, hour
    // 25, and 24:00:00, as the last hour is 23. Others break the shape, with dashes, a letter
    // among the digits, hours without minutes or no colon.
    for (const char *text : {"20241305", "2024-03-05", "2024030x", "20240230", "20240305 14", "20240305 25:00",
                             "20240305 14:30:6x", "1430", "14.30", "99:99", "24:00:00", "abc"}) {
        try {
            ParseStoredDateTime(QString::fromLatin1(text));
            ADD_FAILURE() << text << " was read";
        } catch (const EConvertError &e) {
            EXPECT_EQ(Text(e.Message()), "Date and time are written in the wrong format type.") << text;
        }
    }
}

TEST_F(DateTest, StoredTextsRoundTrip)
{
    // The values leave out what the short form cannot carry. Milliseconds are cut, and a date with
    // a time below one minute is written as the date alone, so 5.3.2024 00:00:30 would come back
    // as midnight.
    const TDateTime values[] = {Ymd(2024, 2, 29), YmdHns(2024, 3, 5, 14, 30, 0), YmdHns(1999, 12, 31, 23, 59, 59),
                                Hns(7, 5, 0), Hns(23, 59, 59), Ymd(9999, 12, 31)};
    for (const TDateTime v : values) {
        const QString full = FormatStoredDateTime(false, true, false, v, false);
        EXPECT_EQ(ParseStoredDateTime(full).Value(), v.Value()) << Text(full);
    }
}

TEST_F(DateTest, YmdAndTimeReaders)
{
    EXPECT_EQ(ParseYmdText(QStringLiteral("20240305")).Value(), Ymd(2024, 3, 5).Value());
    EXPECT_EQ(YmdTextToDate(QStringLiteral("20240305 14:30")).Value(), Ymd(2024, 3, 5).Value());
    // ParseYmdText answers 0 and does not throw, so a caller cannot tell a bad text from an empty
    // one. "-2024030" has the right eight characters but starts with a sign, which a plain number
    // conversion would accept.
    for (const char *bad : {"", "20240230", "2024030x", "abc", "0000101", "-2024030"})
        EXPECT_EQ(ParseYmdText(QString::fromLatin1(bad)).Value(), 0.0) << bad;

    EXPECT_EQ(ParseTimeText(QString()).Value(), 0.0);
    EXPECT_EQ(ParseTimeText(QStringLiteral("14:30")).Value(), Hns(14, 30, 0).Value());
    EXPECT_EQ(ParseTimeText(QStringLiteral("14:30:15")).Value(), Hns(14, 30, 15).Value());
    for (const char *bad : {"1x:30", "14:3", "25:00", "14:30:99"}) {
        try {
            ParseTimeText(QString::fromLatin1(bad));
            ADD_FAILURE() << bad << " was read";
        } catch (const EConvertError &e) {
            EXPECT_EQ(Text(e.Message()), "Time is written in the wrong format type.") << bad;
        }
    }
}

TEST_F(DateTest, TimeParts)
{
    EXPECT_FALSE(HasTimePart(0));
    EXPECT_FALSE(HasTimePart(Ymd(2024, 3, 5)));
    EXPECT_TRUE(HasTimePart(YmdHns(2024, 3, 5, 0, 0, 1)));
    EXPECT_TRUE(HasTimePart(Hns(12, 0, 0)));
    EXPECT_TRUE(HasTimePart(TDateTime(-1.25)));

    TDateTime v = YmdHns(2024, 3, 5, 14, 30, 0);
    TruncateToDate(v);
    EXPECT_EQ(v.Value(), Ymd(2024, 3, 5).Value());
    // The cut goes towards zero: -1.25 becomes -1.0, still 29.12.1899. Rounding down would give
    // -2.0, the day before.
    TDateTime before = -1.25;
    TruncateToDate(before);
    EXPECT_EQ(before.Value(), -1.0);
    TDateTime empty = 0;
    TruncateToDate(empty);
    EXPECT_EQ(empty.Value(), 0.0);

    struct Case { int year, month, days; };
    // 1900 divides by 100 but not by 400 and so has no leap day, while 2000 has one. Months 0 and
    // 13 give 0 days and no exception.
    const Case cases[] = {{2024, 2, 29}, {2023, 2, 28}, {1900, 2, 28}, {2000, 2, 29}, {2024, 1, 31},
                          {2024, 4, 30}, {2024, 12, 31}, {2024, 0, 0},  {2024, 13, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(DaysInMonthOf(c.year, c.month), c.days) << c.year << "-" << c.month;
}

// --- display texts ---

TEST_F(DateTest, NormalizeShortDateFormat)
{
    // Where the format has a separator, separatorBefore holds a different one, so a match shows
    // that it was read from the format. Without one, as in "ddmmyyyy", the old separator stays.
    // Blanks go when the month is a number: "d. m. yyyy" becomes "D.M.YYYY".
    struct Case { const char *format; char separatorBefore; const char *normalized; char separator; };
    const Case cases[] = {
        {"d.m.yy", ',', "D.M.YY", '.'},
        {"dd/MM/yyyy", '.', "DD/MM/YYYY", '/'},
        {"d. m. yyyy", '/', "D.M.YYYY", '.'},
        {"yyyy-mm-dd", '.', "YYYY-MM-DD", '-'},
        {"dd mmm yyyy", '.', "DD MMM YYYY", '.'}, // names keep their blanks; no separator to take
        {"ddmmyyyy", '/', "DDMMYYYY", '/'},
    };
    for (const Case &c : cases) {
        FormatSettings().ShortDateFormat = QString::fromLatin1(c.format);
        FormatSettings().DateSeparator = QLatin1Char(c.separatorBefore);
        NormalizeShortDateFormat();
        EXPECT_EQ(Text(FormatSettings().ShortDateFormat), c.normalized) << c.format;
        EXPECT_EQ(FormatSettings().DateSeparator, QLatin1Char(c.separator)) << c.format;
    }
}

TEST_F(DateTest, FourDigitYearDateFormat)
{
    // Only capitals are recognised, so "d.m.yy" gives an empty result: NormalizeShortDateFormat
    // has to run first. A format with no year also gives nothing.
    struct Case { const char *format, *wide; };
    const Case cases[] = {{"D.M.YY", "D.M.YYYY"}, {"DD.MM.YYYY", "DD.MM.YYYY"}, {"YY/MM/DD", "YYYY/MM/DD"},
                          {"D.M.", ""}, {"d.m.yy", ""}};
    for (const Case &c : cases) {
        FormatSettings().ShortDateFormat = QString::fromLatin1(c.format);
        EXPECT_EQ(Text(FourDigitYearDateFormat()), c.wide) << c.format;
    }
}

TEST_F(DateTest, DisplayTextsUseFourDigitYearsAndTheShortTime)
{
    FormatSettings().ShortDateFormat = QStringLiteral("d.m.yy");
    FormatSettings().ShortTimeFormat = QStringLiteral("hh:nn");
    FormatSettings().LongTimeFormat = QStringLiteral("hh:nn:ss");
    NormalizeShortDateFormat();
    const TFormatSettings before = FormatSettings();

    EXPECT_EQ(Text(DateToDisplayText(Ymd(2024, 3, 5))), "5.3.2024");
    EXPECT_EQ(Text(DateTimeToDisplayText(true, Ymd(2024, 3, 5))), "5.3.2024");
    EXPECT_EQ(Text(DateTimeToDisplayText(false, YmdHns(2024, 3, 5, 14, 30, 45))), "5.3.2024 14:30");
    EXPECT_EQ(Text(DateTimeToDisplayText(false, Hns(14, 30, 0))), "14:30");
    EXPECT_EQ(Text(DateTimeToDisplayText(false, Ymd(2024, 3, 5))), "5.3.2024");
    EXPECT_EQ(Text(StoredDateTimeToDisplayText(QStringLiteral("20240305 09:05"))), "5.3.2024 09:05");
    EXPECT_EQ(Text(StoredDateTimeToDisplayText(QString())), "");
    EXPECT_THROW(StoredDateTimeToDisplayText(QStringLiteral("2024-03-05")), EConvertError);

    // The process's settings are as they were.
    EXPECT_EQ(FormatSettings().ShortDateFormat, before.ShortDateFormat);
    EXPECT_EQ(FormatSettings().LongTimeFormat, before.LongTimeFormat);
    EXPECT_EQ(FormatSettings().ShortTimeFormat, before.ShortTimeFormat);
}

TEST_F(DateTest, DateFormatToEditMask)
{
    // Kind 0 has two places for day and month even if the format has one letter: "D.M.YY" becomes
    // "99.99.99". Only separators equal to DateSeparator are kept, so with '.' set "DD/MM/YYYY"
    // becomes "99999999". Kinds 1 and 2 leave month and year, kinds 3 and 4 the year alone, and
    // kind 5 gives letters instead of digit places.
    struct Case { const char *format; int kind; char separator; const char *mask; };
    const Case cases[] = {
        {"DD.MM.YYYY", 0, '.', "99.99.9999"}, {"D.M.YY", 0, '.', "99.99.99"},
        {"YYYY-MM-DD", 0, '-', "9999-99-99"}, {"DD/MM/YYYY", 0, '.', "99999999"},
        {"D.M.YYYY", 1, '.', "99.9999"},      {"D.M.YYYY", 2, '/', "99/9999"},
        {"D.M.YYYY", 3, '.', "9999"},         {"D.M.YYYY", 4, '.', "9999"},
        {"D.M.YYYY", 5, '.', "DD.MM.YYYY"},   {"DD.MM.YY", 5, '.', "DD.MM.YY"},
    };
    for (const Case &c : cases) {
        FormatSettings().DateSeparator = QLatin1Char(c.separator);
        EXPECT_EQ(Text(DateFormatToEditMask(QString::fromLatin1(c.format), c.kind)), c.mask)
            << c.format << " kind " << c.kind;
    }
}

TEST_F(DateTest, IsEmptyDateText)
{
    FormatSettings().ShortDateFormat = QStringLiteral("d/m/yy");
    NormalizeShortDateFormat();
    // A masked edit field holds its separators even when nothing is typed, so blanks around two
    // separators count as empty, with two or four places for the year. The dot form counts too,
    // although the separator is '/' here.
    for (const char *blank : {"", "  /  /  ", "  /  /    ", "  .  .  ", "  .  .    "})
        EXPECT_TRUE(IsEmptyDateText(QString::fromLatin1(blank))) << '"' << blank << '"';
    for (const char *text : {"1/1/24", " ", "  -  -  ", "  /  /   "})
        EXPECT_FALSE(IsEmptyDateText(QString::fromLatin1(text))) << '"' << text << '"';
}

// --- placeholders ---

namespace {

// One token and the date it must give on three different days. The columns stand in the order of
// todays in the test below, which picks them by index, so the two have to be changed together.
struct TokenCase
{
    const char *token;
    const char *wednesday15Jan2025;
    const char *thursday29Feb2024;
    const char *sunday31Dec2023;
};

// Weeks run from Monday to Sunday: on Sunday 31.12.2023 §BOCW§ is 25.12. and §EOCW§ is the day
// itself. §BOCT§ works on blocks of three months, so the same day gives 1.10.2023.
const TokenCase DateTokens[] = {
    {"§CDAY§", "20250115", "20240229", "20231231"},  {"§YDAY§", "20250114", "20240228", "20231230"},
    {"§NDAY§", "20250116", "20240301", "20240101"},  {"§NEXTM§", "20250215", "20240329", "20240131"},
    {"§BOCW§", "20250113", "20240226", "20231225"},  {"§EOCW§", "20250119", "20240303", "20231231"},
    {"§BOCM§", "20250101", "20240201", "20231201"},  {"§EOCM§", "20250131", "20240229", "20231231"},
    {"§BOCY§", "20250101", "20240101", "20230101"},  {"§EOCY§", "20251231", "20241231", "20231231"},
    {"§BOCPY§", "20240101", "20240101", "20230101"}, {"§BOCT§", "20250101", "20240101", "20231001"},
    {"§EOCT§", "20250331", "20240331", "20231231"},  {"§BOPW§", "20250106", "20240219", "20231218"},
    {"§EOPW§", "20250112", "20240225", "20231224"},  {"§BOPM§", "20241201", "20240101", "20231101"},
    {"§EOPM§", "20241231", "20240131", "20231130"},  {"§BOPY§", "20240101", "20230101", "20220101"},
    {"§EOPY§", "20241231", "20231231", "20221231"},  {"§BOPT§", "20241001", "20231001", "20230701"},
    {"§EOPT§", "20241231", "20231231", "20230930"},  {"§BONW§", "20250120", "20240304", "20240101"},
    {"§EONW§", "20250126", "20240310", "20240107"},  {"§BONM§", "20250201", "20240301", "20240101"},
    {"§EONM§", "20250228", "20240331", "20240131"},  {"§BONY§", "20260101", "20250101", "20240101"},
    {"§EONY§", "20261231", "20251231", "20241231"},  {"§BONT§", "20250401", "20240401", "20240101"},
    {"§EONT§", "20250630", "20240630", "20240331"},
};

} // namespace

TEST_F(DateTest, DateTokensAtMonthQuarterYearAndWeekBoundaries)
{
    // The tokens must drop these times of day. 23:59:59.999 lies one millisecond before the next
    // day, so rounding instead of cutting would move the results into 2024.
    const TDateTime todays[] = {YmdHns(2025, 1, 15, 14, 35, 27, 123), YmdHns(2024, 2, 29, 9, 5, 0),
                                YmdHns(2023, 12, 31, 23, 59, 59, 999)};
    for (int day = 0; day < 3; ++day) {
        SetNow(todays[day]);
        for (const TokenCase &c : DateTokens) {
            const char *expected = day == 0 ? c.wednesday15Jan2025 : day == 1 ? c.thursday29Feb2024 : c.sunday31Dec2023;
            EXPECT_TRUE(IsDatePlaceholder(U(c.token))) << c.token;
            const TDateTime v = EvaluateDatePlaceholder(U(c.token));
            EXPECT_EQ(Text(DateToYmdText(v)), expected) << c.token << " on day " << day;
            EXPECT_FALSE(HasTimePart(v)) << c.token;
        }
    }
}

TEST_F(DateTest, TimeTokens)
{
    const TDateTime now = YmdHns(2025, 1, 15, 14, 35, 27, 123);
    SetNow(now);
    // The stored text has no milliseconds, so they are checked apart: the two _MIN tokens clear
    // them together with the seconds, the others keep 123.
    struct Case { const char *token, *stored; int msec; };
    const Case cases[] = {
        {"§CTIME§", "14:35:27", 123},         {"§CTIME_MIN§", "14:35:00", 0},
        {"§CDAYTIME§", "20250115 14:35:27", 123}, {"§CDAYTIME_SEC§", "20250115 14:35:27", 123},
        {"§CDAYTIME_MIN§", "20250115 14:35:00", 0},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(IsDatePlaceholder(U(c.token))) << c.token;
        const TDateTime v = EvaluateDatePlaceholder(U(c.token));
        EXPECT_EQ(Text(FormatStoredDateTime(true, true, false, v, true)), c.stored) << c.token;
        EXPECT_EQ(MilliSecondOf(v), c.msec) << c.token;
    }
    EXPECT_EQ(EvaluateDatePlaceholder(U("§CDAYTIME§")).Value(), now.Value());

    // At midnight the current time is 0, and an offset is not added to it.
    SetNow(Ymd(2025, 1, 15));
    EXPECT_EQ(EvaluateDatePlaceholder(U("§CTIME§")).Value(), 0.0);
    EXPECT_EQ(EvaluateDatePlaceholder(U("§CTIME+1§")).Value(), 0.0);
}

TEST_F(DateTest, DayOffsets)
{
    SetNow(YmdHns(2025, 1, 15, 10, 0, 0));
    // The offset stands inside the signs, directly behind the token, and runs over month ends:
    // 1.1.2025 plus 40 days is 10.2.2025. A sign without a number adds 0. Small letters, a blank
    // before the sign or a missing "§" make it ordinary text.
    struct Case { const char *text; bool placeholder; const char *date; };
    const Case cases[] = {
        {"§CDAY-1§", true, "20250114"}, {"§CDAY+3§", true, "20250118"}, {"§CDAY+§", true, "20250115"},
        {"§CDAY-§", true, "20250115"},  {"§EOPM-1§", true, "20241230"}, {"§BOCM+40§", true, "20250210"},
        {"§CDAY+1x§", true, "20250115"}, // an offset that does not read counts 0
        {"§CDAY +1§", false, ""},       {"§cday§", false, ""},          {"CDAY", false, ""},
        {"§CDAY", false, ""},           {"§§", false, ""},              {"§", false, ""},
        {"", false, ""},                {"§NOPE+1§", false, ""},        {"§CDAY§+1", false, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(IsDatePlaceholder(U(c.text)), c.placeholder) << c.text;
        // Text that is no placeholder evaluates to 0 instead of throwing, and DateToYmdText turns
        // that 0 into the empty text the table expects.
        EXPECT_EQ(Text(DateToYmdText(EvaluateDatePlaceholder(U(c.text)))), c.date) << c.text;
    }
    EXPECT_EQ(EvaluateDatePlaceholder(U("§CDAY-1§")).Value(), EvaluateDatePlaceholder(U("§YDAY§")).Value());
    EXPECT_EQ(DatePlaceholderValue(U("§CDAY§"), 2).Value(), Ymd(2025, 1, 17).Value());
    // An unknown token gives 0 and the offset is not added. Otherwise the result would be 2, which
    // is a real date, 1.1.1900.
    EXPECT_EQ(DatePlaceholderValue(U("§XDAY§"), 2).Value(), 0.0);
}

TEST_F(DateTest, TokenEdgesOfThePart)
{
    // In January §BOCPY§ gives the start of the year before, on 1.2. already that of the current
    // year. §NEXTM§ keeps the day number and lets it run over: 31.1.2023 leads to 31 February,
    // three days past the 28th, so 3.3.2023.
    struct Case { TDateTime today; const char *token, *date; };
    const Case cases[] = {
        {Ymd(2025, 1, 15), "§BOCPY§", "20240101"}, {Ymd(2025, 2, 1), "§BOCPY§", "20250101"},
        {Ymd(2024, 2, 10), "§EOCM§", "20240229"},  {Ymd(2023, 2, 15), "§NEXTM§", "20230315"},
        {Ymd(2023, 1, 31), "§NEXTM§", "20230303"}, {Ymd(2024, 1, 1), "§BOCW§", "20240101"},  // a Monday
        {Ymd(2023, 12, 31), "§EOCW§", "20231231"}, {Ymd(2024, 11, 30), "§EONT§", "20250331"},
        {Ymd(2024, 3, 31), "§BONT§", "20240401"},  {Ymd(2024, 4, 1), "§EOPT§", "20240331"},
    };
    for (const Case &c : cases) {
        SetNow(c.today);
        EXPECT_EQ(Text(DateToYmdText(EvaluateDatePlaceholder(U(c.token)))), c.date) << c.token;
    }
}

TEST_F(DateTest, FormattedPlaceholders)
{
    const TDateTime now = YmdHns(2025, 1, 15, 14, 35, 27);
    SetNow(now);
    // Behind "§CDT_" the rest is a pattern for the clock's value. Behind "§FMT_" comes a token,
    // with an offset if wanted, then "_" and the pattern: EOPM-1 is 31.12.2024 less one day.
    struct Case { const char *text, *formatted; };
    const Case cases[] = {
        {"§CDT_yyyymmdd hh:nn§", "20250115 14:35"},
        {"§CDT_dd.mm.yyyy§", "15.01.2025"},
        {"§FMT_BOCM_dd.mm.yyyy§", "01.01.2025"},
        {"§FMT_CDAY+1_yyyymmdd§", "20250116"},
        {"§FMT_EOPM-1_yyyymmdd§", "20241230"},
        {"§FMT_NOPE_yyyy§", "1899"}, // no token: the pattern formats 0
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(IsFormattedDatePlaceholder(U(c.text))) << c.text;
        EXPECT_EQ(Text(FormatDatePlaceholder(U(c.text))), c.formatted) << c.text;
    }
    // The first "_" divides: the token is "CDAYTIME" and the pattern "SEC_hh:nn".
    EXPECT_EQ(FormatDatePlaceholder(U("§FMT_CDAYTIME_SEC_hh:nn§")), FormatDateTime(QStringLiteral("SEC_hh:nn"), now));
    EXPECT_FALSE(IsFormattedDatePlaceholder(U("§CDAY§")));
    EXPECT_FALSE(IsFormattedDatePlaceholder(U("§cdt_yyyy§")));

    EXPECT_TRUE(IsUserPlaceholder(U("§CUSR§")));
    // This placeholder has to be the whole text exactly, so unlike the date tokens it takes no
    // offset.
    EXPECT_FALSE(IsUserPlaceholder(U("§CUSR+1§")));
    EXPECT_FALSE(IsUserPlaceholder(U("§cusr§")));
}
