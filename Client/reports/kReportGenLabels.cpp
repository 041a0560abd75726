/*
 * Builds a label report whose detail band carries a company name over a Code 128 barcode, and
 * feeds it from the client data set. BarcodeRepGen sets up page and band, counts the labels and
 * hooks the two callbacks: RepNeedData steps through the labels and records, BarCodeBeforePrint
 * holds back labels of records outside the selection. ZacNal, StEnakihNal and AllNal carry the
 * progress between the calls, so they must be set before the report runs. Counting and stepping
 * both use LabelQuantity, which keeps the total and the repeats per record in agreement.
 */
#include "Client/reports/kReportGen.h"

#include "Client/helpers/kSmallHelpers.h"
#include "Client/reports/kQRBarcode.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/report/QRBand.h"
#include "Platform/report/QRLabel.h"
#include "Platform/report/QRPrintable.h"
#include "Platform/report/QuickRep.h"

#include <QRandomGenerator>

#include <cmath>

namespace {

QString LabelCol(const TDataSet *ds, const char *name)
{
    const TField *f = ds ? ds->FindField(QLatin1String(name)) : nullptr;
    return f ? f->AsString().trimmed() : QString();
}

// A record's number of labels: whole numbers of at least 1; anything else counts as one label.
int LabelQuantity(const TField *qty)
{
    if (!qty || qty->IsNull())
        return 1;
    bool ok = false;
    // A decimal comma is accepted: "3,0" gives three labels, while "2,5" fails the whole-number
    // test and gives one.
    const double v = qty->AsString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok || v < 1 || v != std::floor(v))
        return 1;
    return int(v);
}

// Empty or unreadable text gives the fallback; a number is passed on without a range check, so
// callers limit it themselves.
double LabelNumber(const QString &text, double fallback)
{
    bool ok = false;
    const double v = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? v : fallback;
}

} // namespace

void TkReportGenerator::BarcodeRepGen(const QString &CodeFieldName)
{
    SingleReport = new TQuickRep(FOwner);
    TQuickRep *rep = SingleReport;
    if (PrintMode == 2) {
        const QStringList printers = SlipPrinterNames;
        if (PrIndex >= 0 && PrIndex < printers.size())
            rep->PrinterSettings.PrinterName = printers[PrIndex];
        if (UserBinCode >= 0)
            rep->PrinterSettings.PaperSource = UserBinCode;
    }
    if (ClientDataSet) {
        ClientDataSet->DisableControls();
        // The bookmark has to be taken before the counting loop below moves the data set to its
        // end.
        CDSBookM = ClientDataSet->GetBookmark();
    }
    rep->setObjectName(QStringLiteral("Report0") + QString::number(QRandomGenerator::global()->bounded(100000)));
    rep->ReportTitle = FReportTitle;

    // Pixels per millimetre of the page.
    double scale = rep->PaperSizePixels().height() / rep->PaperSizeMM().height();
    rep->Page.Columns = 4;
    rep->Page.TopMargin = LabelNumber(LabelCol(ksReportCDS, "TopMargin"), rep->Page.TopMargin);
    rep->Page.BottomMargin = LabelNumber(LabelCol(ksReportCDS, "BottomMargin"), rep->Page.BottomMargin);
    rep->Page.LeftMargin = LabelNumber(LabelCol(ksReportCDS, "LeftMargin"), rep->Page.LeftMargin);
    rep->Page.RightMargin = LabelNumber(LabelCol(ksReportCDS, "RightMargin"), rep->Page.RightMargin);
    rep->Page.ColumnSpace = 2;
    rep->Units = qruPixels;

    // ZacNal counts the labels handed out so far; StEnakihNal is the number of the next label
    // within the current record, from 1.
    ZacNal = 0;
    StEnakihNal = 1;
    const TField *qty = ClientDataSet ? ClientDataSet->FindField(QStringLiteral("QtyParts")) : nullptr;
    if (!ClientDataSet) {
        AllNal = 0;
    } else if (!qty) {
        AllNal = ClientDataSet->RecordCount();
    } else {
        AllNal = 0;
        for (ClientDataSet->First(); !ClientDataSet->Eof(); ClientDataSet->Next())
            AllNal += LabelQuantity(qty);
    }

    const bool labelDef = !LabelCol(ksReportCDS, "ksRepLabelId").isEmpty();
    double labelHeight = 0, rowGap = 0;
    if (labelDef) {
        rep->Units = qruMM;
        const QString columns = LabelCol(ksReportCDS, "NoOfColumns");
        // Text, zero and negative numbers all end as one column; "2,7" is cut to 2.
        rep->Page.Columns = columns.isEmpty() ? 1 : qMax(1, int(LabelNumber(columns, 1)));
        if (!LabelCol(ksReportCDS, "ColumnGap").isEmpty())
            rep->Page.ColumnSpace = LabelNumber(LabelCol(ksReportCDS, "ColumnGap"), 0);
        labelHeight = LabelNumber(LabelCol(ksReportCDS, "LabelHeight"), 0);
        rowGap = LabelNumber(LabelCol(ksReportCDS, "RowGap"), 0);
        if (LabelCol(ksReportCDS, "PaperSize") == QLatin1String("Custom")) {
            const double rows = LabelNumber(LabelCol(ksReportCDS, "NoOfRows"), 1);
            const double width = LabelNumber(LabelCol(ksReportCDS, "LabelWidth"), 0);
            rep->Page.PaperSize = QStringLiteral("Custom");
            // With labels 30 high, a row gap of 2, 8 rows and margins of 10 the length is 32 * 8 +
            // 20 = 276; the gap is counted after the last row too.
            rep->Page.Length = (labelHeight + rowGap) * (rows > 0 ? rows : 1) + rep->Page.TopMargin + rep->Page.BottomMargin;
            rep->Page.Width = (width + rep->Page.ColumnSpace) * rep->Page.Columns + rep->Page.LeftMargin + rep->Page.RightMargin;
            // The page size has just changed, so the scale is taken again before the band and its
            // items are sized with it.
            scale = rep->PaperSizePixels().height() / rep->PaperSizeMM().height();
        }
        rep->Units = qruPixels;
    }

    auto *band = new TQRBand(rep, rbDetail);
    band->BeforePrint = [this](TQRBand *b, bool &print) { BarCodeBeforePrint(b, print); };
    band->Height = std::trunc((labelDef ? labelHeight + rowGap : 21.17) * scale);

    auto *company = new TQRLabel(band);
    const double left = labelDef ? std::trunc(7 * scale) : 10;
    company->SetBounds(left, labelDef ? std::trunc(5 * scale) : 6, std::trunc(42 * scale), 14);
    company->Font = QFont(QStringLiteral("Tahoma"));
    company->Font.setPointSize(8);
    company->AutoSize = false;
    company->WordWrap = false;
    company->Alignment = taCenterQR;
    // The caption must be filled before the loop below measures it.
    VariableValue(QStringLiteral("Company_Name"), company->Caption);
    // A name too wide for the label is printed smaller, down to size 4.
    while (QRText::TextWidth(company->Font, company->Caption) > company->Width && company->Font.pointSize() > 4)
        company->Font.setPointSize(company->Font.pointSize() - 1);

    auto *code = new TkQRBarcode(band);
    code->Bar_CodeType = bcCode128;
    code->Bar_CodeSubType = csCodeC;
    code->DataSet = ClientDataSet;
    code->DataField = CodeFieldName;
    code->AutoSize = false;
    code->AutoStretch = false;
    code->SetBounds(left, labelDef ? std::trunc(9 * scale) : 22, company->Width, std::trunc(14 * scale));
    code->Font = QFont(QStringLiteral("Tahoma"));
    code->Font.setPointSize(8);
    code->Bar_FontScaling = 80;
    code->Alignment = taCenterQR;

    rep->OnNeedData = [this](TQuickRep *r, bool &more) { RepNeedData(r, more); };
    // Counting left the data set at its end; the first label needs the first record again.
    if (ClientDataSet)
        ClientDataSet->First();
}

void TkReportGenerator::RepNeedData(QObject *Sender, bool &MoreData)
{
    Q_UNUSED(Sender)
    if (ZacNal >= AllNal || !ClientDataSet) {
        MoreData = false;
        return;
    }
    const TField *qty = ClientDataSet->FindField(QStringLiteral("QtyParts"));
    // Moves on once the record's labels are used up. For quantities 2 and 1, StEnakihNal is 1, 2
    // and then 3, which exceeds 2, so the third label comes from the second record. The test on
    // ZacNal keeps the first record from being skipped when there is no quantity field.
    if (ZacNal > 0 && (!qty || StEnakihNal > LabelQuantity(qty))) {
        ClientDataSet->Next();
        StEnakihNal = 1;
    }
    ++StEnakihNal;
    ++ZacNal;
    MoreData = true;
}

// Without a selection PrintBand stays as it came. A label held back here has still been counted by
// RepNeedData.
void TkReportGenerator::BarCodeBeforePrint(TQRBand *Sender, bool &PrintBand)
{
    Q_UNUSED(Sender)
    if (DSSelectedRows.isEmpty() || !ClientDataSet)
        return;
    const TField *key = ClientDataSet->FindField(QStringLiteral("kasAssetId"));
    if (!key)
        key = ClientDataSet->FindField(QStringLiteral("koLocationId"));
    PrintBand = key && ItemPosInList(key->AsString(), DSSelectedRows, QStringLiteral(";"), false) > 0;
}
