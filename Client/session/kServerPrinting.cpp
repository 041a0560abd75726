/*
 * Prints reports in two stages: a server request prepares the data, then a function installed in
 * ReportRunner() produces the output. PrintServerReport builds its own request from a report id.
 * PrintRvxmlDocument starts from a file, takes the document version from it, and needs a first
 * request to learn the view, record and report before it sends the print request. In both, a
 * failed request ends the work before the runner is called. SendClientDataRequest only sends text.
 * These three use ksDM directly, so a session must exist, and PrintRvxmlDocument also overwrites
 * the shared ksDM->WorkRequest.
 */
#include "Client/session/kServerPrinting.h"

#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/helpers/kWizardLaunchers.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/xml/XMLDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

const TRvxmlSection kRvxmlSections[kRvxmlSectionCount] = {
        {"FirstPageHeader", "RT_FirstPageHeader", "RV_FirstPageHeader_Print", "Glava na prvi strani"},
        {"Header", "RT_PageHeader", "RV_Header_Print", "Glava"},
        {"Body", "RT_Summary", "RV_Body_Print", "Telo"},
        {"Footer", "RT_PageFooter", "RV_Footer_Print", "Noga"},
        {"FirstPageFooter", "RT_Address", "RV_FirstPageFooter_Print", "Noga na prvi strani"},
        {"SecondPageFooter", "SecondPageFooter", "RV_SecondPageFooter_Print", "Noga na drugi strani"},
        {"LayerHeader", "RT_LayerHeader", "RV_LayerHeader_Print", "Vodni tisk (glava)"},
        {"LayerFooter", "RT_LayerFooter", "RV_LayerFooter_Print", "Vodni tisk (noga)"},
};

namespace {

// A null data set and an unknown field both read as empty text, so callers cannot tell them from
// an empty value. It reads the current row, so the data set must be positioned first.
QString ReportFieldText(TDataSet *dataSet, const char *name)
{
    const TField *f = dataSet ? dataSet->FindField(QLatin1String(name)) : nullptr;
    return f ? f->AsString() : QString();
}

// An empty std::function means that no runner is installed; the user is told so and the result is
// empty text.
QString RunOrSayNotAvailable(const std::function<QString(const TRunReportRequest &)> &run, const TRunReportRequest &r)
{
    if (!run) {
        NotYetAvailable(QStringLiteral("Izpis poročil"));
        return QString();
    }
    return run(r);
}

// The whole trimmed text must be a number: " 12 " gives 12, while "" and "12a" give the fallback.
int ToIntOr(const QString &text, int fallback)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

} // namespace

// The one shared instance, returned by reference so that its functions can be assigned; until then
// they are empty and RunOrSayNotAvailable reports that.
TReportRunner &ReportRunner()
{
    static TReportRunner runner;
    return runner;
}

QString RunReport(const TRunReportRequest &Request) { return RunOrSayNotAvailable(ReportRunner().RunReport, Request); }

QString RunReportById(const TRunReportRequest &Request)
{
    return RunOrSayNotAvailable(ReportRunner().RunReportById, Request);
}

// Returns the printer index used, 0 for a preview, or -1 when the request fails, the report is not
// located or the printer dialog gives -1. The result of the runner is not part of it.
int PrintServerReport(int ksReportId, int ksViewId, int RecordId, bool AlwaysAskPrinter, int PrinterIndex,
                      bool Preview, const QString &Params)
{
    TXMLDocument doc;
    IXMLRequest request = ksDM->GetNullRequest(doc);
    const IXMLBody body = request.Body();
    body.Set_kuaRequestTypeId(34);
    body.Set_ksProgramModuleId(ProjectKind(ksDM->ProjectName, ksDM->SQLDatabaseName));
    {
        const IXMLPrintProcessor pp = body.PrintProcessor();
        pp.Set_ksReportId(ksReportId);
        pp.Set_PrintMode(Preview ? 1 : 2);
        pp.Set_ReportPurpose(Preview ? 1 : 2);
        pp.Set_Language(ksDM->Language);
        body.FilterValues().Clear();
        ksDM->AddAllGlobalFilters(request);
        pp.Print_Id().Clear();
        pp.Print_Id().Add(RecordId);
    }
    if (!ksDM->DoServerRequest(request))
        return -1;
    TClientDataSet *reports = ksDM->ksReportCDS.get();
    // The Landscape and NoOfCopies fields are read from this data set further down, so the report
    // has to be located before them.
    if (!LocateReport(reports, ksReportId, false, nullptr, {}, ksDM->Language))
        return -1;
    // The parameters are for the runner only; they never travel to the server.
    const IXMLPrintProcessor pp = request.Body().PrintProcessor();
    for (const QString &line : Params.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts)) {
        // Only the first "=" divides the line: "A=1=2" gives the name A and the value "1=2". A
        // line without "=" is a name with an empty value, which is passed on as "@NULLSTRING@".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? line : line.left(eq), value = eq < 0 ? QString() : line.mid(eq + 1);
        const IXMLPrintField param = pp.PrintParam().Add();
        param.Set_FieldName(name);
        param.Set_FieldAlias(QString());
        param.Set_DataType(1);
        param.Value().Add(value.isEmpty() ? QStringLiteral("@NULLSTRING@") : value);
    }
    int printer = 0;
    if (!Preview) {
        // A given index skips the dialog; -1 leaves the choice to kPrinterDialog.
        if (PrinterIndex != -1) {
            printer = PrinterIndex;
        } else {
            ksDM->PrinterSettings_Landscape = ReportFieldText(reports, "Landscape") == QLatin1String("1");
            int copies = qMax(1, ToIntOr(ReportFieldText(reports, "NoOfCopies"), 1));
            int bin = -1;
            printer = ksDM->kPrinterDialog(copies, bin, ksReportId, !AlwaysAskPrinter);
            if (printer == -1)
                return -1;
        }
    }
    TRunReportRequest run;
    run.ksViewId = ksViewId;
    run.ksReportId = ksReportId;
    run.PrintMode = Preview ? 1 : 2;
    run.ForceDirectPrint = true;
    run.PaperBin = -1;
    run.PrinterIndex = printer;
    run.PrintProcessor = pp;
    run.Language = ksDM->Language;
    RunReportById(run);
    return printer;
}

// Builds a list such as "Header=1;Footer=1", with the separator only between entries.
void AppendPrintSection(QString &Sections, const QString &Section)
{
    if (!Sections.isEmpty())
        Sections += QLatin1Char(';');
    Sections += Section + QStringLiteral("=1");
}

// The suffix is compared without regard to case, and the content must hold the exact text
// "<rvxml>", so a tag with attributes does not count.
bool IsRvxmlFile(const QString &FileName)
{
    const QFileInfo fi(FileName);
    if (!fi.isFile() || fi.suffix().toLower() != QLatin1String("xml"))
        return false;
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Reads at most 1 MiB at a time and stops at the first match, so a large file is not loaded
    // whole.
    while (!f.atEnd())
        if (f.readLine(1024 * 1024).contains("<rvxml>"))
            return true;
    return false;
}

// Two layouts are understood. With a "document" child under the root, the id is the text of the
// first comments attribute; otherwise both "options" and "documents" must be present and the id
// comes from the options. Anything else, or a file that cannot be opened, gives -1.
int RvxmlDocumentVersionId(const QString &FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = f.readAll();
    TXMLDocument doc;
    doc.LoadFromBytes(bytes);
    const TXMLNode root = doc.DocumentElement();
    if (root.FindChild("document")) {
        const QString text = QString::fromUtf8(bytes);
        static const QString marker = QStringLiteral("comments=\"");
        const qsizetype at = text.indexOf(marker);
        if (at < 0)
            return -1;
        // For comments="57" start lies on the 5 and end on the closing quote, so the text between
        // them gives 57.
        const qsizetype start = at + marker.size();
        const qsizetype end = text.indexOf(QLatin1Char('"'), start + 1);
        return end < 0 ? -1 : ToIntOr(text.mid(start, end - start), -1);
    }
    const TXMLNode options = root.FindChild("options");
    if (options && root.FindChild("documents"))
        return options.ChildValueAsInteger("kdsDocumentVersionId", -1);
    return -1;
}

QString PrintRvxmlDocument(int ReportPurpose, int DocVersionId, const QString &FileName, int PrintMode,
                           int PrinterIndex)
{
    if (!IsRvxmlFile(FileName))
        return QString();
    // -1 asks for the id stored in the file; if that is -1 too, nothing is sent to the server.
    if (DocVersionId == -1)
        DocVersionId = RvxmlDocumentVersionId(FileName);
    if (DocVersionId == -1)
        return QString();

    ksDM->SetToWorkRequest(152, 710, DocVersionId);
    ksDM->WorkRequest.Body().Set_Master_ksLayoutId(-1);
    ksDM->WorkRequest.Body().Set_Master_RequiredFields(QString());
    if (!ksDM->DoServerRequest(ksDM->WorkRequest))
        return QString();
    const IXMLBody answer = ksDM->WorkRequest.Body();
    // Copied into locals now, because the print request below reuses ksDM->WorkRequest.
    const int viewId = answer.Master_ksViewId();
    const int recordId = answer.MasterViewPosition();
    const int reportId = answer.PrintProcessor().ksReportId();
    TClientDataSet *reports = ksDM->ksReportCDS.get();
    const bool reportFound = LocateReport(reports, reportId, false, nullptr, {}, QString());
    // Has to come before ksProgramModuleId is read from ksViewCDS, which takes the value from the
    // current row.
    ksDM->LocateView(viewId, true);

    QString disabled;
    // The list is filled only for print mode 2 and a located report; otherwise it stays empty. A
    // flag field that is missing reads as empty text and adds nothing.
    if (PrintMode == 2 && reportFound)
        for (const auto &s : kRvxmlSections)
            if (ReportFieldText(reports, s.Flag) == QLatin1String("1"))
                AppendPrintSection(disabled, QLatin1String(s.Section));

    ksDM->SetToWorkRequest(34, viewId, -1);
    const IXMLBody body = ksDM->WorkRequest.Body();
    const IXMLPrintProcessor pp = body.PrintProcessor();
    pp.Set_ksReportId(reportId);
    pp.Set_PrintMode(PrintMode);
    pp.Set_ReportPurpose(ReportPurpose);
    pp.Set_Language(ksDM->Language);
    // A missing or non-numeric module id is sent as -1.
    body.Set_ksProgramModuleId(ToIntOr(ReportFieldText(ksDM->ksViewCDS.get(), "ksProgramModuleId"), -1));
    body.FilterValues().Clear();
    ksDM->AddAllGlobalFilters(ksDM->WorkRequest);
    pp.Print_Id().Clear();
    pp.Print_Id().Add(recordId);
    if (!ksDM->DoServerRequest(ksDM->WorkRequest))
        return QString();

    TRunReportRequest run;
    run.ksViewId = viewId;
    run.ksReportId = reportId;
    run.PrintMode = PrintMode;
    run.PrinterIndex = PrinterIndex;
    run.Copies = 1;
    run.PaperBin = -1;
    // Taken from WorkRequest after the second request has succeeded, so the runner works on its
    // outcome and not on the first answer.
    run.PrintProcessor = ksDM->WorkRequest.Body().PrintProcessor();
    run.TransposeFields = ksDM->WorkRequest.Body().TransposeFields();
    run.RVXMLFileName = FileName;
    run.DisabledPrintSections = disabled;
    run.Language = ksDM->Language;
    return RunReport(run);
}

// The text travels as ClientData, with filters and print ids cleared; the result tells only
// whether the request succeeded.
bool SendClientDataRequest(const QString &Text)
{
    TXMLDocument doc;
    IXMLRequest request = ksDM->GetNullRequest(doc);
    const IXMLBody body = request.Body();
    body.Set_kuaRequestTypeId(167);
    body.Set_ksProgramModuleId(ProjectKind(ksDM->ProjectName, ksDM->SQLDatabaseName));
    body.PrintProcessor().Set_Language(ksDM->Language);
    body.FilterValues().Clear();
    body.PrintProcessor().Print_Id().Clear();
    body.Set_ClientData(Text);
    return ksDM->DoServerRequest(request);
}
