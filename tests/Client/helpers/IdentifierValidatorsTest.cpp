/*
 * Runs the identifier validators and their check-digit helpers on literal values. The validators
 * are brought to one call signature, so a single table can pair each with a text and the id of the
 * message it must give, 0 standing for none. One loop runs that table with raising turned off; the
 * other tests look at the message text, the raised exception and the arithmetic.
 */
#include "Client/helpers/kIdentifierValidators.h"
#include "Platform/rtl/Exception.h"

#include "tests/Client/helpers/LocalizableMessageId.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Validator = std::function<bool(const QString &caption, const QString &value, QString &message, bool raise)>;

// The name is printed with a failure, because the loop goes on after a bad row.
struct Case
{
    const char *name;
    Validator validate;
    const char *value;
    int expectedId; // 0: valid
};

const Validator Kid = ValidateKidNumber;
const Validator Lei = ValidateLeiCode;
const Validator Reg7 = ValidateRegistrationNumber7;
// The last argument decides whether a unit part other than 000 is accepted. Fixing it in a lambda
// leaves the four arguments that Validator takes.
const Validator Reg10 = [](const QString &c, const QString &v, QString &m, bool r) {
    return ValidateRegistrationNumber10(c, v, m, r, false);
};
const Validator Reg10Unit = [](const QString &c, const QString &v, QString &m, bool r) {
    return ValidateRegistrationNumber10(c, v, m, r, true);
};
const Validator Unit = ValidateUnitRegistrationNumber;
const Validator Tax = ValidateTaxNumber;
const Validator Emso = ValidatePersonalRegistrationNumber;
const Validator Gtin = ValidateGtin13;
// The first argument asks for strict length. Without it 12345 passes, yet 15 digits still give
// 933, so lax does not excuse every length.
const Validator SsccStrict = [](const QString &c, const QString &v, QString &m, bool r) { return ValidateSscc(true, c, v, m, r); };
const Validator SsccLax = [](const QString &c, const QString &v, QString &m, bool r) { return ValidateSscc(false, c, v, m, r); };
const Validator Card10 = ValidateNameCardCode10;
const Validator Card12 = ValidateNameCardCode12;

} // namespace

TEST(IdentifierValidators, Table)
{
    // The check digits can be worked by hand. Tax 12345679: weights 8 down to 2 sum to 112, 112
    // mod 11 is 2, and 11 - 2 gives the last digit 9. Gtin 4006381333931: weights 1 and 3 in turn
    // sum to 89, and 1 completes 90. Id 210 works in both directions: Reg10 gives it for a unit
    // part other than 000, Unit for 000 itself.
    const Case cases[] = {
        {"kid ok", Kid, "123456789012356", 0},
        {"kid blanks", Kid, "   ", 0},
        {"kid trimmed", Kid, " 123456789012356 ", 0},
        {"kid 14th digit off", Kid, "123456789012366", 214},
        {"kid 15th digit off", Kid, "123456789012357", 214},
        {"kid letter", Kid, "12345678901235A", 213},
        {"kid short", Kid, "12345678901235", 212},
        {"lei ok", Lei, "5493001KJTIIGC8Y1R12", 0},
        {"lei ok 2", Lei, "529900T8BM49AURSDO55", 0},
        {"lei lower case", Lei, "5493001kjtiigc8y1r12", 1127},
        {"lei check off", Lei, "5493001KJTIIGC8Y1R13", 1128},
        {"lei short", Lei, "5493001KJTIIGC8Y1R1", 1126},
        {"reg7 rules B and C", Reg7, "1234569", 0},
        {"reg7 rule A", Reg7, "5014018", 0},
        {"reg7 off", Reg7, "1234567", 205},
        {"reg7 letter", Reg7, "123456A", 202},
        {"reg7 long", Reg7, "12345690", 201},
        {"reg10 ok", Reg10, "1234569000", 0},
        {"reg10 unit part", Reg10, "1234569001", 210},
        {"reg10 unit allowed", Reg10Unit, "1234569001", 0},
        {"reg10 seven off", Reg10, "1234567000", 205},
        {"reg10 letter", Reg10, "123456900A", 209},
        {"reg10 short", Reg10, "123456900", 208},
        {"unit ok", Unit, "1234569ZZZ", 0},
        {"unit 001", Unit, "1234569001", 0},
        {"unit 000", Unit, "1234569000", 210},
        {"unit seven off", Unit, "1234567001", 205},
        {"unit short", Unit, "1234569ZZ", 208},
        {"tax ok", Tax, "12345679", 0},
        {"tax blanks", Tax, "  ", 0},
        {"tax off", Tax, "12345678", 223},
        {"tax letter", Tax, "1234567A", 222},
        {"tax short", Tax, "1234567", 221},
        {"emso ok", Emso, "0101006500006", 0},
        {"emso off", Emso, "0101006500007", 218},
        {"emso letter", Emso, "010100650000X", 217},
        {"emso short", Emso, "010100650000", 216},
        {"gtin ok", Gtin, "4006381333931", 0},
        {"gtin empty", Gtin, "", 0},
        {"gtin not trimmed", Gtin, " 123", 929},
        {"gtin off", Gtin, "4006381333932", 931},
        {"gtin letter", Gtin, "400638133393A", 930},
        {"sscc ok", SsccStrict, "106141411234567897", 0},
        {"sscc off", SsccStrict, "106141411234567898", 934},
        {"sscc strict short", SsccStrict, "12345", 933},
        {"sscc lax short", SsccLax, "12345", 0},
        {"sscc lax 15 checked", SsccLax, "123456789012345", 933},
        {"sscc letter", SsccStrict, "10614141123456789X", 935},
        {"card10 ok", Card10, "1234567895", 0},
        {"card10 off", Card10, "1234567896", 1102},
        {"card10 length", Card10, "123456789", 1101},
        {"card12 ok", Card12, "123456789012", 0},
        {"card12 off", Card12, "123456789013", 1102},
        {"card12 letter", Card12, "12345678901A", 1103},
    };
    for (const Case &c : cases) {
        // Filled beforehand, because a valid value must also clear what an earlier call left in
        // the message.
        QString message = QStringLiteral("stale");
        const bool ok = c.validate(QStringLiteral("Polje X"), QString::fromUtf8(c.value), message, false);
        EXPECT_EQ(ok, c.expectedId == 0) << c.name;
        EXPECT_EQ(MessageId(message), c.expectedId) << c.name << ": " << message.toStdString();
        if (c.expectedId == 0) {
            EXPECT_TRUE(message.isEmpty()) << c.name;
        }
    }
}

TEST(IdentifierValidators, MessagesNameTheFieldAndRaise)
{
    QString message;
    EXPECT_FALSE(ValidateTaxNumber(QStringLiteral("Davčna"), QStringLiteral("1234567"), message, false));
    // The id follows /LCSD/, the template /LCCD/ and the arguments /LCPD/. The caption travels as
    // an argument, so %s1% is still unreplaced here.
    EXPECT_EQ(message, QStringLiteral("/LCSD/221/LCCD/Polje \"%s1%\": Davčna številka mora biti dolga natanko 8 znakov."
                                      "/LCPD/Davčna/LCED/"));
    try {
        ValidateKidNumber(QStringLiteral("KID"), QStringLiteral("12345678901235A"), message, true);
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(MessageId(e.Message()), 213);
    }
    EXPECT_NO_THROW(ValidateKidNumber(QStringLiteral("KID"), QStringLiteral("123456789012356"), message, true));
    ValidateNameCardCode10(QString(), QStringLiteral("1"), message, false);
    EXPECT_TRUE(message.endsWith(QLatin1String("/LCPD/10/LCED/")));
    ValidateNameCardCode10(QString(), QStringLiteral("1234567896"), message, false);
    EXPECT_TRUE(message.endsWith(QLatin1String("ne obstaja./LCED/"))); // no argument
}

TEST(IdentifierValidators, CheckDigitFunctions)
{
    // Empty input gives -1, which cannot be mistaken for a digit; the cyclic variant below gives 0
    // instead.
    EXPECT_EQ(Mod11CheckDigit(QString()), -1);
    // Weights grow from 2 at the right: 4*2 + 3*3 + 2*4 + 1*5 = 30, 30 mod 11 = 8, 11 - 8 = 3.
    EXPECT_EQ(Mod11CheckDigit(QStringLiteral("1234")), 3);
    EXPECT_EQ(Mod11CheckDigit(QStringLiteral("11")), 6);
    // 5*2 + 1*3 = 13, 13 mod 11 = 2 -> 9; a sum that is a multiple of 11 gives 0.
    EXPECT_EQ(Mod11CheckDigit(QStringLiteral("15")), 9);
    EXPECT_EQ(Mod11CheckDigit(QStringLiteral("0")), 0);
    EXPECT_EQ(Mod11CheckDigit(QStringLiteral("4")), 3);
    EXPECT_EQ(Mod11CheckDigit(QStringLiteral("6")), 0); // 12 mod 11 is 1: 10, written 0
    EXPECT_EQ(Mod11CheckDigitCyclic(QString()), 0);
    // Weights 2 to 7 repeat from the right: 6 + 4 + 42 + 30 = 82, 82 mod 11 = 5, 11 - 5 = 6.
    // Weights that kept growing would give 5.
    EXPECT_EQ(Mod11CheckDigitCyclic(QStringLiteral("010100650000")), 6);
    EXPECT_EQ(LettersToDigitText(QStringLiteral("A9Z")), QStringLiteral("10935"));
    // Thirty digits do not fit a 64-bit integer, so a plain conversion before the division would
    // overflow.
    EXPECT_EQ(ModOfDigitText(QStringLiteral("123456789012345678901234567890"), 97), 52);
}
