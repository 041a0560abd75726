// String formulas: plain text with variables, fields and filters, each with a condition and a prefix and
// suffix that vanish with an empty value.
#include "Client/controls/kSQLLookup.h"
#include "Client/session/PFilterInfo.h"
#include "Client/session/kSessionControls.h"
#include "tests/Client/session/SessionTablesFixture.h"

#include <QComboBox>

namespace {

// Gives a sender a screen to belong to. The fixture hangs `frame` under an object of this class,
// and §TREE_CAPTION§ then yields its node text "Računi", unless the record carries a caption of
// its own.
class FakeScreenWindow : public QObject, public IksScreenWindow
{
public:
    TClientDataSet *MasterDataSet() const override { return nullptr; }
    QString MasterPrimaryIndexFields() const override { return QStringLiteral("Id"); }
    PNodeInfo NodeInfo() const override { return {}; }
    QString TreeNodeText() const override { return QStringLiteral("Računi"); }
};

// Holds one record, one filter and one window that the tests share. The formulas read their values
// from here and from the variable and view specification tables of `dm`, so a changed value in the
// constructor shows up in several expectation tables.
class FormulasTest : public SessionTablesTest
{
protected:
    FormulasTest()
    {
        // Pins the day the variables count from: §CDAY+1§ must give 20240306, the day after 5
        // March 2024.
        FixToday(2024, 3, 5);
        dm->kusUserId = 17;
        dm->kuaSessionId = 900;
        dm->ProjectName = QStringLiteral("Demo");
        // Naslov refers to Kraj, so resolving it takes two steps and ends at "Kranj". Ping and
        // Pong refer to each other and form a loop. Both validity dates stay null, and the
        // variables are still found on the fixed day.
        FillTable(dm->ksVariableCDS.get(),
                  QStringLiteral("Code:s;ValidSince:d;ValidThru:d;ksSfkId:i;FValue:s;DateValue:d;ImageValue:s"),
                  {{"Kraj", Variant(), Variant(), 1, "Kranj", Variant(), ""},
                   {"Naslov", Variant(), Variant(), 1, "§Kraj§", Variant(), ""},
                   {"Ping", Variant(), Variant(), 1, "§Pong§", Variant(), ""},
                   {"Pong", Variant(), Variant(), 1, "§Ping§", Variant(), ""}});
        // Both rows belong to view 5, the default view of Calc. Naziv supplies three different
        // captions, so each caption word can be told apart. In Vrsta the codes and texts pair by
        // position: "R" with "Račun", "p" with "Predračun".
        FillTable(dm->ksViewSpecCDS.get(),
                  QStringLiteral("ksViewSpecId:i;ksViewId:i;FieldName:s;FOrder:i;RequiredForLoad:s;EditOrder:i;"
                                 "Caption:s;DisplayLabel:s;EditDisplayLabel:s;PickValues:s;PickList:s"),
                  {{1, 5, "Naziv", 1, "0", 1, "Naziv partnerja", "Partner", "Ime partnerja", "", ""},
                   {2, 5, "Vrsta", 2, "0", 2, "Vrsta", "Vrsta", "Vrsta", "R;p", "Račun;Predračun"}});

        // AppendRecord fills the fields by position, so a field added or moved here needs the same
        // change in the row of values below. The definitions must be complete before CreateDataSet
        // builds the record from them.
        record.FieldDefs()->Add(QStringLiteral("Naziv"), ftWideString, 40);
        record.FieldDefs()->Add(QStringLiteral("Prazno"), ftWideString, 40);
        record.FieldDefs()->Add(QStringLiteral("Status"), ftInteger);
        record.FieldDefs()->Add(QStringLiteral("Opis"), ftWideMemo);
        record.FieldDefs()->Add(QStringLiteral("Koda"), ftWideString, 10);
        record.FieldDefs()->Add(QStringLiteral("Vrsta"), ftWideString, 10);
        record.FieldDefs()->Add(QStringLiteral("Partner__T0"), ftWideString, 40);
        record.FieldDefs()->Add(QStringLiteral("Partner__T1"), ftWideString, 40);
        record.FieldDefs()->Add(QStringLiteral("Partner__T2"), ftWideString, 40);
        record.FieldDefs()->Add(QStringLiteral("Cena[EUR]"), ftWideString, 10);
        record.CreateDataSet();
        record.AppendRecord({"Kovač", "", 2, "vrstica/SPC/konec", "7", "P", "Kovinarstvo", "Kranj", "d.o.o.", "12"});
        // The code shows as its display text; the stored text is the bare number.
        record.FieldByName(QStringLiteral("Koda"))->OnGetText = [](TField *field, QString &text, bool display) {
            text = display ? QStringLiteral("K-") + field->AsString() : field->AsString();
        };

        // Value and display text differ on purpose: {StatusId} gives "Plačan" when display is
        // asked for and "3" when it is not.
        status.FieldName = QStringLiteral("StatusId");
        status.FValue = QStringLiteral("3");
        status.DisplayText = QStringLiteral("Plačan");
        // The list holds a pointer to the member `status`, which lives as long as the list does
        // within one fixture object.
        filters = {&status};
        window.setObjectName(QStringLiteral("window"));
        frame.setParent(&window);
    }

    // Runs one formula on the shared record and filter. "Pogled" and "List" are the texts behind
    // §VIEW_CAPTION§ and §ISLEAF_CAPTION§. Without a sender no window can be reached, so a test of
    // §TREE_CAPTION§ has to pass `frame`.
    QString Calc(const QString &formula, bool display = true, int viewId = 5, const TksComponentList *comps = nullptr,
                 QObject *sender = nullptr)
    {
        return dm->CalcStringFormula(sender, &record, formula, display, viewId, QStringLiteral("Pogled"),
                                     QStringLiteral("List"), &filters, comps);
    }

    TClientDataSet record;
    PFilterInfo status;
    TFilterInfoList filters;
    FakeScreenWindow window;
    // Must stay declared after `window`, its parent. Members are destroyed in reverse order, so
    // the frame goes first and detaches itself; the other way round the window would delete a
    // child that was not created with new.
    QObject frame;
};

TEST_F(FormulasTest, ElementsConditionsAndAffixes)
{
    // The record has Status 2, so [!Status=2!Naziv] gives "Kovač" and [!Status=9!Naziv] gives
    // nothing. In "[\"(\"Prazno\")\"]" the empty field takes both brackets with it, while an
    // unknown field just leaves a gap: "ab". Filter names are matched by case, hence the empty
    // result for {statusid}. /SPC/ is expanded inside a field's value too, not just in the formula
    // text.
    struct Case
    {
        const char *formula;
        bool display;
        QString expected;
    } cases[] = {
            {"", true, ""},
            {"Partner: [Naziv]", true, "Partner: Kovač"},
            {"=Partner: [Naziv]", true, "Partner: Kovač"},
            {"[\"(\"Prazno\")\"]", true, ""},
            {"[\"(\"Naziv\")\"]", true, "(Kovač)"},
            {"a[Neznano]b", true, "ab"},
            {"seja §CURRENT_SESSIONID§ uporabnik §CUSR§.", true, "seja 900 uporabnik 17."},
            {"[!Status=2!\"plačljivo\"]", true, "plačljivo"},
            {"[!Status=3!\"plačljivo\"]", true, ""},
            {"[!Status=2!Naziv]", true, "Kovač"},
            {"[!Status=9!Naziv]", true, ""},
            // A condition on a field the record does not have holds.
            {"[!Neznano=1!Naziv]", true, "Kovač"},
            {"[Cena[EUR]] EUR", true, "12 EUR"},
            {"[Opis]", true, "vrstica        konec"},
            {"a/NL/b/TAB/c", true, "a\r\nb\tc"},
            {"[Koda]", true, "K-7"},
            {"[Koda]", false, "7"},
            {"{StatusId}", true, "Plačan"},
            {"{StatusId}", false, "3"},
            {"{statusid}", true, ""},
            {"[\"Ime: \"Naziv\"!\"] §Kraj§", true, "Ime: Kovač! Kranj"},
            // Elements never closed leave the rest as written.
            {"a [Naziv", true, "a [Naziv"},
            {"a {StatusId", true, "a {StatusId"},
            {"[Naziv] §CUSR", true, "Kovač §CUSR"},
    };
    // The formulas are plain char literals, so they must be read as UTF-8 for § and č to survive.
    for (const Case &c : cases)
        EXPECT_EQ(Calc(QString::fromUtf8(c.formula), c.display), c.expected) << c.formula;
}

TEST_F(FormulasTest, Variables)
{
    dm->Language = QStringLiteral("SVN");
    struct Case
    {
        const char *formula;
        QString expected;
    } cases[] = {
            {"§CDAY+1§", "20240306"},
            {"§VIEW_CAPTION§/§ISLEAF_CAPTION§", "Pogled/List"},
            {"§Naslov§", "Kranj"},
            {"§PROJECT_NAME§", "DEMO"},
            {"[\"v \"Neznana\"!\"]§Neznana§", ""},
            // A chain that leads back to itself stops and stays as written.
            {"§Ping§", "§Ping§"},
            {"§TREE_CAPTION§", "Računi"},
    };
    // `frame` goes along as the sender in each case, but just the §TREE_CAPTION§ case depends on
    // it.
    for (const Case &c : cases)
        EXPECT_EQ(Calc(QString::fromUtf8(c.formula), true, 5, nullptr, &frame), c.expected) << c.formula;

    // A changed variable is read anew.
    TClientDataSet *variables = dm->ksVariableCDS.get();
    // Without a match the Edit below would change whichever record happens to be current, so the
    // test ends here if Kraj is not found.
    ASSERT_TRUE(variables->Locate(QStringLiteral("Code"), Variant(QStringLiteral("Kraj")), 0));
    variables->Edit();
    variables->FieldByName(QStringLiteral("FValue"))->SetAsString(QStringLiteral("Celje"));
    variables->Post();
    // Naslov itself was not touched. Its text is "§Kraj§", so the new value has to come through
    // the inner variable.
    EXPECT_EQ(Calc(QStringLiteral("§Naslov§")), QStringLiteral("Celje"));

    // The caption stored with the record wins over the window's node text, although the sender is
    // the same as before. With neither sender nor record the variable is empty and just the "-"
    // remains.
    record.SetOptionalParam(QStringLiteral("ORIGINALPROGTREECAPTION"), QStringLiteral("Izvirno vozlišče"));
    EXPECT_EQ(Calc(QStringLiteral("§TREE_CAPTION§"), true, 5, nullptr, &frame), QStringLiteral("Izvirno vozlišče"));
    EXPECT_EQ(dm->CalcStringFormula(nullptr, nullptr, QStringLiteral("§TREE_CAPTION§-"), true, -1, {}, {}, nullptr,
                                    nullptr),
              QStringLiteral("-"));
}

TEST_F(FormulasTest, DescriptionsAliasesPickListsAndCaptionWords)
{
    // Text and alias differ, so __T and __A can be told apart. The combo box has a single text,
    // which both endings return; its first added item becomes the current one without further
    // calls.
    TkSQLLookup lookup;
    lookup.TextValue = QStringLiteral("Kovinarstvo Kranj");
    lookup.AliasValue = QStringLiteral("P001");
    QComboBox combo;
    combo.addItem(QStringLiteral("Gotovina"));
    // The key "partnerid" is written in lower case while the formula says PartnerId, so the
    // control is found regardless of case.
    const TksComponentList comps = {{QStringLiteral("partnerid"), &lookup}, {QStringLiteral("Placilo"), &combo}};
    // With a control list that has no Partner entry, Partner__T0 to Partner__T2 are joined with
    // spaces; with no list at all the result is the first of them, "Kovinarstvo". Koda has neither
    // a control nor a pick list, so its __A form falls back to the display text "K-7".
    struct Case
    {
        const char *formula;
        const TksComponentList *comps;
        QString expected;
    } cases[] = {
            {"[PartnerId__T]", &comps, "Kovinarstvo Kranj"},
            {"[PartnerId__A]", &comps, "P001"},
            {"[Placilo__T]/[Placilo__A]", &comps, "Gotovina/Gotovina"},
            // No control: the numbered fields joined, with or without the control list.
            {"[Partner__T]", &comps, "Kovinarstvo Kranj d.o.o."},
            {"[Partner__T]", nullptr, "Kovinarstvo"},
            // The base field's code through the view specification's pick list (codes ignore case).
            {"[Vrsta__A]", &comps, "Predračun"},
            {"[Koda__A]", &comps, "K-7"},
            {"[\"FIELD_CAPTION: \"Naziv\" (FIELD_DISPLAYLABEL, FIELD_EDITDISPLAYLABEL)\"]", nullptr,
             "Naziv partnerja: Kovač (Partner, Ime partnerja)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Calc(QString::fromUtf8(c.formula), true, 5, c.comps), c.expected) << c.formula;
    // Without a view the caption words stay as written.
    EXPECT_EQ(Calc(QStringLiteral("[\"FIELD_CAPTION \"Naziv]"), true, -1), QStringLiteral("FIELD_CAPTION Kovač"));
}

// The same formula text runs against three states of one record. Whatever is kept between the
// calls may hold the structure of the formula but no field value, or "Kovač" would come back after
// the change to "Novak".
TEST_F(FormulasTest, AParsedFormulaIsReusedForEveryRecord)
{
    const QString formula = QStringLiteral("[\"Ime: \"Naziv\"\"]");
    EXPECT_EQ(Calc(formula), QStringLiteral("Ime: Kovač"));
    record.Edit();
    record.FieldByName(QStringLiteral("Naziv"))->SetAsString(QStringLiteral("Novak"));
    record.Post();
    EXPECT_EQ(Calc(formula), QStringLiteral("Ime: Novak"));
    record.Edit();
    // With the field cleared, "Ime: " has to vanish as well, so the expected result is an empty
    // string and not the bare prefix.
    record.FieldByName(QStringLiteral("Naziv"))->Clear();
    record.Post();
    EXPECT_EQ(Calc(formula), QString());
}

} // namespace
