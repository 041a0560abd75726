#pragma once

#include "Client/screens/TGlavni.h"

#include <memory>

class TClientDataSet;
class TNameValueList;
struct PContextInfo;

// The screen window of the newer server's XML-based screens: its tabs come from the server's screen answer
// instead of the cached screen views, and its grid frames work on XML grid contexts.
class TGlavniNew : public TGlavni
{
    Q_OBJECT

public:
    explicit TGlavniNew(QWidget *parent = nullptr);
    ~TGlavniNew() override;

    // The screen's tabs from the screen answer, and the grid context of each screen view
    // (name = ksScreenViewId, value = the context text); both replaced at every layout.
    std::unique_ptr<TClientDataSet> ScreenTabsCDS;
    std::unique_ptr<TNameValueList> TabsContext;

    // A tab's frame takes the grid id and context of the tab's row in ScreenTabsCDS; a tab the server's
    // answer lacks leaves its frame hidden.
    bool PrepareTabFrame(TGridFrame *Frame, int ksScreenViewId) override;
    // The base window's step, then the tab table and the contexts.
    void FormDestroy() override;
    // A level's tabs from every row of ScreenTabsCDS under the screen view (or on the level): a row
    // whose Visible is "0" never becomes a tab; the chosen tab's frame takes its grid id and context and
    // is arranged when the choice changed, never only refreshed.
    bool RefreshDetailTabs(bool TryToPreserveCurrent, int DETAIL_LEVEL, int Current_ksScreenViewId,
                           PContextInfo *ContextInfo, bool ExecDoRefresh) override;
};
