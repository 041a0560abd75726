// Ending the program as the demo user ends it: a changed form is not lost, any open form lets it end.
#include "tests/walk/Walk.h"

#include <QLineEdit>

using namespace std::chrono_literals;

// Closing the main window with a changed partner's form asks whether to save the change; Yes saves it.
TEST_F(Walk, ClosingWithAChangedFormAsksToSaveIt)
{
    StartServers();
    QString code;
    RunProgram([&](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        user.OpenTreeNode(QStringLiteral("Šifranti/Partnerji"));
        user.WaitMainTab(QStringLiteral("Partnerji"));
        TWalkGrid grid = user.Grid();
        user.WaitRows(grid, 10);
        code = user.Cell(grid, 4, QStringLiteral("Šifra"));
        const QString name = user.Cell(grid, 4, QStringLiteral("Naziv"));
        user.ClickCell(grid, 4, QStringLiteral("Naziv"));
        user.Key(Qt::Key_Return);
        user.WaitMainTab(QStringLiteral("Partner ") + name);
        QWidget *main = user.MainWindow();
        user.SetField(QStringLiteral("Ulica"), QStringLiteral("Pred izhodom 1"), main);
        user.CloseWindow(main);
        // The program asks about the change before it ends.
        const TWalkBox first = user.WaitBox();
        if (first.Text.contains(QStringLiteral("zapustiti"))) {
            user.Answer(QStringLiteral("OK"));
            const TWalkBox save = user.WaitBox();
            EXPECT_TRUE(save.Buttons.contains(QStringLiteral("Yes"))) << save.Text.toStdString();
            user.Answer(QStringLiteral("Yes"));
        } else {
            EXPECT_TRUE(first.Buttons.contains(QStringLiteral("Yes"))) << first.Text.toStdString();
            user.Answer(QStringLiteral("Yes"));
        }
    });
    // The next log-in shows the saved street.
    RunProgram([&](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        user.OpenTreeNode(QStringLiteral("Šifranti/Partnerji"));
        user.WaitMainTab(QStringLiteral("Partnerji"));
        TWalkGrid grid = user.Grid();
        user.WaitRows(grid, 10);
        const int row = user.FindRow(grid, QStringLiteral("Šifra"), code);
        ASSERT_GE(row, 0);
        EXPECT_EQ(user.Cell(grid, row, QStringLiteral("Ulica")), QStringLiteral("Pred izhodom 1"));
    });
}
