// Precompiled for the test programs: Widgets.h with GoogleTest and Qt Test.
#pragma once

#include "Widgets.h"

#include <QTest>
#include <gtest/gtest.h>

#include "tests/support/QtPrinters.h"
