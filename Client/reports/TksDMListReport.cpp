#include "Client/session/TksDM.h"

#include "Client/controls/kRichNav.h"
#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kLongJobWait.h"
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
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/Screen.h"

#include <QImage>
#include <QPointer>
#include <QPrinter>

#include <memory>

namespace {

// Borrows a data set for the printout: its controls quiet and its record remembered, and with
// WithoutAfterScroll its after-scroll handler off, so that nothing follows the master while it prints;
// all given back when the printout ends, also when it fails.
class TKeptPlace
{
public:
    TKeptPlace(TDataSet *ds, bool WithoutAfterScroll) : dataSet(ds)
    {
        if (!dataSet || !dataSet->Active())
            return;
        dataSet->DisableControls();
        bookmark = dataSet->GetBookmark();
        afterScroll = dataSet->AfterScroll;
        if (WithoutAfterScroll)
            dataSet->AfterScroll = nullptr;
        borrowed = true;
    }
    ~TKeptPlace()
    {
        // Nothing may leave a destructor: what a step raises is shown and the rest goes on.
        RunClosingStep([&] {
            if (!borrowed)
                return;
            if (dataSet->Active() && dataSet->BookmarkValid(bookmark))
                dataSet->GotoBookmark(bookmark);
            dataSet->AfterScroll = afterScroll;
            dataSet->EnableControls();
        });
    }
    TKeptPlace(const TKeptPlace &) = delete;
    TKeptPlace &operator=(const TKeptPlace &) = delete;

private:
    TDataSet *dataSet;
    TBookmark bookmark;
    TDataSetNotifyEvent afterScroll;
    bool borrowed = false;
};

// The main form's painting held while the output runs.
class TListPrintoutFrozenPainting
{
public:
    TListPrintoutFrozenPainting() : form(ApplicationMainForm())
    {
        if (form) {
            was = form->updatesEnabled();
            form->setUpdatesEnabled(false);
        }
    }
    ~TListPrintoutFrozenPainting()
    {
        if (form)
            form->setUpdatesEnabled(was);
    }
    TListPrintoutFrozenPainting(const TListPrintoutFrozenPainting &) = delete;
    TListPrintoutFrozenPainting &operator=(const TListPrintoutFrozenPainting &) = delete;

private:
    QPointer<QWidget> form;
    bool was = true;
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
    // 1: mode 2 asks the printer first; a cancelled dialog prints nothing.
    int printerIndex = P.PrinterIndex, copies = 1, bin = -1;
    if (P.PrintMode == 2 && printerIndex < 0) {
        printerIndex = kPrinterDialog(copies, bin, -1, false);
        if (printerIndex < 0)
            return QString();
    }
    // Mail mode takes the recipient, the file and the subject from the last three values.
    if (P.PrintMode == 3 && P.Values.size() < 3)
        throw Exception(QStringLiteral("The list printout's mail needs a recipient, a file name and a subject."));
    // 2, 3
    TVrstaDokPrn report;
    report.ReportTitle = P.Title;
    report.RepTitle->Caption = P.Title;
    report.Filtri->Caption = P.FilterDescription;
    report.VrstaDok = P.DocumentType;
    report.NaslovFirma = P.CompanyAddress;
    report.GroupByField = P.FirstGroupField;
    report.PrintNumber1 = P.PrintNumber1;
    report.PrintNumber2 = P.PrintNumber2;
    report.PrintHeader1 = P.PrintHeader1;
    report.PrintHeader2 = P.PrintHeader2;
    report.HeaderAlignment = P.HeaderAlignment;
    report.FooterAlignment = P.FooterAlignment;
    report.LandScape = P.Landscape;
    report.FontName = P.FontName;
    report.FontSize = P.FontSize;
    report.IconFieldsM = P.MasterIconFields;
    report.IconFieldsD = P.DetailIconFields;
    report.PrinterSettings.PaperSource = bin;
    TDataSet *master = P.MasterDataSet ? P.MasterDataSet : P.DetailDataSet;
    TDataSet *second = P.MasterDataSet && P.DetailDataSet != P.MasterDataSet ? P.DetailDataSet : nullptr;
    report.SumFields1 = P.MasterDataSet ? P.MasterSums : P.DetailSums;
    report.SumFields2 = second ? P.DetailSums : QString();
    report.Detail1->DataSet = master && master->Active() ? master : nullptr;
    report.Detail2->DataSet = second && second->Active() ? second : nullptr;
    report.Variable = [this](const QString &code) { return VariableText(code); };
    report.CompanyLogo = CompanyLogo(*this);
    // 4, 5, 9: the second data set is the borrowed one that follows the master.
    TKeptPlace keptMaster(report.Detail1->DataSet, report.Detail2->DataSet == nullptr);
    TKeptPlace keptSecond(report.Detail2->DataSet, false);
    const auto release = ScopeGuard([&report] { report.Zakljuci(); });
    // 6
    report.MasterDetail = P.DetailsPerMasterRow;
    // A long list shows a wait window with Cancel while its pages are made and written.
    auto steps = std::make_unique<TLongJobWait>(DoLocalize(569, QStringLiteral("Pripravljanje poročila...")),
                                                DoLocalize(kWaitCancelTextId, QStringLiteral("Prekliči")));
    SetHourglassCursor();
    const bool prepared = report.Pripravi();
    SetDefaultCursor();
    if (!prepared)
        return QString();
    // 7
    report.OvrednotiPolja(P.Values);
    TListPrintoutFrozenPainting frozen;
    // 8
    QString result;
    switch (P.PrintMode) {
    case 1: {
        // The own PDF preview, as the reports have it: pages, zoom and printing, the printed job drawn as the
        // list was, with its text.
        report.Prepare();
        const QString file = ReportPdfPath(P.Title);
        if (file.isEmpty() || !report.ExportToPdf(file))
            throw Exception(DoLocalize(-1, QStringLiteral("Datoteke \"%s1%\" ni moč zapisati."), {file}));
        AddToTempFiles(file);
        steps.reset();
        ShowOwnPdfPreview(file, true, ReportPagesPrinting(&report, nullptr));
        break;
    }
    case 3:
        steps.reset();
        SendPDFMail(this, P.Values.at(P.Values.size() - 2), P.Values.at(P.Values.size() - 3), P.Values.last(), &report);
        break;
    case 4:
        result = CreateTempFile(QStringLiteral(".pdf"));
        report.Prepare();
        if (!report.ExportToPdf(result))
            throw Exception(DoLocalize(-1, QStringLiteral("Datoteke \"%s1%\" ni moč zapisati."), {result}));
        break;
    default: {
        // The printer the user chose, else the first of the system's (the printer without a dialog).
        if (printerIndex < 0)
            printerIndex = AvailablePrinters().isEmpty() ? -1 : 0;
        report.Prepare();
        if (!PrintOn(*this, report, printerIndex, copies))
            throw Exception(DoLocalize(-1, QStringLiteral("Tiskanja na \"%s1%\" ni bilo moč začeti."),
                                       {AvailablePrinters().value(printerIndex)}));
        break;
    }
    }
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
                RaisePrinterNotAvailable();
            return;
        }
        QPrinter printer(QPrinter::HighResolution);
        if (!PrinterName.isEmpty())
            printer.setPrinterName(PrinterName);
        report.PrinterSettings.PrinterName = PrinterName;
        if (!report.Print(printer))
            RaisePrinterNotAvailable();
    };
}
