/*
 * Holds a shared pointer to the current tree. Loads and CreateDocumentElement put a new tree in
 * its place rather than clear the old one, so node handles taken earlier keep theirs. Access goes
 * through Data, which creates an empty tree when there is none.
 */
#include "Platform/xml/XMLDocument.h"

#include "Platform/xml/XMLDocData.h"
#include "Platform/xml/XMLErrors.h"

#include <libxml/tree.h>

TXMLDocument::TXMLDocument() = default;
TXMLDocument::~TXMLDocument() = default;

void TXMLDocument::SetActive(bool active)
{
    if (!active)
        data.reset();
    else
        Data();
}

const std::shared_ptr<TXMLDocData> &TXMLDocument::Data()
{
    if (!data) {
        xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0"));
        if (!doc)
            throw EXMLDocError(QStringLiteral("Out of memory"));
        data = std::make_shared<TXMLDocData>(doc);
    }
    return data;
}

TXMLNode TXMLDocument::DocumentElement()
{
    xmlNodePtr root = xmlDocGetRootElement(Data()->Doc());
    return root ? TXMLNode(data, root) : TXMLNode();
}

TXMLNode TXMLDocument::CreateDocumentElement(const char *name)
{
    data.reset();
    xmlDocPtr doc = Data()->Doc();
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar *>(name), nullptr);
    if (!root)
        throw EXMLDocError(QStringLiteral("Out of memory"));
    xmlDocSetRootElement(doc, root);
    return TXMLNode(data, root);
}

void TXMLDocument::Load(const char *bytes, qint64 size, const char *encoding)
{
    // Before the parse, so that an exception from it leaves no content behind.
    data.reset();
    xmlDocPtr doc = ParseXmlSafely(bytes, size, limits, encoding);
    data = std::make_shared<TXMLDocData>(doc);
}

void TXMLDocument::LoadFromXML(const QString &text)
{
    // Counts UTF-16 units, each of which takes at least one byte of UTF-8 (a surrogate pair takes
    // four for two), so text refused here would be over the limit in bytes as well.
    if (qint64(text.size()) > limits.MaxBytes) { // before a conversion of that size
        data.reset();
        throw EDOMParseError(QStringLiteral("The XML text is larger than %1 bytes").arg(limits.MaxBytes));
    }
    const QByteArray utf8 = text.toUtf8();
    Load(utf8.constData(), utf8.size(), "UTF-8");
}

void TXMLDocument::LoadFromBytes(const QByteArray &bytes) { Load(bytes.constData(), bytes.size(), nullptr); }

QString TXMLDocument::XML()
{
    const TXMLNode root = DocumentElement();
    return root ? root.XML() : QString();
}
