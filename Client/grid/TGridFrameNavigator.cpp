// The navigator's buttons: insert, edit, delete and refresh go through the record editor and the server;
// an intercepted button always ends in the silent abort, so the navigator's own action never runs.
#include "Client/grid/TGridFrame.h"

#include "Client/controls/kCSFooterControl.h"
#include "Client/grid/GridHost.h"
#include "Client/grid/GridMetadata.h"
#include "Client/grid/GridWorkRequest.h"
#include "Client/helpers/kDataSetHelpers.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/DialogService.h"

#include <QApplication>

namespace {

// Runs its step when the scope ends, also when an exception passes; what the step raises is reported.
struct TOnExit
{
    // May be empty, so the destructor tests it before the call.
    std::function<void()> Step;
    // Abort unwinds through this destructor, and an exception that escaped a destructor during
    // unwinding would end the program. That is why the step goes through RunClosingStep instead of
    // being called bare.
    ~TOnExit()
    {
        // What the step raises is shown, not dropped.
        RunClosingStep([&] {
            if (Step)
                Step();
        });
    }
};

// Surrounding blanks are ignored. Empty text, "12a" or a number beyond the int range gives false;
// " -1 " gives true.
bool IsNumber(const QString &Text)
{
    bool ok = false;
    Text.trimmed().toInt(&ok);
    return ok;
}

// The view of an object-instance field: a number, or the row's value of the field it names (-1 none).
int InstanceViewId(const QString &ViewField, const TDataSet *DataSet)
{
    // "120" gives 120 without touching the row. A field name whose row value is " 45 " gives 45,
    // and a field that is absent or not numeric gives -1.
    if (IsNumber(ViewField))
        return ViewField.trimmed().toInt();
    const TField *field = DataSet->FindField(ViewField);
    return field ? StrToIntDef(field->AsString().trimmed(), -1) : -1;
}

// The view field is a number, or a field of the row that has a value.
bool InstanceViewKnown(const QString &ViewField, const TDataSet *DataSet)
{
    if (IsNumber(ViewField))
        return true;
    const TField *field = DataSet->FindField(ViewField);
    return field && !field->AsString().isEmpty();
}

} // namespace

// The names are the keys looked up in Current_NavBtnActions, so they must match the names used in
// that list. A button without a name gives an empty string, and the caller then looks nothing up.
QString TGridFrame::NavigateBtnName(TNavigateBtn Button)
{
    switch (Button) {
    case nbFirst: return QStringLiteral("First");
    case nbPrior: return QStringLiteral("Prior");
    case nbNext: return QStringLiteral("Next");
    case nbLast: return QStringLiteral("Last");
    case nbInsert: return QStringLiteral("Insert");
    case nbDelete: return QStringLiteral("Delete");
    case nbEdit: return QStringLiteral("Edit");
    case nbRefresh: return QStringLiteral("Refresh");
    default: return QString();
    }
}

// A normal return lets the navigator carry out its own action, while Abort leaves by an exception,
// so nothing after it runs. The numbered checks go from the edited cell through button activities
// to refusals, and only then does the switch act. Each check relies on the earlier ones having
// passed.
void TGridFrame::NavigatorBeforeAction(QObject *Sender, TNavigateBtn Button)
{
    // A frame a server message marked for refreshing is refreshed however the button ends.
    TOnExit refresh{[] {
        // Tested again here because the guard is set up before the null check below and so also
        // runs on that early return.
        if (ksDM)
            ksDM->CheckAndRefreshFrame();
    }};
    if (!ksDM)
        return;
    TksDM &dm = *ksDM;
    dm._ClientLog(QStringLiteral("NavigatorBeforeAction"));
    TClientDataSet *ds = ClientDataSet.get();
    // GridHasFocus, when set, replaces the comparison with the application's focus widget. The
    // result separates checks 2 and 4: the first validates when the grid has the focus, the second
    // when it lies elsewhere on the edit form.
    const bool gridActive = GridHasFocus ? GridHasFocus() : QApplication::focusWidget() == Grid;
    QWidget *editForm = ParentEdit ? ParentEdit->GridHostWidget() : nullptr;

    // 2: the cell being edited is checked before anything acts on the row.
    if (gridActive && Grid->AllowGridEditing && (IsOnEdit || IsIndependentOnEdit) && editForm &&
        !ValidateActiveControl(editForm, Grid))
        Abort();

    // 3
    if (!CallFromAction && Current_NavBtnActions && !Current_NavBtnActions->Text().trimmed().isEmpty()) {
        // With CallFromAction set this lookup is skipped and the button takes the built-in path.
        // Movement buttons have names too, so an activity can be assigned to them as well.
        QString name = NavigateBtnName(Button);
        // The same condition makes NavigatorEdit open the form read-only, so "View" is looked up
        // exactly where editing would not be offered.
        if (Button == nbEdit && (ShowInViewMode || !Current_NavBtns.contains(QLatin1String("Edit"))))
            name = QStringLiteral("View");
        const QString code = name.isEmpty() ? QString() : Current_NavBtnActions->Value(name).trimmed();
        // A code replaces the built-in handling completely: checks 4 to 10 are not reached. With
        // "ADD" listed for Insert, that activity runs and FrameInsDisabled is not consulted here.
        if (!code.isEmpty()) {
            RunNavigatorActionCode(Sender, code);
            if (Button == nbDelete && IsIndependentOnEdit)
                RunUpdateMasterCalcFields();
            Abort();
        }
    }

    // 4
    if (IsOnEdit && !gridActive && editForm && !ValidateActiveControl(editForm, Grid))
        Abort();
    // 5
    const bool empty = !ds->Active() || ds->IsEmpty();
    // Insert and refresh are let through, since neither needs a current row.
    if ((Button == nbEdit || Button == nbDelete) && empty)
        Abort();
    // 6
    if ((Button == nbInsert || Button == nbDelete) && dm.ClientMode != 1 && dm.IsProgramTreeView(Current_ksViewId)) {
        ShowInfoBox(dm.DoLocalize(657, QStringLiteral("Urejanje drevesa ni možno. V opciji Pogled --> \"Urejanje "
                                                      "drevesa\" najprej označite svojo namero.")));
        Abort();
    }
    // 7: a detail row needs a master row to belong to.
    if (Button == nbInsert && (IsDetailView || IsSubDetailView) && ParentFrame && ParentFrame->FrameType == 0 &&
        (!ParentFrame->ClientDataSet->Active() || ParentFrame->ClientDataSet->IsEmpty()))
        Abort();
    // 8
    if (Button == nbInsert && FrameInsDisabled) {
        ShowInfoBox(dm.DoLocalize(238, QStringLiteral("Dodajanje zapisov ni možno.")));
        Abort();
    }
    // 9
    if (Button == nbInsert)
        for (const PCustomFilterInfo *f : std::as_const(Filters))
            if (dm.FilterJeVisible(f, GetOwnerDDMode()) && f->EmptyAllowed == QLatin1String("0") &&
                f->Value().isEmpty()) {
                // The first visible filter that has no value and whose EmptyAllowed is exactly "0"
                // stops the insert. Other EmptyAllowed texts, an empty one included, let it pass.
                ShowInfoBox(dm.DoLocalize(570, QStringLiteral("Filter \"%s1%\" nima vrednosti."), {f->Caption}));
                Abort();
            }
    // 10: an independent tab's parent record is saved first.
    if (IsIndependentOnEditFF && (Button == nbInsert || Button == nbEdit || Button == nbDelete)) {
        // A result of 0 means the parent record was not saved, so the button stops before touching
        // the tab's rows.
        if (!ParentEdit || ParentEdit->CheckAndTrySave(true, false, true, true, true) == 0)
            Abort();
        // Fetched after the save, so the flag tested is the one the save left. A master still
        // marked as an insert stops the button; a null request does not.
        const IXMLRequest request = GetRequest();
        if (!request.IsNull() && request.Body().ChildValue("MasterViewIsInsert").trimmed().toLower() == QLatin1String("true"))
            Abort();
    }

    // Abort throws, so the cases need no break and do not fall into each other.
    switch (Button) {
    case nbInsert:
        NavigatorInsert();
        Abort();
    case nbEdit:
        NavigatorEdit();
        Abort();
    case nbDelete:
        NavigatorDelete();
        Abort();
    case nbRefresh:
        DoRefreshDataSet(false, true);
        Abort();
    default:
        // 15: movement passes to the navigator.
        return;
    }
}

// Turns a code into an activity id by looking for an object and code pair: first the object named
// in the current row, then the view's default object. If a second view is allowed, both are tried
// again there. The caller aborts afterwards whether an activity was found or not.
void TGridFrame::RunNavigatorActionCode(QObject *Sender, const QString &Code)
{
    TksDM &dm = *ksDM;
    TClientDataSet *ds = ClientDataSet.get();
    const int from = GetObjectInstanceActionsFrom();
    // A setting of 1 takes the frame's own view; other settings start from the object instance's
    // view.
    int view = from == 1 ? Current_ksViewId : GetObjectInstanceViewId();
    for (int pass = 1; pass <= 2; ++pass) {
        int activity = -1;
        // LocateView makes the view's row current in ksViewCDS, and the two metadata reads below
        // depend on that position.
        if (dm.LocateView(view, false)) {
            TClientDataSet *views = dm.ksViewCDS.get();
            const QString objectField = MetaText(views, "ObjectField");
            const int defaultObject = MetaNumber(views, "Default_ksObjectId", -1);
            TClientDataSet *activities = dm.ksObjectActivityCDS.get();
            // Leaves activity at -1 when no row matches, which is what lets the next candidate be
            // tried.
            const auto find = [&](const Variant &object) {
                if (kLocate(activities, QStringLiteral("ksObjectId;Code"), {object, Variant(Code)}))
                    activity = MetaNumber(activities, "ksObjectActivityId", -1);
            };
            // The row's object goes first because it is more specific than the default. Text that
            // is not a number is searched as -1.
            if (!objectField.isEmpty() && ds->Active() && ds->FindField(objectField))
                find(Variant(StrToIntDef(ds->FieldByName(objectField)->AsString().trimmed(), -1)));
            if (activity == -1)
                find(Variant(defaultObject));
        }
        if (activity != -1) {
            xObjectActivityClick(Sender, activity, true, QString(), false);
            return;
        }
        // Only setting 3 has a second pass, and only when it would look at a different view. With
        // instance view 50 and own view 20, pass 1 tries 50, pass 2 tries 20, and then the error
        // box appears.
        if (from != 3 || pass == 2 || view == Current_ksViewId)
            break;
        view = Current_ksViewId;
    }
    ShowErrorBox(QStringLiteral("Action with code \"") + Code + QStringLiteral("\" could not be executed."));
}

bool TGridFrame::SendEditFormDeletion(const QStringList &DeletedKeys)
{
    // The keys are not needed here, because the form's own data request carries the deletion; an
    // override in a derived frame can name the rows by them.
    Q_UNUSED(DeletedKeys);
    // True without an edit form. False makes NavigatorDelete go back to its save point.
    return !ParentEdit || ParentEdit->DoDataRequest(33, false, QString());
}

void TGridFrame::RunUpdateMasterCalcFields()
{
    // LocateEditTab has to come last: besides testing that the tab exists, it makes the tab's row
    // current in ksEditTabCDS for the read below.
    if (!IsIndependentOnEdit || !ParentEdit || Current_ksEditTabId == -1 || !ksDM->LocateEditTab(-1, Current_ksEditTabId))
        return;
    const QString fields = MetaText(ksDM->ksEditTabCDS.get(), "UpdateMasterCalcFields");
    // An empty list sends no request.
    if (!fields.isEmpty())
        ParentEdit->DoDataRequest(142, true, fields);
}

// ---- position of the frame's level in the host's request ------------------------------------------------------

void TGridFrame::SetLevelPosition(int Position, bool IsInsert)
{
    // Writes to exactly one of three levels, master, sub-detail or detail, chosen by the frame's
    // flags. An insert in a master view sets position -1 and the insert mark true; afterwards the
    // current row's key and false are written back.
    const IXMLRequest request = GetRequest();
    if (request.IsNull())
        return;
    const TXMLBody body = request.Body();
    if (IsMasterView) {
        body.Set_MasterViewPosition(Position);
        body.Set_MasterViewIsInsert(IsInsert);
    } else if (IsSubDetailView || IsSubDetailOnEdit) {
        body.Set_SubDetailViewPosition(Position);
        body.Set_SubDetailViewIsInsert(IsInsert);
    } else {
        body.Set_DetailViewPosition(Position);
        body.Set_DetailViewIsInsert(IsInsert);
    }
}

// The result is a key value, not a row number: NavigatorDelete passes it to Locate on
// PrimaryIndexFields. Without key fields it is -1, the same position that marks an insert.
int TGridFrame::CurrentRowKey(bool Warn) const
{
    if (PrimaryIndexFields.isEmpty())
        return -1;
    return ksDM->GetCurentPosition(ClientDataSet.get(), PrimaryIndexFields, Warn, true);
}

// ---- insert and edit ---------------------------------------------------------------------------------------------

void TGridFrame::NavigatorInsert()
{
    // Opens either the form of the object the row stands for or the frame's own form. The insert
    // mark has to be in the host's request before OpenEdit is called, and the guard takes it away
    // when the method ends.
    TksDM &dm = *ksDM;
    dm._ClientTimeLog(QStringLiteral("Začetek dodajanja na klientu"), 1);
    TClientDataSet *ds = ClientDataSet.get();
    SetLevelPosition(-1, true);
    // The level's mark of an insert goes whatever the form does.
    TOnExit back{[this] { SetLevelPosition(CurrentRowKey(false), false); }};
    // The two lists travel as one text split by "¤"; the separator stays even when a list is
    // empty.
    const QString setValues = Init_WizardInputs + QStringLiteral("¤") + Init_SetFieldNames;
    const bool ownCreate = !Standard_Create_Action.isEmpty() || !Specific_Create_Action.isEmpty();
    // The id field must exist in the table but needs no value, since the new object has no id yet;
    // NavigatorEdit does demand one. A frame with its own create action keeps its own form when
    // the actions setting is 1.
    const bool instance = ds->Active() && !OBJECT_INSTANCE_ID_FIELD.isEmpty() && !OBJECT_INSTANCE_VIEWID_FIELD.isEmpty() &&
                          ds->FindField(OBJECT_INSTANCE_ID_FIELD) && InstanceViewKnown(OBJECT_INSTANCE_VIEWID_FIELD, ds) &&
                          !(ownCreate && GetObjectInstanceActionsFrom() == 1);
    if (instance)
        dm.OpenEdit(this, nullptr, InstanceViewId(OBJECT_INSTANCE_VIEWID_FIELD, ds), -1, true, QString(), QString(),
                    setValues, false, ShowInViewMode, -1, false, -1, -1, -1, -1, false, Current_ksViewId, QString());
    else
        dm.OpenEdit(this, this, -1, -1, true, QString(), QString(), QString(), false, false, -1, false, -1, -1, -1, -1,
                    false, -1, QString());
}

// Tries three routes in turn: a lookup link to another record, the object the row stands for, and
// the row itself. The first two return once their conditions hold, even if no form was opened.
void TGridFrame::NavigatorEdit()
{
    TksDM &dm = *ksDM;
    dm._ClientTimeLog(QStringLiteral("ZAčetek urejanja na klientu"), 1);
    TClientDataSet *ds = ClientDataSet.get();
    const bool readOnly = ShowInViewMode || !Current_NavBtns.contains(QLatin1String("Edit"));
    const QString setValues = Init_WizardInputs + QStringLiteral("¤") + Init_SetFieldNames;
    // Shared by the two routes that open a record by view and id. The third route passes the frame
    // itself instead and relies on the level position.
    const auto open = [&](int viewId, int id, int rootViewId) {
        dm.OpenEdit(this, nullptr, viewId, id, false, QString(), QString(), setValues, false, readOnly, -1, false, -1,
                    -1, -1, -1, false, rootViewId, QString());
    };

    // A lookup link: the first listed field with a value opens its own record, or the row itself.
    if (ds->Active() && !OBJECT_INSTANCE_ID_FIELD.isEmpty() && OBJECT_INSTANCE_VIEWID_FIELD.isEmpty()) {
        // Names are separated by semicolons and tried in order. For "A;B" with A empty in this
        // row, B decides, and the break after it keeps later names from being looked at.
        for (const QString &name : OBJECT_INSTANCE_ID_FIELD.split(QLatin1Char(';'))) {
            const TField *field = ds->FindField(name.trimmed());
            if (!field || field->AsString().isEmpty())
                continue;
            const int id = StrToIntDef(field->AsString().trimmed(), -1);
            // The table's own key, matched without regard to case, opens the record in the frame's
            // view.
            if (field->FieldName().compare(PrimaryIndexFields, Qt::CaseInsensitive) == 0) {
                open(Current_ksViewId, id, -1);
            } else if (kLocate(dm.ksViewSpecCDS.get(), QStringLiteral("ksViewId;FieldName"),
                               {Variant(Current_ksViewId), Variant(field->FieldName())}) &&
                       dm.LocateSfk(MetaNumber(dm.ksViewSpecCDS.get(), "ksSfkId", -1))) {
                // The target view is found in steps: the column's ksViewSpec row gives a ksSfkId,
                // and that row gives the ksViewId. If a step finds nothing, or the view is -1, no
                // form opens.
                const int target = MetaNumber(dm.ksSfkCDS.get(), "ksViewId", -1);
                if (target != -1)
                    open(target, id, Current_ksViewId);
            }
            break;
        }
        // Reached also when none of the listed fields has a value, so such a frame does not fall
        // through to editing the row itself.
        return;
    }

    // The row's own object.
    const bool ownUpdate = !Standard_Update_Action.isEmpty() || !Specific_Update_Action.isEmpty();
    // Null for a closed table or an unset or unknown field, which sends the edit to the last
    // route.
    const TField *idField = ds->Active() && !OBJECT_INSTANCE_ID_FIELD.isEmpty() ? ds->FindField(OBJECT_INSTANCE_ID_FIELD)
                                                                                : nullptr;
    if (idField && !idField->AsString().isEmpty() && !OBJECT_INSTANCE_VIEWID_FIELD.isEmpty() &&
        InstanceViewKnown(OBJECT_INSTANCE_VIEWID_FIELD, ds) && !(ownUpdate && GetObjectInstanceActionsFrom() == 1)) {
        // A filled DVLINK takes precedence over the object's form. If the host is not an
        // IksGridMainHost the cast gives null, and the method returns without opening anything.
        const TField *link = IsOnDezaDizu ? ds->FindField(QStringLiteral("DVLINK")) : nullptr;
        if (link && !link->AsString().isEmpty()) {
            if (auto *main = dynamic_cast<IksGridMainHost *>(HostObject()))
                main->ProcessUrl(link->AsString(), false);
            return;
        }
        open(InstanceViewId(OBJECT_INSTANCE_VIEWID_FIELD, ds), StrToIntDef(idField->AsString().trimmed(), -1),
             Current_ksViewId);
        return;
    }

    // The row itself, by the level's position.
    SetLevelPosition(CurrentRowKey(true), false);
    dm.OpenEdit(this, this, -1, -1, false, QString(), QString(), setValues, false, readOnly, -1, false, -1, -1, -1, -1,
                false, -1, QString());
}

// ---- delete --------------------------------------------------------------------------------------------------------

void TGridFrame::NavigatorDelete()
{
    // Rows are first deleted in the local table, then the deletion is settled in one of three
    // ways: a wizard keeps it pending, an edit form sends it through SendEditFormDeletion, and
    // other frames post the table's changes to the server. The paths end in Abort, which also
    // releases the guard below.
    TksDM &dm = *ksDM;
    dm._ClientTimeLog(QStringLiteral("ZAčetek brisanja na klientu"), 1);
    // a
    if (FrameDelDisabled) {
        ShowInfoBox(dm.DoLocalize(235, QStringLiteral("Brisanje zapisov ni možno.")));
        Abort();
    }
    // b
    TClientDataSet *ds = ClientDataSet.get();
    // Keeps the controls from following the cursor while rows are visited and deleted. The guard
    // pairs this with EnableControls on every exit, Abort included.
    ds->DisableControls();
    // The former value is put back rather than false, so a caller that had already forbidden the
    // refresh keeps its setting.
    const bool wasForbidden = dm.AutoRefreshForbidden;
    dm.AutoRefreshForbidden = true;
    TOnExit restore{[ds, &dm, wasForbidden] {
        dm.AutoRefreshForbidden = wasForbidden;
        ds->EnableControls();
    }};
    // Taken before the first deletion, so a refused form deletion undoes these rows but keeps
    // changes that were pending earlier.
    const int savePoint = ds->SavePoint();
    const int rememberedKey = CurrentRowKey(true);
    const bool linearTree = DisplayType == 2;
    // A linear tree reloads under the deleted rows' common parent (-1 when they have different ones).
    int commonParent = -1;
    bool firstParent = true;
    // The keys of the rows deleted, for the edit form's deletion message.
    QStringList deletedKeys;
    // Must run before Delete, because it reads the key and the parent from the row that is still
    // current.
    const auto takeParent = [&] {
        if (const TField *key = PrimaryIndexFields.isEmpty() ? nullptr : ds->FindField(PrimaryIndexFields))
            deletedKeys << key->AsString();
        if (!linearTree)
            return;
        QString caption;
        const int parent = GetParentNode(false, caption, true);
        // Parents 7, 7 give 7. Parents 7, 9 give -1, and a following 9 does not equal -1, so the
        // result stays -1.
        commonParent = firstParent || parent == commonParent ? parent : -1;
        firstParent = false;
    };
    QStringList nested;
    ListNestedDataSetFields(ds, nested);
    const auto nestedRowsMessage = [&] {
        ShowInfoBox(dm.DoLocalize(845, QStringLiteral("Vrstica vsebuje podrejene zapise. Najprej pobrišite podrejene "
                                                      "zapise.")));
        Abort();
    };

    TBookmarkList &selected = Grid->SelectedRows();
    if (selected.Count() > 0) {
        // c
        if (ConfirmDelete(dm.DoLocalize(236, QStringLiteral("Res brišete označene zapise?"))) != IDYES)
            Abort();
        // The valid bookmarks are copied out, so the loops do not depend on the grid's selection
        // while the cursor moves and rows go.
        std::vector<TBookmark> rows;
        for (int i = 0; i < selected.Count(); ++i)
            if (ds->BookmarkValid(selected.Items(i)))
                rows.push_back(selected.Items(i));
        // Every row is checked before any goes, so a refusal leaves the table as it was.
        for (const TBookmark &b : rows) {
            ds->GotoBookmark(b);
            if (AnyNestedDataSetHasRecords(ds, nested)) {
                // The check moved the cursor, so it returns to the row the user was on, or to the
                // first one, before the message aborts.
                if (!ds->Locate(PrimaryIndexFields, Variant(rememberedKey), TLocateOptions()))
                    ds->First();
                nestedRowsMessage();
            }
        }
        for (const TBookmark &b : rows) {
            // Tested again because deleting an earlier row may have made this bookmark invalid.
            if (!ds->BookmarkValid(b))
                continue;
            ds->GotoBookmark(b);
            takeParent();
            ds->Delete();
        }
    } else {
        // d
        if (AnyNestedDataSetHasRecords(ds, nested))
            nestedRowsMessage();
        if (ConfirmDelete(dm.DoLocalize(237, QStringLiteral("Res brišete ta zapis?"))) != IDYES)
            Abort();
        // Only now, after the nested check and the confirmation, is the key noted and the row
        // removed.
        takeParent();
        ds->Delete();
    }

    const auto refreshDisplay = [&] {
        // The selection holds bookmarks of rows that may be gone, so it is emptied before the
        // display is rebuilt.
        Grid->SelectedRows().Clear();
        // Type 2 reloads under the common parent and types 3 to 5 reload as a whole; for the
        // others only the record change is processed, with no reload asked for here.
        if (linearTree)
            DoRefreshDataSet(false, false, commonParent, false, false, false, -1, false, nullptr, -1);
        else if (DisplayType >= 3 && DisplayType <= 5)
            DoRefreshDataSet(false, false);
        else
            DoCurrentRecordChange(ds, false, false, true, nullptr);
        if (CSFooterControl->isVisible())
            Grid->UpdateFooterSections(false, true);
    };
    const auto interpretMessages = [&] {
        // Passes the messages in the host's request to the error handler; its text and repeat
        // results are not used. Without a request there is nothing to interpret.
        IXMLRequest *slot = RequestSlot();
        if (!slot || slot->IsNull())
            return;
        QString all;
        bool repeat = false;
        dm.kHandleError(this, QStringLiteral("§§"), *slot, false, all, repeat);
    };

    // e: wizards keep the deletion; an edit form sends it with its record.
    if (IsOnWizard) {
        // Nothing is sent from here, so the deletion stays in the table's change log.
        refreshDisplay();
        interpretMessages();
        Abort();
    }
    if (IsOnEdit) {
        const IXMLRequest request = GetRequest();
        if (!request.IsNull()) {
            // Tells the server side which tab the deletion comes from, in the sub-detail or the
            // detail id according to the frame's level.
            const TXMLBody body = request.Body();
            SetContextMaster(body, TContextMaster::Master);
            const TXMLEditContext context = body.EditContext();
            if (IsSubDetailOnEdit)
                context.Set_Source_SubDetail_ksEditTabId(Current_ksEditTabId);
            else
                context.Set_Source_Detail_ksEditTabId(Current_ksEditTabId);
        }
        // Undoes only what was deleted since the save point.
        if (!SendEditFormDeletion(deletedKeys))
            ds->SetSavePoint(savePoint);
        // Both ids go back to -1 whichever one was set, so that the next request does not still
        // name this tab.
        if (!request.IsNull()) {
            const TXMLEditContext context = request.Body().EditContext();
            context.Set_Source_Detail_ksEditTabId(-1);
            context.Set_Source_SubDetail_ksEditTabId(-1);
        }
        refreshDisplay();
        interpretMessages();
        Abort();
    }
    IXMLRequest *slot = RequestSlot();
    // With no logged change there is no delta to post, and without a request nothing to carry it.
    if (ds->ChangeCount() == 0 || !slot || slot->IsNull()) {
        refreshDisplay();
        interpretMessages();
        Abort();
    }

    // f
    {
        const TXMLBody body = slot->Body();
        const TXMLEditContext context = body.EditContext();
        // The context names the level above the frame: none for a master view, the detail for a
        // sub-detail, the master for a detail.
        SetContextMaster(body, IsMasterView      ? TContextMaster::None
                               : IsSubDetailView ? TContextMaster::Detail
                                                 : TContextMaster::Master);
        body.Set_kuaRequestTypeId(IsMasterView ? 7 : IsSubDetailView ? 132 : 8);
        body.Set_ksProgramModuleId(Current_ksProgramModuleId);
        body.Set_ReconcileLevel(0);
        // Emptied so that messages of an earlier exchange do not travel with this one.
        body.ReconcileMessages().Clear();
        // The delta holds only the table's logged changes. It is binary, so Base64 turns it into
        // text that can stand in the XML.
        body.Set_ClientData(QString::fromLatin1(Base64Encode(ds->Delta())));
        if (IsIndependentOnEditFF)
            context.Set_Source_Detail_ksEditTabId(Current_ksEditTabId);
    }
    // The overrides are kept as text before the request goes out and read back by the guard below
    // once it has returned.
    QString overrides;
    if (IsIndependentOnEdit)
        ViewSpecOverridesToText(*slot, overrides);

    // g
    bool sent = false;
    {
        // Lives in its own block so that the request is restored before the result is acted on,
        // also when an exception passes. The slot is tested again because the exchange works on it
        // directly.
        TOnExit after{[this, slot, &overrides] {
            if (slot->IsNull())
                return;
            if (IsIndependentOnEditFF)
                slot->Body().EditContext().Set_Source_Detail_ksEditTabId(-1);
            if (IsIndependentOnEdit)
                ViewSpecOverridesFromText(*slot, true, overrides);
        }};
        // A silent abort during the exchange counts as a refusal, so the branch that cancels the
        // deletion still runs.
        try {
            sent = dm.DoServerRequest(*slot, QString(), this, nullptr, false, false);
        } catch (const EAbort &) {
            sent = false;
        }
    }
    if (sent) {
        // Makes the deletion part of the table's base state; otherwise the next delta would send
        // it again.
        ds->MergeChangeLog();
    } else {
        // Drops the whole change log, which brings the deleted rows back. The cursor is then set
        // to the remembered row, or to the first if that key is not found.
        ds->CancelUpdates();
        if (!ds->Locate(PrimaryIndexFields, Variant(rememberedKey), TLocateOptions()))
            ds->First();
    }

    // h
    refreshDisplay();
    // Comes after the outcome is settled, so the parent form recalculates from what the server
    // accepted or kept.
    if (IsIndependentOnEdit)
        RunUpdateMasterCalcFields();
    if (IsLocalTableView(Current_ksViewId, false))
        dm.UpdateLocalTables(false, nullptr);
    Abort();
}
