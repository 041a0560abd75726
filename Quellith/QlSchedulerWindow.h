#pragma once

// The scheduler's window: the scale and view buttons, the navigators and the canvas that paints the
// timeline, the day, week and month views from the model, with own drawing, hit tests, the context menu
// and tooltips.

#include "Quellith/QlSchedulerModel.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QRadioButton;
class QTimer;
class QToolButton;
class TQlSchedulerCanvas;

// What the window tells its control (the control raises the host's events).
class IQlSchedulerEvents
{
public:
    virtual void ItemOpen(int id) = 0;
    virtual void ItemSelected(int id) = 0;
    virtual void Focused() = 0;
    // The host's menu items for an appointment ("id;caption" joined by "§").
    virtual QString ContextMenu(int id) = 0;
    virtual void ExecuteAction(int positionId, int actionId) = 0;

protected:
    ~IQlSchedulerEvents() = default;
};

// A line of the vendor's markup: <b>, </b>, <size=+n>, <size=-n>, <color=#RRGGBB> or a colour name.
void QlDrawMarkup(QPainter &painter, const QRect &box, const QString &markup);
QString QlMarkupPlainText(const QString &markup);

// The 117 texts the control gives the calendar (empty for any other id).
QString QlSchedulerLocalizedText(const QString &id);
int QlSchedulerLocalizedCount();

class TQlSchedulerWindow : public QWidget
{
public:
    TQlSchedulerWindow(QWidget *parent, TQlSchedulerModel &model, IQlSchedulerEvents &events);
    ~TQlSchedulerWindow() override;

    // After EndUpdate, a view or a scale change: buttons, panels, layout and own drawing again.
    void Rebuild();
    TQlSchedulerCanvas *Canvas() const { return canvas; }

    // Shows a menu and answers the chosen action id (-1 for none); tests replace it.
    std::function<int(const std::vector<TQlMenuItem> &, const QPoint &global)> RunMenu;
    void OpenContextMenu(int id, const QPoint &global);

    QToolButton *PreviousButton = nullptr, *NextButton = nullptr;              // timeline, open range
    QToolButton *CalendarPrevious = nullptr, *CalendarNext = nullptr, *CalendarToday = nullptr;
    QToolButton *TimelineToday = nullptr;
    QRadioButton *ScaleButtons[4] = {};
    QRadioButton *ViewButtons[3] = {};
    QLabel *PeriodLabel = nullptr, *GroupTitleLabel = nullptr;
    QWidget *TopPanel = nullptr, *TimelineNavigation = nullptr, *Navigator = nullptr;

protected:
    void resizeEvent(QResizeEvent *) override;
    void focusInEvent(QFocusEvent *) override;

private:
    void ScaleChosen(TQlScale scale, bool checked);
    void ViewChosen(TQlView view, bool checked);
    void AfterMove();

    TQlSchedulerModel &model;
    IQlSchedulerEvents &events;
    TQlSchedulerCanvas *canvas = nullptr;
    bool building = false;
};

class TQlSchedulerCanvas : public QWidget
{
public:
    TQlSchedulerCanvas(TQlSchedulerWindow *window, TQlSchedulerModel &model, IQlSchedulerEvents &events);

    // Own drawing's layout for the current size (lanes once per layout, not per paint).
    void Relayout();
    // Paints again what changed (the picture is kept between paints).
    void Redraw();
    // The appointment under a point, -1 for none.
    int HitTest(const QPoint &p) const;
    // The cell under a point: its start (-1 when none) and whether it is a header cell.
    TQlSecs CellAt(const QPoint &p, bool *header = nullptr) const;
    // The colour a cell is painted with (special days, out of range, selection).
    QColor CellColor(TQlSecs cellStart, bool header) const;
    QList<QRect> HeaderCells() const { return headerCells; }
    // Selected cell (start of its day or hour, -1 for none).
    TQlSecs SelectedCell = -1;
    // Remembered selection colours: cell start → colour before selection.
    std::vector<std::pair<TQlSecs, QColor>> SelectedEntries;
    // Tooltips.
    QPointer<QLabel> Tooltip;
    int TooltipTag = 0;
    int Countdown = 0;
    void TooltipTick();
    void HideTooltip();
    QRect DrawnRect(int id) const;
    int HourRowHeight() const { return hourHeight; }
    int HeaderHeight() const { return headerHeight; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void PaintTimeline(QPainter &p);
    void PaintDays(QPainter &p);
    void PaintMonth(QPainter &p);
    void PaintBox(QPainter &p, const dvAppointment &a, const QRect &r, bool horizontal);
    void PaintDefault(QPainter &p, const dvAppointment &a, const QRect &r);
    void Select(int id);
    void UpdateSelectedCells();
    int TimelineRowTop(int group) const;
    int TimelineX(TQlSecs t) const;
    QRect DefaultDayRect(const dvAppointment &a, int column) const;

    TQlSchedulerWindow *window;
    TQlSchedulerModel &model;
    IQlSchedulerEvents &events;
    QTimer *tooltipTimer = nullptr;
    QPoint lastMouse;
    int headerHeight = 30, rulerWidth = 50, hourHeight = 40, groupScroll = 0;
    QList<QRect> headerCells;
    std::vector<std::pair<QRect, int>> drawn;
    QPixmap picture;
    bool dirty = true;
    bool suspended = false, retrying = false;
};
