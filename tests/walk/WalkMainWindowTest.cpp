// The main window as the demo user first meets it: the program tree, the pinned tabs, screens in tabs.
#include "tests/walk/Walk.h"

using namespace std::chrono_literals;

// "The main window shows the demo's program tree and the pinned tabs. Open "Partnerji" and "Izdani
// računi": each opens its screen in a tab, with its grid loaded from the server."
TEST_F(Walk, MainWindowOpensPartnersAndInvoices)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        const QStringList pinned = user.MainTabs();
        EXPECT_TRUE(pinned.contains(QStringLiteral("Izdani računi"))) << pinned.join(QStringLiteral(", ")).toStdString();

        user.OpenTreeNode(QStringLiteral("Šifranti/Partnerji"));
        user.WaitMainTab(QStringLiteral("Partnerji"));
        TWalkGrid partners = user.Grid();
        user.WaitRows(partners, 10);
        EXPECT_TRUE(user.ColumnTitles(partners).contains(QStringLiteral("Naziv")))
                << user.ColumnTitles(partners).join(QStringLiteral(", ")).toStdString();
        EXPECT_FALSE(user.Cell(partners, 0, QStringLiteral("Naziv")).isEmpty());

        user.OpenTreeNode(QStringLiteral("Poslovanje/Izdani računi"));
        user.WaitMainTab(QStringLiteral("Izdani računi"));
        TWalkGrid invoices = user.Grid();
        user.WaitRows(invoices, 1);
        EXPECT_TRUE(user.Cell(invoices, 0, QStringLiteral("Številka")).startsWith(QStringLiteral("20")));
    });
}
