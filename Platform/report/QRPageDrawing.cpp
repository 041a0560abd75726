/*
 * Records what a QPainter draws on a page and repeats it later on another painter. The engine
 * handed out by paintEngine turns state changes and draw calls into entries of one ordered list,
 * and Play runs through that list. The order must be kept, since an entry is drawn in the state
 * left by those before it. Copies of a page share one list, and a page takes its own before it
 * creates an engine.
 */
#include "Platform/report/QRPageDrawing.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QRegion>

#include <cmath>
#include <utility>
#include <variant>
#include <vector>

namespace {

// One change of the painter's state. Only members whose flag is set in dirty were filled in; the
// others hold defaults that must not be played.
struct TStateOp
{
    QPaintEngine::DirtyFlags dirty;
    QPen pen;
    QBrush brush, background;
    QPointF brushOrigin;
    QFont font;
    Qt::BGMode backgroundMode = Qt::TransparentMode;
    QTransform transform;
    bool clipEnabled = false;
    Qt::ClipOperation clipOperation = Qt::NoClip;
    QRegion clipRegion;
    QPainterPath clipPath;
    QPainter::RenderHints hints;
    QPainter::CompositionMode composition = QPainter::CompositionMode_SourceOver;
    qreal opacity = 1;
};

struct TTextOp
{
    QPointF at;
    QString text;
    QFont font;
    // The width of a line the layout spread out (justified); 0 for a plain run.
    qreal justified = 0;
};

// The ops with vectors copy the painter's arrays, which need not exist after the draw call.
struct TRectsOp { std::vector<QRectF> rects; };
struct TLinesOp { std::vector<QLineF> lines; };
struct TPointsOp { std::vector<QPointF> points; };
struct TEllipseOp { QRectF rect; };
struct TPathOp { QPainterPath path; };
struct TPolygonOp { QPolygonF polygon; QPaintEngine::PolygonDrawMode mode; };
struct TPixmapOp { QRectF rect; QPixmap pixmap; QRectF source; };
struct TTiledOp { QRectF rect; QPixmap pixmap; QPointF offset; };
struct TImageOp { QRectF rect; QImage image; QRectF source; Qt::ImageConversionFlags flags; };

using TOp = std::variant<TStateOp, TTextOp, TRectsOp, TLinesOp, TPointsOp, TEllipseOp, TPathOp, TPolygonOp, TPixmapOp,
                         TTiledOp, TImageOp>;

} // namespace

struct TQRPageDrawing::TData
{
    std::vector<TOp> ops;
    // The painter's state is being handed over before a plain text: its draw call is no drawing.
    bool flushing = false;
};

namespace {

// Writes into the page's list instead of drawing. AllFeatures tells QPainter that nothing needs to
// be emulated, so gradients, transforms and the like arrive as they are. The data pointer does not
// own the list, so an engine must not be used once its list is gone.
class TRecordEngine : public QPaintEngine
{
public:
    explicit TRecordEngine(TQRPageDrawing::TData *data_) : QPaintEngine(AllFeatures), data(data_) {}
    TQRPageDrawing::TData *data;

    bool begin(QPaintDevice *) override
    {
        setActive(true);
        return true;
    }
    bool end() override
    {
        setActive(false);
        return true;
    }
    Type type() const override { return User; }

    // A draw call that only hands the painter's state over keeps nothing.
    template <class T> void Add(T &&op)
    {
        if (!data->flushing)
            data->ops.emplace_back(std::forward<T>(op));
    }

    // QPainter calls this ahead of a draw call when its state has changed. Only the changed parts
    // are read, which keeps the entry from undoing settings made earlier.
    void updateState(const QPaintEngineState &state) override
    {
        TStateOp op;
        op.dirty = state.state();
        const auto dirty = op.dirty;
        if (dirty & DirtyPen)
            op.pen = state.pen();
        if (dirty & DirtyBrush)
            op.brush = state.brush();
        if (dirty & DirtyBrushOrigin)
            op.brushOrigin = state.brushOrigin();
        if (dirty & DirtyFont)
            op.font = state.font();
        if (dirty & DirtyBackground)
            op.background = state.backgroundBrush();
        if (dirty & DirtyBackgroundMode)
            op.backgroundMode = state.backgroundMode();
        if (dirty & DirtyTransform)
            op.transform = state.transform();
        if (dirty & DirtyClipEnabled)
            op.clipEnabled = state.isClipEnabled();
        // The operation applies to a clip region and a clip path alike, so either flag fetches it.
        if (dirty & (DirtyClipRegion | DirtyClipPath))
            op.clipOperation = state.clipOperation();
        if (dirty & DirtyClipRegion)
            op.clipRegion = state.clipRegion();
        if (dirty & DirtyClipPath)
            op.clipPath = state.clipPath();
        if (dirty & DirtyHints)
            op.hints = state.renderHints();
        if (dirty & DirtyCompositionMode)
            op.composition = state.compositionMode();
        if (dirty & DirtyOpacity)
            op.opacity = state.opacity();
        // Goes into the list directly and not through Add: while flushing, the state is what must
        // be kept, and only the point is dropped.
        data->ops.emplace_back(std::move(op));
    }

    void drawTextItem(const QPointF &p, const QTextItem &ti) override
    {
        TTextOp op{p, ti.text(), ti.font(), 0};
        // A line of a laid-out document may be spread to its width: it is played spread the same.
        const qreal natural = QFontMetricsF(op.font, paintDevice()).horizontalAdvance(op.text);
        // The tolerance absorbs rounding. A text naturally 180 wide that was laid out at 200 is
        // recorded with 200, one at 180 with 0.
        if (std::abs(natural - ti.width()) > 0.01)
            op.justified = ti.width();
        Add(std::move(op));
    }
    void drawRects(const QRectF *rects, int count) override { Add(TRectsOp{{rects, rects + count}}); }
    // Integer shapes are stored as floating point ones, so one op type serves both overloads.
    void drawRects(const QRect *rects, int count) override { Add(TRectsOp{{rects, rects + count}}); }
    void drawLines(const QLineF *lines, int count) override { Add(TLinesOp{{lines, lines + count}}); }
    void drawLines(const QLine *lines, int count) override { Add(TLinesOp{{lines, lines + count}}); }
    void drawPoints(const QPointF *points, int count) override { Add(TPointsOp{{points, points + count}}); }
    void drawEllipse(const QRectF &r) override { Add(TEllipseOp{r}); }
    void drawPath(const QPainterPath &path) override { Add(TPathOp{path}); }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        Add(TPolygonOp{QPolygonF(QList<QPointF>(points, points + count)), mode});
    }
    void drawPixmap(const QRectF &r, const QPixmap &pm, const QRectF &sr) override { Add(TPixmapOp{r, pm, sr}); }
    void drawTiledPixmap(const QRectF &r, const QPixmap &pm, const QPointF &s) override
    {
        Add(TTiledOp{r, pm, s});
    }
    void drawImage(const QRectF &r, const QImage &image, const QRectF &sr, Qt::ImageConversionFlags flags) override
    {
        Add(TImageOp{r, image, sr, flags});
    }
};

} // namespace

TQRPageDrawing::TQRPageDrawing() : data(std::make_shared<TData>()) {}
TQRPageDrawing::~TQRPageDrawing() = default;
// Shares the list but not the engine, which belongs to one page. The base is built anew because
// QPaintDevice cannot be copied.
TQRPageDrawing::TQRPageDrawing(const TQRPageDrawing &other) : QPaintDevice(), bounds(other.bounds), data(other.data) {}

TQRPageDrawing &TQRPageDrawing::operator=(const TQRPageDrawing &other)
{
    if (this != &other) {
        bounds = other.bounds;
        data = other.data;
        // The engine still points at the former list, so it is dropped, and the next paintEngine
        // call makes a new one.
        engine.reset();
    }
    return *this;
}

TQRPageDrawing::TQRPageDrawing(TQRPageDrawing &&other) noexcept
    : QPaintDevice(), bounds(other.bounds), data(std::move(other.data))
{
    // The page moved from gets a new empty list, because isEmpty and Play use data without
    // checking for null.
    other.data = std::make_shared<TData>();
}

TQRPageDrawing &TQRPageDrawing::operator=(TQRPageDrawing &&other) noexcept
{
    if (this != &other) {
        bounds = other.bounds;
        data = std::move(other.data);
        other.data = std::make_shared<TData>();
        engine.reset();
    }
    return *this;
}

bool TQRPageDrawing::isEmpty() const { return data->ops.empty(); }

// Gives the page a list of its own. If three pages share one, the caller gets a copy and the other
// two go on sharing. The engine goes as well, since it may point at the shared list.
void TQRPageDrawing::Detach()
{
    if (data.use_count() > 1)
        data = std::make_shared<TData>(*data);
    engine.reset();
}

QPaintEngine *TQRPageDrawing::paintEngine() const
{
    if (!engine) {
        // Must run before the engine is made, which keeps the pointer it is given. The cast is
        // needed because QPaintDevice declares paintEngine const.
        const_cast<TQRPageDrawing *>(this)->Detach();
        engine = std::make_unique<TRecordEngine>(data.get());
    }
    return engine.get();
}

// Records a text as one plain run with the painter's font, starting at the baseline point. The
// painter must be painting on this page: its pending state goes to its own device, but the text
// goes into this list.
void TQRPageDrawing::DrawPlainText(QPainter &painter, const QPointF &at, const QString &text)
{
    if (text.isEmpty() || painter.pen().style() == Qt::NoPen)
        return;
    // The painter hands its pending state (transform, clip, pen) to the page at its next draw call; a point
    // that is not kept makes that call, so that the text comes after the state it is drawn in.
    data->flushing = true;
    painter.drawPoint(at);
    data->flushing = false;
    data->ops.emplace_back(TTextOp{at, text, painter.font(), 0});
}

// Bounds count pixels at 96 to the inch, and millimetres follow from that: a width of 794 gives
// 794 * 25.4 / 96 = 210.08, rounded to 210.
int TQRPageDrawing::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth: return bounds.width();
    case PdmHeight: return bounds.height();
    case PdmWidthMM: return qRound(bounds.width() * 25.4 / 96);
    case PdmHeightMM: return qRound(bounds.height() * 25.4 / 96);
    case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
    case PdmNumColors: return INT_MAX;
    case PdmDepth: return 24;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
    default: return QPaintDevice::metric(metric);
    }
}

namespace {

// Repeats the ops on the target painter p, with one overload for each op type. The transform p had
// when playing began is kept in base.
struct TPlayer
{
    QPainter &p;
    QTransform base;

    void operator()(const TStateOp &op) const
    {
        const auto dirty = op.dirty;
        if (dirty & QPaintEngine::DirtyPen)
            p.setPen(op.pen);
        if (dirty & QPaintEngine::DirtyBrush)
            p.setBrush(op.brush);
        if (dirty & QPaintEngine::DirtyBrushOrigin)
            p.setBrushOrigin(op.brushOrigin);
        if (dirty & QPaintEngine::DirtyFont)
            p.setFont(op.font);
        if (dirty & QPaintEngine::DirtyBackground)
            p.setBackground(op.background);
        if (dirty & QPaintEngine::DirtyBackgroundMode)
            p.setBackgroundMode(op.backgroundMode);
        // The left matrix applies first, so points go through the page's transform and then the
        // target's. With a recorded shift of 10 and a base scale of 2, x = 5 lands at (5 + 10) * 2
        // = 30. The recorded transform alone would lose the target's placement.
        if (dirty & QPaintEngine::DirtyTransform)
            p.setTransform(op.transform * base);
        if (dirty & QPaintEngine::DirtyClipEnabled)
            p.setClipping(op.clipEnabled);
        // Clips are set after the transform, because QPainter reads their coordinates in the
        // transform then in force.
        if (dirty & QPaintEngine::DirtyClipRegion)
            p.setClipRegion(op.clipRegion, op.clipOperation);
        if (dirty & QPaintEngine::DirtyClipPath)
            p.setClipPath(op.clipPath, op.clipOperation);
        // setRenderHints leaves hints it is not given alone, so the second call switches off those
        // that were not recorded.
        if (dirty & QPaintEngine::DirtyHints)
            p.setRenderHints(op.hints, true), p.setRenderHints(~op.hints, false);
        if (dirty & QPaintEngine::DirtyCompositionMode)
            p.setCompositionMode(op.composition);
        if (dirty & QPaintEngine::DirtyOpacity)
            p.setOpacity(op.opacity);
    }
    void operator()(const TTextOp &op) const
    {
        if (p.font() != op.font)
            p.setFont(op.font);
        if (op.justified <= 0) {
            p.drawText(op.at, op.text);
            return;
        }
        // The recorded point lies on the baseline, but text in a rectangle starts at its top: a
        // baseline of 100 and an ascent of 12 give a top of 88. The height of 1 cuts nothing off,
        // thanks to TextDontClip.
        const QPointF top(op.at.x(), op.at.y() - QFontMetricsF(op.font, p.device()).ascent());
        p.drawText(QRectF(top, QSizeF(op.justified, 1)),
                   Qt::TextSingleLine | Qt::TextDontClip | Qt::TextForceLeftToRight | Qt::TextJustificationForced
                           | Qt::AlignJustify,
                   op.text);
    }
    void operator()(const TRectsOp &op) const { p.drawRects(op.rects.data(), int(op.rects.size())); }
    void operator()(const TLinesOp &op) const { p.drawLines(op.lines.data(), int(op.lines.size())); }
    void operator()(const TPointsOp &op) const { p.drawPoints(op.points.data(), int(op.points.size())); }
    void operator()(const TEllipseOp &op) const { p.drawEllipse(op.rect); }
    void operator()(const TPathOp &op) const { p.drawPath(op.path); }
    void operator()(const TPolygonOp &op) const
    {
        // A polyline stays open and unfilled. Convex polygons take the default branch, as both
        // fill rules give them the same area.
        switch (op.mode) {
        case QPaintEngine::PolylineMode: p.drawPolyline(op.polygon); break;
        case QPaintEngine::WindingMode: p.drawPolygon(op.polygon, Qt::WindingFill); break;
        default: p.drawPolygon(op.polygon, Qt::OddEvenFill); break;
        }
    }
    void operator()(const TPixmapOp &op) const { p.drawPixmap(op.rect, op.pixmap, op.source); }
    void operator()(const TTiledOp &op) const { p.drawTiledPixmap(op.rect, op.pixmap, op.offset); }
    void operator()(const TImageOp &op) const { p.drawImage(op.rect, op.image, op.source, op.flags); }
};

} // namespace

// Leaves the list unchanged, so a page can be played repeatedly, and restores the painter's state,
// so that pens, clips and transforms of one page do not reach what is drawn next.
void TQRPageDrawing::Play(QPainter &painter) const
{
    painter.save();
    // The transform is read before the first op, since recorded transforms then replace it on the
    // painter.
    const TPlayer player{painter, painter.transform()};
    for (const TOp &op : data->ops)
        std::visit(player, op);
    painter.restore();
}
