#pragma once

#include "Platform/report/QRDBText.h"

#include <QString>

#include <vector>

enum TBarCodeType {
    bcUPC_A, bcUPC_E, bcEAN_8, bcEAN_13, bcInterleaved2of5, bcCodabar, bcCode11, bcCode39, bcCode93, bcCode128
};
enum TCode128CodeSubset { csCodeA, csCodeB, csCodeC };

// A report control that prints its code (the data field's text, else Bar_Caption) as a barcode, with
// the human-readable line under the bars in Bar_Fontname at Bar_FontScaling percent of its font size.
class TkQRBarcode : public TQRDBText
{
    Q_OBJECT
public:
    explicit TkQRBarcode(TQRBand *parent);

    QString Bar_Caption;
    QString Bar_CodeAddon;
    TBarCodeType Bar_CodeType = bcCode128;
    TCode128CodeSubset Bar_CodeSubType = csCodeB;
    bool Bar_PrintEmpty = false;
    QString Bar_Fontname;
    int Bar_FontScaling = 100;
    // Width of the narrowest bar in report pixels.
    double BarWidth = 1;
    bool ShowCode = true;
    QString Code_Version() const;

    // The code to print: the data field's display text when it has one, else Bar_Caption.
    QString CodeText();
    // What the engine encodes and the line it shows (with check digits); empty when the code cannot be
    // encoded.
    bool Encode(const QString &code, std::vector<bool> &modules, QString &readable) const;
    // The barcode's own width at the current code, in report pixels.
    double BarcodeWidth();
    // On screen and in previews: the control's rectangle with the barcode at zoom percent; the
    // control's width then becomes the barcode's.
    void Paint(QPainter &painter, int zoom);
    int GetHeightAtRuntime();

    QString PrintText() override;
    double NeededHeight(const QString &) const override { return Height; }
    std::vector<double> BreakPoints(const QString &) const override { return {}; }
    void Draw(QPainter &painter, const QRectF &rect, const QString &text) const override;

private:
    void DrawBars(QPainter &painter, const QRectF &rect, const QString &code, bool ownWidth) const;
};
