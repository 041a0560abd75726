#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QObject;
class TClientDataSet;
class TDataSet;
class TkADOConnection;
class TkADOQuery;
class TQRBand;
class TQRCompositeReport;
class TQRPrintable;
class TQuickRep;
class TRichEdit;
class TkRVXMLParser;
class TXMLTree;

// One item of the print processor's PrintField list: a field's values, one per printed record id.
struct TPrintField
{
    QString FieldName, FieldAlias, DataType;
    QStringList Value;
};

// Where a tracked band started and ended in the first pass (report pixels from the top of the printable
// area); EndPage -1 while unknown.
struct TBandInfoType
{
    TQRBand *Band = nullptr;
    int BandType = 0;
    double StartPosition = 0, EndPosition = 0;
    int StartPage = 0, EndPage = -1;
};

// The report generator: turns report definitions, view definitions and data sets into reports. This
// header holds the fields the generator's topics share; the data, markers, print-time handlers and page
// sizes are in kReportGenData.cpp.
class TkReportGenerator
{
public:
    explicit TkReportGenerator(QObject *Owner = nullptr);
    ~TkReportGenerator();
    TkReportGenerator(const TkReportGenerator &) = delete;
    TkReportGenerator &operator=(const TkReportGenerator &) = delete;

    // ---- fields --------------------------------------------------------------------------------------
    QObject *FOwner = nullptr;
    bool DebugMode = false;
    QString DebugLogPath;
    int DebugIndex = 0;
    int ReportNumber = 0;
    int PrintMode = 1;
    QString DocumentData;
    TClientDataSet *ClientDataSet = nullptr;
    TDataSet *ksViewCDS = nullptr;
    TDataSet *ksVariableCDS = nullptr;
    // The report definitions: "report" markers take sections of other definitions by their Code.
    TDataSet *ksReportCDS = nullptr;
    std::vector<TPrintField> PrintFields;
    QStringList nnDDListValues;
    QStringList GroupByExpr;
    QStringList FGroupBy, FSum;
    QStringList FilterDisplayTexts;
    QString FReportTitle, Filters, SQLConnectionString, SQLDatabaseName;
    QString UserName, keEmployeeId, UserLongName, UserUserName, UserInitials, UserInitialsLF, FullUserLongName, UserEMAIL,
        UserPHONE;
    // Composite reports: members in order, their page counts (pass 1) and band lists.
    std::vector<TQuickRep *> MultiReportList;
    QStringList ReportPageNoList;
    std::vector<std::vector<TBandInfoType>> ReportBandLists;
    QString ActiveReport;
    int CurrentPage = 0;
    TQuickRep *SingleReport = nullptr;
    TQRCompositeReport *MultiReport = nullptr;
    QString FooterReportPrinted;
    int Pass = 0;
    int BandCount = 0;
    std::vector<TBandInfoType> BandList;

    // The generator's own database connection, opened on first use and kept until the generator goes.
    std::unique_ptr<TkADOConnection> AdoConn;
    std::unique_ptr<TkADOQuery> AdoQuery;

    // ---- debug files, the collector query, markers (kReportGenData.cpp) --------------------------------
    // Runs SQL on the generator's own connection (time-out 300 seconds); the statement is logged first.
    TClientDataSet *OpenCollectorQuery(const QString &SQL);
    void DebugLog(const QString &Kind, const QString &Text);
    void DebugDumpXml(const QString &Text, const QString &Name);
    QString EvaluateMarkerValue(const QString &FieldKind, const QString &FieldName);
    void GetMarkerValue(QObject *Sender, const QString &FieldKind, const QString &FieldName, QString &Value);
    static QString PictureValueToHex(const QString &Value);
    QString QrCodeValue(const QString &Options, const QString &Value);
    QString BarcodeValue(const QString &Options, const QString &Value);
    // The options "width;height;format" with the defaults 400, 300 and PNG for what is missing.
    static void PictureOptions(const QString &Options, int &Width, int &Height, QString &Format);
    void CheckViewPermission(int ViewId);
    // The evaluator's unit conversion of an rvxml tree: pixels (ToPixles) or twips.
    void ConvertXmlTreeUnits(TkRVXMLParser *Sender, TXMLTree &Tree, bool ToPixles);
    // RTF, or a native document ("{\rvf\" and Base64), as an rvxml text; empty for a document without lines.
    QString RichTextToRvxml(const QString &Text, bool IsNativeFormat);
    // Inserts RTF at the rich edit's selection; "Error appending RTF data." when it cannot be read.
    static void AppendRtfToSelection(TRichEdit *RichEdit, const QString &RtfText);
    // Copies at most Requested bytes of Stream to Buffer; false when fewer were there.
    static bool RichEditStreamReader(class QIODevice &Stream, QByteArray &Buffer, qint64 Requested);

    // ---- page sizes ----------------------------------------------------------------------------------
    static int MMToPixels(int mm, int ppi);
    static void GetPageSize(int &Width, int &Height, int DPI, const QString &PaperSize, const QString &IsLandscape);
    static void SetQuickRepPaperSize(TQuickRep *Report, const QString &PaperSize);

    // ---- print-time handlers ---------------------------------------------------------------------------
    void FormatPrintedValue(QObject *Sender, QString &Value);
    void SubDetailRecordTypeBeforePrint(TQRBand *Sender, bool &PrintBand);
    void NonBlankLineBeforePrint(TQRBand *Sender, bool &PrintBand);
    void GroupBandBeforePrint(TQRBand *Sender, bool &PrintBand);
    void SlipBandBeforePrint(TQRBand *Sender, bool &PrintBand);
    void TrackBandBeforePrint(TQRBand *Sender, bool &PrintBand);
    void TrackBandAfterPrint(TQRBand *Sender, bool BandPrinted);
    void ReportBeforePrint(TQuickRep *Sender, bool &PrintReport);
    void CompositeAddReports(TQRCompositeReport *Sender);

private:
    QString DebugFile(const QString &Name) const;
    QString ReportSectionValue(const QString &FieldName, const QString &Value);
};
