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

} // namespace
