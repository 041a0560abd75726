// The browser panel and the web-application page on the library's embedded browser, with pages the
// stand-in server serves; the panel's event routing also without an instance.
#include "Client/actions/ExecuteAction.h"
#include "Client/controls/TChromiumBrowser.h"
#include "Client/session/TksDM.h"
#include "Client/shell/AppPageFrm.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/TNetDataSet.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/ui/ScriptedDialogService.h"
#include "Quellith/include/QuellithVariant.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/Gateway.h"

#include "tests/Client/controls/web/WebTestSupport.h"
#include "tests/Client/session/CacheTestUtil.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QToolButton>
#include <QWebEngineView>

#include <atomic>
#include <thread>

namespace {

// Runs the library's side of one event on a thread of its own, as the library does, while the main
// thread keeps handling events; the answer's texts.
std::pair<QString, QString> RaiseFromLibraryThread(int instance, const QString &eventId, const QString &data)
{
    // Collects the values the callback puts. It is filled on the library thread and read here
    // after join(), so it needs no lock.
    struct TwoTexts : IQlValueSink
    {
        QStringList texts;
        void Put(const QlValue &v) noexcept override { texts << QlVariantOf(v).ToString(); }
    } sink;
    // Set as the thread's last step and polled by the main thread, hence atomic.
    std::atomic<bool> done{false};
    std::thread library([&] {
        NetClientChromiumEventCallback(instance, QlTextFor(eventId), QlTextFor(data), &sink);
        done = true;
    });
    QElapsedTimer t;
    t.start();
    // Events are pumped instead of joining at once: a callback that waits for the main thread
    // could not finish while that thread was blocked in join().
    while (!done && t.elapsed() < kWebWaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Joined after a timeout too, because the thread holds references to locals of this function.
    // A callback that never returns therefore hangs here.
    library.join();
    // An answer is two puts, the tag first and then the data. Another number gives "<no answer>",
    // a text none of the cases expects.
    if (sink.texts.size() != 2)
        return {QStringLiteral("<no answer>"), QString()};
    return {sink.texts[0], sink.texts[1]};
}

// Gives a test a session reachable through the global ksDM, in which one activity is known and the
// action request is accepted without a server. There is no TNetClient here, so these tests use
// panels with made-up handles and raise the events themselves.
class BrowserPanel : public TempEnvTest
{
protected:
    BrowserPanel()
    {
        // The engine started by the first test keeps its shared memory in the process's temporary folder,
        // not in one test's.
        env.SetEnv("TMPDIR", qgetenv("DV_TEST_PROCESS_TMP"));
        // The session must exist before ksDM points to it. The fixture keeps the ownership and
        // ksDM is a plain alias.
        dm = std::make_unique<TksDM>();
        ksDM = dm.get();
        // The pages' activity is known to the session, and its request 102 is accepted here.
        dm->ksObjectActivityCDS->SetData(TestPacket(QStringLiteral("ksObjectActivityId:i"), {{Variant(77)}}, 200));
        // The replaced step reports success for whatever request it gets, so running an activity
        // needs no server. It outlives the fixture, which is why the destructor takes it back.
        ExecuteActionStep() = [](IXMLRequest &) { return true; };
    }
    ~BrowserPanel() override
    {
        ExecuteActionStep() = nullptr;
        // The alias is cleared before the session goes, so code run by its destruction finds null
        // in ksDM and not an object half destroyed.
        ksDM = nullptr;
        dm.reset();
    }
    // Panels declared in a test body are destroyed before this member, so the session whose
    // ChromiumBrowserList holds them outlives them.
    std::unique_ptr<TksDM> dm;
};

TEST_F(BrowserPanel, EventsGoByTheirIds)
{
    // No parent and no client, just the handle 7. An event finds the panel by that number, the
    // instance passed to RaiseFromLibraryThread.
    TChromiumBrowser panel(nullptr, nullptr, 7);
    QStringList external, others;
    panel.FOnExternalCall = [&](const QString &value, QString &answer) {
        external << value;
        answer = QStringLiteral("odgovor");
    };
    // Gets the events the panel does not handle itself. Tag and answer go back as this handler
    // leaves them, so an id it ignores, such as "Unanswered", gives two empty texts.
    panel.FOnEventCallback = [&](QObject *sender, const QString &id, const QString &data, QString &tag, QString &answer) {
        EXPECT_EQ(sender, &panel);
        others << id + QLatin1Char(':') + data;
        if (id == QLatin1String("Answered")) {
            tag = QStringLiteral("T");
            answer = QStringLiteral("D");
        }
    };
    struct Case
    {
        const char *id, *data, *tag, *answer;
    };
    // Columns are the id and data sent, then the tag and answer expected. "ExternalCall" with "b"
    // reaches FOnExternalCall in either spelling, and its id comes back as sent, with "odgovor" as
    // the data.
    const Case cases[] = {
            {"EXTERNALCALL", "a", "EXTERNALCALL", "odgovor"},
            {"ExternalCall", "b", "ExternalCall", "odgovor"},
            {"openexternalwindow", "c", "", ""}, // not the exact case: the owner's
            {"Answered", "d", "T", "D"},
            {"Unanswered", "e", "", ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.id);
        const auto [tag, answer] = RaiseFromLibraryThread(7, QString::fromLatin1(k.id), QString::fromLatin1(k.data));
        EXPECT_EQ(tag, QString::fromLatin1(k.tag));
        EXPECT_EQ(answer, QString::fromLatin1(k.answer));
    }
    EXPECT_EQ(external, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The three are openexternalwindow, Answered and Unanswered; the two external calls must not
    // arrive here as well.
    EXPECT_EQ(others.size(), 3);
    // The id in the wrong case must not have opened the external window either.
    EXPECT_EQ(panel.ExternalForm(), nullptr);
}

TEST_F(BrowserPanel, UnownedAndWaitingPanelsAnswerUnchanged)
{
    // Both carry handle 5, so the order of construction decides which one gets an event.
    TChromiumBrowser first(nullptr, nullptr, 5), second(nullptr, nullptr, 5);
    QStringList seen;
    first.FOnEventCallback = [&](QObject *, const QString &, const QString &, QString &tag, QString &) {
        seen << QStringLiteral("first");
        tag = QStringLiteral("prvi");
    };
    second.FOnEventCallback = [&](QObject *, const QString &, const QString &, QString &, QString &) {
        seen << QStringLiteral("second");
    };
    // Two panels with one handle: the one added first.
    EXPECT_EQ(RaiseFromLibraryThread(5, QStringLiteral("X"), QStringLiteral("d")).first, QStringLiteral("prvi"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("first")});
    // No panel of that handle, or a negative one: unchanged.
    EXPECT_EQ(RaiseFromLibraryThread(6, QStringLiteral("X"), QStringLiteral("d")),
              std::make_pair(QStringLiteral("X"), QStringLiteral("d")));
    EXPECT_EQ(RaiseFromLibraryThread(-1, QStringLiteral("X"), QStringLiteral("d")),
              std::make_pair(QStringLiteral("X"), QStringLiteral("d")));
    // While the panel waits for a script: not delivered.
    first.ExecutingJsSync = true;
    EXPECT_EQ(RaiseFromLibraryThread(5, QStringLiteral("X"), QStringLiteral("d")),
              std::make_pair(QStringLiteral("X"), QStringLiteral("d")));
    // Still the one entry from the first event: neither the unknown handles nor the waiting panel
    // reached a handler.
    EXPECT_EQ(seen.size(), 1);
    // Freed twice: out of the list once, and its events go to the other panel.
    first.FreeChromiumBrowser();
    first.FreeChromiumBrowser();
    // Two panels were listed, so one is left. Taking entries out by handle could remove the second
    // panel too, since both have 5.
    EXPECT_EQ(dm->ChromiumBrowserList.size(), 1);
    RaiseFromLibraryThread(5, QStringLiteral("X"), QStringLiteral("d"));
    // The first panel still has ExecutingJsSync set, but being off the list it no longer holds
    // back events for handle 5.
    EXPECT_EQ(seen.last(), QStringLiteral("second"));
}

TEST_F(BrowserPanel, AHandlerFailureIsAnsweredAsAnError)
{
    TChromiumBrowser panel(nullptr, nullptr, 3);
    // An exception that escaped the library's thread would end the process, so it has to be caught
    // on the way and turned into an answer: the tag "Error" with the exception's message as data.
    panel.FOnEventCallback = [](QObject *, const QString &, const QString &, QString &, QString &) {
        throw Exception(QStringLiteral("ne gre"));
    };
    EXPECT_EQ(RaiseFromLibraryThread(3, QStringLiteral("X"), QString()),
              std::make_pair(QStringLiteral("Error"), QStringLiteral("ne gre")));
}

TEST_F(BrowserPanel, TheButtonTakesItsWidth)
{
    // The host is declared before the panel so that the panel is destroyed first and leaves its
    // parent. In the other order the host would delete a child that lives on the stack.
    QWidget host;
    host.resize(400, 300);
    TChromiumBrowser panel(&host, nullptr, 1);
    panel.resize(300, 200);
    host.show();
    EXPECT_EQ(panel.InnerPanel()->geometry(), QRect(0, 0, 300, 200));
    EXPECT_FALSE(panel.EditButton()->isVisible());
    // The button's width is taken from the browser's: 300 - 20 leaves 280, and the button is a 20
    // by 20 square starting at x = 280.
    panel.SetExternalEditButtonSize(20);
    EXPECT_EQ(panel.InnerPanel()->geometry(), QRect(0, 0, 280, 200));
    EXPECT_EQ(panel.EditButton()->geometry(), QRect(280, 0, 20, 20));
    EXPECT_TRUE(panel.EditButton()->isVisible());
    // Too narrow for the browser: the layout stays.
    panel.resize(15, 200);
    // 15 - 20 would be a negative width, so the inner panel keeps the 280 of the last layout.
    EXPECT_EQ(panel.InnerPanel()->width(), 280);
}

TEST_F(BrowserPanel, NoDefaultInstanceWithoutTheEmbeddedBrowser)
{
    // Any number but 0 would do; it makes the reset to 0 visible. It is set again below because
    // the first call has cleared it.
    dm->DefaultChromiumBrowserHandler = 9;
    dm->LoadDefaultChromiumBrowser();
    EXPECT_EQ(dm->DefaultChromiumBrowserHandler, 0u);
    dm->UseChromiumBrowser = true;
    dm->DefaultChromiumBrowserHandler = 9;
    dm->LoadDefaultChromiumBrowser(); // no bridge object
    EXPECT_EQ(dm->DefaultChromiumBrowserHandler, 0u);
}

// ---- on the engine, with the stand-in's pages ----------------------------------------------------------

class AppPages : public BrowserPanel
{
protected:
    // Adds a server on a local port, a real client and the embedded browser to the session. The
    // address in ServerURL is the origin whose pages may act on the host, so Page() builds its
    // addresses with the same host and port.
    AppPages()
    {
        server = std::make_unique<TAppServer>(env.Path(QStringLiteral("appserver.db")));
        gateway = std::make_unique<TGateway>(*server);
        // Port 0 lets the system pick a free one; Listen() returns it, and the addresses below
        // need it.
        port = gateway->Listen(QStringLiteral("127.0.0.1"), 0);
        gateway->Start();
        dm->ServerURL = QStringLiteral("http://127.0.0.1:%1/scripts/httpsrvr.dll").arg(port);
        dm->UseChromiumBrowser = true;
        dm->NetClient = std::make_unique<TNetClient>(nullptr, QStringLiteral(QUELLITH_DIR));
        // A failure reported by the dialog service becomes a failure of the running test.
        dialogs.SetFailureHandler([](const QString &message) { ADD_FAILURE() << message.toStdString(); });
    }
    ~AppPages() override
    {
        // The browsers go first, while the client that made them and the server their pages come
        // from are still there.
        if (dm->NetClient)
            dm->FreeChromiumBrowsers();
        gateway->Stop();
    }
    QString Page(const QString &name, const QString &query = QString()) const
    {
        // The port is filled in first, then name and query in one call, so a percent sign in the
        // name is not taken for a placeholder.
        return QStringLiteral("http://127.0.0.1:%1/scripts/pages/%2%3").arg(port).arg(name, query);
    }
    QWebEnginePage *EnginePage(TChromiumBrowser *panel) const
    {
        // Goes from the panel's handle to the library's window and the engine view inside it, so
        // that tests can run scripts in the page. Null when the window or its view is missing.
        QWidget *w = dm->NetClient->ChromiumWindow(panel->ChromiumHandle);
        auto *view = w ? w->findChild<QWebEngineView *>() : nullptr;
        return view ? view->page() : nullptr;
    }
    // Waits until the page's bridge is up.
    bool WaitBridge(QWebEnginePage *page) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < kWebWaitMs) {
            // typeof gives "undefined" for a name not yet declared instead of throwing, so this
            // can be asked while the page is still loading.
            if (Evaluate(page, QStringLiteral("typeof dvPage !== 'undefined' && typeof send === 'function'")).toBool())
                return true;
            QTest::qWait(50);
        }
        return false;
    }
    // The page sends a message; the answer's "tag|data" once it came.
    QString Send(QWebEnginePage *page, const QString &id, const QString &data)
    {
        // The old answer under this id is removed first; otherwise a second message with the same
        // id would return at once with the first one's answer.
        Evaluate(page, QStringLiteral("delete answers[%1]; send(%1, %2); true").arg(Json(id), Json(data)));
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < kWebWaitMs) {
            const QVariant a = Evaluate(page, QStringLiteral("answers[%1] ? answers[%1].tag + '|' + answers[%1].data : null").arg(Json(id)));
            // Null means not yet answered. An answer with empty tag and data is still "|", so the
            // two cannot be confused.
            if (!a.isNull())
                return a.toString();
            QTest::qWait(20);
        }
        return QStringLiteral("<no answer>");
    }
    // Makes a script string literal by escaping quotes and backslashes: a"b becomes "a\"b". Line
    // breaks and other control characters are not escaped, so the text must not contain them.
    static QString Json(const QString &s)
    {
        QString out = QStringLiteral("\"");
        for (const QChar c : s)
            out += c == QLatin1Char('"') ? QStringLiteral("\\\"") : c == QLatin1Char('\\') ? QStringLiteral("\\\\") : QString(c);
        return out + QLatin1Char('"');
    }

    TScriptedDialogService dialogs;
    // Declared before the gateway, which is built on it and so has to be destroyed first.
    std::unique_ptr<TAppServer> server;
    std::unique_ptr<TGateway> gateway;
    int port = 0;
};

TEST_F(AppPages, PageMessagesOfAWindow)
{
    // Closed without being modal, the window frees itself.
    QPointer<TAppPage> window = new TAppPage;
    // Covers the early return of a failed ASSERT. If the window has already freed itself the
    // pointer is null and the delete does nothing.
    const auto cleanup = qScopeGuard([&] { delete window.data(); });
    TAppPage &form = *window;
    form.LoadPageWithDataSet(Page(QStringLiteral("apppage.html")), nullptr, nullptr, nullptr);
    form.show();
    QWebEnginePage *page = EnginePage(form.Browser());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(WaitBridge(page));
    EXPECT_EQ(Send(page, QStringLiteral("SetTabCaption"), QStringLiteral("Naročila")), QStringLiteral("|"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Naročila"));
    // The title set just before does not come back: this window is not a tab of the main window,
    // so its tab caption is empty.
    EXPECT_EQ(Send(page, QStringLiteral("GetTabCaption"), QString()), QStringLiteral("|"));
    EXPECT_EQ(Send(page, QStringLiteral("SetWindowSize"), QStringLiteral("400;250")), QStringLiteral("|"));
    EXPECT_EQ(form.size(), QSize(400, 250));
    EXPECT_EQ(Send(page, QStringLiteral("SetWindowPosition"), QStringLiteral("30;40;420;260")), QStringLiteral("|"));
    // The last two of the four numbers are the size. The position is not compared.
    EXPECT_EQ(form.geometry().size(), QSize(420, 260));
    // Bad numbers are answered as errors.
    EXPECT_TRUE(Send(page, QStringLiteral("SetWindowSize"), QStringLiteral("400")).startsWith(QStringLiteral("Error|")));
    EXPECT_TRUE(Send(page, QStringLiteral("SetModalResult"), QStringLiteral("ena")).startsWith(QStringLiteral("Error|")));
    // "nocenter" leaves the window where it is and stops the hidden start's timer.
    form.VisibilityTimer->start();
    const QPoint at = form.pos();
    Send(page, QStringLiteral("ShowWindow"), QStringLiteral("nocenter"));
    EXPECT_FALSE(form.VisibilityTimer->isActive());
    EXPECT_EQ(form.pos(), at);
    EXPECT_EQ(Send(page, QStringLiteral("GetDatabaseType"), QString()), QStringLiteral("|1"));
    EXPECT_EQ(Send(page, QStringLiteral("ExecuteObjectActivity"),
                   QStringLiteral("<Params><P FieldName=\"Param_ksObjectActivityId\" Value=\"77\"/>"
                                  "<P FieldName=\"A\" Value=\"1\"/></Params>")),
              QStringLiteral("|"));
    // Activity 77 is the one the fixture put in ksObjectActivityCDS. Its id moves from the
    // parameters to the head of the entry, which leaves A=1 as the first parameter.
    ASSERT_EQ(dm->ExecutedActions.size(), 1);
    EXPECT_TRUE(dm->ExecutedActions[0].startsWith(QStringLiteral("4:77 report -1 view -1 module -1 files [] params [A=1")));
    // CloseWindow closes although closeQuery() would not, and the window frees itself.
    Evaluate(page, QStringLiteral("closeAnswer = 'false'; send('CloseWindow', ''); true"));
    QElapsedTimer t;
    t.start();
    // From here on just the QPointer may be used; form and page may already refer to deleted
    // objects.
    while (window && t.elapsed() < kWebWaitMs)
        QTest::qWait(20);
    EXPECT_TRUE(window.isNull());
}

TEST_F(AppPages, CloseQueryAnswers)
{
    struct Case
    {
        const char *answer;
        bool closes;
    };
    // "False", "0" and an empty answer keep the window open; "true" and "1" let it close.
    const Case cases[] = {{"False", false}, {"0", false}, {"", false}, {"true", true}, {"1", true}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.answer);
        QPointer<TAppPage> form = new TAppPage;
        const auto cleanup = qScopeGuard([&] { delete form.data(); });
        form->LoadPageWithDataSet(Page(QStringLiteral("apppage.html")), nullptr, nullptr, nullptr);
        form->show();
        QWebEnginePage *page = EnginePage(form->Browser());
        ASSERT_TRUE(WaitBridge(page));
        Evaluate(page, QStringLiteral("closeAnswer = %1; true").arg(Json(QString::fromLatin1(k.answer))));
        EXPECT_EQ(form->close(), k.closes);
        // Checked straight after close() with no event handling in between, so a deletion that
        // close() put off has not happened yet.
        EXPECT_EQ(form->isVisible(), !k.closes);
    }
}

TEST_F(AppPages, AnotherOriginIsRefused)
{
    // The same server under another name is another origin.
    TAppPage form;
    form.LoadPageWithDataSet(QStringLiteral("http://localhost:%1/scripts/pages/apppage.html").arg(port), nullptr,
                             nullptr, nullptr);
    form.show();
    QWebEnginePage *page = EnginePage(form.Browser());
    // The bridge comes up for this page too; the refusal is made per message, in the answer.
    ASSERT_TRUE(WaitBridge(page));
    const QString answer = Send(page, QStringLiteral("SetModalResult"), QStringLiteral("1"));
    EXPECT_TRUE(answer.startsWith(QStringLiteral("Error|Stran z drugega"))) << answer.toStdString();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(Send(page, QStringLiteral("CloseWindow"), QString()).startsWith(QStringLiteral("Error|")));
    EXPECT_TRUE(form.isVisible());
}

TEST_F(AppPages, APageThatLeftTheSessionsOriginLosesItsRightsAtOnce)
{
    // The host loaded a page of the session server; the page then goes elsewhere by itself.
    TAppPage form;
    form.LoadPageWithDataSet(Page(QStringLiteral("apppage.html")), nullptr, nullptr, nullptr);
    form.show();
    QWebEnginePage *page = EnginePage(form.Browser());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(WaitBridge(page));
    // Lets the page navigate itself. The spy is set before the script runs so that a quick load is
    // not missed, and the bridge is awaited again because the new document starts with none.
    const auto go = [&](const QString &url) {
        QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
        Evaluate(page, QStringLiteral("location.href = %1; true").arg(Json(url)));
        EXPECT_TRUE(loaded.wait(kWebWaitMs));
        EXPECT_TRUE(WaitBridge(page));
    };
    go(QStringLiteral("http://localhost:%1/scripts/pages/apppage.html").arg(port));
    // LoadedUrl therefore does not tell where the page is now, and a check of its rights cannot
    // rest on it.
    ASSERT_EQ(form.Browser()->LoadedUrl, Page(QStringLiteral("apppage.html"))); // the host's address stays
    const QSize size = form.size();
    // Messages that act on the host or read from the session. Their data is well formed, and
    // several are accepted in PageMessagesOfAWindow, so an error here comes from the origin.
    const struct
    {
        const char *id, *data;
    } acting[] = {{"ExecuteObjectActivity", "<Params><P FieldName=\"Param_ksObjectActivityId\" Value=\"77\"/></Params>"},
                  {"SetWindowSize", "400;250"},
                  {"SetWindowPosition", "30;40;420;260"},
                  {"ShowWindow", "nocenter"},
                  {"GetSystemVariable", "ServerName"},
                  {"GetIsCollectionValue", "silent"},
                  {"DoRelogin", ""},
                  {"SetModalResult", "1"},
                  {"CloseWindow", ""}};
    for (const auto &a : acting) {
        SCOPED_TRACE(a.id);
        const QString answer = Send(page, QString::fromLatin1(a.id), QString::fromUtf8(a.data));
        // The word may stand in the tag or in the data, so the whole answer is searched.
        EXPECT_TRUE(answer.contains(QLatin1String("Error"))) << answer.toStdString();
    }
    // An error answer alone is not enough: no activity may have run, and the window must keep its
    // size and stay open.
    EXPECT_TRUE(dm->ExecutedActions.isEmpty());
    EXPECT_EQ(form.size(), size);
    EXPECT_TRUE(form.isVisible());
    // Back on the session server's origin the page may act again.
    go(Page(QStringLiteral("apppage.html")));
    // The same message was refused above, so the rights follow the page's present origin and are
    // not lost for good.
    EXPECT_EQ(Send(page, QStringLiteral("SetWindowSize"), QStringLiteral("400;250")), QStringLiteral("|"));
    EXPECT_EQ(form.size(), QSize(400, 250));
}

TEST_F(AppPages, AHiddenStartIsCentredWhenThePageNeverAsks)
{
    TAppPage form;
    form.LoadPageWithDataSet(Page(QStringLiteral("apppage.html")), nullptr, nullptr, nullptr);
    QPoint shownAt;
    bool wasOffScreen = false;
    QString caption = QStringLiteral("<none>");
    QElapsedTimer t;
    QTimer::singleShot(500, &form, [&] {
        // During a hidden start the window is parked at y = -9999. At 500 ms the 2000 ms wait is
        // still running.
        wasOffScreen = form.pos().y() == -9999;
        t.start();
    });
    // From the modal page the tab caption is nothing.
    QTimer::singleShot(1000, &form, [&] {
        // Runs inside the modal loop of StartHidden(), which keeps handling events while the
        // bridge and the answer are awaited.
        QWebEnginePage *page = EnginePage(form.Browser());
        if (WaitBridge(page))
            caption = Send(page, QStringLiteral("GetTabCaption"), QString());
    });
    QObject::connect(form.VisibilityTimer, &QTimer::timeout, &form, [&] {
        // Put off by one turn of the event loop, so that the form's own handling of the same
        // timeout has moved the window before its position is read.
        QTimer::singleShot(0, &form, [&] {
            shownAt = form.pos();
            form.done(5);
        });
    });
    // Blocks until done(5), so the timers and the connection above have to be set up first.
    EXPECT_EQ(form.StartHidden(2000), 5);
    EXPECT_TRUE(wasOffScreen);
    EXPECT_EQ(caption, QStringLiteral("|"));
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect monitor = QGuiApplication::primaryScreen()->geometry();
    // The offset uses the full monitor but starts from the work area's corner. With a work area
    // starting at y = 30, a monitor 600 high and a form 300 high, the top is 30 + 150 = 180.
    EXPECT_EQ(shownAt, QPoint(work.left() + qRound(monitor.width() / 2.0 - form.width() / 2.0),
                              work.top() + qRound(monitor.height() / 2.0 - form.height() / 2.0)));
}

TEST_F(AppPages, ExternalWindowAndBack)
{
    TChromiumBrowser panel(nullptr, dm->NetClient.get(), Page(QStringLiteral("apppage.html")), -1);
    panel.resize(320, 240);
    panel.show();
    QWidget *window = dm->NetClient->ChromiumWindow(panel.ChromiumHandle);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parentWidget(), panel.InnerPanel());
    // Moves the library's window itself into a separate form, so the page is not loaded a second
    // time. Another click while that form is open keeps it.
    panel.ChromiumExtEditClick();
    QWidget *external = panel.ExternalForm();
    ASSERT_NE(external, nullptr);
    panel.ChromiumExtEditClick();
    EXPECT_EQ(panel.ExternalForm(), external);
    EXPECT_EQ(window->parentWidget(), external);
    external->close();
    EXPECT_EQ(panel.ExternalForm(), nullptr);
    // Closing the external form must hand the window back before the form is gone, or it would be
    // destroyed along with its parent. It then fills the panel again.
    EXPECT_EQ(window->parentWidget(), panel.InnerPanel());
    EXPECT_EQ(window->geometry(), QRect(0, 0, 320, 240));
    // Freed twice: the library's window goes once.
    QPointer<QWidget> gone(window);
    panel.FreeChromiumBrowser();
    panel.FreeChromiumBrowser();
    EXPECT_TRUE(gone.isNull());
}

TEST_F(AppPages, AHiddenPageExchangesARow)
{
    TNetDataSet *out = dm->NetClient->CreateNetDataSet();
    TNetDataSet *in = dm->NetClient->CreateNetDataSet();
    // One row with one field goes in; the out set starts without fields, and the page has to add
    // them.
    in->Append();
    in->Fields().Add(QStringLiteral("Kupec"))->SetAsString(QStringLiteral("Sorvel"));
    TAppPage form;
    form.LoadPageWithDataSet(Page(QStringLiteral("hidden-row.html")), in, out, nullptr);
    // A page that never answers fails the case instead of leaving the modal window open.
    QTimer::singleShot(kWebWaitMs, &form, [&] { form.done(-1); });
    // 1 is the page's own result. The timer above would give -1, so a page that never answers
    // cannot pass.
    EXPECT_EQ(form.StartHidden(20000), 1);
    ASSERT_NE(out->FindField(QStringLiteral("Dodano")), nullptr);
    // The added "!" shows that the value went through the page's script and was not just copied
    // from the row given.
    EXPECT_EQ(out->FieldByName(QStringLiteral("Kupec"))->AsString(), QStringLiteral("Sorvel!"));
    EXPECT_EQ(out->FieldByName(QStringLiteral("Dodano"))->AsString(), QStringLiteral("da"));
}

} // namespace
