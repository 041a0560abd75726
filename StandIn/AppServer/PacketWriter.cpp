/*
 * Turns the rows of an SQLite statement into data set rows, and on request into a binary packet.
 * RowsPacket builds a data set from the column list and leaves the filling to AppendRows, which
 * converts each value by its column's type and raises an exception rather than store one that does
 * not fit. Columns pair with the statement's results by position but with the fields by name, so
 * the list must follow the statement's order.
 */
#include "StandIn/AppServer/PacketWriter.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "StandIn/AppServer/Statement.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <climits>

// "yyyymmdd", "yyyymmdd hh:nn" or "yyyymmdd hh:nn:ss" as the metadata keeps dates.
TDateTime StoredDate(const QString &text, const QString &where)
{
    // Absent time groups are captured as empty texts, which toInt reads as 0, so "20240305"
    // becomes midnight. The pattern checks only the digits' layout: "20240230" matches and is
    // refused by TryEncodeDateTime.
    static const QRegularExpression form(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(?: (\\d{2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const QRegularExpressionMatch m = form.match(text);
    TDateTime result;
    if (!m.hasMatch() || !TryEncodeDateTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                                            m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), 0,
                                            result))
        throw Exception(QStringLiteral("%1 holds \"%2\", which is no stored date").arg(where, text));
    return result;
}

// A binary data packet of the rows the statement gives, columns in the statement's order.
QByteArray RowsPacket(TStatement &st, const QString &table, const std::vector<TPacketColumn> &columns, int *rowCount,
                      int maxRows)
{
    TClientDataSet cds;
    for (const TPacketColumn &c : columns)
        cds.FieldDefs()->Add(c.Name, c.Type, c.Size);
    cds.CreateDataSet();
    cds.SetLogChanges(false);
    const int rows = AppendRows(st, table, columns, cds, maxRows, nullptr);
    // Reached only when all rows went in; after an exception the caller's count is unchanged.
    if (rowCount)
        *rowCount = rows;
    return cds.Data();
}

int AppendRows(TStatement &st, const QString &table, const std::vector<TPacketColumn> &columns, TDataSet &cds,
               int maxRows, const std::function<void()> &beforePost)
{
    // The fields are looked up once, before the loop, in the columns' order, so that fields[i]
    // belongs to result column i.
    std::vector<TField *> fields;
    for (const TPacketColumn &c : columns)
        fields.push_back(cds.FieldByName(c.Name));
    int rows = 0;
    while (st.Step()) {
        // Tested after a row has been fetched, so exactly maxRows rows pass. With a cap of 2 the
        // third row raises, when two are already posted; a cap of 0 refuses the first row.
        if (maxRows >= 0 && rows >= maxRows)
            throw Exception(QStringLiteral("%1 gives more than %2 rows.").arg(table).arg(maxRows));
        cds.Append();
        for (size_t i = 0; i < columns.size(); ++i) {
            const int col = int(i);
            if (st.IsNull(col))
                continue;
            TField *f = fields[i];
            const TPacketColumn &c = columns[i];
            switch (c.Type) {
            case ftInteger: {
                // Read as 64 bits so that the range can be tested before the narrowing to int,
                // which would otherwise change the value silently.
                const qint64 v = st.Int(col);
                if (v < INT_MIN || v > INT_MAX)
                    throw Exception(QStringLiteral("%1.%2 holds %3, beyond an integer").arg(table, c.Name).arg(v));
                f->SetAsInteger(int(v));
                break;
            }
            case ftFloat:
            case ftCurrency:
                f->SetAsFloat(sqlite3_column_double(st.Handle(), col));
                break;
            case ftDateTime:
                f->SetAsDateTime(StoredDate(st.Text(col), table + QLatin1Char('.') + c.Name));
                break;
            case ftBlob: {
                const auto *bytes = static_cast<const char *>(sqlite3_column_blob(st.Handle(), col));
                f->SetAsBytes(QByteArray(bytes, sqlite3_column_bytes(st.Handle(), col)));
                break;
            }
            default: {
                const QString text = st.Text(col);
                // The packet would cut it; a demo row that does not fit is a mistake in the data.
                if (c.Size > 0 && text.size() > c.Size)
                    throw Exception(QStringLiteral("%1.%2 holds %3 characters, more than its %4")
                                            .arg(table, c.Name).arg(text.size()).arg(c.Size));
                f->SetAsString(text);
                break;
            }
            }
        }
        // Runs after the row's own fields are set, so the callback can read them, and while the
        // row is still open.
        if (beforePost)
            beforePost();
        cds.Post();
        ++rows;
    }
    return rows;
}

