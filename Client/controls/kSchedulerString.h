#pragma once

#include "Platform/rtl/DateTime.h"

#include <QString>

#include <array>
#include <functional>

class TMaskEdit;

// The schedule properties a scheduler string holds (the text form of a recurrence rule that schedule
// fields store): when a task runs, at what time, from which day, how often within the day and until when.
struct TSchedulerProperties
{
    quint8 ScheduleType = 0; // 0 daily, 1 weekly, 2 monthly, 3 once, 4 yearly, 5 at log-on
    TDateTime StartTime;     // time of day
    TDateTime StartDate;
    TDateTime EndTime;       // date and time; 0 no end
    quint16 Period = 1;      // every n days, weeks, months or years
    std::array<bool, 7> Days{}; // weekly, Monday first
    TDateTime OnceDate;
    quint8 PartDay = 1;          // monthly type 0: 1-31
    quint8 PartYearDay = 1;      // yearly type 0
    quint8 PartYearMonth = 0;    // yearly type 0: 0-11
    quint8 WhichDay = 0;         // monthly type 1: 0-3 first to fourth, 4 last
    quint8 YearWhichDay = 0;     // yearly type 1: as WhichDay
    quint8 YearWhichWeekDay = 0; // yearly type 1: 0-6 Monday to Sunday, 7 working day, 8 any day
    quint8 YearWhichMonth = 0;   // yearly type 1: 0-11
    quint8 WeekDay = 0;          // monthly type 1: 0-6 Monday to Sunday, 7 working day
    quint8 MonthScheduleType = 0; // 0 day number, 1 n-th weekday, 2 last day of the month
    quint8 YearScheduleType = 0;  // 0 day and month, 1 n-th weekday of a month
    bool RepeatTask = false;
    bool OnlyWorkingDays = false;
    quint16 RepeatPeriod = 0;
    quint8 RepeatUnit = 0; // 0 minutes, 1 hours
    TDateTime RepeatUntil; // time of day

    bool operator==(const TSchedulerProperties &) const = default;
};

// Reads S into P. On failure gives false with the reason in failure; the properties read so far keep
// their new values, the others the defaults (the yearly ones keep theirs unless S is yearly).
bool ReadSchedulerString(const QString &S, TSchedulerProperties &P, QString &failure);
// The same; on failure with ShowMessage it shows "Invalid scheduler string: " and the reason and puts
// the focus into Edit when one is given.
bool ParseSchedulerString(const QString &S, TMaskEdit *Edit, TSchedulerProperties &P, bool ShowMessage);
// The string of the properties; "" for a ScheduleType above 5.
QString BuildSchedulerString(const TSchedulerProperties &P);

// Day and month names for the descriptions: the user's locale (Monday first) and the fixed English ones.
struct TSchedulerNames
{
    std::array<QString, 7> DayNames, DayNamesUSA;
    std::array<QString, 12> MonthNames, MonthNamesUSA;
    // From the current format settings.
    static TSchedulerNames FromLocale();
    // English unless the language is empty or "SVN".
    bool English(const QString &language) const;
    const std::array<QString, 7> &Days(const QString &language) const;
    const std::array<QString, 12> &Months(const QString &language) const;
};

// The schedule as one sentence in Slovenian (Language "" or "SVN") or English.
QString SchedulerDescription(const TSchedulerProperties &P, const QString &Language, const TSchedulerNames &names);

// Whether a day is a working day, for a language.
using TCheckWorkingDayFunction = std::function<bool(const QString &language, TDateTime day)>;

// When the schedule S runs next after LastRun (0: it never ran); 0 when it does not run again or S is
// empty. Raises an Exception when a day the schedule needs cannot exist (a working day without the
// callback, a day its month lacks in every year) or no working day lies within a year.
TDateTime SchedulerNextRunTime(const QString &Language, const QString &S, TMaskEdit *Edit, TDateTime LastRun,
                               const TCheckWorkingDayFunction &CheckWorkingDay);
TDateTime SchedulerNextRunTime(const TSchedulerProperties &P, const QString &Language, TDateTime LastRun,
                               const TCheckWorkingDayFunction &CheckWorkingDay);

// Times and dates as the string and the descriptions write them, whatever the locale says.
QString SchedulerTimeText(TDateTime t);     // HH:MM:SS
QString SchedulerDateText(TDateTime d);     // DD.MM.YYYY
// A time "h:mm", "hh:mm" or "hh:mm:ss" (blanks around it ignored); false when it is not one.
bool ReadSchedulerTime(const QString &text, TDateTime &time);
