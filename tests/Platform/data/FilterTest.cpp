/*
 * Covers what a filter keeps and what the aggregates compute over the rows. The first tests go
 * from a filter text to the ids it lets through, and one compares two ways of testing the same
 * filter over rows of many kinds. Others cover filters that can't be parsed, rows that leave the
 * view when edited, the filter callback and date constants. The view is read through Column, which
 * walks it from the first row and then goes back there, so a step that follows it starts on the
 * first visible row.
 */
#include "DataTestUtil.h"

#include "Platform/data/Aggregates.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace DataTest;

TEST(DataSetFilter, Expressions)
{
    // Row 3 has a null name and row 4 a null amount, because MakeTable leaves a field unwritten
    // for "<null>" or an empty last part. The names of rows 1 and 4 differ in case only.
    auto ds = MakeTable({"1:Ana:10", "2:Bor:20", "3:<null>:30", "4:ana:", "5:Ciril:50"});
    struct Case { const char *filter; TFilterOptions options; const char *ids; };
    const Case cases[] = {
        {"Id = 2", 0, "2"},
        {"Id <> 2", 0, "1,3,4,5"},
        {"Name = 'Ana'", 0, "1"},
        {"Name = 'Ana'", foCaseInsensitive, "1,4"},
        {"Name <> 'Ana'", 0, "2,4,5"},                     // a null name is neither equal nor unequal
        {"Name IS NULL", 0, "3"},
        {"Name IS NOT NULL AND Amount IS NULL", 0, "4"},
        {"Name = NULL", 0, "3"},
        {"NOT (Amount > 20)", 0, "1,2"},                   // NOT of unknown stays unknown
        {"Amount >= 20 OR Id = 1", 0, "1,2,3,5"},
        {"(Id = 1 OR Id = 2) AND Amount < 15", 0, "1"},
        {"[Amount] * 2 = 40", 0, "2"},
        {"Name = 'A*'", 0, "1"},
        {"Name = 'A*'", foNoPartialCompare, ""},
        {"Name LIKE '%r%'", 0, "2,5"},
        {"Id IN (1, 5, 7)", 0, "1,5"},
        {"Amount > 15.5 AND Amount < 35", 0, "2,3"},
        {"UPPER(Name) = 'ANA'", 0, "1,4"},
        {"Name > 'B'", 0, "2,5"},
        {"Name LIKE 'a%'", foCaseInsensitive, "1,4"},
        {"Name IN ('Bor', 'Ciril')", 0, "2,5"},
        {"Name + '!' = 'Bor!'", 0, "2"},
        {"Name = 'Ana' OR Name = 'ana'", 0, "1,4"},
        {"TRIM(Name) = 'Ciril' AND Amount > 40", 0, "5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        // Options and text change while the filter is off, so a case never runs with half of the
        // previous one's settings.
        ds->SetFiltered(false);
        ds->SetFilterOptions(c.options);
        ds->SetFilter(c.filter);
        ds->SetFiltered(true);
        EXPECT_EQ(Column(*ds, "Id"), c.ids);
        // The count must agree with the walk: "1,3,4,5" has three commas and so four rows. The
        // empty text is tested first, since counting commas alone would give it one row.
        EXPECT_EQ(ds->RecordCount(), c.ids[0] ? int(QString(c.ids).count(',') + 1) : 0);
    }
}

// Filters of comparisons between a field and a constant are tested on the stored rows in place; the
// same filter with each field behind a no-op sum ("+ 0", "+ ''") takes the general evaluator. Both must
// keep the same rows, nulls, kinds and options included.
TEST(DataSetFilter, StoredRowTestsAnswerAsTheEvaluator)
{
    TClientDataSet ds;
    ds.FieldDefs()->Add("I", ftInteger);
    ds.FieldDefs()->Add("C", ftCurrency);
    ds.FieldDefs()->Add("F", ftFloat);
    ds.FieldDefs()->Add("B", ftBoolean);
    ds.FieldDefs()->Add("S", ftWideString, 20);
    ds.FieldDefs()->Add("L", ftLargeint);
    ds.CreateDataSet();
    // Texts of one length that differ in case or in one letter only, Slovenian letters in both cases.
    const char *texts[] = {"Ana", "ana", "Bor", "Čebela", "", "Ab*", "ČEBELA", "čebela", "Anb", "Ana ", "ŽABA", "žaba"};
    for (int r = 0; r < 60; ++r) {
        // The last amount is beyond what its units compare exactly against a bound.
        const Variant amount = r == 59 ? Variant(2e11) : r % 5 == 0 ? Variant() : Variant(double(r) * 12.25);
        // The nulls come at different intervals in each column, so filters on several fields meet
        // many mixes of null and value. Row 12, for instance, has I 2, C 147, null F and B, and S
        // "Ana". L is never null and differs in every row, so a list of L values tells exactly
        // which rows were kept.
        ds.AppendRecord({r % 7 == 0 ? Variant() : Variant(r - 10), amount,
                         r % 6 == 0 ? Variant() : Variant(r / 3.0), r % 4 == 0 ? Variant() : Variant(r % 2 == 0),
                         r % 8 == 0 ? Variant() : Variant(QString::fromUtf8(texts[r % 12])),
                         Variant(qint64(r) * 1000000000LL)});
    }
    const char *filters[] = {
        "I > 3", "I = 5", "I <> 5", "I <= -2.5", "I >= 0 AND I < 10", "C > 100", "C = 122.5", "C < 61.25 OR C >= 300",
        "F > 2.5", "F <= 4", "B = 1", "B <> 0", "B = TRUE", "S = 'Ana'", "S <> 'Ana'", "S > 'Bo'", "S <= 'ana'",
        "S = 'A*'", "S = ''", "S LIKE '%n%'", "S LIKE 'a_a'", "NOT (S = 'Bor')", "NOT (I > 3 OR C < 50)",
        "(I > 0 AND S = 'ana') OR (F < 1 AND NOT B = 1)", "L > 5000000000", "L = 3000000000",
        "I >= 0 AND C > 50 AND S <> 'Bor'", "(S = 'A*' AND B = 1) AND (F > 1 AND L < 20000000000)",
        "S = 'Čebela'", "S <> 'čebela'", "S = 'Žaba' OR S = 'ana'", "NOT (S = 'ANA')", "S = 'Ab*'", "S = 'Ana '",
        "C > 100000000000", "C > 1000 AND S <> 'Bor'", "C <> 36.75 OR NOT S = 'Ana'", "F = 2.5 AND I <> 0",
        "S IS NULL", "C IS NOT NULL AND S = 'Ana'", "NOT (I IS NULL) OR F IS NULL", "S = NULL", "B <> NULL",
        "NOT (S IS NOT NULL AND I > 0)",
    };
    const auto general = [](QString text) {
        for (const char *f : {"I", "C", "F", "B", "L"})
            text.replace(QRegularExpression(QStringLiteral("\\b%1\\b").arg(QLatin1String(f))),
                         QStringLiteral("(%1 + 0)").arg(QLatin1String(f)));
        return text.replace(QRegularExpression(QStringLiteral("\\bS\\b")), QStringLiteral("(S + '')"));
    };
    // Runs the whole list under each mix of the two options. The rewritten filter gives the
    // expected rows and the plain one must match them, in the same order.
    const auto compareAll = [&](const char *stage) {
        for (const TFilterOptions options : {TFilterOptions(0), TFilterOptions(foCaseInsensitive),
                                             TFilterOptions(foNoPartialCompare),
                                             TFilterOptions(foCaseInsensitive | foNoPartialCompare)}) {
            ds.SetFilterOptions(options);
            for (const char *filter : filters) {
                SCOPED_TRACE(std::string(stage) + ": " + filter + " options " + std::to_string(int(options)));
                ds.SetFiltered(false);
                ds.SetFilter(general(QString::fromUtf8(filter)));
                ds.SetFiltered(true);
                const QString expected = Column(ds, "L");
                // Filtering is still on, so the new text takes effect at once.
                ds.SetFilter(QString::fromUtf8(filter));
                EXPECT_EQ(Column(ds, "L"), expected);
            }
        }
        // The changes made between the stages must reach all rows, not just those the last filter
        // kept.
        ds.SetFiltered(false);
    };
    compareAll("appended");
    // Deleted and edited rows, in another order than the stored one.
    ds.First();
    // After a delete the following row is current, so this removes the first three rows.
    for (int i = 0; i < 3; ++i)
        ds.Delete();
    ds.Last();
    ds.Edit();
    ds.FieldByName("S")->SetAsString(QStringLiteral("žaba"));
    // The last row held the amount 2e11; it now holds exactly the 36.75 that one of the filters
    // compares with.
    ds.FieldByName("C")->SetAsFloat(36.75);
    ds.Post();
    ds.SetIndexFieldNames("S;I");
    compareAll("edited, by S");
}

TEST(DataSetFilter, BadFiltersFailWithTheirReason)
{
    auto ds = MakeTable({"1:a:1"});
    // Setting a filter while filtering is off only stores the text; the unknown field is reported
    // when it is switched on.
    ds->SetFilter("Nope = 1");
    EXPECT_THROW(ds->SetFiltered(true), EDatabaseError);
    // Whatever the failed call left behind, filtering is off again, so the next text is stored
    // without being applied.
    ds->SetFiltered(false);
    for (const char *bad : {"Id = ", "(Id = 1", "Id = 'x", "Id === 1", "Id = 1 AND"}) {
        SCOPED_TRACE(bad);
        ds->SetFilter(bad);
        EXPECT_THROW(ds->SetFiltered(true), EDatabaseError);
        ds->SetFiltered(false);
    }
    // Deep nesting fails cleanly instead of running out of stack.
    ds->SetFilter(QString(5000, '(') + "Id = 1" + QString(5000, ')'));
    EXPECT_THROW(ds->SetFiltered(true), EDatabaseError);
}

TEST(DataSetFilter, EditsAndOnFilterRecord)
{
    auto ds = MakeTable({"1:a:1", "2:b:2", "3:c:3"});
    // Names a field the table lacks, which does no harm because the text is replaced before
    // filtering starts.
    ds->SetFilter("grp = 1");
    ds->SetFilter("Amount < 3");
    ds->SetFiltered(true);
    EXPECT_EQ(Column(*ds, "Id"), "1,2");
    // Column left the cursor on Id 1. Its amount goes from 1 to 9, which fails "Amount < 3", so
    // the row drops out and Id 2 becomes current.
    ds->Edit();
    ds->FieldByName("Amount")->SetAsFloat(9);
    ds->Post();
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 2) << "a row that leaves the filter gives way to the next";
    EXPECT_EQ(Column(*ds, "Id"), "2");
    ds->SetFilter("");
    ds->OnFilterRecord = [](TDataSet *d, bool &accept) { accept = d->FieldByName("Id")->AsInteger() != 2; };
    // With the filter text empty, the callback alone decides. Going off and on again makes the
    // view pass every row through it.
    ds->SetFiltered(false);
    ds->SetFiltered(true);
    EXPECT_EQ(Column(*ds, "Id"), "1,3");
    ds->SetFiltered(false);
    EXPECT_EQ(Column(*ds, "Id"), "1,2,3");
}

TEST(DataSetFilter, DatesInFilters)
{
    TClientDataSet ds;
    ds.FieldDefs()->Add("D", ftDate);
    ds.CreateDataSet();
    ds.AppendRecord({Variant(EncodeDate(2024, 1, 5))});
    ds.AppendRecord({Variant(EncodeDate(2024, 3, 1))});
    // The text is read day first, as 1 February, which only the March row reaches. Read as 2
    // January it would keep both rows.
    ds.SetFilter("D >= '1.2.2024'");
    ds.SetFiltered(true);
    EXPECT_EQ(ds.RecordCount(), 1);
    // Replaced while filtering is on, so the count below already reflects it: only the January row
    // is left.
    ds.SetFilter("YEAR(D) = 2024 AND MONTH(D) = 1");
    EXPECT_EQ(ds.RecordCount(), 1);
}

// Texts are compared where the rows hold them; the smallest and largest text outlive the pass that found them.
TEST(DataSetAggregates, TextMinimumAndMaximum)
{
    auto ds = MakeTable({"1:Bor:10", "2:Ana:20", "3:Ciril:30", "4:<null>:40"});
    TAggregate *low = ds->Aggregates()->Add();
    low->Expression = "MIN(Name)";
    low->Active = true;
    TAggregate *high = ds->Aggregates()->Add();
    high->Expression = "MAX(Name)";
    high->Active = true;
    // Each aggregate has its own switch, and this one turns them on for the data set as a whole.
    ds->SetAggregatesActive(true);
    // The null name of row 4 takes no part, so the smallest is "Ana".
    EXPECT_EQ(low->Value().ToString(), QStringLiteral("Ana"));
    EXPECT_EQ(high->Value().ToString(), QStringLiteral("Ciril"));
    // Last is the row with the null name, so Prior lands on "Ciril". Deleting the row that holds
    // the maximum forces a new one to be found among those left.
    ds->Last();
    ds->Prior();
    ds->Delete();
    EXPECT_EQ(high->Value().ToString(), QStringLiteral("Bor"));
}
