/*
 * Drives a client dataset as a program's screens would: it moves the cursor, looks up fields,
 * edits rows and watches events, bookmarks and data links. Most tests start from MakeTable, whose
 * strings hold the Id, Name and Amount of one row apart by colons, and compare the rows through
 * Column, which joins one field of all rows with commas. The checks build on one another within a
 * test, since cursor, edit state and logs carry over from step to step. The last two tests attach
 * links through a TDataSource and check which notifications a dataset change sends through it.
 */
#include "DataTestUtil.h"

#include "Platform/data/DataSource.h"

#include <gtest/gtest.h>

using namespace DataTest;

TEST(DataSetNavigation, CreateAppendAndWalk)
{
    // The third row has nothing after its last colon, which makes Amount null rather than zero.
    auto ds = MakeTable({"1:a:1.5", "2:b:2", "3:c:"});
    EXPECT_EQ(ds->RecordCount(), 3);
    EXPECT_TRUE(ds->Bof());
    EXPECT_EQ(ds->RecNo(), 1);
    ds->Next();
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "b");
    EXPECT_EQ(ds->RecNo(), 2);
    ds->Last();
    EXPECT_TRUE(ds->Eof());
    EXPECT_TRUE(ds->FieldByName("Amount")->IsNull());
    // Next on the last row leaves the cursor there, so RecNo stays 3 and does not run on to 4.
    ds->Next();
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->RecNo(), 3);
    // MoveBy returns the distance really travelled: from row 3, five back is stopped at row 1, so
    // -2.
    EXPECT_EQ(ds->MoveBy(-5), -2);
    EXPECT_TRUE(ds->Bof());
    ds->SetRecNo(2);
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 2);
    EXPECT_EQ(Column(*ds, "Name"), "a,b,c");
}

TEST(DataSetNavigation, EmptyTableIsBofAndEof)
{
    auto ds = MakeTable({});
    EXPECT_TRUE(ds->IsEmpty());
    EXPECT_TRUE(ds->Bof());
    EXPECT_TRUE(ds->Eof());
    // With no current row RecNo is -1, not 0, and Delete has nothing to act on, so it throws.
    EXPECT_EQ(ds->RecNo(), -1);
    EXPECT_THROW(ds->Delete(), EDatabaseError);
}

// Fields are found by name without regard to case in a wide table too, through every change of its list:
// fields made by opening, one added by hand, one deleted, one moved, the list cleared; of two fields of one
// name the first in column order, after a move too.
TEST(DataSetNavigation, FieldsByNameFollowTheFieldList)
{
    TClientDataSet ds;
    // Eleven names here and twenty more from the loop give 31 stored fields. Non-ASCII letters
    // such as Č and Σ are among them because lookup must fold more than A to Z.
    QStringList names = {"Id", "Naziv", "Čas", "Znesek", "Kraj", "Pošta", "Ulica", "Opomba", "Datum", "Status", "ΣΥΝΟΛΟ"};
    for (int i = 1; i <= 20; ++i)
        names << QStringLiteral("Polje%1").arg(i);
    for (const QString &n : names)
        ds.FieldDefs()->Add(n, ftWideString, 10);
    auto *calc = new TIntegerField(&ds, "Izračun");
    calc->SetFieldKind(fkCalculated);
    // Differs from Naziv by case alone, so one lookup has two candidates and column order has to
    // decide.
    auto *twin = new TIntegerField(&ds, "NAZIV");
    twin->SetFieldKind(fkCalculated);
    ds.CreateDataSet();
    EXPECT_EQ(ds.FindField("naziv"), ds.Fields(1));
    // Moving the twin to the front pushes Naziv from index 1 to 2. A name lookup that was
    // remembered from before the move would still return Naziv here.
    twin->SetIndex(0);
    EXPECT_EQ(ds.FindField("naziv"), twin);
    twin->SetIndex(ds.FieldCount() - 1);
    EXPECT_EQ(ds.FindField("naziv"), ds.Fields(1));
    // With the twin last, the stored fields stand at 0 to 30 in the order of names, so the
    // position in the list is also the column index. Upper-casing Naziv matches both fields, and
    // index 1 wins.
    for (const QString &n : names)
        EXPECT_EQ(ds.FindField(n.toUpper()), ds.Fields(int(names.indexOf(n)))) << n.toStdString();
    EXPECT_EQ(ds.FindField("čas")->FieldName(), "Čas");
    EXPECT_EQ(ds.FindField("σύνολο"), nullptr) << "accents are no case";
    EXPECT_EQ(ds.FindField("συνολο")->FieldName(), "ΣΥΝΟΛΟ");
    EXPECT_EQ(ds.FindField("IZRAČUN"), calc);
    EXPECT_EQ(ds.FindField("Manjka"), nullptr);
    ds.FindField("Kraj")->SetIndex(0);
    EXPECT_EQ(ds.FindField("kraj"), ds.Fields(0));
    // The table's expressions name its columns without regard to case too.
    ds.Append();
    // The first row has x in Polje20 and a null ΣΥΝΟΛΟ; the second is all null. The filter
    // therefore has one row to keep and one to drop, and the count of 1 shows that both column
    // names were resolved.
    ds.FieldByName("Polje20")->SetAsString("x");
    ds.Post();
    ds.Append();
    ds.Post();
    ds.SetFilter("POLJE20 = 'x' AND συνολο IS NULL");
    ds.SetFiltered(true);
    EXPECT_EQ(ds.RecordCount(), 1);
    ds.SetFiltered(false);
    ds.Close();
    // Deleting the field object must also take it off the dataset's list, or the lookup would hand
    // out a dangling pointer.
    delete calc;
    EXPECT_EQ(ds.FindField("Izračun"), nullptr);
    auto *later = new TIntegerField(&ds, "Kasneje");
    later->SetFieldKind(fkCalculated);
    EXPECT_EQ(ds.FindField("KASNEJE"), later);
    ds.ClearFields();
    EXPECT_EQ(ds.FindField("Id"), nullptr);
}

TEST(DataSetEditing, EditPostCancelInsertDelete)
{
    auto ds = MakeTable({"1:a:1", "2:b:2", "3:c:3"});
    ds->Next();
    ds->Edit();
    ds->FieldByName("Name")->SetAsString("bb");
    EXPECT_TRUE(ds->Modified());
    // Cancel throws away the pending bb, and the row reads b again. The same edit is then repeated
    // with Post to show the difference.
    ds->Cancel();
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "b");
    ds->Edit();
    ds->FieldByName("Name")->SetAsString("bb");
    ds->Post();
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "bb");
    EXPECT_EQ(ds->RecNo(), 2);
    // Insert goes before the current row in the natural order.
    ds->Insert();
    ds->FieldByName("Id")->SetAsInteger(9);
    ds->FieldByName("Name")->SetAsString("x");
    ds->Post();
    // The new row takes position 2 and pushes bb to 3; the cursor stays on the new row after Post.
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_EQ(Column(*ds, "Name"), "a,x,bb,c");
    // Selects the inserted row x. After its deletion the following row moves up into position 2,
    // so the cursor stands on bb.
    ds->SetRecNo(2);
    ds->Delete();
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "bb");
    ds->Last();
    ds->Delete();
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "bb") << "deleting the last row lands on the new last";
    EXPECT_EQ(Column(*ds, "Name"), "a,bb");
}

TEST(DataSetEditing, EventsInOrder)
{
    auto ds = MakeTable({"1:a:1"});
    QStringList log;
    // Builds a handler that appends its own name to the shared log; the name is captured by value
    // because it is a parameter of this lambda, the log by reference.
    auto rec = [&](const char *name) { return [&log, name](TDataSet *) { log << QString::fromLatin1(name); }; };
    ds->BeforeInsert = rec("BeforeInsert");
    ds->AfterInsert = rec("AfterInsert");
    // Runs between BeforeInsert and AfterInsert, so the 7 is already in the new row before the
    // caller sets anything.
    ds->OnNewRecord = [&](TDataSet *d) { log << "OnNewRecord"; d->FieldByName("Id")->SetAsInteger(7); };
    ds->BeforePost = rec("BeforePost");
    ds->AfterPost = rec("AfterPost");
    ds->BeforeDelete = rec("BeforeDelete");
    ds->AfterDelete = rec("AfterDelete");
    ds->BeforeEdit = rec("BeforeEdit");
    ds->AfterCancel = rec("AfterCancel");
    // The field already reads as the proposed value in here. Throwing refuses it: the earlier n
    // comes back and OnChange does not run, which is why Validate:bad has no Change after it in
    // the log.
    ds->FieldByName("Name")->OnValidate = [&](TField *f) {
        log << "Validate:" + f->AsString();
        if (f->AsString() == "bad")
            throw EDatabaseError("bad value");
    };
    ds->FieldByName("Name")->OnChange = [&](TField *) { log << "Change"; };
    ds->Append();
    ds->FieldByName("Name")->SetAsString("n");
    EXPECT_THROW(ds->FieldByName("Name")->SetAsString("bad"), EDatabaseError);
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "n") << "a rejected value is not kept";
    ds->Post();
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 7);
    ds->Edit();
    ds->Cancel();
    ds->Delete();
    // The whole sequence is compared as one string, so a missing, extra or misplaced event fails
    // the test alike.
    EXPECT_EQ(log.join(' '), "BeforeInsert OnNewRecord AfterInsert Validate:n Change Validate:bad BeforePost AfterPost "
                             "BeforeEdit AfterCancel BeforeDelete AfterDelete");
}

TEST(DataSetEditing, RequiredReadOnlyAndAutoInc)
{
    TClientDataSet ds;
    ds.FieldDefs()->Add("Id", ftAutoInc);
    ds.FieldDefs()->Add("Code", ftString, 3, true);
    ds.CreateDataSet();
    ds.Append();
    // Code is required and still null, so Post throws. The row stays pending, and the next
    // assignment and Post complete it without a second Append.
    EXPECT_THROW(ds.Post(), EDatabaseError);
    ds.FieldByName("Code")->SetAsString("ABCDE");
    ds.Post();
    EXPECT_EQ(ds.FieldByName("Code")->AsString(), "ABC") << "texts are cut to the field's size";
    EXPECT_EQ(ds.FieldByName("Id")->AsInteger(), 1);
    // A null given for the auto-increment field does not stay null: the row gets the next number,
    // 2.
    ds.AppendRecord({Variant(), Variant("X")});
    EXPECT_EQ(ds.FieldByName("Id")->AsInteger(), 2);
    ds.FieldByName("Code")->ReadOnly = true;
    ds.Edit();
    EXPECT_THROW(ds.FieldByName("Code")->SetAsString("Y"), EDatabaseError);
    ds.Cancel();
    // FieldByName throws for an unknown name, whereas FindField returns null.
    EXPECT_THROW(ds.FieldByName("Nope"), EDatabaseError);
}

TEST(DataSetEditing, CalculatedFields)
{
    TClientDataSet ds;
    ds.FieldDefs()->Add("A", ftInteger);
    // The field is made by hand before the table is created and marked as calculated, since its
    // value comes from OnCalcFields and not from a stored column.
    auto *calc = new TIntegerField(&ds, "Twice");
    calc->SetFieldKind(fkCalculated);
    ds.OnCalcFields = [](TDataSet *d) {
        d->FieldByName("Twice")->SetAsInteger(d->FieldByName("A")->AsInteger() * 2);
    };
    ds.CreateDataSet();
    ds.AppendRecord({Variant(4)});
    ds.AppendRecord({Variant(5)});
    ds.First();
    EXPECT_EQ(ds.FieldByName("Twice")->AsInteger(), 8);
    ds.Next();
    EXPECT_EQ(ds.FieldByName("Twice")->AsInteger(), 10);
    ds.Edit();
    // No Post follows: setting A to 6 is enough to make Twice read 12.
    ds.FieldByName("A")->SetAsInteger(6);
    EXPECT_EQ(ds.FieldByName("Twice")->AsInteger(), 12) << "recomputed while editing";
}

TEST(DataSetEditing, BookmarksSurviveOtherChanges)
{
    auto ds = MakeTable({"1:a:1", "2:b:2", "3:c:3"});
    ds->SetRecNo(3);
    // The bookmark names the row, not its position: after row 1 is deleted it still leads to c,
    // now at RecNo 2. Once c itself is deleted it is invalid, and going to it throws.
    const TBookmark b = ds->GetBookmark();
    ds->First();
    ds->Delete();
    EXPECT_TRUE(ds->BookmarkValid(b));
    ds->GotoBookmark(b);
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "c");
    EXPECT_EQ(ds->RecNo(), 2);
    ds->Delete();
    EXPECT_FALSE(ds->BookmarkValid(b));
    EXPECT_THROW(ds->GotoBookmark(b), EDatabaseError);
}

namespace {
// Writes each notification as one word into the log, so that a test can compare a whole sequence
// as a string. Flags show as 1 or 0, and a null field in RecordChanged, logged as record, stands
// for the row as a whole.
struct RecordingLink : TDataLink
{
    QStringList log;
    void ActiveChanged() override { log << QStringLiteral("active:%1").arg(Active()); }
    void EditingChanged() override { log << QStringLiteral("editing:%1").arg(Editing()); }
    void DataSetChanged() override { log << "changed"; }
    void DataSetScrolled(int) override { log << "scrolled"; }
    void RecordChanged(TField *f) override { log << (f ? "field:" + f->FieldName() : QStringLiteral("record")); }
};
} // namespace

TEST(DataSource, LinksFollowStateScrollAndChanges)
{
    auto ds = MakeTable({"1:a:1", "2:b:2"});
    TDataSource src;
    RecordingLink link;
    link.SetDataSource(&src);
    src.SetDataSet(ds.get());
    EXPECT_TRUE(link.Active());
    // Attaching the open table has already sent notifications; they are dropped so that the next
    // check sees those of Next alone.
    link.log.clear();
    ds->Next();
    EXPECT_EQ(link.log.join(' '), "scrolled");
    link.log.clear();
    ds->DisableControls();
    ds->First();
    ds->Next();
    EXPECT_TRUE(link.log.isEmpty()) << "nothing reaches the controls while they are disabled";
    // The two moves made while disabled are not replayed; one changed stands for both.
    ds->EnableControls();
    EXPECT_EQ(link.log.join(' '), "changed");
    link.log.clear();
    src.Edit();
    EXPECT_EQ(ds->State(), dsEdit);
    ds->FieldByName("Name")->SetAsString("z");
    ds->Post();
    // Post accounts for editing:0 and changed; what precedes them comes from the edit and the
    // assignment.
    EXPECT_EQ(link.log.join(' '), "editing:1 record field:Name editing:0 changed");
    ds->Close();
    EXPECT_FALSE(link.Active());
}

TEST(DataSource, FieldLinkAndSignals)
{
    // The counters outlive the source and the link, whose ends signal once more.
    int changes = 0;
    int stateSignals = 0;
    auto ds = MakeTable({"1:a:1", "2:b:2"});
    TDataSource src;
    src.SetDataSet(ds.get());
    TFieldDataLink fl;
    fl.OnDataChange = [&] { ++changes; };
    fl.SetDataSource(&src);
    fl.SetFieldName("Name");
    ASSERT_NE(fl.Field(), nullptr);
    // Connected after the source has its dataset, so attaching is not counted. Of the later calls,
    // Edit and Cancel change the state once each, which makes 2; Next adds nothing.
    QObject::connect(&src, &TDataSource::StateChanged, [&] { ++stateSignals; });
    // Setting up the link may already have raised the counter, so the check compares with this
    // value instead of zero.
    const int before = changes;
    ds->Next();
    EXPECT_GT(changes, before);
    ds->Edit();
    ds->Cancel();
    EXPECT_EQ(stateSignals, 2);
}
