#include "Platform/xml/XMLParser.h"

#include "Platform/xml/XMLAttributeScan.h"
#include "Platform/xml/XMLErrors.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A long text taken out of the bytes the parser reads: at is where it stood in those bytes (right after its
// element's start tag), from and length where it lies in the document's own bytes, shift the length of
// all the cuts up to and including this one.
struct TTextCut
{
    qsizetype at = 0;
    qsizetype from = 0;
    qsizetype length = 0;
    qsizetype shift = 0;
};

struct ParseGuard
{
    const TXMLParseLimits *limits = nullptr;
    QString refusal; // set when a callback stopped the parser
    // Texts left in the parsed bytes (ParseXmlKeepingTexts); null when every text goes into the tree.
    std::vector<TXMLKeptText> *kept = nullptr;
    const char *base = nullptr;
    qsizetype size = 0;
    const char *document = nullptr; // the document's own bytes, where kept texts lie
    qsizetype keepFrom = 0;
    // Long texts taken out of the bytes before the parse (CutLongTexts), in order; the one due next.
    const std::vector<struct TTextCut> *cuts = nullptr;
    size_t nextCut = 0;
    // A streamed list (ParseXmlStreamingRows): its rows go to the stream, not into the tree.
    TXMLRowStream *rows = nullptr;
    bool listSeen = false;
    xmlNodePtr list = nullptr; // while its rows stream
    int rowDepth = 0;          // elements open inside the list
    std::exception_ptr failure;
    std::string names, values; // qualified names and values with their references replaced
    // The elements' builder (ParseXmlBuilding): no libxml2 tree is made.
    TXMLElementBuilder *builder = nullptr;
    int depth = 0; // elements open while building
    std::vector<TXMLRowAttribute> row;
    std::vector<size_t> offsets;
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

void Fail(void *ctx)
{
    GuardOf(ctx)->failure = std::current_exception();
    Refuse(ctx, QStringLiteral("The reader of the document failed"));
}

// A text kept for the element that now gets more content goes into the tree first, so that the content
// stays in its order.
void PlaceKeptText(xmlParserCtxtPtr ctxt)
{
    ParseGuard *guard = GuardOf(ctxt);
    if (!guard->kept || guard->kept->empty() || guard->kept->back().element != ctxt->node)
        return;
    const TXMLKeptText text = guard->kept->back();
    guard->kept->pop_back();
    xmlNodePtr node = xmlNewDocTextLen(ctxt->myDoc, reinterpret_cast<const xmlChar *>(guard->document + text.offset),
                                       int(text.length));
    if (!node || !xmlAddChild(text.element, node)) {
        xmlFreeNode(node);
        Refuse(ctxt, QStringLiteral("Out of memory"));
        return;
    }
    // The parser's own record of the text node it grows belongs to another node: text that follows is
    // appended to this one as to a node it did not make.
    ctxt->nodelen = 0;
    ctxt->nodemem = 0;
}

// Where a place in the parsed bytes lies in the document's own bytes: behind the cuts before it.
qsizetype DocumentOffset(const ParseGuard &guard, qsizetype at)
{
    if (!guard.cuts)
        return at;
    const auto &cuts = *guard.cuts;
    const auto after = std::upper_bound(cuts.begin(), cuts.end(), at,
                                        [](qsizetype x, const TTextCut &cut) { return x < cut.at; });
    return after == cuts.begin() ? at : at + std::prev(after)->shift;
}

void OnCharacters(void *ctx, const xmlChar *ch, int len)
{
    auto *ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    ParseGuard *guard = GuardOf(ctx);
    if (guard->builder) {
        try {
            guard->builder->Text(reinterpret_cast<const char *>(ch), len);
        } catch (...) {
            Fail(ctx);
        }
        return;
    }
    if (guard->list)
        return;
    if (guard->kept && ctxt->node) {
        const char *at = reinterpret_cast<const char *>(ch);
        // The parser hands a long run of plain text over in one piece, as a pointer into the bytes.
        if (len >= guard->keepFrom && !ctxt->node->children && at >= guard->base &&
            at + len <= guard->base + guard->size &&
            (guard->kept->empty() || guard->kept->back().element != ctxt->node)) {
            guard->kept->push_back({ctxt->node, DocumentOffset(*guard, at - guard->base), len});
            return;
        }
        PlaceKeptText(ctxt);
    }
    xmlSAX2Characters(ctx, ch, len);
}

void OnComment(void *ctx, const xmlChar *value)
{
    if (GuardOf(ctx)->list || GuardOf(ctx)->builder)
        return;
    PlaceKeptText(static_cast<xmlParserCtxtPtr>(ctx));
    xmlSAX2Comment(ctx, value);
}

void OnProcessingInstruction(void *ctx, const xmlChar *target, const xmlChar *data)
{
    if (GuardOf(ctx)->list || GuardOf(ctx)->builder)
        return;
    PlaceKeptText(static_cast<xmlParserCtxtPtr>(ctx));
    xmlSAX2ProcessingInstruction(ctx, target, data);
}


} // namespace

std::string_view XmlAttributeValue(const unsigned char *value, const unsigned char *end, std::string &scratch)
{
    const std::string_view text(reinterpret_cast<const char *>(value), size_t(end - value));
    if (text.find('&') == std::string_view::npos)
        return text;
    const size_t from = scratch.size();
    for (size_t at = 0;;) {
        const size_t amp = text.find("&#38;", at);
        scratch.append(text.substr(at, amp == std::string_view::npos ? std::string_view::npos : amp - at));
        if (amp == std::string_view::npos)
            break;
        scratch.push_back('&');
        at = amp + 5;
    }
    return std::string_view(scratch).substr(from);
}

namespace {

// A row's attributes to the stream. The parser leaves an ampersand in an attribute value as the character
// reference "&#38;" (it replaces every other reference itself), so that is the one replaced here.
void StreamRow(void *ctx, int count, const xmlChar **attributes)
{
    ParseGuard *guard = GuardOf(ctx);
    guard->names.clear();
    guard->values.clear();
    // Texts built here are first noted by their offset (flag set), and placed once the buffers stop growing.
    constexpr size_t own = size_t(1) << 63;
    guard->offsets.resize(size_t(count) * 2);
    guard->row.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        TXMLRowAttribute &out = guard->row[size_t(i)];
        const char *local = reinterpret_cast<const char *>(attributes[5 * i]);
        const char *prefix = reinterpret_cast<const char *>(attributes[5 * i + 1]);
        guard->offsets[size_t(2 * i)] = 0;
        if (prefix) {
            guard->offsets[size_t(2 * i)] = own | guard->names.size();
            guard->names.append(prefix).append(1, ':').append(local);
            out.NameSize = int(guard->names.size() - (guard->offsets[size_t(2 * i)] & ~own));
        } else {
            out.Name = local;
            out.NameSize = int(std::strlen(local));
        }
        const size_t from = guard->values.size();
        const std::string_view value = XmlAttributeValue(attributes[5 * i + 3], attributes[5 * i + 4], guard->values);
        guard->offsets[size_t(2 * i + 1)] = guard->values.size() != from ? own | from : 0;
        out.Value = value.data();
        out.ValueSize = int(value.size());
    }
    for (int i = 0; i < count; ++i) {
        TXMLRowAttribute &out = guard->row[size_t(i)];
        if (const size_t o = guard->offsets[size_t(2 * i)]; o & own)
            out.Name = guard->names.data() + (o & ~own);
        if (const size_t o = guard->offsets[size_t(2 * i + 1)]; o & own)
            out.Value = guard->values.data() + (o & ~own);
    }
    guard->rows->Row(guard->row.data(), count);
}

void OnStartElementNs(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *URI,
                      int nb_namespaces, const xmlChar **namespaces, int nb_attributes, int nb_defaulted,
                      const xmlChar **attributes)
{
    auto *ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    ParseGuard *guard = GuardOf(ctx);
    if (guard->builder) {
        if (guard->depth >= guard->limits->MaxDepth) {
            Refuse(ctx, QStringLiteral("Elements are nested deeper than %1 levels").arg(guard->limits->MaxDepth));
            return;
        }
        ++guard->depth;
        try {
            guard->builder->Start(localname, prefix, nb_namespaces, namespaces, nb_attributes, attributes);
        } catch (...) {
            Fail(ctx);
        }
        return;
    }
    if (ctxt->nodeNr + guard->rowDepth >= guard->limits->MaxDepth) {
        Refuse(ctx, QStringLiteral("Elements are nested deeper than %1 levels").arg(guard->limits->MaxDepth));
        return;
    }
    if (guard->list) {
        if (guard->rowDepth++ == 0) {
            try {
                StreamRow(ctx, nb_attributes, attributes);
            } catch (...) {
                Fail(ctx);
            }
        }
        return;
    }
    PlaceKeptText(ctxt);
    xmlSAX2StartElementNs(ctx, localname, prefix, URI, nb_namespaces, namespaces, nb_attributes, nb_defaulted,
                          attributes);
    // The parser stands on the start tag's ">": a cut right behind it was this element's whole text.
    if (guard->cuts && guard->nextCut < guard->cuts->size() && ctxt->node && ctxt->input &&
        *ctxt->input->cur == '>') {
        const TTextCut &cut = (*guard->cuts)[guard->nextCut];
        if (ctxt->input->cur + 1 - reinterpret_cast<const xmlChar *>(guard->base) == cut.at) {
            guard->kept->push_back({ctxt->node, cut.from, cut.length});
            ++guard->nextCut;
        }
    }
    if (guard->rows && !guard->listSeen && ctxt->nodeNr == 2 && !prefix && ctxt->node &&
        guard->rows->ListName == reinterpret_cast<const char *>(localname)) {
        guard->listSeen = true;
        try {
            if (guard->rows->Begin(ctxt->node))
                guard->list = ctxt->node;
        } catch (...) {
            Fail(ctx);
        }
    }
}

void OnEndElementNs(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *URI)
{
    ParseGuard *guard = GuardOf(ctx);
    if (guard->builder) {
        --guard->depth;
        try {
            guard->builder->End();
        } catch (...) {
            Fail(ctx);
        }
        return;
    }
    if (guard->list) {
        if (guard->rowDepth > 0) {
            --guard->rowDepth;
            return;
        }
        guard->list = nullptr;
    }
    xmlSAX2EndElementNs(ctx, localname, prefix, URI);
}

struct ContextDeleter
{
    void operator()(xmlParserCtxtPtr c) const { xmlFreeParserCtxt(c); }
};

// Whether the parser would read these bytes as UTF-8 by itself: no byte-order mark of another encoding,
// and a declaration that names UTF-8 or none.
bool ReadsAsUtf8(const char *data, qint64 size)
{
    std::string_view text(data, size_t(size));
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    if (text.empty() || text.front() != '<')
        return false;
    if (text.substr(0, 5) != "<?xml")
        return true;
    const std::string_view declaration = text.substr(0, text.find("?>", 5));
    if (declaration.size() > 512)
        return false;
    const size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return true;
    const size_t open = declaration.find_first_of("\"'", at);
    if (open == std::string_view::npos)
        return false;
    const size_t close = declaration.find(declaration[open], open + 1);
    if (close == std::string_view::npos)
        return false;
    const std::string_view name = declaration.substr(open + 1, close - open - 1);
    return qstrnicmp(name.data(), qsizetype(name.size()), "UTF-8", 5) == 0 ||
           qstrnicmp(name.data(), qsizetype(name.size()), "UTF8", 4) == 0;
}

// in place: data ends in a zero byte that stays while the parse runs (a byte array's), and is read without a copy.
_xmlDoc *Parse(const char *data, qint64 size, const TXMLParseLimits &limits, const char *forcedEncoding, bool inPlace,
               std::vector<TXMLKeptText> *kept = nullptr, qsizetype keepFrom = 0, TXMLRowStream *rows = nullptr,
               TXMLElementBuilder *builder = nullptr, const std::vector<TTextCut> *cuts = nullptr,
               const char *document = nullptr, size_t *attached = nullptr)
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
    if (rows || builder) {
        guard.rows = rows;
        guard.builder = builder;
        ctxt->sax->endElementNs = OnEndElementNs;
        ctxt->sax->characters = OnCharacters;
        ctxt->sax->ignorableWhitespace = OnCharacters;
        ctxt->sax->comment = OnComment;
        ctxt->sax->processingInstruction = OnProcessingInstruction;
    }

    // XML_PARSE_HUGE only lifts libxml2's 10 MB cap on one text node, which Base64 data packets exceed;
    // the DTD refusal, the depth guard and the byte cap above keep the parse bounded.
    const int options = XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOERROR | XML_PARSE_NOWARNING
                        | XML_PARSE_HUGE;
    // UTF-8 forced on a text that reads as UTF-8 anyway: without the converter, which copies the whole text.
    if (forcedEncoding && qstricmp(forcedEncoding, "UTF-8") == 0 && ReadsAsUtf8(data, size))
        forcedEncoding = nullptr;
    xmlDocPtr doc = nullptr;
    // As xmlCtxtReadMemory, over an input that reads the bytes where they are. A string input is used rather
    // than a static buffer, whose shrinking misplaces the read position near a document's end; it reads up
    // to the first zero byte, so bytes that hold one are parsed as a copy.
    xmlParserInputPtr stream = nullptr;
    if (inPlace && !forcedEncoding && size > 0) {
        stream = xmlNewStringInputStream(ctxt.get(), reinterpret_cast<const xmlChar *>(data));
        if (stream && stream->end - stream->base != size) {
            xmlFreeInputStream(stream);
            stream = nullptr;
        }
    }
    if (stream) {
        xmlCtxtUseOptions(ctxt.get(), options);
        if (kept) {
            guard.kept = kept;
            guard.base = data;
            guard.size = qsizetype(size);
            guard.keepFrom = qMax<qsizetype>(1, keepFrom);
            guard.document = document ? document : data;
            guard.cuts = cuts;
            // Both, as the parser tells blanks apart only when the two differ.
            ctxt->sax->characters = OnCharacters;
            ctxt->sax->ignorableWhitespace = OnCharacters;
            ctxt->sax->comment = OnComment;
            ctxt->sax->processingInstruction = OnProcessingInstruction;
        }
        inputPush(ctxt.get(), stream);
        xmlParseDocument(ctxt.get());
        doc = ctxt->myDoc;
        ctxt->myDoc = nullptr;
    } else {
        doc = xmlCtxtReadMemory(ctxt.get(), size ? data : "", int(size), nullptr, forcedEncoding, options);
    }
    if (!guard.refusal.isEmpty() || !doc || !ctxt->wellFormed) {
        if (kept)
            kept->clear();
    }
    if (!guard.refusal.isEmpty()) {
        if (doc)
            xmlFreeDoc(doc);
        if (guard.failure)
            std::rethrow_exception(guard.failure);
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
    if (attached)
        *attached = guard.nextCut;
    return doc;
}

} // namespace

_xmlDoc *ParseXmlSafely(const char *data, qint64 size, const TXMLParseLimits &limits, const char *forcedEncoding)
{
    return Parse(data, size, limits, forcedEncoding, false);
}

namespace {

// Only bytes the array allocated itself end in its zero byte (raw data it merely refers to may not).
bool EndsInZero(const QByteArray &bytes) { return bytes.capacity() >= bytes.size() && bytes.capacity() > 0; }

} // namespace

_xmlDoc *ParseXmlSafely(const QByteArray &bytes, const TXMLParseLimits &limits, const char *forcedEncoding)
{
    return Parse(bytes.constData(), bytes.size(), limits, forcedEncoding, EndsInZero(bytes));
}

namespace {

// Texts shorter than this go through the parser as they are: the scan for long ones pays off only on
// data packets of Base64.
constexpr qsizetype kCutFrom = 1024 * 1024;

// Whether a text holds only characters the parser takes as they stand: printable ASCII, tabs and line
// feeds, without references ("&") or the "]" that could close a CDATA section (nothing to normalise,
// nothing XML refuses). Sixteen bytes at a time, in the compiler's vector types: the text is tens of
// megabytes.
bool IsPlainText(const char *text, qsizetype size)
{
    using TBytes = unsigned char __attribute__((vector_size(16)));
    const auto good = [](TBytes c) {
        return (TBytes(TBytes(c - 0x20) < 0x60) & TBytes(c != '&') & TBytes(c != ']')) | TBytes(c == '\n') |
               TBytes(c == '\t');
    };
    TBytes bad{};
    qsizetype i = 0;
    for (; i + 16 <= size; i += 16) {
        TBytes c;
        std::memcpy(&c, text + i, sizeof c);
        bad |= ~good(c);
        // Now and then, so that a text with a foreign character early on is not read to its end.
        if ((i & 0xFFFF) == 0) {
            unsigned long long lanes[2];
            std::memcpy(lanes, &bad, sizeof lanes);
            if (lanes[0] | lanes[1])
                return false;
        }
    }
    TBytes c{};
    for (qsizetype k = 0; k < 16; ++k)
        c[k] = i + k < size ? static_cast<unsigned char>(text[i + k]) : 'A';
    bad |= ~good(c);
    unsigned long long lanes[2];
    std::memcpy(lanes, &bad, sizeof lanes);
    return (lanes[0] | lanes[1]) == 0;
}

// The bytes without the long plain texts that stand alone between a ">" and a "</", each listed in cuts;
// empty cuts when there is none. The parser then never scans the tens of megabytes of a data packet
// character by character: the texts are kept where they lie.
QByteArray CutLongTexts(const char *data, qsizetype size, qsizetype cutFrom, std::vector<TTextCut> &cuts)
{
    cuts.clear();
    const char *const end = data + size;
    const char *previous = nullptr; // the last "<" seen
    for (const char *p = data; p < end;) {
        const auto *lt = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
        if (!lt)
            break;
        if (previous && lt - previous > cutFrom && lt + 1 < end && lt[1] == '/') {
            const auto *gt = static_cast<const char *>(std::memchr(previous, '>', size_t(lt - previous)));
            const char *text = gt ? gt + 1 : lt;
            if (lt - text >= cutFrom && IsPlainText(text, lt - text))
                cuts.push_back({0, text - data, lt - text, 0});
        }
        previous = lt;
        p = lt + 1;
    }
    if (cuts.empty())
        return QByteArray();
    qsizetype removed = 0;
    for (const TTextCut &cut : cuts)
        removed += cut.length;
    QByteArray rest;
    rest.reserve(size - removed);
    qsizetype from = 0;
    removed = 0;
    for (TTextCut &cut : cuts) {
        rest.append(data + from, cut.from - from);
        cut.at = rest.size();
        removed += cut.length;
        cut.shift = removed;
        from = cut.from + cut.length;
    }
    rest.append(data + from, size - from);
    return rest;
}

} // namespace

_xmlDoc *ParseXmlKeepingTexts(const QByteArray &bytes, const TXMLParseLimits &limits, qsizetype keepFrom,
                              std::vector<TXMLKeptText> &kept)
{
    kept.clear();
    if (EndsInZero(bytes) && bytes.size() <= limits.MaxBytes) {
        std::vector<TTextCut> cuts;
        const QByteArray rest = CutLongTexts(bytes.constData(), bytes.size(), qMax(keepFrom, kCutFrom), cuts);
        if (!cuts.empty()) {
            // Every cut must turn out to be an element's whole text; anything else (a ">" inside a comment,
            // a parse that fails) is parsed again from the document's own bytes, for its true tree or error.
            try {
                size_t attached = 0;
                xmlDocPtr doc = Parse(rest.constData(), rest.size(), limits, "UTF-8", true, &kept, keepFrom, nullptr,
                                      nullptr, &cuts, bytes.constData(), &attached);
                if (attached == cuts.size())
                    return doc;
                xmlFreeDoc(doc);
            } catch (const EDOMParseError &) {
            }
            kept.clear();
        }
    }
    return Parse(bytes.constData(), bytes.size(), limits, "UTF-8", EndsInZero(bytes), &kept, keepFrom);
}

_xmlDoc *ParseXmlStreamingRows(const QByteArray &bytes, const TXMLParseLimits &limits, TXMLRowStream &stream)
{
    return Parse(bytes.constData(), bytes.size(), limits, "UTF-8", EndsInZero(bytes), nullptr, 0, &stream);
}

void ParseXmlBuilding(const char *data, qint64 size, const TXMLParseLimits &limits, const char *forcedEncoding,
                      TXMLElementBuilder &builder)
{
    xmlFreeDoc(Parse(data, size, limits, forcedEncoding, false, nullptr, 0, nullptr, &builder));
}
