/*
 * Checks which items the data module puts into a report menu and which filters count as visible. A
 * fixture fills in-memory tables with two views, one layout, eight reports and four screen views.
 * The menu tests pass an argument struct to AddEditReports or AddDMxReports and compare the
 * resulting menu, flattened to text by MenuItems, with an expected string. In that text an item is
 * its caption, a bar and its data, so order, captions and ids are checked together. The filter
 * test builds its own small data set instead.
 */
#include "Client/helpers/kFilterInfo.h"
#include "Platform/rtl/Exception.h"
#include "tests/Client/reports/MenuItems.h"
#include "tests/Client/session/SessionTablesFixture.h"

#include <QMenu>

#include <string>

namespace {

class ReportMenusTest : public SessionTablesTest
{
protected:
    ReportMenusTest()
    {
        dm->Language = QStringLiteral("SVN");
        // View 5 has default report 31, while layout 70 below has 30, so the first item of a menu
        // tells which of the two defaults was used.
        FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;Caption:s;Default_ksReportId:i;StatusField:s"),
                  {{5, "Računi", 31, ""}, {6, "Drugi", -1, ""}});
        FillTable(dm->ksLayoutCDS.get(), QStringLiteral("ksLayoutId:i;ksViewId:i;Caption:s;Default_ksReportId:i"),
                  {{70, 5, "Moja postavitev", 30}});
        // The rows differ so that a purpose singles out one report: 33 and 34 both have
        // GenerateDocument "1" but only 34 has ExcelFormPrint "3", and 30 and 36 have SendByEmail
        // "1" and "2". Report 35 belongs to view 6 and 37 has ReportType "9"; neither appears in
        // an expected list.
        FillTable(dm->ksReportCDS.get(),
                  QStringLiteral("ksReportId:i;ksViewId:i;FOrder:i;SystemReport:s;Caption:s;Code:s;ReportType:s;"
                                 "DataSourceType:s;GenerateDocument:s;ExcelFormPrint:s;DirectPrintUnavailable:s;"
                                 "SendByEmail:s"),
                  {{30, 5, 1, "0", "Račun", "R30", "8", "1", "", "", "", "1"},
                   {31, 5, 2, "0", "Dobavnica", "R31", "0", "1", "", "", "", ""},
                   {32, 5, 3, "0", "Seznam računov", "R32", "0", "2", "", "", "", ""},
                   {33, 5, 4, "0", "Ponudba", "R33", "0", "1", "1", "", "", ""},
                   {34, 5, 5, "0", "Pogodba", "R34", "0", "1", "1", "3", "", ""},
                   {35, 6, 1, "0", "Drug pogled", "R35", "0", "1", "1", "", "", ""},
                   {36, 5, 6, "0", "Zaupno", "R36", "0", "1", "", "", "3", "2"},
                   {37, 5, 7, "0", "Velika tabela", "R37", "9", "1", "", "", "", ""}});
        // Screen views 102 and 103 take their reports from each other, so following
        // ReportsFrom_ksScreenViewId leads back to the start and the lookup has to stop by itself.
        FillTable(dm->ksScreenViewCDS.get(),
                  QStringLiteral("ksScreenViewId:i;ksScreenId:i;FOrder:i;ksViewId:i;Detail_ksViewId:i;AvailableReports:i;"
                                 "DefaultReportAvail:i;ReportsFrom_ksScreenViewId:s"),
                  {{100, 1, 1, 5, -1, 1, 2, ""},
                   {101, 1, 2, 5, -1, 0, 1, ""},
                   {102, 1, 3, 5, -1, 2, 1, "103"},
                   {103, 1, 4, 5, -1, 2, 1, "102"}});
        // For screen view 102 this gives 32 of its own and 31, 33 and 35 through 103. Default 31
        // comes first and is not repeated, and 35 drops out as a report of view 6, which leaves
        // 31, 32, 33.
        FillTable(dm->ksScreenViewReportCDS.get(), QStringLiteral("ksScreenViewId:i;FOrder:i;ksReportId:i"),
                  {{102, 1, 32}, {103, 1, 31}, {103, 2, 33}, {103, 3, 35}});
    }

    // The report items (AddEditReports) or the table printouts (AddDMxReports) of view 5 in a new menu.
    std::string Items(bool tablePrintouts, int screenView, int layout, int purpose, bool masterDetail = false)
    {
        QMenu menu;
        TksDM::TAddReports a = MenuArgs(menu, 5, screenView, layout, purpose);
        // Purposes 3, 4 and 5 get the prefix, so their expected captions start with it; table
        // printouts keep the bare caption.
        a.AddCaption = !tablePrintouts && purpose >= 3 ? QStringLiteral("Izdelaj ") : QString();
        a.AddDefaultReports = tablePrintouts;
        a.AddMasterDetailPrint = masterDetail;
        if (tablePrintouts)
            dm->AddDMxReports(a);
        else
            dm->AddEditReports(a);
        // The text is built while the menu is still alive, because the menu and its actions end
        // with this method.
        return MenuItems(menu);
    }
};

TEST_F(ReportMenusTest, ReportItemsFollowTheScreenViewAndTheRules)
{
    const struct
    {
        const char *what;
        int screenView, layout, purpose;
        const char *items;
    } cases[] = {
            {"layout default first and once", 100, 70, 1,
             "Račun|30, Dobavnica|31, Seznam računov|32, Ponudba|33, Pogodba|34, Zaupno|36"},
            {"the view's default without a layout", 100, -1, 2,
             "Dobavnica|31, Račun|30, Seznam računov|32, Ponudba|33, Pogodba|34, Zaupno|36"},
            {"no reports but the default", 101, -1, 1, "Dobavnica|31"},
            {"chain that comes back to its start", 102, -1, 1, "Dobavnica|31, Seznam računov|32, Ponudba|33"},
            {"generate a document", 100, -1, 3, "Izdelaj Ponudba|33"},
            {"attach a generated document", 100, -1, 4, "Izdelaj Pogodba|34"},
            {"e-mail", 100, -1, 5, "Izdelaj Račun|30"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Items(false, c.screenView, c.layout, c.purpose), c.items) << c.what;
}

TEST_F(ReportMenusTest, OneSeparatorBeforeTheFirstAddedItem)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Osveži"))->setData(0);
    TksDM::TAddReports a;
    a.ksViewId = 5;
    a.ksScreenViewId = 101;
    // Keeps the item that is already there, since a cleared menu would have nothing to separate.
    a.DoClear = false;
    a.Menu = &menu;
    dm->AddEditReports(a);
    // The same arguments serve the second fill, which now finds items from the first one and so
    // starts with a separator of its own.
    a.AddDefaultReports = true;
    dm->AddDMxReports(a);
    // Each fill of a menu that has items starts with one separator.
    EXPECT_EQ(MenuItems(menu), "Osveži|0, -|-1, Dobavnica|31, -|-1, Izpis tabele|-2");
}

TEST_F(ReportMenusTest, TablePrintoutsByAvailability)
{
    // Screen view 100 has DefaultReportAvail 2 and gives both printouts; 101 has 1 and gives just
    // the first, although masterDetail is set. In the e-mail rows the default report decides: 31
    // is not marked for mail, while layout 70 leads to 30, which is.
    const struct
    {
        const char *what;
        int screenView, layout, purpose;
        bool masterDetail;
        const char *items;
    } cases[] = {
            {"both printouts", 100, -1, 1, true, "Izpis tabele|-2, Izpis glavne in podrejene tabele|-4"},
            {"the layout's report names the printout", 100, 70, 1, true,
             "Račun|-2, Izpis glavne in podrejene tabele|-4"},
            {"availability 1", 101, -1, 1, true, "Izpis tabele|-2"},
            {"e-mail without a mailable default", 100, -1, 5, false, ""},
            {"e-mail with the layout's mailable report", 100, 70, 5, false, "Račun|-2"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Items(true, c.screenView, c.layout, c.purpose, c.masterDetail), c.items) << c.what;
}

TEST_F(ReportMenusTest, AViewOutsideTheCacheGetsNoItems)
{
    QMenu menu;
    TksDM::TAddReports a;
    a.ksViewId = 999;
    a.AddDefaultReports = true;
    a.Menu = &menu;
    EXPECT_NO_THROW(dm->AddEditReports(a));
    EXPECT_NO_THROW(dm->AddDMxReports(a));
    EXPECT_TRUE(menu.isEmpty());
}

TEST_F(ReportMenusTest, FilterVisibilityInBothForms)
{
    TClientDataSet fields;
    FillTable(&fields, QStringLiteral("FieldName:s;FilterVisible:s"), {{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "0"}});
    PCustomFilterInfo info;
    const struct
    {
        const char *visible;
        bool shown, shownInDropDown;
    } cases[] = {{"1", true, true}, {"2", true, false}, {"3", false, true}, {"0", false, false}};
    // The rows stand in the same order as the cases, and Next at the end of the loop keeps them in
    // step. A new case needs a row at the same position.
    fields.First();
    for (const auto &c : cases) {
        info.Visible = QString::fromLatin1(c.visible);
        EXPECT_EQ(dm->FilterJeVisible(&info, false), c.shown) << c.visible;
        EXPECT_EQ(dm->FilterJeVisible(&info, true), c.shownInDropDown) << c.visible;
        EXPECT_EQ(dm->FilterJeVisible(&fields, false), c.shown) << c.visible;
        EXPECT_EQ(dm->FilterJeVisible(&fields, true), c.shownInDropDown) << c.visible;
        fields.Next();
    }
    // The casts choose the overload, as a bare nullptr would fit both pointer types.
    EXPECT_FALSE(dm->FilterJeVisible(static_cast<const PCustomFilterInfo *>(nullptr), false));
    EXPECT_FALSE(dm->FilterJeVisible(static_cast<const TClientDataSet *>(nullptr), false));
}

} // namespace
