/*
 * Pins down how a condition text is answered for one record, and how such texts are split and used
 * to pick lines. The fixture builds a one-record table with a nested Lines table, and Holds hands
 * a text and the optional lists to ZapisIzpolnjujePogoje. SplitSqlCondition, PickConditionalLine
 * and TakeLeadingTag are also called directly. Conditions read the current record, so a test that
 * changes a field posts the change before it asks.
 */
#include "Client/helpers/kRecordConditions.h"
#include "Client/helpers/kSystemVariables.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/FormatSettings.h"
#include "Platform/rtl/Variant.h"

#include "HelperFixtures.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The managed data set answers as a platform table, except for what it does not support.
class ManagedRecords : public TClientDataSetRecords
{
public:
    using TClientDataSetRecords::TClientDataSetRecords;
    bool IsManaged() const override { return true; }
};

class RecordConditions : public DataSetFixture
{
protected:

    // The order matters: the field and Lines definitions must stand before CreateDataSet, and the
    // record must exist before its nested rows can be opened. One row is there after
    // OpenFirstLines, so the appended one makes the two that Lines=2 counts.
    void SetUp() override
    {
        UseDecimalSeparator('.');
        ds.FieldDefs()->Add("STATUS", ftInteger);
        ds.FieldDefs()->Add("AMOUNT", ftFloat);
        ds.FieldDefs()->Add("NAME", ftString, 40);
        ds.FieldDefs()->Add("D", ftDateTime);
        AddLinesDef();
        ds.CreateDataSet();
        // The mixed case of xABy separates LIKE, which ignores case, from < and >, which do not.
        // The time of 13:00 shows that D=20240228 still matches a value later in that day.
        ds.AppendRecord({Variant(2), Variant(1.0), Variant("xABy"), Variant(EncodeDateTime(2024, 2, 28, 13, 0, 0, 0))});
        OpenFirstLines();
        lines->AppendRecord({Variant(6)});
    }

    // okIfMissing decides how a comparison with an unknown field answers. Without a filter list a
    // {name} condition is skipped, while without a version list a @PROGRAMMODULE@ condition fails.
    bool Holds(const QString &text, bool okIfMissing = false, const TFilterInfoList *filters = nullptr,
               const QStringList *versions = nullptr)
    {
        return ZapisIzpolnjujePogoje(&ds, text, okIfMissing, filters, versions);
    }
};

// A semicolon binds tighter than |, so one group that holds in full is enough. In a comma list =
// needs one match, but <> and the ordering operators need every value to pass: with STATUS 2,
// <>1,2 fails on the 2 and <=2,1 fails on the 1.
TEST_F(RecordConditions, OperatorsGroupsAndAlternatives)
{
    struct Case { QString text; bool holds; };
    // Equality on AMOUNT goes by text, so 1 matches and 1.0 does not, while >=1.0 goes by number.
    // Two plain numbers also compare as numbers: 10>9 holds although "10" sorts before "9". Quotes
    // stay part of a literal, so 'abc' does not begin with ab. A name alone asks whether the field
    // exists, and a nested table compares by its row count. The conditions on a bracketed SELECT
    // hold although there is no table T here.
    const Case cases[] = {
        {"", true}, {";", true}, {"|", true},
        {"STATUS=2|STATUS=3", true}, {"STATUS=3|STATUS=2", true}, {"STATUS=2;NAME=x", false},
        {"STATUS=2;NAME=xABy", true}, {"STATUS=1,2,3", true}, {"STATUS<>1,3", true}, {"STATUS<>1,2", false},
        {"NOT STATUS=1", true}, {"not STATUS=2", false}, {"STATUS>=2", true}, {"STATUS=>3", false},
        {"STATUS<10", true}, {"STATUS>10", false}, {"STATUS<=2,3", true}, {"STATUS<=2,1", false},
        {"AMOUNT=1.0", false}, {"AMOUNT=1", true}, {"AMOUNT>=1.0", true}, {"AMOUNT<1.5", true},
        {"NAME<y", true}, {"NAME>Z", true}, // text order by code units: 'x' after 'Z'
        {"D=20240228", true}, {"[STATUS]=2", true}, {"STATUS=[STATUS]", true}, {"NAME=[NOFIELD]", false},
        {"NAME LIKE %ab%", true}, {"NAME LIKE ab%", false}, {"NAME LIKE %AY", false}, {"NAME LIKE %", true},
        {"'abc' LIKE ab%", false}, {"'abc LIKE 'ab%", true}, {"'x' LIKE ", false},
        {"@MSSQLSERVERTYPE@=0", true}, {"1=1", true}, {"1<2", true}, {"10>9", true},
        {"'a'", true}, {"STATUS", true}, {"NOFIELD", false}, {"NOT NOFIELD", true},
        {"NAME like x", false}, // lower-case like is no operator: existence of a field named so
        {"(SELECT COUNT(*) FROM T)=5", true}, {"STATUS=2; (SELECT X FROM T)=5", true},
        {"Lines=2", true}, {"Lines>=3", false}, {"Lines=x", false}, {"Lines:CHANGED>=0", true},
        {"\xc2\xa7" "VAR\xc2\xa7=", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Holds(c.text), c.holds) << c.text.toStdString();
}

// A numeric field is compared as its number only where its text would answer the same: an integer's
// text equals only its own digits; an amount that its fifteen shown digits round onto the bound is
// compared as that text; an empty amount is an empty text.
TEST_F(RecordConditions, NumbersAnswerAsTheirTexts)
{
    struct Case { Variant amount; QString text; bool holds; };
    // 0.1 + 0.2 is stored slightly above 0.3 but shows as 0.3, so <=0.3 holds and >0.3 does not.
    // The negative rows need the number: as texts "-2.5" sorts after "-2" and would pass >=-2. The
    // twenty nines round to the same double as 1e20, so > cannot hold there.
    const Case cases[] = {
        {Variant(1.0), "STATUS=02", false}, {Variant(1.0), "STATUS=+2", false}, {Variant(1.0), "STATUS=2.0", false},
        {Variant(1.0), "STATUS<>02", true}, {Variant(1.0), "STATUS>1.5", true}, {Variant(1.0), "STATUS<2.5", true},
        {Variant(1.0), "STATUS>=2;STATUS<=2", true}, {Variant(1.0), "STATUS>x", false},
        {Variant(0.1 + 0.2), "AMOUNT<=0.3", true}, {Variant(0.1 + 0.2), "AMOUNT>0.3", false},
        {Variant(0.1 + 0.2), "AMOUNT>0.29", true}, {Variant(1e20), "AMOUNT>99999999999999999999", false},
        {Variant(-2.5), "AMOUNT<-2,-3", false}, {Variant(-2.5), "AMOUNT<-2,-2.4", true},
        {Variant(-2.5), "AMOUNT>=-2", false},
        {Variant(), "AMOUNT<5", true}, {Variant(), "AMOUNT>5", false},
    };
    for (const Case &c : cases) {
        // The cases share one record, so each writes its own amount; in the STATUS rows the 1.0 is
        // only a filler.
        ds.Edit();
        ds.FieldByName("AMOUNT")->SetValue(c.amount);
        ds.Post();
        EXPECT_EQ(Holds(c.text), c.holds) << c.text.toStdString();
    }
}

TEST_F(RecordConditions, LikePatterns)
{
    struct Case { QString name, pattern; bool holds; };
    // The % works on either side, so a name of ab% matches the pattern abc. For abab and %ab the
    // end of the text counts: stopping at the first ab would miss the match. A lone % accepts xABy
    // in the operator test but not an empty name, whereas two empty texts match.
    const Case cases[] = {
        {"abc", "ab%", true}, {"cab", "ab%", false}, {"cab", "%ab", true}, {"abab", "%ab", true},
        {"abc", "%ab", false}, {"xABy", "%ab%", true}, {"%b%", "abc", true}, {"ab%", "abc", true},
        {"%bc", "abc", true}, {"ABC", "abc", true}, {"", "", true}, {"", "%", false},
        // One character inside, in either case, and a digit.
        {"xABy", "%b%", true}, {"xaby", "%B%", true}, {"xaby", "%c%", false}, {"P17", "%7%", true},
        {"P18", "%7%", false}, {"%Q%", "aqb", true}, {"a_b", "%_%", true},
    };
    for (const Case &c : cases) {
        ds.Edit();
        ds.FieldByName("NAME")->SetAsString(c.name);
        ds.Post();
        // An empty pattern leaves "NAME LIKE " with nothing after the blank, which must still be
        // read as LIKE with an empty right side and not as a field name.
        EXPECT_EQ(Holds("NAME LIKE " + c.pattern), c.holds) << c.name.toStdString() << " " << c.pattern.toStdString();
    }
}

TEST_F(RecordConditions, FloatMarkerKeepsTheDecimalComma)
{
    TFormatSettings comma = fs;
    comma.DecimalSeparator = QLatin1Char(',');
    ScopedFormatSettings scopedComma(comma);
    // The marker makes 0,5 one number, and 1 is above it. Without the marker the list holds 0 and
    // 5, and > needs both to pass, which 1 does not.
    EXPECT_TRUE(Holds("AMOUNT>0,5:FLOAT"));
    EXPECT_FALSE(Holds("AMOUNT>0,5")) << "without the marker 0 and 5 are two alternatives";
    // The marker is understood on the left side too.
    EXPECT_TRUE(Holds("1,5:FLOAT>1"));
}

TEST_F(RecordConditions, ChangedCountsTheNestedChanges)
{
    // The count is read first because the rows added in SetUp may already stand in the change log.
    const int changes = lines->ChangeCount();
    lines->AppendRecord({Variant(7)});
    EXPECT_TRUE(Holds("Lines=3;Lines:CHANGED=" + QString::number(changes + 1)));
    // Merging empties the change log but keeps the rows, so the count of 3 stays while CHANGED
    // falls to 0.
    lines->MergeChangeLog();
    EXPECT_TRUE(Holds("Lines=3;Lines:CHANGED=0"));
}

// okIfMissing helps comparisons only: with a record at hand, a bare unknown name stays false even
// when it is true.
TEST_F(RecordConditions, MissingFieldsAndData)
{
    EXPECT_FALSE(Holds("X=1"));
    EXPECT_TRUE(Holds("X=1", true));
    EXPECT_TRUE(Holds("NOT X=1", true)) << "a skipped condition holds even negated";
    EXPECT_FALSE(Holds("X", false));
    EXPECT_FALSE(Holds("X", true));
    EXPECT_FALSE(Holds("X=1|STATUS=3"));
    // Without any data set okIfMissing answers both forms, the bare name included.
    for (const QString &text : {QString("X=1"), QString("X")}) {
        EXPECT_TRUE(ZapisIzpolnjujePogoje(nullptr, text, true)) << text.toStdString();
        EXPECT_FALSE(ZapisIzpolnjujePogoje(nullptr, text, false)) << text.toStdString();
    }
    // A field in brackets on the right needs its value, so a missing data set raises an error here
    // even with okIfMissing set.
    try {
        ZapisIzpolnjujePogoje(nullptr, "1=[STATUS]", true);
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "Function \"ZapisIzpolnjujePogoje\": data is not available. Checking \r\n     "
                               "1=[STATUS]\r\nis not possible.");
    }
}

TEST_F(RecordConditions, FiltersAndProgramModules)
{
    const FilterList owned{{"Kind", "7"}, {"Name", "abc"}, {QString::fromUtf8("Čas"), "9"}};
    // This refers into owned, which must therefore outlive the calls below.
    const TFilterInfoList &filters = owned.list;
    EXPECT_TRUE(Holds("{kind}=7", false, &filters));
    EXPECT_FALSE(Holds("{kind}=8", false, &filters));
    EXPECT_TRUE(Holds("{NONE}=", false, &filters)) << "a missing filter gives the empty text";
    EXPECT_TRUE(Holds("{Kind}", false, &filters));
    EXPECT_FALSE(Holds("{None}", false, &filters));
    EXPECT_TRUE(Holds("{Kind}=8", false, nullptr)) << "no filter list: skipped";
    EXPECT_TRUE(Holds("NAME=xABy;{Name}=abc;NAME<>{Name}", false, &filters));
    EXPECT_FALSE(Holds("'abc'={Name}", false, &filters)) << "a literal keeps its quotes";
    EXPECT_TRUE(Holds("Nope={Nope}", true, &filters)) << "the bare name when no such filter";
    // Kind is 7, and as text "7" sorts after "10", so the condition holds although 7 is the
    // smaller number.
    EXPECT_TRUE(Holds("{Kind}>10", false, &filters)) << "filter values compare as texts";
    EXPECT_TRUE(Holds(QString::fromUtf8("{Čas}=9"), false, &filters));
    EXPECT_FALSE(Holds(QString::fromUtf8("{čas}"), false, &filters)) << "names fold ASCII letters only";

    // The part before = is the module number that the conditions look for. With = one listed
    // module is enough; with <> none may be present, so <>13,40 fails on 40.
    const QStringList versions = {"12=3", "40=1"};
    EXPECT_TRUE(Holds("@PROGRAMMODULE@=12", false, nullptr, &versions));
    EXPECT_TRUE(Holds("@PROGRAMMODULE@=5,40", false, nullptr, &versions));
    EXPECT_FALSE(Holds("@PROGRAMMODULE@=13", false, nullptr, &versions));
    EXPECT_FALSE(Holds("@PROGRAMMODULE@<>12", false, nullptr, &versions));
    EXPECT_TRUE(Holds("@PROGRAMMODULE@<>13", false, nullptr, &versions));
    EXPECT_FALSE(Holds("@PROGRAMMODULE@<>13,40", false, nullptr, &versions));
    // x is no module number and the condition holds, unlike the absent 13.
    EXPECT_TRUE(Holds("@PROGRAMMODULE@=x", false, nullptr, &versions));
    // Without a version list both = and <> fail, so one is not simply the opposite of the other.
    EXPECT_FALSE(Holds("@PROGRAMMODULE@=12"));
    EXPECT_FALSE(Holds("@PROGRAMMODULE@<>12"));
}

TEST_F(RecordConditions, NestedDataSetsAndParents)
{
    // SetUp ends on the row it appended; the Qty conditions below expect the first row, whose Qty
    // is 5.
    lines->First();
    TClientDataSetRecords nested(lines);
    EXPECT_TRUE(ZapisIzpolnjujePogoje(&nested, "@INDETAILONLY@", false));
    EXPECT_FALSE(Holds("@INDETAILONLY@"));
    EXPECT_TRUE(ZapisIzpolnjujePogoje(&nested, "PARENT.STATUS=2;MASTER.NAME=xABy;MASTERDATASET.STATUS=2", false));
    // $STATUS$ reads the parent's field as the prefixes do. In brackets it expands to 2, so the
    // list becomes 2,5 and Qty matches its second value.
    EXPECT_TRUE(ZapisIzpolnjujePogoje(&nested, "$STATUS$=2;Qty=5;Qty=[$STATUS$],5", false));
    EXPECT_FALSE(Holds("PARENT.STATUS=2")) << "a prefix outside a nested table is part of the name";

    ManagedRecords managed(&ds);
    EXPECT_TRUE(ZapisIzpolnjujePogoje(&managed, "STATUS=2;D=20240228", false));
    struct Case { QString text, message; };
    const Case errors[] = {
        {"MASTERDATASET.X=1", "TNetDataSet prefix MASTERDATASET. is not supported."},
        {"PARENT.X=1", "TNetDataSet prefix MASTER./PARENT. is not supported."},
        {"@INDETAILONLY@", "@INDETAILONLY@ for TNetDataSet is not supported."},
    };
    for (const Case &c : errors) {
        try {
            // okIfMissing is set to show that an unsupported prefix raises an error and is not
            // passed over as a missing field.
            ZapisIzpolnjujePogoje(&managed, c.text, true);
            ADD_FAILURE() << c.text.toStdString();
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

TEST(SplitSqlCondition, SidesAndOperators)
{
    struct Case { QString text; bool negated; QString left, right, op; };
    // In A=B<>C the split falls at <>, not at the earlier =. Sides are trimmed, a leading NOT
    // moves into the flag, and the outer brackets of the left side go while inner ones stay.
    // Without an operator the whole text is the left side and the other two are empty.
    const Case cases[] = {
        {"A=B<>C", false, "A=B", "C", "<>"},
        {" A >= 3 ", false, "A", "3", ">="},
        {"NOT A LIKE x%", true, "A", "x%", "LIKE"},
        {"A like x", false, "A like x", "", ""},
        {"(SELECT (1)) = 2", false, "SELECT (1)", "2", "="},
        {"A", false, "A", "", ""},
    };
    for (const Case &c : cases) {
        bool negated;
        QString left, right, op;
        EXPECT_TRUE(SplitSqlCondition(c.text, negated, left, right, op));
        EXPECT_EQ(negated, c.negated) << c.text.toStdString();
        EXPECT_EQ(left, c.left) << c.text.toStdString();
        EXPECT_EQ(right, c.right) << c.text.toStdString();
        EXPECT_EQ(op, c.op) << c.text.toStdString();
    }
    bool negated;
    QString left, right, op;
    // Two brackets open and only one closes.
    EXPECT_THROW(SplitSqlCondition("(SELECT (1) = 2", negated, left, right, op), Exception);
}

TEST_F(RecordConditions, BracketErrorRaisedOnlyWhenReached)
{
    // Alternatives are tried from the left and the first that holds ends the work, so the broken
    // second one is not examined. With STATUS=3 it is reached, and the message quotes that
    // alternative alone.
    EXPECT_TRUE(Holds("STATUS=2|(SELECT (1=1"));
    try {
        Holds("STATUS=3|(SELECT (1=1");
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "Wrong number of brackets in SQL condition:\r\n\r\n(SELECT (1=1");
    }
}

TEST_F(RecordConditions, PickConditionalLine)
{
    TClientDataSetRecords records(&ds);
    struct Case { QString text; QString value; bool found; };
    // Lines are tried from the top, and the first whose condition holds, or that has none, wins.
    // In the second case default therefore hides the later line although STATUS=2 holds. Both line
    // endings are accepted, and an empty line is passed over and not taken as an empty value.
    const Case cases[] = {
        {"!STATUS=2!first\r\ndefault\r\n!STATUS=3!second", "first", true},
        {"!STATUS=1!first\r\ndefault\r\n!STATUS=2!second", "default", true},
        {"!STATUS=1!first\n\n!STATUS=2!second", "second", true},
        {"!STATUS=1!first", "", false},
        {"plain text", "plain text", true},
        {"", "", false},
    };
    for (const Case &c : cases) {
        QString value;
        bool found;
        PickConditionalLine(&records, c.text, false, value, nullptr, found);
        EXPECT_EQ(value, c.value) << c.text.toStdString();
        EXPECT_EQ(found, c.found) << c.text.toStdString();
    }
    QString value;
    bool found;
    try {
        // The condition lacks its closing mark, which is an error and not a plain line.
        PickConditionalLine(&records, "!STATUS=2", false, value, nullptr, found);
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "Wrong type of condition: \r\n\r\n!STATUS=2");
    }
}

TEST(TakeLeadingTag, ReadsAndRemoves)
{
    QString text = "!HOT!value !HOT! end", tag;
    TakeLeadingTag(text, false, tag);
    EXPECT_EQ(tag, "HOT");
    EXPECT_EQ(text, "!HOT!value !HOT! end");
    // Removal takes out each !HOT! in the text, not just the leading one, so the blanks on both
    // sides of the second remain side by side.
    TakeLeadingTag(text, true, tag);
    EXPECT_EQ(text, "value  end");
    // A tag that is never closed runs to the end of the text.
    text = "!open";
    TakeLeadingTag(text, false, tag);
    EXPECT_EQ(tag, "open");
    // The text does not begin with the mark, so it stays untouched, and the tag left from the call
    // before is cleared.
    text = "none!x!";
    TakeLeadingTag(text, true, tag);
    EXPECT_EQ(tag, "");
    EXPECT_EQ(text, "none!x!");
}

} // namespace
