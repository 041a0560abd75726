#pragma once

// A self-signed signing certificate with its key in one PEM file of a certificate store folder, made in
// the test; the certificate's SHA-1 thumbprint in upper-case hexadecimal.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

inline QString WriteTestSigningCertificate(const QString &folder, const QString &file, const char *commonName)
{
    QDir().mkpath(folder);
    EVP_PKEY *key = EVP_RSA_gen(2048);
    X509 *x = X509_new();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 0x5151);
    X509_gmtime_adj(X509_getm_notBefore(x), -86400);
    X509_gmtime_adj(X509_getm_notAfter(x), 30 * 86400);
    X509_set_pubkey(x, key);
    X509_NAME *name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    X509_set_issuer_name(x, name);
    X509_sign(x, key, EVP_sha256());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    X509_digest(x, EVP_sha1(), digest, &length);
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, x);
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    QFile f(folder + QLatin1Char('/') + file);
    if (f.open(QIODevice::WriteOnly))
        f.write(data, n);
    BIO_free(bio);
    X509_free(x);
    EVP_PKEY_free(key);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex().toUpper());
}

// The certificates of the B2B exchange, made by the openssl program under root: a CA ("ROOT" store) that
// issued the TLS server's certificate for localhost and the user's client certificate (with its key in
// "MY"), and the bank's self-signed certificate ("DV"; its key stays with the bank). The files ca.pem,
// server.pem/.key, user.pem/.key and bank.pem/.key stay in root; user.sha1 and bank.sha1 hold the
// thumbprints. False when openssl failed.
inline bool WriteTestB2BCertificates(const QString &root)
{
    const QString script = QStringLiteral(
            "set -e; cd '%1'; mkdir -p stores/MY stores/DV stores/ROOT;"
            "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=B2BTestCA"
            " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=keyCertSign,cRLSign 2>/dev/null;"
            "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=localhost 2>/dev/null;"
            "printf 'subjectAltName=DNS:localhost\\n' > san.ext;"
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2"
            " -extfile san.ext 2>/dev/null;"
            "openssl req -newkey rsa:2048 -nodes -keyout user.key -out user.csr -subj '/CN=Ana Novak/O=Podjetje' 2>/dev/null;"
            "printf 'extendedKeyUsage=clientAuth\\nkeyUsage=digitalSignature,keyEncipherment\\n' > user.ext;"
            "openssl x509 -req -in user.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out user.pem -days 2"
            " -extfile user.ext 2>/dev/null;"
            "openssl req -x509 -newkey rsa:2048 -nodes -keyout bank.key -out bank.pem -days 2 -subj /CN=B2B-Banka 2>/dev/null;"
            "cat user.pem user.key > stores/MY/user.pem; cp bank.pem stores/DV/bank.pem; cp ca.pem stores/ROOT/ca.pem;"
            "openssl x509 -in user.pem -noout -fingerprint -sha1 | sed 's/.*=//; s/://g' > user.sha1;"
            "openssl x509 -in bank.pem -noout -fingerprint -sha1 | sed 's/.*=//; s/://g' > bank.sha1;")
                                   .arg(root);
    return QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}) == 0;
}
