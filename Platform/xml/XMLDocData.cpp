#include "Platform/xml/XMLDocData.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cstring>

namespace {
// Parents with fewer element children are scanned; an index costs more than it saves there.
constexpr int ScanLimit = 32;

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
    return found != it->second.end() && !found->second.empty() ? found->second.front() : nullptr;
}

void TXMLDocData::Appended(_xmlNode *parent, _xmlNode *child)
{
    auto it = index.find(parent);
    if (it != index.end() && child->type == XML_ELEMENT_NODE)
        it->second[reinterpret_cast<const char *>(child->name)].push_back(child);
}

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

void TXMLDocData::RemovingAllNamed(_xmlNode *parent, std::string_view name)
{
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
    if (index.empty())
        return;
    index.erase(parent);
    for (xmlNode *c = parent->children; c && !index.empty(); c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            DropSubtreeEntries(c);
}

void TXMLDocData::InvalidateIndex() { index.clear(); }
