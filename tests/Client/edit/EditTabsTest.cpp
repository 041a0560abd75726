// The record edit form's tabs at run time: their state from metadata, record and overrides, the
// detail grid below a tab's fields, header tabs, the wheel over a tab, and a page without its tab.
#include "tests/Client/edit/EditFormFixture.h"

#include "Client/controls/kDBComboBox.h"
#include "Client/grid/TGridFrame.h"
#include "Platform/data/Field.h"
#include "Platform/ui/ExitVeto.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// Builds small edit forms from metadata rows and checks which tabs appear, what they hold and when
// they may be left. A test fills the metadata, creates the form, then changes the form's own
// state, such as overrides or the read-only flag, before DoAfterCreate works out the tabs from all
// of it. Tests about layout also give the form a size and show it, and those about focus process
// events and skip where the platform grants none. The data module is shared by the rounds of a
// loop, so each round sets again what it depends on.
class EditTabs : public EditFormTest
{
protected:
    // Adds one override to the form's request, so it needs an existing form and has to come before
    // DoAfterCreate. The tab is addressed by its id as text in FieldName: hiding tab 2 is
    // FieldName "2", PropertyName "##TabVisible##", Value "2".
    void Override(TClientEdit &f, int tabId, const char *property, const QString &value)
    {
        const IXMLViewSpecOverrides item = f.Request.Body().ViewSpecOverrides().Add();
        item.Set_ksViewId(1);
        item.Set_FieldName(QString::number(tabId));
        item.Set_PropertyName(QString::fromLatin1(property));
        item.Set_Value(value);
    }
    // Captions in tab order. A hidden page still counts in QTabWidget::count(), so each index is
    // tested for visibility first.
    QStringList Tabs(const QTabWidget *pages) const
    {
        QStringList out;
        for (int i = 0; i < pages->count(); ++i)
            if (pages->isTabVisible(i))
                out << pages->tabText(i);
        return out;
    }
};

TEST_F(EditTabs, TheStateOfATabFromItsColumnsTheRecordAndTheOverrides)
{
    // leaf is the record's value in the field List, and a null property means that the case has no
    // override.
    struct TCase
    {
        const char *name;
        QString visible, leaf;
        const char *property;
        QString value;
        bool shown;
    };
    // Visible 3 shows the tab on a leaf only and 2 on a node only. An override beats the column
    // both ways: 1 shows a tab with Visible 0, and 2 hides a tab with Visible 1.
    const TCase cases[] = {
            {"3 on a node", QStringLiteral("3"), QStringLiteral("0"), nullptr, {}, false},
            {"3 on a leaf", QStringLiteral("3"), QStringLiteral("1"), nullptr, {}, true},
            {"2 on a leaf", QStringLiteral("2"), QStringLiteral("1"), nullptr, {}, false},
            {"2 on a node", QStringLiteral("2"), QStringLiteral("0"), nullptr, {}, true},
            {"TabVisible 1 over Visible 0", QStringLiteral("0"), QStringLiteral("1"), "##TabVisible##", QStringLiteral("1"), true},
            {"TabVisible 2 hides", QStringLiteral("1"), QStringLiteral("1"), "##TabVisible##", QStringLiteral("2"), false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument names List as the field that tells leaf from node; the third record
        // value below fills it.
        Metadata({TTabRow(1, QStringLiteral("Osnovno")), TTabRow(2, QStringLiteral("Drugo")).Shown(c.visible)},
                 {TSpecRow(1, QStringLiteral("A")), TSpecRow(2, QStringLiteral("B")).OnTab(QStringLiteral("2"))}, {}, {}, {},
                 QStringLiteral("List"));
        TClientEdit &f = Form(QStringLiteral("A;B;List"), false, {QStringLiteral("a"), QStringLiteral("b"), c.leaf});
        if (c.property)
            Override(f, 2, c.property, c.value);
        f.DoAfterCreate(&f);
        EXPECT_EQ(Tabs(f.ePageControl).contains(QStringLiteral("Drugo")), c.shown);
    }
}

TEST_F(EditTabs, TabEnabledOverridesTheFormsReadOnlyState)
{
    for (const QString &value : {QStringLiteral("1"), QStringLiteral("0")}) {
        SCOPED_TRACE(value.toStdString());
        Metadata({TTabRow(1, QStringLiteral("Osnovno"))}, {TSpecRow(1, QStringLiteral("A"))});
        TClientEdit &f = Form(QStringLiteral("A"));
        // Set before DoAfterCreate, because the tab's flags are worked out there from the form's
        // read-only state and the override together.
        f.TableIsReadOnly = true;
        Override(f, 1, "##TabEnabled##", value);
        f.DoAfterCreate(&f);
        // The override moves the flags together: "1" forces the tab enabled and clears all three
        // disabled flags although the form is read-only, while "0" leaves it unforced with all
        // three set.
        const TTabInfo &t = *f.TabList[0].second;
        EXPECT_EQ(t.TabIsForcedEnabled, value == QLatin1String("1"));
        EXPECT_EQ(t.TabCompsDisabled, value != QLatin1String("1"));
        EXPECT_EQ(t.TabUpdDisabled, value != QLatin1String("1"));
        EXPECT_EQ(t.TabDelDisabled, value != QLatin1String("1"));
    }
}

TEST_F(EditTabs, ATabOnDemandAndANestedTabWithoutItsDataHaveNoTab)
{
    // The two tabs are missing for different reasons: tab 2 waits to be opened on demand, and tab
    // 3 has the nested style but the record has no detail field for it.
    Metadata({TTabRow(1, QStringLiteral("Osnovno")), TTabRow(2, QStringLiteral("Na zahtevo")).Demand(QStringLiteral("1")),
              TTabRow(3, QStringLiteral("Postavke")).Style(QStringLiteral("1"))},
             {TSpecRow(1, QStringLiteral("A")), TSpecRow(2, QStringLiteral("B")).OnTab(QStringLiteral("2"))});
    TClientEdit &f = Form(QStringLiteral("A;B"));
    f.DoAfterCreate(&f);
    EXPECT_EQ(Tabs(f.ePageControl), QStringList{QStringLiteral("Osnovno")});
    // Having no visible tab does not mean having no entry: the tab's info has to stay, since
    // opening on demand starts from it.
    ASSERT_NE(f.TabInfo(QStringLiteral("2")), nullptr);
    EXPECT_TRUE(f.TabInfo(QStringLiteral("2"))->TabOnDemand);
}

TEST_F(EditTabs, ADetailTabShowsTheRecordsRowsBelowItsFields)
{
    Metadata({TTabRow(1, QStringLiteral("Glava")), TTabRow(5, QStringLiteral("Postavke")).Style(QStringLiteral("1"))},
             {TSpecRow(1, QStringLiteral("A")), TSpecRow(2, QStringLiteral("B")).OnTab(QStringLiteral("5"))});
    // Last() lands on the row of tab 5, which was listed second. The view id written there ties
    // the tab to view 4.
    dm->ksEditTabCDS->Last();
    dm->ksEditTabCDS->Edit();
    dm->ksEditTabCDS->FieldByName(QStringLiteral("Tab_ksViewId"))->SetAsString(QStringLiteral("4"));
    dm->ksEditTabCDS->Post();
    // Filled again with two views, because the detail grid needs a row for view 4 next to the
    // form's own view 1.
    FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;Caption:s;TreeIsLeafField:s;EditMinWidth:s;EditMinHeight:s;"
                                             "Default_ksObjectId:s;ObjectField:s;StatusField:s"),
              {{Variant(1), Variant(QStringLiteral("Računi")), Variant(QString()), Variant(QString()), Variant(QString()),
                Variant(QString()), Variant(QString()), Variant(QString())},
               {Variant(4), Variant(QStringLiteral("Postavke")), Variant(QString()), Variant(QString()), Variant(QString()),
                Variant(QString()), Variant(QString()), Variant(QString())}});
    TClientEdit &f = Form(QString());
    // The record with its detail rows as the nested table of the tab.
    TClientDataSet cds;
    cds.FieldDefs()->Add(QStringLiteral("A"), ftWideString, 10);
    cds.FieldDefs()->Add(QStringLiteral("B"), ftWideString, 10);
    TFieldDef *nested = cds.FieldDefs()->AddFieldDef();
    // The name carries the link: view 4, then tab 5. It has to agree with Tab_ksViewId above and
    // with the tab's id, or the tab finds no rows.
    nested->Name = QStringLiteral("Detail_4_5");
    nested->DataType = ftDataSet;
    nested->ChildDefs()->Add(QStringLiteral("Artikel"), ftWideString, 20);
    cds.CreateDataSet();
    // The record stays open while its nested rows are appended and posted, and is itself posted
    // last, so that the rows belong to it.
    cds.Append();
    cds.FieldByName(QStringLiteral("A"))->SetAsString(QStringLiteral("a"));
    TClientDataSet *lines = dynamic_cast<TDataSetField *>(cds.FieldByName(QStringLiteral("Detail_4_5")))->NestedDataSet();
    for (const char *item : {"Vijak", "Matica", "Podložka"}) {
        lines->Append();
        lines->FieldByName(QStringLiteral("Artikel"))->SetAsString(QString::fromUtf8(item));
        lines->Post();
    }
    cds.Post();
    f.ClientDataSet->SetData(cds.Data());
    f.ClientDataSet->First();
    // Makes sure the three rows survived the copy through SetData, so that a wrong count further
    // down points to the grid and not to this setup.
    ASSERT_EQ(dynamic_cast<TDataSetField *>(f.ClientDataSet->FieldByName(QStringLiteral("Detail_4_5")))->NestedDataSet()->RecordCount(), 3);
    f.resize(600, 400);
    f.DoAfterCreate(&f);
    EXPECT_EQ(Tabs(f.ePageControl), (QStringList{QStringLiteral("Glava"), QStringLiteral("Postavke")}));
    TTabInfo &t = *f.TabInfo(QStringLiteral("5"));
    f.show();
    // Making the page current is what brings up the detail grid, so the frame is looked at only
    // after this line.
    f.ePageControl->setCurrentWidget(t.TabSheet);
    ASSERT_NE(f.DetailFrame, nullptr);
    EXPECT_FALSE(f.DetailFrame->isHidden());
    EXPECT_EQ(f.DetailFrame->ClientDataSet->RecordCount(), 3);
    EXPECT_EQ(f.DetailFrame->Current_ksEditTabId, 5);
    EXPECT_TRUE(f.DetailFrame->IsOnEdit);
    // The request carries the detail's view id only while its tab is current; it is -1 again once
    // the first tab is back.
    EXPECT_EQ(f.Request.Body().Detail_ksViewId(), 4);
    EXPECT_FALSE(f.DetailFrame->ArrangingFrame);
    ASSERT_FALSE(f.DetailFrame->ArrangeCalls.empty());
    // Below the tab's fields, to the page's bottom.
    const QPoint page = t.TabSheet->mapTo(f.ePageControl, QPoint(0, 0));
    // Both checks use the page control's coordinates, so the sheet's offset is added. With an
    // offset of 30, a MinHeight of 100 and a margin of 5, the grid starts at 135.
    EXPECT_EQ(f.DetailFrame->y(), page.y() + t.MinHeight + f.TopMargin);
    EXPECT_EQ(f.DetailFrame->y() + f.DetailFrame->height(), page.y() + t.TabSheet->height());
    // Back on the first tab the grid goes.
    f.ePageControl->setCurrentIndex(0);
    EXPECT_TRUE(f.DetailFrame->isHidden());
    EXPECT_EQ(f.Request.Body().Detail_ksViewId(), -1);
}

TEST_F(EditTabs, HeaderTabs)
{
    // Styles 6 and 8 send a tab to the header control, while tab 2 without such a style goes to
    // the main one. That is why "Osnovno" is missing from the header's list.
    Metadata({TTabRow(1, QStringLiteral("Glava")).Style(QStringLiteral("6")), TTabRow(2, QStringLiteral("Osnovno")),
              TTabRow(3, QStringLiteral("Cela")).Style(QStringLiteral("8"))},
             {TSpecRow(1, QStringLiteral("A")), TSpecRow(2, QStringLiteral("B")).OnTab(QStringLiteral("2")),
              TSpecRow(3, QStringLiteral("C")).OnTab(QStringLiteral("3"))});
    TClientEdit &f = Form(QStringLiteral("A;B;C"));
    f.resize(600, 400);
    f.show();
    // Run by hand after show(), since the header's pages and the splitter are judged in their
    // arranged state.
    f.DoOnFormShow(&f, false);
    EXPECT_EQ(Tabs(f.HeaderPageControl), (QStringList{QStringLiteral("Glava"), QStringLiteral("Cela")}));
    EXPECT_FALSE(f.ePageControl->isHidden());
    EXPECT_FALSE(f.HeaderSplitter->isHidden());
    // Style 8 fills the form: the main tabs and the splitter go.
    f.HeaderPageControl->setCurrentIndex(1);
    EXPECT_TRUE(f.ePageControl->isHidden());
    EXPECT_TRUE(f.HeaderSplitter->isHidden());
    f.HeaderPageControl->setCurrentIndex(0);
    EXPECT_FALSE(f.ePageControl->isHidden());
    // A tab condition that reads the active header tab arranges the form again first.
    const int shows = f.FormShowRuns;
    // The entry between the § signs refers to the active header tab, so a switch has to rearrange
    // the form before the condition is evaluated. The count goes up by one for one switch.
    f.RefreshTabFields = QStringLiteral("X;§MASTER_KSEDITTABID§");
    f.HeaderPageControl->setCurrentIndex(1);
    EXPECT_EQ(f.FormShowRuns, shows + 1);
    // The counter-check: with no such condition the switch back must not arrange again, so the
    // count stays at shows + 1.
    f.RefreshTabFields.clear();
    f.HeaderPageControl->setCurrentIndex(0);
    EXPECT_EQ(f.FormShowRuns, shows + 1);
}

TEST_F(EditTabs, TheWheelOverAClosedComboScrollsTheTabAndKeepsTheValue)
{
    std::vector<TSpecRow> specs;
    // Thirty filler fields make the content far taller than the 200 pixels of the form, so that
    // there is something to scroll.
    for (int i = 1; i <= 30; ++i)
        specs.push_back(TSpecRow(i, QStringLiteral("F%1").arg(i)));
    // Captions and values pair up by position, so the record's "2" shows as "Dve". A wheel step
    // taken by the combo would move it to "Ena" or "Tri".
    TSpecRow combo = TSpecRow(31, QStringLiteral("K")).OfKind(384).With(QStringLiteral("PickList"), QStringLiteral("Ena;Dve;Tri"));
    combo.PickValues = QStringLiteral("1;2;3");
    // Put in front so that the combo lies at the top of the tab, in sight before any scrolling.
    specs.insert(specs.begin(), combo);
    Metadata({TTabRow(1, QStringLiteral("Osnovno"))}, specs);
    // Kind 384 becomes a list field through its code LIST here; the cast to TkDBComboBox below
    // depends on it.
    FillTable(dm->ksSfkCDS.get(), QStringLiteral("ksSfkId:i;Code:s"), {{Variant(1), Variant(QStringLiteral("TEXT"))},
                                                                       {Variant(384), Variant(QStringLiteral("LIST"))}});
    // The only value belongs to K, the first name; the filler fields get none.
    QStringList names{QStringLiteral("K")}, values{QStringLiteral("2")};
    for (int i = 1; i <= 30; ++i)
        names << QStringLiteral("F%1").arg(i);
    TClientEdit &f = Form(names.join(QLatin1Char(';')), false, values);
    f.CustomSized = true;
    f.resize(400, 200);
    f.show();
    f.DoAfterCreate(&f);
    // Lets the pending layout run, because the scroll bar has its real range and visibility only
    // after that.
    QApplication::processEvents();
    auto *k = dynamic_cast<TkDBComboBox *>(Control(QStringLiteral("K")));
    ASSERT_NE(k, nullptr);
    TEditScrollBox *box = f.TabList[0].second->ScrollBox;
    ASSERT_TRUE(box->verticalScrollBar()->isVisible());
    const int before = box->verticalScrollBar()->value();
    const QPointF at(5, 5);
    // A vertical delta of -120 is one notch towards the user, as Qt counts eighths of a degree and
    // a usual notch is 15 degrees.
    QWheelEvent down(at, k->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                     false);
    // sendEvent delivers straight to the combo and returns after handling, so the effect can be
    // checked at once, wherever the mouse really is.
    QApplication::sendEvent(k, &down);
    EXPECT_EQ(k->currentText(), QStringLiteral("Dve"));
    // One notch moves the tab by exactly 5, for example from 0 to 5. Together with the unchanged
    // text it shows that the event went to the scroll box.
    EXPECT_EQ(box->verticalScrollBar()->value(), before + 5);
}

TEST_F(EditTabs, APageWithoutItsEditTabSaysSo)
{
    Metadata({TTabRow(1, QStringLiteral("Osnovno"))}, {TSpecRow(1, QStringLiteral("A"))});
    TClientEdit &f = Form(QStringLiteral("A"));
    f.DoAfterCreate(&f);
    // The page finds its edit tab through this property. The metadata knows only tab 1, so 77
    // matches none.
    f.TabList[0].second->TabSheet->setProperty("Tag", 77);
    // The message box is modal, so its answer has to be waiting before the call that raises it.
    dialogs.AnswerMessageBox(1);
    f.DoOnePageControlChange(f.ePageControl, true, false, true, -1);
    ASSERT_FALSE(dialogs.Shown().empty());
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Ustreznega zavihka ni bilo moč najti."));
}

TEST_F(EditTabs, TheTabMenuOffersTranslationAndAllTheTabsDataByRight)
{
    Metadata({TTabRow(1, QStringLiteral("Osnovno")), TTabRow(2, QStringLiteral("Drugo"))}, {TSpecRow(1, QStringLiteral("A"))});
    TClientEdit &f = Form(QStringLiteral("A"));
    f.resize(600, 400);
    f.show();
    f.DoAfterCreate(&f);
    QTabBar *bar = f.ePageControl->tabBar();
    // The menu handler takes a point in the page control's coordinates, so the tab's centre is
    // mapped there from the tab bar. The other point is just inside the bottom right corner, away
    // from the bar.
    const QPoint onTab = bar->mapTo(f.ePageControl, bar->tabRect(1).center());
    const QPoint offTab(f.ePageControl->width() - 2, f.ePageControl->height() - 2);
    // Translation depends on its flag alone and all data on an admin value of "1" or "2", but both
    // also need a tab under the point. The last case has both rights and still gets neither entry.
    struct TCase
    {
        const char *name;
        bool onTab, translation;
        const char *admin;
        bool translate, allData;
    } cases[] = {{"an administrator on a tab", true, false, "1", false, true},
                 {"a data administrator with translation", true, true, "2", true, true},
                 {"a user", true, false, "0", false, false},
                 {"a user with translation", true, true, "0", true, false},
                 {"beside the tabs", false, true, "1", false, false}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        dm->UserIsAdmin = QString::fromLatin1(c.admin);
        dm->TranslationPossible = c.translation;
        // The same form serves all cases while the rights change in between, so the entries have
        // to be set at each popup and not just when the menu is made.
        f.PageControlPopupMenuPopup(f.ePageControl, c.onTab ? onTab : offTab);
        ASSERT_NE(f.PageControlPopupMenu, nullptr);
        EXPECT_EQ(f.TranslateEditTabPup->isVisible(), c.translate);
        EXPECT_EQ(f.Pokaivsepodatkezavihka1->isVisible(), c.allData);
    }
    // The menu is made once.
    QMenu *menu = f.PageControlPopupMenu;
    f.PageControlPopupMenuPopup(f.ePageControl, onTab);
    EXPECT_EQ(f.PageControlPopupMenu, menu);
}

TEST_F(EditTabs, TheFirstFocusGoesToTheFirstEmptyEditableField)
{
    // Traced: with A and C empty, A is passed over as read-only and C gets the focus. With all
    // filled it falls back to B, and OnEnter 7 takes B although C is empty.
    struct TCase
    {
        const char *name;
        QString onEnter;
        QStringList values; // A (read-only), B, C, D
        const char *focused;
    } cases[] = {
            {"the first empty one", QStringLiteral("0"), {QString(), QStringLiteral("b"), QString(), QString()}, "C"},
            {"none empty: the first editable", QStringLiteral("0"),
             {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}, "B"},
            {"OnEnter 7: the first editable, empty or not", QStringLiteral("7"),
             {QString(), QStringLiteral("b"), QString(), QString()}, "B"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Only fields made here are editable; A is built without it and stays read-only. D is
        // editable but hidden, so it must not be picked even when empty.
        auto editable = [](int id, const char *name) {
            return TSpecRow(id, QString::fromLatin1(name)).With(QStringLiteral("EditEnabled"), QStringLiteral("1"));
        };
        Metadata({TTabRow(1, QStringLiteral("Osnovno"))},
                 {TSpecRow(1, QStringLiteral("A")), editable(2, "B"), editable(3, "C"), editable(4, "D").EditVisible(QStringLiteral("0"))});
        // OnEnter belongs to the view's row, so the table is filled anew for each case before the
        // form is created.
        FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;Caption:s;OnEnter:s"),
                  {{Variant(1), Variant(QStringLiteral("Partnerji")), Variant(c.onEnter)}});
        TClientEdit &f = Form(QStringLiteral("A;B;C;D"), false, c.values);
        f.resize(600, 400);
        f.show();
        f.DoAfterCreate(&f);
        // A window system may grant activation late or not at all, so events are processed before
        // the focus is moved and the active state is tested before it is judged.
        f.activateWindow();
        QApplication::processEvents();
        f.FocusFirstComp(false);
        QApplication::processEvents();
        if (!f.isActiveWindow())
            GTEST_SKIP() << "the platform gives no focus";
        EXPECT_EQ(QApplication::focusWidget(), Control(QString::fromLatin1(c.focused)));
    }
}

// An edit that refuses to be left while it holds "x".
class TRefusingEdit : public QLineEdit, public TExitCheck
{
public:
    using QLineEdit::QLineEdit;
    // Any other text passes, including the empty one the edit starts with, which is why the first
    // check below succeeds.
    bool CanExit() override { return text() != QLatin1String("x"); }
};

TEST_F(EditTabs, ATabChangeWaitsForTheFocusedControlsExitCheck)
{
    Metadata({TTabRow(1, QStringLiteral("Osnovno")), TTabRow(2, QStringLiteral("Drugo"))}, {TSpecRow(1, QStringLiteral("A"))});
    TClientEdit &f = Form(QStringLiteral("A"));
    f.resize(600, 400);
    f.show();
    f.DoAfterCreate(&f);
    // Nothing of the form focused: the change goes ahead.
    EXPECT_TRUE(f.ePageControlChanging());
    // The focus target the check moves the focus to.
    auto *label = new QLabel(&f);
    // A QLabel takes no focus by default. Without this policy, and without being shown, it could
    // not receive the focus that the check moves away from the edit.
    label->setFocusPolicy(Qt::StrongFocus);
    label->show();
    f.TestLabel = label;
    // Placed in the first tab's content, so the edit counts as a control of the form and its exit
    // check is asked.
    auto *edit = new TRefusingEdit(f.TabList[0].second->ScrollBox->Content());
    // A child added after its parent was shown stays hidden until shown itself, and a hidden
    // widget cannot take the focus.
    edit->show();
    f.activateWindow();
    edit->setFocus();
    QApplication::processEvents();
    if (QApplication::focusWidget() != edit)
        GTEST_SKIP() << "the platform gives no focus";
    // A check that passes keeps the focus where it was; a refusal stops the change there too.
    EXPECT_TRUE(f.ePageControlChanging());
    // The focus went to the label and came back, so a passed check leaves the user where they were
    // typing.
    EXPECT_EQ(QApplication::focusWidget(), edit);
    // From here on CanExit refuses. Both the main and the header tabs have to honour that, since
    // either change would take the user away from the field.
    edit->setText(QStringLiteral("x"));
    EXPECT_FALSE(f.ePageControlChanging());
    EXPECT_FALSE(f.HeaderPageControlChanging());
    EXPECT_EQ(QApplication::focusWidget(), edit);
}

} // namespace
