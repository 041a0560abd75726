// Documents and files as the demo user meets them: the signed document's check, the files the server hands
// over from an invoice's record menu.
#include "tests/walk/Walk.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>

using namespace std::chrono_literals;

namespace {

QString WindowTexts(TWalkUser &user, QWidget *window)
{
    return user.Look([&] {
        QString all;
        for (QLabel *l : window->findChildren<QLabel *>())
            if (l->isVisible())
                all += l->text() + QLatin1Char('\n');
        return all;
    });
}

void CheckSignedFile(TWalkUser &user, const QString &file, const QString &verdict)
{
    QWidget *main = user.MainWindow();
    user.ClickButton(QStringLiteral("✓"), main);
    const TWalkBox open = user.WaitBox();
    ASSERT_EQ(open.Kind, QStringLiteral("open file"));
    user.AnswerPath(file);
    QWidget *form = user.Window(QStringLiteral("Preverjanje XML datoteke"));
    user.WaitUntil(QStringLiteral("the verdict %1").arg(verdict), [&] {
        for (QLabel *l : form->findChildren<QLabel *>())
            if (l->isVisible() && l->text() == verdict)
                return true;
        return false;
    });
    if (verdict == QStringLiteral("VELJAVEN"))
        EXPECT_TRUE(WindowTexts(user, form).contains(QStringLiteral("Demo Uporabnik"))) << WindowTexts(user, form).toStdString();
    user.CloseWindow(form);
    user.WindowGone(QStringLiteral("Preverjanje XML datoteke"));
}

} // namespace

// "The main window's command for checking a signed document opens it: "VELJAVEN", signed by "Demo
// Uporabnik"; the changed copy racun-spremenjen.xml beside it: "NEVELJAVEN"."
TEST_F(Walk, SignedInvoiceChecksValidAndItsChangedCopyInvalid)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        CheckSignedFile(user, user.DemoFolder() + QStringLiteral("/signed/racun-podpisan.xml"), QStringLiteral("VELJAVEN"));
        CheckSignedFile(user, user.DemoFolder() + QStringLiteral("/signed/racun-spremenjen.xml"), QStringLiteral("NEVELJAVEN"));
    });
}

// ""Odpri račun (PDF)" stores the invoice in the client data folder and opens it in the desktop's PDF
// program"
TEST_F(Walk, InvoicePdfFromTheServerOpensOnTheDesktop)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        user.OpenTreeNode(QStringLiteral("Poslovanje/Izdani računi"));
        user.WaitMainTab(QStringLiteral("Izdani računi"));
        TWalkGrid grid = user.Grid();
        user.WaitRows(grid, 1);
        user.RightClickCell(grid, 0, QStringLiteral("Številka"));
        user.ChooseMenu(QStringLiteral("Odpri račun (PDF)"));
        QString opened;
        user.WaitUntil(QStringLiteral("a PDF handed to the desktop"), [&] {
            for (const QString &f : user.OpenedOnDesktop())
                if (f.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
                    opened = f;
            return !opened.isEmpty();
        });
        // The client data folder is the user's own, in the case's folder.
        EXPECT_TRUE(opened.startsWith(user.DemoFolder())) << opened.toStdString();
        QFile pdf(opened);
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << opened.toStdString();
        EXPECT_TRUE(pdf.read(5).startsWith("%PDF-"));
    });
}

// ""Shrani račune leta (ZIP)" offers the save dialog and unpacks the zip into a folder beside it"
TEST_F(Walk, YearsInvoicesZipIsSavedAndUnpacked)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        user.OpenTreeNode(QStringLiteral("Poslovanje/Izdani računi"));
        user.WaitMainTab(QStringLiteral("Izdani računi"));
        TWalkGrid grid = user.Grid();
        user.WaitRows(grid, 1);
        user.RightClickCell(grid, 0, QStringLiteral("Številka"));
        user.ChooseMenu(QStringLiteral("Shrani račune leta (ZIP)"));
        const TWalkBox save = user.WaitBox();
        ASSERT_EQ(save.Kind, QStringLiteral("save file"));
        const QString target = user.Home() + QLatin1Char('/') + (save.Text.isEmpty() ? QStringLiteral("racuni.zip") : QFileInfo(save.Text).fileName());
        user.AnswerPath(target);
        const TWalkBox saved = user.WaitBox(QStringLiteral("Podatki shranjeni v mapo"));
        const QString folder = saved.Text.section(QLatin1Char('"'), 1, 1);
        EXPECT_EQ(QFileInfo(folder).absolutePath(), user.Home()) << "beside the saved file: " << folder.toStdString();
        EXPECT_FALSE(QDir(folder).entryList(QDir::Files).isEmpty()) << folder.toStdString();
        user.Answer(QStringLiteral("OK"));
    });
}
