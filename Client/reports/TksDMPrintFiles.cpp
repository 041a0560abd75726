/*
 * Sends existing files to a printer, choosing the way by file extension. PrintFiles settles
 * printer, copies and bin once, then walks the files: PDFs go through PrintPdfFile to the viewer,
 * Word and Excel files to the office suite as a separate process, and rvxml documents to the
 * document printing. The single-file routines report failure by throwing; PrintFiles catches that
 * for each file, collects the texts and shows them together at the end.
 */
#include "Client/session/TksDM.h"

#include "Client/controls/kPDFViewer.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/kServerPrinting.h"
#include "Platform/rtl/Exception.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

// A PDF on a printer of the list through the viewer's poppler printing, the one PDF printing of the client.
void PrintPdf(TksDM &dm, const QByteArray &pdf, const QString &name, int PrinterIndex, int Copies, int BinCode)
{
    const QStringList printers = dm.AvailablePrinters();
    // The index counts within the list just read, so a negative one or one past its end is refused
    // before it is used to fetch a name.
    if (PrinterIndex < 0 || PrinterIndex >= printers.size())
        throw Exception(DoLocalize(-1, QStringLiteral("Tiskalnik %s1% ne obstaja."), {QString::number(PrinterIndex)}));
    // This text is made beforehand and handed to the viewer for a job that cannot start; a false
    // result is reported separately as an invalid PDF.
    const QString notStarted =
            DoLocalize(-1, QStringLiteral("Tiskanja na \"%s1%\" ni bilo moč začeti."), {printers[PrinterIndex]});
    // A copy count of zero or less still prints one copy.
    if (!TkPDFViewer::PrintPdfBytes(pdf, printers[PrinterIndex], std::max(1, Copies), BinCode, -1, name, notStarted))
        throw Exception(DoLocalize(-1, QStringLiteral("Datoteka \"%s1%\" ni veljaven PDF."), {name}));
}

} // namespace

void TksDM::PrintPdfData(const QByteArray &Pdf, int PrinterIndex, int Copies, int BinCode)
{
    PrintPdf(*this, Pdf, QStringLiteral("PDF"), PrinterIndex, Copies, BinCode);
}

void TksDM::PrintPdfFile(const QString &FileName, int PrinterIndex, int Copies, int BinCode)
{
    // A file that does not begin as a PDF does is refused before the PDF reader tries it.
    QFile file(FileName);
    const QString name = QFileInfo(FileName).fileName();
    // The marker may stand anywhere in the first 1024 bytes, not just at the start. Peeking leaves
    // the read position at zero, so readAll below still returns the whole file.
    if (!file.open(QIODevice::ReadOnly) || !file.peek(1024).contains("%PDF-"))
        throw Exception(DoLocalize(-1, QStringLiteral("Datoteka \"%s1%\" ni veljaven PDF."), {name}));
    PrintPdf(*this, file.readAll(), name, PrinterIndex, Copies, BinCode);
}

namespace {

// How long one office document may take to reach the printer's queue.
constexpr int kOfficePrintTimeoutMs = 120000;

// An office document printed by the office suite on the printer by name; the suite's own answer is the
// error when it fails.
void PrintOfficeDocument(const QString &program, const QString &printerName, const QString &file)
{
    QProcess process;
    // Error output joins normal output, so the readAll after a failed run carries whatever the
    // suite wrote on either channel.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, {QStringLiteral("--headless"), QStringLiteral("--pt"), printerName, file});
    if (!process.waitForStarted(kOfficePrintTimeoutMs))
        throw Exception(process.errorString());
    if (!process.waitForFinished(kOfficePrintTimeoutMs)) {
        // The process is killed and given up to five seconds to end, so that the QProcess object
        // is not normally destroyed while its program still runs.
        process.kill();
        process.waitForFinished(5000);
        throw Exception(QStringLiteral("The office program did not finish printing in %1 s.").arg(kOfficePrintTimeoutMs / 1000));
    }
    // A crash and a non-zero exit code both count as failure; the exit code alone would not tell a
    // crash reliably.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw Exception(QString::fromLocal8Bit(process.readAll()).trimmed());
}

QString PrintErrorText(const std::exception &e)
{
    // The client's own exceptions carry a QString message, which is taken directly; other standard
    // exceptions offer just bytes, read in the local encoding.
    if (const auto *ex = dynamic_cast<const Exception *>(&e))
        return ex->Message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

void TksDM::PrintFiles(const QStringList &Files, const QString &dir, const QStringList *FilesOrder)
{
    int printerIndex = PrinterSettings_PrinterIndex, copies = PrinterSettings_Copies, bin = PrinterSettings_UserBinCode;
    // An index of -1 means that no printer has been chosen yet. The dialog is then asked once for
    // the whole batch, starting from one copy, and cancelling it prints nothing.
    if (printerIndex == -1) {
        copies = 1;
        printerIndex = kPrinterDialog(copies, bin, -1, false);
        if (printerIndex == -1)
            return;
    }
    const QString printerName = AvailablePrinters().value(printerIndex);
    // An empty folder stays empty, so the entries are then used as written; "out" becomes "out/"
    // and "out/" stays as it is.
    const QString folder = dir.isEmpty() || dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    // The office suite prints Word and Excel documents; every job names its printer, so the system's
    // default printer is never changed.
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    bool wordMissing = false, excelMissing = false;
    QString errors;
    // With FilesOrder given, its sequence leads and Files acts as the filter: order C, A, B with
    // files A and C prints C, then A. A name found in just one of the two lists is passed over,
    // and names must match in case.
    for (const QString &name : FilesOrder ? *FilesOrder : Files) {
        for (const QString &entry : Files) {
            if (entry != name)
                continue;
            const QString file = folder + entry;
            const QString ext = QFileInfo(entry).suffix().toUpper();
            const bool word = ext == QLatin1String("DOC") || ext == QLatin1String("DOCX");
            const bool excel = ext == QLatin1String("XLS") || ext == QLatin1String("XLSX");
            if ((word || excel) && office.isEmpty()) {
                // Only the kind of document is noted here, so ten Word files without the suite
                // give one message after the loop, not ten.
                wordMissing = wordMissing || word;
                excelMissing = excelMissing || excel;
                continue;
            }
            // Copies are made by repeating the job, which is why the PDF call below asks for a
            // single copy; passing the count there too would turn 3 copies into 9.
            for (int copy = 0; copy < std::max(1, copies); ++copy) {
                // Catching inside the loops keeps one bad file from ending the batch.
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
                    // The remaining copies of a failed file are dropped, so it is reported once;
                    // the next file still gets its turn.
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
