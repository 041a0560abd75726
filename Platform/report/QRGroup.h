#pragma once

#include "Platform/report/QRBand.h"

#include <QString>

// A group header: printed when its expression's value changes between records of its master, with
// its footer band before the next header and at the end.
class TQRGroup : public TQRBand
{
    Q_OBJECT
public:
    explicit TQRGroup(TQuickRep *report);
    QString Expression;
    TQRBand *FooterBand = nullptr;
    bool ReprintOnNewPage = false;
    // The report or the sub-detail whose records are grouped; the report when null.
    QObject *Master = nullptr;
};
