#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/dbctrls/DBGrid.h"
#include "Platform/dbctrls/DataSetModel.h"
#include "Platform/rtl/Variant.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

std::unique_ptr<TClientDataSet> Table(int rows)
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs()->Add("Id", ftInteger);
    ds->FieldDefs()->Add("Name", ftString, 20);
    ds->CreateDataSet();
    for (int i = 1; i <= rows; ++i)
        ds->AppendRecord({Variant(i), Variant(QStringLiteral("R%1").arg(i))});
    ds->MergeChangeLog();
    ds->First();
    return ds;
}

// The model's rows as "Id:Name" joined by ",".
QString Rows(const QAbstractItemModel &m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m.columnCount(); ++c)
            cells << m.index(r, c).data().toString();
        out << cells.join(':');
    }
    return out.join(',');
}

TEST(DataSetModel, FollowsTheTableThroughOpenAppendDeleteAndClose)
{
    auto ds = Table(3);
    TDataSource src;
    TDataSetModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetDataSource(&src);
    EXPECT_EQ(Rows(model), "");
    src.SetDataSet(ds.get());
    EXPECT_EQ(Rows(model), "1:R1,2:R2,3:R3");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Name");

    int moved = -2;
    QObject::connect(&model, &TDataSetModel::CurrentRowChanged, [&](int r) { moved = r; });
    ds->Last();
    EXPECT_EQ(moved, 2);
    ds->AppendRecord({Variant(4), Variant("R4")});
    EXPECT_EQ(Rows(model), "1:R1,2:R2,3:R3,4:R4");
    ds->First();
    ds->Delete();
    EXPECT_EQ(Rows(model), "2:R2,3:R3,4:R4");
    ds->Edit();
    ds->FieldByName("Name")->SetAsString("Dva");
    ds->Post();
    EXPECT_EQ(Rows(model), "2:Dva,3:R3,4:R4");
    ds->SetFilter("Id > 2");
    ds->SetFiltered(true);
    EXPECT_EQ(Rows(model), "3:R3,4:R4");

    // Chosen columns: order, titles, hidden ones left out.
    model.SetColumns({{"Name", "Naziv"}, {"Id", "", taRightJustify, 40, false}});
    EXPECT_EQ(Rows(model), "R3,R4");
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Naziv");
    ds->Close();
    EXPECT_EQ(Rows(model), "");
    ds->CreateDataSet();
    EXPECT_EQ(model.rowCount(), 0);
}

// The row header marks the current record: a walk with the controls disabled that ends elsewhere tells the
// views of the row that had the mark and the row that has it, and the mark follows an edit.
TEST(DataSetModel, RowHeaderMarkMovesWithTheCurrentRecord)
{
    auto ds = Table(5);
    TDataSource src;
    src.SetDataSet(ds.get());
    TDataSetModel model;
    model.SetDataSource(&src);
    std::vector<std::pair<int, int>> told;
    QObject::connect(&model, &QAbstractItemModel::headerDataChanged, [&](Qt::Orientation o, int first, int last) {
        if (o == Qt::Vertical)
            told.emplace_back(first, last);
    });
    auto toldOf = [&](int row) {
        return std::any_of(told.begin(), told.end(), [row](const auto &t) { return t.first <= row && row <= t.second; });
    };
    auto marks = [&] {
        QString out;
        for (int r = 0; r < model.rowCount(); ++r)
            out += model.headerData(r, Qt::Vertical).toString().isEmpty() ? QLatin1Char('.') : QLatin1Char('>');
        return out;
    };
    EXPECT_EQ(marks(), ">....");
    ds->DisableControls();
    ds->Next();
    ds->Next();
    ds->Next();
    ds->EnableControls();
    EXPECT_EQ(marks(), "...>.");
    EXPECT_TRUE(toldOf(0));
    EXPECT_TRUE(toldOf(3));
    told.clear();
    ds->Edit();
    EXPECT_EQ(model.headerData(3, Qt::Vertical).toString(), "I");
    ds->Cancel();
    ds->DisableControls();
    ds->First();
    ds->EnableControls();
    EXPECT_EQ(marks(), ">....");
    EXPECT_TRUE(toldOf(3));
}

TEST(DBGrid, CurrentRowFollowsTheTableBothWaysAndSelectionIsBookmarks)
{
    auto ds = Table(30);
    TDataSource src;
    src.SetDataSet(ds.get());
    TDBGrid grid;
    grid.resize(300, 200);
    grid.SetOptions(grid.Options() | dgMultiSelect);
    grid.SetDataSource(&src);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));

    ds->SetRecNo(20);
    EXPECT_EQ(grid.currentIndex().row(), 19);
    EXPECT_GT(grid.TopRow(), 0) << "the grid scrolls to the current record";
    grid.setCurrentIndex(grid.Model()->index(4, 1));
    EXPECT_EQ(ds->RecNo(), 5);

    // Ctrl+click toggles a row; a plain click clears the selection; bookmarks survive reordering.
    auto click = [&](int row, Qt::KeyboardModifiers mods) {
        const QRect r = grid.visualRect(grid.Model()->index(row, 0));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, mods, r.center());
    };
    grid.SetTopRow(0);
    click(1, Qt::ControlModifier);
    click(3, Qt::ControlModifier);
    EXPECT_EQ(grid.SelectedRows().Count(), 2);
    EXPECT_EQ(ds->RecNo(), 4);
    EXPECT_TRUE(grid.CurrentRowSelected());
    ds->AddIndex("desc", "Id", ixDescending);
    ds->SetIndexName("desc");
    int selectedIds = 0;
    for (int i = 0; i < grid.SelectedRows().Count(); ++i) {
        ds->GotoBookmark(grid.SelectedRows().Items(i));
        selectedIds += ds->FieldByName("Id")->AsInteger();
    }
    EXPECT_EQ(selectedIds, 2 + 4);
    ds->First();
    click(2, Qt::NoModifier);
    EXPECT_EQ(grid.SelectedRows().Count(), 0);

    EXPECT_EQ(grid.LeftCol(), 1); // the indicator column counts first
    EXPECT_GE(grid.VisibleRowCount(), 3);
}

// A table opened while the grid paints nothing (a frame's load) leaves the column titles painting again
// once the grid does.
TEST(DBGrid, TitlesPaintAgainAfterALoadWhileTheGridWasNotPainting)
{
    TDataSource src;
    TDBGrid grid;
    grid.resize(300, 200);
    grid.SetDataSource(&src);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.setUpdatesEnabled(false);
    auto ds = Table(3);
    src.SetDataSet(ds.get());
    grid.setUpdatesEnabled(true);
    EXPECT_TRUE(grid.horizontalHeader()->updatesEnabled());
    EXPECT_EQ(grid.Model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name"));
}

// A dragged column stays where it was dropped while the columns stay; once the table's fields take the
// dragged order, that order is shown once, not moved again.
TEST(DBGrid, ADraggedColumnIsShownOnceTheFieldsTakeItsOrder)
{
    auto ds = Table(3);
    TDataSource src;
    src.SetDataSet(ds.get());
    TDBGrid grid;
    grid.SetDataSource(&src);
    QHeaderView *header = grid.horizontalHeader();
    auto shown = [&] {
        QStringList out;
        for (int visual = 0; visual < header->count(); ++visual)
            out << grid.Model()->headerData(header->logicalIndex(visual), Qt::Horizontal).toString();
        return out.join(',');
    };
    ASSERT_EQ(shown(), QStringLiteral("Id,Name"));
    header->moveSection(1, 0);
    EXPECT_EQ(shown(), QStringLiteral("Name,Id"));
    grid.SetDataSource(&src); // the same columns again
    EXPECT_EQ(shown(), QStringLiteral("Name,Id"));
    ds->FieldByName("Name")->SetIndex(0);
    grid.SetDataSource(&src);
    EXPECT_EQ(shown(), QStringLiteral("Name,Id"));
}

// The selection keeps the order rows were selected in; a row selected again after its removal goes last,
// and every change of the selection is a new version.
TEST(BookmarkList, OrderMembershipAndVersions)
{
    TBookmarkList list;
    const QByteArray a("a"), b("b"), c("c");
    quint64 version = list.Version();
    auto changed = [&] {
        const bool yes = list.Version() != version;
        version = list.Version();
        return yes;
    };
    list.Add(a);
    list.Add(b);
    list.Add(c);
    EXPECT_TRUE(changed());
    list.Add(b);
    list.Add(QByteArray());
    EXPECT_FALSE(changed()) << "a row already selected, or none, changes nothing";
    EXPECT_EQ(list.Count(), 3);
    list.Remove(b);
    EXPECT_TRUE(changed());
    EXPECT_FALSE(list.Contains(b));
    list.Remove(b);
    EXPECT_FALSE(changed());
    list.Add(b);
    list.Remove(a);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0), c);
    EXPECT_EQ(list.Items(1), b);
    EXPECT_TRUE(list.Contains(b) && list.Contains(c) && !list.Contains(a));
    // Toggling one row many times leaves one entry.
    for (int i = 0; i < 1000; ++i) {
        list.Remove(a);
        list.Add(a);
    }
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(2), a);
    list.Clear();
    EXPECT_TRUE(changed());
    EXPECT_EQ(list.Count(), 0);
}

// A row's selected look follows the selection at once, however often the same row is asked.
TEST(DataSetModel, SelectedLookFollowsTheSelection)
{
    auto ds = Table(5);
    TDataSource src;
    src.SetDataSet(ds.get());
    TDBGrid grid;
    grid.SetOptions(grid.Options() | dgMultiSelect);
    grid.SetDataSource(&src);
    const QModelIndex cell = grid.Model()->index(2, 1);
    const QVariant plain = cell.data(Qt::BackgroundRole);
    ds->SetRecNo(3);
    grid.SetCurrentRowSelected(true);
    EXPECT_NE(cell.data(Qt::BackgroundRole), plain);
    EXPECT_NE(grid.Model()->index(2, 0).data(Qt::BackgroundRole), plain);
    EXPECT_EQ(grid.Model()->index(1, 0).data(Qt::BackgroundRole), plain);
    grid.SelectedRows().Clear();
    EXPECT_EQ(cell.data(Qt::BackgroundRole), plain);
}

} // namespace
