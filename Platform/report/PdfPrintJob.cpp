/*
 * Passes finished PDF bytes to a CUPS queue as a job with a single document: look up the queue,
 * create the job, start the document, write the data, finish. Each step needs the one before it to
 * have succeeded. NoQueue is returned before any job exists, so the caller can still draw the
 * pages itself; once a job has been created, a failure cancels it.
 */
#include "Platform/report/PdfPrintJob.h"

#include <QPageLayout>
#include <QPrinter>

#include <cups/cups.h>

#include <algorithm>

namespace {

// The IPP "sides" of the printer's duplex setting; none for one-sided, where the queue's own default holds.
const char *SidesOf(QPrinter::DuplexMode duplex, QPageLayout::Orientation orientation)
{
    // The CUPS names speak of orientation but stand for the binding edge: PORTRAIT is the long
    // edge, LANDSCAPE the short one. Automatic duplex on a landscape page therefore turns on the
    // short edge.
    switch (duplex) {
    case QPrinter::DuplexLongSide:
        return CUPS_SIDES_TWO_SIDED_PORTRAIT;
    case QPrinter::DuplexShortSide:
        return CUPS_SIDES_TWO_SIDED_LANDSCAPE;
    case QPrinter::DuplexAuto:
        return orientation == QPageLayout::Landscape ? CUPS_SIDES_TWO_SIDED_LANDSCAPE : CUPS_SIDES_TWO_SIDED_PORTRAIT;
    case QPrinter::DuplexNone:
        break;
    }
    return nullptr;
}

QString LastCupsError() { return QString::fromUtf8(cupsLastErrorString()); }

} // namespace

TPdfJobResult SendPdfToQueue(const QPrinter &Printer, const QByteArray &Pdf, const QString &Title, QString *Error)
{
    if (Printer.outputFormat() != QPrinter::NativeFormat || Printer.printerName().isEmpty() || Pdf.isEmpty())
        return TPdfJobResult::NoQueue;
    const QByteArray queue = Printer.printerName().toUtf8();
    // The destination serves only to prove that the queue exists; the later calls address it by
    // name.
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.constData(), nullptr);
    if (!dest)
        return TPdfJobResult::NoQueue;
    cupsFreeDests(1, dest);

    const QByteArray title = Title.toUtf8();
    cups_option_t *options = nullptr;
    int count = 0;
    // cupsAddOption copies the value, so the temporary text may go, and returns the new count,
    // which the next call needs.
    count = cupsAddOption(CUPS_COPIES, QByteArray::number(std::max(1, Printer.copyCount())).constData(), count, &options);
    if (const char *sides = SidesOf(Printer.duplex(), Printer.pageLayout().orientation()))
        count = cupsAddOption(CUPS_SIDES, sides, count, &options);
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.constData(), title.constData(), count, options);
    cupsFreeOptions(count, options);
    const auto fail = [&](bool cancel) {
        // The error text is read before the cancel request, which would replace it with its own
        // outcome.
        if (Error)
            *Error = LastCupsError();
        if (cancel)
            cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), job, 0);
        return TPdfJobResult::Failed;
    };
    if (job <= 0)
        return fail(false);
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.constData(), job, title.constData(), CUPS_FORMAT_PDF, 1) != HTTP_STATUS_CONTINUE)
        return fail(true);
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, Pdf.constData(), size_t(Pdf.size())) != HTTP_STATUS_CONTINUE) {
        // The open request is ended first so that the shared connection can carry the cancel.
        cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.constData());
        return fail(true);
    }
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.constData()) != IPP_STATUS_OK)
        return fail(true);
    return TPdfJobResult::Sent;
}
