#include "Client/documents/kPKI.h"

#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <openssl/evp.h>

#include <set>
#include <string>

namespace {

QByteArray DumpElement(xmlNode *element)
{
    QByteArray out;
    auto write = [](void *context, const char *buffer, int len) -> int {
        static_cast<QByteArray *>(context)->append(buffer, len);
        return len;
    };
    xmlSaveCtxtPtr save = xmlSaveToIO(write, nullptr, &out, "UTF-8", XML_SAVE_NO_DECL | XML_SAVE_AS_XML);
    if (!save)
        throw Exception(QStringLiteral("C14N algorithm failure. Out of memory"));
    xmlSaveTree(save, element);
    xmlSaveClose(save);
    return out;
}

void AppendEscapedAttribute(QByteArray &out, const xmlChar *value)
{
    for (const xmlChar *p = value; p && *p; ++p) {
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '"': out += "&quot;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += char(*p);
        }
    }
}

[[noreturn]] void RaiseC14NFailure()
{
    const xmlError *e = xmlGetLastError();
    if (e && e->message)
        throw Exception(QStringLiteral("C14N algorithm failure. ") + QString::fromLatin1(e->message).trimmed());
    throw Exception(QStringLiteral("C14N algorithm failure."));
}

} // namespace

// The declarations carried into an element's canonical form: every "xmlns" attribute of the context node
// and its ancestors, nearer ones first, a prefix the element declares itself or a nearer ancestor
// declared left as it is. They become attributes of the element's start tag before it is parsed again,
// so that the element's own prefixed names resolve in the fresh document.
QByteArray TkPKI::DeclareInheritedNamespaces(xmlNode *Context, xmlNode *Element)
{
    std::set<std::string> declared;
    for (xmlNs *ns = Element ? Element->nsDef : nullptr; ns; ns = ns->next)
        declared.insert(ns->prefix ? reinterpret_cast<const char *>(ns->prefix) : "");
    QByteArray out;
    for (xmlNode *n = Context; n && n->type == XML_ELEMENT_NODE; n = n->parent) {
        for (xmlNs *ns = n->nsDef; ns; ns = ns->next) {
            const std::string prefix = ns->prefix ? reinterpret_cast<const char *>(ns->prefix) : "";
            if (prefix == "xml" || !declared.insert(prefix).second)
                continue;
            // A default namespace undeclared on the way up leaves the element in no namespace.
            if (prefix.empty() && (!ns->href || !*ns->href))
                continue;
            out += prefix.empty() ? QByteArray(" xmlns=\"") : " xmlns:" + QByteArray(prefix.c_str()) + "=\"";
            AppendEscapedAttribute(out, ns->href);
            out += '"';
        }
    }
    return out;
}

QByteArray TkPKI::CanonicalOf(const QByteArray &xml, xmlNode *Element, xmlNode *Context)
{
    QByteArray text = xml;
    const QByteArray carried = DeclareInheritedNamespaces(Context, Element);
    if (!carried.isEmpty()) {
        // After "<" and the element's name, which the serialisation starts with.
        qsizetype at = 1;
        while (at < text.size() && text[at] != ' ' && text[at] != '>' && text[at] != '/' && text[at] != '\t'
               && text[at] != '\n' && text[at] != '\r')
            ++at;
        text.insert(at, carried);
    }
    xmlResetLastError();
    // Only our own serialisation of an element is parsed here; no entities or network.
    xmlDoc *doc = xmlReadMemory(text.constData(), int(text.size()), nullptr, "UTF-8",
                                XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc)
        RaiseC14NFailure();
    xmlChar *out = nullptr;
    const int n = xmlC14NDocDumpMemory(doc, nullptr, XML_C14N_1_0, nullptr, 0, &out);
    if (n < 0) {
        if (out)
            xmlFree(out);
        xmlFreeDoc(doc);
        RaiseC14NFailure();
    }
    QByteArray result(reinterpret_cast<const char *>(out), n);
    xmlFree(out);
    xmlFreeDoc(doc);
    return result;
}

namespace {

// The element's subtree (without the excluded one) as the node set of the canonical form, read in the
// document it lives in: no copy and no second parse of a document of many megabytes. The namespace
// declarations in scope at the element are rendered on it, as the carried declarations are.
struct TSubset
{
    xmlNode *apex;
    xmlNode *excluded;
};

int SubsetVisible(void *user, xmlNodePtr node, xmlNodePtr parent)
{
    const auto *set = static_cast<const TSubset *>(user);
    xmlNode *n = node;
    if (!n || n->type == XML_NAMESPACE_DECL || n->type == XML_ATTRIBUTE_NODE)
        n = parent;
    for (; n; n = n->parent) {
        if (n == set->excluded)
            return 0;
        if (n == set->apex)
            return 1;
    }
    return 0;
}

// Ancestors with xml: attributes would hand them down into a subset's canonical form; those elements
// take the carried-declarations form instead, which leaves them out.
bool AncestorsCarryXmlAttributes(xmlNode *element)
{
    for (xmlNode *n = element ? element->parent : nullptr; n && n->type == XML_ELEMENT_NODE; n = n->parent)
        for (xmlAttr *a = n->properties; a; a = a->next)
            if (a->ns && a->ns->prefix && qstrcmp(reinterpret_cast<const char *>(a->ns->prefix), "xml") == 0)
                return true;
    return false;
}

struct TC14NSink
{
    EVP_MD_CTX *md = nullptr; // hashing as it is written, or
    QByteArray *bytes = nullptr; // collecting
};

int SinkWrite(void *context, const char *buffer, int len)
{
    auto *sink = static_cast<TC14NSink *>(context);
    if (sink->md)
        EVP_DigestUpdate(sink->md, buffer, size_t(len));
    else
        sink->bytes->append(buffer, len);
    return len;
}

int SinkClose(void *) { return 0; }

void CanonicalSubset(xmlNode *apex, xmlNode *excluded, TC14NSink &sink)
{
    TSubset set{apex, excluded};
    xmlResetLastError();
    xmlOutputBufferPtr out = xmlOutputBufferCreateIO(SinkWrite, SinkClose, &sink, nullptr);
    if (!out)
        throw Exception(QStringLiteral("C14N algorithm failure. Out of memory"));
    const int n = xmlC14NExecute(apex->doc, SubsetVisible, &set, XML_C14N_1_0, nullptr, 0, out);
    const int closed = xmlOutputBufferClose(out);
    if (n < 0 || closed < 0)
        RaiseC14NFailure();
}

QString DigestText(const unsigned char *md, unsigned int n)
{
    return Base64EncodeText(QByteArray(reinterpret_cast<const char *>(md), int(n)));
}

} // namespace

QByteArray TkPKI::CanonicalBytes(xmlNode *Element, xmlNode *Context)
{
    if (AncestorsCarryXmlAttributes(Element) || (Context && Context != Element && Context != Element->parent))
        return CanonicalOf(DumpElement(Element), Element, Context);
    QByteArray bytes;
    TC14NSink sink;
    sink.bytes = &bytes;
    CanonicalSubset(Element, nullptr, sink);
    return bytes;
}

QString TkPKI::CanonicalDigest(xmlNode *Element, xmlNode *Context)
{
    return CanonicalDigestWithout(Element, nullptr, Context);
}

QString TkPKI::CanonicalDigestWithout(xmlNode *Element, xmlNode *Excluded, xmlNode *Context)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (!Excluded && (AncestorsCarryXmlAttributes(Element) || (Context && Context != Element && Context != Element->parent))) {
        const QByteArray bytes = CanonicalOf(DumpElement(Element), Element, Context);
        EVP_Digest(bytes.constData(), size_t(bytes.size()), md, &n, EVP_sha1(), nullptr);
        return DigestText(md, n);
    }
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
    TC14NSink sink;
    sink.md = ctx;
    try {
        CanonicalSubset(Element, Excluded, sink);
    } catch (...) {
        EVP_MD_CTX_free(ctx);
        throw;
    }
    EVP_DigestFinal_ex(ctx, md, &n);
    EVP_MD_CTX_free(ctx);
    return DigestText(md, n);
}
