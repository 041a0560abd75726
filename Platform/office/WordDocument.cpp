/*
 * Reads the main part of a Word package into a libxml2 tree, finds the fields and tables in it,
 * edits them in place and writes the tree back. Fields reports a field as a pair of sibling nodes;
 * the replace and delete methods put new content before the first of the pair and then free the
 * whole range, so a TField is spent after one such call. For serial letters, TakeBodyTemplate
 * moves the body's content out of the tree and AppendBodyCopy puts copies back, in that order.
 * Nodes copied or built for the tree pass through Adopted, which drops namespace declarations the
 * tree already has. Nothing reaches the file before Save.
 */
#include "Platform/office/WordDocument.h"

#include "Platform/office/OoxmlPackage.h"
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLParser.h"

#include <libxml/tree.h>

#include <cstring>
#include <functional>

namespace {

const char WordMainPart[] = "word/document.xml";
const char WordNs[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

const xmlChar *WX(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// The element is matched by namespace address and local name, so the prefix a document uses for
// the namespace does not matter. A null node gives false, which lets callers pass the result of a
// failed lookup.
bool IsW(const xmlNode *n, const char *localName)
{
    return n && n->type == XML_ELEMENT_NODE && n->ns && n->ns->href &&
           std::strcmp(reinterpret_cast<const char *>(n->ns->href), WordNs) == 0 &&
           std::strcmp(reinterpret_cast<const char *>(n->name), localName) == 0;
}

// Looks at direct children alone and returns the first match. A null n gives null, so lookups can
// be chained without a check at each step.
xmlNode *WChild(xmlNode *n, const char *localName)
{
    for (xmlNode *c = n ? n->children : nullptr; c; c = c->next)
        if (IsW(c, localName))
            return c;
    return nullptr;
}

QString WAttr(xmlNode *n, const char *name)
{
    // Callers pass WChild results straight in, so a missing element arrives as null and reads like
    // a missing attribute: an empty string.
    if (!n)
        return {};
    xmlChar *v = xmlGetNsProp(n, WX(name), WX(WordNs));
    const QString s = v ? QString::fromUtf8(reinterpret_cast<const char *>(v)) : QString();
    // xmlGetNsProp hands out an allocated copy that the caller frees; the QString has its own
    // characters by then.
    xmlFree(v);
    return s;
}

// Whether the attribute has that value, read in place (the walk over fields asks this of every run).
bool WAttrIs(xmlNode *n, const char *name, const char *value)
{
    const xmlAttr *a = n ? xmlHasNsProp(n, WX(name), WX(WordNs)) : nullptr;
    const xmlNode *text = a ? a->children : nullptr;
    // Only a value held in a single text node is compared. An empty attribute has no text node and
    // so gives false, even for an empty value.
    return text && text->type == XML_TEXT_NODE && !text->next && text->content &&
           std::strcmp(reinterpret_cast<const char *>(text->content), value) == 0;
}

QString WordNodeContent(xmlNode *n)
{
    xmlChar *c = xmlNodeGetContent(n);
    const QString s = c ? QString::fromUtf8(reinterpret_cast<const char *>(c)) : QString();
    xmlFree(c);
    return s;
}

// The data field a merge field's instruction names: " MERGEFIELD Name \* MERGEFORMAT " gives Name.
QString MergeFieldName(const QString &instruction)
{
    const QString t = instruction.trimmed();
    // The instruction must begin with the keyword, in any case; other fields such as PAGE give an
    // empty name, which Fields takes as "no merge field".
    if (!t.startsWith(QLatin1String("MERGEFIELD"), Qt::CaseInsensitive))
        return {};
    QString rest = t.mid(10).trimmed();
    // A quoted name may hold blanks: MERGEFIELD "Last Name" \* Upper gives Last Name. Without a
    // closing quote the rest of the instruction is the name.
    if (rest.startsWith(QLatin1Char('"'))) {
        const qsizetype close = rest.indexOf(QLatin1Char('"'), 1);
        return close > 0 ? rest.mid(1, close - 1) : rest.mid(1);
    }
    const qsizetype blank = rest.indexOf(QLatin1Char(' '));
    return blank < 0 ? rest : rest.left(blank);
}

// The character properties of the field's result (its first run with text), else of its first run.
xmlNode *ResultRunProperties(const TWordDocument::TField &f)
{
    xmlNode *first = nullptr;
    // Serves the simple field, whose runs are children of the field element. It stops at the first
    // run with text; when that run has no properties, those of the first run that has some are
    // used.
    auto scan = [&](xmlNode *from, xmlNode *to) {
        for (xmlNode *n = from; n; n = n->next) {
            if (IsW(n, "r")) {
                if (!first)
                    first = WChild(n, "rPr");
                if (WChild(n, "t"))
                    return WChild(n, "rPr");
            }
            if (n == to)
                break;
        }
        return static_cast<xmlNode *>(nullptr);
    };
    xmlNode *found = f.Begin == f.End ? scan(f.Begin->children, nullptr) : nullptr;
    if (f.Begin != f.End) {
        bool inResult = false;
        for (xmlNode *n = f.Begin; n; n = n->next) {
            xmlNode *fc = IsW(n, "r") ? WChild(n, "fldChar") : nullptr;
            // The runs before the "separate" mark hold the instruction, whose style is not the
            // result's, so text counts from that mark on. A field without a result takes the style
            // of its begin run.
            if (fc && WAttrIs(fc, "fldCharType", "separate"))
                inResult = true;
            else if (inResult && IsW(n, "r") && WChild(n, "t")) {
                found = WChild(n, "rPr");
                break;
            }
            if (n == f.End)
                break;
        }
        if (!found)
            found = WChild(f.Begin, "rPr");
    }
    return found ? found : first;
}

// Turns text into the children of a run, with a break element between lines. "a\r\n\r\nb" becomes
// a text, two breaks and a text: the empty middle line adds its break but no text element.
void AppendWordText(xmlNode *run, xmlNs *ns, const QString &text)
{
    const QStringList lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            xmlNewChild(run, ns, WX("br"), nullptr);
        if (lines[i].isEmpty())
            continue;
        xmlNode *t = xmlNewChild(run, ns, WX("t"), nullptr);
        // Without xml:space="preserve" Word drops blanks at the ends of a text element.
        xmlNodeSetSpacePreserve(t, 1);
        // xmlNodeAddContent takes raw text, so "&" and "<" in the value stay characters and are
        // escaped when the tree is written. The content argument of xmlNewChild would read "&" as
        // the start of an entity.
        xmlNodeAddContent(t, WX(lines[i].toUtf8().constData()));
    }
}

// A copied node placed in the tree: its namespaces are the tree's, without declarations of its own.
void RepointNs(xmlNode *n, xmlNs *from, xmlNs *to)
{
    for (; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (n->ns == from)
            n->ns = to;
        for (xmlAttr *a = n->properties; a; a = a->next)
            if (a->ns == from)
                a->ns = to;
        RepointNs(n->children, from, to);
    }
}

// Removes from a node just linked into the tree each namespace declaration that an ancestor
// already makes with the same prefix and address, then does the same for its children. It needs
// the parent to search upwards, so a node not yet linked comes back unchanged. It returns its
// argument, so it can wrap the call that links the node.
xmlNode *Adopted(xmlNode *node)
{
    if (!node || !node->parent || node->type != XML_ELEMENT_NODE)
        return node;
    xmlNs **link = &node->nsDef;
    // link points at the pointer that leads to the current declaration, so the first one and later
    // ones are taken out in the same way.
    while (xmlNs *ns = *link) {
        xmlNs *outer = xmlSearchNsByHref(node->doc, node->parent, ns->href);
        if (outer && xmlStrEqual(outer->prefix, ns->prefix)) {
            xmlNode *next = node->next;
            // RepointNs runs along siblings, so the node is cut off from those after it for the
            // call; otherwise the rest of the body would be walked too.
            node->next = nullptr;
            RepointNs(node, ns, outer);
            node->next = next;
            *link = ns->next;
            // xmlFreeNs frees the one declaration, which is why it is detached from the list
            // first. By now no element or attribute under the node points to it.
            ns->next = nullptr;
            xmlFreeNs(ns);
        } else {
            link = &ns->next;
        }
    }
    for (xmlNode *c = node->children; c; c = c->next)
        Adopted(c);
    return node;
}

// Frees begin, end and all siblings between them. end must be begin itself or a later sibling; if
// it were not met, everything up to the last sibling would go.
void RemoveRange(xmlNode *begin, xmlNode *end)
{
    for (xmlNode *n = begin; n;) {
        // The next node and the comparison with end are taken before the node is freed, as neither
        // may be read afterwards.
        xmlNode *next = n->next;
        const bool last = n == end;
        xmlUnlinkNode(n);
        xmlFreeNode(n);
        if (last)
            break;
        n = next;
    }
}

// Adds the text below n to out, not counting n itself: a paragraph passed as n gives its text
// without a line end, while paragraphs found below it each end in one.
void CollectText(xmlNode *n, QString &out)
{
    for (xmlNode *c = n->children; c; c = c->next) {
        // Instruction text is matched here so that it is left out: a field shows its result, not
        // its code.
        if (IsW(c, "t") || IsW(c, "instrText")) {
            if (IsW(c, "t"))
                out += WordNodeContent(c);
        } else if (IsW(c, "tab")) {
            out += QLatin1Char('\t');
        } else if (IsW(c, "br") || IsW(c, "cr")) {
            out += QLatin1Char('\n');
        } else if (IsW(c, "p")) {
            CollectText(c, out);
            out += QLatin1Char('\n');
        } else if (IsW(c, "tbl")) {
            for (xmlNode *row : TWordDocument::Rows(c)) {
                QStringList cells;
                for (xmlNode *cell : TWordDocument::Cells(row)) {
                    QString t;
                    CollectText(cell, t);
                    // A cell's last paragraph leaves a line end, which is cut; those inside the
                    // cell become blanks, so a row stays one line. Cells with "a", "b" on two
                    // lines and "c" give "a b", a tab and "c".
                    while (t.endsWith(QLatin1Char('\n')))
                        t.chop(1);
                    cells << t.replace(QLatin1Char('\n'), QLatin1Char(' '));
                }
                out += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
            }
        } else if (c->type == XML_ELEMENT_NODE && !IsW(c, "rPr") && !IsW(c, "pPr") && !IsW(c, "tblPr")) {
            CollectText(c, out);
        }
    }
}

} // namespace

TWordDocument::TWordDocument(const QString &fileName) : fileName(fileName)
{
    TOoxmlPackage package(fileName);
    if (!package.HasEntry(QLatin1String(WordMainPart)))
        throw Exception(QStringLiteral("\"%1\" is no Word document.").arg(fileName));
    const QByteArray bytes = package.ReadEntry(QLatin1String(WordMainPart));
    doc = ParseXmlSafely(bytes, TXMLParseLimits());
    xmlNode *root = xmlDocGetRootElement(doc);
    body = root ? WChild(root, "body") : nullptr;
    if (!body) {
        // The destructor does not run when a constructor throws, so the tree is freed here.
        xmlFreeDoc(doc);
        doc = nullptr;
        throw Exception(QStringLiteral("\"%1\" is no Word document.").arg(fileName));
    }
}

TWordDocument::~TWordDocument()
{
    // Template nodes are unlinked from the tree, so freeing the document does not reach them. They
    // go first because they still refer to the document and to namespaces declared in it.
    for (xmlNode *n : bodyTemplate)
        xmlFreeNode(n);
    if (doc)
        xmlFreeDoc(doc);
}

// Moves everything but the section properties into bodyTemplate, which owns the nodes from then
// on. The body is left without content, and a Save before the next AppendBodyCopy would write it
// so.
void TWordDocument::TakeBodyTemplate()
{
    for (xmlNode *n = body->children; n;) {
        // Unlinking clears the node's next pointer, so it is read before.
        xmlNode *next = n->next;
        if (!IsW(n, "sectPr")) {
            xmlUnlinkNode(n);
            bodyTemplate.push_back(n);
        }
        n = next;
    }
}

// Returns the top nodes of the new copy, so a caller can fill in the fields of this letter alone;
// the separating paragraph is not among them. Without an earlier TakeBodyTemplate there is nothing
// to copy.
std::vector<xmlNode *> TWordDocument::AppendBodyCopy()
{
    xmlNode *sectPr = nullptr;
    for (xmlNode *n = body->children; n; n = n->next)
        if (IsW(n, "sectPr"))
            sectPr = n;
    // The body's own section properties must stay its last element, so new content goes in before
    // them.
    auto add = [&](xmlNode *node) { return sectPr ? xmlAddPrevSibling(sectPr, node) : xmlAddChild(body, node); };
    // The first copy needs no separator. Three letters get two separating paragraphs, and the
    // body's closing properties end the third section.
    if (copies++ > 0) {
        // The previous letter's section ends in a paragraph of its own, on the document's page setup.
        xmlNode *p = xmlNewNode(body->ns, WX("p"));
        xmlNode *pPr = xmlNewChild(p, body->ns, WX("pPr"), nullptr);
        // The copy carries the page size, margins and header references, so every letter has the
        // same page setup.
        if (sectPr)
            xmlAddChild(pPr, xmlDocCopyNode(sectPr, doc, 1));
        else
            xmlNewChild(pPr, body->ns, WX("sectPr"), nullptr);
        Adopted(add(p));
    }
    std::vector<xmlNode *> out;
    for (xmlNode *n : bodyTemplate)
        out.push_back(Adopted(add(xmlDocCopyNode(n, doc, 1))));
    return out;
}

// Walks the tree in document order and keeps the state of the open field across runs and
// paragraphs. Fields nested in another field are counted by depth but not reported, so the ranges
// returned do not lie inside one another.
std::vector<TWordDocument::TField> TWordDocument::Fields(xmlNode *node) const
{
    std::vector<TField> out;
    // The open complex field: its begin run, the instruction so far and its form data.
    xmlNode *begin = nullptr, *ffData = nullptr;
    QString instruction;
    int depth = 0;
    bool inInstruction = false;
    std::function<void(xmlNode *)> walk = [&](xmlNode *n) {
        for (xmlNode *c = n->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE)
                continue;
            // Inside an open complex field a simple field belongs to the outer one and is not
            // reported.
            if (IsW(c, "fldSimple") && depth == 0) {
                xmlChar *v = xmlGetNsProp(c, WX("instr"), WX(WordNs));
                const QString instr = v ? QString::fromUtf8(reinterpret_cast<const char *>(v)) : QString();
                xmlFree(v);
                TField f;
                f.Begin = f.End = c;
                f.MergeName = MergeFieldName(instr);
                if (!f.MergeName.isEmpty())
                    out.push_back(f);
                continue;
            }
            if (IsW(c, "r")) {
                for (xmlNode *rc = c->children; rc; rc = rc->next) {
                    if (IsW(rc, "fldChar")) {
                        if (WAttrIs(rc, "fldCharType", "begin")) {
                            // Just the outermost begin mark starts a new field. For begin, begin,
                            // end, end the depth goes 1, 2, 1, 0, and the field is complete at the
                            // last mark.
                            if (depth++ == 0) {
                                begin = c;
                                ffData = WChild(rc, "ffData");
                                instruction.clear();
                                inInstruction = true;
                            }
                        } else if (WAttrIs(rc, "fldCharType", "separate")) {
                            if (depth == 1)
                                inInstruction = false;
                        } else if (WAttrIs(rc, "fldCharType", "end") && depth > 0 && --depth == 0) {
                            // A field whose ends lie in different paragraphs is no template field.
                            if (begin && begin->parent == c->parent) {
                                TField f;
                                f.Begin = begin;
                                f.End = c;
                                const QString instr = instruction.trimmed();
                                // A form field keeps MergeName empty, and IsFormField tells the
                                // two kinds apart by that.
                                if (instr.startsWith(QLatin1String("FORMTEXT"), Qt::CaseInsensitive)) {
                                    f.Bookmark = WAttr(WChild(ffData, "name"), "val");
                                    f.Format = WAttr(WChild(WChild(ffData, "textInput"), "format"), "val");
                                    out.push_back(f);
                                } else if (!(f.MergeName = MergeFieldName(instr)).isEmpty()) {
                                    out.push_back(f);
                                }
                            }
                            begin = nullptr;
                            inInstruction = false;
                        }
                    } else if (IsW(rc, "instrText") && depth == 1 && inInstruction) {
                        // Word may split an instruction over several runs, so the parts are
                        // joined: " MERGE" and "FIELD Name " are read as one instruction at the
                        // end mark.
                        instruction += WordNodeContent(rc);
                    }
                }
                continue;
            }
            walk(c);
        }
    };
    walk(node);
    return out;
}

std::vector<TWordDocument::TField> TWordDocument::FormFields(xmlNode *node) const
{
    std::vector<TField> out;
    for (const TField &f : Fields(node))
        if (f.IsFormField())
            out.push_back(f);
    return out;
}

// The new run goes in before the old nodes are removed, because the field marks the position and
// its result holds the style that is copied. Afterwards field.Begin and field.End are freed.
void TWordDocument::ReplaceField(const TField &field, const QString &text)
{
    xmlNode *props = ResultRunProperties(field);
    xmlNs *ns = field.Begin->ns;
    xmlNode *run = xmlNewNode(ns, WX("r"));
    if (props)
        xmlAddChild(run, xmlCopyNode(props, 1));
    AppendWordText(run, ns, text);
    Adopted(xmlAddPrevSibling(field.Begin, run));
    RemoveRange(field.Begin, field.End);
}

void TWordDocument::ReplaceFieldWithParagraphs(const TField &field, const QByteArray &paragraphsXml)
{
    // The fragment is wrapped in a document that declares the w prefix, as the paragraphs use it
    // without declaring it.
    const QByteArray wrapped = QByteArray("<w:document xmlns:w=\"") + WordNs + "\"><w:body>" + paragraphsXml +
                               "</w:body></w:document>";
    xmlDoc *fragment = ParseXmlSafely(wrapped, TXMLParseLimits());
    xmlNode *fbody = WChild(xmlDocGetRootElement(fragment), "body");
    xmlNode *paragraph = field.Begin->parent;
    xmlNode *after = paragraph;
    bool first = true;
    for (xmlNode *p = fbody ? fbody->children : nullptr; p; p = p->next) {
        if (!IsW(p, "p"))
            continue;
        // The first paragraph gives just its runs, and its own properties are dropped. In "Dear
        // [field]!" a fragment of paragraphs A and B gives "Dear A!" followed by the paragraph B.
        if (first) {
            for (xmlNode *r = p->children; r; r = r->next)
                if (IsW(r, "r"))
                    Adopted(xmlAddPrevSibling(field.Begin, xmlDocCopyNode(r, doc, 1)));
            first = false;
        } else {
            // after moves on to the paragraph just added, which keeps the fragment's order;
            // inserting each behind the field's paragraph would reverse it.
            after = Adopted(xmlAddNextSibling(after, xmlDocCopyNode(p, doc, 1)));
        }
    }
    xmlFreeDoc(fragment);
    RemoveRange(field.Begin, field.End);
}

void TWordDocument::DeleteField(const TField &field) { RemoveRange(field.Begin, field.End); }

// Works like ReplaceField but leaves the text empty. The pointer returned is for this one node:
// when its row or letter is copied, the copies have text nodes of their own, which MarkedTexts
// finds by an attribute set on the slot beforehand.
xmlNode *TWordDocument::ReplaceFieldWithSlot(const TField &field)
{
    xmlNode *props = ResultRunProperties(field);
    xmlNs *ns = field.Begin->ns;
    xmlNode *run = xmlNewNode(ns, WX("r"));
    if (props)
        xmlAddChild(run, xmlCopyNode(props, 1));
    xmlNode *t = xmlNewChild(run, ns, WX("t"), nullptr);
    xmlNodeSetSpacePreserve(t, 1);
    Adopted(xmlAddPrevSibling(field.Begin, run));
    RemoveRange(field.Begin, field.End);
    return t;
}

std::vector<xmlNode *> TWordDocument::MarkedTexts(xmlNode *node, const char *attribute)
{
    std::vector<xmlNode *> out;
    std::function<void(xmlNode *)> walk = [&](xmlNode *n) {
        for (xmlNode *c = n->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE)
                continue;
            if (IsW(c, "t") && xmlHasProp(c, WX(attribute)))
                out.push_back(c);
            else
                walk(c);
        }
    };
    walk(node);
    return out;
}

void TWordDocument::SetText(xmlNode *t, const QString &text)
{
    // xmlNodeAddContent appends, so the old content is removed first.
    while (t->children) {
        xmlNode *c = t->children;
        xmlUnlinkNode(c);
        xmlFreeNode(c);
    }
    xmlNodeAddContent(t, WX(text.toUtf8().constData()));
}

// Enters content controls and custom XML wrappers, which may stand around a table, but neither
// tables nor paragraphs, so nested tables are not listed.
std::vector<xmlNode *> TWordDocument::Tables() const
{
    std::vector<xmlNode *> out;
    std::function<void(xmlNode *)> walk = [&](xmlNode *n) {
        for (xmlNode *c = n->children; c; c = c->next) {
            if (IsW(c, "tbl"))
                out.push_back(c);
            else if (c->type == XML_ELEMENT_NODE && (IsW(c, "sdt") || IsW(c, "sdtContent") || IsW(c, "customXml")))
                walk(c);
        }
    };
    walk(body);
    return out;
}

namespace {

// Takes direct children alone, so the rows of a table nested in a cell do not mix with those of
// the outer table.
std::vector<xmlNode *> WChildren(xmlNode *n, const char *localName)
{
    std::vector<xmlNode *> out;
    for (xmlNode *c = n ? n->children : nullptr; c; c = c->next)
        if (IsW(c, localName))
            out.push_back(c);
    return out;
}

} // namespace

std::vector<xmlNode *> TWordDocument::Rows(xmlNode *table) { return WChildren(table, "tr"); }

std::vector<xmlNode *> TWordDocument::Cells(xmlNode *row) { return WChildren(row, "tc"); }

// The copy is deep and includes fields and marked texts, so a template row can be copied first and
// filled afterwards. When before is given it must be a child of table, as it decides where the
// copy goes.
xmlNode *TWordDocument::InsertRowCopy(xmlNode *table, xmlNode *row, xmlNode *before)
{
    xmlNode *copy = xmlDocCopyNode(row, table->doc, 1);
    return Adopted(before ? xmlAddPrevSibling(before, copy) : xmlAddChild(table, copy));
}

// Pointers to the node or to anything below it, such as a TField or a slot, are invalid
// afterwards.
void TWordDocument::DeleteNode(xmlNode *node)
{
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

QString TWordDocument::Text(xmlNode *node)
{
    QString out;
    if (node)
        CollectText(node, out);
    return out;
}

// Blanks may be spread over several text elements, so one pass trims from the front and one from
// the back, each up to the first element that holds more than blanks. "  ", " ab ", " " become "",
// "ab", "". Elements are emptied, not removed, which keeps runs and paragraphs.
void TWordDocument::TrimCellText(xmlNode *cell)
{
    std::vector<xmlNode *> texts;
    std::function<void(xmlNode *)> walk = [&](xmlNode *n) {
        for (xmlNode *c = n->children; c; c = c->next) {
            if (IsW(c, "t"))
                texts.push_back(c);
            else if (c->type == XML_ELEMENT_NODE)
                walk(c);
        }
    };
    walk(cell);
    auto set = [](xmlNode *t, const QString &text) {
        while (t->children) {
            xmlNode *c = t->children;
            xmlUnlinkNode(c);
            xmlFreeNode(c);
        }
        xmlNodeAddContent(t, WX(text.toUtf8().constData()));
    };
    for (xmlNode *t : texts) {
        const QString text = WordNodeContent(t);
        qsizetype from = 0;
        while (from < text.size() && text[from].isSpace())
            ++from;
        if (from > 0)
            set(t, text.mid(from));
        if (from < text.size())
            break;
    }
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
        // Read again because the first pass may have changed this element.
        const QString text = WordNodeContent(*it);
        qsizetype to = text.size();
        while (to > 0 && text[to - 1].isSpace())
            --to;
        if (to < text.size())
            set(*it, text.left(to));
        if (to > 0)
            break;
    }
}

// Hands over the main part alone, under the name it was read from. Template nodes taken out of the
// body are not in the tree and so are not written.
void TWordDocument::Save()
{
    xmlChar *mem = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc, &mem, &size, "UTF-8");
    const QByteArray bytes(reinterpret_cast<const char *>(mem), size);
    xmlFree(mem);
    ReplaceOoxmlParts(fileName, {{QLatin1String(WordMainPart), bytes}});
}

QString WordDocumentText(const QString &fileName) { return TWordDocument(fileName).Text(); }
