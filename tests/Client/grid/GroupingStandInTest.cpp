// The grouping displays against the stand-in server: the server's own grouping rows of "Partnerji po
// krajih" spread out and compressed, and title clicks that sort on the client without a request.
#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TNameValueList.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "tests/Client/grid/GridStandIn.h"

#include <QLabel>

namespace {

constexpr int kGroupingPartnersScreen = 11;
constexpr int kByTown = 2;
constexpr int kByTownCompressed = 2701;
constexpr int kAllPartners = 1;

class GroupingStandIn : public GridStandInTest
{
protected:
    // Rows of the loaded table (the shown ones) whose field holds the value.
    static int Rows(TGridFrame *f, const char *field, int value)
    {
        // A second cursor: the screen's details do not follow the count.
        TClientDataSet rows;
        rows.CloneCursor(f->ClientDataSet.get(), false, false);
        int n = 0;
        for (rows.First(); !rows.Eof(); rows.Next())
            n += rows.FieldByName(QString::fromLatin1(field))->AsInteger() == value ? 1 : 0;
        return n;
    }
};

TEST_F(GroupingStandIn, PartnersByTownSpreadOutAndCompressed)
{
    TGlavni *g = OpenScreen(kGroupingPartnersScreen);
    TGridFrame *f = g->MasterFrame;
    const int towns = Count("SELECT COUNT(DISTINCT COALESCE(city, '')) FROM partner");
    const int partners = Count("SELECT COUNT(*) FROM partner");
    ASSERT_GT(towns, 1);

    f->ChooseLayout(QStringLiteral("Partnerji po krajih"), kByTown, -1);
    ASSERT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded) << f->ErrorLabel->text().toStdString();
    EXPECT_EQ(f->DisplayType, 3);
    EXPECT_EQ(f->Available_Diff_FGroupBy->Value("Kraj"), QStringLiteral("1"));
    TClientDataSet *ds = f->ClientDataSet.get();
    EXPECT_EQ(ds->RecordCount(), partners + 2 * towns + 1);
    EXPECT_EQ(Rows(f, "Kraj__O", -1), towns);
    EXPECT_EQ(Rows(f, "Kraj__O", 1), towns);
    EXPECT_EQ(Rows(f, "Total_Ord", 1), 1);
    // The local index puts each town's header first, its footer last and the grand total at the end.
    ds->First();
    EXPECT_EQ(ds->FieldByName("Kraj__O")->AsInteger(), -1);
    ds->Last();
    EXPECT_EQ(ds->FieldByName("Total_Ord")->AsInteger(), 1);
    ds->Prior();
    EXPECT_EQ(ds->FieldByName("Kraj__O")->AsInteger(), 1);
    EXPECT_TRUE(f->FirstIndexField.isEmpty());

    // Title clicks and Ctrl+clicks sort on the client, inside the groups: no request goes out.
    const int requests = ReceivedCount(2);
    for (const auto &[field, ctrl] : {std::pair{"Naziv", false}, std::pair{"Ulica", true}, std::pair{"Naziv", true}}) {
        f->JeBilMouseDown = true;
        f->GridShiftState = ctrl ? Qt::ControlModifier : Qt::NoModifier;
        f->GridTitleClick(f->ColumnIndexOfField(QString::fromLatin1(field)));
    }
    EXPECT_EQ(f->Current_Diff_SortFields->Text().trimmed(), QStringLiteral("Ulica=0"));
    EXPECT_EQ(ReceivedCount(2), requests);
    ds->First();
    EXPECT_EQ(ds->FieldByName("Kraj__O")->AsInteger(), -1);
    ds->Last();
    EXPECT_EQ(ds->FieldByName("Total_Ord")->AsInteger(), 1);

    // Compressed: only the towns (closed), their footers and the total are shown.
    f->ChooseLayout(QStringLiteral("Partnerji po krajih - stisnjeno"), kByTownCompressed, -1);
    ASSERT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded) << f->ErrorLabel->text().toStdString();
    EXPECT_EQ(f->DisplayType, 5);
    EXPECT_EQ(ds->RecordCount(), 2 * towns + 1);
    EXPECT_EQ(Rows(f, "grp__Visible", 1), 2 * towns + 1);
}

// Back from a grouped layout to the plain list: the grouping rows and their order are gone with the old
// packet, and a title click sorts the new rows.
TEST_F(GroupingStandIn, APlainLayoutAfterAGroupedOneSortsOnATitleClick)
{
    TGlavni *g = OpenScreen(kGroupingPartnersScreen);
    TGridFrame *f = g->MasterFrame;
    for (const auto &[caption, layout] : {std::pair{"Partnerji po krajih", kByTown},
                                          std::pair{"Partnerji po krajih - stisnjeno", kByTownCompressed}}) {
        SCOPED_TRACE(caption);
        f->ChooseLayout(QString::fromUtf8(caption), layout, -1);
        ASSERT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded) << f->ErrorLabel->text().toStdString();
        f->ChooseLayout(QStringLiteral("Vsi partnerji"), kAllPartners, -1);
        ASSERT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded) << f->ErrorLabel->text().toStdString();
        TClientDataSet *ds = f->ClientDataSet.get();
        EXPECT_EQ(ds->FindField(QStringLiteral("Total_Ord")), nullptr);
        EXPECT_EQ(ds->RecordCount(), Count("SELECT COUNT(*) FROM partner"));
        EXPECT_TRUE(f->Available_Diff_FGroupBy->Value("Total_Ord").isEmpty());
        // A refusal (239) would be an unexpected box, which fails the case.
        dialogs.ClearShown();
        const bool wasDescending = f->Current_Diff_SortFields->Value("Naziv") == QLatin1String("1");
        f->JeBilMouseDown = true;
        f->GridShiftState = Qt::NoModifier;
        EXPECT_NO_THROW(f->GridTitleClick(f->ColumnIndexOfField(QStringLiteral("Naziv"))));
        EXPECT_TRUE(dialogs.Shown().empty());
        EXPECT_EQ(f->Current_Diff_SortFields->Value("Naziv"), wasDescending ? QStringLiteral("0") : QStringLiteral("1"));
        ASSERT_GE(ds->IndexFieldCount(), 1);
        EXPECT_EQ(ds->IndexFields(0)->FieldName(), QStringLiteral("Naziv"));
    }
}

} // namespace
