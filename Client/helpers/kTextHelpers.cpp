#include "Client/helpers/kTextHelpers.h"

#include "Client/helpers/kFloatDigits.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/FormatSettings.h"
#include "Platform/rtl/NumberFormat.h"

#include <cmath>
#include <vector>

namespace {

const QChar NoBreakSpace(0x00A0);

// Failure table of oldText for the streaming search of ReplaceAllText.
std::vector<int> FailureTable(const QString &pattern)
{
    std::vector<int> fail(size_t(pattern.size()), 0);
    int k = 0;
    for (qsizetype i = 1; i < pattern.size(); ++i) {
        while (k > 0 && pattern.at(i) != pattern.at(k))
            k = fail[size_t(k - 1)];
        if (pattern.at(i) == pattern.at(k))
            ++k;
        fail[size_t(i)] = k;
    }
    return fail;
}

// The next occurrence from a position: the vectorised search for the first character does most of the
// work, which beats a general substring search for the short words these texts replace.
qsizetype FindText(const QString &text, const QString &word, qsizetype from)
{
    const QChar first = word.front();
    const QStringView rest = QStringView(word).mid(1);
    const qsizetype last = text.size() - word.size();
    while (from <= last) {
        const qsizetype at = text.indexOf(first, from);
        if (at < 0 || at > last)
            return -1;
        if (QStringView(text).mid(at + 1, rest.size()) == rest)
            return at;
        from = at + 1;
    }
    return -1;
}

} // namespace

QString JoinStrings(const QStringList &list, const QString &separator, bool namesOnly)
{
    bool names = false;
    if (namesOnly) {
        for (const QString &s : list) {
            if (s.contains(QLatin1Char('='))) {
                names = true;
                break;
            }
        }
    }
    QString r;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            r += separator;
        if (names) {
            const qsizetype eq = list.at(i).indexOf(QLatin1Char('='));
            if (eq > 0)
                r += list.at(i).left(eq);
        } else {
            r += list.at(i);
        }
    }
    return r;
}

void SplitText(QStringList &list, const QString &text, const QString &separator)
{
    list.clear();
    if (text.isEmpty())
        return;
    if (separator.isEmpty()) {
        list.append(text);
        return;
    }
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(separator, from);
        if (at < 0)
            break;
        list.append(text.mid(from, at - from));
        from = at + separator.size();
    }
    list.append(text.mid(from));
}

void SplitQuotedText(QStringList &list, const QString &text, QChar separator)
{
    list.clear();
    if (text.isEmpty())
        return;
    bool quoted = false;
    QString item;
    for (const QChar c : text) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (c == separator && !quoted) {
            list.append(item);
            item.clear();
        } else {
            item += c;
        }
    }
    list.append(item);
}

QString ReplaceAllText(const QString &text, const QString &oldText, const QString &newText)
{
    if (oldText == newText || oldText.isEmpty() || FindText(text, oldText, 0) < 0)
        return text;
    // Replacing forever would never end: replace what the text holds, once.
    if (newText.contains(oldText))
        return ReplaceAllTextOnce(text, oldText, newText);
    // A new occurrence would have to overlap an inserted text; when that shares no character with oldText
    // there is none, and one pass gives the same result.
    bool shared = newText.isEmpty();
    for (const QChar c : newText)
        shared = shared || oldText.contains(c);
    if (!shared)
        return ReplaceAllTextOnce(text, oldText, newText);

    // Replacing the leftmost occurrence and searching again from the start is the same as streaming the
    // text into the result and, whenever the result ends with oldText, taking it off and streaming newText
    // in front of the rest. While nothing is pending and no part of oldText is open at the end of the
    // result, the next occurrence lies wholly in the rest of the text and is found by a plain search.
    const std::vector<int> fail = FailureTable(oldText);
    const int m = int(oldText.size());
    auto step = [&](int k, QChar c) {
        while (k > 0 && c != oldText.at(k))
            k = fail[size_t(k - 1)];
        return c == oldText.at(k) ? k + 1 : k;
    };
    // The result never holds oldText, so its open match depends on its last m - 1 characters only.
    auto tailState = [&](const QString &out) {
        int k = 0;
        for (qsizetype i = qMax<qsizetype>(0, out.size() - (m - 1)); i < out.size(); ++i)
            k = step(k, out.at(i));
        return k;
    };

    // A shorter new text always ends; otherwise odd pairs ("ab" by "bba") can grow without end, so the
    // work is capped far above what any real cascade needs.
    const bool shrinks = newText.size() < oldText.size();
    const qint64 budget = (qint64(text.size()) + newText.size()) * 64 + 1000000;
    qint64 replacements = 0;

    QString out;
    out.reserve(text.size());
    std::vector<QChar> pending; // reversed: the next character is at the back
    qsizetype pos = 0;
    int k = 0;
    auto replaced = [&]() {
        if (!shrinks && (++replacements > budget || qint64(out.size()) + qint64(pending.size()) > budget))
            throw Exception(QStringLiteral("Replacing \"%1\" by \"%2\" does not end.").arg(oldText, newText));
        for (qsizetype i = newText.size() - 1; i >= 0; --i)
            pending.push_back(newText.at(i));
        k = tailState(out);
    };
    for (;;) {
        if (pending.empty() && k == 0) {
            const qsizetype at = FindText(text, oldText, pos);
            if (at < 0) {
                out += QStringView(text).mid(pos);
                break;
            }
            out += QStringView(text).mid(pos, at - pos);
            pos = at + m;
            replaced();
            continue;
        }
        QChar c;
        if (!pending.empty()) {
            c = pending.back();
            pending.pop_back();
        } else if (pos < text.size()) {
            c = text.at(pos++);
        } else {
            break;
        }
        k = step(k, c);
        out += c;
        if (k == m) {
            out.chop(m);
            replaced();
        }
    }
    return out;
}

QString ReplaceAllTextOnce(const QString &text, const QString &oldText, const QString &newText)
{
    if (oldText == newText || oldText.isEmpty())
        return text;
    qsizetype at = FindText(text, oldText, 0);
    if (at < 0)
        return text;
    QString r;
    r.reserve(text.size() + qMax<qsizetype>(newText.size() - oldText.size(), 0) * 16);
    qsizetype from = 0;
    while (at >= 0) {
        r += QStringView(text).mid(from, at - from);
        r += newText;
        from = at + oldText.size();
        at = FindText(text, oldText, from);
    }
    r += QStringView(text).mid(from);
    return r;
}

QString IntToZeroPadded(int width, qint64 value)
{
    return PadLeftWithZeros(QString::number(value), width);
}

QString PadLeftWithZeros(const QString &text, int length)
{
    if (length <= 0)
        return QString();
    if (text.size() >= length)
        return text.right(length);
    return QString(length - text.size(), QLatin1Char('0')) + text;
}

QString TrimText(const QString &text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && text.at(e - 1).unicode() <= 0x20)
        --e;
    return text.mid(b, e - b);
}

QString PadLeftTo(const QString &text, int width, QChar pad)
{
    QString r = TrimText(TrimText(text).left(qMax(width, 0)));
    if (r.size() < width)
        r.prepend(QString(width - r.size(), pad));
    return r;
}

QString PadRightTo(const QString &text, int width, QChar pad)
{
    QString r = TrimText(TrimText(text).left(qMax(width, 0)));
    if (r.size() < width)
        r.append(QString(width - r.size(), pad));
    return r;
}

QString PadCenterTo(const QString &text, int width, QChar pad)
{
    QString r = TrimText(TrimText(text).left(qMax(width, 0)));
    const qsizetype missing = width - r.size();
    if (missing <= 0)
        return r;
    // The end gets the odd one.
    const qsizetype atEnd = (missing + 1) / 2;
    return QString(missing - atEnd, pad) + r + QString(atEnd, pad);
}

QString TrimLeadingBlanks(const QString &text)
{
    qsizetype b = 0;
    while (b < text.size() && text.at(b) == QLatin1Char(' '))
        ++b;
    return text.mid(b);
}

bool IsIdentChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
}

QString FloatToDotText(double value)
{
    // The settings' own formatter with "." as the separator stands for replacing the separator after.
    TFormatSettings fs = FormatSettings();
    fs.DecimalSeparator = QLatin1Char('.');
    QString r = FloatToStr(value, fs);
    if (r.contains(QLatin1Char('E')))
        r = FormatFloat(QStringLiteral("#0.###############"), value, fs);
    // The pattern formatter itself turns to an exponent from 1E18 on, which no reader of these texts
    // expects: write those digits out.
    if (r.contains(QLatin1Char('E')) && std::isfinite(value))
        r = DecimalDigitsToFixed(FloatToDecimalDigits(value, 15), QLatin1Char('.'));
    if (!r.isEmpty() && !r.contains(QLatin1Char('.')))
        r += QStringLiteral(".00");
    return r;
}

QString SortMarkerCaption(const QString &caption, bool marker, int level)
{
    const QString m(qMax(level + 1, 0), marker ? QLatin1Char('<') : QLatin1Char('>'));
    return CaptionBeforeMarker(caption) + NoBreakSpace + QLatin1Char(' ') + m;
}

QString SortOrderCaption(const QString &caption, bool marker, int index)
{
    return CaptionBeforeMarker(caption) + NoBreakSpace + (marker ? QStringLiteral(" «") : QStringLiteral(" »"))
           + QString::number(index + 1);
}

QString CaptionBeforeMarker(const QString &caption)
{
    const qsizetype at = caption.indexOf(NoBreakSpace);
    return at < 0 ? caption : caption.left(at);
}

QString IncrementAlphanumericCode(const QString &code, int length, QChar first, QChar last)
{
    if (code.isEmpty())
        return QString(qMax(length, 0), first);
    QString r = code;
    for (qsizetype i = r.size() - 1; i >= 0; --i) {
        const char16_t c = r.at(i).unicode();
        char16_t next;
        if (c < u'9')
            next = char16_t(c + 1);
        else if (c <= 0x40)
            next = u'A';
        else if (c < u'Z')
            next = char16_t(c + 1);
        else if (c <= 0x60)
            next = u'a';
        else if (c < u'z')
            next = char16_t(c + 1);
        else
            next = first.unicode();
        if (next > last.unicode())
            next = first.unicode();
        r[i] = QChar(next);
        if (next != first.unicode())
            return r;
    }
    return QString();
}

QString TableNameOfKeyField(const QString &fieldName, bool withHistory)
{
    QString name = fieldName;
    if (name.endsWith(QLatin1String("_VIS"), Qt::CaseInsensitive))
        name.chop(4);
    if (!name.endsWith(QLatin1String("ID"), Qt::CaseInsensitive))
        return QString();
    const qsizetype us = name.lastIndexOf(QLatin1Char('_'));
    if (us >= 0)
        name = name.mid(us + 1);
    name.chop(2);
    if (!name.isEmpty() && withHistory)
        name += QStringLiteral("_History");
    return name;
}
