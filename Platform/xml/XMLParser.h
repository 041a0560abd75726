#pragma once

#include <QByteArray>
#include <QtGlobal>

struct _xmlDoc;

// Attributes one element may carry: a request element has a few dozen at most, the other documents
// fewer. libxml2's duplicate check is quadratic in them, so the cap keeps a parse quick.
constexpr int MaxXmlAttributes = 512;

// Limits of the safe parser. Documents come from servers, the clipboard and files, so every parse is
// bounded: no DTD of any kind, no entity but the five predefined ones, no network, a cap on the input,
// on the nesting depth and on the attributes of one element. Single text nodes may be large (data
// packets travel as Base64 text).
struct TXMLParseLimits
{
    qint64 MaxBytes = qint64(512) * 1024 * 1024;
    int MaxDepth = 256;
    int MaxAttributes = MaxXmlAttributes;
};

// Parses bytes into a new libxml2 document owned by the caller (xmlFreeDoc). forcedEncoding overrides the
// encoding the text declares (texts that were QStrings are always UTF-8); nullptr detects it. White space
// is kept as it stands; CDATA sections become text. Raises EDOMParseError.
_xmlDoc *ParseXmlSafely(const char *data, qint64 size, const TXMLParseLimits &limits,
                        const char *forcedEncoding = "UTF-8");
// The same over a byte array, read in place: the parser takes no copy of a reply of many megabytes.
_xmlDoc *ParseXmlSafely(const QByteArray &bytes, const TXMLParseLimits &limits, const char *forcedEncoding = "UTF-8");
