#include "Client/controls/kDataSetWalk.h"

#include "Client/helpers/kMessageBoxes.h"
#include "Platform/dbctrls/DBGrid.h"
#include "Platform/ui/ExitVeto.h"

TDataSetWalk::TDataSetWalk(TDataSet *ds, TDBGrid *keepLeftColOf, bool hourglass)
    : ds(ds), grid(keepLeftColOf), leftCol(keepLeftColOf ? keepLeftColOf->LeftCol() : 0), hourglass(hourglass),
      afterScroll(std::move(ds->AfterScroll)), bookmark(ds->GetBookmark())
{
    ds->AfterScroll = nullptr;
    ds->DisableControls();
    if (hourglass)
        SetHourglassCursor();
}

TDataSetWalk::~TDataSetWalk()
{
    // A destructor may not throw: what a step raises goes to the handler, which shows it, and the steps
    // after it still run (the controls' refresh runs their fields' handlers).
    const auto step = [](const auto &run) {
        try {
            run();
        } catch (...) {
            ReportUiError(std::current_exception());
        }
    };
    step([this] {
        if (!bookmark.isEmpty() && ds->BookmarkValid(bookmark))
            ds->GotoBookmark(bookmark);
    });
    ds->AfterScroll = std::move(afterScroll);
    step([this] { ds->EnableControls(); });
    if (grid)
        step([this] { grid->SetLeftCol(leftCol); });
    if (hourglass)
        SetDefaultCursor();
}
