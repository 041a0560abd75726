// Printing, mail and documents as the demo user meets them: what reaches the mail sink, the PDF files and
// the desktop's programs.
#include "tests/walk/Walk.h"

#include "Client/controls/kPDFViewer.h"
#include "Client/helpers/TWaitMessage.h"
#include "Platform/office/OoxmlPackage.h"
#include "Platform/office/WordDocument.h"

#include <QApplication>
#include <QAbstractButton>
#include <QDate>
#include <QFile>
#include <QTextEdit>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QImage>
#include <QRectF>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Waits until the sink holds more than the given number of messages; gives the newest.
QString WaitMail(TWalkUser &user, const std::function<QStringList()> &files, int before)
{
    user.WaitUntil(QStringLiteral("a message at the mail sink"), [&] { return files().size() > before; }, 30000ms);
    return files().last();
}

// Opens "Izdani računi" and gives its grid with its rows loaded.
TWalkGrid OpenInvoices(TWalkUser &user)
{
    user.OpenTreeNode(QStringLiteral("Poslovanje/Izdani računi"));
    user.WaitMainTab(QStringLiteral("Izdani računi"));
    TWalkGrid invoices = user.Grid();
    user.WaitRows(invoices, 3);
    return invoices;
}

QString PdfText(const QByteArray &pdf, const QString &folder)
{
    const QString file = folder + QStringLiteral("/attachment.pdf");
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size())
        return QString();
    out.close();
    return WalkPdfPages(file).join(QLatin1Char('\f'));
}

// The file of this name the program wrote in the session's temporary folder (below the user's cache folder).
QString TempFile(TWalkUser &user, const QString &name)
{
    QDirIterator it(user.Home() + QStringLiteral("/../cache"), {name}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

// The record menu's preview of the report on the grid's first row: the own PDF preview shows the PDF the
// program wrote (a file of the session, by its name's pattern); gives its pages (and where asked a copy of
// the file) and closes the preview.
QStringList PreviewedPages(TWalkUser &user, const TWalkGrid &grid, const QString &column, const QString &menu,
                           const QString &file, QString *copy = nullptr)
{
    user.RightClickCell(grid, 0, column);
    user.ChooseMenu(menu);
    QWidget *preview = user.Window(QStringLiteral("PDF Preview"), 60000ms);
    QString written;
    user.WaitUntil(QStringLiteral("the report written as a PDF"), [&] {
        written = TempFile(user, file);
        return !written.isEmpty();
    });
    const QStringList pages = WalkPdfPages(written);
    if (copy) {
        // The session's file goes with the preview: a copy of it stays for a closer look.
        *copy = user.Home() + QStringLiteral("/") + QFileInfo(written).fileName();
        QFile::remove(*copy);
        QFile::copy(written, *copy);
    }
    user.Key(Qt::Key_Escape, Qt::NoModifier, preview);
    user.WindowGone(QStringLiteral("PDF Preview"));
    return pages;
}

} // namespace

// "... the record menu's "Pošlji račun po e-pošti" mails the current invoice: its PDF attached, to its
// partner, from the compose window's "Pošlji"."
TEST_F(Walk, RecordMenuMailsTheCurrentInvoice)
{
    StartServers();
    RunProgram([this](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid invoices = OpenInvoices(user);
        const int row = 1;
        const QString number = user.Cell(invoices, row, QStringLiteral("Številka"));
        ASSERT_FALSE(number.isEmpty());
        user.ClickCell(invoices, row, QStringLiteral("Številka"));
        user.RightClickCell(invoices, row, QStringLiteral("Številka"));
        user.ChooseMenu(QStringLiteral("Pošlji račun po e-pošti"));
        QWidget *compose = user.Window(QStringLiteral("Priprava sporočila"));
        // The user reads the message for a while before sending it.
        user.Pause(1500ms);
        user.ClickButton(QStringLiteral("Pošlji"), compose);
        const auto files = [this] { return MailFiles(); };
        const TWalkMail mail = ReadMail(WaitMail(user, files, 0));
        EXPECT_TRUE(mail.Subject.contains(number)) << mail.Subject.toStdString();
        ASSERT_EQ(mail.AttachmentNames.size(), 1) << mail.AttachmentNames.join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(mail.AttachmentNames[0].contains(number)) << mail.AttachmentNames[0].toStdString();
        EXPECT_TRUE(mail.Attachments[0].startsWith("%PDF")) << mail.Attachments[0].left(20).toStdString();
        // The server's invoice keeps its Slovenian letters.
        const QString text = PdfText(mail.Attachments[0], user.Home());
        EXPECT_TRUE(text.contains(QStringLiteral("Račun ") + number)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Rok plačila"))) << text.toStdString();
        EXPECT_FALSE(mail.To.isEmpty());
    });
}

// "... "Pošlji" in the record menu mails the chosen report: "Račun" as the invoice's PDF, "Račun v sporočilu"
// with the invoice's summary as the mail's body, each to the invoice's partner."
TEST_F(Walk, MailMenuSendsTheInvoiceAsPdfAndAsBody)
{
    StartServers();
    RunProgram([this](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid invoices = OpenInvoices(user);
        const int row = 2;
        const QString number = user.Cell(invoices, row, QStringLiteral("Številka"));
        const QString partner = user.Cell(invoices, row, QStringLiteral("Naziv partnerja"));
        user.ClickCell(invoices, row, QStringLiteral("Številka"));
        const struct
        {
            const char *report;
            bool attached;
        } cases[] = {{"Račun", true}, {"Račun v sporočilu", false}};
        for (const auto &c : cases) {
            const QString report = QString::fromUtf8(c.report);
            user.Step(QStringLiteral("mailing \"%1\"").arg(report));
            const int before = int(MailFiles().size());
            user.RightClickCell(invoices, row, QStringLiteral("Številka"));
            user.ChooseMenu(QStringLiteral("Pošlji/") + report);
            QWidget *compose = user.Window(QStringLiteral("Priprava sporočila"));
            user.ClickButton(QStringLiteral("Pošlji"), compose);
            const auto files = [this] { return MailFiles(); };
            const TWalkMail mail = ReadMail(WaitMail(user, files, before));
            user.WindowGone(QStringLiteral("Priprava sporočila"));
            EXPECT_TRUE(mail.Subject.contains(number)) << report.toStdString() << ": " << mail.Subject.toStdString();
            EXPECT_EQ(mail.To.join(QLatin1Char(',')).contains(QStringLiteral("@example.com")), true)
                    << report.toStdString() << ": " << mail.To.join(QLatin1Char(',')).toStdString();
            if (c.attached) {
                ASSERT_EQ(mail.AttachmentNames.size(), 1) << report.toStdString();
                EXPECT_TRUE(mail.Attachments[0].startsWith("%PDF"));
                const QString text = PdfText(mail.Attachments[0], user.Home());
                EXPECT_TRUE(text.contains(number)) << text.toStdString();
                EXPECT_TRUE(text.contains(partner)) << text.toStdString();
                // The company's one address, as its other printouts give it.
                EXPECT_TRUE(text.contains(QStringLiteral("Tržaška cesta 12"))) << text.toStdString();
            } else {
                EXPECT_TRUE(mail.AttachmentNames.isEmpty()) << mail.AttachmentNames.join(QLatin1Char(',')).toStdString();
                EXPECT_TRUE(mail.Text.contains(QStringLiteral("Spoštovani, ") + partner)) << mail.Text.toStdString();
                EXPECT_TRUE(mail.Text.contains(number)) << mail.Text.toStdString();
            }
        }
    });
}

// "Reports: on "Partnerji" the print menu's "Seznam partnerjev" previews the partners as a PDF (the list table
// over the grid, under its page header with the title, the day and "Stran x/y")": every partner of the grid.
TEST_F(Walk, PartnersListPreviewHoldsEveryPartner)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        user.OpenTreeNode(QStringLiteral("Šifranti/Partnerji"));
        user.WaitMainTab(QStringLiteral("Partnerji"));
        TWalkGrid partners = user.Grid();
        user.WaitRows(partners, 10);
        const QStringList pages = PreviewedPages(user, partners, QStringLiteral("Naziv"),
                                                 QStringLiteral("Predogled/Seznam partnerjev"),
                                                 QStringLiteral("Seznam partnerjev*.pdf"));
        const QString all = pages.join(QLatin1Char('\n'));
        ASSERT_GT(pages.size(), 1);
        EXPECT_TRUE(pages.first().contains(QStringLiteral("Seznam partnerjev")));
        EXPECT_TRUE(pages.last().contains(QStringLiteral("Stran %1/%1").arg(pages.size()))) << pages.last().toStdString();
        // The columns fit the page: the titles stay whole and an account stays on its row.
        EXPECT_TRUE(pages.first().contains(QStringLiteral("Pošta"))) << pages.first().toStdString();
        EXPECT_TRUE(pages.first().contains(QRegularExpression(QStringLiteral("P\\d{3} .* SI56( \\d{4}){3} \\d{3}\\n"))))
                << pages.first().toStdString();
        // Each of the 300 partners by its code, P001 to P300.
        QStringList missing;
        for (int i = 1; i <= 300; ++i)
            if (!all.contains(QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'))))
                missing << QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));
        EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(all.contains(user.Cell(partners, 0, QStringLiteral("Naziv"))));
    });
}

// ""Izdelaj dokument" on an invoice registers a document on the server, uploads the produced file and opens it
// from the temporary or the documents folder": the invoice's own document, with its number.
TEST_F(Walk, MakeDocumentOnAnInvoiceOpensIt)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid invoices = OpenInvoices(user);
        const int row = 1;
        const QString number = user.Cell(invoices, row, QStringLiteral("Številka"));
        user.ClickCell(invoices, row, QStringLiteral("Številka"));
        user.RightClickCell(invoices, row, QStringLiteral("Številka"));
        user.ChooseMenu(QStringLiteral("Izdelaj dokument"));
        EXPECT_EQ(user.WaitBox().Text, QStringLiteral("Ali res želite izdelati dokument?"));
        user.Answer(QStringLiteral("Yes"));
        user.WaitUntil(QStringLiteral("the document opened on the desktop"), [&] { return !user.OpenedOnDesktop().isEmpty(); },
                       30000ms);
        const QString opened = user.OpenedOnDesktop().first();
        EXPECT_TRUE(opened.endsWith(QStringLiteral(".pdf"))) << opened.toStdString();
        EXPECT_TRUE(WalkPdfPages(opened).join(QLatin1Char('\n')).contains(number)) << opened.toStdString();
    });
}

// "Report templates: the view "Predloge poročil" (under "Pripomočki") lists the template reports with their
// sections. On "Pogodba" press "Uredi" beside "Telo": the document editor opens ... Change the text, save in
// the editor": the form opens from the list by Enter, the navigator stays in the tool row, and the text saved
// in the editor is the form's, its Save on; saved, the contract prints with the change.
TEST_F(Walk, TemplateOpensInTheEditorFromItsForm)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        user.OpenTreeNode(QStringLiteral("Pripomočki/Predloge poročil"));
        user.WaitMainTab(QStringLiteral("Predloge poročil"));
        TWalkGrid templates = user.Grid();
        user.WaitRows(templates, 1);
        const int row = user.FindRow(templates, QStringLiteral("Naziv"), QStringLiteral("Pogodba"));
        ASSERT_GE(row, 0);
        // The navigator's buttons stay in the tool row once a row is chosen.
        user.ClickCell(templates, row, QStringLiteral("Naziv"));
        EXPECT_TRUE(user.Look([&] {
            for (QAbstractButton *b : templates.View->window()->findChildren<QAbstractButton *>())
                if (b->isVisible() && b->toolTip().contains(QStringLiteral("Osveži")))
                    return true;
            return false;
        }));
        user.Key(Qt::Key_Return);
        user.WaitMainTab(QStringLiteral("Predloga poročila Pogodba"));
        QWidget *body = user.Field(QStringLiteral("Telo"));
        // "Uredi" beside "Telo": the editing button on the body's row.
        QAbstractButton *edit = user.Look([body] {
            QAbstractButton *best = nullptr;
            int distance = 1 << 20;
            const int y = body->mapTo(body->window(), body->rect().center()).y();
            for (QAbstractButton *b : body->window()->findChildren<QAbstractButton *>()) {
                const int d = std::abs(b->mapTo(body->window(), b->rect().center()).y() - y);
                if (b->isVisible() && b->toolTip() == QStringLiteral("Uredi") && d < distance) {
                    best = b;
                    distance = d;
                }
            }
            return best;
        });
        ASSERT_NE(edit, nullptr);
        user.Click(edit);
        QWidget *editor = user.Window(QStringLiteral("Telo"));
        QWidget *text = user.Look([editor] { return static_cast<QWidget *>(editor->findChild<QTextEdit *>()); });
        ASSERT_NE(text, nullptr);
        user.Click(text);
        user.Key(Qt::Key_Home, Qt::ControlModifier, text);
        const QString added = QStringLiteral("Dodatni clen 77.");
        user.Type(added + QLatin1Char(' '), text);
        user.ClickButton(QStringLiteral("Shrani"), editor);
        user.WindowGone(QStringLiteral("Telo"));
        user.WaitUntil(QStringLiteral("the body showing the change"), [body, added] {
            auto *shown = qobject_cast<QTextEdit *>(body);
            return shown && shown->toPlainText().contains(added);
        });
        // The form's Save follows the change; saved, the contract prints with it.
        QAbstractButton *save = user.Button(QStringLiteral("Shrani"));
        ASSERT_NE(save, nullptr);
        user.Click(save);
        user.WaitUntil(QStringLiteral("the template saved"), [&] { return user.Look([save] { return !save->isEnabled(); }); });
        TWalkGrid partners = user.OpenPartners();
        const QString printed = PreviewedPages(user, partners, QStringLiteral("Naziv"), QStringLiteral("Predogled/Pogodba"),
                                               QStringLiteral("Pogodba*.pdf"))
                                        .join(QLatin1Char('\n'));
        EXPECT_TRUE(printed.contains(added)) << printed.left(600).toStdString();
    });
}

namespace {

// "Šifranti/Artikli" opened, with the items' codes as the grid shows them.
TWalkGrid OpenItems(TWalkUser &user, QStringList &codes)
{
    user.OpenTreeNode(QStringLiteral("Šifranti/Artikli"));
    user.WaitMainTab(QStringLiteral("Artikli"));
    TWalkGrid items = user.Grid();
    user.WaitRows(items, 3);
    for (int row = 0; row < user.RowCount(items); ++row)
        codes << user.Cell(items, row, QStringLiteral("Šifra"));
    return items;
}

// A label sheet's PDF holds each item's code as text and as a barcode a scanner reads.
void ExpectLabelsOf(const QString &pdf, QStringList codes, const char *what)
{
    const QString text = WalkPdfPages(pdf).join(QLatin1Char('\n'));
    for (const QString &code : codes)
        EXPECT_TRUE(text.contains(code)) << what << ": " << code.toStdString() << " in " << text.toStdString();
    QStringList scanned = WalkPdfBarcodes(pdf);
    scanned.sort();
    codes.sort();
    EXPECT_EQ(scanned, codes) << what << ": the barcodes";
}

} // namespace

// "Artikli": the record menu's "Predogled/Nalepke artiklov" previews the label sheet, a label per item of the
// grid with the company's name and the item's code as a barcode with its text; "Natisni" prints it. A scanner
// reads each item's code from its label.
TEST_F(Walk, ItemLabelsPreviewAndPrintHoldEveryItemCode)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        QStringList codes;
        TWalkGrid items = OpenItems(user, codes);
        QString previewed;
        PreviewedPages(user, items, QStringLiteral("Naziv"), QStringLiteral("Predogled/Nalepke artiklov"),
                       QStringLiteral("Nalepke artiklov*.pdf"), &previewed);
        ExpectLabelsOf(previewed, codes, "previewed");
        // Printed, the same sheet reaches the printer as a job named after the report.
        user.UsePdfPrinter();
        user.RightClickCell(items, 0, QStringLiteral("Naziv"));
        user.ChooseMenu(QStringLiteral("Natisni/Nalepke artiklov"));
        EXPECT_EQ(user.WaitBox().Kind, QStringLiteral("print"));
        user.AnswerPrinter(QStringLiteral("PDF"));
        user.WaitUntil(QStringLiteral("the printer's job"), [&] { return !user.PrintedJobs().isEmpty(); }, 30000ms);
        const QString job = user.PrintedJobs().first();
        EXPECT_EQ(WalkPdfTitle(job), QStringLiteral("Nalepke artiklov"));
        ExpectLabelsOf(job, codes, "printed");
    });
}

// "Partnerji": a report previewed in the program's own PDF window (its pages, zoom and "Natisni") and
// printed from it reaches the printer as the report was drawn, its rows as text, the job named after the
// report; "Izpis tabele" is previewed in the same window.
TEST_F(Walk, PreviewedReportsPrintWithTheirTextUnderTheirNames)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        user.UsePdfPrinter();
        TWalkGrid partners = user.OpenPartners();
        const QString first = user.Cell(partners, 0, QStringLiteral("Naziv"));
        // What each printout shows besides its rows: the table printout's company address and print date.
        const struct { const char *menu, *title; QStringList shows; } cases[] = {
            {"Predogled/Seznam partnerjev", "Seznam partnerjev", {QStringLiteral("Stran 1/")}},
            {"Predogled/Izpis tabele", "Seznam partnerjev",
             {QStringLiteral("Tržaška cesta 12"), QStringLiteral("Datum izpisa: ") + QDate::currentDate().toString(QStringLiteral("d.M.yyyy"))}},
        };
        for (const auto &c : cases) {
            user.Step(QString::fromUtf8(c.menu));
            user.RightClickCell(partners, 0, QStringLiteral("Naziv"));
            user.ChooseMenu(QString::fromUtf8(c.menu));
            QWidget *preview = user.Window(QStringLiteral("PDF Preview"), 60000ms);
            for (const char *button : {"Naprej", "Nazaj", "Zoom"})
                EXPECT_NE(user.Button(QString::fromUtf8(button), preview), nullptr) << button;
            const int before = int(user.PrintedJobs().size());
            user.ClickButton(QStringLiteral("Natisni"), preview);
            EXPECT_EQ(user.WaitBox().Kind, QStringLiteral("print"));
            user.AnswerPrinter(QStringLiteral("PDF"));
            user.WaitUntil(QStringLiteral("the printer's job"), [&] { return user.PrintedJobs().size() > before; }, 30000ms);
            const QString job = user.PrintedJobs().last();
            EXPECT_EQ(WalkPdfTitle(job), QString::fromUtf8(c.title)) << c.menu;
            const QString text = WalkPdfPages(job).join(QLatin1Char('\n'));
            EXPECT_TRUE(text.contains(first)) << c.menu << ": " << text.left(400).toStdString();
            for (const QString &shown : c.shows)
                EXPECT_TRUE(text.contains(shown)) << c.menu << ": " << shown.toStdString() << " in " << text.left(400).toStdString();
            user.Key(Qt::Key_Escape, Qt::NoModifier, preview);
            user.WindowGone(QStringLiteral("PDF Preview"));
        }
    });
}

namespace {

// The pictures a PDF holds (pdfimages -list): a page printed as a picture has one.
int PdfPictureCount(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file});
    p.waitForFinished(30000);
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return p.exitCode() == 0 ? std::max(0, int(lines.size()) - 2) : -1;
}

constexpr double kPointsPerMm = 72 / 25.4;
constexpr int kPictureDpi = 150; // the printouts looked at as pictures

// Whether the picture has a dark line down at x (within a few pixels) over the rows from top to bottom.
bool DarkLineDown(const QImage &picture, int x, int top, int bottom)
{
    for (int at = x - 4; at <= x + 4; ++at) {
        int dark = 0;
        for (int y = top; y <= bottom; ++y)
            dark += at >= 0 && at < picture.width() && y >= 0 && y < picture.height() && qGray(picture.pixel(at, y)) < 128;
        if (dark >= (bottom - top + 1) * 9 / 10)
            return true;
    }
    return false;
}

// Whether some row of the picture between top and bottom is drawn over most of the width from left to right.
bool LineAcross(const QImage &picture, int left, int right, int top, int bottom)
{
    for (int y = std::max(0, top); y <= std::min(picture.height() - 1, bottom); ++y) {
        int drawn = 0;
        for (int x = std::max(0, left); x <= std::min(picture.width() - 1, right); ++x)
            drawn += qGray(picture.pixel(x, y)) < 245;
        if (drawn >= (right - left) * 8 / 10)
            return true;
    }
    return false;
}

} // namespace

// "Partnerji": a report printed on a CUPS queue, directly from the print menu or from the own preview's
// "Natisni", reaches the queue with its text and no page a picture, the job named after the report: a band
// report as it was drawn, a template report's PDF ("Pogodba") as it was written. The queue is among the
// print dialog's printers as the machine's print system lists them.
TEST_F(Walk, ReportsReachACupsQueueAsTextUnderTheirNames)
{
    const QString missing = PrintServerMissing();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    StartServers();
    const QString queue = StartPrintServer();
    RunProgram([&](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid partners = user.OpenPartners();
        const QString first = user.Cell(partners, 0, QStringLiteral("Naziv"));
        const struct { const char *menu; bool preview; const char *title; } cases[] = {
            {"Natisni/Seznam partnerjev", false, "Seznam partnerjev"},
            {"Predogled/Seznam partnerjev", true, "Seznam partnerjev"},
            {"Predogled/Izpis tabele", true, "Seznam partnerjev"},
            {"Predogled/Pogodba", true, "Pogodba"},
            {"Natisni/Pogodba", false, "Pogodba"},
        };
        for (const auto &c : cases) {
            user.Step(QString::fromUtf8(c.menu));
            const qsizetype before = PrintServerJobs().size();
            user.RightClickCell(partners, 0, QStringLiteral("Naziv"));
            user.ChooseMenu(QString::fromUtf8(c.menu));
            QWidget *preview = nullptr;
            if (c.preview) {
                preview = user.Window(QStringLiteral("PDF Preview"), 60000ms);
                user.ClickButton(QStringLiteral("Natisni"), preview);
            }
            const TWalkBox dialog = user.WaitBox();
            EXPECT_EQ(dialog.Kind, QStringLiteral("print"));
            EXPECT_TRUE(dialog.Buttons.contains(queue)) << dialog.Buttons.join(QLatin1Char(',')).toStdString();
            user.AnswerPrinter(queue);
            user.WaitUntil(QStringLiteral("the job at the print server"), [&] { return PrintServerJobs().size() > before; }, 60000ms);
            const TPrintedJob job = PrintServerJobs().last();
            EXPECT_EQ(job.Name, QString::fromUtf8(c.title)) << c.menu;
            const QString text = WalkPdfPages(job.File).join(QLatin1Char('\n'));
            EXPECT_TRUE(text.contains(first)) << c.menu << ": " << text.left(400).toStdString();
            EXPECT_EQ(PdfPictureCount(job.File), 0) << c.menu;
            if (preview) {
                user.Key(Qt::Key_Escape, Qt::NoModifier, preview);
                user.WindowGone(QStringLiteral("PDF Preview"));
            }
        }
        // A queue that refuses the job: the user hears so, and nothing is printed.
        user.Step(QStringLiteral("a queue that refuses the job"));
        PrintServerRefusesJobs();
        const qsizetype before = PrintServerJobs().size();
        user.RightClickCell(partners, 0, QStringLiteral("Naziv"));
        user.ChooseMenu(QStringLiteral("Predogled/Pogodba"));
        QWidget *preview = user.Window(QStringLiteral("PDF Preview"), 60000ms);
        user.ClickButton(QStringLiteral("Natisni"), preview);
        EXPECT_EQ(user.WaitBox().Kind, QStringLiteral("print"));
        user.AnswerPrinter(queue);
        const TWalkBox refused = user.WaitBox(QStringLiteral("tiskalnik ni na voljo"), 30000ms);
        user.Answer(refused.Buttons.value(0));
        user.Pause(1000ms);
        EXPECT_EQ(PrintServerJobs().size(), before);
        user.Key(Qt::Key_Escape, Qt::NoModifier, preview);
        user.WindowGone(QStringLiteral("PDF Preview"));
    });
}

// "Artikli": "Natisni/Nalepke artiklov" through the print dialog reaches the print queue as a job named after
// the report, each item's code as text and as a barcode a scanner reads.
TEST_F(Walk, ItemLabelsReachACupsQueueWithTheirCodes)
{
    const QString missing = PrintServerMissing();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    StartServers();
    const QString queue = StartPrintServer();
    RunProgram([&](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        QStringList codes;
        TWalkGrid items = OpenItems(user, codes);
        user.RightClickCell(items, 0, QStringLiteral("Naziv"));
        user.ChooseMenu(QStringLiteral("Natisni/Nalepke artiklov"));
        const TWalkBox dialog = user.WaitBox();
        EXPECT_EQ(dialog.Kind, QStringLiteral("print"));
        user.AnswerPrinter(queue);
        user.WaitUntil(QStringLiteral("the labels' job at the print server"), [&] { return !PrintServerJobs().isEmpty(); }, 60000ms);
        const TPrintedJob job = PrintServerJobs().last();
        EXPECT_EQ(job.Name, QStringLiteral("Nalepke artiklov"));
        ExpectLabelsOf(job.File, codes, "queued");
    });
}

// "Plačilni nalogi": the record menu's "Predogled/Plačilni nalog UPN" prints the UPN slip at the foot of the
// page, its machine-readable line whole and inside the page's printed width.
TEST_F(Walk, UpnSlipLiesWithinItsPage)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        user.OpenTreeNode(QStringLiteral("Poslovanje/Plačilni nalogi"));
        user.WaitMainTab(QStringLiteral("Plačilni nalogi"));
        TWalkGrid orders = user.Grid();
        user.WaitRows(orders, 1);
        QString file;
        PreviewedPages(user, orders, user.ColumnTitles(orders).first(), QStringLiteral("Predogled/Plačilni nalog UPN"),
                       QStringLiteral("Plačilni nalog UPN*.pdf"), &file);
        const std::vector<TWalkPdfPage> pages = WalkPdfWords(file);
        ASSERT_EQ(pages.size(), 1u);
        const TWalkPdfPage &page = pages.front();
        ASSERT_FALSE(page.Words.empty());
        // The report's sides are 5 mm: nothing of the slip beyond them.
        const double side = 5 * kPointsPerMm;
        for (const TWalkPdfWord &w : page.Words) {
            EXPECT_GE(w.Box.left(), side - 0.5) << w.Text.toStdString();
            EXPECT_LE(w.Box.right(), page.Size.width() - side + 0.5) << w.Text.toStdString();
            EXPECT_LE(w.Box.bottom(), page.Size.height()) << w.Text.toStdString();
        }
        // The machine-readable line ends with its last group, at the right of the slip.
        const std::vector<QRectF> last = page.Find(QStringLiteral("56") + QChar(0x2441));
        ASSERT_EQ(last.size(), 1u);
        EXPECT_GT(last.front().right(), page.Size.width() * 0.85);
        EXPECT_GT(last.front().top(), page.Size.height() * 0.85) << "at the foot of the slip";
    });
}

// "Partnerji": the record menu's "Predogled/Pogodba" previews the partner's contract: each clause once, the
// invoices' table with its lines all round and a line's room before the next heading, the amounts and the page
// numbers at the right, the letterhead beside the first page's header rather than under the title, and the
// general terms on the second page.
TEST_F(Walk, ContractPrintsItsClausesOnceAndItsTableWhole)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid partners = user.OpenPartners();
        QString file;
        const QStringList text = PreviewedPages(user, partners, QStringLiteral("Naziv"), QStringLiteral("Predogled/Pogodba"),
                                                QStringLiteral("Pogodba*.pdf"), &file);
        ASSERT_EQ(text.size(), 2);
        for (const QString &pageText : text) {
            QStringList seen;
            for (const QString &line : pageText.split(QLatin1Char('\n'))) {
                const QString l = line.simplified();
                if (l.isEmpty())
                    continue;
                EXPECT_FALSE(seen.contains(l)) << "printed twice: " << l.toStdString();
                seen << l;
            }
        }
        const std::vector<TWalkPdfPage> pages = WalkPdfWords(file);
        ASSERT_EQ(pages.size(), 2u);
        const TWalkPdfPage &first = pages.front();
        const double right = first.Size.width() - 20 * kPointsPerMm; // the report's right margin
        const auto one = [&](const TWalkPdfPage &page, const char *word) {
            const std::vector<QRectF> boxes = page.Find(QString::fromUtf8(word));
            EXPECT_EQ(boxes.size(), 1u) << word;
            return boxes.empty() ? QRectF() : boxes.front();
        };
        // A line's room between the table's last row and the first heading.
        const QRectF total = one(first, "Skupaj"), heading = one(first, "Predmet");
        EXPECT_GT(heading.top() - total.bottom(), 10) << "the heading below the table";
        // The letterhead stands clear of the title.
        const QRectF letterhead = one(first, "DALVENOR");
        for (const char *word : {"POGODBA", "POSLOVNEM", "SODELOVANJU"})
            EXPECT_FALSE(letterhead.intersects(one(first, word))) << word;
        // The amounts and the page number end at the right.
        static const QRegularExpression amount(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{3})*,[0-9]{2}$"));
        int amounts = 0;
        for (const TWalkPdfWord &w : first.Words)
            if (amount.match(w.Text).hasMatch()) {
                ++amounts;
                EXPECT_NEAR(w.Box.right(), one(first, "(EUR)").right(), 1) << w.Text.toStdString();
                EXPECT_GT(w.Box.right(), right - 12) << w.Text.toStdString();
            }
        EXPECT_GE(amounts, 2);
        EXPECT_NEAR(one(first, "1/2").right(), right, 1.5) << "Stran: 1/2 at the right";
        EXPECT_NEAR(one(pages.back(), "2/2").right(), right, 1.5);
        // The table's line down its right side, from its header to its total.
        const QImage picture = WalkPdfPicture(file, 1, kPictureDpi);
        ASSERT_FALSE(picture.isNull());
        const auto px = [](double points) { return int(points / 72 * kPictureDpi); };
        EXPECT_TRUE(DarkLineDown(picture, px(right), px(one(first, "Številka").top()), px(total.bottom())))
                << "the table's right line";
        // The demo's own company, as its other printouts give it: in the letterhead's header, the parties and
        // the later pages' header.
        const QString all = text.join(QLatin1Char('\n'));
        for (const char *company : {"Sorvel d.o.o., Tržaška cesta 12, 1000 Ljubljana", "ID za DDV: SI11223344",
                                    "Sklenjena med družbo Sorvel d.o.o. (dobavitelj)", "Dobavitelj: Sorvel d.o.o.",
                                    "Sorvel d.o.o. · Pogodba o poslovnem sodelovanju"})
            EXPECT_TRUE(all.contains(QString::fromUtf8(company))) << company;
        EXPECT_FALSE(all.contains(QStringLiteral("Dalvenor d.o.o."))) << "another company's name";
        // The second page: the general terms of business under the pages' header.
        const QString second = text.last();
        EXPECT_TRUE(second.contains(QStringLiteral("SPLOŠNI POGOJI POSLOVANJA"))) << second.toStdString();
        EXPECT_TRUE(second.contains(QStringLiteral("7. Spremembe pogojev")));
        EXPECT_TRUE(second.contains(QStringLiteral("Priloga: splošni pogoji poslovanja")));
    });
}

// "Partnerji": "Predogled/Izpis tabele" lists the partners a row of two lines each (the grid's columns do not
// fit one line); a light line under each row tells it from the next.
TEST_F(Walk, TablePrintoutClosesEachRowOfTwoLines)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid partners = user.OpenPartners();
        const QString firstCode = user.Cell(partners, 0, QStringLiteral("Šifra"));
        const QString secondCode = user.Cell(partners, 1, QStringLiteral("Šifra"));
        const QString firstTown = user.Cell(partners, 0, QStringLiteral("Kraj")).section(QLatin1Char(' '), 0, 0);
        QString file;
        PreviewedPages(user, partners, QStringLiteral("Naziv"), QStringLiteral("Predogled/Izpis tabele"),
                       QStringLiteral("Seznam partnerjev*.pdf"), &file);
        const std::vector<TWalkPdfPage> pages = WalkPdfWords(file);
        ASSERT_FALSE(pages.empty());
        const TWalkPdfPage &page = pages.front();
        const std::vector<QRectF> code1 = page.Find(firstCode), code2 = page.Find(secondCode);
        ASSERT_EQ(code1.size(), 1u) << firstCode.toStdString();
        ASSERT_EQ(code2.size(), 1u) << secondCode.toStdString();
        // The first row's second line: its town under its code.
        QRectF town;
        for (const QRectF &box : page.Find(firstTown))
            if (box.top() > code1.front().bottom() - 1 && box.bottom() < code2.front().top() + 1)
                town = box;
        ASSERT_FALSE(town.isNull()) << firstTown.toStdString() << " on the first row's second line";
        const QImage picture = WalkPdfPicture(file, 1, kPictureDpi);
        ASSERT_FALSE(picture.isNull());
        const auto px = [](double points) { return int(points / 72 * kPictureDpi); };
        EXPECT_TRUE(LineAcross(picture, px(code1.front().left()), px(page.Size.width() - code1.front().left()),
                               px(town.bottom()), px(code2.front().top())))
                << "a line between the first row's second line and the second row";
    });
}

// "Izdani računi": the record menu's "Natisni/Ponudba" writes the invoice's offer as a Word document in the
// client data folder's Word folder (printing a Word document needs an office program, which this desktop
// lacks, and says so). The offer holds the invoice's number, its partner, today's date and its sum, and its
// table of lines declares its grid of columns, as the format requires (word processors read the columns from
// it), a column for each cell of its rows.
TEST_F(Walk, OfferDocumentHoldsTheInvoiceAndItsTablesColumnGrid)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        user.UsePdfPrinter();
        TWalkGrid invoices = OpenInvoices(user);
        const QString number = user.Cell(invoices, 0, QStringLiteral("Številka"));
        const QString partner = user.Cell(invoices, 0, QStringLiteral("Naziv partnerja"));
        user.ClickCell(invoices, 0, QStringLiteral("Številka"));
        user.RightClickCell(invoices, 0, QStringLiteral("Številka"));
        user.ChooseMenu(QStringLiteral("Natisni/Ponudba"));
        EXPECT_EQ(user.WaitBox().Kind, QStringLiteral("print"));
        user.AnswerPrinter(QStringLiteral("PDF"));
        EXPECT_TRUE(user.WaitBox(QStringLiteral("MS Word"), 30000ms).Text.contains(QStringLiteral("Napake pri tiskanju")));
        user.Answer(QStringLiteral("OK"));
        QDirIterator found(user.Home() + QStringLiteral("/../data"), {QStringLiteral("Ponudba*.docx")}, QDir::Files,
                           QDirIterator::Subdirectories);
        ASSERT_TRUE(found.hasNext()) << "the offer in the client data folder";
        const QString offer = found.next();
        EXPECT_EQ(QFileInfo(offer).dir().dirName(), QStringLiteral("Word")) << offer.toStdString();
        const QString text = WordDocumentText(offer);
        EXPECT_TRUE(text.contains(QStringLiteral("Ponudba ") + number)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Za: ") + partner)) << text.toStdString();
        const QRegularExpressionMatch date =
                QRegularExpression(QStringLiteral("Datum: ([0-9]{1,2})\\.([0-9]{1,2})\\.([0-9]{4})")).match(text);
        ASSERT_TRUE(date.hasMatch()) << text.toStdString();
        EXPECT_EQ(QDate(date.captured(3).toInt(), date.captured(2).toInt(), date.captured(1).toInt()), QDate::currentDate());
        // The sum written as the lines' amounts are.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("Skupaj: [0-9]{1,3}(\\.[0-9]{3})*,[0-9]{2} EUR")).match(text).hasMatch())
                << text.toStdString();
        // Each table: its grid before its first row, a column for each cell of its widest row.
        const QByteArray xml = TOoxmlPackage(offer).ReadEntry(QStringLiteral("word/document.xml"));
        struct TTable
        {
            int gridColumns = -1, widest = 0, cells = 0;
            bool rowSeen = false, gridAfterRow = false;
        };
        std::vector<TTable> open, done;
        QXmlStreamReader r(xml);
        while (!r.atEnd()) {
            r.readNext();
            const QStringView name = r.name();
            if (r.isStartElement()) {
                if (name == u"tbl") {
                    open.emplace_back();
                } else if (open.empty()) {
                } else if (name == u"tblGrid") {
                    open.back().gridColumns = 0;
                    open.back().gridAfterRow = open.back().rowSeen;
                } else if (name == u"gridCol" && open.back().gridColumns >= 0) {
                    ++open.back().gridColumns;
                } else if (name == u"tr") {
                    open.back().rowSeen = true;
                    open.back().cells = 0;
                } else if (name == u"gridSpan") {
                    open.back().cells += r.attributes().value(QStringLiteral("w:val")).toInt() - 1;
                } else if (name == u"tc") {
                    ++open.back().cells;
                }
            } else if (r.isEndElement() && !open.empty()) {
                if (name == u"tr")
                    open.back().widest = std::max(open.back().widest, open.back().cells);
                if (name == u"tbl") {
                    done.push_back(open.back());
                    open.pop_back();
                }
            }
        }
        ASSERT_FALSE(r.hasError()) << r.errorString().toStdString();
        ASSERT_FALSE(done.empty()) << "the offer's table of lines";
        for (const TTable &t : done) {
            EXPECT_GE(t.gridColumns, 0) << "a table without its grid";
            EXPECT_FALSE(t.gridAfterRow) << "the grid before the rows";
            EXPECT_EQ(t.gridColumns, t.widest) << "a grid column for each cell";
        }
    });
}

// "Partnerji": the record menu's "Predogled/Obvestilo o prometu" previews the notice with its wide table of
// invoice lines on a turned page: its dates and amounts written as the user reads them, each column of amounts
// ending at the right, the pages' numbers "Stran x od y" at the right, and the letter signed by the demo's own
// company.
TEST_F(Walk, NoticeWritesItsNumbersAtTheRight)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid partners = user.OpenPartners();
        QString file;
        const QStringList text = PreviewedPages(user, partners, QStringLiteral("Naziv"), QStringLiteral("Predogled/Obvestilo o prometu"),
                                                QStringLiteral("Obvestilo o prometu*.pdf"), &file);
        EXPECT_TRUE(text.join(QLatin1Char('\n')).contains(QStringLiteral("Lep pozdrav, Sorvel d.o.o.")));
        const std::vector<TWalkPdfPage> pages = WalkPdfWords(file);
        ASSERT_GE(pages.size(), 3u);
        const double margin = 15 * kPointsPerMm; // the report's right margin
        for (size_t p = 0; p < pages.size(); ++p) {
            // "Stran", the page, "od", the pages: the last word ends at the right margin.
            const std::vector<QRectF> of = pages[p].Find(QStringLiteral("od"));
            ASSERT_EQ(of.size(), 1u) << "page " << p + 1;
            const auto last = std::find_if(pages[p].Words.begin(), pages[p].Words.end(), [&](const TWalkPdfWord &w) {
                return w.Box.left() > of.front().right() && std::abs(w.Box.center().y() - of.front().center().y()) < 2;
            });
            ASSERT_NE(last, pages[p].Words.end()) << "page " << p + 1;
            EXPECT_EQ(last->Text, QString::number(pages.size()));
            EXPECT_NEAR(last->Box.right(), pages[p].Size.width() - margin, 1.5) << "page " << p + 1;
        }
        const TWalkPdfPage &turned = pages[1];
        ASSERT_GT(turned.Size.width(), turned.Size.height()) << "the table's turned page";
        static const QRegularExpression amount(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{3})*,[0-9]{2}$")),
                date(QStringLiteral("^[0-9]{1,2}\\.[0-9]{1,2}\\.20[0-9]{2}$")), raw(QStringLiteral("^[0-9]+\\.[0-9]$|^[0-9]{8}$"));
        std::vector<double> rights;
        int amounts = 0, dates = 0;
        for (const TWalkPdfWord &w : turned.Words) {
            EXPECT_FALSE(raw.match(w.Text).hasMatch()) << "a number as stored: " << w.Text.toStdString();
            dates += date.match(w.Text).hasMatch();
            if (!amount.match(w.Text).hasMatch())
                continue;
            ++amounts;
            if (std::none_of(rights.begin(), rights.end(), [&](double r) { return std::abs(r - w.Box.right()) < 1; }))
                rights.push_back(w.Box.right());
        }
        EXPECT_GT(dates, 10);
        EXPECT_GT(amounts, 30);
        // Price, value and value with VAT: each column's amounts end at one place.
        EXPECT_EQ(rights.size(), 3u) << amounts << " amounts";
    });
}

// "Izdani računi" with "Vsi računi": the record menu's "Natisni/Izpis glavne in podrejene tabele" prints every
// invoice with its lines, a long job. While its pages are made the windows stay painted and "Pripravljanje
// poročila..." shows with "Prekliči"; "Prekliči" ends the job at its next page: nothing reaches the printer,
// no box follows, and the grid keeps its rows and answers again.
TEST_F(Walk, LongPrintoutShowsItsProgressAndCancelEndsIt)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        user.UsePdfPrinter();
        TWalkGrid invoices = OpenInvoices(user);
        user.ClickButton(QStringLiteral("Odprti računi"));
        user.ChooseMenu(QStringLiteral("Vsi računi"));
        user.Button(QStringLiteral("Vsi računi"));
        invoices = user.Grid();
        user.WaitRows(invoices, 3000, 60000ms);
        const QString first = user.Cell(invoices, 0, QStringLiteral("Številka"));
        user.RightClickCell(invoices, 0, QStringLiteral("Številka"));
        user.ChooseMenu(QStringLiteral("Natisni/Izpis glavne in podrejene tabele"));
        EXPECT_EQ(user.WaitBox().Kind, QStringLiteral("print"));
        user.AnswerPrinter(QStringLiteral("PDF"));
        user.Step(QStringLiteral("waiting for the printout's wait window"));
        const auto waitWindow = [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && qobject_cast<TWaitMessage *>(w))
                    return static_cast<TWaitMessage *>(w);
            return static_cast<TWaitMessage *>(nullptr);
        };
        TWaitMessage *wait = nullptr;
        for (int i = 0; i < 600 && !wait; ++i) {
            wait = user.LookWhileWaiting(waitWindow);
            if (!wait)
                std::this_thread::sleep_for(50ms);
        }
        ASSERT_NE(wait, nullptr) << "no wait window while the pages are made";
        EXPECT_EQ(user.LookWhileWaiting([&] { return wait->MessageText(); }), QStringLiteral("Pripravljanje poročila..."));
        QAbstractButton *cancel = user.LookWhileWaiting([&] { return wait->findChild<QAbstractButton *>(QStringLiteral("CancelButton")); });
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(user.LookWhileWaiting([&] { return cancel->text(); }), QStringLiteral("Prekliči"));
        EXPECT_TRUE(user.LookWhileWaiting([&] { return cancel->isVisible() && cancel->isEnabled(); }));
        // The looks above ran on the window's thread while the job went on: the window is not frozen.
        user.Click(cancel);
        user.Step(QStringLiteral("waiting for the job to end after Prekliči"));
        user.WaitUntil(QStringLiteral("the wait window gone"), [&] { return waitWindow() == nullptr; }, 10000ms);
        user.Pause(1000ms);
        EXPECT_FALSE(user.BoxShown()) << "a box after Prekliči";
        EXPECT_TRUE(user.PrintedJobs().isEmpty()) << "a job reached the printer";
        EXPECT_EQ(user.RowCount(invoices), 3000);
        EXPECT_EQ(user.Cell(invoices, 0, QStringLiteral("Številka")), first);
        // The grid answers the user again.
        user.ClickCell(invoices, 1, QStringLiteral("Številka"));
        user.WaitUntil(QStringLiteral("the second row current"), [&] { return user.CurrentRow(invoices) == 1; });
    });
}

// "Izdani računi": the record menu's "Predogled" shows the server's document of the current invoice in the
// own PDF preview, with its Slovenian letters.
TEST_F(Walk, InvoiceDocumentPreviewKeepsItsSlovenianLetters)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        LogIn(user, QStringLiteral("demo"));
        TWalkGrid invoices = OpenInvoices(user);
        const QString number = user.Cell(invoices, 0, QStringLiteral("Številka"));
        user.ClickCell(invoices, 0, QStringLiteral("Številka"));
        user.RightClickCell(invoices, 0, QStringLiteral("Številka"));
        user.ChooseMenu(QStringLiteral("Predogled"));
        QWidget *preview = user.Window(QStringLiteral("PDF Preview"), 60000ms);
        // The preview shows the server's PDF as it came: its bytes are the viewer's.
        const QByteArray pdf = user.Look([&] {
            auto *viewer = preview->findChild<TkPDFViewer *>();
            return viewer ? viewer->PdfBytes() : QByteArray();
        });
        ASSERT_TRUE(pdf.startsWith("%PDF"));
        const QString text = PdfText(pdf, user.Home());
        EXPECT_TRUE(text.contains(QStringLiteral("Račun ") + number)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Rok plačila: "))) << text.toStdString();
        user.Key(Qt::Key_Escape, Qt::NoModifier, preview);
        user.WindowGone(QStringLiteral("PDF Preview"));
    });
}
