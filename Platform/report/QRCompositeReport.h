#pragma once

#include "Platform/report/QRPages.h"
#include "Platform/report/QuickRep.h"

#include <QObject>

#include <functional>
#include <vector>

class QPrinter;
class QWidget;
class TQuickRep;

// Several reports one after the other in one job: OnAddReports fills Reports before each prepare;
// each member keeps its own page numbers. The job's paper is Page: a member's page that fits on it comes
// out on it, a larger one keeps its own paper, so that nothing of it is cut off.
class TQRCompositeReport : public QObject
{
    Q_OBJECT
public:
    explicit TQRCompositeReport(QObject *owner = nullptr);
    std::vector<TQuickRep *> Reports;
    std::function<void(TQRCompositeReport *sender)> OnAddReports;
    QString ReportTitle;
    TQRPrinterSettings PrinterSettings;
    TQRPage Page;
    int Zoom = 100;

    bool Prepare();
    std::vector<const TQRPreparedPage *> Pages() const;
    // The pages as the job puts them out: on Page's paper where they fit.
    std::vector<TQRPreparedPage> JobPages() const;
    int PageCount() const { return int(Pages().size()); }
    bool ExportToPdf(const QString &fileName);
    bool Print(QPrinter &printer);
    void Preview(QWidget *owner = nullptr);
};
