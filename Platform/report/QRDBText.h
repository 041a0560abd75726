#pragma once

#include "Platform/report/QRPrintable.h"

class TDataSet;
class TField;

// A field's text of the current record; a float field takes Mask (FormatFloat) when given.
class TQRDBText : public TQRPrintable
{
    Q_OBJECT
public:
    explicit TQRDBText(TQRBand *parent);
    TDataSet *DataSet = nullptr;
    QString DataField;
    QString Mask;
    TField *Field() const; // nullptr without an open data set or field
    QString PrintText() override;
};
