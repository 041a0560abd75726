#pragma once

// A screen window whose frames' print commands are recorded while Recorded is set, printed otherwise.
#include "Client/grid/GridPrintHost.h"
#include "Client/screens/TGlavni.h"

#include <functional>

class TPrintRecordingGlavni : public TGlavni
{
public:
    std::function<void(TGridPrintJob &)> Recorded;
    void PrintGridFrames(TGridPrintJob &Job) override
    {
        if (Recorded)
            Recorded(Job);
        else
            TGlavni::PrintGridFrames(Job);
    }
};
