/*
 * Wraps an OpenSSL certificate with its optional private key, and turns names, times, serials and
 * fingerprints into text. PkiReadCertificates is the way in from bytes: it tries PEM, then DER,
 * then Base64, and each certificate found becomes a shared TPkiCertificate. The class owns the
 * OpenSSL objects it holds and frees them once. OpenSSL's error queue is state shared by the calls
 * of a thread, so code that expects failures, such as trying formats, clears it, and PkiErrorText
 * then reports only errors that matter.
 */
#include "Platform/pki/PkiCertificate.h"

#include "Platform/rtl/Base64.h"

#include <QDate>
#include <QStringList>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

// Takes the errors oldest first and joins them with "; ". Reading removes them, so a second call
// in a row returns the fallback.
QString PkiErrorText(const QString &fallback)
{
    QStringList lines;
    unsigned long code;
    while ((code = ERR_get_error()) != 0) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        lines << QString::fromLatin1(buf);
    }
    return lines.isEmpty() ? fallback : lines.join(QStringLiteral("; "));
}

QString PkiNotFoundText() { return PkiErrorText(QStringLiteral("Cannot find object or property.")); }

TPkiCertificate::TPkiCertificate(X509 *c, EVP_PKEY *k, QString f) : cert(c), key(k), file(std::move(f)) {}

// Both frees accept null, so a certificate without a key needs no test.
TPkiCertificate::~TPkiCertificate()
{
    X509_free(cert);
    EVP_PKEY_free(key);
}

// Takes k in both outcomes: a key that does not match is freed here and the old one stays. Null
// passes the check, removes the key and returns true.
bool TPkiCertificate::SetKey(EVP_PKEY *k)
{
    if (k && X509_check_private_key(cert, k) != 1) {
        // A mismatch is an ordinary answer, so its error must not turn up later in PkiErrorText.
        ERR_clear_error();
        EVP_PKEY_free(k);
        return false;
    }
    EVP_PKEY_free(key);
    key = k;
    return true;
}

EVP_PKEY *TPkiCertificate::PublicKey() const { return X509_get0_pubkey(cert); }

QByteArray TPkiCertificate::Der() const
{
    // The first call only measures, the second writes. It also moves p past the end, which is why
    // p is a separate pointer and not out's own.
    const int n = i2d_X509(cert, nullptr);
    if (n <= 0)
        return QByteArray();
    QByteArray out(n, Qt::Uninitialized);
    unsigned char *p = reinterpret_cast<unsigned char *>(out.data());
    i2d_X509(cert, &p);
    return out;
}

QByteArray TPkiCertificate::Thumbprint() const
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (X509_digest(cert, EVP_sha1(), md, &n) != 1)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(md), static_cast<int>(n));
}

QString TPkiCertificate::FingerPrintText() const { return PkiFingerPrintText(Thumbprint()); }
QString TPkiCertificate::SubjectSimple() const { return PkiSimpleName(X509_get_subject_name(cert)); }
QString TPkiCertificate::IssuerSimple() const { return PkiSimpleName(X509_get_issuer_name(cert)); }
QString TPkiCertificate::SubjectX500() const { return PkiX500Name(X509_get_subject_name(cert)); }
QString TPkiCertificate::IssuerX500() const { return PkiX500Name(X509_get_issuer_name(cert)); }

QByteArray TPkiCertificate::SerialBytes() const
{
    const ASN1_INTEGER *serial = X509_get0_serialNumber(cert);
    // OpenSSL stores the magnitude without the sign padding of DER: an encoded 00 80 comes out as
    // the single byte 80.
    return QByteArray(reinterpret_cast<const char *>(ASN1_STRING_get0_data(serial)), ASN1_STRING_length(serial));
}

QString TPkiCertificate::SerialDecimal() const
{
    BIGNUM *bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr);
    if (!bn)
        return QString();
    QString s;
    if (!BN_is_zero(bn)) {
        char *dec = BN_bn2dec(bn);
        s = dec ? QString::fromLatin1(dec) : QString();
        // BN_bn2dec allocates with OpenSSL's allocator, so the string goes back through
        // OPENSSL_free.
        OPENSSL_free(dec);
    }
    BN_free(bn);
    return s;
}

bool TPkiCertificate::HasRsaKey() const
{
    // Judges by the type of the public key alone; a key OpenSSL cannot load comes back null and
    // counts as not RSA.
    EVP_PKEY *pub = PublicKey();
    return pub && EVP_PKEY_is_a(pub, "RSA");
}

namespace {

// The value as text whatever string type the certificate uses, since OpenSSL converts to UTF-8
// first. A value that does not convert becomes an empty string and leaves no error behind.
QString EntryValue(const X509_NAME_ENTRY *entry)
{
    unsigned char *utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    if (n < 0) {
        ERR_clear_error();
        return QString();
    }
    const QString s = QString::fromUtf8(reinterpret_cast<const char *>(utf8), n);
    OPENSSL_free(utf8);
    return s;
}

// The attribute keys of the X.500 name string; others go as their dotted object identifier.
QString X500Key(const ASN1_OBJECT *object)
{
    // These are not OpenSSL's own short names throughout: the state is S and not ST, the mail
    // address E and not emailAddress.
    switch (OBJ_obj2nid(object)) {
    case NID_commonName: return QStringLiteral("CN");
    case NID_localityName: return QStringLiteral("L");
    case NID_organizationName: return QStringLiteral("O");
    case NID_organizationalUnitName: return QStringLiteral("OU");
    case NID_countryName: return QStringLiteral("C");
    case NID_stateOrProvinceName: return QStringLiteral("S");
    case NID_streetAddress: return QStringLiteral("STREET");
    case NID_pkcs9_emailAddress: return QStringLiteral("E");
    case NID_serialNumber: return QStringLiteral("SERIALNUMBER");
    case NID_domainComponent: return QStringLiteral("DC");
    case NID_givenName: return QStringLiteral("G");
    case NID_surname: return QStringLiteral("SN");
    case NID_title: return QStringLiteral("T");
    case NID_initials: return QStringLiteral("I");
    default: break;
    }
    char oid[128];
    // The final 1 demands the dotted number even where OpenSSL knows a name, giving for example
    // OID.2.5.4.97.
    OBJ_obj2txt(oid, sizeof oid, object, 1);
    return QStringLiteral("OID.") + QString::fromLatin1(oid);
}

// Quotes a value that would otherwise blur the string's separators, and doubles quotes inside it:
// A "B", C becomes "A ""B"", C". An empty value is written as "", and so is quoted too, like one
// with a blank at either end. The emptiness test must come first, as front() and back() need a
// character.
QString QuotedX500Value(const QString &v)
{
    static const QString special = QStringLiteral(",+=\"\n<>#;");
    bool quote = v.isEmpty() || v.front().isSpace() || v.back().isSpace();
    for (const QChar c : v)
        if (special.contains(c))
            quote = true;
    if (!quote)
        return v;
    return QLatin1Char('"') + QString(v).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
}

} // namespace

// Whole days from QDate, the time of day as a fraction: 1 January 1900 at 12:00 gives 2.5. tm
// counts years from 1900 and months from 0, hence the additions.
double PkiUtcDays(const ASN1_TIME *t)
{
    struct tm tm = {};
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
        return 0;
    const qint64 days = QDate(1899, 12, 30).daysTo(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
    return double(days) + (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) / 86400.0;
}

QString PkiSimpleName(const X509_NAME *name)
{
    QStringList parts;
    const int n = name ? X509_NAME_entry_count(name) : 0;
    // An attribute that does not convert still adds an empty part, so the number of separators
    // matches the number of attributes. A null name gives an empty string.
    for (int i = 0; i < n; ++i)
        parts << EntryValue(X509_NAME_get_entry(name, i));
    return parts.join(QStringLiteral(", "));
}

QString PkiX500Name(const X509_NAME *name)
{
    QStringList parts;
    const int n = name ? X509_NAME_entry_count(name) : 0;
    for (int i = 0; i < n; ++i) {
        const X509_NAME_ENTRY *e = X509_NAME_get_entry(name, i);
        parts << X500Key(X509_NAME_ENTRY_get_object(e)) + QLatin1Char('=') + QuotedX500Value(EntryValue(e));
    }
    return parts.join(QStringLiteral(", "));
}

QString PkiX500Entry(const X509_NAME_ENTRY *entry)
{
    const ASN1_OBJECT *object = X509_NAME_ENTRY_get_object(entry);
    // The one difference from PkiX500Name, which writes the same attribute as SERIALNUMBER.
    const QString key = OBJ_obj2nid(object) == NID_serialNumber ? QStringLiteral("OID.2.5.4.5") : X500Key(object);
    return key + QLatin1Char('=') + QuotedX500Value(EntryValue(entry));
}

QString PkiFingerPrintText(const QByteArray &thumbprint)
{
    // The bytes 0A FF become "0A FF"; 20 bytes give 40 digits and 19 blanks. An empty thumbprint
    // gives an empty text.
    return QString::fromLatin1(thumbprint.toHex(' ').toUpper());
}

QString PkiFingerPrintKey(const QString &text) { return QString(text).remove(QLatin1Char(' ')).toUpper(); }

namespace {

// Takes p7 and frees it at the end. Only the two signed kinds carry certificates; with another
// kind nothing is appended.
void AppendPkcs7(PKCS7 *p7, std::vector<TPkiCertificatePtr> &out)
{
    if (!p7)
        return;
    STACK_OF(X509) *certs = nullptr;
    const int type = OBJ_obj2nid(p7->type);
    if (type == NID_pkcs7_signed && p7->d.sign)
        certs = p7->d.sign->cert;
    else if (type == NID_pkcs7_signedAndEnveloped && p7->d.signed_and_enveloped)
        certs = p7->d.signed_and_enveloped->cert;
    for (int i = 0; certs && i < sk_X509_num(certs); ++i) {
        X509 *x = sk_X509_value(certs, i);
        // The message owns its certificates and PKCS7_free releases them, so each needs a
        // reference of its own to outlive it.
        X509_up_ref(x);
        out.push_back(std::make_shared<TPkiCertificate>(x));
    }
    PKCS7_free(p7);
}

// DER: one certificate or one PKCS#7 message.
bool ReadDer(const QByteArray &der, std::vector<TPkiCertificatePtr> &out)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    // On success x passes to the new object, which frees it. Bytes after the certificate are not
    // looked at.
    if (X509 *x = d2i_X509(nullptr, &p, der.size())) {
        out.push_back(std::make_shared<TPkiCertificate>(x));
        return true;
    }
    // Starts again from the first byte, as the failed attempt may have moved p.
    p = reinterpret_cast<const unsigned char *>(der.constData());
    if (PKCS7 *p7 = d2i_PKCS7(nullptr, &p, der.size())) {
        // True is returned even if the message holds no certificate: the format was recognised,
        // and out simply does not grow.
        AppendPkcs7(p7, out);
        return true;
    }
    return false;
}

// Goes through the PEM blocks in order and reads those with a known label; others, such as a
// private key, are passed over. True when at least one block was read.
bool ReadPem(const QByteArray &bytes, std::vector<TPkiCertificatePtr> &out)
{
    bool any = false;
    // The BIO reads from bytes in place, so bytes must outlive it.
    BIO *bio = BIO_new_mem_buf(bytes.constData(), static_cast<int>(bytes.size()));
    for (;;) {
        char *label = nullptr, *header = nullptr;
        unsigned char *data = nullptr;
        long len = 0;
        if (PEM_read_bio(bio, &label, &header, &data, &len) != 1)
            break;
        const QByteArray l(label);
        const QByteArray der(reinterpret_cast<const char *>(data), static_cast<int>(len));
        OPENSSL_free(label);
        OPENSSL_free(header);
        OPENSSL_free(data);
        // A TRUSTED CERTIFICATE block has trust data behind the certificate; ReadDer stops at the
        // certificate's end and so reads it too. ReadDer stands before the || below so that it
        // runs for each block, also after an earlier success.
        if (l == "CERTIFICATE" || l == "X509 CERTIFICATE" || l == "TRUSTED CERTIFICATE" || l == "PKCS7"
            || l == "PKCS #7 SIGNED DATA" || l == "CMS")
            any = ReadDer(der, out) || any;
    }
    BIO_free(bio);
    // The loop ends by failing to find another block, which leaves an error in the queue.
    ERR_clear_error();
    return any;
}

} // namespace

std::vector<TPkiCertificatePtr> PkiReadCertificates(const QByteArray &bytes)
{
    std::vector<TPkiCertificatePtr> out;
    // The marker may stand anywhere, so text ahead of the first block does no harm. When no block
    // can be used, out is still empty and the other forms are tried.
    if (bytes.contains("-----BEGIN ") && ReadPem(bytes, out))
        return out;
    if (ReadDer(bytes, out))
        return out;
    ERR_clear_error();
    // Last attempt: bare Base64 without PEM lines. It comes after DER, because lenient decoding of
    // binary data could produce bytes that mean nothing.
    const QByteArray der = Base64Decode(bytes, TBase64Mode::Lenient);
    if (!der.isEmpty())
        ReadDer(der, out);
    ERR_clear_error();
    return out;
}

// Decided by a full read: a PKCS#7 message without certificates gives false.
bool PkiLooksLikeCertificateData(const QByteArray &bytes) { return !PkiReadCertificates(bytes).empty(); }
