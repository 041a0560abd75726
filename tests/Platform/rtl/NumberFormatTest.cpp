/*
 * Pins down how numbers become text and text becomes numbers, for doubles, for a currency type
 * counted in ten-thousandths, and for integers in decimal and hexadecimal. Most tests walk a table
 * of inputs and exact expected strings. Cases run with the process-wide settings, which use a
 * decimal comma here, unless invariant settings are passed or put in force for a scope. The
 * parsing tests run the Try, default-value and throwing forms on the same text, so the forms must
 * agree. Rounding functions come last, because their treatment of halves differs from that of the
 * formatter.
 */
#include "Platform/rtl/NumberFormat.h"

#include "Platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr qint64 MaxRaw = std::numeric_limits<qint64>::max();
constexpr qint64 MinRaw = std::numeric_limits<qint64>::min();

struct NumberFormatCase
{
    const char *format;
    double value;
    const char *expected;
};

// Compares as std::string so that a mismatch prints readable text, and the trace names the pattern
// and value of the failing row.
void ExpectFormats(const NumberFormatCase *cases, size_t n, const TFormatSettings &fs)
{
    for (size_t i = 0; i < n; ++i) {
        const NumberFormatCase &c = cases[i];
        SCOPED_TRACE(testing::Message() << "format \"" << c.format << "\" value " << c.value);
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.format), c.value, fs).toStdString(), c.expected);
    }
}

// Takes the row count from the array type, so a table can grow without a separate number to
// update. The default settings are fetched at each call, not once.
template <size_t N>
void ExpectFormats(const NumberFormatCase (&cases)[N], const TFormatSettings &fs = FormatSettings())
{
    ExpectFormats(cases, N, fs);
}

} // namespace

TEST(FormatFloat, Placeholders)
{
    // A 0 prints a digit or a zero, while a # prints only a digit that is needed. A 0 also forces
    // the places between it and the decimal point's far side: "0#" shows 5 as 05, and "0.#0" shows
    // 1.5 as 1,50. Digits beyond the placeholders are never dropped before the decimal point, but
    // are rounded away after it, so "0." turns 1.5 into 2.
    const NumberFormatCase cases[] = {
        {"0", 0, "0"},           {"0", 7, "7"},           {"0", 123456, "123456"}, // surplus digits
        {"000", 5, "005"},       {"000", 12345, "12345"}, {"0#", 5, "05"},
        {"#0", 0, "0"},          {"#", 12, "12"},         {"#", -12, "-12"},
        {"#", 0, ""},            {"#.##", 0, ""},         {"#.##", 0.5, ",5"},
        {"#.##", 0.001, ""},     {"##", 12345, "12345"},  {".00", 0.5, ",50"},
        {".00", 12.5, "12,50"},  {"0.00", 1, "1,00"},     {"0.##", 1, "1"},
        {"0.##", 1.5, "1,5"},    {"0.##", 1.256, "1,26"}, {"0.#0", 1.5, "1,50"},
        {"0.0#", 1.2, "1,2"},    {"0.0#", 1.234, "1,23"}, {"0.", 1.5, "2"},
        {"0.0", 123.456, "123,5"}, {"0.00000000000000000000", 0.1, "0,10000000000000000000"},
    };
    ExpectFormats(cases);
}

TEST(FormatFloat, RoundsHalfAwayFromZeroOnFifteenDigits)
{
    // The double nearest 1.005 lies slightly below it, so rounding its exact value would give
    // 1,00. Taken to fifteen significant digits first, it is exactly 1.005, and the half then goes
    // away from zero to 1,01. A carry may lengthen the number: 999.995 becomes 1.000,00 and gains
    // a separator.
    const NumberFormatCase cases[] = {
        {"0", 0.5, "1"},         {"0", 1.5, "2"},         {"0", 2.5, "3"},          {"0", -2.5, "-3"},
        {"0", 0.49, "0"},        {"0.00", 1.005, "1,01"}, {"0.00", -1.005, "-1,01"}, {"0.00", 2.675, "2,68"},
        {"0.0", 0.05, "0,1"},    {"0.00", 0.995, "1,00"}, {"0.00", 9.995, "10,00"},  {"#,##0.00", 999.995, "1.000,00"},
        {"0.00", 0.1 + 0.2, "0,30"}, {"0.000", 1.0 / 3, "0,333"}, {"0.0", 0.04999, "0,0"},
    };
    ExpectFormats(cases);
}

TEST(FormatFloat, ThousandSeparators)
{
    // A comma before the decimal point turns grouping on wherever it stands, even last as in "0,".
    // A comma after the decimal point has no such effect, so "0.0,0" prints 1234,56.
    const NumberFormatCase cases[] = {
        {"#,##0", 999, "999"},                  {"#,##0", 1000, "1.000"},
        {"#,##0", -1000, "-1.000"},             {"#,##0", 1234567, "1.234.567"},
        {"#,##0.00", 1234567.891, "1.234.567,89"}, {"#,##0.00", 0.5, "0,50"},
        {"#,##0.00", -0.5, "-0,50"},            {"#,#", 1234567, "1.234.567"},
        {",0", 1234, "1.234"},                  {"0,", 1234, "1.234"},
        {"0.0,0", 1234.56, "1234,56"},          {"#,##0", 123456789012.0, "123.456.789.012"},
        {"#,##0.##", 1234, "1.234"},
    };
    ExpectFormats(cases);
}

TEST(FormatFloat, LiteralsAndQuotes)
{
    // Digits fill the placeholders from the right and literals keep their place, with surplus
    // digits going in front of the first placeholder: 123 under "0-0" is 12-3. The minus goes
    // ahead of a leading literal. A second decimal point is a literal, and an E counts as an
    // exponent only when a sign follows it.
    const NumberFormatCase cases[] = {
        {"00-00", 1234, "12-34"},       {"00-00", 5, "00-05"},    {"0-0", 123, "12-3"},
        {"##-##", 5, "-5"},             {"0 kg", 5, "5 kg"},      {"'#'0", 5, "#5"},
        {"\"0.00\" 0", 5, "0.00 5"},    {"x0", -5, "-x5"},        {"0 'a;b'", 5, "5 a;b"},
        {"0%", 50, "50%"},              {"[0]", 5, "[5]"},        {"0 'unterminated", 5, "5 unterminated"},
        {"0.0 'x.y'", 1.25, "1,3 x.y"}, {"0.0.0", 1.25, "1,2.5"}, {"abc", 5, "abc"},
        {"0 E", 5, "5 E"},              {"0 Ex", 5, "5 Ex"},
    };
    ExpectFormats(cases);
}

TEST(FormatFloat, Sections)
{
    // Sections are for positive, negative and zero values. The negative section brings its own
    // sign, so -5 prints as (5); if it is empty, the first section is used with a minus. Zero is
    // decided after rounding: -0.4 under "(0)" rounds to 0 and selects the third section, while
    // -0.5 rounds to 1 and prints (1). A semicolon inside quotes does not split sections, and a
    // fourth section is ignored.
    const NumberFormatCase cases[] = {
        {"0;(0)", 5, "5"},                  {"0;(0)", -5, "(5)"},            {"0;(0)", 0, "0"},
        {"0;(0);zero", 0, "zero"},          {"0;;zero", -5, "-5"},           {"0;;zero", 0, "zero"},
        {"0;(0);", 0, "0"},                 {"0.0;-0.0;'-'", 0, "-"},        {"0;(0);z", -0.4, "z"},
        {"0;(0);z", -0.5, "(1)"},           {"0.0;[0.0]", -1.25, "[1,3]"},   {"0;(0);z;w", 0, "z"},
        {"0.00;(0.00);nič", -0.001, "nič"}, {"0.00;(0.00)", -0.001, "0,00"}, {"0.00", -0.001, "0,00"},
        {"0.00", 1e-20, "0,00"},            {"0.00", -0.0, "0,00"},          {"#;#", 0, ""},
        {";(0)", 5, "5"},                   {"0;", -5, "-5"},                {"0 'a;b';(0)", -5, "(5)"},
        {"0;0.00", -0.001, "0"}, // rounds to zero under the negative section, shown with the positive one
    };
    ExpectFormats(cases);
}

TEST(FormatFloat, Scientific)
{
    // The integer placeholders set how many digits stand before the decimal point, so "00.0E+0"
    // shows 1234.5 as 12,3E+2. E+ prints the exponent's sign in both directions, E- only when it
    // is negative. Zeros after it set the least exponent width, which stops at four. Rounding can
    // raise the exponent: 9.999 with two decimals becomes 1,00E+01. Grouping is not applied here.
    const NumberFormatCase cases[] = {
        {"0.00E+00", 1234.5, "1,23E+03"},   {"0.00E+00", 0.000123, "1,23E-04"}, {"0.00E-00", 1234.5, "1,23E03"},
        {"0.00E-00", 0.000123, "1,23E-04"}, {"0.00e+0", 1234.5, "1,23e+3"},     {"0.###E+0", 1.5, "1,5E+0"},
        {"00.0E+0", 1234.5, "12,3E+2"},     {"0.00E+00", 0, "0,00E+00"},        {"0.0E+0000", 1.5e100, "1,5E+0100"},
        {"0E+0", 9.5, "1E+1"},              {"0.00E+00", -1234.5, "-1,23E+03"}, {"0.0E+", 12, "1,2E+1"},
        {"#,##0.0E+0", 1234, "1234,0E+0"},  {".00E+00", 0.5, ",50E+00"},        {"0.00E+00", 9.999, "1,00E+01"},
        {"0.0E+0;(0.0E-0)", -0.015, "(1,5E-2)"}, {"0.0E+000000", 1234.5, "1,2E+0003"},
    };
    ExpectFormats(cases);
}

TEST(FormatFloat, LargeValuesPrintInFull)
{
    // Whole digits past the fifteenth are kept rather than zeroed, as the sixteen-digit case
    // shows. At 1e19 a fixed pattern gives way to the general form, while an exponent pattern has
    // no such limit.
    const NumberFormatCase cases[] = {
        {"0", 1e18, "1000000000000000000"},
        {"#,##0", 1e18, "1.000.000.000.000.000.000"},
        {"0", 1234567890123456.0, "1234567890123456"},
        {"0", 123456789012345678.0, "123456789012345680"}, // the double nearest to it
        {"0.00", 1e15, "1000000000000000,00"},
        {"0", 9e18, "9000000000000000000"},
        {"0.00", 1e19, "1E19"}, // beyond the fixed form
        {"0.00E+0", 1e300, "1,00E+300"},
    };
    ExpectFormats(cases);
}

TEST(FormatFloat, SpecialValuesAndEmptyFormat)
{
    // NaN and infinity ignore the pattern, and an empty pattern means the general form.
    const NumberFormatCase cases[] = {
        {"0.00", NaN, "NAN"}, {"0.00", Inf, "INF"}, {"0.00", -Inf, "-INF"},
        {"", 1.5, "1,5"},     {"", NaN, "NAN"},     {"", -1e20, "-1E20"},
    };
    ExpectFormats(cases);
}

TEST(FormatFloat, InvariantSettings)
{
    // In a pattern the comma and point are fixed symbols for grouping and decimals; the characters
    // actually printed come from the settings.
    const NumberFormatCase cases[] = {
        {"#,##0.00", 1234567.891, "1,234,567.89"}, {"0.00", 1.005, "1.01"}, {"#.##", 0.5, ".5"},
        {"0.00E+00", 1234.5, "1.23E+03"},           {"", 1.5, "1.5"},
    };
    ExpectFormats(cases, TFormatSettings::Invariant());
    // The process's settings are the default.
    ScopedFormatSettings scoped(TFormatSettings::Invariant());
    // No settings are passed, so this call must pick up the scoped ones, which stay in force while
    // the named object lives.
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.0"), 1234.5), QStringLiteral("1,234.5"));
}

TEST(FormatFloat, ManyFormatsInTurn)
{
    // More patterns than the cache holds, twice over, interleaved.
    for (int round = 0; round < 2; ++round) {
        for (int n = 0; n < 40; ++n) {
            const QString format = QStringLiteral("0.") + QString(n, QLatin1Char('0'));
            // With no decimals 1.5 rounds to 2; otherwise the 5 takes the first decimal and n - 1
            // zeros follow, so n = 3 gives 1,500.
            const QString expected = n == 0 ? QStringLiteral("2") : QStringLiteral("1,5") + QString(n - 1, QLatin1Char('0'));
            EXPECT_EQ(FormatFloat(format, 1.5), expected) << format.toStdString();
            // Returning to one pattern between the changing ones shows that a cached entry is
            // neither lost nor mistaken for another.
            EXPECT_EQ(FormatFloat(QStringLiteral("#,##0"), 1234), QStringLiteral("1.234"));
        }
    }
}

TEST(FormatFloat, ArbitraryPatternsAreSafe)
{
    // Patterns come with the metadata: any mix of pattern characters must format without fault.
    const char alphabet[] = "0#.,Ee+-;'\"x ";
    const double values[] = {0, -0.0, 1, -1, 0.5, 1234.5678, -1e-300, 1e300, 5e18, 1e19, -9.99e18, 0.004999};
    quint32 seed = 12345;
    // A linear congruential generator: unsigned arithmetic wraps by definition, and the shift
    // takes the upper bits because the low ones repeat after short periods. The fixed seed makes a
    // failing pattern reproducible.
    auto next = [&seed] { seed = seed * 1103515245u + 12345u; return seed >> 16; };
    for (int i = 0; i < 3000; ++i) {
        QString format;
        // The length is drawn once, in the loop's first clause, and runs from 0 to 13. Subtracting
        // one from the array size keeps the terminating null out of the patterns.
        for (quint32 k = 0, n = next() % 14; k < n; ++k)
            format += QLatin1Char(alphabet[next() % (sizeof alphabet - 1)]);
        // The exact text is not judged, only that its length stays in proportion to the pattern;
        // thirteen characters allow at most 66.
        for (double v : values)
            EXPECT_LE(FormatFloat(format, v).size(), 40 + 2 * format.size()) << format.toStdString();
        // Widened before multiplying, since 65535 * 99991 = 6552910185 does not fit in 32 bits. A
        // draw of 0 gives -7, so a negative amount can occur too.
        EXPECT_LE(FormatCurr(format, Currency::FromRaw(qint64(next()) * 99991 - 7)).size(), 40 + 2 * format.size());
    }
}

TEST(FormatCurr, ExactOnFourDecimals)
{
    struct Case { const char *format; qint64 raw; const char *expected; };
    // Raw values count ten-thousandths: 10050 is 1.0050 and rounds to 1,01, while 10049 rounds to
    // 1,00. Both ends of the 64-bit range must print to the last digit, which a detour through
    // double would lose. Section choice again follows rounding: -49 becomes zero at two decimals
    // and prints the dash, -50 becomes (0,01).
    const Case cases[] = {
        {"0.00", 10050, "1,01"},
        {"0.00", -10050, "-1,01"},
        {"0.00", 10049, "1,00"},
        {"0.000", 5, "0,001"},
        {"0.0000", 1, "0,0001"},
        {"0.0000", MaxRaw, "922337203685477,5807"},
        {"#,##0.0000", MinRaw, "-922.337.203.685.477,5808"},
        {"0", MaxRaw, "922337203685478"},
        {"0.00;(0.00);-", -49, "-"},
        {"0.00;(0.00);-", -50, "(0,01)"},
        {"#,##0.00 €", 123456789, "12.345,68 €"},
        {"0.00E+00", 12345000, "1,23E+03"},
        {"", 15000, "1,5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FormatCurr(QString::fromUtf8(c.format), Currency::FromRaw(c.raw)).toStdString(), c.expected);
    }
    // The double of the largest currency value has no room for its decimals.
    EXPECT_EQ(FormatFloat(QStringLiteral("0.0000"), Currency::FromRaw(MaxRaw).ToDouble()),
              QStringLiteral("922337203685478,0000"));
}

TEST(FloatToStr, GeneralForm)
{
    struct Case { double value; const char *expected; };
    // Shows up to fifteen significant digits without trailing zeros, so 0.1 + 0.2 reads 0,3. The
    // exponent form starts where the whole part needs a sixteenth digit, at 1e15, and for small
    // values between 1e-4 and 1e-5. Negative zero loses its sign.
    const Case cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1.5, "1,5"},
        {-1.5, "-1,5"},
        {100, "100"},
        {0.1, "0,1"},
        {0.1 + 0.2, "0,3"},
        {1.0 / 3, "0,333333333333333"},
        {2.0 / 3, "0,666666666666667"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1E15"},
        {1.5e20, "1,5E20"},
        {123456789012345678.0, "1,23456789012346E17"},
        {1e-4, "0,0001"},
        {1.25e-4, "0,000125"},
        {1e-5, "1E-5"},
        {-1.5e-20, "-1,5E-20"},
        {NaN, "NAN"},
        {Inf, "INF"},
        {-Inf, "-INF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FloatToStr(c.value).toStdString(), c.expected);
    }
    EXPECT_EQ(FloatToStr(1.5, TFormatSettings::Invariant()), QStringLiteral("1.5"));
}

TEST(FloatToStr, FloatToStrFForms)
{
    struct Case { double value; TFloatFormat format; int precision, digits; const char *expected; };
    // Precision counts significant digits and is applied first: 1.23456 at precision 3 is 1.23,
    // then padded to 1,2300 for four decimals. In the general and exponent forms the last number
    // is the least exponent width instead, so 3 gives E020. A whole part longer than the precision
    // switches the general form to an exponent, as with 1234.5 at precision 3.
    const Case cases[] = {
        {1234.5678, ffGeneral, 6, 0, "1234,57"},
        {1.5e20, ffGeneral, 15, 3, "1,5E020"},
        {1234.5, ffGeneral, 3, 0, "1,23E3"},
        {1234.5, ffExponent, 4, 2, "1,235E+03"},
        {0.125, ffGeneral, 2, 0, "0,13"},
        {2.5, ffFixed, 1, 0, "3"},
        {0.00012, ffExponent, 3, 0, "1,20E-4"},
        {0, ffExponent, 3, 2, "0,00E+00"},
        {-1.5, ffExponent, 1, 1, "-2E+0"},
        {1234.5678, ffFixed, 15, 2, "1234,57"},
        {1.005, ffFixed, 15, 2, "1,01"},
        {1.005, ffFixed, 17, 2, "1,00"}, // 17 digits show the double's true value
        {1.23456, ffFixed, 3, 4, "1,2300"},
        {0.5, ffFixed, 15, 0, "1"},
        {-0.004, ffFixed, 15, 2, "0,00"},
        {0.004, ffFixed, 15, 2, "0,00"},
        {1e20, ffFixed, 15, 2, "1E20"},
        {1234.5678, ffNumber, 15, 2, "1.234,57"},
        {-1234567.891, ffNumber, 15, 0, "-1.234.568"},
        {123, ffNumber, 15, 1, "123,0"},
        {1234.5, ffCurrency, 15, 2, "1.234,50 €"},
        {-1234.5, ffCurrency, 15, 2, "-1.234,50 €"},
        {-0.001, ffCurrency, 15, 2, "0,00 €"},
        {NaN, ffFixed, 15, 2, "NAN"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " format " << int(c.format) << " " << c.precision << "/" << c.digits);
        EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits).toStdString(), c.expected);
    }
}

TEST(FloatToStr, CurrencyForms)
{
    TFormatSettings fs;
    fs.CurrencyString = QStringLiteral("€");
    // The index is the CurrencyFormat value: sign before or after the amount, without and then
    // with a space.
    const char *positive[4] = {"€1,50", "1,50€", "€ 1,50", "1,50 €"};
    for (int f = 0; f < 4; ++f) {
        fs.CurrencyFormat = f;
        SCOPED_TRACE(f);
        EXPECT_EQ(FloatToStrF(1.5, ffCurrency, 15, 2, fs).toStdString(), positive[f]);
        // The double and the currency routes share the expected table, so the two cannot drift
        // apart in their layouts.
        EXPECT_EQ(CurrToStrF(Currency::FromRaw(15000), ffCurrency, 2, fs).toStdString(), positive[f]);
    }
    // Indexed by NegCurrFormat, 0 to 15; each entry places the minus or brackets, the currency
    // sign and the space differently.
    const char *negative[16] = {"(€1,50)", "-€1,50",  "€-1,50",  "€1,50-", "(1,50€)",  "-1,50€",  "1,50-€",  "1,50€-",
                                "-1,50 €", "-€ 1,50", "1,50 €-", "€ 1,50-", "€ -1,50", "1,50- €", "(€ 1,50)", "(1,50 €)"};
    for (int f = 0; f < 16; ++f) {
        fs.NegCurrFormat = f;
        SCOPED_TRACE(f);
        EXPECT_EQ(FloatToStrF(-1.5, ffCurrency, 15, 2, fs).toStdString(), negative[f]);
        EXPECT_EQ(CurrToStrF(Currency::FromRaw(-15000), ffCurrency, 2, fs).toStdString(), negative[f]);
    }
}

TEST(CurrToStr, Forms)
{
    struct Case { qint64 raw; TFloatFormat format; int digits; const char *expected; };
    // The general form prints the decimals the amount has and no trailing zeros. A fixed form may
    // ask for more than four decimals and gets zeros. In the exponent form the number sets the
    // exponent width, not the decimals, so 1234.5 prints as 1,2345E+03.
    const Case cases[] = {
        {15000, ffGeneral, 0, "1,5"},
        {-123456, ffGeneral, 0, "-12,3456"},
        {0, ffGeneral, 0, "0"},
        {1, ffGeneral, 0, "0,0001"},
        {MaxRaw, ffGeneral, 0, "922337203685477,5807"},
        {MinRaw, ffGeneral, 0, "-922337203685477,5808"},
        {10000000000, ffGeneral, 0, "1000000"},
        {10050, ffFixed, 2, "1,01"},
        {-10050, ffFixed, 2, "-1,01"},
        {-49, ffFixed, 2, "0,00"},
        {15000, ffFixed, 6, "1,500000"},
        {12345678900, ffNumber, 2, "1.234.567,89"},
        {12345000, ffExponent, 2, "1,2345E+03"},
        {MinRaw, ffNumber, 4, "-922.337.203.685.477,5808"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(CurrToStrF(Currency::FromRaw(c.raw), c.format, c.digits).toStdString(), c.expected);
    }
    EXPECT_EQ(CurrToStr(Currency::FromRaw(-25000)), QStringLiteral("-2,5"));
    EXPECT_EQ(CurrToStr(Currency::FromRaw(-25000), TFormatSettings::Invariant()), QStringLiteral("-2.5"));
}

TEST(StrToFloat, GoodAndBadInput)
{
    struct Case { const char *text; bool ok; double value; };
    // White space around the number is accepted, inside it is not. Only the configured decimal
    // separator counts, and grouping is refused, so "1.234,5" fails. Digits may be missing on one
    // side of the separator but not on both. A value too small becomes 0, one too large is
    // refused, and a zero mantissa accepts an exponent of any size shown here.
    const Case slovenian[] = {
        {"1,5", true, 1.5},     {" 1,5 ", true, 1.5},  {"\t2\t", true, 2},      {"-1,5", true, -1.5},
        {"+1,5", true, 1.5},    {"1,5E3", true, 1500}, {"1,5e-3", true, 0.0015}, {"1e+2", true, 100},
        {",5", true, 0.5},      {"1,", true, 1},       {"007", true, 7},        {"0,1", true, 0.1},
        {"12345678901234567890", true, 12345678901234567890.0},
        {"1E-400", true, 0},    {"0E999999999999", true, 0}, {"-0", true, -0.0},
        {"", false, 0},         {" ", false, 0},       {"1.5", false, 0},       {"1.234,5", false, 0},
        {"1,5,", false, 0},     {"abc", false, 0},     {"1,5x", false, 0},      {"1e", false, 0},
        {"1e+", false, 0},      {"e5", false, 0},      {"-", false, 0},         {"+", false, 0},
        {",", false, 0},        {"1 000", false, 0},   {"1E400", false, 0},     {"NAN", false, 0},
        {"INF", false, 0},      {"--1", false, 0},     {"1,5 E3", false, 0},    {"0x10", false, 0},
        {"1,5E3,5", false, 0},
    };
    const Case invariant[] = {
        {"1.5", true, 1.5}, {"-1.25e2", true, -125}, {".5", true, 0.5},
        {"1,5", false, 0},  {"1,234.5", false, 0},
    };
    const TFormatSettings inv = TFormatSettings::Invariant();
    auto check = [](const Case &c, const TFormatSettings &fs) {
        SCOPED_TRACE(c.text);
        // The sentinel 42 shows whether a failed parse wrote to its output.
        double v = 42;
        EXPECT_EQ(TryStrToFloat(QString::fromUtf8(c.text), v, fs), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
            EXPECT_EQ(StrToFloat(QString::fromUtf8(c.text), fs), c.value);
        } else {
            EXPECT_EQ(v, 42); // untouched on failure
            EXPECT_EQ(StrToFloatDef(QString::fromUtf8(c.text), -7, fs), -7);
            EXPECT_THROW(StrToFloat(QString::fromUtf8(c.text), fs), EConvertError);
        }
    };
    for (const Case &c : slovenian)
        check(c, FormatSettings());
    for (const Case &c : invariant)
        check(c, inv);
    // Negative zero compares equal to zero, so the table above cannot see a lost sign; signbit
    // can.
    EXPECT_TRUE(std::signbit(StrToFloat(QStringLiteral("-0"))));
}

TEST(StrToFloat, ErrorMessageQuotesTheText)
{
    try {
        StrToFloat(QStringLiteral(" 1.5 "));
        FAIL() << "no exception";
    } catch (const EConvertError &e) {
        // The message quotes the text as given, spaces included, not the trimmed form used for
        // parsing.
        EXPECT_EQ(e.Message(), QStringLiteral("' 1.5 ' is not a valid floating point value"));
    }
    try {
        // The text looks like a QString argument placeholder and must reach the message unchanged.
        StrToCurr(QStringLiteral("x%1"));
        FAIL() << "no exception";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'x%1' is not a valid floating point value"));
    }
}

TEST(StrToFloat, FormatsReadBack)
{
    // What FloatToStr writes, StrToFloat reads, under both settings.
    const double values[] = {0, 0.1, 1.5, -2.25, 123456.789, 1e-5, 1.5e20, -7.25e-100, 999999999999999.0};
    for (const TFormatSettings &fs : {TFormatSettings(), TFormatSettings::Invariant()}) {
        for (double v : values) {
            const QString text = FloatToStr(v, fs);
            SCOPED_TRACE(text.toStdString());
            // Exact equality holds because these values need no more than the fifteen digits that
            // FloatToStr writes.
            EXPECT_EQ(StrToFloat(text, fs), v);
        }
    }
}

TEST(StrToCurr, ExactConversion)
{
    struct Case { const char *text; bool ok; qint64 raw; };
    // The text is converted without passing through a double, so the extreme amounts come out
    // exactly. Digits past the fourth decimal round half away from zero: 1,23455 is 12345.5 units
    // and becomes 12346, while 1,23454999 stays 12345. The range is lopsided by one unit, so ,5808
    // is valid only with a minus. Long runs of zeros and a huge negative exponent must not count
    // as overflow.
    const Case cases[] = {
        {"1,5", true, 15000},
        {" -1,5 ", true, -15000},
        {"1,23455", true, 12346},
        {"-1,23455", true, -12346},
        {"1,23454999", true, 12345},
        {"922337203685477,5807", true, MaxRaw},
        {"-922337203685477,5808", true, MinRaw},
        {"1E3", true, 10000000},
        {"1,5E-4", true, 2},
        {"0,00004", true, 0},
        {"0,00005", true, 1},
        {"1E-100000000", true, 0},
        {"00000000000000000000000001", true, 10000},
        {"0,0000000000000000000000000001", true, 0},
        {"922337203685477,5808", false, 0},
        {"-922337203685477,5809", false, 0},
        {"1E19", false, 0},
        {"123456789012345678901234", false, 0},
        {"1.5", false, 0},
        {"", false, 0},
        {"1,5€", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Currency v = Currency::FromRaw(42);
        EXPECT_EQ(TryStrToCurr(QString::fromUtf8(c.text), v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v.Raw(), c.raw);
            EXPECT_EQ(StrToCurr(QString::fromUtf8(c.text)).Raw(), c.raw);
        } else {
            EXPECT_EQ(v.Raw(), 42);
            // The fallback of 3 whole units appears as 30000 in ten-thousandths.
            EXPECT_EQ(StrToCurrDef(QString::fromUtf8(c.text), Currency(3)).Raw(), 30000);
            EXPECT_THROW(StrToCurr(QString::fromUtf8(c.text)), EConvertError);
        }
    }
    EXPECT_EQ(StrToCurr(QStringLiteral("1.25"), TFormatSettings::Invariant()).Raw(), 12500);
    Currency v;
    EXPECT_FALSE(TryStrToCurr(QStringLiteral("1,25"), v, TFormatSettings::Invariant()));
}

TEST(StrToInt, DecimalAndHexadecimal)
{
    struct Case { const char *text; bool ok32; int v32; bool ok64; qint64 v64; };
    // Hexadecimal without a sign may use the full unsigned width and wraps: $FFFFFFFF is -1 in 32
    // bits but 4294967295 in 64. With a sign, the value must fit the signed range, so +$FFFFFFFF
    // fails in 32 bits and -$80000000 just fits. The sign goes before the prefix, never after it,
    // and a prefix without digits is refused.
    const Case cases[] = {
        {"0", true, 0, true, 0},
        {"123", true, 123, true, 123},
        {" -123 ", true, -123, true, -123},
        {"+7", true, 7, true, 7},
        {"007", true, 7, true, 7},
        {"$FF", true, 255, true, 255},
        {"0xff", true, 255, true, 255},
        {"0XfF", true, 255, true, 255},
        {"-$10", true, -16, true, -16},
        {"2147483647", true, 2147483647, true, 2147483647},
        {"-2147483648", true, -2147483647 - 1, true, -2147483648LL},
        {"2147483648", false, 0, true, 2147483648LL},
        {"$FFFFFFFF", true, -1, true, 4294967295LL},
        {"-$80000000", true, -2147483647 - 1, true, -2147483648LL},
        {"-$80000001", false, 0, true, -2147483649LL},
        {"+$FFFFFFFF", false, 0, true, 4294967295LL},
        {"$100000000", false, 0, true, 4294967296LL},
        {"9223372036854775807", false, 0, true, std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", false, 0, true, std::numeric_limits<qint64>::min()},
        {"9223372036854775808", false, 0, false, 0},
        {"$FFFFFFFFFFFFFFFF", false, 0, true, -1},
        {"$10000000000000000", false, 0, false, 0},
        {"99999999999999999999999", false, 0, false, 0},
        {"", false, 0, false, 0},
        {" ", false, 0, false, 0},
        {"$", false, 0, false, 0},
        {"0x", false, 0, false, 0},
        {"-", false, 0, false, 0},
        {"1.0", false, 0, false, 0},
        {"12a", false, 0, false, 0},
        {"FF", false, 0, false, 0},
        {"1 2", false, 0, false, 0},
        {"- 1", false, 0, false, 0},
        {"--1", false, 0, false, 0},
        {"$-1", false, 0, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        int v32 = 42;
        qint64 v64 = 42;
        EXPECT_EQ(TryStrToInt(text, v32), c.ok32);
        EXPECT_EQ(TryStrToInt64(text, v64), c.ok64);
        // On failure the variable must still hold 42, checked apart for each width because many
        // texts fit only 64 bits.
        EXPECT_EQ(v32, c.ok32 ? c.v32 : 42);
        EXPECT_EQ(v64, c.ok64 ? c.v64 : 42);
        EXPECT_EQ(StrToIntDef(text, -9), c.ok32 ? c.v32 : -9);
        EXPECT_EQ(StrToInt64Def(text, -9), c.ok64 ? c.v64 : -9);
        if (!c.ok32) {
            EXPECT_THROW(StrToInt(text), EConvertError);
        }
        if (!c.ok64) {
            EXPECT_THROW(StrToInt64(text), EConvertError);
        }
    }
    try {
        StrToInt(QStringLiteral("12a"));
        FAIL() << "no exception";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'12a' is not a valid integer value"));
    }
}

TEST(IntToStr, DecimalAndHex)
{
    EXPECT_EQ(IntToStr(-123), QStringLiteral("-123"));
    EXPECT_EQ(IntToStr(QString(QStringLiteral("abc")).size()), QStringLiteral("3"));
    EXPECT_EQ(IntToStr(std::numeric_limits<qint64>::min()), QStringLiteral("-9223372036854775808"));
    EXPECT_EQ(IntToHex(255, 4), QStringLiteral("00FF"));
    // The second argument is a minimum: 0xABC keeps its three digits when one is asked for, and
    // zero still prints one digit.
    EXPECT_EQ(IntToHex(0xABC, 1), QStringLiteral("ABC"));
    EXPECT_EQ(IntToHex(0, 0), QStringLiteral("0"));
    // Negative numbers show their two's complement at the width of the argument's type, eight
    // digits here and sixteen for qint64.
    EXPECT_EQ(IntToHex(-1, 2), QStringLiteral("FFFFFFFF"));
    EXPECT_EQ(IntToHex(qint64(-1), 2), QStringLiteral("FFFFFFFFFFFFFFFF"));
    EXPECT_EQ(IntToHex(qint64(0x1234567890), 12), QStringLiteral("001234567890"));
}

TEST(Rounding, RoundTruncIntFrac)
{
    struct Case { double value; qint64 round, trunc; };
    // Round sends halves to the even neighbour, so 0.5 gives 0 and 2.5 gives 2, unlike the
    // formatter, which gives 1 and 3. Trunc cuts towards zero: -2.7 becomes -2.
    const Case cases[] = {
        {0.5, 0, 0},   {1.5, 2, 1},   {2.5, 2, 2},   {3.5, 4, 3},  {-2.5, -2, -2},
        {-3.5, -4, -3}, {2.4, 2, 2},  {2.6, 3, 2},   {-2.7, -3, -2}, {0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Round(c.value), c.round);
        EXPECT_EQ(Trunc(c.value), c.trunc);
        EXPECT_EQ(Int(c.value), double(c.trunc));
        EXPECT_DOUBLE_EQ(Frac(c.value), c.value - double(c.trunc));
    }
    // The fraction keeps the sign of its value, so the whole part and the fraction add up to it
    // again.
    EXPECT_EQ(Frac(-2.75), -0.75);
    EXPECT_THROW(Round(NaN), EConvertError);
    // Results are 64-bit integers, which end near 9.22e18 in size: 1e19 and -9.3e18 throw, and
    // -9.2e18 still converts.
    EXPECT_THROW(Round(1e19), EConvertError);
    EXPECT_THROW(Trunc(-9.3e18), EConvertError);
    EXPECT_THROW(Trunc(Inf), EConvertError);
    EXPECT_EQ(Trunc(-9.2e18), qint64(-9.2e18));
}

TEST(Rounding, RoundToAndSimpleRoundTo)
{
    struct Case { double value; int digit; double roundTo, simple; };
    // The digit is a power of ten: -2 rounds to hundredths, 2 to hundreds. At a half, RoundTo
    // picks the even neighbour and SimpleRoundTo goes up, so 1250 gives 1200 and 1300. Values too
    // large to hold a fraction at that place must come back unchanged; near 4e15 neighbouring
    // doubles are already 0.5 apart.
    const Case cases[] = {
        {1.234, -2, 1.23, 1.23},
        {0.125, -2, 0.12, 0.13},    // halves: to even, upwards
        {-0.125, -2, -0.12, -0.12}, // upwards is towards zero here
        {0.625, -2, 0.62, 0.63},
        {0.375, -2, 0.38, 0.38},
        {2.5, 0, 2, 3},
        {-2.5, 0, -2, -2},
        {3.5, 0, 4, 4},
        {1250, 2, 1200, 1300},
        {1350, 2, 1400, 1400},
        {1234.5678, 1, 1230, 1230},
        {1e300, -2, 1e300, 1e300},  // already whole: no overflow to infinity
        {-1e300, -37, -1e300, -1e300},
        {1e300, 300, 1e300, 1e300},
        {4e15 + 0.5, -2, 4e15 + 0.5, 4e15 + 0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " at " << c.digit);
        EXPECT_DOUBLE_EQ(RoundTo(c.value, c.digit), c.roundTo);
        EXPECT_DOUBLE_EQ(SimpleRoundTo(c.value, c.digit), c.simple);
    }
    // Without a second argument the rounding is to hundredths.
    EXPECT_DOUBLE_EQ(SimpleRoundTo(0.125), 0.13);
    // NaN passes through here, whereas Round throws on it.
    EXPECT_TRUE(std::isnan(RoundTo(NaN, -2)));
    EXPECT_TRUE(std::isnan(SimpleRoundTo(NaN)));
}
