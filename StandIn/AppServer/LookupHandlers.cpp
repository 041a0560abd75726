/*
 * Answers lookup items by writing the results back into the XML items that asked. For request 23,
 * AnswerLookups makes its checks and then calls AnswerLookupItems, which is also open to other
 * handlers and passes each Lookup item to AnswerItem. The table and columns to read come from
 * dv_lookup_source by the item's definition number. An exception in one item ends the loop, so
 * later items get no answer, while the configured failing value only adds a message.
 */
#include "StandIn/AppServer/LookupHandlers.h"

#include "Platform/rtl/Exception.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/SessionServiceHandlers.h"
#include "StandIn/AppServer/Statement.h"

#include <QStringList>

#include <libxml/tree.h>

// A lookup question names a lookup definition and a key (or a code with SearchOnAlias); the answer is the
// key, code and caption of each matching record, ";"-separated (a code matching no record whole: the
// records whose codes begin with it). Sub-query filter values that come along
// must be one statement whose values are literals.

namespace {

// Only values containing "SELECT " are examined; a plain value such as "A;B" may hold a semicolon.
void CheckSubQueryFilters(TRequestContext &ctx)
{
    for (xmlNode *item : XmlChildren(ctx.BodyNode(), "FilterValues")) {
        const QString value = XmlElementText(XmlChild(item, "Value"));
        if (value.contains(QStringLiteral("SELECT "), Qt::CaseInsensitive) && SqlHasCodeOutsideLiterals(value))
            throw Exception(QStringLiteral("The filter value of %1 is more than one statement.")
                                    .arg(XmlElementText(XmlChild(item, "FieldName"))));
    }
}

// Keys, codes and captions are collected in parallel, so the nth entry of each list belongs to the
// same record.
void AnswerItem(TRequestContext &ctx, xmlNode *item, const QString &failingValue)
{
    const QString value = XmlElementText(XmlChild(item, "Value"));
    bool ok = false;
    const qint64 sfk = XmlElementText(XmlChild(item, "ksSfkId")).trimmed().toLongLong(&ok);
    if (!ok)
        throw Exception(QStringLiteral("A lookup item names no lookup definition."));
    // Returns before Handled is set, so the item goes back unanswered beside the message. An empty
    // setting switches this off.
    if (!failingValue.isEmpty() && value == failingValue) {
        ctx.AddReconcileMessage(0, 1, QString(), QStringLiteral("The lookup of \"%1\" failed on the server.").arg(value));
        return;
    }
    TStatement source(ctx.Db(), "SELECT table_name, key_column, alias_column, caption_column FROM dv_lookup_source "
                                "WHERE ksSfkId = ?1");
    source.Bind(1, sfk);
    if (!source.Step())
        throw Exception(QStringLiteral("Lookup %1 has no records on the server.").arg(sfk));
    const QString searchOnAlias = XmlElementText(XmlChild(item, "SearchOnAlias")).trimmed();
    // Any other text, or none, means the value is a key.
    const bool onAlias = searchOnAlias == QStringLiteral("1") || searchOnAlias.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
    QStringList keys, aliases, captions;
    if (value == QLatin1String("GET_WHOLE_CODE_LIST")) {
        // A value combo asks for the whole code list, in key order.
        const QByteArray sql = "SELECT " + SqlQuotedName(source.Text(1)) + ", " + SqlQuotedName(source.Text(2)) + ", " +
                               SqlQuotedName(source.Text(3)) + " FROM " + SqlQuotedName(source.Text(0)) + " ORDER BY 1";
        TStatement all(ctx.Db(), sql);
        while (all.Step()) {
            keys << all.Text(0);
            aliases << all.Text(1);
            captions << all.Text(2);
        }
    } else if (!value.isEmpty()) {
        // Table and column names cannot be bound as parameters, so they are quoted into the text,
        // while the value is bound. Column 2 of the source row is the code and column 1 the key,
        // which decides what the value is compared with.
        const QByteArray sql = "SELECT " + SqlQuotedName(source.Text(1)) + ", " + SqlQuotedName(source.Text(2)) + ", " +
                               SqlQuotedName(source.Text(3)) + " FROM " + SqlQuotedName(source.Text(0)) + " WHERE " +
                               SqlQuotedName(source.Text(onAlias ? 2 : 1)) + " = ?1 ORDER BY 1";
        TStatement match(ctx.Db(), sql);
        match.Bind(1, value);
        while (match.Step()) {
            keys << match.Text(0);
            aliases << match.Text(1);
            captions << match.Text(2);
        }
        // A typed code that is no record's is taken as the beginning of codes: every match comes back.
        if (keys.isEmpty() && onAlias) {
            // Comparing with substr instead of LIKE keeps "%" and "_" in a typed code literal and
            // makes case count: "AB" finds "AB1" but not "ab1". The order is by code here, and at
            // most 50 records come back.
            const QByteArray prefixSql = "SELECT " + SqlQuotedName(source.Text(1)) + ", " + SqlQuotedName(source.Text(2)) +
                                         ", " + SqlQuotedName(source.Text(3)) + " FROM " + SqlQuotedName(source.Text(0)) +
                                         " WHERE substr(" + SqlQuotedName(source.Text(2)) +
                                         ", 1, length(?1)) = ?1 ORDER BY 2 LIMIT 50";
            TStatement prefix(ctx.Db(), prefixSql);
            prefix.Bind(1, value);
            while (prefix.Step()) {
                keys << prefix.Text(0);
                aliases << prefix.Text(1);
                captions << prefix.Text(2);
            }
        }
    }
    // Keys 4 and 7 are sent as "4;7". An empty value or one without a match gets empty texts and
    // still counts as handled.
    SetXmlChildText(item, "kValue", keys.join(QLatin1Char(';')));
    SetXmlChildText(item, "AnswerCode", aliases.join(QLatin1Char(';')));
    SetXmlChildText(item, "Caption", captions.join(QLatin1Char(';')));
    SetXmlChildText(item, "ksImageIndexId", QString());
    SetXmlChildText(item, "Handled", QStringLiteral("true"));
}

void AnswerLookups(TRequestContext &ctx)
{
    CheckFaultSwitch(ctx);
    // The user id is not used, as the answers do not depend on who asks.
    ctx.SessionUser();
    // Comes before the first answer, so a refused filter value leaves no item answered.
    CheckSubQueryFilters(ctx);
    AnswerLookupItems(ctx);
}

} // namespace

// Walks the text once and keeps track of whether it is inside single quotes: "SELECT 'a;b'" gives
// false, "SELECT 'a'; SELECT 1" gives true at the semicolon.
bool SqlHasCodeOutsideLiterals(const QString &sql)
{
    bool inLiteral = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'')) {
            inLiteral = !inLiteral; // a doubled quote leaves and enters again
            continue;
        }
        if (inLiteral)
            continue;
        // After the last character this is a null character, which completes neither comment mark.
        const QChar next = i + 1 < sql.size() ? sql.at(i + 1) : QChar();
        if (c == QLatin1Char(';') || (c == QLatin1Char('-') && next == QLatin1Char('-')) ||
            (c == QLatin1Char('/') && next == QLatin1Char('*')))
            return true;
    }
    // A literal that is still open at the end counts as a hit too.
    return inLiteral;
}

// Makes none of the checks of request 23 itself; a handler that calls it directly has to make
// those it needs. The failing value is read once for all items.
void AnswerLookupItems(TRequestContext &ctx)
{
    const QString failingValue = Meta(ctx.Db(), "failing_lookup_value");
    for (xmlNode *item : XmlChildren(ctx.BodyNode(), "Lookup"))
        AnswerItem(ctx, item, failingValue);
}

void RegisterLookupHandlers(THandlerRegistry &registry) { registry.Register(23, AnswerLookups); }
