// Filter values: dependent filters, the remembered values of both registry trees, and the texts and
// captions that show a value.
#include "Client/session/PFilterInfo.h"
#include "Platform/os/Registry.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/DialogService.h"
#include "Platform/xml/XMLDocument.h"
#include "tests/Client/session/SessionTablesFixture.h"

#include <QDir>
#include <QFile>

namespace {

// Four filters share one set: the contact depends on the partner through its parent filter, and
// the invoice on partner and city through the placeholders in its SQL. Setting one value is
// expected to pass through that set to the others, without any call from the test.
class FiltersTest : public SessionTablesTest
{
protected:
    FiltersTest()
    {
        QDir().mkpath(env.Path(QStringLiteral("machine")));
        // The machine tree is pointed at a folder of the test, so filters kept per computer are
        // written there and not to the real place.
        env.SetEnv("DV_REGISTRY_MACHINE_DIR", QFile::encodeName(env.Path(QStringLiteral("machine"))));
        // The display of §CDAY§ depends on this date, and that of §CUSR§ on the user id below.
        FixToday(2024, 3, 5);
        dm->kusUserId = 17;
        // Server, database and user name become levels of the registry key that Machine reads and
        // that the error text quotes. A change here has to be repeated there.
        dm->PlainSQLServerName = QStringLiteral("srv");
        dm->SQLDatabaseName = QStringLiteral("Demo");
        dm->UserName = QStringLiteral("ana");
        // The value of Posredna is itself a variable, so resolving it takes two steps: §Posredna§
        // gives §Vrsta§, which gives "p".
        FillTable(dm->ksVariableCDS.get(),
                  QStringLiteral("Code:s;ValidSince:d;ValidThru:d;ksSfkId:i;FValue:s;DateValue:d;ImageValue:s;"
                                 "PickValues:s;PickList:s"),
                  {{"Vrsta", Variant(), Variant(), 1, "p", Variant(), "", "R;P", "Račun;Predračun"},
                   {"Posredna", Variant(), Variant(), 1, "§Vrsta§", Variant(), "", "", ""}});
        for (PFilterInfo *f : {&partner, &contact, &city, &invoice})
            set.append(f);
        partner.FieldName = QStringLiteral("PartnerID");
        contact.FieldName = QStringLiteral("KontaktId");
        // Written in another case than the partner's field name on purpose: the parent is found
        // regardless of case. Placeholders in SQL are stricter, as the {naziv} case further down
        // shows.
        contact.ParentFilter = QStringLiteral("partnerid");
        city.FieldName = QStringLiteral("Kraj");
        invoice.FieldName = QStringLiteral("Racun");
        // One placeholder stands bare and the other between quotes, so both ways of inserting a
        // value are covered by the same statement.
        invoice.SQL = QStringLiteral("SELECT id FROM invoice WHERE partner = {PartnerID} AND city = '{Kraj}'");
        for (PFilterInfo *f : {&partner, &contact, &city, &invoice})
            f->OwnerList = &set;
    }

    QString Shown(int kind, const QString &value, const QString &picks = QString(), const QString &list = QString(),
                  const QString &mask = QString(), const QString &format = QString())
    {
        return dm->FilterGetDisplayTextForValue(nullptr, QStringLiteral("Polje"), kind, -1, QString(), value, picks,
                                                list, mask, format);
    }

    // Reads the registry directly and not through the session, so a test sees what was really
    // stored. A missing key gives "<no key>", which cannot be confused with an empty value.
    static QString Machine(const QString &name)
    {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        return reg.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\Sorvel\\dv\\Client\\srv\\Demo\\ana\\FilterValues"))
                       ? reg.ReadString(name)
                       : QStringLiteral("<no key>");
    }

    PFilterInfo partner, contact, city, invoice;
    TFilterInfoList set;
};

TEST_F(FiltersTest, DependentFiltersTakeTheValueAsOneLiteral)
{
    partner.SetValue(QStringLiteral("12"));
    // Only the placeholder of the filter just set is filled in; the city's stays as it is.
    EXPECT_EQ(invoice.FValue, QStringLiteral("SELECT id FROM invoice WHERE partner = 12 AND city = '{Kraj}'"));
    EXPECT_TRUE(invoice.Changed);
    EXPECT_EQ(contact.MasterValue, QStringLiteral("12"));
    EXPECT_TRUE(contact.Changed);

    // The text's own quotes are kept and the quote inside is doubled.
    city.SetValue(QStringLiteral("O'Brien; --x"));
    // The text is built anew from SQL at each change, so {PartnerID} is back although 12 was put
    // in before. Code that uses FValue cannot expect earlier values to pile up in it.
    EXPECT_EQ(invoice.FValue, QStringLiteral("SELECT id FROM invoice WHERE partner = {PartnerID} AND city = 'O''Brien; --x'"));

    // An id that is no number still goes as a quoted text; an empty id as -1, also for its master value.
    partner.SetValue(QStringLiteral("1 OR 1=1"));
    // The value is judged by its content, not by the name of the field: 12 went in bare, while
    // this text is quoted and stays one value.
    EXPECT_TRUE(invoice.FValue.contains(QStringLiteral("partner = '1 OR 1=1' AND")));
    partner.SetValue(QString());
    EXPECT_TRUE(invoice.FValue.contains(QStringLiteral("partner = -1 AND")));
    EXPECT_EQ(contact.MasterValue, QStringLiteral("-1"));

    // Variables of the master value are resolved.
    partner.SetValue(QStringLiteral("§CUSR§"));
    EXPECT_EQ(contact.MasterValue, QStringLiteral("17"));
}

TEST_F(FiltersTest, SqlTextsWithValues)
{
    // A number goes in bare and other text in quotes. An empty value becomes NULL for Naziv, -1
    // for PartnerId, and nothing at all where the statement has its own quotes. Inside those, the
    // same kind of quote is doubled. Every occurrence is replaced, while other fields, another
    // case and an unclosed brace are left untouched.
    struct Case
    {
        const char *sql, *field, *value, *expected;
    } cases[] = {
            {"A = {Naziv}", "Naziv", "Ana", "A = 'Ana'"},
            {"A = {Naziv}", "Naziv", "", "A = NULL"},
            {"A = '{Naziv}'", "Naziv", "", "A = ''"},
            {"A = {Naziv} OR B = {Naziv}", "Naziv", "42", "A = 42 OR B = 42"},
            {"A = \"{Naziv}\"", "Naziv", "say \"hi\"", "A = \"say \"\"hi\"\"\""},
            {"A = {Drugo} AND B = {Naziv}", "Naziv", "x", "A = {Drugo} AND B = 'x'"},
            {"A = {naziv}", "Naziv", "x", "A = {naziv}"},
            {"A = {Naziv} AND {B", "Naziv", "x", "A = 'x' AND {B"},
            {"A IN (SELECT 1) AND C = {PartnerId}", "PartnerId", "", "A IN (SELECT 1) AND C = -1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PutFilterValueIntoSql(QString::fromUtf8(c.sql), QString::fromUtf8(c.field), QString::fromUtf8(c.value)),
                  QString::fromUtf8(c.expected))
                << c.sql;
}

TEST_F(FiltersTest, UnchangedValueIsStillRememberedButNotPassedOn)
{
    city.GlobalFilter = true;
    city.SetValue(QStringLiteral("Kranj"));
    EXPECT_EQ(dm->Get_GlobalFilter(QStringLiteral("Kraj")), QStringLiteral("Kranj"));
    // The traces of the first call are wiped and the stored value is changed behind the filter's
    // back. Whatever the second call does is then visible.
    invoice.FValue.clear();
    invoice.Changed = false;
    dm->Put_GlobalFilter(QStringLiteral("Kraj"), QStringLiteral("drugo"));
    // The same value again: the dependent filter is left alone, but the stored value is written
    // once more and replaces "drugo".
    city.SetValue(QStringLiteral("Kranj"));
    EXPECT_TRUE(invoice.FValue.isEmpty());
    EXPECT_FALSE(invoice.Changed);
    EXPECT_EQ(dm->Get_GlobalFilter(QStringLiteral("Kraj")), QStringLiteral("Kranj"));
}

TEST_F(FiltersTest, ComputerFilterOnAReadOnlyMachineTree)
{
    city.ComputerFilter = true;
    city.SetValue(QStringLiteral("Kranj"));
    EXPECT_EQ(Machine(QStringLiteral("Kraj")), QStringLiteral("Kranj"));
    EXPECT_EQ(dm->Get_ComputerFilter(QStringLiteral("Kraj")), QStringLiteral("Kranj"));

    // From here on the machine tree refuses writing. The value stored before can still be read.
    env.SetEnv("DV_REGISTRY_MACHINE_READONLY", "1");
    // Unchanged: nothing is written, so nothing is refused.
    city.SetValue(QStringLiteral("Kranj"));
    EXPECT_TRUE(dialogs.Shown().empty());

    // The answer has to be scripted first, because the box appears inside SetValue.
    dialogs.AnswerMessageBox(IDOK);
    city.SetValue(QStringLiteral("Celje"));
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Last().Text,
              QStringLiteral("Vrednost filtra \"Kraj\" ni bilo moč shraniti v register.\r\nPreverite vaše pristojnosti "
                             "zapisovanja v register v mapo HKEY_LOCAL_MACHINE\\SOFTWARE\\Sorvel\\dv\\Client\\srv\\Demo\\"
                             "ana\\FilterValues."));
    // After the refusal the two differ: the registry keeps Kranj while the filter itself works on
    // with Celje. A failed save does not undo the user's choice.
    EXPECT_EQ(Machine(QStringLiteral("Kraj")), QStringLiteral("Kranj"));
    EXPECT_EQ(city.FValue, QStringLiteral("Celje"));
}

TEST_F(FiltersTest, GlobalFilterValuesOfBothTrees)
{
    dm->Put_GlobalFilter(QStringLiteral("Kraj"), QStringLiteral("Kranj"));
    dm->Put_GlobalFilter(QStringLiteral("Leto"), QStringLiteral("2024"));
    dm->Put_ComputerFilter(QStringLiteral("Kraj"), QStringLiteral("Celje"));
    EXPECT_EQ(dm->Get_GlobalFilter(QStringLiteral("Neznan")), QString());
    TXMLDocument doc;
    const IXMLRequest request = GetRequest(doc);
    // An entry left from earlier use of the request. It is missing from the expected list, so
    // AddAllGlobalFilters has to clear the list before it fills it.
    request.Body().GlobalFilterValues().Add().Set_FieldName(QStringLiteral("Staro"));
    dm->AddAllGlobalFilters(request);
    const IXMLGlobalFilterValuesList list = request.Body().GlobalFilterValues();
    QStringList items;
    for (int i = 0; i < list.Count(); ++i)
        items << list[i].FieldName() + QLatin1Char('=') + list[i].Value();
    // The user's values come first and the computer's after them. Kraj is in both trees and
    // appears twice, so the values are not merged.
    EXPECT_EQ(items, QStringList({"Kraj=Kranj", "Leto=2024", "Kraj=Celje"}));
}

TEST_F(FiltersTest, DisplayTextsByKind)
{
    // Stored under the field name that Shown passes. The token §USERPREFERENCE§ finds the
    // preference by that name, and its sentinel is then shown as filled in.
    dm->UserPreferences.SetValue(QStringLiteral("Polje"), QStringLiteral("@NOTEMPTY@"));
    struct Case
    {
        int kind;
        // Durations are split from seconds: 3725 is 1 hour, 2 minutes and 5 seconds, and 5430
        // shows as 1:30 because kind 2098 drops the remaining 30. A pick is found by its place in
        // the list regardless of case, so "p" is second in "R;P" and gives the second caption; if
        // that list is too short, the value itself is shown.
        const char *value, *picks, *list, *mask, *format, *expected;
    } cases[] = {
            {1, "", "", "", "", "", ""},
            {1, "1234", "", "", "", "", "1234"},
            {1, "1234", "", "", "99-99;0;_", "", "12-34"},
            {2, "1234", "", "", "99-99;0;_", "", "1234"},
            {91, "0830", "", "", "", "", "0830"},
            {3, "20240131", "", "", "", "", "31.1.2024"},
            // Durations are whole seconds for both kinds, as the filter dialog stores them.
            {2098, "5400", "", "", "", "", "1:30"},
            {2098, "5430", "", "", "", "", "1:30"},
            {2099, "3725", "", "", "", "", "1:02:05"},
            {2098, "x", "", "", "", "", "0:00"},
            {5, "12.5", "", "", "", "#,##0.00", "12,50"},
            {5, "12,5", "", "", "", "#,##0.00", "12,50"},
            {5, "12.5", "", "", "", "", "12.5"},
            {4, "p", "R;P", "Račun;Predračun", "", "", "Predračun"},
            {4, "X", "R;P", "Račun;Predračun", "", "", ""},
            {4, "P", "R;P", "Račun", "", "", "P"},
            {777, "R", "R;P", "Račun;Predračun", "", "", "Račun"},
            // Sentinels, sub-queries, tokens, preferences and server variables, whatever the kind.
            {3, "@EMPTY@", "", "", "", "", "<Prazno>"},
            {4, "@NOTEMPTY@", "R;P", "a;b", "", "", "<Izpolnjeno>"},
            {1, "§USERPREFERENCE§", "", "", "", "", "<Izpolnjeno>"},
            {1001, "SELECT id FROM partner", "", "", "", "", "<naknadno>"},
            {2, "§CUSR§", "", "", "", "", "17"},
            {3, "§CDAY§", "", "", "", "", "5.3.2024"},
            {777, "§Posredna§", "", "", "", "", "Predračun"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Shown(c.kind, QString::fromUtf8(c.value), QString::fromUtf8(c.picks), QString::fromUtf8(c.list),
                        QString::fromUtf8(c.mask), QString::fromUtf8(c.format)),
                  QString::fromUtf8(c.expected))
                << c.kind << " " << c.value;
    // Only a number with a format has to be converted, so only then can the text be refused.
    // Without a format the table shows 12.5 coming back unchanged.
    EXPECT_THROW(Shown(5, QStringLiteral("abc"), {}, {}, {}, QStringLiteral("0.00")), EConvertError);
    // No lookup kind shows nothing; a lookup kind without its definition is an error.
    EXPECT_EQ(Shown(-1, QStringLiteral("1")), QString());
    EXPECT_THROW(Shown(1001, QStringLiteral("1")), Exception);
}

TEST_F(FiltersTest, ListsOfValues)
{
    // The empty item in the middle is kept, so the texts stay in step with the values by position.
    EXPECT_EQ(dm->FilterGetDisplayTextForMultiValue(nullptr, QStringLiteral("Vrsta"), 4, -1, {}, QStringLiteral("R;;P"),
                                                   QStringLiteral("R;P"), QStringLiteral("Račun;Predračun"), {}, {}),
              QStringLiteral("Račun;;Predračun"));
    EXPECT_EQ(dm->FilterGetDisplayTextForMultiValue(nullptr, QStringLiteral("Vrsta"), 4, -1, {}, QStringLiteral("P"),
                                                   QStringLiteral("R;P"), QStringLiteral("Račun;Predračun"), {}, {}),
              QStringLiteral("Predračun"));
    EXPECT_EQ(dm->FilterGetDisplayTextForMultiValue(nullptr, QStringLiteral("Vrsta"), 4, -1, {}, QString(), {}, {}, {}, {}),
              QString());
}

TEST_F(FiltersTest, Captions)
{
    // The type decides which bounds belong to the range: 1 includes both, 3 leaves out the lower,
    // 4 the upper and 5 both. An empty bound drops its words, so ";10" reads "do 10". Type 2 joins
    // a list with commas. A sentinel in the value overrides the type: "<Izpolnjeno>;x" stays uncut
    // even for type 2.
    struct Case
    {
        int type;
        const char *value, *text, *expected;
    } cases[] = {
            {1, "5;10", "5;10", "od 5 do 10"},
            {1, ";10", ";10", "do 10"},
            {1, "5", "5", "od 5"},
            {3, "5;10", "5;10", "večje od 5 do 10"},
            {4, "5;10", "5;10", "od 5 manjše od 10"},
            {5, "5;10", "5;10", "večje od 5 manjše od 10"},
            {5, ";10", ";10", "manjše od 10"},
            {6, "5;", "5;", "od 5"},
            {2, "a;b", "a;b", "a, b"},
            {0, "x", "x", "x"},
            {1, "", "", ""},
            {1, "@EMPTY@", "<Prazno>", "<Prazno>"},
            {2, "@NOTEMPTY@", "<Izpolnjeno>;x", "<Izpolnjeno>;x"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dm->TvoriFilterCaption(c.type, QString::fromUtf8(c.value), QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.expected))
                << c.type << " " << c.text;
}

} // namespace
