// The calendar's texts and the markup of appointment titles.

#include "Quellith/QlSchedulerWindow.h"

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>

namespace {

// Looks up the calendar's fixed English texts by id and turns small title markup into plain or
// painted text. The lookup copies the constant table into a hash once and answers from that hash
// afterwards. Both markup functions go through the same parser, which cuts a string into runs of
// one style each, so the plain text holds just the characters that painting would draw. Painting
// takes font, pen colour and clipping from the painter it is given and hands the painter back with
// its state restored.
struct TQlTextRow
{
    // Plain Latin-1 literals with static lifetime; they become QString when the hash is built, so
    // a character outside Latin-1 would come out wrong.
    const char *Id, *Text;
};

// In the provider's order; the two navigation texts stay empty so that they are not shown.
const TQlTextRow kTexts[] = {
        {"Next Appointment", ""},
        {"Previous Appointment", ""},
        {"AppointmentDialogTitle", "Edit Appointment"},
        {"AppointmentDialogSubject", "Subject:"},
        {"AppointmentDialogLocation", "Location:"},
        {"AppointmentDialogBackground", "Background:"},
        {"AppointmentDialogDescription", "Description:"},
        {"AppointmentDialogStartTime", "Start time:"},
        {"AppointmentDialogEndTime", "End time:"},
        {"AppointmentDialogAllDay", "All day event"},
        {"AppointmentDialogResource", "Resource:"},
        {"AppointmentDialogStatus", "Show time as:"},
        {"AppointmentDialogOK", "OK"},
        {"AppointmentDialogCancel", "Cancel"},
        {"AppointmentDialogDelete", "Delete"},
        {"AppointmentDialogRecurrence", "Recurrence"},
        {"OpenRecurringDialogTitle", "Open Recurring Item"},
        {"OpenRecurringDialogOK", "OK"},
        {"OpenRecurringDialogCancel", "Cancel"},
        {"OpenRecurringDialogLabel", "\"{0}\" is a recurring\nappointment. Do you want to open\nonly this occurrence or the series?"},
        {"OpenRecurringDialogRadioOccurrence", "Open this occurrence."},
        {"OpenRecurringDialogRadioSeries", "Open the series."},
        {"RecurrenceDialogTitle", "Edit Recurrence"},
        {"RecurrenceDialogAppointmentTimeGroup", "Appointment time"},
        {"RecurrenceDialogDuration", "Duration:"},
        {"RecurrenceDialogAppointmentEnd", "End:"},
        {"RecurrenceDialogAppointmentStart", "Start:"},
        {"RecurrenceDialogRecurrenceGroup", "Recurrence pattern"},
        {"RecurrenceDialogRangeGroup", "Range of recurrence"},
        {"RecurrenceDialogOccurrences", "occurrences"},
        {"RecurrenceDialogRecurrenceStart", "Start:"},
        {"RecurrenceDialogYearly", "Yearly"},
        {"RecurrenceDialogMonthly", "Monthly"},
        {"RecurrenceDialogWeekly", "Weekly"},
        {"RecurrenceDialogDaily", "Daily"},
        {"RecurrenceDialogEndBy", "End by:"},
        {"RecurrenceDialogEndAfter", "End after:"},
        {"RecurrenceDialogNoEndDate", "No end date"},
        {"RecurrenceDialogOK", "OK"},
        {"RecurrenceDialogCancel", "Cancel"},
        {"RecurrenceDialogRemoveRecurrence", "Remove Recurrence"},
        {"DailyRecurrenceEveryDay", "Every"},
        {"DailyRecurrenceEveryWeekday", "Every weekday"},
        {"DailyRecurrenceDays", "day(s)"},
        {"WeeklyRecurrenceRecurEvery", "Recur every"},
        {"WeeklyRecurrenceWeeksOn", "week(s) on:"},
        {"WeeklyRecurrenceSunday", "Sunday"},
        {"WeeklyRecurrenceMonday", "Monday"},
        {"WeeklyRecurrenceTuesday", "Tuesday"},
        {"WeeklyRecurrenceWednesday", "Wednesday"},
        {"WeeklyRecurrenceThursday", "Thursday"},
        {"WeeklyRecurrenceFriday", "Friday"},
        {"WeeklyRecurrenceSaturday", "Saturday"},
        {"WeeklyRecurrenceDay", "Day"},
        {"WeeklyRecurrenceWeekday", "Weekday"},
        {"WeeklyRecurrenceWeekendDay", "Weekend day"},
        {"MonthlyRecurrenceDay", "Day"},
        {"MonthlyRecurrenceWeek", "The"},
        {"MonthlyRecurrenceDayOfMonth", "of every"},
        {"MonthlyRecurrenceMonths", "month(s)"},
        {"MonthlyRecurrenceWeekOfMonth", "of every"},
        {"MonthlyRecurrenceFirst", "First"},
        {"MonthlyRecurrenceSecond", "Second"},
        {"MonthlyRecurrenceThird", "Third"},
        {"MonthlyRecurrenceFourth", "Fourth"},
        {"MonthlyRecurrenceLast", "Last"},
        {"YearlyRecurrenceDayOfMonth", "Every"},
        {"YearlyRecurrenceWeekOfMonth", "The"},
        {"YearlyRecurrenceOfMonth", "of"},
        {"YearlyRecurrenceJanuary", "January"},
        {"YearlyRecurrenceFebruary", "February"},
        {"YearlyRecurrenceMarch", "March"},
        {"YearlyRecurrenceApril", "April"},
        {"YearlyRecurrenceMay", "May"},
        {"YearlyRecurrenceJune", "June"},
        {"YearlyRecurrenceJuly", "July"},
        {"YearlyRecurrenceAugust", "August"},
        {"YearlyRecurrenceSeptember", "September"},
        {"YearlyRecurrenceOctober", "October"},
        {"YearlyRecurrenceNovember", "November"},
        {"YearlyRecurrenceDecember", "December"},
        {"BackgroundNone", "None"},
        {"BackgroundImportant", "Important"},
        {"BackgroundBusiness", "Business"},
        {"BackgroundPersonal", "Personal"},
        {"BackgroundVacation", "Vacation"},
        {"BackgroundMustAttend", "Must Attend"},
        {"BackgroundTravelRequired", "Travel Required"},
        {"BackgroundNeedsPreparation", "Needs Preparation"},
        {"BackgroundBirthday", "Birthday"},
        {"BackgroundAnniversary", "Anniversary"},
        {"BackgroundPhoneCall", "Phone Call"},
        {"StatusBusy", "Busy"},
        {"StatusFree", "Free"},
        {"StatusTentative", "Tentative"},
        {"StatusUnavailable", "Unavailable"},
        {"ContextMenuNewAppointment", "New Appointment"},
        {"ContextMenuEditAppointment", "Edit Appointment"},
        {"ContextMenuNewRecurringAppointment", "New Recurring Appointment"},
        {"ContextMenu60Minutes", "60 Minutes"},
        {"ContextMenu30Minutes", "30 Minutes"},
        {"ContextMenu15Minutes", "15 Minutes"},
        {"ContextMenu10Minutes", "10 Minutes"},
        {"ContextMenu6Minutes", "6 Minutes"},
        {"ContextMenu5Minutes", "5 Minutes"},
        {"NavigateToNextView", "Next view"},
        {"NavigateToPrevView", "Previous view"},
        {"TimeScales", "Time Scales"},
        {"Year", "Year"},
        {"Month", "Month"},
        {"Week", "Week"},
        {"Day", "Day"},
        {"Hour", "Hour"},
        {"15minutes", "15 minutes"},
        {"ErrorProviderWrongAppointmentDates", "Appointment end time is less or equal to start time!"},
        {"ErrorProviderWrongExceptionDuration", "Recurrence interval must be greater or equal to appointment duration!"},
        {"TimeZoneLocal", "Local"},
};

// A stretch of text with one style. The style is relative to the painter's font and pen, which the
// parser does not know.
struct TQlMarkupRun
{
    QString Text;
    bool Bold = false;
    // Points to add to the base font size, negative to shrink; 0 keeps the base size.
    int SizeStep = 0;
    // An invalid colour, the default, means the painter's own pen colour.
    QColor Color;
};

// Walks the tags from left to right with one current style and emits a run whenever text lies
// between two tags. A bold word between two plain ones gives three runs; adjacent tags give no
// empty run, and an empty string gives no runs at all.
std::vector<TQlMarkupRun> ParseMarkup(const QString &markup)
{
    // Group 1 is the whole tag content, group 2 the signed size, group 3 the colour. Matching is
    // case-sensitive, and whatever does not match, such as an unknown tag, stays in the text as
    // typed. Size and colour have no closing form.
    static const QRegularExpression tag(QStringLiteral("<(/?b|size=([+-]?\\d+)|color=([^>]*))>"));
    std::vector<TQlMarkupRun> runs;
    TQlMarkupRun current;
    qsizetype at = 0;
    // Copies the style as it stands now, so it has to run before a tag changes that style. It
    // captures by reference and reads the current value of at.
    auto flush = [&](qsizetype until) {
        if (until > at) {
            current.Text = markup.mid(at, until - at);
            runs.push_back(current);
        }
    };
    for (auto it = tag.globalMatch(markup); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        flush(m.capturedStart());
        // The next run starts behind the tag, which keeps the tag itself out of the text.
        at = m.capturedEnd();
        const QString t = m.captured(1);
        // Bold is a switch and not a nesting depth: one closing tag ends it however many opening
        // tags came before. Size steps add up instead, so +2 followed by -2 is back at the base
        // size, and an unsigned 3 counts as +3.
        if (t == QLatin1String("b"))
            current.Bold = true;
        else if (t == QLatin1String("/b"))
            current.Bold = false;
        else if (t.startsWith(QLatin1String("size=")))
            current.SizeStep += m.captured(2).toInt();
        else {
            // A colour that does not parse resets to the invalid colour, so the text after it
            // returns to the painter's pen colour.
            const QColor c = QColor::fromString(m.captured(3).trimmed());
            current.Color = c.isValid() ? c : QColor();
        }
    }
    // The text behind the last tag, or the whole string when it has no tags.
    flush(markup.size());
    return runs;
}

} // namespace

// An unknown id gives an empty string, the same as an id whose text is empty, so a caller testing
// for emptiness cannot tell them apart. Placeholders such as {0} are returned unfilled.
QString QlSchedulerLocalizedText(const QString &id)
{
    // Built on the first call and only read after that; C++ guarantees that a local static is
    // initialised once even with several threads.
    static const QHash<QString, QString> texts = [] {
        QHash<QString, QString> h;
        // Ids must stay unique in the table, because a later insert replaces an earlier one with
        // the same key.
        for (const TQlTextRow &r : kTexts)
            h.insert(QString::fromLatin1(r.Id), QString::fromLatin1(r.Text));
        return h;
    }();
    return texts.value(id);
}

// Counts table rows, including those with an empty text.
int QlSchedulerLocalizedCount() { return int(std::size(kTexts)); }

// Joins the runs' texts and drops their styles.
QString QlMarkupPlainText(const QString &markup)
{
    QString text;
    for (const TQlMarkupRun &r : ParseMarkup(markup))
        text += r.Text;
    return text;
}

// Draws the runs side by side on one line without wrapping, in two passes: the first builds the
// fonts and finds the tallest extents, the second paints on a shared baseline.
void QlDrawMarkup(QPainter &painter, const QRect &box, const QString &markup)
{
    painter.save();
    // Intersecting keeps a clip already set by the caller; replacing it would let text paint
    // outside that area.
    painter.setClipRect(box, Qt::IntersectClip);
    // Font and pen are read before the drawing loop changes them, since each run is styled from
    // these base values and not from the run before it.
    const QFont base = painter.font();
    const QColor baseColor = painter.pen().color();
    const std::vector<TQlMarkupRun> runs = ParseMarkup(markup);
    int ascent = 0, descent = 0;
    std::vector<QFont> fonts;
    for (const TQlMarkupRun &r : runs) {
        QFont f = base;
        // Sets the weight in both directions, so a bold base font turns normal outside bold tags.
        f.setBold(r.Bold);
        // A font sized in pixels reports a point size of -1, and then the step is ignored. The
        // result does not fall below 4 points: base 9 with step -6 gives 4, not 3.
        if (r.SizeStep != 0 && f.pointSizeF() > 0)
            f.setPointSizeF(std::max(4.0, f.pointSizeF() + r.SizeStep));
        fonts.push_back(f);
        const QFontMetrics m(f);
        ascent = std::max(ascent, m.ascent());
        descent = std::max(descent, m.descent());
    }
    // Centres the common line height in the box. With top 10, height 30, ascent 12 and descent 4
    // the baseline is 10 + (30 - 16) / 2 + 12 = 29. Text taller than the box sticks out above and
    // below and is clipped.
    const int baseline = box.top() + (box.height() - (ascent + descent)) / 2 + ascent;
    int x = box.left();
    // Runs that would start at or beyond the right edge are skipped; one that starts inside and
    // runs over is cut by the clip. The index also picks the font, so fonts and runs must keep the
    // same order and length.
    for (size_t i = 0; i < runs.size() && x < box.right(); ++i) {
        painter.setFont(fonts[i]);
        painter.setPen(runs[i].Color.isValid() ? runs[i].Color : baseColor);
        painter.drawText(QPoint(x, baseline), runs[i].Text);
        // Measured with the run's own font, because bold or larger text moves the next run further
        // right.
        x += QFontMetrics(fonts[i]).horizontalAdvance(runs[i].Text);
    }
    // Pairs with the save at the top and undoes clip, font and pen; a return added in between
    // would leave them changed for the caller.
    painter.restore();
}
