#pragma once

// A main window on the stand-in server for the grid tests that open demo screens: the screen, a filter of
// a frame by field name, and a count from the server's own data.
#include "Client/grid/TGridFrame.h"
#include "Client/session/PFilterInfo.h"
#include "StandIn/AppServer/Statement.h"
#include "tests/Client/shell/MainWindowSession.h"

#include <mutex>

class GridStandInTest : public MainWindowSessionTest
{
protected:
    TGlavni *OpenScreen(int screenId) { return OpenDemoScreen(screenId); }

    // The number the server's own query gives (its first column of the first row).
    int Count(const char *sql)
    {
        std::lock_guard guard(server->Lock());
        TStatement st(server->Db(), sql);
        return st.Step() ? int(st.Int(0)) : -1;
    }

    static PFilterInfo *Filter(TGridFrame *f, const char *field)
    {
        return static_cast<PFilterInfo *>(FindFilterInfoByFieldName(f->Filters, QString::fromUtf8(field)));
    }
};
