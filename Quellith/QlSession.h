#pragma once

// The library's session with the web application server: one state per process (guarded, since the
// request-time and log senders and the notifier read it from their threads), the connection parameters
// and TLS settings the host gives, the one request routine every exchange goes through (libcurl with
// OpenSSL), the action routine with its address rules and retry, and the login with its failover to the
// secondary address and its proxy authentication.

#include "Quellith/QlCom.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>

class TQlNetClient;
class QDateTime;
class QUrl;
typedef struct x509_st X509;

struct TQlHttpSettings
{
    QByteArray Method = "POST";
    QByteArray ContentType;
    // The accepted type ("Accept").
    QByteArray Accept = "*/*";
    int TimeoutMs = 100000;
    // The request-time report: no "Accept-Language", no connection tuning, no language taken back.
    bool ReportRequest = false;
    // A stream: the body's bytes are handed over as they come (false ends the exchange), the connection is
    // not kept alive, no "Accept-Language" is sent and only the connection has a time limit.
    std::function<bool(const char *data, qsizetype size)> Stream;
    // Set from another thread, ends a stream at its next progress report.
    const std::atomic<bool> *Cancel = nullptr;
    // A cookie jar of the exchange's own that carries only "AppId" (the notifier's answers).
    bool FreshCookies = false;
};

struct TQlHttpReply
{
    int Status = 0;
    QByteArray Body;
    QList<QPair<QByteArray, QByteArray>> Headers;
    // The header's value (name compared ignoring case); empty when missing.
    QByteArray Header(const char *name) const;
    bool HasHeader(const char *name) const;
};

// How an exchange failed below HTTP.
enum class TQlTransportFault { None, Resolve, Connect, Timeout, Closed, KeepAlive, Tls, Other };

// A failed exchange: below HTTP (Fault set) or an HTTP error reply (HttpStatus set, HttpBody its text).
class EQlTransportFailure : public EQlFailure
{
public:
    EQlTransportFailure(const QString &message, TQlTransportFault fault, int httpStatus = 0,
                        const QString &httpBody = QString())
        : EQlFailure(message, httpStatus, httpBody), Fault(fault)
    {
    }
    TQlTransportFault Fault;
};

// Whether a log-in may send the password to the address: over https, or to this computer's own address.
bool QlMaySendPassword(const QUrl &url);
// The refusal of a log-in over plain HTTP, in the session's language.
QString QlPlainPasswordRefusal(const QString &url, const QString &language);

// The three-letter session language of a culture name ("sl-SI" → "SVN"; "sr-Latn" → "").
QString QlLanguageOfCulture(const QString &culture);
// "Accept-Language" for a session language and the user's culture name ("sl-SI").
QString QlAcceptLanguage(const QString &sessionLanguage, const QString &userCulture);
// The URL of an action path on a base address (the address rules of the action routine).
QString QlActionUrl(const QString &base, const QString &path);
// The login's JSON body: every character escaped as JSON requires.
QByteArray QlLoginBody(const QString &userName, const QString &passwordText, const QString &computerName,
                       int oldSessionId);

struct TQlProxyCredentials
{
    QString User;
    QString Password;
    QString Domain;
    bool Save = false;
};

// The session's inner steps reached from the TLS handshake and the login.
class TQlSessionAccess
{
public:
    static int Verify(int preverifyOk, X509 *leaf, int depth);
    static bool ProxyAuthentication(const QString &proxyHost, bool retry);
    // The proxy credentials the last proxy authentication gave; false when there are none.
    static bool CurrentProxyCredentials(TQlProxyCredentials &credentials);
};

class TQlSession
{
public:
    static TQlSession &Instance();

    void SetConnectionParameters(TQlNetClient *client, const QString &primaryUrl, const QString &secondaryUrl,
                                 const QString &applicationId, const QString &userName, const QString &password,
                                 const QString &certStr, const QString &proxySettings, bool debugMode,
                                 const QString &language);
    void SetTLS(const QString &tls);

    // Session id, or -1 with the server's text in errorStr.
    int Login(TQlNetClient *client, QString &errorStr, bool porter = false, bool autoLogin = false);
    void LoginWasSuccessful();

    // Every exchange; a failure is EQlFailure (HttpStatus and HttpBody set for an HTTP error reply).
    TQlHttpReply Request(const QString &url, const QByteArray *body, const TQlHttpSettings &settings);
    // An action path on the used address, with two attempts and the request-time report.
    TQlHttpReply Action(const QString &path, const QByteArray *body, const TQlHttpSettings &settings);

    // Getters of the client interface.
    QString DatabaseName() const;
    QString ServerName() const;
    QString ProjectName() const;
    QString AppId() const;
    bool NotifierEnabled() const;
    QString ServerUrl() const;
    QString Language() const;
    void SetLanguage(const QString &value);
    int SessionId() const;
    // The user's level given by the host: 0 normal, 1 admin, 2 power user, 3 advanced user.
    int UserLevel() const;
    // A text that is not an integer leaves the level as it was.
    void SetUserLevel(const QString &level);
    bool DebugMode() const;
    int LoginType() const;
    bool HasClientCertificate() const;
    // The thumbprint of the session's client certificate; empty without one.
    QString ClientCertificateThumbprint() const;
    bool HasServerCertificate() const;
    // The captured server certificate in PEM; empty without one.
    QByteArray ServerCertificatePem() const;
    QStringList TrustedThumbprints() const;
    // 0 TLS 1.0 ... 3 TLS 1.3: the versions the process allows.
    QList<int> AllowedTlsVersions() const;
    bool SmartCardFix() const;
    // 1 system proxy, 2 none, 3 custom.
    int ProxyUse() const;
    QString CustomProxy() const;
    TQlNetClient *CurrentClient() const;
    // The time of the last confirmed login (the start of the process before one).
    QDateTime LastLoginTime() const;
    // The proxy's host and port the requests go through; empty when none.
    QString ProxyHost() const;

    // Milliseconds of a clock the tests may set (the keep-alive failure window); steady time otherwise.
    void SetClock(std::function<qint64()> clock);
    // The proxy credentials prompt (user, password, domain, save); false when cancelled. Tests script it.
    using TProxyPrompt = std::function<bool(const QString &target, TQlProxyCredentials &credentials)>;
    void SetProxyPrompt(TProxyPrompt prompt);
    // The credential store of proxy credentials by target; tests give one of their own.
    struct TCredentialStore
    {
        std::function<bool(const QString &target, TQlProxyCredentials &credentials)> Load;
        std::function<void(const QString &target, const TQlProxyCredentials &credentials)> Save;
        std::function<void(const QString &target)> Delete;
    };
    void SetCredentialStore(TCredentialStore store);
    // Back to the start of the process (tests).
    void Reset();

    // What the request routine sent last, for tests: its URL and headers.
    QString LastUrl() const;
    QList<QByteArray> LastHeaders() const;

    ~TQlSession();

private:
    friend class TQlSessionAccess;
    TQlSession();
    QList<class QNetworkCookie> SessionCookiesLocked() const;
    struct TState;
    TState *d;
};

// The system keyring's store of proxy credentials and the dialog that asks for them (QlProxyCredentials.cpp);
// the session's defaults.
TQlSession::TCredentialStore QlSystemCredentialStore();
TQlSession::TProxyPrompt QlProxyCredentialsDialog();
