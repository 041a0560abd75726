#pragma once

#include "Platform/report/QRBand.h"
#include "Platform/report/QRPages.h"
#include "Platform/report/QREvaluator.h"

#include <QDateTime>
#include <QFont>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QPainter;
class QPrinter;
class QWidget;
class TDataSet;
class TQRGroup;
class TQRSubDetail;

enum TQRUnit { qruMM, qruPixels };
enum TQROrientation { poPortrait, poLandscape };

// The paper: a named size ("A4", "Letter", ...) or "Custom" with Width and Length in millimetres;
// margins in millimetres.
struct TQRPage
{
    QString PaperSize = QStringLiteral("A4");
    double Width = 210, Length = 297;
    TQROrientation Orientation = poPortrait;
    double LeftMargin = 10, RightMargin = 10, TopMargin = 10, BottomMargin = 10;
    // Detail bands side by side: columns across the band width, ColumnSpace millimetres apart.
    int Columns = 1;
    double ColumnSpace = 0;
};

// The paper as it lies (its orientation applied), in millimetres.
QSizeF QRPaperSizeMM(const TQRPage &page);

// A banded report: Prepare lays out its bands over the records of DataSet (or as long as OnNeedData
// gives more) into pages, each recorded in report pixels; the pages then go to a printer, a PDF file or
// the preview. Band and control geometry is in report pixels (96 per inch) whatever Units says; Units
// is what the report's designer used and MMToPixels converts.
class TQuickRep : public QObject
{
    Q_OBJECT
public:
    explicit TQuickRep(QObject *owner = nullptr);
    ~TQuickRep() override;

    TQRPage Page;
    TQRUnit Units = qruMM;
    int Zoom = 100;
    QFont Font;
    TDataSet *DataSet = nullptr;
    QString ReportTitle;
    // The report's description, line by line (its first line names a mailed copy).
    QStringList Description;
    int Tag = 0;
    TQRPrinterSettings PrinterSettings;
    // Before the report is prepared; clearing PrintReport prints nothing.
    std::function<void(TQuickRep *report, bool &PrintReport)> BeforePrint;
    // Without a data set: asked before each record; the records end when MoreData stays false.
    std::function<void(TQuickRep *report, bool &MoreData)> OnNeedData;
    // More data sets whose fields expressions may name ("Name.Field").
    std::vector<TDataSet *> DataSets;

    static double MMToPixels(double mm) { return mm * 96.0 / 25.4; }
    // The paper as it lies, in millimetres and in report pixels.
    QSizeF PaperSizeMM() const;
    QSizeF PaperSizePixels() const;
    // The width bands print in.
    double BandWidth() const;

    // Lays the report out; false when BeforePrint said no. Each call starts over (the second of two
    // passes knows the page count of the first).
    bool Prepare();
    // Lays the report out as Prepare does without drawing its pages: the first of two passes, which
    // only counts them. Output after it prepares again.
    bool CountPages();
    const std::vector<TQRPreparedPage> &Pages() const { return pages; }
    // While preparing: the page being laid out; afterwards the last page.
    int PageNumber() const { return pageNumber; }
    // While preparing: the pages so far; afterwards all.
    int PageCount() const { return int(pages.size()) + (painter ? 1 : 0); }
    // The current vertical position on the page, in report pixels from the top of the paper, and the
    // length of the page's printable area.
    double CurrentY() const { return curY; }
    double PageLength() const;
    // The band about to print starts a new page (from its BeforePrint); elsewhere the next band does.
    void NewPage() { pendingNewPage = true; }
    bool NewPagePending() const { return pendingNewPage; }
    bool Preparing() const { return painter != nullptr; }
    // The running number of the main detail record.
    int RecordNumber() const { return recordNumber; }
    int RecordCount() const;
    QDateTime PrintDateTime() const { return printDateTime; }

    bool ExportToPdf(const QString &fileName);
    bool Print(QPrinter &printer);
    void Preview(QWidget *owner = nullptr);

    // A field of DataSet, a sub-detail's data set or DataSets: "Name.Field" by the data set's name, or
    // a plain field name in that order.
    bool FieldValue(const QString &name, QVariant &value) const;

    const std::vector<TQRBand *> &Bands() const { return bands; }
    void AddBand(TQRBand *band);
    void RemoveBand(TQRBand *band);

private:
    void StartPage(bool first);
    void EndPage();
    void NewPageNow();
    bool PrintBand(TQRBand *band);
    void PaintBand(TQRBand *band, const std::vector<QString> &texts, const std::vector<double> &heights, double height,
                   double offset, double slice);
    void PrintBandsOfType(TQRBandType type);
    void PrintRecords(QObject *master, TDataSet *data, const std::vector<TQRBand *> &details);
    void PrintSubDetail(TQRSubDetail *sub);
    std::vector<TQRGroup *> GroupsOf(QObject *master) const;
    std::vector<TQRSubDetail *> SubDetailsOf(QObject *master) const;
    void AccumulateFor(TQRBand *master);
    QVariant GroupKey(TQRGroup *group) const;
    double PageBottom() const;
    double FooterHeight() const;
    bool AtPageTop() const { return curY <= pageTop + 0.01; }

    std::vector<TQRBand *> bands;
    std::vector<TQRPreparedPage> pages;
    std::unique_ptr<QPainter> painter;
    std::unique_ptr<TQRPreparedPage> page;
    int pageNumber = 0, recordNumber = 0;
    double curY = 0, pageTop = 0;
    bool pendingNewPage = false, inPageFrame = false, destroying = false;
    // Whether bands are drawn as they are laid out, and whether the pages hold their drawing.
    bool drawing = true, drawn = false;
    bool EnsureDrawn();
    // The detail column next to print, the tallest band of the row so far, and where a column paints.
    int detailColumn = 0;
    double columnRowHeight = 0, paintX = 0, paintWidth = 0;
    void EndColumnRow();
    QDateTime printDateTime;
    // Headers printed again at the top of each new page: groups with ReprintOnNewPage in effect.
    std::vector<TQRBand *> reprint;
    // Each group's expression read once, not at every record it is compared on.
    struct TGroupKey
    {
        QString expression;
        std::unique_ptr<TQREvaluator> evaluator;
    };
    mutable std::map<const TQRBand *, TGroupKey> groupKeys;
};
