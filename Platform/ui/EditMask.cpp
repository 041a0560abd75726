/*
 * Turns a mask text into a list of per-character items and tells for each input position which
 * characters may stand there. The parser walks the mask once, carrying the current case mode and a
 * pending escape from character to character, and each item keeps the mode in force where it
 * stood. Callers convert a character before asking whether it is accepted, because under ">" a
 * lowercase letter would be refused. Separators are taken from the format settings at parse time,
 * so a later change of settings does not reach a mask already parsed.
 */
#include "Platform/ui/EditMask.h"

#include "Platform/rtl/FormatSettings.h"

#include <QStringList>

namespace {

// Letters outside A-Z and a-z fail in each mode, so "é" cannot fill an "L".
bool IsAsciiLetter(QChar c, TMaskCase mode)
{
    const bool upper = c >= QLatin1Char('A') && c <= QLatin1Char('Z');
    const bool lower = c >= QLatin1Char('a') && c <= QLatin1Char('z');
    switch (mode) {
    case TMaskCase::Upper: return upper;
    case TMaskCase::Lower: return lower;
    default: return upper || lower;
    }
}

inline bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

} // namespace

// The blank passes by name for "l" and "a", and for "C" and "c" because they take everything; the
// digit positions refuse it unless it is itself a digit, or a sign under "#".
bool TMaskItem::Accepts(QChar c, QChar blank) const
{
    switch (mask.unicode()) {
    case 'L': return IsAsciiLetter(c, caseMode);
    case 'l': return IsAsciiLetter(c, caseMode) || c == blank;
    case 'A': return IsDigit(c) || IsAsciiLetter(c, caseMode);
    case 'a': return IsDigit(c) || IsAsciiLetter(c, caseMode) || c == blank;
    case 'C': case 'c': return true;
    case '0': case '9': return IsDigit(c);
    case '#': return IsDigit(c) || c == QLatin1Char('+') || c == QLatin1Char('-');
    default: return false;
    }
}

QChar TMaskItem::Converted(QChar c) const
{
    const bool letterPos = mask == QLatin1Char('L') || mask == QLatin1Char('l') || mask == QLatin1Char('A')
        || mask == QLatin1Char('a');
    if (!letterPos)
        return c;
    if (caseMode == TMaskCase::Upper)
        return c.toUpper();
    if (caseMode == TMaskCase::Lower)
        return c.toLower();
    return c;
}

TEditMask ParseEditMask(const QString &editMask)
{
    TEditMask m;
    const QStringList fields = editMask.split(QLatin1Char(';'));
    m.maskText = fields.value(0);
    // Any flag but "0", even an empty one, keeps the literals: "0000;0; " drops them, "0000" alone
    // keeps them.
    m.saveLiterals = fields.size() < 2 || fields[1] != QLatin1String("0");
    if (fields.size() >= 3 && !fields[2].isEmpty())
        m.blank = fields[2][0];
    const TFormatSettings &fs = FormatSettings();

    TMaskCase mode = TMaskCase::None;
    bool escape = false;
    QChar previous;
    for (const QChar c : m.maskText) {
        TMaskItem item;
        item.mask = c;
        item.literal = c;
        // After "\" the character is stored as a literal whatever it is, so "\9" shows a 9 instead
        // of asking for a digit.
        if (escape) {
            escape = false;
            item.escaped = true;
            m.items.push_back(item);
            previous = c;
            continue;
        }
        switch (c.unicode()) {
        case 'L': case 'l': case 'A': case 'a': case 'C': case 'c': case '0': case '9': case '#':
            item.kind = TMaskItem::Input;
            item.required = c == QLatin1Char('L') || c == QLatin1Char('A') || c == QLatin1Char('C')
                || c == QLatin1Char('0');
            item.caseMode = mode;
            item.literal = QChar();
            m.items.push_back(item);
            break;
        case ':': case '/':
            item.kind = TMaskItem::Separator;
            item.literal = c == QLatin1Char(':') ? fs.TimeSeparator : fs.DateSeparator;
            m.items.push_back(item);
            break;
        case '\\': escape = true; break;
        // "<>" ends case conversion: "<" sets Lower, then ">" finds it as the previous character
        // and sets None. Case marks add no item.
        case '>': mode = previous == QLatin1Char('<') ? TMaskCase::None : TMaskCase::Upper; break;
        case '<': mode = TMaskCase::Lower; break;
        case '!':
            m.trimLeading = true;
            m.items.push_back(item);
            break;
        default: m.items.push_back(item); break;
        }
        previous = c;
    }
    return m;
}
