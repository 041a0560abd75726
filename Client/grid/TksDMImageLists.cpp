/*
 * Draws the client's small grid, filter and editor pictures with QPainter instead of loading them,
 * and hands them to three image lists held by TksDM. Each picture comes from Glyph, which prepares
 * a blank square and a grey pen and then runs the drawing function passed in. A picture is found
 * by its position in its list, so the order of the Add calls is part of the contract with the code
 * that uses the lists.
 */
#include "Client/grid/GridImages.h"
#include "Client/session/TksDM.h"
#include "Platform/ui/ImageList.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kSize = 16;

// One glyph on a transparent 16 x 16 square.
template <class Draw>
QPixmap Glyph(Draw draw)
{
    QPixmap pixmap(kSize, kSize);
    // A new QPixmap has undefined contents, so without this fill the undrawn parts could show
    // random pixels.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // This is the default pen; a drawing function that wants another colour or width sets its own
    // over it.
    p.setPen(QPen(QColor(60, 60, 60), 1.4));
    draw(p);
    return pixmap;
}

QPixmap Triangle(bool up)
{
    // y grows downwards, so the upward triangle has its base at 11 and its tip at 5, and the
    // downward one swaps the two.
    return Glyph([up](QPainter &p) {
        QPainterPath path;
        path.moveTo(4, up ? 11 : 5);
        path.lineTo(12, up ? 11 : 5);
        path.lineTo(8, up ? 5 : 11);
        path.closeSubpath();
        p.fillPath(path, QColor(60, 60, 60));
    });
}

QPixmap CheckBox(bool on)
{
    return Glyph([on](QPainter &p) {
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        if (on) {
            // The pen changes after the frame is drawn, so the tick is green and the frame stays
            // grey.
            p.setPen(QPen(QColor(0, 110, 0), 2));
            p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 11), QPointF(11.5, 5)}));
        }
    });
}

QPixmap TreeBox(bool plus)
{
    return Glyph([plus](QPainter &p) {
        p.drawRect(QRectF(3.5, 3.5, 9, 9));
        // The horizontal bar is common to both states and alone reads as a minus; the vertical bar
        // turns it into a plus.
        p.drawLine(QPointF(5.5, 8), QPointF(10.5, 8));
        if (plus)
            p.drawLine(QPointF(8, 5.5), QPointF(8, 10.5));
    });
}

} // namespace

void TksDM::CreateImageLists()
{
    // A fresh list is made on each call, so a second call replaces the pictures rather than
    // appending to them.
    GFImageList = std::make_shared<TImageList>(kSize, kSize);
    GFImageList->Add(CheckBox(false));
    GFImageList->Add(CheckBox(true));
    GFImageList->Add(Triangle(true));
    GFImageList->Add(Triangle(false));
    GFImageList->Add(TreeBox(true));
    GFImageList->Add(TreeBox(false));
    GFImageList->Add(Glyph([](QPainter &p) { p.setBrush(QColor(0, 120, 215)); p.drawEllipse(QRectF(4, 4, 8, 8)); }));

    // The filter caption buttons: disabled, value required, value optional, changed and not yet applied.
    FilterImages = std::make_shared<TImageList>(kSize, kSize);
    FilterImages->Add(Glyph([](QPainter &p) {
        p.setPen(QPen(QColor(150, 150, 150), 1.4));
        p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
        p.drawLine(QPointF(5, 11), QPointF(11, 5));
    }));
    FilterImages->Add(Glyph([](QPainter &p) {
        p.setPen(QPen(QColor(170, 0, 0), 1.6));
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
        p.drawLine(QPointF(3.7, 5.5), QPointF(12.3, 10.5));
        p.drawLine(QPointF(3.7, 10.5), QPointF(12.3, 5.5));
    }));
    FilterImages->Add(Glyph([](QPainter &p) {
        QPainterPath funnel;
        funnel.moveTo(3, 4);
        funnel.lineTo(13, 4);
        funnel.lineTo(9, 9);
        funnel.lineTo(9, 13);
        funnel.lineTo(7, 12);
        funnel.lineTo(7, 9);
        funnel.closeSubpath();
        p.drawPath(funnel);
    }));
    FilterImages->Add(Glyph([](QPainter &p) {
        // The disc is filled without an outline; a white pen then draws the exclamation mark over
        // it.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(215, 40, 40));
        p.drawEllipse(QRectF(3, 3, 10, 10));
        p.setPen(QPen(Qt::white, 1.8));
        p.drawLine(QPointF(8, 5), QPointF(8, 9));
        p.drawPoint(QPointF(8, 11.2));
    }));

    EditImages = std::make_shared<TImageList>(kSize, kSize);
    EditImages->Add(Glyph([](QPainter &p) {
        p.setBrush(QColor(60, 60, 60));
        for (int x : {3, 7, 11})
            p.drawEllipse(QRectF(x, 10, 2, 2));
    }));
    EditImages->Add(Glyph([](QPainter &p) {
        p.drawRect(QRectF(2.5, 3.5, 11, 10));
        // The band is filled after the frame and before the two ticks, which therefore stay
        // visible on top of it.
        p.fillRect(QRectF(3, 4, 10, 3), QColor(170, 0, 0));
        p.drawLine(QPointF(5, 2), QPointF(5, 5));
        p.drawLine(QPointF(11, 2), QPointF(11, 5));
    }));
    EditImages->Add(Glyph([](QPainter &p) {
        p.setPen(QPen(QColor(60, 60, 60), 2.2));
        p.drawLine(QPointF(4, 12), QPointF(12, 4));
        p.setPen(QPen(QColor(200, 140, 0), 1.4));
        p.drawLine(QPointF(3, 13), QPointF(4.5, 11.5));
    }));
    // This compares counts only, so two swapped Add calls would pass, and Q_ASSERT is compiled out
    // of builds that define QT_NO_DEBUG.
    Q_ASSERT(GFImageList->Count() == gfImageCount && FilterImages->Count() == fiImageCount &&
             EditImages->Count() == eiImageCount);
}
