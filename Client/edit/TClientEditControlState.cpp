// The state of the record edit form's field controls across their classes: whether a control takes input,
// binding it, enabling it with the matching colour and tab stop, colouring it by its obligatory and
// localizable state (the mark the value check reads), switching a tab's detail grid, and the macros of a
// web-form field's filter text.
#include "Client/edit/TClientEdit.h"
#include "Client/edit/TEditControls.h"

#include "Client/controls/JpgImg.h"
#include "Client/controls/kDBColorBox.h"
#include "Client/controls/kDBComboBox.h"
#include "Client/controls/kDBDuration.h"
#include "Client/controls/kDBEdit.h"
#include "Client/controls/kDBTime.h"
#include "Client/controls/kDBWebBrow.h"
#include "Client/controls/kHtmlNav.h"
#include "Client/controls/kDateTimeDE.h"
#include "Client/controls/kMaskEdit.h"
#include "Client/controls/kPDFViewer.h"
#include "Client/controls/kReferenceE.h"
#include "Client/controls/kRichNav.h"
#include "Client/controls/kSQLLookup.h"
#include "Client/controls/kSchedulerEdit.h"
#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kSmallHelpers.h"
#include "Client/helpers/kSqlFieldReferences.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/dbctrls/DBCheckBox.h"
#include "Platform/dbctrls/DBImage.h"
#include "Platform/dbctrls/DBMemo.h"
#include "Platform/dbctrls/DBRadioGroup.h"
#include "Platform/richtext/DBRichEdit.h"
#include "Platform/richtext/DBRichViewEdit.h"
#include "Platform/ui/Colors.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

int ObligatoryMark(const QObject *Control) { return Control ? Control->property("ObligatoryMark").toInt() : 0; }

namespace {

template <class T> T *As(QWidget *w) { return dynamic_cast<T *>(w); }
template <class T> const T *As(const QWidget *w) { return dynamic_cast<const T *>(w); }

// The colour a control's text area shows. A palette change repaints the control and its children: only
// a real change is made.
void SetColor(QWidget *w, const QColor &color)
{
    if (w->palette().color(QPalette::Base) == color)
        return;
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, color);
    w->setPalette(pal);
}

// The parent's colour: a read-only field blends into its page. Switched off, the window colour comes
// back unless the control has an obligatory mark, whose colouring follows.
void SetParentColor(QWidget *w, bool value)
{
    if (!value) {
        if (ObligatoryMark(w) == 0)
            SetColor(w, ColorToQColor(clWindow));
        return;
    }
    const QWidget *parent = w->parentWidget();
    SetColor(w, parent ? parent->palette().color(QPalette::Window) : w->palette().color(QPalette::Window));
}

void SetTabStop(QWidget *w, bool value) { w->setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus); }

// A line edit, memo or date-time part that the user may type into takes the colour.
void ColourDateTime(TkDateTimeDE *de, const QColor &color)
{
    SetColor(de->DateEdit(), color);
    SetColor(de->TimeEdit(), color);
}

} // namespace

bool IsCompEditable(const QWidget *Control)
{
    if (!Control)
        return false;
    if (auto *e = As<TkDBEdit>(Control))
        return !e->isReadOnly();
    if (auto *e = As<TkDBDuration>(Control))
        return !e->isReadOnly();
    if (auto *e = As<TkDBTime>(Control))
        return !e->isReadOnly();
    if (auto *e = As<TDBMemo>(Control))
        return !e->isReadOnly();
    if (auto *e = As<TkDBJPEGImage>(Control))
        return !e->ReadOnly;
    if (auto *e = As<TDBRichEdit>(Control))
        return !e->isReadOnly();
    if (auto *e = As<TDBRichViewEdit>(Control))
        return !e->isReadOnly();
    if (auto *e = As<TkDBComboBox>(Control))
        return !e->ReadOnly();
    if (auto *e = As<TkSQLLookup>(Control))
        return !e->ReadOnly();
    if (auto *e = As<TDBCheckBox>(Control))
        return e->isEnabled();
    if (auto *e = As<TDBRadioGroup>(Control))
        return e->isEnabled();
    if (auto *e = As<TkDBWebBrowser>(Control))
        return !e->ReadOnly();
    if (auto *e = As<TkDateTimeDE>(Control))
        return !e->DTReadOnly();
    if (auto *e = As<TkReferenceEdit>(Control))
        return !e->ReadOnly();
    if (auto *e = As<TkSchedulerEdit>(Control))
        return e->IsEnabled;
    if (auto *e = qobject_cast<const QLineEdit *>(Control)) // TMaskEdit, TkMaskEdit and the plain edit
        return !e->isReadOnly();
    if (auto *e = As<TkDBColorBox>(Control))
        return e->isEnabled();
    if (auto *e = As<TkPDFViewer>(Control))
        return e->isEnabled();
    if (auto *panel = As<TEditPanel>(Control)) {
        // The blob panel: its name edit says; a picture's panel has none and takes no input.
        for (const TkDBEdit *name : panel->findChildren<TkDBEdit *>())
            return name->property("Tag").toInt() == 1;
        return false;
    }
    // The field-order list, the tab-on-demand memo, TDBImage and the browsers are not edited as values.
    return false;
}

void TClientEdit::SetCompDataSource(QWidget *Control, TDataSource *Value)
{
    if (auto *e = As<TkDBEdit>(Control))
        e->SetDataSource(Value);
    else if (auto *e = As<TkDBDuration>(Control))
        e->SetDataSource(Value);
    else if (auto *e = As<TkDBTime>(Control))
        e->SetDataSource(Value);
    else if (auto *e = As<TDBMemo>(Control))
        e->SetDataSource(Value);
    else if (auto *e = As<TkDBJPEGImage>(Control))
        e->DBJPEGImage()->SetDataSource(Value);
    else if (auto *e = As<TDBRichEdit>(Control))
        e->SetDataSource(Value);
    else if (auto *e = As<TDBRichViewEdit>(Control))
        e->SetDataSource(Value);
    else if (auto *e = As<TkDBComboBox>(Control))
        e->SetDataSource(Value);
    else if (auto *e = As<TkSQLLookup>(Control))
        e->SetDataSource(Value);
    else if (auto *e = As<TDBCheckBox>(Control))
        e->SetDataSource(Value);
    else if (auto *e = As<TDBRadioGroup>(Control))
        e->SetDataSource(Value);
    else if (auto *e = As<TkDBWebBrowser>(Control))
        e->SetDataSource(Value);
    else if (auto *e = As<TkDateTimeDE>(Control))
        e->SetDataSource(Value);
    else if (auto *e = As<TkReferenceEdit>(Control))
        e->SetDataSource(Value);
    // The schedule edit, the colour box and TDBImage keep their binding.
}

void TClientEdit::SetCompEnabled(QWidget *Control, bool Enabled)
{
    if (!Control)
        return;
    const bool E = Enabled;
    if (auto *e = As<TkSchedulerEdit>(Control)) {
        // The schedule is edited through its button; the edit itself never takes typing.
        e->IsEnabled = E;
        e->SetReadOnly(true);
        SetParentColor(e, true);
    } else if (auto *e = As<TkDBEdit>(Control)) {
        // A kind whose own control has not come yet stays read-only.
        const bool pending = IsPendingKind(e);
        e->SetReadOnly(!E || pending);
        SetParentColor(e, !E || pending);
        SetTabStop(e, E);
    } else if (As<TkDBDuration>(Control) || As<TkDBTime>(Control)) {
        auto *e = static_cast<QLineEdit *>(Control);
        e->setReadOnly(!E);
        SetParentColor(e, !E);
        SetTabStop(e, E);
    } else if (auto *e = As<TDBMemo>(Control)) {
        e->setReadOnly(!E);
        SetParentColor(e, !E);
        SetTabStop(e, E);
    } else if (auto *e = As<TkDBComboBox>(Control)) {
        e->SetReadOnly(!E);
        SetParentColor(e, !E);
        SetTabStop(e, E);
    } else if (auto *e = As<TkReferenceEdit>(Control)) {
        e->SetReadOnly(!E);
        SetParentColor(e, !E);
        SetTabStop(e, E);
    } else if (As<TDBCheckBox>(Control) || As<TDBRadioGroup>(Control)) {
        Control->setEnabled(E);
        SetTabStop(Control, E);
    } else if (auto *e = qobject_cast<QLineEdit *>(Control)) { // the plain edit, TMaskEdit and TkMaskEdit
        e->setReadOnly(!E);
        SetParentColor(e, !E);
    } else if (auto *e = As<TDBImage>(Control)) {
        e->ReadOnly = !E;
        e->setEnabled(true);
    } else if (auto *e = qobject_cast<QPlainTextEdit *>(Control)) { // the tab-on-demand memo
        e->setReadOnly(true);
        if (E)
            SetColor(e, ColorToQColor(clInfoBk));
        else
            SetParentColor(e, true);
        SetTabStop(e, E);
    } else if (auto *e = As<TkDBJPEGImage>(Control)) {
        e->ReadOnly = !E;
        SetParentColor(e, !E);
        SetTabStop(e, E);
    } else if (auto *e = As<TDBRichViewEdit>(Control)) {
        // A compact document editor (with its "Uredi" keys) is always read-only, and so is every document
        // while documents are only shown.
        const bool readOnly = !E || e->property("CompactKeys").toBool() || !TDBRichViewEdit::EditsDocuments;
        e->SetReadOnly(readOnly);
        if (readOnly)
            SetColor(e, palette().color(QPalette::Window));
        SetTabStop(e, E);
    } else if (auto *e = As<TDBRichEdit>(Control)) {
        // A compact rich edit (no tabs wanted) is always read-only; its toolbar follows the editor.
        const bool readOnly = !E || !e->property("WantTabs").toBool();
        e->SetReadOnly(readOnly);
        SetParentColor(e, readOnly);
        SetTabStop(e, E);
        auto *navigator = qobject_cast<QObject *>(Component(ComponentIndex(e) + 1));
        if (auto *toolbar = dynamic_cast<TkRichNavigator *>(navigator); toolbar && toolbar->RichEdit() == e)
            toolbar->setEnabled(E);
    } else if (auto *e = As<TkSQLLookup>(Control)) {
        e->SetReadOnly(!E);
    } else if (auto *e = As<TkDBWebBrowser>(Control)) {
        e->SetReadOnly(!E);
        SetTabStop(e, E);
    } else if (auto *e = As<TkDateTimeDE>(Control)) {
        e->SetDTReadOnly(!E);
        if (E) {
            ColourDateTime(e, ColorToQColor(clWindow));
        } else {
            SetParentColor(e->DateEdit(), true);
            SetParentColor(e->TimeEdit(), true);
        }
        SetTabStop(e->DateEdit(), E);
        SetTabStop(e->TimeEdit(), E);
    } else if (auto *panel = As<TEditPanel>(Control)) {
        for (TkDBEdit *name : panel->findChildren<TkDBEdit *>())
            name->setProperty("Tag", E ? 1 : 0);
    } else if (auto *e = As<TkDBColorBox>(Control)) {
        e->setEnabled(E);
    }
    // Enabling brings the obligatory colour back; disabling leaves the parent's colour showing.
    if (E) {
        if (ObligatoryMark(Control) == 1)
            SetCompObligatoryColor(Control, true);
        else if (ObligatoryMark(Control) == 2)
            SetCompObligatoryColor(Control, false);
    }
}

void TClientEdit::SetCompObligatoryColor(QWidget *Control, bool Optional)
{
    if (!Control)
        return;
    const bool localizable = JezikiSo && ksDM && !ksDM->Language.isEmpty() &&
                             LocalizableFields.split(QLatin1Char(';'), Qt::SkipEmptyParts)
                                     .contains(QString::number(Control->property("Tag").toInt()));
    const TColor colour = Optional ? (localizable ? TColor(kLocalizableColor) : clWindow)
                                   : (localizable ? TColor(kLocalizableObligatoryColor) : TColor(kObligatoryColor));
    const QColor c = ColorToQColor(colour);
    if (As<TkSchedulerEdit>(Control)) {
        // Keeps its colour: the schedule is not typed.
    } else if (auto *e = As<TkDBEdit>(Control)) {
        if (!e->isReadOnly())
            SetColor(e, c);
    } else if (auto *e = As<TDBMemo>(Control)) {
        if (!e->isReadOnly())
            SetColor(e, c);
    } else if (auto *e = As<TDBRichEdit>(Control)) {
        if (!e->isReadOnly())
            SetColor(e, c);
    } else if (auto *e = As<TDBRichViewEdit>(Control)) {
        if (!e->isReadOnly())
            SetColor(e, c);
    } else if (auto *e = As<TkDBComboBox>(Control)) {
        if (!e->ReadOnly())
            SetColor(e, c);
    } else if (auto *e = As<TkReferenceEdit>(Control)) {
        if (!e->ReadOnly())
            SetColor(e, c);
    } else if (auto *e = As<TkSQLLookup>(Control)) {
        if (!e->ReadOnly())
            e->SetlkpColor(colour);
    } else if (As<TkDBDuration>(Control) || As<TkDBTime>(Control) || qobject_cast<QLineEdit *>(Control)) {
        auto *e = static_cast<QLineEdit *>(Control);
        if (!e->isReadOnly())
            SetColor(e, c);
    } else if (auto *e = qobject_cast<QPlainTextEdit *>(Control)) {
        if (!e->isReadOnly())
            SetColor(e, c);
    } else if (auto *e = As<TkDBJPEGImage>(Control)) {
        if (!e->ReadOnly)
            SetColor(e, c);
    } else if (auto *e = As<TkDateTimeDE>(Control)) {
        if (!e->DTReadOnly())
            ColourDateTime(e, c);
    }
    if (auto *combo = As<TkSQLDBComboBox>(Control))
        combo->AddEmptyRow = Optional;
    Control->setProperty("ObligatoryMark", Optional ? 1 : 2);
}

namespace {

// The tab whose detail grid has the name, letter case aside; null for none.
TTabInfo *TabOfDetailGrid(const std::vector<std::pair<QString, std::unique_ptr<TTabInfo>>> &tabs, const QString &name)
{
    for (const auto &entry : tabs)
        if (DetailComponentName(entry.second->Grid_ksViewId, entry.first.toInt()).compare(name, Qt::CaseInsensitive) == 0)
            return entry.second.get();
    return nullptr;
}

} // namespace

void TClientEdit::SetDetailGridEnabled(const QString &Name, bool Value)
{
    if (TTabInfo *t = TabOfDetailGrid(TabList, Name)) {
        t->Grid_Enabled = Value;
        if (ePageControl && ePageControl->currentWidget() == t->TabSheet)
            DoOnePageControlChange(ePageControl, true, false, true, -1);
    }
}

void TClientEdit::SetDetailGridVisible(const QString &Name, bool Value)
{
    if (TTabInfo *t = TabOfDetailGrid(TabList, Name)) {
        t->Grid_Visible = Value;
        if (ePageControl && ePageControl->currentWidget() == t->TabSheet)
            DoOnePageControlChange(ePageControl, true, false, true, -1);
    }
}


QString TClientEdit::ExpandFilterMacros(const QString &Text)
{
    if (IsCompoundSqlText(Text))
        return QString();
    QString s = Text;
    bool marked = false;
    for (const char *mark : {":OPTIONAL", ":STRICT"})
        if (s.contains(QLatin1String(mark))) {
            s.remove(QLatin1String(mark));
            marked = true;
        }
    // Record references: "$Name$" is the edited record's value.
    qsizetype from = s.indexOf(QLatin1Char('$'));
    while (from >= 0) {
        const qsizetype close = s.indexOf(QLatin1Char('$'), from + 1);
        if (close < 0)
            break;
        const QString name = s.mid(from + 1, close - from - 1);
        const TField *field = ClientDataSet && ClientDataSet->Active() ? ClientDataSet->FindField(name) : nullptr;
        QString value;
        if (!field)
            value = marked ? QString() : name;
        else if (dynamic_cast<const TDateTimeField *>(field))
            value = field->IsNull() ? QString() : DateTimeToStoredText(false, false, field->AsDateTime());
        else
            value = field->AsString();
        s.replace(from, close - from + 1, value);
        from = s.indexOf(QLatin1Char('$'), from + 1);
    }
    s = ExpandDatePlaceholders(s, false);
    if (ksDM && ksDM->ksVariableCDS && ksDM->ksVariableCDS->Active()) {
        TClientDataSetRecords variables(ksDM->ksVariableCDS.get());
        s = ExpandVariables(s, &variables);
    }
    if (ksDM) {
        const TksDM &dm = *ksDM;
        s.replace(QStringLiteral("§CUSR§"), QString::number(dm.kusUserId));
        s.replace(QStringLiteral("§CEMPL§"), dm.keEmployeeId);
        s.replace(QStringLiteral("§CMUSR§"), QString::number(dm.Master_kusUserId));
        s.replace(QStringLiteral("§CLIENT_MODE§"), QString::number(dm.ClientMode));
        s.replace(QStringLiteral("§PROJECT_NAME§"), dm.ProjectName);
    }
    return s;
}
