#pragma once

// Revocation asked online for one certificate of a chain: its OCSP responder (Authority Information
// Access) and the revocation lists of its distribution points, over HTTP(S) with libcurl, each fetch
// within a time-out. Answers whose signature checks out are kept in a cache folder until their next
// update, so that a certificate checked again meanwhile costs no fetch.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <openssl/x509.h>

#include <functional>

struct TPkiRevocationSettings
{
    int TimeoutSeconds = 10; // for each fetch, connecting included
    QString CacheFolder;     // "" keeps nothing
    bool UseOcsp = true;     // ask the responder before fetching lists
    // The program's proxy in curl's forms; "" for none (the environment's then holds, as for the
    // program's own connection).
    QString Proxy;
    QString NoProxy;
    QString ProxyUserName;
    QString ProxyPassword;
    // Asked while a fetch waits; true ends it as a fetch that got no answer.
    std::function<bool()> Cancelled;
    // What was asked and what came of it (addresses and reasons only).
    std::function<void(const QString &)> OnLog;
};

enum class TPkiRevocationStatus {
    NoSource, // the certificate names no source of that kind
    NoAnswer, // sources named, none gave an answer that could be used
    Good,
    Revoked,
    Unknown, // the responder does not know the certificate
};

struct TPkiOcspAnswer
{
    TPkiRevocationStatus Status = TPkiRevocationStatus::NoSource;
    bool FromCache = false;
};

struct TPkiCrlAnswer
{
    X509_CRL *Crl = nullptr; // owned by the caller (X509_CRL_free); its signature is the issuer's
    bool Current = false;    // its next update lies ahead
    bool FromCache = false;
    bool SourceNamed = false; // the certificate names a distribution point we can fetch from
};

// The responders (OCSP in Authority Information Access) and the distribution points' full-name
// addresses of a certificate; only http and https addresses.
QStringList PkiOcspUrls(X509 *cert);
QStringList PkiCrlUrls(X509 *cert);

// Asks the certificate's responders in turn. An answer counts only when it is signed by the issuer or a
// responder the issuer delegated (its chain in trust, untrusted giving the intermediates), names the
// certificate, is current and, when fetched, carries our nonce or none.
TPkiOcspAnswer PkiAskOcsp(X509 *cert, X509 *issuer, STACK_OF(X509) *untrusted, X509_STORE *trust,
                          const TPkiRevocationSettings &settings);
// The issuer's list from the certificate's distribution points: a current one from the cache, else the
// first current one fetched, else an out-of-date one that was fetched. Lists not signed by the issuer are
// refused.
TPkiCrlAnswer PkiFetchCrl(X509 *cert, X509 *issuer, const TPkiRevocationSettings &settings);

// The list's next update lies ahead and its last update is not in the future.
bool PkiCrlIsCurrent(X509_CRL *crl);
// The list names the issuer and carries the issuer's signature.
bool PkiCrlIsFromIssuer(X509_CRL *crl, X509 *issuer);

// One HTTP(S) exchange: a GET, or a POST of the body with its content type; at most maxSize bytes of
// answer. False with the reason in error on any failure, a status other than 200 included.
bool PkiHttpFetch(const TPkiRevocationSettings &settings, const QString &url, const QByteArray *postBody,
                  const char *contentType, qsizetype maxSize, QByteArray &answer, QString &error);
