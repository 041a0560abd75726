#pragma once

#include "Platform/rtl/DateTime.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QMenu;

// Special days: lines "YYYYMMDD=kind" (the year padded to four digits, month and day to two); the first
// line of a date wins. Kinds: 0 working day, 1 holiday, 2 non-working day, 3 collective holiday.
enum TSpecialDay { sdWorkingDay = 0, sdHoliday = 1, sdNonWorkingDay = 2, sdCollective = 3 };

QString SpecialDayKey(int year, int month, int day);
QString SpecialDayKey(TDateTime date);
// The line's kind when the date has a line; else Sunday 1, Saturday 2, any other day 0.
int SpecialDayKind(const QStringList &list, TDateTime date);
// The index of the date's line; -1 when it has none.
int SpecialDayIndex(const QStringList &list, const QString &key);
// Adds the line or replaces its kind.
void SetSpecialDay(QStringList &list, const QString &key, int kind);
// Removes the date's line (the day returns to its derived kind).
void RemoveSpecialDay(QStringList &list, const QString &key);

// A month grid: a header row of short day names, Sunday first, and six rows of day numbers; cells
// outside the month are empty. Special days are filled red (holiday), olive (non-working day) and teal
// (collective holiday). A press of any button records where it was (MdX, MdY); the right button then
// opens the pop-up menu, when there is one.
class TkCalendar : public QWidget
{
public:
    explicit TkCalendar(QWidget *parent = nullptr);
    ~TkCalendar() override;

    // 0 stands for 30.12.1899, as any date would.
    TDateTime CalendarDate() const;
    void SetCalendarDate(TDateTime value);
    int Year() const { return year; }
    int Month() const { return month; }
    int Day() const { return day; }
    // A day the month lacks becomes the month's last day.
    void SetYear(int value);
    void SetMonth(int value);
    void SetDay(int value);
    void PrevMonth();
    void NextMonth();

    QStringList PosebniDnevi;
    int MdX = 0, MdY = 0;

    // The day number of the cell under a client point; 0 for the header row, an empty cell or outside.
    int DayAt(QPoint point) const;
    // The 8-digit key of the day under the last press; "" when none.
    QString PressedDayKey() const;
    // The cell of row 0 (header) to 6, column 0 (Sunday) to 6.
    QRect CellRect(int row, int col) const;
    // The fill of a day of the shown month; invalid for none.
    QColor DayFill(int dayOfMonth) const;

    QMenu *PopupMenu = nullptr;
    std::function<void()> OnChange; // the date moved
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int FirstCellOffset() const; // column of day 1 in the first day row
    void Changed(int y, int m, int d);

    int year = 1899, month = 12, day = 30;
};
