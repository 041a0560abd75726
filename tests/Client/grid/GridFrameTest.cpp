// The grid frame as its hosts see it: whose request it reads and writes, what a second AfterCreate keeps,
// the notifier's colours on the record counter, its localised texts and menus, and the data-set wizard.
#include "Client/actions/TDataSetWizardForm.h"
#include "Client/edit/TClientEdit.h"
#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/PFilterInfo.h"
#include "Client/session/TNameValueList.h"
#include "Client/shell/Mainp.h"
#include "Platform/ui/Colors.h"
#include "Platform/xml/XMLDocument.h"
#include "tests/Client/session/SessionTablesFixture.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace {

// Checks the grid frame against the windows that host it: a screen, an edit form, a data-set
// wizard and the main window. The flags set on a frame decide which host's request it reads and
// writes, so the tests give each host a request with its own number and look where a value
// arrives. Others follow a frame through AfterCreate, a second AfterCreate and BeforeDestroy, or
// click its buttons and read the noted calls. Session tables and settings have to be filled before
// the frame or wizard that reads them is set up.
class GridFrameTest : public SessionTablesTest
{
protected:
    // A request of its own for each host, told apart by the session id.
    IXMLRequest Request(TXMLDocument &doc, int tag)
    {
        IXMLRequest r = dm->GetNullRequest(doc);
        r.Body().Set_ksScreenId(tag);
        return r;
    }
    // A null request gives 0, a number no host uses, so a frame that finds no request cannot pass
    // for one that found the right one.
    static int Tag(const IXMLRequest &r) { return r.IsNull() ? 0 : r.Body().ksScreenId(); }
};

TEST_F(GridFrameTest, EachHostKindReadsAndWritesItsHostsRequest)
{
    TXMLDocument screenDoc, editDoc, wizardDoc, otherDoc, deskDoc;
    TGlavni screen;
    screen.Request = Request(screenDoc, 1);
    TClientEdit edit;
    edit.Request = Request(editDoc, 2);
    TDataSetWizardForm wizard;
    wizard.Request = Request(wizardDoc, 3);
    TMain main(false);
    main.DezaDizuRequest = Request(deskDoc, 4);

    // The order counts: the choice of the slot below takes the wizard first, then treats
    // everything from EditKind4 on as the edit form and the rest as the screen. A new kind has to
    // go into the matching stretch.
    enum THostKind { Master, Detail, SubDetail, Right, EditKind4, EditKind7, EditOther, Wizard };
    struct TCase
    {
        const char *name;
        THostKind kind;
        int expected;
    } cases[] = {
        {"master grid", Master, 1},
        {"detail grid", Detail, 1},
        {"subdetail grid", SubDetail, 1},
        {"right grid", Right, 1},
        {"edit tab of kind 4, IsOnEdit false", EditKind4, 2},
        {"edit tab of kind 7", EditKind7, 2},
        {"other edit tab", EditOther, 2},
        {"data-set wizard", Wizard, 3},
    };
    for (const TCase &c : cases) {
        TGridFrame frame(&screen);
        frame.IsMasterView = c.kind == Master;
        frame.IsDetailView = c.kind == Detail;
        frame.IsSubDetailView = c.kind == SubDetail;
        frame.IsRightView = c.kind == Right;
        frame.IsIndependentOnEdit = c.kind == EditKind4 || c.kind == EditKind7;
        frame.IsIndependentOnEditFF = c.kind == EditKind7;
        frame.IsOnEdit = c.kind == EditOther;
        frame.IsOnWizard = c.kind == Wizard;
        // Both parents are set in every case, so the frame has to choose by its flags and not by
        // which pointer happens to be filled.
        frame.ParentEdit = &edit;
        frame.ParentWizard = &wizard;
        frame.AfterCreate(&screen);
        EXPECT_EQ(Tag(frame.GetRequest()), c.expected) << c.name;
        EXPECT_EQ(Tag(frame.Request()), c.expected) << c.name << " (as the data module reads it)";
        // Writing goes to the same place.
        frame.SetRequest(Request(otherDoc, 9));
        // A reference to the host's own member, so it shows the request that SetRequest has just
        // put there.
        const IXMLRequest &slot = c.kind == Wizard ? wizard.Request
                                  : c.kind >= EditKind4 ? edit.Request
                                                        : screen.Request;
        EXPECT_EQ(Tag(slot), 9) << c.name;
        // The host keeps the newly written request, and the next case may use the same host.
        // Master and Detail both expect 1, for example, so the 9 is replaced by the number the
        // host started with.
        slot.Body().Set_ksScreenId(c.expected);
    }
    // The info desk: the main window's own frame, arranged by the window itself.
    TGridFrame *desk = main.DezaDizuFrame;
    ASSERT_TRUE(desk->IsOnDezaDizu);
    EXPECT_EQ(Tag(desk->GetRequest()), 4);
    desk->SetRequest(Request(otherDoc, 9));
    EXPECT_EQ(Tag(main.DezaDizuRequest), 9);
    // A frame without a host writes nowhere and reads a null request.
    TGridFrame orphan;
    orphan.IsMasterView = true;
    EXPECT_TRUE(orphan.GetRequest().IsNull());
    orphan.SetRequest(Request(otherDoc, 8));
    EXPECT_TRUE(orphan.Request().IsNull());
}

TEST_F(GridFrameTest, ASecondAfterCreateKeepsOneOfEachListAndFreesTheFilters)
{
    TGlavni screen;
    TGridFrame frame(&screen);
    frame.IsMasterView = true;
    frame.AfterCreate(&screen);
    // The addresses are remembered, because the second AfterCreate must keep the same list objects
    // and not just equal ones.
    const std::vector<TNameValueList *> lists = frame.LayoutDiffLists();
    ASSERT_EQ(lists.size(), size_t(TGridFrame::LayoutDiffListNames().size()));
    for (size_t i = 0; i < lists.size(); ++i)
        EXPECT_NE(lists[i], nullptr) << TGridFrame::LayoutDiffListNames()[int(i)].toStdString();
    TNameValueList *pickLists = frame.nnDDListValues.get();
    pickLists->Add(QStringLiteral("Stanje_1"), QStringLiteral("Odprt"));
    frame.CreateFilter(5)->FieldName = QStringLiteral("Sifra");
    frame.CreateFilter(6);
    // Nothing here deletes this filter, so the frame has to free it when it empties the list.
    frame.KeepFilters_Filters.append(new PFilterInfo);
    frame.Current_ksScreenViewId = 3;

    // What was filled above is now stale: the pick list object stays but loses its entries, both
    // filter lists are emptied, and the screen view id goes from 3 back to -1.
    frame.AfterCreate(&screen);
    EXPECT_EQ(frame.LayoutDiffLists(), lists);
    EXPECT_EQ(frame.nnDDListValues.get(), pickLists);
    EXPECT_TRUE(pickLists->IsEmpty());
    EXPECT_TRUE(frame.Filters.isEmpty());
    EXPECT_TRUE(frame.KeepFilters_Filters.isEmpty());
    EXPECT_EQ(frame.Current_ksScreenViewId, -1);
    EXPECT_TRUE(frame.FrameCreated);

    // Torn down without ever showing a scheduler or chart view: only its own lists go.
    frame.CreateFilter(7);
    // The frame's destructor still runs at the end of the test, so the teardown has to leave null
    // pointers behind and not dangling ones.
    frame.BeforeDestroy(&screen);
    EXPECT_FALSE(frame.FrameCreated);
    for (TNameValueList *list : frame.LayoutDiffLists())
        EXPECT_EQ(list, nullptr);
    EXPECT_TRUE(frame.Filters.isEmpty());
    EXPECT_EQ(frame.Scheduler, nullptr);
    EXPECT_EQ(frame.Chart, nullptr);
}

TEST_F(GridFrameTest, TheNotifierStatusColoursTheRecordCounter)
{
    TGridFrame frame;
    frame.AfterCreate(nullptr);
    auto colour = [&] { return frame.RecordNumberLabel->palette().color(QPalette::WindowText); };
    const QColor before = colour();
    // The cases build on each other and cannot be reordered. A text that is neither started nor
    // stopped leaves the colour as it was: ERROR shows the original colour at first and green once
    // "started" has come. Upper and lower case make no difference.
    struct TCase
    {
        const char *status;
        QColor expected;
    } cases[] = {
        {"ERROR", before},
        {"started", ColorToQColor(clGreen)},
        {"ERROR", ColorToQColor(clGreen)},
        {"STOPPED", ColorToQColor(clRed)},
        {"", ColorToQColor(clRed)},
        {"Started", ColorToQColor(clGreen)},
    };
    for (const TCase &c : cases) {
        frame.SetNotifyStatus(QString::fromLatin1(c.status));
        EXPECT_EQ(colour(), c.expected) << c.status;
    }
}

TEST_F(GridFrameTest, TextsAreLocalisedAndMenuItemsFoundByName)
{
    dm->Language = QStringLiteral("USA");
    // Just four texts have a translation. The others must fall back to their built-in wording,
    // which is why the expectations mix both languages. The shortcut is added after the lookup:
    // "Refresh" becomes "Refresh (F5)".
    FillTable(dm->ksLocalizationCDS.get(), QStringLiteral("ksLocalizationId:i;LocaleValue:s"),
              {{85, "Refresh"}, {251, "Open ..."}, {357, "Balance"}, {86, "Refresh"}});
    TGridFrame frame;
    frame.AfterCreate(nullptr);
    EXPECT_EQ(frame.SimpleFilterBtn->toolTip(), QStringLiteral("Refresh (F5)"));
    EXPECT_EQ(frame.Navigator->Hint(nbRefresh), QStringLiteral("Refresh (F5)"));
    EXPECT_EQ(frame.Navigator->Hint(nbInsert), QStringLiteral("Dodaj (F7)"));
    EXPECT_EQ(frame.SimpleFindBtn->toolTip(), QStringLiteral("Najdi (F3)"));
    EXPECT_EQ(frame.ErrorLabel->text(), QStringLiteral("Refresh ..."));

    struct TItem
    {
        const char *name;
        QString caption;
        int tag;
        QString shortcut;
    } items[] = {
        {"EditPup", "Open ...", 0, "F4"},
        {"IzberiVsePup", "Izberi vse", 0, "Ctrl+A"},
        {"AgregateFunction20Pup", "Balance", 20, ""},
        {"FSumLeafPup", "Prikazuj skupno vsoto listov drevesa na izpisu", 2, ""},
        {"FSumBarcodePup", "Print as a barcode", 7, ""},
        {"GrupiranjeStisnjenoPup", "Grupiranje podatkov - stisnjeno", 5, ""},
        {"Print_LandscapePup", "Ležeče", 1, ""},
        {"GroupByPopupMenuRemove", "Odstrani polje iz grupiranih podatkov", 0, ""},
        {"GroupByPopupMenuSort", "Sortiranje", 0, ""},
        {"TranslateLayoutBtnPup", "Prevedi ...", 0, ""},
    };
    for (const TItem &i : items) {
        const QAction *item = frame.MenuItem(QString::fromLatin1(i.name));
        ASSERT_NE(item, nullptr) << i.name;
        EXPECT_EQ(item->text(), i.caption) << i.name;
        EXPECT_EQ(TGridFrame::ItemTag(item), i.tag) << i.name;
        EXPECT_EQ(item->shortcut().toString(), i.shortcut) << i.name;
    }
    // An unknown name gives null, so code that looks an item up by name has to check the result.
    EXPECT_EQ(frame.MenuItem(QStringLiteral("NoSuchPup")), nullptr);
}

TEST_F(GridFrameTest, OwnerWindowDecidesDropDownModeAndAutoRefresh)
{
    TGlavni screen;
    TClientEdit edit;
    struct TCase
    {
        const char *name;
        bool onScreen, ddMode, windowForbids, sessionForbids;
        bool expectedDDMode, expectedForbidden;
    } cases[] = {
        {"plain screen window", true, false, false, false, false, false},
        {"chooser window", true, true, false, false, true, false},
        {"window forbids auto refresh", true, false, true, false, false, true},
        {"session forbids auto refresh", true, false, false, true, false, true},
        {"edit form: no window settings", false, true, true, false, false, false},
    };
    // In the last case the window flags are both set but the owner is an edit form, and neither
    // takes effect. The session flag is shared by all the cases, so it is written in each one.
    for (const TCase &c : cases) {
        screen.DDMode = c.ddMode;
        screen.AutoRefreshForbidden = c.windowForbids;
        dm->AutoRefreshForbidden = c.sessionForbids;
        TGridFrame frame;
        frame.IsOnEdit = !c.onScreen;
        frame.ParentEdit = &edit;
        // The cast gives both branches of the choice a common pointer type.
        frame.Owner = c.onScreen ? static_cast<QObject *>(&screen) : &edit;
        EXPECT_EQ(frame.GetOwnerDDMode(), c.expectedDDMode) << c.name;
        EXPECT_EQ(frame.IsAutoRefreshForbidden(), c.expectedForbidden) << c.name;
    }
}

TEST_F(GridFrameTest, TheErrorButtonRefreshesAsTheRefreshButtonDoes)
{
    TGridFrame frame;
    frame.AfterCreate(nullptr);
    // The two clicks are noted one after the other and must look alike: asked for by the user, and
    // without creating the filters anew.
    frame.ErrButton->click();
    frame.SimpleFilterBtn->click();
    ASSERT_EQ(frame.RefreshCalls.size(), 2u);
    for (const TGridFrame::TRefreshCall &call : frame.RefreshCalls) {
        EXPECT_TRUE(call.RefreshedByUser);
        EXPECT_FALSE(call.CreateFilters);
    }
}

TEST_F(GridFrameTest, TheDataSetWizardArrangesItsFrameOnceOnItsRequest)
{
    FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;Caption:s;PrimaryIndexFields:s"), {{7, "Izbor", "Id"}});
    TDataSetWizardForm wizard;
    // View, layout and panel setting come before the first show, since that is when the wizard
    // arranges its frame.
    wizard.ksViewId = 7;
    wizard.ksLayoutId = 3;
    wizard.CommonPanelAvailable = false;
    wizard.show();
    // Hiding and showing again must not arrange a second time, so one call is expected in all.
    wizard.hide();
    wizard.show();
    TGridFrame *frame = wizard.WizardFrame;
    ASSERT_EQ(frame->ArrangeCalls.size(), 1u);
    EXPECT_FALSE(frame->ArrangingFrame);
    EXPECT_FALSE(frame->CommonPanelAvailable);
    EXPECT_EQ(frame->Current_ksEditTabId, -1);
    // The wizard's view and layout end up in the detail fields of the request, with -1 for the
    // edit tab, as there is none.
    const IXMLBody body = frame->GetRequest().Body();
    EXPECT_EQ(body.Detail_ksViewId(), 7);
    EXPECT_EQ(body.Detail_ksLayoutId(), 3);
    EXPECT_EQ(body.Detail_ksEditTabId(), -1);
    wizard.Retry();
    EXPECT_EQ(wizard.result(), TDataSetWizardForm::mrRetry);
    EXPECT_EQ(wizard.ModalResult(), 4);
}

} // namespace
