#pragma once

#include "Client/helpers/Request.h"

#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QBuffer;
class QImage;
class QObject;
class QPainter;
class QPdfWriter;
class QPrinter;
class QRect;
class QSize;
class QTextFormat;
class TRVReportHelper;
struct TRvTableBorderArgs;
class QWidget;
class TDBRichViewEdit;
class TkRVXMLParser;
class TRichEdit;
class TClientDataSet;
class TDataSet;
class TkADOConnection;
class TkADOQuery;
class QTextCharFormat;
class QTextDocument;
class TQRBand;
class TQRGroup;
class TQRSubDetail;
class TRVStyle;
class TQRCompositeReport;
class TQRPrintable;
class TQuickRep;
class TRichEdit;
class TkRVXMLParser;
class TXMLPrintProcessor;
class TXMLTag;
class TXMLTree;
class TField;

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

    // ---- template tables and their set-up (kReportGenFieldSetup.cpp, kReportGenTables.cpp) ------------
    // The evaluator of the templates; its condition requests go to ValidateMarkerCondition.
    // RVParser (the evaluator of the templates; its condition requests go to ValidateMarkerCondition),
    // PrintProcessor, the metadata tables and the template-table options are the object's fields below.
    QStringList TableAliases;                             // alias=index of its PrintTable entry
    bool ApplyOverwritesApplied = false;
    int SP = -1, ViewSP = -1;
    // Left indent of the marker paragraph, for the paragraph styles of a generated table.
    int GeneratedTableIndent = 0;
    int PrintTableLayoutId = -1; // the layout whose print options a generated table takes

    void SetupReportDataSet(TClientDataSet *DataSet, int ViewId, int LayoutId);
    void LoadPickLists(TClientDataSet *DataSet);
    bool IsPrintedColumn(const TField *Field);
    int ColumnWidthFromDisplayWidth(int w) const;
    QString ResolveFormatText(const QString &Text, TClientDataSet *DataSet);
    QString ResolveEditMaskText(const QString &Text, TClientDataSet *DataSet);
    QString PickConditionalText(TClientDataSet *DataSet, const QString &Text);
    void GenerateTableTemplate(int PrIndex, TClientDataSet *DataSet, bool Simple, bool ForEmail);
    // The layout's overrides of the view and its specs taken back.
    void UndoLayoutOverrides();
    // A report asked for a template table alone (CreateTableTemplate): the caller's data set dressed from
    // the view and the layout, and the table written into FGeneratedFileName.
    void CreateTableTemplateOfDataSet(int LayoutId);

    void GenerateTemplateTables(TXMLTree &tree, bool nested, TClientDataSet *MasterSet, bool TabledefMarker,
                                int nodeIndex, TXMLTag *node);
    void AppendTableRow(TXMLTag *TemplateRow, TXMLTag *ColumnTypeRow, const QString &IDFieldName,
                        TClientDataSet *DataSet, int RowIndex, int ColumnCount, TXMLTag *Target);
    static TXMLTag *FindTableMarker(TXMLTag *node, int &index, bool &TabledefMarker);
    static TXMLTag *FindTemplateRow(const QString &AttributeName, const QString &Value, int n,
                                    TXMLTag *AttributeSource, TXMLTag *Rows);
    static int CountRowsOfType(const QString &AttributeName, const QString &Value, TXMLTag *Rows);
    bool EvaluateTemplateCondition(TClientDataSet *DataSet, const QString &Condition, TClientDataSet *MasterSet,
                                   int ReportNo);
    QString BuildDetailFilter(TClientDataSet *MasterSet, const QString &Text);
    bool RemoveEmptyClearTables(TXMLTag *node);
    void RemoveEmptyClearRows(TXMLTag *node);
    void FitTextToCells(TXMLTag *node);
    bool CellContentFits(TXMLTag *cell);
    void SplitTablesAtExcludedRows(TXMLTag *node);
    void AlignNodesToTable(const QString &AlignName, TXMLTag *GeneratedTable);
    // The evaluator's condition event.
    void ValidateMarkerCondition(TkRVXMLParser *Sender, TClientDataSet *CDS, const QString &Pogoji, bool &IsOK);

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

    // ---- Office, label and PDF-form template reports, letters (kReportGenOffice.cpp, kReportGenLetters.cpp)
    // The template file is filled as the OOXML package it is: the workbook being filled and its current
    // sheet, while a report runs.
    class TExcelWorkbook *WBk = nullptr;
    int CurrentSheet = 0;
    void RunOfficeTemplateReport();
    void GenerateOfficeTemplateReport();
    bool SelectWorksheet(const QString &SheetName);
    // The address part of a reference; a sheet named before "!" becomes the current sheet.
    QString SplitSheetReference(const QString &Reference);
    static void SplitCellAddress(const QString &Address, QString &Column, int &Row);
    // The template kind (extension without its dot) and where its content comes from.
    QString OfficeTemplateKind(const QStringList &ValidKinds, const QString &InvalidText, bool &FromDefinition);
    // Writes the template's content into FileName (from the definition or the request's print field).
    void WriteOfficeTemplateContent(const QString &FileName, bool FromDefinition);
    // The title of a template report's file: the caption or the expanded ReportFileNameField.
    QString ReportFileTitle();
    // A system variable's column (FValue, ImageValue); false when there is no such variable.
    bool VariableValue(const QString &Code, QString &Value, const char *Column = "FValue");
    void GenerateWordLetters();

    // ---- payment slips (kReportGenSlips.cpp) -----------------------------------------------------------
    void AddUpnSlip(TQRBand *Band);
    void AddPosPolSlip(TQRBand *Band);
    void AddPlNalSlip(TQRBand *Band);
    // The screen's pixels per inch the UPN and PosPol scale takes (the report font's for PlNal); 0 asks
    // the screen. Tests set them.
    int SlipScreenPPI = 0, SlipFontPPI = 0;
    // The printer names by PrIndex (the runner's printer list).
    QStringList SlipPrinterNames;

    // ---- barcode label sheets (kReportGenLabels.cpp) ---------------------------------------------------
    int AllNal = 0, ZacNal = 0, StEnakihNal = 1;
    void BarcodeRepGen(const QString &CodeFieldName);
    void RepNeedData(QObject *Sender, bool &MoreData);
    void BarCodeBeforePrint(TQRBand *Sender, bool &PrintBand);

    // ---- band reports: list tables (kReportGenList.cpp), sections (kReportGenBands.cpp), rich-view
    // sections and mail bodies (kReportGenRichBands.cpp) -------------------------------------------------
    // The report font object of the band report being built: what AddPrintControl gives new controls.
    QFont ReportFont;
    // The stream that hands rich text (RTF), a JPEG picture or a rich-view document to AddPrintControl.
    QByteArray BandStream;
    // The data of the current list table carries record types (a field ksRecordTypeId).
    bool LineAttr = false;
    QImage jp;
    // The view options of the list table being built (Print_FitToPage and the others, as text).
    QHash<QString, QString> ListOptions;
    // The barcode request of the text piece being expanded ("left:top:field") and its marker's size.
    QString BarcodeRequest;
    int BarcodeFontSize = 0;
    // The height taken by page-header bands, which keeps the address window in place.
    int HeaderOffset = 0;

    // Places one control on a band (kinds 0 label, 1 data text, 2 rich text, 3 picture, 4 system data,
    // 5 expression, 6 shape, 7 rich-view document, 8 barcode); returns its bottom.
    int AddPrintControl(TQRBand *Parent, TQRBand *Master, const QString &Caption, const QString &DataField,
                        const QString &Mask, int Kind, int Left, int Top, int Width, int Height, bool AutoStretch,
                        bool KeepFont, int Alignment);
    void CreateGroupBand(const QString &Expression, TQRBand *Master, bool WithFooter, TQRGroup *&Group,
                         TQRBand *&Footer);
    void AddGroupLevel(const QString &FieldName, const QString &DisplayLabel);
    // The next band of a chain: a title band when there is none, the child of a band that holds controls.
    void AddSectionBand(TQRBand *&Band);
    int ColumnPixels(int Characters);
    int LineHeight(const QFont &Font) const;
    int CaptionWidth(const QString &Text, QFont Font) const;
    static void FontFromTextAttributes(const QTextCharFormat &Attributes, QFont &Font);
    // A list table of the grid or of a print-processor table after SummaryBand; on return SummaryBand is
    // the table's summary band.
    void AddListTable(const QString &TableName, const QString &Caption, const QString &EmptyText,
                      TQRBand *&SummaryBand);
    // The band report of every report the print processor asks for (one composite for several).
    void GenerateBandReport();
    void AddSectionBands(const QString &Kind, int &Position, int Limit, bool WholeText, const QString &Section,
                         TQRBand *&Band);
    // Field, filter, system and placeholder markers of a plain section's piece, in place.
    void ExpandRichTextMarkers(QTextDocument &Buffer);
    // A rich-view section loaded with its markers replaced (a mail body also in its link targets).
    void LoadRichViewSection(const QString &Section, QTextDocument &Document, TRVStyle &Style);
    void ExpandRichViewMarkers(QTextDocument &Document, const QString &Kind);
    QString ExpandTextMarkers(const QString &Text);
    void ExpandHyperlinkMarkers(QTextDocument &Document);
    void AddRichViewSectionBand(TQRBand *Band, const QString &Section);
    void BuildMailBody(const QString &Section);

    // ---- page services of template reports (kReportGenPages.cpp) ----------------------------------------
    // The page area inside the margins, in device pixels.
    struct TPageRect
    {
        int Left = 0, Top = 0, Right = 0, Bottom = 0;
    };
    struct TPageInfo
    {
        TPageRect Doc;
    };
    TPageInfo FPageInfo;
    int PageWidth = 0, PageHeight = 0, DPI = 600;
    // The printer's paper before a custom size was set (tenths of a millimetre, the QPageSize id).
    int OldPageHeight = 0, OldPageWidth = 0, OldPaperSize = -1;
    bool OldPaperSet = false;
    float OldPageDelta = 0; // printer pixels per tenth of a millimetre
    int HeaderHeightGlobal = 0, CurrentPageNo = 1, AllPageNo = 1, ItemNo = 0;
    // The printer of a template report while it prints, the canvas drawn on and the PDF writer.
    QPrinter *Printer = nullptr;
    QPainter *PrnCanvas = nullptr;
    QPdfWriter *WPPDFPrinter1Global = nullptr;
    // The resolution the sections are laid out for (0: the device's own).
    int DeviceResolutionOverride = 0;

    void StorePageScale(int Width);
    void SetPrinterPaper(int PaperLength, int PaperWidth, int PaperSize);
    void RestorePrinterPaper();
    void ComputePageInfo(int Left, int Top, int &Width, int &Height, int Bottom, int Right);
    void ApplyPageNumbers();
    // The first page-number marker of an evaluated section text with its page number and page count.
    static QString SubstitutePageNumber(const QString &Xml, int PageNo, int PageCount);
    void DrawTableBorder(TRvTableBorderArgs &Args);
    QImage DrawControlPicture(const QTextFormat &Control, const QSize &Size);
    void InitRichView(TRVReportHelper &RV);
    void PlaceChartPlaceholder(TXMLTag *DocumentNode);
    QString BuildChartImage(const QString &Spec, int Width, int Height);

    // ---- rich-text template reports (kReportGenRichText.cpp) -------------------------------------------
    // The nine section slots; each report object holds its document and style sheet and is its loader.
    std::unique_ptr<TRVReportHelper> rvhHeader, rvhBody, rvhBodyFlipped, rvhFooter, rvhHeaderFirstPage, rvhFooterFirstPage,
            rvhFooterSecondPage, rvhLayerHeader, rvhLayerFooter;
    QString xmlHeader, xmlHeaderFirstPage, xmlFooter, xmlFooterFirstPage, xmlFooterSecondPage, xmlBody;
    // The evaluated body in the native form instead of a printout (a memory stream or none).
    QByteArray *RVFExportedBody = nullptr;
    // The link areas of signatures on the PDF's pages (page from 0, rectangle in device pixels, tag).
    struct TLinkArea
    {
        int Page = 0;
        int Left = 0, Top = 0, Width = 0, Height = 0;
        QString Tag;
    };
    std::vector<TLinkArea> LinkAreas;
    int PdfPageIndex = 0;

    void GenerateRichTextReport();
    void GenerateMailBody();
    void PrintXmlContentToPrinter(const QString &Title, const QString &Content);
    void PrintXmlContentToPDF(const QString &FileName, const QString &Content);
    void CreateSections();
    void FreeSections();
    void LoadXmlContent(const QString &Content);
    static QString SectionToXmlText(TRVReportHelper &Section);
    bool PreparePrinterPage(const QString &Title);
    void PreparePDFPage();
    void PrintSectionsToPrinter(const QStringList &Disabled, bool Auto);
    void PrintSectionsToPDF(const QString &FileName, const QStringList &Disabled);
    // Whether a section is not drawn by a disabled sections list (the entries of DisabledPrintSections, each a
    // section name, "=" and a value): the first entry of its name has the value "1".
    static bool PrintSectionDisabled(const QStringList &Disabled, const QString &Section);
    bool BuildFlippedBody(TXMLTree &Body, TRVReportHelper &Flipped);
    void PrepareSectionForDrawing(TRVReportHelper &Section);
    void AddSignatureLinkArea(int Page, const QRect &Rect, const QString &Tag);
    // The PDF file name of a title: FGeneratedFileName, else the title in the session's temporary folder,
    // with "(1)" ... "(99)" when the plain name is taken and cannot be deleted.
    QString PdfFileNameOfTitle();
    // A PDF writer on FileName at 600 dpi with the definition's PDF/A rule; PDF/A only with PdfA.
    std::unique_ptr<QPdfWriter> NewPdfWriter(const QString &FileName, bool PdfA);
    // Ends the PDF writer: links, encryption with PDFPassword, and the file moved to its name.
    void FinishPdf(std::unique_ptr<QPdfWriter> &Writer, const QString &WrittenName, const QString &FileName);

    // A field of a definition row as text, and a section blob (empty when the field is missing or null).
    static QString DefinitionText(const TDataSet *Definition, const char *Name);
    static QByteArray DefinitionBlob(const TDataSet *Definition, const char *Name);

    // ---- large-table template reports (kReportGenLargeTables.cpp) --------------------------------------
    // Records of a table printed as one document (a test may make it smaller).
    int LargeTablePartSize = 30000;
    void GenerateLargeTableReport();
    QString LoadReportSection(const QByteArray &Blob, TRVReportHelper &Section, const QString &DisplayName);
    void PrintTablePartToPDF(QPdfWriter &Writer, int PageWidth, int PageHeight, int PartKind);

    // ---- the object and its dispatch (kReportGen.cpp) --------------------------------------------------
    // Kinds of output (FReportType): 0 one report, 1 a composite, 2 Excel workbook, 3 Word document,
    // 4 label, 5 a file written by the generator (FGeneratedFileName).
    enum : int { rtSingle = 0, rtComposite = 1, rtExcel = 2, rtWord = 3, rtLabel = 4, rtFile = 5 };

    int ksViewId = -1, ksLayoutId = -1, ksReportId = -1;
    // The report definitions (also what "report" markers take sections of other definitions from, by Code).
    TClientDataSet *ksReportCDS = nullptr, *ksLayoutCDS = nullptr;
    TClientDataSet *ksViewSpecCDS = nullptr, *ksSfkCDS = nullptr;
    QString Report_Language, ClientTitle, Print_Landscape, DSSelectedRows;
    bool DMx_Print = false, CallFromClient = false;
    int kuaSessionId = -1, PrIndex = 0, UserBinCode = -1;
    QString ApplicationId;
    QString Excel_OutputFilePath, Word_OutputFilePath, PDF_OutputFilePath, NiceLabel_OutputFilePath;
    QString DefaultTotalColumnCaption, DefaultSubTotalColumnsCaptions;
    // The request's print processor (ids, print fields, tables, parameters) and transpose fields; both
    // belong to the caller's request document. PrintFields is read from PrintProcessor when a report starts.
    IXMLPrintProcessor PrintProcessor;
    IXMLTransposeFieldsList TransposeFields;
    bool FReportGenerated = false;
    int FReportType = rtSingle;
    QString FGeneratedFileName;
    QString HTMLContent, HTMLImgPrefix, HTMLImgPath;
    QString CompanyAddressFields;
    int CDS_Count = 0;
    int AvailablePageWidthMM = 0;
    // Template tables measure in twips and come in the simple form unless the caller says otherwise.
    bool UnitsAreTwips = true;
    bool CreateTableTemplate = false, CreateTableTemplate_UnitsAreTweeps = true, CreateTableTemplate_Simple = true,
         CreateTableTemplate_ForEmail = false;
    int CreateTableTemplate_PageWidth = 0;
    QString PDFPassword;
    bool ReporterWillCollectData = false, ExportRVXMLToFile = false;
    QString RVXMLFileName, DisabledPrintSections;
    int LastTableOffset = 0, LastTableHeightAvailable = 0;
    // Where the data set stood before the report moved it (empty: nothing to go back to).
    QByteArray CDSBookM;
    // The right-to-left printing of this generation (the variable BiDiMode with FValue "2").
    bool RightToLeft = false;
    // The send handler of the data module (the runner sets it).
    std::function<void(QObject *Sender)> OnSend;
    // Parent and owner of the generator's hidden controls (the runner's wait window).
    QWidget *WinControl = nullptr;
    // The hidden editor of rich-view sections, never shown; made again by a later generation.
    TDBRichViewEdit *DBRichViewEdit1 = nullptr;
    std::unique_ptr<TkRVXMLParser> RVParser;
    // The Office, label and PDF-form road's hidden plain editor and stream, while it runs.
    TRichEdit *OfficeRichEdit = nullptr;
    QBuffer *OfficeStream = nullptr;

    // Builds the report of the current definition (ksReportId) into the result fields; a definition
    // that cannot be located builds nothing.
    void GenerateReport();
    // Frees what the last generation built; ReleasWordExcel also closes the Office and label documents.
    void ReleaseReport(bool ReleasWordExcel);
    // The title of a mail body or template report: the view's, the layout's or the report's own.
    QString ReportTitleByRules();

    // What each row of the dispatch builds; they start as the generator's own builders.
    struct TBuilders
    {
        std::function<void(TkReportGenerator &)> TableTemplate, WordLetter, MailBody, RichTextReport, LargeTablePdf,
                BarcodeSheet, OfficeTemplate, BandReport;
        // The mail body of a section ("Summary" or "RT_Summary") written into HTMLContent.
        std::function<void(TkReportGenerator &, const QString &Section)> SectionMailBody;
    };
    TBuilders Builders;
    // The generator's own builders.
    static TBuilders OwnBuilders();
    // The rvxml element of a section's tree: its root, or the root's first "rvxml".
    static TXMLTag *RvxmlOf(TXMLTree &Tree);
    // The section's document as an rvxml tree, for printing without the styles none of its items uses (the
    // tables filled into it add their own).
    static void SectionToTree(TRVReportHelper &Section, TXMLTree &Tree, bool DeleteUnusedStyles = true);
    // Row 1: the template table.
    void GenerateTableTemplateRow();

private:
    // The list table being built (its bands, groups and running position), while AddListTable runs.
    struct TListTable *ListTable = nullptr;
    // The reports of GenerateBandReport, one per print id (count), built in order.
    void BuildBandReports(int count, int ids, bool viewDecides);
    QString DebugFile(const QString &Name) const;
    void LoadPrintFields();
    void BindParserEvents();
    // The variables table as the placeholder expanders read it.
    QString ExpandReportVariables(const QString &Text);
    TClientDataSet *LoadPrintTable(int Entry, const QString &Name);
    int PrintTableIndexOfAlias(const QString &Alias) const;
    QString ViewValue(int ViewId, const QString &Column) const;
    QString LayoutValue(int LayoutId, const QString &Column) const;

    TXMLTree *tablesTree = nullptr;          // the document the table engine fills
    TClientDataSet *tablesMaster = nullptr;  // the master row of the nested table being filled
    std::map<int, std::unique_ptr<TClientDataSet>> nestedTables; // detail data per PrintTable entry
    std::map<QString, int> rowCounts;        // [rowcount(alias)] per alias
    QHash<QString, bool> fitAnswers;         // CellContentFits by the cell's width and items
    QString ReportSectionValue(const QString &FieldName, const QString &Value);

    // The page machinery of template reports (kReportGenRichText.cpp).
    struct TDrawRun;
    void LayoutSections(TDrawRun &Run);
    void DrawSections(TDrawRun &Run);
    void DrawSectionPage(TDrawRun &Run, int Page);
    TRVReportHelper *HeaderOfPage(int Page) const;
    TRVReportHelper *FooterOfPage(int Page) const;
    int SectionHeight(TRVReportHelper *Section, int AreaWidth, int AreaHeight);
    bool EvaluateSectionTree(TXMLTree &Tree, bool Body, bool Aliases);
    void CollectTableAliases(const QString &Text, bool WithTabledef);
    bool PreEvaluated = false;
    // The first lines of a template report's debug log.
    void DebugLogReportStart();
    QHash<QString, QString> contentOptions; // the options of a printed rvxml content
    bool IsDefaultReport() const;
    // The rows of the large-table report (kReportGenLargeTables.cpp).
    void PrepareLargeTables(TXMLTree &Body);
    int PrintLargeTables(TXMLTree &Body, QPdfWriter &Writer);
    bool largePageUsed = false; // a page of the large-table PDF has been drawn on
    int LookUpPrintTable(const QString &Name, int &ViewId, int &LayoutId, QString &SQL) const;
};
