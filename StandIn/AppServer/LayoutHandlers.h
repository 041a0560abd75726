#pragma once

#include <QString>

class THandlerRegistry;
class TRequestContext;

// The layout saves (123 and 124 master, 125 and 126 detail, 136 and 135 subdetail): the request's lists,
// options and filter values go into the layout of its level, or into a new layout of the user (save as,
// or a save of the base layout). A system layout is saved only by an administrator, another user's
// layout never. The switch "refused" of dv_grid_switch refuses the save. Every change raises the rows'
// versions, so that the metadata update brings it to the client.
void SaveLayoutFromRequest(TRequestContext &ctx, const QString &switchKind);

// The work requests on a layout (Master_ksViewId, the layout in MasterViewPosition): 148 deletes it
// (a system layout only for an administrator; its screen views fall back to the base layout), 149 renames
// it to ClientData, 150 makes it the start layout of the screen view Master_ksScreenViewId.
void RegisterLayoutHandlers(THandlerRegistry &registry);
