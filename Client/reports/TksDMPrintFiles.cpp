#include "Client/session/TksDM.h"

#include "Client/helpers/kMessageBoxes.h"
#include "Platform/rtl/Exception.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

// Pages are rendered at this resolution at most: enough for print, small enough for long documents.
constexpr int kRenderDpi = 150;

void SetUpPrinter(TksDM &dm, QPrinter &printer, int PrinterIndex, int Copies, int BinCode)
{
    const QStringList printers = dm.AvailablePrinters();
    if (PrinterIndex < 0 || PrinterIndex >= printers.size())
        throw Exception(DoLocalize(-1, QStringLiteral("Tiskalnik %s1% ne obstaja."), {QString::number(PrinterIndex)}));
    printer.setPrinterName(printers[PrinterIndex]);
    printer.setCopyCount(std::max(1, Copies));
    Q_UNUSED(BinCode) // the system's print dialog keeps the bin per printer
    if (dm.PreparePrinter)
        dm.PreparePrinter(printer, printers[PrinterIndex]);
}

void BeginJob(TksDM &dm, QPrinter &printer, QPainter &painter, const QString &name, int PrinterIndex, int Copies,
              int BinCode)
{
    SetUpPrinter(dm, printer, PrinterIndex, Copies, BinCode);
    printer.setDocName(name);
    if (!painter.begin(&printer))
        throw Exception(DoLocalize(-1, QStringLiteral("Tiskanja na \"%s1%\" ni bilo moč začeti."), {dm.AvailablePrinters()[PrinterIndex]}));
}

void PrintPdf(TksDM &dm, QPdfDocument &document, const QString &name, int PrinterIndex, int Copies, int BinCode)
{
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1)
        throw Exception(DoLocalize(-1, QStringLiteral("Datoteka \"%s1%\" ni veljaven PDF."), {name}));
    QPrinter printer(QPrinter::HighResolution);
    QPainter painter;
    BeginJob(dm, printer, painter, name, PrinterIndex, Copies, BinCode);
    for (int page = 0; page < document.pageCount(); ++page) {
        if (page > 0)
            printer.newPage();
        const QSizeF points = document.pagePointSize(page);
        const QRect target = painter.viewport();
        const double scale = std::min(target.width() / points.width(), target.height() / points.height());
        const QSize size((points * kRenderDpi / 72.0).toSize());
        const QImage image = document.render(page, size);
        const QSizeF drawn = points * scale;
        painter.drawImage(QRectF(QPointF(0, 0), drawn), image);
    }
    painter.end();
}

void PrintImage(TksDM &dm, const QImage &image, const QString &name, int PrinterIndex, int Copies, int BinCode)
{
    QPrinter printer(QPrinter::HighResolution);
    QPainter painter;
    BeginJob(dm, printer, painter, name, PrinterIndex, Copies, BinCode);
    const QSize size = image.size().scaled(painter.viewport().size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(QPoint(0, 0), size), image);
    painter.end();
}

} // namespace

void TksDM::PrintPdfData(const QByteArray &Pdf, int PrinterIndex, int Copies, int BinCode)
{
    QByteArray bytes = Pdf;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&device);
    PrintPdf(*this, document, QStringLiteral("PDF"), PrinterIndex, Copies, BinCode);
    document.close();
}

void TksDM::PrintPdfFile(const QString &FileName, int PrinterIndex, int Copies, int BinCode)
{
    QPdfDocument document;
    document.load(FileName);
    PrintPdf(*this, document, QFileInfo(FileName).fileName(), PrinterIndex, Copies, BinCode);
    document.close();
}

void TksDM::PrintFiles(const QStringList &Files, const QString &dir, const QStringList *FilesOrder)
{
    if (PrinterSettings_PrinterIndex == -1) {
        int copies = std::max(1, PrinterSettings_Copies), bin = PrinterSettings_UserBinCode;
        if (kPrinterDialog(copies, bin, -1, false) == -1)
            return;
    }
    const QString folder = dir.endsWith(QLatin1Char('/')) || dir.isEmpty() ? dir : dir + QLatin1Char('/');
    QStringList errors;
    for (const QString &name : FilesOrder ? *FilesOrder : Files) {
        if (!Files.contains(name, Qt::CaseInsensitive))
            continue;
        const QString file = folder + name;
        try {
            const QString suffix = QFileInfo(name).suffix().toLower();
            if (suffix == QLatin1String("pdf")) {
                PrintPdfFile(file, PrinterSettings_PrinterIndex, PrinterSettings_Copies, PrinterSettings_UserBinCode);
            } else {
                QImage image;
                if (!image.load(file))
                    throw Exception(DoLocalize(-1, QStringLiteral("Datoteke \"%s1%\" ni moč natisniti."), {name}));
                PrintImage(*this, image, name, PrinterSettings_PrinterIndex, PrinterSettings_Copies,
                           PrinterSettings_UserBinCode);
            }
        } catch (const Exception &e) {
            errors << e.Message();
        }
    }
    if (!errors.isEmpty())
        ShowErrorBox(DoLocalize(1152, QStringLiteral("Napake pri tiskanju:")) + QStringLiteral("\r\n") +
                     errors.join(QStringLiteral("\r\n")));
}
