// Opening and closing groups over tables built here, as the server sends them: every row's role and
// grp__Visible printed after each operation ("HA:1 HB:0 D:0 FB:0 FA:1 T:1"), hidden rows included.
#include "Client/session/TNameValueList.h"
#include "Platform/data/Field.h"
#include "tests/Client/grid/GridViewFixture.h"

namespace {

constexpr const char *kGroupedFields =
        "Kraj:s;Ulica:s;Naziv:s;Kraj__O:i;Kraj__G:i;Ulica__O:i;Ulica__G:i;grp__Level:i;grp__IsLeaf:i;grp__Visible:i;"
        "grp__Ord:i;Total_Ord:i;Data_Ord:i";

// One row of the two-level grouping by town and street: its role and its group numbers.
struct TGroupRow
{
    const char *Role; // HA/FA town header/footer, HB/FB street header/footer, D data, T the total
    int Town, Street, Visible;
};

std::vector<Variant> GroupedRow(const TGroupRow &r, int ord)
{
    const QString role = QString::fromLatin1(r.Role);
    const int kO = role == QLatin1String("HA") ? -1 : role == QLatin1String("FA") ? 1 : 0;
    const int uO = role == QLatin1String("HB") ? -1 : role == QLatin1String("FB") ? 1 : 0;
    const bool inStreet = role == QLatin1String("HB") || role == QLatin1String("FB") || role == QLatin1String("D");
    const int level = role == QLatin1String("D") ? 2 : inStreet ? 1 : 0;
    return {Variant(QStringLiteral("K%1").arg(r.Town)), Variant(QStringLiteral("U%1").arg(r.Street)),
            Variant(QString::fromLatin1(r.Role)), Variant(kO), Variant(r.Town), Variant(uO), Variant(inStreet ? r.Street : 0),
            Variant(level), Variant(role == QLatin1String("D") || role.startsWith(QLatin1Char('F')) ? 1 : 0),
            Variant(r.Visible), Variant(ord), Variant(role == QLatin1String("T") ? 1 : 0),
            Variant(role == QLatin1String("D") ? -2 : 0)};
}

class GridGroupsTest : public GridViewTest
{
protected:
    // A grouped table in display 5 (or 3) by Kraj, then Ulica, filtered as the loader filters it.
    TGridFrame &Grouped(int displayType, const std::vector<TGroupRow> &rows)
    {
        std::vector<std::vector<Variant>> values;
        int ord = 0;
        for (const TGroupRow &r : rows)
            values.push_back(GroupedRow(r, ++ord));
        TGridFrame &f = NewFrame(QString::fromLatin1(kGroupedFields), values);
        f.DisplayType = displayType;
        f.Current_Diff_FGroupBy->SetText(QStringLiteral("Kraj=1\r\nUlica=1"));
        TClientDataSet *ds = f.ClientDataSet.get();
        ds->MergeChangeLog();
        if (displayType != 3) {
            ds->SetFilter(QStringLiteral("grp__Visible = 1 OR grp__Visible = 2"));
            ds->SetFiltered(true);
        }
        ds->First();
        return f;
    }

    // Every row (hidden ones too) as "Naziv:grp__Visible".
    static QString State(TGridFrame &f)
    {
        TClientDataSet all;
        all.CloneCursor(f.ClientDataSet.get(), false, false);
        all.SetFiltered(false);
        QStringList out;
        for (all.First(); !all.Eof(); all.Next())
            out << all.FieldByName(QStringLiteral("Naziv"))->AsString() + QLatin1Char(':') +
                           all.FieldByName(QStringLiteral("grp__Visible"))->AsString();
        return out.join(QLatin1Char(' '));
    }

    static void GoTo(TGridFrame &f, const char *naziv)
    {
        ASSERT_TRUE(f.ClientDataSet->Locate(QStringLiteral("Naziv"), Variant(QString::fromLatin1(naziv)), TLocateOptions()));
    }
};

// One town with one street and a data row, closed, then the total: the compressed display as loaded.
const std::vector<TGroupRow> kOneTown = {{"HA", 1, 0, 1}, {"HB", 1, 1, 0}, {"D", 1, 1, 0},
                                         {"FB", 1, 1, 0}, {"FA", 1, 0, 1}, {"T", 0, 0, 1}};

TEST_F(GridGroupsTest, ClosingAGroupAndOpeningItAgainRestoresItsInnerHeaders)
{
    TGridFrame &f = Grouped(5, kOneTown);
    struct Step
    {
        const char *row, *entry;
        bool open;
        const char *state;
    };
    const Step steps[] = {
        {"HA", "Kraj", true, "HA:2 HB:1 D:0 FB:0 FA:1 T:1"},
        {"HB", "Ulica", true, "HA:2 HB:2 D:1 FB:0 FA:1 T:1"},
        {"HA", "Kraj", false, "HA:1 HB:4 D:3 FB:0 FA:1 T:1"},
        {"HA", "Kraj", true, "HA:2 HB:2 D:1 FB:0 FA:1 T:1"},
        {"HA", "Kraj", false, "HA:1 HB:4 D:3 FB:0 FA:1 T:1"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(std::string(s.row) + (s.open ? " open" : " close"));
        GoTo(f, s.row);
        EXPECT_EQ(f.GetCurrentGroupByColumn(), QString::fromLatin1(s.entry));
        if (s.open)
            f.ExpandCDS(QString::fromLatin1(s.entry));
        else
            f.CollapsCDS(QString::fromLatin1(s.entry));
        EXPECT_EQ(State(f), QString::fromLatin1(s.state));
        // The cursor stays on the header; the values are no user's changes.
        EXPECT_EQ(f.ClientDataSet->FieldByName(QStringLiteral("Naziv"))->AsString(), QString::fromLatin1(s.row));
        EXPECT_EQ(f.ClientDataSet->ChangeCount(), 0);
    }
    // Only the shown values pass the filter.
    EXPECT_EQ(f.ClientDataSet->RecordCount(), 3);
}

TEST_F(GridGroupsTest, AWholeLevelOpensAndClosesInTheCompressedDisplay)
{
    const std::vector<TGroupRow> twoTowns = {{"HA", 1, 0, 1}, {"HB", 1, 1, 0}, {"D", 1, 1, 0}, {"FB", 1, 1, 0},
                                             {"FA", 1, 0, 1}, {"HA", 2, 0, 1}, {"HB", 2, 2, 0}, {"D", 2, 2, 0},
                                             {"FB", 2, 2, 0}, {"FA", 2, 0, 1}, {"T", 0, 0, 1}};
    TGridFrame &f = Grouped(5, twoTowns);
    f.FullExpandCDS(QStringLiteral("Kraj"));
    // The towns open, their streets shown closed, the towns' footers hidden by the level (-1).
    EXPECT_EQ(State(f), QStringLiteral("HA:2 HB:1 D:0 FB:0 FA:-1 HA:2 HB:1 D:0 FB:0 FA:-1 T:1"));
    EXPECT_EQ(f.ClientDataSet->RecNo(), 1);
    f.FullExpandCDS(QStringLiteral("Ulica"));
    EXPECT_EQ(State(f), QStringLiteral("HA:2 HB:2 D:1 FB:-1 FA:-1 HA:2 HB:2 D:1 FB:-1 FA:-1 T:1"));
    f.FullCollapsCDS(QStringLiteral("Kraj"));
    EXPECT_EQ(State(f), QStringLiteral("HA:1 HB:4 D:3 FB:-1 FA:-1 HA:1 HB:4 D:3 FB:-1 FA:-1 T:1"));
    EXPECT_EQ(f.ClientDataSet->ChangeCount(), 0);
}

TEST_F(GridGroupsTest, TheSpreadOutDisplayKeepsEveryRowVisible)
{
    const std::vector<TGroupRow> shown = {{"HA", 1, 0, 2}, {"HB", 1, 1, 2}, {"D", 1, 1, 1},
                                          {"FB", 1, 1, 1}, {"FA", 1, 0, 1}, {"T", 0, 0, 1}};
    TGridFrame &f = Grouped(3, shown);
    GoTo(f, "HA");
    f.CollapsCDS(QStringLiteral("Kraj"));
    EXPECT_EQ(State(f), QStringLiteral("HA:1 HB:4 D:3 FB:3 FA:1 T:1"));
    EXPECT_EQ(f.ClientDataSet->RecordCount(), 6);
}

TEST_F(GridGroupsTest, OpeningAGroupingTreeNodeLeavesTheUnclesSubtreeAlone)
{
    // Id, level, leaf, visible: P1 open with its nodes S1 and S2 closed; P2 closed with its subtree hidden.
    TGridFrame &f = NewFrame(QStringLiteral("Id:i;Naziv:s;grp__Level:i;grp__IsLeaf:i;grp__Visible:i"),
                             {{1, "P1", 0, 0, 2}, {2, "S1", 1, 0, 1}, {3, "L1", 2, 1, 0}, {4, "S2", 1, 0, 1},
                              {5, "L2", 2, 1, 0}, {6, "P2", 0, 0, 1}, {7, "S3", 1, 0, 0}, {8, "L3", 2, 1, 0}});
    f.DisplayType = 4;
    f.PrimaryIndexFields = QStringLiteral("Id");
    TClientDataSet *ds = f.ClientDataSet.get();
    ds->MergeChangeLog();
    ds->SetFilter(QStringLiteral("grp__Visible = 1 OR grp__Visible = 2"));
    ds->SetFiltered(true);
    GoTo(f, "S1");
    f.ExpandCDS(QStringLiteral("Id"));
    EXPECT_EQ(State(f), QStringLiteral("P1:2 S1:2 L1:1 S2:1 L2:0 P2:1 S3:0 L3:0"));
    GoTo(f, "P1");
    f.CollapsCDS(QStringLiteral("Id"));
    EXPECT_EQ(State(f), QStringLiteral("P1:1 S1:4 L1:3 S2:0 L2:0 P2:1 S3:0 L3:0"));
    f.ExpandCDS(QStringLiteral("Id"));
    EXPECT_EQ(State(f), QStringLiteral("P1:2 S1:2 L1:1 S2:1 L2:0 P2:1 S3:0 L3:0"));
    f.FullExpandCDS(QStringLiteral("Id"));
    EXPECT_EQ(State(f), QStringLiteral("P1:2 S1:2 L1:1 S2:2 L2:1 P2:2 S3:2 L3:1"));
    f.FullCollapsCDS(QStringLiteral("Id"));
    EXPECT_EQ(State(f), QStringLiteral("P1:1 S1:0 L1:0 S2:0 L2:0 P2:1 S3:0 L3:0"));
    EXPECT_EQ(ds->RecordCount(), 2);
    EXPECT_EQ(ds->ChangeCount(), 0);
}

TEST_F(GridGroupsTest, ClosingThousandsOfRowsLeavesNoPendingChanges)
{
    std::vector<TGroupRow> rows;
    for (int town = 1; town <= 500; ++town) {
        rows.push_back({"HA", town, 0, 2});
        for (int street = 0; street < 4; ++street) {
            const int s = town * 10 + street;
            rows.push_back({"HB", town, s, 2});
            for (int d = 0; d < 8; ++d)
                rows.push_back({"D", town, s, 1});
            rows.push_back({"FB", town, s, 1});
        }
        rows.push_back({"FA", town, 0, 1});
    }
    rows.push_back({"T", 0, 0, 1});
    ASSERT_GT(rows.size(), 20000u);
    TGridFrame &f = Grouped(5, rows);
    f.FullCollapsCDS(QStringLiteral("Kraj"));
    EXPECT_EQ(f.ClientDataSet->ChangeCount(), 0);
    EXPECT_TRUE(f.ClientDataSet->LogChanges());
    // The towns and their footers and the total.
    EXPECT_EQ(f.ClientDataSet->RecordCount(), 500 * 2 + 1);
}

} // namespace
