/*
 * Edits rich-text documents held as XML trees and merges one such document into another. The tree
 * has an rvxml root with a style element and a document element; items in the document refer to
 * font, para and list styles by their position among the style children of that kind. That
 * numbering is what most of the code protects: styles are appended behind their own kind, and a
 * merge first settles the style numbers in the sub tree, then copies its items into the main tree.
 * The remaining methods extract text, set margins, mark hyperlink fonts and quote attribute
 * values.
 */
#include "Client/reports/kRVXMLParser.h"

#include "Client/helpers/kProjectFolders.h"
#include "Platform/richtext/RVStyle.h"
#include "Platform/xml/XMLTree.h"

#include <QDir>
#include <QHash>

#include <vector>

namespace {

const QString kRvxml = QStringLiteral("rvxml"), kStyle = QStringLiteral("style"), kDocument = QStringLiteral("document");

// Passes null through, so lookups can be chained and checked once at the end.
TXMLTag *Child(TXMLTag *tag, const QString &name) { return tag ? tag->GetTagByName(name) : nullptr; }

// The rvxml element may be the document element or a child of the tree object itself; null when
// neither holds.
TXMLTag *RootOf(TXMLTree &tree)
{
    TXMLTag *root = tree.DocumentElement();
    return root && root->Name() == kRvxml ? root : Child(&tree, kRvxml);
}

// A missing root, style element or units attribute counts as not twips.
bool IsTwips(TXMLTree &tree)
{
    const TXMLTag *style = Child(RootOf(tree), kStyle);
    return style && style->Params().GetValueByName(QStringLiteral("units")) == u"twips";
}

// The index in the result is the style number that items use. It is a snapshot: styles appended
// later are not in it, so callers read it again after an append. A null style gives an empty list.
std::vector<TXMLTag *> StylesOf(TXMLTag *style, const QString &kind)
{
    std::vector<TXMLTag *> out;
    for (int i = 0; style && i < style->Count(); ++i)
        if (style->Items(i)->Name() == kind)
            out.push_back(style->Items(i));
    return out;
}

int ToInt(const QString &text, int fallback)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : fallback;
}

// Adds delta to a length attribute, creating it with delta.
void AddTo(TXMLParams &p, const QString &name, int delta)
{
    p.SetValueByName(name, QString::number(ToInt(p.GetValueByName(name), 0) + delta));
}

// A copy of style appended to the style element after the last of its kind; returns its number.
int AppendStyle(TXMLTag *styleTag, const QString &kind, const TXMLTag &style)
{
    // The new number equals the count of that kind before the insert. With para styles 0 to 2
    // present, the copy goes right behind number 2 and becomes 3, so existing references stay
    // valid. styleTag must not be null.
    std::vector<TXMLTag *> same = StylesOf(styleTag, kind);
    const int at = same.empty() ? styleTag->Count() : styleTag->IndexOf(same.back()) + 1;
    auto copy = std::make_unique<TXMLTag>(kind);
    TkRVXMLParser::CopyXMLTag(&style, copy.get());
    styleTag->InsertTag(at, std::move(copy));
    return int(same.size());
}

// Changes references from oldNo to newNo at every depth below node. The mark keeps an item from
// being changed twice: if style 0 becomes 3 and style 3 later becomes 5, an item that began as 0
// would otherwise end up as 5.
void Renumber(TXMLTag &node, const QString &attr, const QString &mark, int oldNo, int newNo, bool markersOnly)
{
    for (int i = 0; i < node.Count(); ++i) {
        TXMLTag &item = *node.Items(i);
        // Rows and cells are not renumbered themselves, but the items inside them are.
        const bool walkOnly = item.Name() == u"row" || item.Name() == u"cell";
        if (!walkOnly && (!markersOnly || item.Name() == u"marker") && !item.Params().Has(mark)) {
            const int at = item.Params().IndexOfName(attr);
            // A missing attribute means style 0, while an unreadable one gives -1 and so matches
            // no style number.
            const int now = at >= 0 ? ToInt(item.Params().Value(at), -1) : 0;
            if (now == oldNo && (at >= 0 || (oldNo == 0 && newNo != 0))) {
                item.Params().SetValueByName(attr, QString::number(newNo));
                item.Params().Add(mark, QStringLiteral("1"));
            }
        }
        Renumber(item, attr, mark, oldNo, newNo, markersOnly);
    }
}

void RemoveMarks(TXMLTag &node, const QStringList &marks)
{
    // Repeats until nothing is removed, so that several attributes of the same name all go.
    for (const QString &m : marks)
        while (node.Params().Remove(m)) {
        }
    for (int i = 0; i < node.Count(); ++i)
        RemoveMarks(*node.Items(i), marks);
}

} // namespace

void TkRVXMLParser::WriteDebugLog(const QString &value) const
{
    if (!DebugMode)
        return;
    try {
        AppendLineToFile(QDir(DebugPath).filePath(QStringLiteral("ReportGeneratorLog.log")), value, false);
    } catch (...) {
        // The log is a help for the template's author; a report never fails for it.
    }
}

// Deep copy of attributes, value and children. The name is not copied, so the caller creates
// destTag with the right one; children are appended to those destTag already has.
void TkRVXMLParser::CopyXMLTag(const TXMLTag *sourceTag, TXMLTag *destTag)
{
    if (!sourceTag || !destTag)
        return;
    for (int i = 0; i < sourceTag->Params().Count(); ++i)
        destTag->Params().Add(sourceTag->Params().Name(i), sourceTag->Params().Value(i));
    destTag->SetValue(sourceTag->Value());
    for (int i = 0; i < sourceTag->Count(); ++i)
        CopyXMLTag(sourceTag->Items(i), destTag->AddTag(sourceTag->Items(i)->Name()));
}

QString TkRVXMLParser::GetNodeTexts(const TXMLTag *node)
{
    QString out;
    for (int i = 0; node && i < node->Count(); ++i) {
        const TXMLTag *child = node->Items(i);
        if (child->Name() == u"text" || child->Name() == u"utext") {
            // The leading space keeps neighbouring texts apart, so a text "Total" with tag "sum"
            // yields " Total sum" and a non-empty result starts with a space.
            out += u' ' + child->Value();
            if (child->Params().Has(QStringLiteral("tag")))
                out += u' ' + child->Params().GetValueByName(QStringLiteral("tag"));
        } else {
            out += GetNodeTexts(child);
        }
    }
    return out;
}

void TkRVXMLParser::SetMargins(TXMLTree &tree, int LeftMargin, int RightMargin)
{
    TXMLTag *root = RootOf(tree);
    auto set = [&](TXMLTag *doc) {
        doc->Params().SetValueByName(QStringLiteral("leftmargin"), QString::number(LeftMargin));
        doc->Params().SetValueByName(QStringLiteral("rightmargin"), QString::number(RightMargin));
    };
    // A document directly under the root takes precedence; the entries of documents are visited
    // only without one.
    if (TXMLTag *doc = Child(root, kDocument)) {
        set(doc);
        return;
    }
    TXMLTag *sections = Child(root, QStringLiteral("documents"));
    for (int i = 0; sections && i < sections->Count(); ++i)
        if (TXMLTag *doc = sections->Items(i)->GetTagByName(kDocument))
            set(doc);
}

void TkRVXMLParser::HighLightHyperlinks(TXMLTree &tree)
{
    // The colour is set on the style, so it shows on every item that uses that font and replaces
    // an earlier backcolor.
    for (TXMLTag *font : StylesOf(Child(RootOf(tree), kStyle), QStringLiteral("font")))
        if (font->Params().GetValueByName(QStringLiteral("jump")) == u"1")
            font->Params().SetValueByName(QStringLiteral("backcolor"), QStringLiteral("clSilver"));
}

// Puts quotes around bare attribute values, so <font size=3> becomes <font size="3">. Works in one
// pass with three states: inside a tag, inside a quoted value, inside a bare value. Text outside
// tags is copied unchanged.
QString TkRVXMLParser::CheckAndConvertHTML(const QString &html)
{
    if (html.contains(u"<?xml"))
        return html;
    QString out;
    out.reserve(html.size() + 16);
    bool inTag = false, inQuote = false, inValue = false;
    for (qsizetype i = 0; i < html.size(); ++i) {
        const QChar ch = html[i];
        if (!inTag) {
            out += ch;
            inTag = ch == u'<';
            continue;
        }
        if (inValue) {
            // The character that ends the value is not consumed here; it falls through to the
            // checks below, where a > must still close the tag.
            if (ch == u' ' || ch == u'/' || ch == u'>') {
                out += u'"';
                inValue = false;
            } else {
                out += ch;
                continue;
            }
        }
        // Within quotes, = and > are plain text and must not change the state.
        if (inQuote) {
            out += ch;
            inQuote = ch != u'"';
            continue;
        }
        out += ch;
        if (ch == u'>') {
            inTag = false;
        } else if (ch == u'"') {
            inQuote = true;
        } else if (ch == u'=' && i + 1 < html.size() && html[i + 1] != u'"') {
            out += u'"';
            inValue = true;
        }
    }
    // The input ended in the middle of a bare value, so its quote is still open.
    if (inValue)
        out += u'"';
    return out;
}

// Replaces node, which must sit at nodeIndex in its parent, with the items of the sub document.
// Unless SamoVsebina is set, styles are merged first, which also alters subTree; with it set,
// items keep their numbers and these then refer to the main tree's styles.
void TkRVXMLParser::InsertXMLinMainDocument_XmlTag(TXMLTree &mainTree, TXMLTree &subTree, TXMLTag *node,
                                                   int nodeIndex, bool SamoVsebina, bool NeUpostevajParentLeftIdent,
                                                   bool DoNotCopyStylesToMain)
{
    Q_UNUSED(DoNotCopyStylesToMain);
    WriteDebugLog(QStringLiteral("InsertXMLinMainDocument_XmlTag start"));
    const bool mainTwips = IsTwips(mainTree), subTwips = IsTwips(subTree);
    // Units must agree before indents are added and styles compared, since both work on the bare
    // numbers.
    if (OnConvertXMLTree && mainTwips != subTwips)
        OnConvertXMLTree(this, subTree, subTwips);
    TXMLTag *mainRoot = RootOf(mainTree);
    TXMLTag *subRoot = RootOf(subTree);
    TXMLTag *subDoc = Child(subRoot, kDocument);
    if (!SamoVsebina && subRoot && subDoc) {
        TXMLTag *mainStyle = Child(mainRoot, kStyle);
        TXMLTag *subStyle = Child(subRoot, kStyle);
        if (!subStyle)
            subStyle = subRoot->InsertTag(0, kStyle);
        WriteDebugLog(QStringLiteral("1. upoštevamo left ident od node v subTree"));
        // The "x" cannot be parsed, so a node without parastyleno gets -1 and passes on no indent.
        const int nodePara = node ? ToInt(node->Params().Has(QStringLiteral("parastyleno"))
                                              ? node->Params().GetValueByName(QStringLiteral("parastyleno"))
                                              : QStringLiteral("x"),
                                          -1)
                                  : -1;
        int indent = 0;
        const std::vector<TXMLTag *> mainParas = StylesOf(mainStyle, QStringLiteral("para"));
        if (nodePara >= 0 && nodePara < int(mainParas.size()))
            indent = ToInt(mainParas[size_t(nodePara)]->Params().GetValueByName(QStringLiteral("leftindent")), 0);
        // The indent goes into copies of the styles, because nested items, such as those in table
        // cells, may share the originals and must not shift.
        if (indent != 0 && !NeUpostevajParentLeftIdent) {
            // The distinct paragraph and list styles the top-level items use, in order of first use.
            QStringList paras, lists;
            for (int i = 0; i < subDoc->Count(); ++i) {
                const TXMLParams &p = subDoc->Items(i)->Params();
                const QString pno = p.Has(QStringLiteral("parastyleno")) ? p.GetValueByName(QStringLiteral("parastyleno"))
                                                                        : QStringLiteral("0");
                if (!paras.contains(pno))
                    paras << pno;
                if (p.Has(QStringLiteral("styleno")) && !lists.contains(p.GetValueByName(QStringLiteral("styleno"))))
                    lists << p.GetValueByName(QStringLiteral("styleno"));
            }
            const std::vector<TXMLTag *> subParas = StylesOf(subStyle, QStringLiteral("para"));
            const std::vector<TXMLTag *> subLists = StylesOf(subStyle, QStringLiteral("list"));
            QHash<QString, int> paraCopy, listCopy;
            for (const QString &no : paras) {
                const int n = ToInt(no, -1);
                if (n < 0 || n >= int(subParas.size()))
                    continue;
                const int copyNo = AppendStyle(subStyle, QStringLiteral("para"), *subParas[size_t(n)]);
                TXMLTag *copy = StylesOf(subStyle, QStringLiteral("para"))[size_t(copyNo)];
                TXMLParams &cp = copy->Params();
                const QString align = cp.GetValueByName(QStringLiteral("align"));
                // Other alignments keep their left indent.
                if (!cp.Has(QStringLiteral("align")) || align == u"left" || align == u"justify")
                    AddTo(cp, QStringLiteral("leftindent"), indent);
                if (cp.Has(QStringLiteral("rightindent")))
                    AddTo(cp, QStringLiteral("rightindent"), -indent);
                paraCopy.insert(no, copyNo);
            }
            for (const QString &no : lists) {
                const int n = ToInt(no, -1);
                if (n < 0 || n >= int(subLists.size()))
                    continue;
                const int copyNo = AppendStyle(subStyle, QStringLiteral("list"), *subLists[size_t(n)]);
                TXMLTag *copy = StylesOf(subStyle, QStringLiteral("list"))[size_t(copyNo)];
                for (int m = 0; m < copy->Count(); ++m)
                    if (copy->Items(m)->Name() == u"marker") {
                        // Marker and text move by the same amount, so their distance stays: with
                        // indent 20, 24 and 48 become 44 and 68.
                        AddTo(copy->Items(m)->Params(), QStringLiteral("markerindent"), indent);
                        AddTo(copy->Items(m)->Params(), QStringLiteral("leftindent"), indent);
                    }
                listCopy.insert(no, copyNo);
            }
            // Runs after all copies exist and visits each item once, so a new number is never
            // mapped again. Numbers without a copy stay as they are.
            for (int i = 0; i < subDoc->Count(); ++i) {
                TXMLParams &p = subDoc->Items(i)->Params();
                const QString pno = p.Has(QStringLiteral("parastyleno")) ? p.GetValueByName(QStringLiteral("parastyleno"))
                                                                        : QStringLiteral("0");
                if (paraCopy.contains(pno))
                    p.SetValueByName(QStringLiteral("parastyleno"), QString::number(paraCopy.value(pno)));
                if (p.Has(QStringLiteral("styleno")) && listCopy.contains(p.GetValueByName(QStringLiteral("styleno"))))
                    p.SetValueByName(QStringLiteral("styleno"),
                                     QString::number(listCopy.value(p.GetValueByName(QStringLiteral("styleno")))));
            }
        }
        WriteDebugLog(QStringLiteral("2. naredimo zamenjavo iz sub v main"));
        if (!mainStyle && mainRoot)
            mainStyle = mainRoot->InsertTag(0, kStyle);
        static const QString kinds[3] = {QStringLiteral("font"), QStringLiteral("para"), QStringLiteral("list")};
        static const QString attrs[3] = {QStringLiteral("textstyleno"), QStringLiteral("parastyleno"),
                                         QStringLiteral("styleno")};
        static const QStringList marks{QStringLiteral("alreadySetted_textstyleno"),
                                       QStringLiteral("alreadySetted_parastyleno"),
                                       QStringLiteral("alreadySetted_styleno")};
        for (int k = 0; mainStyle && k < 3; ++k) {
            const std::vector<TXMLTag *> subs = StylesOf(subStyle, kinds[k]);
            for (int n = 0; n < int(subs.size()); ++n) {
                // Read anew for each sub style, so one just appended can match a later equal one
                // instead of being added twice.
                const std::vector<TXMLTag *> mains = StylesOf(mainStyle, kinds[k]);
                int found = -1;
                for (int m = 0; m < int(mains.size()) && found < 0; ++m)
                    if (RvTagsEqual(*mains[size_t(m)], *subs[size_t(n)]))
                        found = m;
                if (found < 0)
                    found = AppendStyle(mainStyle, kinds[k], *subs[size_t(n)]);
                // List styles are renumbered on marker items only, hence the last argument.
                if (found != n)
                    Renumber(*subDoc, attrs[k], marks[k], n, found, k == 2);
            }
        }
        // Must come before the items are copied, or the helper attributes would end up in the main
        // tree.
        RemoveMarks(*subDoc, marks);
    }
    WriteDebugLog(QStringLiteral("3. pa še prepišemo iz sub v main"));
    TXMLTag *parent = node ? node->Parent() : nullptr;
    if (parent && nodeIndex >= 0 && nodeIndex < parent->Count()) {
        // The parent was fetched beforehand, so node is not touched once it is deleted. Without a
        // sub document the node is simply removed.
        parent->DeleteTag(nodeIndex);
        for (int i = 0; subDoc && i < subDoc->Count(); ++i) {
            auto copy = std::make_unique<TXMLTag>(subDoc->Items(i)->Name());
            CopyXMLTag(subDoc->Items(i), copy.get());
            // Adding i keeps the order: with nodeIndex 4, three items land at 4, 5 and 6, ahead of
            // the siblings that followed node.
            parent->InsertTag(nodeIndex + i, std::move(copy));
        }
    }
    WriteDebugLog(QStringLiteral("InsertXMLinMainDocument_XmlTag end"));
}
