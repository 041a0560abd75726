// The control step for fields whose value is picked from a list: value combos, radio groups, check
// boxes, the payment reference, and the default of the kind chain (a combo over the kind's local list
// file, over a pick list, an SQL combo or an SQL lookup), with the edit-record button and the companion
// fields that spare a lookup of its own; and the handlers those controls are wired to.
#include "Client/edit/TEditBuilder.h"
#include "Client/edit/TEditControls.h"

#include "Client/controls/kDBComboBox.h"
#include "Client/controls/kReferenceE.h"
#include "Client/controls/kSQLLookup.h"
#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/helpers/kTextHelpers.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/dbctrls/DBCheckBox.h"
#include "Platform/dbctrls/DBRadioGroup.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// Looked for in Lookup_HistoryDate to tell a text whose variables must be replaced from a plain
// date or field name.
const QChar ListSectionSign(0x00A7);

// A list's items are separated by ";"; metadata that keeps one item a line gives them by lines.
QString ListText(const QString &text)
{
    // One ";" anywhere decides for the first form, and line breaks are then left in the items.
    // Otherwise "A", CR LF, "B" becomes "A;B"; the CR is dropped first so that it does not stay at
    // the end of an item. A text with neither mark is a single item.
    if (text.contains(QLatin1Char(';')) || !text.contains(QLatin1Char('\n')))
        return text;
    QString joined = text;
    joined.remove(QLatin1Char('\r'));
    joined.replace(QLatin1Char('\n'), QLatin1Char(';'));
    return joined;
}

QStringList Split(const QString &text)
{
    QStringList list;
    SplitText(list, ListText(text), QStringLiteral(";"));
    return list;
}

// A list text with the system variables replaced (both passes), item by item.
QStringList Resolved(TksDM &dm, TClientEdit &form, const QString &fieldName, const QString &text)
{
    QStringList list;
    if (text.isEmpty())
        return list;
    dm.PretvoriPrekoVsehSpremenljivk(&form, fieldName, &list, ListText(text), true);
    // When the replacement delivers no items, the text is split as written, so a list that is not
    // empty does not vanish.
    if (list.isEmpty() && !text.isEmpty())
        list = Split(text);
    return list;
}

bool HasColumn(const TClientDataSet *table, const char *column)
{
    // Asks only whether the column exists, not whether it is filled; no table counts as no column.
    return table && table->FindField(QString::fromLatin1(column));
}

// The position of a value in a list, ignoring letter case; -1 when absent.
int IndexIgnoringCase(const QStringList &values, const QString &value)
{
    // With duplicates the first match wins. An empty value matches only an empty entry, which
    // LocalListCombo relies on for its blank first item.
    for (int i = 0; i < values.size(); ++i)
        if (values.at(i).compare(value, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void SelectWithoutChange(QComboBox *combo, int index)
{
    // The blocker silences the combo's signals, so showing the record's value is not taken for a
    // change made by the user. Index -1 clears the selection.
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(index);
}

// The display values the server sent along with the record for field F (F + "__C" present).
struct TCompanionValues
{
    bool Present = false;
    QString Alias, Captions, Image;
};

TCompanionValues CompanionValues(TksDM &dm, const TClientDataSet *record, const QString &field)
{
    TCompanionValues v;
    // Only the presence of "__C" counts, its content is not read. Without it Present stays false
    // and the callers let the control fetch its own texts.
    if (!record || !record->FindField(field + QStringLiteral("__C")))
        return v;
    v.Present = true;
    if (const TField *alias = record->FindField(field + QStringLiteral("__A")))
        v.Alias = alias->AsString();
    QStringList texts;
    // Texts are numbered from 0 without gaps: "__T0" = "Main" and "__T1" = "Street" give "Main
    // Street", while a missing "__T1" ends the loop even if "__T2" exists.
    for (int n = 0;; ++n) {
        const TField *text = record->FindField(field + QStringLiteral("__T") + QString::number(n));
        if (!text)
            break;
        texts << text->AsString();
    }
    v.Captions = texts.join(QLatin1Char(' '));
    // The image id is turned into an index of the image list. Text that is not a number, also an
    // empty one, gives "-1"; without the column Image stays empty.
    if (const TField *image = record->FindField(field + QStringLiteral("__I"))) {
        bool ok = false;
        const int id = image->AsString().trimmed().toInt(&ok);
        v.Image = QString::number(ok ? dm.GetImageIndex(id) : -1);
    }
    return v;
}

int IntOf(const QString &text, int otherwise) { return StrToIntDef(text.trimmed(), otherwise); }

} // namespace

// ---- the cases by kind -----------------------------------------------------------------------------------------

bool TEditBuilder::ListKind(TEditField &f)
{
    // Kind 2109 becomes a reference edit only outside schema mode; with Schema set it goes to the
    // schema default like the kinds not named here.
    const int k = f.Kind;
    if (IsOneOf(k, {4, 384, 29}))
        ValueCombo(f);
    else if (k == 10 || k == 13)
        RadioGroup(f);
    else if (IsOneOf(k, {9, 2004, 46, 69}))
        CheckBox(f);
    else if (k == 2109 && !Schema)
        ReferenceEdit(f);
    else if (Schema)
        SchemaDefaultKind(f);
    else
        DefaultKind(f);
    // A field is never declined, because the two default branches take whatever kind is left over.
    return true;
}

// The one-time part of a combo's set-up: callers run it only right after creating the combo. On a
// second run the change handler would be connected twice.
void TEditBuilder::ComboSetUp(TEditField &f, TkDBComboBox *combo)
{
    combo->setObjectName(QStringLiteral("Combo_") + f.FieldName);
    Form.AddComponent(combo);
    combo->SetDataSource(Form.DS);
    combo->SetDataField(f.FieldName);
    Wire(combo, evEnterExit);
    if (dm.FlatBorders)
        SetFlat(combo, true);
    else
        combo->SetStyle(csOwnerDrawFixed);
    combo->setProperty("ItemHeight", Form.CompItemHeight);
    // The height is only raised: with CompHeight 22 a combo of 18 becomes 22, while one of 25
    // keeps its height.
    if (Form.CompHeight > combo->height())
        combo->resize(combo->width(), Form.CompHeight);
    // Qt emits activated only when the user picks an item, so filling the list or setting the
    // index in code does not reach ComboChange.
    QObject::connect(combo, &QComboBox::activated, &Form, [form = &Form, combo] { form->ComboChange(combo); });
}

void TEditBuilder::FinishListCombo(TEditField &f, TkDBComboBox *combo, const QString &sortList, QWidget *button)
{
    const QString value = f.DataField ? f.DataField->AsString() : QString();
    // Needs Values and the items filled already. A value that is not in the list gives -1, so the
    // combo shows no selection.
    SelectWithoutChange(combo, IndexIgnoringCase(combo->Values, value));
    combo->UpdateHint();
    // Sorting needs both the module structure check and a SortList of "1"; otherwise the order of
    // the metadata stays.
    if (dm.CheckModuleStructure(2, QStringLiteral("001.088")) && sortList == QLatin1String("1"))
        combo->DoSort();
    combo->resize(ComboDropDownWidth(QFontMetrics(Form.font()), combo, Form.CompHeight), combo->height());
    combo->update();
    FinishWithEditButton(f, combo, button);
}

void TEditBuilder::ValueCombo(TEditField &f)
{
    // The step runs for new fields and for fields that already have their control. A reused combo
    // keeps its wiring and gets only list, visibility and value again; a control of another class
    // makes the cast fail, and a new combo is created.
    auto *combo = dynamic_cast<TkDBComboBox *>(f.Control);
    if (!combo) {
        combo = new TkDBComboBox(f.Tab->ScrollBox->Content());
        ComboSetUp(f, combo);
    }
    // The visibility of fields marked WizardOnly is not touched here; the other control steps keep
    // the same rule.
    if (!f.WizardOnly)
        combo->setVisible(!f.Hidden);
    const QString pickValues = SpecText(Specs, "PickValues"), pickList = SpecText(Specs, "PickList");
    QStringList values, items;
    if (f.Kind == 384) {
        // The texts as written: a "§" in them is part of the value.
        values = Split(pickValues);
        items = Split(pickList);
    } else if (f.Kind == 4) {
        values = Resolved(dm, Form, f.FieldName, pickValues);
        items = Resolved(dm, Form, f.FieldName, pickList);
    } else {
        // The remaining kind, 29, offers the screen fonts, and the font name is both the shown
        // text and the stored value.
        ListScreenFonts(items);
        values = items;
    }
    // Values and items are paired by index. With values "1;2" and items "Open;Closed", a field
    // holding "2" is found at index 1 and shows "Closed".
    combo->Values = values;
    {
        const QSignalBlocker quiet(combo);
        combo->SetItems(items);
    }
    FinishListCombo(f, combo, SpecText(Specs, "SortList"), nullptr);
}

void TEditBuilder::RadioGroup(TEditField &f)
{
    auto *group = dynamic_cast<TDBRadioGroup *>(f.Control);
    if (!group) {
        group = new TDBRadioGroup(f.Tab->ScrollBox->Content());
        group->setObjectName(QStringLiteral("Radio_") + f.FieldName);
        Form.AddComponent(group);
        group->SetDataSource(Form.DS);
        group->SetDataField(f.FieldName);
        Wire(group, evEnterExit);
        // Kind 10 alone reports changes to the form; kind 13 has just the enter and exit wiring.
        if (f.Kind == 10)
            group->OnChange = [form = &Form](TDBRadioGroup *sender) { form->RadioGroupChange(sender); };
    }
    if (!f.WizardOnly)
        group->setVisible(!f.Hidden);
    const QFont font = Form.font();
    const int zero = Form.TextHeight(font, QStringLiteral("0"));
    QStringList values, items;
    // Kind 10 takes its lists from the field's own specification with the variables replaced, kind
    // 13 from the current ksSfkCDS row as written.
    if (f.Kind == 10) {
        values = Resolved(dm, Form, f.FieldName, SpecText(Specs, "PickValues"));
        items = Resolved(dm, Form, f.FieldName, SpecText(Specs, "PickList"));
    } else {
        values = Split(SpecText(dm.ksSfkCDS.get(), "PickValues"));
        items = Split(SpecText(dm.ksSfkCDS.get(), "PickList"));
    }
    int widest = 0;
    for (const QString &item : std::as_const(items))
        widest = std::max(widest, Form.TextWidth(font, item));
    group->Values = values;
    group->SetItems(items);
    if (f.Kind == 10) {
        // The line height is cut to a whole number before it is multiplied: a digit height of 13
        // gives 18, so three values need 4 * 18 = 72, the extra line leaving room around the
        // buttons. The width is the widest text plus a margin on both sides.
        group->resize(widest + 2 * Form.LeftMargin, int(values.size() + 1) * int(zero * 1.4));
    } else {
        // Two columns with a fixed height of three text lines, whatever the number of values. A
        // widest text of 60 and a margin of 8 give 2 * 60 + 3 * 8 = 144.
        group->SetColumns(2);
        group->resize(2 * widest + 3 * Form.LeftMargin, 3 * zero);
    }
    // Set once the values and items are in place, since the text is matched against them.
    group->SetValue(f.DataField ? f.DataField->AsString() : QString());
    Finish(f, group, group->width());
}

void TEditBuilder::CheckBox(TEditField &f)
{
    const int k = f.Kind;
    auto *box = dynamic_cast<TDBCheckBox *>(f.Control);
    if (!box) {
        box = new TDBCheckBox(f.Tab->ScrollBox->Content());
        box->setObjectName(QStringLiteral("Check_") + f.FieldName);
        Form.AddComponent(box);
        box->SetDataSource(Form.DS);
        box->SetDataField(f.FieldName);
        Wire(box, evEnterExit | (k == 46 ? evKeepChecked : 0));
        // Connected once for the life of the box. The ClickWired property, not a disconnect,
        // decides whether a click is passed on, so repeated passes do not stack connections.
        QObject::connect(box, &QCheckBox::clicked, &Form, [form = &Form, box] {
            if (box->property("ClickWired").toBool())
                form->CheckBoxClick(box);
        });
    }
    // No click while the box is set up.
    box->setProperty("ClickWired", false);
    if (!f.WizardOnly)
        box->setVisible(!f.Hidden);
    box->resize(Form.MaxLetterWidth + 3, Form.CompHeight);
    // This is the room the field takes in the layout, handed to Finish; the box itself keeps the
    // size set above.
    int width = box->width();
    if (k == 2004)
        width = Form.TextWidth(Form.font(), QStringLiteral("A")) + Form.MaxLetterWidth;
    else if (k == 9)
        width = 2 * Form.MaxLetterWidth;
    const QString picks = SpecText(Specs, "PickValues");
    QString unchecked, checked;
    if (k != 69 && !picks.isEmpty()) {
        // The unticked value comes first: "N;Y" stores "N" when unticked and "Y" when ticked. A
        // single "Y" is the ticked value and leaves the unticked one empty. Only the first ";"
        // splits, so the rest belongs to the ticked value. Kind 69 ignores PickValues and ends at
        // False and True.
        const qsizetype semi = picks.indexOf(QLatin1Char(';'));
        unchecked = semi < 0 ? QString() : picks.left(semi);
        checked = semi < 0 ? picks : picks.mid(semi + 1);
    } else if (k == 9 || k == 2004) {
        // A boolean field gives its value as the words True and False, so the box must compare
        // with those; other field types are matched with 0 and 1.
        const bool boolean = f.DataField && f.DataField->DataType() == ftBoolean;
        unchecked = boolean ? QStringLiteral("False") : QStringLiteral("0");
        checked = boolean ? QStringLiteral("True") : QStringLiteral("1");
    } else if (k == 46) {
        unchecked = QStringLiteral("0");
        checked = QStringLiteral("1");
    } else {
        unchecked = QStringLiteral("False");
        checked = QStringLiteral("True");
    }
    box->SetValueUnchecked(unchecked);
    box->SetValueChecked(checked);
    // An empty value of a box that cannot change reads as unticked, not greyed.
    if ((k == 9 || k == 2004) && f.DataField && f.DataField->AsString().isEmpty() && !box->isEnabled())
        box->setCheckState(Qt::Unchecked);
    // Must be reached on each pass: left at false, the box would still tick, but CheckBoxClick
    // would no longer hear of it.
    box->setProperty("ClickWired", true);
    Finish(f, box, width);
    // Has to follow Finish, whose CurLeft and CurWidth it builds on. The parents are compared
    // because the label's position is relative to its parent.
    if (k == 2004 && f.CaptionLabel && f.CaptionLabel->parentWidget() == box->parentWidget()) {
        // The caption reads after the box.
        f.CaptionLabel->move(f.Tab->CurLeft + f.Tab->CurWidth, f.CaptionLabel->y());
        // The field now includes its caption. With CurLeft 100, CurWidth 20 and a label of 80, the
        // label stands at 120 and the width becomes 100, so what follows can keep clear of it.
        f.Tab->CurWidth += f.CaptionLabel->width();
    }
}

void TEditBuilder::ReferenceEdit(TEditField &f)
{
    auto *edit = dynamic_cast<TkReferenceEdit *>(f.Control);
    if (!edit) {
        edit = new TkReferenceEdit(f.Tab->ScrollBox->Content());
        edit->setObjectName(QStringLiteral("Reference_") + f.FieldName);
        Form.AddComponent(edit);
        edit->SetDataSource(Form.DS);
        edit->SetDataField(f.FieldName);
        Wire(edit, evEnterExit);
        if (dm.FlatBorders)
            SetFlat(edit, true);
        else
            edit->SetStyle(csOwnerDrawFixed);
        edit->SetItemHeight(Form.CompItemHeight);
        if (Form.CompHeight > edit->height())
            edit->resize(edit->width(), Form.CompHeight);
        TClientDataSetRecords variables(dm.ksVariableCDS.get());
        // A closed variable table is passed as no source at all. The three masks are read only
        // when the edit is created, so a later change of the variables does not reach an existing
        // edit.
        TRecordSource *source = dm.ksVariableCDS->Active() ? &variables : nullptr;
        auto mask = [&](const char *code) {
            return dm.TvoriEditMask(VarToStr(GetVariableValue(QString::fromLatin1(code), source, false)), nullptr);
        };
        edit->SIEditMask = mask("PaymentReferenceMask");
        edit->RFEditMask = mask("RFPaymentReferenceMask");
        edit->TXEditMask = mask("TXPaymentReferenceMask");
    }
    if (!f.WizardOnly)
        edit->setVisible(!f.Hidden);
    edit->Sfk = f.Kind;
    // The field's own list goes before the one of its kind.
    QString models = SpecText(Specs, "PickValues");
    if (models.isEmpty())
        models = SpecText(dm.ksSfkCDS.get(), "PickValues");
    edit->SetItems(Resolved(dm, Form, f.FieldName, models));
    edit->SetMaxLength(f.MaxLength);
    edit->SetGapWidth(Form.AvgLetterWidth);
    // Two letters of padding are added to the length: KeyLength 4 at an average width of 7 gives
    // (4 + 2) * 7 = 42. A missing or unreadable length counts as 0 and leaves just the padding.
    edit->SetComboWidth((IntOf(SpecText(dm.ksSfkCDS.get(), "KeyLength"), 0) + 2) * Form.AvgLetterWidth);
    edit->SetTextWidth((IntOf(SpecText(dm.ksSfkCDS.get(), "TextLength"), 0) + 2) * Form.AvgLetterWidth);
    edit->resize(edit->width(), Form.CompHeight);
    if (f.DataField)
        edit->SetValue(f.DataField->AsString());
    Finish(f, edit, edit->width());
}

// ---- the default ----------------------------------------------------------------------------------------------

void TEditBuilder::DefaultKind(TEditField &f)
{
    // Nothing here moves ksSfkCDS: the caller must have placed it on the row of this field's kind,
    // and the steps called below read the same row.
    TClientDataSet *sfk = dm.ksSfkCDS.get();
    const QString linked = SpecText(sfk, "LinkedToTable");
    const QString file = dm.OfflineTablesPath + QStringLiteral("_Sfk_") + QString::number(f.Kind) + QStringLiteral(".is");
    // The first match wins: local file, the field's own PickValues, the kind's PickValues, SQL
    // combo, SQL lookup. LinkedToTable "2" or "4" leads to the SQL combo even if the kind has
    // PickValues, but not past a local file or the field's own list. The file name is appended to
    // the path as is, so a folder separator must already be at its end.
    if (!dm.OfflineTablesPath.isEmpty() && QFileInfo::exists(file))
        LocalListCombo(f, file);
    else if (!SpecText(Specs, "PickValues").isEmpty())
        PickListCombo(f, true);
    else if (HasColumn(sfk, "PickValues") && linked != QLatin1String("2") && linked != QLatin1String("4") &&
             !SpecText(sfk, "PickValues").isEmpty())
        PickListCombo(f, false);
    else if (linked == QLatin1String("2") || linked == QLatin1String("4"))
        SQLCombo(f);
    else
        SQLLookup(f);
}

void TEditBuilder::SchemaDefaultKind(TEditField &f)
{
    TClientDataSet *sfk = dm.ksSfkCDS.get();
    const QString tablesFile = dm.ksScreenViewCDS ? dm.ksScreenViewCDS->FileName : QString();
    // QFileInfo::path returns the folder without a trailing slash, so one is added: a table file
    // in "data/tables" and kind 120 give "data/tables/Sfk_120.is". LocalTablesPath is used
    // unchanged and must bring its own separator.
    const QString folder = !tablesFile.isEmpty() ? QFileInfo(tablesFile).path() + QLatin1Char('/') : dm.LocalTablesPath;
    const QString file = folder + QStringLiteral("Sfk_") + QString::number(f.Kind) + QStringLiteral(".is");
    // The same order as in DefaultKind but without LinkedToTable, so schema mode does not lead to
    // SQLCombo.
    if (!folder.isEmpty() && QFileInfo::exists(file))
        LocalListCombo(f, file);
    else if (!SpecText(Specs, "PickValues").isEmpty())
        PickListCombo(f, true);
    else if (HasColumn(sfk, "PickValues") && !SpecText(sfk, "PickValues").isEmpty())
        PickListCombo(f, false);
    else
        SQLLookup(f);
}

void TEditBuilder::LocalListCombo(TEditField &f, const QString &fileName)
{
    auto *combo = dynamic_cast<TkDBComboBox *>(f.Control);
    if (!combo) {
        combo = new TkDBComboBox(f.Tab->ScrollBox->Content());
        combo->resize(combo->width(), Form.CompHeight);
        ComboSetUp(f, combo);
        TClientDataSet *sfk = dm.ksSfkCDS.get();
        const QString keyField = SpecText(sfk, "KeyField"), aliasField = SpecText(sfk, "AliasField"),
                      captionField = SpecText(sfk, "CaptionFields");
        // Both lists start with a blank entry, which gives an empty field a match at index 0 and
        // lets the user choose nothing.
        QStringList values{QString()}, items{QString()};
        {
            // Read once, on creation; the table goes also when the file does not read.
            TClientDataSet table;
            table.LoadFromFile(fileName);
            for (table.First(); !table.Eof(); table.Next()) {
                // A missing column yields an empty text instead of skipping the row, so each row
                // adds one entry to both lists and the indexes stay paired.
                auto text = [&](const QString &name) {
                    const TField *field = name.isEmpty() ? nullptr : table.FindField(name);
                    return field ? field->AsString() : QString();
                };
                values << text(keyField);
                // Which form is used depends on the column names of the kind, not on the row: with
                // both named, "SI" and "Slovenia" read "SI - Slovenia".
                if (!aliasField.isEmpty() && !captionField.isEmpty())
                    items << text(aliasField) + QStringLiteral(" - ") + text(captionField);
                else if (!aliasField.isEmpty())
                    items << text(aliasField);
                else if (!captionField.isEmpty())
                    items << text(captionField);
                else
                    items << text(keyField);
            }
        }
        combo->Values = values;
        {
            const QSignalBlocker quiet(combo);
            combo->SetItems(items);
        }
        // Measured only here, after the items are set, because the list does not change once the
        // combo exists.
        combo->resize(ComboDropDownWidth(QFontMetrics(Form.font()), combo, Form.CompHeight), combo->height());
        combo->setProperty("ItemHeight", Form.CompItemHeight);
        if (Form.CompHeight > combo->height())
            combo->resize(combo->width(), Form.CompHeight);
    }
    if (!f.WizardOnly)
        combo->setVisible(!f.Hidden);
    // Unlike the list, the shown value is refreshed on each pass, since the record may have
    // changed under the same combo.
    SelectWithoutChange(combo, IndexIgnoringCase(combo->Values, f.DataField ? f.DataField->AsString() : QString()));
    combo->UpdateHint();
    combo->update();
    Finish(f, combo, combo->width());
}

QPushButton *TEditBuilder::EditRecordButton(TEditField &f, QWidget *combo, bool wanted)
{
    if (!wanted)
        return nullptr;
    // An existing button is found by its place: it is the component right after its combo. Nothing
    // may therefore be added to the form between the two on creation. If something other than a
    // push button stands there, the result is null and the callers go on without one.
    if (f.Control)
        return qobject_cast<QPushButton *>(Form.Component(IndexOf(combo) + 1));
    QPushButton *button = NewButton(Form, f.Tab->ScrollBox->Content(), 44, dm.DoLocalize(735, QStringLiteral("Uredi zapis")),
                                    f.ksViewSpecId);
    button->setObjectName(QStringLiteral("EditRecord_") + f.FieldName);
    // The mark by which showing and hiding a field finds its edit-record button.
    button->setProperty("DesignInfo", 1);
    QObject::connect(button, &QPushButton::clicked, &Form, [form = &Form, button] { form->EditLinkedRecordClick(button); });
    return button;
}

void TEditBuilder::FinishWithEditButton(TEditField &f, QWidget *control, QWidget *button)
{
    TTabInfo &t = *f.Tab;
    // Read before the button is added, so that the layout gets the sum: a control of 150 by 22
    // gets a button of 22 by 22, and Finish receives 172.
    int width = control->width();
    if (button) {
        // Right of the control, square at its height; the field's width takes the button in.
        if (button->parentWidget() == t.ScrollBox->Content())
            button->move(t.CurLeft + control->width(), t.CurTop);
        AddAnchorLists(t, IndexOf(button), t.NoLeftAnchor);
        ResetAnchors(button);
        button->resize(control->height(), control->height());
        width += button->width();
    }
    Finish(f, control, width);
}

void TEditBuilder::PickListCombo(TEditField &f, bool ownList)
{
    TClientDataSet *sfk = dm.ksSfkCDS.get();
    // A field with its own list gets the button in any case, one using the kind's list only with
    // LinkedToTable "1".
    const bool withButton = ownList || SpecText(sfk, "LinkedToTable") == QLatin1String("1");
    auto *combo = dynamic_cast<TkDBComboBox *>(f.Control);
    const bool creating = !combo;
    if (creating) {
        combo = new TkDBComboBox(f.Tab->ScrollBox->Content());
        ComboSetUp(f, combo);
    }
    QPushButton *button = nullptr;
    if (withButton) {
        // EditRecordButton creates or searches depending on Control. The field's own Control
        // cannot decide that, as it may hold a control of another class while the combo is new, so
        // a copy carries the right answer and the field stays unchanged.
        TEditField probe = f;
        probe.Control = creating ? nullptr : combo;
        button = EditRecordButton(probe, combo, true);
    }
    if (!f.WizardOnly)
        combo->setVisible(!f.Hidden);
    const int viewId = IntOf(SpecText(sfk, "ksViewId"), -1);
    // The button needs both a visible field and the right to edit the linked view. A kind without
    // a readable ksViewId asks with -1.
    if (button)
        button->setVisible(!f.Hidden && Form.CanEditView(viewId));
    // Values, texts and SortList must come from the same row source, or the indexes of values and
    // texts would no longer belong together.
    const TClientDataSet *lists = ownList ? Specs : sfk;
    combo->Values = Resolved(dm, Form, f.FieldName, SpecText(lists, "PickValues"));
    {
        const QSignalBlocker quiet(combo);
        combo->SetItems(Resolved(dm, Form, f.FieldName, SpecText(lists, "PickList")));
    }
    FinishListCombo(f, combo, SpecText(lists, "SortList"), button);
}

void TEditBuilder::SQLCombo(TEditField &f)
{
    TClientDataSet *sfk = dm.ksSfkCDS.get();
    TClientDataSet *record = Form.ClientDataSet.get();
    // No button when LinkedToTable is "4" or when the kind brings its own PickValues.
    const bool withButton = SpecText(sfk, "LinkedToTable") != QLatin1String("4") && SpecText(sfk, "PickValues").isEmpty();
    auto *combo = dynamic_cast<TkSQLDBComboBox *>(f.Control);
    const bool creating = !combo;
    if (creating) {
        combo = new TkSQLDBComboBox(f.Tab->ScrollBox->Content());
        ComboSetUp(f, combo);
        // AlphaSort is set only on creation, so a reused combo keeps the sorting it started with.
        if (dm.CheckModuleStructure(2, QStringLiteral("001.088")))
            combo->AlphaSort = SpecText(sfk, "SortList") == QLatin1String("1");
    }
    QPushButton *button = nullptr;
    if (withButton) {
        TEditField probe = f;
        probe.Control = creating ? nullptr : combo;
        button = EditRecordButton(probe, combo, true);
    }
    const IXMLBody body = Form.Request.Body();
    // Runs on each pass, also for a reused combo, unlike SQLLookup, which customizes only a new
    // control or one whose kind changed. Tree ids absent from the request go in as -1.
    dm.CustomizeSQLDBCombo(&Form, combo, f.Kind, f.ksViewSpecId, -1, -1, -1, f.Caption, false,
                           IntOf(body.ChildValue("ksProgTreeId"), -1), IntOf(body.ChildValue("Original_ksProgTreeId"), -1));
    if (!f.WizardOnly)
        combo->setVisible(!f.Hidden);
    const int viewId = IntOf(SpecText(sfk, "ksViewId"), -1);
    if (button)
        button->setVisible(!f.Hidden && Form.CanEditView(viewId));
    combo->ParentField = SpecText(Specs, "ParentField").left(255);
    // The prefix key is the parent field's value in the same record. It has to be set before the
    // value steps, because SetValue is given it; a record without the parent field leaves the key
    // as it was.
    if (!combo->ParentField.isEmpty())
        if (const TField *parent = record ? record->FindField(combo->ParentField) : nullptr)
            combo->LookupPrefixKey = parent->AsString().left(255);
    // The filter type has three outcomes: the column's number, 0 if the column exists but holds no
    // number, and 5 if the specification has no such column. Without a filter text the type is 0.
    if (HasColumn(Specs, "Lookup_SQLFilter") && !SpecText(Specs, "Lookup_SQLFilter").isEmpty()) {
        combo->LookupSQLFilter = SpecText(Specs, "Lookup_SQLFilter");
        combo->LookupSQLFilterType =
                HasColumn(Specs, "Lookup_SQLFilterType") ? IntOf(SpecText(Specs, "Lookup_SQLFilterType"), 0) : 5;
    } else {
        combo->LookupSQLFilterType = 0;
    }
    // A record without the field skips the value steps.
    if (f.DataField) {
        // With companion values the combo is filled from what came with the record; without them
        // GetComboValues has to get the list. The last argument of SetValue is true only for a
        // real key, neither empty nor "-1".
        const QString value = f.DataField->AsString();
        const TCompanionValues companions = CompanionValues(dm, record, f.FieldName);
        if (companions.Present)
            combo->SetValue(combo->LookupPrefixKey, value, companions.Alias, companions.Captions, companions.Image,
                            !value.isEmpty() && value != QLatin1String("-1"));
        else
            combo->GetComboValues(&Form);
        // Looked up only now, as the steps before it may have changed the list of values.
        SelectWithoutChange(combo, IndexIgnoringCase(combo->Values, value));
    }
    combo->UpdateHint();
    // Room for the key in widest letters, two average letters as a gap, and the text in average
    // letters: lengths 5 and 30 with widths 10 and 7 give 50 + 14 + 210 = 274.
    combo->resize(combo->KeyLength * Form.MaxLetterWidth + 2 * Form.AvgLetterWidth + combo->TextLength * Form.AvgLetterWidth,
                  combo->height());
    combo->update();
    FinishWithEditButton(f, combo, button);
}

void TEditBuilder::SQLLookup(TEditField &f)
{
    TClientDataSet *sfk = dm.ksSfkCDS.get();
    TClientDataSet *record = Form.ClientDataSet.get();
    const QString linked = SpecText(sfk, "LinkedToTable");
    const int viewId = IntOf(SpecText(sfk, "ksViewId"), -1);
    const IXMLBody body = Form.Request.Body();
    const int treeId = IntOf(body.ChildValue("ksProgTreeId"), -1);
    const int originalTreeId = IntOf(body.ChildValue("Original_ksProgTreeId"), -1);
    auto *lookup = dynamic_cast<TkSQLLookup *>(f.Control);
    // The newer server's schema lookups take their list from its own request.
    const auto customize = [&] {
        // The lambda holds lookup by reference, because the control may not exist yet when the
        // lambda is defined. It must be called only after lookup has been assigned.
        if (Schema)
            dm.CustomizeSQLLookupNew(&Form, lookup, f.Kind, f.ksViewSpecId, -1, -1, -1, f.Caption, false, treeId,
                                     originalTreeId);
        else
            dm.CustomizeSQLLookup(&Form, lookup, f.Kind, f.ksViewSpecId, -1, -1, -1, f.Caption, false, treeId,
                                  originalTreeId);
    };
    if (!lookup) {
        // Thrown before the control is created, so a kind without a table leaves no half-built
        // lookup on the form.
        if (SpecText(sfk, "TableName").isEmpty())
            throw Exception(dm.DoLocalize(737, QStringLiteral("Komponenta tipa sfk = %s1% ni podprta. Prikaz polja \"%s2%\" ni možen."),
                                          {QString::number(f.Kind), f.FieldName}));
        lookup = new TkSQLLookup(f.Tab->ScrollBox->Content());
        lookup->setObjectName(QStringLiteral("Lookup_") + f.FieldName);
        Form.AddComponent(lookup);
        if (dm.FlatBorders)
            SetFlat(lookup, true);
        // The two results differ: found says that the view is known, mayEdit that it may also be
        // changed. A user without edit rights can thus still open the list. LinkedToTable "3"
        // hides just the edit button, "5" hides both.
        bool found = false;
        const bool mayEdit = Form.CanEditViewByTableType(viewId, found);
        lookup->SetEditButtonVisible(mayEdit && linked != QLatin1String("3") && linked != QLatin1String("5"));
        lookup->SetDropDownButtonVisible(found && linked != QLatin1String("5"));
        lookup->ShowEditInViewMode = linked == QLatin1String("6");
        lookup->AvgLetterWidth = Form.AvgLetterWidth;
        lookup->MaxLetterWidth = Form.MaxLetterWidth;
        customize();
        lookup->SetDataSource(Form.DS);
        lookup->SetDataField(f.FieldName);
        lookup->SetMaxLength(f.MaxLength);
        if (lookup->EditMask() != f.EditMask)
            lookup->SetEditMask(f.EditMask);
        lookup->OnEnter = [form = &Form, lookup](QObject *) { form->CompOnEnter(lookup); };
        lookup->OnExit = [form = &Form, lookup](QObject *) { form->CompOnExit(lookup); };
        lookup->OnClick = [form = &Form, lookup](QObject *) { form->CompClick(lookup); };
        lookup->DoExitAfterDropDown = true;
    } else if (lookup->ksSfkId != f.Kind) {
        // The same control now serves another kind, so its buttons and its source are set anew.
        // With an unchanged kind both are kept from the earlier pass.
        bool found = false;
        lookup->SetEditButtonVisible(Form.CanEditViewByTableType(viewId, found));
        lookup->SetDropDownButtonVisible(found);
        customize();
    }
    if (!f.WizardOnly)
        lookup->setVisible(!f.Hidden);
    lookup->AutoLookup = true;
    if (HasColumn(Specs, "Lookup_HistoryDate")) {
        const QString history = SpecText(Specs, "Lookup_HistoryDate");
        // Three cases: a plain text is tried as a date first, a text with the section sign has its
        // variables replaced and is then read as a date, and an empty text leaves the earlier
        // settings alone.
        if (!history.isEmpty() && !history.contains(ListSectionSign)) {
            lookup->HistoryDateValue = YmdTextToDate(history);
            // A date value of 0 means the text was no date, so it is taken as the name of a field:
            // "ValidFrom" becomes HistoryDateField, while a readable date clears that name.
            lookup->HistoryDateField = lookup->HistoryDateValue.Value() == 0 ? history : QString();
        } else if (!history.isEmpty()) {
            lookup->HistoryDateField.clear();
            lookup->HistoryDateValue = YmdTextToDate(dm.PretvoriPrekoVsehSpremenljivk(Sender, QString(), nullptr, history, true));
        }
    }
    lookup->ParentField = SpecText(Specs, "ParentField");
    if (lookup->KeyLength == 0 && Form.LookupPopupMenu)
        SetPopupMenu(Form, lookup, Form.LookupPopupMenu);
    lookup->RepositionComps();
    // Done before the value steps, since SetValues is handed the prefix key.
    if (!lookup->ParentField.isEmpty())
        if (const TField *parent = record ? record->FindField(lookup->ParentField) : nullptr) {
            lookup->LookupPrefixKey = parent->AsString();
            if (!lookup->HistoryDateField.isEmpty())
                if (const TField *date = record->FindField(lookup->HistoryDateField))
                    lookup->HistoryDateValue = date->AsDateTime();
        }
    // The type follows the same rule as in SQLCombo: 5 without the column, 0 for a column without
    // a number or when there is no filter.
    if (HasColumn(Specs, "Lookup_SQLFilter") && !SpecText(Specs, "Lookup_SQLFilter").isEmpty()) {
        lookup->LookupSQLFilter = SpecText(Specs, "Lookup_SQLFilter");
        lookup->LookupSQLFilterType =
                HasColumn(Specs, "Lookup_SQLFilterType") ? IntOf(SpecText(Specs, "Lookup_SQLFilterType"), 0) : 5;
    } else {
        lookup->LookupSQLFilterType = 0;
    }
    if (f.DataField) {
        const QString value = f.DataField->AsString();
        const TCompanionValues companions = CompanionValues(dm, record, f.FieldName);
        // Alias, texts and image came with the record, so no refresh is requested here.
        if (companions.Present) {
            // "-1" with the alias "-1": the server found nothing to show; the lookup stays as it is.
            if (!(value == QLatin1String("-1") && companions.Alias == QLatin1String("-1")))
                lookup->SetValues(lookup->LookupPrefixKey, value, companions.Alias, companions.Captions,
                                  companions.Image, !value.isEmpty() && value != QLatin1String("-1"));
        } else {
            // Nothing came along for this field, so the lookup has to find its texts itself.
            lookup->DoRefresh();
        }
    }
    Finish(f, lookup, lookup->width());
}

// ---- the handlers ----------------------------------------------------------------------------------------------

bool TClientEdit::CanEditViewByTableType(int ksViewId, bool &Found)
{
    // Set first so that the caller gets a defined answer on each early return.
    Found = false;
    TClientDataSet *views = ksDM->ksViewCDS.get();
    if (!views->Active())
        return false;
    // The view table is shared, and Locate below moves its cursor. The guard puts it back on each
    // way out, also on an exception; a position outside the table's range is not restored.
    const int at = views->RecNo();
    const auto back = ScopeGuard([views, at] {
        if (at > 0 && at <= views->RecordCount())
            views->SetRecNo(at);
    });
    if (!views->Locate(QStringLiteral("ksViewId"), Variant(ksViewId), {}))
        return false;
    Found = true;
    const TField *type = views->FindField(QStringLiteral("TableType"));
    // A missing or unreadable type counts as 0, which is among the types open to ordinary users.
    const int tableType = StrToIntDef(type ? type->AsString().trimmed() : QString(), 0);
    // UserIsAdmin "1" or "3" lifts the limit on table types. With type 2 such a user passes on,
    // while another is refused here although Found is true.
    const QString admin = ksDM->UserIsAdmin;
    if (admin != QLatin1String("1") && admin != QLatin1String("3") && !IsOneOf(tableType, {0, 1, 4, 5, 6, 7}))
        return false;
    // Applies to administrators too: the form's restriction overrides the result for each view.
    return !RestrictLkpEdits;
}

bool TClientEdit::CanEditView(int ksViewId)
{
    bool found = false;
    return CanEditViewByTableType(ksViewId, found);
}

void TClientEdit::EditLinkedRecordClick(QObject *Sender)
{
    auto *button = qobject_cast<QPushButton *>(Sender);
    if (!button)
        return;
    TksDM &dm = *ksDM;
    // The button knows only its ksViewSpecId, kept in Tag. From there the way leads to the field's
    // row, by its ksSfkId to the kind and by that to the view to open. Both tables stay on the
    // rows found.
    TClientDataSet *specs = dm.ksViewSpecCDS.get();
    if (!specs->Locate(QStringLiteral("ksViewSpecId"), Variant(button->property("Tag").toInt()), {}))
        return;
    // An unreadable kind becomes -1 and is still looked up; if no row has it, the click does
    // nothing.
    const int kind = StrToIntDef(SpecText(specs, "ksSfkId").trimmed(), -1);
    if (!dm.ksSfkCDS->Locate(QStringLiteral("ksSfkId"), Variant(kind), {}))
        return;
    const int viewId = StrToIntDef(SpecText(dm.ksSfkCDS.get(), "ksViewId").trimmed(), -1);
    // The key comes from the form's own record, so the button opens the record the field points to
    // now, including a choice not yet saved if the data set already holds it.
    const TField *field = ClientDataSet->FindField(SpecText(specs, "FieldName"));
    // A missing field, an empty value or a text that is not a whole number gives -1 as the id;
    // blanks around a number do no harm, so "42 " opens 42.
    const int id = StrToIntDef(field ? field->AsString().trimmed() : QString(), -1);
    dm.OpenEdit(this, nullptr, viewId, id, false, QString(), QString(), QString(), false, false, -1, false, -1, -1, -1,
                -1, false, -1, QString());
}
