#pragma once

class THandlerRegistry;

// Request 4: one record of a view for its edit form (Master_ksViewId, the key in MasterViewPosition),
// from the stand-in's own query of the view with the key bound; a lookup field F comes with its
// companions F__A (the linked record's code), F__T0 (its caption) and F__C ("1": the record carries
// them), and the rows of each detail tab of styles 1 and 3 as the nested table "Detail_<view>_<tab>".
// A new record (MasterViewIsInsert) is one row of the fields' DefaultValue with the key -1; a record that
// does not exist is a reply message; dv_edit_view_switch answers a view with another view's form. Request 147 (a tab the server fills) answers the same;
// request 162 gives the rows of an edit tab's detail grid for a record.
void RegisterRecordHandlers(THandlerRegistry &registry);

class TRequestContext;
// The reply of request 4 for the body's view and position (the record a save hands back).
void AnswerRecordData(TRequestContext &ctx);
