// Precompiled for the client's folders from the session up and for the client's tests: Client.h and the
// data module's header, which most of their sources include.
#pragma once

#include "Client.h"

#include "Client/session/TksDM.h"
