// The edit form's toolbar: which of its buttons the user gets (the edit-button tokens of the view or its
// object, the store context, the user's level, the view's reports), the keyboard actions that follow them,
// the OK picture and captions; the top panel, the smallest window and the navigation hints.
#include "Client/edit/TClientEdit.h"
#include "Client/edit/TEditRecord.h"

#include "Client/controls/kSQLLookup.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/helpers/kSmallHelpers.h"
#include "Client/helpers/kWizardLaunchers.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/xml/XMLDocument.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace {

// A missing data set and a missing column both read as an empty text, so callers compare the
// result without checks of their own. The value comes from the record the data set stands on, so
// any locate has to come first.
QString ToolbarColumn(TDataSet *DataSet, const char *Name)
{
    const TField *f = DataSet ? DataSet->FindField(QString::fromLatin1(Name)) : nullptr;
    return f ? f->AsString() : QString();
}

// The view's reports as the print, preview, e-mail and document buttons count them.
struct TViewReports
{
    // One matching report is enough to set a flag and nothing clears it again, so the three may
    // come from three different reports of the view.
    bool Printable = false, ByEmail = false, GenDoc = false;
};

// Walks the whole report table, as one view may have several reports. A missing or closed table
// gives three false flags, which hides the buttons that depend on them.
TViewReports CountViewReports(TksDM &dm, int ViewId)
{
    TViewReports r;
    TClientDataSet *reports = dm.ksReportCDS.get();
    if (!reports || !reports->Active())
        return r;
    // The table belongs to the data module and not to this form, so the walk notes its record
    // first and returns to it at the end.
    const int keep = reports->RecNo();
    for (reports->First(); !reports->Eof(); reports->Next()) {
        // A blank or non-numeric view id turns into -1 and so matches no view with a real id.
        if (StrToIntDef(ToolbarColumn(reports, "ksViewId"), -1) != ViewId)
            continue;
        const QString direct = ToolbarColumn(reports, "DirectPrintUnavailable");
        // Only "1" and "4" rule printing out; an empty text, and so also a missing column, leaves
        // the report printable.
        if (direct != QLatin1String("1") && direct != QLatin1String("4"))
            r.Printable = true;
        const QString mail = ToolbarColumn(reports, "SendByEmail");
        if (mail == QLatin1String("1") || mail == QLatin1String("2"))
            r.ByEmail = true;
        if (ToolbarColumn(reports, "GenerateDocument") == QLatin1String("1"))
            r.GenDoc = true;
    }
    // A number below 1, as in an empty table, or above the record count names no record to go back
    // to.
    if (keep > 0 && keep <= reports->RecordCount())
        reports->SetRecNo(keep);
    return r;
}

// isHidden looks at the button's own state, so a button set visible counts even while the form
// around it is not on the screen yet; isVisible would say no until then.
bool Shown(const QPushButton *Button) { return Button && !Button->isHidden(); }

} // namespace

// Expects the view table to stand on the form's view already. The object's list, if it has one,
// replaces the view's list as a whole: "OK;CANCEL;COPY" on the view and "OK;CANCEL" on the object
// give no COPY. Both are returned in upper case, the way the tokens are asked for.
QString TClientEdit::EditButtonsList() const
{
    TksDM *dm = ksDM;
    if (!dm || !dm->ksViewCDS)
        return QString();
    // A view table without the column keeps the form's three plain buttons.
    if (!dm->ksViewCDS->FindField(QStringLiteral("EditButtons")))
        return QStringLiteral("OK;CANCEL;SAVE");
    QString list = ToolbarColumn(dm->ksViewCDS.get(), "EditButtons").toUpper();
    // An object id of -1 means no object, and the view's list stands. The locate leaves the object
    // table on the object found.
    if (FObjectId != -1 && dm->ksObjectCDS && dm->ksObjectCDS->Active() &&
        dm->ksObjectCDS->FindField(QStringLiteral("EditButtons")) &&
        kLocate(dm->ksObjectCDS.get(), QStringLiteral("ksObjectId"), std::vector<Variant>{Variant(FObjectId)})) {
        const QString own = ToolbarColumn(dm->ksObjectCDS.get(), "EditButtons").toUpper();
        if (!own.isEmpty())
            list = own;
    }
    return list;
}

// Asks the property that ArrangeToolbar fills, not the tables, so before that call no token is
// found.
bool TClientEdit::HasEditButton(const QString &Token) const
{
    return ItemPosInList(Token, property("EditButtons").toString(), QStringLiteral(";"), false) > 0;
}

void TClientEdit::ArrangeToolbar()
{
    TksDM &dm = *ksDM;
    const int viewId = Request.Body().Master_ksViewId();
    // A view that can't be located leaves the buttons, captions and actions exactly as they were.
    if (!dm.LocateView(viewId, false))
        return;
    // Has to come before the first HasEditButton below, which reads its tokens from this property.
    setProperty("EditButtons", EditButtonsList());
    const bool nested = IsFromEdit;
    // 1, 2.
    ObstajaSEND = !nested && HasEditButton(QStringLiteral("SEND"));
    ObstajaCLOSE = !nested && HasEditButton(QStringLiteral("CLOSE"));
    // Three things must agree: the session's switch, a view table that has the column, and a "1"
    // in it for this view.
    FourEyesPrinciple = dm.FourEyesPrinciple && dm.ksViewCDS->FindField(QStringLiteral("SupportsFourEyesPrinciple")) &&
                        ToolbarColumn(dm.ksViewCDS.get(), "SupportsFourEyesPrinciple") == QLatin1String("1");
    const TViewReports reports = CountViewReports(dm, viewId);
    dm.LocateView(viewId, false);
    // 3: the store context and the module's button type.
    const IXMLEditContext context = Request.Body().EditContext();
    // The defaults matter: without a store context the type stays -1, the value inStore tests for,
    // and the confirmation type becomes 0, which is not the 1 that OK and Reject need.
    Context_StoreType = context.ChildValueAsInteger("Source_StoreType", -1);
    Context_Store_ksObjectActivityId = context.ChildValueAsInteger("Source_Store_ksObjectActivityId", -1);
    Context_Store_ConfirmationType = context.ChildValueAsInteger("Source_Store_ConfirmationType", 0);
    const bool inStore = Context_StoreType != -1;
    // Type 1 restricts nobody, as the tests below look only for 2 to 5; it stays when the module
    // or its column can't be found.
    EditButtonsType = 1;
    if (TClientDataSet *modules = dm.ksProgramModuleCDS.get();
        modules && modules->Active() && modules->FindField(QStringLiteral("EditButtonsType")) &&
        kLocate(modules, QStringLiteral("ksProgramModuleId"), std::vector<Variant>{Variant(Current_ksProgramModuleId)}))
        EditButtonsType = StrToIntDef(ToolbarColumn(modules, "EditButtonsType"), 1);
    // This follows from how the form was opened, while RestrictButtons below follows from the
    // user's level; the pick button needs both to be false.
    const bool restricted = inStore || nested || LikeWizard;
    // 4: what the user's level takes away.
    const bool admin = dm.UserIsAdmin == QLatin1String("1") || dm.UserIsAdmin == QLatin1String("2");
    // Types 2 and 3 take away buttons and lookup editing, 4 and 5 only the buttons; the even ones
    // apply to ordinary users, the odd ones to administrators. With type 4 an ordinary user gets
    // RestrictButtons true and RestrictLkpEdits false, and an administrator gets both false.
    RestrictButtons = admin ? (EditButtonsType == 3 || EditButtonsType == 5) : (EditButtonsType == 2 || EditButtonsType == 4);
    RestrictLkpEdits = admin ? EditButtonsType == 3 : EditButtonsType == 2;

    // 5: each button.
    auto has = [this](const char *Token) { return HasEditButton(QString::fromLatin1(Token)); };
    auto show = [this](const char *Name, bool On) {
        if (QPushButton *b = ToolbarButton(QString::fromLatin1(Name)))
            b->setVisible(On);
    };
    // SEND counts as OK because the same button is relabelled for it further down. The conditions
    // that follow can only take the button away, so their order is free.
    bool ok = has("OK") || has("SEND");
    if (FourEyesPrinciple && !nested && !inStore)
        ok = false;
    // Within a store OK needs confirmation type 1. With store type 2 and type 1, OK can stay and
    // stand next to Reject; with type 0 both are gone.
    if (inStore && Context_Store_ConfirmationType != 1)
        ok = false;
    if (ObstajaSEND && Context_StoreType == 3)
        ok = false;
    show("OkBtn", ok);
    show("CancelBtn", has("CANCEL") || has("CLOSE"));
    show("SaveBtn", !IsFromEdit && !LikeWizard && !EditIsDisabled && has("SAVE"));
    show("SaveToStoreBtn", !restricted && !EditIsDisabled && has("SAVETOSTORE"));
    // Under the four eyes principle this button needs no token of its own, since it stands in for
    // the OK button taken away above.
    show("SendToStoreBtn", !restricted && !EditIsDisabled && (has("SENDTOSTORE") || FourEyesPrinciple) &&
                                   !(FourEyesPrinciple && inStore));
    const bool reject = !nested && !LikeWizard && (Context_StoreType == 2 || Context_StoreType == 4) &&
                        Context_Store_ConfirmationType == 1;
    show("RejectFromStoreBtn", reject);
    // No token is asked here: the session variable alone decides.
    show("SendLinkBtn", dm.VariableText(QStringLiteral("dvLinksAvailable")) == QLatin1String("1"));
    PickBtn->setVisible(!restricted && !RestrictButtons && has("PICK"));
    show("CopyBtn", !inStore && !LikeWizard && !RestrictButtons && has("COPY"));
    show("PrintBtn", has("PRINT") && reports.Printable);
    show("PreviewBtn", has("PREVIEW") && reports.Printable);
    // The report menus of e-mail and documents count the view's reports until they are filled for real.
    show("EmailDocBtn", reports.ByEmail);
    // NOGENDOC works the other way round from the other tokens: its presence removes the button.
    show("GenDocBtn", !nested && reports.GenDoc && !has("NOGENDOC"));
    show("ExportBtn", false);
    // Up and Down move through the grid the form was opened from, so without an open grid there is
    // nothing to move in.
    const bool navigable = !inStore && !LikeWizard && OpeningGrid() != nullptr;
    show("UpBtn", navigable && has("UP"));
    show("DownBtn", navigable && has("DOWN"));
    // A nested form is judged by EditIsDisabled, any other by TableIsReadOnly. So a read-only
    // table alone does not take Insert from a nested form.
    const bool noRecords = LikeWizard || InsertNotAllowed || ShowInViewMode || inStore || (nested && EditIsDisabled) ||
                           (!nested && TableIsReadOnly);
    show("InsertBtn", !noRecords && has("INSERT"));
    show("DuplicateBtn", !noRecords && !RestrictButtons && has("DUPLICATE"));
    show("DeleteBtn", !noRecords && has("DELETE"));

    // 6: the OK picture.
    if (Shown(ToolbarButton(QStringLiteral("RejectFromStoreBtn")))) {
        const int index = dm.GetImageIndex(42);
        // An index outside the picture list leaves the button's present icon alone.
        if (index >= 0 && index < dm.Images.size())
            OkBtn->setIcon(QIcon(dm.Images.at(index)));
    } else {
        // The edit controls' pictures (lookup, calendar, pencil) are no toolbar pictures: OK shows its caption.
        OkBtn->setIcon(QIcon());
    }
    // 7, 8: the list style with captions, OK as "send" and Cancel as "close".
    const bool listStyle = ObstajaSEND || ObstajaCLOSE;
    setProperty("ToolbarListStyle", listStyle);
    // A button without its picture shows its caption too, so that it is never blank.
    for (QPushButton *b : ButtonsPanel->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly))
        if (const QString caption = b->property("Caption").toString();
            !caption.isEmpty() && b->text().isEmpty() && (listStyle || b->icon().isNull()))
            b->setText(caption);
    if (ObstajaSEND) {
        // Stands after the caption loop and sets the text without a condition, so the send word
        // replaces the ordinary caption of OK.
        const QString send = dm.DoLocalize(764, QStringLiteral("Pošlji")).toUpper();
        OkBtn->setText(send);
        OkBtn->setToolTip(send + QStringLiteral(" (CTRL+Y)"));
    }
    if (ObstajaCLOSE) {
        const QString close = dm.DoLocalize(126, QStringLiteral("Prekliči")).toUpper();
        CancelBtn->setText(close);
        CancelBtn->setToolTip(close + QStringLiteral(" (CTRL+Q)"));
    }
    // Last, because the actions copy the visibility that the buttons were given above.
    UpdateActionStates();
}

// The actions take the buttons' state at the moment of the call. After any later change to a
// button's visibility or enabled state this has to run again, or a shortcut would keep working for
// a button that is gone.
void TClientEdit::UpdateActionStates()
{
    auto on = [this](const char *Name) {
        const QPushButton *b = ToolbarButton(QString::fromLatin1(Name));
        return b && !b->isHidden() && b->isEnabled();
    };
    // Insert has two actions, hence its two rows. An action that EditAction doesn't find is passed
    // over.
    const std::pair<const char *, const char *> follows[] = {
            {"OkBtnAction", "OkBtn"},         {"CancelAction", "CancelBtn"},      {"InsertAction", "InsertBtn"},
            {"InsertAction2", "InsertBtn"},   {"DuplicateAction", "DuplicateBtn"}, {"UpAction", "UpBtn"},
            {"DownAction", "DownBtn"},        {"PrintAction", "PrintBtn"},        {"PreviewAction", "PreviewBtn"},
    };
    for (const auto &[action, button] : follows)
        if (QAction *a = EditAction(QString::fromLatin1(action)))
            a->setEnabled(on(button));
    // Ctrl+S saves or, without a Save button, sends to the store.
    if (QAction *save = EditAction(QStringLiteral("SaveAction")))
        save->setEnabled((Shown(ToolbarButton(QStringLiteral("SaveBtn"))) ||
                          Shown(ToolbarButton(QStringLiteral("SendToStoreBtn")))) &&
                         (on("SaveBtn") || on("SendToStoreBtn")));
}

// An unknown name gives null, which callers have to test for.
QAction *TClientEdit::EditAction(const QString &Name) const
{
    for (const auto &[name, action] : EditActions)
        if (name == Name)
            return action;
    return nullptr;
}

TGridFrame *TClientEdit::OpenerGrid() const
{
    // A grid opens its rows with itself as the sender; a lookup's or link's form names a grid as its component.
    if (auto *frame = qobject_cast<TGridFrame *>(SenderComponent.data()))
        return frame;
    return qobject_cast<TGridFrame *>(SenderForm.data());
}

// Stricter than OpenerGrid: the grid's data set must also be open, so callers may ask for its
// record number and count at once.
TGridFrame *TClientEdit::OpeningGrid() const
{
    TGridFrame *frame = OpenerGrid();
    return frame && frame->ClientDataSet && frame->ClientDataSet->Active() ? frame : nullptr;
}

void TClientEdit::UpdateNavigationHints()
{
    TksDM &dm = *ksDM;
    QString position;
    // On record 3 of 25 the hint starts with "[3/25] - ". A form inserting a new record gets no
    // position, as the grid's current record is not the one being edited.
    if (const TGridFrame *frame = OpeningGrid(); frame && !Request.Body().MasterViewIsInsert())
        position = QStringLiteral("[%1/%2] - ").arg(frame->ClientDataSet->RecNo()).arg(frame->ClientDataSet->RecordCount());
    if (QPushButton *up = ToolbarButton(QStringLiteral("UpBtn")))
        up->setToolTip(position + dm.DoLocalize(113, QStringLiteral("Prejšnji zapis")) + QStringLiteral(" (CTRL+L)"));
    if (QPushButton *down = ToolbarButton(QStringLiteral("DownBtn")))
        down->setToolTip(position + dm.DoLocalize(114, QStringLiteral("Naslednji zapis")) + QStringLiteral(" (CTRL+R)"));
}

void TClientEdit::ArrangeTopPanel()
{
    // The former state is put back at the end instead of a plain true, so a caller that had
    // already stopped repainting keeps it stopped.
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    // The label's right edge plus the bevel: a label at 8 that is 120 wide, with a bevel of 10,
    // gives 138.
    StatusPanel->setMinimumWidth(StatusLabel->x() + StatusLabel->width() + StatusBevel->width());
    if (!HeaderPanel->isHidden())
        ArrangeControlsInRows(HeaderPanel);
    // The window keeps its toolbar up to the preview button and 150 pixels of height.
    int left = 0;
    for (const auto &[name, image] : ToolbarButtons()) {
        Q_UNUSED(image);
        const QPushButton *b = ToolbarButton(QString::fromLatin1(name));
        if (!b || b == PickBtn)
            continue;
        // The sum depends on the order of ToolbarButtons: whatever comes after the preview button
        // is not counted, and the preview's own width is added below.
        if (b->objectName() == QLatin1String("PreviewBtn"))
            break;
        if (!b->isHidden())
            left += b->sizeHint().width() + ButtonsPanel->layout()->spacing();
    }
    const QPushButton *preview = ToolbarButton(QStringLiteral("PreviewBtn"));
    const int margins = TopPanel->layout() ? TopPanel->layout()->contentsMargins().left() : 0;
    // Twice the preview's width is added even when that button is hidden. Margins of 6, buttons of
    // 300 and a preview of 40 give a minimum width of 386.
    setMinimumSize(margins + left + 2 * (preview ? preview->sizeHint().width() : 0), 150);
    setUpdatesEnabled(updates);
}


// ---- the lookup edits' pop-up ----------------------------------------------------------------------------------

namespace {

// Climbs from the component to its parents, because the pop-up may have been opened on an inner
// part of the lookup.
TkSQLLookup *PopupLookup(QObject *Component)
{
    for (QObject *o = Component; o; o = o->parent())
        if (auto *lookup = dynamic_cast<TkSQLLookup *>(o))
            return lookup;
    return nullptr;
}

} // namespace

// Runs each time the menu is about to show, so PopupComponent must already name the control
// clicked. The caption is fetched anew as well, which replaces the fixed one given when the menu
// was made.
void TClientEdit::LookupPopupMenuPopup()
{
    QAction *clear = LookupPopupMenu ? LookupPopupMenu->findChild<QAction *>(QStringLiteral("IzpraznimVsebinoPup")) : nullptr;
    if (!clear)
        return;
    const TkSQLLookup *lookup = PopupLookup(PopupComponent.data());
    clear->setEnabled(lookup && !lookup->ReadOnly());
    clear->setText(ksDM ? ksDM->DoLocalize(1143, QStringLiteral("Izprazni vsebino")) : QStringLiteral("Izprazni vsebino"));
}

void TClientEdit::MakeLookupPopupMenu()
{
    LookupPopupMenu = new QMenu(this);
    LookupPopupMenu->setObjectName(QStringLiteral("LookupPopupMenu"));
    auto *clear = new QAction(QStringLiteral("Izprazni vsebino"), LookupPopupMenu);
    // LookupPopupMenuPopup finds the item by this name, so the two must change together.
    clear->setObjectName(QStringLiteral("IzpraznimVsebinoPup"));
    LookupPopupMenu->addAction(clear);
    connect(LookupPopupMenu, &QMenu::aboutToShow, this, [this] { LookupPopupMenuPopup(); });
    // Clearing a lookup: its field emptied in the edited record, the focus on to the next field.
    connect(clear, &QAction::triggered, this, [this] {
        TkSQLLookup *lookup = PopupLookup(PopupComponent.data());
        TField *field = lookup ? lookup->Field() : nullptr;
        // Leaves before the record is put into editing when there is nothing to clear: no lookup,
        // a read-only one, no field, or a field already null.
        if (!lookup || lookup->ReadOnly() || !field || field->IsNull())
            return;
        // The focus goes to the lookup first, so that focusNextChild at the end moves on from
        // there and not from wherever the focus was.
        SafeSetFocus(lookup);
        // A field can be changed only while its data set is in an editing state, so this comes
        // before Clear.
        EnsureRecordEditing(field->DataSet());
        field->Clear();
        lookup->DoRefresh();
        focusNextChild();
    });
}
