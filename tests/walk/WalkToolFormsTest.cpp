// The demo's forms under "Pripomočki" opened from their grids, the compressed grouping's opener and the
// "Dokumenti" form's PDF viewer, as a new user meets them.
#include "tests/walk/Walk.h"

#include "Client/controls/kPDFViewer.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QImage>
#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QTableView>

using namespace std::chrono_literals;

namespace {

TWalkGrid OpenToolScreen(TWalkUser &user, const QString &caption)
{
    user.OpenTreeNode(QStringLiteral("Pripomočki/") + caption);
    user.WaitMainTab(caption);
    TWalkGrid grid = user.Grid();
    user.WaitRows(grid, 1);
    return grid;
}

// The record counter below the grid ("3/300").
QString RecordCounter(TWalkUser &user, const TWalkGrid &grid)
{
    return user.Look([&] {
        for (QWidget *w = grid.View; w; w = w->parentWidget())
            if (auto *label = w->findChild<QLabel *>(QStringLiteral("RecordNumberLabel")))
                return label->text().trimmed();
        return QString();
    });
}

// The check list a caption labels on the form: the nearest list to the caption's right on its line.
QListWidget *ListBesideCaption(TWalkUser &user, QWidget *form, const QString &caption)
{
    QListWidget *found = nullptr;
    user.WaitUntil(QStringLiteral("the list \"%1\"").arg(caption), [&] {
        for (QWidget *c : form->findChildren<QWidget *>()) {
            QString text;
            if (auto *label = qobject_cast<QLabel *>(c))
                text = label->text();
            else if (auto *button = qobject_cast<QAbstractButton *>(c))
                text = button->text();
            if (!c->isVisible() || text.remove(QLatin1Char('&')).remove(QLatin1Char(':')).trimmed() != caption)
                continue;
            const QRect at(c->mapTo(form, QPoint(0, 0)), c->size());
            int best = 1 << 30;
            for (QListWidget *list : form->findChildren<QListWidget *>()) {
                const QRect r(list->mapTo(form, QPoint(0, 0)), list->size());
                if (list->isVisible() && r.left() >= at.right() && r.top() <= at.bottom() && r.bottom() >= at.top() &&
                    r.left() - at.right() < best) {
                    best = r.left() - at.right();
                    found = list;
                }
            }
            if (found)
                return true;
        }
        return false;
    });
    return found;
}

} // namespace

// "The forms under "Pripomočki" ("Vrste polj", "Nastavitve", "Dokumenti") open from their grids: Enter on a
// row and "Odpri ..." in its record menu show the row's record on its form"
TEST_F(Walk, ToolFormsOpenFromTheirGridsByEnterAndTheRecordMenu)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        for (const QString &screen : {QStringLiteral("Vrste polj"), QStringLiteral("Nastavitve"), QStringLiteral("Dokumenti")}) {
            user.Step(screen);
            TWalkGrid grid = OpenToolScreen(user, screen);
            const QString name = user.Cell(grid, 0, QStringLiteral("Naziv"));
            ASSERT_FALSE(name.isEmpty()) << screen.toStdString();
            const QString title = screen + QLatin1Char(' ') + name;

            user.ClickCell(grid, 0, QStringLiteral("Naziv"));
            user.Key(Qt::Key_Return, Qt::NoModifier, grid.View);
            QWidget *form = user.Form(title);
            user.ClickButton(QStringLiteral("Prekliči"), form);
            user.FormGone(title);

            user.ClickMainTab(screen);
            user.RightClickCell(grid, 0, QStringLiteral("Naziv"));
            const QStringList items = user.MenuItems();
            ASSERT_TRUE(items.contains(QStringLiteral("Odpri ..."))) << items.join(QStringLiteral(", ")).toStdString();
            user.ChooseMenu(QStringLiteral("Odpri ..."));
            form = user.Form(title);
            user.ClickButton(QStringLiteral("Prekliči"), form);
            user.FormGone(title);
            user.ClickMainTab(screen);
        }
    });
}

// "In "Partnerji po krajih - stisnjeno" a click on a town's opener shows its partners, a second one hides
// them; the counter counts the rows the grid shows"
TEST_F(Walk, CompressedTownOpensAndClosesOnItsOpener)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid grid = user.OpenPartners();
        user.ClickButton(QStringLiteral("Vsi partnerji"));
        user.ChooseMenu(QStringLiteral("Partnerji po krajih - stisnjeno"));
        user.Button(QStringLiteral("Partnerji po krajih - stisnjeno"));
        grid = user.Grid();
        user.WaitUntil(QStringLiteral("the towns' headers alone"), [&] {
            return grid.View->model() && grid.View->model()->rowCount() > 0 && grid.View->model()->rowCount() < 100;
        });
        const int closed = user.RowCount(grid);
        EXPECT_TRUE(RecordCounter(user, grid).endsWith(QStringLiteral("/%1").arg(closed)))
            << RecordCounter(user, grid).toStdString() << " for " << closed << " rows shown";

        // The opener of the first town's header, where the grid paints it: the start of the town's column.
        const QPoint opener = user.Look([&] {
            int column = -1;
            QAbstractItemModel *m = grid.View->model();
            for (int c = 0; c < m->columnCount(); ++c)
                if (m->headerData(c, Qt::Horizontal).toString().contains(QStringLiteral("Kraj")))
                    column = c;
            const QRect cell = grid.View->visualRect(m->index(0, std::max(column, 0)));
            return QPoint(cell.left() + 7, cell.center().y());
        });
        user.Click(grid.View->viewport(), opener);
        user.WaitUntil(QStringLiteral("the first town's partners shown"), [&] { return grid.View->model()->rowCount() > closed; });
        const int open = user.RowCount(grid);
        EXPECT_TRUE(RecordCounter(user, grid).endsWith(QStringLiteral("/%1").arg(open)))
            << RecordCounter(user, grid).toStdString() << " for " << open << " rows shown";
        user.Click(grid.View->viewport(), opener);
        user.WaitUntil(QStringLiteral("the first town's partners hidden"), [&] { return grid.View->model()->rowCount() == closed; });
    });
}

// "The "Dokumenti" form shows the record's PDF in its viewer, a page the user can read"
TEST_F(Walk, DocumentsFormShowsThePdfPage)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid grid = OpenToolScreen(user, QStringLiteral("Dokumenti"));
        user.DoubleClickCell(grid, 0, QStringLiteral("Naziv"));
        QWidget *form = user.Form(QStringLiteral("Dokumenti ") + user.Cell(grid, 0, QStringLiteral("Naziv")));
        TkPDFViewer *viewer = nullptr;
        user.WaitUntil(QStringLiteral("the PDF viewer"), [&] {
            viewer = dynamic_cast<TkPDFViewer *>(form->findChild<QWidget *>(QStringLiteral("PDFViewer_DokumentPdf")));
            return viewer != nullptr;
        });
        // The record's document is loaded into the viewer.
        user.WaitUntil(QStringLiteral("the PDF's page in the viewer"), [&] {
            return viewer->PageCount() > 0 && !viewer->PageImage().isNull();
        });
        // The user scrolls the form to the viewer, past the HTML field's browser; the page area shows the
        // page's text.
        user.Look([&] {
            for (QWidget *w = viewer->parentWidget(); w; w = w->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(w)) {
                    area->ensureWidgetVisible(viewer);
                    break;
                }
            return 0;
        });
        const int inked = user.Look([&] {
            const QImage page = viewer->pdf_scroll->viewport()->grab().toImage();
            int dark = 0;
            for (int y = 0; y < page.height(); y += 2)
                for (int x = 0; x < page.width(); x += 2)
                    dark += qGray(page.pixel(x, y)) < 100 ? 1 : 0;
            return dark;
        });
        EXPECT_GT(inked, 20) << "the page area shows no text";
        const int height = user.Look([&] { return viewer->height(); });
        const int pageArea = user.Look([&] { return viewer->pdf_scroll ? viewer->pdf_scroll->viewport()->height() : 0; });
        EXPECT_GE(height, 300) << "the viewer is " << height << " pixels tall";
        EXPECT_GE(pageArea, 250) << "the page area is " << pageArea << " pixels tall";
    });
}

// "The every-kind form's field-order list shows the fields its record lists, ticked in that order, then the
// view's other fields unticked": no item the user cannot read
TEST_F(Walk, FieldKindsFormsFieldOrderListNamesEveryField)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid grid = OpenToolScreen(user, QStringLiteral("Vrste polj"));
        const QString title = QStringLiteral("Vrste polj ") + user.Cell(grid, 0, QStringLiteral("Naziv"));
        user.ClickCell(grid, 0, QStringLiteral("Naziv"));
        user.Key(Qt::Key_Return, Qt::NoModifier, grid.View);
        QWidget *form = user.Form(title);
        QListWidget *list = ListBesideCaption(user, form, QStringLiteral("Vrstni red polj"));
        const QStringList items = user.Look([&] {
            QStringList texts;
            for (int i = 0; i < list->count(); ++i)
                texts << (list->item(i)->checkState() == Qt::Checked ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) +
                                 list->item(i)->text();
            return texts;
        });
        const QString shown = items.join(QStringLiteral(", "));
        ASSERT_GE(items.size(), 3) << shown.toStdString();
        EXPECT_EQ(items.mid(0, 3), (QStringList{QStringLiteral("[x] Naziv (Naziv)"), QStringLiteral("[x] Ulica (Ulica)"),
                                                QStringLiteral("[x] Davčna številka (DavcnaStevilka)")}))
                << shown.toStdString();
        for (const QString &item : items.mid(3))
            EXPECT_TRUE(item.startsWith(QStringLiteral("[ ] "))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("???"))) << shown.toStdString();
        EXPECT_TRUE(items.contains(QStringLiteral("[ ] Šifra (Sifra)"))) << shown.toStdString();
        user.ClickButton(QStringLiteral("Prekliči"), form);
        user.FormGone(title);
    });
}
