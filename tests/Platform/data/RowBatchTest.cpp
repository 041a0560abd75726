/*
 * Checks that rows gathered in a batch replace all rows of a client data set in one call, and that
 * values are checked as they enter the batch. A batch takes its columns from a table's field
 * definitions. The setters fill one row by column number, AddRow finishes it, and ReplaceRows
 * hands the finished rows to the table and empties the batch.
 */
#include "DataTestUtil.h"

#include "Platform/data/DB.h"
#include "Platform/data/RowBatch.h"
#include "Platform/rtl/DateTime.h"

#include <gtest/gtest.h>

using namespace DataTest;

namespace {

TEST(RowBatch, ReplacesEveryRowAndTheLogForEachCursor)
{
    auto ds = MakeTable({QStringLiteral("1:one:1.5"), QStringLiteral("2:two:")});
    ds->Append();
    ds->FieldByName(QStringLiteral("Id"))->SetAsInteger(3);
    ds->Post(); // a pending insert
    TClientDataSet clone;
    clone.CloneCursor(ds.get(), false);
    clone.SetIndexFieldNames(QStringLiteral("Id"));

    TRowBatch rows(*ds->FieldDefs());
    rows.SetInt(0, 20);
    // Name holds 20 characters, so this text is cut to "a name longer than t" instead of being
    // refused.
    rows.SetText(1, u"a name longer than twenty characters");
    rows.SetFloat(2, 2.5);
    rows.AddRow();
    rows.SetInt(0, 10);
    rows.SetText(1, u"alpha");
    rows.AddRow(); // Amount stays null
    EXPECT_EQ(rows.RowCount(), 2);
    ds->ReplaceRows(rows);

    EXPECT_EQ(rows.RowCount(), 0);
    EXPECT_EQ(ds->ChangeCount(), 0);
    // Row order is the order of AddRow: 20 went in first, although the clone's index puts 10
    // first.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Id"))->AsInteger(), 20); // on the first row
    EXPECT_EQ(Column(*ds, QStringLiteral("Name")), "a name longer than t,alpha");
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Amount"))->AsFloat(), 2.5);
    ds->Last();
    EXPECT_TRUE(ds->FieldByName(QStringLiteral("Amount"))->IsNull());
    EXPECT_EQ(Column(clone, QStringLiteral("Id")), "10,20"); // the clone's own index over the new rows
}

TEST(RowBatch, ValuesAreCheckedAsAFieldChecksThem)
{
    TClientDataSet ds;
    ds.FieldDefs()->Add(QStringLiteral("Small"), ftSmallint);
    ds.FieldDefs()->Add(QStringLiteral("Whole"), ftInteger);
    ds.FieldDefs()->Add(QStringLiteral("Day"), ftDate);
    ds.FieldDefs()->Add(QStringLiteral("Money"), ftBCD, 2);
    ds.CreateDataSet();
    TRowBatch rows(*ds.FieldDefs());
    // 40000 is above 32767, the largest 16-bit value, and 2^40 does not fit 32 bits. The refused
    // value for Whole leaves that column null in the row added below.
    EXPECT_THROW(rows.SetInt(0, 40000), EDatabaseError);
    EXPECT_THROW(rows.SetInt(1, qint64(1) << 40), EDatabaseError);
    rows.SetInt(0, -5);
    rows.SetDateTime(2, EncodeDateTime(2024, 3, 5, 14, 7, 9, 0).Value()); // a date keeps its day only
    rows.SetFloat(3, 3.125);
    rows.AddRow();
    ds.ReplaceRows(rows);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Small"))->AsInteger(), -5);
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("Whole"))->IsNull());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Day"))->AsDateTime().Value(), EncodeDate(2024, 3, 5).Value());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Money"))->AsFloat(), 3.125);

    // A value taken from another table's field as it stands, and rows that do not fit are refused.
    auto source = MakeTable({QStringLiteral("7:seven:")});
    TRowBatch copied(*source->FieldDefs());
    for (int c = 0; c < 3; ++c)
        copied.SetFromField(c, source->Fields(c));
    copied.AddRow();
    EXPECT_THROW(copied.SetFromField(0, ds.Fields(0)), EDatabaseError); // a smallint into an integer column
    // Three columns do not fit this table's four. The refusal keeps both sides whole: the table
    // still has its row, and the batch can still fill its own source table afterwards.
    EXPECT_THROW(ds.ReplaceRows(copied), EDatabaseError);
    EXPECT_EQ(ds.RecordCount(), 1);
    source->ReplaceRows(copied);
    EXPECT_EQ(Column(*source, QStringLiteral("Name")), "seven");
    EXPECT_EQ(Column(*source, QStringLiteral("Amount")), "<null>");
}

} // namespace
