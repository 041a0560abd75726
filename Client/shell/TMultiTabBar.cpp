/*
 * Shows tabs of equal width wrapped into rows and passes drawing and mouse input to its Owner.
 * QTabBar supplies the tab list and the current index, while painting, hit testing and dragging
 * here go by geometry computed from PerRow, so TabRect and TabAt must change together. A left
 * press asks the owner before it switches tabs; a drag carries the tab's index as text and ends in
 * a call to the owner, which does any reordering. The pressed marks are kept by index and are
 * shifted whenever a tab is inserted or removed. Without an owner the row still draws plain tabs
 * and switches between them.
 */
#include "Client/shell/TMultiTabBar.h"

#include "Platform/rtl/ScopeGuard.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

TMultiTabBar::TMultiTabBar(QWidget *parent)
    : QTabBar(parent)
{
    setObjectName(QStringLiteral("MultiTabControl"));
    setDrawBase(false);
    // Scrolling is off because tabs that do not fit go to a further row.
    setUsesScrollButtons(false);
    setExpanding(false);
    setElideMode(Qt::ElideMiddle);
    // With tracking on, mouse moves arrive with no button held, so the owner can follow the
    // pointer over the tabs.
    setMouseTracking(true);
    setAcceptDrops(true);
    setAttribute(Qt::WA_Hover, true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TMultiTabBar::SetTabWidth(int Width)
{
    if (Width == tabWidth)
        return;
    tabWidth = Width;
    updateGeometry();
    update();
}

// At a width of 1000 and tabs of 200 this is 1008 / 211 = 4. The lower limit of 1 also keeps
// RowCount and TabRect from dividing by zero while the row is very narrow.
int TMultiTabBar::PerRow() const { return std::max(1, (width() + TabSpacing - 3) / (tabWidth + TabSpacing)); }

// Rounds up: 9 tabs at 4 per row give 12 / 4 = 3 rows. An empty row still counts as one, so the
// bar keeps its height.
int TMultiTabBar::RowCount() const { return std::max(1, (count() + PerRow() - 1) / PerRow()); }

QRect TMultiTabBar::TabRect(int Index) const
{
    if (Index < 0 || Index >= count())
        return {};
    // With 4 tabs of width 200 per row, index 5 is row 1, column 1, so its rectangle starts at x
    // 211, y 30 and is 208 wide. The remaining 3 pixels of each step are the gap to the next tab.
    const int perRow = PerRow();
    const int row = Index / perRow, column = Index % perRow;
    return {column * (tabWidth + TabSpacing), row * TabHeight, tabWidth + TabSpacing - 3, TabHeight};
}

int TMultiTabBar::TabAt(const QPoint &Pos) const
{
    // Negative positions are refused first, because integer division rounds towards zero and would
    // put x -5 in column 0.
    if (Pos.x() < 0 || Pos.y() < 0)
        return -1;
    const int perRow = PerRow();
    const int column = Pos.x() / (tabWidth + TabSpacing), row = Pos.y() / TabHeight;
    if (column >= perRow)
        return -1;
    const int index = row * perRow + column;
    // The division alone also counts the gap as part of a tab: x 209 falls in column 0, but the
    // first rectangle ends at 207, so the result is -1.
    return index < count() && TabRect(index).contains(Pos) ? index : -1;
}

void TMultiTabBar::SetTabPressed(int Index, bool Pressed)
{
    if (Pressed == pressed.contains(Index))
        return;
    if (Pressed)
        pressed.insert(Index);
    else
        pressed.remove(Index);
    update();
}

// The height follows from the current width through PerRow, so the hint is a different one once
// the bar is narrower or wider.
QSize TMultiTabBar::sizeHint() const { return {std::min(count(), PerRow()) * (tabWidth + TabSpacing), RowCount() * TabHeight + 1}; }

QSize TMultiTabBar::minimumSizeHint() const { return {60, TabHeight + 1}; }

void TMultiTabBar::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    const int current = currentIndex();
    if (Owner)
        Owner->MultiTabControlPaintPass(true);
    // Ends the pass however painting is left, so each start the owner was told of is followed by
    // its end.
    const auto passEnds = ScopeGuard([this] {
        if (Owner)
            Owner->MultiTabControlPaintPass(false);
    });
    for (int i = 0; i < count(); ++i) {
        const QRect r = TabRect(i);
        if (!r.intersects(dirty))
            continue;
        // Whatever pen, font or clipping the owner's drawing sets is undone by the restore below,
        // before the border lines are drawn.
        painter.save();
        painter.setClipRect(r);
        if (Owner) {
            Owner->MultiTabControlDrawTab(painter, i, r, i == current);
        } else {
            painter.fillRect(r, palette().button());
            painter.drawText(r, Qt::AlignCenter, tabText(i));
        }
        painter.restore();
        // The flat-button look: the selected and the pressed tabs sunken, the others flat.
        if (i == current || pressed.contains(i)) {
            painter.setPen(palette().color(QPalette::Dark));
            painter.drawLine(r.topLeft(), r.topRight());
            painter.drawLine(r.topLeft(), r.bottomLeft());
            painter.setPen(palette().color(QPalette::Light));
            painter.drawLine(r.bottomLeft(), r.bottomRight());
            painter.drawLine(r.topRight(), r.bottomRight());
        }
    }
    if (dragOver >= 0) {
        const QRect r = TabRect(dragOver);
        painter.fillRect(QRect(r.left() + 1, r.top(), 3, r.height()), QColor(0x00, 0x00, 0xCD));
    }
}

void TMultiTabBar::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        const int index = TabAt(pos);
        // The tab changes before the owner hears of the press, so its handler already sees the new
        // current index. A refused change leaves the index alone, but the press is still reported.
        if (index >= 0 && index != currentIndex() && (!Owner || Owner->MultiTabControlChanging(index)))
            setCurrentIndex(index);
    }
    if (Owner)
        Owner->MultiTabControlMouseDown(event->button(), pos);
    event->accept();
}

void TMultiTabBar::mouseMoveEvent(QMouseEvent *event)
{
    if (Owner)
        Owner->MultiTabControlMouseMove(event->buttons(), event->position().toPoint());
    event->accept();
}

void TMultiTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (Owner)
        Owner->MultiTabControlMouseUp(event->button(), event->position().toPoint());
    event->accept();
}

// Swallowed, so the second press of a double click does not reach the owner as another mouse down.
void TMultiTabBar::mouseDoubleClickEvent(QMouseEvent *event) { event->accept(); }

void TMultiTabBar::leaveEvent(QEvent *event)
{
    if (Owner)
        Owner->MultiTabControlMouseLeave();
    QWidget::leaveEvent(event);
}

// QTabBar would switch tabs on the wheel; ignoring the event leaves the current tab alone and
// offers the event to the parent.
void TMultiTabBar::wheelEvent(QWheelEvent *event) { event->ignore(); }

void TMultiTabBar::contextMenuEvent(QContextMenuEvent *event)
{
    if (Owner)
        Owner->MultiTabControlContextMenu(event->pos());
    event->accept();
}

void TMultiTabBar::StartDrag(int Index)
{
    if (Index < 0 || Index >= count())
        return;
    auto *drag = new QDrag(this);
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(DragMimeType), QByteArray::number(Index));
    drag->setMimeData(mime);
    // Blocks until the drag ends. On a drop in this row, dropEvent has called the owner by then,
    // so the tabs may already be in another order when this returns.
    drag->exec(Qt::MoveAction);
    dragOver = -1;
    update();
}

namespace {

// Only a tab of this row is accepted.
bool IsOwnTab(const QDropEvent *event, const QObject *bar)
{
    // The format alone is not enough: another bar of this class offers the same one, but its index
    // would mean nothing here.
    return event->source() == bar && event->mimeData()->hasFormat(QString::fromLatin1(TMultiTabBar::DragMimeType));
}

} // namespace

void TMultiTabBar::dragEnterEvent(QDragEnterEvent *event)
{
    if (IsOwnTab(event, this))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TMultiTabBar::dragMoveEvent(QDragMoveEvent *event)
{
    if (!IsOwnTab(event, this)) {
        event->ignore();
        return;
    }
    const int over = TabAt(event->position().toPoint());
    // Drag moves arrive in quick succession, so the row is repainted only when the marker goes to
    // another tab.
    if (over != dragOver) {
        dragOver = over;
        update();
    }
    event->acceptProposedAction();
}

void TMultiTabBar::dragLeaveEvent(QDragLeaveEvent *event)
{
    dragOver = -1;
    update();
    QTabBar::dragLeaveEvent(event);
}

void TMultiTabBar::dropEvent(QDropEvent *event)
{
    dragOver = -1;
    update();
    if (!IsOwnTab(event, this)) {
        event->ignore();
        return;
    }
    bool ok = false;
    const int dragged = event->mimeData()->data(QString::fromLatin1(DragMimeType)).toInt(&ok);
    event->acceptProposedAction();
    if (ok && Owner)
        Owner->MultiTabControlDragDrop(dragged, event->position().toPoint());
}

void TMultiTabBar::tabInserted(int index)
{
    // Pressed marks stay with their tabs.
    QSet<int> moved;
    // Inserting at 2 turns the marks {1, 2, 4} into {1, 3, 5}. A new set is filled because
    // shifting in place could run into marks not yet moved.
    for (int i : std::as_const(pressed))
        moved.insert(i >= index ? i + 1 : i);
    pressed = moved;
    QTabBar::tabInserted(index);
    updateGeometry();
}

void TMultiTabBar::tabRemoved(int index)
{
    QSet<int> moved;
    // Removing 2 turns the marks {1, 2, 4} into {1, 3}: the removed tab's mark goes and the later
    // ones move down.
    for (int i : std::as_const(pressed))
        if (i != index)
            moved.insert(i > index ? i - 1 : i);
    pressed = moved;
    QTabBar::tabRemoved(index);
    // One tab fewer can mean one row fewer, so the layout has to ask for the height again.
    updateGeometry();
}

bool TMultiTabBar::event(QEvent *event)
{
    // The hint is the main window's (set as the bar's tool tip), not the tab's.
    if (event->type() == QEvent::ToolTip)
        return QWidget::event(event);
    return QTabBar::event(event);
}
