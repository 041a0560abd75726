// The metadata behind what the user sees, as an administrator reaches it: an activity's own record.
#include "tests/walk/Walk.h"

#include <QAbstractItemModel>
#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QTableView>

using namespace std::chrono_literals;

namespace {

// "Izdani računi" (in English "Issued invoices") with its first invoice current: a confirmed one, whose
// activity "Storniraj račun" is offered.
void SelectConfirmedInvoice(TWalkUser &user, const QString &path, const QString &tab)
{
    user.OpenTreeNode(path);
    user.WaitMainTab(tab);
    TWalkGrid grid = user.Grid();
    user.WaitRows(grid, 1);
    user.ClickCell(grid, 0, user.ColumnTitles(grid).value(0));
}

// The tick on the log-in form's page "Parametri" that starts a translation session.
void TickTranslationMode(TWalkUser &user)
{
    QWidget *form = user.Window(QStringLiteral("Prijava"), 60000ms);
    user.ClickButton(QStringLiteral("Dodatno >"), form);
    user.ClickTab(QStringLiteral("Parametri"), form);
    auto *tick = qobject_cast<QCheckBox *>(user.Field(QStringLiteral("Prevajanje"), form));
    ASSERT_NE(tick, nullptr);
    user.Click(tick);
    user.WaitUntil(QStringLiteral("the translation mode ticked"), [&] { return tick->isChecked(); });
    user.ClickButton(QStringLiteral("< Dodatno"), form);
}

// The caption label of a record form's field, found by the text it shows.
QLabel *CaptionLabel(TWalkUser &user, QWidget *form, const QString &caption)
{
    QLabel *found = nullptr;
    user.WaitUntil(QStringLiteral("the caption \"%1\"").arg(caption), [&] {
        found = user.Look([&]() -> QLabel * {
            for (QLabel *l : form->findChildren<QLabel *>())
                if (l->isVisible() && l->text().trimmed() == caption)
                    return l;
            return nullptr;
        });
        return found != nullptr;
    });
    return found;
}

// The wizard "Translation" answered with the text, typed over the value it offers.
void AnswerTranslation(TWalkUser &user, const QString &text)
{
    QWidget *wizard = user.WindowShowing(QStringLiteral("Translation"));
    user.Key(Qt::Key_A, Qt::ControlModifier);
    user.Type(text);
    QAbstractButton *finish = user.Look([&]() -> QAbstractButton * {
        for (QAbstractButton *b : wizard->findChildren<QAbstractButton *>())
            if (b->isVisible() && (b->text() == QStringLiteral("Finish") || b->text() == QStringLiteral("Next >")))
                return b;
        return nullptr;
    });
    ASSERT_NE(finish, nullptr);
    user.Click(finish);
    user.WindowShowingGone(QStringLiteral("Translation"));
}

} // namespace

// "An administrator's "Pokaži vse podatke aktivnosti" on an activity's button opens the activity's record"
TEST_F(Walk, AdministratorOpensAnActivitysRecordFromItsButton)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        SelectConfirmedInvoice(user, QStringLiteral("Poslovanje/Izdani računi"), QStringLiteral("Izdani računi"));
        QAbstractButton *activity = user.Button(QStringLiteral("Storniraj račun"), user.MainWindow());
        user.RightClick(activity);
        const QStringList items = user.MenuItems();
        ASSERT_TRUE(items.contains(QStringLiteral("Pokaži vse podatke aktivnosti"))) << items.join(QStringLiteral(", ")).toStdString();
        user.ChooseMenu(QStringLiteral("Pokaži vse podatke aktivnosti"));
        QWidget *form = user.Form(QStringLiteral("Aktivnost Storniraj račun"));
        EXPECT_EQ(user.FieldText(user.Field(QStringLiteral("Šifra"), form)), QStringLiteral("STORNIRAJ"));
        EXPECT_EQ(user.FieldText(user.Field(QStringLiteral("Naziv"), form)), QStringLiteral("Storniraj račun"));
    });
}

// "A translation session ("Prevajanje" on the log-in form's "Parametri"): "Translate ..." on an activity's
// button asks for the caption in the session's language; the translation is saved and shown after a refresh"
TEST_F(Walk, TranslatedActivityCaptionIsSavedAndShownAfterARefresh)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        TickTranslationMode(user);
        LogIn(user, QStringLiteral("john"), QStringLiteral("demo"), QStringLiteral("English"));
        SelectConfirmedInvoice(user, QStringLiteral("Business/Issued invoices"), QStringLiteral("Issued invoices"));
        QAbstractButton *activity = user.Button(QStringLiteral("Storniraj račun"), user.MainWindow());
        user.RightClick(activity);
        user.ChooseMenu(QStringLiteral("Translate ..."));
        // The field "Translation:" holds the caption and has the keyboard: the user types over it.
        AnswerTranslation(user, QStringLiteral("Cancel the invoice"));
        user.WaitUntil(QStringLiteral("the button's new caption"), [&] { return activity->text() == QStringLiteral("Cancel the invoice"); });

        // The grid refreshed from the server: the button keeps the translation.
        TWalkGrid grid = user.Grid();
        user.ClickCell(grid, 0, user.ColumnTitles(grid).value(0));
        user.Key(Qt::Key_F5, Qt::NoModifier, grid.View);
        user.Pause(1000ms);
        user.Button(QStringLiteral("Cancel the invoice"), user.MainWindow());
    });
}

// "An administrator's "Pokaži vse podatke stolpca" on a partner's column opens that column's view
// specification on its form"
TEST_F(Walk, AdministratorOpensAColumnsViewSpecificationFromTheGrid)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid partners = user.OpenPartners();
        user.RightClickColumnTitle(partners, QStringLiteral("Davčna številka"));
        user.ChooseMenu(QStringLiteral("Pokaži vse podatke stolpca"));
        QWidget *form = user.Form(QStringLiteral("Polje DavcnaStevilka"));
        EXPECT_EQ(user.FieldText(user.Field(QStringLiteral("Ime polja"), form)), QStringLiteral("DavcnaStevilka"));
        EXPECT_EQ(user.FieldText(user.Field(QStringLiteral("Naziv"), form)), QStringLiteral("Davčna številka"));
    });
}

// "A translation session: "Translate ..." on a field's caption of a record form asks for it in the session's
// language; the translation is saved and shown when the form opens again"
TEST_F(Walk, TranslatedFieldCaptionIsSavedAndShownWhenTheFormOpensAgain)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        TickTranslationMode(user);
        LogIn(user, QStringLiteral("john"), QStringLiteral("demo"), QStringLiteral("English"));
        user.OpenTreeNode(QStringLiteral("Code lists/Partners"));
        user.WaitMainTab(QStringLiteral("Partners"));
        TWalkGrid partners = user.Grid();
        user.WaitRows(partners, 1);
        user.DoubleClickCell(partners, 0, QStringLiteral("Naziv"));
        QWidget *form = user.Form(QStringLiteral("Partner "));
        user.RightClick(CaptionLabel(user, form, QStringLiteral("Davčna številka")));
        user.ChooseMenu(QStringLiteral("Translate ..."));
        AnswerTranslation(user, QStringLiteral("Tax number"));
        CaptionLabel(user, form, QStringLiteral("Tax number"));

        user.ClickButton(QStringLiteral("Close"), form);
        user.FormGone(QStringLiteral("Partner "));
        user.DoubleClickCell(partners, 0, QStringLiteral("Naziv"));
        CaptionLabel(user, user.Form(QStringLiteral("Partner ")), QStringLiteral("Tax number"));
    });
}
