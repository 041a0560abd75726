// An activity's page and server form: the rows they get as managed data sets, with the parameters, and what
// the page changed written back only when it closes with OK.
#include "Client/session/TksDM.h"
#include "Client/grid/TGridFrame.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/TNetDataSet.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "tests/Client/session/SessionTablesFixture.h"
#include "tests/support/FakeMainHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// A grid that notes the queued activities run on it; During runs inside an activity's run.
class TQueueFrame : public TGridFrame
{
public:
    // Not owned, and used without a check: a test has to set it before an activity can run on the
    // grid.
    QStringList *Runs = nullptr;
    std::function<void(int)> During;
    // Replaces the real run by one line of text: grid, activity, parameters, constraint check and
    // external flag, as in "A:7:X=1:1:0".
    void xObjectActivityClick(QObject *Sender, int ksObjectActivityId, bool CheckConstraints, const QString &InitialParams,
                              bool External) override
    {
        *Runs << QStringLiteral("%1:%2:%3:%4:%5")
                         .arg(objectName())
                         .arg(ksObjectActivityId)
                         .arg(InitialParams)
                         .arg(CheckConstraints ? 1 : 0)
                         .arg(External ? 1 : 0);
        // An extra entry instead of an assertion: the tests compare the whole list, so a wrong
        // sender makes them fail.
        if (Sender != this)
            *Runs << QStringLiteral("sender?");
        // Called after the run is noted, so whatever the hook triggers comes later in the list.
        if (During)
            During(ksObjectActivityId);
    }
};

// Gives each test three rows with the keys 10, 20 and 30 and a host whose AppPage stands in for
// the page window. ksDM points to the fixture's dm for the length of a test and is cleared in the
// destructor, before the base class frees dm.
class ActivityPagesTest : public SessionTablesTest
{
protected:
    ActivityPagesTest()
    {
        ksDM = dm.get();
        dm->NetClient = std::make_unique<TNetClient>(nullptr, QStringLiteral(QUELLITH_DIR));
        dm->ServerURL = QStringLiteral("https://streznik.example/app");
        rows.FieldDefs()->Add(QStringLiteral("RacunId"), ftInteger);
        rows.FieldDefs()->Add(QStringLiteral("Stevilka"), ftWideString, 20);
        rows.FieldDefs()->Add(QStringLiteral("Opomba"), ftWideString, 40);
        rows.CreateDataSet();
        rows.AppendRecord({10, "2024-0010", "prva"});
        // The second row has a null Opomba, so a text found there later can only have been written
        // back from the page.
        rows.AppendRecord({20, "2024-0020", Variant()});
        rows.AppendRecord({30, "2024-0030", "tretja"});
    }
    ~ActivityPagesTest() override
    {
        ksDM = nullptr;
    }

    static QString Text(TNetDataSet *set, const char *field)
    {
        TNetField *f = set->FindField(QLatin1String(field));
        return f ? f->AsString() : QStringLiteral("<none>");
    }

    TClientDataSet rows;
    TFakeMainHost main;
};

TEST_F(ActivityPagesTest, APageGetsTheRowsAndItsParametersAndWritesTheCurrentRowBackOnlyOnOk)
{
    rows.SetRecNo(2);
    // The handler captures these by reference, so the second opening reuses it with another answer
    // and another current row.
    int answer = 1, shown = 0;
    QString current = QStringLiteral("2024-0020");
    main.AppPage = [&](QObject *, int ksFormId, const QString &Url, TNetDataSet *ParamDataSet, TNetDataSet *NetDataSet,
                          TNetDataSet *ParentNetDataSet, bool StartHidden) {
        ++shown;
        EXPECT_EQ(ksFormId, -1);
        // $RacunId$ is filled from the current row, here 20, and the page name is joined to the
        // server's address with a slash.
        EXPECT_EQ(Url, QStringLiteral("https://streznik.example/app/racun.html?id=20"));
        EXPECT_EQ(ParamDataSet, nullptr);
        EXPECT_EQ(ParentNetDataSet, nullptr);
        EXPECT_TRUE(StartHidden);
        // Every row, standing on the current one, with the parameters in that row.
        EXPECT_EQ(NetDataSet->RecordCount(), 3);
        EXPECT_EQ(Text(NetDataSet, "Stevilka"), current);
        EXPECT_EQ(Text(NetDataSet, "param_PositionId"), QStringLiteral("20"));
        EXPECT_EQ(Text(NetDataSet, "param_SelectedRows"), QStringLiteral("10;20"));
        EXPECT_EQ(Text(NetDataSet, "Kupec"), QStringLiteral("x"));
        // The change goes into the managed set; rows gets it only if the handler then answers 1.
        NetDataSet->FieldByName(QStringLiteral("Opomba"))->SetAsString(QStringLiteral("s strani"));
        return answer;
    };
    const QString params = QStringLiteral("param_pageName=racun.html?id=$RacunId$\r\nparam_startHidden=1\r\nKupec=x");
    EXPECT_EQ(dm->OpenAppPage(nullptr, &rows, 20, QStringLiteral("10;20"), params), 1);
    EXPECT_EQ(rows.FieldByName(QStringLiteral("RacunId"))->AsInteger(), 20);
    EXPECT_EQ(rows.FieldByName(QStringLiteral("Opomba"))->AsString(), QStringLiteral("s strani"));
    // The written value must be posted: an edit left open would keep the row in the edit state.
    EXPECT_EQ(rows.State(), dsBrowse);

    rows.SetRecNo(3);
    current = QStringLiteral("2024-0030");
    answer = 2;
    // The current row is now 30, so the page name has 20 written out to give the address the
    // handler expects.
    EXPECT_EQ(dm->OpenAppPage(nullptr, &rows, 20, QStringLiteral("10;20"),
                              QStringLiteral("param_pageName=racun.html?id=20\r\nparam_startHidden=1\r\nKupec=x")),
              2);
    EXPECT_EQ(rows.FieldByName(QStringLiteral("Opomba"))->AsString(), QStringLiteral("tretja"));
    // The checks inside the handler count only if it ran, so the number of openings is checked
    // too.
    EXPECT_EQ(shown, 2);
}

TEST_F(ActivityPagesTest, APageWithoutPositionOrSelectionGetsNeitherAndNoPageNameOpensNothing)
{
    main.AppPage = [&](QObject *, int, const QString &Url, TNetDataSet *, TNetDataSet *NetDataSet, TNetDataSet *, bool StartHidden) {
        EXPECT_EQ(Url, QStringLiteral("https://streznik.example/app/p.html"));
        EXPECT_FALSE(StartHidden);
        // A position of -1 and an empty selection leave the fields out altogether; they are not
        // passed as empty values.
        EXPECT_EQ(NetDataSet->FindField(QStringLiteral("param_PositionId")), nullptr);
        EXPECT_EQ(NetDataSet->FindField(QStringLiteral("param_SelectedRows")), nullptr);
        return 1;
    };
    // With a slash already at the end of the server's address, the joined address must not get a
    // second one.
    dm->ServerURL = QStringLiteral("https://streznik.example/app/");
    EXPECT_EQ(dm->OpenAppPage(nullptr, &rows, -1, QString(), QStringLiteral("param_pageName=p.html")), 1);
    // From here on any opening is a failure, because the missing name has to be noticed before the
    // host is asked.
    main.AppPage = [](QObject *, int, const QString &, TNetDataSet *, TNetDataSet *, TNetDataSet *, bool) {
        ADD_FAILURE() << "no page opens without its name";
        return 0;
    };
    try {
        dm->OpenAppPage(nullptr, &rows, 1, QString(), QStringLiteral("Kupec=x"));
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Missing parameter \"param_pageName\"."));
    }
}

// Placeholders are replaced by encoded values, so "a&b=c/../x" becomes "a%26b%3Dc%2F..%2Fx" and
// its slashes no longer divide the path. That is why "$Opomba$" opens, while a ".." written as a
// path segment in the page name itself is refused.
TEST_F(ActivityPagesTest, ThePageAddressTakesTheRecordsValuesEncodedAndStaysOnTheSessionsServer)
{
    QStringList opened;
    main.AppPage = [&](QObject *, int, const QString &Url, TNetDataSet *, TNetDataSet *, TNetDataSet *, bool) {
        opened << Url;
        return 1;
    };
    dm->kusUserId = 17;
    rows.SetRecNo(1);
    rows.Edit();
    rows.FieldByName(QStringLiteral("Opomba"))->SetAsString(QStringLiteral("a&b=c/../x"));
    rows.Post();
    struct Case
    {
        const char *page;
        const char *url; // empty: refused
    };
    const Case cases[] = {
            {"racun.html?u=§CUSR§&o=$Opomba$", "https://streznik.example/app/racun.html?u=17&o=a%26b%3Dc%2F..%2Fx"},
            {"../drugo/stran.html", ""},
            {"racun/..", ""},
            {"$Opomba$", "https://streznik.example/app/a%26b%3Dc%2F..%2Fx"},
    };
    for (const Case &c : cases) {
        opened.clear();
        // The page name holds the sign § outside ASCII, so it is read as UTF-8.
        const QString params = QStringLiteral("param_pageName=") + QString::fromUtf8(c.page);
        if (*c.url) {
            EXPECT_EQ(dm->OpenAppPage(nullptr, &rows, -1, QString(), params), 1) << c.page;
            EXPECT_EQ(opened, QStringList{QString::fromUtf8(c.url)}) << c.page;
        } else {
            EXPECT_THROW(dm->OpenAppPage(nullptr, &rows, -1, QString(), params), Exception) << c.page;
            EXPECT_TRUE(opened.isEmpty()) << c.page;
        }
    }
}

// Queuing and starting are separate steps: AddExecuteAction only stores the entry,
// RunActionsAfterExecute(true) starts the timer, and its tick empties the queue. The tick is
// called directly here, so the test need not wait for the timer.
TEST_F(ActivityPagesTest, TheQueueWaitsForTheActivitysEndRunsOnceAndDropsWhatIsGone)
{
    // Held by a pointer so that it can be freed while its entry is still queued.
    auto gone = std::make_unique<QObject>();
    QObject other;
    dm->AddExecuteAction(5, QStringLiteral("A=1"), gone.get());
    EXPECT_FALSE(dm->RunActionsAfterExecuteTimer->isActive()) << "the activity that queued it starts it";
    dm->RunActionsAfterExecute(true);
    EXPECT_TRUE(dm->RunActionsAfterExecuteTimer->isActive());
    // A second call while the tick is pending does nothing more.
    dm->AddExecuteAction(6, QString(), &other);
    dm->RunActionsAfterExecute(true);
    EXPECT_EQ(dm->ExecuteGridActionList.size(), 2u);
    gone.reset();
    // The entry stays in the list but its target reads as null once the object is gone, which is
    // how the tick can tell.
    EXPECT_EQ(dm->ExecuteGridActionList[0].Target, nullptr);
    // The tick takes the queue: the freed grid's entry and the one for no grid are dropped.
    dm->RunActionsAfterExecuteTimerTimer();
    EXPECT_TRUE(dm->ExecuteGridActionList.empty());
    EXPECT_FALSE(dm->RunActionsAfterExecuteTimer->isActive());
    // Nothing queued, nothing started.
    dm->RunActionsAfterExecute(true);
    EXPECT_FALSE(dm->RunActionsAfterExecuteTimer->isActive());
}

// Unlike a page, a form gets its parameters in a data set of their own, and a position of -1 is
// passed on as it is.
TEST_F(ActivityPagesTest, AServerFormGetsTheSelectedRowsInTheirOrderAndItsParameters)
{
    rows.SetRecNo(1);
    main.AppPage = [&](QObject *Owner, int ksFormId, const QString &, TNetDataSet *ParamDataSet, TNetDataSet *NetDataSet,
                          TNetDataSet *ParentNetDataSet, bool StartHidden) {
        EXPECT_EQ(Owner, nullptr);
        EXPECT_EQ(ksFormId, 77);
        EXPECT_TRUE(StartHidden);
        EXPECT_EQ(ParentNetDataSet, nullptr);
        EXPECT_EQ(NetDataSet->RecordCount(), 2);
        NetDataSet->First();
        // The selection "30;99;10" sets the order: 30 comes first although it is the last of the
        // rows, 99 matches none, and 10 follows.
        EXPECT_EQ(Text(NetDataSet, "RacunId"), QStringLiteral("30"));
        NetDataSet->Next();
        EXPECT_EQ(Text(NetDataSet, "RacunId"), QStringLiteral("10"));
        EXPECT_EQ(Text(ParamDataSet, "PositionId"), QStringLiteral("-1"));
        // The parameter keeps the selection as it was given, with the 99 that has no row.
        EXPECT_EQ(Text(ParamDataSet, "SelectedRows"), QStringLiteral("30;99;10"));
        EXPECT_EQ(Text(ParamDataSet, "param_ksFormId"), QStringLiteral("77"));
        EXPECT_EQ(Text(ParamDataSet, "Namen"), QStringLiteral("pregled"));
        return 1;
    };
    // A key the rows lack is left out.
    EXPECT_EQ(dm->OpenAppPageForm(nullptr, &rows, QStringLiteral("RacunId"), -1, QStringLiteral("30;99;10"),
                                  QStringLiteral("param_ksFormId=77\r\nNamen=pregled")),
              1);
    EXPECT_EQ(rows.RecNo(), 1) << "the rows' position is kept";

    try {
        // A text that is no number counts as a missing form id and gives the same message.
        dm->OpenAppPageForm(nullptr, &rows, QStringLiteral("RacunId"), -1, QString(), QStringLiteral("param_ksFormId=abc"));
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("FormId not found in params."));
    }
}

TEST_F(ActivityPagesTest, QueuedActivitiesRunInOrderOnceAfterTheTickAndWhatTheyQueueWaitsForTheNextCall)
{
    QStringList runs;
    TQueueFrame first, second;
    first.setObjectName(QStringLiteral("A"));
    second.setObjectName(QStringLiteral("B"));
    first.Runs = second.Runs = &runs;
    // The second activity queues a follow-up while it runs.
    second.During = [&](int id) {
        if (id == 8)
            dm->AddExecuteAction(9, QStringLiteral("Nato=1"), &first);
    };
    dm->AddExecuteAction(7, QStringLiteral("X=1"), &first);
    dm->AddExecuteAction(8, QString(), &second);
    // Started before the request, so the time measured covers the whole wait for the tick.
    QElapsedTimer clock;
    clock.start();
    dm->RunActionsAfterExecute(true);
    dm->RunActionsAfterExecute(true);
    // The activity that asked returns to the loop first: nothing runs before the tick.
    QCoreApplication::processEvents();
    EXPECT_TRUE(runs.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !runs.isEmpty(); }, 5000));
    EXPECT_GE(clock.elapsed(), 200);
    EXPECT_EQ(runs, (QStringList{QStringLiteral("A:7:X=1:1:0"), QStringLiteral("B:8::1:0")}));
    // The follow-up waits in the queue for the next call; the first two do not run again.
    QTest::qWait(400);
    EXPECT_EQ(runs.size(), 2);
    ASSERT_EQ(dm->ExecuteGridActionList.size(), 1u);
    EXPECT_EQ(dm->ExecuteGridActionList[0].ActionId, 9);
    // With false the queue runs within the call, so the result can be checked at once.
    dm->RunActionsAfterExecute(false);
    EXPECT_EQ(runs.last(), QStringLiteral("A:9:Nato=1:1:0"));
    EXPECT_TRUE(dm->ExecuteGridActionList.empty());
}

TEST_F(ActivityPagesTest, ClearingTheQueueEmptiesItOrRemovesOneEntryThatTheTickThenSkips)
{
    QStringList runs;
    TQueueFrame grid;
    grid.setObjectName(QStringLiteral("G"));
    grid.Runs = &runs;
    for (int id : {1, 2, 3})
        dm->AddExecuteAction(id, QStringLiteral("P=%1").arg(id), &grid);
    // The argument is an index, not an activity: 1 removes the activity with the id 2. The entry
    // is blanked in place, so the list keeps its three entries and the other indexes stay valid.
    dm->ClearExecuteAction(1);
    // Indexes outside the queue change nothing.
    dm->ClearExecuteAction(-1);
    dm->ClearExecuteAction(3);
    ASSERT_EQ(dm->ExecuteGridActionList.size(), 3u);
    // The reference points into the queue, so it is used only before the run that empties it.
    const TExecuteGridAction &removed = dm->ExecuteGridActionList[1];
    EXPECT_EQ(removed.ActionId, -1);
    EXPECT_TRUE(removed.Params.isEmpty());
    EXPECT_EQ(removed.Target, nullptr);
    dm->RunActionsAfterExecute(false);
    EXPECT_EQ(runs, (QStringList{QStringLiteral("G:1:P=1:1:0"), QStringLiteral("G:3:P=3:1:0")}));

    runs.clear();
    dm->AddExecuteAction(4, QString(), &grid);
    dm->AddExecuteAction(5, QString(), &grid);
    dm->RunActionsAfterExecute(true);
    // The timer is already running when the queue is emptied, so the tick that follows must find
    // nothing and leave the timer stopped.
    dm->ClearAllExecuteAction();
    EXPECT_TRUE(dm->ExecuteGridActionList.empty());
    dm->RunActionsAfterExecuteTimerTimer();
    EXPECT_TRUE(runs.isEmpty());
    EXPECT_FALSE(dm->RunActionsAfterExecuteTimer->isActive());
}

} // namespace
