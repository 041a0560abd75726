/*
 * Turns HTML text into a libxml2 tree, finds elements in it, reads and changes their attributes,
 * and writes an element back as HTML or as the lines a reader would see. Load builds the tree and
 * the object owns it; the element pointers handed out point into that tree, so a later Load or the
 * destructor makes them invalid. Before a load the lookups give nullptr or an empty list. Text is
 * UTF-8 inside the tree and is converted on the way in and out.
 */
#include "Platform/xml/HTMLDocument.h"

#include "Platform/xml/XMLErrors.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>

namespace {

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// Walks siblings by loop and children by recursion, so the result is in document order. A match is
// entered as well: for nested tables the outer one comes first, then the inner one.
void Collect(xmlNode *node, const char *tag, std::vector<xmlNode *> &out)
{
    for (xmlNode *n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (xmlStrcasecmp(n->name, X(tag)) == 0)
            out.push_back(n);
        Collect(n->children, tag, out);
    }
}

bool IsBlockTag(const xmlChar *name)
{
    for (const char *tag : {"p", "div", "li", "tr", "table", "ul", "ol", "h1", "h2", "h3", "h4", "h5", "h6",
                            "blockquote", "pre", "hr", "dl", "dt", "dd", "form", "center", "address"})
        if (xmlStrcasecmp(name, X(tag)) == 0)
            return true;
    return false;
}

// out and pendingBlank run through the whole recursion, so blanks collapse across element borders:
// "a " followed by a bold " b" gives "a b". A blank is only noted at first and written before the
// next visible character, which drops blanks at the start, at the end and after a line break.
void AppendVisibleText(xmlNode *node, QString &out, bool &pendingBlank)
{
    for (xmlNode *n = node; n; n = n->next) {
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            const QString text = QString::fromUtf8(reinterpret_cast<const char *>(n->content));
            for (const QChar c : text) {
                if (c.isSpace()) {
                    pendingBlank = true;
                    continue;
                }
                if (pendingBlank && !out.isEmpty() && !out.endsWith(QLatin1Char('\n')))
                    out += QLatin1Char(' ');
                pendingBlank = false;
                out += c;
            }
            continue;
        }
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (xmlStrcasecmp(n->name, X("script")) == 0 || xmlStrcasecmp(n->name, X("style")) == 0 ||
            xmlStrcasecmp(n->name, X("head")) == 0 || xmlStrcasecmp(n->name, X("title")) == 0)
            continue;
        if (xmlStrcasecmp(n->name, X("br")) == 0) {
            // Added without a look at what precedes, unlike the block breaks, so two br in a row
            // leave an empty line.
            out += QLatin1Char('\n');
            pendingBlank = false;
            continue;
        }
        const bool block = IsBlockTag(n->name);
        if (block && !out.isEmpty() && !out.endsWith(QLatin1Char('\n'))) {
            out += QLatin1Char('\n');
            pendingBlank = false;
        }
        AppendVisibleText(n->children, out, pendingBlank);
        // Tested again because an inner block may have ended the line already: a p closing
        // together with its div gives one break, not two.
        if (block && !out.isEmpty() && !out.endsWith(QLatin1Char('\n'))) {
            out += QLatin1Char('\n');
            pendingBlank = false;
        }
    }
}

} // namespace

THTMLDocument::THTMLDocument() = default;

THTMLDocument::~THTMLDocument()
{
    if (doc)
        xmlFreeDoc(doc);
}

void THTMLDocument::Load(const QString &html, qint64 maxBytes)
{
    const QByteArray bytes = html.toUtf8();
    // Checked before the old tree is freed: text over the cap leaves the previous document in
    // place, while a failed parse does not.
    if (bytes.size() > maxBytes)
        throw EDOMParseError(QStringLiteral("The HTML text is larger than %1 bytes.").arg(maxBytes));
    if (doc) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    // Errors of the markup are the browser's business: the parser mends them as it can, quietly.
    const int options = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;
    // UTF-8 is named because the bytes were converted just above, whatever charset the page's own
    // meta element declares.
    doc = htmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, "UTF-8", options);
    if (!doc || !xmlDocGetRootElement(doc))
        throw EDOMParseError(QStringLiteral("The HTML text gives no document."));
}

THTMLDocument::TElement THTMLDocument::Root() const { return doc ? xmlDocGetRootElement(doc) : nullptr; }

THTMLDocument::TElement THTMLDocument::Body() const
{
    const std::vector<TElement> bodies = ElementsByTagName("body");
    return bodies.empty() ? nullptr : bodies.front();
}

std::vector<THTMLDocument::TElement> THTMLDocument::ElementsByTagName(const char *tag) const
{
    std::vector<TElement> out;
    if (doc)
        Collect(xmlDocGetRootElement(doc), tag, out);
    return out;
}

QString THTMLDocument::Attribute(TElement element, const char *name)
{
    // Both ways of finding the value return a copy from libxml2's allocator, hence the one xmlFree
    // below.
    xmlChar *v = element ? xmlGetProp(element, X(name)) : nullptr;
    if (!v) {
        // Attribute names are stored as written; HTML ignores their case.
        for (xmlAttr *a = element ? element->properties : nullptr; a; a = a->next)
            if (xmlStrcasecmp(a->name, X(name)) == 0) {
                v = xmlNodeGetContent(reinterpret_cast<xmlNode *>(a));
                break;
            }
    }
    if (!v)
        return QString();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(v));
    xmlFree(v);
    return text;
}

void THTMLDocument::SetAttribute(TElement element, const char *name, const QString &value)
{
    if (!element)
        return;
    for (xmlAttr *a = element->properties; a; a = a->next)
        if (xmlStrcasecmp(a->name, X(name)) == 0 && xmlStrcmp(a->name, X(name)) != 0) {
            // Two spellings of one name, such as SRC and src, would otherwise stay side by side.
            // xmlRemoveProp frees a, so the loop has to end before it reads a->next.
            xmlRemoveProp(a);
            break;
        }
    xmlSetProp(element, X(name), X(value.toUtf8().constData()));
}

QString THTMLDocument::OuterHTML(TElement element) const
{
    if (!doc || !element)
        return QString();
    // Written in UTF-8, so that letters stay letters rather than character references; no added line breaks.
    xmlOutputBufferPtr out = xmlAllocOutputBuffer(nullptr);
    if (!out)
        throw EDOMParseError(QStringLiteral("No memory for the HTML text."));
    htmlNodeDumpFormatOutput(out, doc, element, "UTF-8", 0);
    xmlOutputBufferFlush(out);
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(xmlOutputBufferGetContent(out)),
                                           qsizetype(xmlOutputBufferGetSize(out)));
    xmlOutputBufferClose(out);
    return text;
}

QString THTMLDocument::InnerText(TElement element)
{
    if (!element)
        return QString();
    QString out;
    bool pendingBlank = false;
    // Begins at the children, so the element's own tag is not tested: a script element passed in
    // gives its text.
    AppendVisibleText(element->children, out, pendingBlank);
    while (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    // Line breaks in the source count as blanks, so each one left in out was put there for a br or
    // a block.
    return out.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}
