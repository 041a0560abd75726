#pragma once

#include "Platform/richtext/RVStyle.h"
#include "Platform/richtext/Rvxml.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QTextBlock>

#include <functional>
#include <memory>
#include <vector>

class QAbstractTextDocumentLayout;
class QPainter;
class QTextDocument;
class QThread;
class QTextFormat;
class QTextTable;
class TRvPrintObjects;

// A table border about to be drawn: the whole table (Row and Col -1) or one cell. Width is in the units
// of the document's style sheet; Rect is in device pixels. A handler that draws the border itself sets
// DoDefault to false.
struct TRvTableBorderArgs
{
    QTextTable *Table = nullptr;
    QPainter *Painter = nullptr;
    bool DoDefault = true;
    int Row = -1, Col = -1;
    int Width = 0;
    QColor Color = Qt::black;
    QRect Rect;
    // Which sides of a cell show (a table shows all four).
    bool Top = true, Right = true, Bottom = true, Left = true;
    int Resolution = 96; // of the device drawn on
};

// What a page begins with.
struct TRvPageItem
{
    TRvItemKind Kind = TRvItemKind::Other;
    QString Text; // the paragraph's text for a paragraph, empty for a table row
};

// The report object of one rich-text document: the document laid out at a width and cut into pages one by
// one, each page formatted into a height of its own, and any page drawn at a position on a painter (PDF
// writer, printer). Lines are never cut; table rows stay whole unless a row is taller than a page, and the
// header rows of a table are drawn again on every page the table continues on. All sizes outside are
// device pixels at the resolution given to Init; the document itself stays in pixels at 96 per inch.
class TRVReportHelper
{
public:
    TRVReportHelper();
    ~TRVReportHelper();
    TRVReportHelper(const TRVReportHelper &) = delete;
    TRVReportHelper &operator=(const TRVReportHelper &) = delete;

    QTextDocument &Document() { return *document; }
    const QTextDocument &Document() const { return *document; }
    TRVStyle &Style() { return style; }

    // Loads an rvxml text, or the `style` and `document` under a container; pages are dropped.
    void LoadRvxml(const QByteArray &bytes);
    void ReadFrom(const TXMLTag &container);
    void Clear();
    // Whether the document holds any text, picture, table or other item.
    bool HasItems() const;

    // Lays the document out at Width device pixels of a device of Resolution dots per inch and starts
    // counting pages again.
    void Init(int Resolution, int Width);
    // Formats the next page into Height device pixels; false once the document has been used up (no page
    // was made then). An empty document makes one page of height 0.
    bool FormatNextPage(int Height);
    bool Finished() const;
    int PagesCount() const { return int(pages.size()); }
    // The height used on page (from 1), header rows repeated on it included.
    int PageHeight(int Page) const;
    // The height of the whole document laid out as one page.
    int DocumentHeight() const;
    TRvPageItem FirstItemOfPage(int Page) const;
    // Draws page (from 1) with its top left corner at (Left, Top), clipped to Height.
    void DrawPageAt(int Left, int Top, int Page, QPainter &Painter, int Height);

    // Hands the document to Thread, which reads, lays out or draws it from then on; called in the thread
    // that holds it now, which leaves it alone afterwards.
    void MoveToThread(QThread *Thread);

    // Table borders: every table, nested ones included, has its borders drawn through this handler when
    // it is set (the document's own border lines are then not drawn).
    std::function<void(TRvTableBorderArgs &Args)> OnDrawTableBorder;
    // Embedded controls (check boxes): the picture drawn in their place; a null image leaves the default.
    std::function<QImage(const QTextFormat &Format, const QSize &Size)> OnControlPicture;
    // A hyperlink drawn on page: its rectangle in device pixels from the point the page was drawn at, and
    // its tag.
    std::function<void(int Page, const QRect &Rect, const QString &Tag)> OnDrawHyperlink;

private:
    // One piece of the document a page break may not cut: a line of a paragraph or a row of a table.
    struct TUnit
    {
        double top = 0, bottom = 0;
        bool breakBefore = false, breakAfter = false;
        int table = -1, row = -1; // index into tables, for a row of a top-level table
        int blockPosition = -1;   // the paragraph of a line
    };

    struct TPage
    {
        double y0 = 0, y1 = 0;
        double bandTop = 0, bandBottom = 0; // repeated header rows drawn above the page's own content
        size_t firstUnit = 0;
    };

    // A cell of a table as read once when the document is measured.
    struct TCell
    {
        QTextBlock first; // the cell's first paragraph
        int blocks = 0;   // its paragraphs (counted for tables drawn here)
        int rowSpan = 1, colSpan = 1;
        bool origin = true; // the cell begins at this row and column
        bool top = true, right = true, bottom = true, left = true;
    };

    struct TTableGeometry
    {
        QTextTable *table = nullptr;
        QRectF rect;
        std::vector<double> rowTop, colLeft; // one more than rows/columns: the bottom and the right edge
        int headerRows = 0;
        bool topLevel = false;
        std::vector<TCell> cells; // row by row
        // A plain table (see Measure) is drawn here rather than by the layout: where the layout draws the
        // content of each column's and each row's cells, and the cells' padding.
        bool drawnHere = false;
        std::vector<double> contentX, contentY;
        double padding = 0;
    };

    struct TLink
    {
        QRectF rect;
        QString tag;
    };

    void Measure();
    static QRectF TableFrame(QAbstractTextDocumentLayout &Layout, QTextTable &Table, const std::vector<TCell> &Cells,
                             double RootLeft);
    void Unlay();
    void DrawBorders(QPainter &Painter, double y0, double y1, double shift, double left, double top);
    void DrawContent(QPainter &Painter, const QRectF &Clip);
    void DrawTable(const TTableGeometry &g, QPainter &Painter, const QRectF &Clip);

    std::unique_ptr<QTextDocument> document;
    TRVStyle style;
    std::unique_ptr<TRvPrintObjects> objects;
    int resolution = 96;
    int width = 0;
    double scale = 1;
    std::vector<TUnit> units;
    std::vector<TPage> pages;
    std::vector<TTableGeometry> tables;
    std::vector<TLink> links;
    QRectF rootClip; // the root frame less its side margins, which the layout clips each line to
    size_t nextUnit = 0;
    double cursorY = 0;
    bool measured = false;
    bool bordersHidden = false;
};
