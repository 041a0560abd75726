/*
 * Converts, rounds and searches texts, numbers and dates in functions that keep no state between
 * calls. The year functions share YearDay, which answers 0 for a date it cannot use, and
 * RoundMoney builds on RoundToDecimals. The searches work on 0-based Qt indexes and add 1 at the
 * end, which also turns Qt's -1 for "not found" into 0.
 */
#include "Client/helpers/kSmallHelpers.h"

#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kFloatDigits.h"
#include "Client/helpers/kTextHelpers.h"
#include "Platform/rtl/FormatSettings.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/Variant.h"

#include <cmath>

namespace {

// Both bounds are exclusive. NaN and the infinities are refused first, so YearDay calls YearOf
// only with a finite value in range.
bool ValidDate(TDateTime d)
{
    const double v = d.Value();
    return std::isfinite(v) && v > -693594.0 && v < 2958466.0;
}

// Keeps only the year of the date, shifted by yearOffset: any day in 2024 with -1, 12, 31 gives 31
// December 2023. A shifted year that cannot be encoded gives 0, like an invalid date.
TDateTime YearDay(TDateTime date, int yearOffset, int month, int day)
{
    if (!ValidDate(date))
        return 0;
    TDateTime r;
    return TryEncodeDate(YearOf(date) + yearOffset, month, day, r) ? r : TDateTime(0);
}

bool IsBreak(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

} // namespace

Variant TextToVariantOfType(const QString &text, int kind)
{
    // Both markers are tested before the kind, so they also work for number and date kinds, where
    // converting them as text would fail.
    if (text == QLatin1String("@EMPTYSTRING@"))
        return Variant();
    if (text == QLatin1String("@NULLSTRING@"))
        return Variant::Null();
    switch (kind) {
    case 1: return Variant(text);
    case 2: return Variant(StrToInt(text));
    case 3: {
        QString t = text;
        // StrToFloat reads the user's decimal separator, so "1.5" has to become "1,5" where that
        // is a comma.
        t.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
        return Variant(StrToFloat(t));
    }
    case 4: return Variant(ParseYmdText(text));
    case 5: return Variant(ParseStoredDateTime(text));
    default: return Variant::Null();
    }
}

TDateTime StartOfYearOf(TDateTime date) { return YearDay(date, 0, 1, 1); }
TDateTime EndOfYearOf(TDateTime date) { return YearDay(date, 0, 12, 31); }
TDateTime EndOfPreviousYear(TDateTime date) { return YearDay(date, -1, 12, 31); }
TDateTime StartOfPreviousYear(TDateTime date) { return YearDay(date, -1, 1, 1); }
TDateTime StartOfNextYear(TDateTime date) { return YearDay(date, 1, 1, 1); }
TDateTime EndOfNextYear(TDateTime date) { return YearDay(date, 1, 12, 31); }

QString DigitsOnly(const QString &text)
{
    QString r;
    for (const QChar c : text) {
        // Compared by range because QChar::isDigit would also let digits of other scripts through.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            r += c;
    }
    return r;
}

QString StripSlovenianDiacritics(const QString &text)
{
    QString r;
    r.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'č':
        case u'ć': r += QLatin1Char('c'); break;
        case u'đ': r += QLatin1String("dj"); break;
        case u'š': r += QLatin1Char('s'); break;
        case u'ž': r += QLatin1Char('z'); break;
        case u'Č':
        case u'Ć': r += QLatin1Char('C'); break;
        // The second letter stays small even in a word of capitals: "ĐURO" gives "DjURO".
        case u'Đ': r += QLatin1String("Dj"); break;
        case u'Š': r += QLatin1Char('S'); break;
        case u'Ž': r += QLatin1Char('Z'); break;
        default: r += c;
        }
    }
    return r;
}

QString RepeatChar(QChar c, int length) { return length > 0 ? QString(length, c) : QString(); }

QString PadLeftWithText(const QString &text, int length, const QString &pad)
{
    // A negative length counts as 0, since QString::left would return the whole text for it.
    QString r = TrimText(text).left(qMax(length, 0));
    // Without this return the loop below would never end, as an empty pad adds no length.
    if (pad.isEmpty())
        return r;
    QString front;
    // The pad goes in whole, so the result can be longer than length: "7" to length 4 with "ab"
    // gives "abab7".
    while (front.size() + r.size() < length)
        front += pad;
    return front + r;
}

QString StripQualifier(const QString &text)
{
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    return dot < 0 ? text : text.mid(dot + 1);
}

QString LastNameSegment(const QString &text)
{
    // Without a ";" the index is -1 and the cut starts at 0, keeping the whole text; at works the
    // same way below. "a;b/c.d" gives "d", and a text ending in a separator gives an empty one.
    QString r = text.mid(text.lastIndexOf(QLatin1Char(';')) + 1);
    qsizetype at = -1;
    for (qsizetype i = r.size() - 1; i >= 0; --i) {
        const QChar c = r.at(i);
        if (c == QLatin1Char('.') || c == QLatin1Char('/') || c == QLatin1Char('\\')) {
            at = i;
            break;
        }
    }
    return r.mid(at + 1);
}

// 2.675 is stored slightly below its written value. Taken to fifteen digits it reads 2.675 again,
// and the rounding to two decimals then sees a true half. NaN and infinities come back unchanged.
double RoundToDecimals(int decimals, double value)
{
    if (!std::isfinite(value))
        return value;
    // Negative decimals count as 0, so this never rounds to tens or hundreds.
    decimals = qBound(0, decimals, 18);
    // The general text first, so that a binary value just below a written half rounds as written.
    const double written = DecimalDigitsToFloat(FloatToDecimalDigits(value, 15));
    TDecimalDigits d = FloatToDecimalDigits(written, 14);
    // A number with more whole digits than fourteen is kept in its fourteen digits.
    if (d.Exponent <= 14)
        RoundDecimalDigits(d, decimals);
    return DecimalDigitsToFloat(d);
}

double RoundMoney(double value) { return std::isnan(value) ? 0 : RoundToDecimals(2, value); }

int ItemPosInList(const QString &item, const QString &list, const QString &delimiter, bool caseSensitive)
{
    // The delimiters on both sides make only whole items match: "b" in "ab,b" is searched as ",b,"
    // in ",ab,b," and found at index 3. The result, 4, is where the item itself starts in the
    // list, because the delimiter put in front makes up for the one matched.
    QString needle = delimiter + item + delimiter;
    QString haystack = delimiter + list + delimiter;
    if (!caseSensitive) {
        needle = needle.toUpper();
        haystack = haystack.toUpper();
    }
    return int(haystack.indexOf(needle) + 1);
}

bool IsSelectStatement(const QString &text) { return text.toUpper().contains(QLatin1String("SELECT ")); }

bool IsIdFieldName(const QString &fieldName)
{
    return fieldName.endsWith(QLatin1String("ID"), Qt::CaseInsensitive)
           && fieldName.compare(QLatin1String("WSID"), Qt::CaseInsensitive) != 0
           && fieldName.compare(QLatin1String("IDPBANK.WSID"), Qt::CaseInsensitive) != 0;
}

int FindTextPos(const QString &substring, const QString &text, int start, bool backwards)
{
    if (substring.isEmpty() || text.isEmpty())
        return 0;
    if (!backwards) {
        const qsizetype from = qMax(start, 1) - 1;
        if (from >= text.size())
            return 0;
        return int(text.indexOf(substring, from) + 1);
    }
    // Here start is the last position a match may cover: "ab" in "abcab" with start 4 gives 1,
    // since the second "ab" ends at 5.
    qsizetype endAt = (start == 1 || start > text.size()) ? text.size() : start;
    const qsizetype from = endAt - substring.size();
    // A negative from would make lastIndexOf count from the end of the text, so a substring that
    // does not fit before the end position stops here.
    if (from < 0)
        return 0;
    return int(text.lastIndexOf(substring, from) + 1);
}

// The character at start is examined too, so a caller going on from a found break must move start
// past it. Going backwards, a start that reaches 1 begins again at the end of the text.
int FindWordBreak(const QString &text, int start, bool backwards)
{
    if (text.isEmpty())
        return 0;
    if (!backwards) {
        for (qsizetype i = qMax(start, 1) - 1; i < text.size(); ++i) {
            if (IsBreak(text.at(i)))
                return int(i + 1);
        }
        return 0;
    }
    const qsizetype from = (start == 1 || start > text.size()) ? text.size() : start;
    for (qsizetype i = from - 1; i >= 0; --i) {
        if (IsBreak(text.at(i)))
            return int(i + 1);
    }
    return 0;
}
