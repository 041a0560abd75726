/*
 * Turns XML bytes or text into a tree of tags with parameters, lets callers edit that tree, and
 * writes it back as escaped text. Plain loads go through TTreeBuilder, which makes the tags while
 * the parser reads; the row-streaming load has libxml2 make its document and then copies it with
 * Convert, so both paths must give the same tree for the same input. A tag owns its children
 * through unique_ptr and the children point back at their parent, a link that InsertTag,
 * ExtractTag and PutTags keep in step. The loaders empty the tree's tags before parsing, so a
 * parse that raises leaves no old tags behind.
 */
#include "Platform/xml/XMLTree.h"

#include "Platform/xml/XMLErrors.h"
#include "Platform/xml/XMLParser.h"

#include <QHash>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <libxml/tree.h>

namespace {

// Null gives a null QString, as QString::fromUtf8 does.
QString TreeFromXml(const xmlChar *s) { return QString::fromUtf8(reinterpret_cast<const char *>(s)); }

QString QualifiedName(const xmlChar *name, const xmlNs *ns)
{
    if (ns && ns->prefix)
        return TreeFromXml(ns->prefix) + u':' + TreeFromXml(name);
    return TreeFromXml(name);
}

// True for an empty text too. Just the four blanks of XML count, so a no-break space is content
// and is kept.
bool IsWhite(const QString &s)
{
    for (QChar c : s)
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            return false;
    return true;
}

// Appends s to out with the markup characters replaced. A carriage return is escaped everywhere,
// and line feeds and tabs in attributes, because a parser reading them raw would turn them into
// line feeds or spaces and the value would not survive a round trip. For "a<b" the loop appends
// "a" and "&lt;", moves run to "b", and the last append adds "b".
void Escape(QString &out, const QString &s, bool attribute)
{
    // Runs without a character to escape, nearly all of any text, go in whole.
    const QChar *begin = s.constData();
    const QChar *run = begin;
    const QChar *end = begin + s.size();
    for (const QChar *at = begin; at != end; ++at) {
        const char16_t c = at->unicode();
        // '>' is the highest character the switch handles, so letters leave the loop here after
        // one comparison.
        if (c > '>')
            continue;
        const char16_t *entity = nullptr;
        switch (c) {
        case '&': entity = u"&amp;"; break;
        case '<': entity = u"&lt;"; break;
        case '>': entity = u"&gt;"; break;
        case '"': entity = attribute ? u"&quot;" : nullptr; break;
        case '\r': entity = u"&#13;"; break;
        case '\n': entity = attribute ? u"&#10;" : nullptr; break;
        case '\t': entity = attribute ? u"&#9;" : nullptr; break;
        default: break;
        }
        if (!entity)
            continue;
        out.append(run, at - run);
        out += QStringView(entity);
        run = at + 1;
    }
    out.append(run, end - run);
}

// The names of one parse: libxml2 keeps each name once in the document's dictionary, so its address
// stands for the name while the document lives, and a tree of many equal tags shares their texts.
class TTreeNames
{
public:
    const QString &Of(const xmlChar *name, const xmlNs *ns) { return Of(name, ns ? ns->prefix : nullptr); }
    // The reference returned holds until the next call: a prefixed name lies in scratch, which the
    // next one overwrites, and an insert may move the hash's entries. Callers therefore copy it
    // into a tag or parameter at once.
    const QString &Of(const xmlChar *name, const xmlChar *prefix)
    {
        // Prefixed names are not cached, since the key is the local name's address alone and "a:x"
        // and "b:x" would share one entry.
        if (prefix) {
            scratch = TreeFromXml(prefix) + u':' + TreeFromXml(name);
            return scratch;
        }
        auto it = names.constFind(name);
        if (it == names.cend())
            it = names.insert(name, TreeFromXml(name));
        return *it;
    }

private:
    QHash<const xmlChar *, QString> names;
    QString scratch;
};

// Fills a tag whose name the caller has already set, then recurses into the child elements.
// Parameters are appended, so the tag should be new. The recursion goes as deep as the document,
// which the parser's depth limit bounds.
void Convert(const xmlNode *from, TXMLTag *to, TTreeNames &names)
{
    int attributes = 0;
    for (const xmlNs *ns = from->nsDef; ns; ns = ns->next)
        ++attributes;
    for (const xmlAttr *a = from->properties; a; a = a->next)
        ++attributes;
    to->Params().Reserve(attributes);
    for (const xmlNs *ns = from->nsDef; ns; ns = ns->next)
        to->Params().Add(ns->prefix ? QStringLiteral("xmlns:") + TreeFromXml(ns->prefix) : QStringLiteral("xmlns"),
                         TreeFromXml(ns->href));
    for (const xmlAttr *a = from->properties; a; a = a->next) {
        const xmlNode *only = a->children;
        if (only && !only->next && only->type == XML_TEXT_NODE && only->content) {
            // A value of plain text, as nearly all are: read in place.
            to->Params().Add(names.Of(a->name, a->ns), TreeFromXml(only->content));
            continue;
        }
        // Values in several nodes or with entity references are joined by libxml2 into a new
        // string, which must be released with xmlFree. A null result becomes a null QString.
        xmlChar *v = xmlNodeListGetString(from->doc, a->children, 1);
        to->Params().Add(names.Of(a->name, a->ns), v ? TreeFromXml(v) : QString());
        xmlFree(v);
    }
    QString text;
    bool hasTags = false;
    for (const xmlNode *c = from->children; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE) {
            hasTags = true;
            Convert(c, to->AddTag(names.Of(c->name, c->ns)), names);
        } else if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content) {
            if (text.isEmpty())
                text = TreeFromXml(c->content);
            else
                text += TreeFromXml(c->content);
        }
    }
    // Blanks are dropped just where child tags exist: "<a> <b/> </a>" gives a an empty value,
    // while "<a> </a>" keeps its space. Text around children is joined and its position lost, so
    // "<a>x<b/>y</a>" gives the value "xy".
    if (hasTags && IsWhite(text))
        text.clear();
    to->SetValue(text);
}

void Convert(const xmlNode *from, TXMLTag *to)
{
    TTreeNames names;
    Convert(from, to, names);
}

// The tree made as the parser reads, as Convert makes it from a libxml2 tree: namespace declarations
// first among the attributes, qualified names, an element's text pieces joined, blanks between child
// tags no text.
class TTreeBuilder : public TXMLElementBuilder
{
public:
    // Null until the first Start. The loader moves it into its tree after the parse; if the parse
    // raises, the partial tree goes with the builder.
    std::unique_ptr<TXMLTag> root;

    void Start(const xmlChar *localName, const xmlChar *prefix, int namespaceCount, const xmlChar **namespaces,
               int attributeCount, const xmlChar **attributes) override
    {
        const QString &name = names.Of(localName, prefix);
        TXMLTag *tag = nullptr;
        if (depth == 0) {
            root = std::make_unique<TXMLTag>(name);
            tag = root.get();
        } else {
            // The parent must know it has a child tag before its End runs, where blank text is
            // judged.
            open[depth - 1].hasTags = true;
            tag = open[depth - 1].tag->AddTag(name);
        }
        TXMLParams &p = tag->Params();
        p.Reserve(namespaceCount + attributeCount);
        for (int i = 0; i < namespaceCount; ++i)
            p.Add(namespaces[2 * i] ? QStringLiteral("xmlns:") + TreeFromXml(namespaces[2 * i]) : QStringLiteral("xmlns"),
                  TreeFromXml(namespaces[2 * i + 1]));
        for (int i = 0; i < attributeCount; ++i) {
            scratch.clear();
            // Five pointers describe an attribute, so the second one (i = 1) starts at index 5 and
            // has its value from index 8 up to index 9.
            const std::string_view v = XmlAttributeValue(attributes[5 * i + 3], attributes[5 * i + 4], scratch);
            p.Add(names.Of(attributes[5 * i], attributes[5 * i + 1]), QString::fromUtf8(v.data(), qsizetype(v.size())));
        }
        // The entries stay with their room for the next element at that depth.
        if (size_t(depth) == open.size())
            open.emplace_back();
        // Taken after emplace_back, which may move the entries. The index is the depth before the
        // increment, so the root uses entry 0 and its children entry 1; text and flag are reset
        // because an earlier sibling may have left its own there.
        Open &o = open[size_t(depth++)];
        o.tag = tag;
        o.text.clear();
        o.hasTags = false;
    }

    // Closes the innermost open element. Its text is decoded here in one go rather than by piece,
    // so a UTF-8 character split between two pieces still comes out whole.
    void End() override
    {
        Open &o = open[size_t(--depth)];
        if (o.text.empty() || (o.hasTags && IsWhite(o.text)))
            return;
        o.tag->SetValue(QString::fromUtf8(o.text.data(), qsizetype(o.text.size())));
    }

    void Text(const char *utf8, int size) override
    {
        if (depth > 0)
            open[size_t(depth - 1)].text.append(utf8, size_t(size));
    }

private:
    static bool IsWhite(const std::string &s)
    {
        return s.find_first_not_of(" \t\r\n") == std::string::npos;
    }

    struct Open
    {
        // Not owned: the tag belongs to root or to its parent tag. Its address stays good when the
        // parent's list grows, since the list holds pointers.
        TXMLTag *tag = nullptr;
        std::string text;
        bool hasTags = false;
    };
    // May hold more entries than are open; depth tells how many are in use.
    std::vector<Open> open;
    int depth = 0;
    std::string scratch;
    TTreeNames names;
};

} // namespace

const QString &TXMLParams::Name(int index) const
{
    Check(index, Count() - 1);
    return items[size_t(index)].name;
}

const QString &TXMLParams::Value(int index) const
{
    Check(index, Count() - 1);
    return items[size_t(index)].value;
}

void TXMLParams::SetValueAt(int index, const QString &value)
{
    Check(index, Count() - 1);
    items[size_t(index)].value = value;
}

// The limit is inclusive: access passes Count() - 1, which refuses every index of an empty list,
// while Insert passes Count() so that it can append.
void TXMLParams::Check(int index, int limit) const
{
    if (index < 0 || index > limit)
        RaiseListIndexError(index);
}

// Case-sensitive; gives the first match or -1. The size test also keeps std::equal from reading
// past the end of a shorter name.
int TXMLParams::IndexOfName(const QString &name) const
{
    // Attribute names are short and mostly of other lengths: compared in place, the length first.
    const QChar *wanted = name.constData();
    const qsizetype size = name.size();
    for (size_t i = 0; i < items.size(); ++i) {
        const QString &n = items[i].name;
        if (n.size() == size && std::equal(wanted, wanted + size, n.constData()))
            return int(i);
    }
    return -1;
}

// A missing name gives a null string, so callers that must tell it from an empty value should use
// IndexOfName.
QString TXMLParams::GetValueByName(const QString &name) const
{
    const int i = IndexOfName(name);
    return i >= 0 ? items[size_t(i)].value : QString();
}

void TXMLParams::SetValueByName(const QString &name, const QString &value)
{
    const int i = IndexOfName(name);
    if (i >= 0)
        items[size_t(i)].value = value;
    else
        Add(name, value);
}

// Does not look for an existing name. With duplicates, the lookups by name reach the first one.
void TXMLParams::Add(const QString &name, const QString &value) { items.push_back({name, value}); }

void TXMLParams::Insert(int index, const QString &name, const QString &value)
{
    Check(index, Count());
    items.insert(items.begin() + index, Param{name, value});
}

void TXMLParams::Delete(int index)
{
    Check(index, Count() - 1);
    items.erase(items.begin() + index);
}

// Removes the first match alone and tells whether there was one.
bool TXMLParams::Remove(const QString &name)
{
    const int i = IndexOfName(name);
    if (i < 0)
        return false;
    items.erase(items.begin() + i);
    return true;
}

TXMLTag::TXMLTag(const QString &name)
    : name(name)
{
}

TXMLTag::~TXMLTag() = default;

void TXMLTag::CheckIndex(int index, int limit) const
{
    if (index < 0 || index > limit)
        RaiseListIndexError(index);
}

TXMLTag *TXMLTag::Items(int index) const
{
    CheckIndex(index, Count() - 1);
    return items[size_t(index)].get();
}

int TXMLTag::IndexOf(const TXMLTag *child) const
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == child)
            return int(i);
    return -1;
}

// Looks at direct children, not deeper, and returns the first match or null. The tag stays owned
// by this one.
TXMLTag *TXMLTag::GetTagByName(const QString &tagName) const
{
    for (const auto &t : items)
        if (t->name == tagName)
            return t.get();
    return nullptr;
}

TXMLTag *TXMLTag::AddTag(const QString &tagName) { return AddTag(std::make_unique<TXMLTag>(tagName)); }

TXMLTag *TXMLTag::InsertTag(int index, const QString &tagName)
{
    return InsertTag(index, std::make_unique<TXMLTag>(tagName));
}

TXMLTag *TXMLTag::AddTag(std::unique_ptr<TXMLTag> tag) { return InsertTag(Count(), std::move(tag)); }

// The central way in for single tags, where an index equal to Count() appends. A null tag or one
// that still has a parent is refused before anything changes, so a tag must come from ExtractTag,
// Clone or make_unique.
TXMLTag *TXMLTag::InsertTag(int index, std::unique_ptr<TXMLTag> tag)
{
    CheckIndex(index, Count());
    if (!tag || tag->parent)
        throw EXMLDocError(QStringLiteral("The tag already belongs to a tree"));
    tag->parent = this;
    // Kept because tag is null once it has been moved into the list.
    TXMLTag *raw = tag.get();
    items.insert(items.begin() + index, std::move(tag));
    return raw;
}

// The extracted pointer is dropped at once, which destroys the tag with its whole subtree.
void TXMLTag::DeleteTag(int index) { ExtractTag(index); }

// Hands ownership to the caller and clears the parent, without which InsertTag would refuse the
// tag later.
std::unique_ptr<TXMLTag> TXMLTag::ExtractTag(int index)
{
    CheckIndex(index, Count() - 1);
    std::unique_ptr<TXMLTag> tag = std::move(items[size_t(index)]);
    items.erase(items.begin() + index);
    tag->parent = nullptr;
    return tag;
}

// Leaves the list empty but the tags' parent pointers set, unlike ExtractTag. PutTags of this same
// tag takes them back; another tag's PutTags or InsertTag refuses them.
std::vector<std::unique_ptr<TXMLTag>> TXMLTag::TakeTags() { return std::exchange(items, {}); }

void TXMLTag::PutTags(std::vector<std::unique_ptr<TXMLTag>> tags)
{
    // All tags are checked before the first is linked, so a refusal leaves the present children as
    // they were.
    for (const auto &tag : tags)
        if (!tag || (tag->parent && tag->parent != this))
            throw EXMLDocError(QStringLiteral("The tag already belongs to a tree"));
    for (const auto &tag : tags)
        if (!tag->parent)
            tag->parent = this;
    if (items.empty())
        items = std::move(tags);
    else
        items.insert(items.end(), std::make_move_iterator(tags.begin()), std::make_move_iterator(tags.end()));
}

// Deep copy. The copy has no parent, and its children get theirs through AddTag.
std::unique_ptr<TXMLTag> TXMLTag::Clone() const
{
    auto copy = std::make_unique<TXMLTag>(name);
    copy->value = value;
    copy->params = params;
    for (const auto &t : items)
        copy->AddTag(t->Clone());
    return copy;
}

// Writes the value ahead of the child tags, wherever the text stood when read: "<a>x<b/>y</a>" is
// written as "<a>xy<b/></a>". A tag with neither value nor children becomes "<a/>".
void TXMLTag::WriteTo(QString &out) const
{
    out += u'<';
    out += name;
    for (int i = 0; i < params.Count(); ++i) {
        out += u' ';
        out += params.Name(i);
        out += u"=\"";
        Escape(out, params.Value(i), true);
        out += u'"';
    }
    if (value.isEmpty() && items.empty()) {
        out += u"/>";
        return;
    }
    out += u'>';
    Escape(out, value, false);
    for (const auto &t : items)
        t->WriteTo(out);
    out += u"</";
    out += name;
    out += u'>';
}

QString TXMLTag::XML() const
{
    QString out;
    WriteTo(out);
    return out;
}

TXMLTree::TXMLTree() = default;
TXMLTree::~TXMLTree() = default;

void TXMLTree::LoadFromBytes(const QByteArray &bytes)
{
    ClearTags();
    params.Clear();
    value.clear();
    TTreeBuilder builder;
    // No encoding is forced, so the parser detects it from the bytes.
    ParseXmlBuilding(bytes.constData(), bytes.size(), TXMLParseLimits(), nullptr, builder);
    if (builder.root)
        AddTag(std::move(builder.root));
}

void TXMLTree::LoadFromString(const QString &text)
{
    ClearTags();
    const QByteArray utf8 = text.toUtf8();
    TTreeBuilder builder;
    // UTF-8 is forced because the text has just been converted to it, whatever encoding its
    // declaration still names.
    ParseXmlBuilding(utf8.constData(), utf8.size(), TXMLParseLimits(), "UTF-8", builder);
    if (builder.root)
        AddTag(std::move(builder.root));
}

// Rows reach the sink during the parse, while this tree is still empty; the tree is filled
// afterwards from what libxml2 kept, in which a streamed list has its attributes but no children.
void TXMLTree::LoadStreamingRows(const QByteArray &utf8, const QString &listName, TXMLRowSink &sink)
{
    ClearTags();
    params.Clear();
    value.clear();
    struct Stream : TXMLRowStream
    {
        TXMLRowSink *sink = nullptr;
        bool Begin(xmlNode *list) override
        {
            // Shows the sink the document as read up to the list. It is destroyed on return, so
            // the sink must copy what it wants to keep; its answer decides whether the rows are
            // streamed or stay in the tree.
            TXMLTree head;
            const xmlNode *root = xmlDocGetRootElement(list->doc);
            Convert(root, head.AddTag(QualifiedName(root->name, root->ns)));
            return sink->TakeRows(head);
        }
        void Row(const TXMLRowAttribute *attributes, int count) override { sink->Row(attributes, count); }
    } stream;
    stream.sink = &sink;
    stream.ListName = listName.toUtf8();
    // The holder frees the libxml2 document even if Convert raises.
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(ParseXmlStreamingRows(utf8, TXMLParseLimits(), stream), xmlFreeDoc);
    if (const xmlNode *root = xmlDocGetRootElement(doc.get()))
        Convert(root, AddTag(QualifiedName(root->name, root->ns)));
}

// An empty tree gives the declaration alone.
QString TXMLTree::SaveToString() const
{
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>").arg(Encoding);
    for (const auto &t : items)
        out += t->XML();
    return out;
}

QByteArray TXMLTree::SaveToBytes() const { return SaveToString().toUtf8(); }
