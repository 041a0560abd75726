/*
 * Draws a picture over the control's background, at its own size or stretched, from the top left
 * corner or centred.
 */
#include "Platform/report/QRImage.h"

#include <QPainter>

TQRImage::TQRImage(TQRBand *parent) : TQRPrintable(parent) {}

void TQRImage::Draw(QPainter &painter, const QRectF &rect, const QString &) const
{
    FillBackground(painter, rect);
    if (Picture.isNull())
        return;
    QSizeF size = Picture.size();
    // With the aspect kept, a 200 x 100 picture in a 100 x 100 box becomes 100 x 50.
    if (Stretch)
        size = KeepAspect ? size.scaled(rect.size(), Qt::KeepAspectRatio) : rect.size();
    QPointF at = rect.topLeft();
    // A larger picture overhangs both sides equally: 100 wide in a box of 60 starts at -20.
    if (Center)
        at += QPointF((rect.width() - size.width()) / 2, (rect.height() - size.height()) / 2);
    painter.drawImage(QRectF(at, size), Picture);
}
