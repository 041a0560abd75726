#include "Platform/report/QRCompositeReport.h"

#include "Platform/report/QuickRep.h"

TQRCompositeReport::TQRCompositeReport(QObject *owner) : QObject(owner) {}

bool TQRCompositeReport::Prepare()
{
    Reports.clear();
    if (OnAddReports)
        OnAddReports(this);
    bool any = false;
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

bool TQRCompositeReport::ExportToPdf(const QString &fileName) { return QRPages::WritePdf(Pages(), fileName, ReportTitle); }

bool TQRCompositeReport::Print(QPrinter &printer) { return QRPages::Print(Pages(), printer, PrinterSettings, ReportTitle); }

void TQRCompositeReport::Preview(QWidget *owner) { QRPages::Preview(Pages(), ReportTitle, Zoom, owner); }
