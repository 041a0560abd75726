/*
 * Owns a libxml2 tree and keeps two side tables keyed by node address: element children by name
 * for parents with many of them, and texts still lying in the parsed bytes. Lookups fill the first
 * table on demand, and the notifications correct the tables as the tree changes. The removing ones
 * must come before the nodes are unlinked, because they read names and climb parent links, and an
 * entry left behind could later match a new node at the same address. Lookups write to members
 * too, so one thread at a time may use an object.
 */
#include "Platform/xml/XMLDocData.h"

#include "Platform/xml/XMLErrors.h"
#include "Platform/xml/XMLParser.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cstring>

namespace {
// Parents with fewer element children are scanned; an index costs more than it saves there.
constexpr int ScanLimit = 32;

// Call it for elements only. "Item" against "Items" matches four characters, then fails at the
// terminator. Equality over the whole of name proves s long enough for that last read.
bool NameIs(const xmlNode *n, std::string_view name)
{
    const char *s = reinterpret_cast<const char *>(n->name);
    return std::strncmp(s, name.data(), name.size()) == 0 && s[name.size()] == '\0';
}
} // namespace

TXMLDocData::TXMLDocData(_xmlDoc *doc)
    : doc(doc)
{
}

TXMLDocData::~TXMLDocData()
{
    kept.clear();
    if (doc)
        xmlFreeDoc(doc);
}

TXMLDocData::ByName &TXMLDocData::Build(_xmlNode *parent)
{
    ByName &byName = index[parent];
    byName.clear();
    for (xmlNode *c = parent->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            byName[reinterpret_cast<const char *>(c->name)].push_back(c);
    return byName;
}

const std::vector<_xmlNode *> &TXMLDocData::ChildrenNamed(_xmlNode *parent, std::string_view name)
{
    static const std::vector<_xmlNode *> none;
    auto it = index.find(parent);
    if (it == index.end()) {
        // Small parents (most list items) get no entry: entries cost on every removal below them.
        scratch.clear();
        int seen = 0;
        // Stops at the 33rd element child: up to 32 the scan is complete and scratch is the
        // answer, beyond that scratch is partial and the index takes over.
        for (xmlNode *c = parent->children; c && seen <= ScanLimit; c = c->next) {
            if (c->type != XML_ELEMENT_NODE)
                continue;
            ++seen;
            if (NameIs(c, name))
                scratch.push_back(c);
        }
        if (seen <= ScanLimit)
            return scratch;
        ByName &byName = Build(parent);
        auto found = byName.find(name);
        return found != byName.end() ? found->second : none;
    }
    auto found = it->second.find(name);
    return found != it->second.end() ? found->second : none;
}

// A match among the first 33 element children returns at once and builds no index, however many
// children follow.
_xmlNode *TXMLDocData::FirstChildNamed(_xmlNode *parent, std::string_view name)
{
    auto it = index.find(parent);
    if (it == index.end()) {
        int seen = 0;
        for (xmlNode *c = parent->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE)
                continue;
            if (NameIs(c, name))
                return c;
            if (++seen > ScanLimit)
                break;
        }
        if (seen <= ScanLimit)
            return nullptr;
        ByName &byName = Build(parent);
        auto found = byName.find(name);
        return found != byName.end() && !found->second.empty() ? found->second.front() : nullptr;
    }
    auto found = it->second.find(name);
    // Removals empty a bucket without erasing it, so a found one may have no front.
    return found != it->second.end() && !found->second.empty() ? found->second.front() : nullptr;
}

// Pushing at the end keeps document order because child is the last one. A parent without an entry
// needs nothing: the next lookup scans it as it then is.
void TXMLDocData::Appended(_xmlNode *parent, _xmlNode *child)
{
    auto it = index.find(parent);
    if (it != index.end() && child->type == XML_ELEMENT_NODE)
        it->second[reinterpret_cast<const char *>(child->name)].push_back(child);
}

// The new child's place among those of its name is not known here, so the entry goes and a later
// lookup scans afresh.
void TXMLDocData::Inserted(_xmlNode *parent) { index.erase(parent); }

void TXMLDocData::DropSubtreeEntries(_xmlNode *top)
{
    // Entries are few (the parents that were indexed), so test each key's ancestry instead of walking the
    // whole subtree that goes away.
    for (auto it = index.begin(); it != index.end();) {
        bool inside = false;
        for (xmlNode *n = it->first; n; n = n->parent)
            if (n == top) {
                inside = true;
                break;
            }
        it = inside ? index.erase(it) : std::next(it);
    }
}

void TXMLDocData::Removing(_xmlNode *node)
{
    // Before the early return, as texts can be kept while the index is empty.
    DropKept(node);
    if (index.empty())
        return;
    if (node->parent && node->type == XML_ELEMENT_NODE) {
        auto it = index.find(node->parent);
        if (it != index.end()) {
            auto bucket = it->second.find(reinterpret_cast<const char *>(node->name));
            if (bucket != it->second.end()) {
                auto &v = bucket->second;
                v.erase(std::remove(v.begin(), v.end(), node), v.end());
            }
        }
    }
    DropSubtreeEntries(node);
}

// Clears the bucket in one step; Removing for each of n items would search the same bucket n
// times.
void TXMLDocData::RemovingAllNamed(_xmlNode *parent, std::string_view name)
{
    if (!kept.empty()) {
        for (xmlNode *c = parent->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE && NameIs(c, name))
                DropKept(c);
    }
    if (index.empty())
        return;
    auto it = index.find(parent);
    if (it != index.end()) {
        auto bucket = it->second.find(name);
        if (bucket != it->second.end())
            bucket->second.clear();
    }
    // Entries below the items themselves.
    for (auto e = index.begin(); e != index.end();) {
        bool inside = false;
        // Climbs from the key until n is a child of parent, then tests its name. The entry of
        // parent itself ends the loop at once and stays.
        for (xmlNode *n = e->first; n && n != parent; n = n->parent)
            if (n->parent == parent && n->type == XML_ELEMENT_NODE && NameIs(n, name)) {
                inside = true;
                break;
            }
        e = inside ? index.erase(e) : std::next(e);
    }
}

void TXMLDocData::ChildrenReplaced(_xmlNode *parent)
{
    // Includes a text kept for parent itself, which is content that goes too.
    DropKept(parent);
    if (index.empty())
        return;
    index.erase(parent);
    for (xmlNode *c = parent->children; c && !index.empty(); c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            DropSubtreeEntries(c);
}

void TXMLDocData::InvalidateIndex() { index.clear(); }

void TXMLDocData::KeepTexts(const QByteArray &bytes, const std::vector<TXMLKeptText> &texts)
{
    if (texts.empty())
        return;
    // Shares the buffer; the entries are views into it, not copies. Call this while no text is
    // kept, since replacing keptBytes would leave earlier views without their bytes.
    keptBytes = bytes;
    for (const TXMLKeptText &t : texts)
        kept[t.element] = QByteArray::fromRawData(keptBytes.constData() + t.offset, t.length);
}

const QByteArray *TXMLDocData::KeptText(_xmlNode *element) const
{
    const auto it = kept.find(element);
    return it == kept.end() ? nullptr : &it->second;
}

void TXMLDocData::PlaceKeptText(_xmlNode *element)
{
    const auto it = kept.find(element);
    if (it == kept.end())
        return;
    xmlNodePtr text = xmlNewDocTextLen(doc, reinterpret_cast<const xmlChar *>(it->second.constData()),
                                       int(it->second.size()));
    // Nothing has changed yet at this point, so after the exception the text is still kept.
    if (!text)
        throw EXMLDocError(QStringLiteral("Out of memory"));
    // The element has no children while its text is kept: the text node is its first and only one.
    xmlAddChild(element, text);
    // The text node has its own copy of the bytes, so the view can go.
    kept.erase(it);
    if (kept.empty())
        keptBytes = QByteArray();
}

void TXMLDocData::PlaceKeptTextsBelow(_xmlNode *top)
{
    // Collected first, because PlaceKeptText erases from kept and would break the loop over it.
    std::vector<_xmlNode *> below;
    for (const auto &[element, text] : kept)
        for (xmlNode *n = element; n; n = n->parent)
            if (n == top) {
                below.push_back(element);
                break;
            }
    for (_xmlNode *element : below)
        PlaceKeptText(element);
}

void TXMLDocData::DropKept(_xmlNode *top)
{
    if (kept.empty())
        return;
    // Kept texts are few (a reply's data packets): each one's ancestry is tested.
    for (auto it = kept.begin(); it != kept.end();) {
        bool inside = false;
        for (xmlNode *n = it->first; n; n = n->parent)
            if (n == top) {
                inside = true;
                break;
            }
        it = inside ? kept.erase(it) : std::next(it);
    }
    // The buffer is held for its views alone, so it goes with the last one.
    if (kept.empty())
        keptBytes = QByteArray();
}
