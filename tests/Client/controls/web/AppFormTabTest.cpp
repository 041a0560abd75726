// A session on the newer server's front (in process) with the embedded browser: the main window learns
// the application forms' pages and prepares the default page when it is shown, and the invoices' detail
// tab of the application-form kind loads its form, refreshes it on a row change and clears it for another
// form, while the page asks its tab's caption and sets its level's height through the bridge.
#include "Client/controls/TChromiumBrowser.h"
#include "Client/grid/GridHost.h"
#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TksDM.h"
#include "Client/transport/TNetClient.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "StandIn/AppServer/Statement.h"
#include "StandIn/NewerServer/NewerServerFront.h"
#include "tests/Client/controls/web/WebTestSupport.h"
#include "tests/Client/shell/MainWindowSession.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTabBar>
#include <QWebEngineView>

#include <mutex>

namespace {

constexpr int kInvoicesWithFormScreen = 71;

class AppFormTab : public MainWindowSessionTest
{
protected:
    void SetUp() override
    {
        // The engine started by the first test keeps its shared memory in the process's temporary folder.
        env.SetEnv("TMPDIR", qgetenv("DV_TEST_PROCESS_TMP"));
        MainWindowSessionTest::SetUp();
        {
            // All 3000 demo invoices load beside a starting web engine: more time than a grid alone needs.
            std::lock_guard guard(server->Lock());
            server->SetStatementLimits(std::chrono::milliseconds(20000), TAppServer::DefaultStatementRows);
        }
        front = std::make_unique<TNewerServerFront>(*server);
        const int frontPort = front->Listen(QStringLiteral("127.0.0.1"), 0);
        ASSERT_GT(frontPort, 0);
        front->Start();
        TksDM &m = NewDataModule();
        m.CallNewSrv = m.CallNewSrvReq = true;
        m.ServerURL = QStringLiteral("http://127.0.0.1:%1/dvnet").arg(frontPort);
        m.SQLDatabaseName.clear();
        m.NetClient = std::make_unique<TNetClient>(nullptr, QStringLiteral(QUELLITH_DIR));
        if (m.ConnectNetClientEvents)
            m.ConnectNetClientEvents(*m.NetClient);
        const TLoginResult result = LogIn();
        ASSERT_TRUE(result.Ok) << result.ErrorText.toStdString();
        m.DoOnCreate(nullptr);
        ASSERT_TRUE(m.DoAfterCreate(false, nullptr));
        // As the log-in form does on the newer server when the server asks for the embedded browser.
        QString install;
        for (m.ksVariableCDS->First(); !m.ksVariableCDS->Eof(); m.ksVariableCDS->Next())
            if (m.ksVariableCDS->FieldByName(QStringLiteral("Code"))->AsString() == QLatin1String("InstallChromium"))
                install = m.ksVariableCDS->FieldByName(QStringLiteral("FValue"))->AsString();
        EXPECT_EQ(install, QStringLiteral("1")) << "the demo asks for the embedded browser";
        m.UseChromiumBrowser = true;
    }
    void TearDown() override
    {
        IksGridMainHost::SetApplication(nullptr);
        main.reset();
        if (dm && dm->NetClient)
            dm->FreeChromiumBrowsers();
        dm.reset();
        front->Stop();
    }
    int Requests(const QString &path) const
    {
        int n = 0;
        for (const QString &r : front->Record().Requests)
            n += r.contains(path) ? 1 : 0;
        return n;
    }
    QWebEnginePage *EnginePage(TChromiumBrowser *panel) const
    {
        QWidget *w = panel ? dm->NetClient->ChromiumWindow(panel->ChromiumHandle) : nullptr;
        auto *view = w ? w->findChild<QWebEngineView *>() : nullptr;
        return view ? view->page() : nullptr;
    }
    // Waits until the script's value, as text, is the one expected; the last value seen.
    QString WaitFor(QWebEnginePage *page, const QString &script, const QString &expected) const
    {
        QElapsedTimer t;
        t.start();
        QString value;
        while (t.elapsed() < kWebWaitMs) {
            value = Evaluate(page, script).toString();
            if (value == expected)
                break;
            QTest::qWait(50);
        }
        return value;
    }
    // The number the server's own query gives.
    int Count(const char *sql)
    {
        std::lock_guard guard(server->Lock());
        TStatement st(server->Db(), sql);
        return st.Step() ? int(st.Int(0)) : -1;
    }
    static QString Json(const QString &s)
    {
        QString out = QStringLiteral("\"");
        for (const QChar c : s)
            out += c == QLatin1Char('"') ? QStringLiteral("\\\"") : c == QLatin1Char('\\') ? QStringLiteral("\\\\") : QString(c);
        return out + QLatin1Char('"');
    }
    // Moves the master to the next row whose status is (or is not) the one given; false when none.
    static bool MoveToStatus(TGridFrame *master, const QString &status, bool same)
    {
        TClientDataSet *rows = master->ClientDataSet.get();
        for (rows->Next(); !rows->Eof(); rows->Next())
            if ((rows->FieldByName(QStringLiteral("ksObjectStatusId"))->AsString() == status) == same) {
                master->ShowDetailTimerTimer();
                return true;
            }
        return false;
    }

    std::unique_ptr<TNewerServerFront> front;
};

TEST_F(AppFormTab, TheFormLoadsRefreshesAndClearsWithTheInvoice)
{
    // Shown, the main window has the forms' pages and a default browser waiting.
    Open();
    IksGridMainHost::SetApplication(main.get());
    EXPECT_EQ(Requests(QStringLiteral("action/Client.Metadata.Forms")), 1);
    EXPECT_NE(dm->DefaultChromiumBrowserHandler, 0u);

    TGlavni *g = OpenDemoScreen(kInvoicesWithFormScreen);
    TGridFrame *master = g->MasterFrame;
    ASSERT_EQ(master->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded) << master->ErrorLabel->text().toStdString();
    ASSERT_EQ(g->DetailTabControl->count(), 2);
    EXPECT_EQ(g->DetailTabControl->tabText(1), QStringLiteral("Obrazec"));
    master->ClientDataSet->First();
    const QString firstStatus = master->ClientDataSet->FieldByName(QStringLiteral("ksObjectStatusId"))->AsString();
    g->DetailTabControl->setCurrentIndex(1);
    TGridFrame *form = g->DetailFrame;
    ASSERT_EQ(form->FrameType, 8);
    ASSERT_NE(form->ChromiumBrowser, nullptr);
    EXPECT_TRUE(form->ChromiumBrowser->LoadedUrl.endsWith(QStringLiteral("/dvnet/scripts/pages/app-form.html")))
            << form->ChromiumBrowser->LoadedUrl.toStdString();
    QWebEnginePage *page = EnginePage(form->ChromiumBrowser);
    ASSERT_NE(page, nullptr);
    const QString loaded = QStringLiteral("loadForm:8") + firstStatus;
    EXPECT_EQ(WaitFor(page, QStringLiteral("calls[0]"), loaded), loaded);
    EXPECT_EQ(form->LoadedKsFormId, (QStringLiteral("8") + firstStatus).toInt());
    // The tab's arranging and its data refresh may both reach the page; the second only refreshes.
    QTest::qWait(300);
    EXPECT_EQ(Evaluate(page, QStringLiteral("calls.slice(1).filter(function (c) { return c !== 'refreshData'; }).length")).toInt(), 0)
            << Evaluate(page, QStringLiteral("calls.join(',')")).toString().toStdString();

    // The page asked its tab's caption and set the detail level's height.
    const QString caption = main->MultiTabCaption(g->MultiTabIndex);
    EXPECT_FALSE(caption.isEmpty());
    EXPECT_EQ(WaitFor(page, QStringLiteral("String(caption)"), caption), caption);
    // The height is stored for the screen; the level shown last takes the rest of the window, so a later
    // layout may give it another height on the screen.
    const QString stored = QStringLiteral("DetailTabControlHeight_%1%2").arg(kInvoicesWithFormScreen).arg(g->GetFrameVis());
    QElapsedTimer t;
    t.start();
    while (dm->GetFromCurrentUser(stored) != QLatin1String("240") && t.elapsed() < kWebWaitMs)
        QTest::qWait(50);
    EXPECT_EQ(dm->GetFromCurrentUser(stored), QStringLiteral("240"));

    // An invoice of the same status: only its data again, with its number.
    int seen = Evaluate(page, QStringLiteral("calls.length")).toInt();
    ASSERT_TRUE(MoveToStatus(master, firstStatus, true)) << "two invoices of one status";
    const QString number = master->ClientDataSet->FieldByName(QStringLiteral("Stevilka"))->AsString();
    const QString since = QStringLiteral("calls.slice(%1).join(',')");
    EXPECT_EQ(WaitFor(page, since.arg(seen), QStringLiteral("refreshData")), QStringLiteral("refreshData"));
    EXPECT_EQ(WaitFor(page, QStringLiteral("document.getElementById('fields').textContent.indexOf(%1) >= 0 ? 'da' : 'ne'")
                                    .arg(Json(number)),
                      QStringLiteral("da")),
              QStringLiteral("da"));

    // An invoice of another status has another form: cleared, then loaded.
    seen = Evaluate(page, QStringLiteral("calls.length")).toInt();
    ASSERT_TRUE(MoveToStatus(master, firstStatus, false)) << "an invoice of another status";
    const QString other = master->ClientDataSet->FieldByName(QStringLiteral("ksObjectStatusId"))->AsString();
    const QString cleared = QStringLiteral("clearForm,loadForm:8") + other;
    EXPECT_EQ(WaitFor(page, since.arg(seen), cleared), cleared);
    EXPECT_EQ(form->LoadedKsFormId, (QStringLiteral("8") + other).toInt());

    // A draft's form confirms the current invoice through the bridge ("Potrdi račun").
    TClientDataSet *rows = master->ClientDataSet.get();
    for (rows->First(); !rows->Eof() && rows->FieldByName(QStringLiteral("ksObjectStatusId"))->AsString() != QLatin1String("1");)
        rows->Next();
    ASSERT_FALSE(rows->Eof()) << "a draft invoice";
    const int invoice = rows->FieldByName(QStringLiteral("RacunId"))->AsInteger();
    master->ShowDetailTimerTimer();
    EXPECT_EQ(WaitFor(page, QStringLiteral("String(formId)"), QStringLiteral("81")), QStringLiteral("81"));
    Evaluate(page, QStringLiteral("confirmInvoice(); true"));
    EXPECT_EQ(WaitFor(page, QStringLiteral("activityAnswer === null ? '<none>' : activityAnswer"), QString()), QString());
    EXPECT_EQ(Count(QStringLiteral("SELECT status_id FROM invoice WHERE id = %1").arg(invoice).toUtf8().constData()), 2);
    EXPECT_EQ(form->Current_ksViewId, -1) << "the special frame keeps its own view";
}

} // namespace
