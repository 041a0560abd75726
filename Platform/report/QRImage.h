#pragma once

#include "Platform/report/QRPrintable.h"

#include <QImage>

// A picture: drawn at its size, or stretched into the control's box (its aspect kept with
// KeepAspect), centred with Center.
class TQRImage : public TQRPrintable
{
    Q_OBJECT
public:
    explicit TQRImage(TQRBand *parent);
    QImage Picture;
    bool Stretch = false;
    bool Center = false;
    bool KeepAspect = true;
    void Draw(QPainter &painter, const QRectF &rect, const QString &text) const override;
};
