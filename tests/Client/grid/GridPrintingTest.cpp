// The grid's printing without a server: which frames a grid report hands the window's printout by host,
// and the default name of an export.
#include "Client/grid/GridPrintHost.h"
#include "tests/Client/grid/GridViewFixture.h"
#include "tests/support/FakeMainHost.h"
#include "tests/support/PdfText.h"

#include "Platform/data/Field.h"

#include <QPdfDocument>
#include <QScopeGuard>

namespace {

// Most checks stop at the print job: one recorder is given to both the screen and the fake main
// window, stores a copy of each job and answers with a file name, so no report is made. The tests
// then compare the frames and document data of the job, or what the frame does with the answered
// file. The last test goes past the recorder, prints a real PDF and reads its text back.
class GridPrintingTest : public GridViewTest
{
protected:
    GridPrintingTest()
    {
        NewFrame(QStringLiteral("Id:i;Naziv:s"), {{Variant(1), Variant("a")}});
        screen.Recorded = record;
        main.PrintJob = record;
    }

    std::vector<TGridPrintJob> jobs;
    // The copy is stored before the file name is set, so recorded jobs show what the frame sent
    // and not the answer.
    std::function<void(TGridPrintJob &)> record = [this](TGridPrintJob &job) {
        jobs.push_back(job);
        job.ReportFileName = QStringLiteral("out.pdf");
    };
    // Frames of other hosts print through the main window.
    TFakeMainHost main;
};

// The same frame plays master, detail and edit-form grid in turn by changing its flags and the
// visible tab panels.
TEST_F(GridPrintingTest, AGridReportsFramesByHost)
{
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        // Functions rather than pointers, so the screen's frames are read after the case has been
        // arranged.
        std::function<TGridFrame *()> master, detail;
        bool docData;
    };
    TGridFrame *f = frame.get();
    const auto none = [] { return static_cast<TGridFrame *>(nullptr); };
    const auto self = [f] { return f; };
    const Case cases[] = {
        {"master without details", [] {}, self, none, true},
        {"master with details", [this] { screen.DetailTabPanel->show(); }, self, [this] { return screen.DetailFrame; }, false},
        {"detail with subdetail tabs",
         [this, f] {
             f->IsMasterView = false;
             f->IsDetailView = true;
             screen.SubDetailTabPanel->show();
         },
         [this] { return screen.DetailFrame; }, [this] { return screen.SubDetailFrame; }, true},
        {"detail without them", [this] { screen.SubDetailTabPanel->hide(); }, none, self, true},
        {"on an edit form", [f] { f->IsOnEdit = true; }, none, self, true},
    };
    // The cases build on each other: "detail without them" only hides the tabs and relies on the
    // detail flags set by the case before it. Reordering them changes what is tested.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        jobs.clear();
        QString file;
        f->PrintGridReport(2, 4, -2, file, QStringLiteral("<doc/>"));
        // ASSERT, because the lines below index the first job.
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].MasterFrame, c.master());
        EXPECT_EQ(jobs[0].DetailFrame, c.detail());
        EXPECT_EQ(jobs[0].DocData, c.docData ? QStringLiteral("<doc/>") : QString());
        EXPECT_EQ(jobs[0].PrintMode, 4);
        EXPECT_EQ(file, QStringLiteral("out.pdf"));
    }
}

TEST_F(GridPrintingTest, AReportThatMakesNoFileIsNotSavedAsADocument)
{
    // The list printout of the master answers a file that is not there: 921, and nothing is run.
    QObject item;
    item.setProperty("Tag", -2);
    // Queued before the click, since the message appears while the click is being handled.
    dialogs.AnswerMessageBox(IDOK);
    frame->SaveReportAsDocumentClick(&item);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].ReportPurpose, 3);
    EXPECT_EQ(jobs[0].PrintMode, 4);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Priprava izpisa ni uspela."));
}

// The layout is looked up first; the view's caption is used only when the layout id is -1.
TEST_F(GridPrintingTest, TheExportNameIsTheLayoutsOrTheViewsCaption)
{
    FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;Caption:s"), {{7, "Partnerji"}});
    FillTable(dm->ksLayoutCDS.get(), QStringLiteral("ksLayoutId:i;ksViewId:i;Caption:s"), {{3, 7, "Po krajih"}});
    frame->Current_ksViewId = 7;
    frame->Current_ksLayoutId = 3;
    EXPECT_EQ(frame->GetExportCaption(), QStringLiteral("Po krajih"));
    // Id 4 has no row, and the view's caption is not used in its place.
    frame->Current_ksLayoutId = 4;
    EXPECT_EQ(frame->GetExportCaption(), QString()) << "a missing layout proposes nothing";
    frame->Current_ksLayoutId = -1;
    EXPECT_EQ(frame->GetExportCaption(), QStringLiteral("Partnerji"));
    frame->Current_ksViewId = -1;
    EXPECT_EQ(frame->GetExportCaption(), QString());
}

// Checks the order of the printed text: each master row must be followed by its own details.
TEST_F(GridPrintingTest, TheMasterWithDetailsListsEachMastersRowsUnderIt)
{
    MakeViewTable(*frame->ClientDataSet, QStringLiteral("Id:i;Naziv:s"),
                  {{Variant(1), Variant("Prvi partner")}, {Variant(2), Variant("Drugi partner")}});
    TGridFrame detail;
    detail.Owner = &screen;
    detail.IsDetailView = true;
    detail.AfterCreate(&screen);
    // The master's row change brings that row's details, as the detail refresh does.
    TClientDataSet *lines = detail.ClientDataSet.get();
    MakeViewTable(*lines, QStringLiteral("Postavka:s"), {});
    frame->ClientDataSet->AfterScroll = [lines](TDataSet *master) {
        const int id = master->FieldByName(QStringLiteral("Id"))->AsInteger();
        // Emptied first, so the table holds only the two lines of the current master row.
        lines->EmptyDataSet();
        for (const char *suffix : {"a", "b"})
            lines->AppendRecord({Variant(QStringLiteral("Postavka %1-%2").arg(id).arg(QLatin1String(suffix)))});
    };
    FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;Caption:s"), {{7, "Partnerji"}, {8, "Postavke"}});
    frame->Current_ksViewId = 7;
    detail.Current_ksViewId = 8;
    TGridFrame *kept = screen.MasterFrame;
    screen.MasterFrame = frame.get();
    // The guard restores the screen's frame even when the ASSERT below leaves the test early.
    const auto back = qScopeGuard([this, kept] { screen.MasterFrame = kept; });
    QString file;
    // Called directly on the class with both frames given, so the file comes from a real printout.
    TGlavni::PrintFrames(&screen, 2, 4, -4, frame.get(), &detail, QStringLiteral("SVN"), file, QString());
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(file), QPdfDocument::Error::None) << file.toStdString();
    const QString text = PdfPages(file).join(QLatin1Char('\n'));
    const qsizetype first = text.indexOf(QStringLiteral("Prvi partner")), firstLine = text.indexOf(QStringLiteral("Postavka 1-a")),
                    second = text.indexOf(QStringLiteral("Drugi partner")), secondLine = text.indexOf(QStringLiteral("Postavka 2-b"));
    // indexOf gives -1 for a missing text; the first position being at least 0 and each next one
    // larger proves that all four were found.
    EXPECT_TRUE(first >= 0 && first < firstLine && firstLine < second && second < secondLine) << text.toStdString();
    EXPECT_FALSE(frame->ForceUpdateDetail);
    EXPECT_FALSE(dm->Printing);
}

} // namespace
