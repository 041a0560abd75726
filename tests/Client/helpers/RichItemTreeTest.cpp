// The placeholders of a rich-text document's hyperlink items in document order, tables by rows and cells.
#include "Client/helpers/kRichItemTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Table stays null unless a row sets it, so the rows for text and pictures can leave it out of
// their initialisers.
struct TItem
{
    int Style;
    bool Hyperlink;
    QString Text, Tag;
    const IRichTable *Table = nullptr;
};

// Serves Items by index with no range check, so callers must stay below ItemCount.
class TItems : public IRichItemList
{
public:
    std::vector<TItem> Items;
    int ItemCount() const override { return int(Items.size()); }
    int ItemStyle(int i) const override { return Items[size_t(i)].Style; }
    bool IsHyperlinkText(int i) const override { return Items[size_t(i)].Hyperlink; }
    QString ItemText(int i) const override { return Items[size_t(i)].Text; }
    QString ItemTag(int i) const override { return Items[size_t(i)].Tag; }
    const IRichTable *ItemTable(int i) const override { return Items[size_t(i)].Table; }
};

// Two rows of two cells; the second cell of the first row absorbed by merging.
class TTable : public IRichTable
{
public:
    TItems Cells[2][2];
    int RowCount() const override { return 2; }
    int ColCount() const override { return 2; }
    // Null marks the cell swallowed by the merge, so code that walks the table must test the
    // pointer before using it.
    const IRichItemList *Cell(int r, int c) const override { return r == 0 && c == 1 ? nullptr : &Cells[r][c]; }
};

TEST(RichItemTree, ThePlaceholdersOfHyperlinksInDocumentOrder)
{
    TTable table;
    table.Cells[0][0].Items = {{0, true, QStringLiteral("a"), QStringLiteral("§A§")}};
    // Filled although Cell returns null for this position, so the tag would surface only if the
    // walk got round Cell.
    table.Cells[0][1].Items = {{0, true, QStringLiteral("x"), QStringLiteral("§MERGED§")}};
    // Recognised by its style alone: the hyperlink flag is false and the text is empty.
    table.Cells[1][0].Items = {{IRichItemList::rvsHotPicture, false, QString(), QStringLiteral("§C§")}};
    table.Cells[1][1].Items = {{0, true, QStringLiteral("d"), QStringLiteral("§D§")}};
    TItems doc;
    // Only §NAZIV§, §HOT§ and the table's tags may come out. The others fail on one point each: no
    // hyperlink flag, empty text, a tag without § marks, or a style of -1.
    doc.Items = {{0, true, QStringLiteral("Naziv"), QStringLiteral("§NAZIV§")},
                 {0, false, QStringLiteral("plain"), QStringLiteral("§NOT_A_LINK§")},
                 {0, true, QString(), QStringLiteral("§EMPTY_TEXT§")},
                 {0, true, QStringLiteral("link"), QStringLiteral("http://no-placeholder")},
                 {IRichItemList::rvsHotspot, false, QString(), QStringLiteral("§HOT§")},
                 {IRichItemList::rvsTable, false, QString(), QString(), &table},
                 {-1, false, QString(), QStringLiteral("§BREAK§")}};
    QString text = QStringLiteral("Besedilo");
    CollectPlaceholderTags(doc, text);
    // Tags are appended to the text already there, each after a CRLF. The table's tags come where
    // the table stands, after §HOT§.
    EXPECT_EQ(text, QStringLiteral("Besedilo\r\n§NAZIV§\r\n§HOT§\r\n§A§\r\n§C§\r\n§D§"));
}

} // namespace
