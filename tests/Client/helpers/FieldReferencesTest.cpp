/*
 * Checks the expansion of references such as $ID$, [ID] and {AMOUNT[1]} into the values behind
 * them, and the gathering of those values as name=value lists. Field references read the current
 * row of a data set, its parent through PARENT. or MASTER., or a print processor, which then
 * replaces the data set. Filter references read filter lists. The fixture builds one row with
 * filled and null fields, and its helpers fix the arguments for SQL texts and for texts as
 * written.
 */
#include "Client/helpers/kFieldReferences.h"

#include "Client/helpers/Request.h"
#include "Client/helpers/kDataSetHelpers.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/FormatSettings.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLDocument.h"

#include "HelperFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Gives "no error" when nothing is thrown, so a missing exception shows up as a text mismatch.
QString MessageOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QStringLiteral("no error");
}

class FieldReferences : public DataSetFixture
{
protected:
    FilterList ownedFilters{{"AMOUNT", "10;20;30"}, {"NAME", "x"}};
    FilterList ownedParentFilters{{"ID", "5"}};
    const TFilterInfoList &filters = ownedFilters.list;
    const TFilterInfoList &parentFilters = ownedParentFilters.list;

    void SetUp() override
    {
        // With a comma as decimal separator, the 12.5 expected in SQL shows that SQL numbers do
        // not follow the user's format.
        UseDecimalSeparator(',');
        ds.FieldDefs()->Add("ID", ftInteger);
        ds.FieldDefs()->Add("NAME", ftString, 40);
        ds.FieldDefs()->Add("AMOUNT", ftFloat);
        ds.FieldDefs()->Add("D", ftDate);
        ds.FieldDefs()->Add("QUOTED", ftString, 40);
        ds.FieldDefs()->Add("EMPTYID", ftInteger);
        ds.FieldDefs()->Add("EMPTYAMT", ftFloat);
        ds.FieldDefs()->Add("EMPTYNAME", ftString, 40);
        AddLinesDef();
        ds.CreateDataSet();
        ds.AppendRecord({Variant(7), Variant("Ana"), Variant(12.5), Variant(EncodeDate(2024, 1, 31)),
                         Variant("x' OR '1'='1"), Variant::Null(), Variant::Null(), Variant::Null()});
        OpenFirstLines();
    }

    QString Sql(const QString &text, TDataSet *dataSet = nullptr)
    {
        QString result;
        ExpandFieldReferences(text, dataSet ? dataSet : &ds, true, result);
        return result;
    }
    QString Report(const QString &text, const TXMLPrintProcessor *pp = nullptr, int row = 0)
    {
        QString result;
        ExpandFieldReferences(text, &ds, false, result, nullptr, row, pp, "[", "]", 2, TReferenceQuoting::AsWritten);
        return result;
    }
    QString Current(const char *field) const { return FieldCurrentText(ds.FieldByName(field)); }
};

TEST_F(FieldReferences, SqlTextsGetOneLiteralPerValue)
{
    struct Case { QString text, expected; };
    // Nulls become -1, 0 or '' by field type. Quotes already around a reference are taken over,
    // and quotes inside the value are doubled. A quoted part before the name is written only with
    // a value: NAME yields X=1 AND N='Ana', EMPTYNAME leaves X=1. Names that cannot be resolved,
    // PARENT. without a parent included, stay as they stand.
    const Case cases[] = {
        {"WHERE ID=$EMPTYID$", "WHERE ID=-1"},
        {"WHERE A=$EMPTYAMT$", "WHERE A=0"},
        {"WHERE A=$AMOUNT$ AND ID=$ID$", "WHERE A=12.5 AND ID=7"},
        {"N=$NAME$", "N='Ana'"},
        {"N='$NAME$'", "N='Ana'"},
        {"N=$QUOTED$", "N='x'' OR ''1''=''1'"},
        {"N='$QUOTED$'", "N='x'' OR ''1''=''1'"},
        {"N=$EMPTYNAME$", "N=''"},
        {"N='$EMPTYNAME$'", "N=''"},
        {"X=1$\" AND N=\"NAME$", "X=1 AND N='Ana'"},
        {"X=1$\" AND N=\"EMPTYNAME\" \"$", "X=1"},
        {"D=$D$", "D=20240131"},
        {"$PARENT.ID$ $MASTER_ID$ $NOSUCH$ $\"p\"NOSUCH\"s\"$", "$PARENT.ID$ $MASTER_ID$ $NOSUCH$ $\"p\"NOSUCH\"s\"$"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Sql(c.text), c.expected) << c.text.toStdString();
    EXPECT_EQ(Sql("$Qty$ $PARENT.NAME$ $MASTER.ID$", lines), QStringLiteral("5 'Ana' 7"));
}

TEST_F(FieldReferences, TextsAsWrittenKeepTheirForms)
{
    struct Case { QString text, expected; };
    // Quotes are neither added nor doubled here. The parts "(" and ")" go out with Ana but vanish
    // with the null name, and an unknown name keeps its :DT suffix.
    const Case cases[] = {
        {"[ID]", "7"},
        {"[AMOUNT]", Current("AMOUNT")},
        {"[D]", Current("D")},
        {"[D:DT]", Current("D")},
        {"[AMOUNT:DT]", ds.FieldByName("AMOUNT")->DisplayText()},
        {"[EMPTYNAME]", ""},
        {"[\"(\"NAME\")\"][\"(\"EMPTYNAME\")\"]", "(Ana)"},
        {"[QUOTED]", "x' OR '1'='1"},
        {"[NOSUCH:DT]", "[NOSUCH:DT]"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Report(c.text), c.expected) << c.text.toStdString();
    QString result;
    // Differs from Report in the delimiters and in passing 1 for 2: the date now comes as
    // 20240131. The null integer gives an empty text, not the -1 of SQL.
    ExpandFieldReferences("$D$ $EMPTYID$", &ds, false, result, nullptr, 0, nullptr, "$", "$", 1,
                          TReferenceQuoting::AsWritten);
    EXPECT_EQ(result, QStringLiteral("20240131 "));
}

TEST_F(FieldReferences, PrintFieldsReplaceTheDataSet)
{
    TXMLDocument doc;
    const TXMLPrintProcessor pp = GetRequest(doc).Body().PrintProcessor();
    TXMLPrintField f = pp.PrintField().Add();
    f.Set_FieldName("P");
    f.Value().Add("first");
    f.Value().Add("@NULLSTRING@");
    // The name matches without regard to case. Row 1 holds the null marker, which drops the quoted
    // x as well, and row 9 lies past the two values and gives an empty text.
    EXPECT_EQ(Report("[p]", &pp, 0), QStringLiteral("first"));
    EXPECT_EQ(Report("<[\"x\"P]>", &pp, 1), QStringLiteral("<>"));
    EXPECT_EQ(Report("[P]", &pp, 9), QString());
    EXPECT_EQ(Report("[ID]", &pp), QStringLiteral("[ID]")); // the data set is not consulted

    // As SQL the print field's kind decides between a bare number and a quoted text.
    TXMLPrintField n = pp.PrintField().Add();
    n.Set_FieldName("N");
    n.Set_DataType(2);
    n.Value().Add("0");
    n.Value().Add("12");
    f.Set_DataType(1);
    QString result;
    // No data set is needed once a print processor is given. Row 1 of N is the bare 12, while the
    // null marker in P becomes '' and suppresses the prefixed reference, hence the trailing space.
    ExpandFieldReferences("$N$ $P$ $\"x\"P$", nullptr, true, result, nullptr, 1, &pp);
    EXPECT_EQ(result, QStringLiteral("12 '' "));
    ExpandFieldReferences("$N$", nullptr, true, result, nullptr, 4, &pp);
    EXPECT_EQ(result, QStringLiteral("NULL"));
}

TEST_F(FieldReferences, ExpansionErrors)
{
    // An empty name and a missing end delimiter both raise, and the message quotes the whole
    // source text.
    EXPECT_EQ(MessageOf([&] { Sql("A=$$"); }), QStringLiteral("Error parsing:\r\n\r\nA=$$\r\n\r\nCheck the notation."));
    EXPECT_EQ(MessageOf([&] { Sql("A=$ID"); }), QStringLiteral("Error parsing:\r\n\r\nA=$ID\r\n\r\nCheck the notation."));
    EXPECT_EQ(MessageOf([] {
                  QString r;
                  // With neither a data set nor a print processor the reference raises instead of
                  // staying in the text.
                  ExpandFieldReferences("A=$ID$", nullptr, true, r);
              }),
              QStringLiteral("Error parsing:\r\n\r\nA=$ID$\r\n\r\nData is not available!"));
}

TEST_F(FieldReferences, FilterValueReferences)
{
    struct Case { QString text, expected; };
    // Indexes count from zero in the semicolon list, so [1] of 10;20;30 is 20 and [5] is empty. An
    // unknown filter vanishes, where an unknown field would stay in place, and an unclosed or
    // stray brace is copied as plain text.
    const Case cases[] = {
        {"{AMOUNT[1]}", "20"}, {"{AMOUNT[5]}", ""},   {"{amount}", "10;20;30"}, {"a{NONE}b", "ab"},
        {"a{PARENT.ID}b", "a5b"}, {"x{NAME}y {NAME", "xxy {NAME"}, {"a}b{NAME}", "a}bx"},
    };
    for (const Case &c : cases) {
        QString result;
        ExpandFilterValueReferences(c.text, &filters, result, &parentFilters);
        EXPECT_EQ(result, c.expected) << c.text.toStdString();
    }
    QString r;
    EXPECT_EQ(MessageOf([&] { ExpandFilterValueReferences("a{}", &filters, r); }),
              QStringLiteral("Error parsing:\r\n\r\na{}\r\n\r\nCheck the notation."));
    EXPECT_EQ(MessageOf([&] { ExpandFilterValueReferences("{MASTER.ID}", &filters, r); }),
              QStringLiteral("Error parsing:\r\n\r\n{MASTER.ID}\r\n\r\nParent FilterValues are not available!"));
}

TEST(FieldReferenceParts, IndexSuffixAndDelimitedParts)
{
    struct Case { QString name; int index; QString rest; };
    // The bracket part is cut out of the name in place even when it holds no number: A[x] returns
    // -1 and leaves A, and A[0]B closes up to AB.
    const Case cases[] = {{"A[2]", 2, "A"}, {"A", -1, "A"}, {"A[x]", -1, "A"}, {"A[0]B", 0, "AB"}};
    for (const Case &c : cases) {
        QString name = c.name;
        EXPECT_EQ(TakeIndexSuffix(name), c.index) << c.name.toStdString();
        EXPECT_EQ(name, c.rest);
    }
    EXPECT_EQ(ExtractDelimitedPart("a;b;c", 1, ';'), QStringLiteral("b"));
    EXPECT_EQ(ExtractDelimitedPart("a;b;c", 3, ';'), QString());
    EXPECT_EQ(ExtractDelimitedPart("a;b;c", -1, ';'), QString());
}

TEST_F(FieldReferences, GatheredValuesOnePerReference)
{
    QStringList list{"stale=1"};
    // A repeated reference is listed once. Under SQL rules the null integer gives -1 and an
    // unknown field NULL, while a key with quoted parts keeps them and wraps them around the
    // value.
    csGeatherFieldValues(list, true, "$ID$ $ID$ $NAME$ $EMPTYID$ $NOSUCH$ $MASTER_ID$ $\"<\"NAME\">\"$ $\"<\"NONE\">\"$ $D$",
                         nullptr, false, false, nullptr, 0, "$", "$", 0, true, &ds);
    EXPECT_EQ(list, QStringList({"ID=7", "NAME=Ana", "EMPTYID=-1", "NOSUCH=NULL", "MASTER_ID=MASTER_ID",
                                 "\"<\"NAME\">\"=<Ana>", "\"<\"NONE\">\"=<NULL>", "D=20240131"}));

    // Without clear, keys already listed stay as they are.
    list = QStringList{"id=old"};
    // These switches keep the delimiters in the key, so $ID$ does not clash with the listed id,
    // and the filter references in braces are gathered too.
    csGeatherFieldValues(list, false, "$ID$ {AMOUNT[1]} {NONE}", &filters, true, true, nullptr, 0, "$", "$", 0,
                         true, &ds);
    EXPECT_EQ(list, QStringList({"id=old", "$ID$=7", "{AMOUNT[1]}=20", "{NONE}=NULL"}));

    list.clear();
    // Outside SQL an unknown field gives its own name, a null gives an empty text and the date its
    // current form.
    csGeatherFieldValues(list, true, "$NOSUCH$ $D$ $EMPTYID$", nullptr, false, false, nullptr, 0, "$", "$", 2,
                         false, &ds);
    EXPECT_EQ(list, QStringList({"NOSUCH=NOSUCH", "D=" + Current("D"), "EMPTYID="}));

    QString text;
    GatherFieldValuesText("$Qty$ $PARENT.ID$", lines, true, text);
    EXPECT_EQ(text, QStringLiteral("Qty=5;PARENT.ID=7"));
}

TEST_F(FieldReferences, GatheringErrorsLeaveTheListAlone)
{
    QStringList list{"kept=1"};
    const auto gather = [&](const QString &text, TDataSet *dataSet) {
        return MessageOf([&] {
            csGeatherFieldValues(list, true, text, nullptr, false, false, nullptr, 0, "$", "$", 0, true, dataSet);
        });
    };
    // The bad $$ follows a valid $ID$, and clearing is asked for; the kept entry shows that the
    // list is not touched before the text has parsed.
    EXPECT_EQ(gather("$ID$ $$", &ds), QStringLiteral("Error parsing:\r\n\r\n$ID$ $$\r\n\r\nCheck the notation."));
    EXPECT_EQ(list, QStringList{"kept=1"});
    EXPECT_EQ(gather("$ID$", nullptr), QStringLiteral("Function \"csGeatherFieldValues\": dataset is not available. "
                                                      "Parsing \r\n     $ID$\r\nis not possible."));
    // A parent reference without a parent raises here, whereas ExpandFieldReferences leaves it in
    // the text.
    EXPECT_EQ(gather("$PARENT.ID$", &ds),
              QStringLiteral("Function \"csGeatherFieldValues\": parent dataset is not available. "
                             "Parsing \r\n     $PARENT.ID$\r\nis not possible."));
}

} // namespace
