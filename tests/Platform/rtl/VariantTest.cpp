/*
 * Checks how a Variant is built, converted, compared, indexed, referenced and moved, mostly
 * through tables of cases run in a loop. A row usually pairs a source value with the expected
 * type, text, number or exception message, and DebugString serves both as an exact check of type
 * plus value and as the label of a failing row. Conversions read the current format settings and
 * the clock, so expected texts use Slovenian forms unless a ScopedFormatSettings is alive, and the
 * date test replaces the clock and clears it at its end. The fakes at the top stand for automation
 * objects: one offers only IUnknown, the other can be invoked and writes results back through
 * by-reference variants.
 */
#include "Platform/rtl/Variant.h"

#include "Platform/rtl/FormatSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// The time defaults to midnight and the last argument is fixed at 0, so expected moments are whole
// seconds. Dt(2024, 6, 15) is serial 45458, a number several tables below use directly.
TDateTime Dt(int y, int m, int d, int h = 0, int n = 0, int s = 0)
{
    return EncodeDateTime(y, m, d, h, n, s, 0);
}

// Runs `f` and returns the message of the exception of type E it throws ("" when none is thrown).
template <class E>
QString MessageOf(const std::function<void()> &f)
{
    // Only E is caught. An exception of another type passes through to the test framework and
    // fails the test, so a matching message also proves the exception's type.
    try {
        f();
    } catch (const E &e) {
        return e.Message();
    }
    // Callers compare against a non-empty message, so a call that wrongly succeeds shows up as a
    // mismatch with this empty string.
    return QString();
}

// Offers IUnknown but not IDispatch, which makes it the object that a conversion to Dispatch has
// to refuse.
struct FakeObject : IUnknown
{
};

// Add(a, b) returns the sum; Split(text, out left, out right) writes its halves through references.
class FakeDispatch : public IDispatch
{
public:
    // Ignores case, so "add" finds Add. An unknown name yields -1 instead of an exception.
    int GetIDsOfName(const QString &name) override
    {
        if (name.compare(QLatin1String("Add"), Qt::CaseInsensitive) == 0)
            return 1;
        if (name.compare(QLatin1String("Split"), Qt::CaseInsensitive) == 0)
            return 2;
        return -1;
    }
    // Out parameters arrive as by-reference variants inside a const vector. The results therefore
    // go to the caller's variants through the references, and the vector itself stays unchanged.
    Variant Invoke(int dispId, const std::vector<Variant> &args) override
    {
        // Counted before the arguments are looked at, so calls with an unknown id count too.
        calls++;
        // ToInt64 converts the arguments, so text is accepted as well: 2 and "40" give 42.
        if (dispId == 1 && args.size() == 2)
            return Variant(args[0].ToInt64() + args[1].ToInt64());
        if (dispId == 2 && args.size() == 3) {
            const QString text = args[0].ToString();
            // Copying a by-reference variant copies the reference. The local is needed because
            // args is const, yet AssignThrough on it still reaches the caller's variable.
            Variant left = args[1];
            Variant right = args[2];
            // Integer division leaves the extra character of an odd length to the right half:
            // "abcd" splits into "ab" and "cd", "abc" would split into "a" and "bc".
            left.AssignThrough(text.left(text.size() / 2));
            right.AssignThrough(text.mid(text.size() / 2));
            return Variant(true);
        }
        // The failure comes back as an Error variant, not as an exception, so the caller has to
        // look at the result.
        return Variant::Error(int(0x80020003)); // member not found
    }
    int calls = 0;
};

} // namespace

// Variants are copied and stored in arrays in bulk, so a new field that pushes the size past 32
// bytes stops the build here.
static_assert(sizeof(Variant) <= 32);
// std::vector moves its elements when it grows only if the move cannot throw; otherwise it copies
// copyable ones.
static_assert(std::is_nothrow_move_constructible_v<Variant>);
static_assert(std::is_nothrow_move_assignable_v<Variant>);
// A raw pointer converts implicitly to bool, so without this rule a stray pointer could quietly
// become a Boolean variant.
static_assert(!std::is_constructible_v<Variant, int *>);
static_assert(!std::is_constructible_v<Variant, std::nullptr_t>);
// A char would promote to int and be stored as a number where the caller may have meant text.
static_assert(!std::is_constructible_v<Variant, char>);

// The static C++ type alone picks the variant type, whatever the value: 5 held in a long gives
// Int64, while a plain 7 gives Integer.
TEST(Variant, ConstructionPicksTheTypeOfEachCppType)
{
    struct Case { Variant v; TVarType type; const char *debug; };
    // Currency counts ten-thousandths, so raw 125000 is 12.5. An empty IDispatch pointer still has
    // type Dispatch and prints as nil. DebugString writes real numbers with a point, but dates in
    // the Slovenian form.
    const Case cases[] = {
        {Variant(), varEmpty, "Empty"},
        {Variant::Null(), varNull, "Null"},
        {Variant(true), varBoolean, "Boolean(True)"},
        {Variant(qint8(-5)), varShortInt, "ShortInt(-5)"},
        {Variant(quint8(200)), varByte, "Byte(200)"},
        {Variant(qint16(-300)), varSmallint, "Smallint(-300)"},
        {Variant(quint16(60000)), varWord, "Word(60000)"},
        {Variant(7), varInteger, "Integer(7)"},
        {Variant(quint32(4000000000u)), varLongWord, "LongWord(4000000000)"},
        {Variant(5L), varInt64, "Int64(5)"},
        {Variant(5UL), varUInt64, "UInt64(5)"},
        {Variant(qint64(-9000000000)), varInt64, "Int64(-9000000000)"},
        {Variant(std::numeric_limits<quint64>::max()), varUInt64, "UInt64(18446744073709551615)"},
        {Variant(1.5f), varSingle, "Single(1.5)"},
        {Variant(2.25), varDouble, "Double(2.25)"},
        {Variant(Currency::FromRaw(125000)), varCurrency, "Currency(12.5)"},
        {Variant(Dt(2024, 6, 15, 14, 30)), varDate, "Date(15.6.2024 14:30:00)"},
        {Variant(QStringLiteral("abc")), varOleStr, "OleStr(\"abc\")"},
        {Variant("čšž"), varOleStr, "OleStr(\"čšž\")"},
        {Variant(QLatin1String("lat")), varOleStr, "OleStr(\"lat\")"},
        {Variant(QByteArray("\x01\x02\xff", 3)), varArray | varByte, "Array Byte[0..2](01 02 ff)"},
        {Variant::Error(int(0x80020004)), varError, "Error(0x80020004)"},
        {Variant(std::shared_ptr<IDispatch>()), varDispatch, "Dispatch(nil)"},
        {Variant(std::make_shared<FakeObject>()), varUnknown, "Unknown"},
        {Variant(std::make_shared<FakeDispatch>()), varDispatch, "Dispatch"},
    };
    for (const Case &c : cases) {
        // The loop goes on after a mismatch, so the trace is what tells which row failed.
        SCOPED_TRACE(c.debug);
        EXPECT_EQ(VarType(c.v), c.type);
        EXPECT_EQ(c.v.DebugString(), QString::fromUtf8(c.debug));
    }
}

TEST(Variant, TypeNames)
{
    struct Case { TVarType type; const char *name; };
    // Flags come before the base name, ByRef first and then Array. A code without a name is
    // printed as $ and four hexadecimal digits.
    const Case cases[] = {
        {varEmpty, "Empty"}, {varSmallint, "Smallint"}, {varOleStr, "OleStr"}, {varUString, "UnicodeString"},
        {varLongWord, "LongWord"}, {varArray | varVariant, "Array Variant"}, {varByRef | varInteger, "ByRef Integer"},
        {varByRef | varArray | varByte, "ByRef Array Byte"}, {0x0E, "$000E"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VarTypeName(c.type), QLatin1String(c.name));
}

// Both text functions must agree, and only the decimal separator may differ between the two
// settings.
TEST(Variant, ToStringWithSlovenianAndInvariantSettings)
{
    // An empty invariant text means "same as the Slovenian one".
    struct Case { Variant v; const char *slovenian; const char *invariant; };
    // A Double shows at most fifteen significant digits, so 0.1 + 0.2 prints as 0,3 and 1E15 is
    // the first power of ten to need an exponent. At the small end 0,0001 is still written out,
    // while 0.00001 becomes 1E-5. A Single shows seven digits: 16777216 turns into 1,677722E7, and
    // 0.1f prints as 0,1 without the noise of its widened value.
    const Case cases[] = {
        {Variant(), "", ""},
        {Variant::Null(), "", ""},
        {Variant(true), "True", ""},
        {Variant(false), "False", ""},
        {Variant(qint8(-128)), "-128", ""},
        {Variant(quint32(4294967295u)), "4294967295", ""},
        {Variant(std::numeric_limits<qint64>::min()), "-9223372036854775808", ""},
        {Variant(std::numeric_limits<quint64>::max()), "18446744073709551615", ""},
        {Variant(1.5), "1,5", "1.5"},
        {Variant(-2.25), "-2,25", "-2.25"},
        {Variant(0.1 + 0.2), "0,3", "0.3"},
        {Variant(1.0 / 3), "0,333333333333333", "0.333333333333333"},
        {Variant(2.0 / 3), "0,666666666666667", "0.666666666666667"},
        {Variant(123456789012345.0), "123456789012345", ""},
        {Variant(1e15), "1E15", ""},
        {Variant(1.5e20), "1,5E20", "1.5E20"},
        {Variant(0.0001), "0,0001", "0.0001"},
        {Variant(0.00001), "1E-5", ""},
        {Variant(-1.25e-7), "-1,25E-7", "-1.25E-7"},
        {Variant(-0.0), "0", ""},
        {Variant(std::nan("")), "NAN", ""},
        {Variant(-HUGE_VAL), "-INF", ""},
        {Variant(0.1f), "0,1", "0.1"},
        {Variant(16777216.0f), "1,677722E7", "1.677722E7"},
        {Variant(Currency::FromRaw(125000)), "12,5", "12.5"},
        {Variant(Currency::FromRaw(-1)), "-0,0001", "-0.0001"},
        {Variant(Currency(1000000)), "1000000", ""},
        {Variant(QStringLiteral("  text ")), "  text ", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.v.DebugString().toStdString());
        EXPECT_EQ(c.v.ToString(), QString::fromUtf8(c.slovenian));
        EXPECT_EQ(VarToStr(c.v), QString::fromUtf8(c.slovenian));
        // Stays in force only until the end of this pass, so the next row starts with the
        // Slovenian settings again.
        ScopedFormatSettings invariant(TFormatSettings::Invariant());
        EXPECT_EQ(c.v.ToString(), QString::fromUtf8(*c.invariant ? c.invariant : c.slovenian));
    }
}

TEST(Variant, DatesToText)
{
    // The short date, and the long time unless it is midnight; day 0 is a date like any other.
    struct Case { double serial; const char *slovenian; const char *invariant; };
    // The whole part picks the day counted from 30.12.1899, and the fraction is a time that runs
    // forward even for negative serials. So -1.25 is day -1, 29.12.1899, plus a quarter of a day,
    // 6:00. It is not six hours before that midnight.
    const Case cases[] = {
        {Dt(2024, 6, 15, 14, 30, 5), "15.6.2024 14:30:05", "06/15/2024 14:30:05"},
        {Dt(2024, 6, 15), "15.6.2024", "06/15/2024"},
        {0.5, "30.12.1899 12:00:00", "12/30/1899 12:00:00"},
        {0, "30.12.1899", "12/30/1899"},
        {-1.25, "29.12.1899 6:00:00", "12/29/1899 06:00:00"},
        {Dt(1, 1, 1), "1.1.0001", "01/01/0001"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Variant(TDateTime(c.serial)).ToString(), QLatin1String(c.slovenian)) << c.serial;
        ScopedFormatSettings invariant(TFormatSettings::Invariant());
        EXPECT_EQ(Variant(TDateTime(c.serial)).ToString(), QLatin1String(c.invariant)) << c.serial;
    }
    // A serial outside the range of dates cannot become text. DebugString must still work for such
    // a value, as it is used in messages, so it falls back to the bare number.
    EXPECT_THROW(Variant(TDateTime(1e300)).ToString(), EVariantOverflowError);
    EXPECT_EQ(Variant(TDateTime(1e300)).DebugString(), QLatin1String("Date(1E300)"));
}

// One source value is read as whole number, real and flag, and the three need not agree about
// zero.
TEST(Variant, NumericConversions)
{
    // Halves round to even; True is -1 as in automation; texts use the decimal comma.
    struct Case { Variant v; qint64 whole; double real; bool flag; };
    // ToBool asks whether the unrounded value is non-zero: 0.4f is 0 as a whole number but still
    // true. Only exact halves go to the even neighbour, so Currency 2.5 gives 2 while -2.5001 lies
    // past the half and gives -3. A date rounds like any number: 45458.75 becomes 45459.
    const Case cases[] = {
        {Variant(), 0, 0, false},
        {Variant(true), -1, -1, true},
        {Variant(false), 0, 0, false},
        {Variant(quint8(255)), 255, 255, true},
        {Variant(2.5), 2, 2.5, true},
        {Variant(3.5), 4, 3.5, true},
        {Variant(-2.5), -2, -2.5, true},
        {Variant(-2.6), -3, -2.6, true},
        {Variant(0.4f), 0, double(0.4f), true},
        {Variant(Currency::FromRaw(25000)), 2, 2.5, true},
        {Variant(Currency::FromRaw(35000)), 4, 3.5, true},
        {Variant(Currency::FromRaw(-25001)), -3, -2.5001, true},
        {Variant(TDateTime(45458.75)), 45459, 45458.75, true},
        {Variant(QStringLiteral(" 42 ")), 42, 42, true},
        {Variant(QStringLiteral("12,5")), 12, 12.5, true},
        {Variant(QStringLiteral("-13,5")), -14, -13.5, true},
        {Variant(QStringLiteral("1,5E3")), 1500, 1500, true},
        {Variant(QStringLiteral("0")), 0, 0, false},
        {Variant(QStringLiteral("0,0")), 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.v.DebugString().toStdString());
        EXPECT_EQ(c.v.ToInt64(), c.whole);
        // The cast loses nothing, because the whole values in the table fit an int.
        EXPECT_EQ(c.v.ToInt(), int(c.whole));
        EXPECT_DOUBLE_EQ(c.v.ToDouble(), c.real);
        EXPECT_EQ(c.v.ToBool(), c.flag);
    }
    // Twenty digits do not fit the 53-bit precision of a double, so the text has to be read as an
    // integer. The same holds for the largest qint64 below.
    EXPECT_EQ(Variant(QStringLiteral("18446744073709551615")).ToUInt64(), std::numeric_limits<quint64>::max());
    // Hexadecimal is read as a whole number only, as StrToInt reads it.
    EXPECT_EQ(Variant(QStringLiteral("$FF")).ToInt(), 255);
    // A sign may stand before the hexadecimal prefix, and both $ and 0x are accepted.
    EXPECT_EQ(Variant(QStringLiteral("-0x10")).ToInt(), -16);
    // The same text converts with ToInt, so the failure comes from the target type and not from
    // the text alone.
    EXPECT_THROW(Variant(QStringLiteral("$FF")).ToDouble(), EVariantTypeCastError);
    EXPECT_THROW(Variant(QStringLiteral("$")).ToInt(), EVariantTypeCastError);
    EXPECT_EQ(Variant(QStringLiteral("$FFFFFFFFFFFFFFFF")).ToInt64(), -1); // the full width is a bit pattern
    EXPECT_EQ(Variant(std::numeric_limits<qint64>::max()).ToInt64(), std::numeric_limits<qint64>::max());
    // The decimal point belongs to the settings: with the invariant ones "12,5" is no number.
    ScopedFormatSettings invariant(TFormatSettings::Invariant());
    EXPECT_DOUBLE_EQ(Variant(QStringLiteral("12.5")).ToDouble(), 12.5);
    EXPECT_THROW(Variant(QStringLiteral("12,5")).ToDouble(), EVariantTypeCastError);
}

TEST(Variant, BooleanFromText)
{
    struct Case { const char *text; bool value; };
    const Case cases[] = {{"True", true}, {"TRUE", true}, {"false", false}, {" False ", false},
                          {"-1", true},   {"2,5", true},  {"0", false}, {"1E400", true}};
    for (const Case &c : cases)
        EXPECT_EQ(Variant(c.text).ToBool(), c.value) << c.text;
    EXPECT_THROW(Variant("yes").ToBool(), EVariantTypeCastError);
    // Empty text is an error, unlike an Empty variant, which reads as false.
    EXPECT_THROW(Variant("").ToBool(), EVariantTypeCastError);
}

TEST(Variant, CurrencyConversionsAreExact)
{
    struct Case { Variant v; qint64 raw; };
    // Raw is the value times 10000: "1,23456" is 12345.6 raw units and becomes 12346. The largest
    // amount has nineteen digits, more than a double can hold, so text must not pass through
    // floating point on its way. True is -1 and hence -10000.
    const Case cases[] = {
        {Variant(QStringLiteral("1,23456")), 12346},
        {Variant(QStringLiteral("-1,23455")), -12346}, // a fifth decimal rounds half away from zero
        {Variant(QStringLiteral("0,00004")), 0},
        {Variant(QStringLiteral("922337203685477,5807")), std::numeric_limits<qint64>::max()},
        {Variant(QStringLiteral("1E2")), 1000000},
        {Variant(0.1), 1000},
        {Variant(7), 70000},
        {Variant(true), -10000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.v.ToCurrency().Raw(), c.raw) << c.v.DebugString().toStdString();
    // One raw unit above the maximum accepted in the table.
    EXPECT_THROW(Variant(QStringLiteral("922337203685477,5808")).ToCurrency(), EVariantOverflowError);
    // Fifteen zeros and four decimals make 1E19 raw units, beyond the roughly 9.22E18 of a qint64.
    // The next line is malformed text instead of a large number, so it raises the cast error.
    EXPECT_THROW(Variant(QStringLiteral("1E15")).ToCurrency(), EVariantOverflowError);
    EXPECT_THROW(Variant(QStringLiteral("1,2,3")).ToCurrency(), EVariantTypeCastError);
    EXPECT_THROW(Variant(1e300).ToCurrency(), EVariantOverflowError);
    EXPECT_THROW(Variant(std::numeric_limits<qint64>::max()).ToCurrency(), EVariantOverflowError);
}

TEST(Variant, DatesFromTextAndNumbers)
{
    // Pins today to 1.3.2024, since dates written without a year take it from the clock.
    SetClock([] { return Dt(2024, 3, 1, 10, 0); });
    struct Case { Variant v; double serial; };
    // A time alone gives just the fraction of a day: 14:30:05 is 52205 of 86400 seconds. For days
    // before 30.12.1899 the fraction is subtracted, so "29.12.1899 6:00" is -1 - 0.25 = -1.25, the
    // inverse of the rule used when writing dates. Numbers are taken as serials unchanged.
    const Case cases[] = {
        {Variant("15.6.2024"), Dt(2024, 6, 15)},
        {Variant(" 15. 6. 2024 "), Dt(2024, 6, 15)},
        {Variant("15.6.2024 14:30"), Dt(2024, 6, 15, 14, 30)},
        {Variant("15.6.2024 14:30:05"), Dt(2024, 6, 15, 14, 30, 5)},
        {Variant("14:30:05"), EncodeTime(14, 30, 5, 0)},
        {Variant("1.2.24"), Dt(2024, 2, 1)},
        {Variant("1.2.99"), Dt(1999, 2, 1)},
        {Variant("1.2"), Dt(2024, 2, 1)}, // the current year
        {Variant("29.12.1899 6:00"), -1.25},
        {Variant(45000), 45000},
        {Variant(45000.5), 45000.5},
        {Variant(), 0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(c.v.ToDateTime(), c.serial) << c.v.DebugString().toStdString();
    for (const char *bad : {"", "abc", "31.2.2024", "15.6.2024 25:00", "15.6.2024 x", "12,5", "12:30:15,1234"})
        EXPECT_THROW(Variant(bad).ToDateTime(), EVariantTypeCastError) << bad;
    // A number too large for a date is an overflow, whereas unreadable text is a cast error.
    EXPECT_THROW(Variant(1e10).ToDateTime(), EVariantOverflowError);
    {
        // Day, month and year in the order of the settings' short date.
        ScopedFormatSettings invariant(TFormatSettings::Invariant());
        EXPECT_DOUBLE_EQ(Variant("06/15/2024 2:30 PM").ToDateTime(), Dt(2024, 6, 15, 14, 30));
        // Month first under these settings, so this is 1 February; the year again comes from the
        // pinned clock.
        EXPECT_DOUBLE_EQ(Variant("2/1").ToDateTime(), Dt(2024, 2, 1));
        EXPECT_THROW(Variant("15.6.2024").ToDateTime(), EVariantTypeCastError);
    }
    // The clock is shared by the whole process, so the pinned one must not stay behind for later
    // tests.
    SetClock({});
}

// Separates two failures: a cast error when the source cannot be read as the target type at all,
// and an overflow when it can be read but the value does not fit. Messages name the source type
// first, then the target.
TEST(Variant, FailedConversionsRaiseWithTheOriginalMessages)
{
    // The lambdas below capture these by reference, so they have to live until both loops have
    // run.
    const Variant null = Variant::Null();
    const Variant text = Variant("abc");
    const Variant array = VarArrayOf({1, 2});
    const Variant dispatch = Variant(std::make_shared<FakeDispatch>());
    const Variant error = Variant::Error(10);
    struct Case { std::function<void()> convert; const char *message; };
    // VarAsType refuses to turn Null into text, although ToString on a Null gives an empty string.
    // The two are not interchangeable for Null.
    const Case casts[] = {
        {[&] { null.ToInt(); }, "Could not convert variant of type (Null) into type (Integer)"},
        {[&] { null.ToInt64(); }, "Could not convert variant of type (Null) into type (Int64)"},
        {[&] { null.ToDouble(); }, "Could not convert variant of type (Null) into type (Double)"},
        {[&] { null.ToCurrency(); }, "Could not convert variant of type (Null) into type (Currency)"},
        {[&] { null.ToBool(); }, "Could not convert variant of type (Null) into type (Boolean)"},
        {[&] { null.ToDateTime(); }, "Could not convert variant of type (Null) into type (Date)"},
        {[&] { VarAsType(null, varOleStr); }, "Could not convert variant of type (Null) into type (OleStr)"},
        {[&] { text.ToInt(); }, "Could not convert variant of type (OleStr) into type (Integer)"},
        {[&] { Variant("").ToDouble(); }, "Could not convert variant of type (OleStr) into type (Double)"},
        {[&] { VarAsType(text, varSmallint); }, "Could not convert variant of type (OleStr) into type (Smallint)"},
        {[&] { VarAsType(Variant("1"), varString).ToDateTime(); },
         "Could not convert variant of type (String) into type (Date)"},
        {[&] { array.ToString(); }, "Could not convert variant of type (Array Variant) into type (OleStr)"},
        {[&] { array.ToBytes(); }, "Could not convert variant of type (Array Variant) into type (Array Byte)"},
        {[&] { dispatch.ToInt(); }, "Could not convert variant of type (Dispatch) into type (Integer)"},
        {[&] { error.ToDouble(); }, "Could not convert variant of type (Error) into type (Double)"},
        {[&] { Variant(5).ErrorCode(); }, "Could not convert variant of type (Integer) into type (Error)"},
        {[&] { Variant(std::make_shared<FakeObject>()).ToDispatch(); },
         "Could not convert variant of type (Unknown) into type (Dispatch)"},
    };
    for (const Case &c : casts)
        EXPECT_EQ(MessageOf<EVariantTypeCastError>(c.convert), QLatin1String(c.message));

    // Range is checked after rounding: raw -5001 is -0.5001, which rounds to -1 and does not fit a
    // Byte. NaN counts as an overflow for whole numbers. 1 << 32 is one more than the largest
    // LongWord, and 1e39 exceeds the largest Single, about 3.4E38.
    const Case overflows[] = {
        {[] { VarAsType(70000, varSmallint); },
         "Variant overflow while converting variant of type (Integer) into type (Smallint)"},
        {[] { VarAsType(-1, varByte); }, "Variant overflow while converting variant of type (Integer) into type (Byte)"},
        {[] { VarAsType(qint64(1) << 32, varLongWord); },
         "Variant overflow while converting variant of type (Int64) into type (LongWord)"},
        {[] { VarAsType(std::numeric_limits<quint64>::max(), varInt64); },
         "Variant overflow while converting variant of type (UInt64) into type (Int64)"},
        {[] { Variant(3e9).ToInt(); }, "Variant overflow while converting variant of type (Double) into type (Integer)"},
        {[] { Variant(std::nan("")).ToInt64(); },
         "Variant overflow while converting variant of type (Double) into type (Int64)"},
        {[] { Variant("99999999999").ToInt(); },
         "Variant overflow while converting variant of type (OleStr) into type (Integer)"},
        {[] { Variant("99999999999999999999999").ToUInt64(); },
         "Variant overflow while converting variant of type (OleStr) into type (UInt64)"},
        {[] { Variant("1E400").ToDouble(); }, "Variant overflow while converting variant of type (OleStr) into type (Double)"},
        {[] { VarAsType(1e39, varSingle); }, "Variant overflow while converting variant of type (Double) into type (Single)"},
        {[] { VarAsType(Currency::FromRaw(-5001), varByte); },
         "Variant overflow while converting variant of type (Currency) into type (Byte)"},
    };
    for (const Case &c : overflows)
        EXPECT_EQ(MessageOf<EVariantOverflowError>(c.convert), QLatin1String(c.message));

    // These three are refused as conversion targets whatever the source is. An array type is a
    // valid target in itself, so asking a plain number for it is a failed cast instead.
    EXPECT_THROW(VarAsType(5, varVariant), EVariantBadVarTypeError);
    EXPECT_THROW(VarAsType(5, varByRef | varInteger), EVariantBadVarTypeError);
    EXPECT_THROW(VarAsType(5, 0x0E), EVariantBadVarTypeError);
    EXPECT_THROW(VarAsType(5, varArray | varInteger), EVariantTypeCastError);
    // All of them are automation errors the application's handler shows.
    EXPECT_THROW(null.ToInt(), Exception);
}

TEST(Variant, VarAsTypeGivesTheRequestedType)
{
    struct Case { Variant from; TVarType to; const char *debug; };
    // A request for Empty or Null drops the value. An Empty source gives the zero of the target:
    // 0, an empty text or a nil Dispatch. The text types keep separate codes, so String and
    // UnicodeString must come back as asked and not as OleStr.
    const Case cases[] = {
        {Variant("42"), varSmallint, "Smallint(42)"},
        {Variant(3.7), varInteger, "Integer(4)"},
        {Variant(QStringLiteral("2,5")), varInteger, "Integer(2)"},
        {Variant(255), varByte, "Byte(255)"},
        {Variant(-128), varShortInt, "ShortInt(-128)"},
        {Variant(65535), varWord, "Word(65535)"},
        {Variant(true), varInteger, "Integer(-1)"},
        {Variant(0), varBoolean, "Boolean(False)"},
        {Variant(5), varOleStr, "OleStr(\"5\")"},
        {Variant(1.5), varString, "String(\"1,5\")"},
        {Variant(1.5), varUString, "UnicodeString(\"1,5\")"},
        {Variant(1.5), varCurrency, "Currency(1.5)"},
        {Variant(0.1), varSingle, "Single(0.1)"},
        {Variant(Currency::FromRaw(12345)), varDouble, "Double(1.2345)"},
        {Variant(45458), varDate, "Date(15.6.2024)"},
        {Variant("15.6.2024 8:05"), varDate, "Date(15.6.2024 8:05:00)"},
        {Variant(Dt(2024, 6, 15, 12)), varDouble, "Double(45458.5)"},
        {Variant(), varInteger, "Integer(0)"},
        {Variant(), varOleStr, "OleStr(\"\")"},
        {Variant(7), varEmpty, "Empty"},
        {Variant(7), varNull, "Null"},
        {Variant("18446744073709551615"), varUInt64, "UInt64(18446744073709551615)"},
        {Variant::Error(3), varError, "Error(0x00000003)"},
        {Variant(), varDispatch, "Dispatch(nil)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.debug);
        const Variant r = VarAsType(c.from, c.to);
        // The type is checked apart from the text, so a right value under a wrong type code is
        // caught.
        EXPECT_EQ(VarType(r), c.to);
        EXPECT_EQ(r.DebugString(), QString::fromUtf8(c.debug));
    }
}

TEST(Variant, Predicates)
{
    struct Case { Variant v; const char *flags; }; // N null, E empty, C clear, A array, S text, O ordinal, F float
    // Clear covers Empty and a nil Dispatch, but not Null. Boolean is ordinal and Currency is a
    // float, while a date is neither and therefore not numeric, even though it converts to a
    // number.
    const Case cases[] = {
        {Variant(), "EC"},
        {Variant::Null(), "N"},
        {Variant(std::shared_ptr<IDispatch>()), "C"},
        {Variant(std::make_shared<FakeDispatch>()), ""},
        {Variant(5), "O"},
        {Variant(true), "O"},
        {Variant(std::numeric_limits<quint64>::max()), "O"},
        {Variant(1.5), "F"},
        {Variant(1.5f), "F"},
        {Variant(Currency(1)), "F"},
        {Variant(TDateTime(1)), ""},
        {Variant("x"), "S"},
        {VarAsType(Variant("x"), varString), "S"},
        {VarArrayOf({}), "A"},
        {Variant(QByteArray("ab")), "A"},
        {Variant::Error(0), ""},
    };
    for (const Case &c : cases) {
        const QString flags = QString::fromLatin1(c.flags);
        SCOPED_TRACE(c.v.DebugString().toStdString());
        EXPECT_EQ(VarIsNull(c.v), flags.contains(QLatin1Char('N')));
        EXPECT_EQ(VarIsEmpty(c.v), flags.contains(QLatin1Char('E')));
        EXPECT_EQ(VarIsClear(c.v), flags.contains(QLatin1Char('C')));
        EXPECT_EQ(VarIsArray(c.v), flags.contains(QLatin1Char('A')));
        EXPECT_EQ(VarIsStr(c.v), flags.contains(QLatin1Char('S')));
        EXPECT_EQ(VarIsOrdinal(c.v), flags.contains(QLatin1Char('O')));
        EXPECT_EQ(VarIsFloat(c.v), flags.contains(QLatin1Char('F')));
        // Numeric has no letter of its own: it must hold exactly when the value is ordinal or
        // float.
        EXPECT_EQ(VarIsNumeric(c.v), flags.contains(QLatin1Char('O')) || flags.contains(QLatin1Char('F')));
    }
    EXPECT_EQ(VarToStrDef(Variant::Null(), QStringLiteral("-")), QLatin1String("-"));
    // The default replaces Null only; Empty still gives an empty text.
    EXPECT_EQ(VarToStrDef(Variant(), QStringLiteral("-")), QString());
    EXPECT_EQ(VarToStrDef(Variant(5), QStringLiteral("-")), QLatin1String("5"));
}

TEST(Variant, Equality)
{
    const Variant array = VarArrayOf({1, "a"});
    // equal is the result of ==, same that of VarSameValue, and relation that of VarCompareValue
    // from a to b. The first two differ only where Empty meets a zero-like value.
    struct Case { Variant a, b; bool equal; bool same; TVariantRelationship relation; };
    // Whole numbers are compared as integers: 9007199254740993 is 2^53 + 1, which a double would
    // round onto its neighbour. The largest quint64 and qint64 -1 share one bit pattern, yet must
    // differ. Text is compared by number or date when the other side is one, and case-sensitively
    // against other text. Pairs without an order give vrNotEqual instead of a direction.
    const Case cases[] = {
        {Variant(5), Variant(5.0), true, true, vrEqual},
        {Variant(5), Variant(Currency(5)), true, true, vrEqual},
        {Variant(quint8(5)), Variant(qint64(5)), true, true, vrEqual},
        {Variant(std::numeric_limits<quint64>::max()), Variant(qint64(-1)), false, false, vrGreaterThan},
        {Variant(qint64(9007199254740993)), Variant(qint64(9007199254740992)), false, false, vrGreaterThan},
        {Variant(Currency::FromRaw(15000)), Variant(1.5), true, true, vrEqual},
        {Variant("5"), Variant(5), true, true, vrEqual},
        {Variant("5,5"), Variant(6), false, false, vrLessThan},
        {Variant("abc"), Variant(5), false, false, vrNotEqual}, // not comparable: unequal, no error
        {Variant("a"), Variant("a"), true, true, vrEqual},
        {Variant("a"), Variant("A"), false, false, vrGreaterThan},
        {Variant("a"), VarAsType(Variant("a"), varString), true, true, vrEqual},
        {Variant(true), Variant(-1), true, true, vrEqual},
        {Variant(true), Variant("true"), true, true, vrEqual},
        {Variant(Dt(2024, 6, 15)), Variant("15.6.2024"), true, true, vrEqual},
        {Variant(Dt(2024, 6, 15)), Variant(45458), true, true, vrEqual},
        {Variant::Null(), Variant::Null(), true, true, vrEqual},
        {Variant::Null(), Variant(0), false, false, vrNotEqual},
        {Variant::Null(), Variant(), false, false, vrNotEqual},
        {Variant(), Variant(), true, true, vrEqual},
        {Variant(), Variant(0), true, false, vrNotEqual}, // Empty reads as the other side's zero
        {Variant(), Variant(""), true, false, vrNotEqual},
        {Variant(), Variant(false), true, false, vrNotEqual},
        {Variant(std::nan("")), Variant(std::nan("")), false, false, vrNotEqual},
        {array, VarArrayOf({1, "a"}), true, true, vrEqual},
        {array, VarArrayOf({1, "b"}), false, false, vrNotEqual},
        {Variant(QByteArray("ab")), Variant(QByteArray("ab")), true, true, vrEqual},
        {Variant::Error(1), Variant::Error(1), true, true, vrEqual},
        {Variant::Error(1), Variant(1), false, false, vrNotEqual},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.a.DebugString().toStdString() + " ~ " + c.b.DebugString().toStdString());
        EXPECT_EQ(c.a == c.b, c.equal);
        // Equality has to hold in both directions; the relation is checked from a to b only, as it
        // would turn round.
        EXPECT_EQ(c.b == c.a, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
        EXPECT_EQ(VarSameValue(c.a, c.b), c.same);
        EXPECT_EQ(VarCompareValue(c.a, c.b), c.relation);
    }
    const auto object = std::make_shared<FakeDispatch>();
    // Objects are equal by identity: two separate fakes differ although they behave alike.
    EXPECT_EQ(Variant(object), Variant(object));
    EXPECT_NE(Variant(object), Variant(std::make_shared<FakeDispatch>()));
}

TEST(Variant, Ordering)
{
    EXPECT_LT(Variant(1), Variant(2.5));
    EXPECT_LT(Variant("a"), Variant("b"));
    EXPECT_GT(Variant(2), Variant(Currency::FromRaw(15000)));
    EXPECT_LE(Variant(2), Variant("2"));
    EXPECT_GE(Variant(Dt(2024, 6, 16)), Variant("15.6.2024"));
    EXPECT_LT(Variant::Null(), Variant(-1000)); // Null orders before every value
    EXPECT_GT(Variant(""), Variant::Null());
    EXPECT_LT(Variant(), Variant(1));
    // NaN has no order, so the comparison is false and does not raise.
    EXPECT_FALSE(Variant(std::nan("")) < Variant(1));
    // Equality of this pair is simply false, but an order cannot be given and raises. Code that
    // sorts mixed values must expect this exception.
    EXPECT_THROW((void)(Variant("abc") < Variant(5)), EVariantTypeCastError);
    EXPECT_THROW((void)(VarArrayOf({1}) < VarArrayOf({2})), EVariantTypeCastError);
    EXPECT_THROW((void)(Variant(std::make_shared<FakeDispatch>()) > Variant(1)), EVariantTypeCastError);
}

TEST(Variant, TwoDimensionalArrayWithNonZeroBounds)
{
    // Each pair is a low and a high bound, both included, so this makes 3 x 2 = 6 elements, each
    // starting as the zero of the element type.
    Variant a = VarArrayCreate({{1, 3}, {0, 1}}, varInteger);
    EXPECT_EQ(VarType(a), varArray | varInteger);
    EXPECT_EQ(VarArrayDimCount(a), 2);
    EXPECT_EQ(VarArrayLowBound(a, 1), 1);
    EXPECT_EQ(VarArrayHighBound(a, 1), 3);
    EXPECT_EQ(VarArrayLowBound(a, 2), 0);
    EXPECT_EQ(VarArrayHighBound(a, 2), 1);
    EXPECT_EQ(a.ElementCount(), 6);
    EXPECT_EQ(a.GetElement({2, 1}).DebugString(), QLatin1String("Integer(0)"));
    // The value spells its own index, 21 for {2, 1}, so a wrong storage order shows at once in the
    // dump below.
    for (int i = 1; i <= 3; ++i)
        for (int j = 0; j <= 1; ++j)
            a.PutElement({i, j}, i * 10 + j);
    a.PutElement({3, 1}, "99"); // a typed array converts what is put into it
    EXPECT_EQ(a.GetElement({3, 1}).DebugString(), QLatin1String("Integer(99)"));
    EXPECT_EQ(a.GetElement({2, 0}).ToInt(), 20);
    // Storage order: the first index runs fastest.
    EXPECT_EQ(a.DebugString(), QLatin1String("Array Integer[1..3,0..1](10, 20, 30, 11, 21, 99)"));
    // The flat offset counts from 0 whatever the bounds are. For {i, j} it is (i - 1) + j * 3
    // here, so offset 1 is {2, 0}, which holds 20.
    EXPECT_EQ(a.ElementAt(1).ToInt(), 20);

    // Below and above the bounds in each dimension, then one index too few and one too many.
    // Reading and writing must refuse all of them alike.
    const std::vector<std::vector<int>> outside = {{0, 0}, {4, 0}, {1, -1}, {1, 2}, {1}, {1, 0, 0}};
    for (const std::vector<int> &index : outside) {
        EXPECT_EQ(MessageOf<EVariantBadIndexError>([&] { a.GetElement(index); }),
                  QLatin1String("Variant or safe array index out of bounds"));
        EXPECT_THROW(a.PutElement(index, 1), EVariantBadIndexError);
    }
    EXPECT_THROW(a.ElementAt(6), EVariantBadIndexError);
    // Dimensions are numbered from 1, so 0 and 3 both lie outside a two-dimensional array.
    EXPECT_THROW(VarArrayLowBound(a, 0), EVariantBadIndexError);
    EXPECT_THROW(VarArrayHighBound(a, 3), EVariantBadIndexError);
    EXPECT_THROW(a.PutElement({1, 0}, "x"), EVariantTypeCastError);
    EXPECT_THROW(a.PutElement({1, 0}, 5e9), EVariantOverflowError);
    EXPECT_EQ(a.GetElement({1, 0}).ToInt(), 10); // failed puts change nothing
}

TEST(Variant, ArraysCopyOnWrite)
{
    Variant a = VarArrayCreate(0, 2, varOleStr);
    a.PutElement({0}, 5);
    // The copy must act as a value of its own from here on: the write to b may not reach a.
    Variant b = a;
    b.PutElement({0}, "changed");
    EXPECT_EQ(a.GetElement({0}).DebugString(), QLatin1String("OleStr(\"5\")"));
    EXPECT_EQ(b.GetElement({0}).ToString(), QLatin1String("changed"));
    // An array put into itself keeps the value it had.
    Variant v = VarArrayOf({1, 2});
    // The source and the array being changed are the same variant, so the old contents must be
    // kept before the write. The result holds the old pair as its second element and does not
    // contain itself.
    v.PutElement({1}, v);
    EXPECT_EQ(v.DebugString(), QLatin1String("Array Variant[0..1](Integer(1), Array Variant[0..1](Integer(1), Integer(2)))"));
}

TEST(Variant, RedimKeepsTheElementsThatRemain)
{
    Variant a = VarArrayCreate({{0, 1}, {5, 6}}, varDouble);
    a.PutElement({1, 6}, 1.5);
    const Variant before = a;
    // Only the high bound of the last dimension changes, from 5..6 to 5..7. With the first index
    // running fastest, the new elements come after the old ones, so {1, 6} keeps offset 1 + 1 * 2
    // = 3.
    VarArrayRedim(a, 7);
    EXPECT_EQ(VarArrayHighBound(a, 2), 7);
    EXPECT_EQ(a.ElementCount(), 6);
    EXPECT_DOUBLE_EQ(a.GetElement({1, 6}).ToDouble(), 1.5);
    EXPECT_EQ(VarType(a.GetElement({1, 7})), varDouble);
    // The copy taken before the change keeps its own bounds and four elements.
    EXPECT_EQ(before.ElementCount(), 4);
    VarArrayRedim(a, 4); // the last dimension may become empty
    EXPECT_EQ(a.ElementCount(), 0);
    // One below the low bound means empty; anything smaller is no valid size.
    EXPECT_THROW(VarArrayRedim(a, 3), EVariantInvalidArgError);

    Variant bytes = Variant(QByteArray("ab"));
    VarArrayRedim(bytes, 3);
    // Added bytes are zero. The explicit length is needed because the literal would otherwise end
    // at its first zero byte.
    EXPECT_EQ(bytes.ToBytes(), QByteArray("ab\0\0", 4));
    Variant notArray = 5;
    EXPECT_THROW(VarArrayRedim(notArray, 3), EVariantNotAnArrayError);
}

TEST(Variant, ArrayCreationAndVarArrayOf)
{
    const Variant list = VarArrayOf({1, "two", 3.5, Variant::Null(), VarArrayOf({4})});
    EXPECT_EQ(VarType(list), varArray | varVariant);
    EXPECT_EQ(VarArrayLowBound(list, 1), 0);
    EXPECT_EQ(VarArrayHighBound(list, 1), 4);
    EXPECT_TRUE(VarIsNull(list.GetElement({3})));
    EXPECT_EQ(list.GetElement({4}).GetElement({0}).ToInt(), 4);
    // Low bound 0 and high bound -1 is how an empty list looks, so a loop from low to high runs no
    // times.
    EXPECT_EQ(VarArrayHighBound(VarArrayOf({}), 1), -1);

    // A high bound one below the low one is allowed and gives no elements, as with the empty list.
    const Variant empty = VarArrayCreate(1, 0, varVariant);
    EXPECT_EQ(empty.ElementCount(), 0);
    // Elements of a Variant array start Empty, while those of a typed array start as the zero of
    // their type.
    EXPECT_EQ(VarType(VarArrayCreate(0, 0, varVariant).GetElement({0})), varEmpty);
    EXPECT_EQ(VarType(VarArrayCreate(0, 0, varBoolean).GetElement({0})), varBoolean);

    struct Bad { std::vector<VarArrayBound> bounds; TVarType type; };
    // Refused are a missing dimension, a high bound more than one below the low one, and types
    // that cannot be elements. The last two rows ask for 4294967296 elements each, once by one
    // full int range and once as 65536 x 65536. The count must be worked out wider than 32 bits,
    // or it would wrap to 0 and pass.
    const Bad bad[] = {
        {{}, varInteger},
        {{{0, -2}}, varInteger},
        {{{0, 9}}, varString},
        {{{0, 9}}, varEmpty},
        {{{0, 9}}, varArray | varInteger},
        {{{std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}}, varByte},
        {{{0, 65535}, {0, 65535}}, varVariant},
    };
    for (const Bad &b : bad)
        EXPECT_EQ(MessageOf<EVariantArrayCreateError>([&] { VarArrayCreate(b.bounds, b.type); }),
                  QLatin1String("Error creating variant or safe array"));
    // Asking for the number of dimensions is harmless on a plain value and gives 0, but asking for
    // a bound raises.
    EXPECT_EQ(VarArrayDimCount(Variant(5)), 0);
    EXPECT_EQ(MessageOf<EVariantNotAnArrayError>([] { VarArrayLowBound(Variant(5), 1); }),
              QLatin1String("Variant is not an array"));
    EXPECT_THROW(Variant(5).GetElement({0}), EVariantNotAnArrayError);
}

TEST(Variant, ByteArraysShareTheirBytes)
{
    QByteArray payload(1 << 20, '\0');
    // The pattern makes positions tell apart: byte 3 is 21, which is looked up below.
    for (int i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 7);
    const Variant v = VarArrayFromBytes(payload);
    EXPECT_EQ(VarType(v), varArray | varByte);
    EXPECT_EQ(VarArrayHighBound(v, 1), payload.size() - 1);
    // Equal addresses prove that the bytes are shared on the way in and out. The check has to come
    // before anything modifies payload, as a QByteArray may then take its own copy.
    EXPECT_EQ(v.ToBytes().constData(), payload.constData()); // no copy either way
    EXPECT_EQ(VarArrayToBytes(v), payload);
    EXPECT_EQ(v.GetElement({3}).DebugString(), QLatin1String("Byte(21)"));

    Variant changed = v;
    // The first write must part the copy from the bytes it shares with v and payload. 255 becomes
    // ff and the text "16" becomes 10 in hexadecimal.
    changed.PutElement({0}, 255);
    changed.PutElement({1}, "16");
    EXPECT_EQ(changed.ToBytes().left(2), QByteArray("\xff\x10"));
    EXPECT_EQ(payload[0], '\0');
    EXPECT_EQ(v.ToBytes()[0], '\0');
    EXPECT_THROW(changed.PutElement({0}, 256), EVariantOverflowError);

    // A byte array made element by element gives the same bytes.
    Variant built = VarArrayCreate(0, 2, varByte);
    for (int i = 0; i < 3; ++i)
        built.PutElement({i}, i + 1);
    EXPECT_EQ(built.ToBytes(), QByteArray("\x01\x02\x03"));
    EXPECT_EQ(built, Variant(QByteArray("\x01\x02\x03")));
    EXPECT_EQ(Variant(QByteArray()).ElementCount(), 0);
    // A long array is cut after 32 bytes and marked with dots, though the bounds still give the
    // full size. The letter A is 41 in hexadecimal.
    EXPECT_EQ(Variant(QByteArray(40, 'A')).DebugString(),
              QLatin1String("Array Byte[0..39](") + QString(QStringLiteral("41 ")).repeated(32).trimmed()
                  + QLatin1String(" ...)"));
}

TEST(Variant, ByReferenceReadsAndWritesTheTarget)
{
    Variant target = 5;
    const Variant ref = Variant::Ref(target);
    // The type is the target's current one with the ByRef flag added, so it changes when the
    // target does, as seen after the write below.
    EXPECT_EQ(VarType(ref), varByRef | varInteger);
    EXPECT_TRUE(ref.IsByRef());
    EXPECT_EQ(ref.ToInt(), 5);
    EXPECT_EQ(ref.ToString(), QLatin1String("5"));
    EXPECT_EQ(ref, Variant(5));
    EXPECT_EQ(ref.DebugString(), QLatin1String("ByRef Integer(5)"));

    Variant copy = ref; // copies the reference, not the value
    // Writes through to target and may change its type, here from Integer to OleStr. A plain
    // assignment to copy would replace the reference instead.
    copy.AssignThrough("text");
    EXPECT_EQ(target.DebugString(), QLatin1String("OleStr(\"text\")"));
    EXPECT_EQ(VarType(ref), varByRef | varOleStr);
    EXPECT_TRUE(VarIsStr(ref));

    // Takes the value out of the reference, so the later change of target no longer shows in it.
    const Variant plain = ref.Deref();
    EXPECT_FALSE(plain.IsByRef());
    target = 1;
    EXPECT_EQ(plain.ToString(), QLatin1String("text"));

    // A reference to a reference refers to the final target; writing a reference writes its value.
    Variant other = 2;
    const Variant refRef = Variant::Ref(copy);
    // AssignThrough changes its object's target, and refRef is const, so a temporary copy of the
    // reference does the writing. Target receives the value 2 and no link to other.
    Variant(refRef).AssignThrough(Variant::Ref(other));
    EXPECT_EQ(target.DebugString(), QLatin1String("Integer(2)"));
    // A variant given a reference to itself keeps its value.
    target = Variant::Ref(target);
    EXPECT_EQ(target.DebugString(), QLatin1String("Integer(2)"));

    // Arrays behind a reference are read and written in place.
    Variant array = VarArrayCreate(1, 2, varInteger);
    Variant arrayRef = Variant::Ref(array);
    EXPECT_EQ(VarType(arrayRef), varByRef | varArray | varInteger);
    // The value lands in array itself. Index 2 is valid because the bounds are 1..2, and element 1
    // keeps its starting 0.
    arrayRef.PutElement({2}, 7);
    VarArrayRedim(arrayRef, 3);
    EXPECT_EQ(array.DebugString(), QLatin1String("Array Integer[1..3](0, 7, 0)"));
    EXPECT_EQ(VarArrayDimCount(arrayRef), 1);

    // Arrays of variants keep values, never references to outside variants.
    const Variant list = VarArrayOf({Variant::Ref(other)});
    other = 3;
    EXPECT_EQ(list.GetElement({0}).DebugString(), QLatin1String("Integer(2)"));

    // AssignThrough on a plain variant assigns it.
    Variant direct = 1;
    // The argument is resolved here too: direct becomes Integer(3), not a reference to other.
    direct.AssignThrough(Variant::Ref(other));
    EXPECT_EQ(direct.DebugString(), QLatin1String("Integer(3)"));
}

TEST(Variant, DispatchInvokeThroughAFake)
{
    auto object = std::make_shared<FakeDispatch>();
    const Variant v = object;
    EXPECT_EQ(VarType(v), varDispatch);
    // One owner is object, the other the variant, which therefore keeps the object alive.
    // ToDispatch below adds another owner, so the count has to be taken first.
    EXPECT_EQ(object.use_count(), 2);
    const std::shared_ptr<IDispatch> d = v.ToDispatch();
    EXPECT_EQ(d.get(), object.get());
    EXPECT_EQ(d->GetIDsOfName(QStringLiteral("add")), 1);
    EXPECT_EQ(d->GetIDsOfName(QStringLiteral("Missing")), -1);
    EXPECT_EQ(d->Invoke(1, {Variant(2), Variant("40")}).ToInt(), 42);

    // Both start Empty and receive their texts through the references passed to Split.
    Variant left, right;
    const Variant result = d->Invoke(d->GetIDsOfName(QStringLiteral("Split")),
                                     {Variant("abcd"), Variant::Ref(left), Variant::Ref(right)});
    EXPECT_TRUE(result.ToBool());
    EXPECT_EQ(left.ToString(), QLatin1String("ab"));
    EXPECT_EQ(right.ToString(), QLatin1String("cd"));
    EXPECT_EQ(d->Invoke(9, {}).ErrorCode(), int(0x80020003));
    // Add, Split and the unknown id 9 make three. Looking up names does not count.
    EXPECT_EQ(object->calls, 3);

    // Unknown and Dispatch: the same object seen through either.
    const Variant unknown = VarAsType(v, varUnknown);
    EXPECT_EQ(VarType(unknown), varUnknown);
    EXPECT_EQ(unknown.ToUnknown().get(), static_cast<IUnknown *>(object.get()));
    EXPECT_EQ(VarAsType(unknown, varDispatch).ToDispatch().get(), object.get());
    EXPECT_EQ(unknown, v);
    // Whether Unknown can become Dispatch depends on the object behind it: the fake dispatch above
    // converts back, this one has no such interface.
    EXPECT_THROW(VarAsType(Variant(std::make_shared<FakeObject>()), varDispatch), EVariantTypeCastError);
    EXPECT_THROW(VarAsType(Variant(5), varUnknown), EVariantTypeCastError);
    // Empty gives a null pointer instead of an error, so a caller has to check before invoking.
    EXPECT_EQ(Variant().ToDispatch(), nullptr);
}

TEST(Variant, CopiesAndMoves)
{
    Variant a = QStringLiteral("text");
    Variant b = std::move(a);
    EXPECT_TRUE(VarIsEmpty(a)); // NOLINT(bugprone-use-after-move): a moved-from variant is Empty
    EXPECT_EQ(b.ToString(), QLatin1String("text"));
    // The alias makes the next line a self-assignment without naming b twice. The value must
    // survive it.
    const Variant &same = b;
    b = same;
    EXPECT_EQ(b.ToString(), QLatin1String("text"));

    // Assigning an element of a variant's own array to it.
    Variant list = VarArrayOf({QStringLiteral("inner"), 1});
    // The assignment gives up the array that held the element, so the text must stay valid after
    // its former owner is gone.
    list = list.GetElement({0});
    EXPECT_EQ(list.ToString(), QLatin1String("inner"));

    Variant x = 1.5, y = VarArrayOf({1});
    // Called without a qualifier, so the overload that belongs to Variant is found by its argument
    // types.
    swap(x, y);
    EXPECT_TRUE(VarIsArray(x));
    EXPECT_EQ(VarType(y), varDouble);

    // Swapping a reference with its own target leaves the target referring to itself: reading it fails
    // instead of running round for ever.
    Variant t = 4;
    Variant r = Variant::Ref(t);
    // Afterwards r holds the plain 4, and t holds the reference that pointed at t.
    swap(r, t);
    EXPECT_EQ(r.DebugString(), QLatin1String("Integer(4)"));
    // DebugString reports the circle as text, so it can still be used on such a value, while reads
    // and even VarType must follow the reference and raise.
    EXPECT_EQ(t.DebugString(), QLatin1String("ByRef (circular)"));
    EXPECT_THROW(t.ToInt(), EVariantInvalidArgError);
    EXPECT_THROW(VarType(t), EVariantInvalidArgError);
}
