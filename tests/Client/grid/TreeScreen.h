#pragma once

// The screen window of a demo screen, laid out in the main window as the program tree opens it.
#include "Client/screens/TGlavni.h"
#include "Client/shell/Mainp.h"

#include <gtest/gtest.h>

inline TGlavni *OpenTreeScreen(TMain &main, int screenId)
{
    TGlavni *g = main.CreateNewGlavni(&main, false, false, screenId);
    TNodeValues v;
    v.ksProgramModuleId = 15;
    // The tree's nodes name their DMx by the screen's number.
    v.ksDMxId = screenId;
    v.ksScreenId = screenId;
    v.Text = QStringLiteral("Vozlišče");
    main.AssignNodeInfoToGlavni(g, v);
    EXPECT_TRUE(main.PostimajDesnoStran(g, nullptr));
    return g;
}
