// What the construction pass does for a field after its control exists: the caption's hint from the
// field's description, the control's tag, the server-check button, whether the field may be edited now,
// and its obligatory colour; and the form's operations that follow the same rules later.
#include "Client/edit/TEditBuilder.h"
#include "Client/edit/TEditControls.h"

#include "Client/controls/kSQLLookup.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/AnchorLayout.h"
#include "Platform/ui/Colors.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Editable by EditEnabled: "1" always, "2" only new records, "3" only existing ones, "4" a new record's
// empty field; anything else never.
bool EditEnabledAllows(const QString &editEnabled, bool insert, bool valueEmpty)
{
    if (editEnabled == QLatin1String("1"))
        return true;
    if (editEnabled == QLatin1String("2"))
        return insert;
    if (editEnabled == QLatin1String("3"))
        return !insert;
    // With "4" a new record's field that already holds a value is locked, while the same field
    // left blank stays open.
    if (editEnabled == QLatin1String("4"))
        return insert && valueEmpty;
    return false;
}

// "2": a single value of the form's filter on the same field locks it (a negated filter gives none).
bool LockedByFilter(TksDM &dm, const QList<PCustomFilterInfo *> &filters, int ksViewSpecId, const QString &fieldName,
                    const QString &valueFromFilter)
{
    if (valueFromFilter != QLatin1String("2"))
        return false;
    // If the form has no filter for this field, the value stays empty and nothing is locked.
    const PCustomFilterInfo *filter = FindFilterInfoByViewSpecId(filters, ksViewSpecId);
    QString v = filter && filter->Negation != QLatin1String("1") ? filter->Value() : QString();
    // These two markers stand for the user's stored preference for the field, which is then judged
    // like a value typed into the filter.
    if (v == QStringLiteral("§USERPREFERENCE§") || v == QStringLiteral("§USERPREFERENCEFIXED§"))
        v = dm.GetUserPreference(fieldName);
    // "12" locks the field, since one value is possible; "12;15" lists two and leaves it open, as
    // does an empty value.
    return !v.isEmpty() && !v.contains(QLatin1Char(';'));
}

// A field missing from the record counts as empty, so callers may pass null.
bool ValueEmpty(const TField *field) { return !field || field->IsNull() || field->AsString().isEmpty(); }

// Must test the very colour that ServerCheckButton gives its button, or the button is not found
// when the form is arranged again.
bool IsBlue(const QWidget *w) { return w->palette().color(QPalette::ButtonText) == ColorToQColor(clBlue); }

} // namespace

// ---- the pass's steps ------------------------------------------------------------------------------------------

void TEditBuilder::CaptionHint(TEditField &f)
{
    QString t = SpecText(Specs, "Description");
    // Done first, so that no later step sees a vertical bar, only the broken bar U+00A6.
    t.replace(QLatin1Char('|'), QChar(0xA6));
    if (!t.isEmpty()) {
        // Conditions in the text are worked out against the record before the "PARSE:" test below,
        // which therefore sees the resulting text.
        if (t.startsWith(QLatin1Char('!')))
            dm.UpostevajPogojeVBesedilu(t, Form.ClientDataSet.get());
        if (QLabel *label = f.CaptionLabel) {
            // The marker is six characters long, so "PARSE:abc" passes "abc" on as the formula;
            // other text is the hint as it stands.
            const QString hint = t.startsWith(QLatin1String("PARSE:"))
                                         ? Form.CalcFormulaCaption(t.mid(6), StrToIntDef(SpecText(Specs, "ksViewId"), -1),
                                                                   Form.ViewCaption, Form.IsLeafCaption, 0)
                                         : t;
            label->setToolTip(hint);
            label->setProperty("ShowHint", !hint.isEmpty());
            // A formula can come out empty. The label then keeps its plain look and gets no click
            // handler.
            if (!hint.isEmpty()) {
                const int width = label->width();
                QPalette pal = label->palette();
                pal.setColor(QPalette::WindowText, ColorToQColor(clNavy));
                label->setPalette(pal);
                label->resize(width, label->height());
                label->setCursor(Qt::PointingHandCursor);
                Wire(label, evHintClick);
            }
        }
    }
    // Set even when the field has no caption or description, since the tag identifies the control
    // by its view spec.
    f.Control->setProperty("Tag", f.ksViewSpecId);
}

// Creates the button on the first pass and finds it again on later ones, then puts it to the right
// of the control and makes it the tab's current item, so that whatever is placed next follows the
// button.
void TEditBuilder::ServerCheckButton(TEditField &f)
{
    const int check = StrToIntDef(SpecText(Specs, "EditServerCheck").trimmed(), 0);
    if (check != 2 && check != 3 && check != 5)
        return;
    TTabInfo &t = *f.Tab;
    QPushButton *button = nullptr;
    if (!f.Existed) {
        button = new QPushButton(t.ScrollBox->Content());
        button->setObjectName(QStringLiteral("ServerCheck_") + f.FieldName);
        // A click must not take the focus away from the field being edited, and the Tab key skips
        // the button.
        button->setFocusPolicy(Qt::NoFocus);
        button->setProperty("TabStop", false);
        const int image = dm.GetImageIndex(49);
        if (image >= 0 && image < dm.Images.size())
            button->setIcon(QIcon(dm.Images.at(image)));
        else
            button->setText(QStringLiteral("?"));
        button->setProperty("Tag", f.ksViewSpecId);
        button->setToolTip(dm.DoLocalize(738, QStringLiteral("Preveri/dobi")) + QStringLiteral(" (F4)"));
        button->setProperty("ShowHint", true);
        // The blue letters are how the re-arranging pass knows the button again.
        QPalette pal = button->palette();
        pal.setColor(QPalette::ButtonText, ColorToQColor(clBlue));
        button->setPalette(pal);
        // The form's component list is where the branch below and CompanionButtonKeyDown look for
        // the button, by its place after the control.
        Form.AddComponent(button);
        // Only the form and the button are captured, not this builder, and having the form as
        // context ends the connection when the form is destroyed.
        QObject::connect(button, &QPushButton::clicked, &Form, [form = &Form, button] { form->ButtonServerCheckClick(button); });
    } else {
        const int index = IndexOf(f.Control);
        // Looks at no more than three components after the control and stops at the list's end:
        // with the control at 10 of 12 components, only 11 is tried.
        const int last = std::min(index + 3, Form.ComponentCount() - 1);
        for (int i = index + 1; i <= last && !button; ++i)
            if (auto *b = qobject_cast<QPushButton *>(Form.Component(i)); b && IsBlue(b))
                button = b;
        // With no button found, the tab's current position stays at the control.
        if (!button)
            return;
    }
    if (TAnchorLayout *anchors = TAnchorLayout::Find(button->parentWidget()))
        anchors->SetAnchors(button, kDefaultAnchors);
    button->resize(Form.CompHeight, Form.CompHeight);
    // CurLeft and CurTop are coordinates within the scroll box's content, so a button with another
    // parent is left where it is. With CurLeft 100 and CurWidth 80 the button goes to 183, a gap
    // of 3.
    if (button->parentWidget() == t.ScrollBox->Content())
        button->move(t.CurLeft + t.CurWidth + 3, t.CurTop);
    if (!f.Hidden)
        button->setVisible(true);
    // Beside a control that stretches the button moves with the right edge, as the other companions do.
    AddAnchorLists(t, IndexOf(button), t.NoLeftAnchor);
    t.CurLeft = button->x();
    t.CurWidth = button->width();
}

// The locks are tried in order and the first that applies decides; EditEnabled and its constraint
// count only when none does. Specs must stand on this field's row.
void TEditBuilder::EnabledState(TEditField &f)
{
    if (Schema) {
        // The server decides: its Enabled "0" disables, anything else enables.
        Form.SetCompEnabled(f.Control, SpecText(Specs, "Enabled") != QLatin1String("0"));
        return;
    }
    TTabInfo &t = *f.Tab;
    QWidget *control = f.Control;
    auto lock = [&] { Form.SetCompEnabled(control, false); };
    // A forced tab overrides just these three form-wide locks; a read-only field or a filter lock
    // still disables the control there.
    if (!t.TabIsForcedEnabled && (Form.EditIsDisabled || Form.TableIsReadOnly || t.TabCompsDisabled))
        return lock();
    if (f.MultiValue)
        return lock();
    if (f.DataField && f.DataField->ReadOnly)
        return lock();
    if (LockedByFilter(dm, Form.Filters, f.ksViewSpecId, f.FieldName, SpecText(Specs, "ValueFromFilter")))
        return lock();
    const bool insert = IsInsert;
    bool e = EditEnabledAllows(SpecText(Specs, "EditEnabled"), insert, ValueEmpty(f.DataField));
    // On a new record a lookup holding "-1" is opened even though EditEnabled refused it: "-1" is
    // not empty text, so "4" alone would lock it.
    if (insert && !e && f.DataField && f.DataField->AsString() == QLatin1String("-1") &&
        dynamic_cast<TkSQLLookup *>(control))
        e = true;
    // The constraint can only narrow the permission, as it is not evaluated once e is false.
    if (e && Form.EditEnabledConstrFieldsSo)
        e = dm.ZapisIzpolnjujePogoje(Form.ClientDataSet.get(), SpecText(Specs, "EditEnabledConstrFields"), false,
                                     nullptr, nullptr, 2, QString(), -1, QString(), ViewId, -1);
    Form.SetCompEnabled(control, e);
}

// The flag passed on is inverted in both branches: true means that the value is not obligatory, so
// a ValueRequired of "1" gives false.
void TEditBuilder::ObligatoryColour(TEditField &f)
{
    if (Schema) {
        Form.SetCompObligatoryColor(f.Control, SpecText(Specs, "ValueRequired") != QLatin1String("1"));
        return;
    }
    Form.SetCompObligatoryColor(f.Control, !dm.ViewSpecIsObligatory(Form.ClientDataSet.get(), Form.CheckStatusConstraints));
}

// ---- the form's operations -------------------------------------------------------------------------------------

int TClientEdit::StatusConstraintChecks() const
{
    // Gives 0 whenever the setting cannot be read: no status on the record, a closed list, a
    // missing column or an unknown status. The tests must keep their order, as the locate needs an
    // open list; it also moves that list's cursor.
    TClientDataSet *statuses = ksDM ? ksDM->ksObjectStatusCDS.get() : nullptr;
    if (FObjectStatusId == -1 || !statuses || !statuses->Active() || !statuses->FindField(QStringLiteral("CheckViewSpecConstraints")) ||
        !kLocate(statuses, QStringLiteral("ksObjectStatusId"), std::vector<Variant>{Variant(FObjectStatusId)}))
        return 0;
    return StrToIntDef(statuses->FieldByName(QStringLiteral("CheckViewSpecConstraints"))->AsString().trimmed(), 0);
}

// Answers for the row on which ksViewSpecCDS stands, so the caller must position it first. It
// applies the locks of EnabledState again, with a wizard rule ahead of them.
bool TClientEdit::IsViewSpecEditEnabled()
{
    TksDM &dm = *ksDM;
    TClientDataSet *specs = dm.ksViewSpecCDS.get();
    const TTabInfo *t = TabInfo(SpecText(specs, "ksEditTabId").trimmed());
    if (!t)
        return false;
    const QString fieldName = SpecText(specs, "FieldName");
    // A closed or absent record leaves the field null, which counts below as empty and not
    // read-only.
    TDataSet *record = DS ? DS->DataSet() : nullptr;
    const TField *field = record && record->Active() ? record->FindField(fieldName) : nullptr;
    const bool insert = Request.Body().MasterViewIsInsert();
    const QString wizard = SpecText(specs, "WizardInput");
    // Tested before the locks, so inside a wizard these fields of a new record are editable even
    // where the table is read-only or a filter would lock them.
    if (insert && field && JeZnotrajWizarda && (wizard == QLatin1String("2") || wizard == QLatin1String("3")))
        return true;
    if (!t->TabIsForcedEnabled && (EditIsDisabled || TableIsReadOnly || t->TabCompsDisabled))
        return false;
    if (StrToIntDef(SpecText(specs, "ksSfkId").trimmed(), -1) == 21 || (field && field->ReadOnly))
        return false;
    if (LockedByFilter(dm, Filters, StrToIntDef(SpecText(specs, "ksViewSpecId"), -1), fieldName,
                       SpecText(specs, "ValueFromFilter")))
        return false;
    const QString editEnabled = SpecText(specs, "EditEnabled");
    bool e = EditEnabledAllows(editEnabled, insert, ValueEmpty(field));
    // No control is at hand here, so it is looked up by field name; the "-1" exception applies
    // only to "4".
    if (!e && insert && editEnabled == QLatin1String("4") && field && field->AsString() == QLatin1String("-1") &&
        dynamic_cast<TkSQLLookup *>(CompListControl(fieldName)))
        e = true;
    if (e && EditEnabledConstrFieldsSo)
        e = dm.ZapisIzpolnjujePogoje(ClientDataSet.get(), SpecText(specs, "EditEnabledConstrFields"), false, nullptr,
                                     nullptr, 2, QString(), -1, QString(), Request.Body().Master_ksViewId(), -1);
    return e;
}

// Turns all line breaks into one marker, strips the markers at both ends and then writes real
// breaks, so blank lines around the text vanish while those inside it stay.
void TClientEdit::SetMemoText(int ksViewId, QPlainTextEdit *Memo, int Lines, const QString &Formula)
{
    if (!Memo)
        return;
    QString s = CalcFormulaCaption(Formula, ksViewId, ViewCaption, IsLeafCaption, 0);
    static const QString nl = QStringLiteral("/NL/");
    // The formula may give its line breaks as breaks already: they count as "/NL/" here.
    s.replace(QStringLiteral("\r\n"), nl);
    // Has to follow the replacement of "\r\n"; the other way round, each pair would leave a stray
    // "\r" behind.
    s.replace(QLatin1Char('\n'), nl);
    // Four is the marker's length: "/NL//NL/Total/NL/" ends up as "Total".
    while (s.startsWith(nl))
        s.remove(0, 4);
    while (s.endsWith(nl))
        s.chop(4);
    s.replace(nl, QStringLiteral("\r\n"));
    // Tabs and blanks are expanded after the trimming, which removes only line breaks, so an
    // indent at the start of the text survives.
    s.replace(QStringLiteral("/TAB/"), QStringLiteral("\t"));
    s.replace(QStringLiteral("/SPC/"), QString(8, QLatin1Char(' ')));
    Memo->setPlainText(s);
    // Blocks are paragraphs, not wrapped lines: with Lines at 3, four short lines show the bar,
    // while one long wrapped paragraph does not.
    Memo->setVerticalScrollBarPolicy(Memo->document()->blockCount() > Lines ? Qt::ScrollBarAlwaysOn
                                                                            : Qt::ScrollBarAlwaysOff);
}

bool TClientEdit::CompanionButtonKeyDown(QObject *Sender, QKeyEvent *Event)
{
    const int key = Event->key();
    const bool alt = Event->modifiers() & Qt::AltModifier;
    // Alt+F4 is left alone because it closes the window; F2 and Down count with any modifier.
    if (!((key == Qt::Key_F4 && !alt) || key == Qt::Key_F2 || key == Qt::Key_Down))
        return false;
    const int index = ComponentIndex(Sender);
    // The companion is whatever directly follows the sender in the component list. The index test
    // matters: an unknown sender at -1 would otherwise lead to component 0.
    auto *button = index >= 0 ? qobject_cast<QAbstractButton *>(Component(index + 1)) : nullptr;
    if (!button)
        return false;
    // A disabled button ignores click(), but the key is reported as handled all the same.
    button->click();
    return true;
}

void TClientEdit::LabelHintClick(QLabel *Sender)
{
    ShowControlHint(Sender);
}

// The server check itself comes with the form's editing; the button is there and wired.

