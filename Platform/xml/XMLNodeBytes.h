#pragma once

#include "Platform/xml/XMLNode.h"

#include <QByteArray>

// An element's text in UTF-8, for readers of bytes (data packets travel as Base64 text of tens of
// megabytes). The usual single text node is not copied: the bytes then refer into the document and stay
// valid only until the element's content changes or the document goes.
QByteArray XmlTextBytes(const TXMLNode &node);
// The same of a child element, found as ChildValue finds it; null when absent or empty.
QByteArray XmlChildValueBytes(const TXMLNode &parent, const char *name);
