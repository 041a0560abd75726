/*
 * Runs a report for the client: finds its definition, settles printer, copies and bin, fills a
 * generator, has it build the report, then prints, shows, mails or hands back the result by print
 * mode. Each entry point packs its parameters into one argument record and goes through RunReport,
 * which ends in FinishReport. The report table in ksDM is shared state: field reads take whatever
 * row it stands on, so the report is located at the start and again after steps that may move the
 * table. Desktop actions go through a table of replaceable steps. PDFs are built from prepared
 * pages, which must stay alive until the file is written.
 */
#include "Client/reports/kReportRunner.h"

#include "Client/controls/kPDFViewer.h"
#include "Client/documents/TPDFPreviewFrm.h"
#include "Client/grid/GridMetadata.h"
#include "Client/helpers/kPlainTextPrint.h"
#include "Client/helpers/TWaitMessage.h"
#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kFieldReferences.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kInstallerPackages.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kLongJobWait.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kOfficeChecks.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/session/kPdfKit.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/reports/kReportGen.h"
#include "Client/session/TksDM.h"
#include "Client/session/kServerPrinting.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/pdf/PdfPostProcess.h"
#include "Platform/report/QRCompositeReport.h"
#include "Platform/report/QuickRep.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/WholeFile.h"
#include "Platform/ui/DialogService.h"
#include "Platform/xml/XMLDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>
#include <QPrinter>
#include <QScreen>

#include <memory>

namespace {

// Reads from the row the report table stands on at this moment, not from a given report id.
// Whoever calls it, directly or through the helpers below, needs a LocateReport that still holds.
QString RunnerReportField(const char *name) { return MetaText(ksDM->ksReportCDS.get(), name); }

// The values "2" and "3" demand the watermark; any other text, an empty one included, does not.
// The answer turns direct printing into a preview in RunReport, makes a failed stamp block the
// preview, and switches off printing in the own preview.
bool RunnerNeedsWatermark()
{
    const QString dpu = RunnerReportField("DirectPrintUnavailable");
    return dpu == QLatin1String("2") || dpu == QLatin1String("3");
}

int ScreenResolution()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen the pointer is null and 96 dots per inch is used. A fractional
    // value is rounded, so 95.6 gives 96.
    return screen ? qRound(screen->logicalDotsPerInchX()) : 96;
}

// What the output steps of one run share: its print mode and the caller's output parameter.
struct TReportRun
{
    // Both references point at objects of the running RunReport, so a TReportRun must not outlive
    // that call. Writing Args.ReportFileName through it is how a file name gets back to the
    // caller.
    TRunReportArgs &Args;
    TkReportGenerator &Generator;
    // The mode in force, which can differ from Args.PrintMode because RunReport may turn 2 into 1.
    // In the output steps 1 is the stamped preview, 2 the printer, 4 a file name handed back, 5
    // mail, and 6 opening the file without a stamp.
    int PrintMode;
    // The copies the printer dialog gave (1 outside print mode 2).
    int Copies;
};

// Opens a file with the desktop's program for its kind.
void OpenWithDesktop(const QString &FileName)
{
    // A step set in ksDM takes the place of the real shell call, so just one of the two runs.
    if (ksDM->ShellOpenStep)
        ksDM->ShellOpenStep(FileName, QString());
    else
        ShellOpen(FileName, QString(), QString(), SW_SHOWNORMAL, true);
}

// The pages of the report whose PDF the own preview is about to show, for its print button.
TReportPagesPrinting &PreviewedReportPages()
{
    // Filled by ShowReportAsPDF just before the file opens and emptied right after. Outside that
    // span it is empty, so a preview of a finished file gets no page printing from here.
    static TReportPagesPrinting print;
    return print;
}

// Shows a finished PDF, either in the program registered for such files or in the own preview. The
// current report row must still be the run's own, since the stamp and the print permission are
// read from it.
void OpenRunnerPdf(const TReportRun &Run, const QString &FileName)
{
    // The report is written: its wait window goes before the file opens.
    if (Run.Generator.WinControl)
        Run.Generator.WinControl->hide();
    // The mode is tested first, so in print mode 6 the file is not touched at all. StampPreviewPDF
    // also returns true for a report that needs no watermark, so the error concerns reports that
    // do.
    if (Run.PrintMode == 1 && !StampPreviewPDF(FileName)) {
        // A preview that must carry the watermark is never shown without it.
        ShowErrorBox(ksDM->DoLocalize(kPreviewWatermarkFailedTextId,
                                      QStringLiteral("Predogleda ni mogoče odpreti: vodnega žiga ni bilo mogoče dodati.")));
        return;
    }
    const QString program = ReportRunnerSteps().PdfProgram();
    if (program.isEmpty()) {
        // Printing from the own preview is allowed just for reports without a watermark duty;
        // otherwise the button would bring back the direct print that the report rules out.
        ReportRunnerSteps().OwnPdfPreview(FileName, !RunnerNeedsWatermark());
        return;
    }
    // The quotes keep a path with blanks together as one argument of the program.
    const QString quoted = QLatin1Char('"') + FileName + QLatin1Char('"');
    if (ksDM->ShellOpenStep)
        ksDM->ShellOpenStep(program, quoted);
    else
        ShellOpen(program, quoted, QString(), SW_SHOWNORMAL, true);
}

// The file name a title gives: every character a file name may not hold becomes a blank, and a name
// that is no name becomes "Report".
QString RunnerFileTitle(const QString &Title)
{
    QString name = Title;
    ReplaceFileNameChars(name, QLatin1Char(' '), false);
    // Control characters such as tabs and line breaks have codes below 32 and become blanks too:
    // "A", tab, "B" gives "A B".
    for (QChar &c : name)
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
    // The trimmed copy serves the test alone; a usable name is returned with its outer blanks. A
    // title of blanks alone ends as "Report".
    const QString bare = name.trimmed();
    if (bare.isEmpty() || bare == QLatin1String(".") || bare == QLatin1String(".."))
        return QStringLiteral("Report");
    return name;
}

// With a FileName the document exists already and is just opened or handed back. With an empty one
// the PDF is written first, from Report if it is set and otherwise from CompositeReport. Modes 4
// and 5 leave the path in Args.ReportFileName, where MailReport picks it up as its attachment.
void ShowReportAsPDF(TReportRun &Run, TQuickRep *Report, TQRCompositeReport *CompositeReport, const QString &FileName)
{
    const int mode = Run.PrintMode;
    if (!FileName.isEmpty()) {
        ksDM->AddToTempFiles(FileName);
        if (mode == 1 || mode == 6)
            OpenRunnerPdf(Run, FileName);
        if (mode == 4 || mode == 5)
            Run.Args.ReportFileName = FileName;
        return;
    }
    const QString path = ReportPdfPath(Run.Generator.FReportTitle);
    if (path.isEmpty())
        return;
    TPDFDocument document;
    document.FileName = path;
    document.Title = Run.Generator.FReportTitle;
    if (Report)
        QuickRepToPDF(document, Report);
    else
        CompositeReportToPDF(document, CompositeReport);
    // Written() is false both when no page was played and when writing the file failed, so this
    // one test covers both. The exception leaves through RunReport, whose guard releases the
    // generator and closes the wait window.
    if (!document.Written())
        throw Exception(ksDM->DoLocalize(-1, QStringLiteral("Poročila ni bilo mogoče zapisati v \"%s1%\"."), {path}));
    ksDM->AddToTempFiles(path);
    // Print mode 6 opens the file as it is, without the watermark. Printed from the own preview, the report's
    // pages go to the printer as they were drawn.
    if (mode == 1 || mode == 6) {
        // The stored function holds plain pointers to the report, which the generator releases at
        // the end of the run. The guard therefore empties it on every way out, exceptions
        // included. It must be set before the file opens, because the own preview takes it at that
        // moment.
        PreviewedReportPages() = ReportPagesPrinting(Report, CompositeReport);
        const auto forget = ScopeGuard([] { PreviewedReportPages() = nullptr; });
        OpenRunnerPdf(Run, path);
    }
    if (mode == 4 || mode == 5)
        Run.Args.ReportFileName = path;
}

// Prints on the printer at PrinterIndex in the list of available printers. A bad index or a failed
// print raises an error, while a report that cannot be prepared gives false.
bool PrintReportPages(TQuickRep *Report, TQRCompositeReport *Composite, int PrinterIndex, int Copies, int Bin)
{
    const QStringList printers = ksDM->AvailablePrinters();
    // The index counts from zero: with three printers 0 to 2 pass, and -1 or 3 raises the error
    // before any setting of the report is changed.
    if (PrinterIndex < 0 || PrinterIndex >= printers.size())
        throw Exception(DoLocalize(-1, QStringLiteral("Tiskalnik %s1% ne obstaja."), {QString::number(PrinterIndex)}));
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(printers[PrinterIndex]);
    TQRPrinterSettings &settings = Report ? Report->PrinterSettings : Composite->PrinterSettings;
    settings.PrinterName = printers[PrinterIndex];
    settings.Copies = std::max(1, Copies);
    // A bin of 0 or below, such as the -1 that stands for no choice, leaves the report's own paper
    // source as it is.
    if (Bin > 0)
        settings.PaperSource = Bin;
    // The optional hook gets the printer once its name is set and before any page is prepared, so
    // what it changes still counts for this print.
    if (ksDM->PreparePrinter)
        ksDM->PreparePrinter(printer, printers[PrinterIndex]);
    if (Report ? !Report->Prepare() : !Composite->Prepare())
        return false;
    if (!(Report ? Report->Print(printer) : Composite->Print(printer)))
        RaisePrinterNotAvailable();
    return true;
}

// Composes the mail in one of four ways: the generated HTML as the body, a document fetched from
// the server, a PDF written from the report's pages, or the file the generator made. Several print
// ids for a watermarked type 8 report are the exception: they go to the server in one request and
// no mail is composed here.
void MailReport(TReportRun &Run, TQuickRep *Report, TQRCompositeReport *Composite)
{
    TksDM &dm = *ksDM;
    TkReportGenerator &gen = Run.Generator;
    TRunReportArgs &a = Run.Args;
    QString recipient;
    // If this check fails, the recipient stays empty and the mail is still composed, for the user
    // to address.
    if (dm.CheckModuleStructure(2, QStringLiteral("001.076")))
        ExpandFieldReferences(RunnerReportField("MailAddressField"), a.ClientDataSet, false, recipient, nullptr, 0,
                              gen.PrintProcessor.IsNull() ? nullptr : &gen.PrintProcessor, QStringLiteral("["),
                              QStringLiteral("]"), 2, TReferenceQuoting::AsWritten);
    QString subject = gen.FReportTitle;
    ReplaceFileNameChars(subject, QLatin1Char(' '), false);
    const auto compose = ReportRunnerSteps().ComposeMail;
    // The value "2" asks for an attachment. Anything else mails the generator's HTML as the body,
    // which is why FinishReport lets such a report through without pages.
    if (RunnerReportField("SendByEmail") != QLatin1String("2")) {
        compose(recipient, subject, gen.HTMLContent, nullptr);
        return;
    }
    QString attachment;
    if (RunnerReportField("ReportType") == QLatin1String("8") && RunnerNeedsWatermark()) {
        // The server makes the document that goes out.
        const int ids = gen.PrintProcessor.IsNull() ? 0 : gen.PrintProcessor.Print_Id().Count();
        // With several ids the server gets them all, together with the recipient and the subject.
        // These two travel in SubDetailViewSelectedRows and SubDetail_VisibleFields, whatever
        // those names suggest.
        if (ids > 1) {
            dm.SetToWorkRequest(165, a.ViewId, 1);
            const IXMLBody body = dm.WorkRequest.Body();
            const IXMLPrintProcessor pp = body.PrintProcessor();
            pp.Set_ksReportId(a.ReportId);
            pp.Set_PrintMode(Run.PrintMode);
            pp.Set_ReportPurpose(5);
            pp.Set_Language(a.Language);
            pp.Print_Id().Clear();
            for (int i = 0; i < ids; ++i)
                pp.Print_Id().Add(gen.PrintProcessor.Print_Id()[i]);
            body.Set_SubDetailViewSelectedRows(recipient);
            body.Set_SubDetail_VisibleFields(subject);
            dm.AddAllGlobalFilters(dm.WorkRequest);
            dm.DoServerRequest(dm.WorkRequest);
            return;
        }
        const IXMLBody body = dm.WorkRequest.Body();
        // The work request is shared by the whole session, so the field is emptied on every way
        // out, including the early returns below and exceptions.
        const auto clearRows = ScopeGuard([body] { body.Set_DetailViewSelectedRows(QString()); });
        body.Set_kuaRequestTypeId(154);
        body.Set_DetailViewSelectedRows(QString());
        body.Set_MasterViewPosition(-1);
        const IXMLPrintProcessor pp = body.PrintProcessor();
        pp.Set_ksReportId(a.ReportId);
        pp.Set_ReportPurpose(5);
        body.Set_Master_ksViewId(a.ViewId);
        pp.PrintField().Clear();
        pp.PrintTable().Clear();
        // Must be read before the ids are cleared, as it may come from the same list. One id in
        // the generator is taken; with none there, the first id still in the work request serves,
        // so 42 out of 42 and 43. If that list is empty too, -1 means that no id is sent.
        const int first = ids == 1 ? gen.PrintProcessor.Print_Id()[0] : (pp.Print_Id().Count() > 0 ? pp.Print_Id()[0] : -1);
        pp.Print_Id().Clear();
        if (first != -1)
            pp.Print_Id().Add(first);
        if (!dm.DoServerRequest(dm.WorkRequest))
            return;
        // The reply uses MasterViewNextCode for the text of a refusal. If there is one, it is
        // shown and no mail is composed.
        const QString refused = dm.WorkRequest.Body().MasterViewNextCode();
        if (!refused.isEmpty()) {
            ShowErrorBox(refused);
            return;
        }
        // The server's document is written over the generator's own file if there is one, so the
        // attachment keeps that name. Otherwise the name comes from the title, in the session's
        // temporary folder.
        attachment = gen.FGeneratedFileName;
        if (attachment.isEmpty())
            attachment = dm.SessionTempFolder() + RunnerFileTitle(gen.FReportTitle) + QStringLiteral(".pdf");
        QByteArray document;
        // The reply carries the document as Base64 text in MasterViewSelectedRows; it is unpacked
        // to bytes before it is written.
        UnpackBase64ToStream(dm.WorkRequest.Body().MasterViewSelectedRows(), document);
        WriteWholeFile(attachment, document);
        dm.AddToTempFiles(attachment);
    } else if (Report || Composite) {
        // The empty file name asks for a new PDF. Since this runs in print mode 5, the file is not
        // opened and its path comes back in ReportFileName.
        ShowReportAsPDF(Run, Report, Composite, QString());
        attachment = a.ReportFileName;
    } else {
        attachment = gen.FGeneratedFileName;
    }
    const QStringList attachments{attachment};
    // A missing file gives a null list, so the mail opens without an attachment instead of naming
    // a file that is not there. The list is a local, so the step may use the pointer just during
    // the call.
    compose(recipient, subject, QString(), !attachment.isEmpty() && QFile::exists(attachment) ? &attachments : nullptr);
}

// Chooses the output from the report's type and the print mode once the generator is done.
// RunReport must have located the report again, because the type is read from the table.
void FinishReport(TReportRun &Run)
{
    TkReportGenerator &gen = Run.Generator;
    TRunReportArgs &a = Run.Args;
    const int mode = Run.PrintMode;
    // A report of type 8 is a finished file, so it is settled here, before FReportType is looked
    // at, and both page arguments are null.
    if (RunnerReportField("ReportType") == QLatin1String("8")) {
        if (mode == 5)
            MailReport(Run, nullptr, nullptr);
        else if (mode == 1 || mode == 4 || mode == 6)
            ShowReportAsPDF(Run, nullptr, nullptr, gen.FGeneratedFileName);
        return;
    }
    switch (gen.FReportType) {
    case TkReportGenerator::rtSingle:
    case TkReportGenerator::rtComposite: {
        // At most one of the two pointers is set, which the steps below rely on when they choose
        // between them. A single report whose SingleReport is null falls back on MultiReport.
        TQuickRep *single = gen.FReportType == TkReportGenerator::rtSingle ? gen.SingleReport : nullptr;
        TQRCompositeReport *composite = single ? nullptr : gen.MultiReport;
        // A report mailed as its body has no pages: the generator made only the mail's text.
        const bool mailBody = mode == 5 && RunnerReportField("SendByEmail") != QLatin1String("2");
        if (!single && !composite && !mailBody)
            return;
        if (mode == 5) {
            MailReport(Run, single, composite);
        } else if (mode == 2) {
            PrintReportPages(single, composite, gen.PrIndex, Run.Copies, gen.UserBinCode);
        } else if (gen.RightToLeft) {
            ReportRunnerSteps().ReportPreview(single, composite);
        } else {
            ShowReportAsPDF(Run, single, composite, QString());
        }
        break;
    }
    case TkReportGenerator::rtExcel:
    case TkReportGenerator::rtWord:
        // Office reports are files here: printed as files or opened with the desktop's program.
        if (mode == 4) {
            a.ReportFileName = gen.FGeneratedFileName;
        } else if (!gen.FGeneratedFileName.isEmpty() && QFile::exists(gen.FGeneratedFileName)) {
            if (mode == 2)
                ksDM->PrintFiles({gen.FGeneratedFileName}, QString(), nullptr);
            else
                OpenWithDesktop(gen.FGeneratedFileName);
        }
        break;
    // The name goes back to the caller in every print mode, also when the file is opened as well.
    case TkReportGenerator::rtFile:
        a.ReportFileName = gen.FGeneratedFileName;
        if ((mode == 1 || mode == 2) && !gen.FGeneratedFileName.isEmpty())
            OpenRunnerPdf(Run, gen.FGeneratedFileName);
        break;
    // The other kinds, labels among them, need no output step here.
    default:
        break;
    }
}

// The filter-dependent print fields the server gives for the report (purpose 8), merged into the
// generator's print processor: a field already there gets the reply's values, any other is appended.
void FetchFilterPrintFields(TRunReportArgs &a, TkReportGenerator &gen, TXMLDocument &requestDoc, int PrintMode)
{
    TksDM &dm = *ksDM;
    // The session's one work request is reused for this call, which overwrites what it held.
    // RunReport has copied the caller's request by then, and the filters are cleared so that just
    // this run's are sent.
    dm.SetToWorkRequest(34, a.ViewId, -1);
    IXMLBody body = dm.WorkRequest.Body();
    body.FilterValues().Clear();
    for (const PCustomFilterInfo *f : *a.FilterList) {
        const IXMLFilterValues v = body.FilterValues().Add();
        v.Set_AndRelation(true);
        // The flag comes as text: "1" and "true" in any case mean negated, so "TRUE" counts, while
        // "0" or an empty text does not.
        v.Set_Negation(f->Negation == QLatin1String("1") || f->Negation.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
        v.Set_ksViewId(a.ViewId);
        v.Set_FieldName(f->FieldName);
        v.Set_Value(f->FValue);
        v.Set_NonconvertedValue(QString());
        v.Set_HasNewValue(false);
        v.Set_OnForeignTable(false);
        v.Set_FilterPurpose(1);
        v.Set_FilterType(1);
    }
    const IXMLPrintProcessor pp = body.PrintProcessor();
    pp.Set_ksReportId(a.ReportId);
    pp.Set_PrintMode(PrintMode);
    pp.Set_ReportPurpose(8);
    pp.Set_Language(a.Language);
    // If the request fails, the print processor stays as it was and the report is generated
    // without these fields.
    if (!dm.DoServerRequest(dm.WorkRequest))
        return;
    // A run without a request of its own gets an empty one, kept in RunReport's requestDoc. That
    // document must outlive the generator, which goes on reading these nodes.
    if (gen.PrintProcessor.IsNull()) {
        IXMLRequest own = dm.GetNullRequest(requestDoc);
        gen.PrintProcessor = own.Body().PrintProcessor();
        gen.TransposeFields = own.Body().TransposeFields();
    }
    const IXMLPrintFieldList reply = dm.WorkRequest.Body().PrintProcessor().PrintField();
    const IXMLPrintFieldList mine = gen.PrintProcessor.PrintField();
    for (int i = 0; i < reply.Count(); ++i) {
        const IXMLPrintField r = reply[i];
        IXMLPrintField target;
        // The search stops at the first field with the same name, and names are compared with
        // regard to case.
        for (int j = 0; j < mine.Count() && target.IsNull(); ++j)
            if (mine[j].FieldName() == r.FieldName())
                target = mine[j];
        if (target.IsNull()) {
            target = mine.Add();
            target.Set_FieldName(r.FieldName());
            target.Set_FieldAlias(r.FieldAlias());
            target.Set_DataType(r.DataType());
        }
        // The reply's values replace the old ones instead of joining them: a field with A and B
        // that gets C ends with C alone. A field that was there already keeps its alias and data
        // type.
        target.Value().Clear();
        for (int v = 0; v < r.Value().Count(); ++v)
            target.Value().Add(r.Value()[v]);
    }
}

} // namespace

// ---- PDF documents of report pages ----------------------------------------------------------------------

void TPDFDocument::Abort()
{
    pages.clear();
    printing = false;
}

void TPDFDocument::BeginDoc()
{
    // The document starts with one empty slot, so the first page needs no NewPage and PlayPage has
    // a last slot to fill while printing is on.
    pages.assign(1, nullptr);
    printing = true;
    written = false;
}

void TPDFDocument::NewPage()
{
    if (printing)
        pages.push_back(nullptr);
}

void TPDFDocument::PlayPage(const TQRPreparedPage &Page)
{
    // Keeps the address of the page, not a copy, so the page must live until EndDoc has written
    // the file. A second call without NewPage in between replaces the page in the slot.
    if (printing)
        pages.back() = &Page;
}

bool TPDFDocument::EndDoc()
{
    if (!printing)
        return false;
    printing = false;
    // Slots that no page filled are dropped: page, empty, page gives a PDF of two pages. If
    // nothing is left, no file is written and the result is false.
    std::vector<const TQRPreparedPage *> played;
    for (const TQRPreparedPage *p : pages)
        if (p)
            played.push_back(p);
    written = !played.empty() && QRPages::WritePdf(played, FileName, Title);
    return written;
}

bool AppendPrinterPagesToPDF(TPDFDocument &Document, const TQRPrinterPages *Printer)
{
    if (!Printer)
        return false;
    // NewPage is called between pages alone, so three pages take two calls. The first page goes
    // into the slot that BeginDoc or the caller has opened.
    for (size_t i = 0; i < Printer->size(); ++i) {
        if (i > 0)
            Document.NewPage();
        Document.PlayPage((*Printer)[i]);
    }
    return true;
}

void PrinterPagesToPDF(TPDFDocument &Document, const TQRPrinterPages *Printer)
{
    // Without pages to read the document is left untouched, so what Written() says then comes from
    // before this call.
    if (!Printer)
        return;
    Document.Abort();
    Document.OnePass = true;
    Document.EMFRedraw = true;
    Document.Resolution = ScreenResolution();
    Document.BeginDoc();
    AppendPrinterPagesToPDF(Document, Printer);
    Document.EndDoc();
}

void CompositeReportToPDF(TPDFDocument &Document, TQRCompositeReport *CompositeReport)
{
    if (!CompositeReport)
        return;
    Document.Abort();
    Document.OnePass = true;
    Document.Resolution = ScreenResolution();
    // Preparing comes first because the loop reads each member's finished pages.
    CompositeReport->Prepare();
    Document.BeginDoc();
    const TQRPrinterPages *previous = nullptr;
    bool any = false;
    // Members with the lists A, A and B give the pages of A once, then those of B. A member whose
    // list is empty still counts for the next NewPage, but the empty slot this leaves is dropped
    // by EndDoc.
    for (TQuickRep *member : CompositeReport->Reports) {
        const TQRPrinterPages *printer = member ? &member->Pages() : nullptr;
        // Members that share a printer hold the same pages: they are written once.
        if (!printer || printer == previous)
            continue;
        if (any)
            Document.NewPage();
        AppendPrinterPagesToPDF(Document, printer);
        any = true;
        previous = printer;
    }
    Document.EndDoc();
}

void QuickRepToPDF(TPDFDocument &Document, TQuickRep *Report)
{
    if (!Report)
        return;
    // Pages() is read right after this, so the pages have to be made first.
    Report->Prepare();
    PrinterPagesToPDF(Document, &Report->Pages());
}

// ---- the preview watermark ---------------------------------------------------------------------------------

bool StampPreviewPDF(const QString &FileName)
{
    // The result says whether the preview may be shown, not whether a stamp was made. If the PDF
    // library cannot be loaded or the file has no readable page, a report without a watermark
    // still gives true and one that needs it gives false.
    const bool needed = RunnerNeedsWatermark();
    if (!EnsurePdfKitLibrary())
        return !needed;
    if (PdfPostProcess::PageCount(FileName) < 1)
        return !needed;
    if (!needed)
        return true;
    // The picture is stored as the variable's picture, or as (packed) Base64 in its picture or its value.
    QImage picture;
    if (TClientDataSet *variables = ksDM->ksVariableCDS.get(); variables && variables->Active()) {
        TClientDataSetRecords records(variables);
        if (LocateVariable(QStringLiteral("VodniZigPredogled"), &records)) {
            const TField *image = variables->FindField(QStringLiteral("ImageValue"));
            if (image && !image->IsNull())
                picture = PdfPostProcess::DecodeCappedImage(image->AsBytes());
            // The raw picture has been tried by now. The Base64 text of ImageValue comes next,
            // then that of FValue, and the first one that decodes ends the search.
            for (const char *field : {"ImageValue", "FValue"}) {
                if (!picture.isNull())
                    break;
                QByteArray bytes;
                UnpackBase64ToStream(MetaText(variables, field), bytes);
                picture = PdfPostProcess::DecodeCappedImage(bytes);
            }
        }
    }
    // With no such variable, or none of its forms readable, the result is false and OpenRunnerPdf
    // shows its error instead of the preview.
    if (picture.isNull())
        return false;
    return PdfPostProcess::StampPicture(FileName, picture);
}

// A plain text search, with regard to case, in the current report's summary. RunReport uses it to
// spare the extra server request for reports that do not refer to filters.
bool SummaryHasFilterMarker() { return RunnerReportField("RT_Summary_Plain").contains(QLatin1String("filter:[")); }

// ---- the runs ------------------------------------------------------------------------------------------------

void GiveGeneratorSessionData(TkReportGenerator &Generator, TksDM &Dm)
{
    // The generator gets plain pointers, while the data sets stay owned by Dm. It must therefore
    // be gone before Dm replaces or frees them.
    Generator.ksVariableCDS = Dm.ksVariableCDS.get();
    Generator.ksLayoutCDS = Dm.ksLayoutCDS.get();
    Generator.ksReportCDS = Dm.ksReportCDS.get();
    Generator.ksViewCDS = Dm.ksViewCDS.get();
    Generator.ksViewSpecCDS = Dm.ksViewSpecCDS.get();
    Generator.ksSfkCDS = Dm.ksSfkCDS.get();
    Generator.keEmployeeId = Dm.keEmployeeId;
    Generator.UserName = Dm.UserName;
    Generator.UserInitials = Dm.UserInitials;
    Generator.UserInitialsLF = Dm.UserInitialsLF;
    Generator.UserLongName = Dm.UserLongName;
    Generator.UserUserName = Dm.UserName;
    Generator.FullUserLongName = Dm.FullUserLongName;
    Generator.SQLDatabaseName = Dm.SQLDatabaseName;
    Generator.UserEMAIL = Dm.UserEMail;
    Generator.UserPHONE = Dm.UserPhone;
    // The folder names are joined straight on, so this path has to end with a separator.
    const QString data = Dm.GetClientDataLocalAppDataPath();
    Generator.NiceLabel_OutputFilePath = data + QStringLiteral("Nicelabel/");
    Generator.Excel_OutputFilePath = data + QStringLiteral("Excel/");
    Generator.Word_OutputFilePath = data + QStringLiteral("Word/");
    Generator.PDF_OutputFilePath = data + QStringLiteral("PDF/");
    Generator.DebugMode = Dm.DebugMode;
    Generator.DebugLogPath = data + QStringLiteral("Log/");
}

// Carries out one run from the report's definition to its output. Early exits, such as an unknown
// report or a cancelled printer dialog, leave a.ReportFileName as the caller gave it.
void RunReport(TRunReportArgs &a)
{
    TksDM &dm = *ksDM;
    TClientDataSet *reports = dm.ksReportCDS.get();
    // Besides testing that the report exists, this puts the table on its row, from which the field
    // reads below take their values.
    if (!reports || !reports->Active() ||
        !LocateReport(reports, a.ReportId, a.DMx_Print, a.ClientDataSet, a.GroupBy, a.Language))
        return;
    // The last three letters decide, in any case: "box.lbl" is a label. Labels run in print mode 2
    // alone, and they skip the choice of printer below.
    const bool label = RunnerReportField("TemplateFileName").right(3).toUpper() == QLatin1String("LBL");
    if (label && a.PrintMode != 2)
        return;
    int printerIndex = 0, bin = 0, copies = 1;
    QString printLandscape = a.Print_Landscape;
    if (a.PrintMode == 2 && !label) {
        // A printer given by the caller brings its copies and bin along and no dialog appears. The
        // value -1 means that the user is asked.
        if (a.PrinterIndex != -1) {
            copies = a.Copies;
            printerIndex = a.PrinterIndex;
            if (a.UserBinCode != -1)
                bin = a.UserBinCode;
        } else {
            const QString code = RunnerReportField("Code");
            // For a screen print with one of the default reports, the paper's orientation comes
            // from the view, with the user's layout merged in. Other reports take it from their
            // own definition.
            const bool byView = a.DMx_Print &&
                                (code.contains(JoinWithUnderscore(QStringLiteral("DEFAULT_REPORT"), a.Language)) ||
                                 code.contains(JoinWithUnderscore(QStringLiteral("DEFAULT_REPORT_RV"), a.Language)));
            if (byView) {
                int sp = -1, sp1 = -1;
                if (a.LayoutId != -1) {
                    sp = MergeLayoutIntoViewSpec(a.LayoutId, dm.ksViewSpecCDS.get(), dm.ksLayoutCDS.get());
                    sp1 = MergeLayoutIntoView(a.LayoutId, dm.ksViewCDS.get(), dm.ksLayoutCDS.get());
                }
                // The layout is merged into the shared view tables just to read the orientation.
                // The guard takes it out at the end of this block, before the printer dialog
                // opens, and also if something throws.
                const auto revert = ScopeGuard([&] {
                    if (a.LayoutId != -1) {
                        RevertViewSpecLayout(dm.ksViewSpecCDS.get(), sp);
                        RevertViewLayout(dm.ksViewCDS.get(), sp1);
                    }
                });
                // An orientation given by the caller wins, and the view is asked when there is
                // none. The value found is also passed on to the generator.
                if (printLandscape.isEmpty() && dm.LocateView(a.ViewId, false))
                    printLandscape = MetaText(dm.ksViewCDS.get(), "Print_Landscape");
                dm.PrinterSettings_Landscape = printLandscape == QLatin1String("1");
            } else {
                dm.PrinterSettings_Landscape = RunnerReportField("Landscape") == QLatin1String("1");
            }
            // The text "3" gives 3 copies; an empty or unreadable text gives 1, and "0" is raised
            // to 1.
            copies = std::max(1, StrToIntDef(RunnerReportField("NoOfCopies").trimmed(), 1));
            bin = a.UserBinCode;
            const int reportId = MetaNumber(reports, "ksReportId", a.ReportId);
            const int chosen = dm.kPrinterDialog(copies, bin, reportId, false);
            if (chosen == -1)
                return;
            printerIndex = chosen;
            // The dialog may have moved the report table.
            LocateReport(reports, a.ReportId, a.DMx_Print, a.ClientDataSet, a.GroupBy, a.Language);
        }
    }
    // A missing font is just reported, and the run goes on.
    if (RunnerReportField("ReportType") == QLatin1String("7") &&
        !ReportRunnerSteps().ScreenFonts().contains(QStringLiteral("OCR-A BT")))
        ShowInfoBox(QStringLiteral("OCR font (OCR-A BT) is not installed."));
    // From here on mode counts, not a.PrintMode. A print in mode 2 with "3" in
    // DirectPrintUnavailable becomes a preview in mode 1, unless the caller set the flag to ignore
    // this.
    int mode = a.PrintMode;
    if (!a.IgnoreDirectPrintUnavailable && RunnerNeedsWatermark() && mode == 2)
        mode = 1;

    auto generator = std::make_unique<TkReportGenerator>(&dm);
    TXMLDocument requestDoc;
    TWaitMessage *wait = nullptr;
    // The order matters: the generator reads requestDoc and holds the wait window, so it is
    // released first and the window closed after it. The guard is declared after requestDoc and so
    // runs before that document is destroyed. It captures by reference because the window is
    // opened later.
    const auto release = ScopeGuard([&] {
        if (generator)
            generator->ReleaseReport(generator->FReportType == TkReportGenerator::rtLabel || mode == 2 || mode == 4);
        generator.reset();
        CloseWaitMessage(wait, nullptr);
        SetDefaultCursor();
    });
    wait = OpenWaitMessage(dm.DoLocalize(569, QStringLiteral("Pripravljanje poročila...")), nullptr);
    // The report's pages are made and written in steps that keep the windows painted and can be cancelled.
    const TLongJobWait steps(wait, dm.DoLocalize(kWaitCancelTextId, QStringLiteral("Prekliči")));
    TkReportGenerator &gen = *generator;
    gen.CallFromClient = true;
    gen.kuaSessionId = dm.kuaSessionId;
    gen.ApplicationId = dm.ApplicationId;
    gen.DocumentData = a.DocumentData;
    gen.DSSelectedRows = a.DSSelectedRows;
    gen.PrIndex = printerIndex;
    gen.UserBinCode = bin;
    gen.ksViewId = a.ViewId;
    gen.ksLayoutId = a.LayoutId;
    gen.ksReportId = a.ReportId;
    gen.Report_Language = a.Language;
    gen.DefaultTotalColumnCaption = dm.DoLocalize(1145, QStringLiteral("Skupaj"));
    gen.DefaultSubTotalColumnsCaptions = dm.DoLocalize(1146, QStringLiteral("Skupaj"));
    gen.PrintMode = mode;
    gen.Print_Landscape = printLandscape;
    gen.DMx_Print = a.DMx_Print;
    gen.ClientDataSet = a.ClientDataSet;
    gen.OnSend = [](QObject *Sender) { ksDM->OnSend(Sender); };
    gen.Filters = a.Filters;
    gen.FGroupBy = a.GroupBy;
    gen.FSum = a.Sum;

    // The request that asks for the report, copied so that the generator reads it whatever the caller does.
    const TXMLNode requestRoot = !a.PrintProcessor.IsNull()        ? a.PrintProcessor.ParentNode().ParentNode()
                                 : !a.TransposeFields.Parent().IsNull() ? a.TransposeFields.Parent().ParentNode()
                                                                       : TXMLNode();
    if (!requestRoot.IsNull()) {
        // Copying through XML text cuts the tie to the caller's nodes. RunScreenReport passes
        // nodes of the session's work request, which FetchFilterPrintFields overwrites further
        // down.
        requestDoc.LoadFromXML(requestRoot.XML());
        IXMLRequest request = GetRequest(requestDoc);
        gen.PrintProcessor = request.Body().PrintProcessor();
        gen.TransposeFields = request.Body().TransposeFields();
    }
    if (a.FilterList) {
        for (const PCustomFilterInfo *f : *a.FilterList) {
            gen.FilterDisplayTexts << f->FieldName + QLatin1Char('=') +
                                              dm.GetFilterCaption(f->FilterValueType, f->ExecutedDisplayText);
            // A filter with several values also gets a numbered line for each: a field City with
            // "Rome;Oslo" adds "City[0]=Rome" and "City[1]=Oslo" after its "City=" line.
            if (f->ExecutedDisplayText.contains(QLatin1Char(';'))) {
                const QStringList parts = f->ExecutedDisplayText.split(QLatin1Char(';'));
                for (int i = 0; i < parts.size(); ++i)
                    gen.FilterDisplayTexts << f->FieldName + QLatin1Char('[') + QString::number(i) + QStringLiteral("]=") +
                                                      parts[i];
            }
        }
        // Has to come after the request was copied, since the reply is merged into the generator's
        // print processor.
        if (a.DMx_Print && SummaryHasFilterMarker())
            FetchFilterPrintFields(a, gen, requestDoc, mode);
    }

    GiveGeneratorSessionData(gen, dm);
    gen.ksReportCDS = reports;
    // OpenRunnerPdf hides the wait window through this pointer before it opens a file.
    gen.WinControl = wait;
    gen.RVXMLFileName = a.RVXMLFileName;
    gen.DisabledPrintSections = a.DisabledPrintSections;

    const QString reportType = RunnerReportField("ReportType");
    if (reportType == QLatin1String("9")) {
        ShowErrorBox(QStringLiteral("This type of report is not supported on client."));
        return;
    }
    if (a.RVXMLFileName.isEmpty() && reportType == QLatin1String("8") &&
        RunnerReportField("DirectPrintUnavailable") == QLatin1String("4"))
        gen.ExportRVXMLToFile = true;
    gen.ClientTitle = a.ClientTitle;
    // The hook runs last, when the generator is filled, so what it sets is what GenerateReport
    // sees.
    if (ReportRunnerSteps().PrepareGenerator)
        ReportRunnerSteps().PrepareGenerator(gen);
    gen.GenerateReport();
    // The builders may have moved the report table: the output follows the run's own definition.
    LocateReport(reports, a.ReportId, a.DMx_Print, a.ClientDataSet, a.GroupBy, a.Language);
    // Mailing does not pass through OpenRunnerPdf, which hides the window for the other outputs,
    // so it is hidden here.
    if (mode == 5 && wait)
        wait->hide();
    TReportRun run{a, gen, mode, copies};
    FinishReport(run);
}

void RunReportById(int ViewId, int ReportId, int PrintMode, TClientDataSet *ClientDataSet, const QString &Language,
                   QString &ReportFileName, const IXMLTransposeFieldsList &TransposeFields,
                   const IXMLPrintProcessor &PrintProcessor, int Copies, int PrinterIndex, int UserBinCode,
                   const QList<PCustomFilterInfo *> *FilterList, const QString &DocumentData,
                   bool IgnoreDirectPrintUnavailable)
{
    TRunReportArgs a;
    a.ViewId = ViewId;
    // The value -1 means that no layout is merged into the view.
    a.LayoutId = -1;
    a.ReportId = ReportId;
    a.PrintMode = PrintMode;
    a.ClientDataSet = ClientDataSet;
    a.Language = Language;
    a.ReportFileName = ReportFileName;
    a.TransposeFields = TransposeFields;
    a.PrintProcessor = PrintProcessor;
    a.FilterList = FilterList;
    a.Copies = Copies;
    a.PrinterIndex = PrinterIndex;
    a.UserBinCode = UserBinCode;
    a.DocumentData = DocumentData;
    a.IgnoreDirectPrintUnavailable = IgnoreDirectPrintUnavailable;
    // Hands the name back on every way out, also when RunReport throws. As the record starts with
    // the caller's own value, a run that makes no file leaves it unchanged.
    const auto out = ScopeGuard([&] { ReportFileName = a.ReportFileName; });
    RunReport(a);
}

void RunScreenReport(int MasterViewId, int MasterLayoutId, int DetailViewId, int DetailLayoutId, int ReportId,
                     int PrintMode, TClientDataSet *MasterDataSet, TClientDataSet *DetailDataSet,
                     const QString &Filters, const QStringList &GroupBy, const QStringList &Sum,
                     const QList<PCustomFilterInfo *> *FilterList, int ProgramModuleId, const QString &Language,
                     QString &ReportFileName, const QString &DSSelectedRows, const QString &DocumentData,
                     const QString &Print_Landscape, const QString &ClientTitle)
{
    Q_UNUSED(DetailViewId)
    Q_UNUSED(DetailLayoutId)
    Q_UNUSED(DetailDataSet)
    Q_UNUSED(ProgramModuleId)
    TRunReportArgs a;
    a.ViewId = MasterViewId;
    a.LayoutId = MasterLayoutId;
    a.ReportId = ReportId;
    a.PrintMode = PrintMode;
    // Marks a print from a screen, which lets RunReport take the orientation from the view and
    // fetch filter fields for the summary.
    a.DMx_Print = true;
    a.ClientDataSet = MasterDataSet;
    a.Filters = Filters;
    a.GroupBy = GroupBy;
    a.Sum = Sum;
    a.Language = Language;
    a.ReportFileName = ReportFileName;
    // The print processor and the transposed fields come from the session's work request, so the
    // caller must have filled it for this report beforehand.
    const IXMLBody body = ksDM->WorkRequest.Body();
    a.TransposeFields = body.TransposeFields();
    a.PrintProcessor = body.PrintProcessor();
    a.FilterList = FilterList;
    a.Copies = 1;
    // With no printer given, print mode 2 opens the printer dialog. The copies then start from the
    // report's NoOfCopies, and the 1 set above is not read.
    a.PrinterIndex = -1;
    a.UserBinCode = -1;
    a.DSSelectedRows = DSSelectedRows;
    a.DocumentData = DocumentData;
    a.Print_Landscape = Print_Landscape;
    a.ClientTitle = ClientTitle;
    const auto out = ScopeGuard([&] { ReportFileName = a.ReportFileName; });
    RunReport(a);
}

namespace {

// The server's print requests carry what RunReport needs in the helpers' request shape.
QString RunFromServerRequest(const TRunReportRequest &r)
{
    TRunReportArgs a;
    a.ViewId = r.ksViewId;
    a.ReportId = r.ksReportId;
    a.PrintMode = r.PrintMode;
    a.Language = r.Language;
    a.TransposeFields = r.TransposeFields;
    a.PrintProcessor = r.PrintProcessor;
    a.FilterList = r.Filters;
    a.Copies = r.Copies;
    a.PrinterIndex = r.PrinterIndex;
    a.UserBinCode = r.PaperBin;
    a.DocumentData = r.DocData;
    a.RVXMLFileName = r.RVXMLFileName;
    a.DisabledPrintSections = r.DisabledPrintSections;
    // A forced direct print stays in mode 2 even for a report that would otherwise be turned into
    // a watermarked preview.
    a.IgnoreDirectPrintUnavailable = r.ForceDirectPrint;
    RunReport(a);
    return a.ReportFileName;
}

} // namespace

void InstallReportRunner()
{
    // A runner set already (a test's) stays.
    if (!ReportRunner().RunReport)
        ReportRunner().RunReport = RunFromServerRequest;
    // Both entries share one function, because the request record already says which report is
    // meant.
    if (!ReportRunner().RunReportById)
        ReportRunner().RunReportById = RunFromServerRequest;
}

TReportRunnerSteps &ReportRunnerSteps()
{
    // Built on the first call and kept for the life of the program. It is returned by reference,
    // so a step that is replaced stays replaced for all later runs.
    static TReportRunnerSteps steps = [] {
        TReportRunnerSteps s;
        // True means that the file is gone, so removing one that never existed counts as success.
        s.RemoveFile = [](const QString &f) { return QFile::remove(f) || !QFile::exists(f); };
        s.ScreenFonts = [] {
            // Form fonts may be installed under another name and reached through the font configuration.
            QStringList families = QFontDatabase::families();
            if (!families.contains(QStringLiteral("OCR-A BT")) && QFontDatabase::hasFamily(QStringLiteral("OCR-A BT")))
                families << QStringLiteral("OCR-A BT");
            return families;
        };
        s.ComposeMail = [](const QString &to, const QString &subject, const QString &body, const QStringList *files) {
            ::ComposeMail(to, subject, body, files, QString(), QString());
        };
        // An empty result, with no program registered for PDF files, makes OpenRunnerPdf use the
        // own preview.
        s.PdfProgram = [] { return ShellOpenExecutable(QStringLiteral(".pdf")); };
        // The page printing is looked up when the preview opens, not when this step is set up, so
        // it belongs to the report being shown.
        s.OwnPdfPreview = [](const QString &FileName, bool PrintEnabled) {
            ShowOwnPdfPreview(FileName, PrintEnabled, PreviewedReportPages());
        };
        s.ReportPreview = [](TQuickRep *Report, TQRCompositeReport *Composite) {
            if (Report && Report->Prepare())
                Report->Preview(DialogOwnerForm());
            else if (Composite && Composite->Prepare())
                Composite->Preview(DialogOwnerForm());
        };
        return s;
    }();
    return steps;
}

TReportPagesPrinting ReportPagesPrinting(TQuickRep *Report, TQRCompositeReport *Composite)
{
    if (!Report && !Composite)
        return nullptr;
    // Holds plain pointers, so it may be called just while the generator still has the report. It
    // does not prepare the report again: the pages were made when the PDF was written.
    return [Report, Composite](QPrinter &printer, int copies, int bin, int duplex) {
        TQRPrinterSettings &settings = Report ? Report->PrinterSettings : Composite->PrinterSettings;
        settings.PrinterName = printer.printerName();
        settings.Copies = std::max(1, copies);
        // A negative bin or duplex value means no choice and keeps the report's own setting.
        // Unlike in PrintReportPages, bin 0 is taken as a choice here.
        if (bin >= 0)
            settings.PaperSource = bin;
        if (duplex >= 0)
            settings.Duplex = duplex;
        return Report ? Report->Print(printer) : Composite->Print(printer);
    };
}

// Shows the PDF in a modal window and returns once it is closed. That wait keeps the report behind
// Print alive for as long as its print button can be used.
void ShowOwnPdfPreview(const QString &FileName, bool PrintEnabled, const TReportPagesPrinting &Print)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(ksDM->DoLocalize(-1, QStringLiteral("Datoteke \"%s1%\" ni mogoče odpreti."), {FileName}));
    // On the heap: a program that ends while the preview is shown takes it with its main window.
    QPointer<TPDFPreviewFrm> form = new TPDFPreviewFrm(DialogOwnerForm());
    // If the owner has already destroyed the form, the QPointer is null and the delete does
    // nothing; otherwise the form is freed here, also after an exception.
    const auto drop = ScopeGuard([&form] { delete form.data(); });
    form->LoadData(QString::fromLatin1(file.readAll().toBase64()), PrintEnabled);
    form->pdfViewer->PrintSource = Print;
    form->setWindowState(Qt::WindowMaximized);
    Dialogs().ExecModalForm(form);
}

// Finds a free path for the report's PDF in the session's temporary folder, clearing away an
// earlier file of the same title where that is possible.
QString ReportPdfPath(const QString &Title)
{
    const QString title = RunnerFileTitle(Title);
    const QString folder = ksDM->SessionTempFolder();
    const auto &remove = ReportRunnerSteps().RemoveFile;
    QString path = folder + title + QStringLiteral(".pdf");
    if (QFile::exists(path))
        remove(path);
    // A file that cannot be removed, perhaps because a viewer holds it, leads to the next name:
    // "Sales.pdf", then "Sales_1.pdf", up to "Sales_9.pdf". The loop ends at the first name that
    // is free.
    for (int tried = 1; QFile::exists(path) && tried < 10; ++tried) {
        path = folder + title + QLatin1Char('_') + QString::number(tried) + QStringLiteral(".pdf");
        if (QFile::exists(path))
            remove(path);
    }
    // An empty path means that all ten names are still taken; ShowReportAsPDF then writes nothing.
    return QFile::exists(path) ? QString() : path;
}
