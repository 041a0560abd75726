#pragma once

// XML signatures made and checked with xmlsec1 over libxml2: RSA-SHA256 over canonical XML 1.0 with SHA-256
// digests (the signer's defaults for an RSA key), the key information as the settings ask.

#include <QByteArray>
#include <QString>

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

// Checks every signature of the document against the trusted certificates (the signer's certificate from
// its key information must chain to one of them). "" when all hold, else the reason.
QString QlVerifyXmlSignatures(const QByteArray &xml, const std::vector<X509 *> &trusted);
