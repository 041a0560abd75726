/*
 * Shows a web page or a form in a dialog with an embedded browser and lets the page steer its
 * window through messages. Loading creates the browser on first use and hands it the data sets, so
 * it comes before the dialog is run. HandlePageMessage then receives the page's events, which can
 * size, place, show or close the window or start an activity. Both ways of closing, done and
 * closeEvent, ask the page through FormCloseQuery, and two flags keep it from being asked twice or
 * when it asked for the close itself.
 */
#include "Client/shell/AppPageFrm.h"

#include "Client/controls/TChromiumBrowser.h"
#include "Client/controls/kBrowserMessages.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kPageAddress.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/session/TksDM.h"
#include "Client/session/kNewServerAnswers.h"
#include "Client/shell/Mainp.h"
#include "Client/shell/TMultiTabBar.h"
#include "Client/transport/TNetClient.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

// The page's numbers; a text that is not one fails the message.
int PageNumber(const QString &text)
{
    // Surrounding blanks are allowed, so " 12 " gives 12; empty text and fractions such as "1.5"
    // throw.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

// Extra parts are ignored, but too few throw before a number is read: "800" with a count of 2
// reports index 1, the first one missing.
QList<int> PageNumbers(const QString &data, int count)
{
    const QStringList parts = data.split(QLatin1Char(';'));
    if (parts.size() < count)
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(parts.size()));
    QList<int> numbers;
    for (int i = 0; i < count; ++i)
        numbers << PageNumber(parts[i]);
    return numbers;
}

// The program's own exceptions carry their text as a QString; for others what() is read as UTF-8.
QString MessageText(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

} // namespace

// Blocks until the window closes and returns its result. The data sets are passed on as plain
// pointers, so the caller keeps them alive until then.
int ShowActivityAppPage(QObject *Owner, int ksFormId, const QString &Url, TNetDataSet *ParamDataSet,
                        TNetDataSet *NetDataSet, TNetDataSet *ParentNetDataSet, bool StartHidden)
{
    // Owned here, which works because exec makes the dialog modal, and closeEvent schedules a
    // deletion only for windows that are not modal.
    const std::unique_ptr<TAppPage> page = std::make_unique<TAppPage>(qobject_cast<QWidget *>(Owner));
    // -1 means that no form is given and Url is loaded; with a form id, Url is not used.
    if (ksFormId == -1)
        page->LoadPageWithDataSet(Url, ParamDataSet, NetDataSet, ParentNetDataSet);
    else
        page->LoadFormWithDataSet(ksFormId, QString(), ParamDataSet, NetDataSet, ParentNetDataSet);
    return StartHidden ? page->StartHidden(5000) : page->exec();
}

// No browser exists yet; the Load methods create it. The timer is only prepared here and starts in
// StartHidden.
TAppPage::TAppPage(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("AppPage"));
    resize(635, 300);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    VisibilityTimer = new QTimer(this);
    VisibilityTimer->setObjectName(QStringLiteral("VisibilityTimer"));
    VisibilityTimer->setInterval(5000);
    VisibilityTimer->setSingleShot(false);
    connect(VisibilityTimer, &QTimer::timeout, this, [this] { VisibilityTimerTimer(); });
}

TAppPage::~TAppPage()
{
    // Nothing may leave a destructor: what a step raises is shown and the rest goes on.
    RunClosingStep([&] {
        // The window may go away while still hidden, with the hourglass of StartHidden still
        // showing.
        SetDefaultCursor();
        if (MultiTabIndex >= 0)
            if (TMain *main = TMain::MainWindow())
                main->DeleteMultiTab(MultiTabIndex, SenderForm.data(), false);
    });
}

// Leaves Chromium set, which HandOverDataSets and the load scripts depend on. The default instance
// takes over a browser that already exists by its handle, so LoadedUrl is set by hand; otherwise a
// new one is created with the address.
void TAppPage::CreateBrowser(int ksFormId, const QString &url, bool onDefaultInstance)
{
    TNetClient *net = ksDM->NetClient.get();
    if (onDefaultInstance) {
        Chromium = new TChromiumBrowser(this, net, int(ksDM->DefaultChromiumBrowserHandler));
        Chromium->LoadedUrl = url;
        ksDM->LoadDefaultChromiumBrowser();
    } else {
        Chromium = new TChromiumBrowser(this, net, url, ksFormId);
    }
    Chromium->setObjectName(QStringLiteral("Chromium"));
    // Routes the page's events to this window. The two return arguments are references, so what
    // HandlePageMessage writes there is the page's answer.
    Chromium->FOnEventCallback = [this](QObject *Sender, const QString &EventId, const QString &Data,
                                        QString &ReturnDataTag, QString &ReturnData) {
        HandlePageMessage(Sender, EventId, Data, ReturnDataTag, ReturnData);
    };
    layout()->addWidget(Chromium);
}

// Needs an existing browser. The local and parent sets are passed on even when null, while a null
// parameter set makes no call and so replaces nothing.
void TAppPage::HandOverDataSets(TNetDataSet *paramDataSet, TNetDataSet *netDataSet, TNetDataSet *parentNetDataSet)
{
    TNetClient *net = ksDM->NetClient.get();
    net->SetChromiumLocalDataSet(Chromium->ChromiumHandle, netDataSet, parentNetDataSet);
    if (paramDataSet)
        net->SetChromiumParamDataSet(Chromium->ChromiumHandle, paramDataSet);
}

void TAppPage::LoadFormWithDataSet(int ksFormId, const QString &context, TNetDataSet *paramDataSet,
                                   TNetDataSet *netDataSet, TNetDataSet *parentNetDataSet)
{
    if (!ksDM || !ksDM->UseChromiumBrowser || !ksDM->NetClient)
        throw Exception(QStringLiteral("Cannot open form without chromium!"));
    // The browser is made once. A later call keeps it and only hands over new data sets and runs
    // the loading script again.
    if (!Chromium) {
        TNetClient &net = *ksDM->NetClient;
        const QString page = net.GetFormAppPage(ksFormId);
        const QString defaultPage = net.GetDefaultFormAppPage();
        // The default instance is used only if this form's page is the default page and a handle
        // for it exists; other forms get a browser of their own.
        CreateBrowser(ksFormId, page, page == defaultPage && ksDM->DefaultChromiumBrowserHandler != 0);
    }
    // Comes before the script, so that the data sets are in place when the form starts to load.
    HandOverDataSets(paramDataSet, netDataSet, parentNetDataSet);
    Chromium->Execute(FormLoadingScript(QString::number(ksFormId), context));
}

void TAppPage::LoadPageWithDataSet(const QString &UrlToLoad, TNetDataSet *paramDataSet, TNetDataSet *netDataSet,
                                   TNetDataSet *parentNetDataSet)
{
    if (!ksDM || !ksDM->UseChromiumBrowser || !ksDM->NetClient)
        throw Exception(QStringLiteral("Cannot open form without chromium!"));
    if (!Chromium)
        CreateBrowser(-1, UrlToLoad, false);
    HandOverDataSets(paramDataSet, netDataSet, parentNetDataSet);
}

// Uses the main window's screen, then the primary one, then a fixed 1024 by 768. The result is the
// area without panels; the optional argument receives the whole screen.
QRect TAppPage::MainMonitorArea(QRect *monitor) const
{
    QScreen *screen = nullptr;
    if (TMain *main = TMain::MainWindow())
        screen = main->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (monitor)
        *monitor = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Runs the dialog out of sight so that the page can load and size itself first. The page ends this
// with ShowWindow, SetWindowSize or SetWindowPosition; if none arrives within Timeout
// milliseconds, the timer brings the window into view.
int TAppPage::StartHidden(int Timeout)
{
    QRect monitor;
    const QRect work = MainMonitorArea(&monitor);
    move(work.left() + monitor.left(), -9999);
    VisibilityTimer->setInterval(Timeout);
    VisibilityTimer->start();
    SetHourglassCursor();
    return exec();
}

// On a 1920 by 1080 screen whose work area starts at 0,0, a window of 635 by 300 goes to top 540 -
// 150 = 390 and left 960 - 317.5 = 642.5, rounded to 643.
void TAppPage::CenterOnMainMonitor()
{
    QRect monitor;
    const QRect work = MainMonitorArea(&monitor);
    const int top = work.top() + int(std::lround(monitor.height() / 2.0 - height() / 2.0));
    const int left = work.left() + int(std::lround(monitor.width() / 2.0 - width() / 2.0));
    move(left, top);
}

// Without the stop, the timer would later centre a window the page has already placed. Calling it
// when no hidden start is running does no harm to the timer.
void TAppPage::StopHiddenStart()
{
    SetDefaultCursor();
    VisibilityTimer->stop();
}

void TAppPage::VisibilityTimerTimer()
{
    // The timer repeats, so it is stopped first; otherwise it would centre the window again at
    // each interval, even after the user moved it.
    VisibilityTimer->stop();
    CenterOnMainMonitor();
    setVisible(true);
    SetDefaultCursor();
}

// The general browser messages are tried first, and one handled there ends the call. What remains
// is checked for its origin where needed and then matched by name; an unknown name leaves the
// answer unchanged.
void TAppPage::HandlePageMessage(QObject *, const QString &EventId, const QString &Data, QString &ReturnDataTag,
                                 QString &ReturnData)
{
    if (HandleBrowserMessage(Chromium, EventId, Data, ReturnDataTag, ReturnData))
        return;
    // Messages named here go on only when they come from a page of the session server. One added
    // to the chain below needs its name here too to get the same check.
    const bool acts = EventId == QLatin1String("ExecuteObjectActivity") || EventId == QLatin1String("SetModalResult") ||
                      EventId == QLatin1String("CloseWindow") || EventId == QLatin1String("ShowWindow") ||
                      EventId == QLatin1String("SetWindowSize") || EventId == QLatin1String("SetWindowPosition");
    if (acts && !IsSessionOrigin(Chromium ? Chromium->MessageUrl() : QString())) {
        // Only the session server's own pages may steer the program.
        ReturnDataTag = QStringLiteral("Error");
        ReturnData = DoLocalize(kPageMessageRefusedTextId,
                                QStringLiteral("Stran z drugega strežnika ne more upravljati programa."));
        if (ksDM)
            ksDM->_ClientLog(QStringLiteral("Page message \"%1\" refused for a page of another origin").arg(EventId),
                             false, true);
        return;
    }
    try {
        if (EventId == QLatin1String("CloseWindow")) {
            // The page itself asked to close, so its closeQuery is skipped. FormCloseQuery clears
            // the flag as well; the reset after close covers the case where it was not reached.
            CloseQueryDisabled = true;
            close();
            CloseQueryDisabled = false;
        } else if (EventId == QLatin1String("SetModalResult")) {
            // The window closes once the page has its answer, from a timer: the close waits for the page's
            // closeQuery, and the engine's work does not reach a wait nested in a page message or in the
            // delivery of posted calls (a zero timer is one).
            const int result = PageNumber(Data);
            QTimer::singleShot(1, this, [this, result] { done(result); });
        } else if (EventId == QLatin1String("GetTabCaption")) {
            TMain *main = TMain::MainWindow();
            if (MultiTabIndex >= 0 && main && main->MultiTabControl)
                ReturnData = main->MultiTabControl->tabText(MultiTabIndex);
        } else if (EventId == QLatin1String("SetTabCaption")) {
            TMain *main = TMain::MainWindow();
            // A window with a tab in the main window shows its caption there; one without a tab
            // uses its own title.
            if (MultiTabIndex >= 0 && main)
                main->SetMultiTabCaption(MultiTabIndex, Data);
            else
                setWindowTitle(Data);
        } else if (EventId == QLatin1String("RefreshParentForm")) {
            // Does nothing when the window was opened from something other than a grid frame.
            if (auto *grid = qobject_cast<TGridFrame *>(SenderForm.data()))
                grid->DoRefreshDataSet(false, true);
        } else if (EventId == QLatin1String("ShowWindow")) {
            if (Data.isEmpty() || Data == QLatin1String("center"))
                CenterOnMainMonitor();
            StopHiddenStart();
        } else if (EventId == QLatin1String("SetWindowSize")) {
            // Width, then height: "800;600".
            const QList<int> n = PageNumbers(Data, 2);
            resize(n[0], n[1]);
            StopHiddenStart();
        } else if (EventId == QLatin1String("SetWindowPosition")) {
            const QList<int> n = PageNumbers(Data, 4);
            // The page sends top before left, hence the swapped indexes: "10;20;800;600" puts the
            // window at x 20, y 10, 800 wide and 600 high.
            setGeometry(n[1], n[0], n[2], n[3]);
            StopHiddenStart();
        } else if (EventId == QLatin1String("ExecuteObjectActivity")) {
            int activityId = -1;
            QString params;
            ParseActivityParamsXml(Data, activityId, params);
            int viewId = -1;
            TClientDataSet *activities = ksDM->ksObjectActivityCDS.get();
            // The view id stays -1 when the activity table is closed, lacks the activity or has no
            // such field; the action is started all the same.
            if (activities && activities->Active() &&
                kLocate(activities, QStringLiteral("ksObjectActivityId"), {Variant(activityId)}))
                if (const TField *f = activities->FindField(QStringLiteral("ksViewId")))
                    viewId = f->AsInteger();
            ksDM->ExecuteAction(this, 4, activityId, -1, viewId, -1, QString(), params, QString(), false);
        }
    } catch (const std::exception &e) {
        // A bad message is answered as an error; nothing is raised inside the library's callback.
        ReturnDataTag = QStringLiteral("Error");
        ReturnData = MessageText(e);
    }
}

// Returns whether the window may close. Without a browser, or with the flag set, the page is not
// asked.
bool TAppPage::FormCloseQuery()
{
    bool canClose = true;
    if (Chromium && !CloseQueryDisabled) {
        const QString answer = Chromium->ExecuteSync(QStringLiteral("closeQuery()")).toLower();
        // No answer counts as a refusal, as do "0" and "false" in any case; all other text lets
        // the window close.
        if (answer.isEmpty() || answer == QLatin1String("0") || answer == QLatin1String("false")) {
            setResult(0);
            canClose = false;
        }
    }
    // The flag holds for one query only, so the next close asks the page again.
    CloseQueryDisabled = false;
    return canClose;
}

// Accepting, rejecting and the Escape key end up here. A refusal returns before QDialog::done, so
// the dialog stays open and exec keeps running.
void TAppPage::done(int result)
{
    if (!closeApproved && !FormCloseQuery())
        return;
    closeApproved = false;
    QDialog::done(result);
}

void TAppPage::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // A window that is not shown modally frees itself on close.
    if (!isModal())
        deleteLater();
    // QDialog::closeEvent calls reject on a visible dialog, which leads to done; the flag tells
    // done that the page has already agreed. It is cleared afterwards because a hidden dialog
    // never gets to done, and the next close would then go unasked.
    closeApproved = true;
    QDialog::closeEvent(event);
    closeApproved = false;
}
