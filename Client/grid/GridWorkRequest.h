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
