#include "DataTestUtil.h"

#include "Platform/data/Aggregates.h"

#include <gtest/gtest.h>

using namespace DataTest;

namespace {

std::unique_ptr<TClientDataSet> GroupTable()
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs()->Add("Grp", ftString, 5);
    ds->FieldDefs()->Add("IsLeaf", ftInteger);
    ds->FieldDefs()->Add("Amount", ftCurrency);
    ds->CreateDataSet();
    ds->AppendRecord({Variant("A"), Variant(1), Variant(Currency(10))});
    ds->AppendRecord({Variant("B"), Variant(1), Variant(Currency(5))});
    ds->AppendRecord({Variant("A"), Variant(0), Variant(Currency(100))});
    ds->AppendRecord({Variant("A"), Variant(1), Variant(Currency(7))});
    ds->MergeChangeLog();
    return ds;
}

} // namespace

TEST(DataSetAggregates, TotalsAndGroupsFollowEdits)
{
    auto ds = GroupTable();
    ds->AddIndex("byGrp", "Grp", 0, "", "", 1);
    ds->SetIndexName("byGrp");
    TAggregate *total = ds->Aggregates()->Add();
    total->AggregateName = "Amount";
    total->Expression = "sum([IsLeaf] * [Amount])";
    total->Active = true;
    TAggregate *perGroup = ds->Aggregates()->Add();
    perGroup->AggregateName = "GROUPING_Grp";
    perGroup->Expression = "SUM(Amount) / COUNT(*)";
    perGroup->IndexName = "byGrp";
    perGroup->GroupingLevel = 1;
    perGroup->Active = true;
    TAggregate *stats = ds->Aggregates()->Add();
    stats->Expression = "max(Amount) - min(Amount)";
    stats->Active = true;
    EXPECT_TRUE(VarIsNull(total->Value())) << "nothing while the aggregates are off";
    ds->SetAggregatesActive(true);
    EXPECT_DOUBLE_EQ(total->Value().ToDouble(), 22);
    EXPECT_DOUBLE_EQ(stats->Value().ToDouble(), 95);
    ds->First(); // group A
    EXPECT_NEAR(perGroup->Value().ToDouble(), 39, 1e-9);
    ds->Last(); // group B
    EXPECT_DOUBLE_EQ(perGroup->Value().ToDouble(), 5);
    ds->Edit();
    ds->FieldByName("Amount")->SetAsCurrency(Currency(15));
    ds->Post();
    EXPECT_DOUBLE_EQ(total->Value().ToDouble(), 32);
    EXPECT_DOUBLE_EQ(perGroup->Value().ToDouble(), 15);
    ds->AppendRecord({Variant("B"), Variant(1), Variant(Currency(1))});
    EXPECT_DOUBLE_EQ(total->Value().ToDouble(), 33);
    EXPECT_DOUBLE_EQ(perGroup->Value().ToDouble(), 8);
    ds->Delete();
    EXPECT_DOUBLE_EQ(total->Value().ToDouble(), 32);
    ds->SetIndexName("");
    EXPECT_TRUE(VarIsNull(perGroup->Value())) << "a group aggregate needs its index";
    auto *field = new TAggregateField(ds.get(), "Amount");
    (void)field;
    EXPECT_DOUBLE_EQ(ds->FieldByName("Amount")->Value().ToDouble(), 15) << "data field first";
}

TEST(DataSetClone, ClonesShareRowsAndSeeEdits)
{
    auto ds = MakeTable({"1:a:1", "2:b:2", "3:c:3"});
    ds->SetIndexFieldNames("Name");
    TClientDataSet clone;
    clone.CloneCursor(ds.get(), false);
    EXPECT_EQ(clone.IndexFieldNames(), "Name");
    clone.SetIndexFieldNames("Amount");
    clone.Last();
    clone.Edit();
    clone.FieldByName("Name")->SetAsString("a0");
    clone.Post();
    EXPECT_EQ(Column(*ds, "Name"), "a,a0,b") << "the edit reaches the source, in its own order";
    ds->Locate("Id", Variant(1), 0);
    ds->Delete();
    EXPECT_EQ(Column(clone, "Id"), "2,3");
    EXPECT_EQ(clone.ChangeCount(), 2);
    TClientDataSet reset;
    reset.CloneCursor(ds.get(), true);
    EXPECT_EQ(reset.IndexFieldNames(), "");
    EXPECT_EQ(Column(reset, "Id"), "2,3");
    ds->EmptyDataSet();
    EXPECT_TRUE(clone.IsEmpty());
}

TEST(DataSetAppendMerge, AppendAndMergeByKey)
{
    auto ds = MakeTable({"1:a:1", "2:b:2"});
    auto more = MakeTable({"2:B:20", "3:c:3"});
    TClientDataSet appended;
    appended.CloneCursor(ds.get(), true);
    ds->AppendData(more->Data());
    EXPECT_EQ(Column(*ds, "Name"), "a,b,B,c");
    EXPECT_EQ(ds->ChangeCount(), 0);
    auto base = MakeTable({"1:a:1", "2:b:2"});
    base->MergeData(more->Data(), "Id");
    EXPECT_EQ(Column(*base, "Name"), "a,B,c");
    EXPECT_EQ(Column(*base, "Amount"), "1,20,3");
}

namespace {

// A table of "Id" with the nested table "Lines" of "Qty" (and "Note").
void CreateOwnerOfLines(TClientDataSet &ds, bool withNote)
{
    ds.FieldDefs()->Add("Id", ftInteger);
    TFieldDef *n = ds.FieldDefs()->AddFieldDef();
    n->Name = "Lines";
    n->DataType = ftDataSet;
    n->ChildDefs()->Add("Qty", ftInteger);
    if (withNote)
        n->ChildDefs()->Add("Note", ftWideString, 20);
    ds.CreateDataSet();
}

} // namespace

// A line posted in the nested table reaches the owner's row and the table goes on from where it was: the
// cursor stays on the posted line and a clone over the lines keeps seeing them.
TEST(DataSetNested, APostedLineStaysCurrent)
{
    TClientDataSet ds;
    CreateOwnerOfLines(ds, true);
    ds.AppendRecord({Variant(1)});
    ds.First();
    TClientDataSet *lines = static_cast<TDataSetField *>(ds.FieldByName("Lines"))->NestedDataSet();
    for (int q = 1; q <= 4; ++q)
        lines->AppendRecord({Variant(q), Variant(QStringLiteral("n%1").arg(q))});
    ds.MergeChangeLog();
    TClientDataSet clone;
    clone.CloneCursor(lines, false);
    lines->First();
    lines->Next();
    lines->Next();
    lines->Edit();
    lines->FieldByName("Qty")->SetAsInteger(30);
    lines->Post();
    EXPECT_EQ(lines->FieldByName("Qty")->AsInteger(), 30);
    EXPECT_EQ(lines->FieldByName("Note")->AsString(), "n3");
    EXPECT_EQ(lines->RecNo(), 3);
    EXPECT_EQ(Column(clone, "Qty"), "1,2,30,4");
    EXPECT_EQ(ds.ChangeCount(), 1) << "the owner's row is changed";
    // The owner's packet carries the row as loaded and as changed; read back, the line is the changed one.
    TClientDataSet copy;
    copy.SetData(ds.Data());
    copy.First();
    EXPECT_EQ(Column(*static_cast<TDataSetField *>(copy.FieldByName("Lines"))->NestedDataSet(), "Qty"), "1,2,30,4");
    copy.CancelUpdates();
    copy.First();
    EXPECT_EQ(Column(*static_cast<TDataSetField *>(copy.FieldByName("Lines"))->NestedDataSet(), "Qty"), "1,2,3,4");
}

TEST(DataSetNested, EditsInTheNestedTableReachTheOwner)
{
    TClientDataSet ds;
    CreateOwnerOfLines(ds, false);
    ds.AppendRecord({Variant(1)});
    ds.AppendRecord({Variant(2)});
    ds.First();
    TClientDataSet *lines = static_cast<TDataSetField *>(ds.FieldByName("Lines"))->NestedDataSet();
    lines->AppendRecord({Variant(5)});
    lines->AppendRecord({Variant(6)});
    ds.Next();
    EXPECT_TRUE(lines->IsEmpty()) << "the nested table follows the owner's record";
    lines->AppendRecord({Variant(7)});
    ds.First();
    EXPECT_EQ(Column(*lines, "Qty"), "5,6");
    ds.Last();
    EXPECT_EQ(Column(*lines, "Qty"), "7");
    TClientDataSet copy;
    copy.SetData(ds.Data());
    copy.First();
    EXPECT_EQ(Column(*static_cast<TDataSetField *>(copy.FieldByName("Lines"))->NestedDataSet(), "Qty"), "5,6");
}
