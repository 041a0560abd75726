#pragma once

#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/DateTime.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

class TDataSet;
class TStatement;

// One column of a data packet the stand-in writes: its name, type and (for texts) its size.
struct TPacketColumn
{
    QString Name;
    TFieldType Type = ftUnknown;
    int Size = 0;
};

// "yyyymmdd", "yyyymmdd hh:nn" or "yyyymmdd hh:nn:ss" as the stand-in keeps dates; raises naming where.
TDateTime StoredDate(const QString &text, const QString &where);

// A binary data packet of the rows the statement gives, columns in the statement's order. A value that
// does not fit its column raises, naming the table and the column.
// More than maxRows rows (when not negative) fail naming the cap.
QByteArray RowsPacket(TStatement &st, const QString &table, const std::vector<TPacketColumn> &columns, int *rowCount,
                      int maxRows = -1);
// Appends the statement's rows to an open table whose fields are named by the columns; beforePost runs
// on each new row before it is posted (to fill its nested tables). Gives the number of rows.
int AppendRows(TStatement &st, const QString &table, const std::vector<TPacketColumn> &columns, TDataSet &cds,
               int maxRows, const std::function<void()> &beforePost);
