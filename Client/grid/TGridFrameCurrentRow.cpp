/*
 * Reacts to the current row of a grid frame's dataset changing. A scroll either arms a timer, so
 * that a burst of moves costs one update, or runs the update at once. That update passes the row's
 * position into the request, rebuilds and refreshes the dependent frame, then renews the activity
 * buttons, report buttons, filter panel and record counter. The object and status ids offered to
 * the activity buttons come from the row itself, with per-view defaults as fallback. Position -1
 * stands for no usable row throughout, and the timer, the request and the report dataset's cursor
 * are state shared between these steps.
 */
#include "Client/grid/TGridFrame.h"

#include "Client/transport/TScheduler.h"

#include "Client/grid/GridHost.h"
#include "Client/grid/GridMetadata.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/Variant.h"

#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

// The count lives in the timer's dynamic property "Tag"; before the first write the property is
// invalid and toInt() gives 0, which means nothing is pending.
int PendingChanges(const QTimer *timer) { return timer->property("Tag").toInt(); }

void SetPendingChanges(QTimer *timer, int value) { timer->setProperty("Tag", value); }

// The row is a data row: in a grouped display header, footer and total rows are not.
bool IsDataRow(const TGridFrame &frame, TClientDataSet *ds)
{
    // Display types other than 3 and 5 are not checked for ordinal columns, so each of their rows
    // counts as a data row.
    if (frame.DisplayType != 3 && frame.DisplayType != 5)
        return true;
    const TField *total = ds->FindField(QStringLiteral("Total_Ord"));
    if (!total)
        return true;
    const TField *data = ds->FindField(QStringLiteral("Data_Ord"));
    const QString dataOrd = data ? data->AsString() : QString();
    // A missing Data_Ord column leaves dataOrd empty, which matches neither excluded value, so
    // Total_Ord decides alone. With Total_Ord "0" and Data_Ord "1" the row is rejected; with "0"
    // and "0" it is accepted.
    return total->AsString() != QLatin1String("1") && dataOrd != QLatin1String("-1") && dataOrd != QLatin1String("1");
}

} // namespace

// ---- the row change ------------------------------------------------------------------------------------------

void TGridFrame::ClientDataSetAfterScroll(TDataSet *DataSet)
{
    // 1: the load runs the row step itself once it is done.
    ShowDetailTimer->stop();
    // The stop above comes before this guard, so a scroll during arranging or refreshing also
    // cancels a step that was already armed.
    if (ArrangingFrame || Refreshing || !ksDM || ksDM->AutoRefreshForbidden)
        return;
    // Kept as a lambda so that the position is looked up only in the branches that have a request
    // to write it to.
    const auto position = [this, DataSet] {
        return PrimaryIndexFields.isEmpty() ? -1 : ksDM->GetCurentPosition(DataSet, PrimaryIndexFields, false, true);
    };
    // 2
    if (IsMasterView && !ForceUpdateDetail && !IsAutoRefreshForbidden()) {
        // The request gets the new position immediately, before the timer fires, so a request read
        // in the meantime already names the new row.
        const IXMLRequest request = GetRequest();
        if (!request.IsNull()) {
            request.Body().Set_MasterViewPosition(position());
            request.Body().Set_MasterViewIsInsert(false);
        }
        // Each scroll stops and restarts the timer, so the interval counts from the last move.
        // Five quick moves leave a count of 5 but lead to one timeout.
        SetPendingChanges(ShowDetailTimer, PendingChanges(ShowDetailTimer) + 1);
        ShowDetailTimer->start();
        return;
    }
    // 3
    if (!IsDetailView || ArrangingFrame || ForceUpdateDetail || IsAutoRefreshForbidden()) {
        // Runs without delay for frames that are neither master nor detail, and for master or
        // detail frames when ForceUpdateDetail is set or IsAutoRefreshForbidden() holds.
        DoCurrentRecordChange(DataSet, false, false, true, nullptr);
        return;
    }
    // 4
    const IXMLRequest request = GetRequest();
    if (!request.IsNull()) {
        request.Body().Set_DetailViewPosition(position());
        request.Body().Set_DetailViewIsInsert(false);
    }
    SetPendingChanges(ShowDetailTimer, PendingChanges(ShowDetailTimer) + 1);
    ShowDetailTimer->start();
}

// Turns all pending scrolls into one row change for the row that is current now; rows passed on
// the way are never processed. The count is cleared before the call, so a scroll raised during the
// update is counted afresh instead of being wiped afterwards.
void TGridFrame::ShowDetailTimerTimer()
{
    ShowDetailTimer->stop();
    if (PendingChanges(ShowDetailTimer) <= 0)
        return;
    SetPendingChanges(ShowDetailTimer, 0);
    DoCurrentRecordChange(ClientDataSet.get(), false, false, true, nullptr);
}

void TGridFrame::DoCurrentRecordChange(TDataSet *DataSet, bool CreateFilters, bool TrySavePosition,
                                       bool HonourIndependentDetail, PContextInfo *ContextInfo)
{
    // A hidden grid skips the whole update, except for display types 6 and 7, which go on
    // regardless of the grid; type 6 is the one that works with the Scheduler below.
    if (!ksDM || (Grid->isHidden() && DisplayType != 6 && DisplayType != 7))
        return;
    ++CurrentRecordChanges;
    TClientDataSet *ds = ClientDataSet.get();
    // A null DataSet means the frame's own dataset. Only the position is read from the argument;
    // the activity step below always uses ds.
    if (!DataSet)
        DataSet = ds;
    // 1
    int position = -1;
    // Each condition guards the lookup: without key fields, an open dataset or the key column,
    // position stays -1 and is still passed on as such.
    if (!PrimaryIndexFields.isEmpty() && PrimaryIndexFields_Obstaja && DataSet->Active() &&
        DataSet->FindField(PrimaryIndexFields))
        position = ksDM->GetCurentPosition(DataSet, PrimaryIndexFields, false, false);

    // 2
    const IXMLRequest request = GetRequest();
    auto *screen = dynamic_cast<TGridScreenHost *>(Owner);
    // Picks the next frame down the chain: master to detail, detail to sub-detail, sub-detail to
    // the right frame. It stays null when the owner is not a TGridScreenHost or the frame has none
    // of these roles.
    TGridFrame *below = !screen ? nullptr
                        : IsMasterView   ? screen->DetailFrame
                        : IsDetailView   ? screen->SubDetailFrame
                        : IsSubDetailView ? screen->RightFrame
                                          : nullptr;
    if (!request.IsNull()) {
        const TXMLBody body = request.Body();
        if (screen && below) {
            // The rebuild and the refresh below form one chain under one paint lock.
            const TGridScreenHost::TPaintLock lock(screen);
            int level = 1;
            if (IsMasterView) {
                body.Set_MasterViewPosition(position);
                body.Set_MasterViewIsInsert(false);
                body.Set_MasterViewPositionChanged(true);
                StoreFilterAliasValues(false);
            } else if (IsDetailView) {
                level = 2;
                body.Set_DetailViewPosition(position);
                body.Set_DetailViewIsInsert(false);
                body.Set_DetailViewPositionChanged(true);
            } else {
                // The sub-detail level stores its position but, unlike the two levels above, sets
                // no position-changed flag.
                level = 3;
                body.Set_SubDetailViewPosition(position);
                body.Set_SubDetailViewIsInsert(false);
            }
            // The alias values in the lower frame belong to the previous row, so they are emptied
            // before its tabs are rebuilt and its data is refreshed.
            if (below->FilterAliasValues)
                below->FilterAliasValues->Clear();
            const bool kept = screen->RefreshDetailTabs(TryToPreserveDetailTab, level, Current_ksScreenViewId,
                                                        ContextInfo, false);
            // When the tabs were not kept, the frame below is not refreshed from here. The branch
            // after this one also leaves out the right frame, so a sub-detail row change rebuilds
            // tabs without calling DoRefreshDataSet on it.
            if (!kept) {
                TryToPreserveDetailTab = false;
            } else if (below != screen->RightFrame && screen->TabControlVisible(below) && !ArrangingFrame) {
                body.CurObject().Set_ksObjectActivityId(-1);
                // An independent detail follows only its master's own refresh.
                if (!(HonourIndependentDetail && below->IndependentFromMaster)) {
                    const int parentPosition = position;
                    // The comparison tells the refresh whether the parent row differs from the one
                    // last loaded for: stored 17 and now 18 passes true, 17 again passes false.
                    // The stored id must therefore be updated after this call, not before.
                    below->DoRefreshDataSet(CreateFilters, false, -1, TrySavePosition, false, false, -1,
                                            parentPosition != below->RefreshedFor_ParentPositionId, ContextInfo, -1);
                    below->RefreshedFor_ParentPositionId = parentPosition;
                }
            }
        } else if (!IsMasterView && !IsDetailView && !IsSubDetailView) {
            // A frame with no master, detail or sub-detail role reports its position through the
            // detail fields.
            body.Set_DetailViewPosition(position);
            body.Set_DetailViewIsInsert(false);
            StoreFilterAliasValues(false);
        }
    }

    // 3-4
    if (ButtonsPanel) {
        TksDM::TAddActivities args;
        args.Sender = this;
        args.ButtonPanel = ButtonsPanel;
        args.Place = IsOnEdit || IsOnWizard ? 2 : 0;
        // The handler captures this frame, so the buttons built from it must not outlive the
        // frame.
        args.OnClick = [this](QObject *Sender) { ObjectActivityClick(Sender); };
        args.DataSet = ds;
        args.Filters = &Filters;
        args.ShortCutList = nnShortCuts.get();
        args.DDMode = GetOwnerDDMode();
        if (ShowInViewMode || IsOnWizard || IsOnDezaDizu) {
            // Only the activities that need no record object.
            args.ObjectIds = {-1};
        } else {
            const TActivityContext context = CurrentActivityContext();
            // Object ids and status ids are matched by index for the leading entries;
            // CurrentActivityContext() may append further object ids that have no status.
            args.ObjectIds = context.ObjectIds;
            args.ObjectStatusIds = context.ObjectStatusIds;
            args.ksScreenViewId = Current_ksScreenViewId;
            // The edit tab id is passed only when there is no screen view id, so at most one of
            // the two differs from -1.
            args.ksEditTabId = Current_ksScreenViewId == -1 ? Current_ksEditTabId : -1;
        }
        ksDM->AddActivities(args);
        // PanelButtonCount is read back after AddActivities, so the panel disappears when no
        // button was placed on it.
        ButtonsPanel->setVisible(args.PanelButtonCount > 0);
    }
    // 5-6
    RefreshReportButtons();
    // These steps sit outside the request block and run on every row change that gets this far,
    // even with no request.
    RefreshFilterPanel();
    ArrangeCommonToolPanel();
    RefreshRecordNumberLabel(Grid);
    // 7: a change the scheduler made itself is not selected back in it.
    if (DisplayType == 6 && Scheduler && position != -1) {
        // A positive value is the number of row changes still to be ignored. With 2, the next two
        // changes only count down to 0 and the third selects its item; a negative value neither
        // selects nor counts.
        if (SchedulerItemSelected == 0)
            Scheduler->SelectItem(position);
        else if (SchedulerItemSelected > 0)
            --SchedulerItemSelected;
    }
    // 8: a new row under the same column (a grid that filled, say) arms the in-place editor again.
    if (Grid->AllowGridEditing)
        GridColEnter();
}

// Builds one object id and one status id per relevant view, then appends default objects that the
// row's own object replaced. The views come from GetObjectInstanceActionsFrom(): 1 takes the
// frame's view, 2 the instance view, 3 both in that order, and other values none.
TGridFrame::TActivityContext TGridFrame::CurrentActivityContext()
{
    TActivityContext context;
    TClientDataSet *ds = ClientDataSet.get();
    const int from = GetObjectInstanceActionsFrom();
    QList<int> views;
    if (from == 1 || from == 3)
        views << Current_ksViewId;
    if (from == 2 || from == 3)
        views << GetObjectInstanceViewId();
    const bool hasRows = ds->Active() && !ds->IsEmpty();
    // Only a real data row may supply an object id; on a header or total row the view's default
    // object is used instead.
    const bool dataRow = hasRows && IsDataRow(*this, ds);
    QList<int> defaults;
    for (int view : std::as_const(views)) {
        QString objectField, statusField;
        bool physical = false, statusIsProgCode = false;
        int defaultObject = -1;
        if (view == -1 ||
            !ksDM->GetViewObjectParams(view, objectField, physical, defaultObject, statusField, statusIsProgCode, false)) {
            // An unusable view still adds a -1 to both lists, which keeps the ids and statuses of
            // later views at the same index.
            context.ObjectIds << -1;
            context.ObjectStatusIds << -1;
            continue;
        }
        int object = defaultObject;
        if (!objectField.isEmpty() && dataRow && ds->FindField(objectField))
            object = ksDM->GetRealObjectId(ds, objectField);
        // The status needs just a non-empty dataset, not a data row, so it is also looked up for
        // the default object on a grouping row.
        const int status = hasRows ? ksDM->GetRealObjectStatusId(ds, object, statusField, statusIsProgCode) : -1;
        context.ObjectIds << object;
        context.ObjectStatusIds << status;
        // Example: default 12 and row object 57 give 57 now and 12 at the end of the list. If the
        // row resolves to 12 itself, nothing is added.
        if (defaultObject != object && defaultObject != -1)
            defaults << defaultObject;
    }
    context.ObjectIds << defaults;
    // Callers always get at least one object id, with -1 standing for no object.
    if (context.ObjectIds.isEmpty())
        context.ObjectIds << -1;
    return context;
}

// OBJECT_INSTANCE_VIEWID_FIELD holds either a number or a column name. "42" is returned as view 42
// without touching the data; other text is looked up as a column of the current row. An empty
// setting, a closed dataset, an unknown column or a non-numeric value all fall back to
// Current_ksViewId.
int TGridFrame::GetObjectInstanceViewId() const
{
    if (OBJECT_INSTANCE_VIEWID_FIELD.isEmpty())
        return Current_ksViewId;
    bool number = false;
    const int id = OBJECT_INSTANCE_VIEWID_FIELD.trimmed().toInt(&number);
    if (number)
        return id;
    const TClientDataSet *ds = ClientDataSet.get();
    const TField *field = ds->Active() ? ds->FindField(OBJECT_INSTANCE_VIEWID_FIELD) : nullptr;
    if (!field)
        return Current_ksViewId;
    return StrToIntDef(field->AsString().trimmed(), Current_ksViewId);
}

int TGridFrame::GetObjectInstanceActionsFrom() const
{
    const TClientDataSet *ds = ClientDataSet.get();
    // A non-empty value in the row overrides the frame's setting; an empty or non-numeric one
    // falls back to it.
    if (!xOBJECT_INSTANCE_ActionsFrom_Field.isEmpty() && ds->Active())
        if (const TField *field = ds->FindField(xOBJECT_INSTANCE_ActionsFrom_Field); field && !field->AsString().isEmpty())
            return StrToIntDef(field->AsString().trimmed(), xOBJECT_INSTANCE_ActionsFrom);
    return xOBJECT_INSTANCE_ActionsFrom;
}

// ---- report buttons -------------------------------------------------------------------------------------------

void TGridFrame::RefreshReportButtons()
{
    if (!ksDM)
        return;
    // -1 marks a view that does not take part; exists() answers false for it, so the checks below
    // need no separate case.
    int view = -1, second = -1;
    switch (OBJECT_INSTANCE_ReportsFrom) {
    case 1: view = Current_ksViewId; break;
    case 2: view = GetObjectInstanceViewId(); break;
    case 3:
        view = Current_ksViewId;
        second = GetObjectInstanceViewId();
        break;
    default: break;
    }
    TClientDataSet *reports = ksDM->ksReportCDS.get();
    // Locates the view's first report and walks on while the view id stays the same, so the rows
    // of one view must be adjacent in the current order. The search moves the cursor of the
    // dataset held by ksDM and does not put it back.
    const auto exists = [reports](int reportView, const char *column, const char *value) {
        if (reportView == -1 || !reports->Active())
            return false;
        bool more = kLocate(reports, QStringLiteral("ksViewId"), {Variant(reportView)});
        for (; more && !reports->Eof() && MetaNumber(reports, "ksViewId", -1) == reportView; reports->Next())
            if (MetaText(reports, column) == QLatin1String(value))
                return true;
        return false;
    };
    // Both results serve as counts here: zero or less rules the button out in the checks that
    // follow.
    const int genDocMenu = ShowPreviewMenu(GenDocBtn, QPoint(), -1, QString(), true);
    const int emailMenu = ShowPreviewMenu(SendEmailBtn, QPoint(), -1, QString(), true);
    const bool hasGenerate = reports->Active() && reports->FindField(QStringLiteral("GenerateDocument"));
    const bool hasEmail = reports->Active() && reports->FindField(QStringLiteral("SendByEmail"));
    GenDocBtn->setVisible(hasGenerate && ksDM->CheckModuleStructure(12, QString()) && GenDocBtnVisible && genDocMenu > 0 &&
                          (exists(view, "GenerateDocument", "1") || exists(second, "GenerateDocument", "1")));
    // For e-mail both "1" and "2" qualify, whereas document generation accepts "1" alone.
    bool email = hasEmail && SendEmailBtnVisible && emailMenu > 0 &&
                 (exists(view, "SendByEmail", "1") || exists(view, "SendByEmail", "2") ||
                  exists(second, "SendByEmail", "1") || exists(second, "SendByEmail", "2"));
    // Reached only when the views' own reports did not enable e-mail; the report found by its
    // language-dependent code is then tested for the same two values.
    if (!email && SendEmailBtnVisible && reports->Active()) {
        // The user's default report decides.
        const QString code = JoinWithUnderscore(QStringLiteral("DEFAULT_REPORT_RV"), ksDM->Language);
        if (hasEmail && kLocate(reports, QStringLiteral("Code"), {Variant(code)})) {
            const QString byEmail = MetaText(reports, "SendByEmail");
            email = byEmail == QLatin1String("1") || byEmail == QLatin1String("2");
        }
    }
    SendEmailBtn->setVisible(email);
}

// ---- the record counter ---------------------------------------------------------------------------------------

void TGridFrame::RefreshRecordNumberLabel(QWidget *ForGrid)
{
    Q_UNUSED(ForGrid);
    TClientDataSet *ds = ClientDataSet.get();
    if (!ds->Active()) {
        RecordNumberLabel->setText(QStringLiteral(" 0/0  "));
    } else {
        // No current record (an empty table, a record being inserted) counts as record 0, never -1.
        QString text = QStringLiteral("%1/%2").arg(std::max(ds->RecNo(), 0)).arg(ds->RecordCount());
        // The selection count is appended only when rows are selected: row 3 of 120 with two
        // selected reads "3/120(2)", and with none "3/120".
        if (const int selected = Grid->SelectedRows().Count())
            text += QStringLiteral("(%1)").arg(selected);
        RecordNumberLabel->setText(text);
    }
    GridBottomPanelResize();
}
