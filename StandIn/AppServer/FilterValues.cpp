/*
 * Turns the filter part of a grid request into SQL conditions with numbered placeholders.
 * AddFilterConditions walks the FilterValues items, picks a form by filter type, operator and
 * value type, and appends the text to Where and the values to Values of one TFilterConditions.
 * BindMasterFieldValues fills the view's own "$NAME$" references through the same object.
 * Placeholders are numbered by position in Values, so values may be appended but not removed or
 * reordered. AnswerFilterReplies works the other way and writes answers into the request's items.
 */
#include "StandIn/AppServer/FilterValues.h"

#include "Platform/rtl/Exception.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/LookupHandlers.h"
#include "StandIn/AppServer/Statement.h"

#include <QRegularExpression>

#include <libxml/tree.h>

// A grid request's filter items become conditions of the view's query. No text of the request ever becomes
// SQL: values are bound; a select value is run only when it is the metadata's own text for the field, and
// the values it refers to are bound too.

namespace {

QString FilterItemText(xmlNode *item, const char *name) { return XmlElementText(XmlChild(item, name)); }

// A missing or unreadable number gives the fallback, so callers choose one that means "not given":
// 0 for types and operators, -1 for ids.
int ChildNumber(xmlNode *item, const char *name, int fallback)
{
    bool ok = false;
    const int n = FilterItemText(item, name).trimmed().toInt(&ok);
    return ok ? n : fallback;
}

// Accepts "1" and "true" in upper or lower case; other texts, the empty one included, are false.
bool ChildTrue(xmlNode *item, const char *name)
{
    const QString t = FilterItemText(item, name).trimmed();
    return t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// A placeholder for the value: whole numbers bind as integers, other numbers compare as numbers.
QString Bind(TFilterConditions &out, const QString &value)
{
    // Appended first, so that the new size is the placeholder's number: the third value gets ?3.
    out.Values << value;
    const QString n = QStringLiteral("?%1").arg(out.Values.size());
    bool whole = false, real = false;
    value.toLongLong(&whole);
    if (!whole)
        value.toDouble(&real);
    // As the third value, "12" and "abc" give ?3, while "12.5" gives CAST(?3 AS REAL). Equal
    // relies on that CAST prefix to tell a number.
    return real ? QStringLiteral("CAST(%1 AS REAL)").arg(n) : n;
}

// The outer brackets let a NOT in front cover both halves.
QString Empty(const QString &col) { return QStringLiteral("(%1 IS NULL OR %1 = '')").arg(col); }

// Operator 10: the row has no parent, written as NULL, an empty text or -1. It binds no value.
QString Root(const QString &col) { return QStringLiteral("(%1 IS NULL OR %1 = '' OR %1 = -1)").arg(col); }

// A quick-filter or prefix operator: 1 =, 2 <>, 4 >=, 6 <=, 7 begins, 8 ends, 9 contains, 12 does not.
QString Operator(TFilterConditions &out, const QString &col, int op, const QString &value)
{
    switch (op) {
    case 1: return QStringLiteral("%1 = %2").arg(col, Bind(out, value));
    case 2: return QStringLiteral("%1 <> %2").arg(col, Bind(out, value));
    case 4: return QStringLiteral("%1 >= %2").arg(col, Bind(out, value));
    case 6: return QStringLiteral("%1 <= %2").arg(col, Bind(out, value));
    // The cases that break have put a LIKE pattern into Values and share the return below, which
    // refers to it as the last value. "ab" becomes "ab%" for 7, "%ab" for 8 and "%ab%" for 9 and
    // 12.
    case 7: out.Values << value + QLatin1Char('%'); break;
    case 8: out.Values << QLatin1Char('%') + value; break;
    case 9:
    case 12: out.Values << QLatin1Char('%') + value + QLatin1Char('%'); break;
    case 10: return Root(col);
    default: throw Exception(QStringLiteral("The filter of %1 has an unknown operator %2.").arg(col).arg(op));
    }
    return QStringLiteral("%1 %2LIKE ?%3").arg(col, op == 12 ? QStringLiteral("NOT ") : QString()).arg(out.Values.size());
}

// One value: a "*" or "%" pattern, else equal (text without regard to case).
QString Equal(TFilterConditions &out, const QString &col, const QString &value)
{
    // "Lju*" is bound as "Lju%" and compared with LIKE, whatever the type of the column.
    if (value.contains(QLatin1Char('*')) || value.contains(QLatin1Char('%'))) {
        QString pattern = value;
        pattern.replace(QLatin1Char('*'), QLatin1Char('%'));
        out.Values << pattern;
        return QStringLiteral("%1 LIKE ?%2").arg(col).arg(out.Values.size());
    }
    bool whole = false;
    value.toLongLong(&whole);
    const QString p = Bind(out, value);
    // Numbers are compared plainly, while text gets COLLATE NOCASE: "12" gives "= ?1", "abc" gives
    // "= ?1 COLLATE NOCASE".
    return whole || p.startsWith(QLatin1String("CAST")) ? QStringLiteral("%1 = %2").arg(col, p)
                                                         : QStringLiteral("%1 = %2 COLLATE NOCASE").arg(col, p);
}

// The range bounds of value types 1 and 3 to 6; an empty bound leaves its side open.
QString Range(TFilterConditions &out, const QString &col, int type, const QString &value)
{
    // Type 3 leaves out the lower bound, type 4 the upper and type 5 both; the others include
    // both. So "10;20" with type 4 means >= 10 AND < 20, and "10;" keeps just the lower side.
    const QString from = value.section(QLatin1Char(';'), 0, 0);
    const QString to = value.section(QLatin1Char(';'), 1, 1);
    QStringList parts;
    if (!from.isEmpty())
        parts << QStringLiteral("%1 %2 %3").arg(col, type == 3 || type == 5 ? QStringLiteral(">") : QStringLiteral(">="),
                                                 Bind(out, from));
    if (!to.isEmpty())
        parts << QStringLiteral("%1 %2 %3").arg(col, type == 4 || type == 5 ? QStringLiteral("<") : QStringLiteral("<="),
                                                 Bind(out, to));
    // With both bounds empty a condition that is true still has to come back, because the caller
    // puts brackets and perhaps a NOT around it.
    return parts.isEmpty() ? QStringLiteral("1 = 1") : parts.join(QStringLiteral(" AND "));
}

} // namespace

// Decides which values are taken for SQL. A value without this word and its blank is bound as
// data, while one with it must pass IsMetadataSelect or the request fails.
bool HoldsSelect(const QString &value)
{
    return value.contains(QLatin1String("SELECT "), Qt::CaseInsensitive);
}

// The metadata's own select text for the field: only its view specification's FilterValue. A saved
// layout is the user's and carries values; SQL in it would be the user's SQL.
bool IsMetadataSelect(sqlite3 *db, qint64 viewId, const QString &field, const QString &text)
{
    // The field name is matched without regard to case, but the select text must be equal to the
    // last character. A field may have several rows in the view, and one match is enough.
    TStatement spec(db, "SELECT COALESCE(FilterValue, '') FROM ksViewSpec WHERE ksViewId = ?1 AND FieldName = ?2 "
                        "COLLATE NOCASE");
    spec.Bind(1, viewId);
    spec.Bind(2, field);
    while (spec.Step())
        if (spec.Text(0) == text)
            return true;
    return false;
}

namespace {

// "{FIELD}" references of a metadata text as bound values of the request's items of those fields.
QString BindReferences(TFilterConditions &out, const QString &sql, const QHash<QString, QString> &itemValues)
{
    // Each reference is bound anew, even when a field occurs twice. With an item A of value 5, "x
    // = {A}" becomes "x = ?1"; a field without an item is bound as -1. Names are compared in upper
    // case, as the caller stores them.
    static const QRegularExpression ref(QStringLiteral("\\{([^{}]+)\\}"));
    QString r;
    qsizetype at = 0;
    for (auto m = ref.globalMatch(sql); m.hasNext();) {
        const auto match = m.next();
        // Copies the text between the previous reference and this one; "at" is the end of the last
        // reference handled.
        r += sql.mid(at, match.capturedStart() - at);
        r += Bind(out, itemValues.value(match.captured(1).toUpper(), QStringLiteral("-1")));
        at = match.capturedEnd();
    }
    return r + sql.mid(at);
}

// The compound connection text the item's screen view holds, each line "FIELD=expression": the field
// equals the expression, whose "$NAME$" and "{NAME}" references are the item's bound values.
QString Compound(TRequestContext &ctx, TFilterConditions &out, xmlNode *item, const TColumnResolver &column)
{
    sqlite3 *db = ctx.Db();
    const int screenView = ChildNumber(item, "ksScreenViewId", -1);
    TStatement text(db, "SELECT COALESCE(MasterConnections, '') FROM ksScreenView WHERE ksScreenViewId = ?1");
    text.Bind(1, screenView);
    if (!text.Step())
        throw Exception(QStringLiteral("The compound connection names no screen view (%1).").arg(screenView));
    // The keys keep their "$" or braces and their case, since the lookup below uses the whole
    // matched reference.
    QHash<QString, QString> values;
    for (const auto &pair : DecodeCompoundValues(FilterItemText(item, "Value")))
        values.insert(pair.first, pair.second);
    static const QRegularExpression ref(QStringLiteral("\\$[A-Za-z0-9_]+\\$|\\{[^{}]+\\}"));
    QStringList parts;
    for (const QString &line : text.Text(0).split(QRegularExpression(QStringLiteral("\r\n|\n")), Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines with no "=" or with nothing before it.
        if (eq <= 0)
            continue;
        const QString col = QString::fromUtf8(SqlQuotedName(column(line.left(eq).trimmed(), "the compound connection")));
        const QString expr = line.mid(eq + 1);
        QString sql;
        qsizetype at = 0;
        for (auto m = ref.globalMatch(expr); m.hasNext();) {
            const auto match = m.next();
            sql += expr.mid(at, match.capturedStart() - at);
            // Unlike the "{FIELD}" references of a select text, a missing value is an error here
            // and not -1.
            if (!values.contains(match.captured(0)))
                throw Exception(QStringLiteral("The compound connection lacks the value of %1.").arg(match.captured(0)));
            sql += Bind(out, values.value(match.captured(0)));
            at = match.capturedEnd();
        }
        // The line "F=$A$+1" becomes the quoted column of F followed by "= (?1+1)"; the brackets
        // keep the expression together.
        parts << QStringLiteral("%1 = (%2)").arg(col, sql + expr.mid(at));
    }
    return parts.isEmpty() ? QStringLiteral("1 = 1") : parts.join(QStringLiteral(" AND "));
}

} // namespace

// Splits "name=value;name=value" into pairs in their order, where a backslash takes the next
// character literally and an "=" inside a value is kept. So "$A$=1\;2;$B$=x=y" gives "$A$" with
// "1;2" and "$B$" with "x=y".
QList<std::pair<QString, QString>> DecodeCompoundValues(const QString &text)
{
    QList<std::pair<QString, QString>> out;
    QString name, value;
    bool inValue = false, any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text.at(i);
        // A backslash at the very end has nothing to escape and is kept as a character.
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            c = text.at(++i);
        } else if (c == QLatin1Char(';')) {
            // A semicolon closes a pair even when name and value are both empty.
            out.append({name, value});
            name.clear();
            value.clear();
            inValue = any = false;
            continue;
        } else if (c == QLatin1Char('=') && !inValue) {
            inValue = any = true;
            continue;
        }
        any = true;
        (inValue ? value : name) += c;
    }
    // The last pair needs no semicolon, and a text that ends with one gets no extra empty pair.
    if (any)
        out.append({name, value});
    return out;
}

void AddFilterConditions(TRequestContext &ctx, qint64 viewId, const TColumnResolver &column, TFilterConditions &out)
{
    const QList<xmlNode *> items = XmlChildren(ctx.BodyNode(), "FilterValues");
    QHash<QString, QString> itemValues;
    // Collected before the conditions are built, because a select text may refer to an item
    // further down. Of two items for the same field the later value wins.
    for (xmlNode *item : items)
        itemValues.insert(FilterItemText(item, "FieldName").toUpper(), FilterItemText(item, "Value"));
    for (xmlNode *item : items) {
        const int type = ChildNumber(item, "FilterType", 0);
        const QString field = FilterItemText(item, "FieldName");
        const QString value = FilterItemText(item, "Value");
        const int op = ChildNumber(item, "Operator", 0);
        // Handled before the check for a field name, which this type does not need.
        if (type == 9) {
            // A chooser's node names the lookup field (or kind) whose SQL filter applies; the stand-in keeps
            // no lookup SQL filters, so such an item filters nothing. Otherwise it is the compound connection.
            const bool lookupFilter = ChildNumber(item, "ksSfkId", -1) != -1 || ChildNumber(item, "ksViewSpecId", -1) != -1;
            if (!lookupFilter)
                out.Where << Compound(ctx, out, item, column);
            continue;
        }
        if (type == 10)
            throw Exception(QStringLiteral("The stand-in has no program-tree SQL filters of type 4."));
        if (field.isEmpty())
            throw Exception(QStringLiteral("A filter item of type %1 names no field.").arg(type));
        if (type == 1 && field.contains(QLatin1Char(';'))) {
            // The quick filter on a tree's caption: any of the caption fields matches.
            if (value.isEmpty())
                continue;
            // The value is bound once per field: "CODE;NAME" gives two comparisons joined by OR,
            // in brackets so that the other conditions apply to both. The negation flag is not
            // read on this path.
            QStringList any;
            for (const QString &name : field.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                const QString c = QString::fromUtf8(SqlQuotedName(column(name, "the quick filter")));
                any << (op ? Operator(out, c, op, value) : Equal(out, c, value));
            }
            out.Where << QStringLiteral("(%1)").arg(any.join(QStringLiteral(" OR ")));
            continue;
        }
        const QString col = QString::fromUtf8(SqlQuotedName(column(field, "the filter items")));
        QString condition;
        switch (type) {
        case 1: // the quick filter; an empty text filters nothing
            // Continues with the next item of the loop, not just out of the switch, so no
            // condition is added.
            if (value.isEmpty())
                continue;
            condition = op ? Operator(out, col, op, value) : Equal(out, col, value);
            break;
        case 2:
        case 3:
        case 4:
        case 5:
            // Without an operator these types compare for equality. An empty value is not skipped
            // here but compared like any other.
            condition = Operator(out, col, op ? op : 1, value.trimmed());
            break;
        default: {
            const int valueType = ChildNumber(item, "FilterValueType", 0);
            if (value.isEmpty())
                continue; // a layout save's empty filter
            // The order of these tests matters: the markers come first, then SQL text, and the
            // value types are looked at last, so a select holding a ";" is not taken for a range
            // or a list.
            if (value == QLatin1String("@EMPTY@") || value == QLatin1String("@NOTEMPTY@")) {
                condition = value == QLatin1String("@EMPTY@") ? Empty(col) : QStringLiteral("NOT ") + Empty(col);
            } else if (HoldsSelect(value)) {
                if (!IsMetadataSelect(ctx.Db(), viewId, field, value))
                    throw Exception(QStringLiteral("The filter of %1 holds SQL text that is not the view's own.").arg(field));
                // The metadata's select stays as it is except for its references, which become
                // placeholders.
                condition = QStringLiteral("%1 IN (%2)").arg(col, BindReferences(out, value, itemValues));
            } else if ((valueType == 1 || (valueType >= 3 && valueType <= 6)) && value.contains(QLatin1Char(';'))) {
                // A range always has its two bounds; a value without them is one value.
                condition = Range(out, col, valueType, value);
            } else if (valueType == 2) {
                QStringList placeholders;
                // "1;2;3" gives IN (?1, ?2, ?3) when nothing was bound before. Empty parts are
                // kept and match an empty text.
                for (const QString &v : value.split(QLatin1Char(';')))
                    placeholders << Bind(out, v);
                condition = QStringLiteral("%1 IN (%2)").arg(col, placeholders.join(QStringLiteral(", ")));
            } else {
                condition = op ? Operator(out, col, op, value) : Equal(out, col, value);
            }
            break;
        }
        }
        // The brackets make NOT cover the whole condition; without them it would negate just the
        // first half of a range.
        if (ChildTrue(item, "Negation"))
            condition = QStringLiteral("NOT (%1)").arg(condition);
        out.Where << QStringLiteral("(%1)").arg(condition);
    }
}

// Returns the view's SQL with each "$NAME$" replaced by a placeholder for the master field's
// value, or for -1 when the request has no such field. It must be given the same conditions object
// as the filters of that query, since the numbers continue from the values already there.
QString BindMasterFieldValues(TRequestContext &ctx, const QString &viewSql, TFilterConditions &out)
{
    // Saves the work for views without a reference. A "$" that is no part of a "$NAME$" pair stays
    // in the text.
    if (!viewSql.contains(QLatin1Char('$')))
        return viewSql;
    QHash<QString, QString> values;
    for (xmlNode *item : XmlChildren(ctx.BodyNode(), "MasterFieldValues"))
        values.insert(FilterItemText(item, "FieldName").toUpper(), FilterItemText(item, "Value"));
    static const QRegularExpression ref(QStringLiteral("\\$([A-Za-z0-9_]+)\\$"));
    QString r;
    qsizetype at = 0;
    for (auto m = ref.globalMatch(viewSql); m.hasNext();) {
        const auto match = m.next();
        r += viewSql.mid(at, match.capturedStart() - at) +
             Bind(out, values.value(match.captured(1).toUpper(), QStringLiteral("-1")));
        at = match.capturedEnd();
    }
    return r + viewSql.mid(at);
}

// Runs the ordinary lookup answers first and then the switches from dv_filter_switch, so a
// switch's texts are the last ones written to an item.
void AnswerFilterReplies(TRequestContext &ctx)
{
    AnswerLookupItems(ctx);
    sqlite3 *db = ctx.Db();
    // A positive count is used up by the answers, a negative one stays in force, and 0 turns the
    // switch off.
    TStatement next(db, "SELECT id, kind, field_name, value FROM dv_filter_switch WHERE times <> 0 ORDER BY id");
    struct TSwitch
    {
        qint64 Id;
        QString Kind, Field, Value;
    };
    // The rows are read to the end before the loop below updates the same table.
    QList<TSwitch> switches;
    while (next.Step())
        switches.append({next.Int(0), next.Text(1), next.Text(2), next.Text(3)});
    for (const TSwitch &s : switches) {
        bool used = false;
        if (s.Kind == QLatin1String("new-value")) {
            // All items of the field get the new value, and HasNewValue marks it as changed by the
            // server.
            for (xmlNode *item : XmlChildren(ctx.BodyNode(), "FilterValues"))
                if (FilterItemText(item, "FieldName").compare(s.Field, Qt::CaseInsensitive) == 0) {
                    SetXmlChildText(item, "Value", s.Value);
                    SetXmlChildText(item, "HasNewValue", QStringLiteral("true"));
                    used = true;
                }
        } else if (s.Kind == QLatin1String("lookup-parts")) {
            // The answer's three lists in one text: keys, codes and captions apart by "|".
            for (xmlNode *item : XmlChildren(ctx.BodyNode(), "Lookup"))
                if (FilterItemText(item, "FieldName").compare(s.Field, Qt::CaseInsensitive) == 0) {
                    // "12|A1|Name" puts "12" into Value, "A1" into AnswerCode and "Name" into
                    // Caption; a part that is missing gives an empty text.
                    SetXmlChildText(item, "Value", s.Value.section(QLatin1Char('|'), 0, 0));
                    SetXmlChildText(item, "AnswerCode", s.Value.section(QLatin1Char('|'), 1, 1));
                    SetXmlChildText(item, "Caption", s.Value.section(QLatin1Char('|'), 2, 2));
                    used = true;
                }
        }
        // Counted once per request, however many items matched; a switch whose field was not in
        // the request keeps its count.
        if (used) {
            // The test on times keeps a negative count from changing.
            TStatement down(db, "UPDATE dv_filter_switch SET times = times - 1 WHERE id = ?1 AND times > 0");
            down.Bind(1, s.Id);
            down.Step();
        }
    }
}
