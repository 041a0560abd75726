#include "Client/reports/kReportGen.h"
#include "Client/reports/kReportRunner.h"

#include "Client/grid/GridMetadata.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/session/kServerPrinting.h"
#include "Platform/report/QRBand.h"
#include "Platform/report/QRCompositeReport.h"
#include "Platform/report/QRLabel.h"
#include "Platform/report/QuickRep.h"
#include "tests/Client/session/SessionTablesFixture.h"
#include "tests/support/PdfText.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrinter>
#include <QScopeGuard>

#include <memory>
#include <string>
#include <vector>

namespace {

// One record a page: the detail band fills the page.
TQuickRep *RunnerPagedReport(QObject *owner, int pages, const QString &text)
{
    auto *report = new TQuickRep(owner);
    // Both callbacks below outlive this function and need the same counter, so they share its
    // ownership.
    auto count = std::make_shared<int>(0);
    // Starting again from zero lets the same report be prepared more than once, for example when a
    // composite lists it twice.
    report->BeforePrint = [count](TQuickRep *, bool &print) {
        *count = 0;
        print = true;
    };
    // With pages = 3 the counter reads 0, 1 and 2 for three records, and the fourth call compares
    // 3 < 3 and ends the data.
    report->OnNeedData = [count, pages](TQuickRep *, bool &more) { more = (*count)++ < pages; };
    auto *band = new TQRBand(report, rbDetail);
    // The band takes nearly the whole page length, so a second record does not fit below the first
    // and starts a new page. This is what makes the page count equal the record count.
    band->Height = report->PageLength() - 2;
    auto *label = new TQRLabel(band);
    label->Caption = text;
    label->Width = 400;
    return report;
}

QByteArray RedPng()
{
    // A plain red area is easy to find again in a rendered page, where PageShowsRed looks for it.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    // The image can be saved only into a device that is open for writing; the buffer then fills
    // the byte array that is returned.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

bool PageShowsRed(const QString &file, int page)
{
    QPdfDocument doc;
    doc.load(file);
    // A quarter of the size in points keeps rendering quick: an A4 page of 595 by 842 points
    // becomes about 149 by 211 pixels. Pixel (3, 3) then lies about 12 points from the top left
    // corner.
    const QImage shown = doc.render(page, (doc.pagePointSize(page) / 4).toSize());
    const QRgb c = shown.pixel(3, 3);
    // The limits leave room for colour changes in scaling and rendering, while white fails on
    // green and blue and black fails on red.
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}

// The values in the fixture's rows follow this order, so a column added in the middle shifts the
// meaning of each row.
const char *const kRunnerReportFields =
        "ksReportId:i;ksViewId:i;Code:s;Caption:s;ReportType:s;DirectPrintUnavailable:s;SendByEmail:s;NoOfCopies:s;"
        "TemplateFileName:s;Landscape:s;ExcelFormPrint:s;RT_Summary_Plain:m;Summary_Plain:m";

// Keeps a copy of the shared runner steps for the length of a test, since the callbacks installed
// here hold a pointer to this fixture and must not be called after it is gone.
class ReportRunnerTest : public SessionTablesTest
{
protected:
    ReportRunnerTest() : saved(ReportRunnerSteps())
    {
        dm->kuaSessionId = 41;
        FillTable(dm->ksReportCDS.get(), QString::fromLatin1(kRunnerReportFields),
                  {{1, 5, "SEZNAM", "Seznam partnerjev", "0", "", "", "", "", "", "", "", ""},
                   {2, 5, "PREDOGLED", "Zaupno", "0", "3", "", "", "", "", "", "", ""},
                   {3, 5, "DEFAULT_REPORT_SVN", "Skupine", "0", "", "", "", "", "", "", "", ""},
                   {4, 5, "DEFAULT_REPORT_RV_SVN", "Vrstice", "0", "", "", "", "", "", "", "", ""},
                   {5, 5, "DEFAULT_REPORT_RV", "Brez jezika", "0", "", "", "", "", "", "", "", ""},
                   {6, 5, "ETIKETA", "Etiketa", "0", "", "", "", "nalepka.lbl", "", "", "", ""},
                   {7, 5, "KOPIJE0", "Kopije", "0", "", "", "0", "", "", "", "", ""},
                   {8, 5, "KOPIJE-1", "Kopije", "0", "", "", "-1", "", "", "", "", ""},
                   {9, 5, "KOPIJEX", "Kopije", "0", "", "", "x", "", "", "", "", ""},
                   {10, 5, "UPN", "Položnica", "7", "", "", "", "", "", "", "", ""},
                   {11, 5, "VELIKA", "Velika", "9", "", "", "", "", "", "", "", ""},
                   {12, 5, "PREDLOGA", "Račun", "8", "", "", "", "", "", "", "", ""},
                   {13, 5, "FILTRI", "Filtri", "0", "", "", "", "", "", "", "Kraj: filter:[Kraj]", ""},
                   {14, 5, "POSTA", "Seznam po pošti", "0", "", "2", "", "", "", "", "", ""},
                   {15, 5, "SPOROCILO", "Obvestilo", "0", "", "1", "", "", "", "", "", "Spoštovani"}});
        // The watermark picture is stored as Base64 text in FValue. The two validity dates are
        // null.
        FillTable(dm->ksVariableCDS.get(),
                  QStringLiteral("Code:s;ValidSince:d;ValidThru:d;ksSfkId:i;FValue:m;DateValue:d;ImageValue:s"),
                  {{"VodniZigPredogled", Variant(), Variant(), 2061, QString::fromLatin1(RedPng().toBase64()), Variant(), ""}});
        dm->PrinterNames = [] { return QStringList{QStringLiteral("Tiskalnik"), QStringLiteral("PDF")}; };
        // Whichever printer is chosen, the output goes to one PDF in the test folder, so a test
        // can count the printed pages.
        dm->PreparePrinter = [this](QPrinter &printer, const QString &) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(env.Path(QStringLiteral("printed.pdf")));
        };
        dm->ShellOpenStep = [this](const QString &file, const QString &parameters) {
            shellOpened << file + QLatin1Char('|') + parameters;
            return 42;
        };
        TReportRunnerSteps &steps = ReportRunnerSteps();
        steps.PdfProgram = [] { return QString(); };
        // The file and its print permission are recorded by separate lists in the same order, so
        // entry 0 of one belongs to entry 0 of the other. Clearing one alone breaks that match.
        steps.OwnPdfPreview = [this](const QString &file, bool printEnabled) {
            previewed << file;
            previewPrintable.push_back(printEnabled);
        };
        // Reads the field at the time of the call, so a test can add a font between two runs.
        steps.ScreenFonts = [this] { return fonts; };
        steps.ComposeMail = [this](const QString &to, const QString &subject, const QString &body, const QStringList *files) {
            mails << to + QLatin1Char('|') + subject + QLatin1Char('|') + body + QLatin1Char('|') +
                             (files ? files->join(QLatin1Char(',')) : QString());
        };
        steps.PrepareGenerator = [this](TkReportGenerator &g) {
            g.Builders.BandReport = [this](TkReportGenerator &gen) {
                // The code is noted before anything else, so an empty list proves that a run ended
                // before the generator was asked to build.
                built << MetaText(gen.ksReportCDS, "Code");
                filterTexts = gen.FilterDisplayTexts;
                gen.FReportTitle = title;
                gen.SingleReport = RunnerPagedReport(gen.FOwner, pages, QStringLiteral("Vsebina poročila"));
                gen.FReportGenerated = true;
                // The test's own hook runs last and can therefore change or replace what was set
                // above. An empty hook is skipped, because calling an empty std::function throws.
                if (build)
                    build(gen);
            };
            // Reports that use the rich text builder, such as the template report 12, get the same
            // pages and the same records.
            g.Builders.RichTextReport = g.Builders.BandReport;
        };
    }
    ~ReportRunnerTest() override { ReportRunnerSteps() = saved; }

    // Gives the file name that RunReport leaves in its arguments, which is empty when the caller
    // gets no file. Filters and grouping come from the fixture's fields, so they stay in force for
    // later runs until the test clears them.
    QString Run(int reportId, int mode, bool dmxPrint = false, const QString &language = QStringLiteral("SVN"),
                bool ignoreDirectPrint = false)
    {
        TRunReportArgs a;
        a.ViewId = 5;
        a.ReportId = reportId;
        a.PrintMode = mode;
        a.DMx_Print = dmxPrint;
        a.Language = language;
        a.GroupBy = groupBy;
        // An empty list is passed as null, so that the usual run has no filter list at all.
        a.FilterList = filters.isEmpty() ? nullptr : &filters;
        a.IgnoreDirectPrintUnavailable = ignoreDirectPrint;
        RunReport(a);
        return a.ReportFileName;
    }

    TReportRunnerSteps saved;
    QStringList fonts{QStringLiteral("DejaVu Sans")};
    QStringList built, previewed, shellOpened, mails, filterTexts, groupBy;
    std::vector<bool> previewPrintable;
    // The list does not own its filters; the test that adds one keeps it alive.
    QList<PCustomFilterInfo *> filters;
    QString title = QStringLiteral("Seznam partnerjev");
    int pages = 3;
    std::function<void(TkReportGenerator &)> build;
};

TEST_F(ReportRunnerTest, FinishesEachKindOfOutput)
{
    const QString excel = env.WriteFile(QStringLiteral("Excel/partnerji.xlsx"), "PK");
    const QString word = env.WriteFile(QStringLiteral("Word/pogodba.docx"), "PK");
    // This file has to be a real PDF, since the runner may have to read it, while the workbook and
    // the document are only handed on and need no valid content.
    const QString pdf = env.Path(QStringLiteral("narejen.pdf"));
    {
        // The inner block ends the painter first and then the writer, which completes the file
        // before a case uses it.
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("Narejen"));
    }
    // The kind says what the builder leaves behind, and the three flags say where it should go.
    // Mode 4 gives the name to the caller and opens nothing. Report 1 with a written PDF is
    // previewed and also gives its name, while template report 12 with the same file gives none.
    const struct
    {
        const char *what;
        int report, mode;
        int kind; // -1 the builder's band report
        QString file;
        bool previews, returnsName, opensWithDesktop;
    } cases[] = {
            {"list previewed as PDF", 1, 1, -1, {}, true, false, false},
            {"list written for the caller", 1, 4, -1, {}, false, true, false},
            {"list opened without watermark", 1, 6, -1, {}, true, false, false},
            {"workbook for the caller", 1, 4, TkReportGenerator::rtExcel, excel, false, true, false},
            {"workbook opened", 1, 1, TkReportGenerator::rtExcel, excel, false, false, true},
            {"document for the caller", 1, 4, TkReportGenerator::rtWord, word, false, true, false},
            {"document opened", 1, 6, TkReportGenerator::rtWord, word, false, false, true},
            {"label printed by itself", 1, 1, TkReportGenerator::rtLabel, {}, false, false, false},
            {"written file printed through the viewer", 1, 2, TkReportGenerator::rtFile, pdf, true, true, false},
            {"written file previewed", 1, 1, TkReportGenerator::rtFile, pdf, true, true, false},
            {"written file for the caller", 1, 4, TkReportGenerator::rtFile, pdf, false, true, false},
            {"template report previewed", 12, 1, TkReportGenerator::rtFile, pdf, true, false, false},
            {"template report printed by itself", 12, 2, TkReportGenerator::rtFile, pdf, false, false, false},
    };
    for (const auto &c : cases) {
        previewed.clear();
        shellOpened.clear();
        // The hook refers to the current case, which is alive for this pass only, so it is set
        // anew each time.
        build = [&c](TkReportGenerator &g) {
            if (c.kind == -1)
                return;
            // The fixture's builder has already made a paged report. It is removed so that the
            // result consists of the written file or label alone.
            delete g.SingleReport;
            g.SingleReport = nullptr;
            g.FReportType = c.kind;
            g.FGeneratedFileName = c.file;
        };
        // The queued answer is for the printer dialog of the two cases with mode 2.
        if (c.mode == 2)
            dialogs.AnswerPrintDialog(0);
        const QString name = Run(c.report, c.mode);
        EXPECT_EQ(!previewed.isEmpty(), c.previews) << c.what;
        EXPECT_EQ(!name.isEmpty(), c.returnsName) << c.what;
        EXPECT_EQ(!shellOpened.isEmpty(), c.opensWithDesktop) << c.what;
        // The produced file shows up either at the viewer or as the returned name, and the checks
        // on its name, pages and folder are the same for both.
        const QString produced = !previewed.isEmpty() ? previewed.first() : name;
        if (c.kind == -1 && !produced.isEmpty()) {
            EXPECT_EQ(QFileInfo(produced).fileName(), QStringLiteral("Seznam partnerjev.pdf")) << c.what;
            EXPECT_EQ(PdfPages(produced).size(), 3) << c.what;
            EXPECT_TRUE(produced.startsWith(dm->SessionTempFolder())) << c.what;
        }
        if (c.opensWithDesktop) {
            // Nothing follows the bar, so the file is opened without parameters.
            EXPECT_EQ(shellOpened.first(), c.file + QLatin1Char('|')) << c.what;
        }
    }

    // A right-to-left report is shown in the report preview, not as a PDF.
    int reportPreviews = 0;
    // Counts a preview only when a single report is passed and not a composite alone.
    ReportRunnerSteps().ReportPreview = [&reportPreviews](TQuickRep *report, TQRCompositeReport *) {
        reportPreviews += report ? 1 : 0;
    };
    build = [](TkReportGenerator &g) { g.RightToLeft = true; };
    previewed.clear();
    Run(1, 1);
    EXPECT_EQ(reportPreviews, 1);
    EXPECT_TRUE(previewed.isEmpty());

    // Mailed as a document: the pages go out as the PDF attachment.
    build = nullptr;
    Run(14, 5);
    ASSERT_EQ(mails.size(), 1);
    // The record is recipient, subject, body and files, so the part with index 3 is the
    // attachment's path.
    const QString attachment = mails[0].section(QLatin1Char('|'), 3);
    EXPECT_EQ(QFileInfo(attachment).fileName(), QStringLiteral("Seznam partnerjev.pdf"));
    EXPECT_EQ(PdfPages(attachment).size(), 3);

    // Mailed as its body: the generator made only the mail's text, no pages, and the mail still goes.
    const auto prepare = ReportRunnerSteps().PrepareGenerator;
    // The earlier step is copied and called first, so the fixture's builders stay installed and
    // just the mail body is added. Calling it through ReportRunnerSteps() instead would make the
    // new step call itself without end.
    ReportRunnerSteps().PrepareGenerator = [prepare](TkReportGenerator &g) {
        prepare(g);
        const auto body = [](TkReportGenerator &gen) {
            gen.FReportTitle = QStringLiteral("Obvestilo");
            gen.HTMLContent = QStringLiteral("<p>Spoštovani</p>");
            gen.FReportGenerated = true;
        };
        g.Builders.SectionMailBody = [body](TkReportGenerator &gen, const QString &) { body(gen); };
    };
    Run(15, 5);
    ASSERT_EQ(mails.size(), 2);
    // The bars show an empty recipient, the title as subject, the HTML as body and no attachment.
    EXPECT_EQ(mails[1], QStringLiteral("|Obvestilo|<p>Spoštovani</p>|"));
}

TEST_F(ReportRunnerTest, PrintsTheListOnTheChosenPrinter)
{
    // Queued ahead of the run, where mode 2 opens the printer dialog; the pages then reach the
    // file set up by PreparePrinter and no viewer opens.
    dialogs.AnswerPrintDialog(1);
    Run(1, 2);
    EXPECT_TRUE(previewed.isEmpty());
    EXPECT_EQ(PdfPages(env.Path(QStringLiteral("printed.pdf"))).size(), 3);
}

TEST_F(ReportRunnerTest, PreviewCarriesTheWatermarkWhereTheReportAsksForIt)
{
    // Report 2 (DirectPrintUnavailable "3"): printing becomes a preview, with the picture on every page.
    dialogs.AnswerPrintDialog(1);
    // Mode 2 would normally print. For this report it ends in a preview that does not allow
    // printing, and printed output is not expected.
    Run(2, 2);
    ASSERT_EQ(previewed.size(), 1);
    EXPECT_EQ(previewPrintable, std::vector<bool>{false});
    for (int page = 0; page < 3; ++page)
        EXPECT_TRUE(PageShowsRed(previewed[0], page)) << page;
    // Stamping must keep the page's own text. value(1) gives an empty string if the second page is
    // missing, so the check fails without reading past the end.
    EXPECT_TRUE(PdfPages(previewed[0]).value(1).contains(QStringLiteral("Vsebina poročila")));

    // Print mode 6 opens the same report without it; report 1 needs none.
    for (const int report : {2, 1}) {
        previewed.clear();
        // Report 2 runs in mode 6 and report 1 in mode 1, two different ways to a page without the
        // picture.
        Run(report, report == 2 ? 6 : 1);
        ASSERT_EQ(previewed.size(), 1) << report;
        EXPECT_FALSE(PageShowsRed(previewed[0], 0)) << report;
    }

    // A file that cannot be stamped is not shown: the user is told why.
    const QString damaged = env.WriteFile(QStringLiteral("pokvarjen.pdf"), "%PDF-1.4 not really");
    // Swaps the built report for a file that begins like a PDF but cannot be read as one, so that
    // adding the watermark fails.
    build = [&](TkReportGenerator &g) {
        delete g.SingleReport;
        g.SingleReport = nullptr;
        g.FReportType = TkReportGenerator::rtFile;
        g.FGeneratedFileName = damaged;
    };
    previewed.clear();
    dialogs.AnswerMessageBox(IDOK);
    Run(2, 1);
    EXPECT_TRUE(previewed.isEmpty());
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Predogleda ni mogoče odpreti: vodnega žiga ni bilo mogoče dodati."));
}

TEST_F(ReportRunnerTest, PdfNamesComeFromTheTitle)
{
    const QString folder = dm->SessionTempFolder();
    // A slash or colon becomes a space, so "Seznam/partnerjev: 2024" gets two spaces before the
    // year. Dots stay, and "../../x" becomes the plain name ".. .. x" inside the session folder. A
    // title of dots alone or an empty one gives "Report".
    const struct
    {
        const char *title, *file;
    } names[] = {{"Seznam/partnerjev: 2024", "Seznam partnerjev  2024.pdf"}, {"..", "Report.pdf"}, {"", "Report.pdf"},
                 {"../../x", ".. .. x.pdf"}};
    for (const auto &n : names) {
        previewed.clear();
        title = QString::fromUtf8(n.title);
        Run(1, 1);
        ASSERT_EQ(previewed.size(), 1) << n.title;
        // The full path is compared, which proves that the title cannot lead out of the session
        // folder.
        EXPECT_EQ(previewed[0], folder + QString::fromUtf8(n.file)) << n.title;
    }

    // Files a viewer holds open cannot be deleted: the next free number is taken, and with all ten
    // names held nothing opens.
    title = QStringLiteral("Seznam");
    // Reports each deletion as failed, so the file of an earlier pass stays in place and its name
    // counts as taken.
    ReportRunnerSteps().RemoveFile = [](const QString &) { return false; };
    // Pass 0 gets "Seznam.pdf" and passes 1 to 9 get "Seznam_1.pdf" to "Seznam_9.pdf". That makes
    // ten names, so pass 10 finds none free.
    for (int held = 0; held <= 10; ++held) {
        previewed.clear();
        Run(1, 1);
        if (held == 10) {
            EXPECT_TRUE(previewed.isEmpty());
            break;
        }
        ASSERT_EQ(previewed.size(), 1) << held;
        EXPECT_EQ(QFileInfo(previewed[0]).fileName(),
                  held == 0 ? QStringLiteral("Seznam.pdf") : QStringLiteral("Seznam_%1.pdf").arg(held));
    }
}

TEST_F(ReportRunnerTest, CompositeMembersSharingAPrinterGiveEachPageOnce)
{
    build = [](TkReportGenerator &g) {
        // The report made by the fixture, with three pages, becomes the first member. SingleReport
        // is cleared so that the composite is the only result.
        TQuickRep *first = g.SingleReport;
        g.SingleReport = nullptr;
        TQuickRep *second = RunnerPagedReport(g.FOwner, 1, QStringLiteral("Drugi del"));
        g.MultiReportList = {first, second};
        g.MultiReport = new TQRCompositeReport(g.FOwner);
        // The first member is listed twice on purpose. The pointers are copied into the callback
        // because it runs after this hook has returned.
        g.MultiReport->OnAddReports = [first, second](TQRCompositeReport *c) { c->Reports = {first, first, second}; };
        g.FReportType = TkReportGenerator::rtComposite;
    };
    const QString file = Run(1, 4);
    const QStringList texts = PdfPages(file);
    // Three pages of the first member and one of the second make four; printing the repeated
    // member again would give seven.
    ASSERT_EQ(texts.size(), 4);
    // The second member's page comes last, so the order of the list is kept.
    EXPECT_TRUE(texts[3].contains(QStringLiteral("Drugi del")));
}

TEST_F(ReportRunnerTest, StepsBeforeTheGenerator)
{
    // Ids that are no report fall back to the screen's default report when a data set is printed.
    const struct
    {
        const char *what;
        int report;
        bool dmx, grouped;
        const char *language, *built;
    } fallbacks[] = {
            {"grouped rows", 99, true, true, "SVN", "DEFAULT_REPORT_SVN"},
            {"plain rows", 99, true, false, "SVN", "DEFAULT_REPORT_RV_SVN"},
            {"no language", 99, true, false, "", "DEFAULT_REPORT_RV"},
            {"not a data set", 99, false, false, "SVN", ""},
    };
    for (const auto &f : fallbacks) {
        built.clear();
        // Set again for each row, so the grouping of the first does not reach the others.
        groupBy = f.grouped ? QStringList{QStringLiteral("Kraj")} : QStringList{};
        Run(f.report, 1, f.dmx, QString::fromLatin1(f.language));
        EXPECT_EQ(built.join(QLatin1Char(',')), QString::fromLatin1(f.built)) << f.what;
    }
    groupBy.clear();

    // A label template runs only when printed, and then without the printer dialog.
    built.clear();
    Run(6, 1);
    EXPECT_TRUE(built.isEmpty());
    // No dialog answer is queued here, in keeping with the rule that a label opens no printer
    // dialog.
    Run(6, 2);
    EXPECT_EQ(built, QStringList{QStringLiteral("ETIKETA")});

    // Copies that are no positive number are one.
    for (const int report : {7, 8, 9}) {
        // The answer -1 cancels the dialog, which is enough to read the number of copies offered
        // without building or printing.
        dialogs.AnswerPrintDialog(-1);
        built.clear();
        Run(report, 2);
        EXPECT_EQ(dialogs.Last().Kind, TDialogKind::PrintDialog);
        // The three reports hold "0", "-1" and "x", and the dialog offers one copy for each.
        EXPECT_EQ(dialogs.Last().Copies, 1) << report;
        EXPECT_TRUE(built.isEmpty()) << "a cancelled printer dialog ends the run silently";
    }

    // Ignoring the report's direct-print setting prints.
    dialogs.AnswerPrintDialog(1);
    previewed.clear();
    Run(2, 2, false, QStringLiteral("SVN"), true);
    EXPECT_TRUE(previewed.isEmpty());
    EXPECT_EQ(PdfPages(env.Path(QStringLiteral("printed.pdf"))).size(), 3);

    // A payment slip without its font: the user is told, the run goes on.
    built.clear();
    dialogs.AnswerMessageBox(IDOK);
    Run(10, 1);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("OCR font (OCR-A BT) is not installed."));
    // The message is a warning only, so the report is still built.
    EXPECT_EQ(built, QStringList{QStringLiteral("UPN")});
    fonts << QStringLiteral("OCR-A BT");
    // With the font present, the number of dialogs must stay the same over the second run.
    const size_t shown = dialogs.Shown().size();
    Run(10, 1);
    EXPECT_EQ(dialogs.Shown().size(), shown);

    // Large-table reports are made only by the PDF viewer.
    built.clear();
    dialogs.AnswerMessageBox(IDOK);
    Run(11, 1);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("This type of report is not supported on client."));
    // The refusal comes before the builder is called, so no report is made and thrown away.
    EXPECT_TRUE(built.isEmpty());
}

TEST_F(ReportRunnerTest, TheServersPrintRequestsRunTheRunner)
{
    // The installed runner is shared by the whole program, so the test puts the former one back.
    // The guard does this even when an ASSERT leaves the test early, and the copy is declared
    // first so that it is still there when the guard runs.
    const TReportRunner before = ReportRunner();
    const auto restore = qScopeGuard([&before] { ReportRunner() = before; });
    // Starts from an empty runner, so the calls below can work only through what
    // InstallReportRunner sets.
    ReportRunner() = TReportRunner();
    InstallReportRunner();
    QString sections, rvxmlFile;
    // The hook notes what the generator was given, to prove that both request fields pass through
    // the installed runner unchanged.
    build = [&](TkReportGenerator &g) {
        sections = g.DisabledPrintSections;
        rvxmlFile = g.RVXMLFileName;
    };
    // A document printed on the printer the server's request names: no printer dialog.
    TRunReportRequest r;
    r.ksViewId = 5;
    r.ksReportId = 1;
    r.PrintMode = 2;
    r.PrinterIndex = 1;
    r.Language = QStringLiteral("SVN");
    r.RVXMLFileName = env.Path(QStringLiteral("racun.xml"));
    r.DisabledPrintSections = QStringLiteral("Header=1;Footer=1");
    // Printing leaves no file for the caller, hence the empty name.
    EXPECT_EQ(ReportRunner().RunReport(r), QString());
    EXPECT_EQ(sections, r.DisabledPrintSections);
    EXPECT_EQ(rvxmlFile, r.RVXMLFileName);
    EXPECT_EQ(PdfPages(env.Path(QStringLiteral("printed.pdf"))).size(), 3);
    // A report by its id for a produced file gives the file's name.
    r.PrintMode = 4;
    // The same request is used again with only the mode changed, so the difference in the result
    // comes from mode 4.
    const QString file = ReportRunner().RunReportById(r);
    EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("Seznam partnerjev.pdf"));
    EXPECT_EQ(PdfPages(file).size(), 3);
}

TEST_F(ReportRunnerTest, FiltersReachTheGeneratorAsTexts)
{
    PCustomFilterInfo kraj;
    kraj.FieldName = QStringLiteral("Kraj");
    // Two values in one text, parted by a semicolon; the generator is expected to get each as an
    // entry of its own.
    kraj.ExecutedDisplayText = QStringLiteral("Kranj;Celje");
    kraj.FilterValueType = 1;
    // The list takes the address of a local, which is enough because the run ends within this
    // test.
    filters << &kraj;
    // Without "filter:[" in its summary the report asks the server nothing (this data module has none).
    Run(1, 1, true);
    // Guards the access to the first entry below. That entry is checked by its start alone, while
    // the comparison of the rest also fixes the total at three.
    ASSERT_GE(filterTexts.size(), 3);
    EXPECT_TRUE(filterTexts[0].startsWith(QStringLiteral("Kraj=")));
    EXPECT_EQ(filterTexts.mid(1), (QStringList{QStringLiteral("Kraj[0]=Kranj"), QStringLiteral("Kraj[1]=Celje")}));
}

} // namespace
