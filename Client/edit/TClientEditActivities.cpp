// The record's object activities on the edit form: the activity menu and header buttons, running one
// activity (the kinds the form carries out itself, the request that sends the others) and the steps its
// DoAfterExecute code asks for afterwards; the embedded page's messages.
#include "Client/edit/TClientEdit.h"
#include "Client/edit/TEditContent.h"

#include "Client/controls/TChromiumBrowser.h"
#include "Client/controls/kBrowserMessages.h"
#include "Client/grid/GridHost.h"
#include "Client/grid/GridMetadata.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kFieldReferences.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/TksDM.h"
#include "Client/session/TksDMActivityFill.h"
#include "Client/session/kNewServerAnswers.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// The comparison is exact, case and blanks included, so callers hand in codes they have already
// trimmed. An empty code matches none of the lists used here.
bool OneOfCodes(const QString &code, std::initializer_list<const char *> codes)
{
    for (const char *c : codes)
        if (code == QLatin1String(c))
            return true;
    return false;
}

// The whole trimmed text must be one int: " 12 " gives 12, while an empty text, "12a" or a number
// outside the int range gives the fallback.
int NumberOr(const QString &text, int fallback)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

// A number, or the name of a record field holding it; -1 for neither.
int NumberOrField(const QString &text, const TDataSet *record)
{
    // A text that parses as a number is used as it is, even when the record has a field of that
    // name, so the record is consulted only for the rest.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return -1;
    bool ok = false;
    const int n = t.toInt(&ok);
    if (ok)
        return n;
    // A missing or closed record and an unknown field name both end in -1, and so does a field
    // whose own text is empty or no number.
    const TField *f = record && record->Active() ? record->FindField(t) : nullptr;
    return f ? NumberOr(f->AsString(), -1) : -1;
}

} // namespace

// Searches lines of the form name=value. The name is trimmed and compared without case, the first
// matching line wins, and the value is everything after the first equals sign, untrimmed:
// "Pos=a=b" gives "a=b" for "pos". A line that is just "Pos" also counts as found, with an empty
// value, so callers need the found flag to tell an empty value from a missing one.
QString LineValue(const QString &lines, const QString &name, bool &found)
{
    found = false;
    for (const QString &line : lines.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts))
        if (line.section(QLatin1Char('='), 0, 0).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            found = true;
            return line.section(QLatin1Char('='), 1);
        }
    return QString();
}

// ---- the activity menu -----------------------------------------------------------------------------------

void TClientEdit::EnsureActivityMenu()
{
    // The menu is made once and reused. Going past this point again would add a second menu and a
    // second aboutToShow connection.
    if (ActivityMenu)
        return;
    ActivityMenu = new QMenu(this);
    ActivityMenu->setObjectName(QStringLiteral("ActivityMenu"));
    connect(ActivityMenu, &QMenu::aboutToShow, this, [this] {
        // aboutToShow arrives before the menu is on screen, so a close made here directly would
        // come too early. The queued call runs after the menu has opened.
        if (!ActivityMenuPopup())
            QMetaObject::invokeMethod(ActivityMenu, &QMenu::close, Qt::QueuedConnection);
    });
    if (QPushButton *button = ToolbarButton(QStringLiteral("ActivityBtn"))) {
        button->setMenu(ActivityMenu);
        // Only an empty caption is filled, so a caption the button already has is kept.
        if (button->text().isEmpty())
            button->setText(LocalizeText(kActivitiesCaptionTextId, QStringLiteral("Aktivnosti")));
    }
}

void TClientEdit::BuildActivityMenu() { FillActivityMenu(ClientDataSet.get(), AddActivitiesEx, false); }

// Packs the form's state into one TAddActivitiesEx, lets the given function make the menu items
// and header buttons, then reads the counts back to decide what is shown. The two callers' choices
// are the table and the fill function; everything else comes from the form.
void TClientEdit::FillActivityMenu(TClientDataSet *dataSet, void (*fill)(TksDM &, TAddActivitiesEx &),
                                   bool hideButtonInViewMode)
{
    // Counts calls, so it rises even when the session or the header panel is missing and nothing
    // gets built.
    ++ActivityMenuBuilds;
    if (!ksDM || !HeaderPanel)
        return;
    // Must come before the menu pointer is copied into the arguments, since the first call is what
    // creates it.
    EnsureActivityMenu();
    TAddActivitiesEx a;
    a.Sender = this;
    a.Place = 1;
    a.ButtonPanel = HeaderPanel;
    a.PopupMenu = ActivityMenu;
    a.DoClear = true;
    // Clicks on whatever the fill makes come back through this one handler, which reads the
    // activity from the clicked object's Tag.
    a.OnClick = [this](QObject *Sender) { ObjectActivityClick(Sender); };
    a.DataSet = dataSet;
    a.NextToButtons = &ViewSpecActions;
    a.NextToButtonsOwner = this;
    a.HideAfterSteps = mrOkResultWhenSaved;
    if (ShowInViewMode) {
        a.ObjectIds = {FObjectId};
        a.ObjectStatusIds = {FObjectStatusId};
        a.ClearOnly = true;
    } else if (DefaultObjectId == -1 || DefaultObjectId == FObjectId) {
        a.ObjectIds = {FObjectId};
        a.ObjectStatusIds = {FObjectStatusId};
    } else {
        // The two lists run in parallel. With FObjectId 5 in status 3 and DefaultObjectId 8 they
        // become {5, 8} and {3, -1}: the second object is passed without a status of its own.
        a.ObjectIds = {FObjectId, DefaultObjectId};
        a.ObjectStatusIds = {FObjectStatusId, -1};
    }
    fill(*ksDM, a);
    // Both visibilities rest on counts known only after the fill. In view mode the header panel
    // stays hidden whatever was made, while the menu button is hidden there only if the caller
    // asked for it.
    HeaderPanel->setVisible(!ShowInViewMode && a.PanelButtonCount > 0);
    if (QPushButton *button = ToolbarButton(QStringLiteral("ActivityBtn")))
        button->setVisible(!(hideButtonInViewMode && ShowInViewMode) && a.MenuItemCount > 0);
}

void TClientEdit::ObjectActivityClick(QObject *Sender)
{
    // Only what the activity fill made carries the activity in its tag.
    if (!qobject_cast<QAction *>(Sender) && !qobject_cast<QAbstractButton *>(Sender))
        return;
    // The Tag is taken as the activity's id and a value of -1 is turned away by
    // DoObjectActivityClick. A click is internal, so the parameters are worked out from the record
    // and none are passed.
    DoObjectActivityClick(Sender, Sender->property("Tag").toInt(), true, true, false, QString());
}

// Opening the menu already runs the exit test of the field being edited. DoObjectActivityClick
// runs it again, because header buttons start an activity without passing through the menu.
bool TClientEdit::ActivityMenuPopup() { return ciTestExit(); }

// ---- one activity ----------------------------------------------------------------------------------------

bool TClientEdit::LocateFormActivity(int ksObjectActivityId, TActivityRunState &Run)
{
    // Moves the shared activity table to this activity's row and copies three of its values into
    // Run. Later steps read further columns straight from the current row, so that row has to stay
    // current between here and the request. On false, Run is left as it was.
    TksDM &dm = *ksDM;
    dm.LocateView(Request.Body().Master_ksViewId(), false);
    TClientDataSet *acts = dm.ksObjectActivityCDS.get();
    if (!acts || !acts->Active() || !kLocate(acts, QStringLiteral("ksObjectActivityId"), {Variant(ksObjectActivityId)}))
        return false;
    Run.DoAfterExecute = MetaText(acts, "DoAfterExecute").trimmed();
    Run.DoBeforeExecute = MetaText(acts, "DoBeforeExecute").trimmed();
    // A missing or empty kind becomes -1, which matches none of the kinds tested in
    // RunActivityRound.
    Run.Kind = MetaNumber(acts, "ksActivityId", -1);
    return true;
}

// Reads the current activity row, so it may be called only after LocateFormActivity. The answer is
// 2 when the four eyes principle applies and 1 otherwise. The activity's own "1" decides alone,
// and "2" leaves it to the view: own "2" with view "1" gives 2, own "2" with view "0" gives 1.
int TClientEdit::ActivityRequestSendType()
{
    TksDM &dm = *ksDM;
    TClientDataSet *acts = dm.ksObjectActivityCDS.get();
    if (!dm.FourEyesPrinciple || !MetaHas(acts, "SupportsFourEyesPrinciple"))
        return 1;
    const QString own = MetaText(acts, "SupportsFourEyesPrinciple").trimmed();
    if (own == QLatin1String("1"))
        return 2;
    if (own == QLatin1String("2") && MetaText(dm.ksViewCDS.get(), "SupportsFourEyesPrinciple").trimmed() == QLatin1String("1"))
        return 2;
    return 1;
}

// Without an open dataset or a status field the text is empty. The comparison before and after the
// save then sees two equal texts and lets the activity go on.
QString TClientEdit::RecordStatusText() const
{
    const TClientDataSet *ds = ClientDataSet.get();
    const TField *f = ds && ds->Active() && !ObjectStatusField.isEmpty() ? ds->FindField(ObjectStatusField) : nullptr;
    return f ? f->AsString() : QString();
}

// Runs rounds of RunActivityRound until one of four things happens: the round returns false,
// DoAfterExecute is neither "10" nor "11", the reply marks the cycle as handled, or the repeat
// limit is reached. From step 3 on, every way out passes through the guard, which carries out the
// after-steps and gives the cursor back.
bool TClientEdit::DoObjectActivityClick(QObject *Sender, int ksObjectActivityId, bool DoFormShow, bool DoTestExit,
                                        bool External, const QString &Params)
{
    if (!ksDM)
        return false;
    TksDM &dm = *ksDM;
    // 1.
    dm._ClientLog(QStringLiteral("TClientEdit.ObjectActivityClick(Sender: TObject);"));
    // An action that hangs under something other than a menu is replaced by that parent.
    // Run.Sender later goes to the print and document steps, which thus receive the owning object
    // instead of the action.
    if (auto *action = qobject_cast<QAction *>(Sender); action && action->parent() && !qobject_cast<QMenu *>(action->parent()))
        Sender = action->parent();
    // Turned away before the exit test and the wait cursor, so an item without an activity has no
    // effect on the form.
    if (ksObjectActivityId == -1)
        return false;
    // 2.
    if (DoTestExit && !ciTestExit())
        return false;
    // 3.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Declared before the guard because the guard holds it by reference: locals are destroyed in
    // reverse order, so run is still there when the after-steps read it.
    TActivityRunState run;
    run.Sender = Sender;
    // An activity can close the form, and the form may be gone when the call returns. The guard
    // and the loop therefore ask this pointer before they touch members.
    const QPointer<TClientEdit> self(this);
    const auto after = ScopeGuard([&] {
        if (self) {
            // The activity itself has run (or its own failure is on its way): a failing after-step is
            // shown and the form carries on; nothing may leave the guard.
            try {
                // The guard also runs while an exception unwinds the stack, where a second
                // exception leaving it would end the program. Hence the catches around this call.
                ActivityAfterSteps(run);
            } catch (const EAbort &) {
                // the user cancelled a step
            } catch (const std::exception &e) {
                dm.AppException(this, e);
            }
        }
        // Stands outside the check of self because the override cursor belongs to the application
        // and is stacked: each set needs its restore even when the form no longer exists.
        QApplication::restoreOverrideCursor();
    });
    for (int round = 1;; ++round) {
        // A false round does not have to mean failure. Kinds the form carries out itself also stop
        // here, and what counts then is the Result they left in run.
        if (!self || !RunActivityRound(ksObjectActivityId, DoFormShow, External, Params, run))
            return run.Result;
        // 8.
        run.Result = true;
        dm.CheckAndRefreshFrame();
        // Codes "10" and "11" ask for the activity to be repeated, so downloads and the local
        // table update belong to the path of the other codes, where this round is the last.
        if (run.DoAfterExecute != QLatin1String("10") && run.DoAfterExecute != QLatin1String("11")) {
            const IXMLBody body = Request.Body();
            if (body.DownloadFileList().Count() > 0)
                dm.DownloadFileList(this, body.DownloadFileList());
            if (body.ksProgramModuleId() == 2)
                dm.UpdateLocalTables(false, nullptr);
            return true;
        }
        if (ActivityCycleHandled())
            return true;
        // A server that never marks the cycle done must not keep the form here.
        if (round >= kActivityRepeatLimit) {
            ShowErrorBox(QStringLiteral("Aktivnost \"%1\" se je ponovila %2-krat, strežnik pa je ni končal.")
                                 .arg(dm.ObjectActivityCaption(ksObjectActivityId))
                                 .arg(round));
            // Set before returning so that the guard's after-steps, which run next, treat the
            // activity as failed.
            run.Result = false;
            return false;
        }
    }
}

// Both conditions must hold on the same message: type 49 and Handled. A type that is no number
// counts as -1, and an absent Handled counts as false.
bool TClientEdit::ActivityCycleHandled()
{
    const IXMLReconcileMessagesList messages = Request.Body().ReconcileMessages();
    for (int i = 0; i < messages.Count(); ++i) {
        const IXMLReconcileMessages m = messages[i];
        if (NumberOr(m.ChildValue("MsgType"), -1) == 49 && m.ChildValueAsBoolean("Handled", false))
            return true;
    }
    return false;
}

// Steps 4 to 7 of one round; true when the activity goes on to step 8 (it succeeded and was not ended
// by a kind the form carried out itself).
bool TClientEdit::RunActivityRound(int ksObjectActivityId, bool DoFormShow, bool External, const QString &Params,
                                   TActivityRunState &Run)
{
    // The order carries the logic: locate the row, set the send type, save the record, work out
    // position and parameters, then try the ProgCode and Kind branches from top to bottom. What no
    // branch takes goes to the server.
    TksDM &dm = *ksDM;
    TClientDataSet *acts = dm.ksObjectActivityCDS.get();
    TClientDataSet *ds = ClientDataSet.get();
    IXMLBody body = Request.Body();
    // 4.
    if (!LocateFormActivity(ksObjectActivityId, Run))
        return false;
    // 5.
    body.Set_RequestSendType(ActivityRequestSendType());
    // 6.
    if (Run.Kind == 22) {
        // Kind 22 only opens a screen, with filters worked out from the record, and ends before
        // the save. Pending edits stay in the form and Run.Result is not touched.
        QStringList filters;
        dm.EveluateRootFilterValues(this, MetaText(acts, "Init_SetFieldNames"), filters, ds, &Filters);
        if (ActivityScreenOpener)
            ActivityScreenOpener(this, MetaNumber(acts, "ksScreenId", -1), filters);
        return false;
    }
    // 7.1
    if (Run.DoBeforeExecute != QLatin1String("3")) {
        // The status is remembered before saving, because the save can bring the record back in
        // another one. Code "3" skips both the save and this comparison.
        const QString statusBefore = RecordStatusText();
        // Only an activity tied to a source status is stopped by a change. If the status was "4"
        // before the save and "5" after it, the user gets the message and the round ends; with -1
        // here the activity goes on.
        const bool hasSource = MetaNumber(acts, "Src_ksObjectStatusId", -1) != -1;
        if (!SaveData(-1, true, false, 0, false, true))
            return false;
        // Saving works with the same shared tables and can leave them on another row, so the
        // activity is located again before more of its columns are read.
        if (!IsFromEdit && !LocateFormActivity(ksObjectActivityId, Run))
            return false;
        if (hasSource && RecordStatusText() != statusBefore) {
            ShowInfoBox(dm.DoLocalize(747, QStringLiteral("Podatki so se med tem časom spremenili. Izbrana aktivnost ni več veljavna.")));
            return false;
        }
    }
    // Taken anew after the save, so that the settings below go into the body the request holds
    // now.
    body = Request.Body();
    // 7.2
    body.DownloadFileList().Clear();
    // Cleared together with the download list so that nothing from an earlier activity is sent
    // along or downloaded when this one supplies no value.
    body.Set_MasterViewSelectedRows(QString());
    // 7.3
    int position = -1;
    bool showModal = false;
    const QString positionField = MetaText(acts, "RunAs_PositionField").trimmed();
    if (!positionField.isEmpty()) {
        if (External) {
            // An external call takes the values from its parameter lines and not from the record.
            // With position field "Pos" and lines "Pos=42" and "Param_ShowModal=1", the selected
            // rows become "42", position 42 and showModal true. A value such as "42;43" is kept as
            // text, but position stays -1.
            bool found = false;
            const QString value = LineValue(Params, positionField, found);
            if (found) {
                body.Set_MasterViewSelectedRows(value);
                position = NumberOr(value, -1);
            }
            // LineValue sets found afresh, so from here it speaks of Param_ShowModal. "TRUE" and
            // "1" switch it on; "0", other words and a missing line leave it off.
            const QString modal = LineValue(Params, QStringLiteral("Param_ShowModal"), found);
            showModal = found && (modal.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                                  NumberOr(modal, 0) != 0);
        } else if (const TField *f = ds && ds->Active() ? ds->FindField(positionField) : nullptr) {
            body.Set_MasterViewSelectedRows(f->AsString());
            position = NumberOr(f->AsString(), -1);
        }
    }
    // 7.4
    body.CurObject().Set_Params(External ? Params : dm.OvrednotiParametreAkcije(this, MetaText(acts, "Params"), true, nullptr));
    // 7.5
    const QString progCode = MetaText(acts, "ProgCode").trimmed();
    // ProgCode is tested before most kinds, so a known code wins over them. Returning false ends
    // the activity without a request and without marking it successful.
    if (progCode == QLatin1String("GOOGLEMAPS")) {
        OpenGoogleMaps();
        return false;
    }
    if (progCode == QLatin1String("SET_WEBAPP_PARAMS")) {
        if (IksGridMainHost *main = IksGridMainHost::Application())
            main->ShowWebAppParameters();
        // Refreshes the grid the form was opened from, if it was a grid, while the form is still
        // open.
        if (auto *frame = qobject_cast<TGridFrame *>(SenderComponent.data()))
            frame->DoRefreshDataSet(false, false, -1, false, true, false, -1, false, nullptr, -1);
        close();
        return false;
    }
    if (Run.Kind == 27) {
        // Sets Result itself, since returning false skips step 8. An answer of 1 still counts as
        // success for the after-steps.
        Run.Result = dm.OpenAppPage(this, ds, body.MasterViewPosition(), body.MasterViewSelectedRows(),
                                    body.CurObject().Params()) == 1;
        return false;
    }
    // The report conversions of a report definition's form.
    if (progCode == QLatin1String("CREATENEWREPORT")) {
        ConvertReportToNewRVReport(ksObjectActivityId);
        return false;
    }
    if (progCode == QLatin1String("UPGRADEOLDREPORT")) {
        UpdateExistingReportNewRVReport(ksObjectActivityId);
        return false;
    }
    // Kind 23 returns true and goes on to step 8, whichever of the two ways produced the document.
    // Kinds 13 and 14 end here.
    if (Run.Kind == 13 || Run.Kind == 14 || Run.Kind == 23) {
        // Printing and document generation of the form; a step that did not carry out a print or a
        // document leaves it to the form's own report menus.
        if (ActivityKindStep && ActivityKindStep(progCode, Run.Kind, Run.Sender))
            return Run.Kind == 23;
        if (Run.Kind == 13 || Run.Kind == 14) {
            RunReportActivity(Run.Kind, Run.Sender);
            return false;
        }
        GenDocBtnClick(Run.Sender);
        return true;
    }
    if (Run.Kind == 10)
        return CopyIntoNewRecord(ksObjectActivityId, Run);
    if (Run.Kind == 7) {
        OpenActivityEdit(position, showModal);
        return false;
    }
    if (Run.Kind == 24) {
        // Needs a position field that exists in the open record, because its content is what gets
        // shown. Otherwise the activity ends without opening anything.
        if (const TField *f = !positionField.isEmpty() && ds && ds->Active() ? ds->FindField(positionField) : nullptr)
            dm.Show_VerifyXMLSigForm(this, false, f->AsString());
        return false;
    }
    return SendActivityRequest(ksObjectActivityId, DoFormShow, Run);
}

// Fills the request's current object from the located activity row, sends it and clears the ids
// again. It returns true only when the request succeeded, with the form's view located once more
// for the steps that follow.
bool TClientEdit::SendActivityRequest(int ksObjectActivityId, bool DoFormShow, TActivityRunState &Run)
{
    TksDM &dm = *ksDM;
    TClientDataSet *acts = dm.ksObjectActivityCDS.get();
    IXMLBody body = Request.Body();
    IXMLCurObject object = body.CurObject();
    object.Set_ksViewId(body.Master_ksViewId());
    object.Set_ksObjectActivityId(ksObjectActivityId);
    const int objectId = MetaNumber(acts, "ksObjectId", -1);
    TClientDataSet *objects = dm.ksObjectCDS.get();
    object.Set_ksViewId(objects && objects->Active() && kLocate(objects, QStringLiteral("ksObjectId"), {Variant(objectId)})
                                ? MetaNumber(objects, "ksViewId", -1)
                                : -1);
    object.Set_ksObjectActivityId2(-1);
    // A new record is created first: by the form's own create activity, else the object's of kind 1.
    if (body.MasterViewIsInsert() && !IsFromEdit && (Run.Kind == 2 || NumberOr(Run.DoBeforeExecute, 0) != 0) &&
        Run.Kind != 1) {
        const int specific = NumberOr(Specific_Create_Action, -1);
        int create = specific;
        if (create == -1) {
            // The search for a create activity moves the shared table. The bookmark brings it back
            // to the running activity whether or not one was found.
            const QByteArray here = acts->GetBookmark();
            if (kLocate(acts, QStringLiteral("ksObjectId;ksActivityId"), {Variant(objectId), Variant(1)}))
                create = MetaNumber(acts, "ksObjectActivityId", -1);
            if (acts->BookmarkValid(here))
                acts->GotoBookmark(here);
        }
        if (create != -1) {
            // The create activity takes the first place and the chosen one follows in the second.
            // Running activity 50 on a new record whose create activity is 31 sends 31 and 50; for
            // an existing record it sends 50 and -1.
            object.Set_ksObjectActivityId(create);
            object.Set_ksObjectActivityId2(ksObjectActivityId);
        }
    }
    // Only this reply's messages count (a repeated activity looks for the server's handled 49).
    body.ReconcileMessages().Clear();
    body.Set_ReconcileLevel(0);
    const bool noNewData = OneOfCodes(Run.DoAfterExecute, {"12", "7", "6", "9"});
    bool ok = false;
    {
        // Clears both ids on success, failure and exception alike. Otherwise the next request of
        // the form would carry this activity again.
        const auto reset = ScopeGuard([this] {
            Request.Body().CurObject().Set_ksObjectActivityId(-1);
            Request.Body().CurObject().Set_ksObjectActivityId2(-1);
        });
        // Run.NewData matters even if this fails: ActivityAfterSteps may refresh the grid on it
        // while Run.Result is false.
        ok = DoDataRequest(IsFromEdit ? 12 : 11, DoFormShow, QString(), noNewData, false, Run.NewData, -1);
    }
    if (!ok)
        return false;
    dm.LocateView(Request.Body().Master_ksViewId(), false);
    return true;
}

void TClientEdit::OpenActivityEdit(int Position, bool ShowModal)
{
    TksDM &dm = *ksDM;
    TClientDataSet *acts = dm.ksObjectActivityCDS.get();
    TClientDataSet *ds = ClientDataSet.get();
    // The record as the server computes it now; the activity row stays where it was.
    if (MetaText(acts, "DoBeforeExecute").trimmed() != QLatin1String("4")) {
        // The fetch can move the shared activity table, and its remaining columns are still needed
        // below. The row is restored before the failure check so that both paths leave it in
        // place.
        const QByteArray here = acts->GetBookmark();
        const bool fetched = DoDataRequest(142, true, QStringLiteral("ALL"));
        if (acts->BookmarkValid(here))
            acts->GotoBookmark(here);
        if (!fetched)
            return;
    }
    // For a nested dataset, the record that contains it, so that references can also reach the
    // master's fields. It is null for a top-level dataset.
    TDataSet *master = ds && ds->DataSetField() ? ds->DataSetField()->DataSet() : nullptr;
    const auto expand = [&](const QString &text) {
        QString out;
        ExpandFieldReferences(text, ds, false, out, master, 0, nullptr, QStringLiteral("$"), QStringLiteral("$"), 1,
                              TReferenceQuoting::AsWritten);
        return out;
    };
    QString values = expand(MetaText(acts, "Init_SetFieldNames"));
    // Wizard inputs go before the field values with "¤" between them: "A" and "B" become "A¤B".
    // ShowCopyAsNewRecord builds the same form, but from the unexpanded texts.
    if (MetaHas(acts, "Init_WizardInputs"))
        values = expand(MetaText(acts, "Init_WizardInputs")) + QStringLiteral("¤") + values;
    // The column naming a field takes precedence over the fixed view id whenever it is present.
    // Either text may be a number or a field name, which NumberOrField settles.
    const QString viewText =
            MetaHas(acts, "RunAs_ksViewId_Field") ? MetaText(acts, "RunAs_ksViewId_Field") : MetaText(acts, "RunAs_ksViewId");
    if (MetaText(acts, "RunAs_PositionField").trimmed().isEmpty() || viewText.trimmed().isEmpty()) {
        ShowWarningBox(QStringLiteral("Akcija ni pravilno vpisana. STD EDIT akcija, ki se izvaja na vnosni maski, mora "
                                      "imeti vpisato tako RunAs_PositionField kot RunAs_ksViewId"));
        return;
    }
    const int view = NumberOrField(viewText, ds);
    dm.OpenEdit(this, nullptr, view, Position, Position == -1, QString(), QString(), values, false, false, -1, ShowModal,
                -1, -1, -1, -1, false, -1, QString());
}

// The present record must be left properly before the form turns into a new one: the field's exit
// test first, then the saving of changes, where 0 means stop. The activity is located again
// afterwards because showing the form works with the same tables, and step 8 follows.
bool TClientEdit::CopyIntoNewRecord(int ksObjectActivityId, TActivityRunState &Run)
{
    if (!ciTestExit() || CheckAndTrySave(true, false, true, true, false) == 0)
        return false;
    return ShowCopyAsNewRecord(ksObjectActivityId, {}) && LocateFormActivity(ksObjectActivityId, Run);
}

// Takes the record as XML, switches the request to a new record and has praviFormShow show the
// form with that content pasted in. When ShowCopyAsNewRecordStep is set, it replaces all of this.
bool TClientEdit::ShowCopyAsNewRecord(int ksObjectActivityId, const std::function<void()> &Fill)
{
    if (ShowCopyAsNewRecordStep)
        return ShowCopyAsNewRecordStep(Fill);
    TksDM &dm = *ksDM;
    TClientDataSet *acts = dm.ksObjectActivityCDS.get();
    IXMLBody body = Request.Body();
    // Must be taken while the dataset still holds the record to be copied, before the form is
    // shown for the new one.
    InternalClipBoard = dm.GetRecordAsXML(ClientDataSet.get(), body.Master_ksViewId());
    DoPasteFromInternal = true;
    PasteIdx = 0;
    const int position = body.MasterViewPosition();
    const bool insert = body.MasterViewIsInsert();
    body.Set_MasterViewPosition(-1);
    body.Set_MasterViewIsInsert(true);
    body.CurObject().Set_ksObjectActivityId(ksObjectActivityId);
    const QString values = SetFieldValues;
    SetFieldValues = MetaHas(acts, "Init_WizardInputs")
                             ? MetaText(acts, "Init_WizardInputs") + QStringLiteral("¤") + MetaText(acts, "Init_SetFieldNames")
                             : MetaText(acts, "Init_SetFieldNames");
    bool shown = false;
    {
        // The paste state, SetFieldValues and the activity id are needed only while the form is
        // being shown. Left standing, they would be applied to the next record as well.
        const auto restore = ScopeGuard([&] {
            SetFieldValues = values;
            Request.Body().CurObject().Set_ksObjectActivityId(-1);
            InternalClipBoard.clear();
            DoPasteFromInternal = false;
        });
        shown = praviFormShow(nullptr, true, true, true, true, -1, false);
        if (!shown) {
            // The form is still on the old record, so its position and insert flag go back. After
            // a successful show the new values stay.
            Request.Body().Set_MasterViewPosition(position);
            Request.Body().Set_MasterViewIsInsert(insert);
        } else if (Fill) {
            // Runs inside the guard's scope, so Fill still sees the temporary SetFieldValues and
            // paste state.
            Fill();
        }
    }
    return shown;
}

void TClientEdit::ActivityAfterSteps(const TActivityRunState &Run)
{
    TksDM &dm = *ksDM;
    const QString &after = Run.DoAfterExecute;
    // The grid is refreshed when the activity succeeded or brought new data, and its kind or one
    // of its codes calls for it. A failed run with NewData and code "3" refreshes; a successful
    // one with only code "7" does not.
    if ((Run.Result || Run.NewData) &&
        (Run.Kind == 2 || Run.DoBeforeExecute == QLatin1String("1") || Run.DoBeforeExecute == QLatin1String("2") ||
         OneOfCodes(after, {"1", "2", "3", "5", "9", "10", "12", "13", "14"})))
        RefreshUnderlayingGrid();
    // Comes after the refresh, for which "13" is listed too, so the step to the next row is made
    // in the refreshed grid.
    if (after == QLatin1String("13"))
        if (auto *frame = qobject_cast<TGridFrame *>(SenderComponent.data()); frame && frame->ClientDataSet->Active())
            frame->ClientDataSet->Next();
    const QPointer<TClientEdit> self(this);
    if (Run.Result) {
        if (after == QLatin1String("2") || after == QLatin1String("9"))
            OkBtnClick(OkBtn);
        else if (after == QLatin1String("12")) {
            // Setting ModalResult is enough to end a modal form. A form shown without a modal loop
            // has to be closed itself.
            ModalResult = 6;
            if (!IsModal)
                close();
        } else if (after == QLatin1String("7"))
            CancelBtnClick(CancelBtn);
        else if (after == QLatin1String("8"))
            xFormShow(nullptr, true, false, false, false, -1, false);
    }
    dm.RunActionsAfterExecute(true);
}

// ---- the embedded page's messages ------------------------------------------------------------------------

void TClientEdit::ChromiumEventCallback(QObject *Sender, const QString &EventId, const QString &Data,
                                        QString &ReturnDataTag, QString &ReturnData)
{
    // Messages of the browser control itself are tried first, and one handled there goes no
    // further.
    auto *browser = dynamic_cast<TChromiumBrowser *>(Sender);
    if (browser && HandleBrowserMessage(browser, EventId, Data, ReturnDataTag, ReturnData))
        return;
    if (!ksDM)
        return;
    TClientDataSet *specs = ksDM->ksViewSpecCDS.get();
    // The locate below moves the shared field table, which other code may be reading. The guard
    // puts the row back on every way out, and an empty bookmark means there is nothing to restore.
    const QByteArray here = specs && specs->Active() ? specs->GetBookmark() : QByteArray();
    const auto restore = ScopeGuard([&] {
        if (!here.isEmpty() && specs->BookmarkValid(here))
            specs->GotoBookmark(here);
    });
    // The sender's Tag is the id of the view field that the page belongs to, which is how the
    // replies find their row.
    const int specId = Sender ? Sender->property("Tag").toInt() : -1;
    const bool located = specs && specs->Active() && kLocate(specs, QStringLiteral("ksViewSpecId"), {Variant(specId)});
    if (EventId == QLatin1String("GetExternalFieldName")) {
        ReturnDataTag = EventId;
        ReturnData = located ? MetaText(specs, "FieldName") : QString();
    } else if (EventId == QLatin1String("GetExternalEnabled")) {
        ReturnDataTag = EventId;
        // The page gets "-1" for enabled and "0" for disabled. A field that was not located counts
        // as disabled.
        ReturnData = located && IsViewSpecEditEnabled() ? QStringLiteral("-1") : QStringLiteral("0");
    } else if (EventId == QLatin1String("ExecuteObjectActivity")) {
        int activityId = -1;
        QString params;
        ParseActivityParamsXml(Data, activityId, params);
        try {
            // A failure is returned to the page as an "Error" reply instead of passing through the
            // browser's callback. If the message names no activity, the id stays -1 and the call
            // returns without doing anything.
            DoObjectActivityClick(this, activityId, true, true, true, params);
        } catch (const std::exception &e) {
            ReturnDataTag = QStringLiteral("Error");
            ReturnData = QString::fromUtf8(e.what());
        }
    } else if (EventId == QLatin1String("NotifyChange") || EventId == QLatin1String("ResetChange")) {
        ChromiumDataChanged = EventId == QLatin1String("NotifyChange");
        UpdateChanged();
    }
}
