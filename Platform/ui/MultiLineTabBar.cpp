#include "Platform/ui/MultiLineTabBar.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QToolTip>

#include <algorithm>

TMultiLineTabBar::TMultiLineTabBar(QWidget *parent) : QTabBar(parent)
{
    setUsesScrollButtons(false);
    setExpanding(false);
    setElideMode(Qt::ElideNone);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TMultiLineTabBar::SetRightReserve(int Pixels)
{
    if (Pixels == rightReserve)
        return;
    rightReserve = std::max(0, Pixels);
    updateGeometry();
    update();
}

int TMultiLineTabBar::RowHeight() const { return count() > 0 ? tabSizeHint(0).height() : 0; }

std::vector<QRect> TMultiLineTabBar::Layout(int Width) const
{
    std::vector<QRect> places;
    const int height = RowHeight();
    int x = 0, row = 0;
    for (int i = 0; i < count(); ++i) {
        const int w = tabSizeHint(i).width();
        // The first row leaves the reserve free; a tab that does not fit starts the next row, unless it
        // is the row's first.
        const int room = std::max(1, Width - (row == 0 ? rightReserve : 0));
        if (x > 0 && x + w > room) {
            ++row;
            x = 0;
        }
        places.emplace_back(x, row * height, w, height);
        x += w;
    }
    return places;
}

int TMultiLineTabBar::RowsAt(int Width) const
{
    const std::vector<QRect> places = Layout(Width);
    return places.empty() ? 0 : places.back().bottom() / std::max(1, RowHeight()) + 1;
}

QRect TMultiLineTabBar::TabRect(int Index) const
{
    if (Index < 0 || Index >= count())
        return {};
    return Layout(width())[size_t(Index)];
}

int TMultiLineTabBar::TabAt(const QPoint &Pos) const
{
    const std::vector<QRect> places = Layout(width());
    for (size_t i = 0; i < places.size(); ++i)
        if (places[i].contains(Pos))
            return int(i);
    return -1;
}

int TMultiLineTabBar::heightForWidth(int Width) const { return RowsAt(Width) * RowHeight(); }

QSize TMultiLineTabBar::sizeHint() const
{
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest += tabSizeHint(i).width();
    return {widest + rightReserve, heightForWidth(width() > 0 ? width() : widest + rightReserve)};
}

QSize TMultiLineTabBar::minimumSizeHint() const
{
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, tabSizeHint(i).width());
    return {std::min(widest, 60), RowHeight()};
}

void TMultiLineTabBar::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QStylePainter painter(this);
    const std::vector<QRect> places = Layout(width());
    const int current = currentIndex();
    int lastBottom = 0;
    for (const QRect &r : places)
        lastBottom = std::max(lastBottom, r.bottom());
    // The selected tab last, so that its raised edges lie over its neighbours'.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < count(); ++i) {
            if ((i == current) != (pass == 1))
                continue;
            QStyleOptionTab option;
            initStyleOption(&option, i);
            option.rect = places[size_t(i)];
            option.position = QStyleOptionTab::Middle;
            // A chosen tab's style reaches below it, towards the pane; in rows that would lie over the row
            // below, so each tab keeps to its own row (the last row may still touch the pane).
            const bool lastRow = option.rect.bottom() >= lastBottom;
            painter.save();
            painter.setClipRect(QRect(0, option.rect.top(), width(), option.rect.height() + (lastRow ? 3 : 0)));
            painter.drawControl(QStyle::CE_TabBarTab, option);
            painter.restore();
        }
}

void TMultiLineTabBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const int index = TabAt(event->position().toPoint());
        if (index >= 0 && isTabEnabled(index)) {
            emit tabBarClicked(index);
            setCurrentIndex(index);
        }
    }
    event->accept();
}

void TMultiLineTabBar::mouseMoveEvent(QMouseEvent *event) { event->accept(); }

void TMultiLineTabBar::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }

void TMultiLineTabBar::resizeEvent(QResizeEvent *event)
{
    QTabBar::resizeEvent(event);
    // A new row count changes the height the layout gives the bar.
    if (const int rows = RowCount(); rows != laidRows) {
        laidRows = rows;
        updateGeometry();
    }
    update();
}

void TMultiLineTabBar::tabInserted(int index)
{
    QTabBar::tabInserted(index);
    updateGeometry();
}

void TMultiLineTabBar::tabRemoved(int index)
{
    QTabBar::tabRemoved(index);
    updateGeometry();
}

void TMultiLineTabBar::tabLayoutChange()
{
    QTabBar::tabLayoutChange();
    updateGeometry();
    update();
}

bool TMultiLineTabBar::event(QEvent *event)
{
    // The hint of the tab under the mouse by the bar's own geometry.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = TabAt(help->pos());
        if (index >= 0 && !tabToolTip(index).isEmpty())
            QToolTip::showText(help->globalPos(), tabToolTip(index), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QTabBar::event(event);
}
