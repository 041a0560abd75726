// Opening a scheduler item's row, and the activities whose program code runs on the client: the batch
// imports over a folder of the test with a scripted question box, viewer and signer.
#include "Client/actions/ExecuteAction.h"
#include "tests/Client/grid/GridMenuFixture.h"

#include "Client/helpers/kMessageBoxes.h"
#include "Platform/rtl/Exception.h"
#include "tests/support/FakeMainHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Gives the frame one row and a small table of activities, then replaces the steps that would need
// a viewer, a signer or the server. What those steps are asked to do ends up in log, documents and
// opened, which the tests compare with the files left in the folder.
class ProgramCodesTest : public GridMenuTest
{
protected:
    ProgramCodesTest()
    {
        // The single row has Id 5, Objekt 3 and an empty Partner. The row editor test needs the
        // empty Partner for its lookup link and an object other than the view's default, 9.
        MakeColumns(QStringLiteral("Id:Id,Objekt:Objekt,Partner:Partner"), {QStringLiteral("5"), QStringLiteral("3"), QString()});
        frame->PrimaryIndexFields = QStringLiteral("Id");
        FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;ObjectField:s;StatusField:s;Default_ksObjectId:i;PrimaryIndexFields:s"),
                  {{kView, "Objekt", "", 9, "Id"}});
        FillTable(dm->ksObjectActivityCDS.get(),
                  QStringLiteral("ksObjectActivityId:i;ksViewId:i;ksObjectId:i;ksActivityId:i;Code:s;ProgCode:s;Params:s"),
                  {{21, kView, 9, 1, "UREDI", "", ""},
                   {30, kView, 1, 1, "UVOZ", "IMPORTANDSIGNPFD", "ksReportId=77"},
                   {31, kView, 1, 1, "PRIPNI", "GENIMPDOCS", ""},
                   {3309, kView, 1, 1, "IMPORT", "", ""}});
        // The document activity's request 102 is answered here: the server accepts it.
        ExecuteActionStep() = [](IXMLRequest &) { return true; };
        dm->OpenEditStep = [this](TOpenEditCall &call) {
            opened.push_back(call);
            return 0;
        };
        // The steps are shared by all frames, so they are saved before the first change and put
        // back in the destructor.
        saved = TGridFrame::ProgramCodeSteps();
        TGridFrame::TProgramCodeSteps &steps = TGridFrame::ProgramCodeSteps();
        // Only the bare file name is logged, which keeps the expected lists free of the temporary
        // folder's path.
        steps.ShowFile = [this](TGridFrame &, const QString &file) { log << QStringLiteral("show ") + QFileInfo(file).fileName(); };
        steps.CloseFile = [this](TGridFrame &, const QString &file) { log << QStringLiteral("close ") + QFileInfo(file).fileName(); };
        steps.SelectCert = [] { return QStringLiteral("AB12"); };
        // Copies the input to the output, as a signer would leave a second file, and returns
        // signOutcome as it stands at that moment. A test can therefore make a later signature
        // fail by changing the field; a text other than "OK" is shown as the error.
        steps.SignPdf = [this](const QString &in, const QString &out, const QString &thumbprint) {
            log << QStringLiteral("sign %1 %2").arg(QFileInfo(in).fileName(), thumbprint);
            QFile::copy(in, out);
            return signOutcome;
        };
        steps.Pause = [](int) {};
        steps.GenerateDocument = [this](TGridFrame &, const TGridFrame::TRowDocumentCall &call) { documents.push_back(call); };
        folder = env.Path(QStringLiteral("uvoz"));
        QDir().mkpath(folder);
    }
    ~ProgramCodesTest() override
    {
        TGridFrame::ProgramCodeSteps() = saved;
        ExecuteActionStep() = nullptr;
    }

    // Locating comes first, because ActivityText reads from the row that LocateActivity stopped
    // on. For activity 30 this passes "IMPORTANDSIGNPFD" to the frame. The result tells whether
    // the run ends there or goes on.
    TGridFrame::TKindResult Run(int activity)
    {
        EXPECT_TRUE(TGridFrame::LocateActivity(activity));
        TGridFrame::TActivityRun run;
        run.ObjectActivityId = activity;
        return frame->RunActivityProgramCode(run, TGridFrame::ActivityText("ProgCode"));
    }
    void AnswerDate(const QString &date)
    {
        TWizardAnswer a;
        a.Value = date;
        answers.push_back(a);
    }
    void Put(const QString &name) { env.WriteFile(QStringLiteral("uvoz/") + name, "%PDF-1.4 " + name.toUtf8()); }
    // Lists files only, sorted by name, so subfolders such as Imported do not appear and the lists
    // can be compared directly.
    QStringList Files(const QString &sub = QString()) const
    {
        return QDir(folder + sub).entryList(QDir::Files, QDir::Name);
    }

    std::vector<TOpenEditCall> opened;
    TGridFrame::TProgramCodeSteps saved;
    std::vector<TGridFrame::TRowDocumentCall> documents;
    QStringList log;
    QString signOutcome = QStringLiteral("OK");
    QString folder;
};

TEST_F(ProgramCodesTest, TheRowEditorFollowsTheNavigatorsButtons)
{
    // Neither "Edit" nor "View": nothing opens.
    frame->Current_NavBtns = QStringLiteral("Insert;Delete");
    frame->OpenRowObjectEditor(frame.get(), 5);
    EXPECT_TRUE(opened.empty());

    // "View" only: the row opens read-only at its level.
    frame->Current_NavBtns = QStringLiteral("View");
    frame->OpenRowObjectEditor(frame.get(), 5);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].ShowInViewMode);
    EXPECT_EQ(frame->GetRequest().Body().ChildValue("MasterViewPosition"), QStringLiteral("5"));

    // A lookup link whose first field is empty and whose second is the key opens the row itself.
    opened.clear();
    frame->Current_NavBtns = QStringLiteral("Edit");
    // Partner is empty in the row, so the link falls through to Id, which holds 5. The expected
    // call is therefore the view itself with Id 5 and no root view.
    frame->OBJECT_INSTANCE_ID_FIELD = QStringLiteral("Partner;Id");
    frame->OpenRowObjectEditor(frame.get(), 5);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].ksViewId, kView);
    EXPECT_EQ(opened[0].Id, 5);
    EXPECT_EQ(opened[0].Root_ksViewId, -1);
    EXPECT_FALSE(opened[0].ShowInViewMode);
    // Cleared so that the action codes below are tested without the lookup link.
    frame->OBJECT_INSTANCE_ID_FIELD.clear();

    // An action code found only on the view's default object runs that activity; one found nowhere says so.
    frame->Current_NavBtnActions->SetText(QStringLiteral("Edit=UREDI"));
    frame->ObjectActivityCalls.clear();
    frame->OpenRowObjectEditor(frame.get(), 5);
    ASSERT_FALSE(frame->ObjectActivityCalls.empty());
    EXPECT_EQ(frame->ObjectActivityCalls.front(), 21);
    frame->Current_NavBtnActions->SetText(QStringLiteral("Edit=NIKJER"));
    dialogs.AnswerMessageBox(IDOK);
    frame->OpenRowObjectEditor(frame.get(), 5);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Action with code \"NIKJER\" could not be executed."));

    // An empty table: nothing opens and nothing is said.
    frame->Current_NavBtnActions->Clear();
    opened.clear();
    // The navigator still allows Edit here, so the missing row is the only reason that nothing
    // opens.
    frame->ClientDataSet->EmptyDataSet();
    frame->OpenRowObjectEditor(frame.get(), 5);
    EXPECT_TRUE(opened.empty());
}

// One folder goes through the three answers: Yes signs and moves the file, No skips to the next
// one, Cancel ends the run. The second part repeats the run with a signer that refuses.
TEST_F(ProgramCodesTest, SigningImportTakesPdfFilesOneByOne)
{
    Put(QStringLiteral("A.PDF"));
    Put(QStringLiteral("b.pdf"));
    Put(QStringLiteral("c.pdf"));
    env.WriteFile(QStringLiteral("uvoz/a.txt"), "besedilo");
    // Imported already holds A.PDF and A_0.PDF, so the file moved there must take the next free
    // name, A_1.PDF, and leave the two older ones in place.
    env.WriteFile(QStringLiteral("uvoz/Imported/A.PDF"), "starejši");
    env.WriteFile(QStringLiteral("uvoz/Imported/A_0.PDF"), "še starejši");
    dialogs.AnswerBrowseFolder(folder);
    dialogs.AnswerMessageBox(IDYES); // A.PDF
    dialogs.AnswerMessageBox(IDNO);  // b.pdf
    dialogs.AnswerMessageBox(IDCANCEL); // c.pdf
    EXPECT_EQ(Run(30), TGridFrame::TKindResult::EndRun);
    EXPECT_EQ(dm->GetFromCurrentUser(QStringLiteral("MULTIIMPORTDOCSPATH")), folder);
    // The text file is never offered, b.pdf was refused and c.pdf cancelled, so these three stay.
    // A.PDF was taken in spite of its upper-case extension.
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.pdf"), QStringLiteral("c.pdf")}));
    EXPECT_EQ(Files(QStringLiteral("/Imported")),
              (QStringList{QStringLiteral("A.PDF"), QStringLiteral("A_0.PDF"), QStringLiteral("A_1.PDF")}));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Signed"))) << "an empty Signed folder goes";
    // The order counts: a file is signed while it is still shown, and it is closed after any of
    // the three answers. Only the file answered with Yes is signed.
    EXPECT_EQ(log, (QStringList{QStringLiteral("show A.PDF"), QStringLiteral("sign A.PDF AB12"), QStringLiteral("close A.PDF"),
                                QStringLiteral("show b.pdf"), QStringLiteral("close b.pdf"), QStringLiteral("show c.pdf"),
                                QStringLiteral("close c.pdf")}));
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0].ReportPurpose, 4);
    // The number comes from the activity's Params, "ksReportId=77".
    EXPECT_EQ(documents[0].ReportId, 77);
    EXPECT_TRUE(documents[0].ReadyFile.endsWith(QStringLiteral("Signed/A.PDF")));
    EXPECT_TRUE(dm->ParamsStr.isEmpty());

    // A failed signature stops the run with its text and leaves the file.
    log.clear();
    signOutcome = QStringLiteral("Certifikat ni veljaven.");
    dialogs.AnswerBrowseFolder(folder);
    // The first file left is now b.pdf. Yes leads to the failing signature, and the second answer
    // closes the message with its text.
    dialogs.AnswerMessageBox(IDYES);
    dialogs.AnswerMessageBox(IDOK);
    Run(30);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Certifikat ni veljaven."));
    EXPECT_TRUE(Files().contains(QStringLiteral("b.pdf")));
}

// The work folder goes only when nothing is left in it: the user's own tree below it, with files only at
// depth, stays whole.
TEST_F(ProgramCodesTest, AnImportedTreeWithOnlyNestedFilesSurvives)
{
    env.WriteFile(QStringLiteral("uvoz/Imported/2023/01/star.pdf"), "lanski");
    // Sits next to the nested file to show both sides of the clean-up: this folder is empty and
    // goes, while 2023/01 has a file at its end and stays.
    QDir().mkpath(folder + QStringLiteral("/Imported/prazna"));
    AnswerDate(QStringLiteral("20240105"));
    Put(QStringLiteral("p1.pdf"));
    dialogs.AnswerBrowseFolder(folder);
    EXPECT_EQ(Run(31), TGridFrame::TKindResult::EndRun);
    QFile kept(folder + QStringLiteral("/Imported/2023/01/star.pdf"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The content is compared as well, so a file of the same name written anew would not pass.
    EXPECT_EQ(kept.readAll(), QByteArray("lanski"));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Imported/prazna"))) << "an empty folder inside goes";
}

TEST_F(ProgramCodesTest, ImportOfDocumentsDeletesThumbsAndPutsAFailedFileBack)
{
    // The mail date is asked first.
    AnswerDate(QStringLiteral("20240105"));
    // In upper case on purpose, so the name has to be recognised whatever its case. It must be
    // deleted and not imported, which the single executed action below confirms.
    env.WriteFile(QStringLiteral("uvoz/THUMBS.DB"), "x");
    Put(QStringLiteral("p1.pdf"));
    dialogs.AnswerBrowseFolder(folder);
    EXPECT_EQ(Run(31), TGridFrame::TKindResult::EndRun);
    EXPECT_TRUE(Files().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Imported"))) << "an empty Imported folder goes";
    ASSERT_EQ(dm->ExecutedActions.size(), 1);
    // Activity 3309 is the import action from the fixture's table; activity 31 runs it once for
    // each file.
    EXPECT_TRUE(dm->ExecutedActions[0].startsWith(QStringLiteral("4:3309 ")));
    EXPECT_TRUE(dm->ExecutedActions[0].contains(QStringLiteral("PRM_Rec_MailDate=20240105")));
    EXPECT_TRUE(dm->ExecutedActions[0].contains(QStringLiteral("MultiImport=1;")));

    // An action that fails puts the file back and stops.
    FillTable(dm->ksObjectActivityCDS.get(), QStringLiteral("ksObjectActivityId:i;ksViewId:i;ksObjectId:i;ksActivityId:i;Code:s;ProgCode:s;Params:s"),
              {{31, kView, 1, 1, "PRIPNI", "GENIMPDOCS", ""}});
    // The table was just refilled without row 3309, so the import finds no action to run. One file
    // is tried and put back and the other is not reached, which leaves both in the folder.
    Put(QStringLiteral("p2.pdf"));
    Put(QStringLiteral("p3.pdf"));
    AnswerDate(QStringLiteral("20240105"));
    dialogs.AnswerBrowseFolder(folder);
    dialogs.AnswerMessageBox(IDOK);
    Run(31);
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("p2.pdf"), QStringLiteral("p3.pdf")}));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Imported")));

    // An empty folder: told so, nothing hidden.
    QFile::remove(folder + QStringLiteral("/p2.pdf"));
    QFile::remove(folder + QStringLiteral("/p3.pdf"));
    // The date is asked before the folder is looked at, so an answer is needed even when there are
    // no files.
    AnswerDate(QStringLiteral("20240105"));
    dialogs.AnswerBrowseFolder(folder);
    dialogs.AnswerMessageBox(IDOK);
    Run(31);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Na izbrani mapi ni datotek."));
}

// While a batch import runs the visible windows of the main window's tabs are hidden and the main window
// is minimised; every way out puts them back (a window hidden before stays hidden).
TEST_F(ProgramCodesTest, BatchImportsPutTheTabsAndTheMainWindowBack)
{
    TFakeMainHost main;
    // hiddenBefore is never shown. It catches a restore that would simply show each tab again.
    QWidget shown, hiddenBefore;
    main.TabForms = {&shown, &hiddenBefore};
    main.show();
    shown.show();
    QStringList during;
    // Records the state of the windows from inside a step, because by the time Run returns they
    // are already back. A bool passed to arg is written as 1 or 0, hence the text compared below.
    const auto look = [&] { during << QStringLiteral("minimised %1, tab %2").arg(main.isMinimized()).arg(shown.isVisible()); };
    TGridFrame::TProgramCodeSteps &steps = TGridFrame::ProgramCodeSteps();
    steps.ShowFile = [&](TGridFrame &, const QString &) { look(); };
    struct Case
    {
        const char *name;
        int activity;
        std::function<void()> script;
    };
    // What a script sets stays set for the cases after it: the failing signer from the second and
    // the throwing viewer from the third. The last case can stand that because it runs activity
    // 31, which reports through ExecuteActionStep. A case added at the end needs its own steps.
    const Case cases[] = {
            {"signing, cancelled", 30, [&] { dialogs.AnswerMessageBox(IDCANCEL); }},
            {"signing fails", 30,
             [&] {
                 signOutcome = QStringLiteral("Certifikat ni veljaven.");
                 dialogs.AnswerMessageBox(IDYES);
                 dialogs.AnswerMessageBox(IDOK);
             }},
            {"viewer fails", 30,
             [&] {
                 steps.ShowFile = [&](TGridFrame &, const QString &) {
                     look();
                     throw Exception(QStringLiteral("Pregledovalnik ni na voljo."));
                 };
             }},
            {"document import's action fails", 31,
             [&] {
                 AnswerDate(QStringLiteral("20240105"));
                 ExecuteActionStep() = [&](IXMLRequest &) {
                     look();
                     return false;
                 };
             }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        during.clear();
        Put(QStringLiteral("A.PDF"));
        dialogs.AnswerBrowseFolder(folder);
        c.script();
        // The failing viewer may end the run with an exception. The test does not ask whether it
        // does, only that the windows and parameters are restored either way.
        try {
            Run(c.activity);
        } catch (const std::exception &) {
        }
        EXPECT_TRUE(during.contains(QStringLiteral("minimised 1, tab 0"))) << during.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(main.isMinimized());
        EXPECT_TRUE(shown.isVisible());
        EXPECT_TRUE(hiddenBefore.isHidden());
        EXPECT_TRUE(dm->ParamsStr.isEmpty());
        // An answer left over would mean that an expected question was not asked, and it would
        // also be used up by the next case.
        EXPECT_EQ(dialogs.PendingAnswers(), 0);
    }
}

TEST_F(ProgramCodesTest, ReceiveAndDocumentCodesEndWhenThereIsNothingToDo)
{
    FillTable(dm->ksObjectActivityCDS.get(), QStringLiteral("ksObjectActivityId:i;ksViewId:i;ksObjectId:i;ksActivityId:i;Code:s;ProgCode:s;Params:s"),
              {{40, kView, 1, 1, "B2B", "B2BWSRECEIVE", "PARAM_REPORTGROUPTYPE=9"},
               {41, kView, 1, 1, "DOC", "IWFCREATEDOC", ""},
               {42, kView, 1, 1, "NIC", "DRUGO", ""}});
    EXPECT_THROW(Run(40), Exception) << "a group type the bank has no subject area for";
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_EQ(Run(41), TGridFrame::TKindResult::EndRun);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Field \"DocCreate_ksReportId\" not found in data."));
    // DRUGO is not a code the client handles, so the run goes on; an IWFCREATEDOC without its
    // field ended it.
    EXPECT_EQ(Run(42), TGridFrame::TKindResult::GoOn);

    // With the field: the report must exist and make documents, and the user must agree.
    MakeColumns(QStringLiteral("Id:Id,DocCreate_ksReportId:Poročilo"), {QStringLiteral("5"), QStringLiteral("60")});
    FillTable(dm->ksReportCDS.get(), QStringLiteral("ksReportId:i;GenerateDocument:s;ExcelFormPrint:s"),
              {{60, "1", "3"}});
    dialogs.AnswerMessageBox(IDNO);
    EXPECT_EQ(Run(41), TGridFrame::TKindResult::EndRun);
    EXPECT_TRUE(documents.empty());
    dialogs.AnswerMessageBox(IDYES);
    EXPECT_EQ(Run(41), TGridFrame::TKindResult::GoOn);
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0].ReportPurpose, 4) << "a form print attaches";
    EXPECT_EQ(documents[0].VisibleFields, QStringLiteral("kdsDocumentId"));
}

} // namespace
