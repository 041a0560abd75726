#pragma once

#include <QString>

class QUrl;
class QWebEngineProfile;

// window.external of the embedded browsers. A page's script calls it synchronously: each method is a
// synchronous request to the private scheme below, which the main thread answers while the page's
// renderer waits. The host part names the endpoint (the browser) that answers.
inline constexpr char kExternalScheme[] = "dvexternal";

class IWebExternalEndpoint
{
public:
    virtual ~IWebExternalEndpoint();
    // Answers one call of the page's script. initiator is the calling document's origin as the engine
    // gives it ("https://host:port", "file://"). An exception fails the call: the script sees an error.
    virtual QString ExternalRequest(const QString &method, const QString &argument, const QUrl &initiator) = 0;
};

// An endpoint gets a name for the life of its browser; a request to a name no longer registered fails.
QString RegisterExternalEndpoint(IWebExternalEndpoint *endpoint);
void UnregisterExternalEndpoint(const QString &name);

// The script (main world, at document creation, for every page) that gives window.external with the
// methods named to a document of one of the origins ("https://host:port") or a file inside one of the
// folders (canonical paths), and to no other. Each method sends its one text argument to the endpoint
// and returns the answer as text.
QString ExternalObjectScript(const QString &endpointName, const QStringList &methods, const QStringList &origins,
                             const QStringList &folders);

void InstallExternalSchemeHandler(QWebEngineProfile *profile);

// Makes the private scheme known to the engine, once; only before the engine's first object, later calls
// change nothing. A library in the process can call it before it starts its own engine objects.
void RegisterExternalScheme();

// The origin of a URL in the engine's serialised form: "scheme://host[:port]", "file://" for files.
QString SerialisedOrigin(const QUrl &url);
