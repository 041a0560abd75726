#pragma once

#include "Quellith/include/Quellith.h"

#include <QFrame>
#include <QPointer>
#include <QString>

#include <functional>
#include <mutex>

class QToolButton;
class QWidget;
class TNetClient;

// The panel that hosts one browser instance of the managed library in a form of the client. It keeps the
// library's browser window a child of its inner panel and sized to it, forwards navigation and scripts,
// and handles the instance's page events, which arrive on the library's thread through the one callback
// of every panel (NetClientChromiumEventCallback) and are handled here on the main thread. The panel can
// move its browser into a maximised window of its own and back.
class TChromiumBrowser : public QFrame
{
public:
    using TOnExternalCall = std::function<void(const QString &Value, QString &ReturnValue)>;
    using TOnEventCallback = std::function<void(QObject *Sender, const QString &EventId, const QString &Data,
                                                QString &ReturnDataTag, QString &ReturnData)>;

    // A panel without a browser instance (the library is not asked).
    explicit TChromiumBrowser(QWidget *AOwner = nullptr);
    // A new instance for the address (ksFormId -1) or for the application form id.
    TChromiumBrowser(QWidget *AOwner, TNetClient *NetClient, const QString &Url, int ksFormId);
    // Around an existing instance (the prepared default one).
    TChromiumBrowser(QWidget *AOwner, TNetClient *NetClient, int ChromiumExtHandle);
    ~TChromiumBrowser() override;

    void Navigate(const QString &Url, int IsFormId);
    void Execute(const QString &Js);
    QString ExecuteSync(const QString &Js);
    // The panel's handling of a page event, on the main thread.
    void EventCallback(QString &eventId, QString &data);
    // The same for an event that the page at pageUrl sent: while it is handled, MessageUrl() is that
    // address, so that a page which left the session server's origin loses its rights at once.
    void EventCallback(QString &eventId, QString &data, const QString &pageUrl);
    // The address of the page whose message is being handled, as it stood when the page sent it; outside
    // a page event the address the panel loaded.
    QString MessageUrl() const { return HandlingEvent ? EventPageUrl : LoadedUrl; }
    TNetClient *Client() const { return NetClient; }
    // Gives the instance back to the library; safe to call twice.
    void FreeChromiumBrowser();
    void ResizeBrowser(bool Force);
    // The button's click and the "OpenExternalWindow" event.
    void ChromiumExtEditClick();
    void SetExternalEditButtonSize(int size);

    int ChromiumHandle = 0;
    bool IsFreed = false;
    int ExternalEditButtonSize = 0;
    TOnExternalCall FOnExternalCall;
    TOnEventCallback FOnEventCallback;
    bool ExecutingJsSync = false;
    QString LoadedUrl;
    int LoadedIsFormId = -1;

    QWidget *InnerPanel() const { return panel; }
    QToolButton *EditButton() const { return SB; }
    QWidget *ExternalForm() const { return ExternalFrm.data(); }
    bool IsParentSet() const { return ParentSet; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void SetupControls();
    void Register();
    void WindowPosChanged();
    void SetChParent();
    QWidget *BrowserWindow() const;
    void ExternalFormOnShow();
    void ExternalFormOnClose();
    void ExternalFormOnResize();

    TNetClient *NetClient = nullptr;
    bool HandlingEvent = false;
    QString EventPageUrl;
    QWidget *panel = nullptr;
    bool ParentSet = false;
    QToolButton *SB = nullptr;
    QPointer<QWidget> ExternalFrm;
};

// The one page-event callback of every browser instance; called by the library on its own thread.
void NetClientChromiumEventCallback(int32_t instance, QlText eventId, QlText data, IQlValueSink *answer) noexcept;

// Guards every change and search of the data module's list of panels (its ChromiumBrowserListMutexName
// names it); held only for the list operation, never while an event is handled.
std::mutex &ChromiumBrowserListMutex();

// The main thread's answer is awaited this long; then the event is answered unchanged.
inline constexpr int kChromiumEventWaitMs = 30000;
