// The construction pass of the record edit form: the tabs of the view, then two sweeps over its fields
// in edit order, a measuring one and a building one; the same code creates (with a Sender) and
// re-arranges (without).
#include "Client/edit/TEditBuilder.h"

#include "Client/controls/kDBEdit.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kNewRequest.h"
#include "Client/helpers/kSmallHelpers.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/data/IndexDefs.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

// A missing table, a missing column and an empty value all read as an empty text. Where a missing
// column must be told apart, Has is asked instead.
QString SpecText(const TClientDataSet *table, const char *column)
{
    const TField *f = table ? table->FindField(QString::fromLatin1(column)) : nullptr;
    return f ? f->AsString() : QString();
}

// The match is exact, exclamation mark and capitals included, so any other text is not taken as a
// keyword.
bool IsKeyword(const QString &alignTo)
{
    return alignTo == QLatin1String("IGNOREHEIGHTFORNEWROW!") || alignTo == QLatin1String("IGNOREWIDTHFORNEWCOLUMN!");
}

namespace {

// Tells whether the column exists, whatever the current row holds in it.
bool Has(const TClientDataSet *table, const char *column)
{
    return table && table->FindField(QString::fromLatin1(column)) != nullptr;
}

// The Tag ties a control to its labels and buttons: Companions and SetCompVisible compare it. A
// null object and one without the property both give 0.
int Tag(const QObject *o) { return o ? o->property("Tag").toInt() : 0; }

// The DragCursor property serves as a mark on labels, telling headings and texts after a control
// from the others.
int Marker(const QObject *o) { return o ? o->property("DragCursor").toInt() : 0; }

} // namespace

// ---- the pass ----------------------------------------------------------------------------------------------------

void TClientEdit::DoAfterCreate(QObject *Sender, bool DoExecConstraintFields)
{
    // The builder lives for this one pass and holds its working state; what must outlast it is
    // stored on the form. The order is fixed: tabs first, because fields look up their tab, then
    // the measuring sweep, the building sweep, the set-value constraints and the sizing, each
    // using what the step before left behind.
    TksDM &dm = *ksDM;
    TEditBuilder b(*this, dm, Sender);
    // Pages made and shown by the pass are no user's tab change.
    const bool wasArranging = arrangingTabs;
    arrangingTabs = true;
    const auto arranged = ScopeGuard([this, wasArranging] { arrangingTabs = wasArranging; });
    const IXMLBody body = Request.Body();
    b.ViewId = body.Master_ksViewId();
    b.IsInsert = body.MasterViewIsInsert();
    dm._ClientLog(QStringLiteral("DoAfterCreate: Master_ksViewId = %1, Sender = %2")
                          .arg(b.ViewId)
                          .arg(Sender ? QStringLiteral("yes") : QStringLiteral("no")));
    // Has to precede the next line, which reads TreeIsLeafField from the current row of the view
    // table.
    dm.LocateView(b.ViewId, true);
    b.TreeIsLeafField = SpecText(dm.ksViewCDS.get(), "TreeIsLeafField");
    // Collected anew in every pass. Without this a re-arranged form would hold the controls of the
    // earlier pass as well.
    JustifyWidthComps.clear();
    JustifyHeightComps.clear();
    TClientDataSet *schema = EditSchemaRows();
    // This flag decides throughout the builder whether rows come from the edit's own schema or
    // from the session's tables, which differ in filtering, order and how a field is marked
    // visible.
    b.Schema = schema != nullptr;
    b.Specs = schema ? schema : dm.ksViewSpecCDS.get();
    TClientDataSet *tabs = schema ? EditTabRows() : dm.ksEditTabCDS.get();
    b.Tabs = tabs;
    b.HasSetValueConstraintFields = Has(b.Specs, "SetValueConstraintFields");
    b.HasTextAbove = Has(b.Specs, "TextAbove");
    b.HasTextBefore = Has(b.Specs, "TextBefore");
    b.HasVisConstraintFields = Has(tabs, "VisConstraintFields");
    b.HasUpdConstraintFields = Has(tabs, "UpdConstraintFields");

    // Without the schema, TabLoop starts at whatever row this leaves current, so it also positions
    // the table. When it fails, the pass ends with no fields built.
    if (!dm.LocateEditTab(b.ViewId, -1))
        return;
    if (b.Schema && !tabs)
        return;
    if (b.Schema)
        tabs->First();
    b.TabLoop();

    b.FieldNotAvail = ViewSpecOverrideFieldNames(Request, b.ViewId, QStringLiteral("##FieldNotAvail##"));
    QString orderIndex;
    if (b.Schema) {
        // The schema's field order, also when a locate by name since (a field's exit, an answer merged by
        // field name) left another index current: the controls stand and tab in the order they were made.
        const TIndexDef *order = b.Specs->IndexDefs()->GetIndexForFields(QStringLiteral("ksViewId;Order;ksViewSpecId"), false);
        orderIndex = order ? order->Name : b.Specs->IndexName();
        if (order && b.Specs->IndexName() != orderIndex)
            b.Specs->SetIndexName(orderIndex);
    }
    auto restore = ScopeGuard([&] {
        // Every case, a failure too: the field table goes back to its field order.
        b.Specs->SetIndexName(b.Schema ? orderIndex : QStringLiteral("kFOrder"));
        b.FieldTops.Clear();
    });
    // The session's table must stand in edit order for both sweeps, as controls are made in the
    // order of its rows. The guard above is already in place, so a failing sweep does not leave
    // this index current.
    if (!b.Schema)
        b.Specs->SetIndexName(QStringLiteral("kEditOrder"));
    EditEnabledConstrFieldsSo = false;
    b.Sweep(false);
    // The measuring sweep has counted fields and advanced columns, and the building sweep starts
    // these again from 0. The measured label widths are kept, because they are what the first
    // sweep was for.
    for (auto &entry : TabList) {
        entry.second->VisibleCompsNo = 0;
        entry.second->CurColumn = 0;
        entry.second->ColumnGap = 0;
    }
    b.Sweep(true);
    // Reached only after both sweeps succeeded, so an exception on the way leaves the flag as it
    // was.
    EditCreated = true;

    // Uses the constraint lists the building sweep has just filled. They are applied on an
    // editable form only, and then for a new record being created, when the form's own flag is set
    // or when the caller asks. Re-arranging without a Sender does not do it by itself.
    if (!EditIsDisabled && !ShowInViewMode &&
        (SetValueConstraints_PoStarem || (Sender && b.IsInsert) || DoExecConstraintFields))
        ApplyAllSetValueConstraints();
    FinalSizing();
}

// Walks the tab rows, makes sheets for new tabs, updates existing ones and resets each tab's
// layout counters for the sweeps. Without the schema it begins at the current row and stops at the
// first row of another view, so it relies on a view's tabs lying together.
void TEditBuilder::TabLoop()
{
    TClientDataSet *tabs = Tabs;
    int mainCounter = -1, headerCounter = -1;
    bool activeHidden = false;
    // The schema's tabs are the edit's own: all of them, each shown by its own Visible.
    for (; !tabs->Eof() && (Schema || SpecText(tabs, "ksViewId").toInt() == ViewId); tabs->Next()) {
        TEditTabState state;
        if (Schema) {
            // With the schema only "0" hides a tab, so an empty or missing value shows it, while
            // TabOnDemand needs an explicit "1". Members not set here keep their defaults.
            state.Visible = SpecText(tabs, "Visible") != QLatin1String("0");
            state.OnDemand = SpecText(tabs, "TabOnDemand") == QLatin1String("1");
            state.GridStyle = StrToIntDef(SpecText(tabs, "GridStyle").trimmed(), 0);
        } else {
            state = Form.GetEditTabState();
        }
        // Styles 6 and 8 go to the header's page control and the others to the main one. Each
        // control has its own counter, so positions in one do not shift the other.
        const bool header = state.GridStyle == 6 || state.GridStyle == 8;
        QTabWidget *pages = header ? Form.HeaderPageControl : Form.ePageControl;
        // Done before hidden tabs are skipped: a hidden tab's condition fields must be watched
        // too, since a change in one of them may be what shows the tab.
        if (HasVisConstraintFields)
            Form.AddRefreshTabFields(SpecText(tabs, "VisConstraintFields"));
        // Where the update column exists, the three separate conditions for update, insert and
        // delete take the place of the single EnConstraintFields.
        if (HasUpdConstraintFields) {
            Form.AddRefreshTabFields(SpecText(tabs, "UpdConstraintFields"));
            Form.AddRefreshTabFields(SpecText(tabs, "InsConstraintFields"));
            Form.AddRefreshTabFields(SpecText(tabs, "DelConstraintFields"));
        } else {
            Form.AddRefreshTabFields(SpecText(tabs, "EnConstraintFields"));
        }
        const QString id = SpecText(tabs, "ksEditTabId");
        TTabInfo *info = Form.TabInfo(id);
        if (info) {
            const int index = pages->indexOf(info->TabSheet);
            // Noted before the page is hidden, because the page control may move to another page
            // by then. The loop at the end picks the new page.
            if (!state.Visible && pages == Form.ePageControl && pages->currentWidget() == info->TabSheet)
                activeHidden = true;
            if (index >= 0)
                pages->setTabVisible(index, state.Visible);
            // Set here as well as at the end of the loop, because a hidden tab leaves through the
            // continue below and would otherwise keep its old rights.
            info->TabCompsDisabled = state.CompsDisabled;
            info->TabUpdDisabled = state.UpdDisabled;
            info->TabInsDisabled = state.InsDisabled;
            info->TabDelDisabled = state.DelDisabled;
            info->TabIsForcedEnabled = state.IsForcedEnabled;
        }
        // A hidden tab gets no sheet, so its fields find no tab and are left out. One that is on
        // demand is still made, but its page stays hidden.
        if (!state.Visible && !state.OnDemand)
            continue;
        int &counter = header ? headerCounter : mainCounter;
        ++counter;
        if (!info) {
            auto *sheet = new QWidget;
            sheet->setProperty("Tag", id.toInt());
            sheet->setObjectName(QStringLiteral("TabSheet") + id);
            const int at = state.PageIndex >= 0 ? state.PageIndex : counter;
            // Has to be asked before the insertion. If page 2 is current and the new sheet goes in
            // at 2, the old page moves to 3 and stays current, so the new sheet is then made
            // current explicitly.
            const bool makeActive = state.PageIndex >= 0 && pages->currentIndex() == state.PageIndex;
            pages->insertTab(at, sheet, SpecText(tabs, "Caption"));
            if (makeActive)
                pages->setCurrentWidget(sheet);
            auto *box = new TEditScrollBox(sheet);
            box->setObjectName(QStringLiteral("ScrollBox") + id);
            if (dm.FlatBorders)
                box->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
            Form.AddComponent(box);
            box->viewport()->installEventFilter(&Form);
            // The handlers outlive the builder, which is a local of DoAfterCreate. They therefore
            // capture the form's pointer and not the builder.
            TClientEdit *form = &Form;
            box->OnResize = header ? std::function<void()>([form] { form->HeaderPageControlResize(); })
                                   : std::function<void()>([form] { form->ePageControlResize(); });
            auto *fill = new QVBoxLayout(sheet);
            fill->setContentsMargins(0, 0, 0, 0);
            fill->addWidget(box);
            auto entry = std::make_unique<TTabInfo>();
            entry->TabSheet = sheet;
            entry->ScrollBox = box;
            // The pointer is taken before ownership moves into TabList. The object itself stays
            // where it is on the heap, so the pointer remains valid as the list grows.
            info = entry.get();
            Form.TabList.emplace_back(id, std::move(entry));
        } else {
            // Only the headings and texts after that still apply are shown again.
            for (QObject *child : info->ScrollBox->Content()->children())
                if (auto *label = qobject_cast<QLabel *>(child))
                    if (Marker(label) == kHeadingMarker || Marker(label) == kTextAfterMarker)
                        label->hide();
        }
        const int index = pages->indexOf(info->TabSheet);
        pages->setTabText(index, SpecText(tabs, "Caption"));
        pages->setTabVisible(index, state.Visible);
        // New and existing tabs start from the same state here, so re-arranging lays fields out
        // from the margins just as creating does. Leftover positions would push the controls
        // further down with each pass.
        TTabInfo &t = *info;
        t.CurLeft = Form.LeftMargin;
        t.CurTop = Form.TopMargin;
        t.CurWidth = t.CurHeight = 0;
        t.CurControl = nullptr;
        t.VisibleCompsNo = t.MinWidth = t.MinWidthForColumns = t.MinHeight = 0;
        t.MinHeightForColumns = Form.TopMargin;
        // One entry of width 0 for the first column, so the measuring sweep has something to
        // compare against.
        t.MaxLabelWidth.assign(1, 0);
        t.MaxTextBeforeWidth.assign(1, 0);
        t.InsertLine.clear();
        t.InsertLine_ViewSpecId = t.NoTopAnchor = t.CurColumn = t.ColumnGap = 0;
        t.NoLeftAnchor = false;
        t.GridStyle = state.GridStyle;
        t.TabOnDemand = state.OnDemand;
        t.Code = SpecText(tabs, "Code");
        // A blank or non-numeric value becomes -1, meaning no grid view.
        t.Grid_ksViewId = StrToIntDef(SpecText(tabs, "Tab_ksViewId").trimmed(), -1);
        t.Grid_Enabled = t.Grid_Visible = true;
        t.TabCompsDisabled = state.CompsDisabled;
        t.TabUpdDisabled = state.UpdDisabled;
        t.TabInsDisabled = state.InsDisabled;
        t.TabDelDisabled = state.DelDisabled;
        t.TabIsForcedEnabled = state.IsForcedEnabled;
    }
    // The tab that was current has been hidden, so the first visible page in tab order takes over.
    // If none is visible, the current index is left alone.
    if (activeHidden)
        for (int i = 0; i < Form.ePageControl->count(); ++i)
            if (Form.ePageControl->isTabVisible(i)) {
                Form.ePageControl->setCurrentIndex(i);
                break;
            }
}


// Gathers the names of fields whose change makes the tabs worth checking again. Groups are split
// at "|" and conditions at ";", and a leading NOT is dropped. Starting from an empty list, "NOT
// Status=1;Kind<>2|Status=3" leaves "Status;Kind".
void TClientEdit::AddRefreshTabFields(const QString &ConstrFields)
{
    // Each condition names its field before the operator; a field already listed is not added again.
    static const QString operators = QStringLiteral("=<>!");
    for (const QString &group : ConstrFields.split(QLatin1Char('|'), Qt::SkipEmptyParts))
        for (const QString &condition : group.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            QString name = condition.trimmed();
            if (name.startsWith(QLatin1String("NOT "), Qt::CaseInsensitive))
                name = name.mid(4).trimmed();
            qsizetype end = 0;
            // The name ends at the first operator character or blank, so "Status = 1" and
            // "Status=1" give the same name.
            while (end < name.size() && !operators.contains(name.at(end)) && name.at(end) != QLatin1Char(' '))
                ++end;
            name = name.left(end);
            if (name.isEmpty())
                continue;
            // A position of 0 means the name is not listed yet. The list is shared by all tabs, so
            // a field used by several of them still appears once.
            if (ItemPosInList(name, RefreshTabFields, QStringLiteral(";"), false) == 0)
                RefreshTabFields += (RefreshTabFields.isEmpty() ? QString() : QStringLiteral(";")) + name;
        }
}

// Runs the same Field steps over the rows twice, and the flag decides how far each field goes. The
// state below is cleared so that both sweeps start alike, since decisions such as PreviousHidden
// depend on the rows before.
void TEditBuilder::Sweep(bool building)
{
    Building = building;
    // Only the building sweep fills these two lists. Clearing them keeps a repeated pass from
    // applying a constraint twice.
    Form.SetValue_FieldName.clear();
    Form.SetValue_Constraint.clear();
    FieldTops.Clear();
    // Register raises the index before using it, so the first control built gets 0.
    BuildIndex = -1;
    Form.MaxHeadingRight = 0;
    Form.LocalizableFields.clear();
    PreviousHidden = false;
    HasWizardinputConstrFields = Specs->FindField(QStringLiteral("WizardinputConstrFields")) != nullptr;
    if (Schema) {
        // The schema's rows of the view, in its field order.
        for (Specs->First(); !Specs->Eof(); Specs->Next()) {
            // Rows of other views are skipped and do not end the loop, so the schema's rows need
            // not lie together by view.
            if (SpecText(Specs, "ksViewId").toInt() != ViewId)
                continue;
            // Each row gets a fresh TEditField. What one field passes on to the next is kept in
            // the builder or in the tab's state.
            TEditField f;
            Field(f);
        }
        return;
    }
    if (!kLocate(Specs, QStringLiteral("ksViewId;RequiredForLoad"), {Variant(ViewId), Variant(QStringLiteral("1"))}))
        return;
    // This ends at the first row of another view or one not required for load. It works because
    // the edit order is current and the locate has found the first row that fits.
    for (; !Specs->Eof() && SpecText(Specs, "ksViewId").toInt() == ViewId &&
           SpecText(Specs, "RequiredForLoad") == QLatin1String("1");
         Specs->Next()) {
        TEditField f;
        Field(f);
    }
}

// Takes one row through all its steps. It can end early in four places: without a tab, after
// measuring, for a hidden field that no wizard shows, and for kind 32. Each of the last three also
// records PreviousHidden, which the following row uses.
void TEditBuilder::Field(TEditField &f)
{
    f.ksViewSpecId = StrToIntDef(SpecText(Specs, "ksViewSpecId"), -1);
    f.FieldName = SpecText(Specs, "FieldName");
    f.TabId = SpecText(Specs, "ksEditTabId").trimmed();
    // The schema shows a field unless its Visible is "0".
    f.EditVisible = Schema ? (SpecText(Specs, "Visible") == QLatin1String("0") ? QStringLiteral("0") : QStringLiteral("1"))
                           : SpecText(Specs, "EditVisible");
    f.EditVerticalAlignTo = SpecText(Specs, "EditVerticalAlignTo");
    f.EditGap = SpecText(Specs, "EditGap").trimmed();
    f.EditColumn = SpecText(Specs, "EditColumn").trimmed();
    f.ExtraEditSettings = SpecText(Specs, "ExtraEditSettings");
    f.MemoLines = SpecText(Specs, "MemoLines").trimmed();
    f.TextAfter = SpecText(Specs, "TextAfter");

    // 1, 2: the field's metrics, its kind.
    Form.GetLetterMetrics(f.ExtraEditSettings, Form.AvgLetterWidth, Form.MaxLetterWidth, Form.CompHeight,
                          Form.CompItemHeight, Form.LabelHeight);
    f.Kind = StrToIntDef(SpecText(Specs, "ksSfkId").trimmed(), -1);
    // With the schema an unknown kind already fails in the measuring sweep, before any control of
    // this pass is made. Kind -1 is let through here and hidden later by Visibility.
    if (Schema && f.Kind != -1 && !kLocate(dm.ksSfkCDS.get(), QStringLiteral("ksSfkId"), std::vector<Variant>{Variant(f.Kind)}))
        throw Exception(dm.DoLocalize(599, QStringLiteral("Component of type (sfk) \"%s1%\" is not supported yet."),
                                      {QString::number(f.Kind)}));
    f.MultiValue = Form.MultiValue_Je && SpecText(Specs, "MultiValue") == QLatin1String("1");
    // 3, 4: the control made before, dropped when its kind changed.
    f.Control = Form.CompListControl(f.FieldName);
    // The kind a control was made for is kept as text in SfkList. If a field made as kind 4 now
    // says 7, its control cannot be reused and is dropped.
    if (f.Control && Form.SfkList.Value(f.FieldName) != QString::number(f.Kind))
        DropForKindChange(f);
    // Read only after the possible drop, so that a control replaced for its kind counts as new and
    // Register lists it again.
    f.Existed = f.Control != nullptr;
    // 5: the tab.
    f.Tab = Form.TabInfo(f.TabId);
    if (!f.Tab) {
        // The field's tab was not made or no longer applies. A control left from an earlier pass
        // is hidden with its labels.
        if (f.Control)
            Form.SetCompVisible(f.Control, false);
        return;
    }
    // 6, 7: the control on its tab, the record's field.
    if (f.Control && !Form.JeZnotrajWizarda)
        MoveToTab(f);
    // Without an open record DataField stays null, and Visibility then hides the field unless it
    // is of kind 21.
    TDataSet *record = Form.DS ? Form.DS->DataSet() : nullptr;
    f.DataField = record && record->Active() ? record->FindField(f.FieldName) : nullptr;
    // 8: set-value constraints.
    if (Building && f.DataField && HasSetValueConstraintFields) {
        const QString constraint = SpecText(Specs, "SetValueConstraintFields");
        if (!constraint.isEmpty()) {
            // The two lists run in parallel: the constraint at an index belongs to the field name
            // at the same index, so they must be appended together.
            Form.SetValue_FieldName << f.DataField->FieldName();
            Form.SetValue_Constraint << constraint;
        }
    }
    // 9, 10: visibility, localizable.
    Visibility(f);
    if (Form.JezikiSo) {
        bool ok = false;
        // Only a number above 0 marks a field as localizable. Each id is led by a semicolon, so
        // fields 12 and 15 give ";12;15".
        const int localizable = SpecText(Specs, "Localizable").trimmed().toInt(&ok);
        if (ok && localizable > 0)
            Form.LocalizableFields += QStringLiteral(";") + QString::number(f.ksViewSpecId);
    }
    // 11, 12: the insert line with its directives, the caption texts.
    InsertLine(f);
    Directives(f);
    CaptionTexts(f);

    // Measuring ends here, before a control or label is made. It delivers the widest labels, the
    // count of visible fields and the flag below.
    if (!Building) {
        // Found out while measuring so that it already holds for the first control of the building
        // sweep, even if the only such field comes last.
        if (!SpecText(Specs, "EditEnabledConstrFields").isEmpty())
            Form.EditEnabledConstrFieldsSo = true;
        WidestLabels(f);
        if (!f.Hidden)
            ++f.Tab->VisibleCompsNo;
        PreviousHidden = f.Hidden;
        return;
    }

    // 13, 14: wizard inputs; a hidden field that no wizard shows carries its line on.
    WizardInput(f);
    if (f.Hidden && !f.WizardOnly) {
        CarryInsertLine(f);
        if (f.Control)
            Form.SetCompVisible(f.Control, false);
        PreviousHidden = true;
        return;
    }
    // 15: row, heading and the labels before the control.
    if (!f.WizardOnly)
        RowStep(f);
    Heading(f);
    TextAbove(f);
    TextBeforeLabel(f);
    CaptionLabel(f);
    // 16, 17: the kind must be known; the control.
    if (!dm.LocateSfk(f.Kind)) {
        throw Exception(dm.DoLocalize(599, QStringLiteral("Komponenta tipa \"%s1%\" še ni podprta."),
                                      {QString::number(f.Kind)}));
    }
    if (f.Kind == 32) {
        // No control: the field marks its tab's scroll box and counts as one of the tab's fields. Labels
        // without a control would be found by none of the later passes: they go.
        for (QLabel *label : {f.CaptionLabel, f.TextBeforeLabel, f.TextAboveLabel})
            delete label;
        // Set to null after the deletion so that no dangling label remains in the field's data.
        f.CaptionLabel = f.TextBeforeLabel = f.TextAboveLabel = nullptr;
        f.Tab->ScrollBox->setProperty("Tag", f.ksViewSpecId);
        // Register counts the other fields, but this kind returns before it, so the count is
        // raised here.
        if (!f.Hidden)
            ++f.Tab->VisibleCompsNo;
        PreviousHidden = f.Hidden;
        return;
    }
    // Must come before Register, which puts f.Control into the lists, and before the steps that
    // place and colour it.
    ControlStep(f);
    // 18, 19: registration, the caption's hint, placement, the server check, enabling and colour, what
    // follows the control.
    Register(f);
    CaptionHint(f);
    PlaceControl(f);
    ServerCheckButton(f);
    if (!f.SkipEnabling)
        EnabledState(f);
    ObligatoryColour(f);
    AfterControl(f);
    // 20: visibility of the result.
    if (f.WizardOnly) {
        // Such a field is hidden on the form itself. Its control is built all the same, so that
        // the wizard has one, and is seen only while the wizard runs.
        f.Control->setVisible(Form.JeZnotrajWizarda);
        Form.SetCompVisible(f.Control, Form.JeZnotrajWizarda);
    } else {
        Form.SetCompVisible(f.Control, true);
    }
    PreviousHidden = f.Hidden;
}

// Finds what was made together with a control: neighbours in the form's component list, from three
// places before it to two after it, with the same Tag. For a control at 10 it looks at 7 to 12,
// cut off at the ends of the list. Labels and buttons must therefore be added next to their
// control, or they are missed.
QList<QObject *> TEditBuilder::Companions(QWidget *control, bool includeHeadings) const
{
    QList<QObject *> result;
    const int index = IndexOf(control);
    if (index < 0)
        return result;
    const int tag = Tag(control);
    const int last = std::min(index + 2, Form.ComponentCount() - 1);
    for (int i = last; i >= std::max(0, index - 3); --i) {
        QObject *c = Form.Component(i);
        if (c == control || Tag(c) != tag)
            continue;
        if (!includeHeadings && Marker(c) == kHeadingMarker)
            continue;
        result << c;
    }
    return result;
}

// Removes a control whose field has changed its kind, with its labels and buttons, so that Field
// builds a new one. If the focus is in it, the deletion is postponed, because the pass may be
// running from one of that control's own events.
void TEditBuilder::DropForKindChange(TEditField &f)
{
    QWidget *control = f.Control;
    const bool focused = control->hasFocus() || control->isAncestorOf(QApplication::focusWidget());
    // Collected while the control is still in the component list, since Companions starts from its
    // index.
    const QList<QObject *> companions = Companions(control, true);
    auto drop = [&](QObject *c, bool deferred) {
        if (deferred)
            Form.PostAsyncFree(c);
        else
            delete c;
    };
    for (QObject *c : companions) {
        auto *w = qobject_cast<QWidget *>(c);
        drop(c, focused || (w && w->hasFocus()));
    }
    // A control waiting to be freed would otherwise remain visible beside its replacement.
    if (focused)
        control->hide();
    drop(control, focused);
    // Both lists forget the control at once, even when it is freed later, so that no lookup by
    // field name returns it.
    Form.CompList.removeAt(Form.CompListIndex(f.FieldName));
    Form.SfkList.SetValue(f.FieldName, QString());
    f.Control = nullptr;
}

// Moves a control and its companions, headings included, when the field now belongs to another
// tab. Qt hides a widget whose parent changes; the end of Field shows it again if the field is
// visible.
void TEditBuilder::MoveToTab(TEditField &f)
{
    QWidget *target = f.Tab->ScrollBox->Content();
    if (f.Control->parentWidget() == target)
        return;
    for (QObject *c : Companions(f.Control, true))
        if (auto *w = qobject_cast<QWidget *>(c))
            w->setParent(target);
    f.Control->setParent(target);
}

void TEditBuilder::Visibility(TEditField &f)
{
    // The first rule that applies hides the field. Only when none does is skip5 cleared and the
    // EditVisible code examined further.
    bool skip5 = true;
    if (ItemPosInList(f.FieldName, FieldNotAvail, QStringLiteral(";"), false) > 0) {
        // HiddenForGood is stronger than Hidden: WizardInput may still show a merely hidden field
        // in the wizard, but not one marked this way.
        f.Hidden = f.HiddenForGood = true;
    } else if (f.EditVisible == QLatin1String("0")) {
        f.Hidden = true;
    } else if (!f.DataField && f.Kind != 21) {
        f.Hidden = true;
    } else if (!TreeIsLeafField.isEmpty() && SpecText(Specs, "EditWhenNode") == QLatin1String("0") && Form.DS &&
               Form.DS->DataSet() && Form.DS->DataSet()->FindField(TreeIsLeafField) &&
               Form.DS->DataSet()->FindField(TreeIsLeafField)->AsString() == QLatin1String("0")) {
        f.Hidden = f.HiddenForGood = true;
    } else {
        skip5 = false;
    }
    if (!skip5) {
        const QString &v = f.EditVisible;
        // Code "1" shows the field in any case, "2" only on a new record and "3" only on an
        // existing one. Other codes, an empty one included, hide it.
        const bool shown = v == QLatin1String("1") || (IsInsert ? v == QLatin1String("2") : v == QLatin1String("3"));
        if (!shown)
            f.Hidden = true;
    }
    // A field of kind 21 refers to a tab by its Code. The first tab with that code decides, and if
    // it has no visible fields the field is hidden. The step can only hide, never bring back.
    if (f.Kind == 21) {
        const QString code = SpecText(Specs, "PickValues");
        for (const auto &entry : Form.TabList)
            if (entry.second->Code == code) {
                if (entry.second->VisibleCompsNo == 0)
                    f.Hidden = true;
                break;
            }
    }
    // Applied last, so it holds for every field: without a kind or a tab there is nowhere to build
    // it.
    if (f.Kind == -1 || f.TabId.isEmpty())
        f.Hidden = true;
}

// Decides whether the wizard for new records asks for this field, enters it in the form's
// WizardInputs and sets two flags for the rest of Field: WizardOnly for a field the form itself
// hides, and SkipEnabling to leave EnabledState out.
void TEditBuilder::WizardInput(TEditField &f)
{
    if (!IsInsert || !f.DataField)
        return;
    const QString raw = SpecText(Specs, "WizardInput");
    const int input = StrToIntDef(raw.trimmed(), 0);
    const bool empty = f.DataField->IsNull() || f.DataField->AsString().isEmpty();
    bool asks = false;
    // Values 1 and 2 ask only while the field is still empty, so a preset value is not asked for
    // again. Value 3 asks regardless. Inside the wizard the field stays in, even once it has been
    // filled.
    if (input == 1 || input == 2)
        asks = (Sender && empty) || Form.JeZnotrajWizarda;
    else if (input == 3)
        asks = Sender || Form.JeZnotrajWizarda;
    // A condition on the record can only withdraw the question, never add one.
    if (asks && HasWizardinputConstrFields) {
        const QString condition = SpecText(Specs, "WizardinputConstrFields");
        if (!condition.isEmpty() &&
            !dm.ZapisIzpolnjujePogoje(Form.ClientDataSet.get(), condition, true, &Form.Filters, nullptr, 0, QString(),
                                      -1, QString(), ViewId))
            asks = false;
    }
    if (!asks)
        return;
    if (!Form.JeZnotrajWizarda) {
        // The key is looked for at the start of the list or right after a semicolon. A plain
        // search for "12=" would also hit inside "112=2;" and field 12 would be left out.
        const QString key = QString::number(f.ksViewSpecId) + QLatin1Char('=');
        const bool listed = Form.WizardInputs.startsWith(key) ||
                            Form.WizardInputs.contains(QLatin1Char(';') + key);
        if (!listed)
            Form.WizardInputs += key + raw + QLatin1Char(';');
    }
    const bool twoOrThree = raw == QLatin1String("2") || raw == QLatin1String("3");
    // Values 2 and 3 bring a hidden field into the wizard. With value 1 a hidden field stays
    // hidden there too.
    if (f.Hidden && !f.HiddenForGood && twoOrThree)
        f.WizardOnly = true;
    if (Form.JeZnotrajWizarda && twoOrThree)
        f.SkipEnabling = true;
}

// BuildIndex rises for reused and new controls alike, so a new one is inserted at its place in the
// edit order. If the list holds A and C and B is now second, A takes 0 and B is inserted at 1,
// between them. The index is capped at the list's length.
void TEditBuilder::Register(TEditField &f)
{
    TTabInfo &t = *f.Tab;
    ++BuildIndex;
    if (!f.Existed) {
        Form.CompList.insert(std::min<qsizetype>(BuildIndex, Form.CompList.size()), {f.FieldName, f.Control});
        Form.SfkList.SetValue(f.FieldName, QString::number(f.Kind));
    }
    if (!f.WizardOnly) {
        // Counted per tab and starting at 1. A wizard-only control takes no number, so the order
        // on the form has no gaps.
        ++t.VisibleCompsNo;
        f.Control->setProperty("TabOrder", t.VisibleCompsNo);
    }
}

// Shows or hides a control with what belongs to it, using the same window and Tag comparison as
// Companions but treating each type differently. Callers use it in place of a plain setVisible,
// which would leave the labels behind.
void TClientEdit::SetCompVisible(QWidget *Control, bool Value)
{
    if (!Control)
        return;
    Control->setVisible(Value);
    // A control that is not in the component list has no findable neighbours, so only its own
    // visibility is changed.
    const int index = ComponentIndex(Control);
    if (index < 0)
        return;
    const int tag = Tag(Control);
    const int last = std::min(index + 2, ComponentCount() - 1);
    for (int i = std::max(0, index - 3); i <= last; ++i) {
        auto *w = qobject_cast<QWidget *>(Component(i));
        if (!w || w == Control || Tag(w) != tag)
            continue;
        // Heading labels do not follow a single field: TabLoop hides them, and the pass shows
        // those that still apply. A label in a struck-out font stays hidden even when its control
        // is shown.
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (Marker(label) == kHeadingMarker)
                continue;
            label->setVisible(label->font().strikeOut() ? false : Value);
        } else if (auto *button = qobject_cast<QPushButton *>(w)) {
            // A button marked with DesignInfo 1 stays hidden as long as RestrictLkpEdits is set.
            // The others follow the control.
            const bool lookupEdit = button->property("DesignInfo").toInt() == 1;
            button->setVisible(lookupEdit && RestrictLkpEdits ? false : Value);
        } else if (w->inherits("TkDateDD") || w->inherits("TkScheduler") || w->inherits("TkHtmlNavigator") ||
                   w->inherits("TkRichNavigator")) {
            // Only the listed widget classes and those derived from them follow. Any other
            // neighbour with the same Tag keeps its visibility.
            w->setVisible(Value);
        }
    }
}
