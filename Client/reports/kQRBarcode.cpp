/*
 * Turns a code into barcode modules with the zint library and paints them as bars, with the
 * readable line below when ShowCode is set. Encode is the shared core: DrawBars paints its modules
 * and BarcodeWidth counts them, so drawing and measuring agree. Draw paints into the rectangle it
 * is given, while Paint scales the painter for a zoomed view; both end in DrawBars. PrintText
 * stores the code it finds in Bar_Caption, which CodeText falls back on when there is no field to
 * read.
 */
#include "Client/reports/kQRBarcode.h"

#include "Platform/data/DataSet.h"
#include "Platform/data/Field.h"

#include <QPainter>

#include <zint.h>

#include <algorithm>
#include <memory>

namespace {

int Symbology(TBarCodeType type, TCode128CodeSubset subset)
{
    // EAN-8 and EAN-13 share one zint symbology, which tells them apart by the number of digits.
    // Subset B has a symbology of its own; subsets A and C both use general Code 128, where zint
    // picks the subsets.
    switch (type) {
    case bcUPC_A: return BARCODE_UPCA;
    case bcUPC_E: return BARCODE_UPCE;
    case bcEAN_8:
    case bcEAN_13: return BARCODE_EANX;
    case bcInterleaved2of5: return BARCODE_C25INTER;
    case bcCodabar: return BARCODE_CODABAR;
    case bcCode11: return BARCODE_CODE11;
    case bcCode39: return BARCODE_CODE39;
    case bcCode93: return BARCODE_CODE93;
    case bcCode128: return subset == csCodeB ? BARCODE_CODE128B : BARCODE_CODE128;
    }
    return BARCODE_CODE128;
}

struct SymbolDeleter
{
    void operator()(zint_symbol *s) const { ZBarcode_Delete(s); }
};

} // namespace

TkQRBarcode::TkQRBarcode(TQRBand *parent) : TQRDBText(parent)
{
    Width = 200;
    Height = 60;
    Transparent = false;
}

QString TkQRBarcode::Code_Version() const
{
    // zint packs its version into one number, two digits each for the lower parts: 30405 gives
    // "3.4.5".
    const int v = ZBarcode_Version();
    return QStringLiteral("%1.%2.%3").arg(v / 10000).arg(v / 100 % 100).arg(v % 100);
}

QString TkQRBarcode::CodeText()
{
    // A field that is found but has no text gives an empty code. Bar_Caption is used only without
    // an active data set, a field name or a matching field.
    if (DataSet && DataSet->Active() && !DataField.isEmpty())
        if (TField *f = DataSet->FindField(DataField))
            return f->DisplayText();
    return Bar_Caption;
}

QString TkQRBarcode::PrintText()
{
    const QString code = CodeText();
    if (code != Bar_Caption)
        Bar_Caption = code;
    return code;
}

bool TkQRBarcode::Encode(const QString &code, std::vector<bool> &modules, QString &readable) const
{
    modules.clear();
    readable.clear();
    if (code.isEmpty())
        return false;
    QString data = code;
    if (Bar_CodeType == bcCode128 && Bar_CodeSubType == csCodeC) {
        // Subset C packs digit pairs: an odd count of digits gets a leading zero so that every digit is in a
        // pair. A code with letters (an item code such as "S01") is encoded as it is, in the subsets it needs.
        const bool digits = std::all_of(data.cbegin(), data.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (digits && data.size() % 2 == 1)
            data.prepend(QLatin1Char('0'));
    }
    // zint reads what follows a plus sign as the add-on symbol: "12345670" with the add-on "12" is
    // passed as "12345670+12".
    if ((Bar_CodeType == bcEAN_8 || Bar_CodeType == bcEAN_13 || Bar_CodeType == bcUPC_A || Bar_CodeType == bcUPC_E) &&
        !Bar_CodeAddon.isEmpty())
        data += QLatin1Char('+') + Bar_CodeAddon;
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    symbol->symbology = Symbology(Bar_CodeType, Bar_CodeSubType);
    symbol->show_hrt = 1;
    const QByteArray bytes = data.toLatin1();
    const int error = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()));
    // Results below ZINT_ERROR are warnings: the symbol was still made and is used.
    if (error >= ZINT_ERROR)
        return false;
    // The modules of a row are packed as bits, lowest first: column 10 is bit 2 of byte 1.
    for (int col = 0; col < symbol->width; ++col)
        modules.push_back((symbol->encoded_data[0][col >> 3] >> (col & 7)) & 1);
    readable = QString::fromLatin1(reinterpret_cast<const char *>(symbol->text));
    return !modules.empty();
}

double TkQRBarcode::BarcodeWidth()
{
    std::vector<bool> modules;
    QString readable;
    // The result can be ignored, because a failed Encode leaves modules empty and the width is
    // then 0.
    Encode(CodeText(), modules, readable);
    return double(modules.size()) * BarWidth;
}

void TkQRBarcode::DrawBars(QPainter &painter, const QRectF &rect, const QString &code, bool ownWidth) const
{
    std::vector<bool> modules;
    QString readable;
    if (!Encode(code, modules, readable))
        return;
    // Bars keep their BarWidth and are not squeezed into rect: a wider barcode runs past its edge,
    // on both sides when centred.
    const double width = double(modules.size()) * BarWidth;
    double left = rect.left();
    if (Alignment == taRightJustifyQR)
        left = rect.right() - width;
    else if (Alignment == taCenterQR)
        left = rect.center().x() - width / 2;
    Q_UNUSED(ownWidth)
    QFont font = QRText::ReportFont(Font);
    if (!Bar_Fontname.isEmpty())
        font.setFamily(Bar_Fontname);
    // A 12 pixel font at 80 percent becomes 10 pixels. The lower limit of 1 is there because Qt
    // rejects a pixel size of 0.
    font.setPixelSize(std::max(1, qRound(font.pixelSize() * Bar_FontScaling / 100.0)));
    const double textHeight = ShowCode ? QRText::LineHeight(font) : 0;
    // The readable line takes its height from the bars: 60 with a line of 14 leaves 46.
    const double barHeight = std::max(1.0, rect.height() - textHeight);
    painter.save();
    // An outline would widen each bar and narrow the gaps between them, so the rectangles are only
    // filled.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (size_t i = 0; i < modules.size(); ++i)
        if (modules[i])
            painter.drawRect(QRectF(left + double(i) * BarWidth, rect.top(), BarWidth, barHeight));
    if (ShowCode) {
        painter.setPen(Qt::black);
        painter.setFont(font);
        painter.drawText(QRectF(left, rect.top() + barHeight, width, textHeight), Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip,
                         readable);
    }
    painter.restore();
}

void TkQRBarcode::Draw(QPainter &painter, const QRectF &rect, const QString &text) const
{
    // With Bar_PrintEmpty an empty code still gets its background; DrawBars then adds nothing,
    // since Encode refuses an empty code.
    if (text.isEmpty() && !Bar_PrintEmpty)
        return;
    FillBackground(painter, rect);
    DrawBars(painter, rect, text, true);
}

void TkQRBarcode::Paint(QPainter &painter, int zoom)
{
    const QString code = PrintText();
    const double scale = zoom / 100.0;
    const QRectF rect(Left * scale, Top * scale, Width * scale, Height * scale);
    painter.fillRect(rect, Color);
    painter.save();
    // DrawBars measures in report pixels, so the painter is scaled for it. The background above is
    // filled before this, with a rectangle that is already scaled.
    painter.scale(scale, scale);
    DrawBars(painter, QRectF(Left, Top, Width, Height), code, false);
    painter.restore();
    // Set after painting, so the new width first shows in the next call.
    Width = BarcodeWidth();
}

int TkQRBarcode::GetHeightAtRuntime() { return qRound(Height); }
