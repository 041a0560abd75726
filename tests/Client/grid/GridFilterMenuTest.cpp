// The menu of a filter's caption button and the filter area's menu: which items a user of each
// administrator level sees for filters of several kinds, and what each item does to the filter, the
// layout lists and the stored filters.
#include "Client/helpers/kWizardLaunchers.h"
#include "Client/session/PFilterInfo.h"
#include "Client/session/TksDM.h"
#include "Platform/os/Registry.h"
#include "tests/Client/grid/GridMenuFixture.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>

namespace {

// Opens the menus of a frame's filters, clicks their items and checks what that does to the
// filter, the frame's lists and the session. The constructor fills the session's tables, AddFilter
// puts filters on the frame by hand, and Menu opens the popup on one of them and returns its items
// as text. The popup keeps the filter it was opened on, so a click must come after a Menu call for
// the right filter. The items are worked out at opening, which is why tests set the administrator
// level on dm beforehand. Answers to dialogs are queued with Answer before the click, and the
// questions are read back from asked.
class GridFilterMenuTest : public GridMenuTest
{
protected:
    GridFilterMenuTest()
    {
        dm->LocalizeSystemCaptions();
        // In the column list i stands for a whole number and s for text, and the values of a row
        // follow the same order.
        FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;PrimaryIndexFields:s;CaptionFields:s"),
                  {{kView, "RacunId", "Sifra"}});
        // The ids 1 to 5 are the ones the tests hand to AddFilter, so a filter made by hand finds
        // its definition here. Datum and Dan share kind 3. FilterVisible differs on purpose: 0
        // marks a filter that can be brought up later, 4 one that is not offered.
        FillTable(dm->ksViewSpecCDS.get(),
                  QStringLiteral("ksViewSpecId:i;ksViewId:i;FOrder:i;FieldName:s;DisplayLabel:s;Description:s;"
                                 "FilterVisible:s;Caption:s;ksSfkId:i"),
                  {{1, kView, 1, "Referent", "Referent", "", "1", "Referent", 20},
                   {2, kView, 2, "Zaposleni", "Zaposleni", "", "1", "Zaposleni", 230},
                   {3, kView, 3, "Datum", "Datum", "", "1", "Datum", 3},
                   {4, kView, 4, "Dan", "Dan", "", "0", "Dan", 3},
                   {5, kView, 5, "Naziv", "Naziv", "Ime\r\npartnerja; polno", "0", "Naziv", 1},
                   {6, kView, 6, "Skrit", "Skrit", "", "4", "Skrit", 1}});
        FillTable(dm->ksSfkCDS.get(), QStringLiteral("ksSfkId:i;TableName:s;ksViewId:s"),
                  {{1, "", ""}, {3, "", ""}, {20, "", ""}, {230, "", ""}});
        MakeColumns(QStringLiteral("Naziv:Naziv"));
    }

    PFilterInfo *AddFilter(int id, const QString &field, int sfk, int valueType = 0, const QString &visible = "1")
    {
        // The filter starts enabled, not negated and allowed to be empty, so a test changes just
        // what it is about. For a date, value type 1 makes a range with two bounds and 0 a single
        // day. Owner and OwnerList tie the filter to the frame whose list it joins at the end.
        auto *f = new PFilterInfo;
        f->Owner = frame.get();
        f->OwnerList = &frame->Filters;
        f->ksViewSpecId = id;
        f->FieldName = field;
        f->SQLFieldName = field;
        f->Caption = field;
        f->ksSfkId = sfk;
        f->FilterValueType = valueType;
        f->Enabled = QStringLiteral("1");
        f->EmptyAllowed = QStringLiteral("1");
        f->Visible = visible;
        f->Negation = QStringLiteral("0");
        frame->Filters.append(f);
        return f;
    }

    // The menu opened on the filter: its visible items ("-" behind a disabled one, "*" behind a checked
    // one); the date submenus with the number of their items.
    QString Menu(PFilterInfo *f)
    {
        // The mouse handler finds the filter by the button's Tag, so a temporary button carrying
        // the filter's ksViewSpecId is enough.
        QToolButton button;
        button.setProperty("Tag", f->ksViewSpecId);
        frame->FilterButtonMouseDown(&button, Qt::RightButton, {}, 1, 1);
        // The popup is closed at once so that it does not stay open during the test. Its opening
        // handler is then run directly, which brings the items up to date before they are read.
        frame->FilterPopup->hide();
        frame->FilterPopupPopup();
        QStringList out;
        for (QAction *a : frame->FilterPopup->actions()) {
            if (!a->isVisible())
                continue;
            // Object names are used instead of captions, so the expected texts do not depend on
            // the language of the menu.
            QString item = a->objectName();
            // Counts the submenu's actions whether they are visible or not. The marks follow in a
            // fixed order, count, "-", "*", and the expected texts have to keep to it.
            if (a->menu())
                item += QStringLiteral("(%1)").arg(a->menu()->actions().size());
            if (!a->isEnabled())
                item += QLatin1Char('-');
            if (a->isCheckable() && a->isChecked())
                item += QLatin1Char('*');
            out << item;
        }
        return out.join(QLatin1Char(' '));
    }

    // Clicks a date item of a submenu by its token's number.
    void ClickDate(const char *menu, int tag)
    {
        // The submenu must already exist under the frame. The loop ends at the first matching Tag,
        // and a Tag that is not found is recorded as a failure without stopping the test.
        for (QAction *a : frame->findChild<QMenu *>(QString::fromLatin1(menu))->actions())
            if (a->property("Tag").toInt() == tag) {
                a->trigger();
                return;
            }
        ADD_FAILURE() << "no item " << tag << " in " << menu;
    }
    // The date items carry this number as their Tag, so a test can name an item by its token.
    static int Number(const char *token) { return TksDM::SistemskiDatum2Int(QString::fromUtf8(token)); }
};

TEST_F(GridFilterMenuTest, EachAdministratorLevelSeesItsItemsForEachKindOfFilter)
{
    PFilterInfo *user = AddFilter(1, QStringLiteral("Referent"), 20);
    PFilterInfo *employee = AddFilter(2, QStringLiteral("Zaposleni"), 230);
    PFilterInfo *range = AddFilter(3, QStringLiteral("Datum"), 3, 1);
    PFilterInfo *day = AddFilter(4, QStringLiteral("Dan"), 3, 0);
    PFilterInfo *text = AddFilter(5, QStringLiteral("Naziv"), 1);
    // Items in menu order; "-" behind a disabled item, "*" behind a checked one, "(n)" the items of a submenu.
    struct TCase
    {
        // A lower number sees more. Without a level a user gets the value items; 3 adds hiding,
        // enabling, requiring and renaming, and the current user or employee where the filter's
        // kind has one; 2 and 1 add the stored values, the SQL and the filter's definition.
        QString admin;
        PFilterInfo *filter;
        const char *expected;
    } cases[] = {
        {QString(), user, "SetIsNullPup SetIsNotNullPup FilterBrisiPup-"},
        {QString(), range, "SetIsNullPup SetIsNotNullPup FilterBrisiPup- SetDateFromPup(30) SetDateToPup(30)"},
        {QString(), day, "SetIsNullPup SetIsNotNullPup FilterBrisiPup- SetDatePup(30)"},
        {QStringLiteral("3"), user,
         "SetCurrentUserPup SetIsNullPup SetIsNotNullPup FilterBrisiPup- SkrijPop OmogociPop- OnemogociPop ObvezenPop "
         "RenameFilterPup"},
        {QStringLiteral("3"), employee,
         "SetCurrentEmployeePup SetIsNullPup SetIsNotNullPup FilterBrisiPup- SkrijPop OmogociPop- OnemogociPop "
         "ObvezenPop RenameFilterPup"},
        {QStringLiteral("3"), text,
         "SetIsNullPup SetIsNotNullPup FilterBrisiPup- SkrijPop OmogociPop- OnemogociPop ObvezenPop RenameFilterPup"},
        {QStringLiteral("2"), text,
         "SetIsNullPup SetIsNotNullPup FilterBrisiPup- GlobalFilterPup ComputerFilterPup UserPreferenceFilterPup "
         "UserPreferenceFixedFilterPup VrednostIzDrevesaFilterPup SkrijPop OmogociPop- OnemogociPop ObvezenPop SQLPup "
         "ShowFilterViewSpecPup RenameFilterPup"},
        {QStringLiteral("1"), day,
         "SetIsNullPup SetIsNotNullPup FilterBrisiPup- GlobalFilterPup ComputerFilterPup UserPreferenceFilterPup "
         "UserPreferenceFixedFilterPup VrednostIzDrevesaFilterPup SetDatePup(30) SkrijPop OmogociPop- OnemogociPop "
         "ObvezenPop SQLPup ShowFilterViewSpecPup RenameFilterPup"},
        {QStringLiteral("2"), employee,
         "SetCurrentEmployeePup SetIsNullPup SetIsNotNullPup FilterBrisiPup- GlobalFilterPup ComputerFilterPup "
         "UserPreferenceFilterPup UserPreferenceFixedFilterPup VrednostIzDrevesaFilterPup SkrijPop OmogociPop- "
         "OnemogociPop ObvezenPop SQLPup ShowFilterViewSpecPup RenameFilterPup"},
    };
    for (const TCase &c : cases) {
        // Must be set before Menu, which works out the items for the level in force at that
        // moment. OmogociPop is expected disabled throughout because these filters are already
        // enabled.
        dm->UserIsAdmin = c.admin;
        // An empty filter has "Izprazni" disabled.
        EXPECT_EQ(Menu(c.filter), QString::fromLatin1(c.expected))
                << c.admin.toStdString() << " " << c.filter->FieldName.toStdString();
    }
    // The master row's id only below a master; translation when the session can translate.
    frame->IsMasterView = false;
    // The frame is turned from a master into a detail grid, and that alone brings up the item for
    // the master row's id.
    frame->IsDetailView = true;
    dm->UserIsAdmin = QStringLiteral("2");
    EXPECT_TRUE(Menu(text).contains(QStringLiteral("VrednostMasterIdPup")));
    // The level is cleared so that the translation item is seen to depend on the session's two
    // flags and not on an administrator.
    dm->UserIsAdmin.clear();
    dm->TranslationPossible = true;
    dm->TranslateMode = true;
    EXPECT_EQ(Menu(text), QStringLiteral("SetIsNullPup SetIsNotNullPup FilterBrisiPup- TranslateFilterPup"));

    // A disabled filter takes no special value and has no "Izprazni"; a required one offers no empty.
    text->Enabled = QStringLiteral("0");
    text->SetValue(QStringLiteral("x"));
    // An empty filter would still list FilterBrisiPup as disabled. On a filter that is itself
    // disabled the item is missing altogether, while the two special values stay in sight but
    // greyed.
    EXPECT_EQ(Menu(text), QStringLiteral("SetIsNullPup- SetIsNotNullPup- TranslateFilterPup"));
    text->Enabled = QStringLiteral("1");
    text->EmptyAllowed = QStringLiteral("0");
    // With EmptyAllowed at 0 the two special values disappear, and FilterBrisiPup remains visible
    // but cannot be used.
    EXPECT_EQ(Menu(text), QStringLiteral("FilterBrisiPup- TranslateFilterPup"));
    dm->UserIsAdmin = QStringLiteral("3");
    dm->TranslateMode = false;
    // ObvezenPop is the reverse of the field behind it: it is ticked when EmptyAllowed is 0.
    EXPECT_TRUE(Menu(text).contains(QStringLiteral("OmogociPop- OnemogociPop ObvezenPop*"))) << Menu(text).toStdString();
}

TEST_F(GridFilterMenuTest, SpecialValuesToggleAndShowTheirChecks)
{
    dm->UserIsAdmin = QStringLiteral("2");
    PFilterInfo *text = AddFilter(5, QStringLiteral("Naziv"), 1);
    Menu(text);
    // Cleared first, so that the later check proves the click itself marked the layout as changed.
    frame->SetLayoutChanged(false);
    Click("SetIsNullPup");
    EXPECT_EQ(text->Value(), QStringLiteral("@EMPTY@"));
    EXPECT_EQ(text->SistemskaVrednost, QStringLiteral("@EMPTY@"));
    EXPECT_EQ(text->DisplayText, QStringLiteral("<Prazno>"));
    EXPECT_TRUE(frame->LayoutChanged());
    EXPECT_TRUE(Menu(text).contains(QStringLiteral("SetIsNullPup*")));
    // The item is a toggle: clicked while its value is in force, it empties both the value and
    // SistemskaVrednost.
    Click("SetIsNullPup");
    EXPECT_EQ(text->Value(), QString());
    EXPECT_EQ(text->SistemskaVrednost, QString());
    EXPECT_FALSE(Menu(text).contains(QStringLiteral("SetIsNullPup*")));

    Click("SetIsNotNullPup");
    EXPECT_EQ(text->DisplayText, QStringLiteral("<Izpolnjeno>"));
    // The space at the end is part of the check. It tells the enabled item from "FilterBrisiPup-",
    // which would match without it.
    EXPECT_TRUE(Menu(text).contains(QStringLiteral("FilterBrisiPup ")));
    Click("FilterBrisiPup");
    EXPECT_EQ(text->Value(), QString());
    EXPECT_EQ(text->DisplayText, QString());
    EXPECT_EQ(text->SistemskaVrednost, QStringLiteral("@NOTEMPTY@")); // left as it was

    // The master row's id on a detail grid.
    frame->IsMasterView = false;
    frame->IsDetailView = true;
    Menu(text);
    Click("VrednostMasterIdPup");
    // SistemskaVrednost keeps the token while Value holds what the token stands for at present, so
    // the two differ here.
    EXPECT_EQ(text->SistemskaVrednost, QStringLiteral("§MASTER_ID§"));
    // The refresh that follows sends the master row's key: this grid has no master row.
    EXPECT_EQ(text->Value(), QStringLiteral("-1"));
    EXPECT_TRUE(Menu(text).contains(QStringLiteral("VrednostMasterIdPup*")));
    Click("VrednostMasterIdPup");
    EXPECT_EQ(text->Value(), QString());

    // The user's preference clears when the value already is it.
    Menu(text);
    Click("UserPreferenceFilterPup");
    // Here the token itself is the value, unlike the master row's id above, which is replaced by a
    // key.
    EXPECT_EQ(text->Value(), QStringLiteral("§USERPREFERENCE§"));
    Menu(text);
    Click("UserPreferenceFilterPup");
    EXPECT_EQ(text->Value(), QString());
}

TEST_F(GridFilterMenuTest, DateRangesTakeTheirBoundsFromTheTwoSubmenus)
{
    PFilterInfo *range = AddFilter(3, QStringLiteral("Datum"), 3, 1);
    // The steps work on one filter, each from the value the step before has left. A range is
    // stored as "from;to", and choosing the token a bound already has clears that bound: the third
    // step leaves ";§EOCM§". When the fourth clears the other bound too, the value is an empty
    // text and not a lone semicolon.
    struct TStep
    {
        const char *menu;
        const char *token;
        QString value;
    } steps[] = {
        {"SetDateFromPup", "§BOCM§", QStringLiteral("§BOCM§;")},
        {"SetDateToPup", "§EOCM§", QStringLiteral("§BOCM§;§EOCM§")},
        {"SetDateFromPup", "§BOCM§", QStringLiteral(";§EOCM§")},
        {"SetDateToPup", "§EOCM§", QString()},
        {"SetDateToPup", "§LOGINTIME§", QStringLiteral(";§LOGINTIME§")},
    };
    for (const TStep &s : steps) {
        Menu(range);
        // The login time does not go through Number: its item carries the Tag 34. QByteArray makes
        // this a comparison of the text and not of two pointers.
        const int number = QByteArray(s.token) == "§LOGINTIME§" ? 34 : Number(s.token);
        ClickDate(s.menu, number);
        EXPECT_EQ(range->Value(), s.value) << s.menu << " " << s.token;
        EXPECT_EQ(range->SistemskaVrednost, s.value);
    }
    Menu(range);
    auto checked = [this](const char *menu) {
        QStringList out;
        for (QAction *a : frame->findChild<QMenu *>(QString::fromLatin1(menu))->actions())
            if (a->isChecked())
                out << a->property("Tag").toString();
        return out.join(QLatin1Char(','));
    };
    // The last step left ";§LOGINTIME§", so the upper bound has its one tick and the lower bound
    // has none.
    EXPECT_EQ(checked("SetDateToPup"), QStringLiteral("34"));
    EXPECT_EQ(checked("SetDateFromPup"), QString());
    QStringList toItems;
    for (QAction *a : frame->findChild<QMenu *>(QStringLiteral("SetDateToPup"))->actions())
        toItems << a->text();
    EXPECT_EQ(toItems.last(), QStringLiteral("Čas prijave"));
    EXPECT_FALSE(toItems.contains(dm->SistemskiDatum2Text(QStringLiteral("§CTIME§"))));
    // The shown text is divided by a semicolon as the value is, so an empty lower bound leaves
    // nothing in front of it.
    EXPECT_EQ(range->DisplayText.section(QLatin1Char(';'), 0, 0), QString());

    PFilterInfo *day = AddFilter(4, QStringLiteral("Dan"), 3, 0);
    Menu(day);
    // A single day has one submenu, and its value is the bare token without a semicolon.
    ClickDate("SetDatePup", Number("§CDAY§"));
    EXPECT_EQ(day->Value(), QStringLiteral("§CDAY§"));
    // The token is shown as the date it stands for.
    EXPECT_FALSE(day->DisplayText.isEmpty());
    EXPECT_FALSE(day->DisplayText.contains(QStringLiteral("§")));
    Menu(day);
    ClickDate("SetDatePup", Number("§CDAY§"));
    EXPECT_EQ(day->Value(), QString());
}

TEST_F(GridFilterMenuTest, GlobalAndComputerValuesAreStoredWhenSwitchedOnAndKeptWhenOff)
{
    dm->UserIsAdmin = QStringLiteral("1");
    dm->SQLServerName = QStringLiteral("srv");
    dm->SQLDatabaseName = QStringLiteral("db");
    dm->UserName = QStringLiteral("ana");
    PFilterInfo *text = AddFilter(5, QStringLiteral("Naziv"), 1);
    // The value has to be there before the item is clicked, since switching on stores what the
    // filter holds at that moment.
    text->SetValue(QStringLiteral("Kovač"));
    Menu(text);
    Click("GlobalFilterPup");
    EXPECT_TRUE(text->GlobalFilter);
    // SistemskaVrednost marks where the value is kept, while the value itself remains the plain
    // text, as the checks after switching off show.
    EXPECT_EQ(text->SistemskaVrednost, QStringLiteral("§GLOBAL§"));
    EXPECT_EQ(dm->Get_GlobalFilter(QStringLiteral("Naziv")), QStringLiteral("Kovač"));
    EXPECT_TRUE(Menu(text).contains(QStringLiteral("GlobalFilterPup*")));
    // Switching off takes away the flag and the mark. The text stays in the filter, and the stored
    // copy can still be read from the session.
    Click("GlobalFilterPup");
    EXPECT_FALSE(text->GlobalFilter);
    EXPECT_EQ(text->SistemskaVrednost, QString());
    EXPECT_EQ(text->Value(), QStringLiteral("Kovač"));
    EXPECT_EQ(dm->Get_GlobalFilter(QStringLiteral("Naziv")), QStringLiteral("Kovač"));

    Menu(text);
    Click("ComputerFilterPup");
    EXPECT_EQ(text->SistemskaVrednost, QStringLiteral("§COMPUTER§"));
    EXPECT_EQ(dm->Get_ComputerFilter(QStringLiteral("Naziv")), QStringLiteral("Kovač"));
}

TEST_F(GridFilterMenuTest, FlagsRenameAndTheSqlStartValue)
{
    dm->UserIsAdmin = QStringLiteral("1");
    PFilterInfo *text = AddFilter(5, QStringLiteral("Naziv"), 1);
    Menu(text);
    Click("ObvezenPop");
    EXPECT_EQ(text->EmptyAllowed, QStringLiteral("0"));
    Menu(text);
    Click("ObvezenPop");
    EXPECT_EQ(text->EmptyAllowed, QStringLiteral("1"));
    // No Menu call is needed in between, because the popup still belongs to the same filter and
    // this item was enabled when it last opened.
    Click("OnemogociPop");
    EXPECT_EQ(text->Enabled, QStringLiteral("0"));
    // Opened again because OmogociPop was disabled while the filter was enabled. The item has to
    // be refreshed before it can be clicked.
    Menu(text);
    Click("OmogociPop");
    EXPECT_EQ(text->Enabled, QStringLiteral("1"));
    Click("SkrijPop");
    EXPECT_EQ(text->Visible, QStringLiteral("0"));

    // Without a layout the new caption still goes into the layout's caption list.
    frame->Current_ksLayoutId = -1;
    // The answer must be waiting before the click that asks. The first number is the dialog's
    // result: 1 accepts the text, and 2, used further down, cancels.
    Answer(1, QStringLiteral("Partner"));
    Click("RenameFilterPup");
    EXPECT_EQ(text->Caption, QStringLiteral("Partner"));
    // The list is keyed by the field's name, so the entry is found under Naziv even after the
    // caption has become Partner.
    EXPECT_EQ(ListText(*frame->Current_Diff_Caption), QStringLiteral("Naziv=Partner"));
    // An ASSERT, because the lines below read asked[0] and would reach past the end of an empty
    // list.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].SubTitle, QStringLiteral("Izberite novo ime za filter"));
    EXPECT_EQ(asked[0].FieldCaption, QStringLiteral("Naziv filtra:"));
    EXPECT_EQ(asked[0].Start, QStringLiteral("Naziv"));

    frame->SetLayoutChanged(false);
    Answer(1, QStringLiteral("select Naziv\r\nfrom Partner where Id = {PartnerId}"));
    Click("SQLPup");
    ASSERT_EQ(asked.size(), 2u);
    // The title shows the caption given by the renaming above, not the name of the field.
    EXPECT_EQ(asked[1].Title, QStringLiteral("Filter \"Partner\""));
    EXPECT_EQ(asked[1].Sfk, 89);
    EXPECT_EQ(asked[1].MemoLines, 30);
    EXPECT_EQ(asked[1].DisplayWidth, 100);
    // The statement is kept on one line, with the line break turned into a space, while the
    // filter's value keeps the text exactly as it was typed.
    EXPECT_EQ(text->SQL, QStringLiteral("select Naziv from Partner where Id = {PartnerId}"));
    EXPECT_EQ(text->Value(), QStringLiteral("select Naziv\r\nfrom Partner where Id = {PartnerId}"));
    EXPECT_TRUE(frame->LayoutChanged());
    EXPECT_TRUE(Menu(text).contains(QStringLiteral("SQLPup*")));
    // Cancelled, nothing changes.
    Answer(2, QStringLiteral("select 1"));
    Click("SQLPup");
    EXPECT_EQ(text->SQL, QStringLiteral("select Naziv from Partner where Id = {PartnerId}"));
}

TEST_F(GridFilterMenuTest, ShowFiltersOffersHiddenFiltersWhoseSettingIsNotFourAndMarksThoseWithAValue)
{
    dm->UserIsAdmin = QStringLiteral("3");
    // The handler is run again after the level changes, because the visibility of the item is
    // decided when the menu opens.
    frame->PanelPopupPopup();
    EXPECT_TRUE(frame->MenuItem(QStringLiteral("PanelShowFilterPup"))->isVisible());
    dm->UserIsAdmin.clear();
    frame->PanelPopupPopup();
    EXPECT_FALSE(frame->MenuItem(QStringLiteral("PanelShowFilterPup"))->isVisible());

    AddFilter(1, QStringLiteral("Referent"), 20);
    // On the frame but hidden, and given a value below: the case that the list marks with a star.
    PFilterInfo *day = AddFilter(4, QStringLiteral("Dan"), 3, 0, QStringLiteral("0"));
    day->SetValue(QStringLiteral("§CDAY§"));
    Answer(1, QStringLiteral("4"));
    frame->ShowFilterPupClick(nullptr);
    ASSERT_EQ(asked.size(), 1u);
    // Referent is missing because it is already shown, and Skrit because its setting is 4. The
    // rest are sorted by caption and not by id, hence the values 4;3;5;2. Since a semicolon
    // separates the entries, the one inside Naziv's description becomes a comma, and its line
    // break becomes a space.
    EXPECT_EQ(asked[0].PickList, QStringLiteral("Dan *;Datum;Naziv  [Ime partnerja, polno];Zaposleni"));
    EXPECT_EQ(asked[0].PickValues, QStringLiteral("4;3;5;2"));
    EXPECT_EQ(asked[0].Title, QStringLiteral("Pokaži filtre"));
    EXPECT_EQ(asked[0].Sfk, 87);
    // The answer 4 was the id of the hidden filter, so the filter already on the frame becomes
    // visible.
    EXPECT_EQ(day->Visible, QStringLiteral("1"));
}

TEST_F(GridFilterMenuTest, TheRightButtonOnACaptionOpensThatFiltersMenuAndNotThePanelsMenu)
{
    dm->UserIsAdmin = QStringLiteral("3");
    PFilterInfo *day = frame->CreateFilter(4, true, frame->FilterFPanel, QString(), QStringLiteral("0"),
                                           QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"), false,
                                           nullptr, nullptr, TGridFrame::efNone, TGridFrame::TFilterOverrides());
    ASSERT_NE(day, nullptr);
    frame->RefreshFilterPanel();
    QAbstractButton *caption = nullptr;
    // The caption button is recognised by its Tag, which holds the filter's id, 4 here.
    for (QAbstractButton *b : frame->FilterFPanel->findChildren<QAbstractButton *>())
        if (b->property("Tag").toInt() == 4)
            caption = b;
    ASSERT_NE(caption, nullptr);
    // The event is built with both the local and the global position of the same point. sendEvent
    // delivers it before returning, so it can live on the stack and its effects can be checked
    // straight away.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), caption->mapToGlobal(QPointF(3, 3)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(caption, &press);
    EXPECT_EQ(frame->FilterPopupFilter(), day);
    EXPECT_TRUE(frame->FilterPopup->isVisible());
    // Disabled and required: "Omogoči" is offered and "Podatek obvezen" is ticked.
    EXPECT_TRUE(frame->MenuItem(QStringLiteral("OmogociPop"))->isEnabled());
    EXPECT_FALSE(frame->MenuItem(QStringLiteral("OnemogociPop"))->isEnabled());
    EXPECT_TRUE(frame->MenuItem(QStringLiteral("ObvezenPop"))->isChecked());
    frame->FilterPopup->hide();
    // A right click also brings a context menu event. Qt passes such an event on to the parent
    // widget when it is not accepted, and there it would open the panel's menu, so the caption has
    // to stop it.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(3, 3), caption->mapToGlobal(QPoint(3, 3)));
    QCoreApplication::sendEvent(caption, &menu);
    EXPECT_FALSE(frame->PanelPopup->isVisible());
}

} // namespace
