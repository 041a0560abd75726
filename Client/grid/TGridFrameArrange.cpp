// The arrangement of a grid frame: the screen view, edit tab, view, layout and screen-view layout in force
// become the frame's settings, buttons and tool row; it ends by loading the data.
#include "Client/grid/TGridFrame.h"

#include "Client/controls/TChromiumBrowser.h"
#include "Client/controls/kWebBrowser.h"
#include "Client/transport/TChart.h"
#include "Client/transport/TScheduler.h"

#include "Client/grid/GridHost.h"
#include "Client/grid/GridMetadata.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/kSmallHelpers.h"
#include "Client/helpers/kStyleSettings.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/session/PFilterInfo.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/ImageList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

// Fails quietly for a null or closed table and for the id -1, which stands for "none" throughout.
// On success the callers read the found row's fields straight from the same table, so the position
// it leaves behind matters as much as the result.
bool LocateRow(TClientDataSet *table, const char *key, int id)
{
    return table && table->Active() && id != -1 && kLocate(table, QString::fromLatin1(key), {Variant(id)});
}

// The index is stored on the button even when no picture can be shown for it. A missing list or an
// index outside 0 to Count - 1 clears the icon, so a glyph from an earlier arrangement does not
// linger.
void SetGlyph(QAbstractButton *button, const std::shared_ptr<TImageList> &images, int index)
{
    button->setProperty("ImageIndex", index);
    if (images && index >= 0 && index < images->Count())
        button->setIcon(images->Icon(index));
    else
        button->setIcon(QIcon());
}

// Every occurrence of the word removed from the navigator text.
void RemoveWord(QString &text, const char *word) { text.remove(QLatin1String(word), Qt::CaseInsensitive); }

} // namespace

// Settings are layered, so the order counts: the view with the layout's overrides comes first,
// then the screen-view layout over it, then what host and user rights take away. Everything read
// from the view has to be read between ApplyViewOverrides and CancelViewOverrides.
void TGridFrame::DoArrange(TXMLDocument *NewRequest, bool CompleteReset, bool GetDataFromTreeNode, bool TrySavePosition,
                           PContextInfo *ContextInfo, int TryRefreshOnlyThisId, bool TreeViewChange,
                           bool ScreenViewLayoutChange)
{
    // Recorded before the early exits, so a call that goes no further for lack of a data module or
    // request still leaves its entry.
    ArrangeCalls.push_back({NewRequest, CompleteReset, GetDataFromTreeNode, TrySavePosition, ContextInfo,
                            TryRefreshOnlyThisId, TreeViewChange, ScreenViewLayoutChange});
    const IXMLRequest request = GetRequest();
    // Leaves before the cursor and ArrangingFrame are touched, so there is nothing to restore on
    // this path.
    if (!ksDM || request.IsNull())
        return;
    SetHourglassCursor();
    ArrangingFrame = true;
    // -1 means that no overrides are in force; any other value is what CancelViewOverrides needs
    // to take them back.
    int viewOverrides = -1;
    // Runs on every exit from here on, including the early return for a special frame. It captures
    // viewOverrides by reference because the value is set much later, and so cancels what is in
    // force at the moment of leaving.
    auto restore = ScopeGuard([this, &viewOverrides] {
        if (viewOverrides != -1)
            ksDM->CancelViewOverrides(viewOverrides);
        ArrangingFrame = false;
        SetDefaultCursor();
    });

    // 1-3
    ShowSimpleFilter = 0;
    const TXMLBody body = request.Body();
    // 4-5: a frame that shows a special frame only loads nothing here.
    if (StartArrange(body, GetDataFromTreeNode))
        return;
    // Null when the owner is no grid screen host, so the focus step further down tests it first.
    auto *screen = dynamic_cast<TGridScreenHost *>(Owner);
    // Puts the e-mail and document buttons back to visible before the report rules run. Those
    // rules only take these two away, so without the reset a button lost under one screen view
    // would stay lost under the next.
    ResetToolRowForArrange();
    setProperty("Tag", 1);
    CommonToolPanel->setVisible(!IsOnDezaDizu && CommonPanelAvailable);

    // 6-7
    const int newViewId = IsSubDetailView ? body.SubDetail_ksViewId() : IsMasterView ? body.Master_ksViewId()
                                                                                    : body.Detail_ksViewId();
    int newLayoutId = IsSubDetailView ? body.SubDetail_ksLayoutId() : IsMasterView ? body.Master_ksLayoutId()
                                                                                  : body.Detail_ksLayoutId();
    // The ids of the previous arrangement are taken before they are overwritten below; the filter
    // and sort decisions both depend on comparing old with new.
    const int oldViewId = Current_ksViewId;
    const int oldLayoutId = Current_ksLayoutId;
    // A requested layout of -715 is handled as no layout at all, so the tests against -1 further
    // down cover it too.
    if (newLayoutId == -715)
        newLayoutId = -1;
    if (Current_ksDMxId != -1)
        ksDM->LocateDMx(Current_ksDMxId);
    ksDM->LocateView(newViewId, true);
    TClientDataSet *view = ksDM->ksViewCDS.get();
    Current_ksProgramModuleId = MetaNumber(view, "ksProgramModuleId", -1);
    const bool moduleFound = LocateRow(ksDM->ksProgramModuleCDS.get(), "ksProgramModuleId", Current_ksProgramModuleId);

    // 8: printing
    int printing = 1;
    if (ksDM->ksVariableCDS->Active()) {
        TClientDataSetRecords variables(ksDM->ksVariableCDS.get());
        // A value that is not a number counts as 1, the same as when the variables table is
        // closed. 1 allows printing for everyone, 2 only where UserIsAdmin is "1", and other
        // numbers for nobody: with 2, a user whose UserIsAdmin is "2" gets false.
        printing = StrToIntDef(GetVariableValue(QStringLiteral("PrintingAvailable"), &variables, false).ToString(), 1);
    }
    DefaultPrintingAvailable = printing == 1 || (printing == 2 && ksDM->UserIsAdmin == QLatin1String("1"));
    bool printVisible = DefaultPrintingAvailable;
    // Where printing is off by default, a single report row for the current screen view is enough
    // to bring the button back.
    if (!DefaultPrintingAvailable && Current_ksScreenViewId != -1) {
        TClientDataSet *reports = ksDM->ksScreenViewReportCDS.get();
        printVisible = reports->Active() &&
                       kLocate(reports, QStringLiteral("ksScreenViewId"), {Variant(Current_ksScreenViewId)});
    }
    PrintBtn->setVisible(printVisible);
    // isVisibleTo asks whether the button would show if the panel did. isVisible would answer
    // false whenever the panel or a parent is still hidden, and the preview button would then be
    // lost for the wrong reason.
    PreviewBtn->setVisible(PrintBtn->isVisibleTo(CommonToolPanel));

    // 9-10: host and screen view
    SynchronizeFilters = 0;
    KeepFilters = 0;
    KeepFilterAliases->Clear();
    IndependentFromMaster = false;
    // Two separate answers for ApplyLayoutBtnGlyph: Shown is the normal visibility, while Forced
    // brings the button back when there is more than one layout to choose from.
    bool layoutBtnShown = true;
    bool layoutBtnForced = false;
    // Edit and wizard hosts skip the whole screen-view block, so KeepFilters, SynchronizeFilters
    // and the aliases keep the cleared values set just above. The layout button is withheld here
    // only where UserIsAdmin is "0".
    if (IsOnEdit || IsIndependentOnEdit || IsOnWizard) {
        layoutBtnShown = ksDM->UserIsAdmin != QLatin1String("0");
    } else if (Current_ksScreenViewId != -1 &&
               LocateRow(ksDM->ksScreenViewCDS.get(), "ksScreenViewId", Current_ksScreenViewId)) {
        TClientDataSet *sv = ksDM->ksScreenViewCDS.get();
        const int defaultReportAvail = MetaHas(sv, "DefaultReportAvail") ? MetaNumber(sv, "DefaultReportAvail", 1) : 1;
        // 3 takes away preview, print and e-mail; 4 takes away document generation as well. A
        // missing field counts as 1 and removes nothing here.
        if (defaultReportAvail == 3 || defaultReportAvail == 4) {
            PreviewBtn->hide();
            PrintBtn->hide();
            SendEmailBtnVisible = false;
            SendEmailBtn->setProperty("Tag", -1);
            if (defaultReportAvail == 4)
                GenDocBtnVisible = false;
        }
        const int availableReports = MetaNumber(sv, "AvailableReports", 1);
        // With 0 no report is looked at, so the three flags stay false. With 2 each flag turns
        // true as soon as one report of this screen view supports it, and the scan stops early
        // once all three are true.
        if (availableReports == 0 || availableReports == 2) {
            bool document = false, directPrint = false, email = false;
            if (availableReports == 2 && ksDM->ksScreenViewReportCDS->Active() && ksDM->ksReportCDS->Active()) {
                TClientDataSet *svr = ksDM->ksScreenViewReportCDS.get();
                for (svr->First(); !svr->Eof() && !(document && directPrint && email); svr->Next()) {
                    if (MetaNumber(svr, "ksScreenViewId", -1) != Current_ksScreenViewId)
                        continue;
                    TClientDataSet *report = ksDM->ksReportCDS.get();
                    if (!LocateRow(report, "ksReportId", MetaNumber(svr, "ksReportId", -1)))
                        continue;
                    // The values are not a scale. 0, 2 and 3 permit direct printing and 1 does
                    // not, while 3 rules out document generation. A report with GenerateDocument
                    // "1" and a value of 3 therefore sets directPrint but not document.
                    const int unavailable = MetaNumber(report, "DirectPrintUnavailable", 0);
                    if (MetaText(report, "GenerateDocument") == QLatin1String("1") && unavailable != 3)
                        document = true;
                    if (unavailable == 0 || unavailable == 2 || unavailable == 3)
                        directPrint = true;
                    const QString byEmail = MetaText(report, "SendByEmail");
                    if (byEmail == QLatin1String("1") || byEmail == QLatin1String("2"))
                        email = true;
                }
                // The reads after the scan need the table to stand on this screen view's row, so
                // it is located again.
                LocateRow(sv, "ksScreenViewId", Current_ksScreenViewId);
            }
            // Combined with the earlier value by "and", so a report can keep the button but cannot
            // bring back one that DefaultReportAvail 4 has already removed.
            GenDocBtnVisible = GenDocBtnVisible && document;
            if (defaultReportAvail != 1 && defaultReportAvail != 2) {
                PrintBtn->setVisible(PrintBtn->isVisibleTo(CommonToolPanel) && directPrint);
                SendEmailBtnVisible = SendEmailBtnVisible && email;
                PreviewBtn->setVisible(PrintBtn->isVisibleTo(CommonToolPanel));
            }
        }
        // Users whose UserIsAdmin is "1" or "2" keep the layout button whatever the screen view
        // says. For others it is hidden, unless AvailableLayouts is "2" and there is a real choice
        // of layouts.
        if (ksDM->UserIsAdmin != QLatin1String("1") && ksDM->UserIsAdmin != QLatin1String("2") &&
            MetaText(sv, "LayoutBtnNotVisible") == QLatin1String("1")) {
            layoutBtnShown = false;
            layoutBtnForced = MetaText(sv, "AvailableLayouts") == QLatin1String("2");
        }
        // The fields are read only when the structure check passes; otherwise the cleared list,
        // and the false set for IndependentFromMaster, stay in force.
        if (ksDM->CheckModuleStructure(2, QStringLiteral("001.083")))
            KeepFilterAliases->SetText(MetaText(sv, "KeepFilterAliases"));
        if (ksDM->CheckModuleStructure(2, QStringLiteral("002.003")))
            IndependentFromMaster = MetaText(sv, "Independent") == QLatin1String("1");
        if (!IsMasterView && MetaHas(sv, "SynchronizeFilters"))
            SynchronizeFilters = MetaNumber(sv, "SynchronizeFilters", 0);
        // e: keep the user's filters over a change of layout when the screen view says so.
        const bool svlChanged = oldLayoutId == newLayoutId && Old_ksScreenViewLayoutId != 0 &&
                                Current_ksScreenViewLayoutId != 0 &&
                                Old_ksScreenViewLayoutId != Current_ksScreenViewLayoutId;
        Old_ksScreenViewLayoutId = Current_ksScreenViewLayoutId;
        const QString keep = MetaText(sv, "KeepFilters");
        const bool layoutChanged = oldLayoutId != newLayoutId;
        // Mode 1 keeps filters only within the same view; mode 2 also across a change of view.
        // Both need a layout now, and the same mode in the previous arrangement as in this one.
        // Going from view 10, layout 4 to view 10, layout 5 gives 1 under mode 1; going from view
        // 10 to view 12 gives 0 under mode 1 but 2 under mode 2.
        if (Old_KeepFilters == 1 && oldViewId == newViewId && newLayoutId != -1 &&
            (layoutChanged || ScreenViewLayoutChange || svlChanged) && keep == QLatin1String("1"))
            KeepFilters = 1;
        else if (Old_KeepFilters == 2 && (oldViewId != newViewId || layoutChanged || ScreenViewLayoutChange || svlChanged) &&
                 newLayoutId != -1 && keep == QLatin1String("2"))
            KeepFilters = 2;
        // Remembered for the next arrangement, so it must follow the test above, which needs the
        // previous value. Without a layout it becomes 0, and the next change then keeps no
        // filters.
        Old_KeepFilters = newLayoutId != -1 && MetaHas(sv, "KeepFilters") ? MetaNumber(sv, "KeepFilters", 0) : 0;
    }

    // 11: edit tab
    if (Current_ksEditTabId != -1 && LocateRow(ksDM->ksEditTabCDS.get(), "ksEditTabId", Current_ksEditTabId)) {
        // The edit tab comes after the screen view and so has the last word: its report setting
        // can hide buttons the screen view left standing, but does not show any.
        TClientDataSet *tab = ksDM->ksEditTabCDS.get();
        ShowSimpleFilter = MetaNumber(tab, "ShowSimpleFilter", 0);
        const int avail = MetaHas(tab, "DefaultReportAvail") ? MetaNumber(tab, "DefaultReportAvail", 1) : 1;
        if (avail == 3 || avail == 4) {
            PreviewBtn->hide();
            PrintBtn->hide();
            SendEmailBtn->hide();
            SendEmailBtnVisible = false;
            if (avail == 4)
                GenDocBtnVisible = false;
        }
    }

    // 12-13: layout
    ApplyFilterValues = 0;
    TClientDataSet *layout = ksDM->ksLayoutCDS.get();
    // When no layout can be found, the button falls back to the view's own caption.
    if (newLayoutId != -1 && layout->Active() && ksDM->LocateLayout(newLayoutId)) {
        LayoutBtn->setText(MetaText(layout, "Caption"));
        ApplyFilterValues = MetaHas(layout, "ApplyFilterValues") ? MetaNumber(layout, "ApplyFilterValues", 0) : 0;
    } else {
        LayoutBtn->setText(MetaText(view, "Caption"));
    }
    // The request gets the id actually used, so a -715 that came in goes back as -1.
    if (IsSubDetailView)
        body.Set_SubDetail_ksLayoutId(newLayoutId);
    else if (IsMasterView)
        body.Set_Master_ksLayoutId(newLayoutId);
    else
        body.Set_Detail_ksLayoutId(newLayoutId);

    // 14-16: from the view with the layout's overrides
    if (ksDM->ksLayoutCDS->Active())
        viewOverrides = ksDM->ApplyViewOverrides(newLayoutId);
    // Located again once the overrides are in, so that the reads below start from this view's row.
    ksDM->LocateView(newViewId, true);
    SQLFilterCB->setProperty("Tag", 0);
    // Must come before the screen-view layout step, which may replace ExecuteSQLOnStartUp, and
    // before the navigator and sort steps, which depend on DisplayType.
    TakeViewSettings(view, layout, newLayoutId);
    Current_ksViewId = newViewId;
    Current_ksLayoutId = newLayoutId;

    // 17-18: the layout button
    if (!ScreenViewLayoutChange)
        Current_ksScreenViewLayoutId = -1;
    // The number returned by FillLayoutMenu decides the glyph and visibility of the button. The
    // screen-view layout id is written to the request only after this call.
    ApplyLayoutBtnGlyph(FillLayoutMenu(nullptr, false, false, !ScreenViewLayoutChange), layoutBtnShown, layoutBtnForced);
    SetLayoutChanged(false);
    if (IsMasterView)
        body.Set_Master_ksScreenViewLayoutId(Current_ksScreenViewLayoutId);
    else if (IsDetailView || IsIndependentOnEdit)
        body.Set_Detail_ksScreenViewLayoutId(Current_ksScreenViewLayoutId);
    else if (IsSubDetailView)
        body.Set_SubDetail_ksScreenViewLayoutId(Current_ksScreenViewLayoutId);

    // 19: the screen-view layout over the view's navigator and start-up settings
    Current_NavBtns = MetaText(view, "NavigatorButtons");
    const QString viewActions = MetaText(view, "NavigatorButtonActions");
    Current_NavBtnActions->SetText(viewActions);
    TClientDataSet *svl = ksDM->ksScreenViewLayoutCDS.get();
    if (LocateRow(svl, "ksScreenViewLayoutId", Current_ksScreenViewLayoutId)) {
        // An empty text in the screen-view layout means "not set", so the view's buttons remain.
        // Caption and ExecuteSQLOnStartUp follow the same rule.
        if (MetaHas(svl, "NavigatorButtons") && !MetaText(svl, "NavigatorButtons").isEmpty())
            Current_NavBtns = MetaText(svl, "NavigatorButtons");
        if (!MetaText(svl, "Caption").isEmpty())
            LayoutBtn->setText(MetaText(svl, "Caption"));
        if (!MetaText(svl, "ExecuteSQLOnStartUp").isEmpty())
            ExecuteSQLOnStartUp = MetaNumber(svl, "ExecuteSQLOnStartUp", 1);
        const QString svlActions = MetaText(svl, "NavigatorButtonActions");
        // Actions are merged with the view's list rather than replacing it, unlike the button text
        // above.
        if (!svlActions.isEmpty())
            Current_NavBtnActions->SetText(MergeNameValueText(viewActions, svlActions, false));
    }

    // 20-24
    ApplyNavigatorButtons();
    IconFields = MetaText(view, "IconFields");
    const int autoRefresh = MetaHas(view, "AutoRefreshInterval") ? MetaNumber(view, "AutoRefreshInterval", 0) : 0;
    // The interval is in seconds and the timer wants milliseconds, so 30 becomes 30000. Other
    // frames, and views with 0 or no interval, stop the timer, which may still be running for the
    // previous view.
    if ((IsMasterView || IsOnDezaDizu) && autoRefresh >= 1) {
        AutoRefreshTimer->setInterval(autoRefresh * 1000);
        AutoRefreshTimer->start();
    } else {
        AutoRefreshTimer->stop();
    }
    // Has to run before the sort is rebuilt, because RebuildSortFromView reads TreeIsLeafField.
    TakeViewFields(view);
    Q_UNUSED(moduleFound);

    // 25: the filters are made again by the load; the user's values are kept where the screen view asks.
    ClearFiltersKeepingChanged(TreeViewChange);

    // 26: reset of data and sort
    const bool sameViewAndLayout = oldViewId == newViewId && oldLayoutId == newLayoutId;
    // A different view or layout, or a complete reset, throws away data and sort order. Arranging
    // view 10 with layout 5 a second time without CompleteReset leaves the datasets open and the
    // sort as it was.
    const bool sortReset = !sameViewAndLayout || CompleteReset;
    if (sortReset) {
        ClientDataSet->SetFiltered(false);
        ClientDataSet->SetFilter(QString());
        ClientDataSet->Close();
        GridClientDataSet->Close();
        // Done while the layout's overrides are still in force, so that a sort order set by the
        // layout is the one read.
        RebuildSortFromView(view);
    }

    // 27: where the focus goes when the window is activated
    if (screen && ((IsMasterView && !IsOnEdit) || IsOnWizard)) {
        // With 0 or 2 the focus goes to the filter box. Otherwise a master view focuses the grid,
        // and a wizard frame that is no master view keeps the control remembered before.
        if (ExecuteSQLOnStartUp == 0 || ExecuteSQLOnStartUp == 2)
            screen->LastFocusedControl = SimpleFilter;
        else if (IsMasterView)
            screen->LastFocusedControl = Grid;
    }

    // 28-29
    if (viewOverrides != -1)
        ksDM->CancelViewOverrides(viewOverrides);
    // Tells the guard that the overrides are already gone, so they are not cancelled a second time
    // on leaving. They end here, before the data is loaded.
    viewOverrides = -1;
    TryToPreserveDetailTab = false;
    if (DisplayType == 6) {
        ShowSchedulerView();
    } else if (DisplayType == 7) {
        ShowChartView();
    } else {
        Grid->show();
        Grid->setEnabled(true);
        // Some of these controls may not exist in a given frame, hence the null test.
        for (QWidget *other : std::initializer_list<QWidget *>{Scheduler, Chart, WebBrowser, ChromiumBrowser})
            if (other)
                other->hide();
    }
    // The flag can only survive here, not turn true: it keeps its value for a tree change within
    // the same view and layout under display type 1 or 2, and falls to false otherwise.
    GridWasAlreadyOpened = !CompleteReset && sameViewAndLayout && TreeViewChange && (DisplayType == 1 || DisplayType == 2)
                                   ? GridWasAlreadyOpened
                                   : false;

    // 30-31
    DoRefreshDataSet(true, false, -1, TrySavePosition, false, sortReset, -1, false, ContextInfo, TryRefreshOnlyThisId);
    ApplyToolGlyphs();
}

// With 3 layouts, Shown false and Forced true, the button is visible; with 1 layout the same flags
// leave it hidden, since Forced counts only where there is a choice.
void TGridFrame::ApplyLayoutBtnGlyph(int Layouts, bool Shown, bool Forced)
{
    if (Layouts > 1) {
        LayoutBtnGlyph = 27;
        LayoutBtn->setVisible(Shown || Forced);
        LayoutBtn->setProperty("Tag", 1);
    } else {
        LayoutBtnGlyph = 29;
        LayoutBtn->setVisible(Shown);
        LayoutBtn->setProperty("Tag", 2);
    }
    SetGlyph(LayoutBtn, ksDM->EditImages, LayoutBtnGlyph);
}

// Data goes both ways: the DMx and screen ids are taken from the request, while the frame's own
// screen view id is written into the part of the request that matches its role.
void TGridFrame::ReadArrangeRequest(const TXMLBody &Body, bool GetDataFromTreeNode)
{
    Current_ksDMxId = Body.ksDMxId();
    Current_ksScreenId = Body.ksScreenId();
    if (IsMasterView)
        Body.Set_Master_ksScreenViewId(Current_ksScreenViewId);
    else if (IsSubDetailView)
        Body.Set_SubDetail_ksScreenViewId(Current_ksScreenViewId);
    else
        Body.Set_Detail_ksScreenViewId(Current_ksScreenViewId);
    if (GetDataFromTreeNode) {
        auto *screen = dynamic_cast<TGridScreenHost *>(Owner);
        // -1 when the owner is no screen host. Without GetDataFromTreeNode the earlier position is
        // left alone.
        RootPositionId = screen ? screen->FNodeInfo.RootPositionId : -1;
    }
}

void TGridFrame::ResetToolRowForArrange()
{
    SimpleFilter->setCurrentText(QString());
    SimpleFind->setCurrentText(QString());
    SQLFilter.clear();
    // The tag is 1 while the box is being cleared and goes back to 0 in DoArrange, shortly before
    // the view's settings are taken.
    SQLFilterCB->setProperty("Tag", 1);
    SQLFilterCB->setChecked(false);
    SQLFilterCB->setEnabled(true);
    DoPasteFromClipBoard = false;
    SendEmailBtn->setVisible(true);
    GenDocBtn->setVisible(true);
    SendEmailBtnVisible = true;
    GenDocBtnVisible = true;
}

// The layout button is left out because its glyph depends on the number of layouts and is set by
// ApplyLayoutBtnGlyph.
void TGridFrame::ApplyToolGlyphs()
{
    SetGlyph(SimpleFilterBtn, ksDM->GFImageList, 0);
    SetGlyph(SimpleFindBtn, ksDM->GFImageList, 1);
    SetGlyph(PreviewBtn, ksDM->EditImages, 11);
    SetGlyph(PrintBtn, ksDM->EditImages, 16);
    SetGlyph(SendEmailBtn, ksDM->EditImages, 31);
    SetGlyph(GenDocBtn, ksDM->EditImages, 32);
}

void TGridFrame::ClearFiltersKeepingChanged(bool TreeViewChange)
{
    for (QObject *child : FilterFPanel->widget()->children())
        if (child->isWidgetType())
            delete child;
    // Copies kept by an earlier arrangement are owned here and dropped first, so the list ends up
    // holding only what this pass saves.
    qDeleteAll(KeepFilters_Filters);
    KeepFilters_Filters.clear();
    for (PCustomFilterInfo *f : std::as_const(Filters)) {
        // The cast is unchecked and relies on every entry of Filters being a PFilterInfo.
        auto *filter = static_cast<PFilterInfo *>(f);
        // A filter is saved only if the user changed it and it is not hidden. A change in the tree
        // view saves none, whatever KeepFilters says.
        if (!TreeViewChange && (KeepFilters == 1 || KeepFilters == 2) && filter->ModifiedByUser &&
            filter->Visible != QLatin1String("0")) {
            // A separate object is needed because the original is deleted a few lines down. Owner
            // and ModifiedByUser are set after Assign, so they hold whatever the assignment brings
            // over.
            auto *copy = new PFilterInfo;
            copy->Assign(filter);
            copy->Owner = this;
            copy->ModifiedByUser = true;
            KeepFilters_Filters.append(copy);
        }
        delete filter;
    }
    Filters.clear();
}

// Builds a list of "field=0" for ascending and "field=1" for descending. "Name;Date DESC" becomes
// "Name=0" and "Date=1". DisplayType and TreeIsLeafField must already belong to the new view.
void TGridFrame::RebuildSortFromView(const TClientDataSet *View)
{
    Current_Diff_SortFields->Clear();
    TClientDataSetRecords variables(ksDM->ksVariableCDS.get());
    const QString active = ksDM->ksVariableCDS->Active() ? ExpandVariables(MetaText(View, "SortFieldActive"), &variables)
                                                         : MetaText(View, "SortFieldActive");
    QStringList items;
    for (const QString &item : active.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // The search runs on an upper-case copy, so "desc" is recognised too, while the name is
        // cut from the original text and keeps its case.
        const qsizetype desc = item.toUpper().indexOf(QLatin1String(" DESC"));
        items << (desc >= 0 ? item.left(desc).trimmed() + QStringLiteral("=1") : item.trimmed() + QStringLiteral("=0"));
    }
    // The view's descending flag applies to the last field only: "A;B" with the flag gives "A=0"
    // and "B=1".
    if (!items.isEmpty() && MetaText(View, "SortFieldDescending") == QLatin1String("1"))
        items.last() = items.last().section(QLatin1Char('='), 0, 0) + QStringLiteral("=1");
    if ((DisplayType == 1 || DisplayType == 2) && MetaText(View, "SortOnTreeIsLeaf") == QLatin1String("1") &&
        !TreeIsLeafField.isEmpty()) {
        // Removed wherever it stands before being put in front, or the field would be listed
        // twice. With the leaf field IsLeaf, "Name=0" and "IsLeaf=1" turn into "IsLeaf=0" and
        // "Name=0".
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [this](const QString &i) {
                                       return i.section(QLatin1Char('='), 0, 0).compare(TreeIsLeafField,
                                                                                        Qt::CaseInsensitive) == 0;
                                   }),
                    items.end());
        items.prepend(TreeIsLeafField + QStringLiteral("=0"));
    }
    Current_Diff_SortFields->SetText(items.join(QStringLiteral("\r\n")));
}

// Works in two stages: words are first struck from Current_NavBtns, then the buttons are derived
// from what is left. Struck words do not come back by themselves; DoArrange refills the text from
// the view before each call.
void TGridFrame::ApplyNavigatorButtons()
{
    // 20: buttons the host or the user's rights take away
    if (ShowInViewMode || (IsIndependentOnEdit && !IsIndependentOnEditFF)) {
        RemoveWord(Current_NavBtns, "Insert");
        RemoveWord(Current_NavBtns, "Delete");
    }
    const bool admin = ksDM->UserIsAdmin == QLatin1String("1") || ksDM->UserIsAdmin == QLatin1String("2");
    // True for a master view in an owner's drop-down mode whose program module has DropDownType
    // "2". The module is located again because its field is read from the current row.
    const bool chooser = IsMasterView && GetOwnerDDMode() && ksDM->CheckModuleStructure(2, QStringLiteral("001.069")) &&
                         LocateRow(ksDM->ksProgramModuleCDS.get(), "ksProgramModuleId", Current_ksProgramModuleId) &&
                         MetaText(ksDM->ksProgramModuleCDS.get(), "DropDownType") == QLatin1String("2");
    if ((!IsOnDezaDizu && !admin && ksDM->IsProgramTreeView(Current_ksViewId)) || chooser) {
        RemoveWord(Current_NavBtns, "Insert");
        RemoveWord(Current_NavBtns, "Delete");
        // The edit button can still appear after this, because it is also shown when the text
        // names "View".
        RemoveWord(Current_NavBtns, "Edit");
    }
    // 21: a fixed sort takes the title click away
    Grid->setProperty("TitleClick", !Current_NavBtns.contains(QLatin1String("FixedSortFields"), Qt::CaseInsensitive));
    // 22: these need whole items of the list
    const bool listDisplay = DisplayType != 6 && DisplayType != 7;
    // Matched as a whole item, since a plain search for "Select" would also hit "SelectAll" and
    // "DeselectAll".
    SelectBtn->setVisible(listDisplay && ItemPosInList(QStringLiteral("Select"), Current_NavBtns, QStringLiteral(";"), false) > 0);
    SelectAllBtn->setVisible(listDisplay &&
                             ItemPosInList(QStringLiteral("SelectAll"), Current_NavBtns, QStringLiteral(";"), false) > 0);
    DeselectAllBtn->setVisible(listDisplay &&
                               ItemPosInList(QStringLiteral("DeselectAll"), Current_NavBtns, QStringLiteral(";"), false) > 0);
    // 23: the navigator's buttons are named anywhere in the text
    const auto named = [this](std::initializer_list<const char *> words) {
        for (const char *w : words)
            if (Current_NavBtns.contains(QLatin1String(w), Qt::CaseInsensitive))
                return true;
        return false;
    };
    TNavButtonSet shown = 0;
    const auto show = [&shown](TNavigateBtn b, bool on) {
        if (on)
            shown |= NavButton(b);
    };
    show(nbFirst, named({"First"}));
    show(nbPrior, named({"Prior"}));
    show(nbNext, named({"Next"}));
    show(nbLast, named({"Last"}));
    // A wizard offers no insert, delete or edit, whatever the text names.
    show(nbInsert, !IsOnWizard && named({"Insert"}));
    show(nbDelete, !IsOnWizard && named({"Delete"}));
    show(nbEdit, !IsOnWizard && named({"Edit", "View"}));
    show(nbRefresh, !IsOnEdit && named({"Refresh"}));
    Navigator->SetVisibleButtons(shown);
}

// ---- the tool row and the bottom tool bar ------------------------------------------------------------------

void TGridFrame::CommonToolPanelResize()
{
    // Resize events can arrive before the frame is fully built; they are ignored until then.
    if (FrameCreated)
        ArrangeCommonToolPanel();
}

// Which controls show is decided only while ArrangingFrame is set; a mere resize keeps that choice
// and just places the controls again.
void TGridFrame::ArrangeCommonToolPanel()
{
    if (CommonToolPanel->isHidden())
        return;
    if (ArrangingFrame) {
        // 1 shows the find box and 2 hides it outright. Other values leave the choice to the host
        // and the data.
        if (ShowSimpleFilter == 1 || ShowSimpleFilter == 2) {
            for (QWidget *w : std::initializer_list<QWidget *>{SimpleFind, SimpleFindL, SimpleFindBtn})
                w->setVisible(ShowSimpleFilter == 1);
        } else {
            bool find = true;
            // In edit and wizard hosts the find box appears from 10 records on. With 9 records and
            // ExecuteSQLOnStartUp 1 it stays hidden; with 0 or 2 it shows regardless of the count.
            if (IsOnEdit || IsIndependentOnEdit || IsOnWizard)
                find = (ClientDataSet->Active() && ClientDataSet->RecordCount() >= 10) || ExecuteSQLOnStartUp == 0 ||
                       ExecuteSQLOnStartUp == 2;
            for (QWidget *w : std::initializer_list<QWidget *>{SimpleFind, SimpleFindL, SimpleFindBtn})
                w->setVisible(find);
        }
        // For an independent frame on an edit form the filter follows the find box, so the find
        // box's visibility has to be settled first.
        const bool filter = IsIndependentOnEdit ? SimpleFilterAvailable && !SimpleFind->isHidden()
                                                : SimpleFilterAvailable && !IsOnEdit;
        for (QWidget *w : std::initializer_list<QWidget *>{SimpleFilter, SimpleFilterL, SimpleFilterKindBtn, SimpleFilterBtn})
            w->setVisible(filter);
        SQLFilterCB->hide();
        SQLFilterL->hide();
        if (DisplayType == 6 || DisplayType == 7)
            for (QWidget *w : std::initializer_list<QWidget *>{SimpleFilter, SimpleFilterL, SimpleFind, SimpleFindL,
                                                                SimpleFindBtn, SimpleFilterKindBtn})
                w->hide();
    }

    // Widths, then each visible control right of the one before, centred on the layout button's row.
    LayoutBtn->setFixedWidth(BitmapTextWidth(TempBitmap.get(), LayoutBtn->font(), LayoutBtn->text() + QStringLiteral("aaa")) +
                             LayoutBtn->iconSize().width());
    SimpleFilterKindBtn->setFixedWidth(BitmapTextWidth(TempBitmap.get(), SimpleFilterKindBtn->font(), QStringLiteral("<>I")));
    // The panel places its controls itself from here on. Its layout goes: kept, even switched off, it
    // would still hold the frame as wide as one row of all the controls, and a narrow frame would never
    // get the second row but be cut off at its right.
    delete CommonToolPanel->layout();
    const int rowHeight = LayoutBtn->sizeHint().height();
    // Left is the next free x position, Top the top of the current row, and Count tells whether
    // anything was placed at all.
    struct TPosition
    {
        int Left, Top, Count;
    } pos{LayoutBtn->x() > 0 ? LayoutBtn->x() : 2, 3, 0};
    // Hidden controls take no room and are not counted. "match" gives the control the row's height
    // and "square" makes its width equal to its height; otherwise a fixed width is respected and
    // the size hint used in its absence.
    const auto place = [&](QWidget *w, int gap, bool match, bool square) {
        if (w->isHidden())
            return;
        ++pos.Count;
        int height = match ? rowHeight : w->sizeHint().height();
        int width = square ? height : (w->minimumWidth() == w->maximumWidth() ? w->maximumWidth() : w->sizeHint().width());
        // Centres the control in the row: with a row of 24 and a height of 20 it sits 2 pixels
        // lower.
        w->setGeometry(pos.Left + gap, pos.Top + (rowHeight - height) / 2, width, height);
        // QRect::right() is left + width - 1, so one is added: a control at 10 with width 20 ends
        // at 29 and the next starts at 30.
        pos.Left = w->geometry().right() + 1;
    };
    const int firstRowTop = pos.Top;
    place(LayoutBtn, 0, false, false);
    for (QWidget *w : std::initializer_list<QWidget *>{PreviewBtn, PrintBtn, GenDocBtn, SendEmailBtn})
        place(w, 0, true, true);
    place(SimpleFindL, 0, false, false);
    // The gap of -1 lets the box overlap its label by one pixel.
    place(SimpleFind, -1, false, false);
    place(SimpleFindBtn, 0, true, true);
    SimpleFind->move(SimpleFind->x(), SimpleFindL->y());
    // Kept as a lambda because it may run twice, first behind the other controls and then again on
    // a second row. The second run raises Count again, which does no harm as Count is only
    // compared with zero.
    const auto placeFilterGroup = [&] {
        place(SimpleFilterL, 10, false, false);
        place(SimpleFilter, -1, false, false);
        place(SimpleFilterKindBtn, 0, true, false);
        place(SimpleFilterBtn, 0, true, true);
        SimpleFilter->move(SimpleFilter->x(), SimpleFilterL->y());
        place(SQLFilterCB, 10, true, true);
        place(SQLFilterL, 0, true, false);
    };
    placeFilterGroup();
    int rows = 1;
    // The show/hide button occupies the right end of the panel, so its width is not available when
    // it sits there.
    const int available = CommonToolPanel->width() -
                          (ShowHideFrameBtn->isVisibleTo(CommonToolPanel) && ShowHideFrameBtn->parentWidget() == CommonToolPanel
                                   ? ShowHideFrameBtn->width()
                                   : 0);
    // The first placement doubles as the measurement: if it ends at 620 with 600 available, the
    // filter group moves to a second row. In an owner's drop-down mode it stays on one row.
    if (!GetOwnerDDMode() && pos.Top == firstRowTop && pos.Left >= available) {
        pos.Top = firstRowTop + rowHeight;
        // Taking off 10 cancels the gap that the filter label is placed with, so that label lines
        // up exactly under the find label.
        pos.Left = SimpleFindL->isHidden() ? 0 : SimpleFindL->x() - 10;
        placeFilterGroup();
        rows = 2;
    }
    CommonToolPanelRows = pos.Count == 0 ? 0 : rows;
    // Two rows of 24 give 2 * 24 + 6 = 54. With nothing placed the panel shrinks to no height.
    const int height = pos.Count == 0 ? 0 : rows * std::max(SimpleFindL->height(), LayoutBtn->height()) + 6;
    CommonToolPanel->setFixedHeight(height);
    // The show/hide button stays right-aligned on the row.
    if (ShowHideFrameBtn->parentWidget() == CommonToolPanel && !ShowHideFrameBtn->isHidden())
        ShowHideFrameBtn->move(CommonToolPanel->width() - ShowHideFrameBtn->width(), 3);
    // The filter panel grows or shrinks with it, or its second row would be cut off below.
    FitFilterPanelHeight();
}

void TGridFrame::GridBottomPanelResize()
{
    int count = 0;
    // Navigator buttons and tool buttons are counted together because they share the width left
    // beside the record number label.
    for (TNavigateBtn b : {nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbCancel, nbRefresh})
        if (Navigator->VisibleButtons() & NavButton(b))
            ++count;
    for (QToolButton *b : {MoveUpBtn, MoveDownBtn, MoveUpDownBtn, SelectBtn, SelectAllBtn, DeselectAllBtn})
        if (!b->isHidden())
            ++count;
    // Avoids a division by zero and leaves the widths as they are.
    if (count == 0)
        return;
    // An equal share in whole pixels: a panel of 500 with a label of 100 and 8 buttons gives 50
    // each. The result can be negative when the label is wider than the panel, hence the minimum
    // of 1 below.
    GridBottomButtonWidth = (GridBottomPanel->contentsRect().width() - RecordNumberLabel->width()) / count;
    for (QToolButton *b : {MoveUpBtn, MoveDownBtn, MoveUpDownBtn, SelectBtn, SelectAllBtn, DeselectAllBtn})
        b->setFixedWidth(std::max(1, GridBottomButtonWidth));
}

void TGridFrame::TakeViewFields(const TClientDataSet *view)
{
    PrimaryIndexFields = MetaText(view, "PrimaryIndexFields");
    // Reset along with the two tree image fields, so nothing from the previous view carries over.
    PrimaryIndexFields_Obstaja = false;
    TreeImageIndexField.clear();
    TreeSelectedIndexField.clear();
    CodeField = MetaText(view, "CodeField");
    CaptionFields = MetaText(view, "CaptionFields");
    // The first caption field only: "Code;Name" gives "Code", and an empty list gives an empty
    // text.
    FieldFor_SQL_GRUPIRANJE_DREVO = CaptionFields.section(QLatin1Char(';'), 0, 0);
    TreeIsLeafField = MetaText(view, "TreeIsLeafField");
    TreeNodeImgIndex = MetaText(view, "TreeNodeImgIndex");
    TreeLeafImgIndex = MetaText(view, "TreeLeafImgIndex");
    ViewCaption = MetaText(view, "Caption");
    GetEmptyResult = false;
}

void TGridFrame::TakeViewSettings(const TClientDataSet *view, TClientDataSet *layout, int newLayoutId)
{
    TksDM &dm = *ksDM;
    DisplayType = MetaNumber(view, "DisplayType", 0);
    ShowHint = MetaNumber(view, "ShowHint", 0);
    Hint = MetaText(view, "Hint");
    Grid->setToolTip(ShowHint != 0 ? Hint : QString());
    OBJECT_INSTANCE_ID_FIELD = MetaText(view, "Default_PositionId_Field");
    OBJECT_INSTANCE_VIEWID_FIELD = MetaText(view, "Default_ViewId_Field");
    // Three cases: without a view id field both sources are 1; with one, the layout's own values
    // apply if the structure check passes and the layout is found; otherwise both are 2. The
    // actions field is cleared wherever the layout does not supply it.
    if (OBJECT_INSTANCE_VIEWID_FIELD.isEmpty()) {
        OBJECT_INSTANCE_ReportsFrom = 1;
        xOBJECT_INSTANCE_ActionsFrom = 1;
        xOBJECT_INSTANCE_ActionsFrom_Field.clear();
    } else if (dm.CheckModuleStructure(2, QStringLiteral("001.090")) && newLayoutId != -1 && layout->Active() &&
               dm.LocateLayout(newLayoutId)) {
        OBJECT_INSTANCE_ReportsFrom = MetaNumber(layout, "Default_ReportsFrom", 2);
        xOBJECT_INSTANCE_ActionsFrom = MetaNumber(layout, "Default_ActionsFrom", 2);
        xOBJECT_INSTANCE_ActionsFrom_Field = MetaText(layout, "Default_ActionsFrom_Field");
    } else {
        OBJECT_INSTANCE_ReportsFrom = 2;
        xOBJECT_INSTANCE_ActionsFrom = 2;
        xOBJECT_INSTANCE_ActionsFrom_Field.clear();
    }
    // Only a starting value, since DoArrange lets a screen-view layout replace it. A missing
    // setting counts as 1.
    ExecuteSQLOnStartUp = MetaNumber(view, "ExecuteSQLOnStartUp", 1);
    IgnoreRequiredFields = MetaNumber(view, "ForReviewing", 0);
    Print_Landscape = MetaNumber(view, "Print_Landscape", 0);
}

// Returns true when a special frame has taken over and DoArrange must stop. The request is read
// before that decision, so both kinds of frame get their ids.
bool TGridFrame::StartArrange(const TXMLBody &Body, bool GetDataFromTreeNode)
{
    SpecialFrame_NeedsToBeRefreshed = false;
    ReadArrangeRequest(Body, GetDataFromTreeNode);
    if (FrameType == 0)
        return false;
    // With these ids at -1, a later arrangement for an ordinary view finds a different view and so
    // resets its data and sort.
    Current_ksProgramModuleId = -1;
    Current_ksViewId = -1;
    Current_ksLayoutId = -1;
    ArrangeSpecialFrame();
    return true;
}
