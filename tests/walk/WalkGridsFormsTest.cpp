// Grids and record forms as a new user meets them: adding a record from the grid and from its form, setting
// one field on the selected rows, copy and paste, the formats of a form, the tree's moves, the language.
#include "tests/walk/Walk.h"

#include <QWidget>

using namespace std::chrono_literals;

namespace {

const QString kPartners = QStringLiteral("Šifranti/Partnerji");

// Fills a new partner's form as a user does, field by field with the mouse; what was typed stays.
void FillNewPartner(TWalkUser &user, QWidget *form, const QString &code, const QString &name, const QString &tax)
{
    user.SetField(QStringLiteral("Šifra"), code, form);
    user.SetField(QStringLiteral("Naziv"), name, form);
    EXPECT_EQ(user.FieldText(user.Field(QStringLiteral("Šifra"), form)), code);
    user.SetField(QStringLiteral("Davčna številka"), tax, form);
    EXPECT_EQ(user.FieldText(user.Field(QStringLiteral("Naziv"), form)), name);
}

TWalkGrid OpenPartners(TWalkUser &user)
{
    user.OpenTreeNode(kPartners);
    user.WaitMainTab(QStringLiteral("Partnerji"));
    TWalkGrid partners = user.Grid();
    user.WaitRows(partners, 10);
    return partners;
}

// The grid loaded again from the server ("Osveži"), so that what it shows is what the server keeps.
void Reload(TWalkUser &user)
{
    user.ClickButton(QStringLiteral("Osveži (F5)"));
    user.Pause(500ms);
}

} // namespace

// "Open "Partnerji" and press "+" below the grid: the form "Nov partner" opens; fill Šifra, Naziv and the
// tax number and press "V redu": the partner is saved and shows in the grid."
TEST_F(Walk, PartnerAddedFromTheGrid)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid partners = OpenPartners(user);

        user.ClickButton(QStringLiteral("Dodaj (F7)"));
        QWidget *form = user.Form(QStringLiteral("++"));
        FillNewPartner(user, form, QStringLiteral("P778"), QStringLiteral("Novak d.o.o."), QStringLiteral("12345679"));
        user.ClickButton(QStringLiteral("V redu"), form);
        user.FormGone(QStringLiteral("++"));
        user.WaitCell(partners, QStringLiteral("Naziv"), QStringLiteral("Novak d.o.o."));

        Reload(user);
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
        TWalkGrid partners = OpenPartners(user);
        user.DoubleClickCell(partners, 0, QStringLiteral("Naziv"));
        QWidget *form = user.Form(QStringLiteral("Partner "));
        user.Key(Qt::Key_N, Qt::ControlModifier, form);
        QWidget *fresh = user.Form(QStringLiteral("++"));
        FillNewPartner(user, fresh, QStringLiteral("P779"), QStringLiteral("Kovač s.p."), QStringLiteral("12345679"));
        user.ClickButton(QStringLiteral("Shrani"), fresh);
        user.WaitUntil(QStringLiteral("the saved partner's form"), [&] { return !fresh->windowTitle().contains(QStringLiteral("++")); });
        user.ClickButton(QStringLiteral("Prekliči"), fresh);
        user.FormGone(QStringLiteral("Kovač s.p."));

        Reload(user);
        const int row = user.WaitCell(partners, QStringLiteral("Naziv"), QStringLiteral("Kovač s.p."));
        EXPECT_EQ(user.Cell(partners, row, QStringLiteral("Šifra")), QStringLiteral("P779"));
    });
}
