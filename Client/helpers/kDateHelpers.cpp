/*
 * Converts dates and times between TDateTime and three kinds of text: a stored form that does not
 * depend on the locale, display and edit-mask texts, and relative-date placeholders. Stored-text
 * writers split a value with Split, which refuses dates outside the calendar, and put the parts
 * together with Digits. Readers cut parts out by position with ReadPart and leave range checks to
 * the TryEncode functions. Placeholders pass through CutDayOffset, FindToken and TokenValue, which
 * computes from the current clock. Display and mask functions share the process's FormatSettings,
 * and their format tests are case-sensitive, so NormalizeShortDateFormat has to upper-case the
 * short date format before they are used.
 */
#include "Client/helpers/kDateHelpers.h"

#include "Platform/rtl/DateFormat.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/FormatSettings.h"

#include <cmath>

namespace {

const QChar SectionSign(0x00A7);

// 1.1.0001 00:00 to 31.12.9999 23:59:59.999: what the calendar can split.
bool InCalendar(TDateTime value)
{
    // The finite test comes first because DecodeDateTime needs a real day number. Both bounds are
    // exclusive: before day 0 the time of day runs away from zero, so 1.1.0001 18:00 is -693593.75
    // and still lies inside the lower bound.
    const double v = value.Value();
    return std::isfinite(v) && v > -693594.0 && v < 2958466.0;
}

// The parts are valid only when this returns true; for a value outside the calendar they stay
// unassigned, so callers test the result before using them.
bool Split(TDateTime value, int &y, int &m, int &d, int &h, int &n, int &s, int &ms)
{
    if (!InCalendar(value))
        return false;
    DecodeDateTime(value, y, m, d, h, n, s, ms);
    return y >= 1;
}

QString Digits(int value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

// The remainder keeps the year four digits wide, which the fixed positions of the readers depend
// on: 5 March 2024 gives "20240305".
QString YmdOf(int y, int m, int d) { return Digits(y % 10000, 4) + Digits(m, 2) + Digits(d, 2); }

// A part of a stored text: count characters from a 0-based position, digits only. A part cut short by the
// end of the text is read as far as it goes, an empty one fails.
bool ReadPart(const QString &text, qsizetype from, qsizetype count, int &value)
{
    // Clamping the start turns a position past the end into an empty part, which then fails. The
    // caller's value is assigned only after every character has proved to be a digit.
    const QStringView part = QStringView(text).mid(qMin(from, text.size()), count);
    if (part.isEmpty())
        return false;
    int v = 0;
    for (const QChar c : part) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + (c.unicode() - '0');
    }
    value = v;
    return true;
}

// Characters after the eighth are ignored, so "20240131 08:15" gives its date. A one-digit day at
// the end is accepted: "2024013" reads as 3 January 2024.
bool ReadYmd(const QString &text, TDateTime &date)
{
    int y, m, d;
    return ReadPart(text, 0, 4, y) && ReadPart(text, 4, 2, m) && ReadPart(text, 6, 2, d)
           && TryEncodeDate(y, m, d, date);
}

// Length and the character at position 2 choose the form. "08:15:30" and "20240131" both have
// eight characters, and only the colon tells them apart. A time alone comes back as a fraction on
// day 0.
bool ReadStored(const QString &text, TDateTime &result)
{
    const qsizetype len = text.size();
    const bool colon3 = len >= 3 && text.at(2) == QLatin1Char(':');
    int h = 0, n = 0, s = 0;
    if (len == 8 && colon3)
        return ReadPart(text, 0, 2, h) && ReadPart(text, 3, 2, n) && ReadPart(text, 6, 2, s)
               && TryEncodeTime(h, n, s, 0, result);
    if (len == 5 && colon3)
        return ReadPart(text, 0, 2, h) && ReadPart(text, 3, 2, n) && TryEncodeTime(h, n, 0, 0, result);
    int y, m, d;
    if (!ReadPart(text, 0, 4, y) || !ReadPart(text, 4, 2, m) || !ReadPart(text, 6, 2, d))
        return false;
    if (len == 8)
        return TryEncodeDate(y, m, d, result);
    // After an eight-digit date the hours start at 9, the minutes at 12 and the seconds at 15. The
    // separators between them are skipped by position, not compared.
    if (!ReadPart(text, 9, 2, h) || !ReadPart(text, 12, 2, n))
        return false;
    // Only a length of exactly 14, as in "20240131 08:15", may omit the seconds. With any other
    // length a missing seconds part fails the whole text.
    if (len != 14 && !ReadPart(text, 15, 2, s))
        return false;
    return TryEncodeDateTime(y, m, d, h, n, s, 0, result);
}

// --- the calendar behind the tokens; each takes a date without time ---

TDateTime Ymd(int y, int m, int d)
{
    TDateTime r;
    return TryEncodeDate(y, m, d, r) ? r : TDateTime(0);
}

// DayOfTheWeek counts Monday as 1 and Sunday as 7, so the loop takes at most six steps: Wednesday
// 31.01.2024 goes back to Monday 29.01.2024.
TDateTime BeginOfWeek(TDateTime d)
{
    while (DayOfTheWeek(d) != 1)
        d = d - 1;
    return d;
}

TDateTime EndOfWeek(TDateTime d)
{
    while (DayOfTheWeek(d) != 7)
        d = d + 1;
    return d;
}

TDateTime BeginOfMonth(TDateTime d) { return Ymd(YearOf(d), MonthOf(d), 1); }
TDateTime EndOfMonth(TDateTime d) { return Ymd(YearOf(d), MonthOf(d), DaysInAMonth(YearOf(d), MonthOf(d))); }
TDateTime BeginOfYear(TDateTime d) { return Ymd(YearOf(d), 1, 1); }
TDateTime EndOfYear(TDateTime d) { return Ymd(YearOf(d), 12, 31); }
// Integer division finds the quarter: for August (8 - 1) / 3 * 3 is 6, so the quarter begins in
// month 7, and EndOfQuarter adds 3 to reach month 9.
TDateTime BeginOfQuarter(TDateTime d) { return Ymd(YearOf(d), (MonthOf(d) - 1) / 3 * 3 + 1, 1); }
TDateTime EndOfQuarter(TDateTime d)
{
    const int y = YearOf(d);
    const int m = (MonthOf(d) - 1) / 3 * 3 + 3;
    return Ymd(y, m, DaysInAMonth(y, m));
}

// Rebuilds the time from hours and minutes, which drops seconds and milliseconds without rounding
// up: 08:15:59 becomes 08:15.
TDateTime WithoutSeconds(TDateTime dt)
{
    int h, n, s, ms;
    DecodeTime(dt, h, n, s, ms);
    return TDateTime(std::trunc(dt.Value()) + (h * 60.0 + n) / (24 * 60));
}

// A new token needs an entry here, a row in Tokens and a case in TokenValue. Without the row its
// text is never recognised; without the case it evaluates to 0.
enum class Token {
    None, CTIME, CTIME_MIN, CDAY, YDAY, NDAY, CDAYTIME, CDAYTIME_SEC, CDAYTIME_MIN, NEXTM,
    BOCW, EOCW, BOCM, EOCM, BOCY, EOCY, BOCPY, BOCT, EOCT,
    BOPW, EOPW, BOPM, EOPM, BOPY, EOPY, BOPT, EOPT,
    BONW, EONW, BONM, EONM, BONY, EONY, BONT, EONT
};

struct TokenName
{
    const char16_t *Text;
    Token Id;
};

const TokenName Tokens[] = {
    {u"§CTIME§", Token::CTIME}, {u"§CTIME_MIN§", Token::CTIME_MIN}, {u"§CDAY§", Token::CDAY},
    {u"§YDAY§", Token::YDAY}, {u"§NDAY§", Token::NDAY}, {u"§CDAYTIME§", Token::CDAYTIME},
    {u"§CDAYTIME_SEC§", Token::CDAYTIME_SEC}, {u"§CDAYTIME_MIN§", Token::CDAYTIME_MIN},
    {u"§NEXTM§", Token::NEXTM}, {u"§BOCW§", Token::BOCW}, {u"§EOCW§", Token::EOCW}, {u"§BOCM§", Token::BOCM},
    {u"§EOCM§", Token::EOCM}, {u"§BOCY§", Token::BOCY}, {u"§EOCY§", Token::EOCY}, {u"§BOCPY§", Token::BOCPY},
    {u"§BOCT§", Token::BOCT}, {u"§EOCT§", Token::EOCT}, {u"§BOPW§", Token::BOPW}, {u"§EOPW§", Token::EOPW},
    {u"§BOPM§", Token::BOPM}, {u"§EOPM§", Token::EOPM}, {u"§BOPY§", Token::BOPY}, {u"§EOPY§", Token::EOPY},
    {u"§BOPT§", Token::BOPT}, {u"§EOPT§", Token::EOPT}, {u"§BONW§", Token::BONW}, {u"§EONW§", Token::EONW},
    {u"§BONM§", Token::BONM}, {u"§EONM§", Token::EONM}, {u"§BONY§", Token::BONY}, {u"§EONY§", Token::EONY},
    {u"§BONT§", Token::BONT}, {u"§EONT§", Token::EONT},
};

// The whole text must match a row, section signs included, so a day offset has to be cut out
// beforehand.
Token FindToken(QStringView text)
{
    if (text.size() < 3 || text.front() != SectionSign || text.back() != SectionSign)
        return Token::None;
    for (const TokenName &t : Tokens) {
        if (text == QStringView(t.Text))
            return t.Id;
    }
    return Token::None;
}

TDateTime TokenValue(Token token)
{
    // The clock is read once, so that date and time come from the same moment even when midnight
    // passes during the call.
    const TDateTime now = Now();
    if (!InCalendar(now))
        return 0;
    const TDateTime today = DateOf(now);
    switch (token) {
    case Token::None: return 0;
    case Token::CTIME: return TimeOf(now);
    case Token::CTIME_MIN: return TimeOf(WithoutSeconds(now));
    case Token::CDAY: return today;
    case Token::YDAY: return today - 1;
    case Token::NDAY: return today + 1;
    case Token::CDAYTIME:
    case Token::CDAYTIME_SEC: return now;
    case Token::CDAYTIME_MIN: return WithoutSeconds(now);
    // Adds the length of the current month, not a calendar month: 15.01.2024 gives 15.02.2024, but
    // 31.01.2024 plus 31 days gives 02.03.2024.
    case Token::NEXTM: return today + DaysInAMonth(YearOf(today), MonthOf(today));
    case Token::BOCW: return BeginOfWeek(today);
    case Token::EOCW: return EndOfWeek(today);
    case Token::BOCM: return BeginOfMonth(today);
    case Token::EOCM: return EndOfMonth(today);
    case Token::BOCY: return BeginOfYear(today);
    case Token::EOCY: return EndOfYear(today);
    // Takes the year of the previous month's last day. On 10.01.2024 that is 31.12.2023, giving
    // 01.01.2023; on 10.02.2024 it is 31.01.2024, giving 01.01.2024.
    case Token::BOCPY: return BeginOfYear(BeginOfMonth(today) - 1);
    case Token::BOCT: return BeginOfQuarter(today);
    case Token::EOCT: return EndOfQuarter(today);
    case Token::BOPW: return BeginOfWeek(today) - 7;
    case Token::EOPW: return EndOfWeek(today) - 7;
    // Neighbouring periods are reached by stepping one day over the boundary and taking the start
    // or end there. From 31.03.2024 the path is 01.03, 29.02, 01.02, so differing month lengths do
    // not matter.
    case Token::BOPM: return BeginOfMonth(BeginOfMonth(today) - 1);
    case Token::EOPM: return BeginOfMonth(today) - 1;
    case Token::BOPY: return BeginOfYear(BeginOfYear(today) - 1);
    case Token::EOPY: return BeginOfYear(today) - 1;
    case Token::BOPT: return BeginOfQuarter(BeginOfQuarter(today) - 1);
    case Token::EOPT: return BeginOfQuarter(today) - 1;
    case Token::BONW: return BeginOfWeek(today) + 7;
    case Token::EONW: return EndOfWeek(today) + 7;
    case Token::BONM: return EndOfMonth(today) + 1;
    case Token::EONM: return EndOfMonth(EndOfMonth(today) + 1);
    case Token::BONY: return EndOfYear(today) + 1;
    case Token::EONY: return EndOfYear(EndOfYear(today) + 1);
    case Token::BONT: return EndOfQuarter(today) + 1;
    case Token::EONT: return EndOfQuarter(EndOfQuarter(today) + 1);
    }
    return 0;
}

// The day offset sits between the first "+" (else the first "-") and the closing character; it is cut
// out of the text. An offset that does not read counts 0.
QString CutDayOffset(const QString &text, int &offset)
{
    offset = 0;
    qsizetype p = text.indexOf(QLatin1Char('+'));
    if (p < 0)
        p = text.indexOf(QLatin1Char('-'));
    // The closing character is never part of the offset. For "§EOPM-1§" the sign is at 5 and the
    // end at 7, which gives offset -1 and the text "§EOPM§".
    const qsizetype end = text.size() - 1;
    if (p < 0 || p >= end)
        return text;
    const QStringView sign = QStringView(text).mid(p, end - p);
    bool ok = false;
    const int v = sign.mid(1).toInt(&ok);
    // Only digits after the sign: toInt would also take blanks and a second sign.
    bool digits = sign.size() > 1;
    for (const QChar c : sign.mid(1))
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (ok && digits)
        offset = sign.front() == QLatin1Char('-') ? -v : v;
    // The stretch is removed even when it did not read as a number, so "§CDAY+x§" still yields the
    // token "§CDAY§", with offset 0.
    return text.left(p) + text.mid(end);
}

// The settings of the display texts: four-digit years, and the short time in place of the long one.
TFormatSettings DisplaySettings()
{
    // This is a copy, so the changes below do not reach the process's settings.
    TFormatSettings fs = FormatSettings();
    const QString wide = FourDigitYearDateFormat();
    if (!wide.isEmpty())
        fs.ShortDateFormat = wide;
    // An empty format makes FormatDateTime write the short date and the long time; this assignment
    // makes that time the short one.
    fs.LongTimeFormat = fs.ShortTimeFormat;
    return fs;
}

// The text an untouched date edit shows: "DD.MM.YYYY" becomes "99.99.9999", and the nines then
// become blanks while the separators stay.
QString BlankMask(const QString &format)
{
    QString mask = DateFormatToEditMask(format, 0);
    mask.replace(QLatin1Char('9'), QLatin1Char(' '));
    return mask;
}

} // namespace

// --- stored texts ---

QString DateToYmdText(TDateTime value)
{
    int y, m, d, h, n, s, ms;
    if (value.IsEmpty() || !Split(value, y, m, d, h, n, s, ms))
        return QString();
    return YmdOf(y, m, d);
}

TDateTime ParseYmdText(const QString &text)
{
    TDateTime r;
    return !text.isEmpty() && ReadYmd(text, r) ? r : TDateTime(0);
}

TDateTime YmdTextToDate(const QString &text) { return ParseYmdText(text); }

QString DateTimeToStoredText(bool useTime, bool withSeconds, TDateTime value)
{
    // Once there is a time part, the date is always written, and with withSeconds the seconds too,
    // even as ":00". A value at exact midnight gives the date alone.
    if (!useTime || !HasTimePart(value))
        return DateToYmdText(value);
    return FormatStoredDateTime(true, withSeconds, true, value, true);
}

QString DateTimeToStoredTextFull(bool useTime, TDateTime value) { return DateTimeToStoredText(useTime, true, value); }

QString FormatStoredDateTime(bool alwaysTime, bool withSeconds, bool alwaysDate, TDateTime value,
                             bool forceSeconds)
{
    int y, m, d, h, n, s, ms;
    if (value.IsEmpty() || !Split(value, y, m, d, h, n, s, ms))
        return QString();
    // Only hours and minutes are tested, so 00:00:30 also gives the bare date here.
    if (!alwaysTime && h == 0 && n == 0)
        return YmdOf(y, m, d);
    QString r;
    // 30.12.1899 is day 0, the date a value has when it holds only a time: 0.34375 gives "08:15"
    // without alwaysDate and "18991230 08:15" with it.
    if (alwaysDate || !(y == 1899 && m == 12 && d == 30))
        r = YmdOf(y, m, d) + QLatin1Char(' ');
    r += Digits(h, 2) + QLatin1Char(':') + Digits(n, 2);
    // Milliseconds are not written but do count as a reason for seconds: 08:15:00.500 gives
    // "08:15:00" even without forceSeconds.
    if (withSeconds && (forceSeconds || s != 0 || ms != 0))
        r += QLatin1Char(':') + Digits(s, 2);
    return r;
}

// The time is written even at midnight, as in "20240131 00:00:00", so a non-empty result always
// has the same width.
QString DateTimeToYmdHnsText(TDateTime value)
{
    int y, m, d, h, n, s, ms;
    if (value.IsEmpty() || !Split(value, y, m, d, h, n, s, ms))
        return QString();
    return YmdOf(y, m, d) + QLatin1Char(' ') + Digits(h, 2) + QLatin1Char(':') + Digits(n, 2) + QLatin1Char(':')
           + Digits(s, 2);
}

TDateTime ParseStoredDateTime(const QString &text)
{
    if (text.isEmpty())
        return 0;
    TDateTime r;
    if (!ReadStored(text, r))
        throw EConvertError(QStringLiteral("Date and time are written in the wrong format type."));
    return r;
}

QString TimeToHhNnText(bool withSeconds, bool onlyIfNonZero, TDateTime value)
{
    // The whole value is tested, not its time: with onlyIfNonZero a date at midnight still gives
    // "00:00", and only the empty date gives "".
    if (onlyIfNonZero && value.IsEmpty())
        return QString();
    int y, m, d, h, n, s, ms;
    if (!Split(value, y, m, d, h, n, s, ms))
        return QString();
    QString r = Digits(h, 2) + QLatin1Char(':') + Digits(n, 2);
    if (withSeconds)
        r += QLatin1Char(':') + Digits(s, 2);
    return r;
}

TDateTime ParseTimeText(const QString &text)
{
    if (text.isEmpty())
        return 0;
    int h, n, s = 0;
    TDateTime r;
    // Five characters mean no seconds. Any other length must have a digit at position 6, so "08:1"
    // raises although its minutes could be read.
    const bool ok = ReadPart(text, 0, 2, h) && ReadPart(text, 3, 2, n)
                    && (text.size() == 5 || ReadPart(text, 6, 2, s)) && TryEncodeTime(h, n, s, 0, r);
    if (!ok)
        throw EConvertError(QStringLiteral("Time is written in the wrong format type."));
    return r;
}

bool HasTimePart(TDateTime value)
{
    const double v = value.Value();
    return v != 0 && v != std::trunc(v);
}

// Rounds toward zero because the fraction of a negative value is still its time of day: -1.25 is
// 29.12.1899 06:00 and must become -1; rounding down would give the day before.
void TruncateToDate(TDateTime &value)
{
    if (std::isfinite(value.Value()))
        value = TDateTime(std::trunc(value.Value()));
}

int DaysInMonthOf(int year, int month) { return DaysInAMonth(year, month); }

// --- display texts ---

void NormalizeShortDateFormat()
{
    // A reference to the process's settings, so the changes below last after the call and affect
    // all later formatting.
    TFormatSettings &fs = FormatSettings();
    QString format = fs.ShortDateFormat.toUpper();
    // Blanks go only from purely numeric formats: "d. m. yyyy" becomes "D.M.YYYY". Beside day or
    // month names they separate words and stay.
    if (!format.contains(QLatin1String("DDD")) && !format.contains(QLatin1String("MMM")))
        format.remove(QLatin1Char(' '));
    // The first separator character in the format decides; a format with none leaves DateSeparator
    // as it was.
    for (const QChar c : format) {
        if (c == QLatin1Char('/') || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('\\')) {
            if (fs.DateSeparator != c)
                fs.DateSeparator = c;
            break;
        }
    }
    if (fs.ShortDateFormat != format)
        fs.ShortDateFormat = format;
}

QString FourDigitYearDateFormat()
{
    const QString &format = FormatSettings().ShortDateFormat;
    if (format.contains(QLatin1String("YYYY")))
        return format;
    const qsizetype at = format.indexOf(QLatin1String("YY"));
    if (at < 0)
        return QString();
    QString r = format;
    r.replace(at, 2, QStringLiteral("YYYY"));
    return r;
}

QString DateToDisplayText(TDateTime value)
{
    if (value.IsEmpty() || !InCalendar(value))
        return QString();
    const TFormatSettings fs = DisplaySettings();
    return FormatDateTime(fs.ShortDateFormat, value, fs);
}

QString DateTimeToDisplayText(bool alwaysTime, TDateTime value)
{
    if (value.IsEmpty() || !InCalendar(value))
        return QString();
    // A copy of the settings stands for changing and restoring the process's ones.
    const TFormatSettings fs = DisplaySettings();
    // A whole part of 0 means there is no date, so only the time is shown; otherwise 30.12.1899
    // would appear in front of it.
    if (std::trunc(value.Value()) == 0)
        return FormatDateTime(fs.ShortTimeFormat, value, fs);
    // The empty format writes date and time together but omits the time at exact midnight, even
    // when alwaysTime is set.
    if (alwaysTime || HasTimePart(value))
        return FormatDateTime(QString(), value, fs);
    return FormatDateTime(fs.ShortDateFormat, value, fs);
}

// An unreadable text is not turned into "": the EConvertError from ParseStoredDateTime reaches the
// caller.
QString StoredDateTimeToDisplayText(const QString &storedText)
{
    if (storedText.isEmpty())
        return QString();
    return DateTimeToDisplayText(false, ParseStoredDateTime(storedText));
}

bool IsEmptyDateText(const QString &text)
{
    if (text.isEmpty())
        return true;
    // Covers the blank edit with a two-digit and with a four-digit year under the current
    // separator. The two dotted texts count as empty whatever that separator is.
    return text == BlankMask(FormatSettings().ShortDateFormat.toUpper()) || text == BlankMask(FourDigitYearDateFormat())
           || text == QLatin1String("  .  .  ") || text == QLatin1String("  .  .    ");
}

// Each run of one letter becomes a part of fixed width, so "D.M.YYYY" gives "99.99.9999" just as
// "DD.MM.YYYY" does. Characters that are neither D, M, Y nor the current date separator are
// dropped, lower-case letters among them.
QString DateFormatToEditMask(const QString &dateFormat, int kind)
{
    const QChar sep = FormatSettings().DateSeparator;
    switch (kind) {
    case 1:
    case 2: return QStringLiteral("99") + sep + QStringLiteral("9999");
    case 3:
    case 4: return QStringLiteral("9999");
    default: break;
    }
    // Kind 5 gives the letters, so that positions in it are positions in the edit's text.
    const bool letters = kind == 5;
    const bool longYear = dateFormat.contains(QLatin1String("YYYY"));
    QString mask;
    qsizetype i = 0;
    while (i < dateFormat.size()) {
        const QChar c = dateFormat.at(i);
        qsizetype j = i;
        while (j < dateFormat.size() && dateFormat.at(j) == c)
            ++j;
        if (c == sep)
            mask += sep;
        else if (c == QLatin1Char('D'))
            mask += letters ? QLatin1String("DD") : QLatin1String("99");
        else if (c == QLatin1Char('M'))
            mask += letters ? QLatin1String("MM") : QLatin1String("99");
        else if (c == QLatin1Char('Y'))
            mask += longYear ? (letters ? QLatin1String("YYYY") : QLatin1String("9999"))
                             : (letters ? QLatin1String("YY") : QLatin1String("99"));
        i = j;
    }
    return mask;
}

QString DateToEditMaskText(const QString &dateFormat, int kind, TDateTime value)
{
    if (value.IsEmpty())
        return QString();
    int y, m, d;
    DecodeDate(value, y, m, d);
    const QChar sep = FormatSettings().DateSeparator;
    const QString year = QString::number(y).rightJustified(4, QLatin1Char('0'));
    const QString month = QString::number(m).rightJustified(2, QLatin1Char('0'));
    switch (kind) {
    case 1:
    case 2: return month + sep + year;
    case 3:
    case 4: return year;
    default: break;
    }
    // The letters of the mask ("DD.MM.YYYY", "YY-MM-DD") with the parts put in their places.
    QString text = DateFormatToEditMask(dateFormat, 5);
    text.replace(QLatin1String("DD"), QString::number(d).rightJustified(2, QLatin1Char('0')));
    text.replace(QLatin1String("MM"), month);
    // The long year has to be tested first: replacing "YY" inside "YYYY" would match twice and
    // turn 2024 into "2424".
    if (text.contains(QLatin1String("YYYY")))
        text.replace(QLatin1String("YYYY"), year);
    else
        text.replace(QLatin1String("YY"), year.right(2));
    return text;
}

QString TimeToEditMaskText(bool withSeconds, TDateTime value)
{
    // There is no test for the empty date, so 0 comes out as "00:00" and not as "".
    return FormatDateTime(withSeconds ? QStringLiteral("hh:nn:ss") : QStringLiteral("hh:nn"), value);
}

// --- placeholders ---

bool IsDatePlaceholder(const QString &text)
{
    // At least two characters are needed, because a single "§" would pass as both the opening and
    // the closing sign.
    if (text.size() < 2 || text.front() != SectionSign || text.back() != SectionSign)
        return false;
    int offset;
    return FindToken(CutDayOffset(text, offset)) != Token::None;
}

TDateTime EvaluateDatePlaceholder(const QString &text)
{
    int offset;
    const QString token = CutDayOffset(text, offset);
    return DatePlaceholderValue(token, offset);
}

TDateTime DatePlaceholderValue(const QString &token, int offset)
{
    const TDateTime v = TokenValue(FindToken(token));
    // 0 stands for an unknown token, and adding the offset to it would produce a date near 1900. A
    // time token evaluated at exact midnight is also 0 and takes no offset.
    if (v.IsEmpty())
        return 0;
    return TDateTime(v.Value() + offset);
}

bool IsUserPlaceholder(const QString &text) { return text == QStringLiteral("§CUSR§"); }

bool IsFormattedDatePlaceholder(const QString &text)
{
    return text.startsWith(QStringLiteral("§CDT_")) || text.startsWith(QStringLiteral("§FMT_"));
}

QString FormatDatePlaceholder(const QString &text)
{
    // Drops the five-character prefix and the last character: the 14 characters of
    // "§CDT_yyyymmdd§" leave the 8 of "yyyymmdd".
    const QString body = text.size() > 6 ? text.mid(5, text.size() - 6) : QString();
    if (text.startsWith(QStringLiteral("§CDT_")))
        return FormatDateTime(body, Now());
    if (!text.startsWith(QStringLiteral("§FMT_")))
        return text;
    // "CDAYTIME_SEC_hh:nn" is the token "CDAYTIME" with the pattern "SEC_hh:nn": the first "_" divides.
    const qsizetype us = body.indexOf(QLatin1Char('_'));
    const QString token = us < 0 ? body : body.left(us);
    const QString pattern = us < 0 ? QString() : body.mid(us + 1);
    // The section signs are put back because FindToken compares them. The token may carry an
    // offset: "§FMT_CDAY-1_dd.mm§" evaluates "§CDAY-1§" and formats the result with "dd.mm".
    return FormatDateTime(pattern, EvaluateDatePlaceholder(SectionSign + token + SectionSign));
}
