/*
 * Turns date values into text by a pattern and reads such text back. Formatting decodes the value
 * once and then walks the pattern element by element, calling itself for elements that stand for
 * another format of the settings. Parsing moves one cursor over the text: the date scan leaves it
 * where the time scan goes on, and the public functions accept the result only when nothing but
 * blanks is left. The pattern is not used for parsing, except that the short date format decides
 * the order of day, month and year.
 */
#include "Platform/rtl/DateFormat.h"

#include "Platform/rtl/Exception.h"

namespace {

// Changes ASCII letters only, which is enough for pattern elements and leaves every other
// character as it was.
inline QChar Upper(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') ? QChar(u - 32) : c;
}

// Only the text is upper-cased, so what must be given in capitals. A text too short for it is no
// match.
bool StartsWithNoCase(const QString &s, qsizetype pos, const char *what)
{
    const qsizetype n = qstrlen(what);
    if (pos + n > s.size())
        return false;
    for (qsizetype i = 0; i < n; ++i)
        if (Upper(s[pos + i]) != QLatin1Char(what[i]))
            return false;
    return true;
}

// The width is a minimum: 7 with two digits gives "07", while 12 with one digit still gives "12".
void AppendNumber(QString &out, int value, int digits)
{
    out += QString::number(value).rightJustified(digits, QLatin1Char('0'));
}

// Holds a reference to the settings, so they must outlive the formatter. The constructor throws
// EConvertError for a value outside the supported dates, before any output exists.
class Formatter
{
public:
    Formatter(TDateTime dt, const TFormatSettings &fs) : dt(dt), fs(fs)
    {
        DecodeDate(dt, year, month, day);
        DecodeTime(dt, hour, minute, second, msec);
    }

    // The format passed in runs at level 0 and a format it names at level 1; anything named from
    // there adds nothing, which ends cycles such as a short date format containing "ddddd". The
    // last token and the 12-hour flag belong to one call, so an hour in the outer format does not
    // affect a nested one.
    void Append(const QString &format, int level)
    {
        if (level >= 2) // formats that name each other do not recurse further
            return;
        QChar lastToken = QLatin1Char(' ');
        bool use12Hour = false;
        const qsizetype n = format.size();
        qsizetype i = 0;
        // The starter is already consumed, hence the count from 1. The comparison is exact, so
        // "Mm" is two elements of one letter.
        auto countRun = [&](QChar starter) {
            int count = 1;
            while (i < n && format[i] == starter) {
                ++i;
                ++count;
            }
            return count;
        };
        while (i < n) {
            const QChar starter = format[i++];
            QChar token = Upper(starter);
            if (token >= QLatin1Char('A') && token <= QLatin1Char('Z')) {
                // Only letters update lastToken, so the colon in "h:m" does not hide the hour. The
                // token is stored as N afterwards, which makes a further m a month again: "h:m m"
                // gives hour, minutes, month.
                if (token == QLatin1Char('M') && lastToken == QLatin1Char('H'))
                    token = QLatin1Char('N');
                lastToken = token;
            }
            switch (token.unicode()) {
            case 'Y': {
                const int count = countRun(starter);
                if (count <= 2)
                    AppendNumber(out, year % 100, 2);
                else
                    AppendNumber(out, year, 4);
                break;
            }
            case 'E': {
                const int count = countRun(starter);
                AppendNumber(out, year, count >= 2 ? 2 : 1);
                break;
            }
            case 'G':
                countRun(starter);
                out += fs.EraName;
                break;
            case 'M': {
                const int count = countRun(starter);
                // DecodeDate gives month 0 for a value without a calendar day; going on would
                // index the names with -1.
                if (month < 1)
                    break;
                if (count <= 2)
                    AppendNumber(out, month, count);
                else if (count == 3)
                    out += fs.ShortMonthNames[month - 1];
                else
                    out += fs.LongMonthNames[month - 1];
                break;
            }
            case 'D': {
                const int count = countRun(starter);
                switch (count) {
                case 1:
                case 2:
                    AppendNumber(out, day, count);
                    break;
                case 3:
                    // DayOfWeek counts from 1 for Sunday, so both lists of day names must start
                    // with Sunday.
                    out += fs.ShortDayNames[DayOfWeek(dt) - 1];
                    break;
                case 4:
                    out += fs.LongDayNames[DayOfWeek(dt) - 1];
                    break;
                case 5:
                    Append(fs.ShortDateFormat, level + 1);
                    break;
                default:
                    Append(fs.LongDateFormat, level + 1);
                    break;
                }
                break;
            }
            case 'H': {
                int count = countRun(starter);
                // The 12-hour clock applies when an AM/PM element follows before the next hour element.
                bool quoted = false;
                // Looks ahead because the hour is written before its marker is reached. The first
                // unquoted a or h ends the search, whether or not it is a marker, and quoted text
                // is passed over.
                for (qsizetype p = i; p < n; ++p) {
                    const QChar c = format[p];
                    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                        quoted = !quoted;
                    } else if (!quoted && (c == QLatin1Char('a') || c == QLatin1Char('A'))) {
                        if (StartsWithNoCase(format, p, "AM/PM") || StartsWithNoCase(format, p, "A/P")
                            || StartsWithNoCase(format, p, "AMPM"))
                            use12Hour = true;
                        break;
                    } else if (!quoted && (c == QLatin1Char('h') || c == QLatin1Char('H'))) {
                        break;
                    }
                }
                int h = hour;
                // Hour 0 shows as 12, 12 stays 12 and 15 becomes 3. The flag is not reset, so
                // later hours of the same format follow the 12-hour clock too.
                if (use12Hour) {
                    if (h == 0)
                        h = 12;
                    else if (h > 12)
                        h -= 12;
                }
                AppendNumber(out, h, count > 2 ? 2 : count);
                break;
            }
            case 'N': {
                const int count = countRun(starter);
                AppendNumber(out, minute, count > 2 ? 2 : count);
                break;
            }
            case 'S': {
                const int count = countRun(starter);
                AppendNumber(out, second, count > 2 ? 2 : count);
                break;
            }
            case 'T': {
                const int count = countRun(starter);
                Append(count == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, level + 1);
                break;
            }
            case 'Z': {
                const int count = countRun(starter);
                // One or two letters write the milliseconds without padding and three or more pad
                // to three digits: 7 ms is "7" or "007".
                AppendNumber(out, msec, count < 3 ? 1 : 3);
                break;
            }
            case 'A': {
                // The position of the a itself, since i has already moved past it.
                const qsizetype p = i - 1;
                if (StartsWithNoCase(format, p, "AM/PM")) {
                    // The letters are copied from the pattern and so keep its case: at 15:00
                    // "am/pm" writes "pm", taken three characters on, behind "am/".
                    out += format.mid(hour >= 12 ? p + 3 : p, 2);
                    i = p + 5;
                    use12Hour = true;
                } else if (StartsWithNoCase(format, p, "A/P")) {
                    out += format.mid(hour >= 12 ? p + 2 : p, 1);
                    i = p + 3;
                    use12Hour = true;
                } else if (StartsWithNoCase(format, p, "AMPM")) {
                    out += hour < 12 ? fs.TimeAMString : fs.TimePMString;
                    i = p + 4;
                    // Has an effect only on hour elements that come after the marker, as in "ampm
                    // h"; earlier ones found it by looking ahead.
                    use12Hour = true;
                } else if (StartsWithNoCase(format, p, "AAAA")) {
                    out += fs.LongDayNames[DayOfWeek(dt) - 1];
                    i = p + 4;
                } else if (StartsWithNoCase(format, p, "AAA")) {
                    out += fs.ShortDayNames[DayOfWeek(dt) - 1];
                    i = p + 3;
                } else {
                    out += starter;
                }
                break;
            }
            case 'C':
                countRun(starter);
                Append(fs.ShortDateFormat, level + 1);
                // Milliseconds alone do not count: half a second after midnight still shows only
                // the date.
                if (hour != 0 || minute != 0 || second != 0) {
                    out += QLatin1Char(' ');
                    Append(fs.LongTimeFormat, level + 1);
                }
                break;
            case '/':
                if (!fs.DateSeparator.isNull())
                    out += fs.DateSeparator;
                break;
            case ':':
                if (!fs.TimeSeparator.isNull())
                    out += fs.TimeSeparator;
                break;
            case '\'':
            case '"': {
                // Text runs to the next quote of the same kind, so the other kind can stand inside
                // it. Without a closing quote the rest of the format is literal.
                const qsizetype start = i;
                while (i < n && format[i] != starter)
                    ++i;
                out += QStringView(format).mid(start, i - start);
                if (i < n)
                    ++i;
                break;
            }
            default:
                out += starter;
                break;
            }
        }
    }

    QString out;

private:
    TDateTime dt;
    const TFormatSettings &fs;
    int year, month, day, hour, minute, second, msec;
};

// A cursor over the text being parsed.
struct Scanner
{
    const QString &s;
    qsizetype pos = 0;

    // Skips spaces only; a tab or line break stays in the text and makes the next match fail.
    void SkipBlanks()
    {
        while (pos < s.size() && s[pos] == QLatin1Char(' '))
            ++pos;
    }
    bool AtEnd()
    {
        SkipBlanks();
        return pos >= s.size();
    }
    // Blanks stay skipped even when the character is not there. That does no harm, as each
    // scanning step skips them anyway.
    bool Char(QChar c)
    {
        SkipBlanks();
        if (pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    // Up to nine digits; digits tells how many were read.
    bool Number(int &value, int &digits)
    {
        SkipBlanks();
        const qsizetype start = pos;
        qint64 v = 0;
        while (pos < s.size() && s[pos] >= QLatin1Char('0') && s[pos] <= QLatin1Char('9') && pos - start < 9)
            v = v * 10 + (s[pos++].unicode() - '0');
        digits = int(pos - start);
        // Nine digits always fit an int. A tenth digit fails the whole number instead of being
        // left over as the start of the next one.
        if (digits == 0 || (pos < s.size() && s[pos].isDigit()))
            return false;
        value = int(v);
        return true;
    }
    bool Text(const QString &t)
    {
        SkipBlanks();
        // An empty text never matches; otherwise a settings object without an AM text would turn
        // every time into a morning one.
        if (!t.isEmpty() && QStringView(s).mid(pos, t.size()).compare(t, Qt::CaseInsensitive) == 0) {
            pos += t.size();
            return true;
        }
        return false;
    }
};

enum class DateOrder { DMY, MDY, YMD };

// The first d, m or y in the format decides: "yyyy-mm-dd" gives YMD and "dd.mm.yyyy" gives DMY. A
// format with none of them counts as DMY.
DateOrder OrderOf(const QString &format)
{
    for (const QChar c : format) {
        switch (Upper(c).unicode()) {
        case 'D': return DateOrder::DMY;
        case 'M': return DateOrder::MDY;
        case 'Y': return DateOrder::YMD;
        default: break;
        }
    }
    return DateOrder::DMY;
}

// On failure the cursor may stand anywhere in the text, so a caller that wants to try something
// else has to start with a new scanner.
bool ScanDate(Scanner &sc, TDateTime &result, const TFormatSettings &fs)
{
    int n1, n2, n3 = 0, l1, l2, l3 = 0;
    const QChar sep = fs.DateSeparator;
    if (!sc.Number(n1, l1) || !sc.Char(sep) || !sc.Number(n2, l2))
        return false;
    // In "15.12." the last separator is taken here and no number follows, so the text still counts
    // as day and month.
    const bool hasThird = sc.Char(sep) && sc.Number(n3, l3);
    const DateOrder order = OrderOf(fs.ShortDateFormat);
    int y, m, d, yearDigits;
    if (!hasThird) {
        // Day and month only: this year.
        y = YearOf(Date());
        yearDigits = 4;
        // Without a year both other orders put the month first: under "yyyy-mm-dd" the text
        // "12-15" is 15 December.
        if (order == DateOrder::MDY) {
            m = n1;
            d = n2;
        } else if (order == DateOrder::YMD) {
            m = n1;
            d = n2;
        } else {
            d = n1;
            m = n2;
        }
    } else {
        switch (order) {
        case DateOrder::MDY: m = n1; d = n2; y = n3; yearDigits = l3; break;
        case DateOrder::YMD: y = n1; m = n2; d = n3; yearDigits = l1; break;
        default: d = n1; m = n2; y = n3; yearDigits = l3; break;
        }
        // A trailing separator, as in "15. 12. 2026.", is allowed.
        sc.Char(sep);
    }
    // With a window of 50 in 2026 the base is 1976: 80 becomes 1980, while 75 first becomes 1975,
    // lies before the base and moves to 2075. A window of 0 keeps the current century. Digits are
    // counted, so "0080" remains the year 80.
    if (yearDigits <= 2 && y < 100) {
        const int centuryBase = YearOf(Date()) - fs.TwoDigitYearCenturyWindow;
        y += centuryBase / 100 * 100;
        if (fs.TwoDigitYearCenturyWindow > 0 && y < centuryBase)
            y += 100;
    }
    return TryEncodeDate(y, m, d, result);
}

// Reads hour, then optional minutes, seconds and fraction, each only after the one before it.
// Ranges are left to TryEncodeTime, which refuses 25:00 or 10:60.
bool ScanTime(Scanner &sc, TDateTime &result, const TFormatSettings &fs)
{
    int h, mi = 0, s = 0, z = 0, digits;
    if (!sc.Number(h, digits))
        return false;
    bool hasMinutes = false;
    if (sc.Char(fs.TimeSeparator)) {
        if (!sc.Number(mi, digits))
            return false;
        hasMinutes = true;
        if (sc.Char(fs.TimeSeparator)) {
            if (!sc.Number(s, digits))
                return false;
            if (sc.Char(fs.DecimalSeparator)) {
                if (!sc.Number(z, digits) || digits > 3)
                    return false;
                // ".5" is 500 ms, as a decimal fraction of the second.
                for (; digits < 3; ++digits)
                    z *= 10;
            }
        }
    }
    // -1 means no marker, 0 morning and 1 afternoon. The English texts are accepted beside those
    // of the settings.
    int pm = -1;
    if (sc.Text(fs.TimeAMString) || sc.Text(QStringLiteral("AM")))
        pm = 0;
    else if (sc.Text(fs.TimePMString) || sc.Text(QStringLiteral("PM")))
        pm = 1;
    // A bare number is no time: "9" fails, "9 PM" and "9:00" pass.
    if (!hasMinutes && pm < 0)
        return false;
    if (pm >= 0) {
        // With a marker the hour must be 1 to 12. Then 12 AM becomes 0, 12 PM stays 12 and 3 PM
        // becomes 15.
        if (h == 0 || h > 12)
            return false;
        if (pm == 1 && h != 12)
            h += 12;
        else if (pm == 0 && h == 12)
            h = 0;
    }
    return TryEncodeTime(h, mi, s, z, result);
}

[[noreturn]] void Fail(const char *message, const QString &s)
{
    throw EConvertError(QString::fromLatin1(message).arg(s));
}

} // namespace

QString FormatDateTime(const QString &format, TDateTime dt, const TFormatSettings &fs)
{
    Formatter f(dt, fs);
    // An empty format means the general one, short date with time.
    f.Append(format.isEmpty() ? QStringLiteral("c") : format, 0);
    return f.out;
}

QString DateToStr(TDateTime dt, const TFormatSettings &fs) { return FormatDateTime(fs.ShortDateFormat, dt, fs); }

QString TimeToStr(TDateTime dt, const TFormatSettings &fs) { return FormatDateTime(fs.LongTimeFormat, dt, fs); }

QString DateTimeToStr(TDateTime dt, const TFormatSettings &fs) { return FormatDateTime(QStringLiteral("c"), dt, fs); }

bool TryStrToDate(const QString &s, TDateTime &result, const TFormatSettings &fs)
{
    Scanner sc{s};
    TDateTime d;
    // Scanning into a local leaves the caller's result untouched when text follows a valid date.
    if (!ScanDate(sc, d, fs) || !sc.AtEnd())
        return false;
    result = d;
    return true;
}

bool TryStrToTime(const QString &s, TDateTime &result, const TFormatSettings &fs)
{
    Scanner sc{s};
    TDateTime t;
    if (!ScanTime(sc, t, fs) || !sc.AtEnd())
        return false;
    result = t;
    return true;
}

bool TryStrToDateTime(const QString &s, TDateTime &result, const TFormatSettings &fs)
{
    Scanner sc{s};
    TDateTime d, t;
    // Once a date has been read, the rest must be empty or a time. If no date is found, the whole
    // text is tried as a time from its beginning.
    if (ScanDate(sc, d, fs)) {
        if (sc.AtEnd() || (ScanTime(sc, t, fs) && sc.AtEnd())) {
            // Before day 0 the time is subtracted, because the fraction counts by its size: day -1
            // at 06:00 is -1.25.
            result = TDateTime(d < 0 ? d - t : d + t);
            return true;
        }
        return false;
    }
    return TryStrToTime(s, result, fs);
}

TDateTime StrToDate(const QString &s, const TFormatSettings &fs)
{
    TDateTime r;
    if (!TryStrToDate(s, r, fs))
        Fail("'%1' is not a valid date", s);
    return r;
}

TDateTime StrToTime(const QString &s, const TFormatSettings &fs)
{
    TDateTime r;
    if (!TryStrToTime(s, r, fs))
        Fail("'%1' is not a valid time", s);
    return r;
}

TDateTime StrToDateTime(const QString &s, const TFormatSettings &fs)
{
    TDateTime r;
    if (!TryStrToDateTime(s, r, fs))
        Fail("'%1' is not a valid date and time", s);
    return r;
}

// The default is returned for any text the matching Try function refuses, impossible dates such as
// 31 February included.
TDateTime StrToDateDef(const QString &s, TDateTime def, const TFormatSettings &fs)
{
    TDateTime r;
    return TryStrToDate(s, r, fs) ? r : def;
}

TDateTime StrToTimeDef(const QString &s, TDateTime def, const TFormatSettings &fs)
{
    TDateTime r;
    return TryStrToTime(s, r, fs) ? r : def;
}

TDateTime StrToDateTimeDef(const QString &s, TDateTime def, const TFormatSettings &fs)
{
    TDateTime r;
    return TryStrToDateTime(s, r, fs) ? r : def;
}
