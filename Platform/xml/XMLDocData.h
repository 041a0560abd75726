#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

// The libxml2 document behind a TXMLDocument, shared with every node handle taken from it: a reloaded
// document gets a new one, so handles taken before still see the old content safely.
//
// It also keeps an index of child elements by name for parents that are looked up often (lists of
// thousands of items, the Body beside them), so walking a list by index stays linear. All changes of
// the tree go through TXMLNode and TXMLNodeCollection, which keep the index true; code that changes the
// libxml2 tree directly calls InvalidateIndex.
class TXMLDocData
{
public:
    explicit TXMLDocData(_xmlDoc *doc);
    ~TXMLDocData();
    TXMLDocData(const TXMLDocData &) = delete;
    TXMLDocData &operator=(const TXMLDocData &) = delete;

    _xmlDoc *Doc() const { return doc; }

    // Element children of parent named name, in document order; the reference stays valid until the next
    // call or change of the tree.
    const std::vector<_xmlNode *> &ChildrenNamed(_xmlNode *parent, std::string_view name);
    // The first such child, or null. Small parents are scanned; large ones get an index.
    _xmlNode *FirstChildNamed(_xmlNode *parent, std::string_view name);

    // Notifications from the writers.
    void Appended(_xmlNode *parent, _xmlNode *child);   // child is now parent's last child
    void Inserted(_xmlNode *parent);                    // a child went somewhere in the middle
    void Removing(_xmlNode *node);                      // about to be unlinked and freed
    void RemovingAllNamed(_xmlNode *parent, std::string_view name);
    void ChildrenReplaced(_xmlNode *parent);            // about to lose all its children
    void InvalidateIndex();

private:
    struct NameHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    using ByName = std::unordered_map<std::string, std::vector<_xmlNode *>, NameHash, std::equal_to<>>;

    ByName &Build(_xmlNode *parent);
    void DropSubtreeEntries(_xmlNode *top);

    _xmlDoc *doc;
    std::unordered_map<_xmlNode *, ByName> index;
    std::vector<_xmlNode *> scratch;
};
