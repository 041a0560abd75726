#include "Platform/xml/XMLNodeCollection.h"

#include "Platform/xml/XMLDocData.h"
#include "Platform/xml/XMLErrors.h"

#include <libxml/tree.h>

#include <cstring>

TXMLNodeCollection::TXMLNodeCollection(const TXMLNode &parent, const char *itemTag)
    : parent(parent)
    , itemTag(itemTag)
{
    if (parent.IsNull())
        throw EXMLDocError(QStringLiteral("A list needs a parent element"));
}

int TXMLNodeCollection::Count() const
{
    return int(parent.DocData()->ChildrenNamed(parent.Handle(), itemTag).size());
}

TXMLNode TXMLNodeCollection::Node(int index) const
{
    const auto &items = parent.DocData()->ChildrenNamed(parent.Handle(), itemTag);
    if (index < 0 || index >= int(items.size()))
        RaiseListIndexError(index);
    return TXMLNode(parent.DocData(), items[size_t(index)]);
}

void TXMLNodeCollection::Clear() const
{
    TXMLDocData &doc = *parent.DocData();
    const std::vector<_xmlNode *> items = doc.ChildrenNamed(parent.Handle(), itemTag);
    doc.RemovingAllNamed(parent.Handle(), itemTag);
    for (_xmlNode *n : items) {
        xmlUnlinkNode(n);
        xmlFreeNode(n);
    }
}

void TXMLNodeCollection::Delete(int index) const { parent.RemoveChild(Node(index)); }

int TXMLNodeCollection::Remove(const TXMLNode &item) const
{
    if (item.IsNull() || item.DocData() != parent.DocData())
        return -1;
    const auto &items = parent.DocData()->ChildrenNamed(parent.Handle(), itemTag);
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == item.Handle()) {
            parent.RemoveChild(item);
            return int(i);
        }
    return -1;
}

TXMLNode TXMLNodeCollection::AddNode() const { return parent.AddChild(itemTag); }

TXMLNode TXMLNodeCollection::InsertNode(int nodeIndex) const { return parent.InsertChild(nodeIndex, itemTag); }
