#include "Client/session/TksDM.h"

#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kServerPrinting.h"
#include "Platform/rtl/Exception.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>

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
    // A file that does not begin as a PDF does is refused before the PDF reader tries it.
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly) || !file.read(1024).contains("%PDF-"))
        throw Exception(DoLocalize(-1, QStringLiteral("Datoteka \"%s1%\" ni veljaven PDF."), {QFileInfo(FileName).fileName()}));
    file.close();
    QPdfDocument document;
    document.load(FileName);
    PrintPdf(*this, document, QFileInfo(FileName).fileName(), PrinterIndex, Copies, BinCode);
    document.close();
}

namespace {

// How long one office document may take to reach the printer's queue.
constexpr int kOfficePrintTimeoutMs = 120000;

// An office document printed by the office suite on the printer by name; the suite's own answer is the
// error when it fails.
void PrintOfficeDocument(const QString &program, const QString &printerName, const QString &file)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, {QStringLiteral("--headless"), QStringLiteral("--pt"), printerName, file});
    if (!process.waitForStarted(kOfficePrintTimeoutMs))
        throw Exception(process.errorString());
    if (!process.waitForFinished(kOfficePrintTimeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        throw Exception(QStringLiteral("The office program did not finish printing in %1 s.").arg(kOfficePrintTimeoutMs / 1000));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw Exception(QString::fromLocal8Bit(process.readAll()).trimmed());
}

QString PrintErrorText(const std::exception &e)
{
    if (const auto *ex = dynamic_cast<const Exception *>(&e))
        return ex->Message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

void TksDM::PrintFiles(const QStringList &Files, const QString &dir, const QStringList *FilesOrder)
{
    int printerIndex = PrinterSettings_PrinterIndex, copies = PrinterSettings_Copies, bin = PrinterSettings_UserBinCode;
    if (printerIndex == -1) {
        copies = 1;
        printerIndex = kPrinterDialog(copies, bin, -1, false);
        if (printerIndex == -1)
            return;
    }
    const QString printerName = AvailablePrinters().value(printerIndex);
    const QString folder = dir.isEmpty() || dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    // The office suite prints Word and Excel documents; every job names its printer, so the system's
    // default printer is never changed.
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    bool wordMissing = false, excelMissing = false;
    QString errors;
    for (const QString &name : FilesOrder ? *FilesOrder : Files) {
        for (const QString &entry : Files) {
            if (entry != name)
                continue;
            const QString file = folder + entry;
            const QString ext = QFileInfo(entry).suffix().toUpper();
            const bool word = ext == QLatin1String("DOC") || ext == QLatin1String("DOCX");
            const bool excel = ext == QLatin1String("XLS") || ext == QLatin1String("XLSX");
            if ((word || excel) && office.isEmpty()) {
                wordMissing = wordMissing || word;
                excelMissing = excelMissing || excel;
                continue;
            }
            for (int copy = 0; copy < std::max(1, copies); ++copy) {
                try {
                    if (word || excel)
                        PrintOfficeDocument(office, printerName, file);
                    else if (ext == QLatin1String("PDF"))
                        PrintPdfFile(file, printerIndex, 1, bin);
                    else if (ext == QLatin1String("XML") && IsRvxmlFile(file) && PrintStoredDocumentStep)
                        PrintStoredDocumentStep(2, -1, file, 2, printerIndex);
                    else if (ext == QLatin1String("XML") && IsRvxmlFile(file))
                        PrintRvxmlDocument(2, -1, file, 2, printerIndex);
                } catch (const std::exception &e) {
                    errors += QStringLiteral(" - ") +
                              DoLocalize(1149, QStringLiteral("Napaka pri tiskanju datoteke \"%s1%\": %s2%"), {file, PrintErrorText(e)}) +
                              QStringLiteral("\r\n");
                    break;
                }
            }
        }
    }
    if (wordMissing)
        errors += QStringLiteral(" - ") +
                  DoLocalize(1150, QStringLiteral("Za tiskanje DOC, DOCX datotek morate imeti nameščen MS Word!")) +
                  QStringLiteral("\r\n");
    if (excelMissing)
        errors += QStringLiteral(" - ") +
                  DoLocalize(1151, QStringLiteral("Za tiskanje XLS, XLSX datotek morate imeti nameščen MS Excel!")) +
                  QStringLiteral("\r\n");
    if (!errors.isEmpty())
        ShowErrorBox(DoLocalize(1152, QStringLiteral("Napake pri tiskanju:") + QStringLiteral("\r\n%s1%"), {errors}));
}
