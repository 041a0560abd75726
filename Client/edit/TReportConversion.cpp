#include "Client/edit/TReportConversion.h"

#include "Platform/rtl/ScopeGuard.h"
#include "Platform/xml/XMLTree.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const QChar kMark(u'§');

const QString kTextName = QStringLiteral("text"), kUtextName = QStringLiteral("utext"), kTableName = QStringLiteral("table"),
              kTag = QStringLiteral("tag");

bool IsTextItem(const TXMLTag *t) { return t && (t->Name() == kTextName || t->Name() == kUtextName); }

TXMLTag *StyleOf(TXMLTag &root)
{
    if (root.Name() == QLatin1String("style"))
        return &root;
    return root.GetTagByName(QStringLiteral("style"));
}

// A text item of the same look that starts a paragraph of its own.
std::unique_ptr<TXMLTag> NewLine(const TXMLTag &like, const QString &text)
{
    auto line = std::make_unique<TXMLTag>(like.Name());
    for (const char *name : {"textstyleno", "parastyleno"})
        if (like.Params().Has(QLatin1String(name)))
            line->Params().Add(QLatin1String(name), like.Params().GetValueByName(QLatin1String(name)));
    line->SetValue(text);
    return line;
}

// Rewrites the first table marker of the last of the items, its lines after it.
void RewriteTableMarker(std::vector<std::unique_ptr<TXMLTag>> &items, int &tableNo)
{
    TXMLTag *item = items.back().get();
    const QString text = item->Value();
    const int start = text.indexOf(QStringLiteral("§table"));
    const int end = start < 0 ? -1 : text.indexOf(kMark, start + 1);
    if (end < 0)
        return;
    const QStringList parts = text.mid(start + 1, end - start - 1).split(QLatin1Char(':'));
    const int after = int(parts.size()) - 1;
    if (after != 2 && after != 3)
        return;
    const QString n = QString::number(++tableNo);
    const QString name = parts.last(), withRows = parts.at(1), empty = after == 3 ? parts.at(2) : QString();
    QStringList pieces{text.left(start)};
    if (!withRows.isEmpty()) {
        pieces.last() += QStringLiteral("§text:cl:![rowcount(table_") + n + QStringLiteral(")]>0!") + withRows + kMark;
        pieces << QString();
    }
    if (!empty.isEmpty()) {
        pieces.last() += QStringLiteral("§text:cl:![rowcount(table_") + n + QStringLiteral(")]=0!") + empty + kMark;
        pieces << QString();
    }
    pieces.last() += QStringLiteral("§table:table_") + n + QLatin1Char(':') + name + kMark + text.mid(end + 1);
    // Each line ends in a break: the pieces after the first start paragraphs of their own.
    item->SetValue(pieces.first());
    for (int k = 1; k < pieces.size(); ++k)
        items.push_back(NewLine(*item, pieces.at(k)));
}

// What one walk over a list of items found: the first item that stays broken, else the tables among the
// items and the tag of the first two consecutive items that link the same target.
struct TItemsWalk
{
    QString Broken;
    QString Duplicate;
    std::vector<TXMLTag *> Tables;
};

// Walks the items of parent once: joins every item whose marker is split with the next one (or, in a
// document, the next two), rewrites each table marker when tableNo is given, and notes the tables and the
// first duplicate link of the items as they now stand. The items are taken out once and put back as they are
// joined, so that a long list costs one pass rather than one shift of its tail per join; each item's marks
// are counted once and a joined piece is freed at once. After a broken item the rest is put back as it was.
// The items stay parent's while they are out: a long document is only read, not written through.
TItemsWalk WalkItems(TXMLTag &parent, bool twoAhead, int *tableNo)
{
    std::vector<std::unique_ptr<TXMLTag>> items = parent.TakeTags();
    std::vector<std::unique_ptr<TXMLTag>> placed;
    placed.reserve(items.size());
    // Whatever happens, what is left goes back; only joined pieces are gone.
    const auto putBack = ScopeGuard([&] {
        for (auto &item : items)
            if (item)
                placed.push_back(std::move(item));
        parent.PutTags(std::move(placed));
    });
    // The marks of the item and the two after it, counted when first needed: -1 for an item that is no text.
    size_t counted[3] = {size_t(-1), size_t(-1), size_t(-1)};
    int marks[3] = {};
    const auto marksAt = [&](size_t j) {
        if (counted[j % 3] != j) {
            counted[j % 3] = j;
            marks[j % 3] = IsTextItem(items[j].get()) ? CountChar(items[j]->Value(), kMark) : -1;
        }
        return marks[j % 3];
    };
    const auto odd = [&](size_t j) { return j < items.size() && marksAt(j) > 0 && marksAt(j) % 2 == 1; };
    TItemsWalk w;
    QString previousTag;
    for (size_t i = 0; i < items.size();) {
        if (!w.Broken.isEmpty()) {
            placed.push_back(std::move(items[i++]));
            continue;
        }
        TXMLTag *item = items[i].get();
        size_t taken = 1;
        int itemMarks = marksAt(i);
        if (odd(i)) {
            if (odd(i + 1))
                taken = 2;
            else if (twoAhead && i + 1 < items.size() && marksAt(i + 1) >= 0 && odd(i + 2))
                taken = 3;
            else
                w.Broken = item->Value();
            if (taken > 1) {
                // The pieces go as they are joined, while they are at hand.
                QString joined = item->Value();
                for (size_t k = i + 1; k < i + taken; ++k) {
                    joined += items[k]->Value();
                    itemMarks += marksAt(k);
                    items[k].reset();
                }
                item->SetValue(std::move(joined));
            }
        }
        const size_t first = placed.size();
        placed.push_back(std::move(items[i]));
        i += taken;
        if (!w.Broken.isEmpty())
            continue;
        // A table marker is "§table…§": an item with fewer than two marks holds none.
        if (tableNo && itemMarks >= 2 && item->Value().contains(u"table:"))
            RewriteTableMarker(placed, *tableNo);
        for (size_t k = first; k < placed.size(); ++k) {
            TXMLTag *at = placed[k].get();
            if (at->Name() == kTableName)
                w.Tables.push_back(at);
            if (w.Duplicate.isEmpty()) {
                QString tag = at->Params().GetValueByName(kTag);
                if (!tag.isEmpty() && tag == previousTag)
                    w.Duplicate = tag;
                previousTag = std::move(tag);
            }
        }
    }
    return w;
}

// The check of a document's or a cell's items: the walk, then the cells of its tables, then its duplicate
// links; the first finding ends it.
TTemplateSyntaxFinding CheckItems(TXMLTag &parent, bool twoAhead, int *tableNo)
{
    TItemsWalk w = WalkItems(parent, twoAhead, tableNo);
    TTemplateSyntaxFinding f;
    f.Broken = std::move(w.Broken);
    for (size_t t = 0; t < w.Tables.size() && !f.Found(); ++t) {
        TXMLTag *table = w.Tables[t];
        for (int r = 0; r < table->Count() && !f.Found(); ++r)
            for (int c = 0; c < table->Items(r)->Count() && !f.Found(); ++c)
                f = CheckTableCellSyntax(*table->Items(r)->Items(c));
    }
    if (!f.Found())
        f.Duplicate = std::move(w.Duplicate);
    return f;
}

void Replace(TXMLTag &element, const QString &from, const QString &to)
{
    if (element.Params().Has(QStringLiteral("tag"))) {
        QString tag = element.Params().GetValueByName(QStringLiteral("tag"));
        element.Params().SetValueByName(QStringLiteral("tag"), tag.replace(from, to));
    }
    for (int i = 0; i < element.Count(); ++i)
        Replace(*element.Items(i), from, to);
}

// A row's marker item at the start of its first cell.
void InsertRowMarker(TXMLTag &row, const QString &text, const QString &tag, int linkStyle)
{
    if (!row.Count())
        return;
    TXMLTag *cell = row.Items(0);
    TXMLTag *marker = cell->InsertTag(0, QStringLiteral("text"));
    if (linkStyle >= 0)
        marker->Params().Add(QStringLiteral("textstyleno"), QString::number(linkStyle));
    marker->Params().Add(QStringLiteral("tag"), tag + QStringLiteral("{text:cl:}"));
    marker->SetValue(text);
}

void CollectTables(TXMLTag &element, std::vector<TXMLTag *> &tables)
{
    for (int i = 0; i < element.Count(); ++i) {
        TXMLTag *child = element.Items(i);
        if (child->Name() == QLatin1String("table"))
            tables.push_back(child);
        CollectTables(*child, tables);
    }
}

QString TableName(const TXMLTag &table, const QStringList &names)
{
    const TXMLTag *row = table.Count() ? table.Items(0) : nullptr;
    const TXMLTag *cell = row && row->Count() ? row->Items(0) : nullptr;
    if (!cell)
        return QString();
    QString fallback;
    for (int i = 0; i < cell->Count(); ++i) {
        const QString tag = cell->Items(i)->Params().GetValueByName(QStringLiteral("tag"));
        if (tag.isEmpty())
            continue;
        const QString converted = ConvertHyperlinkTag(tag, QString(), QString(), true).remove(kMark);
        for (const QString &name : names)
            if (!name.isEmpty() && converted.toLower().startsWith(name.toLower()))
                return name;
        if (fallback.isEmpty() && converted.contains(QLatin1Char('-')))
            fallback = converted;
    }
    return fallback;
}

} // namespace

int CountChar(const QString &text, QChar c) { return int(text.count(c)); }

TXMLTag *RvDocumentOf(TXMLTag &root)
{
    if (root.Name() == QLatin1String("document"))
        return &root;
    if (TXMLTag *d = root.GetTagByName(QStringLiteral("document")))
        return d;
    if (TXMLTag *rv = root.GetTagByName(QStringLiteral("rvxml")))
        return rv->GetTagByName(QStringLiteral("document"));
    return nullptr;
}

TTemplateSyntaxFinding CheckTemplateSyntax(TXMLTag &root)
{
    TTemplateSyntaxFinding f;
    TXMLTag *base = root.Name().isEmpty() && root.Count() ? root.Items(0) : &root;
    if (TXMLTag *style = StyleOf(*base))
        for (int i = 0; i < style->Count(); ++i)
            if (style->Items(i)->Name() == QLatin1String("font"))
                style->Items(i)->Params().SetValueByName(QStringLiteral("charset"), QStringLiteral("1"));
    TXMLTag *document = RvDocumentOf(*base);
    if (!document)
        return f;
    int tableNo = 0;
    return CheckItems(*document, true, &tableNo);
}

TTemplateSyntaxFinding CheckTableCellSyntax(TXMLTag &cell) { return CheckItems(cell, false, nullptr); }

QString ConvertHyperlinkTag(const QString &Tag, const QString &From, const QString &To, bool Convert)
{
    QString result = Tag;
    if (Convert && Tag != QLatin1String("{index}.")) {
        const int at = result.indexOf(QLatin1String("dv:"));
        if (at >= 0)
            result = result.mid(at + 3);
        const QStringList parts = result.split(QLatin1Char('.'));
        if (parts.size() > 2) {
            result = parts.first().toLower() + QStringLiteral(":[") + parts.at(1);
            for (int i = 2; i + 1 < parts.size(); ++i)
                result += QLatin1Char('\\') + parts.at(i);
            result += QLatin1Char(']') + parts.last();
        } else if (parts.size() == 2) {
            result.replace(QLatin1Char('.'), QLatin1Char(':'));
        }
        if (result.compare(QLatin1String("{recordno}"), Qt::CaseInsensitive) == 0)
            result = QStringLiteral("{index}.");
    }
    if (!From.isEmpty())
        result.replace(From, To);
    return result;
}

void ConvertTagsInTree(TXMLTag &element)
{
    for (int i = 0; i < element.Count(); ++i) {
        TXMLTag *child = element.Items(i);
        if (child->Params().Has(QStringLiteral("tag")))
            child->Params().SetValueByName(
                    QStringLiteral("tag"),
                    ConvertHyperlinkTag(child->Params().GetValueByName(QStringLiteral("tag")), QString(), QString(), true));
        ConvertTagsInTree(*child);
    }
}

QStringList TemplateTableNames(const QString &BodyPlain)
{
    QStringList names;
    const QStringList parts = BodyPlain.split(kMark);
    for (int i = 1; i + 1 < parts.size(); i += 2)
        if (const int at = parts.at(i).indexOf(QLatin1String("table:")); at >= 0)
            names << parts.at(i).mid(at + 6);
    return names;
}

void ConvertTemplateTables(TXMLTag &document, const QStringList &TableNames, int LinkStyle,
                           const TLayoutGroupFields &GroupFields)
{
    std::vector<TXMLTag *> tables;
    CollectTables(document, tables);
    for (TXMLTag *table : tables) {
        const QString name = TableName(*table, TableNames);
        const int rows = table->Count();
        if (name.isEmpty() || rows < 2)
            continue;
        QStringList groups;
        if (const int dash = name.indexOf(QLatin1Char('-')); dash >= 0 && GroupFields)
            groups = GroupFields(name.mid(dash + 1));
        while (groups.size() > std::max(0, rows - 3))
            groups.removeLast();
        const int g = int(groups.size());
        // Rows 1 to g: the group headers, each reaching the values of the rows below it.
        for (int j = 1; j <= g; ++j) {
            TXMLTag *row = table->Items(j);
            InsertRowMarker(*row, QStringLiteral("GROUPBY"),
                            QStringLiteral("{groupBy_header_") + groups.at(j - 1) + QStringLiteral("_row}"), LinkStyle);
            const QString next = QStringLiteral("next:").repeated(g - j + 1), prev = QStringLiteral("prev:").repeated(g - j + 1);
            Replace(*row, QStringLiteral("dv:§"), QStringLiteral("dv:{") + next);
            Replace(*row, QString(kMark), QStringLiteral("}{text:") + prev + QLatin1Char('}'));
        }
        if (g + 1 < rows) {
            TXMLTag *header = table->Items(g + 1);
            InsertRowMarker(*header, QStringLiteral("HEADER"),
                            g ? QStringLiteral("{groupBy_header_") + groups.last() + QStringLiteral("_row}")
                              : QStringLiteral("{header_row}"),
                            LinkStyle);
            if (g) {
                Replace(*header, QStringLiteral("dv:§"), QStringLiteral("dv:{"));
                Replace(*header, QString(kMark), QStringLiteral("}{text:}"));
            }
        }
        InsertRowMarker(*table->Items(rows - 1), QStringLiteral("NROW"), QStringLiteral("{n_row}"), LinkStyle);
        table->DeleteTag(0);
        table->Params().SetValueByName(QStringLiteral("rows"), QString::number(rows - 1));
        Replace(*table, QStringLiteral("dv:§"), QStringLiteral("dv:{"));
        Replace(*table, QString(kMark), QStringLiteral("}"));
        ConvertTagsInTree(*table);
        // The table's marker stands before it, in a paragraph of its own.
        TXMLTag *parent = table->Parent();
        auto marker = std::make_unique<TXMLTag>(QStringLiteral("text"));
        marker->SetValue(QStringLiteral("§table:") + name + kMark);
        parent->InsertTag(parent->IndexOf(table), std::move(marker));
    }
}

void ConvertTemplateXml(TXMLTag &root, const QString &BodyPlain, const TLayoutGroupFields &GroupFields)
{
    TXMLTag *base = root.Name().isEmpty() && root.Count() ? root.Items(0) : &root;
    int linkStyle = -1, number = 0;
    if (TXMLTag *style = StyleOf(*base))
        for (int i = 0; i < style->Count(); ++i) {
            TXMLTag *font = style->Items(i);
            if (font->Name() != QLatin1String("font"))
                continue;
            if (font->Params().GetValueByName(QStringLiteral("jump")) == QLatin1String("1")) {
                font->Params().Remove(QStringLiteral("underline"));
                font->Params().Remove(QStringLiteral("color"));
                if (linkStyle < 0)
                    linkStyle = number;
            }
            ++number;
        }
    TXMLTag *document = RvDocumentOf(*base);
    if (!document)
        return;
    ConvertTemplateTables(*document, TemplateTableNames(BodyPlain), linkStyle, GroupFields);
    ConvertTagsInTree(*document);
    const QStringList parts = BodyPlain.split(kMark);
    for (int i = 1; i + 1 < parts.size(); i += 2) {
        const int arrow = parts.at(i).indexOf(QLatin1String("->"));
        if (arrow < 0)
            continue;
        Replace(*document, QStringLiteral("§field:") + parts.at(i).mid(arrow + 2) + kMark,
                kMark + parts.at(i).left(arrow) + kMark);
    }
}

void ForceUnicodeStyles(TXMLTag &root)
{
    TXMLTag *base = root.Name().isEmpty() && root.Count() ? root.Items(0) : &root;
    TXMLTag *style = StyleOf(*base);
    if (!style)
        return;
    for (int i = 0; i < style->Count(); ++i)
        if (style->Items(i)->Name() == QLatin1String("font")) {
            style->Items(i)->Params().SetValueByName(QStringLiteral("unicode"), QStringLiteral("1"));
            style->Items(i)->Params().SetValueByName(QStringLiteral("charset"), QStringLiteral("1"));
        }
}
