/*
 * Hosts one browser window per panel and brings the page events of every instance to the main
 * thread. Panels sit in ksDM's ChromiumBrowserList, where the callback finds the receiver by its
 * ChromiumHandle, so a panel registers only once it has its handle and leaves the list before the
 * instance is given back. An event travels in a shared carrier: the library's thread fills it,
 * queues a step on the main thread and waits for the answer up to a time limit. Layout runs
 * separately: resize, move and show events end in ResizeBrowser, which leaves the browser window
 * alone while an external window holds it.
 */
#include "Client/controls/TChromiumBrowser.h"

#include "Client/session/TksDM.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/kManagedBridge.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Quellith/include/QuellithVariant.h"
#include "Platform/rtl/Exception.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QScreen>
#include <QThread>
#include <QToolButton>

#include <condition_variable>
#include <memory>
#include <mutex>

std::mutex &ChromiumBrowserListMutex()
{
    // A local static is built on first use, and C++ makes that thread-safe, so the library's
    // thread and the main thread may both come here first.
    static std::mutex mutex;
    return mutex;
}

namespace {

void DebugLog(const QString &text)
{
    if (ksDM)
        ksDM->_ClientLog(text);
}

// One event on its way to the main thread and back: alive until both the callback and the main thread's
// step are done.
struct TChromiumEventCarrier
{
    QString returnData;
    QString returnDataTag;
    // A bare pointer that does not keep the panel alive; the queued step looks it up in the list
    // before calling its handler.
    TChromiumBrowser *Sender = nullptr;
    // The sending page's address as the library took it; "" when it could not tell (no rights then).
    QString PageUrl;
    std::mutex Lock;
    std::condition_variable Done;
    // Set and tested under Lock, so the waiting thread cannot miss a step that ended before the
    // wait began.
    bool Finished = false;
};

// Inside a page-event callback, on the library's thread: the address of the page that raised the event
// when it raised it; false when the library cannot tell. The module is only looked at, never loaded.
bool ChromiumEventUrl(TNetClient *client, QString &url)
{
    // Without a client, a loaded module or the exported function, get stays null and url is left
    // as it was.
    TQlModule *module = client ? client->Handle() : nullptr;
    auto get = module ? reinterpret_cast<TQlGetChromiumEventUrl>(module->Symbol(kQlGetChromiumEventUrlName)) : nullptr;
    QlText text{nullptr, 0};
    if (!get || get(&text) != QL_S_OK)
        return false;
    // This QString constructor copies the characters, so the result does not depend on the
    // library's buffer afterwards.
    url = text.Data ? QString(reinterpret_cast<const QChar *>(text.Data), text.Length) : QString();
    return true;
}

// Compares the pointer only and never follows it, so it can be asked about a panel that is already
// destroyed. The mutex is not recursive: the caller must not hold it.
bool Listed(TChromiumBrowser *panel)
{
    std::lock_guard<std::mutex> lock(ChromiumBrowserListMutex());
    return ksDM && ksDM->ChromiumBrowserList.contains(panel);
}

// The external window: its close puts the browser back into the panel.
class TExternalForm : public QWidget
{
public:
    // Qt::Window makes this a top-level window although it has an owner; as the owner's child it
    // is still deleted along with it.
    explicit TExternalForm(QWidget *owner, std::function<void()> onShow, std::function<void()> onClose,
                           std::function<void()> onResize)
        : QWidget(owner, Qt::Window), onShow(std::move(onShow)), onClose(std::move(onClose)),
          onResize(std::move(onResize))
    {
    }
    std::function<void()> onShow, onClose, onResize;
    // Stays false while ChromiumExtEditClick places and maximises the form, so the resize events
    // of that phase do not touch the browser window.
    bool ResizeInstalled = false;

protected:
    void showEvent(QShowEvent *) override
    {
        if (onShow)
            onShow();
    }
    // onClose runs while the form still exists, which gives the panel time to take the browser
    // window out before its parent is deleted.
    void closeEvent(QCloseEvent *event) override
    {
        event->accept();
        if (onClose)
            onClose();
    }
    void resizeEvent(QResizeEvent *) override
    {
        if (ResizeInstalled && onResize)
            onResize();
    }
};

} // namespace

TChromiumBrowser::TChromiumBrowser(QWidget *AOwner) : QFrame(AOwner) { SetupControls(); }

// The order matters: InitChromium comes before an instance is asked for, and Register comes last
// because it passes on the handle and makes the panel findable by it.
TChromiumBrowser::TChromiumBrowser(QWidget *AOwner, TNetClient *NetClient, const QString &Url, int ksFormId)
    : QFrame(AOwner)
{
    DebugLog(QStringLiteral("TChromiumBrowser.Create: ") + Url);
    SetupControls();
    this->NetClient = NetClient;
    if (NetClient) {
        NetClient->InitChromium();
        ChromiumHandle = ksFormId == -1 ? NetClient->GetChromium(Url) : NetClient->GetChromiumForForm(ksFormId);
    }
    LoadedUrl = Url;
    Register();
}

// LoadedUrl stays empty here, so outside a page event MessageUrl() returns an empty text until
// Navigate is called.
TChromiumBrowser::TChromiumBrowser(QWidget *AOwner, TNetClient *NetClient, int ChromiumExtHandle) : QFrame(AOwner)
{
    DebugLog(QStringLiteral("TChromiumBrowser.Create with external handle"));
    SetupControls();
    this->NetClient = NetClient;
    ChromiumHandle = ChromiumExtHandle;
    Register();
}

TChromiumBrowser::~TChromiumBrowser()
{
    // Nothing may leave a destructor: what a step raises is shown and the rest goes on.
    RunClosingStep([&] {
        // The library's window goes with its instance, never with the panel's children.
        FreeChromiumBrowser();
        // Deleting the form does not run TExternalForm::closeEvent, so ExternalFormOnClose is not
        // called and nothing is moved back into a panel that is being destroyed.
        if (ExternalFrm)
            delete ExternalFrm.data();
    });
}

void TChromiumBrowser::SetupControls()
{
    ExternalEditButtonSize = 0;
    setFrameShape(QFrame::NoFrame);
    panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("panel"));
    panel->setGeometry(0, 0, qMax(0, width() - ExternalEditButtonSize), height());
    SB = new QToolButton(this);
    SB->setObjectName(QStringLiteral("SB"));
    SB->setFocusPolicy(Qt::NoFocus);
    SB->setAutoRaise(true);
    if (ksDM) {
        const int image = ksDM->GetImageIndex(44);
        // An index outside the image list leaves the button without an icon.
        if (image >= 0 && image < ksDM->Images.size())
            SB->setIcon(QIcon(ksDM->Images.at(image)));
    }
    SB->setToolTip(DoLocalize(102, QStringLiteral("Uredi")));
    connect(SB, &QToolButton::clicked, this, [this] { ChromiumExtEditClick(); });
    SB->setGeometry(width() - ExternalEditButtonSize, 0, ExternalEditButtonSize, ExternalEditButtonSize);
    SB->setVisible(false);
}

void TChromiumBrowser::Register()
{
    {
        // The inner braces release the mutex before the library is called; the event callback
        // needs the same mutex and must not be held up by this registration.
        std::lock_guard<std::mutex> lock(ChromiumBrowserListMutex());
        if (ksDM)
            ksDM->ChromiumBrowserList.append(this);
    }
    // All instances get the same function, passed as an integer; only the instance number in the
    // call tells the panels apart.
    if (NetClient)
        NetClient->ChromiumRegisterEvent(ChromiumHandle, reinterpret_cast<quintptr>(&NetClientChromiumEventCallback));
}

// Negative sizes count as 0, which hides the button. With a frame 300 wide and a size of 20, the
// inner panel becomes 280 wide and the button starts at x = 280.
void TChromiumBrowser::SetExternalEditButtonSize(int size)
{
    ExternalEditButtonSize = qMax(0, size);
    SB->setVisible(ExternalEditButtonSize > 0);
    ResizeBrowser(true);
}

// Null without a client, after FreeChromiumBrowser, or when the client has no window to give, so
// callers test the result each time.
QWidget *TChromiumBrowser::BrowserWindow() const
{
    return NetClient && !IsFreed ? NetClient->ChromiumWindow(ChromiumHandle) : nullptr;
}

void TChromiumBrowser::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    WindowPosChanged();
}

void TChromiumBrowser::moveEvent(QMoveEvent *event)
{
    QFrame::moveEvent(event);
    WindowPosChanged();
}

void TChromiumBrowser::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    WindowPosChanged();
}

void TChromiumBrowser::WindowPosChanged()
{
    // Events that arrive before SetupControls has made both children are ignored.
    if (!panel || !SB)
        return;
    // The first resize, move or show event attaches the browser window; later ones only adjust the
    // size.
    if (!ParentSet)
        SetChParent();
    ResizeBrowser(false);
}

void TChromiumBrowser::SetChParent()
{
    DebugLog(QStringLiteral("TChromiumBrowser.SetChParent"));
    if (QWidget *w = BrowserWindow())
        w->setParent(panel);
    // Set even when there was no window to attach; ResizeBrowser checks the parent again whenever
    // it places the window.
    ParentSet = true;
}

void TChromiumBrowser::ResizeBrowser(bool Force)
{
    // Moves and repeated events with an unchanged size end here. Force is for callers that must
    // place the browser window again although the panel's size is the same, as after the external
    // window closes.
    if (!Force && panel->width() == width() - ExternalEditButtonSize && panel->height() == height())
        return;
    const int W = width() - ExternalEditButtonSize;
    // A frame no wider than the button leaves no room for the browser, so the last layout is kept.
    if (W <= 0)
        return;
    panel->setGeometry(0, 0, W, height());
    SB->setGeometry(W, 0, ExternalEditButtonSize, ExternalEditButtonSize);
    SB->setVisible(ExternalEditButtonSize > 0);
    // While the external window is open the browser belongs to it; only the inner panel and the
    // button follow the frame.
    if (ExternalFrm)
        return;
    if (QWidget *w = BrowserWindow()) {
        if (w->parentWidget() != panel)
            w->setParent(panel);
        w->setGeometry(0, 0, panel->width(), panel->height());
        // Qt hides a widget when its parent changes, so it has to be shown again after setParent.
        w->show();
    }
}

void TChromiumBrowser::Navigate(const QString &Url, int IsFormId)
{
    DebugLog(QStringLiteral("TChromiumBrowser.Navigate: ") + Url);
    if (NetClient) {
        // With an id other than -1 the form id decides what is loaded, and Url is only recorded in
        // LoadedUrl.
        if (IsFormId == -1)
            NetClient->ChromiumNavigate(ChromiumHandle, Url);
        else
            NetClient->ChromiumNavigateForForm(ChromiumHandle, IsFormId);
    }
    LoadedUrl = Url;
}

void TChromiumBrowser::Execute(const QString &Js)
{
    DebugLog(QStringLiteral("TChromiumBrowser.Execute: ") + Js);
    if (NetClient)
        NetClient->ChromiumExecuteJs(ChromiumHandle, Js);
}

QString TChromiumBrowser::ExecuteSync(const QString &Js)
{
    DebugLog(QStringLiteral("TChromiumBrowser.ExecuteSync: ") + Js);
    // While this is set, NetClientChromiumEventCallback answers the panel's events unchanged. If
    // the main thread is the one waiting here for the script, it could not run a queued step, and
    // the library's thread would wait for it in vain.
    ExecutingJsSync = true;
    struct TReset
    {
        bool &flag;
        // Clears the flag on every way out, including an exception from the client; otherwise the
        // panel would go on ignoring its events.
        ~TReset() { flag = false; }
    } reset{ExecutingJsSync};
    return NetClient ? NetClient->ChromiumExecuteJsSync(ChromiumHandle, Js) : QString();
}

void TChromiumBrowser::EventCallback(QString &eventId, QString &data, const QString &pageUrl)
{
    // Puts the previous state back even when a handler throws. If an event from page B is handled
    // inside one from page A, MessageUrl() gives B's address during the inner call and A's again
    // after it.
    struct TRestore
    {
        TChromiumBrowser &panel;
        bool handling;
        QString url;
        ~TRestore()
        {
            panel.HandlingEvent = handling;
            panel.EventPageUrl = url;
        }
    } restore{*this, HandlingEvent, EventPageUrl};
    HandlingEvent = true;
    EventPageUrl = pageUrl;
    EventCallback(eventId, data);
}

// Both parameters are input and answer at once. An external call replaces only data; the general
// handler replaces both, with empty texts if it sets nothing; the two window events and events
// without a handler leave both unchanged.
void TChromiumBrowser::EventCallback(QString &eventId, QString &data)
{
    DebugLog(QStringLiteral("TChromiumBrowser.EventCallback: ") + eventId + QStringLiteral(": ") + data);
    if (eventId.toUpper() == QLatin1String("EXTERNALCALL")) {
        if (FOnExternalCall) {
            QString answer;
            FOnExternalCall(data, answer);
            data = answer;
        }
    } else if (eventId == QLatin1String("OpenExternalWindow")) {
        ChromiumExtEditClick();
    } else if (eventId == QLatin1String("CloseExternalWindow")) {
        // close() reaches ExternalFormOnClose through the form's closeEvent, and that clears
        // ExternalFrm.
        if (ExternalFrm)
            ExternalFrm->close();
    } else if (FOnEventCallback) {
        QString tag, answer;
        FOnEventCallback(this, eventId, data, tag, answer);
        eventId = tag;
        data = answer;
    }
}

void TChromiumBrowser::ChromiumExtEditClick()
{
    // At most one external window per panel; another request while it is open does nothing.
    if (ExternalFrm)
        return;
    DebugLog(QStringLiteral("TChromiumBrowser.ChromiumExtEditClick"));
    auto *form = new TExternalForm(
            this, [this] { ExternalFormOnShow(); }, [this] { ExternalFormOnClose(); },
            [this] { ExternalFormOnResize(); });
    form->setObjectName(QStringLiteral("ExternalFrm"));
    // Must be set before show(), because ExternalFormOnShow uses it as the browser window's new
    // parent.
    ExternalFrm = form;
    const QRect screen = (this->screen() ? this->screen() : QGuiApplication::primaryScreen())->geometry();
    // This is the size the window returns to when it is no longer maximised. On a 1920 by 1080
    // screen at the origin it is 1720 by 880, and the move below puts it at (100, 100).
    form->setGeometry(0, 0, screen.width() - 200, screen.height() - 200);
    form->move(screen.center() - form->rect().center());
    form->show();
    form->setWindowState(form->windowState() | Qt::WindowMaximized);
    form->ResizeInstalled = true;
    // Makes up for the resize events ignored so far: sizes the browser window to the form and
    // shows it.
    ExternalFormOnResize();
}

void TChromiumBrowser::ExternalFormOnShow()
{
    DebugLog(QStringLiteral("TChromiumBrowser.ExternalFormOnShow"));
    if (QWidget *w = BrowserWindow())
        w->setParent(ExternalFrm);
}

void TChromiumBrowser::ExternalFormOnResize()
{
    if (!ExternalFrm)
        return;
    if (QWidget *w = BrowserWindow()) {
        if (w->parentWidget() != ExternalFrm)
            w->setParent(ExternalFrm);
        w->setGeometry(ExternalFrm->rect());
        w->show();
    }
}

void TChromiumBrowser::ExternalFormOnClose()
{
    DebugLog(QStringLiteral("TChromiumBrowser.ExternalFormOnClose"));
    QWidget *form = ExternalFrm;
    // Cleared before the two calls below, since ResizeBrowser does not touch the browser window
    // while ExternalFrm is set.
    ExternalFrm = nullptr;
    SetChParent();
    ResizeBrowser(true);
    // This runs inside the form's own closeEvent, so the form may only be deleted once control is
    // back in the event loop.
    if (form)
        form->deleteLater();
}

void TChromiumBrowser::FreeChromiumBrowser()
{
    // The destructor calls this too, so an instance already given back by the owner or by
    // TksDM::FreeChromiumBrowsers is not freed twice.
    if (IsFreed)
        return;
    DebugLog(QStringLiteral("TChromiumBrowser.FreeChromiumBrowser"));
    {
        std::lock_guard<std::mutex> lock(ChromiumBrowserListMutex());
        // Finds nothing when TksDM::FreeChromiumBrowsers has already taken the panel off the list.
        if (ksDM)
            ksDM->ChromiumBrowserList.removeAll(this);
    }
    if (NetClient) {
        try {
            NetClient->FreeChromium(ChromiumHandle);
        } catch (const std::exception &e) {
            // The panel goes either way; the library keeps or drops its instance on its own.
            DebugLog(QStringLiteral("TChromiumBrowser.FreeChromiumBrowser failed: ") + QString::fromUtf8(e.what()));
        }
    }
    IsFreed = true;
}

void NetClientChromiumEventCallback(int32_t instance, QlText eventId, QlText data, IQlValueSink *answer) noexcept
{
    try {
        // Shared with the queued step, which holds its own reference: after a timeout this
        // function returns while the step may still run later.
        auto carrier = std::make_shared<TChromiumEventCarrier>();
        carrier->returnDataTag = QString(reinterpret_cast<const QChar *>(eventId.Data), eventId.Length);
        carrier->returnData = QString(reinterpret_cast<const QChar *>(data.Data), data.Length);
        {
            std::lock_guard<std::mutex> lock(ChromiumBrowserListMutex());
            // A negative instance matches no panel; the event is then answered with its own texts.
            if (ksDM && instance >= 0)
                for (TChromiumBrowser *panel : ksDM->ChromiumBrowserList)
                    if (panel->ChromiumHandle == instance) {
                        carrier->Sender = panel;
                        // Taken here, on the library's thread, while the library holds the event's
                        // address; the list's lock keeps the panel.
                        ChromiumEventUrl(panel->Client(), carrier->PageUrl);
                        break;
                    }
        }
        QCoreApplication *app = QCoreApplication::instance();
        if (carrier->Sender && !carrier->Sender->ExecutingJsSync && app) {
            const auto step = [carrier] {
                // The panel may have gone while the event waited.
                if (Listed(carrier->Sender) && !carrier->Sender->ExecutingJsSync) {
                    QString tag = carrier->returnDataTag, value = carrier->returnData;
                    try {
                        carrier->Sender->EventCallback(tag, value, carrier->PageUrl);
                    } catch (const std::exception &e) {
                        // No exception crosses into the library: the page gets the failure as its answer.
                        tag = QStringLiteral("Error");
                        value = QString::fromUtf8(e.what());
                        if (const auto *own = dynamic_cast<const Exception *>(&e))
                            value = own->Message();
                    }
                    // This lock ends with the enclosing block, before the mutex is taken again
                    // below; std::mutex cannot be locked twice by one thread.
                    std::lock_guard<std::mutex> lock(carrier->Lock);
                    carrier->returnDataTag = tag;
                    carrier->returnData = value;
                }
                std::lock_guard<std::mutex> lock(carrier->Lock);
                // Reached even when the panel is gone or busy, so the library's thread need not
                // wait out the whole limit.
                carrier->Finished = true;
                carrier->Done.notify_all();
            };
            // On the main thread the step runs directly; waiting here for a step in this thread's
            // own queue would only end at the time limit.
            if (QThread::currentThread() == app->thread()) {
                step();
            } else {
                QMetaObject::invokeMethod(app, step, Qt::QueuedConnection);
                std::unique_lock<std::mutex> lock(carrier->Lock);
                // The predicate covers wake-ups without cause and a step that finished before the
                // wait; the wait releases the lock so that the step can store its answer.
                if (!carrier->Done.wait_for(lock, std::chrono::milliseconds(kChromiumEventWaitMs),
                                            [&] { return carrier->Finished; })) {
                    // The main thread did not come in time: the event is answered unchanged.
                    carrier->returnDataTag = QString(reinterpret_cast<const QChar *>(eventId.Data), eventId.Length);
                    carrier->returnData = QString(reinterpret_cast<const QChar *>(data.Data), data.Length);
                }
            }
        }
        QString tag, value;
        {
            std::lock_guard<std::mutex> lock(carrier->Lock);
            tag = carrier->returnDataTag;
            value = carrier->returnData;
        }
        if (answer) {
            TQlValueStore store;
            // The order is the contract with the sink: first the tag, then the value. The store
            // stays alive until both are put.
            answer->Put(QlTextValue(tag, store));
            answer->Put(QlTextValue(value, store));
        }
    } catch (...) {
        // Nothing crosses into the library: the event keeps its texts (the sink stays unwritten).
    }
}
