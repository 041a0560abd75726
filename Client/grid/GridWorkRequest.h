#pragma once

// The session's work request serves every later caller: what a grid request set in it goes back to none.
#include "Client/helpers/Request.h"

// The program-tree ids of the body and the source ids of its edit context back to -1.
inline void ClearWorkRequestSources(const TXMLBody &body)
{
    body.Set_Original_ksProgTreeId(-1);
    body.Set_ksProgTreeId(-1);
    const TXMLEditContext context = body.EditContext();
    context.Set_Source_ksScreenViewId(-1);
    context.Set_Source_ksScreenViewLayoutId(-1);
    context.Set_Source_ksEditTabId(-1);
    context.Set_Source_DD_ksViewSpecId(-1);
    context.Set_Source_EDT_ksViewSpecId(-1);
}

// The record the edit context names as its master: none (a master level), the body's master record (a
// detail level, a grid of an edit form) or its detail record (a subdetail level).
enum class TContextMaster { None, Master, Detail };
inline void SetContextMaster(const TXMLBody &body, TContextMaster from)
{
    const TXMLEditContext context = body.EditContext();
    if (from == TContextMaster::None) {
        context.Set_Master_ksViewId(-1);
        context.Set_MasterViewPosition(-1);
        context.Set_MasterViewIsInsert(false);
        return;
    }
    const bool master = from == TContextMaster::Master;
    context.SetChildValue("Master_ksViewId", body.ChildValue(master ? "Master_ksViewId" : "Detail_ksViewId"));
    context.SetChildValue("MasterViewPosition", body.ChildValue(master ? "MasterViewPosition" : "DetailViewPosition"));
    context.SetChildValue("MasterViewIsInsert", body.ChildValue(master ? "MasterViewIsInsert" : "DetailViewIsInsert"));
}
