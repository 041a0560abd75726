/*
 * Draws a month as a 7 by 7 grid, lets mouse and arrow keys move the chosen day, and keeps lists
 * of special days as text lines. Date changes end in Changed, which limits the day to the month,
 * repaints and calls OnChange. Painting and hit testing use the same cell arithmetic, based on
 * FirstCellOffset, so a change to one must be made in the other. The colour of a day comes from
 * its line in PosebniDnevi or, failing that, from its weekday.
 */
#include "Client/controls/kCalendar.h"

#include "Platform/rtl/FormatSettings.h"

#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

#include <algorithm>

QString SpecialDayKey(int year, int month, int day)
{
    // The padding gives each date one spelling, so keys can be compared as text: 5 March 2024
    // gives "20240305".
    return QStringLiteral("%1%2%3")
            .arg(year, 4, 10, QLatin1Char('0'))
            .arg(month, 2, 10, QLatin1Char('0'))
            .arg(day, 2, 10, QLatin1Char('0'));
}

QString SpecialDayKey(TDateTime date)
{
    int y, m, d;
    DecodeDate(date, y, m, d);
    return SpecialDayKey(y, m, d);
}

int SpecialDayIndex(const QStringList &list, const QString &key)
{
    for (int i = 0; i < list.size(); ++i) {
        const QString &line = list.at(i);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line without "=" is compared as a whole, so a bare key is found too.
        if ((eq < 0 ? line : line.left(eq)).compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int SpecialDayKind(const QStringList &list, TDateTime date)
{
    const int i = SpecialDayIndex(list, SpecialDayKey(date));
    if (i >= 0) {
        const QString &line = list.at(i);
        // Text that is not a number converts to 0, which makes the day a working day even on a
        // Sunday.
        return line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed().toInt();
    }
    switch (DayOfWeek(date)) {
    case 1: return sdHoliday;       // Sunday
    case 7: return sdNonWorkingDay; // Saturday
    default: return sdWorkingDay;
    }
}

void SetSpecialDay(QStringList &list, const QString &key, int kind)
{
    const QString line = key + QLatin1Char('=') + QString::number(kind);
    // The line replaced is the first match, the same one SpecialDayKind reads, so the new kind
    // takes effect even if the date has duplicates.
    const int i = SpecialDayIndex(list, key);
    if (i >= 0)
        list[i] = line;
    else
        list.append(line);
}

void RemoveSpecialDay(QStringList &list, const QString &key)
{
    const int i = SpecialDayIndex(list, key);
    if (i >= 0)
        list.removeAt(i);
}

TkCalendar::TkCalendar(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
}

TkCalendar::~TkCalendar() = default;

TDateTime TkCalendar::CalendarDate() const { return EncodeDate(year, month, day); }

void TkCalendar::SetCalendarDate(TDateTime value)
{
    int y, m, d;
    DecodeDate(value, y, m, d);
    Changed(y, m, d);
}

void TkCalendar::SetYear(int value)
{
    if (value >= 1 && value <= 9999)
        Changed(value, month, std::min(day, DaysInAMonth(value, month)));
}

void TkCalendar::SetMonth(int value)
{
    if (value >= 1 && value <= 12)
        Changed(year, value, std::min(day, DaysInAMonth(year, value)));
}

void TkCalendar::SetDay(int value)
{
    if (value >= 1 && value <= DaysInAMonth(year, month))
        Changed(year, month, value);
}

void TkCalendar::PrevMonth()
{
    // January goes straight to Changed because year and month must move together; in year 1 the
    // resulting year 0 is refused and the date stays.
    if (month == 1)
        Changed(year - 1, 12, day);
    else
        SetMonth(month - 1);
}

void TkCalendar::NextMonth()
{
    if (month == 12)
        Changed(year + 1, 1, day);
    else
        SetMonth(month + 1);
}

// The year is checked before the month length is computed, and 31 January moved to February 2023
// becomes the 28th. An unchanged date returns early, so OnChange is not called for it. The fields
// are set before OnChange, so the handler reads the new date.
void TkCalendar::Changed(int y, int m, int d)
{
    if (y < 1 || y > 9999)
        return;
    d = std::min(d, DaysInAMonth(y, m));
    if (y == year && m == month && d == day)
        return;
    year = y;
    month = m;
    day = d;
    update();
    if (OnChange)
        OnChange();
}

// DayOfWeek counts Sunday as 1, so a month starting on a Wednesday (4) has offset 3 and three
// empty cells before day 1.
int TkCalendar::FirstCellOffset() const { return DayOfWeek(EncodeDate(year, month, 1)) - 1; }

QRect TkCalendar::CellRect(int row, int col) const
{
    const int w = width(), h = height();
    // Each edge is computed from the full width, so neighbouring cells share an edge and rounding
    // leaves no gap: at width 100 the columns start at 0, 14, 28 and the last ends at 100.
    const int x0 = col * w / 7, x1 = (col + 1) * w / 7;
    const int y0 = row * h / 7, y1 = (row + 1) * h / 7;
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

int TkCalendar::DayAt(QPoint point) const
{
    if (!rect().contains(point))
        return 0;
    const int col = std::min(6, point.x() * 7 / std::max(1, width()));
    const int row = std::min(6, point.y() * 7 / std::max(1, height()));
    if (row == 0)
        return 0;
    // The inverse of the layout: with offset 3, row 1 and column 3 give 0 + 3 - 3 + 1 = 1. Results
    // outside the month are empty cells.
    const int d = (row - 1) * 7 + col - FirstCellOffset() + 1;
    return d >= 1 && d <= DaysInAMonth(year, month) ? d : 0;
}

QString TkCalendar::PressedDayKey() const
{
    // Worked out against the month shown now, not the one shown at the time of the press.
    const int d = DayAt(QPoint(MdX, MdY));
    return d ? SpecialDayKey(year, month, d) : QString();
}

QColor TkCalendar::DayFill(int dayOfMonth) const
{
    switch (SpecialDayKind(PosebniDnevi, EncodeDate(year, month, dayOfMonth))) {
    case sdNonWorkingDay: return QColor(128, 128, 0);
    case sdHoliday: return QColor(255, 0, 0);
    case sdCollective: return QColor(0, 128, 128);
    default: return QColor();
    }
}

void TkCalendar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const TFormatSettings &fs = FormatSettings();
    const int offset = FirstCellOffset(), days = DaysInAMonth(year, month);
    for (int row = 0; row < 7; ++row) {
        for (int col = 0; col < 7; ++col) {
            const QRect r = CellRect(row, col);
            QString text;
            if (row == 0) {
                text = fs.ShortDayNames[col];
            } else {
                const int d = (row - 1) * 7 + col - offset + 1;
                if (d < 1 || d > days)
                    continue;
                text = QString::number(d);
                const QColor fill = DayFill(d);
                if (fill.isValid())
                    p.fillRect(r, fill);
                if (d == day) {
                    // Inset by one pixel, so the special-day fill stays visible as a border around
                    // the chosen day.
                    p.fillRect(r.adjusted(1, 1, -1, -1), palette().highlight());
                    p.setPen(palette().highlightedText().color());
                } else {
                    p.setPen(palette().windowText().color());
                }
            }
            const QSize ts = p.fontMetrics().size(Qt::TextSingleLine, text);
            // drawText expects the baseline, hence the ascent added to the centred top edge.
            p.drawText(r.left() + (r.width() - ts.width()) / 2, r.top() + (r.height() - ts.height()) / 2 + p.fontMetrics().ascent(), text);
        }
    }
}

void TkCalendar::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        // A press on the header or an empty cell moves no date but still counts as a click.
        if (const int d = DayAt(at))
            SetDay(d);
        if (OnClick)
            OnClick();
    }
    MdX = at.x();
    MdY = at.y();
    // Comes after the position is stored, so the menu's actions can ask PressedDayKey which day
    // was hit.
    if (event->button() == Qt::RightButton && PopupMenu)
        PopupMenu->popup(mapToGlobal(at));
}

void TkCalendar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && DayAt(event->position().toPoint()) && OnDblClick)
        OnDblClick();
}

void TkCalendar::keyPressEvent(QKeyEvent *event)
{
    const TDateTime d = CalendarDate();
    switch (event->key()) {
    // Moving by whole days crosses month ends: Left on the 1st shows the last day of the previous
    // month.
    case Qt::Key_Left: SetCalendarDate(d - 1); break;
    case Qt::Key_Right: SetCalendarDate(d + 1); break;
    case Qt::Key_Up: SetCalendarDate(d - 7); break;
    case Qt::Key_Down: SetCalendarDate(d + 7); break;
    default: QWidget::keyPressEvent(event); return;
    }
}
