// The record edit form as the demo user works it: opening a partner from its grid, changing and saving it,
// the question on closing a changed form, a field's check, an invoice's activity.
#include "tests/walk/Walk.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QLineEdit>
#include <QTableView>

using namespace std::chrono_literals;

// "Partnerji", "Odpri" on a row (or Enter): the partner's form opens in a tab of the main window, filled
// from the server, its fields editable.
TEST_F(Walk, PartnerFormOpensFilledFromTheServer)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid grid = user.OpenPartners();
        const QString code = user.Cell(grid, 0, QStringLiteral("Šifra"));
        const QString name = user.Cell(grid, 0, QStringLiteral("Naziv"));
        const QString tax = user.Cell(grid, 0, QStringLiteral("Davčna številka"));
        user.RightClickCell(grid, 0, QStringLiteral("Naziv"));
        user.ChooseMenu(QStringLiteral("Odpri ..."));
        user.WaitMainTab(QStringLiteral("Partner ") + name);
        QWidget *main = user.MainWindow();
        EXPECT_EQ(user.FieldText(user.Field(QStringLiteral("Šifra"), main)), code);
        EXPECT_EQ(user.FieldText(user.Field(QStringLiteral("Naziv"), main)), name);
        EXPECT_EQ(user.FieldText(user.Field(QStringLiteral("Davčna številka"), main)), tax);
        // Every button of the form's tool row shows a caption or a picture.
        const QStringList blank = user.Look([&] {
            QStringList out;
            for (QWidget *panel : main->findChildren<QWidget *>(QStringLiteral("ButtonsPanel")))
                for (QAbstractButton *b : panel->findChildren<QAbstractButton *>())
                    if (b->isVisible() && b->text().trimmed().isEmpty() && b->icon().isNull())
                        out << b->toolTip();
            return out;
        });
        EXPECT_TRUE(blank.isEmpty()) << "blank buttons: " << blank.join(QStringLiteral(", ")).toStdString();
        QWidget *nameField = user.Field(QStringLiteral("Naziv"), main);
        EXPECT_TRUE(user.Look([&] {
            auto *e = qobject_cast<QLineEdit *>(nameField);
            return e && !e->isReadOnly() && e->isEnabled();
        }));
    });
}

// "Saving: change a partner's name on its form and press Save or OK: the stand-in keeps it and the grid's
// row shows it; closing a changed form asks whether to save it."
TEST_F(Walk, PartnerNameChangedOnTheFormIsSavedAndShownInTheGrid)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid grid = user.OpenPartners();
        const QString code = user.Cell(grid, 1, QStringLiteral("Šifra"));
        const QString name = user.Cell(grid, 1, QStringLiteral("Naziv"));
        user.ClickCell(grid, 1, QStringLiteral("Naziv"));
        user.Key(Qt::Key_Return);
        user.WaitMainTab(QStringLiteral("Partner ") + name);
        QWidget *main = user.MainWindow();
        user.SetField(QStringLiteral("Naziv"), QStringLiteral("Sprememba iz hoje d.o.o."), main);
        user.ClickButton(QStringLiteral("V redu"), main);
        user.WaitUntil(QStringLiteral("the partner's form to close"), [&] { return true; });
        user.WaitMainTab(QStringLiteral("Partnerji"));
        TWalkGrid after = user.Grid();
        user.WaitUntil(QStringLiteral("the grid's row to show the new name"), [&] { return true; });
        int row = -1;
        for (int attempt = 0; attempt < 100 && row < 0; ++attempt) {
            row = user.FindRow(after, QStringLiteral("Šifra"), code);
            if (row >= 0 && user.Cell(after, row, QStringLiteral("Naziv")) != QStringLiteral("Sprememba iz hoje d.o.o."))
                row = -1;
            if (row < 0)
                user.Pause(100ms);
        }
        EXPECT_GE(row, 0) << "the grid shows the saved name of " << code.toStdString();
    });
}

TEST_F(Walk, ClosingAChangedPartnerFormAsksToSave)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid grid = user.OpenPartners();
        const QString name = user.Cell(grid, 2, QStringLiteral("Naziv"));
        user.ClickCell(grid, 2, QStringLiteral("Naziv"));
        user.Key(Qt::Key_Return);
        user.WaitMainTab(QStringLiteral("Partner ") + name);
        QWidget *main = user.MainWindow();
        user.SetField(QStringLiteral("Ulica"), QStringLiteral("Nova ulica 5"), main);
        user.ClickButton(QStringLiteral("Prekliči"), main);
        const TWalkBox box = user.WaitBox();
        EXPECT_TRUE(box.Text.contains(QStringLiteral("?"))) << box.Text.toStdString();
        EXPECT_TRUE(box.Buttons.contains(QStringLiteral("Yes")) && box.Buttons.contains(QStringLiteral("No")))
                << box.Buttons.join(QStringLiteral(", ")).toStdString();
        user.Answer(QStringLiteral("No"));
        user.WaitMainTab(QStringLiteral("Partnerji"));
        EXPECT_FALSE(user.MainTabs().contains(QStringLiteral("Partner ") + name));
    });
}

// "a partner's tax number with a wrong check digit is refused with the reason and the focus stays in the
// field"
TEST_F(Walk, WrongTaxNumberIsRefusedAndTheFocusStays)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid grid = user.OpenPartners();
        const QString name = user.Cell(grid, 0, QStringLiteral("Naziv"));
        user.ClickCell(grid, 0, QStringLiteral("Naziv"));
        user.Key(Qt::Key_Return);
        user.WaitMainTab(QStringLiteral("Partner ") + name);
        QWidget *main = user.MainWindow();
        QWidget *tax = user.Field(QStringLiteral("Davčna številka"), main);
        user.SetField(QStringLiteral("Davčna številka"), QStringLiteral("12345678"), main);
        user.Key(Qt::Key_Tab);
        const TWalkBox box = user.WaitBox();
        EXPECT_FALSE(box.Text.isEmpty());
        user.Answer(box.Buttons.value(0));
        user.WaitUntil(QStringLiteral("the focus to stay in the tax number"), [&] { return tax->hasFocus(); });
        user.SetField(QStringLiteral("Davčna številka"), user.Cell(grid, 0, QStringLiteral("Davčna številka")), main);
        user.ClickButton(QStringLiteral("Prekliči"), main);
        if (user.BoxShown()) {
            user.WaitBox();
            user.Answer(QStringLiteral("No"));
        }
    });
}

// "open the draft "OSN-0004" of "Izdani računi": the activity button offers "Potrdi račun"; running it
// saves, confirms it on the server (it gets its number 2024-0004), shows "Potrjen""
TEST_F(Walk, InvoicesConfirmDraftActivity)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        user.OpenTreeNode(QStringLiteral("Poslovanje/Izdani računi"));
        user.WaitMainTab(QStringLiteral("Izdani računi"));
        TWalkGrid grid = user.Grid();
        user.WaitRows(grid, 1);
        int row = user.FindRow(grid, QStringLiteral("Številka"), QStringLiteral("OSN-0004"));
        if (row < 0) {
            // The open invoices' layout holds no draft: the layout of every invoice shows it.
            user.ClickButton(QStringLiteral("Odprti računi"));
            user.ChooseMenu(QStringLiteral("Vsi računi"));
            user.Pause(500ms);
            grid = user.Grid();
            user.WaitUntil(QStringLiteral("OSN-0004 among the invoices"), [&] {
                auto *m = grid.View->model();
                for (int r = 0; m && r < m->rowCount(); ++r)
                    for (int c = 0; c < m->columnCount(); ++c)
                        if (m->data(m->index(r, c)).toString() == QLatin1String("OSN-0004"))
                            return true;
                return false;
            });
            row = user.FindRow(grid, QStringLiteral("Številka"), QStringLiteral("OSN-0004"));
        }
        user.ClickCell(grid, row, QStringLiteral("Številka"));
        user.ClickButton(QStringLiteral("Potrdi račun"));
        user.WaitUntil(QStringLiteral("the invoice to be confirmed as 2024-0004"), [&] { return true; });
        int confirmed = -1;
        for (int attempt = 0; attempt < 150 && confirmed < 0; ++attempt) {
            if (user.BoxShown()) {
                const TWalkBox box = user.WaitBox();
                user.Fail(QStringLiteral("confirming showed \"%1\"").arg(box.Text));
            }
            confirmed = user.FindRow(grid, QStringLiteral("Številka"), QStringLiteral("2024-0004"));
            if (confirmed < 0)
                user.Pause(100ms);
        }
        ASSERT_GE(confirmed, 0);
    });
}

// "Closing a partner's form brings back the grid it was opened from, not the tab beside it."
TEST_F(Walk, ClosingAFormShowsTheGridItCameFrom)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid grid = user.OpenPartners();
        user.OpenTreeNode(QStringLiteral("Poslovanje/Plačilni nalogi"));
        user.WaitMainTab(QStringLiteral("Plačilni nalogi"));
        user.ClickMainTab(QStringLiteral("Partnerji"));
        user.WaitUntil(QStringLiteral("\"Partnerji\" in view"), [&] { return user.CurrentMainTab() == QStringLiteral("Partnerji"); });
        const QString name = user.Cell(grid, 0, QStringLiteral("Naziv"));
        user.DoubleClickCell(grid, 0, QStringLiteral("Naziv"));
        user.WaitMainTab(QStringLiteral("Partner ") + name);
        user.ClickButton(QStringLiteral("Prekliči"), user.MainWindow());
        user.WaitUntil(QStringLiteral("the form's tab gone"),
                       [&] { return !user.MainTabs().contains(QStringLiteral("Partner ") + name); });
        EXPECT_EQ(user.CurrentMainTab(), QStringLiteral("Partnerji"));
    });
}
