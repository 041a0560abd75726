#pragma once

#include "Platform/report/QRPrintable.h"

enum TQRSysDataType { qrsPageNumber, qrsPageCount, qrsDate, qrsTime, qrsDateTime, qrsReportTitle, qrsDetailNo, qrsDetailCount };

// A value the report knows: its page number, date and time, title, running record number; Text comes
// first.
class TQRSysData : public TQRPrintable
{
    Q_OBJECT
public:
    explicit TQRSysData(TQRBand *parent);
    TQRSysDataType Data = qrsPageNumber;
    QString Text;
    QString PrintText() override;
};
