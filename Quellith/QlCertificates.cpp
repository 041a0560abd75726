/*
 * Turns the certificates of a store into plain records and serves them as a sorted list, a data
 * set or a message box, and hands out a certificate with its private key for signing.
 * QlReadCertificateStore is the base: the list, the data set and the box are filled from its
 * records, while QlLoadSigningCertificate goes to the store itself because it must return the
 * OpenSSL objects. The functions share no state, and a store object lives only for the call that
 * opens it. Thumbprints are compared as upper-case hexadecimal text.
 */
#include "Quellith/QlCertificates.h"

#include "Quellith/QlCom.h"
#include "Quellith/QlCrypto.h"
#include "Quellith/QlLog.h"
#include "Quellith/QlNetDataSet.h"

#include "Platform/pki/PkiStore.h"
#include "Platform/ui/DialogService.h"
#include "Platform/rtl/DateFormat.h"

#include <QDateTime>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>

namespace {

// Takes the first common name of a subject or an issuer; a name without one, or one that cannot be
// converted, gives an empty text.
QString CommonName(const X509_NAME *name)
{
    if (!name)
        return QString();
    const int at = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    if (at < 0)
        return QString();
    const ASN1_STRING *data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at));
    unsigned char *utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, data);
    // A negative length means that the conversion failed and there is no buffer to free; otherwise
    // the buffer belongs to OpenSSL's allocator and has to go back through OPENSSL_free.
    if (n < 0)
        return QString();
    const QString s = QString::fromUtf8(reinterpret_cast<const char *>(utf8), n).trimmed();
    OPENSSL_free(utf8);
    return s;
}

// Converts the certificate's UTC time to local time, for the comparison with Now() and for
// display. A missing or unreadable time gives 0; as an end of validity that lies before now, so
// the certificate counts as expired.
TDateTime TimeOf(const ASN1_TIME *t)
{
    struct tm tm = {};
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
        return TDateTime(0);
    // struct tm counts years from 1900 and months from 0, so 125 and 0 mean January 2025.
    const QDateTime utc(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec),
                        Qt::UTC);
    const QDateTime local = utc.toLocalTime();
    TDateTime dt;
    if (!TryEncodeDateTime(local.date().year(), local.date().month(), local.date().day(), local.time().hour(),
                           local.time().minute(), local.time().second(), 0, dt))
        return TDateTime(0);
    return dt;
}

QString SerialText(const X509 *x)
{
    // BN_bn2hex writes whole bytes, so the serial number 10 becomes "0A". The number and its text
    // are both allocated here and freed below.
    BIGNUM *bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(x), nullptr);
    if (!bn)
        return QString();
    char *hex = BN_bn2hex(bn);
    const QString s = hex ? QString::fromLatin1(hex).toUpper() : QString();
    OPENSSL_free(hex);
    BN_free(bn);
    return s;
}

// The SHA-1 digest has 20 bytes and so gives 40 upper-case digits; the text is empty when the
// digest fails.
QString ThumbprintOf(const X509 *x)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (X509_digest(x, EVP_sha1(), md, &n) != 1)
        return QString();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(md), static_cast<int>(n)).toHex()).toUpper();
}

bool UsableForClientAuthentication(X509 *x)
{
    // An absent extension restricts nothing, so each usage is tested just when its flag is set.
    // For the key usage, either of the two bits is enough.
    const uint32_t flags = X509_get_extension_flags(x);
    if ((flags & EXFLAG_XKUSAGE) && !(X509_get_extended_key_usage(x) & XKU_SSL_CLIENT))
        return false;
    if ((flags & EXFLAG_KUSAGE) && !(X509_get_key_usage(x) & (KU_DIGITAL_SIGNATURE | KU_KEY_ENCIPHERMENT)))
        return false;
    return true;
}

QString JoinNames(const TQlCertificateInfo &info)
{
    QStringList parts;
    for (const QString &s : {info.SubjectCommonName, info.IssuerCommonName, info.FriendlyName})
        if (!s.isEmpty())
            parts << s;
    return parts.join(QStringLiteral(", "));
}

} // namespace

QString QlCertificateStoreFolder(const QString &storeName) { return PkiStoreFolder(storeName); }

std::vector<TQlCertificateInfo> QlReadCertificateStore(const QString &storeName)
{
    std::vector<TQlCertificateInfo> list;
    const TPkiStore store(storeName);
    for (const QString &file : store.SkippedFiles())
        TQlLog::Instance().WriteMessage(TQlLogLevel::Warning, QStringLiteral("The certificate file %1 cannot be read.").arg(file));
    // Taken once before the loop, so that the whole store is judged at the same moment.
    const TDateTime now = Now();
    for (const TPkiCertificatePtr &c : store.Certificates()) {
        X509 *cert = c->Cert();
        TQlCertificateInfo info;
        int len = 0;
        // The alias comes with its length and is converted by it, not by a terminating zero; a
        // certificate without an alias keeps an empty friendly name.
        if (const unsigned char *alias = X509_alias_get0(cert, &len))
            info.FriendlyName = QString::fromUtf8(reinterpret_cast<const char *>(alias), len);
        info.SubjectCommonName = CommonName(X509_get_subject_name(cert));
        info.IssuerCommonName = CommonName(X509_get_issuer_name(cert));
        info.ValidFrom = TimeOf(X509_get0_notBefore(cert));
        info.ValidTo = TimeOf(X509_get0_notAfter(cert));
        info.CertificateSerialNumber = SerialText(cert);
        info.Thumbprint = ThumbprintOf(cert);
        info.Valid = c->HasKey() && info.ValidFrom <= now && now <= info.ValidTo && UsableForClientAuthentication(cert);
        list.push_back(info);
    }
    return list;
}

std::vector<TQlCertificateInfo> QlClientAuthenticationList(bool showAll)
{
    std::vector<TQlCertificateInfo> all = QlReadCertificateStore(QStringLiteral("MY"));
    std::vector<TQlCertificateInfo> list;
    for (TQlCertificateInfo &c : all)
        if (showAll || c.Valid)
            list.push_back(c);
    const TDateTime now = Now();
    // Expiry dates of 2020, 2025 and 2027, seen in 2024, are listed as 2027, 2025, 2020. The
    // moment is captured once because a clock read inside the comparison could change the answer
    // halfway through the sort; equal dates keep the store's order.
    std::stable_sort(list.begin(), list.end(), [now](const TQlCertificateInfo &a, const TQlCertificateInfo &b) {
        const bool aLive = a.ValidTo >= now, bLive = b.ValidTo >= now;
        if (aLive != bLive)
            return aLive;
        return a.ValidTo > b.ValidTo;
    });
    return list;
}

QString QlCertificateDisplayName(const TQlCertificateInfo &info) { return JoinNames(info); }

QString QlCertificateHint(const TQlCertificateInfo &info)
{
    QString hint = JoinNames(info);
    if (!info.CertificateSerialNumber.isEmpty())
        hint += (hint.isEmpty() ? QString() : QStringLiteral(", SN:")) + info.CertificateSerialNumber;
    return hint + QStringLiteral(" (") + DateToStr(info.ValidFrom) + QStringLiteral(" - ") + DateToStr(info.ValidTo)
           + QLatin1Char(')');
}

TQlNetDataSet *QlInstalledCertificates(bool showAll)
{
    TQlLog::Instance().WriteMessage(TQlLogLevel::Error, QStringLiteral("GetInstalledCertificates-called"));
    auto *ds = new TQlNetDataSet;
    try {
        const QString type = QStringLiteral("System.String");
        // The order of the columns fixes the indexes 0 to 2 used for the values below.
        ds->AddColumn(QStringLiteral("DisplayName"), type);
        ds->AddColumn(QStringLiteral("Hint"), type);
        ds->AddColumn(QStringLiteral("Thumbprint"), type);
        for (const TQlCertificateInfo &c : QlClientAuthenticationList(showAll)) {
            ds->AddNewRow();
            ds->SetCurrentValue(0, QlCertificateDisplayName(c));
            ds->SetCurrentValue(1, QlCertificateHint(c));
            ds->SetCurrentValue(2, c.Thumbprint);
        }
        ds->AcceptChanges();
        ds->ClearLocate();
    } catch (...) {
        // The caller gets no pointer when filling fails, so the one reference is given back here
        // before the exception goes on.
        static_cast<INetDataSet *>(ds)->Release();
        throw;
    }
    return ds;
}

bool QlLoadSigningCertificate(const QString &thumbprint, X509 **cert, EVP_PKEY **key)
{
    const QString wanted = PkiFingerPrintKey(thumbprint);
    const TPkiStore store(QStringLiteral("MY"));
    const TDateTime now = Now();
    // A match without a key or outside its period is passed over and the search goes on. The
    // output pointers are written only on success.
    for (const TPkiCertificatePtr &c : store.Certificates()) {
        if (!c->HasKey() || ThumbprintOf(c->Cert()).toUpper() != wanted)
            continue;
        if (TimeOf(X509_get0_notBefore(c->Cert())) > now || now > TimeOf(X509_get0_notAfter(c->Cert())))
            continue;
        // The store is local and goes at the return, so the caller needs references of its own to
        // both objects.
        X509_up_ref(c->Cert());
        EVP_PKEY_up_ref(c->Key());
        *cert = c->Cert();
        *key = c->Key();
        return true;
    }
    return false;
}

void QlShowCertificate(const QString &thumbprint)
{
    const TPkiCertificatePtr found = QlFindCertificate(thumbprint);
    if (!found)
        throw EQlFailure(QStringLiteral("Certificate with the specified thumbprint was not found."));
    const QString wanted = QString::fromLatin1(found->Thumbprint().toHex().toUpper());
    // The user's store is searched before the machine's, and the first match is shown.
    for (const QString &store : {QStringLiteral("MY"), QlMachineStoreName(QStringLiteral("MY"))}) {
        for (const TQlCertificateInfo &info : QlReadCertificateStore(store)) {
            if (info.Thumbprint.toUpper() != wanted)
                continue;
            TMessageBoxRequest box;
            box.Caption = QStringLiteral("Digitalno potrdilo");
            // The texts are passed in one call of arg, which replaces all places at once; with
            // chained calls a "%3" inside a certificate's name would be taken for a place.
            box.Text = QStringLiteral("Izdano za: %1\nIzdajatelj: %2\nVelja od %3 do %4\nSerijska številka: %5\n"
                                      "Prstni odtis: %6")
                               .arg(info.SubjectCommonName, info.IssuerCommonName, DateToStr(info.ValidFrom),
                                    DateToStr(info.ValidTo), info.CertificateSerialNumber, info.Thumbprint);
            box.Flags = MB_OK | MB_ICONINFORMATION;
            Dialogs().MessageBox(box);
            return;
        }
    }
}
