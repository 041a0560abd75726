// Record conditions as the data module prepares them: dates, server variables, session and caller
// tokens; conditional alternatives and lines; the builders of masks, formats and labels.
#include "Platform/rtl/Exception.h"
#include "tests/Client/session/SessionTablesFixture.h"

namespace {

// Puts conditions and conditional texts through the data module and compares the outcome with
// values worked out from one small record. The constructor fills that record and the variable and
// view tables from which the tokens get their values, and fixes the day and the user. Test passes
// a condition on with view 7, while the other tests call the text builders directly. Several tests
// change the day, a variable or the record between two calls, so the order of statements within a
// test matters. The framework builds a new fixture for each test, so such changes do not reach the
// next one.
class ConditionsTest : public SessionTablesTest
{
protected:
    ConditionsTest()
    {
        // This day must agree with Datum in the record, 20240305, or the §CDAY§ case fails.
        FixToday(2024, 3, 5);
        dm->kusUserId = 17;
        dm->ProjectName = QStringLiteral("Demo");
        // Meja is 100, below the record's Znesek of 150; the first tests depend on that gap. The
        // empty dates leave the variables without a validity period.
        FillTable(dm->ksVariableCDS.get(),
                  QStringLiteral("Code:s;ValidSince:d;ValidThru:d;ksSfkId:i;FValue:s;DateValue:d;ImageValue:s"),
                  {{"Meja", Variant(), Variant(), 1, "100", Variant(), ""},
                   {"Seznam", Variant(), Variant(), 1, "1;2", Variant(), ""},
                   {"Maska", Variant(), Variant(), 1, "000-000", Variant(), ""}});
        // Id 7 is the view id that Test passes on, and the "1" here is what Oznaka is compared
        // with for §HISTORYTABLEEXISTS§.
        FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;HistoryTableExists:s"), {{7, "1"}});
        FillTable(&record, QStringLiteral("A:i;Znesek:i;Datum:s;Uporabnik:i;Oznaka:s"),
                  {{1, 150, "20240305", 17, "1"}});
    }

    // An editTab of -1 stands for a caller without a tab, and params may be null when the
    // condition uses no caller tokens.
    bool Test(const QString &condition, const QStringList *params = nullptr, int editTab = -1)
    {
        return dm->ZapisIzpolnjujePogoje(&record, condition, false, nullptr, params, 0, QString(), -1, QString(), 7, editTab);
    }

    TClientDataSet record;
};

TEST_F(ConditionsTest, PreparedConditionsHoldOrNot)
{
    const QStringList params{QStringLiteral("@PARAM@=150")};
    // For example, "Znesek>§Meja§" becomes 150>100 and holds, and "Znesek=@PARAM@" takes 150 from
    // the caller's list.
    struct Case
    {
        QString condition;
        bool expected;
    } cases[] = {
            {"", true},
            {"A=1", true},
            {"A=2", false},
            {"Datum=§CDAY§", true},
            {"Datum=§YDAY§", false},
            {"Znesek>§Meja§", true},
            {"Uporabnik=§CUSR§", true},
            {"Oznaka=§HISTORYTABLEEXISTS§", true},
            {"Znesek=@PARAM@", true},
            // The token stays when the caller has no tab, so the comparison fails.
            {"Oznaka=§MASTER_KSEDITTABID§", false},
            // "(SELECT" without a table and field is tested here like any other condition.
            {"A=1|Oznaka=(SELECT 1)", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Test(c.condition, &params), c.expected) << c.condition.toStdString();
    // With tab 1 the token is replaced by 1, which equals Oznaka, so the condition that failed in
    // the table above now holds.
    EXPECT_TRUE(Test(QStringLiteral("Oznaka=§MASTER_KSEDITTABID§"), nullptr, 1));

    // The same text on another day is prepared anew.
    EXPECT_TRUE(Test(QStringLiteral("Datum=§CDAY§")));
    // The record still says 20240305, so the same condition text must now fail; a prepared text
    // kept from the day before would still pass.
    FixToday(2024, 3, 6);
    EXPECT_FALSE(Test(QStringLiteral("Datum=§CDAY§")));
    // And after a change of the variables.
    EXPECT_TRUE(Test(QStringLiteral("Znesek>§Meja§")));
    // An assertion, because the edit below would otherwise change whichever row is current.
    ASSERT_TRUE(dm->ksVariableCDS->Locate(QStringLiteral("Code"), Variant(QStringLiteral("Meja")), 0));
    dm->ksVariableCDS->Edit();
    dm->ksVariableCDS->FieldByName(QStringLiteral("FValue"))->SetAsString(QStringLiteral("200"));
    dm->ksVariableCDS->Post();
    // Meja is now 200 and 150>200 is false, so a result prepared with the old value would show
    // here.
    EXPECT_FALSE(Test(QStringLiteral("Znesek>§Meja§")));
}

TEST_F(ConditionsTest, ParseErrorsNameTheVariablesUsed)
{
    try {
        // Two brackets are opened and none is closed. The two variables come back in the message
        // in the order of their use.
        Test(QStringLiteral("(SELECT (§Meja§;A=§Seznam§"));
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Wrong number of brackets"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().endsWith(
                QStringLiteral("\r\nMorda niso pravilno nastavljene naslednje sistemske spremenljivke: Meja, Seznam.")))
                << e.Message().toStdString();
    }
    // The same bracket error without variables must not carry the hint about them.
    try {
        Test(QStringLiteral("(SELECT (1"));
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_FALSE(e.Message().contains(QStringLiteral("Morda")));
    }
    // Two section signs with nothing between them stop the test with the parse error.
    EXPECT_THROW(Test(QStringLiteral("A=§§")), Exception);
}

TEST_F(ConditionsTest, AlternativesAndConditionalLines)
{
    bool found = false;
    // A=2 fails and A=1 holds, so the second line is taken, its §CUSR§ becomes 17, and the default
    // line below is not reached.
    EXPECT_EQ(dm->DobiZapisKiIzpolnjujePogoje(&record, QStringLiteral("!A=2!dva\r\n!A=1!ena §CUSR§\r\nprivzeto"), false, found),
              QStringLiteral("ena 17"));
    EXPECT_TRUE(found);
    // An empty result alone would not tell "nothing fits" from an empty text; found makes the
    // difference.
    EXPECT_EQ(dm->DobiZapisKiIzpolnjujePogoje(&record, QStringLiteral("!A=2!dva"), false, found), QString());
    EXPECT_FALSE(found);
    EXPECT_EQ(dm->DobiZapisKiIzpolnjujePogoje(&record, QStringLiteral("brez pogoja"), false, found), QStringLiteral("brez pogoja"));
    EXPECT_TRUE(found);
    // A condition without its closing "!" raises here, whereas UpostevajPogojeVBesedilu below
    // keeps such a line as text.
    EXPECT_THROW(dm->DobiZapisKiIzpolnjujePogoje(&record, QStringLiteral("!A=1 brez konca"), false, found), Exception);

    // A line without a condition shares the fate of the conditional line above it: with A=2,
    // "druga" goes together with "prva" and "tretja" remains.
    struct Case
    {
        int a;
        QString text;
        QString expected;
    } cases[] = {
            {2, "!A=1!prva\r\ndruga\r\n!A=2!tretja", "tretja"},
            {1, "!A=1!prva\r\ndruga\r\n!A=2!tretja", "prva\r\ndruga"},
            // A second condition on the same line must hold too.
            {1, "!A=1!!Znesek=150!obe\r\n!A=1!!Znesek=1!ena", "obe"},
            // A line without its second "!" stays as it is and ends.
            {1, "  uvod\r\n!A=1 nedokončan", "uvod\r\n!A=1 nedokončan"},
            {1, "brez klicaja", "brez klicaja"},
    };
    for (const Case &c : cases) {
        record.Edit();
        record.FieldByName(QStringLiteral("A"))->SetAsInteger(c.a);
        record.Post();
        // The call rewrites its argument in place, so it gets a copy and c.text stays intact for
        // the failure message.
        QString content = c.text;
        dm->UpostevajPogojeVBesedilu(content, &record);
        EXPECT_EQ(content, c.expected) << c.text.toStdString();
    }
}

TEST_F(ConditionsTest, MasksFormatsLengthsAndLabels)
{
    const QString conditional = QStringLiteral("!A=1!Oznaka A\r\nDrugo");
    // Without a record no condition can be tested: the label then comes back unchanged, while the
    // mask two lines on comes back empty.
    EXPECT_EQ(dm->TvoriEditDisplayLabel(conditional, nullptr), conditional);
    EXPECT_EQ(dm->TvoriEditDisplayLabel(conditional, &record), QStringLiteral("Oznaka A"));
    EXPECT_EQ(dm->TvoriEditMask(conditional, nullptr), QString());
    // The variable gives 000-000, and the builder adds ";0; " to a mask that has no such parts of
    // its own.
    EXPECT_EQ(dm->TvoriEditMask(QStringLiteral("§Maska§"), nullptr), QStringLiteral("000-000;0; "));
    EXPECT_EQ(dm->TvoriEditMask(QStringLiteral("*"), &record), QStringLiteral("*"));
    // A mask's own leading "!" (keep leading blanks) opens no condition, with or without a record.
    EXPECT_EQ(dm->TvoriEditMask(QStringLiteral("!99.99.9999;1;_"), &record), QStringLiteral("!99.99.9999;1;_"));
    EXPECT_EQ(dm->TvoriEditMask(QStringLiteral("!99.99.9999;1;_"), nullptr), QStringLiteral("!99.99.9999;1;_"));
    // Text that is not a number gives length 0, here a mask and below the variable's 000-000. The
    // conditional text gives 20, because A is 1.
    EXPECT_EQ(dm->TvoriMaxLength(QStringLiteral("!99.99.9999;1;_"), &record), 0);
    EXPECT_EQ(dm->TvoriMaxLength(QStringLiteral("!A=1!20\r\n5"), &record), 20);
    EXPECT_EQ(dm->TvoriMaxLength(QStringLiteral("§Maska§"), &record), 0);
    EXPECT_EQ(dm->TvoriDisplayFormat(QStringLiteral("§Meja§"), &record), QStringLiteral("100"));
    EXPECT_EQ(dm->TvoriDisplayFormat(QStringLiteral("#,##0.00"), &record), QStringLiteral("#,##0.00"));
}

} // namespace
