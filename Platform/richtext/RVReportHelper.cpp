#include "Platform/richtext/RVReportHelper.h"

#include "Platform/richtext/RvObjects.h"
#include "Platform/richtext/RvPrintObjects.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>

namespace {

QString AttrOf(const QStringList &attrs, const QString &name)
{
    for (int i = 0; i + 1 < attrs.size(); i += 2)
        if (attrs[i] == name)
            return attrs[i + 1];
    return {};
}

// The distance from a cell's content to its border line as the document's own lines are drawn.
const int kPrintInset = QTextFormat::UserProperty + 0x5300;

// A table whose lines the report draws itself is laid out with separate borders of width 0 instead of
// collapsed ones, which place every cell and line of text at the same points: the collapsed borders' widths
// are asked for many times per cell while laying out and drawing, each time searching the table's cells,
// which makes a table of many thousand rows slow. That holds for the uniform collapsed borders of the
// tables read from rvxml (no spacing, a border of 0 or 1 pixel, which gives a line of the same width between
// the cells and around them, no background of the table): each cell gets half the line width as padding, and
// the table's margins take the line around it and the border.
void UnCollapse(QTextTableFormat &f)
{
    const double b = f.border();
    if (!f.borderCollapse() || f.cellSpacing() != 0 || (b != 0 && b != 1) || f.background().style() != Qt::NoBrush)
        return;
    f.setProperty(kPrintInset, f.cellPadding() + b);
    const double line = b; // the grid's line, 1 pixel, exactly when there is a border of 1
    const double around = std::round(line / 2) + b;
    f.setBorderCollapse(false);
    f.setBorder(0);
    f.setCellPadding(f.cellPadding() + line / 2);
    f.setLeftMargin(f.leftMargin() + around);
    f.setRightMargin(f.rightMargin() + around);
    f.setTopMargin(f.topMargin() + around);
    f.setBottomMargin(f.bottomMargin() + around);
}

// The document's tables, nested ones too, in document order: each table before the tables inside it.
std::vector<QTextTable *> TablesOf(QTextFrame *root)
{
    std::vector<QTextTable *> found;
    std::function<void(QTextFrame *)> collect = [&](QTextFrame *frame) {
        for (QTextFrame *child : frame->childFrames()) {
            if (auto *t = qobject_cast<QTextTable *>(child))
                found.push_back(t);
            collect(child);
        }
    };
    collect(root);
    return found;
}

// Where a cell's content begins: its first paragraph's place less that paragraph's own place in the cell.
QPointF CellContentOrigin(QAbstractTextDocumentLayout &layout, const QTextBlock &first)
{
    return layout.blockBoundingRect(first).topLeft() - first.layout()->position();
}

} // namespace

// The table's own rectangle, its margins included. The layout gives a table's rectangle at the place of its
// first cell's content (its margin, border and padding further right and down), which would put the lines
// drawn around it that far right and down: past the right edge of a table as wide as the page, and over the
// paragraph below it. A table stands at the left of what holds it (rvxml tables are not aligned otherwise),
// which gives that distance across; down it is the same, with the first cell's own vertical offset when its
// content is not at the top of the row.
QRectF TRVReportHelper::TableFrame(QAbstractTextDocumentLayout &layout, QTextTable &table, const std::vector<TCell> &cells,
                                   double rootLeft)
{
    const QRectF at = layout.frameBoundingRect(&table);
    if (table.rows() == 0 || table.columns() == 0 || cells.empty() || !cells.front().first.isValid() ||
        !cells.front().first.layout())
        return at;
    double left = rootLeft;
    if (auto *outer = qobject_cast<QTextTable *>(table.parentFrame())) {
        const QTextBlock holder = table.document()->findBlock(outer->cellAt(table.firstPosition()).firstPosition());
        if (!holder.isValid() || !holder.layout())
            return at;
        left = CellContentOrigin(layout, holder).x();
    } else if (table.parentFrame() != table.document()->rootFrame()) {
        return at;
    }
    const double across = at.left() - left;
    double firstTop = CellContentOrigin(layout, cells.front().first).y(), rowTop = firstTop;
    for (int c = 0; c < table.columns(); ++c) {
        const TCell &k = cells[size_t(c)];
        if (k.origin && k.first.isValid() && k.first.layout())
            rowTop = std::min(rowTop, CellContentOrigin(layout, k.first).y());
    }
    const double down = across + (firstTop - rowTop);
    if (across < 0 || down < 0)
        return at;
    return at.translated(-across, -down);
}

QSizeF TRvPrintObjects::intrinsicSize(QTextDocument *doc, int pos, const QTextFormat &format)
{
    if (format.objectType() == RvPageBreakObject)
        return QSizeF(0, 0);
    return screen.intrinsicSize(doc, pos, format);
}

void TRvPrintObjects::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int pos, const QTextFormat &format)
{
    if (format.objectType() == RvPageBreakObject)
        return;
    if (format.objectType() == RvCheckBoxObject && helper.OnControlPicture) {
        const QRectF device = painter->worldTransform().mapRect(rect);
        const QImage picture = helper.OnControlPicture(format, device.size().toSize());
        if (!picture.isNull()) {
            painter->drawImage(rect, picture);
            return;
        }
    }
    screen.drawObject(painter, rect, doc, pos, format);
}

TRVReportHelper::TRVReportHelper() : document(std::make_unique<QTextDocument>())
{
    document->setDocumentMargin(0);
    // Any change of the document, also one made through Document(), calls for laying it out again.
    QObject::connect(document.get(), &QTextDocument::contentsChanged, [this] { measured = false; });
}

void TRVReportHelper::Unlay()
{
    // A document without a page size is not laid out while it is filled: a large table would otherwise be
    // laid out once at the old width before Init lays it out at the new one.
    document->setPageSize(QSizeF(0, 0));
    measured = false;
    pages.clear();
}

TRVReportHelper::~TRVReportHelper() = default;

void TRVReportHelper::LoadRvxml(const QByteArray &bytes)
{
    Unlay();
    ::LoadRvxml(bytes, *document, style);
}

void TRVReportHelper::ReadFrom(const TXMLTag &container)
{
    Unlay();
    ReadRvxml(container, *document, style);
}

void TRVReportHelper::Clear()
{
    Unlay();
    document->clear();
    style.Assign(nullptr);
    units.clear();
    tables.clear();
    links.clear();
}

bool TRVReportHelper::HasItems() const
{
    if (document->rootFrame()->childFrames().size() > 0)
        return true;
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
        if (!b.text().isEmpty())
            return true;
    return false;
}

void TRVReportHelper::MoveToThread(QThread *Thread)
{
    // Each paragraph's layout keeps the font engine it used last, and font engines belong to the thread
    // that made them: drawn in another thread with it, the paragraph would share it with that thread's
    // next layout.
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
        if (QTextLayout *l = b.layout())
            l->setFont(l->font());
    document->moveToThread(Thread);
    if (objects)
        objects->moveToThread(Thread);
}

void TRVReportHelper::Init(int Resolution, int Width)
{
    const int newResolution = Resolution > 0 ? Resolution : 96;
    const bool hideBorders = bool(OnDrawTableBorder);
    if (measured && newResolution == resolution && Width == width && hideBorders == bordersHidden) {
        // Laid out at this width already: only the pages are counted again.
        pages.clear();
        nextUnit = 0;
        cursorY = 0;
        return;
    }
    resolution = newResolution;
    width = Width;
    scale = resolution / 96.0;
    document->setDocumentMargin(0);
    if (!objects)
        objects = std::make_unique<TRvPrintObjects>(*this);
    document->documentLayout()->registerHandler(RvPageBreakObject, objects.get());
    document->documentLayout()->registerHandler(RvCheckBoxObject, objects.get());
    // The borders a report draws itself are hidden before the one layout at the new width: each change of a
    // table's format would lay the document out again.
    Unlay();
    if (hideBorders)
        for (QTextTable *t : TablesOf(document->rootFrame())) {
            QTextTableFormat f = t->format();
            if (f.borderBrush().color() != QColor(Qt::transparent)) {
                f.setBorderBrush(QColor(Qt::transparent));
                UnCollapse(f);
                t->setFormat(f);
            }
        }
    bordersHidden = hideBorders;
    document->setTextWidth(std::max(1.0, width / scale));
    Measure();
}

void TRVReportHelper::Measure()
{
    units.clear();
    pages.clear();
    tables.clear();
    links.clear();
    nextUnit = 0;
    cursorY = 0;
    QAbstractTextDocumentLayout *layout = document->documentLayout();

    // Tables, nested ones too (their own lines hidden by Init when the report draws the borders; they keep
    // their room).
    const std::vector<QTextTable *> found = TablesOf(document->rootFrame());
    if (!HasItems()) {
        measured = true;
        return;
    }
    layout->documentSize(); // lays everything out

    {
        const QTextFrameFormat rf = document->rootFrame()->frameFormat();
        rootClip = layout->frameBoundingRect(document->rootFrame()).adjusted(rf.leftMargin(), 0, -rf.rightMargin(), 0);
    }
    std::vector<double> ends;
    for (QTextTable *t : found) {
        TTableGeometry g;
        g.table = t;
        g.rect = layout->frameBoundingRect(t);
        g.topLevel = t->parentFrame() == document->rootFrame();
        const QTextTableFormat f = t->format();
        g.headerRows = std::clamp(f.headerRowCount(), 0, t->rows());
        const double inset = f.hasProperty(kPrintInset) ? f.doubleProperty(kPrintInset) : f.cellPadding() + f.border();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const int rows = t->rows(), cols = t->columns();
        g.rowTop.assign(size_t(rows) + 1, nan);
        g.colLeft.assign(size_t(cols) + 1, nan);
        g.cells.resize(size_t(rows) * size_t(cols));
        // A table of the report's own lines (laid out without borders or spacing, see UnCollapse) whose cells
        // each take one place, hold paragraphs only, top-aligned, of no background, list or ruler, is drawn
        // here: the layout would look every cell up in the table's cells many times over while drawing it.
        bool plain = g.topLevel && bordersHidden && f.hasProperty(kPrintInset) && !f.borderCollapse() && f.border() == 0 &&
                     f.cellSpacing() == 0 && f.background().style() == Qt::NoBrush && t->childFrames().isEmpty();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const QTextTableCell cell = t->cellAt(r, c);
                const QTextCharFormat cf = cell.format();
                TCell &k = g.cells[size_t(r) * size_t(cols) + size_t(c)];
                k.rowSpan = cf.tableCellRowSpan();
                k.colSpan = cf.tableCellColumnSpan();
                k.origin = (k.rowSpan == 1 && k.colSpan == 1) || (cell.row() == r && cell.column() == c);
                if (!k.origin) {
                    plain = false;
                    continue;
                }
                const QStringList cellAttrs = cf.property(RvProp::CellAttrs).toStringList();
                k.top = AttrOf(cellAttrs, QStringLiteral("topbordervisible")) != u"0";
                k.right = AttrOf(cellAttrs, QStringLiteral("rightbordervisible")) != u"0";
                k.bottom = AttrOf(cellAttrs, QStringLiteral("bottombordervisible")) != u"0";
                k.left = AttrOf(cellAttrs, QStringLiteral("leftbordervisible")) != u"0";
                k.first = document->findBlock(cell.firstPosition());
                const QTextCharFormat::VerticalAlignment va = cf.verticalAlignment();
                if (k.rowSpan != 1 || k.colSpan != 1 || cf.background().style() != Qt::NoBrush ||
                    (va != QTextCharFormat::AlignNormal && va != QTextCharFormat::AlignTop) ||
                    cf.hasProperty(QTextFormat::TableCellTopPadding) || cf.hasProperty(QTextFormat::TableCellLeftPadding) ||
                    cf.hasProperty(QTextFormat::TableCellBottomPadding) || cf.hasProperty(QTextFormat::TableCellRightPadding))
                    plain = false;
            }
        g.rect = TableFrame(*layout, *t, g.cells, rootClip.left());
        if (plain && rows > 0 && cols > 0) {
            // The paragraphs of each cell: from its first to the next cell's first (the cells follow one another
            // row by row in the text).
            const size_t n = g.cells.size();
            const int lastInTable = t->cellAt(rows - 1, cols - 1).lastPosition();
            ends.assign(n, 0);
            for (size_t k = 0; k < n && plain; ++k) {
                int count = 0;
                for (QTextBlock b = g.cells[k].first; b.isValid(); b = b.next()) {
                    if (k + 1 < n ? b == g.cells[k + 1].first : b.position() > lastInTable)
                        break;
                    const QTextBlockFormat bf = b.blockFormat();
                    if (!b.isVisible() || !b.layout() || b.textList() || bf.background().style() != Qt::NoBrush ||
                        bf.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) {
                        plain = false;
                        break;
                    }
                    ++count;
                    // Where the cell's content ends: its last paragraph's lines and bottom margin.
                    const QTextLayout *bl = b.layout();
                    ends[k] = bl->position().y() + bl->boundingRect().bottom() + bf.bottomMargin();
                }
                g.cells[k].blocks = count;
                plain = plain && count > 0;
            }
        }
        if (plain && rows > 0 && cols > 0) {
            // The cells of a row have their content at one height, those of a column at one left edge: one
            // paragraph's place in each row and each column gives every cell's.
            const auto origin = [&](const TCell &k) {
                return layout->blockBoundingRect(k.first).topLeft() - k.first.layout()->position();
            };
            std::vector<double> x(static_cast<size_t>(cols)), y(static_cast<size_t>(rows));
            for (int c = 0; c < cols; ++c)
                x[size_t(c)] = origin(g.cells[size_t(c)]).x();
            // A row's height follows from where its cells' content ends: a row ending as one before it did is as
            // high as that one, and the place of its first paragraph is asked of the layout only for rows that
            // end otherwise (and the row before them). Every 256th row and the last are asked all the same; any
            // difference from the place found has every row asked.
            std::map<std::vector<double>, double> heights;
            std::vector<double> key(static_cast<size_t>(cols));
            std::vector<char> asked(static_cast<size_t>(rows), 0);
            const auto ask = [&](int r) {
                asked[size_t(r)] = 1;
                return origin(g.cells[size_t(r) * size_t(cols)]).y();
            };
            bool derived = true;
            y[0] = ask(0);
            for (int r = 1; r < rows && derived; ++r) {
                std::copy(ends.begin() + std::ptrdiff_t(r - 1) * cols, ends.begin() + std::ptrdiff_t(r) * cols, key.begin());
                const auto known = heights.find(key);
                if (known != heights.end()) {
                    y[size_t(r)] = y[size_t(r) - 1] + known->second;
                    if (r % 256 == 0 || r == rows - 1)
                        derived = ask(r) == y[size_t(r)];
                    continue;
                }
                if (!asked[size_t(r) - 1] && ask(r - 1) != y[size_t(r) - 1]) {
                    derived = false;
                    break;
                }
                y[size_t(r)] = ask(r);
                heights.emplace(key, y[size_t(r)] - y[size_t(r) - 1]);
            }
            if (!derived)
                for (int r = 0; r < rows; ++r)
                    y[size_t(r)] = origin(g.cells[size_t(r) * size_t(cols)]).y();
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c) {
                    const QPointF at = g.cells[size_t(r) * size_t(cols) + size_t(c)].first.layout()->position();
                    const double top = y[size_t(r)] + at.y() - inset, left = x[size_t(c)] + at.x() - inset;
                    if (std::isnan(g.rowTop[size_t(r)]) || top < g.rowTop[size_t(r)])
                        g.rowTop[size_t(r)] = top;
                    if (std::isnan(g.colLeft[size_t(c)]) || left < g.colLeft[size_t(c)])
                        g.colLeft[size_t(c)] = left;
                }
            g.contentX = std::move(x);
            g.contentY = std::move(y);
            g.padding = f.cellPadding();
            g.drawnHere = true;
        } else {
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c) {
                    const TCell &k = g.cells[size_t(r) * size_t(cols) + size_t(c)];
                    if (!k.origin)
                        continue;
                    const QRectF br = layout->blockBoundingRect(k.first);
                    const double top = br.top() - inset, left = br.left() - inset;
                    if (std::isnan(g.rowTop[size_t(r)]) || top < g.rowTop[size_t(r)])
                        g.rowTop[size_t(r)] = top;
                    if (std::isnan(g.colLeft[size_t(c)]) || left < g.colLeft[size_t(c)])
                        g.colLeft[size_t(c)] = left;
                }
        }
        g.rowTop.front() = g.rect.top();
        g.rowTop.back() = g.rect.bottom();
        g.colLeft.front() = g.rect.left();
        g.colLeft.back() = g.rect.right();
        for (size_t i = 1; i < g.rowTop.size(); ++i)
            if (std::isnan(g.rowTop[i]) || g.rowTop[i] < g.rowTop[i - 1])
                g.rowTop[i] = g.rowTop[i - 1];
        for (size_t i = 1; i < g.colLeft.size(); ++i)
            if (std::isnan(g.colLeft[i]) || g.colLeft[i] < g.colLeft[i - 1])
                g.colLeft[i] = g.colLeft[i - 1];
        tables.push_back(std::move(g));
    }

    // The units of the top level, in order.
    for (QTextFrame::iterator it = document->rootFrame()->begin(); !it.atEnd(); ++it) {
        if (QTextFrame *frame = it.currentFrame()) {
            const auto at = std::find_if(tables.begin(), tables.end(), [frame](const TTableGeometry &g) {
                return g.table == frame;
            });
            if (at == tables.end()) {
                const QRectF r = layout->frameBoundingRect(frame);
                units.push_back({r.top(), r.bottom(), false, false, -1, -1, frame->firstPosition()});
                continue;
            }
            const int ti = int(at - tables.begin());
            const QVariantList rowAttrs = at->table->format().property(RvProp::RowAttrs).toList();
            for (int r = 0; r < at->table->rows(); ++r) {
                TUnit u;
                u.top = at->rowTop[size_t(r)];
                u.bottom = at->rowTop[size_t(r) + 1];
                u.table = ti;
                u.row = r;
                u.breakBefore = r > 0 && AttrOf(rowAttrs.value(r).toStringList(), QStringLiteral("breakpage")) == u"1";
                units.push_back(u);
            }
            continue;
        }
        const QTextBlock block = it.currentBlock();
        const QTextLayout *bl = block.layout();
        const QRectF br = layout->blockBoundingRect(block);
        const int lines = bl ? bl->lineCount() : 0;
        const QTextBlockFormat bf = block.blockFormat();
        for (int l = 0; l < lines; ++l) {
            const QTextLine line = bl->lineAt(l);
            TUnit u;
            u.top = br.top() + line.y();
            u.bottom = u.top + line.height();
            u.blockPosition = block.position();
            u.breakBefore = l == 0 && (bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
            u.breakAfter = l == lines - 1 && (bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter);
            units.push_back(u);
        }
    }

    // Hyperlinks: the runs of text with a tag, line by line.
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
        const QTextLayout *bl = b.layout();
        if (!bl)
            continue;
        QRectF br; // asked of the layout for a paragraph with a tag only
        bool placed = false;
        for (QTextBlock::iterator f = b.begin(); !f.atEnd(); ++f) {
            const QTextFragment frag = f.fragment();
            const QString tag = frag.charFormat().anchorHref();
            if (!frag.isValid() || tag.isEmpty())
                continue;
            if (!placed) {
                br = layout->blockBoundingRect(b);
                placed = true;
            }
            const int from = frag.position() - b.position(), to = from + frag.length();
            for (int l = 0; l < bl->lineCount(); ++l) {
                const QTextLine line = bl->lineAt(l);
                const int s = std::max(from, line.textStart()), e = std::min(to, line.textStart() + line.textLength());
                if (s >= e)
                    continue;
                const double x1 = line.cursorToX(s), x2 = line.cursorToX(e);
                links.push_back({QRectF(br.left() + std::min(x1, x2), br.top() + line.y(), std::abs(x2 - x1), line.height()), tag});
            }
        }
    }
    measured = true;
}

bool TRVReportHelper::Finished() const { return measured && nextUnit >= units.size() && (!units.empty() || !pages.empty()); }

bool TRVReportHelper::FormatNextPage(int Height)
{
    if (!measured)
        Init(resolution, width);
    if (units.empty()) {
        if (!pages.empty())
            return false;
        pages.push_back({});
        return true;
    }
    if (nextUnit >= units.size())
        return false;
    const double avail0 = std::max(1.0, Height / scale);
    TPage page;
    page.firstUnit = nextUnit;
    page.y0 = std::max(cursorY, units[nextUnit].top);
    double avail = avail0;
    const TUnit &first = units[nextUnit];
    if (first.table >= 0) {
        const TTableGeometry &g = tables[size_t(first.table)];
        if (g.headerRows > 0 && first.row >= g.headerRows) {
            const double band = g.rowTop[size_t(g.headerRows)] - g.rowTop[0];
            if (band < avail0 / 2) { // header rows that would fill the page are not repeated
                page.bandTop = g.rowTop[0];
                page.bandBottom = g.rowTop[size_t(g.headerRows)];
                avail -= band;
            }
        }
    }
    size_t k = nextUnit;
    while (k < units.size()) {
        const TUnit &u = units[k];
        if (k > nextUnit && u.breakBefore)
            break;
        if (u.bottom - page.y0 > avail + 0.01)
            break;
        ++k;
        if (u.breakAfter)
            break;
    }
    if (k == nextUnit) {
        // A unit taller than the page is cut at the page's end and goes on on the next.
        page.y1 = page.y0 + avail;
        if (units[k].bottom <= page.y1 + 0.01) {
            ++k;
            cursorY = 0;
        } else {
            cursorY = page.y1;
        }
    } else {
        page.y1 = units[k - 1].bottom;
        cursorY = 0;
    }
    nextUnit = k;
    pages.push_back(page);
    return true;
}

int TRVReportHelper::PageHeight(int Page) const
{
    if (Page < 1 || Page > PagesCount())
        return 0;
    const TPage &p = pages[size_t(Page - 1)];
    return int(std::lround((p.y1 - p.y0 + p.bandBottom - p.bandTop) * scale));
}

int TRVReportHelper::DocumentHeight() const
{
    if (units.empty())
        return 0;
    return int(std::lround((units.back().bottom - units.front().top) * scale));
}

TRvPageItem TRVReportHelper::FirstItemOfPage(int Page) const
{
    TRvPageItem item;
    if (Page < 1 || Page > PagesCount() || units.empty())
        return item;
    const TUnit &u = units[std::min(pages[size_t(Page - 1)].firstUnit, units.size() - 1)];
    if (u.table >= 0) {
        item.Kind = TRvItemKind::Table;
        return item;
    }
    const QTextBlock block = document->findBlock(u.blockPosition);
    item.Text = block.text();
    item.Text.remove(QChar::ObjectReplacementCharacter);
    item.Kind = TRvItemKind::Text;
    return item;
}

void TRVReportHelper::DrawBorders(QPainter &Painter, double y0, double y1, double shift, double left, double top)
{
    if (!OnDrawTableBorder)
        return;
    const bool twips = style.Twips();
    const auto device = [&](const QRectF &r) {
        return QRect(QPoint(int(std::lround(left + r.left() * scale)), int(std::lround(top + (r.top() - y0 + shift) * scale))),
                     QPoint(int(std::lround(left + r.right() * scale)) - 1,
                            int(std::lround(top + (r.bottom() - y0 + shift) * scale)) - 1));
    };
    for (const TTableGeometry &g : tables) {
        if (g.rect.bottom() <= y0 || g.rect.top() >= y1)
            continue;
        const QStringList attrs = g.table->format().property(RvProp::TableAttrs).toStringList();
        const auto intAttr = [&](const QStringList &a, const char *name, int dflt) {
            bool ok = false;
            const int v = AttrOf(a, QLatin1String(name)).toInt(&ok);
            return ok ? v : dflt;
        };
        TRvTableBorderArgs table;
        table.Table = g.table;
        table.Painter = &Painter;
        table.Resolution = resolution;
        table.Width = intAttr(attrs, "borderwidth", 0);
        table.Rect = device(g.rect);
        OnDrawTableBorder(table);
        if (table.DoDefault && table.Width > 0) {
            Painter.setPen(QPen(table.Color, std::max(1.0, std::round(style.ToPixels(table.Width) * scale))));
            Painter.setBrush(Qt::NoBrush);
            Painter.drawRect(table.Rect);
        }
        const int cellWidth = intAttr(attrs, "cellborderwidth", twips ? 15 : 1);
        // The rows on the page (their tops grow down the table): from the first that ends below its top to
        // the last that begins above its bottom.
        const int firstRow = int(std::upper_bound(g.rowTop.begin() + 1, g.rowTop.end(), y0) - g.rowTop.begin()) - 1;
        for (int r = firstRow; r < g.table->rows(); ++r) {
            if (g.rowTop[size_t(r)] >= y1)
                break;
            const int cols = g.table->columns();
            for (int c = 0; c < cols; ++c) {
                const TCell &cell = g.cells[size_t(r) * size_t(cols) + size_t(c)];
                if (!cell.origin)
                    continue;
                const size_t r1 = std::min(g.rowTop.size() - 1, size_t(r + cell.rowSpan));
                const size_t c1 = std::min(g.colLeft.size() - 1, size_t(c + cell.colSpan));
                const QRectF rect(QPointF(g.colLeft[size_t(c)], g.rowTop[size_t(r)]), QPointF(g.colLeft[c1], g.rowTop[r1]));
                TRvTableBorderArgs args;
                args.Table = g.table;
                args.Painter = &Painter;
                args.Resolution = resolution;
                args.Row = r;
                args.Col = c;
                args.Width = cellWidth;
                args.Rect = device(rect);
                args.Top = cell.top;
                args.Right = cell.right;
                args.Bottom = cell.bottom;
                args.Left = cell.left;
                OnDrawTableBorder(args);
                if (args.DoDefault && args.Width > 0) {
                    Painter.setPen(QPen(args.Color, std::max(1.0, std::round(style.ToPixels(args.Width) * scale))));
                    Painter.setBrush(Qt::NoBrush);
                    Painter.drawRect(args.Rect);
                }
            }
        }
    }
}

void TRVReportHelper::DrawContent(QPainter &Painter, const QRectF &Clip)
{
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, Qt::black);
    // The layout draws everything but the tables drawn here, which it is kept off by a clip that stops short
    // of them (the lines of text beside a table end at least its margin away from it).
    double from = Clip.top();
    const double to = Clip.bottom();
    const auto layoutPart = [&](double a, double b) {
        if (b <= a)
            return;
        ctx.clip = QRectF(Clip.left(), a, Clip.width(), b - a);
        document->documentLayout()->draw(&Painter, ctx);
    };
    bool any = false;
    for (const TTableGeometry &g : tables) {
        if (!g.drawnHere || !Clip.isValid() || g.rect.top() > to || g.rect.bottom() < from)
            continue;
        if (!any && g.rect.top() - 0.75 <= from && g.rect.bottom() + 0.75 >= to) {
            DrawTable(g, Painter, Clip);
            return;
        }
        any = true;
        layoutPart(from, std::min(to, g.rect.top() - 0.75));
        DrawTable(g, Painter, Clip);
        from = g.rect.bottom() + 0.75;
    }
    if (!any) {
        ctx.clip = Clip;
        document->documentLayout()->draw(&Painter, ctx);
        return;
    }
    layoutPart(from, to);
}

// The cells of a plain table met by the clip, row by row, each paragraph drawn as the layout draws it.
void TRVReportHelper::DrawTable(const TTableGeometry &g, QPainter &Painter, const QRectF &Clip)
{
    const int rows = int(g.contentY.size()), cols = int(g.contentX.size());
    const QRectF lineClip = Clip & rootClip;
    const QColor text = Qt::black;
    const QList<QTextLayout::FormatRange> none;
    int r = int(std::upper_bound(g.contentY.begin(), g.contentY.end(), Clip.top() + g.padding) - g.contentY.begin()) - 1;
    for (r = std::max(r, 0); r < rows; ++r) {
        const double top = g.contentY[size_t(r)] - g.padding;
        const double bottom = r + 1 < rows ? g.contentY[size_t(r) + 1] - g.padding : g.rect.bottom();
        if (top >= Clip.bottom())
            break;
        if (bottom <= Clip.top() || bottom <= top)
            continue;
        for (int c = 0; c < cols; ++c) {
            const double left = g.contentX[size_t(c)] - g.padding;
            const double right = c + 1 < cols ? g.contentX[size_t(c) + 1] - g.padding : g.rect.right();
            if (left >= Clip.right() || right <= Clip.left() || right <= left)
                continue;
            const TCell &cell = g.cells[size_t(r) * size_t(cols) + size_t(c)];
            const QPointF at(g.contentX[size_t(c)], g.contentY[size_t(r)]);
            QTextBlock b = cell.first;
            for (int i = 0; i < cell.blocks && b.isValid(); ++i, b = b.next()) {
                const QTextLayout *tl = b.layout();
                const QRectF br = tl->boundingRect().translated(at + tl->position());
                if (br.bottom() < Clip.top() || br.top() > Clip.bottom())
                    continue;
                const QPen kept = Painter.pen();
                Painter.setPen(text);
                tl->draw(&Painter, at, none, lineClip);
                Painter.setPen(kept);
            }
        }
    }
}

void TRVReportHelper::DrawPageAt(int Left, int Top, int Page, QPainter &Painter, int Height)
{
    if (Page < 1 || Page > PagesCount())
        return;
    const TPage &p = pages[size_t(Page - 1)];
    const double wL = width / scale;
    const auto region = [&](double from, double to, double shift) {
        Painter.save();
        Painter.translate(Left, Top);
        Painter.scale(scale, scale);
        Painter.setClipRect(QRectF(0, shift, wL, std::min(to - from, Height / scale - shift)), Qt::IntersectClip);
        Painter.translate(0, shift - from);
        // Lines that only touch the page's edges belong to the neighbouring pages: drawn clipped they would
        // still be in the file's text.
        DrawContent(Painter, QRectF(0, from + 0.25, wL, std::max(0.0, to - from - 0.5)));
        Painter.restore();
        Painter.save();
        Painter.setClipRect(QRect(Left, int(Top + shift * scale), width, int(std::ceil((to - from) * scale)) + 1), Qt::IntersectClip);
        DrawBorders(Painter, from, to, shift, Left, Top);
        Painter.restore();
    };
    double shift = 0;
    if (p.bandBottom > p.bandTop) {
        region(p.bandTop, p.bandBottom, 0);
        shift = p.bandBottom - p.bandTop;
    }
    region(p.y0, p.y1, shift);
    if (OnDrawHyperlink)
        for (const TLink &l : links) {
            if (l.rect.bottom() <= p.y0 || l.rect.top() >= p.y1)
                continue;
            const QRect r(int(std::lround(l.rect.left() * scale)), int(std::lround((l.rect.top() - p.y0 + shift) * scale)),
                          int(std::lround(l.rect.width() * scale)), int(std::lround(l.rect.height() * scale)));
            OnDrawHyperlink(Page, r, l.tag);
        }
}
