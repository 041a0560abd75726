/*
 * Declares a report control that draws a figure from a shape kind, a pen and a fill.
 */
#pragma once

#include "Platform/report/QRPrintable.h"

enum TQRShapeType { qrsRectangle, qrsCircle, qrsHorLine, qrsVertLine, qrsTopAndBottom, qrsRightAndLeft };

// A line, frame or circle.
class TQRShape : public TQRPrintable
{
    Q_OBJECT
public:
    explicit TQRShape(TQRBand *parent);
    TQRShapeType Shape = qrsRectangle;
    double PenWidth = 1;
    QColor PenColor = Qt::black;
    // Zero alpha means the figure is not filled.
    QColor BrushColor = Qt::transparent;
    void Draw(QPainter &painter, const QRectF &rect, const QString &text) const override;
};
