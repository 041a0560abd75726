/*
 * Pads both parts of a version to three digits, so that plain text comparison orders versions as
 * numbers would, and checks a module's listed version against a required one that must already be
 * in that form.
 */
#include "Client/session/kModuleVersions.h"

#include "Client/session/TNameValueList.h"
#include "Platform/rtl/Exception.h"

namespace {

bool PlainNumber(const QString &text, int &value)
{
    if (text.isEmpty())
        return false;
    // Digits are tested first because toInt would also accept a sign or spaces; toInt then still
    // rejects a number too large for an int.
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

// 7 gives "007" and 1234 gives "234".
QString LastThreeDigits(int value) { return QStringLiteral("%1").arg(value % 1000, 3, 10, QLatin1Char('0')); }

} // namespace

QString NormalizeModuleVersion(const QString &version)
{
    if (version.isEmpty())
        return QString();
    const qsizetype dot = version.indexOf(QLatin1Char('.'));
    int major = 0, minor = 0;
    // "1.2.3" fails too, since "2.3" after the first point is not all digits.
    if (dot < 0 || !PlainNumber(version.left(dot), major) || !PlainNumber(version.mid(dot + 1), minor))
        throw Exception(QStringLiteral("Version \"%1\" is not in the right format. The form is X.Y, where X, Y are "
                                       "plain numbers.")
                                .arg(version));
    return LastThreeDigits(major) + QLatin1Char('.') + LastThreeDigits(minor);
}

bool CheckModuleStructure(const TNameValueList &versions, int moduleId, const QString &required)
{
    if (moduleId == -1)
        return true;
    const int line = versions.IndexOfName(QString::number(moduleId));
    if (line < 0)
        return false;
    if (required.isEmpty())
        return true;
    if (required.size() != 7)
        throw Exception(QStringLiteral("Wrong usage of function \"CheckModuleStructure\"! Version \"%1\" must contain "
                                       "'strzero' format XXX.YYY!")
                                .arg(required));
    const QString listed = versions.ValueFromIndex(line);
    // "002.010" passes for a required "002.009"; a module listed without a version fails.
    return !listed.isEmpty() && listed.compare(required) >= 0;
}
