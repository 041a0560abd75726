/*
 * Converts between calendar fields, Qt's date types and TDateTime, a count of days whose fraction
 * is the time of day. Decoding goes through DateTimeToTimeStamp, which rounds to whole
 * milliseconds and splits them into a day number and a time; encoding builds the day number and
 * shifts it by DateDelta. For negative values the fraction still counts forward by its size, so
 * -1.25 is 06:00 on day -1, and code that joins a date and a time must look at the sign. The
 * current time comes from the system or from a clock set by SetClock.
 */
#include "Platform/rtl/DateTime.h"

#include "Platform/rtl/Exception.h"

#include <QDateTime>

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace {

// Days of the year before each month, with the leap year row second. Column 0 is a filler so that
// months index directly.
const int DaysBeforeMonth[2][13] = {
    {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
};

// Days from 1.1.0001 (day 1) to the given date.
qint64 DayNumber(int year, int month, int day)
{
    const qint64 y = year - 1;
    // For 30.12.1899, y is 1898: 692770 days, 460 leap days, 334 days before December and 30 give
    // 693594.
    return y * 365 + y / 4 - y / 100 + y / 400 + DaysBeforeMonth[IsLeapYear(year)][month] + day;
}

// The inverse of DayNumber.
void FromDayNumber(qint64 n, int &year, int &month, int &day)
{
    // Counting in 400-, 100-, 4- and 1-year cycles from 1.1.0001.
    qint64 d = n - 1;
    const qint64 cycles400 = d / 146097;
    d %= 146097;
    qint64 cycles100 = d / 36524;
    // The last day of a 400-year cycle is the extra leap day: 146096 / 36524 gives 4, which would
    // name a year too many. Held at 3, the remainder leads to 31 December of year 400. The limit
    // on years below does the same for four-year cycles.
    if (cycles100 == 4)
        cycles100 = 3;
    d -= cycles100 * 36524;
    const qint64 cycles4 = d / 1461;
    d %= 1461;
    qint64 years = d / 365;
    if (years == 4)
        years = 3;
    d -= years * 365;
    year = int(cycles400 * 400 + cycles100 * 100 + cycles4 * 4 + years + 1);
    const bool leap = IsLeapYear(year);
    month = 1;
    while (month < 12 && d >= DaysBeforeMonth[leap][month + 1])
        ++month;
    day = int(d - DaysBeforeMonth[leap][month] + 1);
}

// Guards clockOverride and also the cached time-zone offset inside Now.
std::mutex clockLock;
std::function<TDateTime()> clockOverride;

} // namespace

bool IsLeapYear(int year) { return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0); }

int DaysInAMonth(int year, int month)
{
    static const int days[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month];
}

int DaysInAYear(int year) { return IsLeapYear(year) ? 366 : 365; }

bool TryEncodeDate(int year, int month, int day, TDateTime &result)
{
    // The month is checked before the day, whose limit depends on it. On failure result keeps its
    // value, as in TryEncodeTime.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
        return false;
    result = TDateTime(double(DayNumber(year, month, day) - DateDelta));
    return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime &result)
{
    if (hour < 0 || hour >= 24 || min < 0 || min >= 60 || sec < 0 || sec >= 60 || msec < 0 || msec >= 1000)
        return false;
    result = TDateTime((hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / MSecsPerDay);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return r;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime r;
    if (!TryEncodeTime(hour, min, sec, msec, r))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return r;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec, TDateTime &result)
{
    TDateTime d, t;
    if (!TryEncodeDate(year, month, day, d) || !TryEncodeTime(hour, min, sec, msec, t))
        return false;
    // Before the epoch the fraction still counts forward from midnight.
    result = TDateTime(d >= 0 ? d + t : d - t);
    return true;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec)
{
    TDateTime r;
    if (!TryEncodeDateTime(year, month, day, hour, min, sec, msec, r))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return r;
}

TTimeStamp DateTimeToTimeStamp(TDateTime dt)
{
    // Rounding the whole value to milliseconds first keeps 23:59:59.9996 from showing as 24:00.
    // Outside 1.1.0001 .. 31.12.9999 (or NaN) no day exists; such a value comes only from damaged data.
    if (!(dt.Value() > -693594.0 && dt.Value() < 2958466.0))
        throw EConvertError(QStringLiteral("Invalid date value %1").arg(dt.Value()));
    const double ms = std::round(dt.Value() * MSecsPerDay);
    const qint64 whole = qint64(ms);
    TTimeStamp ts;
    // Division cuts toward zero and the time takes the absolute remainder: -1.25 is -108000000 ms,
    // giving day -1 and 21600000 ms, which is 06:00.
    const qint64 days = whole / qint64(MSecsPerDay);
    ts.Date = int(DateDelta + days);
    ts.Time = int(std::llabs(whole) % qint64(MSecsPerDay));
    return ts;
}

TDateTime TimeStampToDateTime(const TTimeStamp &ts)
{
    const double days = ts.Date - DateDelta;
    const double frac = ts.Time / MSecsPerDay;
    return TDateTime(days < 0 ? days - frac : days + frac);
}

void DecodeDate(TDateTime dt, int &year, int &month, int &day)
{
    const TTimeStamp ts = DateTimeToTimeStamp(dt);
    // No calendar date exists here, so all three fields are 0; callers that index by month have to
    // allow for that.
    if (ts.Date <= 0) {
        year = month = day = 0;
        return;
    }
    FromDayNumber(ts.Date, year, month, day);
}

void DecodeTime(TDateTime dt, int &hour, int &min, int &sec, int &msec)
{
    int t = DateTimeToTimeStamp(dt).Time;
    hour = t / 3600000;
    t %= 3600000;
    min = t / 60000;
    t %= 60000;
    sec = t / 1000;
    msec = t % 1000;
}

void DecodeDateTime(TDateTime dt, int &year, int &month, int &day, int &hour, int &min, int &sec, int &msec)
{
    DecodeDate(dt, year, month, day);
    DecodeTime(dt, hour, min, sec, msec);
}

// The return value tells whether the year is a leap year, not whether decoding succeeded.
bool DecodeDateFully(TDateTime dt, int &year, int &month, int &day, int &dow)
{
    DecodeDate(dt, year, month, day);
    dow = DayOfWeek(dt);
    return IsLeapYear(year);
}

int DayOfWeek(TDateTime dt)
{
    const int date = DateTimeToTimeStamp(dt).Date;
    // Day 1 was a Monday and gives 2, so Sunday is 1 and Saturday 7.
    return date % 7 + 1;
}

int DayOfTheWeek(TDateTime dt)
{
    const int dow = DayOfWeek(dt);
    // Renumbers to Monday 1 through Sunday 7.
    return dow == 1 ? 7 : dow - 1;
}

int YearOf(TDateTime dt) { int y, m, d; DecodeDate(dt, y, m, d); return y; }
int MonthOf(TDateTime dt) { int y, m, d; DecodeDate(dt, y, m, d); return m; }
int DayOf(TDateTime dt) { int y, m, d; DecodeDate(dt, y, m, d); return d; }
int HourOf(TDateTime dt) { int h, n, s, z; DecodeTime(dt, h, n, s, z); return h; }
int MinuteOf(TDateTime dt) { int h, n, s, z; DecodeTime(dt, h, n, s, z); return n; }
int SecondOf(TDateTime dt) { int h, n, s, z; DecodeTime(dt, h, n, s, z); return s; }
int MilliSecondOf(TDateTime dt) { int h, n, s, z; DecodeTime(dt, h, n, s, z); return z; }

int DayOfTheYear(TDateTime dt)
{
    int y, m, d;
    DecodeDate(dt, y, m, d);
    return DaysBeforeMonth[IsLeapYear(y)][m] + d;
}

// Cutting toward zero keeps the day for negative values too: -1.25 gives -1, where rounding down
// would give the day before.
TDateTime DateOf(TDateTime dt) { return TDateTime(std::trunc(dt.Value())); }

TDateTime TimeOf(TDateTime dt) { return TDateTime(std::fabs(dt.Value() - std::trunc(dt.Value()))); }

// The date must be a whole day; only the time of day is taken from source.
static TDateTime WithTimeOf(TDateTime date, TDateTime source)
{
    const double frac = std::fabs(source.Value() - std::trunc(source.Value()));
    return TDateTime(date < 0 ? date - frac : date + frac);
}

TDateTime IncMonth(TDateTime dt, int months)
{
    int y, m, d;
    DecodeDate(dt, y, m, d);
    // Months are counted from zero so that division carries the year: December 2025 plus one is
    // 24312, which gives 2026 and month 1.
    qint64 total = qint64(y) * 12 + (m - 1) + months;
    y = int(total / 12);
    m = int(total % 12) + 1;
    // 31 January plus one month becomes the last day of February. A result outside years 1 to 9999
    // makes EncodeDate throw.
    d = std::min(d, DaysInAMonth(y, m));
    return WithTimeOf(EncodeDate(y, m, d), dt);
}

TDateTime IncYear(TDateTime dt, int years) { return IncMonth(dt, years * 12); }

// These steps add whole milliseconds on a line without the sign rule, so crossing midnight or day
// 0 needs no special case.
TDateTime IncDay(TDateTime dt, int days) { return MSecsToDateTime(DateTimeToMSecs(dt) + qint64(days) * 86400000); }
TDateTime IncHour(TDateTime dt, qint64 hours) { return MSecsToDateTime(DateTimeToMSecs(dt) + hours * 3600000); }
TDateTime IncMinute(TDateTime dt, qint64 minutes) { return MSecsToDateTime(DateTimeToMSecs(dt) + minutes * 60000); }
TDateTime IncSecond(TDateTime dt, qint64 seconds) { return MSecsToDateTime(DateTimeToMSecs(dt) + seconds * 1000); }
TDateTime IncMilliSecond(TDateTime dt, qint64 msecs) { return MSecsToDateTime(DateTimeToMSecs(dt) + msecs); }

int DaysBetween(TDateTime a, TDateTime b)
{
    const qint64 diff = std::llabs(DateTimeToMSecs(a) - DateTimeToMSecs(b));
    // Counts full 24-hour spans, not calendar days: 23:00 to 01:00 the next morning is 0.
    return int(diff / 86400000);
}

TDateTime StartOfTheMonth(TDateTime dt)
{
    int y, m, d;
    DecodeDate(dt, y, m, d);
    return EncodeDate(y, m, 1);
}

TDateTime EndOfTheMonth(TDateTime dt)
{
    int y, m, d;
    DecodeDate(dt, y, m, d);
    return EncodeDateTime(y, m, DaysInAMonth(y, m), 23, 59, 59, 999);
}

TDateTime StartOfTheYear(TDateTime dt) { return EncodeDate(YearOf(dt), 1, 1); }

TDateTime EndOfTheYear(TDateTime dt) { return EncodeDateTime(YearOf(dt), 12, 31, 23, 59, 59, 999); }

// Compares after rounding to milliseconds, so 23:59:59.9996 already belongs to the next day.
bool SameDate(TDateTime a, TDateTime b) { return DateTimeToTimeStamp(a).Date == DateTimeToTimeStamp(b).Date; }

qint64 DateTimeToMSecs(TDateTime dt)
{
    const TTimeStamp ts = DateTimeToTimeStamp(dt);
    return qint64(ts.Date) * 86400000 + ts.Time;
}

TDateTime MSecsToDateTime(qint64 msecs)
{
    TTimeStamp ts;
    ts.Date = int(msecs / 86400000);
    ts.Time = int(msecs % 86400000);
    return TimeStampToDateTime(ts);
}

QDateTime DateTimeToQDateTime(TDateTime dt)
{
    if (dt.IsEmpty())
        return QDateTime();
    return QDateTime(DateTimeToQDate(dt), DateTimeToQTime(dt));
}

TDateTime QDateTimeToDateTime(const QDateTime &dt)
{
    if (!dt.isValid())
        return TDateTime();
    const TDateTime d = QDateToDateTime(dt.date());
    return WithTimeOf(d, QTimeToDateTime(dt.time()));
}

QDate DateTimeToQDate(TDateTime dt)
{
    int y, m, d;
    DecodeDate(dt, y, m, d);
    return QDate(y, m, d);
}

TDateTime QDateToDateTime(const QDate &d)
{
    TDateTime r;
    // QDate also holds years outside 1 to 9999; these give a default TDateTime just as an invalid
    // date does.
    if (!d.isValid() || !TryEncodeDate(d.year(), d.month(), d.day(), r))
        return TDateTime();
    return r;
}

QTime DateTimeToQTime(TDateTime dt)
{
    int h, n, s, z;
    DecodeTime(dt, h, n, s, z);
    return QTime(h, n, s, z);
}

TDateTime QTimeToDateTime(const QTime &t)
{
    if (!t.isValid())
        return TDateTime();
    return EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}

TDateTime Now()
{
    std::lock_guard<std::mutex> g(clockLock);
    // The replacement clock runs while the lock is held, so it must not call Now or SetClock
    // itself.
    if (clockOverride)
        return clockOverride();
    // The local time's offset costs a look at the time-zone file on every call; grid hints and conditions
    // read the date per cell, so the offset is asked again once a second.
    static qint64 offsetReadAt = 0;
    static qint64 utcOffsetMs = 0;
    const qint64 utc = QDateTime::currentMSecsSinceEpoch();
    // A system clock set back also forces a fresh offset; otherwise the old one would stay until
    // the time caught up.
    if (offsetReadAt == 0 || utc - offsetReadAt >= 1000 || utc < offsetReadAt) {
        utcOffsetMs = qint64(QDateTime::fromMSecsSinceEpoch(utc).offsetFromUtc()) * 1000;
        offsetReadAt = utc;
    }
    // Adding the offset and reading the sum as UTC yields local wall-clock fields without another
    // zone lookup.
    return QDateTimeToDateTime(QDateTime::fromMSecsSinceEpoch(utc + utcOffsetMs, Qt::UTC));
}

// Date and Time each read the clock. Code that needs both should split a single Now, or midnight
// may fall between the calls.
TDateTime Date() { return DateOf(Now()); }

TDateTime Time() { return TimeOf(Now()); }

// An empty function brings back the system clock.
void SetClock(std::function<TDateTime()> clock)
{
    std::lock_guard<std::mutex> g(clockLock);
    clockOverride = std::move(clock);
}
