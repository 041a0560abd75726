// The activity fill over cached tables made by hand: which codes give a button, a menu item or a sub-menu
// item at each place, the screen views whose activities chain, the constraint and after-step rules, and
// the field buttons kept across fills.
#include "Client/actions/ActivityLinks.h"
#include "Client/session/TksDM.h"
#include "Client/session/TksDMActivityFill.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "tests/Client/session/SessionTablesFixture.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

namespace {

// The order of the columns is a contract with Activity(), which gives its values by position.
// Tests also overwrite single values by index: 9 to 13 are DoBeforeExecute through
// EnConstraintError, and 20 is ShowNextTo_ksViewSpecId. A column put in the middle would shift
// those without any compile error.
const QString kActivityFields = QStringLiteral(
        "ksObjectActivityId:i;ksObjectId:i;ksViewId:i;FOrder:i;ShowOnView:s;ShowOnEdit:s;ShowOnEditView:s;"
        "Src_ksObjectStatusId:i;Dest_ksObjectStatusId:i;DoBeforeExecute:s;DoAfterExecute:s;VisConstraintFields:s;"
        "EnConstraintFields:s;EnConstraintError:s;Params:s;Caption:s;Hint:s;ksImageIndexId:i;ShortCut:s;"
        "SendByShortCut:s;ShowNextTo_ksViewSpecId:s");

// One activity row of object 1 with the codes given, the rest empty.
std::vector<Variant> Activity(int id, const char *caption, const char *onView, const char *onEdit,
                              const char *onEditView)
{
    // Twenty-one values for the 21 columns above. The id serves as FOrder too, so the order by id
    // and the order by FOrder agree, and the expected lists can be written in id order.
    return {id,       1,       3,       id, onView, onEdit, onEditView, Variant(), Variant(), "0", "0", "", "", "",
            "",       caption, "",      Variant(), "",     "2",    ""};
}

// Each test fills the cached activity table, runs a fill on one panel and one menu, then compares
// the captions found there with the expected ones. The panel and the menu live through the whole
// test, so a second fill meets what the first one left, and leftovers show up as extra captions.
class ActivityMenusTest : public SessionTablesTest
{
protected:
    ActivityMenusTest()
    {
        // The global data module pointer is set to this test's own module, so that code reaching
        // for ksDM and code given *dm work on the same tables.
        ksDM = dm.get();
        panel.resize(400, 60);
        // The one record that the constraint expressions are checked against. With Znesek at 0,
        // "Znesek>0" fails and "Znesek=0" holds.
        record.FieldDefs()->Add(QStringLiteral("Znesek"), ftFloat);
        record.CreateDataSet();
        record.AppendRecord({Variant(0.0)});
    }
    // This body runs before the members and the base class are destroyed, so ksDM is already null
    // when the panel, the menu and then the module go.
    ~ActivityMenusTest() override { ksDM = nullptr; }

    // Can be called again within a test: the tests that do so expect only the newest rows to be
    // offered by the next fill.
    void Activities(const std::vector<std::vector<Variant>> &rows)
    {
        FillTable(dm->ksObjectActivityCDS.get(), kActivityFields, rows);
    }

    // A fill of the panel and the menu for object 1 at the place.
    TAddActivitiesEx Fill(int place, bool ddMode = false, QMenu *subMenu = nullptr)
    {
        // The result holds plain pointers to the fixture's panel, menu and record, and to the
        // caller's sub-menu, which must therefore outlive every fill made with it. Tests change
        // single members before they pass it on.
        TAddActivitiesEx a;
        a.Sender = &panel;
        a.ObjectIds = {1};
        a.ObjectStatusIds = {-1};
        a.Place = place;
        a.ButtonPanel = &panel;
        a.PopupMenu = &menu;
        a.SubMenuItem = subMenu;
        a.DDMode = ddMode;
        a.DataSet = &record;
        return a;
    }

    QStringList Buttons() const
    {
        // The panel itself is never shown, so isVisible() would be false for every button.
        // isHidden() tells whether the button itself was shown or hidden, which leaves out buttons
        // that are kept but not in use.
        QStringList out;
        for (QToolButton *b : panel.findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
            if (!b->isHidden())
                out << b->text();
        return out;
    }
    static QStringList Items(const QMenu &m)
    {
        // Lines are skipped and a disabled item gets "(off)", so one list checks both presence and
        // state. An action that is merely invisible would still be listed: an item no longer
        // wanted has to be out of the menu.
        QStringList out;
        for (QAction *a : m.actions())
            if (!a->isSeparator())
                out << a->text() + (a->isEnabled() ? QString() : QStringLiteral("(off)"));
        return out;
    }

    QWidget panel;
    QMenu menu;
    TClientDataSet record;
};

TEST_F(ActivityMenusTest, EachPlaceReadsItsCodeAsButtonMenuItemOrSubMenuOnly)
{
    struct Case
    {
        // The place picks the column the code is read from: 0 is ShowOnView, 1 is ShowOnEdit, 2 is
        // ShowOnEditView.
        int place;
        const char *code;
        bool ddMode;
        bool button, item;
    };
    // Codes 1 and 2 change meaning with the place: 1 is a button and 2 a menu item at places 0 and
    // 2, but at place 1 it is the other way round. Code 3 gives both at places 0 and 1. Code 4
    // gives a button only at place 0, and none there in DDMode; 5 at place 0 gives neither.
    const Case cases[] = {
            {0, "1", false, true, false}, {0, "2", false, false, true}, {0, "3", false, true, true},
            {0, "4", false, true, false}, {0, "4", true, false, false}, {0, "5", false, false, false},
            {1, "1", false, false, true}, {1, "2", false, true, false}, {1, "3", false, true, true},
            {1, "4", false, false, false}, {2, "1", false, true, false}, {2, "2", false, false, true},
            {2, "4", false, false, false}, {2, "0", false, false, false},
    };
    for (const Case &c : cases) {
        // Only the column of the place under test carries the code. A fill that read another
        // column would find "0" and offer nothing, so the case would fail.
        const char *onView = c.place == 0 ? c.code : "0";
        const char *onEdit = c.place == 1 ? c.code : "0";
        const char *onEditView = c.place == 2 ? c.code : "0";
        Activities({Activity(1, "A", onView, onEdit, onEditView)});
        // A new sub-menu for each case, while the panel and the main menu carry over. Each case
        // thus also checks that the button or item of the one before is gone.
        QMenu sub;
        TAddActivitiesEx a = Fill(c.place, c.ddMode, &sub);
        AddActivitiesEx(*dm, a);
        const QString at = QStringLiteral("place %1 code %2 dd %3").arg(c.place).arg(QLatin1String(c.code)).arg(c.ddMode);
        EXPECT_EQ(Buttons(), c.button ? QStringList{QStringLiteral("A")} : QStringList()) << at.toStdString();
        EXPECT_EQ(Items(menu), c.item ? QStringList{QStringLiteral("A")} : QStringList()) << at.toStdString();
        // Every code but 0 is in the sub-menu, so that a code of 4 on an edit form shows only there.
        EXPECT_EQ(Items(sub), QString::fromLatin1(c.code) == QLatin1String("0") ? QStringList()
                                                                               : QStringList{QStringLiteral("A")})
                << at.toStdString();
    }
}

TEST_F(ActivityMenusTest, ChainedScreenViewsOfferTheirActivitiesOnceAndUnlinkedViewsOfferAll)
{
    // All three have code 1 for viewing, so whatever the screen view lets through appears as a
    // button.
    Activities({Activity(1, "A1", "1", "0", "0"), Activity(2, "B2", "1", "0", "0"), Activity(3, "C3", "1", "0", "0")});
    // A takes activities from B, B from A again.
    FillTable(dm->ksScreenViewCDS.get(), QStringLiteral("ksScreenViewId:i;AvailableObjActs:s;ActionsFrom_ksScreenViewId:i"),
              {{10, "2", 11}, {11, "3", 10}, {12, "2", Variant()}});
    // View 10 links activity 1 and view 11 links activity 2; nothing links activity 3. The link of
    // activity 1 carries "5", a code that gives no button when it stands in the activity's own
    // column, yet A1 is expected as a button.
    FillTable(dm->ksScreenViewObjActCDS.get(), QStringLiteral("ksScreenViewId:i;ksObjectActivityId:i;ShowOnView:s"),
              {{10, 1, "5"}, {11, 2, "1"}});
    TAddActivitiesEx a = Fill(0);
    a.ksScreenViewId = 10;
    AddActivitiesEx(*dm, a);
    // From view 10 the fill takes A1, goes on to view 11 for B2, and is sent back to 10. It has to
    // stop at a view already visited, or it would go round without end or offer A1 twice. C3 is
    // linked by neither view and stays out.
    EXPECT_EQ(Buttons(), (QStringList{QStringLiteral("A1"), QStringLiteral("B2")}));
    // A view with 2 and no links offers every activity of the objects.
    a = Fill(0);
    a.ksScreenViewId = 12;
    AddActivitiesEx(*dm, a);
    EXPECT_EQ(Buttons(), (QStringList{QStringLiteral("A1"), QStringLiteral("B2"), QStringLiteral("C3")}));
}

TEST_F(ActivityMenusTest, ConstraintsAndAfterStepsDecideWhatIsShownAndEnabled)
{
    // Code 1 in ShowOnEdit makes each row a menu item at place 1, so the whole outcome can be read
    // from Items(). The steps come last in the parameters but first in the row, at 9 and 10.
    auto row = [](int id, const char *caption, const char *vis, const char *en, const char *error, const char *before,
                  const char *after) {
        std::vector<Variant> r = Activity(id, caption, "0", "1", "0");
        r[9] = before;
        r[10] = after;
        r[11] = vis;
        r[12] = en;
        r[13] = error;
        return r;
    };
    // The record's amount is 0.
    Activities({row(1, "hidden", "Znesek>0", "", "", "0", "0"), row(2, "error", "", "Znesek>0", "Ni dovoljeno", "0", "0"),
                row(3, "bang", "", "Znesek>0", "!Ni dovoljeno", "0", "0"), row(4, "ok", "", "Znesek=0", "", "0", "0"),
                row(5, "after2", "", "", "", "0", "2"), row(6, "after7", "", "", "", "0", "7"),
                row(7, "after9", "", "", "", "0", "9"), row(8, "after12", "", "", "", "0", "12"),
                row(9, "after12nosave", "", "", "", "3", "12"), row(10, "after1", "", "", "", "0", "1")});
    TAddActivitiesEx a = Fill(1);
    AddActivitiesEx(*dm, a);
    // "hidden" fails its visibility constraint and is left out. "error" and "bang" both fail their
    // enabling constraint, but only the error text that starts with "!" disables the item; without
    // it the item stays enabled. The after-steps have no effect in this fill.
    EXPECT_EQ(Items(menu), (QStringList{QStringLiteral("error"), QStringLiteral("bang(off)"), QStringLiteral("ok"),
                                        QStringLiteral("after2"), QStringLiteral("after7"), QStringLiteral("after9"),
                                        QStringLiteral("after12"), QStringLiteral("after12nosave"), QStringLiteral("after1")}));
    // Ten rows less the hidden one; the disabled "bang" counts too.
    EXPECT_EQ(a.MenuItemCount, 9);
    // A form that closes with OK once saved hides what ends or closes it, unless nothing is saved first.
    a = Fill(1);
    a.HideAfterSteps = true;
    AddActivitiesEx(*dm, a);
    // Steps after of 2, 7, 9 and 12 are dropped and 1 stays. The row with 12 after and 3 before
    // stays as well, so both columns decide together.
    EXPECT_EQ(Items(menu), (QStringList{QStringLiteral("error"), QStringLiteral("bang(off)"), QStringLiteral("ok"),
                                        QStringLiteral("after12nosave"), QStringLiteral("after1")}));
    // The link menu leaves out what is disabled.
    a = Fill(1);
    a.ForLinkMenu = true;
    AddActivitiesEx(*dm, a);
    EXPECT_FALSE(Items(menu).contains(QStringLiteral("bang(off)")));
}

TEST_F(ActivityMenusTest, FieldButtonsAreKeptAcrossFillsAndHiddenWhenNotUsed)
{
    std::vector<Variant> beside = Activity(1, "Podaljšaj", "0", "2", "0");
    // Position 20 is ShowNextTo_ksViewSpecId. A value there sends the button beside a field
    // instead of onto the panel; the other row leaves it empty.
    beside[20] = "20";
    Activities({beside, Activity(2, "Panel", "0", "2", "0")});
    QList<std::pair<QString, QPointer<QPushButton>>> buttons;
    QWidget owner;
    TAddActivitiesEx a = Fill(1);
    // The caller keeps this list between fills, and it is how a later fill finds the buttons it
    // made before. The buttons belong to the owner widget; the list's QPointers turn null when
    // that widget is destroyed.
    a.NextToButtons = &buttons;
    a.NextToButtonsOwner = &owner;
    AddActivitiesEx(*dm, a);
    ASSERT_EQ(buttons.size(), 1);
    // The key is the field's id, then the activity's id: 20 from position 20, 1 from the activity.
    EXPECT_EQ(buttons.first().first, QStringLiteral("20=1"));
    QPushButton *first = buttons.first().second;
    EXPECT_EQ(first->parentWidget(), &owner);
    EXPECT_FALSE(first->isHidden());
    EXPECT_EQ(first->property("Tag").toInt(), 1);
    // Only the other one goes on the panel.
    EXPECT_EQ(Buttons(), QStringList{QStringLiteral("Panel")});
    AddActivitiesEx(*dm, a);
    ASSERT_EQ(buttons.size(), 1);
    // The same object, not merely an equal one: the second fill found the key "20=1" in the list
    // and took its button again.
    EXPECT_EQ(buttons.first().second, first);
    // Clear only: the button stays but is hidden.
    a.ClearOnly = true;
    AddActivitiesEx(*dm, a);
    EXPECT_TRUE(first->isHidden());
    EXPECT_TRUE(Buttons().isEmpty());
}

TEST_F(ActivityMenusTest, AFillAgainReusesTheItemsAndKeepsTheMenusOwnOnes)
{
    // Added before any fill, as a menu that has items of its own would be. The fills must put
    // theirs in front and never take this one away.
    QAction *own = menu.addAction(QStringLiteral("Osveži"));
    Activities({Activity(1, "A", "2", "0", "0"), Activity(2, "B", "2", "0", "0")});
    TAddActivitiesEx a = Fill(0);
    AddActivitiesEx(*dm, a);
    const QList<QAction *> first = menu.actions();
    ASSERT_EQ(first.size(), 4) << "two items, the line, the menu's own";
    Activities({Activity(3, "C", "2", "0", "0")});
    TAddActivitiesEx again = Fill(0);
    AddActivitiesEx(*dm, again);
    EXPECT_EQ(Items(menu), (QStringList{"C", "Osveži"}));
    EXPECT_EQ(menu.actions().first(), first.first()) << "the first item is taken again";
    // A reused item has to get the new activity's id in its Tag, since the click handler knows the
    // activity by nothing else.
    EXPECT_EQ(menu.actions().first()->property("Tag").toInt(), 3);
    EXPECT_EQ(menu.actions().last(), own);
    // The taken item runs the new fill's handler only.
    int clicks = 0;
    TAddActivitiesEx third = Fill(0);
    // Adds up the tags instead of counting calls, so the total shows both which activity was
    // clicked and how often.
    third.OnClick = [&clicks](QObject *item) { clicks += item->property("Tag").toInt(); };
    AddActivitiesEx(*dm, third);
    menu.actions().first()->trigger();
    // One run for activity 3 gives 3. If the handler were connected twice the sum would be 6, and
    // with an old tag it would be 1.
    EXPECT_EQ(clicks, 3);
}

TEST_F(ActivityMenusTest, FillsOfChangingSizeLeaveOnlyTheirButtonsAndItemsBeforeOneLine)
{
    menu.addAction(QStringLiteral("Osveži"));
    // Items() leaves lines out, so they are counted apart; a line left behind by an earlier fill
    // would otherwise pass unseen.
    const auto lines = [this] {
        int n = 0;
        for (QAction *item : menu.actions())
            n += item->isSeparator() ? 1 : 0;
        return n;
    };
    struct TStep
    {
        QStringList captions;
        bool clearOnly;
        QStringList items;
        int lines;
    };
    // The steps run in turn on the same menu and panel: the set grows, shrinks, empties and fills
    // again. When no activities are left, by an empty table or by ClearOnly, the line goes too, as
    // it would have nothing to divide. The step after must then bring it back, once.
    const std::vector<TStep> steps = {
            {{"A", "B"}, false, {"A", "B", "Osveži"}, 1},
            {{"C", "D", "E"}, false, {"C", "D", "E", "Osveži"}, 1},
            {{"F"}, false, {"F", "Osveži"}, 1},
            {{}, false, {"Osveži"}, 0},
            {{"G", "H"}, false, {"G", "H", "Osveži"}, 1},
            {{"I"}, true, {"Osveži"}, 0},
            {{"J", "K"}, false, {"J", "K", "Osveži"}, 1},
    };
    // Runs on across the steps, so no id is used twice: A and B are 1 and 2, C to E are 3 to 5. A
    // reused item that kept its old tag or name can then be told from a renewed one.
    int id = 0;
    for (const TStep &step : steps) {
        std::vector<std::vector<Variant>> rows;
        // Code 3 at place 0 gives both a button and a menu item, so the same captions are expected
        // in both.
        for (const QString &caption : step.captions)
            rows.push_back(Activity(++id, caption.toUtf8().constData(), "3", "0", "0"));
        Activities(rows);
        TAddActivitiesEx a = Fill(0);
        a.ClearOnly = step.clearOnly;
        AddActivitiesEx(*dm, a);
        const std::string at = step.captions.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(Items(menu), step.items) << at;
        EXPECT_EQ(lines(), step.lines) << at;
        EXPECT_EQ(Buttons(), step.clearOnly ? QStringList() : step.captions) << at;
        // Each item carries its own activity's tag.
        for (QAction *item : menu.actions()) {
            if (item->objectName().startsWith(QLatin1String("ObjectActivityItem"))) {
                // The object name holds the activity's id as well, so a reused item must be
                // renamed together with its new tag. The menu's own items have other names and are
                // passed over.
                EXPECT_EQ(item->objectName(), QStringLiteral("ObjectActivityItem%1").arg(item->property("Tag").toInt()));
            }
        }
    }
    // An item of the menu's own put before the activities: they go first again, before its own ones.
    menu.insertAction(menu.actions().first(), new QAction(QStringLiteral("Nova"), &menu));
    Activities({Activity(++id, "L", "3", "0", "0")});
    TAddActivitiesEx a = Fill(0);
    AddActivitiesEx(*dm, a);
    // L goes before Nova although Nova stood in front of the old items, so the place is found anew
    // on each fill. The line count of 1 shows that the old line did not stay behind beside a new
    // one.
    EXPECT_EQ(Items(menu), (QStringList{"L", "Nova", "Osveži"}));
    EXPECT_EQ(lines(), 1);
    EXPECT_EQ(Buttons(), QStringList{"L"});
}

TEST_F(ActivityMenusTest, TheServersEvaluatedRowsDecideWhatIsShownAndEnabled)
{
    TClientDataSet rows;
    // Here the rows arrive with Visible and Enabled already worked out, in place of constraint
    // expressions. The first is visible but disabled, the second is not visible, and the third has
    // no value in either column.
    rows.SetData(TestPacket(QStringLiteral("ksObjectActivityId:i;ShowOnView:s;ShowOnEdit:s;ShowOnEditView:s;Caption:s;"
                                           "Hint:s;Visible:s;Enabled:s;ksImageIndexId:i"),
                            {{Variant(1), Variant(QStringLiteral("3")), Variant(QStringLiteral("0")), Variant(QStringLiteral("0")),
                              Variant(QStringLiteral("Potrdi $Znesek$")), Variant(QStringLiteral("!x")), Variant(QStringLiteral("1")),
                              Variant(QStringLiteral("0")), Variant()},
                             {Variant(2), Variant(QStringLiteral("2")), Variant(QStringLiteral("0")), Variant(QStringLiteral("0")),
                              Variant(QStringLiteral("Skrita")), Variant(QString()), Variant(QStringLiteral("0")),
                              Variant(QStringLiteral("1")), Variant()},
                             {Variant(3), Variant(QStringLiteral("2")), Variant(QStringLiteral("0")), Variant(QStringLiteral("0")),
                              Variant(QStringLiteral("Storno")), Variant(QString()), Variant(QString()), Variant(QString()),
                              Variant()}},
                            200));
    TAddActivitiesEx a = Fill(0);
    // The evaluated rows themselves take the place of the record; the cached activity table is not
    // filled in this test.
    a.DataSet = &rows;
    AddActivitiesNew(*dm, a);
    EXPECT_EQ(Buttons(), QStringList{QStringLiteral("Potrdi $Znesek$")}) << "the caption as it stands";
    // Code 3 gives the first row a button and an item, and its Enabled of 0 shows as "(off)". The
    // second is left out for its Visible of 0. The third, with both columns blank, counts as shown
    // and enabled, but with code 2 it is an item only.
    EXPECT_EQ(Items(menu), (QStringList{"Potrdi $Znesek$(off)", "Storno"}));
    // The hint becomes the tooltip unchanged, with its leading "!".
    EXPECT_EQ(menu.actions().first()->toolTip(), QStringLiteral("!x"));
    // No objects: nothing.
    TAddActivitiesEx none = Fill(0);
    none.DataSet = &rows;
    // The same rows are given again, so only the object id of -1 can be what empties the menu and
    // the panel; the items of the fill before must go as well.
    none.ObjectIds = {-1};
    AddActivitiesNew(*dm, none);
    EXPECT_TRUE(Items(menu).isEmpty());
    EXPECT_TRUE(Buttons().isEmpty());
}

TEST_F(ActivityMenusTest, ButtonsOpenTheSessionsActivityMenu)
{
    Activities({Activity(7, "A", "1", "0", "0")});
    TAddActivitiesEx a = Fill(0);
    AddActivitiesEx(*dm, a);
    // A panel button is named "ObjectActivity" and the activity's id, which is how it is found
    // here.
    QToolButton *button = panel.findChild<QToolButton *>(QStringLiteral("ObjectActivity7"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->contextMenuPolicy(), Qt::CustomContextMenu);
    // Hides the fixture's own menu of the same name: from here on, menu is the session's activity
    // menu.
    QMenu *menu = ObjectActivityPopupMenu(*dm);
    EXPECT_EQ(ObjectActivityPopupMenu(*dm), menu) << "one menu for the session";
    const auto item = [menu](const char *name) { return menu->findChild<QAction *>(QLatin1String(name)); };
    struct TCase
    {
        bool translation;
        const char *admin;
        bool translate, metadata;
    } cases[] = {{false, "0", false, false}, {true, "0", true, false}, {false, "2", false, true}};
    for (const TCase &c : cases) {
        dm->TranslationPossible = c.translation;
        dm->UserIsAdmin = QString::fromLatin1(c.admin);
        // The signal is sent by hand because the menu is never opened. Visibility is worked out at
        // this moment from the module's two settings, so it follows changes made since the menu
        // was built.
        emit menu->aboutToShow();
        EXPECT_EQ(item("TranslateObjecActivityPup")->isVisible(), c.translate) << c.admin;
        EXPECT_EQ(item("MenuItem1")->isVisible(), c.metadata) << c.admin;
    }
    EXPECT_EQ(item("actSendLinkToClipBoardPup")->text(), QStringLiteral("Pošlji bližnjico v odložišče"));
    // The metadata record of the button's activity, from the session when no form or grid holds it.
    std::vector<std::pair<QObject *, QString>> opened;
    // Takes the place of opening an edit form and records who asked for which view and record. It
    // holds a reference to a local list, so it must not be called after the test body ends.
    dm->OpenEditStep = [&opened](TOpenEditCall &call) {
        opened.emplace_back(call.Sender, QStringLiteral("%1:%2").arg(call.ksViewId).arg(call.Id));
        return 0;
    };
    // The menu serves every activity button, and this property tells it which one it was opened
    // for. It is set by hand here, and it must hold a QObject pointer to be read back as one.
    menu->setProperty("PopupComponent", QVariant::fromValue<QObject *>(button));
    item("MenuItem1")->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, dm.get());
    // View 38 and record 7: the id comes from the button's activity, which is the only one in the
    // table.
    EXPECT_EQ(opened[0].second, QStringLiteral("38:7"));
}

} // namespace
