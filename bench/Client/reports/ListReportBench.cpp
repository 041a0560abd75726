// The list report of a grid printout to PDF: GenerateReport over the grid, then written to PDF as the
// report runner does (goal: at most 2 times the PDF writer drawing the same texts, lines and boxes on the
// same pages, taken from the report's own pages before the run; 1,000 rows plain and in two group levels
// with sums), and 10,000 rows grouped in at most 15 s.
#include "Client/reports/kReportGen.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/report/QuickRep.h"
#include "Platform/rtl/Variant.h"
#include "bench/support/BenchGoals.h"
#include "bench/support/WidgetBenchMain.h"

#include <QPageLayout>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Builds the source rows of the printout. The towns come in runs, and the kinds alternate row by
// row until the index set at the end sorts them. With rows at 0 the loop is skipped, so the
// division by rows does not run.
std::unique_ptr<TClientDataSet> Grid(int rows)
{
    static const char *const towns[] = {"Celje", "Koper", "Kranj", "Ljubljana", "Maribor", "Novo mesto"};
    auto ds = std::make_unique<TClientDataSet>();
    ds->setObjectName(QStringLiteral("Partnerji"));
    ds->FieldDefs()->Add(QStringLiteral("Kraj"), ftWideString, 20);
    ds->FieldDefs()->Add(QStringLiteral("Tip"), ftWideString, 10);
    ds->FieldDefs()->Add(QStringLiteral("Sifra"), ftWideString, 10);
    ds->FieldDefs()->Add(QStringLiteral("Naziv"), ftWideString, 40);
    ds->FieldDefs()->Add(QStringLiteral("Znesek"), ftFloat);
    ds->CreateDataSet();
    const struct { const char *name; int width; } widths[] = {{"Kraj", 15}, {"Tip", 8}, {"Sifra", 8}, {"Naziv", 30}, {"Znesek", 12}};
    for (const auto &w : widths)
        ds->FieldByName(QLatin1String(w.name))->SetDisplayWidth(w.width);
    // i * 6 / rows spreads the six towns evenly and stays within 0..5 because i is below rows.
    // With 1,000 rows, i = 166 gives 996 / 1000 = 0 (Celje) and i = 167 gives 1002 / 1000 = 1
    // (Koper). Amounts run from 100 to 196.
    for (int i = 0; i < rows; ++i)
        ds->AppendRecord({Variant(QLatin1String(towns[i * 6 / rows])), Variant(i % 2 ? QStringLiteral("Kupec") : QStringLiteral("Dobavitelj")),
                          Variant(QStringLiteral("P%1").arg(i)), Variant(QStringLiteral("Partner %1 d.o.o.").arg(i)),
                          Variant(100.0 + i % 97)});
    // Within a town the kind changes on every row, so the index is what puts equal kinds next to
    // each other. The 1,000 rows then form 12 runs, two for each town, in the same field order as
    // the two group levels.
    ds->SetIndexFieldNames(QStringLiteral("Kraj;Tip"));
    ds->First();
    return ds;
}

// Makes a small in-memory table from field names and rows of text. The two id names become
// integers and other names wide strings of 100 characters. A name starting with ks gets size 0, so
// a new text column must not start that way. Values go in by position and are converted from text,
// so a row may not hold more values than there are fields.
std::unique_ptr<TClientDataSet> Meta(const QStringList &fields, const std::vector<std::vector<QString>> &rows)
{
    auto ds = std::make_unique<TClientDataSet>();
    for (const QString &f : fields)
        ds->FieldDefs()->Add(f, f == QLatin1String("ksViewId") || f == QLatin1String("ksReportId") ? ftInteger : ftWideString,
                             f.startsWith(QLatin1String("ks")) ? 0 : 100);
    ds->CreateDataSet();
    for (const auto &row : rows) {
        ds->Append();
        for (size_t i = 0; i < row.size(); ++i)
            ds->Fields(int(i))->SetAsString(row[i]);
        ds->Post();
    }
    return ds;
}

// The grid's list report as the print button makes it: grouped by town and kind with the amount's sums,
// or plain.
struct TListReport
{
    // The generator gets raw pointers to these three tables. They are declared before it, so they
    // are destroyed after it; moving gen above them would leave it with dangling pointers during
    // teardown.
    std::unique_ptr<TClientDataSet> grid;
    std::unique_ptr<TClientDataSet> views = Meta({QStringLiteral("ksViewId"), QStringLiteral("Caption")}, {{QStringLiteral("1"), QStringLiteral("Partnerji")}});
    std::unique_ptr<TClientDataSet> reports = Meta(
            {QStringLiteral("ksReportId"), QStringLiteral("ksViewId"), QStringLiteral("Code"), QStringLiteral("Caption"), QStringLiteral("ReportType")},
            {{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("SEZNAM"), QStringLiteral("Seznam"), QStringLiteral("0")}});
    TkReportGenerator gen;

    TListReport(int rows, bool grouped) : grid(Grid(rows))
    {
        gen.ksViewCDS = views.get();
        gen.ksReportCDS = reports.get();
        // These ids pick the single rows built above: report 1, which belongs to view 1. Change
        // them together with the literals in the two tables.
        gen.ksReportId = 1;
        gen.ksViewId = 1;
        gen.ClientDataSet = grid.get();
        gen.DMx_Print = true;
        if (grouped) {
            // The group fields stand in the order of the grid's index, town first and then kind.
            // Another order here would no longer match how the rows are sorted.
            gen.FGroupBy = {QStringLiteral("Kraj=1"), QStringLiteral("Tip=1")};
            gen.FSum = {QStringLiteral("Znesek=1")};
        }
    }
    ~TListReport() { gen.ReleaseReport(true); }

    // Generated and written as the report runner writes it: prepared for output, then the PDF.
    bool Write(const QString &fileName)
    {
        // Drops the report of the previous pass, so a repeated call generates everything again.
        // The new report is kept after the call, which lets the benchmarks read its page count. A
        // missing report or a failed Prepare ends the chain with false before any PDF is written.
        gen.ReleaseReport(true);
        gen.GenerateReport();
        return gen.SingleReport && gen.SingleReport->Prepare() && gen.SingleReport->ExportToPdf(fileName);
    }
};

// What a page holds as the PDF writer gets it: texts at their baselines, lines and boxes with their
// pens, brushes and fonts, in page pixels.
struct TPageItem
{
    // Text is the default kind, so drawTextItem does not set it. The pen is filled for all three
    // kinds, the brush just for boxes and the font just for texts.
    enum Kind { Text, Line, Box } kind = Text;
    QPointF at;
    QLineF line;
    QRectF box;
    QString text;
    QFont font;
    QPen pen;
    QBrush brush;
};

struct TItemPage
{
    // The size is in millimetres while the items are in pixels at 96 dpi. Items stay in drawing
    // order, so overlapping ones cover each other as on the report's page.
    QSizeF sizeMM;
    std::vector<TPageItem> items;
};

// A paint engine that keeps what is drawn on it as page items.
class TItemEngine : public QPaintEngine
{
public:
    // With all features claimed, QPainter does not emulate transforms itself but passes them on
    // through the state, so the draw methods below have to map the coordinates.
    TItemEngine() : QPaintEngine(AllFeatures) {}
    // Not owned. It must point at a page's list before a painter draws, since the draw methods use
    // it unchecked.
    std::vector<TPageItem> *items = nullptr;
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }
    // Qt flags what changed since the last call, and just those parts are copied; the rest keeps
    // its earlier value. The font is not tracked because a text item brings its own.
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & DirtyTransform)
            transform = state.transform();
        if (state.state() & DirtyPen)
            pen = state.pen();
        if (state.state() & DirtyBrush)
            brush = state.brush();
    }
    void drawTextItem(const QPointF &p, const QTextItem &ti) override
    {
        TPageItem item;
        item.at = transform.map(p);
        item.text = ti.text();
        item.font = ti.font();
        item.pen = pen;
        items->push_back(item);
    }
    // QPaintEngine's integer versions of drawLines and drawRects convert their input and call the
    // floating-point ones, so these two overrides receive both.
    void drawLines(const QLineF *lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            TPageItem item;
            item.kind = TPageItem::Line;
            item.line = transform.map(lines[i]);
            item.pen = pen;
            items->push_back(item);
        }
    }
    void drawRects(const QRectF *rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            TPageItem item;
            item.kind = TPageItem::Box;
            // mapRect returns the bounding rectangle. That is exact for moves and scaling, but a
            // rotated box would be recorded as its upright outline.
            item.box = transform.mapRect(rects[i]);
            item.pen = pen;
            item.brush = brush;
            items->push_back(item);
        }
    }
    // drawPixmap is pure virtual and has to be defined. Images and polygons are dropped, so the
    // floor does not draw them.
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}

private:
    QTransform transform;
    QPen pen;
    QBrush brush;
};

// Gives QPainter a page-sized surface whose engine records instead of painting. The engine is a
// member, so a painter must have ended before the device goes away.
class TItemDevice : public QPaintDevice
{
public:
    explicit TItemDevice(QSize size) : size(size) {}
    TItemEngine engine;
    QPaintEngine *paintEngine() const override { return const_cast<TItemEngine *>(&engine); }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return size.width();
        case PdmHeight: return size.height();
        // The same 96 dpi as the PDF writer in DrawItems, so recorded coordinates can be drawn
        // there without scaling.
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        // Qt expects this ratio as a fixed-point integer, so the scale factor itself stands for
        // 1.0.
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return QPaintDevice::metric(m);
        }
    }

private:
    QSize size;
};

// The pages of a list report as page items: what the floor draws.
std::vector<TItemPage> ItemsOf(int rows, bool grouped)
{
    // Generates the report once and replays its prepared pages into the recorder. If no report
    // comes out or Prepare fails, the result is empty, which BM_PdfWriterSameItems reports as an
    // error.
    TListReport report(rows, grouped);
    report.gen.GenerateReport();
    std::vector<TItemPage> out;
    if (!report.gen.SingleReport || !report.gen.SingleReport->Prepare())
        return out;
    for (const TQRPreparedPage &page : report.gen.SingleReport->Pages()) {
        TItemPage p;
        p.sizeMM = page.SizeMM;
        // Millimetres to pixels at 96 dpi: an A4 page of 210 x 297 mm becomes 794 x 1123.
        TItemDevice device(QSize(qRound(page.SizeMM.width() / 25.4 * 96), qRound(page.SizeMM.height() / 25.4 * 96)));
        device.engine.items = &p.items;
        QPainter painter(&device);
        page.Picture.Play(painter);
        // Painting has to be finished before the page, whose list the engine writes to, is moved
        // into the result.
        painter.end();
        out.push_back(std::move(p));
    }
    return out;
}

// QPageLayout takes the size in portrait form and swaps the sides for landscape. A page of 297 x
// 210 mm is therefore passed as 210 x 297 with Landscape. Zero margins keep the origin at the page
// corner, where the recorded coordinates start.
QPageLayout LayoutOf(QSizeF mm)
{
    const bool landscape = mm.width() > mm.height();
    return QPageLayout(QPageSize(landscape ? mm.transposed() : mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

// The PDF writer alone: the same page items drawn straight on its pages, state set only where it changes.
bool DrawItems(const std::vector<TItemPage> &pages, const QString &fileName)
{
    QPdfWriter writer(fileName);
    writer.setResolution(96);
    writer.setTitle(QStringLiteral("Seznam"));
    writer.setCreator(QStringLiteral("Dalvenor"));
    // The first page is opened by begin, so its layout has to be set earlier. Later pages get
    // theirs just before newPage for the same reason.
    if (!pages.empty())
        writer.setPageLayout(LayoutOf(pages.front().sizeMM));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            writer.setPageLayout(LayoutOf(pages[i].sizeMM));
            writer.newPage();
        }
        for (const TPageItem &item : pages[i].items) {
            if (painter.pen() != item.pen)
                painter.setPen(item.pen);
            // Font and brush are compared just for the kinds that use them, so a line between two
            // boxes causes no brush change.
            switch (item.kind) {
            case TPageItem::Text:
                if (painter.font() != item.font)
                    painter.setFont(item.font);
                painter.drawText(item.at, item.text);
                break;
            case TPageItem::Line:
                painter.drawLine(item.line);
                break;
            case TPageItem::Box:
                if (painter.brush() != item.brush)
                    painter.setBrush(item.brush);
                painter.drawRect(item.box);
                break;
            }
        }
    }
    // Ending the painter completes the document, so that work counts in the floor's time too.
    return painter.end();
}

// Shared by the report and its floor; the ratio between them holds only for equal row counts.
const int Rows = BenchSize(1000, 50);

// The argument selects the plain (0) or grouped (1) report. The grid is built before the timed
// loop, while generating, preparing and exporting are repeated inside it.
void BM_ListReportToPdf(benchmark::State &state)
{
    QTemporaryDir dir;
    TListReport report(Rows, state.range(0) != 0);
    int pages = 0;
    for (auto _ : state) {
        if (!report.Write(dir.filePath(QStringLiteral("l.pdf"))))
            state.SkipWithError("the report was not written");
        pages = report.gen.SingleReport ? report.gen.SingleReport->PageCount() : 0;
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_ListReportToPdf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1.0));

// The pages are recorded before the loop, so the time covers drawing them and not generating the
// report. An empty recording is an error, since a floor that draws nothing would make the ratio
// meaningless.
void BM_PdfWriterSameItems(benchmark::State &state)
{
    QTemporaryDir dir;
    const std::vector<TItemPage> pages = ItemsOf(Rows, state.range(0) != 0);
    size_t items = 0;
    for (const TItemPage &p : pages)
        items += p.items.size();
    if (items == 0)
        state.SkipWithError("the report drew nothing");
    for (auto _ : state)
        if (!DrawItems(pages, dir.filePath(QStringLiteral("f.pdf"))))
            state.SkipWithError("the PDF was not written");
    state.counters["pages"] = double(pages.size());
    state.counters["items"] = double(items);
}
BENCHMARK(BM_PdfWriterSameItems)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1.0));

// 10,000 rows in two group levels with totals.
void BM_GenerateListReport(benchmark::State &state)
{
    // Times the same steps as BM_ListReportToPdf, but has no floor and is held to a time limit
    // instead.
    QTemporaryDir dir;
    TListReport report(BenchSize(10000, 100), true);
    int pages = 0;
    for (auto _ : state) {
        if (!report.Write(dir.filePath(QStringLiteral("g.pdf"))))
            state.SkipWithError("the report was not written");
        pages = report.gen.SingleReport ? report.gen.SingleReport->PageCount() : 0;
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_GenerateListReport)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

} // namespace

// An entry holds the benchmark, its floor, the highest ratio and the time limit in milliseconds,
// with 0 where there is no such goal. The /0 and /1 come from the registered arguments, so names
// and arguments must change together.
int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv,
                               {{"BM_ListReportToPdf/0", "BM_PdfWriterSameItems/0", 2.0, 0},
                                {"BM_ListReportToPdf/1", "BM_PdfWriterSameItems/1", 2.0, 0},
                                {"BM_GenerateListReport", "", 0, 15000}});
}
