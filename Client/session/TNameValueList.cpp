/*
 * Stores pairs as plain text lines and splits them at the first "=" when they are read, so order,
 * duplicates and lines without "=" are kept. Value and SetValue both rest on the linear search of
 * IndexOfName.
 */
#include "Client/session/TNameValueList.h"

#include <QRegularExpression>

// A line without "=" is a name as a whole. "a=b=c" has the name "a" and the value "b=c".
int TNameValueList::IndexOfName(const QString &name) const
{
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QStringView lineName = eq < 0 ? QStringView(line) : QStringView(line).left(eq);
        if (lineName.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TNameValueList::Value(const QString &name) const
{
    const int i = IndexOfName(name);
    return i < 0 ? QString() : ValueFromIndex(i);
}

// Touches the first match and keeps its position. After a removal, a later duplicate of the name
// becomes the one found.
void TNameValueList::SetValue(const QString &name, const QString &value)
{
    const int i = IndexOfName(name);
    if (value.isEmpty()) {
        if (i >= 0)
            lines.removeAt(i);
        return;
    }
    const QString line = name + QLatin1Char('=') + value;
    if (i >= 0)
        lines[i] = line;
    else
        lines.append(line);
}

void TNameValueList::Add(const QString &name, const QString &value)
{
    lines.append(name + QLatin1Char('=') + value);
}

// The index must lie between 0 and Count() - 1.
QString TNameValueList::Name(int index) const
{
    const QString &line = lines.at(index);
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? line : line.left(eq);
}

QString TNameValueList::ValueFromIndex(int index) const
{
    const QString &line = lines.at(index);
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1);
}

QString TNameValueList::Text() const
{
    QString text;
    for (const QString &line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return text;
}

void TNameValueList::SetText(const QString &text)
{
    lines.clear();
    if (text.isEmpty())
        return;
    // CR LF stands first in the pattern, so that it counts as one break and not two.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    lines = text.split(breaks);
    // A text that ends in a line break has no empty last line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
}
