/*
 * Builds a link's text from a path and lists of names and values, escaping names and values but
 * leaving the path as given. Encoding and decoding share the Escapes table, so a character added
 * there is both written and read back. Each goes over the text once, which keeps an escaped
 * percent sign from being escaped or decoded twice.
 */
#include "Client/helpers/kAppLink.h"

namespace {

// The escapes a link may carry, and nothing else: other "%" sequences of older links stay as written.
struct Escape
{
    QChar ch;
    const char *code;
};
const Escape Escapes[] = {
    {QLatin1Char('%'), "%25"}, {QLatin1Char('&'), "%26"}, {QLatin1Char('='), "%3D"}, {QLatin1Char('?'), "%3F"},
    {QLatin1Char('#'), "%23"}, {QLatin1Char('\r'), "%0D"}, {QLatin1Char('\n'), "%0A"},
};

} // namespace

QString EncodeAppLinkText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char *code = nullptr;
        for (const Escape &e : Escapes)
            if (e.ch == c)
                code = e.code;
        if (code)
            out += QLatin1String(code);
        else
            out += c;
    }
    return out;
}

QString DecodeAppLinkText(const QString &text)
{
    if (!text.contains(QLatin1Char('%')))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        bool replaced = false;
        // Needs two characters after the percent sign; a cut-off "%2" at the end is copied as it
        // stands.
        if (text[i] == QLatin1Char('%') && i + 2 < text.size()) {
            const QStringView code = QStringView(text).mid(i, 3);
            for (const Escape &e : Escapes) {
                if (code.compare(QLatin1String(e.code), Qt::CaseInsensitive) == 0) {
                    out += e.ch;
                    // Steps over the two digits, so "%2526" gives "%26" and not "&".
                    i += 2;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += text[i];
    }
    return out;
}

QString BuildAppLink(const QString &path, const QStringList &names, const QStringList &values, bool skipEmpty,
                     bool skipMinusOne)
{
    QString link = QStringLiteral("dv:") + path;
    bool first = true;
    for (qsizetype i = 0; i < names.size(); ++i) {
        // values may be shorter than names: names a, b with the single value 1 end in "?a=1&b".
        // Either switch drops such a name.
        const bool hasValue = i < values.size();
        if (skipEmpty && (!hasValue || values[i].isEmpty()))
            continue;
        if (skipMinusOne && (!hasValue || values[i] == QLatin1String("-1")))
            continue;
        link += first ? QLatin1Char('?') : QLatin1Char('&');
        first = false;
        link += EncodeAppLinkText(names[i]);
        if (hasValue) {
            link += QLatin1Char('=');
            link += EncodeAppLinkText(values[i]);
        }
    }
    return link;
}
