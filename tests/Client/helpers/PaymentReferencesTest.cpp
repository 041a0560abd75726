/*
 * Checks the validators for payment references, accounts, IBANs and bank codes against tables of
 * inputs with the expected outcome. Each validator returns whether the text is valid and reports
 * the reason through a message parameter. The reference tests compare the message text itself,
 * while the account and code tests compare its number through MessageId. Both tables start from a
 * stale message, so a validator that leaves the old text behind on success is noticed.
 */
#include "Client/helpers/kPaymentReferences.h"

#include "tests/Client/helpers/LocalizableMessageId.h"

#include <gtest/gtest.h>

TEST(PaymentReferences, SiReferences)
{
    struct Case { const char *text; bool allow99; const char *expected; }; // "" expected: valid
    // Behind SI come two digits for the model and then up to three parts, so SI00123-456 is model
    // 00 with 123 and 456. The check digits in the samples agree with weights 2, 3, 4 and so on
    // from the right: for 12343, 4*2+3*3+2*4+1*5 is 30, 30 mod 11 is 8, and 11-8 is 3. For 123456
    // the sum is 77, which leaves 0, and the check digit is 0.
    const Case cases[] = {
        {"", false, ""},
        {"SI00123", false, ""},
        {"SI00123-456", false, ""},
        {"SI99", true, ""},
        {"SI99123", true, "Sklic mora biti prazen."},
        {"SI99123", false, "Uporaba modela 99 ni več dovoljena."},
        {"SI00", false, "Številka sklica ne sme biti prazna."},
        {"SI13123", false, "Model sklica ni pravilen."},
        {"SI16123", false, "Tak model sklica ne obstaja."},
        {"SI0112-34-5-6", false, "Številka sklica ni pravilna. Vsebuje preveč črtic."},
        {"SI00123A", false, "Sklic je lahko sestavljen iz največ 20 številk in največ dveh črtic."},
        {"SI0012345678-12345678-1234", false, ""},                    // 20 digits in three parts
        {"SI0012345678-12345678-12345", false, "Sklic je lahko sestavljen iz največ 20 številk in največ dveh črtic."},
        {"SI001234567890123-1234567", false, "Dolžina posameznega sklica v polju sme biti največ 12 znakov."},
        {"SI001234567890123-12345678", false, "Dolžina posameznega sklica v polju sme biti največ 12 znakov."},
        {"SI001234567-1234567-1234567", false, "Sklic je lahko sestavljen iz največ 20 številk in največ dveh črtic."},
        {"SI00 123", false, "Sklic je lahko sestavljen iz največ 20 številk in največ dveh črtic."},
        {"SI0112345678xxxxxxxx", false, ""},
        {"SI021-12343-567892", false, ""},
        {"SI021-12343-567893", false, "Napaka v tretji številki sklica."},
        {"SI021-12344-567892", false, "Napaka v drugi številki sklica."},
        {"SI0212343-567892", false, "Pri modelu 02 so obvezni trije sklopi podatkov."},
        {"SI011234-560", false, ""},
        {"SI011234-561", false, "Številka sklica je napačna."},
        {"SI0512343", false, ""},
        {"SI055", false, "Prva številka v sklicu je napačna."}, // one digit never has a check digit
        {"SI121234560", false, ""},
        {"SI121234-560", false, "Sklic mora biti sestavljen iz enega samega polja."},
        {"SI121234567890120", false, ""},
        {"SI121234567890128", false, "Številka sklica je napačna."},
        {"SI1212345678901280", false, "Dolžina sklica v polju sme biti pri modulu 12 največ 13 znakov."},
        {"SI2112343", false, "Model 21 mora imeti natanko dva sklopa podatkov."},
        {"SI2112343-99", false, ""},
        {"SI1112343", false, "Pri modelu 11 sta obvezena najmanj dva sklopa podatkov."},
        {"SI1112343-567892", false, ""},
        {"SI1112343-567891", false, "Napaka v drugi številki sklica."},
        {"RF0012343", false, "Referenca se mora začeti z SI."},
    };
    for (const Case &c : cases) {
        // A valid text must clear the message, so it starts with something that would show up if
        // left.
        QString message = QStringLiteral("stale");
        const bool ok = ValidateSiReference(QString::fromUtf8(c.text), message, c.allow99);
        // The empty expected text doubles as the sign for valid, so the result and the message are
        // checked from one column.
        EXPECT_EQ(ok, *c.expected == 0) << c.text;
        EXPECT_EQ(message, QString::fromUtf8(c.expected)) << c.text;
    }
}

TEST(PaymentReferences, TwentyOneDigitsOnlyForModel00InTwoParts)
{
    QString m;
    // 12 and 9 digits make 21, one more than the usual limit of 20. The fourth argument is what
    // lets this through: the next call differs only there and fails. Three parts of 7 also make 21
    // and are refused even with it.
    EXPECT_TRUE(CheckPaymentReference("00", "123456789012-123456789", true, true, "SI", true, false, m)) << m.toStdString();
    EXPECT_FALSE(CheckPaymentReference("00", "123456789012-123456789", true, false, "SI", true, false, m));
    EXPECT_FALSE(CheckPaymentReference("00", "1234567-1234567-1234567", true, true, "SI", true, false, m));
}

TEST(PaymentReferences, PrefixedModelFreeAndRf)
{
    QString m;
    // The remainder by 97 must be 1 once RF18 is moved behind the digits and written as 271518,
    // with R as 27 and F as 15. 539007547034271518 leaves 1, while check digits 19 leave 2.
    EXPECT_TRUE(ValidatePrefixedReference(QStringLiteral("RF18539007547034"), m, false));
    EXPECT_FALSE(ValidatePrefixedReference(QStringLiteral("RF19539007547034"), m, false));
    EXPECT_EQ(m, QStringLiteral("Sklic ni pravilen."));
    // What follows TX is free text, so the blank in it does no harm.
    EXPECT_TRUE(ValidatePrefixedReference(QStringLiteral("TX whatever"), m, false));
    // Blanks alone count as no reference, and that is valid. Blanks around a real reference are
    // dropped, as the last prefixed case shows.
    EXPECT_TRUE(ValidatePrefixedReference(QStringLiteral("  "), m, false));
    EXPECT_FALSE(ValidatePrefixedReference(QStringLiteral("HR00123"), m, false));
    EXPECT_EQ(m, QStringLiteral("Dovoljene so predpone SI, RF ali TX"));
    EXPECT_TRUE(ValidatePrefixedReference(QStringLiteral("  SI00123 "), m, false));
    // RF letters are put in front when missing.
    EXPECT_TRUE(ValidateRfReference(QStringLiteral("18539007547034"), m));
    // The SI letters are left out here: the text starts with the model, 05, followed by 12343 and
    // its check digit 3.
    EXPECT_TRUE(ValidateModelReference(QStringLiteral("0512343"), m, false));
    EXPECT_TRUE(ValidateModelReference(QString(), m, false));
    // One text with an upper-case letter, a lower-case letter, digits and the punctuation marks
    // that are accepted. The blank and the letter č in the list below are not.
    const QString allowed = QStringLiteral("Aa09+?/:().,'-");
    EXPECT_TRUE(ValidateFreeReference(allowed, m));
    // 35 characters are the limit, and the list below starts with 36.
    EXPECT_TRUE(ValidateFreeReference(QString(35, QLatin1Char('x')), m));
    // Unlike the other validators, this one refuses an empty text.
    for (const QString &bad : {QString(36, QLatin1Char('x')), QStringLiteral("a b"), QString(), QStringLiteral("č")}) {
        EXPECT_FALSE(ValidateFreeReference(bad, m)) << bad.toStdString();
        EXPECT_TRUE(m.startsWith(QLatin1String("Sklic ni pravilen. Dovoljeni zanki so:")));
    }
}

TEST(PaymentReferences, AccountsIbanAndCodes)
{
    // The validators take different arguments, so each row wraps its call in a function that needs
    // only the message. The id is the number of the expected message, and 0 stands for valid.
    struct Case { const char *name; std::function<bool(QString &)> check; int id; };
    const QString cap = QStringLiteral("Račun");
    // The flag of the account check asks for a dash behind the fifth digit or forbids one; either
    // mismatch gives 225. 020100012345641 leaves 1 when divided by 97 and passes, while the same
    // number ending in 42 leaves 2. For the IBAN, true limits the country to SI: the DE number
    // gives 228 with true and passes with false.
    const Case cases[] = {
        {"account no dash", [&](QString &m) { return ValidateAccountNumber(cap, "020100012345641", false, m); }, 0},
        {"account no dash but required", [&](QString &m) { return ValidateAccountNumber(cap, "020100012345641", true, m); }, 225},
        {"account dash", [&](QString &m) { return ValidateAccountNumber(cap, "02010-0012345641", true, m); }, 0},
        {"account dash not allowed", [&](QString &m) { return ValidateAccountNumber(cap, "02010-0012345641", false, m); }, 225},
        {"account dash misplaced", [&](QString &m) { return ValidateAccountNumber(cap, "0201-00012345641", true, m); }, 225},
        {"account check off", [&](QString &m) { return ValidateAccountNumber(cap, "020100012345642", false, m); }, 225},
        {"account blank", [&](QString &m) { return ValidateAccountNumber(cap, "   ", false, m); }, 0},
        {"iban", [&](QString &m) { return ValidateDomesticIban(cap, "SI56191000000123438", true, m); }, 0},
        {"iban blanks", [&](QString &m) { return ValidateDomesticIban(cap, "SI56 1910 0000 0123 438", true, m); }, 0},
        {"iban check off", [&](QString &m) { return ValidateDomesticIban(cap, "SI56191000000123439", true, m); }, 227},
        {"iban length", [&](QString &m) { return ValidateDomesticIban(cap, "SI5619100000012343", true, m); }, 229},
        {"iban foreign", [&](QString &m) { return ValidateDomesticIban(cap, "DE89370400440532013000", true, m); }, 228},
        {"iban foreign allowed", [&](QString &m) { return ValidateDomesticIban(cap, "DE89370400440532013000", false, m); }, 0},
        {"iban short", [&](QString &m) { return ValidateDomesticIban(cap, "SI56", false, m); }, 227},
        {"iban lower", [&](QString &m) { return ValidateDomesticIban(cap, "si56191000000123438", false, m); }, 227},
        {"bic 11", [&](QString &m) { return ValidateBicCode(cap, "LJBASI2XXXX", m, false); }, 0},
        {"bic 8 refused", [&](QString &m) { return ValidateBicCode(cap, "LJBASI2X", m, false); }, 231},
        {"bic 8 allowed", [&](QString &m) { return ValidateBicCode(cap, "LJBASI2X", m, true); }, 0},
        {"bic O eighth", [&](QString &m) { return ValidateBicCode(cap, "LJBASI2O", m, true); }, 232},
        {"bic digit 1 seventh", [&](QString &m) { return ValidateBicCode(cap, "LJBASI1X", m, true); }, 232},
        {"bei 8", [&](QString &m) { return ValidateBeiCode(cap, "LJBASI2X", m); }, 0},
        {"bei length", [&](QString &m) { return ValidateBeiCode(cap, "LJBASI2XX", m); }, 792},
        {"bei structure", [&](QString &m) { return ValidateBeiCode(cap, "LJ3ASI2X", m); }, 794},
        {"ibei", [&](QString &m) { return ValidateIbeiCode(cap, "SIBC123454", m); }, 0},
        {"ibei vowel", [&](QString &m) { return ValidateIbeiCode(cap, "SIBA123454", m); }, 801},
        {"ibei length", [&](QString &m) { return ValidateIbeiCode(cap, "SIBC12345", m); }, 800},
        {"ibei last letter", [&](QString &m) { return ValidateIbeiCode(cap, "SIBC12345B", m); }, 801},
    };
    for (const Case &c : cases) {
        QString message = QStringLiteral("stale");
        // The result and the message number are checked apart, since a validator could refuse a
        // text for the wrong reason.
        EXPECT_EQ(c.check(message), c.id == 0) << c.name;
        EXPECT_EQ(MessageId(message), c.id) << c.name;
    }
    QString m;
    ValidateAccountNumber(cap, QStringLiteral(" 12 "), false, m);
    // The caption and the rejected value travel in the message as separate parameters. The value
    // arrives trimmed: " 12 " is passed on as 12.
    EXPECT_TRUE(m.endsWith(QStringLiteral("/LCPD/Račun/LCPD/12/LCED/"))) << m.toStdString();
    // A remainder by 97 lies between 0 and 96, so -1 can stand for a text that is not made of
    // digits.
    EXPECT_EQ(Mod97OfDigitText(QStringLiteral("12a")), -1);
    // Thirty digits do not fit into 64 bits, so the remainder has to be built up piece by piece.
    EXPECT_EQ(Mod97OfDigitText(QStringLiteral("123456789012345678901234567890")), 52);
}
