// Precompiled for the client's test programs: Tests.h and Session.h.
#pragma once

#include "Session.h"
#include "Tests.h"
