/*
 * Draws a scheduler as a timeline, a day, week or month view, and turns mouse, wheel and key input
 * into model changes and event calls. The window holds two control bars, one shown at a time,
 * above the canvas, and both widgets work on the model they are given. After a change to the
 * model, Relayout rebuilds the geometry, then Redraw marks the cached picture stale, and the next
 * paint event draws it. Painting also fills the list of drawn rectangles with their appointment
 * ids, which hit testing reads, so a hit there reflects the last paint. Day and week painting
 * index the header cells that Relayout makes, so it must run first.
 */
#include "Quellith/QlSchedulerWindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

const QColor kOutline(40, 85, 148);
// The fourth value is alpha, so a little of the status gradient shows through the stripe's
// outline.
const QColor kStripeOutline(72, 102, 170, 200);
const QColor kOutOfRange(235, 241, 246);
const QColor kMonthOutOfRange(165, 191, 225);
const QColor kHeaderBorder(168, 194, 226);
const QColor kSelectionTint(133, 172, 221);
const QColor kCellSelection(255, 226, 148);

// The locale is fixed, so day and month names come out Slovenian like the button captions,
// whatever the system language is.
QString CellText(TQlSecs t, const QString &format)
{
    return QLocale(QLocale::Slovenian, QLocale::Slovenia).toString(QlDateTimeOf(t), format);
}

// Four stops are used when the count is exactly 4; any other count falls back to the first two
// colours. The gradient runs from top to bottom of r, so r must be in the same coordinates as the
// path that is filled with it. Returning the base class loses nothing, because QLinearGradient
// adds no data of its own.
QGradient StatusGradient(const dvAppointment &a, const QRectF &r)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    if (a.StatusColorCount == 4) {
        g.setColorAt(0, a.StatusColor1);
        g.setColorAt(a.StatusOffset2, a.StatusColor2);
        g.setColorAt(a.StatusOffset3, a.StatusColor3);
        g.setColorAt(1, a.StatusColor4);
    } else {
        g.setColorAt(0, a.StatusColor1);
        g.setColorAt(1, a.StatusColor2);
    }
    return g;
}

// Types 7 and 9 carry a mark; the rest return before the painter is touched. The X gets a
// rectangle 20 wide against 18 for the question mark, so its centre lies one pixel further right.
// Font and pen are saved and restored, because callers go on drawing with the same painter.
void DrawStatusMark(QPainter &p, const dvAppointment &a, int x, int y, int h)
{
    if (a.StatusTypeId != 7 && a.StatusTypeId != 9)
        return;
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(10);
    f.setBold(true);
    p.save();
    p.setFont(f);
    p.setPen(Qt::white);
    if (a.StatusTypeId == 7)
        p.drawText(QRect(x, y, 18, h), Qt::AlignCenter, QStringLiteral("?"));
    else
        p.drawText(QRect(x, y, 20, h), Qt::AlignCenter, QStringLiteral("X"));
    p.restore();
}

// The average of two colours, channel by channel.
QColor Average(const QColor &a, const QColor &b)
{
    // Alpha is taken from the first colour and not averaged, so a translucent cell colour stays
    // equally translucent after mixing.
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2, a.alpha());
}

} // namespace

// ---- the window ---------------------------------------------------------------------------------------

TQlSchedulerWindow::TQlSchedulerWindow(QWidget *parent, TQlSchedulerModel &model, IQlSchedulerEvents &events)
    : QWidget(parent), model(model), events(events)
{
    // The child widgets are created once here, for both bars. Which of them show is left to
    // Rebuild, so a change of view hides and shows widgets instead of recreating them.
    setFocusPolicy(Qt::StrongFocus);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The timeline's top panel: scales, the group title and "Danes".
    TopPanel = new QWidget(this);
    TopPanel->setAccessibleName(QlSchedulerLocalizedText(QStringLiteral("TimeScales")));
    auto *top = new QHBoxLayout(TopPanel);
    top->setContentsMargins(4, 2, 4, 2);
    GroupTitleLabel = new QLabel(TopPanel);
    top->addWidget(GroupTitleLabel);
    auto *scales = new QButtonGroup(this);
    // The index is cast to TQlScale below, so the captions must stand in the order of that enum.
    const char *scaleCaptions[] = {"Ure", "Dnevi", "Tedni", "Meseci"};
    for (int i = 0; i < 4; ++i) {
        ScaleButtons[i] = new QRadioButton(QString::fromUtf8(scaleCaptions[i]), TopPanel);
        ScaleButtons[i]->setMinimumWidth(60);
        scales->addButton(ScaleButtons[i]);
        top->addWidget(ScaleButtons[i]);
        // A click in an exclusive group emits toggled twice, once for the button that goes off and
        // once for the one that goes on. Both reach ScaleChosen, which drops the first by its
        // flag.
        connect(ScaleButtons[i], &QRadioButton::toggled, this, [this, i](bool on) { ScaleChosen(TQlScale(i), on); });
    }
    TimelineNavigation = new QWidget(TopPanel);
    auto *nav = new QHBoxLayout(TimelineNavigation);
    nav->setContentsMargins(0, 0, 0, 0);
    PreviousButton = new QToolButton(TimelineNavigation);
    PreviousButton->setText(QStringLiteral("<<"));
    PreviousButton->setToolTip(QlSchedulerLocalizedText(QStringLiteral("NavigateToPrevView")));
    NextButton = new QToolButton(TimelineNavigation);
    NextButton->setText(QStringLiteral(">>"));
    NextButton->setToolTip(QlSchedulerLocalizedText(QStringLiteral("NavigateToNextView")));
    nav->addWidget(PreviousButton);
    nav->addWidget(NextButton);
    top->addWidget(TimelineNavigation);
    top->addStretch(1);
    TimelineToday = new QToolButton(TopPanel);
    TimelineToday->setText(QStringLiteral("Danes"));
    TimelineToday->setAutoRaise(true);
    top->addWidget(TimelineToday);
    outer->addWidget(TopPanel);

    // The calendar views' navigator.
    Navigator = new QWidget(this);
    auto *n = new QHBoxLayout(Navigator);
    n->setContentsMargins(4, 2, 4, 2);
    auto *views = new QButtonGroup(this);
    // Button i stands for TQlView(i + 1), because value 0 has no button in this bar. Rebuild uses
    // the same offset, so the two must change together.
    const char *viewCaptions[] = {"Dnevi", "Tedni", "Meseci"};
    for (int i = 0; i < 3; ++i) {
        ViewButtons[i] = new QRadioButton(QString::fromUtf8(viewCaptions[i]), Navigator);
        ViewButtons[i]->setMinimumWidth(60);
        views->addButton(ViewButtons[i]);
        n->addWidget(ViewButtons[i]);
        connect(ViewButtons[i], &QRadioButton::toggled, this, [this, i](bool on) { ViewChosen(TQlView(i + 1), on); });
    }
    CalendarPrevious = new QToolButton(Navigator);
    CalendarPrevious->setText(QStringLiteral("<<"));
    CalendarPrevious->setToolTip(QlSchedulerLocalizedText(QStringLiteral("NavigateToPrevView")));
    CalendarNext = new QToolButton(Navigator);
    CalendarNext->setText(QStringLiteral(">>"));
    CalendarNext->setToolTip(QlSchedulerLocalizedText(QStringLiteral("NavigateToNextView")));
    PeriodLabel = new QLabel(Navigator);
    CalendarToday = new QToolButton(Navigator);
    CalendarToday->setText(QStringLiteral("Danes"));
    CalendarToday->setAutoRaise(true);
    n->addWidget(CalendarPrevious);
    n->addWidget(CalendarNext);
    n->addWidget(PeriodLabel);
    n->addStretch(1);
    n->addWidget(CalendarToday);
    outer->addWidget(Navigator);

    canvas = new TQlSchedulerCanvas(this, model, events);
    outer->addWidget(canvas, 1);

    // Inside the constructor the plain name model means the parameter, which the lambdas do not
    // capture; this->model reaches the member, which is still there when the click comes.
    connect(PreviousButton, &QToolButton::clicked, this, [this] { this->model.NavigatePrevious(); AfterMove(); });
    connect(NextButton, &QToolButton::clicked, this, [this] { this->model.NavigateNext(); AfterMove(); });
    connect(CalendarPrevious, &QToolButton::clicked, this, [this] { this->model.NavigatePrevious(); AfterMove(); });
    connect(CalendarNext, &QToolButton::clicked, this, [this] { this->model.NavigateNext(); AfterMove(); });
    connect(TimelineToday, &QToolButton::clicked, this, [this] { this->model.GoToToday(); AfterMove(); });
    connect(CalendarToday, &QToolButton::clicked, this, [this] { this->model.GoToToday(); AfterMove(); });

    // Shows the items and returns the chosen action's id, or -1 when the menu is dismissed, so -1
    // cannot serve as a real action id. The id travels in the action's data and is read before the
    // menu on the stack is destroyed.
    RunMenu = [this](const std::vector<TQlMenuItem> &items, const QPoint &global) {
        QMenu menu(this);
        for (const TQlMenuItem &item : items)
            menu.addAction(item.Caption)->setData(item.ActionId);
        const QAction *chosen = menu.exec(global);
        return chosen ? chosen->data().toInt() : -1;
    };
    // This has to come last, since Rebuild touches the buttons, the labels and the canvas created
    // above.
    Rebuild();
}

TQlSchedulerWindow::~TQlSchedulerWindow() = default;

// Brings the controls into line with the model and then lays out and redraws the canvas. It is
// needed after a change of view or scale; moving through time needs just AfterMove.
void TQlSchedulerWindow::Rebuild()
{
    // setChecked emits toggled at once, which would run ScaleChosen or ViewChosen and lead back
    // into this method. While the flag is set, both return without doing anything.
    building = true;
    const bool timeline = model.View == TQlView::Timeline;
    TopPanel->setVisible(timeline);
    Navigator->setVisible(!timeline);
    TimelineNavigation->setVisible(timeline && model.OpenRange);
    for (int i = 0; i < 4; ++i) {
        ScaleButtons[i]->setVisible(model.ScaleButtonVisible(TQlScale(i)));
        // In an exclusive group setChecked(false) does not clear the button that is currently
        // checked; the old one goes off when the loop checks the new one.
        ScaleButtons[i]->setChecked(timeline && model.Scale == TQlScale(i));
    }
    for (int i = 0; i < 3; ++i) {
        ViewButtons[i]->setVisible(model.ViewButtonVisible(TQlView(i + 1)));
        ViewButtons[i]->setChecked(model.View == TQlView(i + 1));
    }
    TimelineToday->setVisible(timeline && model.TodayVisible);
    CalendarToday->setVisible(!timeline && model.TodayVisible);
    GroupTitleLabel->setText(model.GroupTitle);
    GroupTitleLabel->setVisible(model.GroupByResource);
    // The maximum keeps a header narrower than 8 pixels from asking for a negative width. A header
    // of 120 gives a label of at least 112.
    GroupTitleLabel->setMinimumWidth(model.GroupByResource ? std::max(0, model.ResourceHeaderWidth - 8) : 0);
    PeriodLabel->setText(model.PeriodLabel());
    building = false;
    // The model gets the canvas size before Relayout asks it for a new layout.
    model.SetControlSize(canvas->width(), canvas->height());
    canvas->Relayout();
    canvas->Redraw();
}

// The short form of Rebuild for steps through time: view, scale and button states stay as they
// are, so the period text and the canvas are all that is refreshed.
void TQlSchedulerWindow::AfterMove()
{
    PeriodLabel->setText(model.PeriodLabel());
    canvas->Relayout();
    canvas->Redraw();
}

void TQlSchedulerWindow::ScaleChosen(TQlScale scale, bool checked)
{
    // Stops calls made by Rebuild itself, the off half of a click, changes during a model update,
    // and scale buttons that change while a calendar view is showing.
    if (building || !checked || model.Updating || model.View != TQlView::Timeline)
        return;
    model.SwitchScale(scale, true);
    Rebuild();
}

void TQlSchedulerWindow::ViewChosen(TQlView view, bool checked)
{
    // Unlike ScaleChosen there is no test of the current view, since leaving that view is what
    // this call is for.
    if (building || !checked || model.Updating)
        return;
    model.ChangeView(view);
    Rebuild();
}

// Asks the events object for the menu of one appointment, parses it and passes the choice back
// with the appointment's id. An empty menu is not shown, and a dismissed one executes nothing.
void TQlSchedulerWindow::OpenContextMenu(int id, const QPoint &global)
{
    const std::vector<TQlMenuItem> items = QlParseContextMenu(events.ContextMenu(id));
    if (items.empty())
        return;
    const int action = RunMenu(items, global);
    if (action != -1)
        events.ExecuteAction(id, action);
}

// Passes on the size and nothing more; new geometry comes from the canvas, which gets a resize
// event of its own and calls Relayout there.
void TQlSchedulerWindow::resizeEvent(QResizeEvent *)
{
    // A resize that fails leaves the cells as they were.
    model.SetControlSize(canvas->width(), canvas->height());
}

// Covers focus that lands on the window itself. The canvas takes focus separately and reports it
// from mousePressEvent.
void TQlSchedulerWindow::focusInEvent(QFocusEvent *) { events.Focused(); }

// ---- the canvas ---------------------------------------------------------------------------------------

TQlSchedulerCanvas::TQlSchedulerCanvas(TQlSchedulerWindow *window, TQlSchedulerModel &model, IQlSchedulerEvents &events)
    : QWidget(window), window(window), model(model), events(events)
{
    setObjectName(QStringLiteral("SchedulerCanvas"));
    // Without tracking, move events arrive just while a button is held, and the tooltip countdown
    // would not start on plain hovering.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    tooltipTimer = new QTimer(this);
    // One tick is 50 ms, and mouseMoveEvent sets 20 ticks, so a tooltip appears after about one
    // second of rest.
    tooltipTimer->setInterval(50);
    connect(tooltipTimer, &QTimer::timeout, this, [this] { TooltipTick(); });
}

void TQlSchedulerCanvas::resizeEvent(QResizeEvent *)
{
    model.SetControlSize(width(), height());
    Relayout();
}

// Recomputes the geometry of the current view: header cells and hour height for day and week, the
// model's own layout for the timeline. The month view needs nothing here, as PaintMonth and CellAt
// work out its grid themselves. The picture is marked stale but no paint is requested, so callers
// follow with Redraw unless Qt repaints anyway, as after a resize.
void TQlSchedulerCanvas::Relayout()
{
    dirty = true;
    headerCells.clear();
    if (model.View == TQlView::Day || model.View == TQlView::Week) {
        // Without a size there are no header cells yet: drawing waits and the layout is tried again.
        if (width() <= rulerWidth || height() <= headerHeight) {
            // With this set, paintEvent fills the background and skips the views, so PaintDays
            // does not run on an empty cell list.
            suspended = true;
            if (!retrying) {
                // The flag keeps a single timer pending however often Relayout is called
                // meanwhile. It is cleared before the new attempt, so that a canvas still without
                // a size can arm the timer again.
                retrying = true;
                QTimer::singleShot(100, this, [this] {
                    retrying = false;
                    Relayout();
                    Redraw();
                });
            }
            return;
        }
        suspended = false;
        const int days = model.ViewDays();
        // Whole-pixel division: 705 pixels beside the ruler and 7 days give columns of 100, and
        // the 5 pixels left over stay bare at the right edge. The inner maximum guards against
        // dividing by zero days.
        const int cw = std::max(1, (width() - rulerWidth) / std::max(1, days));
        for (int d = 0; d < days; ++d)
            headerCells << QRect(rulerWidth + d * cw, 0, cw, headerHeight);
        const int hours = std::max(1, model.MaxHour - model.MinHour);
        // Rows stretch to fill the height but do not go below 20 pixels. With 12 hours, 480 pixels
        // give rows of 40; 200 pixels would give 16, so 20 is used and the day runs past the
        // bottom.
        hourHeight = std::max(20, (height() - headerHeight) / hours);
        if (model.OwnDrawing())
            model.LayoutDayView(headerCells, hourHeight + 1, headerHeight, 0);
    } else if (model.View == TQlView::Timeline) {
        // Own drawing at the hour scale is also the test by which PaintTimeline and HitTest choose
        // their geometry, so these places have to agree.
        if (model.OwnDrawing() && model.Scale == TQlScale::Hour)
            model.LayoutHourTimeline(width());
        else
            model.LayoutLanes();
    }
}

// The result is not limited to the canvas: rows scrolled away get a top above the header, and
// callers skip them. With rows of 60 and groupScroll 3, group 5 starts 120 below the header and
// group 2 starts 60 above its lower edge.
int TQlSchedulerCanvas::TimelineRowTop(int group) const
{
    if (!model.GroupByResource)
        return headerHeight;
    // Rows grow to share the free height: 600 pixels and 4 rows per view give 150 each, unless
    // ResourceRowHeight asks for more.
    const int rowHeight = std::max(model.ResourceRowHeight, (height() - headerHeight) / std::max(1, model.RowsPerView));
    return headerHeight + (group - groupScroll) * rowHeight;
}

// Finds the column that holds t and places t within it by proportion. Columns are equally wide
// even when they cover different spans of time, so a single pixels-per-second factor would not do.
// With 7 day columns of 100 pixels and no resource column, noon on the third day gives (2 + 0.5) *
// 100 = 250.
int TQlSchedulerCanvas::TimelineX(TQlSecs t) const
{
    const int left = model.GroupByResource ? model.ResourceHeaderWidth : 0;
    const int columns = std::max(1, model.TimelineColumns());
    const double cw = double(width() - left) / columns;
    for (int i = 0; i < columns; ++i) {
        const TQlSecs a = model.TimelineCellStart(i), b = model.TimelineCellStart(i + 1);
        // The last column also takes times after its end, and the fraction is held between 0 and
        // 1, so times outside the view land on its left or right edge.
        if (t < b || i == columns - 1) {
            const double f = t <= a ? 0.0 : double(t - a) / double(b - a);
            return left + int((i + std::min(f, 1.0)) * cw);
        }
    }
    return width();
}

// Later rules override earlier ones: base colour, then the range colours of the calendar views,
// then a special day, then the selection tint. A special day does not colour a cell that is out of
// range.
QColor TQlSchedulerCanvas::CellColor(TQlSecs cellStart, bool header) const
{
    QColor c = palette().color(QPalette::Base);
    const bool calendar = model.View != TQlView::Timeline;
    bool outOfRange = false;
    if (calendar) {
        const bool toEnd = model.View != TQlView::Month;
        outOfRange = !model.InRange(cellStart, toEnd);
        if (outOfRange && !header)
            c = model.View == TQlView::Month ? kMonthOutOfRange : kOutOfRange;
        else if (outOfRange && header)
            c = kOutOfRange;
        else if (header && model.View != TQlView::Month)
            c = kOutOfRange;
    }
    // On the timeline a special day colours cells at the day scale alone.
    if (!outOfRange && (calendar || model.Scale == TQlScale::Day))
        if (const TQlSpecialDay *s = model.SpecialDayOf(cellStart); s && s->Color.isValid()) {
            c = s->Color;
            // The cell is painted over the base colour, so alpha 100 of 255 lets about 61 percent
            // of that base show through.
            if (calendar)
                c.setAlpha(100);
        }
    // The entry holds the colour the cell had before it was selected, and the tint is mixed with
    // that: a red of 255 and the tint's 133 give 194.
    for (const auto &entry : SelectedEntries)
        if (entry.first == cellStart && !header)
            return Average(entry.second, kSelectionTint);
    return c;
}

// Nothing is drawn here. Qt merges pending updates into one paint event, so calling this several
// times in a row costs little, but the drawn rectangles stay the old ones until that event
// arrives.
void TQlSchedulerCanvas::Redraw()
{
    dirty = true;
    update();
}

void TQlSchedulerCanvas::paintEvent(QPaintEvent *)
{
    // The picture is drawn again only when what it shows changed; exposures and tooltips reuse it.
    const qreal ratio = devicePixelRatioF();
    // The cached picture is measured in device pixels: a 400 by 300 canvas at ratio 1.5 needs 600
    // by 450. A move to a screen with another ratio therefore changes the size and forces a
    // redraw.
    const QSize pixels = size() * ratio;
    if (dirty || picture.size() != pixels) {
        if (picture.size() != pixels)
            picture = QPixmap(pixels);
        // Set before the painter opens, so the drawing code below can work in widget coordinates
        // at any screen ratio.
        picture.setDevicePixelRatio(ratio);
        QPainter p(&picture);
        // Cells and rulers lie on whole pixels; only the boxes are drawn smooth.
        p.fillRect(rect(), palette().color(QPalette::Base));
        // The list is cleared together with the picture it describes; when the picture is reused,
        // the rectangles still match it.
        drawn.clear();
        // While the day and week views wait for their header cells nothing is painted.
        if (!suspended) {
            switch (model.View) {
            case TQlView::Timeline: PaintTimeline(p); break;
            case TQlView::Day:
            case TQlView::Week: PaintDays(p); break;
            case TQlView::Month: PaintMonth(p); break;
            }
        }
        dirty = false;
    }
    QPainter(this).drawPixmap(0, 0, picture);
}

// Paints in layers: cells with their column headers, then resource headers, then appointments
// clipped to the cell area. Each appointment's rectangle is recorded as it is painted, so later
// entries in the list lie on top of earlier ones.
void TQlSchedulerCanvas::PaintTimeline(QPainter &p)
{
    const int left = model.GroupByResource ? model.ResourceHeaderWidth : 0;
    const int columns = std::max(1, model.TimelineColumns());
    QString format = QStringLiteral("ddd d.");
    if (model.Scale == TQlScale::Hour)
        format = QStringLiteral("HH:mm");
    else if (model.Scale == TQlScale::Week)
        format = QStringLiteral("d. MMMM");
    else if (model.Scale == TQlScale::Month)
        format = QStringLiteral("MMMM yyyy");
    const int groups = model.GroupByResource ? int(model.Groups.size()) : 1;
    // Cells and the header.
    for (int i = 0; i < columns; ++i) {
        // Edges come from rounded positions rather than a fixed column width, so neighbours meet
        // without gaps, and the last column is stretched to the canvas edge.
        const int x0 = TimelineX(model.TimelineCellStart(i)), x1 = i + 1 < columns ? TimelineX(model.TimelineCellStart(i + 1)) : width();
        const QRect head(x0, 0, x1 - x0, headerHeight);
        p.fillRect(head, QColor(221, 232, 245));
        p.setPen(kHeaderBorder);
        p.drawRect(head.adjusted(0, 0, -1, -1));
        p.setPen(palette().color(QPalette::Text));
        p.drawText(head.adjusted(2, 0, -2, 0), Qt::AlignCenter, CellText(model.TimelineCellStart(i), format));
        for (int g = 0; g < groups; ++g) {
            // The last group is stretched to the bottom of the canvas. Scrolling goes by whole
            // rows, so the row just above the view ends exactly at headerHeight and the test below
            // drops it.
            const int top = TimelineRowTop(g), bottom = g + 1 < groups ? TimelineRowTop(g + 1) : height();
            if (top >= height() || bottom <= headerHeight)
                continue;
            const QRect cell(x0, top, x1 - x0, bottom - top);
            p.fillRect(cell, CellColor(model.TimelineCellStart(i), false));
            p.setPen(QColor(218, 226, 236));
            p.drawRect(cell.adjusted(0, 0, -1, -1));
        }
    }
    // Resource headers.
    if (model.GroupByResource) {
        for (int g = 0; g < groups; ++g) {
            const int top = TimelineRowTop(g), bottom = g + 1 < groups ? TimelineRowTop(g + 1) : height();
            if (top >= height() || bottom <= headerHeight)
                continue;
            const QRect row(0, top, left, bottom - top);
            p.fillRect(row, g % 2 ? QColor(240, 240, 240) : QColor(250, 250, 250));
            p.setPen(kHeaderBorder);
            p.drawRect(row.adjusted(0, 0, -1, -1));
            p.setPen(palette().color(QPalette::Text));
            p.drawText(row.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, model.Groups[g]);
        }
    }
    // Appointments.
    const TQlSecs vs = model.ViewStart(), ve = model.ViewEnd();
    // The model's element geometry is used if it has a positive hour width; otherwise the
    // appointments fall back to the default bars.
    const bool own = model.OwnDrawing() && model.Scale == TQlScale::Hour && model.PixelsPerHour() > 0;
    p.save();
    p.setClipRect(QRect(left, headerHeight, width() - left, height() - headerHeight));
    for (const dvAppointment &a : model.Items) {
        // An appointment that merely touches the view is left out: one ending at 12:00 does not
        // appear in a view that starts at 12:00.
        if (!(a.Start < ve && a.End > vs))
            continue;
        // The resource id is used directly as the row index, so an id outside the group list has
        // no row and is skipped.
        const int g = model.GroupByResource ? a.ResourceId : 0;
        if (model.GroupByResource && (g < 0 || g >= groups))
            continue;
        const int top = TimelineRowTop(g);
        if (top >= height() || top + std::max(model.ResourceRowHeight, 1) * 4 < headerHeight)
            continue; // rows scrolled out of the view
        QRect r;
        if (own) {
            r = QRect(QPoint(left + a.ElementBase.x() + a.LocationOffset.x(), top + a.LocationOffset.y()), a.ElementSize);
            PaintBox(p, a, r, true);
        } else {
            // Above the hour scale an appointment fills the cells it touches.
            TQlSecs from = std::max(a.Start, vs), to = std::min(a.End, ve);
            // Widens the span to whole cells. At the day scale, Tuesday 10:00 to Wednesday 09:00
            // becomes Tuesday 00:00 to Thursday 00:00. An end exactly on a cell border does not
            // spill into the next cell, because to must be greater than c0.
            if (model.Scale != TQlScale::Hour)
                for (int i = 0; i < columns; ++i) {
                    const TQlSecs c0 = model.TimelineCellStart(i), c1 = model.TimelineCellStart(i + 1);
                    if (from >= c0 && from < c1)
                        from = c0;
                    if (to > c0 && to < c1)
                        to = c1;
                }
            const int x0 = TimelineX(from), x1 = to >= ve ? width() : TimelineX(to);
            // Levels count from 1, and each takes 27 pixels: level 1 starts 2 below the row top
            // and level 2 starts 29 below, with bars 25 high leaving a gap of 2. The minimum width
            // of 1 keeps very short spans from vanishing.
            r = QRect(x0, top + (a.Level - 1) * 27 + 2, std::max(1, x1 - x0), 25);
            PaintDefault(p, a, r);
        }
        drawn.emplace_back(r, a.Id);
    }
    p.restore();
}

// Returns the part of an appointment that falls in one day column and within the visible hours, or
// an empty rectangle if there is none. One that crosses midnight thus gets a piece in both
// columns. The column must be a valid index into headerCells.
QRect TQlSchedulerCanvas::DefaultDayRect(const dvAppointment &a, int column) const
{
    const QRect &cell = headerCells[column];
    const TQlSecs day = QlDayStart(model.ViewStart()) + TQlSecs(column) * kQlDay;
    const TQlSecs from = std::max(a.Start, day + model.MinHour * 3600), to = std::min(a.End, day + model.MaxHour * 3600);
    if (to <= from)
        return QRect();
    // With MinHour 7 and an hour height of 40, 09:30 lies 2.5 hours down, 100 pixels below the
    // header; an end at 11:00 lies at 160, giving a piece 60 high.
    const auto y = [&](TQlSecs t) { return headerHeight + int((t - day - model.MinHour * 3600) * hourHeight / 3600); };
    return QRect(cell.x() + 3, y(from), cell.width() - 8, std::max(1, y(to) - y(from)));
}

void TQlSchedulerCanvas::PaintDays(QPainter &p)
{
    const int days = int(headerCells.size());
    const TQlSecs first = QlDayStart(model.ViewStart());
    // Header cells.
    for (int d = 0; d < days; ++d) {
        const TQlSecs day = first + TQlSecs(d) * kQlDay;
        const QRect &cell = headerCells[d];
        p.fillRect(cell, CellColor(day, true));
        p.setPen(kHeaderBorder);
        p.drawRect(cell.adjusted(0, 0, -1, -1));
        p.setPen(palette().color(QPalette::Text));
        // Days out of the range keep their header cell but get no date text.
        if (model.InRange(day, true))
            p.drawText(cell, Qt::AlignCenter, CellText(day, QStringLiteral("dddd, d. MMMM")));
    }
    // The hour ruler and the cells.
    for (int h = model.MinHour; h < model.MaxHour; ++h) {
        const int top = headerHeight + (h - model.MinHour) * hourHeight;
        const QRect ruler(0, top, rulerWidth, hourHeight);
        p.fillRect(ruler, QColor(235, 241, 246));
        p.setPen(kHeaderBorder);
        p.drawLine(ruler.topLeft(), ruler.topRight());
        p.setPen(palette().color(QPalette::Text));
        p.drawText(ruler.adjusted(0, 2, -4, 0), Qt::AlignRight | Qt::AlignTop, QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0')));
        for (int d = 0; d < days; ++d) {
            const TQlSecs day = first + TQlSecs(d) * kQlDay;
            const QRect cell(headerCells[d].x(), top, headerCells[d].width(), hourHeight);
            // The value passed is the one CellAt returns for this cell, which lets CellColor
            // recognise a selected cell by simple equality.
            p.fillRect(cell, CellColor(day + h * 3600, false));
            p.setPen(QColor(218, 226, 236));
            p.drawRect(cell.adjusted(0, 0, -1, -1));
        }
    }
    // The current time.
    const TQlSecs now = model.Now();
    if (now >= first && now < first + TQlSecs(days) * kQlDay) {
        // Whole days since the first column pick the column, and the rest gives the height. At
        // 13:30 on the second day d is 1; with MinHour 7 and an hour height of 40 the line lies
        // 6.5 * 40 = 260 pixels below the header.
        const int d = int((now - first) / kQlDay);
        const int y = headerHeight + int((now - first - d * kQlDay - model.MinHour * 3600) * hourHeight / 3600);
        p.setPen(QPen(QColor(235, 137, 0), 2));
        p.drawLine(headerCells[d].left(), y, headerCells[d].right(), y);
    }
    // Appointments.
    p.save();
    p.setClipRect(QRect(rulerWidth, headerHeight, width() - rulerWidth, height() - headerHeight));
    for (const dvAppointment &a : model.Items) {
        // A rectangle calculated by the model is painted as one box and takes precedence. Without
        // one the appointment is cut into a piece per day, which still gets the model's box style
        // when own drawing is on.
        if (model.OwnDrawing() && !a.CalculatedRect.isEmpty()) {
            PaintBox(p, a, a.CalculatedRect, false);
            drawn.emplace_back(a.CalculatedRect, a.Id);
            continue;
        }
        for (int d = 0; d < days; ++d) {
            const QRect r = DefaultDayRect(a, d);
            if (r.isEmpty())
                continue;
            if (model.OwnDrawing())
                PaintBox(p, a, r, false);
            else
                PaintDefault(p, a, r);
            drawn.emplace_back(r, a.Id);
        }
    }
    p.restore();
}

void TQlSchedulerCanvas::PaintMonth(QPainter &p)
{
    // CellAt repeats these two sizes and the cell division below; a change here must be made there
    // too, or clicks would pick the wrong day.
    const int weekHeader = 22, dayNames = 22;
    const int weeks = std::max(1, model.MonthWeeks);
    const int cw = std::max(1, (width() - weekHeader) / 7), ch = std::max(1, (height() - dayNames) / weeks);
    const TQlSecs first = QlDayStart(model.ViewStart());
    for (int d = 0; d < 7; ++d) {
        const QRect head(weekHeader + d * cw, 0, cw, dayNames);
        p.fillRect(head, QColor(221, 232, 245));
        p.setPen(kHeaderBorder);
        p.drawRect(head.adjusted(0, 0, -1, -1));
        p.setPen(palette().color(QPalette::Text));
        p.drawText(head, Qt::AlignCenter, CellText(first + d * kQlDay, QStringLiteral("dddd")));
    }
    // Counts, for each day shown, how many appointments have been placed on it, which gives the
    // next one its line.
    std::vector<int> stacked(size_t(weeks * 7), 0);
    for (int w = 0; w < weeks; ++w) {
        const TQlSecs weekStart = first + TQlSecs(w) * 7 * kQlDay;
        const QRect vertical(0, dayNames + w * ch, weekHeader, ch);
        p.fillRect(vertical, QColor(221, 232, 245));
        p.setPen(kHeaderBorder);
        p.drawRect(vertical.adjusted(0, 0, -1, -1));
        p.save();
        // The origin moves to the middle of the narrow cell before the turn, so the text rectangle
        // is centred on zero with the cell's height as its width, and the label reads from bottom
        // to top.
        p.translate(vertical.center());
        p.rotate(-90);
        p.setPen(palette().color(QPalette::Text));
        p.drawText(QRect(-ch / 2, -weekHeader / 2, ch, weekHeader), Qt::AlignCenter,
                   CellText(weekStart, QStringLiteral("d. MMM")) + QStringLiteral(" - ") +
                           CellText(weekStart + 6 * kQlDay, QStringLiteral("d. MMM")));
        p.restore();
        for (int d = 0; d < 7; ++d) {
            const TQlSecs day = weekStart + TQlSecs(d) * kQlDay;
            const QRect cell(weekHeader + d * cw, dayNames + w * ch, cw, ch);
            p.fillRect(cell, CellColor(day, false));
            p.setPen(kHeaderBorder);
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            p.setPen(palette().color(QPalette::Text));
            p.drawText(cell.adjusted(4, 1, -4, 0), Qt::AlignLeft | Qt::AlignTop, CellText(day, QStringLiteral("d.")));
        }
    }
    const int line = 20, dayTop = 18;
    for (const dvAppointment &a : model.Items) {
        for (int i = 0; i < weeks * 7; ++i) {
            const TQlSecs day = first + TQlSecs(i) * kQlDay;
            // The second half catches appointments without length that lie exactly at midnight:
            // their end is not greater than the day's start, so the overlap test alone would lose
            // them.
            if (!(a.Start < day + kQlDay && a.End > day) && !(a.Start == a.End && QlDayStart(a.Start) == day))
                continue;
            const int w = i / 7, d = i % 7;
            const QRect cell(weekHeader + d * cw, dayNames + w * ch, cw, ch);
            // Lines start at 18, 40, 62 and so on below the cell's top. In a cell 80 high the
            // third would end at 81, past the last pixel at 79, so it is neither drawn nor
            // clickable. As days are counted separately, an appointment over several days may lie
            // on a different line in each.
            const int n = stacked[size_t(i)]++;
            QRect r(cell.x() + 2, cell.y() + dayTop + n * (line + 2), cell.width() - 4, line);
            if (r.bottom() > cell.bottom())
                continue;
            if (model.OwnDrawing())
                PaintBox(p, a, r.adjusted(1, 0, -1, 0), false);
            else
                PaintDefault(p, a, r);
            drawn.emplace_back(r, a.Id);
        }
    }
}

// Draws the plain bar in coordinates relative to its own corner. The steps depend on their order:
// the fill goes under everything, the stripe covers the left border, and the text comes last.
void TQlSchedulerCanvas::PaintDefault(QPainter &p, const dvAppointment &a, const QRect &r)
{
    const TQlBackground *bg = model.Background(a.BackgroundId);
    const bool selected = a.Id == model.SelectedId;
    const int H = r.height(), W = r.width();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(r.topLeft());
    // 1. The default background.
    QLinearGradient fill(0, 0, 0, H);
    // A missing background gives plain white, and a missing second colour fades to white. PaintBox
    // differs there: it keeps the first colour to the bottom.
    fill.setColorAt(0, bg ? bg->Color1 : Qt::white);
    fill.setColorAt(1, bg && bg->Color2.isValid() ? bg->Color2 : QColor(Qt::white));
    p.fillRect(QRect(0, 0, W, H), selected ? QBrush(kCellSelection) : QBrush(fill));
    // 2. A selected appointment without status keeps its own colours in the type area.
    if (selected && a.StatusTypeId < 0) {
        QPainterPath path;
        path.moveTo(17, 1);
        path.lineTo(3, 1);
        path.arcTo(QRectF(0, 1, 6, 6), 90, 90);
        path.lineTo(0, H - 8);
        path.arcTo(QRectF(0, H - 11, 6, 6), 180, 90);
        path.lineTo(17, H - 5);
        path.closeSubpath();
        p.fillPath(path, fill);
    }
    // 3. The default border.
    p.setPen(selected ? QColor(Qt::black) : (bg ? bg->Border : kOutline));
    p.setBrush(Qt::NoBrush);
    // The half-pixel shift puts the one-pixel line on pixel centres, so that smoothing does not
    // spread it over two rows.
    p.drawRect(QRectF(0.5, 0.5, W - 1, H - 1));
    // 4. The status stripe and 5. its mark.
    if (a.StatusTypeId > 0) {
        const QPainterPath stripe = QlStripePath(QRectF(0, 0, 17, H - 2));
        p.fillPath(stripe, StatusGradient(a, QRectF(0, 0, 17, H - 2)));
        p.setPen(kStripeOutline);
        p.drawPath(stripe);
        p.drawLine(16, 0, W - 6, 0);
        DrawStatusMark(p, a, 0, 0, H);
    }
    // 6. The default text.
    p.setPen(bg ? bg->TextColor : QColor(Qt::black));
    QString title = model.Title(a);
    title.replace(QStringLiteral("{2}"), a.Summary);
    // Both cases end 2 pixels before the right edge: in a bar 100 wide the text runs from 20 to 98
    // beside a stripe and from 4 to 98 without one.
    QlDrawMarkup(p, QRect(a.StatusTypeId > 0 ? 20 : 4, 0, W - (a.StatusTypeId > 0 ? 22 : 6), H), title);
    p.restore();
}

// Draws the rounded box in canvas coordinates, without moving the origin as PaintDefault does, so
// gradients and marks are given absolute positions. The three outlines get the same unfinished
// flags and direction, so they keep matching ends.
void TQlSchedulerCanvas::PaintBox(QPainter &p, const dvAppointment &a, const QRect &box, bool horizontal)
{
    const double x = box.x(), y = box.y(), w = box.width(), h = box.height();
    const TQlBackground *bg = model.Background(a.BackgroundId);
    const bool selected = a.Id == model.SelectedId;
    const QPainterPath outer = QlBoxPath(QRectF(x, y, w, h), 6, a.StartUnfinished, a.EndUnfinished, horizontal);
    const QPainterPath inner = QlBoxPath(QRectF(x + 1, y + 1, w - 2, h - 2), 6, a.StartUnfinished, a.EndUnfinished, horizontal);
    const QPainterPath shadow = QlBoxPath(QRectF(x + 2, y + 2, w - 1, h - 1), 12, a.StartUnfinished, a.EndUnfinished, horizontal);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // 3. The shadow.
    for (int i = 0; i < 5; ++i) {
        QColor c = kOutline;
        c.setAlpha(4 * (i + 1));
        QPen pen(c, 5 - i);
        pen.setCapStyle(Qt::RoundCap);
        p.strokePath(shadow, pen);
    }
    // 4. The fill and the inner line.
    if (bg) {
        QLinearGradient g(0, y, 0, y + h);
        g.setColorAt(0, bg->Color1);
        g.setColorAt(1, bg->Color2.isValid() ? bg->Color2 : bg->Color1);
        p.fillPath(outer, g);
    }
    p.strokePath(inner, QPen(Qt::white, 1));
    // 5. The status.
    if (a.StatusTypeId > 0) {
        const QRectF stripeRect(x, y, 17, h);
        const QPainterPath stripe = QlStripePath(stripeRect);
        p.fillPath(stripe, StatusGradient(a, stripeRect));
        p.strokePath(stripe, QPen(kStripeOutline, 1));
        DrawStatusMark(p, a, int(x), int(y), int(h));
    }
    // 6. The outline and the selection.
    p.strokePath(outer, QPen(kOutline, 1));
    // Selection darkens the outline with narrowing, stronger black strokes and leaves the fill as
    // it is, whereas PaintDefault changes the fill.
    if (selected) {
        const int widths[] = {3, 2, 1}, alphas[] = {55, 111, 166};
        for (int i = 0; i < 3; ++i) {
            QPen pen(QColor(0, 0, 0, alphas[i]), widths[i]);
            pen.setCapStyle(Qt::RoundCap);
            p.strokePath(outer, pen);
        }
    }
    // 7. The title.
    QString title = model.Title(a);
    title.replace(QStringLiteral("{2}"), a.Summary);
    p.setPen(bg ? bg->TextColor : QColor(Qt::black));
    const int leftInset = a.StatusTypeId > 0 ? 22 : 4;
    QlDrawMarkup(p, box.adjusted(leftInset, 2, -2, -2), title);
    p.restore();
}

// An appointment drawn in several pieces yields the first one recorded, which in the day, week and
// month views is the earliest day. An empty rectangle means that the last paint did not draw it.
QRect TQlSchedulerCanvas::DrawnRect(int id) const
{
    for (const auto &d : drawn)
        if (d.second == id)
            return d.first;
    return QRect();
}

// Returns the id of the appointment under the point, or -1. Own drawing is tested against the
// model's geometry, other cases against the rectangles of the last paint.
int TQlSchedulerCanvas::HitTest(const QPoint &pt) const
{
    if (model.OwnDrawing() && model.View == TQlView::Timeline && model.Scale == TQlScale::Hour) {
        const int left = model.GroupByResource ? model.ResourceHeaderWidth : 0;
        for (const dvAppointment &a : model.Items) {
            const int g = model.GroupByResource ? a.ResourceId : 0;
            // This must stay the same formula as the one in PaintTimeline, or clicks would miss
            // the boxes on screen. The result is final for this mode; the drawn list is not
            // consulted.
            const QRect r(QPoint(left + a.ElementBase.x() + a.LocationOffset.x(), TimelineRowTop(g) + a.LocationOffset.y()),
                          a.ElementSize);
            if (a.Start < model.ViewEnd() && a.End > model.ViewStart() && r.contains(pt))
                return a.Id;
        }
        return -1;
    }
    // Appointments without a calculated rectangle find no match here and are left to the search of
    // the drawn list, where PaintDays recorded their pieces.
    if (model.OwnDrawing() && (model.View == TQlView::Day || model.View == TQlView::Week)) {
        for (const dvAppointment &a : model.Items)
            if (!a.CalculatedRect.isEmpty() && a.CalculatedRect.contains(pt) && a.Start >= model.ViewStart() &&
                a.End <= model.ViewEnd() + kQlDay)
                return a.Id;
    }
    // Searched from the back, because what was painted last lies on top.
    for (auto it = drawn.rbegin(); it != drawn.rend(); ++it)
        if (it->first.contains(pt))
            return it->second;
    return -1;
}

// Returns the start time of the cell under the point, or -1 outside the cells. The header flag is
// optional and may be null. On the timeline and in day or week view a header point still yields a
// time, so callers who care must read the flag; month headers yield -1.
TQlSecs TQlSchedulerCanvas::CellAt(const QPoint &pt, bool *header) const
{
    if (header)
        *header = false;
    if (model.View == TQlView::Timeline) {
        if (pt.y() < headerHeight && header)
            *header = true;
        for (int i = 0; i < model.TimelineColumns(); ++i)
            if (pt.x() < TimelineX(model.TimelineCellStart(i + 1)))
                return model.TimelineCellStart(i);
        return -1;
    }
    if (model.View == TQlView::Month) {
        const int weekHeader = 22, dayNames = 22;
        const int cw = std::max(1, (width() - weekHeader) / 7), ch = std::max(1, (height() - dayNames) / std::max(1, model.MonthWeeks));
        if (pt.x() < weekHeader || pt.y() < dayNames)
            return -1;
        // The limit gives the pixels left over by the division to the last day: with 705 pixels
        // and columns of 100, an offset of 703 gives 7 and is held at 6.
        const int d = std::min(6, (pt.x() - weekHeader) / cw), w = (pt.y() - dayNames) / ch;
        return QlDayStart(model.ViewStart()) + TQlSecs(w * 7 + d) * kQlDay;
    }
    for (int d = 0; d < headerCells.size(); ++d) {
        const QRect &c = headerCells[d];
        if (pt.x() >= c.left() && pt.x() <= c.right()) {
            const TQlSecs day = QlDayStart(model.ViewStart()) + TQlSecs(d) * kQlDay;
            if (pt.y() < headerHeight) {
                if (header)
                    *header = true;
                return day;
            }
            // With MinHour 7 and an hour height of 40, a point 130 pixels below the header gives 7
            // + 3 = 10. Points below the last hour row give -1.
            const int hour = model.MinHour + (pt.y() - headerHeight) / std::max(1, hourHeight);
            return hour < model.MaxHour ? day + TQlSecs(hour) * 3600 : -1;
        }
    }
    return -1;
}

// The id is stored before the event goes out, so a handler that reads the model sees the new
// selection. A click on the appointment already selected reports it again.
void TQlSchedulerCanvas::Select(int id)
{
    model.SelectedId = id;
    Redraw();
    events.ItemSelected(id);
}

void TQlSchedulerCanvas::UpdateSelectedCells()
{
    // Selected cells: special days in the range take a tint; deselected ones get their colour back.
    if (model.View == TQlView::Timeline && model.Scale != TQlScale::Day)
        return;
    const TQlSecs dayOfCell = SelectedCell < 0 ? -1 : QlDayStart(SelectedCell);
    // Drops every entry except the one for the selected cell. As a new one is added only to an
    // empty list, at most one remains.
    SelectedEntries.erase(std::remove_if(SelectedEntries.begin(), SelectedEntries.end(),
                                         [&](const auto &e) { return QlDayStart(e.first) != dayOfCell || e.first != SelectedCell; }),
                          SelectedEntries.end());
    if (SelectedCell >= 0 && SelectedEntries.empty() && model.InRange(SelectedCell, true))
        if (const TQlSpecialDay *s = model.SpecialDayOf(SelectedCell); s && s->Color.isValid())
            SelectedEntries.emplace_back(SelectedCell, CellColor(SelectedCell, false));
    Redraw();
}

void TQlSchedulerCanvas::mousePressEvent(QMouseEvent *e)
{
    // Focus is reported just when it arrives, not on each click.
    if (!hasFocus()) {
        setFocus(Qt::MouseFocusReason);
        events.Focused();
    }
    const QPoint pt = e->position().toPoint();
    lastMouse = pt;
    const int id = HitTest(pt);
    if (id != -1) {
        // Selection comes before the menu, so the model already names the appointment while the
        // menu is open.
        Select(id);
        if (e->button() == Qt::RightButton)
            window->OpenContextMenu(id, e->globalPosition().toPoint());
        return;
    }
    bool header = false;
    const TQlSecs cell = CellAt(pt, &header);
    // A click on a header changes neither the selected appointment nor the selected cell. A click
    // on a cell clears the appointment without an ItemSelected event.
    if (cell >= 0 && !header) {
        if (model.SelectedId != -1) {
            model.SelectedId = -1;
            Redraw();
        }
        SelectedCell = cell;
        UpdateSelectedCells();
    }
}

void TQlSchedulerCanvas::mouseDoubleClickEvent(QMouseEvent *e)
{
    // Off an appointment, the selected one is opened if the first press left it selected, as a
    // press on a header does. A press on an empty cell has already cleared it, so nothing opens
    // then.
    const int id = HitTest(e->position().toPoint());
    if (id == -1 && model.SelectedId == -1)
        return;
    HideTooltip();
    events.ItemOpen(id != -1 ? id : model.SelectedId);
}

// The label is hidden and kept for reuse. The tag tells what it describes: an appointment id when
// positive, the negated day of the month for a special day, and 0 for nothing.
void TQlSchedulerCanvas::HideTooltip()
{
    if (Tooltip)
        Tooltip->hide();
    TooltipTag = 0;
}

void TQlSchedulerCanvas::mouseMoveEvent(QMouseEvent *e)
{
    lastMouse = e->position().toPoint();
    if (!model.OwnDrawing() || model.View == TQlView::Month)
        return;
    // A visible tooltip stays while the pointer is over the thing it describes. The move that
    // hides it does not start a new countdown; the next move does.
    if (Tooltip && Tooltip->isVisible()) {
        bool stays = false;
        if (TooltipTag > 0)
            stays = HitTest(lastMouse) == TooltipTag;
        else if (TooltipTag < 0 && (model.View != TQlView::Timeline || model.Scale == TQlScale::Day)) {
            const TQlSecs cell = CellAt(lastMouse);
            stays = cell >= 0 && QlDateTimeOf(cell).date().day() == -TooltipTag;
        }
        if (!stays)
            HideTooltip();
        return;
    }
    // Each further move sets the count back to 20, so the tooltip waits until the pointer rests.
    Countdown = 20;
    tooltipTimer->start();
}

void TQlSchedulerCanvas::TooltipTick()
{
    if (--Countdown > 0)
        return;
    // The timer stops whether or not there is text to show; the next mouse move starts it again.
    tooltipTimer->stop();
    QString text;
    int tag = 0;
    const int id = HitTest(lastMouse);
    // An appointment's description wins over a special day's. One without a description leaves the
    // text empty, so the special day under it can still show.
    for (const dvAppointment &a : model.Items)
        if (a.Id == id && id != -1 && !a.Description.isEmpty()) {
            text = a.Description;
            tag = id;
        }
    if (text.isEmpty() && (model.View != TQlView::Timeline || model.Scale == TQlScale::Day)) {
        const TQlSecs cell = CellAt(lastMouse);
        if (cell >= 0)
            if (const TQlSpecialDay *s = model.SpecialDayOf(cell); s && !s->Description.isEmpty()) {
                text = s->Description;
                tag = -QlDateTimeOf(cell).date().day();
            }
    }
    if (text.isEmpty())
        return;
    if (!Tooltip) {
        // As a child of the canvas the label is deleted with it, while the ToolTip flag makes it a
        // window of its own, which is why it is moved in global coordinates.
        Tooltip = new QLabel(this, Qt::ToolTip);
        Tooltip->setMargin(4);
        Tooltip->setStyleSheet(QStringLiteral("background: #ffffe1; border: 1px solid #767676;"));
    }
    Tooltip->setText(text);
    Tooltip->adjustSize();
    Tooltip->move(mapToGlobal(lastMouse + QPoint(10, 10)));
    Tooltip->show();
    TooltipTag = tag;
}

void TQlSchedulerCanvas::wheelEvent(QWheelEvent *e)
{
    if (model.View == TQlView::Month)
        return; // the month view takes no wheel
    // Qt reports 120 per wheel notch. The division drops smaller movements: a delta of 60 gives 0
    // steps and is ignored.
    const int steps = e->angleDelta().y() / 120;
    if (steps == 0)
        return;
    // Rows scroll when there are more groups than fit; holding Shift moves through time instead.
    // The size test also keeps the clamp's upper bound positive: 10 groups with 4 rows per view
    // allow 0 to 6.
    if (model.View == TQlView::Timeline && model.GroupByResource && model.Groups.size() > model.RowsPerView &&
        !(e->modifiers() & Qt::ShiftModifier)) {
        groupScroll = std::clamp(groupScroll - steps, 0, int(model.Groups.size()) - model.RowsPerView);
    } else if (steps < 0)
        model.NavigateNext();
    else
        model.NavigatePrevious();
    Relayout();
    Redraw();
}

// Moves the selected cell with the arrow keys in the calendar views: left and right by a day, up
// and down by an hour, or by a week in the month view. Keys it has no use for go to QWidget, which
// lets the parent see them.
void TQlSchedulerCanvas::keyPressEvent(QKeyEvent *e)
{
    if (model.View == TQlView::Timeline || SelectedCell < 0) {
        QWidget::keyPressEvent(e);
        return;
    }
    // The arrow keys cannot leave the range.
    const bool month = model.View == TQlView::Month;
    const TQlSecs step = month ? kQlDay : 3600;
    TQlSecs next = SelectedCell;
    const TQlSecs lastDay = QlDayStart(model.RangeEnd), firstDay = QlDayStart(model.RangeStart);
    switch (e->key()) {
    case Qt::Key_Right:
        if (QlDayStart(SelectedCell) >= lastDay)
            return;
        next += kQlDay;
        break;
    case Qt::Key_Left:
        if (QlDayStart(SelectedCell) <= firstDay)
            return;
        next -= kQlDay;
        break;
    case Qt::Key_Down:
        // In the month view a week ahead must still lie in the range: from 25 June with the range
        // ending on 30 June, 2 July is refused. Otherwise the stop is the last hour row of the
        // last day, 18:00 when MaxHour is 19.
        if (month ? QlDayStart(SelectedCell) + 7 * kQlDay > lastDay
                  : QlDayStart(SelectedCell) >= lastDay && SelectedCell - QlDayStart(SelectedCell) >= (model.MaxHour - 1) * 3600)
            return;
        next += month ? 7 * kQlDay : step;
        break;
    case Qt::Key_Up:
        // The mirror of Key_Down: the stop is the first week of the range in the month view,
        // otherwise the MinHour row of the first day.
        if (month ? QlDayStart(SelectedCell) - 7 * kQlDay < firstDay
                  : QlDayStart(SelectedCell) <= firstDay && SelectedCell - QlDayStart(SelectedCell) <= model.MinHour * 3600)
            return;
        next -= month ? 7 * kQlDay : step;
        break;
    default: QWidget::keyPressEvent(e); return;
    }
    SelectedCell = next;
    UpdateSelectedCells();
}
