/*
 * Checks an XML signature against the nodes it should cover and gives the outcome as a code plus a
 * message in Slovenian and English. VerifiedXML finds the signature under the root element,
 * settles which certificate to use, then walks the references in SignedInfo and compares their
 * digests; the reference to the signed attributes goes to CheckSignedProperties. Only when the
 * digests match is the signature value itself tested over the canonical SignedInfo. Both methods
 * share FRecipientSigningCert and leave the reason for a failure in FErrorMsg through Fail.
 */
#include "Client/documents/kPKI.h"
#include "Client/documents/kPKIXmlNames.h"

#include "Platform/rtl/AnsiText.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"

#include <libxml/tree.h>

namespace {

// Text, comment and other non-element nodes never match, so callers can walk raw sibling lists
// that contain whitespace.
bool LocalNameIs(const xmlNode *n, const char *name, bool anyCase = false)
{
    if (!n || n->type != XML_ELEMENT_NODE || !n->name)
        return false;
    const char *local = reinterpret_cast<const char *>(n->name);
    return anyCase ? qstricmp(local, name) == 0 : qstrcmp(local, name) == 0;
}

// Compares the namespace address, not the prefix, so a document may bind any prefix it likes.
bool InNamespace(const xmlNode *n, const char *href)
{
    return n && n->ns && n->ns->href && qstrcmp(reinterpret_cast<const char *>(n->ns->href), href) == 0;
}

// The first element child of that local name, in any namespace (prefixes do not matter).
xmlNode *ChildByLocalName(xmlNode *parent, const char *name, bool anyCase = false)
{
    // A null parent yields null, which lets callers nest several lookups without a check between
    // the steps.
    for (xmlNode *c = parent ? parent->children : nullptr; c; c = c->next)
        if (LocalNameIs(c, name, anyCase))
            return c;
    return nullptr;
}

xmlNode *ChildInNamespace(xmlNode *parent, const char *name, const char *href)
{
    for (xmlNode *c = parent ? parent->children : nullptr; c; c = c->next)
        if (LocalNameIs(c, name) && InNamespace(c, href))
            return c;
    return nullptr;
}

// Skips the whitespace text nodes that an indented document has before its first element.
xmlNode *FirstElementChild(xmlNode *parent)
{
    for (xmlNode *c = parent ? parent->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return c;
    return nullptr;
}

QString TextOf(xmlNode *n)
{
    if (!n)
        return QString();
    // libxml2 hands over a buffer that the caller owns, so the text is copied before xmlFree
    // releases it.
    xmlChar *t = xmlNodeGetContent(n);
    const QString s = QString::fromUtf8(reinterpret_cast<const char *>(t));
    xmlFree(t);
    return s;
}

QByteArray TextBytesOf(xmlNode *n)
{
    if (!n)
        return QByteArray();
    xmlChar *t = xmlNodeGetContent(n);
    const QByteArray s(reinterpret_cast<const char *>(t));
    xmlFree(t);
    return s;
}

// Reads only an attribute without a namespace. A null node and a missing attribute both give an
// empty string.
QString Attr(xmlNode *n, const char *name)
{
    if (!n)
        return QString();
    xmlChar *v = xmlGetNoNsProp(n, reinterpret_cast<const xmlChar *>(name));
    const QString s = v ? QString::fromUtf8(reinterpret_cast<const char *>(v)) : QString();
    xmlFree(v);
    return s;
}

// Compares without regard to case. A null node gives an empty string, which equals none of the
// identifiers, so a missing element counts as the wrong algorithm.
bool AlgorithmIs(xmlNode *n, const char *identifier)
{
    return Attr(n, "Algorithm").toUpper() == QString::fromLatin1(identifier).toUpper();
}

} // namespace

// Stores the message and hands the code back, so that a caller can fail in a single return
// statement.
int TkPKI::Fail(int code, const QString &slovenian, const QString &english)
{
    FErrorMsg = Txt(slovenian, english);
    return code;
}

bool TkPKI::VerifyXML(const TXMLNode &doc, const TRequestCertByKeyName &OnCertRequest)
{
    Q_UNUSED(OnCertRequest);
    if (!doc.IsNull() && !ChildInNamespace(doc.Handle(), "Signature", PkiXml::DSig))
        Fail(0, QStringLiteral("Napaka pri preverjanju XML podpisa: XML ni podpisan."),
             QStringLiteral("Error when checking XML signature: XML not signed."));
    return false;
}

// Returns 1 for a valid signature, 2 when a digest compared here or the signature value does not
// fit, and 0 for the other failures, those from CheckSignedProperties included. An empty list or a
// null first node throws instead.
int TkPKI::VerifiedXML(const QList<TXMLNode> &Nodes, const TRequestCertByKeyName &OnCertRequest)
{
    const QString pre = QStringLiteral("Napaka pri preverjanju XML podpisa: ");
    const QString eng = QStringLiteral("Error when checking XML signature: ");
    if (Nodes.isEmpty() || Nodes.front().IsNull())
        throw Exception(Txt(pre + QStringLiteral("Ni podatkov za preverjanje."), eng + QStringLiteral("Nothing to be done.")));
    Initialize();

    // Climbs from the first node to the topmost element; the document node above it is not an
    // element and ends the loop. The signature must be a direct child of that root.
    xmlNode *root = Nodes.front().Handle();
    while (root->parent && root->parent->type == XML_ELEMENT_NODE)
        root = root->parent;
    xmlNode *sig = ChildInNamespace(root, "Signature", PkiXml::DSig);
    if (!sig)
        return Fail(0, pre + QStringLiteral("XML ni podpisan."), eng + QStringLiteral("XML not signed."));

    xmlNode *keyInfo = ChildByLocalName(sig, "KeyInfo");
    // The first element in KeyInfo alone decides how the certificate is found; later siblings do
    // not change the branch.
    xmlNode *keyKind = FirstElementChild(keyInfo);
    if (!keyKind)
        return Fail(0, pre + QStringLiteral("Manjkajo podatki o podpisnikovem certifikatu."),
                    eng + QStringLiteral("Signer certificate is missing."));
    // Stays empty unless the certificate is embedded in the signature, which switches off the text
    // form of the digest check in CheckSignedProperties.
    QByteArray certText;
    QStringList handlerCerts;
    if (LocalNameIs(keyKind, "X509Data", true)) {
        certText = TextBytesOf(ChildByLocalName(ChildByLocalName(keyInfo, "X509Data", true), "X509Certificate"));
        // A certificate set beforehand has to equal the embedded one, compared as decoded bytes
        // rather than as Base64 text. Without one, the embedded certificate is taken over.
        if (FRecipientSigningCert) {
            if (FRecipientSigningCert->Der() != Base64Decode(certText, TBase64Mode::Lenient))
                return Fail(0, pre + QStringLiteral("Podpisnikov certifikat se ne ujema z primerjanim."),
                            eng + QStringLiteral("Signer certificate does not match."));
        } else {
            SetRecipientSigningCertB64(certText);
        }
    } else if (LocalNameIs(keyKind, "KeyName", true)) {
        if (OnCertRequest) {
            // The name as the system code page holds it, read as UTF-8: ASCII names pass unchanged.
            const QString name = QString::fromUtf8(ToAnsi(TextOf(keyKind)));
            OnCertRequest(this, name, handlerCerts);
            // The first certificate offered is used from here on; the others wait until the
            // signature value has failed against it.
            if (!handlerCerts.isEmpty())
                SetRecipientSigningCertB64(handlerCerts.front().toLatin1());
        }
    }
    // Reached with no certificate when KeyInfo holds another kind of entry, or when the handler is
    // absent or offers nothing, and none was set before.
    if (!FRecipientSigningCert)
        return Fail(0, pre + QStringLiteral("Manjka certifikat."), eng + QStringLiteral("Certificate is missing."));

    xmlNode *signedInfo = ChildByLocalName(sig, "SignedInfo");
    // A missing SignedInfo also ends here, because the nested lookup then yields null and
    // AlgorithmIs is false.
    if (!AlgorithmIs(ChildByLocalName(signedInfo, "CanonicalizationMethod"), PkiXml::C14N))
        return Fail(0, pre + QStringLiteral("Neveljaven tip normalizacije."), eng + QStringLiteral("Invalid canonicalization method."));
    if (!AlgorithmIs(ChildByLocalName(signedInfo, "SignatureMethod"), PkiXml::RsaSha1))
        return Fail(0, pre + QStringLiteral("Neveljaven tip podpisa."), eng + QStringLiteral("Invalid signature method."));

    const QString changedSvn = pre + QStringLiteral("Podatki so se po podpisu spremenili.");
    const QString digestSvn = pre + QStringLiteral("Neveljavna zgoščevalna metoda.");
    const QString digestEng = eng + QStringLiteral("Invalid digest method.");
    const QString mismatchSvn = pre + QStringLiteral("Podpisani podatki se ne ujemajo s preverjanimi.");
    const QString mismatchEng = eng + QStringLiteral("Signed data does not match.");
    // Counts the references to data whose digest matched; the one to the signed attributes is left
    // out, as it stands for none of the caller's nodes.
    int matched = 0;
    for (xmlNode *ref = signedInfo ? signedInfo->children : nullptr; ref; ref = ref->next) {
        if (!LocalNameIs(ref, "Reference", true))
            continue;
        if (Attr(ref, "Type").toUpper() == QString::fromLatin1(PkiXml::SignedPropertiesType).toUpper()) {
            // The message is already set by the callee, so only the code is returned.
            if (!CheckSignedProperties(ref, sig, QString::fromLatin1(certText)))
                return 0;
            continue;
        }
        const QString uri = Attr(ref, "URI");
        // Drops the leading "#": "#Doc1" becomes "Doc1" and is looked up among the nodes, while an
        // empty URI stays empty and means the whole document.
        const QString refId = uri.mid(1);
        const QString digestValue = TextOf(ChildByLocalName(ref, "DigestValue"));
        if (!refId.isEmpty()) {
            xmlNode *target = nullptr;
            // The Id must match exactly, and the first node that carries it is used. Null nodes
            // are passed over.
            for (const TXMLNode &n : Nodes)
                if (!n.IsNull() && Attr(n.Handle(), "Id") == refId) {
                    target = n.Handle();
                    break;
                }
            if (!target)
                return Fail(0, mismatchSvn, mismatchEng);
            if (!AlgorithmIs(ChildByLocalName(ref, "DigestMethod"), PkiXml::Sha1))
                return Fail(0, digestSvn, digestEng);
            // The digest is compared as exact text, case and whitespace included. The parent goes
            // along as context for the canonical form, where the whole-document case below passes
            // nullptr.
            if (digestValue != CanonicalDigest(target, target->parent))
                return Fail(2, changedSvn, eng + QStringLiteral("Data was changed after sign."));
            ++matched;
        } else {
            // The signature sits inside the data it signs, so it has to be left out of the digest;
            // this transform declares that.
            if (!AlgorithmIs(ChildByLocalName(ChildByLocalName(ref, "Transforms"), "Transform"), PkiXml::Enveloped))
                return Fail(0, pre + QStringLiteral("Neveljavna transformacija za \"enveloped\" tip podpisa."),
                            eng + QStringLiteral("Invalid transformation for \"Enveloped\" type of signature."));
            if (!AlgorithmIs(ChildByLocalName(ref, "DigestMethod"), PkiXml::Sha1))
                return Fail(0, digestSvn, digestEng);
            // The whole document without its signature, without any inherited declarations.
            if (digestValue != CanonicalDigestWithout(root, sig, nullptr))
                return Fail(2, changedSvn, eng + QStringLiteral("Data was chnaged after sign."));
            ++matched;
        }
    }
    // Two nodes with one matching reference give 1 against 2 and fail. Null nodes count in the
    // list size too.
    if (matched != int(Nodes.size()))
        return Fail(0, mismatchSvn, mismatchEng);

    const QByteArray signatureValue = TextBytesOf(ChildByLocalName(sig, "SignatureValue"));
    // The digests tie the data to SignedInfo, and the signature value ties SignedInfo to the key.
    // Its canonical bytes are computed once, since they do not depend on the certificate tried.
    const QByteArray canonicalInfo = signedInfo ? CanonicalBytes(signedInfo, sig) : QByteArray();
    if (Verified(canonicalInfo, signatureValue))
        return 1;
    // Further certificates of the handler, in order: the key name may stand for several.
    for (qsizetype i = 1; i < handlerCerts.size(); ++i) {
        // Starts at 1 because entry 0 was set and tried above: of three certificates, 1 and 2 are
        // tried here. The certificate must be set before each call of Verified.
        SetRecipientSigningCertB64(handlerCerts[i].toLatin1());
        if (Verified(canonicalInfo, signatureValue))
            return 1;
    }
    return Fail(2, pre + QStringLiteral("Podpis ni veljaven."), eng + QStringLiteral("Signature is not valid."));
}

// Checks that the signed attributes belong to this signature, name the certificate in use and
// still have the digest given in Reference. Each false return follows a call of Fail, so the
// caller need not set a message.
bool TkPKI::CheckSignedProperties(xmlNode *Reference, xmlNode *Sig, const QString &CertText)
{
    const QString pre = QStringLiteral("Napaka pri preverjanju atributov XML podpisa: ");
    const QString eng = QStringLiteral("Error when checking XML signature attrinutes: ");
    xmlNode *qp = ChildInNamespace(ChildByLocalName(Sig, "Object"), "QualifyingProperties", PkiXml::XAdES);
    // Target "#Sig1" fits a signature with Id "sig1", as case is ignored here; the Id of
    // SignedProperties below must match exactly.
    if (!qp || Attr(qp, "Target").mid(1).compare(Attr(Sig, "Id"), Qt::CaseInsensitive) != 0) {
        Fail(0, pre + QStringLiteral("Atributov podpisa ni moč najti!"), eng + QStringLiteral("Signature attributes could not be found!"));
        return false;
    }
    xmlNode *sp = ChildByLocalName(qp, "SignedProperties");
    if (!sp || Attr(sp, "Id") != Attr(Reference, "URI").mid(1)) {
        Fail(0, pre + QStringLiteral("Podpisanih atributov podpisa ni moč najti!"),
             eng + QStringLiteral("Signature signed attributes could not be found!"));
        return false;
    }
    xmlNode *certDigest = ChildByLocalName(
            ChildByLocalName(ChildByLocalName(ChildByLocalName(sp, "SignedSignatureProperties"), "SigningCertificate"), "Cert"),
            "CertDigest");
    if (!AlgorithmIs(ChildByLocalName(certDigest, "DigestMethod"), PkiXml::Sha1)) {
        Fail(0, pre + QStringLiteral("Neveljavna zgoščevalna metoda!"), eng + QStringLiteral("Invalid digest method!"));
        return false;
    }
    // Both forms stand: the digest of the certificate's Base64 text and that of its DER bytes.
    const QString certDigestValue = TextOf(ChildByLocalName(certDigest, "DigestValue"));
    // Needs the embedded text, so a certificate found by key name can pass only through the DER
    // form.
    const bool textForm = !CertText.isEmpty() && certDigestValue == GetHash(ToAnsi(CertText));
    const bool derForm = FRecipientSigningCert && certDigestValue == GetHash(FRecipientSigningCert->Der());
    if (!textForm && !derForm) {
        Fail(0, pre + QStringLiteral("Podpisni certifikat se ne ujema z primerjanim!"),
             eng + QStringLiteral("Signature certificate does not match!"));
        return false;
    }
    // From here on the failures concern the reference itself, hence the wording used for the
    // signature as a whole.
    const QString spre = QStringLiteral("Napaka pri preverjanju XML podpisa: ");
    const QString seng = QStringLiteral("Error when checking XML signature: ");
    if (!AlgorithmIs(ChildByLocalName(Reference, "DigestMethod"), PkiXml::Sha1)) {
        Fail(0, spre + QStringLiteral("Neveljavna zgoščevalna metoda!"), seng + QStringLiteral("Invalid digest method!"));
        return false;
    }
    // Passes the parent of the signed element as context, as VerifiedXML does for its nodes.
    if (TextOf(ChildByLocalName(Reference, "DigestValue")) != CanonicalDigest(sp, qp)) {
        Fail(0, spre + QStringLiteral("Podatki so se po podpisu spremenili!"), seng + QStringLiteral("Data was changed after sign!"));
        return false;
    }
    return true;
}
