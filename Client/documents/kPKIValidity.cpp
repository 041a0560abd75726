#include "Client/documents/kPKI.h"

#include "Platform/pki/PkiStore.h"
#include "Platform/rtl/Exception.h"

#include <QDate>
#include <QFile>

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace {

// The chain's conditions, as the trust status bits count them.
enum : unsigned {
    kNotTimeValid = 0x1,
    kRevoked = 0x4,
    kSignatureNotValid = 0x8,
    kUntrustedRoot = 0x20,
    kRevocationUnknown = 0x40,
    kPartialChain = 0x10000,
    kOfflineRevocation = 0x1000000,
};

struct TChainStatus
{
    unsigned bits = 0;
    int rootDepth = -1;
};

int ChainStatusIndex()
{
    static const int index = X509_STORE_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// Every condition of the chain is collected; the check goes on to the end.
int CollectStatus(int ok, X509_STORE_CTX *ctx)
{
    if (ok)
        return 1;
    auto *status = static_cast<TChainStatus *>(X509_STORE_CTX_get_ex_data(ctx, ChainStatusIndex()));
    const int depth = X509_STORE_CTX_get_error_depth(ctx);
    switch (X509_STORE_CTX_get_error(ctx)) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID: status->bits |= kNotTimeValid; break;
    case X509_V_ERR_CERT_REVOKED: status->bits |= kRevoked; break;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_CRL_SIGNATURE_FAILURE: status->bits |= kSignatureNotValid; break;
    case X509_V_ERR_UNABLE_TO_GET_CRL: {
        // The root is not checked for revocation.
        STACK_OF(X509) *chain = X509_STORE_CTX_get0_chain(ctx);
        if (!chain || depth < sk_X509_num(chain) - 1 || X509_check_issued(sk_X509_value(chain, depth), sk_X509_value(chain, depth)) != X509_V_OK)
            status->bits |= kRevocationUnknown;
        break;
    }
    case X509_V_ERR_CRL_HAS_EXPIRED:
    case X509_V_ERR_CRL_NOT_YET_VALID: status->bits |= kOfflineRevocation; break;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN: status->bits |= kUntrustedRoot; break;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE: status->bits |= kPartialChain; break;
    default: status->bits |= kSignatureNotValid; break;
    }
    return 1;
}

} // namespace

TInstalledCertInfo TkPKI::InstallClientCert(const QByteArray &ClientCert, bool TrustedRootCert, bool SubRootCert)
{
    Initialize();
    const std::vector<TPkiCertificatePtr> certs = PkiReadCertificates(ClientCert);
    if (certs.empty())
        throw Exception(QStringLiteral("Unknown certificate type!"));
    const TPkiCertificatePtr cert = certs.front();
    TInstalledCertInfo info;
    if (SubRootCert || TrustedRootCert) {
        TPkiStore store(SubRootCert ? QStringLiteral("CA") : QStringLiteral("ROOT"));
        if (!store.FindByThumbprint(cert->Thumbprint()))
            store.Add(cert);
        return info;
    }
    FRecipientStore->Add(cert);
    info.Subject = cert->SubjectSimple();
    info.FingerPrint = cert->FingerPrintText();
    info.ValidSince = PkiUtcDays(X509_get0_notBefore(cert->Cert()));
    info.ValidThru = PkiUtcDays(X509_get0_notAfter(cert->Cert()));
    return info;
}

TInstalledCertInfo TkPKI::InstallClientCert(const QByteArray &ClientCert) { return InstallClientCert(ClientCert, false, false); }

void TkPKI::InstallCACert(const QByteArray &Cert, bool Root)
{
    Q_UNUSED(Cert);
    Q_UNUSED(Root);
}

TUpdatedCRLInfo TkPKI::UpdateCRL(const QByteArray &CRL)
{
    Initialize();
    X509_CRL *crl = PkiAddStoreCrl(FRecipientStore->Name(), CRL);
    if (!crl)
        throw Exception(QStringLiteral("Error when updating CRL (CertAddEncodedCRLToStore error: ")
                        + PkiErrorText(QStringLiteral("ASN1 bad tag value met.")) + QLatin1Char(')'));
    TUpdatedCRLInfo info;
    info.Issuer = PkiSimpleName(X509_CRL_get_issuer(crl));
    info.ThisUpdate = PkiUtcDays(X509_CRL_get0_lastUpdate(crl));
    info.NextUpdate = PkiUtcDays(X509_CRL_get0_nextUpdate(crl));
    X509_CRL_free(crl);
    return info;
}

bool TkPKI::CertIsValid(const TPkiCertificatePtr &Cert, bool FailOnCRLServerNotAvailable)
{
    Debug(QStringLiteral("kPKI.CertIsValid @FailOnCRLServerNotAvailable=")
          + (FailOnCRLServerNotAvailable ? QStringLiteral("True") : QStringLiteral("False")));
    Initialize();
    FErrorMsg.clear();
    if (!Cert) {
        FErrorMsg = QStringLiteral("sys: ") + Txt(QStringLiteral("Manjka certifikat."), QStringLiteral("Certificate is missing."));
        return false;
    }
    X509_STORE *store = X509_STORE_new();
    STACK_OF(X509) *untrusted = sk_X509_new_null();
    const TPkiStore roots(QStringLiteral("ROOT"));
    for (const TPkiCertificatePtr &c : roots.Certificates())
        X509_STORE_add_cert(store, c->Cert());
    // Intermediates may sit in any store; only "ROOT" holds anchors.
    for (const char *name : {"CA", "MY", "DV"}) {
        const TPkiStore others{QLatin1String(name)};
        for (const TPkiCertificatePtr &c : others.Certificates()) {
            X509_up_ref(c->Cert());
            sk_X509_push(untrusted, c->Cert());
        }
    }
    for (const char *name : {"ROOT", "CA", "MY", "DV"})
        for (X509_CRL *crl : PkiReadStoreCrls(QLatin1String(name))) {
            X509_STORE_add_crl(store, crl);
            X509_CRL_free(crl);
        }
    ERR_clear_error();
    X509_STORE_set_flags(store, X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
    X509_STORE_set_verify_cb(store, CollectStatus);
    X509_STORE_CTX *ctx = X509_STORE_CTX_new();
    TChainStatus status;
    bool built = ctx && X509_STORE_CTX_init(ctx, store, Cert->Cert(), untrusted) == 1;
    if (built) {
        X509_STORE_CTX_set_ex_data(ctx, ChainStatusIndex(), &status);
        built = X509_verify_cert(ctx) >= 0;
    }
    X509_STORE_CTX_free(ctx);
    sk_X509_pop_free(untrusted, X509_free);
    X509_STORE_free(store);
    if (!built) {
        FErrorMsg = QStringLiteral("sys: ") + PkiErrorText();
        Debug(FErrorMsg);
        return false;
    }
    bool valid = true;
    struct TCondition
    {
        unsigned Bit;
        const char16_t *Slovenian, *English;
    };
    static const TCondition conditions[] = {
        {kNotTimeValid, u"Certifikat ali eden od certifikatov v verigi ni časovno veljaven.",
         u"The certificate or one of the certificates in the certificate chain is not time valid."},
        {kRevoked, u"Certifikat ali eden od certifikatov v verigi je preklican.",
         u"The certificate or one of the certificates in the certificate chain has been cancelled."},
        {kSignatureNotValid, u"Certifikat ali eden od certifikatov v verigi nima veljavnega podpisa.",
         u"The certificate or one of the certificates in the certificate chain no valid saignature."},
        // A chain that ends in no trusted root proves nothing about its signer.
        {kUntrustedRoot | kPartialChain, u"Certifikat ni izdan s strani zaupanja vrednega overitelja.",
         u"The certificate is not issued by a trusted certification authority."},
        {kRevocationUnknown, u"Status preklica enega od certifikatov ni znan.",
         u"Revocation status of the certificate or one of the certificates in the certificate chain is unknown."},
        {kOfflineRevocation, u"Status preklica enega od certifikatov je zastarel ali pa je bil preverjen brez povezave z omrežjem.",
         u"Revocation status of the certificate or one of the certificates in the certificate chain is old or offline."},
    };
    for (const TCondition &c : conditions)
        if (status.bits & c.Bit) {
            FErrorMsg += QStringLiteral("\r\n") + Txt(QString::fromUtf16(c.Slovenian), QString::fromUtf16(c.English));
            valid = false;
        }
    if (!FailOnCRLServerNotAvailable && (status.bits & ~(kRevocationUnknown | kOfflineRevocation)) == 0)
        valid = true;
    Debug(QStringLiteral("@Valid=") + (valid ? QStringLiteral("True") : QStringLiteral("False")) + QStringLiteral(", @Code=")
          + QString::number(status.bits));
    return valid;
}

bool TkPKI::RecipientCertIsValid(bool IncSigningCert, bool FailOnCRLServerNotAvailable)
{
    if (FRecipientCert) {
        const bool valid = CertIsValid(FRecipientCert, FailOnCRLServerNotAvailable);
        if (valid && IncSigningCert && FRecipientSigningCert && FRecipientSigningCert != FRecipientCert)
            return CertIsValid(FRecipientSigningCert, FailOnCRLServerNotAvailable);
        return valid;
    }
    return IncSigningCert && CertIsValid(FRecipientSigningCert, FailOnCRLServerNotAvailable);
}

// ---- signed files --------------------------------------------------------------------------------------

namespace {

constexpr qint64 kMaxCheckedFileSize = qint64(1024) * 1024 * 1024;
// The trust answers a signed file gets when its signer is not trusted.
constexpr int kCertEUntrustedRoot = int(0x800B0109u);
constexpr int kCertEExpired = int(0x800B0101u);
constexpr int kCertERevoked = int(0x800B010Cu);
constexpr int kCertEChaining = int(0x800B010Au);

struct TExeBioFree
{
    void operator()(BIO *b) const { BIO_free(b); }
};
struct TExeCmsFree
{
    void operator()(CMS_ContentInfo *c) const { CMS_ContentInfo_free(c); }
};

} // namespace

bool TkPKI::VerifiedExe(const QString &FileName)
{
    Initialize();
    FErrorMsg.clear();
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxCheckedFileSize) {
        FErrorMsg = QStringLiteral("WinVerifyTrust failed with error ") + QString::number(int(0x80092003u));
        return false;
    }
    QByteArray bytes = file.readAll();
    // The program's signed files: a CMS signed-data structure that carries the file (DER or PEM).
    static const QByteArray pemBegin = "-----BEGIN CMS-----", pemEnd = "-----END CMS-----";
    if (bytes.startsWith(pemBegin)) {
        const qsizetype end = bytes.indexOf(pemEnd);
        bytes = QByteArray::fromBase64(bytes.mid(pemBegin.size(), end < 0 ? -1 : end - pemBegin.size()).simplified());
    }
    std::unique_ptr<BIO, TExeBioFree> in(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
    std::unique_ptr<CMS_ContentInfo, TExeCmsFree> cms(d2i_CMS_bio(in.get(), nullptr));
    ERR_clear_error();
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed || !CMS_get0_content(cms.get())) {
        FErrorMsg = QStringLiteral("No signature found on the file.");
        return false;
    }
    // Integrity first, the signer's trust after it: each has its own answer.
    if (CMS_verify(cms.get(), nullptr, nullptr, nullptr, nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1) {
        ERR_clear_error();
        FErrorMsg = QStringLiteral("The signature of the file is invalid.");
        return false;
    }
    X509_STORE *store = X509_STORE_new();
    for (const char *name : {"ROOT", "CA"}) {
        const TPkiStore trusted{QLatin1String(name)};
        for (const TPkiCertificatePtr &c : trusted.Certificates())
            X509_STORE_add_cert(store, c->Cert());
    }
    // An intermediate of "CA" is no anchor: the chain must reach a root of "ROOT".
    X509_STORE_set_flags(store, 0);
    STACK_OF(X509) *signers = CMS_get0_signers(cms.get());
    const bool hasSigner = signers && sk_X509_num(signers) > 0;
    sk_X509_free(signers);
    int code = 0;
    if (!hasSigner) {
        code = kCertEChaining;
    } else if (CMS_verify(cms.get(), nullptr, store, nullptr, nullptr, CMS_BINARY) != 1) {
        const unsigned long err = ERR_peek_last_error();
        Q_UNUSED(err)
        code = kCertEUntrustedRoot;
        // Name the chain's own fault where it is one of the trust answers.
        STACK_OF(X509) *again = CMS_get0_signers(cms.get());
        if (again && sk_X509_num(again) > 0) {
            X509_STORE_CTX *ctx = X509_STORE_CTX_new();
            STACK_OF(X509) *certs = CMS_get1_certs(cms.get());
            if (ctx && X509_STORE_CTX_init(ctx, store, sk_X509_value(again, 0), certs) == 1) {
                X509_verify_cert(ctx);
                switch (X509_STORE_CTX_get_error(ctx)) {
                case X509_V_ERR_CERT_HAS_EXPIRED:
                case X509_V_ERR_CERT_NOT_YET_VALID: code = kCertEExpired; break;
                case X509_V_ERR_CERT_REVOKED: code = kCertERevoked; break;
                default: break;
                }
            }
            X509_STORE_CTX_free(ctx);
            sk_X509_pop_free(certs, X509_free);
        }
        sk_X509_free(again);
    }
    X509_STORE_free(store);
    ERR_clear_error();
    if (code != 0) {
        FErrorMsg = QStringLiteral("WinVerifyTrust failed with error ") + QString::number(code);
        return false;
    }
    return true;
}
