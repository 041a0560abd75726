// "Partnerji in računi" against the stand-in server in this process: the invoices and their lines follow
// the partner row once it stays, the Ljubljana tab comes and goes with the row, the right note starts
// folded, and a reopened screen takes the splitter heights stored for its state.
#include "Client/screens/TGlavni.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "tests/Client/grid/GridStandIn.h"

#include <QLabel>
#include <QSplitter>
#include <QTabBar>

namespace {

constexpr int kPartnersAndInvoicesScreen = 26;

class ScreenWindowStandIn : public GridStandInTest
{
protected:
    int Partner(TGlavni *g) { return g->MasterFrame->ClientDataSet->FieldByName(QStringLiteral("PartnerId"))->AsInteger(); }
    int InvoicesOf(int partner)
    {
        return Count(QStringLiteral("SELECT COUNT(*) FROM invoice WHERE partner_id = %1").arg(partner).toUtf8().constData());
    }
    // Moves the partner grid to the first partner of that town (or of any other one) and lets the row stay.
    void ToPartnerIn(TGlavni *g, const QString &town, bool inTown)
    {
        TClientDataSet *ds = g->MasterFrame->ClientDataSet.get();
        for (ds->First(); !ds->Eof(); ds->Next())
            if ((ds->FieldByName(QStringLiteral("Kraj"))->AsString() == town) == inTown &&
                InvoicesOf(ds->FieldByName(QStringLiteral("PartnerId"))->AsInteger()) > 0)
                break;
        ASSERT_FALSE(ds->Eof());
        g->MasterFrame->ShowDetailTimerTimer();
    }
};

TEST_F(ScreenWindowStandIn, TheLevelsFollowThePartnerRowOnceItStays)
{
    TGlavni *g = OpenScreen(kPartnersAndInvoicesScreen);
    TGridFrame *master = g->MasterFrame, *detail = g->DetailFrame, *sub = g->SubDetailFrame;
    ASSERT_EQ(master->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded) << master->ErrorLabel->text().toStdString();

    ToPartnerIn(g, QStringLiteral("Ljubljana"), false);
    EXPECT_EQ(g->DetailTabs, QStringList({"261", "34"})) << "its own invoices and the overview's partner invoices";
    ASSERT_EQ(detail->Current_ksScreenViewId, 261);
    ASSERT_TRUE(detail->ClientDataSet->Active()) << detail->ErrorLabel->text().toStdString();
    EXPECT_EQ(detail->ClientDataSet->RecordCount(), InvoicesOf(Partner(g)));
    // The lines are the invoice's lone tab, shown without its tab row.
    EXPECT_TRUE(g->TabControlVisible(sub));
    EXPECT_EQ(g->SubDetailTabControl->count(), 0);
    ASSERT_TRUE(sub->ClientDataSet->Active()) << sub->ErrorLabel->text().toStdString();
    const int invoice = detail->ClientDataSet->FieldByName(QStringLiteral("RacunId"))->AsInteger();
    EXPECT_EQ(sub->ClientDataSet->RecordCount(),
              Count(QStringLiteral("SELECT COUNT(*) FROM invoice_line WHERE invoice_id = %1").arg(invoice).toUtf8().constData()));
    // The note beside them starts folded into its strip.
    EXPECT_EQ(g->RightTabs, QStringList({"264=1"}));
    EXPECT_TRUE(g->RightFrame->FrameMinimized);

    // A partner in Ljubljana also shows the payment orders' tab.
    ToPartnerIn(g, QStringLiteral("Ljubljana"), true);
    EXPECT_EQ(g->DetailTabs, QStringList({"261", "262", "34"}));
    EXPECT_EQ(detail->ClientDataSet->RecordCount(), InvoicesOf(Partner(g)));
    ToPartnerIn(g, QStringLiteral("Ljubljana"), false);
    EXPECT_EQ(g->DetailTabs, QStringList({"261", "34"}));
    EXPECT_FALSE(g->WindowUpdateLocked);
}

TEST_F(ScreenWindowStandIn, AReopenedScreenTakesTheStoredSplitterHeights)
{
    TGlavni *g = OpenScreen(kPartnersAndInvoicesScreen);
    ASSERT_TRUE(g->TabControlVisible(g->DetailFrame));
    const QString state = g->GetFrameVis();
    g->SetTabControlHeight(g->MasterFrame, 234);
    g->ApplyTabControlSizes();
    g->SaveSplitterPositions(QStringLiteral("MASTER"));
    EXPECT_EQ(ksDM->GetFromCurrentUser(QStringLiteral("MasterTabControlHeight_26") + state), "234");
    main->CloseForm(g, false);

    TGlavni *again = OpenScreen(kPartnersAndInvoicesScreen);
    ASSERT_TRUE(again->TabControlVisible(again->DetailFrame));
    EXPECT_EQ(again->GetFrameVis(), state);
    EXPECT_EQ(again->TabControlHeight(again->MasterFrame), 234);
}

} // namespace
