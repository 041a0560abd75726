/*
 * Turns prepared pages into a PDF file, a print job, an image or a preview window, in each case by
 * playing the page's recorded drawing on another painter. The PDF and the printer share one path:
 * resolution and first page layout are set, the painter begins, and the common loop plays the
 * pages in order. The image path scales a single page by its zoom, and the preview shows one such
 * image per page. No state is kept between calls, and the caller's pages are only read.
 */
#include "Platform/report/QRPages.h"

#include "Platform/ui/DialogService.h"
#include "Platform/ui/LongJob.h"
#include "Platform/rtl/WholeFile.h"

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QPageLayout LayoutOf(const TQRPreparedPage &page)
{
    // The size comes as the paper lies, while QPageLayout wants the portrait size plus an
    // orientation. A page of 297 x 210 mm is therefore turned to 210 x 297 and marked Landscape;
    // passing it unturned would swap its sides twice.
    const QSizeF size = page.SizeMM;
    const bool landscape = size.width() > size.height();
    const QSizeF portrait = landscape ? size.transposed() : size;
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

// A recorded page's fonts are resolved at its 96 pixels per inch; a target at that resolution keeps text
// and geometry in step.
int PictureDpi(const std::vector<const TQRPreparedPage *> &pages)
{
    // The first page's resolution stands for the whole job, and the floor of 1 keeps a zero from
    // reaching the device.
    return pages.empty() ? 96 : std::max(1, pages.front()->Picture.logicalDpiY());
}

// Each page is a step of a long job (LongJobStep). A file's pages may end there (the file is then not kept);
// a printer's job, once begun, goes whole.
void PaintAll(const std::vector<const TQRPreparedPage *> &pages, QPagedPaintDevice &device, QPainter &painter, double dpi,
              bool mayEnd)
{
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            // A new layout applies from the next newPage(), so it has to be set first. The first
            // page is left out because the callers set its layout before begin(), which already
            // opens that page.
            device.setPageLayout(LayoutOf(*pages[i]));
            device.newPage();
        }
        painter.save();
        // Recorded coordinates are 96 per inch: a 96-dpi device gives factor 1, a 192-dpi one 2.
        // The save and restore around it keep the factors from multiplying from page to page.
        painter.scale(dpi / 96.0, dpi / 96.0);
        pages[i]->Picture.Play(painter);
        painter.restore();
        LongJobStep(mayEnd);
    }
}

} // namespace

namespace QRPages {

bool WritePdf(const std::vector<const TQRPreparedPage *> &pages, const QString &fileName, const QString &title)
{
    // The document takes its name only once it is whole; a failed write raises EFileWrite.
    TWholeFile file(fileName);
    {
        // The inner block ends the painter and destroys the writer before Commit(), so the PDF's
        // closing data is already in the file when it takes its name. Each early return leaves
        // without a commit.
        QPdfWriter writer(&file);
        writer.setResolution(PictureDpi(pages));
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Dalvenor"));
        if (!pages.empty())
            writer.setPageLayout(LayoutOf(*pages.front()));
        QPainter painter;
        if (!painter.begin(&writer))
            return false;
        PaintAll(pages, writer, painter, writer.resolution(), true);
        if (!painter.end())
            return false;
    }
    file.Commit();
    return true;
}

bool Print(const std::vector<const TQRPreparedPage *> &pages, QPrinter &printer, const TQRPrinterSettings &settings,
           const QString &title)
{
    // Setting a valid printer name switches a QPrinter to native output, so a printer set up for
    // PDF keeps its format by skipping the name.
    if (!settings.PrinterName.isEmpty() && printer.outputFormat() == QPrinter::NativeFormat)
        printer.setPrinterName(settings.PrinterName);
    printer.setCopyCount(std::max(1, settings.Copies));
    if (settings.PaperSource >= 0)
        printer.setPaperSource(QPrinter::PaperSource(settings.PaperSource));
    if (settings.Duplex >= 0)
        printer.setDuplex(QPrinter::DuplexMode(settings.Duplex));
    printer.setDocName(title);
    printer.setFullPage(true);
    printer.setResolution(PictureDpi(pages));
    if (!pages.empty())
        printer.setPageLayout(LayoutOf(*pages.front()));
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    PaintAll(pages, printer, painter, printer.resolution(), false);
    return painter.end();
}

QImage Render(const TQRPreparedPage &page, int zoom)
{
    const double scale = std::max(10, zoom) / 100.0;
    // Millimetres become pixels at 96 per inch times the zoom: 210 mm at 50 percent gives 210 /
    // 25.4 * 96 * 0.5, or 397 pixels. Zooms below 10 count as 10.
    const QSize size(qRound(page.SizeMM.width() / 25.4 * 96 * scale), qRound(page.SizeMM.height() / 25.4 * 96 * scale));
    QImage image(size, QImage::Format_RGB32);
    const int dpi = std::max(1, page.Picture.logicalDpiY());
    // The image reports the drawing's own resolution whatever the zoom, so fonts resolve as
    // recorded and only the painter's scale enlarges them. Putting the zoom in here too would
    // apply it twice to text sized in points.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    page.Picture.Play(painter);
    painter.end();
    return image;
}

void Preview(const std::vector<const TQRPreparedPage *> &pages, const QString &title, int zoom, QWidget *owner)
{
    QDialog form(owner);
    form.setWindowTitle(title);
    auto *layout = new QVBoxLayout(&form);
    auto *scroll = new QScrollArea(&form);
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    for (const TQRPreparedPage *page : pages) {
        auto *label = new QLabel(inner);
        label->setPixmap(QPixmap::fromImage(Render(*page, zoom)));
        column->addWidget(label);
    }
    // The labels are in place before the scroll area takes the widget, since it sizes the widget
    // from its layout at that moment. It also takes ownership, so everything goes with the dialog
    // at the end of the function.
    scroll->setWidget(inner);
    layout->addWidget(scroll);
    form.resize(900, 1000);
    Dialogs().ExecModalForm(&form);
}

} // namespace QRPages
