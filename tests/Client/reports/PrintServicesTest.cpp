// The data module's print services: the remembered printer, printing stored files of mixed kinds, path
// tokens, reconcile errors and the handlers of banded reports.
#include "tests/Client/session/DocumentReplies.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/report/QRCompositeReport.h"
#include "Platform/report/QRDBText.h"
#include "Platform/report/QRExpr.h"
#include "Platform/report/QRSubDetail.h"
#include "Platform/report/QRSysData.h"
#include "Platform/report/QuickRep.h"
#include "Platform/rtl/Exception.h"

#include <QDir>
#include <QFile>
#include <QPrinter>

namespace {

// Sets the data module up so that its print services run without a server: a small path expander
// and a recorder take the place of two of its steps, and the variables table starts without rows.
// The tests then compare what the module returns with the recorded calls, the job files and the
// dialogs shown.
class PrintServices : public DocumentRepliesTest
{
protected:
    PrintServices()
    {
        // The computer's name is the tail of the key under which a report's printer is remembered:
        // report 42 on this machine gives "ksReport_42_PC1".
        dm->ComputerName = QStringLiteral("PC1");
        FillTable(dm->ksVariableCDS.get(),
                  QStringLiteral("Code:s;ValidSince:d;ValidThru:d;ksSfkId:i;FValue:s;DateValue:d;ImageValue:s"), {});
        // The library's own expansion, as the library does it for what it knows.
        dm->LibraryParsePath = [](const QString &path) {
            QString p = path;
            return p.replace(QStringLiteral("%KNOWN%"), QStringLiteral("/known"));
        };
        // Joins the five arguments into one line that a test can compare whole. The path is cut to
        // its file name, as the folder differs from run to run.
        dm->PrintStoredDocumentStep = [this](int purpose, int version, const QString &file, int mode, int printer) {
            stored << QStringLiteral("%1 %2 %3 %4 %5").arg(purpose).arg(version).arg(QFileInfo(file).fileName()).arg(mode).arg(printer);
            return QString();
        };
        // The slash at the end matters: File puts the folder and the name together without adding
        // one.
        folder = env.Path(QStringLiteral("files/"));
        QDir().mkpath(folder);
    }
    // A failed ASSERT in here leaves this helper only; the test is marked as failed but runs on.
    // The file is closed when f goes out of scope, so its bytes are on disk before anything prints
    // it.
    void File(const QString &name, const QByteArray &bytes)
    {
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The pages of each job, in order (pages go to the printer as pictures).
    QString JobPages() const
    {
        // Three jobs of two, one and one pages give "2,1,1", so one comparison covers the number
        // of jobs, their order and their lengths.
        QStringList pages;
        for (const QString &job : jobs)
            pages << QString::number(PdfPageCount(job));
        return pages.join(QLatin1Char(','));
    }
    // The values follow the column list by position: both validity dates are left empty, ksSfkId
    // is 1 and the text goes to FValue. A change of the columns here has to be made in the
    // constructor as well.
    void SetVariable(const QString &code, const QString &value)
    {
        FillTable(dm->ksVariableCDS.get(),
                  QStringLiteral("Code:s;ValidSince:d;ValidThru:d;ksSfkId:i;FValue:s;DateValue:d;ImageValue:s"),
                  {{code, Variant(), Variant(), 1, value, Variant(), ""}});
    }
    QString folder;
    QStringList stored;
};

TEST_F(PrintServices, TheRememberedPrinterOfAReport)
{
    // The stored text is the printer's name, a semicolon and the bin. Tiskalnik B is the second
    // printer, hence the index 1 expected below.
    dm->SetToCurrentUser(QStringLiteral("ksReport_42_PC1"), QStringLiteral("Tiskalnik B;3"));
    int copies = 2, bin = 7;
    // Remembered and not to be asked: its index, the caller's copies.
    EXPECT_EQ(dm->kPrinterDialog(copies, bin, 42, true), 1);
    EXPECT_EQ(copies, 2);
    EXPECT_TRUE(dialogs.Shown().empty());

    // Shown: the remembered printer comes preselected, the choice is stored with its bin.
    dialogs.AnswerPrintDialog(0, 4, 5);
    // The answer means printer 0, four copies, bin 5. The index is returned, the copies come back
    // through the reference, and the setting becomes "Tiskalnik A;5"; the copies are not part of
    // it.
    EXPECT_EQ(dm->kPrinterDialog(copies, bin, 42, false), 0);
    EXPECT_EQ(dialogs.Last().PrinterIndex, 1);
    EXPECT_EQ(copies, 4);
    EXPECT_EQ(dm->GetFromCurrentUser(QStringLiteral("ksReport_42_PC1")), QStringLiteral("Tiskalnik A;5"));

    // A printer that went asks again; a cancelled dialog is -1.
    dm->SetToCurrentUser(QStringLiteral("ksReport_42_PC1"), QStringLiteral("Ni ga več;x"));
    // The stored name fits no installed printer and its bin is no number, so the dialog comes up
    // although the last argument asks for none. Minus one can't be mistaken for the first printer,
    // whose index is 0.
    dialogs.AnswerPrintDialog(-1);
    EXPECT_EQ(dm->kPrinterDialog(copies, bin, 42, true), -1);
}

TEST_F(PrintServices, FilesInTheirOrderAndByKind)
{
    File(QStringLiteral("a.pdf"), MakePdf(1, QStringLiteral("Datoteka A")));
    File(QStringLiteral("b.pdf"), MakePdf(2, QStringLiteral("Datoteka B")));
    File(QStringLiteral("c.txt"), "besedilo");
    // This file and the next share the extension and differ in the root element: the one with
    // rvxml goes to the step for stored documents, the other is left out.
    File(QStringLiteral("d.xml"), "<?xml version=\"1.0\"?>\n<rvxml>\n<document/></rvxml>");
    File(QStringLiteral("e.xml"), "<?xml version=\"1.0\"?><other/>");
    // An index set ahead stands for a choice already made, so no dialog may appear. Index 1 must
    // show up both in the job's file name and in the recorded call.
    dm->PrinterSettings_PrinterIndex = 1;
    dm->PrinterSettings_Copies = 1;
    const QStringList order{QStringLiteral("b.pdf"), QStringLiteral("a.pdf"), QStringLiteral("c.txt"),
                            QStringLiteral("d.xml"), QStringLiteral("e.xml")};
    // The order names a.pdf once while the list holds it twice, and the list starts with a.pdf
    // while the order starts with b.pdf. Sorted, the PDFs are b, a, a, with 2, 1 and 1 pages.
    dm->PrintFiles({QStringLiteral("a.pdf"), QStringLiteral("c.txt"), QStringLiteral("b.pdf"), QStringLiteral("a.pdf"),
                    QStringLiteral("d.xml"), QStringLiteral("e.xml")},
                   folder, &order);
    // b first; a named twice prints twice; the text file and the other XML are passed over silently.
    EXPECT_EQ(JobPages(), QStringLiteral("2,1,1"));
    // With no jobs at all, value(0) gives an empty string and the check fails, where an index
    // would go out of range.
    EXPECT_TRUE(jobs.value(0).endsWith(QStringLiteral("-Tiskalnik B.pdf")));
    // The last number is the printer index set above; the file appears by its name without the
    // folder.
    EXPECT_EQ(stored, QStringList{QStringLiteral("2 -1 d.xml 2 1")});
    EXPECT_TRUE(dialogs.Shown().empty());

    // Copies come from the settings; without an order the list's own.
    jobs.clear();
    dm->PrinterSettings_Copies = 2;
    dm->PrintFiles({QStringLiteral("a.pdf")}, folder, nullptr);
    // Two copies of one file come out as two jobs, not as one job with its pages doubled.
    EXPECT_EQ(jobs.size(), 2);

    // Without a printer chosen ahead the dialog asks; cancelled, nothing prints and nothing is said.
    jobs.clear();
    dm->PrinterSettings_PrinterIndex = -1;
    dialogs.AnswerPrintDialog(-1);
    dm->PrintFiles({QStringLiteral("a.pdf")}, folder, nullptr);
    EXPECT_TRUE(jobs.isEmpty());
    // The one entry is the print dialog itself; a message about the cancelled print would make it
    // two.
    EXPECT_EQ(dialogs.Shown().size(), 1u);
}

TEST_F(PrintServices, OfficeDocumentsGoToTheOfficeSuiteOrAreReported)
{
    File(QStringLiteral("pogodba.docx"), "PK");
    File(QStringLiteral("broken.pdf"), "not a pdf");
    dm->PrinterSettings_PrinterIndex = 0;
    dm->PrinterSettings_Copies = 1;
    // Without the suite: one line for Word's kind, one per failed file, in one box.
    dialogs.AnswerMessageBox(IDOK);
    dm->PrintFiles({QStringLiteral("pogodba.docx"), QStringLiteral("broken.pdf")}, folder, nullptr);
    // Two files failed for different reasons, yet a single box may appear, so the texts below are
    // all looked for in the same message.
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    const QString box = dialogs.Last().Text;
    EXPECT_TRUE(box.startsWith(QStringLiteral("Napake pri tiskanju:\r\n"))) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral(" - Napaka pri tiskanju datoteke \"") + folder + QStringLiteral("broken.pdf\": ")))
            << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral(" - Za tiskanje DOC, DOCX datotek morate imeti nameščen MS Word!\r\n")));
    // No spreadsheet was in the list, so the hint about its program must be absent.
    EXPECT_FALSE(box.contains(QStringLiteral("XLS")));

    // A suite on the PATH gets the printer's name and the file.
    env.WriteFile(QStringLiteral("bin/soffice"), "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$DV_OFFICE_RECORD\"\n");
    // The script has to be executable to be started as a program. It appends each argument it gets
    // as a line of its own to the file named by DV_OFFICE_RECORD.
    QFile::setPermissions(env.Path(QStringLiteral("bin/soffice")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.SetEnv("DV_OFFICE_RECORD", env.Path(QStringLiteral("office.txt")).toUtf8());
    dm->PrintFiles({QStringLiteral("pogodba.docx")}, folder, nullptr);
    EXPECT_EQ(Recorded("office.txt", 4),
              (QStringList{QStringLiteral("--headless"), QStringLiteral("--pt"), QStringLiteral("Tiskalnik A"),
                           folder + QStringLiteral("pogodba.docx")}));
    // Still the box from the first half: the list of dialogs was not cleared, so an unchanged
    // count shows that this print reported nothing.
    EXPECT_EQ(dialogs.Shown().size(), 1u);
}

TEST_F(PrintServices, PathTokens)
{
    dm->SQLDatabaseName = QStringLiteral("demo");
    dm->ServerURL = QStringLiteral("https://srv/dvnet");
    // Kept for the end of the test, where the same folder must come back once the override is
    // blank.
    const QString docs = dm->ParsePathConsts(QStringLiteral("%MYDOCSPATH%"));
    EXPECT_TRUE(docs.endsWith(QLatin1Char('/'))) << docs.toStdString();
    // The server address is set without a slash at its end and the text has none after the token,
    // so the token's value brings the slash between "dvnet" and "api".
    EXPECT_EQ(dm->ParsePathConsts(QStringLiteral("%APIPREFIX%api/%DATABASENAME%")), QStringLiteral("https://srv/dvnet/api/demo"));
    // The library expands what is left; a token of another case is no token of ours.
    EXPECT_EQ(dm->ParsePathConsts(QStringLiteral("%KNOWN%/x %databasename%")), QStringLiteral("/known/x %databasename%"));
    // A network path keeps its two leading backslashes, a doubled one further on becomes one.
    EXPECT_EQ(dm->ParsePathConsts(QStringLiteral("\\\\srv\\\\share\\%DATABASENAME%\\\\a")), QStringLiteral("\\\\srv\\share\\demo\\a"));
    // The site's document folder stands before the user's.
    SetVariable(QStringLiteral("CheckInCheckOutDocOverride"), QStringLiteral("\\\\srv\\docs\\"));
    // The override brings its own closing backslash, so "dv" follows it directly, and the two
    // leading ones of the network path survive.
    EXPECT_EQ(dm->ParsePathConsts(QStringLiteral("%MYDOCSPATH%dv")), QStringLiteral("\\\\srv\\docs\\dv"));
    // A value of blanks counts as no override; taken as it is, it would give a path that starts
    // with spaces.
    SetVariable(QStringLiteral("CheckInCheckOutDocOverride"), QStringLiteral("  "));
    EXPECT_EQ(dm->ParsePathConsts(QStringLiteral("%MYDOCSPATH%dv")), docs + QStringLiteral("dv"));
}

TEST_F(PrintServices, ReconcileErrors)
{
    int applied = -1;
    // Stands in for sending the updates and notes the permitted number of errors. Minus one
    // remains when it was not called, which 0 could not show, as 0 is a real argument here.
    dm->ApplyUpdatesStep = [&applied](TClientDataSet *, int maxErrors) { applied = maxErrors; };
    TClientDataSet cds;
    // Without a repeat the kind of update decides: a refused delete is cancelled, a refused insert
    // or change aborts. The last row is an insert again, so its different action comes from the
    // answer to the server's question alone.
    const struct
    {
        int kind;
        bool serverRepeats;
        int action;
    } cases[] = {
        {TksDM::ukDelete, false, TksDM::raCancel},
        {TksDM::ukInsert, false, TksDM::raAbort},
        {TksDM::ukModify, false, TksDM::raAbort},
        {TksDM::ukInsert, true, TksDM::raCorrect},
    };
    for (const auto &c : cases) {
        // Messages and the noted call are reset for each case, or an earlier case could decide a
        // later one.
        ClearMessages();
        applied = -1;
        // The server's message: its question answered Yes repeats the update, its error does not.
        if (c.serverRepeats) {
            Add(5, QString(), QStringLiteral("Zapis je spremenil drug uporabnik. Shranim vaše spremembe?"));
            dialogs.AnswerMessageBox(IDYES);
        } else {
            Add(1, QString(), QStringLiteral("Zapis je zaklenjen."));
            dialogs.AnswerMessageBox(IDOK);
        }
        int action = -1;
        dm->kHandleReconcileError(nullptr, &cds, Exception(QStringLiteral("§§")), c.kind, action, &cds, request);
        EXPECT_EQ(action, c.action) << c.kind << c.serverRepeats;
        // A repeated update is sent with no errors permitted; in the other cases nothing may be
        // sent.
        EXPECT_EQ(applied, c.serverRepeats ? 0 : -1);
    }
}

// ---- handlers of banded reports ----------------------------------------------------------------------

std::unique_ptr<TClientDataSet> Rows(int count, bool withType = false)
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs()->Add(QStringLiteral("Id"), ftInteger);
    if (withType)
        ds->FieldDefs()->Add(QStringLiteral("ksRecordTypeId"), ftInteger);
    // The fields have to be defined by now, since the table is created from these definitions. The
    // type field stays empty in the rows until a test sets it.
    ds->CreateDataSet();
    for (int i = 1; i <= count; ++i) {
        ds->Append();
        ds->FieldByName(QStringLiteral("Id"))->SetAsInteger(i);
        ds->Post();
    }
    // After the appends the last row is the current one; the caller gets the set standing on its
    // first row.
    ds->First();
    return ds;
}

TEST_F(PrintServices, PageNumbersAcrossTheMembersOfAComposite)
{
    // Declared before the reports so that it is destroyed after them: the reports and their
    // controls hold plain pointers into these data sets.
    std::vector<std::unique_ptr<TClientDataSet>> data;
    std::vector<std::unique_ptr<TQuickRep>> reports;
    // Two rows fit on one page and ninety need several, so the numbering has to start again at the
    // second report and go on within it.
    const int rows[] = {2, 90};
    for (int r = 0; r < 2; ++r) {
        data.push_back(Rows(rows[r]));
        auto report = std::make_unique<TQuickRep>();
        report->setObjectName(QStringLiteral("R%1").arg(r + 1));
        report->DataSet = data.back().get();
        auto *detail = new TQRBand(report.get(), rbDetail);
        auto *id = new TQRDBText(detail);
        id->DataSet = data.back().get();
        id->DataField = QStringLiteral("Id");
        id->SetBounds(0, 2, 100, 17);
        auto *footer = new TQRBand(report.get(), rbPageFooter);
        auto *sys = new TQRSysData(footer);
        sys->SetBounds(0, 2, 200, 17);
        // The handler puts the page number in place of &P and the total in place of &C.
        sys->Text = QStringLiteral("Stran &P od &C");
        sys->OnPrint = [this](QObject *s, QString &v) { dm->DataOnPrint(s, v); };
        // The list gets a plain pointer. It stays valid after the move below, which hands over the
        // ownership but leaves the report where it is.
        dm->MultiReportList.push_back(report.get());
        reports.push_back(std::move(report));
    }
    TQRCompositeReport composite;
    composite.OnAddReports = [this](TQRCompositeReport *c) { dm->AddReports(c); };
    // This first pass is for the page counts, which the totals need and which aren't known before
    // the reports are laid out. It ends with the last member, R2, as the active report.
    ASSERT_TRUE(composite.Prepare());
    EXPECT_EQ(composite.Reports.size(), 2u);
    EXPECT_EQ(dm->ActiveReport, QStringLiteral("R2"));
    dm->ReportPageNoList = QStringList{QString::number(reports[0]->PageCount()), QString::number(reports[1]->PageCount())};
    ASSERT_GE(reports[1]->PageCount(), 2);
    // Page counting starts from zero for the second pass, which has the totals at hand and gives
    // the exported file.
    dm->CurrentPage = 0;
    ASSERT_TRUE(composite.Prepare());
    const QString file = env.Path(QStringLiteral("composite.pdf"));
    ASSERT_TRUE(composite.ExportToPdf(file));
    QPdfDocument d;
    d.load(file);
    // One page of R1, then those of R2. Page 2 of the file therefore reads "Stran 1 od" R2's own
    // count, not the count of the whole file.
    ASSERT_EQ(d.pageCount(), 1 + reports[1]->PageCount());
    EXPECT_TRUE(d.getAllText(0).text().contains(QStringLiteral("Stran 1 od 1")));
    EXPECT_TRUE(d.getAllText(1).text().contains(QStringLiteral("Stran 1 od %1").arg(reports[1]->PageCount())));
    EXPECT_TRUE(d.getAllText(2).text().contains(QStringLiteral("Stran 2 od %1").arg(reports[1]->PageCount())));

    // A single report: its page count and the tag as the total.
    dm->ActiveReport.clear();
    reports[0]->Tag = 9;
    // The footer was the second band created and the system field is its only control. With one
    // page and a tag of 9 the text becomes "Stran 1 od 9".
    auto *sys = qobject_cast<TQRSysData *>(reports[0]->Bands()[1]->Control(0));
    QString value;
    dm->DataOnPrint(sys, value);
    EXPECT_EQ(value, QStringLiteral("Stran %1 od 9").arg(reports[0]->PageCount()));
}

TEST_F(PrintServices, RecordTypesAndRunningNumbers)
{
    auto ds = Rows(1, true);
    TQuickRep report;
    auto *band = new TQRSubDetail(&report);
    band->DataSet = ds.get();
    auto *first = new TQRDBText(band);
    first->SetBounds(0, 0, 50, 15);
    // The type is a set of bits: 1 suppresses the row, 2 makes it bold, 4 doubles the height from
    // 15 to 30, 8 draws the top line and 16 the bottom one. Bits combine: 2 | 8 | 16 is 26 and
    // gives bold with both lines.
    const struct
    {
        int bits;
        bool print, bold, top, bottom;
        double height;
    } cases[] = {
        {0, true, false, false, false, 15}, {1, false, false, false, false, 15}, {2, true, true, false, false, 15},
        {4, true, false, false, false, 30}, {8, true, false, true, false, 15},   {16, true, false, false, true, 15},
        {2 | 8 | 16, true, true, true, true, 15},
    };
    for (const auto &c : cases) {
        ds->Edit();
        ds->FieldByName(QStringLiteral("ksRecordTypeId"))->SetAsInteger(c.bits);
        ds->Post();
        // Everything starts switched on, so a false in the table shows that the handler clears
        // what the type doesn't ask for. One band serves all rows, and leftovers from the previous
        // one would otherwise stay.
        band->Frame.DrawTop = band->Frame.DrawBottom = true;
        band->Font.setBold(true);
        bool print = true;
        dm->DetailBeforePrint(band, print);
        EXPECT_EQ(print, c.print) << c.bits;
        EXPECT_EQ(band->Font.bold(), c.bold) << c.bits;
        EXPECT_EQ(band->Frame.DrawTop, c.top) << c.bits;
        EXPECT_EQ(band->Frame.DrawBottom, c.bottom) << c.bits;
        EXPECT_EQ(band->Height, c.height) << c.bits;
    }
    // A list print of the data module keeps its rows plain.
    dm->DMx_Print = true;
    bool print = true;
    dm->DetailBeforePrint(band, print);
    EXPECT_TRUE(print);
    EXPECT_FALSE(band->Font.bold());

    // The footer's expression starts the running number "ZapSt" again.
    auto *number = new TQRExpr(band);
    number->setObjectName(QStringLiteral("ZapSt"));
    number->Expression = QStringLiteral("COUNT()");
    // The footer's first control is a plain field and its expression comes second, so the
    // expression has to be found among the controls.
    auto *footer = new TQRBand(&report, rbGroupFooter);
    new TQRDBText(footer);
    auto *sum = new TQRExpr(footer);
    sum->Expression = QStringLiteral("1");
    // Two calls stand for two printed rows and bring COUNT() to 2. After the footer it must be 0,
    // so that the next group's first row is number 1.
    number->Accumulate();
    number->Accumulate();
    EXPECT_EQ(number->Value().toInt(), 2);
    dm->FooterBandBeforePrint(footer, print);
    EXPECT_EQ(number->Value().toInt(), 0);
}

} // namespace
