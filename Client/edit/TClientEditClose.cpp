// How the record edit form ends: the buttons that set its result code, the close decision that turns the
// code into a save, a store operation or a cancel, what a closing form does, and the record's object and
// status shown at the top of the form.
#include "Client/edit/TClientEdit.h"

#include "Client/grid/GridMetadata.h"
#include "Client/helpers/kDataSetExport.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/ImageList.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace {

// isHidden reads the button's own flag, so a button whose parent is not on screen yet can still
// count as on; a missing button is off.
bool ButtonOn(const QPushButton *Button) { return Button && !Button->isHidden() && Button->isEnabled(); }

} // namespace

// ---- buttons ---------------------------------------------------------------------------------------------------

void TClientEdit::OkBtnClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (ksDM)
        ksDM->_ClientLog(QStringLiteral("TClientEdit.OkBtnClick(Sender: TObject);"));
    // The result is cleared first, so a failed exit test leaves the form open with no code from an
    // earlier attempt.
    ModalResult = 0;
    if (EditCreated && !ciTestExit(this, TestLabel))
        return;
    // Code 1 makes FormCloseQuery save straight away, without going through CheckAndTrySave.
    ModalResult = 1;
    CloseWithResult();
}

void TClientEdit::CancelBtnClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (ksDM)
        ksDM->_ClientLog(QStringLiteral("TClientEdit.CancelBtnClick(Sender: TObject);"));
    // Code 2 does not drop the changes at once: FormCloseQuery passes it to CheckAndTrySave, whose
    // answer decides between saving, cancelling and staying open. No exit test is made here.
    ModalResult = 2;
    CloseWithResult();
}

void TClientEdit::SaveBtnClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (ksDM)
        ksDM->_ClientLog(QStringLiteral("TClientEdit.SaveBtnClick(Sender: TObject);"));
    // SaveActionExecute also calls this method, and it checks just that the button is not hidden;
    // a disabled button is refused here.
    if (!ButtonOn(ToolbarButton(QStringLiteral("SaveBtn"))) || (EditCreated && !ciTestExit(this, TestLabel)))
        return;
    // The form stays open and ModalResult is not touched.
    SaveData(-1, true, true, -1, false, true);
}

namespace {

// The store buttons share the steps of OK and differ only in the code, which FormCloseQuery later
// turns into the store argument of SaveData.
void StoreButton(TClientEdit &Form, int Result)
{
    Form.ModalResult = 0;
    if (Form.EditCreated && !Form.ciTestExit(&Form, Form.TestLabel))
        return;
    Form.ModalResult = Result;
    Form.CloseWithResult();
}

} // namespace

void TClientEdit::SaveToStoreBtnClick(QObject *) { StoreButton(*this, 5); }
void TClientEdit::SendToStoreBtnClick(QObject *) { StoreButton(*this, 8); }
void TClientEdit::RejectFromStoreBtnClick(QObject *) { StoreButton(*this, 9); }

void TClientEdit::SaveActionExecute()
{
    // Save goes before send. A save button that is shown but disabled still takes the action, and
    // SaveBtnClick then does nothing; the send button is not tried instead.
    const QPushButton *save = ToolbarButton(QStringLiteral("SaveBtn"));
    const QPushButton *send = ToolbarButton(QStringLiteral("SendToStoreBtn"));
    if (save && !save->isHidden())
        SaveBtnClick(ToolbarButton(QStringLiteral("SaveBtn")));
    else if (send && !send->isHidden())
        SendToStoreBtnClick(ToolbarButton(QStringLiteral("SendToStoreBtn")));
}

// Deletes the record and closes the form with result 1. The close decision is taken here, so
// FormCloseQuery is not called from this method.
void TClientEdit::DeleteBtnClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    ModalResult = 0;
    if (EditCreated && !ciTestExit(this, TestLabel))
        return;
    TClientDataSet *ds = ClientDataSet.get();
    if (ds && ds->Active()) {
        if (ds->State() == dsInsert || (!Request.IsNull() && Request.Body().MasterViewIsInsert())) {
            // A record the server never had is only dropped.
            CancelData();
            if (!Request.IsNull())
                Request.Body().Set_MasterViewIsInsert(false);
        } else {
            // The open edit is cancelled and logged changes are undone before the delete, so that
            // SaveData sends the deletion without earlier edits of the record.
            if (ds->State() == dsEdit)
                ds->Cancel();
            if (ds->ChangeCount() > 0)
                ds->CancelUpdates();
            ds->Delete();
            // If the deletion cannot be saved the form stays open, with ModalResult still 0.
            if (!SaveData(-1, false, false, -1, false, false))
                return;
        }
    }
    ModalResult = 1;
    // Nothing is left to save or to ask about.
    closeDecided = true;
    if (OnModalClose) {
        FormClose();
        OnModalClose();
    } else {
        close();
    }
    closeDecided = false;
}

void TClientEdit::ExportBtnClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (EditCreated && !ciTestExit(this, TestLabel))
        return;
    ExportDataSetToFile(ClientDataSet.get(), nullptr, windowTitle(), true);
}

void TClientEdit::CopyBtnClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (EditCreated && !ciTestExit(this, TestLabel))
        return;
    // The request supplies the view id that the XML is built for, so without it nothing is copied.
    if (!ksDM || Request.IsNull())
        return;
    const QString xml = ksDM->GetRecordAsXML(ClientDataSet.get(), Request.Body().Master_ksViewId());
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(xml);
}

// ---- closing ------------------------------------------------------------------------------------------------------

void TClientEdit::CloseWithResult()
{
    // With a callback set, the window is not closed here: the decision, FormClose and the callback
    // run in that order, and a refusal stops before the last two.
    if (OnModalClose) {
        if (!FormCloseQuery())
            return;
        FormClose();
        OnModalClose();
        return;
    }
    close();
}

// Turns ModalResult into an action in three steps: a missing code becomes cancel, CheckAndTrySave
// may replace the code, and the switch saves or cancels. True means the form may close.
bool TClientEdit::FormCloseQuery()
{
    bool canClose = false;
    // Runs on every way out, also after an exception, so a refused close does not leave a result
    // code behind.
    const auto keep = ScopeGuard([&] {
        if (!canClose)
            ModalResult = 0;
    });
    try {
        // 1.
        if (ModalResult == 0)
            ModalResult = 2;
        // 2.
        const int code = ModalResult;
        // Codes 1, 5, 6, 8 and 9 are already decided and skip the check. Closing without a button
        // goes from 0 to 2, and if CheckAndTrySave answers 1, the record is saved below.
        if (code != 1 && code != 5 && code != 6 && code != 8 && code != 9)
            ModalResult = CheckAndTrySave(false, code == 2, false, false, false);
        // 3.
        switch (ModalResult) {
        case 1:
            canClose = SaveData(-1, false, false, -1, false, false);
            break;
        case 2:
            canClose = CancelData();
            // Cancelling after an earlier save can still report 1, so the caller learns that the
            // record was changed.
            if (canClose && DataWasSaved && mrOkResultWhenSaved)
                ModalResult = 1;
            break;
        case 5:
        case 8:
        case 9:
            // The store operation is passed as a number: code 5 gives 1, 8 gives 2 and 9 gives 3.
            canClose = SaveData(-1, false, false, ModalResult == 5 ? 1 : ModalResult == 8 ? 2 : 3, false, false);
            break;
        // Drops the changes as a cancel does, but without the check before it, and reports 1
        // whether or not anything was saved.
        case 6:
            canClose = CancelData();
            if (canClose)
                ModalResult = 1;
            break;
        // Any other answer from CheckAndTrySave keeps the form open.
        default:
            canClose = false;
        }
    } catch (const Exception &e) {
        canClose = false;
        // An exception keeps the form open. One with no text or with "§ABORT" stops the close
        // without a message box.
        if (!e.Message().isEmpty() && e.Message() != QStringLiteral("§ABORT"))
            ShowErrorBox(e.Message());
    }
    return canClose;
}

// Does the work left once closing is decided: a refresh save if the view asks for one, then
// closing one further window named in the data module.
void TClientEdit::FormClose()
{
    TksDM *dm = ksDM;
    if (!dm)
        return;
    dm->_ClientLog(QStringLiteral("TClientEdit.FormClose(Sender: TObject; var Action: TCloseAction);"));
    const int viewId = Request.IsNull() ? -1 : Request.Body().Master_ksViewId();
    // The order matters: the column must exist and the cursor must stand on this view before the
    // value is read. View mode and disabled forms skip the save.
    if (dm->ksViewCDS && dm->ksViewCDS->FindField(QStringLiteral("RefreshGridOnCloseEdit")) &&
        dm->LocateView(viewId, false) && MetaText(dm->ksViewCDS.get(), "RefreshGridOnCloseEdit") == QLatin1String("1") &&
        !ShowInViewMode && !EditIsDisabled) {
        // The flag holds just for this one SaveData call, and the guard clears it even if the save
        // throws. The result is not looked at, since closing is already decided.
        IsRefreshGridOnCloseEdit = true;
        const auto done = ScopeGuard([this] { IsRefreshGridOnCloseEdit = false; });
        SaveData(-1, false, true, -1, false, false);
    }
    // Only the program's own windows are closed by their caption, never another program's.
    if (!dm->CloseWindowTitle.isEmpty()) {
        // The title is taken and cleared before any window closes, so a form whose own FormClose
        // runs meanwhile does not act on it again.
        const QString title = dm->CloseWindowTitle;
        dm->CloseWindowTitle.clear();
        // The title may be any part of a caption, and the loop ends after the first visible match.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != this && w->isVisible() && w->windowTitle().contains(title)) {
                w->close();
                break;
            }
    }
}

// ---- object and status ------------------------------------------------------------------------------------------

void TClientEdit::UpdateObjectStatus(bool UseInitialStatus)
{
    TksDM *dm = ksDM;
    TClientDataSet *ds = ClientDataSet.get();
    if (!dm || !ds || !ds->Active())
        return;
    // 1.
    int object = !ObjectField.isEmpty() ? dm->GetRealObjectId(ds, ObjectField) : DefaultObjectId;
    // A record that does not carry its object field is of the view's default object.
    if (object == -1 && !ds->FindField(ObjectField))
        object = DefaultObjectId;
    // The object is settled before the status, because the status lookups below use FObjectId.
    if (object != FObjectId)
        SetObjectId(object);
    // 2.
    int status = -1;
    if (!ObjectStatusField.isEmpty() && FObjectId != -1) {
        if (!UseInitialStatus)
            status = dm->GetRealObjectStatusId(ds, FObjectId, ObjectStatusField, ObjectStatusFieldIsProgCode);
        // The initial status is used when asked for, and also when the record gives none.
        if (status == -1 || UseInitialStatus)
            status = dm->GetInitialObjectStatusId(FObjectId);
        // A status of another object is replaced: if the record's status belongs to object 3 while
        // FObjectId is 4, the initial status of object 4 is taken.
        if (status != -1 &&
            kLocate(dm->ksObjectStatusCDS.get(), QStringLiteral("ksObjectStatusId"), std::vector<Variant>{Variant(status)}) &&
            StrToIntDef(MetaText(dm->ksObjectStatusCDS.get(), "ksObjectId"), -1) != FObjectId)
            status = dm->GetInitialObjectStatusId(FObjectId);
    }
    if (status != FObjectStatusId)
        SetObjectStatusId(status);
    // 3.
    BuildActivityMenu();
    ArrangeTopPanel();
}

// Keeps the id in the form and writes it to the record only if the object field is physical and
// holds another value, so an unchanged record is not put into edit.
void TClientEdit::SetObjectId(int Value)
{
    FObjectId = Value;
    TClientDataSet *ds = ClientDataSet.get();
    TField *field = ds && ds->Active() && PhysicalObjectField ? ds->FindField(ObjectField) : nullptr;
    if (!field || StrToIntDef(field->AsString(), -1) == Value)
        return;
    if (ds->State() != dsEdit && ds->State() != dsInsert)
        ds->Edit();
    // Writing the field can bring DSDataChange back in; the flag keeps it from starting
    // UpdateObjectStatus again.
    FUpdatingObject = true;
    const auto done = ScopeGuard([this] { FUpdatingObject = false; });
    field->SetAsInteger(Value);
}

void TClientEdit::SetObjectStatusId(int Value)
{
    FObjectStatusId = Value;
    TClientDataSet *ds = ClientDataSet.get();
    TField *field = ds && ds->Active() && !ObjectStatusField.isEmpty() ? ds->FindField(ObjectStatusField) : nullptr;
    // The field may hold a program code instead of an id, so the comparison goes through the
    // lookup and not the raw text.
    if (field && ksDM &&
        ksDM->GetRealObjectStatusId(ds, FObjectId, ObjectStatusField, ObjectStatusFieldIsProgCode) != Value) {
        if (ds->State() != dsEdit && ds->State() != dsInsert)
            ds->Edit();
        FUpdatingObjectStatus = true;
        const auto done = ScopeGuard([this] { FUpdatingObjectStatus = false; });
        field->SetAsString(ksDM->ConvertToStatusFieldCode(QString::number(Value), ObjectStatusFieldIsProgCode));
    }
    // The picture follows the new status even when the record has no status field.
    UpdateStatusImage(Value);
}

void TClientEdit::UpdateStatusImage(int Value)
{
    if (FStatusImageLocked || !StatusImage)
        return;
    StatusImage->clear();
    StatusLabel->clear();
    TksDM *dm = ksDM;
    // Stays false for -1 or an unknown status, and then the whole status panel is hidden.
    bool shown = false;
    if (dm && Value != -1 &&
        kLocate(dm->ksObjectStatusCDS.get(), QStringLiteral("ksObjectStatusId"), std::vector<Variant>{Variant(Value)})) {
        TClientDataSet *statuses = dm->ksObjectStatusCDS.get();
        const int image = StrToIntDef(MetaText(statuses, "ksImageIndexId"), -1);
        if (image != -1) {
            // The PNG in Image32 is tried first and shown at its own size; if it is missing or
            // does not load, the picture from the image list is used and stretched to the label.
            QPixmap picture;
            TClientDataSet *images = dm->ksImageIndexCDS.get();
            if (images && images->FindField(QStringLiteral("Image32")) &&
                kLocate(images, QStringLiteral("ksImageIndexId"), std::vector<Variant>{Variant(image)})) {
                const QByteArray png = images->FieldByName(QStringLiteral("Image32"))->AsBytes();
                if (!png.isEmpty())
                    picture.loadFromData(png, "PNG");
            }
            if (!picture.isNull()) {
                StatusImage->setScaledContents(false);
            } else {
                // An index outside the list leaves the picture empty, while the status text is
                // still shown.
                const int index = dm->GetImageIndex(image);
                if (index >= 0 && index < dm->Images.size())
                    picture = dm->Images.at(index);
                StatusImage->setScaledContents(true);
            }
            StatusImage->setPixmap(picture);
        }
        const QString description = MetaText(statuses, "Description");
        StatusLabel->setText(description.isEmpty() ? MetaText(statuses, "Caption") : description);
        shown = true;
    }
    StatusImage->setVisible(shown);
    StatusLabel->setVisible(shown);
    if (StatusBevel)
        StatusBevel->setVisible(shown);
    StatusPanel->setVisible(shown);
}

void TClientEdit::DSDataChange(TField *Field)
{
    if (SettingStatus)
        return;
    if (Field && EditCreated) {
        // A new object restarts the status from its initial one, while a changed status is read
        // back from the record. Changes the form writes itself are skipped by the two flags.
        if (!ObjectField.isEmpty() && Field->FieldName().compare(ObjectField, Qt::CaseInsensitive) == 0 && !FUpdatingObject)
            UpdateObjectStatus(true);
        else if (!ObjectStatusField.isEmpty() &&
                 Field->FieldName().compare(ObjectStatusField, Qt::CaseInsensitive) == 0 && !FUpdatingObjectStatus)
            UpdateObjectStatus(false);
    }
    // While the set-value rules write, the changed state is worked out once after the last of them.
    if (DeferUpdateChanged)
        UpdateChangedPending = true;
    else
        UpdateChanged();
}
