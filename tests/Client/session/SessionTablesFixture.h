#pragma once

// A data module without a server whose cached tables a test fills by hand: fields written
// "Name:kind" (i integer, s text, m memo, d date-time), one vector of values per row. The table's open
// handler runs as after a synchronisation, so it carries the indexes the cache gives it.

#include "Client/session/TksDM.h"
#include "tests/Client/session/CacheTestUtil.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/ScriptedDialogService.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

inline void FillTable(TClientDataSet *table, const QString &fields, const std::vector<std::vector<Variant>> &rows)
{
    table->SetData(TestPacket(fields, rows, 200));
}

class SessionTablesTest : public TempEnvTest
{
protected:
    SessionTablesTest()
    {
        dm = std::make_unique<TksDM>();
        dm->InstallLocalTableHandlers();
        dialogs.SetFailureHandler([](const QString &message) { ADD_FAILURE() << message.toStdString(); });
    }
    ~SessionTablesTest() override { SetClock({}); }

    // Today (and now at noon) fixed for the test.
    static void FixToday(int year, int month, int day)
    {
        const TDateTime noon(EncodeDate(year, month, day).Value() + 0.5);
        SetClock([noon] { return noon; });
    }

    TScriptedDialogService dialogs;
    std::unique_ptr<TksDM> dm;
};
