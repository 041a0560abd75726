// The main window as the demo user first meets it: the program tree, the pinned tabs, screens in tabs.
#include "tests/walk/Walk.h"

#include "Client/helpers/TWaitMessage.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextEdit>

#include <thread>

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

// "The about box shows the program's and the server's versions; closing the window asks before it logs off."
TEST_F(Walk, AboutBoxShowsTheVersionsAndClosingAsks)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        QWidget *main = user.MainWindow();
        user.ClickButton(QStringLiteral("i"), main);
        QWidget *about = user.Window(QStringLiteral("O sistemu"));
        const QString text = user.Look([&] {
            QString all;
            for (QPlainTextEdit *e : about->findChildren<QPlainTextEdit *>())
                all += e->toPlainText();
            for (QTextEdit *e : about->findChildren<QTextEdit *>())
                all += e->toPlainText();
            for (QLabel *l : about->findChildren<QLabel *>())
                all += l->text() + QLatin1Char('\n');
            return all;
        });
        EXPECT_TRUE(text.contains(QStringLiteral("0.1.0"))) << text.toStdString();
        user.ClickButton(QStringLiteral("V redu"), about);
        user.WindowGone(QStringLiteral("O sistemu"));
        // Closing the main window asks first, and the program ends on Yes.
        user.CloseWindow(main);
        const TWalkBox box = user.WaitBox();
        EXPECT_TRUE(box.Text.contains(QStringLiteral("?"))) << box.Text.toStdString();
        user.Answer(QStringLiteral("OK"));
    });
}

// "With the server stopped, a grid's refresh keeps the rows it showed under the note "Podatki niso
// osveženi: " and the connection error, with its "Osveži ..." button; the button loads the rows again once
// the server is back."
TEST_F(Walk, StoppedServerKeepsTheRowsUnderTheErrorAndRefreshLoadsAgain)
{
    StartServers();
    RunProgram([this](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid grid = user.OpenPartners();
        const QString first = user.Cell(grid, 0, QStringLiteral("Naziv"));
        StopApplicationServer();
        user.ClickCell(grid, 0, QStringLiteral("Naziv"));
        user.Key(Qt::Key_F5);
        QAbstractButton *refresh = user.Button(QStringLiteral("Osveži ..."), nullptr, 60000ms);
        EXPECT_EQ(user.Cell(grid, 0, QStringLiteral("Naziv")), first) << "the earlier rows stay";
        StartApplicationServerAgain();
        user.Click(refresh);
        grid = user.Grid();
        user.WaitRows(grid, 10, 60000ms);
    });
}

// "The server takes long to answer a refresh of "Partnerji": the window keeps painting, "Čakam na odgovor
// strežnika ..." shows with "Prekliči", and "Prekliči" ends the wait; the rows stay."
TEST_F(Walk, SlowServerShowsTheWaitWindowAndCancelEndsTheWait)
{
    StartServers();
    RunProgram([this](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid grid = user.OpenPartners();
        const int rows = user.Look([&] { return grid.View->model()->rowCount(); });
        const QString first = user.Cell(grid, 0, QStringLiteral("Naziv"));
        SlowServer(2, 60000);
        user.ClickCell(grid, 0, QStringLiteral("Naziv"));
        user.Key(Qt::Key_F5);
        user.Step(QStringLiteral("waiting for the wait window"));
        QWidget *wait = nullptr;
        for (int i = 0; i < 300 && !wait; ++i) {
            wait = user.LookWhileWaiting([] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->isVisible() && qobject_cast<TWaitMessage *>(w))
                        return w;
                return static_cast<QWidget *>(nullptr);
            });
            if (!wait)
                std::this_thread::sleep_for(50ms);
        }
        ASSERT_NE(wait, nullptr) << "no wait window while the server works";
        // The looks above ran on the window's thread during the exchange: the window is not frozen.
        EXPECT_TRUE(user.ServerExchangeWaiting());
        EXPECT_EQ(user.LookWhileWaiting([&] { return static_cast<TWaitMessage *>(wait)->MessageText(); }),
                  QStringLiteral("Čakam na odgovor strežnika ..."));
        EXPECT_EQ(user.LookWhileWaiting([&] { return grid.View->model()->rowCount(); }), rows) << "the rows stay while it waits";
        QAbstractButton *cancel = user.LookWhileWaiting([&] { return wait->findChild<QAbstractButton *>(QStringLiteral("CancelButton")); });
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(user.LookWhileWaiting([&] { return cancel->text(); }), QStringLiteral("Prekliči"));
        user.Click(cancel);
        user.Step(QStringLiteral("waiting for the wait to end after Prekliči"));
        for (int i = 0; i < 100 && user.ServerExchangeWaiting(); ++i)
            std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(user.ServerExchangeWaiting()) << "Prekliči did not end the wait";
        EXPECT_EQ(user.Cell(grid, 0, QStringLiteral("Naziv")), first) << "the earlier rows stay";
    });
}

// "The main window's ← and → go back and forth through the screens opened: ← after "Plačilni nalogi" shows
// "Partnerji" again, with its tree node chosen, and → goes back to "Plačilni nalogi"."
TEST_F(Walk, TabHistoryGoesBackAndForth)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        (void)user.OpenPartners();
        user.OpenTreeNode(QStringLiteral("Poslovanje/Plačilni nalogi"));
        user.WaitMainTab(QStringLiteral("Plačilni nalogi"));
        user.ClickButton(QStringLiteral("Nazaj"));
        user.WaitUntil(QStringLiteral("\"Partnerji\" shown again"), [&] { return user.CurrentMainTab() == QStringLiteral("Partnerji"); });
        EXPECT_EQ(user.CurrentTreeNode(), QStringLiteral("Partnerji"));
        user.ClickButton(QStringLiteral("Naprej"));
        user.WaitUntil(QStringLiteral("\"Plačilni nalogi\" shown again"),
                       [&] { return user.CurrentMainTab() == QStringLiteral("Plačilni nalogi"); });
    });
}

namespace {

// The captions of the filter items the user can see in the grid's frame: on screen, not cut off by the
// filter area around them.
QStringList FilterItemsInSight(const TWalkGrid &grid)
{
    QStringList shown;
    QWidget *frame = grid.View;
    while (frame && !frame->findChild<QWidget *>(QStringLiteral("FilterFPanel")))
        frame = frame->parentWidget();
    if (!frame)
        return shown;
    for (QAbstractButton *b : frame->findChild<QWidget *>(QStringLiteral("FilterFPanel"))->findChildren<QAbstractButton *>())
        if (b->isVisible() && !b->visibleRegion().isEmpty() && !b->text().trimmed().isEmpty())
            shown << b->text().trimmed();
    return shown;
}

int RowsInSight(const TWalkGrid &grid)
{
    const int row = grid.View->rowHeight(0);
    return row > 0 ? grid.View->viewport()->height() / row : 0;
}

} // namespace

// "The main window shows the demo's program tree and the pinned tabs": at the first log-in (nothing of the
// user's kept yet) the pinned "Izdani računi" shows its invoices over the height the window opens with,
// its filter items and its activity buttons in a row; after the window is made smaller and larger again
// the filter items are still in sight.
TEST_F(Walk, PinnedInvoicesShowTheirRowsAndFilterItemsAtTheFirstLogIn)
{
    StartServers();
    // A full-HD screen: the invoice's document beside the grid takes a page's width at 100 %.
    ScreenSize(1920, 1080);
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        EXPECT_EQ(user.CurrentMainTab(), QStringLiteral("Izdani računi"));
        TWalkGrid invoices = user.Grid();
        user.WaitRows(invoices, 10);
        user.Pause(500ms);
        EXPECT_GE(user.Look([&] { return RowsInSight(invoices); }), 10);
        const QStringList items = {QStringLiteral("Številka"), QStringLiteral("Partner"), QStringLiteral("Datum izdaje"),
                                   QStringLiteral("Status")};
        const auto expectItems = [&](const char *when) {
            const QStringList shown = user.Look([&] { return FilterItemsInSight(invoices); });
            for (const QString &item : items)
                EXPECT_TRUE(shown.contains(item)) << when << ": \"" << item.toStdString() << "\" not in sight among "
                                                  << shown.join(QStringLiteral(", ")).toStdString();
        };
        expectItems("at the log-in");
        // The activity buttons take one row of the wide grid.
        const QPoint buttons = user.Look([&] {
            QWidget *frame = invoices.View->parentWidget();
            while (frame && !frame->findChild<QWidget *>(QStringLiteral("ButtonsPanel")))
                frame = frame->parentWidget();
            QWidget *panel = frame ? frame->findChild<QWidget *>(QStringLiteral("ButtonsPanel")) : nullptr;
            QAbstractButton *first = panel ? panel->findChild<QAbstractButton *>() : nullptr;
            return QPoint(panel ? panel->height() : -1, first ? first->height() : -1);
        });
        EXPECT_EQ(buttons.x(), buttons.y()) << "the buttons' panel is " << buttons.x() << " high, a button " << buttons.y();

        QWidget *main = user.MainWindow();
        user.Look([&] {
            main->showNormal();
            main->resize(900, 700);
        });
        user.Pause(1000ms);
        expectItems("in the smaller window");
        user.Look([&] { main->showMaximized(); });
        user.Pause(1000ms);
        expectItems("in the maximised window");
        EXPECT_GE(user.Look([&] { return RowsInSight(invoices); }), 10);
    });
}
