/*
 * Turns the change log a client sends into SQL statements against a view's master table, and gives
 * records back with fresh sums or stored values. SaveRecord decodes the log and opens one
 * transaction; SaveRows writes the rows as inserts or updates and hands each written row to
 * SaveNestedRows, which comes back to SaveRows for the lines below it. What may be written is
 * decided by a TSaveTarget, read from the catalogue tables once per view before its rows are
 * touched. Errors are thrown as exceptions and unwind to SaveRecord, whose guard rolls the whole
 * save back. The recompute requests instead change the decoded record in memory and send it back.
 */
#include "StandIn/AppServer/RecordSaveHandlers.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "StandIn/AppServer/ActivityHandlers.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/RecordChangeHandlers.h"
#include "StandIn/AppServer/RecordHandlers.h"
#include "StandIn/AppServer/SessionServiceHandlers.h"
#include "StandIn/AppServer/Statement.h"

#include <QStringList>

#include <map>

#include <sqlite3.h>

namespace {

// SQL parameters can stand for values but not for table or column names, so names go into the
// statement text through this quoting while values are bound.
QString QuotedName(const QString &Name) { return QString::fromUtf8(SqlQuotedName(Name)); }

// The view's master table, its key field and key column, and the columns the stand-in writes with their
// declared types.
struct TSaveTarget : TMasterTable
{
    // Stays -1 until Target fills it; the lock and edit tab lookups use it, as do the error texts.
    qint64 ViewId = -1;
    // Spelled as in ksViewSpec, so lookups in it have to ignore case.
    QStringList ViewFields;
    std::map<QString, QString> Columns; // field name (lower case) -> column
    std::map<QString, QString> Types;   // column -> declared type (upper case)
};

// Gathers what a save needs to know about a view: the key from MasterTableOf, the real columns of
// the table, the view's fields and the mapping between them. A view without mappings gives an
// empty Columns, and it is left to Changes to refuse or pass over its fields.
TSaveTarget Target(sqlite3 *db, qint64 viewId)
{
    TSaveTarget t;
    // Assigns the base part alone, so the members TSaveTarget adds keep their defaults until the
    // queries below fill them.
    static_cast<TMasterTable &>(t) = MasterTableOf(db, viewId);
    t.ViewId = viewId;
    TStatement columns(db, "SELECT name, UPPER(COALESCE(type, '')), pk FROM pragma_table_info(?1)");
    columns.Bind(1, t.Table);
    while (columns.Step()) {
        t.Types[columns.Text(0)] = columns.Text(1);
    }
    TStatement fields(db, "SELECT FieldName FROM ksViewSpec WHERE ksViewId = ?1");
    fields.Bind(1, viewId);
    while (fields.Step())
        t.ViewFields << fields.Text(0);
    TStatement map(db, "SELECT SQLFieldName, column_name FROM dv_view_table_column WHERE ksViewId = ?1");
    map.Bind(1, viewId);
    // The key is lowered here because Changes and DeleteNestedRows look fields up by their lowered
    // name.
    while (map.Step())
        t.Columns[map.Text(0).toLower()] = map.Text(1);
    return t;
}

// Recognises a field that goes with another one by its suffix: "Price__C" is 8 characters, less 3
// leaves "Price", and it counts if the view has that field. If there is no such field, the name
// gets no exemption and is checked like an ordinary one.
bool IsCompanion(const TSaveTarget &t, const QString &Name)
{
    for (const char *suffix : {"__A", "__T0", "__C", "__I"})
        if (Name.endsWith(QLatin1String(suffix)) &&
            t.ViewFields.contains(Name.left(Name.size() - int(qstrlen(suffix))), Qt::CaseInsensitive))
            return true;
    return false;
}

// One changed value bound by the column's type; a value that does not fit is refused.
void BindValue(TStatement &Statement, int Index, const QString &Column, const QString &Type, const Variant &Value)
{
    // Null and empty variants are both stored as NULL, before the type is looked at, so clearing a
    // number column is not refused as a bad number.
    if (VarIsNull(Value) || VarIsEmpty(Value)) {
        Statement.BindNull(Index);
        return;
    }
    if (Type.contains(QLatin1String("BLOB"))) {
        // Pictures and files go in as their bytes.
        QByteArray bytes;
        // A value that cannot be turned into bytes is not an error here: its text is stored as
        // UTF-8 instead.
        try {
            bytes = Value.ToBytes();
        } catch (const Exception &) {
            bytes = VarToStr(Value).toUtf8();
        }
        // SQLITE_TRANSIENT makes SQLite take its own copy; the local array is destroyed at the end
        // of this block, before the caller steps the statement.
        if (sqlite3_bind_blob(Statement.Handle(), Index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT) != SQLITE_OK)
            throw Exception(QStringLiteral("Vrednosti za stolpec %1 ni mogoče vezati.").arg(Column));
        return;
    }
    const QString text = VarToStr(Value);
    // The test looks for a part of the declared type, so INTEGER and BIGINT both match. The whole
    // text must parse: " 12 " binds 12, while "1.5" and an empty string are refused.
    if (Type.contains(QLatin1String("INT"))) {
        bool ok = false;
        const qint64 number = text.trimmed().toLongLong(&ok);
        if (!ok)
            throw Exception(QStringLiteral("Vrednost \"%1\" ni celo število za stolpec %2.").arg(text, Column));
        Statement.Bind(Index, number);
    } else if (Type.contains(QLatin1String("REAL")) || Type.contains(QLatin1String("NUM"))) {
        bool ok = false;
        const double number = text.trimmed().toDouble(&ok);
        if (!ok)
            throw Exception(QStringLiteral("Vrednost \"%1\" ni število za stolpec %2.").arg(text, Column));
        if (sqlite3_bind_double(Statement.Handle(), Index, number) != SQLITE_OK)
            throw Exception(QStringLiteral("Vrednosti za stolpec %1 ni mogoče vezati.").arg(Column));
    } else {
        // Any other declared type takes the text unchanged, without a check of its format.
        Statement.Bind(Index, text);
    }
}

// A value compared and tested for emptiness: a picture's or file's bytes as they are, anything else as its text.
QByteArray Comparable(const Variant &Value)
{
    // Nothing and an empty string give the same empty array, so going from null to "" does not
    // count as a change.
    if (VarIsNull(Value) || VarIsEmpty(Value))
        return QByteArray();
    if (VarType(Value) == (varArray | varByte))
        return Value.ToBytes();
    return VarToStr(Value).toUtf8();
}

// One column to write. Changes fills it, BindValue writes Value, and CheckUnchangedSinceRead
// compares OldValue with the table; for an inserted row OldValue stays empty and is not looked at.
struct TChange
{
    QString Column, Type;
    Variant Value;
    Variant OldValue; // what the client read before its change
};

// Another session changed the record after this client read it.
class ERecordChanged : public Exception
{
public:
    using Exception::Exception;
};

// A stored value against the one the client read: numbers as numbers, anything else as its text or
// bytes; no value and an empty one are alike.
bool SameAsRead(sqlite3_stmt *Row, int Index, const QString &Type, const Variant &Read)
{
    const QByteArray read = Comparable(Read);
    // SQLite stores a type with each value, which may differ from the declared one. It is asked
    // for before the value is read, since a conversion by a column read leaves it undefined.
    const int stored = sqlite3_column_type(Row, Index);
    if (stored == SQLITE_NULL)
        return read.isEmpty();
    // Numbers are compared by value because their texts may differ: a stored 12.5 matches a read
    // "12.50", and the small tolerance absorbs rounding on the way through text. If either side
    // turns out not to be a number, the comparison falls through to the bytes.
    if (stored == SQLITE_INTEGER || stored == SQLITE_FLOAT || Type.contains(QLatin1String("REAL")) ||
        Type.contains(QLatin1String("NUM")) || Type.contains(QLatin1String("INT"))) {
        bool ok = false;
        const double number = QString::fromUtf8(read).trimmed().toDouble(&ok);
        if (ok && (stored == SQLITE_INTEGER || stored == SQLITE_FLOAT))
            return qAbs(sqlite3_column_double(Row, Index) - number) < 1e-9;
    }
    // An empty stored value comes as a null pointer with length 0, which makes an empty array and
    // so equals an empty read value.
    const QByteArray now(static_cast<const char *>(sqlite3_column_blob(Row, Index)), sqlite3_column_bytes(Row, Index));
    return now == read;
}

// A changed record is saved only while the columns it changes still hold what the client read: else
// the save of another session in between would be overwritten without a word.
void CheckUnchangedSinceRead(sqlite3 *db, const TSaveTarget &t, qint64 Id, const std::vector<TChange> &Changes)
{
    // Only the columns about to be written are selected, so two sessions that change different
    // fields of one record do not block each other. Changes must not be empty, or the SELECT would
    // have no columns; SaveRows checks that first.
    QStringList columns;
    for (const TChange &c : Changes)
        columns << QuotedName(c.Column);
    TStatement current(db, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?1")
                                   .arg(columns.join(QStringLiteral(", ")), QuotedName(t.Table), QuotedName(t.KeyColumn))
                                   .toUtf8());
    current.Bind(1, Id);
    if (!current.Step())
        return; // a record that is gone is told by the update
    // Result column i belongs to Changes[i], because the select list was built in that order. One
    // difference is enough to refuse the save.
    for (size_t i = 0; i < Changes.size(); ++i)
        if (!SameAsRead(current.Handle(), int(i), Changes[i].Type, Changes[i].OldValue))
            throw ERecordChanged(QStringLiteral("Zapis je medtem spremenil drug uporabnik, zato vaše spremembe niso "
                                                "shranjene. Osvežite zapis in jih vnesite znova."));
}

// The changed fields of the delta's current row as the columns they write.
std::vector<TChange> Changes(const TSaveTarget &t, TClientDataSet &Delta, bool Inserted)
{
    // The order of the tests below matters: each one either passes over a field or lets it reach a
    // stricter one, and the last ones throw.
    std::vector<TChange> out;
    for (int i = 0; i < Delta.FieldCount(); ++i) {
        TField *f = Delta.Fields(i);
        // Nested tables are written by SaveNestedRows. The key is not written as a column: an
        // update uses it to find the row, and an insert reads it back from SQLite.
        if (f->DataType() == ftDataSet || f->FieldName().compare(t.KeyField, Qt::CaseInsensitive) == 0)
            continue;
        // A new row is taken by its current values, a modified one by NewValue.
        const Variant value = Inserted ? f->Value() : f->NewValue();
        // An empty NewValue means the field was not touched. A null one goes on, because it clears
        // the column.
        if (!Inserted && VarIsEmpty(value))
            continue;
        if (!Inserted && Comparable(value) == Comparable(f->OldValue()))
            continue;
        // Companion fields must be passed over before the next check, which would refuse them when
        // the view does not list them.
        if (IsCompanion(t, f->FieldName()))
            continue;
        if (!t.ViewFields.contains(f->FieldName(), Qt::CaseInsensitive))
            throw Exception(QStringLiteral("Polje %1 ni polje pogleda %2.").arg(f->FieldName()).arg(t.ViewId));
        const auto column = t.Columns.find(f->FieldName().toLower());
        if (column == t.Columns.end()) {
            // A new record carries every field; only a changed one must be writable.
            if (Inserted && Comparable(value).isEmpty())
                continue;
            if (Inserted)
                continue;
            // For an update, dropping the change would lose what the user typed without notice, so
            // the save is refused.
            throw Exception(QStringLiteral("Polja %1 pogleda %2 strežnik ne zapisuje.").arg(f->FieldName()).arg(t.ViewId));
        }
        // Catches a mapping to a column the table does not have before its name gets into an SQL
        // statement.
        const auto type = t.Types.find(column->second);
        if (type == t.Types.end())
            throw Exception(QStringLiteral("Tabela %1 nima stolpca %2.").arg(t.Table, column->second));
        out.push_back({column->second, type->second, value, Inserted ? Variant() : f->OldValue()});
    }
    return out;
}

// The checks every request here starts with; the view of the body's master level.
qint64 MasterView(TRequestContext &ctx, const char *What)
{
    // The fault switch and the session come before the body is parsed, so their outcome does not
    // depend on what the request carries. The user that SessionUser returns is not needed here.
    CheckFaultSwitch(ctx);
    ctx.SessionUser();
    bool ok = false;
    const qint64 viewId = ctx.BodyValue("Master_ksViewId").trimmed().toLongLong(&ok);
    if (!ok)
        throw Exception(QStringLiteral("The %1 names no view in Master_ksViewId.").arg(QLatin1String(What)));
    return viewId;
}

// Reads a number from the CurObject element of the body. A missing CurObject and a text that is no
// number both give -1, which SaveRecord takes as no activity.
qint64 CurObjectValue(TRequestContext &ctx, const char *Name)
{
    _xmlNode *object = XmlChild(ctx.BodyNode(), "CurObject");
    bool ok = false;
    const qint64 v = object ? XmlElementText(XmlChild(object, Name)).trimmed().toLongLong(&ok) : -1;
    return ok ? v : -1;
}

// Declared ahead because SaveRows and SaveNestedRows call each other. InsertRequest makes modified
// rows count as new, Saved receives the key of the last row written, and Depth is 0 for the record
// itself.
void SaveRows(sqlite3 *db, const TSaveTarget &t, TClientDataSet &Rows, bool InsertRequest, qint64 &Saved, int Depth);

// The lines deleted from a row's nested table of edit tab TabId: each is deleted by its key, and only while
// it belongs to that row by the tab's "Detail=Master" connections, so a delta cannot reach another record's
// lines; a line that does not belong refuses the whole save.
void DeleteNestedRows(sqlite3 *db, const TSaveTarget &t, qint64 TabId, TClientDataSet &Master, const TClientDataSet &Lines)
{
    // Deleted rows are no longer met when stepping through Lines itself; its change log still
    // holds them, so that is loaded into a data set of its own.
    TClientDataSet delta;
    delta.SetData(Lines.Delta());
    if (!delta.Active())
        return;
    std::vector<qint64> keys;
    for (delta.First(); !delta.Eof(); delta.Next()) {
        if (delta.UpdateStatus() != usDeleted)
            continue;
        TField *key = delta.FindField(t.KeyField);
        bool ok = false;
        // A deleted row is identified by its old key value. A missing key field leaves ok false
        // and is refused like an unreadable key.
        const qint64 id = key ? VarToStr(key->OldValue()).toLongLong(&ok) : -1;
        if (!ok)
            throw Exception(QStringLiteral("Brisana vrstica pogleda %1 nima ključa.").arg(t.ViewId));
        keys.push_back(id);
    }
    // Leaving here keeps the lock and tab checks below from refusing a save that changes lines but
    // deletes none.
    if (keys.empty())
        return;
    TStatement locked(db, "SELECT 1 FROM dv_view_rows_locked WHERE ksViewId = ?1");
    locked.Bind(1, t.ViewId);
    if (locked.Step())
        throw Exception(QStringLiteral("Zapisov pogleda %1 ni mogoče spreminjati.").arg(t.ViewId));
    // The tab has to belong to this very view, so a field name that pairs the view with another
    // view's tab finds no connections.
    TStatement tab(db, "SELECT COALESCE(MasterConnections, '') FROM ksEditTab WHERE ksEditTabId = ?1 AND Tab_ksViewId = ?2");
    tab.Bind(1, TabId);
    tab.Bind(2, t.ViewId);
    const QStringList pairs = tab.Step() ? tab.Text(0).split(QLatin1Char(';'), Qt::SkipEmptyParts) : QStringList();
    // Without connections the DELETE would be limited by the key alone and could hit a line of any
    // record, so an unknown tab or an empty list refuses the save.
    if (pairs.isEmpty())
        throw Exception(QStringLiteral("Vrstic pogleda %1 ni mogoče brisati: zavihek %2 jih ne veže na zapis.")
                                .arg(t.ViewId)
                                .arg(TabId));
    QStringList where{QStringLiteral("%1 = ?1").arg(QuotedName(t.KeyColumn))};
    QStringList values;
    // For "OrderId=Id" on a record whose Id is 7, the column mapped to OrderId is compared with ?2
    // and 7 is appended to values. The parameter number is values.size() + 2, as ?1 is the line's
    // key, so the condition has to be added before the value.
    for (const QString &pair : pairs) {
        const QString detail = pair.section(QLatin1Char('='), 0, 0).trimmed();
        const QString master = pair.section(QLatin1Char('='), 1).trimmed();
        const auto column = t.Columns.find(detail.toLower());
        const TField *value = Master.FindField(master);
        if (column == t.Columns.end() || !value)
            throw Exception(QStringLiteral("Vrstic pogleda %1 ni mogoče brisati: polja %2 strežnik ne zapisuje.")
                                    .arg(t.ViewId)
                                    .arg(detail));
        where << QStringLiteral("%1 = ?%2").arg(QuotedName(column->second)).arg(values.size() + 2);
        values << value->AsString();
    }
    for (const qint64 id : keys) {
        TStatement del(db, QStringLiteral("DELETE FROM %1 WHERE %2")
                                   .arg(QuotedName(t.Table), where.join(QStringLiteral(" AND ")))
                                   .toUtf8());
        del.Bind(1, id);
        for (int i = 0; i < values.size(); ++i) {
            // A whole number is bound as an integer, so that "7" also matches a stored integer 7
            // in a column without numeric affinity; anything else is bound as text.
            bool whole = false;
            const qint64 number = values.at(i).toLongLong(&whole);
            if (whole)
                del.Bind(i + 2, number);
            else
                del.Bind(i + 2, values.at(i));
        }
        del.Step();
        // No row deleted means that the line is gone or belongs to another record. The exception
        // also undoes the lines deleted before it, through the rollback in SaveRecord.
        if (sqlite3_changes(db) == 0)
            throw Exception(QStringLiteral("Vrstica %1 pogleda %2 ne pripada zapisu.").arg(id).arg(t.ViewId));
    }
}

// The changed lines a row carries in its nested tables "Detail_<view>_<tab>", written through their view's
// own statements; deleted lines are deleted.
void SaveNestedRows(sqlite3 *db, TClientDataSet &Rows, int Depth)
{
    // The record is at depth 0, its lines at 1 and their lines at 2, where the descent ends.
    if (Depth >= 2)
        return;
    for (int i = 0; i < Rows.FieldCount(); ++i) {
        auto *nested = dynamic_cast<TDataSetField *>(Rows.Fields(i));
        if (!nested || !nested->FieldName().startsWith(QLatin1String("Detail_")))
            continue;
        bool ok = false;
        // The name carries both ids: "Detail_120_45" is view 120 shown on tab 45.
        const qint64 view = nested->FieldName().section(QLatin1Char('_'), 1, 1).toLongLong(&ok);
        if (!ok)
            throw Exception(QStringLiteral("Gnezdena tabela %1 ne imenuje pogleda.").arg(nested->FieldName()));
        const qint64 tab = nested->FieldName().section(QLatin1Char('_'), 2, 2).toLongLong(&ok);
        if (!ok)
            throw Exception(QStringLiteral("Gnezdena tabela %1 ne imenuje zavihka.").arg(nested->FieldName()));
        TClientDataSet *lines = nested->NestedDataSet();
        // Tables without changes are left before Target, which would query the catalogue for
        // nothing.
        if (!lines->Active() || lines->ChangeCount() == 0)
            continue;
        const TSaveTarget target = Target(db, view);
        // SaveRows passes over deleted rows, so they are handled here. Doing it first also lets a
        // new line reuse a unique value that a deleted line held. Rows must still stand on the
        // owning row, whose fields supply the connection values.
        DeleteNestedRows(db, target, tab, Rows, *lines);
        // A separate variable, so that a line's key does not replace the record's key the reply
        // will name.
        qint64 saved = -1;
        SaveRows(db, target, *lines, false, saved, Depth + 1);
    }
}

void SaveRows(sqlite3 *db, const TSaveTarget &t, TClientDataSet &Rows, bool InsertRequest, qint64 &Saved, int Depth)
{
    // Looked up once before the loop, as a field object gives the value of whichever row the
    // cursor stands on.
    TField *key = Rows.FindField(t.KeyField);
    if (!key)
        throw Exception(QStringLiteral("Zapis nima ključa %1.").arg(t.KeyField));
    bool ok = false;
    for (Rows.First(); !Rows.Eof(); Rows.Next()) {
        const TUpdateStatus status = Rows.UpdateStatus();
        if (status == usUnmodified || status == usDeleted)
            continue;
        // A request that inserts treats a modified row as new too, so its current values are
        // written under a new key.
        const bool inserted = status == usInserted || InsertRequest;
        const std::vector<TChange> changes = Changes(t, Rows, inserted);
        if (inserted) {
            QStringList names, marks;
            // Parameters are numbered from 1 in the order of changes, and the binding loop below
            // relies on the same order.
            for (size_t i = 0; i < changes.size(); ++i) {
                names << QuotedName(changes[i].Column);
                marks << QStringLiteral("?%1").arg(i + 1);
            }
            // SQLite does not accept an empty column list, so a row with nothing to write is added
            // with DEFAULT VALUES.
            const QString sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(QuotedName(t.Table))
                                                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                          .arg(QuotedName(t.Table), names.join(QStringLiteral(", ")),
                                                               marks.join(QStringLiteral(", ")));
            TStatement insert(db, sql.toUtf8());
            for (size_t i = 0; i < changes.size(); ++i)
                BindValue(insert, int(i) + 1, changes[i].Column, changes[i].Type, changes[i].Value);
            insert.Step();
            // Read before SaveNestedRows runs, because inserting a line would change the last row
            // id.
            Saved = sqlite3_last_insert_rowid(db);
        } else {
            // The old value is the key the client read the row under, so it finds the stored row
            // even if the client changed the field.
            const qint64 id = VarToStr(key->OldValue()).toLongLong(&ok);
            if (!ok)
                throw Exception(QStringLiteral("Spremenjeni zapis nima ključa."));
            Saved = id;
            // With only nested lines changed there is nothing to set, and an UPDATE without
            // assignments is not valid SQL. Saved already holds the key by then, so the reply
            // still names the record.
            if (!changes.empty()) {
                CheckUnchangedSinceRead(db, t, id, changes);
                QStringList sets;
                for (size_t i = 0; i < changes.size(); ++i)
                    sets << QStringLiteral("%1 = ?%2").arg(QuotedName(changes[i].Column)).arg(i + 1);
                // The key takes the number after the last value: two changes give "SET a = ?1, b =
                // ?2 WHERE key = ?3".
                TStatement update(db, QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?%4")
                                              .arg(QuotedName(t.Table), sets.join(QStringLiteral(", ")),
                                                   QuotedName(t.KeyColumn))
                                              .arg(changes.size() + 1)
                                              .toUtf8());
                for (size_t i = 0; i < changes.size(); ++i)
                    BindValue(update, int(i) + 1, changes[i].Column, changes[i].Type, changes[i].Value);
                update.Bind(int(changes.size()) + 1, id);
                update.Step();
                // SQLite counts a matched row even if its values stay the same, so 0 means the
                // record is gone, the case CheckUnchangedSinceRead lets through.
                if (sqlite3_changes(db) == 0)
                    throw Exception(QStringLiteral("Zapis %1 pogleda %2 ne obstaja več.").arg(id).arg(t.ViewId));
            }
        }
        // Runs after the row's own statement, so a refused or missing record stops the save before
        // its lines are touched. It is also reached when the row itself had no changes.
        SaveNestedRows(db, Rows, Depth);
    }
}

// Runs a whole save: decode, write in one transaction, apply the activity, commit, then build the
// reply. The view and the change log are checked before BEGIN, so those failures leave no
// transaction to undo.
void SaveRecord(TRequestContext &ctx)
{
    const qint64 viewId = MasterView(ctx, "save");
    sqlite3 *db = ctx.Db();
    bool ok = false;
    const TSaveTarget t = Target(db, viewId);
    TClientDataSet delta;
    delta.SetData(Base64Decode(ctx.BodyValue("ClientData").toLatin1()));
    if (!delta.Active())
        throw Exception(QStringLiteral("The save carries no record."));

    TStatement(db, "BEGIN").Step();
    // Created right after BEGIN, so every way out before dismiss rolls back, whether by an
    // exception or by the early return below.
    auto rollback = ScopeGuard([db] { sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr); });
    // The position sent by the client stands in until SaveRows writes a row and replaces it; -1
    // means that no record is known, and the activity steps are then passed over.
    qint64 saved = ctx.BodyValue("MasterViewPosition").trimmed().toLongLong(&ok);
    if (!ok)
        saved = -1;
    try {
        SaveRows(db, t, delta, ctx.RequestType() == 5, saved, 0);
    } catch (const ERecordChanged &e) {
        // The refusal the client reads as the server's: its code lets it offer to read the record again.
        ctx.AddReconcileMessage(1, 1, QStringLiteral("RECORD_CHANGED"), e.Message());
        // Returning without dismissing the guard rolls back whatever was written before the
        // conflict was found.
        return;
    }
    // An activity that goes with the save moves the record to its destination status.
    const qint64 activity = CurObjectValue(ctx, "ksObjectActivityId");
    // Requests 11 and 12 run the activity through RunRecordActivity; the others that share this
    // handler just set the status it leads to.
    const bool formActivity = ctx.RequestType() == 11 || ctx.RequestType() == 12;
    if (formActivity && activity != -1 && saved != -1) {
        // The record's creation first, then the activity chosen with it.
        RunRecordActivity(ctx, activity, saved);
        if (const qint64 chained = CurObjectValue(ctx, "ksObjectActivityId2"); chained != -1)
            RunRecordActivity(ctx, chained, saved);
    } else if (activity != -1 && saved != -1 && t.Types.count(QStringLiteral("status_id"))) {
        TStatement dest(db, "SELECT COALESCE(Dest_ksObjectStatusId, -1) FROM ksObjectActivity WHERE ksObjectActivityId = ?1");
        dest.Bind(1, activity);
        // No activity row, or one whose destination is -1, leaves the status as it is.
        if (dest.Step() && dest.Int(0) != -1) {
            TStatement move(db, QStringLiteral("UPDATE %1 SET status_id = ?1 WHERE %2 = ?2")
                                        .arg(QuotedName(t.Table), QuotedName(t.KeyColumn))
                                        .toUtf8());
            move.Bind(1, dest.Int(0));
            move.Bind(2, saved);
            move.Step();
        }
    }
    TStatement(db, "COMMIT").Step();
    // Dismissed only after COMMIT went through; if that throws, the guard still rolls back.
    rollback.dismiss();
    ctx.SetBodyValue("ClientData", QString());
    // An inserted record got its key during the save, so the reply has to tell it, and it is set
    // before AnswerRecordData is called.
    ctx.SetBodyValue("MasterViewPosition", QString::number(saved));
    ctx.SetBodyValue("MasterViewIsInsert", QStringLiteral("false"));
    if ((ctx.BodyValue("DetailViewSelectedRows").trimmed() == QLatin1String("1") || (formActivity && activity != -1)) &&
        saved != -1)
        AnswerRecordData(ctx);
}

// A new row of view ViewId (request 15 of a new line): the server adds it under the key the form chose, to
// the rows sent (a grid's own table) or to the record's nested table of that view, so that the form finds
// the row it edits.
void AddNewRow(TRequestContext &ctx, TClientDataSet &Record, qint64 ViewId)
{
    // The flag is accepted as "1" or as "true" in any case; with anything else the record goes
    // back without a new row.
    const QString insertText = ctx.BodyValue("MasterViewIsInsert").trimmed();
    if (insertText != QLatin1String("1") && insertText.compare(QLatin1String("true"), Qt::CaseInsensitive) != 0)
        return;
    bool ok = false;
    const qint64 key = ctx.BodyValue("MasterViewPosition").trimmed().toLongLong(&ok);
    TStatement view(ctx.Db(), "SELECT COALESCE(PrimaryIndexFields, '') FROM ksView WHERE ksViewId = ?1");
    view.Bind(1, ViewId);
    const QString keyField = view.Step() ? view.Text(0) : QString();
    // One position can fill just one key field, so a view with a composite key ("A;B"), an unknown
    // view or an unreadable position adds nothing.
    if (!ok || keyField.isEmpty() || keyField.contains(QLatin1Char(';')))
        return;
    // Adds the row unless the table lacks the key field or already holds that key, so repeating
    // the request does not double the line.
    const auto add = [&](TClientDataSet *rows) {
        TField *keyValue = rows ? rows->FindField(keyField) : nullptr;
        if (!keyValue || rows->Locate(keyField, Variant(key), {}))
            return;
        rows->Append();
        keyValue->SetAsInteger(int(key));
        rows->Post();
    };
    if (Record.FindField(keyField)) {
        add(&Record);
        return;
    }
    // The closing underscore keeps view 12 from matching "Detail_123_4".
    const QString prefix = QStringLiteral("Detail_%1_").arg(ViewId);
    for (int i = 0; i < Record.FieldCount(); ++i)
        if (auto *nested = dynamic_cast<TDataSetField *>(Record.Fields(i)); nested && nested->FieldName().startsWith(prefix))
            add(nested->NestedDataSet());
}

// 15, 33, 35: the record sent back with its sums over its nested rows, as dv_nested_sum names them.
void RecomputeRecord(TRequestContext &ctx)
{
    const qint64 viewId = MasterView(ctx, "request");
    sqlite3 *db = ctx.Db();
    TClientDataSet record;
    record.SetData(Base64Decode(ctx.BodyValue("ClientData").toLatin1()));
    if (!record.Active())
        throw Exception(QStringLiteral("The request carries no record."));
    // The new row goes in before the sums, so that it is among the rows they run over.
    if (ctx.RequestType() == 15)
        AddNewRow(ctx, record, viewId);
    TStatement sums(db, "SELECT FieldName, DetailFieldName FROM dv_nested_sum WHERE ksViewId = ?1");
    sums.Bind(1, viewId);
    // Read into a list first because every record of the data set goes through the same pairs.
    std::vector<std::pair<QString, QString>> fields;
    while (sums.Step())
        fields.emplace_back(sums.Text(0), sums.Text(1));
    for (record.First(); !record.Eof(); record.Next())
        for (const auto &[name, detailName] : fields) {
            TField *target = record.FindField(name);
            if (!target)
                continue;
            // Adds up the field over every nested table that has it: lines of 10 and 2.5 give
            // 12.5. Without lines the target becomes 0 rather than keeping its old value.
            double sum = 0;
            for (int i = 0; i < record.FieldCount(); ++i) {
                auto *nested = dynamic_cast<TDataSetField *>(record.Fields(i));
                TDataSet *rows = nested ? nested->NestedDataSet() : nullptr;
                TField *value = rows ? rows->FindField(detailName) : nullptr;
                if (!value)
                    continue;
                for (rows->First(); !rows->Eof(); rows->Next())
                    sum += value->AsFloat();
            }
            record.Edit();
            target->SetAsFloat(sum);
            record.Post();
        }
    // The complete data goes back, not just the change log, so the form receives the whole record.
    ctx.SetBodyValue("ClientData", QString::fromLatin1(Base64Encode(record.Data())));
}

// 142: the record as it stands now, so the form takes the fields the server recalculated. The fields asked
// for (ServerData, ";"-separated, or "ALL") must be the view's.
void RecalculatedRecord(TRequestContext &ctx)
{
    const qint64 viewId = MasterView(ctx, "recalculation");
    for (const QString &raw : ctx.BodyValue("ServerData").split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = raw.trimmed();
        // "ALL" and blanks need no check. The list is checked but does not narrow the answer,
        // which is the same whichever fields are named.
        if (name.isEmpty() || name.compare(QLatin1String("ALL"), Qt::CaseInsensitive) == 0)
            continue;
        TStatement field(ctx.Db(), "SELECT 1 FROM ksViewSpec WHERE ksViewId = ?1 AND FieldName = ?2 COLLATE NOCASE");
        field.Bind(1, viewId);
        field.Bind(2, name);
        if (!field.Step())
            throw Exception(QStringLiteral("Polje %1 ni polje pogleda %2.").arg(name).arg(viewId));
    }
    ctx.SetBodyValue("MasterViewIsInsert", QStringLiteral("false"));
    AnswerRecordData(ctx);
}

} // namespace

// One handler serves several request types and reads RequestType where they differ: 5 makes
// SaveRecord insert, 11 and 12 run activities, and 15 lets RecomputeRecord add a row.
void RegisterRecordSaveHandlers(THandlerRegistry &registry)
{
    for (int type : {5, 6, 11, 12, 141})
        registry.Register(type, SaveRecord);
    for (int type : {15, 33, 35})
        registry.Register(type, RecomputeRecord);
    registry.Register(142, RecalculatedRecord);
}
