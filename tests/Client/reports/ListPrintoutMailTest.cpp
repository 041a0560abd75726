// The list printout borrows the grids' data sets and gives them back (the master's after-scroll handler
// off while it prints without a detail, its record kept through a preview), a cancelled printer dialog
// prints nothing, and mail mode and a report's send handler mail a PDF that stays for the mail program.
#include "Client/reports/VrDokPr.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/report/QRSubDetail.h"
#include "Platform/ui/ScriptedDialogService.h"
#include "tests/support/TestEnvironment.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Sifra equals the record number, and the cursor is back on the first row when the set is
// returned.
std::unique_ptr<TClientDataSet> PrintoutRows(int count)
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs()->Add(QStringLiteral("Sifra"), ftInteger);
    ds->FieldDefs()->Add(QStringLiteral("Naziv"), ftString, 30);
    ds->CreateDataSet();
    for (int i = 1; i <= count; ++i) {
        ds->Append();
        ds->FieldByName(QStringLiteral("Sifra"))->SetAsInteger(i);
        ds->FieldByName(QStringLiteral("Naziv"))->SetAsString(QStringLiteral("Partner%1").arg(i));
        ds->Post();
    }
    ds->First();
    return ds;
}

// Gives each test its own directory, scripted dialogs and data module, with printing and mailing
// led into files. Members are destroyed in reverse order, so the data module goes first, while the
// directory and the dialogs still exist.
class ListPrintoutMail : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A problem reported by the scripted dialogs becomes a failure of the running test.
        dialogs.SetFailureHandler([](const QString &message) { ADD_FAILURE() << message.toStdString(); });
        dm.ApplicationId = QStringLiteral("dvtest");
        dm.kuaSessionId = 9;
        dm.PrinterNames = [] { return QStringList{QStringLiteral("PDF")}; };
        dm.PreparePrinter = [this](QPrinter &printer, const QString &) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            // Every printer set up raises the counter and gets its own file, job1.pdf, job2.pdf
            // and so on. A count of 0 therefore means that printing never got as far as the
            // printer.
            printer.setOutputFileName(env.Path(QStringLiteral("job%1.pdf").arg(++jobs)));
        };
        // Stands in for the desktop's mail command. It appends each argument on a line of its own
        // and closes the record with "--", so several mails line up in one file. It has to be
        // executable to be started.
        env.WriteFile(QStringLiteral("bin/xdg-email"),
                      "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$DV_MAIL_RECORD\"\n"
                      "echo -- >> \"$DV_MAIL_RECORD\"\n");
        QFile::setPermissions(env.Path(QStringLiteral("bin/xdg-email")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The script's directory comes first, so it wins over an installed xdg-email, while other
        // programs are still found in the system directories.
        env.SetEnv("PATH", env.Path(QStringLiteral("bin")).toUtf8() + ":/usr/bin:/bin");
        env.SetEnv("DV_MAIL_RECORD", env.Path(QStringLiteral("mail.txt")).toUtf8());
    }
    // The mail program runs on its own: what it was given once it has written it down (up to 5 s).
    QString Mail(int Mails = 1) const
    {
        QString text;
        for (int waited = 0; waited < 5000; waited += 20) {
            QFile f(env.Path(QStringLiteral("mail.txt")));
            text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
            // The closing mark is written after the arguments, so a half-written record is not
            // taken for a whole one. When time runs out, the text so far is returned and the
            // caller's expectation fails on it.
            if (text.count(QStringLiteral("--\n")) >= Mails)
                break;
            QThread::msleep(20);
        }
        return text;
    }
    TestEnvironment env;
    TScriptedDialogService dialogs;
    TksDM dm;
    int jobs = 0;
};

TEST_F(ListPrintoutMail, TheMastersAfterScrollIsOffWithoutADetailAndBackAfterwards)
{
    struct Case
    {
        const char *Name;
        bool WithDetail;
        bool ScrollsWhilePrinting;
    };
    for (const Case &c : {Case{"without a detail", false, false}, Case{"with a detail it follows", true, true}}) {
        SCOPED_TRACE(c.Name);
        auto master = PrintoutRows(6), detail = PrintoutRows(2);
        int scrolls = 0;
        master->AfterScroll = [&scrolls](TDataSet *) { ++scrolls; };
        master->SetRecNo(3);
        // Moving to record 3 may itself have counted, so counting starts afresh before printing.
        scrolls = 0;
        TksDM::TListPrintout p;
        p.PrintMode = 4;
        p.Title = QStringLiteral("Partnerji");
        p.MasterDataSet = master.get();
        // With a detail the handler has to run during printing, since it is what would bring the
        // rows belonging to each master row.
        p.DetailDataSet = c.WithDetail ? detail.get() : nullptr;
        p.DetailsPerMasterRow = c.WithDetail;
        const QString file = dm.VrstaDokPrint(p);
        EXPECT_TRUE(QFileInfo::exists(file));
        EXPECT_EQ(scrolls > 0, c.ScrollsWhilePrinting);
        EXPECT_EQ(master->RecNo(), 3);
        EXPECT_FALSE(master->ControlsDisabled());
        ASSERT_TRUE(master->AfterScroll) << "the handler is back";
        scrolls = 0;
        master->Next();
        // One step must count exactly once, which shows that the restored handler is the test's
        // own and still works.
        EXPECT_EQ(scrolls, 1);
    }
}

TEST_F(ListPrintoutMail, APreviewKeepsTheRecordAndACancelledPrinterDialogPrintsNothing)
{
    auto master = PrintoutRows(8);
    master->SetRecNo(5);
    TksDM::TListPrintout p;
    p.Title = QStringLiteral("Partnerji");
    p.MasterDataSet = master.get();
    p.PrintMode = 1;
    // Closes the preview as a user would, so the call can return.
    dialogs.AnswerModalForm([](QDialog *form) { form->reject(); });
    dm.VrstaDokPrint(p);
    EXPECT_EQ(master->RecNo(), 5);
    p.PrintMode = 2;
    // An answer of -1 cancels the dialog and 0 takes the first printer. The same printout is used
    // for both, so only the answer can explain the change from no job to one.
    dialogs.AnswerPrintDialog(-1);
    dm.VrstaDokPrint(p);
    EXPECT_EQ(jobs, 0);
    EXPECT_EQ(master->RecNo(), 5);
    dialogs.AnswerPrintDialog(0);
    dm.VrstaDokPrint(p);
    EXPECT_EQ(jobs, 1);
}

TEST_F(ListPrintoutMail, MailModeAndTheSendHandlerMailAPdfThatStays)
{
    auto master = PrintoutRows(3);
    TksDM::TListPrintout p;
    p.Title = QStringLiteral("Partnerji");
    p.MasterDataSet = master.get();
    p.PrintMode = 3;
    const QString pdf = env.Path(QStringLiteral("seznam.pdf"));
    // The third value is the path of the PDF and the fourth is the subject looked for in the mail.
    p.Values = {QStringLiteral("prvi"), QStringLiteral("Ana Novak"), pdf, QStringLiteral("Seznam partnerjev")};
    dm.VrstaDokPrint(p);
    EXPECT_TRUE(QFileInfo::exists(pdf)) << "the mail program reads it after the compose window opened";
    EXPECT_TRUE(Mail().contains(QStringLiteral("seznam.pdf"))) << Mail().toStdString();
    EXPECT_TRUE(Mail().contains(QStringLiteral("Seznam%20partnerjev")) || Mail().contains(QStringLiteral("Seznam partnerjev")))
            << Mail().toStdString();

    // The send handler names the file and the subject by the report's description, "Att001" without one.
    int mails = 1;
    struct Case
    {
        QStringList Description;
        const char *File;
        const char *Subject; // as the mail link carries it
    };
    // Only the first description line is used. Letters lose their carons, so "Račun številka 5"
    // becomes "Racun stevilka 5.pdf"; the blanks stay in the file name and turn into %20 in the
    // link.
    for (const Case &c : {Case{{}, "Att001.pdf", "subject=Att001"},
                          Case{{QStringLiteral("Račun številka 5"), QStringLiteral("drugo")}, "Racun stevilka 5.pdf",
                               "subject=Racun%20stevilka%205"}}) {
        TVrstaDokPrn report;
        report.Description = c.Description;
        report.Detail1->DataSet = master.get();
        ASSERT_TRUE(report.Pripravi());
        dm.OnSend(&report);
        const QString file = dm.SessionTempFolder() + QLatin1String(c.File);
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        EXPECT_TRUE(dm.TempFilesList.contains(file));
        ++mails;
        EXPECT_TRUE(Mail(mails).contains(QLatin1String(c.File))) << Mail(mails).toStdString();
        // Looks only at the newest record: with two mails, section 1 is the text between the first
        // and the second mark.
        EXPECT_TRUE(Mail(mails).section(QStringLiteral("--\n"), mails - 1, mails - 1).contains(QLatin1String(c.Subject)))
                << Mail(mails).toStdString();
    }
    // A sender that is no report must simply be passed over; getting through the call is the whole
    // check.
    QObject notAReport;
    dm.OnSend(&notAReport);
}

} // namespace
