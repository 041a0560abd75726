/*
 * Keeps one shared printer for the data module and answers the print events of banded reports. The
 * printer is made on first need, while its bin and duplex can be asked without making it. During
 * printing the handlers fill page-number texts, style detail bands and restart a running number
 * after a footer. A composite report takes its members from MultiReportList, and ActiveReport
 * tells the page-number handler that such a composite is running.
 */
#include "Client/session/TksDM.h"

#include "Client/reports/kReportBands.h"
#include "Platform/report/QRExpr.h"
#include "Platform/report/QRSysData.h"
#include "Platform/report/QuickRep.h"

#include <QPrinter>

// ---- paper bins of the current printer -----------------------------------------------------------------

QPrinter &TksDM::CurrentPrinter()
{
    if (!CurrentPrinterObject)
        CurrentPrinterObject = std::make_shared<QPrinter>();
    return *CurrentPrinterObject;
}

int TksDM::GetBinSelection()
{
    // Asking must not create the printer: with none, or one without a name, the answer is -1.
    if (!CurrentPrinterObject || CurrentPrinterObject->printerName().isEmpty())
        return -1;
    return int(CurrentPrinterObject->paperSource());
}

int TksDM::GetDuplexSelection()
{
    if (!CurrentPrinterObject || CurrentPrinterObject->printerName().isEmpty())
        return -1;
    return int(CurrentPrinterObject->duplex());
}

void TksDM::SetBinSelection(int Bin)
{
    // The -1 from GetBinSelection fails this test, so handing it back changes nothing and creates
    // no printer.
    if (Bin >= 0 && Bin <= QPrinter::LastPaperSource)
        CurrentPrinter().setPaperSource(QPrinter::PaperSource(Bin));
}

// ---- handlers of banded reports ------------------------------------------------------------------------

void TksDM::DataOnPrint(QObject *Sender, QString &Value)
{
    auto *sys = qobject_cast<TQRSysData *>(Sender);
    TQuickRep *report = sys ? sys->ParentReport() : nullptr;
    QString page, total;
    // Inside a composite the number comes from CurrentPage after StepMemberPage, not from the
    // report's own PageCount.
    if (!ActiveReport.isEmpty()) {
        StepMemberPage(report, MultiReportList, ReportPageNoList, ActiveReport, CurrentPage, total);
        page = QString::number(CurrentPage);
    } else if (report) {
        page = QString::number(report->PageCount());
        // A report on its own takes the total for &C from its Tag.
        total = QString::number(report->Tag);
    }
    // With the text "Page &P/&C", page 3 and total 12, Value becomes "Page 3/12"; other senders
    // only get their Value trimmed.
    if (sys && sys->Data == qrsPageNumber && !sys->Text.isEmpty()) {
        Value = sys->Text;
        Value.replace(QStringLiteral("&P"), page).replace(QStringLiteral("&C"), total);
    }
    Value = Value.trimmed();
}

void TksDM::DetailBeforePrint(TQRBand *Sender, bool &PrintBand)
{
    // A list print of the data module keeps its rows plain.
    StyleBandByRecordType(Sender, !DMx_Print, false, PrintBand);
}

void TksDM::FooterBandBeforePrint(TQRBand *Sender, bool &PrintBand)
{
    Q_UNUSED(PrintBand)
    // Numbering starts again after each footer: the running number "ZapSt" of the report the footer's
    // expression belongs to.
    if (Sender->ControlCount() < 2 || !qobject_cast<TQRExpr *>(Sender->Control(1)))
        return;
    TQRBand *band = Sender->Control(1)->ParentBand();
    TQuickRep *report = band ? band->ParentReport() : nullptr;
    if (!report)
        return;
    for (TQRBand *b : report->Bands())
        for (TQRPrintable *c : b->Controls())
            if (auto *number = qobject_cast<TQRExpr *>(c); number && number->objectName() == QLatin1String("ZapSt")) {
                // Only the first match is reset; the return leaves both loops.
                number->Reset();
                return;
            }
}

void TksDM::AddReports(TQRCompositeReport *Sender)
{
    AddMemberReports(Sender, MultiReportList, ActiveReport);
}
