// The history of visited nodes: the steps on the entry list, and the back and forward buttons on the main
// window against the stand-in server (a vanished node, a screen's page history walked first).
#include "Client/shell/MainpRules.h"
#include "tests/Client/shell/TabsFixture.h"

#include <QToolButton>

namespace {

// The list as "A B [C] D" with the walk's position in brackets.
QString Shown(const QStringList &entries, int pos)
{
    QStringList out;
    for (qsizetype i = 0; i < entries.size(); ++i)
        out << (i == pos ? QLatin1Char('[') + entries.at(i) + QLatin1Char(']') : entries.at(i));
    return out.join(QLatin1Char(' '));
}

// Steps as the main window makes them: "v X" leaves the place X for another, "b X" and "f X" press back and
// forward while X is shown; after each step the list and what the step moved to.
TEST(HistorySteps, BackForwardAndRecord)
{
    struct TStep
    {
        const char *Step;
        const char *Expected; // the list after the step; "-" when the step did nothing
    };
    const TStep steps[] = {
            {"b A", "-"}, {"f A", "-"},            // an empty history, and forward at the live end
            {"v A", "A"}, {"v B", "A B"},          // visiting A, B, then C
            {"b C", "A [B] C"}, {"b B", "[A] B C"}, // back twice: B, then A
            {"b A", "-"},                          // already at the oldest
            {"f A", "A [B] C"},                    // forward: B again
            {"v B", "A B"},                        // choosing D cuts off what lay ahead
            {"f D", "-"},                          // so forward does nothing
    };
    QStringList entries;
    QList<QTreeWidgetItem *> nodes;
    int pos = -1;
    for (const TStep &s : steps) {
        const QString step = QString::fromLatin1(s.Step);
        const QString place = step.mid(2);
        bool did = true;
        if (step.startsWith('v'))
            THistoryStep::Record(entries, nodes, pos, place, nullptr);
        else if (step.startsWith('b'))
            did = THistoryStep::Back(entries, nodes, pos, place, nullptr);
        else
            did = THistoryStep::Forward(entries, nodes, pos, place);
        EXPECT_EQ(did ? Shown(entries, pos) : QStringLiteral("-"), QString::fromLatin1(s.Expected)) << s.Step;
        EXPECT_EQ(nodes.size(), entries.size());
    }
}

TEST(HistorySteps, TwentyOneVisitsKeepTheTwentyNewest)
{
    QStringList entries;
    QList<QTreeWidgetItem *> nodes;
    int pos = -1;
    for (int i = 1; i <= 21; ++i)
        THistoryStep::Record(entries, nodes, pos, QString::number(i), nullptr);
    EXPECT_EQ(entries.size(), 20);
    EXPECT_EQ(entries.first(), "2");
    // Back from the live end still reaches the place left just before, and the oldest goes with the new end.
    ASSERT_TRUE(THistoryStep::Back(entries, nodes, pos, QStringLiteral("22"), nullptr));
    EXPECT_EQ(entries.size(), 20);
    EXPECT_EQ(entries.first(), "3");
    EXPECT_EQ(entries.at(pos), "21");
}

using NodeHistoryTest = TabsTest;

TEST_F(NodeHistoryTest, TheButtonsWalkTheVisitedNodes)
{
    WithoutPinnedTabs();
    TMain &m = Open();
    Visit(200, 201);
    m.IzberiNode(Node(202), false);
    m.IzberiNode(Node(101), false);
    auto selected = [&m] { return NodeInfoOf(m.TreeView->currentItem())->ksProgTreeId; };
    m.HBackSBtnClick(m.HBackSBtn);
    EXPECT_EQ(selected(), 202);
    EXPECT_EQ(m.CurGlavni->FNodeInfo.ksProgTreeId, 202) << "the screen follows the step";
    m.HBackSBtnClick(m.HBackSBtn);
    EXPECT_EQ(selected(), 201);
    m.HBackSBtnClick(m.HForwardSBtn);
    EXPECT_EQ(selected(), 202);
    // The entry's link is the place as it was left, with the node's ids.
    EXPECT_TRUE(m.HistoryList.at(m.HistoryListPoz).contains("ActionType=5&ksProgramModuleId=57&ksDMxId=14&ksScreenId=14&ksProgTreeId=202"))
            << m.HistoryList.at(m.HistoryListPoz).toStdString();
    m.IzberiNode(Node(100), false);
    EXPECT_EQ(m.HistoryListPoz, -1);
    m.HBackSBtnClick(m.HForwardSBtn);
    EXPECT_EQ(selected(), 100) << "forward at the live end does nothing";
}

TEST_F(NodeHistoryTest, ANodeThatWentShowsItsEntry)
{
    WithoutPinnedTabs();
    TMain &m = Open();
    Visit(200, 201);
    m.IzberiNode(Node(101), false);
    // The folder's reload drops its children; the step finds its node gone.
    Node(200)->setExpanded(false);
    Sql("DELETE FROM dv_prog_tree WHERE ksProgTreeId = 201");
    Node(200)->setExpanded(true);
    ASSERT_EQ(Node(201), nullptr);
    dialogs.AnswerMessageBoxDefault();
    m.HBackSBtnClick(m.HBackSBtn);
    EXPECT_TRUE(dialogs.Last().Text.endsWith("ni več na voljo")) << dialogs.Last().Text.toStdString();
    EXPECT_TRUE(dialogs.Last().Text.contains("ksProgTreeId=201"));
    EXPECT_FALSE(m.IsBackOrFwdOperation);
    EXPECT_EQ(NodeInfoOf(m.TreeView->currentItem())->ksProgTreeId, 101);
}

TEST_F(NodeHistoryTest, AScreensPageHistoryIsWalkedFirst)
{
    WithoutPinnedTabs();
    TMain &m = Open();
    Visit(200, 201);
    m.IzberiNode(Node(202), false);
    // A page with two steps back.
    int pageBack = 2;
    QStringList walked;
    m.WebHistoryStep = [&](TGlavni *glavni, bool back) {
        EXPECT_EQ(glavni, m.CurGlavni);
        if (!back || pageBack == 0)
            return false;
        --pageBack;
        walked << QStringLiteral("page");
        return true;
    };
    for (int i = 0; i < 3; ++i)
        m.HBackSBtnClick(m.HBackSBtn);
    EXPECT_EQ(walked.join(QLatin1Char(',')), "page,page");
    EXPECT_EQ(NodeInfoOf(m.TreeView->currentItem())->ksProgTreeId, 201) << "then the node history";
}

} // namespace
