// The current-row change of a screen window's frames: the deferred master change, the detail rebuild and
// refresh it starts, the activity context of a row, the report buttons and the record counter.
#include "Client/grid/PContextInfo.h"
#include "Client/session/TNameValueList.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/dbctrls/DBGrid.h"
#include "tests/Client/screens/ScreenWindowFixture.h"

#include <QLabel>
#include <QTimer>
#include <QToolButton>

namespace {

// Moves the master data set of a test window and checks what each row change sets off. A move
// writes the position at once and only counts itself in the timer's Tag; the heavier work runs
// when the timer handler or DoCurrentRecordChange is called, which the tests do directly instead
// of waiting. The detail frame's ArrangeCalls and RefreshCalls then tell a rebuild from a plain
// reload. The last two tests start with no towns and fill the tables by hand, to check the
// activity context, the counter and the report buttons.
class CurrentRowTest : public ScreenWindowTest
{
protected:
    // The screen views are filled from rows before the window is made, so a test that needs other
    // views must change rows before it calls this.
    std::unique_ptr<TGlavni> Screen(const QStringList &Towns)
    {
        FillScreenViews(rows);
        auto g = Window();
        MasterRows(*g, Towns);
        return g;
    }
    int Position(TGlavni &g) { return g.Request.Body().MasterViewPosition(); }
    // The Tag counts the row changes still waiting for the timer. A timer without the property
    // reads as 0, because an invalid QVariant converts to 0.
    static int Pending(TGridFrame *f) { return f->ShowDetailTimer->property("Tag").toInt(); }

    // GoogleTest builds a new fixture for each test, so a change made here by one test does not
    // reach the next.
    std::vector<TScreenViewRow> rows = DefaultRows();
};

TEST_F(CurrentRowTest, ABurstOfMasterRowChangesRunsTheWorkOnceWhenTheTimerFires)
{
    auto g = Screen({"Maribor", "Celje", "Kranj", "Koper", "Ptuj", "Bled"});
    TGridFrame *m = g->MasterFrame;
    TClientDataSet *ds = m->ClientDataSet.get();
    ds->First();
    // Opening the window and going to the first row may already have counted changes, so timer and
    // Tag are cleared to make the counts below start from zero.
    m->ShowDetailTimer->stop();
    m->ShowDetailTimer->setProperty("Tag", 0);
    // Positions count from 1: the cursor stands on row 1, and five steps take it through rows 2 to
    // 6, which leaves a Tag of 5.
    for (int i = 2; i <= 6; ++i) {
        ds->Next();
        EXPECT_EQ(Position(*g), i) << "the position is written at once";
    }
    EXPECT_EQ(Pending(m), 5);
    EXPECT_TRUE(m->ShowDetailTimer->isActive());
    EXPECT_EQ(m->ShowDetailTimer->interval(), 300);
    EXPECT_EQ(m->CurrentRecordChanges, 0);
    // Five waiting changes end in one run, and the handler sets the Tag back to 0. That zero is
    // what makes the second call below do nothing.
    m->ShowDetailTimerTimer();
    EXPECT_EQ(m->CurrentRecordChanges, 1);
    EXPECT_EQ(Pending(m), 0);
    m->ShowDetailTimerTimer();
    EXPECT_EQ(m->CurrentRecordChanges, 1) << "nothing pending, nothing runs";

    // While the frame is arranged a row change writes nothing.
    m->ArrangingFrame = true;
    // The cursor goes back from row 6 to row 5, yet the position stays 6 and no change is counted.
    ds->Prior();
    EXPECT_EQ(Position(*g), 6);
    EXPECT_EQ(Pending(m), 0);
    m->ArrangingFrame = false;
}

TEST_F(CurrentRowTest, TheDetailIsRefreshedForTheSameScreenViewAndArrangedForAnother)
{
    // The condition fails for Ljubljana only, so Maribor and Celje share one detail screen view
    // and the third row needs another.
    rows[1].Vis = "Kraj<>Ljubljana";
    auto g = Screen({"Maribor", "Celje", "Ljubljana"});
    TGridFrame *m = g->MasterFrame;
    TGridFrame *d = g->DetailFrame;
    TClientDataSet *ds = m->ClientDataSet.get();
    ds->First();
    m->DoCurrentRecordChange(ds, false, false, true, nullptr);
    ASSERT_EQ(d->ArrangeCalls.size(), 1u) << "the first rebuild arranges the detail";
    EXPECT_EQ(d->RefreshCalls.size(), 0u);
    EXPECT_EQ(g->Request.Body().MasterViewPosition(), 1);
    EXPECT_TRUE(g->Request.Body().MasterViewPositionChanged());

    // Another row with the same detail screen view: one refresh, its SQL filter reset for the new row.
    ds->Next();
    m->DoCurrentRecordChange(ds, false, false, true, nullptr);
    EXPECT_EQ(d->ArrangeCalls.size(), 1u);
    ASSERT_EQ(d->RefreshCalls.size(), 1u);
    EXPECT_TRUE(d->RefreshCalls.back().ResetFiltersWithSQL);
    // Celje is the second row, so the detail must have been loaded for position 2 and not for the
    // position 1 it was arranged for.
    EXPECT_EQ(d->RefreshedFor_ParentPositionId, 2);
    EXPECT_EQ(g->Request.Body().CurObject().ksObjectActivityId(), -1);
    // The same row again: refreshed without the reset.
    m->DoCurrentRecordChange(ds, false, false, true, nullptr);
    // The second refresh is still made although the row did not change; only the filter reset
    // depends on the row being a new one.
    ASSERT_EQ(d->RefreshCalls.size(), 2u);
    EXPECT_FALSE(d->RefreshCalls.back().ResetFiltersWithSQL);

    // The Ljubljana row loses tab A: B is arranged, not refreshed.
    ds->Next();
    m->DoCurrentRecordChange(ds, false, false, true, nullptr);
    EXPECT_EQ(d->ArrangeCalls.size(), 2u);
    EXPECT_EQ(d->RefreshCalls.size(), 2u);
    EXPECT_EQ(d->Current_ksScreenViewId, 3);
    EXPECT_FALSE(g->WindowUpdateLocked);
}

TEST_F(CurrentRowTest, AnIndependentDetailReloadsOnlyOnItsMastersRefresh)
{
    auto g = Screen({"Maribor", "Celje"});
    TGridFrame *m = g->MasterFrame;
    TGridFrame *d = g->DetailFrame;
    TClientDataSet *ds = m->ClientDataSet.get();
    // The detail is arranged once while it still follows its master. The flag is set afterwards,
    // so the calls below can be judged by their refreshes alone.
    m->DoCurrentRecordChange(ds, false, false, true, nullptr);
    d->IndependentFromMaster = true;
    ds->Next();
    m->DoCurrentRecordChange(ds, false, false, true, nullptr);
    EXPECT_EQ(d->RefreshCalls.size(), 0u) << "a row change from the grid";
    // The cursor has not moved since the call above; only the fourth argument differs. True stands
    // for a row change from the grid, false for a load of the master itself.
    m->DoCurrentRecordChange(ds, false, false, false, nullptr);
    EXPECT_EQ(d->RefreshCalls.size(), 1u) << "the master's own load";
}

TEST_F(CurrentRowTest, AGroupHeaderRowGivesTheViewsDefaultObject)
{
    // The view's default object is 1 while both data rows below carry object 2, so the result
    // shows which of the two sources was used.
    FillTable(dm->ksViewCDS.get(),
              QStringLiteral("ksViewId:i;ksProgramModuleId:i;Caption:s;ObjectField:s;StatusField:s;Default_ksObjectId:i"),
              {{Variant(3), Variant(11), Variant("Računi"), Variant("ksObjectId"), Variant("ksObjectStatusId"), Variant(1)}});
    FillTable(dm->ksViewSpecCDS.get(), QStringLiteral("ksViewSpecId:i;ksViewId:i;FieldName:s;ReadOnlyField:s;FOrder:i;"
                                                      "RequiredForLoad:s;EditOrder:i;Caption:s;DisplayLabel:s"),
              {{Variant(1), Variant(3), Variant("ksObjectId"), Variant("0"), Variant(1), Variant("0"), Variant(1),
                Variant("Objekt"), Variant("Objekt")}});
    auto g = Screen({});
    TGridFrame *m = g->MasterFrame;
    m->Current_ksViewId = 3;
    m->xOBJECT_INSTANCE_ActionsFrom = 1;
    m->DisplayType = 3;
    // Apart from their Id the rows differ only in Data_Ord: -1 makes the first a group header, 0
    // makes the second a data row.
    FillTable(m->ClientDataSet.get(), QStringLiteral("Id:i;ksObjectId:i;ksObjectStatusId:i;Total_Ord:s;Data_Ord:s"),
              {{Variant(1), Variant(2), Variant(1), Variant("0"), Variant("-1")},
               {Variant(2), Variant(2), Variant(1), Variant("0"), Variant("0")}});
    m->ClientDataSet->First();
    EXPECT_EQ(m->CurrentActivityContext().ObjectIds.value(0), 1) << "a group header";
    m->ClientDataSet->Next();
    EXPECT_EQ(m->CurrentActivityContext().ObjectIds.value(0), 2) << "a data row";
}

TEST_F(CurrentRowTest, TheCounterAndTheDefaultReportsMailButton)
{
    auto g = Screen({});
    TGridFrame *m = g->MasterFrame;
    std::vector<std::vector<Variant>> many;
    for (int i = 1; i <= 120; ++i)
        many.push_back({Variant(i), Variant(QStringLiteral("Kraj"))});
    FillTable(m->ClientDataSet.get(), QStringLiteral("Id:i;Kraj:s"), many);
    m->ClientDataSet->First();
    TClientDataSet *ds = m->ClientDataSet.get();
    m->Grid->SelectedRows().Add(ds->GetBookmark());
    ds->Next();
    m->Grid->SelectedRows().Add(ds->GetBookmark());
    // Back to row 1 with two rows selected, so the label reads current row, total and selection in
    // brackets: 1/120(2).
    ds->First();
    m->RefreshRecordNumberLabel(m->Grid);
    EXPECT_EQ(m->RecordNumberLabel->text(), "1/120(2)");
    // An emptied table has no current record: record 0 of 0.
    m->Grid->SelectedRows().Clear();
    ds->EmptyDataSet();
    m->RefreshRecordNumberLabel(m->Grid);
    EXPECT_EQ(m->RecordNumberLabel->text(), "0/0");

    // The second and third case each change one thing from the first, the language at the end of
    // the code or the mail flag, so each condition is shown to hide the button by itself.
    struct TCase
    {
        const char *Name, *Code, *SendByEmail;
        bool Shown;
    } cases[] = {
            {"the user's default report with SendByEmail 2", "DEFAULT_REPORT_RV_SVN", "2", true},
            {"a default report of another language", "DEFAULT_REPORT_RV_USA", "2", false},
            {"the default report without mail", "DEFAULT_REPORT_RV_SVN", "0", false},
    };
    dm->Language = QStringLiteral("SVN");
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // The report belongs to view 999 while the frame shows view 3. The mail button must
        // therefore find it by its code, and the document button must stay hidden.
        FillTable(dm->ksReportCDS.get(), QStringLiteral("ksReportId:i;ksViewId:i;Code:s;SendByEmail:s;FOrder:i"),
                  {{Variant(1), Variant(999), Variant(c.Code), Variant(c.SendByEmail), Variant(1)}});
        m->Current_ksViewId = 3;
        m->OBJECT_INSTANCE_ReportsFrom = 1;
        m->SendEmailBtnVisible = true;
        m->RefreshReportButtons();
        // isHidden is asked instead of isVisible, since a widget in a window that is not shown
        // counts as not visible even when nothing hid it.
        EXPECT_EQ(!m->SendEmailBtn->isHidden(), c.Shown);
        EXPECT_TRUE(m->GenDocBtn->isHidden()) << "no report of the view";
    }
}

} // namespace
