/*
 * Compares the XML that the data-transport helpers produce from client datasets with literal text:
 * changed rows, single field values, a table's schema and the context filled from filters. The
 * change tests share a fixture of four settled rows, edit it, and serialise either the live table
 * or a second dataset loaded from its Delta. The other tests build their own small tables, so no
 * rows pass from one test to another. Where a whole string is compared, attribute order, blanks
 * and escaping are part of the contract.
 */
#include "Client/transport/kNewServerDocuments.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLTree.h"

#include "tests/Client/helpers/HelperFixtures.h"

namespace {

// Id, Name, Amount (float), Data (blob), with four rows and the change log merged.
class ChangeFixture : public ::testing::Test
{
protected:
    TClientDataSet ds;

    void SetUp() override
    {
        // The field definitions have to be complete before CreateDataSet, which builds the table
        // from them.
        ds.FieldDefs()->Add(QStringLiteral("Id"), ftInteger);
        ds.FieldDefs()->Add(QStringLiteral("Name"), ftWideString, 20);
        ds.FieldDefs()->Add(QStringLiteral("Amount"), ftFloat);
        ds.FieldDefs()->Add(QStringLiteral("Data"), ftBlob);
        ds.CreateDataSet();
        // Row 2, for example, becomes 2, "n2", 2.5 and a null blob. The last append leaves the
        // cursor on row 4.
        for (int i = 1; i <= 4; ++i)
            ds.AppendRecord({Variant(i), Variant(QStringLiteral("n%1").arg(i)), Variant(i + 0.5), Variant()});
        // Without the merge the four rows would still be pending inserts, and the unchanged case
        // would get an Insert attribute.
        ds.MergeChangeLog();
    }

    // Changes one field of the row with this Id and posts it, leaving the change in the log. The
    // id must exist, because the result of Locate is not checked.
    void Edit(int id, const char *field, const Variant &value)
    {
        ds.Locate(QStringLiteral("Id"), Variant(id), 0);
        ds.Edit();
        ds.FieldByName(QString::fromLatin1(field))->SetValue(value);
        ds.Post();
    }
};

TEST_F(ChangeFixture, UnchangedRowsGiveNoHeader)
{
    // The field list is matched without regard to case, so "name" finds Name, and the attribute
    // takes the field's own spelling. With true as the last argument each record is written; the
    // calls with false give the current row alone.
    EXPECT_EQ(BuildDataChangeXml(&ds, QString(), QStringLiteral("Id;name"), true),
              "<Data ><Row Id=\"1\" Name=\"n1\"/><Row Id=\"2\" Name=\"n2\"/><Row Id=\"3\" Name=\"n3\"/>"
              "<Row Id=\"4\" Name=\"n4\"/></Data>");
    // The walk over the rows must leave the cursor on row 4, where it stood before.
    EXPECT_EQ(ds.RecNo(), 4);
    // A list that matches no field still gives one empty Row per record. An empty list means the
    // opposite: the regional settings test passes one and gets all its fields.
    EXPECT_EQ(BuildDataChangeXml(&ds, QString(), QStringLiteral("Nothing"), true),
              "<Data ><Row/><Row/><Row/><Row/></Data>");
}

TEST_F(ChangeFixture, DeltaWithModifiedInsertedAndDeleted)
{
    // The ampersand and the quote must come out as &amp; and &quot; inside the attribute.
    Edit(2, "Name", Variant(QStringLiteral("a&\"b")));
    ds.Locate(QStringLiteral("Id"), Variant(3), 0);
    ds.Delete();
    ds.AppendRecord({Variant(5), Variant(QStringLiteral("e")), Variant(2.25), Variant()});
    TClientDataSet delta;
    // The delta holds a modified row as two records, old then new. Records 1 and 2 are therefore
    // Id 2 before and after, record 3 is the deleted Id 3 and record 4 the new Id 5.
    delta.SetData(ds.Delta());
    // The header counts record positions in the delta, not Ids: Insert="4" points at the row with
    // Id 5. The second argument goes out as given; when it is empty, as in the other tests,
    // RefreshKsViewSpecs is left out.
    EXPECT_EQ(BuildDataChangeXml(&delta, QStringLiteral("7;8"), QStringLiteral("Id;Name;Amount"), true),
              "<Data Update=\"2,Name\" Insert=\"4\" Delete=\"3\" RefreshKsViewSpecs=\"7;8\">"
              "<Row Id=\"2\" Name=\"n2\" Amount=\"2.5\"/>"
              "<Row Id=\"2\" Name__OriginalValue=\"n2\" Name=\"a&amp;&quot;b\" Amount=\"2.5\"/>"
              "<Row Id=\"3\" Name=\"n3\" Amount=\"3.5\"/>"
              "<Row Id=\"5\" Name=\"e\" Amount=\"2.25\"/></Data>");
}

TEST_F(ChangeFixture, ModifiedRowOfTheLiveTable)
{
    Edit(1, "Amount", Variant(7.125));
    ds.FieldByName(QStringLiteral("Name"))->Tag = 1;
    Edit(1, "Name", Variant(QStringLiteral("x"))); // a field with a Tag is sent without its old value
    // With false as the last argument only the current row is written, so the cursor has to be on
    // row 1 first.
    ds.Locate(QStringLiteral("Id"), Variant(1), 0);
    // Name changed too, from n1 to x, but Update lists Amount alone: the Tag keeps the field out
    // of the header as well as dropping its old value.
    EXPECT_EQ(BuildDataChangeXml(&ds, QString(), QStringLiteral("Id;Name;Amount"), false),
              "<Data Update=\"1,Amount\"><Row Id=\"1\" Name=\"x\" Amount__OriginalValue=\"1.5\" Amount=\"7.125\"/></Data>");
}

TEST_F(ChangeFixture, BlobDifferingInItsLastByteIsChanged)
{
    Edit(1, "Data", VarArrayFromBytes(QByteArray("abc")));
    // Merging makes "abc" the old value, so the next edit is compared with "abc" and not with the
    // null the fixture started from.
    ds.MergeChangeLog();
    Edit(1, "Data", VarArrayFromBytes(QByteArray("abd")));
    ds.Locate(QStringLiteral("Id"), Variant(1), 0);
    // "YWJk" is "abd" in base64. The blob is listed as changed, yet no Data__OriginalValue is
    // written for it.
    EXPECT_EQ(BuildDataChangeXml(&ds, QString(), QStringLiteral("Data"), false),
              "<Data Update=\"1,Data\"><Row Data=\"YWJk\"/></Data>");
}

TEST_F(ChangeFixture, ValuesAreInvariantUnderRegionalSettings)
{
    TFormatSettings fs;
    // Formatted with these separators the amount would read 1.234.567,25, which is not what XML
    // readers expect of a number.
    fs.DecimalSeparator = QLatin1Char(',');
    fs.ThousandSeparator = QLatin1Char('.');
    ScopedFormatSettings scoped(fs);
    TClientDataSet t;
    t.FieldDefs()->Add(QStringLiteral("Money"), ftCurrency);
    t.FieldDefs()->Add(QStringLiteral("Day"), ftDate);
    t.FieldDefs()->Add(QStringLiteral("When"), ftDateTime);
    t.CreateDataSet();
    t.AppendRecord({Variant(Currency::FromDouble(1234567.25)), Variant(EncodeDate(2024, 3, 5)),
                    Variant(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0))});
    // The row was appended and never merged, so it counts as an insert. The date and time carry
    // milliseconds here.
    EXPECT_EQ(BuildDataChangeXml(&t, QString(), QString(), false),
              "<Data Insert=\"1\"><Row Money=\"1234567.25\" Day=\"2024-03-05\" When=\"2024-03-05T14:07:09.000\"/></Data>");
    // The same field taken as a single value has no milliseconds, unlike in the row above.
    EXPECT_EQ(FieldValueToXmlText(t.FieldByName(QStringLiteral("When")), true), "2024-03-05T14:07:09");
    EXPECT_EQ(FieldValueToXmlText(t.FieldByName(QStringLiteral("Money")), true), "1234567.25");
}

TEST(FieldValueText, BlobsAndAbsentFields)
{
    TClientDataSet t;
    t.FieldDefs()->Add(QStringLiteral("B"), ftBlob);
    t.FieldDefs()->Add(QStringLiteral("S"), ftWideString, 10);
    t.CreateDataSet();
    t.AppendRecord({Variant(), Variant(QStringLiteral("<&>"))});
    // A null field pointer is a valid argument and gives empty text, the same as a field whose
    // value is null.
    EXPECT_EQ(FieldValueToXmlText(nullptr, true), "");
    EXPECT_EQ(FieldValueToXmlText(t.FieldByName(QStringLiteral("B")), true), "");
    EXPECT_EQ(FieldValueToXmlText(t.FieldByName(QStringLiteral("S")), true), "&lt;&amp;&gt;");
    t.Edit();
    t.FieldByName(QStringLiteral("B"))->SetAsBytes("hi");
    t.Post();
    EXPECT_EQ(FieldValueToXmlText(t.FieldByName(QStringLiteral("B")), true), "aGk=");
    // With false the content is not sent: a filled blob is reduced to "1" instead of its base64
    // text "aGk=".
    EXPECT_EQ(FieldValueToXmlText(t.FieldByName(QStringLiteral("B")), false), "1");
}

TEST(SchemaXml, TypesFormatsAndTransposedFieldsSplitAtBlankSemicolon)
{
    TClientDataSet t;
    // The order matters, since the expected type names below are compared by position.
    const std::pair<const char *, TFieldType> fields[] = {
        {"I", ftInteger}, {"S16", ftSmallint}, {"W", ftWord}, {"L", ftLargeint}, {"DT", ftDateTime}, {"TS", ftBytes},
        {"F", ftFloat}, {"B", ftBCD}, {"FB", ftFMTBcd}, {"Bo", ftBoolean}, {"Bl", ftBlob}, {"VB", ftVarBytes},
        {"Str", ftWideString}, {"M", ftMemo}, {"D", ftDate}};
    for (const auto &[name, type] : fields)
        t.FieldDefs()->Add(QString::fromLatin1(name), type, type == ftWideString || type == ftBytes || type == ftVarBytes ? 8 : 0);
    t.CreateDataSet();
    // A Tag of 0 makes a field come out with Enabled="0". All fields get 1 here and D is put back
    // to 0 below, so that D alone shows the attribute.
    for (int i = 0; i < t.FieldCount(); ++i)
        t.Fields(i)->Tag = 1;
    static_cast<TFloatField *>(t.FieldByName(QStringLiteral("F")))->DisplayFormat = QStringLiteral("#,##0.00");
    // A text field has its EditMask written as DisplayFormat, escaped like any other attribute
    // value.
    t.FieldByName(QStringLiteral("Str"))->EditMask = QStringLiteral("9<9");
    t.FieldByName(QStringLiteral("Str"))->SetDisplayLabel(QStringLiteral("A \"b\""));
    t.FieldByName(QStringLiteral("Str"))->Visible = false;
    t.FieldByName(QStringLiteral("D"))->Tag = 0;
    const QString all = BuildSchemaXml(&t, QStringLiteral("str ;i"), QString());
    EXPECT_TRUE(all.startsWith(QStringLiteral("<Schema><Field FieldName=\"I\" Label=\"I\" Visible=\"1\" DataType=\"System.Int32\" IsTranspondField=\"1\" />")));
    // Note the less obvious pairs: Word gives System.Byte, Bytes gives System.TimeSpan while
    // VarBytes gives System.Byte[], and Date gives System.String although DateTime keeps its own
    // type.
    const QStringList types = {"System.Int32", "System.Int16", "System.Byte", "System.Int64", "System.DateTime",
                               "System.TimeSpan", "System.Double", "System.Decimal", "System.Decimal", "System.Boolean",
                               "System.Byte[]", "System.Byte[]", "System.String", "System.String", "System.String"};
    QStringList found;
    // The piece before the first DataType is dropped by mid(1); each remaining piece starts with a
    // type name that ends at the next quote.
    for (const QString &part : all.split(QStringLiteral("DataType=\"")).mid(1))
        found << part.section(QLatin1Char('"'), 0, 0);
    EXPECT_EQ(found, types);
    EXPECT_TRUE(all.contains(QStringLiteral("<Field FieldName=\"F\" Label=\"F\" Visible=\"1\" DataType=\"System.Double\" DisplayFormat=\"#,##0.00\" />")));
    EXPECT_TRUE(all.contains(QStringLiteral("<Field FieldName=\"Str\" Label=\"A &quot;b&quot;\" Visible=\"0\" DataType=\"System.String\" "
                                            "DisplayFormat=\"9&lt;9\" IsTranspondField=\"1\" />")));
    EXPECT_TRUE(all.endsWith(QStringLiteral("DataType=\"System.String\" Enabled=\"0\" /></Schema>")));
    // ";" alone does not separate: "I;Str" is one name that no field has.
    EXPECT_FALSE(BuildSchemaXml(&t, QStringLiteral("I;Str"), QStringLiteral("i;STR")).contains(QStringLiteral("IsTranspondField")));
    // The third argument limits which fields are written, so "i" leaves one Field element.
    EXPECT_EQ(BuildSchemaXml(&t, QString(), QStringLiteral("i")).count(QStringLiteral("<Field ")), 1);
}

TEST(FilterContext, BuiltFromLinesAndFilledFromTheData)
{
    EXPECT_EQ(BuildFilterContextXml(QString()), "");
    // Each line is split at its first equals sign only, so B=x="y" gives the name B and the value
    // x="y".
    EXPECT_EQ(BuildFilterContextXml(QStringLiteral("A=1&2\r\nB=x=\"y\"")),
              "<Context><Filter FieldName=\"A\" Value=\"1&amp;2\" /><Filter FieldName=\"B\" Value=\"x=&quot;y&quot;\" /></Context>");

    TClientDataSet t;
    t.FieldDefs()->Add(QStringLiteral("When"), ftDateTime);
    t.FieldDefs()->Add(QStringLiteral("Note"), ftWideString, 10);
    t.CreateDataSet();
    t.AppendRecord({Variant(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0)), Variant(QStringLiteral("a&b"))});
    TXMLTree tree;
    tree.LoadFromString(QStringLiteral("<c><f FieldName=\"Partner\" FilterType=\"0\" Value=\"old\"/>"
                                       "<f FilterType=\"6\" Source=\"When\"/><f FilterType=\"1\" Source=\"Note\"/>"
                                       "<f FilterType=\"11\" Source=\"Missing\" Value=\"x\"/><f FilterType=\"2\" Value=\"keep\"/>"
                                       "<f FieldName=\"Nobody\" FilterType=\"0\"/><f Value=\"no type\"/></c>"));
    // The filter's own value goes to the server, not the one converted for the record conditions.
    FilterList filters({{QStringLiteral("partner"), QStringLiteral("0042")}});
    filters.owned[0]->FValue = QStringLiteral("42");
    // Type 0 takes its value from the filter list by FieldName: "partner" matches Partner and
    // "old" becomes "42", while Nobody has no filter and gets an empty value. Types 6, 1 and 11
    // read the dataset field named by Source, and a missing field empties the value. The elements
    // with type 2 and with no type stay as they were.
    FillContextFilterValues(&tree, nullptr, &t, nullptr, filters.list);
    EXPECT_EQ(tree.DocumentElement()->XML(),
              "<c><f FieldName=\"Partner\" FilterType=\"0\" Value=\"42\"/><f FilterType=\"6\" Source=\"When\" "
              "Value=\"2024-03-05T14:07:09\"/><f FilterType=\"1\" Source=\"Note\" Value=\"a&amp;b\"/>"
              "<f FilterType=\"11\" Source=\"Missing\" Value=\"\"/><f FilterType=\"2\" Value=\"keep\"/>"
              "<f FieldName=\"Nobody\" FilterType=\"0\" Value=\"\"/><f Value=\"no type\"/></c>");
    // A null tree must be accepted; returning without a crash is the whole check.
    FillContextFilterValues(nullptr, nullptr, nullptr, nullptr, filters.list);
}

TEST(XmlDataRequestTypes, TheSixTypes)
{
    QList<int> types;
    // Scanning a range also catches a type accepted by mistake, which asking about the six numbers
    // alone would not. Types from 200 up are not tried.
    for (int t = 0; t < 200; ++t)
        if (IsXmlDataRequestType(t))
            types << t;
    EXPECT_EQ(types, (QList<int>{4, 5, 6, 9, 33, 117}));
}

} // namespace
