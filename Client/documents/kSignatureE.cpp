/*
 * Lets the user write a signature with the mouse and exports it as a picture. The mouse handlers
 * append to one list of points, in which a flag marks the end of each stroke, and both the screen
 * and the export draw from that list through PaintSignatureToCanvas. The file and string exports
 * go through SaveSignatureToStream, so the format choice and the error are the same for both.
 */
#include "Client/documents/kSignatureE.h"

#include "Platform/rtl/Exception.h"
#include "Platform/rtl/WholeFile.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

TkSignatureEdit::TkSignatureEdit(QWidget *AOwner) : QWidget(AOwner)
{
    // Qt no longer clears the background before a paint, so paintEvent fills it itself unless
    // DoNotAutoRepaint is set.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
}

void TkSignatureEdit::SetSignatureColor(const QColor &c)
{
    FSignatureColor = c;
    update();
}

void TkSignatureEdit::SetSignatureWidth(int w)
{
    // Zero is refused as well, because Qt takes a pen of width 0 as a cosmetic line one pixel
    // wide.
    if (w <= 0)
        return;
    FSignatureWidth = w;
    update();
}

void TkSignatureEdit::SetSignatureMinPoints(int n)
{
    // Needs no repaint: the number is only read at the next mouse release.
    if (n >= 0)
        FSignatureMinPoints = n;
}

void TkSignatureEdit::SetBorderColor(const QColor &c)
{
    FBorderColor = c;
    update();
}

void TkSignatureEdit::SetBorderWidth(int w)
{
    if (w <= 0)
        return;
    FBorderWidth = w;
    update();
}

void TkSignatureEdit::SetBorderStyle(Qt::PenStyle s)
{
    FBorderStyle = s;
    update();
}

void TkSignatureEdit::Clear()
{
    Points.clear();
    Signed = false;
    update();
}

void TkSignatureEdit::AddPoint(const QPoint &p, bool last) { Points.append({p.x(), p.y(), last}); }

// Segment k joins point k-1 to point k, unless k-1 ended a stroke. With points 0 to 4 and the flag
// on 2, segments 1, 2 and 4 are drawn and 3 is the gap.
void TkSignatureEdit::DrawSegment(QPainter &p, qsizetype k) const
{
    if (k < 1 || k >= Points.size() || Points[k - 1].Prekini)
        return;
    p.drawLine(Points[k - 1].X, Points[k - 1].Y, Points[k].X, Points[k].Y);
}

void TkSignatureEdit::PaintSignatureToCanvas(QPainter &Canvas) const
{
    // Saves and restores the painter, so the caller's pen and render hints survive.
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing);
    Canvas.setPen(QPen(FSignatureColor, FSignatureWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (qsizetype k = 1; k < Points.size(); ++k)
        DrawSegment(Canvas, k);
    Canvas.restore();
}

void TkSignatureEdit::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    DoPaint = true;
    AddPoint(event->position().toPoint(), false);
}

void TkSignatureEdit::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    if (!DoPaint)
        return;
    AddPoint(event->position().toPoint(), false);
    update();
}

void TkSignatureEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    AddPoint(event->position().toPoint(), true);
    DoPaint = false;
    // Counts the points of all strokes since the last Clear. With a minimum of 10, a stroke of 6
    // points is not enough, but a second one of 5 makes 11 and sets Signed.
    Signed = Points.size() >= FSignatureMinPoints;
    update();
}

void TkSignatureEdit::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!DoNotAutoRepaint) {
        p.fillRect(rect(), palette().color(backgroundRole()));
    }
    QPen border(FBorderColor, FBorderWidth, FBorderStyle);
    p.setPen(border);
    p.setBrush(Qt::NoBrush);
    // One less than the size, as the outline is drawn on the far edge: in a box 100 wide it lies
    // at x = 99.
    p.drawRect(QRect(0, 0, width() - 1, height() - 1));
    // In this mode the stored image is shown in place of the collected strokes.
    if (DoNotAutoRepaint) {
        if (SignatureImage)
            p.drawImage(0, 0, *SignatureImage);
        return;
    }
    // Qt paints the whole box each time: the stroke being written is drawn with the others.
    PaintSignatureToCanvas(p);
}

QImage TkSignatureEdit::RenderSignature() const
{
    // At least one pixel each way, since an image of zero size is null and could be neither
    // painted nor saved. The export has a white ground and no border.
    QImage image(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    PaintSignatureToCanvas(p);
    return image;
}

void TkSignatureEdit::SaveSignatureToStream(QIODevice &Stream, int AsType) const
{
    // 1 is PNG, 2 is JPG and any other value BMP.
    const char *format = AsType == 1 ? "PNG" : AsType == 2 ? "JPG" : "BMP";
    if (!RenderSignature().save(&Stream, format))
        throw Exception(QStringLiteral("The signature could not be written (%1).").arg(QLatin1String(format)));
}

void TkSignatureEdit::SaveSignatureToFile(const QString &FileName) const
{
    const int type = FileName.endsWith(QLatin1String(".png")) ? 1 : FileName.endsWith(QLatin1String(".jpg")) ? 2 : 3;
    // The picture is made first: a failing disk is then told as such, and the file is whole or not there.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    SaveSignatureToStream(buffer, type);
    WriteWholeFile(FileName, bytes);
}

QByteArray TkSignatureEdit::SaveSignatureToString(int AsType) const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QBuffer writes straight into bytes, so the array is complete without closing the buffer.
    buffer.open(QIODevice::WriteOnly);
    SaveSignatureToStream(buffer, AsType);
    return bytes.toBase64();
}
