// The signature box: strokes from the mouse, when it counts as signed, what it paints and what it saves.

#include "Client/documents/kSignatureE.h"

#include "tests/support/TestEnvironment.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Sends mouse events to a signature box and checks the points it records, whether it counts as
// signed, what it paints and what it saves. Stroke() plays one press, the moves and a release;
// Strokes() paints the result on a white image of the box's size, and Dark() samples it.
// Coordinates are box pixels throughout, so a point given to Stroke() is found at the same place
// in the picture.
class SignatureEdit : public TempEnvTest
{
protected:
    SignatureEdit()
    {
        box.resize(200, 100);
        box.show();
    }
    void Stroke(const std::vector<QPoint> &points)
    {
        // Needs at least one point, since the first and the last are taken without a check.
        QTest::mousePress(&box, Qt::LeftButton, {}, points.front());
        for (size_t i = 1; i < points.size(); ++i)
            QTest::mouseMove(&box, points[i]);
        QMouseEvent up(QEvent::MouseButtonRelease, points.back(), box.mapToGlobal(points.back()), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&box, &up);
    }
    // The strokes as painted on white, without the border.
    QImage Strokes() const
    {
        QImage image(box.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        box.PaintSignatureToCanvas(p);
        return image;
    }
    static bool Dark(const QImage &image, int x, int y) { return qGray(image.pixel(x, y)) < 128; }

    TkSignatureEdit box;
};

TEST_F(SignatureEdit, AClickIsTwoPointsAndCountsByTheMinimum)
{
    // The press and the release at (50, 50) give one point each: two points reach a minimum of 2
    // but not one of 20.
    for (const auto &[minPoints, signedExpected] : {std::pair{2, true}, std::pair{20, false}}) {
        SCOPED_TRACE(minPoints);
        box.Clear();
        box.SetSignatureMinPoints(minPoints);
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(50, 50));
        ASSERT_EQ(box.Points.size(), 2);
        EXPECT_FALSE(box.Points[0].Prekini);
        EXPECT_TRUE(box.Points[1].Prekini);
        EXPECT_EQ(box.Signed, signedExpected);
    }
    box.Clear();
    EXPECT_FALSE(box.Signed);
    EXPECT_TRUE(box.Points.isEmpty());
}

TEST_F(SignatureEdit, StrokesAreNotJoinedAndSettingsKeepTheirBounds)
{
    // A line wrongly joining (70, 20) to (130, 80) would run through (100, 50) and (115, 65), the
    // two pixels checked below.
    Stroke({{10, 20}, {40, 20}, {70, 20}});
    Stroke({{130, 80}, {160, 80}, {190, 80}});
    const QImage image = Strokes();
    EXPECT_TRUE(Dark(image, 40, 20));
    EXPECT_TRUE(Dark(image, 160, 80));
    // The gap between the end of the first stroke and the start of the second stays white.
    EXPECT_FALSE(Dark(image, 100, 50));
    EXPECT_FALSE(Dark(image, 115, 65));

    for (const int bad : {0, -1}) {
        box.SetSignatureWidth(bad);
        box.SetBorderWidth(bad);
    }
    // Zero is a valid minimum, unlike for the widths, so -1 ends at 0.
    box.SetSignatureMinPoints(-1);
    EXPECT_EQ(box.SignatureWidth(), 3);
    EXPECT_EQ(box.BorderWidth(), 1);
    EXPECT_EQ(box.SignatureMinPoints(), 0);
    box.SetSignatureWidth(7);
    EXPECT_EQ(box.SignatureWidth(), 7);
}

TEST_F(SignatureEdit, SavedFormatsFollowTheExtensionAsWritten)
{
    Stroke({{10, 10}, {100, 60}});
    struct Case
    {
        const char *Name;
        QByteArray Magic;
    } cases[] = {
        {"podpis.png", "\x89PNG"}, {"podpis.jpg", "\xFF\xD8\xFF"}, {"podpis.bmp", "BM"},
        {"podpis.jpeg", "BM"},     {"podpis.PNG", "BM"},
    };
    // Only the exact endings png and jpg choose those formats; jpeg and PNG fall to BMP and still
    // keep their names.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = env.Path(QString::fromLatin1(c.Name));
        box.SaveSignatureToFile(file);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().startsWith(c.Magic));
    }
    // The saved picture has the box's size, the strokes and no border.
    QImage saved(env.Path(QStringLiteral("podpis.png")));
    EXPECT_EQ(saved.size(), box.size());
    // (55, 35) is the middle of the stroke from (10, 10) to (100, 60).
    EXPECT_TRUE(qGray(saved.pixel(55, 35)) < 128);
    EXPECT_EQ(saved.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_TRUE(QByteArray::fromBase64(box.SaveSignatureToString(1)).startsWith("\x89PNG"));
}

TEST_F(SignatureEdit, APadsPictureIsShownInPlaceOfTheStrokes)
{
    QImage pad(box.size(), QImage::Format_RGB32);
    pad.fill(Qt::blue);
    // The box gets a pointer to a local picture and outlives it as a member of the fixture, so the
    // pointer is cleared before the test ends.
    box.SignatureImage = &pad;
    box.DoNotAutoRepaint = true;
    Stroke({{10, 50}, {190, 50}});
    const QImage shown = box.grab().toImage();
    // The stroke runs through this very pixel, so blue shows that the picture took its place.
    EXPECT_EQ(QColor(shown.pixel(100, 50)), QColor(Qt::blue));
    box.SignatureImage = nullptr;
}

} // namespace
