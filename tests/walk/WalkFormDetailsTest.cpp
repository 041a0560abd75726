// What a screen's levels and a record's form show beyond their data: the levels' tab rows, a field a status
// makes obligatory.
#include "tests/walk/Walk.h"

#include "Client/edit/TClientEdit.h"
#include "Platform/ui/Colors.h"
#include "Platform/ui/MultiLineTabBar.h"

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QTest>
#include <QTableView>

using namespace std::chrono_literals;

namespace {

// The invoice of this number among every invoice of "Izdani računi", opened on its form.
QWidget *OpenInvoice(TWalkUser &user, const QString &number)
{
    TWalkGrid grid = user.Grid();
    user.WaitRows(grid, 1);
    if (user.FindRow(grid, QStringLiteral("Številka"), number) < 0) {
        user.ClickButton(QStringLiteral("Odprti računi"));
        user.ChooseMenu(QStringLiteral("Vsi računi"));
        user.Button(QStringLiteral("Vsi računi"));
        grid = user.Grid();
    }
    user.WaitUntil(QStringLiteral("%1 among the invoices").arg(number), [&] {
        QAbstractItemModel *m = grid.View ? grid.View->model() : nullptr;
        for (int r = 0; m && r < m->rowCount(); ++r)
            for (int c = 0; c < m->columnCount(); ++c)
                if (m->data(m->index(r, c)).toString() == number)
                    return true;
        return false;
    });
    user.ClickCell(grid, user.FindRow(grid, QStringLiteral("Številka"), number), QStringLiteral("Številka"));
    user.Key(Qt::Key_Return);
    user.WaitMainTab(QStringLiteral("Račun ") + number);
    return user.MainWindow();
}

// The colour a field's box is painted in.
QColor BoxColour(TWalkUser &user, QWidget *field)
{
    return user.Look([&] {
        QWidget *box = field;
        if (!qobject_cast<QLineEdit *>(box))
            if (auto *inner = field->findChild<QLineEdit *>())
                box = inner;
        return box->palette().color(QPalette::Base);
    });
}

} // namespace

// ""Zavihki poslovanja" puts six views on tabs side by side; a level whose tabs do not fit its width shows
// them in rows, every tab in sight"
TEST_F(Walk, LevelTabsWrapIntoRowsWhenTheWindowIsNarrow)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        user.OpenTreeNode(QStringLiteral("Poslovanje/Zavihki poslovanja"));
        user.WaitMainTab(QStringLiteral("Zavihki poslovanja"));
        TWalkGrid partners = user.Grid();
        user.WaitRows(partners, 10);
        TMultiLineTabBar *tabs = nullptr;
        user.WaitUntil(QStringLiteral("the screen's six tabs"), [&] {
            for (auto *bar : user.MainWindow()->findChildren<TMultiLineTabBar *>())
                if (bar->isVisible() && bar->count() >= 6) {
                    tabs = bar;
                    return true;
                }
            return false;
        });
        // The user drags the program tree's edge to the right, until the tabs cannot stand in one row.
        user.Look([&] {
            QWidget *edge = user.MainWindow()->findChild<QWidget *>(QStringLiteral("TreeViewSplitter"));
            ASSERT_NE(edge, nullptr);
            const QPoint from(edge->width() / 2, edge->height() / 2);
            const int by = tabs->width() - 150;
            QTest::mousePress(edge, Qt::LeftButton, {}, from);
            QTest::mouseMove(edge, from + QPoint(by / 2, 0));
            QTest::mouseMove(edge, from + QPoint(by, 0));
            QTest::mouseRelease(edge, Qt::LeftButton, {}, from + QPoint(by, 0));
        });
        user.WaitUntil(QStringLiteral("the tabs to wrap into rows"), [&] {
            int wanted = 0;
            for (int i = 0; i < tabs->count(); ++i)
                wanted += tabs->TabRect(i).width();
            return wanted > tabs->width() && tabs->RowCount() >= 2;
        });
        const bool wrapped = user.Look([&] { return tabs->RowCount() >= 2; });
        user.Shot(QStringLiteral("tab-rows"));
        ASSERT_TRUE(wrapped) << "the window stayed wide enough for one row";
        user.Look([&] {
            QSet<int> tops;
            for (int i = 0; i < tabs->count(); ++i) {
                const QRect r = tabs->TabRect(i);
                EXPECT_TRUE(tabs->rect().contains(r)) << tabs->tabText(i).toStdString() << " lies outside the bar";
                tops << r.top();
            }
            EXPECT_GE(tops.size(), 2);
        });
        // A click on a tab of the second row shows that tab.
        const int last = user.Look([&] { return tabs->count() - 1; });
        const QPoint at = user.Look([&] { return tabs->TabRect(last).center(); });
        user.Click(tabs, at);
        user.WaitUntil(QStringLiteral("the last tab to be current"), [&] { return tabs->currentIndex() == last; });
    });
}

// "A confirmed invoice's status checks the fields' constraints: its due date is painted as obligatory, a
// draft's is not"
TEST_F(Walk, AConfirmedInvoicesDueDateIsPaintedObligatory)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        user.OpenTreeNode(QStringLiteral("Poslovanje/Izdani računi"));
        user.WaitMainTab(QStringLiteral("Izdani računi"));
        QWidget *main = OpenInvoice(user, QStringLiteral("2024-0001"));
        const QColor obligatory = ColorToQColor(TColor(kObligatoryColor));
        QWidget *due = user.Field(QStringLiteral("Zapadlost"), main);
        user.WaitUntil(QStringLiteral("the due date painted as obligatory"), [&] {
            QWidget *box = qobject_cast<QLineEdit *>(due) ? due : due->findChild<QLineEdit *>();
            return (box ? box : due)->palette().color(QPalette::Base) == obligatory;
        });
        user.ClickMainTab(QStringLiteral("Izdani računi"));
        main = OpenInvoice(user, QStringLiteral("OSN-0004"));
        due = user.Field(QStringLiteral("Zapadlost"), main);
        user.Pause(300ms);
        EXPECT_NE(BoxColour(user, due), obligatory) << "a draft's due date is painted as obligatory";
    });
}
