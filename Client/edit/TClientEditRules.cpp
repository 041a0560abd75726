// The record edit form's dependent field rules: enabling and showing other fields, emptying or setting
// them, a field's own set-value rule; the change handlers of combos, check boxes and radio groups, and the
// field's server-check button.

#include "Client/edit/TClientEdit.h"
#include "Client/edit/TEditRecord.h"
#include "Client/edit/TEditRules.h"

#include "Client/controls/kDBComboBox.h"
#include "Client/controls/kSQLLookup.h"
#include "Client/grid/GridMetadata.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/kRecordConditions.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/session/TksDM.h"
#include "Client/transport/kNetFieldSerialisation.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/dbctrls/DBCheckBox.h"
#include "Platform/dbctrls/DBRadioGroup.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/Sound.h"

#include <QApplication>
#include <QCheckBox>

#include <memory>
#include <utility>

// ---- the rule texts -------------------------------------------------------------------------------------------

QStringList EditRuleLines(const QString &Text)
{
    QStringList lines;
    QString normal = Text;
    // CRLF is replaced before a lone CR, so that a pair becomes one break. The text "A\r\n B
    // \r\rC" gives the lines A, B and C; empty text gives an empty list.
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString &line : normal.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    return lines;
}

// A null result means the text is not bracketed, which ParseSetNullRule tests for. Just the
// outermost signs are removed: "[Cost]" gives Cost, while "[Cost]:[3]" gives "Cost]:[3", from
// which that method splits the count.
QString BracketedFieldName(const QString &Value)
{
    if (Value.size() < 2 || !Value.startsWith(QLatin1Char('[')) || !Value.endsWith(QLatin1Char(']')))
        return QString();
    return Value.mid(1, Value.size() - 2);
}

// A line is an optional condition, a target and an optional value. "Price" asks for the target to
// be emptied, "Price=5" sets a literal, "Price=[Cost]" copies a field and "Price=[Cost]:[3]"
// copies its first three characters.
TSetNullRule ParseSetNullRule(const QString &Line)
{
    TSetNullRule rule;
    QString text = Line;
    TakeLeadingTag(text, false, rule.Condition);
    // The cut is the condition's length plus two for the signs around it, so a condition of 3
    // characters removes 5. The test for a leading ! also removes the two signs of an empty
    // condition.
    if (!rule.Condition.isEmpty() || text.startsWith(QLatin1Char('!')))
        text = text.mid(rule.Condition.size() + 2);
    // HasValue keeps "Price" apart from "Price=": the first is handled by the kind of control, the
    // second writes an empty value.
    rule.HasValue = text.contains(QLatin1Char('='));
    if (!rule.HasValue) {
        rule.Target = text.trimmed();
        return rule;
    }
    QString value;
    SplitAtFirst(text, QLatin1Char('='), rule.Target, value);
    rule.Target = rule.Target.trimmed();
    const QString inner = BracketedFieldName(value);
    // A value without brackets is a literal and is kept as it stands; Source stays empty, which is
    // how ApplySetNullFields tells the two apart.
    if (inner.isNull() || value.isEmpty()) {
        rule.Value = value;
        return rule;
    }
    // For "Cost]:[3" the separator is at 4, so Source is Cost and the count is read from position
    // 7. A count that is no number becomes 0, which means no limit.
    const qsizetype count = inner.indexOf(QLatin1String("]:["));
    if (count >= 0) {
        rule.Source = inner.left(count);
        rule.Count = StrToIntDef(inner.mid(count + 3), 0);
    } else {
        rule.Source = inner;
    }
    return rule;
}

// A Count below 1 takes the whole text. With 3, ABCDE gives ABC, and a text shorter than Count
// comes back unchanged.
QString SetNullSourceText(const QString &SourceText, int Count)
{
    return Count >= 1 ? SourceText.left(Count) : SourceText;
}

namespace {

// Empty text clears the field instead of going through SetAsString's conversion.
void WriteOrClear(TField *target, const QString &value)
{
    if (value.isEmpty())
        target->Clear();
    else
        target->SetAsString(value);
}

// Whether the check field is set: a flag (size 1) other than "0", any other field not empty. A flag with
// an empty text counts as missing.
enum class TCheckState { Missing, Unset, Set };

TCheckState CheckState(const TDataSet *record, const QString &fieldName)
{
    const TField *field = record && record->Active() ? record->FindField(fieldName) : nullptr;
    if (!field)
        return TCheckState::Missing;
    const QString text = field->AsString();
    // The field's size changes the meaning of its text. With size 1, "0" is Unset, "1" is Set and
    // empty is Missing; with size 10, "0" is Set and empty is Unset.
    if (field->Size() == 1) {
        if (text.isEmpty())
            return TCheckState::Missing;
        return text == QLatin1String("0") ? TCheckState::Unset : TCheckState::Set;
    }
    return text.isEmpty() ? TCheckState::Unset : TCheckState::Set;
}

// Used for names that have no control of their own: a data set field is then reached through its
// detail grid.
bool IsNestedField(const TDataSet *record, const QString &name)
{
    const TField *field = record ? record->FindField(name) : nullptr;
    return field && field->DataType() == ftDataSet;
}

} // namespace

// ---- enabling and showing -----------------------------------------------------------------------------------------

void TClientEdit::ApplyEnableFields(const QString &FieldName, const QString &EnableFields, const QString &DisableFields,
                                    bool Always)
{
    if (EnableFields.isEmpty() && DisableFields.isEmpty())
        return;
    TClientDataSet *record = ClientDataSet.get();
    // A name that has neither a control nor a nested data set field is passed over without a
    // message.
    const auto apply = [&](const QString &list, bool enabled) {
        for (const QString &name : EditRuleLines(list)) {
            if (QWidget *control = CompListControl(name))
                SetCompEnabled(control, enabled);
            else if (IsNestedField(record, name))
                SetDetailGridEnabled(name, enabled);
        }
    };
    const TCheckState state = CheckState(record, FieldName);
    // With no usable check value both lists are disabled, whatever Always says.
    if (state == TCheckState::Missing) {
        apply(EnableFields, false);
        apply(DisableFields, false);
        return;
    }
    const bool set = state == TCheckState::Set;
    // Without Always the rules can only disable: an unset field disables the enable list, a set
    // one the disable list. With Always both lists are applied, in opposite directions, and a name
    // in both ends up as the disable list says.
    if (Always || !set)
        apply(EnableFields, set);
    // A set field's disable list disables a detail grid of a nested field too.
    if (Always || set)
        apply(DisableFields, !set);
}

void TClientEdit::ApplyShowFields(const QString &FieldName, const QString &ShowFields, const QString &HideFields,
                                  bool Always)
{
    if (ShowFields.isEmpty() && HideFields.isEmpty())
        return;
    TClientDataSet *record = ClientDataSet.get();
    const TCheckState state = CheckState(record, FieldName);
    // The two flags differ in one case, the hide list of a missing check field, where controls are
    // hidden but detail grids are shown.
    const auto apply = [&](const QString &list, bool visible, bool gridVisible) {
        for (QString line : EditRuleLines(list)) {
            QString condition;
            // The line is a copy because the condition's tag is cut from it here; what remains is
            // the field name.
            TakeLeadingTag(line, true, condition);
            // A line whose condition fails leaves its target as it is, neither shown nor hidden.
            // For a missing check field conditions are not evaluated, so each line applies.
            if (!condition.isEmpty() && state != TCheckState::Missing &&
                !ksDM->ZapisIzpolnjujePogoje(record, condition, true, nullptr, nullptr, 2))
                continue;
            const QString name = line.trimmed();
            if (QWidget *control = CompListControl(name))
                SetCompVisible(control, visible);
            else if (IsNestedField(record, name))
                SetDetailGridVisible(name, gridVisible);
        }
    };
    if (state == TCheckState::Missing) {
        apply(ShowFields, false, false);
        apply(HideFields, false, true);
        return;
    }
    const bool set = state == TCheckState::Set;
    // As with enabling, a call without Always can only hide; showing a field again needs Always.
    if (Always || !set)
        apply(ShowFields, set, set);
    if (Always || set)
        apply(HideFields, !set, !set);
}

// ---- emptying and setting values ---------------------------------------------------------------------------------

void TClientEdit::ApplySetNullFields(const QString &FieldName, const QString &SetNullFields)
{
    Q_UNUSED(FieldName);
    TClientDataSet *record = ClientDataSet.get();
    if (!record || !record->Active())
        return;
    for (const QString &line : EditRuleLines(SetNullFields)) {
        const TSetNullRule rule = ParseSetNullRule(line);
        // A failed condition skips this line alone. Conditions and sources are read as each line
        // comes up, so a later line sees what earlier ones wrote.
        if (!rule.Condition.isEmpty() && !ksDM->ZapisIzpolnjujePogoje(record, rule.Condition, true, nullptr, nullptr, 2))
            continue;
        QWidget *control = CompListControl(rule.Target);
        TField *target = nullptr;
        QString value;
        // A line with a value works without a control, straight on the record. A bare target needs
        // both a control and a field, otherwise it is skipped.
        if (rule.HasValue) {
            target = record->FieldByName(rule.Target);
            if (!rule.Source.isEmpty()) {
                const TField *source = record->FindField(rule.Source);
                // A source field the record lacks gives empty text, so the target is cleared
                // rather than left alone.
                value = source ? SetNullSourceText(source->AsString(), rule.Count) : QString();
            } else {
                value = rule.Value;
            }
        } else {
            if (!control)
                continue;
            target = record->FindField(rule.Target);
            if (!target)
                continue;
            // A bare target unchecks a check box by storing 0; any other control's field is
            // emptied.
            value = qobject_cast<QCheckBox *>(control) ? QStringLiteral("0") : QString();
        }
        // An equal value causes no edit state and no exit rules. This also ends a chain of rules
        // that leads back to a value already set.
        if (target->AsString() == value)
            continue;
        if (control) {
            // Entered, set and left without the value check, so that the target's own rules follow.
            CompOnEnter(control);
            EnsureRecordEditing(record);
            WriteOrClear(target, value);
            CompExit(control, false);
            if (auto *lookup = dynamic_cast<TkSQLLookup *>(control))
                lookup->DoRefresh();
        } else {
            // With no control there is no enter or exit, so the target's own rules are not started
            // from here.
            EnsureRecordEditing(record);
            WriteOrClear(target, value);
        }
    }
}

// The numbered steps are: pick the line whose condition holds, resolve its variables, find the
// target and a [source] field, replace OLDVALUE, stop if nothing changes or else write, bring a
// lookup or combo in line, and leave the control. Without a control the value is still written to
// the record.
void TClientEdit::SetValueConstraint(QWidget *Control, bool HasControl, const QString &Constraint,
                                     const QString &FieldName)
{
    // Writing a value and leaving the control can start the rules again. The flag turns such
    // nested calls away, and the guard lowers it on every return path.
    if (SettingValue)
        return;
    SettingValue = true;
    const auto done = ScopeGuard([this] { SettingValue = false; });
    TksDM &dm = *ksDM;
    TClientDataSet *record = ClientDataSet.get();
    if (!record || !record->Active())
        return;
    // 1.
    QString rule = Constraint;
    // 0x00A7 is the § sign that encloses variables. Expansion needs the variable table open;
    // without it the text goes on unexpanded.
    if (rule.contains(QChar(0x00A7)) && dm.ksVariableCDS && dm.ksVariableCDS->Active()) {
        TClientDataSetRecords variables(dm.ksVariableCDS.get());
        rule = ExpandVariables(rule, &variables);
    }
    QString value;
    bool found = false;
    {
        // The wrapper around the record lives for this block alone, so it is gone before the
        // record is written below.
        TClientDataSetRecords rows(record);
        PickConditionalLine(&rows, rule, true, value, &dm.StructureVersions.Lines(), found);
    }
    // No matching line leaves the field untouched, unlike a line that was found with an empty
    // value, which clears it.
    if (!found)
        return;
    // 2.
    if (value.contains(QChar(0x00A7)))
        value = dm.PretvoriPrekoVsehSpremenljivk(this, FieldName, value, false).ToString();
    // 3.
    TField *target = record->FindField(FieldName);
    if (!target)
        return;
    TField *source = nullptr;
    if (const QString sourceName = BracketedFieldName(value); !sourceName.isEmpty()) {
        // A bracketed name the record lacks ends the rule without a write; it is not taken as
        // literal text.
        source = record->FindField(sourceName);
        if (!source)
            return;
        value = source->AsString();
    }
    // 4.
    if (value == QLatin1String("OLDVALUE"))
        value = target->OldValue().ToString();
    // 5.
    if (target->AsString() == value)
        return;
    // Entered only after the equality test, so an unchanged field is neither entered nor left.
    // Step 8 has the same condition, which keeps enter and exit paired.
    if (HasControl && Control)
        CompEnter(Control);
    EnsureRecordEditing(record);
    ++SetValueWrites;
    // Between two date-time fields the value is copied as a date-time, without a detour through
    // text formatting.
    if (value.isEmpty())
        target->Clear();
    else if (source && dynamic_cast<TDateTimeField *>(source) && dynamic_cast<TDateTimeField *>(target))
        target->SetAsDateTime(source->AsDateTime());
    else
        target->SetAsString(value);
    // 6, 7: a lookup or SQL combo shows the value with the source's companions.
    const auto copyCompanions = [&] {
        // Companions are matched by suffix: from Cust to Buyer, Cust__A goes to Buyer__A, Cust__T0
        // to Buyer__T0 and Cust__I to Buyer__I. A copy needs both fields, but the source's text is
        // returned for display even when the target has no such field.
        const QString from = source->FieldName(), to = target->FieldName();
        const auto copy = [&](const QString &suffix) {
            const TField *a = record->FindField(from + suffix);
            TField *b = record->FindField(to + suffix);
            if (a && b)
                b->SetValue(a->Value());
            return a ? a->AsString() : QString();
        };
        const QString alias = copy(QStringLiteral("__A"));
        QStringList texts;
        // The text fields are counted from 0 up to the first gap: with __T0, __T1 and __T3
        // present, two are copied.
        for (int n = 0; record->FindField(from + QStringLiteral("__T") + QString::number(n)); ++n)
            texts << copy(QStringLiteral("__T") + QString::number(n));
        const QString image = copy(QStringLiteral("__I"));
        return std::make_pair(alias, std::make_pair(texts.join(QLatin1Char(' ')), image));
    };
    if (auto *lookup = dynamic_cast<TkSQLLookup *>(Control)) {
        if (value.isEmpty()) {
            lookup->ClearValues();
        } else if (!source) {
            // A literal value has no companion fields to take the display from, so the lookup is
            // refreshed instead.
            lookup->DoRefresh();
        } else {
            const auto [alias, rest] = copyCompanions();
            int sourceKind = -1;
            TClientDataSet *specs = dm.ksViewSpecCDS.get();
            const TBookmark mark = specs->GetBookmark();
            // The source's kind is looked up in this form's view, to see whether its companions
            // suit the target. If the kinds differ, or the source has no specification and stays
            // at -1 while the lookup has another kind, the lookup is refreshed.
            if (kLocate(specs, QStringLiteral("ksViewId;FieldName"),
                        std::vector<Variant>{Variant(Request.Body().Master_ksViewId()), Variant(source->FieldName())}))
                sourceKind = StrToIntDef(MetaText(specs, "ksSfkId").trimmed(), -1);
            if (specs->BookmarkValid(mark))
                specs->GotoBookmark(mark);
            if (sourceKind != lookup->ksSfkId) {
                lookup->DoRefresh();
            } else {
                // An image text that is empty or no number is passed on as -1.
                const int image = dm.GetImageIndex(StrToIntDef(rest.second, -1));
                lookup->SetValues(lookup->LookupPrefixKey, value, alias, rest.first, QString::number(image),
                                  !value.isEmpty() && value != QLatin1String("-1"));
            }
        }
    } else if (auto *combo = dynamic_cast<TkSQLDBComboBox *>(Control)) {
        if (value.isEmpty()) {
            combo->setCurrentIndex(-1);
        } else if (source) {
            const auto [alias, rest] = copyCompanions();
            // Value, alias and text are each cut to 255 characters for the combo; the field itself
            // has already received the full value.
            combo->SetValue(combo->LookupPrefixKey, value.left(255), alias.left(255), rest.first.left(255), rest.second,
                            value != QLatin1String("-1"));
        } else {
            // The list is loaded only when it lacks the value. If the value is still absent
            // afterwards, indexOf gives -1 and nothing is selected.
            if (!combo->Values.contains(value))
                combo->GetComboValues(this);
            combo->setCurrentIndex(int(combo->Values.indexOf(value)));
        }
        combo->setToolTip(combo->currentText());
    }
    // 8.
    if (HasControl && Control) {
        // The exit can move the specifications, so their row is kept for the code that called this
        // rule.
        TClientDataSet *specs = dm.ksViewSpecCDS.get();
        const TBookmark mark = specs->GetBookmark();
        // Rules the exit starts do nothing while this one runs.
        CompExit(Control, false);
        if (specs->BookmarkValid(mark))
            specs->GotoBookmark(mark);
    }
}

void TClientEdit::ApplyAllSetValueConstraints()
{
    // A run asked for by a rule's own exit sets nothing: the rule that runs keeps the others out.
    if (SettingValue)
        return;
    ++SetValueConstraintRuns;
    // The changed state and the buttons that follow it are worked out once, after every rule has run.
    const bool outer = !DeferUpdateChanged;
    DeferUpdateChanged = true;
    // Only the outermost run acts here; an inner one leaves the deferral to it. The flag is
    // lowered and the pending mark cleared before UpdateChanged is called, so the update is done
    // once and not left marked for later.
    const auto changed = ScopeGuard([this, outer] {
        if (!outer)
            return;
        DeferUpdateChanged = false;
        if (std::exchange(UpdateChangedPending, false))
            UpdateChanged();
    });
    // The two lists belong together by index. The shorter one sets the bound, so 5 names with 4
    // constraints run 4 rules.
    const int n = int(std::min(SetValue_FieldName.size(), SetValue_Constraint.size()));
    for (int i = 0; i < n; ++i) {
        QWidget *control = CompListControl(SetValue_FieldName.at(i));
        SetValueConstraint(control, control != nullptr, SetValue_Constraint.at(i), SetValue_FieldName.at(i));
    }
}

// ---- list controls --------------------------------------------------------------------------------------------------

void TClientEdit::WriteChosenValue(QWidget *Control, TField *Field, const QString &Value)
{
    // Choosing the value already stored does nothing: no edit state, and no exit rules.
    if (!Field || Field->AsString() == Value)
        return;
    // The old text must be taken before the write below, or the exit would compare the new value
    // with itself.
    if (!DoNotSet_OldCompValue) {
        OldCompValue = FieldToStoredText(Field);
        OldEM.clear();
    }
    EnsureRecordEditing(ClientDataSet.get());
    Field->SetAsString(Value);
    // Called after the write, so that what follows from leaving the control works with the new
    // value.
    CompOnExit(Control);
}

void TClientEdit::ComboChange(QObject *Sender)
{
    auto *combo = dynamic_cast<TkDBComboBox *>(Sender);
    // The focus test keeps out index changes made in code while the user is elsewhere, and the
    // state test keeps this handler from starting an edit itself.
    if (!combo || QApplication::focusWidget() != combo || !combo->Field() || !IsRecordEditing(ClientDataSet.get()))
        return;
    const int at = combo->currentIndex();
    // Values runs parallel to the items. With 3 stored values, index 1 gives the second of them,
    // index 3 falls back to the item's own text, and -1 gives empty text.
    const QString value = at < 0 ? QString() : at < combo->Values.size() ? combo->Values.at(at) : combo->itemText(at);
    WriteChosenValue(combo, combo->Field(), value);
}

void TClientEdit::CheckBoxClick(QObject *Sender)
{
    auto *box = dynamic_cast<TDBCheckBox *>(Sender);
    if (!box || QApplication::focusWidget() != box || !box->Field() || !IsRecordEditing(ClientDataSet.get()))
        return;
    if (box->Field()->DataType() == ftBoolean)
        return; // the box writes a Boolean field itself
    // The field receives the box's own texts for the two states, which need not be 1 and 0.
    WriteChosenValue(box, box->Field(), box->isChecked() ? box->ValueChecked() : box->ValueUnchecked());
}

bool TClientEdit::OneWayCheckBoxMouseDown(QObject *Sender) { return CheckBoxKeepChecked(Sender); }
bool TClientEdit::OneWayCheckBoxKeyDown(QObject *Sender) { return CheckBoxKeepChecked(Sender); }

// True means the box was already checked and the notice was shown. An unchecked or partially
// checked box, or a sender that is no check box, gives false without a message.
bool TClientEdit::CheckBoxKeepChecked(QObject *Sender)
{
    auto *box = qobject_cast<QCheckBox *>(Sender);
    if (!box || box->checkState() != Qt::Checked)
        return false;
    ShowInfoBox(ksDM->DoLocalize(748, QStringLiteral("Te lastnosti ne morete izključiti.")));
    return true;
}

void TClientEdit::RadioGroupChange(QObject *Sender)
{
    auto *group = dynamic_cast<TDBRadioGroup *>(Sender);
    // UpdatingRadio turns away a change event caused by the write below, which would otherwise
    // enter this handler again.
    if (UpdatingRadio || Destroying || ModalResult == 2 || !group || group->ReadOnly || !group->isEnabled() ||
        !group->Field() || !group->Field()->DataSet() || !group->Field()->DataSet()->Active())
        return;
    TField *field = group->Field();
    // No selected item gives empty text, which WriteOrClear turns into a cleared field.
    const QString value = group->ItemIndex() < 0 ? QString() : group->Value();
    if (field->AsString() == value)
        return;
    UpdatingRadio = true;
    const auto done = ScopeGuard([this] { UpdatingRadio = false; });
    // Unlike ComboChange, this handler starts the edit itself, so a choice also counts when the
    // record was only being viewed.
    EnsureRecordEditing(field->DataSet());
    WriteOrClear(field, value);
}

// ---- the server-check button ----------------------------------------------------------------------------------------

void TClientEdit::ButtonServerCheckClick(QObject *Sender)
{
    auto *button = qobject_cast<QWidget *>(Sender);
    if (!button || !ksDM)
        return;
    TksDM &dm = *ksDM;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard restores the cursor on each of the returns below; override cursors are stacked, so
    // every set needs its own restore.
    const auto cursor = ScopeGuard([] { QApplication::restoreOverrideCursor(); });
    dm.LocateView(Request.Body().Master_ksViewId(), true);
    TClientDataSet *specs = dm.ksViewSpecCDS.get();
    // The button's Tag names the specification row. If it is not found, nothing is sent.
    if (!kLocate(specs, QStringLiteral("ksViewSpecId"), std::vector<Variant>{Variant(button->property("Tag").toInt())}))
        return;
    // Name and mode are read before ciTestExit, since leaving a field can move the specifications.
    const QString fieldName = MetaText(specs, "FieldName");
    const int mode = StrToIntDef(MetaText(specs, "EditServerCheck").trimmed(), 0);
    QWidget *control = CompListControl(fieldName);
    // The field being left must pass its exit test first, so the request is not sent while that
    // test fails.
    if (!ciTestExit())
        return;
    // A hidden control does not qualify. Mode 5 lets a control through that cannot be edited; the
    // other modes require an editable one.
    const bool usable = control && !control->isHidden() && (mode == 5 || IsCompEditable(control));
    if (!usable) {
        MessageBeep();
        return;
    }
    TField *field = CompField(control);
    // Old and new value carry the same stored text, because the button changes nothing itself. A
    // control without a field sends empty text.
    const QString stored = field ? FieldToStoredText(field) : QString();
    TXMLSenderField sent = Request.Body().SenderField().Add();
    sent.Set_FieldName(fieldName);
    sent.Set_OldValue(stored);
    sent.Set_NewValue(stored);
    // The sender field must be filled in before this call, as it travels in the same request body;
    // IsFromEdit chooses between the two request numbers.
    DoDataRequest(IsFromEdit ? 118 : 117, true, QString());
}
