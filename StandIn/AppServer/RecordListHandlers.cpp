/*
 * Answers requests that act on selected records: copying them out as a list, pasting copies,
 * moving them in a tree, giving a script text and registering documents. PasteCopies and
 * MoveCutRecords share TableOfView and ListedIds, which turn the request into a table, its key
 * column and the ids. Both write inside one transaction whose scope guard rolls back, so an
 * exception undoes the records already written. CopyRecords has no query of its own for the
 * records but runs the registered handler of request 4 once for each key, so that handler must be
 * registered too.
 */
#include "StandIn/AppServer/RecordListHandlers.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/SessionServiceHandlers.h"
#include "StandIn/AppServer/Statement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

#include <libxml/tree.h>

namespace {

qint64 NumberOf(const QString &text, const QString &what)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw Exception(QStringLiteral("%1 is not a number: \"%2\".").arg(what, text));
    return n;
}

struct TListTable
{
    QString Table, KeyColumn;
};

// The table comes from the view's MasterTable and the key from the table's schema, where pk = 1
// marks the first column of the primary key. A table without a declared primary key, or one that
// does not exist, gives no row and is refused.
TListTable TableOfView(sqlite3 *db, qint64 viewId)
{
    TListTable t;
    TStatement view(db, "SELECT COALESCE(MasterTable, '') FROM ksView WHERE ksViewId = ?1");
    view.Bind(1, viewId);
    if (!view.Step() || view.Text(0).trimmed().isEmpty())
        throw Exception(QStringLiteral("View %1 has no table of its own.").arg(viewId));
    t.Table = view.Text(0).trimmed();
    TStatement columns(db, "SELECT name FROM pragma_table_info(?1) WHERE pk = 1");
    columns.Bind(1, t.Table);
    if (!columns.Step())
        throw Exception(QStringLiteral("The table of view %1 has no key.").arg(viewId));
    t.KeyColumn = columns.Text(0);
    return t;
}

QString Quoted(const QString &name) { return QString::fromUtf8(SqlQuotedName(name)); }

// The record ids of the request's ObjectList.
QList<qint64> ListedIds(TRequestContext &ctx, qint64 viewId)
{
    // Ids keep the order of the list, and a duplicate stays in it. MoveCutRecords relies on the
    // order, since it places each moved record last in turn.
    QList<qint64> ids;
    xmlNode *list = XmlChild(ctx.BodyNode(), "ObjectList");
    for (xmlNode *item : XmlChildren(list, "Objects")) {
        // The ids are later looked up in the one table of viewId; an id from another view could
        // hit an unrelated row with the same number.
        const qint64 itemView = NumberOf(XmlElementText(XmlChild(item, "ksViewId")), QStringLiteral("ksViewId"));
        if (itemView != viewId)
            throw Exception(QStringLiteral("A record of view %1 does not belong to view %2.").arg(itemView).arg(viewId));
        ids << NumberOf(XmlElementText(XmlChild(item, "ID")), QStringLiteral("ID"));
    }
    if (ids.isEmpty())
        throw Exception(QStringLiteral("Request %1 lists no records.").arg(ctx.RequestType()));
    return ids;
}

QString Escaped(const QString &text) { return text.toHtmlEscaped(); }

// 38: the selected records as a record list, each with its whole record (request 4's packet).
void CopyRecords(TRequestContext &ctx)
{
    CheckFaultSwitch(ctx);
    ctx.SessionUser();
    sqlite3 *db = ctx.Db();
    const qint64 viewId = NumberOf(ctx.BodyValue("Master_ksViewId"), QStringLiteral("Master_ksViewId"));
    const QStringList keys = ctx.BodyValue("ServerData").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (keys.isEmpty())
        throw Exception(QStringLiteral("Request 38 names no record in ServerData."));
    QStringList captionFields;
    {
        TStatement view(db, "SELECT COALESCE(CaptionFields, '') FROM ksView WHERE ksViewId = ?1");
        view.Bind(1, viewId);
        if (!view.Step())
            throw Exception(QStringLiteral("View %1 does not exist.").arg(viewId));
        captionFields = view.Text(0).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    const TRequestHandler *record = ctx.Server().Handlers().Find(4);
    if (!record)
        throw Exception(QStringLiteral("The server has no record request."));
    QString xml = QStringLiteral("<ObjectList><ListType>2</ListType>");
    for (const QString &key : keys) {
        // The handler works on this same request body: it takes the key from MasterViewPosition
        // and leaves its packet in ClientData, which must be read before the next key's turn
        // overwrites it.
        ctx.SetBodyValue("MasterViewPosition", QString::number(NumberOf(key, QStringLiteral("key"))));
        (*record)(ctx);
        const QString data = ctx.BodyValue("ClientData");
        TClientDataSet packet;
        // The packet is decoded only to read the caption; the list gets the Base64 text itself.
        // With caption fields Code;Name and values A1 and Bolt the caption is "A1 Bolt"; a field
        // the packet lacks is passed over.
        packet.SetData(Base64Decode(data.toLatin1()));
        QStringList caption;
        for (const QString &f : std::as_const(captionFields))
            if (const TField *field = packet.FindField(f.trimmed()))
                caption << field->AsString();
        // The last three values go in through one arg() call, which replaces the markers in a
        // single pass, so a caption containing "%4" is not taken for a marker. Base64 text has no
        // characters that XML reserves and needs no escaping.
        xml += QStringLiteral("<Objects><ksViewId>%1</ksViewId><ksObjectId>-1</ksObjectId><ID>%2</ID>"
                              "<Caption>%3</Caption><CompleteData>%4</CompleteData>"
                              "<SQLDatabaseName>SorvelDemo</SQLDatabaseName></Objects>")
                       .arg(viewId)
                       .arg(key.trimmed(), Escaped(caption.join(QLatin1Char(' '))), data);
    }
    xml += QStringLiteral("</ObjectList>");
    ctx.SetBodyValue("MasterViewPosition", QStringLiteral("-1"));
    ctx.SetBodyValue("ServerData", QString());
    ctx.SetBodyValue("ClientData", xml);
}

// 129: DetailViewPosition copies of every listed record, unique columns made unique by the new key.
void PasteCopies(TRequestContext &ctx)
{
    CheckFaultSwitch(ctx);
    ctx.SessionUser();
    sqlite3 *db = ctx.Db();
    const qint64 viewId = NumberOf(ctx.BodyValue("Master_ksViewId"), QStringLiteral("Master_ksViewId"));
    const qint64 copies = NumberOf(ctx.BodyValue("DetailViewPosition"), QStringLiteral("DetailViewPosition"));
    if (copies < 1 || copies > 1000)
        throw Exception(QStringLiteral("%1 copies cannot be made.").arg(copies));
    const TListTable t = TableOfView(db, viewId);
    const QList<qint64> ids = ListedIds(ctx, viewId);
    QStringList columns, unique;
    {
        TStatement info(db, "SELECT name FROM pragma_table_info(?1) WHERE pk = 0");
        info.Bind(1, t.Table);
        while (info.Step())
            columns << info.Text(0);
        TStatement indexes(db, "SELECT ii.name FROM pragma_index_list(?1) il, pragma_index_info(il.name) ii "
                               "WHERE il.\"unique\" = 1 AND il.origin <> 'pk'");
        indexes.Bind(1, t.Table);
        while (indexes.Step())
            unique << indexes.Text(0);
    }
    QStringList select, quotedColumns;
    for (const QString &c : std::as_const(columns))
        quotedColumns << Quoted(c);
    // A code "A1" copied under the new key 57 becomes "A1-57". A NULL stays NULL through ||, and a
    // unique index in SQLite accepts any number of NULLs.
    for (const QString &c : std::as_const(columns))
        select << (unique.contains(c) ? Quoted(c) + QStringLiteral(" || '-' || ?2") : Quoted(c));
    // ?1 is the key of the record copied; ?2 is the new key, used both as the key value and in the
    // suffix. quotedColumns and select follow the same column order, so each value lands in its
    // own column.
    const QString sql = QStringLiteral("INSERT INTO %1 (%2, %3) SELECT ?2, %4 FROM %1 WHERE %2 = ?1")
                                .arg(Quoted(t.Table), Quoted(t.KeyColumn))
                                .arg(quotedColumns.join(QStringLiteral(", ")), select.join(QStringLiteral(", ")));
    TStatement(db, "BEGIN").Step();
    // Stays armed until it is dismissed after COMMIT, so a missing record late in the list also
    // removes the copies already made.
    auto rollback = ScopeGuard([db] { sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr); });
    for (qint64 id : ids) {
        for (qint64 n = 0; n < copies; ++n) {
            // Asked afresh for each copy, since the previous insert has raised the maximum: with a
            // highest key of 10 the copies get 11, 12 and so on.
            TStatement next(db, QStringLiteral("SELECT COALESCE(MAX(%1), 0) + 1 FROM %2").arg(Quoted(t.KeyColumn), Quoted(t.Table)).toUtf8());
            next.Step();
            const qint64 newId = next.Int(0);
            TStatement insert(db, sql.toUtf8());
            insert.Bind(1, id);
            insert.Bind(2, newId);
            insert.Step();
            // INSERT ... SELECT from an id that does not exist is no SQL error; it inserts zero
            // rows, and only the change count shows it.
            if (sqlite3_changes(db) != 1)
                throw Exception(QStringLiteral("Record %1 of view %2 does not exist.").arg(id).arg(viewId));
        }
    }
    TStatement(db, "COMMIT").Step();
    rollback.dismiss();
}

// 13, 14 and 133: the listed records move under the parent named in IgnoreRequiredFields.
void MoveCutRecords(TRequestContext &ctx)
{
    CheckFaultSwitch(ctx);
    ctx.SessionUser();
    sqlite3 *db = ctx.Db();
    const int type = ctx.RequestType();
    // The three requests differ in the level whose view is meant: 13 the master, 14 the detail,
    // 133 the subdetail.
    const char *viewElement = type == 13 ? "Master_ksViewId" : type == 133 ? "SubDetail_ksViewId" : "Detail_ksViewId";
    const qint64 viewId = NumberOf(ctx.BodyValue(viewElement), QString::fromLatin1(viewElement));
    // A parent of -1 stands for the top level and is stored as NULL in the parent column.
    const qint64 parent = NumberOf(ctx.BodyValue("IgnoreRequiredFields"), QStringLiteral("IgnoreRequiredFields"));
    const TListTable t = TableOfView(db, viewId);
    QString parentColumn;
    {
        TStatement p(db, "SELECT column_name FROM dv_view_parent_column WHERE ksViewId = ?1");
        p.Bind(1, viewId);
        if (!p.Step())
            throw Exception(QStringLiteral("The records of view %1 are no tree.").arg(viewId));
        parentColumn = p.Text(0);
    }
    QString orderColumn;
    {
        TStatement o(db, "SELECT column_name FROM dv_view_order_column WHERE ksViewId = ?1");
        o.Bind(1, viewId);
        if (o.Step())
            orderColumn = o.Text(0);
    }
    const QList<qint64> ids = ListedIds(ctx, viewId);
    TStatement(db, "BEGIN").Step();
    auto rollback = ScopeGuard([db] { sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr); });
    for (qint64 id : ids) {
        // Neither under itself nor under one of its own descendants: the tree would lose the branch.
        for (qint64 above = parent, steps = 0; above != -1 && steps < 10000; ++steps) {
            // The loop climbs from the new parent to the root. Moving 5 under 9 when 9 is a child
            // of 5 meets 5 on the second step and is refused. The step limit ends the climb if the
            // stored chain already runs in a circle.
            if (above == id)
                throw Exception(QStringLiteral("A record cannot move under itself."));
            TStatement up(db, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?1")
                                      .arg(Quoted(parentColumn), Quoted(t.Table), Quoted(t.KeyColumn))
                                      .toUtf8());
            up.Bind(1, above);
            above = up.Step() && !up.IsNull(0) ? up.Int(0) : -1;
        }
        TStatement move(db, QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE %3 = ?2")
                                    .arg(Quoted(t.Table), Quoted(parentColumn), Quoted(t.KeyColumn))
                                    .toUtf8());
        if (parent == -1)
            move.BindNull(1);
        else
            move.Bind(1, parent);
        move.Bind(2, id);
        move.Step();
        // A moved record comes last among its new siblings, in an order of its own.
        if (!orderColumn.isEmpty()) {
            // IS also matches NULL, so records at the top level count as siblings, which = would
            // not do. The record already sits under the new parent and is excluded by its key, or
            // its old number could raise the maximum. Siblings numbered 1, 2, 3 give 4; an only
            // child gets 1.
            TStatement last(db, QStringLiteral("UPDATE %1 SET %2 = (SELECT COALESCE(MAX(%2), 0) + 1 FROM %1 WHERE "
                                               "%3 IS ?1 AND %4 <> ?2) WHERE %4 = ?2")
                                        .arg(Quoted(t.Table), Quoted(orderColumn), Quoted(parentColumn), Quoted(t.KeyColumn))
                                        .toUtf8());
            if (parent == -1)
                last.BindNull(1);
            else
                last.Bind(1, parent);
            last.Bind(2, id);
            last.Step();
        }
    }
    TStatement(db, "COMMIT").Step();
    rollback.dismiss();
}

// 140: the script of the selected rows as a reply message.
void ScriptOfRows(TRequestContext &ctx)
{
    CheckFaultSwitch(ctx);
    ctx.SessionUser();
    // No record is read: for view 12 and rows "3;4" the message is "-- view 12, rows 3;4".
    const QString rows = ctx.BodyValue("MasterViewSelectedRows");
    ctx.AddReconcileMessage(2, 0, QString(),
                            QStringLiteral("-- view %1, rows %2").arg(ctx.BodyValue("Master_ksViewId"), rows));
    TStatement keep(ctx.Db(), "INSERT INTO dv_script_request (view_id, detail_view_id, subdetail_view_id, position, rows) "
                              "VALUES (?1, ?2, ?3, ?4, ?5)");
    keep.Bind(1, ctx.BodyValue("Master_ksViewId"));
    keep.Bind(2, ctx.BodyValue("Detail_ksViewId"));
    keep.Bind(3, ctx.BodyValue("SubDetail_ksViewId"));
    keep.Bind(4, ctx.BodyValue("MasterViewPosition"));
    keep.Bind(5, rows);
    keep.Step();
}

// 119 and 120 register a document and its version for the record; 151 keeps the uploaded files. The
// switches of dv_document_switch decide whether the document is checked out or temporary.
void RegisterDocument(TRequestContext &ctx)
{
    CheckFaultSwitch(ctx);
    ctx.SessionUser();
    sqlite3 *db = ctx.Db();
    const int type = ctx.RequestType();
    if (ctx.BodyValue("ksProgramModuleId").trimmed() != QLatin1String("12"))
        throw Exception(QStringLiteral("Documents belong to module 12."));
    xmlNode *pp = XmlChild(ctx.BodyNode(), "PrintProcessor");
    const qint64 reportId = NumberOf(XmlElementText(XmlChild(pp, "ksReportId")), QStringLiteral("ksReportId"));
    const QString position = ctx.BodyValue("MasterViewPosition");
    // These defaults hold for a report without a row in dv_document_switch: the document is then
    // temporary and not checked out. An empty file_name in the row keeps the default name too.
    QString fileName = QStringLiteral("dokument.pdf"), name = QStringLiteral("DOK");
    bool checkedOut = false, temporary = true;
    {
        TStatement sw(db, "SELECT COALESCE(file_name, ''), checked_out, temporary FROM dv_document_switch WHERE ksReportId = ?1");
        sw.Bind(1, reportId);
        if (sw.Step()) {
            if (!sw.Text(0).isEmpty())
                fileName = sw.Text(0);
            checkedOut = sw.Int(1) != 0;
            temporary = sw.Int(2) != 0;
        }
    }
    if (type == 151) {
        // The upload is the document's new version; the reply names it.
        const qint64 previous = NumberOf(ctx.BodyValue("DetailViewPosition"), QStringLiteral("DetailViewPosition"));
        // The version table has one set of columns for all three request types; here selected_rows
        // holds the number of the previous version and ready_file the value of Master_SortFields.
        TStatement next(db, "INSERT INTO dv_document_version (request_type, report_id, view_id, position, selected_rows, "
                            "ready_file) VALUES (151, ?1, ?2, ?3, ?4, ?5)");
        next.Bind(1, reportId);
        next.Bind(2, ctx.BodyValue("Master_ksViewId"));
        next.Bind(3, position);
        next.Bind(4, QString::number(previous));
        next.Bind(5, ctx.BodyValue("Master_SortFields"));
        next.Step();
        // Must be read before the uploads are inserted, because those inserts change the last row
        // id.
        const qint64 version = sqlite3_last_insert_rowid(db);
        ctx.SetBodyValue("DetailViewPosition", QString::number(version));
        for (xmlNode *item : XmlChildren(ctx.BodyNode(), "DownloadFileList")) {
            TStatement keep(db, "INSERT INTO dv_document_upload (version_id, file_name, content) VALUES (?1, ?2, ?3)");
            keep.Bind(1, version);
            keep.Bind(2, XmlElementText(XmlChild(item, "FileName")));
            keep.Bind(3, XmlElementText(XmlChild(item, "FileContent")));
            keep.Step();
        }
        // The two Changed elements carry flags of the document here: checked out in the first,
        // temporary in the second.
        ctx.SetBodyValue("MasterViewPositionChanged", checkedOut ? QStringLiteral("true") : QStringLiteral("false"));
        ctx.SetBodyValue("DetailViewPositionChanged", temporary ? QStringLiteral("true") : QStringLiteral("false"));
        return;
    }
    TStatement add(db, "INSERT INTO dv_document_version (request_type, report_id, view_id, position, selected_rows, ready_file) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    add.Bind(1, qint64(type));
    add.Bind(2, reportId);
    add.Bind(3, ctx.BodyValue("Master_ksViewId"));
    add.Bind(4, position);
    add.Bind(5, ctx.BodyValue("MasterViewSelectedRows"));
    add.Bind(6, ctx.BodyValue("Detail_RequiredFields"));
    add.Step();
    const qint64 version = sqlite3_last_insert_rowid(db);
    // The files the report's document hands over (attach: the stored document itself), and the data the
    // client's report renders from.
    {
        TStatement items(db, "SELECT SendType, FileName, FileContent, Path FROM dv_document_download "
                             "WHERE ksReportId = ?1 AND request_type = ?2 ORDER BY item_order");
        items.Bind(1, reportId);
        items.Bind(2, qint64(type));
        while (items.Step())
            ctx.AddListItem("DownloadFileList", {{"SendType", QString::number(items.Int(0))},
                                                 {"FileName", items.Text(1)},
                                                 {"FileContent", items.Text(2)},
                                                 {"Path", items.Text(3)}});
        TStatement data(db, "SELECT COALESCE(client_data, '') FROM dv_document_switch WHERE ksReportId = ?1");
        data.Bind(1, reportId);
        // The type is tested first, so for 120 the statement is not even stepped and ClientData is
        // not set from it.
        if (type == 119 && data.Step() && !data.Text(0).isEmpty())
            ctx.SetBodyValue("ClientData", data.Text(0));
    }
    ctx.SetBodyValue("Master_SortFields", QStringLiteral("upload.bin"));
    ctx.SetBodyValue("MasterViewPositionChanged", checkedOut ? QStringLiteral("true") : QStringLiteral("false"));
    ctx.SetBodyValue("DetailViewPositionChanged", temporary ? QStringLiteral("true") : QStringLiteral("false"));
    ctx.SetBodyValue("MasterViewNextCode", name + position.trimmed());
    // The new version's number goes out in the same element from which request 151 reads the
    // previous version.
    ctx.SetBodyValue("DetailViewPosition", QString::number(version));
    ctx.SetBodyValue("Master_VisibleFields", fileName);
}

} // namespace

// MoveCutRecords and RegisterDocument each serve three request numbers and tell them apart by
// ctx.RequestType(), so a number added to either loop also needs its case in the handler.
void RegisterRecordListHandlers(THandlerRegistry &registry)
{
    registry.Register(38, CopyRecords);
    registry.Register(129, PasteCopies);
    for (int type : {13, 14, 133})
        registry.Register(type, MoveCutRecords);
    registry.Register(140, ScriptOfRows);
    for (int type : {119, 120, 151})
        registry.Register(type, RegisterDocument);
}
