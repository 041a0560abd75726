// A row of a grid on an edit form that is itself a row of its parent's nested table: after the top record's
// data is replaced (a nested reply, a cancel, a recalculation), the middle level goes back to the parent
// record and the row to its own.
#include "tests/Client/edit/EditFormFixture.h"

#include "Client/grid/TGridFrame.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"

#include <gtest/gtest.h>

namespace {

struct TNestedTables
{
    TClientDataSet top;
    std::unique_ptr<TClientDataSet> middle = std::make_unique<TClientDataSet>();
    std::unique_ptr<TClientDataSet> detail = std::make_unique<TClientDataSet>();

    TNestedTables()
    {
        top.FieldDefs()->Add("Id", ftInteger);
        TFieldDef *lines = top.FieldDefs()->AddFieldDef();
        lines->Name = "Lines";
        lines->DataType = ftDataSet;
        lines->ChildDefs()->Add("LineId", ftInteger);
        TFieldDef *sub = lines->ChildDefs()->AddFieldDef();
        sub->Name = "Sub";
        sub->DataType = ftDataSet;
        sub->ChildDefs()->Add("SubId", ftInteger);
        sub->ChildDefs()->Add("Qty", ftInteger);
        top.CreateDataSet();
        top.AppendRecord({Variant(1)});
        TClientDataSet *l = static_cast<TDataSetField *>(top.FieldByName("Lines"))->NestedDataSet();
        for (int line : {10, 20}) {
            l->AppendRecord({Variant(line)});
            TClientDataSet *s = static_cast<TDataSetField *>(l->FieldByName("Sub"))->NestedDataSet();
            for (int i = 1; i <= 2; ++i)
                s->AppendRecord({Variant(line * 10 + i), Variant(i)});
        }
        top.MergeChangeLog();
        top.First();
        middle->CloneCursor(static_cast<TDataSetField *>(top.FieldByName("Lines"))->NestedDataSet(), false);
        middle->Locate(QStringLiteral("LineId"), Variant(20), {});
        detail->CloneCursor(static_cast<TDataSetField *>(middle->FieldByName("Sub"))->NestedDataSet(), false);
        detail->Locate(QStringLiteral("SubId"), Variant(202), {});
    }
};

class EditNestedDetail : public EditFormTest
{
};

// A row of a sub-detail grid given up after the top record changed: the top record takes its copy back, the
// middle level returns to the parent form's line and the row to its own, with its old value.
TEST_F(EditNestedDetail, CancellingARowOfATwoLevelNestingPutsBothLevelsBack)
{
    TNestedTables t;
    TClientEdit parent;
    parent.PrimaryIndexFields = QStringLiteral("LineId");
    parent.Request = dm->GetNullRequest(*parent.RequestDoc);
    parent.Request.Body().Set_MasterViewPosition(20);
    TGridFrame frame;
    frame.ParentEdit = &parent;
    TClientEdit form;
    form.Request = dm->GetNullRequest(*form.RequestDoc);
    form.IsFromEdit = true;
    form.UseDataSet(t.detail.get());
    form.SenderComponent = &frame;
    form.PrimaryIndexFields = QStringLiteral("SubId");
    form.Restore_Data = t.top.Data();
    form.Restore_ChangeCount = t.top.ChangeCount();
    form.Restore_Id = 202;

    t.detail->Edit();
    t.detail->FieldByName("Qty")->SetAsInteger(9);
    t.detail->Post();
    ASSERT_TRUE(form.CancelData());
    ASSERT_TRUE(t.middle->Active());
    EXPECT_EQ(t.middle->FieldByName("LineId")->AsInteger(), 20);
    ASSERT_TRUE(t.detail->Active());
    EXPECT_EQ(t.detail->FieldByName("SubId")->AsInteger(), 202);
    EXPECT_EQ(t.detail->FieldByName("Qty")->AsInteger(), 2);
    EXPECT_EQ(form.Restore_Id, -1);
    EXPECT_TRUE(form.Restore_Data.isEmpty());
    // A one-level nesting needs no middle level: the row alone goes back.
    t.detail->First();
    form.ReattachDetailDataSet(&t.top, t.detail.get(), 202, QString(), QStringLiteral("Sub"));
    EXPECT_EQ(t.detail->FieldByName("SubId")->AsInteger(), 202);
}

} // namespace
