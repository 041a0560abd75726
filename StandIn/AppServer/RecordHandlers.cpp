#include "StandIn/AppServer/RecordHandlers.h"

#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/FilterValues.h"
#include "StandIn/AppServer/GridDataHandlers.h"
#include "StandIn/AppServer/PacketWriter.h"
#include "StandIn/AppServer/SessionServiceHandlers.h"
#include "StandIn/AppServer/Statement.h"

#include <QStringList>

namespace {

struct TLookupSource
{
    QString Field, Table, Key, Alias, Caption;
};

void RecordData(TRequestContext &ctx)
{
    CheckFaultSwitch(ctx);
    ctx.SessionUser();
    sqlite3 *db = ctx.Db();
    bool ok = false;
    const qint64 viewId = ctx.BodyValue("Master_ksViewId").trimmed().toLongLong(&ok);
    if (!ok)
        throw Exception(QStringLiteral("The record request names no view in Master_ksViewId."));
    const qint64 position = ctx.BodyValue("MasterViewPosition").trimmed().toLongLong(&ok);
    if (!ok)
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
    int count = 0;
    const QByteArray packet = RowsPacket(rows, QStringLiteral("view %1").arg(viewId), columns, &count);
    if (count == 0)
        throw Exception(QStringLiteral("View %1 has no record %2.").arg(viewId).arg(position));
    ctx.SetBodyValue("ClientData", QString::fromLatin1(Base64Encode(packet)));
}

} // namespace

void RegisterRecordHandlers(THandlerRegistry &registry) { registry.Register(4, RecordData); }
