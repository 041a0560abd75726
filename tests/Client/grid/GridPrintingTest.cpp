// The grid's printing without a server: which frames a grid report hands the window's printout by host,
// and the default name of an export.
#include "Client/grid/GridPrintHost.h"
#include "tests/Client/grid/GridViewFixture.h"

#include <QScopeGuard>

namespace {

class GridPrintingTest : public GridViewTest
{
protected:
    GridPrintingTest()
    {
        NewFrame(QStringLiteral("Id:i;Naziv:s"), {{Variant(1), Variant("a")}});
        kept = GridPrintHost().PrintIt;
        GridPrintHost().PrintIt = [this](TGridPrintJob &job) {
            jobs.push_back(job);
            job.ReportFileName = QStringLiteral("out.pdf");
        };
    }
    ~GridPrintingTest() override { GridPrintHost().PrintIt = kept; }

    std::function<void(TGridPrintJob &)> kept;
    std::vector<TGridPrintJob> jobs;
};

TEST_F(GridPrintingTest, AGridReportsFramesByHost)
{
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        jobs.clear();
        QString file;
        f->PrintGridReport(2, 4, -2, file, QStringLiteral("<doc/>"));
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].MasterFrame, c.master());
        EXPECT_EQ(jobs[0].DetailFrame, c.detail());
        EXPECT_EQ(jobs[0].DocData, c.docData ? QStringLiteral("<doc/>") : QString());
        EXPECT_EQ(jobs[0].PrintMode, 4);
        EXPECT_EQ(file, QStringLiteral("out.pdf"));
    }
}

TEST_F(GridPrintingTest, TheExportNameIsTheLayoutsOrTheViewsCaption)
{
    FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;Caption:s"), {{7, "Partnerji"}});
    FillTable(dm->ksLayoutCDS.get(), QStringLiteral("ksLayoutId:i;ksViewId:i;Caption:s"), {{3, 7, "Po krajih"}});
    frame->Current_ksViewId = 7;
    frame->Current_ksLayoutId = 3;
    EXPECT_EQ(frame->GetExportCaption(), QStringLiteral("Po krajih"));
    frame->Current_ksLayoutId = 4;
    EXPECT_EQ(frame->GetExportCaption(), QString()) << "a missing layout proposes nothing";
    frame->Current_ksLayoutId = -1;
    EXPECT_EQ(frame->GetExportCaption(), QStringLiteral("Partnerji"));
    frame->Current_ksViewId = -1;
    EXPECT_EQ(frame->GetExportCaption(), QString());
}

} // namespace
