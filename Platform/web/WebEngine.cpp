/*
 * Sets up process-wide engine state once and hands out one lazily built browser profile;
 * PrepareWebEngine has to register the custom scheme before WebProfile installs its handler.
 */
#include "Platform/web/WebEngine.h"

#include "Platform/web/WebExternal.h"

#include <QCoreApplication>
#include <QWebEngineProfile>

#include <unistd.h>

void PrepareWebEngine()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    RegisterExternalScheme();
}

QWebEngineProfile *WebProfile()
{
    static QWebEngineProfile *profile = nullptr;
    // The application object becomes the parent, so it must exist before the first call, and the
    // profile is destroyed along with it.
    if (!profile) {
        // No storage name: an off-the-record profile, nothing written to disk.
        profile = new QWebEngineProfile(QCoreApplication::instance());
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        InstallExternalSchemeHandler(profile);
    }
    return profile;
}
