/*
 * Answers requests for a single record of a view and for the rows of one edit tab's grid.
 * RecordData takes the view's stored query and field list from SQLite, wraps the query in a SELECT
 * with the key bound, and packs the row into a client dataset that goes back Base64-encoded in
 * ClientData. NestedDetails describes the detail tabs before that dataset is created, because
 * their nested tables are part of its structure; FillNestedDetail then loads them by the record's
 * own field values. The SELECT lists and the packet columns are built side by side and must keep
 * the same order.
 */
#include "StandIn/AppServer/RecordHandlers.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/FilterValues.h"
#include "StandIn/AppServer/GridDataHandlers.h"
#include "StandIn/AppServer/PacketWriter.h"
#include "StandIn/AppServer/SessionServiceHandlers.h"
#include "StandIn/AppServer/Statement.h"

#include <QStringList>
#include <QXmlStreamReader>

namespace {

// The packet of the record a new record is pasted or duplicated from: the CompleteData of the first record
// of the list the client sends with the insert (an ObjectList, or one Objects element); empty without one.
QByteArray PastedRecordPacket(const QString &clientData)
{
    // Text without the tag is not parsed at all. Malformed XML ends the loop through atEnd() and
    // gives an empty packet, not an exception.
    if (!clientData.contains(QLatin1String("<CompleteData>")))
        return QByteArray();
    QXmlStreamReader xml(clientData);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("CompleteData"))
            return Base64Decode(xml.readElementText().trimmed().toLatin1());
    return QByteArray();
}

struct TLookupSource
{
    QString Field, Table, Key, Alias, Caption;
};

// A detail tab whose grid shows the record's own rows: its nested table "Detail_<view>_<tab>", the
// detail view's fields and the fields that connect a detail row to the record.
struct TNestedDetail
{
    QString Name, Sql;
    std::vector<TViewField> Fields;
    // The two lists run in parallel: "OrderID=ID;Year=Year" gives DetailKeys OrderID, Year and
    // MasterKeys ID, Year, and entry i of one is compared with entry i of the other.
    QStringList DetailKeys, MasterKeys;
};

constexpr int kMaxNestedRows = 5000;

std::vector<TNestedDetail> NestedDetails(sqlite3 *db, qint64 viewId)
{
    std::vector<TNestedDetail> out;
    // The inner join drops a tab whose view has no stored query, so such a tab gets no nested
    // table.
    TStatement tabs(db, "SELECT t.ksEditTabId, t.Tab_ksViewId, COALESCE(t.MasterConnections, ''), q.sql FROM ksEditTab t "
                        "JOIN dv_view_query q ON q.ksViewId = t.Tab_ksViewId "
                        "WHERE t.ksViewId = ?1 AND t.GridStyle IN ('1', '3') ORDER BY t.FOrder");
    tabs.Bind(1, viewId);
    while (tabs.Step()) {
        TNestedDetail d;
        // Column 1 is the tab's view and column 0 the tab itself: view 20 on tab 7 gives
        // Detail_20_7. FillNestedDetail finds the nested table again by this name.
        d.Name = QStringLiteral("Detail_%1_%2").arg(tabs.Int(1)).arg(tabs.Int(0));
        d.Sql = tabs.Text(3);
        d.Fields = ViewFields(db, tabs.Int(1));
        // "Detail=Master" pairs, ";"-separated.
        for (const QString &pair : tabs.Text(2).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            d.DetailKeys << pair.section(QLatin1Char('='), 0, 0).trimmed();
            d.MasterKeys << pair.section(QLatin1Char('='), 1).trimmed();
        }
        if (!d.Fields.empty())
            out.push_back(std::move(d));
    }
    return out;
}

void FillNestedDetail(sqlite3 *db, const TNestedDetail &d, TClientDataSet &record)
{
    // Works on the record that is current in the dataset, whose fields supply the key values.
    auto *field = dynamic_cast<TDataSetField *>(record.FindField(d.Name));
    if (!field)
        return;
    std::vector<TPacketColumn> columns;
    QStringList select, where;
    for (const TViewField &f : d.Fields) {
        columns.push_back(f.Column);
        // A formula field is not read from the query; a NULL under its name holds its place, so
        // that the select list still matches columns.
        select << (f.Formula ? QStringLiteral("NULL AS ") : QStringLiteral("v.")) + QString::fromUtf8(SqlQuotedName(f.Name));
    }
    // Parameters are numbered from 1 in the order of the key pairs, and the binding loop below
    // uses the same i + 1. Without pairs there is no WHERE, and the tab's whole query is read up
    // to the limit.
    for (int i = 0; i < d.DetailKeys.size(); ++i)
        where << QStringLiteral("v.%1 = ?%2").arg(QString::fromUtf8(SqlQuotedName(d.DetailKeys.at(i)))).arg(i + 1);
    QString sql = QStringLiteral("SELECT %1 FROM (%2) AS v").arg(select.join(QStringLiteral(", ")), d.Sql);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    TStatement rows(db, sql.toUtf8());
    for (int i = 0; i < d.MasterKeys.size(); ++i) {
        const TField *master = record.FindField(d.MasterKeys.at(i));
        const QString value = master ? master->AsString() : QString();
        // SQLite does not regard the integer 42 and the text '42' as equal unless column affinity
        // converts one of them, so a value that reads as a whole number is bound as an integer. A
        // master field that is not found gives an empty string, which is bound as text.
        bool whole = false;
        const qint64 number = value.toLongLong(&whole);
        if (whole)
            rows.Bind(i + 1, number);
        else
            rows.Bind(i + 1, value);
    }
    AppendRows(rows, d.Name, columns, *field->NestedDataSet(), kMaxNestedRows, nullptr);
}

void RecordData(TRequestContext &ctx)
{
    CheckFaultSwitch(ctx);
    ctx.SessionUser();
    sqlite3 *db = ctx.Db();
    bool ok = false;
    qint64 viewId = ctx.BodyValue("Master_ksViewId").trimmed().toLongLong(&ok);
    if (!ok)
        throw Exception(QStringLiteral("The record request names no view in Master_ksViewId."));
    // A switch of the demo answers a view's records with another view's form.
    if (TStatement table(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'dv_edit_view_switch'"); table.Step()) {
        TStatement answer(db, "SELECT answer_ksViewId FROM dv_edit_view_switch WHERE ksViewId = ?1");
        answer.Bind(1, viewId);
        if (answer.Step()) {
            viewId = answer.Int(0);
            // The new id is written back to the body so that the reply names the view whose form
            // it carries; everything below works with that id too.
            ctx.SetBodyValue("Master_ksViewId", QString::number(viewId));
        }
    }
    const QString insertText = ctx.BodyValue("MasterViewIsInsert").trimmed();
    const bool isInsert = insertText == QLatin1String("1") || insertText.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    const qint64 position = ctx.BodyValue("MasterViewPosition").trimmed().toLongLong(&ok);
    if (!ok && !isInsert)
        throw Exception(QStringLiteral("The record request of view %1 names no record in MasterViewPosition.").arg(viewId));
    TStatement query(db, "SELECT sql FROM dv_view_query WHERE ksViewId = ?1");
    query.Bind(1, viewId);
    if (!query.Step())
        throw Exception(QStringLiteral("The server has no data for view %1.").arg(viewId));
    const QString viewSql = query.Text(0);
    const std::vector<TViewField> fields = ViewFields(db, viewId);
    QString key;
    {
        TStatement view(db, "SELECT COALESCE(PrimaryIndexFields, '') FROM ksView WHERE ksViewId = ?1");
        view.Bind(1, viewId);
        // Only the first field of the index is used: "ID;Line" gives ID. MasterViewPosition holds
        // one number, which can be matched with one field only.
        if (view.Step())
            key = view.Text(0).section(QLatin1Char(';'), 0, 0).trimmed();
    }
    if (key.isEmpty() || fields.empty())
        throw Exception(QStringLiteral("View %1 has no key to find a record by.").arg(viewId));

    // The view's fields, then each lookup field's companions from its linked table.
    std::vector<TPacketColumn> columns;
    QStringList select;
    for (const TViewField &f : fields) {
        columns.push_back(f.Column);
        select << (f.Formula ? QStringLiteral("NULL AS ") : QStringLiteral("v.")) + QString::fromUtf8(SqlQuotedName(f.Name));
    }
    for (const TViewField &f : fields) {
        TStatement source(db, "SELECT s.table_name, s.key_column, s.alias_column, s.caption_column FROM ksViewSpec v "
                              "JOIN dv_lookup_source s ON s.ksSfkId = v.ksSfkId WHERE v.ksViewId = ?1 AND v.FieldName = ?2");
        source.Bind(1, viewId);
        source.Bind(2, f.Name);
        if (!source.Step() || f.Formula)
            continue;
        const QString table = QString::fromUtf8(SqlQuotedName(source.Text(0)));
        // The bracket at the end closes the subselect that the select list opens below. A scalar
        // subselect, unlike an inner join, keeps the record when the linked row is missing: the
        // companion is then NULL.
        const QString where = QStringLiteral(" FROM %1 AS t WHERE t.%2 = v.%3)")
                                      .arg(table, QString::fromUtf8(SqlQuotedName(source.Text(1))),
                                           QString::fromUtf8(SqlQuotedName(f.Name)));
        const QString a = f.Name + QStringLiteral("__A"), t0 = f.Name + QStringLiteral("__T0"),
                      c = f.Name + QStringLiteral("__C");
        select << QStringLiteral("(SELECT t.%1%2 AS %3").arg(QString::fromUtf8(SqlQuotedName(source.Text(2))), where,
                                                              QString::fromUtf8(SqlQuotedName(a)))
               << QStringLiteral("(SELECT t.%1%2 AS %3").arg(QString::fromUtf8(SqlQuotedName(source.Text(3))), where,
                                                              QString::fromUtf8(SqlQuotedName(t0)))
               << QStringLiteral("'1' AS %1").arg(QString::fromUtf8(SqlQuotedName(c)));
        columns.push_back({a, ftWideString, 100});
        columns.push_back({t0, ftWideString, 200});
        columns.push_back({c, ftWideString, 1});
    }
    TFilterConditions conditions;
    // The conditions' values take parameters 1 to n and the key takes n + 1: with two values the
    // key is ?3. The key's number is therefore known only after this call has filled conditions.
    const QString boundSql = BindMasterFieldValues(ctx, viewSql, conditions);
    const QString sql = QStringLiteral("SELECT %1 FROM (%2) AS v WHERE v.%3 = ?%4")
                                .arg(select.join(QStringLiteral(", ")), boundSql, QString::fromUtf8(SqlQuotedName(key)))
                                .arg(conditions.Values.size() + 1);
    TStatement rows(db, sql.toUtf8());
    for (int i = 0; i < conditions.Values.size(); ++i) {
        bool whole = false;
        const qint64 number = conditions.Values.at(i).toLongLong(&whole);
        if (whole)
            rows.Bind(i + 1, number);
        else
            rows.Bind(i + 1, conditions.Values.at(i));
    }
    rows.Bind(int(conditions.Values.size()) + 1, position);

    // The record, with the rows of its detail tabs (styles 1 and 3) as nested tables.
    const std::vector<TNestedDetail> details = NestedDetails(db, viewId);
    TClientDataSet cds;
    // Every definition, nested ones included, must be in place before CreateDataSet. The plain
    // columns come first, in the order of the select list, and the nested tables follow.
    for (const TPacketColumn &c : columns)
        cds.FieldDefs()->Add(c.Name, c.Type, c.Size);
    for (const TNestedDetail &d : details) {
        TFieldDef *nested = cds.FieldDefs()->AddFieldDef();
        nested->Name = d.Name;
        nested->DataType = ftDataSet;
        for (const TViewField &f : d.Fields)
            nested->ChildDefs()->Add(f.Column.Name, f.Column.Type, f.Column.Size);
    }
    cds.CreateDataSet();
    cds.SetLogChanges(false);
    // The statement prepared above is not stepped on this path. Only the view's own fields are
    // filled; the lookup companions and nested tables of a new record stay empty.
    if (isInsert) {
        // A new record: one row of the fields' default values, under a key no stored record has; a pasted
        // or duplicated record's values come in place of the defaults.
        TClientDataSet pasted;
        if (const QByteArray packet = PastedRecordPacket(ctx.BodyValue("ClientData")); !packet.isEmpty()) {
            pasted.SetData(packet);
            if (pasted.Active() && !pasted.IsEmpty())
                pasted.First();
        }
        cds.Append();
        for (const TViewField &f : fields) {
            TField *field = cds.FindField(f.Name);
            if (!field)
                continue;
            // The key is tested before the pasted values, so that a duplicated record cannot bring
            // the key of its source along.
            if (f.Name.compare(key, Qt::CaseInsensitive) == 0) {
                field->SetAsString(QStringLiteral("-1"));
                continue;
            }
            // A field that the pasted record has is settled even when it is null: it stays null
            // and gets no default. A field the pasted record lacks falls through to the default
            // below.
            if (const TField *from = pasted.Active() && !pasted.IsEmpty() ? pasted.FindField(f.Name) : nullptr) {
                if (!from->IsNull())
                    field->SetValue(from->Value());
                continue;
            }
            TStatement def(db, "SELECT COALESCE(DefaultValue, '') FROM ksViewSpec WHERE ksViewId = ?1 AND FieldName = ?2");
            def.Bind(1, viewId);
            def.Bind(2, f.Name);
            if (def.Step() && !def.Text(0).isEmpty())
                field->SetAsString(def.Text(0));
        }
        cds.Post();
        ctx.SetBodyValue("MasterViewPosition", QStringLiteral("-1"));
        ctx.SetBodyBytes("ClientData", Base64Encode(cds.Data()));
        return;
    }
    // At most one row is wanted. The callback reads the key values for the detail tabs through
    // cds, so it depends on the new row being current.
    const int count = AppendRows(rows, QStringLiteral("view %1").arg(viewId), columns, cds, 1, [&] {
        for (const TNestedDetail &d : details)
            FillNestedDetail(db, d, cds);
    });
    // For view 5 and position 9 the text reads "Zapis 9 pogleda 5 ne obstaja.", and no packet is
    // written to ClientData.
    if (count == 0) {
        // The user may open a record someone else has just deleted: the reply says so.
        ctx.AddReconcileMessage(1, 1, QString(), QStringLiteral("Zapis %2 pogleda %1 ne obstaja.").arg(viewId).arg(position));
        return;
    }
    // The record goes out as stored: its nested rows carry no change of their own.
    cds.MergeChangeLog();
    ctx.SetBodyBytes("ClientData", Base64Encode(cds.Data()));
}

// Request 162: the rows of an edit tab's detail grid (Detail_ksEditTabId) for the record at
// MasterViewPosition; the tab's connections name the record's key.
void EditTabDetailData(TRequestContext &ctx)
{
    CheckFaultSwitch(ctx);
    ctx.SessionUser();
    sqlite3 *db = ctx.Db();
    bool ok = false;
    const qint64 tabId = ctx.BodyValue("Detail_ksEditTabId").trimmed().toLongLong(&ok);
    if (!ok)
        throw Exception(QStringLiteral("The edit tab data request names no tab in Detail_ksEditTabId."));
    const qint64 position = ctx.BodyValue("MasterViewPosition").trimmed().toLongLong(&ok);
    if (!ok)
        throw Exception(QStringLiteral("The edit tab data request of tab %1 names no record.").arg(tabId));
    // Any GridStyle is accepted, unlike in NestedDetails; a tab whose view has no stored query
    // finds no row here and is refused.
    TStatement tab(db, "SELECT t.Tab_ksViewId, COALESCE(t.MasterConnections, ''), q.sql FROM ksEditTab t "
                       "JOIN dv_view_query q ON q.ksViewId = t.Tab_ksViewId WHERE t.ksEditTabId = ?1");
    tab.Bind(1, tabId);
    if (!tab.Step())
        throw Exception(QStringLiteral("Edit tab %1 has no detail grid on the server.").arg(tabId));
    TNestedDetail d;
    d.Name = QStringLiteral("edit tab %1").arg(tabId);
    d.Sql = tab.Text(2);
    d.Fields = ViewFields(db, tab.Int(0));
    std::vector<TPacketColumn> columns;
    QStringList select, where;
    for (const TViewField &f : d.Fields) {
        columns.push_back(f.Column);
        select << (f.Formula ? QStringLiteral("NULL AS ") : QStringLiteral("v.")) + QString::fromUtf8(SqlQuotedName(f.Name));
    }
    // Only the detail side of a pair is read, as no master record is loaded: OrderID=ID gives
    // v.OrderID = ?1, and the position itself is the value compared.
    for (const QString &pair : tab.Text(1).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        where << QStringLiteral("v.%1 = ?1").arg(QString::fromUtf8(SqlQuotedName(pair.section(QLatin1Char('='), 0, 0).trimmed())));
    QString sql = QStringLiteral("SELECT %1 FROM (%2) AS v").arg(select.join(QStringLiteral(", ")), d.Sql);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    TStatement rows(db, sql.toUtf8());
    if (!where.isEmpty())
        rows.Bind(1, position);
    int count = 0;
    const QByteArray packet = RowsPacket(rows, d.Name, columns, &count, kMaxNestedRows);
    ctx.SetBodyBytes("ClientData", Base64Encode(packet));
}

} // namespace

void AnswerRecordData(TRequestContext &ctx) { RecordData(ctx); }

void RegisterRecordHandlers(THandlerRegistry &registry)
{
    registry.Register(4, RecordData);
    // A tab the server fills answers with the record again, the tab's contents in it.
    registry.Register(147, RecordData);
    registry.Register(162, EditTabDetailData);
}
