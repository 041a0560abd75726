/*
 * Declares a control that prints its Caption as it stands, whatever the current record.
 */
#pragma once

#include "Platform/report/QRPrintable.h"

// A fixed text.
class TQRLabel : public TQRPrintable
{
    Q_OBJECT
public:
    explicit TQRLabel(TQRBand *parent);
    QString Caption;
    QString PrintText() override { return Caption; }
};
