// Printing, copying and documents of grid rows against the stand-in server: print requests in packets of
// "PRNPackQty" with one printer dialog, a report the server prints (153), the partners' list printed to a
// PDF printer, copy through request 38, special paste (129), a cut record moved in the item groups' tree
// and a document of an invoice placed in the temporary folder.
#include "Client/controls/kPDFViewer.h"
#include "Client/grid/GridDocuments.h"
#include "Client/grid/GridPrintHost.h"
#include "Client/helpers/kWizardLaunchers.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/kServerPrinting.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/DialogService.h"
#include "tests/Client/grid/GridStandIn.h"

#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrinter>
#include <QScopeGuard>

#include "Platform/office/OoxmlCustomProperties.h"
#include "Platform/ui/Screen.h"

#include <zip.h>

namespace {

constexpr int kPrintPartnersScreen = 11;
constexpr int kPrintInvoicesScreen = 13;
constexpr int kPrintItemGroupsScreen = 21;

// Swaps the report runner for a recorder, so a report the client would run leaves one TRun in runs
// and prints nothing. A test then compares three sources: what the client ran (runs), what the
// server received (ReceivedCount, LastPrint) and what the user was asked (dialogs). Answers to
// dialogs are queued before the call that shows them.
class PrintingStandIn : public GridStandInTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes up first and is taken down last. The hooks set here capture this,
        // so TearDown drops them while the fixture still exists.
        GridStandInTest::SetUp();
        ReportRunner().RunReportById = [this](const TRunReportRequest &r) {
            // Only the number of keys is kept, which is enough to check how a selection was split.
            // The empty string returned stands for no produced file; tests that need a file put in
            // a runner of their own.
            runs.push_back({r.ksReportId, r.PrintMode, r.Copies, int(r.PrintProcessor.Print_Id().Count())});
            return QString();
        };
    }
    void TearDown() override
    {
        // ReportRunner() and GridDocumentHooks() return references to objects that outlive the
        // test. Without this reset, the next test would call lambdas whose captured variables are
        // gone.
        ReportRunner() = TReportRunner();
        GridDocumentHooks() = TGridDocumentHooks();
        GridStandInTest::TearDown();
    }
    TGridFrame *Partners()
    {
        TGlavni *g = OpenScreen(kPrintPartnersScreen);
        TGridFrame *f = g->MasterFrame;
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // A failed load is reported with the text of the error label, and the caller still gets
        // the frame.
        EXPECT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded) << f->ErrorLabel->text().toStdString();
        return f;
    }
    // Changes the value in the client's own ksVariableCDS; nothing is sent from here. The code
    // must already have a row. A failed ASSERT leaves only this helper, not the test that called
    // it.
    void SetVariable(const char *code, const char *value)
    {
        TClientDataSet *v = dm->ksVariableCDS.get();
        ASSERT_TRUE(v->Locate(QStringLiteral("Code"), Variant(QString::fromLatin1(code)), {}));
        v->Edit();
        v->FieldByName(QStringLiteral("FValue"))->SetAsString(QString::fromLatin1(value));
        v->Post();
    }
    // Selects the first n rows by joining their keys with semicolons, so keys 1, 2 and 3 become
    // "1;2;3". With fewer than n rows it selects what there is and reports nothing, so a test that
    // counts keys depends on the demo data having enough rows.
    static void SelectFirst(TGridFrame *f, int n)
    {
        QStringList keys;
        TClientDataSet rows;
        // The walk runs on a clone with a cursor of its own, so the frame's current row stays
        // where the test left it.
        rows.CloneCursor(f->ClientDataSet.get(), false, false);
        for (rows.First(); !rows.Eof() && keys.size() < n; rows.Next())
            keys << rows.FieldByName(f->PrimaryIndexFields)->AsString();
        f->SetSelectedRows(keys.join(QLatin1Char(';')), f->PrimaryIndexFields);
    }
    // Reads one column of the newest print request the server stored, so a test checks what
    // arrived and not what the client meant to send. The column name goes straight into the SQL
    // text and must be a literal. No row at all gives an empty string, the same as an empty
    // column.
    QString LastPrint(const char *column)
    {
        // The lock covers the read of the server's database. The statement is declared after the
        // guard and is therefore destroyed before the lock is released.
        std::lock_guard guard(server->Lock());
        TStatement st(server->Db(), QStringLiteral("SELECT %1 FROM dv_print_request ORDER BY id DESC LIMIT 1")
                                            .arg(QString::fromLatin1(column))
                                            .toUtf8());
        return st.Step() ? st.Text(0) : QString();
    }
    // Counts over the whole list of shown dialogs, so tests take the number before a print and
    // compare the difference.
    int PrintDialogs() const
    {
        int n = 0;
        for (const TShownDialog &d : dialogs.Shown())
            n += d.Kind == TDialogKind::PrintDialog ? 1 : 0;
        return n;
    }
    // Joins the text of the pages, with a line break after each one. The result of load is not
    // looked at: a file that cannot be read has no pages and gives an empty text, on which the
    // callers' contains checks then fail.
    static QString PdfText(const QString &file)
    {
        QPdfDocument pdf;
        pdf.load(file);
        QString text;
        for (int page = 0; page < pdf.pageCount(); ++page)
            text += pdf.getAllText(page).text() + QLatin1Char('\n');
        return text;
    }

    struct TRun
    {
        // Keys is the count of Print_Id entries in the request, that is, the size of the packet.
        int ksReportId, PrintMode, Copies, Keys;
    };
    std::vector<TRun> runs;
};

// With a packet size of 10, 25 selected rows leave as 10, 10 and 5, and exactly 10 rows make one
// packet with no empty one after it. An empty PRNPackQty means no splitting, so 3 rows go
// together. The split is checked twice: by the number of requests 34 and by the keys of each run.
TEST_F(PrintingStandIn, PacketsOfPRNPackQtyWithOnePrinterDialog)
{
    TGridFrame *f = Partners();
    // A fixed list with one name keeps the test independent of the printers installed on the
    // machine.
    dm->PrinterNames = [] { return QStringList{QStringLiteral("PDF")}; };
    struct Case
    {
        const char *pack;
        int selected;
        std::vector<int> packets;
    };
    const Case cases[] = {{"10", 25, {10, 10, 5}}, {"10", 10, {10}}, {"", 3, {3}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pack) + " of " + std::to_string(c.selected));
        // The three cases share one fixture, so the runs of the case before would otherwise be
        // added to this one's packets.
        runs.clear();
        SetVariable("PRNPackQty", c.pack);
        SelectFirst(f, c.selected);
        // Both counters only grow during the test; the starting values make the checks below
        // differences for this case alone.
        const int sent = ReceivedCount(34), asked = PrintDialogs();
        // One answer is queued even where three packets follow: the choice made in the dialog has
        // to serve the whole print.
        dialogs.AnswerPrintDialog(0, 1, -1);
        QString file;
        f->PrintReportForSelectedRows(2, 2, 3, dm->Language, file, QString(), QString(), -1);
        EXPECT_EQ(ReceivedCount(34) - sent, int(c.packets.size()));
        EXPECT_EQ(PrintDialogs() - asked, 1);
        std::vector<int> keys;
        for (const TRun &r : runs)
            keys.push_back(r.Keys);
        EXPECT_EQ(keys, c.packets);
        // The print fills the shared WorkRequest with its report, keys and filters. They must be
        // gone afterwards, with the ids back at -1, or the next request would carry them along.
        const TXMLBody body = dm->WorkRequest.Body();
        EXPECT_EQ(body.PrintProcessor().ChildValue("ksReportId"), QStringLiteral("-1"));
        EXPECT_EQ(body.PrintProcessor().Print_Id().Count(), 0);
        EXPECT_EQ(body.ChildValue("Original_ksProgTreeId"), QStringLiteral("-1"));
        EXPECT_EQ(body.FilterValues().Count(), 0);
    }
}

// Runs the same report, 37, twice. With 2, 2 as the first arguments it leaves as request 153 in
// print mode 7 and the client runs nothing; with 1, 1 it leaves as an ordinary request 34 in mode
// 1, which the client runs itself.
TEST_F(PrintingStandIn, AReportTheServerPrintsGoesAs153AndPreviewsAs34)
{
    TGridFrame *f = Partners();
    dm->PrinterNames = [] { return QStringList{QStringLiteral("PDF")}; };
    SelectFirst(f, 1);
    // Printing prepared by the server asks for no printer; its message says where it prints.
    const int asked = PrintDialogs();
    // This answer is for the server's message. No print dialog answer is queued, in line with the
    // count of print dialogs staying the same below.
    dialogs.AnswerMessageBox(IDOK);
    QString file;
    f->PrintReportForSelectedRows(2, 2, 37, dm->Language, file, QString(), QString(), -1);
    EXPECT_EQ(LastPrint("request_type"), QStringLiteral("153"));
    EXPECT_EQ(LastPrint("print_mode"), QStringLiteral("7"));
    EXPECT_TRUE(runs.empty()) << "the client runs no report";
    EXPECT_EQ(PrintDialogs(), asked);
    f->PrintReportForSelectedRows(1, 1, 37, dm->Language, file, QString(), QString(), -1);
    EXPECT_EQ(LastPrint("request_type"), QStringLiteral("34"));
    EXPECT_EQ(LastPrint("print_mode"), QStringLiteral("1"));
    // The first print left runs empty, so this single entry can only come from the second one. The
    // size is asserted before the index is used.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Copies, 1);
}

// Sends the list through the real printing path into a PDF file and reads the text back, then
// compares it with the title and filter description the main window remembered.
TEST_F(PrintingStandIn, ThePartnersListGoesToThePrinterWithTitleFilterAndRows)
{
    TGridFrame *f = Partners();
    Filter(f, "Kraj")->SetValue(QStringLiteral("Kranj"));
    // The filter counts only after a refresh. Printing without it would put the filter's
    // description above rows that do not match it.
    f->DoRefreshDataSet(false, true);
    ASSERT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded);
    const QString first = f->ClientDataSet->FieldByName(QStringLiteral("Naziv"))->AsString();
    dm->PrinterNames = [] { return QStringList{QStringLiteral("PDF")}; };
    const QString pdf = env.Path(QStringLiteral("partners.pdf"));
    // Turns the chosen printer into a PDF writer just before the job starts. The path is captured
    // by reference, so the string has to live until the print is over.
    dm->PreparePrinter = [&pdf](QPrinter &printer, const QString &) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    };
    dialogs.AnswerPrintDialog(0, 1, -1);
    f->RunGridReport(2, false, -2);
    const QString text = PdfText(pdf);
    auto *g = dynamic_cast<TGlavni *>(f->Owner);
    ASSERT_NE(g, nullptr);
    // Checked before the search in the text, because contains is true for an empty string and
    // would hide a missing title.
    EXPECT_FALSE(g->LastPrintTitle.isEmpty());
    EXPECT_TRUE(text.contains(g->LastPrintTitle)) << text.toStdString();
    const PFilterInfo *kraj = Filter(f, "Kraj");
    // Joining both values into one string checks the visibility and the caption in a single
    // comparison and shows both when it fails.
    EXPECT_EQ(kraj->Visible.toStdString() + "|" + kraj->Caption.toStdString(), "1|Kraj");
    // The town filter is a range from its value: "Kraj: od Kranj".
    const QString described = g->LastPrintFilterDescription;
    EXPECT_TRUE(described.startsWith(QStringLiteral("Kraj: ")) && described.contains(QStringLiteral("Kranj"))) << described.toStdString();
    EXPECT_TRUE(text.contains(described)) << text.toStdString();
    EXPECT_TRUE(text.contains(first)) << text.toStdString();
    // A flag left up here would block the prints that follow, as
    // ASecondPrintWhilePrintingDoesNothing shows.
    EXPECT_FALSE(dm->Printing);
}

// A PDF printed from the viewer is a job named after the document's title, "Print" when it has none.
TEST_F(PrintingStandIn, APdfPrintedFromTheViewerIsAJobNamedAfterItsTitle)
{
    ASSERT_NE(Partners(), nullptr);
    dm->PrinterNames = [] { return QStringList{QStringLiteral("PDF")}; };
    const QString out = env.Path(QStringLiteral("job.pdf"));
    dm->PreparePrinter = [&out](QPrinter &printer, const QString &) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
    };
    for (const char *title : {"Ponudba 7", ""}) {
        QByteArray pdf;
        {
            // The inner block matters: painter, writer and buffer are destroyed at its end, in
            // that order, and only then do the bytes in pdf make a complete document that the
            // viewer can load.
            QBuffer buffer(&pdf);
            buffer.open(QIODevice::WriteOnly);
            QPdfWriter writer(&buffer);
            writer.setTitle(QString::fromUtf8(title));
            QPainter painter(&writer);
            painter.drawText(200, 200, QStringLiteral("Vsebina"));
        }
        TkPDFViewer viewer;
        viewer.LoadPDFBytes(pdf, true);
        ASSERT_EQ(viewer.PageCount(), 1) << title;
        // Removes the output of the round before. Without this, a second print that wrote nothing
        // would be judged by the first round's file.
        QFile::remove(out);
        dialogs.AnswerPrintDialog(0, 1, -1);
        viewer.PrintPDF(-1, false);
        QPdfDocument job;
        ASSERT_EQ(job.load(out), QPdfDocument::Error::None) << title;
        // "Ponudba 7" must come back unchanged as the title of the job, and the empty title must
        // come back as "Print".
        EXPECT_EQ(job.metaData(QPdfDocument::MetaDataField::Title).toString(),
                  *title ? QString::fromUtf8(title) : QStringLiteral("Print"));
    }
}

TEST_F(PrintingStandIn, AFilterStandingForTheUsersPreferenceIsDescribedByThePreference)
{
    TGridFrame *f = Partners();
    // The preference has the same name as the filter, Kraj. The placeholder set as the filter's
    // value is to be looked up there, so the description should read Ljubljana.
    dm->UserPreferences.SetValue(QStringLiteral("Kraj"), QStringLiteral("Ljubljana"));
    Filter(f, "Kraj")->SetValue(QStringLiteral("§USERPREFERENCE§"));
    QString file;
    f->PrintGridReport(2, 4, -2, file, QString());
    auto *g = dynamic_cast<TGlavni *>(f->Owner);
    ASSERT_NE(g, nullptr);
    const QString described = g->LastPrintFilterDescription;
    EXPECT_TRUE(described.startsWith(QStringLiteral("Kraj: ")) && described.contains(QStringLiteral("Ljubljana")))
            << described.toStdString();
    // 0x00A7 is the section sign that encloses the placeholder; finding none proves that no part
    // of it reached the printed description.
    EXPECT_FALSE(described.contains(QChar(0x00A7))) << described.toStdString();
}

TEST_F(PrintingStandIn, ASecondPrintWhilePrintingDoesNothing)
{
    TGridFrame *f = Partners();
    // The flag is set by hand to imitate a print in progress. The same call with the same
    // arguments is then repeated with the flag down and does produce a file, so the flag alone
    // explains the empty name.
    dm->Printing = true;
    QString file;
    f->PrintGridReport(2, 4, -2, file, QString());
    EXPECT_TRUE(file.isEmpty());
    dm->Printing = false;
    f->PrintGridReport(2, 4, -2, file, QString());
    EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
}

TEST_F(PrintingStandIn, CopyOnAScreenAsksTheServerAndSpecialPasteMakesTheCopies)
{
    TGridFrame *f = Partners();
    // With no row selected, copying takes the current row. Its key is read before the click and
    // looked for in the clipboard text afterwards.
    f->Grid->SelectedRows().Clear();
    const QString key = f->ClientDataSet->FieldByName(f->PrimaryIndexFields)->AsString();
    const int copies = ReceivedCount(38);
    f->CopyPupClick(f->MenuItem(QStringLiteral("CopyPup")));
    EXPECT_EQ(ReceivedCount(38), copies + 1);
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(text.contains(QStringLiteral("<ID>") + key + QStringLiteral("</ID>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<CompleteData>")));

    // Two partners, two copies each: four new partners.
    SelectFirst(f, 2);
    f->CopyPupClick(f->MenuItem(QStringLiteral("CopyPup")));
    const int before = Count("SELECT COUNT(*) FROM partner");
    // Answers the question for the number of copies with 2, and true accepts it. Two selected
    // partners times two copies give the 4 in the question and the four new rows in the table.
    dm->InputValueWizard = [](const QString &, const QString &, const QString &, int, QString &value) {
        value = QStringLiteral("2");
        return true;
    };
    // The demo's partners are view 1, which pastes only in the tree-editing mode.
    dm->ClientMode = 1;
    dialogs.AnswerMessageBox(IDOK);
    f->PastePupClick(f->MenuItem(QStringLiteral("PasteSpecialPup")));
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Ali res želite samodejno prilepiti nove objekte (4)?"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM partner"), before + 4);
    // The pasted objects must not stay in the shared request, where they would go out again with
    // the next one.
    EXPECT_EQ(dm->WorkRequest.Body().ObjectList().Objects().Count(), 0);

    // Three partners, four copies each: the question counts twelve; No pastes nothing.
    SelectFirst(f, 3);
    f->CopyPupClick(f->MenuItem(QStringLiteral("CopyPup")));
    dm->InputValueWizard = [](const QString &, const QString &, const QString &, int, QString &value) {
        value = QStringLiteral("4");
        return true;
    };
    // Taken after the first paste, so an unchanged count shows that the refused question stopped
    // the work before anything was sent. The partner count is still compared with before + 4: the
    // four from the first paste and nothing more.
    const int specialPastes = ReceivedCount(129);
    dialogs.AnswerMessageBox(IDCANCEL);
    f->PastePupClick(f->MenuItem(QStringLiteral("PasteSpecialPup")));
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Ali res želite samodejno prilepiti nove objekte (12)?"));
    EXPECT_EQ(ReceivedCount(129), specialPastes);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM partner"), before + 4);
}

// Cuts group 3, goes to group 1 and pastes twice, first refusing and then agreeing. The refusal
// must leave the tree and the clipboard as they were, because the second paste relies on the same
// cut.
TEST_F(PrintingStandIn, ACutGroupMovesUnderTheCurrentRowsParentOnYes)
{
    TGlavni *g = OpenScreen(kPrintItemGroupsScreen);
    TGridFrame *f = g->MasterFrame;
    ASSERT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded);
    TClientDataSet *ds = f->ClientDataSet.get();
    ASSERT_TRUE(ds->Locate(QStringLiteral("SkupinaId"), Variant(3), {}));
    f->Grid->SelectedRows().Clear();
    f->CopyPupClick(f->MenuItem(QStringLiteral("CutPup")));
    ASSERT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("<ListType>1</ListType>")));
    // The destination depends on the current row, so the cursor has to leave the cut group before
    // the paste.
    ASSERT_TRUE(ds->Locate(QStringLiteral("SkupinaId"), Variant(1), {}));
    QString caption;
    // The expected parent is asked from the frame before the paste, while the cursor stands on
    // group 1. The test thus follows the frame's own rule and holds no fixed id.
    const int parent = f->GetParentNode(true, caption, false);
    // COALESCE turns a null parent into -1, so a group at the top of the tree can also be compared
    // as a number.
    const QString parentBefore = QString::number(Count("SELECT COALESCE(parent_id, -1) FROM item_group WHERE id = 3"));
    dialogs.AnswerMessageBox(IDNO);
    f->PastePupClick(f->MenuItem(QStringLiteral("PastePup")));
    EXPECT_EQ(QString::number(Count("SELECT COALESCE(parent_id, -1) FROM item_group WHERE id = 3")), parentBefore);
    EXPECT_FALSE(QGuiApplication::clipboard()->text().isEmpty());
    dialogs.AnswerMessageBox(IDYES);
    f->PastePupClick(f->MenuItem(QStringLiteral("PastePup")));
    EXPECT_EQ(Count("SELECT COALESCE(parent_id, -1) FROM item_group WHERE id = 3"), parent);
    // The moved group comes last among its new siblings, in a place of its own.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM item_group a JOIN item_group b ON b.id <> a.id AND b.parent_id IS a.parent_id "
                    "AND b.ord = a.ord WHERE a.id = 3"),
              0);
    // The highest ord among the siblings, together with the check above that no sibling shares it,
    // means the group stands alone in last place.
    EXPECT_EQ(Count("SELECT ord FROM item_group WHERE id = 3"),
              Count("SELECT MAX(ord) FROM item_group WHERE parent_id IS (SELECT parent_id FROM item_group WHERE id = 3)"));
    // A finished move empties the clipboard, so the same cut cannot be pasted a second time.
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    EXPECT_TRUE(f->GetRequest().Body().ObjectList().Objects().Count() == 0);
}

TEST_F(PrintingStandIn, AnInvoicesDocumentIsUploadedAndPlacedInTheTemporaryFolder)
{
    TGlavni *g = OpenScreen(kPrintInvoicesScreen);
    TGridFrame *f = g->MasterFrame;
    ASSERT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded);
    const QString produced = env.Path(QStringLiteral("racun.pdf"));
    // Takes the place of the recorder from SetUp, so runs stays empty here. It writes a small file
    // and returns its path, which is how the client learns what to upload.
    ReportRunner().RunReportById = [&produced](const TRunReportRequest &) {
        QFile out(produced);
        out.open(QIODevice::WriteOnly);
        out.write("%PDF-1.4 racun");
        return produced;
    };
    QStringList opened;
    dm->ShellOpenStep = [&opened](const QString &file, const QString &) {
        opened << file;
        return 0;
    };
    const int uploads = ReceivedCount(151);
    f->GenerateRowDocument(3, 1, dm->Language, QString(), -1, QString(), QString());
    EXPECT_EQ(ReceivedCount(151), uploads + 1);
    ASSERT_EQ(opened.size(), 1);
    // The runner wrote "racun.pdf" and the opened path ends in "Racun.pdf", under a dv folder:
    // what opens is the placed document, not the produced file.
    EXPECT_TRUE(opened.first().endsWith(QStringLiteral("/Racun.pdf"))) << opened.first().toStdString();
    EXPECT_TRUE(opened.first().contains(QStringLiteral("/dv/"))) << opened.first().toStdString();
    EXPECT_FALSE(QFileInfo(opened.first()).permissions() & QFileDevice::WriteOwner) << "a temporary document is read-only";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM dv_document_upload WHERE file_name = 'racun.pdf'"), 1);
    // A second generation while the first file is held lands at "(0)".
    f->GenerateRowDocument(3, 1, dm->Language, QString(), -1, QString(), QString());
    ASSERT_EQ(opened.size(), 2);
    // Both names are accepted, because the first one can be used again where the earlier file
    // could be replaced.
    EXPECT_TRUE(opened.last().endsWith(QStringLiteral("/Racun.pdf")) || opened.last().endsWith(QStringLiteral("/Racun(0).pdf")))
            << opened.last().toStdString();

    // Attaching sends 120 only.
    const int attach = ReceivedCount(120), generated = ReceivedCount(151);
    // The first argument decides the route: 3 above uploaded the document with 151 and opened it,
    // while 4 attaches it with 120 and leaves the count of 151 alone.
    f->GenerateRowDocument(4, 1, dm->Language, QString(), -1, QString(), QString());
    EXPECT_EQ(ReceivedCount(120), attach + 1);
    EXPECT_EQ(ReceivedCount(151), generated);
}

// A report of type "8" whose description the server keeps beside it ("DirectPrintUnavailable" 4): both files
// go up, and the description, placed as ".xml", opens in the rich-text editor.
TEST_F(PrintingStandIn, AReportWithItsDescriptionUploadsBothAndOpensTheDescription)
{
    TGlavni *g = OpenScreen(kPrintInvoicesScreen);
    TGridFrame *f = g->MasterFrame;
    ASSERT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded);
    const QString produced = env.Path(QStringLiteral("opis.pdf"));
    ReportRunner().RunReportById = [&produced](const TRunReportRequest &) {
        // Writes the report and its description side by side. The second name is the first without
        // its last four characters plus ".xml", so "opis.pdf" gives "opis.xml".
        for (const auto &[file, bytes] : {std::pair{produced, QByteArray("%PDF-1.4 opis")},
                                          std::pair{produced.left(produced.size() - 4) + QStringLiteral(".xml"),
                                                    QByteArray("<rvxml/>")}}) {
            QFile out(file);
            out.open(QIODevice::WriteOnly);
            out.write(bytes);
        }
        return produced;
    };
    QStringList edited, opened;
    dm->OpenRVEditorStep = [&edited](const QString &file, int, bool, QObject *) { edited << file; };
    dm->ShellOpenStep = [&opened](const QString &file, const QString &) {
        opened << file;
        return 0;
    };
    // Clears the editor hook on every way out, including a failed ASSERT, which returns early. The
    // guard is declared after edited and therefore runs before that list is destroyed.
    const auto back = qScopeGuard([this] { dm->OpenRVEditorStep = nullptr; });
    f->GenerateRowDocument(3, 38, dm->Language, QString(), -1, QString(), QString());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM dv_document_upload WHERE file_name = 'opis.pdf'"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM dv_document_upload WHERE file_name = 'opis.xml'"), 1);
    // The report itself is only uploaded; the shell must not open it next to the editor.
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(edited.size(), 1);
    EXPECT_TRUE(edited.first().endsWith(QStringLiteral(".xml"))) << edited.first().toStdString();
    EXPECT_TRUE(QFileInfo::exists(edited.first()));
}

// Builds the smallest package the test needs: content types, an empty list of relationships and a
// bare document part. It holds no custom properties, so the ones read later were added while the
// document was being placed.
void MakeDocx(const QString &file)
{
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_TRUE(z);
    // The three contents are static because zip_source_buffer keeps only a pointer to them, and
    // libzip reads the bytes as late as zip_close.
    static const QByteArray types = "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                    "content-types\"><Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
    static const QByteArray rels = "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
                                   "2006/relationships\"></Relationships>";
    static const QByteArray body = "<?xml version=\"1.0\"?><document/>";
    for (const auto &[name, content] : {std::pair{"[Content_Types].xml", &types}, std::pair{"_rels/.rels", &rels},
                                        std::pair{"word/document.xml", &body}})
        zip_file_add(z, name, zip_source_buffer(z, content->constData(), zip_uint64_t(content->size()), 0), ZIP_FL_ENC_UTF_8);
    // The archive is written to disk here, so this result tells whether the file exists at all.
    ASSERT_EQ(zip_close(z), 0);
}

TEST_F(PrintingStandIn, ACheckedOutWordDocumentWithTheAddinStaysLocalUnderAPlainName)
{
    // The server names the file "../../x.docx": only "x.docx" is taken, in the documents folder.
    Sql("INSERT OR REPLACE INTO dv_document_switch (ksReportId, file_name, checked_out, temporary) "
        "VALUES (1, '../../x.docx', 1, 0)");
    TGlavni *g = OpenScreen(kPrintInvoicesScreen);
    TGridFrame *f = g->MasterFrame;
    ASSERT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded);
    const QString produced = env.Path(QStringLiteral("racun.docx"));
    ReportRunner().RunReportById = [&produced](const TRunReportRequest &) {
        MakeDocx(produced);
        return produced;
    };
    // Reports the add-in as present for ".docx" only. That is what keeps the checked-out document
    // on the client, so the upload count below must not change.
    GridDocumentHooks().AddinLoaded = [](const QString &ext) { return ext == QLatin1String(".docx"); };
    QStringList opened;
    dm->ShellOpenStep = [&opened](const QString &file, const QString &) {
        opened << file;
        return 0;
    };
    const int uploaded = Count("SELECT COUNT(*) FROM dv_document_upload");
    f->GenerateRowDocument(3, 1, dm->Language, QString(), -1, QString(), QString());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM dv_document_upload"), uploaded) << "the add-in keeps it: nothing uploaded";
    ASSERT_EQ(opened.size(), 1);
    const QString target = opened.first();
    EXPECT_EQ(QFileInfo(target).fileName(), QStringLiteral("x.docx"));
    // Had the server's "../../" been followed, the file would lie outside this folder. The prefix
    // check and the plain file name together rule that out.
    EXPECT_TRUE(target.startsWith(dm->ParsePathConsts(QStringLiteral("%MYDOCSPATH%dv/")))) << target.toStdString();
    const TOoxmlProperties props = ReadOoxmlCustomProperties(target);
    QStringList names;
    QString checkedOut;
    for (const auto &[name, value] : props) {
        names << name;
        if (name == QLatin1String("CheckedOut"))
            checkedOut = value;
    }
    // Comparing the joined names fixes their order and number too, not just their presence.
    EXPECT_EQ(names.join(QLatin1Char(',')), QStringLiteral("ComputerName,DocumentChanged,kdsDocumentVersionId,DatabaseName,"
                                                           "CheckedOut,ConnectionType,ConnectionAddress,ApplicationName"));
    EXPECT_EQ(checkedOut, QStringLiteral("true"));
}

TEST_F(PrintingStandIn, AForeignRecordComesByItsViewAndPositionOrNotAtAll)
{
    TGridFrame *f = Partners();
    const int key = f->ClientDataSet->FieldByName(f->PrimaryIndexFields)->AsInteger();
    // Starts from a known cursor, so the two later checks show whether GetForeignData put it back,
    // once after a success and once after a refusal.
    SetScreenCursor(crDefault);
    std::unique_ptr<TClientDataSet> record = dm->GetForeignData(f->Current_ksViewId, key, f);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->RecordCount(), 1);
    EXPECT_EQ(record->FieldByName(f->PrimaryIndexFields)->AsInteger(), key);
    EXPECT_EQ(ScreenCursor(), crDefault);
    dialogs.AnswerMessageBox(IDOK); // the server's refusal
    // A key without a record gives a null pointer and not an empty data set, so callers have to
    // test the pointer before they use the record.
    EXPECT_FALSE(dm->GetForeignData(f->Current_ksViewId, 999999, f));
    EXPECT_EQ(ScreenCursor(), crDefault);
}

} // namespace
