/*
 * Checks that a search key, a range start and a range end are separate buffers, each with its own
 * values, exclusive flag and field count. The first test runs short scripts of key calls and
 * compares the rows that remain visible. The second walks one data set through the buffers and
 * reads the flags after each call. The last two check that a search's flag stays out of later
 * searches and ranges, and what a cloned cursor takes over. In all of them a Set call starts a
 * buffer afresh, an Edit call reopens it as it was, and the range changes only when applied.
 */
#include "DataTestUtil.h"

#include <gtest/gtest.h>

#include <functional>

using namespace DataTest;

namespace {

// Ids 1..5; names a, a, b, c, c: one field and two-field keys over the same rows.
std::unique_ptr<TClientDataSet> KeyTable()
{
    return MakeTable({"1:a", "2:a", "3:b", "4:c", "5:c"});
}

// Both helpers write to whatever is being edited; after SetKey or one of the range calls that is a
// key buffer, not a row.
void SetId(TClientDataSet &ds, int id) { ds.FieldByName("Id")->SetAsInteger(id); }
void SetName(TClientDataSet &ds, const char *name) { ds.FieldByName("Name")->SetAsString(name); }

// "exclusive,count" of the buffer being edited, or "-" when no key is being edited.
QString KeyFlags(TClientDataSet &ds)
{
    // Reading the flags throws unless a key is being edited, so the exception is how this tells
    // browsing apart. The message is checked too, so that another database error is not taken for
    // it.
    try {
        return QStringLiteral("%1,%2").arg(ds.KeyExclusive() ? "excl" : "incl").arg(ds.KeyFieldCount());
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Message(), "Dataset not in edit key state");
        return QStringLiteral("-");
    }
}

} // namespace

TEST(DataSetKeys, RangesAndSearchesKeepTheirOwnKeys)
{
    using Steps = std::function<void(TClientDataSet &)>;
    // The index is a list of key fields, except for "desc", which is the name of an index.
    struct Case { const char *name; const char *index; Steps steps; const char *ids; };
    const Case cases[] = {
        {"exclusive start only", "Id", [](TClientDataSet &ds) {
             ds.SetRangeStart(); SetId(ds, 2); ds.SetKeyExclusive(true);
             ds.SetRangeEnd(); SetId(ds, 4);
             ds.ApplyRange(); }, "3,4"},
        {"exclusive end only", "Id", [](TClientDataSet &ds) {
             // The flag goes to the bound being edited when it is set, so 4 drops out and 2 stays.
             ds.SetRangeStart(); SetId(ds, 2);
             ds.SetRangeEnd(); SetId(ds, 4); ds.SetKeyExclusive(true);
             ds.ApplyRange(); }, "2,3"},
        {"both exclusive", "Id", [](TClientDataSet &ds) {
             ds.SetRangeStart(); SetId(ds, 2); ds.SetKeyExclusive(true);
             ds.SetRangeEnd(); SetId(ds, 4); ds.SetKeyExclusive(true);
             ds.ApplyRange(); }, "3"},
        {"start only leaves the end open", "Id", [](TClientDataSet &ds) {
             // With no end given, everything from 4 on is kept.
             ds.SetRangeStart(); SetId(ds, 4); ds.ApplyRange(); }, "4,5"},
        {"SetRange: both ends included", "Id", [](TClientDataSet &ds) { ds.SetRange({Variant(2)}, {Variant(4)}); },
         "2,3,4"},
        {"Set form starts the bound afresh", "Id", [](TClientDataSet &ds) {
             ds.SetRangeStart(); SetId(ds, 2); ds.SetKeyExclusive(true);
             ds.SetRangeEnd(); SetId(ds, 4);
             ds.ApplyRange();
             // Starting the bound again forgets its exclusive flag, so 2 is back in view; the end
             // set earlier still holds at 4.
             ds.SetRangeStart(); SetId(ds, 2);
             ds.ApplyRange(); }, "2,3,4"},
        {"Edit form keeps the bound's values and flag", "Id", [](TClientDataSet &ds) {
             ds.SetRange({Variant(2)}, {Variant(4)});
             // Nothing is written to the start, so it keeps 2 and only gains the flag. The later
             // change of the end to 5 leaves that flag alone, giving 3, 4, 5.
             ds.EditRangeStart(); ds.SetKeyExclusive(true); ds.ApplyRange();
             ds.EditRangeEnd(); SetId(ds, 5); ds.ApplyRange(); }, "3,4,5"},
        {"Cancel puts the bound back", "Id", [](TClientDataSet &ds) {
             ds.SetRange({Variant(2)}, {Variant(4)});
             // Cancel undoes both the value and the flag, so applying afterwards still starts at
             // 2, included.
             ds.EditRangeStart(); SetId(ds, 1); ds.SetKeyExclusive(true); ds.Cancel();
             ds.ApplyRange(); }, "2,3,4"},
        {"a search between range edits leaves the range", "Id", [](TClientDataSet &ds) {
             ds.SetRange({Variant(2)}, {Variant(4)});
             // The search fills its own key buffer, so the end reopened next still belongs to the
             // range from 2.
             EXPECT_TRUE(ds.FindKey({Variant(3)}));
             ds.EditRangeEnd(); SetId(ds, 5); ds.ApplyRange(); }, "2,3,4,5"},
        {"a search while the start is being edited", "Id", [](TClientDataSet &ds) {
             ds.SetRangeStart(); SetId(ds, 2);
             // The search breaks in before the start is applied, yet the 2 already entered must
             // survive it.
             ds.FindNearest({Variant(3)});
             ds.SetRangeEnd(); SetId(ds, 4); ds.ApplyRange(); }, "2,3,4"},
        {"two fields, one value each", "Name;Id", [](TClientDataSet &ds) {
             // One value for a two-field key compares the name alone, so both "c" rows fit
             // whatever their ids.
             ds.SetRange({Variant("c")}, {Variant("c")}); }, "4,5"},
        {"two fields, one given by KeyFieldCount", "Name;Id", [](TClientDataSet &ds) {
             // Counting one field makes the exclusive start skip every row named "a", not just one
             // id, and lets the end take in every "c".
             ds.SetRangeStart(); SetName(ds, "a"); ds.SetKeyFieldCount(1); ds.SetKeyExclusive(true);
             ds.SetRangeEnd(); SetName(ds, "c"); ds.SetKeyFieldCount(1);
             ds.ApplyRange(); }, "3,4,5"},
        {"two fields, all counted: the missing id is null", "Name;Id", [](TClientDataSet &ds) {
             // Without a count both fields are compared, and the unset id is null, which sorts
             // below any number. The start (a, null) precedes Id 1, but the end (c, null) precedes
             // Id 4, so both "c" rows are lost.
             ds.SetRangeStart(); SetName(ds, "a");
             ds.SetRangeEnd(); SetName(ds, "c");
             ds.ApplyRange(); }, "1,2,3"},
        {"two fields, both values", "Name;Id", [](TClientDataSet &ds) {
             // The bounds are compared as whole keys: (a, 1) lies before the start and (c, 5)
             // after the end.
             ds.SetRange({Variant("a"), Variant(2)}, {Variant("c"), Variant(4)}); }, "2,3,4"},
        {"descending index", "desc", [](TClientDataSet &ds) { ds.SetRange({Variant(4)}, {Variant(2)}); }, "4,3,2"},
        {"descending index, exclusive start", "desc", [](TClientDataSet &ds) {
             // Start means first in index order, so on a descending index it is the higher value,
             // and the flag removes 4.
             ds.SetRangeStart(); SetId(ds, 4); ds.SetKeyExclusive(true);
             ds.SetRangeEnd(); SetId(ds, 2);
             ds.ApplyRange(); }, "3,2"},
        {"range plus filter", "Id", [](TClientDataSet &ds) {
             // The range gives 2, 3, 4 and the filter then takes out 3, the row named "b".
             ds.SetFilter("Name <> 'b'"); ds.SetFiltered(true);
             ds.SetRange({Variant(2)}, {Variant(4)}); }, "2,4"},
        {"CancelRange shows every row", "Id", [](TClientDataSet &ds) {
             ds.SetRange({Variant(2)}, {Variant(4)}); ds.CancelRange(); }, "1,2,3,4,5"},
        {"CancelRange clears the bounds", "Id", [](TClientDataSet &ds) {
             // Cancelling forgets the start as well, so giving only a new end of 3 opens the range
             // from the first row.
             ds.SetRange({Variant(2)}, {Variant(4)}); ds.CancelRange();
             ds.EditRangeEnd(); SetId(ds, 3); ds.ApplyRange(); }, "1,2,3"},
        {"an index switch drops the range", "Id", [](TClientDataSet &ds) {
             ds.SetRange({Variant(2)}, {Variant(4)}); ds.SetIndexFieldNames("Name"); }, "1,2,3,4,5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh table for each case, so no bound or flag carries over from the one before.
        auto ds = KeyTable();
        ds->AddIndex("desc", "Id", ixDescending);
        if (QLatin1String(c.index) == QLatin1String("desc"))
            ds->SetIndexName("desc");
        else
            ds->SetIndexFieldNames(c.index);
        // Whatever the steps did, they must leave the data set browsing, with no key still open.
        c.steps(*ds);
        EXPECT_EQ(ds->State(), dsBrowse);
        EXPECT_EQ(Column(*ds, "Id"), c.ids);
    }
}

TEST(DataSetKeys, FlagsBelongToTheBufferBeingEdited)
{
    auto ds = KeyTable();
    ds->SetIndexFieldNames("Name;Id");
    using Step = std::function<void(TClientDataSet &)>;
    struct Case { const char *call; Step step; const char *flags; };
    // The steps share one data set, so their order matters. The search key set to "excl,1"
    // outlives GotoNearest and the range edits. SetKey clears it, but Cancel brings the old flags
    // back. FindNearest then replaces them with "incl,1", its one value being the count. SetRange
    // likewise counts its values, two for the start and one for the end.
    const Case steps[] = {
        {"browsing", [](TClientDataSet &) {}, "-"},
        {"SetKey", [](TClientDataSet &d) { d.SetKey(); }, "incl,0"},
        {"set both", [](TClientDataSet &d) { d.SetKeyExclusive(true); d.SetKeyFieldCount(1); }, "excl,1"},
        {"GotoNearest", [](TClientDataSet &d) { d.GotoNearest(); }, "-"},
        {"EditKey", [](TClientDataSet &d) { d.EditKey(); }, "excl,1"},
        {"SetRangeStart", [](TClientDataSet &d) { d.SetRangeStart(); }, "incl,0"},
        {"set exclusive", [](TClientDataSet &d) { d.SetKeyExclusive(true); }, "excl,0"},
        {"SetRangeEnd", [](TClientDataSet &d) { d.SetRangeEnd(); }, "incl,0"},
        {"EditRangeStart", [](TClientDataSet &d) { d.EditRangeStart(); }, "excl,0"},
        {"EditKey again", [](TClientDataSet &d) { d.EditKey(); }, "excl,1"},
        {"SetKey again", [](TClientDataSet &d) { d.SetKey(); }, "incl,0"},
        {"Cancel", [](TClientDataSet &d) { d.Cancel(); }, "-"},
        {"EditKey after Cancel", [](TClientDataSet &d) { d.EditKey(); }, "excl,1"},
        {"FindNearest", [](TClientDataSet &d) { d.FindNearest({Variant("b")}); }, "-"},
        {"EditKey after FindNearest", [](TClientDataSet &d) { d.EditKey(); }, "incl,1"},
        {"ApplyRange", [](TClientDataSet &d) { d.ApplyRange(); }, "-"},
        {"SetRange", [](TClientDataSet &d) { d.SetRange({Variant("a"), Variant(1)}, {Variant("c")}); }, "-"},
        {"EditRangeStart after SetRange", [](TClientDataSet &d) { d.EditRangeStart(); }, "incl,2"},
        {"EditRangeEnd after SetRange", [](TClientDataSet &d) { d.EditRangeEnd(); }, "incl,1"},
    };
    for (const Case &c : steps) {
        SCOPED_TRACE(c.call);
        c.step(*ds);
        EXPECT_EQ(KeyFlags(*ds), c.flags);
    }
    // The last step left the range end open; Post closes it, and from then on the flags can't be
    // set.
    ds->Post();
    EXPECT_THROW(ds->SetKeyExclusive(true), EDatabaseError);
    EXPECT_THROW(ds->SetKeyFieldCount(1), EDatabaseError);
    ds->SetKey();
    // A key is open again here, so it is the negative count itself that is refused.
    EXPECT_THROW(ds->SetKeyFieldCount(-1), EDatabaseError);
}

TEST(DataSetKeys, AnExclusiveSearchDoesNotLeak)
{
    auto ds = KeyTable();
    ds->SetIndexFieldNames("Id");
    ds->SetKey();
    SetId(*ds, 3);
    ds->SetKeyExclusive(true);
    // The flag passes over the exact match, so the search for 3 lands on 4.
    ds->GotoNearest();
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 4);
    ds->FindNearest({Variant(3)});
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 3) << "FindNearest starts with the flag cleared";
    ds->SetRange({Variant(2)}, {Variant(4)});
    EXPECT_EQ(Column(*ds, "Id"), "2,3,4") << "nor does a range take the search's flag";
    // Reopens the key left by FindNearest and makes it exclusive while the range is in force. The
    // search moves to 4, and the range must still include 2.
    ds->EditKey();
    SetId(*ds, 3);
    ds->SetKeyExclusive(true);
    ds->GotoNearest();
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 4);
    EXPECT_EQ(Column(*ds, "Id"), "2,3,4");
}

TEST(DataSetKeys, ClonesKeepOrDropTheRange)
{
    auto ds = KeyTable();
    ds->SetIndexFieldNames("Id");
    ds->SetRangeStart();
    SetId(*ds, 2);
    ds->SetKeyExclusive(true);
    ds->SetRangeEnd();
    SetId(*ds, 4);
    ds->ApplyRange();
    TClientDataSet kept;
    // With false the clone takes over the index and the range, including the exclusive start, so 2
    // is missing here too.
    kept.CloneCursor(ds.get(), false);
    EXPECT_EQ(Column(kept, "Id"), "3,4");
    kept.EditRangeEnd();
    SetId(kept, 5);
    kept.ApplyRange();
    EXPECT_EQ(Column(kept, "Id"), "3,4,5") << "the clone edits the bounds it took over";
    EXPECT_EQ(Column(*ds, "Id"), "3,4") << "the source's range is its own";
    TClientDataSet reset;
    // With true the clone starts without the range and shows all rows.
    reset.CloneCursor(ds.get(), true);
    EXPECT_EQ(Column(reset, "Id"), "1,2,3,4,5");
    TClientDataSet own;
    own.SetIndexFieldNames("Id");
    // The last argument makes the clone keep its own settings: it has an index but no range, so
    // the source's bounds are not taken over.
    own.CloneCursor(ds.get(), false, true);
    EXPECT_EQ(Column(own, "Id"), "1,2,3,4,5");
}
