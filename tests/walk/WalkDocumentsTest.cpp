// Documents and files as the demo user meets them: the signed document's check, the files the server hands
// over from an invoice's record menu, a record's document under its toolbar.
#include "tests/walk/Walk.h"

#include "Client/controls/kPDFViewer.h"
#include "Client/controls/kRVENav.h"
#include "Platform/rtl/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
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

// What a command-line tool prints for the file.
QString ToolOutput(const QString &tool, const QStringList &arguments)
{
    QProcess p;
    p.start(tool, arguments);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The box (left, top, right, bottom in points from the top left) of the first word pdftotext finds on page 1.
QRectF WordBox(const QString &pdf, const QString &word)
{
    const QString html = ToolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                                                  QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    const QRegularExpression re(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">") +
                                QRegularExpression::escape(word) + QStringLiteral("</word>"));
    const QRegularExpressionMatch m = re.match(html);
    if (!m.hasMatch())
        return QRectF();
    return QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()), QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
}

// Page 1 as a 72 dpi picture: a pixel a point.
QImage PageAt72Dpi(const QString &pdf, const QString &folder)
{
    const QString stem = folder + QStringLiteral("/page");
    ToolOutput(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"), QStringLiteral("1"),
                                            QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"), QStringLiteral("-png"), pdf, stem});
    return QImage(stem + QStringLiteral(".png"));
}

// The ink in the rectangle: pixels darker than the placeholder's grey and its frame.
int InkIn(const QImage &page, const QRect &r)
{
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(page.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(page.width() - 1, r.right()); ++x)
            if (qGray(page.pixel(x, y)) < 0x50)
                ++n;
    return n;
}

} // namespace

// ""Podpiši" opens the signing form: sign with the mouse and press "Podpiši"": the drawing takes the
// placeholder's place above "Podpis kupca", the demo user's certificate signs the document, and the box
// names the kept file while the preview shows the signed invoice.
TEST_F(Walk, InvoiceIsSignedAboveTheBuyersLineAndThePreviewShowsTheSignedDocument)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid grid = user.OpenScreen(QStringLiteral("Poslovanje/Izdani računi"));
        const QString number = user.Cell(grid, 0, QStringLiteral("Številka"));
        user.RightClickCell(grid, 0, QStringLiteral("Številka"));
        user.ChooseMenu(QStringLiteral("Podpiši"));
        QWidget *form = user.Window(QStringLiteral("Podpis računa"));
        QWidget *box = nullptr;
        user.WaitUntil(QStringLiteral("the signature box"), [&] {
            box = form->findChild<QWidget *>(QStringLiteral("SignatureEdit"));
            return box && box->isVisible() && box->width() > 100;
        });
        // A signature of two strokes across the box.
        const QSize size = user.Look([&] { return box->size(); });
        QList<QPoint> first, second;
        for (int i = 0; i <= 30; ++i)
            first << QPoint(size.width() / 10 + i * size.width() / 50, size.height() / 2 + ((i % 4) - 2) * size.height() / 8);
        for (int i = 0; i <= 15; ++i)
            second << QPoint(size.width() / 3 + i * size.width() / 40, size.height() * 3 / 4 - i * size.height() / 40);
        user.Drag(box, first);
        user.Drag(box, second);
        user.ClickButton(QStringLiteral("Podpiši"), form);

        // The demo user's certificate, chosen and agreed to.
        QWidget *choice = user.WindowShowing(QStringLiteral("Izbira digitalnega potrdila"));
        const QString offered = user.Look([&] {
            for (QRadioButton *b : choice->findChildren<QRadioButton *>())
                if (b->isVisible() && b->isChecked())
                    return b->text();
            return QString();
        });
        EXPECT_TRUE(offered.startsWith(QStringLiteral("Demo Uporabnik"))) << offered.toStdString();
        user.ClickButton(QStringLiteral("Naprej >"), choice);
        const TWalkBox agree = user.WaitBox(QStringLiteral("z digitalnim potrdilom"));
        EXPECT_TRUE(agree.Text.contains(QStringLiteral("Demo Uporabnik"))) << agree.Text.toStdString();
        user.Answer(QStringLiteral("Yes"));

        const TWalkBox done = user.WaitBox(QStringLiteral("je podpisan"));
        EXPECT_EQ(done.Text, QStringLiteral("Račun %1 je podpisan. Podpisani dokument \"Račun %1 (podpisan).pdf\" je "
                                            "shranjen na strežniku; predogled ga pokaže.")
                                     .arg(number));
        user.Answer(QStringLiteral("OK"));
        QWidget *preview = user.Window(QStringLiteral("PDF Preview"));
        user.Shot(QStringLiteral("signed"));
        const QByteArray shown = user.Look([&] {
            auto *viewer = preview->findChild<TkPDFViewer *>();
            return viewer ? viewer->PdfBytes() : QByteArray();
        });
        const QString file = user.Home() + QStringLiteral("/podpisan.pdf");
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(shown);
        }
        // poppler's checker finds the certificate's signature over the document.
        const QString report = ToolOutput(QStringLiteral("pdfsig"), {file});
        EXPECT_TRUE(report.contains(QStringLiteral("Signature Validation: Signature is Valid."))) << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("Demo Uporabnik"))) << report.toStdString();
        EXPECT_TRUE(WalkPdfPages(file).join(QString()).contains(QStringLiteral("Podpis kupca")));

        // The drawing sits right above "Podpis kupca", and nothing was drawn at the page's bottom left.
        const QRectF caption = WordBox(file, QStringLiteral("Podpis"));
        ASSERT_FALSE(caption.isNull()) << "no \"Podpis\" on the signed page";
        const QImage page = PageAt72Dpi(file, user.Home());
        ASSERT_FALSE(page.isNull());
        const QRect above(int(caption.left()), int(caption.top()) - 56, 200, 48);
        EXPECT_GT(InkIn(page, above), 30) << "no signature above the caption at " << caption.top();
        EXPECT_EQ(InkIn(page, QRect(0, page.height() - 120, 260, 120)), 0) << "ink at the bottom left";
        user.CloseWindow(preview);
        user.WindowGone(QStringLiteral("PDF Preview"));
    });
}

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
        TWalkGrid grid = user.OpenScreen(QStringLiteral("Poslovanje/Izdani računi"));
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
        TWalkGrid grid = user.OpenScreen(QStringLiteral("Poslovanje/Izdani računi"));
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
