/*
 * Prints the text of one field, looked up by name at each print. The text is empty when the data
 * set is missing, closed or empty, or the field is not found.
 */
#include "Platform/report/QRDBText.h"

#include "Platform/data/DataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/NumberFormat.h"

TQRDBText::TQRDBText(TQRBand *parent) : TQRPrintable(parent) {}

TField *TQRDBText::Field() const
{
    if (!DataSet || !DataSet->Active() || DataField.isEmpty())
        return nullptr;
    return DataSet->FindField(DataField);
}

QString TQRDBText::PrintText()
{
    TField *f = Field();
    if (!f || (DataSet->IsEmpty()))
        return {};
    // Only numeric fields with a value take the mask; a null goes on to DisplayText.
    if (!Mask.isEmpty() && !f->IsNull()) {
        switch (f->DataType()) {
        case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: case ftInteger: case ftSmallint: case ftLargeint:
        case ftWord:
            return FormatFloat(Mask, f->AsFloat());
        default:
            break;
        }
    }
    return f->DisplayText();
}
