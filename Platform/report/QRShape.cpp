/*
 * Paints one of six simple figures into the rectangle it is handed, with a pen and an optional
 * fill. The text argument is ignored, and the painter's state is saved and restored around the
 * drawing, so the pen and brush do not reach the next control.
 */
#include "Platform/report/QRShape.h"

#include <QPainter>

TQRShape::TQRShape(TQRBand *parent) : TQRPrintable(parent) {}

void TQRShape::Draw(QPainter &painter, const QRectF &rect, const QString &) const
{
    painter.save();
    painter.setPen(QPen(PenColor, PenWidth));
    // A colour with zero alpha gives no brush at all, which leaves the outline alone.
    painter.setBrush(BrushColor.alpha() ? QBrush(BrushColor) : QBrush(Qt::NoBrush));
    const double midY = rect.center().y(), midX = rect.center().x();
    switch (Shape) {
    case qrsRectangle: painter.drawRect(rect); break;
    case qrsCircle: painter.drawEllipse(rect); break;
    case qrsHorLine: painter.drawLine(QPointF(rect.left(), midY), QPointF(rect.right(), midY)); break;
    case qrsVertLine: painter.drawLine(QPointF(midX, rect.top()), QPointF(midX, rect.bottom())); break;
    case qrsTopAndBottom:
        painter.drawLine(rect.topLeft(), rect.topRight());
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        break;
    case qrsRightAndLeft:
        painter.drawLine(rect.topLeft(), rect.bottomLeft());
        painter.drawLine(rect.topRight(), rect.bottomRight());
        break;
    }
    painter.restore();
}
