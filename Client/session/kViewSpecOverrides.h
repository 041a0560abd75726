#pragma once

#include "Client/helpers/Request.h"

class TksDM;

// A request's view-spec overrides applied over the session's view specifications for a scope (a field
// exit's rules read the overridden values): cancelled when the scope ends or at Cancel, whichever is first.
class TViewSpecOverridesScope
{
public:
    TViewSpecOverridesScope(TksDM &dm, const IXMLRequest &request);
    ~TViewSpecOverridesScope();
    TViewSpecOverridesScope(const TViewSpecOverridesScope &) = delete;
    TViewSpecOverridesScope &operator=(const TViewSpecOverridesScope &) = delete;

    void Cancel();

private:
    TksDM &dm;
    int savePoint;
};
