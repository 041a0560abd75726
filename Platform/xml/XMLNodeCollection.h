#pragma once

#include "Platform/xml/XMLNode.h"

// A list without a container element: its items are the parent's child elements that bear the item tag,
// in document order, mixed with the parent's other children. It holds nothing itself, so it always shows
// the parent's current children. Counting and indexing use the document's child index: a walk over all
// items by index is linear.
class TXMLNodeCollection
{
public:
    TXMLNodeCollection() = default;
    // itemTag must outlive the collection (the bindings pass literals).
    TXMLNodeCollection(const TXMLNode &parent, const char *itemTag);

    int Count() const;
    TXMLNode Node(int index) const;        // EListError outside 0..Count-1
    void Clear() const;                    // removes every item, no other child
    void Delete(int index) const;          // EListError outside 0..Count-1
    int Remove(const TXMLNode &item) const; // the item's former index, -1 when it is no item of this list
    TXMLNode AddNode() const;              // appended after all children of the parent
    // A new item before the parent's child node at nodeIndex (all child nodes count); ChildNodeCount appends.
    TXMLNode InsertNode(int nodeIndex) const;

    const TXMLNode &Parent() const { return parent; }
    const char *ItemTag() const { return itemTag; }

private:
    TXMLNode parent;
    const char *itemTag = "";
};

// Typed view of a collection whose items bind to Item (a TXMLNode subclass constructible from a node).
template <class Item>
class TXMLItemList : public TXMLNodeCollection
{
public:
    using TXMLNodeCollection::TXMLNodeCollection;
    Item Items(int index) const { return Item(Node(index)); }
    Item operator[](int index) const { return Items(index); }
    Item Add() const { return Item(AddNode()); }
    Item Insert(int nodeIndex) const { return Item(InsertNode(nodeIndex)); }
};
