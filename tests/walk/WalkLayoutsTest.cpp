// Layouts that stay: what the user arranges in a grid and saves with its layout is there at the next log-in.
#include "tests/walk/Walk.h"

using namespace std::chrono_literals;

// "dragged columns and fitted widths are saved with the layout": a column dragged and the layout saved
// ("Shrani pogled" in the layout button's menu of the right button) is where the user left it at the next
// log-in.
TEST_F(Walk, DraggedColumnStaysAfterTheNextLogIn)
{
    StartServers();
    QStringList arranged;
    RunProgram([&](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid grid = user.OpenPartners();
        const QStringList before = user.ColumnTitles(grid);
        ASSERT_LT(before.indexOf(QStringLiteral("Naziv")), before.indexOf(QStringLiteral("Davčna številka")));
        user.DragColumnTitle(grid, QStringLiteral("Davčna številka"), QStringLiteral("Naziv"));
        user.WaitUntil(QStringLiteral("\"Davčna številka\" before \"Naziv\""), [&] {
            const QStringList now = user.ColumnTitles(grid);
            return now.indexOf(QStringLiteral("Davčna številka")) < now.indexOf(QStringLiteral("Naziv"));
        });
        arranged = user.ColumnTitles(grid);
        user.RightClick(user.Button(QStringLiteral("Vsi partnerji")));
        user.ChooseMenu(QStringLiteral("Shrani pogled"));
        user.Pause(1000ms);
        grid = user.Grid();
        user.WaitRows(grid, 10);
        EXPECT_EQ(user.ColumnTitles(grid), arranged) << "after the save";
    });
    RunProgram([&](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid grid = user.OpenPartners();
        EXPECT_EQ(user.ColumnTitles(grid), arranged) << "at the next log-in";
    });
}
