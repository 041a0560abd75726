#include "Client/session/TksDM.h"

#include "Client/controls/kRichNav.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kPlainTextPrint.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/reports/RVARibbonFrm.h"
#include "Client/reports/TksDMRichText.h"
#include "Client/reports/TextPr.h"
#include "Client/reports/VrDokPr.h"
#include "Client/reports/kReportRunner.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/report/QRImage.h"
#include "Platform/report/QRLabel.h"
#include "Platform/report/QRSubDetail.h"
#include "Platform/rtl/Exception.h"

#include <QImage>
#include <QPrinter>

namespace {

// Keeps a data set's place and its controls' quiet while a report walks it.
class TKeptPlace
{
public:
    explicit TKeptPlace(TDataSet *ds) : dataSet(ds)
    {
        if (dataSet && dataSet->Active()) {
            bookmark = dataSet->GetBookmark();
            dataSet->DisableControls();
        }
    }
    ~TKeptPlace()
    {
        if (!dataSet || !dataSet->Active())
            return;
        if (dataSet->BookmarkValid(bookmark))
            dataSet->GotoBookmark(bookmark);
        dataSet->EnableControls();
    }
    TKeptPlace(const TKeptPlace &) = delete;
    TKeptPlace &operator=(const TKeptPlace &) = delete;

private:
    TDataSet *dataSet;
    TBookmark bookmark;
};

QImage CompanyLogo(TksDM &dm)
{
    if (!dm.ksVariableCDS || !dm.ksVariableCDS->Active())
        return {};
    TClientDataSetRecords variables(dm.ksVariableCDS.get());
    if (!LocateVariable(QStringLiteral("Company_Logo"), &variables))
        return {};
    const TField *image = dm.ksVariableCDS->FindField(QStringLiteral("ImageValue"));
    return image && !image->IsNull() ? QImage::fromData(image->AsBytes()) : QImage();
}

// A printer job on the printer the user chose (its index), through the data module's printer seam.
bool PrintOn(TksDM &dm, TQuickRep &report, int printerIndex, int copies)
{
    const QStringList printers = dm.AvailablePrinters();
    if (printerIndex < 0 || printerIndex >= printers.size())
        throw Exception(DoLocalize(-1, QStringLiteral("Tiskalnik %s1% ne obstaja."), {QString::number(printerIndex)}));
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(printers[printerIndex]);
    report.PrinterSettings.PrinterName = printers[printerIndex];
    report.PrinterSettings.Copies = std::max(1, copies);
    if (dm.PreparePrinter)
        dm.PreparePrinter(printer, printers[printerIndex]);
    return report.Print(printer);
}

} // namespace

QString TksDM::PrintListThroughReport(const TListPrintout &P)
{
    TVrstaDokPrn report;
    report.ReportTitle = P.Title;
    report.RepTitle->Caption = P.Title;
    report.Filtri->Caption = P.FilterDescription;
    report.GroupByField = P.FirstGroupField;
    report.MasterDetail = P.DetailsPerMasterRow;
    report.LandScape = P.Landscape;
    report.FontName = P.FontName;
    report.FontSize = P.FontSize;
    report.IconFieldsM = P.MasterIconFields;
    report.IconFieldsD = P.DetailIconFields;
    TDataSet *master = P.MasterDataSet ? P.MasterDataSet : P.DetailDataSet;
    TDataSet *second = P.MasterDataSet && P.DetailDataSet != P.MasterDataSet ? P.DetailDataSet : nullptr;
    report.SumFields1 = P.MasterDataSet ? P.MasterSums : P.DetailSums;
    report.SumFields2 = second ? P.DetailSums : QString();
    report.Detail1->DataSet = master && master->Active() ? master : nullptr;
    report.Detail2->DataSet = second && second->Active() ? second : nullptr;
    report.Variable = [this](const QString &code) { return VariableText(code); };
    report.CompanyLogo = CompanyLogo(*this);
    TKeptPlace keptMaster(report.Detail1->DataSet), keptSecond(report.Detail2->DataSet);
    if (!report.Pripravi())
        return QString();
    report.OvrednotiPolja({});
    QString result;
    switch (P.PrintMode) {
    case 4: {
        result = CreateTempFile(QStringLiteral(".pdf"));
        report.Prepare();
        if (!report.ExportToPdf(result))
            throw Exception(DoLocalize(-1, QStringLiteral("Datoteke \"%s1%\" ni moč zapisati."), {result}));
        break;
    }
    case 2: {
        int printerIndex = P.PrinterIndex, copies = 1, bin = -1;
        if (printerIndex < 0)
            printerIndex = kPrinterDialog(copies, bin, -1, false);
        if (printerIndex < 0)
            break;
        report.Prepare();
        if (!PrintOn(*this, report, printerIndex, copies))
            throw Exception(DoLocalize(-1, QStringLiteral("Tiskanja na \"%s1%\" ni bilo moč začeti."), {AvailablePrinters().value(printerIndex)}));
        break;
    }
    default:
        report.Prepare();
        report.Preview(DialogOwnerForm());
        break;
    }
    report.Zakljuci();
    return result;
}

void TksDM::InstallReportPrinting()
{
    InstallReportRunner();
    InstallRVEditor();
    TkRichNavigator::DefaultInsertFieldBtnOnClick() = [](TkRichNavigator *sender) { SelectRichTextField(sender); };
    // The main session's documents open in the document editor.
    if (ksDM && !ksDM->OpenRVEditorStep)
        ksDM->OpenRVEditorStep = OpenRVEditor;
    PlainTextReport() = [](const QStringList &Lines, const QString &Title, const QString &SubTitle, const QFont &Font,
                           bool Landscape, const QString &PrinterName) {
        TTextPrn report;
        report.ReportTitle = Title;
        report.Text->Font = Font;
        report.SetLines(Lines);
        report.TextTitle->Caption = Title;
        report.TextSubTitle->Caption = SubTitle;
        report.Page.Orientation = Landscape ? poLandscape : poPortrait;
        report.Prepare();
        if (!PlainTextPrintFile().isEmpty()) {
            if (!report.ExportToPdf(PlainTextPrintFile()))
                throw Exception(QStringLiteral("Tiskanje ni mogoče: tiskalnik ni na voljo."));
            return;
        }
        QPrinter printer(QPrinter::HighResolution);
        if (!PrinterName.isEmpty())
            printer.setPrinterName(PrinterName);
        report.PrinterSettings.PrinterName = PrinterName;
        if (!report.Print(printer))
            throw Exception(QStringLiteral("Tiskanje ni mogoče: tiskalnik ni na voljo."));
    };
}
