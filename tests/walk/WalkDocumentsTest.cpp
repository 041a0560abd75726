// Documents and files as the demo user meets them: the signed document's check, the files the server hands
// over from an invoice's record menu, a record's document under its toolbar.
#include "tests/walk/Walk.h"

#include "Client/controls/kRVENav.h"
#include "Platform/rtl/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <cerrno>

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

// "Pripomočki" → "Dokumenti": the record's document under its toolbar. "Urejanje" → "Najdi..." finds a word
// (the selection moves onto it, a word that is not there says so); the save button writes the document to
// the file the user names, whole: in place of an earlier file of that name, and when the disk fills the
// earlier file stays as it was. The program then ends when its main window closes.
TEST_F(Walk, DocumentToolbarFindsAWordAndSavesTheDocumentToAFile)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        user.OpenTreeNode(QStringLiteral("Pripomočki/Dokumenti"));
        user.WaitMainTab(QStringLiteral("Dokumenti"));
        TWalkGrid grid = user.Grid();
        user.WaitRows(grid, 1);
        user.ClickCell(grid, 0, QStringLiteral("Naziv"));
        user.Key(Qt::Key_Return);
        QWidget *form = user.Form(QStringLiteral("Pogodba s Kovinarstvom Kranj"));
        auto *document = qobject_cast<QTextEdit *>(user.Field(QStringLiteral("Dokument"), form));
        ASSERT_NE(document, nullptr) << "the field \"Dokument\" is no document";
        user.WaitUntil(QStringLiteral("the contract's text in \"Dokument\""),
                       [&] { return document->toPlainText().contains(QStringLiteral("dobavi blaga")); });
        // The toolbar directly above the document.
        QWidget *toolbar = user.Look([&]() -> QWidget * {
            for (QWidget *w : form->findChildren<QWidget *>())
                if (auto *nav = dynamic_cast<TkRVENavigator *>(w); nav && nav->RichViewEdit() == document && nav->isVisible())
                    return nav;
            return nullptr;
        });
        ASSERT_NE(toolbar, nullptr) << "no toolbar over \"Dokument\"";

        user.Step(QStringLiteral("finding \"dobavi\""));
        user.ClickButton(QStringLiteral("Urejanje"), toolbar);
        user.ChooseMenu(QStringLiteral("Najdi..."));
        QWidget *find = user.Window(QStringLiteral("Najdi"));
        user.SetField(QStringLiteral("Najdi"), QStringLiteral("dobavi"), find);
        user.ClickButton(QStringLiteral("V redu"), find);
        user.WindowGone(QStringLiteral("Najdi"));
        user.WaitUntil(QStringLiteral("\"dobavi\" selected in the document"),
                       [&] { return document->textCursor().selectedText() == QStringLiteral("dobavi"); });
        const QString paragraph = user.Look([&] { return document->textCursor().block().text(); });
        EXPECT_TRUE(paragraph.startsWith(QStringLiteral("Stranki se dogovorita"))) << paragraph.toStdString();
        // A word the document does not hold: a box says so, the selection stays.
        user.ClickButton(QStringLiteral("Urejanje"), toolbar);
        user.ChooseMenu(QStringLiteral("Najdi..."));
        find = user.Window(QStringLiteral("Najdi"));
        user.SetField(QStringLiteral("Najdi"), QStringLiteral("reklamacija"), find);
        user.ClickButton(QStringLiteral("V redu"), find);
        const TWalkBox missing = user.WaitBox(QStringLiteral("reklamacija"));
        EXPECT_TRUE(missing.Text.contains(QStringLiteral("ni mogoče najti"))) << missing.Text.toStdString();
        user.Answer(QStringLiteral("OK"));

        user.Step(QStringLiteral("saving the document"));
        const QString text = user.Look([&] { return document->toPlainText(); });
        const QString file = user.Home() + QStringLiteral("/pogodba.txt");
        {
            QFile earlier(file);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write(QByteArray(4096, 'x'));
        }
        user.ClickButton(QStringLiteral("Izvozi..."), toolbar);
        TWalkBox save = user.WaitBox();
        ASSERT_EQ(save.Kind, QStringLiteral("save file"));
        user.AnswerPath(file);
        const auto saved = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        user.WaitUntil(QStringLiteral("the document in pogodba.txt"), [&] { return saved() == text; });
        EXPECT_EQ(saved(), text) << "the earlier file's tail is left behind";
        // As RTF it keeps its text too.
        const QString rtf = user.Home() + QStringLiteral("/pogodba.rtf");
        user.ClickButton(QStringLiteral("Izvozi..."), toolbar);
        save = user.WaitBox();
        user.AnswerPath(rtf);
        user.WaitUntil(QStringLiteral("the document in pogodba.rtf"), [&] { return QFileInfo(rtf).size() > 0; });
        QFile rtfFile(rtf);
        ASSERT_TRUE(rtfFile.open(QIODevice::ReadOnly));
        const QByteArray rtfBytes = rtfFile.readAll();
        EXPECT_TRUE(rtfBytes.startsWith("{\\rtf")) << rtfBytes.left(80).toStdString();
        EXPECT_TRUE(rtfBytes.contains("Pogodba o sodelovanju")) << rtfBytes.left(400).toStdString();

        // The disk fills after the first bytes: a box says so, the earlier file stays whole.
        InjectFileWriteFault(file, 10, ENOSPC);
        user.ClickButton(QStringLiteral("Izvozi..."), toolbar);
        save = user.WaitBox();
        user.AnswerPath(file);
        const TWalkBox full = user.WaitBox(QStringLiteral("na disku ni več prostora"));
        EXPECT_TRUE(full.Text.contains(QStringLiteral("pogodba.txt"))) << full.Text.toStdString();
        user.Answer(QStringLiteral("OK"));
        InjectFileWriteFault(file, -1, 0);
        EXPECT_EQ(saved(), text);
        EXPECT_EQ(QDir(user.Home()).entryList({QStringLiteral("pogodba*")}, QDir::Files | QDir::Hidden),
                  QStringList({QStringLiteral("pogodba.rtf"), QStringLiteral("pogodba.txt")}))
                << "nothing half-written beside it";
    });
}
