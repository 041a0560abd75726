// Screens and their grids as the demo user works them: layouts, sorting, grouping, levels of details, the
// record menu's delete.
#include "tests/walk/Walk.h"
#include "Platform/rtl/WholeFile.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QStringDecoder>
#include <QTabBar>
#include <QTableView>

#include <cerrno>

using namespace std::chrono_literals;

namespace {

TWalkGrid OpenScreen(TWalkUser &user, const QString &path, const QString &tab, int rows = 1)
{
    user.OpenTreeNode(path);
    user.WaitMainTab(tab);
    TWalkGrid grid = user.Grid();
    user.WaitRows(grid, rows);
    return grid;
}

QStringList ColumnTexts(TWalkUser &user, const TWalkGrid &grid, const QString &column, int rows)
{
    QStringList out;
    for (int r = 0; r < rows && r < user.RowCount(grid); ++r)
        out << user.Cell(grid, r, column);
    return out;
}

} // namespace

// "Layouts: the layout button of the grid's tool row lists the screen's saved layouts and switches to one"
// and "Partnerji po krajih" groups the partners by town, with headers.
TEST_F(Walk, LayoutButtonSwitchesToPartnersByTown)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        OpenScreen(user, QStringLiteral("Šifranti/Partnerji"), QStringLiteral("Partnerji"), 10);
        user.ClickButton(QStringLiteral("Vsi partnerji"));
        const QStringList layouts = user.MenuItems();
        EXPECT_TRUE(layouts.contains(QStringLiteral("Partnerji po krajih"))) << layouts.join(QStringLiteral(", ")).toStdString();
        user.ChooseMenu(QStringLiteral("Partnerji po krajih"));
        user.Button(QStringLiteral("Partnerji po krajih"));
        // Grouped by town: the first rows are a town's header and its partners.
        user.WaitUntil(QStringLiteral("the partners grouped by town"), [&] {
            QTableView *v = user.Grid().View;
            return v && v->model() && v->model()->rowCount() > 300;
        });
    });
}

// "A grid's column title sorts by that column"
TEST_F(Walk, ColumnTitleSortsTheGrid)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid grid = OpenScreen(user, QStringLiteral("Šifranti/Partnerji"), QStringLiteral("Partnerji"), 10);
        user.ClickColumnTitle(grid, QStringLiteral("Kraj"));
        user.WaitUntil(QStringLiteral("the partners sorted by town"), [&] { return true; });
        QStringList towns;
        for (int attempt = 0; attempt < 100; ++attempt) {
            towns = ColumnTexts(user, grid, QStringLiteral("Kraj"), 300);
            QStringList sorted = towns;
            std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return a.localeAwareCompare(b) < 0; });
            if (towns == sorted && !towns.isEmpty())
                return;
            user.Pause(100ms);
        }
        ADD_FAILURE() << "the towns are not in order: " << towns.mid(0, 20).join(QStringLiteral(", ")).toStdString();
    });
}

// ""Pregled poslovanja" shows the partners with each partner's invoices below"
TEST_F(Walk, BusinessOverviewShowsThePartnersInvoicesBelow)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid partners = OpenScreen(user, QStringLiteral("Poslovanje/Pregled poslovanja"), QStringLiteral("Pregled poslovanja"), 10);
        TWalkGrid invoices = user.Grid(1);
        user.ClickCell(partners, 3, user.ColumnTitles(partners).value(0));
        user.WaitRows(invoices, 1);
        EXPECT_FALSE(user.ColumnTitles(invoices).isEmpty());
    });
}

// ""Partnerji in računi" shows three levels: the partners, the chosen partner's invoices and the chosen
// invoice's lines"
TEST_F(Walk, PartnersAndInvoicesShowThreeLevels)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid partners = OpenScreen(user, QStringLiteral("Poslovanje/Partnerji in računi"), QStringLiteral("Partnerji in računi"), 10);
        user.ClickCell(partners, 0, user.ColumnTitles(partners).value(0));
        TWalkGrid invoices = user.Grid(1);
        user.WaitRows(invoices, 1);
        user.ClickCell(invoices, 0, user.ColumnTitles(invoices).value(0));
        TWalkGrid lines = user.Grid(2);
        user.WaitRows(lines, 1);
        // "a payment-orders tab appears only for partners in Ljubljana"
        const int inLjubljana = user.FindRow(partners, QStringLiteral("Kraj"), QStringLiteral("Ljubljana"));
        int elsewhere = -1;
        for (int r = 0; r < user.RowCount(partners) && elsewhere < 0; ++r)
            if (user.Cell(partners, r, QStringLiteral("Kraj")) != QStringLiteral("Ljubljana"))
                elsewhere = r;
        ASSERT_GE(inLjubljana, 0);
        ASSERT_GE(elsewhere, 0);
        user.ClickCell(partners, inLjubljana, QStringLiteral("Kraj"));
        user.WaitUntil(QStringLiteral("the payment-orders tab for a partner in Ljubljana"), [&] {
            return user.TabCaptions().contains(QStringLiteral("Plačilni nalogi"));
        });
        user.ClickCell(partners, elsewhere, QStringLiteral("Kraj"));
        user.WaitUntil(QStringLiteral("no payment-orders tab for a partner elsewhere"), [&] {
            return !user.TabCaptions().contains(QStringLiteral("Plačilni nalogi"));
        });
    });
}

// "F8 (or "Briši") on a draft invoice deletes it after the question, a confirmed invoice stays with the
// server's message."
TEST_F(Walk, DraftInvoiceDeletedAfterTheQuestion)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid grid = OpenScreen(user, QStringLiteral("Poslovanje/Izdani računi"), QStringLiteral("Izdani računi"));
        user.ClickButton(QStringLiteral("Odprti računi"));
        user.ChooseMenu(QStringLiteral("Vsi računi"));
        user.Button(QStringLiteral("Vsi računi"));
        grid = user.Grid();
        int row = -1;
        user.WaitUntil(QStringLiteral("the draft OSN-0004 among every invoice"), [&] {
            QAbstractItemModel *m = grid.View->model();
            for (int r = 0; m && r < m->rowCount(); ++r)
                for (int c = 0; c < m->columnCount(); ++c)
                    if (m->data(m->index(r, c)).toString() == QLatin1String("OSN-0004")) {
                        row = r;
                        return true;
                    }
            return false;
        });
        const int before = user.RowCount(grid);
        user.ClickCell(grid, row, QStringLiteral("Številka"));
        user.Key(Qt::Key_F8);
        const TWalkBox question = user.WaitBox();
        EXPECT_TRUE(question.Text.contains(QStringLiteral("?"))) << question.Text.toStdString();
        user.Answer(question.Buttons.contains(QStringLiteral("Yes")) ? QStringLiteral("Yes") : QStringLiteral("OK"));
        user.WaitUntil(QStringLiteral("the draft to leave the grid"), [&] { return grid.View->model()->rowCount() == before - 1; });
        EXPECT_EQ(user.FindRow(grid, QStringLiteral("Številka"), QStringLiteral("OSN-0004")), -1);
    });
}

namespace {

// The record counter below a grid, as it reads (a look on the program's thread).
QString CounterText(const TWalkGrid &grid)
{
    QWidget *frame = grid.View->parentWidget();
    while (frame && !frame->findChild<QLabel *>(QStringLiteral("RecordNumberLabel")))
        frame = frame->parentWidget();
    const QLabel *label = frame ? frame->findChild<QLabel *>(QStringLiteral("RecordNumberLabel")) : nullptr;
    return label ? label->text().trimmed() : QString();
}

} // namespace

// "F8 (or "Briši") on a draft invoice deletes it after the question": its lines go the same way from the
// lines below it, and the counter of the emptied lines reads 0/0.
TEST_F(Walk, DraftInvoicesLinesDeletedLeaveTheirCounterAtNone)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid grid = OpenScreen(user, QStringLiteral("Poslovanje/Izdani računi"), QStringLiteral("Izdani računi"));
        user.ClickButton(QStringLiteral("Odprti računi"));
        user.ChooseMenu(QStringLiteral("Vsi računi"));
        const int row = user.WaitCell(grid = user.Grid(), QStringLiteral("Številka"), QStringLiteral("OSN-0004"));
        user.ClickCell(grid, row, QStringLiteral("Številka"));
        TWalkGrid lines = user.Grid(1);
        user.WaitUntil(QStringLiteral("the draft's two lines"), [&] { return lines.View->model()->rowCount() == 2; });
        EXPECT_EQ(user.Look([&] { return CounterText(lines); }), QStringLiteral("1/2"));
        for (int left = 1; left >= 0; --left) {
            user.ClickCell(lines, 0, QStringLiteral("Naziv artikla"));
            user.Key(Qt::Key_F8);
            user.WaitBox(QStringLiteral("brišete"));
            user.Answer(QStringLiteral("Yes"));
            user.WaitUntil(QStringLiteral("%1 lines left").arg(left), [&] { return lines.View->model()->rowCount() == left; });
        }
        user.WaitUntil(QStringLiteral("the emptied lines' counter at 0/0"), [&] { return CounterText(lines) == QStringLiteral("0/0"); });
    });
}

// ""Izvozi podatke v datoteko ..." saves the rows to a file", from a dialog in the user's documents folder.
TEST_F(Walk, ExportSavesThePartnersToAFile)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid grid = OpenScreen(user, QStringLiteral("Šifranti/Partnerji"), QStringLiteral("Partnerji"), 300);
        const QString first = user.Cell(grid, 0, QStringLiteral("Naziv"));
        user.RightClickCell(grid, 0, QStringLiteral("Naziv"));
        user.ChooseMenu(QStringLiteral("Izvozi podatke v datoteko ..."));
        const TWalkBox dialog = user.WaitBox();
        ASSERT_EQ(dialog.Kind, QStringLiteral("save file"));
        // The dialog opens in the user's documents folder, not in the program's.
        EXPECT_EQ(QDir(dialog.InitialDir).canonicalPath(), QDir(user.DocumentsFolder()).canonicalPath())
                << dialog.InitialDir.toStdString();
        const QString file = user.Home() + QStringLiteral("/partnerji.csv");
        user.AnswerPath(file);
        user.WaitUntil(QStringLiteral("the file partnerji.csv"), [&] { return QFileInfo(file).size() > 0; });
        user.Pause(500ms);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Text exports are in the Windows code page of the Slovenian desktop, as spreadsheets read them.
        QStringDecoder cp1250("windows-1250");
        ASSERT_TRUE(cp1250.isValid());
        const QString text = cp1250(f.readAll());
        EXPECT_TRUE(text.contains(first)) << text.left(400).toStdString();
        EXPECT_GE(text.count(QLatin1Char('\n')), 300) << "a line per partner";
    });
}

// "an export onto a full disk says so and leaves the earlier file as it was."
TEST_F(Walk, ExportOntoAFullDiskSaysSoAndLeavesTheEarlierFile)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid grid = OpenScreen(user, QStringLiteral("Šifranti/Partnerji"), QStringLiteral("Partnerji"), 300);
        const QString file = user.Home() + QStringLiteral("/partnerji.csv");
        {
            QFile earlier(file);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier export\n");
        }
        // The disk fills after the first kilobyte of the new file.
        InjectFileWriteFault(file, 1024, ENOSPC);
        user.RightClickCell(grid, 0, QStringLiteral("Naziv"));
        user.ChooseMenu(QStringLiteral("Izvozi podatke v datoteko ..."));
        const TWalkBox dialog = user.WaitBox();
        ASSERT_EQ(dialog.Kind, QStringLiteral("save file"));
        user.AnswerPath(file);
        const TWalkBox failure = user.WaitBox(QStringLiteral("na disku ni več prostora"));
        EXPECT_TRUE(failure.Text.contains(QStringLiteral("partnerji.csv"))) << failure.Text.toStdString();
        user.Answer(QStringLiteral("OK"));
        InjectFileWriteFault(file, -1, 0);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("earlier export\n"));
        EXPECT_EQ(QDir(user.Home()).entryList({QStringLiteral("partnerji*")}, QDir::Files | QDir::Hidden),
                  QStringList({QStringLiteral("partnerji.csv")}))
                << "nothing half-written beside it";
    });
}

// "quick find finds a partner by name"; "Letters typed into a grid go to its quick find"
TEST_F(Walk, QuickFindFindsAPartnerByName)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid grid = OpenScreen(user, QStringLiteral("Šifranti/Partnerji"), QStringLiteral("Partnerji"), 300);
        const int target = 137;
        const QString name = user.Cell(grid, target, QStringLiteral("Naziv"));
        user.ClickCell(grid, 0, QStringLiteral("Naziv"));
        user.Type(name);
        user.Key(Qt::Key_Return);
        user.WaitUntil(QStringLiteral("the grid's current row to be \"%1\"").arg(name), [&] {
            const QModelIndex i = grid.View->currentIndex();
            return i.isValid() && user.Cell(grid, i.row(), QStringLiteral("Naziv")) == name;
        });
        // A text that begins no name leaves the row where it is, and the text stays chosen in the quick find
        // box for the next try.
        user.ClickCell(grid, 0, QStringLiteral("Naziv"));
        user.Type(QStringLiteral("zzzz"));
        user.Key(Qt::Key_Return);
        user.WaitUntil(QStringLiteral("the quick find's text chosen"), [&] {
            QWidget *focus = QApplication::focusWidget();
            auto *box = qobject_cast<QComboBox *>(focus);
            QLineEdit *edit = box ? box->lineEdit() : qobject_cast<QLineEdit *>(focus);
            return edit && edit->selectedText() == QStringLiteral("zzzz");
        });
        EXPECT_EQ(user.Look([&] { return grid.View->currentIndex().row(); }), 0);
    });
}

// ""Plačilni nalogi" lists the payment orders with their whole numbers ("PN-2024-0498")."
TEST_F(Walk, PaymentOrdersShowTheirWholeNumbers)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid grid = OpenScreen(user, QStringLiteral("Poslovanje/Plačilni nalogi"), QStringLiteral("Plačilni nalogi"), 3);
        EXPECT_TRUE(user.Cell(grid, 0, QStringLiteral("Številka")).startsWith(QStringLiteral("PN-")));
        EXPECT_TRUE(user.CellShownWhole(grid, 0, QStringLiteral("Številka"))) << user.Cell(grid, 0, QStringLiteral("Številka")).toStdString();
    });
}

// ""Izdani računi": the status of each invoice reads as its caption ("Potrjen", "Osnutek"), as on the
// invoice's form; the payment orders' the same."
TEST_F(Walk, InvoicesAndPaymentOrdersShowTheirStatusByCaption)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid invoices = OpenScreen(user, QStringLiteral("Poslovanje/Izdani računi"), QStringLiteral("Izdani računi"), 3);
        // "Odprti računi" lists the confirmed invoices.
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(user.Cell(invoices, row, QStringLiteral("Status")), QStringLiteral("Potrjen")) << "row " << row;
            EXPECT_TRUE(user.CellShownWhole(invoices, row, QStringLiteral("Status")));
        }
        user.ClickButton(QStringLiteral("Odprti računi"));
        user.ChooseMenu(QStringLiteral("Vsi računi"));
        const int draft = user.WaitCell(invoices = user.Grid(), QStringLiteral("Številka"), QStringLiteral("OSN-0004"));
        EXPECT_EQ(user.Cell(invoices, draft, QStringLiteral("Status")), QStringLiteral("Osnutek"));
        const QStringList captions = {QStringLiteral("Osnutek"), QStringLiteral("Potrjen"), QStringLiteral("Plačan"),
                                      QStringLiteral("Storniran")};
        for (const QString &status : ColumnTexts(user, invoices, QStringLiteral("Status"), 20))
            EXPECT_TRUE(captions.contains(status)) << status.toStdString();

        TWalkGrid orders = OpenScreen(user, QStringLiteral("Poslovanje/Plačilni nalogi"), QStringLiteral("Plačilni nalogi"), 3);
        const QStringList orderCaptions = {QStringLiteral("Pripravljen"), QStringLiteral("Poslan v banko"),
                                           QStringLiteral("Izvršen")};
        for (const QString &status : ColumnTexts(user, orders, QStringLiteral("Status"), 10))
            EXPECT_TRUE(orderCaptions.contains(status)) << status.toStdString();
    });
}

namespace {

// The width of the strip right of the screen's levels that holds the tab row of these captions, as it
// stands beside its splitter.
int RightStripWidth(TWalkUser &user, const QString &firstTab)
{
    return user.Look([&] {
        for (QSplitter *s : user.MainWindow()->findChildren<QSplitter *>())
            if (s->isVisible() && s->orientation() == Qt::Horizontal && s->count() == 2)
                for (QTabBar *bar : s->widget(1)->findChildren<QTabBar *>())
                    if (bar->isVisible() && bar->count() > 0 && bar->tabText(0) == firstTab)
                        return s->widget(1)->width();
        return -1;
    });
}

} // namespace

// ""Izdani računi" shows the current invoice's document beside the invoices": a filter set and applied
// leaves that strip as wide as it was, each time
TEST_F(Walk, AppliedFiltersLeaveTheInvoicesDocumentStripAsWideAsItWas)
{
    StartServers();
    ScreenSize(1600, 1000);
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid invoices = OpenScreen(user, QStringLiteral("Poslovanje/Izdani računi"), QStringLiteral("Izdani računi"), 3);
        user.Pause(500ms);
        const int before = RightStripWidth(user, QStringLiteral("Dokument"));
        ASSERT_GT(before, 100) << "the document strip beside the invoices";
        int rows = user.RowCount(invoices);
        for (const QString &number : {QStringLiteral("2024-29*"), QStringLiteral("2024-2*"), QStringLiteral("2024-1*")}) {
            user.Step(QStringLiteral("the filter \"Številka\" %1").arg(number));
            user.ClickButton(QStringLiteral("Številka"), user.MainWindow());
            QWidget *dialog = user.Window(QStringLiteral("Številka"));
            QLineEdit *value = user.Look([&]() -> QLineEdit * {
                for (QLineEdit *e : dialog->findChildren<QLineEdit *>())
                    if (e->isVisible() && e->isEnabled())
                        return e;
                return nullptr;
            });
            ASSERT_NE(value, nullptr);
            user.Click(value);
            // The value the filter has is selected and typed over.
            user.Key(Qt::Key_End, Qt::NoModifier, value);
            user.Key(Qt::Key_Home, Qt::ShiftModifier, value);
            user.Type(number, value);
            EXPECT_EQ(user.FieldText(value), number);
            user.ClickButton(QStringLiteral("V redu"), dialog);
            user.WindowGone(QStringLiteral("Številka"));
            // With several filters on the panel the user refreshes once they are set.
            user.ClickCell(invoices, 0, QStringLiteral("Številka"));
            user.Key(Qt::Key_F5, Qt::NoModifier, invoices.View);
            // The filter reads "od 2024-2*" and the invoices from that number on are shown.
            user.Button(QStringLiteral("od ") + number, user.MainWindow());
            user.WaitUntil(QStringLiteral("the invoices from %1 on").arg(number), [&] {
                const int now = invoices.View->model() ? invoices.View->model()->rowCount() : 0;
                return now > 0 && now != rows;
            });
            rows = user.RowCount(invoices);
            user.Pause(300ms);
            EXPECT_EQ(RightStripWidth(user, QStringLiteral("Dokument")), before) << number.toStdString();
        }
    });
}
