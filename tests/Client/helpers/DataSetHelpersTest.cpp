/*
 * Pins down a set of free functions for tables, the clipboard and edit masks. Most tests build a
 * small table from texts such as "2:b:1", which stand for Id, Name and Amount, call one function
 * and look at the index definitions, the cursor or the field values. For change packets a table is
 * edited, its delta is loaded into a second table, and a tag tells the readers to take its rows as
 * pairs of old and new. The clipboard test uses the application's real clipboard and clears it at
 * the end.
 */
#include "Client/helpers/kDataSetHelpers.h"
#include "Platform/data/IndexDefs.h"

#include "tests/Platform/data/DataTestUtil.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

using DataTest::Column;
using DataTest::MakeTable;

namespace {

TEST(EnsureDataSetIndex, ClosedTableOrMissingFieldAddsNothing)
{
    TClientDataSet closed;
    closed.FieldDefs()->Add(QStringLiteral("Id"), ftInteger);
    // An empty result is the sign of failure; no exception is raised.
    EXPECT_EQ(EnsureDataSetIndex(&closed, QString(), QStringLiteral("Id"), false, true, false), QString());
    EXPECT_EQ(closed.IndexDefs()->Count(), 0);

    auto ds = MakeTable({"1:a:1"});
    // One unknown name spoils the whole list: no index is made from the fields that do exist. The
    // extended form treats an unknown descending field the same way.
    EXPECT_EQ(EnsureDataSetIndex(ds.get(), QString(), QStringLiteral("Id;Nope"), false, true, false), QString());
    EXPECT_EQ(EnsureDataSetIndex(ds.get(), QString(), QString(), false, true, false), QString());
    EXPECT_EQ(EnsureDataSetIndexEx(ds.get(), QString(), QStringLiteral("Id"), QStringLiteral("Nope"), true, 0, false),
              QString());
    EXPECT_EQ(ds->IndexDefs()->Count(), 0);
}

TEST(EnsureDataSetIndex, ReusesAMatchingDefinition)
{
    auto ds = MakeTable({"2:b:1", "1:c:2", "3:a:3"});
    ds->AddIndex(QStringLiteral("First"), QStringLiteral("Amount"), 0);
    // The index on Amount does not match, so a second one is made, named Index1 with one
    // definition already there. The last three arguments ask for descending order, for selection
    // and for keeping the position.
    const QString name = EnsureDataSetIndex(ds.get(), QString(), QStringLiteral("name"), false, false, false);
    EXPECT_EQ(name, QStringLiteral("Index1"));
    // Field names are compared without regard to case, so this finds the index made for "name".
    EXPECT_EQ(EnsureDataSetIndex(ds.get(), QString(), QStringLiteral("NAME"), false, false, false), name);
    ASSERT_EQ(ds->IndexDefs()->Count(), 2);
    const TIndexDef *def = ds->IndexDefs()->Items(1);
    EXPECT_EQ(def->Options, TIndexOptions(ixCaseInsensitive));
    EXPECT_EQ(def->CaseInsFields, QStringLiteral("name"));
    EXPECT_TRUE(def->DescFields.isEmpty());
    EXPECT_TRUE(ds->IndexName().isEmpty()) << "not selected";

    // A descending request neither takes the ascending index nor adds a second one when repeated.
    const QString desc = EnsureDataSetIndex(ds.get(), QString(), QStringLiteral("Id;Name"), true, true, false);
    EXPECT_EQ(desc, QStringLiteral("Index2"));
    // Only the last field of the list is made descending; Id stays ascending.
    EXPECT_EQ(ds->IndexDefs()->Items(2)->DescFields, QStringLiteral("Name"));
    EXPECT_EQ(EnsureDataSetIndex(ds.get(), QString(), QStringLiteral("Id;Name"), true, true, false), desc);
    EXPECT_EQ(ds->IndexDefs()->Count(), 3);

    // A named request only takes the definition of that name.
    EXPECT_EQ(EnsureDataSetIndex(ds.get(), QStringLiteral("ByName"), QStringLiteral("Name"), false, true, false),
              QStringLiteral("ByName"));
    // Index1 covers the same field in the same direction, yet the given name leads to a new
    // definition. Selection was asked for here, so the table now runs in its order.
    EXPECT_EQ(ds->IndexName(), QStringLiteral("ByName"));
    EXPECT_EQ(Column(*ds, QStringLiteral("Name")), QStringLiteral("a,b,c"));
}

TEST(EnsureDataSetIndex, SelectKeepsOrResetsThePosition)
{
    // The position is kept through the fields of the second definition.
    auto ds = MakeTable({"1:c:3", "2:a:1", "3:b:2"});
    ds->AddIndex(QStringLiteral("ByAmount"), QStringLiteral("Amount"), 0);
    ds->AddIndex(QStringLiteral("ById"), QStringLiteral("Id"), 0);
    ds->AddIndex(QStringLiteral("Spare"), QStringLiteral("Amount;Id"), 0);
    ds->Locate(QStringLiteral("Id"), Variant(3), 0);
    // In Name order the rows are Ids 2, 3, 1. The cursor has to follow Id 3 to its new place and
    // not stay at a row number.
    EnsureDataSetIndex(ds.get(), QString(), QStringLiteral("Name"), false, true, true);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Id"))->AsInteger(), 3);
    // The position is not to be kept this time, so the cursor goes to the first row of the order
    // c, b, a.
    EnsureDataSetIndex(ds.get(), QString(), QStringLiteral("Name"), true, true, false);
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("c"));

    // Without that definition: the simple form goes to the first record, the extended one stays.
    auto few = MakeTable({"1:c:3", "2:a:1", "3:b:2"});
    few->Locate(QStringLiteral("Id"), Variant(3), 0);
    // This table starts without definitions, so the call creates the first one; the 2 is stored as
    // its grouping level.
    EnsureDataSetIndexEx(few.get(), QString(), QStringLiteral("Name"), QString(), true, 2, true);
    EXPECT_EQ(few->FieldByName(QStringLiteral("Id"))->AsInteger(), 3);
    EXPECT_EQ(few->IndexDefs()->Items(0)->GroupingLevel, 2);
    EnsureDataSetIndexEx(few.get(), QString(), QStringLiteral("Amount"), QStringLiteral("Amount"), true, 0, true);
    EXPECT_EQ(few->FieldByName(QStringLiteral("Id"))->AsInteger(), 3);
    auto simple = MakeTable({"1:c:3", "2:a:1", "3:b:2"});
    simple->Locate(QStringLiteral("Id"), Variant(3), 0);
    EnsureDataSetIndex(simple.get(), QString(), QStringLiteral("Id"), false, true, true);
    // The call did ask to keep the position, but with no second definition there are no fields to
    // find the row by.
    EXPECT_EQ(simple->RecNo(), 1);
}

TEST(EnsureDataSetIndexEx, MatchesDescendingFieldsToo)
{
    auto ds = MakeTable({"1:a:1"});
    const QString asc = EnsureDataSetIndexEx(ds.get(), QString(), QStringLiteral("Id;Name"), QString(), false, 0, false);
    // Same fields, but Id descending: the earlier index must not be taken for it. Spelling the
    // names in another case, as below, must find it again.
    const QString desc =
        EnsureDataSetIndexEx(ds.get(), QString(), QStringLiteral("Id;Name"), QStringLiteral("Id"), false, 0, false);
    EXPECT_NE(asc, desc);
    EXPECT_EQ(EnsureDataSetIndexEx(ds.get(), QString(), QStringLiteral("id;name"), QStringLiteral("ID"), false, 0, false),
              desc);
    EXPECT_EQ(EnsureDataSetIndexEx(ds.get(), QString(), QStringLiteral("Id;Name"), QString(), false, 0, false), asc);
    EXPECT_EQ(ds->IndexDefs()->Count(), 2);
}

TEST(VarIsBlank, UnassignedEmptyAndNullOnly)
{
    EXPECT_TRUE(VarIsBlank(Variant()));
    EXPECT_TRUE(VarIsBlank(Variant::Null()));
    // Zero and an empty string are values, so a caller may not treat them as missing.
    EXPECT_FALSE(VarIsBlank(Variant(0)));
    EXPECT_FALSE(VarIsBlank(Variant(QString())));
}

TEST(CopyMatchingFieldValues, CopiesAndClearsByName)
{
    // Name is null here, and Id has no counterpart in the target. The target's NAME differs in
    // case and still has to match; Other exists only there and must keep its value.
    auto source = MakeTable({"7:<null>:2"});
    TClientDataSet target;
    target.FieldDefs()->Add(QStringLiteral("NAME"), ftString, 20);
    target.FieldDefs()->Add(QStringLiteral("Amount"), ftInteger);
    target.FieldDefs()->Add(QStringLiteral("Other"), ftString, 5);
    target.CreateDataSet();
    target.AppendRecord({Variant("old"), Variant(1), Variant("keep")});
    // The caller puts the target into edit mode before the copy and posts the record afterwards.
    target.Edit();
    CopyMatchingFieldValues(source.get(), &target);
    target.Post();
    EXPECT_TRUE(target.FieldByName(QStringLiteral("NAME"))->IsNull());
    EXPECT_EQ(target.FieldByName(QStringLiteral("Amount"))->AsInteger(), 2) << "converted as a variant";
    EXPECT_EQ(target.FieldByName(QStringLiteral("Other"))->AsString(), QStringLiteral("keep"));
}

// A change packet of MakeTable's rows after Name of row 1 became "x" and Amount of row 2 null.
std::unique_ptr<TClientDataSet> MakeDelta()
{
    // The starting rows do not count as changes, so the delta holds just the two edits, each as an
    // old and a new row.
    auto ds = MakeTable({"1:a:1.5", "2:b:2.5"});
    ds->First();
    ds->Edit();
    ds->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("x"));
    ds->Post();
    ds->Next();
    ds->Edit();
    ds->FieldByName(QStringLiteral("Amount"))->Clear();
    ds->Post();
    auto delta = std::make_unique<TClientDataSet>();
    delta->SetData(ds->Delta());
    // Without this tag the readers return the plain field value, as the end of the next test
    // shows.
    delta->Tag = DeltaDataSetTag;
    return delta;
}

TEST(FieldCurrentValue, ChangePacketTakesNewElseOld)
{
    auto delta = MakeDelta();
    // Rows: original 1, changed 1, original 2, changed 2.
    delta->SetRecNo(2);
    EXPECT_EQ(FieldCurrentText(delta->FieldByName(QStringLiteral("Name"))), QStringLiteral("x"));
    EXPECT_EQ(FieldCurrentFloat(delta->FieldByName(QStringLiteral("Amount"))), 1.5) << "unchanged: the old value";
    EXPECT_EQ(DataSetFieldCurrentFloat(delta.get(), QStringLiteral("Id")), 1.0);
    // In row 4 Amount was set to null on purpose, while in row 2 it was merely unchanged. The
    // first must read as 0, the second as the old 1.5, so a reader cannot simply fall back to the
    // old row when a field looks empty.
    delta->SetRecNo(4);
    EXPECT_EQ(FieldCurrentText(delta->FieldByName(QStringLiteral("Name"))), QStringLiteral("b"));
    EXPECT_EQ(FieldCurrentFloat(delta->FieldByName(QStringLiteral("Amount"))), 0.0) << "new value null";
    EXPECT_EQ(FieldCurrentText(delta->FieldByName(QStringLiteral("Amount"))), QString());
    EXPECT_THROW(DataSetFieldCurrentFloat(delta.get(), QStringLiteral("Nope")), EDatabaseError);

    // Any other tag: the field's own value.
    delta->Tag = 0;
    // Name was not changed in this row, so the packet itself holds nothing for it; with the tag
    // the same call gave "b".
    EXPECT_EQ(FieldCurrentText(delta->FieldByName(QStringLiteral("Name"))), QString());
}

TEST(FieldCurrentValue, DateTimes)
{
    TClientDataSet ds;
    ds.FieldDefs()->Add(QStringLiteral("Id"), ftInteger);
    ds.FieldDefs()->Add(QStringLiteral("At"), ftDateTime);
    ds.CreateDataSet();
    ds.AppendRecord({Variant(1), Variant(TDateTime(45000.5))});
    ds.AppendRecord({Variant(2), Variant(TDateTime(45001.25))});
    // Makes the two rows the base state. Otherwise they would appear in the delta as inserted
    // records, and rows 2 and 4 would not be the new halves of two pairs.
    ds.MergeChangeLog();
    // The cursor still stands on the row appended last. The table has no tag, so this is the
    // field's own value.
    EXPECT_EQ(DataSetFieldCurrentDateTime(&ds, QStringLiteral("At")).Value(), 45001.25);
    ds.First();
    ds.Edit();
    ds.FieldByName(QStringLiteral("At"))->Clear();
    ds.Post();
    ds.Next();
    ds.Edit();
    ds.FieldByName(QStringLiteral("Id"))->SetAsInteger(3);
    ds.Post();
    TClientDataSet delta;
    delta.SetData(ds.Delta());
    delta.Tag = DeltaDataSetTag;
    delta.SetRecNo(2);
    EXPECT_EQ(FieldCurrentDateTime(delta.FieldByName(QStringLiteral("At"))).Value(), 0.0);
    delta.SetRecNo(4);
    // Only Id was edited in this pair, so the time comes from the old row.
    EXPECT_EQ(DataSetFieldCurrentDateTime(&delta, QStringLiteral("At")).Value(), 45001.25);
}

TEST(ClipboardFormat, RoundTripAndMissingFormat)
{
    const QString format = QStringLiteral("application/x-dalvenor-record");
    QBuffer out;
    // The length is given because the data contains a zero byte, which would end a plain C string.
    out.setData(QByteArray("\x01\x00\x02payload", 10));
    StreamToClipboardFormat(&out, format);

    QBuffer in;
    in.open(QIODevice::ReadWrite);
    ClipboardFormatToStream(&in, format);
    EXPECT_EQ(in.data(), QByteArray("\x01\x00\x02payload", 10));
    // The stream is rewound, so the caller can read at once.
    EXPECT_EQ(in.pos(), 0);

    QBuffer untouched;
    untouched.open(QIODevice::ReadWrite);
    untouched.write("abc");
    ClipboardFormatToStream(&untouched, QStringLiteral("application/x-nothing-here"));
    EXPECT_EQ(untouched.data(), QByteArray("abc"));
    // When the format is missing, neither the content nor the position may change.
    EXPECT_EQ(untouched.pos(), 3);
    // The clipboard outlives the test, so nothing is left on it for later ones.
    QGuiApplication::clipboard()->clear();
}

TEST(EditMaskTexts, NormalizeAndLength)
{
    struct Case { const char *text; const char *mask; int length; };
    // A small number such as "20" is a length limit and gives no mask, whereas "999" and "1000"
    // are already masks. A mask lacking its second or third part gets ";0; ", and parts that are
    // present stay: "0,00;1;" keeps its 1 and only gains the blank. The length is 0 for every
    // mask.
    const Case cases[] = {
        {"", "", 0},
        {"*", "*", 0},
        {"20", "", 20},
        {"999", "999;0; ", 0},
        {"9999", "9999;0; ", 0},
        {"0,00", "0,00;0; ", 0},
        {"00.00", "00.00;0; ", 0},
        {"0,00;1;", "0,00;1; ", 0},
        {"000.000;0;", "000.000;0; ", 0},
        {"000.000;0;_", "000.000;0;_", 0},
        {"abc", "abc;0; ", 0},
        {"1000", "1000;0; ", 0},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(NormalizeEditMask(text), QString::fromLatin1(c.mask)) << c.text;
        EXPECT_EQ(LengthFromEditMask(text), c.length) << c.text;
    }
}

} // namespace
