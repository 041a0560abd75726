#pragma once

// The scheduler's state without widgets: appointments with their statuses and backgrounds, groups, special
// days, the range and the views, what EndUpdate, SelectItem, navigation and scale switching do to them, and
// the geometry of own drawing (hour timeline lanes, day-view rectangles, box outlines). The window reads it
// and paints; the tests read it directly.

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPainterPath>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Seconds since 30.12.1899 (the host's zero date), so that hour and day arithmetic is exact.
using TQlSecs = qint64;
constexpr TQlSecs kQlDay = 86400;
TQlSecs QlSecsOfDays(double days);
TQlSecs QlDayStart(TQlSecs t);
QDateTime QlDateTimeOf(TQlSecs t);
TQlSecs QlSecsOf(const QDate &date);

// A colour text from the host: a number is a Windows colour (red in the lowest byte), else a colour name;
// an empty text or an unknown name gives an invalid colour, a number that is no colour gives red.
QColor QlSchedulerColor(const QString &text);

struct dvAppointment
{
    int Id = -1;
    TQlSecs Start = 0, End = 0;
    QString Summary, Description;
    int ResourceId = -1; // group index, -1 without
    bool AllDay = false;
    bool NotClosedEvent = false;
    bool StartUnfinished = false, EndUnfinished = false;
    int StatusTypeId = -1; // 1..10, -1 for none
    int VendorStatus = 0;  // 100 + status
    QColor StatusColor1 = Qt::transparent, StatusColor2 = Qt::transparent, StatusColor3 = Qt::transparent,
           StatusColor4 = Qt::transparent;
    float StatusOffset2 = 0, StatusOffset3 = 0;
    int StatusColorCount = 0;
    int BackgroundId = 0;
    // Own drawing's results.
    int Level = 0;
    QPoint LocationOffset;
    QRect CalculatedRect;
    QSize ElementSize;  // hour timeline: (w, 25)
    QPoint ElementBase; // hour timeline: where the element sits before the offset
};

struct TQlBackground
{
    int Id = 0;
    QString Name;
    QColor Color1, Color2;
    QColor TextColor = Qt::black;
    QColor Border = QColor(40, 85, 148, 178);
    QColor SelectedBorder = Qt::black;
    QColor Shadow = QColor(193, 207, 229, 178);
    int ShadowWidth = 2;
};

struct TQlSpecialDay
{
    TQlSecs Day = 0;
    QString Description;
    QColor Color;
};

struct TQlStatusStyle
{
    int Status = 0;
    const char *Name = "";
    QColor Colors[4];
    int Count = 2;
    float Offset2 = 0, Offset3 = 0;
};
// The ten statuses (index status - 1).
const TQlStatusStyle &QlStatusStyle(int status);

enum class TQlView { Timeline, Day, Week, Month };
enum class TQlScale { Hour, Day, Week, Month };

// One context-menu item from the host's text.
struct TQlMenuItem
{
    int ActionId = 0;
    QString Caption;
};
std::vector<TQlMenuItem> QlParseContextMenu(const QString &values);

// The outline of a box: rounded corners in squares of radius, teeth on open edges (horizontal: left and
// right edges open, as in the timeline; else top and bottom, as in the day and week views).
QPainterPath QlBoxPath(const QRectF &r, int radius, bool openStart, bool openEnd, bool horizontal);
// The status stripe: left corners rounded (squares of 6), straight right edge.
QPainterPath QlStripePath(const QRectF &r);

class TQlSchedulerModel
{
public:
    TQlSchedulerModel();

    // Failures and invalid input go here (error and debug logs in the library).
    std::function<void(const QString &)> LogError;
    // Today, moved by tests.
    std::function<TQlSecs()> Now;

    void ClearItems();
    void AddItem(int id, double fromDate, double toDate, const QString &summary, const QString &description, int groupId,
                 const QString &color, bool addDayEvent, int statusId, const QString &startUnfinished,
                 const QString &endUnfinshed);
    int AddGroup(const QString &name);
    void BeginUpdate();
    void EndUpdate(double fromDate, double toDate, const QString &defaultView, const QString &availableViews,
                   const QString &groupTitle, int groupWidth, int minGroupByWidth, int minColWidth,
                   const QString &currentDate, bool customDrawing, int minHour, int maxHour);
    void ClearSpecialDays() { SpecialDays.clear(); }
    void AddSpecialDay(double day, const QString &description, const QString &color);
    // Brings the appointment into view; false when nothing moved.
    bool SelectItem(int id);

    // Scale switching of the timeline; byButton: a scale button was chosen.
    void SwitchScale(TQlScale scale, bool byButton = false);
    // A view button of the calendar views.
    void ChangeView(TQlView view);
    void NavigatePrevious();
    void NavigateNext();
    void GoToToday();
    // Visible cells of the timeline from the control's size.
    void SetControlSize(int width, int height);

    // The view's first and end moment (end exclusive).
    TQlSecs ViewStart() const { return viewStart; }
    TQlSecs ViewEnd() const;
    void SetViewStart(TQlSecs start) { viewStart = start; }
    // Timeline cells: their count and the start of cell i.
    int TimelineColumns() const { return visibleColumns; }
    TQlSecs TimelineCellStart(int i) const;
    // The day column of a time in the day and week views (-1 outside).
    int ViewDays() const;

    // Titles as markup, per view and scale.
    QString Title(const dvAppointment &a) const;
    const TQlBackground *Background(int id) const;
    const TQlSpecialDay *SpecialDayOf(TQlSecs t) const;
    bool InRange(TQlSecs t, bool toEndOfDay) const;

    // Own drawing, hour timeline: lanes, sizes and offsets from the available width. Runs once per
    // layout; paints read the results.
    void LayoutHourTimeline(int controlWidth);
    int PixelsPerHour() const { return pixelsPerHour; }
    // Stacking lanes of the timeline (every scale).
    void LayoutLanes();
    // Own drawing, day and week views: the rectangles from the header cells and the hour table.
    void LayoutDayView(const QList<QRect> &headerCells, int firstHourCellHeight, int tableTop, int scroll);

    // What the window shows.
    bool OwnDrawing() const { return CustomDrawing; }
    bool ScaleButtonVisible(TQlScale s) const;
    bool ViewButtonVisible(TQlView v) const;
    QString PeriodLabel() const;

    std::vector<dvAppointment> Items;
    QStringList Groups;
    std::vector<TQlBackground> Backgrounds;
    std::vector<TQlSpecialDay> SpecialDays;

    TQlSecs RangeStart = 0, RangeEnd = 0;
    int MinHour = 0, MaxHour = 24;
    bool CustomDrawingWish = false;
    bool CustomDrawing = false;
    TQlView View = TQlView::Timeline;
    TQlScale Scale = TQlScale::Day;
    int DefaultColumnWidth = 50;
    int ColumnWidth = 50;
    int ResourceRowHeight = 50;
    int ResourceHeaderWidth = 10;
    static constexpr int StatusStripeWidth = 16;
    bool OpenRange = false;
    bool Updating = false;
    bool SkipNextSelect = false;
    int RememberedDays = 0;
    bool TodayVisible = false;
    bool GroupByResource = false;
    QString GroupTitle;
    QString HeaderFormat = QStringLiteral("d. MMMM yyyy");
    QStringList AvailableScales, AvailableViews;
    int MonthWeeks = 4;
    int RowsPerView = 1;
    int TitlePanelWidth = 0;
    int SelectedId = -1;

private:
    TQlSecs ViewLength() const;
    TQlSecs CellStartOf(TQlSecs t) const;
    void ClampCalendarView();
    void ApplyMonthRules();
    int BackgroundFor(const QColor &color);

    TQlSecs viewStart = 0;
    int visibleColumns = 14;
    int controlWidth = 0, controlHeight = 0;
    int pixelsPerHour = 0;
    bool sizing = false;
};
