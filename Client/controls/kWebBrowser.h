#pragma once

#include "Platform/web/WebExternal.h"

#include <QStringList>
#include <QWebEngineView>

#include <functional>

// The automation interface that pages reach as window.external, with its identity and dispatch ids:
// pages written for the system call these three methods by these names.
inline constexpr char kIID_IMyWBExternal[] = "{4F995D09-CF9E-4042-993E-C71A8AED661E}";
inline constexpr char kLIBID_Dalvenor[] = "{517F7078-5E73-4E5A-B8A2-8F0FF14EF21B}";
inline constexpr int kDalvenorLibMajor = 1;
inline constexpr int kDalvenorLibMinor = 0;
enum TMyWBExternalDispId {
    DISPID_ExternalCall = 201, // ExternalCall(ProgID: string in) → string
    DISPID_ShowURL = 202,      // ShowURL(ProgID: string in)
    DISPID_HideURL = 203,      // HideURL()
};

// Answers a page's ExternalCall: reads Value, sets ReturnValue (which starts empty).
using TOnExternalCall = std::function<void(const QString &Value, QString &ReturnValue)>;

// A browser whose trusted pages get window.external: ExternalCall returns, synchronously, the text of
// FOnExternalCall (empty without a handler; a handler's exception reaches the script as an error);
// ShowURL and HideURL clear the hint that a status bar with automatic hints shows. Trusted are the pages
// of the origins in TrustedOrigins (the application server) and files inside TrustedFolders (the
// client's own folders); no other page has the bridge, and a call from one is refused.
class TkWebBrowser : public QWebEngineView, private IWebExternalEndpoint
{
    Q_OBJECT
public:
    explicit TkWebBrowser(QWidget *parent = nullptr);
    ~TkWebBrowser() override;

    TOnExternalCall FOnExternalCall;

    // Origins as "https://host:port"; folders as paths. The folders start with the user's data folder
    // and the client's temporary folder.
    QStringList TrustedOrigins;
    QStringList TrustedFolders;
    bool IsTrustedUrl(const QUrl &url) const;
    // The host name of this browser's calls in the bridge's scheme.
    const QString &EndpointName() const { return endpointName; }

private:
    friend class TkWebBrowserPage;
    QString ExternalRequest(const QString &method, const QString &argument, const QUrl &initiator) override;
    // The page's window.external script, for the trusted origins and folders as they are now.
    void UpdateExternalScript();

    QString endpointName;
};
