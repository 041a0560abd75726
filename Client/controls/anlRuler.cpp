/*
 * Draws a ruler with draggable indent markers and margin edges, and shows a dotted guide line over
 * a linked edit during a drag. The markers are child widgets whose x positions are the indent
 * values themselves; they pass their mouse events to the ruler, which snaps the position to
 * rulerTab and hands it to the setters. A setter refuses a value out of range instead of adjusting
 * it, and reports a drag only while the matching drag flag is set. Margin drags take the same path
 * through the ruler's own mouse events, and the change events come on release.
 */
#include "Client/controls/anlRuler.h"

#include "Platform/ui/Colors.h"

#include <QMouseEvent>
#include <QPainter>

#include <cstdlib>

// The dotted guide line: a see-through layer over the rich edit that takes no mouse input, so the line
// is drawn and removed without touching the edit's own picture.
class TRulerGuide : public QWidget
{
public:
    explicit TRulerGuide(QWidget *over)
        : QWidget(over)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        setGeometry(over->rect());
        hide();
    }
    // In the edit's coordinates; -1 means there is no line.
    int X = -1;
    void ShowAt(int x)
    {
        X = x;
        // The edit may have been resized since the last drag, so the layer takes its size anew
        // each time.
        setGeometry(parentWidget()->rect());
        raise();
        show();
        update();
    }
    void Remove()
    {
        X = -1;
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (X < 0)
            return;
        QPainter p(this);
        // A pen of width 0 is cosmetic in Qt: one pixel wide whatever the scaling.
        p.setPen(QPen(Qt::black, 0, Qt::DotLine));
        p.drawLine(X, 1, X, height());
    }
};

namespace {

// The markers' outlines and highlight lines, in the marker's own pixels.
QPolygon Outline(TIndentID id)
{
    switch (id) {
    case riFirst: return QPolygon({QPoint(0, 0), QPoint(8, 0), QPoint(8, 3), QPoint(4, 7), QPoint(0, 3)});
    case riLeft:
    case riRight: return QPolygon({QPoint(0, 7), QPoint(0, 4), QPoint(4, 0), QPoint(8, 4), QPoint(8, 7)});
    case riBothLeft: return QPolygon({QPoint(0, 0), QPoint(8, 0), QPoint(8, 4), QPoint(0, 4)});
    }
    return {};
}

QPolygon Highlight(TIndentID id)
{
    switch (id) {
    case riFirst: return QPolygon({QPoint(6, 1), QPoint(1, 1), QPoint(1, 3), QPoint(4, 6)});
    case riLeft:
    case riRight: return QPolygon({QPoint(1, 5), QPoint(1, 4), QPoint(5, 0)});
    case riBothLeft: return QPolygon({QPoint(1, 2), QPoint(1, 0), QPoint(7, 0)});
    }
    return {};
}

} // namespace

TRulerMarker::TRulerMarker(TanlRuler *ruler, TIndentID id)
    : QWidget(ruler)
    , ruler(ruler)
    , id(id)
{
    // The outlines run from 0 to 8 across, which takes 9 pixels, and from 0 to 7 down, which takes
    // 8.
    setGeometry(0, 0, 9, id == riBothLeft ? 7 : 8);
    setCursor(Qt::ArrowCursor);
    show();
}

void TRulerMarker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setBrush(ColorToQColor(clBtnFace));
    p.setPen(Qt::black);
    p.drawPolygon(Outline(id));
    p.setPen(ColorToQColor(clBtnHighlight));
    p.drawPolyline(Highlight(id));
}

void TRulerMarker::mousePressEvent(QMouseEvent *event)
{
    // The position is relative to the marker, not the ruler; MarkerPress and MarkerMove count on
    // that.
    if (event->button() == Qt::LeftButton)
        ruler->MarkerPress(this, int(event->position().x()));
}

// Moves are passed on whatever the button; MarkerMove drops them when no drag is on.
void TRulerMarker::mouseMoveEvent(QMouseEvent *event) { ruler->MarkerMove(this, int(event->position().x())); }

void TRulerMarker::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        ruler->MarkerRelease(this);
}

void TRulerMarker::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        ruler->MarkerDoubleClick(this);
}

TanlRuler::TanlRuler(QWidget *parent)
    : QWidget(parent)
{
    // The size has to be set before the indents, because the setters compare with width(): 250 is
    // accepted only as it is below 300 - 4.
    resize(300, 25);
    QFont f(QStringLiteral("Small Fonts"));
    f.setPointSize(7);
    setFont(f);
    setAutoFillBackground(false);
    // The markers must exist before any indent is set or read, as they hold the values.
    FImgFirstIndent = new TRulerMarker(this, riFirst);
    FImgLeftIndent = new TRulerMarker(this, riLeft);
    FImgRightIndent = new TRulerMarker(this, riRight);
    FImgBothLeftIndent = new TRulerMarker(this, riBothLeft);
    // The right indent first: the left ones are checked against it.
    SetIndentRight(250);
    SetIndentFirst(45);
    SetIndentLeft(45);
    PlaceMarkers();
}

TanlRuler::~TanlRuler()
{
    // The guide is a child of the edit and goes with it, so it is deleted here only while the edit
    // is still set.
    if (guide && richedit)
        delete guide;
}

// The old guide is removed from the old edit first; passing null leaves the ruler without a guide,
// and ShowGuide then does nothing.
void TanlRuler::SetRichedit(QWidget *value)
{
    if (value == richedit)
        return;
    if (guide && richedit)
        delete guide;
    guide = nullptr;
    richedit = value;
    if (value)
        guide = new TRulerGuide(value);
}

TRulerMarker *TanlRuler::Marker(TIndentID id) const
{
    switch (id) {
    case riFirst: return FImgFirstIndent;
    case riLeft: return FImgLeftIndent;
    case riRight: return FImgRightIndent;
    case riBothLeft: return FImgBothLeftIndent;
    }
    return nullptr;
}

int TanlRuler::IndentFirst() const { return FImgFirstIndent->x(); }
int TanlRuler::IndentLeft() const { return FImgLeftIndent->x(); }
int TanlRuler::IndentRight() const { return FImgRightIndent->x(); }

// The right indent must lie more than minIndentDist beyond both the left and the first-line
// indent; a gap of exactly that distance is already refused.
bool TanlRuler::RightTooClose(int right, int left, int first) const
{
    return right - left <= minIndentDist || right - first <= minIndentDist;
}

void TanlRuler::MoveMarker(TRulerMarker *marker, int left) { marker->move(left, marker->y()); }

// A refused value leaves the marker where it is, with no event. At a width of 300 the highest
// position is 295. OnIndentDrag is raised only during a marker drag, so calls from code move the
// marker silently.
void TanlRuler::SetIndentFirst(int value)
{
    if (value == IndentFirst() || value < 0 || value >= width() - 4 || RightTooClose(IndentRight(), IndentLeft(), value))
        return;
    MoveMarker(FImgFirstIndent, value);
    if (FDragging && OnIndentDrag)
        OnIndentDrag(this, riFirst);
}

void TanlRuler::SetIndentLeft(int value)
{
    if (value == IndentLeft() || value < 0 || value >= width() - 4 || RightTooClose(IndentRight(), value, IndentFirst()))
        return;
    MoveMarker(FImgLeftIndent, value);
    // The box marker has no value of its own and follows the left indent. Dragging it therefore
    // reports riLeft and riFirst through OnIndentDrag, not riBothLeft.
    MoveMarker(FImgBothLeftIndent, value);
    if (FDragging && OnIndentDrag)
        OnIndentDrag(this, riLeft);
}

void TanlRuler::SetIndentRight(int value)
{
    if (value == IndentRight() || value < 0 || value >= width() - 4 || RightTooClose(value, IndentLeft(), IndentFirst()))
        return;
    MoveMarker(FImgRightIndent, value);
    if (FDragging && OnIndentDrag)
        OnIndentDrag(this, riRight);
}

void TanlRuler::SetMarginLeft(int value)
{
    // Both margins and both borders together may take up the whole width but no more.
    if (value == marginLeft || value < 0 || value > width() - marginRight - borderLeft - borderRight)
        return;
    // The left indents keep their distance from the margin: going from 10 to 30 moves indents at
    // 45 to 65. MoveMarker is used directly, so the indent checks and OnIndentDrag are passed
    // over, and the right indent stays.
    const int change = value - marginLeft;
    MoveMarker(FImgFirstIndent, IndentFirst() + change);
    MoveMarker(FImgLeftIndent, IndentLeft() + change);
    // IndentLeft() already gives the moved position here, so the change must not be added again.
    MoveMarker(FImgBothLeftIndent, IndentLeft());
    marginLeft = value;
    update();
    if (FDraggingLeft && OnMarginDrag)
        OnMarginDrag(this, rmLeft);
}

void TanlRuler::SetMarginRight(int value)
{
    if (value == marginRight || value < 0 || value > width() - marginLeft - borderLeft - borderRight)
        return;
    // A wider right margin moves the marker to the left: from 20 to 30 the difference is -10.
    MoveMarker(FImgRightIndent, IndentRight() + (marginRight - value));
    marginRight = value;
    update();
    if (FDraggingRight && OnMarginDrag)
        OnMarginDrag(this, rmRight);
}

// Each setter made from this ignores an unchanged value, otherwise places the markers again, since
// the borders affect their height, and repaints. No range is checked.
#define DV_RULER_SETTER(Setter, member, Type)                                                                        \
    void TanlRuler::Setter(Type value)                                                                              \
    {                                                                                                                \
        if (member == value)                                                                                         \
            return;                                                                                                  \
        member = value;                                                                                              \
        PlaceMarkers();                                                                                              \
        update();                                                                                                    \
    }
DV_RULER_SETTER(SetFactor, fact, int)
DV_RULER_SETTER(SetTabDist, dist, int)
DV_RULER_SETTER(SetBorderLeft, borderLeft, int)
DV_RULER_SETTER(SetBorderUp, borderUp, int)
DV_RULER_SETTER(SetBorderDown, borderDown, int)
DV_RULER_SETTER(SetBorderRight, borderRight, int)
DV_RULER_SETTER(SetShowSmallLines, showSmallLines, bool)
DV_RULER_SETTER(SetShowLargeLines, showLargeLines, bool)
DV_RULER_SETTER(SetShowNumbers, showNumbers, bool)
DV_RULER_SETTER(SetShowMarginHandlers, showMargHandl, bool)
#undef DV_RULER_SETTER

void TanlRuler::SetShowIndents(bool value)
{
    if (showIndents == value)
        return;
    showIndents = value;
    for (TRulerMarker *m : {FImgFirstIndent, FImgLeftIndent, FImgRightIndent, FImgBothLeftIndent})
        m->setVisible(value);
    update();
}

// Each indent is checked on its own, so near the right indent one may move while the other stays.
// The left one is set first, and the first-line one is then checked against its new position.
// OnIndentChange is raised even if neither moved.
void TanlRuler::IncreaseIndent()
{
    SetIndentLeft(FImgBothLeftIndent->x() + rulerTab);
    SetIndentFirst(FImgFirstIndent->x() + rulerTab);
    if (OnIndentChange)
        OnIndentChange(this, riBothLeft);
}

void TanlRuler::DecreaseIndent()
{
    // A result below 0 is refused, not cut to 0, so an indent closer to the edge than one rulerTab
    // stays where it is.
    SetIndentLeft(FImgBothLeftIndent->x() - rulerTab);
    SetIndentFirst(FImgFirstIndent->x() - rulerTab);
    if (OnIndentChange)
        OnIndentChange(this, riBothLeft);
}

// Sets only the heights, apart from the box marker, which is also lined up with the left indent.
void TanlRuler::PlaceMarkers()
{
    const int h = height();
    const int firstTop = qBound(0, borderUp - 3, qMax(0, h - 8));
    // The 13 is the left marker's 8 rows plus the 5 rows of the box outline below it. With a
    // height of 25 and a borderDown of 4, 25 - 4 - 8 = 13 is cut to 12, and the box fills rows 20
    // to 24.
    const int leftTop = qBound(0, h - borderDown - 8, qMax(0, h - 13));
    FImgFirstIndent->move(FImgFirstIndent->x(), firstTop);
    FImgLeftIndent->move(FImgLeftIndent->x(), leftTop);
    FImgRightIndent->move(FImgRightIndent->x(), leftTop);
    FImgBothLeftIndent->move(FImgLeftIndent->x(), leftTop + 8);
}

void TanlRuler::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    PlaceMarkers();
}

// Marks are counted from the left margin edge in both directions, so numbers left of it are
// positive too. With dist 10, distance 40 gets a number (or a large line when numbers are off), 20
// a large line, 10 and 30 small lines.
std::vector<TRulerTick> TanlRuler::Ticks() const
{
    std::vector<TRulerTick> ticks;
    const int large = 4 * dist;
    const int half = 2 * dist;
    for (int x = borderLeft; x <= width() - borderRight - 1; ++x) {
        const int d = std::abs(x - LeftMarginEdge());
        if (d % large == 0) {
            if (showNumbers) {
                // The margin edge itself gets no 0, and no line in its place.
                if (d != 0)
                    ticks.push_back({x, TRulerTick::Number, d / large * fact});
            } else if (showLargeLines) {
                ticks.push_back({x, TRulerTick::LargeLine, 0});
            }
        }
        if (showLargeLines && d % large == half)
            ticks.push_back({x, TRulerTick::LargeLine, 0});
        if (showSmallLines && d % half == dist)
            ticks.push_back({x, TRulerTick::SmallLine, 0});
    }
    return ticks;
}

void TanlRuler::paintEvent(QPaintEvent *)
{
    PlaceMarkers();
    QPainter p(this);
    const QColor face = ColorToQColor(clBtnFace);
    const QColor shadow = ColorToQColor(clBtnShadow);
    const int h = height();
    p.fillRect(rect(), face);
    const int innerTop = borderUp, innerHeight = h - borderUp - borderDown;
    p.fillRect(QRect(borderLeft, innerTop, marginLeft, innerHeight), shadow);
    p.fillRect(QRect(RightMarginEdge(), innerTop, marginRight, innerHeight), shadow);
    p.fillRect(QRect(LeftMarginEdge(), innerTop, RightMarginEdge() - LeftMarginEdge(), innerHeight),
               ColorToQColor(clWindow));
    if (showMargHandl) {
        // The handle is a strip two pixels wide across the edge; at margin 0 it takes the shadow
        // colour.
        p.fillRect(QRect(LeftMarginEdge() - 1, innerTop, 2, innerHeight), marginLeft == 0 ? shadow : face);
        p.fillRect(QRect(RightMarginEdge() - 1, innerTop, 2, innerHeight), marginRight == 0 ? shadow : face);
    }
    p.setPen(palette().color(QPalette::WindowText));
    p.setBackgroundMode(Qt::TransparentMode);
    const int middle = h / 2;
    const QFontMetrics fm(font());
    for (const TRulerTick &t : Ticks()) {
        if (t.Type == TRulerTick::Number) {
            const QString s = QString::number(t.Value);
            const int tw = fm.horizontalAdvance(s);
            // drawText takes the baseline, so the ascent is added to the top of a line centred on
            // the middle.
            p.drawText(t.X - tw / 2, middle - fm.height() / 2 + fm.ascent(), s);
        } else {
            const int length = t.Type == TRulerTick::LargeLine ? 5 : 2;
            // At a height of 25 the middle is 12: a large line covers rows 10 to 14, a small one
            // rows 11 and 12.
            p.drawLine(t.X, middle - length / 2, t.X, middle - length / 2 + length - 1);
        }
    }
    // The dragged marker's outline stays where the drag began.
    for (TRulerMarker *m : {FImgFirstIndent, FImgLeftIndent, FImgRightIndent, FImgBothLeftIndent}) {
        if (m->DragStart < 0 || m->DragStart == m->x())
            continue;
        p.setPen(shadow);
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(Outline(m->Id()).translated(m->DragStart, m->y()));
    }
}

void TanlRuler::ShowGuide(int rulerX)
{
    if (!guide || !richedit)
        return;
    // The ruler and the edit may have different parents, so the position goes through screen
    // coordinates.
    const QPoint at = richedit->mapFromGlobal(mapToGlobal(QPoint(rulerX, 0)));
    guide->ShowAt(at.x());
}

void TanlRuler::HideGuide()
{
    if (guide && richedit)
        guide->Remove();
}

int TanlRuler::GuideLineX() const { return guide && richedit && guide->isVisible() ? guide->X : -1; }

void TanlRuler::MarkerPress(TRulerMarker *marker, int x)
{
    // A flag still set from a double click is used up by this press, which then starts no drag.
    if (FIndDblClicked) {
        FIndDblClicked = false;
        return;
    }
    FDragging = true;
    // Where the marker was gripped; MarkerMove subtracts it so that the marker does not jump to
    // the pointer.
    FDragOfs = x;
    // Dragging the box also moves the first-line marker, so that one's starting place is kept too;
    // -1 means not dragged.
    for (TRulerMarker *m : {FImgFirstIndent, FImgLeftIndent, FImgRightIndent, FImgBothLeftIndent})
        m->DragStart = m == marker || (marker == FImgBothLeftIndent && m == FImgFirstIndent) ? m->x() : -1;
    ShowGuide(marker->x() + 4);
    if (OnIndentClick)
        OnIndentClick(this, marker->Id());
}

void TanlRuler::MarkerMove(TRulerMarker *marker, int x)
{
    if (!FDragging)
        return;
    const int before = marker->x();
    // x is relative to a marker that moves along, so its position is added to get the place on the
    // ruler. With rulerTab 5, marker at 45, grip 3 and x = 10, 52 snaps to 50.
    const int to = rulerTab * ((x + marker->x() - FDragOfs) / rulerTab);
    switch (marker->Id()) {
    case riFirst: SetIndentFirst(to); break;
    case riLeft: SetIndentLeft(to); break;
    case riRight: SetIndentRight(to); break;
    case riBothLeft: {
        // The pointer's movement, x - FDragOfs, is applied to the first-line indent and snapped by
        // itself. With rulerTab 5 and a movement of 7, indents at 45 and 60 go to 50 and 65.
        const int first = rulerTab * ((x + FImgFirstIndent->x() - FDragOfs) / rulerTab);
        SetIndentLeft(to);
        SetIndentFirst(first);
        break;
    }
    }
    // The setter may have refused the position; the guide then stays at the marker.
    if (marker->x() != before)
        ShowGuide(marker->x() + 4);
    update();
}

void TanlRuler::MarkerRelease(TRulerMarker *marker)
{
    // A release without a drag ends a double click and clears its flag for the next press.
    if (!FDragging) {
        FIndDblClicked = false;
        return;
    }
    HideGuide();
    for (TRulerMarker *m : {FImgFirstIndent, FImgLeftIndent, FImgRightIndent, FImgBothLeftIndent})
        m->DragStart = -1;
    update();
    // Cleared before the event, so a handler that sets an indent does not raise OnIndentDrag. The
    // event comes even if the marker did not move.
    FDragging = false;
    if (OnIndentChange)
        OnIndentChange(this, marker->Id());
}

void TanlRuler::MarkerDoubleClick(TRulerMarker *marker)
{
    // Qt delivers the second press as a double click, so MarkerPress is not called for it and no
    // drag begins.
    FIndDblClicked = true;
    if (OnIndentDblClick)
        OnIndentDblClick(this, marker->Id());
}

void TanlRuler::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !showMargHandl)
        return QWidget::mousePressEvent(event);
    const int x = int(event->position().x());
    // The edge can be gripped up to two pixels to either side; where both edges are in reach, the
    // left one wins.
    if (std::abs(x - LeftMarginEdge()) < 3) {
        FDraggingLeft = true;
        ShowGuide(LeftMarginEdge());
        if (OnMarginClick)
            OnMarginClick(this, rmLeft);
    } else if (std::abs(x - RightMarginEdge()) < 3) {
        FDraggingRight = true;
        ShowGuide(RightMarginEdge());
        if (OnMarginClick)
            OnMarginClick(this, rmRight);
    }
}

void TanlRuler::mouseMoveEvent(QMouseEvent *event)
{
    const int x = int(event->position().x());
    if (std::abs(x - LeftMarginEdge()) < 3 || std::abs(x - RightMarginEdge()) < 3)
        setCursor(Qt::SizeHorCursor);
    else
        unsetCursor();
    if (FDraggingLeft) {
        SetMarginLeft(rulerTab * ((x - borderLeft) / rulerTab));
        ShowGuide(LeftMarginEdge());
    } else if (FDraggingRight) {
        // The right margin is measured inwards from the right border: with width 300, borderRight
        // 2, rulerTab 5 and x = 270, 28 snaps to 25.
        SetMarginRight(rulerTab * ((width() - borderRight - x) / rulerTab));
        // Uses the edge now in force, so a refused margin leaves the guide where it was.
        ShowGuide(RightMarginEdge());
    }
}

void TanlRuler::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !(FDraggingLeft || FDraggingRight))
        return QWidget::mouseReleaseEvent(event);
    HideGuide();
    // Read before the flags are cleared below. They are still set while OnMarginChange runs, so a
    // handler that changes the dragged margin also raises OnMarginDrag.
    const TMarginID id = FDraggingLeft ? rmLeft : rmRight;
    if (OnMarginChange)
        OnMarginChange(this, id);
    FDraggingLeft = FDraggingRight = false;
}
