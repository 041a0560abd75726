#pragma once

#include <QString>
#include <QStringList>

// The text of a "dv:" link that reopens a place in the program: "dv:" + path, then "?" and the
// name=value pairs joined by "&". Pairs without a value (or, with the switches, with an empty or "-1"
// value) are written as the rules say. Characters that would end a name or a value early ("%", "&", "=",
// "?", "#" and line breaks) are written as %XX so that the link reads back with the same pairs;
// DecodeAppLinkText undoes exactly those escapes.
QString BuildAppLink(const QString &path, const QStringList &names, const QStringList &values, bool skipEmpty,
                     bool skipMinusOne);

QString EncodeAppLinkText(const QString &text);
QString DecodeAppLinkText(const QString &text);
