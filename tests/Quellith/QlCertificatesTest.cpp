// The certificate list of the login form from the user's personal store: which certificates count as
// client-authentication ones, their order and their texts.

#include "Quellith/QlCertificates.h"
#include "Quellith/QlNetDataSet.h"

#include "Platform/rtl/DateFormat.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

// Writes self-signed certificates into a temporary store folder and checks what the certificate
// list makes of them. The fixture points DV_CERT_STORE_ROOT at that folder before it asks for the
// MY folder, so the tests and the code under test look at the same place on disk. A CertSpec
// becomes one PEM file through WriteCertificate. Names flattens the resulting list to one
// comma-joined text, so a single comparison covers both membership and order.
struct CertSpec
{
    const char *File;
    const char *CommonName;
    long FromDays, ToDays; // from now
    const char *ExtendedKeyUsage = nullptr;
    bool WithKey = true;
};

void AddExtension(X509 *x, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is passed as issuer and as subject because it is self-signed.
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    ASSERT_NE(ext, nullptr);
    // -1 appends the extension. The certificate takes a copy, so ext is still owned here and is
    // freed next.
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
}

// A self-signed certificate (and its key in the same PEM file) in the store folder.
void WriteCertificate(const QString &folder, const CertSpec &cert)
{
    EVP_PKEY *key = EVP_RSA_gen(2048);
    ASSERT_NE(key, nullptr);
    X509 *x = X509_new();
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(x, 2);
    // The data set test expects this number back as SN:1A2B.
    ASN1_INTEGER_set(X509_get_serialNumber(x), 0x1A2B);
    // The offset is in seconds from now: FromDays -1 gives a start 86400 seconds ago, so the
    // certificate is already valid.
    X509_gmtime_adj(X509_getm_notBefore(x), cert.FromDays * 86400);
    X509_gmtime_adj(X509_getm_notAfter(x), cert.ToDays * 86400);
    X509_set_pubkey(x, key);
    X509_NAME *name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(cert.CommonName), -1, -1, 0);
    // Issuer equals subject, hence the doubled name in the texts of the data set test.
    X509_set_issuer_name(x, name);
    if (cert.ExtendedKeyUsage)
        AddExtension(x, NID_ext_key_usage, cert.ExtendedKeyUsage);
    // The signature covers the fields set above, so a change to them after this step would
    // invalidate it.
    X509_sign(x, key, EVP_sha256());
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, x);
    if (cert.WithKey)
        PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    // data points into the buffer of the BIO and is not a copy, so the BIO may be freed only after
    // the write.
    const long n = BIO_get_mem_data(bio, &data);
    QFile f(folder + QLatin1Char('/') + QString::fromLatin1(cert.File));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data, n);
    BIO_free(bio);
    X509_free(x);
    EVP_PKEY_free(key);
}

class QlCertificatesTest : public TempEnvTest
{
protected:
    QlCertificatesTest()
    {
        // This has to come before QlCertificateStoreFolder, whose result depends on it.
        env.SetEnv("DV_CERT_STORE_ROOT", QFile::encodeName(env.Path(QStringLiteral("stores"))));
        folder = QlCertificateStoreFolder(QStringLiteral("MY"));
        QDir().mkpath(folder);
    }
    QString Names(bool showAll)
    {
        QStringList names;
        for (const TQlCertificateInfo &c : QlClientAuthenticationList(showAll))
            names << c.SubjectCommonName;
        return names.join(QLatin1Char(','));
    }
    QString folder;
};

} // namespace

TEST_F(QlCertificatesTest, ClientAuthenticationListAndItsOrder)
{
    WriteCertificate(folder, {"a.pem", "Plain", -1, 30});                         // no usage limits: listed
    WriteCertificate(folder, {"b.pem", "Client", -1, 60, "clientAuth"});         // expires later: first
    WriteCertificate(folder, {"c.pem", "ServerOnly", -1, 90, "serverAuth"});     // not for clients
    WriteCertificate(folder, {"d.pem", "Expired", -30, -2});                      // only with showAll, last
    WriteCertificate(folder, {"e.pem", "NoKey", -1, 29, nullptr, false});         // no private key
    QFile junk(folder + QStringLiteral("/junk.pem"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a certificate");
    junk.close();

    EXPECT_EQ(Names(false), QStringLiteral("Client,Plain"));
    // The latest expiry comes first: 90, 60, 30 and 29 days ahead, then the one that ended 2 days
    // ago.
    EXPECT_EQ(Names(true), QStringLiteral("ServerOnly,Client,Plain,NoKey,Expired"));
}

TEST_F(QlCertificatesTest, TheDataSetOfTheLoginForm)
{
    WriteCertificate(folder, {"a.pem", "Ana Novak", -1, 30});
    TQlNetDataSet *ds = QlInstalledCertificates(false);
    ASSERT_EQ(ds->RecordCount(), 1);
    ds->SetCurrentPosition(0);
    const std::vector<TQlCertificateInfo> list = QlClientAuthenticationList(false);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(ds->CurrentValue(0).ToString(), QStringLiteral("Ana Novak, Ana Novak")); // subject, issuer
    EXPECT_EQ(ds->CurrentValue(1).ToString(),
              QStringLiteral("Ana Novak, Ana Novak, SN:1A2B (%1 - %2)").arg(DateToStr(list[0].ValidFrom), DateToStr(list[0].ValidTo)));
    EXPECT_EQ(ds->CurrentValue(2).ToString(), list[0].Thumbprint);
    // 40 hexadecimal digits stand for 20 bytes.
    EXPECT_EQ(list[0].Thumbprint.size(), 40);
    EXPECT_FALSE(ds->CurrentValueChanged(0)); // the rows count as loaded
    static_cast<INetDataSet *>(ds)->Release();
}
