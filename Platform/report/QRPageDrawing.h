#pragma once

#include <QPaintDevice>
#include <QRect>

#include <memory>

class QPainter;
class QPaintEngine;

// A prepared page's drawing: a paint device at 96 pixels per inch that keeps what a painter draws on it
// as a list of its calls, played back on another painter in the same order. Texts are kept as their
// strings and fonts and laid out once, by the device they are played on.
class TQRPageDrawing : public QPaintDevice
{
public:
    TQRPageDrawing();
    ~TQRPageDrawing() override;
    TQRPageDrawing(const TQRPageDrawing &other);
    TQRPageDrawing &operator=(const TQRPageDrawing &other);
    TQRPageDrawing(TQRPageDrawing &&other) noexcept;
    TQRPageDrawing &operator=(TQRPageDrawing &&other) noexcept;

    // The page's bounds (its paper), whatever is drawn on it.
    void setBoundingRect(const QRect &rect) { bounds = rect; }
    QRect boundingRect() const { return bounds; }
    bool isEmpty() const;

    // Draws the page on painter at its current transform, state as painter had it before.
    void Play(QPainter &painter) const;

    // A plain run of one line (a report label's) at its baseline in painter's state, drawn on this page by
    // painter: kept as it is and laid out once, when played.
    void DrawPlainText(QPainter &painter, const QPointF &at, const QString &text);

    QPaintEngine *paintEngine() const override;

    struct TData;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QRect bounds;
    std::shared_ptr<TData> data;
    mutable std::unique_ptr<QPaintEngine> engine;
    void Detach();
};
