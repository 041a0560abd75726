/*
 * Loads, edits and writes a styled document as a pair: the edit's QTextDocument and the sheet
 * Style, whose entries the items refer to by number. Loading fills both from a stored form and
 * ends in Loaded, and the save methods call RvSyncStyles before they write. Paste and InsertRvxml
 * merge a fragment at the caret, native clipboard data being turned into rvxml first. Items and
 * SelectItem count through the same Walk function, so an index from one fits the other as long as
 * the document has not changed.
 */
#include "Platform/richtext/RichViewEdit.h"

#include "Platform/richtext/RvNative.h"
#include "Platform/richtext/Rtf.h"

#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>

const QString TRichViewEdit::RvxmlMimeType = QStringLiteral("application/x-dv-rvxml");
const QString TRichViewEdit::NativeMimeType = QStringLiteral("application/x-dv-rvf");

TRichViewEdit::TRichViewEdit(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(true);
    Clear();
}

// Filling the document counts as a change to Qt, so the modified flag is cleared before the
// handler runs and the handler sees an unmodified document.
void TRichViewEdit::Loaded()
{
    document()->setModified(false);
    if (OnLoadDocument)
        OnLoadDocument(this);
}

void TRichViewEdit::LoadFromBytes(const QByteArray &bytes)
{
    LoadRvDocument(bytes, *document(), Style);
    Loaded();
}

void TRichViewEdit::LoadRVXML(const TXMLTag &container)
{
    ReadRvxml(container, *document(), Style);
    Loaded();
}

void TRichViewEdit::SaveRVXML(TXMLTag &container)
{
    // Document and sheet are matched before the writer reads them, so that the style numbers
    // written fit the styles written; the other two save methods keep this order.
    RvSyncStyles(*document(), Style);
    WriteRvxml(*document(), Style, container);
}

QByteArray TRichViewEdit::SaveRvxmlBytes()
{
    RvSyncStyles(*document(), Style);
    return SaveRvxml(*document(), Style);
}

QByteArray TRichViewEdit::SaveNative()
{
    RvSyncStyles(*document(), Style);
    return SaveRvNative(*document(), Style);
}

// Reads an empty rvxml tree with a fresh sheet through the normal reader, so that text and Style
// are reset together. It does not go through Loaded, so OnLoadDocument is not raised.
void TRichViewEdit::Clear()
{
    TXMLTag empty(QStringLiteral("rvxml"));
    TRVStyle fresh;
    fresh.WriteTo(empty);
    empty.AddTag(QStringLiteral("document"));
    ReadRvxml(empty, *document(), Style);
}

// Works on a written copy of the document: the unused styles are dropped from the tree, and the
// tree is read back so that items and Style get the new numbers together.
void TRichViewEdit::DeleteUnusedStyles()
{
    RvSyncStyles(*document(), Style);
    TXMLTag tree(QStringLiteral("rvxml"));
    WriteRvxml(*document(), Style, tree);
    // With nothing to remove the document is not read again and stays as it is.
    if (!RvDeleteUnusedStyles(tree))
        return;
    // Reading the tree back is no change of the user's, so the modified flag is carried over it.
    const bool modified = document()->isModified();
    ReadRvxml(tree, *document(), Style);
    document()->setModified(modified);
}

QByteArray TRichViewEdit::SelectionToRvxml() const { return ::SelectionToRvxml(textCursor(), Style); }

void TRichViewEdit::InsertRvxml(const QByteArray &bytes, bool keepDocumentStyles)
{
    // textCursor() returns a copy; the visible caret moves only when the copy is set back after
    // the insertion.
    QTextCursor c = textCursor();
    ::InsertRvxml(c, Style, bytes, keepDocumentStyles);
    setTextCursor(c);
}

void TRichViewEdit::InsertTable(int rows, int cols)
{
    QTextCursor c = textCursor();
    QTextTableFormat f;
    f.setBorderCollapse(true);
    f.setCellSpacing(0);
    f.setBorder(1);
    f.setCellPadding(2);
    f.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    // Counts of zero or less are raised to 1, so cell (0, 0) exists for the caret.
    QTextTable *table = c.insertTable(qMax(1, rows), qMax(1, cols), f);
    // The caret goes into the new table's first cell.
    setTextCursor(table->cellAt(0, 0).firstCursorPosition());
}

namespace {

// Appends the items of the frames and blocks in [it, end) to out, and calls itself for each table
// cell. A table is one item at its own level, however much its cells hold.
void Walk(QTextFrame::iterator it, QTextFrame::iterator end, std::vector<TRvItem> &out)
{
    for (; it != end; ++it) {
        if (auto *table = qobject_cast<QTextTable *>(it.currentFrame())) {
            TRvItem t;
            t.Kind = TRvItemKind::Table;
            for (int r = 0; r < table->rows(); ++r) {
                auto &row = t.Rows.emplace_back();
                for (int c = 0; c < table->columns(); ++c) {
                    const QTextTableCell cell = table->cellAt(r, c);
                    // A merged cell is returned for every position it covers and is taken only at
                    // its top left one. With (0, 0) spanning two columns, (0, 1) reports column 0
                    // and is skipped, so a row may hold fewer entries than the table has columns.
                    if (cell.row() != r || cell.column() != c)
                        continue;
                    Walk(cell.begin(), cell.end(), row.emplace_back());
                }
            }
            out.push_back(std::move(t));
            continue;
        }
        const QTextBlock b = it.currentBlock();
        if (!b.isValid() || (b.length() <= 1 && b.blockFormat().boolProperty(RvProp::Filler)))
            continue;
        // The length counts the paragraph separator, so 1 means an empty paragraph. It still gives
        // one empty text item, unless it is marked as filler.
        if (b.length() <= 1) {
            out.push_back(TRvItem());
            continue;
        }
        // Format index of the fragment before, or -1 at the start of a paragraph; the loop header
        // stores it just before stepping on.
        int lastFormat = -1;
        for (auto f = b.begin(); !f.atEnd(); lastFormat = f.fragment().charFormatIndex(), ++f) {
            const QTextCharFormat cf = f.fragment().charFormat();
            const QString text = f.fragment().text();
            TRvItem item;
            item.StyleNo = cf.intProperty(RvProp::TextStyleNo);
            item.Tag = cf.anchorHref();
            if (cf.isImageFormat())
                item.Kind = TRvItemKind::HotImage;
            else if (cf.objectType() == RvCheckBoxObject)
                item.Kind = TRvItemKind::CheckBox;
            else if (cf.objectType() == RvPageBreakObject)
                item.Kind = TRvItemKind::PageBreak;
            else if (cf.objectType() == RvOpaqueObject)
                item.Kind = TRvItemKind::Other;
            else
                item.Kind = cf.hasProperty(RvProp::ItemKind) ? TRvItemKind(cf.intProperty(RvProp::ItemKind))
                                                             : TRvItemKind::Text;
            if (item.Kind == TRvItemKind::Text || item.Kind == TRvItemKind::UText || item.Kind == TRvItemKind::Tab)
                item.Text = text;
            // One item the document holds as two fragments keeps one format.
            if (f != b.begin() && f.fragment().charFormatIndex() == lastFormat &&
                (item.Kind == TRvItemKind::Text || item.Kind == TRvItemKind::UText))
                out.back().Text += item.Text;
            else
                out.push_back(std::move(item));
        }
    }
}

} // namespace

std::vector<TRvItem> TRichViewEdit::Items() const
{
    std::vector<TRvItem> out;
    Walk(document()->rootFrame()->begin(), document()->rootFrame()->end(), out);
    return out;
}

// Walks one top-level frame or block at a time and adds up its items until index falls inside. If
// the first paragraph holds 2 items and the second 1, index 2 is not below 2 but is below 3, so
// the second is selected. An index past the last item leaves the selection alone.
void TRichViewEdit::SelectItem(int index)
{
    int n = 0;
    QTextFrame *root = document()->rootFrame();
    for (auto it = root->begin(); it != root->end(); ++it) {
        std::vector<TRvItem> one;
        QTextFrame::iterator next = it;
        ++next;
        Walk(it, next, one);
        if (index < n + int(one.size())) {
            QTextCursor c(document());
            if (QTextFrame *f = it.currentFrame()) {
                c.setPosition(f->firstPosition());
                c.setPosition(f->lastPosition(), QTextCursor::KeepAnchor);
            } else {
                const QTextBlock b = it.currentBlock();
                c.setPosition(b.position());
                // The end stops before the paragraph separator, so the selection does not reach
                // into the next paragraph.
                c.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
            }
            setTextCursor(c);
            return;
        }
        n += int(one.size());
    }
}

void TRichViewEdit::mousePressEvent(QMouseEvent *event)
{
    // The selection is dropped before the base class handles the press; the caret stays at its
    // position.
    if (event->button() == Qt::RightButton) {
        QTextCursor c = textCursor();
        c.clearSelection();
        setTextCursor(c);
    }
    QTextEdit::mousePressEvent(event);
}

QMimeData *TRichViewEdit::createMimeDataFromSelection() const
{
    QMimeData *data = QTextEdit::createMimeDataFromSelection();
    const QTextCursor c = textCursor();
    if (!c.hasSelection())
        return data;
    const QByteArray xml = ::SelectionToRvxml(c, Style);
    data->setData(RvxmlMimeType, xml);
    // The selection is read into a scratch document with its own sheet, so the native form and the
    // RTF are written from the selected part alone.
    QTextDocument part;
    TRVStyle partStyle;
    LoadRvxml(xml, part, partStyle);
    data->setData(NativeMimeType, SaveRvNative(part, partStyle));
    data->setData(QStringLiteral("text/rtf"), WriteRtf(part));
    return data;
}

bool TRichViewEdit::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasFormat(RvxmlMimeType) || source->hasFormat(NativeMimeType) || QTextEdit::canInsertFromMimeData(source);
}

// Tries the richest form first: rvxml, then the native form, then whatever the base class accepts.
// The returns stand inside the try block, so a form that raises falls through to the base class.
void TRichViewEdit::insertFromMimeData(const QMimeData *source)
{
    if (isReadOnly())
        return;
    try {
        if (source->hasFormat(RvxmlMimeType)) {
            InsertRvxml(source->data(RvxmlMimeType));
            return;
        }
        if (source->hasFormat(NativeMimeType)) {
            QTextDocument part;
            TRVStyle partStyle;
            LoadRvNative(source->data(NativeMimeType), part, partStyle);
            // Rewritten as rvxml so that both forms merge their styles through the same insertion.
            InsertRvxml(SaveRvxml(part, partStyle));
            return;
        }
    } catch (const std::exception &) {
        // A clipboard that holds no readable document pastes as the text it also carries.
    }
    QTextEdit::insertFromMimeData(source);
}
