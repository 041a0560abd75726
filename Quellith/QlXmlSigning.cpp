/*
 * Signs XML documents with an X.509 certificate and its RSA key through xmlsec, and checks the
 * signatures in documents given to it. Both signing functions parse the text, build a signature
 * template in the tree, register the Id attributes, let xmlsec fill in digests and signature, and
 * write the tree out. Checking first compares the form of the signatures with fixed lists of
 * algorithms and notes what they cover, and only then does the cryptography. StartXmlSec has to
 * run before other xmlsec calls; it also clears the error text kept per thread.
 */
#include "Quellith/QlXmlSigning.h"

#include "Quellith/QlCom.h"

#include "Platform/xml/XMLErrors.h"
#include "Platform/xml/XMLParser.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QUuid>

#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/openssl/x509.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <QSet>

#include <memory>
#include <mutex>

namespace {

const char *const kDsigNs = "http://www.w3.org/2000/09/xmldsig#";
const char *const kXadesNs = "http://uri.etsi.org/01903/v1.1.1#";
// Marks the second reference of QlSignXmlWithProperties as the one to the signed properties. It is
// a type name of its own, without the version part of the namespace above.
const char *const kSignedPropertiesType = "http://uri.etsi.org/01903#SignedProperties";

// One text per thread, so that signings running side by side do not mix their messages.
thread_local QString xmlSecLastError;

// Called by xmlsec for each error it reports. Builds "reason (subject): message" and leaves out
// the parts that are empty.
void CollectXmlSecError(const char *, int, const char *func, const char *errorObject, const char *errorSubject,
                        int reason, const char *msg)
{
    Q_UNUSED(func)
    Q_UNUSED(errorObject)
    QString text = QString::fromUtf8(xmlSecErrorsGetMsg(reason));
    if (errorSubject && *errorSubject)
        text += QStringLiteral(" (") + QString::fromUtf8(errorSubject) + QLatin1Char(')');
    if (msg && *msg)
        text += QStringLiteral(": ") + QString::fromUtf8(msg);
    // The first reason is the cause; the later ones are the callers giving up.
    if (xmlSecLastError.isEmpty())
        xmlSecLastError = text;
}

// Starts the library once per process. A failed start is remembered, so later calls throw as well
// instead of trying again.
void StartXmlSec()
{
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        // Set before the start, so that errors of the start already come here and not to the
        // library's own output.
        xmlSecErrorsSetCallback(CollectXmlSecError);
        started = xmlSecInit() >= 0 && xmlSecCheckVersion() == 1 && xmlSecCryptoAppInit(nullptr) >= 0
                  && xmlSecCryptoInit() >= 0;
    });
    if (!started)
        throw EQlFailure(QStringLiteral("The XML signature library could not be started."));
    // Leftovers of an earlier operation on this thread would otherwise count as the first reason
    // and hide the new one.
    xmlSecLastError.clear();
}

// Takes the collected reason, or the fallback when xmlsec reported none, and clears it so that it
// is reported once.
QString XmlSecError(const QString &fallback)
{
    const QString text = xmlSecLastError.isEmpty() ? fallback : xmlSecLastError;
    xmlSecLastError.clear();
    return text;
}

// libxml2 and xmlsec take unsigned characters; the bytes are the same and nothing is copied.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

struct XmlDocFree
{
    void operator()(xmlDoc *d) const { xmlFreeDoc(d); }
};
using TXmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;

// Destroying the context also destroys the key put into its signKey, so Sign does not release the
// key itself.
struct DSigCtxFree
{
    void operator()(xmlSecDSigCtx *c) const { xmlSecDSigCtxDestroy(c); }
};
struct KeysMngrFree
{
    void operator()(xmlSecKeysMngr *m) const { xmlSecKeysMngrDestroy(m); }
};

// Parse failures become EQlFailure with the caller's prefix before the message. With utf8Text the
// encoding is handed to the parser as UTF-8, otherwise none is given.
TXmlDocPtr ParseDocument(const QByteArray &xml, const QString &prefix, bool utf8Text)
{
    try {
        return TXmlDocPtr(ParseXmlSafely(xml, TXMLParseLimits(), utf8Text ? "UTF-8" : nullptr));
    } catch (const Exception &e) {
        throw EQlFailure(prefix + e.Message());
    }
}

// Every attribute "Id" becomes an XML id, so that a reference "#x" finds its element.
void RegisterIds(xmlDoc *doc, xmlNode *node)
{
    for (xmlNode *n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        for (xmlAttr *a = n->properties; a; a = a->next) {
            // Just a plain "Id" counts: "ID", "id" and a prefixed attribute are passed over, the
            // same rule as in ElementWithId and RefuseRepeatedIds.
            if (a->ns || xmlStrcmp(a->name, X("Id")) != 0)
                continue;
            xmlChar *value = xmlNodeListGetString(doc, a->children, 1);
            // An id the document already knows is not added again, so the first element keeps it.
            if (value && !xmlGetID(doc, value))
                xmlAddID(nullptr, doc, value, a);
            xmlFree(value);
        }
        RegisterIds(doc, n->children);
    }
}

// Walks the tree in document order and compares the attribute itself, so it works before
// RegisterIds has run. The node's following siblings are searched too, not just its descendants.
xmlNode *ElementWithId(xmlNode *node, const QByteArray &id)
{
    for (xmlNode *n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        xmlChar *value = xmlGetNoNsProp(n, X("Id"));
        const bool match = value && id == reinterpret_cast<const char *>(value);
        xmlFree(value);
        if (match)
            return n;
        if (xmlNode *found = ElementWithId(n->children, id))
            return found;
    }
    return nullptr;
}

// Gives the first element of the result, passing over text and attribute nodes, or null when the
// path fails or finds no element. No namespace prefixes are registered, so a path to a namespaced
// element has to use a test such as local-name().
xmlNode *NodeAtXPath(xmlDoc *doc, const QString &path)
{
    std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContext *)> ctx(xmlXPathNewContext(doc), xmlXPathFreeContext);
    if (!ctx)
        return nullptr;
    const QByteArray p = path.toUtf8();
    std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObject *)> result(xmlXPathEvalExpression(X(p.constData()), ctx.get()),
                                                                        xmlXPathFreeObject);
    if (!result || result->type != XPATH_NODESET || !result->nodesetval)
        return nullptr;
    for (int i = 0; i < result->nodesetval->nodeNr; ++i)
        if (result->nodesetval->nodeTab[i]->type == XML_ELEMENT_NODE)
            return result->nodesetval->nodeTab[i];
    return nullptr;
}

// Writes the tree as UTF-8 whatever encoding came in. No formatting option is set: new indentation
// would change the signed content and break the digests.
QByteArray SaveDocument(xmlDoc *doc, bool dropDeclaration)
{
    xmlBuffer *buffer = xmlBufferCreate();
    if (!buffer)
        throw EQlFailure(QStringLiteral("The signed document could not be written."));
    xmlSaveCtxt *save = xmlSaveToBuffer(buffer, "UTF-8", dropDeclaration ? XML_SAVE_NO_DECL : 0);
    if (!save) {
        xmlBufferFree(buffer);
        throw EQlFailure(QStringLiteral("The signed document could not be written."));
    }
    xmlSaveDoc(save, doc);
    // Closing flushes the writer; the buffer is complete only after it.
    xmlSaveClose(save);
    QByteArray bytes(reinterpret_cast<const char *>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    // The writer ends with a line feed the document did not have.
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    return bytes;
}

// The signing key with its certificate, for the key information.
xmlSecKeyPtr SigningKey(X509 *cert, EVP_PKEY *pkey)
{
    // Both parts are required: the key signs and the certificate goes into the key information.
    if (!cert || !pkey)
        throw EQlFailure(QStringLiteral("Private key not found in certificate!"));
    // The adopting call takes over one reference. The extra one lets the caller's key live on when
    // the xmlsec key is destroyed; if the adoption fails, it is given back below.
    EVP_PKEY_up_ref(pkey);
    xmlSecKeyDataPtr value = xmlSecOpenSSLEvpKeyAdopt(pkey);
    if (!value) {
        EVP_PKEY_free(pkey);
        throw EQlFailure(XmlSecError(QStringLiteral("The signing key cannot be used.")));
    }
    xmlSecKeyPtr key = xmlSecKeyCreate();
    if (!key || xmlSecKeySetValue(key, value) < 0) {
        // The value does not belong to the key until xmlSecKeySetValue succeeds, so both are
        // released separately here. After that, destroying the key is enough.
        xmlSecKeyDataDestroy(value);
        if (key)
            xmlSecKeyDestroy(key);
        throw EQlFailure(XmlSecError(QStringLiteral("The signing key cannot be used.")));
    }
    xmlSecKeyDataPtr x509 = xmlSecKeyEnsureData(key, xmlSecOpenSSLKeyDataX509Id);
    // Two copies, because each of the two adopting calls below takes ownership of its own: one as
    // the certificate of the key, one for the certificate list. The caller's certificate stays
    // untouched.
    X509 *keyCert = X509_dup(cert);
    X509 *listCert = X509_dup(cert);
    if (!x509 || xmlSecOpenSSLKeyDataX509AdoptKeyCert(x509, keyCert) < 0) {
        // Neither copy has been taken over at this point. In the next failure branch the first one
        // belongs to the key data already, and just the second is freed by hand.
        X509_free(keyCert);
        X509_free(listCert);
        xmlSecKeyDestroy(key);
        throw EQlFailure(XmlSecError(QStringLiteral("The certificate cannot be used.")));
    }
    if (xmlSecOpenSSLKeyDataX509AdoptCert(x509, listCert) < 0) {
        X509_free(listCert);
        xmlSecKeyDestroy(key);
        throw EQlFailure(XmlSecError(QStringLiteral("The certificate cannot be used.")));
    }
    return key;
}

// Fills the digests and the signature value into the template. The signature must already stand at
// its final place in the tree, and the ids must be registered, or a "#x" reference finds nothing.
void Sign(xmlNode *signature, X509 *cert, EVP_PKEY *pkey)
{
    std::unique_ptr<xmlSecDSigCtx, DSigCtxFree> ctx(xmlSecDSigCtxCreate(nullptr));
    if (!ctx)
        throw EQlFailure(XmlSecError(QStringLiteral("The signature could not be prepared.")));
    // The context is made without a key manager, so the key is handed over directly and belongs to
    // the context from here on.
    ctx->signKey = SigningKey(cert, pkey);
    // Allows the references "" and "#x"; a reference to a file or a web address makes the signing
    // fail.
    ctx->enabledReferenceUris = xmlSecTransformUriTypeEmpty | xmlSecTransformUriTypeSameDocument;
    if (xmlSecDSigCtxSign(ctx.get(), signature) < 0)
        throw EQlFailure(XmlSecError(QStringLiteral("The document could not be signed.")));
}

// Creates the template with inclusive canonicalization and RSA with SHA-256, both of which the
// check accepts. The node is not attached yet; the caller adds it to the tree. A null id leaves
// the Id attribute out.
xmlNode *NewSignature(xmlDoc *doc, const char *id)
{
    xmlNode *signature = xmlSecTmplSignatureCreate(doc, xmlSecTransformInclC14NId, xmlSecTransformRsaSha256Id,
                                                   id ? X(id) : nullptr);
    if (!signature)
        throw EQlFailure(XmlSecError(QStringLiteral("The signature could not be prepared.")));
    return signature;
}

// The serial number in decimal, as X509SerialNumber wants it: the bytes 01 00 give "256". It can
// be longer than a 64-bit number, hence the way through BIGNUM. A failed conversion gives an empty
// string.
QString SerialDecimal(X509 *cert)
{
    BIGNUM *bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr);
    char *text = bn ? BN_bn2dec(bn) : nullptr;
    const QString s = text ? QString::fromLatin1(text) : QString();
    OPENSSL_free(text);
    BN_free(bn);
    return s;
}

// The name in RFC 2253 form, which lists the parts in reverse of their order in the certificate:
// O=Example followed by CN=Test is written "CN=Test,O=Example".
QString NameText(const X509_NAME *name)
{
    BIO *bio = BIO_new(BIO_s_mem());
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253);
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    // Copied before BIO_free, because data points into the memory of the BIO.
    const QString s = QString::fromUtf8(data, int(n));
    BIO_free(bio);
    return s;
}

// Adds a child, with text when one is given; a null string, the default, makes an element without
// a text node. xmlNewTextChild escapes characters such as "&", which names in certificates may
// contain.
xmlNode *Add(xmlNode *parent, xmlNs *ns, const char *name, const QString &text = QString())
{
    return xmlNewTextChild(parent, ns, X(name), text.isNull() ? nullptr : X(text.toUtf8().constData()));
}

// The key information, written after the signing: it is not signed, and the signer writes only the
// certificate itself.
void AddKeyInfo(xmlNode *signature, X509 *cert, const TQlXmlSignSettings &settings)
{
    // The settings ask for a part, the certificate decides whether there is something to write:
    // without a serial number or subject entries the part is dropped.
    const bool serial = settings.IncludeIssuerSerial && !SerialDecimal(cert).isEmpty();
    const bool subject = settings.IncludeSubjectName && X509_NAME_entry_count(X509_get_subject_name(cert)) > 0;
    // Returns before a node is made, so that no empty KeyInfo is left behind.
    if (!settings.IncludePublicKey && !serial && !subject)
        return;
    xmlNs *ds = signature->ns;
    xmlNode *value = xmlSecFindChild(signature, X("SignatureValue"), X(kDsigNs));
    xmlNode *keyInfo = xmlNewDocNode(signature->doc, ds, X("KeyInfo"), nullptr);
    // The signature schema wants KeyInfo straight after SignatureValue and before any Object, so
    // it is not simply appended.
    if (value)
        xmlAddNextSibling(value, keyInfo);
    else
        xmlAddChild(signature, keyInfo);
    xmlNode *data = Add(keyInfo, ds, "X509Data");
    if (settings.IncludePublicKey) {
        // With a null pointer i2d_X509 allocates the buffer itself, which is why it is released
        // with OPENSSL_free.
        unsigned char *der = nullptr;
        const int n = i2d_X509(cert, &der);
        if (n > 0)
            Add(data, ds, "X509Certificate",
                QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(der), n).toBase64()));
        OPENSSL_free(der);
    }
    if (serial) {
        xmlNode *issuerSerial = Add(data, ds, "X509IssuerSerial");
        Add(issuerSerial, ds, "X509IssuerName", NameText(X509_get_issuer_name(cert)));
        Add(issuerSerial, ds, "X509SerialNumber", SerialDecimal(cert));
    }
    if (subject)
        Add(data, ds, "X509SubjectName", NameText(X509_get_subject_name(cert)));
}

// What a received signature may use: RSA with SHA-256 or stronger, the canonical forms and the enveloped
// transform. A digest or method outside the list, a transform that runs code or fetches (XSLT, XPath,
// XPointer, base64 of a fetched file), an HMAC whose key rides in the document: all refused.
const char *const kAcceptedCanonicalizations[] = {
        "http://www.w3.org/TR/2001/REC-xml-c14n-20010315",
        "http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments",
        "http://www.w3.org/2006/12/xml-c14n11",
        "http://www.w3.org/2006/12/xml-c14n11#WithComments",
        "http://www.w3.org/2001/10/xml-exc-c14n#",
        "http://www.w3.org/2001/10/xml-exc-c14n#WithComments",
};
// SHA-1 is not listed, so rsa-sha1 is refused. RestrictContext enables the same three methods by
// their xmlsec ids; a method added here has to be added there too, or xmlsec refuses it after this
// list let it through.
const char *const kAcceptedSignatureMethods[] = {
        "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256",
        "http://www.w3.org/2001/04/xmldsig-more#rsa-sha384",
        "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512",
};
// Goes with the digest ids in RestrictContext in the same way.
const char *const kAcceptedDigests[] = {
        "http://www.w3.org/2001/04/xmlenc#sha256",
        "http://www.w3.org/2001/04/xmldsig-more#sha384",
        "http://www.w3.org/2001/04/xmlenc#sha512",
};
const char *const kEnvelopedTransform = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";

// The array comes in by reference, so its length is known and no end mark is needed. The
// comparison is exact; a missing Algorithm attribute arrives as an empty value and matches
// nothing.
template <std::size_t N>
bool AlgorithmListed(const char *const (&list)[N], const QByteArray &value)
{
    for (const char *item : list)
        if (value == item)
            return true;
    return false;
}

// Tests namespace and local name together, so an element called Signature from another vocabulary
// is not taken for one.
bool IsDsig(const xmlNode *n, const char *name)
{
    return n && n->type == XML_ELEMENT_NODE && n->ns && xmlStrcmp(n->ns->href, X(kDsigNs)) == 0
           && xmlStrcmp(n->name, X(name)) == 0;
}

// Null when the attribute is missing, empty but not null when it is there without a value.
// RefuseRepeatedIds relies on this difference.
QByteArray SigAttribute(const xmlNode *n, const char *name)
{
    xmlChar *value = xmlGetNoNsProp(n, X(name));
    const QByteArray text = value ? QByteArray(reinterpret_cast<const char *>(value)) : QByteArray();
    xmlFree(value);
    return text;
}

QString NodeName(const xmlNode *n) { return QString::fromUtf8(reinterpret_cast<const char *>(n->name)); }

// The element children of a node; any text between them other than white space is a failure.
std::vector<xmlNode *> ElementChildren(xmlNode *node, const QString &where)
{
    std::vector<xmlNode *> children;
    // Comments are passed over without failure. White space between elements is usual in indented
    // signatures and allowed.
    for (xmlNode *c = node->children; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE)
            children.push_back(c);
        else if (c->type == XML_TEXT_NODE && !xmlIsBlankNode(c))
            throw EQlFailure(QStringLiteral("%1 holds text of its own.").arg(where));
    }
    return children;
}

// A value of "Id" given to two elements lets the check digest one and the reader take the other.
void RefuseRepeatedIds(xmlNode *node, QSet<QByteArray> &seen)
{
    for (xmlNode *n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        const QByteArray id = SigAttribute(n, "Id");
        // Elements without an Id do not count, but two with an empty Id do, and the second is
        // refused.
        if (!id.isNull()) {
            if (seen.contains(id))
                throw EQlFailure(QStringLiteral("the Id \"%1\" is given to more than one element.").arg(QString::fromUtf8(id)));
            seen.insert(id);
        }
        RefuseRepeatedIds(n->children, seen);
    }
}

// What one signature's SignedInfo asks, checked against the accepted lists before any digest is taken;
// its references' coverage goes into the result.
void CheckSignatureForm(xmlNode *signature, xmlNode *root, TQlXmlVerification &result)
{
    xmlNode *signedInfo = nullptr;
    xmlNode *keyInfo = nullptr;
    for (xmlNode *c : ElementChildren(signature, QStringLiteral("The signature"))) {
        // A first SignedInfo and KeyInfo are taken; a second of either fits no branch below and
        // ends in the failure at the bottom, so it cannot stand beside the checked one.
        if (IsDsig(c, "SignedInfo") && !signedInfo)
            signedInfo = c;
        else if (IsDsig(c, "KeyInfo") && !keyInfo)
            keyInfo = c;
        else if (IsDsig(c, "SignatureValue"))
            continue;
        else if (IsDsig(c, "Object")) {
            // Only the qualifying properties, which a reference of their own covers: anything else in
            // the signature lies outside what an enveloped reference digests.
            for (xmlNode *o : ElementChildren(c, QStringLiteral("The signature's object")))
                if (!o->ns || !QByteArray(reinterpret_cast<const char *>(o->ns->href)).startsWith("http://uri.etsi.org/01903/")
                    || xmlStrcmp(o->name, X("QualifyingProperties")) != 0)
                    throw EQlFailure(QStringLiteral("the signature's object holds %1, which no reference covers.").arg(NodeName(o)));
        } else
            throw EQlFailure(QStringLiteral("the signature holds %1.").arg(NodeName(c)));
    }
    if (!signedInfo)
        throw EQlFailure(QStringLiteral("the signature has no SignedInfo."));
    // The key only from X.509 certificates, which must chain to the trusted ones: no key value, no name
    // to look up, no retrieval from elsewhere.
    bool haveCertificate = false;
    // Without KeyInfo the loop has nothing to go through, and the missing certificate is reported
    // after it.
    for (xmlNode *c : keyInfo ? ElementChildren(keyInfo, QStringLiteral("The key information")) : std::vector<xmlNode *>()) {
        if (!IsDsig(c, "X509Data"))
            throw EQlFailure(QStringLiteral("the key information holds %1; only X.509 certificates are accepted.").arg(NodeName(c)));
        for (xmlNode *d : ElementChildren(c, QStringLiteral("The X.509 data"))) {
            if (IsDsig(d, "X509Certificate"))
                haveCertificate = true;
            else if (!IsDsig(d, "X509IssuerSerial") && !IsDsig(d, "X509SubjectName") && !IsDsig(d, "X509SKI"))
                throw EQlFailure(QStringLiteral("the X.509 data holds %1.").arg(NodeName(d)));
        }
    }
    if (!haveCertificate)
        throw EQlFailure(QStringLiteral("Signing certficate not present in the XML."));

    bool haveCanonicalization = false, haveMethod = false;
    int references = 0;
    // The order of the children is not tested here, just which ones occur; a second
    // CanonicalizationMethod or SignatureMethod falls to the last branch and is refused.
    for (xmlNode *c : ElementChildren(signedInfo, QStringLiteral("SignedInfo"))) {
        const QByteArray algorithm = SigAttribute(c, "Algorithm");
        if (IsDsig(c, "CanonicalizationMethod") && !haveCanonicalization) {
            if (!AlgorithmListed(kAcceptedCanonicalizations, algorithm))
                throw EQlFailure(QStringLiteral("the canonicalization %1 is not accepted.").arg(QString::fromUtf8(algorithm)));
            haveCanonicalization = true;
        } else if (IsDsig(c, "SignatureMethod") && !haveMethod) {
            if (!AlgorithmListed(kAcceptedSignatureMethods, algorithm))
                throw EQlFailure(QStringLiteral("the signature method %1 is not accepted.").arg(QString::fromUtf8(algorithm)));
            haveMethod = true;
        } else if (IsDsig(c, "Reference")) {
            ++references;
            // Read directly and not through a string, because a missing URI and an empty one
            // differ: the first is refused, the second means the whole document.
            xmlChar *uriValue = xmlGetNoNsProp(c, X("URI"));
            if (!uriValue)
                throw EQlFailure(QStringLiteral("a reference names nothing it covers."));
            const QByteArray uri(reinterpret_cast<const char *>(uriValue));
            xmlFree(uriValue);
            // "" and "#a1" pass. "#" is too short, "data.xml" lacks the "#", and "#xpointer(/)" is
            // an expression and not a plain id.
            if (!uri.isEmpty() && (!uri.startsWith('#') || uri.size() < 2 || uri.startsWith("#xpointer(")))
                throw EQlFailure(QStringLiteral("the reference \"%1\" leads outside the document's elements.").arg(QString::fromUtf8(uri)));
            bool enveloped = false, haveDigest = false;
            for (xmlNode *r : ElementChildren(c, QStringLiteral("A reference"))) {
                if (IsDsig(r, "Transforms")) {
                    // The enveloped transform may stand with canonical forms from the accepted
                    // list; any other transform ends the check.
                    for (xmlNode *t : ElementChildren(r, QStringLiteral("The transforms"))) {
                        const QByteArray transform = SigAttribute(t, "Algorithm");
                        if (transform == kEnvelopedTransform)
                            enveloped = true;
                        else if (!IsDsig(t, "Transform") || !AlgorithmListed(kAcceptedCanonicalizations, transform))
                            throw EQlFailure(QStringLiteral("the transform %1 is not accepted.").arg(QString::fromUtf8(transform)));
                        if (ElementChildren(t, QStringLiteral("A transform")).size() > 0 && transform == kEnvelopedTransform)
                            throw EQlFailure(QStringLiteral("the enveloped transform takes no parameters."));
                    }
                } else if (IsDsig(r, "DigestMethod") && !haveDigest) {
                    const QByteArray digest = SigAttribute(r, "Algorithm");
                    if (!AlgorithmListed(kAcceptedDigests, digest))
                        throw EQlFailure(QStringLiteral("the digest method %1 is not accepted.").arg(QString::fromUtf8(digest)));
                    haveDigest = true;
                } else if (!IsDsig(r, "DigestValue")) {
                    throw EQlFailure(QStringLiteral("a reference holds %1.").arg(NodeName(r)));
                }
            }
            if (!haveDigest)
                throw EQlFailure(QStringLiteral("a reference has no digest method."));
            // Coverage adds up over the references and over the signatures, since the caller
            // passes the same result each time.
            if (uri.isEmpty()) {
                // The whole document but the signature itself; without the enveloped transform no check holds.
                result.WholeDocument = result.WholeDocument || enveloped;
                continue;
            }
            // The element is found by the same attribute rule by which RegisterIds later enters it
            // for xmlsec. With repeated ids refused beforehand, both arrive at the same element.
            const QByteArray id = uri.mid(1);
            xmlNode *element = ElementWithId(root, id);
            if (!element)
                throw EQlFailure(QStringLiteral("the reference \"%1\" names no element of the document.").arg(QString::fromUtf8(uri)));
            // A reference "#r" to a root with Id "r" covers as much as the empty URI does,
            // provided that the enveloped transform leaves the signature out.
            if (element == root && enveloped)
                result.WholeDocument = true;
            bool insideSignature = false;
            // Climbs from the element to the top and stops if it meets this signature. An invoice
            // element beside the signature is reported in SignedIds, the SignedProperties within
            // the signature are not.
            for (xmlNode *n = element; n && !insideSignature; n = n->parent)
                insideSignature = n == signature;
            // The signature's own qualifying properties are no part of the document's content.
            if (!insideSignature)
                result.SignedIds << QString::fromUtf8(id);
        } else {
            throw EQlFailure(QStringLiteral("SignedInfo holds %1.").arg(NodeName(c)));
        }
    }
    // Tested after the loop, since the parts may come in any order. SignedInfo without a reference
    // would sign nothing of the document.
    if (!haveCanonicalization || !haveMethod || references == 0)
        throw EQlFailure(QStringLiteral("SignedInfo lacks its canonicalization, signature method or references."));
}

// The checking context takes only what CheckSignatureForm let through, so that xmlsec itself can fall
// back on nothing wider.
bool RestrictContext(xmlSecDSigCtx *ctx)
{
    ctx->enabledReferenceUris = xmlSecTransformUriTypeEmpty | xmlSecTransformUriTypeSameDocument;
    xmlSecKeyInfoCtx &keyInfo = ctx->keyInfoReadCtx;
    // Level 0 means that no RetrievalMethod is followed, and the next line leaves it no kind of
    // address either.
    keyInfo.maxRetrievalMethodLevel = 0;
    keyInfo.retrievalMethodCtx.enabledUris = xmlSecTransformUriTypeNone;
    // An empty list would mean that xmlsec takes key data of any kind; one entry narrows it to
    // X.509 data.
    if (xmlSecPtrListAdd(&keyInfo.enabledKeyData, const_cast<void *>(static_cast<const void *>(xmlSecOpenSSLKeyDataX509Id))) < 0)
        return false;
    const xmlSecTransformId canonical[] = {xmlSecTransformInclC14NId,   xmlSecTransformInclC14NWithCommentsId,
                                           xmlSecTransformInclC14N11Id, xmlSecTransformInclC14N11WithCommentsId,
                                           xmlSecTransformExclC14NId,   xmlSecTransformExclC14NWithCommentsId};
    // Enabled twice because the canonical forms have two uses: for SignedInfo itself and as a
    // transform within a reference.
    for (xmlSecTransformId id : canonical)
        if (xmlSecDSigCtxEnableSignatureTransform(ctx, id) < 0 || xmlSecDSigCtxEnableReferenceTransform(ctx, id) < 0)
            return false;
    for (xmlSecTransformId id : {xmlSecTransformRsaSha256Id, xmlSecTransformRsaSha384Id, xmlSecTransformRsaSha512Id})
        if (xmlSecDSigCtxEnableSignatureTransform(ctx, id) < 0)
            return false;
    // The digests and the enveloped transform belong to references, the RSA methods above to
    // SignedInfo, so each set goes to its own list.
    for (xmlSecTransformId id : {xmlSecTransformSha256Id, xmlSecTransformSha384Id, xmlSecTransformSha512Id, xmlSecTransformEnvelopedId})
        if (xmlSecDSigCtxEnableReferenceTransform(ctx, id) < 0)
            return false;
    return true;
}

} // namespace

// Signs with one reference, to the whole document (empty Uri) or to the element that a Uri "#x"
// names, and returns the document with the signature in it. Key information follows as the
// settings ask.
QByteArray QlSignXml(const QByteArray &xml, X509 *cert, EVP_PKEY *key, const TQlXmlSignSettings &settings)
{
    StartXmlSec();
    TXmlDocPtr doc = ParseDocument(xml, QString(), settings.Utf8Text);
    xmlNode *root = xmlDocGetRootElement(doc.get());
    if (!root)
        throw EQlFailure(QStringLiteral("The XML document has no element."));
    xmlNode *parent = nullptr;
    // The place of the signature: SignatureLocation comes first, else the root for an empty Uri,
    // else the signed element itself. With Uri "#inv" and no location the signature becomes the
    // last child of the element whose Id is "inv".
    if (!settings.SignatureLocation.isEmpty()) {
        parent = NodeAtXPath(doc.get(), settings.SignatureLocation);
        if (!parent)
            throw EQlFailure(QStringLiteral("Invalid SignatureLocation. Node not found.\r\n%1\r\n%2")
                                     .arg(settings.SignatureLocation, QString::fromUtf8(xml)));
    } else if (settings.Uri.isEmpty()) {
        parent = root;
    } else {
        parent = ElementWithId(root, settings.Uri.mid(1).toUtf8());
        if (!parent)
            throw EQlFailure(QStringLiteral("Invalid Uri. Node not found."));
    }
    // A signature inside what it signs leaves itself out of the digest; otherwise no check could ever hold.
    bool enveloped = settings.Uri.isEmpty();
    if (!enveloped)
        if (xmlNode *signedNode = ElementWithId(root, settings.Uri.mid(1).toUtf8()))
            for (xmlNode *n = parent; n && !enveloped; n = n->parent)
                enveloped = n == signedNode;
    xmlNode *signature = NewSignature(doc.get(), nullptr);
    xmlAddChild(parent, signature);
    // Even an empty Uri gives a pointer to "", so URI="" is written and not left out; the check
    // refuses a reference without the attribute.
    const QByteArray uri = settings.Uri.toUtf8();
    xmlNode *reference = xmlSecTmplSignatureAddReference(signature, xmlSecTransformSha256Id, nullptr, X(uri.constData()),
                                                         nullptr);
    if (!reference || (enveloped && !xmlSecTmplReferenceAddTransform(reference, xmlSecTransformEnvelopedId)))
        throw EQlFailure(XmlSecError(QStringLiteral("The signature could not be prepared.")));
    // After the signature is in the tree and before Sign, which looks up "#x" among the registered
    // ids.
    RegisterIds(doc.get(), root);
    Sign(signature, cert, key);
    // Needs SignatureValue in place, as it inserts behind it. The signature is outside what was
    // digested, so the late addition does not disturb the digest.
    AddKeyInfo(signature, cert, settings);
    // The declaration stays only where the document had one.
    const bool declared = xml.trimmed().startsWith("<?xml") || xml.startsWith("\xEF\xBB\xBF<?xml");
    // The declaration is written when the input had one and the settings do not drop it. A byte
    // order mark is not white space to trimmed(), hence the second test for it above.
    return SaveDocument(doc.get(), settings.DropDeclaration || !declared);
}

// Signs the whole document and, with a second reference, properties that state the time of signing
// and the certificate. The signature becomes the last child of the root, and the XML declaration
// is dropped in any case.
QByteArray QlSignXmlWithProperties(const QByteArray &xml, X509 *cert, EVP_PKEY *key)
{
    StartXmlSec();
    TXmlDocPtr doc = ParseDocument(xml, QString(), false);
    xmlNode *root = xmlDocGetRootElement(doc.get());
    if (!root)
        throw EQlFailure(QStringLiteral("The XML document has no element."));
    // Tested here already, because the certificate is read for the properties long before
    // SigningKey would test it.
    if (!cert)
        throw EQlFailure(QStringLiteral("Private key not found in certificate!"));
    // One random base for both ids, so that they belong together and do not clash with those of
    // another signature in the same document.
    const QByteArray base = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const QByteArray signatureId = "Signature-" + base;
    const QByteArray propertiesId = "SignedProperties-" + base;
    xmlNode *signature = NewSignature(doc.get(), signatureId.constData());
    xmlAddChild(root, signature);
    // This reference leaves out the signature through the enveloped transform, and with it the
    // properties inside. They are signed by the second reference, to their own id.
    xmlNode *reference = xmlSecTmplSignatureAddReference(signature, xmlSecTransformSha256Id, nullptr, X(""), nullptr);
    if (!reference || !xmlSecTmplReferenceAddTransform(reference, xmlSecTransformEnvelopedId))
        throw EQlFailure(XmlSecError(QStringLiteral("The signature could not be prepared.")));
    const QByteArray propertiesUri = '#' + propertiesId;
    if (!xmlSecTmplSignatureAddReference(signature, xmlSecTransformSha256Id, nullptr, X(propertiesUri.constData()),
                                         X(kSignedPropertiesType)))
        throw EQlFailure(XmlSecError(QStringLiteral("The signature could not be prepared.")));
    // Adds an empty certificate element, which xmlsec fills while signing from the certificate
    // that SigningKey attached. QlSignXml leaves this out and uses AddKeyInfo instead.
    xmlNode *data = xmlSecTmplKeyInfoAddX509Data(xmlSecTmplSignatureEnsureKeyInfo(signature, nullptr));
    if (!data || !xmlSecTmplX509DataAddCertificate(data))
        throw EQlFailure(XmlSecError(QStringLiteral("The signature could not be prepared.")));

    // The qualifying properties: when it was signed, and with which certificate.
    xmlNode *object = xmlSecTmplSignatureAddObject(signature, nullptr, nullptr, nullptr);
    if (!object)
        throw EQlFailure(XmlSecError(QStringLiteral("The signature could not be prepared.")));
    // The namespace declared on the signature, used again below: the issuer name and serial number
    // are elements of the signature vocabulary though their parent is not.
    xmlNs *ds = xmlSearchNsByHref(doc.get(), signature, X(kDsigNs));
    // Created without a namespace argument, the element takes that of its parent. Its own can be
    // declared only once the node exists, so it is set right after.
    xmlNode *qualifying = xmlNewChild(object, nullptr, X("QualifyingProperties"), nullptr);
    xmlNs *xades = xmlNewNs(qualifying, X(kXadesNs), X("xades"));
    xmlSetNs(qualifying, xades);
    xmlSetProp(qualifying, X("Target"), X(('#' + signatureId).constData()));
    xmlNode *properties = Add(qualifying, xades, "SignedProperties");
    // The same text as in propertiesUri without the "#". It has to be there before RegisterIds, or
    // the second reference finds no element.
    xmlSetProp(properties, X("Id"), X(propertiesId.constData()));
    xmlNode *signatureProperties = Add(properties, xades, "SignedSignatureProperties");
    Add(signatureProperties, xades, "SigningTime",
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
    xmlNode *certNode = Add(Add(signatureProperties, xades, "SigningCertificate"), xades, "Cert");
    xmlNode *digest = Add(certNode, xades, "CertDigest");
    // Has to name the function that X509_digest uses below; the two change together. The 20 bytes
    // it gives become 28 characters of base64.
    xmlSetProp(Add(digest, xades, "DigestMethod"), X("Algorithm"), X("http://www.w3.org/2000/09/xmldsig#sha1"));
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLength = 0;
    X509_digest(cert, EVP_sha1(), md, &mdLength);
    Add(digest, xades, "DigestValue",
        QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(md), int(mdLength)).toBase64()));
    xmlNode *issuerSerial = Add(certNode, xades, "IssuerSerial");
    Add(issuerSerial, ds, "X509IssuerName", NameText(X509_get_issuer_name(cert)));
    Add(issuerSerial, ds, "X509SerialNumber", SerialDecimal(cert));

    // Everything under SignedProperties must be complete here; a change after Sign would no longer
    // match its digest.
    RegisterIds(doc.get(), root);
    Sign(signature, cert, key);
    return SaveDocument(doc.get(), true);
}

// Reports what the signatures cover, or a Failure text. It goes through four steps: parse, collect
// the signatures, check their form, then verify each one. One signature that fails makes the whole
// result a failure.
TQlXmlVerification QlVerifyXmlSignatures(const QByteArray &xml, const std::vector<X509 *> &trusted)
{
    TQlXmlVerification result;
    // Starts from a fresh result, so that coverage noted by CheckSignatureForm before the failure
    // is not handed out with it.
    const auto fail = [&result](const QString &text) {
        result = TQlXmlVerification();
        result.Failure = text;
        return result;
    };
    StartXmlSec();
    TXmlDocPtr doc;
    try {
        doc = ParseDocument(xml, QStringLiteral("Unable to load XML document. Error: "), false);
    } catch (const EQlFailure &e) {
        return fail(e.Message());
    }
    xmlNode *root = xmlDocGetRootElement(doc.get());
    std::vector<xmlNode *> signatures;
    // Walks the tree without recursion and does not enter a signature it has found. After the last
    // child it climbs until a node has a next sibling: in root > a > b, with c after a, it goes
    // from b up to a and on to c. Back at the root it ends, also when the root itself is the
    // signature.
    for (xmlNode *n = root; n;) {
        if (IsDsig(n, "Signature")) {
            signatures.push_back(n);
        } else if (n->children) {
            n = n->children;
            continue;
        }
        while (n && !n->next && n != root)
            n = n->parent;
        n = (n && n != root) ? n->next : nullptr;
    }
    if (signatures.empty())
        return fail(QStringLiteral("No Signature was found in the document."));
    const QString failed = QStringLiteral("Verification of XML data failed: ");
    try {
        QSet<QByteArray> ids;
        // Comes before the form check and RegisterIds, both of which look up elements by id and
        // need the id to be unique.
        RefuseRepeatedIds(root, ids);
        // The form of all signatures is checked before the first one is verified, so no digest is
        // taken for a document that is refused for its form.
        for (xmlNode *signature : signatures)
            CheckSignatureForm(signature, root, result);
    } catch (const EQlFailure &e) {
        // The missing certificate is reported without the prefix. It is recognized by the start of
        // its text, so the wording thrown in CheckSignatureForm and the one here must stay alike
        // letter for letter.
        return fail(e.Message().startsWith(QLatin1String("Signing certficate")) ? e.Message() : failed + e.Message());
    }
    RegisterIds(doc.get(), root);
    for (xmlNode *signature : signatures) {
        // A new key manager for each signature, so that certificates met while checking one do not
        // carry over to the next.
        std::unique_ptr<xmlSecKeysMngr, KeysMngrFree> manager(xmlSecKeysMngrCreate());
        if (!manager || xmlSecCryptoAppDefaultKeysMngrInit(manager.get()) < 0)
            return fail(failed + XmlSecError(QStringLiteral("no key manager")));
        for (X509 *c : trusted) {
            // The certificates are passed on in DER form, as the loading call reads bytes. One
            // that cannot be encoded is skipped, one that xmlsec does not take ends the check.
            unsigned char *der = nullptr;
            const int n = i2d_X509(c, &der);
            if (n <= 0)
                continue;
            const int added = xmlSecCryptoAppKeysMngrCertLoadMemory(manager.get(), der, static_cast<xmlSecSize>(n), xmlSecKeyDataFormatDer,
                                                                    xmlSecKeyDataTypeTrusted);
            OPENSSL_free(der);
            if (added < 0)
                return fail(failed + XmlSecError(QStringLiteral("a trusted certificate")));
        }
        std::unique_ptr<xmlSecDSigCtx, DSigCtxFree> ctx(xmlSecDSigCtxCreate(manager.get()));
        // The restrictions have to be in place before the verification; if one cannot be set, the
        // signature is not checked at all.
        if (!ctx || !RestrictContext(ctx.get()))
            return fail(failed + XmlSecError(QStringLiteral("no context")));
        // A negative result means that the check could not be carried out. Whether the signature
        // matches is told by the status, which has to be asked separately.
        if (xmlSecDSigCtxVerify(ctx.get(), signature) < 0)
            return fail(failed + XmlSecError(QStringLiteral("The signature could not be checked.")));
        if (ctx->status != xmlSecDSigStatusSucceeded)
            return fail(failed + QStringLiteral("The signature does not match the document."));
        // A check that succeeded may still have left messages; they would otherwise show up as the
        // reason for the next signature's failure.
        xmlSecLastError.clear();
    }
    // Two signatures, or two references, may cover the same element; its id is reported once.
    result.SignedIds.removeDuplicates();
    return result;
}
