#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/dbctrls/DBGrid.h"
#include "Platform/dbctrls/DataSetModel.h"
#include "Platform/rtl/Variant.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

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

} // namespace
