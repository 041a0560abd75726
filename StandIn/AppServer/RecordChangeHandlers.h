#pragma once

#include <QString>

class THandlerRegistry;
struct sqlite3;

// A view's master table, its key field and the table's key column; a view without them is refused.
struct TMasterTable
{
    QString Table, KeyField, KeyColumn;
};
TMasterTable MasterTableOf(sqlite3 *db, long long viewId);

// Requests 7, 8 and 132: the deleted rows of the change log in ClientData are deleted from the master
// table of the level's view (Master_, Detail_ or SubDetail_ksViewId) by its key; rows the demo lists as
// owned by a deleted row (dv_owned_rows) go with it, any other row that refers to it refuses the delete,
// and so does a confirmed invoice; a refusal deletes nothing.
// Request 19: an administrator sets the column MasterViewNextCode (an SQL field name of the view's
// specifications that is captioned and writable, mapped to its table column in dv_view_table_column) on
// the rows whose keys ServerData lists, to ClientData (Base64 when MasterViewIsInsert); anything else is
// refused loudly.
void RegisterRecordChangeHandlers(THandlerRegistry &registry);
