#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class TRequestContext;
typedef struct sqlite3 sqlite3;

// The WHERE conditions of a grid request and the values they bind (in "?n" order; a value of a CAST
// placeholder is bound as text, a whole number as an integer).
struct TFilterConditions
{
    QStringList Where;
    QStringList Values;
};

// Resolves a field name of the request to the view's column name; raises for a name the view lacks.
using TColumnResolver = std::function<QString(const QString &name, const char *where)>;

// Every item of the request's FilterValues as a condition over the view's columns, values bound:
// ordinary items by value type (one value, ranges with their bounds, lists), "@EMPTY@"/"@NOTEMPTY@",
// negation, operators (quick filter, tree positions: 10 is the root, prefix keys), the single-row key,
// select values that are the metadata's own text, and the compound connection item. Raises for SQL text
// the metadata does not hold.
void AddFilterConditions(TRequestContext &ctx, qint64 viewId, const TColumnResolver &column, TFilterConditions &out);

// "$NAME$" of the view's query replaced by bound values of the request's MasterFieldValues ("-1" when
// the request lacks the name).
QString BindMasterFieldValues(TRequestContext &ctx, const QString &viewSql, TFilterConditions &out);

// After the rows: the Lookup items answered, and the switches of the filter replies applied (a value the
// server changed is echoed with HasNewValue; a lookup answered in several ";" parts).
void AnswerFilterReplies(TRequestContext &ctx);

// The reference=value pairs of a compound connection item: ";" separates pairs, "=" name and value, and
// "\" escapes any of the three.
QList<std::pair<QString, QString>> DecodeCompoundValues(const QString &text);
// Whether text is the view specification's own FilterValue of the field: the only SQL a filter item may
// carry. What a saved layout holds never counts.
bool IsMetadataSelect(sqlite3 *db, qint64 viewId, const QString &field, const QString &text);
// A filter value that holds SQL text.
bool HoldsSelect(const QString &value);
