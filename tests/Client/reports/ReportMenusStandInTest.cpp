// The report menus over the demo's metadata as the stand-in server sends it: the screen views' report
// lists and the chain between two of them, a layout's default report, the table printouts and the mail
// menu's need of a mailable default report by language and grouping; and the grids' own menus on the
// demo's screens.
#include "Client/screens/TGlavni.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "tests/Client/grid/GridStandIn.h"
#include "tests/Client/reports/MenuItems.h"
#include "tests/support/StandInSession.h"

#include <QMenu>

namespace report_menus_stand_in_test {

class ReportMenusStandIn : public StandInSessionTest
{
protected:
    void SetUp() override { StartServer(); }

    // The invoices' menu of a screen view as the grid fills it: the reports, then the table printouts.
    static std::string Menu(TksDM &dm, int screenView, int layout, int purpose, bool isMaster,
                            const QString &groupBy = QString())
    {
        QMenu menu;
        TksDM::TAddReports r = MenuArgs(menu, 30, screenView, layout, purpose);
        r.AddCurrentRowSourceTypeReports = true;
        if (purpose != 5)
            dm.AddEditReports(r);
        TksDM::TAddReports module = r;
        module.DoClear = false;
        module.AddDefaultReports = true;
        module.IsMaster = isMaster;
        module.AddMasterDetailPrint = purpose != 5;
        module.FGroupBy = groupBy;
        dm.AddDMxReports(module);
        return MenuItems(menu);
    }
};

TEST_F(ReportMenusStandIn, TheInvoicesTabsOfferTheirReportsAndTablePrintouts)
{
    TksDM &dm = CreatedSession();
    const std::string chained = "Račun|1, Račun po e-pošti|108, Račun (samo predogled)|110, Obvestilo o računu|109";
    const struct
    {
        const char *what;
        int screenView, layout, purpose;
        bool isMaster;
        const char *groupBy;
        std::string items;
    } cases[] = {
            {"none of its own: the layout's default, then the partners' invoices' list, and the walk stops", 710, 4, 2,
             true, "", chained + ", -|-1, Račun|-2"},
            {"its own list, nothing from the tab that points back, printed with the items", 261, 4, 1, false, "",
             chained + ", -|-1, Račun|-3, Izpis glavne in podrejene tabele|-4"},
            {"mail: plain rows have the language's mailable default report", 4, 3, 5, true, "", "Izpis tabele|-2"},
            {"mail: grouped rows have a default report that is not mailed", 4, 3, 5, true, "StatusId=1", ""},
            {"mail: the layout's default report is not mailed", 4, 4, 5, true, "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Menu(dm, c.screenView, c.layout, c.purpose, c.isMaster, QString::fromLatin1(c.groupBy)), c.items) << c.what;
    // Every report of the view: the layout's default first and once.
    const std::string all = Menu(dm, 4, 4, 2, true);
    EXPECT_EQ(all.rfind("Račun|1, ", 0), 0u) << all;
    EXPECT_EQ(all.find("Račun|1", 1), std::string::npos) << all;
    EXPECT_NE(all.find("Seznam računov|2"), std::string::npos) << all;
    EXPECT_NE(all.find("-|-1, Račun|-2, Izpis glavne in podrejene tabele|-4"), std::string::npos) << all;
}

TEST_F(ReportMenusStandIn, AnotherLanguageHasNoMailableDefaultReport)
{
    TksDM &dm = CreatedSession(QStringLiteral("john"));
    EXPECT_EQ(dm.Language, QStringLiteral("USA"));
    EXPECT_EQ(Menu(dm, 4, 3, 5, true), "");
}

class GridReportMenusStandIn : public GridStandInTest
{
protected:
    // The frame's print menu (Tag 0) or mail menu (Tag 2) as its button fills it.
    static std::string Popup(TGridFrame *f, int tag)
    {
        QObject button;
        button.setProperty("Tag", tag);
        f->ShowingPrintMenu = tag == 0;
        f->ShowPreviewMenu(&button, QPoint(), -1, QString(), true);
        f->ShowingPrintMenu = false;
        return MenuItems(*f->PrintPopup);
    }
};

TEST_F(GridReportMenusStandIn, TheDemoScreensMenusFollowTheirScreenViews)
{
    const std::string chained = "Račun|1, Račun po e-pošti|108, Račun (samo predogled)|110, Obvestilo o računu|109";
    // "Računi z obrazcem": the layout's default, then the partners' invoices' reports, and the walk ends.
    TGridFrame *withForm = OpenScreen(71)->MasterFrame;
    EXPECT_EQ(Popup(withForm, 0), chained + ", -|-1, Račun|-2");
    // The partners' invoices over their items: their own list and both table printouts.
    TGlavni *partners = OpenScreen(26);
    ASSERT_TRUE(partners->DetailFrame && partners->DetailFrame->ClientDataSet->Active());
    EXPECT_EQ(partners->DetailFrame->Current_ksScreenViewId, 261);
    EXPECT_EQ(Popup(partners->DetailFrame, 0), chained + ", -|-1, Račun|-2, Izpis glavne in podrejene tabele|-4");
    // The issued invoices mail their table printout through the language's default report.
    TGridFrame *issued = OpenScreen(13)->MasterFrame;
    const std::string mail = Popup(issued, 2);
    EXPECT_NE(mail.find("-|-1, Izpis tabele|-2"), std::string::npos) << mail;
}

} // namespace report_menus_stand_in_test
