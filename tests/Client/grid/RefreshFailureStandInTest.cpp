// A refresh that fails on its way against the stand-in: the reply cut short says how much came, in the
// session's language; the earlier rows stay under a note that they are not current, and a master that has
// nothing to show takes its details' rows with it.
#include "Client/screens/TGlavni.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "StandIn/AppServer/Gateway.h"
#include "tests/Client/grid/GridStandIn.h"

#include <QLabel>
#include <QPushButton>

namespace {

constexpr int kPartnersWithInvoicesScreen = 26;

class RefreshFailureStandIn : public GridStandInTest
{
};

} // namespace

TEST_F(RefreshFailureStandIn, ACutReplyKeepsTheRowsMarkedAsNotCurrent)
{
    TGlavni *g = OpenScreen(kPartnersWithInvoicesScreen);
    TGridFrame *master = g->MasterFrame;
    ASSERT_EQ(master->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded) << master->ErrorLabel->text().toStdString();
    const int rows = master->ClientDataSet->RecordCount();
    ASSERT_GT(rows, 0);
    master->ClientDataSet->SetRecNo(2);
    const QString current = master->ClientDataSet->Fields(0)->AsString();

    gateway->Fault = TGatewayFault::Truncated;
    master->DoRefreshDataSet(false, true);
    gateway->Fault = TGatewayFault::None;
    EXPECT_EQ(master->LastRefreshOutcome, TGridFrame::TRefreshOutcome::NotCurrent);
    ASSERT_TRUE(master->ClientDataSet->Active());
    EXPECT_EQ(master->ClientDataSet->RecordCount(), rows);
    EXPECT_EQ(master->ClientDataSet->Fields(0)->AsString(), current);
    EXPECT_FALSE(master->Grid->isHidden());
    const QString note = master->ErrorLabel->text();
    EXPECT_TRUE(note.startsWith(QStringLiteral("Podatki niso osveženi: Povezava s strežnikom se je prekinila po "))) << note.toStdString();
    EXPECT_TRUE(note.endsWith(QStringLiteral(" bajtov odgovora."))) << note.toStdString();
    EXPECT_FALSE(master->ErrButton->isHidden());

    // The next refresh that succeeds takes the note away.
    master->DoRefreshDataSet(false, true);
    EXPECT_EQ(master->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded);
    EXPECT_TRUE(master->ErrorLabel->isHidden());
}

TEST_F(RefreshFailureStandIn, AMasterWithNothingToShowEmptiesItsDetail)
{
    TGlavni *g = OpenScreen(kPartnersWithInvoicesScreen);
    TGridFrame *master = g->MasterFrame;
    TGridFrame *detail = g->DetailFrame;
    ASSERT_TRUE(detail && detail->ClientDataSet->Active());
    master->ShowErrorPanel(QStringLiteral("Strežnik ni poslal podatkov."));
    EXPECT_FALSE(master->ClientDataSet->Active());
    EXPECT_FALSE(detail->ClientDataSet->Active()) << "the previous master row's lines are gone with it";
}
