/*
 * Turns rvxml markup into a QTextDocument and back, and merges, renumbers and converts the style
 * sheets that go with it. On the way in, the tree is checked for table depth and size, then a
 * TReader walks the items at a cursor and stores each item's attributes and style numbers as
 * properties of the Qt formats. On the way out, a TWriter walks the blocks and tables and rebuilds
 * the items from those properties, correcting what was edited since. Style numbers in the formats
 * refer to a TRVStyle, so a fragment's styles must be merged before its items are read, and edited
 * or RTF text must go through RvSyncStyles to get numbers at all.
 */
#include "Platform/richtext/Rvxml.h"

#include "Platform/richtext/RvObjects.h"
#include "Platform/richtext/Rtf.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// The br attribute decides paragraphs: an item without it starts a new one, an item that has it,
// whatever its value, goes on in the current one.
const QString sText = QStringLiteral("text"), sUText = QStringLiteral("utext"), sTab = QStringLiteral("tab"),
              sPageBreak = QStringLiteral("pagebreak"), sHotImage = QStringLiteral("hotimage"),
              sCheckBox = QStringLiteral("checkbox"), sTable = QStringLiteral("table"), sRow = QStringLiteral("row"),
              sCell = QStringLiteral("cell"), sStyle = QStringLiteral("style"), sDocument = QStringLiteral("document"),
              sTextStyleNo = QStringLiteral("textstyleno"), sParaStyleNo = QStringLiteral("parastyleno"),
              sBr = QStringLiteral("br"), sTag = QStringLiteral("tag"), sImg = QStringLiteral("img");

// Marks a block as one the model made itself: the first in a cell, the one after a table.
constexpr int kBrFirst = RvProp::Filler + 0x40; // the block's first item was read with `br`
// Takes three ids in a row: this one for the attributes, the next for the text style number and
// the one after for the item kind. A new property must stay clear of all three.
constexpr int kBlockItem = RvProp::Filler + 0x41; // attributes, style and kind of the paragraph's first item

// Flattens the attributes to name, value, name, value in their order, a form that fits into one
// format property. AttrsInto is the way back.
QStringList AttrList(const TXMLParams &p)
{
    QStringList out;
    out.reserve(p.Count() * 2);
    for (int i = 0; i < p.Count(); ++i)
        out << p.Name(i) << p.Value(i);
    return out;
}

void AttrsInto(const QStringList &list, TXMLParams &p)
{
    // The bound i + 1 drops a name left without a value at the end, and an empty list, as from a
    // property that was not set, adds nothing.
    for (qsizetype i = 0; i + 1 < list.size(); i += 2)
        p.Add(list[i], list[i + 1]);
}

// A text toInt cannot take whole, an empty one or "12px" for instance, gives the fallback too.
int IntAttr(const TXMLParams &p, const QString &name, int fallback)
{
    bool ok = false;
    const int v = p.GetValueByName(name).toInt(&ok);
    return ok ? v : fallback;
}

// Sets an attribute that stands for a number: written when present, added only when not the default.
void SyncNumber(TXMLParams &p, const QString &name, int value, int defaultValue)
{
    // The attribute's own text stays as long as it means the same number: "+5" is left alone for
    // 5. An empty text is rewritten even for 0, since toInt reads it as 0 and the values would
    // seem equal. An absent textstyleno stays absent for style 0 and is added for style 3.
    const int i = p.IndexOfName(name);
    if (i >= 0) {
        if (p.Value(i).toInt() != value || p.Value(i).isEmpty())
            p.SetValueAt(i, QString::number(value));
    } else if (value != defaultValue) {
        p.Add(name, QString::number(value));
    }
}

// Gives each picture read in this process its own resource name, so that pictures of separate
// reads or inserts into one document do not replace each other. It is atomic because readers on
// several threads may draw from it.
std::atomic<int> pictureCounter{0};

// A framed box with the picture's class name: what shows for a metafile and a picture that cannot be read.
QImage Placeholder(int width, int height, const QString &caption)
{
    // Both sides are held between 8 and 4000 pixels, so that a stated width of a million allocates
    // no more than 4000 pixels across and a width of 1 still shows a box.
    QImage img(qBound(8, width, 4000), qBound(8, height, 4000), QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(245, 245, 245));
    QPainter p(&img);
    p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
    p.drawRect(img.rect().adjusted(0, 0, -1, -1));
    p.setPen(Qt::darkGray);
    p.drawText(img.rect(), Qt::AlignCenter, caption);
    return img;
}

// Puts the items of one tree into a document. The fields below carry the state from item to item
// and through the recursion Items, Table, Items, so one reader serves one read at a time; fresh
// travels beside them as an argument because each cell has its own.
class TReader
{
public:
    TReader(QTextDocument &doc, const TRVStyle &style) : doc(doc), style(style) {}

    // Items of parent at the cursor. fresh: the cursor's block is an empty block of the layout's own.
    void Items(const TXMLTag &parent, QTextCursor &cur, bool &fresh, int depth);
    bool ContinueFirst = false; // the first item joins the caret's paragraph (inserting a fragment)
    // Ignores the style numbers of the items and gives each of them text style 0 and paragraph
    // style 0. Set it before the first call of Items: the looks already cached do not follow a
    // later change.
    bool KeepDocumentStyles = false;

private:
    // An item's formats, and the paragraph's when the item starts one: items of one kind and equal
    // attributes share them, so that none is built again and the document finds them among its own at once.
    struct TLook
    {
        // Kind and attributes together are the key of a look; cf and bf are what Look derives from
        // them.
        TRvItemKind kind;
        QStringList attrs;
        QTextCharFormat cf;
        QTextBlockFormat bf;
    };
    const TLook &Look(const TXMLTag &item, TRvItemKind kind);
    void StartParagraph(const TLook &look, QTextCursor &cur, bool &fresh);
    static bool EmptyParagraph(const TXMLTag &parent, int first);
    void Table(const TXMLTag &item, QTextCursor &cur, bool &fresh, int depth);
    void Picture(const TXMLTag &item, QTextCharFormat cf, QTextCursor &cur);
    void Bullet(const TXMLTag &marker, QTextCursor &cur);

    QTextDocument &doc;
    const TRVStyle &style;
    // The key is a hash, and the vector holds the looks that share it. They sit behind unique_ptr
    // so that a reference handed out by Look stays valid while the vector and the map grow.
    std::unordered_map<size_t, std::vector<std::unique_ptr<TLook>>> looks;
    QTextCharFormat last; // the previous item's look, to keep two equal items apart
    // The next paragraph to start is the first of a table cell, whose block shares its char format
    // with the cell.
    bool cellFirst = false;
    bool afterTable = false; // the cursor is in the block right after a table
    int toggle = 0;
};

// Finds the look for this kind and these attributes or builds it. It returns a shared object, so a
// caller that wants to change the format for one item must copy it first.
const TReader::TLook &TReader::Look(const TXMLTag &item, TRvItemKind kind)
{
    const TXMLParams &p = item.Params();
    // Kind, count and values go into the hash, the names do not. Equal hashes prove nothing, so
    // the loop below still compares kind, count, names and values in order.
    size_t h = qHash(int(kind) * 64 + p.Count());
    for (int i = 0; i < p.Count(); ++i)
        h ^= qHash(p.Value(i), h); // the names are nearly always the same few
    std::vector<std::unique_ptr<TLook>> &bucket = looks[h];
    for (const std::unique_ptr<TLook> &look : bucket) {
        if (look->kind != kind || look->attrs.size() != qsizetype(p.Count()) * 2)
            continue;
        bool same = true;
        for (int i = 0; i < p.Count() && same; ++i)
            same = look->attrs[2 * i] == p.Name(i) && look->attrs[2 * i + 1] == p.Value(i);
        if (same)
            return *look;
    }
    auto look = std::make_unique<TLook>();
    look->kind = kind;
    look->attrs = AttrList(p);
    // A missing or unreadable number means style 0, the same default the writer leaves out again.
    const int no = KeepDocumentStyles ? 0 : IntAttr(p, sTextStyleNo, 0);
    QTextCharFormat &cf = look->cf;
    cf = style.CharFormat(no);
    cf.setProperty(RvProp::ItemKind, int(kind));
    // Items without attributes get no property, which reads back as an empty list.
    if (p.Count())
        cf.setProperty(RvProp::ItemAttrs, look->attrs);
    cf.setProperty(RvProp::TextStyleNo, no);
    const int tag = p.IndexOfName(sTag);
    // The tag is kept as the link target whatever the text style, so that it can be written back;
    // it becomes an active anchor only under a style that is a jump.
    if (tag >= 0) {
        cf.setAnchorHref(p.Value(tag));
        if (style.IsJump(no))
            cf.setAnchor(true);
    }
    const int pno = KeepDocumentStyles ? 0 : IntAttr(p, sParaStyleNo, 0);
    QTextBlockFormat &bf = look->bf;
    bf = style.BlockFormat(pno);
    bf.setProperty(RvProp::ParaStyleNo, pno);
    if (p.Has(sBr))
        bf.setProperty(kBrFirst, true);
    // The item of an empty paragraph; the block's char format cannot hold it in a cell's first block,
    // where it is the cell's own format.
    bf.setProperty(kBlockItem, cf.property(RvProp::ItemAttrs));
    // These two complete the copy of the item in the block format. TWriter::Block takes the
    // presence of the kind as the sign that a copy is there.
    bf.setProperty(kBlockItem + 1, cf.property(RvProp::TextStyleNo));
    bf.setProperty(kBlockItem + 2, cf.property(RvProp::ItemKind));
    bucket.push_back(std::move(look));
    return *bucket.back();
}

// A fresh block is reused by giving it the item's formats; otherwise a new block is inserted after
// the cursor. Reuse matters for the first paragraph of the document, of a cell and after a table,
// where an insertion would leave an extra empty line above.
void TReader::StartParagraph(const TLook &look, QTextCursor &cur, bool &fresh)
{
    const QTextBlockFormat &bf = look.bf;
    const QTextCharFormat &blockChar = look.cf; // an item's own look holds no item id
    if (fresh) {
        cur.setBlockFormat(bf);
        // In a cell's first block this call would replace the format of the cell, with its
        // attributes and colour. The item survives in the block format instead.
        if (!cellFirst)
            cur.setBlockCharFormat(blockChar);
    } else {
        cur.insertBlock(bf, blockChar);
    }
    cellFirst = false;
    fresh = false;
    afterTable = false;
    // Items in different blocks cannot run together, so the comparison of neighbours starts anew.
    last = QTextCharFormat();
}

// Whether the paragraph that item first of parent starts holds nothing: texts without characters only.
bool TReader::EmptyParagraph(const TXMLTag &parent, int first)
{
    // The item at first counts whatever its br says. A later item without br already belongs to
    // the next paragraph, so reaching one means that nothing visible was found before it.
    for (int i = first; i < parent.Count(); ++i) {
        const TXMLTag &item = *parent.Items(i);
        if (i > first && !item.Params().Has(sBr))
            return true;
        if ((item.Name() != sText && item.Name() != sUText) || !item.Value().isEmpty())
            return false;
    }
    return true;
}

// Walks the children in order: tables go to Table, which comes back here for each cell, and the
// others get a look, a paragraph if they start one, and then their text or object character at the
// cursor. On return the cursor stands behind the last item and fresh tells whether its block is
// still unused.
void TReader::Items(const TXMLTag &parent, QTextCursor &cur, bool &fresh, int depth)
{
    bool afterBreak = false;
    for (int i = 0; i < parent.Count(); ++i) {
        const TXMLTag &item = *parent.Items(i);
        const QString &name = item.Name();
        if (name == sTable) {
            Table(item, cur, fresh, depth);
            // The block after the table already separates what follows, so a page break before the
            // table needs no further effect.
            afterBreak = false;
            continue;
        }
        // Names not listed here stay Other and are kept as their own XML below, so that unknown
        // items come back when the document is written.
        TRvItemKind kind = TRvItemKind::Other;
        if (name == sText)
            kind = TRvItemKind::Text;
        else if (name == sUText)
            kind = TRvItemKind::UText;
        else if (name == sTab)
            kind = TRvItemKind::Tab;
        else if (name == sPageBreak)
            kind = TRvItemKind::PageBreak;
        else if (name == sHotImage)
            kind = TRvItemKind::HotImage;
        else if (name == sCheckBox)
            kind = TRvItemKind::CheckBox;
        const TLook &look = Look(item, kind);
        // A copy, since the object types and properties set below belong to this item alone and
        // must not reach the shared look.
        QTextCharFormat cf = look.cf;
        // A page break stands in a paragraph of its own: it starts one, and so does the item
        // behind it even with br. Text, page break and text with br thus make three paragraphs.
        const bool startsParagraph = kind == TRvItemKind::PageBreak || afterBreak || !item.Params().Has(sBr);
        // Only the first item of an inserted fragment skips the paragraph start; its paragraph
        // attributes are not applied, and the caret's paragraph keeps its own.
        if (ContinueFirst) {
            ContinueFirst = false;
            fresh = false;
        } else if (startsParagraph || fresh) {
            // The layout gives the empty paragraph right after a table no line of its own: an empty
            // paragraph there gets a block of its own, so that it keeps its line below the table.
            if (fresh && afterTable && EmptyParagraph(parent, i))
                fresh = false;
            StartParagraph(look, cur, fresh);
        }
        afterBreak = false;
        // Two neighbours of one look would become one run of text.
        if (cf == last) {
            toggle ^= 1;
            if (toggle)
                cf.setProperty(RvProp::ItemId, toggle);
        }
        // Kept without the item id, because the next item's format holds none yet when it is
        // compared.
        last = cf;
        if (last.hasProperty(RvProp::ItemId))
            last.clearProperty(RvProp::ItemId);
        switch (kind) {
        case TRvItemKind::Text:
        case TRvItemKind::UText:
            // An empty text adds no characters. If it is alone in its paragraph, the copy in the
            // block format brings it back on writing; beside other content it leaves nothing.
            if (!item.Value().isEmpty())
                cur.insertText(item.Value(), cf);
            break;
        case TRvItemKind::Tab:
            cur.insertText(QStringLiteral("\t"), cf);
            break;
        case TRvItemKind::PageBreak: {
            cf.setObjectType(RvPageBreakObject);
            // setBlockFormat replaces the whole format, so the page break policy is added to the
            // current one, which keeps the paragraph's style number and the copy of its item.
            QTextBlockFormat bf = cur.blockFormat();
            bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysAfter);
            cur.setBlockFormat(bf);
            cur.insertText(QString(QChar::ObjectReplacementCharacter), cf);
            afterBreak = true;
            break;
        }
        case TRvItemKind::HotImage:
            Picture(item, cf, cur);
            break;
        case TRvItemKind::CheckBox:
            cf.setObjectType(RvCheckBoxObject);
            // Only the exact text "1" means checked; a missing attribute or another text means
            // unchecked.
            cf.setProperty(RvProp::Checked, item.Params().GetValueByName(QStringLiteral("checked")) == u"1");
            cf.setVerticalAlignment(QTextCharFormat::AlignMiddle);
            cur.insertText(QString(QChar::ObjectReplacementCharacter), cf);
            break;
        default:
            // The document shows one object character for the item, while its complete XML,
            // children included, rides along in the format for TWriter to parse again.
            cf.setObjectType(RvOpaqueObject);
            cf.setProperty(RvProp::ItemXml, item.XML());
            cur.insertText(QString(QChar::ObjectReplacementCharacter), cf);
            // Called after the insertion, so that the cursor's block is the one that holds the
            // marker.
            if (name == u"marker")
                Bullet(item, cur);
            break;
        }
    }
}

// Decodes the hex data to an image, registers it as a resource of the document and inserts an
// image character that refers to it by name. The hex text itself stays among the item's attributes
// in cf, from where it is written back without encoding the picture again.
void TReader::Picture(const TXMLTag &item, QTextCharFormat cf, QTextCursor &cur)
{
    const TXMLParams &p = item.Params();
    const QString cls = p.GetValueByName(QStringLiteral("class"));
    const double w = style.ToPixels(IntAttr(p, QStringLiteral("width"), 0));
    const double h = style.ToPixels(IntAttr(p, QStringLiteral("height"), 0));
    QByteArray bytes;
    QImage image;
    const bool hexOk = RvHexToBytes(p.GetValueByName(sImg), bytes);
    // Metafiles are not decoded here and always show the placeholder.
    if (hexOk && !bytes.isEmpty() && cls != u"TMetafile") {
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        // The size comes from the image reader before any pixels are decoded, so a picture over
        // the limit never gets its memory. The product is taken in 64 bits: 70000 by 70000 is 4.9
        // billion and would overflow an int. A format that cannot tell its size ends up as a
        // placeholder too.
        const QSize size = reader.size();
        if (size.isValid() && qint64(size.width()) * size.height() <= MaxRvPicturePixels)
            image = reader.read();
    }
    // Covers bad hex, missing data, an oversized picture and a failed decode alike. The stated
    // size is used where there is one, else 64 pixels.
    if (image.isNull())
        image = Placeholder(w > 0 ? int(w) : 64, h > 0 ? int(h) : 64, cls.isEmpty() ? QStringLiteral("?") : cls);
    const QString name = QStringLiteral("rvimg:%1").arg(++pictureCounter);
    doc.addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat f;
    f.merge(cf);
    f.setObjectType(QTextFormat::ImageObject);
    f.setName(name);
    // The stated size wins over the picture's own; zero or a missing attribute means the natural
    // size.
    f.setWidth(w > 0 ? w : image.width());
    f.setHeight(h > 0 ? h : image.height());
    f.setProperty(RvProp::PictureClass, cls);
    if (cls == u"TMetafile" || !hexOk)
        f.setProperty(RvProp::PictureBytes, bytes);
    cur.insertText(QString(QChar::ObjectReplacementCharacter), f);
}

// A marker makes its paragraph an item of a bulleted list; neighbours of one list style share a list.
void TReader::Bullet(const TXMLTag &marker, QTextCursor &cur)
{
    const int no = IntAttr(marker.Params(), QStringLiteral("styleno"), 0);
    const QTextBlock block = cur.block();
    const QTextBlock before = block.previous();
    // The paragraph joins the list of the block just before it when both carry the same list style
    // number and it is in no list yet. A paragraph without a marker in between therefore ends the
    // list, and the next marker starts another.
    if (QTextList *list = before.isValid() ? before.textList() : nullptr) {
        if (list->format().intProperty(RvProp::ParaStyleNo) == no && !block.textList()) {
            list->add(block);
            return;
        }
    }
    QTextListFormat lf;
    lf.setStyle(QTextListFormat::ListDisc);
    lf.setProperty(RvProp::ParaStyleNo, no);
    // Qt counts list indents in steps, 40 pixels each by default. A left indent of 80 pixels gives
    // 2, one of 24 pixels rounds 0.6 to 1, and the minimum of 1 keeps the bullet visible inside
    // the margin.
    if (const TXMLTag *list = style.Style(TRVStyle::skList, no))
        if (const TXMLTag *m = list->GetTagByName(QStringLiteral("marker")))
            lf.setIndent(qMax(1, qRound(style.ToPixels(IntAttr(m->Params(), QStringLiteral("leftindent"), 0)) / 40)));
    cur.createList(lf);
}

// Works in two passes: the first places the cells and finds the size without touching the
// document, the second inserts the table, merges the spans and reads each cell through Items. It
// leaves the cursor in the block after the table.
void TReader::Table(const TXMLTag &item, QTextCursor &cur, bool &fresh, int depth)
{
    // depth is the number of tables around this one, 0 for an outer table, so exactly
    // MaxRvTableDepth levels are let through.
    if (depth >= MaxRvTableDepth)
        throw ERvxmlError(QStringLiteral("Tables are nested more than %1 deep").arg(MaxRvTableDepth));
    // Where each cell sits: a cell takes the next column no span of a row above covers.
    struct Place
    {
        // The cell's tag, its top left corner in the grid and its spans after clamping.
        const TXMLTag *cell;
        int row, col, rows, cols;
    };
    std::vector<Place> places;
    std::vector<const TXMLTag *> rows;
    for (int i = 0; i < item.Count(); ++i) {
        if (item.Items(i)->Name() != sRow)
            throw ERvxmlError(QStringLiteral("A table holds \"%1\" where a row belongs").arg(item.Items(i)->Name()));
        rows.push_back(item.Items(i));
    }
    const int rowCount = int(rows.size());
    // taken[r][c] tells that column c of row r is covered. The rows grow on demand and may differ
    // in length; a column past the end of a row is free.
    std::vector<std::vector<bool>> taken(static_cast<size_t>(rowCount));
    // The size comes from the cells: the attributes are the writer's note of it, and a file that states a
    // million columns for one cell would have the editor lay out a million.
    int colCount = 0;
    for (int r = 0; r < rowCount; ++r) {
        int c = 0;
        for (int k = 0; k < rows[size_t(r)]->Count(); ++k) {
            const TXMLTag *cell = rows[size_t(r)]->Items(k);
            if (cell->Name() != sCell)
                throw ERvxmlError(QStringLiteral("A row holds \"%1\" where a cell belongs").arg(cell->Name()));
            auto &line = taken[size_t(r)];
            // If the first cell of row 0 spans two rows, column 0 of row 1 is already taken and
            // the first cell of row 1 lands in column 1.
            while (c < int(line.size()) && line[size_t(c)])
                ++c;
            // Spans below 1 count as 1. A row span ends with the table: in a table of three rows,
            // a cell in the second row can cover two at most.
            const int cs = qBound(1, IntAttr(cell->Params(), QStringLiteral("colspan"), 1), 1000);
            const int rs = qBound(1, IntAttr(cell->Params(), QStringLiteral("rowspan"), 1), rowCount - r);
            for (int rr = r; rr < r + rs; ++rr) {
                auto &l = taken[size_t(rr)];
                if (int(l.size()) < c + cs)
                    l.resize(size_t(c + cs), false);
                for (int cc = c; cc < c + cs; ++cc)
                    l[size_t(cc)] = true;
            }
            places.push_back({cell, r, c, rs, cs});
            colCount = qMax(colCount, c + cs);
            // Tested after each cell, so the work stops as soon as the grid grows too large and
            // before a table is inserted. A span can push cells to the right, so this may find
            // more columns than CheckTableCells did.
            if (qint64(rowCount) * colCount > TRvTableCellLimit::Current())
                throw ERvxmlError(QStringLiteral("A table of %1 rows and %2 columns has more than %3 cells")
                                          .arg(rowCount)
                                          .arg(colCount)
                                          .arg(TRvTableCellLimit::Current()));
            c += cs;
        }
    }
    // Qt needs at least one row and one column for a table.
    if (rowCount == 0 || colCount == 0) { // nothing a table could show: kept to be written back
        const TLook &look = Look(item, TRvItemKind::Other);
        QTextCharFormat cf = look.cf;
        // As the first item of an inserted fragment it stays in the caret's paragraph, like other
        // objects.
        if (fresh || !ContinueFirst)
            StartParagraph(look, cur, fresh);
        ContinueFirst = false;
        cf.setObjectType(RvOpaqueObject);
        cf.setProperty(RvProp::ItemXml, item.XML());
        cur.insertText(QString(QChar::ObjectReplacementCharacter), cf);
        return;
    }
    // A table cannot join the caret's paragraph, and what follows it has the block behind the
    // table to start in, so the request to continue ends here.
    ContinueFirst = false;
    const TXMLParams &p = item.Params();
    QTextTableFormat tf;
    // The attributes are kept as read, including those that have no counterpart in Qt's format;
    // TWriter::Table starts from them.
    tf.setProperty(RvProp::TableAttrs, AttrList(p));
    QVariantList rowAttrs;
    for (const TXMLTag *r : rows)
        rowAttrs << QVariant(AttrList(r->Params()));
    tf.setProperty(RvProp::RowAttrs, rowAttrs);
    tf.setBorderCollapse(true);
    tf.setCellSpacing(0);
    // The default is one pixel in either unit, as 15 twips make a pixel.
    tf.setBorder(style.ToPixels(IntAttr(p, QStringLiteral("cellborderwidth"), style.Twips() ? 15 : 1)));
    tf.setCellPadding(style.ToPixels(IntAttr(p, QStringLiteral("cellhpadding"), style.Twips() ? 15 : 1)));
    const int width = IntAttr(p, QStringLiteral("width"), 0);
    // A negative width is a percentage: -50 gives half the available width, and -250 is cut to 100
    // percent. Zero sets no width and leaves it to the contents.
    if (width < 0)
        tf.setWidth(QTextLength(QTextLength::PercentageLength, qMin(-width, 100)));
    else if (width > 0)
        tf.setWidth(QTextLength(QTextLength::FixedLength, style.ToPixels(width)));
    tf.setHeaderRowCount(qBound(0, IntAttr(p, QStringLiteral("headerrowcount"), 0), rowCount));
    QTextTable *table = cur.insertTable(rowCount, colCount, tf);
    // Merged while the cells are still empty. After filling, a merge would join the contents of
    // the cells it covers.
    for (const Place &pl : places)
        if (pl.rows > 1 || pl.cols > 1)
            table->mergeCells(pl.row, pl.col, pl.rows, pl.cols);
    QTextBlockFormat filler;
    filler.setProperty(RvProp::Filler, true);
    for (const Place &pl : places) {
        QTextTableCell cell = table->cellAt(pl.row, pl.col);
        // Starts from the cell's present format, so that what Qt keeps there is not lost when the
        // format is set again.
        QTextTableCellFormat cf = cell.format().toTableCellFormat();
        const TXMLParams &cp = pl.cell->Params();
        cf.setProperty(RvProp::CellAttrs, AttrList(cp));
        const QString colorText = cp.GetValueByName(QStringLiteral("color"));
        if (!colorText.isEmpty() && colorText != u"clNone") {
            // Colour names and notations are understood by TRVStyle, so the text is passed through
            // a throwaway style as the back colour of a font and read from the resulting format.
            // Number 1 relies on a new TRVStyle already having a text style 0.
            TRVStyle probe;
            TXMLTag font(QStringLiteral("font"));
            font.Params().Add(QStringLiteral("backcolor"), colorText);
            probe.Add(TRVStyle::skText, font);
            const QTextCharFormat look = probe.CharFormat(1);
            if (look.hasProperty(QTextFormat::BackgroundBrush))
                cf.setBackground(look.background());
        }
        const QString valign = cp.GetValueByName(QStringLiteral("valign"));
        if (valign == u"middle" || valign == u"center")
            cf.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        else if (valign == u"bottom")
            cf.setVerticalAlignment(QTextCharFormat::AlignBottom);
        cell.setFormat(cf);
        // The cell's own block starts as a filler, which is not written while it stays empty: a
        // cell without items comes back without items.
        QTextCursor cc = cell.firstCursorPosition();
        cc.setBlockFormat(filler);
        bool cellFresh = true;
        // The flags are members shared by all levels, so they are set for each cell anew; reading
        // the previous cell, or a table inside it, has changed them.
        cellFirst = true;
        afterTable = false;
        last = QTextCharFormat();
        Items(*pl.cell, cc, cellFresh, depth + 1);
    }
    // The position after the table's last is the block Qt puts behind it. As a filler it is not
    // written while empty, and the next item takes it over because fresh is set.
    cur.setPosition(table->lastPosition() + 1);
    cur.setBlockFormat(filler);
    fresh = true;
    // Set here once more because the cells have changed these flags.
    afterTable = true;
    cellFirst = false;
    last = QTextCharFormat();
}

// ---- writing

class TWriter
{
public:
    // Positions from and to bound what is written: the selection's ends, or 0 and INT_MAX for the
    // whole document. The style is used to convert picture sizes and must outlive the writer.
    TWriter(const TRVStyle &style, int from, int to) : style(style), from(from), to(to) {}
    void Flow(QTextFrame::iterator it, QTextFrame::iterator end, TXMLTag &parent);
    // Items of parent go straight to out as text, each once it is complete, instead of into the tree.
    void StreamInto(TXMLTag &parent, QString &out)
    {
        // Call it before Flow and call Flush after it, since the last item stays in memory until
        // then. parent gets no children; it only serves to recognise the items of the top level,
        // while their own children still go into a tree.
        streamParent = &parent;
        stream = &out;
    }
    void Flush()
    {
        // Writes the item being filled in, if there is one, and forgets it. Calling it twice does
        // no harm, because current is null the second time.
        if (current)
            current->WriteTo(*stream);
        current = nullptr;
        pending.reset();
    }

private:
    // Takes over a finished tag. In streaming, the returned pointer is good until the next item of
    // the stream parent is added, so a caller must finish its attributes before that.
    TXMLTag *Add(TXMLTag &parent, std::unique_ptr<TXMLTag> tag)
    {
        if (&parent != streamParent)
            return parent.AddTag(std::move(tag));
        Flush();
        pending = std::move(tag);
        current = pending.get();
        return current;
    }
    TXMLTag *Add(TXMLTag &parent, const QString &name)
    {
        if (&parent != streamParent)
            return parent.AddTag(name);
        // Must come before scratch is cleared, as scratch may still hold the previous item.
        Flush();
        // One tag serves every streamed item in turn: it is written out before the next begins.
        scratch.SetName(name);
        scratch.SetValue(QString());
        scratch.Params().Clear();
        scratch.ClearTags();
        current = &scratch;
        return current;
    }

    void Block(const QTextBlock &block, TXMLTag &parent);
    void Table(QTextTable *table, TXMLTag &parent);
    TXMLTag *Item(const QTextCharFormat &cf, const QString &name, TXMLTag &parent, int pno, bool first,
                  bool brFirst);

    const TRVStyle &style;
    int from, to;
    TXMLTag *streamParent = nullptr;
    QString *stream = nullptr;
    std::unique_ptr<TXMLTag> pending; // a streamed copy of a kept item
    TXMLTag scratch;                  // a streamed item made here
    TXMLTag *current = nullptr;       // the streamed item still being filled in
};

void TWriter::Flow(QTextFrame::iterator it, QTextFrame::iterator end, TXMLTag &parent)
{
    // Goes through the direct children of a frame only; the blocks inside cells are reached from
    // Table, which calls Flow for each cell.
    for (; it != end; ++it) {
        if (QTextFrame *frame = it.currentFrame()) {
            // A table touched by the range is written, even if just one of its cells is selected.
            // Frames that are no tables are passed over.
            if (auto *table = qobject_cast<QTextTable *>(frame))
                if (table->lastPosition() >= from && table->firstPosition() <= to)
                    Table(table, parent);
        } else {
            Block(it.currentBlock(), parent);
        }
    }
}

// Makes an item from the attributes it was read with and then corrects those that editing can
// change: style numbers, br and tag. first says that the item opens its paragraph, brFirst that
// the opening item had br when it was read.
TXMLTag *TWriter::Item(const QTextCharFormat &cf, const QString &name, TXMLTag &parent, int pno, bool first,
                       bool brFirst)
{
    TXMLTag *tag = Add(parent, name);
    TXMLParams &p = tag->Params();
    AttrsInto(cf.property(RvProp::ItemAttrs).toStringList(), p);
    SyncNumber(p, sTextStyleNo, cf.hasProperty(RvProp::TextStyleNo) ? cf.intProperty(RvProp::TextStyleNo) : 0, 0);
    SyncNumber(p, sParaStyleNo, pno, 0);
    // The paragraph's place in the document decides about br, not the old attribute: an item that
    // has become the first loses it, and one joined to the line before gains it. An existing br
    // keeps its value where one belongs.
    if (first && !brFirst)
        p.Remove(sBr);
    else if (!first && !p.Has(sBr))
        p.Add(sBr, QStringLiteral("0"));
    // An empty target removes the tag, while a format without the property leaves the attribute as
    // it was read.
    if (cf.hasProperty(QTextFormat::AnchorHref)) {
        const QString href = cf.anchorHref();
        if (href.isEmpty())
            p.Remove(sTag);
        else
            p.SetValueByName(sTag, href);
    }
    return tag;
}

void TWriter::Block(const QTextBlock &block, TXMLTag &parent)
{
    // The length of a block includes its separator, so bEnd is the position of the separator.
    const int bStart = block.position(), bEnd = block.position() + block.length() - 1;
    // A block that begins right where the selection ends is not part of it: for a selection from 3
    // to 10, the block at 10 is skipped. It is written only if the selection is empty and stands
    // at its start.
    if (bEnd < from || bStart > to || (bStart == to && bStart != from))
        return;
    const QTextBlockFormat bf = block.blockFormat();
    const bool empty = block.length() <= 1;
    // An empty filler was made by the layout, not read as a paragraph; writing it would add a
    // blank line after a table each time the document is saved. Once it has text, it is written
    // like other blocks.
    if (empty && bf.boolProperty(RvProp::Filler))
        return;
    const int pno = bf.hasProperty(RvProp::ParaStyleNo) ? bf.intProperty(RvProp::ParaStyleNo) : 0;
    const bool brFirst = bf.boolProperty(kBrFirst);
    if (empty) {
        QTextCharFormat cf = block.charFormat();
        // The copy in the block format is used where there is one, since the char format of a
        // cell's first block is that of the cell. Without it, as for a paragraph made in another
        // way, the block's char format has to do.
        if (bf.hasProperty(kBlockItem + 2)) {
            cf = QTextCharFormat();
            cf.setProperty(RvProp::ItemAttrs, bf.property(kBlockItem));
            cf.setProperty(RvProp::TextStyleNo, bf.property(kBlockItem + 1));
            cf.setProperty(RvProp::ItemKind, bf.property(kBlockItem + 2));
        }
        const int kind = cf.intProperty(RvProp::ItemKind);
        // An emptied paragraph becomes an empty text whatever its first item was, so that the line
        // itself is kept.
        Item(cf, kind == int(TRvItemKind::UText) ? sUText : sText, parent, pno, true, brFirst);
        return;
    }
    bool first = true;
    QTextBlock::iterator it = block.begin();
    while (!it.atEnd()) {
        QTextFragment frag = it.fragment();
        QString text = frag.text();
        const int index = frag.charFormatIndex();
        int start = frag.position();
        ++it;
        // Neighbouring fragments of one look are one item.
        while (!it.atEnd() && it.fragment().charFormatIndex() == index) {
            // Qt may split a run of one format over several fragments, and each would otherwise
            // become an item of its own.
            text += it.fragment().text();
            ++it;
        }
        // Only the selected part.
        const int lo = qMax(start, from) - start;
        // For a fragment at 10 with five characters and a selection from 12 to 40, lo is 2 and hi
        // is 5: the last three characters. A fragment outside the range gives hi <= lo and is
        // skipped.
        const int hi = qMin<int>(start + int(text.size()), to) - start;
        if (hi <= lo)
            continue;
        text = text.mid(lo, hi - lo);
        const QTextCharFormat cf = frag.charFormat();
        const auto kind = TRvItemKind(cf.intProperty(RvProp::ItemKind));
        if (cf.isImageFormat() || cf.objectType() != QTextFormat::NoObject) {
            // Equal objects side by side share one fragment, so there is one item for each object
            // character.
            for (qsizetype i = 0; i < text.size(); ++i) {
                if (text[i] != QChar::ObjectReplacementCharacter)
                    continue;
                if (kind == TRvItemKind::Other && cf.hasProperty(RvProp::ItemXml)) {
                    // The stored XML is parsed again and cloned, because the tree that owns it
                    // ends with this scope. Only br is adjusted; the other attributes stay as
                    // stored.
                    TXMLTree t;
                    t.LoadFromString(cf.stringProperty(RvProp::ItemXml));
                    if (TXMLTag *root = t.DocumentElement()) {
                        TXMLTag *copy = Add(parent, root->Clone());
                        if (!first && !copy->Params().Has(sBr))
                            copy->Params().Add(sBr, QStringLiteral("0"));
                        else if (first && !brFirst)
                            copy->Params().Remove(sBr);
                    }
                } else if (cf.objectType() == RvPageBreakObject) {
                    // Goes past Item, so that a page break gets no style numbers, br or tag beyond
                    // the attributes it was read with.
                    TXMLTag *pb = Add(parent, sPageBreak);
                    AttrsInto(cf.property(RvProp::ItemAttrs).toStringList(), pb->Params());
                } else if (cf.objectType() == RvCheckBoxObject) {
                    TXMLTag *box = Item(cf, sCheckBox, parent, pno, first, brFirst);
                    const bool checked = cf.boolProperty(RvProp::Checked);
                    const int at = box->Params().IndexOfName(QStringLiteral("checked"));
                    // Written only when the state differs from what the attribute says. A box
                    // without the attribute that is still unchecked stays without it.
                    if (at >= 0 ? (box->Params().Value(at) == u"1") != checked : checked)
                        box->Params().SetValueByName(QStringLiteral("checked"), checked ? QStringLiteral("1")
                                                                                       : QStringLiteral("0"));
                } else if (cf.isImageFormat()) {
                    TXMLTag *img = Item(cf, sHotImage, parent, pno, first, brFirst);
                    // A picture read from rvxml already has its data among the attributes. One
                    // from another source is given its class, its size in the style's units and
                    // its bytes as hex here.
                    if (!img->Params().Has(sImg)) {
                        const QTextImageFormat f = cf.toImageFormat();
                        TXMLParams &ip = img->Params();
                        const QString cls = cf.stringProperty(RvProp::PictureClass);
                        ip.Add(QStringLiteral("class"), cls.isEmpty() ? QStringLiteral("TPngImage") : cls);
                        ip.Add(QStringLiteral("width"), QString::number(qRound(style.FromPixels(f.width()))));
                        ip.Add(QStringLiteral("height"), QString::number(qRound(style.FromPixels(f.height()))));
                        ip.Add(sImg, QString::fromLatin1(cf.property(RvProp::PictureBytes).toByteArray().toHex().toUpper()));
                    }
                }
                first = false;
            }
            continue;
        }
        const QString &textName = kind == TRvItemKind::UText ? sUText : sText;
        if (kind == TRvItemKind::Tab && text == u"\t") {
            Item(cf, sTab, parent, pno, first, brFirst);
            first = false;
            continue;
        }
        // Typed tabs inside a run are tab items of their own.
        qsizetype pos = 0;
        // Splits the run at its tabs: "a", tab, "b" becomes a text, a tab item and a text. A tab
        // at the start or end brings no empty text with it. The first piece may open the
        // paragraph, the later ones get br.
        while (pos <= text.size()) {
            qsizetype tab = text.indexOf(u'\t', pos);
            if (tab < 0)
                tab = text.size();
            if (tab > pos || (tab == text.size() && pos == 0)) {
                // Text typed next to a tab takes over the tab's kind with its format, and is
                // written as plain text.
                TXMLTag *t = Item(cf, kind == TRvItemKind::Tab ? sText : textName, parent, pno, first, brFirst);
                t->SetValue(text.mid(pos, tab - pos));
                first = false;
            }
            if (tab < text.size()) {
                // The tab keeps the run's text style but not its attributes or link target, which
                // belong to the text item.
                QTextCharFormat tabFormat = cf;
                tabFormat.clearProperty(RvProp::ItemAttrs);
                tabFormat.clearProperty(QTextFormat::AnchorHref);
                Item(tabFormat, sTab, parent, pno, first, brFirst);
                first = false;
            }
            pos = tab + 1;
        }
    }
}

void TWriter::Table(QTextTable *table, TXMLTag &parent)
{
    const QTextTableFormat tf = table->format();
    TXMLTag *t = Add(parent, sTable);
    TXMLParams &p = t->Params();
    if (tf.hasProperty(RvProp::TableAttrs)) {
        AttrsInto(tf.property(RvProp::TableAttrs).toStringList(), p);
        // With -1 as the default, which no count can equal, both numbers are always written and
        // follow rows and columns added or removed since the read.
        SyncNumber(p, QStringLiteral("rows"), table->rows(), -1);
        SyncNumber(p, QStringLiteral("cols"), table->columns(), -1);
    } else {
        p.Add(QStringLiteral("rows"), QString::number(table->rows()));
        p.Add(QStringLiteral("cols"), QString::number(table->columns()));
    }
    const QVariantList rowAttrs = tf.property(RvProp::RowAttrs).toList();
    for (int r = 0; r < table->rows(); ++r) {
        // Goes into the table's tag directly, also in streaming; the finished table is written in
        // one piece when the next item begins.
        TXMLTag *row = t->AddTag(sRow);
        // The attributes belong to the row's index at the time of reading. Rows past the end of
        // the list get none.
        if (r < rowAttrs.size())
            AttrsInto(rowAttrs[r].toStringList(), row->Params());
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // cellAt gives the same merged cell for each place it covers, so it is written only at
            // its top left corner.
            if (cell.row() != r || cell.column() != c)
                continue;
            TXMLTag *x = row->AddTag(sCell);
            const QTextCharFormat cf = cell.format();
            AttrsInto(cf.property(RvProp::CellAttrs).toStringList(), x->Params());
            SyncNumber(x->Params(), QStringLiteral("colspan"), cell.columnSpan(), 1);
            SyncNumber(x->Params(), QStringLiteral("rowspan"), cell.rowSpan(), 1);
            // Blocks and tables in the cells are tested against the same range. It is put back
            // afterwards, because the selection goes on to limit what follows the table.
            const int saveFrom = from, saveTo = to;
            from = 0;
            to = INT_MAX; // a table is written whole
            Flow(cell.begin(), cell.end(), *x);
            from = saveFrom;
            to = saveTo;
        }
    }
}

void WriteRange(const QTextDocument &document, const TRVStyle &style, TXMLTag &container, int from, int to)
{
    const QTextFrameFormat rf = document.rootFrame()->frameFormat();
    QStringList envelope = rf.property(RvProp::Envelope).toStringList();
    // A document that was not read from rvxml has no envelope and gets a style sheet followed by
    // the items.
    if (envelope.isEmpty())
        envelope = QStringList{sStyle, QString(), sDocument, QString()};
    // The envelope holds pairs of element name and XML in the order they had under the root. The
    // style sheet is written from the present style and the items from the document; the XML of
    // their pairs is empty.
    for (qsizetype i = 0; i + 1 < envelope.size(); i += 2) {
        if (envelope[i] == sStyle) {
            style.WriteTo(container);
        } else if (envelope[i] == sDocument) {
            TXMLTag *doc = container.AddTag(sDocument);
            AttrsInto(rf.property(RvProp::DocumentAttrs).toStringList(), doc->Params());
            TWriter w(style, from, to);
            w.Flow(document.rootFrame()->begin(), document.rootFrame()->end(), *doc);
        } else {
            TXMLTree t;
            t.LoadFromString(envelope[i + 1]);
            if (TXMLTag *root = t.DocumentElement())
                container.AddTag(root->Clone());
        }
    }
}

// A tag whose children write writes straight into out: its start tag, the children, its end tag; without
// children, the tag alone as an empty one.
template <class Children> void WriteWrapped(const TXMLTag &tag, QString &out, Children write)
{
    // The tag must have no children of its own, because the two characters cut off below are the
    // slash and bracket that end an empty element.
    const QString head = tag.XML(); // "<name .../>" while it has no children
    const qsizetype start = out.size();
    out += QStringView(head).chopped(2);
    out += u'>';
    const qsizetype body = out.size();
    write(out);
    // Nothing was added, so the opened start tag is taken back and the short form goes in its
    // place.
    if (out.size() == body) {
        out.truncate(start);
        out += head;
        return;
    }
    out += u"</";
    out += tag.Name();
    out += u'>';
}

// What WriteRange puts under the container, as text, with the document's items streamed.
void WriteRangeText(const QTextDocument &document, const TRVStyle &style, QString &out, int from, int to)
{
    // Takes the same steps in the same order as WriteRange. A change to the envelope or to the
    // default order has to be made in both, or SaveRvxml and WriteRvxml drift apart.
    const QTextFrameFormat rf = document.rootFrame()->frameFormat();
    QStringList envelope = rf.property(RvProp::Envelope).toStringList();
    if (envelope.isEmpty())
        envelope = QStringList{sStyle, QString(), sDocument, QString()};
    for (qsizetype i = 0; i + 1 < envelope.size(); i += 2) {
        if (envelope[i] == sStyle) {
            TXMLTag holder(sStyle);
            style.WriteTo(holder);
            // WriteTo adds its element under a parent, so a temporary one receives it and the
            // element alone is turned into text.
            out += holder.Items(0)->XML();
        } else if (envelope[i] == sDocument) {
            TXMLTag doc(sDocument);
            AttrsInto(rf.property(RvProp::DocumentAttrs).toStringList(), doc.Params());
            WriteWrapped(doc, out, [&](QString &items) {
                TWriter w(style, from, to);
                // doc stays without children: it supplies the start tag and marks the level to
                // stream. Flush has to come before this function returns, because WriteWrapped
                // then looks at how much was added.
                w.StreamInto(doc, items);
                w.Flow(document.rootFrame()->begin(), document.rootFrame()->end(), doc);
                w.Flush();
            });
        } else {
            TXMLTree t;
            t.LoadFromString(envelope[i + 1]);
            if (TXMLTag *root = t.DocumentElement())
                out += root->XML();
        }
    }
}

} // namespace

// Takes pairs of digits in upper or lower case. An odd length or another character gives false and
// an empty out; an empty text is valid and gives no bytes. "1F" becomes 1 * 16 + 15 = 31.
bool RvHexToBytes(const QString &hex, QByteArray &out)
{
    out.clear();
    if (hex.size() % 2)
        return false;
    out.resize(hex.size() / 2);
    auto digit = [](QChar ch) {
        const ushort c = ch.unicode();
        if (c >= '0' && c <= '9')
            return int(c - '0');
        if (c >= 'a' && c <= 'f')
            return int(c - 'a' + 10);
        if (c >= 'A' && c <= 'F')
            return int(c - 'A' + 10);
        return -1;
    };
    for (qsizetype i = 0; i < out.size(); ++i) {
        const int hi = digit(hex[2 * i]), lo = digit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            // Drops the bytes converted so far, so that a failure leaves no partial result.
            out.clear();
            return false;
        }
        out[i] = char(hi * 16 + lo);
    }
    return true;
}

namespace {

// How deep tables nest under node (a table in a cell of a table: 2).
int TableDepth(const TXMLTag &node)
{
    // Rows and cells pass on the depth of what they hold; only a table adds one.
    int deepest = 0;
    for (int i = 0; i < node.Count(); ++i)
        deepest = qMax(deepest, TableDepth(*node.Items(i)));
    return node.Name() == sTable ? deepest + 1 : deepest;
}

// A table's rows times its widest row (by the cells' spans): what it would lay out, before any of it is.
void CheckTableCells(const TXMLTag &node)
{
    if (node.Name() == sTable) {
        qint64 widest = 0;
        for (int r = 0; r < node.Count(); ++r) {
            qint64 width = 0;
            // The same clamp as in TReader::Table, so both count a wide span alike. Row spans are
            // not looked at: with a first cell two rows high and one cell in the second row this
            // finds one column where the reader finds two, which is why the reader tests again.
            for (int c = 0; c < node.Items(r)->Count(); ++c)
                width += qBound(1, IntAttr(node.Items(r)->Items(c)->Params(), QStringLiteral("colspan"), 1), 1000);
            widest = qMax(widest, width);
        }
        if (node.Count() * widest > TRvTableCellLimit::Current())
            throw ERvxmlError(QStringLiteral("A table of %1 rows and %2 columns has more than %3 cells")
                                      .arg(node.Count())
                                      .arg(widest)
                                      .arg(TRvTableCellLimit::Current()));
    }
    // Goes on into the cells, since a nested table is measured by itself and not as part of the
    // outer one.
    for (int i = 0; i < node.Count(); ++i)
        CheckTableCells(*node.Items(i));
}

// Tables nested too deep or too large, refused before the document changes.
void CheckTables(const TXMLTag &node)
{
    if (TableDepth(node) > MaxRvTableDepth)
        throw ERvxmlError(QStringLiteral("Tables are nested more than %1 deep").arg(MaxRvTableDepth));
    CheckTableCells(node);
}

} // namespace

namespace {

// Per thread, so that a limit raised for one read does not hold for a document read on another
// thread at the same time.
thread_local qint64 tableCellLimit = MaxRvTableCells;

} // namespace

// The object remembers the limit in force when it was made and its destructor brings that back.
// Nested ones must end in reverse order, which local variables do by themselves.
TRvTableCellLimit::TRvTableCellLimit() : previous(tableCellLimit) {}
TRvTableCellLimit::~TRvTableCellLimit() { tableCellLimit = previous; }
// Only raises the limit: a smaller number than the present one, or than MaxRvTableCells, changes
// nothing.
void TRvTableCellLimit::Allow(qint64 cells) { tableCellLimit = std::max({tableCellLimit, cells, MaxRvTableCells}); }
qint64 TRvTableCellLimit::Current() { return tableCellLimit; }

// Replaces the document and the style sheet with what the container holds. If reading the items
// throws, the document is emptied, its undo setting is restored and the exception goes on to the
// caller.
void ReadRvxml(const TXMLTag &container, QTextDocument &document, TRVStyle &style)
{
    // Refused before the document changes.
    if (const TXMLTag *body = container.GetTagByName(sDocument))
        CheckTables(*body);
    // Switching undo off also drops the steps recorded so far; they would refer to text that is
    // gone.
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    document.clear();
    style.Assign(container.GetTagByName(sStyle));
    // Records the children in their order, so that WriteRange can restore it. The first style
    // sheet and the first document element get an empty text because they are written from live
    // data; the others keep their XML.
    QStringList envelope;
    QStringList documentAttrs;
    const TXMLTag *body = nullptr;
    for (int i = 0; i < container.Count(); ++i) {
        const TXMLTag *child = container.Items(i);
        if (child->Name() == sStyle && envelope.indexOf(sStyle) < 0) {
            envelope << sStyle << QString();
        } else if (child->Name() == sDocument && !body) {
            envelope << sDocument << QString();
            body = child;
            documentAttrs = AttrList(child->Params());
        } else {
            envelope << child->Name() << child->XML();
        }
    }
    QTextCursor cur(&document);
    QTextBlockFormat filler;
    filler.setProperty(RvProp::Filler, true);
    // The empty block of a cleared document is the layout's own. Marked as a filler it is not
    // written, so a document without items stays without items.
    cur.setBlockFormat(filler);
    bool fresh = true;
    // One edit for all items: otherwise each insertion lays out its paragraph again to place the caret.
    cur.beginEditBlock();
    try {
        if (body) {
            TReader reader(document, style);
            reader.Items(*body, cur, fresh, 0);
        }
        cur.endEditBlock();
    } catch (...) {
        // The edit block must be closed on this path too, before the document is cleared, or the
        // document would stay in the middle of an edit.
        cur.endEditBlock();
        document.clear();
        document.setUndoRedoEnabled(undo);
        throw;
    }
    QTextFrameFormat rf = document.rootFrame()->frameFormat();
    rf.setProperty(RvProp::Envelope, envelope);
    rf.setProperty(RvProp::DocumentAttrs, documentAttrs);
    document.rootFrame()->setFrameFormat(rf);
    // After the items: a layout present while they go in would lay out each table again per insertion.
    TRvObjects::Register(document);
    document.setUndoRedoEnabled(undo);
    // Filling the document marked it as changed, while it now matches its source.
    document.setModified(false);
}

void WriteRvxml(const QTextDocument &document, const TRVStyle &style, TXMLTag &container)
{
    WriteRange(document, style, container, 0, INT_MAX);
}

void LoadRvxml(const QByteArray &bytes, QTextDocument &document, TRVStyle &style)
{
    TXMLTree tree;
    tree.LoadFromBytes(bytes);
    const TXMLTag *root = tree.DocumentElement();
    // Tested before ReadRvxml, so that a text of another kind leaves the document as it was.
    if (!root || root->Name() != u"rvxml")
        throw ERvxmlError(QStringLiteral("The text is no rvxml document"));
    ReadRvxml(*root, document, style);
    QTextFrameFormat rf = document.rootFrame()->frameFormat();
    // The root's own attributes go beside the envelope for SaveRvxml to read. This has to follow
    // ReadRvxml, which clears the document and the root frame's properties with it.
    rf.setProperty(RvProp::Envelope + 0x40, AttrList(root->Params()));
    document.rootFrame()->setFrameFormat(rf);
}

QByteArray SaveRvxml(const QTextDocument &document, const TRVStyle &style)
{
    // Only asked for its encoding name. The items are streamed as text, so no tree of the whole
    // document is built.
    const TXMLTree tree;
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>").arg(tree.Encoding);
    TXMLTag root(QStringLiteral("rvxml"));
    AttrsInto(document.rootFrame()->frameFormat().property(RvProp::Envelope + 0x40).toStringList(), root.Params());
    WriteWrapped(root, out, [&](QString &children) { WriteRangeText(document, style, children, 0, INT_MAX); });
    return out.toUtf8();
}

QByteArray SelectionToRvxml(const QTextCursor &cursor, const TRVStyle &style)
{
    TXMLTree tree;
    TXMLTag *root = tree.AddTag(QStringLiteral("rvxml"));
    TXMLTag envelope(QString{});
    const QTextDocument &doc = *cursor.document();
    QTextFrameFormat rf = doc.rootFrame()->frameFormat();
    // Only the style sheet and the items: a fragment carries no document options.
    style.WriteTo(*root);
    TXMLTag *body = root->AddTag(sDocument);
    // The ends of the selection become the range. Text is cut to it, and a table it touches goes
    // in whole.
    TWriter w(style, cursor.selectionStart(), cursor.selectionEnd());
    w.Flow(doc.rootFrame()->begin(), doc.rootFrame()->end(), *body);
    return tree.SaveToBytes();
}

namespace {

// Sets attr from old to new on every item under node (into rows and cells), once per item.
void Renumber(TXMLTag &node, const QString &attr, const QString &mark, int oldNo, int newNo, bool markersOnly)
{
    for (int i = 0; i < node.Count(); ++i) {
        TXMLTag &item = *node.Items(i);
        // Rows and cells carry no style numbers but are still walked through. List numbers are
        // changed on markers only, since the attribute name is matched there alone.
        if (item.Name() != sRow && item.Name() != sCell && (!markersOnly || item.Name() == u"marker") &&
            !item.Params().Has(mark)) {
            const int at = item.Params().IndexOfName(attr);
            // A missing attribute stands for style 0, so when style 0 moves, the item gets the
            // attribute written out.
            const int now = at >= 0 ? item.Params().Value(at).toInt() : 0;
            if (now == oldNo && (at >= 0 || oldNo == 0)) {
                item.Params().SetValueByName(attr, QString::number(newNo));
                // The mark keeps a number from being changed twice. If 1 becomes 2 and later 2
                // becomes 3, an item that started with 1 would otherwise end at 3.
                item.Params().Add(mark, QStringLiteral("1"));
            }
        }
        Renumber(item, attr, mark, oldNo, newNo, markersOnly);
    }
}

void RemoveMarks(TXMLTag &node, const QStringList &marks)
{
    // The marks are attributes of the items themselves and would be saved with them if they
    // stayed.
    for (const QString &m : marks)
        node.Params().Remove(m);
    for (int i = 0; i < node.Count(); ++i)
        RemoveMarks(*node.Items(i), marks);
}

} // namespace

// Brings the styles of subStyle into mainStyle and changes the numbers in subDocument to match.
// Both style sheets should be in the same unit by then, as the lengths are compared and added as
// they are.
void RvMergeStyles(TRVStyle &mainStyle, const TRVStyle &subStyle, TXMLTag &subDocument)
{
    static const QString attrs[3] = {sTextStyleNo, sParaStyleNo, QStringLiteral("styleno")};
    static const QStringList marks{QStringLiteral("alreadySetted_textstyleno"),
                                   QStringLiteral("alreadySetted_parastyleno"),
                                   QStringLiteral("alreadySetted_styleno")};
    for (int k = 0; k < 3; ++k) {
        // attrs and marks are indexed by the style kind, so their order has to follow the enum:
        // text, paragraph, list.
        const auto kind = TRVStyle::TKind(k);
        for (int n = 0; n < subStyle.Count(kind); ++n) {
            const int to = mainStyle.FindOrAdd(kind, *subStyle.Style(kind, n));
            if (to != n)
                Renumber(subDocument, attrs[k], marks[k], n, to, k == 2);
        }
    }
    RemoveMarks(subDocument, marks);
}

// Removes the styles no item refers to and renumbers the rest. False means that nothing was
// removed or that the style sheet or the document element is missing; the container is then
// unchanged.
bool RvDeleteUnusedStyles(TXMLTag &container)
{
    TXMLTag *styleTag = container.GetTagByName(sStyle);
    TXMLTag *body = container.GetTagByName(sDocument);
    if (!styleTag || !body)
        return false;
    TRVStyle style;
    style.Assign(styleTag);
    static const QString attrs[3] = {sTextStyleNo, sParaStyleNo, QStringLiteral("styleno")};
    // A list style is used by the markers of its paragraphs.
    const auto refers = [](const TXMLTag &t, int kind) { return kind != 2 || t.Name() == u"marker"; };
    std::vector<bool> used[3];
    for (int k = 0; k < 3; ++k) {
        used[k].assign(size_t(style.Count(TRVStyle::TKind(k))), false);
        // Style 0 counts as used even if no number names it, because items without the attribute
        // use it.
        if (!used[k].empty())
            used[k][0] = true;
    }
    std::function<void(const TXMLTag &)> mark = [&](const TXMLTag &t) {
        for (int k = 0; k < 3; ++k) {
            bool ok = false;
            const int no = t.Params().GetValueByName(attrs[k]).toInt(&ok);
            // A number outside the style sheet is skipped here and left as it is when renumbering.
            if (ok && refers(t, k) && no >= 0 && no < int(used[k].size()))
                used[k][size_t(no)] = true;
        }
        for (int i = 0; i < t.Count(); ++i)
            mark(*t.Items(i));
    };
    mark(*body);
    bool unused = false;
    for (int k = 0; k < 3; ++k)
        unused |= std::find(used[k].begin(), used[k].end(), false) != used[k].end();
    if (!unused)
        return false;
    std::vector<int> map[3];
    // Delete gives a table from old to new numbers, in which a negative entry means a style that
    // is gone.
    for (int k = 0; k < 3; ++k)
        map[k] = style.Delete(TRVStyle::TKind(k), used[k]);
    std::function<void(TXMLTag &)> renumber = [&](TXMLTag &t) {
        for (int k = 0; k < 3; ++k) {
            const int at = t.Params().IndexOfName(attrs[k]);
            if (at < 0 || !refers(t, k))
                continue;
            bool ok = false;
            const int no = t.Params().Value(at).toInt(&ok);
            if (ok && no >= 0 && no < int(map[k].size()) && map[k][size_t(no)] >= 0)
                t.Params().SetValueAt(at, QString::number(map[k][size_t(no)]));
        }
        for (int i = 0; i < t.Count(); ++i)
            renumber(*t.Items(i));
    };
    renumber(*body);
    // The index is taken while the old element still exists, so that the new one goes to the same
    // place among its siblings.
    const int at = container.IndexOf(styleTag);
    // A temporary parent for WriteTo; ExtractTag then hands the element over to the container.
    TXMLTag holder(QStringLiteral("holder"));
    style.WriteTo(holder);
    container.DeleteTag(at);
    container.InsertTag(at, holder.ExtractTag(0));
    return true;
}

// Puts a fragment in the place of the cursor's selection. Unless keepDocumentStyles is set, the
// fragment's styles are merged into style first, so the style sheet can grow. A fragment without a
// document element changes nothing, not even the selection.
void InsertRvxml(QTextCursor &cursor, TRVStyle &style, const QByteArray &bytes, bool keepDocumentStyles)
{
    TXMLTree tree;
    tree.LoadFromBytes(bytes);
    TXMLTag *root = tree.DocumentElement();
    if (!root || root->Name() != u"rvxml")
        throw ERvxmlError(QStringLiteral("The text is no rvxml document"));
    TXMLTag *body = root->GetTagByName(sDocument);
    if (!body)
        return;
    // Before the styles are merged and the selection is removed, so that a refused fragment leaves
    // both alone.
    CheckTables(*body);
    if (!keepDocumentStyles) {
        TRVStyle sub;
        sub.Assign(root->GetTagByName(sStyle));
        // Lengths can only be compared in one unit. The fragment is converted to the target's, and
        // its style sheet is then read again from the converted tree.
        if (sub.Twips() != style.Twips())
            RvConvertUnits(*root, style.Twips());
        sub.Assign(root->GetTagByName(sStyle));
        // Must come before the items are read, because the reader looks the numbers up in the
        // target's style sheet.
        RvMergeStyles(style, sub, *body);
    }
    QTextDocument &doc = *cursor.document();
    TRvObjects::Register(doc);
    // Removing the selection and inserting the items become one step for undo.
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    TReader reader(doc, style);
    reader.ContinueFirst = true;
    reader.KeepDocumentStyles = keepDocumentStyles;
    // The caret's block belongs to the document, so a paragraph that starts in the fragment
    // inserts a block instead of taking this one over.
    bool fresh = false;
    reader.Items(*body, cursor, fresh, 0);
    cursor.endEditBlock();
}

namespace {

void ConvertLengths(TXMLTag &node, const QStringList &names, bool toTwips)
{
    TXMLParams &p = node.Params();
    for (int i = 0; i < p.Count(); ++i) {
        if (!names.contains(p.Name(i)))
            continue;
        bool ok = false;
        const double v = p.Value(i).toDouble(&ok);
        // Texts that are no number stay as they are.
        if (!ok || (p.Name(i) == u"width" && v < 0)) // a negative table width is a percentage
            continue;
        // A twip is 1/1440 inch, 15 of them a pixel at 96 dpi. 10 pixels become 150 twips, while
        // 100 twips become 6.67 and are rounded to 7 pixels, so going to pixels and back does not
        // always give the old number.
        p.SetValueAt(i, QString::number(qRound64(toTwips ? v * 15 : v / 15)));
    }
}

void ConvertItems(TXMLTag &node, bool toTwips)
{
    static const QStringList itemLengths{QStringLiteral("width"), QStringLiteral("height"), QStringLiteral("spacing"),
                                         QStringLiteral("cellborderwidth"), QStringLiteral("cellvpadding"),
                                         QStringLiteral("cellhpadding"), QStringLiteral("leftmargin"),
                                         QStringLiteral("rightmargin")};
    for (int i = 0; i < node.Count(); ++i) {
        TXMLTag &item = *node.Items(i);
        ConvertLengths(item, itemLengths, toTwips);
        // Reaches rows, cells and the items in them, so nested tables are converted as well.
        ConvertItems(item, toTwips);
    }
}

} // namespace

void RvConvertUnits(TXMLTag &container, bool toTwips)
{
    static const QStringList styleLengths{QStringLiteral("leftindent"),  QStringLiteral("rightindent"),
                                          QStringLiteral("firstindent"), QStringLiteral("spacing"),
                                          QStringLiteral("borderwidth"), QStringLiteral("borderintwidth"),
                                          QStringLiteral("markerindent")};
    TXMLTag *style = container.GetTagByName(sStyle);
    // The unit is noted on the style element, so one is made if the container has none.
    if (!style)
        style = container.InsertTag(0, sStyle);
    // Without the attribute, or with another text, the lengths are taken as pixels. The test also
    // keeps a second call with the same target from scaling twice.
    const bool isTwips = style->Params().GetValueByName(QStringLiteral("units")) == u"twips";
    if (isTwips == toTwips)
        return;
    std::function<void(TXMLTag &)> walk = [&](TXMLTag &t) {
        ConvertLengths(t, styleLengths, toTwips);
        for (int i = 0; i < t.Count(); ++i)
            walk(*t.Items(i));
    };
    for (int i = 0; i < style->Count(); ++i)
        walk(*style->Items(i));
    if (toTwips)
        style->Params().SetValueByName(QStringLiteral("units"), QStringLiteral("twips"));
    else
        style->Params().Remove(QStringLiteral("units"));
    // The items use the unit noted on the style sheet and have to change together with it.
    for (int i = 0; i < container.Count(); ++i)
        if (container.Items(i)->Name() == sDocument)
            ConvertItems(*container.Items(i), toTwips);
}

namespace {

bool SameLook(const QTextCharFormat &a, const QTextCharFormat &b)
{
    // Only the first family counts; the fallback families after it do not make another look.
    const QStringList fa = a.fontFamilies().toStringList(), fb = b.fontFamilies().toStringList();
    // A missing brush and one of the style NoBrush both mean no background and give the same
    // invalid colour.
    auto back = [](const QTextCharFormat &f) {
        return f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush
                   ? f.background().color()
                   : QColor();
    };
    // Text without a colour of its own is taken as black, so it equals text that is explicitly
    // black.
    auto fore = [](const QTextCharFormat &f) {
        return f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : QColor(Qt::black);
    };
    // qFuzzyCompare is of no use when a value is 0, as the point size is when it is not set, hence
    // the 1 added on both sides. Weights are compared only as bold or not: 700 and 900 are the
    // same look.
    return (fa.isEmpty() ? QString() : fa.first()) == (fb.isEmpty() ? QString() : fb.first()) &&
           qFuzzyCompare(a.fontPointSize() + 1, b.fontPointSize() + 1) &&
           (a.fontWeight() >= QFont::Bold) == (b.fontWeight() >= QFont::Bold) && a.fontItalic() == b.fontItalic() &&
           a.fontUnderline() == b.fontUnderline() && a.fontStrikeOut() == b.fontStrikeOut() && fore(a) == fore(b) &&
           back(a) == back(b);
}

bool SameSit(const QTextBlockFormat &a, const QTextBlockFormat &b)
{
    // Less than half a pixel counts as equal, which absorbs what rounding to whole units does to
    // the margins. Spacing and other properties of the block are not compared.
    return (a.alignment() & Qt::AlignHorizontal_Mask) == (b.alignment() & Qt::AlignHorizontal_Mask) &&
           std::abs(a.leftMargin() - b.leftMargin()) < 0.5 && std::abs(a.rightMargin() - b.rightMargin()) < 0.5 &&
           std::abs(a.textIndent() - b.textIndent()) < 0.5;
}

} // namespace

// Gives text and paragraphs the numbers of styles that look like them, after editing or for a
// document that never had numbers. It first collects the changes and then applies them, because
// changing formats during the walk would alter the fragments being iterated.
void RvSyncStyles(QTextDocument &document, TRVStyle &style)
{
    struct Change
    {
        int pos, len, no;
    };
    std::vector<Change> runs;
    std::vector<std::pair<int, int>> paras; // block position, style
    std::vector<int> markers;               // positions of list paragraphs without a marker
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        const bool has = bf.hasProperty(RvProp::ParaStyleNo);
        const int pno = has ? bf.intProperty(RvProp::ParaStyleNo) : 0;
        if (!has || !SameSit(bf, style.BlockFormat(pno))) {
            // Without a number, or with a look that has moved away from it, the style sheet is
            // asked for a fitting one; pno goes along as the style to start from.
            const int now = style.ParaStyleFor(pno, bf);
            if (!has || now != pno)
                paras.push_back({b.position(), now});
        }
        if (b.textList()) {
            // A marker read from rvxml is the first object of its paragraph. List paragraphs
            // without it, bulleted by other means, would lose their bullet on writing.
            const QTextCharFormat firstFormat = b.begin().atEnd() ? QTextCharFormat() : b.begin().fragment().charFormat();
            if (!firstFormat.stringProperty(RvProp::ItemXml).startsWith(u"<marker"))
                markers.push_back(b.position());
        }
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            // Objects keep the numbers they have; only text is compared.
            if (cf.isImageFormat() || cf.objectType() != QTextFormat::NoObject)
                continue;
            const bool hasNo = cf.hasProperty(RvProp::TextStyleNo);
            const int no = hasNo ? cf.intProperty(RvProp::TextStyleNo) : 0;
            if (hasNo && SameLook(cf, style.CharFormat(no)))
                continue;
            const int now = style.TextStyleFor(no, cf);
            if (!hasNo || now != no)
                runs.push_back({f.position(), f.length(), now});
        }
    }
    QTextCursor c(&document);
    c.beginEditBlock();
    for (const Change &r : runs) {
        c.setPosition(r.pos);
        c.setPosition(r.pos + r.len, QTextCursor::KeepAnchor);
        QTextCharFormat f;
        f.setProperty(RvProp::TextStyleNo, r.no);
        // Merging touches the number alone and leaves the visible format and the item's attributes
        // in place. No text is added here, so the collected positions still hold for the loops
        // after it.
        c.mergeCharFormat(f);
    }
    for (const auto &[pos, no] : paras) {
        c.setPosition(pos);
        QTextBlockFormat f;
        f.setProperty(RvProp::ParaStyleNo, no);
        c.mergeBlockFormat(f);
    }
    if (!markers.empty()) {
        // Paragraphs without a marker share one bullet style, which FindOrAdd reuses if the sheet
        // already has its equal. The indents are given in pixels, 12 and 24, and converted to the
        // sheet's unit.
        TXMLTag list(QStringLiteral("list"));
        list.Params().Add(QStringLiteral("name"), QStringLiteral("Bullets"));
        TXMLTag *marker = list.AddTag(QStringLiteral("marker"));
        marker->Params().Add(QStringLiteral("markerindent"), QString::number(qRound(style.FromPixels(12))));
        marker->Params().Add(QStringLiteral("leftindent"), QString::number(qRound(style.FromPixels(24))));
        const int no = style.FindOrAdd(TRVStyle::skList, list);
        // From the last to the first, since each marker adds a character. With markers due at 5
        // and 20, starting at 5 would move the second place to 21. For the same reason this comes
        // after the runs and paragraphs.
        for (auto it = markers.rbegin(); it != markers.rend(); ++it) {
            c.setPosition(*it);
            QTextCharFormat f = c.charFormat();
            f.setObjectType(RvOpaqueObject);
            f.setProperty(RvProp::ItemKind, int(TRvItemKind::Other));
            // The same form in which TReader keeps a marker it has read, so the writer treats both
            // alike.
            f.setProperty(RvProp::ItemXml, QStringLiteral("<marker styleno=\"%1\" level=\"0\"/>").arg(no));
            c.insertText(QString(QChar::ObjectReplacementCharacter), f);
        }
    }
    c.endEditBlock();
}

void RvFromRtf(const QByteArray &rtf, QTextDocument &document, TRVStyle &style)
{
    ReadRtf(rtf, document);
    TRvObjects::Register(document);
    // Assigning nothing resets the style sheet before RvSyncStyles fills it from the formats of
    // the text just read. The order matters: the text must be there first, and leftover styles of
    // an earlier document must not.
    style.Assign(nullptr);
    RvSyncStyles(document, style);
}
