/*
 * Makes small PDF files, runs one PdfPostProcess operation on each and inspects the result from
 * outside. Pictures are checked by rendering pages and sampling pixels, text by extracting it per
 * page, encryption by running pdfinfo, and links by searching the raw bytes. The operations change
 * the file in place, so each test first writes its own file into the fixture's temporary folder.
 * Failing calls are held to leaving the file's bytes unchanged and to giving an error text.
 */
#include "Platform/pdf/PdfPostProcess.h"

#include "tests/support/PdfText.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A report of Pages pages in the given page size, each with its number in black at the top left.
QString WriteReportPdf(const QString &path, int Pages, const QPageSize &size = QPageSize(QPageSize::A4),
                       QPageLayout::Orientation orientation = QPageLayout::Portrait)
{
    // The painter is declared after the writer and so is destroyed first, which ends the document.
    // The file is complete only once this function has returned, so callers open it afterwards.
    QPdfWriter writer(path);
    writer.setPageSize(size);
    writer.setPageOrientation(orientation);
    QPainter painter(&writer);
    for (int i = 0; i < Pages; ++i) {
        // The writer starts on a first page of its own; calling newPage for page 0 too would leave
        // a blank page in front.
        if (i > 0)
            writer.newPage();
        painter.drawText(300, 300, QStringLiteral("Stran %1 poročila").arg(i + 1));
    }
    return path;
}

// A pure red picture: wherever it lies over white, the rendered page is red.
QImage RedPicture()
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

// Draws one page, counted from 0, at a quarter of its size in points: A4 of about 595 x 842 points
// becomes roughly 149 x 210 pixels. That is enough to sample colours and keeps the rendering
// quick.
QImage RenderPage(const QString &file, int page)
{
    QPdfDocument doc;
    doc.load(file);
    const QSizeF points = doc.pagePointSize(page);
    return doc.render(page, (points / 4).toSize());
}

// The limits leave room for small colour shifts from picture compression and smoothing, while
// white fails on green and blue and black text fails on red.
bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }

QByteArray FileHash(const QString &file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// gtest builds a new fixture for each test, so every test has an empty folder of its own, removed
// with its files when the test ends.
class PdfPostProcessTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString Path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
};

TEST_F(PdfPostProcessTest, PictureCoversEveryPageAndKeepsTheText)
{
    const QString file = WriteReportPdf(Path("three.pdf"), 3);
    QString error;
    ASSERT_TRUE(PdfPostProcess::StampPicture(file, RedPicture(), &error)) << error.toStdString();
    // The text is extracted after stamping: the page must still hold it as text, not merely show
    // it under or over the picture.
    const QStringList texts = PdfPages(file);
    ASSERT_EQ(texts.size(), 3);
    for (int page = 0; page < 3; ++page) {
        EXPECT_TRUE(texts[page].contains(QStringLiteral("Stran %1 poročila").arg(page + 1))) << page;
        const QImage shown = RenderPage(file, page);
        // The picture is stretched to the full page: its corners and its middle are red.
        for (const QPoint at : {QPoint(2, 2), QPoint(shown.width() - 3, shown.height() - 3),
                                QPoint(shown.width() / 2, shown.height() / 2)})
            EXPECT_TRUE(IsRed(shown.pixel(at))) << "page " << page << " at " << at.x() << "," << at.y();
    }
}

TEST_F(PdfPostProcessTest, PagesOfOtherSizesAndTurnedPagesAreCoveredWhole)
{
    // A landscape A5 page and an A4 page in one file: each gets the picture in its own size.
    const QString file = Path("mixed.pdf");
    {
        // The first page takes the layout set before the painter starts; the later size and
        // orientation count from newPage on. The block ends painter and writer, so the file is
        // finished before it is stamped.
        QPdfWriter writer(file);
        writer.setPageSize(QPageSize(QPageSize::A5));
        writer.setPageOrientation(QPageLayout::Landscape);
        QPainter painter(&writer);
        painter.drawText(300, 300, QStringLiteral("Ležeča"));
        writer.setPageOrientation(QPageLayout::Portrait);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.newPage();
        painter.drawText(300, 300, QStringLiteral("Pokončna"));
    }
    ASSERT_TRUE(PdfPostProcess::StampPicture(file, RedPicture()));
    for (int page = 0; page < 2; ++page) {
        const QImage shown = RenderPage(file, page);
        // Two opposite corners are enough to show the size: a picture scaled to the other page's
        // format would leave one of them white or fall short of it.
        EXPECT_TRUE(IsRed(shown.pixel(2, 2))) << page;
        EXPECT_TRUE(IsRed(shown.pixel(shown.width() - 3, shown.height() - 3))) << page;
    }
}

TEST_F(PdfPostProcessTest, FailuresLeaveTheFileAsItWas)
{
    const QString damaged = Path("damaged.pdf");
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Begins and ends like a PDF but has no cross-reference table, no page tree and an empty
        // trailer, so it fails on its structure rather than on its first bytes.
        f.write("%PDF-1.4\n1 0 obj <</Type /Catalog>> endobj\ntrailer <<>>\n%%EOF");
    }
    const QString good = WriteReportPdf(Path("good.pdf"), 1);
    // The first two cases fail because of the file, the third because of the picture: there the
    // file is sound and must still come out untouched.
    const struct
    {
        const char *what;
        QString file;
        QImage picture;
    } cases[] = {
            {"damaged file", damaged, RedPicture()},
            {"missing file", Path("none.pdf"), RedPicture()},
            {"empty picture", good, QImage()},
    };
    for (const auto &c : cases) {
        // A missing file has no hash, and the empty array marks that there is nothing to compare
        // after the call.
        const QByteArray before = QFile::exists(c.file) ? FileHash(c.file) : QByteArray();
        QString error;
        EXPECT_FALSE(PdfPostProcess::StampPicture(c.file, c.picture, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        if (!before.isEmpty()) {
            EXPECT_EQ(FileHash(c.file), before) << c.what;
        }
    }
    // -1 tells a file that cannot be read from one with a count; the sound file still has its
    // single page after the refused stamping.
    EXPECT_EQ(PdfPostProcess::PageCount(damaged), -1);
    EXPECT_EQ(PdfPostProcess::PageCount(good), 1);
}

TEST_F(PdfPostProcessTest, PicturesDecodeOnlyUnderTheCap)
{
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        RedPicture().save(&buffer, "PNG");
    }
    // The whole picture decodes, so the refusal further down is not owed to the way the bytes were
    // made.
    EXPECT_FALSE(PdfPostProcess::DecodeCappedImage(png).isNull());
    EXPECT_TRUE(PdfPostProcess::DecodeCappedImage("not a picture").isNull());
    // A PNG header that claims 100000 x 100000 pixels is refused before anything is allocated.
    QByteArray huge = png.left(33);
    // The 33 bytes kept are the 8-byte signature and the 25-byte header chunk. Width stands in
    // bytes 16 to 19 and height in 20 to 23, highest byte first: 00 01 86 A0 is 65536 + 34464 =
    // 100000.
    huge[16] = 0; huge[17] = 1; huge[18] = char(0x86); huge[19] = char(0xA0);
    huge[20] = 0; huge[21] = 1; huge[22] = char(0x86); huge[23] = char(0xA0);
    EXPECT_TRUE(PdfPostProcess::DecodeCappedImage(huge).isNull());
}

TEST_F(PdfPostProcessTest, EncryptionAsksForThePassword)
{
    const QString file = WriteReportPdf(Path("secret.pdf"), 2);
    PdfPostProcess::TPdfPermissions allowed;
    // Only copying is withdrawn; it is looked for below as copy:no in what pdfinfo prints.
    allowed.Copy = false;
    // The first password is the one that opens the file for reading, as the -upw call below shows;
    // the second is the owner's.
    ASSERT_TRUE(PdfPostProcess::Encrypt(file, QStringLiteral("bralec"), QStringLiteral("lastnik"), allowed));
    // poppler's pdfinfo: without the password the file does not open, with it the pages are there.
    const auto info = [&file](const QStringList &password) {
        QProcess p;
        // Options go before the file name. pdfinfo has to be on the search path: without it the
        // output stays empty and the checks on the opened file fail.
        p.start(QStringLiteral("pdfinfo"), password + QStringList{file});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    EXPECT_FALSE(info({}).contains(QStringLiteral("Pages:")));
    const QString opened = info({QStringLiteral("-upw"), QStringLiteral("bralec")});
    EXPECT_TRUE(opened.contains(QRegularExpression(QStringLiteral("Pages: +2")))) << opened.toStdString();
    EXPECT_TRUE(opened.contains(QStringLiteral("copy:no"))) << opened.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The encryption dictionary itself is not encrypted, so the name of its method can be found in
    // the raw bytes.
    EXPECT_TRUE(f.readAll().contains("/AESV2")) << "128-bit AES";
}

TEST_F(PdfPostProcessTest, LinksPointAtTheirAddress)
{
    const QString file = WriteReportPdf(Path("links.pdf"), 2);
    ASSERT_TRUE(PdfPostProcess::AddUriLinks(file, {{1, QRectF(20, 20, 100, 15), QStringLiteral("https://example.si/racun")}}));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Searching the bytes works as long as the link's address and type are written uncompressed.
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains("https://example.si/racun"));
    EXPECT_TRUE(bytes.contains("/Link"));
    EXPECT_FALSE(PdfPostProcess::AddUriLinks(file, {{5, QRectF(0, 0, 1, 1), QStringLiteral("https://x")}}))
            << "a page the file does not have";
    // Neither the added link nor the refused call for page 5 changes the number of pages.
    EXPECT_EQ(PdfPages(file).size(), 2);
}

} // namespace
