/*
 * Compares text values with edit masks and lays values out as a mask shows them.
 * ValidateMaskedValue lets Walk step through the parsed mask and the value side by side, then
 * turns the kind of failure into an encoded message. FormatMaskText parses the mask the same way
 * but reports no failure: a character that does not fit leaves the blank. No state is kept between
 * calls.
 */
#include "Client/helpers/kMaskValidation.h"

#include "Client/helpers/kTextEscapes.h"
#include "Platform/ui/EditMask.h"

namespace {

enum class Error { None, Value, Length };

// The first mismatch decides the result: a value that is too long and also holds a bad character
// within the mask gives Value, not Length.
Error Walk(const QString &value, const QString &editMask)
{
    const TEditMask mask = ParseEditMask(editMask);
    qsizetype pos = 0; // value characters consumed
    qsizetype skipped = 0;
    for (const TMaskItem &item : mask.items) {
        switch (item.kind) {
        case TMaskItem::Input:
            // A required position must have a character that passes; an optional one passes when absent.
            if (pos >= value.size()) {
                if (item.required)
                    return Error::Length;
                ++pos;
                break;
            }
            if (!item.Accepts(value[pos++], mask.blank))
                return Error::Value;
            break;
        case TMaskItem::Separator:
            // A separator must be in the value whether or not the mask saves its literals; only
            // the Literal case looks at saveLiterals.
            if (pos >= value.size())
                return Error::Length;
            if (value[pos++] != item.literal)
                return Error::Value;
            break;
        case TMaskItem::Literal:
            if (!mask.saveLiterals) {
                if (item.escaped)
                    ++skipped;
                break;
            }
            if (pos >= value.size())
                return Error::Length;
            // An escaped literal must be itself; a plain one holds any character.
            if (value[pos++] != item.literal && item.escaped)
                return Error::Value;
            break;
        }
    }
    // Each escaped literal that is not saved widens the limit by one. With three inputs and one
    // such literal, four characters pass here and five give Length.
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
        // Only the statement texts hold the %s1% placeholder, so the field caption does not appear
        // in the questions.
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
    // Both ends belong to a range: 2018 and 2021 match, 2022 does not.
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

QString FormatMaskText(const QString &editMask, const QString &value)
{
    const TEditMask mask = ParseEditMask(editMask);
    if (mask.IsEmpty())
        return value;
    // Unescaped "!" items take no place in the shown text. Leaving them out here keeps
    // positions[i] and shown[i] on the same place.
    std::vector<TMaskItem> positions;
    for (const TMaskItem &item : mask.items)
        if (!(item.kind == TMaskItem::Literal && !item.escaped && item.mask == QLatin1Char('!')))
            positions.push_back(item);
    QString shown;
    for (const TMaskItem &p : positions)
        shown += p.kind == TMaskItem::Input ? mask.blank : p.literal;
    // With two digit inputs, a saved literal "-", two more digit inputs and the blank "_", the
    // value "12-3" gives "12-3_".
    qsizetype v = 0;
    for (size_t i = 0; i < positions.size() && v < value.size(); ++i) {
        const TMaskItem &p = positions[i];
        if (p.kind != TMaskItem::Input) {
            if (mask.saveLiterals)
                ++v;
            continue;
        }
        const QChar c = p.Converted(value[v++]);
        // The character is used up even when it is a space or refused, so the later ones keep
        // their places.
        if (c != QLatin1Char(' ') && p.Accepts(c, mask.blank))
            shown[qsizetype(i)] = c;
    }
    return shown;
}
