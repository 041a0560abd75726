/*
 * Embeds Chromium pages in a program through Qt WebEngine and lets them and the host call each
 * other. A numbered instance holds a window, view and page; a page event goes from the web channel
 * or a synchronous request on the private scheme into one queue, a single browser thread calls the
 * host's callback, and the answer is posted back to the window thread, where the instance is
 * looked up again by its number. The page library is offered by origin, and that list changes once
 * a session exists. The shared state has no lock and belongs to the window thread. QlInitChromium
 * has to run before an instance is made, and QlShutdownChromium takes everything down in a fixed
 * order.
 */
#include "Quellith/QlChromium.h"

#include "Platform/rtl/ScopeGuard.h"
#include "Quellith/QlCom.h"
#include "Quellith/QlLog.h"
#include "Quellith/QlNetDataSet.h"
#include "Quellith/QlPageModules.h"
#include "Quellith/QlPageNetClient.h"
#include "Quellith/QlServerCalls.h"
#include "Quellith/QlSession.h"
#include "Platform/ui/DialogService.h"
#include "Platform/web/WebExternal.h"
#include "Quellith/include/QuellithVariant.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPageLayout>
#include <QPageSize>
#include <QSslCertificate>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineDownloadRequest>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>
#include <QUrlQuery>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <QXmlStreamReader>
#include <QRegularExpression>
#include <QStandardPaths>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// One budget for a whole ExecuteSync call: a page that takes 4 seconds to load leaves its script
// 6.
constexpr int kExecuteSyncTimeoutMs = 10000;

// What every page gets before its own scripts run: the channel's objects, and dvPage.event(id, data),
// which raises a page event and resolves with the answer's {tag, data} (rejects when the tag is "Error").
// netClient's page requests are events of the same names.
const char kPageBridgeScript[] = R"JS(
(function () {
  if (window.dvPage) return;
  var pending = {}, next = 1, channel = null, waiting = [];
  window.__dvAnswer = function (id, tag, data) {
    var p = pending[id];
    if (!p) return;
    delete pending[id];
    if (tag === 'Error') p.reject(new Error(data)); else p.resolve({ tag: tag, data: data });
  };
  function send(id, data) {
    return new Promise(function (resolve, reject) {
      var n = next++;
      pending[n] = { resolve: resolve, reject: reject };
      var go = function () { channel.objects.callbackObj.EventCallback(String(id), data == null ? '' : String(data), n); };
      if (channel) go(); else waiting.push(go);
    });
  }
  function answerData(id) { return function (d) { return send(id, d).then(function (a) { return a.data; }); }; }
  window.dvPage = { event: send };
  var calls = [];
  function call(module, member, args) {
    return new Promise(function (resolve, reject) {
      var go = function () {
        channel.objects.dvModules.Call(module, member, args, function (r) {
          if (r && r.error !== undefined) reject(new Error(r.error)); else resolve(r ? r.ok : undefined);
        });
      };
      if (channel) go(); else calls.push(go);
    });
  }
  function module(name, members) {
    var m = {};
    members.forEach(function (member) {
      m[member] = function () { return call(name, member, Array.prototype.slice.call(arguments)); };
    });
    return m;
  }
  function library(member) { return function () { return call('netClient', member, Array.prototype.slice.call(arguments)); }; }
  var modules = {
    pathModule: ['Combine', 'GetFileName', 'GetExtension', 'GetFileNameWithoutExtension', 'GetFullPath',
                 'GetDirectoryName', 'GetTempFileName', 'GetTempFileName2'],
    cryptographyModule: ['GetCurrentCertificateThumbprint', 'GetNewGuid', 'SignXml'],
    directoryModule: ['Create', 'Delete', 'Exists', 'GetDirectories', 'GetFiles', 'Move', 'SelectDir',
                      'GetCurrentClientDir', 'GetCurrentDir'],
    fileModule: ['SelectSaveFile', 'SelectOpenFile', 'SelectOpenFiles', 'WriteAllText', 'WriteAllBytes',
                 'AppendAllText', 'ReadAllText', 'ReadAllBytes', 'CalculateHash', 'Delete', 'Move', 'Copy',
                 'Exists', 'Execute'],
    serialPortModule: ['Open', 'Write', 'StartReadSerialPort', 'SetReturnDataType', 'SetLogEventHandler',
                       'Close', 'CloseAll'],
    registryModule: ['GetFromCurrentUser', 'SetToCurrentUser'],
    scanModule: ['GetPDFAsBase64String'],
    utilsModule: ['GetHashFromString', 'GetHashFromBinary'],
    signotecSignaturePadModule: ['CheckConnection', 'OpenSignatureTab', 'LoadPdf', 'ClearDisplay',
                                 'StartSignatureCapture', 'StopSignatureCapture', 'CloseSignatureTab',
                                 'SetStandbyImage', 'SetStandbyImageBase64', 'SetStandbyImagePath',
                                 'SetCaptureImagePath'],
    posTerminalModule: ['OpenConnection', 'SendAsciiRequest', 'CloseConnection']
  };
  function offerLibrary() {
    Object.keys(modules).forEach(function (name) { window[name] = module(name, modules[name]); });
    window.netClient = {
    CloseWindow: answerData('CloseWindow'),
    SetModalResult: function (r) { return send('SetModalResult', String(r)).then(function () {}); },
    SetTabCaption: answerData('SetTabCaption'),
    GetTabCaption: function () { return answerData('GetTabCaption')(''); },
    ShowWindow: answerData('ShowWindow'),
    SetWindowSize: function (w, h) { return answerData('SetWindowSize')(w + ';' + h); },
    SetWindowPosition: function (t, l, w, h) { return answerData('SetWindowPosition')(t + ';' + l + ';' + w + ';' + h); },
    SetParentHeight: function (h) { return answerData('SetParentHeight')(String(h)); },
    RefreshParentForm: function () { return answerData('RefreshParentForm')(''); },
    ExecuteObjectActivity: answerData('ExecuteObjectActivity'),
    OpenFullScreenWindow: function () { return answerData('OpenExternalWindow')(''); },
    CloseFullScreenWindow: function () { return answerData('CloseExternalWindow')(''); },
    SetFocus: function () { return answerData('SetFocus')(''); },
    GetSystemVariable: answerData('GetSystemVariable'),
    GetDatabaseType: function () { return answerData('GetDatabaseType')(''); },
    DoRelogin: function () { return answerData('DoRelogin')('').then(function (d) { return d === '1'; }); },
    IsViewSpecEnabled: function () { return answerData('GetExternalEnabled')('').then(function (d) { return d === '-1'; }); },
    GetIsCollectionValue: function () { return answerData('GetIsCollectionValue')('').then(function (d) { return parseInt(d, 10) || 0; }); },
    GetIsCollectionValueSilent: function () { return answerData('GetIsCollectionValue')('silent').then(function (d) { return parseInt(d, 10) || 0; }); }
    };
    var printing = {}, nextPrint = 1;
    window.__dvPrinted = function (token, ok, message) {
      var p = printing[token];
      if (!p) return;
      delete printing[token];
      if (ok) p.resolve(); else p.reject(new Error(message));
    };
    window.netClient.PrintToPdf = function (file, settings) {
      return new Promise(function (resolve, reject) {
        var token = nextPrint++;
        printing[token] = { resolve: resolve, reject: reject };
        call('netClient', 'PrintToPdf', [file, settings == null ? '' : String(settings), token])
            .catch(function (e) { delete printing[token]; reject(e); });
      });
    };
    ['SendRequest', 'AttachElectronicSignature', 'AttachElectronicSignature2', 'GetUserCertificates',
     'IsCurrentCertificateThumbprint', 'StartSignatureCapture', 'StopSignatureCapture', 'StopSignatureCapture2',
     'StopSignatureCaptureAndAttachToDoc', 'StopSignatureCaptureAndAttachToDocWithPlaceholder',
     'StopSignatureCaptureAndAttachToDocWithPlaceholder2', 'AttachManualSignatureToPdfWithPosition',
     'AttachManualSignatureToPdfWithPlaceholder', 'AttachSignatureTest', 'IsStepOverPadConnected'
    ].forEach(function (m) { window.netClient[m] = library(m); });
  }
  // Only a page of the session server's origin gets the library: the host's check answers on the
  // channel, and until then nothing is offered. The host checks every call again.
  if (window.__dvServed) offerLibrary();
  new QWebChannel(qt.webChannelTransport, function (ch) {
    channel = ch;
    window.localDataSet = ch.objects.localDataSet;
    window.parentLocalDataSet = ch.objects.parentLocalDataSet;
    window.paramDataSet = ch.objects.paramDataSet;
    var ready = function () {
      waiting.forEach(function (go) { go(); });
      waiting = [];
      calls.forEach(function (go) { go(); });
      calls = [];
      window.dispatchEvent(new Event('dvready'));
    };
    ch.objects.dvModules.Served(function (served) {
      if (served && !window.netClient) offerLibrary();
      ready();
    });
  });
})();
)JS";

// window.callbackObj of one instance's pages, there before the page's own scripts: EventCallback(id, data)
// raises a page event and returns the answer's {tag, data} (throws when the tag is "Error"). The page
// waits: a synchronous request to the private scheme, whose host is the instance's secret.
QString CallbackObjectScript(const QString &secret)
{
    // The first placeholder becomes the scheme and the second the secret host. The last argument
    // of open, false, makes the request block the page's script until the job is answered. The
    // growing n keeps two calls with the same event and data from having the same address. The
    // property is fixed, so page scripts cannot replace it.
    return QStringLiteral(R"JS(
(function () {
  if (window.callbackObj) return;
  var seq = 0;
  var obj = {
    EventCallback: function (eventId, data) {
      var x = new XMLHttpRequest();
      x.open('GET', '%1://%2/EventCallback?n=' + (++seq) + '&id=' + encodeURIComponent(String(eventId)) +
             '&data=' + encodeURIComponent(data == null ? '' : String(data)), false);
      x.send();
      if (x.status !== 200) throw new Error('callbackObj.EventCallback failed');
      var a = JSON.parse(x.responseText);
      if (a.tag === 'Error') throw new Error(a.data);
      return { tag: a.tag, data: a.data };
    }
  };
  Object.defineProperty(window, 'callbackObj', { value: obj, writable: false, configurable: false });
})();
)JS")
        .arg(QLatin1String(kExternalScheme), secret);
}

// An origin as a page's script reads it (location.origin): the port only when not the scheme's own.
QString JsOrigin(const QUrl &u)
{
    // Addresses without a host, such as about:blank or a data address, have no origin here and
    // come back empty.
    if (u.host().isEmpty())
        return QString();
    const int defaultPort = u.scheme() == QLatin1String("https") ? 443 : 80;
    const int port = u.port(defaultPort);
    return u.scheme().toLower() + QStringLiteral("://") + u.host().toLower() +
           (port == defaultPort ? QString() : QStringLiteral(":%1").arg(port));
}

// The origins whose pages get the library: the session server's; before a session, those the host
// itself sent its instances to.
QStringList TrustedOrigins();

QString ChannelScript()
{
    // Qt's own channel script has to come first, because the bridge constructs a QWebChannel as
    // soon as it runs.
    QFile f(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!f.open(QIODevice::ReadOnly))
        throw EQlFailure(QStringLiteral("The page bridge's channel script is missing."));
    // A compact JSON array is also a valid script literal, so indexOf can run on it directly. The
    // list is fixed when this text is built, which is why UpdateBridge builds it anew when the
    // origins change.
    const QByteArray origins = QJsonDocument::fromVariant(TrustedOrigins()).toJson(QJsonDocument::Compact);
    // The substitution applies to the middle piece alone, so percent signs in the two scripts
    // around it stay as they are. The __dvServed flag must be set before the bridge, which reads
    // it at once.
    return QString::fromUtf8(f.readAll()) + QStringLiteral("\nwindow.__dvServed = %1.indexOf(location.origin) >= 0;\n")
                                                    .arg(QString::fromUtf8(origins)) +
           QString::fromUtf8(kPageBridgeScript);
}

// Compares whole origins, so scheme, host and port must match; the path plays no part.
bool IsTrustedUrl(const QUrl &url)
{
    const QString origin = JsOrigin(url);
    // The test for empty is needed: a server address without a host would put an empty origin on
    // the list, and a page without a host would then match it.
    return !origin.isEmpty() && TrustedOrigins().contains(origin);
}

// A header value as it may go on the wire: no line breaks.
bool HeaderSafe(const QByteArray &b) { return !b.contains('\r') && !b.contains('\n') && !b.contains('\0'); }

// Sets the instance's persistent headers on the requests of the trusted origin only.
class TQlHeaderInterceptor final : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    // The decision goes by the address of the request and not of the page, so a picture that a
    // trusted page loads from another host is fetched without these headers.
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        // The headers are copied under the lock and used after it, so SetHeader and ClearHeaders
        // are not held up by the origin check.
        std::map<QByteArray, QByteArray> copy;
        {
            const std::lock_guard<std::mutex> lock(Lock);
            copy = Headers;
        }
        if (copy.empty() || !IsTrustedUrl(info.requestUrl()))
            return;
        for (const auto &[name, value] : copy)
            info.setHttpHeader(name, value);
    }
    // Guards Headers; SetHeader and ClearHeaders of the instance take it as well.
    std::mutex Lock;
    std::map<QByteArray, QByteArray> Headers;
};

// The page of an instance: its console messages go to the debug log.
class TQlWebPage final : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int line,
                                  const QString &source) override
    {
        // The line goes in first and the two texts together in one pass, so a message that itself
        // contains a placeholder such as "%3" is not filled in again.
        TQlLog::Instance().WriteDebug(QStringLiteral("Chromium console message: (line: %1) %2 (source: %3)")
                                              .arg(line)
                                              .arg(message, source));
    }
};

class TQlBrowserInstance;

// One page event waiting for the host on the browser thread.
struct TQlPageEvent
{
    // The number and not a pointer: the instance may be freed while the event waits in the queue
    // or the host works on it.
    int Instance = 0;
    // Copied when the event is raised, so a callback registered later does not apply to events
    // already queued.
    TQlChromiumEvent Callback = nullptr;
    QString EventId, Data;
    // The number under which the page or the waiting request expects its answer; 0 when nobody
    // waits, as for NotifyChange.
    int CallId = 0;
    // The address of the page that raised the event, as it stood when the page raised it.
    QString PageUrl;
    // Whether that page may use the library (the session server's origin).
    bool Trusted = false;
};

// The page address of the event whose host callback runs on this thread (QlGetChromiumEventUrl).
thread_local const QString *tDeliveredEventUrl = nullptr;

// Collects the host's answer: the event id, then the data.
class TQlAnswerSink final : public IQlValueSink
{
public:
    // The first value becomes the tag and the next the data; a third would replace the data. An
    // answer of "GetTabCaption" and then "Orders" reaches the page as tag "GetTabCaption" with
    // data "Orders". Values that are not strings read as empty.
    void Put(const QlValue &v) noexcept override
    {
        try {
            const QString text = v.Type == qlBStr ? QlVariantOf(v).ToString() : QString();
            (count++ == 0 ? tag : data) = text;
        } catch (...) {
            // A value that is no text reads as empty: the page gets an empty answer.
        }
    }
    QString tag, data;
    int count = 0;
};

// The process-wide script lock: a relogin of the pages is one at a time.
std::mutex &ScriptLock()
{
    static std::mutex lock;
    return lock;
}

// The library's browser thread: it calls the host's callbacks one event after the other, so the page's
// window thread never waits for the host.
class TQlBrowserThread
{
public:
    ~TQlBrowserThread()
    {
    // A std::thread destroyed while still joinable ends the program, so the worker must be joined
    // before the members go.
    RunClosingStep([&] { Stop(); });
}

    // Queues an event and returns without waiting. The answer function runs on the browser thread,
    // so it has to post to the window thread before it touches a page.
    void Post(TQlPageEvent event, std::function<void(int callId, QString tag, QString data)> answer)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The worker starts with the first event. After Stop has joined it the thread is no longer
        // joinable, so a later Post clears the stop flag and starts a new one.
        if (!worker.joinable()) {
            stopping = false;
            worker = std::thread([this] { Run(); });
        }
        queue.push_back({std::move(event), std::move(answer)});
        wake.notify_one();
    }

    // Drops the events still queued, without an answer, and waits for the callback that is running
    // now.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            queue.clear();
            wake.notify_one();
        }
        // Joined outside the lock: Run has to take the mutex again to see the stop flag, and
        // holding it here would leave both threads waiting for each other.
        if (worker.joinable())
            worker.join();
    }

private:
    struct Item
    {
        TQlPageEvent Event;
        std::function<void(int, QString, QString)> Answer;
    };

    // Takes one event at a time, so callbacks of different instances never overlap and answers are
    // posted in the order the events were raised.
    void Run()
    {
        for (;;) {
            Item item;
            {
                std::unique_lock<std::mutex> lock(mutex);
                // The condition is tested before sleeping and after waking, so a notification sent
                // while the thread was busy is not lost and a spurious wake does no harm.
                wake.wait(lock, [this] { return stopping || !queue.empty(); });
                if (stopping)
                    return;
                // Moved out so that the mutex is free during the callback; otherwise Post would
                // block the window thread for as long as the host takes.
                item = std::move(queue.front());
                queue.pop_front();
            }
            TQlAnswerSink sink;
            // Made unlocked and taken for a trusted DoRelogin alone. It is released at the end of
            // this pass of the loop, so it also covers the host's login in the callback below.
            std::unique_lock<std::mutex> relogin(ScriptLock(), std::defer_lock);
            if (item.Event.EventId == QLatin1String("DoRelogin") && item.Event.Trusted) {
                // Pages whose session ran out together log in once: a login confirmed within the last
                // second answers them all.
                relogin.lock();
                const QDateTime last = TQlSession::Instance().LastLoginTime();
                // A login 400 ms ago answers the page at once; one 1000 ms ago or older goes to
                // the host again.
                if (last.isValid() && last.msecsTo(QDateTime::currentDateTime()) < 1000) {
                    // The event id stands in as the tag, and "1" is the text that the page's
                    // DoRelogin turns into true.
                    item.Answer(item.Event.CallId, item.Event.EventId, QStringLiteral("1"));
                    continue;
                }
            }
            // A failing event is logged and the page waits for no answer; the thread goes on with the next.
            try {
                // Points into item, which ends with this pass of the loop, so the ways out of the
                // callback below reset it. In between, QlChromiumEventUrl can read it on this
                // thread.
                tDeliveredEventUrl = &item.Event.PageUrl;
                if (item.Event.Callback)
                    item.Event.Callback(item.Event.Instance, QlTextFor(item.Event.EventId), QlTextFor(item.Event.Data),
                                        &sink);
                tDeliveredEventUrl = nullptr;
                // Without a registered callback the sink stays untouched, and the page is still
                // answered, with an empty tag and empty data.
                item.Answer(item.Event.CallId, sink.tag, sink.data);
            } catch (const std::exception &e) {
                tDeliveredEventUrl = nullptr;
                TQlLog::Instance().WriteMessage(TQlLogLevel::Error, item.Event.EventId + QStringLiteral(": ") +
                                                                            QString::fromUtf8(e.what()));
            } catch (...) {
                tDeliveredEventUrl = nullptr;
                TQlLog::Instance().WriteMessage(TQlLogLevel::Error,
                                                item.Event.EventId + QStringLiteral(": unknown failure"));
            }
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Item> queue;
    std::thread worker;
    // Read and written under mutex; set by Stop and cleared by the Post that starts the next
    // worker.
    bool stopping = false;
};

// A data set of the page: the wrapped table, or none (every read then empty).
class TQlPageDataSet final : public QObject
{
    Q_OBJECT

public:
    explicit TQlPageDataSet(TQlBrowserInstance *owner) : owner(owner) {}
    ~TQlPageDataSet() override { Set(nullptr); }

    // Holds one reference on the wrapped table; null lets it go, which is how the destructor
    // releases it.
    void Set(TQlNetDataSet *table)
    {
        // The new reference comes before the old one is released: setting the same table again
        // could otherwise drop its last reference in between.
        if (table)
            static_cast<INetDataSet *>(table)->AddRef();
        if (dataSet)
            static_cast<INetDataSet *>(dataSet)->Release();
        dataSet = table;
    }

    Q_INVOKABLE void First()
    {
        if (dataSet && dataSet->HasRows())
            dataSet->SetCurrentPosition(0);
    }
    // Rows count from 0. With three rows and the position at 2, 2 + 1 is not below 3, so the
    // answer is false and the position stays on the last row.
    Q_INVOKABLE bool Next()
    {
        if (!dataSet || dataSet->Index() + 1 >= dataSet->RecordCount())
            return false;
        dataSet->SetCurrentPosition(dataSet->Index() + 1);
        return true;
    }
    Q_INVOKABLE int RecordCount() const { return dataSet ? dataSet->RecordCount() : 0; }
    Q_INVOKABLE QStringList GetFields() const
    {
        QStringList names;
        if (dataSet)
            for (int i = 0; i < dataSet->ColumnCount(); ++i)
                names << dataSet->ColumnName(i);
        return names;
    }
    // No table, no rows, an unknown column and a null value all give the page the same empty
    // result. Other values arrive as text, whatever the column's type.
    Q_INVOKABLE QVariant GetFieldValue(const QString &fieldName) const
    {
        if (!dataSet || !dataSet->HasRows())
            return QVariant();
        const int column = dataSet->ColumnIndex(fieldName);
        if (column < 0)
            return QVariant();
        const Variant v = dataSet->CurrentValue(column);
        return VarIsNull(v) || VarIsEmpty(v) ? QVariant() : QVariant(v.ToString());
    }
    // A column the table lacks is added as text, and a table without rows gets one: a page fills an
    // empty output table this way.
    Q_INVOKABLE void SetFieldValue(const QString &fieldName, const QString &value);

private:
    // Needed by SetFieldValue, which raises NotifyChange through it.
    TQlBrowserInstance *owner;
    TQlNetDataSet *dataSet = nullptr;
};

// The channel's object behind dvPage.event: the answer comes back through window.__dvAnswer.
class TQlCallbackObject final : public QObject
{
    Q_OBJECT

public:
    explicit TQlCallbackObject(TQlBrowserInstance *owner) : owner(owner) {}
    // Called by the bridge's send. callId is the page's own count, starting at 1, under which it
    // keeps the promise to settle.
    Q_INVOKABLE void EventCallback(const QString &eventId, const QString &data, int callId);

private:
    TQlBrowserInstance *owner;
};

TQlBrowserThread &BrowserThread()
{
    // One thread serves all instances, so a slow callback for one page holds back the events of
    // the others.
    static TQlBrowserThread thread;
    return thread;
}

// One embedded browser with its window, page, channel objects and headers. It is used on the
// window thread; code that may outlive it keeps its number and looks it up again.
class TQlBrowserInstance
{
public:
    TQlBrowserInstance(int id, QWebEngineProfile *profile)
        : Id(id), callbackObject(this), localDataSet(this), parentDataSet(this), paramDataSet(this)
    {
        // Has no parent here, so the instance owns it. The view is its child and the page is the
        // view's, so deleting the window takes both along.
        Window = new QWidget;
        Window->setObjectName(QStringLiteral("ChromiumBrowser"));
        Window->resize(480, 283);
        auto *layout = new QVBoxLayout(Window);
        layout->setContentsMargins(0, 0, 0, 0);
        View = new QWebEngineView(Window);
        auto *page = new TQlWebPage(profile, View);
        View->setPage(page);
        layout->addWidget(View);
        page->setUrlRequestInterceptor(&interceptor);
        // The check reads the page's address when it is run, so a page that moves to another
        // origin is judged by the new one. The second argument reaches the page by number and so
        // may be called after the instance is gone.
        modules = std::make_unique<TQlPageModules>(
                [this] { return View && View->page() && IsTrustedUrl(View->page()->url()); }, PageCall(id));
        modules->NetClient = [this](const QString &member, const QVariantList &args) { return NetClientCall(member, args); };
        channel.registerObject(QStringLiteral("dvModules"), modules.get());
        View->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(View, &QWidget::customContextMenuRequested, Window, [this](const QPoint &at) { ContextMenu(at); });
        QObject::connect(page, &QWebEnginePage::selectClientCertificate, Window,
                         [](QWebEngineClientCertificateSelection selection) { SelectCertificate(selection); });
        // This channel object takes three arguments and answers later through the bridge. It is
        // not the window.callbackObj of the page, which comes from the script added below and
        // blocks.
        channel.registerObject(QStringLiteral("callbackObj"), &callbackObject);
        channel.registerObject(QStringLiteral("localDataSet"), &localDataSet);
        channel.registerObject(QStringLiteral("parentLocalDataSet"), &parentDataSet);
        channel.registerObject(QStringLiteral("paramDataSet"), &paramDataSet);
        // The channel is attached once its objects are registered, so a page finds them all when
        // it connects.
        page->setWebChannel(&channel);
        // Two random 64-bit numbers in hexadecimal, at most 32 digits, which fits in a single host
        // label of an address. Requests on the private scheme find their instance by it.
        Secret = QString::number(QRandomGenerator::system()->generate64(), 16) +
                 QString::number(QRandomGenerator::system()->generate64(), 16);
        QWebEngineScript callback;
        callback.setName(QStringLiteral("dvCallbackObj"));
        callback.setSourceCode(CallbackObjectScript(Secret));
        // Creation of the document and the main world belong together: any later and the page's
        // first scripts would miss the object; in another world they could not see it.
        callback.setInjectionPoint(QWebEngineScript::DocumentCreation);
        callback.setWorldId(QWebEngineScript::MainWorld);
        // Frames inside the page do not get the object or the secret in it.
        callback.setRunsOnSubFrames(false);
        page->scripts().insert(callback);
        // Also covers moves the page makes itself, such as a followed link: scripts sent meanwhile
        // wait for the new document.
        QObject::connect(page, &QWebEnginePage::loadStarted, Window, [this] { Loaded = false; });
        // The success flag is ignored on purpose: a failed load also ends the wait, so queued
        // scripts are not held for ever.
        QObject::connect(page, &QWebEnginePage::loadFinished, Window, [this](bool) { LoadEnded(); });
    }
    // Window is a QPointer, so if a parent widget has already deleted it, data() is null and the
    // delete does nothing.
    ~TQlBrowserInstance()
    {
        // The page goes before the channel and the objects it shows.
        delete Window.data();
    }

    void Navigate(const QString &url)
    {
        TQlLog::Instance().WriteDebug(QStringLiteral("Chromium navigate: ") + url);
        // Cleared here as well as in loadStarted, which may come later: an Execute straight after
        // this call would otherwise run in the old page.
        Loaded = false;
        View->load(QUrl(url));
    }

    // Runs the script without waiting and without a result. Before the load has ended it is
    // queued, and LoadEnded runs the queue in order.
    void Execute(const QString &js)
    {
        if (!Loaded) {
            pendingScripts << js;
            return;
        }
        View->page()->runJavaScript(js);
    }

    // A script function of the page by name ("a.b" reaches into objects), the arguments as JSON values:
    // the name is looked up, never run as code.
    void CallFunction(const QString &function, const QVariantList &args)
    {
        // Wrapped in an array because a JSON document has a list or an object at its top; the
        // script takes element 0 back out.
        const QString name = QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{function}).toJson(QJsonDocument::Compact));
        const QString values = QString::fromUtf8(QJsonDocument::fromVariant(args).toJson(QJsonDocument::Compact));
        // For "a.b" with the arguments 1 and "x" the script walks from window to a and then to b
        // and calls it with [1,"x"]. A missing step or something that is no function ends quietly.
        // Both texts are filled in together, so placeholders inside them are left alone.
        Execute(QStringLiteral("(function(){var f=window;%1[0].split('.').forEach(function(p){f=f==null?f:f[p];});"
                               "if(typeof f==='function')f.apply(null,%2);})();")
                        .arg(name, values));
    }

    void SetHeader(const QByteArray &name, const QByteArray &value)
    {
        const std::lock_guard<std::mutex> lock(interceptor.Lock);
        // A name or value with a line break or a zero byte is dropped without notice; an existing
        // header of the same name is replaced.
        if (HeaderSafe(name) && HeaderSafe(value))
            interceptor.Headers[name] = value;
    }
    void ClearHeaders()
    {
        const std::lock_guard<std::mutex> lock(interceptor.Lock);
        interceptor.Headers.clear();
    }

    // Starts the page's PDF; the page hears of the end through window.__dvPrinted(token, ok, message).
    // The engine writes it while the page goes on: a wait here would hold up the engine's own work.
    void StartPrintToPdf(const QString &file, const QString &settings, int token)
    {
        const QFileInfo info(file);
        // The empty name is tested first, so no folder is created for it.
        if (file.isEmpty() || !QDir().mkpath(info.absolutePath()))
            throw EQlFailure(QStringLiteral("Could not create the folder '%1'.").arg(info.absolutePath()));
        QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                           QPageLayout::Millimeter);
        // Settings that are empty or not valid JSON give an empty object, and the page prints as
        // A4 portrait with 10 mm margins.
        const QJsonObject s = QJsonDocument::fromJson(settings.toUtf8()).object();
        if (!s.isEmpty()) {
            if (s.value(QStringLiteral("landscape")).toBool())
                layout.setOrientation(QPageLayout::Landscape);
            const QJsonObject m = s.value(QStringLiteral("margins")).toObject();
            // A margin that is not given stays at 10 mm: landscape true with margins of left 20
            // alone gives a landscape sheet with 20 on the left and 10 on the other three sides.
            layout.setMargins(QMarginsF(m.value(QStringLiteral("left")).toDouble(10), m.value(QStringLiteral("top")).toDouble(10),
                                        m.value(QStringLiteral("right")).toDouble(10), m.value(QStringLiteral("bottom")).toDouble(10)));
        }
        const QString target = info.absoluteFilePath();
        // Shared because the handler has to disconnect itself, and the connection is known only
        // after connect has returned.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(View->page(), &QWebEnginePage::pdfPrintingFinished, Window,
                                       [this, connection, target, token](const QString &path, bool success) {
                                           // The signal belongs to the page, so with two prints
                                           // running each handler hears both ends; the path tells
                                           // them apart.
                                           if (path != target)
                                               return;
                                           QObject::disconnect(*connection);
                                           // The file has to be there as well, not just the
                                           // engine's word for it.
                                           const bool ok = success && QFileInfo::exists(target);
                                           // Goes through CallFunction, so it waits if a page is
                                           // loading just now. A new document does not know the
                                           // token, and its __dvPrinted ignores it.
                                           CallFunction(QStringLiteral("__dvPrinted"),
                                                        {token, ok, ok ? QString() : QStringLiteral("The page could not be printed to %1.").arg(target)});
                                       });
        View->page()->printToPdf(target, layout);
    }

    // Waits in a nested event loop, so the program goes on handling events meanwhile and may even
    // free this instance. Empty means that the time ran out or the window went, but a script that
    // returns an empty text looks the same.
    QString ExecuteSync(const QString &js)
    {
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        timeout.setTimerType(Qt::PreciseTimer); // a coarse timer may end the wait up to 5% early
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        timeout.start(kExecuteSyncTimeoutMs);
        // Tells after the nested loop whether the instance's window still exists; without it the
        // code below could reach for a view that is gone.
        QPointer<QWidget> alive(Window);
        if (!Loaded) {
            auto c = QObject::connect(View->page(), &QWebEnginePage::loadFinished, &loop, &QEventLoop::quit);
            loop.exec();
            QObject::disconnect(c);
            // The timer is single-shot, so once it has fired it is inactive: that tells a timeout
            // from a finished load, since both just quit the loop.
            if (!alive || !timeout.isActive())
                return QString();
        }
        // Shared with the script's answer, which can arrive after this method has returned.
        auto done = std::make_shared<bool>(false);
        auto result = std::make_shared<QString>();
        View->page()->runJavaScript(js, [done, result, &loop](const QVariant &v) {
            // After a timeout done is already set, so a late answer leaves before it touches loop,
            // which no longer exists. A script's null or undefined comes back as the text "null",
            // which sets it apart from the empty result of a timeout.
            if (*done)
                return;
            *done = true;
            *result = v.isValid() && !v.isNull() ? v.toString() : QStringLiteral("null");
            loop.quit();
        });
        // An answer that came before this point has already called quit, which has no effect on a
        // loop that is not running; entering it then would last until the timeout.
        if (!*done && timeout.isActive())
            loop.exec();
        if (!*done) {
            // A late answer finds nothing to write into.
            *done = true;
            return QString();
        }
        return *result;
    }

    // Passes a page event to the browser thread and returns at once. A callId of 0 means that no
    // answer is wanted.
    void RaiseEvent(const QString &eventId, const QString &data, int callId)
    {
        // Address and trust are taken here on the window thread, because the page may show
        // something else by the time the host hears of the event.
        TQlPageEvent event{Id, Callback, eventId, data, callId,
                           View && View->page() ? View->page()->url().toString(QUrl::FullyEncoded) : QString(),
                           View && View->page() && IsTrustedUrl(View->page()->url())};
        const int id = Id;
        QObject *context = AnswerContext();
        // This function runs on the browser thread, so it takes the number and not this, and posts
        // the real work to the context's thread.
        BrowserThread().Post(event, [id, context](int call, QString tag, QString answer) {
            // Answers still on their way when the engine shuts down go with the context.
            QMetaObject::invokeMethod(context, [id, call, tag, answer] { AnswerPage(id, call, tag, answer); },
                                      Qt::QueuedConnection);
        });
    }

    // A page event the page's script waits for: the host answers on the browser thread like every other
    // event, the waiting request is answered on the window thread. Only the instance's own page of the
    // origin it shows now may raise it.
    void RaiseWaitedEvent(QWebEngineUrlRequestJob *job)
    {
        const QUrl url = job->requestUrl();
        QWebEnginePage *page = View ? View->page() : nullptr;
        // The origin of the page shown now must equal that of the document that made the request.
        // "null" is refused because unrelated pages without a real origin share that text and
        // would compare equal.
        const QString origin = page ? SerialisedOrigin(page->url()) : QString();
        if (!page || job->requestMethod() != "GET" || url.path() != QLatin1String("/EventCallback") ||
            origin.isEmpty() || origin == QLatin1String("null") || SerialisedOrigin(job->initiator()) != origin) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        const QUrlQuery query(url);
        // Counted by the host, apart from the numbers the bridge gives its own events; the two
        // kinds of answer take different ways back.
        const int call = ++nextWaited;
        // Stored before the event is posted. The engine owns the job and may delete it at any
        // time, which turns the stored pointer null.
        waitingJobs[call] = job;
        // Full decoding undoes the page's encodeURIComponent: "data=640%3B480" reaches the host as
        // "640;480".
        TQlPageEvent event{Id, Callback, query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded),
                           query.queryItemValue(QStringLiteral("data"), QUrl::FullyDecoded), call,
                           page->url().toString(QUrl::FullyEncoded), IsTrustedUrl(page->url())};
        const int id = Id;
        QObject *context = AnswerContext();
        BrowserThread().Post(event, [id, context](int callId, QString tag, QString answer) {
            QMetaObject::invokeMethod(context, [id, callId, tag, answer] { AnswerWaiting(id, callId, tag, answer); },
                                      Qt::QueuedConnection);
        });
    }
    static void AnswerWaiting(int id, int callId, const QString &tag, const QString &data);
    static TQlBrowserInstance *BySecret(const QString &secret);
    QString Secret;

    static void AnswerPage(int id, int callId, const QString &tag, const QString &data);
    static QObject *AnswerContext();
    static TQlPageCall PageCall(int id);
    static void SelectCertificate(QWebEngineClientCertificateSelection selection);
    void ContextMenu(const QPoint &at);
    QVariant NetClientCall(const QString &member, const QVariantList &args);

    // The key in the state's map, and what callbacks keep in place of a pointer.
    const int Id;
    QPointer<QWidget> Window;
    QWebEngineView *View = nullptr;
    // Null until QlChromiumRegisterEvent; events raised before that get an empty answer.
    TQlChromiumEvent Callback = nullptr;
    // False until the first load ends, so scripts sent to a browser that has not navigated yet are
    // queued too.
    bool Loaded = false;
    TQlPageDataSet &LocalDataSet() { return localDataSet; }
    TQlPageDataSet &ParentDataSet() { return parentDataSet; }
    TQlPageDataSet &ParamDataSet() { return paramDataSet; }

private:
    void LoadEnded()
    {
        Loaded = true;
        View->page()->setZoomFactor(1.0);
        // The queue is copied and emptied before the scripts run, so none is run again by the next
        // load.
        const QStringList scripts = pendingScripts;
        pendingScripts.clear();
        for (const QString &js : scripts)
            View->page()->runJavaScript(js);
    }

    // Members declared after the channel are destroyed before it. The page that uses them is gone
    // by then, because the destructor deletes the window first.
    QWebChannel channel;
    TQlHeaderInterceptor interceptor;
    std::unique_ptr<TQlPageModules> modules;
    // Kept with the instance and passed to each netClient call that QlPageNetClientCall handles,
    // so successive calls of a page work on the same object.
    TQlPageSigning signing;
    TQlCallbackObject callbackObject;
    TQlPageDataSet localDataSet, parentDataSet, paramDataSet;
    QStringList pendingScripts;
    // The page's requests waiting for the host's answer, by their call number; a page that goes takes
    // its requests with it.
    std::map<int, QPointer<QWebEngineUrlRequestJob>> waitingJobs;
    int nextWaited = 0;
};

// The waiting page events of every instance's pages.
class TQlCallbackSchemeHandler final : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        // The host part of the address is the instance's secret, so a request with an unknown one
        // is refused here before its contents are looked at.
        TQlBrowserInstance *b = TQlBrowserInstance::BySecret(job->requestUrl().host());
        if (!b) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        b->RaiseWaitedEvent(job);
    }
};

struct TQlChromiumState
{
    // Set last but for the cookies in QlInitChromium and cleared by QlShutdownChromium, after
    // which the browser can be started again.
    bool Initialised = false;
    // Lives on the window thread; the browser thread's answers are posted to it.
    QObject *Context = nullptr;
    QWebEngineProfile *Profile = nullptr;
    // The session's cookies that came before the browser was started.
    QList<QPair<QNetworkCookie, QUrl>> PendingCookies;
    // Owns the instances; erasing an entry deletes its window and page.
    std::map<int, std::unique_ptr<TQlBrowserInstance>> Instances;
    // Not reset at shutdown, so a number the host still holds from before does not reach a new
    // instance.
    int NextId = 1;
    // Where the host sent its instances (the pages' trust before a session).
    QStringList HostOrigins;
};

TQlChromiumState &State()
{
    static TQlChromiumState state;
    return state;
}

// Has no lock of its own, so it belongs on the window thread; the browser thread's answers are
// posted there before they call it.
TQlBrowserInstance *Find(int instance)
{
    auto &map = State().Instances;
    const auto it = map.find(instance);
    return it == map.end() ? nullptr : it->second.get();
}

// Members on an unknown instance are ignored.
TQlBrowserInstance *Instance(int instance) { return Find(instance); }

QObject *TQlBrowserInstance::AnswerContext() { return State().Context; }

// Worked out anew at each call. Once the session names a server, that origin is the whole list and
// the ones the host navigated to no longer count.
QStringList TrustedOrigins()
{
    const QString server = TQlSession::Instance().ServerUrl();
    if (!server.isEmpty())
        return {JsOrigin(QUrl(server))};
    return State().HostOrigins;
}

// The bridge script of new documents, with the origins trusted now.
void UpdateBridge()
{
    TQlChromiumState &s = State();
    // Before the browser is started there is nothing to update; QlInitChromium calls this again
    // when the profile exists.
    if (!s.Profile)
        return;
    QWebEngineScriptCollection *scripts = s.Profile->scripts();
    // Inserting does not replace a script of the same name, so the old ones are removed first;
    // otherwise new documents would run both.
    for (const QWebEngineScript &old : scripts->find(QStringLiteral("dvPageBridge")))
        scripts->remove(old);
    QWebEngineScript bridge;
    bridge.setName(QStringLiteral("dvPageBridge"));
    bridge.setSourceCode(ChannelScript());
    bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bridge.setWorldId(QWebEngineScript::MainWorld);
    bridge.setRunsOnSubFrames(false);
    // Documents already open keep the flag they started with. They can still get the library
    // through the Served answer on the channel.
    scripts->insert(bridge);
}

// Must run before the navigation it is meant for: the bridge is put in when the document is
// created, with the origins known at that moment.
void TrustHostUrl(const QString &url)
{
    const QString origin = JsOrigin(QUrl(url));
    TQlChromiumState &s = State();
    if (origin.isEmpty() || s.HostOrigins.contains(origin))
        return;
    s.HostOrigins << origin;
    UpdateBridge();
}

// Gives a function that may be called on another thread. Before the start and after the shutdown
// there is no context and it does nothing; an instance freed in between is skipped.
TQlPageCall TQlBrowserInstance::PageCall(int id)
{
    return [id](const QString &function, const QVariantList &args) {
        QObject *context = AnswerContext();
        if (!context)
            return;
        QMetaObject::invokeMethod(context, [id, function, args] {
            if (TQlBrowserInstance *b = Find(id))
                b->CallFunction(function, args);
        }, Qt::QueuedConnection);
    };
}

void TQlBrowserInstance::SelectCertificate(QWebEngineClientCertificateSelection selection)
{
    // Only the session's own certificate, and only to the session server.
    const QString thumbprint = TQlSession::Instance().ClientCertificateThumbprint();
    // Without a thumbprint, or for another server, the connection goes on with no certificate
    // instead of asking the user.
    if (thumbprint.isEmpty() || !IsTrustedUrl(selection.host())) {
        selection.selectNone();
        return;
    }
    // Matches on the SHA-1 digest as upper-case hexadecimal without separators, so the session's
    // thumbprint has to have the same form.
    for (const QSslCertificate &c : selection.certificates())
        if (QString::fromLatin1(c.digest(QCryptographicHash::Sha1).toHex().toUpper()) == thumbprint) {
            selection.select(c);
            return;
        }
    selection.selectNone();
}

void TQlBrowserInstance::ContextMenu(const QPoint &at)
{
    QMenu *menu = View->createStandardContextMenu();
    // popup returns at once, so the menu cannot be deleted here; it deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // User level 1 gets the developer tools and Reload; other levels have the page source entry
    // taken out of the standard menu.
    if (TQlSession::Instance().UserLevel() == 1) {
        menu->addSeparator();
        QAction *tools = menu->addAction(QStringLiteral("Show DevTools"));
        QObject::connect(tools, &QAction::triggered, Window, [this] {
            auto *devTools = new QWebEngineView;
            devTools->setAttribute(Qt::WA_DeleteOnClose);
            // The tools are a separate window without a parent, so they are closed, and thereby
            // deleted, along with the browser window.
            QObject::connect(Window, &QObject::destroyed, devTools, &QWidget::close);
            View->page()->setDevToolsPage(devTools->page());
            devTools->resize(900, 600);
            devTools->show();
        });
        QAction *reload = View->pageAction(QWebEnginePage::Reload);
        reload->setText(QStringLiteral("Reload"));
        menu->addAction(reload);
    } else {
        menu->removeAction(View->pageAction(QWebEnginePage::ViewSource));
    }
    menu->popup(View->mapToGlobal(at));
}

// Printing is handled here because it needs the instance's own page; the other members go to
// QlPageNetClientCall.
QVariant TQlBrowserInstance::NetClientCall(const QString &member, const QVariantList &args)
{
    if (member == QLatin1String("PrintToPdf")) {
        // value() gives an empty variant for an argument the page left out, so missing settings
        // read as empty text and a missing token as 0.
        StartPrintToPdf(args.value(0).toString(), args.value(1).toString(), args.value(2).toInt());
        return QVariant();
    }
    bool handled = false;
    const QVariant result = QlPageNetClientCall(member, args, signing, handled);
    if (!handled)
        throw EQlFailure(QStringLiteral("netClient has no member %1.").arg(member));
    return result;
}

void TQlBrowserInstance::AnswerPage(int id, int callId, const QString &tag, const QString &data)
{
    TQlBrowserInstance *b = Find(id);
    // The instance may have been freed while the host worked, and events such as NotifyChange
    // carry 0 because no promise waits for them.
    if (!b || callId <= 0)
        return;
    // The texts are encoded as one-element JSON arrays and lose their brackets, which leaves a
    // quoted and escaped script literal: a"b becomes ["a\"b"] and then "a\"b". The leading test
    // makes this harmless in a document without the bridge.
    const QString js = QStringLiteral("window.__dvAnswer && window.__dvAnswer(%1, %2, %3);")
                               .arg(callId)
                               .arg(QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{tag}).toJson(QJsonDocument::Compact).mid(1).chopped(1)),
                                    QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{data}).toJson(QJsonDocument::Compact).mid(1).chopped(1)));
    b->View->page()->runJavaScript(js);
}

void TQlBrowserInstance::AnswerWaiting(int id, int callId, const QString &tag, const QString &data)
{
    TQlBrowserInstance *b = Find(id);
    if (!b)
        return;
    // Looked up by number, because the job itself may not be used on the browser thread or after
    // its page has gone.
    const auto it = b->waitingJobs.find(callId);
    if (it == b->waitingJobs.end())
        return;
    const QPointer<QWebEngineUrlRequestJob> job = it->second;
    // Taken out before the reply, so a job is answered at most once and entries of vanished jobs
    // do not pile up.
    b->waitingJobs.erase(it);
    if (!job)
        return;
    // Belongs to the job, since the engine reads it after this method has returned; it goes when
    // the job goes.
    auto *body = new QBuffer(job.data());
    body->setData(QJsonDocument(QJsonObject{{QStringLiteral("tag"), tag}, {QStringLiteral("data"), data}}).toJson(QJsonDocument::Compact));
    body->open(QIODevice::ReadOnly);
    job->reply("application/json", body);
}

TQlBrowserInstance *TQlBrowserInstance::BySecret(const QString &secret)
{
    // An address without a host gives an empty secret, which must not select an instance.
    if (secret.isEmpty())
        return nullptr;
    for (const auto &[id, instance] : State().Instances)
        if (instance->Secret.compare(secret, Qt::CaseInsensitive) == 0)
            return instance.get();
    return nullptr;
}

void TQlCallbackObject::EventCallback(const QString &eventId, const QString &data, int callId)
{
    owner->RaiseEvent(eventId, data, callId);
}

void TQlPageDataSet::SetFieldValue(const QString &fieldName, const QString &value)
{
    // Without a table the page's write is ignored, and no change is reported.
    if (!dataSet || fieldName.isEmpty())
        return;
    try {
        int column = dataSet->ColumnIndex(fieldName);
        if (column < 0) {
            dataSet->AddColumn(fieldName, QStringLiteral("System.String"));
            // Looked up again because the new column's place is known only once it has been added.
            column = dataSet->ColumnIndex(fieldName);
        }
        if (!dataSet->HasRows())
            dataSet->AddNewRow();
        const Variant old = dataSet->CurrentValue(column);
        // Writing "5" over "5" changes nothing and raises no NotifyChange. A null field is written
        // even with an empty text, which turns it from null into empty.
        if (!VarIsNull(old) && !VarIsEmpty(old) && old.ToString() == value)
            return;
        dataSet->SetCurrentValue(column, Variant(value));
    } catch (const std::exception &e) {
        // The page's call has no failure path back: the value stays unset and the log says why.
        TQlLog::Instance().WriteDebug(QStringLiteral("Page data set: ") + QString::fromUtf8(e.what()));
        return;
    }
    // Reached only after a real change; 0 because the page does not wait for the host's answer
    // here.
    owner->RaiseEvent(QStringLiteral("NotifyChange"), QString(), 0);
}

// Null passes through as null, which the callers take as leaving the present table in place; a
// data set of another make is refused.
TQlNetDataSet *TableOf(IQlUnknown *unknown)
{
    if (!unknown)
        return nullptr;
    // The page's tables are the library's own: made by CreateNetDataSet.
    auto *table = dynamic_cast<TQlNetDataSet *>(unknown);
    if (!table)
        throw EQlFailure(QStringLiteral("The data set was not made by this library."));
    return table;
}

} // namespace

QStringList QlChromiumSwitches(const QString &file)
{
    // Only switches that tune the engine's look, language, proxy and graphics; none that opens its
    // sandbox, its remote debugging or its security checks.
    static const QStringList allowed = {
            QStringLiteral("disable-gpu"), QStringLiteral("disable-gpu-compositing"),
            QStringLiteral("disable-software-rasterizer"), QStringLiteral("ignore-gpu-blocklist"),
            QStringLiteral("disable-dev-shm-usage"), QStringLiteral("force-device-scale-factor"),
            QStringLiteral("lang"), QStringLiteral("proxy-server"), QStringLiteral("proxy-bypass-list"),
            QStringLiteral("no-proxy-server"), QStringLiteral("disable-features"), QStringLiteral("enable-features"),
            QStringLiteral("log-level"), QStringLiteral("disable-smooth-scrolling"), QStringLiteral("disable-pinch")};
    QFile f(file);
    // A missing file is the normal case and is not logged, unlike one that exists but cannot be
    // read.
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly)) {
        TQlLog::Instance().WriteDebug(QStringLiteral("Chromium parameters: %1 cannot be read").arg(file));
        return {};
    }
    QStringList switches;
    QXmlStreamReader xml(&f);
    while (!xml.atEnd()) {
        // False also stands for the end of an element, so the loop goes on to the end of the file
        // and finds Parameter elements at any depth.
        if (!xml.readNextStartElement())
            continue;
        if (xml.name() != QLatin1String("Parameter"))
            continue;
        const QString name = xml.attributes().value(QStringLiteral("Name")).toString().trimmed();
        QString value = xml.attributes().value(QStringLiteral("Value")).toString().trimmed();
        QString bare = name;
        // Leading dashes are optional in the file: "--lang" and "lang" mean the same switch.
        while (bare.startsWith(QLatin1Char('-')))
            bare.remove(0, 1);
        if (bare.isEmpty())
            continue;
        // The switches are later joined with spaces into one variable, so a blank or quote in a
        // value could be read as the start of another switch.
        const bool spaced = value.contains(QRegularExpression(QStringLiteral("[\\s\"']")));
        if (!allowed.contains(bare) || spaced) {
            TQlLog::Instance().WriteDebug(QStringLiteral("Chromium parameter not taken: ") + name);
            continue;
        }
        // The name "--lang" with the value "de" gives "--lang=de"; "disable-gpu" without a value
        // gives "--disable-gpu".
        switches << QStringLiteral("--") + bare + (value.isEmpty() ? QString() : QLatin1Char('=') + value);
    }
    // A damaged file still yields the switches read before the error.
    if (xml.hasError())
        TQlLog::Instance().WriteDebug(QStringLiteral("Chromium parameters: ") + xml.errorString());
    return switches;
}

// Starts the browser once; further calls return at once, so QlGetChromium can call it each time.
void QlInitChromium()
{
    TQlChromiumState &s = State();
    if (s.Initialised)
        return;
    if (!QlOnGuiThread())
        throw EQlFailure(QStringLiteral("The embedded browser needs the program's window thread."));
    // The engine's folder with its switches, read before the engine starts (later they have no effect).
    const QString engineFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                 QStringLiteral("/Chromium/") + QlGetChromiumVersion();
    QDir().mkpath(engineFolder);
    const QStringList switches = QlChromiumSwitches(engineFolder + QStringLiteral("/parameters.xml"));
    if (!switches.isEmpty()) {
        // Flags already in the environment are kept, and the file's switches are added after them.
        const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags.isEmpty() ? QByteArray() : flags + ' ') + switches.join(QLatin1Char(' ')).toUtf8());
    }
    // The scheme of the pages' waited events, known to the engine before its first object (the program
    // itself may have made it known already).
    RegisterExternalScheme();
    // In memory only: pages leave no disk cache and no persistent cookies behind.
    s.Profile = new QWebEngineProfile(qApp);
    s.Profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    s.Profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    // The handler is a child of the profile and is deleted with it.
    s.Profile->installUrlSchemeHandler(kExternalScheme, new TQlCallbackSchemeHandler(s.Profile));
    // Possible only now, because the bridge is stored in the profile; it has to be there before
    // the first page is made.
    UpdateBridge();
    QObject::connect(s.Profile, &QWebEngineProfile::downloadRequested, s.Profile, [](QWebEngineDownloadRequest *download) {
        // Every download is offered; the user says where it goes.
        TFileDialogRequest r;
        r.FileName = download->suggestedFileName();
        r.InitialDir = download->downloadDirectory();
        QString file;
        // Both a closed dialog and an empty name cancel the download; without accept the engine
        // does not write the file.
        if (!Dialogs().SaveFile(r, file) || file.isEmpty()) {
            download->cancel();
            return;
        }
        download->setDownloadDirectory(QFileInfo(file).absolutePath());
        download->setDownloadFileName(QFileInfo(file).fileName());
        download->accept();
    });
    // Made on the window thread, so answers posted to it run there.
    s.Context = new QObject;
    s.Initialised = true;
    // Cookies of a session opened before the browser are handed over now, ahead of the first
    // navigation.
    for (const auto &[cookie, origin] : s.PendingCookies)
        s.Profile->cookieStore()->setCookie(cookie, origin);
    s.PendingCookies.clear();
}

// May be called from another thread: the work is then posted to the window thread, with its own
// copies of the cookies and the origin.
void QlChromiumSetSessionCookies(const QList<QNetworkCookie> &cookies, const QUrl &origin)
{
    auto apply = [cookies, origin] {
        TQlChromiumState &s = State();
        // A new session can change the server and so the trusted origins, even when there are no
        // cookies to set.
        UpdateBridge();
        for (const QNetworkCookie &c : cookies) {
            if (s.Profile)
                s.Profile->cookieStore()->setCookie(c, origin);
            else
                s.PendingCookies.append({c, origin});
        }
    };
    if (QlOnGuiThread())
        apply();
    else if (qApp)
        QMetaObject::invokeMethod(qApp, apply, Qt::QueuedConnection);
}

// The order counts: first the thread, so nothing more is posted; then the context, which takes
// undelivered answers with it; then the instances, because their pages must be gone before the
// profile they use.
void QlShutdownChromium()
{
    TQlChromiumState &s = State();
    BrowserThread().Stop();
    delete s.Context;
    s.Context = nullptr;
    s.Instances.clear();
    delete s.Profile;
    s.Profile = nullptr;
    s.Initialised = false;
}

// Makes a browser and returns its number. With an empty address it stays without a page, and
// scripts sent to it wait for the first load.
int QlGetChromium(const QString &url)
{
    QlInitChromium();
    TQlChromiumState &s = State();
    const int id = s.NextId++;
    auto instance = std::make_unique<TQlBrowserInstance>(id, s.Profile);
    TQlBrowserInstance *b = instance.get();
    s.Instances.emplace(id, std::move(instance));
    if (!url.isEmpty()) {
        TrustHostUrl(url);
        b->Navigate(url);
    }
    return id;
}

int QlGetChromiumForForm(int ksFormId)
{
    // Asked for before the browser is made, so an exception here leaves no instance behind.
    const QString url = QlGetFormAppPage(ksFormId);
    // Created without an address so that the form's header is in place before the first request
    // goes out.
    const int id = QlGetChromium(QString());
    QlChromiumNavigateForForm(id, ksFormId, url);
    return id;
}

void QlChromiumNavigateForForm(int instance, int ksFormId, const QString &url)
{
    TQlBrowserInstance *b = Instance(instance);
    if (!b)
        return;
    // Headers of the form shown before must not go along with this one's requests; a form without
    // an application id sends none.
    b->ClearHeaders();
    const QString appId = QlFormApplicationId(ksFormId);
    if (!appId.isEmpty())
        b->SetHeader("OverridenIsApplicationId", appId.toUtf8());
    TrustHostUrl(url);
    b->Navigate(url);
}

void QlChromiumCallFunction(int instance, const QString &function, const QVariantList &args)
{
    if (TQlBrowserInstance *b = Instance(instance))
        b->CallFunction(function, args);
}

QString QlGetChromiumVersion() { return QString::fromLatin1(qWebEngineChromiumVersion()); }

// Lasts until the next navigation by the host: QlChromiumNavigate and QlChromiumNavigateForForm
// clear the headers before they load.
void QlChromiumSetPersistentHeader(int instance, const QByteArray &name, const QByteArray &value)
{
    if (TQlBrowserInstance *b = Instance(instance))
        b->SetHeader(name, value);
}

void QlFreeChromium(int instance)
{
    TQlChromiumState &s = State();
    const auto it = s.Instances.find(instance);
    if (it == s.Instances.end())
        return;
    // Events raised while the page is being taken down then no longer reach the host. Those
    // already queued carry their own copy of the callback and may still do so; their answers find
    // no instance.
    it->second->Callback = nullptr;
    s.Instances.erase(it);
}

void QlChromiumNavigate(int instance, const QString &url)
{
    if (TQlBrowserInstance *b = Instance(instance)) {
        b->ClearHeaders();
        TrustHostUrl(url);
        b->Navigate(url);
    }
}

void QlChromiumExecuteJs(int instance, const QString &js)
{
    TQlLog::Instance().WriteDebug(QStringLiteral("Execute: ") + js);
    if (TQlBrowserInstance *b = Instance(instance))
        b->Execute(js);
}

// An unknown instance gives the same empty text as a timeout.
QString QlChromiumExecuteJsSync(int instance, const QString &js)
{
    TQlLog::Instance().WriteDebug(QStringLiteral("ExecuteSync: ") + js);
    TQlBrowserInstance *b = Instance(instance);
    return b ? b->ExecuteSync(js) : QString();
}

// The callback comes as the address of a function in a 64-bit number; 0 turns it off again.
void QlChromiumRegisterEvent(int instance, qint64 callback)
{
    if (TQlBrowserInstance *b = Instance(instance))
        b->Callback = reinterpret_cast<TQlChromiumEvent>(callback);
}

void QlChromiumSetFocus(int instance)
{
    if (TQlBrowserInstance *b = Instance(instance))
        b->View->setFocus();
}

void QlSetChromiumLocalDataSet(int instance, IQlUnknown *dataSet, IQlUnknown *parentDataSet)
{
    TQlBrowserInstance *b = Instance(instance);
    if (!b)
        return;
    // A null data set keeps the table set before, so either of the two can be changed alone.
    if (TQlNetDataSet *t = TableOf(dataSet))
        b->LocalDataSet().Set(t);
    if (TQlNetDataSet *t = TableOf(parentDataSet))
        b->ParentDataSet().Set(t);
}

void QlSetChromiumParamDataSet(int instance, IQlUnknown *dataSet)
{
    TQlBrowserInstance *b = Instance(instance);
    if (!b)
        return;
    if (TQlNetDataSet *t = TableOf(dataSet))
        b->ParamDataSet().Set(t);
}

// Answers true only on the browser thread while a callback is running, because the pointer is kept
// per thread; elsewhere it returns false and leaves url as it was.
bool QlChromiumEventUrl(QlText &url)
{
    if (!tDeliveredEventUrl)
        return false;
    url = QlTextFor(*tDeliveredEventUrl);
    return true;
}

// The instance keeps ownership: freeing it deletes the window, even when the caller has placed it
// inside another.
QWidget *QlChromiumWindow(int instance)
{
    TQlBrowserInstance *b = Find(instance);
    return b ? b->Window.data() : nullptr;
}

#include "QlChromium.moc"
