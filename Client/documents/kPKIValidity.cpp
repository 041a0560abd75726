/*
 * Judges certificates and signed files with OpenSSL, and fills the certificate stores and
 * revocation settings used for that. CertIsValid verifies a chain twice: the first pass only finds
 * the chain, so that each issuer is known when the online sources are asked, and the second
 * collects the chain's conditions as bits. A list fetched online reaches the second pass through
 * the shared X509_STORE, a responder's answer through the records in TChainStatus. The bits then
 * become messages in FErrorMsg and the result. VerifiedExe checks a CMS file's integrity first and
 * its signer's chain after that.
 */
#include "Client/documents/kPKI.h"

#include "Client/helpers/kProjectFolders.h"
#include "Client/helpers/kWaitWindowJob.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/os/Registry.h"
#include "Platform/pki/PkiRevocation.h"
#include "Platform/pki/PkiStore.h"
#include "Platform/rtl/Exception.h"

#include <QDate>
#include <QFile>

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <vector>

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

// What the online sources said of one certificate of the chain.
struct TOnlineRevocation
{
    // Borrowed from the chain found in the first pass, which has to stay alive until the second
    // pass is over.
    X509 *Cert = nullptr;
    bool Answered = false; // its responder said good or revoked: no list is needed
    bool Revoked = false;
    bool Offline = false; // sources were named, none answered
};

struct TChainStatus
{
    unsigned bits = 0;
    std::vector<TOnlineRevocation> online;

    // Compares by content, because the second pass may meet the same certificate as another X509
    // object.
    const TOnlineRevocation *Online(X509 *x) const
    {
        for (const TOnlineRevocation &r : online)
            if (x && X509_cmp(r.Cert, x) == 0)
                return &r;
        return nullptr;
    }
};

// The index is registered once, on first use. CertIsValid stores the status under it and
// CollectStatus reads it back, so both must take it from here.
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
    const TOnlineRevocation *online = status->Online(X509_STORE_CTX_get_current_cert(ctx));
    switch (X509_STORE_CTX_get_error(ctx)) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID: status->bits |= kNotTimeValid; break;
    case X509_V_ERR_CERT_REVOKED: status->bits |= kRevoked; break;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_CRL_SIGNATURE_FAILURE: status->bits |= kSignatureNotValid; break;
    case X509_V_ERR_UNABLE_TO_GET_CRL: {
        // The root is not checked for revocation, nor a certificate its responder answered for.
        STACK_OF(X509) *chain = X509_STORE_CTX_get0_chain(ctx);
        // No bit is needed here even if the answer was revoked, as CertIsValid adds that one from
        // the records.
        if (online && online->Answered)
            break;
        // Exempts the top certificate only if it issued itself. In a chain of leaf, intermediate
        // and root, the root has depth 2 and is passed over, while depth 1 sets the bit. If the
        // chain breaks off at the intermediate, that one is the top but not self-issued, so it
        // sets the bit as well.
        if (!chain || depth < sk_X509_num(chain) - 1 || X509_check_issued(sk_X509_value(chain, depth), sk_X509_value(chain, depth)) != X509_V_OK) {
            status->bits |= kRevocationUnknown;
            if (online && online->Offline)
                status->bits |= kOfflineRevocation;
        }
        break;
    }
    case X509_V_ERR_CRL_HAS_EXPIRED:
    case X509_V_ERR_CRL_NOT_YET_VALID:
        if (!online || !online->Answered)
            status->bits |= kOfflineRevocation;
        break;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN: status->bits |= kUntrustedRoot; break;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE: status->bits |= kPartialChain; break;
    // An error not listed above counts as a bad signature, so it makes the certificate invalid
    // whatever the caller says about unreachable servers.
    default: status->bits |= kSignatureNotValid; break;
    }
    // Telling OpenSSL to go on also turns its verdict into success, which is why CertIsValid reads
    // the bits and not a zero return value.
    return 1;
}

// The first pass only finds the chain; its conditions are counted in the second.
int AcceptChain(int, X509_STORE_CTX *) { return 1; }

struct TStoreFree
{
    void operator()(X509_STORE *s) const { X509_STORE_free(s); }
};
struct TStoreCtxFree
{
    void operator()(X509_STORE_CTX *c) const { X509_STORE_CTX_free(c); }
};
struct TCertStackFree
{
    // Releases the certificates with the stack, so each one pushed must bring a reference of its
    // own.
    void operator()(STACK_OF(X509) *s) const { sk_X509_pop_free(s, X509_free); }
};
using TX509Store = std::unique_ptr<X509_STORE, TStoreFree>;
using TX509StoreCtx = std::unique_ptr<X509_STORE_CTX, TStoreCtxFree>;
using TCertStack = std::unique_ptr<STACK_OF(X509), TCertStackFree>;

bool HasCurrentList(const std::vector<X509_CRL *> &lists, X509 *issuer)
{
    for (X509_CRL *crl : lists)
        if (PkiCrlIsCurrent(crl) && PkiCrlIsFromIssuer(crl, issuer))
            return true;
    return false;
}

// A missing key or value gives an empty text. An integer comes back as decimal digits, so the
// number 0 and the text "0" look the same to the caller.
QString MachineSetting(const char *name)
{
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\Sorvel\\dv\\Client")) || !reg.ValueExists(QLatin1String(name)))
        return QString();
    return reg.GetDataType(QLatin1String(name)) == TRegDataType::rdInteger ? QString::number(reg.ReadInteger(QLatin1String(name)))
                                                               : reg.ReadString(QLatin1String(name)).trimmed();
}

} // namespace

// A missing switch leaves the member as it was, and a text other than "0" turns it on. The timeout
// is taken only if it is a positive number: 30 is used, while 0, -5 or "abc" change nothing.
void TkPKI::ReadRevocationSettings()
{
    const QString online = MachineSetting("OnlineRevocation");
    if (!online.isEmpty())
        OnlineRevocation = online != QLatin1String("0");
    const QString ocsp = MachineSetting("UseOCSP");
    if (!ocsp.isEmpty())
        UseOCSP = ocsp != QLatin1String("0");
    bool ok = false;
    const int timeout = MachineSetting("RevocationTimeout").toInt(&ok);
    if (ok && timeout > 0)
        RevocationTimeout = timeout;
    // Unlike the others this is overwritten even when the setting is missing; RevocationCachePath
    // then falls back to the local data folder.
    RevocationCacheFolder = MachineSetting("RevocationCacheFolder");
}

QString TkPKI::RevocationCachePath() const
{
    if (!RevocationCacheFolder.isEmpty())
        return RevocationCacheFolder;
    try {
        return GetLocalAppDataFolder() + QStringLiteral("/Sorvel/ClientData/RevocationCache");
    } catch (const Exception &) {
        // Without a data folder every check fetches again; nothing else is lost.
        return QString();
    }
}

// Takes the first certificate read from the data and ignores the rest. With a flag set it goes
// into the store "CA" or "ROOT", where SubRootCert wins if both are set, and the info returned is
// empty. Otherwise it goes into the recipient store and its details are returned.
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
    // The list belongs to this method. It is freed below, after the fields that point into it have
    // been converted.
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

// Proxy credentials go along only with a proxy, while the bypass list is passed if either it or a
// proxy is set. Logging and cancelling are left to the caller.
void TkPKI::FillRevocationSettings(TPkiRevocationSettings &settings)
{
    settings.TimeoutSeconds = RevocationTimeout;
    settings.CacheFolder = RevocationCachePath();
    settings.UseOcsp = UseOCSP;
    settings.Proxy = Proxy;
    if (!Proxy.isEmpty()) {
        settings.ProxyUserName = ProxyUserName;
        settings.ProxyPassword = ProxyPassword;
    }
    if (!Proxy.isEmpty() || !ProxyByPass.isEmpty())
        settings.NoProxy = CurlNoProxyList(ProxyByPass);
}

namespace {

// Asks the online sources about every certificate of the chain but the root, each against the issuer
// above it; the lists fetched go into the store for the chain's check.
void CheckRevocationOnline(STACK_OF(X509) *chain, const std::vector<X509_CRL *> &storedLists, X509_STORE *responderTrust,
                           std::vector<TOnlineRevocation> &online, X509_STORE *store, const TPkiRevocationSettings &settings)
{
    // The last certificate has no issuer above it and is not asked about. In a chain of three, 0
    // is checked against 1 and 1 against 2; a chain of one asks nothing.
    for (int i = 0; i + 1 < sk_X509_num(chain); ++i) {
        X509 *cert = sk_X509_value(chain, i);
        X509 *issuer = sk_X509_value(chain, i + 1);
        // A certificate skipped here gets no record, so the second pass judges it by the lists in
        // the store.
        if (X509_check_issued(issuer, cert) != X509_V_OK || HasCurrentList(storedLists, issuer))
            continue;
        TOnlineRevocation r;
        r.Cert = cert;
        const TPkiOcspAnswer ocsp = PkiAskOcsp(cert, issuer, chain, responderTrust, settings);
        if (ocsp.Status == TPkiRevocationStatus::Good || ocsp.Status == TPkiRevocationStatus::Revoked) {
            r.Answered = true;
            r.Revoked = ocsp.Status == TPkiRevocationStatus::Revoked;
            online.push_back(r);
            continue;
        }
        const TPkiCrlAnswer list = PkiFetchCrl(cert, issuer, settings);
        if (list.Crl) {
            // The store takes its own reference, so ours is released at once.
            X509_STORE_add_crl(store, list.Crl);
            X509_CRL_free(list.Crl);
        } else {
            // A responder that does not know the certificate did answer; one that was not reached did not.
            r.Offline = list.SourceNamed || ocsp.Status == TPkiRevocationStatus::NoAnswer;
        }
        // Answered stays false here, so what the second pass finds in the lists still counts.
        online.push_back(r);
    }
    // OpenSSL keeps its errors per thread, so they are cleared where the queries ran.
    ERR_clear_error();
}

} // namespace

// Returns false with a message in FErrorMsg when the certificate is missing, the check cannot run
// or a condition counts against it.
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
    TX509Store store(X509_STORE_new());
    // The responders' chains end in the same roots, without the lists and the collecting of conditions.
    TX509Store responderTrust(X509_STORE_new());
    TCertStack untrusted(sk_X509_new_null());
    const TPkiStore roots(QStringLiteral("ROOT"));
    for (const TPkiCertificatePtr &c : roots.Certificates()) {
        X509_STORE_add_cert(store.get(), c->Cert());
        X509_STORE_add_cert(responderTrust.get(), c->Cert());
    }
    // Intermediates may sit in any store; only "ROOT" holds anchors.
    for (const char *name : {"CA", "MY", "DV"}) {
        const TPkiStore others{QLatin1String(name)};
        for (const TPkiCertificatePtr &c : others.Certificates()) {
            // sk_X509_push takes no reference, while the stack's deleter drops one per
            // certificate.
            X509_up_ref(c->Cert());
            sk_X509_push(untrusted.get(), c->Cert());
        }
    }
    std::vector<X509_CRL *> storedLists;
    for (const char *name : {"ROOT", "CA", "MY", "DV"})
        for (X509_CRL *crl : PkiReadStoreCrls(QLatin1String(name)))
            storedLists.push_back(crl);
    for (X509_CRL *crl : storedLists)
        X509_STORE_add_crl(store.get(), crl);
    ERR_clear_error();

    TChainStatus status;
    // The chain first, so that each certificate's issuer is known to the online sources.
    TX509StoreCtx ctx(X509_STORE_CTX_new());
    bool built = ctx && X509_STORE_CTX_init(ctx.get(), store.get(), Cert->Cert(), untrusted.get()) == 1;
    TCertStack chain;
    if (built) {
        X509_STORE_CTX_set_verify_cb(ctx.get(), AcceptChain);
        // Zero would only mean that the chain did not verify, which is fine here; a negative value
        // means that the check itself could not run.
        built = X509_verify_cert(ctx.get()) >= 0;
        // The get1 call returns a copy with its own references, so the chain survives the reset of
        // ctx.
        chain.reset(X509_STORE_CTX_get1_chain(ctx.get()));
    }
    if (built && OnlineRevocation && chain) {
        TPkiRevocationSettings settings;
        FillRevocationSettings(settings);
        // The fetches run off the window's thread; what they log is handed on after them.
        QStringList log;
        settings.OnLog = [&log](const QString &text) { log << text; };
        RunJobWithWaitWindow(Txt(QStringLiteral("Preverjanje preklica certifikata ..."),
                                 QStringLiteral("Checking the certificate's revocation ...")),
                             Txt(QStringLiteral("Prekliči"), QStringLiteral("Cancel")), [&](const std::atomic_bool &cancelled) {
                                 settings.Cancelled = [&cancelled] { return cancelled.load(); };
                                 CheckRevocationOnline(chain.get(), storedLists, responderTrust.get(), status.online,
                                                       store.get(), settings);
                             });
        for (const QString &line : log)
            Debug(QStringLiteral("kPKI.CertIsValid ") + line);
    }
    // The job reads this vector, so the lists are freed only now; the store keeps its own
    // references for the second pass.
    for (X509_CRL *crl : storedLists)
        X509_CRL_free(crl);
    if (built) {
        // A new context starts without the first pass's callback, chain and errors, but over the
        // same store, which now also holds the fetched lists.
        ctx.reset(X509_STORE_CTX_new());
        built = ctx && X509_STORE_CTX_init(ctx.get(), store.get(), Cert->Cert(), untrusted.get()) == 1;
    }
    if (built) {
        // CRL_CHECK alone looks at the leaf only, and CRL_CHECK_ALL has no effect without it, so
        // both are needed to cover the chain.
        X509_STORE_CTX_set_flags(ctx.get(), X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
        X509_STORE_CTX_set_verify_cb(ctx.get(), CollectStatus);
        // Must be set before the verification, since CollectStatus uses the pointer without a
        // check.
        X509_STORE_CTX_set_ex_data(ctx.get(), ChainStatusIndex(), &status);
        built = X509_verify_cert(ctx.get()) >= 0;
    }
    ctx.reset();
    if (!built) {
        FErrorMsg = QStringLiteral("sys: ") + PkiErrorText();
        Debug(FErrorMsg);
        return false;
    }
    // OpenSSL does not know what a responder said, so a revocation learned that way is added by
    // hand.
    for (const TOnlineRevocation &r : status.online)
        if (r.Revoked)
            status.bits |= kRevoked;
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
    // Several conditions can apply at once; their messages are joined in table order, each on a
    // new line.
    for (const TCondition &c : conditions)
        if (status.bits & c.Bit) {
            FErrorMsg += QStringLiteral("\r\n") + Txt(QString::fromUtf16(c.Slovenian), QString::fromUtf16(c.English));
            valid = false;
        }
    // Takes back the failure if doubts about revocation are all there is. Bits 0x1000040 (unknown
    // and offline) pass, while 0x44 keeps the failure, because 0x4 (revoked) remains after
    // masking. The messages stay in FErrorMsg, so a true result can come with a text.
    if (!FailOnCRLServerNotAvailable && (status.bits & ~(kRevocationUnknown | kOfflineRevocation)) == 0)
        valid = true;
    Debug(QStringLiteral("@Valid=") + (valid ? QStringLiteral("True") : QStringLiteral("False")) + QStringLiteral(", @Code=")
          + QString::number(status.bits));
    return valid;
}

// With IncSigningCert both certificates must pass, but the second is skipped if it is missing or
// is the same object. Without a recipient certificate the signing certificate decides alone, and
// the answer is false if it was not asked for. CertIsValid clears FErrorMsg, so the text is about
// the last certificate checked.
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

// The limit keeps the size within the int that BIO_new_mem_buf takes: 1073741824 bytes against a
// largest value of 2147483647.
constexpr qint64 kMaxCheckedFileSize = qint64(1024) * 1024 * 1024;
// The trust answers a signed file gets when its signer is not trusted.
constexpr int kCertEUntrustedRoot = int(0x800B0109u);
// As an int the code is negative, so the message shows -2146762495 for an expired certificate.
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

// The answer is true only for an intact CMS signed structure whose signer's chain verifies.
// Otherwise FErrorMsg gives the reason, with a numeric code where the file cannot be read or the
// signer is not trusted.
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
    // The BIO reads straight from bytes without a copy, so bytes must not change or go away while
    // it is in use.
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
    // OpenSSL knows the signers only after a successful CMS_verify, so this has to follow the
    // integrity check.
    STACK_OF(X509) *signers = CMS_get0_signers(cms.get());
    const bool hasSigner = signers && sk_X509_num(signers) > 0;
    // Frees the stack alone, as the certificates still belong to cms.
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
        // CMS_verify does not return the reason why a chain failed, so the first signer's chain is
        // verified once more for its error code. An error without a case below leaves the
        // untrusted root answer.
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
            // The context refers to certs and so goes first. That stack came from a get1 call, so
            // its certificates are released with it.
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
