// Reading and writing scheduler strings. The first part (type, period, start time and date, the monthly or
// yearly day) is positional; "-WD", "-WWD", "-R" and "-ET" are found anywhere in the string.
#include "Client/controls/kSchedulerString.h"

#include "Platform/rtl/Exception.h"
#include "Platform/ui/DialogService.h"
#include "Platform/ui/ExitVeto.h"
#include "Platform/ui/MaskEdit.h"

#include <limits>

namespace {

// A reading that stops: the reason is the text the user sees after "Invalid scheduler string: ".
struct TReadFailure
{
    QString Text;
};

[[noreturn]] void Fail(const char *text) { throw TReadFailure{QString::fromLatin1(text)}; }

bool IsWhite(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

QString Two(int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); }

// The string with positions counted from 1, as the format describes them; outside it every character is
// the null character, so that a short string fails its checks instead of reading past its end.
class TSchedulerText
{
public:
    explicit TSchedulerText(const QString &s) : s(s) {}
    QChar At(int pos) const { return pos >= 1 && pos <= s.size() ? s[pos - 1] : QChar(); }
    QString Mid(int pos, int n) const { return pos >= 1 && pos <= s.size() ? s.mid(pos - 1, n) : QString(); }
    bool DigitAt(int pos) const { return At(pos).isDigit() && At(pos).unicode() < 128; }
    // The number token at pos runs to the next white space or the end; gives the position after it.
    QString Token(int pos, int &end) const
    {
        end = pos;
        while (end <= s.size() && !IsWhite(At(end)))
            ++end;
        return Mid(pos, end - pos);
    }
    // 1-based position of the switch, 0 when absent.
    int Find(const char *sw) const { return int(s.indexOf(QLatin1String(sw))) + 1; }
    int Size() const { return int(s.size()); }

private:
    const QString &s;
};

// A required number: the system's conversion message when it does not read or does not fit.
template <typename T>
T Number(const QString &token)
{
    bool ok = false;
    const qulonglong v = token.toULongLong(&ok);
    if (!ok || token.startsWith(QLatin1Char('+')) || v > std::numeric_limits<T>::max())
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(token));
    return T(v);
}

// A one-based digit (a weekday, an ordinal), stored zero-based.
quint8 Digit(const TSchedulerText &t, int pos)
{
    if (!t.DigitAt(pos))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(t.At(pos)));
    return quint8(t.At(pos).digitValue());
}

// A value outside what the description and the next run can name (a 13th month, a day 0) is refused as a
// wrong day part rather than stored.
quint8 OneBased(quint8 v, int max)
{
    if (v < 1 || v > max)
        Fail("Wrong monthly schedule.");
    return quint8(v - 1);
}

// hh:mm or hh:mm:ss at pos (8 characters when the sixth is ":").
bool TimeAt(const TSchedulerText &t, int pos, TDateTime &time)
{
    const int n = t.At(pos + 5) == QLatin1Char(':') ? 8 : 5;
    return ReadSchedulerTime(t.Mid(pos, n), time);
}

bool DateText(const QString &s, TDateTime &date)
{
    if (s.size() != 8)
        return false;
    for (QChar c : s)
        if (!c.isDigit() || c.unicode() >= 128)
            return false;
    return TryEncodeDate(s.left(4).toInt(), s.mid(4, 2).toInt(), s.mid(6, 2).toInt(), date);
}

void ReadSchedulerStringOrFail(const QString &S, TSchedulerProperties &P)
{
    P.StartTime = P.StartDate = P.OnceDate = P.EndTime = P.RepeatUntil = TDateTime();
    P.ScheduleType = 0;
    P.Period = 1;
    P.Days = {};
    P.PartDay = 1;
    P.WhichDay = P.WeekDay = P.MonthScheduleType = 0;
    P.RepeatPeriod = 0;
    P.RepeatUnit = 0;
    P.RepeatTask = P.OnlyWorkingDays = false;
    if (S.isEmpty())
        return;
    const TSchedulerText t(S);
    const QChar kind = t.At(2);
    int q = 0; // where the switch after the start part begins
    if (t.At(1) == QLatin1Char('-') && QStringLiteral("DMOWY").contains(kind) && !kind.isNull()) {
        int p = 3;
        if (kind != QLatin1Char('O')) {
            if (!t.DigitAt(4))
                Fail("Period is missing.");
            // A period of 0 is kept as it stands: such a schedule reads, describes itself and has no next run.
            P.Period = Number<quint16>(t.Token(4, p));
        }
        if (t.Mid(p + 1, 2) != QLatin1String("-S"))
            Fail("Start time is missing.");
        const int time = p + 4;
        if (!TimeAt(t, time, P.StartTime))
            Fail("Wrong start time.");
        q = time + (t.At(time + 5) == QLatin1Char(':') ? 8 : 5) + 1;
        if (t.Mid(q, 3) == QLatin1String("-SD")) {
            if (!DateText(t.Mid(q + 4, 8), P.StartDate))
                Fail("Wrong start date.");
            q += 13;
        } else {
            P.StartDate = Date();
        }
    }
    if (t.At(1) != QLatin1Char('-'))
        Fail("Invalid scheduler string at type of repeating.");
    int end = 0;
    switch (kind.unicode()) {
    case 'D': P.ScheduleType = 0; break;
    case 'L': P.ScheduleType = 5; break;
    case 'M':
        P.ScheduleType = 2;
        if (t.At(q) != QLatin1Char('-'))
            Fail("Invalid scheduler string at type of month repeating.");
        switch (t.At(q + 1).unicode()) {
        case 'E':
            P.MonthScheduleType = 1;
            P.WhichDay = OneBased(Digit(t, q + 3), 5);
            P.WeekDay = OneBased(Digit(t, q + 5), 8);
            break;
        case 'L': P.MonthScheduleType = 2; break;
        case 'P':
            P.MonthScheduleType = 0;
            P.PartDay = quint8(OneBased(Number<quint8>(t.Token(q + 3, end)), 31) + 1);
            break;
        default: Fail("Wrong monthly schedule.");
        }
        break;
    case 'O':
        P.ScheduleType = 3;
        P.OnceDate = P.StartDate;
        break;
    case 'W': {
        P.ScheduleType = 1;
        int at = t.Find("-WD");
        int from = at + 4;
        if (!at) {
            at = t.Find("-WWD");
            from = at + 5;
            P.OnlyWorkingDays = at != 0;
        }
        // Digits outside 1 to 7 name no weekday and are passed over.
        for (int i = from; at && t.DigitAt(i); ++i) {
            const int d = t.At(i).digitValue();
            if (d >= 1 && d <= 7)
                P.Days[size_t(d - 1)] = true;
        }
        break;
    }
    case 'Y':
        P.ScheduleType = 4;
        if (t.At(q) != QLatin1Char('-'))
            Fail("Invalid scheduler string at type of year repeating.");
        switch (t.At(q + 1).unicode()) {
        case 'E':
            P.YearScheduleType = 1;
            P.YearWhichDay = OneBased(Digit(t, q + 3), 5);
            P.YearWhichWeekDay = OneBased(Digit(t, q + 5), 9);
            P.YearWhichMonth = OneBased(Number<quint8>(t.Token(q + 7, end)), 12);
            break;
        case 'P':
            P.YearScheduleType = 0;
            P.PartYearDay = quint8(OneBased(Number<quint8>(t.Token(q + 3, end)), 31) + 1);
            P.PartYearMonth = OneBased(Number<quint8>(t.Token(end + 1, end)), 12);
            break;
        default: Fail("Wrong monthly schedule.");
        }
        break;
    default: Fail("Missing repeating type.");
    }
    if (const int r = t.Find("-R")) {
        bool ok = false;
        const QString token = t.Token(r + 3, end);
        const uint period = token.toUInt(&ok);
        P.RepeatTask = true;
        // A period that is not a number repeats every 0 units, which the next run refuses to compute.
        P.RepeatPeriod = ok && period <= std::numeric_limits<quint16>::max() ? quint16(period) : 0;
        int u = end;
        while (IsWhite(t.At(u)))
            ++u;
        if (t.At(u) == QLatin1Char('H'))
            P.RepeatUnit = 1;
        else if (t.At(u) == QLatin1Char('N'))
            P.RepeatUnit = 0;
        else
            Fail("Repeating unit is missing.");
        if (t.Mid(u + 2, 2) == QLatin1String("-U")) {
            // An unreadable end of the repetition is the earliest moment there is: the repetition ends at
            // once, and the rest of the string still reads.
            if (!TimeAt(t, u + 5, P.RepeatUntil))
                P.RepeatUntil = EncodeDate(100, 1, 1);
        } else {
            P.RepeatUntil = EncodeDateTime(9999, 12, 31, 23, 59, 59, 999);
        }
    }
    if (const int e = t.Find("-ET")) {
        const QString v = t.Mid(e + 4, 17);
        TDateTime date, time;
        if (v.size() != 17 || v[8] != QLatin1Char(' ') || !DateText(v.left(8), date)
            || !ReadSchedulerTime(v.mid(9), time))
            Fail("Wrong end date.");
        P.EndTime = EncodeDateTime(YearOf(date), MonthOf(date), DayOf(date), HourOf(time), MinuteOf(time),
                                   SecondOf(time), 0);
    }
}

} // namespace

bool ReadSchedulerTime(const QString &text, TDateTime &time)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    int v[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        if (part.isEmpty() || part.size() > 2 || (i > 0 && part.size() != 2))
            return false;
        for (QChar c : part)
            if (!c.isDigit() || c.unicode() >= 128)
                return false;
        v[i] = part.toInt();
    }
    return TryEncodeTime(v[0], v[1], v[2], 0, time);
}

bool ReadSchedulerString(const QString &S, TSchedulerProperties &P, QString &failure)
{
    failure.clear();
    try {
        ReadSchedulerStringOrFail(S, P);
        return true;
    } catch (const TReadFailure &f) {
        failure = f.Text;
    } catch (const EConvertError &e) {
        failure = e.Message();
    }
    return false;
}

bool ParseSchedulerString(const QString &S, TMaskEdit *Edit, TSchedulerProperties &P, bool ShowMessage)
{
    QString failure;
    if (ReadSchedulerString(S, P, failure))
        return true;
    if (ShowMessage) {
        TMessageBoxRequest box;
        box.Owner = Edit ? Edit->window() : nullptr;
        box.Caption = QStringLiteral("Information");
        box.Text = QStringLiteral("Invalid scheduler string: ") + failure;
        box.Flags = MB_OK | MB_ICONINFORMATION;
        Dialogs().MessageBox(box);
        if (Edit)
            SetFocusUnchecked(Edit);
    }
    return false;
}

QString SchedulerTimeText(TDateTime t)
{
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(t, h, m, s, ms);
    return Two(h) + QLatin1Char(':') + Two(m) + QLatin1Char(':') + Two(s);
}

QString SchedulerDateText(TDateTime d)
{
    int y = 0, m = 0, day = 0;
    DecodeDate(d, y, m, day);
    return Two(day) + QLatin1Char('.') + Two(m) + QLatin1Char('.') + QString::number(y).rightJustified(4, QLatin1Char('0'));
}

namespace {

QString StoredDate(TDateTime d)
{
    int y = 0, m = 0, day = 0;
    DecodeDate(d, y, m, day);
    return QString::number(y).rightJustified(4, QLatin1Char('0')) + Two(m) + Two(day);
}

} // namespace

QString BuildSchedulerString(const TSchedulerProperties &P)
{
    static const char *const opening[] = {"-D ", "-W ", "-M ", "", "-Y "};
    QString s;
    switch (P.ScheduleType) {
    case 0:
    case 1:
    case 2:
    case 4:
        s = QLatin1String(opening[P.ScheduleType]) + QString::number(P.Period) + QStringLiteral(" -S ")
            + SchedulerTimeText(P.StartTime) + QStringLiteral(" -SD ") + StoredDate(P.StartDate);
        break;
    case 3:
        s = QStringLiteral("-O -S ") + SchedulerTimeText(P.StartTime) + QStringLiteral(" -SD ") + StoredDate(P.OnceDate);
        break;
    case 5: s = QStringLiteral("-L"); break;
    default: return QString();
    }
    if (P.ScheduleType == 1) {
        s += P.OnlyWorkingDays ? QStringLiteral(" -WWD ") : QStringLiteral(" -WD ");
        for (int d = 0; d < 7; ++d)
            if (P.Days[size_t(d)])
                s += QString::number(d + 1);
    } else if (P.ScheduleType == 2) {
        if (P.MonthScheduleType == 0)
            s += QStringLiteral(" -P ") + QString::number(P.PartDay);
        else if (P.MonthScheduleType == 1)
            s += QStringLiteral(" -E %1 %2").arg(P.WhichDay + 1).arg(P.WeekDay + 1);
        else
            s += QStringLiteral(" -L");
    } else if (P.ScheduleType == 4) {
        if (P.YearScheduleType == 0)
            s += QStringLiteral(" -P %1 %2").arg(P.PartYearDay).arg(P.PartYearMonth + 1);
        else
            s += QStringLiteral(" -E %1 %2 %3").arg(P.YearWhichDay + 1).arg(P.YearWhichWeekDay + 1).arg(P.YearWhichMonth + 1);
    }
    if (P.RepeatTask)
        s += QStringLiteral(" -R ") + QString::number(P.RepeatPeriod) + (P.RepeatUnit == 1 ? QStringLiteral(" H") : QStringLiteral(" N"))
             + QStringLiteral(" -U ") + SchedulerTimeText(P.RepeatUntil);
    if (!P.EndTime.IsEmpty())
        s += QStringLiteral(" -ET ") + StoredDate(P.EndTime) + QLatin1Char(' ') + SchedulerTimeText(P.EndTime);
    return s;
}
