/*
 * Carries a new filter value from one filter to the others of its set. The setter stores the
 * value, walks the owning list, rebuilds the value of filters whose SQL names the field in braces,
 * and resolves a new master value for filters that have it as parent; both kinds are marked
 * Changed. Last, the session module stores the value of a global or computer filter.
 */
#include "Client/session/PFilterInfo.h"

#include "Client/helpers/kSmallHelpers.h"
#include "Client/helpers/kSqlFieldReferences.h"
#include "Client/session/TksDM.h"
#include "Platform/rtl/Exception.h"

namespace {

// Turns a null ksDM into an exception, so the callers can use the returned reference without a
// check.
TksDM &SessionModule()
{
    if (!ksDM)
        throw Exception(QStringLiteral("A filter value was set without a session."));
    return *ksDM;
}

} // namespace

// One pass from left to right: inserted text is not scanned again, so braces inside Value stay
// literal. For field F, "a={F} and b={G}" has {F} replaced, while {G} is copied with its braces.
QString PutFilterValueIntoSql(const QString &Sql, const QString &FieldName, const QString &Value)
{
    const bool idField = IsIdFieldName(FieldName);
    QString result;
    result.reserve(Sql.size() + Value.size() + 2);
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = Sql.indexOf(QLatin1Char('{'), from);
        const qsizetype close = open < 0 ? -1 : Sql.indexOf(QLatin1Char('}'), open + 1);
        if (close < 0)
            break;
        result += QStringView(Sql).mid(from, open - from);
        if (QStringView(Sql).mid(open + 1, close - open - 1) == FieldName) {
            // An empty value inside quotes goes on to SqlLiteralText, because NULL between quotes
            // would be a text.
            const QChar contextQuote = QuoteContextAround(Sql, open, close + 1);
            if (Value.isEmpty() && idField)
                result += QStringLiteral("-1");
            else if (Value.isEmpty() && contextQuote.isNull())
                result += QStringLiteral("NULL");
            else
                result += SqlLiteralText(Value, idField, contextQuote);
        } else {
            result += QStringView(Sql).mid(open, close - open + 1);
        }
        from = close + 1;
    }
    result += QStringView(Sql).mid(from);
    return result;
}

void PFilterInfo::SetValue(const QString &Value)
{
    if (Value != FValue) {
        FValue = Value;
        if (OwnerList) {
            const QString reference = QLatin1Char('{') + FieldName + QLatin1Char('}');
            const QString upperName = FieldName.toUpper();
            const QString masterValue = Value.isEmpty() && IsIdFieldName(FieldName) ? QStringLiteral("-1") : Value;
            for (PCustomFilterInfo *other : *OwnerList) {
                if (!other || other->FieldName == FieldName)
                    continue;
                // Built from the SQL template, which keeps its placeholder for the next change.
                if (!other->SQL.isEmpty() && other->SQL.contains(reference)) {
                    other->FValue = PutFilterValueIntoSql(other->SQL, FieldName, Value);
                    other->Changed = true;
                }
                // This match ignores case, unlike the brace reference above.
                if (other->ParentFilter.toUpper() == upperName) {
                    const QString resolved =
                            SessionModule().PretvoriPrekoVsehSpremenljivk(Owner, FieldName, nullptr, masterValue, true);
                    if (resolved != other->MasterValue) {
                        other->MasterValue = resolved;
                        other->Changed = true;
                    }
                }
            }
        }
    }
    if (GlobalFilter)
        SessionModule().Put_GlobalFilter(FieldName, FValue);
    if (ComputerFilter)
        SessionModule().Put_ComputerFilter(FieldName, FValue);
}
