// The newer server's grid load: the frame still writes its part of the host's request (the single-row
// refresh and the host read it), but a full load asks the newer server for the grid by its id
// ("getGrid?id=") with the grid context, and takes rows, schema, activities, reports and the new context
// from the answer.
#include "Client/grid/TGridFrameNew.h"

#include "Client/controls/kCSFooterControl.h"
#include "Client/grid/GridHost.h"
#include "Client/grid/GridMetadata.h"
#include "Client/grid/PContextInfo.h"
#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kFieldDefs.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kNewRequest.h"
#include "Client/session/kNewServerAnswers.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Client/transport/kNewServerDocuments.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLTree.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>

namespace {

bool NewLoadHasField(const TClientDataSet *ds, const QString &name)
{
    // The order of the tests matters: the field is looked up only with a name and an open dataset.
    return !name.isEmpty() && ds->Active() && ds->FindField(name) != nullptr;
}

// Gives -1 for "no key": no such field, no rows, or a value that is not a whole number. " 42 "
// gives 42, "A7" gives -1.
int NewLoadCurrentKey(const TClientDataSet *ds, const QString &keyField)
{
    if (!NewLoadHasField(ds, keyField) || ds->IsEmpty())
        return -1;
    bool ok = false;
    const int key = ds->FindField(keyField)->AsString().trimmed().toInt(&ok);
    return ok ? key : -1;
}

// The request's data packet, emptied once read.
QByteArray TakeClientDataPacket(TksDM &dm, const TXMLBody &Body)
{
    // The text is copied before the request's data is cleared, and cleared before it is checked.
    // Even when this throws, the request holds no old packet that a later load could take for its
    // own.
    const QString text = Body.ClientData();
    Body.Set_ClientData(QString());
    if (text.trimmed().isEmpty())
        throw Exception(dm.DoLocalize(100310, QStringLiteral("Strežnik ni poslal podatkov.")));
    return Base64DecodeSkipping(text.toLatin1());
}

} // namespace

// Returns false when the getGrid request did not go through, but true after an error that was
// shown in the panel, so callers that need the difference read LastRefreshOutcome. A single-row
// refresh and an edit grid take shorter ways through the same steps; the scope guard puts the
// frame back on every way out after it is set up.
bool TGridFrameNew::xDoRefreshDataSet(bool CreateFilters, int ActAsTreeExpandId, bool TrySavePosition,
                                      int TryRefreshOnlyThisId, bool TryRefreshOnlyCurrentRecord, bool ResetFilters,
                                      bool SortFieldsReseted, int kuaRequestTypeId, bool RefreshedByUser,
                                      bool ResetFiltersWithSQL, PContextInfo *ContextInfo,
                                      int TrySavePosition_UseThisId)
{
    Q_UNUSED(TrySavePosition_UseThisId);
    RefreshCalls.push_back({CreateFilters, kuaRequestTypeId, RefreshedByUser, ResetFiltersWithSQL, SortFieldsReseted});
    // The opening checks may settle the call, and done then holds the result. Nothing has been
    // changed that would need restoring.
    if (bool done = true; LoadEndsAtOpening(done))
        return done;
    IXMLRequest *slot = RequestSlot();
    TksDM &dm = *ksDM;
    TClientDataSet *ds = ClientDataSet.get();
    const TXMLBody body = slot->Body();

    // 1
    if (DisplayType == 2 && ActAsTreeExpandId == RootPositionId)
        ActAsTreeExpandId = -1;
    Refreshing = true;
    const char *startText = IsOnEdit               ? "Začetek osveževanja DETAIL EDIT GRIDa"
                            : IsIndependentOnEdit  ? "Začetek osveževanja GRID ON DEMANDa"
                            : IsSubDetailView      ? "Začetek osveževanja SUBDETAIL GRIDa"
                            : IsDetailView         ? "Začetek osveževanja DETAIL GRIDa"
                                                   : "Začetek osveževanja MASTER GRIDa";
    dm._ClientTimeLog(QString::fromUtf8(startText), IsOnEdit ? 2 : 1);
    SetHourglassCursor();

    // 2: an independent grid works on the edit form's request; its overrides come back in every case.
    QString editOverrides;
    // Fixed once at the start, so that saving and restoring the overrides always go together even
    // if the member changes during the load.
    const bool keepEditOverrides = IsIndependentOnEdit;
    if (keepEditOverrides)
        ViewSpecOverridesToText(*slot, editOverrides);
    // True while the scroll handler is taken off and the controls are disabled. The guard puts
    // both back only in that time, since step 19 does it itself on the normal way.
    bool detached = false;
    TDataSetNotifyEvent afterScroll;
    int viewSpecOverrides = -1;
    // Covers early returns and exceptions alike. It holds everything by reference and so acts on
    // the state at the moment of leaving.
    auto restore = ScopeGuard([&] {
        if (viewSpecOverrides != -1)
            dm.CancelViewSpecOverrides(viewSpecOverrides);
        if (detached) {
            ds->AfterScroll = afterScroll;
            ds->EnableControls();
        }
        if (keepEditOverrides)
            ViewSpecOverridesFromText(*slot, true, editOverrides);
        Refreshing = false;
        SetDefaultCursor();
    });

    // Declared outside the try block because the steps after it still need them; loaded stays
    // false unless the whole load went through.
    bool keepPosition = false, singleRow = false, layoutSave = false, loaded = false;
    int restoreKey = -1, restoreRow = -1;
    QByteArray bookmark;
    try {
        // 3-4
        body.Lookup().Clear();
        GridConvertFields.clear();
        nnFormulaFields->Clear();
        // An empty or closed dataset has no position worth coming back to.
        keepPosition = TrySavePosition && ds->Active() && !ds->IsEmpty();
        // The current record's key replaces the id passed in, and has to be read now, before the
        // dataset is changed.
        if (TryRefreshOnlyCurrentRecord)
            TryRefreshOnlyThisId = NewLoadCurrentKey(ds, PrimaryIndexFields);
        // 5-6
        singleRow = SingleRowRefreshAllowed(TryRefreshOnlyThisId, 6);
        layoutSave = IsSaveLayoutRequest(kuaRequestTypeId);
        ResetForLoad(CreateFilters, layoutSave);

        // 7: the position to come back to, taken before anything is asked
        ds->DisableControls();
        // With no handler, the many cursor moves of the load do not each count as a change of the
        // current record; DoCurrentRecordChange is called once at the end instead. The handler is
        // saved before it is cleared, and the mark is set last.
        afterScroll = ds->AfterScroll;
        ds->AfterScroll = nullptr;
        detached = true;
        Grid->SelectedRows().Clear();
        // A context from the caller wins over the grid's own position. Otherwise the row number is
        // noted, plus the id being refreshed or the current key; a bookmark is taken only when the
        // dataset has no key field.
        if (ContextInfo) {
            ContextPosition(*ContextInfo, restoreKey, restoreRow);
        } else if (keepPosition) {
            restoreRow = ds->RecNo();
            if (TryRefreshOnlyThisId != -1)
                restoreKey = TryRefreshOnlyThisId;
            else if (NewLoadHasField(ds, PrimaryIndexFields))
                restoreKey = NewLoadCurrentKey(ds, PrimaryIndexFields);
            else
                bookmark = ds->GetBookmark();
        }
        // The local filter comes off so that the load works on all rows. Display type 5 keeps its
        // filter.
        if (DisplayType != 5) {
            ds->SetFiltered(false);
            ds->SetFilter(QString());
        }

        // 8
        dm.LocateView(Current_ksViewId, true);
        // The overrides are in force just long enough to read the tree field as the layout defines
        // it, and are cancelled before the request is written. The view is located again in
        // between because the read takes the current row.
        const int viewOverrides = dm.ksLayoutCDS->Active() ? dm.ApplyViewOverrides(Current_ksLayoutId) : -1;
        dm.LocateView(Current_ksViewId, true);
        const QString treeMemberIdField = MetaText(dm.ksViewCDS.get(), "TreeMemberIdField");
        if (viewOverrides != -1)
            dm.CancelViewOverrides(viewOverrides);

        // 9
        DecideEmptyResult(singleRow, RefreshedByUser, CreateFilters, SortFieldsReseted, ContextInfo);

        // 10
        const QString sort = SortFieldsText();
        // Each level writes to its own part of the request, so grids sharing one request do not
        // overwrite each other. Column widths go along only when a layout is being saved.
        if (IsMasterView) {
            body.Set_Master_SortFields(sort);
            body.Set_Master_DisplayType(DisplayType);
            body.Set_Master_FSum(Current_Diff_FSum->Text());
            if (layoutSave)
                body.Set_Master_DisplayWidths(Current_Diff_DisplayWidth->Text());
        } else if (IsSubDetailView) {
            body.Set_SubDetail_SortFields(sort);
            body.Set_SubDetail_DisplayType(DisplayType);
            body.Set_SubDetail_FSum(Current_Diff_FSum->Text());
            if (layoutSave)
                body.Set_SubDetail_DisplayWidths(Current_Diff_DisplayWidth->Text());
        } else {
            body.Set_Detail_SortFields(sort);
            body.Set_Detail_DisplayType(DisplayType);
            body.Set_Detail_FSum(Current_Diff_FSum->Text());
            if (layoutSave)
                body.Set_Detail_DisplayWidths(Current_Diff_DisplayWidth->Text());
        }

        // 11
        body.Set_DMxGetEmptyResultSet(GetEmptyResult);
        // Single rows, layout saves, deliberately empty results and grids on an edit form load
        // without their required filters being checked.
        if (!singleRow && !layoutSave && !GetEmptyResult && !IsOnEdit && !IsIndependentOnEdit)
            CheckRequiredFilters(CreateFilters || ResetFilters);

        // 12
        dm._ClientTimeLog(QStringLiteral("Priprava requesta za server"), 2);
        // An edit grid's rows came with the edit's own answer, so it asks the server for nothing,
        // except when its layout is saved.
        if (!IsOnEdit || layoutSave) {
            // -1 stands for "no special request", and the level's usual type is sent.
            body.Set_kuaRequestTypeId(kuaRequestTypeId != -1 ? kuaRequestTypeId : LevelRequestType());
            body.Set_ksProgramModuleId(Current_ksProgramModuleId);
            if (singleRow) {
                // The request may still carry an earlier answer's items (another row's key among them): it
                // asks for this row alone.
                body.FilterValues().Clear();
                AddSingleRowFilterItem(body, TryRefreshOnlyThisId);
                // The old copy goes before the answer is merged, so the row does not appear twice.
                // MergeChangeLog makes the deletion part of the data; otherwise it would stay in
                // the change log as if the user had deleted the row.
                if (ds->Locate(PrimaryIndexFields, Variant(TryRefreshOnlyThisId), {})) {
                    ds->Delete();
                    ds->MergeChangeLog();
                }
                if (bool result = false; !SendLoadRequest(*slot, layoutSave, result))
                    return result;
                MergeSingleRow(TakeClientDataPacket(dm, slot->Body()));
            } else {
                // Clears what an earlier save may have left in the request, so that this load does
                // not carry its messages.
                body.Set_ReconcileLevel(0);
                body.ReconcileMessages().Clear();
                // Without a server the rows come from the local store, and the steps after this
                // run as for an ordinary load.
                if (dm.OffLine) {
                    dm.OffLineOpenClientDataSet(ds, body.Master_ksViewId());
                } else {
                    // A level below a closed parent has nothing to ask about.
                    if ((IsDetailView || IsSubDetailView) && ParentFrame && !ParentFrame->ClientDataSet->Active())
                        throw Exception(QString());
                    auto *screen = dynamic_cast<TGridScreenHost *>(Owner);
                    // A grid on an edit form takes its master values from the edited record.
                    TDataSet *master = screen && screen->MasterFrame ? screen->MasterFrame->ClientDataSet.get()
                                       : !screen && ParentEdit ? ParentEdit->EditDataSet()
                                                               : nullptr;
                    // The current values are written into the context before it is turned into
                    // text for the request below; the other way round, the server would filter by
                    // the previous values.
                    if (FGridContext)
                        if (TXMLTag *root = FGridContext->DocumentElement())
                            FillContextFilterValues(
                                    root, master,
                                    screen && screen->DetailFrame ? screen->DetailFrame->ClientDataSet.get() : nullptr,
                                    ds, Filters);
                    QString answer;
                    if (!dm.DoNewServerRequest(QStringLiteral("getGrid?id=") + GridId, XmlTreeToText(FGridContext.get()),
                                               answer)) {
                        // The outcome is set before leaving because the return skips everything
                        // below, including the steps after the try block; the rows already in the
                        // grid stay.
                        LastRefreshOutcome = TRefreshOutcome::Stopped;
                        return false;
                    }
                    // Saving a layout needs only the request itself, so the answer is not read and
                    // the rows stay as they are.
                    if (layoutSave) {
                        LastRefreshOutcome = TRefreshOutcome::Loaded;
                        return true;
                    }
                    if (!answer.trimmed().isEmpty()) {
                        // The order counts: this replaces the schema and possibly the context, and
                        // ApplyContextFilters needs both, the context for the elements and the
                        // schema for creating their filters.
                        LoadGridAnswer(answer);
                        ApplyContextFilters(FGridContext ? FGridContext->DocumentElement() : nullptr);
                    } else {
                        // A blank answer is no failure yet: the rows may be in the request's data
                        // packet, and if that is empty too, TakeClientDataPacket throws.
                        ds->Close();
                        ds->SetData(TakeClientDataPacket(dm, body));
                    }
                }
            }
        }

        // 13
        if (!singleRow) {
            // A grid on an edit has only the rows its edit's "getGrid" brought; none came.
            if (!ds->Active() && IsOnEdit)
                throw Exception(dm.DoLocalize(100310, QStringLiteral("Strežnik ni poslal podatkov.")));
            if (!ds->Active())
                ds->Open();
            if (!IsOnEdit && !IsIndependentOnEdit) {
                // A negative index means there is no such override. Only the value "0" disables
                // changes, and all three marks are set together, so a frame disabled by an earlier
                // load is enabled again when the override is gone.
                const int item = FindViewSpecOverride(*slot, Current_ksViewId, QString(), QStringLiteral("##FrameDisabled##"));
                const bool disabled = item >= 0 && body.ViewSpecOverrides()[item].Value() == QLatin1String("0");
                FrameUpdDisabled = FrameInsDisabled = FrameDelDisabled = disabled;
            }
            ApplyGroupedRows();
            ApplySortIndex(false, keepPosition);
        }
        // 14
        TakeFilterValuesFromReply();
        // 15
        if (!singleRow) {
            RefreshRootFilters();
            // Located once more because the program module id is read from the current row and the
            // steps above may have moved the cursor.
            dm.LocateView(Current_ksViewId, true);
            Current_ksProgramModuleId = MetaNumber(dm.ksViewCDS.get(), "ksProgramModuleId", Current_ksProgramModuleId);
            // In force while the columns are set up from the field settings, and cancelled right
            // after. The number stays in the outer variable meanwhile, so that the guard can
            // cancel them if the setup throws.
            if (dm.ksViewSpecCDS->Active())
                viewSpecOverrides = dm.ApplyViewSpecOverrides(*slot);
            if (DisplayType == 2)
                LoadLinearTree(ActAsTreeExpandId, body.ksProgTreeId(), treeMemberIdField, restoreKey, restoreRow,
                               ContextInfo);
            SetupDataSet(ds, CreateFilters, false, false);
            // -1 and the empty mark tell that there is no current record, for a closed dataset as
            // well as for one without rows.
            SetLevelPosition(ds->Active() ? dm.GetCurentPosition(ds, PrimaryIndexFields, false, false) : -1,
                             !ds->Active() || ds->IsEmpty());
            if (viewSpecOverrides != -1)
                dm.CancelViewSpecOverrides(viewSpecOverrides);
            viewSpecOverrides = -1;
        }
        // 16-17
        if (DisplayType == 6)
            LoadSchedulerData(ds);
        // Takes away the error panel of an earlier failed load, now that this one has its rows.
        ErrorLabel->hide();
        ErrButton->hide();
        // The filter area shows again as its filters are, and the panel takes its height: shown empty,
        // it would lie over the tool row's second line and under the activity buttons.
        RefreshFilterPanel();
        GridBottomPanel->show();
        // The rows on screen now answer to these values, so none of the filters counts as changed
        // any more.
        for (PCustomFilterInfo *f : std::as_const(Filters))
            f->Changed = false;
        // Switched on only after the rows are complete, as step 7 had turned filtering off.
        if (!ds->Filter().isEmpty())
            ds->SetFiltered(true);
        // 18
        PrimaryIndexFields_Obstaja = NewLoadHasField(ds, PrimaryIndexFields);
        // Follows the filter, because a row number counts the rows that are visible under it.
        if (ds->Active())
            RestoreRow(ContextInfo, keepPosition, restoreKey, restoreRow, bookmark);
        // 19
        ds->AfterScroll = afterScroll;
        // The handler is back before the controls are enabled. The mark is cleared at once, so the
        // guard does not enable them a second time.
        ds->EnableControls();
        detached = false;
        SetDefaultCursor();
        // 20-21
        RebuildQuickSearchLists(CreateFilters);
        Grid->show();
        // An empty result asked for on purpose, by the frame or through the request, does not
        // count as the grid having been opened.
        if (!GetEmptyResult && !body.DMxGetEmptyResultSet())
            GridWasAlreadyOpened = true;
        loaded = true;
        LastRefreshOutcome = TRefreshOutcome::Loaded;
    } catch (const EAbort &) {
        // An abort is meant to end the work silently, so it goes on to the caller without an error
        // panel; the guard still restores the frame, but the steps below do not run.
        throw;
    } catch (const std::exception &e) {
        // Exception carries its text as a QString; other standard exceptions give plain bytes,
        // read as UTF-8.
        const auto *failure = dynamic_cast<const Exception *>(&e);
        ShowNewLoadError(failure ? failure->Message() : QString::fromUtf8(e.what()));
        LastRefreshOutcome = TRefreshOutcome::ErrorShown;
    }
    // 22-23
    if (loaded && ds->Active() && ds->AfterScroll)
        DoCurrentRecordChange(ds, CreateFilters, keepPosition, false, ContextInfo);
    // Runs only after a complete load, since opening a filter beside an error panel would hide the
    // reason for the failure.
    if (loaded && (ResetFilters || CreateFilters) && !GetEmptyResult)
        OpenMissingRequiredFilter();
    // 24
    if (kuaRequestTypeId == 124)
        Current_ksLayoutId = body.Master_ksLayoutId();
    else if (kuaRequestTypeId == 126)
        Current_ksLayoutId = body.Detail_ksLayoutId();
    else if (kuaRequestTypeId == 135)
        Current_ksLayoutId = body.SubDetail_ksLayoutId();
    // From here on the steps also run after a shown error, so that titles, footer, tool panel and
    // colour fit whatever the grid now holds.
    RefreshColumnTitles();
    if (CSFooterControl->isVisible())
        Grid->UpdateFooterSections(true, true);
    ArrangeCommonToolPanel();
    SetGridColor();
    dm._ClientTimeLog(QStringLiteral("Konec osveževanja GRIDa"), 2);
    return true;
}

// Spreads one answer over the rows, schema, reports and activities. It may throw on an answer it
// cannot use, which the load's catch turns into the error panel.
void TGridFrameNew::LoadGridAnswer(const QString &Answer)
{
    TksDM &dm = *ksDM;
    int viewId = -1;
    // Starts with the present id, so the grid keeps it when the answer brings none.
    QString gridId = GridId;
    std::unique_ptr<TXMLTree> listContext;
    std::unique_ptr<TXMLTree> context;
    // Both lists are closed before they are filled, so no entries of the earlier answer remain.
    ObjectActionsCDS->Close();
    ReportsCDS->Close();
    LoadEditContextXml(ClientDataSet.get(), Answer, DSchemaCDS.get(), false, true, true, viewId, gridId, listContext,
                       context, dm.ReportsFieldDefs.get(), ReportsCDS.get(), dm.ObjectActionFieldDefs.get(),
                       ObjectActionsCDS.get(), nullptr, nullptr, dm.DSchemaFieldDefs.get());
    GridId = gridId;
    // An answer without a context leaves the previous one in place, and the next request is then
    // built from that.
    if (context)
        FGridContext = std::move(context);
}

void TGridFrameNew::ShowNewLoadError(const QString &Text)
{
    IXMLRequest *slot = RequestSlot();
    QString text = Text;
    // The text goes through the common error handling only when there is a session and a request
    // to give it; otherwise it is shown as it came.
    if (ksDM && slot && !slot->IsNull()) {
        IXMLRequest request = *slot;
        text = ksDM->kGetAllHandleErrors(Text, request);
    }
    ShowErrorPanel(text);
    FilterFPanel->hide();
    // An edit grid leaves the button where it is; the placing below is for the other grids.
    if (IsOnEdit)
        return;
    // Beside the grid's top left corner, never below the grid.
    const QRect grid = Grid->geometry();
    // The top is two button heights below the grid's edge, but at most one height above its
    // bottom. With top 100 and height 30, a grid ending at 500 gives min(160, 470) = 160, while a
    // low one ending at 140 gives min(160, 110) = 110.
    ErrButton->move(grid.left() + ErrButton->width(),
                    std::min(grid.top() + 2 * ErrButton->height(), grid.bottom() - ErrButton->height()));
}
