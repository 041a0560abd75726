/*
 * Turns the selected report definition into output by choosing one builder for it. GenerateReport
 * frees the previous result, locates the definition, loads the print fields, binds the parser and
 * then calls an entry of Builders, which the constructor fills with the generator's own methods.
 * FReportGenerated tells the next run that there is something to free, and FReportType tells
 * ReleaseReport which objects that is. The title methods read the same definition, view and layout
 * rows.
 */
#include "Client/reports/kReportGen.h"

#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kFieldReferences.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/reports/kADOComps.h"
#include "Client/reports/kRVXMLParser.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/report/QRCompositeReport.h"
#include "Platform/report/QuickRep.h"
#include "Platform/richtext/DBRichViewEdit.h"
#include "Platform/richtext/RVReportHelper.h"
#include "Platform/richtext/RichEdit.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"

#include <QBuffer>

namespace {

// A missing data set or field reads as empty text, so the comparisons in GenerateReport simply
// fail for columns a definition does not have.
QString ReportGenFieldText(const TDataSet *ds, const char *name)
{
    const TField *f = ds ? ds->FindField(QLatin1String(name)) : nullptr;
    return f ? f->AsString() : QString();
}

bool ReportGenHasField(const TDataSet *ds, const char *name)
{
    return ds && ds->FindField(QLatin1String(name));
}

} // namespace

TkReportGenerator::TkReportGenerator(QObject *Owner) : FOwner(Owner), Builders(OwnBuilders())
{
    DBRichViewEdit1 = new TDBRichViewEdit(WinControl);
    DBRichViewEdit1->setVisible(false);
    RVParser = std::make_unique<TkRVXMLParser>();
    BindParserEvents();
}

// The reports belong to the owner until ReleaseReport frees them.
TkReportGenerator::~TkReportGenerator() { delete DBRichViewEdit1; }

// The entries take the generator as an argument instead of capturing it, so the table can be built
// without an object and single entries can be exchanged in Builders.
TkReportGenerator::TBuilders TkReportGenerator::OwnBuilders()
{
    TBuilders b;
    b.TableTemplate = [](TkReportGenerator &g) { g.GenerateTableTemplateRow(); };
    b.WordLetter = [](TkReportGenerator &g) { g.GenerateWordLetters(); };
    b.BarcodeSheet = [](TkReportGenerator &g) {
        // Labels use the Barcode column when the data has one and Code otherwise. ClientDataSet is
        // used without a check here; GenerateReport calls this entry only when it is set.
        g.BarcodeRepGen(g.ClientDataSet->FindField(QStringLiteral("Barcode")) ? QStringLiteral("Barcode") : QStringLiteral("Code"));
    };
    b.OfficeTemplate = [](TkReportGenerator &g) { g.RunOfficeTemplateReport(); };
    b.MailBody = [](TkReportGenerator &g) { g.GenerateMailBody(); };
    b.RichTextReport = [](TkReportGenerator &g) { g.GenerateRichTextReport(); };
    b.LargeTablePdf = [](TkReportGenerator &g) { g.GenerateLargeTableReport(); };
    b.SectionMailBody = [](TkReportGenerator &g, const QString &section) { g.BuildMailBody(section); };
    b.BandReport = [](TkReportGenerator &g) { g.GenerateBandReport(); };
    return b;
}

void TkReportGenerator::GenerateTableTemplateRow() { CreateTableTemplateOfDataSet(ksLayoutId); }

void TkReportGenerator::BindParserEvents()
{
    // The evaluator asks its owner for marker values, conditions and unit conversion; the generator
    // answers the ones it has handlers for.
    RVParser->DebugMode = DebugMode;
    // Debug settings are copied, not shared, so a change made after construction reaches the
    // parser only because GenerateReport binds again on each run that locates its report.
    RVParser->DebugPath = DebugLogPath;
    RVParser->OnGetValue = [this](TkRVXMLParser *, const QString &FieldKind, const QString &FieldName, QString &Value) {
        GetMarkerValue(nullptr, FieldKind, FieldName, Value);
    };
    RVParser->OnValidateCondition = [this](TkRVXMLParser *Sender, TClientDataSet *CDS, const QString &Pogoji, bool &IsOK) {
        ValidateMarkerCondition(Sender, CDS, Pogoji, IsOK);
    };
}

void TkReportGenerator::LoadPrintFields()
{
    if (PrintProcessor.IsNull())
        return;
    // Cleared only after the null check: without a print processor, the entries already in
    // PrintFields stay as they are.
    PrintFields.clear();
    const IXMLPrintFieldList fields = PrintProcessor.PrintField();
    for (int i = 0; i < fields.Count(); ++i) {
        const IXMLPrintField f = fields[i];
        TPrintField item{f.FieldName(), f.FieldAlias(), QString::number(f.DataType()), {}};
        const TXMLString_List values = f.Value();
        for (int v = 0; v < values.Count(); ++v)
            item.Value << values[v];
        PrintFields.push_back(std::move(item));
    }
}

// With a layout the first non-empty text wins: ClientTitle, the layout's Print_Caption, its
// Caption, then the view's Caption. With ksLayoutId -1 the view's caption is not used and the
// report's own title is returned.
QString TkReportGenerator::ReportTitleByRules()
{
    QString title = ReportGenFieldText(ksViewCDS, "Caption");
    if (ksLayoutId != -1) {
        if (!ClientTitle.isEmpty())
            title = ClientTitle;
        else if (!ReportGenFieldText(ksLayoutCDS, "Print_Caption").isEmpty())
            title = ReportGenFieldText(ksLayoutCDS, "Print_Caption");
        else if (!ReportGenFieldText(ksLayoutCDS, "Caption").isEmpty())
            title = ReportGenFieldText(ksLayoutCDS, "Caption");
        return title;
    }
    return ReportFileTitle();
}

QString TkReportGenerator::ReportFileTitle()
{
    QString title = ReportGenFieldText(ksReportCDS, "Caption");
    const QString pattern = ReportGenFieldText(ksReportCDS, "ReportFileNameField");
    if (!pattern.isEmpty()) {
        QString expanded;
        // When the request carries print ids, the pattern is expanded with the print processor and
        // an empty data set; otherwise ClientDataSet supplies the values and no processor is
        // passed.
        const bool byIds = !PrintProcessor.IsNull() && PrintProcessor.Print_Id().Count() > 0;
        TClientDataSet empty;
        ExpandFieldReferences(pattern, byIds ? static_cast<TDataSet *>(&empty) : ClientDataSet, false, expanded, nullptr,
                              ReportNumber, byIds ? &PrintProcessor : nullptr, QStringLiteral("["), QStringLiteral("]"), 2,
                              TReferenceQuoting::AsWritten);
        // Backslashes are dropped from the expanded text, so "A\B" becomes "AB". If nothing is
        // left, the report's caption remains the title.
        expanded.remove(QLatin1Char('\\'));
        if (!expanded.isEmpty())
            title = expanded;
    }
    return title;
}

void TkReportGenerator::GenerateReport()
{
    RightToLeft = false;
    if (auto *variables = dynamic_cast<TClientDataSet *>(ksVariableCDS); variables && variables->Active()) {
        TClientDataSetRecords records(variables);
        // LocateVariable has to come first, because FValue is read from the row it stops on; if
        // the variable is not found, the && skips the read and RightToLeft stays false.
        RightToLeft = LocateVariable(QStringLiteral("BiDiMode"), &records) &&
                      ReportGenFieldText(variables, "FValue") == QLatin1String("2");
    }
    HTMLContent.clear();
    // This has to run before FReportType is reset below: ReleaseReport chooses what to delete by
    // the type of the previous generation.
    if (FReportGenerated)
        ReleaseReport(true);
    FReportType = rtSingle;
    CompanyAddressFields.clear();
    ReportNumber = 0;
    CDS_Count = 0;
    // On failure the method returns with the old result already freed and the counters reset, so
    // FReportGenerated stays false.
    if (!ksReportCDS || !LocateReport(ksReportCDS, ksReportId, DMx_Print, ClientDataSet, FGroupBy, Report_Language))
        return;
    LoadPrintFields();
    // A generation after a release gets a fresh hidden editor.
    if (!DBRichViewEdit1) {
        DBRichViewEdit1 = new TDBRichViewEdit(WinControl);
        DBRichViewEdit1->setVisible(false);
    }
    BindParserEvents();
    const bool grouped = ClientDataSet && !FGroupBy.isEmpty() && ClientDataSet->FindField(QStringLiteral("Total_Ord"));
    nnDDListValues.clear();

    const QString reportType = ReportGenFieldText(ksReportCDS, "ReportType");
    const QString code = ReportGenFieldText(ksReportCDS, "Code");
    const QString excelForm = ReportGenFieldText(ksReportCDS, "ExcelFormPrint");
    // The order of the tests decides. A template table request wins over every ReportType, and
    // types 6, 8 and 9 win over a Code starting with OSBARCODE, which in turn wins over the Excel
    // form and the e-mail test.
    if (CreateTableTemplate) {
        ReportNumber = 0;
        AvailablePageWidthMM = CreateTableTemplate_PageWidth;
        UnitsAreTwips = CreateTableTemplate_UnitsAreTweeps;
        Builders.TableTemplate(*this);
    } else if (reportType == QLatin1String("6")) {
        Builders.WordLetter(*this);
    } else if (reportType == QLatin1String("8")) {
        // The template report walks all records: a grouped, filtered data set is unfiltered for the run.
        TClientDataSet *unfiltered = grouped && ClientDataSet->Filtered() ? ClientDataSet : nullptr;
        // Controls are disabled before the filter is removed, so that bound controls do not follow
        // the change. An ungrouped or unfiltered data set leaves the pointer null and is not
        // touched.
        if (unfiltered) {
            unfiltered->DisableControls();
            unfiltered->SetFiltered(false);
        }
        // The guard puts the filter back and then enables the controls when this branch is left,
        // also when a builder throws.
        const auto restore = ScopeGuard([unfiltered] {
            if (unfiltered) {
                unfiltered->SetFiltered(true);
                unfiltered->EnableControls();
            }
        });
        // A missing SendByEmail field reads as empty and so counts as different from "2": in print
        // mode 5 such a definition builds a mail body.
        if (PrintMode == 5 && ReportGenFieldText(ksReportCDS, "SendByEmail") != QLatin1String("2"))
            Builders.MailBody(*this);
        else
            Builders.RichTextReport(*this);
    } else if (reportType == QLatin1String("9")) {
        Builders.LargeTablePdf(*this);
    } else if (code.left(9) == QLatin1String("OSBARCODE") || reportType == QLatin1String("3")) {
        if (ClientDataSet) {
            FReportTitle = ReportGenFieldText(ksReportCDS, "Caption");
            Builders.BarcodeSheet(*this);
        }
    } else if (excelForm == QLatin1String("1") || excelForm == QLatin1String("2") || excelForm == QLatin1String("5")) {
        auto edit = std::make_unique<TRichEdit>(WinControl);
        edit->setVisible(false);
        edit->setLineWrapMode(QTextEdit::NoWrap);
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        OfficeRichEdit = edit.get();
        OfficeStream = &stream;
        // Declared after the editor and the stream, the guard is destroyed before them, so the two
        // members are null again by the time the local objects they point to are gone.
        const auto forget = ScopeGuard([this] {
            OfficeRichEdit = nullptr;
            OfficeStream = nullptr;
        });
        Builders.OfficeTemplate(*this);
        FReportGenerated = true;
    } else if (ReportGenHasField(ksReportCDS, "SendByEmail") &&
               ReportGenFieldText(ksReportCDS, "SendByEmail") == QLatin1String("1") && PrintMode == 5) {
        const bool plain = ReportGenHasField(ksReportCDS, "Summary_Plain") &&
                           !ReportGenFieldText(ksReportCDS, "Summary_Plain").isEmpty();
        const bool rich = ReportGenHasField(ksReportCDS, "RT_Summary") &&
                          !ReportGenFieldText(ksReportCDS, "RT_Summary").isEmpty();
        // The plain summary is preferred when both are filled. With neither, no body is built and
        // HTMLContent stays empty, but the run still counts as generated.
        if (plain || rich) {
            Builders.SectionMailBody(*this, plain ? QStringLiteral("Summary") : QStringLiteral("RT_Summary"));
            FReportTitle = ReportTitleByRules();
        }
        FReportGenerated = true;
    } else {
        Builders.BandReport(*this);
    }
}

// Can be called again without harm to the pointers, since each one deleted here is set to null.
// The data set goes back to its bookmark only if that is still valid, and the bookmark is
// forgotten either way.
void TkReportGenerator::ReleaseReport(bool ReleasWordExcel)
{
    nnDDListValues.clear();
    FilterDisplayTexts.clear();
    if (ClientDataSet) {
        if (ClientDataSet->ControlsDisabled())
            ClientDataSet->EnableControls();
        if (!CDSBookM.isEmpty() && ClientDataSet->BookmarkValid(CDSBookM))
            ClientDataSet->GotoBookmark(CDSBookM);
        CDSBookM.clear();
    }
    delete DBRichViewEdit1;
    // The null keeps the destructor from deleting the editor twice and makes the next
    // GenerateReport create a new one.
    DBRichViewEdit1 = nullptr;
    GroupByExpr.clear();
    switch (FReportType) {
    case rtComposite:
        // The composite's list is emptied before the members are deleted, so it holds no pointers
        // to freed reports when it is deleted itself. SingleReport is only set to null in this
        // case, not deleted.
        if (MultiReport)
            MultiReport->Reports.clear();
        for (TQuickRep *r : MultiReportList)
            delete r;
        MultiReportList.clear();
        delete MultiReport;
        MultiReport = nullptr;
        SingleReport = nullptr;
        ReportPageNoList.clear();
        ReportBandLists.clear();
        break;
    case rtSingle:
        delete SingleReport;
        SingleReport = nullptr;
        BandList.clear();
        break;
    default:
        // Office, label and PDF-form reports are files here: nothing stays open to close.
        Q_UNUSED(ReleasWordExcel)
        break;
    }
    FReportGenerated = false;
}
