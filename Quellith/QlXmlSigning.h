#pragma once

// XML signatures made and checked with xmlsec1 over libxml2: RSA-SHA256 over canonical XML 1.0 with SHA-256
// digests (the signer's defaults for an RSA key), the key information as the settings ask.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <openssl/types.h>

#include <vector>

struct TQlXmlSignSettings
{
    // "" the whole document (enveloped), or "#" and the Id of the element to sign.
    QString Uri;
    // An XPath of the element that receives the signature; "" places it by Uri.
    QString SignatureLocation;
    bool IncludePublicKey = true;
    bool IncludeIssuerSerial = true;
    bool IncludeSubjectName = true;
    // The document is written without its XML declaration.
    bool DropDeclaration = false;
    // The bytes are a text's UTF-8, whatever encoding a declaration names.
    bool Utf8Text = true;
};

// The document signed with the certificate's key; throws EQlFailure with the reason.
QByteArray QlSignXml(const QByteArray &xml, X509 *cert, EVP_PKEY *key, const TQlXmlSignSettings &settings);

// The whole document signed (enveloped, appended to the document element, no declaration), with the
// certificate in the key information and the signing time and certificate as signed qualifying properties.
QByteArray QlSignXmlWithProperties(const QByteArray &xml, X509 *cert, EVP_PKEY *key);

// The outcome of checking a document's signatures, and what they cover.
struct TQlXmlVerification
{
    // "" when every signature holds, else the reason.
    QString Failure;
    // A signature covers the whole document but itself (an empty reference, or one to the document
    // element, with the enveloped transform).
    bool WholeDocument = false;
    // The Ids of the document's elements that references name.
    QStringList SignedIds;
};

// Checks every signature of the document against the trusted certificates: the key comes only from an
// X.509 certificate of the key information, which must chain to one of them; nothing is fetched; the
// methods are RSA with SHA-256, -384 or -512 over SHA-2 digests, the transforms the enveloped one and the
// canonical forms; no Id may be given twice.
TQlXmlVerification QlVerifyXmlSignatures(const QByteArray &xml, const std::vector<X509 *> &trusted);
