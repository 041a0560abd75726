#pragma once

#include <QRect>
#include <QSet>
#include <QTabBar>

#include <vector>

class QPainter;

// What the main window decides for the tab row: how each tab is drawn and what the mouse does on it.
class IMultiTabBarOwner
{
public:
    virtual ~IMultiTabBarOwner() = default;
    virtual void MultiTabControlDrawTab(QPainter &Painter, int TabIndex, const QRect &Rect, bool Active) = 0;
    virtual void MultiTabControlMouseDown(Qt::MouseButton Button, const QPoint &Pos) = 0;
    virtual void MultiTabControlMouseMove(Qt::MouseButtons Buttons, const QPoint &Pos) = 0;
    virtual void MultiTabControlMouseUp(Qt::MouseButton Button, const QPoint &Pos) = 0;
    virtual void MultiTabControlMouseLeave() = 0;
    // False keeps the current tab (the exit check of the form being left kept the focus).
    virtual bool MultiTabControlChanging(int NewIndex) = 0;
    virtual void MultiTabControlDragDrop(int DraggedIndex, const QPoint &Pos) = 0;
    virtual void MultiTabControlContextMenu(const QPoint &Pos) = 0;
    // Around one paint of the row (Starting true, then false): what every tab's drawing looks up may be
    // gathered once for the pass.
    virtual void MultiTabControlPaintPass(bool Starting) { (void)Starting; }
};

// The tab row of the main window: owner-drawn tabs of one width in as many rows as they need, tabs
// drawn pressed beside the selected one, and tabs moved by dragging. QTabBar keeps the tabs, their
// captions and the current index; the geometry is the row's own, so that tabs wrap instead of scrolling.
class TMultiTabBar : public QTabBar
{
    Q_OBJECT

public:
    static constexpr int TabHeight = 30;
    static constexpr int DefaultTabWidth = 200;
    // Room between two tabs, counted into the width each tab takes from the row.
    static constexpr int TabSpacing = 11;
    static constexpr const char *DragMimeType = "application/x-dv-multitab";

    explicit TMultiTabBar(QWidget *parent = nullptr);

    IMultiTabBarOwner *Owner = nullptr;

    int TabWidth() const { return tabWidth; }
    void SetTabWidth(int Width);
    // Rows the tabs take at the current width (at least 1).
    int RowCount() const;
    QRect TabRect(int Index) const;
    // The tab at the point, -1 for none.
    int TabAt(const QPoint &Pos) const;

    void SetTabPressed(int Index, bool Pressed);
    bool TabPressed(int Index) const { return pressed.contains(Index); }
    // The tab a drag is over (its marker line is drawn), -1 for none.
    int DragOverIndex() const { return dragOver; }

    // Drags the tab (QDrag with the tab's index); returns when it is dropped or given up.
    void StartDrag(int Index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    bool event(QEvent *event) override;

private:
    int PerRow() const;
    int tabWidth = DefaultTabWidth;
    QSet<int> pressed;
    int dragOver = -1;
};
