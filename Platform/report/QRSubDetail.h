#pragma once

#include "Platform/report/QRBand.h"

class TDataSet;

// A detail band of a second data set, printed for each record of its master (the report's detail or
// another sub-detail): its header, one band per record of its data set, its footer.
class TQRSubDetail : public TQRBand
{
    Q_OBJECT
public:
    explicit TQRSubDetail(TQuickRep *report);
    TDataSet *DataSet = nullptr;
    // The report (its main detail) or the sub-detail it prints under; the report when null.
    QObject *Master = nullptr;
    TQRBand *HeaderBand = nullptr;
    TQRBand *FooterBand = nullptr;
    bool PrintIfEmpty = true;
};
