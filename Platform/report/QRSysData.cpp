/*
 * Turns a value held by the report into text at the moment its band is laid out, so page and
 * record numbers are those current then. Without a report, numbers become 0, the title is empty
 * and dates come from the clock.
 */
#include "Platform/report/QRSysData.h"

#include "Platform/report/QuickRep.h"

#include <QDateTime>

TQRSysData::TQRSysData(TQRBand *parent) : TQRPrintable(parent) {}

QString TQRSysData::PrintText()
{
    TQuickRep *r = ParentReport();
    QString value;
    switch (Data) {
    case qrsPageNumber: value = QString::number(r ? r->PageNumber() : 0); break;
    case qrsPageCount: value = QString::number(r ? r->PageCount() : 0); break;
    case qrsDate: value = (r ? r->PrintDateTime() : QDateTime::currentDateTime()).toString(QStringLiteral("d.M.yyyy")); break;
    case qrsTime: value = (r ? r->PrintDateTime() : QDateTime::currentDateTime()).toString(QStringLiteral("H:mm:ss")); break;
    case qrsDateTime:
        value = (r ? r->PrintDateTime() : QDateTime::currentDateTime()).toString(QStringLiteral("d.M.yyyy H:mm:ss"));
        break;
    case qrsReportTitle: value = r ? r->ReportTitle : QString(); break;
    case qrsDetailNo: value = QString::number(r ? r->RecordNumber() : 0); break;
    // The count needs a data set; a report fed by OnNeedData gives 0.
    case qrsDetailCount: value = QString::number(r && r->DataSet ? r->RecordCount() : 0); break;
    }
    return Text + value;
}
