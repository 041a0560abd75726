/*
 * Applies changes to the rows behind a view: deleting them, setting one field on many of them, and
 * moving them within their order. Each handler resolves the view to its table and key through
 * MasterTableOf, refuses views whose rows are locked, and reads its keys before it writes. The
 * writes run in one transaction, which a scope guard rolls back if an exception leaves before the
 * commit, so a request is applied whole or not at all. Deletes and moves arrive as a data set
 * change log, the mass setting as plain body values.
 */
#include "StandIn/AppServer/RecordChangeHandlers.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/GridDataHandlers.h"
#include "StandIn/AppServer/SessionServiceHandlers.h"
#include "StandIn/AppServer/Statement.h"

#include <QStringList>

#include <sqlite3.h>

namespace {

// Reads the key as it was before the change, from the current record of the change log. MoveRows
// uses it too, for modified records. A NULL key turns into an empty text, fails the conversion and
// raises.
qint64 DeletedKey(TClientDataSet &delta, const QString &keyField)
{
    TField *field = delta.FindField(keyField);
    if (!field)
        throw Exception(QStringLiteral("Brisani zapisi nimajo polja %1.").arg(keyField));
    bool ok = false;
    const qint64 key = VarToStr(field->OldValue()).toLongLong(&ok);
    if (!ok)
        throw Exception(QStringLiteral("Brisani zapis nima ključa."));
    return key;
}

// Raises when a row of another table still points to this one, or when an invoice is past status
// 1. The referring tables are found in the database's own foreign keys, so a new table with a
// declared key is covered without a change here. Tables listed in dv_owned_rows are left out
// because DeleteRows removes their rows itself.
void RefuseWhenReferenced(sqlite3 *db, const TMasterTable &t, qint64 key)
{
    // Every table that refers to the row, except those whose rows belong to it.
    TStatement refs(db, "SELECT m.name, f.\"from\" FROM sqlite_master m, pragma_foreign_key_list(m.name) f "
                        "WHERE m.type = 'table' AND f.\"table\" = ?1 AND NOT EXISTS (SELECT 1 FROM dv_owned_rows o "
                        "WHERE o.master_table = ?1 AND o.detail_table = m.name)");
    refs.Bind(1, t.Table);
    while (refs.Step()) {
        const QString table = refs.Text(0), column = refs.Text(1);
        // Table and column names cannot be bound as parameters, so they are quoted into the text;
        // the key is bound. One row found is enough to refuse.
        TStatement used(db, QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?1 LIMIT 1")
                                    .arg(QString::fromUtf8(SqlQuotedName(table)), QString::fromUtf8(SqlQuotedName(column)))
                                    .toUtf8());
        used.Bind(1, key);
        if (used.Step())
            throw Exception(QStringLiteral("Zapisa %1 ni mogoče brisati: nanj se sklicujejo zapisi tabele %2.").arg(key).arg(table));
    }
    // An extra rule for this one table, checked after the references: an invoice with a status
    // other than 1 is not deleted.
    if (t.Table == QLatin1String("invoice")) {
        TStatement status(db, "SELECT number FROM invoice WHERE id = ?1 AND status_id <> 1");
        status.Bind(1, key);
        if (status.Step())
            throw Exception(QStringLiteral("Račun %1 je potrjen; brišete lahko le osnutke.").arg(status.Text(0)));
    }
}

// A view whose rows the server forbids changing refuses every change of them, whatever the client offered.
void RefuseWhenRowsLocked(sqlite3 *db, qint64 viewId)
{
    // The presence of a row for the view is the lock; nothing else in it is read.
    TStatement locked(db, "SELECT 1 FROM dv_view_rows_locked WHERE ksViewId = ?1");
    locked.Bind(1, viewId);
    if (locked.Step())
        throw Exception(QStringLiteral("Zapisov pogleda %1 ni mogoče spreminjati.").arg(viewId));
}

// The view id of the level the request type belongs to.
qint64 LevelViewId(TRequestContext &ctx, const char *element, const char *what)
{
    // A missing, empty or non-numeric id raises here, before any table is looked up.
    bool ok = false;
    const qint64 viewId = ctx.BodyValue(element).trimmed().toLongLong(&ok);
    if (!ok)
        throw Exception(QStringLiteral("The %1 names no view in %2.").arg(QLatin1String(what), QLatin1String(element)));
    return viewId;
}

// Deletes the rows marked as deleted in the change log, together with the rows they own. All keys
// are gathered first, then all are checked, and only then does the first delete run.
void DeleteRows(TRequestContext &ctx)
{
    CheckFaultSwitch(ctx);
    ctx.SessionUser();
    sqlite3 *db = ctx.Db();
    const int type = ctx.RequestType();
    // The request type tells which level of the screen the rows belong to: 7 the master, 132 the
    // sub-detail, and 8, the remaining registered type, the detail.
    const char *viewElement = type == 7 ? "Master_ksViewId" : type == 132 ? "SubDetail_ksViewId" : "Detail_ksViewId";
    const qint64 viewId = LevelViewId(ctx, viewElement, "delete");
    RefuseWhenRowsLocked(db, viewId);
    const TMasterTable t = MasterTableOf(db, viewId);
    TClientDataSet delta;
    delta.SetData(Base64Decode(ctx.BodyValue("ClientData").toLatin1()));
    // Data that opens no data set is refused, so that it does not pass for a delete of nothing.
    if (!delta.Active())
        throw Exception(QStringLiteral("The delete carries no change log."));
    QList<qint64> keys;
    // Records with another status are passed over, not refused as in MoveRows.
    for (delta.First(); !delta.Eof(); delta.Next())
        if (delta.UpdateStatus() == usDeleted)
            keys << DeletedKey(delta, t.KeyField);

    TStatement(db, "BEGIN").Step();
    // Runs on any exception below. It calls sqlite3_exec directly and ignores the result, so it
    // raises nothing while another exception is on its way.
    auto rollback = ScopeGuard([db] { sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr); });
    // Being inside the transaction, the checks see the same data the deletes work on. As they all
    // come before the first delete, a row is refused even if the row that refers to it is in the
    // same request, unless that table is listed as owned.
    for (qint64 key : std::as_const(keys))
        RefuseWhenReferenced(db, t, key);
    for (qint64 key : std::as_const(keys)) {
        // Owned rows go before their master row, since an enforced foreign key would refuse to
        // delete a row that is still referred to.
        TStatement owned(db, "SELECT detail_table, detail_column FROM dv_owned_rows WHERE master_table = ?1");
        owned.Bind(1, t.Table);
        while (owned.Step()) {
            TStatement del(db, QStringLiteral("DELETE FROM %1 WHERE %2 = ?1")
                                       .arg(QString::fromUtf8(SqlQuotedName(owned.Text(0))),
                                            QString::fromUtf8(SqlQuotedName(owned.Text(1))))
                                       .toUtf8());
            del.Bind(1, key);
            del.Step();
        }
        // The condition uses the table's key column, while the key was read from the view's key
        // field; the two names may differ.
        TStatement del(db, QStringLiteral("DELETE FROM %1 WHERE %2 = ?1")
                                   .arg(QString::fromUtf8(SqlQuotedName(t.Table)), QString::fromUtf8(SqlQuotedName(t.KeyColumn)))
                                   .toUtf8());
        del.Bind(1, key);
        del.Step();
    }
    TStatement(db, "COMMIT").Step();
    // Must follow the commit: if the commit raises, the guard still has to roll back.
    rollback.dismiss();
    // Reached only after the commit, so an emptied change log goes with changes that were written.
    ctx.SetBodyValue("ClientData", QString());
}

// Sets one field to one value on the listed rows, for administrators only. The field has to pass
// two lookups: the view must show it as editable, and the server must have a table column mapped
// to it.
void SetFieldOnRows(TRequestContext &ctx)
{
    CheckFaultSwitch(ctx);
    const qint64 user = ctx.SessionUser();
    sqlite3 *db = ctx.Db();
    if (!UserIsAdmin(db, user))
        throw Exception(QStringLiteral("Nastavljanje vrednosti vsem zapisom je dovoljeno le skrbnikom."));
    bool ok = false;
    const qint64 viewId = ctx.BodyValue("Master_ksViewId").trimmed().toLongLong(&ok);
    if (!ok)
        throw Exception(QStringLiteral("The mass setting names no view in Master_ksViewId."));
    RefuseWhenRowsLocked(db, viewId);
    const QString field = ctx.BodyValue("MasterViewNextCode").trimmed();
    {
        // The field needs a caption and must not be read-only; a NULL ReadOnlyField counts as
        // editable. The block ends the statement before the next lookup.
        TStatement spec(db, "SELECT 1 FROM ksViewSpec WHERE ksViewId = ?1 AND SQLFieldName = ?2 AND "
                            "COALESCE(Caption, '') <> '' AND COALESCE(ReadOnlyField, '0') <> '1'");
        spec.Bind(1, viewId);
        spec.Bind(2, field);
        if (field.isEmpty() || !spec.Step())
            throw Exception(QStringLiteral("Polje \"%1\" ni polje pogleda %2, ki bi ga bilo mogoče nastaviti.").arg(field).arg(viewId));
    }
    const TMasterTable t = MasterTableOf(db, viewId);
    QString column;
    {
        // The column name comes from this mapping and not from the request, so the field's name
        // never gets into the UPDATE.
        TStatement map(db, "SELECT column_name FROM dv_view_table_column WHERE ksViewId = ?1 AND SQLFieldName = ?2");
        map.Bind(1, viewId);
        map.Bind(2, field);
        if (!map.Step())
            throw Exception(QStringLiteral("Polja \"%1\" pogleda %2 strežnik ne zapisuje.").arg(field).arg(viewId));
        column = map.Text(0);
    }
    QList<qint64> keys;
    // "12;15;" gives the keys 12 and 15, as empty parts are skipped. "12;x" raises here, before
    // the transaction, so row 12 is not changed either. An empty list leads to a transaction that
    // writes nothing.
    for (const QString &part : ctx.BodyValue("ServerData").split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qint64 key = part.trimmed().toLongLong(&ok);
        if (!ok)
            throw Exception(QStringLiteral("\"%1\" ni ključ zapisa.").arg(part));
        keys << key;
    }
    const QString value = ctx.BodyValue("ClientData");
    // The value may come as Base64 of UTF-8 text; "true" in this element, in any case, says that
    // it does.
    const bool base64 = ctx.BodyValue("MasterViewIsInsert").trimmed().toLower() == QLatin1String("true");
    TStatement(db, "BEGIN").Step();
    auto rollback = ScopeGuard([db] { sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr); });
    for (qint64 key : std::as_const(keys)) {
        TStatement set(db, QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE %3 = ?2")
                                   .arg(QString::fromUtf8(SqlQuotedName(t.Table)), QString::fromUtf8(SqlQuotedName(column)),
                                        QString::fromUtf8(SqlQuotedName(t.KeyColumn)))
                                   .toUtf8());
        // An empty value clears the column to NULL, whether or not Base64 was announced, so an
        // empty text cannot be stored this way.
        if (value.isEmpty())
            set.BindNull(1);
        else if (base64)
            set.Bind(1, QString::fromUtf8(Base64Decode(value.toLatin1())));
        else
            set.Bind(1, value);
        // A key without a row updates nothing and raises no error.
        set.Bind(2, key);
        set.Step();
    }
    TStatement(db, "COMMIT").Step();
    rollback.dismiss();
}

// 16, 17 and 134: the rows' new places in the view's order field (the field whose specification has
// IsSortField "1"); the change log may change nothing else.
void MoveRows(TRequestContext &ctx)
{
    // The change log is checked in full and turned into pairs of key and place before the
    // transaction opens, so a record that breaks the rules stops the move before any row is
    // written.
    CheckFaultSwitch(ctx);
    ctx.SessionUser();
    sqlite3 *db = ctx.Db();
    const int type = ctx.RequestType();
    // The same split by level as in DeleteRows, with the move's own types: 16 the master, 134 the
    // sub-detail and 17 the detail.
    const char *viewElement = type == 16 ? "Master_ksViewId" : type == 134 ? "SubDetail_ksViewId" : "Detail_ksViewId";
    const qint64 viewId = LevelViewId(ctx, viewElement, "move");
    RefuseWhenRowsLocked(db, viewId);
    const TMasterTable t = MasterTableOf(db, viewId);
    QString orderField, orderColumn;
    {
        // Two names are needed: the view's field, to find the new place in the change log, and the
        // table's column, to write it. If either is missing the join gives no row and the view
        // counts as having no order.
        TStatement spec(db, "SELECT s.FieldName, c.column_name FROM ksViewSpec s JOIN dv_view_order_column c "
                            "ON c.ksViewId = s.ksViewId WHERE s.ksViewId = ?1 AND s.IsSortField = '1'");
        spec.Bind(1, viewId);
        if (!spec.Step())
            throw Exception(QStringLiteral("Pogled %1 nima polja vrstnega reda.").arg(viewId));
        orderField = spec.Text(0);
        orderColumn = spec.Text(1);
    }
    TClientDataSet delta;
    delta.SetData(Base64Decode(ctx.BodyValue("ClientData").toLatin1()));
    if (!delta.Active())
        throw Exception(QStringLiteral("The move carries no change log."));
    QList<std::pair<qint64, qint64>> places;
    for (delta.First(); !delta.Eof(); delta.Next()) {
        // A change log keeps a modified row as a pair, the old record marked unmodified and then
        // the changed one, so the unmodified records are no error here.
        if (delta.UpdateStatus() == usUnmodified)
            continue;
        if (delta.UpdateStatus() != usModified)
            throw Exception(QStringLiteral("Premik zapisov ne dodaja in ne briše zapisov."));
        for (int i = 0; i < delta.FieldCount(); ++i) {
            TField *f = delta.Fields(i);
            // An empty variant means the field was not touched. A NULL is not empty, so clearing
            // another field also counts as a change and is refused.
            if (!VarIsEmpty(f->NewValue()) && f->FieldName().compare(orderField, Qt::CaseInsensitive) != 0)
                throw Exception(QStringLiteral("Premik zapisov spreminja le polje %1, ne polja %2.").arg(orderField, f->FieldName()));
        }
        TField *order = delta.FindField(orderField);
        bool ok = false;
        // Without the order field, or with no new value in it, ok stays or becomes false and the
        // move is refused; the 0 is never written.
        const qint64 place = order ? VarToStr(order->NewValue()).toLongLong(&ok) : 0;
        if (!ok)
            throw Exception(QStringLiteral("Vrstni red mora biti število."));
        places.append({DeletedKey(delta, t.KeyField), place});
    }
    TStatement(db, "BEGIN").Step();
    auto rollback = ScopeGuard([db] { sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr); });
    // Places are written as the client sent them, one row at a time; the other rows of the table
    // are not renumbered.
    for (const auto &[key, place] : std::as_const(places)) {
        TStatement set(db, QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE %3 = ?2")
                                   .arg(QString::fromUtf8(SqlQuotedName(t.Table)), QString::fromUtf8(SqlQuotedName(orderColumn)),
                                        QString::fromUtf8(SqlQuotedName(t.KeyColumn)))
                                   .toUtf8());
        set.Bind(1, place);
        set.Bind(2, key);
        set.Step();
    }
    TStatement(db, "COMMIT").Step();
    rollback.dismiss();
    ctx.SetBodyValue("ClientData", QString());
}

} // namespace

// The view's master table, its key field and the table's key column.
TMasterTable MasterTableOf(sqlite3 *db, long long viewId)
{
    // Resolves a view to what the handlers need for writing, and raises if any part is missing, so
    // a returned TMasterTable has all three names filled.
    TMasterTable t;
    {
        TStatement view(db, "SELECT COALESCE(MasterTable, ''), COALESCE(PrimaryIndexFields, '') FROM ksView WHERE ksViewId = ?1");
        view.Bind(1, viewId);
        if (!view.Step())
            throw Exception(QStringLiteral("Pogleda %1 ni.").arg(viewId));
        t.Table = view.Text(0).trimmed();
        // Only the first field of the list is taken: "id;line" gives "id".
        t.KeyField = view.Text(1).section(QLatin1Char(';'), 0, 0).trimmed();
    }
    if (t.Table.isEmpty() || t.KeyField.isEmpty())
        throw Exception(QStringLiteral("Pogled %1 nima tabele ali ključa.").arg(viewId));
    TStatement columns(db, "SELECT name FROM pragma_table_info(?1) WHERE pk = 1");
    columns.Bind(1, t.Table);
    if (!columns.Step())
        throw Exception(QStringLiteral("Tabela pogleda %1 nima ključa.").arg(viewId));
    t.KeyColumn = columns.Text(0);
    return t;
}

void RegisterRecordChangeHandlers(THandlerRegistry &registry)
{
    // The handlers choose the view element by request type, with the detail as the fallback. A
    // type added to these lists therefore also needs its place in that choice, unless it belongs
    // to the detail level.
    for (int type : {7, 8, 132})
        registry.Register(type, DeleteRows);
    registry.Register(19, SetFieldOnRows);
    for (int type : {16, 17, 134})
        registry.Register(type, MoveRows);
}
