// The newer server's screen window: a chosen tab's frame takes the grid id and context of the tab's row in
// the screen answer before it is arranged; a tab the answer lacks leaves its frame hidden.
#include "Client/grid/TGridFrameNew.h"
#include "Client/screens/TGlavniNew.h"
#include "Client/session/TNameValueList.h"
#include "Platform/xml/XMLTree.h"
#include "tests/Client/screens/ScreenWindowFixture.h"

namespace {

class ScreenWindowNewTest : public ScreenWindowTest
{
protected:
    ScreenWindowNewTest()
    {
        FillScreenViews(DefaultRows());
        window = std::make_unique<TGlavniNew>();
        window->Request.Body().Set_ksScreenId(5);
        FillTable(window->ScreenTabsCDS.get(), QStringLiteral("ksScreenViewId:i;GridId:s;Visible:s"),
                  {{1, "g-glavni", "1"}, {2, "g-a", "1"}, {5, "g-s", "1"}});
        window->TabsContext = std::make_unique<TNameValueList>();
        window->TabsContext->Add(QStringLiteral("2"), QStringLiteral("<Context><Filter FieldName=\"Id\"/></Context>"));
    }
    TGridFrameNew *Frame(TGridFrame *f) { return qobject_cast<TGridFrameNew *>(f); }

    std::unique_ptr<TGlavniNew> window;
};

TEST_F(ScreenWindowNewTest, AChosenTabGivesItsFrameTheGridIdAndContextFirst)
{
    TGridFrameNew *detail = Frame(window->DetailFrame);
    ASSERT_TRUE(detail);
    window->DetailTabs = QStringList{QStringLiteral("2"), QStringLiteral("3")};
    window->DetailTabControlChange(0);
    EXPECT_EQ(detail->GridId, QStringLiteral("g-a"));
    ASSERT_TRUE(detail->GridContext());
    EXPECT_TRUE(detail->GridContext()->SaveToString().contains(QStringLiteral("FieldName=\"Id\"")));
    ASSERT_EQ(detail->ArrangeCalls.size(), 1u);

    // In the cache but not in the answer: hidden, not arranged, its id and context as they were.
    detail->show();
    window->DetailTabControlChange(1);
    EXPECT_TRUE(detail->isHidden());
    EXPECT_EQ(detail->ArrangeCalls.size(), 1u);
    EXPECT_EQ(detail->GridId, QStringLiteral("g-a"));

    // A tab without a context of its own: the frame has none.
    window->SubDetailTabs = QStringList{QStringLiteral("5")};
    // The special detail frame's arrangement above already refreshed the sub-detail tabs once.
    const size_t before = Frame(window->SubDetailFrame)->ArrangeCalls.size();
    window->SubDetailTabControlChange(0);
    TGridFrameNew *subDetail = Frame(window->SubDetailFrame);
    EXPECT_EQ(subDetail->GridId, QStringLiteral("g-s"));
    EXPECT_FALSE(subDetail->GridContext());
    EXPECT_EQ(subDetail->ArrangeCalls.size(), before + 1);
}

TEST_F(ScreenWindowNewTest, DetailTabsComeFromEveryRowOfTheScreensAnswer)
{
    dm->ksScreenView_JeAlwaysShowOnLayer = true;
    FillTable(window->ScreenTabsCDS.get(),
              QStringLiteral("ksScreenViewId:i;Master_ksScreenViewId:i;Caption:s;ScreenViewType:s;GridId:s;Visible:s;"
                             "AlwaysShowOnLayer:s;Detail_ksViewid:i"),
              {{1, Variant(), "Glavni", "0", "g-glavni", "1", "", Variant()},
               {2, 1, "A", "1", "g-a", "1", "", 20},
               // Hidden by the server, whatever its layer.
               {3, 1, "B", "1", "g-b", "0", "2", 30},
               {6, 1, "D", "1", "g-d", "1", "", 60}});
    MasterRows(*window, {QStringLiteral("Bled")});
    TGridFrameNew *detail = Frame(window->DetailFrame);
    const size_t arranged = detail->ArrangeCalls.size();
    EXPECT_FALSE(window->RefreshDetailTabs(false, 1, 1, nullptr, false));
    EXPECT_EQ(TabTexts(window->DetailTabControl), QStringLiteral("A,D"));
    EXPECT_EQ(window->DetailTabs, (QStringList{QStringLiteral("2"), QStringLiteral("6")}));
    EXPECT_EQ(detail->GridId, QStringLiteral("g-a"));
    ASSERT_TRUE(detail->GridContext());
    EXPECT_EQ(detail->ArrangeCalls.size(), arranged + 1);
    EXPECT_EQ(window->Request.Body().Detail_ksViewId(), 20);

    // The same choice again, asked to refresh: the newer window neither arranges nor refreshes.
    const size_t refreshed = detail->RefreshCalls.size();
    EXPECT_TRUE(window->RefreshDetailTabs(true, 1, 1, nullptr, true));
    EXPECT_EQ(detail->ArrangeCalls.size(), arranged + 1);
    EXPECT_EQ(detail->RefreshCalls.size(), refreshed);
    EXPECT_EQ(TabTexts(window->DetailTabControl), QStringLiteral("A,D"));

    // A master without rows has no detail tabs.
    MasterRows(*window, {});
    window->RefreshDetailTabs(true, 1, 1, nullptr, false);
    EXPECT_TRUE(window->DetailTabs.isEmpty());
    EXPECT_TRUE(window->DetailTabPanel->isHidden());
}

} // namespace
