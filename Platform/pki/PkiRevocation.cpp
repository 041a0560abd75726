/*
 * Finds out whether a certificate was revoked, by asking its OCSP responders or fetching its
 * issuer's revocation list. PkiAskOcsp and PkiFetchCrl work alike: take the addresses from the
 * certificate, look in the file cache, then try the addresses in turn through PkiHttpFetch. Cached
 * and fetched bytes pass the same signature and date checks before they count. Failures are logged
 * and lead to the next address, while a cancellation ends the search. Only answers whose next
 * update lies ahead are written to the cache.
 */
#include "Platform/pki/PkiRevocation.h"

#include "Platform/pki/PkiStore.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QSaveFile>

#include <curl/curl.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ocsp.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

// Large authorities publish lists of tens of megabytes; a responder's answer is a few kilobytes.
constexpr qsizetype kMaxCrlSize = qsizetype(64) * 1024 * 1024;
// Both limits hold for downloads and for cache files alike.
constexpr qsizetype kMaxOcspSize = qsizetype(1024) * 1024;
// Clocks of responder and client differ a little.
constexpr long kOcspClockLeeway = 300;

// These deleters let unique_ptr release the OpenSSL objects on the many early returns below.
struct TOcspRequestFree
{
    void operator()(OCSP_REQUEST *r) const { OCSP_REQUEST_free(r); }
};
struct TOcspResponseFree
{
    void operator()(OCSP_RESPONSE *r) const { OCSP_RESPONSE_free(r); }
};
struct TOcspBasicFree
{
    void operator()(OCSP_BASICRESP *b) const { OCSP_BASICRESP_free(b); }
};
struct TOcspCertIdFree
{
    void operator()(OCSP_CERTID *c) const { OCSP_CERTID_free(c); }
};
using TOcspRequest = std::unique_ptr<OCSP_REQUEST, TOcspRequestFree>;
using TOcspResponse = std::unique_ptr<OCSP_RESPONSE, TOcspResponseFree>;
using TOcspBasic = std::unique_ptr<OCSP_BASICRESP, TOcspBasicFree>;
using TOcspCertId = std::unique_ptr<OCSP_CERTID, TOcspCertIdFree>;

void Log(const TPkiRevocationSettings &s, const QString &text)
{
    // OnLog is optional; without it the messages are dropped.
    if (s.OnLog)
        s.OnLog(text);
}

// Returns the oldest error and discards the rest, so the text stays short enough for a log line
// and nothing is left for a later caller.
QString OpenSslText()
{
    const unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (!e)
        return QString();
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    return QString::fromLatin1(buf);
}

// Certificates often name ldap addresses too; those are left out here, before a fetch is tried.
bool IsHttpUrl(const QString &url)
{
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
           || url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// The cache's file for a key: its SHA-256 in hexadecimal, so that no address or name shapes the path.
QString CacheFile(const TPkiRevocationSettings &s, const char *kind, const QByteArray &key)
{
    // An empty folder switches the cache off: the empty path makes ReadCacheFile return nothing
    // and WriteCacheFile do nothing.
    if (s.CacheFolder.isEmpty())
        return QString();
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(key.constData(), size_t(key.size()), md, &n, EVP_sha256(), nullptr);
    // The kind keeps the two caches apart in one folder: "crl-" or "ocsp-", 64 hexadecimal digits,
    // ".der".
    return s.CacheFolder + QLatin1Char('/') + QLatin1String(kind) + QLatin1Char('-')
           + QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(md), int(n)).toHex()) + QStringLiteral(".der");
}

QByteArray ReadCacheFile(const QString &path, qsizetype maxSize)
{
    if (path.isEmpty())
        return QByteArray();
    QFile f(path);
    // The size is tested before reading, so an oversized file is never loaded. A file that cannot
    // be used counts as not cached.
    if (!f.exists() || f.size() > maxSize || !f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Whole or not at all; a cache that cannot be written only costs the next check a fetch.
void WriteCacheFile(const TPkiRevocationSettings &s, const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty())
        return;
    if (!QDir().mkpath(s.CacheFolder)) {
        Log(s, QStringLiteral("revocation cache: cannot make the folder ") + s.CacheFolder);
        return;
    }
    // Set on each write, so a folder that existed before is narrowed to its owner as well.
    QFile::setPermissions(s.CacheFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile f(path);
    // Without a successful commit QSaveFile drops its temporary, so a short write leaves the
    // previous file in place.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        Log(s, QStringLiteral("revocation cache: cannot write ") + path);
}

// What the two curl callbacks share during one transfer. curl reports only that a callback stopped
// it; the flags keep the reason for PkiHttpFetch.
struct TFetchState
{
    QByteArray *answer;
    qsizetype maxSize;
    bool tooLarge = false;
    bool cancelled = false;
    const TPkiRevocationSettings *settings;
};

size_t FetchWrite(char *data, size_t size, size_t count, void *user)
{
    auto *st = static_cast<TFetchState *>(user);
    const size_t n = size * count;
    // Tested before appending, so answer never grows beyond maxSize; exactly maxSize bytes still
    // pass. Returning a number other than n makes curl abort the transfer.
    if (st->answer->size() + qsizetype(n) > st->maxSize) {
        st->tooLarge = true;
        return 0;
    }
    st->answer->append(data, qsizetype(n));
    return n;
}

// A result other than zero aborts the transfer. curl calls this also while no data arrives, so a
// stalled connection can be cancelled before its timeout.
int FetchProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *st = static_cast<TFetchState *>(user);
    if (st->settings->Cancelled && st->settings->Cancelled()) {
        st->cancelled = true;
        return 1;
    }
    return 0;
}

QByteArray Utf8(const QString &s) { return s.toUtf8(); }

QByteArray CertIdDer(OCSP_CERTID *id)
{
    unsigned char *der = nullptr;
    // Given a null pointer, i2d allocates the buffer itself, and it must be released with
    // OPENSSL_free.
    const int n = i2d_OCSP_CERTID(id, &der);
    QByteArray out = n > 0 ? QByteArray(reinterpret_cast<const char *>(der), n) : QByteArray();
    OPENSSL_free(der);
    return out;
}

// The status a response gives for the certificate, or NoAnswer (with the reason) when it is refused.
// hasNextUpdate tells whether it may be kept: its next update lies ahead.
TPkiRevocationStatus EvaluateOcsp(OCSP_RESPONSE *resp, OCSP_REQUEST *req, OCSP_CERTID *id, X509 *issuer,
                                  STACK_OF(X509) *untrusted, X509_STORE *trust, bool &hasNextUpdate, QString &why)
{
    // Set before the first check, so that each refusal leaves it false. The checks run from the
    // outside in: the responder's own status, the nonce, the signature, the entry for this
    // certificate, its dates. Only then is the status believed.
    hasNextUpdate = false;
    const int rs = OCSP_response_status(resp);
    if (rs != OCSP_RESPONSE_STATUS_SUCCESSFUL) {
        why = QStringLiteral("the responder's status ") + QString::number(rs);
        return TPkiRevocationStatus::NoAnswer;
    }
    TOcspBasic bs(OCSP_response_get1_basic(resp));
    if (!bs) {
        why = QStringLiteral("no basic response");
        return TPkiRevocationStatus::NoAnswer;
    }
    // A response to another request (a replayed one) does not carry our nonce.
    if (req && OCSP_check_nonce(req, bs.get()) == 0) {
        // Only 0, meaning both nonces are present and differ, refuses. A responder that sends no
        // nonce gives another result and goes on to the checks below. A cached answer comes with a
        // null req, because its nonce belonged to an earlier request.
        why = QStringLiteral("the nonce differs");
        return TPkiRevocationStatus::NoAnswer;
    }
    // The copy is of the stack alone, not of the certificates: the caller's stack stays unchanged,
    // and sk_X509_free below releases neither issuer nor the others. The issuer is added so that
    // its signature, or that of a responder it certified, can be checked.
    STACK_OF(X509) *certs = untrusted ? sk_X509_dup(untrusted) : sk_X509_new_null();
    sk_X509_push(certs, issuer);
    const int verified = OCSP_basic_verify(bs.get(), certs, trust, 0);
    sk_X509_free(certs);
    // Zero means not verified and a negative value an error; both refuse.
    if (verified <= 0) {
        why = QStringLiteral("the signature is not the issuer's or its responder's (") + OpenSslText() + QLatin1Char(')');
        return TPkiRevocationStatus::NoAnswer;
    }
    int status = 0, reason = 0;
    ASN1_GENERALIZEDTIME *revoked = nullptr, *thisUpdate = nullptr, *nextUpdate = nullptr;
    // The three times point into bs and are valid only while it lives.
    if (OCSP_resp_find_status(bs.get(), id, &status, &reason, &revoked, &thisUpdate, &nextUpdate) != 1) {
        why = QStringLiteral("no status for the certificate");
        return TPkiRevocationStatus::NoAnswer;
    }
    // The leeway is 300 seconds each way, and -1 sets no limit on the age of thisUpdate. With a
    // next update at 12:00, an answer is taken at 12:04 but refused at 12:06; at 12:04
    // hasNextUpdate is already false, so it is used once and not kept.
    if (OCSP_check_validity(thisUpdate, nextUpdate, kOcspClockLeeway, -1) != 1) {
        ERR_clear_error();
        why = QStringLiteral("the answer is out of date");
        return TPkiRevocationStatus::NoAnswer;
    }
    // Kept, and taken from the cache, only while its next update lies ahead (the leeway is for clocks).
    hasNextUpdate = nextUpdate && X509_cmp_current_time(nextUpdate) > 0;
    switch (status) {
    case V_OCSP_CERTSTATUS_GOOD: return TPkiRevocationStatus::Good;
    case V_OCSP_CERTSTATUS_REVOKED: return TPkiRevocationStatus::Revoked;
    default: return TPkiRevocationStatus::Unknown;
    }
}

TOcspResponse ParseOcsp(const QByteArray &bytes)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    // Bytes that do not parse give a null pointer, which callers test; the parser's errors are
    // cleared as they say nothing more.
    TOcspResponse r(d2i_OCSP_RESPONSE(nullptr, &p, long(bytes.size())));
    ERR_clear_error();
    return r;
}

const char *StatusName(TPkiRevocationStatus s)
{
    switch (s) {
    case TPkiRevocationStatus::Good: return "good";
    case TPkiRevocationStatus::Revoked: return "revoked";
    case TPkiRevocationStatus::Unknown: return "unknown";
    case TPkiRevocationStatus::NoAnswer: return "no answer";
    case TPkiRevocationStatus::NoSource: return "no source";
    }
    return "";
}

} // namespace

// Addresses in the certificate's order, which is the order they are tried in. Without the
// extension list is null, its count is -1 and the loop does not run.
QStringList PkiOcspUrls(X509 *cert)
{
    QStringList urls;
    STACK_OF(OPENSSL_STRING) *list = X509_get1_ocsp(cert);
    for (int i = 0; i < sk_OPENSSL_STRING_num(list); ++i) {
        const QString url = QString::fromLatin1(sk_OPENSSL_STRING_value(list, i)).trimmed();
        if (IsHttpUrl(url))
            urls << url;
    }
    // Despite its name this is the matching free for X509_get1_ocsp; it releases the strings too,
    // which is why each was copied into a QString.
    X509_email_free(list);
    return urls;
}

QStringList PkiCrlUrls(X509 *cert)
{
    QStringList urls;
    // Null when the extension is missing or broken; the loop and the free below both accept that,
    // and the result is an empty list.
    auto *points = static_cast<CRL_DIST_POINTS *>(X509_get_ext_d2i(cert, NID_crl_distribution_points, nullptr, nullptr));
    for (int i = 0; i < sk_DIST_POINT_num(points); ++i) {
        const DIST_POINT *dp = sk_DIST_POINT_value(points, i);
        // Type 0 is a full name, the only form that can hold an address; the other is a name
        // relative to the issuer.
        if (!dp->distpoint || dp->distpoint->type != 0)
            continue;
        const GENERAL_NAMES *names = dp->distpoint->name.fullname;
        for (int j = 0; j < sk_GENERAL_NAME_num(names); ++j) {
            const GENERAL_NAME *gn = sk_GENERAL_NAME_value(names, j);
            if (gn->type != GEN_URI)
                continue;
            const ASN1_IA5STRING *uri = gn->d.uniformResourceIdentifier;
            // The string is taken by its stored length rather than up to a zero byte.
            const QString url = QString::fromLatin1(reinterpret_cast<const char *>(ASN1_STRING_get0_data(uri)),
                                                    ASN1_STRING_length(uri))
                                        .trimmed();
            if (IsHttpUrl(url))
                urls << url;
        }
    }
    CRL_DIST_POINTS_free(points);
    ERR_clear_error();
    return urls;
}

// One HTTP request: a GET when postBody is null, otherwise a POST of that body. True only when the
// transfer completed with status 200; in other cases answer is empty and error gives the reason.
// Callers compare error with "cancelled" to stop their loops, so that word must not change without
// them.
bool PkiHttpFetch(const TPkiRevocationSettings &settings, const QString &url, const QByteArray *postBody,
                  const char *contentType, qsizetype maxSize, QByteArray &answer, QString &error)
{
    answer.clear();
    error.clear();
    CURL *curl = curl_easy_init();
    if (!curl) {
        error = QStringLiteral("libcurl could not start");
        return false;
    }
    const QByteArray urlBytes = Utf8(url);
    // At least one second, because curl reads a timeout of 0 as no limit.
    const long timeout = qMax(1, settings.TimeoutSeconds);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    TFetchState st{&answer, maxSize, false, false, &settings};
    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    // The address comes from a certificate: nothing but the web's own schemes, redirects included.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects have a setting of their own; the one above covers only the first address.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    // Keeps curl from using signals for its timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, FetchWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &st);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, FetchProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &st);
    // The progress callback, and with it cancelling, works only when this is switched off.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    const QByteArray proxy = Utf8(settings.Proxy), noProxy = Utf8(settings.NoProxy);
    const QByteArray proxyUser = Utf8(settings.ProxyUserName), proxyPassword = Utf8(settings.ProxyPassword);
    // With no proxy set here, curl still follows the proxy variables of the environment. A
    // password is passed on only together with a user name.
    if (!proxy.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.constData());
        if (!proxyUser.isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxyUser.constData());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
        }
    }
    // With a proxy of the program's the environment's bypass list does not hold, as for its connection.
    if (!proxy.isEmpty() || !noProxy.isEmpty())
        curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy.constData());
    curl_slist *headers = nullptr;
    if (postBody) {
        // curl copies the text of a header but not the list, so the list is freed only after the
        // transfer.
        headers = curl_slist_append(headers, (QByteArray("Content-Type: ") + contentType).constData());
        // A header without a value removes it: curl then does not wait for the server's consent
        // before sending the body.
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        // curl keeps only the pointer, so the caller's body must live until the transfer ends. DER
        // contains zero bytes, so the length has to be given explicitly.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(postBody->size()));
    }
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // The flags come first, because both kinds of abort also appear in rc, as general curl errors
    // that would hide the reason. The HTTP status is looked at only after a complete transfer.
    if (st.cancelled)
        error = QStringLiteral("cancelled");
    else if (st.tooLarge)
        error = QStringLiteral("the answer is larger than ") + QString::number(maxSize) + QStringLiteral(" bytes");
    else if (rc != CURLE_OK)
        error = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
    else if (status != 200)
        error = QStringLiteral("HTTP status ") + QString::number(status);
    if (!error.isEmpty()) {
        // Part of an answer, or the body of an error page, must not be taken for a result.
        answer.clear();
        return false;
    }
    return true;
}

// Current means issued no later than now and with the next update still ahead. A list without a
// next update is never current, and unlike OCSP no leeway is given.
bool PkiCrlIsCurrent(X509_CRL *crl)
{
    const ASN1_TIME *next = X509_CRL_get0_nextUpdate(crl);
    const ASN1_TIME *last = X509_CRL_get0_lastUpdate(crl);
    return next && X509_cmp_current_time(next) > 0 && last && X509_cmp_current_time(last) <= 0;
}

bool PkiCrlIsFromIssuer(X509_CRL *crl, X509 *issuer)
{
    // The names are compared first, which spares the signature check on another authority's list.
    // The name alone proves nothing, so the signature must match the issuer's key as well.
    if (X509_NAME_cmp(X509_CRL_get_issuer(crl), X509_get_subject_name(issuer)) != 0)
        return false;
    EVP_PKEY *key = X509_get0_pubkey(issuer);
    const bool ok = key && X509_CRL_verify(crl, key) == 1;
    // A list that fails is an expected outcome; its errors must not reach a later message.
    ERR_clear_error();
    return ok;
}

TPkiOcspAnswer PkiAskOcsp(X509 *cert, X509 *issuer, STACK_OF(X509) *untrusted, X509_STORE *trust,
                          const TPkiRevocationSettings &settings)
{
    TPkiOcspAnswer answer;
    // With OCSP switched off the list stays empty, just as for a certificate that names no
    // responder.
    const QStringList urls = settings.UseOcsp ? PkiOcspUrls(cert) : QStringList();
    if (urls.isEmpty())
        return answer;
    // SHA-1 only identifies the issuer to the responder here; the trust in an answer rests on its
    // signature.
    TOcspCertId id(OCSP_cert_to_id(EVP_sha1(), cert, issuer));
    if (!id) {
        ERR_clear_error();
        return answer;
    }
    // From here a source exists, so the returns below that reach no status say NoAnswer. The
    // returns above keep the default status.
    answer.Status = TPkiRevocationStatus::NoAnswer;
    // The key holds the issuer's hashes and the serial number, not the address: an answer from one
    // responder also serves when another is listed first.
    const QString cacheFile = CacheFile(settings, "ocsp", CertIdDer(id.get()));
    const QByteArray cached = ReadCacheFile(cacheFile, kMaxOcspSize);
    if (!cached.isEmpty()) {
        // Checked again as if fetched: a file in the cache is no more trusted than the network.
        QString why;
        bool hasNext = false;
        TOcspResponse resp = ParseOcsp(cached);
        const TPkiRevocationStatus s = resp ? EvaluateOcsp(resp.get(), nullptr, id.get(), issuer, untrusted, trust, hasNext, why)
                                            : TPkiRevocationStatus::NoAnswer;
        if (s != TPkiRevocationStatus::NoAnswer && hasNext) {
            Log(settings, QStringLiteral("OCSP from the cache: ") + QLatin1String(StatusName(s)));
            answer.Status = s;
            answer.FromCache = true;
            return answer;
        }
        // A cached file that is broken, refused or past its next update is deleted, and the
        // responders are asked instead.
        QFile::remove(cacheFile);
    }
    for (const QString &url : urls) {
        TOcspRequest req(OCSP_REQUEST_new());
        // Each address gets a new request with its own random nonce. The request takes over the
        // identifier it is given, so it receives a duplicate and id stays usable for the
        // evaluation and the next round.
        OCSP_CERTID *reqId = OCSP_CERTID_dup(id.get());
        if (!req || !reqId || !OCSP_request_add0_id(req.get(), reqId) || !OCSP_request_add1_nonce(req.get(), nullptr, -1)) {
            ERR_clear_error();
            return answer;
        }
        unsigned char *der = nullptr;
        const int n = i2d_OCSP_REQUEST(req.get(), &der);
        const QByteArray body = n > 0 ? QByteArray(reinterpret_cast<const char *>(der), n) : QByteArray();
        OPENSSL_free(der);
        QByteArray reply;
        QString error;
        if (!PkiHttpFetch(settings, url, &body, "application/ocsp-request", kMaxOcspSize, reply, error)) {
            Log(settings, QStringLiteral("OCSP ") + url + QStringLiteral(": ") + error);
            // Cancelling ends the whole search; another failure only moves on to the next address.
            if (error == QLatin1String("cancelled"))
                return answer;
            continue;
        }
        TOcspResponse resp = ParseOcsp(reply);
        if (!resp) {
            Log(settings, QStringLiteral("OCSP ") + url + QStringLiteral(": not a response"));
            continue;
        }
        bool hasNext = false;
        const TPkiRevocationStatus s = EvaluateOcsp(resp.get(), req.get(), id.get(), issuer, untrusted, trust, hasNext, error);
        if (s == TPkiRevocationStatus::NoAnswer) {
            Log(settings, QStringLiteral("OCSP ") + url + QStringLiteral(" refused: ") + error);
            continue;
        }
        Log(settings, QStringLiteral("OCSP ") + url + QStringLiteral(": ") + QLatin1String(StatusName(s)));
        // An answer without a next update is good for this check only.
        if (hasNext)
            WriteCacheFile(settings, cacheFile, reply);
        // The first accepted answer decides, and "unknown" is one too: later addresses are not
        // asked.
        answer.Status = s;
        return answer;
    }
    return answer;
}

// Looks through the cache for all addresses before it fetches from the first, so a current list at
// the second address saves the network entirely. A list that is genuine but out of date is
// returned only when no current one turns up.
TPkiCrlAnswer PkiFetchCrl(X509 *cert, X509 *issuer, const TPkiRevocationSettings &settings)
{
    TPkiCrlAnswer answer;
    const QStringList urls = PkiCrlUrls(cert);
    if (urls.isEmpty())
        return answer;
    // Lets the caller tell a certificate without a list address from one whose lists could not be
    // fetched.
    answer.SourceNamed = true;
    for (const QString &url : urls) {
        // Keyed by address, so certificates that name the same list share one file.
        const QString cacheFile = CacheFile(settings, "crl", Utf8(url));
        const QByteArray cached = ReadCacheFile(cacheFile, kMaxCrlSize);
        if (cached.isEmpty())
            continue;
        X509_CRL *crl = PkiReadCrl(cached);
        // The cached bytes must pass the same signature and date checks as a download.
        if (crl && PkiCrlIsFromIssuer(crl, issuer) && PkiCrlIsCurrent(crl)) {
            Log(settings, QStringLiteral("CRL from the cache: ") + url);
            answer.Crl = crl;
            answer.Current = true;
            answer.FromCache = true;
            return answer;
        }
        // Reached with null when the file did not parse; the free accepts that. The file goes too,
        // so it is not examined again.
        X509_CRL_free(crl);
        QFile::remove(cacheFile);
    }
    // Holds the first genuine but expired list until the search ends.
    X509_CRL *outOfDate = nullptr;
    for (const QString &url : urls) {
        QByteArray bytes;
        QString error;
        if (!PkiHttpFetch(settings, url, nullptr, nullptr, kMaxCrlSize, bytes, error)) {
            Log(settings, QStringLiteral("CRL ") + url + QStringLiteral(": ") + error);
            // Leaves the loop instead of returning, so that an expired list found earlier is still
            // handed over.
            if (error == QLatin1String("cancelled"))
                break;
            continue;
        }
        X509_CRL *crl = PkiReadCrl(bytes);
        if (!crl || !PkiCrlIsFromIssuer(crl, issuer)) {
            Log(settings, QStringLiteral("CRL ") + url + QStringLiteral(" refused: not a list signed by the issuer"));
            X509_CRL_free(crl);
            continue;
        }
        if (PkiCrlIsCurrent(crl)) {
            Log(settings, QStringLiteral("CRL ") + url + QStringLiteral(": current"));
            // Only current lists are stored, as the bytes that were received.
            WriteCacheFile(settings, CacheFile(settings, "crl", Utf8(url)), bytes);
            X509_CRL_free(outOfDate);
            answer.Crl = crl;
            answer.Current = true;
            return answer;
        }
        Log(settings, QStringLiteral("CRL ") + url + QStringLiteral(": out of date"));
        // Just one expired list is kept, the first; later ones are freed at once.
        if (!outOfDate)
            outOfDate = crl;
        else
            X509_CRL_free(crl);
    }
    // Null when no address gave a list signed by the issuer. Current is not set here, which tells
    // an expired list from a current one.
    answer.Crl = outOfDate;
    return answer;
}
