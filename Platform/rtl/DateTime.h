#pragma once

#include <QtGlobal>

#include <functional>

class QDate;
class QDateTime;
class QTime;

// A point in time as the server and the data packets carry it: days since 30.12.1899 as a double, the fraction being
// the time of day. Before that day the whole part counts back while the fraction still runs forward
// (-1.25 is 29.12.1899 06:00). 0 is the empty date.
class TDateTime
{
public:
    constexpr TDateTime(double value = 0) : val(value) {}
    constexpr operator double() const { return val; }
    constexpr double Value() const { return val; }
    constexpr bool IsEmpty() const { return val == 0; }

private:
    double val;
};

constexpr double MSecsPerDay = 86400000.0;
constexpr double OneHour = 1.0 / 24;
constexpr double OneMinute = 1.0 / (24 * 60);
constexpr double OneSecond = 1.0 / (24 * 60 * 60);
constexpr double OneMillisecond = 1.0 / MSecsPerDay;

// Day number of 30.12.1899 counted from 1.1.0001 as day 1: the offset between TDateTime and time stamps.
constexpr int DateDelta = 693594;

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);
int DaysInAYear(int year);

bool TryEncodeDate(int year, int month, int day, TDateTime &result);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime &result);
// Throw EConvertError on values out of range.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec, TDateTime &result);

void DecodeDate(TDateTime dt, int &year, int &month, int &day);
void DecodeTime(TDateTime dt, int &hour, int &min, int &sec, int &msec);
void DecodeDateTime(TDateTime dt, int &year, int &month, int &day, int &hour, int &min, int &sec, int &msec);
// Decodes and also tells the day of the week (1 = Sunday).
bool DecodeDateFully(TDateTime dt, int &year, int &month, int &day, int &dow);

// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime dt);
// ISO: 1 = Monday ... 7 = Sunday.
int DayOfTheWeek(TDateTime dt);
int YearOf(TDateTime dt);
int MonthOf(TDateTime dt);
int DayOf(TDateTime dt);
int HourOf(TDateTime dt);
int MinuteOf(TDateTime dt);
int SecondOf(TDateTime dt);
int MilliSecondOf(TDateTime dt);
int DayOfTheYear(TDateTime dt);

TDateTime DateOf(TDateTime dt);  // time part removed
TDateTime TimeOf(TDateTime dt);  // date part removed
// Keeps the time of day; the day is clipped to the last of the target month.
TDateTime IncMonth(TDateTime dt, int months = 1);
TDateTime IncYear(TDateTime dt, int years = 1);
TDateTime IncDay(TDateTime dt, int days = 1);
TDateTime IncHour(TDateTime dt, qint64 hours = 1);
TDateTime IncMinute(TDateTime dt, qint64 minutes = 1);
TDateTime IncSecond(TDateTime dt, qint64 seconds = 1);
TDateTime IncMilliSecond(TDateTime dt, qint64 msecs = 1);
// Whole days between two moments, ignoring sign.
int DaysBetween(TDateTime a, TDateTime b);
TDateTime StartOfTheMonth(TDateTime dt);
TDateTime EndOfTheMonth(TDateTime dt); // last day, 23:59:59.999
TDateTime StartOfTheYear(TDateTime dt);
TDateTime EndOfTheYear(TDateTime dt);
bool SameDate(TDateTime a, TDateTime b);

// Milliseconds since 1.1.0001 as one number; the basis of exact comparison and arithmetic.
qint64 DateTimeToMSecs(TDateTime dt);
TDateTime MSecsToDateTime(qint64 msecs);
// Whole-day and millisecond parts, the form binary data packets store date-time fields in.
struct TTimeStamp
{
    int Time = 0; // milliseconds since midnight
    int Date = 0; // days since 1.1.0001 plus one
};
TTimeStamp DateTimeToTimeStamp(TDateTime dt);
TDateTime TimeStampToDateTime(const TTimeStamp &ts);

// Conversions to Qt, in local time without a zone. The empty date gives an invalid QDateTime.
QDateTime DateTimeToQDateTime(TDateTime dt);
TDateTime QDateTimeToDateTime(const QDateTime &dt); // invalid gives 0
QDate DateTimeToQDate(TDateTime dt);
TDateTime QDateToDateTime(const QDate &d);
QTime DateTimeToQTime(TDateTime dt);
TDateTime QTimeToDateTime(const QTime &t);

// The clock. Tests fix it with SetClock; an empty function restores the system clock.
TDateTime Now();
TDateTime Date();
TDateTime Time();
void SetClock(std::function<TDateTime()> clock);
