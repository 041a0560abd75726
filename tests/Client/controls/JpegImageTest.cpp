/*
 * Checks a JPEG picture class on its own and then its data-bound form, which shows and stores the
 * picture in a blob field. The input comes from Sweep and Jpeg, the latter calling libjpeg
 * directly, so the expected bytes do not depend on the code under test. Loaded bytes are kept and
 * handed back unchanged under the decoding options tried here; once the picture is drawn on, it is
 * encoded anew. The data-bound tests also watch the dataset move between browsing and editing.
 */
#include "Client/controls/JpgImg.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/InvalidCast.h"
#include "Platform/rtl/Variant.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

// A colourful picture: a hue sweep across, brightness down, so that it holds far more than 256 colours.
QImage Sweep(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB888);
    // qMax keeps a picture one pixel wide or high from dividing by zero. At 96 by 64 the hue runs
    // from 0 to 359 at x = 95, the brightness from 80 to 255 at y = 63.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.setPixelColor(x, y, QColor::fromHsv(x * 359 / qMax(1, width - 1), 200, 80 + y * 175 / qMax(1, height - 1)));
    return img;
}

// JPEG bytes written with libjpeg itself, not with the control's encoder; with a comment marker unless
// the bytes are to be compared in size.
QByteArray Jpeg(const QImage &rgb888, int quality, bool optimised = false)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // With the standard handler a libjpeg error ends the whole process, so the input here has to
    // be valid.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = JDIMENSION(rgb888.width());
    c.image_height = JDIMENSION(rgb888.height());
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults are chosen from in_color_space, which must be set before this call, and they
    // overwrite the quality and coding settings, which must therefore follow it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    c.optimize_coding = optimised ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    if (!optimised) {
        // A comment marker, which the decoder passes over.
        const char comment[] = "written by the test";
        // libjpeg accepts extra markers only after jpeg_start_compress and before the first row.
        // The length leaves out the closing zero of the string.
        jpeg_write_marker(&c, JPEG_COM, reinterpret_cast<const JOCTET *>(comment), sizeof comment - 1);
    }
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb888.constScanLine(int(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // buf and size are final only after jpeg_finish_compress. libjpeg allocated the buffer,
    // because buf began as null, and leaves it to the caller, so the bytes are copied out before
    // free.
    QByteArray out(reinterpret_cast<const char *>(buf), qsizetype(size));
    std::free(buf);
    return out;
}

int Colours(const QImage &img)
{
    QSet<QRgb> seen;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            seen.insert(img.pixel(x, y));
    return int(seen.size());
}

// The warnings the code under test logs.
struct WarningLog
{
    // Static, because a message handler is a plain function pointer and the lambda used for it can
    // capture nothing.
    static inline QStringList lines;
    QtMessageHandler previous;
    WarningLog()
    {
        lines.clear();
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &m) {
            if (type == QtWarningMsg)
                lines << m;
        });
    }
    ~WarningLog() { qInstallMessageHandler(previous); }
};

TEST(JpegImage, DecodesTheKeptBytesUnderEachOption)
{
    const QByteArray bytes = Jpeg(Sweep(96, 64), 92);
    TCustomJPEGImage image;
    image.LoadFromBytes(bytes);
    EXPECT_EQ(image.Picture().format(), QImage::Format_Indexed8);
    EXPECT_LE(Colours(image.Picture()), 256);
    struct Case
    {
        const char *name;
        std::function<void(TCustomJPEGImage &)> set;
        std::function<bool(const QImage &)> holds;
    };
    const Case cases[] = {
        {"TrueColor: the same bytes in full colour", [](TCustomJPEGImage &i) { i.SetNumOfColors(TNumOfColors::TrueColor); },
         [](const QImage &p) { return Colours(p) > 256; }},
        {"_16", [](TCustomJPEGImage &i) { i.SetNumOfColors(TNumOfColors::_16); },
         [](const QImage &p) { return Colours(p) <= 16; }},
        {"GrayScale", [](TCustomJPEGImage &i) { i.SetGrayScale(true); },
         [](const QImage &p) { return p.allGray(); }},
        {"FastProcessing", [](TCustomJPEGImage &i) { i.SetFastProcessing(true); },
         [](const QImage &p) { return p.width() == 96 && Colours(p) <= 256; }},
        {"FloatingPoint DCT, no smoothing", [](TCustomJPEGImage &i) {
             i.SetNumOfColors(TNumOfColors::TrueColor);
             i.SetDCTMethod(TDCTMethod::FloatingPoint);
             i.SetNoSmooth(true);
         },
         [](const QImage &p) { return p.size() == QSize(96, 64) && Colours(p) > 256; }},
    };
    // The option is set after loading, so Picture() has to reflect the kept bytes decoded in the
    // new way, and JpegBytes() shows that they were not touched. A fresh image per case keeps one
    // option from affecting the next.
    for (const Case &c : cases) {
        TCustomJPEGImage i;
        i.LoadFromBytes(bytes);
        c.set(i);
        EXPECT_TRUE(c.holds(i.Picture())) << c.name;
        EXPECT_EQ(i.JpegBytes(), bytes) << c.name;
    }
}

TEST(JpegImage, RaisesProgressAtEachStep)
{
    const QByteArray bytes = Jpeg(Sweep(16, 4), 90);
    TCustomJPEGImage image;
    // Four rows make each row a quarter of the work, so a step of 25 gives 25, 50, 75 and 100.
    image.SetProgressStep(25);
    std::vector<int> seen;
    image.OnProgress = [&](TCustomJPEGImage *, int percent) { seen.push_back(percent); };
    image.LoadFromBytes(bytes);
    EXPECT_EQ(seen, (std::vector<int>{25, 50, 75, 100}));
    seen.clear();
    image.SaveToBytes();
    EXPECT_EQ(seen, (std::vector<int>{25, 50, 75, 100})) << "encoding";
}

TEST(JpegImage, ShowsACutPictureAndLogsTheWarning)
{
    const QByteArray whole = Jpeg(Sweep(64, 64), 90);
    WarningLog log;
    TCustomJPEGImage image;
    image.SetNumOfColors(TNumOfColors::TrueColor);
    // The size is in the header, which lies in the first half, so the picture keeps its 64 by 64
    // pixels although later data is missing. libjpeg reports this as a warning, not an error.
    image.LoadFromBytes(whole.left(whole.size() / 2));
    EXPECT_EQ(image.Picture().size(), QSize(64, 64));
    EXPECT_GE(image.Warnings(), 1);
    EXPECT_TRUE(image.LastWarning().contains(QLatin1String("premature end"), Qt::CaseInsensitive))
        << image.LastWarning().toStdString();
    ASSERT_FALSE(WarningLog::lines.isEmpty());
    EXPECT_TRUE(WarningLog::lines.last().contains(image.LastWarning()));
}

TEST(JpegImage, RefusesWhatIsNoJpegAndKeepsThePicture)
{
    TCustomJPEGImage image;
    image.LoadFromBytes(Jpeg(Sweep(20, 10), 90));
    const QImage before = image.Picture();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(Sweep(8, 8).save(&buffer, "PNG"));
    // Outside input: a header naming 40,000 × 30,000 pixels is refused before any row is made.
    QByteArray huge = Jpeg(Sweep(8, 8), 90);
    const qsizetype sof = huge.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    // The frame header has the marker, two bytes of length and one of precision, then height and
    // width, high byte first. So offsets 5 and 6 take 30000, or 0x75 and 0x30, and offsets 7 and 8
    // take 40000, or 0x9C and 0x40.
    huge[sof + 5] = char(30000 >> 8);
    huge[sof + 6] = char(30000 & 0xFF);
    huge[sof + 7] = char(40000 >> 8);
    huge[sof + 8] = char(40000 & 0xFF);
    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *message;
    };
    for (const Case &c : {Case{"PNG", png, "Not a JPEG file"}, Case{"huge", huge, "megapixels"}}) {
        try {
            image.LoadFromBytes(c.bytes);
            ADD_FAILURE() << c.name << ": decoded";
        } catch (const EJPEGException &e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.message))) << c.name << ": " << e.what();
        }
        EXPECT_EQ(image.Picture(), before) << c.name;
    }
}

// Binds the control to a table with one stored picture and one empty blob, standing on the first.
// Members are destroyed in reverse order, so the control goes before the source and the dataset it
// uses. image refers into control and has to be declared after it.
class DBJpegImage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ds.FieldDefs()->Add("Naziv", ftString, 20);
        ds.FieldDefs()->Add("Slika", ftBlob);
        ds.CreateDataSet();
        ds.AppendRecord({Variant(QStringLiteral("s sliko")), Variant(photo)});
        ds.AppendRecord({Variant(QStringLiteral("brez")), Variant()});
        ds.MergeChangeLog();
        ds.First();
        src.SetDataSet(&ds);
        control.DBJPEGImage()->SetDataSource(&src);
        control.DBJPEGImage()->SetDataField(QStringLiteral("Slika"));
    }
    QByteArray BlobBytes() const { return ds.FieldByName("Slika")->AsBytes(); }

    const QImage sweep = Sweep(120, 80);
    const QByteArray photo = Jpeg(sweep, 90);
    QTemporaryDir dir;
    TClientDataSet ds;
    TDataSource src;
    TkDBJPEGImage control;
    TDBJPEGImage &image = *control.DBJPEGImage();
};

TEST_F(DBJpegImage, ShowsTheRecordsPictureAndClearsForAnEmptyBlob)
{
    EXPECT_EQ(image.Picture().size(), QSize(120, 80));
    EXPECT_TRUE(image.ImageLoaded());
    ds.Next();
    EXPECT_TRUE(image.Picture().isNull());
    // Clearing the picture for an empty blob must not count as a change, or mere browsing would
    // put records into editing.
    EXPECT_EQ(ds.State(), dsBrowse);
    ds.First();
    EXPECT_EQ(image.Picture().size(), QSize(120, 80));
}

TEST_F(DBJpegImage, LoadsAndSavesTheFilesBytesUnchanged)
{
    // Bytes no encoder of ours would write: another quality, and a comment.
    const QByteArray file = Jpeg(Sweep(40, 30), 55);
    const QString in = dir.filePath(QStringLiteral("in.jpg"));
    const QString out = dir.filePath(QStringLiteral("out.jpg"));
    {
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    image.DBLoadFromFile(in);
    EXPECT_EQ(image.Picture().size(), QSize(40, 30));
    ds.Post();
    EXPECT_EQ(BlobBytes(), file);
    image.DBSaveToFile(out);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), file);
}

TEST_F(DBJpegImage, StoresAPictureDrawnOnReencoded)
{
    image.SetNumOfColors(TNumOfColors::TrueColor);
    ASSERT_EQ(ds.State(), dsBrowse);
    // The dataset goes into editing without a call to Edit. The rectangle covers x 10 to 39 and y
    // 10 to 29, so the pixel at 25, 20 checked below lies well inside, away from edges that JPEG
    // blurs; the limit of 40 leaves room for loss.
    image.Draw([](QPainter &p) { p.fillRect(10, 10, 30, 20, Qt::black); });
    EXPECT_EQ(ds.State(), dsEdit);
    ds.Post();
    const QByteArray stored = BlobBytes();
    EXPECT_NE(stored, photo);
    TCustomJPEGImage check;
    check.SetNumOfColors(TNumOfColors::TrueColor);
    check.LoadFromBytes(stored);
    ASSERT_EQ(check.Picture().size(), QSize(120, 80));
    EXPECT_LT(qGray(check.Picture().pixel(25, 20)), 40);
    // Quality 75 lies between what libjpeg writes at 50 and at 95 for the same picture.
    const QImage drawn = image.Picture().convertToFormat(QImage::Format_RGB888);
    EXPECT_GT(stored.size(), Jpeg(drawn, 50, true).size());
    EXPECT_LT(stored.size(), Jpeg(drawn, 95, true).size());
}

TEST_F(DBJpegImage, TheContainerGivesOnlyABlobField)
{
    EXPECT_EQ(control.Field(), ds.FieldByName("Slika"));
    image.SetDataField(QStringLiteral("Naziv"));
    // A text field cannot be cast to the blob field that Field() gives, so the call throws. With
    // no field name there is nothing to cast, and null comes back.
    EXPECT_THROW(control.Field(), EInvalidCast);
    image.SetDataField(QString());
    EXPECT_EQ(control.Field(), nullptr);
}

} // namespace
