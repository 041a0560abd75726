#pragma once

#include "Platform/report/QRPageDrawing.h"

#include <QSizeF>
#include <QString>

#include <vector>

class QPagedPaintDevice;
class QPrinter;
class QWidget;

// One prepared page: its drawing in report pixels (96 per inch) and its paper size in millimetres, as
// it lies (width and height already swapped for landscape).
struct TQRPreparedPage
{
    TQRPageDrawing Picture;
    QSizeF SizeMM;
};

// How a job goes to its printer.
struct TQRPrinterSettings
{
    QString PrinterName;  // empty: the printer as given
    int Copies = 1;
    int PaperSource = -1; // QPrinter::PaperSource; -1 the printer's own
    int Duplex = -1;      // QPrinter::DuplexMode; -1 the printer's own
};

namespace QRPages {
// Writes the pages into a PDF file with its fonts embedded; false when the file cannot be written.
bool WritePdf(const std::vector<const TQRPreparedPage *> &pages, const QString &fileName, const QString &title);
// Prints the pages on the printer (a PDF printer in the tests); false when the job cannot start.
bool Print(const std::vector<const TQRPreparedPage *> &pages, QPrinter &printer, const TQRPrinterSettings &settings,
           const QString &title);
// A page rendered at zoom percent of its 96-dpi size.
QImage Render(const TQRPreparedPage &page, int zoom);
// The modal preview window, through the dialog service.
void Preview(const std::vector<const TQRPreparedPage *> &pages, const QString &title, int zoom, QWidget *owner);
} // namespace QRPages
