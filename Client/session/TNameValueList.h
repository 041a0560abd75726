#pragma once

#include <QString>
#include <QStringList>

// Ordered "name=value" lines: a lookup compares names ignoring case and takes the first match, a missing
// line reads as empty, setting an empty value removes the line. The text is the lines each followed by
// CR LF; a text is read back split at CR LF, CR or LF.
class TNameValueList
{
public:
    TNameValueList() = default;

    int Count() const { return int(lines.size()); }
    bool IsEmpty() const { return lines.isEmpty(); }
    void Clear() { lines.clear(); }

    // -1 when no line has that name.
    int IndexOfName(const QString &name) const;
    QString Value(const QString &name) const;
    void SetValue(const QString &name, const QString &value);
    // Appends without looking for an existing line.
    void Add(const QString &name, const QString &value);

    QString Name(int index) const;
    QString ValueFromIndex(int index) const;
    const QStringList &Lines() const { return lines; }

    QString Text() const;
    void SetText(const QString &text);

private:
    QStringList lines;
};
