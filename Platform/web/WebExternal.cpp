/*
 * Lets page scripts call C++ objects through a window.external object. ExternalObjectScript builds
 * the script that defines it; its functions send a synchronous GET whose host is an endpoint's
 * name and whose path is the method. TExternalSchemeHandler looks the host up in the shared
 * Endpoints table, calls ExternalRequest and replies with its text. RegisterExternalScheme has to
 * run before the engine starts, and an endpoint must be registered before requests under its name
 * are answered.
 */
#include "Platform/web/WebExternal.h"

#include "Platform/rtl/Exception.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QHash>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QtDebug>

IWebExternalEndpoint::~IWebExternalEndpoint() = default;

namespace {

QHash<QString, IWebExternalEndpoint *> &Endpoints()
{
    static QHash<QString, IWebExternalEndpoint *> endpoints;
    return endpoints;
}

class TExternalSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const QUrl url = job->requestUrl();
        IWebExternalEndpoint *endpoint = Endpoints().value(url.host());
        // An unknown name, or one already unregistered, is refused here, as is a request method
        // other than GET.
        if (!endpoint || job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        // For /Open?n=1&a=x the method is Open and the argument x; n is not read.
        const QString method = url.path().mid(1);
        const QString argument = QUrlQuery(url).queryItemValue(QStringLiteral("a"), QUrl::FullyDecoded);
        QString answer;
        try {
            answer = endpoint->ExternalRequest(method, argument, job->initiator());
        } catch (const std::exception &e) {
            // The page's script gets the failure as an error; the program carries on.
            qWarning().noquote() << "window.external." + method + ":" << QString::fromUtf8(e.what());
            job->fail(QWebEngineUrlRequestJob::RequestFailed);
            return;
        }
        // The job owns the buffer, so it stays alive while the reply is read and goes with the
        // job.
        auto *body = new QBuffer(job);
        body->setData(answer.toUtf8());
        body->open(QIODevice::ReadOnly);
        job->reply("text/plain;charset=utf-8", body);
    }
};

} // namespace

// Names run b1, b2 and so on and are not reused; they are lower case because QUrl lowers the host
// they are looked up by. The table holds the bare pointer, so the endpoint must be unregistered
// before it is destroyed.
QString RegisterExternalEndpoint(IWebExternalEndpoint *endpoint)
{
    static int next = 0;
    const QString name = QStringLiteral("b%1").arg(++next);
    Endpoints().insert(name, endpoint);
    return name;
}

void UnregisterExternalEndpoint(const QString &name)
{
    Endpoints().remove(name);
}

QString ExternalObjectScript(const QString &endpointName, const QStringList &methods, const QStringList &origins,
                             const QStringList &folders)
{
    // The names go into the script as they are, so they must be valid JavaScript identifiers.
    QString members;
    for (const QString &m : methods)
        members += QStringLiteral("%1: function (v) { return call('%1', v); },\n").arg(m);
    // The closing slash makes the prefix test stop at a folder boundary: /a/b becomes /a/b/ and
    // does not match /a/bc/x.
    QStringList prefixes;
    for (const QString &f : folders)
        prefixes << (f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/'));
    const auto array = [](const QStringList &list) {
        const QByteArray json = QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(json);
    };
    // The sequence number keeps the engine from answering a repeated call from its memory cache.
    return QStringLiteral(R"((function () {
var origins = %4, folders = %5;
var trusted = location.protocol === 'file:'
  ? folders.some(function (f) { return decodeURIComponent(location.pathname).indexOf(f) === 0; })
  : origins.indexOf(location.origin) >= 0;
if (!trusted || (window.external && window.external.dvBridge)) return;
var seq = 0;
function call(method, value) {
  var x = new XMLHttpRequest();
  x.open('GET', '%1://%2/' + method + '?n=' + (++seq) + '&a=' + encodeURIComponent(value === undefined ? '' : String(value)), false);
  x.send();
  if (x.status !== 200) throw new Error('window.external.' + method + ' failed');
  return x.responseText;
}
Object.defineProperty(window, 'external', { value: {
%3dvBridge: true }, writable: false, configurable: true });
})();)")
        .arg(QLatin1String(kExternalScheme), endpointName, members, array(origins), array(prefixes));
}

void RegisterExternalScheme()
{
    // schemeByName gives an empty scheme while the name is unregistered, so a second call changes
    // nothing.
    if (!QWebEngineUrlScheme::schemeByName(kExternalScheme).name().isEmpty())
        return;
    QWebEngineUrlScheme scheme(kExternalScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Answered in process; pages of the server (CORS) and the client's own files (local access) reach it.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                    QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void InstallExternalSchemeHandler(QWebEngineProfile *profile)
{
    profile->installUrlSchemeHandler(kExternalScheme, new TExternalSchemeHandler(profile));
}

QString SerialisedOrigin(const QUrl &url)
{
    if (url.isLocalFile())
        return QStringLiteral("file://");
    QString origin = url.scheme().toLower() + QStringLiteral("://") + url.host().toLower();
    const int port = url.port();
    // A default port is left out, as in a browser's location.origin: https with 443 adds nothing,
    // https with 8443 adds :8443.
    if (port >= 0 && !((url.scheme() == QLatin1String("http") && port == 80) || (url.scheme() == QLatin1String("https") && port == 443)))
        origin += QLatin1Char(':') + QString::number(port);
    return origin;
}
