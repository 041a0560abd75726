/*
 * Turns doubles, currency values and integers into text and back. On the way out a floating or
 * currency value becomes a TDecimal, is rounded there in decimal digits, and is written either
 * through a parsed pattern or through one of the FloatToStrF forms. On the way in ScanNumber
 * splits the text into parts, from which separate routines build a double or a currency value. The
 * Try functions report bad text as false, the plain StrTo functions throw EConvertError and the
 * Def functions return the caller's default. What survives between calls is a per-thread cache of
 * parsed patterns.
 */
#include "Platform/rtl/NumberFormat.h"

#include "Platform/rtl/Exception.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------------
// Decimal digits of a value, the common ground of every formatter.

struct TDecimal
{
    char digits[32];   // significant digits, the first non-zero, no trailing zeros
    int count = 0;     // 0 for zero
    // 123.45 is digits 12345 with exponent 3, and 0.05 is digit 5 with exponent -1. A positive
    // exponent is therefore the number of digits before the decimal point.
    int exponent = 0;  // value = 0.d1d2d3... * 10^exponent
    bool negative = false;

    bool IsZero() const { return count == 0; }
    // Positions outside the stored digits read as zero on both sides. The writers rely on this to
    // pad decimals at the end and to produce the zeros between the point and the first digit.
    char Digit(int index) const { return index >= 0 && index < count ? digits[index] : '0'; }
};

// Restores the form the other functions expect after digits were added or cut. Zero ends up with
// no digits and exponent 0 but keeps its negative flag, so writers test IsZero before they put a
// minus.
void StripTrailingZeros(TDecimal &d)
{
    while (d.count > 0 && d.digits[d.count - 1] == '0')
        --d.count;
    if (d.count == 0)
        d.exponent = 0;
}

// Keeps the first `keep` digits; the next digit rounds the magnitude half away from zero.
void RoundKeep(TDecimal &d, int keep)
{
    if (keep >= d.count)
        return;
    // The first digit lies at least one place below the rounding digit, so the value is less than
    // half a unit: 0.05 to no decimals has keep -1 and becomes zero.
    if (keep < 0) {
        d.count = 0;
        d.exponent = 0;
        return;
    }
    // keep may be 0 here: 0.7 to no decimals has exponent 0, its first digit decides, and the
    // carry below turns it into 1.
    const bool up = d.digits[keep] >= '5';
    d.count = keep;
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[i] == '9')
            --i;
        // Every kept digit was a 9, or none was kept, so the carry makes a new leading digit: 9.99
        // to one decimal becomes digit 1 with exponent 2, which is 10.
        if (i < 0) {
            d.digits[0] = '1';
            d.count = 1;
            ++d.exponent;
        } else {
            // The nines behind this digit turned into zeros and are cut off: 1.296 to two decimals
            // becomes digits 13, which is 1.3.
            ++d.digits[i];
            d.count = i + 1;
        }
    }
    StripTrailingZeros(d);
}

// Decimals are turned into a count of significant digits by adding the digits before the point:
// 123.456 to two decimals keeps 3 + 2 = 5 digits.
void RoundDecimals(TDecimal &d, int decimals)
{
    if (!d.IsZero())
        RoundKeep(d, d.exponent + decimals);
}

void RoundSignificant(TDecimal &d, int significant) { RoundKeep(d, significant); }

// The value correctly rounded to `significant` digits (1..19); value must be finite.
TDecimal FromDouble(double value, int significant)
{
    TDecimal d;
    // Negative zero compares equal to zero, so it gets no sign.
    d.negative = value < 0;
    char buf[64];
    // The precision of the scientific form counts the digits after its point, hence one less than
    // the significant digits wanted.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific,
                                   significant - 1);
    const char *p = buf;
    const char *end = res.ptr;
    while (p < end && *p != 'e') {
        if (*p != '.')
            d.digits[d.count++] = *p;
        ++p;
    }
    int exp10 = 0;
    if (p < end) {
        // from_chars reads a minus but rejects a plus, so a plus is stepped over.
        std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exp10);
    }
    // The scientific form has one digit before the point and TDecimal has none: 1.2345e+02 becomes
    // digits 12345 with exponent 3.
    d.exponent = exp10 + 1;
    StripTrailingZeros(d);
    return d;
}

// Digits as a number is shown: 15 significant, but never fewer than its integer part needs (up to 19),
// so that large whole numbers print exactly.
TDecimal DisplayDecimal(double value)
{
    TDecimal d = FromDouble(value, 15);
    // 9007199254740992 has 16 integer digits and would read ...990 at 15, so it is converted again
    // with 16. The second pass starts from the double, because the digits lost in the first cannot
    // be recovered.
    if (d.exponent > 15 && d.exponent <= 19)
        d = FromDouble(value, d.exponent);
    return d;
}

TDecimal FromCurrency(Currency value)
{
    TDecimal d;
    const qint64 raw = value.Raw();
    d.negative = raw < 0;
    // Negated as unsigned, because the smallest qint64 has no positive counterpart and would
    // overflow as signed.
    const quint64 magnitude = raw < 0 ? 0 - quint64(raw) : quint64(raw);
    const auto res = std::to_chars(d.digits, d.digits + sizeof d.digits, magnitude);
    d.count = int(res.ptr - d.digits);
    // The raw value counts ten-thousandths, so the point stands four digits from the right: raw
    // 12345 has five digits and exponent 1, which is 1.2345. No double is involved, so the digits
    // are exact.
    d.exponent = d.count - 4;
    StripTrailingZeros(d);
    return d;
}

// ---------------------------------------------------------------------------------------------------
// Output

class TOut
{
public:
    void Put(QChar c) { buf.append(c); }
    void PutAscii(char c) { buf.append(QChar(QLatin1Char(c))); }
    void Put(const QString &s) { buf.append(s.constData(), s.size()); }
    void Put(const QChar *s, qsizetype n) { buf.append(s, n); }
    // minDigits pads with zeros on the left and never cuts: 5 with two digits gives 05, 123 stays
    // 123.
    void PutUnsigned(quint64 value, int minDigits)
    {
        char tmp[24];
        const auto res = std::to_chars(tmp, tmp + sizeof tmp, value);
        for (int n = int(res.ptr - tmp); n < minDigits; ++n)
            PutAscii('0');
        for (const char *p = tmp; p < res.ptr; ++p)
            PutAscii(*p);
    }
    qsizetype Size() const { return buf.size(); }
    const QChar *Data() const { return buf.constData(); }
    QString Take() const { return QString(buf.constData(), buf.size()); }

private:
    // Up to 96 characters are held in the object itself, so a usual number needs no heap
    // allocation until Take builds the string.
    QVarLengthArray<QChar, 96> buf;
};

// ---------------------------------------------------------------------------------------------------
// Pattern sections

struct TToken
{
    enum Kind : quint8 { Literal, IntDigit, FracDigit, Point, Exponent };
    Kind kind = Literal;
    bool plusSign = false;
    quint8 expDigits = 0;
    QChar expChar;
    // An offset and not a pointer, since the text may move in memory while later literals are
    // appended to it.
    int start = 0;  // literal text in TSection::text
    int length = 0;
};

struct TSection
{
    std::vector<TToken> tokens;
    QString text;
    int intCount = 0;   // placeholders before the decimal point
    int fracCount = 0;  // placeholders after it
    // "#,##0" has four placeholders with the zero last, which gives 1; "0##" gives 3, because
    // every placeholder after the first zero counts.
    int minInt = 0;     // integer digits always shown: from the first "0" to the point
    int minFrac = 0;    // decimals always shown: up to the last "0"
    bool grouping = false;
    bool scientific = false;
    // Stays true for a section the pattern does not have, so a missing section and a blank one are
    // handled alike.
    bool empty = true;
};

struct TParsedFormat
{
    // In order for positive values, negative values and zero. FormatWithPattern falls back to the
    // first when the second or third is empty.
    TSection sections[3];
    int count = 0;
};

void AddLiteral(TSection &s, QChar c)
{
    // Adjacent characters extend the last literal, so a run of text is one token and is written in
    // one piece.
    if (!s.tokens.empty() && s.tokens.back().kind == TToken::Literal
        && s.tokens.back().start + s.tokens.back().length == s.text.size()) {
        ++s.tokens.back().length;
    } else {
        TToken t;
        t.start = int(s.text.size());
        t.length = 1;
        s.tokens.push_back(t);
    }
    s.text.append(c);
}

void AddToken(TSection &s, TToken::Kind kind)
{
    TToken t;
    t.kind = kind;
    s.tokens.push_back(t);
}

// Reads one section, already cut at its semicolons, into tokens and counts. Tokens keep the order
// of the pattern, which lets EmitSection place literals between digits.
void ParseSection(TSection &s, const QChar *p, const QChar *end)
{
    s.empty = p == end;
    bool seenPoint = false;
    int firstIntZero = -1;
    while (p < end) {
        const char16_t c = p->unicode();
        if (c == u'"' || c == u'\'') {
            ++p;
            // A quote ends at the same quote character; without one the literal runs to the end of
            // the section. Pattern characters inside are plain text.
            while (p < end && p->unicode() != c)
                AddLiteral(s, *p++);
            if (p < end)
                ++p;
            continue;
        }
        if (c == u'0' || c == u'#') {
            if (!seenPoint) {
                AddToken(s, TToken::IntDigit);
                if (c == u'0' && firstIntZero < 0)
                    firstIntZero = s.intCount;
                ++s.intCount;
            } else {
                AddToken(s, TToken::FracDigit);
                ++s.fracCount;
                // Overwritten at each zero, so the last one wins: "0.0#0" always shows three
                // decimals and "0.0#" one.
                if (c == u'0')
                    s.minFrac = s.fracCount;
            }
        } else if (c == u'.' && !seenPoint) {
            // A second point no longer matches this branch and ends up as a literal.
            AddToken(s, TToken::Point);
            seenPoint = true;
        } else if (c == u',') {
            // Grouping is a switch, never a character of its own.
            if (!seenPoint)
                s.grouping = true;
        } else if ((c == u'E' || c == u'e') && !s.scientific && p + 1 < end
                   && (p[1] == QLatin1Char('+') || p[1] == QLatin1Char('-'))) {
            // An "E" counts as an exponent when a sign follows it and the section has none yet;
            // otherwise it is a literal.
            TToken t;
            t.kind = TToken::Exponent;
            t.expChar = *p;
            t.plusSign = p[1] == QLatin1Char('+');
            p += 2;
            // At most four exponent digits are ever padded to; further zeros belong to the exponent too.
            for (; p < end && *p == QLatin1Char('0'); ++p) {
                if (t.expDigits < 4)
                    ++t.expDigits;
            }
            s.tokens.push_back(t);
            s.scientific = true;
            continue;
        } else {
            AddLiteral(s, *p);
        }
        ++p;
    }
    s.minInt = firstIntZero >= 0 ? s.intCount - firstIntZero : 0;
    // The mantissa is written without thousand separators even when the pattern has a comma.
    if (s.scientific)
        s.grouping = false;
}

TParsedFormat ParseFormat(const QString &format)
{
    TParsedFormat f;
    const QChar *p = format.constData();
    const QChar *end = p + format.size();
    const QChar *start = p;
    char16_t quote = 0;
    // Quotes are tracked here as well, so that a semicolon inside quoted text does not split the
    // pattern. The loop ends after three sections, and whatever follows the third semicolon is
    // ignored.
    for (; p < end && f.count < 3; ++p) {
        const char16_t c = p->unicode();
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            ParseSection(f.sections[f.count++], start, p);
            start = p + 1;
        }
    }
    if (f.count < 3) {
        // A trailing ";" leaves an empty last section, as a missing one.
        ParseSection(f.sections[f.count++], start, end);
    }
    return f;
}

// Grids format column after column with the same few patterns: keep the last ones parsed.
const TParsedFormat &CachedFormat(const QString &format)
{
    struct Entry
    {
        QString key;
        TParsedFormat parsed;
    };
    constexpr int Size = 16;
    // One cache per thread, so no lock is needed. The returned reference holds until a later miss
    // on the same thread reuses the slot, so callers must use it before they look up further
    // patterns.
    thread_local std::array<Entry, Size> cache;
    thread_local int last = 0;
    thread_local int next = 0;
    // Tries the pattern used last before searching the rest. A null key marks an unused slot; it
    // has to be tested by itself because a null QString compares equal to an empty one.
    if (!cache[last].key.isNull() && cache[last].key == format)
        return cache[last].parsed;
    for (int i = 0; i < Size; ++i) {
        if (!cache[i].key.isNull() && cache[i].key == format) {
            last = i;
            return cache[i].parsed;
        }
    }
    Entry &e = cache[next];
    e.key = format;
    e.parsed = ParseFormat(format);
    last = next;
    // Slots are reused in turn, so the pattern parsed longest ago goes first, however often it was
    // used since.
    next = (next + 1) % Size;
    return e.parsed;
}

void RoundForSection(const TSection &s, TDecimal &d)
{
    // In a scientific section the placeholders on both sides of the point give the length of the
    // mantissa, and at least one digit is kept. Otherwise the places after the point decide.
    if (s.scientific)
        RoundSignificant(d, std::max(1, s.intCount + s.fracCount));
    else
        RoundDecimals(d, s.fracCount);
}

// Writes a rounded magnitude with one section (no sign).
void EmitSection(const TSection &s, const TDecimal &d, const TFormatSettings &fs, TOut &out)
{
    // Collects the integer digits first, since their number decides which placeholder gets which
    // digit. The tokens are then walked once in pattern order.
    QVarLengthArray<char, 40> intDigits;
    int fracShown = 0;
    int firstFrac = 0; // index into d.digits of the first decimal
    int shownExponent = 0;
    if (s.scientific) {
        if (!d.IsZero()) {
            for (int k = 0; k < s.intCount; ++k)
                intDigits.append(d.Digit(k));
            // The integer placeholders take that many digits and the exponent makes up for them.
            // 12345 with "0.00E+00" is rounded to 123, takes one integer digit and shows exponent
            // 4: 1,23E+04 under the default settings.
            shownExponent = d.exponent - s.intCount;
            fracShown = std::max(0, d.count - s.intCount);
        } else {
            // Zero has no digits to share out: it gets the required zeros and exponent 0.
            for (int k = 0; k < s.minInt; ++k)
                intDigits.append('0');
        }
        firstFrac = s.intCount;
    } else {
        // A value below 1 has no whole digits, so "#.##" shows 0.5 as ",5" under the default
        // settings, while a "0" before the point adds the zero through minInt.
        const int wholeDigits = std::max(0, d.exponent);
        for (int k = wholeDigits; k < s.minInt; ++k)
            intDigits.append('0');
        for (int k = 0; k < wholeDigits; ++k)
            intDigits.append(d.Digit(k));
        fracShown = std::max(0, d.count - d.exponent);
        // Negative for small values: for 0.05 it is -1, so Digit returns the zero of the tenths
        // first and then the 5.
        firstFrac = d.exponent;
    }
    // Required decimals are added as zeros: 1.5 with "0.00" shows 1,50.
    fracShown = std::max(fracShown, s.minFrac);

    const int nInt = int(intDigits.size());
    auto putIntDigit = [&](int pos) { // pos counts from the right, 0 is the units
        out.PutAscii(intDigits[nInt - 1 - pos]);
        // The separator follows a digit when a multiple of three digits remains to its right, so
        // 1234567 is split after the 1 and the 4.
        if (s.grouping && pos > 0 && pos % 3 == 0 && !fs.ThousandSeparator.isNull())
            out.Put(fs.ThousandSeparator);
    };
    int intIndex = 0;
    int fracIndex = 0;
    for (const TToken &t : s.tokens) {
        switch (t.kind) {
        case TToken::Literal:
            out.Put(s.text.constData() + t.start, t.length);
            break;
        case TToken::IntDigit: {
            // The place this placeholder stands for, counted from the units. Matching from the
            // right keeps literals between digits where the pattern has them: 1234 with "0-0"
            // gives 123-4.
            const int pos = s.intCount - 1 - intIndex;
            if (intIndex == 0) {
                // The first placeholder takes every digit the pattern has no room for.
                for (int q = nInt - 1; q >= pos; --q)
                    putIntDigit(q);
            } else if (pos < nInt) {
                // A placeholder beyond the available digits writes nothing; zeros required by the
                // pattern are already in intDigits.
                putIntDigit(pos);
            }
            ++intIndex;
            break;
        }
        case TToken::Point:
            // Without a placeholder before the point no token would write the whole part, so it is
            // written here: 12.5 with ".00" gives 12,50.
            if (s.intCount == 0) {
                for (int q = nInt - 1; q >= 0; --q)
                    putIntDigit(q);
            }
            // The separator is dropped when no decimal follows: 5 with "0.##" is just 5.
            if (fracShown > 0)
                out.Put(fs.DecimalSeparator);
            break;
        case TToken::FracDigit:
            if (fracIndex < fracShown)
                out.PutAscii(d.Digit(firstFrac + fracIndex));
            ++fracIndex;
            break;
        case TToken::Exponent:
            out.Put(t.expChar);
            if (shownExponent < 0)
                out.PutAscii('-');
            else if (t.plusSign)
                out.PutAscii('+');
            out.PutUnsigned(quint64(std::abs(shownExponent)), t.expDigits);
            break;
        }
    }
}

// Formats an unrounded value with its pattern; false when it must be shown in the general form.
bool FormatWithPattern(const TParsedFormat &f, const TDecimal &value, const TFormatSettings &fs,
                       QString &result)
{
    // Negative values use the second section if it has content, and otherwise the first with a
    // minus in front.
    const int index = value.negative && f.count > 1 && !f.sections[1].empty ? 1 : 0;
    const TSection &s = f.sections[index];
    // DisplayDecimal supplies at most 19 digits, so a larger number would be filled up with zeros
    // that are not its own. The caller shows it in the general form instead.
    if (s.empty || (!s.scientific && value.exponent > 19))
        return false;
    TDecimal rounded = value;
    RoundForSection(s, rounded);
    TOut out;
    // Whether a value is zero is decided after rounding: -0.004 with "0.00" becomes 0,00 without a
    // minus, and goes to the third section if there is one.
    if (rounded.IsZero()) {
        const TSection &z = f.count > 2 && !f.sections[2].empty ? f.sections[2] : f.sections[0];
        if (z.empty)
            return false;
        EmitSection(z, TDecimal(), fs, out);
    } else {
        // The second section has to carry its own sign: -1.5 with "0.0;(0.0)" shows (1,5), and a
        // minus would be one sign too many.
        if (index == 0 && value.negative)
            out.PutAscii('-');
        EmitSection(s, rounded, fs, out);
    }
    result = out.Take();
    return true;
}

// ---------------------------------------------------------------------------------------------------
// FloatToStrF forms

void PutDigits(TOut &out, const TDecimal &d, int from, int to)
{
    for (int i = from; i < to; ++i)
        out.PutAscii(d.Digit(i));
}

void PutGeneral(TOut &out, TDecimal d, int precision, int expDigits, const TFormatSettings &fs)
{
    // The fixed forms also come here when the number is too long for them, so the choice below
    // depends on the rounded exponent: rounding up can add an integer digit.
    RoundSignificant(d, precision);
    if (d.IsZero()) {
        out.PutAscii('0');
        return;
    }
    if (d.negative)
        out.PutAscii('-');
    const int e = d.exponent;
    // Plain notation covers values from 0.0001, whose exponent is -3, up to as many integer digits
    // as the precision. At precision 15, 1E15 has 16 integer digits and takes the exponent form,
    // as does 0.00001, shown as 1E-5.
    if (e > precision || e < -3) {
        out.PutAscii(d.digits[0]);
        if (d.count > 1) {
            out.Put(fs.DecimalSeparator);
            PutDigits(out, d, 1, d.count);
        }
        out.PutAscii('E');
        if (e - 1 < 0)
            out.PutAscii('-');
        out.PutUnsigned(quint64(std::abs(e - 1)), expDigits);
    } else if (e <= 0) {
        out.PutAscii('0');
        out.Put(fs.DecimalSeparator);
        // Starts at a position of zero or less, so the leading zeros come from Digit: 0.0012 has
        // exponent -2 and writes 0, 0, 1, 2.
        PutDigits(out, d, e, d.count);
    } else {
        PutDigits(out, d, 0, e);
        if (d.count > e) {
            out.Put(fs.DecimalSeparator);
            PutDigits(out, d, e, d.count);
        }
    }
}

void PutExponent(TOut &out, TDecimal d, int precision, int expDigits, const TFormatSettings &fs)
{
    RoundSignificant(d, precision);
    if (d.negative && !d.IsZero())
        out.PutAscii('-');
    out.PutAscii(d.Digit(0));
    if (precision > 1) {
        out.Put(fs.DecimalSeparator);
        // Fills the mantissa up to the precision with zeros, and the exponent has a sign in either
        // direction, unlike PutGeneral: 1.5 with precision 3 and two exponent digits gives
        // 1,50E+00.
        PutDigits(out, d, 1, precision);
    }
    const int e = d.IsZero() ? 0 : d.exponent - 1;
    out.PutAscii('E');
    out.PutAscii(e < 0 ? '-' : '+');
    out.PutUnsigned(quint64(std::abs(e)), expDigits);
}

// The magnitude with `decimals` decimals, optionally grouped; d is rounded already.
void PutFixed(TOut &out, const TDecimal &d, int decimals, bool grouping, const TFormatSettings &fs)
{
    // Writes no sign, so that the currency forms can put theirs where they need it.
    if (d.exponent <= 0) {
        out.PutAscii('0');
    } else {
        for (int i = 0; i < d.exponent; ++i) {
            out.PutAscii(d.Digit(i));
            const int pos = d.exponent - 1 - i;
            if (grouping && pos > 0 && pos % 3 == 0 && !fs.ThousandSeparator.isNull())
                out.Put(fs.ThousandSeparator);
        }
    }
    if (decimals > 0) {
        out.Put(fs.DecimalSeparator);
        for (int k = 0; k < decimals; ++k)
            out.PutAscii(d.Digit(d.exponent + k));
    }
}

// "$" stands for the currency string, "1" for the number.
const char *const PositiveCurrencyForms[4] = {"$1", "1$", "$ 1", "1 $"};
// The position in the table is the value of NegCurrFormat, so entries must keep their order.
// Characters other than "$" and "1" are written as they stand.
const char *const NegativeCurrencyForms[16] = {"($1)", "-$1",  "$-1",  "$1-", "(1$)",  "-1$",  "1-$",  "1$-",
                                               "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};

void PutCurrencyForm(TOut &out, const TOut &number, bool negative, const TFormatSettings &fs)
{
    // A setting outside the table falls back to form 0 and never indexes past the end.
    const int neg = fs.NegCurrFormat >= 0 && fs.NegCurrFormat < 16 ? fs.NegCurrFormat : 0;
    const int pos = fs.CurrencyFormat >= 0 && fs.CurrencyFormat < 4 ? fs.CurrencyFormat : 0;
    const char *form = negative ? NegativeCurrencyForms[neg] : PositiveCurrencyForms[pos];
    for (; *form; ++form) {
        if (*form == '$')
            out.Put(fs.CurrencyString);
        else if (*form == '1')
            out.Put(number.Data(), number.Size());
        else
            out.PutAscii(*form);
    }
}

QString FormatDecimalF(TDecimal d, TFloatFormat format, int precision, int digits, const TFormatSettings &fs)
{
    RoundSignificant(d, precision);
    TOut out;
    switch (format) {
    case ffGeneral:
        PutGeneral(out, d, precision, std::clamp(digits, 0, 4), fs);
        break;
    case ffExponent:
        PutExponent(out, d, precision, std::clamp(digits, 0, 4), fs);
        break;
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
        // There are more integer digits than the precision vouches for, so the general form shows
        // the magnitude by an exponent: 1234567 with precision 5 gives 1,2346E6.
        if (d.exponent > precision) {
            PutGeneral(out, d, precision, 0, fs);
            break;
        }
        const int decimals = std::clamp(digits, 0, 18);
        // This second rounding works on decimal digits. The double nearest to 1.005 lies slightly
        // below it, but at 15 digits it reads 1.005, so two decimals give 1.01.
        RoundDecimals(d, decimals);
        // Tested after rounding, so that a small negative amount that rounds to zero gets neither
        // a minus nor parentheses.
        const bool negative = d.negative && !d.IsZero();
        if (format == ffCurrency) {
            // The number goes to a buffer of its own because the currency form decides what
            // surrounds it: -1234.5 with two decimals becomes -1.234,50 € under the default
            // settings.
            TOut number;
            PutFixed(number, d, decimals, true, fs);
            PutCurrencyForm(out, number, negative, fs);
        } else {
            if (negative)
                out.PutAscii('-');
            PutFixed(out, d, decimals, format == ffNumber, fs);
        }
        break;
    }
    }
    return out.Take();
}

bool NonFinite(double value, QString &text)
{
    // Has to run before FromDouble, which needs a finite value. The words are the same under any
    // settings.
    if (std::isnan(value))
        text = QStringLiteral("NAN");
    else if (std::isinf(value))
        text = value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    else
        return false;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Parsing

bool IsBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// Accepts ASCII digits alone, since the parsers turn the character into a char or subtract '0'
// from it; digits of other scripts would give wrong values.
bool IsDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// Moves the caller's own pointers inwards; a blank text ends with both equal.
void TrimBlanks(const QChar *&p, const QChar *&end)
{
    while (p < end && IsBlank(*p))
        ++p;
    while (end > p && IsBlank(end[-1]))
        --end;
}

// The parts of a decimal number: sign, digits with a decimal separator, optional exponent.
struct TNumberText
{
    bool negative = false;
    QVarLengthArray<char, 48> digits; // integer and fraction digits together
    // "12,50" gives digits 1250 and length 2, so the separator itself is not stored.
    qint64 intLength = 0;             // how many of them stand before the separator
    qint64 exponent = 0;              // saturated far beyond any double's range
};

// Returns false on text that is not wholly a number, and n may then be partly filled. Thousand
// separators are not accepted: under the default settings "1.234,5" fails at the point.
bool ScanNumber(const QString &text, QChar decimalSeparator, TNumberText &n)
{
    const QChar *p = text.constData();
    const QChar *end = p + text.size();
    TrimBlanks(p, end);
    if (p < end && (*p == QLatin1Char('+') || *p == QLatin1Char('-'))) {
        n.negative = *p == QLatin1Char('-');
        ++p;
    }
    while (p < end && IsDigit(*p))
        n.digits.append(char(p++->unicode()));
    n.intLength = n.digits.size();
    if (p < end && *p == decimalSeparator) {
        ++p;
        while (p < end && IsDigit(*p))
            n.digits.append(char(p++->unicode()));
    }
    // One digit on either side of the separator is enough: ",5" and "5," pass, while a lone sign
    // or separator fails.
    if (n.digits.isEmpty())
        return false;
    if (p < end && (*p == QLatin1Char('e') || *p == QLatin1Char('E'))) {
        ++p;
        bool negativeExponent = false;
        if (p < end && (*p == QLatin1Char('+') || *p == QLatin1Char('-'))) {
            negativeExponent = *p == QLatin1Char('-');
            ++p;
        }
        if (p == end || !IsDigit(*p))
            return false;
        while (p < end && IsDigit(*p)) {
            // Further exponent digits are read but no longer added, so the value stays below 10^9
            // and the sums made with it later cannot overflow.
            if (n.exponent < 100000000)
                n.exponent = n.exponent * 10 + (p->unicode() - u'0');
            ++p;
        }
        if (negativeExponent)
            n.exponent = -n.exponent;
    }
    return p == end;
}

bool NumberTextToDouble(const TNumberText &n, double &value)
{
    QVarLengthArray<char, 80> buf;
    buf.append(n.digits.constData(), n.intLength);
    // The text is rebuilt with a point because from_chars knows no other separator: "12,5" becomes
    // 12.5e0.
    buf.append('.');
    buf.append(n.digits.constData() + n.intLength, n.digits.size() - n.intLength);
    char exp[24];
    const auto er = std::to_chars(exp, exp + sizeof exp, n.exponent);
    buf.append('e');
    buf.append(exp, er.ptr - exp);
    double v = 0;
    const auto res = std::from_chars(buf.constData(), buf.constData() + buf.size(), v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Too small is zero; too large fails.
        qint64 lead = 0;
        while (lead < n.digits.size() && n.digits[lead] == '0')
            ++lead;
        // from_chars reports too large and too small by the same error, so the place of the first
        // non-zero digit decides. 1e400 gives 401 and fails; 1e-400 gives -399 and becomes zero.
        if (n.intLength - lead + n.exponent > 0)
            return false;
        v = 0;
    } else if (res.ec != std::errc() || res.ptr != buf.constData() + buf.size()) {
        return false;
    }
    value = n.negative ? -v : v;
    return true;
}

// Works on the digits themselves without a detour through double, so all four decimals of a large
// amount survive.
bool NumberTextToCurrency(const TNumberText &n, Currency &value)
{
    qint64 lead = 0;
    while (lead < n.digits.size() && n.digits[lead] == '0')
        ++lead;
    const char *digits = n.digits.constData() + lead;
    const qint64 count = n.digits.size() - lead;
    // raw = digits * 10^shift, in ten-thousandths
    const qint64 shift = n.exponent - (n.digits.size() - n.intLength) + 4;
    quint64 magnitude = 0;
    if (count > 0) {
        // The number of leading digits that make up the raw value. "1,23456" has six digits and
        // shift -1, so five are kept as 12345 and the 6 rounds them up to 12346, which is 1.2346.
        const qint64 keep = count + shift;
        // Nineteen digits fit into quint64, so the loop cannot wrap; a longer number exceeds the
        // currency range in any case.
        if (keep > 19)
            return false;
        // Past the last digit zeros are added: "3e2" has shift 6, keeps seven places and gives raw
        // 3000000.
        for (qint64 i = 0; i < keep; ++i)
            magnitude = magnitude * 10 + quint64(i < count ? digits[i] - '0' : 0);
        // keep is 0 when the first digit is the one that decides the rounding, as in 0.00005,
        // which becomes 0.0001. Below that the value is zero.
        if (keep >= 0 && keep < count && digits[keep] >= '5')
            ++magnitude;
    }
    // The negative range reaches one further than the positive one.
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (n.negative ? 1 : 0);
    if (magnitude > limit)
        return false;
    value = Currency::FromRaw(n.negative ? qint64(0 - magnitude) : qint64(magnitude));
    return true;
}

// Decimal or hexadecimal integer of 32 or 64 bits.
bool ParseInteger(const QString &text, bool wide, qint64 &value)
{
    const QChar *p = text.constData();
    const QChar *end = p + text.size();
    TrimBlanks(p, end);
    bool negative = false;
    bool signed_ = false;
    if (p < end && (*p == QLatin1Char('+') || *p == QLatin1Char('-'))) {
        negative = *p == QLatin1Char('-');
        signed_ = true;
        ++p;
    }
    bool hex = false;
    if (p < end && *p == QLatin1Char('$')) {
        hex = true;
        ++p;
    } else if (end - p >= 2 && *p == QLatin1Char('0') && (p[1] == QLatin1Char('x') || p[1] == QLatin1Char('X'))) {
        hex = true;
        p += 2;
    }
    // A text of blanks, a sign or a hexadecimal prefix alone has no digits and fails.
    if (p == end)
        return false;
    quint64 magnitude = 0;
    for (; p < end; ++p) {
        const char16_t c = p->unicode();
        unsigned digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return false;
        const unsigned base = hex ? 16 : 10;
        // Checked by division before multiplying, since a product that wrapped around could look
        // valid.
        if (magnitude > (std::numeric_limits<quint64>::max() - digit) / base)
            return false;
        magnitude = magnitude * base + digit;
    }
    const quint64 signedMax = wide ? quint64(std::numeric_limits<qint64>::max())
                                   : quint64(std::numeric_limits<qint32>::max());
    if (hex && !signed_) {
        // A full-width bit pattern: "$FFFFFFFF" is -1.
        if (wide) {
            value = qint64(magnitude);
        } else {
            // Stops a pattern longer than 32 bits from being cut down to a wrong value.
            if (magnitude > std::numeric_limits<quint32>::max())
                return false;
            value = qint32(quint32(magnitude));
        }
        return true;
    }
    // Decimal numbers and hexadecimal ones with a sign are held to the signed range: as an int
    // "-2147483648" passes, "2147483648" and "+$FFFFFFFF" do not.
    if (magnitude > signedMax + (negative ? 1 : 0))
        return false;
    value = negative ? qint64(0 - magnitude) : qint64(magnitude);
    return true;
}

[[noreturn]] void ThrowFloatError(const QString &text)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

[[noreturn]] void ThrowIntegerError(const QString &text)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

QString Hex(quint64 value, int digits)
{
    static const char hexDigits[] = "0123456789ABCDEF";
    // Sixteen places hold all of a 64-bit value. The digits arrive lowest first and are written
    // out backwards below.
    char tmp[16];
    int n = 0;
    do {
        tmp[n++] = hexDigits[value & 15];
        value >>= 4;
    } while (value);
    QString s;
    // The width is a minimum and cuts nothing: 255 gives 00FF with four digits and FF with one.
    const int width = std::max(n, std::clamp(digits, 0, 64));
    s.reserve(width);
    for (int i = n; i < width; ++i)
        s.append(QLatin1Char('0'));
    while (n > 0)
        s.append(QLatin1Char(tmp[--n]));
    return s;
}

constexpr double TwoPow63 = 9223372036854775808.0;
constexpr double TwoPow52 = 4503599627370496.0;

qint64 ToInt64(double whole)
{
    // The upper bound is exclusive because the largest qint64 has no exact double; 2^63 itself
    // would already overflow. The condition is negated so that NaN, which fails every comparison,
    // throws as well.
    if (!(whole >= -TwoPow63 && whole < TwoPow63))
        throw EConvertError(QStringLiteral("Invalid floating point operation"));
    return qint64(whole);
}

// 10^n for |n| within the double range; exact up to 10^22.
double PowerOfTen(int n) { return std::pow(10.0, double(n)); }

} // namespace

// ---------------------------------------------------------------------------------------------------

QString FormatFloat(const QString &format, double value, const TFormatSettings &fs)
{
    QString result;
    if (NonFinite(value, result))
        return result;
    if (format.isEmpty())
        return FloatToStr(value, fs);
    // False means the pattern has no usable section or the number is too long for it; result is
    // then untouched and the general form follows.
    if (FormatWithPattern(CachedFormat(format), DisplayDecimal(value), fs, result))
        return result;
    return FloatToStr(value, fs);
}

QString FormatCurr(const QString &format, Currency value, const TFormatSettings &fs)
{
    QString result;
    if (format.isEmpty())
        return CurrToStr(value, fs);
    // Uses the exact currency digits, so no digits are lost to the 15-digit limit that applies to
    // doubles.
    if (FormatWithPattern(CachedFormat(format), FromCurrency(value), fs, result))
        return result;
    return CurrToStr(value, fs);
}

QString FloatToStr(double value, const TFormatSettings &fs)
{
    // Fifteen digits hide the noise of binary fractions: 0.1 + 0.2 shows as 0,3 under the default
    // settings.
    return FloatToStrF(value, ffGeneral, 15, 0, fs);
}

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings &fs)
{
    QString result;
    if (NonFinite(value, result))
        return result;
    // Keeps the digit count within what FromDouble accepts. Below 15 the conversion still takes 15
    // digits and FormatDecimalF shortens them.
    precision = std::clamp(precision, 1, 18);
    // As in FormatFloat: the shown digits first, then halves away from zero on that text.
    return FormatDecimalF(FromDouble(value, std::max(precision, 15)), format, precision, digits, fs);
}

QString CurrToStr(Currency value, const TFormatSettings &fs) { return CurrToStrF(value, ffGeneral, 0, fs); }

QString CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings &fs)
{
    const TDecimal d = FromCurrency(value);
    // Exact digits: 19 cover every currency value; the exponent form shows only those it has.
    const int precision = format == ffExponent ? std::max(1, d.count) : 19;
    return FormatDecimalF(d, format, precision, digits, fs);
}

bool TryStrToFloat(const QString &text, double &value, const TFormatSettings &fs)
{
    TNumberText n;
    // Both steps have to succeed, and value is written at the end of the second one, so a failure
    // leaves the caller's variable unchanged.
    return ScanNumber(text, fs.DecimalSeparator, n) && NumberTextToDouble(n, value);
}

double StrToFloat(const QString &text, const TFormatSettings &fs)
{
    double v = 0;
    if (!TryStrToFloat(text, v, fs))
        ThrowFloatError(text);
    return v;
}

double StrToFloatDef(const QString &text, double defaultValue, const TFormatSettings &fs)
{
    double v = 0;
    return TryStrToFloat(text, v, fs) ? v : defaultValue;
}

bool TryStrToCurr(const QString &text, Currency &value, const TFormatSettings &fs)
{
    TNumberText n;
    return ScanNumber(text, fs.DecimalSeparator, n) && NumberTextToCurrency(n, value);
}

Currency StrToCurr(const QString &text, const TFormatSettings &fs)
{
    Currency v;
    if (!TryStrToCurr(text, v, fs))
        ThrowFloatError(text);
    return v;
}

Currency StrToCurrDef(const QString &text, Currency defaultValue, const TFormatSettings &fs)
{
    Currency v;
    return TryStrToCurr(text, v, fs) ? v : defaultValue;
}

bool TryStrToInt(const QString &text, int &value)
{
    qint64 v = 0;
    if (!ParseInteger(text, false, v))
        return false;
    // Loses nothing, since ParseInteger has already held the number to 32 bits.
    value = int(v);
    return true;
}

int StrToInt(const QString &text)
{
    int v = 0;
    if (!TryStrToInt(text, v))
        ThrowIntegerError(text);
    return v;
}

int StrToIntDef(const QString &text, int defaultValue)
{
    int v = 0;
    return TryStrToInt(text, v) ? v : defaultValue;
}

bool TryStrToInt64(const QString &text, qint64 &value) { return ParseInteger(text, true, value); }

qint64 StrToInt64(const QString &text)
{
    qint64 v = 0;
    if (!TryStrToInt64(text, v))
        ThrowIntegerError(text);
    return v;
}

qint64 StrToInt64Def(const QString &text, qint64 defaultValue)
{
    qint64 v = 0;
    return TryStrToInt64(text, v) ? v : defaultValue;
}

QString IntToStr(int value) { return QString::number(value); }

QString IntToStr(qint64 value) { return QString::number(value); }

QString IntToStr(long value) { return QString::number(value); }

// Goes through quint32 so that a negative int gives eight digits: -1 is FFFFFFFF, without the sign
// spread over 64 bits.
QString IntToHex(int value, int digits) { return Hex(quint32(value), digits); }

QString IntToHex(qint64 value, int digits) { return Hex(quint64(value), digits); }

qint64 Round(double value) { return ToInt64(std::nearbyint(value)); }

// Cuts towards zero, so -2.7 gives -2; like Round it throws when the result does not fit.
qint64 Trunc(double value) { return ToInt64(std::trunc(value)); }

double Int(double value) { return std::trunc(value); }

// The fraction keeps the sign of the value: -1.25 gives -0.25.
double Frac(double value) { return value - std::trunc(value); }

// Scaling by an exact power of ten (multiplying for decimals) keeps 0.125 at 12.5 hundredths. A scaled
// value of 2^52 or more is whole already: it is returned as it is rather than overflowing.
double RoundTo(double value, int digit)
{
    const double factor = PowerOfTen(std::abs(digit));
    // digit is the power of ten to round to: -2 means hundredths and 2 means hundreds.
    const double scaled = digit < 0 ? value * factor : value / factor;
    // NaN and infinities also fail the negated test and are returned unchanged.
    if (!(std::fabs(scaled) < TwoPow52))
        return value;
    // By default halves go to the even neighbour: 0.125 to hundredths is scaled to 12.5 and gives
    // 0.12.
    const double r = std::nearbyint(scaled);
    return digit < 0 ? r / factor : r * factor;
}

double SimpleRoundTo(double value, int digit)
{
    const double factor = PowerOfTen(std::abs(digit));
    const double scaled = digit < 0 ? value * factor : value / factor;
    if (!(std::fabs(scaled) < TwoPow52))
        return value;
    // Halves go upwards here, unlike in RoundTo: 0.125 to hundredths gives 0.13, and -0.125 gives
    // -0.12.
    const double r = std::floor(scaled + 0.5);
    return digit < 0 ? r / factor : r * factor;
}
