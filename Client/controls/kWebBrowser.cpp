/*
 * Gives pages in this browser a window.external object through an injected script, and answers the
 * calls that the script sends back. Each main-frame navigation passes through the page class,
 * which refreshes the script and the file-access setting before the load. Calls arrive in
 * ExternalRequest, which tests the shown page again, so the script's own checks are not the only
 * ones. The constructor registers the endpoint before the first script is built, because the
 * script carries the endpoint's name.
 */
#include "Client/controls/kWebBrowser.h"

#include "Client/helpers/kProjectFolders.h"
#include "Platform/rtl/Exception.h"
#include "Platform/web/WebEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStatusTipEvent>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace {

const QString kExternalScriptName = QStringLiteral("window.external");

} // namespace

// Brings the window.external script up to date before each main-frame navigation.
class TkWebBrowserPage : public QWebEnginePage
{
public:
    TkWebBrowserPage(TkWebBrowser *browser) : QWebEnginePage(WebProfile(), browser), browser(browser) {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (isMainFrame) {
            // The trust lists are public and may have changed since the last load, so the script
            // is brought in line before the new document is created.
            browser->UpdateExternalScript();
            // A file of the client reaches the bridge's scheme only with this; other files never get it.
            settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls,
                                     url.isLocalFile() && browser->IsTrustedUrl(url));
        }
        return true;
    }

private:
    TkWebBrowser *browser;
};

TkWebBrowser::TkWebBrowser(QWidget *parent) : QWebEngineView(parent)
{
    try {
        TrustedFolders << GetLocalAppDataFolder();
    } catch (const Exception &) {
        // A system that names no data folder leaves only the temporary folder trusted.
    }
    TrustedFolders << TempFolderPath(QString(), 0, true, true, true);
    endpointName = RegisterExternalEndpoint(this);
    // The page must be set before UpdateExternalScript, which works on the current page's script
    // collection.
    setPage(new TkWebBrowserPage(this));
    UpdateExternalScript();
}

TkWebBrowser::~TkWebBrowser()
{
    UnregisterExternalEndpoint(endpointName);
    // The page goes before the view, while the profile it uses still stands.
    delete page();
}

bool TkWebBrowser::IsTrustedUrl(const QUrl &url) const
{
    if (url.isLocalFile()) {
        // The canonical path resolves links and "..", so a path that leaves a trusted folder
        // through them does not count as inside it. It is empty for a file that does not exist,
        // which is then refused.
        const QString file = QFileInfo(url.toLocalFile()).canonicalFilePath();
        if (file.isEmpty())
            return false;
        for (const QString &folder : TrustedFolders) {
            const QString root = QFileInfo(folder).canonicalFilePath();
            // The added slash keeps out folders that merely share a beginning: with the root
            // /data/app, /data/app/x.html matches and /data/app2/x.html does not.
            if (!root.isEmpty() && file.startsWith(root + QLatin1Char('/')))
                return true;
        }
        return false;
    }
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return false;
    const QString origin = SerialisedOrigin(url);
    for (const QString &trusted : TrustedOrigins)
        if (SerialisedOrigin(QUrl(trusted)) == origin)
            return true;
    return false;
}

void TkWebBrowser::UpdateExternalScript()
{
    QStringList origins, folders;
    for (const QString &o : TrustedOrigins)
        origins << SerialisedOrigin(QUrl(o));
    // A folder that does not exist yet is left out; a later navigation picks it up once it exists.
    for (const QString &f : TrustedFolders)
        if (const QString canonical = QFileInfo(f).canonicalFilePath(); !canonical.isEmpty())
            folders << canonical;
    const QString source = ExternalObjectScript(
            endpointName, {QStringLiteral("ExternalCall"), QStringLiteral("ShowURL"), QStringLiteral("HideURL")},
            origins, folders);
    QWebEngineScriptCollection &scripts = page()->scripts();
    const QList<QWebEngineScript> old = scripts.find(kExternalScriptName);
    // Only a single, identical script is kept as it is. Otherwise all scripts of this name are
    // removed before the insert, so that just one remains.
    if (old.size() == 1 && old.first().sourceCode() == source)
        return;
    for (const QWebEngineScript &s : old)
        scripts.remove(s);
    QWebEngineScript script;
    script.setName(kExternalScriptName);
    // At document creation the object is there before the page's own scripts run. It has to be in
    // the main world, since those scripts cannot see objects of an isolated one.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(source);
    scripts.insert(script);
}

QString TkWebBrowser::ExternalRequest(const QString &method, const QString &argument, const QUrl &initiator)
{
    // The page shown now must be trusted and must be the one calling.
    const QUrl shown = page()->url();
    if (!IsTrustedUrl(shown) || SerialisedOrigin(initiator) != SerialisedOrigin(shown))
        throw Exception(QStringLiteral("window.external is not available to %1").arg(initiator.toString()));
    if (method == QLatin1String("ExternalCall")) {
        QString returnValue;
        if (FOnExternalCall)
            FOnExternalCall(argument, returnValue);
        return returnValue;
    }
    if (method == QLatin1String("ShowURL") || method == QLatin1String("HideURL")) {
        // An empty hint: a status bar that shows hints automatically goes blank.
        QStatusTipEvent tip{QString()};
        QCoreApplication::sendEvent(this, &tip);
        return QString();
    }
    throw Exception(QStringLiteral("window.external has no method %1").arg(method));
}
