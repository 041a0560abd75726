#pragma once

#include "Platform/report/QRPages.h"

#include <QObject>

#include <functional>
#include <vector>

class QPrinter;
class QWidget;
class TQuickRep;

// Several reports one after the other in one job: OnAddReports fills Reports before each prepare;
// each member keeps its own page numbers.
class TQRCompositeReport : public QObject
{
    Q_OBJECT
public:
    explicit TQRCompositeReport(QObject *owner = nullptr);
    std::vector<TQuickRep *> Reports;
    std::function<void(TQRCompositeReport *sender)> OnAddReports;
    QString ReportTitle;
    TQRPrinterSettings PrinterSettings;
    int Zoom = 100;

    bool Prepare();
    std::vector<const TQRPreparedPage *> Pages() const;
    int PageCount() const { return int(Pages().size()); }
    bool ExportToPdf(const QString &fileName);
    bool Print(QPrinter &printer);
    void Preview(QWidget *owner = nullptr);
};
