/*
 * Keeps the process's one session with the application server and runs each HTTP exchange made
 * through it. SetConnectionParameters and SetTLS fill the shared state, Login then picks an
 * address and gets a session id, and Action builds its URLs on the address that Login recorded.
 * Both go through Request, which copies what it needs under the session's lock, runs libcurl
 * without that lock and turns failures into exceptions. The TLS handshake calls back into the
 * session to judge the server's certificate. Cookies, DNS entries and connections live in a
 * libcurl share that exchanges hold jointly.
 */
#include "Quellith/QlSession.h"

#include "Platform/rtl/ScopeGuard.h"
#include "Quellith/QlCertificates.h"
#include "Quellith/QlChromium.h"
#include "Quellith/QlLog.h"
#include "Quellith/QlNetClient.h"
#include "Quellith/QlNotifier.h"
#include "Quellith/QlServerCalls.h"

#include "Platform/xml/XMLParser.h"

#include <QDateTime>
#include <QHostAddress>
#include <QHostInfo>
#include <QLocale>
#include <QNetworkCookie>
#include <QUrl>

#include <curl/curl.h>
#include <libxml/tree.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <chrono>
#include <memory>
#include <mutex>

namespace {

// A reply body larger than this is refused: no server answer of this protocol comes near it.
constexpr qsizetype kMaxReplyBytes = qsizetype(1024) * 1024 * 1024;
// Bodies cut to this in failure contexts and logs.
constexpr qsizetype kContextBytes = 4096;
// Measured from the start of Action, not from the failed attempt. A kept connection that breaks
// after 300 ms is tried once more; one that breaks after 25000 ms fails at once.
constexpr qint64 kKeepAliveFailureWindowMs = 20000;

// Read in both directions: QlAcceptLanguage goes from code to culture for a request,
// QlLanguageOfCulture from culture to code for a reply. A language missing here is therefore lost
// both ways.
struct TCultureRow
{
    // Compared with exact case when a request is built.
    const char *Code;
    // Holds no region. A script stays part of it, as in "sr-Latn", because callers cut only at the
    // last dash.
    const char *Culture;
};
constexpr TCultureRow kCultures[] = {{"USA", "en"}, {"SVN", "sl"}, {"SRB", "sr-Latn"}, {"BIH", "bs-Latn"},
                                     {"ARB", "ar"},  {"HRV", "hr"}, {"PRT", "pt"}};

// SHA-1 over the encoded certificate, as 40 upper-case hex digits without separators. Trusted
// entries have to be written without separators too, since only case is ignored when they are
// compared. Empty for a null certificate.
QString LeafThumbprint(X509 *cert)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!cert || X509_digest(cert, EVP_sha1(), digest, &length) != 1)
        return QString();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex().toUpper());
}

// The text is copied before the BIO is freed, because BIO_get_mem_data only hands out a pointer
// into the BIO's own buffer.
QByteArray PemOf(X509 *cert)
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, int(n));
    BIO_free(bio);
    return pem;
}

// The limit counts bytes before decoding, so a character of several bytes may be split at the end.
// A body of 5000 bytes gives the text of its first 4096 and "... (5000 bytes)"; one of exactly
// 4096 stays whole.
QString Cut(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes.left(kContextBytes));
    if (bytes.size() > kContextBytes)
        text += QStringLiteral("... (%1 bytes)").arg(bytes.size());
    return text;
}

// Stands in when the server's status line carries no phrase. A status outside the list gives an
// empty text, and the failure message then shows the number alone.
QString ReasonPhrase(int status)
{
    switch (status) {
    case 400: return QStringLiteral("Bad Request");
    case 401: return QStringLiteral("Unauthorized");
    case 403: return QStringLiteral("Forbidden");
    case 404: return QStringLiteral("Not Found");
    case 405: return QStringLiteral("Method Not Allowed");
    case 407: return QStringLiteral("Proxy Authentication Required");
    case 408: return QStringLiteral("Request Timeout");
    case 500: return QStringLiteral("Internal Server Error");
    case 502: return QStringLiteral("Bad Gateway");
    case 503: return QStringLiteral("Service Unavailable");
    case 504: return QStringLiteral("Gateway Timeout");
    default: return QString();
    }
}

// Escapes a text as a JSON string requires, quotes included.
void AppendJsonString(QByteArray &out, const QString &text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would
        // pass as control characters below 0x20. As unsigned they are 0x80 or more and are copied
        // unchanged. Byte 0x01 becomes the hex digit 1, padded to 01 to fill the four digits of
        // the escape.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20)
                out += "\\u00" + QByteArray::number(u, 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    out += '"';
}

// Looks at direct children only and takes the first of that name. A missing element and an empty
// one both give an empty text, so callers cannot tell them apart. The libxml2 text is a separate
// allocation and is freed here.
QString ChildText(xmlNode *parent, const char *name)
{
    for (xmlNode *n = parent->children; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE || xmlStrcmp(n->name, reinterpret_cast<const xmlChar *>(name)) != 0)
            continue;
        xmlChar *text = xmlNodeGetContent(n);
        const QString value = QString::fromUtf8(reinterpret_cast<const char *>(text));
        xmlFree(text);
        return value;
    }
    return QString();
}

// One share handle serves exchanges on several threads at once, which libcurl permits only with
// lock callbacks. It has to outlive each easy handle attached to it, which is why Request keeps
// its own shared pointer.
struct TCurlShare
{
    CURLSH *Share = nullptr;
    // One mutex for each kind of shared data, indexed by libcurl's own number for it, so a DNS
    // lookup does not wait for a cookie update. They are separate from the session's lock.
    std::mutex Locks[CURL_LOCK_DATA_LAST];
    TCurlShare()
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        Share = curl_share_init();
        curl_share_setopt(Share, CURLSHOPT_LOCKFUNC, Lock);
        curl_share_setopt(Share, CURLSHOPT_UNLOCKFUNC, Unlock);
        // The callbacks get this address, so the object must not move or be copied after
        // construction.
        curl_share_setopt(Share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(Share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(Share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(Share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    }
    ~TCurlShare() { curl_share_cleanup(Share); }
    static void Lock(CURL *, curl_lock_data data, curl_lock_access, void *user)
    {
        static_cast<TCurlShare *>(user)->Locks[data].lock();
    }
    static void Unlock(CURL *, curl_lock_data data, void *user) { static_cast<TCurlShare *>(user)->Locks[data].unlock(); }
};

// What one Request shares with its libcurl callbacks. It lives on Request's stack and the
// callbacks get its address, so it is valid just for that call.
struct TExchange
{
    TQlHttpReply Reply;
    QByteArray StatusLine;
    // Tells a body refused for its size from other write errors, which libcurl reports with the
    // same code.
    bool TooLarge = false;
    // References of the exchange's own, taken under the session's lock, so that a new login or a
    // reset can drop the session's certificate while this exchange still uses it.
    X509 *ClientCert = nullptr;
    EVP_PKEY *ClientKey = nullptr;
    // Ascending indexes, 0 for TLS 1.0 up to 3 for TLS 1.3. SslContext takes the first as the
    // minimum and the last as the maximum.
    QList<int> Versions;
    const TQlHttpSettings *Settings = nullptr;
};

// Any result other than the number of bytes given makes libcurl abort the transfer. That is how
// both a stream callback that returns false and an oversized body end the exchange.
size_t WriteBody(char *data, size_t size, size_t count, void *user)
{
    auto *x = static_cast<TExchange *>(user);
    const size_t n = size * count;
    // An error reply's body is kept for its failure, not streamed.
    if (x->Settings && x->Settings->Stream && x->StatusLine.split(' ').value(1).toInt() < 400)
        return x->Settings->Stream(data, qsizetype(n)) ? n : 0;
    // Checked before appending, so the body never grows beyond the limit, whatever length the
    // server announced.
    if (x->Reply.Body.size() + qsizetype(n) > kMaxReplyBytes) {
        x->TooLarge = true;
        return 0;
    }
    x->Reply.Body.append(data, qsizetype(n));
    return n;
}

// Called by libcurl once for each header line, the status line and the closing blank line
// included. A line without a colon, or with nothing before it, is passed over. Repeated headers
// are all kept in their order.
size_t WriteHeader(char *data, size_t size, size_t count, void *user)
{
    auto *x = static_cast<TExchange *>(user);
    const size_t n = size * count;
    const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new status line (after a 100 or a proxy's answer) starts the headers again.
        x->StatusLine = line;
        x->Reply.Headers.clear();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        x->Reply.Headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return n;
}

// Polled by libcurl during the transfer; a result other than 0 aborts it. The abort ends up as
// fault Other, which neither Action repeats nor Login answers by changing the address.
int Cancelled(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool> *>(user)->load() ? 1 : 0;
}

// A failure whose reply has a body fails with the body's text, logged with it; any other is passed on.
[[noreturn]] void PassOn(const EQlTransportFailure &failure)
{
    // The status alone is not enough: a 500 without a body keeps its transport message, while a
    // 500 with one shows the first 4096 characters of the server's text and carries the whole body
    // along.
    if (failure.HttpStatus > 0 && !failure.HttpBody.isEmpty()) {
        TQlLog::Instance().WriteError(failure);
        EQlFailure withBody(failure.HttpBody.left(kContextBytes), failure.HttpStatus, failure.HttpBody);
        withBody.Context = failure.Context;
        throw withBody;
    }
    throw failure;
}

int VerifyServer(int preverifyOk, X509_STORE_CTX *store);
CURLcode SslContext(CURL *, void *sslctx, void *user);

} // namespace

// The first header of that name wins, compared without regard to case. An absent header and an
// empty one both give empty bytes; HasHeader tells them apart.
QByteArray TQlHttpReply::Header(const char *name) const
{
    for (const auto &h : Headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

// Needed where a header counts by being there, even with no value, as RequestTimeTracking does in
// Action.
bool TQlHttpReply::HasHeader(const char *name) const
{
    for (const auto &h : Headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Cuts the region at the last dash, so a script survives: "sl-SI" becomes "sl" and gives "SVN",
// "sr-Latn-RS" becomes "sr-Latn" and gives "SRB". A language outside the table, such as "de-DE",
// gives an empty text.
QString QlLanguageOfCulture(const QString &culture)
{
    const qsizetype dash = culture.lastIndexOf(QLatin1Char('-'));
    const QString language = dash < 0 ? culture : culture.left(dash);
    for (const TCultureRow &row : kCultures)
        if (language.compare(QLatin1String(row.Culture), Qt::CaseInsensitive) == 0)
            return QLatin1String(row.Code);
    return QString();
}

// Joins the session's language with the region of the user's culture: "SVN" with "en-US" gives
// "sl-US". A culture without a dash, such as "C", is returned as it is and the session's language
// is not looked at.
QString QlAcceptLanguage(const QString &sessionLanguage, const QString &userCulture)
{
    const qsizetype dash = userCulture.lastIndexOf(QLatin1Char('-'));
    if (dash < 0)
        return userCulture;
    const QString region = userCulture.mid(dash);
    for (const TCultureRow &row : kCultures)
        if (sessionLanguage == QLatin1String(row.Code))
            return QLatin1String(row.Culture) + region;
    return region;
}

// Exactly one slash joins base and path. A bare name such as "dvSrvRequest" is put under
// "api/dvWebApi/", while a path that already holds "api/", "dsApi/" or ".asmx" anywhere in it
// follows the base directly.
QString QlActionUrl(const QString &base, const QString &path)
{
    QString b = base;
    if (!b.endsWith(QLatin1Char('/')))
        b += QLatin1Char('/');
    if (path.contains(QLatin1String("api/")) || path.contains(QLatin1String(".asmx")) ||
        path.contains(QLatin1String("dsApi/")))
        return b + path;
    return b + QStringLiteral("api/dvWebApi/") + path;
}

// Writes the JSON by hand, with fixed names in a fixed order, so just the three texts need
// escaping. An oldSessionId of -1 means no earlier login was confirmed. The result holds the
// password in readable form, so the caller overwrites it after use.
QByteArray QlLoginBody(const QString &userName, const QString &passwordText, const QString &computerName,
                       int oldSessionId)
{
    QByteArray out = "{\"userName\":";
    AppendJsonString(out, userName);
    out += ",\"password\":";
    AppendJsonString(out, passwordText);
    out += ",\"dvClient\":true,\"computerName\":";
    AppendJsonString(out, computerName);
    out += ",\"oldSessionId\":" + QByteArray::number(oldSessionId) + '}';
    return out;
}

// State shared by every thread that uses the session; Lock guards it, and it is not held while the
// network runs. Reset does not replace the object but sets fields one by one, so a new field with
// a default needs a line there as well.
struct TQlSession::TState
{
    // Recursive, so code that already holds it can call a getter of the session on the same thread
    // without blocking itself.
    mutable std::recursive_mutex Lock;
    bool DebugMode = false;
    QString UserName, Password, ApplicationId, Language;
    QString DatabaseName, ServerName, ProjectName;
    // -1 stands for none. SessionId is the current login; OldSessionId follows it only in
    // LoginWasSuccessful and is sent with the next login.
    int SessionId = -1, OldSessionId = -1;
    int UserLevel = 0;
    bool NotifierEnabled = false;
    X509 *ClientCert = nullptr;
    EVP_PKEY *ClientKey = nullptr;
    // An owned reference to the server's leaf certificate, taken by Verify during a login's
    // handshake.
    X509 *ServerCert = nullptr;
    bool Capture = false;
    QStringList Trusted;
    // Separates "never applied" from "applied with an empty text", which TlsText alone could not
    // do.
    bool TlsApplied = false;
    QString TlsText;
    // Indexes of TLS 1.0 to 1.3, kept ascending for SslContext. All four are allowed until SetTLS
    // names some.
    QList<int> Versions{0, 1, 2, 3};
    bool SmartCardFix = false;
    int ConnectionTimeout = 3600000, KeepAliveTimeout = 120000, ConnectionLimit = 5;
    // The timeouts in force for connections. An ordinary request brings them up to date; a stream
    // or a time report only reads them.
    int AppliedTimeout = 0, AppliedKeepAlive = 0;
    // 1 is user name and password, 2 a client certificate, 3 a certificate together with a
    // password.
    int LoginType = 1;
    // Used is the address that last answered a login. While it is empty, Login starts at Primary
    // and may fall back to Secondary.
    QString Primary, Secondary, Used;
    // 1 takes the proxy from the environment, 2 goes without one, 3 uses CustomProxy.
    int ProxyUse = 1;
    QString CustomProxy;
    bool HasProxyCredentials = false;
    TQlProxyCredentials ProxyCredentials;
    TQlNetClient *Client = nullptr;
    QDateTime LastLogin = QDateTime::currentDateTime();
    // Set by Login and taken by the next Request, which clears it again.
    bool ClearCookies = false;
    std::function<qint64()> Clock;
    TProxyPrompt Prompt = QlProxyCredentialsDialog();
    TCredentialStore Store = QlSystemCredentialStore();
    QString LastUrl;
    QList<QByteArray> LastHeaders;
    // Held by each exchange until its handle is gone: a reset while one runs leaves that exchange its share.
    std::shared_ptr<TCurlShare> Share = std::make_shared<TCurlShare>();

    void FreeClientCertificate()
    {
        X509_free(ClientCert);
        EVP_PKEY_free(ClientKey);
        ClientCert = nullptr;
        ClientKey = nullptr;
    }
    // Milliseconds from a steady clock, so a change of the system time does not distort a
    // duration. The value has no meaning as a date; only differences of two readings are used.
    qint64 Now() const
    {
        if (Clock)
            return Clock();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
    }
};

TQlSession &TQlSession::Instance()
{
    // The log first: its server sender uses the session, so the session must go before the log does
    // (statics go in the reverse order of their making).
    TQlLog::Instance();
    static TQlSession session;
    return session;
}

TQlSession::TQlSession() : d(new TState) {}

TQlSession::~TQlSession()
{
    // No entry goes to the server through a session that is going; a batch on its way is finished first.
    TQlLog::Instance().SetServerSender(nullptr);
    d->FreeClientCertificate();
    X509_free(d->ServerCert);
    delete d;
}

// Returns the session to its starting values in place, since other code holds the object by
// reference. Certificates are freed before their pointers are cleared, all under one lock, so no
// exchange can take a reference to a freed one.
void TQlSession::Reset()
{
    std::lock_guard guard(d->Lock);
    auto share = std::move(d->Share);
    d->FreeClientCertificate();
    X509_free(d->ServerCert);
    // Serves as the source of the default numbers, so they are written once, at the members of
    // TState.
    TState fresh;
    d->DebugMode = false;
    d->UserName.clear();
    d->Password.clear();
    d->ApplicationId.clear();
    d->Language.clear();
    d->DatabaseName.clear();
    d->ServerName.clear();
    d->ProjectName.clear();
    d->SessionId = d->OldSessionId = -1;
    d->UserLevel = 0;
    d->NotifierEnabled = false;
    d->ServerCert = nullptr;
    d->Capture = false;
    d->Trusted.clear();
    d->TlsApplied = false;
    d->TlsText.clear();
    d->Versions = fresh.Versions;
    d->SmartCardFix = false;
    d->ConnectionTimeout = fresh.ConnectionTimeout;
    d->KeepAliveTimeout = fresh.KeepAliveTimeout;
    d->ConnectionLimit = fresh.ConnectionLimit;
    d->AppliedTimeout = d->AppliedKeepAlive = 0;
    d->LoginType = 1;
    d->Primary.clear();
    d->Secondary.clear();
    d->Used.clear();
    d->ProxyUse = 1;
    d->CustomProxy.clear();
    d->HasProxyCredentials = false;
    d->ProxyCredentials = TQlProxyCredentials();
    d->Client = nullptr;
    d->Clock = nullptr;
    d->Prompt = QlProxyCredentialsDialog();
    d->Store = QlSystemCredentialStore();
    d->Share = std::make_shared<TCurlShare>();
    // Drops just the session's hold on the old share. An exchange still running has its own, and
    // the last holder to let go cleans it up.
    share.reset();
}

// Takes over the host's settings without contacting the server. Login type, certificate and
// credentials are replaced on each call, while TLS settings and session data stay. Calling it
// again also restores the user name and password that a refused login has cleared.
void TQlSession::SetConnectionParameters(TQlNetClient *client, const QString &primaryUrl, const QString &secondaryUrl,
                                         const QString &applicationId, const QString &userName,
                                         const QString &password, const QString &certStr,
                                         const QString &proxySettings, bool debugMode, const QString &language)
{
    std::lock_guard guard(d->Lock);
    d->Client = client;
    d->DebugMode = debugMode;
    TQlLog::Instance().SetDebugMode(debugMode);
    d->ApplicationId = applicationId;
    d->Language = language;
    // New addresses make the remembered one meaningless. Clearing it sends the next login to the
    // primary address and allows the fallback again; with unchanged addresses the session stays
    // with the server that answered.
    if (primaryUrl != d->Primary || secondaryUrl != d->Secondary)
        d->Used.clear();
    d->Primary = primaryUrl;
    d->Secondary = secondaryUrl;
    // A text that matches none of the three forms leaves the earlier proxy choice in force.
    // "UPORABI:host:8080" gives use 3 and the custom proxy "host:8080".
    if (proxySettings == QLatin1String("PRIVZETI")) {
        d->ProxyUse = 1;
    } else if (proxySettings == QLatin1String("ZAOBIDI")) {
        d->ProxyUse = 2;
    } else if (proxySettings.startsWith(QLatin1String("UPORABI"))) {
        d->ProxyUse = 3;
        d->CustomProxy = QString(proxySettings).remove(QStringLiteral("UPORABI:"));
    }
    d->LoginType = 1;
    d->FreeClientCertificate();
    if (!certStr.isEmpty()) {
        d->LoginType = 2;
        QString thumbprint = certStr;
        thumbprint.remove(QLatin1Char(' '));
        // If the certificate cannot be loaded, exchanges run without one, but the login type still
        // says a certificate was asked for. HasClientCertificate shows the difference. Spaces are
        // removed first because thumbprints are often copied in spaced pairs.
        if (!QlLoadSigningCertificate(thumbprint, &d->ClientCert, &d->ClientKey)) {
            d->ClientCert = nullptr;
            d->ClientKey = nullptr;
        }
    }
    d->UserName = userName;
    d->Password = password;
    // Depends on the type set above: a certificate alone stays 2, a certificate with a password
    // becomes 3, and a password alone stays 1.
    if (!password.isEmpty() && d->LoginType == 2)
        d->LoginType = 3;
}

// Reads a comma-separated list of versions, "SmartCardFix" and "TrustedServerCertificates=" with
// thumbprints split by semicolons. "1.2, 1.3" allows indexes 2 and 3. Versions are replaced by
// each new text, whereas the card setting and the thumbprints only accumulate until Reset. Unknown
// items are ignored.
void TQlSession::SetTLS(const QString &tls)
{
    std::lock_guard guard(d->Lock);
    // The certificate check is part of every exchange (SslContext); applying is all that is left.
    if (d->TlsApplied && tls == d->TlsText)
        return;
    d->TlsApplied = true;
    d->TlsText = tls;
    QList<int> versions;
    QString text = tls;
    text.remove(QLatin1Char(' '));
    const QLatin1String trustedPrefix("TrustedServerCertificates=");
    for (QString item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Accepts a version written with a closing dot: "1.2." has four characters and becomes
        // "1.2".
        if (item.endsWith(QLatin1Char('.')) && item.size() == 4)
            item.chop(1);
        static const char *const names[] = {"1.0", "1.1", "1.2", "1.3"};
        bool version = false;
        for (int v = 0; v < 4; ++v)
            if (item == QLatin1String(names[v])) {
                if (!versions.contains(v))
                    versions << v;
                version = true;
            }
        if (version)
            continue;
        if (item.compare(QLatin1String("SmartCardFix"), Qt::CaseInsensitive) == 0) {
            d->SmartCardFix = true;
        } else if (item.startsWith(trustedPrefix, Qt::CaseInsensitive)) {
            for (const QString &t : item.mid(trustedPrefix.size()).split(QLatin1Char(';'), Qt::SkipEmptyParts))
                if (!d->Trusted.contains(t, Qt::CaseInsensitive))
                    d->Trusted << t;
        }
    }
    if (!versions.isEmpty()) {
        // SslContext reads the ends of the list as minimum and maximum, so "1.3,1.2" must be
        // stored as 2, 3.
        std::sort(versions.begin(), versions.end());
        d->Versions = versions;
    } else {
        // Without a named version all four are allowed. After "1.2" an empty text adds 0, 1 and 3
        // again, and sorting restores the order.
        for (int v = 0; v < 4; ++v)
            if (!d->Versions.contains(v))
                d->Versions << v;
        std::sort(d->Versions.begin(), d->Versions.end());
    }
}

namespace {

// OpenSSL calls this for the certificates of the chain and for errors found in it. The leaf is
// passed on whatever the depth, so an error at an issuer is also judged by the leaf's thumbprint.
// A result of 0 ends the handshake.
int VerifyServer(int preverifyOk, X509_STORE_CTX *store)
{
    X509 *leaf = X509_STORE_CTX_get0_cert(store);
    const int depth = X509_STORE_CTX_get_error_depth(store);
    const int accepted = TQlSessionAccess::Verify(preverifyOk, leaf, depth);
    // A trusted thumbprint outweighs the chain's verdict, which the handshake's result must not keep.
    if (accepted && !preverifyOk)
        X509_STORE_CTX_set_error(store, X509_V_OK);
    return accepted;
}

// Runs when libcurl prepares the TLS context of a new connection, after its own settings, so these
// take precedence. A reused connection does not come through here and keeps what its handshake
// agreed.
CURLcode SslContext(CURL *, void *sslctx, void *user)
{
    auto *x = static_cast<TExchange *>(user);
    auto *ctx = static_cast<SSL_CTX *>(sslctx);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, VerifyServer);
    // Exactly the versions allowed: a gap between them is closed by the option of that version.
    static const int protocols[] = {TLS1_VERSION, TLS1_1_VERSION, TLS1_2_VERSION, TLS1_3_VERSION};
    static const uint64_t noOptions[] = {SSL_OP_NO_TLSv1, SSL_OP_NO_TLSv1_1, SSL_OP_NO_TLSv1_2, SSL_OP_NO_TLSv1_3};
    if (!x->Versions.isEmpty()) {
        SSL_CTX_set_min_proto_version(ctx, protocols[x->Versions.first()]);
        SSL_CTX_set_max_proto_version(ctx, protocols[x->Versions.last()]);
        // With versions 0 and 2 the range runs from TLS 1.0 to 1.2, and the loop closes index 1.
        // Without it TLS 1.1 would be open too, as the range knows only its ends.
        for (int v = x->Versions.first(); v <= x->Versions.last(); ++v)
            if (!x->Versions.contains(v))
                SSL_CTX_set_options(ctx, noOptions[v]);
    }
    if (x->ClientCert && x->ClientKey) {
        // OpenSSL takes its own references here, so the exchange may free its pair afterwards. A
        // key that does not belong to the certificate fails at this point and is reported as a TLS
        // fault.
        if (SSL_CTX_use_certificate(ctx, x->ClientCert) != 1 || SSL_CTX_use_PrivateKey(ctx, x->ClientKey) != 1)
            return CURLE_SSL_CERTPROBLEM;
    }
    return CURLE_OK;
}

// The same network error means different things by connection. A break on a reused one usually
// says the server had closed it while idle, so it becomes KeepAlive, which Action may repeat; on a
// new one it is Closed.
TQlTransportFault FaultOf(CURLcode code, bool reused)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return TQlTransportFault::Resolve;
    case CURLE_COULDNT_CONNECT: return TQlTransportFault::Connect;
    case CURLE_OPERATION_TIMEDOUT: return TQlTransportFault::Timeout;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return reused ? TQlTransportFault::KeepAlive : TQlTransportFault::Closed;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE: return TQlTransportFault::Tls;
    default: return TQlTransportFault::Other;
    }
}

} // namespace

// The check of the server's certificate, reached from the TLS handshake of any thread.
int TQlSessionAccess::Verify(int preverifyOk, X509 *leaf, int depth)
{
    TQlSession::TState *d = TQlSession::Instance().d;
    std::lock_guard guard(d->Lock);
    if (!leaf)
        return 0;
    // Only the leaf of a login's handshake is kept. The flag is dropped at once so that a later
    // handshake does not replace it, and the extra reference is needed because the handshake owns
    // the leaf only while it runs.
    if (depth == 0 && d->Capture) {
        X509_free(d->ServerCert);
        X509_up_ref(leaf);
        d->ServerCert = leaf;
        d->Capture = false;
    }
    const QString thumbprint = LeafThumbprint(leaf);
    // Comes before the chain's verdict, so a listed leaf is accepted even when its chain does not
    // verify, for instance when it is self-signed.
    if (d->Trusted.contains(thumbprint, Qt::CaseInsensitive))
        return 1;
    if (!preverifyOk)
        return 0;
    // Reached only after the chain has verified down to the leaf. The leaf is then remembered, and
    // later handshakes with it end at the check above until Reset. At depth 1 or more the chain is
    // not finished, so nothing is added.
    if (depth == 0)
        d->Trusted << thumbprint;
    return 1;
}

// Runs one exchange and returns only for a status below 400; a higher status and each transport
// error are thrown as EQlTransportFailure. Redirects are not followed, so a 302 comes back as a
// reply. It never repeats anything itself: that is left to Action and Login.
TQlHttpReply TQlSession::Request(const QString &url, const QByteArray *body, const TQlHttpSettings &settings)
{
    TExchange x;
    x.Settings = &settings;
    const bool stream = bool(settings.Stream);
    QByteArray acceptLanguage, appId, proxy, proxyUser, proxyPassword;
    int proxyUse;
    long idle = 0, keepIdle = 0, limit = 5;
    bool clearCookies;
    std::shared_ptr<TCurlShare> share;
    {
        // Everything needed is copied here in one go, and the lock is released before the
        // transfer. The handshake takes the same lock in Verify, and other threads would otherwise
        // wait for the whole exchange.
        std::lock_guard guard(d->Lock);
        // Streams and time reports are side traffic. They do not apply new timeouts, send no
        // Accept-Language and leave the session's language alone.
        if (!settings.ReportRequest && !stream) {
            if (d->ConnectionTimeout != d->AppliedTimeout || d->KeepAliveTimeout != d->AppliedKeepAlive) {
                d->AppliedTimeout = d->ConnectionTimeout;
                d->AppliedKeepAlive = d->KeepAliveTimeout;
            }
            const QString culture = QLocale().name().replace(QLatin1Char('_'), QLatin1Char('-'));
            acceptLanguage = QlAcceptLanguage(d->Language, culture).toUtf8();
        }
        // libcurl counts these in whole seconds, and the lower bound keeps a small value from
        // becoming 0. The defaults 3600000 and 120000 ms give 3600 and 120; before any ordinary
        // request both are 1.
        idle = std::max(1L, long(d->AppliedTimeout / 1000));
        keepIdle = std::max(1L, long(d->AppliedKeepAlive / 1000));
        limit = std::max(1, d->ConnectionLimit);
        if (!d->ApplicationId.isEmpty()) {
            QString id = d->ApplicationId;
            // A semicolon would start another cookie and a line break another header, so they are
            // taken out: "12;3" is sent as "AppId=123".
            id.remove(QLatin1Char(';')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
            appId = "AppId=" + id.toUtf8();
        }
        proxyUse = d->ProxyUse;
        proxy = d->CustomProxy.toUtf8();
        if (d->HasProxyCredentials) {
            const TQlProxyCredentials &c = d->ProxyCredentials;
            proxyUser = (c.Domain.isEmpty() ? c.User : c.Domain + QLatin1Char('\\') + c.User).toUtf8();
            proxyPassword = c.Password.toUtf8();
        }
        if (d->ClientCert && d->ClientKey) {
            X509_up_ref(d->ClientCert);
            EVP_PKEY_up_ref(d->ClientKey);
            x.ClientCert = d->ClientCert;
            x.ClientKey = d->ClientKey;
        }
        x.Versions = d->Versions;
        clearCookies = d->ClearCookies;
        d->ClearCookies = false;
        // Declared before the easy handle's guard and so released after it, as the share must
        // still exist when the handle is cleaned up.
        share = d->Share;
    }
    auto freeKeys = ScopeGuard([&] {
        X509_free(x.ClientCert);
        EVP_PKEY_free(x.ClientKey);
    });

    CURL *curl = curl_easy_init();
    if (!curl)
        throw EQlTransportFailure(QStringLiteral("The connection could not be prepared."), TQlTransportFault::Other);
    auto cleanup = ScopeGuard([curl] { curl_easy_cleanup(curl); });
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    const QByteArray urlBytes = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process when
    // exchanges run on several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (settings.FreshCookies) {
        // Only the connection cache is shared; the cookies are the exchange's own.
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_SHARE, share->Share);
    }
    // An empty file name reads nothing but turns libcurl's cookie handling on. Without it the
    // cookies of replies would be dropped.
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    // "ALL" erases every cookie held, here those of the share. It must follow the option that
    // attaches the share.
    if (clearCookies && !settings.FreshCookies)
        curl_easy_setopt(curl, CURLOPT_COOKIELIST, "ALL");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // libcurl compares the host name itself, apart from VerifyServer, so a trusted thumbprint does
    // not waive a certificate issued for another name.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, SslContext);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &x);
    // A session's own certificate check: a connection made under other settings is not taken again.
    curl_easy_setopt(curl, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    // 0 means no limit to libcurl, which is wanted for a stream that stays open. Other requests
    // get at least 1 ms, so that a TimeoutMs of 0 does not turn into no limit.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, stream ? 0L : long(std::max(1, settings.TimeoutMs)));
    // Connecting gets at most 30 seconds of the total: with a TimeoutMs of 600000 it is 30000,
    // with 5000 it is 5000.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(std::min(settings.TimeoutMs, 30000)));
    if (settings.Cancel) {
        // libcurl calls the progress function only when this option is 0.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Cancelled);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, settings.Cancel);
    }
    if (!settings.ReportRequest && !stream) {
        curl_easy_setopt(curl, CURLOPT_MAXAGE_CONN, idle);
        curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(curl, CURLOPT_TCP_KEEPIDLE, keepIdle);
        curl_easy_setopt(curl, CURLOPT_TCP_KEEPINTVL, 1L);
    }
    curl_easy_setopt(curl, CURLOPT_MAXCONNECTS, limit);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &x);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, WriteHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &x);
    // An empty proxy text is an explicit "none" and overrides a proxy named in the environment;
    // leaving the option unset would not.
    if (proxyUse == 2)
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
    else if (proxyUse == 3)
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.constData());
    // The system proxy (1) is the environment's http_proxy, https_proxy and no_proxy, which libcurl reads.
    if (!proxyUser.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxyUser.constData());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
        curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    }
    if (!appId.isEmpty())
        curl_easy_setopt(curl, CURLOPT_COOKIE, appId.constData());

    QList<QByteArray> headerLines;
    // A header name with nothing after the colon tells libcurl not to send it. Larger POSTs would
    // otherwise announce "Expect: 100-continue" and wait for the server's go-ahead.
    headerLines << "Expect:" << (stream ? "Connection: close" : "Connection: keep-alive") << "Accept: " + settings.Accept;
    if (!settings.ContentType.isEmpty())
        headerLines << "Content-Type: " + settings.ContentType;
    if (!acceptLanguage.isEmpty())
        headerLines << "Accept-Language: " + acceptLanguage;
    curl_slist *headers = nullptr;
    for (const QByteArray &h : headerLines)
        headers = curl_slist_append(headers, h.constData());
    auto freeHeaders = ScopeGuard([headers] { curl_slist_free_all(headers); });
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    const bool sendBody = body && settings.Method != "GET";
    if (settings.Method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl keeps this pointer instead of copying the data, so the caller's body must stay
        // unchanged until the transfer ends.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, sendBody ? body->constData() : "");
        // Given explicitly so that a body may contain zero bytes and an empty one is sent with
        // length 0.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(sendBody ? body->size() : 0));
        // The request is already set up as a POST with its body; this replaces just the verb on
        // the request line.
        if (settings.Method != "POST")
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, settings.Method.constData());
    }
    {
        std::lock_guard guard(d->Lock);
        // Recorded before the transfer, so a request that fails shows up too. The cookies are set
        // by other options and are not among these lines.
        d->LastUrl = url;
        d->LastHeaders = headerLines;
    }

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    long connects = 0;
    curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects);
    // Must come before the general check: libcurl reports the abort as a plain write error, which
    // would hide the reason.
    if (x.TooLarge)
        throw EQlTransportFailure(QStringLiteral("The server's reply is larger than %1 bytes.").arg(kMaxReplyBytes),
                                  TQlTransportFault::Other);
    if (code != CURLE_OK) {
        // No new connection opened during the transfer means a kept one was used.
        const TQlTransportFault fault = FaultOf(code, connects == 0);
        QString text = QString::fromUtf8(errorBuffer);
        if (text.isEmpty())
            text = QString::fromUtf8(curl_easy_strerror(code));
        QString message;
        switch (fault) {
        case TQlTransportFault::Resolve: message = QStringLiteral("The remote name could not be resolved"); break;
        case TQlTransportFault::Connect: message = QStringLiteral("Unable to connect to the remote server"); break;
        case TQlTransportFault::Timeout: message = QStringLiteral("The operation has timed out"); break;
        case TQlTransportFault::KeepAlive:
            message = QStringLiteral("The underlying connection was closed: A connection that was expected to be kept "
                                     "alive was closed by the server");
            break;
        case TQlTransportFault::Closed: message = QStringLiteral("The underlying connection was closed"); break;
        case TQlTransportFault::Tls:
            message = QStringLiteral("Could not establish trust relationship for the SSL/TLS secure channel");
            break;
        default: message = QStringLiteral("The request failed"); break;
        }
        EQlTransportFailure failure(message + QStringLiteral(" (") + text + QLatin1Char(')'), fault);
        throw failure;
    }
    x.Reply.Status = int(status);
    if (status >= 400) {
        // Everything after the second space, so "HTTP/1.1 404 Not Found" gives "Not Found".
        QString reason = QString::fromUtf8(x.StatusLine).section(QLatin1Char(' '), 2);
        if (reason.isEmpty())
            reason = ReasonPhrase(int(status));
        const QString message = QStringLiteral("The remote server returned an error: (%1) %2.").arg(status).arg(reason);
        EQlTransportFailure failure(message, TQlTransportFault::None, int(status), QString::fromUtf8(x.Reply.Body));
        throw failure;
    }
    if (!settings.ReportRequest && !stream) {
        const QByteArray contentLanguage = x.Reply.Header("Content-Language");
        // The server decides the language used from now on. A culture outside the table sets it to
        // empty, while a reply without the header leaves it as it was.
        if (x.Reply.HasHeader("Content-Language")) {
            std::lock_guard guard(d->Lock);
            d->Language = QlLanguageOfCulture(QString::fromUtf8(contentLanguage));
        }
    }
    return x.Reply;
}

// Sends a call to the address of the last login, repeats it at most once, and adds URL, body and
// settings to a failure before passing it on. It relies on Login having recorded an address first.
TQlHttpReply TQlSession::Action(const QString &path, const QByteArray *body, const TQlHttpSettings &settings)
{
    QString used;
    qint64 start;
    {
        std::lock_guard guard(d->Lock);
        used = d->Used;
        // Taken once, before the first attempt, so the reported time of a repeated call includes
        // the attempt that failed.
        start = d->Now();
    }
    const QString url = QlActionUrl(used, path);
    for (int attempt = 0;; ++attempt) {
        try {
            TQlHttpReply reply = Request(url, body, settings);
            QlNotifierAfterReply();
            if (reply.HasHeader("RequestTimeTracking")) {
                qint64 elapsed;
                {
                    std::lock_guard guard(d->Lock);
                    elapsed = d->Now() - start;
                }
                const int proxyTime = reply.Header("ProxyRequestTime").toInt();
                QlReportRequestTime(QString::fromUtf8(reply.Header("RequestTimeTracking")), int(elapsed), proxyTime);
            }
            return reply;
        } catch (EQlTransportFailure &failure) {
            failure.Context.append({QStringLiteral("Url"), url});
            if (body)
                failure.Context.append({QStringLiteral("Data"), Cut(*body)});
            failure.Context.append({QStringLiteral("Settings"),
                                    QStringLiteral("%1 %2 %3 ms")
                                            .arg(QString::fromLatin1(settings.Method),
                                                 QString::fromLatin1(settings.ContentType))
                                            .arg(settings.TimeoutMs)});
            qint64 elapsed;
            {
                std::lock_guard guard(d->Lock);
                elapsed = d->Now() - start;
            }
            // Only a break on a kept connection qualifies, and only the first time. The whole
            // request is sent again, its body included, and the first failure is dropped without a
            // log entry.
            if (failure.Fault == TQlTransportFault::KeepAlive && attempt == 0 && elapsed < kKeepAliveFailureWindowMs)
                continue;
            PassOn(failure);
        }
    }
}

// Finds credentials for the host and stores them in the session, where the next Request picks them
// up. False means there is nothing new to try. The store and the prompt are called without the
// lock, so other threads are not held up while the user types.
bool TQlSessionAccess::ProxyAuthentication(const QString &host, bool retry)
{
    TQlSession::TState *d = TQlSession::Instance().d;
    if (host.isEmpty())
        return true;
    TQlSession::TCredentialStore store;
    TQlSession::TProxyPrompt prompt;
    {
        std::lock_guard guard(d->Lock);
        store = d->Store;
        prompt = d->Prompt;
    }
    TQlProxyCredentials credentials;
    // A retry means the proxy has refused what was tried, so the stored entry is skipped, deleted
    // and asked for anew.
    bool stored = !retry && store.Load && store.Load(host, credentials);
    if (!stored) {
        if (retry && store.Delete)
            store.Delete(host);
        credentials = TQlProxyCredentials();
        if (!prompt || !prompt(host, credentials))
            return false;
        if (!credentials.Domain.isEmpty())
            credentials.User = credentials.Domain + QLatin1Char('\\') + credentials.User;
        credentials.Domain.clear();
        if (credentials.Save && store.Save)
            store.Save(host, credentials);
    }
    if (credentials.User.isEmpty())
        return false;
    if (const qsizetype slash = credentials.User.indexOf(QLatin1Char('\\')); slash >= 0) {
        credentials.Domain = credentials.User.left(slash);
        credentials.User = credentials.User.mid(slash + 1);
    }
    std::lock_guard guard(d->Lock);
    d->ProxyCredentials = credentials;
    d->HasProxyCredentials = true;
    return true;
}

bool TQlSessionAccess::CurrentProxyCredentials(TQlProxyCredentials &credentials)
{
    TQlSession::TState *d = TQlSession::Instance().d;
    std::lock_guard guard(d->Lock);
    if (!d->HasProxyCredentials)
        return false;
    credentials = d->ProxyCredentials;
    return true;
}

bool QlMaySendPassword(const QUrl &url)
{
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return true;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString QlPlainPasswordRefusal(const QString &url, const QString &language)
{
    // Leaves scheme, host and port, so no user name or password written into the address appears
    // in the message.
    const QString server = QUrl(url).adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveUserInfo).toString();
    if (language.isEmpty() || language.compare(QLatin1String("SVN"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Prijava na \"%1\" ni mogoča: povezava ni šifrirana (http), zato bi geslo potovalo "
                              "nezaščiteno. Naslov strežnika naj se začne s https.")
                .arg(server);
    return QStringLiteral("Cannot log in to \"%1\": the connection is not encrypted (http), so the password would travel "
                          "in the clear. The server's address should begin with https.")
            .arg(server);
}

// Returns the new session id, or -1 with the server's text in errorStr when the server refuses the
// login. Failures of transport, of the plain-HTTP check and of an unreadable reply are thrown. The
// loop comes round only after a proxy prompt or a change to the secondary address.
int TQlSession::Login(TQlNetClient *client, QString &errorStr, bool porter, bool autoLogin)
{
    errorStr.clear();
    QString address, secondary;
    bool mayFailOver;
    EVP_PKEY *smartCardKey = nullptr;
    {
        std::lock_guard guard(d->Lock);
        d->SessionId = -1;
        d->ClearCookies = true;
        // Once a server has answered, the session stays with it; switching is open only while none
        // has.
        mayFailOver = d->Used.isEmpty();
        address = mayFailOver ? d->Primary : d->Used;
        secondary = d->Secondary;
        if (d->SmartCardFix && d->ClientKey) {
            EVP_PKEY_up_ref(d->ClientKey);
            smartCardKey = d->ClientKey;
        }
    }
    if (smartCardKey) {
        // The card asks for its PIN now, before the handshake needs the key.
        auto freeKey = ScopeGuard([smartCardKey] { EVP_PKEY_free(smartCardKey); });
        EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(smartCardKey, nullptr);
        const unsigned char blanks[10] = {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
        unsigned char out[1024];
        size_t outLength = sizeof(out);
        // The signature itself is thrown away. A failure is only logged and the login goes on, so
        // the handshake still decides. An RSA key is needed, since the padding call fails for
        // other kinds.
        if (!ctx || EVP_PKEY_sign_init(ctx) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) != 1 ||
            EVP_PKEY_sign(ctx, out, &outLength, blanks, sizeof(blanks)) != 1)
            TQlLog::Instance().WriteMessage(TQlLogLevel::Error, QStringLiteral("SmartCardFix: the key did not sign"));
        EVP_PKEY_CTX_free(ctx);
    }

    bool switched = false;
    bool seen407 = false;
    for (;;) {
        QString user, password;
        int loginType, oldSession;
        {
            std::lock_guard guard(d->Lock);
            user = d->UserName;
            password = d->Password;
            loginType = d->LoginType;
            oldSession = d->OldSessionId;
        }
        if ((loginType == 1 || loginType == 3) && client) {
            std::vector<Variant> args{Variant(user), Variant(password)};
            // The host may replace either value through the event. An empty answer keeps the old
            // one, and a new one is stored for later logins. The event is raised again on each
            // pass of the loop.
            if (client->RaiseEvent(NetClientEventsDisp::GetUserNameAndPass, args, {true, true})) {
                const QString newUser = args[0].ToString(), newPassword = args[1].ToString();
                std::lock_guard guard(d->Lock);
                if (!newUser.isEmpty())
                    d->UserName = user = newUser;
                if (!newPassword.isEmpty())
                    d->Password = password = newPassword;
            }
        }
        // An empty password stays empty and gets no prefix, which the plain-HTTP check below
        // relies on.
        const QString passwordText = password.isEmpty() ? QString() : QStringLiteral("PL:") + password;
        QString url = address;
        if (!url.endsWith(QLatin1Char('/')))
            url += QLatin1Char('/');
        url += porter ? (autoLogin ? QStringLiteral("api/PorterApi/AutoLogIn") : QStringLiteral("api/PorterApi/LogIn"))
                      : QStringLiteral("api/dvWebApi/LogIn");
        // The password goes in the body as it stands: over plain HTTP anyone on the way reads it. Only
        // this computer's own addresses are spared, where it never leaves the machine.
        if (!passwordText.isEmpty() && !QlMaySendPassword(QUrl(url)))
            throw EQlFailure(QlPlainPasswordRefusal(url, Language()));
        QByteArray body = QlLoginBody(user, passwordText, QHostInfo::localHostName(), oldSession);
        // Overwrites the password in the body however this pass ends: by return, repeat or
        // exception. For the same reason the failure context below gets the URL but, unlike in
        // Action, not the body.
        auto wipe = ScopeGuard([&body] { body.fill(' '); });
        TQlHttpSettings settings;
        settings.ContentType = "application/json; charset=utf-8";
        settings.Accept = "application/xml";
        settings.TimeoutMs = porter ? 600000 : 60000;
        TQlHttpReply reply;
        {
            std::lock_guard guard(d->Lock);
            d->Capture = true;
        }
        try {
            // Ends the capture on success and failure alike, and before the handler below runs. If
            // the login reused a connection there was no handshake, and the earlier certificate
            // stays.
            auto endCapture = ScopeGuard([this] {
                std::lock_guard guard(d->Lock);
                d->Capture = false;
            });
            reply = Request(url, &body, settings);
        } catch (EQlTransportFailure &failure) {
            failure.Context.append({QStringLiteral("Url"), url});
            if (porter)
                failure.Context.append({QStringLiteral("PorterLogin"), QStringLiteral("true")});
            if (autoLogin)
                failure.Context.append({QStringLiteral("PorterAutoLogin"), QStringLiteral("true")});
            if (failure.HttpStatus == 407) {
                // This system has no default network credentials to try first: the prompt comes at once.
                const QString host = QUrl(url).host();
                const bool retry = seen407;
                seen407 = true;
                // ProxyHost may include a port, as in "host:8080"; parsing it as a URL leaves the
                // bare host, under which the credentials are stored.
                QString proxyHost = QUrl(QStringLiteral("http://") + ProxyHost()).host();
                if (proxyHost.isEmpty())
                    proxyHost = host;
                if (TQlSessionAccess::ProxyAuthentication(proxyHost, retry))
                    continue;
                throw;
            }
            // Only faults that mean no usable answer came lead to the other address. An HTTP error
            // proves the server is there, and a TLS fault must not be answered by trying
            // elsewhere.
            const bool unreachable = failure.HttpStatus == 0 &&
                                     (failure.Fault == TQlTransportFault::Resolve ||
                                      failure.Fault == TQlTransportFault::Connect ||
                                      failure.Fault == TQlTransportFault::Timeout ||
                                      failure.Fault == TQlTransportFault::Closed ||
                                      failure.Fault == TQlTransportFault::KeepAlive);
            if (unreachable && mayFailOver && !switched && !secondary.isEmpty()) {
                TQlLog::Instance().WriteError(failure, QStringLiteral("Login: switching to the secondary address"));
                switched = true;
                address = secondary;
                continue;
            }
            PassOn(failure);
        }
        std::lock_guard guard(d->Lock);
        // Recorded as soon as a reply has come, even if the login is refused below: the address
        // works, so later attempts stay with it.
        d->Used = address;
        TXMLParseLimits limits;
        limits.MaxBytes = 1024 * 1024;
        xmlDoc *doc = nullptr;
        try {
            doc = ParseXmlSafely(reply.Body, limits);
        } catch (const std::exception &) {
            doc = nullptr;
        }
        xmlNode *root = doc ? xmlDocGetRootElement(doc) : nullptr;
        auto freeDoc = ScopeGuard([doc] {
            if (doc)
                xmlFreeDoc(doc);
        });
        if (!root || xmlStrcmp(root->name, reinterpret_cast<const xmlChar *>("ApiLoginResp")) != 0)
            throw EQlFailure(QStringLiteral("Login failed!"));
        bool ok = false;
        const int session = ChildText(root, "kuaSessionId").trimmed().toInt(&ok);
        if (ok && session > 0) {
            d->DatabaseName = ChildText(root, "dataBaseName");
            d->ServerName = ChildText(root, "serverName");
            d->ProjectName = ChildText(root, "projectName");
            d->SessionId = session;
            const QString appId = ChildText(root, "appId");
            if (!appId.isEmpty())
                d->ApplicationId = appId;
            // A missing or unreadable value keeps the present setting. New timeouts take effect
            // with the next ordinary request.
            auto readInt = [&](const char *name, int &target) {
                bool good = false;
                const int v = ChildText(root, name).trimmed().toInt(&good);
                if (good)
                    target = v;
            };
            readInt("clientConnectionTimeout", d->ConnectionTimeout);
            readInt("tcpKeepAliveTimeout", d->KeepAliveTimeout);
            readInt("clientConnectionLimit", d->ConnectionLimit);
            const QString notifier = ChildText(root, "notifierEnabled").trimmed();
            d->NotifierEnabled = notifier == QLatin1String("1") || notifier.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
            TQlLog::Instance().SetSession(d->ApplicationId, session, d->UserName, d->DatabaseName);
            QlChromiumSetSessionCookies(SessionCookiesLocked(), QUrl(address));
            return session;
        }
        // Refused credentials are forgotten, so the next login does not repeat them by itself; the
        // host has to supply them again, by the event or SetConnectionParameters.
        d->UserName.clear();
        d->Password.clear();
        d->FreeClientCertificate();
        errorStr = ChildText(root, "ErrorMsg");
        return -1;
    }
}

// The caller must hold the lock, because the session's share is read here. A temporary handle
// attached to the share is enough to list its cookies; no request is made.
QList<QNetworkCookie> TQlSession::SessionCookiesLocked() const
{
    QList<QNetworkCookie> cookies;
    CURL *curl = curl_easy_init();
    if (!curl)
        return cookies;
    curl_easy_setopt(curl, CURLOPT_SHARE, d->Share->Share);
    curl_slist *list = nullptr;
    curl_easy_getinfo(curl, CURLINFO_COOKIELIST, &list);
    // One cookie per line: domain, tail match, path, secure, expiry, name, value (tab-separated).
    for (curl_slist *item = list; item; item = item->next) {
        const QList<QByteArray> parts = QByteArray(item->data).split('\t');
        // A cookie with an empty value still splits into seven parts, so only malformed lines are
        // skipped. The expiry in parts[4] is not passed on.
        if (parts.size() < 7)
            continue;
        QNetworkCookie c(parts[5], parts[6]);
        QByteArray domain = parts[0];
        if (domain.startsWith("#HttpOnly_")) {
            // Drops the ten characters of the marker, which libcurl puts before the domain of a
            // cookie closed to scripts.
            domain = domain.mid(10);
            c.setHttpOnly(true);
        }
        c.setDomain(QString::fromUtf8(domain));
        c.setPath(QString::fromUtf8(parts[2]));
        c.setSecure(parts[3] == "TRUE");
        cookies << c;
    }
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return cookies;
}

QString TQlSession::ProxyHost() const
{
    std::lock_guard guard(d->Lock);
    if (d->ProxyUse == 3) {
        const qsizetype scheme = d->CustomProxy.indexOf(QLatin1String("://"));
        return scheme >= 0 ? d->CustomProxy.mid(scheme + 3) : d->CustomProxy;
    }
    if (d->ProxyUse == 1) {
        QString env = qEnvironmentVariable("http_proxy", qEnvironmentVariable("HTTP_PROXY"));
        if (const qsizetype scheme = env.indexOf(QLatin1String("://")); scheme >= 0)
            env = env.mid(scheme + 3);
        return env;
    }
    return QString();
}

// Called by the host once it accepts the login. Until then the next login still sends the id of
// the session before.
void TQlSession::LoginWasSuccessful()
{
    std::lock_guard guard(d->Lock);
    d->OldSessionId = d->SessionId;
    d->LastLogin = QDateTime::currentDateTime();
}

QString TQlSession::DatabaseName() const { std::lock_guard g(d->Lock); return d->DatabaseName; }
QString TQlSession::ServerName() const { std::lock_guard g(d->Lock); return d->ServerName; }
QString TQlSession::ProjectName() const { std::lock_guard g(d->Lock); return d->ProjectName; }
QString TQlSession::AppId() const { std::lock_guard g(d->Lock); return d->ApplicationId; }
bool TQlSession::NotifierEnabled() const { std::lock_guard g(d->Lock); return d->NotifierEnabled; }
QString TQlSession::ServerUrl() const { std::lock_guard g(d->Lock); return d->Used; }
QString TQlSession::Language() const { std::lock_guard g(d->Lock); return d->Language; }
void TQlSession::SetLanguage(const QString &value) { std::lock_guard g(d->Lock); d->Language = value; }
int TQlSession::SessionId() const { std::lock_guard g(d->Lock); return d->SessionId; }
int TQlSession::UserLevel() const { std::lock_guard g(d->Lock); return d->UserLevel; }
// A text that is no whole number leaves the level unchanged; spaces around the number are allowed.
void TQlSession::SetUserLevel(const QString &level)
{
    bool ok = false;
    const int value = level.trimmed().toInt(&ok);
    if (!ok)
        return;
    std::lock_guard g(d->Lock);
    d->UserLevel = value;
}
bool TQlSession::DebugMode() const { std::lock_guard g(d->Lock); return d->DebugMode; }
int TQlSession::LoginType() const { std::lock_guard g(d->Lock); return d->LoginType; }
bool TQlSession::HasClientCertificate() const { std::lock_guard g(d->Lock); return d->ClientCert != nullptr; }
QString TQlSession::ClientCertificateThumbprint() const
{
    std::lock_guard g(d->Lock);
    return d->ClientCert ? LeafThumbprint(d->ClientCert) : QString();
}
bool TQlSession::HasServerCertificate() const { std::lock_guard g(d->Lock); return d->ServerCert != nullptr; }
QByteArray TQlSession::ServerCertificatePem() const
{
    std::lock_guard g(d->Lock);
    return d->ServerCert ? PemOf(d->ServerCert) : QByteArray();
}
QStringList TQlSession::TrustedThumbprints() const { std::lock_guard g(d->Lock); return d->Trusted; }
QList<int> TQlSession::AllowedTlsVersions() const { std::lock_guard g(d->Lock); return d->Versions; }
bool TQlSession::SmartCardFix() const { std::lock_guard g(d->Lock); return d->SmartCardFix; }
int TQlSession::ProxyUse() const { std::lock_guard g(d->Lock); return d->ProxyUse; }
QString TQlSession::CustomProxy() const { std::lock_guard g(d->Lock); return d->CustomProxy; }
TQlNetClient *TQlSession::CurrentClient() const { std::lock_guard g(d->Lock); return d->Client; }
QDateTime TQlSession::LastLoginTime() const { std::lock_guard g(d->Lock); return d->LastLogin; }
void TQlSession::SetClock(std::function<qint64()> clock) { std::lock_guard g(d->Lock); d->Clock = std::move(clock); }
void TQlSession::SetProxyPrompt(TProxyPrompt prompt) { std::lock_guard g(d->Lock); d->Prompt = std::move(prompt); }
void TQlSession::SetCredentialStore(TCredentialStore store) { std::lock_guard g(d->Lock); d->Store = std::move(store); }
QString TQlSession::LastUrl() const { std::lock_guard g(d->Lock); return d->LastUrl; }
QList<QByteArray> TQlSession::LastHeaders() const { std::lock_guard g(d->Lock); return d->LastHeaders; }
