#pragma once

// The box in which the user writes a signature with the mouse or a pen: the strokes as points, drawn
// with a pen inside a border, signed once enough points are written, rendered into a PNG, JPEG or bitmap
// file, stream or Base64 text. It can show a signature pad's picture instead of its own strokes.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QWidget>

#include <memory>

class QIODevice;
class QImage;
class QPainter;

struct TkPoint
{
    int X = 0;
    int Y = 0;
    bool Prekini = false; // the last point of a stroke: no line to the next point
};

class TkSignatureEdit : public QWidget
{
public:
    explicit TkSignatureEdit(QWidget *AOwner = nullptr);

    QList<TkPoint> Points;
    bool DoPaint = false;
    bool Signed = false;
    // Shows SignatureImage in place of the background and the strokes.
    bool DoNotAutoRepaint = false;
    // A picture the owner sets (a signature pad's); the owner creates and frees it.
    QImage *SignatureImage = nullptr;

    QColor SignatureColor() const { return FSignatureColor; }
    void SetSignatureColor(const QColor &c);
    int SignatureWidth() const { return FSignatureWidth; }
    void SetSignatureWidth(int w); // only above 0
    int SignatureMinPoints() const { return FSignatureMinPoints; }
    void SetSignatureMinPoints(int n); // only 0 and above
    QColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(const QColor &c);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int w); // only above 0
    Qt::PenStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(Qt::PenStyle s);

    void Clear();
    void PaintSignatureToCanvas(QPainter &Canvas) const;
    // ".png" PNG, ".jpg" JPEG, any other name a Windows bitmap; the extension as written.
    void SaveSignatureToFile(const QString &FileName) const;
    // 1 PNG, 2 JPEG, anything else a Windows bitmap.
    void SaveSignatureToStream(QIODevice &Stream, int AsType) const;
    QByteArray SaveSignatureToString(int AsType) const;
    QImage RenderSignature() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void AddPoint(const QPoint &p, bool last);
    void DrawSegment(QPainter &p, qsizetype k) const;

    QColor FSignatureColor = Qt::black;
    int FSignatureWidth = 3;
    int FSignatureMinPoints = 0;
    QColor FBorderColor = Qt::gray;
    int FBorderWidth = 1;
    Qt::PenStyle FBorderStyle = Qt::DotLine;
};
