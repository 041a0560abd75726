#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <exception>
#include <string>
#include <string_view>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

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

// An element's text that a parse left in the parsed bytes instead of copying it into the tree: the element
// has no child node for it, and the document's data (TXMLDocData::KeepTexts) reads it from the bytes.
struct TXMLKeptText
{
    _xmlNode *element = nullptr;
    qsizetype offset = 0;
    qsizetype length = 0;
};

// The same over bytes read in place, where an element's text of at least keepFrom bytes that the bytes hold
// as it stands (no references, no line ends to normalise) and that is the element's only content is listed
// in kept instead of copied: a reply's Base64 data packet is then never copied inside the parser, and one of
// a megabyte or more is not even read by it, only checked to be plain text before. Bytes
// that do not end in their array's zero byte are parsed as ParseXmlSafely does, and nothing is kept.
_xmlDoc *ParseXmlKeepingTexts(const QByteArray &bytes, const TXMLParseLimits &limits, qsizetype keepFrom,
                              std::vector<TXMLKeptText> &kept);

// One attribute of a streamed row as UTF-8, references already replaced; valid only while Row runs.
struct TXMLRowAttribute
{
    const char *Name = nullptr;
    int NameSize = 0;
    const char *Value = nullptr;
    int ValueSize = 0;
};

// A parse that hands the child elements of one list element to the caller instead of the tree: a grid
// answer's rows then go straight into their table. The list is the first child of the document element
// named ListName (without prefix); Begin decides whether its children are streamed. A streamed list stays
// in the tree with its attributes and no content. Elements inside a row and the rows' own texts are left
// out. What Begin or Row raise stops the parse and is raised again once it ends.
class TXMLRowStream
{
public:
    virtual ~TXMLRowStream() = default;
    QByteArray ListName;
    // list: the element just made, in the document as read so far.
    virtual bool Begin(_xmlNode *list) = 0;
    virtual void Row(const TXMLRowAttribute *attributes, int count) = 0;
};

// As ParseXmlSafely over UTF-8 bytes (read in place), with the rows of stream's list streamed to it.
_xmlDoc *ParseXmlStreamingRows(const QByteArray &bytes, const TXMLParseLimits &limits, TXMLRowStream &stream);

// A parse whose elements go to a builder as they are read instead of into a libxml2 tree, so that a tree of
// the caller's own is made without the libxml2 one beside it. Texts arrive in pieces as read, references
// replaced and CDATA as text; comments and processing instructions are left out. Names come from the
// parse's dictionary: one address per name while the parse runs.
class TXMLElementBuilder
{
public:
    virtual ~TXMLElementBuilder() = default;
    // namespaces: (prefix or null, URI) pairs as declared; attributes: (local name, prefix or null, URI,
    // value, value end) for each, the value read through XmlAttributeValue.
    virtual void Start(const unsigned char *localName, const unsigned char *prefix, int namespaceCount,
                       const unsigned char **namespaces, int attributeCount, const unsigned char **attributes) = 0;
    virtual void End() = 0;
    virtual void Text(const char *utf8, int size) = 0;
};

// An attribute value of TXMLElementBuilder::Start as UTF-8: in place, or built in scratch where the parser
// left an ampersand as the reference "&#38;" (it replaces every other reference itself).
std::string_view XmlAttributeValue(const unsigned char *value, const unsigned char *end, std::string &scratch);

// As ParseXmlSafely over a copy of the bytes, with the elements going to builder. What builder raises stops
// the parse and is raised again.
void ParseXmlBuilding(const char *data, qint64 size, const TXMLParseLimits &limits, const char *forcedEncoding,
                      TXMLElementBuilder &builder);
