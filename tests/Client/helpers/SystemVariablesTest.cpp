/*
 * Checks the lookup of variables in a table with validity periods and their expansion inside text
 * between section signs. The fixture fixes the clock, fills the table and reads it through a
 * record source that shares the table's cursor, so a lookup leaves the cursor on the row that
 * VariableRecordValue then reads. Expansion has to agree with such single lookups, whether or not
 * the source can return to a row directly. The last tests change the table between expansions, to
 * show that texts kept from an earlier one do not outlive their rows.
 */
#include "Client/helpers/kSystemVariables.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"

#include <gtest/gtest.h>

namespace {

// The sign that opens and closes a placeholder, built from its code point so that the source
// file's encoding plays no part.
const QString S = QString(QChar(0x00A7));

class SystemVariables : public ::testing::Test
{
protected:
    TClientDataSet ds;
    // Reads ds through a pointer and moves its cursor, so it is declared after ds and destroyed
    // before it.
    TClientDataSetRecords vars{&ds};
    // The day before a leap day, so offsets cross both it and the month end: +1 is 29 February, +2
    // is 1 March.
    const TDateTime today = EncodeDate(2024, 2, 28);

    void SetUp() override
    {
        // The clock stands at noon, so lookups without a day must ignore the time: a period that
        // starts today at midnight already holds.
        SetClock([this] { return TDateTime(today + 0.5); });
        ds.FieldDefs()->Add("Code", ftString, 40);
        ds.FieldDefs()->Add("ValidSince", ftDateTime);
        ds.FieldDefs()->Add("ValidThru", ftDateTime);
        ds.FieldDefs()->Add("ksSfkId", ftString, 10);
        ds.FieldDefs()->Add("DateValue", ftDateTime);
        ds.FieldDefs()->Add("ImageValue", ftString, 100);
        ds.FieldDefs()->Add("FValue", ftString, 100);
        ds.CreateDataSet();
        // Two periods of RATE, rows of one code next to each other.
        Add("RATE", today - 30, today - 1, "1", "old");
        // Starts the day after the old period ends, so one row at most fits a day; a null end
        // leaves the period open.
        Add("RATE", today, Variant::Null(), "1", "new");
        Add("OPEN", Variant::Null(), Variant::Null(), "1", "always");
        Add("LIST", Variant::Null(), Variant::Null(), "1", "a;b");
        Add("EMPTY", Variant::Null(), Variant::Null(), "1", "");
        // The kind in ksSfkId decides which field is read and how it is formatted. START, STAMP,
        // MINUTE and CLOCK take DateValue, PIC takes ImageValue and leaves "ignored" alone, and
        // HIDDEN gives an empty text in place of "secret".
        Add("START", Variant::Null(), Variant::Null(), "3", "", today);
        Add("STAMP", Variant::Null(), Variant::Null(), "30", "", EncodeDateTime(2024, 2, 28, 9, 5, 7, 0));
        Add("MINUTE", Variant::Null(), Variant::Null(), "24", "", today);
        Add("CLOCK", Variant::Null(), Variant::Null(), "91", "", EncodeDateTime(2024, 2, 28, 9, 5, 7, 0));
        Add("PIC", Variant::Null(), Variant::Null(), "2061", "ignored", Variant::Null(), "imagetext");
        Add("HIDDEN", Variant::Null(), Variant::Null(), "2001", "secret");
        // A code with a "-" in it, which collides with the offset notation.
        Add("A-B", Variant::Null(), Variant::Null(), "1", "dash");
        Add("LATER", today + 5, Variant::Null(), "1", "later");
    }
    // The clock outlives the test and its function holds this fixture, so it has to be cleared
    // before the fixture goes away.
    void TearDown() override { SetClock({}); }

    // The arguments are ordered for short calls, not as the fields are: the record needs date and
    // image before the value.
    void Add(const QString &code, const Variant &since, const Variant &thru, const QString &kind,
             const QString &value, const Variant &date = Variant::Null(), const QString &image = QString())
    {
        ds.AppendRecord({Variant(code), since, thru, Variant(kind), date, Variant(image), Variant(value)});
    }
};

TEST_F(SystemVariables, LocateFollowsValidityPeriods)
{
    EXPECT_TRUE(LocateVariable("RATE", &vars));
    EXPECT_EQ(ds.FieldByName("FValue")->AsString(), "new");
    // Codes match without regard to case, and the last day of a period still belongs to it.
    EXPECT_EQ(GetVariableValue("rate", &vars, false, today - 1).ToString(), "old");
    // One day before the first period there is no row. The third argument chooses how that comes
    // back: an empty text for false, null for true.
    EXPECT_EQ(GetVariableValue("RATE", &vars, false, today - 31).ToString(), "");
    EXPECT_TRUE(VarIsNull(GetVariableValue("RATE", &vars, true, today - 31)));
    EXPECT_EQ(GetVariableValue("OPEN", &vars, false, EncodeDate(1950, 1, 1)).ToString(), "always");
    // The code exists, but its period starts in five days; the next check asks for that very day
    // at 18:00.
    EXPECT_FALSE(LocateVariable("LATER", &vars));
    EXPECT_TRUE(LocateVariable("LATER", &vars, today + 5.75)) << "a time of day does not matter";
    EXPECT_FALSE(LocateVariable("NOPE", &vars));
}

TEST_F(SystemVariables, ValueByFieldKind)
{
    struct Case { QString code, offset, text; };
    // Offsets count days and apply to START, a date. An unreadable one such as "x" counts as none,
    // and OPEN, a plain text, ignores "+3".
    const Case cases[] = {
        {"START", "+2", "20240301"},       {"START", "-1", "20240227"},       {"START", "", "20240228"},
        {"START", "x", "20240228"},        {"STAMP", "", "20240228 09:05:07"}, {"MINUTE", "", "20240228 00:00"},
        {"CLOCK", "", "09:05"},            {"PIC", "", "imagetext"},          {"HIDDEN", "", ""},
        {"OPEN", "+3", "always"},
    };
    for (const Case &c : cases) {
        // Has to come first: VariableRecordValue reads the row the cursor stands on and takes no
        // code.
        ASSERT_TRUE(LocateVariable(c.code, &vars)) << c.code.toStdString();
        EXPECT_EQ(VariableRecordValue(&vars, c.offset, false).ToString(), c.text) << c.code.toStdString();
    }
    ASSERT_TRUE(LocateVariable("START", &vars));
    // With true the value stays a date that can be calculated with, instead of the text 20240229.
    EXPECT_EQ(VariableRecordValue(&vars, "+1", true).Type(), varDate);
    EXPECT_DOUBLE_EQ(VariableRecordValue(&vars, "+1", true).ToDouble(), today + 1);
}

TEST_F(SystemVariables, ExpandReplacesKnownAndKeepsUnknown)
{
    struct Case { QString text, expanded; };
    // Quoted texts around a name belong to the placeholder: "(" and ")" appear with the value
    // "always" but vanish when the value is empty. An unknown name keeps the whole placeholder,
    // quoted parts included. A-B stays although the table has that code, because the "-" splits
    // off an offset.
    const Case cases[] = {
        {"x " + S + "rate" + S + " y", "x new y"},
        {S + "START+2" + S + "/" + S + "START-1" + S, "20240301/20240227"},
        {S + "\"(\"OPEN\")\"" + S, "(always)"},
        {"[" + S + "\"(\"EMPTY\")\"" + S + "]", "[]"},
        {S + "USERID" + S + " " + S + "\"<\"NOPE\">\"" + S, S + "USERID" + S + " " + S + "\"<\"NOPE\">\"" + S},
        {S + "A-B" + S, S + "A-B" + S},
        // A "+" splits the offset off before any "-": the code "START-1" is unknown.
        {S + "START-1+2" + S, S + "START-1+2" + S},
        {"no placeholders", "no placeholders"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExpandVariables(c.text, &vars), c.expanded) << c.text.toStdString();
    EXPECT_EQ(ExpandVariables(S + "RATE" + S, &vars, today - 1), "old");
}

// Serves the same table but cannot return to a row directly, so expansion falls back to single lookups.
class SequentialOnly : public TRecordSource
{
public:
    // Keeps a plain pointer and does not own it; inner has to outlive this object.
    explicit SequentialOnly(TRecordSource *inner) : inner(inner) {}
    void First() override { inner->First(); }
    void Next() override { inner->Next(); }
    bool Eof() const override { return inner->Eof(); }
    TRecordFieldKind FieldKindOf(const QString &n) const override { return inner->FieldKindOf(n); }
    bool FieldIsNull(const QString &n) const override { return inner->FieldIsNull(n); }
    QString FieldText(const QString &n) const override { return inner->FieldText(n); }
    Variant FieldValue(const QString &n) const override { return inner->FieldValue(n); }
    TDateTime FieldDateTime(const QString &n) const override { return inner->FieldDateTime(n); }
    int NestedCount(const QString &n, bool changes) const override { return inner->NestedCount(n, changes); }
    bool IsNested() const override { return false; }
    TRecordSource *ParentSource() override { return nullptr; }

private:
    TRecordSource *inner;
};

TEST_F(SystemVariables, ExpandAgreesWithSingleLookups)
{
    // A code again after other rows, and lower case in the table: single lookups see only the first run.
    Add("RATE", Variant::Null(), Variant::Null(), "1", "stray");
    // Two spellings of one code in adjacent rows form one run with two periods: "m1" ends two days
    // before today, "m2" starts one day before.
    Add("Mixed", today - 3, today - 2, "1", "m1");
    Add("MIXED", today - 1, Variant::Null(), "1", "m2");
    SequentialOnly sequential(&vars);
    const QString codes[] = {"RATE", "rate", "mixed", "LATER", "OPEN", "NOPE", "START"};
    // The days touch both edges of the RATE periods: the day before the first starts, its first
    // day, its last two days, and a day on which LATER holds as well.
    const TDateTime days[] = {0, today - 31, today - 30, today - 2, today - 1, today + 5};
    QString text;
    for (const QString &code : codes)
        text += S + code + S + "|";
    for (const TDateTime day : days) {
        // Built from one lookup per code, with the placeholder itself where nothing is found. This
        // is the reference for both sources, the direct one and the sequential one.
        QString expected;
        for (const QString &code : codes)
            expected += (LocateVariable(code, &vars, day) ? VariableRecordValue(&vars, "", false).ToString()
                                                          : S + code + S)
                        + "|";
        EXPECT_EQ(ExpandVariables(text, &vars, day), expected) << day.Value();
        EXPECT_EQ(ExpandVariables(text, &sequential, day), expected) << day.Value();
    }
    // On this day the first RATE run has no valid row. The stray RATE row would fit with its open
    // period, but it stands apart from that run, so the placeholder stays.
    EXPECT_EQ(ExpandVariables(S + "RATE" + S + S + "Mixed" + S, &vars, today - 31), S + "RATE" + S + S + "Mixed" + S);
    EXPECT_EQ(ExpandVariables(S + "mixed" + S, &vars, today - 3), "m1");
}

TEST_F(SystemVariables, ExpandExGivesUsedNamesAndCommas)
{
    QString used, result;
    // The names found are collected with their offsets and joined by ", "; NOPE is unknown and is
    // left out. The last argument turns ";" into "," in values, so "a;b" becomes "a,b".
    ExpandVariablesEx(S + "LIST" + S + " " + S + "NOPE" + S + " " + S + "START+1" + S, &vars, used, result, true);
    EXPECT_EQ(result, "a,b " + S + "NOPE" + S + " 20240229");
    EXPECT_EQ(used, "LIST, START+1");
    ExpandVariablesEx(S + "LIST" + S, &vars, used, result, false);
    EXPECT_EQ(result, "a;b");
}

TEST_F(SystemVariables, MalformedPlaceholdersRaise)
{
    // An unclosed sign within text, an empty name between two signs, and a sign that is the whole
    // text.
    for (const QString &text : {QString("a " + S + " b"), QString("a " + S + S + " b"), S}) {
        try {
            ExpandVariables(text, &vars);
            ADD_FAILURE() << text.toStdString();
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), "Error when parsing \"\r\n\r\n" + text + "\r\n\r\n\". Check notation.");
        }
        // The date expansion refuses the same texts but words its message differently, so both
        // wordings are pinned.
        try {
            ExpandDatePlaceholders(text, false);
            ADD_FAILURE() << text.toStdString();
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), "Error parsing:\r\n\r\n" + text + "\r\n\r\nCheck the notation.");
        }
    }
}

TEST_F(SystemVariables, ResolveAndLocatePlaceholder)
{
    QString offset;
    EXPECT_TRUE(LocateVariablePlaceholder(S + "START+2" + S, offset, &vars));
    EXPECT_EQ(offset, "+2");
    // Without the signs it is no placeholder, and the offset left by the call before is cleared.
    EXPECT_FALSE(LocateVariablePlaceholder("START", offset, &vars));
    EXPECT_EQ(offset, "");
    EXPECT_EQ(ResolveVariableText(S + "START-1" + S, &vars), "20240227");
    // Resolving needs the placeholder to be the whole text; with an "x" in front it comes back
    // unchanged.
    EXPECT_EQ(ResolveVariableText("x" + S + "START" + S, &vars), "x" + S + "START" + S);
    EXPECT_EQ(ResolveVariableText(S + "NOPE" + S, &vars), S + "NOPE" + S);
}

TEST_F(SystemVariables, DatePlaceholders)
{
    // CDAY comes from the fixed clock and needs no table. It takes offsets and quoted texts as
    // variables do, and the unknown ZZ stays.
    EXPECT_EQ(ExpandDatePlaceholders("from " + S + "CDAY-1" + S + " " + S + "\"(\"CDAY\")\"" + S + " " + S + "ZZ" + S,
                                     false),
              "from 20240227 (20240228) " + S + "ZZ" + S);
    // The part after CDT_ is the format for the current date and time.
    EXPECT_EQ(ExpandDatePlaceholders(S + "CDT_dd.mm.yyyy" + S, false), "28.02.2024");
}

} // namespace

// A variable's text read once is given again without reading its row, until the row's value changes; the
// cursor ends on the last variable's row as when every row is read; date kinds are formatted each time.
TEST_F(SystemVariables, KeptTextsFollowTheirRowAndLeaveTheCursorOnTheLastVariable)
{
    // The first expansion reads both rows. The next one names them in reverse, so the cursor shows
    // whether a text that was kept still moves it.
    EXPECT_EQ(ExpandVariables(S + "OPEN" + S + S + "LIST" + S, &vars), QStringLiteral("alwaysa;b"));
    EXPECT_EQ(ds.FieldByName("Code")->AsString(), "LIST");
    EXPECT_EQ(ExpandVariables(S + "LIST" + S + S + "OPEN" + S, &vars), QStringLiteral("a;balways"));
    EXPECT_EQ(ds.FieldByName("Code")->AsString(), "OPEN") << "a kept text moves the cursor as a read one";
    // START with and without an offset in one text must not share a kept result: the two dates
    // differ by a day.
    EXPECT_EQ(ExpandVariables(S + "START" + S + " " + S + "START+1" + S, &vars),
              ExpandVariables(S + "START" + S, &vars) + " " + ExpandVariables(S + "START+1" + S, &vars));
    ASSERT_TRUE(ds.Locate("Code", Variant("OPEN"), 0));
    ds.Edit();
    ds.FieldByName("FValue")->SetAsString("changed");
    ds.Post();
    // The edit went through the data set and not through vars, so the change has to be noticed
    // from the table itself.
    EXPECT_EQ(ExpandVariables(S + "OPEN" + S, &vars), QStringLiteral("changed"));
}

// Expansions in a row reuse what they read of the table only while its rows stay as they were.
TEST_F(SystemVariables, ExpandFollowsChangesOfTheTable)
{
    EXPECT_EQ(ExpandVariables(S + "OPEN" + S, &vars), QStringLiteral("always"));
    Add("ADDED", Variant::Null(), Variant::Null(), "1", "added");
    EXPECT_EQ(ExpandVariables(S + "ADDED" + S + S + "OPEN" + S, &vars), QStringLiteral("addedalways"));
    // A new index reorders the rows without changing a value, so remembered row positions no
    // longer fit.
    ds.SetIndexFieldNames("FValue");
    EXPECT_EQ(ExpandVariables(S + "ADDED" + S + S + "OPEN" + S, &vars), QStringLiteral("addedalways"));
    ASSERT_TRUE(ds.Locate("Code", Variant("ADDED"), 0));
    ds.Edit();
    // The new name must be found and the old one must stop matching, although the value "added" is
    // the same.
    ds.FieldByName("Code")->SetAsString("RENAMED");
    ds.Post();
    EXPECT_EQ(ExpandVariables(S + "RENAMED" + S + S + "ADDED" + S, &vars), QStringLiteral("added") + S + "ADDED" + S);
    // Another reader of the same table, and another table.
    TClientDataSetRecords other(&ds);
    EXPECT_EQ(ExpandVariables(S + "OPEN" + S, &other), QStringLiteral("always"));
    TClientDataSet second;
    second.FieldDefs()->Assign(*ds.FieldDefs());
    second.CreateDataSet();
    // The same code with another value: a text kept for the first table would give "always" here.
    second.AppendRecord({Variant("OPEN"), Variant::Null(), Variant::Null(), Variant("1"), Variant::Null(), Variant(""),
                         Variant("elsewhere")});
    TClientDataSetRecords secondVars(&second);
    EXPECT_EQ(ExpandVariables(S + "OPEN" + S, &secondVars), QStringLiteral("elsewhere"));
}
