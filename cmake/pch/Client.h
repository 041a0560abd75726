// Precompiled for the client's folders and their tests: Widgets.h and the platform headers nearly every
// client source includes. Every client folder may include these (scripts/check-includes).
#pragma once

#include "Widgets.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
