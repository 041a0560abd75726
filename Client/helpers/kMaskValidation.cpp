#include "Client/helpers/kMaskValidation.h"

#include "Client/helpers/kTextEscapes.h"
#include "Platform/rtl/FormatSettings.h"

#include <QStringList>

namespace {

enum class CaseMode { None, Upper, Lower };
enum class Error { None, Value, Length };

bool IsAsciiLetter(QChar c, CaseMode mode)
{
    const bool upper = c >= QLatin1Char('A') && c <= QLatin1Char('Z');
    const bool lower = c >= QLatin1Char('a') && c <= QLatin1Char('z');
    switch (mode) {
    case CaseMode::Upper: return upper;
    case CaseMode::Lower: return lower;
    default: return upper || lower;
    }
}

inline bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

Error Walk(const QString &value, const QString &editMask)
{
    const QStringList fields = editMask.split(QLatin1Char(';'));
    const QString mask = fields.value(0);
    const bool saveLiterals = fields.size() < 2 || fields[1] != QLatin1String("0");
    const QChar blank = fields.size() >= 3 && !fields[2].isEmpty() ? fields[2][0] : QLatin1Char('_');
    const TFormatSettings &fs = FormatSettings();

    qsizetype pos = 0; // value characters consumed
    qsizetype skipped = 0;
    CaseMode mode = CaseMode::None;
    bool escape = false;
    QChar previous;
    auto at = [&](qsizetype i) { return value[i]; };

    for (const QChar m : mask) {
        if (escape) {
            escape = false;
            if (saveLiterals) {
                if (pos >= value.size())
                    return Error::Length;
                if (at(pos++) != m)
                    return Error::Value;
            } else {
                ++skipped;
            }
            previous = m;
            continue;
        }
        // A required position must have a character that passes; an optional one passes when absent.
        auto required = [&](auto accepts) {
            if (pos >= value.size())
                return Error::Length;
            return accepts(at(pos++)) ? Error::None : Error::Value;
        };
        auto optional = [&](auto accepts) {
            if (pos >= value.size()) {
                ++pos;
                return Error::None;
            }
            return accepts(at(pos++)) ? Error::None : Error::Value;
        };
        Error e = Error::None;
        switch (m.unicode()) {
        case 'L': e = required([&](QChar c) { return IsAsciiLetter(c, mode); }); break;
        case 'l': e = optional([&](QChar c) { return IsAsciiLetter(c, mode) || c == blank; }); break;
        case 'A': e = required([&](QChar c) { return IsDigit(c) || IsAsciiLetter(c, mode); }); break;
        case 'a': e = optional([&](QChar c) { return IsDigit(c) || IsAsciiLetter(c, mode) || c == blank; }); break;
        case 'C': e = required([](QChar) { return true; }); break;
        case 'c': e = optional([](QChar) { return true; }); break;
        case '0': e = required([](QChar c) { return IsDigit(c); }); break;
        case '9': e = optional([](QChar c) { return IsDigit(c); }); break;
        case '#': e = optional([](QChar c) { return IsDigit(c) || c == QLatin1Char('+') || c == QLatin1Char('-'); }); break;
        case ':': e = required([&](QChar c) { return c == fs.TimeSeparator; }); break;
        case '/': e = required([&](QChar c) { return c == fs.DateSeparator; }); break;
        case '\\': escape = true; break;
        case '>': mode = previous == QLatin1Char('<') ? CaseMode::None : CaseMode::Upper; break;
        case '<': mode = CaseMode::Lower; break;
        default:
            // A plain literal holds a value character (any) when literals are saved.
            if (saveLiterals) {
                if (pos >= value.size())
                    return Error::Length;
                ++pos;
            }
            break;
        }
        if (e != Error::None)
            return e;
        previous = m;
    }
    if (value.size() > pos + skipped)
        return Error::Length;
    return Error::None;
}

} // namespace

bool ValidateMaskedValue(const QString &value, const QString &editMask, const QString &fieldCaption,
                         QString &message, bool askToCorrect)
{
    message.clear();
    if (editMask.isEmpty() || value == QLatin1String("<!>"))
        return true;
    const Error e = Walk(value, editMask);
    if (e == Error::None)
        return true;
    int id;
    const char *text;
    if (e == Error::Length) {
        id = askToCorrect ? 798 : 796;
        text = askToCorrect ? "Dolžina polja ni pravilna. Želite popraviti vnešeno vrednost?"
                            : "Nepravilna dolžina polja \"%s1%\".";
    } else {
        id = askToCorrect ? 797 : 793;
        text = askToCorrect ? "Vrednost polja ni pravilna. Želite popraviti vnešeno vrednost?"
                            : "Vrednost polja \"%s1%\" ni pravilna.";
    }
    message = EncodeLocalizableMessage(id, QString::fromUtf8(text), {fieldCaption});
    return false;
}

bool IsNonTextFieldKind(int k)
{
    static const int single[] = {3, 24, 30, 31, 45, 48, 86, 88, 115, 2031, 2040, 2041, 2045, 2046, 2063, 2064,
                                 2075, 2095, 2098, 2099, 2104};
    static const std::pair<int, int> ranges[] = {{78, 81}, {90, 92}, {2018, 2021}, {2026, 2028}, {2107, 2109},
                                                 {90001, 90004}};
    for (int s : single)
        if (k == s)
            return true;
    for (const auto &[lo, hi] : ranges)
        if (k >= lo && k <= hi)
            return true;
    return false;
}
