// What the system shows of a certificate: the information record's fields, the company rule over the
// known authorities, and the lists of installed certificates with their display names.

#include "tests/Client/documents/PkiFixtures.h"

#include "Client/documents/kPKI.h"

#include <gtest/gtest.h>

using namespace pkitest;

namespace {

// Builds certificates in memory with OpenSSL, hands them to TkPKI and compares the records and
// display names it returns. NamedCert gives free control of subject, issuer and policies, while
// AddExt and SetDates change a certificate that already exists. A signature covers the whole
// content, so certificates are signed again after such a change. The list tests write PEM files
// below the folder named by DV_CERT_STORE_ROOT, which SetUp points into the test's own directory.
// The company rule is checked first with the built-in authorities, then with an OnIsCompanyCert
// handler in its place.
struct TNamePart
{
    const char *Field, *Value;
    bool SameElement = false; // one more attribute of the previous name element
};

// Appends the parts in the given order. Set 0 opens a new name element, and -1 joins the previous
// one: {CN}, {OU, SameElement} becomes a single element with two attributes. The order matters, as
// the full names in the records follow it.
void FillName(X509_NAME *name, const std::vector<TNamePart> &parts)
{
    for (const TNamePart &p : parts)
        X509_NAME_add_entry_by_txt(name, p.Field, MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(p.Value), -1, -1,
                                   p.SameElement ? -1 : 0);
}

// The policies extension of identifiers, ","-separated.
void AddPolicies(X509 *x, const char *ids)
{
    CERTIFICATEPOLICIES *policies = sk_POLICYINFO_new_null();
    for (const QByteArray &id : QByteArray(ids).split(',')) {
        POLICYINFO *info = POLICYINFO_new();
        // POLICYINFO_new already fills this field, so its object is released before the pointer is
        // replaced.
        ASN1_OBJECT_free(info->policyid);
        // The 1 accepts the dotted number form only, not OpenSSL's names.
        info->policyid = OBJ_txt2obj(id.constData(), 1);
        sk_POLICYINFO_push(policies, info);
    }
    // The list is encoded into the certificate and stays the caller's, hence the release of the
    // list with its elements below.
    X509_add1_ext_i2d(x, NID_certificate_policies, policies, 0, 0);
    sk_POLICYINFO_pop_free(policies, POLICYINFO_free);
}

// Adds one extension from OpenSSL's configuration text; policies take their own path, as they come
// here as bare identifiers. Without an issuer the certificate counts as its own. The signature is
// not renewed, so the caller signs afterwards. A value OpenSSL rejects fails the test, but
// ASSERT_TRUE leaves only this function and the caller goes on.
void AddExt(X509 *x, X509 *issuer, int nid, const char *value)
{
    if (nid == NID_certificate_policies) {
        AddPolicies(x, value);
        return;
    }
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The issuer is needed for the authority key identifier, which is copied from the issuer's
    // subject key identifier.
    X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    ASSERT_TRUE(ext) << value;
    // The certificate takes a copy, so the extension is still freed here.
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate of the subject's parts, named as issued by the issuer's parts (signed with key 1).
TX509 NamedCert(const std::vector<TNamePart> &subject, const std::vector<TNamePart> &issuer, long serial = 7,
                const std::vector<std::pair<int, const char *>> &exts = {})
{
    X509 *x = X509_new();
    // The stored value counts from zero: 2 means version 3, the one that allows extensions.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    // Valid from one day ago until 30 days ahead, so the certificate is current whenever the test
    // runs.
    X509_gmtime_adj(X509_getm_notBefore(x), -86400);
    X509_gmtime_adj(X509_getm_notAfter(x), 30L * 86400);
    X509_set_pubkey(x, Key(0));
    FillName(X509_get_subject_name(x), subject);
    X509_NAME *in = X509_NAME_new();
    FillName(in, issuer);
    // The name is copied into the certificate, so the local one is freed right after.
    X509_set_issuer_name(x, in);
    X509_NAME_free(in);
    for (const auto &[nid, value] : exts)
        AddExt(x, nullptr, nid, value);
    // Signing comes last, once names, dates and extensions are in place. No authority certificate
    // of that issuer name is made; only the name matters to the company rule.
    X509_sign(x, Key(1), EVP_sha256());
    return TX509(x);
}

// Validity between two dates written "YYYYMMDDHHMMSSZ", signed again by the issuer's key.
void SetDates(X509 *x, const char *from, const char *to, int key)
{
    ASN1_TIME_set_string(X509_getm_notBefore(x), from);
    ASN1_TIME_set_string(X509_getm_notAfter(x), to);
    // The dates are part of the signed content, so the earlier signature no longer fits them.
    X509_sign(x, Key(key), EVP_sha256());
}

class PkiCertInfo : public TempEnvTest
{
protected:
    void SetUp() override { env.SetEnv("DV_CERT_STORE_ROOT", QFile::encodeName(env.Path(QStringLiteral("stores")))); }
};

TEST_F(PkiCertInfo, TheRecordsFields)
{
    TX509 ca = MakeCaCert("Testni CA", 1, 1);
    // The authority needs its key identifier before the user certificate is extended, because
    // "keyid:always" further down copies it from here.
    AddExt(ca.get(), nullptr, NID_subject_key_identifier, "hash");
    X509_sign(ca.get(), Key(1), EVP_sha256());
    TX509 user = MakeCert("Ana Novak", 0, 0x0102AB, ca.get(), 1);
    // Appended behind the common name, and the unit behind that, which fixes the order expected in
    // SubjectFULL.
    X509_NAME_add_entry_by_txt(X509_get_subject_name(user.get()), "serialNumber", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>("1234567890"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(user.get()), "OU", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>("Prodaja"), -1, -1, 0);
    AddExt(user.get(), ca.get(), NID_key_usage, "critical,digitalSignature,nonRepudiation");
    AddExt(user.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    AddExt(user.get(), ca.get(), NID_crl_distribution_points, "URI:http://crl.example/ca.crl,DNS:crl.example");
    X509_sign(user.get(), Key(1), EVP_sha256());

    TkPKI pki;
    const QByteArray der = Der(user.get());
    const TCertInfo info = pki.GetCertificateInfo(der.toBase64());
    const TCertInfo caInfo = pki.GetCertificateInfo(Der(ca.get()).toBase64());
    EXPECT_EQ(info.CommonName, QStringLiteral("Ana Novak"));
    // Hexadecimal byte pairs, highest byte first: 0x0102AB becomes 01 02 AB.
    EXPECT_EQ(info.SerialNumber, QStringLiteral("01 02 AB"));
    EXPECT_EQ(info.Issuer, QStringLiteral("Testni CA"));
    EXPECT_EQ(info.IssuerFULL, QStringLiteral("SI, Demo d.o.o., Testni CA"));
    EXPECT_EQ(info.SubjectFULL, QStringLiteral("SI, Demo d.o.o., Ana Novak, 1234567890, Prodaja"));
    // The same attributes as in SubjectFULL, but labelled, one to a line and in reverse order.
    EXPECT_EQ(info.X500Subject, QStringLiteral("OU=Prodaja\r\nSerial Number=1234567890\r\nCN=Ana Novak\r\nO=Demo d.o.o.\r\nC=SI"));
    EXPECT_EQ(info.SignatureAlgorithm, QStringLiteral("sha256RSA"));
    EXPECT_EQ(info.KeyLength, 2048u);
    // The thumbprint is the SHA-1 of the complete encoded certificate, signature included.
    EXPECT_EQ(info.ThumbPrint, Sha1Hex(der));
    EXPECT_EQ(info.AuthorityKeyId, caInfo.SubjectKeyId);
    // Twenty bytes give 40 digits and 19 separating spaces, together 59.
    EXPECT_EQ(info.AuthorityKeyId.size(), 59); // 20 pairs
    EXPECT_EQ(caInfo.AuthorityKeyId, QString());
    EXPECT_EQ(info.UsageStr, QStringLiteral("Digital Signature, Non Repudiation"));
    EXPECT_EQ(info.Usage, TCertUsage(icuDigitalSignatureKey | icuNonRepudiationKey));
    // Entries are numbered from 1 in the order of the extension, each with the kind of its name.
    EXPECT_EQ(info.CRL, QByteArray("[1] URL: http://crl.example/ca.crl\r\n[2] DNS: crl.example\r\n"));
    EXPECT_TRUE(info.Certb64.startsWith("-----BEGIN CERTIFICATE-----"));
    EXPECT_FALSE(info.CompanyCertificate);
    // Without the key-usage extension every usage.
    EXPECT_EQ(caInfo.UsageStr, QStringLiteral("Key Cert Sign, Offline CRL Sign"));
    const TCertInfo bare = pki.GetCertificateInfo(Der(MakeCert("Brez", 2, 3).get()).toBase64());
    EXPECT_EQ(bare.UsageStr, QStringLiteral("Data encipherment, Digital Signature, Key Agreement, Key Cert Sign, "
                                            "Key Encipherment, Non Repudiation, Offline CRL Sign"));
    EXPECT_EQ(bare.CRL, QByteArray());

    // A PKCS#7 message of three: three entries in the message's order.
    const TX509 a = MakeCert("Prvi", 0, 1), b = MakeCert("Drugi", 1, 2), c = MakeCert("Tretji", 2, 3);
    // Packed in an order that is neither that of creation nor that of the serial numbers, so a
    // sorted result would be noticed.
    const QByteArray p7 = Pkcs7Of({b.get(), c.get(), a.get()});
    const TCertsInfo three = pki.GetCertificateInfo(&p7, nullptr);
    ASSERT_EQ(three.size(), 3);
    EXPECT_EQ(three[0].CommonName + three[1].CommonName + three[2].CommonName, QStringLiteral("DrugiTretjiPrvi"));
    const QByteArray junk("ni certifikat");
    // Input that is neither a certificate nor a message raises an exception instead of giving an
    // empty list.
    EXPECT_ANY_THROW(pki.GetCertificateInfo(&junk, nullptr));
}

TEST_F(PkiCertInfo, CompanyRuleOfTheKnownAuthorities)
{
    const std::vector<TNamePart> sigen = {{"C", "si"}, {"O", "state-institutions"}, {"CN", "sigen-ca"}};
    const std::vector<TNamePart> posta = {{"C", "SI"}, {"O", "POSTA"}, {"CN", "POSTArCA"}};
    const std::vector<TNamePart> acnlb = {{"C", "SI"}, {"O", "ACNLB"}};
    // A subject whose serial number attribute is the variable part. The case names quote its first
    // digit and its last two: 2123456716 is "216", 1123456722 is "122".
    const auto person = [](const char *serial) {
        return std::vector<TNamePart>{{"C", "SI"}, {"CN", "Oseba"}, {"serialNumber", serial}};
    };
    struct Case
    {
        const char *Name;
        // The array owns the certificates, which lets two of them be used again after the loop.
        TX509 Cert;
        bool Company;
    };
    // The cases come in pairs or groups that differ in one detail. The post's policy counts when
    // it stands first, not when it follows another one, and the unit for legal persons counts in
    // an element of its own, not as the second attribute of one. Cases 1 and 8 are used by index
    // below, so new rows belong at the end.
    Case cases[] = {
        {"central bank's own authority", NamedCert({{"CN", "Podjetje"}}, {{"C", "SI"}, {"O", "Banka"}, {"CN", "BS CA 1"}}), true},
        {"Halcom for legal persons", NamedCert({{"CN", "Podjetje"}}, {{"C", "SI"}, {"O", "Halcom"}, {"CN", "Halcom CA PO 2"}}), true},
        {"Halcom for persons", NamedCert({{"CN", "Oseba"}}, {{"C", "SI"}, {"O", "Halcom"}, {"CN", "Halcom CA FO"}}), false},
        {"state authority, 216", NamedCert(person("2123456716"), sigen), true},
        {"state authority, 122", NamedCert(person("1123456722"), sigen), true},
        {"state authority, 316", NamedCert(person("3123456716"), sigen), false},
        {"state authority, 9 characters", NamedCert(person("212345671"), sigen), false},
        {"post's legal policy first", NamedCert({{"CN", "P"}}, posta, 7, {{NID_certificate_policies, "1.3.6.1.4.1.15284.1.1.1.1.2.1"}}), true},
        {"post's other policy", NamedCert({{"CN", "P"}}, posta, 7, {{NID_certificate_policies, "1.3.6.1.4.1.15284.1.1.1.1.2.9,1.3.6.1.4.1.15284.1.1.1.1.2.1"}}), false},
        {"legal persons' unit", NamedCert({{"C", "SI"}, {"OU", "Pravne osebe"}, {"CN", "Podjetje"}}, acnlb), true},
        {"the unit second in its element", NamedCert({{"C", "SI"}, {"CN", "Podjetje"}, {"OU", "Pravne osebe", true}}, acnlb), false},
        {"persons' unit", NamedCert({{"C", "SI"}, {"OU", "Fizicne osebe"}, {"CN", "Oseba"}}, acnlb), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TkPKI pki;
        // The names are written as IssuerFULL shows them: the values joined by a comma and a
        // space, without labels.
        pki.CentralBankIssuerNames = {QStringLiteral("SI, Banka, BS CA 1"), QStringLiteral("SI, Banka, BS CA 2")};
        EXPECT_EQ(pki.GetCertificateInfo(Der(c.Cert.get()).toBase64()).CompanyCertificate, c.Company);
    }
    // The handler decides alone, given the policies and the record so far.
    TkPKI pki;
    QStringList seen;
    // Both answers are chosen to contradict the built-in rule: case 8 turns from false to true, as
    // its common name is "P", and case 1 from true to false.
    pki.OnIsCompanyCert = [&seen](QObject *, bool &Result, const QStringList &Policies, const TCertInfo &Info) {
        seen = Policies;
        Result = Info.CommonName == QLatin1String("P");
    };
    EXPECT_TRUE(pki.GetCertificateInfo(Der(cases[8].Cert.get()).toBase64()).CompanyCertificate);
    // Checked before the next call, which runs the handler again and overwrites seen. Both
    // policies arrive, in the certificate's order.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("1.3.6.1.4.1.15284.1.1.1.1.2.9"), QStringLiteral("1.3.6.1.4.1.15284.1.1.1.1.2.1")}));
    EXPECT_FALSE(pki.GetCertificateInfo(Der(cases[1].Cert.get()).toBase64()).CompanyCertificate);
}

TEST_F(PkiCertInfo, InstalledListsAndTheirDisplayNames)
{
    TX509 ca = MakeCaCert("Testni CA", 1, 1);
    // Each person stands for one naming situation: Ana has an expired and a current certificate,
    // Bojan a personal and a business one, Cene an expired, a business and a future one, Dana two
    // current ones of the same kind, Eva just one.
    struct Entry
    {
        const char *Cn, *From, *To;
        long Serial;
    } entries[] = {
        {"Ana", "20170101000000Z", "20190601000000Z", 11}, {"Ana", "20250101000000Z", "20290101000000Z", 12},
        {"Bojan", "20250101000000Z", "20290101000000Z", 21}, {"Bojan", "20250101000000Z", "20290101000000Z", 22},
        {"Cene", "20180101000000Z", "20200101000000Z", 31}, {"Cene", "20250101000000Z", "20290101000000Z", 32},
        {"Cene", "20300101000000Z", "20320101000000Z", 33}, {"Dana", "20250101000000Z", "20280101000000Z", 41},
        {"Dana", "20260101000000Z", "20290101000000Z", 42}, {"Eva", "20250101000000Z", "20290101000000Z", 51},
    };
    int n = 0;
    for (const Entry &e : entries) {
        TX509 x = MakeCert(e.Cn, 0, e.Serial, ca.get(), 1);
        SetDates(x.get(), e.From, e.To, 1);
        // Two-digit file names, 01 to 10, keep the files in the order of the table when sorted by
        // name.
        env.WriteFile(QStringLiteral("stores/DV/%1.pem").arg(++n, 2, 10, QLatin1Char('0')), Pem(x.get()));
    }
    TkPKI pki;
    // Serial 22 and 32 belong to legal persons.
    pki.OnIsCompanyCert = [](QObject *, bool &Result, const QStringList &, const TCertInfo &Info) {
        // SerialNumber is hexadecimal text: 22 is 16 and 32 is 20.
        Result = Info.SerialNumber == QLatin1String("16") || Info.SerialNumber == QLatin1String("20");
    };
    QStringList names, subjects;
    pki.GetInstalledRecipientCerts(names, &subjects);
    // The name grows only as far as needed. Bojan's two differ by "business" and need no years,
    // while Dana's two would read alike and get their validity years. Cene's last one shows its
    // years too, although his other unexpired certificate is a business one. Expiry is judged on
    // the day of the run: the expired entries ended in 2019 and 2020, the others end in 2028 or
    // later.
    EXPECT_EQ(names, (QStringList{
                             QStringLiteral("Ana's Testni CA Id (Expired in 2019)"), QStringLiteral("Ana's Testni CA Id"),
                             QStringLiteral("Bojan's Testni CA Id"), QStringLiteral("Bojan's Testni CA business Id"),
                             QStringLiteral("Cene's Testni CA Id (Expired in 2020)"), QStringLiteral("Cene's Testni CA business Id"),
                             QStringLiteral("Cene's Testni CA Id (2030 - 2032)"), QStringLiteral("Dana's Testni CA Id (2025 - 2028)"),
                             QStringLiteral("Dana's Testni CA Id (2026 - 2029)"), QStringLiteral("Eva's Testni CA Id")}));
    ASSERT_EQ(subjects.size(), 10);
    // The subjects run parallel to the names, so index 9 is Eva. Only the part from the equals
    // sign on is compared.
    EXPECT_TRUE(subjects[9].endsWith(QStringLiteral("=C=SI, O=Demo d.o.o., CN=Eva"))) << subjects[9].toStdString();
}

TEST_F(PkiCertInfo, OwnCertificatesAreValidOnesOfTheUsageAtMostFifty)
{
    TX509 ca = MakeCaCert("Testni CA", 1, 1);
    // Of the 53 certificates number 0 is expired and number 1 may only encipher keys. That leaves
    // 51 suitable for signing, one more than the limit of 50.
    for (int i = 0; i < 53; ++i) {
        TX509 x = MakeCert(QStringLiteral("Oseba %1").arg(i, 2, 10, QLatin1Char('0')).toUtf8().constData(), 0, 100 + i, ca.get(), 1);
        if (i == 0)
            SetDates(x.get(), "20170101000000Z", "20190601000000Z", 1);
        if (i == 1) {
            AddExt(x.get(), ca.get(), NID_key_usage, "keyEncipherment");
            X509_sign(x.get(), Key(1), EVP_sha256());
        }
        // Own certificates are stored together with their private key, here key 0, unlike the
        // recipients' files in DV.
        env.WriteFile(QStringLiteral("stores/MY/%1.pem").arg(i, 2, 10, QLatin1Char('0')), Pem(x.get(), 0));
    }
    TkPKI pki;
    QStringList names;
    pki.GetInstalledMyCerts(names, TCertUsage(icuDigitalSignatureKey), nullptr, true);
    ASSERT_EQ(names.size(), 50);
    EXPECT_EQ(names.front(), QStringLiteral("Oseba 02's Testni CA Id")); // the expired and the encipherment one left out
    // One matching usage is enough: number 1 has only key encipherment and now leads the list.
    // Number 0 stays out, as it is expired.
    pki.GetInstalledMyCerts(names, TCertUsage(icuDigitalSignatureKey | icuKeyEnciphermentKey), nullptr, false);
    EXPECT_EQ(names.front(), QStringLiteral("Oseba 01's Testni CA Id"));
    EXPECT_EQ(pki.GetInstalledMyCertUsage(QStringLiteral("Oseba 01"), QString()), TCertUsage(icuKeyEnciphermentKey));
    // An unknown subject gives the empty set, not an error.
    EXPECT_EQ(pki.GetInstalledMyCertUsage(QStringLiteral("Nihče"), QString()), TCertUsage());
}

} // namespace
