/*
 * Checks how bracketed field names in SQL text become literals, quoted and escaped for the place
 * they stand in. The fixture fills one record with values that strain the quoting and number
 * rules, and Expand runs a text against it. Print fields can be passed as well; they are asked
 * before the data set, by row number. Further cases cover wrong notation, a cursor past the last
 * record, a nested data set that reads its owner, and the check that tells compound SQL text from
 * simple text.
 */
#include "Client/helpers/kSqlFieldReferences.h"

#include "Client/helpers/Request.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/FormatSettings.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLDocument.h"

#include "HelperFixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class SqlFieldReferences : public DataSetFixture
{
protected:

    // The order matters: field definitions, those of the lines included, come before
    // CreateDataSet, the record after it, and the lines are opened last because they belong to
    // that record.
    void SetUp() override
    {
        // A comma locale shows that numbers still go out with ".".
        UseDecimalSeparator(',');
        ds.FieldDefs()->Add("ID", ftInteger);
        ds.FieldDefs()->Add("NAZIV", ftString, 40);
        ds.FieldDefs()->Add("AMOUNT", ftFloat);
        ds.FieldDefs()->Add("WHOLE", ftFloat);
        ds.FieldDefs()->Add("CODE", ftString, 20);
        ds.FieldDefs()->Add("DATUM", ftDateTime);
        ds.FieldDefs()->Add("QUOTED", ftString, 40);
        ds.FieldDefs()->Add("DQ", ftString, 40);
        ds.FieldDefs()->Add("LOCALNUM", ftString, 20);
        ds.FieldDefs()->Add("EMPTYTXT", ftString, 20);
        ds.FieldDefs()->Add("EMPTYNUM", ftFloat);
        ds.FieldDefs()->Add("NAMEWORD", ftString, 20);
        AddLinesDef();
        ds.CreateDataSet();
        // Values stand in the order of the definitions above. "42" is text that reads as a number,
        // "1,5" and "nan" must not pass for one, DATUM carries 10:30 so that a dropped time shows,
        // and the two nulls are one text and one float field.
        ds.AppendRecord({Variant(7), Variant("Ana"), Variant(12.5), Variant(5.0), Variant("42"),
                         Variant(EncodeDateTime(2024, 1, 31, 10, 30, 0, 0)), Variant("x' OR '1'='1"),
                         Variant("a\"b"), Variant("1,5"), Variant::Null(), Variant::Null(), Variant("nan")});
        OpenFirstLines();
    }

    // Fixes the data set and the bracket pair, so a case names its text and, where print fields
    // matter, the processor and the row.
    QString Expand(const QString &text, const TXMLPrintProcessor *pp = nullptr, int row = 0)
    {
        return ExpandSqlFieldReferences(text, &ds, QLatin1Char('['), QLatin1Char(']'), pp, row);
    }
};

TEST_F(SqlFieldReferences, ValuesBecomeOneLiteralEach)
{
    struct Case { QString text, expected; };
    // Quotes on both sides of a reference are taken over by the literal, so '[NAZIV]' gives 'Ana'
    // and not ''Ana''. The quote sign in use is doubled inside the value: a"b becomes "a""b"
    // between double quotes but stays a"b between single ones. Unknown names leave nothing, and an
    // unclosed bracket stays as typed.
    const Case cases[] = {
        {"WHERE Name = [NAZIV]", "WHERE Name = 'Ana'"},
        {"WHERE Name = '[NAZIV]'", "WHERE Name = 'Ana'"},
        {"X = [QUOTED]", "X = 'x'' OR ''1''=''1'"},
        {"X = '[QUOTED]'", "X = 'x'' OR ''1''=''1'"},
        {"X = \"[DQ]\"", "X = \"a\"\"b\""},
        {"X = [DQ]", "X = 'a\"b'"},
        {"A = [AMOUNT] AND W = [WHOLE] AND I = [ID]", "A = 12.5 AND W = 5.00 AND I = 7"},
        {"C = [CODE]", "C = 42"},
        {"D = [DATUM]", "D = 20240131"},
        {"D = '[DATUM]'", "D = '20240131'"},
        // Reads as a number only in the user's format: not safe bare.
        {"L = [LOCALNUM]", "L = '1,5'"},
        {"W = [NAMEWORD]", "W = 'nan'"},
        {"T = [EMPTYTXT] AND N = [EMPTYNUM]", "T = '' AND N = NULL"},
        {"T = '[EMPTYTXT]'", "T = ''"},
        {"U = [NOSUCH][PARENT.ID]", "U = "},
        {"[naziv]", "'Ana'"},
        // A quote on one side only is no quote context.
        {"'[NAZIV]", "''Ana'"},
        {"open [ID", "open [ID"},
        {"[ID] and [ID", "7 and [ID"},
        {"no references", "no references"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Expand(c.text), c.expected) << c.text.toStdString();
}

TEST_F(SqlFieldReferences, NotationAndMissingDataSetRaise)
{
    // Gives the text of the raised exception. A call that raises nothing yields "no error", so the
    // comparison fails with a readable difference.
    const auto message = [](const auto &call) {
        try {
            call();
        } catch (const Exception &e) {
            return e.Message();
        }
        return QStringLiteral("no error");
    };
    // The message quotes the whole text, including the valid [ID] after the empty brackets.
    EXPECT_EQ(message([&] { Expand("A = [] AND [ID]"); }),
              QStringLiteral("Error when parsing\r\n\r\nA = [] AND [ID]\r\n\r\nCheck notation."));
    EXPECT_EQ(message([] { ExpandSqlFieldReferences("A = [X]", nullptr, '[', ']'); }),
              QStringLiteral("Error when parsing\r\n\r\nA = [X]\r\n\r\nDataset is not available!"));
    // A null data set is an error only once a reference needs it; text without one passes through
    // unchanged.
    EXPECT_EQ(ExpandSqlFieldReferences("A = 1", nullptr, '[', ']'), QStringLiteral("A = 1"));
}

TEST_F(SqlFieldReferences, PastLastRecordGivesEmptyLiterals)
{
    // The table has one record, so Next after Last leaves the cursor behind it. Text then gives ''
    // and numbers give NULL, which keeps the SQL well formed.
    ds.Last();
    ds.Next();
    ASSERT_TRUE(ds.Eof());
    EXPECT_EQ(Expand("N = [NAZIV] AND A = [AMOUNT] AND I = [ID]"), QStringLiteral("N = '' AND A = NULL AND I = NULL"));
}

TEST_F(SqlFieldReferences, NestedDataSetReadsItsOwnerAsMaster)
{
    // Qty comes from the line itself, while PARENT and MASTER both reach the owning record, Ana
    // with ID 7. The unknown MASTER.NONE leaves nothing after the last slash.
    EXPECT_EQ(ExpandSqlFieldReferences("[Qty]/[PARENT.NAZIV]/[MASTER.ID]/[MASTER.NONE]", lines, '[', ']'),
              QStringLiteral("5/'Ana'/7/"));
    TClientDataSet other;
    other.FieldDefs()->Add("ID", ftInteger);
    other.CreateDataSet();
    other.AppendRecord({Variant(99)});
    // A master passed explicitly wins over the owner: 99 instead of 7.
    EXPECT_EQ(ExpandSqlFieldReferences("[MASTER.ID]", lines, '[', ']', nullptr, 0, &other), QStringLiteral("99"));
}

TEST_F(SqlFieldReferences, PrintFieldsComeBeforeTheDataSet)
{
    TXMLDocument doc;
    const TXMLPrintProcessor pp = GetRequest(doc).Body().PrintProcessor();
    // Adds one print field with its shown values and its kValues; the two lists may differ in
    // length, and a row number indexes both.
    const auto add = [&](const QString &name, int kind, const QStringList &values, const QStringList &kValues) {
        const TXMLPrintField f = pp.PrintField().Add();
        f.Set_FieldName(name);
        f.Set_DataType(kind);
        for (const QString &v : values)
            f.Value().Add(v);
        for (const QString &v : kValues)
            f.kValue().Add(v);
    };
    // NAZIV and AMT disagree with what is shown, so a result tells which list it came from. NUL
    // has the null mark among the shown values, and that mark outweighs its kValue "x".
    add("NAZIV", 1, {"Shown A", "Shown B", "Shown C"}, {"O'Neil", "B"});
    add("AMT", 3, {"12,50"}, {"12.5"});
    add("NUL", 1, {"@NULLSTRING@"}, {"x"});
    add("EMPTYK", 2, {"3"}, {""});
    add("UNSET", 1, {"v"}, {"@EMPTYSTRING@"});

    struct Case { QString text; int row; QString expected; };
    // An empty kValue gives NULL for EMPTYK but '' for the text field UNSET with its empty mark.
    // Row 5 lies beyond both lists of NAZIV and gives '', not the data set's 'Ana'.
    const Case cases[] = {
        {"[naziv]", 0, "'O''Neil'"},
        {"[NAZIV]", 1, "'B'"},
        {"[NAZIV]", 2, "'Shown C'"}, // no kValue for the row: the shown value
        {"[NAZIV]", 5, "''"},
        {"[AMT]", 0, "12.5"},
        {"[NUL]", 0, "''"},
        {"[EMPTYK]", 0, "NULL"},
        {"[UNSET]", 0, "''"},
        {"[ID]", 0, "7"}, // no print field of that name: the data set
    };
    for (const Case &c : cases)
        EXPECT_EQ(Expand(c.text, &pp, c.row), c.expected) << c.text.toStdString() << " row " << c.row;
}

TEST(SqlCompoundText, BracketsParenthesesAndUnions)
{
    struct Case { QString sql; bool compound; };
    // Parentheses or brackets make a text compound, but brackets inside braces do not count. The
    // union marks are matched by case, so "X!union!Y" stays simple.
    const Case cases[] = {
        {"A = 1", false},       {"A IN (1, 2)", true},      {"A = [X]", true},
        {"A = {F[1]}", false},  {"A = [X] AND {F[1]}", true}, {"X!UNION!Y", true},
        {"X!UNIONALL!Y", true}, {"X!union!Y", false},       {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsCompoundSqlText(c.sql), c.compound) << c.sql.toStdString();
    EXPECT_TRUE(HasClosingBracketOutsideBraces("]"));
    // The brace after the bracket is enough to put it inside, even with no opening brace before
    // it.
    EXPECT_FALSE(HasClosingBracketOutsideBraces("]}"));
}

} // namespace
