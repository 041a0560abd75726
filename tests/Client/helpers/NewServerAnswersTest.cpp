/*
 * Checks how XML answers from the server are turned into data sets, context trees, messages and
 * parameters. A schema element defines the fields of the target table and data rows fill it, while
 * edit tabs, reports and screen tabs are lists with field definitions and defaults of their own.
 * Loading either replaces these lists or, in merge mode, updates rows found by key. The tests
 * write small answers by hand, load them and compare the tables as one line of text. A bad answer
 * has to raise an exception, and the tests also pin down what is left unchanged then.
 */
#include "Client/session/kNewServerAnswers.h"

#include "Client/helpers/kFieldDefs.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/TNameValueList.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/ScriptedDialogService.h"
#include "Platform/xml/XMLTree.h"

#include <gtest/gtest.h>

namespace {

// Writes a table as text: cells joined by ":", rows by a space, null as "~", so an empty string
// and a null stay distinct. It moves the cursor to the end of the table, so a test that reads a
// field afterwards has to position the cursor again.
QString Rows(TClientDataSet &ds)
{
    QStringList rows;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        QStringList cells;
        for (int i = 0; i < ds.FieldCount(); ++i)
            cells << (ds.Fields(i)->IsNull() ? QStringLiteral("~") : ds.Fields(i)->AsString());
        rows << cells.join(QLatin1Char(':'));
    }
    return rows.join(QLatin1Char(' '));
}

// Without an explicit default the field gets a null default, which Rows shows as "~" when an
// attribute is missing.
void AddDef(TkFieldDefs &defs, const char *name, TFieldType type, int size = 0, const Variant &def = Variant::Null())
{
    TkFieldDef *d = defs.AddFieldDef();
    d->Name = QString::fromLatin1(name);
    d->DataType = type;
    d->Size = size;
    d->DefaultValue = def;
}

// Holds the definitions and tables that an answer is loaded into. They are members because several
// tests load twice and check what the second answer does to the result of the first.
class AnswerFixture : public ::testing::Test
{
protected:
    TkFieldDefs editTabDefs, schemaDefs, reportDefs;
    TClientDataSet editTabs, schema, result, reports;
    int viewId = 0;
    QString answerId;
    // The loader hands the trees over through these pointers, so the fixture owns them and a later
    // load can replace them.
    std::unique_ptr<TXMLTree> gridContext, context;

    void SetUp() override
    {
        // The defaults 9 and "none" are chosen to be recognisable, so a row that did not supply a
        // value shows it in the output.
        AddDef(editTabDefs, "ksEditTabId", ftInteger, 0, Variant(9));
        AddDef(editTabDefs, "Caption", ftWideString, 40, Variant(QStringLiteral("none")));
        AddDef(reportDefs, "ksReportId", ftInteger);
        AddDef(reportDefs, "Name", ftWideString, 40);
        AddDef(schemaDefs, "FieldName", ftWideString, 40);
        AddDef(schemaDefs, "DataType", ftWideString, 40);
        // Size is a text field, since an answer may carry something that is no number, such as the
        // Size="x" used below.
        AddDef(schemaDefs, "Size", ftWideString, 10);
        AddDef(schemaDefs, "Scale", ftWideString, 10);
        AddDef(schemaDefs, "IsLong", ftWideString, 10);
        AddDef(schemaDefs, "ReadOnly", ftWideString, 10);
        AddDef(schemaDefs, "ksViewId", ftInteger);
    }

    // Fixes the long argument list. A test varies just the answer, merging, row replacement and
    // the target, which may be null when only the lists matter.
    void Load(const QString &answer, bool merge, bool replaceRows, TClientDataSet *target)
    {
        LoadEditContextXml(target, answer, &schema, merge, replaceRows, true, viewId, answerId, gridContext, context,
                           &reportDefs, &reports, nullptr, nullptr, &editTabDefs, &editTabs, &schemaDefs);
    }
};

TEST_F(AnswerFixture, SchemaDefinesEveryDataTypeAndDataRowsFillIt)
{
    const struct
    {
        // Extra attributes are pasted into the field's schema element. For the decimal types the
        // Scale becomes the field's Size, and for strings and byte arrays IsLong chooses a memo or
        // blob in place of a sized field.
        const char *type, *extra;
        TFieldType expected;
        int size;
        // The shown text is what the loaded field must give back. The memo row checks that the
        // value is unescaped once only: "&amp;lt;" becomes "&lt;" and not "<".
        const char *value, *shown;
    } cases[] = {
        {"System.Int32", "", ftInteger, 0, "-7", "-7"},
        {"System.Int16", "", ftSmallint, 0, "12", "12"},
        {"System.Byte", "", ftWord, 0, "200", "200"},
        {"System.Int64", "", ftLargeint, 0, "9000000000", "9000000000"},
        {"System.DateTime", "", ftDateTime, 0, "2024-03-05T14:07:09", "2024-03-05T14:07:09"},
        {"System.TimeSpan", "", ftBytes, 8, "AQIDBAUGBwg=", "AQIDBAUGBwg="},
        {"System.Double", "", ftFloat, 0, "1.5", "1.5"},
        {"System.Single", "", ftFloat, 0, "2.25", "2.25"},
        {"System.Decimal", " Scale=\"4\"", ftBCD, 4, "3.125", "3.125"},
        {"SqlDecimal", " Scale=\"2\"", ftFMTBcd, 2, "4.5", "4.5"},
        {"System.Boolean", "", ftBoolean, 0, "true", "1"},
        {"System.Byte[]", " IsLong=\"1\"", ftBlob, 0, "aGk=", "aGk="},
        {"System.Byte[]", " Size=\"16\"", ftVarBytes, 16, "aGk=", "aGk="},
        {"System.String", " IsLong=\"1\"", ftWideMemo, 0, "a &amp;lt; b", "a &lt; b"},
        {"System.String", " Size=\"x\"", ftWideString, 0, "", "~"},
        {"Whatever", " Size=\"6\"", ftWideString, 6, "kept", "kept"},
    };
    QString schemaXml = QStringLiteral("<schema ksViewId=\"77\">");
    QString row = QStringLiteral("<r");
    int i = 0;
    for (const auto &c : cases) {
        // The index fills %1 first, then both texts are put in together, so a percent sign inside
        // them could not be taken for a placeholder.
        schemaXml += QStringLiteral("<f FieldName=\"F%1\" DataType=\"%2\"%3/>").arg(i).arg(QLatin1String(c.type), QLatin1String(c.extra));
        // An empty value leaves the attribute out of the row altogether, and the field is then
        // expected to be null.
        if (*c.value)
            row += QStringLiteral(" F%1=\"%2\"").arg(i).arg(QLatin1String(c.value));
        ++i;
    }
    schemaXml += QStringLiteral("</schema>");
    Load(QStringLiteral("<a id=\"A1\"><x/>") + schemaXml + QStringLiteral("<data>") + row + QStringLiteral("/></data></a>"),
         false, true, &result);
    EXPECT_EQ(answerId, "A1");
    EXPECT_EQ(viewId, 77);
    // Asserted rather than expected, because the loop below indexes the fields by case number.
    ASSERT_EQ(result.FieldCount(), int(std::size(cases)));
    ASSERT_EQ(result.RecordCount(), 1);
    // Besides defining the target, the answer's schema is itself stored as rows, one for a field.
    EXPECT_EQ(schema.RecordCount(), int(std::size(cases)));
    i = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        const TField *f = result.Fields(i++);
        EXPECT_EQ(f->DataType(), c.expected);
        EXPECT_EQ(f->Size(), c.size);
        QString shown;
        // Each kind of field is brought to a text that does not depend on the system's date or
        // number format.
        if (f->IsNull())
            shown = QStringLiteral("~");
        else if (f->DataType() == ftDateTime) {
            int y, m, d, h, n, s, z;
            DecodeDateTime(f->AsDateTime(), y, m, d, h, n, s, z);
            // Month, day and time parts are padded to two digits with zeros, so 5 March comes out
            // as "03-05", as in the input.
            shown = QStringLiteral("%1-%2-%3T%4:%5:%6").arg(y).arg(m, 2, 10, QLatin1Char('0')).arg(d, 2, 10, QLatin1Char('0'))
                        .arg(h, 2, 10, QLatin1Char('0')).arg(n, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
        } else if (f->DataType() == ftBlob || f->DataType() == ftVarBytes || f->DataType() == ftBytes)
            shown = QString::fromLatin1(f->AsBytes().toBase64());
        else if (f->DataType() == ftBoolean)
            shown = f->AsBoolean() ? QStringLiteral("1") : QStringLiteral("0");
        else if (f->DataType() == ftFloat || f->DataType() == ftBCD || f->DataType() == ftFMTBcd)
            shown = QString::number(f->AsFloat());
        else
            shown = f->AsString();
        EXPECT_EQ(shown, QString::fromUtf8(c.shown));
    }
    EXPECT_EQ(result.ChangeCount(), 0); // the change log merged
}

// A new table's rows are read straight from the answer when its schema comes first; an answer with the
// schema after the rows is read through its tree. Both must give the same rows.
TEST_F(AnswerFixture, RowsReadStraightFromTheAnswerAsThroughItsTree)
{
    const QString schemaXml = QStringLiteral(
            "<schema><f FieldName=\"I\" DataType=\"System.Int32\"/><f FieldName=\"S\" DataType=\"System.Int16\"/>"
            "<f FieldName=\"D\" DataType=\"System.Double\"/><f FieldName=\"M\" DataType=\"System.Decimal\" Scale=\"2\"/>"
            "<f FieldName=\"T\" DataType=\"System.DateTime\"/><f FieldName=\"B\" DataType=\"System.Boolean\"/>"
            "<f FieldName=\"W\" DataType=\"System.String\" Size=\"4\"/><f FieldName=\"L\" DataType=\"System.String\" IsLong=\"1\"/>"
            "<f FieldName=\"X\" DataType=\"System.Byte[]\" IsLong=\"1\"/></schema>");
    // The rows vary the spelling on purpose: plus signs, spaces around a number, exponents, a time
    // with milliseconds and zone, texts longer than the field, empty values, changed order and an
    // attribute that has no field. The two readers could easily differ on these.
    const char *const rows[] = {
        "I=\"5\" S=\"-12\" D=\"1.5\" M=\"3.25\" T=\"2024-03-05T14:07:09\" B=\"1\" W=\"abcdefg\" L=\"x &amp; y\" X=\"aGk=\"",
        "I=\"+5\" S=\" 7 \" D=\"1e3\" M=\"-0.5\" T=\"2024-03-05T14:07:09.123+01:00\" B=\"False\" W=\"Čšžđ!\" L=\"\" X=\"\"",
        "L=\"only\" D=\".5\" I=\"-0012\" B=\"true\"", // out of order, the rest missing
        "I=\"\" S=\"\" D=\"+2.5\" M=\"\" W=\"\" T=\"2024-12-31T23:59:59\" D2=\"unknown\"",
    };
    // Line breaks and indentation between the rows check that white space is not taken for
    // content.
    QString data = QStringLiteral("<data>\n");
    for (const char *r : rows)
        data += QStringLiteral("  <Row %1/>\n").arg(QString::fromUtf8(r));
    data += QStringLiteral("</data>");
    Load(QStringLiteral("<a><x/>") + data + schemaXml + QStringLiteral("</a>"), false, true, &result);
    // The text is kept because the next load replaces the rows in the same table.
    const QString throughTree = Rows(result);
    // The same content with the schema moved in front of the data, which selects the direct
    // reader.
    Load(QStringLiteral("<a><x/>") + schemaXml + data + QStringLiteral("</a>"), false, true, &result);
    EXPECT_EQ(Rows(result), throughTree);
    EXPECT_EQ(result.RecordCount(), 4);
    EXPECT_EQ(result.ChangeCount(), 0);
    // Rows has left the cursor at the end, so it goes back to the first record, whose W came in as
    // "abcdefg" for a field of size 4.
    result.First();
    EXPECT_EQ(result.FieldByName(QStringLiteral("W"))->AsString(), "abcd"); // cut to its size
}

TEST_F(AnswerFixture, ABrokenAnswerLeavesTablesAsTheyWere)
{
    // The report list stands ahead of the data, so a loader that applied parts as it met them
    // would have filled it before reaching the bad row.
    const QString head = QStringLiteral("<a><x><report><r ksReportId=\"4\" Name=\"R\"/></report></x>"
                                        "<schema><f FieldName=\"I\" DataType=\"System.Int32\"/>"
                                        "<f FieldName=\"T\" DataType=\"System.DateTime\"/></schema><data>");
    Load(head + QStringLiteral("<Row I=\"1\" T=\"2024-01-02T03:04:05\"/><Row I=\"2\"/></data></a>"), false, true, &result);
    // The state after a good load, which must come back unchanged after each failure.
    const QString before = Rows(result);
    ASSERT_EQ(result.RecordCount(), 2);
    const struct
    {
        // Most cases put a good row with I="3" before the fault, so a partly applied answer would
        // show up as a 3 in the table. An empty date counts as a fault, although an empty number
        // loads in the test above.
        const char *rows;
        const char *why;
    } cases[] = {
        {"<Row I=\"3\"/><Row I=\"4\"", "cut off"},
        {"<Row I=\"3\"/><Row I=\"four\"/></data></a>", "not a number"},
        {"<Row I=\"3\" T=\"2024-13-40T00:00:00\"/></data></a>", "no date"},
        {"<Row I=\"3\" T=\"\"/></data></a>", "an empty date"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // The good load opened this table. It is closed in each round so that finding it open
        // afterwards can only come from the failed load.
        reports.Close();
        EXPECT_THROW(Load(head + QString::fromUtf8(c.rows), false, true, &result), std::exception);
        EXPECT_EQ(Rows(result), before);
        EXPECT_EQ(result.FieldCount(), 2);
        EXPECT_FALSE(reports.Active()); // nothing of the answer applied
    }
}

TEST_F(AnswerFixture, WithoutSchemaRowsGoIntoTheFieldsAsTheyAre)
{
    result.FieldDefs()->Add(QStringLiteral("Id"), ftInteger);
    result.FieldDefs()->Add(QStringLiteral("Name"), ftWideString, 10);
    result.CreateDataSet();
    // Gives the table a current record for the next load to overwrite; it must not be left
    // standing beside the new rows.
    result.AppendRecord({Variant(1), Variant(QStringLiteral("one"))});
    // Not replacing: the first row overwrites the current record, the others are appended; a field
    // without its attribute is cleared, and names must match exactly.
    Load(QStringLiteral("<a><x/><data><r Id=\"5\" Name=\"five\"/><r Id=\"6\"/><r id=\"7\" Name=\"seven\"/></data></a>"),
         false, false, &result);
    // The record 1:one has become 5:five. In the third row the lower-case "id" matches no field,
    // so Id is null while Name is filled.
    EXPECT_EQ(Rows(result), "5:five 6:~ ~:seven");
    // With replacement on, the three earlier rows go, but the fields stay because the answer
    // brings no schema.
    Load(QStringLiteral("<a><x/><data><r Id=\"8\" Name=\"eight\"/></data></a>"), false, true, &result);
    EXPECT_EQ(Rows(result), "8:eight");
}

// An update (merge) answer with its schema keeps the table and its rows: the schema rows and the current
// record take the answer's values.
TEST_F(AnswerFixture, AnUpdateWithItsSchemaKeepsTheRows)
{
    // The field size is left open as %1, so both answers differ in the schema as well as in the
    // row, and each change can be checked separately.
    const QString schemaText = QStringLiteral("<schema ksViewId=\"4\"><f FieldName=\"Id\" DataType=\"System.Int32\"/>"
                                              "<f FieldName=\"Name\" DataType=\"System.String\" Size=\"%1\"/></schema>");
    Load(QStringLiteral("<a><x/>") + schemaText.arg(10) + QStringLiteral("<data><r Id=\"1\" Name=\"one\"/></data></a>"), false,
         true, &result);
    ASSERT_EQ(Rows(result), "1:one");
    // Merging without replacing: the single record is overwritten, so the result is one row 1:uno
    // and not two rows.
    Load(QStringLiteral("<a><x/>") + schemaText.arg(20) + QStringLiteral("<data><r Id=\"1\" Name=\"uno\"/></data></a>"), true,
         false, &result);
    EXPECT_TRUE(result.Active());
    EXPECT_EQ(Rows(result), "1:uno");
    // Moves the schema table to the row for Name, because the size is read from its current
    // record.
    ASSERT_TRUE(schema.Locate(QStringLiteral("FieldName"), Variant(QStringLiteral("Name")), {}));
    // The stored schema row has gone from 10 to 20, which shows it was updated in place.
    EXPECT_EQ(schema.FieldByName(QStringLiteral("Size"))->AsString(), QStringLiteral("20"));
}

TEST_F(AnswerFixture, ListsTheirDefaultsMergeAndGridContexts)
{
    TScriptedDialogService dialogs;
    // An unknown attribute does not stop the load but brings up a message box, so an answer has to
    // be waiting for it.
    dialogs.AnswerMessageBox(IDOK);
    Load(QStringLiteral("<a><x><context n=\"1\"><c A=\"1\"><g/></c></context>"
                        "<edittab><t ksEditTabId=\"1\" Caption=\"Glava\"/><t ksEditTabId=\"\" Bogus=\"1\"/>"
                        "<t ksEditTabId=\"3\" GridContext=\"&lt;gc id=&quot;3&quot;/&gt;\"/></edittab>"
                        "<report><r ksReportId=\"4\" Name=\"Račun\"/></report></x></a>"),
         false, false, nullptr);
    // The second tab came with an empty id and no caption and so took both defaults, giving
    // 9:none. The third has its id but no caption.
    EXPECT_EQ(Rows(editTabs), "1:Glava 9:none 3:none");
    EXPECT_EQ(dialogs.Last().Text, "Field \"Bogus\" not found in ksEditTabsCDS.");
    EXPECT_EQ(Rows(reports), QString::fromUtf8("4:Račun"));
    ASSERT_TRUE(context);
    EXPECT_EQ(context->DocumentElement()->XML(), "<context><c A=\"1\"/></context>"); // children and their attributes only
    ASSERT_TRUE(gridContext);
    // The grid context arrives as escaped XML inside an attribute and is parsed into a tree.
    // Cutting the text after the first ">" drops the XML declaration, so only the element is
    // compared.
    EXPECT_EQ(XmlTreeToText(gridContext.get()).section(QLatin1Char('>'), 1), "<gc id=\"3\"/>");

    // Merge: rows are found by key, and edit tabs may stand under the document element.
    Load(QStringLiteral("<a><x/><edittab><t ksEditTabId=\"3\" Caption=\"Postavke\"/></edittab></a>"), true, false, nullptr);
    EXPECT_EQ(Rows(editTabs), "1:Glava 3:Postavke 9:none"); // in the order of the key index the locate chose
    try {
        // Merging can only update rows that exist. An unknown key is an error, not a new row.
        Load(QStringLiteral("<a><x/><edittab><t ksEditTabId=\"44\"/></edittab></a>"), true, false, nullptr);
        // Reached only if the load did not throw; without it, a missing exception would let the
        // test pass.
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "Edit tab Id \"44\" not found in local metadata.");
    }
}

TEST_F(AnswerFixture, OneVariableForBothTrees)
{
    Load(QStringLiteral("<a><x><context/><report><r ksReportId=\"1\" GridContext=\"&lt;g/&gt;\"/></report></x></a>"), false,
         false, nullptr);
    // The same pointer is passed for the grid context and for the context, and it already holds a
    // tree. The loader must not clear one output after storing the other, or the new context would
    // be lost.
    LoadEditContextXml(nullptr, QStringLiteral("<a><x><context><c/></context></x></a>"), nullptr, false, false, false, viewId,
                       answerId, context, context, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(context->DocumentElement()->Name(), "context");
    // A null tree is allowed and gives an empty text.
    EXPECT_EQ(XmlTreeToText(nullptr), "");
}

TEST(ScreenTabs, GridContextTakesTheIdTheRowHoldsThen)
{
    TkFieldDefs defs;
    // The default -1 matters below: it is the id a new row holds until its own id attribute has
    // been read.
    AddDef(defs, "ksScreenViewId", ftInteger, 0, Variant(-1));
    AddDef(defs, "Caption", ftWideString, 20);
    TClientDataSet tabs;
    TNameValueList contexts;
    // The two rows differ in attribute order. In the first the id comes before the grid context,
    // in the second after it.
    LoadScreenTabsXml(&tabs, &defs, QStringLiteral("<s><x><ScreenTab><t ksScreenViewId=\"5\" GridContext=\"&lt;a/&gt;\"/>"
                                                   "<t GridContext=\"&lt;b/&gt;\" ksScreenViewId=\"6\"/></ScreenTab></x></s>"),
                      contexts, false);
    EXPECT_EQ(Rows(tabs), "5:~ 6:~");
    EXPECT_EQ(contexts.Value(QStringLiteral("5")), "<a/>");
    // Attributes are applied in the order written, so the second context was stored while the row
    // still held -1. The row itself ends up with 6, but its context stays under "-1".
    EXPECT_EQ(contexts.Value(QStringLiteral("-1")), "<b/>");
    try {
        // With the last argument true the tabs are updated by key, so id 8, which is not among 5
        // and 6, raises an error. Here the list stands directly under the document element.
        LoadScreenTabsXml(&tabs, &defs, QStringLiteral("<s><ScreenTab><t ksScreenViewId=\"8\"/></ScreenTab></s>"), contexts, true);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "ksScreenViewId \"8\" not found in local metadata.");
    }
}

TEST(AnswerErrors, AnErrorElementAnywhere)
{
    TScriptedDialogService dialogs;
    dialogs.AnswerMessageBox(IDOK);
    // True means that no error was reported, and no box is shown. False means that the answer was
    // shown to the user, which is why one reply was queued.
    EXPECT_TRUE(CheckServerAnswerError(QStringLiteral("<a><b/></a>")));
    // The tag stands inside an attribute value here, and it still counts. The box shows the whole
    // answer as it came.
    EXPECT_FALSE(CheckServerAnswerError(QStringLiteral("<a v=\"x<Error>y\"/>")));
    EXPECT_EQ(dialogs.Last().Text, "<a v=\"x<Error>y\"/>");
    TNameValueList contexts;
    // The closing tags do not match, so the text cannot be parsed and the load throws, even though
    // no table is given.
    EXPECT_THROW(LoadScreenTabsXml(nullptr, nullptr, QStringLiteral("<a><b></a>"), contexts, false), Exception);
}

TEST(ActivityParams, LinesAndTheActivityId)
{
    int id = 0;
    // Starts with a line already in place, because the parser appends to the text and does not
    // clear it.
    QString params = QStringLiteral("X=0\r\n");
    ParseActivityParamsXml(QStringLiteral("<p><i FieldName=\"A\" Value=\"1\"/><i FieldName=\"Param_ksObjectActivityId\" "
                                          "Value=\"15\"/><i FieldName=\"B\"/></p>"),
                           id, params);
    // The entry named Param_ksObjectActivityId goes to the id and is left out of the lines. An
    // entry without a Value still gives a line, "B=".
    EXPECT_EQ(id, 15);
    EXPECT_EQ(params, "X=0\r\nA=1\r\nB=\r\n");
    ParseActivityParamsXml(QStringLiteral("<p><i FieldName=\"Param_ksObjectActivityId\" Value=\"x\"/></p>"), id, params);
    // An id that is no number gives -1 and replaces the earlier 15, so a caller cannot go on with
    // the old id.
    EXPECT_EQ(id, -1);
}

} // namespace
