// Opening a record edit form. Until the form's lifecycle comes, the form opens in its own window with the
// record read-only, without a modal result.
#include "Client/session/TksDM.h"

#include "Client/edit/TEditWindow.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kMessageBoxes.h"

#include <QScopeGuard>
#include <QTimer>
#include <QWidget>

namespace {

// Both public entry points end here. The call is taken by reference because the view and record
// filled in below, and whatever the step or the window changes in it, must reach xOpenEdit, which
// hands them back to its caller.
int OpenEditForm(TksDM &dm, TOpenEditCall &call)
{
    // Set ahead of the branch, so that an installed step sees it as well as the window.
    call.SenderKept = !dm.DoNotSetSender;
    // An installed step replaces everything below: its return value is the result, and it receives
    // the ids as the caller gave them, -1 included.
    if (dm.OpenEditStep)
        return dm.OpenEditStep(call);
    // A grid's own row (the navigator's Edit): the view and the record are the frame's, whose level position
    // the frame has just written into its host's request.
    if (call.ksViewId == -1 && call.Id == -1)
        if (auto *frame = qobject_cast<TGridFrame *>(call.SenderComponent ? call.SenderComponent : call.Sender)) {
            // With view 7 and row key 42 current in the grid, an edit called with -1/-1 becomes
            // 7/42, while an insert becomes 7/-1, since a new record has no key to take. Sender is
            // looked at only when SenderComponent is null: a component that is not a grid leaves
            // both ids at -1.
            call.ksViewId = frame->Current_ksViewId;
            if (!call.isInsert)
                call.Id = frame->CurrentRowKey(false);
        }
    return OpenEditWindow(dm, call);
}

// Many neighbouring parameters are ints or bools that convert into each other silently, so a
// swapped pair still compiles: keep this order in step with both callers. Extended, ResultFields
// and SenderKept are not set here.
TOpenEditCall MakeCall(QObject *Sender, QObject *SenderComponent, int ksViewId, int Id, bool isInsert,
                       const QString &ClientDataSetBase64Data, const QString &NewRequestBase64XML,
                       const QString &SetFieldValues, bool LikeWizard, bool ShowInViewMode, int Execute_ShortCut_Action,
                       bool ForceModal, int ActiveTab_Tag, int ActiveComp_Tag, int ActiveComp_SelStart,
                       int ActiveComp_SelLength, bool mrOkResultWhenSaved, int Root_ksViewId,
                       const QString &AdditionalParams)
{
    TOpenEditCall c;
    c.Sender = Sender;
    c.SenderComponent = SenderComponent;
    c.ksViewId = ksViewId;
    c.Id = Id;
    c.isInsert = isInsert;
    c.ClientDataSetBase64Data = ClientDataSetBase64Data;
    c.NewRequestBase64XML = NewRequestBase64XML;
    c.SetFieldValues = SetFieldValues;
    c.LikeWizard = LikeWizard;
    c.ShowInViewMode = ShowInViewMode;
    c.Execute_ShortCut_Action = Execute_ShortCut_Action;
    c.ForceModal = ForceModal;
    c.ActiveTab_Tag = ActiveTab_Tag;
    c.ActiveComp_Tag = ActiveComp_Tag;
    c.ActiveComp_SelStart = ActiveComp_SelStart;
    c.ActiveComp_SelLength = ActiveComp_SelLength;
    c.mrOkResultWhenSaved = mrOkResultWhenSaved;
    c.Root_ksViewId = Root_ksViewId;
    c.AdditionalParams = AdditionalParams;
    return c;
}

} // namespace

// The ids are passed by value, so a view or record resolved from the grid stays in the local call;
// a caller that needs them back uses xOpenEdit.
int TksDM::OpenEdit(QObject *Sender, QObject *SenderComponent, int ksViewId, int Id, bool isInsert,
                    const QString &ClientDataSetBase64Data, const QString &NewRequestBase64XML,
                    const QString &SetFieldValues, bool LikeWizard, bool ShowInViewMode, int Execute_ShortCut_Action,
                    bool ForceModal, int ActiveTab_Tag, int ActiveComp_Tag, int ActiveComp_SelStart,
                    int ActiveComp_SelLength, bool mrOkResultWhenSaved, int Root_ksViewId,
                    const QString &AdditionalParams)
{
    TOpenEditCall call = MakeCall(Sender, SenderComponent, ksViewId, Id, isInsert, ClientDataSetBase64Data,
                                  NewRequestBase64XML, SetFieldValues, LikeWizard, ShowInViewMode,
                                  Execute_ShortCut_Action, ForceModal, ActiveTab_Tag, ActiveComp_Tag,
                                  ActiveComp_SelStart, ActiveComp_SelLength, mrOkResultWhenSaved, Root_ksViewId,
                                  AdditionalParams);
    return OpenEditForm(*this, call);
}

int TksDM::xOpenEdit(QObject *Sender, QObject *SenderComponent, int &ksViewId, int &Id, bool &isInsert,
                     QString &ResultFields, const QString &ClientDataSetBase64Data,
                     const QString &NewRequestBase64XML, const QString &SetFieldValues, bool LikeWizard,
                     bool ShowInViewMode, int Execute_ShortCut_Action, bool ForceModal, int ActiveTab_Tag,
                     int ActiveComp_Tag, int ActiveComp_SelStart, int ActiveComp_SelLength, bool mrOkResultWhenSaved,
                     int Root_ksViewId, const QString &AdditionalParams)
{
    TOpenEditCall call = MakeCall(Sender, SenderComponent, ksViewId, Id, isInsert, ClientDataSetBase64Data,
                                  NewRequestBase64XML, SetFieldValues, LikeWizard, ShowInViewMode,
                                  Execute_ShortCut_Action, ForceModal, ActiveTab_Tag, ActiveComp_Tag,
                                  ActiveComp_SelStart, ActiveComp_SelLength, mrOkResultWhenSaved, Root_ksViewId,
                                  AdditionalParams);
    // Extended and the incoming ResultFields must be in the call before it is handed on, as the
    // step or the window runs inside OpenEditForm.
    call.Extended = true;
    call.ResultFields = ResultFields;
    const int result = OpenEditForm(*this, call);
    // Copied back whatever the result is, so a caller that passed -1/-1 from a grid may find the
    // grid's view and key in its variables even if nothing was saved.
    ksViewId = call.ksViewId;
    Id = call.Id;
    isInsert = call.isInsert;
    ResultFields = call.ResultFields;
    return result;
}

// Actions are queued, not run here. Starting a timer that is already running restarts it, so
// several additions in quick succession share one timeout after the last; without a timer the
// action just waits in the list.
void TksDM::AddExecuteAction(int ActionId, const QString &Params, QObject *Target)
{
    ExecuteGridActionList.push_back(TExecuteGridAction{ActionId, Params, Target});
    if (RunActionsAfterExecuteTimer)
        RunActionsAfterExecuteTimer->start();
}

// Consumes the pending refresh request: it is cleared even when the frame is null, is not a grid,
// or a refresh is already running.
void TksDM::CheckAndRefreshFrame()
{
    QObject *frame = RefreshFrame;
    const int positionId = RefreshFrame_PositionId;
    // Cleared before the refresh starts, so that a request made while it runs is kept for the next
    // call instead of being wiped afterwards.
    RefreshFrame = nullptr;
    RefreshFrame_PositionId = -1;
    auto *grid = qobject_cast<TGridFrame *>(frame);
    if (!grid || RefreshingFrame)
        return;
    RefreshingFrame = true;
    // Resets the flag on every way out, an exception included; left set, it would block all later
    // refreshes.
    const auto done = qScopeGuard([this] { RefreshingFrame = false; });
    grid->xDoRefreshDataSet(false, -1, true, -1, false, false, false, -1, true, false, nullptr, positionId);
}
