/*
 * Covers the order an index gives the rows and the searches that rely on it. The index tests check
 * sorting, collation, grouping, uniqueness and how a row moves when its key is edited. The search
 * tests then use exact and nearest key lookups, ranges, and Locate with and without an index.
 * Tables are built in a deliberately unsorted order where the order matters, since that arrival
 * order is what shows without an index and what settles ties between equal keys.
 */
#include "DataTestUtil.h"

#include "Platform/data/Collation.h"
#include "Platform/data/IndexDefs.h"

#include <gtest/gtest.h>

using namespace DataTest;

TEST(DataSetIndex, SwitchingKeepsTheCurrentRecord)
{
    auto ds = MakeTable({"3:c:1", "1:a:3", "2:b:2"});
    // The second row to arrive is Id 1, which is first by Id and also first by descending amount,
    // with 3. That is why RecNo is 1 after both switches although it was 2 before.
    ds->SetRecNo(2); // Id 1
    ds->SetIndexFieldNames("Id");
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 1);
    EXPECT_EQ(ds->RecNo(), 1);
    ds->AddIndex("byAmountDesc", "Amount", ixDescending);
    ds->SetIndexName("byAmountDesc");
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 1);
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_EQ(Column(*ds, "Id"), "1,2,3");
    ds->SetIndexName("");
    EXPECT_EQ(Column(*ds, "Id"), "3,1,2") << "no index is the order the rows came in";
    // Both switches must fail before the view changes, as the unchanged order afterwards shows.
    EXPECT_THROW(ds->SetIndexName("missing"), EDatabaseError);
    EXPECT_THROW(ds->SetIndexFieldNames("Nope"), EDatabaseError);
    EXPECT_EQ(Column(*ds, "Id"), "3,1,2") << "a failed switch keeps the previous order";
}

TEST(DataSetIndex, CaseInsensitiveSlovenianOrder)
{
    // Č, ć, đ, š and ž are letters of their own, each sorted after its base letter: "Čaj" follows
    // "cesta", and "ćevap" follows "čebela". Case is ignored, so "Dom" stands before "đak". The
    // null sorts below every text, first going up and last going down.
    auto ds = MakeTable({"1:Zebra", "2:čebela", "3:cesta", "4:Dom", "5:šola", "6:Sova", "7:žaba", "8:Zlato",
                         "9:Čaj", "10:ćevap", "11:đak", "12:<null>"});
    ds->AddIndex("ci", "Name", ixCaseInsensitive);
    ds->SetIndexName("ci");
    EXPECT_EQ(Column(*ds, "Name"),
              "<null>,cesta,Čaj,čebela,ćevap,Dom,đak,Sova,šola,Zebra,Zlato,žaba");
    ds->AddIndex("ciDesc", "Name", ixCaseInsensitive | ixDescending);
    ds->SetIndexName("ciDesc");
    EXPECT_EQ(Column(*ds, "Name"),
              "žaba,Zlato,Zebra,šola,Sova,đak,Dom,ćevap,čebela,Čaj,cesta,<null>");
}

// Keys that share a long start (a town's "Kraj " and more) are told apart by what follows it: equal names
// keep the order they came in, a name that is all of the common start sorts first, nulls lead.
TEST(DataSetIndex, KeysWithALongCommonStart)
{
    auto ds = MakeTable({"1:Kraj 10", "2:Kraj 2", "3:Kraj 10", "4:Kraj 1", "5:Kraj 100", "6:Kraj 10",
                         "7:Kraj 2a", "8:Kraj", "9:Kraj 19"});
    ds->AddIndex("byName", "Name", ixCaseInsensitive);
    ds->SetIndexName("byName");
    EXPECT_EQ(Column(*ds, "Id"), "8,4,1,3,6,5,9,2,7");
    // Descending turns the keys round but not the ties: Ids 1, 3 and 6, all "Kraj 10", keep their
    // arrival order here as well.
    ds->AddIndex("byNameDesc", "Name", ixCaseInsensitive | ixDescending);
    ds->SetIndexName("byNameDesc");
    EXPECT_EQ(Column(*ds, "Id"), "7,2,9,5,1,3,6,4,8");
    // Here the common start is the entire key, so nothing after it can tell the rows apart.
    auto same = MakeTable({"3:Kraj 7", "1:Kraj 7", "2:Kraj 7"});
    same->AddIndex("byName", "Name", ixCaseInsensitive);
    same->SetIndexName("byName");
    EXPECT_EQ(Column(*same, "Id"), "3,1,2") << "equal keys in the order they came";
}

TEST(DataSetIndex, CollationBasics)
{
    // The results are compared exactly, so Compare must return -1 itself, not just a negative
    // number.
    struct Case { const char16_t *a, *b; bool ci; int expected; };
    // Case only decides between texts that are otherwise equal: lower case comes first in "a"
    // against "A", yet "A" still precedes "b". An accented "á" falls between "a" and "b", while
    // "š" comes after all of s, even "sz". A text that is the start of another comes first.
    const Case cases[] = {
        {u"a", u"A", true, 0},   {u"a", u"A", false, -1}, {u"A", u"b", false, -1}, {u"c", u"č", true, -1},
        {u"č", u"d", true, -1},  {u"Š", u"š", true, 0},   {u"sz", u"š", true, -1}, {u"zz", u"ž", true, -1},
        {u"á", u"b", true, -1},  {u"a", u"á", true, -1},  {u"9", u"a", true, -1},  {u" ", u"0", true, -1},
        {u"ab", u"abc", true, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.a) + " vs " + QString::fromUtf16(c.b));
        EXPECT_EQ(Collation::Compare(QStringView(c.a), QStringView(c.b), c.ci), c.expected);
    }
}

TEST(DataSetIndex, MixedDescendingAndGroupState)
{
    auto ds = MakeTable({"1:b:1", "2:a:2", "3:b:3", "4:a:4", "5:c:5"});
    // Names go up and amounts down within a name, and the last argument groups by the first key
    // field. The rows run a 4, a 2, b 3, b 1, c 5.
    ds->AddIndex("grp", "Name;Amount", 0, "Amount", "", 1);
    ds->SetIndexName("grp");
    EXPECT_EQ(Column(*ds, "Id"), "4,2,3,1,5");
    QStringList states;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        // Group level 1 is the name. The pairs for a and b give F then L, and the single c row is
        // both first and last; no group has a third row, so M does not appear.
        const TGroupPosInds g = ds->GetGroupState(1);
        states << QStringLiteral("%1%2%3").arg(g & gbFirst ? "F" : "").arg(g & gbMiddle ? "M" : "").arg(g & gbLast ? "L" : "");
    }
    EXPECT_EQ(states.join(','), "F,L,F,L,FL");
}

TEST(DataSetIndex, UniqueIndexRejectsDuplicates)
{
    auto ds = MakeTable({"1:a", "2:b"});
    ds->AddIndex("pk", "Id", ixPrimary | ixUnique);
    ds->SetIndexName("pk");
    ds->Append();
    ds->FieldByName("Id")->SetAsInteger(2);
    EXPECT_THROW(ds->Post(), EDatabaseError);
    // The refused Post leaves the new row in editing, so it can be given another key and posted
    // without a second Append.
    ds->FieldByName("Id")->SetAsInteger(3);
    ds->Post();
    EXPECT_EQ(ds->RecordCount(), 3);
}

TEST(DataSetIndex, IndexFollowsEdits)
{
    auto ds = MakeTable({"1:d", "2:b", "3:f"});
    ds->SetIndexFieldNames("Name");
    // The last row by name is "f"; renamed to "a" it has to move from the end to the front.
    ds->Last(); // f
    ds->Edit();
    ds->FieldByName("Name")->SetAsString("a");
    ds->Post();
    EXPECT_EQ(ds->RecNo(), 1) << "the edited row moves to its new place and stays current";
    EXPECT_EQ(Column(*ds, "Name"), "a,b,d");
    ds->Append();
    ds->FieldByName("Name")->SetAsString("c");
    ds->Post();
    // "c" was appended but belongs between "b" and "d", so its position is third, not last.
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_EQ(Column(*ds, "Name"), "a,b,c,d");
}

TEST(DataSetSearch, FindKeyAndFindNearestAtBothEnds)
{
    auto ds = MakeTable({"10:a", "20:b", "30:c"});
    ds->SetIndexFieldNames("Id");
    EXPECT_TRUE(ds->FindKey({Variant(20)}));
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "b");
    EXPECT_FALSE(ds->FindKey({Variant(25)}));
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "b") << "a failed FindKey does not move";
    struct Case { int key; bool exclusive; const char *expected; };
    // Nearest means the first key at or after the one asked for, not the closest by distance: 25
    // goes to 30. Past the end it stops on the last row, which is also where an exclusive 30 ends
    // up, as nothing is greater.
    const Case cases[] = {{5, false, "a"}, {10, false, "a"}, {25, false, "c"}, {30, false, "c"},
                          {99, false, "c"}, {10, true, "b"}, {30, true, "c"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        if (c.exclusive) {
            // The exclusive flag has to be set on a key buffer, so these cases go through SetKey
            // and GotoNearest instead of FindNearest.
            ds->SetKey();
            ds->FieldByName("Id")->SetAsInteger(c.key);
            ds->SetKeyExclusive(true);
            ds->GotoNearest();
        } else {
            ds->FindNearest({Variant(c.key)});
        }
        EXPECT_EQ(ds->FieldByName("Name")->AsString(), c.expected);
    }
    // SetKey starts an empty key, so the exclusive flag of the last case does not reach this exact
    // search.
    ds->SetKey();
    ds->FieldByName("Id")->SetAsInteger(30);
    EXPECT_TRUE(ds->GotoKey());
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "c");
}

TEST(DataSetSearch, FindNearestOnPartialText)
{
    auto ds = MakeTable({"1:Ana", "2:Borut", "3:Bojan", "4:Cvetka"});
    ds->AddIndex("ci", "Name", ixCaseInsensitive);
    ds->SetIndexName("ci");
    // By name the rows run Ana, Bojan, Borut, Cvetka. "bor" sorts after "Bojan" and before
    // "Borut", while plain "b" precedes both and stops at "Bojan".
    ds->FindNearest({Variant("bor")});
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Borut");
    ds->FindNearest({Variant("b")});
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Bojan");
}

TEST(DataSetSearch, RangesIncludeBothEnds)
{
    auto ds = MakeTable({"1:a", "2:b", "3:c", "4:d", "5:e"});
    ds->SetIndexFieldNames("Id");
    ds->SetRange({Variant(2)}, {Variant(4)});
    EXPECT_EQ(Column(*ds, "Id"), "2,3,4");
    EXPECT_EQ(ds->RecordCount(), 3);
    // The new row is stored although the range hides it; it shows up once the range is cancelled.
    ds->Append();
    ds->FieldByName("Id")->SetAsInteger(9);
    ds->Post();
    EXPECT_EQ(Column(*ds, "Id"), "2,3,4") << "a row outside the range is not shown";
    ds->CancelRange();
    EXPECT_EQ(Column(*ds, "Id"), "1,2,3,4,5,9");
    ds->SetRangeStart();
    ds->FieldByName("Id")->SetAsInteger(4);
    ds->SetRangeEnd();
    // A bound need not exist as a key: with no row at 100, the range simply runs to 9.
    ds->FieldByName("Id")->SetAsInteger(100);
    ds->ApplyRange();
    EXPECT_EQ(Column(*ds, "Id"), "4,5,9");
    // No key lies between 6 and 8, so the view is empty and already at its end.
    ds->SetRange({Variant(6)}, {Variant(8)});
    EXPECT_TRUE(ds->IsEmpty());
    EXPECT_TRUE(ds->Eof());
}

TEST(DataSetSearch, LocateOptionsWithAndWithoutIndex)
{
    auto ds = MakeTable({"1:Ljubljana", "2:Maribor", "3:Kranj", "4:maribor"});
    // The first match in the current order: sorted by name case-sensitively, "maribor" comes first.
    struct Case { const char *value; TLocateOptions options; int expected, expectedByName; };
    const Case cases[] = {
        {"Maribor", 0, 2, 2},       {"maribor", 0, 4, 4},      {"MARIBOR", 0, 0, 0},
        {"MARIBOR", loCaseInsensitive, 2, 4}, {"Kr", loPartialKey, 3, 3}, {"kr", loPartialKey, 0, 0},
        {"kr", loPartialKey | loCaseInsensitive, 3, 3}, {"Kranjska", loPartialKey, 0, 0},
    };
    // Pass 0 searches in arrival order, pass 1 under the case-insensitive index, where "Maribor"
    // and "maribor" tie and keep arrival order, and pass 2 under the case-sensitive one, which
    // puts "maribor" first. So "MARIBOR" without regard to case finds 2, 2 and then 4.
    for (int withIndex = 0; withIndex < 3; ++withIndex) {
        if (withIndex == 1) {
            ds->AddIndex("ci", "Name", ixCaseInsensitive);
            ds->SetIndexName("ci");
        } else if (withIndex == 2) {
            ds->SetIndexFieldNames("Name");
        }
        for (const Case &c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 %2 index %3").arg(c.value).arg(c.options).arg(withIndex));
            ds->First();
            const bool found = ds->Locate("Name", Variant(c.value), c.options);
            const int expected = withIndex == 2 ? c.expectedByName : c.expected;
            EXPECT_EQ(found, expected != 0);
            if (found) {
                EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), expected);
            }
        }
    }
    ds->SetIndexFieldNames("");
    // With several fields the values come as an array in the same order, and all must match in one
    // row: Id 3 exists, but not with "Bled".
    EXPECT_TRUE(ds->Locate("Id;Name", VarArrayOf({Variant(3), Variant("Kranj")}), 0));
    EXPECT_FALSE(ds->Locate("Id;Name", VarArrayOf({Variant(3), Variant("Bled")}), 0));
    EXPECT_EQ(ds->Lookup("Id", Variant(4), "Name").ToString(), "maribor");
    // A lookup without a match answers null; it does not throw.
    EXPECT_TRUE(VarIsNull(ds->Lookup("Id", Variant(7), "Name")));
    EXPECT_THROW(ds->Locate("Nope", Variant(1), 0), EDatabaseError);
}

TEST(DataSetSearch, LocateNull)
{
    auto ds = MakeTable({"1:a", "2:<null>", "3:c"});
    // A null value finds the row whose name is null.
    EXPECT_TRUE(ds->Locate("Name", Variant::Null(), 0));
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 2);
}
