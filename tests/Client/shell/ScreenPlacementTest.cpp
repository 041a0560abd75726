// Laying out screen windows against the stand-in's metadata: the master tab row and the master view by
// conditions, links, layouts, the chooser and single views; the server-file and web-page faces; client
// mode 1; the newer server's screen answer.
#include "Client/grid/TGridFrame.h"
#include "Client/grid/TGridFrameNew.h"
#include "Client/screens/TGlavni.h"
#include "Client/screens/TGlavniNew.h"
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLTree.h"
#include "tests/Client/shell/MainWindowSession.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTabBar>

#include <mutex>

namespace {

// Each test makes a window, gives it node values, has the main window lay it out, and reads the
// outcome from the window's request body, tabs and frames. Nothing goes through the tree, so the
// screen, DMx, address and form id are exactly what the test passes in.
class ScreenPlacement : public MainWindowSessionTest
{
protected:
    void SetUp() override
    {
        MainWindowSessionTest::SetUp();
        // The handler is copied out before Register() puts the wrapper under the same number; the
        // wrapper keeps that copy and passes the request on to it, so the server still answers as
        // usual. The base SetUp() has to run first, because Find() is dereferenced at once.
        const TRequestHandler file = *server->Handlers().Find(137);
        server->Handlers().Register(137, [this, file](TRequestContext &ctx) {
            {
                // The inner block releases the lock before the original handler runs, so only the
                // append is guarded.
                std::lock_guard guard(recordLock);
                serverFiles << ctx.BodyValue("ServerData");
            }
            file(ctx);
        });
    }

    // Makes a new window on every call. Tests that count arrange calls rely on this, since a
    // reused window would still hold the earlier ones.
    TGlavni *Window(int screenId, int dmx, const QString &url = QString(), const QString &formId = QString())
    {
        TGlavni *g = main->CreateNewGlavni(main.get(), false, false, screenId);
        Assign(g, screenId, dmx, url, formId);
        return g;
    }
    // May be called again on the same window to point it at another target, as the server-file and
    // web-page tests do. The text is the same for every window, and the title check in the first
    // test expects it.
    void Assign(TGlavni *g, int screenId, int dmx, const QString &url = QString(), const QString &formId = QString())
    {
        TNodeValues v;
        v.ksProgramModuleId = 11;
        v.ksDMxId = dmx;
        v.ksScreenId = screenId;
        v.Text = QStringLiteral("Vozlišče");
        v.URL = url;
        v.ksFormId = formId;
        main->AssignNodeInfoToGlavni(g, v);
    }

    // "[Tab|Tab*|Tab] view V layout L sv S type T min M" (the selected tab starred; no brackets without tabs).
    static QString Layout(TGlavni *g)
    {
        QStringList tabs;
        for (int i = 0; i < g->MasterTabControl->count(); ++i)
            tabs << g->MasterTabControl->tabText(i) + (i == g->MasterTabControl->currentIndex() ? "*" : "");
        // View and layout are read from the request, but screen view, type and minimised state
        // from the frame, so one string shows whether the two sides agree.
        const TXMLBody body = g->Request.Body();
        return QStringLiteral("%1view %2 layout %3 sv %4 type %5 min %6")
                .arg(tabs.isEmpty() ? QString() : "[" + tabs.join('|') + "] ")
                .arg(body.Master_ksViewId())
                .arg(body.Master_ksLayoutId())
                .arg(g->MasterFrame->Current_ksScreenViewId)
                .arg(g->MasterFrame->FrameType)
                .arg(g->MasterFrame->SetTo_FrameMinimized ? 1 : 0);
    }

    // Guards serverFiles, which the request handler fills and the test body reads.
    std::mutex recordLock;
    QStringList serverFiles;
};

TEST_F(ScreenPlacement, MasterViewsByLinkLayoutChooserAndSingleViews)
{
    TMain &m = Open();
    // A -1 as active tab or layout means the link names none. Screen view 31 shows the rule for
    // layouts: without one in the link it gets its own layout 21, and with 5 in the link it gets
    // 5, while tab, view and frame type stay the same.
    const struct
    {
        const char *Case;
        int Screen, DMx, ActiveTab, LayoutId;
        bool Chooser;
        QString Result; // empty: nothing laid out
    } cases[] = {
            {"three visible master views", 15, 15, -1, -1, false,
             "[Partnerji*|Izdani računi|Plačilni nalogi] view 1 layout 20 sv 30 type 0 min 0"},
            {"the link's master tab", 15, 15, 31, -1, false,
             "[Partnerji|Izdani računi*|Plačilni nalogi] view 30 layout 21 sv 31 type 1 min 0"},
            {"a minimised frame", 15, 15, 32, -1, false,
             "[Partnerji|Izdani računi|Plačilni nalogi*] view 5 layout 22 sv 32 type 0 min 1"},
            {"the link's tab hidden by its condition", 15, 15, 33, -1, false, ""},
            {"the link's layout wins", 15, 15, 31, 5, false,
             "[Partnerji|Izdani računi*|Plačilni nalogi] view 30 layout 5 sv 31 type 1 min 0"},
            {"the chooser prefers a list-like layout", 15, 15, -1, -1, true,
             "[Partnerji|Izdani računi*|Plačilni nalogi] view 30 layout 21 sv 31 type 1 min 0"},
            {"one view shows no tab", 12, 12, -1, -1, false, "view 2 layout 5 sv 3 type 0 min 0"},
            {"one view that keeps its tab", 16, 16, -1, -1, false, "[Cenik*] view 2 layout 5 sv 35 type 0 min 0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        TGlavni *g = Window(c.Screen, c.DMx);
        // Has to be set before the laying out, which picks the tab by it: on screen 15 with no
        // link, the first tab with layout 20 is chosen normally, but the second tab with layout 21
        // in chooser mode.
        g->DDMode = c.Chooser;
        PContextInfo context;
        context.MasterActiveTab = c.ActiveTab;
        context.Master_ksLayoutId = c.LayoutId;
        // The context stays in scope until the checks below, because the recorded arrange call is
        // compared with its address and not with its contents.
        const bool shown = m.PostimajDesnoStran(g, &context);
        EXPECT_EQ(shown, !c.Result.isEmpty());
        EXPECT_EQ(m.PanelDesnaStran->isVisibleTo(&m), shown) << "the panel shows again only when something was shown";
        // Reached for screen view 33, whose condition does not hold: the call returns false and
        // does not fall back to another tab, and the frame is never arranged.
        if (!shown) {
            EXPECT_TRUE(g->MasterFrame->ArrangeCalls.empty());
            continue;
        }
        EXPECT_EQ(Layout(g), c.Result);
        EXPECT_EQ(g->NowShowing, TGlavni::nsScreen);
        // Exactly one arrangement is expected for each opening. It is an ASSERT because the next
        // line takes element 0.
        ASSERT_EQ(g->MasterFrame->ArrangeCalls.size(), 1u);
        const TGridFrame::TArrangeCall &a = g->MasterFrame->ArrangeCalls[0];
        // Compares pointers: the frame must work on the window's own request document, the same
        // one that Layout() and the checks below read.
        EXPECT_EQ(a.NewRequest, g->RequestDoc.get());
        EXPECT_FALSE(a.CompleteReset);
        EXPECT_TRUE(a.GetDataFromTreeNode);
        EXPECT_FALSE(a.TrySavePosition);
        EXPECT_EQ(a.ContextInfo, &context);
        EXPECT_EQ(a.TryRefreshOnlyThisId, -1);
        EXPECT_TRUE(a.TreeViewChange);
        EXPECT_FALSE(a.ScreenViewLayoutChange);
        const TXMLBody body = g->Request.Body();
        EXPECT_EQ(body.ksScreenId(), c.Screen);
        EXPECT_EQ(body.ksDMxId(), c.DMx);
        // A screen with a detail screen view shows it below the master.
        EXPECT_EQ(body.Detail_ksViewId(), g->DetailTabs.isEmpty() ? -1 : g->DetailFrame->Current_ksViewId);
        EXPECT_EQ(body.SubDetail_ksEditTabId(), -1);
        EXPECT_EQ(g->windowTitle(), "Vozlišče");
        // A special frame shows no view of its own.
        EXPECT_EQ(g->MasterFrame->Current_ksViewId, g->MasterFrame->FrameType != 0 ? -1 : body.Master_ksViewId());
    }
}

TEST_F(ScreenPlacement, ADMxOrScreenMissingFromTheCacheLaysNothingOut)
{
    TMain &m = Open();
    // One id of each pair is the known 15 and the other the missing 999, so each lookup is seen to
    // fail by itself.
    for (const auto &[screen, dmx] : {std::pair{15, 999}, std::pair{999, 15}}) {
        TGlavni *g = Window(screen, dmx);
        // Emptied before the call, so that an empty list afterwards speaks for this opening alone.
        dialogs.ClearShown();
        EXPECT_FALSE(m.LayOutScreenWindow(g, nullptr));
        EXPECT_TRUE(dialogs.Shown().empty()) << "it ends quietly";
        EXPECT_TRUE(g->MasterFrame->ArrangeCalls.empty());
        EXPECT_FALSE(m.PanelDesnaStran->isVisibleTo(&m));
    }
}

TEST_F(ScreenPlacement, AServerVariableShowsTheConditionedView)
{
    // The variable is changed before Open(), so the client already starts with the new value.
    Sql("UPDATE ksVariable SET FValue = '1' WHERE Code = 'PREGLED_ARHIV'");
    TMain &m = Open();
    TGlavni *g = Window(15, 15);
    ASSERT_TRUE(m.PostimajDesnoStran(g, nullptr));
    // MasterTabs holds the screen view ids as text in the order of the tab control: "33" at index
    // 3 belongs to the caption checked at index 3. With the variable unchanged, the first test
    // sees only the three tabs before it.
    EXPECT_EQ(g->MasterTabs, (QStringList{"30", "31", "32", "33"}));
    EXPECT_EQ(g->MasterTabControl->tabText(3), "Arhiv artiklov");
}

TEST_F(ScreenPlacement, ClientModeOneOpensOnlyTheTreesOwnNodes)
{
    TMain &m = Open();
    dm->ClientMode = 1;
    TGlavni *g = Window(15, 15);
    // The same refusal is seen at two levels: PostimajDesnoStran() throws EAbort, and
    // LayOutScreenWindow() turns that into false. A caller of the inner method has to expect the
    // exception.
    EXPECT_THROW(m.PostimajDesnoStran(g, nullptr), EAbort);
    EXPECT_FALSE(m.LayOutScreenWindow(g, nullptr)) << "the abort ends the opening silently";
    // A node of DMx 1 with an address is a screen in this mode: no page is made.
    TGlavni *tree = Window(1, 1, QStringLiteral("https://www.sorvel.si/"));
    m.PostimajDesnoStran(tree, nullptr);
    EXPECT_EQ(tree->NowShowing, TGlavni::nsScreen);
    EXPECT_EQ(tree->WebBrowser, nullptr);
}

TEST_F(ScreenPlacement, AServerFileShowsItsTextReadOnly)
{
    QFile text(env.Path(QStringLiteral("files/navodila.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("Navodila\nRačune potrdite do petka.\n");
    // Closing writes out the buffered text, so the server finds the whole file when the window
    // asks for it.
    text.close();
    TMain &m = Open();
    // Screen id -1 means that the node has no screen, so its address decides what is shown. Only
    // the part after "SERVERFILE:" goes to the server, here "navodila.txt", as the last check
    // shows.
    TGlavni *g = Window(-1, 1, QStringLiteral("SERVERFILE:navodila.txt"));
    ASSERT_TRUE(m.PostimajDesnoStran(g, nullptr));
    EXPECT_EQ(g->NowShowing, TGlavni::nsServerFile);
    ASSERT_TRUE(g->Memo);
    EXPECT_TRUE(g->Memo->isReadOnly());
    EXPECT_EQ(g->Memo->toPlainText(), "Navodila\nRačune potrdite do petka.\n");
    EXPECT_FALSE(g->MasterTabControl->isVisibleTo(g));
    // The work request belongs to the data module and outlives this window, so the file's data
    // must not stay behind in it.
    EXPECT_TRUE(dm->WorkRequest.Body().ClientData().isEmpty());

    // Paths that lead out of the server's folder are refused there; the memo stays empty.
    for (const QString &path : {QStringLiteral("../appserver.db"), env.Path(QStringLiteral("appserver.db"))}) {
        // The answer is set up before the call because the message box opens while the call is
        // running.
        dialogs.AnswerMessageBoxDefault();
        Assign(g, -1, 1, QStringLiteral("SERVERFILE:") + path);
        // A refused file still counts as shown: the result is true, and the refusal appears in the
        // message box. The same window is used again, so the empty memo also proves that the
        // earlier text was cleared.
        EXPECT_TRUE(m.PostimajDesnoStran(g, nullptr));
        EXPECT_TRUE(g->Memo->toPlainText().isEmpty());
        EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("no file"))) << dialogs.Last().Text.toStdString();
    }
    std::lock_guard guard(recordLock);
    // Both outside paths are recorded exactly as they were given, which shows that the client
    // passes them on and that the refusal comes from the server's answer.
    EXPECT_EQ(serverFiles, (QStringList{"navodila.txt", "../appserver.db", env.Path(QStringLiteral("appserver.db"))}));
}

TEST_F(ScreenPlacement, WebPagesLoadOnlyWebAddressesAndFormsNeedTheEmbeddedBrowser)
{
    TMain &m = Open();
    QStringList loaded;
    // Takes the place of the real page loading and only notes the address, so the test needs no
    // browser.
    m.LoadWebPage = [&](TGlavni *, const QUrl &page) { loaded << page.toString(); };
    TGlavni *g = Window(-1, 1, QStringLiteral("%APIPREFIX%pages/novice.html"));
    ASSERT_TRUE(m.PostimajDesnoStran(g, nullptr));
    EXPECT_EQ(g->NowShowing, TGlavni::nsWebPage);
    EXPECT_EQ(loaded, QStringList{QStringLiteral("http://127.0.0.1:%1/scripts/pages/novice.html").arg(port)});
    // Asks the server directly, since the recorder above never fetches the page.
    EXPECT_TRUE(server->WebPage(QStringLiteral("novice.html")).contains("Novice podjetja"));
    EXPECT_FALSE(g->MasterTabControl->isVisibleTo(g));

    const struct
    {
        QString Url, FormId, Box;
    } refused[] = {
            {QString(), QStringLiteral("12"), QStringLiteral("Chromium browser is required to load ksForms.")},
            {QStringLiteral("javascript:alert(1)"), QString(), QStringLiteral("Naslova \"javascript:alert(1)\" ni mogoče odpreti.")},
            {QStringLiteral("/etc/passwd"), QString(), QStringLiteral("Naslova \"/etc/passwd\" ni mogoče odpreti.")},
    };
    for (const auto &c : refused) {
        dialogs.AnswerMessageBoxDefault();
        Assign(g, -1, 1, c.Url, c.FormId);
        // As with a refused server file, the result is true and only the box tells of the refusal.
        EXPECT_TRUE(m.PostimajDesnoStran(g, nullptr));
        EXPECT_EQ(dialogs.Last().Text, c.Box);
    }
    EXPECT_EQ(loaded.size(), 1) << "nothing else was loaded";
    // The window that last showed the web face is given a screen again, and must change back to
    // the screen face.
    Assign(g, 15, 15);
    ASSERT_TRUE(m.PostimajDesnoStran(g, nullptr));
    EXPECT_EQ(g->NowShowing, TGlavni::nsScreen);
}

TEST_F(ScreenPlacement, TheNewerServersScreenAnswerGivesTheTabs)
{
    TMain &m = Open();
    QStringList actions;
    // Tab 40 is not visible and 43 names 41 as its master, so only 41 and 42 become master tabs,
    // with 41 selected. GridContext is XML escaped inside an attribute; read once, it gives a grid
    // element with id 41.
    QString answer = QStringLiteral(
            "<s><x><ScreenTab>"
            "<t ksScreenViewId=\"40\" Caption=\"Skrit\" ksViewId=\"1\" ksLayoutId=\"20\" Visible=\"0\" GridId=\"g40\"/>"
            "<t ksScreenViewId=\"41\" Caption=\"Računi\" ksViewId=\"3\" ksLayoutId=\"21\" Visible=\"1\" ScreenViewType=\"1\" "
            "GridId=\"g41\" GridContext=\"&lt;grid id=&quot;41&quot;/&gt;\"/>"
            "<t ksScreenViewId=\"42\" Caption=\"Nalogi\" ksViewId=\"5\" Visible=\"1\" ShowTabWhenAlone=\"1\"/>"
            "<t ksScreenViewId=\"43\" Master_ksScreenViewId=\"41\" Caption=\"Postavke\" ksViewId=\"4\"/>"
            "</ScreenTab></x></s>");
    // The answer is captured by reference, so assigning the variable later changes the next reply.
    // The status is 200 each time, which means the failure further down can be known only from the
    // Error element in the body.
    dm->NewServerRequestStep = [&](const QString &action, const QString &, QString &out) {
        actions << action;
        out = answer;
        return 200;
    };
    // Made directly, because Window() creates the older kind of window, whose master frame would
    // not pass the cast below.
    auto *g = new TGlavniNew(m.PanelDesnaStran);
    Assign(g, 15, 15);
    ASSERT_TRUE(m.PostimajDesnoStranNew(g, nullptr));
    EXPECT_EQ(actions, QStringList{"getScreen?ksScreenId=15"});
    EXPECT_EQ(Layout(g), "[Računi*|Nalogi] view 3 layout 21 sv 41 type 1 min 0");
    auto *frame = qobject_cast<TGridFrameNew *>(g->MasterFrame);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GridId, "g41");
    ASSERT_TRUE(frame->GridContext());
    EXPECT_EQ(frame->GridContext()->SaveToString().contains(QStringLiteral("<grid id=\"41\"")), true);
    EXPECT_EQ(g->TabsContext->Count(), 1);
    ASSERT_EQ(frame->ArrangeCalls.size(), 1u);

    // A failed answer lays nothing out.
    answer = QStringLiteral("<Error>Zaslon ne obstaja</Error>");
    dialogs.AnswerMessageBoxDefault();
    // A second window is needed: the first already has tabs and an arrange call, so the checks for
    // none would fail on it.
    auto *failed = new TGlavniNew(m.PanelDesnaStran);
    Assign(failed, 15, 15);
    EXPECT_FALSE(m.PostimajDesnoStranNew(failed, nullptr));
    EXPECT_TRUE(failed->MasterFrame->ArrangeCalls.empty());
    EXPECT_EQ(failed->MasterTabControl->count(), 0);
}

} // namespace
