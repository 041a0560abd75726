#include "StandIn/AppServer/SessionServiceHandlers.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"
#include "StandIn/AppServer/AppServer.h"

#include <QStringList>

#include <sqlite3.h>

#include <memory>

// Request 139 stores a user's translation of one metadata value; request 169 tests a condition the server
// keeps for a table's field on the record the client sends. Neither runs text from the client: names are
// checked against the metadata tables and their columns, values are bound.

namespace {

using TStmt = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

TStmt Prepare(sqlite3 *db, const QByteArray &sql)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
        throw Exception(QString::fromUtf8(sqlite3_errmsg(db)));
    return TStmt(stmt, sqlite3_finalize);
}

void BindText(sqlite3_stmt *stmt, int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// One row of a statement; false when there is none.
bool Step(sqlite3 *db, sqlite3_stmt *stmt)
{
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw Exception(QString::fromUtf8(sqlite3_errmsg(db)));
    return rc == SQLITE_ROW;
}

QString ColumnText(sqlite3_stmt *stmt, int col)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, col));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, col)) : QString();
}

QByteArray QuotedName(const QString &name)
{
    QByteArray quoted = name.toUtf8();
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

// The language of the request's open session; a request without one fails.
QString SessionLanguage(TRequestContext &ctx)
{
    sqlite3 *db = ctx.Db();
    TStmt st = Prepare(db, "SELECT u.language FROM dv_session s JOIN dv_user u ON u.id = s.user_id "
                           "WHERE s.id = ?1 AND s.ended IS NULL");
    sqlite3_bind_int64(st.get(), 1, ctx.BodyValue("kuaSessionId").trimmed().toLongLong());
    if (!Step(db, st.get()))
        throw Exception(QStringLiteral("Request %1 needs a valid session.").arg(ctx.RequestType()));
    return ColumnText(st.get(), 0);
}

// The fault switch of the tests: request types listed in dv_meta answer with a level-1 error.
void CheckFaultSwitch(TRequestContext &ctx)
{
    sqlite3 *db = ctx.Db();
    TStmt st = Prepare(db, "SELECT value FROM dv_meta WHERE name = 'failing_request_types'");
    if (Step(db, st.get()) &&
        ColumnText(st.get(), 0).split(QLatin1Char(';')).contains(QString::number(ctx.RequestType())))
        throw Exception(QStringLiteral("Request %1 failed on the server.").arg(ctx.RequestType()));
}

bool IsMetadataTable(sqlite3 *db, const QString &table)
{
    TStmt st = Prepare(db, "SELECT 1 FROM dv_metadata_table WHERE name = ?1");
    BindText(st.get(), 1, table);
    return Step(db, st.get());
}

bool HasColumn(sqlite3 *db, const QString &table, const QString &column)
{
    TStmt st = Prepare(db, "SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2 COLLATE NOCASE");
    BindText(st.get(), 1, table);
    BindText(st.get(), 2, column);
    return Step(db, st.get());
}

void StoreTranslation(TRequestContext &ctx)
{
    CheckFaultSwitch(ctx);
    const QString language = SessionLanguage(ctx);
    const QString table = ctx.BodyValue("MasterViewSelectedRows");
    const QString fieldAndLanguage = ctx.BodyValue("MasterViewInsertIsLeaf");
    if (language.isEmpty() || ctx.BodyValue("Detail_FSum") != language || !fieldAndLanguage.endsWith(language))
        throw Exception(QStringLiteral("The translation is not for the session's language."));
    const QString field = fieldAndLanguage.left(fieldAndLanguage.size() - language.size());
    sqlite3 *db = ctx.Db();
    if (!IsMetadataTable(db, table) || !HasColumn(db, table, field))
        throw Exception(QStringLiteral("\"%1.%2\" cannot be translated.").arg(table, field));
    bool ok = false;
    const qint64 id = ctx.BodyValue("MasterViewPosition").trimmed().toLongLong(&ok);
    if (!ok)
        throw Exception(QStringLiteral("The translated record has no id."));
    QString value = ctx.BodyValue("DetailViewSelectedRows");
    value.replace(QStringLiteral("/NL/"), QStringLiteral("\r\n"));
    // The row's update raises its row version, so the next synchronisation brings the new text.
    TStmt st = Prepare(db, "UPDATE " + QuotedName(table) + " SET " + QuotedName(field) + " = ?1 WHERE " +
                                   QuotedName(table + QStringLiteral("Id")) + " = ?2");
    BindText(st.get(), 1, value);
    sqlite3_bind_int64(st.get(), 2, id);
    Step(db, st.get());
    if (sqlite3_changes(db) != 1)
        throw Exception(QStringLiteral("Record %1 of %2 does not exist.").arg(id).arg(table));
}

void TestCondition(TRequestContext &ctx)
{
    CheckFaultSwitch(ctx);
    (void)SessionLanguage(ctx);
    sqlite3 *db = ctx.Db();
    TStmt condition = Prepare(db, "SELECT record_field, expression FROM dv_field_condition "
                                  "WHERE table_name = ?1 AND field_name = ?2 COLLATE NOCASE");
    BindText(condition.get(), 1, ctx.BodyValue("MasterViewSelectedRows"));
    BindText(condition.get(), 2, ctx.BodyValue("DetailViewSelectedRows"));
    if (!Step(db, condition.get()))
        throw Exception(QStringLiteral("No condition is kept for %1.%2.")
                                .arg(ctx.BodyValue("MasterViewSelectedRows"), ctx.BodyValue("DetailViewSelectedRows")));
    const QString recordField = ColumnText(condition.get(), 0);
    QByteArray packet;
    if (!TryBase64Decode(ctx.BodyValue("ClientData").toLatin1(), packet) || packet.isEmpty())
        throw Exception(QStringLiteral("Request 169 carries no record."));
    TClientDataSet record;
    record.SetData(packet);
    const TField *field = record.FindField(recordField);
    if (!field || record.IsEmpty())
        throw Exception(QStringLiteral("The record has no field %1.").arg(recordField));
    TStmt test = Prepare(db, ColumnText(condition.get(), 1).toUtf8());
    if (field->IsNull())
        sqlite3_bind_null(test.get(), 1);
    else
        BindText(test.get(), 1, field->AsString());
    const bool satisfied = Step(db, test.get()) && sqlite3_column_int(test.get(), 0) != 0;
    ctx.SetBodyValue("ClientData", satisfied ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace

void RegisterSessionServiceHandlers(THandlerRegistry &registry)
{
    registry.Register(139, StoreTranslation);
    registry.Register(169, TestCondition);
}
