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
    try {
        if (!bookmark.isEmpty() && ds->BookmarkValid(bookmark))
            ds->GotoBookmark(bookmark);
    } catch (...) {
        ReportUiError(std::current_exception()); // a destructor may not throw; the handler shows it
    }
    ds->AfterScroll = std::move(afterScroll);
    ds->EnableControls();
    if (grid)
        grid->SetLeftCol(leftCol);
    if (hourglass)
        SetDefaultCursor();
}
