#include "Platform/xml/XMLParser.h"

#include "Platform/xml/XMLAttributeScan.h"
#include "Platform/xml/XMLErrors.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <QString>

#include <climits>
#include <memory>

namespace {

struct ParseGuard
{
    const TXMLParseLimits *limits = nullptr;
    QString refusal; // set when a callback stopped the parser
};

ParseGuard *GuardOf(void *ctx)
{
    return static_cast<ParseGuard *>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
}

void Refuse(void *ctx, const QString &why)
{
    ParseGuard *guard = GuardOf(ctx);
    if (guard->refusal.isEmpty())
        guard->refusal = why;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

// Any DOCTYPE is refused before its declarations are read: that alone rules out entity expansion
// (billion laughs, external entities) and DTD loading.
void OnInternalSubset(void *ctx, const xmlChar *, const xmlChar *, const xmlChar *)
{
    Refuse(ctx, QStringLiteral("Document type declarations are not accepted"));
}

void OnEntityDecl(void *ctx, const xmlChar *, int, const xmlChar *, const xmlChar *, xmlChar *)
{
    Refuse(ctx, QStringLiteral("Entity declarations are not accepted"));
}

void OnStartElementNs(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *URI,
                      int nb_namespaces, const xmlChar **namespaces, int nb_attributes, int nb_defaulted,
                      const xmlChar **attributes)
{
    auto *ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    if (ctxt->nodeNr >= GuardOf(ctx)->limits->MaxDepth) {
        Refuse(ctx, QStringLiteral("Elements are nested deeper than %1 levels").arg(GuardOf(ctx)->limits->MaxDepth));
        return;
    }
    xmlSAX2StartElementNs(ctx, localname, prefix, URI, nb_namespaces, namespaces, nb_attributes, nb_defaulted,
                          attributes);
}

struct ContextDeleter
{
    void operator()(xmlParserCtxtPtr c) const { xmlFreeParserCtxt(c); }
};

} // namespace

_xmlDoc *ParseXmlSafely(const char *data, qint64 size, const TXMLParseLimits &limits, const char *forcedEncoding)
{
    static const bool initialised = [] {
        xmlInitParser();
        return true;
    }();
    Q_UNUSED(initialised);

    if (size < 0 || size > limits.MaxBytes)
        throw EDOMParseError(QStringLiteral("The XML text is larger than %1 bytes").arg(limits.MaxBytes));
    if (size > INT_MAX)
        throw EDOMParseError(QStringLiteral("The XML text is too large"));
    // Before the parser, whose duplicate check takes minutes on an element with 100,000 attributes.
    TXMLAttributeScan scan(limits.MaxAttributes);
    if (!scan.Feed(data, size_t(size)))
        throw EDOMParseError(QStringLiteral("An element has more than %1 attributes").arg(limits.MaxAttributes));

    std::unique_ptr<xmlParserCtxt, ContextDeleter> ctxt(xmlNewParserCtxt());
    if (!ctxt)
        throw EDOMParseError(QStringLiteral("Out of memory"));
    ParseGuard guard;
    guard.limits = &limits;
    ctxt->_private = &guard;
    ctxt->sax->internalSubset = OnInternalSubset;
    ctxt->sax->externalSubset = OnInternalSubset;
    ctxt->sax->entityDecl = OnEntityDecl;
    ctxt->sax->startElementNs = OnStartElementNs;

    // XML_PARSE_HUGE only lifts libxml2's 10 MB cap on one text node, which Base64 data packets exceed;
    // the DTD refusal, the depth guard and the byte cap above keep the parse bounded.
    const int options = XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOERROR | XML_PARSE_NOWARNING
                        | XML_PARSE_HUGE;
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt.get(), size ? data : "", int(size), nullptr, forcedEncoding, options);
    if (!guard.refusal.isEmpty()) {
        if (doc)
            xmlFreeDoc(doc);
        throw EDOMParseError(guard.refusal, ctxt->input ? ctxt->input->line : 0, 0);
    }
    if (!doc || !ctxt->wellFormed) {
        if (doc)
            xmlFreeDoc(doc);
        const xmlError *err = xmlCtxtGetLastError(ctxt.get());
        QString reason = err && err->message ? QString::fromUtf8(err->message).trimmed()
                                             : QStringLiteral("The text is not well-formed XML");
        throw EDOMParseError(reason, err ? err->line : 0, err ? err->int2 : 0);
    }
    if (doc->intSubset || doc->extSubset) { // never reached through the callbacks; kept as a last check
        xmlFreeDoc(doc);
        throw EDOMParseError(QStringLiteral("Document type declarations are not accepted"));
    }
    return doc;
}
