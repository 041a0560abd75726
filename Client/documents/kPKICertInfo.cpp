/*
 * Turns X.509 certificates into TCertInfo records and into lists of display names. FillCertInfo is
 * the centre: it gathers the fields through the file-local helpers and decides the company flag
 * last, because that test reads fields filled before it. The GetCertificateInfo overloads feed it
 * from raw bytes, a certificate object or Base64 text, and ListStoreCerts feeds it from a store. A
 * listing first filters and collects, then names the whole collection at once, since a name's
 * suffix depends on the other certificates in the list. The methods for installed certificates
 * call Initialize before they use the store members. Validity times are day counts from 30
 * December 1899, with the time of day as the fraction.
 */
#include "Client/documents/kPKI.h"

#include "Platform/os/Registry.h"
#include "Platform/pki/PkiStore.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"

#include <QDate>
#include <QDateTime>
#include <QHash>

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

QString CertInfoDisplayName(const X509_NAME *name)
{
    // Searching from -1 finds the first common name. A name without one falls back to its first
    // attribute, and a null or empty name ends as an empty string.
    const int at = name ? X509_NAME_get_index_by_NID(name, NID_commonName, -1) : -1;
    const X509_NAME_ENTRY *entry = at >= 0 ? X509_NAME_get_entry(name, at)
                                           : (name && X509_NAME_entry_count(name) > 0 ? X509_NAME_get_entry(name, 0) : nullptr);
    if (!entry)
        return QString();
    unsigned char *utf8 = nullptr;
    // OpenSSL allocates the UTF-8 buffer, so it has to be released after the copy; a negative
    // result leaves nothing to free.
    const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    if (n < 0)
        return QString();
    const QString s = QString::fromUtf8(reinterpret_cast<const char *>(utf8), n).left(255);
    OPENSSL_free(utf8);
    return s;
}

QString HexPairs(const unsigned char *data, int size)
{
    // For example, the bytes 0x0A 0xFF become "0A FF".
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(data), size).toHex(' ').toUpper());
}

QString AsnText(const ASN1_STRING *s)
{
    // The length is passed explicitly because ASN.1 string data need not end at a zero byte. A
    // null string reads as empty.
    return s ? QString::fromLatin1(reinterpret_cast<const char *>(ASN1_STRING_get0_data(s)), ASN1_STRING_length(s)) : QString();
}

QString OidText(const ASN1_OBJECT *o)
{
    char buffer[128];
    // The last argument forces dotted decimal even for identifiers OpenSSL has a name for.
    // IsCompanyCert compares policies in that form, so a switch to names would break its matches.
    OBJ_obj2txt(buffer, sizeof buffer, o, 1);
    return QString::fromLatin1(buffer);
}

// A certificate without the key-usage extension may serve every usage.
TCertUsage UsageOf(X509 *x)
{
    ASN1_BIT_STRING *bits = static_cast<ASN1_BIT_STRING *>(X509_get_ext_d2i(x, NID_key_usage, nullptr, nullptr));
    if (!bits)
        return TCertUsage::fromInt(0x7F);
    // The seven usages mapped below all sit in the first byte of the bit string, so later bytes
    // are not read. An empty bit string gives 0 and so no usage at all, unlike a missing
    // extension, which gives all of them. The byte is copied out before the string is freed.
    const quint8 first = ASN1_STRING_length(bits) > 0 ? ASN1_STRING_get0_data(bits)[0] : 0;
    ASN1_BIT_STRING_free(bits);
    TCertUsage u;
    const std::pair<quint8, TCertUsageItem> table[] = {
        {0x10, icuDataEnciphermentKey}, {0x80, icuDigitalSignatureKey}, {0x08, icuKeyAgreementKey},
        {0x04, icuKeyCertSignKey},      {0x20, icuKeyEnciphermentKey},  {0x40, icuNonRepudiationKey},
        {0x02, icuOfflineCrlSignKey}};
    // Key-usage bits count from the top of the byte: 0xA0 is 0x80 and 0x20, which gives digital
    // signature plus key encipherment.
    for (const auto &[bit, item] : table)
        if (first & bit)
            u |= item;
    return u;
}

// The distribution points given by full name, one line per name.
QByteArray CrlLines(X509 *x)
{
    auto *points = static_cast<STACK_OF(DIST_POINT) *>(X509_get_ext_d2i(x, NID_crl_distribution_points, nullptr, nullptr));
    QString out;
    for (int i = 0; points && i < sk_DIST_POINT_num(points); ++i) {
        const DIST_POINT *dp = sk_DIST_POINT_value(points, i);
        // Type 0 is a full name. Points without a name, or with one relative to the CRL issuer,
        // produce no line.
        if (!dp->distpoint || dp->distpoint->type != 0)
            continue;
        // The number is the point's position in the extension, so skipped points leave gaps and
        // the names of one point share a number. If the first point is skipped and the second has
        // two URLs, both lines start with "[2] ".
        const QString n = QLatin1Char('[') + QString::number(i + 1) + QStringLiteral("] ");
        const GENERAL_NAMES *names = dp->distpoint->name.fullname;
        for (int j = 0; j < sk_GENERAL_NAME_num(names); ++j) {
            const GENERAL_NAME *g = sk_GENERAL_NAME_value(names, j);
            switch (g->type) {
            case GEN_EMAIL: out += n + QStringLiteral("RFC822: ") + AsnText(g->d.rfc822Name) + QStringLiteral("\r\n"); break;
            case GEN_DNS: out += n + QStringLiteral("DNS: ") + AsnText(g->d.dNSName) + QStringLiteral("\r\n"); break;
            case GEN_DIRNAME: out += n + QStringLiteral("Directory Address: ") + PkiSimpleName(g->d.directoryName) + QStringLiteral("\r\n"); break;
            case GEN_URI: out += n + QStringLiteral("URL: ") + AsnText(g->d.uniformResourceIdentifier) + QStringLiteral("\r\n"); break;
            case GEN_RID: out += n + QStringLiteral("Registered Id: ") + OidText(g->d.registeredID) + QStringLiteral("\r\n"); break;
            default: break;
            }
        }
    }
    // The names read above belong to this stack, so it is freed after the last of them has been
    // copied into the text. A null stack is accepted here.
    sk_DIST_POINT_pop_free(points, DIST_POINT_free);
    return out.toLatin1();
}

// The names the certificate viewer gives the usual signature algorithms; others by their identifier.
QString SignatureAlgorithmName(X509 *x)
{
    const int nid = X509_get_signature_nid(x);
    switch (nid) {
    case NID_sha1WithRSAEncryption: return QStringLiteral("sha1RSA");
    case NID_sha224WithRSAEncryption: return QStringLiteral("sha224RSA");
    case NID_sha256WithRSAEncryption: return QStringLiteral("sha256RSA");
    case NID_sha384WithRSAEncryption: return QStringLiteral("sha384RSA");
    case NID_sha512WithRSAEncryption: return QStringLiteral("sha512RSA");
    case NID_md5WithRSAEncryption: return QStringLiteral("md5RSA");
    case NID_rsassaPss: return QStringLiteral("RSASSA-PSS");
    case NID_ecdsa_with_SHA1: return QStringLiteral("sha1ECDSA");
    case NID_ecdsa_with_SHA256: return QStringLiteral("sha256ECDSA");
    case NID_ecdsa_with_SHA384: return QStringLiteral("sha384ECDSA");
    case NID_ecdsa_with_SHA512: return QStringLiteral("sha512ECDSA");
    default: break;
    }
    // Both pointers refer to data inside the certificate, so nothing is freed and they must not
    // outlive it.
    const X509_ALGOR *alg = nullptr;
    X509_get0_signature(nullptr, &alg, x);
    const ASN1_OBJECT *o = nullptr;
    X509_ALGOR_get0(&o, nullptr, nullptr, alg);
    return o ? OidText(o) : QString();
}

// The subject one attribute a line (the attributes of one name element each on its own), the last
// attribute of the encoded name first; a serial-number attribute reads "Serial Number=".
QString X500SubjectLines(X509 *x)
{
    const X509_NAME *name = X509_get_subject_name(x);
    QStringList lines;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY *e = X509_NAME_get_entry(name, i);
        lines << PkiX500Entry(e).replace(QLatin1String("OID.2.5.4.5="), QLatin1String("Serial Number="));
    }
    QString out;
    // Walking backwards turns an encoded order of country, organisation, common name into common
    // name, organisation, country. The trim below drops the line break after the last line.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        out += *it + QStringLiteral("\r\n");
    return out.trimmed();
}

QString SubjectKeyIdOf(X509 *x)
{
    // The returned pointer belongs to the certificate and is not freed.
    if (const ASN1_OCTET_STRING *ski = X509_get0_subject_key_id(x))
        return HexPairs(ASN1_STRING_get0_data(ski), ASN1_STRING_length(ski));
    // Without the extension the identifier is the SHA-1 of the public key's bits.
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (X509_pubkey_digest(x, EVP_sha1(), md, &n) != 1)
        return QString();
    // A SHA-1 digest has 20 bytes, so this text has 59 characters: 40 digits and 19 spaces.
    return HexPairs(md, int(n));
}

QStringList PolicyIds(X509 *x)
{
    // The identifiers keep the order of the extension, which matters because IsCompanyCert looks
    // at the first one. No extension gives an empty list.
    QStringList ids;
    auto *policies = static_cast<CERTIFICATEPOLICIES *>(X509_get_ext_d2i(x, NID_certificate_policies, nullptr, nullptr));
    for (int i = 0; policies && i < sk_POLICYINFO_num(policies); ++i)
        ids << OidText(sk_POLICYINFO_value(policies, i)->policyid);
    sk_POLICYINFO_pop_free(policies, POLICYINFO_free);
    return ids;
}

QString EntryUtf8(const X509_NAME_ENTRY *e, QByteArray *raw = nullptr)
{
    const ASN1_STRING *s = X509_NAME_ENTRY_get_data(e);
    // The raw bytes are the value as encoded, before any conversion, and they are set even when
    // the conversion to UTF-8 fails.
    if (raw)
        *raw = QByteArray(reinterpret_cast<const char *>(ASN1_STRING_get0_data(s)), ASN1_STRING_length(s));
    unsigned char *utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, s);
    if (n < 0)
        return QString();
    const QString v = QString::fromUtf8(reinterpret_cast<const char *>(utf8), n);
    OPENSSL_free(utf8);
    return v;
}

// The state authority's serial-number attribute marks a legal person by its 1st, 9th and 10th character.
bool StateAuthorityCompany(X509 *x)
{
    static const QStringList kinds = {QStringLiteral("216"), QStringLiteral("220"), QStringLiteral("218"), QStringLiteral("222"),
                                      QStringLiteral("114"), QStringLiteral("120"), QStringLiteral("118"), QStringLiteral("122")};
    const X509_NAME *name = X509_get_subject_name(x);
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY *e = X509_NAME_get_entry(name, i);
        if (OBJ_obj2nid(X509_NAME_ENTRY_get_object(e)) != NID_serialNumber)
            continue;
        const QString v = EntryUtf8(e);
        // The size test guards the index 9. For "2000000016" the characters at 0, 8 and 9 are 2, 1
        // and 6, which make "216", a listed kind. A value that doesn't match doesn't end the
        // search, as a later serial-number attribute may.
        if (v.size() > 9 && kinds.contains(QString(v[0]) + v[8] + v[9]))
            return true;
    }
    return false;
}

// A name element whose first attribute is the unit "Pravne osebe".
bool LegalPersonsUnit(X509 *x)
{
    const X509_NAME *name = X509_get_subject_name(x);
    int lastSet = -1;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY *e = X509_NAME_get_entry(name, i);
        // Attributes of one name element share a set number, so a change of number marks the first
        // attribute of the next element. With the numbers 0, 1, 1, 2, the first, second and fourth
        // entries qualify. Starting from -1 makes the very first entry count, and lastSet must be
        // updated for every entry, not just for units.
        const int set = X509_NAME_ENTRY_set(e);
        const bool firstOfElement = set != lastSet;
        lastSet = set;
        QByteArray raw;
        // The comparison uses the encoded bytes, so it is case-sensitive, and the same words in a
        // two-byte encoding such as BMPString don't match.
        EntryUtf8(e, &raw);
        if (firstOfElement && OBJ_obj2nid(X509_NAME_ENTRY_get_object(e)) == NID_organizationalUnitName
            && raw == QByteArrayLiteral("Pravne osebe"))
            return true;
    }
    return false;
}

} // namespace

QString TkPKI::UsageStr(TCertUsage Usage)
{
    // The order of this table is the order of the names in the text; an empty usage gives an empty
    // string.
    static const std::pair<TCertUsageItem, const char *> names[] = {
        {icuDataEnciphermentKey, "Data encipherment"}, {icuDigitalSignatureKey, "Digital Signature"},
        {icuKeyAgreementKey, "Key Agreement"},         {icuKeyCertSignKey, "Key Cert Sign"},
        {icuKeyEnciphermentKey, "Key Encipherment"},   {icuNonRepudiationKey, "Non Repudiation"},
        {icuOfflineCrlSignKey, "Offline CRL Sign"}};
    QStringList parts;
    for (const auto &[item, text] : names)
        if (Usage.testFlag(item))
            parts << QLatin1String(text);
    return parts.join(QStringLiteral(", "));
}

QStringList TkPKI::CentralBankIssuers()
{
    // A list set on the object takes precedence over the registry. The registry value is not kept,
    // so it is read again on each call while that list is empty.
    if (!CentralBankIssuerNames.isEmpty())
        return CentralBankIssuerNames;
    // Deployment data: the machine settings name the central bank's own authorities, ";" between.
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\Sorvel\\dv\\Client")))
        return {};
    return reg.ReadString(QStringLiteral("CentralBankCertIssuers")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

bool TkPKI::IsCompanyCert(X509 *x, const TCertInfo &info)
{
    const QStringList policies = PolicyIds(x);
    // A handler replaces all the built-in rules below, and the answer stays false if it doesn't
    // set one.
    if (OnIsCompanyCert) {
        bool result = false;
        OnIsCompanyCert(this, result, policies, info);
        return result;
    }
    // Issuers are matched as exact, case-sensitive text against IssuerFULL, so the caller must
    // have filled that field. The configured names are tried first and settle the matter without a
    // look at the subject or the policies.
    const QString &issuer = info.IssuerFULL;
    for (const QString &bank : CentralBankIssuers())
        if (issuer == bank.trimmed())
            return true;
    if (issuer == QLatin1String("SI, Halcom, Halcom CA PO") || issuer == QLatin1String("SI, Halcom, Halcom CA PO 2"))
        return true;
    if (issuer == QLatin1String("si, state-institutions, sigen-ca") || issuer == QLatin1String("si, state-institutions, sigov-ca"))
        return StateAuthorityCompany(x);
    if (issuer == QLatin1String("SI, POSTA, POSTArCA")) {
        static const QStringList legal = {
            QStringLiteral("1.3.6.1.4.1.15284.1.1.3.1.2.0"), QStringLiteral("1.3.6.1.4.1.15284.1.1.1.1.1.1"),
            QStringLiteral("1.3.6.1.4.1.15284.1.1.1.1.2.1"), QStringLiteral("1.3.6.1.4.1.15284.1.1.2.1.2.1"),
            QStringLiteral("1.3.6.1.4.1.15284.1.1.1.1.1.0"), QStringLiteral("1.3.6.1.4.1.15284.1.1.1.1.2.0"),
            QStringLiteral("1.3.6.1.4.1.15284.1.1.2.1.2.0")};
        // Just the first policy decides: a listed identifier further down doesn't count. The
        // emptiness test must come before front().
        return !policies.isEmpty() && legal.contains(policies.front());
    }
    if (issuer == QLatin1String("SI, ACNLB"))
        return LegalPersonsUnit(x);
    return false;
}

TCertInfo TkPKI::FillCertInfo(const TPkiCertificatePtr &c)
{
    TCertInfo info;
    // The pointer is borrowed from c, which must not be null and keeps the certificate alive while
    // the fields are read.
    X509 *x = c->Cert();
    info.SubjectKeyId = SubjectKeyIdOf(x);
    info.Usage = UsageOf(x);
    info.UsageStr = UsageStr(info.Usage);
    info.CRL = CrlLines(x);
    if (const ASN1_OCTET_STRING *aki = X509_get0_authority_key_id(x))
        info.AuthorityKeyId = HexPairs(ASN1_STRING_get0_data(aki), ASN1_STRING_length(aki));
    info.SignatureAlgorithm = SignatureAlgorithmName(x);
    info.CommonName = CertInfoDisplayName(X509_get_subject_name(x));
    info.Issuer = CertInfoDisplayName(X509_get_issuer_name(x));
    info.ThumbPrint = c->FingerPrintText();
    info.SerialNumber = QString::fromLatin1(c->SerialBytes().toHex(' ').toUpper());
    // A certificate whose public key can't be obtained reports a length of 0.
    info.KeyLength = c->PublicKey() ? quint32(EVP_PKEY_get_bits(c->PublicKey())) : 0;
    info.IssuerFULL = c->IssuerSimple();
    info.SubjectFULL = c->SubjectSimple();
    info.X500Subject = X500SubjectLines(x);
    info.ValidSince = PkiUtcDays(X509_get0_notBefore(x));
    info.ValidThru = PkiUtcDays(X509_get0_notAfter(x));
    info.Certb64 = ExportPublicCertB64(c);
    // This has to stay after the other fields: the built-in rules need IssuerFULL, and a handler
    // receives the whole record, in which only this flag is still unset.
    info.CompanyCertificate = IsCompanyCert(x, info);
    return info;
}

TCertsInfo TkPKI::GetCertificateInfo(const QByteArray *Cert, const TPkiCertificatePtr &fCert)
{
    std::vector<TPkiCertificatePtr> certs;
    // Given bytes take precedence and fCert is then ignored. With neither, the result is an empty
    // list, whereas bytes that yield no certificate raise an exception.
    if (!Cert) {
        if (fCert)
            certs.push_back(fCert);
    } else {
        certs = PkiReadCertificates(*Cert);
        if (certs.empty())
            throw Exception(QStringLiteral("Unknown certificate type!"));
    }
    TCertsInfo list;
    for (const TPkiCertificatePtr &c : certs)
        list << FillCertInfo(c);
    return list;
}

TCertInfo TkPKI::GetCertificateInfo(const QByteArray &CertB64)
{
    const QByteArray der = Base64Decode(CertB64, TBase64Mode::Lenient);
    // d2i_X509 moves the pointer it is given past what it has read, so it gets a separate
    // variable.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    X509 *x = d2i_X509(nullptr, &p, der.size());
    if (!x)
        throw Exception(QStringLiteral("Error when getting public key information (CertCreateContext error: ")
                        + PkiErrorText() + QLatin1Char(')'));
    return FillCertInfo(std::make_shared<TPkiCertificate>(x));
}

// ---- installed certificates ------------------------------------------------------------------------------

namespace {

// The names of a list: the common name, "'s ", the issuer and a suffix that tells apart the certificates
// of one person from one authority.
QStringList CertDisplayNames(const TCertsInfo &certs, double now)
{
    // The fraction of the day is cut off before the year is taken: 45292.75 is 1 January 2024 at
    // 18:00 and gives "2024".
    const auto year = [](double days) { return QString::number(QDate(1899, 12, 30).addDays(qint64(days)).year()); };
    const auto expired = [now](const TCertInfo &c) { return c.ValidThru < now; };
    const auto span = [&year](const TCertInfo &c) { return QStringLiteral(" (") + year(c.ValidSince) + QStringLiteral(" - ") + year(c.ValidThru) + QLatin1Char(')'); };
    QStringList names(certs.size());
    QList<QList<int>> groups;
    QHash<QString, int> groupOf;
    for (int i = 0; i < certs.size(); ++i) {
        // The zero character keeps the two parts apart; without it "AB" with "C" and "A" with "BC"
        // would fall into one group. Groups hold positions in certs, so the names can be written
        // back in the order of the input.
        const QString key = certs[i].CommonName + QChar(0) + certs[i].Issuer;
        auto it = groupOf.find(key);
        if (it == groupOf.end()) {
            groupOf.insert(key, int(groups.size()));
            groups.append(QList<int>{i});
        } else {
            groups[*it].append(i);
        }
    }
    for (const QList<int> &g : groups) {
        QStringList suffix(g.size());
        if (g.size() == 1) {
            suffix[0] = QStringLiteral(" Id");
        } else if (g.size() == 2) {
            const TCertInfo &a = certs[g[0]], &b = certs[g[1]];
            // For a pair, a difference in kind is enough to tell them apart, so expiry isn't
            // mentioned then. Otherwise the expired one is marked, and if both or neither have
            // expired, both show their years, as in " Id (2021 - 2024)".
            if (a.CompanyCertificate != b.CompanyCertificate) {
                suffix[0] = a.CompanyCertificate ? QStringLiteral(" business Id") : QStringLiteral(" Id");
                suffix[1] = b.CompanyCertificate ? QStringLiteral(" business Id") : QStringLiteral(" Id");
            } else if (expired(a) && !expired(b)) {
                suffix[0] = QStringLiteral(" Id (Expired in ") + year(a.ValidThru) + QLatin1Char(')');
                suffix[1] = QStringLiteral(" Id");
            } else if (!expired(a) && expired(b)) {
                suffix[0] = QStringLiteral(" Id");
                suffix[1] = QStringLiteral(" Id (Expired in ") + year(b.ValidThru) + QLatin1Char(')');
            } else {
                suffix[0] = QStringLiteral(" Id") + span(a);
                suffix[1] = QStringLiteral(" Id") + span(b);
            }
        } else {
            // In groups of three or more each certificate is described by itself: an expired one
            // gets its last year, one not valid yet gets its span of years, and a current one gets
            // just its kind.
            for (int k = 0; k < g.size(); ++k) {
                const TCertInfo &c = certs[g[k]];
                suffix[k] = c.CompanyCertificate ? QStringLiteral(" business Id") : QStringLiteral(" Id");
                if (expired(c))
                    suffix[k] += QStringLiteral(" (Expired in ") + year(c.ValidThru) + QLatin1Char(')');
                else if (c.ValidSince > now)
                    suffix[k] += span(c);
            }
        }
        for (int k = 0; k < g.size(); ++k)
            names[g[k]] = certs[g[k]].CommonName + QStringLiteral("'s ") + certs[g[k]].Issuer + suffix[k];
    }
    return names;
}

// The limit counts certificates accepted into a list, not those examined, so filtered ones don't
// use it up.
constexpr int kMaxListedCerts = 50;

double NowUtcDays()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A day has 86400000 milliseconds, so 06:00 adds 0.25.
    return double(QDate(1899, 12, 30).daysTo(now.date())) + now.time().msecsSinceStartOfDay() / 86400000.0;
}

} // namespace

// S and SubjectS run in parallel: entry k of both belongs to the same certificate, because both
// skip the same ones and keep the store's order.
void TkPKI::ListStoreCerts(const TPkiStore &Store, QStringList &S, QStringList *SubjectS, const TCertUsage *Usage, bool SubSet)
{
    S.clear();
    if (SubjectS)
        SubjectS->clear();
    const double now = NowUtcDays();
    TCertsInfo taken;
    for (const TPkiCertificatePtr &c : Store.Certificates()) {
        if (taken.size() >= kMaxListedCerts)
            break;
        TCertInfo info = FillCertInfo(c);
        // SubSet asks for every requested usage, otherwise one in common is enough: if signature
        // and key encipherment are requested, a certificate with signature alone passes only
        // without SubSet. A null Usage turns off the expiry test as well, so expired certificates
        // are listed then; one whose validity hasn't begun isn't dropped in either case.
        if (Usage) {
            // No usage asked for: any certificate serves.
            const bool usable = Usage->toInt() == 0
                                || (SubSet ? (info.Usage & *Usage) == *Usage : (info.Usage & *Usage).toInt() != 0);
            if (info.ValidThru <= now || !usable)
                continue;
        }
        // This line needs info.ThumbPrint, so it must come before info is moved into the list.
        if (SubjectS)
            SubjectS->append(info.ThumbPrint + QLatin1Char('=') + c->SubjectX500().left(255));
        taken << std::move(info);
    }
    // Naming waits until the loop is done, because a suffix depends on how many listed
    // certificates share the same name and issuer.
    S = CertDisplayNames(taken, now);
}

void TkPKI::GetInstalledMyCerts(QStringList &S, TCertUsage Usage, QStringList *SubjectS, bool SubSet)
{
    Initialize();
    // The address of Usage is never null, so expired certificates are left out here even when no
    // usage is requested.
    ListStoreCerts(*FMyStore, S, SubjectS, &Usage, SubSet);
}

void TkPKI::GetInstalledRecipientCerts(QStringList &S, QStringList *SubjectS)
{
    Initialize();
    // Without a usage filter the list also contains expired certificates, which their names then
    // mark.
    ListStoreCerts(*FRecipientStore, S, SubjectS, nullptr, false);
}

TCertUsage TkPKI::GetInstalledMyCertUsage(const QString &Subject, const QString &FingerPrint)
{
    Initialize();
    TPkiCertificatePtr cert;
    // A fingerprint that isn't blank decides alone: if it finds nothing, Subject is not tried.
    if (!FingerPrint.trimmed().isEmpty())
        cert = FindCertByFingerPrint(*FMyStore, FingerPrint, nullptr);
    else if (!Subject.isEmpty())
        cert = FMyStore->FindBySubject(Subject);
    // No certificate gives an empty usage, while a certificate without the key-usage extension
    // gives the full set.
    return cert ? UsageOf(cert->Cert()) : TCertUsage();
}
