/*
 * Makes X.509 certificates, revocation lists and key containers in memory with OpenSSL, and runs
 * the xmlsec1 program on files. Small key numbers tie the pieces together: a number picks an RSA
 * key from a pool kept for the life of the process, so a certificate, its issuer's signature and
 * the exported private key agree when the caller passes the same number. Certificates come back
 * owned by a smart pointer, while the encoders borrow raw pointers and return their bytes as
 * copies. A certificate has to be complete before it is signed, so the helpers that change one
 * afterwards sign it again.
 */
#pragma once

// Certificates, keys, stores and signed documents made in the test for the certificate service's cases;
// xmlsec1 signs and checks documents beside our own code.

#include "tests/support/TestEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <vector>

namespace pkitest {

struct TX509Free
{
    void operator()(X509 *x) const { X509_free(x); }
};
using TX509 = std::unique_ptr<X509, TX509Free>;

// RSA keys are slow to make: a few are made once per program and shared by the cases.
inline EVP_PKEY *Key(int i)
{
    // The pool owns the keys and frees them when the program's statics go; callers borrow the
    // pointer and must not free it.
    struct TKeys
    {
        std::vector<EVP_PKEY *> List;
        ~TKeys()
        {
            for (EVP_PKEY *k : List)
                EVP_PKEY_free(k);
        }
    };
    static TKeys keys;
    // Fills the pool up to the wanted index, so Key(2) on an empty pool makes keys 0, 1 and 2. The
    // index must be zero or more.
    while (int(keys.List.size()) <= i)
        keys.List.push_back(EVP_RSA_gen(2048));
    return keys.List[size_t(i)];
}

// A certificate for subjectCn with key i, self-signed unless issuer is given (signed by issuerKey).
inline TX509 MakeCert(const char *subjectCn, int key, long serial, X509 *issuer = nullptr, int issuerKey = -1,
                      const char *org = "Demo d.o.o.")
{
    X509 *x = X509_new();
    // The field counts from zero: 2 means X.509 v3, which the extensions of MakeCaCert need.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    // Valid from a day ago to 30 days ahead, so the certificate is current at once even if clocks
    // differ a little.
    X509_gmtime_adj(X509_getm_notBefore(x), -86400);
    X509_gmtime_adj(X509_getm_notAfter(x), 30L * 86400);
    X509_set_pubkey(x, Key(key));
    X509_NAME *name = X509_get_subject_name(x);
    // The three -1, -1, 0 arguments mean: take the length from the terminating zero, append at the
    // end, and start a new name component. The subject therefore reads C, O, CN in this order.
    X509_NAME_add_entry_by_txt(name, "C", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>("SI"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(org), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(subjectCn), -1, -1, 0);
    // `name` points into the certificate itself, so it is already filled in here and a self-signed
    // certificate gets its own subject as issuer.
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
    // The signature covers all the fields set above, so it comes last. With an issuer, issuerKey
    // must be the number that issuer was made with, or the chain will not verify.
    X509_sign(x, issuer ? Key(issuerKey) : Key(key), EVP_sha256());
    return TX509(x);
}

// An authority's certificate (CA:TRUE, certificate and list signing), self-signed unless issuer is given.
inline TX509 MakeCaCert(const char *cn, int key, long serial, X509 *issuer = nullptr, int issuerKey = -1)
{
    TX509 x = MakeCert(cn, key, serial, issuer, issuerKey);
    for (auto [nid, value] : {std::pair{NID_basic_constraints, "critical,CA:TRUE"}, {NID_key_usage, "keyCertSign,cRLSign"}}) {
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, issuer ? issuer : x.get(), x.get(), nullptr, nullptr, 0);
        X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        // Adds a copy at the end of the list, which is why the extension is still freed here.
        X509_add_ext(x.get(), ext, -1);
        X509_EXTENSION_free(ext);
    }
    // MakeCert signed before the extensions were there; without this second signature the
    // certificate would not verify.
    X509_sign(x.get(), issuer ? Key(issuerKey) : Key(key), EVP_sha256());
    return x;
}

// Moves a certificate's validity to days from now and signs it again with the issuer's key.
inline void SetValidity(X509 *x, long fromDays, long toDays, int signingKey)
{
    // Both ends count from now and may be negative: -10 and -1 give a certificate that expired
    // yesterday. The issuer name stays, so signingKey must be the key that signed it before.
    X509_gmtime_adj(X509_getm_notBefore(x), fromDays * 86400);
    X509_gmtime_adj(X509_getm_notAfter(x), toDays * 86400);
    X509_sign(x, Key(signingKey), EVP_sha256());
}

// A revocation list of the issuer, current, with the given serials revoked; DER.
inline QByteArray MakeCrl(X509 *issuer, int issuerKey, const std::vector<long> &revoked)
{
    X509_CRL *crl = X509_CRL_new();
    // Counted from zero as well: 1 means a v2 list.
    X509_CRL_set_version(crl, 1);
    X509_CRL_set_issuer_name(crl, X509_get_subject_name(issuer));
    // A null first argument allocates a new time. The same object then serves for the list's start
    // an hour ago, its end in seven days and the revocation dates half an hour ago; the setters
    // copy it, so it is freed once, after the loop.
    ASN1_TIME *t = X509_gmtime_adj(nullptr, -3600);
    X509_CRL_set1_lastUpdate(crl, t);
    X509_gmtime_adj(t, 7 * 86400);
    X509_CRL_set1_nextUpdate(crl, t);
    for (long serial : revoked) {
        X509_REVOKED *r = X509_REVOKED_new();
        ASN1_INTEGER *n = ASN1_INTEGER_new();
        ASN1_INTEGER_set(n, serial);
        X509_REVOKED_set_serialNumber(r, n);
        X509_gmtime_adj(t, -1800);
        X509_REVOKED_set_revocationDate(r, t);
        // The list takes over the entry, so `r` is not freed; the serial number was copied into
        // it, so `n` is.
        X509_CRL_add0_revoked(crl, r);
        ASN1_INTEGER_free(n);
    }
    ASN1_TIME_free(t);
    // Puts the entries in serial number order, before signing because their order is part of the
    // signed bytes.
    X509_CRL_sort(crl);
    X509_CRL_sign(crl, Key(issuerKey), EVP_sha256());
    // The first call with a null target returns just the length. The second writes and moves its
    // pointer past the end, so it gets the separate variable `p`.
    const int len = i2d_X509_CRL(crl, nullptr);
    QByteArray out(len, Qt::Uninitialized);
    unsigned char *p = reinterpret_cast<unsigned char *>(out.data());
    i2d_X509_CRL(crl, &p);
    X509_CRL_free(crl);
    return out;
}

inline QByteArray Der(X509 *x)
{
    const int n = i2d_X509(x, nullptr);
    QByteArray out(n, Qt::Uninitialized);
    unsigned char *p = reinterpret_cast<unsigned char *>(out.data());
    i2d_X509(x, &p);
    return out;
}

// Certificate, followed by its unencrypted private key when a key number is given. Zero is a valid
// key number, hence -1 for none.
inline QByteArray Pem(X509 *x, int key = -1)
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, x);
    if (key >= 0)
        PEM_write_bio_PrivateKey(bio, Key(key), nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    // The data still belongs to the BIO, so it is copied before the BIO is freed.
    QByteArray out(data, int(n));
    BIO_free(bio);
    return out;
}

inline QByteArray KeyPem(int key)
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, Key(key), nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    QByteArray out(data, int(n));
    BIO_free(bio);
    return out;
}

inline QByteArray Pkcs12(X509 *x, int key, const char *password)
{
    // No further certificates go in, and the zeros leave the algorithms and iteration counts to
    // OpenSSL's defaults.
    PKCS12 *p12 = PKCS12_create(password, "demo", Key(key), x, nullptr, 0, 0, 0, 0, 0);
    const int n = i2d_PKCS12(p12, nullptr);
    QByteArray out(n, Qt::Uninitialized);
    unsigned char *p = reinterpret_cast<unsigned char *>(out.data());
    i2d_PKCS12(p12, &p);
    PKCS12_free(p12);
    return out;
}

// A PKCS#7 signed-data message carrying the certificates in this order, DER.
inline QByteArray Pkcs7Of(const std::vector<X509 *> &certs)
{
    PKCS7 *p7 = PKCS7_new();
    PKCS7_set_type(p7, NID_pkcs7_signed);
    // The inner content is empty and no signer is added: the message merely carries certificates.
    // Adding one takes its own reference, so the caller keeps ownership.
    PKCS7_content_new(p7, NID_pkcs7_data);
    for (X509 *x : certs)
        PKCS7_add_certificate(p7, x);
    const int n = i2d_PKCS7(p7, nullptr);
    QByteArray out(n, Qt::Uninitialized);
    unsigned char *p = reinterpret_cast<unsigned char *>(out.data());
    i2d_PKCS7(p7, &p);
    PKCS7_free(p7);
    return out;
}

// Upper-case byte pairs with spaces between them: bytes 0a ff would read "0A FF", and the 20 bytes
// of a digest give 59 characters.
inline QString Sha1Hex(const QByteArray &bytes)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.constData(), size_t(bytes.size()), md, &n, EVP_sha1(), nullptr);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(md), int(n)).toHex(' ').toUpper());
}

inline QByteArray Sha1B64(const QByteArray &bytes)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.constData(), size_t(bytes.size()), md, &n, EVP_sha1(), nullptr);
    return QByteArray(reinterpret_cast<const char *>(md), int(n)).toBase64();
}

inline const char *XadesNs() { return "http://uri.etsi.org/01903/v1.1.1#"; }

// xmlsec1 over a file: the Id attributes of "Item" elements and of the signed properties are known to it.
inline QStringList XmlsecIdArgs()
{
    // Without a DTD an XML parser does not know which attributes are identifiers, and a reference
    // such as "#x" would find nothing. Each option is followed by the element it applies to, with
    // its namespace in front where it has one.
    return {QStringLiteral("--id-attr:Id"), QStringLiteral("Item"), QStringLiteral("--id-attr:Id"),
            QStringLiteral("urn:p:Item"), QStringLiteral("--id-attr:Id"),
            QString::fromLatin1(XadesNs()) + QStringLiteral(":SignedProperties")};
}

// 0 when xmlsec1 accepts the signature; its output in `output`.
inline int XmlsecVerify(const QString &file, QString *output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // --insecure leaves out the check of the signer's certificate, so the result speaks for the
    // signature and digests, not for a trusted chain.
    p.start(QStringLiteral("xmlsec1"), QStringList{QStringLiteral("--verify"), QStringLiteral("--insecure")} + XmlsecIdArgs()
                                             + QStringList{file});
    // Also reached when xmlsec1 cannot be started; `output` is then left as it was.
    if (!p.waitForFinished(60000))
        return -1;
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Signs a template (Signature with empty DigestValue and SignatureValue) with key i and its certificate;
// the signed document, or "" with the reason in `output`.
inline QByteArray XmlsecSign(const TestEnvironment &env, const QByteArray &tmpl, int key, X509 *cert,
                             QString *output = nullptr)
{
    const QString keyFile = env.WriteFile(QStringLiteral("xmlsec/key.pem"), KeyPem(key));
    const QString certFile = env.WriteFile(QStringLiteral("xmlsec/cert.pem"), Pem(cert));
    const QString in = env.WriteFile(QStringLiteral("xmlsec/tmpl.xml"), tmpl);
    const QString out = env.Path(QStringLiteral("xmlsec/signed.xml"));
    // Removes an earlier call's result, so that a run that writes nothing cannot return the
    // previous document.
    QFile::remove(out);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The certificate after the comma is loaded together with the key, so xmlsec1 can write it
    // into the signature's key information.
    p.start(QStringLiteral("xmlsec1"), QStringList{QStringLiteral("--sign"), QStringLiteral("--privkey-pem"),
                                                   keyFile + QLatin1Char(',') + certFile}
                                             + XmlsecIdArgs()
                                             + QStringList{QStringLiteral("--output"), out, in});
    p.waitForFinished(60000);
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    QFile f(out);
    if (p.exitCode() != 0 || !f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

} // namespace pkitest
