/*
 * Checks date and time text in both directions: formatting a value by a pattern, and reading typed
 * text back into a value. Formatting cases run through one table-driven helper, while the parsing
 * tests loop over their own tables of accepted and refused text. Default-constructed settings give
 * the Slovenian names and separators expected here, and invariant settings with changed fields
 * show which parts follow the settings. Parsing dates without a full year depends on the current
 * year, so that test pins the clock and releases it at the end.
 */
#include "Platform/rtl/DateFormat.h"
#include "Platform/rtl/Exception.h"

#include <gtest/gtest.h>

namespace {

struct FormatCase
{
    const char *format;
    const char *expected;
};

// Wednesday 5 March 2025, 14:07:09.045.
const TDateTime Sample = EncodeDateTime(2025, 3, 5, 14, 7, 9, 45);

// Uses EXPECT rather than ASSERT, so one wrong pattern does not hide the rest of the table, and
// the failing pattern is printed.
void CheckFormats(TDateTime dt, const TFormatSettings &fs, std::initializer_list<FormatCase> cases)
{
    for (const FormatCase &c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), dt, fs), QString::fromUtf8(c.expected))
            << "format " << c.format;
}

} // namespace

TEST(FormatDateTime, EveryElementSlovenian)
{
    const TFormatSettings fs;
    // One letter prints without padding and two pad to two digits. The letter m means month unless
    // an hour element came before it, so "mm hh mm" gives month 03, hour 14, minute 07. Letter
    // case does not matter, an unclosed quote runs to the end of the pattern, and characters
    // without a meaning are copied.
    CheckFormats(Sample, fs, {
        {"d", "5"}, {"dd", "05"}, {"ddd", "sre."}, {"dddd", "sreda"},
        {"ddddd", "5.3.2025"}, {"dddddd", "5. marec 2025"},
        {"m", "3"}, {"mm", "03"}, {"mmm", "mar."}, {"mmmm", "marec"},
        {"yy", "25"}, {"yyyy", "2025"}, {"y", "25"}, {"yyy", "2025"},
        {"e", "2025"}, {"g", "n. št."},
        {"h", "14"}, {"hh", "14"}, {"n", "7"}, {"nn", "07"}, {"s", "9"}, {"ss", "09"},
        {"z", "45"}, {"zzz", "045"},
        {"t", "14:07"}, {"tt", "14:07:09"},
        {"c", "5.3.2025 14:07:09"},
        {"aaa", "sre."}, {"aaaa", "sreda"},
        {"dd/mm/yyyy", "05.03.2025"}, {"hh:nn:ss", "14:07:09"},
        {"hh:mm", "14:07"},   // m after an hour element is minutes
        {"h mm", "14 07"},
        {"mm hh mm", "03 14 07"},
        {"d.m.yyyy", "5.3.2025"},
        {"yyyy-mm-dd\"T\"hh:nn:ss.zzz", "2025-03-05T14:07:09.045"},
        {"'dan' d", "dan 5"}, {"\"h\"h", "h14"}, {"'unterminated", "unterminated"},
        {"x#-[]", "x#-[]"},
        {"DD.MM.YYYY HH:NN", "05.03.2025 14:07"},
    });
}

TEST(FormatDateTime, TwelveHourClock)
{
    TFormatSettings fs;
    const TDateTime morning = EncodeDateTime(2025, 3, 5, 0, 5, 0, 0);
    const TDateTime noon = EncodeDateTime(2025, 3, 5, 12, 30, 0, 0);
    // The marker follows the hour in these patterns yet changes how it prints, so it must be known
    // before the hour is written: 14 becomes 2. The case of am/pm is kept from the pattern, while
    // ampm takes its text from the settings.
    CheckFormats(Sample, fs, {{"h:nn am/pm", "2:07 pm"}, {"hh:nn AM/PM", "02:07 PM"}, {"h a/p", "2 p"},
                              {"h ampm", "2 pop."}, {"hh", "14"}});
    // Hour 0 shows as 12 on this clock, not as 0.
    CheckFormats(morning, fs, {{"h:nn am/pm", "12:05 am"}, {"h ampm", "12 dop."}, {"h A/P", "12 A"}});
    CheckFormats(noon, fs, {{"h:nn AM/PM", "12:30 PM"}});
}

TEST(FormatDateTime, CSkipsMidnightAndSeparatorsFollowSettings)
{
    TFormatSettings fs = TFormatSettings::Invariant();
    fs.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
    fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
    // At midnight the c element leaves out the time, so only the date appears.
    CheckFormats(EncodeDate(2024, 2, 29), fs, {{"c", "02/29/2024"}, {"dddd", "Thursday"}, {"mmmm", "February"}});
    // The slash and colon in a pattern stand for the configured separators: dd/mm/yy now prints
    // 05-03-25 and hh:nn prints 14.07.
    fs.DateSeparator = QLatin1Char('-');
    fs.TimeSeparator = QLatin1Char('.');
    CheckFormats(Sample, fs, {{"dd/mm/yy hh:nn", "05-03-25 14.07"}, {"c", "03-05-2025 14.07.09"}});
}

TEST(FormatDateTime, FarDatesAndLeapDays)
{
    const TFormatSettings fs;
    CheckFormats(EncodeDate(1850, 6, 15), fs, {{"dd.mm.yyyy dddd", "15.06.1850 sobota"}});
    // This value is negative with a fraction; the time must still read 06:00 and the day must stay
    // the 29th.
    CheckFormats(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), fs, {{"dd.mm.yyyy hh:nn", "29.12.1899 06:00"}});
    CheckFormats(EncodeDate(1, 1, 1), fs, {{"dd.mm.yyyy", "01.01.0001"}});
    CheckFormats(EncodeDate(2100, 2, 28) + 1, fs, {{"dd.mm.yyyy", "01.03.2100"}}); // 2100 is not leap
    CheckFormats(EncodeDate(2400, 2, 29), fs, {{"dd.mm.yyyy ddd", "29.02.2400 tor."}});
    CheckFormats(EncodeDate(9999, 12, 31), fs, {{"yyyy-mm-dd", "9999-12-31"}});
    CheckFormats(TDateTime(0), fs, {{"dd.mm.yyyy", "30.12.1899"}});
}

TEST(FormatDateTime, RecursionIsBounded)
{
    TFormatSettings fs;
    // The outer ddddd expands to this pattern, the ddddd inside it adds nothing, and what remains
    // is the bar and the day, "|5".
    fs.ShortDateFormat = QStringLiteral("ddddd|d");
    // The short date names itself: expanded once more, then stops.
    EXPECT_EQ(FormatDateTime(QStringLiteral("ddddd"), Sample, fs), QStringLiteral("|5"));
}

TEST(StrToDate, AcceptedForms)
{
    // Fixes the current year at 2026. "3.4" takes that year, and two-digit years fall in the
    // hundred years from 1976 to 2075, so 75 becomes 2075 and 76 becomes 1976. Four digits are
    // taken literally: 0026 is the year 26.
    SetClock([] { return EncodeDate(2026, 12, 15); });
    const TFormatSettings fs;
    struct Case { const char *text; int y, m, d; };
    const Case cases[] = {
        {"15.12.2026", 2026, 12, 15}, {"1.2.2024", 2024, 2, 1}, {" 29.2.2024 ", 2024, 2, 29},
        {"15. 12. 2026", 2026, 12, 15}, {"15.12.2026.", 2026, 12, 15}, {"3.4", 2026, 4, 3},
        {"3.4.26", 2026, 4, 3}, {"3.4.75", 2075, 4, 3}, {"3.4.76", 1976, 4, 3}, {"3.4.0026", 26, 4, 3},
        {"1.1.1850", 1850, 1, 1}, {"31.12.2199", 2199, 12, 31},
    };
    for (const Case &c : cases) {
        TDateTime r;
        ASSERT_TRUE(TryStrToDate(QString::fromUtf8(c.text), r, fs)) << c.text;
        EXPECT_DOUBLE_EQ(r, EncodeDate(c.y, c.m, c.d)) << c.text;
    }
    TFormatSettings us = TFormatSettings::Invariant();
    // The order of day, month and year in the text follows the short date pattern, here month
    // first and below year first.
    us.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
    EXPECT_DOUBLE_EQ(StrToDate(QStringLiteral("02/29/2024"), us), EncodeDate(2024, 2, 29));
    us.ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    EXPECT_DOUBLE_EQ(StrToDate(QStringLiteral("2024/02/29"), us), EncodeDate(2024, 2, 29));
    // The pinned clock outlasts this test's body unless it is released, and later tests read the
    // real time.
    SetClock({});
}

TEST(StrToDate, RefusedForms)
{
    const TFormatSettings fs;
    for (const char *bad : {"", "15", "29.2.2023", "32.1.2024", "1.13.2024", "1/2/2024", "15.12.2026x",
                            "a.b.c", "15..12", "1.1.2024 10:00", "99999999999.1.1"}) {
        // The value 42 is a sentinel: a refused text must leave the output variable as it was.
        TDateTime r(42);
        EXPECT_FALSE(TryStrToDate(QString::fromUtf8(bad), r, fs)) << bad;
        EXPECT_DOUBLE_EQ(r, 42);
    }
    try {
        StrToDate(QStringLiteral("31.2.2024"), fs);
        FAIL() << "no exception";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'31.2.2024' is not a valid date"));
    }
    EXPECT_DOUBLE_EQ(StrToDateDef(QStringLiteral("x"), TDateTime(7), fs), 7);
}

TEST(StrToTime, FormsAndErrors)
{
    const TFormatSettings fs;
    struct Case { const char *text; int h, n, s, z; };
    // Digits after the comma are a decimal fraction of a second, so ",5" is 500 ms and ",045" is
    // 45 ms. An hour alone is accepted only with a marker: "11 PM" passes, while "14" is refused
    // below. With a marker the hour runs from 1 to 12, so 12 AM is 0, and 13 PM and 0 AM fail.
    const Case cases[] = {
        {"14:07", 14, 7, 0, 0}, {"14:07:09", 14, 7, 9, 0}, {"14:07:09,045", 14, 7, 9, 45},
        {"14:07:09,5", 14, 7, 9, 500}, {" 0:00 ", 0, 0, 0, 0}, {"2:07 pop.", 14, 7, 0, 0},
        {"12:00 AM", 0, 0, 0, 0}, {"12:15 PM", 12, 15, 0, 0}, {"11 PM", 23, 0, 0, 0}, {"23:59:59,999", 23, 59, 59, 999},
    };
    for (const Case &c : cases) {
        TDateTime r;
        ASSERT_TRUE(TryStrToTime(QString::fromUtf8(c.text), r, fs)) << c.text;
        EXPECT_DOUBLE_EQ(r, EncodeTime(c.h, c.n, c.s, c.z)) << c.text;
    }
    for (const char *bad : {"", "14", "24:00", "12:60", "13:00 PM", "0:00 AM", "10:00:00,1234", "10-00"}) {
        TDateTime r;
        EXPECT_FALSE(TryStrToTime(QString::fromUtf8(bad), r, fs)) << bad;
    }
    EXPECT_THROW(StrToTime(QStringLiteral("25:00"), fs), EConvertError);
}

TEST(StrToDateTime, DateTimeAndTimeOnly)
{
    const TFormatSettings fs;
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("5.3.2025 14:07:09"), fs), EncodeDateTime(2025, 3, 5, 14, 7, 9, 0));
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("5.3.2025"), fs), EncodeDate(2025, 3, 5));
    // A time without a date lands on day zero, so the result equals the bare time fraction.
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("14:07"), fs), EncodeTime(14, 7, 0, 0));
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("29.12.1899 06:00"), fs), -1.25);
    try {
        StrToDateTime(QStringLiteral("5.3.2025 xx"), fs);
        FAIL() << "no exception";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'5.3.2025 xx' is not a valid date and time"));
    }
    // Round trip through the text form.
    for (TDateTime dt : {Sample, EncodeDate(1850, 1, 1) , EncodeDateTime(2100, 12, 31, 23, 59, 59, 0)}) {
        // Compares text with text because Sample carries 45 ms, which a time printed to the second
        // cannot bring back.
        const TDateTime back = StrToDateTime(DateTimeToStr(dt, fs), fs);
        EXPECT_EQ(DateTimeToStr(back, fs), DateTimeToStr(dt, fs));
    }
}
