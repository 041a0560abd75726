/*
 * Checks a record search that picks or adds an index, and the merging of a stored layout into a
 * view and its field specifications. The search must leave the dataset's previous order in place,
 * whether that was a named index or a list of fields. For the merges a fixture fills three
 * in-memory datasets and clears their change logs, so that a change count of zero means untouched.
 * Each merge returns a save point, and the matching revert call takes it to restore the dataset.
 */
#include "Client/helpers/kLocateAndLayout.h"
#include "Platform/data/IndexDefs.h"

#include "tests/Platform/data/DataTestUtil.h"

#include <gtest/gtest.h>

using DataTest::MakeTable;
using LayoutMerge::kLocate;

namespace {

TEST(kLocate, FindsThroughAnIndexAndRestoresIt)
{
    // Rows are written as Id:Name:Amount. Names "a" and "A" differ only in case, which the search
    // by name below relies on.
    auto ds = MakeTable({"1:b:1", "2:a:2", "3:A:3"});
    ds->AddIndex(QStringLiteral("ById"), QStringLiteral("Id;Name"), 0);
    ds->SetIndexName(QStringLiteral("ById"));

    // The current index begins with the key field: used as it is.
    EXPECT_TRUE(kLocate(ds.get(), QStringLiteral("id"), Variant(2)));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("a"));
    // "id" matches the index's first field "Id" in spite of its case, so no second index is
    // needed.
    EXPECT_EQ(ds->IndexDefs()->Count(), 1);

    // Another field: a case-insensitive index is added and the previous one comes back.
    EXPECT_TRUE(kLocate(ds.get(), QStringLiteral("Name"), Variant("a")));
    // Rows 2 and 3 both match without regard to case, so the test does not fix which of them is
    // found.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Name"))->AsString().toLower(), QStringLiteral("a"));
    EXPECT_EQ(ds->IndexName(), QStringLiteral("ById"));
    EXPECT_EQ(ds->IndexDefs()->Count(), 2);
    EXPECT_FALSE(kLocate(ds.get(), QStringLiteral("Name"), Variant("zz")));
    EXPECT_EQ(ds->IndexDefs()->Count(), 2) << "the added index is found again";

    // Several fields through an array; an index on "Id" alone does not begin "IdX".
    EXPECT_TRUE(kLocate(ds.get(), QStringLiteral("Id;Name"), VarArrayOf({Variant(1), Variant("b")})));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Id"))->AsInteger(), 1);
    // Id 1 exists and name "a" exists, but not in the same row: all values must match one record.
    EXPECT_FALSE(kLocate(ds.get(), QStringLiteral("Id;Name"), VarArrayOf({Variant(1), Variant("a")})));
    EXPECT_EQ(ds->IndexFieldNames(), QString());
}

TEST(kLocate, TooManyValuesAndFieldOrderRestored)
{
    auto ds = MakeTable({"1:a:1"});
    // Here the order comes from a list of fields and not from a named index; setting one replaces
    // the other in a client dataset, so this form has to be restored separately.
    ds->SetIndexFieldNames(QStringLiteral("Amount"));
    std::vector<Variant> eight(8, Variant(1));
    try {
        // The limit counts the values and not the key fields: there is a single field here, yet
        // eight values raise and seven do not.
        kLocate(ds.get(), QStringLiteral("Id"), VarArrayOf(eight));
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("kLocate does not support so many fields. Rewrite kLocate in ClientFun."));
    }
    std::vector<Variant> seven(7, Variant(1));
    EXPECT_TRUE(kLocate(ds.get(), QStringLiteral("Id"), VarArrayOf(seven))) << "seven values pass the limit";
    EXPECT_EQ(ds->IndexFieldNames(), QStringLiteral("Amount"));
    EXPECT_TRUE(kLocate(ds.get(), QStringLiteral("Id"), Variant(1)));
    EXPECT_EQ(ds->IndexFieldNames(), QStringLiteral("Amount"));
}

// View (ksViewId, Caption, Sql, IsFixedSQL, FixedSQL), its specifications and one layout row.
struct LayoutFixture
{
    TClientDataSet view, spec, layout;

    LayoutFixture()
    {
        // The first letter picks the type: ksViewId becomes an integer, the other columns strings.
        for (const char *n : {"ksViewId", "Caption", "Sql", "IsFixedSQL", "FixedSQL"})
            view.FieldDefs()->Add(QString::fromLatin1(n), n[0] == 'k' ? ftInteger : ftString, 40);
        view.CreateDataSet();
        view.AppendRecord({Variant(5), Variant("View"), Variant("select 1"), Variant("0"), Variant("")});
        // View 6 stands beside the layout's view 5.
        view.AppendRecord({Variant(6), Variant("Other"), Variant("select 2"), Variant("0"), Variant("")});
        // Makes the appended rows the base state. Without it ChangeCount would already include
        // them and could not show that a merge changed nothing.
        view.MergeChangeLog();

        for (const char *n : {"ksViewId", "FieldName", "FSum", "FGroupBy", "ksAgregateFunctionId", "Visible", "FOrder",
                              "DisplayLabel", "DisplayWidth", "DisplayFormat", "RangeValueAllowed", "Caption",
                              "FilterValue", "FilterVisible", "FilterEnabled", "Negation", "EmptyAllowed",
                              "FilterPurpose", "NegationAllowed", "IsFilter"})
            spec.FieldDefs()->Add(QString::fromLatin1(n), QByteArray(n).startsWith("ks") ? ftInteger : ftString, 40);
        spec.CreateDataSet();
        // The index is defined but not made current, so IndexName is empty and must be empty again
        // after the merge.
        spec.AddIndex(QStringLiteral("kViewViewSpec"), QStringLiteral("ksViewId"), 0);
        // Each row holds the field name, FSum and IsFilter. B alone has IsFilter 2 and D alone has
        // 0, which matters for the filter columns after the merge.
        const char *rows[][3] = {{"A", "1", "1"}, {"B", "0", "2"}, {"C", "1", "1"}, {"D", "1", "0"}};
        for (auto &r : rows)
            AddSpec(5, r[0], r[1], r[2]);
        // Field A exists in view 6 as well, so a merge that matched by field name alone would
        // alter this row and be noticed.
        AddSpec(6, "A", "1", "1");
        spec.MergeChangeLog();

        for (const char *n : {"ksLayoutId", "ksViewId", "Code", "Caption", "Sql", "FixedSQL", "Diff_FSum",
                              "Diff_FGroupBy", "Diff_AgregateFunction", "Diff_DisplayLabel", "Diff_DisplayWidth",
                              "Diff_FilterValue", "Diff_FilterVisible", "Diff_FilterEnabled", "Diff_FilterNegation",
                              "Diff_FilterEmptyAllowed", "Diff_FilterPurpose", "Diff_NegationAllowed"})
            layout.FieldDefs()->Add(QString::fromLatin1(n), QByteArray(n).startsWith("ks") ? ftInteger : ftString,
                                    200);
        layout.CreateDataSet();
        layout.Append();
        // Set writes into the record opened by Append, so these calls must stay before Post.
        Set("ksLayoutId", "9");
        Set("ksViewId", "5");
        Set("Code", "L9");
        Set("Caption", "Layout caption");
        Set("Sql", "select 9");
        Set("FixedSQL", "fixed");
        // The order of the lines matters as well as their text: C, A, D become FOrder 0, 1, 2. B
        // is not listed and is hidden by the merge.
        Set("Diff_DisplayLabel", "C=Third\r\nA=First\r\nD=Fourth\r\n");
        Set("Diff_FGroupBy", "A=1\r\n");
        // "x" is no number and gives function 0 for C, while D gets 4.
        Set("Diff_AgregateFunction", "C=x\r\nD=4\r\n");
        // Only A is listed. The others keep their width of 10, whereas a field missing from the
        // grouping or filter value list loses what it had.
        Set("Diff_DisplayWidth", "A=30\r\n");
        Set("Diff_FilterVisible", "A=1\r\nB=1\r\n");
        Set("Diff_FilterValue", "D=abc\r\n");
        layout.Post();
        layout.MergeChangeLog();
    }

    void AddSpec(int viewId, const char *name, const char *sum, const char *isFilter)
    {
        spec.Append();
        spec.FieldByName(QStringLiteral("ksViewId"))->SetAsInteger(viewId);
        spec.FieldByName(QStringLiteral("FieldName"))->SetAsString(QString::fromLatin1(name));
        spec.FieldByName(QStringLiteral("FSum"))->SetAsString(QString::fromLatin1(sum));
        // Grouping 2 here and function 3 below are values that no merged row is expected to have,
        // so a column the merge failed to reset shows up at once.
        spec.FieldByName(QStringLiteral("FGroupBy"))->SetAsString(QStringLiteral("2"));
        spec.FieldByName(QStringLiteral("ksAgregateFunctionId"))->SetAsInteger(3);
        spec.FieldByName(QStringLiteral("Visible"))->SetAsString(QStringLiteral("1"));
        spec.FieldByName(QStringLiteral("DisplayWidth"))->SetAsString(QStringLiteral("10"));
        spec.FieldByName(QStringLiteral("FilterValue"))->SetAsString(QStringLiteral("v"));
        spec.FieldByName(QStringLiteral("FilterVisible"))->SetAsString(QStringLiteral("1"));
        spec.FieldByName(QStringLiteral("IsFilter"))->SetAsString(QString::fromLatin1(isFilter));
        spec.Post();
    }
    void Set(const char *name, const char *value)
    {
        layout.FieldByName(QString::fromLatin1(name))->SetAsString(QString::fromLatin1(value));
    }
    // "name:column1/column2/..." for the rows of a view in natural order.
    QString Spec(int viewId, const QStringList &columns)
    {
        QStringList out;
        // Walks the whole dataset and skips other views, so no filter or index has to be set that
        // would disturb the state under test. The cursor is left at the end.
        for (spec.First(); !spec.Eof(); spec.Next()) {
            if (spec.FieldByName(QStringLiteral("ksViewId"))->AsInteger() != viewId)
                continue;
            QStringList values;
            for (const QString &c : columns)
                values << spec.FieldByName(c)->AsString();
            out << spec.FieldByName(QStringLiteral("FieldName"))->AsString() + QLatin1Char(':') + values.join('/');
        }
        return out.join(QLatin1Char(' '));
    }
};

TEST(MergeLayoutIntoView, CopiesLayoutColumnsAndReverts)
{
    LayoutFixture f;
    // Neither -1 nor 42 is the id of a layout row. Both give 0 and leave the change log empty.
    EXPECT_EQ(MergeLayoutIntoView(-1, &f.view, &f.layout), 0);
    EXPECT_EQ(MergeLayoutIntoView(42, &f.view, &f.layout), 0);
    EXPECT_EQ(f.view.ChangeCount(), 0);

    const int savePoint = MergeLayoutIntoView(9, &f.view, &f.layout);
    // Positions on the row explicitly, so the checks do not depend on where the merge leaves the
    // cursor.
    ASSERT_TRUE(f.view.Locate(QStringLiteral("ksViewId"), Variant(5), 0));
    EXPECT_EQ(f.view.FieldByName(QStringLiteral("Caption"))->AsString(), QStringLiteral("Layout caption"));
    EXPECT_EQ(f.view.FieldByName(QStringLiteral("Sql"))->AsString(), QStringLiteral("select 9"));
    EXPECT_EQ(f.view.FieldByName(QStringLiteral("FixedSQL"))->AsString(), QStringLiteral("fixed"))
        << "copied while the view has IsFixedSQL";
    RevertViewLayout(&f.view, savePoint);
    ASSERT_TRUE(f.view.Locate(QStringLiteral("ksViewId"), Variant(5), 0));
    EXPECT_EQ(f.view.FieldByName(QStringLiteral("Caption"))->AsString(), QStringLiteral("View"));
    // The count is back at zero, so the revert takes the changes out of the log and does not add
    // opposite edits.
    EXPECT_EQ(f.view.ChangeCount(), 0);

    // A copied column that the view lacks raises.
    TClientDataSet narrow;
    narrow.FieldDefs()->Add(QStringLiteral("ksViewId"), ftInteger);
    narrow.FieldDefs()->Add(QStringLiteral("Caption"), ftString, 40);
    narrow.CreateDataSet();
    // The row carries the layout's view id 5, so the merge finds it and gets as far as copying
    // columns; Sql and FixedSQL do not exist here.
    narrow.AppendRecord({Variant(5), Variant("x")});
    EXPECT_THROW(MergeLayoutIntoView(9, &narrow, &f.layout), EDatabaseError);
}

TEST(MergeLayoutIntoViewSpec, OverridesTheViewsFieldsOnly)
{
    LayoutFixture f;
    // Taken before the merge, to be compared with view 6 afterwards.
    const QString before6 = f.Spec(6, {QStringLiteral("FSum"), QStringLiteral("Visible")});
    const int savePoint = MergeLayoutIntoViewSpec(9, &f.spec, &f.layout);
    // For A this reads visible, position 1, label First, sum 0, grouped 1, function 0. Diff_FSum
    // was never set, so the sums of A, C and D fall from 1 to 0. B keeps the empty FOrder and
    // DisplayLabel it was created with.
    EXPECT_EQ(f.Spec(5, {QStringLiteral("Visible"), QStringLiteral("FOrder"), QStringLiteral("DisplayLabel"),
                         QStringLiteral("FSum"), QStringLiteral("FGroupBy"), QStringLiteral("ksAgregateFunctionId")}),
              QStringLiteral("A:1/1/First/0/1/0 B:0///0/0/0 C:1/0/Third/0/0/0 D:1/2/Fourth/0/0/4"));
    // Only D has a filter value in the layout, so the "v" of the others is cleared. C and D are
    // missing from the visible filters and get 0.
    EXPECT_EQ(f.Spec(5, {QStringLiteral("DisplayWidth"), QStringLiteral("FilterValue"), QStringLiteral("FilterVisible")}),
              QStringLiteral("A:30//1 B:10//0 C:10//0 D:10/abc/0"))
        << "B has IsFilter 2 and stays filter-hidden";
    EXPECT_EQ(f.Spec(6, {QStringLiteral("FSum"), QStringLiteral("Visible")}), before6);
    EXPECT_EQ(f.spec.IndexName(), QString()) << "previous index restored";

    RevertViewSpecLayout(&f.spec, savePoint);
    EXPECT_EQ(f.spec.ChangeCount(), 0);
    // The sums 1, 0, 1, 1 are those given to AddSpec, and B is visible again.
    EXPECT_EQ(f.Spec(5, {QStringLiteral("Visible"), QStringLiteral("FSum")}), QStringLiteral("A:1/1 B:1/0 C:1/1 D:1/1"));
    // Without a layout the merge returns 0 and, as the next check shows, records no change.
    EXPECT_EQ(MergeLayoutIntoViewSpec(-1, &f.spec, &f.layout), 0);
    EXPECT_EQ(f.spec.ChangeCount(), 0);
}

} // namespace
