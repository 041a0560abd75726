// The value rules of a field (obligatory, mask, length, bounds by field class, kind checks), the
// obligatory state by code, leaf field and condition, and the small services of the same unit.
#include "Client/helpers/kStringCipher.h"
#include "Client/session/PFilterInfo.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/FormatSettings.h"
#include "tests/Client/session/SessionTablesFixture.h"

#include <QUuid>

namespace {

// Tests how the data module judges a field value, by filling its definition tables with a single
// rule row and asking it about one record. Spec() turns a TSpec into that row and sets the
// cursors, then Check() writes the value into the record and fetches verdict and message, so
// Spec() has to run first. The record is shared by all cases of a test and keeps what an earlier
// case wrote. The obligatory state and the root filter values are asked for directly on the same
// record. A last test needs no tables and covers message lines and GUID texts.
struct TSpec
{
    int Kind = 1;
    QString Min, Max, MinOk, MaxOk, ReadOnly, OwnObligatoryText, Mask;
    // The value-rule cases keep "0" here, so an empty value is refused there because Check() gets
    // emptyOk as false, not because of this code.
    QString Obligatory = QStringLiteral("0");
    QString ObligatoryConstr;
};

// Holds the field kinds, the view and the edited record that the tests share; the rule row is left
// to Spec(), as it differs from case to case.
class FieldConstraints : public SessionTablesTest
{
protected:
    FieldConstraints()
    {
        // The test encrypts the password value itself and the check deciphers it, so the key has
        // to be in place before a test body starts.
        env.SetEnv("DV_STRING_CIPHER_KEY", "field constraints test key");
        // A kind without a row here counts as missing; the test with kind 4242 depends on that
        // number staying out of this list.
        FillTable(dm->ksSfkCDS.get(), QStringLiteral("ksSfkId:i;Code:s;EditMask:s;TableName:s"),
                  {{Variant(1), Variant(QStringLiteral("TEXT")), Variant(QString()), Variant(QString())},
                   {Variant(79), Variant(QStringLiteral("IBAN")), Variant(QString()), Variant(QString())},
                   {Variant(81), Variant(QStringLiteral("DAVCNA")), Variant(QString()), Variant(QString())},
                   {Variant(88), Variant(QStringLiteral("IBAN_SI")), Variant(QString()), Variant(QString())},
                   {Variant(2006), Variant(QStringLiteral("PASSWORD")), Variant(QString()), Variant(QString())}});
        // View 1 is the id Spec() writes into its row, and its leaf field names a column of the
        // record. The obligatory tests steer the leaf state through that column.
        FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;TreeIsLeafField:s"),
                  {{Variant(1), Variant(QStringLiteral("IsLeaf"))}});
        record.FieldDefs()->Add(QStringLiteral("Text"), ftWideString, 40);
        record.FieldDefs()->Add(QStringLiteral("Amount"), ftFloat);
        record.FieldDefs()->Add(QStringLiteral("When"), ftDateTime);
        record.FieldDefs()->Add(QStringLiteral("IsLeaf"), ftWideString, 1);
        record.CreateDataSet();
        record.Append();
        record.Post();
        // The record stays in edit state for the whole test, because Check() and the tests assign
        // fields without calling Edit themselves.
        record.Edit();
    }

    // Without withConstr the table has no Value_ObligatoryConstrFields column at all, which is
    // different from having the column with an empty text.
    void Spec(const TSpec &s, bool withConstr = false)
    {
        QString defs = QStringLiteral("ksViewSpecId:i;ksViewId:i;FieldName:s;ksSfkId:i;Value_Min:s;Value_Max:s;Value_MinOk:s;"
                                      "Value_MaxOk:s;Value_MinErrMsg:s;Value_MaxErrMsg:s;ReadOnlyField:s;"
                                      "Value_ObligatoryErrMsg:s;EditMask:s;MultiValue:s;Value_Obligatory:s");
        // Values match the column list by position, so a new column has to be added at the same
        // place in both. The two bound error texts stay empty, which is why the cases expect the
        // general messages.
        std::vector<Variant> row{Variant(1), Variant(1), Variant(QStringLiteral("Text")), Variant(s.Kind), Variant(s.Min),
                                 Variant(s.Max), Variant(s.MinOk), Variant(s.MaxOk), Variant(QString()),
                                 Variant(QString()), Variant(s.ReadOnly), Variant(s.OwnObligatoryText), Variant(s.Mask),
                                 Variant(QString()), Variant(s.Obligatory)};
        if (withConstr) {
            defs += QStringLiteral(";Value_ObligatoryConstrFields:s");
            row.push_back(Variant(s.ObligatoryConstr));
        }
        FillTable(dm->ksViewSpecCDS.get(), defs, {row});
        // The calls under test receive no row id, so both tables are put on their single row here.
        dm->ksViewSpecCDS->First();
        dm->ksViewCDS->First();
    }

    bool Check(const char *field, const Variant &value, bool emptyOk, QString &message)
    {
        TField *f = record.FieldByName(QString::fromLatin1(field));
        // Null and unassigned values clear the field, while an empty string is assigned as a
        // value. The empty date case passes Variant() and takes the first way.
        if (VarIsNull(value) || VarIsEmpty(value))
            f->Clear();
        else
            f->SetValue(value);
        // Starts from an empty text, so what the caller compares comes from this call alone.
        message.clear();
        return dm->CheckFieldConstraints(&record, f, QStringLiteral("Polje A"), true, true, true, emptyOk, message);
    }

    TClientDataSet record;
};

// Each case loads its own rule row and compares verdict and message; three cases, recognised by
// name, compare the message less strictly.
TEST_F(FieldConstraints, EachRuleGivesItsMessage)
{
    QString ciphered;
    // Six characters against the limit of 5 in the password case: the message about length is
    // expected because the deciphered text is measured.
    EncryptText(QStringLiteral("123456"), ciphered);
    const QString day = QStringLiteral("20240315");
    struct TCase
    {
        const char *name;
        TSpec spec;
        const char *field;
        Variant value;
        bool emptyOk;
        bool passes;
        QString message;
        const char *numberFormat = nullptr;
    };
    // A TDateTime counts days, so 14.0 / 24 adds fourteen hours to midnight of 15 March 2024.
    const TDateTime afternoon(EncodeDate(2024, 3, 15).Value() + 14.0 / 24);
    TSpec obligatory;
    TSpec own;
    own.OwnObligatoryText = QStringLiteral("Vpišite naziv!");
    TSpec readOnly;
    readOnly.ReadOnly = QStringLiteral("1");
    TSpec length;
    // A mask that is just a number acts as the greatest length: "abcdefg" has 7 characters and is
    // refused at 5.
    length.Mask = QStringLiteral("5");
    TSpec dayMinOk;
    dayMinOk.Min = day;
    // "1" lets the bound itself pass. Dates are compared by day, so 14:00 on 15 March equals the
    // bound and is accepted here.
    dayMinOk.MinOk = QStringLiteral("1");
    // The same bound without MinOk refuses the whole day, although 14:00 is later than the
    // midnight the bound stands for.
    TSpec dayMin;
    dayMin.Min = day;
    TSpec amount;
    // 999.5 lies below this bound. The message writes the bound in the field's display format, as
    // 1.000,00 with "#,##0.00" and as 1000 without one.
    amount.Min = QStringLiteral("1000");
    // "a" is code point 97 and "M" is 77, so "a" exceeds the upper bound. An alphabetical
    // comparison that ignores case would let it pass.
    TSpec letters;
    letters.Min = QStringLiteral("A");
    letters.Max = QStringLiteral("M");
    letters.MaxOk = QStringLiteral("1");
    TSpec password;
    password.Kind = 2006;
    password.Mask = QStringLiteral("5");
    TSpec domestic;
    domestic.Kind = 88;
    TSpec iban;
    iban.Kind = 79;
    // Copies the bounds, so it has to come after letters is filled. "ab" breaks the three-digit
    // mask and also lies above "M", which makes two failures in one message.
    TSpec maskAndBound = letters;
    maskAndBound.Mask = QStringLiteral("000;0;_");
    TSpec badBound;
    badBound.Min = QStringLiteral("abc");
    TSpec tax;
    // The check digit of 12345678 fails: 1·8 + 2·7 + 3·6 + 4·5 + 5·4 + 6·3 + 7·2 = 112, the
    // remainder by 11 is 2, and 11 - 2 gives 9 instead of 8.
    tax.Kind = 81;
    const TCase cases[] = {
            {"blanks in an obligatory field", obligatory, "Text", Variant(QStringLiteral("   ")), false, false,
             QStringLiteral("Polje \"Polje A\" je obvezen podatek.")},
            {"the row's own obligatory text", own, "Text", Variant(QString()), false, false, QStringLiteral("Vpišite naziv!")},
            {"empty allowed", obligatory, "Text", Variant(QString()), true, true, QString()},
            {"a read-only field", readOnly, "Text", Variant(QString()), false, true, QString()},
            {"a mask that gives a length", length, "Text", Variant(QStringLiteral("abcdefg")), true, false,
             QStringLiteral("Vrednost polja \"Polje A\" je predolga.")},
            {"14:00 on the bound's day, bound allowed", dayMinOk, "When", Variant(afternoon), true, true, QString()},
            {"14:00 on the bound's day, bound excluded", dayMin, "When", Variant(afternoon), true, false,
             QStringLiteral("Vrednost polja \"Polje A\" mora biti večja od 15.3.2024.")},
            {"an empty date is not compared", dayMin, "When", Variant(), true, true, QString()},
            {"a numeric bound in the field's format", amount, "Amount", Variant(999.5), true, false,
             QStringLiteral("Vrednost polja \"Polje A\" mora biti večja od 1.000,00."), "#,##0.00"},
            {"a numeric bound without a format", amount, "Amount", Variant(999.5), true, false,
             QStringLiteral("Vrednost polja \"Polje A\" mora biti večja od 1000.")},
            {"text bounds in code-point order", letters, "Text", Variant(QStringLiteral("a")), true, false,
             QStringLiteral("Vrednost polja \"Polje A\" mora biti manjša ali enaka M.")},
            {"a password deciphered first", password, "Text", Variant(ciphered), true, false,
             QStringLiteral("Vrednost polja \"Polje A\" je predolga.")},
            {"kind 88 refuses a German IBAN", domestic, "Text", Variant(QStringLiteral("DE89370400440532013000")), true, false,
             QString()},
            {"kind 79 takes it", iban, "Text", Variant(QStringLiteral("DE89370400440532013000")), true, true, QString()},
            {"a tax number with a wrong check digit", tax, "Text", Variant(QStringLiteral("12345678")), true, false,
             QStringLiteral("Polje \"Polje A\": Taka davčna številka ne obstaja.")},
            {"mask and bound failures", maskAndBound, "Text", Variant(QStringLiteral("ab")), true, false, QString()},
            {"a bound that is no number", badBound, "Amount", Variant(5.0), true, false,
             QStringLiteral("Težave pri preverjanju pravilnosti (NUMERIC-MIN) polja \"Polje A\": ")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        Spec(c.spec);
        auto *amountField = dynamic_cast<TNumericField *>(record.FieldByName(QStringLiteral("Amount")));
        // Set anew for every case, because the field outlives the loop turn. Otherwise "#,##0.00"
        // would carry over into the next case, which expects a bound without a format.
        amountField->DisplayFormat = c.numberFormat ? QString::fromLatin1(c.numberFormat) : QString();
        QString message;
        EXPECT_EQ(Check(c.field, c.value, c.emptyOk, message), c.passes);
        // The case names act as keys here, so renaming one of these three in the table sends it to
        // the exact comparison below.
        if (QLatin1String(c.name) == QLatin1String("mask and bound failures")) {
            // One line break means two lines, one for each broken rule.
            EXPECT_EQ(message.count(QStringLiteral("\r\n")), 1) << message.toStdString();
        } else if (QLatin1String(c.name) == QLatin1String("a bound that is no number")) {
            // Only the fixed beginning is compared, as the text of the conversion error follows
            // it.
            EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
        } else if (QLatin1String(c.name) == QLatin1String("kind 88 refuses a German IBAN")) {
            EXPECT_FALSE(message.isEmpty());
        } else {
            EXPECT_EQ(message, c.message);
        }
    }
}

// The value is not empty and emptyOk is true, yet the check fails. The failure is reported as a
// message naming the step it happened in, not thrown at the caller.
TEST_F(FieldConstraints, AMissingFieldKindFailsTheValueWithItsLine)
{
    TSpec spec;
    spec.Kind = 4242;
    Spec(spec);
    QString message;
    EXPECT_FALSE(Check("Text", Variant(QStringLiteral("x")), true, message));
    EXPECT_TRUE(message.startsWith(QStringLiteral("Težave pri preverjanju pravilnosti (OBVEZNOST) polja \"Polje A\": ")))
            << message.toStdString();
}

// Runs each code through both status flags and both leaf states, four answers per code.
TEST_F(FieldConstraints, ObligatoryByCodeLeafAndStatus)
{
    // Per code: obligatory with the leaf "0", the leaf "1", ... as below.
    struct TRow
    {
        int code;
        bool noStatusLeaf0, noStatusLeaf1, statusLeaf0, statusLeaf1;
    };
    // Codes 2 and 3 follow the leaf alone: 2 is obligatory at leaf "0", 3 at leaf "1". Codes 7 and
    // 8 do the same but need the status flag as well, while 0 and 13 are not obligatory in any
    // combination.
    const TRow rows[] = {{0, false, false, false, false},  {1, true, true, true, true},    {2, true, false, true, false},
                         {3, false, true, false, true},    {4, true, true, true, true},    {5, true, true, true, true},
                         {6, false, false, true, true},    {7, false, false, true, false}, {8, false, false, false, true},
                         {9, false, false, true, true},    {10, false, false, true, true}, {11, true, true, true, true},
                         {12, false, false, true, true},   {13, false, false, false, false}};
    for (const TRow &r : rows) {
        SCOPED_TRACE(r.code);
        TSpec spec;
        spec.Obligatory = QString::number(r.code);
        Spec(spec);
        // Indexed by status first and leaf second, in the order the loops below use.
        const bool expected[2][2] = {{r.noStatusLeaf0, r.noStatusLeaf1}, {r.statusLeaf0, r.statusLeaf1}};
        for (int status = 0; status < 2; ++status)
            for (int leaf = 0; leaf < 2; ++leaf) {
                record.FieldByName(QStringLiteral("IsLeaf"))->SetAsString(QString::number(leaf));
                EXPECT_EQ(dm->ViewSpecIsObligatory(&record, status == 1), expected[status][leaf])
                        << "status " << status << " leaf " << leaf;
            }
    }
}

// With code 0 a fulfilled condition makes the field obligatory by itself; with code 1 an
// unfulfilled one lifts the obligation. Code 6 stays not obligatory without the status flag even
// when the condition holds.
TEST_F(FieldConstraints, AConditionTextDecidesOrLimitsTheObligatoryState)
{
    struct TCase
    {
        const char *code;
        const char *text;
        bool expected;
    } cases[] = {{"0", "Text", true}, {"0", "Other", false}, {"1", "Text", true}, {"1", "Other", false},
                 {"6", "Text", false}, {"0", "", false}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.text);
        TSpec spec;
        spec.Obligatory = QString::fromLatin1(c.code);
        spec.ObligatoryConstr = QStringLiteral("Text=Ja");
        Spec(spec, true);
        // The case text "Text" stands for a fulfilled condition; both other texts write "Ne",
        // which does not match "Text=Ja".
        record.FieldByName(QStringLiteral("Text"))->SetAsString(QLatin1String(c.text) == QLatin1String("Text")
                                                                        ? QStringLiteral("Ja")
                                                                        : QStringLiteral("Ne"));
        if (QLatin1String(c.text).isEmpty()) {
            // Replaces the row of Spec() by one whose condition is empty, so code 0 decides alone.
            // Refilling the table is followed by First() again, as in Spec().
            FillTable(dm->ksViewSpecCDS.get(), QStringLiteral("ksViewSpecId:i;Value_Obligatory:s;Value_ObligatoryConstrFields:s"),
                      {{Variant(1), Variant(QStringLiteral("0")), Variant(QString())}});
            dm->ksViewSpecCDS->First();
        }
        EXPECT_EQ(dm->ViewSpecIsObligatory(&record, false), c.expected);
    }
}

TEST_F(FieldConstraints, RootFilterValuesTakeTheSystemVariables)
{
    FillTable(dm->ksVariableCDS.get(), QStringLiteral("Code:s;ValidSince:d;ValidThru:d;ksSfkId:i;FValue:s;DateValue:d;ImageValue:s"),
              {{Variant(QStringLiteral("ROK")), Variant(), Variant(), Variant(2), Variant(QStringLiteral("30")), Variant(),
                Variant(QString())}});
    record.FieldByName(QStringLiteral("Text"))->SetAsString(QStringLiteral("abc"));
    QStringList values;
    // §ROK§ takes the variable's value 30 and $Text$ the record's field. The third line has no
    // equals sign and leaves no entry in the result.
    dm->EveluateRootFilterValues(nullptr, QStringLiteral("Rok=\u00A7ROK\u00A7\nIme=$Text$\nbrez enačaja"), values, &record, nullptr);
    EXPECT_EQ(values, (QStringList{QStringLiteral("Rok=30"), QStringLiteral("Ime=abc")}));
    // Each line is then a string formula: the sender's filters by name, the record's fields in brackets.
    PFilterInfo status;
    status.FieldName = QStringLiteral("StatusId");
    status.FValue = QStringLiteral("3");
    status.DisplayText = QStringLiteral("Plačan");
    // The list holds a pointer to the local filter, which therefore has to live until the call
    // below is done.
    const QList<PCustomFilterInfo *> filters{&status};
    // Emptied so that the second comparison sees the lines of the second call alone.
    values.clear();
    // {StatusId} gives the filter's value 3, not its display text. [Neznano] is no field of the
    // record and becomes an empty text, which leaves "abc in ." behind.
    dm->EveluateRootFilterValues(nullptr, QStringLiteral("Status={StatusId}\nKje=[Text] in [Neznano]."), values, &record,
                                 &filters);
    EXPECT_EQ(values, (QStringList{QStringLiteral("Status=3"), QStringLiteral("Kje=abc in .")}));
}

TEST(FieldConstraintServices, MessageLinesAndGuids)
{
    QString text;
    // The separator goes between lines: the first text gets none, and nothing follows the last.
    AppendMessageLine(QStringLiteral("a"), text);
    AppendMessageLine(QStringLiteral("b"), text);
    EXPECT_EQ(text, QStringLiteral("a\r\nb"));
    QString one, two;
    NewGuidText(one);
    NewGuidText(two);
    EXPECT_NE(one, two);
    EXPECT_TRUE(one.startsWith(QLatin1Char('{')) && one.endsWith(QLatin1Char('}')));
    // QUuid::fromString gives a null id for text it cannot parse, so this proves that the text is
    // a well-formed GUID.
    EXPECT_FALSE(QUuid::fromString(one).isNull());
}

} // namespace
