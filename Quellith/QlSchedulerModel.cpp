/*
 * Keeps the state behind a scheduler that shows appointments as a timeline or as day, week and
 * month views, and computes where they are drawn. Times are whole seconds counted from 30 December
 * 1899. A host clears the items, adds groups and then appointments, and calls EndUpdate, which
 * settles range, view, scale and current date. Navigation, selection and scale changes then move
 * viewStart within the range, and ViewEnd follows from the view or the column count. The layout
 * methods read that window and write levels and rectangles back into the appointments, so they
 * must run again after it moves.
 */
#include "Quellith/QlSchedulerModel.h"
#include "Platform/rtl/ScopeGuard.h"

#include <QDateTime>
#include <QLineF>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

const QDateTime &ZeroDate()
{
    // UTC has no daylight saving jumps, so a day is exactly 86400 seconds and plain arithmetic on
    // the counts gives the right calendar day.
    static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return zero;
}

TQlSecs FloorDiv(TQlSecs a, TQlSecs b)
{
    // C++ division truncates towards zero, which would put times before the zero date into the
    // wrong day or hour. FloorDiv(-1, 86400) has quotient 0 and remainder -1 with differing signs,
    // so it gives -1, the day before.
    const TQlSecs q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

TQlSecs Hour(TQlSecs t) { return FloorDiv(t, 3600); }

// Monday on or before the day (1 = Monday).
TQlSecs MondayOnOrBefore(TQlSecs t)
{
    const TQlSecs day = QlDayStart(t);
    return day - (QlDateTimeOf(day).date().dayOfWeek() - 1) * kQlDay;
}
TQlSecs MondayOnOrAfter(TQlSecs t)
{
    // The day itself when it is a Monday, otherwise forward: a Wednesday is day 3, so 8 - 3 = 5
    // days are added.
    const TQlSecs day = QlDayStart(t);
    const int dow = QlDateTimeOf(day).date().dayOfWeek();
    return dow == 1 ? day : day + (8 - dow) * kQlDay;
}

// Month and day names are Slovenian whatever locale the user's system has.
QLocale SchedulerLocale() { return QLocale(QLocale::Slovenian, QLocale::Slovenia); }
QString Fmt(TQlSecs t, const QString &format) { return SchedulerLocale().toString(QlDateTimeOf(t), format); }

// The prefix makes the time span smaller and grey; the suffix undoes both before the bold part.
// The mark {2} is left in the text unfilled here.
const QString kTitlePrefix = QStringLiteral("<size=-1><color=#707E8D>");
const QString kTitleSuffix = QStringLiteral("<size=+1><color=black> <b>{2}</b>");
const QString kBold = QStringLiteral("<b>{2}</b>");

QString Framed(TQlSecs a, const QString &fa, TQlSecs b, const QString &fb)
{
    return kTitlePrefix + Fmt(a, fa) + QStringLiteral(" - ") + Fmt(b, fb) + kTitleSuffix;
}

bool Listed(const QStringList &list, const QString &name) { return list.contains(name); }

// The entry for a status stands at index id - 1, which QlStatusStyle relies on, so the order
// matters. The number after the colours must match how many are given and be at most 4, because
// AddItem copies that many into four fields. Statuses 3, 4 and 5 share their colours and differ
// only in the two offsets.
const TQlStatusStyle kStatuses[10] = {
        {1, "VPripravi", {QColor(198, 198, 198), QColor(146, 146, 146)}, 2, 0, 0},
        {2, "Pripravljen", {QColor(255, 219, 171), QColor(255, 173, 66)}, 2, 0, 0},
        {3, "AktivnoI", {QColor(255, 219, 171), QColor(255, 173, 66), QColor(119, 80, 255), QColor(182, 160, 255)}, 4, 0.75f, 0.80f},
        {4, "AktivnoII", {QColor(255, 219, 171), QColor(255, 173, 66), QColor(119, 80, 255), QColor(182, 160, 255)}, 4, 0.50f, 0.55f},
        {5, "AktivnoIII", {QColor(255, 219, 171), QColor(255, 173, 66), QColor(119, 80, 255), QColor(182, 160, 255)}, 4, 0.25f, 0.30f},
        {6, "AktivnoIV", {QColor(182, 160, 255), QColor(119, 80, 255)}, 2, 0, 0},
        {7, "Preverjanje", {QColor(174, 255, 173), QColor(104, 203, 104)}, 2, 0, 0},
        {8, "Veljavno", {QColor(174, 255, 173), QColor(104, 203, 104)}, 2, 0, 0},
        {9, "Preklicano", {QColor(255, 173, 175), QColor(255, 65, 71)}, 2, 0, 0},
        {10, "Ustavljeno", {QColor(255, 173, 175), QColor(255, 65, 71)}, 2, 0, 0},
};

// The platform's "light" step: a quarter of the way to white.
QColor Light(const QColor &c)
{
    if (c.alpha() == 0)
        return c;
    // Integer steps: 119 becomes 119 + 136 / 4 = 153, and a second pass gives 153 + 102 / 4 = 178.
    // AddItem applies it twice to status colours.
    auto up = [](int v) { return v + (255 - v) / 4; };
    return QColor(up(c.red()), up(c.green()), up(c.blue()), c.alpha());
}

// A row of teeth from a to b pointing along inward; at most maxSteps steps of 3 pixels, centred.
void AddTeeth(QPainterPath &path, QPointF a, QPointF b, QPointF inward, int maxSteps)
{
    // Expects the path to stand at a already and leaves it at b. A zero length would divide by
    // zero below, so it is handled first.
    const double length = QLineF(a, b).length();
    if (length <= 0) {
        path.lineTo(b);
        return;
    }
    const QPointF along = (b - a) / length;
    struct Point
    {
        double pos, depth;
    };
    std::vector<Point> points;
    double pos = 0, tip = 0, tipDepth = 0, lastReturn = 0;
    int teeth = 0;
    for (int step = 1; step <= maxSteps; ++step) {
        pos += 3;
        // Odd steps place a tip and even steps come back to the edge, so a tooth is 6 pixels wide.
        // Depths alternate between 3 and 6 pixels. A tooth is stored only once its return is known
        // to fit.
        if (step % 2 == 1) {
            tip = pos;
            tipDepth = teeth % 2 == 0 ? 3 : 6;
            continue;
        }
        if (pos > length)
            break; // this return and its tip are dropped
        points.push_back({tip, tipDepth});
        points.push_back({pos, 0});
        lastReturn = pos;
        ++teeth;
    }
    // The unused rest is split over both ends. An edge of 20 pixels takes three teeth up to 18, so
    // the shift is 1. An edge under 6 pixels has no teeth and becomes a straight line.
    const double shift = (length - lastReturn) / 2;
    path.lineTo(a + along * shift);
    for (const Point &p : points)
        path.lineTo(a + along * (p.pos + shift) + inward * p.depth);
    path.lineTo(b);
}

} // namespace

// Rounded rather than truncated, because a fraction of a day in a double can fall just below the
// wanted second.
TQlSecs QlSecsOfDays(double days) { return TQlSecs(std::llround(days * 86400.0)); }
TQlSecs QlDayStart(TQlSecs t) { return FloorDiv(t, kQlDay) * kQlDay; }
QDateTime QlDateTimeOf(TQlSecs t) { return ZeroDate().addSecs(t); }
TQlSecs QlSecsOf(const QDate &date) { return TQlSecs(ZeroDate().date().daysTo(date)) * kQlDay; }

QColor QlSchedulerColor(const QString &text)
{
    // Accepts a decimal number, a hexadecimal one after a dollar sign, or a colour name made of
    // letters only. Other text, including an empty one, gives an invalid colour.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QColor();
    bool isNumber = false;
    // The program writes its colours as "$00BBGGRR" too: the same number in hexadecimal.
    const qlonglong value = t.startsWith(QLatin1Char('$')) ? t.mid(1).toLongLong(&isNumber, 16) : t.toLongLong(&isNumber);
    if (isNumber) {
        if (value < 0 || value > 0xFFFFFFFFLL)
            return QColor(255, 0, 0); // not a colour value: the conversion fails
        // Red is in the lowest byte: 255 is pure red and $00FF0000 is pure blue. The highest byte
        // is ignored.
        return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
    }
    for (const QChar c : t)
        if (!c.isLetter())
            return QColor();
    return QColor::fromString(t.toLower());
}

// Numbers outside 1 to 10 take the nearest entry, so 0 reads the first and 11 the last, and the
// index stays inside the table.
const TQlStatusStyle &QlStatusStyle(int status) { return kStatuses[std::clamp(status, 1, 10) - 1]; }

std::vector<TQlMenuItem> QlParseContextMenu(const QString &values)
{
    std::vector<TQlMenuItem> items;
    // Items are separated by a section sign and an id from its caption by the first semicolon, so
    // a caption may hold more semicolons. An item without a semicolon, a numeric id or a caption
    // is skipped and the rest still count.
    for (const QString &item : values.split(QChar(0x00A7))) {
        const qsizetype semi = item.indexOf(QLatin1Char(';'));
        if (semi < 0)
            continue;
        bool ok = false;
        const int id = item.left(semi).trimmed().toInt(&ok);
        const QString caption = item.mid(semi + 1);
        if (!ok || caption.isEmpty())
            continue;
        items.push_back({id, caption});
    }
    return items;
}

QPainterPath QlBoxPath(const QRectF &r, int radius, bool openStart, bool openEnd, bool horizontal)
{
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    // The corner diameter is at least 1 and at most the width, so the corner arcs do not cross on
    // a narrow box.
    const double d = std::max(1.0, std::min(double(radius), w));
    const double half = d / 2;
    QPainterPath p;
    // The outline runs clockwise from the bottom left corner. Qt measures arc angles
    // counter-clockwise from three o'clock, hence the sweeps of -90. Each edge must end where the
    // next arc begins, and the inward direction given to AddTeeth points into the box from that
    // edge.
    p.moveTo(x + half, y + h);
    p.arcTo(QRectF(x, y + h - d, d, d), 270, -90);
    const QPointF leftBottom(x, y + h - half), leftTop(x, y + half);
    if (horizontal && openStart)
        AddTeeth(p, leftBottom, leftTop, QPointF(1, 0), 100);
    else
        p.lineTo(leftTop);
    p.arcTo(QRectF(x, y, d, d), 180, -90);
    const QPointF topLeft(x + half, y), topRight(x + w - half, y);
    if (!horizontal && openStart)
        AddTeeth(p, topLeft, topRight, QPointF(0, 1), 1000);
    else
        p.lineTo(topRight);
    p.arcTo(QRectF(x + w - d, y, d, d), 90, -90);
    const QPointF rightTop(x + w, y + half), rightBottom(x + w, y + h - half);
    if (horizontal && openEnd)
        AddTeeth(p, rightTop, rightBottom, QPointF(-1, 0), 100);
    else
        p.lineTo(rightBottom);
    p.arcTo(QRectF(x + w - d, y + h - d, d, d), 0, -90);
    const QPointF bottomRight(x + w - half, y + h), bottomLeft(x + half, y + h);
    if (!horizontal && openEnd)
        AddTeeth(p, bottomRight, bottomLeft, QPointF(0, -1), 1000);
    else
        p.lineTo(bottomLeft);
    p.closeSubpath();
    return p;
}

QPainterPath QlStripePath(const QRectF &r)
{
    const double x = r.x(), y = r.y(), h = r.height(), right = r.right();
    QPainterPath p;
    // Only the left corners are rounded, with a radius of 3. This outline runs counter-clockwise,
    // so its sweeps are positive; the right edge stays square.
    p.moveTo(right, y);
    p.lineTo(x + 3, y);
    p.arcTo(QRectF(x, y, 6, 6), 90, 90);
    p.lineTo(x, y + h - 3);
    p.arcTo(QRectF(x, y + h - 6, 6, 6), 180, 90);
    p.lineTo(right, y + h);
    p.closeSubpath();
    return p;
}

// ---- the model ----------------------------------------------------------------------------------------

TQlSchedulerModel::TQlSchedulerModel()
{
    // The local wall clock is counted as if it were UTC, which makes it comparable with the
    // appointment times. The clock is a replaceable function, and the range tests for today go
    // through it.
    Now = [] { return QlSecsOf(QDate::currentDate()) + QTime(0, 0).secsTo(QTime::currentTime()); };
    // The timeline opens on the month around today: from 31 days before its first day to its last day.
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    RangeStart = QlSecsOf(first.addDays(-31));
    RangeEnd = QlSecsOf(first.addMonths(1).addDays(-1));
    viewStart = RangeStart;
}

void TQlSchedulerModel::ClearItems()
{
    // Backgrounds and SpecialDays stay, so background ids already given out remain valid. Group
    // indexes start again from 0, so groups must be added anew before the items that use them.
    Items.clear();
    Groups.clear();
}

int TQlSchedulerModel::BackgroundFor(const QColor &color)
{
    // One background serves all items of a colour. Ids up to 100 are passed over even when their
    // colour matches, and a new id is the highest one plus 1, so the first one made here is at
    // least 101.
    for (const TQlBackground &b : Backgrounds)
        if (b.Id > 100 && b.Color2 == color)
            return b.Id;
    int id = 100;
    for (const TQlBackground &b : Backgrounds)
        id = std::max(id, b.Id);
    TQlBackground b;
    b.Id = id + 1;
    b.Name = QStringLiteral("NewBackground") + QString::number(b.Id);
    b.Color1 = QColor(239, 246, 255);
    b.Color2 = color;
    Backgrounds.push_back(b);
    return b.Id;
}

void TQlSchedulerModel::AddItem(int id, double fromDate, double toDate, const QString &summary,
                                const QString &description, int groupId, const QString &color, bool addDayEvent,
                                int statusId, const QString &startUnfinished, const QString &endUnfinshed)
{
    dvAppointment a;
    const TQlSecs from = QlSecsOfDays(fromDate), to = QlSecsOfDays(toDate);
    if (addDayEvent) {
        a.Start = QlDayStart(from);
        // End is exclusive: an all-day item from the 3rd to the 5th ends at midnight starting the
        // 6th. Code that shows the last day has to take a day off again.
        a.End = QlDayStart(to) + kQlDay;
        a.AllDay = true;
    } else {
        a.Start = from;
        a.End = to;
    }
    a.Summary = summary;
    a.Description = description;
    a.Id = id;
    a.StartUnfinished = startUnfinished.isEmpty();
    a.EndUnfinished = endUnfinshed.isEmpty();
    // The value -1 means no group; other values are indexes as returned by AddGroup.
    if (groupId != -1)
        a.ResourceId = groupId;
    a.BackgroundId = BackgroundFor(QlSchedulerColor(color));
    if (statusId >= 1 && statusId <= 10) {
        const TQlStatusStyle &s = QlStatusStyle(statusId);
        a.VendorStatus = 100 + statusId;
        a.StatusTypeId = statusId;
        QColor *colors[4] = {&a.StatusColor1, &a.StatusColor2, &a.StatusColor3, &a.StatusColor4};
        for (int i = 0; i < s.Count; ++i)
            *colors[i] = Light(Light(s.Colors[i]));
        a.StatusColorCount = s.Count;
        a.StatusOffset2 = s.Offset2;
        a.StatusOffset3 = s.Offset3;
    }
    Items.push_back(std::move(a));
}

int TQlSchedulerModel::AddGroup(const QString &name)
{
    Groups << name;
    return int(Groups.size() - 1);
}

// While this is set, SwitchScale ignores calls made by a button. EndUpdate sets it itself as well
// and clears it at its end.
void TQlSchedulerModel::BeginUpdate() { Updating = true; }

void TQlSchedulerModel::AddSpecialDay(double day, const QString &description, const QString &color)
{
    SpecialDays.push_back({QlDayStart(QlSecsOfDays(day)), description, QlSchedulerColor(color)});
}

void TQlSchedulerModel::EndUpdate(double fromDate, double toDate, const QString &defaultView,
                                  const QString &availableViews, const QString &groupTitle, int groupWidth,
                                  int minGroupByWidth, int minColWidth, const QString &currentDate, bool customDrawing,
                                  int minHour, int maxHour)
{
    // 1. Hours.
    Updating = true;
    SkipNextSelect = false;
    CustomDrawingWish = customDrawing;
    MinHour = std::max(0, minHour);
    MaxHour = maxHour;
    if (MaxHour > 24 || MaxHour < 0)
        MaxHour = 24;
    // Crossed hours are dropped together: a minimum of 20 with a maximum of 8 gives the whole day,
    // 0 to 24.
    if (MinHour > MaxHour) {
        MinHour = 0;
        MaxHour = 24;
    }
    // 2. An empty end (30 or 31 December 1899) opens the range.
    TQlSecs from = QlSecsOfDays(fromDate), to = QlSecsOfDays(toDate);
    // The upper bound is inclusive because AddItem turns an all-day item with an empty end into
    // one that ends at exactly kQlDay. The same test below finds the open items, and
    // NotClosedEvent lets NavigateNext lengthen them later.
    OpenRange = to >= 0 && to <= kQlDay;
    if (OpenRange)
        to = from + 30 * kQlDay;
    for (dvAppointment &a : Items)
        if (a.End >= 0 && a.End <= kQlDay) {
            a.End = to;
            a.NotClosedEvent = true;
        }
    // 3. Sizes and the range.
    DefaultColumnWidth = minColWidth == -1 ? 50 : minColWidth;
    ColumnWidth = DefaultColumnWidth;
    ResourceRowHeight = minGroupByWidth == -1 ? 50 : minGroupByWidth;
    ResourceHeaderWidth = groupWidth * 7;
    RangeStart = from;
    RangeEnd = to;
    // RangeStart has just been set afresh, so days kept from an earlier week scale must be
    // forgotten, or SwitchScale would add them to the new start.
    RememberedDays = 0;
    // 4. Which views.
    const QString view = defaultView.isEmpty() ? QStringLiteral("DAY") : defaultView.toUpper();
    const bool calendar = view.contains(QLatin1String("DAYVIEW")) || view.contains(QLatin1String("WEEKVIEW")) ||
                          view.contains(QLatin1String("MONTHVIEW"));
    CustomDrawing = false;
    GroupTitle = groupTitle;
    viewStart = RangeStart;
    const TQlSecs now = Now();
    if (!calendar) {
        // 5. Timeline.
        View = TQlView::Timeline;
        TodayVisible = InRange(now, true);
        // Must be set before SwitchScale, which may recount the columns and then subtracts the
        // group header's width only when grouping is on.
        GroupByResource = !Groups.isEmpty();
        const QString views = availableViews.isEmpty() ? QStringLiteral("HOUR;DAY;WEEK;MONTH") : availableViews.toUpper();
        AvailableScales = views.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &s : AvailableScales)
            s = s.trimmed();
        // A name that is none of the four scales ends up as the day scale.
        TQlScale scale = TQlScale::Day;
        if (view == QLatin1String("WEEK"))
            scale = TQlScale::Week;
        else if (view == QLatin1String("MONTH"))
            scale = TQlScale::Month;
        else if (view == QLatin1String("HOUR"))
            scale = TQlScale::Hour;
        SwitchScale(scale);
        int buttons = 0;
        for (TQlScale s : {TQlScale::Hour, TQlScale::Day, TQlScale::Week, TQlScale::Month})
            buttons += ScaleButtonVisible(s) ? 1 : 0;
        // 7. The title panel.
        TitlePanelWidth = std::max(ResourceHeaderWidth, 70 * buttons) + 10;
    } else {
        // 6. Calendar views.
        TodayVisible = InRange(now, true);
        GroupByResource = false;
        const QString views =
                availableViews.isEmpty() ? QStringLiteral("DAYVIEW;WEEKVIEW;MONTHVIEW") : availableViews.toUpper();
        AvailableViews = views.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &s : AvailableViews)
            s = s.trimmed();
        if (view.contains(QLatin1String("WEEKVIEW")))
            View = TQlView::Week;
        else if (view.contains(QLatin1String("MONTHVIEW")))
            View = TQlView::Month;
        else
            View = TQlView::Day;
        if (View == TQlView::Month)
            ApplyMonthRules();
        else
            ClampCalendarView();
        CustomDrawing = customDrawing && View != TQlView::Month;
        int buttons = 0;
        for (TQlView v : {TQlView::Day, TQlView::Week, TQlView::Month})
            buttons += ViewButtonVisible(v) ? 1 : 0;
        TitlePanelWidth = 70 * buttons + 30;
    }
    // 8. The current date, whatever happened before.
    if (!currentDate.isEmpty()) {
        QDate date;
        // Exactly eight characters are read as yyyyMMdd, so 20240315 is 15 March 2024. Other
        // lengths are tried in the default locale's short format and then as d.M.yyyy.
        if (currentDate.size() == 8)
            date = QDate::fromString(currentDate, QStringLiteral("yyyyMMdd"));
        else {
            date = QLocale().toDate(currentDate, QLocale::ShortFormat);
            if (!date.isValid())
                date = QDate::fromString(currentDate, QStringLiteral("d.M.yyyy"));
        }
        if (!date.isValid()) {
            if (LogError)
                LogError(QStringLiteral("Invalid current datetime: '") + currentDate + QStringLiteral("'!"));
        } else {
            const TQlSecs day = QlSecsOf(date);
            // A valid date outside the range leaves the view alone but still sets SkipNextSelect,
            // so the next SelectItem call is used up without moving the view.
            if (InRange(day, true)) {
                viewStart = day;
                if (View == TQlView::Week || View == TQlView::Day)
                    ClampCalendarView();
                else if (View == TQlView::Timeline)
                    viewStart = CellStartOf(day);
            }
            SkipNextSelect = true;
        }
    }
    Updating = false;
    // Column width and grouping may have changed, so the visible columns and rows are counted
    // again. A width of 0 means no size has been given yet.
    if (controlWidth > 0)
        SetControlSize(controlWidth, controlHeight);
}

bool TQlSchedulerModel::InRange(TQlSecs t, bool toEndOfDay) const
{
    // With toEndOfDay the whole last day counts: for a range ending on the 31st at 00:00, 15:00
    // that day is inside. Without it RangeEnd itself is already outside.
    const TQlSecs end = toEndOfDay ? QlDayStart(RangeEnd) + kQlDay : RangeEnd;
    return t >= QlDayStart(RangeStart) && t < end;
}

bool TQlSchedulerModel::ScaleButtonVisible(TQlScale s) const
{
    if (AvailableScales.size() <= 1)
        return false;
    // Indexed by the value of TQlScale, so the names must keep the order of that type. A single
    // available scale gets no button, as there is nothing to switch to.
    static const char *names[] = {"HOUR", "DAY", "WEEK", "MONTH"};
    return Listed(AvailableScales, QString::fromLatin1(names[int(s)]));
}

bool TQlSchedulerModel::ViewButtonVisible(TQlView v) const
{
    if (AvailableViews.size() <= 1 || v == TQlView::Timeline)
        return false;
    static const char *names[] = {"", "DAYVIEW", "WEEKVIEW", "MONTHVIEW"};
    return Listed(AvailableViews, QString::fromLatin1(names[int(v)]));
}

TQlSecs TQlSchedulerModel::TimelineCellStart(int i) const
{
    switch (Scale) {
    case TQlScale::Hour: return viewStart + TQlSecs(i) * 3600;
    case TQlScale::Day: return viewStart + TQlSecs(i) * kQlDay;
    case TQlScale::Week: return viewStart + TQlSecs(i) * 7 * kQlDay;
    case TQlScale::Month: {
        // Months differ in length, so cells are stepped by calendar from the first of the month.
        // Index visibleColumns gives the end of the last visible cell, which ViewLength uses.
        const QDate d = QlDateTimeOf(viewStart).date();
        return QlSecsOf(QDate(d.year(), d.month(), 1).addMonths(i));
    }
    }
    return viewStart;
}

int TQlSchedulerModel::ViewDays() const
{
    switch (View) {
    case TQlView::Day: return 1;
    case TQlView::Week: return 7;
    case TQlView::Month: return MonthWeeks * 7;
    case TQlView::Timeline: break;
    }
    // Only the timeline asks ViewEnd here, and ViewLength asks ViewDays only for the other views,
    // so the two do not call each other endlessly. An hour timeline shorter than a day gives 0.
    return int((ViewEnd() - viewStart) / kQlDay);
}

TQlSecs TQlSchedulerModel::ViewLength() const
{
    if (View == TQlView::Timeline)
        return TimelineCellStart(visibleColumns) - viewStart;
    return TQlSecs(ViewDays()) * kQlDay;
}

TQlSecs TQlSchedulerModel::ViewEnd() const { return viewStart + ViewLength(); }

void TQlSchedulerModel::ClampCalendarView()
{
    // View must be set before the call, since it decides the length and the Monday rule.
    const TQlSecs length = TQlSecs(View == TQlView::Week ? 7 : 1) * kQlDay;
    const TQlSecs rangeEnd = QlDayStart(RangeEnd) + kQlDay;
    TQlSecs start = std::max(QlDayStart(viewStart), QlDayStart(RangeStart));
    // Pulls the view back so that it ends with the range, but not before the range start. With a
    // range up to 31 March 2024, a week from 28 March would end on 4 April, so it starts on 25
    // March instead.
    if (start + length > rangeEnd)
        start = std::max(QlDayStart(RangeStart), rangeEnd - length);
    if (View == TQlView::Week) {
        // A Monday after the range's last day would show none of it: the week of the start instead.
        const TQlSecs monday = MondayOnOrAfter(start);
        start = monday < rangeEnd ? monday : MondayOnOrBefore(start);
    }
    viewStart = start;
}

void TQlSchedulerModel::ApplyMonthRules()
{
    MonthWeeks = 4;
    viewStart = QlDayStart(std::max(viewStart, RangeStart));
    // A range this short is shown whole: the start goes back in weeks until it reaches the range
    // start, then weeks are added. From 1 to 31 March four weeks end on 29 March, so a fifth is
    // added. View must already be Month, because ViewEnd counts MonthWeeks only then; otherwise
    // only the limit of 60 ends the loop.
    if (RangeEnd - RangeStart <= 31 * kQlDay) {
        while (RangeStart < viewStart)
            viewStart -= 7 * kQlDay;
        while (RangeEnd > ViewEnd() && MonthWeeks < 60)
            ++MonthWeeks;
    }
}

void TQlSchedulerModel::SwitchScale(TQlScale scale, bool byButton)
{
    if (byButton && (View != TQlView::Timeline || Updating))
        return;
    CustomDrawing = false;
    Scale = scale;
    TodayVisible = InRange(Now(), true);
    switch (scale) {
    case TQlScale::Month:
        ColumnWidth = DefaultColumnWidth * 3;
        TodayVisible = false;
        break;
    case TQlScale::Week:
        ColumnWidth = DefaultColumnWidth * 3;
        HeaderFormat = QStringLiteral("d. MMMM");
        // The range start moves back to its Monday and the distance is remembered, 3 days for a
        // Thursday. The test keeps a repeated switch to weeks from moving it again, and leaving
        // the week scale adds the days back.
        if (RememberedDays == 0) {
            const TQlSecs monday = MondayOnOrBefore(RangeStart);
            RememberedDays = int((QlDayStart(RangeStart) - monday) / kQlDay);
            RangeStart -= TQlSecs(RememberedDays) * kQlDay;
        }
        TodayVisible = false;
        break;
    case TQlScale::Day:
    case TQlScale::Hour: ColumnWidth = DefaultColumnWidth; break;
    }
    if (scale != TQlScale::Week) {
        RangeStart += TQlSecs(RememberedDays) * kQlDay;
        RememberedDays = 0;
        HeaderFormat = QStringLiteral("d. MMMM yyyy");
    }
    if (scale == TQlScale::Hour)
        CustomDrawing = CustomDrawingWish;
    // Must follow the changes to Scale and RangeStart, as it depends on both. Rounding may put the
    // view before the range: with months, a range from 15 March opens on 1 March.
    viewStart = CellStartOf(std::max(viewStart, RangeStart));
    if (controlWidth > 0)
        SetControlSize(controlWidth, controlHeight);
}

TQlSecs TQlSchedulerModel::CellStartOf(TQlSecs t) const
{
    // The timeline starts on a whole cell of its scale.
    switch (Scale) {
    case TQlScale::Hour: return Hour(t) * 3600;
    case TQlScale::Day: return QlDayStart(t);
    case TQlScale::Week: return MondayOnOrBefore(t);
    case TQlScale::Month: {
        const QDate d = QlDateTimeOf(t).date();
        return QlSecsOf(QDate(d.year(), d.month(), 1));
    }
    }
    return t;
}

void TQlSchedulerModel::ChangeView(TQlView view)
{
    View = view;
    CustomDrawing = CustomDrawingWish;
    if (view == TQlView::Month) {
        ApplyMonthRules();
        if (RangeEnd - RangeStart > 31 * kQlDay) {
            // A longer range keeps four weeks, so a late start can run far past its end. With the
            // range ending on 31 March, a view from 25 March ends on 22 April, 21 days over, and
            // goes back 14 days to 11 March.
            const TQlSecs rangeEnd = QlDayStart(RangeEnd) + kQlDay;
            if (ViewEnd() - rangeEnd > 14 * kQlDay)
                viewStart -= 14 * kQlDay;
            else if (ViewEnd() - rangeEnd > 7 * kQlDay)
                viewStart -= 7 * kQlDay;
        }
    } else if (view != TQlView::Timeline) {
        ClampCalendarView();
    }
}

void TQlSchedulerModel::SetControlSize(int width, int height)
{
    // A resize handled while the cells are being counted (the layout resizing the control) is dropped.
    if (sizing)
        return;
    sizing = true;
    const auto done = ScopeGuard([this] { sizing = false; });
    // Stored before the view is checked, so that a later switch to the timeline can count its
    // columns from the last known size.
    controlWidth = width;
    controlHeight = height;
    if (View != TQlView::Timeline)
        return;
    // A width of 800 with a 200 pixel group header and columns of 50 gives 12 columns. At least
    // one is kept, so the view has a length however narrow the control is.
    const int columns = std::max(1, (width - (GroupByResource ? ResourceHeaderWidth : 0)) / std::max(1, ColumnWidth));
    if (columns != visibleColumns)
        visibleColumns = columns;
    if (!Groups.isEmpty()) {
        // The groups are known not to be empty here, which std::clamp needs for its upper bound to
        // be no less than 1.
        const int rows = std::clamp((height - 50) / std::max(1, ResourceRowHeight), 1, int(Groups.size()));
        if (rows != RowsPerView)
            RowsPerView = rows;
    }
}

bool TQlSchedulerModel::SelectItem(int id)
{
    // Returns true only when the view moved. A skipped call is used up once and leaves SelectedId
    // as it was; an item already in view is selected but gives false.
    if (SkipNextSelect) {
        SkipNextSelect = false;
        return false;
    }
    const auto it = std::find_if(Items.begin(), Items.end(), [id](const dvAppointment &a) { return a.Id == id; });
    if (it == Items.end())
        return false;
    SelectedId = id;
    const TQlSecs start = viewStart, end = ViewEnd(), length = end - start;
    if (it->Start >= start && it->End <= end)
        return false;
    // Views start on whole cells: an end is rounded up to its cell first, so that it stays in view.
    const bool hours = View == TQlView::Timeline && Scale == TQlScale::Hour;
    const auto down = [hours](TQlSecs t) { return hours ? Hour(t) * 3600 : QlDayStart(t); };
    const auto up = [hours](TQlSecs t) { return hours ? Hour(t + 3599) * 3600 : QlDayStart(t + kQlDay - 1); };
    TQlSecs to = viewStart;
    if (it->Start < start)
        to = down(it->Start);
    else if (it->End > end)
        to = it->End - it->Start <= length ? up(it->End) - length : down(it->Start);
    if (View == TQlView::Week)
        to = MondayOnOrBefore(to);
    const bool moved = to != viewStart;
    viewStart = to;
    return moved;
}

void TQlSchedulerModel::NavigatePrevious()
{
    viewStart = std::max(viewStart - ViewLength(), View == TQlView::Timeline ? RangeStart : QlDayStart(RangeStart));
    // RangeStart may lie within an hour, while hour cells must start on a whole one.
    if (View == TQlView::Timeline && Scale == TQlScale::Hour)
        viewStart = Hour(viewStart) * 3600;
}

void TQlSchedulerModel::NavigateNext()
{
    // Taken before the view moves, because the length of a month timeline depends on where it
    // starts.
    const TQlSecs length = ViewLength();
    if (View == TQlView::Timeline) {
        const TQlSecs next = viewStart + length;
        // An open range has no last page: the view moves on freely, and the range end grows with
        // it, taking the ends of the open items along.
        if (OpenRange) {
            viewStart = next;
            const TQlSecs end = ViewEnd();
            if (end > RangeEnd) {
                RangeEnd = end;
                for (dvAppointment &a : Items)
                    if (a.NotClosedEvent)
                        a.End = RangeEnd;
            }
        } else {
            // The last page ends with the range and stays full. The outer maximum below keeps a
            // step forward from moving the view back.
            const TQlSecs last = std::max(RangeStart, QlDayStart(RangeEnd) + kQlDay - length);
            viewStart = std::max(viewStart, std::min(next, last));
        }
        return;
    }
    const TQlSecs next = ViewEnd(), old = viewStart;
    const TQlSecs rangeEnd = QlDayStart(RangeEnd);
    if (next + length > rangeEnd + kQlDay) {
        if (View == TQlView::Day)
            viewStart = rangeEnd + kQlDay - length;
        else if (QlDateTimeOf(rangeEnd).date().dayOfWeek() == 1)
            viewStart = rangeEnd;
        else // the first Monday after the range end less the view and one more day
            viewStart = MondayOnOrAfter(rangeEnd - length);
        viewStart = std::max(old, viewStart);
    } else {
        viewStart = next;
    }
}

void TQlSchedulerModel::GoToToday()
{
    const TQlSecs now = Now();
    TQlSecs to;
    if (InRange(now, true))
        to = View == TQlView::Timeline && Scale == TQlScale::Hour ? Hour(now) * 3600 : QlDayStart(now);
    else
        to = now < RangeStart ? QlDayStart(RangeStart) : QlDayStart(RangeEnd);
    viewStart = to;
    if (View == TQlView::Week || View == TQlView::Day)
        ClampCalendarView();
    else if (View == TQlView::Month)
        viewStart = MondayOnOrBefore(viewStart);
}

QString TQlSchedulerModel::PeriodLabel() const
{
    const QString f = QStringLiteral("dd. MMMM yyyy");
    // ViewEnd is exclusive: a week from 4 March ends at 11 March, and the label must say 10 March.
    return Fmt(viewStart, f) + QStringLiteral(" - ") + Fmt(ViewEnd() - kQlDay, f);
}

const TQlBackground *TQlSchedulerModel::Background(int id) const
{
    // The result points into Backgrounds, so it must not be kept across a change of that
    // container. It is null for an unknown id, and callers have to check.
    for (const TQlBackground &b : Backgrounds)
        if (b.Id == id)
            return &b;
    return nullptr;
}

const TQlSpecialDay *TQlSchedulerModel::SpecialDayOf(TQlSecs t) const
{
    const TQlSecs day = QlDayStart(t);
    // With two entries for a day the one added first is found.
    for (const TQlSpecialDay &s : SpecialDays)
        if (s.Day == day)
            return &s;
    return nullptr;
}

QString TQlSchedulerModel::Title(const dvAppointment &a) const
{
    const bool sameDay = QlDayStart(a.Start) == QlDayStart(a.End);
    const bool sameDayOfMonth = QlDateTimeOf(a.Start).date().day() == QlDateTimeOf(a.End).date().day();
    // All-day items end at the midnight after their last day, so the shown end is one day earlier.
    const TQlSecs lastDay = a.End - kQlDay;
    if (View == TQlView::Timeline) {
        switch (Scale) {
        case TQlScale::Hour: return kBold;
        case TQlScale::Day:
            // The hours are shown only for a timed item that starts and ends on one day. One
            // ending at midnight already ends on the next day and gets the bold text alone.
            return !a.AllDay && sameDay ? Framed(a.Start, QStringLiteral("HH:mm"), a.End, QStringLiteral("HH:mm")) : kBold;
        case TQlScale::Week:
            return a.AllDay ? Framed(a.Start, QStringLiteral("ddd d"), lastDay, QStringLiteral("ddd d"))
                            : Framed(a.Start, QStringLiteral("ddd d"), a.End, QStringLiteral("ddd d"));
        case TQlScale::Month:
            return a.AllDay ? Framed(a.Start, QStringLiteral("ddd d.M"), lastDay, QStringLiteral("ddd d.M"))
                            : Framed(a.Start, QStringLiteral("ddd d.M"), a.End, QStringLiteral("ddd dd.M"));
        }
    }
    if (View == TQlView::Month) {
        if (a.AllDay)
            return Framed(a.Start, QStringLiteral("ddd d.M"), lastDay, QStringLiteral("ddd d.M"));
        if (sameDayOfMonth)
            return Framed(a.Start, QStringLiteral("HH:mm"), a.End, QStringLiteral("HH:mm"));
        return Framed(a.Start, QStringLiteral("ddd d.M"), a.End, QStringLiteral("ddd dd.M"));
    }
    if (a.AllDay)
        return Framed(a.Start, QStringLiteral("ddd d"), lastDay, QStringLiteral("ddd d"));
    if (sameDayOfMonth)
        return QStringLiteral("<color=black><b>{2}</b>");
    return Framed(a.Start, QStringLiteral("ddd d.M HH:mm"), a.End, QStringLiteral("ddd d.M HH:mm"));
}

void TQlSchedulerModel::LayoutHourTimeline(int width)
{
    pixelsPerHour = 0;
    if (View != TQlView::Timeline || Scale != TQlScale::Hour)
        return;
    int available = width;
    if (GroupByResource)
        available -= ResourceHeaderWidth;
    const int headerCells = visibleColumns + 1;
    if (headerCells <= 1)
        return;
    // Whole pixels an hour; the remainder of the division stays unused at the right. The early
    // returns leave pixelsPerHour at 0 and the items as they were.
    const int P = available / (headerCells - 1);
    if (P <= 0)
        return;
    pixelsPerHour = P;
    const TQlSecs vs = viewStart, ve = ViewEnd();
    const TQlSecs vsHour = Hour(vs), veHour = Hour(ve);
    for (dvAppointment &a : Items) {
        const TQlSecs startHour = Hour(a.Start), endHour = Hour(a.End);
        // For 60 pixels an hour and an item from 9:30 to 11:15, s is 30, e is 15 and n, the full
        // hours between, is 1.
        const double s = double(a.Start - startHour * 3600) * P / 3600.0;
        const int e = int(std::floor(double(a.End - endHour * 3600) * P)) / 3600;
        int n = int(endHour - (startHour + 1));
        if (a.End > ve)
            n = int(veHour - (startHour + 1));
        const int m = int(endHour - vsHour);
        int x = 0, w = 0;
        if (a.Start < vs && a.End > ve) {
            x = 0;
            w = width;
        } else if (a.Start < vs) {
            x = 0;
            w = m * P + e;
        } else if (a.End > ve) {
            x = int(s);
            w = int((n + 1) * P - s);
        } else {
            x = int(s);
            // The full hours, the rest of the first hour and the part of the last: 60 + 30 + 15 =
            // 105 pixels. Within one hour n is -1 and takes off the hour counted twice: 9:10 to
            // 9:40 gives -60 + 50 + 40 = 30.
            w = n * P + (P - x) + e;
        }
        a.ElementSize = QSize(std::max(1, w), 25);
        // The base is the left edge of the starting hour's cell and the offset is the distance
        // within that cell. Items that began before the view start at 0.
        a.ElementBase = QPoint(a.Start < vs ? 0 : int(startHour - vsHour) * P, 0);
        a.LocationOffset = QPoint(x, 0);
    }
    // The levels must be set before the vertical offsets are read from them: level 1 lies at 1 and
    // level 2 at 15.
    LayoutLanes();
    for (dvAppointment &a : Items)
        a.LocationOffset.setY((a.Level - 1) * 14 + 1);
}

void TQlSchedulerModel::LayoutLanes()
{
    const TQlSecs vs = viewStart, ve = ViewEnd();
    // Above the hour scale an appointment takes the whole cells it touches, and so do its lanes.
    std::vector<std::pair<TQlSecs, TQlSecs>> spans;
    spans.reserve(Items.size());
    const bool cells = View == TQlView::Timeline && Scale != TQlScale::Hour;
    for (const dvAppointment &a : Items) {
        if (!cells) {
            spans.emplace_back(a.Start, a.End);
            continue;
        }
        // The end is exclusive, so one second is taken off: an item ending on Tuesday at 00:00
        // does not take Tuesday's cell. The maximum keeps an item without length in the cell of
        // its start.
        const TQlSecs last = CellStartOf(std::max(a.Start, a.End - 1));
        TQlSecs next = last + kQlDay;
        if (Scale == TQlScale::Week)
            next = last + 7 * kQlDay;
        else if (Scale == TQlScale::Month)
            next = QlSecsOf(QlDateTimeOf(last).date().addMonths(1));
        spans.emplace_back(CellStartOf(a.Start), next);
    }
    // Earlier visible appointments per group, in insertion order.
    std::vector<std::vector<size_t>> earlier(size_t(Groups.size()) + 1);
    for (size_t i = 0; i < Items.size(); ++i) {
        dvAppointment &a = Items[i];
        // Bucket 0 holds items without a valid group, or all items when grouping is off; group g
        // uses bucket g + 1. Items in different buckets do not push each other down.
        size_t bucket = 0;
        if (GroupByResource)
            bucket = a.ResourceId >= 0 && a.ResourceId < Groups.size() ? size_t(a.ResourceId) + 1 : 0;
        int lane = 0;
        // An item goes below the deepest earlier one it overlaps, and gaps are not filled. With
        // 9:00 to 10:00, 9:30 to 11:00 and 10:30 to 12:00 the levels are 1, 2 and 3. Spans that
        // only touch do not overlap.
        for (size_t j : earlier[bucket]) {
            if (spans[j].first < spans[i].second && spans[i].first < spans[j].second)
                lane = std::max(lane, Items[j].Level);
        }
        a.Level = lane + 1;
        // Items outside the view get a level too but do not push others down.
        if (a.Start < ve && a.End > vs)
            earlier[bucket].push_back(i);
    }
}

void TQlSchedulerModel::LayoutDayView(const QList<QRect> &headerCells, int firstHourCellHeight, int tableTop, int scroll)
{
    const qint64 h = firstHourCellHeight - 1, k = MaxHour - MinHour - 1;
    const qint64 T = tableTop + scroll;
    for (dvAppointment &a : Items) {
        // Cleared first, so an item skipped below keeps no rectangle from an earlier layout. That
        // applies to items over several days; the second taken off the end lets one ending at
        // midnight count as a single day.
        a.CalculatedRect = QRect();
        if (QlDayStart(a.Start) != QlDayStart(a.End - 1))
            continue;
        // The factor k is a divisor in y, so a span of a single hour must stop here.
        if (h * k == 0)
            continue;
        const TQlSecs day = QlDayStart(a.Start);
        // With a cell height of 41, h is 40. For MinHour 8, a table top of 100 and no scroll, 9:30
        // gives 380 + 100 - 320 = 160. The factor k cancels out.
        auto y = [&](TQlSecs secs) { return int(h * k * secs / (k * 3600) + T - h * MinHour); };
        const qint64 i = (day - QlDayStart(viewStart)) / kQlDay;
        // The index is negative for days before the view, which the size test alone would let
        // through.
        if (day < QlDayStart(viewStart) || i >= headerCells.size())
            continue;
        const QRect &cell = headerCells[int(i)];
        const int top = y(a.Start - day), bottom = y(a.End - day);
        a.CalculatedRect = QRect(cell.x() + 3, top, cell.width() - 8, std::max(bottom - top, 1));
    }
}
