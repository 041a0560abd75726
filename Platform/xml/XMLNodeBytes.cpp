#include "Platform/xml/XMLNodeBytes.h"

#include "Platform/xml/XMLDocData.h"
#include "Platform/xml/XMLErrors.h"

#include <libxml/tree.h>

#include <cstring>

QByteArray XmlTextBytes(const TXMLNode &node)
{
    if (node.IsNull())
        throw EXMLDocError(QStringLiteral("The XML node is not assigned"));
    xmlNodePtr c = node.Handle()->children;
    if (!c) {
        // A text the parse left in the reply's bytes is read there.
        const TXMLDocData &data = *node.DocData();
        if (const QByteArray *kept = data.HasKeptTexts() ? data.KeptText(node.Handle()) : nullptr)
            return *kept;
        return QByteArray("");
    }
    if (!c->next && (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)) {
        if (!c->content)
            return QByteArray("");
        const char *bytes = reinterpret_cast<const char *>(c->content);
        return QByteArray::fromRawData(bytes, qsizetype(std::strlen(bytes)));
    }
    if (node.DocData()->HasKeptTexts())
        node.DocData()->PlaceKeptTextsBelow(node.Handle());
    xmlChar *all = xmlNodeGetContent(node.Handle());
    QByteArray bytes = all ? QByteArray(reinterpret_cast<const char *>(all)) : QByteArray("");
    xmlFree(all);
    return bytes;
}

QByteArray XmlChildValueBytes(const TXMLNode &parent, const char *name)
{
    const TXMLNode c = parent.FindChild(name);
    if (!c)
        return QByteArray();
    QByteArray bytes = XmlTextBytes(c);
    return bytes.isEmpty() ? QByteArray() : bytes;
}
