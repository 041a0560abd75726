/*
 * Fills a print processor element with the data a report prints, driven by three definition tables
 * that are read by report id. For each table definition, its stored query runs once per print id
 * and the rows become a Base64 data packet, grouped when group fields are set. Parameters follow
 * as plain name and value pairs, and print fields get one value per print id. Values are written
 * in the order of the print ids, with a marker where there is no data, so a value's position tells
 * which id it belongs to.
 */
#include "StandIn/AppServer/PrintTables.h"

#include "Platform/rtl/Exception.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/GridDataHandlers.h"
#include "StandIn/AppServer/GroupedAnswers.h"
#include "StandIn/AppServer/PacketWriter.h"
#include "StandIn/AppServer/Statement.h"

#include <libxml/tree.h>
#include <sqlite3.h>

namespace {

// xmlNewTextChild escapes characters such as "&" and "<" in the text, which xmlNewChild would take
// as markup. libxml copies the content, so the temporary UTF-8 buffer need only live through the
// call.
xmlNode *AddElement(xmlNode *parent, const char *name, const QString &text)
{
    return xmlNewTextChild(parent, nullptr, BAD_CAST name, BAD_CAST text.toUtf8().constData());
}

// The packet's columns: the view's own for the names it has, texts for the rest (a group's caption).
std::vector<TPacketColumn> ColumnsOf(TStatement &st, const std::vector<TViewField> &fields)
{
    std::vector<TPacketColumn> columns;
    // The columns come from the prepared statement, so they are known before a row is read and
    // even when there is none.
    for (int c = 0; c < sqlite3_column_count(st.Handle()); ++c) {
        const QString name = QString::fromUtf8(sqlite3_column_name(st.Handle(), c));
        TPacketColumn column{name, ftWideString, 100};
        // Names are compared without regard to case, and a match replaces the whole text default,
        // name included.
        for (const TViewField &f : fields)
            if (f.Name.compare(name, Qt::CaseInsensitive) == 0)
                column = f.Column;
        columns.push_back(column);
    }
    return columns;
}

} // namespace

void AddPrintTables(TRequestContext &ctx, xmlNode *printProcessor, qint64 reportId, const QStringList &printIds,
                    bool definitions)
{
    sqlite3 *db = ctx.Db();
    TStatement tables(db, "SELECT FieldName, ksViewId, ksLayoutId, DisplayType, COALESCE(GroupFields, ''), "
                          "COALESCE(SumFields, ''), sql FROM dv_print_table WHERE ksReportId = ?1 ORDER BY FOrder");
    tables.Bind(1, reportId);
    while (tables.Step()) {
        const QString name = tables.Text(0);
        const qint64 viewId = tables.Int(1);
        // The element is created before the query runs, so a table is listed even when there are
        // no print ids.
        xmlNode *table = xmlNewChild(printProcessor, nullptr, BAD_CAST "PrintTable", nullptr);
        AddElement(table, "FieldName", name);
        AddElement(table, "Master_ksViewId", QString::number(viewId));
        AddElement(table, "Master_ksLayoutId", QString::number(tables.Int(2)));
        TGroupedAnswer grouping;
        grouping.DisplayType = int(tables.Int(3));
        // A NULL or empty setting gives an empty list, which means no grouping further down;
        // "a;;b" gives two names.
        grouping.GroupFields = tables.Text(4).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        grouping.SumFields = tables.Text(5).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // Read once per table, since the view's fields do not depend on the print id.
        const std::vector<TViewField> fields = ViewFields(db, viewId);
        for (const QString &id : printIds) {
            // The print id is bound, never written into the table's query.
            TStatement rows(db, tables.Text(6).toUtf8());
            rows.Bind(1, id.toLongLong());
            const std::vector<TPacketColumn> columns = ColumnsOf(rows, fields);
            int count = 0;
            QByteArray packet = RowsPacket(rows, name, columns, &count);
            // The marker stands in for the packet so that this id still has its Value: with ids 7,
            // 8 and 9 and no rows for 8, the second of three Values is the marker. Definitions
            // skip this and send the empty packet for its columns.
            if (count == 0 && !definitions) {
                AddElement(table, "Value", QStringLiteral("@NULLSTRING@"));
                continue;
            }
            // Grouping works on the finished packet, so the packet is built flat first and
            // replaced here.
            if (!grouping.GroupFields.isEmpty())
                packet = GroupedPacket(packet, grouping);
            AddElement(table, "Value", QString::fromLatin1(packet.toBase64()));
        }
    }
    // Parameters belong to the report as a whole and are written once, however many print ids
    // there are.
    TStatement params(db, "SELECT FieldName, Value FROM dv_print_param WHERE ksReportId = ?1 ORDER BY FieldName");
    params.Bind(1, reportId);
    while (params.Step()) {
        xmlNode *param = xmlNewChild(printProcessor, nullptr, BAD_CAST "PrintParam", nullptr);
        AddElement(param, "FieldName", params.Text(0));
        AddElement(param, "Value", params.Text(1));
    }
    TStatement printFields(db, "SELECT FieldName, DataType, sql, COALESCE(FieldAlias, '') FROM dv_print_field "
                               "WHERE ksReportId = ?1 ORDER BY FOrder");
    printFields.Bind(1, reportId);
    while (printFields.Step()) {
        xmlNode *field = xmlNewChild(printProcessor, nullptr, BAD_CAST "PrintField", nullptr);
        AddElement(field, "FieldName", printFields.Text(0));
        // The alias is left out altogether when it is NULL or empty, instead of being written as
        // an empty element.
        if (!printFields.Text(3).isEmpty())
            AddElement(field, "FieldAlias", printFields.Text(3));
        AddElement(field, "DataType", QString::number(printFields.Int(1)));
        // Each value as text, then the same values typed (numbers with "." as their separator).
        QStringList values;
        for (const QString &id : printIds) {
            // Only the first column of the first row counts. No row and a NULL both become the
            // marker, which keeps the values in step with the print ids.
            TStatement value(db, printFields.Text(2).toUtf8());
            value.Bind(1, id.toLongLong());
            values << (value.Step() && !value.IsNull(0) ? value.Text(0) : QStringLiteral("@NULLSTRING@"));
        }
        // Two passes keep the kinds together: for two ids the order is Value, Value, kValue,
        // kValue.
        for (const QString &v : values)
            AddElement(field, "Value", v);
        for (const QString &v : values)
            AddElement(field, "kValue", v);
    }
}
