// Pinned tabs against the stand-in server: pinning at the end and at a dropped position, unpinning from the
// menu, a refused save, renaming and the next log-in, the save of preference rows (request 156) with its
// checks, and the link texts of the renaming.
#include "Client/shell/MainpRules.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "tests/Client/helpers/WizardFakes.h"
#include "tests/Client/shell/TabsFixture.h"

namespace {

class PinnedTabsTest : public TabsTest
{
protected:
    // The user's pinned rows on the server, in their order: "caption:FOrder".
    QString ServerPins()
    {
        return Column("SELECT Caption || ':' || FOrder FROM kusUserPreference WHERE kusUserId = 1 AND PreferenceType = 1 "
                      "ORDER BY FOrder");
    }
};

TEST_F(PinnedTabsTest, PinningAtTheEndAndAtADroppedPosition)
{
    TMain &m = Open();
    Edit(QStringLiteral("E1"));
    Edit(QStringLiteral("E2"));
    // Pinned 0 and 1, E1 at 2, E2 at 3: the fourth tab goes to position 2.
    m.ActivateTab(3, false);
    m.PINMultiTabClick();
    EXPECT_EQ(ServerPins(), "Izdani računi:1,Partnerji:2,E2:3");
    EXPECT_EQ(m.PinedTabs.size(), 3);
    EXPECT_EQ(m.MultiTabState().remove(QLatin1Char('!')), "[P:Izdani računi][P:Partnerji][P:E2*][E1][Nov ...]");
    EXPECT_EQ(m.PinedTabs.at(2), Column("SELECT kusUserPreferenceId FROM kusUserPreference WHERE Caption = 'E2'"));
    const QString context = Column("SELECT Context FROM kusUserPreference WHERE Caption = 'E2'");
    EXPECT_TRUE(context.startsWith("dv:SorvelDemo?")) << context.toStdString();
    EXPECT_EQ(Column("SELECT ksImageIndexId FROM kusUserPreference WHERE Caption = 'E2'"), "47");

    // An ordinary tab dropped on pinned position 0: the old rows move on, the new one is first.
    m.MoveMultiTab(3, 0, false);
    EXPECT_EQ(ServerPins(), "E1:1,Izdani računi:2,Partnerji:3,E2:4");
    EXPECT_EQ(m.MultiTabState().remove(QLatin1Char('!')), "[P:E1*][P:Izdani računi][P:Partnerji][P:E2][Nov ...]");
    EXPECT_EQ(FormIndexes(), "E1=0 Izdani računi=1 - E2=3 -");
    // A pinned tab dragged within the group: the rows follow the bar's order.
    m.MoveMultiTab(0, 2, false);
    EXPECT_EQ(ServerPins(), "Izdani računi:1,Partnerji:2,E1:3,E2:4");
    EXPECT_EQ(FormIndexes(), "Izdani računi=0 - E1=2 E2=3 -");
}

TEST_F(PinnedTabsTest, UnpinningFromTheMenuClosesTheTabAndRenumbersTheRows)
{
    Sql("INSERT INTO kusUserPreference (kusUserId, PreferenceType, FOrder, Caption, ksImageIndexId, Context) VALUES "
        "(1, 1, 3, 'Artikli', 2, 'dv:SorvelDemo?ActionType=2&ksProgramModuleId=15&ksDMxId=12&ksScreenId=12&ksProgTreeId=102')");
    TMain &m = Open();
    ASSERT_EQ(m.PinedTabs.size(), 3);
    m.ActivateTab(1, false);
    m.UnPINMultiTabClick();
    EXPECT_EQ(ServerPins(), "Izdani računi:1,Artikli:2");
    EXPECT_EQ(m.PinedTabs.size(), 2);
    EXPECT_EQ(m.MultiTabState().remove(QLatin1Char('!')).remove(QLatin1Char('*')), "[P:Izdani računi][P:Artikli][Nov ...]");
    // A pinned tab dropped beyond the pinned group is unpinned where it lands.
    Edit(QStringLiteral("E1"));
    m.MoveMultiTab(0, 2, false);
    EXPECT_EQ(ServerPins(), "Artikli:1");
    EXPECT_EQ(FormIndexes(), "- E1=1 Izdani računi=2 -");
}

TEST_F(PinnedTabsTest, ARefusedSaveLeavesThePinsAsTheyWere)
{
    TMain &m = Open();
    Edit(QStringLiteral("E1"));
    Sql("INSERT OR REPLACE INTO dv_meta (name, value) VALUES ('failing_request_types', '156')");
    dialogs.AnswerMessageBoxDefault();
    m.PINMultiTabClick();
    EXPECT_EQ(m.PinedTabs.size(), 2);
    EXPECT_EQ(ServerPins(), "Izdani računi:1,Partnerji:2");
    EXPECT_EQ(m.MultiTabControl->tabText(2), "E1");
    // The refused row stays pending locally, so that nothing of the user's is lost.
    EXPECT_EQ(dm->kusUserPreferenceCDS->ChangeCount(), 1);
    EXPECT_TRUE(dialogs.Last().Text.contains("156")) << dialogs.Last().Text.toStdString();
    // Unpinning refused keeps the tab pinned.
    dialogs.AnswerMessageBoxDefault();
    m.ActivateTab(0, false);
    m.UnPINMultiTabClick();
    EXPECT_EQ(m.PinedTabs.size(), 2);
    EXPECT_EQ(ServerPins(), "Izdani računi:1,Partnerji:2");
}

TEST_F(PinnedTabsTest, ARenamedTabShowsItsNewCaptionAfterTheNextLogIn)
{
    TMain &m = Open();
    TRegisteredWindow<IInputWizard> window(&TWizardWindows::InputWizard, [](TFakeWindow<IInputWizard> &w) {
        w.Value = QStringLiteral("Računi 2025");
        return 1;
    });
    m.ActivateTab(0, false);
    m.RenameMultiTabPupClick();
    EXPECT_EQ(window.Seen.FieldCaption, "Naziv zavihka:");
    EXPECT_EQ(window.Seen.Sfk, 1);
    EXPECT_EQ(window.Seen.DisplayWidth, 40);
    EXPECT_EQ(m.MultiTabControl->tabText(0), "Računi 2025");
    EXPECT_EQ(m.CurGlavni->NodeText, "Računi 2025");
    EXPECT_EQ(Column("SELECT Caption FROM kusUserPreference WHERE kusUserPreferenceId = 1"), "Računi 2025");
    EXPECT_TRUE(Column("SELECT Context FROM kusUserPreference WHERE kusUserPreferenceId = 1").contains("&Text=Ra%c4%8duni+2025"));

    TMain &again = Open();
    EXPECT_EQ(again.MultiTabControl->tabText(0), "Računi 2025");
    ASSERT_TRUE(again.CurGlavni);
    // The link walks the tree to its node, whose text the window keeps; a pinned tab captions its window.
    EXPECT_EQ(again.CurGlavni->windowTitle(), "Računi 2025") << "the pinned tab opened first shows it on its screen";
    EXPECT_EQ(again.CurGlavni->NodeText, "Izdani računi");
    EXPECT_EQ(again.CurGlavni->FNodeInfo.ksScreenId, 13);
}

TEST_F(PinnedTabsTest, ATabOfAnotherKindIsNotPinned)
{
    TMain &m = Open();
    auto *other = new QWidget(m.PanelDesnaStran);
    int imageId = -1;
    QString caption;
    dialogs.AnswerMessageBoxDefault();
    EXPECT_TRUE(m.PinnedTabLink(other, imageId, caption).isEmpty());
    EXPECT_EQ(dialogs.Last().Text, "This kind of tab can not be pinned.");
}

TEST_F(PinnedTabsTest, PreferenceRowsOfAnotherUserAreRefused)
{
    CreatedSession();
    EXPECT_TRUE(dm->SaveUserPreferences(nullptr)) << "nothing pending sends nothing";
    TClientDataSet *prefs = dm->kusUserPreferenceCDS.get();
    // A row for user 2 goes with one of the user's own: the whole save is refused.
    for (int user : {1, 2}) {
        prefs->Append();
        prefs->FieldByName("kusUserId")->SetAsInteger(user);
        prefs->FieldByName("PreferenceType")->SetAsInteger(0);
        prefs->FieldByName("FieldName")->SetAsString(QStringLiteral("Setting%1").arg(user));
        prefs->Post();
    }
    dialogs.AnswerMessageBoxDefault();
    EXPECT_FALSE(dm->SaveUserPreferences(nullptr));
    EXPECT_TRUE(dialogs.Last().Text.contains("another user")) << dialogs.Last().Text.toStdString();
    EXPECT_EQ(Column("SELECT COUNT(*) FROM kusUserPreference WHERE FieldName LIKE 'Setting%'"), "0");
    // Changing a row of another user by its id is refused too.
    ASSERT_TRUE(prefs->Locate("kusUserPreferenceId", Variant(3), {}));
    prefs->Edit();
    prefs->FieldByName("kusUserId")->SetAsInteger(2);
    prefs->Post();
    dialogs.AnswerMessageBoxDefault();
    EXPECT_FALSE(dm->SaveUserPreferences(nullptr));
    EXPECT_EQ(Column("SELECT kusUserId FROM kusUserPreference WHERE kusUserPreferenceId = 3"), "1");
    // Refused rows stay pending until they are given up.
    EXPECT_GT(prefs->ChangeCount(), 0);
    prefs->CancelUpdates();
    // The user's own row: saved with a new id, which the cache then holds.
    prefs->Append();
    prefs->FieldByName("kusUserId")->SetAsInteger(1);
    prefs->FieldByName("PreferenceType")->SetAsInteger(0);
    prefs->FieldByName("FieldName")->SetAsString(QStringLiteral("Mine"));
    prefs->Post();
    EXPECT_TRUE(dm->SaveUserPreferences(nullptr));
    const QString id = Column("SELECT kusUserPreferenceId FROM kusUserPreference WHERE FieldName = 'Mine'");
    EXPECT_FALSE(id.isEmpty());
    EXPECT_TRUE(prefs->Locate("FieldName", Variant(QStringLiteral("Mine")), {}));
    EXPECT_EQ(prefs->FieldByName("kusUserPreferenceId")->AsString(), id);
}

TEST(PinnedTabLinks, TheCaptionInsideTheLinkIsReplacedEncoded)
{
    struct TCase
    {
        const char *Context, *Old, *New, *Expected;
    };
    const TCase cases[] = {
            {"dv:Db?ActionType=2&Text=Partnerji&HasChildren=0", "Partnerji", "Moji partnerji",
             "dv:Db?ActionType=2&Text=Moji+partnerji&HasChildren=0"},
            // Letters outside ASCII are UTF-8 bytes in lower-case hexadecimal; the kept marks stay.
            {"dv:Db?X=1&Text=Izdani+ra%c4%8duni", "Izdani računi", "Računi (2025)!",
             "dv:Db?X=1&Text=Ra%c4%8duni+(2025)!"},
            {"dv:Db?X=1&Text=a%2fb", "a/b", "x@y_z*", "dv:Db?X=1&Text=x@y_z*"},
            // Every occurrence; the new caption holding the old one is not searched again.
            {"dv:Db?X=1&Text=A&Text=A", "A", "AA", "dv:Db?X=1&Text=AA&Text=AA"},
            // Only after "&": the first pair is not a caption of the link's.
            {"dv:Db?Text=A&X=1", "A", "B", "dv:Db?Text=A&X=1"},
            // The comparison heeds case.
            {"dv:Db?text=A&Text=a", "A", "B", "dv:Db?text=A&Text=a"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(ReplaceLinkCaption(QString::fromUtf8(c.Context), QString::fromUtf8(c.Old), QString::fromUtf8(c.New)),
                  QString::fromUtf8(c.Expected))
                << c.Context;
    EXPECT_EQ(LinkTextEncode(QStringLiteral("a+b&c=d#%")), "a%2bb%26c%3dd%23%25");
}

} // namespace
