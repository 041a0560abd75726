/*
 * Builds an XML-DSig signature with libxml2 and appends it to a document, inside the signed node
 * or apart from the nodes it references by Id. The main SignXML overload digests the nodes, adds
 * the Signature element with its key information and XAdES properties, and then signs SignedInfo
 * or hands its digest to the caller. Order matters: whatever a digest covers must be finished
 * before it is taken. ClearExistingSignature picks the parent node by the same rule, so the same
 * arguments find the signature again.
 */
#include "Client/documents/kPKI.h"
#include "Client/documents/kPKIXmlNames.h"

#include "Platform/rtl/AnsiText.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLDocData.h"

#include <libxml/tree.h>

namespace {

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// A null text makes an element without content. xmlNewTextChild escapes ampersands and angle
// brackets, so texts can be passed as they are.
xmlNode *AddElement(xmlNode *parent, xmlNs *ns, const char *name, const QString &text = QString())
{
    return xmlNewTextChild(parent, ns, X(name), text.isNull() ? nullptr : X(text.toUtf8().constData()));
}

void SetAttr(xmlNode *n, const char *name, const QString &value) { xmlSetProp(n, X(name), X(value.toUtf8().constData())); }

xmlNode *DocumentElementOf(xmlNode *n)
{
    while (n->parent && n->parent->type == XML_ELEMENT_NODE)
        n = n->parent;
    return n;
}

// An explicit Root wins in both modes. Without it an enveloped signature goes into the signed node
// itself, any other into the topmost element above the first node. The answer is null for an empty
// list or a null first node.
xmlNode *SignatureParent(const QList<TXMLNode> &Nodes, bool Enveloped, const TXMLNode &Root)
{
    if (!Root.IsNull())
        return Root.Handle();
    if (Nodes.isEmpty() || Nodes.front().IsNull())
        return nullptr;
    return Enveloped ? Nodes.front().Handle() : DocumentElementOf(Nodes.front().Handle());
}

} // namespace

// Does the work for the other overloads. With SignNow the signature value is computed here and
// SignedInfoDigest is left untouched; without it the caller gets that digest and an empty
// SignatureValueNode to complete later.
void TkPKI::SignXML(const QList<TXMLNode> &Nodes, const QStringList &Ids, const QStringList &SignedProps, bool SignNow,
                    QString &SignedInfoDigest, TXMLNode &SignatureValueNode, bool Enveloped, const TXMLNode &Root,
                    quint8 KeyInfoKinds, const QString &KeyName, const QString &SignatureId, bool GuidPrefix)
{
    if (Nodes.isEmpty())
        return;
    if (Nodes.size() > 1 && Enveloped)
        throw Exception(QStringLiteral("In \"Enveloped\" type only root can be signed!"));
    Initialize();
    xmlNode *parent = SignatureParent(Nodes, Enveloped, Root);
    const std::shared_ptr<TXMLDocData> docData = Root.IsNull() ? Nodes.front().DocData() : Root.DocData();
    FSignatureRootNode = TXMLNode(docData, parent);

    QStringList ids;
    QStringList digests;
    // The digests are taken while the Signature element is not yet in the tree. With SignatureId
    // S1, Ids holding only "a", two nodes and no GuidPrefix, the nodes become "a" and "S1-data2".
    // With GuidPrefix and a single node, the node takes S1 itself and the Signature element
    // differs from it by the prefix.
    for (int i = 0; i < Nodes.size(); ++i) {
        QString id;
        if (GuidPrefix && Nodes.size() == 1)
            id = SignatureId;
        else if (i < Ids.size())
            id = Ids[i];
        else
            id = SignatureId + QStringLiteral("-data") + QString::number(i + 1);
        // Must come before the digest below, because the attribute is part of the canonical form
        // being hashed.
        if (!Enveloped)
            SetAttr(Nodes[i].Handle(), "Id", id);
        ids << id;
        digests << CanonicalDigest(Nodes[i].Handle(), parent);
    }

    const TPkiCertificatePtr signer = SignNow ? FMySigningCert : FRecipientSigningCert;
    xmlNode *sig = xmlNewDocNode(parent->doc, nullptr, X("Signature"), nullptr);
    xmlNs *ds = xmlNewNs(sig, X(PkiXml::DSig), X("ds"));
    xmlSetNs(sig, ds);
    xmlAddChild(parent, sig);
    if (docData)
        docData->InvalidateIndex();
    const QString signatureElementId = (GuidPrefix ? QString::fromLatin1(PkiXml::GuidPrefix) : QString()) + SignatureId;
    SetAttr(sig, "Id", signatureElementId);

    xmlNode *signedInfo = AddElement(sig, ds, "SignedInfo");
    SetAttr(AddElement(signedInfo, ds, "CanonicalizationMethod"), "Algorithm", QString::fromLatin1(PkiXml::C14N));
    SetAttr(AddElement(signedInfo, ds, "SignatureMethod"), "Algorithm", QString::fromLatin1(PkiXml::RsaSha1));
    for (int i = 0; i < Nodes.size(); ++i) {
        xmlNode *ref = AddElement(signedInfo, ds, "Reference");
        SetAttr(ref, "URI", Enveloped ? QString() : QLatin1Char('#') + ids[i]);
        // The transform tells a verifier to leave the signature out before hashing, which matches
        // a digest taken before the signature was added.
        if (Enveloped)
            SetAttr(AddElement(AddElement(ref, ds, "Transforms"), ds, "Transform"), "Algorithm",
                    QString::fromLatin1(PkiXml::Enveloped));
        SetAttr(AddElement(ref, ds, "DigestMethod"), "Algorithm", QString::fromLatin1(PkiXml::Sha1));
        AddElement(ref, ds, "DigestValue", digests[i]);
    }
    // Created empty to hold its place between SignedInfo and KeyInfo; the value can only come once
    // SignedInfo is complete.
    xmlNode *signatureValue = AddElement(sig, ds, "SignatureValue", QString());
    SignatureValueNode = TXMLNode(docData, signatureValue);

    // Signed properties need the certificate's text; without bit 0 it comes from the signing certificate.
    QString certText;
    // Also guards the later use of signer: its fields are not read before this has run.
    auto requireCert = [&] {
        if (!signer || signer->Der().isEmpty())
            throw Exception(QStringLiteral("Error when signing XML: Missing certificate!"));
        certText = QString::fromLatin1(Base64Encode(signer->Der()));
    };
    // Bit 0 goes before bit 2: the value 5 writes only the certificate, 4 only the key name, and 2
    // writes no KeyInfo.
    if (KeyInfoKinds & 1) {
        requireCert();
        AddElement(AddElement(AddElement(sig, ds, "KeyInfo"), ds, "X509Data"), ds, "X509Certificate", certText);
    } else if (KeyInfoKinds & 4) {
        AddElement(AddElement(sig, ds, "KeyInfo"), ds, "KeyName", KeyName);
    }

    if (!SignedProps.isEmpty()) {
        // An empty certText means that KeyInfo did not need the certificate, so it is checked and
        // encoded here. Afterwards signer is known to be non-null.
        if (certText.isEmpty())
            requireCert();
        xmlNode *object = AddElement(sig, ds, "Object");
        xmlNode *qp = xmlNewDocNode(parent->doc, nullptr, X("QualifyingProperties"), nullptr);
        xmlNs *xds = xmlNewNs(qp, X(PkiXml::XAdES), X("xds"));
        xmlSetNs(qp, xds);
        xmlAddChild(object, qp);
        SetAttr(qp, "Target", QLatin1Char('#') + signatureElementId);
        xmlNode *sp = AddElement(qp, xds, "SignedProperties");
        const QString spId = SignatureId + QStringLiteral("-SignedProperties");
        SetAttr(sp, "Id", spId);
        xmlNode *ssp = AddElement(sp, xds, "SignedSignatureProperties");
        AddElement(ssp, xds, "SigningTime", SignedProps.front());
        xmlNode *cert = AddElement(AddElement(ssp, xds, "SigningCertificate"), xds, "Cert");
        xmlNode *certDigest = AddElement(cert, xds, "CertDigest");
        SetAttr(AddElement(certDigest, xds, "DigestMethod"), "Algorithm", QString::fromLatin1(PkiXml::Sha1));
        AddElement(certDigest, xds, "DigestValue", GetHash(ToAnsi(certText)));
        xmlNode *issuerSerial = AddElement(cert, xds, "IssuerSerial");
        AddElement(issuerSerial, ds, "X509IssuerName", signer->IssuerX500());
        AddElement(issuerSerial, ds, "X509SerialNumber", signer->SerialDecimal());
        AddElement(AddElement(ssp, xds, "SignaturePolicyIdentifier"), xds, "SignaturePolicyImplied", QString());

        xmlNode *ref = AddElement(signedInfo, ds, "Reference");
        SetAttr(ref, "URI", QLatin1Char('#') + spId);
        SetAttr(ref, "Type", QString::fromLatin1(PkiXml::SignedPropertiesType));
        SetAttr(AddElement(ref, ds, "DigestMethod"), "Algorithm", QString::fromLatin1(PkiXml::Sha1));
        // Taken after the last child has been added to SignedProperties. The reference must be in
        // SignedInfo before the signing below, or the signature would not cover the properties.
        AddElement(ref, ds, "DigestValue", CanonicalDigest(sp, qp));
    }

    if (SignNow) {
        const QString value = SignatureOfBytes(CanonicalBytes(signedInfo, sig), false);
        // Drops any content first, since xmlNodeAddContent appends.
        xmlNodeSetContent(signatureValue, nullptr);
        xmlNodeAddContent(signatureValue, X(value.toLatin1().constData()));
    } else {
        SignedInfoDigest = CanonicalDigest(signedInfo, sig);
    }
    if (!GuidPrefix)
        SetAttr(signatureValue, "Id", SignatureId + QStringLiteral("-SignatureValue"));
    if (docData)
        docData->InvalidateIndex();
}

void TkPKI::SignXML(const QList<TXMLNode> &Nodes, const QStringList &SignedProps, bool SignNow, QString &SignedInfoDigest,
                    TXMLNode &SignatureValueNode, bool Enveloped, const TXMLNode &Root, quint8 KeyInfoKinds,
                    const QString &KeyName, const QString &SignatureId, bool GuidPrefix)
{
    SignXML(Nodes, QStringList(), SignedProps, SignNow, SignedInfoDigest, SignatureValueNode, Enveloped, Root,
            KeyInfoKinds, KeyName, SignatureId, GuidPrefix);
}

// Signs at once, so the digest and the value node are of no use to the caller and are dropped.
void TkPKI::SignXML(const QList<TXMLNode> &Nodes, const QStringList &Ids, const QStringList &SignedProps, bool Enveloped,
                    const TXMLNode &Root, quint8 KeyInfoKinds, const QString &KeyName, const QString &SignatureId,
                    bool GuidPrefix)
{
    QString digest;
    TXMLNode valueNode;
    SignXML(Nodes, Ids, SignedProps, true, digest, valueNode, Enveloped, Root, KeyInfoKinds, KeyName, SignatureId,
            GuidPrefix);
}

void TkPKI::SignXML(const QList<TXMLNode> &Nodes, const QStringList &SignedProps, bool Enveloped, const TXMLNode &Root,
                    quint8 KeyInfoKinds, const QString &KeyName, const QString &SignatureId, bool GuidPrefix)
{
    SignXML(Nodes, QStringList(), SignedProps, Enveloped, Root, KeyInfoKinds, KeyName, SignatureId, GuidPrefix);
}

// Removes the first direct child that is a Signature in the XML-DSig namespace with the prefix ds,
// the form SignXML writes. One with another prefix or deeper in the tree stays. SignXML does not
// call this and appends its signature whatever is there.
void TkPKI::ClearExistingSignature(const QList<TXMLNode> &Nodes, bool Enveloped, const TXMLNode &Root)
{
    xmlNode *parent = SignatureParent(Nodes, Enveloped, Root);
    if (!parent)
        return;
    for (xmlNode *c = parent->children; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE && qstrcmp(reinterpret_cast<const char *>(c->name), "Signature") == 0 && c->ns
            && c->ns->prefix && qstrcmp(reinterpret_cast<const char *>(c->ns->prefix), "ds") == 0
            && qstrcmp(reinterpret_cast<const char *>(c->ns->href), PkiXml::DSig) == 0) {
            const std::shared_ptr<TXMLDocData> docData = Root.IsNull() ? Nodes.front().DocData() : Root.DocData();
            // The document data is told while the node still exists. After the free below the loop
            // cannot go on, as c and its next pointer are gone.
            if (docData)
                docData->Removing(c);
            xmlUnlinkNode(c);
            xmlFreeNode(c);
            return;
        }
    }
}
