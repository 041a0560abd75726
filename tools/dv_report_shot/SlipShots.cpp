/*
 * Makes two sample printouts, a payment order with its UPN slip and a sheet of barcode labels,
 * from tables and a request filled in memory. Both start from one report generator that is given
 * the firm's variables and the request's print section. For the payment order the page is put
 * together here and the generator only adds the slip to the footer; for the labels the generator
 * builds the whole report from two tables. Either way WriteReportShot produces the files, and the
 * tables and the request must live until it returns.
 */
#include "tools/dv_report_shot/SlipShots.h"

#include "Client/helpers/Request.h"
#include "Client/reports/kReportGen.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/report/QRBand.h"
#include "Platform/report/QRFonts.h"
#include "Platform/report/QRLabel.h"
#include "Platform/report/QuickRep.h"
#include "Platform/xml/XMLDocument.h"

#include <memory>

namespace {

// Makes every column a string of width 100, so amounts and quantities go in as text. The table
// comes back created but empty.
std::unique_ptr<TClientDataSet> ShotTable(const QStringList &fields)
{
    auto ds = std::make_unique<TClientDataSet>();
    for (const QString &f : fields)
        ds->FieldDefs()->Add(f, ftString, 100);
    ds->CreateDataSet();
    return ds;
}

// Values go in by position, so their order must follow the field list given to ShotTable, and
// there must not be more values than fields.
void ShotRow(TClientDataSet &ds, const QStringList &values)
{
    ds.Append();
    for (int i = 0; i < values.size(); ++i)
        ds.Fields(i)->SetAsString(values[i]);
    ds.Post();
}

// The one name serves as both field name and alias. The entry is added to the request first and
// filled in afterwards.
void AddField(const TXMLPrintProcessor &pp, const QString &alias, const QString &value)
{
    TXMLPrintField f = pp.PrintField().Add();
    f.Set_FieldName(alias);
    f.Set_FieldAlias(alias);
    f.Set_DataType(1);
    f.Value().Add(value);
}

} // namespace

int SlipShot(const QString &name, const QString &pdf, const QString &png)
{
    // Done before any report or label is created.
    InstallReportFontConfig();
    auto variables = ShotTable({"Code", "FValue", "ImageValue"});
    // The values are UTF-8 literals with letters such as ž, hence fromUtf8. ImageValue stays empty
    // in each row.
    for (const auto &[code, value] : {std::pair{"Company_Name", "Sorvel d.o.o."}, std::pair{"Company_Street", "Tržaška cesta 12"},
                                      std::pair{"Company_PostCode", "1000"}, std::pair{"Company_City", "Ljubljana"}})
        ShotRow(*variables, {QString::fromUtf8(code), QString::fromUtf8(value), QString()});
    TkReportGenerator gen;
    gen.ksVariableCDS = variables.get();
    TXMLDocument request;
    const TXMLPrintProcessor pp = GetRequest(request).Body().PrintProcessor();
    // The upn fields are added through pp after this assignment, so the generator relies on pp
    // referring to the request's own node.
    gen.PrintProcessor = pp;

    if (name == QLatin1String("upn")) {
        AddField(pp, QStringLiteral("CompanyName"), QStringLiteral("Kovinarstvo Kranj d.o.o."));
        AddField(pp, QStringLiteral("CompanyAddress"), QStringLiteral("Savska cesta 3"));
        AddField(pp, QStringLiteral("CompanyCity"), QStringLiteral("4000 Kranj"));
        AddField(pp, QStringLiteral("OurReference"), QStringLiteral("0020240001"));
        AddField(pp, QStringLiteral("Reference"), QStringLiteral("Plačilo računa 2024-0001"));
        AddField(pp, QStringLiteral("MaturityDate"), QStringLiteral("05.01.2024"));
        AddField(pp, QStringLiteral("Amount"), QStringLiteral("1.234,56"));
        AddField(pp, QStringLiteral("OurBankAccount"), QStringLiteral("SI56 0510 0801 0000 123"));
        AddField(pp, QStringLiteral("OurBankBIC"), QStringLiteral("LJBASI2X"));
        AddField(pp, QStringLiteral("PaymentPurpose"), QStringLiteral("GDSV"));
        gen.SlipScreenPPI = 96;
        TQuickRep report;
        report.setObjectName(QStringLiteral("Report1"));
        // The pre-printed form takes the paper's whole width.
        report.Page.LeftMargin = report.Page.RightMargin = 0;
        auto *title = new TQRBand(&report, rbTitle);
        title->Height = 60;
        auto *caption = new TQRLabel(title);
        caption->Caption = QStringLiteral("Plačilni nalog PN-2024-0001");
        caption->Font = QFont(QStringLiteral("DejaVu Sans"), 16, QFont::Bold);
        caption->SetBounds(0, 10, 600, 30);
        auto *footer = new TQRBand(&report, rbPageFooter);
        // The handler refers to gen, which is declared before the report and so outlives it.
        footer->BeforePrint = [&gen](TQRBand *b, bool &print) { gen.SlipBandBeforePrint(b, print); };
        footer->Frame.DrawTop = true;
        gen.AddUpnSlip(footer);
        return WriteReportShot(report, pdf, png) ? 0 : 1;
    }
    auto reports = ShotTable({"Caption", "TopMargin", "BottomMargin", "LeftMargin", "RightMargin"});
    ShotRow(*reports, {"Nalepke artiklov", "10", "10", "6", "6"});
    auto items = ShotTable({"Code", "Naziv", "QtyParts"});
    // Codes have 12 digits: i = 1 gives 383123451037, i = 9 gives 383123451333. Only the second
    // article has a QtyParts other than 1.
    for (int i = 1; i <= 9; ++i)
        ShotRow(*items, {QStringLiteral("38312345%1").arg(1000 + i * 37), QStringLiteral("Artikel %1").arg(i),
                         i == 2 ? QStringLiteral("3") : QStringLiteral("1")});
    gen.ksReportCDS = reports.get();
    gen.ClientDataSet = items.get();
    gen.FReportTitle = QStringLiteral("Nalepke artiklov");
    // The argument names the column of items that holds the barcode. Both tables and the title are
    // set before this call, and SingleReport is used only after it.
    gen.BarcodeRepGen(QStringLiteral("Code"));
    const bool ok = WriteReportShot(*gen.SingleReport, pdf, png);
    // Released only after the writing, which still needs SingleReport, and whether or not that
    // succeeded.
    gen.ReleaseReport(false);
    return ok ? 0 : 1;
}
