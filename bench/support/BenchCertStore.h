/*
 * Constructing the one type here points DV_CERT_STORE_ROOT at a folder inside a temporary
 * directory, makes a key and certificate in memory and saves the same PEM text as cert.pem under
 * each given store. The object has to outlive every use of the stores, because its directory is
 * deleted with it.
 */
#pragma once

// A private root of certificate stores for a benchmark: one self-signed certificate of a common name with
// its 2048-bit RSA key, written into the named stores.
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

struct TBenchCertStore
{
    QTemporaryDir dir;
    TBenchCertStore(const char *commonName, const QStringList &stores)
    {
        qputenv("DV_CERT_STORE_ROOT", QFile::encodeName(dir.filePath(QStringLiteral("stores"))));
        EVP_PKEY *key = EVP_RSA_gen(2048);
        X509 *x = X509_new();
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
        X509_gmtime_adj(X509_getm_notBefore(x), -86400);
        X509_gmtime_adj(X509_getm_notAfter(x), 86400);
        X509_set_pubkey(x, key);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
        // Issuer equals subject and the certificate's own key signs it. Signing comes last because
        // the signature covers the fields set above.
        X509_set_issuer_name(x, X509_get_subject_name(x));
        X509_sign(x, key, EVP_sha256());
        BIO *bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, x);
        PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
        char *data = nullptr;
        // data points into the BIO's own buffer, so the files are written before BIO_free.
        const long n = BIO_get_mem_data(bio, &data);
        for (const QString &store : stores) {
            QDir().mkpath(dir.filePath(QStringLiteral("stores/") + store));
            QFile f(dir.filePath(QStringLiteral("stores/%1/cert.pem").arg(store)));
            f.open(QIODevice::WriteOnly);
            f.write(data, n);
        }
        BIO_free(bio);
        X509_free(x);
        EVP_PKEY_free(key);
    }
};
