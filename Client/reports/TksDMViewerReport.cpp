// A report of a record shown in the PDF viewer: the server's report data (request 34), the report runner in
// print mode 4 into a temporary file, and the preview watermark where the definition asks for it.
#include "Client/session/TksDM.h"

#include "Client/grid/GridMetadata.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/Request.h"
#include "Client/reports/kReportRunner.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/xml/XMLDocument.h"

#include <QFile>

// Each step feeds the next: the report's row gives the view, the view gives the program module for
// the request, and the server's reply gives the runner its data. Every failure handled here
// returns empty text, so that is what a caller has to test for.
QString TksDM::MakeViewerReportPdf(int ksReportId, int Instance_PositionId, const QList<PCustomFilterInfo *> &Filters,
                                   int Filters_ksViewId, int Original_ksProgTreeId, QObject *Sender)
{
    const QString file = CreateTempFile(QStringLiteral(".PDF"));
    TClientDataSet *reports = ksReportCDS.get();
    if (!reports || !reports->Active() || !LocateReport(reports, ksReportId, false, nullptr, {}, Language))
        return QString();
    const int viewId = MetaNumber(reports, "ksViewId", -1);
    // Besides checking the view, this puts ksViewCDS on it, and the request below reads
    // ksProgramModuleId from that row.
    if (viewId < 0 || !LocateView(viewId, false))
        return QString();
    TXMLDocument requestDoc;
    IXMLRequest request = GetNullRequest(requestDoc);
    {
        const IXMLBody body = request.Body();
        body.Set_kuaRequestTypeId(34);
        const IXMLPrintProcessor pp = body.PrintProcessor();
        pp.Set_ksReportId(ksReportId);
        pp.Set_PrintMode(4);
        pp.Set_ReportPurpose(1);
        pp.Set_Language(Language);
        body.Set_ksProgramModuleId(MetaNumber(ksViewCDS.get(), "ksProgramModuleId", -1));
        body.Set_Original_ksProgTreeId(Original_ksProgTreeId);
        body.FilterValues().Clear();
        for (PCustomFilterInfo *f : Filters) {
            // A filter without a value is not sent to the server.
            if (!f || f->Value().isEmpty())
                continue;
            const IXMLFilterValues item = body.FilterValues().Add();
            item.Set_HasNewValue(false);
            item.Set_AndRelation(true);
            item.Set_Negation(f->Negation == QLatin1String("1"));
            item.Set_ksViewId(Filters_ksViewId);
            item.Set_FieldName(f->FieldName);
            // The converted text is stored in the caller's filter object too, so the runner, which
            // gets the same list, finds it there.
            f->ConvertedValue = PretvoriPrekoVsehSpremenljivk(Sender, f->FieldName, nullptr, f->Value(), true);
            item.Set_Value(f->ConvertedValue);
            item.Set_NonconvertedValue(f->Value());
            item.Set_OnForeignTable(f->OnForeignTable == QLatin1String("1"));
            // A Purpose that is null or no digit counts as 1.
            item.Set_FilterPurpose(f->Purpose.isNull() ? 1 : StrToIntDef(QString(f->Purpose), 1));
            item.Set_FilterType(0);
            item.Set_FilterValueType(f->FilterValueType);
        }
        AddAllGlobalFilters(request);
        // The report is for one record, so the list is emptied before its id goes in.
        pp.Print_Id().Clear();
        pp.Print_Id().Add(Instance_PositionId);
    }
    if (!DoServerRequest(request, QString(), Sender))
        return QString();
    // Goes in as the wanted file name and is read back after the run, when it may be empty.
    QString produced = file;
    // The reply is read through the same request object, so the body is fetched anew after the
    // call.
    const IXMLBody reply = request.Body();
    RunReportById(viewId, ksReportId, 4, nullptr, Language, produced, reply.TransposeFields(), reply.PrintProcessor(), 1,
                  -1, -1, &Filters, QString(), true);
    // A name alone does not prove that a file was written, so its existence is tested as well.
    if (produced.isEmpty() || !QFile::exists(produced))
        return QString();
    // A file whose watermark could not be drawn is not shown.
    return StampPreviewPDF(produced) ? produced : QString();
}
