/*
 * Tests the change log of a client data set: how edits are recorded, undone, cancelled, merged and
 * passed on in packets. Most tests edit a small table and compare its Snapshot text, which shows
 * the visible rows with their status and the number of logged changes. Two kinds of packet are
 * covered: Data carries rows and log together, while Delta carries the changed rows with their old
 * values.
 */
#include "DataTestUtil.h"

#include <gtest/gtest.h>

using namespace DataTest;

namespace {

// Rows with their update status, e.g. "1a=,2x*,5e+" (= unmodified, * modified, + inserted).
QString Snapshot(TClientDataSet &ds)
{
    // Walks the data set itself, so the cursor ends on the first row wherever it was before; a
    // test that needs another row must move there again. Deleted rows are not visited and show
    // only in the change count.
    QStringList out;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        // The status value is the index into this string, so the order of the characters must
        // match the order of the status constants.
        const char *st = "=*+-";
        out << ds.FieldByName("Id")->AsString() + ds.FieldByName("Name")->AsString() + QLatin1Char(st[ds.UpdateStatus()]);
    }
    ds.First();
    return out.join(',') + QStringLiteral(" changes:%1").arg(ds.ChangeCount());
}

// Leaves the cursor on the edited row. If the id is missing, the assertion ends this helper only,
// and the calling test carries on.
void SetName(TClientDataSet &ds, int id, const char *name)
{
    ASSERT_TRUE(ds.Locate("Id", Variant(id), 0));
    ds.Edit();
    ds.FieldByName("Name")->SetAsString(name);
    ds.Post();
}

} // namespace

TEST(DataSetChangeLog, SavePointRestoresRowsOrderAndLog)
{
    auto ds = MakeTable({"1:a", "2:b", "3:c"});
    SetName(*ds, 2, "x");
    const QString before = Snapshot(*ds);
    const int sp = ds->SavePoint();
    SetName(*ds, 1, "y");
    SetName(*ds, 2, "z");
    ds->SetRecNo(3);
    ds->Delete();
    ds->First();
    // Inserting while on the first row puts the new row ahead of it, so 9 leads the snapshot, with
    // an empty name.
    ds->Insert();
    ds->FieldByName("Id")->SetAsInteger(9);
    ds->Post();
    ds->AppendRecord({Variant(10), Variant("k")});
    // Each edit counts separately, even on the same row: x and then z on row 2, y on row 1, the
    // deletion of 3, and the new rows 9 and 10 make 6.
    EXPECT_EQ(Snapshot(*ds), "9+,1y*,2z*,10k+ changes:6");
    ds->SetSavePoint(sp);
    EXPECT_EQ(Snapshot(*ds), before);
    EXPECT_EQ(before, "1a=,2x*,3c= changes:1");
    EXPECT_THROW(ds->SetSavePoint(99), EDatabaseError);
    // The change made before the save point is still in the log after the restore, so cancelling
    // takes row 2 from x back to b.
    ds->CancelUpdates();
    EXPECT_EQ(Snapshot(*ds), "1a=,2b=,3c= changes:0");
}

TEST(DataSetChangeLog, UndoRevertMergeAndLogChangesOff)
{
    auto ds = MakeTable({"1:a", "2:b", "3:c"});
    SetName(*ds, 3, "x");
    SetName(*ds, 1, "y");
    // The latest change is the y on row 1, so that one goes and the earlier x on row 3 stays.
    EXPECT_TRUE(ds->UndoLastChange(true));
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 1) << "following the change lands on its row";
    EXPECT_EQ(Snapshot(*ds), "1a=,2b=,3x* changes:1");
    ds->Locate("Id", Variant(3), 0);
    ds->RevertRecord();
    EXPECT_EQ(Snapshot(*ds), "1a=,2b=,3c= changes:0");
    EXPECT_FALSE(ds->UndoLastChange(true));
    ds->SetRecNo(2);
    ds->Delete();
    ds->AppendRecord({Variant(4), Variant("d")});
    // Merging makes the current rows the new base: row 2 is gone for good and row 4 counts as
    // unmodified.
    ds->MergeChangeLog();
    EXPECT_EQ(Snapshot(*ds), "1a=,3c=,4d= changes:0");
    // With logging off, edits go straight into the base rows: q shows as unmodified and the
    // deletion of row 4 adds nothing to the count.
    ds->SetLogChanges(false);
    SetName(*ds, 1, "q");
    ds->Last();
    ds->Delete();
    EXPECT_EQ(Snapshot(*ds), "1q=,3c= changes:0");
}

TEST(DataSetChangeLog, OldNewAndCurValues)
{
    auto ds = MakeTable({"1:a", "2:b"});
    ds->Edit();
    ds->FieldByName("Name")->SetAsString("n1");
    EXPECT_EQ(ds->FieldByName("Name")->OldValue().ToString(), "a");
    EXPECT_EQ(ds->FieldByName("Name")->NewValue().ToString(), "n1");
    // Until Post, CurValue still gives the stored value and NewValue the one being edited.
    EXPECT_EQ(ds->FieldByName("Name")->CurValue().ToString(), "a");
    ds->Post();
    ds->Edit();
    ds->FieldByName("Name")->SetAsString("n2");
    ds->Post();
    EXPECT_EQ(ds->FieldByName("Name")->OldValue().ToString(), "a") << "the value before the first change";
    EXPECT_EQ(ds->UpdateStatus(), usModified);
}

TEST(DataSetChangeLog, DeltaHoldsOldValuesOfChangedRows)
{
    auto ds = MakeTable({"1:a:1", "2:b:2", "3:c:3", "4:d:4"});
    SetName(*ds, 2, "bb");
    ds->Locate("Id", Variant(3), 0);
    ds->Delete();
    ds->AppendRecord({Variant(5), Variant("e"), Variant(5.0)});
    SetName(*ds, 1, "aa");
    ds->Locate("Id", Variant(1), 0);
    ds->Edit();
    // This second edit of row 1 joins the first one in the delta: the row gets one changed form
    // holding both the new name and the null amount.
    ds->FieldByName("Amount")->Clear();
    ds->Post();

    TClientDataSet delta;
    delta.SetData(ds->Delta());
    delta.Tag = 719;
    QStringList rows;
    for (delta.First(); !delta.Eof(); delta.Next()) {
        const char *st = "=*+-";
        QString line = QString(QLatin1Char(st[delta.UpdateStatus()])) + delta.FieldByName("Id")->AsString();
        // An empty variant means the field was not changed and is written as "~"; a null means it
        // was changed to null. Row 2 therefore ends in "~" and row 1 in "null". Row 4 was not
        // touched and does not appear.
        const Variant nv = delta.FieldByName("Name")->NewValue();
        line += ":" + (VarIsEmpty(nv) ? QStringLiteral("~") : VarToStr(nv));
        line += "/" + VarToStr(delta.FieldByName("Name")->OldValue());
        const Variant na = delta.FieldByName("Amount")->NewValue();
        line += ":" + (VarIsEmpty(na) ? QStringLiteral("~") : VarIsNull(na) ? QStringLiteral("null") : VarToStr(na));
        rows << line;
    }
    // Natural order: 1 (original, changed), 2 (original, changed), 3 deleted, 5 inserted. The changed
    // form holds only what changed: its Id is read through the old value.
    EXPECT_EQ(rows.join(' '), "=1:a/a:1 *:aa/a:null =2:b/b:2 *:bb/b:~ -3:c/c:3 +5:e/e:5");
}

TEST(DataSetChangeLog, PacketKeepsTheLog)
{
    auto ds = MakeTable({"1:a", "2:b", "3:c"});
    SetName(*ds, 2, "x");
    ds->Locate("Id", Variant(3), 0);
    ds->Delete();
    ds->AppendRecord({Variant(4), Variant("d")});
    const QString before = Snapshot(*ds);
    TClientDataSet copy;
    copy.SetData(ds->Data());
    EXPECT_EQ(Snapshot(copy), before);
    // The copy can go back to the loaded rows by itself: row 2 gets its b again, the deleted row 3
    // returns and the added row 4 disappears.
    copy.CancelUpdates();
    EXPECT_EQ(Snapshot(copy), "1a=,2b=,3c= changes:0");
}
