/*
 * Runs several reports as one job. Prepare refills the list of reports and prepares each, Pages
 * strings their pages together, and JobPages copies them with the paper size settled for output.
 * PDF export, printing and preview all work on such copies, so the reports' own pages keep their
 * sizes.
 */
#include "Platform/report/QRCompositeReport.h"

#include "Platform/report/QuickRep.h"

TQRCompositeReport::TQRCompositeReport(QObject *owner) : QObject(owner) {}

bool TQRCompositeReport::Prepare()
{
    Reports.clear();
    if (OnAddReports)
        OnAddReports(this);
    bool any = false;
    // Prepare stands left of the ||, so each report is prepared even after an earlier one returned
    // true.
    for (TQuickRep *r : Reports)
        any = r->Prepare() || any;
    return any;
}

std::vector<const TQRPreparedPage *> TQRCompositeReport::Pages() const
{
    std::vector<const TQRPreparedPage *> list;
    for (const TQuickRep *r : Reports)
        for (const auto &p : r->Pages())
            list.push_back(&p);
    return list;
}

std::vector<TQRPreparedPage> TQRCompositeReport::JobPages() const
{
    const QSizeF paper = QRPaperSizeMM(Page);
    // Paper sizes come from rounded millimetres; a tenth of one is the same sheet.
    constexpr double slack = 0.1;
    std::vector<TQRPreparedPage> list;
    for (const TQRPreparedPage *p : Pages()) {
        TQRPreparedPage page = *p;
        // Both sides must fit. On 210 x 297 paper a page of 210.05 x 297 becomes 210 x 297, while
        // one of 297 x 210 keeps its size, because it is not turned to fit.
        if (page.SizeMM.width() <= paper.width() + slack && page.SizeMM.height() <= paper.height() + slack)
            page.SizeMM = paper;
        list.push_back(std::move(page));
    }
    return list;
}

namespace {

std::vector<const TQRPreparedPage *> PagePointers(const std::vector<TQRPreparedPage> &pages)
{
    std::vector<const TQRPreparedPage *> list;
    list.reserve(pages.size());
    for (const TQRPreparedPage &p : pages)
        list.push_back(&p);
    return list;
}

} // namespace

bool TQRCompositeReport::ExportToPdf(const QString &fileName)
{
    // The copies have to stay alive during the call, since PagePointers only points into them.
    const std::vector<TQRPreparedPage> pages = JobPages();
    return QRPages::WritePdf(PagePointers(pages), fileName, ReportTitle);
}

bool TQRCompositeReport::Print(QPrinter &printer)
{
    const std::vector<TQRPreparedPage> pages = JobPages();
    return QRPages::Print(PagePointers(pages), printer, PrinterSettings, ReportTitle);
}

void TQRCompositeReport::Preview(QWidget *owner)
{
    const std::vector<TQRPreparedPage> pages = JobPages();
    QRPages::Preview(PagePointers(pages), ReportTitle, Zoom, owner);
}
