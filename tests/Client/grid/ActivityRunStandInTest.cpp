// Object activities against the stand-in server.
#include "Client/screens/TGlavni.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"

#include <QLabel>
#include "tests/Client/grid/GridStandIn.h"

namespace {
constexpr int kActivityInvoicesScreen = 13;
class ActivityRunStandIn : public GridStandInTest {};

TEST_F(ActivityRunStandIn, Probe)
{
    TGlavni *g = OpenScreen(kActivityInvoicesScreen);
    TGridFrame *f = g->MasterFrame;
    ASSERT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded) << f->ErrorLabel->text().toStdString();
    TClientDataSet *ds = f->ClientDataSet.get();
    for (int i = 0; i < ds->FieldCount(); ++i)
        printf("field %s=%s\n", qPrintable(ds->Fields(i)->FieldName()), qPrintable(ds->Fields(i)->AsString()));
    auto c = f->CurrentActivityContext();
    for (int i = 0; i < c.ObjectIds.size(); ++i)
        printf("obj %d status %d\n", c.ObjectIds[i], i < c.ObjectStatusIds.size() ? c.ObjectStatusIds[i] : -99);
    printf("view %d from %d\n", f->Current_ksViewId, f->GetObjectInstanceActionsFrom());
}
} // namespace
