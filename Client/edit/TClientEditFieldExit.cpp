// The record edit form's enter and exit logic of a field control: the baseline value taken on entering,
// and on leaving with a changed value the companions, the ciphered kinds, the value check, the child
// fields, the field's rules, the server check or activity and the captions that read values.

#include "Client/edit/TClientEdit.h"
#include "Client/edit/TEditRecord.h"

#include "Client/controls/kDBComboBox.h"
#include "Client/controls/kDBEdit.h"
#include "Client/controls/kSQLLookup.h"
#include "Client/grid/GridMetadata.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/kSmallHelpers.h"
#include "Client/helpers/kStringCipher.h"
#include "Client/session/TksDM.h"
#include "Client/session/kViewSpecOverrides.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/kNetFieldSerialisation.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/dbctrls/DBMemo.h"
#include "Platform/dbctrls/DBRadioGroup.h"
#include "Platform/richtext/DBRichEdit.h"
#include "Platform/richtext/DBRichViewEdit.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/ExitVeto.h"
#include "Platform/ui/MaskEdit.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

namespace {

// A plain edit or memo of the form (no field link) gives its own text; every data control gives the
// field's stored text, masked edits included, so that enter and exit compare one representation.
bool GivesOwnText(const QWidget *control)
{
    if (qobject_cast<const QLineEdit *>(control))
        return !dynamic_cast<const TMaskEdit *>(control);
    if (qobject_cast<const QPlainTextEdit *>(control))
        return !dynamic_cast<const TDBMemo *>(control);
    return false;
}

// Gives the visible text for line edits and plain text memos only. For any other control the
// result is empty, so in CheckExitValue the test for a repeated refusal rests on the message alone
// there.
QString ControlText(const QWidget *control)
{
    if (auto *edit = qobject_cast<const QLineEdit *>(control))
        return edit->text();
    if (auto *memo = qobject_cast<const QPlainTextEdit *>(control))
        return memo->toPlainText();
    return QString();
}

// The -1 for a control that is not a TkDBEdit matches none of the account kinds, so the callers
// need no type check of their own.
int SfkOf(const QWidget *control)
{
    if (auto *edit = dynamic_cast<const TkDBEdit *>(control))
        return edit->ksSfkId;
    return -1;
}

bool IsAccountKind(int kind) { return kind == 78 || kind == 79 || kind == 88; }

} // namespace

// Finds the control by pointer identity in CompList. An empty result means that the widget is not
// a field control of the form, and the enter and exit methods use it as their test for ignoring a
// widget.
QString TClientEdit::CompFieldName(const QObject *Control) const
{
    for (const auto &[name, object] : CompList)
        if (object == Control)
            return name;
    return QString();
}

// The field is looked up afresh on each call and nothing is cached here. The result is null for an
// unknown control, for a record that is missing or not open, and for a name the record does not
// have, so callers must accept nullptr.
TField *TClientEdit::CompField(const QObject *Control) const
{
    const QString name = CompFieldName(Control);
    TClientDataSet *record = ClientDataSet.get();
    return name.isEmpty() || !record || !record->Active() ? nullptr : record->FindField(name);
}

// Both the baseline taken in CompEnter and the value compared in BeginCompExit come from here. The
// two must go on using the same representation, or an untouched field would look changed. A data
// control without a field gives an empty text at both ends.
QString TClientEdit::CompValue(QWidget *Control) const
{
    if (GivesOwnText(Control))
        return ControlText(Control);
    const TField *field = CompField(Control);
    return field ? FieldToStoredText(field) : QString();
}

// Returns the focus to a control whose exit was refused. The flag makes the CompEnter that follows
// keep the earlier baseline, so the refused value still counts as a change when the control is
// left again.
void TClientEdit::SendFocusBack(QWidget *Control)
{
    DoNotSet_OldCompValue = true;
    FocusBackControl = Control;
    // After the focus change under way has ended; the control's own exit check does not run again.
    QTimer::singleShot(0, this, [control = QPointer<QWidget>(Control)] {
        // The QPointer is null when the control was destroyed before the timer fired, for example
        // by a re-show of the form. A control hidden in the meantime is not focused either.
        if (control && control->isVisible())
            SetFocusUnchecked(control);
    });
}

// The control is remembered even when it has no field name, because CompEnter returns early for
// such a widget. A null Sender leaves the last remembered control in place.
void TClientEdit::CompOnEnter(QWidget *Sender)
{
    if (Destroying)
        return;
    if (Sender)
        LastFocusedControl = Sender;
    CompEnter(Sender);
}

void TClientEdit::CompOnExit(QWidget *Sender) { CompExit(Sender, true); }

// Starts the cycle that CompExit ends: it highlights the control, places the cursor and records
// OldCompValue, against which the exit decides whether anything changed. Widgets outside CompList
// are ignored.
void TClientEdit::CompEnter(QWidget *Control)
{
    if (Destroying || !Control || CompFieldName(Control).isEmpty())
        return;
    if (dynamic_cast<TDBRadioGroup *>(Control) || Control->hasFocus())
        HighlightComp(Control, true);
    if (auto *edit = qobject_cast<QLineEdit *>(Control)) {
        const QString trimmed = edit->text().trimmed();
        // The comparison is on the trimmed text, but the position is bounded by the full one:
        // "SI56" with a trailing blank has size 5 and puts the cursor at 5, while the bare "SI56"
        // puts it at 4. A cursor already at 4 is left alone.
        if (trimmed == QLatin1String("SI56") && edit->cursorPosition() != 4) {
            edit->setCursorPosition(std::min(5, int(edit->text().size())));
            edit->deselect();
        } else if (IsAccountKind(SfkOf(Control)) && !trimmed.isEmpty() && trimmed.size() <= 9) {
            // The trimmed length is the position just after the typed characters when blanks only
            // follow them: "12345" padded with blanks puts the cursor at 5. With ten or more
            // characters the cursor stays where it is.
            edit->setCursorPosition(int(trimmed.size()));
            edit->deselect();
        }
    }
    // The flag is set while a refused control waits to get its focus back. Taking a new baseline
    // then would make the refused value look unchanged, and clearing OldEM would make
    // CheckExitValue show the same message again.
    if (!DoNotSet_OldCompValue) {
        OldEM.clear();
        OldEMValue.clear();
        OldCompValue = CompValue(Control);
    }
}

// Places the cursor after a mouse click much as CompEnter does after a focus change, but never
// touches the baseline. The empty and "0" cases come first, so a lone zero in an account field is
// selected as a whole and the next key replaces it.
void TClientEdit::CompClick(QWidget *Sender)
{
    auto *edit = qobject_cast<QLineEdit *>(Sender);
    if (!edit)
        return;
    const QString trimmed = edit->text().trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("0")) {
        edit->selectAll();
    } else if (trimmed == QLatin1String("SI56")) {
        // After the model and a blank: where the reference number starts (the end of a shorter text).
        edit->setCursorPosition(std::min(5, int(edit->text().size())));
        edit->deselect();
    } else if (IsAccountKind(SfkOf(Sender)) && trimmed.size() <= 9) {
        edit->setCursorPosition(int(trimmed.size()));
        edit->deselect();
    }
}

// Runs the enter logic again for the control that already has the focus. When the focus sits on an
// inner widget of a composite control, the parent one level up is tried; deeper nesting is not
// followed.
void TClientEdit::ReenterActiveComp()
{
    QWidget *focused = QApplication::focusWidget();
    if (!focused)
        return;
    if (!CompFieldName(focused).isEmpty())
        CompEnter(focused);
    else if (QWidget *parent = focused->parentWidget(); parent && !CompFieldName(parent).isEmpty())
        CompEnter(parent);
}

void TClientEdit::ExitCompanions(QWidget *Control, const QString &fieldName)
{
    RichTextExitCompanions(Control, fieldName);
}

// Settles whether an exit has anything to do, and fills the three output parameters for
// CompExitChanged. It returns false for an unknown control, a text its own check refuses, or a
// value equal to OldCompValue. On true, field may still be null, when the record is not open or
// lacks the field.
bool TClientEdit::BeginCompExit(QWidget *Control, QString &fieldName, TField *&field, QString &value)
{
    if (Destroying)
        return false;
    // The protection of the baseline lasts for one return of the focus only. It is dropped before
    // the checks, and SendFocusBack sets it again if this exit is refused as well.
    DoNotSet_OldCompValue = false;
    fieldName = Control ? CompFieldName(Control) : QString();
    if (fieldName.isEmpty())
        return false;
    TClientDataSet *record = ClientDataSet.get();
    field = CompField(Control);

    // A data edit writes its text on leaving; the value read below is the written one. A text the edit
    // refuses keeps the focus through the edit's own check.
    if (auto *check = dynamic_cast<TExitCheck *>(Control); check && !GivesOwnText(Control) &&
                                                          (qobject_cast<QLineEdit *>(Control) ||
                                                           qobject_cast<QPlainTextEdit *>(Control))) {
        try {
            if (!check->CanExit())
                return false;
        } catch (const std::exception &) {
            return false; // the edit's own exit check shows why when the focus change ends
        }
    }
    // 2.
    value = CompValue(Control);
    // 3.
    if (!Control->hasFocus())
        HighlightComp(Control, false);
    // 4.
    if (auto *list = dynamic_cast<TkCheckListBox *>(Control); list && field) {
        // The list's checked values replace what CompValue read from the field. They are written
        // only when they differ from the baseline, so merely passing through the list does not put
        // the record into edit state.
        value = list->GetCheckedValues(QStringLiteral("\r\n"));
        if (value != OldCompValue) {
            EnsureRecordEditing(record);
            field->SetAsString(value);
            // A list with nothing checked is stored as null and not as an empty text.
            if (field->AsString().isEmpty())
                field->Clear();
        }
    }
    // 5.
    if (field && field->DataType() == ftWideString && field->EditMask.contains(QLatin1String(";1")) && IsRecordEditing(record)) {
        // Trimming comes before the comparison with the baseline. If the stored text was "12-34"
        // and the edit wrote it back padded with blanks, the value becomes "12-34" again and the
        // exit ends as unchanged.
        value = field->AsString().trimmed();
        field->SetAsString(value);
    }
    // 6.
    if (value == OldCompValue)
        return false;
    // 7.
    if (field && record)
        ExitCompanions(Control, fieldName);
    return true;
}

// Returns true when the control may be left. A refusal is shown once for the same message and
// text: if "abc" is refused and left again as "abc", OldEM and OldEMValue match and the exit goes
// on, while "abd" is refused anew. This works because CompEnter keeps both values after
// SendFocusBack.
bool TClientEdit::CheckExitValue(QWidget *Control, const QString &fieldName)
{
    QString message;
    // A field that is not in CompList has nothing to check here and passes.
    const int index = CompListIndex(fieldName);
    if (index < 0 || CheckCompValue(Control, index, message))
        return true;
    const QString shownText = ControlText(Control);
    if (!(message == OldEM && shownText == OldEMValue)) {
        OldEM = message;
        OldEMValue = shownText;
        // Set already before the box opens, because SendFocusBack sets it only after the box has
        // closed. A control entered in between would otherwise take a new baseline and forget the
        // message.
        DoNotSet_OldCompValue = true;
        ShowInfoBox(message);
        if (auto *edit = qobject_cast<QLineEdit *>(Control))
            edit->setModified(false);
        SendFocusBack(Control);
        return false;
    }
    return true;
}

// DoCheck set to false leaves out only the value check of CheckExitValue. The companions, ciphered
// kinds, child fields, rules and server request still run for a changed value.
void TClientEdit::CompExit(QWidget *Control, bool DoCheck)
{
    QString fieldName, value;
    TField *field = nullptr;
    if (BeginCompExit(Control, fieldName, field, value))
        CompExitChanged(Control, DoCheck, fieldName, field, value);
}

// Carries a changed value through all its consequences, in an order that later steps rely on:
// stored form, check, dependent fields, server, then the re-show or the set-value rules. Only an
// exit that gets past the server step adopts the value as the new baseline; the early returns
// leave OldCompValue as it was. The value is passed by reference because CipherExitValue may
// shorten it.
void TClientEdit::CompExitChanged(QWidget *Control, bool DoCheck, const QString &fieldName, TField *field, QString &value)
{
    TksDM &dm = *ksDM;
    TClientDataSet *record = ClientDataSet.get();
    // 8.
    FillLookupCompanions(Control, fieldName);

    // 9.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard gives the cursor back on every return below, and also when a step throws, as
    // CipherExitValue does without a NetClient.
    const auto cursor = ScopeGuard([] { QApplication::restoreOverrideCursor(); });
    const TXMLBody body = Request.Body();
    const int viewId = body.Master_ksViewId();
    dm.LocateView(viewId, true);
    TViewSpecOverridesScope overrides(dm, Request);
    TClientDataSet *specs = dm.ksViewSpecCDS.get();
    // MetaText reads the current row, so the steps below depend on this position. ApplyChildFields
    // walks to other rows and therefore restores the position before it returns.
    if (!kLocate(specs, QStringLiteral("ksViewId;FieldName"), std::vector<Variant>{Variant(viewId), Variant(fieldName)})) {
        ShowErrorBox(dm.DoLocalize(740, QStringLiteral("Polje \"%s1%\" ne obstaja v ViewDefs."), {fieldName}));
        return;
    }
    // 10.
    const int serverCheck = StrToIntDef(MetaText(specs, "EditServerCheck").trimmed(), 0);
    // Of the EditServerCheck values, 0, 2 and 5 send nothing on leaving; 2 and 5 are served by the
    // field's button, which FormKeyDown also reaches with F4. The value 3 does both, as it is sent
    // here and also answers to F4.
    const bool isServerCheck = serverCheck != 0 && serverCheck != 2 && serverCheck != 5;
    // Metadata without this column is treated like an empty entry: -1 means that no activity runs
    // on leaving the field.
    const int activityId = MetaHas(specs, "Execute_ksObjectActivityId")
                                   ? StrToIntDef(MetaText(specs, "Execute_ksObjectActivityId").trimmed(), -1)
                                   : -1;
    const int kind = StrToIntDef(MetaText(specs, "ksSfkId").trimmed(), -1);
    const int viewSpecId = StrToIntDef(MetaText(specs, "ksViewSpecId"), -1);
    // 11 to 14: the kinds that store something else than what was typed.
    if (field && !CipherExitValue(Control, field, kind, value))
        return;
    // 15.
    const int statusChecks = StatusConstraintChecks();
    // The values 1 and 2 make the obligatory test below take the status constraints into account,
    // and 3 switches the value check of this exit off altogether. Other values change neither.
    const bool statusConstraints = statusChecks == 1 || statusChecks == 2;
    if (statusChecks == 3)
        DoCheck = false;
    // 16.
    const bool newerMetadata = MetaHas(specs, "Value_ObligatoryConstrFields");
    // Only the control being left is brought up to date here. RefreshDependentCaptions does the
    // same for the others and skips this one through its Left argument.
    if (newerMetadata) {
        if (!MetaText(specs, "EditEnabledConstrFields").isEmpty())
            SetCompEnabled(Control, IsViewSpecEditEnabled());
        if (!MetaText(specs, "Value_ObligatoryConstrFields").isEmpty())
            SetCompObligatoryColor(Control, !dm.ViewSpecIsObligatory(record, statusConstraints));
    }
    // 17.
    const auto *lookup = dynamic_cast<TkSQLLookup *>(Control);
    // The value against its rules, as a save checks it.
    if (DoCheck && !(lookup && !lookup->AutoLookup) && !CheckExitValue(Control, fieldName))
        return;
    // 18.
    if (!isServerCheck && field)
        ApplyChildFields(fieldName, MetaText(specs, "ChildFields"), viewId);
    // 19: the rules may move the table's row; the field's own row is found again after them.
    {
        // The rule texts are all copied before the first rule is applied, since reading them later
        // could read another field's row.
        const QString enable = MetaText(specs, "EditEnableFields"), disable = MetaText(specs, "EditDisableFields");
        const QString show = MetaText(specs, "EditShowFields"), hide = MetaText(specs, "EditHideFields");
        // With a server check, neither the child fields above nor the set-null rule is applied on
        // the client.
        const QString setNull = isServerCheck ? QString() : MetaText(specs, "EditSetNullFields");
        ApplyEnableFields(fieldName, enable, disable, true);
        ApplyShowFields(fieldName, show, hide, true);
        if (!setNull.isEmpty())
            ApplySetNullFields(fieldName, setNull);
    }
    // 20. The captions are worked out once: when the set-value rules of step 24 run, after them (what they
    // write is what the captions read); a set-value rule's own exit leaves them to the exit running the rules.
    const bool reshows = ItemPosInList(fieldName, RefreshTabFields, QStringLiteral(";"), false) > 0;
    if (!isServerCheck && activityId == -1 && !SettingValue && reshows)
        RefreshDependentCaptions(Control, viewId);
    // 21.
    overrides.Cancel();
    // Entries left from an earlier exit are removed even when this one sends nothing, so a later
    // request does not carry a field that was not its cause.
    body.SenderField().Clear();
    // 22, 23.
    if (isServerCheck || activityId != -1) {
        TXMLSenderField sent = body.SenderField().Add();
        sent.Set_FieldName(fieldName);
        sent.Set_OldValue(OldCompValue);
        sent.Set_NewValue(value);
        body.Lookup().Clear();
        // GoToNextComponent is set by CMDialogKey when Tab is pressed. The field's spec id is
        // noted before the request, because the form is shown again afterwards and the move to the
        // next field has to be resumed from there. A focus parked on TestLabel is not such a move.
        if (GoToNextComponent && QApplication::focusWidget() != TestLabel && !SettingValue && window() &&
            QApplication::activeWindow() && isVisible()) {
            ActiveComp_Tag = viewSpecId;
            ActiveComp_GoToNext = true;
        }
        // The Tab mark is used up by one exit, whether or not it was passed on, so a later exit by
        // mouse does not move the focus further.
        GoToNextComponent = false;
        bool accepted = true;
        // A server check takes precedence over an activity when the field has both. Check 4 sends
        // request 43 from an edit and 42 otherwise; the remaining checks send 10 and 9.
        if (isServerCheck)
            accepted = DoDataRequest(serverCheck == 4 ? (IsFromEdit ? 43 : 42) : (IsFromEdit ? 10 : 9), false, QString());
        else
            accepted = DoObjectActivityClick(nullptr, activityId, false, false, false, QString());
        // After a refusal the baseline is still the old one, so leaving the control again sends
        // the request again, even with the same text.
        if (!accepted) {
            SendFocusBack(Control);
            return;
        }
    } else {
        GoToNextComponent = false;
    }
    // Adopted before the re-show and the set-value rules, so that an exit of this control caused
    // by them finds the value unchanged and stops in BeginCompExit.
    OldCompValue = value;
    OldEM.clear();
    // 24.
    if (isServerCheck || activityId != -1 || reshows)
        praviFormShow(nullptr, false, true, true, true, -1, true);
    else if (!SettingValue) {
        ApplyAllSetValueConstraints();
        // 20, under the request's layout overrides as the step reads them.
        const int again = dm.ApplyViewSpecOverrides(Request);
        const auto cancelAgain = ScopeGuard([&] {
            if (again != -1)
                dm.CancelViewSpecOverrides(again);
        });
        RefreshDependentCaptions(Control, viewId);
    }
    // 25.
    if (DeferUpdateChanged)
        UpdateChangedPending = true;
    else
        UpdateChanged();
}

// Returns false only for kind 71, when the repeated entry is missing or differs; the focus then
// goes back to the control. Kind 90002 is the only one that changes Value itself, the others write
// to Field alone.
bool TClientEdit::CipherExitValue(QWidget *Control, TField *Field, int Kind, QString &Value)
{
    TksDM &dm = *ksDM;
    TClientDataSet *record = ClientDataSet.get();
    switch (Kind) {
    case 71: {
        if (!Control->isVisible() || !IsCompEditable(Control))
            return true;
        // The two entries are compared in their ciphered form, which relies on EncryptText giving
        // the same result for the same input. Without an InputValueWizard the question counts as
        // unanswered and the field is not written.
        QString first;
        EncryptText(Value, first);
        QString again;
        const bool answered = dm.InputValueWizard &&
                              dm.InputValueWizard(dm.DoLocalize(161, QStringLiteral("Zamenjava gesla")), QString(),
                                                  dm.DoLocalize(181, QStringLiteral("Novo geslo - znova:")), 71, again);
        if (!answered) {
            SendFocusBack(Control);
            return false;
        }
        QString second;
        EncryptText(again, second);
        if (first != second) {
            ShowInfoBox(dm.DoLocalize(165, QStringLiteral("Gesli nista enaki.")));
            SendFocusBack(Control);
            return false;
        }
        EnsureRecordEditing(record);
        Field->SetAsString(first);
        return true;
    }
    case 2006: {
        QString ciphered;
        EncryptText(Value, ciphered);
        EnsureRecordEditing(record);
        Field->SetAsString(ciphered);
        return true;
    }
    case 7100: {
        if (!dm.NetClient)
            throw Exception(QStringLiteral("NetClient not available. AESEncrypt not possible."));
        // Ciphered before the record is put into edit state, so an exception from here leaves the
        // record as it was.
        const QString ciphered = dm.NetClient->AESEncrypt(Value);
        EnsureRecordEditing(record);
        Field->SetAsString(ciphered);
        return true;
    }
    case 90002:
        // "00123456789012345678" has 20 characters and is stored as its last 18,
        // "123456789012345678". A value of another length or beginning is left alone.
        if (Value.size() == 20 && Value.startsWith(QLatin1String("00"))) {
            Value = Value.right(18);
            EnsureRecordEditing(record);
            Field->SetAsString(Value);
        }
        return true;
    default:
        return true;
    }
}

// Keeps the display fields beside a key field in step with the newly chosen key: __A for the
// alias, __I for the image and __T0 upwards for the texts. Companions that the record does not
// have are skipped, and lookups without AutoLookup are not handled.
void TClientEdit::FillLookupCompanions(QWidget *Control, const QString &FieldName)
{
    auto *lookup = dynamic_cast<TkSQLLookup *>(Control);
    auto *combo = dynamic_cast<TkSQLDBComboBox *>(Control);
    TClientDataSet *record = ClientDataSet.get();
    if (!record || !((lookup && lookup->AutoLookup) || combo))
        return;
    const bool logging = record->LogChanges();
    // Companion fields only mirror the key, so writing them is kept out of the change log. The
    // guard puts back the previous setting, which need not have been true.
    record->SetLogChanges(false);
    const auto restore = ScopeGuard([record, logging] { record->SetLogChanges(logging); });
    const auto write = [record](TField *target, const QString &text) {
        EnsureRecordEditing(record);
        if (text.isEmpty())
            target->Clear();
        else
            target->SetAsString(text);
    };
    // For a lookup whose key is not valid, the text is still kept if the target is a text field,
    // but a target of another type is cleared, as it could not take free text. A combo box gives
    // its visible text only when it has no LookupCaptionFields.
    const auto aliasText = [&](const QString &lookupText, TField *target) {
        if (combo)
            return combo->LookupCaptionFields.isEmpty() ? combo->currentText() : QString();
        const bool plainText = target->DataType() == ftString || target->DataType() == ftWideString ||
                               target->DataType() == ftMemo || target->DataType() == ftWideMemo;
        return (lookup->KeyValueOk() || plainText) ? lookupText : QString();
    };
    if (TField *alias = record->FindField(FieldName + QStringLiteral("__A")))
        write(alias, aliasText(combo ? QString() : lookup->AliasValue, alias));
    if (TField *image = record->FindField(FieldName + QStringLiteral("__I")); image && !image->ReadOnly) {
        const int index = lookup ? lookup->ImageIndex : -1;
        write(image, QString::number(index < 0 ? -1 : ksDM->GetksImageIndexId(index)));
    }
    // The numbering must be without gaps: with __T0, __T1 and __T3 present, the loop ends at the
    // missing __T2 and __T3 is not touched. Texts after the first are cleared, because they
    // belonged to the previous key.
    for (int n = 0;; ++n) {
        TField *text = record->FindField(FieldName + QStringLiteral("__T") + QString::number(n));
        if (!text)
            break;
        if (n == 0)
            write(text, combo ? combo->currentText() : aliasText(lookup->TextValue, text));
        else
            write(text, QString());
    }
}

// Passes a changed parent value to the fields named in ChildFields. Lookups get new filter
// conditions and lose a key that no longer fits, combo boxes with a prefix or filter likewise, and
// other children receive the parent's value as their own.
void TClientEdit::ApplyChildFields(const QString &FieldName, const QString &ChildFields, int ViewId)
{
    TksDM &dm = *ksDM;
    TClientDataSet *record = ClientDataSet.get();
    TField *parent = record ? record->FindField(FieldName) : nullptr;
    if (!parent || ChildFields.trimmed().isEmpty())
        return;
    TClientDataSet *specs = dm.ksViewSpecCDS.get();
    // The search for a child's row moves the table, while CompExitChanged goes on reading the
    // parent's row afterwards.
    const TBookmark mark = specs->GetBookmark();
    const auto back = ScopeGuard([specs, &mark] {
        if (specs->BookmarkValid(mark))
            specs->GotoBookmark(mark);
    });
    // In ClientMode 1 the record stays in edit state after a child is written; in the other modes
    // each change is posted at once.
    const bool online = dm.ClientMode != 1;
    const auto clear = [&](TField *target) {
        EnsureRecordEditing(record);
        target->Clear();
        if (online)
            record->Post();
    };
    const QString marker = QStringLiteral("$") + FieldName + QStringLiteral("$");
    for (const QString &raw : ChildFields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = raw.trimmed();
        TField *child = record->FindField(name);
        if (!child)
            continue;
        QWidget *control = CompListControl(name);
        if (auto *lookup = dynamic_cast<TkSQLLookup *>(control)) {
            bool changed = false;
            // A new history date alone refreshes the lookup but keeps the child's key.
            if (lookup->HistoryDateField.compare(FieldName, Qt::CaseInsensitive) == 0 &&
                double(parent->AsDateTime()) != double(lookup->HistoryDateValue)) {
                lookup->HistoryDateValue = parent->AsDateTime();
                changed = true;
            }
            if (!lookup->LookupPrefixKeyField.isEmpty() &&
                lookup->ParentField.compare(FieldName, Qt::CaseInsensitive) == 0 &&
                lookup->LookupPrefixKey != parent->AsString()) {
                // The old key was chosen under the old prefix, so it is cleared once the new
                // prefix is in place.
                lookup->LookupPrefixKey = parent->AsString();
                clear(child);
                changed = true;
            }
            // For a parent named Partner the filter is searched for "$Partner$". The child is
            // cleared on every change of the parent, since the old key may fall outside the new
            // filter.
            if (lookup->LookupSQLFilter.contains(marker, Qt::CaseInsensitive)) {
                clear(child);
                changed = true;
            }
            if (changed)
                lookup->DoRefresh();
            continue;
        }
        if (auto *combo = dynamic_cast<TkSQLDBComboBox *>(control);
            combo && (!combo->LookupPrefixKeyField.isEmpty() || combo->LookupSQLFilter.contains(QLatin1Char('$')))) {
            // Both the comparison and the stored prefix use the first 255 characters. With a
            // parent of 300 characters, comparing the full text would find a difference every time
            // and clear the child needlessly.
            if (!combo->LookupPrefixKeyField.isEmpty() &&
                combo->ParentField.compare(FieldName, Qt::CaseInsensitive) == 0 &&
                combo->LookupPrefixKey != parent->AsString().left(255)) {
                combo->LookupPrefixKey = parent->AsString().left(255);
                clear(child);
            }
            if (combo->LookupSQLFilter.contains(marker, Qt::CaseInsensitive))
                clear(child);
            continue;
        }
        // Any other child takes the parent's value, unless its kind takes its key from a prefix.
        if (!kLocate(specs, QStringLiteral("ksViewId;FieldName"), std::vector<Variant>{Variant(ViewId), Variant(name)}))
            continue;
        const int kind = StrToIntDef(MetaText(specs, "ksSfkId").trimmed(), -1);
        // The parent's value is not copied to a child without a known kind, nor to one whose kind
        // has a PrefixKeyField.
        if (kind == -1 || !dm.LocateSfk(kind) || !MetaText(dm.ksSfkCDS.get(), "PrefixKeyField").isEmpty())
            continue;
        EnsureRecordEditing(record);
        child->SetAsString(parent->AsString());
        if (online)
            record->Post();
        if (auto *childLookup = dynamic_cast<TkSQLLookup *>(control))
            childLookup->DoRefresh();
    }
}

// Walks the rows of the view and renews what may depend on other fields: enabled state, obligatory
// colour and formula captions. The table's position is put back at the end, so it can be called in
// the middle of an exit.
void TClientEdit::RefreshDependentCaptions(QWidget *Left, int ViewId)
{
    TksDM &dm = *ksDM;
    TClientDataSet *specs = dm.ksViewSpecCDS.get();
    const TBookmark mark = specs->GetBookmark();
    const auto back = ScopeGuard([specs, &mark] {
        if (specs->BookmarkValid(mark))
            specs->GotoBookmark(mark);
    });
    const bool newerMetadata = MetaHas(specs, "Value_ObligatoryConstrFields");
    const TField *viewField = specs->FindField(QStringLiteral("ksViewId"));
    const TField *required = specs->FindField(QStringLiteral("RequiredForLoad"));
    const TField *nameField = specs->FindField(QStringLiteral("FieldName"));
    if (!viewField || !nameField)
        return;
    const TField *afterField = specs->FindField(QStringLiteral("TextAfter"));
    const TField *labelField = specs->FindField(QStringLiteral("EditDisplayLabel"));
    const TField *obligatoryConstr = specs->FindField(QStringLiteral("Value_ObligatoryConstrFields"));
    const TField *enabledConstr = specs->FindField(QStringLiteral("EditEnabledConstrFields"));
    const auto text = [](const TField *f) { return f ? f->AsString() : QString(); };
    for (specs->First(); !specs->Eof(); specs->Next()) {
        // The RequiredForLoad test applies only where the metadata has that column; without it,
        // every row of the view is looked at.
        if (viewField->AsInteger() != ViewId || (required && required->AsString() != QLatin1String("1")))
            continue;
        const QString after = text(afterField);
        const QString label = text(labelField);
        const bool constrained = newerMetadata && (!text(obligatoryConstr).isEmpty() || !text(enabledConstr).isEmpty());
        // The sign with code 0x00A7, or a leading "!" in the label, marks a caption that is worked
        // out from values. Rows with fixed captions and no constraints are skipped, as nothing
        // about them can change.
        const bool formula = after.contains(QChar(0x00A7)) || label.contains(QChar(0x00A7)) || label.startsWith(QLatin1Char('!'));
        if (!constrained && !formula)
            continue;
        QWidget *control = CompListControl(nameField->AsString());
        if (!control)
            continue;
        if (constrained && control != Left) {
            if (!MetaText(specs, "EditEnabledConstrFields").isEmpty())
                SetCompEnabled(control, IsViewSpecEditEnabled());
            if (!MetaText(specs, "Value_ObligatoryConstrFields").isEmpty())
                SetCompObligatoryColor(control, !dm.ViewSpecIsObligatory(ClientDataSet.get(), CheckStatusConstraints));
        }
        // Labels are found by their place among the form's components: the caption right before
        // the control, the text after it one or two places behind. Creating the components in
        // another order would put captions on the wrong labels.
        const int index = ComponentIndex(control);
        if (!after.isEmpty()) {
            auto *next = qobject_cast<QLabel *>(Component(index + 1));
            if (!next)
                next = qobject_cast<QLabel *>(Component(index + 2));
            if (next)
                next->setText(QStringLiteral("  ") + CalcFormulaCaption(after, ViewId, ViewCaption, IsLeafCaption, 0));
        }
        if (!label.isEmpty()) {
            const QString caption = CalcFormulaCaption(dm.TvoriEditDisplayLabel(label, ClientDataSet.get()), ViewId,
                                                       ViewCaption, IsLeafCaption, 0);
            // An empty result leaves the present caption standing.
            if (auto *before = qobject_cast<QLabel *>(Component(index - 1)); before && !caption.isEmpty())
                before->setText(caption);
        }
    }
}
