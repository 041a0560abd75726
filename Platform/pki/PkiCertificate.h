#pragma once

#include <QByteArray>
#include <QString>

#include <openssl/types.h>

#include <memory>
#include <vector>

// The text of OpenSSL's error queue (emptied on reading), one line; fallback when the queue is empty.
QString PkiErrorText(const QString &fallback = QStringLiteral("Unknown error."));
// The "not found" text of a store search, which leaves nothing in OpenSSL's queue.
QString PkiNotFoundText();

// One certificate, with its private key where the store holds one. Shared: the slots of the certificate
// service and the store hold the same object.
class TPkiCertificate
{
public:
    TPkiCertificate(X509 *cert, EVP_PKEY *key = nullptr, QString file = QString()); // takes both
    ~TPkiCertificate();
    TPkiCertificate(const TPkiCertificate &) = delete;
    TPkiCertificate &operator=(const TPkiCertificate &) = delete;

    X509 *Cert() const { return cert; }
    EVP_PKEY *Key() const { return key; }
    bool HasKey() const { return key != nullptr; }
    // Sets the private key (taken); false when it does not belong to the certificate.
    bool SetKey(EVP_PKEY *k);
    EVP_PKEY *PublicKey() const; // the certificate's own, not owned
    const QString &File() const { return file; }
    void SetFile(const QString &f) { file = f; }

    QByteArray Der() const;
    QByteArray Thumbprint() const; // the SHA-1 of the DER bytes, 20 bytes
    // Two upper-case hexadecimal digits per byte, single blanks between (59 characters).
    QString FingerPrintText() const;
    // Attribute values only, joined by ", ", in the order of the encoded name.
    QString SubjectSimple() const;
    QString IssuerSimple() const;
    // "C=SI, O=..., CN=..." in the order of the encoded name, values with separators quoted.
    QString SubjectX500() const;
    QString IssuerX500() const;
    QByteArray SerialBytes() const; // big-endian, as encoded
    QString SerialDecimal() const;  // "" for a zero serial
    // The certificate's key can check signatures and is RSA (the signed documents speak RSA-SHA1).
    bool HasRsaKey() const;

private:
    X509 *cert;
    EVP_PKEY *key;
    QString file;
};

using TPkiCertificatePtr = std::shared_ptr<TPkiCertificate>;

// A certificate or list time in UTC as days since 30.12.1899 (0 when it does not read).
double PkiUtcDays(const ASN1_TIME *t);

QString PkiSimpleName(const X509_NAME *name);
QString PkiX500Name(const X509_NAME *name);
// One attribute of a name as the X.500 string writes it: "CN=value", unknown kinds by "OID." and their
// dotted identifier, a serial number as "OID.2.5.4.5".
QString PkiX500Entry(const struct X509_name_entry_st *entry);
QString PkiFingerPrintText(const QByteArray &thumbprint);
// Blanks removed, upper case: the form fingerprints are compared in.
QString PkiFingerPrintKey(const QString &text);

// Certificates from bytes: DER or PEM certificates, PKCS#7 signed messages (DER or PEM) with their
// certificates in message order, or the Base64 of any DER form. Empty when nothing is a certificate.
std::vector<TPkiCertificatePtr> PkiReadCertificates(const QByteArray &bytes);
// Whether the bytes hold a certificate or PKCS#7 message at all (the "unknown type" question).
bool PkiLooksLikeCertificateData(const QByteArray &bytes);
