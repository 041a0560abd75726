/*
 * Checks that writing one field of a row leaves its neighbours' values alone. Each case builds a
 * fresh one-row table, replays its writes within a single edit, and compares the whole row,
 * printed as one text, with what is expected. The numbers sit between and after the texts, so a
 * text that grows or shrinks has something to disturb.
 */
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Variant.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct FieldWrite
{
    const char *field;
    // A default Variant writes null, while one holding an empty QString writes an empty text: the
    // first prints as "~", the second as nothing.
    Variant value;
};

// Every column of the edited row as text, "~" for a null one.
QString RowText(TClientDataSet &ds)
{
    QStringList out;
    // Columns print in the order they were defined, so the untouched row reads "ab|5|xyz||~".
    for (int i = 0; i < ds.FieldCount(); ++i)
        out << (ds.Fields(i)->IsNull() ? QStringLiteral("~") : ds.Fields(i)->AsString());
    return out.join(QLatin1Char('|'));
}

} // namespace

// Writes to one field of a row leave the others as they were, whatever the lengths of the texts before and after.
TEST(DataSetFieldWrite, OneFieldChangesTheOthersStay)
{
    const struct
    {
        const char *name;
        // Applied in order inside one edit; a field may come twice, as when A is emptied and then
        // grown to "xyzw".
        std::vector<FieldWrite> writes;
        const char *row;
    } cases[] = {
            {"same length", {{"B", Variant(QStringLiteral("abc"))}}, "ab|5|abc||~"},
            {"shorter", {{"B", Variant(QStringLiteral("q"))}}, "ab|5|q||~"},
            {"longer", {{"B", Variant(QStringLiteral("a longer text"))}}, "ab|5|a longer text||~"},
            {"first emptied", {{"A", Variant(QString())}}, "|5|xyz||~"},
            {"first emptied, then grown", {{"A", Variant(QString())}, {"A", Variant(QStringLiteral("xyzw"))}},
             "xyzw|5|xyz||~"},
            {"first grown twice", {{"A", Variant(QStringLiteral("x"))}, {"A", Variant(QStringLiteral("xyzw"))}},
             "xyzw|5|xyz||~"},
            {"empty to text before a later one", {{"C", Variant(QStringLiteral("hello"))}, {"B", Variant(QStringLiteral("b"))}},
             "ab|5|b|hello|~"},
            {"number from null", {{"D", Variant(2.0)}}, "ab|5|xyz||2"},
            {"number to null", {{"N", Variant()}}, "ab|~|xyz||~"},
            {"text to null and back", {{"B", Variant()}, {"B", Variant(QStringLiteral("new"))}}, "ab|5|new||~"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TClientDataSet ds;
        ds.FieldDefs()->Add(QStringLiteral("A"), ftWideString, 40);
        ds.FieldDefs()->Add(QStringLiteral("N"), ftInteger);
        ds.FieldDefs()->Add(QStringLiteral("B"), ftWideString, 40);
        ds.FieldDefs()->Add(QStringLiteral("C"), ftWideString, 40);
        ds.FieldDefs()->Add(QStringLiteral("D"), ftFloat);
        ds.CreateDataSet();
        ds.Append();
        ds.FieldByName(QStringLiteral("A"))->SetAsString(QStringLiteral("ab"));
        ds.FieldByName(QStringLiteral("N"))->SetAsInteger(5);
        ds.FieldByName(QStringLiteral("B"))->SetAsString(QStringLiteral("xyz"));
        // C gets an empty text, which is a value, while D is never written and stays null.
        ds.FieldByName(QStringLiteral("C"))->SetAsString(QString());
        ds.Post();
        ds.Edit();
        for (const FieldWrite &w : c.writes)
            ds.FieldByName(QString::fromLatin1(w.field))->SetValue(w.value);
        // The row is still being edited here, so this reads the pending values; the same check
        // after Post reads the stored ones.
        EXPECT_EQ(RowText(ds), QString::fromLatin1(c.row));
        ds.Post();
        ds.First();
        EXPECT_EQ(RowText(ds), QString::fromLatin1(c.row));
    }
}
