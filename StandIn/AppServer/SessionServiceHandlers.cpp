#include "StandIn/AppServer/SessionServiceHandlers.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/Statement.h"

#include <QStringList>


// Request 139 stores a user's translation of one metadata value; request 169 tests a condition the server
// keeps for a table's field on the record the client sends. Neither runs text from the client: names are
// checked against the metadata tables and their columns, values are bound.

// The session itself is checked as for every request: an unknown, expired or foreign number is a lost
// session, which the client meets by logging in again.
QString SessionLanguage(TRequestContext &ctx)
{
    // The session speaks the language it logged in with; a session of before that was kept, its user's.
    const qint64 user = ctx.SessionUser();
    TStatement st(ctx.Db(), "SELECT COALESCE((SELECT language FROM dv_session WHERE id = ?2), "
                            "(SELECT language FROM dv_user WHERE id = ?1))");
    st.Bind(1, user);
    st.Bind(2, ctx.BodyValue("kuaSessionId").trimmed().toLongLong());
    return st.Step() ? st.Text(0) : QString();
}

bool UserIsAdmin(sqlite3 *db, qint64 userId)
{
    TStatement st(db, "SELECT is_admin FROM dv_user WHERE id = ?1");
    st.Bind(1, userId);
    return st.Step() && st.Int(0) != 0;
}

bool UserMayTranslate(sqlite3 *db, qint64 userId)
{
    TStatement st(db, "SELECT is_admin, can_translate FROM dv_user WHERE id = ?1");
    st.Bind(1, userId);
    return st.Step() && (st.Int(0) != 0 || st.Int(1) != 0);
}

namespace {

// A column the metadata marks as localizable text: a view of the table lists the field as Localizable,
// and the table keeps text there. Keys, flags, SQL and other users' rows of other columns are no
// translation.
bool IsLocalizableTextColumn(sqlite3 *db, const QString &table, const QString &column)
{
    TStatement spec(db, "SELECT 1 FROM ksViewSpec s JOIN ksView v ON v.ksViewId = s.ksViewId "
                        "WHERE v.MasterTable = ?1 COLLATE NOCASE AND s.FieldName = ?2 COLLATE NOCASE "
                        "AND s.Localizable GLOB '[1-9]*'");
    spec.Bind(1, table);
    spec.Bind(2, column);
    if (!spec.Step())
        return false;
    TStatement type(db, "SELECT upper(type) FROM pragma_table_info(?1) WHERE name = ?2 COLLATE NOCASE");
    type.Bind(1, table);
    type.Bind(2, column);
    if (!type.Step())
        return false;
    const QString t = type.Text(0);
    return t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("TEXT")) || t.contains(QLatin1String("CLOB"));
}

bool IsMetadataTable(sqlite3 *db, const QString &table)
{
    TStatement st(db, "SELECT 1 FROM dv_metadata_table WHERE name = ?1");
    st.Bind(1, table);
    return st.Step();
}

bool HasColumn(sqlite3 *db, const QString &table, const QString &column)
{
    TStatement st(db, "SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2 COLLATE NOCASE");
    st.Bind(1, table);
    st.Bind(2, column);
    return st.Step();
}

void StoreTranslation(TRequestContext &ctx)
{
    CheckFaultSwitch(ctx);
    if (!UserMayTranslate(ctx.Db(), ctx.SessionUser()))
        throw Exception(QStringLiteral("Uporabnik nima pravice prevajati."));
    const QString language = SessionLanguage(ctx);
    const QString table = ctx.BodyValue("MasterViewSelectedRows");
    const QString fieldAndLanguage = ctx.BodyValue("MasterViewInsertIsLeaf");
    if (language.isEmpty() || ctx.BodyValue("Detail_FSum") != language || !fieldAndLanguage.endsWith(language))
        throw Exception(QStringLiteral("The translation is not for the session's language."));
    const QString field = fieldAndLanguage.left(fieldAndLanguage.size() - language.size());
    sqlite3 *db = ctx.Db();
    if (!IsMetadataTable(db, table) || !HasColumn(db, table, field) || !IsLocalizableTextColumn(db, table, field))
        throw Exception(QStringLiteral("\"%1.%2\" cannot be translated.").arg(table, field));
    bool ok = false;
    const qint64 id = ctx.BodyValue("MasterViewPosition").trimmed().toLongLong(&ok);
    if (!ok)
        throw Exception(QStringLiteral("The translated record has no id."));
    QString value = ctx.BodyValue("DetailViewSelectedRows");
    value.replace(QStringLiteral("/NL/"), QStringLiteral("\r\n"));
    // The row's update raises its row version, so the next synchronisation brings the new text.
    TStatement st(db, "UPDATE " + SqlQuotedName(table) + " SET " + SqlQuotedName(field) + " = ?1 WHERE " +
                              SqlQuotedName(table + QStringLiteral("Id")) + " = ?2");
    st.Bind(1, value);
    st.Bind(2, id);
    st.Step();
    if (sqlite3_changes(db) != 1)
        throw Exception(QStringLiteral("Record %1 of %2 does not exist.").arg(id).arg(table));
}

void TestCondition(TRequestContext &ctx)
{
    CheckFaultSwitch(ctx);
    ctx.SessionUser();
    sqlite3 *db = ctx.Db();
    TStatement condition(db, "SELECT record_field, expression FROM dv_field_condition "
                             "WHERE table_name = ?1 AND field_name = ?2 COLLATE NOCASE");
    condition.Bind(1, ctx.BodyValue("MasterViewSelectedRows"));
    condition.Bind(2, ctx.BodyValue("DetailViewSelectedRows"));
    if (!condition.Step())
        throw Exception(QStringLiteral("No condition is kept for %1.%2.")
                                .arg(ctx.BodyValue("MasterViewSelectedRows"), ctx.BodyValue("DetailViewSelectedRows")));
    const QString recordField = condition.Text(0);
    QByteArray packet;
    if (!TryBase64Decode(ctx.BodyValue("ClientData").toLatin1(), packet) || packet.isEmpty())
        throw Exception(QStringLiteral("Request 169 carries no record."));
    TClientDataSet record;
    record.SetData(packet);
    const TField *field = record.FindField(recordField);
    if (!field || record.IsEmpty())
        throw Exception(QStringLiteral("The record has no field %1.").arg(recordField));
    TStatement test(db, condition.Text(1).toUtf8());
    if (field->IsNull())
        test.BindNull(1);
    else
        test.Bind(1, field->AsString());
    const bool satisfied = test.Step() && test.Int(0) != 0;
    ctx.SetBodyValue("ClientData", satisfied ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace

void CheckFaultSwitch(TRequestContext &ctx)
{
    if (Meta(ctx.Db(), "failing_request_types").split(QLatin1Char(';')).contains(QString::number(ctx.RequestType())))
        throw Exception(QStringLiteral("Request %1 failed on the server.").arg(ctx.RequestType()));
}

void RegisterSessionServiceHandlers(THandlerRegistry &registry)
{
    registry.Register(139, StoreTranslation);
    registry.Register(169, TestCondition);
}
