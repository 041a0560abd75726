#pragma once

#include "StandIn/AppServer/PacketWriter.h"

#include <QString>

#include <vector>

class THandlerRegistry;
struct sqlite3;

// A field of a view as the stand-in answers it: its name, its column in the packet (from its field kind)
// and whether the client computes it (a formula field, sent empty).
struct TViewField
{
    QString Name;
    TPacketColumn Column;
    bool Formula = false;
};

// The view's fields in field order.
std::vector<TViewField> ViewFields(sqlite3 *db, qint64 viewId);
// The packet column of a field from its field kind.
TPacketColumn FieldColumn(sqlite3 *db, const QString &name, const QString &sfkText);

// The grid data requests: 2 (master grid), 3 (detail, right, edit-tab and wizard grids), 131 (subdetail
// grid) and 116 (the info desk). Each answers from the stand-in's own query of the view (dv_view_query);
// the request only chooses among the view's field names (visible fields, sort, the single-row key), and a
// name that is none of them fails loudly. Switches of dv_grid_switch answer otherwise (the demo SQL).
void RegisterGridDataHandlers(THandlerRegistry &registry);
