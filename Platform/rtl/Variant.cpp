/*
 * Implements a dynamically typed value: a type tag says which of several members sharing one
 * storage slot is live, be it plain bits, a string, an interface pointer, a shared array body or a
 * plain pointer to another variant. Conversions, array access and comparisons first follow
 * references to the final value, then work on it inside VariantAccess, which reports failures by
 * throwing. Copies of an array share one body, and writers detach it just before the first change.
 * Constructing, copying, moving and clearing must keep the tag and the live member in step, since
 * the members are built and destroyed by hand.
 */
#include "Platform/rtl/Variant.h"

#include "Platform/rtl/DateFormat.h"
#include "Platform/rtl/FormatSettings.h"
#include "Platform/rtl/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>

// Wide enough for the whole of Int64 and UInt64 together, so range checks and scaling to currency
// units can be done first and narrowed afterwards.
__extension__ typedef __int128 Int128;

// The body of an array, shared by the variants copied from one another. The number of stored
// elements equals the product of the extents in `bounds`, and `bounds` has at least one entry;
// changes must go through VariantAccess::Writable.
struct VarArrayData
{
    // Decides which container is in use: `bytes` for varByte, `items` for the rest. The other one
    // stays empty.
    TVarType elementType = varVariant;
    std::vector<VarArrayBound> bounds; // per dimension, first index first
    QByteArray bytes;                  // the elements of a byte array, contiguous
    // Elements are stored with references already resolved, so none of them is a varByRef value.
    std::vector<Variant> items;        // the elements of every other array

    qsizetype Count() const { return elementType == varByte ? bytes.size() : qsizetype(items.size()); }
};

namespace {

// Safe arrays count their elements in 32 bits.
constexpr qint64 MaxArrayElements = std::numeric_limits<int>::max();
// Serial range of 1.1.0001 .. 31.12.9999; before the epoch the fraction counts forward.
constexpr double MinDateSerial = -693594.0;
// Both limits are exclusive. 2958465.75 is 18:00 on the last day and still in range; so is
// -693593.75, 18:00 on the first day, because the fraction counts forward there too.
constexpr double MaxDateSerial = 2958466.0;
// Ref points past existing references, but a target can itself be assigned a reference later, so
// chains and even circles are possible and the walk needs an end.
constexpr int MaxRefHops = 64;

// Expects the code without its array and reference flags. A code not listed is shown as four
// upper-case hex digits, so 0x1ab gives "$01AB".
QString BaseTypeName(TVarType t)
{
    switch (t) {
    case varEmpty: return QStringLiteral("Empty");
    case varNull: return QStringLiteral("Null");
    case varSmallint: return QStringLiteral("Smallint");
    case varInteger: return QStringLiteral("Integer");
    case varSingle: return QStringLiteral("Single");
    case varDouble: return QStringLiteral("Double");
    case varCurrency: return QStringLiteral("Currency");
    case varDate: return QStringLiteral("Date");
    case varOleStr: return QStringLiteral("OleStr");
    case varDispatch: return QStringLiteral("Dispatch");
    case varError: return QStringLiteral("Error");
    case varBoolean: return QStringLiteral("Boolean");
    case varVariant: return QStringLiteral("Variant");
    case varUnknown: return QStringLiteral("Unknown");
    case varShortInt: return QStringLiteral("ShortInt");
    case varByte: return QStringLiteral("Byte");
    case varWord: return QStringLiteral("Word");
    case varLongWord: return QStringLiteral("LongWord");
    case varInt64: return QStringLiteral("Int64");
    case varUInt64: return QStringLiteral("UInt64");
    case varString: return QStringLiteral("String");
    case varUString: return QStringLiteral("UnicodeString");
    default: return QStringLiteral("$%1").arg(t, 4, 16, QLatin1Char('0')).toUpper();
    }
}

[[noreturn]] void CastError(TVarType from, TVarType to)
{
    throw EVariantTypeCastError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                                    .arg(VarTypeName(from), VarTypeName(to)));
}

[[noreturn]] void OverflowError(TVarType from, TVarType to)
{
    throw EVariantOverflowError(QStringLiteral("Variant overflow while converting variant of type (%1) into type (%2)")
                                    .arg(VarTypeName(from), VarTypeName(to)));
}

[[noreturn]] void BadIndex() { throw EVariantBadIndexError(QStringLiteral("Variant or safe array index out of bounds")); }
[[noreturn]] void NotAnArray() { throw EVariantNotAnArrayError(QStringLiteral("Variant is not an array")); }
[[noreturn]] void ArrayCreateError() { throw EVariantArrayCreateError(QStringLiteral("Error creating variant or safe array")); }
[[noreturn]] void InvalidArg() { throw EVariantInvalidArgError(QStringLiteral("Invalid argument")); }
[[noreturn]] void BadVarType() { throw EVariantBadVarTypeError(QStringLiteral("Invalid variant type")); }

// Exactly the types whose value lives in the QString member; StorageOf relies on this when
// choosing what to construct or destroy.
bool IsTextType(TVarType t) { return t == varOleStr || t == varString || t == varUString; }
// Exactly the types whose value lives in the interface pointer, which may be nil.
bool IsIntfType(TVarType t) { return t == varDispatch || t == varUnknown; }

// Boolean is not counted here, so a caller that wants it as an ordinal adds it, as VarIsOrdinal
// does.
bool IsIntegralType(TVarType t)
{
    switch (t) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
    case varInt64: case varUInt64:
        return true;
    default:
        return false;
    }
}

// Of the text types just varOleStr is accepted for elements. Empty and Null are refused too,
// though single elements of a varVariant array may hold them.
bool IsValidElementType(TVarType t)
{
    return IsIntegralType(t) || t == varSingle || t == varDouble || t == varCurrency || t == varDate
        || t == varOleStr || t == varDispatch || t == varError || t == varBoolean || t == varVariant
        || t == varUnknown;
}

// ---- number and date texts ----

// DebugString shows fixed separators, whatever the user's settings.
const TFormatSettings &DebugSettings()
{
    // Built once on first use and then shared by later calls.
    static const TFormatSettings fs = [] {
        TFormatSettings s;
        s.DecimalSeparator = QLatin1Char('.');
        return s;
    }();
    return fs;
}

// A NaN fails both comparisons and so counts as out of range.
bool InDateRange(double serial) { return serial > MinDateSerial && serial < MaxDateSerial; }

// TryStrToFloat and TryStrToCurr fail alike for no number and for one out of range. The same text with
// its digits zeroed tells the two apart: zero is always in range.
bool IsNumberOutOfRange(const QString &text)
{
    // "1e999" turns into "0e000", which parses, so the text was a number too large; "12x" turns
    // into "00x", which still fails. Call this just after a parse has failed, because a good
    // number in range gives true as well.
    QString zeroed = text;
    for (QChar &c : zeroed)
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
            c = QLatin1Char('0');
    double ignored;
    return TryStrToFloat(zeroed, ignored);
}

// StrToInt64's syntax; whole texts beyond Int64 that UInt64 still holds are read exactly too, so that
// a UInt64's text converts back to it.
bool TextToWhole(const QString &text, Int128 &value)
{
    qint64 signed64;
    if (TryStrToInt64(text, signed64)) {
        value = signed64;
        return true;
    }
    // Plain digits alone get this far, so a sign, a prefix or a decimal separator ends here.
    // "18446744073709551615" is accepted; one more does not fit, and the false result lets the
    // callers fall back to floating point.
    const QStringView t = QStringView(text).trimmed();
    if (t.isEmpty() || !std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    bool ok = false;
    const quint64 unsigned64 = t.toULongLong(&ok);
    if (ok)
        value = unsigned64;
    return ok;
}

// Groups the type tags by the member that holds the value, so that clearing, copying and moving
// agree on which object exists in the slot.
enum class Storage { Scalar, Text, Intf, Array, Ref };

Storage StorageOf(TVarType vt)
{
    // An array's tag is the flag combined with its element type, so it is found by testing the
    // bit. A stored reference carries the bare varByRef tag, which is why that test is for
    // equality.
    if (vt & varArray)
        return Storage::Array;
    if (vt == varByRef)
        return Storage::Ref;
    if (IsTextType(vt))
        return Storage::Text;
    if (IsIntfType(vt))
        return Storage::Intf;
    return Storage::Scalar;
}

// A number on its way to a comparison: exact when it is whole or currency.
struct Number
{
    enum Kind { Whole, Money, Real } kind = Whole;
    Int128 whole = 0; // Whole: the value; Money: ten-thousandths
    double real = 0;
};

// Unordered covers NaN as well as values that have no comparison. It is neither Less, Equal nor
// Greater, so each comparison operator yields false for it.
enum class Order { Less, Equal, Greater, Unordered };

// Equality is tested last instead of being assumed: with a NaN on either side all three tests fail
// and the result is Unordered.
template <class T>
Order OrderOf(const T &a, const T &b)
{
    if (a < b)
        return Order::Less;
    if (b < a)
        return Order::Greater;
    return a == b ? Order::Equal : Order::Unordered;
}

} // namespace

// The implementation's access to the stored value.
struct VariantAccess
{
    // Returns the final variant itself, not a copy. Other methods here that read `vt` directly
    // count on being given such a resolved value.
    static const Variant &Resolve(const Variant &v)
    {
        const Variant *p = &v;
        for (int hops = 0; p->vt == varByRef; ++hops) {
            // A chain of 64 references is still followed; a further one is taken for a circle and
            // throws.
            if (hops == MaxRefHops)
                InvalidArg(); // references that go round in a circle
            p = p->ref;
        }
        return *p;
    }
    // Casting const away is fine here because the walk starts at a non-const variant and Ref
    // accepts its targets as non-const.
    static Variant &ResolveMut(Variant &v) { return const_cast<Variant &>(Resolve(v)); }
    static TVarType Raw(const Variant &v) { return v.vt; }

    // Fits just the types whose value is held in the integer bits. With a text, interface or array
    // tag, Clear would later destroy an object that was never constructed.
    static Variant Make(TVarType type, qint64 value)
    {
        Variant r;
        r.vt = type;
        r.i64 = value;
        return r;
    }

    // The value given to new array elements. Types that keep their value in a member other than
    // `i64` go through their constructors, and an element of a varVariant array starts as Empty.
    static Variant DefaultOf(TVarType t)
    {
        switch (t) {
        case varVariant: return Variant();
        case varOleStr: return Variant(QString());
        case varSingle: return Variant(0.0f);
        case varDouble: return Variant(0.0);
        case varDate: return Variant(TDateTime(0));
        case varBoolean: return Variant(false);
        case varDispatch: return Variant(std::shared_ptr<IDispatch>());
        case varUnknown: return Variant(std::shared_ptr<IUnknown>());
        default: return Make(t, 0); // integers, currency, error
        }
    }

    // The value as a whole number, rounded halves to even; `target` names the type in errors.
    static Int128 Integral(const Variant &v, TVarType target)
    {
        // The result is wider than any target type, leaving the range check to Signed and
        // Unsigned. Null, arrays, interfaces and error codes end in a cast error.
        switch (v.vt) {
        case varEmpty: return 0;
        // True is -1, so converting it to an unsigned type such as Byte overflows instead of
        // giving 255.
        case varBoolean: return v.b ? -1 : 0;
        case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
        case varInt64:
            return v.i64;
        case varUInt64: return v.u64;
        case varSingle: return FromReal(v.f, v.vt, target);
        case varDouble: case varDate: return FromReal(v.d, v.vt, target);
        case varCurrency: {
            // Rounding is done on the integers to stay exact. 2.5 is stored as 25000, giving q = 2
            // and r = 5000; q is even, so it stays 2, while 3.5 gives q = 3, which is odd and goes
            // to 4. For negative amounts the remainder is negative too, so -3.5 goes from -3 to
            // -4.
            Int128 q = v.i64 / Currency::Scale;
            const qint64 r = v.i64 % Currency::Scale;
            const qint64 half = Currency::Scale / 2;
            if (r > half || (r == half && (q & 1)))
                ++q;
            else if (r < -half || (r == -half && (q & 1)))
                --q;
            return q;
        }
        case varOleStr: case varString: case varUString: {
            Int128 value;
            // The exact reading comes first, because a long integer text would lose its last
            // digits in a double. Texts with a fraction or an exponent that are not whole in that
            // syntax take the second way and are rounded.
            if (TextToWhole(v.s, value))
                return value;
            return FromReal(TextToReal(v, target), v.vt, target);
        }
        default:
            CastError(v.vt, target);
        }
    }

    static Int128 FromReal(double x, TVarType from, TVarType target)
    {
        // 1e20 lies above the largest UInt64 and far below the limit of Int128, so the casts below
        // are well defined and the callers can still do the precise range check. NaN and the
        // infinities are reported as overflow.
        if (!std::isfinite(x) || std::fabs(x) >= 1e20)
            OverflowError(from, target);
        // From 2^53 on a double is whole already, and UInt64 needs more than Round's Int64 range.
        constexpr double WholeFrom = 9007199254740992.0;
        return std::fabs(x) < WholeFrom ? Int128(Round(x)) : Int128(x);
    }

    // To be called after the text has failed to parse. It separates "1e999", an overflow, from
    // "abc", a cast error.
    [[noreturn]] static void TextError(const Variant &v, TVarType target)
    {
        if (IsNumberOutOfRange(v.s))
            OverflowError(v.vt, target);
        CastError(v.vt, target);
    }

    static double TextToReal(const Variant &v, TVarType target)
    {
        double real;
        if (!TryStrToFloat(v.s, real))
            TextError(v, target);
        return real;
    }

    static qint64 Signed(const Variant &v, TVarType target, qint64 low, qint64 high)
    {
        // The check is made in 128 bits, so a UInt64 beyond Int64 is caught instead of wrapping to
        // a negative number. Converting 300 to ShortInt throws for the same reason.
        const Int128 x = Integral(v, target);
        if (x < low || x > high)
            OverflowError(v.vt, target);
        return qint64(x);
    }

    static quint64 Unsigned(const Variant &v, TVarType target, quint64 high)
    {
        const Int128 x = Integral(v, target);
        // Negative input is an overflow, not a wrap-around.
        if (x < 0 || x > Int128(high))
            OverflowError(v.vt, target);
        return quint64(x);
    }

    // Whole numbers beyond 2^53 may be rounded here. Comparisons avoid that by going through
    // NumberOf, which keeps them exact.
    static double Real(const Variant &v, TVarType target)
    {
        switch (v.vt) {
        case varEmpty: return 0;
        case varBoolean: return v.b ? -1 : 0;
        case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
        case varInt64:
            return double(v.i64);
        case varUInt64: return double(v.u64);
        case varSingle: return v.f;
        case varDouble: case varDate: return v.d;
        case varCurrency: return Currency::FromRaw(v.i64).ToDouble();
        case varOleStr: case varString: case varUString: return TextToReal(v, target);
        default:
            CastError(v.vt, target);
        }
    }

    // Gets the amount without a detour through double wherever possible: currency is taken as it
    // is, text is parsed as currency, and whole numbers are scaled as integers.
    static Currency Money(const Variant &v)
    {
        switch (v.vt) {
        case varCurrency: return Currency::FromRaw(v.i64);
        case varSingle: case varDouble: case varDate: {
            const double x = v.vt == varSingle ? double(v.f) : v.d;
            // The limit is 2^63, where the scaled amount stops fitting the raw Int64. For example
            // 1e15 scales to 1e19 and overflows. This has to precede FromDouble, which is given
            // in-range values here.
            if (!std::isfinite(x) || std::fabs(x * Currency::Scale) >= 9.2233720368547758e18)
                OverflowError(v.vt, varCurrency);
            return Currency::FromDouble(x);
        }
        case varOleStr: case varString: case varUString: {
            Currency c;
            if (!TryStrToCurr(v.s, c))
                TextError(v, varCurrency);
            return c;
        }
        default: {
            // Empty, booleans and whole numbers arrive here, and a 64-bit value times the scale
            // fits easily in 128 bits. Other types throw from within Integral.
            const Int128 x = Integral(v, varCurrency) * Currency::Scale;
            if (x > std::numeric_limits<qint64>::max() || x < std::numeric_limits<qint64>::min())
                OverflowError(v.vt, varCurrency);
            return Currency::FromRaw(qint64(x));
        }
        }
    }

    static bool Boolean(const Variant &v)
    {
        switch (v.vt) {
        case varEmpty: return false;
        case varBoolean: return v.b;
        case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
        case varInt64: case varCurrency:
            // Currency is tested by its raw ten-thousandths, so 0.0001 is true; nothing is rounded
            // first.
            return v.i64 != 0;
        case varUInt64: return v.u64 != 0;
        case varSingle: return v.f != 0;
        case varDouble: case varDate: return v.d != 0;
        case varOleStr: case varString: case varUString: {
            // The words are tried before the number, ignoring case and surrounding blanks. Of
            // other texts, numbers count by being zero or not, so "0" is false and "2" is true.
            const QString t = v.s.trimmed();
            if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                return true;
            if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                return false;
            double x;
            if (TryStrToFloat(t, x))
                return x != 0;
            if (IsNumberOutOfRange(t))
                return true; // too large for a double, so not zero
            CastError(v.vt, varBoolean);
        }
        default:
            CastError(v.vt, varBoolean);
        }
    }

    // A value that is a date already is returned without a range check, so a serial outside the
    // calendar passes through. Numbers are checked, and texts are read as a date, not as a serial
    // number.
    static double DateSerial(const Variant &v)
    {
        if (v.vt == varDate)
            return v.d;
        if (IsTextType(v.vt)) {
            TDateTime dt;
            if (!TryStrToDateTime(v.s, dt))
                CastError(v.vt, varDate);
            return dt;
        }
        const double x = v.vt == varCurrency ? Currency::FromRaw(v.i64).ToDouble() : Real(v, varDate);
        if (!InDateRange(x))
            OverflowError(v.vt, varDate);
        return x;
    }

    // Single, Double, Currency and Date; a date outside the calendar shows its serial.
    static QString NumberText(const Variant &v, const TFormatSettings &fs)
    {
        // Meant for the four types named above: the last branch reads the double member, which the
        // other types do not use.
        switch (v.vt) {
        // A single holds about seven digits; more would show the binary noise of widening it.
        case varSingle: return FloatToStrF(v.f, ffGeneral, 7, 0, fs);
        case varCurrency: return CurrToStr(Currency::FromRaw(v.i64), fs);
        case varDate:
            // A date outside the calendar cannot be written as one, so it falls through to the
            // plain number.
            if (InDateRange(v.d))
                return DateTimeToStr(TDateTime(v.d), fs);
            [[fallthrough]];
        default: return FloatToStr(v.d, fs);
        }
    }

    // Null becomes an empty text here, which ToString passes on; AsType refuses Null before
    // calling this. `target` just names the type in error messages. Fractional numbers and dates
    // follow the user's format settings, whereas whole numbers do not.
    static QString Text(const Variant &v, TVarType target)
    {
        switch (v.vt) {
        case varEmpty: case varNull: return QString();
        case varBoolean: return v.b ? QStringLiteral("True") : QStringLiteral("False");
        case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
        case varInt64:
            return QString::number(v.i64);
        case varUInt64: return QString::number(v.u64);
        case varSingle: case varDouble: case varCurrency: return NumberText(v, FormatSettings());
        case varDate:
            // NumberText would show the bare serial, which suits a debug text but not a
            // conversion, so this throws first.
            if (!InDateRange(v.d))
                OverflowError(v.vt, target);
            return NumberText(v, FormatSettings());
        case varOleStr: case varString: case varUString: return v.s;
        default:
            CastError(v.vt, target);
        }
    }

    // Empty and a nil pointer both give nil.
    static std::shared_ptr<IDispatch> Dispatch(const Variant &v)
    {
        switch (v.vt) {
        case varEmpty: return nullptr;
        // The static cast relies on the varDispatch tag being set just for pointers to an
        // IDispatch.
        case varDispatch: return std::static_pointer_cast<IDispatch>(v.intf);
        case varUnknown: {
            // A cast that yields nil is an error when there was an object, since that object does
            // not support IDispatch; a nil varUnknown simply stays nil.
            auto d = std::dynamic_pointer_cast<IDispatch>(v.intf);
            if (!d && v.intf)
                CastError(v.vt, varDispatch);
            return d;
        }
        default:
            CastError(v.vt, varDispatch);
        }
    }

    static std::shared_ptr<IUnknown> Unknown(const Variant &v)
    {
        if (v.vt == varEmpty)
            return nullptr;
        // An IDispatch pointer is stored as an IUnknown pointer already, so both types can hand
        // out the same member.
        if (IsIntfType(v.vt))
            return v.intf;
        CastError(v.vt, varUnknown);
    }

    // Expects a resolved value. The order of the tests matters: an equal type returns at once,
    // which lets an array be "converted" to its own type before all other array targets are
    // refused.
    static Variant AsType(const Variant &v, TVarType type)
    {
        if (type & varByRef)
            BadVarType();
        if (v.vt == type)
            return v;
        if (type & varArray)
            CastError(v.vt, type); // arrays are not converted element by element
        switch (type) {
        // Conversion to Empty or Null drops the value and succeeds for any source, arrays
        // included.
        case varEmpty: return Variant();
        case varNull: return Variant::Null();
        case varSmallint: return Variant(qint16(Signed(v, type, -32768, 32767)));
        case varInteger: return Variant(int(Signed(v, type, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
        case varShortInt: return Variant(qint8(Signed(v, type, -128, 127)));
        case varByte: return Variant(quint8(Unsigned(v, type, 255)));
        case varWord: return Variant(quint16(Unsigned(v, type, 65535)));
        case varLongWord: return Variant(quint32(Unsigned(v, type, std::numeric_limits<quint32>::max())));
        case varInt64: return Variant(qint64(Signed(v, type, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max())));
        case varUInt64: return Variant(quint64(Unsigned(v, type, std::numeric_limits<quint64>::max())));
        case varSingle: {
            // A finite value too large for a float is an overflow, while infinities and NaN pass
            // through as they are.
            const double x = Real(v, type);
            if (std::isfinite(x) && std::fabs(x) > double(std::numeric_limits<float>::max()))
                OverflowError(v.vt, type);
            return Variant(float(x));
        }
        case varDouble: return Variant(Real(v, type));
        case varCurrency: return Variant(Money(v));
        case varDate: return Variant(TDateTime(DateSerial(v)));
        case varBoolean: return Variant(Boolean(v));
        case varOleStr: case varString: case varUString: {
            // Only VarToStr reads Null as ""; a conversion of it is an error.
            if (v.vt == varNull)
                CastError(v.vt, type);
            // The three text types share the same QString member, so after construction changing
            // the tag is enough.
            Variant r(Text(v, type));
            r.vt = type;
            return r;
        }
        case varDispatch: return Variant(Dispatch(v));
        case varUnknown: {
            Variant r;
            // Sets the tag explicitly, so a varDispatch source comes out as varUnknown, with a nil
            // pointer allowed.
            r.InitInterface(varUnknown, Unknown(v));
            return r;
        }
        case varError:
            // An error value converts to varError through the equal-type test above; nothing else
            // can become one.
            CastError(v.vt, type);
        default:
            BadVarType();
        }
    }

    // What a typed array stores for a put value.
    static Variant ForElement(const Variant &value, TVarType elementType)
    {
        // Resolving first keeps references out of arrays. A varVariant array keeps the value's own
        // type, and a typed array converts it or throws.
        const Variant &v = Resolve(value);
        return elementType == varVariant ? v : AsType(v, elementType);
    }

    // ---- arrays ----

    static VarArrayData &ArrayOf(const Variant &v)
    {
        if (!(v.vt & varArray))
            NotAnArray();
        return *v.arr;
    }

    // Copy on write: a body with other owners is cloned first, so their contents stay unchanged.
    // The clone is shallow, in that nested arrays stay shared until they are written themselves.
    // References taken to the old body beforehand do not see later changes.
    static VarArrayData &Writable(Variant &v)
    {
        if (!(v.vt & varArray))
            NotAnArray();
        if (v.arr.use_count() > 1)
            v.arr = std::make_shared<VarArrayData>(*v.arr);
        return *v.arr;
    }

    static Variant FromArray(std::shared_ptr<VarArrayData> data)
    {
        Variant r;
        // Read before `data` is moved from, because the pointer is nil afterwards.
        const TVarType type = varArray | data->elementType;
        // The fresh variant is Empty and holds no object, so the pointer can be constructed in
        // place; the tag follows once it exists.
        new (&r.arr) std::shared_ptr<VarArrayData>(std::move(data));
        r.vt = type;
        return r;
    }

    // The number of indices must match the number of dimensions.
    static qsizetype FlatIndex(const VarArrayData &a, std::span<const int> indices)
    {
        if (indices.size() != a.bounds.size())
            BadIndex();
        // The first index varies fastest. With bounds 0..1 and 0..2, index (1, 2) gives 1 * 1 + 2
        // * 2 = 5, the last of six elements.
        qsizetype flat = 0;
        qsizetype stride = 1;
        for (size_t k = 0; k < indices.size(); ++k) {
            const VarArrayBound &b = a.bounds[k];
            // Each index is checked against its own dimension. Checking just the flat position
            // would let (2, 0) in the example above pass for (0, 1), as both give 2.
            if (indices[k] < b.Low || indices[k] > b.High)
                BadIndex();
            flat += (qsizetype(indices[k]) - b.Low) * stride;
            stride *= qsizetype(b.High) - b.Low + 1;
        }
        return flat;
    }

    // Returns a copy. A byte is wrapped in a new variant, as byte arrays do not hold variants.
    static Variant Element(const VarArrayData &a, qsizetype flat)
    {
        if (flat < 0 || flat >= a.Count())
            BadIndex();
        if (a.elementType == varByte)
            return Variant(quint8(a.bytes[flat]));
        return a.items[size_t(flat)];
    }

    static void Put(Variant &target, qsizetype flat, const Variant &value)
    {
        Variant &v = ResolveMut(target);
        const VarArrayData &current = ArrayOf(v);
        if (flat < 0 || flat >= current.Count())
            BadIndex();
        // Converted before the array detaches: the value may be this array or one of its elements.
        Variant stored = ForElement(value, current.elementType);
        // From here on use `a`, not `current`, which may still refer to the shared body. When an
        // array is put into itself, `stored` is a second owner, so this detaches and the array
        // does not end up containing its own body.
        VarArrayData &a = Writable(v);
        if (a.elementType == varByte)
            a.bytes[flat] = char(stored.i64);
        else
            a.items[size_t(flat)] = std::move(stored);
    }

    // Just the last dimension can change. It varies slowest, so the surviving elements keep their
    // flat positions: bounds 0..1 and 0..2 hold six elements, and raising the last bound to 3
    // appends two.
    static void Redim(Variant &target, int highBound)
    {
        Variant &v = ResolveMut(target);
        const VarArrayData &current = ArrayOf(v);
        const VarArrayBound &last = current.bounds.back();
        // A high bound of one below the low bound is allowed and leaves no elements.
        if (qint64(highBound) < qint64(last.Low) - 1)
            InvalidArg();
        qint64 stride = 1;
        for (size_t k = 0; k + 1 < current.bounds.size(); ++k)
            stride *= qint64(current.bounds[k].High) - current.bounds[k].Low + 1;
        // Creation limits the product of the leading extents to 32 bits, and the new extent fits
        // in 33 bits at most, so this product cannot overflow 64 bits.
        const qint64 count = stride * (qint64(highBound) - last.Low + 1);
        if (count > MaxArrayElements)
            ArrayCreateError();
        // The checks come before detaching, so a refused size leaves the array as it was.
        VarArrayData &a = Writable(v);
        a.bounds.back().High = highBound;
        if (a.elementType == varByte)
            a.bytes.resize(qsizetype(count), '\0');
        else
            a.items.resize(size_t(count), DefaultOf(a.elementType));
    }

    static QByteArray Bytes(const Variant &v)
    {
        // The type must match exactly; an Integer array is not narrowed to bytes. An array with
        // several dimensions is accepted and gives its bytes in flat order.
        if (v.vt != (varArray | varByte))
            CastError(v.vt, varArray | varByte);
        return v.arr->bytes;
    }

    // ---- comparison ----

    static Number NumberOf(const Variant &v)
    {
        // Starts as Whole, so the integer branches just fill in the value.
        Number n;
        switch (v.vt) {
        case varBoolean: n.whole = v.b ? -1 : 0; return n;
        case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
        case varInt64:
            n.whole = v.i64;
            return n;
        case varUInt64: n.whole = v.u64; return n;
        case varCurrency: n.kind = Number::Money; n.whole = v.i64; return n;
        case varOleStr: case varString: case varUString:
            // A whole text stays exact, so a long integer text compares correctly with an Int64.
            if (TextToWhole(v.s, n.whole))
                return n;
            break;
        default:
            break;
        }
        // Single, Double, Date and the remaining number texts end up here. A type that is no
        // number throws from within Real.
        n.kind = Number::Real;
        n.real = Real(v, varDouble);
        return n;
    }

    static Order CompareNumbers(const Number &a, const Number &b)
    {
        // One floating side makes the whole comparison floating, with its precision: the whole
        // number 2^53 + 1 equals the Double 2^53.
        if (a.kind == Number::Real || b.kind == Number::Real) {
            const auto real = [](const Number &n) {
                return n.kind == Number::Real ? n.real
                     : n.kind == Number::Money ? double(n.whole) / Currency::Scale
                                               : double(n.whole);
            };
            return OrderOf(real(a), real(b));
        }
        // When a whole number meets currency, the whole number is scaled to ten-thousandths: 2
        // against 1.9999 becomes 20000 against 19999. Two values of the same kind are compared as
        // they are.
        const Int128 x = a.kind == Number::Money || b.kind == Number::Whole ? a.whole : a.whole * Currency::Scale;
        const Int128 y = b.kind == Number::Money || a.kind == Number::Whole ? b.whole : b.whole * Currency::Scale;
        return OrderOf(x, y);
    }

    // Element type and bounds count as well as contents: an Integer array differs from a Variant
    // array with the same numbers, and 0..2 differs from 1..3.
    static bool SameArrays(const Variant &a, const Variant &b)
    {
        if (a.vt != b.vt)
            return false;
        const VarArrayData &x = *a.arr;
        const VarArrayData &y = *b.arr;
        if (x.bounds.size() != y.bounds.size())
            return false;
        for (size_t k = 0; k < x.bounds.size(); ++k)
            if (x.bounds[k].Low != y.bounds[k].Low || x.bounds[k].High != y.bounds[k].High)
                return false;
        if (x.elementType == varByte)
            return x.bytes == y.bytes;
        // Equal bounds guarantee equal counts, so `y` can be indexed along with `x`. Elements
        // follow the rules of Compare, so Null matches Null, Empty matches 0, and a NaN matches
        // nothing.
        for (size_t i = 0; i < x.items.size(); ++i)
            if (Compare(x.items[i], y.items[i], true) != Order::Equal)
                return false;
        return true;
    }

    // `equality`: values that cannot be compared are Unordered; otherwise that throws.
    static Order Compare(const Variant &left, const Variant &right, bool equality)
    {
        const Variant &a = Resolve(left);
        const Variant &b = Resolve(right);
        const bool aNull = a.vt == varNull;
        const bool bNull = b.vt == varNull;
        // Null sorts before all else, Empty included, and equals itself. This comes first because
        // no conversion below accepts Null.
        if (aNull || bNull)
            return aNull && bNull ? Order::Equal : aNull ? Order::Less : Order::Greater;
        if (a.vt == varEmpty && b.vt == varEmpty)
            return Order::Equal;
        // Empty stands for the other side's zero: 0 or "".
        if (a.vt == varEmpty || b.vt == varEmpty) {
            const Variant &other = a.vt == varEmpty ? b : a;
            const Variant zero = IsTextType(other.vt) ? Variant(QString()) : Variant(0);
            return a.vt == varEmpty ? Compare(zero, b, equality) : Compare(a, zero, equality);
        }
        // Used wherever two types have no order: a result for the equality tests, a cast error for
        // the ordering ones.
        const auto incomparable = [&]() {
            if (!equality)
                CastError(b.vt, a.vt);
            return Order::Unordered;
        };
        // Two texts are compared as texts even if both look like numbers, so "10" comes before
        // "9".
        if (IsTextType(a.vt) && IsTextType(b.vt))
            return OrderOf(QString::compare(a.s, b.s, Qt::CaseSensitive), 0);
        if ((a.vt & varArray) || (b.vt & varArray)) {
            // Arrays can be equal or not but have no order.
            if (equality && (a.vt & varArray) && (b.vt & varArray))
                return SameArrays(a, b) ? Order::Equal : Order::Unordered;
            return incomparable();
        }
        if (IsIntfType(a.vt) || IsIntfType(b.vt)) {
            // Equality means the same pointer; two nil interfaces are equal, even if one is
            // varDispatch and the other varUnknown.
            if (equality && IsIntfType(a.vt) && IsIntfType(b.vt))
                return a.intf == b.intf ? Order::Equal : Order::Unordered;
            return incomparable();
        }
        if (a.vt == varError || b.vt == varError) {
            if (equality && a.vt == b.vt)
                return a.i64 == b.i64 ? Order::Equal : Order::Unordered;
            return incomparable();
        }
        // A text that cannot be read as the other side's type throws. For equality that just means
        // "not equal", so "abc" == 5 is false, whereas "abc" < 5 lets the error through.
        try {
            // A text against a boolean or a date is read as one.
            if ((a.vt == varBoolean || b.vt == varBoolean) && (IsTextType(a.vt) || IsTextType(b.vt)))
                return OrderOf(Boolean(a) ? -1 : 0, Boolean(b) ? -1 : 0);
            if ((a.vt == varDate || b.vt == varDate) && (IsTextType(a.vt) || IsTextType(b.vt)))
                return OrderOf(DateSerial(a), DateSerial(b));
            return CompareNumbers(NumberOf(a), NumberOf(b));
        } catch (const EVariantError &) {
            if (!equality)
                throw;
            return Order::Unordered;
        }
    }

    // ---- debug text ----

    // "5" of "Integer(5)": elements of a typed array need not repeat their type.
    static QString ValueOnly(const QString &text, TVarType type)
    {
        // A text without the surrounding type name, such as a bare "Dispatch", is returned
        // unchanged. The length test comes first so that the character after the name exists when
        // it is looked at.
        const QString name = VarTypeName(type);
        if (text.size() > name.size() + 1 && text.startsWith(name) && text[name.size()] == QLatin1Char('(')
            && text.endsWith(QLatin1Char(')')))
            return text.mid(name.size() + 1, text.size() - name.size() - 2);
        return text;
    }

    static QString Debug(const Variant &v)
    {
        // Follows the chain itself instead of calling Resolve, which would throw for a circle; a
        // debug text should still say something. The target found is no reference, so "ByRef" is
        // printed once however long the chain.
        if (v.vt == varByRef) {
            const Variant *target = v.ref;
            for (int hops = 0; target->vt == varByRef; ++hops) {
                if (hops == MaxRefHops)
                    return QStringLiteral("ByRef (circular)");
                target = target->ref;
            }
            return QStringLiteral("ByRef ") + Debug(*target);
        }
        const QString name = VarTypeName(v.vt);
        switch (v.vt) {
        case varEmpty: case varNull: return name;
        case varBoolean: return name + (v.b ? QLatin1String("(True)") : QLatin1String("(False)"));
        case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
        case varInt64:
            return QStringLiteral("%1(%2)").arg(name).arg(v.i64);
        case varUInt64: return QStringLiteral("%1(%2)").arg(name).arg(v.u64);
        case varSingle: case varDouble: case varCurrency: case varDate:
            return QStringLiteral("%1(%2)").arg(name, NumberText(v, DebugSettings()));
        case varOleStr: case varString: case varUString: return QStringLiteral("%1(\"%2\")").arg(name, v.s);
        // The code is shown as 32 unsigned bits, so -1 appears as 0xffffffff.
        case varError: return QStringLiteral("%1(0x%2)").arg(name).arg(quint32(v.i64), 8, 16, QLatin1Char('0'));
        case varDispatch: case varUnknown: return v.intf ? name : name + QLatin1String("(nil)");
        default:
            break;
        }
        if (!(v.vt & varArray))
            return name;
        const VarArrayData &a = *v.arr;
        QString out = name + QLatin1Char('[');
        for (size_t k = 0; k < a.bounds.size(); ++k) {
            if (k)
                out += QLatin1Char(',');
            out += QStringLiteral("%1..%2").arg(a.bounds[k].Low).arg(a.bounds[k].High);
        }
        out += QLatin1String("](");
        // Limits the text to 32 bytes or 16 elements; dots at the end show that more follow.
        const qsizetype shown = std::min<qsizetype>(a.Count(), a.elementType == varByte ? 32 : 16);
        for (qsizetype i = 0; i < shown; ++i) {
            if (a.elementType == varByte) {
                if (i)
                    out += QLatin1Char(' ');
                out += QStringLiteral("%1").arg(quint8(a.bytes[i]), 2, 16, QLatin1Char('0'));
            } else {
                if (i)
                    out += QLatin1String(", ");
                const Variant &e = a.items[size_t(i)];
                // Elements of a Variant array may differ in type and keep their names. A typed
                // array reads like "Array Integer[0..2](1, 2, 3)".
                out += a.elementType == varVariant ? Debug(e) : ValueOnly(Debug(e), e.vt);
            }
        }
        if (shown < a.Count())
            out += QLatin1String(a.elementType == varByte ? " ..." : ", ...");
        out += QLatin1Char(')');
        return out;
    }
};

// ---- Variant ----

Variant::Variant(const QByteArray &bytes) : vt(varEmpty), i64(0)
{
    *this = VarArrayFromBytes(bytes);
}

// Taking the pointer by value keeps the object alive through Clear, even when it came from this
// very variant. The tag is set last, once the pointer exists.
void Variant::InitInterface(TVarType type, std::shared_ptr<IUnknown> p)
{
    Clear();
    new (&intf) std::shared_ptr<IUnknown>(std::move(p));
    vt = type;
}

// Destroys whichever object the tag says is there, then resets to Empty, so calling it again does
// no harm. Clearing a reference leaves its target alone.
void Variant::Clear() noexcept
{
    switch (StorageOf(vt)) {
    case Storage::Text: s.~QString(); break;
    case Storage::Intf: intf.~shared_ptr(); break;
    case Storage::Array: arr.~shared_ptr(); break;
    case Storage::Scalar: case Storage::Ref: break;
    }
    vt = varEmpty;
    i64 = 0;
}

// Both expect this variant to be clear.
void Variant::CopyFrom(const Variant &other)
{
    // An array copies just the pointer to its body, leaving the duplication to Writable. A copied
    // reference refers to the same target.
    switch (StorageOf(other.vt)) {
    case Storage::Text: new (&s) QString(other.s); break;
    case Storage::Intf: new (&intf) std::shared_ptr<IUnknown>(other.intf); break;
    case Storage::Array: new (&arr) std::shared_ptr<VarArrayData>(other.arr); break;
    case Storage::Ref: ref = other.ref; break;
    // Copies all the bits, whichever scalar member was set last.
    case Storage::Scalar: std::memcpy(static_cast<void *>(&u64), &other.u64, sizeof u64); break;
    }
    vt = other.vt;
}

// Leaves the source Empty: its moved-from string or pointer still has to be destroyed, which the
// Clear at the end does.
void Variant::MoveFrom(Variant &&other) noexcept
{
    switch (StorageOf(other.vt)) {
    case Storage::Text: new (&s) QString(std::move(other.s)); break;
    case Storage::Intf: new (&intf) std::shared_ptr<IUnknown>(std::move(other.intf)); break;
    case Storage::Array: new (&arr) std::shared_ptr<VarArrayData>(std::move(other.arr)); break;
    case Storage::Ref: ref = other.ref; break;
    case Storage::Scalar: std::memcpy(static_cast<void *>(&u64), &other.u64, sizeof u64); break;
    }
    vt = other.vt;
    other.Clear();
}

Variant::Variant(const Variant &other) : vt(varEmpty), i64(0) { CopyFrom(other); }

Variant::Variant(Variant &&other) noexcept : vt(varEmpty), i64(0) { MoveFrom(std::move(other)); }

// Replaces this variant itself. If it holds a reference, that reference is overwritten and its
// target keeps its value; AssignThrough is the way to write to the target.
Variant &Variant::operator=(const Variant &other)
{
    // A reference to this very variant would refer to itself; reading it gives this value, so keep it.
    if (this == &other || (other.vt == varByRef && other.ref == this))
        return *this;
    Variant copy(other); // `other` may live inside this variant's array
    Clear();
    MoveFrom(std::move(copy));
    return *this;
}

Variant &Variant::operator=(Variant &&other) noexcept
{
    // In the second case `other` keeps its reference instead of being emptied.
    if (this == &other || (other.vt == varByRef && other.ref == this))
        return *this;
    // Taken out before Clear, because `other` may be an element of the array that Clear releases.
    Variant taken(std::move(other));
    Clear();
    MoveFrom(std::move(taken));
    return *this;
}

Variant::~Variant() { Clear(); }

void Variant::swap(Variant &other) noexcept
{
    if (this == &other)
        return;
    Variant tmp;
    // Each move leaves its source Empty, which is the state MoveFrom needs in the destination of
    // the next one.
    tmp.MoveFrom(std::move(*this));
    MoveFrom(std::move(other));
    other.MoveFrom(std::move(tmp));
}

Variant Variant::Null() { return VariantAccess::Make(varNull, 0); }

Variant Variant::Error(qint32 code) { return VariantAccess::Make(varError, code); }

// Points at the end of an existing chain, not at the reference in between. The pointer does not
// own anything, so the target must outlive the reference.
Variant Variant::Ref(Variant &target)
{
    Variant r;
    r.vt = varByRef;
    r.ref = &VariantAccess::ResolveMut(target);
    return r;
}

TVarType Variant::Type() const
{
    if (vt != varByRef)
        return vt;
    // The stored tag is the bare varByRef; the target's type is looked up on each call, so it
    // follows later changes. A reference to an Integer reports varByRef | varInteger.
    return varByRef | VariantAccess::Raw(VariantAccess::Resolve(*this));
}

Variant Variant::Deref() const { return VariantAccess::Resolve(*this); }

void Variant::AssignThrough(const Variant &value)
{
    Variant copy = value.Deref(); // taken before the target changes: `value` may refer to it
    // Writes to the end of the chain, so the change shows through every reference to it. Without a
    // reference this is a plain assignment.
    VariantAccess::ResolveMut(*this) = std::move(copy);
}

QString Variant::ToString() const { return VariantAccess::Text(VariantAccess::Resolve(*this), varOleStr); }

int Variant::ToInt() const
{
    return int(VariantAccess::Signed(VariantAccess::Resolve(*this), varInteger, std::numeric_limits<int>::min(),
                                     std::numeric_limits<int>::max()));
}

qint64 Variant::ToInt64() const
{
    return VariantAccess::Signed(VariantAccess::Resolve(*this), varInt64, std::numeric_limits<qint64>::min(),
                                 std::numeric_limits<qint64>::max());
}

quint64 Variant::ToUInt64() const
{
    return VariantAccess::Unsigned(VariantAccess::Resolve(*this), varUInt64, std::numeric_limits<quint64>::max());
}

double Variant::ToDouble() const { return VariantAccess::Real(VariantAccess::Resolve(*this), varDouble); }

Currency Variant::ToCurrency() const { return VariantAccess::Money(VariantAccess::Resolve(*this)); }

bool Variant::ToBool() const { return VariantAccess::Boolean(VariantAccess::Resolve(*this)); }

TDateTime Variant::ToDateTime() const { return TDateTime(VariantAccess::DateSerial(VariantAccess::Resolve(*this))); }

QByteArray Variant::ToBytes() const { return VariantAccess::Bytes(VariantAccess::Resolve(*this)); }

std::shared_ptr<IDispatch> Variant::ToDispatch() const { return VariantAccess::Dispatch(VariantAccess::Resolve(*this)); }

std::shared_ptr<IUnknown> Variant::ToUnknown() const { return VariantAccess::Unknown(VariantAccess::Resolve(*this)); }

qint32 Variant::ErrorCode() const
{
    // Numbers are not accepted as codes; the value must be a varError.
    const Variant &v = VariantAccess::Resolve(*this);
    if (v.vt != varError)
        CastError(v.vt, varError);
    return qint32(v.i64);
}

Variant Variant::GetElement(std::initializer_list<int> indices) const
{
    return GetElement(std::span<const int>(indices.begin(), indices.size()));
}

Variant Variant::GetElement(std::span<const int> indices) const
{
    const VarArrayData &a = VariantAccess::ArrayOf(VariantAccess::Resolve(*this));
    return VariantAccess::Element(a, VariantAccess::FlatIndex(a, indices));
}

void Variant::PutElement(std::initializer_list<int> indices, const Variant &value)
{
    PutElement(std::span<const int>(indices.begin(), indices.size()), value);
}

void Variant::PutElement(std::span<const int> indices, const Variant &value)
{
    // The position worked out here stays right if Put detaches the array, because the clone has
    // the same bounds and order.
    const VarArrayData &a = VariantAccess::ArrayOf(VariantAccess::Resolve(*this));
    VariantAccess::Put(*this, VariantAccess::FlatIndex(a, indices), value);
}

qsizetype Variant::ElementCount() const { return VariantAccess::ArrayOf(VariantAccess::Resolve(*this)).Count(); }

// Counts through all dimensions in storage order, with the first index varying fastest, so a loop
// up to ElementCount visits each element once.
Variant Variant::ElementAt(qsizetype flat) const
{
    return VariantAccess::Element(VariantAccess::ArrayOf(VariantAccess::Resolve(*this)), flat);
}

void Variant::PutElementAt(qsizetype flat, const Variant &value) { VariantAccess::Put(*this, flat, value); }

QString Variant::DebugString() const { return VariantAccess::Debug(*this); }

// ---- free functions ----

TVarType VarType(const Variant &v) { return v.Type(); }

// The flags are split off before the lookup and put back as prefixes, giving for example "ByRef
// Array Integer".
QString VarTypeName(TVarType type)
{
    QString name = BaseTypeName(type & varTypeMask);
    if (type & varArray)
        name.prepend(QLatin1String("Array "));
    if (type & varByRef)
        name.prepend(QLatin1String("ByRef "));
    return name;
}

// The type behind any references, without the varByRef flag that Type would add. The tests below
// therefore see through references.
static TVarType ValueType(const Variant &v) { return VariantAccess::Raw(VariantAccess::Resolve(v)); }

bool VarIsNull(const Variant &v) { return ValueType(v) == varNull; }
bool VarIsEmpty(const Variant &v) { return ValueType(v) == varEmpty; }

// A nil interface counts as clear like Empty does, but Null does not.
bool VarIsClear(const Variant &v)
{
    const Variant &r = VariantAccess::Resolve(v);
    const TVarType t = VariantAccess::Raw(r);
    return t == varEmpty || (IsIntfType(t) && !r.ToUnknown());
}

bool VarIsArray(const Variant &v) { return (ValueType(v) & varArray) != 0; }
bool VarIsStr(const Variant &v) { return IsTextType(ValueType(v)); }

bool VarIsOrdinal(const Variant &v)
{
    const TVarType t = ValueType(v);
    return IsIntegralType(t) || t == varBoolean;
}

// Dates are not included, so VarIsNumeric is false for them too, although they convert to numbers.
bool VarIsFloat(const Variant &v)
{
    const TVarType t = ValueType(v);
    return t == varSingle || t == varDouble || t == varCurrency;
}

bool VarIsNumeric(const Variant &v) { return VarIsOrdinal(v) || VarIsFloat(v); }

QString VarToStr(const Variant &v) { return v.ToString(); }

QString VarToStrDef(const Variant &v, const QString &defaultText)
{
    // Just Null gives the default; Empty still gives an empty text.
    return VarIsNull(v) ? defaultText : v.ToString();
}

// AsType compares type tags directly, so the references have to be followed first.
Variant VarAsType(const Variant &v, TVarType type) { return VariantAccess::AsType(VariantAccess::Resolve(v), type); }

TVariantRelationship VarCompareValue(const Variant &a, const Variant &b)
{
    const TVarType ta = ValueType(a);
    const TVarType tb = ValueType(b);
    // Empty and Null equal only their own kind here, so Empty against 0 gives vrNotEqual although
    // operator== finds them equal. These tests must come before Compare, which would apply its
    // looser rules.
    if (ta == varEmpty || ta == varNull)
        return tb == ta ? vrEqual : vrNotEqual;
    if (tb == varEmpty || tb == varNull)
        return vrNotEqual;
    // Asks for the equality mode, so values that cannot be compared give vrNotEqual instead of
    // throwing.
    switch (VariantAccess::Compare(a, b, true)) {
    case Order::Less: return vrLessThan;
    case Order::Equal: return vrEqual;
    case Order::Greater: return vrGreaterThan;
    case Order::Unordered: break;
    }
    return vrNotEqual;
}

bool VarSameValue(const Variant &a, const Variant &b)
{
    const TVarType ta = ValueType(a);
    const TVarType tb = ValueType(b);
    // Empty and Null are matched strictly, as in VarCompareValue, before operator== is allowed to
    // treat Empty as zero.
    if (ta == varEmpty || ta == varNull)
        return tb == ta;
    if (tb == varEmpty || tb == varNull)
        return false;
    return a == b;
}

// Values without a common comparison are simply unequal here, whereas the ordering operators below
// throw for them.
bool operator==(const Variant &a, const Variant &b) { return VariantAccess::Compare(a, b, true) == Order::Equal; }
bool operator<(const Variant &a, const Variant &b) { return VariantAccess::Compare(a, b, false) == Order::Less; }
bool operator>(const Variant &a, const Variant &b) { return VariantAccess::Compare(a, b, false) == Order::Greater; }

bool operator<=(const Variant &a, const Variant &b)
{
    // Tests for the two accepted results instead of negating operator>, which would make a
    // comparison with NaN true.
    const Order o = VariantAccess::Compare(a, b, false);
    return o == Order::Less || o == Order::Equal;
}

bool operator>=(const Variant &a, const Variant &b)
{
    const Order o = VariantAccess::Compare(a, b, false);
    return o == Order::Greater || o == Order::Equal;
}

Variant VarArrayCreate(const std::vector<VarArrayBound> &bounds, TVarType elementType)
{
    if (bounds.empty() || !IsValidElementType(elementType))
        ArrayCreateError();
    qint64 count = 1;
    for (const VarArrayBound &b : bounds) {
        // The difference is taken in 64 bits, as the bounds may span the whole int range. 0..9
        // gives 10, and a high bound one below the low one gives 0, an empty array; anything lower
        // is refused.
        const qint64 n = qint64(b.High) - b.Low + 1;
        if (n < 0)
            ArrayCreateError();
        // Checking after each factor keeps the running product within 32 bits, so the next
        // multiplication cannot overflow.
        count *= n;
        if (count > MaxArrayElements)
            ArrayCreateError();
    }
    auto data = std::make_shared<VarArrayData>();
    data->elementType = elementType;
    data->bounds = bounds;
    if (elementType == varByte)
        data->bytes = QByteArray(qsizetype(count), '\0');
    else
        data->items.assign(size_t(count), VariantAccess::DefaultOf(elementType));
    return VariantAccess::FromArray(std::move(data));
}

Variant VarArrayCreate(int low, int high, TVarType elementType) { return VarArrayCreate({{low, high}}, elementType); }

Variant VarArrayOf(const std::vector<Variant> &values)
{
    if (qint64(values.size()) > MaxArrayElements)
        ArrayCreateError();
    auto data = std::make_shared<VarArrayData>();
    data->elementType = varVariant;
    // An empty list gives the bounds 0..-1, the form of an array without elements.
    data->bounds = {{0, int(values.size()) - 1}};
    data->items.reserve(values.size());
    // References are replaced by their current values, so the array does not depend on the
    // lifetime of the caller's variables.
    for (const Variant &v : values)
        data->items.push_back(v.Deref());
    return VariantAccess::FromArray(std::move(data));
}

// Gives 0 for a value that is no array, whereas the bound functions throw.
int VarArrayDimCount(const Variant &v)
{
    const Variant &r = VariantAccess::Resolve(v);
    return VariantAccess::Raw(r) & varArray ? int(VariantAccess::ArrayOf(r).bounds.size()) : 0;
}

// Dimensions are numbered from 1. The result points into the array's body, so it is to be read at
// once and not kept.
static const VarArrayBound &BoundOf(const Variant &v, int dim)
{
    const VarArrayData &a = VariantAccess::ArrayOf(VariantAccess::Resolve(v));
    if (dim < 1 || dim > int(a.bounds.size()))
        BadIndex();
    return a.bounds[size_t(dim - 1)];
}

int VarArrayLowBound(const Variant &v, int dim) { return BoundOf(v, dim).Low; }
int VarArrayHighBound(const Variant &v, int dim) { return BoundOf(v, dim).High; }

void VarArrayRedim(Variant &v, int highBound) { VariantAccess::Redim(v, highBound); }

Variant VarArrayFromBytes(const QByteArray &bytes)
{
    if (bytes.size() > MaxArrayElements)
        ArrayCreateError();
    auto data = std::make_shared<VarArrayData>();
    data->elementType = varByte;
    // The size check above makes the narrowing to int exact; no bytes give the bounds 0..-1.
    data->bounds = {{0, int(bytes.size()) - 1}};
    data->bytes = bytes;
    return VariantAccess::FromArray(std::move(data));
}

QByteArray VarArrayToBytes(const Variant &v) { return v.ToBytes(); }

// Writes the UTF-8 form of DebugString, which also copes with circular references.
void PrintTo(const Variant &v, std::ostream *os) { *os << v.DebugString().toStdString(); }
