// The record edit form's sub-editors: one field asked in a wizard window with the form's own controls
// moved into it for the window's lifetime, so that their bindings and exit logic keep working.

#include "Client/edit/TClientEdit.h"

#include "Client/controls/kSQLLookup.h"
#include "Client/helpers/kWizardLaunchers.h"
#include "Client/grid/GridMetadata.h"
#include "Client/grid/EditFltr.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/DialogService.h"
#include "Platform/ui/Screen.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

namespace {

// The property is set at run time, so a null object, or one that never got a "Tag", reads as 0.
int SubEditorTag(const QObject *o) { return o ? o->property("Tag").toInt() : 0; }

// The sub-editor's view-specification row, found again after focus changes may have moved the tables.
bool LocateSubEditorSpec(TksDM &dm, int masterViewId, TClientDataSet *specs, int specId)
{
    // The view is located before the specification table is looked at, and a null or closed table
    // ends the test before kLocate can touch it.
    return dm.LocateView(masterViewId, false) && specs && specs->Active() &&
           kLocate(specs, QStringLiteral("ksViewSpecId"), std::vector<Variant>{Variant(specId)});
}

// Where a moved control stood, to put it back.
struct TMovedControl
{
    // Guarded pointers: a widget destroyed while the window is open turns null here, and putting
    // it back can then be skipped.
    QPointer<QWidget> Control;
    QPointer<QWidget> Parent;
    // Relative to Parent, so it is valid again only once the control is back under that parent.
    QRect Geometry;
    bool Hidden = false;
};

} // namespace

// Asks for one field in a wizard window. The control itself is lent to the window together with
// its neighbours of the same tag, and scope guards undo every change on the way out, also after an
// exception. The result is the window's modal result; 2 also stands for a missing control and for
// an obligatory list choice that was not made.
int TClientEdit::Edit_Component(QWidget *Control, const QString &Caption, const QString &FieldName,
                                bool PriorBtnEnabled, bool LastInput, bool Obligatory, bool ForceVisible)
{
    if (!Control)
        return 2;
    // A forced field is shown and enabled only while it is asked.
    const bool wasHidden = Control->isHidden();
    // Both states are read before anything is forced, as forcing overwrites them.
    const bool wasEditable = IsCompEditable(Control);
    if (ForceVisible) {
        SetCompVisible(Control, true);
        SetCompEnabled(Control, true);
    }
    // Declared before the guard that sends the controls home, so it runs after it: the field is
    // hidden or disabled again when it already stands on the form.
    const auto unforce = ScopeGuard([&] {
        if (!ForceVisible)
            return;
        if (!wasEditable)
            SetCompEnabled(Control, false);
        if (wasHidden)
            SetCompVisible(Control, false);
    });

    // A lookup whose key is not typed is a choice from its list, without a window.
    if (auto *lookup = dynamic_cast<TkSQLLookup *>(Control); lookup && lookup->KeyLength == 0) {
        // The handler is given the control itself, and the outcome is then read from its KeyValue.
        // An empty key and "-1" both count as no choice, which is accepted with 1 unless the field
        // is obligatory.
        if (lookup->OnDropDown)
            lookup->OnDropDown(lookup);
        const bool chosen = !lookup->KeyValue.isEmpty() && lookup->KeyValue != QLatin1String("-1");
        return chosen || !Obligatory ? 1 : 2;
    }

    if (!WizardWindows().FieldWizard)
        return NotYetAvailable(QStringLiteral("TWizardForm"));
    // The window must be declared before the guard below. Locals are destroyed in reverse order,
    // so the borrowed controls leave the window before it is destroyed; otherwise it would delete
    // them as its own children.
    std::unique_ptr<IFieldWizardWindow> w = WizardWindows().FieldWizard(this);
    QDialog *window = w->Window();
    // Both members describe the field being asked for as long as the window lives; the guard
    // resets them together.
    JeZnotrajWizarda = true;
    WizardPolje = FieldName;
    std::vector<TMovedControl> moved;
    auto *lookup = dynamic_cast<TkSQLLookup *>(Control);
    const auto back = ScopeGuard([&] {
        // Every control goes home, whatever happened in the window.
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
            if (!it->Control)
                continue;
            // The parent comes first, since the geometry is relative to it. Changing the parent
            // also hides a widget, so the hidden state has to be set last.
            it->Control->setParent(it->Parent);
            it->Control->setGeometry(it->Geometry);
            it->Control->setHidden(it->Hidden);
        }
        // The Next button belongs to the window, so the lookup must let go of it before the window
        // is destroyed.
        if (lookup)
            lookup->TestExitControl = nullptr;
        JeZnotrajWizarda = false;
        WizardPolje.clear();
    });

    // The field's components near the control in the form's order, those that carry its tag.
    const int index = ComponentIndex(Control);
    const int tag = SubEditorTag(Control);
    // One vertical shift for the whole row leaves the control's bottom edge 20 pixels above the
    // footer. With the footer at 400 and a control at y 120, 24 high, the shift is 236: the
    // control lands at 356 and ends at 380. Its neighbours keep their offsets to it.
    const int shift = w->FooterTop() - Control->y() - Control->height() - 20;
    const QFontMetrics letters(font());
    const int gap = letters.horizontalAdvance(QLatin1Char('A'));
    QString hint;
    int x = 30;
    // The window reaches three components back and two forward, cut at the ends of the list: index
    // 5 of 20 gives 2 to 7, index 1 gives 0 to 3. A control that is not in the list gives 0 to -1,
    // an empty loop, and is added alone below.
    const int first = index < 0 ? 0 : std::max(0, index - 3);
    const int last = index < 0 ? -1 : std::min(index + 2, ComponentCount() - 1);
    std::vector<QWidget *> row;
    for (int i = first; i <= last; ++i)
        if (auto *c = qobject_cast<QWidget *>(Component(i)); c && (c == Control || SubEditorTag(c) == tag))
            row.push_back(c);
    if (index < 0)
        row.push_back(Control);
    // Labels up to the control are treated as its captions; those after it keep their own width.
    bool beforeControl = true;
    for (QWidget *c : row) {
        // Position and parent are recorded before setParent changes them. A forced control is
        // already shown by now and is recorded as such; hiding it again is left to the other
        // guard.
        moved.push_back({c, c->parentWidget(), c->geometry(), c->isHidden()});
        const QRect was = c->geometry();
        c->setParent(window);
        int width = was.width();
        auto *caption = qobject_cast<QLabel *>(c);
        if (caption && beforeControl && !caption->font().bold()) {
            // A caption that is not bold is narrowed to its text plus one letter's width, and its
            // tooltip becomes the window's hint. With several such captions the last tooltip wins.
            width = QFontMetrics(caption->font()).horizontalAdvance(caption->text()) + gap;
            if (!caption->toolTip().isEmpty())
                hint = caption->toolTip();
        }
        c->setGeometry(x, was.y() + shift, width, was.height());
        // Needed for each control, because setParent has just hidden it.
        c->show();
        c->raise();
        // The row is packed from left to right and its old horizontal positions are dropped. A
        // caption 60 wide with a gap of 8 takes 68 and leaves 8 more, so from x 30 the next
        // control starts at 106.
        x += width + (caption ? gap : 0);
        if (c == Control)
            beforeControl = false;
    }
    if (lookup)
        lookup->TestExitControl = w->NextButton();

    w->Wizard.FormCaption = windowTitle();
    w->Wizard.Title.clear();
    // The caption's tooltip is preferred as the prompt; without one a general sentence is built
    // around Caption.
    w->Wizard.SubTitle = !hint.isEmpty() ? hint
                                         : ksDM->DoLocalize(435, QStringLiteral("Vpišite vrednost za polje \"%s1%\":"),
                                                            {Caption});
    w->Wizard.PriorBtnEnabled = PriorBtnEnabled;
    if (LastInput)
        w->Wizard.NextCaption = ksDM->DoLocalize(330, QStringLiteral("Dokončaj"));
    w->ActControl = Control;
    w->ControlCaption = Caption;
    w->FieldName = FieldName;
    w->IsObligatory = Obligatory;
    w->DS = DS;
    // The window is widened for a long row but not narrowed, with 30 pixels kept on the right like
    // the 30 on the left.
    if (window->width() < x + 30)
        window->resize(x + 30, window->height());
    return w->ShowModal();
}

// Shows a whole edit tab in a wizard window and afterwards rewrites the memo that sums the tab up.
// The button's tag names the specification row, the row's FieldName the memo, and its PickValues
// the code of the tab.
int TClientEdit::Edit_TabOnDemand(QObject *Sender, bool OnlyOkBtn, bool PriorBtnEnabled, bool LastInput, bool DoSetFocus)
{
    auto *button = qobject_cast<QAbstractButton *>(Sender);
    if (!button || !ksDM)
        return 2;
    TksDM &dm = *ksDM;
    TClientDataSet *specs = dm.ksViewSpecCDS.get();
    const int specId = SubEditorTag(button);
    const auto locateRow = [&] { return LocateSubEditorSpec(dm, Request.Body().Master_ksViewId(), specs, specId); };
    if (!locateRow())
        return 2;
    auto *summary = qobject_cast<QPlainTextEdit *>(CompListControl(MetaText(specs, "FieldName")));
    if (!summary)
        return 2;
    // Taking the focus runs the exit logic of the field that had it. If the memo did not get the
    // focus, the change was refused; if it did, the row is located again, as that logic may have
    // moved the tables.
    if (DoSetFocus) {
        summary->setFocus(Qt::OtherFocusReason);
        if (!summary->hasFocus() || !locateRow())
            return 2;
    }
    // Copied while the row is still current, because the memo is rewritten only after the window
    // closes.
    const QString formula = MetaText(specs, "SQLFieldName");
    const int lines = StrToIntDef(MetaText(specs, "MemoLines"), 1);
    const int viewId = StrToIntDef(MetaText(specs, "ksViewId"), -1);
    TClientDataSet *tabs = dm.ksEditTabCDS.get();
    if (!tabs || !tabs->Active() ||
        !kLocate(tabs, QStringLiteral("Code"), std::vector<Variant>{Variant(MetaText(specs, "PickValues"))}))
        return 2;
    const QString tabId = MetaText(tabs, "ksEditTabId");
    const QString tabCaption = MetaText(tabs, "Caption");
    TTabInfo *tab = TabInfo(tabId);
    if (!tab || !tab->ScrollBox)
        return 2;
    if (!WizardWindows().FieldWizard)
        return NotYetAvailable(QStringLiteral("TWizardForm"));

    std::unique_ptr<IFieldWizardWindow> w = WizardWindows().FieldWizard(this);
    QDialog *window = w->Window();
    TEditScrollBox *box = tab->ScrollBox;
    const TMovedControl home{box, box->parentWidget(), box->geometry(), box->isHidden()};
    // Saved separately, since the frame is removed for the window and the geometry does not hold
    // it.
    const int style = box->frameStyle();
    const auto back = ScopeGuard([&] {
        if (!home.Control)
            return;
        box->setParent(home.Parent);
        box->setGeometry(home.Geometry);
        box->setFrameStyle(style);
        box->setHidden(home.Hidden);
        // A widget that changes its parent drops out of the old layout, so it has to be added
        // again to be resized with the page.
        if (home.Parent && home.Parent->layout())
            home.Parent->layout()->addWidget(box);
    });
    box->setParent(window);
    box->setFrameShape(QFrame::NoFrame);

    w->Wizard.FormCaption = windowTitle() + QStringLiteral(" --> ") + tabCaption;
    w->Wizard.Title = QStringLiteral("Dalvenor");
    w->Wizard.SubTitle.clear();
    w->OnlyOkBtn = OnlyOkBtn;
    if (!OnlyOkBtn) {
        w->Wizard.PriorBtnEnabled = PriorBtnEnabled;
        if (LastInput)
            w->Wizard.NextCaption = dm.DoLocalize(330, QStringLiteral("Dokončaj"));
    }
    // As large as the tab needs, never beyond the screen's work area.
    const QRect work = ScreenWorkArea();
    // With header 60, footer 50, MinHeight 400 and TopMargin 10 the window wants 520. On a work
    // area 480 high it gets 480, and the box is left 370 between header and footer.
    const int height = std::min(work.height(), w->HeaderHeight() + w->FooterHeight() + tab->MinHeight + TopMargin);
    const int width = std::min(work.width(), tab->MinWidth + LeftMargin);
    window->resize(width, height);
    box->setGeometry(0, w->HeaderHeight(), width, std::max(0, height - w->HeaderHeight() - w->FooterHeight()));
    box->show();
    for (QWidget *c : box->findChildren<QWidget *>())
        if (c->isVisibleTo(box) && c->isEnabled() && c->focusPolicy() != Qt::NoFocus && IsCompEditable(c)) {
            // The first child that can take focus and be edited becomes the window's starting
            // control; if there is none, ActControl is left as it was.
            w->ActControl = c;
            break;
        }
    const int result = w->ShowModal();
    // Run whatever the result was, so the memo follows the tab's fields after a cancelled window
    // too.
    SetMemoText(viewId, summary, lines, formula);
    return result;
}

// Edits a field of several values in the filter dialog. The three unnamed flags are ignored and
// every path returns 2: the outcome is written straight to the record, not reported to the caller.
int TClientEdit::Edit_MultiValue(QObject *Sender, bool, bool, bool, bool DoSetFocus)
{
    auto *button = qobject_cast<QAbstractButton *>(Sender);
    if (!button || !ksDM)
        return 2;
    TksDM &dm = *ksDM;
    // The request's overrides are applied before the row is read and taken back to this save point
    // on every exit.
    const int savePoint = dm.ApplyViewSpecOverrides(Request);
    const auto cancel = ScopeGuard([&] { dm.CancelViewSpecOverrides(savePoint); });
    TClientDataSet *specs = dm.ksViewSpecCDS.get();
    const int specId = SubEditorTag(button);
    const auto locateRow = [&] { return LocateSubEditorSpec(dm, Request.Body().Master_ksViewId(), specs, specId); };
    if (!locateRow())
        return 2;
    const QString fieldName = MetaText(specs, "FieldName");
    QWidget *control = CompListControl(fieldName);
    // Without a record set the field is null and the method ends just below, so the later uses of
    // ClientDataSet need no test of their own.
    TField *field = ClientDataSet ? ClientDataSet->FindField(fieldName) : nullptr;
    if (!control || !field)
        return 2;
    if (DoSetFocus) {
        control->setFocus(Qt::OtherFocusReason);
        if (!control->hasFocus() || !locateRow())
            return 2;
    }
    PCustomFilterInfo info;
    info.ksSfkId = StrToIntDef(MetaText(specs, "ksSfkId"), 0);
    info.PickList = MetaText(specs, "PickList");
    info.PickValues = MetaText(specs, "PickValues");
    // A specification without pick values of its own falls back to those of the ksSfkId it refers
    // to; both lists are then replaced together.
    if (info.PickValues.isEmpty() && dm.LocateSfk(info.ksSfkId)) {
        info.PickList = MetaText(dm.ksSfkCDS.get(), "PickList");
        info.PickValues = MetaText(dm.ksSfkCDS.get(), "PickValues");
    }
    info.ksViewSpecId = specId;
    info.FieldName = fieldName;
    info.SetValue(field->AsString());
    info.MasterValue.clear();
    auto *edit = qobject_cast<QLineEdit *>(control);
    info.DisplayText = edit ? edit->text() : field->AsString();
    info.NegationAllowed = QStringLiteral("0");
    info.Negation = QStringLiteral("0");
    info.EmptyAllowed = QStringLiteral("1");
    info.Enabled = IsViewSpecEditEnabled() ? QStringLiteral("1") : QStringLiteral("0");
    // Taken after the starting value is set, to tell a real change from a dialog merely closed.
    const QString negationBefore = info.Negation, valueBefore = info.Value();

    SetHourglassCursor();
    TEditFilter dialog(this);
    dialog.Sender = this;
    // The dialog works on this object through the pointer, so info is declared first and outlives
    // it.
    dialog.FilterInfo = &info;
    dialog.MultiValueAllowed = QStringLiteral("1");
    dialog.RangeValueAllowed = QStringLiteral("0");
    dialog.MultiValue_DefaultAddButton = true;
    dialog.ksViewSpecId = specId;
    // The button's rectangle in screen coordinates, given to the dialog as the place it was opened
    // from.
    const QRect place(button->mapToGlobal(QPoint(0, 0)), button->size());
    dialog.FilterX = place.x();
    dialog.FilterY = place.y();
    dialog.FilterW = place.width();
    dialog.FilterH = place.height();
    dialog.DoCreateComps(this);
    SetDefaultCursor();
    // A plain drop-down list of single values is picked from at once.
    if (dialog.CurrentPage() == dialog.DropDown && !dialog.AllowMultiValue && !dialog.AllowRangeValue &&
        dialog.DropEOd && dialog.DropEOd->KeyLength == 0 && dialog.DropEOd->isEnabled()) {
        dialog.DropEOd->DropDownButtonClick();
        dialog.ButtonVReduClick();
    } else if (Dialogs().ExecModalForm(&dialog) == 2) {
        return 2;
    }
    // An unchanged value leaves here, before the record could be put into edit state for nothing.
    if (info.Negation == negationBefore && info.Value() == valueBefore)
        return 2;
    if (edit)
        edit->setText(info.DisplayText);
    // A field can be written only while its record set is editing or inserting; one already in
    // either state is left in it.
    if (ClientDataSet->State() != dsEdit && ClientDataSet->State() != dsInsert)
        ClientDataSet->Edit();
    field->SetAsString(info.Value());
    return 2;
}
