/*
 * Builds payment slips of three forms, UPN, PosPol and PlNal, by placing labels and pictures at
 * fixed positions on a report band. Each slip method takes the same path: ReadSlipData gathers the
 * print fields, variables and geometry, StartSlipBand fixes the scale and the band's height,
 * Derive works out the amount, account and reference texts, and a TSlipBuilder places them. The
 * scale and the vertical shift live in TSlipData and are read again at every placement, so both
 * must be final before the first text. All data is read afresh for each slip, and the generator's
 * ReportNumber picks which copy's values are used.
 */
#include "Client/reports/kReportGen.h"

#include "Client/helpers/Request.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/report/QRBand.h"
#include "Platform/report/QRFonts.h"
#include "Platform/report/QRImage.h"
#include "Platform/report/QRLabel.h"
#include "Platform/report/QuickRep.h"
#include "Platform/rtl/DateFormat.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/FormatSettings.h"
#include "Platform/rtl/NumberFormat.h"

#include <QDate>
#include <QGuiApplication>
#include <QPrinterInfo>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

// A print field holding exactly this text counts as empty; ReadSlipData turns it into an empty
// string, so the marker never reaches a label.
const QString kSlipNull = QStringLiteral("@NULLSTRING@");

// What a slip prints: the print fields by alias, the firm's variables and the form's geometry.
struct TSlipData
{
    // The payer texts come from the print fields with the aliases CompanyName, CompanyAddress and
    // CompanyCity, while the Company members below come from the firm's variables. The two sets
    // must not be mixed up in spite of the similar names.
    QString PayerName, PayerAddress, PayerCity, OurReference, Reference, MaturityDate, Amount, Account, BIC, Purpose;
    QString CompanyName, CompanyStreet, CompanyPostCode, CompanyCity;
    // Point sizes, used when the form's variable is absent or empty.
    int FontSmall = 8, FontLarge = 10, FontOcr = 11, FontPlNal = 12;
    // Factor divides the pixels per inch to give the scale, so a larger Factor makes a smaller
    // slip. VertDiff is taken off every y before scaling, and DefHeight is the band's height in
    // form units.
    int Factor = 105, VertDiff = 60, DefHeight = 420;
    // Stays 1 until StartSlipBand sets the real scale.
    double S = 1;
};

// One slip's placing of texts on its band: form units to report pixels by the scale and the shift.
class TSlipBuilder
{
public:
    // Keeps a reference to the slip data, not a copy, so the data must outlive the builder, and
    // later changes to S or VertDiff affect the texts placed after them.
    TSlipBuilder(TQRBand *band, const TSlipData &d) : band(band), d(d) {}

    // The font for the texts that follow; callers set it before Text and change it between groups
    // of texts.
    QFont font;

    // Places one text in a fixed box. With S = 96/105 and VertDiff 60, y 113 becomes (113 - 60) *
    // 0.914 = 48.46, so 48, and width 215 becomes 196. The height h is used as given, without the
    // scale.
    void Text(const QString &text, int x, int y, int w, int h, bool right = false)
    {
        auto *label = new TQRLabel(band);
        label->Caption = text;
        label->Font = font;
        label->AutoSize = false;
        label->AutoStretch = false;
        label->WordWrap = false;
        label->Alignment = right ? taRightJustifyQR : taLeftJustifyQR;
        // Truncated toward zero; a position left of the band's edge starts at it.
        label->SetBounds(std::max(0.0, std::trunc(x * d.S)), std::trunc((y - d.VertDiff) * d.S),
                         std::trunc(w * d.S), h);
    }

    // The width follows the scale but the height is always 50 pixels, and with KeepAspect off the
    // image is stretched to that box. An image 200 pixels wide at scale 0.914 takes 182 by 50.
    void Picture(const QImage &image, int x, int y)
    {
        auto *picture = new TQRImage(band);
        picture->Picture = image;
        picture->Stretch = true;
        picture->KeepAspect = false;
        picture->SetBounds(std::max(0.0, std::trunc(x * d.S)), std::trunc((y - d.VertDiff) * d.S),
                           std::trunc(image.width() * d.S), 50);
    }

private:
    TQRBand *band;
    const TSlipData &d;
};

// Keeps the digits in their order and drops all else, so "12-34 5" gives "12345".
QString Digits(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if (c.isDigit())
            out += c;
    return out;
}

// "***" and the amount as "#,##0.00"; the text read without its "." (0 when it does not read).
QString SlipAmountText(const QString &amount)
{
    QString plain = amount;
    plain.remove(QLatin1Char('.'));
    const TFormatSettings &fs = FormatSettings();
    plain.replace(QChar(fs.DecimalSeparator), QLatin1Char('.'));
    bool ok = false;
    double value = plain.toDouble(&ok);
    if (!ok)
        value = 0;
    return QStringLiteral("***") + FormatFloat(QStringLiteral("#,##0.00"), value);
}

// The amount for the OCR line: without thousand separators, 9 integer and 2 decimal digits (11 in all).
QString SlipOcrAmount(const QString &amount)
{
    // With "." for thousands and "," for decimals, "1.234,5" becomes "1234,5", then "000001234"
    // and "50", giving "00000123450". An empty amount gives eleven zeros.
    const TFormatSettings &fs = FormatSettings();
    QString text = amount;
    text.remove(QChar(fs.ThousandSeparator));
    const qsizetype sep = text.indexOf(QChar(fs.DecimalSeparator));
    if (sep < 0)
        return text.rightJustified(11, QLatin1Char('0')).right(11);
    const QString whole = text.left(sep).rightJustified(9, QLatin1Char('0'));
    // Further decimals are cut off, not rounded, and a single one is filled up with a zero: "5"
    // becomes "50", "129" becomes "12".
    const QString decimals = text.mid(sep + 1).left(2).leftJustified(2, QLatin1Char('0'));
    return whole + decimals;
}

} // namespace

namespace {

// Reads the common part of every slip: the defaults, the form's variables, the print fields.
TSlipData ReadSlipData(TkReportGenerator &g, const QString &form, bool upn, QString *printerShift)
{
    TSlipData d;
    // A missing or empty variable keeps the default, but a text that is not an integer sets 0.
    // Later steps allow for that zero: the scale falls back to factor 105 and SlipFont raises the
    // size to 1.
    auto variable = [&](const QString &code, int &target) {
        QString v;
        if (g.VariableValue(code, v) && !v.isEmpty()) {
            bool ok = false;
            const int n = v.trimmed().toInt(&ok);
            target = ok ? n : 0;
        }
    };
    // PlNal prints in one font and has no OCR line, so it reads a single size.
    if (form == QLatin1String("PlNal")) {
        variable(QStringLiteral("PlNal_FontSize"), d.FontPlNal);
    } else {
        variable(form + QStringLiteral("_FontSizeSmall"), d.FontSmall);
        variable(form + QStringLiteral("_FontSizeLarge"), d.FontLarge);
        variable(form + QStringLiteral("_FontSizeOCR"), d.FontOcr);
    }
    variable(form + QStringLiteral("_Factor"), d.Factor);
    variable(form + QStringLiteral("_VertDiff"), d.VertDiff);
    variable(form + QStringLiteral("_DefHeight"), d.DefHeight);
    g.VariableValue(QStringLiteral("Company_Name"), d.CompanyName);
    g.VariableValue(QStringLiteral("Company_Street"), d.CompanyStreet);
    g.VariableValue(QStringLiteral("Company_PostCode"), d.CompanyPostCode);
    g.VariableValue(QStringLiteral("Company_City"), d.CompanyCity);

    // Held apart until all fields are read, since the firm's own account variable steps in only if
    // this ends up empty.
    QString ourAccount;
    // Without a print processor the print fields stay empty, and the slip is still built from the
    // variables and defaults.
    if (!g.PrintProcessor.IsNull()) {
        const TXMLPrintFieldList fields = g.PrintProcessor.PrintField();
        for (int i = 0; i < fields.Count(); ++i) {
            const TXMLPrintField f = fields.Items(i);
            const QString alias = f.FieldAlias();
            const TXMLString_List values = f.Value();
            // An index outside the field's values gives an empty text, so a field with fewer
            // values than copies leaves its place blank on the later ones.
            auto value = [&](int copy) {
                const QString v = copy >= 0 && copy < values.Count() ? values.Items(copy) : QString();
                return v == kSlipNull ? QString() : v;
            };
            // The copy number is a zero-based index: ReportNumber 2 takes the field's third value.
            const QString v = value(g.ReportNumber);
            auto is = [&](const char *name) { return alias.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
            // Aliases match without regard to case, and a later field with the same alias
            // overwrites the earlier one. BIC, purpose and printer shift are read for UPN alone.
            // The purpose takes the first value for every copy, and the printer shift is carried
            // in the field's name, not in its value.
            if (is("CompanyName"))
                d.PayerName = v;
            else if (is("CompanyAddress"))
                d.PayerAddress = v;
            else if (is("CompanyCity"))
                d.PayerCity = v;
            else if (is("OurReference"))
                d.OurReference = v;
            else if (is("Reference"))
                d.Reference = v;
            else if (is("MaturityDate"))
                d.MaturityDate = v;
            else if (is("Amount"))
                d.Amount = v;
            else if (is("OurBankAccount"))
                ourAccount = v;
            else if (upn && is("OurBankBIC"))
                d.BIC = v;
            else if (upn && is("PaymentPurpose"))
                d.Purpose = value(0);
            else if (upn && is("UPN_VertDiff") && printerShift)
                *printerShift = f.FieldName();
        }
    }
    d.Account = ourAccount;
    // Covers a missing account field, an empty value and the null marker alike.
    if (d.Account.isEmpty())
        g.VariableValue(QStringLiteral("Company_Account"), d.Account);
    return d;
}

// The UPN shift of one printer: a print field name of seven characters, the shift and, after a blank, a
// piece of the printer's name.
void ApplyPrinterShift(TkReportGenerator &g, const QString &fieldName, TSlipData &d)
{
    if (fieldName.isEmpty())
        return;
    // If "45 Laser" is left after the seven characters, the shift is 45 for a printer whose name
    // contains "Laser". With no blank, or with nothing before it, the shift already read stays in
    // force.
    const QString rest = fieldName.mid(7);
    const qsizetype blank = rest.indexOf(QLatin1Char(' '));
    if (blank <= 0)
        return;
    bool ok = false;
    const int shift = rest.left(blank).toInt(&ok);
    const QString piece = rest.mid(blank + 1);
    if (!ok || piece.isEmpty())
        return;
    // A list set on the generator takes precedence over the system's printers. PrIndex counts in
    // whichever list is used, so the two must belong together.
    const QStringList printers = g.SlipPrinterNames.isEmpty() ? QPrinterInfo::availablePrinterNames() : g.SlipPrinterNames;
    // The piece is compared with regard to case. An index outside the list or another printer
    // leaves VertDiff as the variable or default set it.
    if (g.PrIndex >= 0 && g.PrIndex < printers.size() && printers[g.PrIndex].contains(piece))
        d.VertDiff = shift;
}

// A positive value set on the generator wins, then the primary screen's logical resolution,
// rounded; with no screen at all it is 96.
int SlipScreenPPI(const TkReportGenerator &g)
{
    if (g.SlipScreenPPI > 0)
        return g.SlipScreenPPI;
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? qRound(screen->logicalDotsPerInch()) : 96;
}

// Must run before any text is placed, because the builder multiplies by the S stored here.
// DefHeight 400 at scale 0.914 gives a band of 365 pixels, the fraction being cut off.
void StartSlipBand(TQRBand *band, TSlipData &d, double scale)
{
    d.S = scale;
    band->Enabled = true;
    band->Height = std::trunc(d.DefHeight * d.S);
    band->AlignToBottom = true;
}

// The base is 96 / factor, lowered slightly on screens above 96 pixels per inch and raised below.
// With factor 105, 96 ppi gives 0.9143, and 120 ppi gives 0.9143 - 24 / 3.3 / 1000 = 0.9070. A
// zero factor counts as 105 to avoid dividing by zero. PosPol uses this scale too.
double UpnScale(const TkReportGenerator &g, int factor)
{
    return 96.0 / (factor ? factor : 105) - (SlipScreenPPI(g) - 96) / 3.3 / 1000;
}

// Qt requires a point size above zero, so a zero or negative size from a variable becomes 1.
QFont SlipFont(const QString &family, int size, bool bold)
{
    QFont f(family);
    f.setPointSize(size > 0 ? size : 1);
    f.setBold(bold);
    f.setFixedPitch(true);
    return f;
}

// Texts worked out once from the slip data, as the same ones are printed in several places of a
// slip.
struct TSlipDerived
{
    QString AmountText, OcrAmount, AccountDigits, RefDigits, Model, Ocr1, Ocr2;
};

TSlipDerived Derive(const TSlipData &d, bool upn)
{
    TSlipDerived r;
    r.AmountText = SlipAmountText(d.Amount);
    r.OcrAmount = SlipOcrAmount(d.Amount);
    r.AccountDigits = Digits(d.Account);
    // UPN leaves the account's first two digits out of the OCR texts; AccountDigits itself keeps
    // them.
    const QString ocrDigits = upn ? r.AccountDigits.mid(2) : r.AccountDigits;
    // From the digits 123456789012345, Ocr1 is "12345000" and Ocr2 is "6789012345". Without an
    // account both stay empty, and the OCR line then shows just their closing marks.
    if (!d.Account.isEmpty()) {
        r.Ocr1 = ocrDigits.left(5) + QStringLiteral("000");
        r.Ocr2 = ocrDigits.mid(5, 10);
    }
    // The first two characters of the reference go to the model and the digits of the rest to
    // RefDigits, at most 13: "0012-345" gives "SI00" and "12345".
    r.RefDigits = Digits(d.OurReference.mid(2)).left(13);
    r.Model = QStringLiteral("SI") + d.OurReference.left(2);
    return r;
}

QString MaturityLine(const QString &date)
{
    return date.isEmpty() ? QString() : QStringLiteral("Rok plačila: ") + date;
}

// Places five fields from left to right: reference, second account part, amount, first account
// part and the form's closing text. xs and ws hold each field's left edge and width by the same
// index. Right alignment makes each field end at x + w whatever its length. The builder is left
// with the OCR font, so texts placed later need their font set again.
void AddOcrLine(TSlipBuilder &b, const TSlipData &d, const TSlipDerived &r, int y, const int xs[5], const int ws[5],
                const QString &last)
{
    b.font = SlipFont(QStringLiteral("OCR-A BT"), d.FontOcr, false);
    QString ref = r.RefDigits;
    ref.remove(QLatin1Char(' '));
    // Padding comes before the closing mark, so the 13 places count digits alone: "12345" becomes
    // "0000000012345" and then gets its mark.
    b.Text(OcrSymbols(ref.rightJustified(13, QLatin1Char('0')) + QChar(0x02C7)), xs[0], y, ws[0], 23, true);
    b.Text(OcrSymbols(r.Ocr2 + QChar(0x0162)), xs[1], y, ws[1], 23, true);
    b.Text(OcrSymbols(r.OcrAmount + QChar(0x0155)), xs[2], y, ws[2], 23, true);
    b.Text(OcrSymbols(r.Ocr1 + QChar(0x02C7)), xs[3], y, ws[3], 23, true);
    b.Text(OcrSymbols(last), xs[4], y, ws[4], 23, true);
}

// The blank is there even when both parts are empty, so callers test CompanyCity where nothing
// should be placed.
QString PostCodeAndCity(const TSlipData &d) { return d.CompanyPostCode + QLatin1Char(' ') + d.CompanyCity; }

} // namespace

// Fills both parts of the slip from the same data: a narrow part starting at x 0 and a wide one at
// x 235, which is why most texts are placed twice.
void TkReportGenerator::AddUpnSlip(TQRBand *Band)
{
    QString printerShift;
    TSlipData d = ReadSlipData(*this, QStringLiteral("UPN"), true, &printerShift);
    // Comes after ReadSlipData so that a shift for the selected printer replaces the form's
    // general one, and before the texts, which all use it.
    ApplyPrinterShift(*this, printerShift, d);
    StartSlipBand(Band, d, UpnScale(*this, d.Factor));
    const TSlipDerived r = Derive(d, true);
    TSlipBuilder b(Band, d);
    const QFont small = SlipFont(QStringLiteral("Courier New"), d.FontSmall, false);
    const QFont large = SlipFont(QStringLiteral("Courier New"), d.FontLarge, false);
    const QString account = d.Account.trimmed();
    b.font = small;
    b.Text(d.PayerName, 0, 113, 215, 20);
    b.Text(d.PayerAddress, 0, 124, 215, 20);
    b.Text(d.PayerCity, 0, 135, 215, 20);
    // The negative x is clipped to the band's edge by Text while the width stays the same.
    b.Text(d.Reference, -10, 168, 215, 21);
    if (!d.MaturityDate.isEmpty())
        b.Text(MaturityLine(d.MaturityDate), 0, 180, 213, 22);
    b.font = large;
    b.Text(r.AmountText, 0, 217, 197, 21, true);
    b.font = small;
    b.Text(account, 0, 260, 180, 21);
    if (!d.BIC.isEmpty())
        b.Text(d.BIC, 0, 272, 120, 21);
    b.Text(r.Model + r.RefDigits, 0, 323, 215, 21);
    b.font = large;
    b.Text(d.PayerName, 235, 166, 450, 22);
    b.Text(d.PayerAddress + QStringLiteral(", ") + d.PayerCity, 235, 181, 450, 22);
    b.Text(d.Purpose, 235, 217, 60, 21);
    b.Text(d.Reference, 310, 217, 552, 21);
    b.Text(r.AmountText, 250, 253, 190, 21, true);
    if (!d.MaturityDate.isEmpty())
        b.Text(d.MaturityDate, 473, 253, 120, 21);
    if (!d.BIC.isEmpty())
        b.Text(d.BIC, 615, 253, 120, 21);
    b.Text(account, 235, 288, 250, 21);
    b.Text(r.Model, 235, 323, 50, 22);
    b.Text(r.RefDigits, 310, 323, 290, 22);
    if (!d.CompanyStreet.isEmpty())
        b.Text(d.CompanyName + QStringLiteral(", ") + d.CompanyStreet, 235, 358, 600, 21);
    if (!d.CompanyCity.isEmpty())
        b.Text(PostCodeAndCity(d), 235, 373, 290, 21);
    b.font = small;
    b.Text(d.CompanyName, 0, 358, 215, 21);
    b.Text(d.CompanyStreet, 0, 368, 215, 21);
    b.Text(PostCodeAndCity(d), 0, 378, 215, 21);
    // Each field ends before or where the next one starts: the first spans 236 to 399 and the
    // second starts at 400.
    const int xs[5] = {236, 400, 528, 663, 775}, ws[5] = {163, 127, 135, 106, 35};
    AddOcrLine(b, d, r, 443, xs, ws, QStringLiteral("56") + QChar(0x0162));
}

// Reads without the UPN extras, so there is no BIC, purpose or printer shift, and the OCR texts
// use the account's digits from the first one on. Both Courier fonts are bold here.
void TkReportGenerator::AddPosPolSlip(TQRBand *Band)
{
    TSlipData d = ReadSlipData(*this, QStringLiteral("PosPol"), false, nullptr);
    StartSlipBand(Band, d, UpnScale(*this, d.Factor));
    const TSlipDerived r = Derive(d, false);
    TSlipBuilder b(Band, d);
    // A logo's picture: the variable's image bytes, or the same in Base64.
    auto logo = [&](const char *code) {
        QImage image;
        QString ignored;
        auto *variables = dynamic_cast<TClientDataSet *>(ksVariableCDS);
        if (!VariableValue(QLatin1String(code), ignored, "ImageValue"))
            return image;
        // The bytes are taken from the data set's current record, not from the text returned in
        // ignored, so the lookup above has to come first.
        const TField *f = variables->FindField(QStringLiteral("ImageValue"));
        const QByteArray bytes = f ? f->AsBytes() : QByteArray();
        // Tries the bytes as an image and decodes them as Base64 only when that fails. If neither
        // reads, the image stays null and the caller places nothing.
        if (!image.loadFromData(bytes))
            image.loadFromData(QByteArray::fromBase64(bytes));
        return image;
    };
    const QImage logo1 = logo("PosPol_Logo1");
    QImage logo2 = logo("PosPol_Logo2");
    if (!logo1.isNull())
        b.Picture(logo1, 3, 85);
    // The right place falls back to the first logo, so one logo prints on both parts. The reverse
    // does not hold: with just the second logo, the left place stays empty.
    if (logo2.isNull())
        logo2 = logo1;
    if (!logo2.isNull())
        b.Picture(logo2, 240, 85);
    QString jobType;
    VariableValue(QStringLiteral("PosPol_DefJobType"), jobType);
    const QFont small = SlipFont(QStringLiteral("Courier New"), d.FontSmall, true);
    const QFont large = SlipFont(QStringLiteral("Courier New"), d.FontLarge, true);
    b.font = large;
    b.Text(d.Reference, 230, 162, 552, 21);
    if (!d.MaturityDate.isEmpty())
        b.Text(d.MaturityDate, 230, 197, 290, 21);
    if (!jobType.isEmpty())
        b.Text(jobType, 430, 197, 290, 21);
    b.Text(r.AmountText, 555, 197, 245, 21, true);
    b.Text(r.AmountText, 40, 232, 160, 21, true);
    if (!d.Account.isEmpty()) {
        // Splits the account into groups of 4, 4, 4 and 3 digits, each in its own box:
        // 123456789012345 prints as 1234, 5678, 9012 and 345. For a shorter account the groups
        // past its end are empty.
        b.Text(r.AccountDigits.mid(0, 4), 280, 232, 65, 21);
        b.Text(r.AccountDigits.mid(4, 4), 335, 232, 65, 21);
        b.Text(r.AccountDigits.mid(8, 4), 385, 232, 65, 21);
        b.Text(r.AccountDigits.mid(12, 3), 440, 232, 45, 21);
    }
    b.Text(r.RefDigits, 2, 268, 213, 21);
    if (!d.CompanyName.isEmpty())
        b.Text(d.CompanyName, 230, 305, 290, 21);
    if (!d.CompanyStreet.isEmpty())
        b.Text(d.CompanyStreet, 230, 341, 290, 21);
    if (!d.CompanyCity.isEmpty())
        b.Text(PostCodeAndCity(d), 230, 376, 290, 21);
    b.font = small;
    b.Text(d.CompanyName, 1, 162, 213, 21);
    b.Text(d.CompanyStreet, 1, 174, 213, 21);
    b.Text(PostCodeAndCity(d), 1, 186, 213, 21);
    b.Text(d.Reference, 1, 198, 213, 21);
    b.font = large;
    b.Text(r.RefDigits, 230, 268, 290, 22);
    b.Text(d.PayerName, 1, 305, 213, 22);
    b.Text(d.PayerAddress, 1, 321, 213, 22);
    b.Text(d.PayerCity, 1, 337, 217, 22);
    if (!d.MaturityDate.isEmpty())
        b.Text(MaturityLine(d.MaturityDate), 1, 370, 213, 22);
    b.Text(d.PayerName, 538, 305, 274, 22);
    b.Text(d.PayerAddress, 538, 341, 274, 22);
    b.Text(d.PayerCity, 538, 376, 274, 22);
    const int xs[5] = {222, 383, 510, 645, 755}, ws[5] = {163, 127, 135, 106, 35};
    // Placed last because it switches the builder to the OCR font.
    AddOcrLine(b, d, r, 440, xs, ws, QStringLiteral("22") + QChar(0x0162));
}

// Unlike the other two slips, this one has no OCR line and no small font, and its scale takes no
// correction for the screen.
void TkReportGenerator::AddPlNalSlip(TQRBand *Band)
{
    TSlipData d = ReadSlipData(*this, QStringLiteral("PlNal"), false, nullptr);
    // The report's own pixels per inch: 96 in the banded reports unless told otherwise.
    const int ppi = SlipFontPPI > 0 ? SlipFontPPI : 96;
    StartSlipBand(Band, d, double(ppi) / (d.Factor ? d.Factor : 105));
    const TSlipDerived r = Derive(d, false);
    TSlipBuilder b(Band, d);
    // Bold follows the font of the report that holds the band; a band without a parent report
    // prints in normal weight.
    b.font = SlipFont(QStringLiteral("Courier New"), d.FontPlNal, Band->ParentReport() && Band->ParentReport()->Font.bold());
    b.Text(d.PayerName, 125, 125, 280, 22);
    b.Text(d.PayerAddress, 125, 160, 280, 22);
    b.Text(d.PayerCity, 125, 194, 280, 22);
    b.Text(d.Reference, 125, 228, 615, 21);
    if (!d.MaturityDate.isEmpty())
        b.Text(d.MaturityDate, 685, 194, 150, 21);
    b.Text(r.AmountText, 415, 194, 245, 21, true);
    if (!d.CompanyName.isEmpty())
        b.Text(d.CompanyName, 125, 283, 280, 21);
    if (!d.CompanyStreet.isEmpty())
        b.Text(d.CompanyStreet, 125, 318, 280, 21);
    if (!d.CompanyCity.isEmpty())
        b.Text(PostCodeAndCity(d), 125, 353, 280, 21);
    if (!d.Account.isEmpty()) {
        b.Text(r.AccountDigits.mid(0, 4), 505, 283, 65, 21);
        b.Text(r.AccountDigits.mid(4, 4), 580, 283, 65, 21);
        b.Text(r.AccountDigits.mid(8, 4), 655, 283, 65, 21);
        b.Text(r.AccountDigits.mid(12, 3), 735, 283, 45, 21);
    }
    // The reference is printed from its raw text, so separators stay, unlike in RefDigits:
    // "00123-45" gives "00" and "123-45". The second part holds at most 22 characters.
    b.Text(d.OurReference.left(2), 420, 318, 40, 21);
    b.Text(d.OurReference.mid(2, 22), 457, 318, 320, 21);
    // The date is that of the moment the slip is built, in the short format of the current
    // settings, not one from the print fields.
    b.Text(FormatDateTime(FormatSettings().ShortDateFormat, Date()), 385, 458, 150, 23);
}
