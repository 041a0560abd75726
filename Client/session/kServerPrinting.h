#pragma once

#include "Client/helpers/Request.h"

#include <QList>
#include <QString>

#include <functional>

// The server's print requests: a report definition printed or previewed for one record (request 34),
// a stored rich-text document printed with the report and view of its document version (152, then 34),
// and a text handed to the server (167). The report runner itself belongs to the report subsystem,
// which sets ReportRunner(); until then a run tells the user it is not available and produces nothing.

struct TRunReportRequest
{
    int ksViewId = -1;
    int ksReportId = -1;
    int PrintMode = 1; // 1 preview, 2 print, 4 a produced file
    bool ForceDirectPrint = false;
    int PaperBin = -1;
    int PrinterIndex = -1;
    int Copies = 1;
    IXMLPrintProcessor PrintProcessor;
    IXMLTransposeFieldsList TransposeFields; // RunReport only
    QString RVXMLFileName;                   // RunReport only
    QString DisabledPrintSections;           // RunReport only: "Section=1;..."
    QString Language;
    // The document data of a produced file and the grid's filters (a report of the grid's rows).
    QString DocData;
    const QList<class PCustomFilterInfo *> *Filters = nullptr;
};

struct TReportRunner
{
    // Each gives the runner's result text (the produced file's name where there is one).
    std::function<QString(const TRunReportRequest &)> RunReport;
    std::function<QString(const TRunReportRequest &)> RunReportById;
};
TReportRunner &ReportRunner();
QString RunReport(const TRunReportRequest &Request);
QString RunReportById(const TRunReportRequest &Request);

// Params: lines name=value. The printer index used (0 for a preview), -1 when nothing was printed.
int PrintServerReport(int ksReportId, int ksViewId, int RecordId, bool AlwaysAskPrinter, int PrinterIndex,
                      bool Preview, const QString &Params);
// DocVersionId -1 reads it from the file. The produced file's name, empty unless the runner made one.
QString PrintRvxmlDocument(int ReportPurpose, int DocVersionId, const QString &FileName, int PrintMode,
                           int PrinterIndex);
void AppendPrintSection(QString &Sections, const QString &Section);
// The sections of an rvxml report by their index: the section's element, the report definition's field
// that says the report has it, the field that marks it printed, and the caption it is chosen by.
struct TRvxmlSection
{
    const char *Section, *ReportField, *Flag, *Caption;
};
constexpr int kRvxmlSectionCount = 8;
extern const TRvxmlSection kRvxmlSections[kRvxmlSectionCount];
bool IsRvxmlFile(const QString &FileName);
bool SendClientDataRequest(const QString &Text);
// The document version a rich-text document file names, -1 when none.
int RvxmlDocumentVersionId(const QString &FileName);
