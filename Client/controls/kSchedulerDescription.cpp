// The schedule described in a sentence, and when it runs next.
#include "Client/controls/kSchedulerString.h"

#include "Platform/rtl/Exception.h"
#include "Platform/rtl/FormatSettings.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

TSchedulerNames TSchedulerNames::FromLocale()
{
    TSchedulerNames n;
    const TFormatSettings &fs = FormatSettings();
    // The locale's week begins with Sunday; schedules count from Monday.
    for (size_t i = 0; i < 7; ++i)
        n.DayNames[i] = fs.LongDayNames[(i + 1) % 7];
    n.MonthNames = fs.LongMonthNames;
    n.DayNamesUSA = {QStringLiteral("Monday"), QStringLiteral("Tuesday"), QStringLiteral("Wednesday"),
                     QStringLiteral("Thursday"), QStringLiteral("Friday"), QStringLiteral("Saturday"),
                     QStringLiteral("Sunday")};
    n.MonthNamesUSA = {QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
                       QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
                       QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
                       QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
    return n;
}

bool TSchedulerNames::English(const QString &language) const
{
    return !language.isEmpty() && language != QLatin1String("SVN");
}

const std::array<QString, 7> &TSchedulerNames::Days(const QString &language) const
{
    return English(language) ? DayNamesUSA : DayNames;
}

const std::array<QString, 12> &TSchedulerNames::Months(const QString &language) const
{
    return English(language) ? MonthNamesUSA : MonthNames;
}

namespace {

struct TText
{
    const char16_t *Eng;
    const char16_t *Svn;
    QString In(bool english) const { return QString::fromUtf16(english ? Eng : Svn); }
};

QString RepeatText(const TSchedulerProperties &P, bool english)
{
    static const TText texts[3][2] = {
        {{u"Every minute", u"Vsako minuto"}, {u"Every hour", u"Vsako uro"}},
        {{u"Every X minutes", u"Vsaki dve minuti"}, {u"Every X hours", u"Vsaki dve uri"}},
        {{u"Every X minutes", u"Vsake X minut"}, {u"Every X hours", u"Vsake X ur"}},
    };
    const int row = P.RepeatPeriod == 1 ? 0 : P.RepeatPeriod == 2 ? 1 : 2;
    QString t = texts[row][P.RepeatUnit == 1 ? 1 : 0].In(english);
    const qsizetype x = t.indexOf(QLatin1Char('X'));
    if (x >= 0)
        t.replace(x, 1, QString::number(P.RepeatPeriod));
    return t;
}

QString PeriodText(const TSchedulerProperties &P, bool english)
{
    static const TText texts[5][3] = {
        {{u", every day", u", vsak dan"}, {u", every X days", u", vsaka dva dneva"}, {u", every X days", u", vsake X dni"}},
        {{u", every week", u", vsak teden"}, {u", every X weeks", u", vsaka dva tedna"}, {u", every X weeks", u", vsake X tedne"}},
        {{u", every month", u", vsak mesec"}, {u", every X months", u", vsake dva meseca"}, {u", every X months", u", vsake X mesece"}},
        {{u"", u""}, {u"", u""}, {u"", u""}},
        {{u", every year", u", vsako leto"}, {u", every X years", u", vsake dve leti"}, {u", every X yearss", u", vsake X leta"}},
    };
    const int column = P.Period == 1 ? 0 : P.Period == 2 ? 1 : 2;
    return texts[P.ScheduleType][column].In(english);
}

// The Slovenian ordinal agrees with the weekday: Wednesday, Saturday and Sunday are feminine.
QString SlovenianOrdinal(quint8 whichDay, quint8 weekDay)
{
    static const char16_t *const stems[] = {u" prv", u" drug", u" tretj", u" četrt", u" zadnj"};
    const bool feminine = weekDay == 2 || weekDay == 5 || weekDay == 6;
    return QStringLiteral(", vsak") + (feminine ? QStringLiteral("o") : QString())
           + QString::fromUtf16(stems[whichDay < 5 ? whichDay : 4]) + (feminine ? QStringLiteral("o ") : QStringLiteral("i "));
}

// "v septembru", "v marcu", "v januarju", "v aprilu".
QString SlovenianInMonth(quint8 month, const std::array<QString, 12> &names)
{
    const QString &name = names[month];
    if (month >= 8)
        return QStringLiteral(" v ") + name.left(name.size() - 2) + QStringLiteral("ru");
    if (month == 2)
        return QStringLiteral(" v marcu");
    if (month <= 1)
        return QStringLiteral(" v ") + name + QStringLiteral("ju");
    return QStringLiteral(" v ") + name + QStringLiteral("u");
}

} // namespace

QString SchedulerDescription(const TSchedulerProperties &P, const QString &Language, const TSchedulerNames &names)
{
    const bool english = names.English(Language);
    const std::array<QString, 7> &days = names.Days(Language);
    const std::array<QString, 12> &months = names.Months(Language);
    const QString at = english ? QStringLiteral("At ") : QStringLiteral("Ob ");
    QString t;
    if (P.RepeatTask)
        t = RepeatText(P, english) + (english ? QStringLiteral(", from ") : QStringLiteral(", od "))
            + SchedulerTimeText(P.StartTime) + (english ? QStringLiteral(" till ") : QStringLiteral(" do "))
            + SchedulerTimeText(P.RepeatUntil);
    else if (P.ScheduleType <= 4 && P.ScheduleType != 3)
        t = at + SchedulerTimeText(P.StartTime);
    const QString workDay = english ? QStringLiteral("work day") : QStringLiteral("delovni dan");
    switch (P.ScheduleType) {
    case 0: t += PeriodText(P, english); break;
    case 1: {
        QStringList chosen;
        for (size_t d = 0; d < 7; ++d)
            if (P.Days[d])
                chosen << days[d];
        t += QStringLiteral(", ");
        if (P.OnlyWorkingDays)
            t += english ? QStringLiteral("working days ") : QStringLiteral("delovne dni ");
        t += chosen.join(QStringLiteral(", ")) + PeriodText(P, english);
        break;
    }
    case 2:
        if (P.MonthScheduleType == 0) {
            t += QStringLiteral(", ") + QString::number(P.PartDay) + QLatin1Char('.');
        } else if (P.MonthScheduleType == 1) {
            static const char *const ordinals[] = {", every first ", ", every second ", ", every third ",
                                                   ", every fourth ", ", every last "};
            t += english ? QString::fromLatin1(ordinals[P.WhichDay < 5 ? P.WhichDay : 4])
                         : SlovenianOrdinal(P.WhichDay, P.WeekDay);
            t += P.WeekDay < 7 ? days[P.WeekDay] : workDay;
        } else {
            t += english ? QStringLiteral(" last of the month") : QStringLiteral(" zadnjega v mesecu");
        }
        t += PeriodText(P, english);
        break;
    case 3:
        t = at + SchedulerTimeText(P.StartTime) + (english ? QStringLiteral(" on ") : QStringLiteral(" na "))
            + SchedulerDateText(P.OnceDate);
        break;
    case 4:
        if (P.YearScheduleType == 0) {
            t += (english ? QStringLiteral(", on ") : QStringLiteral(", na ")) + QString::number(P.PartYearDay)
                 + QStringLiteral(". ") + months[P.PartYearMonth < 12 ? P.PartYearMonth : 0];
        } else {
            static const char *const eng[] = {", on first ", ", on second ", ", on third ", ", on fourth ", ", on last "};
            static const char16_t *const svn[] = {u", na prvi ", u", vsak drugi ", u", vsak tretji ", u", vsak četrti ",
                                                  u", vsak zadnji "};
            const quint8 which = P.YearWhichDay < 5 ? P.YearWhichDay : 4;
            t += english ? QString::fromLatin1(eng[which]) : QString::fromUtf16(svn[which]);
            t += P.YearWhichWeekDay == 7   ? workDay
                 : P.YearWhichWeekDay == 8 ? (english ? QStringLiteral("day") : QStringLiteral("dan"))
                                           : days[P.YearWhichWeekDay < 7 ? P.YearWhichWeekDay : 0];
            const quint8 month = P.YearWhichMonth < 12 ? P.YearWhichMonth : 0;
            t += english ? QStringLiteral(" in ") + months[month] : SlovenianInMonth(month, months);
        }
        t += PeriodText(P, english);
        break;
    case 5: t = english ? QStringLiteral("After log on") : QStringLiteral("Ob prijavi v sistem dv"); break;
    default: break;
    }
    if (P.ScheduleType <= 4 && P.ScheduleType != 3) {
        const qsizetype x = t.indexOf(QLatin1Char('X'));
        if (x >= 0)
            t.replace(x, 1, QString::number(P.Period));
        t += (english ? QStringLiteral(", start on ") : QStringLiteral(", začetek ")) + SchedulerDateText(P.StartDate);
        if (!P.EndTime.IsEmpty())
            t += (english ? QStringLiteral(", end on ") : QStringLiteral(", zaključek ")) + SchedulerDateText(P.EndTime)
                 + QLatin1Char(' ') + SchedulerTimeText(P.EndTime);
    }
    return t;
}

namespace {

[[noreturn]] void NoSuchDay() { throw EConvertError(QStringLiteral("Invalid argument to date encode")); }

// The calculation over one schedule: its properties, the clock read once, the working-day callback.
class TNextRun
{
public:
    TNextRun(const TSchedulerProperties &P, const QString &language, const TCheckWorkingDayFunction &check)
        : P(P), language(language), check(check), now(Now()), today(DateOf(now))
    {
        int h = 0, m = 0, s = 0, ms = 0;
        DecodeTime(P.StartTime, h, m, s, ms);
        startTime = EncodeTime(h, m, s, 0);
        workingDays = P.OnlyWorkingDays && check;
    }

    TDateTime Compute(TDateTime lastRun)
    {
        TDateTime start = AtStart(P.StartDate);
        const TDateTime passedIn = lastRun;
        if (lastRun > 0 && start > lastRun)
            lastRun = start;
        if (lastRun == 0) {
            lastRun = now;
            if (now > start)
                start = AtStart(today);
        }
        if (P.ScheduleType == 3)
            return Finish(start > passedIn ? start : TDateTime(), false);
        for (;;) {
            bool runToday = false;
            const TDateTime byType = ByType(lastRun, runToday);
            const TDateTime next = Finish(byType, runToday && P.RepeatTask && lastRun != 0);
            // Runs missed while the client was not there are passed over, so the answer lies ahead. This
            // holds for a schedule with an end as well: read to the letter, the end rule would stop the
            // stepping there and answer a run already in the past.
            if (next > 0 && now > next) {
                lastRun = Skip(next);
                continue;
            }
            return next;
        }
    }

private:
    TDateTime AtStart(TDateTime day) const { return DateOf(day) + startTime; }

    bool Working(TDateTime day) const { return check(language, day); }

    // Steps 5 and 6: a repetition later today, and the end of the schedule.
    TDateTime Finish(TDateTime next, bool repeatToday) const
    {
        if (repeatToday)
            next = RepeatToday(next);
        if (P.EndTime > 0 && next > P.EndTime)
            return 0;
        return next;
    }

    TDateTime RepeatToday(TDateTime next) const
    {
        int h = 0, m = 0, s = 0, ms = 0;
        DecodeTime(P.RepeatUntil, h, m, s, ms);
        const qint64 until = P.RepeatUntil == 0 ? DateTimeToMSecs(today + 1)
                                                : DateTimeToMSecs(today + EncodeTime(h, m, s, 0));
        DecodeTime(P.StartTime, h, m, s, ms);
        const qint64 first = DateTimeToMSecs(today + EncodeTime(h, m, 0, 0));
        const qint64 nowMs = DateTimeToMSecs(now);
        const qint64 step = qint64(P.RepeatPeriod) * (P.RepeatUnit == 1 ? 3600000 : 60000);
        qint64 candidate = first;
        if (candidate <= nowMs && step > 0)
            candidate = first + ((nowMs - first) / step + 1) * step;
        if (candidate <= nowMs)
            return next;
        const TDateTime c = MSecsToDateTime(candidate);
        return next > c && candidate <= until ? c : next;
    }

    TDateTime ByType(TDateTime lastRun, bool &runToday) const
    {
        switch (P.ScheduleType) {
        case 0: {
            runToday = true;
            TDateTime next = AtStart(lastRun);
            return next > lastRun ? next : TDateTime(IncDay(next, P.Period));
        }
        case 1: {
            const TDateTime next = P.Period <= 1 ? WeeklyNext(AtStart(lastRun)) : WeeklyPeriodNext(lastRun);
            const int w = DayOfTheWeek(today);
            runToday = w == DayOfTheWeek(lastRun) && P.Days[size_t(w - 1)];
            return next;
        }
        case 2: {
            runToday = DayOf(today) == DayOf(lastRun);
            const TDateTime last = DateOf(EndOfTheMonth(lastRun));
            if (P.MonthScheduleType == 2 && DateOf(lastRun) < last)
                return last + startTime;
            return MonthRun(DateOf(lastRun), P.Period);
        }
        case 4: return YearRun(YearOf(lastRun) + P.Period);
        default: return 0;
        }
    }

    // The monthly run in the month `months` after the month of day.
    TDateTime MonthRun(TDateTime day, int months) const
    {
        const TDateTime month = IncMonth(StartOfTheMonth(day), months);
        switch (P.MonthScheduleType) {
        case 0: {
            int y = 0, m = 0, d = 0;
            DecodeDate(month, y, m, d);
            return EncodeDate(y, m, std::min<int>(P.PartDay, DaysInAMonth(y, m))) + startTime;
        }
        case 1: return NthDay(month, P.WhichDay + 1, P.WeekDay + 1) + startTime;
        default: return DateOf(EndOfTheMonth(month)) + startTime;
        }
    }

    // The yearly run of the year (of a later year of the rhythm for 29 February).
    TDateTime YearRun(int year) const
    {
        if (P.YearScheduleType == 1)
            return NthDay(EncodeDate(year, P.YearWhichMonth + 1, 1), P.YearWhichDay + 1, P.YearWhichWeekDay + 1)
                   + startTime;
        return YearlyDay(year) + startTime;
    }

    // A yearly day and month in the year or, for 29 February, in the first later year of the schedule's
    // rhythm that has it; a day no year has (31 April) is no date.
    TDateTime YearlyDay(int year) const
    {
        const int month = P.PartYearMonth + 1;
        if (P.PartYearDay > 29 && P.PartYearDay > DaysInAMonth(2000, month))
            NoSuchDay();
        TDateTime d;
        for (int tries = 0; tries < 400 && year <= 9999; ++tries, year += P.Period)
            if (TryEncodeDate(year, month, P.PartYearDay, d))
                return d;
        NoSuchDay();
    }

    // Days from weekday w (1 Monday) to the next selected one; a week when none is.
    int Offset(int w) const
    {
        for (int k = 1; k <= 6; ++k)
            if (P.Days[size_t((w - 1 + k) % 7)])
                return k;
        return 7;
    }

    TDateTime WeeklyNext(TDateTime lastAtStart) const
    {
        TDateTime next = IncDay(lastAtStart, Offset(DayOfTheWeek(lastAtStart)));
        if (!workingDays)
            return next;
        for (int tried = 1; !Working(next); ++tried) {
            if (tried >= 367)
                NoWorkingDay();
            next = IncDay(next, Offset(DayOfTheWeek(next)));
        }
        return next;
    }

    // The first selected weekday (Sunday when none is) of the week that begins Period - 1 weeks after
    // the Monday following the week of day.
    TDateTime FirstOfLaterWeek(TDateTime day) const
    {
        const TDateTime monday = IncDay(DateOf(day), 1 - DayOfTheWeek(day) + 7 * P.Period);
        int first = 6;
        for (int d = 0; d < 7; ++d)
            if (P.Days[size_t(d)]) {
                first = d;
                break;
            }
        return IncDay(monday, first) + startTime;
    }

    TDateTime WeeklyPeriodNext(TDateTime lastRun) const
    {
        TDateTime next = FirstOfLaterWeek(lastRun);
        if (!workingDays)
            return next;
        for (int tried = 1; !Working(next); ++tried) {
            if (tried >= 367)
                NoWorkingDay();
            next = FirstOfLaterWeek(next);
        }
        return next;
    }

    [[noreturn]] static void NoWorkingDay()
    {
        throw Exception(QStringLiteral("A working day could not be found within one year."));
    }

    // The n-th (5: last) day of code c (1-7 a weekday, 8 a working day, 9 any day) of the month of d.
    TDateTime NthDay(TDateTime d, int n, int c) const
    {
        int y = 0, m = 0, day = 0;
        DecodeDate(d, y, m, day);
        const int days = DaysInAMonth(y, m);
        if (c == 8 && !check)
            NoSuchDay();
        if (n >= 5) {
            if (c == 9)
                return EncodeDate(y, m, days);
            for (int i = days; i >= 1; --i) {
                const TDateTime x = EncodeDate(y, m, i);
                if (c == 8 ? Working(x) : DayOfTheWeek(x) == c)
                    return x;
            }
            NoSuchDay();
        }
        if (c == 9)
            return EncodeDate(y, m, n);
        int found = 0;
        for (int i = 1; i <= days; ++i) {
            const TDateTime x = EncodeDate(y, m, i);
            if ((c == 8 ? Working(x) : DayOfTheWeek(x) == c) && ++found == n)
                return x;
        }
        NoSuchDay();
    }

    // The last run before now of the runs that follow next, found without stepping through those in
    // between: from it the calculation goes on exactly as stepping run by run would, including whether
    // the last run fell on today (the repetition within the day). Next itself when no later run is past.
    TDateTime Skip(TDateTime next) const
    {
        switch (P.ScheduleType) {
        case 0:
        case 1: {
            // Daily runs and weekly patterns come round after whole periods of days; with working days a
            // day of the pattern is a run only when it is a working day.
            const int period = P.ScheduleType == 0 ? P.Period : 7 * std::max<int>(1, P.Period);
            const int most = int(std::floor(DateOf(now) - DateOf(next))) / period;
            for (int k = most; k >= 1 && k > most - 8; --k) {
                const TDateTime skipped = IncDay(next, k * period);
                if (skipped < now && (P.ScheduleType == 0 || !workingDays || Working(skipped)))
                    return skipped;
            }
            return next;
        }
        case 2:
        case 4: {
            // Months and years: the run of the latest period on whose run now is already later.
            const int span = P.ScheduleType == 2 ? (YearOf(now) - YearOf(next)) * 12 + MonthOf(now) - MonthOf(next)
                                                 : YearOf(now) - YearOf(next);
            for (int k = span / P.Period; k >= 1; --k) {
                const TDateTime skipped = P.ScheduleType == 2 ? MonthRun(DateOf(next), k * P.Period)
                                                              : YearRun(YearOf(next) + k * P.Period);
                if (skipped < now)
                    return skipped > next ? skipped : next;
            }
            return next;
        }
        default: return next;
        }
    }

    const TSchedulerProperties &P;
    const QString &language;
    const TCheckWorkingDayFunction &check;
    const TDateTime now, today;
    TDateTime startTime;
    bool workingDays = false;
};

} // namespace

TDateTime SchedulerNextRunTime(const TSchedulerProperties &P, const QString &Language, TDateTime LastRun,
                               const TCheckWorkingDayFunction &CheckWorkingDay)
{
    // A period of 0 never reaches a later run; such a schedule has none.
    if (P.Period == 0 || (P.RepeatTask && P.RepeatPeriod == 0))
        return 0;
    return TNextRun(P, Language, CheckWorkingDay).Compute(LastRun);
}

TDateTime SchedulerNextRunTime(const QString &Language, const QString &S, TMaskEdit *Edit, TDateTime LastRun,
                               const TCheckWorkingDayFunction &CheckWorkingDay)
{
    if (S.isEmpty())
        return 0;
    TSchedulerProperties P;
    // A string that does not read gives the run of what it read up to the failure.
    ParseSchedulerString(S, Edit, P, false);
    return SchedulerNextRunTime(P, Language, LastRun, CheckWorkingDay);
}
