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

// The nested lines of the owner's current row.
TClientDataSet *LinesOf(TClientDataSet &Owner) { return static_cast<TDataSetField *>(Owner.FieldByName("Lines"))->NestedDataSet(); }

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

// A grid shows the nested lines through a clone: what the clone posts or deletes changes the owner's row too, so
// the owner counts as changed and its packet carries the lines as they are now; the nested table and the clone
// stay on the same rows.
TEST(DataSetNested, AClonesEditsReachTheOwner)
{
    TClientDataSet ds;
    CreateOwnerOfLines(ds, false);
    ds.AppendRecord({Variant(1)});
    ds.First();
    TClientDataSet *lines = static_cast<TDataSetField *>(ds.FieldByName("Lines"))->NestedDataSet();
    for (int q = 1; q <= 3; ++q)
        lines->AppendRecord({Variant(q)});
    ds.MergeChangeLog();
    ASSERT_EQ(ds.ChangeCount(), 0);
    TClientDataSet clone;
    clone.CloneCursor(lines, false);
    clone.First();
    clone.Next();
    clone.Edit();
    clone.FieldByName("Qty")->SetAsInteger(20);
    clone.Post();
    EXPECT_EQ(ds.ChangeCount(), 1) << "the owner's row is changed";
    EXPECT_EQ(clone.RecNo(), 2);
    clone.Last();
    clone.Delete();
    EXPECT_EQ(ds.ChangeCount(), 2);
    EXPECT_EQ(Column(*lines, "Qty"), "1,20");
    EXPECT_EQ(Column(clone, "Qty"), "1,20");
    TClientDataSet copy;
    copy.SetData(ds.Data());
    copy.First();
    EXPECT_EQ(Column(*LinesOf(copy), "Qty"), "1,20");
    // The clone belongs to the owner as the nested table does, and follows it to another row's lines and to
    // a packet the owner takes.
    EXPECT_EQ(clone.DataSetField(), ds.FieldByName("Lines"));
    ds.AppendRecord({Variant(2)});
    EXPECT_TRUE(clone.IsEmpty());
    clone.AppendRecord({Variant(9)});
    ds.First();
    EXPECT_EQ(Column(clone, "Qty"), "1,20");
    ds.Last();
    EXPECT_EQ(Column(clone, "Qty"), "9");
    ds.SetData(copy.Data());
    ds.First();
    EXPECT_EQ(Column(clone, "Qty"), "1,20");
    // A clone of a table that is no nested one changes only its own rows.
    auto plain = MakeTable({"1:a:1"});
    plain->MergeChangeLog();
    TClientDataSet other;
    other.CloneCursor(plain.get(), false);
    other.Edit();
    other.FieldByName("Name")->SetAsString("b");
    other.Post();
    EXPECT_EQ(plain->ChangeCount(), 1);
}

// Merging the owner's changes merges its lines' too: a saved record's packet carries no line as changed, so a
// second save does not send the lines again; the lines shown stay as they are.
TEST(DataSetNested, MergingTheOwnerMergesItsLines)
{
    TClientDataSet ds;
    CreateOwnerOfLines(ds, false);
    // Row 1 with the line 4, row 2 with the lines 8 and 9 of which 8 is deleted again.
    for (int id : {1, 2}) {
        ds.AppendRecord({Variant(id)});
        LinesOf(ds)->AppendRecord({Variant(id * 4)});
    }
    LinesOf(ds)->AppendRecord({Variant(9)});
    LinesOf(ds)->First();
    LinesOf(ds)->Delete();
    ASSERT_GT(LinesOf(ds)->ChangeCount(), 0);
    ds.MergeChangeLog();
    EXPECT_EQ(LinesOf(ds)->ChangeCount(), 0);
    EXPECT_EQ(Column(*LinesOf(ds), "Qty"), "9");
    TClientDataSet copy;
    copy.SetData(ds.Data());
    for (copy.First(); !copy.Eof(); copy.Next())
        EXPECT_EQ(LinesOf(copy)->ChangeCount(), 0) << "row " << copy.RecNo();
    copy.First();
    EXPECT_EQ(Column(*LinesOf(copy), "Qty"), "4");
    copy.Last();
    EXPECT_EQ(Column(*LinesOf(copy), "Qty"), "9");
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
