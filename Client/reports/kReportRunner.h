#pragma once

#include "Client/helpers/Request.h"
#include "Platform/report/QRPages.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class PCustomFilterInfo;
class QPrinter;
class TClientDataSet;
class TkReportGenerator;
class TksDM;
class TQRCompositeReport;
class TQuickRep;

// The report runner: one report definition run from start to end (printer, generator, output), and
// report pages turned into PDF files. Print modes: 1 preview, 2 print, 4 the file's name back to the
// caller, 5 e-mail, 6 the PDF opened without the preview watermark.

// RunReport's parameters, in the order callers give them.
struct TRunReportArgs
{
    int ViewId = -1;
    int LayoutId = -1;
    int ReportId = -1;
    int PrintMode = 1;
    bool DMx_Print = false;
    TClientDataSet *ClientDataSet = nullptr;
    QString Filters;
    QStringList GroupBy;
    QStringList Sum;
    QString Language;
    // In and out: the produced file in print modes 4 and 5.
    QString ReportFileName;
    IXMLTransposeFieldsList TransposeFields;
    IXMLPrintProcessor PrintProcessor;
    const QList<PCustomFilterInfo *> *FilterList = nullptr;
    int Copies = 1;
    int PrinterIndex = -1;
    QString DSSelectedRows;
    int UserBinCode = -1;
    QString DocumentData;
    QString RVXMLFileName;
    QString DisabledPrintSections;
    QString Print_Landscape;
    bool IgnoreDirectPrintUnavailable = false;
    QString ClientTitle;
};

void RunReport(TRunReportArgs &Args);
// What every generator takes from the session: the cached metadata tables (the report definitions
// included), the user's data, the output folders under the client data folder and the debug mode.
void GiveGeneratorSessionData(TkReportGenerator &Generator, TksDM &Dm);
void RunReportById(int ViewId, int ReportId, int PrintMode, TClientDataSet *ClientDataSet, const QString &Language,
                   QString &ReportFileName, const IXMLTransposeFieldsList &TransposeFields,
                   const IXMLPrintProcessor &PrintProcessor, int Copies, int PrinterIndex, int UserBinCode,
                   const QList<PCustomFilterInfo *> *FilterList, const QString &DocumentData,
                   bool IgnoreDirectPrintUnavailable);
// A screen's report: the master view, layout and data set with the data module's work request; the
// detail level and the program module are accepted and not used.
void RunScreenReport(int MasterViewId, int MasterLayoutId, int DetailViewId, int DetailLayoutId, int ReportId,
                     int PrintMode, TClientDataSet *MasterDataSet, TClientDataSet *DetailDataSet,
                     const QString &Filters, const QStringList &GroupBy, const QStringList &Sum,
                     const QList<PCustomFilterInfo *> *FilterList, int ProgramModuleId, const QString &Language,
                     QString &ReportFileName, const QString &DSSelectedRows, const QString &DocumentData,
                     const QString &Print_Landscape, const QString &ClientTitle);
// Sets the helpers' ReportRunner() to the runner, so the server's print requests run it.
void InstallReportRunner();

// The prepared pages of one report: what the report's printer holds after it was prepared.
using TQRPrinterPages = std::vector<TQRPreparedPage>;

// A PDF file written from report pages: pages go in between BeginDoc and EndDoc, which writes the file,
// each PDF page sized from its report page.
class TPDFDocument
{
public:
    QString FileName, Title;
    bool OnePass = false, EMFRedraw = false;
    int Resolution = 96;

    void Abort();
    void BeginDoc();
    void NewPage();
    // Plays the page onto the current PDF page.
    void PlayPage(const TQRPreparedPage &Page);
    // Writes the file; false when it could not be written.
    bool EndDoc();
    bool Printing() const { return printing; }
    int PageCount() const { return int(pages.size()); }
    bool Written() const { return written; }

private:
    std::vector<const TQRPreparedPage *> pages;
    bool printing = false, written = false;
};

void PrinterPagesToPDF(TPDFDocument &Document, const TQRPrinterPages *Printer);
bool AppendPrinterPagesToPDF(TPDFDocument &Document, const TQRPrinterPages *Printer);
void CompositeReportToPDF(TPDFDocument &Document, TQRCompositeReport *CompositeReport);
void QuickRepToPDF(TPDFDocument &Document, TQuickRep *Report);

// Stamps the preview watermark (the picture of the variable VodniZigPredogled) over every page when the
// current report definition's DirectPrintUnavailable is "2" or "3". False only when the watermark was
// needed and could not be drawn: such a file must not be shown.
bool StampPreviewPDF(const QString &FileName);
// The current report definition's RT_Summary_Plain contains "filter:[".
bool SummaryHasFilterMarker();

// A free file in the session's temporary folder named after the report's title (a title that is no file name
// becomes "Report"; an older file of that name is removed first, else a number is added); empty when none is
// free.
QString ReportPdfPath(const QString &Title);
// Prints the pages a previewed PDF was written from on the prepared printer: copies, bin and duplex (-1: the
// printer's own); false when the printer does not take the job.
using TReportPagesPrinting = std::function<bool(QPrinter &Printer, int Copies, int Bin, int Duplex)>;
// A report's pages printed as they were drawn: vectors and text, the job named after the report.
TReportPagesPrinting ReportPagesPrinting(TQuickRep *Report, TQRCompositeReport *Composite);
// The program's own PDF window on the file; its print button prints through Print when given, else the PDF's
// pages as pictures.
void ShowOwnPdfPreview(const QString &FileName, bool PrintEnabled, const TReportPagesPrinting &Print);

// What a run reaches outside the program, and how tests replace it.
struct TReportRunnerSteps
{
    // Called on each new generator before it builds (tests give it scripted builders).
    std::function<void(TkReportGenerator &Generator)> PrepareGenerator;
    // Deletes a file; false when it is still there.
    std::function<bool(const QString &FileName)> RemoveFile;
    // The screen's font families.
    std::function<QStringList()> ScreenFonts;
    std::function<void(const QString &Recipient, const QString &Subject, const QString &Body,
                       const QStringList *Attachments)>
            ComposeMail;
    // The desktop's program for PDF files; empty when there is none.
    std::function<QString()> PdfProgram;
    // The program's own PDF window, used when the desktop has no program for PDF files.
    std::function<void(const QString &FileName, bool PrintEnabled)> OwnPdfPreview;
    // The right-to-left preview of report pages.
    std::function<void(TQuickRep *Report, TQRCompositeReport *Composite)> ReportPreview;
};
TReportRunnerSteps &ReportRunnerSteps();
