#pragma once

#include "Platform/report/QuickRep.h"

class TQRImage;
class TQRLabel;
class TQRSysData;
class TQRChildBand;

// The printout of lines of plain text: an optional page header with the page number and date, a title
// and subtitle, and the lines in a fixed-pitch memo that runs over as many pages as it needs.
class TTextPrn : public TQuickRep
{
    Q_OBJECT
public:
    explicit TTextPrn(QObject *owner = nullptr);

    TQRBand *PageHeaderBand, *QRBand1;
    TQRChildBand *PageNumberBand, *ChildBand5;
    TQRImage *Glava;
    TQRSysData *PageNumber, *DateTime;
    TQRLabel *TextTitle, *TextSubTitle, *Text;

    void SetLines(const QStringList &lines);
};
