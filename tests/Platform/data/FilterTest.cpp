#include "DataTestUtil.h"

#include "Platform/data/Aggregates.h"

#include <gtest/gtest.h>

using namespace DataTest;

TEST(DataSetFilter, Expressions)
{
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
        ds->SetFiltered(false);
        ds->SetFilterOptions(c.options);
        ds->SetFilter(c.filter);
        ds->SetFiltered(true);
        EXPECT_EQ(Column(*ds, "Id"), c.ids);
        EXPECT_EQ(ds->RecordCount(), c.ids[0] ? int(QString(c.ids).count(',') + 1) : 0);
    }
}

TEST(DataSetFilter, BadFiltersFailWithTheirReason)
{
    auto ds = MakeTable({"1:a:1"});
    ds->SetFilter("Nope = 1");
    EXPECT_THROW(ds->SetFiltered(true), EDatabaseError);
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
    ds->SetFilter("grp = 1");
    ds->SetFilter("Amount < 3");
    ds->SetFiltered(true);
    EXPECT_EQ(Column(*ds, "Id"), "1,2");
    ds->Edit();
    ds->FieldByName("Amount")->SetAsFloat(9);
    ds->Post();
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 2) << "a row that leaves the filter gives way to the next";
    EXPECT_EQ(Column(*ds, "Id"), "2");
    ds->SetFilter("");
    ds->OnFilterRecord = [](TDataSet *d, bool &accept) { accept = d->FieldByName("Id")->AsInteger() != 2; };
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
    ds.SetFilter("D >= '1.2.2024'");
    ds.SetFiltered(true);
    EXPECT_EQ(ds.RecordCount(), 1);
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
    ds->SetAggregatesActive(true);
    EXPECT_EQ(low->Value().ToString(), QStringLiteral("Ana"));
    EXPECT_EQ(high->Value().ToString(), QStringLiteral("Ciril"));
    ds->Last();
    ds->Prior();
    ds->Delete();
    EXPECT_EQ(high->Value().ToString(), QStringLiteral("Bor"));
}
