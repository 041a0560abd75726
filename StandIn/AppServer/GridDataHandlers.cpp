/*
 * Turns a grid request into a packet of rows, or into a prepared reply taken from the database. A
 * pending switch for the request type is looked up first and can finish the answer alone;
 * otherwise layout requests branch off, and data requests run the view's stored SQL as a subquery.
 * Field names from the request are looked up in the view's own field list before they enter the
 * SQL text, and values are bound as parameters. The finished packet may be regrouped, then goes
 * into the body as Base64, followed by the filter replies and a possible mark that the rows are
 * locked.
 */
#include "StandIn/AppServer/GridDataHandlers.h"
#include "StandIn/AppServer/LayoutHandlers.h"

#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/PacketWriter.h"
#include "StandIn/AppServer/SessionServiceHandlers.h"
#include "StandIn/AppServer/FilterValues.h"
#include "StandIn/AppServer/GroupedAnswers.h"
#include "StandIn/AppServer/Statement.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <libxml/tree.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// The elements of the grid's level in the request body: Master_ for a master grid, SubDetail_ for a
// subdetail grid, Detail_ for every other.
QByteArray LevelPrefix(int requestType)
{
    switch (requestType) {
    case 2: return "Master";
    case 131: return "SubDetail";
    default: return "Detail";
    }
}

// Surrounding spaces and the case of "true" don't matter, so " TRUE " and "-1" both count as set.
// Empty text, "0" and "yes" read as false.
bool XmlTrue(const QString &text)
{
    const QString t = text.trimmed();
    return t == QLatin1String("1") || t == QLatin1String("-1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace

// The type of a field from its field kind: whole numbers and lookup keys as integers, dates, amounts,
// decimals; anything else as text of the kind's length.
TPacketColumn FieldColumn(sqlite3 *db, const QString &name, const QString &sfkText)
{
    // This is also the answer for a kind that is not a number or has no row in ksSfk: text of
    // length 100.
    TPacketColumn c{name, ftWideString, 100};
    bool ok = false;
    const qint64 sfk = sfkText.toLongLong(&ok);
    if (!ok)
        return c;
    TStatement kind(db, "SELECT COALESCE(Code, ''), COALESCE(LinkedToTable, '0'), COALESCE(TableName, ''), "
                        "COALESCE(TextLength, 100) FROM ksSfk WHERE ksSfkId = ?1");
    kind.Bind(1, sfk);
    if (!kind.Step())
        return c;
    const QString code = kind.Text(0).toUpper();
    // The lookup test comes before the other codes, so a linked kind with a table name is an
    // integer even if its code says MONEY. Only the text branch sets the size, and it raises a
    // stored length of 0 to 1.
    if (code == QLatin1String("INTEGER") || (kind.Text(1) == QLatin1String("1") && !kind.Text(2).isEmpty()))
        c.Type = ftInteger;
    else if (code == QLatin1String("DATE") || code == QLatin1String("DATETIME"))
        c.Type = ftDateTime;
    else if (code == QLatin1String("MONEY"))
        c.Type = ftCurrency;
    else if (code == QLatin1String("FLOAT"))
        c.Type = ftFloat;
    else if (code == QLatin1String("BLOB"))
        c.Type = ftBlob;
    else
        c.Size = std::max(1, int(kind.Int(3)));
    return c;
}

std::vector<TViewField> ViewFields(sqlite3 *db, qint64 viewId)
{
    std::vector<TViewField> fields;
    // FOrder fixes the order of the list, and with it the order of the columns in the packet.
    TStatement spec(db, "SELECT FieldName, COALESCE(ksSfkId, ''), COALESCE(SQLFieldName, '') FROM ksViewSpec "
                        "WHERE ksViewId = ?1 ORDER BY FOrder");
    spec.Bind(1, viewId);
    // A SQLFieldName that begins with "=", such as "=A+B", marks a formula field, for which the
    // row query later selects NULL.
    while (spec.Step())
        fields.push_back({spec.Text(0), FieldColumn(db, spec.Text(0), spec.Text(1)), spec.Text(2).startsWith(QLatin1Char('='))});
    return fields;
}

namespace {

// The view's own spelling of a name the request gives; a name the view does not have fails loudly.
const TViewField &Known(const std::vector<TViewField> &fields, const QString &name, qint64 viewId, const char *where)
{
    // The result points into the caller's vector, so that vector must outlive it and must not grow
    // meanwhile. Only the request's name is trimmed; the stored names are compared as they stand.
    for (const TViewField &f : fields)
        if (f.Name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return f;
    throw Exception(QStringLiteral("The request names the field \"%1\" in %2, which view %3 does not have.")
                            .arg(name, QLatin1String(where))
                            .arg(viewId));
}

// Kind stays empty when no switch was taken, so the later comparisons with a kind simply fail and
// the request gets its normal answer.
struct TSwitch
{
    QString Kind;
    // As stored: a canned packet's Base64 goes out without a text copy.
    QByteArray Packet;
    QString Body;
};

// The next switch of the request type, counted down; none when the table holds none.
bool TakeSwitch(sqlite3 *db, int requestType, TSwitch &taken)
{
    // The lowest id goes first, so several switches for one request type are used up in the order
    // of their ids.
    TStatement next(db, "SELECT id, kind, COALESCE(packet, ''), COALESCE(body, ''), times FROM dv_grid_switch "
                        "WHERE request_type = ?1 AND times <> 0 ORDER BY id LIMIT 1");
    next.Bind(1, requestType);
    if (!next.Step())
        return false;
    // SQLite owns this text until the statement moves on or ends, hence the copy into a
    // QByteArray. The text is fetched before its byte count, because fetching it may convert the
    // value and change the length.
    const auto *packet = reinterpret_cast<const char *>(sqlite3_column_text(next.Handle(), 2));
    taken = {next.Text(1), QByteArray(packet, sqlite3_column_bytes(next.Handle(), 2)), next.Text(3)};
    // A count of 2 serves two requests and then stays at 0, where the query passes it over. A
    // negative count is not lowered, so that switch keeps answering.
    if (next.Int(4) > 0) {
        TStatement down(db, "UPDATE dv_grid_switch SET times = times - 1 WHERE id = ?1");
        down.Bind(1, next.Int(0));
        down.Step();
    }
    return true;
}

// Lines of "Name=Value" (CR LF, LF or ";" apart for the sort text).
QStringList Lines(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines;
    // Blank lines are dropped, so empty text gives an empty list, which the visible fields rely on
    // to mean that no choice was made.
    for (const QString &line : text.split(breaks))
        if (!line.trimmed().isEmpty())
            lines << line;
    return lines;
}

void GridData(TRequestContext &ctx)
{
    CheckFaultSwitch(ctx);
    ctx.SessionUser();
    sqlite3 *db = ctx.Db();
    const int requestType = ctx.RequestType();
    const QByteArray level = LevelPrefix(requestType);

    // Whether the rows may change is the server's answer to each request, never the client's to keep.
    for (xmlNode *item : XmlChildren(ctx.BodyNode(), "ViewSpecOverrides"))
        if (XmlElementText(XmlChild(item, "PropertyName")) == QLatin1String("##FrameDisabled##")) {
            // Freeing a node does not detach it in libxml2; without the unlink its parent would
            // still point at freed memory.
            xmlUnlinkNode(item);
            xmlFreeNode(item);
        }

    TSwitch sw;
    if (TakeSwitch(db, requestType, sw)) {
        if (sw.Kind == QLatin1String("canned")) {
            // The stored packet is already Base64, so it is not encoded again as the computed
            // packet is further down.
            ctx.SetBodyBytes("ClientData", sw.Packet);
            for (const QString &line : Lines(sw.Body)) {
                // The split is at the first "=", so "A=b=c" sets A to "b=c". A line without "=" or
                // with nothing before it is skipped.
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                if (eq > 0)
                    ctx.SetBodyValue(line.left(eq).toUtf8().constData(), line.mid(eq + 1));
            }
            return;
        }
        if (sw.Kind == QLatin1String("damaged")) {
            // The text is valid Base64, so decoding works and reading the decoded packet is what
            // fails.
            ctx.SetBodyBytes("ClientData", Base64Encode("not a data packet of any kind"));
            return;
        }
        if (sw.Kind == QLatin1String("messages")) {
            ctx.SetBodyValue("ClientData", QStringLiteral("§§"));
            ctx.AddReconcileMessage(7, 0, QString(), sw.Packet.isEmpty() ? QStringLiteral("Podatki trenutno niso na voljo.") : QString::fromUtf8(sw.Packet));
            return;
        }
        // A slow switch does not return: the request goes on to its normal answer, with the delay
        // in milliseconds taken from the packet text. The "frame-disabled" kind passes through
        // here too and takes effect at the end.
        if (sw.Kind == QLatin1String("slow"))
            ctx.DelayReply(std::chrono::milliseconds(sw.Packet.toInt()));
    }
    // These four types read rows; the other registered types save a layout. The switch kind goes
    // along, so a switch taken above can still affect the save.
    if (requestType != 2 && requestType != 3 && requestType != 131 && requestType != 116) {
        SaveLayoutFromRequest(ctx, sw.Kind);
        return;
    }

    bool ok = false;
    const qint64 viewId = ctx.BodyValue((level + "_ksViewId").constData()).trimmed().toLongLong(&ok);
    if (!ok)
        throw Exception(QStringLiteral("The grid request names no view in %1_ksViewId.").arg(QLatin1String(level)));
    TStatement query(db, "SELECT sql FROM dv_view_query WHERE ksViewId = ?1");
    query.Bind(1, viewId);
    if (!query.Step())
        throw Exception(QStringLiteral("The server has no data for view %1.").arg(viewId));
    const QString viewSql = query.Text(0);
    const std::vector<TViewField> fields = ViewFields(db, viewId);
    if (fields.empty())
        throw Exception(QStringLiteral("View %1 has no fields.").arg(viewId));

    // The columns: the visible fields the request names, with the view's key always; every field without.
    QStringList keys;
    {
        TStatement view(db, "SELECT COALESCE(PrimaryIndexFields, '') FROM ksView WHERE ksViewId = ?1");
        view.Bind(1, viewId);
        if (view.Step())
            keys = view.Text(0).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    // Fields the view needs whatever is shown (a tree's leaf and parent fields) travel too.
    {
        // These names join the key fields, so a request that lists just a few visible fields still
        // gets them.
        TStatement required(db, "SELECT FieldName FROM ksViewSpec WHERE ksViewId = ?1 AND RequiredForLoad = '1'");
        required.Bind(1, viewId);
        while (required.Step())
            keys << required.Text(0);
    }
    std::vector<TPacketColumn> columns;
    QHash<QString, bool> formulas;
    for (const TViewField &f : fields)
        if (f.Formula)
            formulas.insert(f.Name, true);
    const QStringList visible = Lines(ctx.BodyValue((level + "_VisibleFields").constData()));
    QHash<QString, bool> chosen;
    // The view's spelling is stored, since the lookup below is case-sensitive: "name=80" chooses
    // the field "Name". The key names come from the metadata as written and are therefore compared
    // without regard to case.
    for (const QString &line : visible)
        chosen.insert(Known(fields, line.section(QLatin1Char('='), 0, 0), viewId, "the visible fields").Name, true);
    for (const TViewField &f : fields)
        if (visible.isEmpty() || chosen.contains(f.Name) || keys.contains(f.Name, Qt::CaseInsensitive))
            columns.push_back(f.Column);

    // The order: each item of the sort text, "Name", "Name DESC", then "=" and its code.
    QStringList order;
    // For "Name DESC=1;Code=2" the part before "=" is taken, " DESC" is cut off as five
    // characters, and the order becomes Name DESC, then Code.
    for (const QString &item : ctx.BodyValue((level + "_SortFields").constData()).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        QString name = item.section(QLatin1Char('='), 0, 0).trimmed();
        const bool descending = name.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive);
        if (descending)
            name.chop(5);
        order << QString::fromUtf8(SqlQuotedName(Known(fields, name, viewId, "the sort").Name)) +
                         (descending ? QStringLiteral(" DESC") : QString());
    }

    // The filter items and the master field values, every value bound.
    TFilterConditions conditions;
    // Both calls fill the same conditions, and value i is later bound to parameter i + 1. The
    // order of the values must therefore match the parameter numbers in the view's SQL and in the
    // conditions.
    const QString boundViewSql = BindMasterFieldValues(ctx, viewSql, conditions);
    AddFilterConditions(ctx, viewId,
                        [&](const QString &name, const char *where) { return Known(fields, name, viewId, where).Name; },
                        conditions);
    QStringList where = conditions.Where;
    const QStringList &values = conditions.Values;
    // The condition yields no rows but leaves the column list intact, so the client still receives
    // a packet with its fields.
    if (XmlTrue(ctx.BodyValue("DMxGetEmptyResultSet")))
        where << QStringLiteral("0 = 1");

    QString select;
    // A formula field is sent as NULL under its own name, so the view's SQL need not supply it
    // while the packet keeps the column.
    for (const TPacketColumn &c : columns)
        select += (select.isEmpty() ? QString() : QStringLiteral(", ")) +
                  (formulas.contains(c.Name) ? QStringLiteral("NULL AS ") : QString()) + QString::fromUtf8(SqlQuotedName(c.Name));
    QString sql = QStringLiteral("SELECT %1 FROM (%2) AS v").arg(select, boundViewSql);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    // The view's query and the metadata's filter selects run bounded in time and rows.
    const TStatementDeadline deadline(db, ctx.Server().StatementTime());
    QByteArray packet;
    try {
        TStatement rows(db, sql.toUtf8());
        for (int i = 0; i < values.size(); ++i) {
            // "42" is bound as an integer and "4.5" as text. SQLite does not treat the number 42
            // and the text "42" as equal unless a column's affinity converts one of them.
            bool whole = false;
            const qint64 number = values.at(i).toLongLong(&whole);
            if (whole)
                rows.Bind(i + 1, number);
            else
                rows.Bind(i + 1, values.at(i));
        }
        packet = RowsPacket(rows, QStringLiteral("view %1").arg(viewId), columns, nullptr, ctx.Server().StatementRows());
    } catch (const Exception &e) {
        deadline.Rethrow(e);
    }
    // The grouping displays get the server's own grouping rows.
    TGroupedAnswer grouping;
    grouping.DisplayType = ctx.BodyValue((level + "_DisplayType").constData()).trimmed().toInt();
    grouping.GroupFields = GroupItemsOfSortText(ctx.BodyValue((level + "_SortFields").constData()));
    // An empty or unreadable display type becomes 0 and leaves the rows ungrouped, as does a sort
    // text without group items.
    if (!grouping.GroupFields.isEmpty() && grouping.DisplayType >= 3 && grouping.DisplayType <= 5) {
        for (QString &f : grouping.GroupFields)
            f = Known(fields, f, viewId, "the grouping").Name;
        grouping.SumFields = SumFieldsOfFSumText(ctx.BodyValue((level + "_FSum").constData()));
        TStatement caption(db, "SELECT COALESCE(CaptionFields, '') FROM ksView WHERE ksViewId = ?1");
        caption.Bind(1, viewId);
        if (caption.Step())
            grouping.TreeField = caption.Text(0).section(QLatin1Char(';'), 0, 0).trimmed();
        // Grouping works on the finished row packet and replaces it, so it has to come before the
        // Base64 encoding.
        packet = GroupedPacket(packet, grouping);
    }
    ctx.SetBodyBytes("ClientData", Base64Encode(packet));
    AnswerFilterReplies(ctx);

    bool locked = false;
    {
        // The presence of a row is what locks the view; its contents are not read.
        TStatement lock(db, "SELECT 1 FROM dv_view_rows_locked WHERE ksViewId = ?1");
        lock.Bind(1, viewId);
        locked = lock.Step();
    }
    // The client's own marks of this name were removed at the start, so the reply carries one only
    // if this request earns it. The switch wins over the table: its packet text becomes the value,
    // while a locked view gets "1".
    if (sw.Kind == QLatin1String("frame-disabled") || locked)
        ctx.AddListItem("ViewSpecOverrides", {{"ksViewId", QString::number(viewId)},
                                              {"FieldName", QString()},
                                              {"PropertyName", QStringLiteral("##FrameDisabled##")},
                                              {"Value", sw.Kind == QLatin1String("frame-disabled") ? QString::fromUtf8(sw.Packet) : QStringLiteral("1")},
                                              {"ServerOnly", QStringLiteral("0")}});
}

} // namespace

// A new data type must be added here and to the type test in GridData, or it would be handled as a
// layout save. If its fields are not prefixed "Detail", LevelPrefix needs a case as well.
void RegisterGridDataHandlers(THandlerRegistry &registry)
{
    // The layout saves store the layout; a switch answers them as it answers the data requests.
    for (int type : {2, 3, 131, 116, 123, 124, 125, 126, 135, 136})
        registry.Register(type, GridData);
}
