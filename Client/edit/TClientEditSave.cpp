// The edited record's changed state, the checks of its fields, the save through the server (or into the
// parent's data for a row of a grid on another edit form), the cancel and the question that guards every
// command that leaves a changed record.
#include "Client/edit/TClientEdit.h"

#include "Client/controls/kDBComboBox.h"
#include "Client/controls/kDateTimeDE.h"
#include "Client/controls/kMaskEdit.h"
#include "Client/controls/kSQLLookup.h"
#include "Client/grid/TGridFrame.h"
#include "Client/grid/GridMetadata.h"
#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/kRecordKeys.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/DialogService.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <cmath>

namespace {

// Reads the messages from the request itself, where the server's reply leaves them, and matches
// the code exactly, case included. SaveOpenedRecord clears the list before it sends, so a code
// found here belongs to the latest attempt.
bool HasReconcileMessageCode(const IXMLRequest &Request, const QString &Code)
{
    const IXMLReconcileMessagesList messages = Request.Body().ReconcileMessages();
    for (int i = 0; i < messages.Count(); ++i)
        if (messages[i].ChildValue("MsgCode") == Code)
            return true;
    return false;
}

// Whether the field's current value differs from the value it had before the record's first change.
bool FieldDiffers(const TField *Field)
{
    try {
        // A document's bytes are compared as bytes: they have no text of their own.
        if (Field->DataType() == ftBlob || Field->DataType() == ftGraphic) {
            const Variant old = Field->OldValue();
            // A null or empty old value counts as zero bytes. A record that never had a document
            // and now holds an empty one is therefore unchanged, while a single byte makes it
            // differ.
            return Field->AsBytes() != (VarIsNull(old) || VarIsEmpty(old) ? QByteArray() : old.ToBytes());
        }
        // The texts are compared, not the fact of typing: a value changed from "A" to "B" and back
        // to "A" is no change.
        return Field->AsString() != VarToStr(Field->OldValue());
    } catch (const std::exception &) {
        // A field that cannot give its value does not count as a change.
        return false;
    }
}

QString Sha1Hex(const QByteArray &Bytes) { return Sha1HexOfByteArray(VarArrayFromBytes(Bytes)); }

// Whether the parent's data differs from the copy taken at load, by its digest. The lines reach the parent
// only through posts of its row, each logged (a post of unchanged lines writes nothing), so a parent whose
// change count moved has another packet without writing or hashing it.
bool ParentDataChanged(const QString &CopySha1, int CopyChangeCount, const TClientDataSet &Parent)
{
    return Parent.ChangeCount() != CopyChangeCount || Sha1Hex(Parent.Data()) != CopySha1;
}

} // namespace

// Works out IsChanged anew from the data set and the request, then sets the toolbar from it.
// CheckAndTrySave depends on it to decide whether there is anything to save or ask about, so
// anything that saves, drops or reloads the record has to call it afterwards.
void TClientEdit::UpdateChanged()
{
    TClientDataSet *ds = ClientDataSet.get();
    const bool open = ds && ds->Active();
    if (ksDM && ksDM->OffLine) {
        // Offline the open edit alone counts: neither the change log nor the field values are
        // looked at.
        IsChanged = open && (ds->State() == dsEdit || ds->State() == dsInsert);
    } else {
        // Any one of the three is enough: a posted change in the log, a record that is still new,
        // or changed content outside the data set. A closed data set is never changed, even with
        // ChromiumDataChanged set.
        IsChanged = open && (ds->ChangeCount() > 0 || (!Request.IsNull() && Request.Body().MasterViewIsInsert()) ||
                             ChromiumDataChanged);
        // Edits not yet posted are missing from the change log, so the fields are compared one by
        // one until the first difference. With a name typed over but not posted, ChangeCount() is
        // still 0 and only this loop finds the change.
        if (open && !IsChanged && (ds->State() == dsEdit || ds->State() == dsInsert))
            for (int i = 0; i < ds->FieldCount() && !IsChanged; ++i) {
                const TField *f = ds->Fields(i);
                if (f->DataType() == ftDataSet || f->Calculated())
                    continue;
                // Nested tables and calculated fields were passed over above: the first are no
                // single value, the second only follow from other fields.
                IsChanged = FieldDiffers(f);
            }
    }
    // A toolbar need not have every button; a name that ToolbarButton does not find is passed
    // over.
    auto enable = [this](const char *Name, bool On) {
        if (QPushButton *b = ToolbarButton(QString::fromLatin1(Name)))
            b->setEnabled(On);
    };
    enable("SaveBtn", IsChanged);
    enable("SaveToStoreBtn", IsChanged);
    enable("SendToStoreBtn", IsChanged);
    // A record opened with a stored activity can be rejected even when nothing in it was changed.
    enable("RejectFromStoreBtn", IsChanged || Context_Store_ksObjectActivityId != -1);
    // OK follows the changed state only on a form with ObstajaSEND; on other forms its state is
    // not touched here.
    if (ObstajaSEND)
        enable("OkBtn", IsChanged);
    UpdateActionStates();
}

// Checks one field and appends its failures to ErrorMessage, so that the caller can show them
// together. The captions are read from the current row of ksViewSpecCDS, so the caller must have
// located the field's row first, as SaveOpenedRecord does before each call.
bool TClientEdit::CheckCompValue(QWidget *Control, int Index, QString &ErrorMessage)
{
    TksDM &dm = *ksDM;
    TClientDataSet *specs = dm.ksViewSpecCDS.get();
    QString caption;
    const QString label = MetaText(specs, "EditDisplayLabel");
    // A label that begins with "!" is a formula: it is expanded with the record's values and then
    // calculated. When it gives nothing, or the label is a plain one, the Caption column names the
    // field in the messages.
    if (label.startsWith(QLatin1Char('!')))
        caption = CalcFormulaCaption(dm.TvoriEditDisplayLabel(label, ClientDataSet.get()),
                                     StrToIntDef(MetaText(specs, "ksViewId"), -1), ViewCaption, IsLeafCaption, 0);
    if (caption.isEmpty())
        caption = MetaText(specs, "Caption");
    const QString fieldName = Index >= 0 && Index < CompList.size() ? CompList.at(Index).first : QString();
    TField *field = ClientDataSet->FindField(fieldName);
    // A field the user cannot see or edit passes unchecked, since he could not correct it.
    // isHidden() is true only for a control hidden itself, so the controls on a tab that is not in
    // front are still checked.
    if (!field || !Control || Control->isHidden() || !IsCompEditable(Control))
        return true;
    bool ok = true;
    auto fail = [&](const QString &Text) {
        if (!ErrorMessage.isEmpty())
            ErrorMessage += QStringLiteral("\r\n");
        ErrorMessage += Text;
        ok = false;
    };
    // The field holds a value but the lookup found no key for it: with "ABC" in the field and
    // KeyValue "-1" the entry does not exist. An empty field passes here and is left to
    // CheckFieldConstraints.
    if (auto *lookup = dynamic_cast<TkSQLLookup *>(Control)) {
        if (!field->AsString().isEmpty() && (lookup->KeyValue.isEmpty() || lookup->KeyValue == QLatin1String("-1")))
            fail(dm.DoLocalize(241, QStringLiteral("Polje \"%s1%\": Podatek \"%s2%\" ne obstaja."),
                               QStringList{caption, lookup->KeyEdit ? lookup->KeyEdit->Text() : field->AsString()}));
    } else if (dynamic_cast<TkDBComboBox *>(Control)) {
        // A combo box whose field holds -999 counts as not filled in.
        if (field->AsString() == QLatin1String("-999"))
            fail(dm.DoLocalize(188, QStringLiteral("Polje \"%s1%\" je obvezen podatek."), QStringList{caption}));
    } else if (auto *dateTime = dynamic_cast<TkDateTimeDE *>(Control)) {
        const double value = dateTime->DateTime();
        double whole = 0;
        // The whole part is the date and the fraction the time. 0.25 splits into 0 and 0.25, a
        // time without a date, and fails when the time is obligatory; 45000.25 passes, and so does
        // an empty 0.
        const double fraction = std::modf(value, &whole);
        if (dateTime->TimeIsObligatory && whole == 0 && fraction != 0)
            fail(dm.DoLocalize(1567, QStringLiteral("Polje \"%s1%\": Vpisana morata biti tako datum kot čas."), QStringList{caption}));
    }
    QString message;
    // The general constraints run even when the control's own check has failed, so one field can
    // add two lines to the message.
    if (!dm.CheckFieldConstraints(ClientDataSet.get(), field, caption, true, true, true, ObligatoryMark(Control) != 2,
                                  message)) {
        fail(message);
    }
    // Inside a wizard a failed check also takes back the modal result, so that the dialog does not
    // close with the result already set.
    if (!ok && JeZnotrajWizarda)
        ModalResult = 0;
    return ok;
}

// Settles what does not depend on the fields and passes the rest to SaveOpenedRecord. True means
// that the caller may go on, which includes the cases where nothing had to be saved; false means
// that the record is still waiting in the form.
bool TClientEdit::SaveData(int ksObjectActivityId, bool RefetchDataAfterApply, bool RefreshActivities, int SpecialSave,
                           bool HandleErrorsSilenty, bool IzvediFormShow)
{
    Q_UNUSED(ksObjectActivityId);
    TksDM &dm = *ksDM;
    dm._ClientLog(SaveLogName() + QStringLiteral(".SaveData(ksObjectActivityId: Integer; RefetchDataAfterApply, "
                                                 "RefreshActivities: Boolean; const SpecialSave: Integer = NULL_ID): Boolean;"));
    TClientDataSet *ds = ClientDataSet.get();
    // Without an open record there is nothing to lose, so this counts as success and a command
    // waiting for the save goes on.
    if (!ds || !ds->Active())
        return true;
    const int viewId = Request.Body().Master_ksViewId();
    const bool isInsert = Request.Body().MasterViewIsInsert();
    // 2: a program tree node is added only in tree editing. View 1 is the program tree's; a stand-in
    // database may give the number to another view, so its table decides too.
    if (viewId == 1 && isInsert && dm.ClientMode != 1 && dm.LocateView(viewId, false) &&
        MetaText(dm.ksViewCDS.get(), "MasterTable").compare(QLatin1String("ksProgTree"), Qt::CaseInsensitive) == 0) {
        // LocateView stands before the MasterTable test in the condition because MetaText reads
        // the row on which it leaves ksViewCDS. In the other order the table of some other view
        // would be compared.
        ShowInfoBox(dm.DoLocalize(657, QStringLiteral("Urejanje drevesa ni možno. V opciji Pogled --> \"Urejanje drevesa\" "
                                                      "najprej označite svojo namero.")));
        return false;
    }
    // 3.
    dm.LocateView(viewId, true);
    // Must be read while ksViewCDS stands on this view. A missing or unreadable value counts as 1.
    // FinishSave uses it to decide whether the grid below is refreshed, CheckAndTrySave to decide
    // whether to ask.
    const int confirmations = StrToIntDef(MetaText(dm.ksViewCDS.get(), "EditConfirmations"), 1);
    const int statusChecks = StatusConstraintChecks();
    return SaveOpenedRecord(ds, viewId, isInsert, confirmations, statusChecks, RefetchDataAfterApply, RefreshActivities,
                            SpecialSave, HandleErrorsSilenty, IzvediFormShow);
}

// Takes the record through the field checks, the post, the unique test and then one of two ways
// out: into the parent's data or to the server. FinishSave runs only when one of these ways was
// completed; the early returns with true mean that nothing had to be sent.
bool TClientEdit::SaveOpenedRecord(TClientDataSet *ds, int viewId, bool isInsert, int confirmations, int statusChecks,
                                   bool RefetchDataAfterApply, bool RefreshActivities, int SpecialSave,
                                   bool HandleErrorsSilenty, bool IzvediFormShow)
{
    TksDM &dm = *ksDM;
    // 4: the field checks in edit order, every failure collected.
    if (SpecialSave != 1 && statusChecks != 3) {
        // Saves with SpecialSave 1 or status check 3 skip this whole block. For the others the
        // request's overrides must be in force while the specifications are read, and the guard
        // takes them back on every way out, the failed checks included.
        const int overrides = dm.ApplyViewSpecOverrides(Request);
        const auto cancel = ScopeGuard([&] { dm.CancelViewSpecOverrides(overrides); });
        // The position is noted before the post and the search for the parent can move the row;
        // step 8 uses it to find the row again.
        Request.Body().Set_MasterViewPosition(dm.GetCurentPosition(ds, PrimaryIndexFields, false, true));
        dm._ClientLog(QStringLiteral("if EditCreated and (not ciTestExit(Self, TestLabel)) then Exit;"));
        // The control with the focus is validated first, because the user may save without having
        // left it. Before the form has been shown once this is left out.
        if (EditCreated && !ciTestExit(this, TestLabel))
            return false;
        QString errors;
        QWidget *first = nullptr;
        TClientDataSet *specs = dm.ksViewSpecCDS.get();
        // The order is collected first because each kLocate moves the specifications' cursor.
        // EditOrder 20, 10, 10 for the controls 0, 1, 2 gives 1, 2, 0: the stable sort keeps equal
        // numbers in the order of CompList.
        std::vector<std::pair<int, int>> order; // edit order, CompList index
        if (specs && specs->Active())
            for (int i = 0; i < CompList.size(); ++i) {
                if (!kLocate(specs, QStringLiteral("ksViewId;FieldName"),
                             std::vector<Variant>{Variant(viewId), Variant(CompList.at(i).first)}) ||
                    MetaText(specs, "RequiredForLoad") != QLatin1String("1"))
                    continue;
                // Only fields marked RequiredForLoad get this far; one without a readable
                // EditOrder counts as 0 and is checked among the first.
                order.emplace_back(StrToIntDef(MetaText(specs, "EditOrder"), 0), i);
            }
        std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        dm._ClientLog(QStringLiteral("while (ksDM.ksViewSpecCDS.FieldByName('ksViewId').AsInteger = j) and"));
        for (const auto &[editOrder, i] : order) {
            Q_UNUSED(editOrder);
            // Located again, since the collecting loop left the cursor on another row and
            // CheckCompValue takes its caption from the current one.
            kLocate(specs, QStringLiteral("ksViewId;FieldName"), std::vector<Variant>{Variant(viewId), Variant(CompList.at(i).first)});
            auto *control = qobject_cast<QWidget *>(CompList.at(i).second);
            // CheckCompValue has to stay first in this condition. Behind !first it would be
            // skipped after the first failure, and the user would see only one message at a time.
            if (!CheckCompValue(control, i, errors) && !first && control && !control->isHidden())
                first = control;
        }
        dm._ClientLog(QStringLiteral("if ErrorMessage <> ' then begin;"));
        if (!errors.isEmpty()) {
            ShowSaveCheckFailures(errors, first);
            // The focus is set after ShowSaveCheckFailures has brought the control's tab to the
            // front.
            if (first && EditCreated)
                SafeSetFocus(first);
            return false;
        }
    }
    // 6: the record posted, the detail grid kept on its row.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Override cursors are stacked by Qt, so each one set needs one restore; the guard gives it on
    // the early returns and on exceptions too.
    const auto cursor = ScopeGuard([] { QApplication::restoreOverrideCursor(); });
    dm._ClientLog(QStringLiteral("ShraniPozicijoDetailGrida;"));
    ShraniPozicijoDetailGrida();
    // Posting moves the open edits into the change log. The unique test, ChangeCount() and the
    // packet sent to the server all come after it and see the user's last values.
    if (ds->State() == dsEdit || ds->State() == dsInsert)
        ds->Post();
    ObnoviPozicijoDetailGrida();
    // 7: the view's unique fields, compared without regard to case.
    dm.LocateView(viewId, true);
    const QString unique = MetaText(dm.ksViewCDS.get(), "UniqueIndex").trimmed();
    if (!unique.isEmpty()) {
        const QString name = QStringLiteral("dv_UniqueIndex");
        const QString oldIndex = ds->IndexName(), oldFields = ds->IndexFieldNames();
        // The former order is set again before the index is deleted, so that the index is not
        // dropped while in use. Only one of index name and index fields applies, hence the choice
        // between them.
        const auto drop = ScopeGuard([&] {
            if (!oldIndex.isEmpty())
                ds->SetIndexName(oldIndex);
            else
                ds->SetIndexFieldNames(oldFields);
            // AddIndex may have thrown before the index existed, so its presence is tested first.
            if (ds->GetIndexNames().contains(name))
                ds->DeleteIndex(name);
        });
        try {
            // The index serves only as a test. With UniqueIndex "Code", two rows holding "ab" and
            // "AB" collide. Only the rows present in this data set are compared with each other;
            // rows that exist on the server alone do not take part.
            ds->AddIndex(name, unique, ixUnique | ixCaseInsensitive, unique);
            // The index is built (and its keys compared) when it is used.
            ds->SetIndexName(name);
        } catch (const std::exception &e) {
            const auto *own = dynamic_cast<const Exception *>(&e);
            // Only the key violation is turned into the message about an equal record; any other
            // error goes on with its own type and text.
            if ((own ? own->Message() : QString::fromUtf8(e.what())) == QLatin1String("Key violation."))
                throw Exception(dm.DoLocalize(1005, QStringLiteral("V tabeli že obstaja enak zapis.")));
            throw;
        }
    }
    bool saved = false;
    // 8: a row of a grid on another edit form is saved into its parent's data.
    if (IsFromEdit) {
        QString field, field2;
        dm._ClientLog(QStringLiteral("MasterClientDataSet := GetMasterClientDataSet(ClientDataSet, ClientDataSetDataSetField, "
                                     "ClientDataSetDataSetField2);"));
        // The row number is taken before the parent is looked up and its packet read. If the row
        // stands elsewhere afterwards, it is attached again by the position noted at the start.
        const int recNo = ds->Active() ? ds->RecNo() : -1;
        TClientDataSet *master = GetMasterClientDataSet(ds, field, field2);
        // Request 35 is needed only when the parent differs from the copy taken at load. When it
        // does not, the row still counts as saved, without a request.
        if (!Restore_Data.isEmpty() && master && ParentDataChanged(Restore_DataSha1, Restore_ChangeCount, *master)) {
            if (ds->Active() && ds->RecNo() != recNo)
                ReattachDetailDataSet(master, ds, Request.Body().MasterViewPosition(), field2, field);
            bool newData = false;
            // On failure the insert flag stays set, so the next attempt still treats the row as
            // new.
            if (!DoDataRequest(35, true, QString(), false, false, newData, -1))
                return false;
        }
        Request.Body().Set_MasterViewIsInsert(false);
        saved = true;
    } else {
        // 9.
        dm._ClientLog(QStringLiteral("if (SpecialSave <> SPECIALSAVE_SAVE_TO_STORE) and"));
        // The checks and the post have been done, but nothing is sent and FinishSave does not run,
        // so DataWasSaved stays as it was.
        if (NoSaveOnOk)
            return true;
        // 10.
        // A new record goes to the server even when the user left its default values as they came.
        if (!(IsRefreshGridOnCloseEdit || SpecialSave == 1 || Context_Store_ksObjectActivityId != -1 ||
              ds->ChangeCount() > 0 || isInsert))
            return true;
        const IXMLBody body = Request.Body();
        // The type starts as 141 for SpecialSave 1, otherwise 5 for a new record and 6 for a
        // changed one. It steers the search for an activity below and gives way to 11 as soon as
        // an activity is known.
        int type = SpecialSave == 1 ? 141 : isInsert ? 5 : 6;
        body.Set_kuaRequestTypeId(type);
        body.Set_ReconcileLevel(0);
        // Messages of an earlier attempt must go, or a former RECORD_CHANGED could be taken for
        // the answer to this one.
        body.ReconcileMessages().Clear();
        // SpecialSave 2 and 3 are passed on as they are; otherwise a form without a store type
        // sends 1 and one with a store type sends 4.
        body.Set_RequestSendType(SpecialSave == 2 ? 2 : SpecialSave == 3 ? 3 : Context_StoreType == -1 ? 1 : 4);
        body.Set_DetailViewSelectedRows(RefetchDataAfterApply ? QStringLiteral("1") : QStringLiteral("0"));
        body.Set_MasterViewNextCode(type == 141 ? windowTitle() : QString());
        const IXMLCurObject object = body.CurObject();
        object.Set_ksObjectId(FObjectId);
        // A stored activity goes before the form's own create or update action. A text that is no
        // number becomes -1, which here means no activity.
        object.Set_ksObjectActivityId(Context_Store_ksObjectActivityId != -1
                                              ? Context_Store_ksObjectActivityId
                                              : StrToIntDef(isInsert ? Specific_Create_Action : Specific_Update_Action, -1));
        TClientDataSet *activities = dm.ksObjectActivityCDS.get();
        if ((type == 5 || type == 6) && FObjectId != -1 && object.ksObjectActivityId() == -1 && activities &&
            activities->Active()) {
            auto standard = [&](int Kind) {
                return kLocate(activities, QStringLiteral("ksObjectId;ksActivityId"),
                               std::vector<Variant>{Variant(FObjectId), Variant(Kind)})
                               ? StrToIntDef(MetaText(activities, "ksObjectActivityId"), -1)
                               : -1;
            };
            // Kind 25 is tried first for both sorts of save. Only when the object has none does a
            // new record look for kind 1 and a changed one for kind 12; if that fails too, the
            // save goes without an activity.
            int activity = standard(25);
            if (activity == -1)
                activity = standard(type == 5 ? 1 : 12);
            object.Set_ksObjectActivityId(activity);
        }
        dm._ClientLog(QStringLiteral("if (Request.Body.CurObject.ksObjectActivityId <> NULL_ID) and"));
        int objectView = -1;
        if (object.ksObjectActivityId() != -1) {
            // The second lookup reads the row found by the first, so their order matters:
            // activity, then its object, then the object's view. If either is missing, the view
            // stays -1.
            if (activities && kLocate(activities, QStringLiteral("ksObjectActivityId"),
                                      std::vector<Variant>{Variant(object.ksObjectActivityId())}) &&
                kLocate(dm.ksObjectCDS.get(), QStringLiteral("ksObjectId"),
                        std::vector<Variant>{Variant(StrToIntDef(MetaText(activities, "ksObjectId"), -1))}))
                objectView = StrToIntDef(MetaText(dm.ksObjectCDS.get(), "ksViewId"), -1);
        } else if (FObjectId != -1) {
            objectView = viewId;
        }
        object.Set_ksViewId(objectView);
        // Set last, because the steps above still need to know whether the type was 5, 6 or 141.
        if (object.ksObjectActivityId() != -1)
            body.Set_kuaRequestTypeId(11);
        // Offline nothing is sent, and the record goes on as saved.
        if (!dm.OffLine) {
            if (!EditApply_ServerRequest(ds, RefetchDataAfterApply, HandleErrorsSilenty)) {
                // The same request object serves later requests, so the activity is taken out
                // after a failure as well as after a success; otherwise the next one would carry
                // it along.
                Request.Body().CurObject().Set_ksObjectActivityId(-1);
                Request.Body().CurObject().Set_ksViewId(-1);
                return false;
            }
            ++SaveRequests;
            // When the saved record is that of this session's user, the new look and exit settings
            // apply at once. Only the first character counts: a ClientLookType of "1" turns
            // ClassicView off, any other value turns it on.
            if (viewId == 20) {
                dm.DownloadFileList(&dm, Request.Body().DownloadFileList());
                if (ds->Active() && MetaText(ds, "kusUserId") == QString::number(dm.kusUserId)) {
                    if (TField *look = ds->FindField(QStringLiteral("ClientLookType"))) {
                        dm.ClientLookType = dm.OrigClientLookType = look->AsString().left(1);
                        dm.ClassicView = dm.ClientLookType != QLatin1String("1");
                    }
                    if (TField *exit = ds->FindField(QStringLiteral("ClientExitConfirmation")))
                        dm.ClientExitConfirmation = dm.OrigClientExitConfirmation = exit->AsString().left(1);
                }
            }
        }
        Request.Body().CurObject().Set_ksObjectActivityId(-1);
        Request.Body().CurObject().Set_ksViewId(-1);
        // The saved record is the server's now.
        Request.Body().Set_MasterViewIsInsert(false);
        saved = true;
    }
    // 12.
    if (saved)
        FinishSave(confirmations, RefreshActivities, IzvediFormShow);
    return true;
}

// Shows the collected messages, then climbs from the first failing control to the nearest tab page
// around it and brings that page to the front, so that the control can be seen when it gets the
// focus. Without such a control only the message is shown.
void TClientEdit::ShowSaveCheckFailures(const QString &errors, QWidget *first)
{
    ShowInfoBox(errors);
    for (QWidget *w = first ? first->parentWidget() : nullptr; w; w = w->parentWidget()) {
        // QTabWidget keeps its pages in an inner stack, so the tab widget is the page's
        // grandparent. indexOf confirms that the widget is really one of its pages.
        auto *pages = qobject_cast<QTabWidget *>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr);
        if (pages && pages->indexOf(w) >= 0) {
            if (pages->currentWidget() != w) {
                pages->setCurrentWidget(w);
                // The page's own change step is then run here: one method serves ePageControl, the
                // other any other tab control.
                if (pages == ePageControl)
                    DoOnePageControlChange(this, true, true, true, -1);
                else
                    DoHeaderPageControlChange(true);
            }
            break;
        }
    }
}

void TClientEdit::FinishSave(int confirmations, bool RefreshActivities, bool IzvediFormShow)
{
    UpdateChanged();
    // The grid below is refreshed for confirmations other than 2 and 3. A row of a grid on another
    // edit form needs no refresh here, as its lines are already in the parent's data.
    if (!IsFromEdit && confirmations != 2 && confirmations != 3)
        RefreshUnderlayingGrid();
    if (RefreshActivities)
        BuildActivityMenu();
    DataWasSaved = true;
    // Shown again with a null Sender: the controls are arranged anew, but DoOnFormShow does not
    // load the record a second time.
    if (IzvediFormShow && !IsFromEdit)
        praviFormShow(nullptr, true, true, true, true, -1, false);
}

void TClientEdit::DropRecordChanges(TClientDataSet *ds)
{
    if (!ds || !ds->Active())
        return;
    // The open edit is cancelled first, then the posted changes are taken back from the log;
    // cancelling the edit alone would leave the posted ones.
    if (ds->State() == dsEdit || ds->State() == dsInsert)
        ds->Cancel();
    if (ds->ChangeCount() > 0)
        ds->CancelUpdates();
}

// Sends the record's whole packet and takes the result into the data set. On a refusal the data
// set is not touched before the user has agreed to a reload, so his values stay in the form.
bool TClientEdit::EditApply_ServerRequest(TClientDataSet *DataSet, bool RefetchDataAfterApply, bool HandleErrorsSilenty)
{
    TksDM &dm = *ksDM;
    dm._ClientLog(QStringLiteral("TClientEdit.EditApply_ServerRequest(ClientDataSet: TClientDataSet; RefetchDataAfterApply: "
                                 "Boolean): Boolean;"));
    QString overrides;
    // The overrides are kept as text because the request goes through the exchange with the
    // server; after a refusal they are put back from this text.
    ViewSpecOverridesToText(Request, overrides);
    bool restore = true;
    Request.Body().Set_ksProgramModuleId(Current_ksProgramModuleId);
    Request.Body().Set_ClientData(StreamToBase64(DataSet->Data()));
    Request.Body().Set_ServerExecutionType(0);
    if (!dm.DoServerRequest(Request, QString(), this, nullptr, HandleErrorsSilenty, false)) {
        // Another session saved the record after it was read: the server refused to overwrite it.
        const bool changedMeanwhile = HasReconcileMessageCode(Request, QStringLiteral("RECORD_CHANGED"));
        // The packet is emptied after a refusal as after a success, so that later requests do not
        // carry it.
        Request.Body().Set_ClientData(QString());
        ViewSpecOverridesFromText(Request, true, overrides);
        // A silent save asks nothing; its caller learns of the conflict only through the false
        // result.
        if (changedMeanwhile && !HandleErrorsSilenty)
            OfferReloadAfterConflict();
        return false;
    }
    const QString data = Request.Body().ClientData();
    if (RefetchDataAfterApply) {
        if (!data.isEmpty())
            TakeRecordPacket(DataSet, data);
    } else {
        // Without a refetch the values just sent become the record's unchanged state.
        // ChangeCount() falls to 0 and UpdateChanged switches the save buttons off.
        DataSet->MergeChangeLog();
    }
    restore = false;
    Request.Body().Set_ClientData(QString());
    if (RefetchDataAfterApply)
        DoOnePageControlChange(this, false, true, true, -1);
    // When the saved view is one that the client also keeps as a local table, the local copy is
    // brought up to date.
    if (IsLocalTableView(Request.Body().Master_ksViewId(), !dm.Language.isEmpty()))
        dm.UpdateLocalTables(true, nullptr);
    Q_UNUSED(restore);
    return true;
}

void TClientEdit::OfferReloadAfterConflict()
{
    // The form keeps the user's values; only on Yes is the record read again, the values given up.
    if (!ConfirmYesNo(LocalizeText(kReloadAfterConflictTextId,
                                   QStringLiteral("Vaše vrednosti so ostale v obrazcu. Osvežim zapis s podatki s strežnika? "
                                                  "Vaše spremembe bodo pri tem izgubljene.")),
                      2))
        return;
    TClientDataSet *ds = ClientDataSet.get();
    if (ds->State() == dsEdit || ds->State() == dsInsert)
        ds->Cancel();
    ds->CancelUpdates();
    // The form is shown again as a navigation shows it: its record read from the server.
    const bool ask = DoNotAskToSaveChanges;
    // The new show must not ask about saving values that the user has just given up. The guard
    // puts the former setting back instead of plain false.
    DoNotAskToSaveChanges = true;
    const auto back = ScopeGuard([&] { DoNotAskToSaveChanges = ask; });
    // A Sender that is not null makes DoOnFormShow load the record.
    xFormShow(this, true, false, false, false, -1, false);
}

// Puts back the state from before the changes, in one of two ways: the parent's packet from its
// copy for a row of another form's grid, or the record's own change log for the rest.
bool TClientEdit::CancelData()
{
    TksDM &dm = *ksDM;
    dm._ClientLog(QStringLiteral("TClientEdit.CancelData;"));
    // Reset before UpdateChanged runs below, which would otherwise go on reporting a change.
    ChromiumDataChanged = false;
    TClientDataSet *ds = ClientDataSet.get();
    const int viewId = Request.IsNull() ? -1 : Request.Body().Master_ksViewId();
    if (dm.OffLine)
        dm.OffLineCancelClientDataSet(ds, !Request.IsNull() && Request.Body().MasterViewIsInsert(), viewId);
    if (IsFromEdit) {
        QString field, field2;
        TClientDataSet *master = GetMasterClientDataSet(ds, field, field2);
        // The copy goes back only when the parent really differs from it; an unchanged parent
        // keeps its packet.
        if (!Restore_Data.isEmpty() && master && ParentDataChanged(Restore_DataSha1, Restore_ChangeCount, *master)) {
            if (ds->State() == dsEdit || ds->State() == dsInsert)
                ds->Cancel();
            // The whole packet is replaced, so every line of the parent returns to its state at
            // load, not only the edited row.
            master->SetData(Restore_Data);
            // The copy is good for one restore: with it empty, another cancel leaves the parent
            // alone.
            Restore_Data.clear();
            Restore_DataSha1.clear();
            // The row's table follows the parent's lines; it goes back to the row it edits.
            ReattachDetailDataSet(master, ds, Restore_Id, field2, field);
            Restore_Id = -1;
        }
    } else {
        DropRecordChanges(ds);
    }
    UpdateChanged();
    return true;
}

// Returns 0 when the command must not go on, 1 when the record was saved and 2 when it may go on
// without a save. With DoSaveOrCancel false it only asks: 1 then means that the caller has to
// save, and 2 leaves the changes in place.
int TClientEdit::CheckAndTrySave(bool DoSaveOrCancel, bool Cancelling, bool RefetchDataAfterApply,
                                 bool IzvediFormShowOnSave, bool ImplicitParentSave)
{
    TksDM *dm = ksDM;
    if (!dm)
        return 0;
    // 1.
    if (isMinimized())
        showNormal();
    // 2.
    if (!(IsFromEdit && !EditCreated) && EditCreated && !ciTestExit(this, TestLabel))
        return 0;
    // 3.
    UpdateChanged();
    // Tested after the active control was validated, so that a value just typed there is counted.
    if (!IsChanged)
        return 2;
    // 4.
    bool ask = false;
    if (!LikeWizard) {
        // Without the view's row the rule for asking is unknown, so the command is stopped rather
        // than the changes lost.
        if (!dm->LocateView(Request.Body().Master_ksViewId(), false))
            return 0;
        // 1 and 2 ask, 3 drops the changes without a question, and any other value saves without
        // one unless the caller is cancelling. With value 0, for example, ask stays false and the
        // answer is Yes, or No for a cancel.
        const int confirmations = StrToIntDef(MetaText(dm->ksViewCDS.get(), "EditConfirmations"), 1);
        ask = !DoNotAskToSaveChanges && (confirmations == 1 || confirmations == 2);
        if (confirmations == 3)
            Cancelling = true;
        // A row of another form's grid goes into the parent without a question when the user moves
        // on; he is asked only when he cancels.
        if (IsFromEdit)
            ask = ask && Cancelling && EditCreated;
    }
    // 5.
    int answer = Cancelling ? IDNO : IDYES;
    if (ask) {
        const QString text = dm->DoLocalize(242, QStringLiteral("Ali želite shraniti spremembe v oknu %s1%?"), QStringList{windowTitle()});
        // A new parent that must be saved first for something else offers only OK and Cancel:
        // there is no going on without saving it.
        if (ImplicitParentSave && Request.Body().MasterViewIsInsert())
            answer = ConfirmOkCancel(dm->DoLocalize(444, QStringLiteral("Potrditev")), text) ? IDYES : IDCANCEL;
        else
            answer = AskYesNoCancel(text);
    }
    // 6-8.
    if (answer == IDYES) {
        if (!DoSaveOrCancel)
            return 1;
        // The activity menu is rebuilt just when the record is also read again, hence the same
        // argument twice. A failed save becomes 0, and the command that wanted to leave stops.
        return SaveData(-1, RefetchDataAfterApply, RefetchDataAfterApply, -1, false, IzvediFormShowOnSave) ? 1 : 0;
    }
    if (answer == IDNO) {
        if (DoSaveOrCancel)
            CancelData();
        return 2;
    }
    // Any other answer, such as Cancel, keeps the form and its changes as they are.
    return 0;
}
