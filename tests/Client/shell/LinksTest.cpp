// Links: the parser's cases and errors, what each link queues, the queue's order and failures, and the
// opening of a screen from a link against the stand-in server.
#include "Client/actions/ExecuteAction.h"
#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/shell/kAppMsgH.h"
#include "Client/shell/kAsyncActionList.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/ScriptedDialogService.h"
#include "tests/Client/shell/MainWindowSession.h"
#include "tests/Client/shell/ShellFixtures.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTreeWidget>

#include <thread>

namespace {

// Writes a queue item as action|integers|strings, such as "2|12,77,-1,-1,-1,-1|5". The booleans
// are left out and need their own check. The joined lists are filled in by one arg() call, so a
// percent sign from a link is not read as a placeholder.
QString Item(const TkAsyncAction &a)
{
    QStringList i, s;
    for (int v : a.ParamI)
        i << QString::number(v);
    for (const QString &v : a.ParamS)
        s << v;
    return QStringLiteral("%1|%2|%3").arg(a.Action).arg(i.join(QLatin1Char(',')), s.join(QLatin1Char(',')));
}

// Reads the items without taking them out, so a test can compare the queue and still pull from it
// afterwards.
QStringList Queue(const TMain &m)
{
    QStringList out;
    for (const TkAsyncAction &a : m.AsyncActionList.Items())
        out << Item(a);
    return out;
}

class LinkParsing : public TempEnvTest
{
protected:
    LinkParsing() { dialogs.SetFailureHandler([](const QString &message) { ADD_FAILURE() << message.toStdString(); }); }

    // Creates an empty file and returns its full path. It has to exist, because a link that names
    // a missing file raises an error.
    QString File(const QString &name)
    {
        const QString path = env.Path(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }

    TScriptedDialogService dialogs;
    // Declared after the dialogs and so destroyed before them.
    TMain main;
};

// Names match in any letter case and blanks around the link are ignored. "abc" and "+4" leave an
// ordinary number at its default, while "-5" is read. ImageIndex and SelectedIndex fill in for
// each other when just one is given.
TEST_F(LinkParsing, FieldsFromEveryFormOfLink)
{
    // The name has both separators of a link in it, so it comes through whole only if the text
    // between angle brackets is not split.
    const QString a = File(QStringLiteral("a&b=c.txt"));
    const QString b = File(QStringLiteral("b.txt"));
    // A pair without a name ends the reading, so "?=5&ViewId=3" gives nothing, but an empty pair
    // as in "3&&ActionId=4" is passed over. A value is cut from its name at the first equals sign,
    // which keeps "Kraj=Ljubljana" whole. In text, "+" becomes a blank and "%%" a percent sign. A
    // repeated FileName adds to the list.
    const struct
    {
        QString Link, Fields;
    } cases[] = {
            {"dv:?ViewId=12&PositionId=345", "ViewId=12 PositionId=345"},
            {"  DV:SorvelDemo?viewid=12&POSITIONID=345  ", "ViewId=12 PositionId=345"},
            {"dv:?ksViewId=7&ProgramModuleId=3&ksReportId=9", "ViewId=7 ksProgramModuleId=3 ReportId=9"},
            {"dv:?ViewId=abc&ActionId=+4", ""},
            {"dv:?ViewId=-5", "ViewId=-5"},
            {"dv:?ImageIndex=4", "ImageIndex=4 SelectedIndex=4"},
            {"dv:?SelectedIndex=2", "ImageIndex=2 SelectedIndex=2"},
            {"dv:?ImageIndex=1&SelectedIndex=3", "ImageIndex=1 SelectedIndex=3"},
            {"dv:?ActionType=4&ActionId=9&_Kind=<A&B>&_x=<1>", "ActionType=4 ActionId=9 Params=prm_Kind=A&B;prm_x=1"},
            {"dv:?_Only=<v>", "Params=prm_Only=v"},
            {"dv:?Text=Ra%c4%8Dun+2024%%", "LnkText=Račun 2024%"},
            {"dv:?HasChildren=1&FilterAlsoRoot=1&IsFromFilter=yes&MasterGridWasAlreadyOpened=0",
             "HasChildren=1 FilterAlsoRoot=1 MasterGridWasAlreadyOpened=0"},
            {"dv:?HasChildren=yes", ""},
            {"dv:?URL=http://x.si/a?b=c&MasterFilters=Kraj=Ljubljana", "lnkURL=http://x.si/a?b=c MasterFilters=Kraj=Ljubljana"},
            {"dv:?ConnectionType=HTTP&SaveClientState=1&Unknown=3&ksScreenId=13", "ksScreenId=13"},
            {"dv:?RootPositionId=-7&MasterActiveTab=31&Master_ksLayoutId=5", "RootPositionId=-7 MasterActiveTab=31 Master_ksLayoutId=5"},
            {"dv:", ""},
            {"dv:SorvelDemo", ""},
            {"dv:?", ""},
            {"dv:?=5&ViewId=3", ""},
            {"dv:?ViewId=3&&ActionId=4", "ViewId=3 ActionId=4"},
            {"dv:?ActionType=3&FileName=<" + a + ">&FileName=<" + b + ">", "ActionType=3 FileName=" + a + ";" + b},
    };
    for (const auto &c : cases) {
        // A new context for each case, so no field can be left over from the one before.
        PContextInfo context;
        EXPECT_TRUE(main.GenerateContextFromLink(context, c.Link)) << c.Link.toStdString();
        EXPECT_EQ(Describe(context), c.Fields) << c.Link.toStdString();
    }
}

// The counterpart of the values passed over above: once a number starts with a minus it has to be
// complete, 12345678901 does not fit into 32 bits, and RootPositionId raises even for "abc".
// Positions in the text errors count from 1, so the percent sign in "ab%4" is at 3.
TEST_F(LinkParsing, ValuesThatCannotBeReadRaise)
{
    const struct
    {
        QString Link, Error;
    } cases[] = {
            {"dv:?ViewId=-", "'-' is not a valid integer value"},
            {"dv:?ViewId=-x", "'-x' is not a valid integer value"},
            {"dv:?ViewId=12345678901", "'12345678901' is not a valid integer value"},
            {"dv:?RootPositionId=abc", "'abc' is not a valid integer value"},
            {"dv:?Text=%zz", "Invalid URL encoded character (%zz) at position 1"},
            {"dv:?Text=ab%4", "Error decoding URL style (%XX) encoded string at position 3"},
            {"dv:?FileName=</no/such/file>", "Datoteka \"/no/such/file\" ne obstaja."},
    };
    for (const auto &c : cases) {
        PContextInfo context;
        try {
            main.GenerateContextFromLink(context, c.Link);
            // Reached just when nothing was raised. It records the failure and goes on with the
            // next case.
            ADD_FAILURE() << c.Link.toStdString();
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), c.Error) << c.Link.toStdString();
        }
    }
}

TEST_F(LinkParsing, AWrongPrefixIsReportedOnce)
{
    dialogs.AnswerMessageBoxDefault();
    PContextInfo context;
    // A value other than the default, to show that even a refused link resets the context.
    context.ViewId = 3;
    EXPECT_FALSE(main.GenerateContextFromLink(context, QStringLiteral(" http://x?ViewId=1")));
    EXPECT_EQ(dialogs.Last().Text, "Neveljavna bližnjica: \" http://x?ViewId=1\".");
    EXPECT_EQ(context.ViewId, -1) << "the defaults are set first";

    // ProcessUrl shows no second box and queues nothing.
    dialogs.AnswerMessageBoxDefault();
    main.ProcessUrl(QStringLiteral("ftp:?ViewId=1"), true, false);
    // Two boxes in all, one for each call: ProcessUrl must not report again what the parser has
    // already reported.
    EXPECT_EQ(dialogs.Shown().size(), 2u);
    EXPECT_EQ(main.AsyncActionList.Count(), 0);
}

// The first number is the kind of work. ActionType 2 and 5 queue the link's own text as 3 and 5.
// Types 3 and 4 queue kind 4 with numbers and strings, where a file link without ActionId gets
// 3309. A view is kind 1, or kind 2 when it has both an ActionId and a PositionId. Numbers that
// the link lacks are -1.
TEST_F(LinkParsing, EachFormOfLinkQueuesItsWork)
{
    const QString f = File(QStringLiteral("x&y.pdf"));
    const struct
    {
        QString Link, Queued;
    } cases[] = {
            {"dv:?ActionType=2&ksScreenId=13", "3||dv:?ActionType=2&ksScreenId=13"},
            {"dv:?ActionType=5&ksScreenId=13", "5||dv:?ActionType=5&ksScreenId=13"},
            {"dv:?ActionType=3&FileName=<" + f + ">", "4|3,3309,-1,-1,-1|" + f + ",,"},
            {"dv:?ActionType=3&ActionId=12&FileName=<" + f + ">", "4|3,12,-1,-1,-1|" + f + ",,"},
            {"dv:?ActionType=4&ActionId=9&ReportId=2&ViewId=3&ksProgramModuleId=11&PositionId=8&_Kind=<A>",
             "4|4,9,2,3,11|,prm_Kind=A,8"},
            {"dv:?ActionType=4", "4|4,-1,-1,-1,-1|,,"},
            {"dv:?ViewId=12&PositionId=345&ActivePage=2&ActiveComp=5&ActiveCompSelStart=1&ActiveCompSelLength=3",
             "1|12,2,5,1,3|345"},
            {"dv:?ViewId=12", "1|12,-1,-1,-1,-1|"},
            {"dv:?viewid=12&actionid=77&positionid=5", "2|12,77,-1,-1,-1,-1|5"},
    };
    for (const auto &c : cases) {
        // With true as the second argument the work stays in the queue until the event loop runs,
        // so it can be compared here.
        main.ProcessUrl(c.Link, true, false);
        EXPECT_EQ(Queue(main), QStringList{c.Queued}) << c.Link.toStdString();
        int action;
        QList<int> i;
        QStringList s;
        QList<bool> b;
        // Empties the queue for the next case, whose comparison expects a single item.
        while (main.AsyncActionList.Pull(action, i, s, b))
            EXPECT_TRUE(b.isEmpty());
    }
    // Links of no action form, and a link far longer than any link, are refused with box 802.
    for (const QString &link : {QStringLiteral("dv:?ViewId=12&ActionId=77"), QStringLiteral("dv:abc"),
                                QStringLiteral("dv:?ActionId=4&PositionId=1"),
                                QStringLiteral("dv:?ViewId=1&PositionId=") + QString(TMain::kMaxLinkLength, QLatin1Char('1'))}) {
        dialogs.AnswerMessageBoxDefault();
        main.ProcessUrl(link, false, false);
        EXPECT_TRUE(dialogs.Last().Text.startsWith(QStringLiteral("Neveljavna bližnjica: \"dv:"))) << link.left(40).toStdString();
        EXPECT_EQ(main.AsyncActionList.Count(), 0);
    }
    QApplication::processEvents(); // the posted runs find the queue empty
}

// The list is last in, first out, and each Pull gives back the number and the three lists that
// were added together.
TEST(AsyncActionList, PullsTheNewestFirstAcrossThreads)
{
    TkAsyncActionList list;
    std::thread other([&] {
        for (int n = 0; n < 100; ++n)
            list.Add(n, {n}, {QString::number(n)}, {n % 2 == 0});
    });
    // Joined before the first Pull, so all 100 items are there and the order is fixed: 99 first,
    // with false as its flag because 99 is odd.
    other.join();
    EXPECT_EQ(list.Count(), 100);
    int action = -1;
    QList<int> i;
    QStringList s;
    QList<bool> b;
    ASSERT_TRUE(list.Pull(action, i, s, b));
    EXPECT_EQ(action, 99);
    EXPECT_EQ(i, QList<int>{99});
    EXPECT_EQ(s, QStringList{"99"});
    EXPECT_EQ(b, QList<bool>{false});
    EXPECT_EQ(list.Count(), 99);
    while (list.Pull(action, i, s, b)) {
    }
    // A Pull that finds nothing leaves the action alone, so it still holds the 0 of the oldest
    // item.
    EXPECT_EQ(action, 0);
    EXPECT_FALSE(list.Pull(action, i, s, b));
}

// Opens the main window on the session of MainWindowSessionTest, with the activity step replaced
// by a function of the test.
class LinkSession : public MainWindowSessionTest
{
protected:
    // The activities' requests are answered here; FailingActivity's raises as a server error would.
    TMain &Open()
    {
        // The base class opens the window first; the step is replaced after that.
        TMain &m = MainWindowSessionTest::Open();
        ExecuteActionStep() = [this](IXMLRequest &request) {
            // Read at the time of the call, so a test can choose the failing activity after
            // Open(). The default of -1 matches none of the ids used here.
            if (request.Body().CurObject().ksObjectActivityId() == FailingActivity)
                throw Exception(QStringLiteral("Aktivnost %1 ni uspela.").arg(FailingActivity));
            return true;
        };
        return m;
    }
    // The step is shared by the program and its function holds a pointer to this fixture, so it
    // has to be taken away before the fixture ends.
    ~LinkSession() override { ExecuteActionStep() = nullptr; }
    int FailingActivity = -1;
    QString Activity(int id) { return QStringLiteral("dv:?ActionType=4&ActionId=%1").arg(id); }
    // Keeps the first word of each executed line, which is "4:2" for activity 2.
    QStringList RunIds() const
    {
        QStringList ids;
        for (const QString &line : dm->ExecutedActions)
            ids << line.section(QLatin1Char(' '), 0, 0);
        return ids;
    }
};

// One run of the queue takes items until it is empty or one of them fails.
TEST_F(LinkSession, PostedLinksRunNewestFirstAndAFailureLeavesTheRest)
{
    TMain &m = Open();
    m.ProcessUrl(Activity(1), true, false);
    m.ProcessUrl(Activity(2), true, false);
    EXPECT_TRUE(dm->ExecutedActions.isEmpty()) << "posted work waits for the message loop";
    QApplication::processEvents();
    EXPECT_EQ(RunIds(), (QStringList{"4:2", "4:1"}));

    dm->ExecutedActions.clear();
    // Added straight to the list, which posts no message; the ProcessUrl below posts the one that
    // starts the run. Newest first, it takes 2, then 3, which fails, and leaves 1.
    m.AsyncActionList.Add(4, {4, 1, -1, -1, -1}, {QString(), QString(), QString()}, {});
    m.AsyncActionList.Add(4, {4, 3, -1, -1, -1}, {QString(), QString(), QString()}, {});
    FailingActivity = 3;
    dialogs.AnswerMessageBoxDefault(); // the application's handler shows the failure
    m.ProcessUrl(Activity(2), true, false);
    QApplication::processEvents();
    EXPECT_EQ(RunIds(), (QStringList{"4:2", "4:3"}));
    EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("Aktivnost 3 ni uspela.")));
    EXPECT_EQ(m.AsyncActionList.Count(), 1) << "the older item waits for the next message";

    // A sent link runs, with what was still queued, before ProcessUrl returns.
    m.ProcessUrl(Activity(5), false, false);
    // Activity 5 was added last and so runs first, and the leftover 1 follows in the same call.
    EXPECT_EQ(RunIds(), (QStringList{"4:2", "4:3", "4:5", "4:1"}));
}

// The third argument is left out here, and it is this that brings the question; the calls above
// pass false and are not asked.
TEST_F(LinkSession, ALinkFromOutsideAsksBeforeItRunsAnActivity)
{
    TMain &m = Open();
    dialogs.AnswerMessageBox(IDNO);
    m.ProcessUrl(Activity(1), false);
    EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("\"Potrdi račun\""))) << dialogs.Last().Text.toStdString();
    EXPECT_TRUE(dm->ExecutedActions.isEmpty());
    // The answer No also means that nothing is queued, so the activity cannot run later.
    EXPECT_EQ(m.AsyncActionList.Count(), 0);

    dialogs.AnswerMessageBox(IDYES);
    // An activity on a record comes in another form of link, without ActionType, and is asked
    // about just the same.
    m.ProcessUrl(QStringLiteral("dv:?ViewId=3&ActionId=2&PositionId=7"), false);
    EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("\"Storniraj račun\"")));

    // Opening a record or a screen is not asked.
    const size_t shown = dialogs.Shown().size();
    m.ProcessUrl(QStringLiteral("dv:?ActionType=2&ksScreenId=11&ksDMxId=11"), false);
    // The number of boxes shown so far has not changed, so no question was put.
    EXPECT_EQ(dialogs.Shown().size(), shown);
}

// The level actions have different ids, 4, 5 and 6, and stand in the link as master, subdetail,
// detail, so a mix-up of the frames would show.
TEST_F(LinkSession, AScreenLinkWalksTheTreeToItsNodeAndRunsTheLevelActions)
{
    TMain &m = Open();
    m.ProcessUrl(QStringLiteral("dv:?ActionType=2&ksProgTreeId=203&ksScreenId=15&ksDMxId=15&Master_ActionId=4&"
                                "SubDetail_ActionId=5&Detail_ActionId=6&MasterActiveTab=31"),
                 false, false);
    // Asserted and not just expected, because the window is used through this pointer below.
    ASSERT_TRUE(m.CurGlavni);
    TGlavni *g = m.CurGlavni;
    EXPECT_EQ(NodeInfoOf(m.TreeView->currentItem())->ksProgTreeId, 203);
    // The tree and the window have to agree on the node, not merely on its id.
    EXPECT_EQ(g->TreeNode, m.TreeView->currentItem());
    EXPECT_EQ(g->FNodeInfo.ksScreenId, 15);
    EXPECT_EQ(g->NodeText, "Pregled poslovanja");
    ASSERT_EQ(g->MasterFrame->ArrangeCalls.size(), 1u);
    EXPECT_EQ(g->MasterFrame->Current_ksScreenViewId, 31) << "the link's master tab";
    EXPECT_EQ(g->MasterFrame->ObjectActivityCalls, std::vector<int>{4});
    EXPECT_EQ(g->DetailFrame->ObjectActivityCalls, std::vector<int>{6});
    EXPECT_EQ(g->SubDetailFrame->ObjectActivityCalls, std::vector<int>{5});
}

TEST_F(LinkSession, AFailedPathRequestStopsAfterTheWindowExists)
{
    TMain &m = Open();
    // A QPointer becomes null if opening the new window destroys the old one, so the comparison
    // below never uses a dangling address.
    QPointer<TGlavni> before = m.CurGlavni;
    dialogs.AnswerMessageBoxDefault(); // the server's message
    m.OpenNodeFromContext(nullptr, QStringLiteral("dv:?ActionType=2&ksProgTreeId=9999&ksScreenId=15&ksDMxId=15"));
    ASSERT_TRUE(m.CurGlavni);
    EXPECT_NE(m.CurGlavni, before);
    // The window was created, but its master frame was never arranged: the work stopped at the
    // failed request.
    EXPECT_TRUE(m.CurGlavni->MasterFrame->ArrangeCalls.empty());
    EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("9999")));

    // Without node and link nothing opens.
    dialogs.AnswerMessageBoxDefault();
    m.OpenNodeFromContext(nullptr, QString());
    EXPECT_EQ(dialogs.Last().Text, "Missing context. Node could not be opened.");
}

// A round trip: the link built from an open window, read by the parser, must give the window's
// node, caption and active tab again.
TEST_F(LinkSession, TheLinkOfANodeReadsBackAsTheNode)
{
    TMain &m = Open();
    m.ProcessUrl(QStringLiteral("dv:?ActionType=2&ksProgTreeId=203&ksScreenId=15&ksDMxId=15&MasterActiveTab=32"),
                 false, false);
    ASSERT_TRUE(m.CurGlavni);
    // The 7 comes back as Master_ActionId. The two values of -1 are left out of the link and
    // return as the parser's default.
    const QString link = dm->GenerateLinkFromContext(2, nullptr, m.CurGlavni, 7, -1, -1);
    EXPECT_TRUE(link.startsWith(QStringLiteral("dv:SorvelDemo?ConnectionType="))) << link.toStdString();
    PContextInfo c;
    ASSERT_TRUE(m.GenerateContextFromLink(c, link));
    EXPECT_EQ(c.ActionType, 2);
    EXPECT_EQ(c.ksScreenId, 15);
    EXPECT_EQ(c.ksDMxId, 15);
    EXPECT_EQ(c.ksProgTreeId, 203);
    EXPECT_EQ(c.LnkText, "Pregled poslovanja");
    EXPECT_EQ(c.MasterActiveTab, 32);
    EXPECT_EQ(c.Master_ActionId, 7);
    EXPECT_EQ(c.Detail_ActionId, -1);
    EXPECT_FALSE(link.contains(QStringLiteral("=-1"))) << "pairs of -1 are left out";
}

// A link given to the dispatcher while the program runs reaches its main window over the instance pipe.
TEST_F(LinkSession, TheDispatcherHandsALinkToTheRunningMainWindow)
{
    // Set before the window opens and before the dispatcher is started, as the dispatcher is a
    // separate process that gets its environment at its start.
    env.SetEnv("DV_REGISTRY_ROOT", QFile::encodeName(env.Path(QStringLiteral("registry"))));
    TMain &m = Open();
    kTAppMsgHandler handler;
    // Ties the handler to the main window before the first link is sent; it must stay alive while
    // the dispatcher runs.
    handler.SetParentForm(&m, pfMain);
    const auto dispatch = [&](const QString &link) {
        QProcess dispatcher;
        dispatcher.start(QStringLiteral(DV_LINKDISPATCHER_EXE), {link});
        ASSERT_TRUE(RunToEnd(dispatcher));
        EXPECT_EQ(dispatcher.exitCode(), 0) << dispatcher.readAllStandardError().toStdString();
        // Lets the window handle what has arrived, so the checks after each dispatch see its
        // result.
        QApplication::processEvents();
    };
    dispatch(QStringLiteral("dv:SorvelDemo?ActionType=2&ksProgTreeId=203&ksScreenId=15&ksDMxId=15"));
    ASSERT_TRUE(m.CurGlavni);
    EXPECT_EQ(m.CurGlavni->FNodeInfo.ksProgTreeId, 203);
    EXPECT_EQ(m.CurGlavni->MasterTabs, (QStringList{"30", "31", "32"}));

    // A link that comes from the dispatcher counts as one from outside, so the activity is asked
    // about, and No leaves it unexecuted.
    dialogs.AnswerMessageBox(IDNO);
    dispatch(QStringLiteral("dv:SorvelDemo?ActionType=4&ActionId=1&ksScreenId=15"));
    EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("\"Potrdi račun\"")));
    EXPECT_TRUE(dm->ExecutedActions.isEmpty());
}

} // namespace
