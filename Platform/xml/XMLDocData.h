#pragma once

#include <QByteArray>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct _xmlDoc;
struct _xmlNode;
struct TXMLKeptText;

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

    // Texts a parse left in its bytes (ParseXmlKeepingTexts), which this data now holds. An element with a
    // kept text has no child node; its text is read from the bytes until its content changes (it goes) or
    // the tree gains content beside it or is written out (it becomes a text node first).
    void KeepTexts(const QByteArray &bytes, const std::vector<TXMLKeptText> &texts);
    bool HasKeptTexts() const { return !kept.empty(); }
    // The element's kept text, valid until its content changes; null without one.
    const QByteArray *KeptText(_xmlNode *element) const;
    // The kept text of the element, or of every element at or below top, into the tree as a text node.
    void PlaceKeptText(_xmlNode *element);
    void PlaceKeptTextsBelow(_xmlNode *top);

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

    // Kept texts refer into keptBytes, which is held while any is left.
    void DropKept(_xmlNode *top); // the kept texts at or below top go
    std::unordered_map<_xmlNode *, QByteArray> kept;
    QByteArray keptBytes;
};
