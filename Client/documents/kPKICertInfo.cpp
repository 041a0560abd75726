#include "Client/documents/kPKI.h"

#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"

#include <QDate>
#include <QTime>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace {

QString DisplayName(const X509_NAME *name)
{
    const int at = name ? X509_NAME_get_index_by_NID(name, NID_commonName, -1) : -1;
    const X509_NAME_ENTRY *entry = at >= 0 ? X509_NAME_get_entry(name, at)
                                           : (name && X509_NAME_entry_count(name) > 0 ? X509_NAME_get_entry(name, 0) : nullptr);
    if (!entry)
        return QString();
    unsigned char *utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    if (n < 0)
        return QString();
    const QString s = QString::fromUtf8(reinterpret_cast<const char *>(utf8), n).left(255);
    OPENSSL_free(utf8);
    return s;
}

} // namespace

TCertsInfo TkPKI::GetCertificateInfo(const QByteArray *Cert, const TPkiCertificatePtr &fCert)
{
    std::vector<TPkiCertificatePtr> certs;
    if (!Cert) {
        if (fCert)
            certs.push_back(fCert);
    } else {
        certs = PkiReadCertificates(*Cert);
        if (certs.empty())
            throw Exception(QStringLiteral("Unknown certificate type!"));
    }
    TCertsInfo list;
    for (const TPkiCertificatePtr &c : certs) {
        TCertInfo info;
        X509 *x = c->Cert();
        info.CommonName = DisplayName(X509_get_subject_name(x));
        info.Issuer = DisplayName(X509_get_issuer_name(x));
        info.ThumbPrint = c->FingerPrintText();
        info.SerialNumber = QString::fromLatin1(c->SerialBytes().toHex(' ').toUpper());
        info.KeyLength = c->PublicKey() ? quint32(EVP_PKEY_get_bits(c->PublicKey())) : 0;
        info.IssuerFULL = c->IssuerSimple();
        info.SubjectFULL = c->SubjectSimple();
        info.ValidSince = PkiUtcDays(X509_get0_notBefore(x));
        info.ValidThru = PkiUtcDays(X509_get0_notAfter(x));
        info.Certb64 = ExportPublicCertB64(c);
        list << info;
    }
    return list;
}

TCertInfo TkPKI::GetCertificateInfo(const QByteArray &CertB64)
{
    const QByteArray der = Base64Decode(CertB64, TBase64Mode::Lenient);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    X509 *x = d2i_X509(nullptr, &p, der.size());
    if (!x)
        throw Exception(QStringLiteral("Error when getting public key information (CertCreateContext error: ")
                        + PkiErrorText() + QLatin1Char(')'));
    return GetCertificateInfo(nullptr, std::make_shared<TPkiCertificate>(x)).front();
}
