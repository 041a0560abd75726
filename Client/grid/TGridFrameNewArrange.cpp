// The arrangement of a newer-server grid: the cached view, screen view, layout and edit tab become the
// frame's settings, buttons and navigator; the filters go, the sort is rebuilt when the view or layout
// changed, and a load makes the filters anew.
#include "Client/controls/kPDFViewer.h"
#include "Client/controls/kWebBrowser.h"
#include "Client/grid/GridHost.h"
#include "Client/grid/GridMetadata.h"
#include "Client/grid/TGridFrameNew.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Client/transport/TScheduler.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>

namespace {

// A null or closed table, or the id -1, gives false before the lookup is tried. Callers read the
// table's current row only after true, so the answer and the cursor position belong together.
bool LocateCachedRow(TClientDataSet *table, const char *key, int id)
{
    return table && table->Active() && id != -1 && kLocate(table, QString::fromLatin1(key), {Variant(id)});
}

// Preview, print and e-mail go when a screen view or edit tab says "DefaultReportAvail" 3.
void ApplyDefaultReportAvail(TGridFrame &Frame, const TClientDataSet *Source)
{
    // The value 1 is the fallback, so a source without this setting leaves the three buttons as
    // they were.
    if (MetaNumber(Source, "DefaultReportAvail", 1) != 3)
        return;
    Frame.PreviewBtn->hide();
    Frame.PrintBtn->hide();
    Frame.SendEmailBtn->hide();
    Frame.SendEmailBtnVisible = false;
}

} // namespace

// Works in numbered steps whose order matters: the cached rows are located, read while the
// layout's overrides are in force, then the old filters and sort give way and the load runs last.
// Settings such as KeepFilters, SynchronizeFilters and ApplyFilterValues have to be decided before
// that load, because CreateContextFilter reads ApplyFilterValues and KeepFilterAliases while it
// runs.
void TGridFrameNew::DoArrange(TXMLDocument *NewRequest, bool CompleteReset, bool GetDataFromTreeNode,
                              bool TrySavePosition, PContextInfo *ContextInfo, int TryRefreshOnlyThisId,
                              bool TreeViewChange, bool ScreenViewLayoutChange)
{
    // Recorded before the first early return, so a call that ends without arranging anything is in
    // the list too.
    ArrangeCalls.push_back({NewRequest, CompleteReset, GetDataFromTreeNode, TrySavePosition, ContextInfo,
                            TryRefreshOnlyThisId, TreeViewChange, ScreenViewLayoutChange});
    const IXMLRequest request = GetRequest();
    // Leaving here needs no clean-up, since the cursor and the arranging mark have not been
    // touched yet.
    if (!ksDM || request.IsNull())
        return;
    TksDM &dm = *ksDM;
    // 1: every way out clears the arranging mark, cancels the overrides and restores the cursor
    SetHourglassCursor();
    ArrangingFrame = true;
    // -1 means that no overrides are in force. The guard holds this variable by reference, so it
    // sees the value as it stands on the way out, not the one it was created with.
    int viewOverrides = -1;
    auto restore = ScopeGuard([this, &dm, &viewOverrides] {
        if (viewOverrides != -1)
            dm.CancelViewOverrides(viewOverrides);
        ArrangingFrame = false;
        SetDefaultCursor();
    });
    const TXMLBody body = request.Body();
    // 2-3: a document or web frame shows its special frame only
    if (StartArrange(body, GetDataFromTreeNode))
        return;
    // Null when the owner is no screen host; step 14 tests for that before it sets the focus
    // control.
    auto *screen = dynamic_cast<TGridScreenHost *>(Owner);

    // 4
    for (QWidget *special : std::initializer_list<QWidget *>{pdfViewer, WebBrowser, FileURLMemo})
        if (special)
            special->hide();
    ResetToolRowForArrange();
    CommonToolPanel->setVisible(CommonPanelAvailable);

    // 5
    const int newViewId = IsSubDetailView ? body.SubDetail_ksViewId() : IsMasterView ? body.Master_ksViewId()
                                                                                    : body.Detail_ksViewId();
    // The level is tested in the same order as for the view: sub-detail, then master, and detail
    // for the rest. View and layout must come from the same level, or the comparisons with the old
    // ids below would mix two grids.
    int newLayoutId = IsSubDetailView ? body.SubDetail_ksLayoutId() : IsMasterView ? body.Master_ksLayoutId()
                                                                                  : body.Detail_ksLayoutId();
    // The base layout is treated as no layout from here on, so going from it to "no layout" does
    // not count as a layout change.
    if (newLayoutId == kBaseLayoutTag)
        newLayoutId = -1;
    // Both old ids are copied before steps 10-11 overwrite the members; the filter keeping in step
    // 7 and the sort reset in step 13 compare against them.
    const int oldViewId = Current_ksViewId;
    const int oldLayoutId = Current_ksLayoutId;
    if (Current_ksDMxId != -1)
        dm.LocateDMx(Current_ksDMxId);
    dm.LocateView(newViewId, true);
    // This is the table, not a copy of the row: each read through it takes whatever row is
    // current, which is why the view is located again before step 9.
    TClientDataSet *view = dm.ksViewCDS.get();
    Current_ksProgramModuleId = MetaNumber(view, "ksProgramModuleId", -1);
    LocateCachedRow(dm.ksProgramModuleCDS.get(), "ksProgramModuleId", Current_ksProgramModuleId);

    // 6
    int printing = 1;
    if (dm.ksVariableCDS->Active()) {
        TClientDataSetRecords variables(dm.ksVariableCDS.get());
        printing = StrToIntDef(GetVariableValue(QStringLiteral("PrintingAvailable"), &variables, false).ToString(), 1);
    }
    // Value 1 lets everybody print and 2 only a user whose UserIsAdmin is "1". With 2 and
    // UserIsAdmin "2" the result is false and both buttons are hidden; the wider admin test in
    // step 7 does not apply here.
    DefaultPrintingAvailable = printing == 1 || (printing == 2 && dm.UserIsAdmin == QLatin1String("1"));
    // Must come before the screen view and edit tab are read: ApplyDefaultReportAvail may hide
    // these buttons, and setting them visible afterwards would undo that.
    PrintBtn->setVisible(DefaultPrintingAvailable);
    PreviewBtn->setVisible(DefaultPrintingAvailable);
    // These go back to their defaults first, because step 7 may be skipped and the settings of the
    // previous screen view would otherwise stay in force.
    SynchronizeFilters = 0;
    KeepFilters = 0;
    KeepFilterAliases->Clear();
    IndependentFromMaster = false;

    // 7: the screen view
    const bool admin = dm.UserIsAdmin == QLatin1String("1") || dm.UserIsAdmin == QLatin1String("2");
    bool layoutBtnShown = true;
    bool layoutBtnForced = false;
    // Grids on an edit form skip the screen view altogether and keep the defaults set above.
    if (!IsOnEdit && !IsIndependentOnEdit && Current_ksScreenViewId != -1 &&
        LocateCachedRow(dm.ksScreenViewCDS.get(), "ksScreenViewId", Current_ksScreenViewId)) {
        TClientDataSet *sv = dm.ksScreenViewCDS.get();
        ApplyDefaultReportAvail(*this, sv);
        // Administrators keep the layout button whatever the screen view says. For others it is
        // hidden, and AvailableLayouts "2" additionally sets the forced mark that
        // ApplyLayoutBtnGlyph receives in step 15.
        if (!admin && MetaText(sv, "LayoutBtnNotVisible") == QLatin1String("1")) {
            layoutBtnShown = false;
            layoutBtnForced = MetaText(sv, "AvailableLayouts") == QLatin1String("2");
        }
        // The column is read only when the structure check passes; otherwise the alias list stays
        // empty from the reset above.
        if (dm.CheckModuleStructure(2, QStringLiteral("001.083")))
            KeepFilterAliases->SetText(MetaText(sv, "KeepFilterAliases"));
        if (dm.CheckModuleStructure(2, QStringLiteral("002.003")))
            IndependentFromMaster = MetaText(sv, "Independent") == QLatin1String("1");
        // A master grid keeps 0 here, whatever its screen view holds.
        if (IsDetailView || IsSubDetailView)
            SynchronizeFilters = MetaNumber(sv, "SynchronizeFilters", 0);
        const QString keep = MetaText(sv, "KeepFilters");
        const bool layoutChanged = oldLayoutId != newLayoutId;
        // Filters are kept only when the previous arrangement and this screen view agree on the
        // mode. Mode 1 needs the same view with another layout: view 10 going from layout 5 to 6
        // keeps them, while view 10 to view 11 does not. Mode 2 accepts either change. Without a
        // layout neither applies.
        if (Old_KeepFilters == 1 && oldViewId == newViewId && layoutChanged && newLayoutId != -1 &&
            keep == QLatin1String("1"))
            KeepFilters = 1;
        else if (Old_KeepFilters == 2 && (oldViewId != newViewId || layoutChanged) && newLayoutId != -1 &&
                 keep == QLatin1String("2"))
            KeepFilters = 2;
        // Remembered for the next arrangement, so it has to follow the test above. Without a
        // layout it becomes 0, and the next arrangement cannot keep filters either.
        Old_KeepFilters = newLayoutId != -1 ? StrToIntDef(keep, 0) : 0;
    }

    // 8: the edit tab and the layout
    if (Current_ksEditTabId != -1 && LocateCachedRow(dm.ksEditTabCDS.get(), "ksEditTabId", Current_ksEditTabId))
        ApplyDefaultReportAvail(*this, dm.ksEditTabCDS.get());
    ApplyFilterValues = 0;
    TClientDataSet *layout = dm.ksLayoutCDS.get();
    // Besides testing, LocateLayout puts the cursor on the layout whose caption and
    // ApplyFilterValues are read next.
    const bool layoutCached = newLayoutId != -1 && layout->Active() && dm.LocateLayout(newLayoutId);
    if (layoutCached) {
        LayoutBtn->setText(MetaText(layout, "Caption"));
        ApplyFilterValues = MetaNumber(layout, "ApplyFilterValues", 0);
    } else {
        LayoutBtn->setText(MetaText(view, "Caption"));
    }
    // Gets the id with the base tag already turned into -1.
    SetRequestLayoutId(newLayoutId);
    if (layout->Active())
        viewOverrides = dm.ApplyViewOverrides(newLayoutId);
    // Located again after the overrides were applied, so that step 9 reads the new view's row.
    dm.LocateView(newViewId, true);

    // 9: the view's settings
    TakeViewSettings(view, layout, newLayoutId);
    Current_NavBtns = MetaText(view, "NavigatorButtons");
    Current_NavBtnActions->SetText(MetaText(view, "NavigatorButtonActions"));
    IconFields = MetaText(view, "IconFields");
    // The interval is in seconds and the timer takes milliseconds: 30 becomes 30000. A value below
    // 1, or a grid that is not the master, stops a timer left running by an earlier view.
    const int autoRefresh = MetaNumber(view, "AutoRefreshInterval", 0);
    if (IsMasterView && autoRefresh >= 1) {
        AutoRefreshTimer->setInterval(autoRefresh * 1000);
        AutoRefreshTimer->start();
    } else {
        AutoRefreshTimer->stop();
    }
    SQLFilterCB->setProperty("Tag", 0);

    // 10-11: the navigator, then the new ids and the view's fields
    Current_ksViewId = newViewId;
    Current_ksLayoutId = newLayoutId;
    // Comes after the navigator texts and the new ids are in the members, as it gets no arguments
    // and can work only from the frame's state.
    ApplyNavigatorButtons();
    TakeViewFields(view);

    // 12
    ClearFiltersKeepingChanged(TreeViewChange);

    // 13
    const bool sortReset = oldViewId != newViewId || oldLayoutId != newLayoutId || CompleteReset;
    // The same flag goes to DoRefreshDataSet in step 17, so the load knows whether the sort fields
    // were rebuilt here.
    if (sortReset) {
        ClientDataSet->SetFiltered(false);
        // The rows of a grid on an XML-context edit come with the edit's own "getGrid", just before this
        // arrangement, and its load asks the server for nothing: closed, they would be gone.
        if (!IsOnEdit)
            ClientDataSet->Close();
        GridClientDataSet->Close();
        RebuildSortFromView(view);
    }

    // 14
    if (screen && IsMasterView && !IsOnEdit && !IndependentFromMaster)
        screen->LastFocusedControl =
                ExecuteSQLOnStartUp == 0 || ExecuteSQLOnStartUp == 2 ? static_cast<QWidget *>(SimpleFilter) : Grid;
    // The view has been read for the last time, so the overrides end before the load, which
    // applies its own. Setting the variable back to -1 keeps the guard from cancelling them a
    // second time.
    if (viewOverrides != -1)
        dm.CancelViewOverrides(viewOverrides);
    viewOverrides = -1;

    // 15
    ApplyLayoutBtnGlyph(FillLayoutMenu(nullptr, false, false, false), layoutBtnShown, layoutBtnForced);
    RefreshLayoutBtnColor();
    TryToPreserveDetailTab = false;

    // 16: the scheduler shows in place of the grid
    if (DisplayType == 6) {
        Grid->hide();
        if (Scheduler)
            Scheduler->show();
    } else {
        // Undoes what an earlier view with display type 6 left behind, since the same frame is
        // used for both.
        Grid->show();
        Grid->setEnabled(true);
        if (Scheduler)
            Scheduler->hide();
    }

    // 17
    DoRefreshDataSet(true, false, -1, TrySavePosition, false, sortReset, -1, false, ContextInfo, TryRefreshOnlyThisId);

    // 18
    if (DisplayType != 6)
        Grid->update();
    ApplyToolGlyphs();
}
