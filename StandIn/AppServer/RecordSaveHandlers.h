#pragma once

class THandlerRegistry;

// Requests 5 (insert), 6 (update), 11 (a save with an object activity) and 141 (save to store) write the
// record's change log (ClientData) into the view's master table through the stand-in's own statements:
// each changed field must be a field of the view mapped to a column in dv_view_table_column and its value
// must fit the column's type, else the whole save is refused and nothing is written. Lines deleted from a
// nested table "Detail_<view>_<tab>" are deleted by their key while they belong to the record by the tab's
// MasterConnections; any other refuses the save. With
// DetailViewSelectedRows "1" the reply carries the saved record as request 4 gives it; an activity
// (CurObject.ksObjectActivityId) moves the record to its destination status. Requests 15, 33 and 35 give
// the record back with its sums over its nested rows (an invoice's Znesek over its lines' Vrednost);
// request 142 the record as stored, the fields listed in ServerData checked against the view.
void RegisterRecordSaveHandlers(THandlerRegistry &registry);
