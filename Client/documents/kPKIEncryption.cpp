#include "Client/documents/kPKI.h"

#include "Platform/rtl/Compression.h"
#include "Platform/rtl/Exception.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>

namespace {

// The codes a message made for another certificate gives; the payload codec treats them apart.
constexpr int kNteBadData = int(0x80090005u);
constexpr int kCryptENoDecryptCert = int(0x8009200Cu);

struct TBioFree
{
    void operator()(BIO *b) const { BIO_free(b); }
};
struct TCmsFree
{
    void operator()(CMS_ContentInfo *c) const { CMS_ContentInfo_free(c); }
};

QByteArray BioBytes(BIO *bio)
{
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(n));
}

} // namespace

void TkPKI::EncryptCMS(const QString &aSrc, QByteArray &aDest, bool Compress)
{
    Initialize();
    if (!FRecipientCert)
        throw Exception(QStringLiteral("Error when encrypting (CryptEncryptMessage1 error: ")
                        + PkiErrorText(QStringLiteral("The recipient certificate is missing.")) + QLatin1Char(')'));
    QByteArray content = aSrc.toUtf8();
    if (Compress)
        content = CompressBytes(content);
    std::unique_ptr<BIO, TBioFree> in(BIO_new_mem_buf(content.constData(), int(content.size())));
    STACK_OF(X509) *recipients = sk_X509_new_null();
    sk_X509_push(recipients, FRecipientCert->Cert());
    std::unique_ptr<CMS_ContentInfo, TCmsFree> cms(
            CMS_encrypt(recipients, in.get(), EVP_get_cipherbyname(FContentCipher), CMS_BINARY));
    sk_X509_free(recipients);
    if (!cms)
        throw Exception(QStringLiteral("Error when encrypting (CryptEncryptMessage2 error: ") + PkiErrorText() + QLatin1Char(')'));
    std::unique_ptr<BIO, TBioFree> out(BIO_new(BIO_s_mem()));
    if (i2d_CMS_bio(out.get(), cms.get()) != 1)
        throw Exception(QStringLiteral("Error when encrypting (CryptEncryptMessage2 error: ") + PkiErrorText() + QLatin1Char(')'));
    aDest = BioBytes(out.get());
}

int TkPKI::DecryptCMS(const QByteArray &aSrc, QByteArray &aDest)
{
    Initialize();
    std::unique_ptr<BIO, TBioFree> in(BIO_new_mem_buf(aSrc.constData(), int(aSrc.size())));
    std::unique_ptr<CMS_ContentInfo, TCmsFree> cms(d2i_CMS_bio(in.get(), nullptr));
    if (!cms) {
        FErrorMsg = QStringLiteral("CryptDecryptMessage1: ") + PkiErrorText(QStringLiteral("Bad Data."));
        return kNteBadData;
    }
    if (!FMyCert || !FMyHasPrivateKey || !FMyCert->HasKey()) {
        ERR_clear_error();
        FErrorMsg = QStringLiteral("CryptDecryptMessage2: Cannot find the certificate and private key for decryption.");
        return kCryptENoDecryptCert;
    }
    // The message must name the own certificate among its recipients; another's gives its own code.
    bool forUs = false;
    STACK_OF(CMS_RecipientInfo) *infos = CMS_get0_RecipientInfos(cms.get());
    for (int i = 0; infos && i < sk_CMS_RecipientInfo_num(infos); ++i)
        if (CMS_RecipientInfo_type(sk_CMS_RecipientInfo_value(infos, i)) == CMS_RECIPINFO_TRANS
            && CMS_RecipientInfo_ktri_cert_cmp(sk_CMS_RecipientInfo_value(infos, i), FMyCert->Cert()) == 0)
            forUs = true;
    if (!forUs) {
        ERR_clear_error();
        FErrorMsg = QStringLiteral("CryptDecryptMessage2: Cannot find the certificate and private key for decryption.");
        return kCryptENoDecryptCert;
    }
    std::unique_ptr<BIO, TBioFree> out(BIO_new(BIO_s_mem()));
    if (CMS_decrypt(cms.get(), FMyCert->Key(), FMyCert->Cert(), nullptr, out.get(), CMS_BINARY) != 1) {
        FErrorMsg = QStringLiteral("CryptDecryptMessage2: ") + PkiErrorText(QStringLiteral("Bad Data."));
        return kNteBadData;
    }
    aDest = BioBytes(out.get());
    return 0;
}
