/*
 * Checks identifiers by length, character set and check digit, and reports the first failed test
 * as an encoded localisable message. The validators follow one path: clear the message, accept an
 * empty value, test the length, then the characters, then the arithmetic, and hand the outcome to
 * Finish, which returns it or throws. That order matters, because the arithmetic reads fixed
 * positions and converts characters without testing either. Numbers with a GS1 check share
 * ValidateGs1 and differ in their Gs1Rule; the other validators trim the value first.
 */
#include "Client/helpers/kIdentifierValidators.h"

#include "Client/helpers/kTextEscapes.h"
#include "Platform/rtl/Exception.h"

namespace {

// Accepts ASCII 0 to 9 only, since Digit cannot convert the digits of other scripts. Empty text
// passes, so callers test the length separately.
bool AllDigits(QStringView s)
{
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Correct only for '0' to '9'. It makes no test itself, so the text must have been checked before.
inline int Digit(QChar c) { return c.unicode() - '0'; }

// Ends a validator: raises the message when asked to.
bool Finish(bool ok, const QString &message, bool raise)
{
    if (!ok && raise && !message.isEmpty())
        throw Exception(message);
    return ok;
}

QString Msg(int id, const char *text, const QString &param)
{
    return EncodeLocalizableMessage(id, QString::fromUtf8(text), {param});
}

// The GS1 modulus-10 check over the data digits (all but the last) with weights starting at firstWeight
// and alternating with the other of 1 and 3.
bool Gs1CheckOk(QStringView digits, int firstWeight)
{
    int sum = 0;
    int w = firstWeight;
    for (qsizetype i = 0; i + 1 < digits.size(); ++i) {
        sum += w * Digit(digits[i]);
        w = w == 1 ? 3 : 1;
    }
    // The check digit lifts the sum to the next multiple of ten. For 123456789012 with first
    // weight 1 the sum is 92, so the thirteenth digit must be 8.
    const int check = sum % 10 == 0 ? 0 : 10 - sum % 10;
    return check == Digit(digits.back());
}

// Describes one kind of GS1 number: its length, its starting weight, and the id and default text
// of each message. The starting weight depends on the length, so that the digit just before the
// check digit gets weight 3: 13 characters start with 1, while 10, 12 and 18 start with 3.
struct Gs1Rule
{
    int length;
    int firstWeight;
    int lengthId;
    const char *lengthText;
    // Separate from the caption because the name card codes pass the required length here, while
    // GTIN-13 and SSCC pass the caption.
    QString lengthParam;
    int charsId;
    const char *charsText;
    int checkId;
    const char *checkText;
    bool checkHasParam;
};

bool ValidateGs1(const Gs1Rule &r, const QString &caption, const QString &value, QString &message, bool raise)
{
    // An empty message means success at the end, so text left from an earlier call would make a
    // good value fail.
    message.clear();
    // The value is not trimmed here, so one made of blanks is not empty and fails the length test.
    if (value.isEmpty())
        return true;
    if (value.size() != r.length)
        message = EncodeLocalizableMessage(r.lengthId, QString::fromUtf8(r.lengthText), {r.lengthParam});
    else if (!AllDigits(value))
        message = Msg(r.charsId, r.charsText, caption);
    else if (!Gs1CheckOk(value, r.firstWeight))
        message = EncodeLocalizableMessage(r.checkId, QString::fromUtf8(r.checkText),
                                           r.checkHasParam ? QStringList{caption} : QStringList{});
    return Finish(message.isEmpty(), message, raise);
}

} // namespace

int Mod11CheckDigit(const QString &digits)
{
    if (digits.isEmpty())
        return -1;
    int sum = 0;
    int w = 2;
    for (qsizetype i = digits.size() - 1; i >= 0; --i)
        sum += w++ * Digit(digits[i]);
    // For "1234" the sum is 4*2 + 3*3 + 2*4 + 1*5 = 30, the remainder is 8 and the check digit 3.
    // Remainders 1 and 0 would give 10 and 11, which do not fit one digit, and both become 0.
    const int check = 11 - sum % 11;
    return check >= 10 ? 0 : check;
}

int Mod11CheckDigitCyclic(const QString &digits)
{
    // Unlike the -1 of Mod11CheckDigit, this 0 is also a possible check digit, so a caller cannot
    // recognise empty input by the result.
    if (digits.isEmpty())
        return 0;
    int sum = 0;
    int w = 2;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        sum += w * Digit(digits[i]);
        w = w == 7 ? 2 : w + 1;
    }
    const int check = 11 - sum % 11;
    return check >= 10 ? 0 : check;
}

QString LettersToDigitText(const QString &text)
{
    QString out;
    // "A" to "Z" become 10 to 35, two characters for one, so twice the length is enough for digits
    // and capital letters.
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
        else
            out += QString::number(int(c.unicode()) - 55);
    }
    return out;
}

int ModOfDigitText(const QString &digits, int modulus)
{
    if (modulus <= 0)
        return 0;
    // 64 bits, because ten times the remainder may not fit an int when the modulus is large.
    qint64 r = 0;
    for (const QChar c : digits) {
        // -1 cannot be mistaken for a remainder, which is never negative here.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        // Reducing after each digit keeps the number small however long the text is. "123" with
        // modulus 97 goes through 1 and 12 to 123 mod 97 = 26.
        r = (r * 10 + Digit(c)) % modulus;
    }
    return int(r);
}

// Expects 15 digits: the positions are read without a test, so ValidateKidNumber checks length and
// characters first.
bool CheckKidDigits(const QString &fieldCaption, const QString &value, QString &message)
{
    int s1 = 0;
    for (int i = 1; i <= 13; ++i)
        s1 += (14 - i) * Digit(value[i - 1]);
    // The second sum also covers the first check digit, the fourteenth. For 000000000000113 the
    // first sum is 1, which matches the fourteenth digit, and the second is 2*1 + 1*1 = 3, which
    // matches the fifteenth.
    int s2 = 0;
    for (int i = 1; i <= 14; ++i)
        s2 += (15 - i) * Digit(value[i - 1]);
    if (Digit(value[13]) != s1 % 10 || Digit(value[14]) != s2 % 9) {
        message = Msg(214, "Polje \"%s1%\": Taka KID številka ne obstaja.", fieldCaption);
        return false;
    }
    return true;
}

bool ValidateKidNumber(const QString &fieldCaption, const QString &value, QString &message, bool raise)
{
    message.clear();
    const QString v = value.trimmed();
    if (v.isEmpty())
        return true;
    if (v.size() != 15)
        message = Msg(212, "Polje \"%s1%\": KID številka mora biti dolga natanko 15 znakov.", fieldCaption);
    else if (!AllDigits(v))
        message = Msg(213, "Polje \"%s1%\": KID številka lahko vsebuje le številke.", fieldCaption);
    else
        CheckKidDigits(fieldCaption, v, message);
    return Finish(message.isEmpty(), message, raise);
}

bool ValidateLeiCode(const QString &fieldCaption, const QString &value, QString &message, bool raise)
{
    message.clear();
    const QString v = value.trimmed();
    if (v.isEmpty())
        return true;
    // Capital letters only; a small letter fails here and is not converted.
    bool charsOk = true;
    for (const QChar c : v)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
            charsOk = false;
    // For the last test the letters are replaced by their numbers and the whole code, check digits
    // included, is read as one decimal number that must leave 1 when divided by 97.
    if (v.size() != 20)
        message = Msg(1126, "Polje \"%s1%\": LEI številka mora biti dolga natanko 20 znakov.", fieldCaption);
    else if (!charsOk)
        message = Msg(1127, "Polje \"%s1%\": LEI številka lahko vsebuje le številke in črke.", fieldCaption);
    else if (ModOfDigitText(LettersToDigitText(v), 97) != 1)
        message = Msg(1128, "Polje \"%s1%\": Taka LEI številka ne obstaja.", fieldCaption);
    return Finish(message.isEmpty(), message, raise);
}

bool CheckRegistrationNumberDigit(const QString &fieldCaption, const QString &sevenDigits, QString &message)
{
    int d[7];
    for (int i = 0; i < 7; ++i)
        d[i] = Digit(sevenDigits[i]);
    // Remainder 1 gives 0. Remainder 0 gives 11, which no digit equals, so that variant then
    // cannot match.
    auto mod11 = [](int s) { return s % 11 == 1 ? 0 : 11 - s % 11; };
    const int a = mod11(7 * d[0] + 6 * d[1] + 5 * d[2] + 4 * d[3] + 3 * d[4] + 2 * d[5]);
    const int b = mod11(2 * d[0] + 3 * d[1] + 4 * d[2] + 5 * d[3] + 6 * d[4] + 7 * d[5]);
    int s = 0;
    for (int i = 0; i < 6; ++i) {
        int x = (i % 2 == 0) ? 2 * d[i] : d[i]; // odd positions counted from 1 are doubled
        if (x > 9)
            x = x / 10 + x % 10;
        s += x;
    }
    const int c = s % 10 == 0 ? 0 : 10 - s % 10;
    // The seventh digit may match any of three schemes: two weighted sums modulo 11, with weights
    // 7 to 2 and 2 to 7, and the doubling sum modulo 10. For 123456 they give 11, 9 and 9, so
    // 1234569 passes.
    if (d[6] == a || d[6] == b || d[6] == c)
        return true;
    message = Msg(205, "Polje \"%s1%\": Taka matična številka ne obstaja.", fieldCaption);
    return false;
}

bool ValidateRegistrationNumber7(const QString &fieldCaption, const QString &value, QString &message, bool raise)
{
    message.clear();
    const QString v = value.trimmed();
    if (v.isEmpty())
        return true;
    if (v.size() != 7)
        message = Msg(201, "Polje \"%s1%\": Matična številka mora biti dolga natanko 7 znakov.", fieldCaption);
    else if (!AllDigits(v))
        message = Msg(202, "Polje \"%s1%\": Matična številka lahko vsebuje le številke.", fieldCaption);
    else
        CheckRegistrationNumberDigit(fieldCaption, v, message);
    return Finish(message.isEmpty(), message, raise);
}

bool ValidateRegistrationNumber10(const QString &fieldCaption, const QString &value, QString &message, bool raise,
                                  bool acceptUnitPart)
{
    message.clear();
    const QString v = value.trimmed();
    if (v.isEmpty())
        return true;
    // The first seven digits go to ValidateRegistrationNumber7 with raising switched off. Its
    // failure lands in the same message, so Finish below makes the one decision to throw, and the
    // test of the last three digits runs only when the first seven are good.
    if (v.size() != 10)
        message = Msg(208, "Polje \"%s1%\": Matična številka mora biti dolga natanko 10 znakov.", fieldCaption);
    else if (!AllDigits(v))
        message = Msg(209, "Polje \"%s1%\": Matična številka lahko vsebuje le številke.", fieldCaption);
    else if (ValidateRegistrationNumber7(fieldCaption, v.left(7), message, false) && !acceptUnitPart
             && v.mid(7) != QLatin1String("000"))
        message = Msg(210, "Polje \"%s1%\": Zadnja tri mesta matične številke morajo biti natanko 000.", fieldCaption);
    return Finish(message.isEmpty(), message, raise);
}

bool ValidateUnitRegistrationNumber(const QString &fieldCaption, const QString &value, QString &message, bool raise)
{
    message.clear();
    const QString v = value.trimmed();
    if (v.isEmpty())
        return true;
    // There is no digit test over all ten characters, because the unit part may hold letters; the
    // nested call tests the first seven.
    if (v.size() != 10)
        message = Msg(208, "Polje \"%s1%\": Matična številka enote mora biti dolga natanko 10 znakov.", fieldCaption);
    else if (ValidateRegistrationNumber7(fieldCaption, v.left(7), message, false) && v.mid(7) == QLatin1String("000"))
        message = Msg(210, "Polje \"%s1%\": Zaporedna številka enote mora biti med 001 in ZZZ.", fieldCaption);
    return Finish(message.isEmpty(), message, raise);
}

bool ValidateTaxNumber(const QString &fieldCaption, const QString &value, QString &message, bool raise)
{
    message.clear();
    const QString v = value.trimmed();
    if (v.isEmpty())
        return true;
    if (v.size() != 8) {
        message = Msg(221, "Polje \"%s1%\": Davčna številka mora biti dolga natanko 8 znakov.", fieldCaption);
    } else if (!AllDigits(v)) {
        message = Msg(222, "Polje \"%s1%\": Davčna številka lahko vsebuje le številke.", fieldCaption);
    } else {
        int s = 0;
        for (int i = 0; i < 7; ++i)
            s += (8 - i) * Digit(v[i]);
        // Weights 8 to 2 run over the first seven digits: 1234567 gives 112, remainder 2 and check
        // digit 9. Remainder 0 gives 11, which matches no digit, so such a number is refused.
        const int check = s % 11 == 1 ? 0 : 11 - s % 11;
        if (check != Digit(v[7]))
            message = Msg(223, "Polje \"%s1%\": Taka davčna številka ne obstaja.", fieldCaption);
    }
    return Finish(message.isEmpty(), message, raise);
}

bool ValidatePersonalRegistrationNumber(const QString &fieldCaption, const QString &value, QString &message,
                                        bool raise)
{
    message.clear();
    const QString v = value.trimmed();
    if (v.isEmpty())
        return true;
    // The thirteenth digit is checked against the first twelve, whose weights read 7 to 2 twice
    // from the left.
    if (v.size() != 13)
        message = Msg(216, "Polje \"%s1%\": Matična številka mora biti dolga natanko 13 znakov.", fieldCaption);
    else if (!AllDigits(v))
        message = Msg(217, "Polje \"%s1%\": Matična številka lahko vsebuje le številke.", fieldCaption);
    else if (Mod11CheckDigitCyclic(v.left(12)) != Digit(v[12]))
        message = Msg(218, "Polje \"%s1%\": Matična številka ni pravilna.", fieldCaption);
    return Finish(message.isEmpty(), message, raise);
}

bool ValidateGtin13(const QString &fieldCaption, const QString &value, QString &message, bool raise)
{
    const Gs1Rule r{13, 1, 929, "GTIN-13 oznaka mora biti dolga natanko 13 znakov.", fieldCaption,
                    930, "GTIN-13 oznaka lahko vsebuje le številke.", 931, "Taka GTIN-13 oznaka ne obstaja.", true};
    return ValidateGs1(r, fieldCaption, value, message, raise);
}

bool ValidateSscc(bool strict, const QString &fieldCaption, const QString &value, QString &message, bool raise)
{
    // Cleared here as well, because the early return below does not reach ValidateGs1.
    message.clear();
    // Lengths 15 to 17 are still refused without strict: they pass this test and then fail the
    // length of 18.
    if (!strict && value.size() < 15)
        return true;
    const Gs1Rule r{18, 3, 933, "SSCC oznaka mora biti dolga natanko 18 znakov.", fieldCaption,
                    935, "SSCC oznaka lahko vsebuje le številke.", 934, "Taka SSCC oznaka ne obstaja.", true};
    return ValidateGs1(r, fieldCaption, value, message, raise);
}

bool ValidateNameCardCode10(const QString &fieldCaption, const QString &value, QString &message, bool raise)
{
    const Gs1Rule r{10, 3, 1101, "Oznaka nazivnega kartončka mora biti dolga natanko %s1% znakov.",
                    QStringLiteral("10"), 1103, "Oznaka nazivnega kartončka lahko vsebuje le številke.",
                    1102, "Taka oznaka nazivnega kartončka ne obstaja.", false};
    return ValidateGs1(r, fieldCaption, value, message, raise);
}

bool ValidateNameCardCode12(const QString &fieldCaption, const QString &value, QString &message, bool raise)
{
    // Shares its message ids with the ten-digit code. The length is passed as the parameter, so a
    // translation with %s1% serves both.
    const Gs1Rule r{12, 3, 1101, "Oznaka nazivnega kartončka mora biti dolga natanko 12 znakov.",
                    QStringLiteral("12"), 1103, "Oznaka nazivnega kartončka lahko vsebuje le številke.",
                    1102, "Taka oznaka nazivnega kartončka ne obstaja.", false};
    return ValidateGs1(r, fieldCaption, value, message, raise);
}
