/*
 * Keeps the key and certificate as PEM bytes rather than OpenSSL handles, so a publisher can be
 * copied and owns no native object. The constructor generates and self-signs once; Sign parses
 * both again on each call and builds the CMS structure from them. Output from either passes
 * through Pem, which collects what a callback writes to a memory BIO.
 */
#pragma once

// A code-signing publisher made on the spot for tests: an EC key with a self-signed certificate, and
// signing of bytes into the attached CMS signed-data form that downloaded files come in.

#include <QByteArray>
#include <QString>

#include <openssl/bio.h>
#include <openssl/pem.h> // before cms.h, which declares its PEM writers only then
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <stdexcept>

struct TTestPublisher
{
    QByteArray CertificatePem;
    QByteArray KeyPem;

    explicit TTestPublisher(const QString &commonName = QStringLiteral("Test Publisher"))
    {
        EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
        X509 *cert = X509_new();
        if (!key || !cert)
            throw std::runtime_error("test publisher: key or certificate not made");
        // X.509 versions count from zero, so 2 means version 3.
        X509_set_version(cert, 2);
        unsigned char serial[8];
        RAND_bytes(serial, sizeof serial);
        // With the top bit clear, a first byte of 0xff becomes 0x7f and the DER integer needs no
        // leading zero byte to stay positive.
        serial[0] &= 0x7f;
        BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
        BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
        BN_free(bn);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 365);
        X509_NAME *name = X509_get_subject_name(cert);
        QByteArray cn = commonName.toUtf8();
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(cn.constData()),
                                   -1, -1, 0);
        // The same name as subject and issuer makes the certificate self-issued. The name pointer
        // belongs to cert and is not freed separately.
        X509_set_issuer_name(cert, name);
        X509_set_pubkey(cert, key);
        // Signing follows every field setter because the signature covers those fields; a later
        // change would invalidate it.
        X509_sign(cert, key, EVP_sha256());
        CertificatePem = Pem([&](BIO *b) { PEM_write_bio_X509(b, cert); });
        KeyPem = Pem([&](BIO *b) { PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr); });
        X509_free(cert);
        EVP_PKEY_free(key);
    }

    // The content signed and carried inside (DER, or PEM "-----BEGIN CMS-----" when pem is set).
    QByteArray Sign(const QByteArray &content, bool pem = false, bool detached = false) const
    {
        BIO *cb = BIO_new_mem_buf(CertificatePem.constData(), int(CertificatePem.size()));
        X509 *cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
        BIO_free(cb);
        BIO *kb = BIO_new_mem_buf(KeyPem.constData(), int(KeyPem.size()));
        EVP_PKEY *key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
        BIO_free(kb);
        BIO *in = BIO_new_mem_buf(content.constData(), int(content.size()));
        // CMS_BINARY keeps the content byte for byte; otherwise line ends would be converted as
        // for text. Without streaming the content is consumed here, so its BIO can be freed before
        // the result is written. With detached set, the output lacks the content and a verifier
        // must be given it separately.
        CMS_ContentInfo *cms = CMS_sign(cert, key, nullptr, in, CMS_BINARY | (detached ? CMS_DETACHED : 0));
        BIO_free(in);
        if (!cms)
            throw std::runtime_error("test publisher: signing failed");
        QByteArray out = Pem([&](BIO *b) {
            if (pem)
                PEM_write_bio_CMS(b, cms);
            else
                i2d_CMS_bio(b, cms);
        });
        CMS_ContentInfo_free(cms);
        X509_free(cert);
        EVP_PKEY_free(key);
        return out;
    }

private:
    template <typename F> static QByteArray Pem(F write)
    {
        BIO *b = BIO_new(BIO_s_mem());
        write(b);
        char *data = nullptr;
        long len = BIO_get_mem_data(b, &data);
        // Copies by length, since DER may contain zero bytes, and before BIO_free, since data
        // points into the BIO's own buffer.
        QByteArray bytes(data, len);
        BIO_free(b);
        return bytes;
    }
};
