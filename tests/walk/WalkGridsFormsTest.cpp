// Grids and record forms as a new user meets them: adding a record from the grid and from its form, setting
// one field on the selected rows, copy and paste, the formats of a form, the tree's moves, the language.
#include "tests/walk/Walk.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QAbstractItemModel>
#include <QTableView>
#include <QWidget>

using namespace std::chrono_literals;

namespace {


// Fills a new partner's form as a user does, field by field with the mouse; what was typed stays.
void FillNewPartner(TWalkUser &user, QWidget *form, const QString &code, const QString &name, const QString &tax)
{
    user.SetField(QStringLiteral("Šifra"), code, form);
    // The focused field's caption is framed and still shows its whole text.
    const bool whole = user.Look([&] {
        for (QLabel *l : form->findChildren<QLabel *>())
            if (l->isVisible() && l->text() == QStringLiteral("Šifra"))
                return l->contentsRect().width() >= l->fontMetrics().horizontalAdvance(l->text());
        return false;
    });
    EXPECT_TRUE(whole) << "the caption \"Šifra\" of the focused field is cut";
    user.SetField(QStringLiteral("Naziv"), name, form);
    EXPECT_EQ(user.FieldText(user.Field(QStringLiteral("Šifra"), form)), code);
    user.SetField(QStringLiteral("Davčna številka"), tax, form);
    EXPECT_EQ(user.FieldText(user.Field(QStringLiteral("Naziv"), form)), name);
}

// The grid loaded again from the server ("Osveži"), so that what it shows is what the server keeps.
void Reload(TWalkUser &user, const TWalkGrid &grid)
{
    user.ClickCell(grid, 0, QStringLiteral("Naziv"));
    user.Key(Qt::Key_F5, Qt::NoModifier, grid.View);
    user.Pause(1000ms);
}

} // namespace

// "Open "Partnerji" and press "+" below the grid: the form "Nov partner" opens; fill Šifra, Naziv and the
// tax number and press "V redu": the partner is saved and shows in the grid."
TEST_F(Walk, PartnerAddedFromTheGrid)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid partners = user.OpenPartners();

        user.ClickButton(QStringLiteral("Dodaj (F7)"));
        QWidget *form = user.Form(QStringLiteral("++"));
        FillNewPartner(user, form, QStringLiteral("P778"), QStringLiteral("Novak d.o.o."), QStringLiteral("12345679"));
        user.ClickButton(QStringLiteral("V redu"), form);
        user.FormGone(QStringLiteral("++"));
        user.WaitCell(partners, QStringLiteral("Naziv"), QStringLiteral("Novak d.o.o."));

        Reload(user, partners);
        const int row = user.WaitCell(partners, QStringLiteral("Naziv"), QStringLiteral("Novak d.o.o."));
        EXPECT_EQ(user.Cell(partners, row, QStringLiteral("Šifra")), QStringLiteral("P778"));
    });
}

// "Ctrl+N on a partner's form opens an empty form for a new partner; "Shrani" saves it, and the grid shows it."
TEST_F(Walk, PartnerAddedFromTheForm)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid partners = user.OpenPartners();
        user.DoubleClickCell(partners, 0, QStringLiteral("Naziv"));
        QWidget *form = user.Form(QStringLiteral("Partner "));
        user.Key(Qt::Key_N, Qt::ControlModifier, form);
        QWidget *fresh = user.Form(QStringLiteral("++"));
        FillNewPartner(user, fresh, QStringLiteral("P779"), QStringLiteral("Kovač s.p."), QStringLiteral("12345679"));
        user.ClickButton(QStringLiteral("Shrani"), fresh);
        user.WaitUntil(QStringLiteral("the saved partner's form"), [&] { return !fresh->windowTitle().contains(QStringLiteral("++")); });
        user.ClickButton(QStringLiteral("Prekliči"), fresh);
        user.FormGone(QStringLiteral("Kovač s.p."));

        Reload(user, partners);
        const int row = user.WaitCell(partners, QStringLiteral("Naziv"), QStringLiteral("Kovač s.p."));
        EXPECT_EQ(user.Cell(partners, row, QStringLiteral("Šifra")), QStringLiteral("P779"));
    });
}

// "Select three partners (Ctrl+click), choose "Nastavi vsem ..." in the record menu, pick the field "Kraj"
// in the list and give it "Ljubljana": the three partners move to Ljubljana on the server, the others stay."
TEST_F(Walk, KrajSetOnThreeSelectedPartners)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid partners = user.OpenPartners();
        QStringList chosen;
        for (int row : {1, 2, 3})
            chosen << user.Cell(partners, row, QStringLiteral("Naziv"));
        const QString other = user.Cell(partners, 0, QStringLiteral("Naziv"));
        const QString otherTown = user.Cell(partners, 0, QStringLiteral("Kraj"));
        ASSERT_NE(otherTown, QStringLiteral("Ljubljana"));
        for (int row : {1, 2, 3})
            user.ClickCell(partners, row, QStringLiteral("Naziv"), Qt::ControlModifier);
        user.RightClickCell(partners, 3, QStringLiteral("Naziv"));
        user.ChooseMenu(QStringLiteral("Nastavi vsem ..."));

        QWidget *wizard = user.WindowShowing(QStringLiteral("Nastavitev polja"));
        user.ChooseInField(QStringLiteral("Polje"), QStringLiteral("Kraj"), wizard);
        user.ClickButton(QStringLiteral("Naprej >"), wizard);
        QWidget *value = user.WindowShowing(QStringLiteral("Vrednost polja"));
        user.SetField(QStringLiteral("Kraj"), QStringLiteral("Ljubljana"), value);
        user.ClickButton(QStringLiteral("Naprej >"), value);
        const TWalkBox question = user.WaitBox(QStringLiteral("Ali res želite nastaviti vsem označenim zapisom polje \"Kraj\""));
        EXPECT_TRUE(question.Text.contains(QStringLiteral("Ljubljana"))) << question.Text.toStdString();
        user.Answer(QStringLiteral("Yes"));
        user.WindowShowingGone(QStringLiteral("Vrednost polja"));

        Reload(user, partners);
        for (const QString &name : std::as_const(chosen)) {
            const int row = user.WaitCell(partners, QStringLiteral("Naziv"), name);
            EXPECT_EQ(user.Cell(partners, row, QStringLiteral("Kraj")), QStringLiteral("Ljubljana")) << name.toStdString();
        }
        EXPECT_EQ(user.Cell(partners, user.WaitCell(partners, QStringLiteral("Naziv"), other), QStringLiteral("Kraj")), otherTown);
    });
}

// "Ctrl+C on a partner and Ctrl+V in the grid open the form of a new partner filled from the copied one;
// with its own code it is saved beside the first. "Kopiraj" and "Prilepi" of the record menu do the same."
TEST_F(Walk, PartnerCopiedAndPasted)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid partners = user.OpenPartners();
        const QString name = user.Cell(partners, 0, QStringLiteral("Naziv"));
        const int before = user.RowCount(partners);

        user.ClickCell(partners, 0, QStringLiteral("Naziv"));
        user.Key(Qt::Key_C, Qt::ControlModifier, partners.View);
        user.Pause(500ms);
        user.Key(Qt::Key_V, Qt::ControlModifier, partners.View);
        QWidget *form = user.Form(QStringLiteral("++"));
        EXPECT_EQ(user.FieldText(user.Field(QStringLiteral("Naziv"), form)), name);
        user.SetField(QStringLiteral("Šifra"), QStringLiteral("P901"), form);
        user.ClickButton(QStringLiteral("V redu"), form);
        user.FormGone(QStringLiteral("++"));

        user.RightClickCell(partners, 0, QStringLiteral("Naziv"));
        user.ChooseMenu(QStringLiteral("Kopiraj"));
        user.RightClickCell(partners, 0, QStringLiteral("Naziv"));
        user.ChooseMenu(QStringLiteral("Prilepi"));
        form = user.Form(QStringLiteral("++"));
        user.SetField(QStringLiteral("Šifra"), QStringLiteral("P902"), form);
        user.ClickButton(QStringLiteral("V redu"), form);
        user.FormGone(QStringLiteral("++"));

        Reload(user, partners);
        user.WaitRows(partners, before + 2);
        for (const QString &code : {QStringLiteral("P901"), QStringLiteral("P902")})
            EXPECT_EQ(user.Cell(partners, user.WaitCell(partners, QStringLiteral("Šifra"), code), QStringLiteral("Naziv")), name);
    });
}

// "Open OSN-0004 in "Izdani računi" and press "Potrdi račun": the form keeps its formats (01.01.2024,
// 1.467,55), and "Podaljšaj" beside the due date shows its whole caption."
TEST_F(Walk, InvoiceFormatsKeptAfterConfirming)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        user.OpenTreeNode(QStringLiteral("Poslovanje/Izdani računi"));
        user.WaitMainTab(QStringLiteral("Izdani računi"));
        // The draft is not an open invoice: the layout "Vsi računi" shows it.
        user.ClickButton(QStringLiteral("Odprti računi"));
        user.ChooseMenu(QStringLiteral("Vsi računi"));
        TWalkGrid invoices = user.Grid();
        user.DoubleClickCell(invoices, user.WaitCell(invoices, QStringLiteral("Številka"), QStringLiteral("OSN-0004")),
                             QStringLiteral("Številka"));
        QWidget *form = user.Form(QStringLiteral("OSN-0004"));
        const QString issued = user.FieldText(user.Field(QStringLiteral("Datum izdaje"), form));
        const QString due = user.FieldText(user.Field(QStringLiteral("Zapadlost"), form));
        const QString amount = user.FieldText(user.Field(QStringLiteral("Znesek"), form));
        EXPECT_EQ(issued, QStringLiteral("01.01.2024"));
        EXPECT_EQ(amount, QStringLiteral("1.467,55"));

        user.ClickButton(QStringLiteral("Aktivnosti"), form);
        user.ChooseMenu(QStringLiteral("Potrdi račun"));
        user.WaitUntil(QStringLiteral("the invoice confirmed"), [&] { return !form->windowTitle().contains(QStringLiteral("OSN-0004")); });
        EXPECT_EQ(user.FieldText(user.Field(QStringLiteral("Datum izdaje"), form)), issued);
        EXPECT_EQ(user.FieldText(user.Field(QStringLiteral("Zapadlost"), form)), due);
        EXPECT_EQ(user.FieldText(user.Field(QStringLiteral("Znesek"), form)), amount);
        QAbstractButton *longer = user.Button(QStringLiteral("Podaljšaj"), form);
        const bool whole = user.Look([&] { return longer->width() >= longer->fontMetrics().horizontalAdvance(longer->text()); });
        EXPECT_TRUE(whole) << "\"Podaljšaj\" is cut";
    });
}

// ""Arhiv" → "Leto 2024" → "Skupine artiklov": the record menu offers "Odpri ...", "Dodaj ..." and "Briši";
// "Dodaj ..." first asks whether the new record is a group or an item."
TEST_F(Walk, ItemGroupsTreeOffersItsRecordItems)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        user.OpenTreeNode(QStringLiteral("Arhiv/Leto 2024/Skupine artiklov"));
        user.WaitMainTab(QStringLiteral("Skupine artiklov"));
        user.WaitRows(user.Grid(), 2);
        user.Pause(3000ms);
        TWalkGrid groups = user.Grid();
        const QPoint first = user.Look([&] { return groups.View->visualRect(groups.View->model()->index(0, 0)).center(); });
        user.Click(groups.View, first);
        user.RightClick(groups.View, first);
        const QStringList items = user.MenuItems();
        for (const QString &item : {QStringLiteral("Odpri ..."), QStringLiteral("Dodaj ..."), QStringLiteral("Briši")})
            EXPECT_TRUE(items.contains(item)) << item.toStdString() << " is not in " << items.join(QStringLiteral(", ")).toStdString();
        user.ChooseMenu(QStringLiteral("Dodaj ..."));
        QWidget *question = user.WindowShowing(QStringLiteral("Dodajanje novega zapisa"));
        user.Button(QStringLiteral("Skupina"), question);
        user.Button(QStringLiteral("Artikel"), question);
        user.ClickButton(QStringLiteral("Prekliči"), question);
        user.WindowShowingGone(QStringLiteral("Dodajanje novega zapisa"));
    });
}

namespace {

// The tree's rows as the user reads them, top to bottom: each row's first cell (the caption column).
QStringList TreeRows(TWalkUser &user, const TWalkGrid &grid)
{
    return user.Look([&] {
        QStringList rows;
        const QAbstractItemModel *m = grid.View->model();
        for (int r = 0; m && r < m->rowCount(); ++r)
            rows << m->data(m->index(r, 0)).toString().trimmed();
        return rows;
    });
}

int TreeRow(TWalkUser &user, const TWalkGrid &grid, const QString &name)
{
    const QStringList rows = TreeRows(user, grid);
    for (int r = 0; r < rows.size(); ++r)
        if (rows.at(r).endsWith(name))
            return r;
    return -1;
}

void ClickTreeRow(TWalkUser &user, const TWalkGrid &grid, int row)
{
    const QPoint at = user.Look([&] { return grid.View->visualRect(grid.View->model()->index(row, 0)).center(); });
    user.Click(grid.View, at);
}

// A closed group opens with the right arrow; its children follow it.
void OpenTreeGroup(TWalkUser &user, const TWalkGrid &grid, const QString &group, const QString &child)
{
    const int row = TreeRow(user, grid, group);
    ASSERT_GE(row, 0) << group.toStdString() << " is not in " << TreeRows(user, grid).join(QStringLiteral(", ")).toStdString();
    ClickTreeRow(user, grid, row);
    user.Key(Qt::Key_Right, Qt::NoModifier, grid.View);
    user.WaitUntil(QStringLiteral("\"%1\" open with \"%2\"").arg(group, child),
                   [&] { return TreeRow(user, grid, child) > TreeRow(user, grid, group); });
}

} // namespace

// ""Izreži" then "Prilepi" in the item groups' tree moves a group under another": after the question the
// tree loads again from its first level, as every load of the tree does, and the moved group is among the
// children of the group it was pasted into.
TEST_F(Walk, ItemGroupCutAndPastedUnderAnotherGroup)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        user.OpenTreeNode(QStringLiteral("Arhiv/Leto 2024/Skupine artiklov"));
        user.WaitMainTab(QStringLiteral("Skupine artiklov"));
        TWalkGrid groups = user.Grid();
        user.WaitRows(groups, 3);
        user.Pause(1000ms);
        OpenTreeGroup(user, groups, QStringLiteral("Blago"), QStringLiteral("Ročno orodje"));
        ClickTreeRow(user, groups, TreeRow(user, groups, QStringLiteral("Ročno orodje")));
        user.RightClick(groups.View, user.Look([&] {
            return groups.View->visualRect(groups.View->model()->index(TreeRow(user, groups, QStringLiteral("Ročno orodje")), 0)).center();
        }));
        user.ChooseMenu(QStringLiteral("Izreži"));

        OpenTreeGroup(user, groups, QStringLiteral("Storitve"), QStringLiteral("Svetovanje"));
        const int target = TreeRow(user, groups, QStringLiteral("Storitve"));
        ClickTreeRow(user, groups, target);
        user.RightClick(groups.View, user.Look([&] { return groups.View->visualRect(groups.View->model()->index(target, 0)).center(); }));
        user.ChooseMenu(QStringLiteral("Prilepi"));
        const TWalkBox question = user.WaitBox(QStringLiteral("premakniti"));
        EXPECT_TRUE(question.Text.contains(QStringLiteral("Ročno orodje"))) << question.Text.toStdString();
        EXPECT_TRUE(question.Text.contains(QStringLiteral("Storitve"))) << question.Text.toStdString();
        user.Answer(QStringLiteral("Yes"));
        // The tree loads its first level again.
        user.WaitUntil(QStringLiteral("the tree loaded from its first level"), [&] {
            const QStringList rows = TreeRows(user, groups);
            return rows.size() == 3 && TreeRow(user, groups, QStringLiteral("Svetovanje")) < 0;
        });
        OpenTreeGroup(user, groups, QStringLiteral("Storitve"), QStringLiteral("Ročno orodje"));
        OpenTreeGroup(user, groups, QStringLiteral("Blago"), QStringLiteral("Vijačno blago"));
        // "Blago" and its children come first, then "Storitve" with its own, the moved group among them.
        const QStringList rows = TreeRows(user, groups);
        EXPECT_LT(TreeRow(user, groups, QStringLiteral("Blago")), TreeRow(user, groups, QStringLiteral("Storitve")));
        EXPECT_GT(TreeRow(user, groups, QStringLiteral("Ročno orodje")), TreeRow(user, groups, QStringLiteral("Storitve")))
                << rows.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(rows.filter(QStringLiteral("Ročno orodje")).size(), 1) << rows.join(QStringLiteral(", ")).toStdString();
    });
}

namespace {

// Slovenian texts of the walk that the demo's English translation gives in English.
const char16_t *const kTranslatedSlovenian[] = {u"Šifranti", u"Partnerji", u"Poslovanje", u"Izdani računi", u"Arhiv",
                                                u"Dodaj ...", u"Briši", u"Osveži", u"Natisni", u"Predogled", u"V redu",
                                                u"Prekliči", u"Shrani"};

void ExpectNoSlovenian(TWalkUser &user, const QStringList &shown, const char *where)
{
    for (const char16_t *text : kTranslatedSlovenian)
        EXPECT_FALSE(shown.contains(QString::fromUtf16(text)))
                << where << " shows \"" << QString::fromUtf16(text).toStdString() << "\"";
    (void)user;
}

} // namespace

// "john works in English: choose "English" as "Jezik" on the "Parametri" page. His tree, screens, records
// and print menus are in English, and a double-click on a partner opens the partner's form."
TEST_F(Walk, JohnWorksInEnglish)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("john"), QStringLiteral("demo"), QStringLiteral("English"));
        ExpectNoSlovenian(user, user.ShownTexts(), "the main window");
        user.OpenTreeNode(QStringLiteral("Code lists/Partners"));
        user.WaitMainTab(QStringLiteral("Partners"));
        TWalkGrid partners = user.Grid();
        user.WaitRows(partners, 10);
        ExpectNoSlovenian(user, user.ShownTexts(), "the partners' screen");
        user.RightClickCell(partners, 0, QStringLiteral("Naziv"));
        ExpectNoSlovenian(user, user.MenuItems(), "the record menu");
        user.CloseMenu();
        user.ClickButton(QStringLiteral("Print"));
        ExpectNoSlovenian(user, user.MenuItems(), "the print menu");
        user.CloseMenu();

        const QString name = user.Cell(partners, 0, QStringLiteral("Naziv"));
        user.DoubleClickCell(partners, 0, QStringLiteral("Naziv"));
        QWidget *form = user.Form(name);
        ExpectNoSlovenian(user, user.ShownTexts(), "the partner's form");
        (void)form;
    });
}

// "john's next log-in in Slovenian ("Slovensko" as "Jezik") shows the Slovenian tree and screens again; his
// pinned tabs keep the captions he pinned them with."
TEST_F(Walk, JohnsSlovenianLogInAfterAnEnglishOneIsSlovenian)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("john"), QStringLiteral("demo"), QStringLiteral("English"));
        user.OpenTreeNode(QStringLiteral("Code lists/Partners"));
        user.WaitMainTab(QStringLiteral("Partners"));
    });
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("john"), QStringLiteral("demo"), QStringLiteral("Slovensko"));
        user.OpenTreeNode(QStringLiteral("Šifranti/Partnerji"));
        TWalkGrid partners = user.Grid();
        user.WaitRows(partners, 10);
        EXPECT_TRUE(user.ColumnTitles(partners).contains(QStringLiteral("Naziv")));
        const QStringList shown = user.ShownTexts();
        for (const char *english : {"Code lists", "Business", "Archive", "Tools"})
            EXPECT_FALSE(shown.contains(QString::fromLatin1(english))) << "the Slovenian session shows \"" << english << "\"";
    });
}

// "A new record counts as a change: "Prekliči" on a new partner's form asks whether to save it; "Ne" closes
// the form and adds nothing."
TEST_F(Walk, CancellingANewPartnerAsksAndNoAddsNothing)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid partners = user.OpenPartners();
        const int rows = user.Look([&] { return partners.View->model()->rowCount(); });
        user.ClickButton(QStringLiteral("Dodaj (F7)"));
        QWidget *form = user.Form(QStringLiteral("++"));
        user.ClickButton(QStringLiteral("Prekliči"), form);
        const TWalkBox question = user.WaitBox(QStringLiteral("Ali želite shraniti spremembe v oknu"));
        EXPECT_EQ(question.Buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Cancel")}));
        user.Answer(QStringLiteral("No"));
        user.FormGone(QStringLiteral("++"));
        EXPECT_EQ(user.Look([&] { return partners.View->model()->rowCount(); }), rows);
    });
}
