// XML signature checks and signing: fixtures signed by xmlsec1 from templates and by our own signing, each
// checked both by our check and by xmlsec1.

#include "tests/Client/documents/PkiFixtures.h"

#include "Client/documents/kPKI.h"
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLDocument.h"

#include <libxml/tree.h>

#include <gtest/gtest.h>

using namespace pkitest;

namespace {

// Plain canonical XML without comments, RSA with SHA-1 and SHA-1 digests are the set our check
// accepts. The cases below replace one of them at a time to provoke a refusal.
const char kC14N[] = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
const char kRsaSha1[] = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
const char kSha1[] = "http://www.w3.org/2000/09/xmldsig#sha1";

// One Reference of a signature template. The defaults suit the common case, so {"#a"} is a SHA-1
// reference to the element with that Id, and an empty Type leaves the attribute out.
struct TRef
{
    TRef(const char *uri, const char *digest = kSha1, const char *type = "") : Uri(uri), Digest(digest), Type(type) {}
    QByteArray Uri, Digest, Type;
};

// A Signature template for xmlsec1: empty digests and value, the certificate filled in by xmlsec1.
QByteArray SigTemplate(const QByteArray &c14n, const QByteArray &method, const std::vector<TRef> &refs,
                       const QByteArray &object = QByteArray())
{
    QByteArray t = "<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"sig1\"><ds:SignedInfo>"
                   "<ds:CanonicalizationMethod Algorithm=\"" + c14n + "\"/><ds:SignatureMethod Algorithm=\"" + method + "\"/>";
    for (const TRef &r : refs) {
        t += "<ds:Reference URI=\"" + r.Uri + "\"" + (r.Type.isEmpty() ? QByteArray() : " Type=\"" + r.Type + "\"") + ">";
        // An empty URI means the whole document, which contains the signature itself. The
        // enveloped transform takes the signature out before hashing; without it the digest would
        // depend on its own value. References by Id point to elements beside the signature and
        // need no transform.
        if (r.Uri.isEmpty())
            t += "<ds:Transforms><ds:Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/></ds:Transforms>";
        t += "<ds:DigestMethod Algorithm=\"" + r.Digest + "\"/><ds:DigestValue/></ds:Reference>";
    }
    return t + "</ds:SignedInfo><ds:SignatureValue/><ds:KeyInfo><ds:X509Data/></ds:KeyInfo>" + object + "</ds:Signature>";
}

// The two arguments choose where a signature lands: the second makes it a direct child of the
// root, the first buries it inside item "a". The text and the line break between the items are
// part of what a whole-document signature covers.
QByteArray Invoice(const QByteArray &inside, const QByteArray &signature)
{
    return "<Racun xmlns=\"\"><Item Id=\"a\">Znesek 10,00 EUR" + inside + "</Item>\n  <Item Id=\"b\">Kupec Novak</Item>"
           + signature + "</Racun>";
}

// The signed properties with the certificate digest given (Base64 SHA-1).
QByteArray SignedPropsObject(const QByteArray &certDigest)
{
    // The Target and the Id repeat "sig1" from SigTemplate. A reference to
    // "#sig1-SignedProperties" resolves only while the names agree.
    return "<ds:Object><xds:QualifyingProperties xmlns:xds=\"http://uri.etsi.org/01903/v1.1.1#\" Target=\"#sig1\">"
           "<xds:SignedProperties Id=\"sig1-SignedProperties\"><xds:SignedSignatureProperties>"
           "<xds:SigningTime>2026-12-17T08:00:00</xds:SigningTime><xds:SigningCertificate><xds:Cert><xds:CertDigest>"
           "<xds:DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><xds:DigestValue>" + certDigest +
           "</xds:DigestValue></xds:CertDigest></xds:Cert></xds:SigningCertificate></xds:SignedSignatureProperties>"
           "</xds:SignedProperties></xds:QualifyingProperties></ds:Object>";
}

// Searches depth first in document order over n, its descendants and its later siblings. It
// compares local names, so the "ds" prefix plays no part, and gives null when nothing matches.
xmlNode *FindElement(xmlNode *n, const char *name)
{
    for (; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE && qstrcmp(reinterpret_cast<const char *>(n->name), name) == 0)
            return n;
        if (xmlNode *c = FindElement(n->children, name))
            return c;
    }
    return nullptr;
}

// Collects the nodes to hand to the check, looking only at direct children of the root. They come
// in the order of the Ids and not of the document, and an Id that is not there is passed over
// without a message.
QList<TXMLNode> NodesOf(TXMLDocument &doc, const QStringList &ids)
{
    TXMLNode root = doc.DocumentElement();
    if (ids.isEmpty())
        return {root};
    QList<TXMLNode> nodes;
    for (const QString &id : ids)
        for (xmlNode *c = root.Handle()->children; c; c = c->next) {
            // The function returns a copy that the caller has to free. Text nodes, such as the
            // line break between the items, have no attributes and leave v null.
            xmlChar *v = c->type == XML_ELEMENT_NODE ? xmlGetNoNsProp(c, reinterpret_cast<const xmlChar *>("Id")) : nullptr;
            if (v && QString::fromUtf8(reinterpret_cast<const char *>(v)) == id)
                nodes << TXMLNode(root.DocData(), c);
            xmlFree(v);
        }
    return nodes;
}

// Gives the XML tests one signer whose certificate and key are in "MY", and a second certificate
// that is in no store. Check and Xmlsec run the same bytes through our check and through xmlsec1,
// so a test can compare the two verdicts.
class PkiXml : public TempEnvTest
{
protected:
    void SetUp() override
    {
        env.SetEnv("DV_CERT_STORE_ROOT", QFile::encodeName(env.Path(QStringLiteral("stores"))));
        // The serial has several digits so that the signing test can find it in the
        // X509SerialNumber element.
        signer = MakeCert("Ana Novak", 0, 4660);
        other = MakeCert("Bojan Zupan", 1, 17);
        env.WriteFile(QStringLiteral("stores/MY/ana.pem"), Pem(signer.get(), 0));
    }

    // Completes a template with key 0 and the signer's certificate. When xmlsec1 fails, its output
    // goes into the test's message and an empty array comes back, which callers may have to test
    // for.
    QByteArray XmlsecSigned(const QByteArray &tmpl)
    {
        QString out;
        const QByteArray signedDoc = XmlsecSign(env, tmpl, 0, signer.get(), &out);
        EXPECT_FALSE(signedDoc.isEmpty()) << out.toStdString();
        return signedDoc;
    }

    // Our check over the document, with the nodes of those Ids (none: the document element).
    int Check(const QByteArray &xml, const QStringList &ids, QString *message = nullptr, const QString &language = QString(),
              const TRequestCertByKeyName &handler = nullptr)
    {
        // Parses the bytes anew for each check, so nothing remains from an earlier run. The
        // document is declared first because the nodes passed on point into it.
        TXMLDocument doc;
        doc.LoadFromBytes(xml);
        TkPKI pki;
        pki.Language = language;
        // 1 means valid, 2 means signed but changed since, and 0 means that there is no signature
        // of the accepted form or no certificate to check it with.
        const int result = pki.VerifiedXML(NodesOf(doc, ids), handler);
        // Taken after the check, as the message describes the outcome of that call.
        if (message)
            *message = pki.ErrorMsg();
        return result;
    }

    // Gives the exit code of xmlsec1, where 0 means that it accepts the signature.
    int Xmlsec(const QByteArray &xml)
    {
        QString out;
        const int rc = XmlsecVerify(env.WriteFile(QStringLiteral("check.xml"), xml), &out);
        return rc;
    }

    TX509 signer, other;
};

// The opening common to the Slovenian messages, which are the ones used while no language is set.
const QString kPre = QStringLiteral("Napaka pri preverjanju XML podpisa: ");

// Our check is stricter than xmlsec1. Documents that are cryptographically sound must still be
// refused for a signature in the wrong place, a foreign algorithm or references that do not match
// the nodes asked about.
TEST_F(PkiXml, SignaturesOfXmlsecAreJudgedByTheirStructureAndAlgorithms)
{
    const std::vector<TRef> enveloped = {{""}};
    struct Case
    {
        const char *Name;
        QByteArray Doc;
        // The nodes the caller wants confirmed. They must match the references exactly: a
        // signature over "#a" and "#b" passes for both items but is refused when only "a" is asked
        // about, although nothing was changed.
        QStringList Ids;
        int Expected;
        QString Text; // "" for a valid one
    } cases[] = {
        {"enveloped", XmlsecSigned(Invoice("", SigTemplate(kC14N, kRsaSha1, enveloped))), {}, 1, QString()},
        {"deeper", XmlsecSigned(Invoice(SigTemplate(kC14N, kRsaSha1, enveloped), "")), {}, 0, kPre + QStringLiteral("XML ni podpisan.")},
        {"exclusive", XmlsecSigned(Invoice("", SigTemplate("http://www.w3.org/2001/10/xml-exc-c14n#", kRsaSha1, enveloped))), {}, 0,
         kPre + QStringLiteral("Neveljaven tip normalizacije.")},
        {"comments", XmlsecSigned(Invoice("", SigTemplate(QByteArray(kC14N) + "#WithComments", kRsaSha1, enveloped))), {}, 0,
         kPre + QStringLiteral("Neveljaven tip normalizacije.")},
        {"rsa-sha256", XmlsecSigned(Invoice("", SigTemplate(kC14N, "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256", enveloped))),
         {}, 0, kPre + QStringLiteral("Neveljaven tip podpisa.")},
        {"sha256", XmlsecSigned(Invoice("", SigTemplate(kC14N, kRsaSha1, {{"", "http://www.w3.org/2001/04/xmlenc#sha256"}}))), {}, 0,
         kPre + QStringLiteral("Neveljavna zgoščevalna metoda.")},
        {"two ids", XmlsecSigned(Invoice("", SigTemplate(kC14N, kRsaSha1, {{"#a"}, {"#b"}}))), {"a", "b"}, 1, QString()},
        {"two references, one node", XmlsecSigned(Invoice("", SigTemplate(kC14N, kRsaSha1, {{"#a"}, {"#b"}}))), {"a"}, 0,
         kPre + QStringLiteral("Podpisani podatki se ne ujemajo s preverjanimi.")},
        {"whole document and signed properties (certificate's DER)",
         XmlsecSigned(Invoice("", SigTemplate(kC14N, kRsaSha1,
                                              {{""}, {"#sig1-SignedProperties", kSha1, "http://uri.etsi.org/01903/v1.1.1#SignedProperties"}},
                                              SignedPropsObject(Sha1B64(Der(signer.get())))))),
         {}, 1, QString()},
        {"inherited prefixes",
         XmlsecSigned("<p:Racun xmlns:p=\"urn:p\" xmlns=\"urn:d\"><p:Item Id=\"a\" p:x=\"1\" b=\"2\"><p:Znesek>10,00</p:Znesek>"
                      "<Kupec/></p:Item>" + SigTemplate(kC14N, kRsaSha1, {{"#a"}}) + "</p:Racun>"),
         {"a"}, 1, QString()},
    };
    for (const Case &c : cases) {
        // Names the case in each failure message, as all of them go through the same lines.
        SCOPED_TRACE(c.Name);
        // An empty document means that xmlsec1 did not sign the template, so there is nothing to
        // judge.
        ASSERT_FALSE(c.Doc.isEmpty());
        // Every fixture is a signature xmlsec1 itself accepts; what we refuse, we refuse for its form.
        EXPECT_EQ(Xmlsec(c.Doc), 0);
        QString text;
        EXPECT_EQ(Check(c.Doc, c.Ids, &text), c.Expected) << text.toStdString();
        if (!c.Text.isEmpty()) {
            EXPECT_EQ(text, c.Text);
        }
    }
}

// Pairs changes that must break a signature with a change of layout that must not, and requires
// xmlsec1 to agree on each.
TEST_F(PkiXml, ChangesAfterSigningAreInvalidAndLayoutIsNot)
{
    const QByteArray enveloped = XmlsecSigned(Invoice("", SigTemplate(kC14N, kRsaSha1, {{""}})));
    const QByteArray ids = XmlsecSigned(Invoice("", SigTemplate(kC14N, kRsaSha1, {{"#a"}, {"#b"}})));
    QByteArray severalLines = enveloped;
    {
        // 19 is the length of the opening tag, so at points to the first character of the value.
        const qsizetype at = severalLines.indexOf("<ds:SignatureValue>") + 19;
        // The later position is filled first. The other way round, the insertion at 30 would shift
        // the one at 100.
        severalLines.insert(at + 100, "\r\n  ");
        severalLines.insert(at + 30, "\n ");
    }
    QByteArray trailingBreak = enveloped;
    // The digest value lies within SignedInfo, so the break also spoils the signature. The
    // expected text speaks of the data all the same: the digest is compared first, and the line
    // break is not skipped there.
    trailingBreak.replace("</ds:DigestValue>", "\n</ds:DigestValue>");
    QByteArray signatureChanged = enveloped;
    {
        // 19 characters of tag and 6 more lead into the middle of the value, past its first
        // characters.
        const qsizetype at = signatureChanged.indexOf("<ds:SignatureValue>") + 25;
        // Swaps in another letter of the Base64 alphabet, so the value still decodes and only the
        // signature turns out wrong. Taking B where an A stands makes sure that the byte really
        // changes.
        signatureChanged[at] = signatureChanged[at] == 'A' ? 'B' : 'A';
    }
    struct Case
    {
        const char *Name;
        QByteArray Doc;
        QStringList Ids;
        int Expected;
        // The wording depends on what was checked: a whole document reports "chnaged", elements by
        // Id report "changed". Both are compared letter for letter.
        const char *English;
    } cases[] = {
        {"one changed character, whole document", QByteArray(enveloped).replace("10,00", "10,01"), {}, 2,
         "Error when checking XML signature: Data was chnaged after sign."},
        {"one changed character, an element", QByteArray(ids).replace("Novak", "Nowak"), {"a", "b"}, 2,
         "Error when checking XML signature: Data was changed after sign."},
        {"digest with a trailing line break", trailingBreak, {}, 2, "Error when checking XML signature: Data was chnaged after sign."},
        {"signature value changed", signatureChanged, {}, 2, "Error when checking XML signature: Signature is not valid."},
        {"signature value over several lines", severalLines, {}, 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QString text;
        EXPECT_EQ(Check(c.Doc, c.Ids, &text, QStringLiteral("USA")), c.Expected);
        EXPECT_EQ(text, QString::fromUtf8(c.English));
        // The two checks must agree: xmlsec1 accepts exactly the documents for which ours returns
        // 1.
        EXPECT_EQ(Xmlsec(c.Doc) == 0, c.Expected == 1);
    }
}

// An unsigned document is enough to see the choice of language: "USA" gives English, while "SVN"
// and an empty language both give Slovenian.
TEST_F(PkiXml, LanguageChoosesTheTexts)
{
    const QByteArray unsigned_ = "<Racun><Item Id=\"a\"/></Racun>";
    struct Case
    {
        QString Language;
        QString Text;
    } cases[] = {
        {QStringLiteral("USA"), QStringLiteral("Error when checking XML signature: XML not signed.")},
        {QStringLiteral("SVN"), kPre + QStringLiteral("XML ni podpisan.")},
        {QString(), kPre + QStringLiteral("XML ni podpisan.")},
    };
    for (const Case &c : cases) {
        QString text;
        EXPECT_EQ(Check(unsigned_, {}, &text, c.Language), 0);
        EXPECT_EQ(text, c.Text);
    }
    TkPKI pki;
    // An empty list of nodes raises an exception and is not reported as an unsigned document with
    // 0.
    EXPECT_THROW(pki.VerifiedXML({}), Exception);
    // The old entry decides nothing.
    TXMLDocument doc;
    doc.LoadFromBytes(unsigned_);
    // It returns false and leaves the same message as VerifiedXML does for a document without a
    // signature.
    EXPECT_FALSE(pki.VerifyXML(doc.DocumentElement()));
    EXPECT_EQ(pki.ErrorMsg(), kPre + QStringLiteral("XML ni podpisan."));
}

// Adds signing with our own code to the fixture, so that its output can go through the same two
// checks as the signatures of xmlsec1.
class PkiSign : public PkiXml
{
protected:
    // A document signed by our signing with the "MY" store's certificate.
    QByteArray Signed(const std::function<void(TkPKI &, TXMLDocument &)> &sign)
    {
        TXMLDocument doc;
        doc.LoadFromBytes(Invoice("", ""));
        TkPKI pki;
        // The certificate is selected before the callback runs, so each test passes only the
        // SignXML call it is about. The callback changes the document in place, and the bytes are
        // taken afterwards.
        pki.SetMyCert(QStringLiteral("Novak"), QString());
        sign(pki, doc);
        return doc.DocumentElement().XMLBytes();
    }
};

TEST_F(PkiSign, SignedDocumentsPassOurCheckAndXmlsec)
{
    const QByteArray enveloped = Signed([](TkPKI &pki, TXMLDocument &doc) {
        // The third argument asks for an enveloped signature. The 1 writes the certificate into
        // the signature, where the key name test passes 4. The last text becomes the signature's
        // Id.
        pki.SignXML({doc.DocumentElement()}, {QStringLiteral("2026-12-17T08:00:00+01:00")}, true, TXMLNode(), 1, QString(),
                    QStringLiteral("podpis"), false);
    });
    EXPECT_EQ(Check(enveloped, {}), 1);
    EXPECT_EQ(Xmlsec(enveloped), 0);
    EXPECT_TRUE(enveloped.contains("<xds:SigningTime>2026-12-17T08:00:00+01:00</xds:SigningTime>"));
    EXPECT_TRUE(enveloped.contains("<ds:X509IssuerName>C=SI, O=Demo d.o.o., CN=Ana Novak</ds:X509IssuerName>"));
    // The serial given to MakeCert in SetUp, written as a decimal number.
    EXPECT_TRUE(enveloped.contains("<ds:X509SerialNumber>4660</ds:X509SerialNumber>"));
    // The Id of the value is built from the signature's Id with a fixed ending.
    EXPECT_TRUE(enveloped.contains("<ds:SignatureValue Id=\"podpis-SignatureValue\">"));

    // Two elements without Ids: theirs are made from the signature's; xmlsec1 finds the same digests.
    QByteArray twoElements = Signed([](TkPKI &pki, TXMLDocument &doc) {
        // The nodes are fetched before their Ids are removed, since NodesOf finds them by Id.
        const QList<TXMLNode> items = NodesOf(doc, {"a", "b"});
        for (const TXMLNode &n : items)
            xmlUnsetProp(n.Handle(), reinterpret_cast<const xmlChar *>("Id"));
        pki.SignXML(items, {QStringLiteral("2026-12-17T08:00:00")}, false, TXMLNode(), 1, QString(), QStringLiteral("sig"), false);
    });
    EXPECT_TRUE(twoElements.contains("<Item Id=\"sig-data1\">"));
    EXPECT_TRUE(twoElements.contains("<Item Id=\"sig-data2\">"));
    EXPECT_TRUE(twoElements.contains("<ds:Reference URI=\"#sig-data1\">"));
    EXPECT_TRUE(twoElements.contains("<ds:Reference URI=\"#sig-data2\">"));
    // The made Ids are numbered from 1 in the order of the nodes, so they also serve to find the
    // elements for the check.
    EXPECT_EQ(Check(twoElements, {"sig-data1", "sig-data2"}), 1);
    EXPECT_EQ(Xmlsec(twoElements), 0);

    // The fixed prefix and one element: the element takes the signature's own Id.
    const QByteArray guid = Signed([](TkPKI &pki, TXMLDocument &doc) {
        // The last argument turns on the fixed prefix. The given "X1" then appears behind it in
        // the signature's Id and replaces the "a" of the signed item.
        pki.SignXML(NodesOf(doc, {"a"}), {}, false, TXMLNode(), 1, QString(), QStringLiteral("X1"), true);
    });
    EXPECT_TRUE(guid.contains("<Item Id=\"X1\">"));
    EXPECT_TRUE(guid.contains("Id=\"Signature-384F2980-D0C1-426D-B5E1-B34662EADE53-X1\""));
    // With the fixed prefix the signature value gets no Id of its own, unlike in the first
    // document.
    EXPECT_FALSE(guid.contains("-SignatureValue"));
    EXPECT_EQ(Check(guid, {"X1"}), 1);
}

// Splits signing between two objects. One holds only the public certificate, builds the signature
// and hands out the digest; the other holds the key and sees nothing but that digest.
TEST_F(PkiSign, PreparedSignatureTakesAValueSignedElsewhere)
{
    TXMLDocument doc;
    doc.LoadFromBytes(Invoice("", ""));
    TkPKI outside; // the signer elsewhere, holding the key
    outside.SetMyCert(QStringLiteral("Novak"), QString());
    TkPKI pki;
    // Only the certificate crosses over. The preparing object needs it for the certificate element
    // but has no key to sign with.
    pki.SetRecipientSigningCertB64(outside.ExportMyPublicCertB64());
    QString digest;
    TXMLNode valueNode;
    // The digest and valueNode arguments are outputs: what has to be signed and the empty element
    // that will take the result. The document must stay alive until that element is filled.
    pki.SignXML({doc.DocumentElement()}, {}, {QStringLiteral("2026-12-17T08:00:00")}, false, digest, valueNode, true,
                TXMLNode(), 1, QString(), QStringLiteral("p"), false);
    // The digest comes as Base64, 28 characters for 20 bytes, which is the form SignHash takes.
    ASSERT_EQ(digest.size(), 28);
    EXPECT_TRUE(valueNode.Text().isEmpty());
    // Filling in the value completes the signature, so this has to come before the document is
    // turned into bytes.
    valueNode.SetText(outside.SignHash(digest.toLatin1()));
    const QByteArray xml = doc.DocumentElement().XMLBytes();
    EXPECT_EQ(Check(xml, {}), 1);
    EXPECT_EQ(Xmlsec(xml), 0);
}

TEST_F(PkiSign, UpperCaseIdentifiersAndBothCertificateDigestsAreAccepted)
{
    TXMLDocument doc;
    doc.LoadFromBytes(Invoice("", ""));
    TkPKI pki;
    pki.SetMyCert(QStringLiteral("Novak"), QString());
    pki.SignXML({doc.DocumentElement()}, {QStringLiteral("2026-12-17T08:00:00")}, true, TXMLNode(), 1, QString(),
                QStringLiteral("u"), false);
    // Every identifier in upper case, SignedInfo signed again over its new canonical form.
    xmlNode *root = doc.DocumentElement().Handle();
    xmlNode *signedInfo = FindElement(root, "SignedInfo");
    // Walks SignedInfo and everything below it in document order without recursion. It goes down
    // to the first child where there is one. Otherwise it climbs until a node has a next sibling,
    // and it ends when the climb arrives at SignedInfo itself. Stopping there keeps the rest of
    // the signature unchanged, so the digests of the signed data still fit.
    for (xmlNode *n = signedInfo; n;) {
        if (n->type == XML_ELEMENT_NODE) {
            for (const char *a : {"Algorithm", "Type"}) {
                // v is a copy, so it stays valid while xmlSetProp replaces the attribute, and it
                // has to be freed afterwards.
                if (xmlChar *v = xmlGetNoNsProp(n, reinterpret_cast<const xmlChar *>(a))) {
                    const QByteArray upper = QByteArray(reinterpret_cast<const char *>(v)).toUpper();
                    xmlSetProp(n, reinterpret_cast<const xmlChar *>(a), reinterpret_cast<const xmlChar *>(upper.constData()));
                    xmlFree(v);
                }
            }
        }
        if (n->children)
            n = n->children;
        else {
            while (n && n != signedInfo && !n->next)
                n = n->parent;
            n = (n && n != signedInfo) ? n->next : nullptr;
        }
    }
    xmlNode *sig = signedInfo->parent;
    // The new attribute values are part of the signed bytes, so the old signature value no longer
    // fits. It is replaced by one over the canonical form of SignedInfo as it now stands.
    TXMLNode(doc.DocumentElement().DocData(), FindElement(root, "SignatureValue"))
            .SetText(pki.SignatureOfBytes(pki.CanonicalBytes(signedInfo, sig), false));
    EXPECT_EQ(Check(doc.DocumentElement().XMLBytes(), {}), 1);
}

// A signature that names its key carries no certificate, so the check has to ask the handler for
// candidates.
TEST_F(PkiSign, KeyNameTakesTheHandlersCertificatesInTurn)
{
    const QByteArray xml = Signed([](TkPKI &pki, TXMLDocument &doc) {
        // 4 writes a KeyName element with the text that follows it, in place of the certificate.
        pki.SignXML({doc.DocumentElement()}, {}, true, TXMLNode(), 4, QStringLiteral("demo-podpisnik"), QStringLiteral("k"), false);
    });
    ASSERT_TRUE(xml.contains("<ds:KeyName>demo-podpisnik</ds:KeyName>"));
    const TX509 third = MakeCert("Tretji", 2, 3);
    QString asked;
    // Offers three candidates, PEM and bare Base64 mixed, with the true signer last. The check may
    // not stop at the first two, whose keys do not fit.
    auto handler = [&](TkPKI *, const QString &name, QStringList &certs) {
        asked = name;
        certs << QString::fromLatin1(Pem(other.get())) << QString::fromLatin1(Der(third.get()).toBase64())
              << QString::fromLatin1(Der(signer.get()).toBase64());
    };
    QString text;
    EXPECT_EQ(Check(xml, {}, &text, QString(), handler), 1) << text.toStdString();
    EXPECT_EQ(asked, QStringLiteral("demo-podpisnik"));
    // Without a handler nobody can supply the certificate. The result is 0 and not 2, as nothing
    // was shown to be changed.
    EXPECT_EQ(Check(xml, {}, &text, QStringLiteral("USA")), 0);
    EXPECT_EQ(text, QStringLiteral("Error when checking XML signature: Certificate is missing."));
}

// An enveloped signature covers the whole document, so it makes sense only for the root.
TEST_F(PkiSign, SeveralElementsCannotBeEnveloped)
{
    TXMLDocument doc;
    doc.LoadFromBytes(Invoice("", ""));
    TkPKI pki;
    try {
        // This object has no certificate either, yet the message is about the type: the nodes are
        // checked before the certificate is needed.
        pki.SignXML(NodesOf(doc, {"a", "b"}), {}, true, TXMLNode(), 1, QString(), QStringLiteral("s"), false);
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("In \"Enveloped\" type only root can be signed!"));
    }
    // Without a signing certificate the certificate element cannot be written.
    EXPECT_THROW(pki.SignXML({doc.DocumentElement()}, {}, true, TXMLNode(), 1, QString(), QStringLiteral("s"), false), Exception);
    // Whatever the failed call may have put into the document, no trace of a signature may be left
    // after clearing.
    pki.ClearExistingSignature({doc.DocumentElement()}, true, TXMLNode());
    EXPECT_FALSE(doc.DocumentElement().XMLBytes().contains("Signature"));
}

} // namespace
