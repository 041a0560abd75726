// The placeholders of a rich-text document's hyperlink items, in document order.

#include "Client/helpers/kRichItemTree.h"

namespace {

void AddLine(const QString &line, QString &text)
{
    if (!text.isEmpty())
        text += QStringLiteral("\r\n");
    text += line;
}

void Collect(const IRichItemList &items, QString &text, int depth)
{
    // Tables nest inside cells; a document that claims more depth than this is refused silently.
    if (depth > 64)
        return;
    for (int i = 0; i < items.ItemCount(); ++i) {
        const int style = items.ItemStyle(i);
        if (style == IRichItemList::rvsTable) {
            const IRichTable *table = items.ItemTable(i);
            if (!table)
                continue;
            for (int r = 0; r < table->RowCount(); ++r)
                for (int c = 0; c < table->ColCount(); ++c)
                    if (const IRichItemList *cell = table->Cell(r, c))
                        Collect(*cell, text, depth + 1);
            continue;
        }
        const bool hyperlink = (style >= 0 && items.IsHyperlinkText(i) && !items.ItemText(i).isEmpty()) ||
                               style == IRichItemList::rvsHotspot || style == IRichItemList::rvsHotPicture;
        if (!hyperlink)
            continue;
        const QString tag = items.ItemTag(i);
        if (tag.contains(QChar(0x00A7)))
            AddLine(tag, text);
    }
}

} // namespace

void CollectPlaceholderTags(const IRichItemList &Document, QString &Text) { Collect(Document, Text, 0); }
