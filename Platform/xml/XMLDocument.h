#pragma once

#include "Platform/xml/XMLNode.h"
#include "Platform/xml/XMLParser.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The document object of the request document and the other bindings. Its owner keeps it for its whole
// life and reuses it; loading replaces the whole content (handles taken before keep the old content).
// White space in loaded text is kept; parsing is the safe parse of XMLParser.h.
class TXMLDocument
{
public:
    TXMLDocument();
    ~TXMLDocument();
    TXMLDocument(const TXMLDocument &) = delete;
    TXMLDocument &operator=(const TXMLDocument &) = delete;

    // An inactive document has no content; any access activates it as an empty document.
    bool Active() const { return data != nullptr; }
    void SetActive(bool active);

    // The root element, or a null node in an empty document.
    TXMLNode DocumentElement();
    // Replaces the content with a lone root element of that name.
    TXMLNode CreateDocumentElement(const char *name);

    // Replace the content with the parsed text. On a parse error the document is left empty and
    // EDOMParseError is raised.
    void LoadFromXML(const QString &text);
    void LoadFromBytes(const QByteArray &bytes); // encoding as the text declares (UTF-8 by default)

    // The root element's text without declaration; "" for an empty document.
    QString XML();

    TXMLParseLimits &ParseLimits() { return limits; }

    // The shared libxml2 document (created when inactive).
    const std::shared_ptr<TXMLDocData> &Data();

private:
    void Load(const char *bytes, qint64 size, const char *encoding);

    std::shared_ptr<TXMLDocData> data;
    TXMLParseLimits limits;
};
