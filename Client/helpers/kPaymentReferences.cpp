/*
 * Checks payment references, account numbers and bank codes typed as text. The reference
 * validators for SI and bare models cut the text into prefix, model and number and pass them to
 * CheckPaymentReference, which tests the model, then the general form, and last the check digits
 * through ModelRule. RF references, domestic accounts and IBANs are instead turned into one long
 * digit text whose remainder by 97 must be 1. BIC, BEI and IBEI codes are tested by length and
 * character classes alone. No state is kept between calls; the result is the return value and the
 * message.
 */
#include "Client/helpers/kPaymentReferences.h"

#include "Client/helpers/kIdentifierValidators.h"
#include "Client/helpers/kTextEscapes.h"

#include <QStringList>

namespace {

// Plain ASCII ranges, unlike QChar::isDigit, which also accepts digits of other scripts; the
// arithmetic with '0' and 'A' below relies on this.
inline bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
inline bool IsUpper(QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); }

const int KnownModels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 18, 19, 21, 28, 31, 38, 40, 42, 48, 49,
                           51, 55, 58, 99};

// Returning false lets a check be written as condition || Fail(...), which sets the message only
// when the condition does not hold.
bool Fail(QString &message, const QString &text)
{
    message = text;
    return false;
}

bool Fail(QString &message, const char *text) { return Fail(message, QString::fromUtf8(text)); }

// The last digit of a part is the mod-11 check digit of the others. A part of one digit never passes.
bool PartCheckOk(const QString &part)
{
    if (part.isEmpty())
        return false;
    // Subtracting '0' needs a digit at the end; CheckPaymentReference has refused everything but
    // digits and dashes before the parts get here.
    return Mod11CheckDigit(part.left(part.size() - 1)) == part.back().unicode() - '0';
}

QString Word(const char *text) { return QString::fromUtf8(text); }

bool AtLeast(int count, int required, const QString &model, QString &message)
{
    if (count >= required)
        return true;
    if (required == 1)
        return Fail(message, Word("Pri modelu ") + model + Word(" je obvezen najmanj en sklop podatkov."));
    if (required == 2)
        return Fail(message, Word("Pri modelu ") + model + Word(" sta obvezena najmanj dva sklopa podatkov."));
    return Fail(message, Word("Pri modelu ") + model + Word(" so obvezni trije sklopi podatkov."));
}

const char *const FirstWrong = "Prva številka v sklicu je napačna.";
const char *const SecondWrong = "Napaka v drugi številki sklica.";
const char *const ThirdWrong = "Napaka v tretji številki sklica.";
const char *const SecondOrThirdWrong = "Napaka v drugi ali tretji številki sklica.";
const char *const FirstOrSecondWrong = "Napačna je prva ali druga številka sklica.";

// Applies the rule of one model to the parts between the dashes. The && chains stop at the first
// failure, so the message names the first part found wrong, and a part without a check in its case
// may hold any digits.
bool ModelRule(const QString &model, const QStringList &parts, const QString &number, QString &message)
{
    const int n = int(parts.size());
    // A missing part reads as empty: check then fails on it, while combined goes on with the other
    // part alone. With model 06 and "5-123", combined(1, 2) tests just "123".
    auto part = [&](int i) { return i < n ? parts[i] : QString(); };
    auto check = [&](int i, const char *text) { return PartCheckOk(part(i)) || Fail(message, text); };
    auto combined = [&](int a, int b, const char *text) { return PartCheckOk(part(a) + part(b)) || Fail(message, text); };
    const int m = model.toInt();
    switch (m) {
    case 0:
        return AtLeast(n, 1, model, message);
    case 1:
        // The dashes are dropped and one check digit covers the whole: "12-34" is tested as 1234,
        // with 4 as the check digit.
        return AtLeast(n, 1, model, message) && (PartCheckOk(parts.join(QString())) || Fail(message, "Številka sklica je napačna."));
    case 2:
        return AtLeast(n, 3, model, message) && check(1, SecondWrong) && check(2, ThirdWrong);
    case 3:
        return AtLeast(n, 3, model, message) && check(0, FirstWrong) && check(1, SecondWrong) && check(2, ThirdWrong);
    case 4:
        return AtLeast(n, 3, model, message) && check(0, FirstWrong) && check(2, ThirdWrong);
    case 5:
    case 55:
        return AtLeast(n, 1, model, message) && check(0, FirstWrong);
    case 6:
        return AtLeast(n, 2, model, message) && combined(1, 2, SecondOrThirdWrong);
    case 7:
        return AtLeast(n, 2, model, message) && check(1, SecondWrong);
    case 8:
        return AtLeast(n, 3, model, message) && combined(0, 1, FirstOrSecondWrong) && check(2, ThirdWrong);
    case 9:
        return AtLeast(n, 1, model, message) && combined(0, 1, FirstOrSecondWrong);
    case 10:
        return AtLeast(n, 2, model, message) && check(0, FirstWrong) && combined(1, 2, SecondOrThirdWrong);
    case 11: case 18: case 19: case 28: case 38: case 40: case 48: case 49: case 51: case 58:
        return AtLeast(n, 2, model, message) && check(0, FirstWrong) && check(1, SecondWrong);
    case 12:
        // A single part means no dash, so number.size() below counts digits only.
        if (n != 1)
            return Fail(message, "Sklic mora biti sestavljen iz enega samega polja.");
        if (number.size() > 13)
            return Fail(message, "Dolžina sklica v polju sme biti pri modulu 12 največ 13 znakov.");
        return PartCheckOk(part(0)) || Fail(message, "Številka sklica je napačna.");
    case 21:
    case 31:
        if (n != 2)
            return Fail(message, Word("Model ") + model + Word(" mora imeti natanko dva sklopa podatkov."));
        return check(0, FirstWrong);
    // CheckPaymentReference lets an empty number through for this model alone.
    case 99:
        return number.isEmpty() || Fail(message, "Sklic mora biti prazen.");
    default:
        return Fail(message, "Tak model sklica ne obstaja.");
    }
}

// Fills %s1% with the caption and %s2% with the value. The value is left out only when null, so a
// text without %s2% simply omits the argument.
QString LocMsg(int id, const char *text, const QString &caption, const QString &value = QString())
{
    QStringList params{caption};
    if (!value.isNull())
        params << value;
    return EncodeLocalizableMessage(id, QString::fromUtf8(text), params);
}

} // namespace

bool ValidateReferenceModel(const QString &model, bool emptyAllowed, QString &message, bool allow99)
{
    message.clear();
    if (model.isEmpty())
        return emptyAllowed || Fail(message, "Model sklica ne sme biti prazen.");
    // Stands before the list lookup because 99 is itself a listed model.
    if (model == QLatin1String("99") && !allow99)
        return Fail(message, "Uporaba modela 99 ni več dovoljena.");
    // Both characters must be digits before toInt is used; "1" or "+1" would otherwise convert to
    // 1 and match model 01.
    bool known = model.size() == 2 && IsDigit(model[0]) && IsDigit(model[1]);
    if (known) {
        known = false;
        const int m = model.toInt();
        for (int k : KnownModels)
            known = known || k == m;
    }
    return known || Fail(message, "Model sklica ni pravilen.");
}

// An empty text passes, so callers that need content test for it themselves.
bool IsDigitsAndDashes(const QString &text)
{
    for (const QChar c : text)
        if (!IsDigit(c) && c != QLatin1Char('-'))
            return false;
    return true;
}

// The order of the tests matters: each one relies on what the earlier ones have let through, and
// the first that fails sets the message.
bool CheckPaymentReference(const QString &model, const QString &number, bool emptyAllowed, bool allow21Digits,
                           const QString &prefix, bool requireSiPrefix, bool allow99, QString &message)
{
    message.clear();
    if (!ValidateReferenceModel(model, emptyAllowed, message, allow99))
        return false;
    // Must come before the prefix test, which would refuse a wholly empty reference for lacking
    // "SI".
    if (emptyAllowed && number.isEmpty() && model.isEmpty() && prefix.isEmpty())
        return true;
    if (requireSiPrefix && prefix != QLatin1String("SI"))
        return Fail(message, "Referenca se mora začeti z SI.");
    // A number with eight small x in a row is accepted as it is; the digit test further down would
    // refuse it.
    if (number.contains(QLatin1String("xxxxxxxx")))
        return true;
    // An empty model gets this far only with emptyAllowed set, as ValidateReferenceModel refuses
    // it otherwise. A bare "SI" is accepted here.
    if (model.isEmpty())
        return emptyAllowed || Fail(message, "Model sklica ni vpisan.");
    if (number.isEmpty() && model != QLatin1String("99"))
        return Fail(message, "Številka sklica ne sme biti prazna.");
    const char *tooLong = "Sklic je lahko sestavljen iz največ 20 številk in največ dveh črtic.";
    if (!IsDigitsAndDashes(number))
        return Fail(message, tooLong);
    // Splitting an empty text would give one empty part instead of none. Empty parts are kept, so
    // "12-" counts as two.
    const QStringList parts = number.isEmpty() ? QStringList() : number.split(QLatin1Char('-'));
    if (number.count(QLatin1Char('-')) > 2)
        return Fail(message, "Številka sklica ni pravilna. Vsebuje preveč črtic.");
    const qsizetype digits = number.size() - number.count(QLatin1Char('-'));
    // The one case of 21 digits is model 00 with exactly one dash, for example 10 digits, a dash
    // and 11 digits, and only if the caller allows it.
    if (digits > 20 && !(allow21Digits && digits == 21 && model == QLatin1String("00") && parts.size() == 2))
        return Fail(message, tooLong);
    // Model 12 has its own limit of 13 in ModelRule.
    if (model != QLatin1String("12"))
        for (const QString &p : parts)
            if (p.size() > 12)
                return Fail(message, "Dolžina posameznega sklica v polju sme biti največ 12 znakov.");
    return ModelRule(model, parts, number, message);
}

// Cuts by fixed positions: "SI05123" gives prefix SI, model 05 and number 123. An empty text is
// accepted, and so are the 21 digits of model 00.
bool ValidateSiReference(const QString &text, QString &message, bool allow99)
{
    const QString t = text.trimmed();
    return CheckPaymentReference(t.mid(2, 2), t.mid(4), true, true, t.left(2), true, allow99, message);
}

// Chooses the check by the first two characters, in capitals only. For TX nothing after the prefix
// is examined; an empty text is accepted.
bool ValidatePrefixedReference(const QString &text, QString &message, bool allow99)
{
    message.clear();
    const QString t = text.trimmed();
    const QString prefix = t.left(2);
    if (prefix == QLatin1String("SI"))
        return ValidateSiReference(t, message, allow99);
    if (prefix == QLatin1String("RF"))
        return ValidateRfReference(t, message);
    if (prefix == QLatin1String("TX"))
        return true;
    return t.isEmpty() || Fail(message, "Dovoljene so predpone SI, RF ali TX");
}

// The same check without a prefix: "05123" is model 05 and number 123. Here 21 digits are refused.
bool ValidateModelReference(const QString &text, QString &message, bool allow99)
{
    const QString t = text.trimmed();
    return CheckPaymentReference(t.left(2), t.mid(2), true, false, QString(), false, allow99, message);
}

// Unlike the prefixed forms, the text is not trimmed and must not be empty, so a space at either
// end makes it fail.
bool ValidateFreeReference(const QString &text, QString &message)
{
    message.clear();
    static const QString allowed = QStringLiteral("+?/:().,'-");
    bool ok = !text.isEmpty() && text.size() <= 35;
    for (const QChar c : text)
        ok = ok && (IsDigit(c) || IsUpper(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || allowed.contains(c));
    return ok || Fail(message, "Sklic ni pravilen. Dovoljeni zanki so: [A-Za-z0-9+?/:().,'-]{1,35}. Presledek ni dovoljen!");
}

QString RfLetterToDigits(QChar c)
{
    if (IsUpper(c))
        return QString::number(c.unicode() - 'A' + 10);
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        return QString::number(c.unicode() - 'a' + 10);
    return QString(c);
}

QString RfToDigitText(const QString &reference)
{
    // "RF45ABC" becomes "ABCRF45" and then 101112271545, with A = 10, B = 11, C = 12, R = 27 and F
    // = 15.
    const QString moved = reference.mid(4, 21) + reference.left(4);
    QString out;
    for (const QChar c : moved)
        out += RfLetterToDigits(c);
    return out;
}

bool ValidateRfReference(const QString &text, QString &message)
{
    message.clear();
    QString t = text;
    // The prefix may be left out by the caller. An empty text becomes "RF", digits 2715, whose
    // remainder 96 is refused. Spaces are not removed here; they make the remainder -1.
    if (!t.startsWith(QLatin1String("RF")))
        t.prepend(QLatin1String("RF"));
    return Mod97OfDigitText(RfToDigitText(t)) == 1 || Fail(message, "Sklic ni pravilen.");
}

// Small letters stay letters, unlike in RfLetterToDigits, and make Mod97OfDigitText return -1.
QString IbanLetterToDigits(QChar c)
{
    return IsUpper(c) ? QString::number(c.unicode() - 'A' + 10) : QString(c);
}

void AppendIbanDigits(QString &target, const QString &part)
{
    for (const QChar c : part)
        target += IbanLetterToDigits(c);
}

// The -1 can never equal a real remainder, so callers comparing with 1 refuse empty and non-digit
// text without a test of their own.
int Mod97OfDigitText(const QString &text, int modulus)
{
    if (text.isEmpty() || modulus <= 0)
        return -1;
    for (const QChar c : text)
        if (!IsDigit(c))
            return -1;
    // Nine digits at a time, the remainder written in front of the rest.
    QString rest = text;
    qint64 r = 0;
    while (!rest.isEmpty()) {
        const qsizetype take = std::min<qsizetype>(9, rest.size());
        // For 101112271545 the first nine digits leave 53, then 53545 leaves 1. A remainder of an
        // int modulus with nine digits behind it stays below about 2.15e18, which fits qint64.
        r = QString(QString::number(r) + rest.left(take)).toLongLong() % modulus;
        rest = rest.mid(take);
    }
    return int(r);
}

// Accepts 15 digits, five for the bank and ten for the rest. With withDash the dash between them
// is required; without it no dash may occur. An empty account passes.
bool ValidateAccountNumber(const QString &fieldCaption, const QString &account, bool withDash, QString &message)
{
    message.clear();
    const QString a = account.trimmed();
    if (a.isEmpty())
        return true;
    const QString bad = LocMsg(225, "Polje \"%s1%\": Številka računa \"%s2%\" ni pravilna.", fieldCaption, a);
    const qsizetype dashes = a.count(QLatin1Char('-'));
    // Index 5 is the place right after the five bank digits.
    if (withDash ? (dashes != 1 || a.indexOf(QLatin1Char('-')) != 5) : dashes != 0)
        return Fail(message, bad);
    if (!IsDigitsAndDashes(a))
        return Fail(message, bad);
    const QString bank = a.left(5);
    const QString rest = a.mid(withDash ? 6 : 5);
    if (bank.contains(QLatin1Char('-')) || rest.contains(QLatin1Char('-')) || rest.size() != 10)
        return Fail(message, bad);
    // All 15 digits are taken as one number, without the dash.
    return Mod97OfDigitText(bank + rest) == 1 || Fail(message, bad);
}

// Spaces are ignored for the checks, but the messages show the text as entered, trimmed at the
// ends. An empty IBAN passes.
bool ValidateDomesticIban(const QString &fieldCaption, const QString &iban, bool domesticOnly, QString &message)
{
    message.clear();
    QString t = iban;
    t.remove(QLatin1Char(' '));
    if (t.isEmpty())
        return true;
    const QString shown = iban.trimmed();
    const QString notIban = LocMsg(227, "Polje \"%s1%\": Številka računa \"%s2%\" ni v strukturi IBAN.", fieldCaption, shown);
    if (t.size() <= 4 || !IsUpper(t[0]) || !IsUpper(t[1]))
        return Fail(message, notIban);
    if (domesticOnly && !t.startsWith(QLatin1String("SI56")))
        return Fail(message, LocMsg(228, "Polje \"%s1%\": Dovoljene so le domače številke računov (SI56).", fieldCaption));
    // Applies to SI56 accounts even when foreign ones are allowed: 4 characters in front and 15 of
    // account.
    if (t.startsWith(QLatin1String("SI56")) && t.size() != 19)
        return Fail(message, LocMsg(229, "Polje \"%s1%\": Domača številka računa mora biti dolga natanko 19 mest.", fieldCaption));
    for (qsizetype i = 2; i < t.size(); ++i)
        if (!IsDigit(t[i]) && !IsUpper(t[i]))
            return Fail(message, notIban);
    QString digits;
    // The country letters and check digits go behind the account, so SI56 adds 281856. A 15-digit
    // account accepted by ValidateAccountNumber leaves 1; shifted by six digits it leaves 27, and
    // 281856 leaves 71, together 98, which is again 1.
    AppendIbanDigits(digits, t.mid(4));
    AppendIbanDigits(digits, t.left(2));
    AppendIbanDigits(digits, t.mid(2, 2));
    return Mod97OfDigitText(digits) == 1 || Fail(message, notIban);
}

namespace {

// The shared structure of BIC and BEI codes.
bool BicStructureOk(const QString &c)
{
    // Reads the first eight characters without a size test, so callers must check the length
    // before.
    for (int i = 0; i < 6; ++i)
        if (!IsUpper(c[i]))
            return false;
    // The seventh character may be a capital letter or 2 to 9; 0 and 1 are refused.
    if (!(IsUpper(c[6]) || (c[6] >= QLatin1Char('2') && c[6] <= QLatin1Char('9'))))
        return false;
    // The eighth may be any digit or a capital letter other than O.
    if (!(IsDigit(c[7]) || (IsUpper(c[7]) && c[7] != QLatin1Char('O'))))
        return false;
    // Does nothing for a code of eight characters; otherwise tests the last three.
    for (qsizetype i = 8; i < c.size(); ++i)
        if (!IsUpper(c[i]) && !IsDigit(c[i]))
            return false;
    return true;
}

} // namespace

// Eleven characters are always accepted as a length, eight only when the caller allows it. An
// empty code passes, so a required field needs its own test.
bool ValidateBicCode(const QString &fieldCaption, const QString &code, QString &message, bool allowEightCharacters)
{
    message.clear();
    const QString c = code.trimmed();
    if (c.isEmpty())
        return true;
    if (!(c.size() == 11 || (allowEightCharacters && c.size() == 8)))
        return Fail(message, LocMsg(231, "Polje \"%s1%\": Nepravilna dolžina BIC kode.", fieldCaption));
    return BicStructureOk(c) || Fail(message, LocMsg(232, "Polje \"%s1%\": Nepravilna BIC koda.", fieldCaption));
}

bool ValidateBeiCode(const QString &fieldCaption, const QString &code, QString &message)
{
    message.clear();
    const QString c = code.trimmed();
    if (c.isEmpty())
        return true;
    if (c.size() != 8 && c.size() != 11)
        return Fail(message, LocMsg(792, "Polje \"%s1%\": Nepravilna dolžina BEI kode.", fieldCaption));
    return BicStructureOk(c) || Fail(message, LocMsg(794, "Polje \"%s1%\": Nepravilna struktura BEI kode.", fieldCaption));
}

// Ten characters: two capital letters, seven that are digits or listed consonants, and a closing
// digit. An empty code passes.
bool ValidateIbeiCode(const QString &fieldCaption, const QString &code, QString &message)
{
    message.clear();
    const QString c = code.trimmed();
    if (c.isEmpty())
        return true;
    if (c.size() != 10)
        return Fail(message, LocMsg(800, "Polje \"%s1%\": Nepravilna dolžina IBEI kode.", fieldCaption));
    static const QString consonants = QStringLiteral("BCDFGHJKLMNPQRSTVWXZ");
    // The length test above makes the fixed indexes up to 9 valid.
    bool ok = IsUpper(c[0]) && IsUpper(c[1]) && IsDigit(c[9]);
    for (int i = 2; i < 9; ++i)
        ok = ok && (IsDigit(c[i]) || consonants.contains(c[i]));
    return ok || Fail(message, LocMsg(801, "Polje \"%s1%\": Nepravilna struktura IBEI kode.", fieldCaption));
}
