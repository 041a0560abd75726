/*
 * Exchanges packages with a bank's SOAP service over libcurl: one operation sends a file, one
 * fetches a waiting package into a session file, one confirms it. Each operation first gets a
 * binding (address, proxy, user certificate) from StartB2B, which may ask the service for its
 * packaging rules, and then calls through CallOrRaise, Call and Post. Content is signed, zipped
 * and encrypted on the way out, and decrypted, unzipped and verified on the way in. An empty
 * result means success; setup, packaging and status failures come back as text, while a failed
 * service call is raised as EQlFailure. The default proxy is shared by the whole process under its
 * own lock.
 */
#include "Quellith/QlB2B.h"

#include "Quellith/QlCom.h"
#include "Quellith/QlCrypto.h"
#include "Quellith/QlLog.h"
#include "Quellith/QlSession.h"
#include "Quellith/QlSessionFiles.h"
#include "Quellith/QlXmlSigning.h"

#include "Platform/os/PrivateFiles.h"
#include "Platform/os/ZipBytes.h"
#include "Platform/pki/PkiStore.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/WholeFile.h"
#include "Platform/xml/XMLParser.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QXmlStreamWriter>

#include <curl/curl.h>
#include <libxml/tree.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <mutex>

const char *const kQlB2BNamespace = "http://b2b.rendal.invalid/2014/08/RendalB2BWS";

namespace {

// The binding's limits: buffers, messages and arrays of 20 MiB; ten minutes to send, fifteen to receive.
constexpr qint64 kB2BMaxMessage = 20971520;
// Post uses this value alone for connecting, and added to the receive time for the transfer as a
// whole.
constexpr long kB2BSendTimeoutMs = 10L * 60 * 1000;
constexpr long kB2BReceiveTimeoutMs = 15L * 60 * 1000;
// With three attempts the proxy's credentials are asked for at most twice in one call.
constexpr int kB2BAttempts = 3;

const char *const kSoapNs = "http://schemas.xmlsoap.org/soap/envelope/";

// The process-wide default proxy that an address with credentials sets.
struct TB2BDefaultProxy
{
    // Guards the four fields below, which parsing, resetting and posting may touch from different
    // threads. User and password must be read under one lock with the address, or they could
    // belong to another proxy.
    std::mutex Lock;
    bool Set = false;
    QString Address, User, Password;
};
// The local static is built on first use, and the language makes that first use thread-safe.
TB2BDefaultProxy &DefaultProxy()
{
    static TB2BDefaultProxy p;
    return p;
}

// A failed call of the service: its message and, where there is one, the inner failure's text.
struct TB2BCallFailure
{
    // This type does not derive from Exception, so a handler for Exception lets it pass. Whoever
    // uses Call has to turn it into an EQlFailure, as InitRendalB2WS and CallOrRaise do.
    QString Message;
    QString Inner;
    // Stays 0 when the failure is not tied to an HTTP answer, such as a message over the size
    // limit. Call compares it with 407 to decide on another attempt.
    int HttpStatus = 0;
};

QString CallFailureText(const QString &prefix, const TB2BCallFailure &f)
{
    QString text = prefix + f.Message;
    if (!f.Inner.isEmpty())
        text += QStringLiteral("\r\nInnerException: ") + f.Inner;
    return text;
}

// The service client: the address, the proxy and the user's certificate for TLS.
struct TB2BBinding
{
    TQlB2BAddress Address;
    TPkiCertificatePtr UserCert;
    QString ProxyUser, ProxyPassword; // from proxy authentication after a 407
    // Limits the decrypted and the unzipped content of a received package. The subject area's
    // MaxFilesize replaces it when that is a positive number.
    qint64 MaxFileSize = kB2BMaxMessage;
};

// The state of one request, handed to both curl callbacks as their user pointer. It lives on
// Post's stack, so it has to outlast curl_easy_perform.
struct TB2BExchange
{
    const TB2BBinding *Binding = nullptr;
    QByteArray Body;
    bool TooLarge = false;
};

// Collects the reply piece by piece and stops before the limit is passed: with 20971000 bytes
// held, a piece of 1000 would make 20972000, over 20971520, and is refused. Returning fewer bytes
// than were given makes curl end the transfer with a write error; TooLarge tells Post the real
// reason.
size_t B2BWrite(char *data, size_t size, size_t count, void *user)
{
    auto *x = static_cast<TB2BExchange *>(user);
    const size_t n = size * count;
    if (x->Body.size() + qint64(n) > kB2BMaxMessage) {
        x->TooLarge = true;
        return 0;
    }
    x->Body.append(data, qsizetype(n));
    return n;
}

// Curl calls this for a new TLS connection before the handshake, after its own setup of the
// context, so the roots added here join those already loaded.
CURLcode B2BSslContext(CURL *, void *sslctx, void *user)
{
    auto *x = static_cast<TB2BExchange *>(user);
    auto *ctx = static_cast<SSL_CTX *>(sslctx);
    // The service's certificate chains to the system's roots or to a root of the "ROOT" store.
    X509_STORE *roots = SSL_CTX_get_cert_store(ctx);
    // The context's store takes its own reference to each added certificate, so this store may go
    // away when the callback returns.
    const TPkiStore trusted(QStringLiteral("ROOT"));
    for (const TPkiCertificatePtr &c : trusted.Certificates())
        X509_STORE_add_cert(roots, c->Cert());
    // The certificate goes in before the key because OpenSSL then checks that the two belong
    // together. A mismatch ends the connection attempt with a certificate error instead of a
    // handshake without the user's identity.
    const TPkiCertificatePtr &cert = x->Binding->UserCert;
    if (cert && cert->HasKey()
        && (SSL_CTX_use_certificate(ctx, cert->Cert()) != 1 || SSL_CTX_use_PrivateKey(ctx, cert->Key()) != 1))
        return CURLE_SSL_CERTPROBLEM;
    return CURLE_OK;
}

QString WithScheme(const QString &proxy)
{
    const QString p = proxy.trimmed();
    return p.startsWith(QLatin1String("http"), Qt::CaseInsensitive) ? p : QStringLiteral("http://") + p;
}

QString LocalName(const xmlNode *n) { return QString::fromUtf8(reinterpret_cast<const char *>(n->name)); }

// Both the local name and the namespace must match, so the prefix chosen by the service does not
// matter and an element without a namespace is no match. A null node is allowed.
bool IsElement(const xmlNode *n, const char *name, const char *ns)
{
    return n && n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, reinterpret_cast<const xmlChar *>(name)) == 0 && n->ns
           && xmlStrcmp(n->ns->href, reinterpret_cast<const xmlChar *>(ns)) == 0;
}

// Looks at direct children only and returns the first match. A null parent gives null, which lets
// lookups be nested without a test at each level.
const xmlNode *Child(const xmlNode *parent, const char *name, const char *ns = kQlB2BNamespace)
{
    for (const xmlNode *c = parent ? parent->children : nullptr; c; c = c->next)
        if (IsElement(c, name, ns))
            return c;
    return nullptr;
}

// Joins the text of the node and its descendants. A missing node gives an empty string, so callers
// cannot tell a missing element from an empty one. The copy made by libxml2 has to be freed here.
QString Text(const xmlNode *n)
{
    if (!n)
        return QString();
    xmlChar *s = xmlNodeGetContent(n);
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(s));
    xmlFree(s);
    return text;
}

QString ChildText(const xmlNode *parent, const char *name) { return Text(Child(parent, name)); }
// A missing element, or a text other than "true", counts as false.
bool ChildBool(const xmlNode *parent, const char *name)
{
    return ChildText(parent, name).trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// A reply's status: "OK" or the code and message.
struct TB2BStatus
{
    QString StatusCode, ErrorMessage;
    // The comparison is exact, so an empty code, as from a missing status element, is a failure.
    bool Ok() const { return StatusCode == QLatin1String("OK"); }
    QString Text() const { return StatusCode + QStringLiteral(": ") + ErrorMessage; }
};
TB2BStatus StatusOf(const xmlNode *n)
{
    return {ChildText(n, "StatusCode"), ChildText(n, "ErrorMessage")};
}

struct XmlDocFreeB2B
{
    void operator()(xmlDoc *d) const { xmlFreeDoc(d); }
};
using TB2BDoc = std::unique_ptr<xmlDoc, XmlDocFreeB2B>;

// One call of an operation; the reply document and its result element (null: no reply).
struct TB2BReply
{
    TB2BDoc Doc;
    // Points into Doc and is valid only as long as Doc lives. Moving the reply is fine, since the
    // document itself stays at its address.
    const xmlNode *Result = nullptr;
};

// Makes one attempt and reports failure by throwing TB2BCallFailure. The order of the checks after
// the transfer matters: proxy refusal, size, transport error, unreadable reply, SOAP fault, HTTP
// status. Each later check would give a less exact message for the cases before it.
TB2BReply Post(const TB2BBinding &binding, const QString &operation, const QList<TQlSoapMember> &members)
{
    const QByteArray envelope = QlB2BEnvelope(operation, members);
    if (envelope.size() > kB2BMaxMessage)
        throw TB2BCallFailure{QStringLiteral("The message is larger than %1 bytes.").arg(kB2BMaxMessage), QString()};
    TB2BExchange x;
    x.Binding = &binding;
    CURL *curl = curl_easy_init();
    if (!curl)
        throw TB2BCallFailure{QStringLiteral("The connection could not be prepared."), QString()};
    auto cleanup = ScopeGuard([curl] { curl_easy_cleanup(curl); });
    // Starts out empty, so that an empty buffer after the transfer shows that curl left no detail
    // and the general text for the code is used.
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    const QByteArray url = binding.Address.Url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    // The address comes from the caller; a scheme such as file or ftp is refused by curl.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals for its timeouts, which would affect the other threads of the
    // process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, B2BSslContext);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &x);
    curl_easy_setopt(curl, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kB2BSendTimeoutMs);
    // Curl has one limit for the whole transfer, connecting included, so the two times are added:
    // 600000 + 900000 ms, or 25 minutes.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kB2BSendTimeoutMs + kB2BReceiveTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, B2BWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &x);

    // The proxy: the address's own, the process-wide default, or the system's (the environment's).
    QByteArray proxy, proxyUser = binding.ProxyUser.toUtf8(), proxyPassword = binding.ProxyPassword.toUtf8();
    // A null proxy leaves the option unset, and curl then reads the environment. An empty but
    // non-null one tells curl to use no proxy at all. The test further down therefore has to be
    // isNull, not isEmpty.
    switch (binding.Address.Proxy) {
    case TQlB2BAddress::TProxy::Custom: proxy = binding.Address.ProxyAddress.toUtf8(); break;
    case TQlB2BAddress::TProxy::BypassLocal: {
        const QString host = QUrl(binding.Address.Url).host();
        // A host without a dot, such as "localhost" or "bankserver", counts as local and is
        // reached directly. For other hosts the proxy stays null, so the environment's still
        // applies.
        if (!host.contains(QLatin1Char('.')) || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1"))
            proxy = QByteArray("");
        // This list takes the place of the environment's own list of exceptions.
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
        break;
    }
    // Addresses with proxy credentials come here too: QlParseB2BAddress has put their proxy into
    // the shared default. The lock is held only while the values are copied, not during the
    // transfer.
    default: {
        TB2BDefaultProxy &d = DefaultProxy();
        std::lock_guard guard(d.Lock);
        if (d.Set) {
            proxy = d.Address.toUtf8();
            // Credentials entered after a 407 win over the stored ones; otherwise a new attempt
            // would repeat those the proxy has just refused.
            if (proxyUser.isEmpty()) {
                proxyUser = d.User.toUtf8();
                proxyPassword = d.Password.toUtf8();
            }
        }
        break;
    }
    }
    if (!proxy.isNull())
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.constData());
    if (!proxyUser.isEmpty()) {
        // The password goes to the proxy on its own, never inside an address text.
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxyUser.constData());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
        // Lets curl choose among the methods that the proxy offers.
        curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    }
    // SOAP 1.1 names the operation in this header as a quoted URI: here the namespace, a slash and
    // the operation, for example one ending in "/SendPackage".
    const QByteArray action = "SOAPAction: \"" + QByteArray(kQlB2BNamespace) + '/' + operation.toUtf8() + '"';
    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
    headers = curl_slist_append(headers, action.constData());
    // A header name with nothing after the colon removes the header. Curl would otherwise announce
    // a large body with "Expect: 100-continue" and wait for the server's answer before sending it.
    headers = curl_slist_append(headers, "Expect:");
    // Curl does not copy the list, so it is freed only on leaving the function, after the
    // transfer.
    auto freeHeaders = ScopeGuard([headers] { curl_slist_free_all(headers); });
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // Curl keeps just the pointer, so the envelope must stay unchanged until the transfer is over.
    // The size is given separately because curl would otherwise measure the body as a C string.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, envelope.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(envelope.size()));

    const CURLcode code = curl_easy_perform(curl);
    // Remains 0 when no HTTP answer arrived.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (code == CURLE_OK || status == 407) {
        long connectStatus = 0;
        curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
        // Call recognises the proxy's refusal by the status 407 in the failure. This has to come
        // before the body is parsed, where a proxy's error page would be reported as no SOAP
        // message.
        if (status == 407 || connectStatus == 407)
            throw TB2BCallFailure{QStringLiteral("The HTTP request was refused: (407) Proxy Authentication Required."),
                                  QStringLiteral("The remote server returned an error: (407) Proxy Authentication Required."),
                                  407};
    }
    // Tested before the curl code: a transfer stopped by B2BWrite also ends in an error code and
    // would be reported as a missing endpoint.
    if (x.TooLarge)
        throw TB2BCallFailure{QStringLiteral("The reply is larger than %1 bytes.").arg(kB2BMaxMessage), QString()};
    if (code != CURLE_OK) {
        const QString detail = QString::fromUtf8(*errorBuffer ? errorBuffer : curl_easy_strerror(code));
        throw TB2BCallFailure{QStringLiteral("There was no endpoint listening at %1 that could accept the message.")
                                      .arg(binding.Address.Url),
                              detail};
    }
    TB2BReply reply;
    try {
        TXMLParseLimits limits;
        limits.MaxBytes = kB2BMaxMessage;
        reply.Doc.reset(ParseXmlSafely(x.Body, limits, nullptr));
    } catch (const Exception &e) {
        throw TB2BCallFailure{QStringLiteral("The reply of the service (HTTP %1) is no SOAP message.").arg(status), e.Message(),
                              int(status)};
    }
    const xmlNode *envelopeNode = xmlDocGetRootElement(reply.Doc.get());
    if (!IsElement(envelopeNode, "Envelope", kSoapNs))
        throw TB2BCallFailure{QStringLiteral("The reply of the service (HTTP %1) is no SOAP message.").arg(status), QString(),
                              int(status)};
    const xmlNode *body = Child(envelopeNode, "Body", kSoapNs);
    // The fault is looked for before the HTTP status is judged, since SOAP 1.1 sends faults with
    // status 500 and the service's own message would be lost.
    if (const xmlNode *fault = Child(body, "Fault", kSoapNs)) {
        const xmlNode *text = nullptr;
        // In SOAP 1.1 faultstring has no namespace, so Child, which requires one, cannot find it;
        // only the local name is compared.
        for (const xmlNode *c = fault->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE && LocalName(c) == QLatin1String("faultstring"))
                text = c;
        throw TB2BCallFailure{Text(text).trimmed(), QString(), int(status)};
    }
    if (status != 200)
        throw TB2BCallFailure{QStringLiteral("The remote server returned an error: (%1).").arg(status), QString(), int(status)};
    const QByteArray responseName = operation.toUtf8() + "Response", resultName = operation.toUtf8() + "Result";
    // For SendPackage this is SendPackageResponse and, inside it, SendPackageResult. If either is
    // missing, Result is null and the caller reports that there was no reply.
    reply.Result = Child(Child(body, responseName.constData()), resultName.constData());
    return reply;
}

// A call with up to three attempts: a 407 asks for the proxy's credentials and tries again.
TB2BReply Call(TB2BBinding &binding, const QString &operation, const QList<TQlSoapMember> &members)
{
    // The first 407 asks for credentials with false as the second argument, the second 407 with
    // true, and the third is thrown on. Other failures, a declined prompt or missing credentials
    // end the loop at once with the original failure.
    for (int attempt = 1;; ++attempt) {
        try {
            return Post(binding, operation, members);
        } catch (const TB2BCallFailure &failure) {
            if (failure.HttpStatus != 407 || attempt >= kB2BAttempts)
                throw;
            QString host = QUrl(binding.Address.Url).host();
            if (!TQlSessionAccess::ProxyAuthentication(host, attempt >= 2))
                throw;
            TQlProxyCredentials credentials;
            if (!TQlSessionAccess::CurrentProxyCredentials(credentials))
                throw;
            binding.ProxyUser = credentials.Domain.isEmpty() ? credentials.User
                                                             : credentials.Domain + QLatin1Char('\\') + credentials.User;
            binding.ProxyPassword = credentials.Password;
        }
    }
}

TPkiCertificatePtr UserCertificate(const QString &thumbprint)
{
    const TPkiCertificatePtr cert = QlFindCertificateIn(QStringLiteral("MY"), thumbprint);
    // The private key is required because the same certificate identifies the user in TLS and
    // signs outgoing documents. Code that uses UserCert after setup relies on this check and does
    // not test for null.
    if (!cert || !cert->HasKey())
        throw EQlFailure(QStringLiteral("Valid certificate '(%1)' not found in CurrentUser\\My .").arg(thumbprint.trimmed()));
    return cert;
}

// Initialised by position as zip, sign, encrypt, whereas the exported functions take sign before
// zip. Changing the order of these fields would silently swap the steps.
struct TB2BFlags
{
    bool Zip = false, Sign = false, Encrypt = false;
};

// The service client with the subject area's rules taken in when asked.
TB2BBinding InitRendalB2WS(const QString &wsUrl, const QString &userCertThumbprint, bool checkSubjArea,
                           const QString &subjectArea, TB2BFlags &flags)
{
    TB2BBinding binding;
    // Parsing is not free of effects: an address with proxy credentials also changes the default
    // proxy of the whole process.
    binding.Address = QlParseB2BAddress(wsUrl);
    if (binding.Address.Url.isEmpty())
        throw EQlFailure(QStringLiteral("The service address is empty."));
    binding.UserCert = UserCertificate(userCertThumbprint);
    // Without the check, or with an empty subject area, the caller's flags and the default size
    // limit stay in force.
    if (checkSubjArea && !subjectArea.isEmpty()) {
        TB2BReply reply;
        try {
            reply = Call(binding, QStringLiteral("GetSubjectArea"), {{QStringLiteral("RendalPackageType"), subjectArea, {}}});
        } catch (const TB2BCallFailure &f) {
            // Translated here because StartB2B, the caller, handles only Exception.
            throw EQlFailure(CallFailureText(QString(), f));
        }
        const TB2BStatus status = StatusOf(Child(reply.Result, "ResponseStatus"));
        if (!reply.Result || !status.Ok())
            throw EQlFailure(status.Text());
        const xmlNode *info = Child(reply.Result, "SubjectAreaInfo");
        // The service's rules replace the caller's three flags; they are not combined with them.
        flags.Zip = ChildBool(info, "NeedZip");
        flags.Sign = ChildBool(info, "NeedSign");
        flags.Encrypt = ChildBool(info, "NeedEncryption");
        bool ok = false;
        // A missing or non-numeric value leaves ok false, and the limit stays at 20971520 bytes.
        const qint64 max = ChildText(info, "MaxFilesize").trimmed().toLongLong(&ok);
        if (ok && max > 0)
            binding.MaxFileSize = max;
    }
    return binding;
}

// The service client; false with the member's text when it cannot be made.
bool StartB2B(TB2BBinding &binding, TB2BFlags &flags, QString &failure, const QString &wsUrl,
              const QString &userCertThumbprint, bool checkSubjArea, const QString &subjectArea)
{
    // Setup failures become a text for the operation to return. Failures of the operation's own
    // call take the other way, through CallOrRaise, and are raised.
    try {
        binding = InitRendalB2WS(wsUrl, userCertThumbprint, checkSubjArea, subjectArea, flags);
        return true;
    } catch (const Exception &e) {
        failure = QStringLiteral("Napaka (init): ") + e.Message();
        return false;
    }
}

// A call of the member's operation; its failure is raised to the caller with the member's prefix.
TB2BReply CallOrRaise(TB2BBinding &binding, const QString &operation, const QList<TQlSoapMember> &members,
                      const QString &prefix)
{
    try {
        return Call(binding, operation, members);
    } catch (const TB2BCallFailure &f) {
        throw EQlFailure(CallFailureText(prefix, f));
    }
}

struct CmsFree
{
    void operator()(CMS_ContentInfo *c) const { CMS_ContentInfo_free(c); }
};
struct BioFree
{
    void operator()(BIO *b) const { BIO_free(b); }
};

// Works on a memory BIO only. The data belongs to the BIO, and the returned array is a copy that
// may outlive it.
QByteArray BioBytes(BIO *bio)
{
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return QByteArray(data, qsizetype(n));
}

// CMS enveloped data for the bank's certificate, Triple DES as the bank requires.
QByteArray Encrypt(const QByteArray &content, const QString &appCertThumbprint)
{
    const TPkiCertificatePtr recipient = QlFindCertificateIn(QStringLiteral("DV"), appCertThumbprint);
    if (!recipient)
        throw EQlFailure(QStringLiteral("The certificate '%1' is not in the store DV.").arg(appCertThumbprint.trimmed()));
    // Frees the stack but not the certificate in it, which still belongs to recipient; a deleter
    // that also freed the elements would release it once too often.
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509) *)> recipients(sk_X509_new_null(),
                                                                           [](STACK_OF(X509) *s) { sk_X509_free(s); });
    sk_X509_push(recipients.get(), recipient->Cert());
    // The BIO reads the caller's bytes in place, so content must live as long as it does.
    std::unique_ptr<BIO, BioFree> in(BIO_new_mem_buf(content.constData(), int(content.size())));
    // CMS_BINARY keeps the bytes as they are; without it OpenSSL would treat the content as text
    // and convert its line ends, which would ruin a zip file or a signed document.
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms(CMS_encrypt(recipients.get(), in.get(), EVP_des_ede3_cbc(), CMS_BINARY));
    if (!cms)
        throw EQlFailure(PkiErrorText());
    std::unique_ptr<BIO, BioFree> out(BIO_new(BIO_s_mem()));
    if (i2d_CMS_bio(out.get(), cms.get()) != 1)
        throw EQlFailure(PkiErrorText());
    return BioBytes(out.get());
}

// The content of a CMS message for one of the user's certificates.
QByteArray Decrypt(const QByteArray &message, qint64 maxBytes)
{
    std::unique_ptr<BIO, BioFree> in(BIO_new_mem_buf(message.constData(), int(message.size())));
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms(d2i_CMS_bio(in.get(), nullptr));
    if (!cms)
        throw EQlFailure(PkiErrorText(QStringLiteral("The package is no CMS message.")));
    // The user's own store is tried first, then the machine's. Certificates without a private key
    // cannot decrypt and are skipped.
    for (const QString &store : {QStringLiteral("MY"), QlMachineStoreName(QStringLiteral("MY"))}) {
        const TPkiStore own(store);
        for (const TPkiCertificatePtr &c : own.Certificates()) {
            if (!c->HasKey())
                continue;
            // A new output for each certificate, so that anything written by a failed attempt
            // cannot end up in the result.
            std::unique_ptr<BIO, BioFree> out(BIO_new(BIO_s_mem()));
            if (CMS_decrypt(cms.get(), c->Key(), c->Cert(), nullptr, out.get(), CMS_BINARY) == 1) {
                const QByteArray bytes = BioBytes(out.get());
                // The size is known only once the content is decrypted. Exceeding the limit ends
                // the search; no further certificate is tried.
                if (bytes.size() > maxBytes)
                    throw EQlFailure(QStringLiteral("The package is larger than %1 bytes.").arg(maxBytes));
                return bytes;
            }
            // Failing with one certificate is expected here, so its error text is dropped and the
            // next one is tried.
            PkiErrorText();
        }
    }
    throw EQlFailure(QStringLiteral("None of the user's certificates can open the package."));
}

QByteArray ReadFileBytes(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EQlFailure(QStringLiteral("The file \"%1\" cannot be read.").arg(fileName));
    return f.readAll();
}

// The list holds plain pointers without references of its own, so the store must be kept alive
// while the list is in use.
std::vector<X509 *> TrustedBankCertificates(const TPkiStore &store)
{
    std::vector<X509 *> list;
    for (const TPkiCertificatePtr &c : store.Certificates())
        list.push_back(c->Cert());
    return list;
}

} // namespace

// Splits the service address from an optional "|proxy:" part, which is either the word bypass, a
// proxy address, or user<:>password|auth@address. An address without that part, or with an empty
// one, keeps the proxy mode that the type starts with.
TQlB2BAddress QlParseB2BAddress(const QString &wsUrl)
{
    TQlB2BAddress a;
    const qsizetype at = wsUrl.indexOf(QLatin1String("|proxy:"));
    a.Url = (at < 0 ? wsUrl : wsUrl.left(at)).trimmed();
    if (at < 0)
        return a;
    // 7 is the length of "|proxy:".
    const QString spec = wsUrl.mid(at + 7);
    if (spec.trimmed().compare(QLatin1String("bypass"), Qt::CaseInsensitive) == 0) {
        a.Proxy = TQlB2BAddress::TProxy::BypassLocal;
        return a;
    }
    const qsizetype colon = spec.indexOf(QLatin1String("<:>"));
    const qsizetype auth = spec.indexOf(QLatin1String("|auth@"));
    // The two marks share no characters, so auth is at least colon + 3 and the password's length
    // cannot be negative. For "user<:>secret|auth@proxy:8080" colon is 4 and auth is 13: the
    // password is the 6 characters from 7, and the address starts at 19.
    if (colon >= 0 && auth > colon) {
        a.Proxy = TQlB2BAddress::TProxy::DefaultWithCredentials;
        // User and password are taken exactly as written, since spaces may belong to them; only
        // the address is trimmed.
        a.User = spec.left(colon);
        a.Password = spec.mid(colon + 3, auth - colon - 3);
        a.ProxyAddress = WithScheme(spec.mid(auth + 6));
        // From here on other addresses that name no proxy use this one as well, until a later
        // address replaces it or QlResetB2BDefaultProxy clears it.
        TB2BDefaultProxy &d = DefaultProxy();
        std::lock_guard guard(d.Lock);
        d.Set = true;
        d.Address = a.ProxyAddress;
        d.User = a.User;
        d.Password = a.Password;
        return a;
    }
    if (!spec.trimmed().isEmpty()) {
        a.Proxy = TQlB2BAddress::TProxy::Custom;
        a.ProxyAddress = WithScheme(spec);
    }
    return a;
}

void QlResetB2BDefaultProxy()
{
    TB2BDefaultProxy &d = DefaultProxy();
    std::lock_guard guard(d.Lock);
    // After this, addresses without a proxy of their own go back to the environment's. That
    // includes one parsed earlier with credentials, because Post reads the shared default and not
    // the address's copy.
    d.Set = false;
    d.Address.clear();
    d.User.clear();
    d.Password.clear();
}

namespace {

void WriteMembers(QXmlStreamWriter &w, const QList<TQlSoapMember> &members)
{
    for (const TQlSoapMember &m : members) {
        // A member with neither text nor children is left out altogether, so an empty package id
        // produces no element rather than an empty one.
        if (m.Members.isEmpty() && m.Text.isEmpty())
            continue;
        w.writeStartElement(QString::fromLatin1(kQlB2BNamespace), m.Name);
        // Children take precedence: the text of a member that has both is not written.
        if (m.Members.isEmpty())
            w.writeCharacters(m.Text);
        else
            WriteMembers(w, m.Members);
        w.writeEndElement();
    }
}

} // namespace

QByteArray QlB2BEnvelope(const QString &operation, const QList<TQlSoapMember> &members)
{
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.writeStartDocument();
    // Written before the first start element, so the prefix is declared on Envelope.
    w.writeNamespace(QString::fromLatin1(kSoapNs), QStringLiteral("s"));
    w.writeStartElement(QString::fromLatin1(kSoapNs), QStringLiteral("Envelope"));
    w.writeStartElement(QString::fromLatin1(kSoapNs), QStringLiteral("Body"));
    // Body's start tag is still open, so the default namespace is declared there, and the
    // operation and its members need no prefix.
    w.writeDefaultNamespace(QString::fromLatin1(kQlB2BNamespace));
    w.writeStartElement(QString::fromLatin1(kQlB2BNamespace), operation);
    WriteMembers(w, members);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return bytes;
}

// "/data/pay.v1.xml" gives "/data/pay.v1.signed.xml", and "/data/pay" gives "/data/pay.signed":
// only the last suffix is split off.
QString QlB2BSignedCopyName(const QString &fileName)
{
    const QFileInfo info(fileName);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".signed") + suffix;
}

QString QlRendalB2BSendPkg(const QString &wsUrl, const QString &fileName, const QString &subjectArea,
                           const QString &uniqueId, const QString &userCertThumbprint, const QString &appCertThumbprint,
                           bool sign, bool zip, bool encrypt, bool checkSubjArea)
{
    TB2BFlags flags{zip, sign, encrypt};
    TB2BBinding binding;
    QString failure;
    if (!StartB2B(binding, flags, failure, wsUrl, userCertThumbprint, checkSubjArea, subjectArea))
        return failure;
    QByteArray content;
    // Tells whether content holds the result of an earlier step. The first step that runs reads
    // the file itself; if none runs, the file is read further down. Testing content for emptiness
    // would not do, as an empty file is also a result.
    bool haveContent = false;
    if (flags.Sign) {
        try {
            const QByteArray signedXml = QlSignXmlWithProperties(ReadFileBytes(fileName), binding.UserCert->Cert(),
                                                                 binding.UserCert->Key());
            // The signed document is a new file beside the user's, which stays as it was: a second send
            // signs the same document again, not its signed copy.
            WriteWholeFile(QlB2BSignedCopyName(fileName), signedXml);
            content = signedXml;
            haveContent = true;
        } catch (const EFileWrite &e) {
            // The signature itself succeeded and only the copy could not be written, so the text
            // goes out without the signature prefix.
            return e.Message();
        } catch (const Exception &e) {
            return QStringLiteral("XML signature failed. Error: ") + e.Message();
        }
    }
    if (flags.Zip) {
        try {
            // The entry carries the name of the user's file even when the bytes are those of the
            // signed document.
            content = ZipOneEntry(QFileInfo(fileName).fileName(), haveContent ? content : ReadFileBytes(fileName));
            haveContent = true;
        } catch (const Exception &e) {
            return QStringLiteral("Compression failed: ") + e.Message();
        }
    }
    if (flags.Encrypt) {
        try {
            // Encryption comes last because encrypted bytes hardly compress; the receiving side
            // has to undo the steps in the opposite order.
            content = Encrypt(haveContent ? content : ReadFileBytes(fileName), appCertThumbprint);
            haveContent = true;
        } catch (const Exception &e) {
            return QStringLiteral("Encryption failed. Error: ") + e.Message();
        }
    }
    if (!haveContent) {
        try {
            content = ReadFileBytes(fileName);
        } catch (const Exception &e) {
            return e.Message();
        }
    }
    // Base64 turns 3 bytes into 4 characters, and Post limits the whole envelope to 20971520
    // bytes. The content can therefore be at most 15728640 bytes, less what the rest of the
    // envelope takes.
    const QList<TQlSoapMember> request = {
            {QStringLiteral("SendPackageRequest"),
             QString(),
             {{QStringLiteral("SenderPackageId"), uniqueId, {}},
              {QStringLiteral("RendalPackageType"), subjectArea, {}},
              {QStringLiteral("PackageName"), QFileInfo(fileName).fileName(), {}},
              {QStringLiteral("PackageContent"), QString::fromLatin1(content.toBase64()), {}}}}};
    const TB2BReply reply = CallOrRaise(binding, QStringLiteral("SendPackage"), request, QStringLiteral("Napaka (snd): "));
    if (!reply.Result)
        return QStringLiteral("Paketa ni bilo moč poslati.");
    // SendPackage and ConfirmPackage have the status fields directly in the result, while
    // GetNewPackage and GetSubjectArea put them in a ResponseStatus element.
    const TB2BStatus status = StatusOf(reply.Result);
    if (!status.Ok())
        return QStringLiteral("Napaka (resp): ") + status.Text();
    return QString();
}

QString QlRendalB2BGetPkg(const QString &wsUrl, const QString &subjectArea, const QString &userCertThumbprint,
                          const QString &appCertThumbprint, bool sign, bool zip, bool encrypt, bool checkSubjArea,
                          QString &fileName, QString &uniqueId, int &restPackages)
{
    // Decrypt tries the user's own certificates, and the signature is checked against the whole DV
    // store, so no single bank certificate has to be named.
    Q_UNUSED(appCertThumbprint)
    fileName.clear();
    uniqueId.clear();
    restPackages = 0;
    TB2BFlags flags{zip, sign, encrypt};
    TB2BBinding binding;
    QString failure;
    if (!StartB2B(binding, flags, failure, wsUrl, userCertThumbprint, checkSubjArea, subjectArea))
        return failure;
    const TB2BReply reply = CallOrRaise(binding, QStringLiteral("GetNewPackage"),
                                        {{QStringLiteral("RendalPackageType"), subjectArea, {}}}, QStringLiteral("Napaka (get): "));
    if (!reply.Result)
        return QStringLiteral("Paketa ni bilo moč prevzeti.");
    const TB2BStatus status = StatusOf(Child(reply.Result, "ResponseStatus"));
    if (!status.Ok())
        return QStringLiteral("Napaka: ") + status.Text();
    // The id and the remaining count are filled before the content is opened. If a later step
    // fails, the caller has them along with an empty file name.
    uniqueId = ChildText(reply.Result, "RendalPackageId");
    // A missing or non-numeric quantity becomes 0.
    restPackages = ChildText(reply.Result, "RestPackagesQuantity").trimmed().toInt();
    // Strict decoding: a stray character fails the package, where the default mode would skip it
    // and yield other bytes.
    const auto decoded = QByteArray::fromBase64Encoding(ChildText(reply.Result, "PackageContent").toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return QStringLiteral("Napaka (get): The package's content is not Base64 text.");
    QByteArray content = *decoded;
    if (flags.Encrypt) {
        try {
            content = Decrypt(content, binding.MaxFileSize);
        } catch (const Exception &e) {
            return QStringLiteral("Decryption failed. Error: ") + e.Message();
        }
    }
    if (flags.Zip) {
        try {
            // Counted before anything is unpacked; exactly one entry is also what makes front()
            // valid below.
            const qint64 count = ZipEntryCount(content);
            if (count != 1)
                return QStringLiteral("Decompression failed: Zip package contains %1 files. Only packages with one file "
                                      "allowed.")
                        .arg(count);
            content = UnzipEntries(content, binding.MaxFileSize).front().Data;
        } catch (const Exception &e) {
            return QStringLiteral("Decompression failed: ") + e.Message();
        }
    }
    if (flags.Sign) {
        // The bank's signature must chain to the certificates of the store "DV".
        const TPkiStore bank(QStringLiteral("DV"));
        // The signature was made over the XML before zipping and encryption, so it is checked on
        // the unpacked bytes. The store object above has to stay in scope, as the list only
        // borrows its certificates.
        const TQlXmlVerification verified = QlVerifyXmlSignatures(content, TrustedBankCertificates(bank));
        if (!verified.Failure.isEmpty())
            return verified.Failure;
        // The bank signs the whole package: a signature over some of its elements leaves the rest open
        // to anyone who adds to it.
        if (!verified.WholeDocument)
            return QStringLiteral("Verification of XML data failed: the signature does not cover the whole package.");
    }
    try {
        // Reached only after the requested decryption, unzipping and signature check have
        // succeeded, so content that failed one of them is not stored.
        const QString path = QlSessionTempFilePath(QStringLiteral("B2B"), ChildText(reply.Result, "PackageName"),
                                                   TQlSession::Instance().SessionId());
        QFile f(path);
        // A new file of the user's only: a received package never replaces another one.
        if (!CreatePrivateFileNew(path) || !f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size()) {
            f.remove();
            throw EQlFailure(QStringLiteral("The package cannot be written to \"%1\".").arg(path));
        }
        // Set last, so a failure leaves the caller with an empty name.
        fileName = path;
    } catch (const Exception &e) {
        // Failing to store the package is raised, unlike the decryption, unzipping and signature
        // failures above, which are returned as text.
        throw EQlFailure(QStringLiteral("Napaka (get): ") + e.Message());
    }
    return QString();
}

QString QlRendalB2BConfirmPkg(const QString &wsUrl, const QString &uniqueId, const QString &userCertThumbprint)
{
    // Needed only for StartB2B's signature: confirming carries no content, so the flags are not
    // read and the subject area is not asked for.
    TB2BFlags flags;
    TB2BBinding binding;
    QString failure;
    if (!StartB2B(binding, flags, failure, wsUrl, userCertThumbprint, false, QString()))
        return failure;
    // The id is the one that QlRendalB2BGetPkg returned in uniqueId, not the sender's own id given
    // to QlRendalB2BSendPkg.
    const TB2BReply reply = CallOrRaise(binding, QStringLiteral("ConfirmPackage"),
                                        {{QStringLiteral("RendalPackageId"), uniqueId, {}}}, QStringLiteral("Napaka (cnf): "));
    if (!reply.Result)
        return QStringLiteral("Paketa ni bilo moč potrditi.");
    const TB2BStatus status = StatusOf(reply.Result);
    if (!status.Ok())
        return QStringLiteral("Napaka: ") + status.Text();
    return QString();
}
