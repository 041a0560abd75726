#pragma once

#include <QTabBar>

#include <vector>

class QMouseEvent;

// A tab row that wraps, as a multi-line tab control does: each tab keeps the width it needs and the tabs
// take as many rows as the bar's width asks for, instead of scrolling behind arrows. QTabBar keeps the
// tabs, their texts and the current index; the geometry, painting and hit-testing are the bar's own.
class TMultiLineTabBar : public QTabBar
{
    Q_OBJECT

public:
    explicit TMultiLineTabBar(QWidget *parent = nullptr);

    // Room kept free at the right end of the first row (a button sits there).
    int RightReserve() const { return rightReserve; }
    void SetRightReserve(int Pixels);

    // Rows the tabs take at the bar's width: 0 without tabs.
    int RowCount() const { return RowsAt(width()); }
    int RowsAt(int Width) const;
    QRect TabRect(int Index) const;
    // The tab at the point, -1 for none.
    int TabAt(const QPoint &Pos) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int Width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    void tabLayoutChange() override;
    bool event(QEvent *event) override;

private:
    // Each tab's place at the width, rows from the top.
    std::vector<QRect> Layout(int Width) const;
    int RowHeight() const;
    int rightReserve = 0;
    int laidRows = 0;
};
