#include "Platform/xml/XMLErrors.h"

static QString ParseErrorText(const QString &reason, int line, int column)
{
    if (line <= 0)
        return reason;
    if (column <= 0)
        return QStringLiteral("%1 (line %2)").arg(reason).arg(line);
    return QStringLiteral("%1 (line %2, column %3)").arg(reason).arg(line).arg(column);
}

EDOMParseError::EDOMParseError(const QString &reason, int line, int column)
    : EXMLDocError(ParseErrorText(reason, line, column))
    , reason(reason)
    , line(line)
    , column(column)
{
}

void RaiseListIndexError(int index)
{
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}
