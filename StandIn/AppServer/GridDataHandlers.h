#pragma once

class THandlerRegistry;

// The grid data requests: 2 (master grid), 3 (detail, right, edit-tab and wizard grids), 131 (subdetail
// grid) and 116 (the info desk). Each answers from the stand-in's own query of the view (dv_view_query);
// the request only chooses among the view's field names (visible fields, sort, the single-row key), and a
// name that is none of them fails loudly. Switches of dv_grid_switch answer otherwise (the demo SQL).
void RegisterGridDataHandlers(THandlerRegistry &registry);
