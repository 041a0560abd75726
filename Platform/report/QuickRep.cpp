/*
 * Lays bands out over the records and records the result as pages. Prepare opens a page and hands
 * the data to PrintRecords, which opens and closes groups and goes through PrintSubDetail back
 * into itself for nested data. Bands pass through PrintBand, which measures, breaks pages and
 * moves curY, while PaintBand does the drawing. StartPage and EndPage frame a page with its
 * headers and footers, and inPageFrame keeps those bands from breaking the page again. Output
 * works from the finished pages and prepares once more if they were only counted.
 */
#include "Platform/report/QuickRep.h"

#include "Platform/data/DataSet.h"
#include "Platform/data/Field.h"
#include "Platform/report/QRExpr.h"
#include "Platform/report/QRGroup.h"
#include "Platform/report/QRPrintable.h"
#include "Platform/report/QRSubDetail.h"
#include "Platform/ui/LongJob.h"

#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QScopeGuard>

#include <algorithm>

namespace {

// Looks the name up without regard to case; width and length count for "Custom" alone.
QSizeF NamedPaperMM(const QString &name, double width, double length)
{
    if (name.compare(QLatin1String("Custom"), Qt::CaseInsensitive) == 0)
        return QSizeF(width, length);
    static const struct { const char *name; QPageSize::PageSizeId id; } named[] = {
        {"A3", QPageSize::A3}, {"A4", QPageSize::A4}, {"A5", QPageSize::A5}, {"A6", QPageSize::A6},
        {"B4", QPageSize::B4}, {"B5", QPageSize::B5}, {"Letter", QPageSize::Letter}, {"Legal", QPageSize::Legal},
        {"Executive", QPageSize::Executive}, {"Ledger", QPageSize::Ledger}, {"Tabloid", QPageSize::Tabloid},
        {"Folio", QPageSize::Folio}, {"Env10", QPageSize::Comm10E}, {"Quarto", QPageSize::Quarto},
        {"Statement", QPageSize::Statement}, {"Note", QPageSize::Note}, {"A4Small", QPageSize::A4},
        {"LetterSmall", QPageSize::Letter}, {"CSheet", QPageSize::ArchC}, {"DSheet", QPageSize::ArchD},
        {"ESheet", QPageSize::ArchE}, {"Env9", QPageSize::Envelope9}, {"Env11", QPageSize::Envelope11},
        {"Env12", QPageSize::Envelope12}, {"Env14", QPageSize::Envelope14}, {"qr10X14", QPageSize::Imperial10x14},
        {"qr11X17", QPageSize::Tabloid},
    };
    for (const auto &n : named)
        if (name.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return QPageSize::size(n.id, QPageSize::Millimeter);
    // An unknown or empty name falls back to 210 by 297 millimetres.
    return QSizeF(210, 297);
}

// Numeric field types become a double and the rest a string, so expressions and group keys compare
// numbers as numbers. A null field gives an invalid QVariant, which is distinct from 0 or an empty
// string.
QVariant FieldVariant(const TField *f)
{
    if (f->IsNull())
        return {};
    switch (f->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftAutoInc:
    case ftLargeint: case ftFMTBcd:
        return f->AsFloat();
    default:
        return f->AsString();
    }
}

} // namespace

TQuickRep::TQuickRep(QObject *owner) : QObject(owner)
{
    Font = QFont(QStringLiteral("Arial"));
    Font.setPointSize(10);
}

TQuickRep::~TQuickRep()
{
    // With this flag set RemoveBand does nothing, and the loop walks a copy, so a band that
    // reports its own removal while being deleted cannot disturb the list.
    destroying = true;
    const std::vector<TQRBand *> owned = bands;
    bands.clear();
    for (TQRBand *b : owned)
        delete b;
}

void TQuickRep::AddBand(TQRBand *band) { bands.push_back(band); }

void TQuickRep::RemoveBand(TQRBand *band)
{
    if (destroying)
        return;
    bands.erase(std::remove(bands.begin(), bands.end(), band), bands.end());
    groupKeys.erase(band);
    // PrintBand follows ChildBand without looking in the list, so a link left here would lead to a
    // removed band.
    for (TQRBand *b : bands)
        if (b->ChildBand == band)
            b->ChildBand = nullptr;
}

QSizeF QRPaperSizeMM(const TQRPage &page)
{
    const QSizeF size = NamedPaperMM(page.PaperSize.trimmed(), page.Width, page.Length);
    // Landscape swaps the sides of a custom size too: 210 by 297 becomes 297 by 210.
    return page.Orientation == poLandscape ? size.transposed() : size;
}

QSizeF TQuickRep::PaperSizeMM() const { return QRPaperSizeMM(Page); }

QSizeF TQuickRep::PaperSizePixels() const
{
    const QSizeF mm = PaperSizeMM();
    return QSizeF(MMToPixels(mm.width()), MMToPixels(mm.height()));
}

// A4 upright with margins of 10 mm leaves 190 mm, about 718 pixels.
double TQuickRep::BandWidth() const
{
    return PaperSizePixels().width() - MMToPixels(Page.LeftMargin) - MMToPixels(Page.RightMargin);
}

// The page footer is not taken off here; PageBottom does that.
double TQuickRep::PageLength() const
{
    return PaperSizePixels().height() - MMToPixels(Page.TopMargin) - MMToPixels(Page.BottomMargin);
}

int TQuickRep::RecordCount() const { return DataSet && DataSet->Active() ? DataSet->RecordCount() : 0; }

// Searches the main data set, then those of the sub-details in band order, then DataSets; the
// first active set with the field wins. When nothing matches, value is left as it was.
bool TQuickRep::FieldValue(const QString &name, QVariant &value) const
{
    std::vector<TDataSet *> sets;
    if (DataSet)
        sets.push_back(DataSet);
    for (TQRBand *b : bands)
        if (b->BandType == rbSubDetail)
            if (TDataSet *d = static_cast<TQRSubDetail *>(b)->DataSet)
                sets.push_back(d);
    sets.insert(sets.end(), DataSets.begin(), DataSets.end());
    // The last dot separates set from field, so "A.B.C" asks set "A.B" for field "C". If that
    // finds nothing, the whole name is tried below as a plain field name.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        const QString set = name.left(dot), field = name.mid(dot + 1);
        for (TDataSet *d : sets)
            if (d->objectName().compare(set, Qt::CaseInsensitive) == 0 && d->Active())
                if (const TField *f = d->FindField(field)) {
                    value = FieldVariant(f);
                    return true;
                }
    }
    for (TDataSet *d : sets)
        if (d->Active())
            if (const TField *f = d->FindField(name)) {
                value = FieldVariant(f);
                return true;
            }
    return false;
}

// Adds up the set heights of enabled footer bands and their enabled children. PageBottom and
// EndPage both use this sum, so content stops where the footer starts.
double TQuickRep::FooterHeight() const
{
    double h = 0;
    for (TQRBand *b : bands)
        if (b->BandType == rbPageFooter && b->Enabled) {
            for (TQRBand *c = b; c; c = c->ChildBand)
                if (c->Enabled)
                    h += c->Height;
        }
    return h;
}

// The lowest position content may reach, measured from the top of the paper like curY.
double TQuickRep::PageBottom() const
{
    return PaperSizePixels().height() - MMToPixels(Page.BottomMargin) - FooterHeight();
}

// Opens a page and prints what belongs at its head. The painter must exist before the first band,
// because PrintBand refuses to work without one.
void TQuickRep::StartPage(bool first)
{
    page = std::make_unique<TQRPreparedPage>();
    page->SizeMM = PaperSizeMM();
    // The drawing's bounds are the paper's, whatever is drawn on it.
    page->Picture.setBoundingRect(QRect(QPoint(0, 0), PaperSizePixels().toSize()));
    painter = std::make_unique<QPainter>(&page->Picture);
    ++pageNumber;
    pageTop = curY = MMToPixels(Page.TopMargin);
    // Inside the frame PrintBand does not break pages; otherwise a header could call for a new
    // page, which would print the header again, without end.
    inPageFrame = true;
    PrintBandsOfType(rbPageHeader);
    // The title (first page only) may run over pages as any band does; Prepare prints it and the first
    // column header.
    if (!first)
        PrintBandsOfType(rbColumnHeader);
    inPageFrame = false;
    // The bands at the head of a page do not count as content: a band forced to a new page there stays.
    pageTop = curY;
    if (!first) {
        inPageFrame = true;
        // Headers were added as their groups opened, so outer ones come back above inner ones.
        const std::vector<TQRBand *> again = reprint;
        for (TQRBand *b : again)
            PrintBand(b);
        inPageFrame = false;
    }
}

void TQuickRep::EndPage()
{
    if (!painter)
        return;
    inPageFrame = true;
    // Footers go to a fixed place at the foot of the paper, however little content the page has.
    curY = PaperSizePixels().height() - MMToPixels(Page.BottomMargin) - FooterHeight();
    PrintBandsOfType(rbPageFooter);
    inPageFrame = false;
    // The painter is ended before the page is moved away, since it still records into that page's
    // picture.
    painter->end();
    painter.reset();
    pages.push_back(std::move(*page));
    page.reset();
    LongJobStep();
}

// Bands of a row share one curY, which moves once, by the tallest: heights 20, 35 and 25 move it
// by 35.
void TQuickRep::EndColumnRow()
{
    if (detailColumn > 0)
        curY += columnRowHeight;
    detailColumn = 0;
    columnRowHeight = 0;
}

void TQuickRep::NewPageNow()
{
    // The open row is dropped without moving curY, as StartPage sets the position afresh.
    detailColumn = 0;
    columnRowHeight = 0;
    EndPage();
    StartPage(false);
}

void TQuickRep::PrintBandsOfType(TQRBandType type)
{
    // Event handlers run during the loop and may add or remove bands, which would upset iteration
    // over the member itself.
    const std::vector<TQRBand *> list = bands;
    for (TQRBand *b : list)
        if (b->BandType == type)
            PrintBand(b);
}

// Draws the part of the band from offset to offset + slice at curY. For a band 300 high cut at
// 120, the second call has offset 120 and slice 180: the origin lies 120 above curY, and the clip
// hides what the previous page already shows.
void TQuickRep::PaintBand(TQRBand *band, const std::vector<QString> &texts, const std::vector<double> &heights,
                          double height, double offset, double slice)
{
    // The counting pass stops here; PrintBand moves curY itself, so both passes place bands alike.
    if (!drawing)
        return;
    QPainter &p = *painter;
    p.save();
    p.translate(MMToPixels(Page.LeftMargin) + paintX, curY - offset);
    const double width = paintWidth > 0 ? paintWidth : BandWidth();
    p.setClipRect(QRectF(0, offset, width, slice));
    if (band->Color != Qt::white && band->Color.alpha() > 0)
        p.fillRect(QRectF(0, 0, width, height), band->Color);
    for (size_t i = 0; i < band->Controls().size(); ++i) {
        const TQRPrintable *c = band->Controls()[i];
        if (!c->Enabled)
            continue;
        c->Draw(p, QRectF(c->Left, c->Top, c->Width, heights[i]), texts[i]);
    }
    // The frame is drawn for the whole band in each slice. The clip leaves the top line to the
    // first slice and the bottom line to the last, while the sides run through all of them.
    const TQRFrame &f = band->Frame;
    if (f.DrawTop || f.DrawBottom || f.DrawLeft || f.DrawRight) {
        p.setPen(QPen(f.Color, f.Width));
        if (f.DrawTop)
            p.drawLine(QPointF(0, 0), QPointF(width, 0));
        if (f.DrawBottom)
            p.drawLine(QPointF(0, height), QPointF(width, height));
        if (f.DrawLeft)
            p.drawLine(QPointF(0, 0), QPointF(0, height));
        if (f.DrawRight)
            p.drawLine(QPointF(width, 0), QPointF(width, height));
    }
    p.restore();
}

// Prints a band and then its child band, and tells whether the band itself was printed. Events
// come first, then the decision on a new page, then measuring, and last the placing: whole in the
// page frame, side by side in columns, or down the page with splits.
bool TQuickRep::PrintBand(TQRBand *band)
{
    if (!band || !band->Enabled || !painter)
        return false;
    for (TQRPrintable *c : band->Controls())
        c->BeforeBandPrint();
    bool print = true;
    if (band->BeforePrint)
        band->BeforePrint(band, print);
    if (!print) {
        // A page break asked for by a band that then declines to print is not passed on to the
        // next band.
        pendingNewPage = false;
        if (band->AfterPrint)
            band->AfterPrint(band, false);
        // A child belongs to its parent's occasion, printed or not: its own BeforePrint decides.
        if (band->ChildBand && band->ChildBand != band)
            PrintBand(band->ChildBand);
        return false;
    }
    const bool inColumns = Page.Columns > 1 && band->BandType == rbDetail && !inPageFrame;
    // A band outside the columns first closes the open row, so it starts below the tallest column.
    if (!inColumns && !inPageFrame)
        EndColumnRow();
    // NewPage is obeyed even at the top of a page, ForceNewPage only below it, which avoids an
    // empty page. The break comes before texts are taken, so a page number in the band is that of
    // the new page.
    if (!inPageFrame && (pendingNewPage || (band->ForceNewPage && !AtPageTop())))
        NewPageNow();
    pendingNewPage = false;

    const auto &controls = band->Controls();
    std::vector<QString> texts(controls.size());
    std::vector<double> heights(controls.size());
    std::vector<double> breaks;
    double height = band->Height;
    bool stretched = false;
    for (size_t i = 0; i < controls.size(); ++i) {
        TQRPrintable *c = controls[i];
        if (!c->Enabled)
            continue;
        texts[i] = c->PrintText();
        if (c->OnPrint)
            c->OnPrint(c, texts[i]);
        // Measured after OnPrint has been called with the text. A disabled control keeps height 0.
        heights[i] = c->NeededHeight(texts[i]);
        if (c->AutoStretch) {
            stretched = true;
            // Stretching controls alone can make the band grow: with Height 40, a control at Top
            // 10 that needs 60 makes it 70. Break points are shifted by Top to count from the
            // band's top edge.
            height = std::max(height, c->Top + heights[i]);
            for (double b : c->BreakPoints(texts[i]))
                breaks.push_back(c->Top + b);
        }
    }
    if (stretched) {
        breaks.push_back(height);
        // Sorted order lets the split loop below take the last fitting point as the lowest one.
        std::sort(breaks.begin(), breaks.end());
    }

    if (inPageFrame) {
        PaintBand(band, texts, heights, height, 0, height);
        curY += height;
    } else if (inColumns) {
        // A row of columns moves on whole; its bands do not split.
        if (detailColumn == 0 && curY + height > PageBottom() + 0.01 && !AtPageTop())
            NewPageNow();
        const double space = MMToPixels(Page.ColumnSpace);
        // The gaps come off before dividing: a width of 700 with 3 columns and gaps of 10 gives
        // about 226.7 each, and the second column starts at about 236.7.
        paintWidth = (BandWidth() - space * (Page.Columns - 1)) / Page.Columns;
        paintX = detailColumn * (paintWidth + space);
        PaintBand(band, texts, heights, height, 0, height);
        // Zero width tells PaintBand to use the full band width again.
        paintX = paintWidth = 0;
        columnRowHeight = std::max(columnRowHeight, height);
        if (++detailColumn >= Page.Columns)
            EndColumnRow();
    } else {
        if (band->AlignToBottom) {
            if (curY + height > PageBottom() + 0.01)
                NewPageNow();
            // A band taller than the space left on a fresh page stays at curY and is split below.
            curY = std::max(curY, PageBottom() - height);
        }
        // The offset is the part already printed. With height 300, room for 100 and line ends at
        // 40, 80 and 120, the first slice ends at 80 and the next page goes on from there with 220
        // left. The 0.01 absorbs rounding.
        double offset = 0;
        for (int guard = 0; guard < 10000; ++guard) {
            const double available = PageBottom() - curY;
            const double remaining = height - offset;
            if (remaining <= available + 0.01) {
                PaintBand(band, texts, heights, height, offset, remaining);
                curY += remaining;
                break;
            }
            // Split where a stretching control's line ends; a band that cannot split moves on whole.
            double cut = -1;
            for (double b : breaks)
                if (b > offset + 0.01 && b <= offset + available + 0.01)
                    cut = b;
            if (cut < 0) {
                // Below the top of the page nothing is painted yet for this slice; the same offset
                // is tried again on a new page.
                if (!AtPageTop()) {
                    NewPageNow();
                    continue;
                }
                // At the top of a page another break would gain nothing, so the band is cut at the
                // page's end. At least one pixel is taken, so the offset advances even with no
                // room.
                cut = offset + std::max(1.0, available);
            } else if (offset == 0 && !AtPageTop() && !stretched) {
                NewPageNow();
                continue;
            }
            PaintBand(band, texts, heights, height, offset, cut - offset);
            curY += cut - offset;
            offset = cut;
            NewPageNow();
        }
    }
    for (TQRPrintable *c : controls)
        c->AfterBandPrint();
    if (band->AfterPrint)
        band->AfterPrint(band, true);
    // The child is a band of its own and may land on the next page. A band that names itself as
    // child is passed over, as it would recurse endlessly.
    if (band->ChildBand && band->ChildBand != band)
        PrintBand(band->ChildBand);
    return true;
}

// The order of the band list is the nesting order, outermost group first; PrintRecords uses the
// index as the level. A group without a Master belongs to the report.
std::vector<TQRGroup *> TQuickRep::GroupsOf(QObject *master) const
{
    std::vector<TQRGroup *> out;
    for (TQRBand *b : bands)
        if (b->BandType == rbGroupHeader)
            if (auto *g = qobject_cast<TQRGroup *>(b))
                if ((g->Master ? g->Master : const_cast<TQuickRep *>(this)) == master && b->Enabled)
                    out.push_back(g);
    return out;
}

std::vector<TQRSubDetail *> TQuickRep::SubDetailsOf(QObject *master) const
{
    std::vector<TQRSubDetail *> out;
    for (TQRBand *b : bands)
        if (b->BandType == rbSubDetail) {
            auto *s = static_cast<TQRSubDetail *>(b);
            if ((s->Master ? s->Master : const_cast<TQuickRep *>(this)) == master)
                out.push_back(s);
        }
    return out;
}

// Evaluates the group's expression on the records current at the time of the call, so the data
// must be positioned first. The prepared evaluator is kept until the expression text changes.
QVariant TQuickRep::GroupKey(TQRGroup *group) const
{
    TGroupKey &key = groupKeys[group];
    if (!key.evaluator || key.expression != group->Expression) {
        auto e = std::make_unique<TQREvaluator>();
        e->Prepare(group->Expression);
        key.evaluator = std::move(e);
        key.expression = group->Expression;
    }
    return key.evaluator->Value([this](const QString &name, QVariant &v) { return FieldValue(name, v); });
}

// Adds the current record to the aggregates tied to this band; those without a Master follow the
// report's detail bands. It runs before the band prints, so a running total in the band includes
// its own record, and it does not ask whether the band will print.
void TQuickRep::AccumulateFor(TQRBand *master)
{
    for (TQRBand *b : bands)
        for (TQRPrintable *c : b->Controls())
            if (auto *e = qobject_cast<TQRExpr *>(c)) {
                TQRBand *m = e->Master;
                const bool mine = m ? m == master : (master && master->BandType == rbDetail);
                if (mine && e->IsAggregate())
                    e->Accumulate();
            }
}

// Serves the report and sub-details alike. Records come from a data set, from OnNeedData, or, for
// a report with neither, from a single pass.
void TQuickRep::PrintRecords(QObject *master, TDataSet *data, const std::vector<TQRBand *> &details)
{
    const std::vector<TQRGroup *> groups = GroupsOf(master);
    const std::vector<TQRSubDetail *> subs = SubDetailsOf(master);
    std::vector<QVariant> keys(groups.size());
    const auto closeFrom = [&](size_t level) {
        // Closes from the innermost group outwards: with three groups and level 1, group 2 and
        // then group 1. The header leaves the reprint list first, so a page break caused by the
        // footer does not bring it back.
        for (size_t j = groups.size(); j-- > level;) {
            reprint.erase(std::remove(reprint.begin(), reprint.end(), groups[j]), reprint.end());
            PrintBand(groups[j]->FooterBand);
        }
    };
    const auto record = [&](bool first) {
        // The first record opens all groups. Later ones open the outermost group whose key changed
        // and those inside it, even where an inner key stayed the same.
        size_t open = first ? 0 : groups.size();
        if (!first)
            for (size_t j = 0; j < groups.size(); ++j)
                if (GroupKey(groups[j]) != keys[j]) {
                    open = j;
                    break;
                }
        for (size_t j = open; j < groups.size(); ++j) {
            keys[j] = GroupKey(groups[j]);
            PrintBand(groups[j]);
            // Added after printing, so a page break made by the header itself does not print it
            // twice.
            if (groups[j]->ReprintOnNewPage)
                reprint.push_back(groups[j]);
        }
        // Counted before the details print, so the first record is number 1; sub-detail records do
        // not count.
        if (master == this)
            ++recordNumber;
        for (TQRBand *d : details) {
            AccumulateFor(d);
            PrintBand(d);
        }
        for (TQRSubDetail *s : subs)
            PrintSubDetail(s);
    };
    // Groups close with the last record of the group still current, so footers show its values.
    const auto changedLevel = [&]() -> size_t {
        for (size_t j = 0; j < groups.size(); ++j)
            if (GroupKey(groups[j]) != keys[j])
                return j;
        return groups.size();
    };
    if (data) {
        if (!data->Active())
            return;
        data->First();
        bool first = true;
        while (!data->Eof()) {
            record(first);
            first = false;
            // Looks one record ahead. With keys A, A, B the change shows on B: Prior returns to
            // the second A for the footer, then Next moves to B again, where record opens the new
            // group because the stored key is still A.
            data->Next();
            if (data->Eof())
                break;
            const size_t level = changedLevel();
            if (level < groups.size()) {
                data->Prior();
                closeFrom(level);
                data->Next();
            }
        }
        if (!first)
            closeFrom(0);
    } else if (OnNeedData && master == this) {
        bool first = true;
        for (;;) {
            // Reset in each round, so a handler that leaves it alone ends the report.
            bool more = false;
            OnNeedData(this, more);
            if (!more)
                break;
            if (!first) {
                const size_t level = changedLevel();
                if (level < groups.size())
                    closeFrom(level);
            }
            record(first);
            first = false;
        }
        if (!first)
            closeFrom(0);
    } else if (master == this) {
        // Without data the bands still print once, as for a single record.
        record(true);
        closeFrom(0);
    }
}

void TQuickRep::PrintSubDetail(TQRSubDetail *sub)
{
    if (!sub->Enabled || !sub->DataSet || !sub->DataSet->Active())
        return;
    // With PrintIfEmpty set, an empty data set still gets its header and footer.
    if (sub->DataSet->IsEmpty() && !sub->PrintIfEmpty)
        return;
    // A header that is also a group of the sub-detail comes again on new pages as that group.
    auto *headerGroup = qobject_cast<TQRGroup *>(sub->HeaderBand);
    // A header whose Master is this sub-detail is left out here, since PrintRecords puts it on the
    // reprint list itself.
    const bool reprintHeader = headerGroup && headerGroup->ReprintOnNewPage && headerGroup->Master != sub;
    if (sub->HeaderBand)
        PrintBand(sub->HeaderBand);
    if (reprintHeader)
        reprint.push_back(sub->HeaderBand);
    PrintRecords(sub, sub->DataSet, {sub});
    if (reprintHeader)
        reprint.erase(std::remove(reprint.begin(), reprint.end(), sub->HeaderBand), reprint.end());
    if (sub->FooterBand)
        PrintBand(sub->FooterBand);
}

bool TQuickRep::Prepare()
{
    // Cleared before BeforePrint is asked, so a refusal leaves no pages from an earlier run.
    pages.clear();
    reprint.clear();
    pageNumber = recordNumber = 0;
    pendingNewPage = false;
    // Taken once, so dates and times agree on all pages.
    printDateTime = QDateTime::currentDateTime();
    bool go = true;
    if (BeforePrint)
        BeforePrint(this, go);
    if (!go)
        return false;
    // Aggregates start afresh; otherwise a second pass would add to the totals of the first.
    for (TQRBand *b : bands)
        for (TQRPrintable *c : b->Controls())
            if (auto *e = qobject_cast<TQRExpr *>(c))
                e->Reset();
    StartPage(true);
    PrintBandsOfType(rbTitle);
    PrintBandsOfType(rbColumnHeader);
    // Title and column header do not count as content, so a first detail band with ForceNewPage
    // stays below them.
    pageTop = curY;
    std::vector<TQRBand *> details;
    for (TQRBand *b : bands)
        if (b->BandType == rbDetail)
            details.push_back(b);
    detailColumn = 0;
    columnRowHeight = 0;
    PrintRecords(this, DataSet, details);
    EndColumnRow();
    PrintBandsOfType(rbSummary);
    EndPage();
    drawn = drawing;
    return true;
}

bool TQuickRep::CountPages()
{
    drawing = false;
    // The guard turns drawing back on even if Prepare throws.
    const auto restore = qScopeGuard([this] { drawing = true; });
    return Prepare();
}

// Pages that were only counted have empty pictures, so the whole layout runs again, events
// included. False means BeforePrint refused that run; with no pages at all there is nothing to
// redo and the answer is true.
bool TQuickRep::EnsureDrawn()
{
    return drawn || pages.empty() || Prepare();
}

bool TQuickRep::ExportToPdf(const QString &fileName)
{
    if (!EnsureDrawn())
        return false;
    // The list points into pages, so it is valid only until the next Prepare.
    std::vector<const TQRPreparedPage *> list;
    for (const auto &p : pages)
        list.push_back(&p);
    return QRPages::WritePdf(list, fileName, ReportTitle);
}

bool TQuickRep::Print(QPrinter &printer)
{
    if (!EnsureDrawn())
        return false;
    std::vector<const TQRPreparedPage *> list;
    for (const auto &p : pages)
        list.push_back(&p);
    return QRPages::Print(list, printer, PrinterSettings, ReportTitle);
}

// Returns without showing anything if the needed second layout is refused.
void TQuickRep::Preview(QWidget *owner)
{
    if (!EnsureDrawn())
        return;
    std::vector<const TQRPreparedPage *> list;
    for (const auto &p : pages)
        list.push_back(&p);
    QRPages::Preview(list, ReportTitle, Zoom, owner);
}
