#include "Client/session/kViewSpecOverrides.h"

#include "Client/session/TksDM.h"

TViewSpecOverridesScope::TViewSpecOverridesScope(TksDM &dm, const IXMLRequest &request)
    : dm(dm), savePoint(dm.ApplyViewSpecOverrides(request))
{
}

TViewSpecOverridesScope::~TViewSpecOverridesScope()
{
    try {
        Cancel();
    } catch (...) {
        // The specifications stay overridden until the next cancel; nothing may leave a destructor.
    }
}

void TViewSpecOverridesScope::Cancel()
{
    if (savePoint == -1)
        return;
    const int at = savePoint;
    savePoint = -1;
    dm.CancelViewSpecOverrides(at);
}
