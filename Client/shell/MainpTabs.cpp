// The main window's tab row: which form lives in which tab, the activation of tabs and forms, the drawing
// of the row with its close buttons, the mouse, the tab menu and detached forms.
#include "Client/shell/Mainp.h"
#include "Client/shell/SEdit.h"
#include "Client/edit/TClientEdit.h"
#include "Client/grid/GridPrintHost.h"
#include "Client/grid/PContextInfo.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/reports/RVARibbonFrm.h"
#include "Platform/richtext/RichViewEdit.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TksDM.h"
#include "Client/shell/AppPageFrm.h"
#include "Client/shell/MainpNodeScreens.h"
#include "Client/shell/MainpRules.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/Colors.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOption>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

#include <algorithm>
#include <vector>

namespace {

// A form the tab row is closing: no longer found by its tab.
constexpr const char *kClosingProperty = "dvTabFormClosing";

// Detached means having no parent at all. A window that CreateNewGlavni makes with the main window
// as its parent does not count, although it is a window of its own.
bool IsDetached(const QWidget *Form, const QWidget *Main) { return Form && !Form->parentWidget() && Form != Main; }

// Selects the tab without the bar's change handler (the caller activates what it needs).
void SelectTab(QTabBar *Bar, int Index)
{
    const QSignalBlocker blocker(Bar);
    Bar->setCurrentIndex(Index);
    if (Bar->currentIndex() != Index)
        Bar->setCurrentIndex(Index);
}

} // namespace

// ---- the tab model --------------------------------------------------------------------------------------------

int TMain::FormTabIndex(const QWidget *Form)
{
    // Each of the four form classes keeps its own index. Any other widget gives -1, which keeps it
    // out of the tab row; a new kind of form has to be added here and in SetFormTabIndex.
    if (const auto *glavni = qobject_cast<const TGlavni *>(Form))
        return glavni->MultiTabIndex;
    if (const auto *edit = qobject_cast<const TClientEdit *>(Form))
        return edit->MultiTabIndex;
    if (const auto *editor = qobject_cast<const TRVEditor *>(Form))
        return editor->MultiTabIndex;
    if (const auto *page = qobject_cast<const TAppPage *>(Form))
        return page->MultiTabIndex;
    return -1;
}

// Changes only the form's own number and does not touch the bar. Widgets of other classes are
// passed over silently.
void TMain::SetFormTabIndex(QWidget *Form, int Index)
{
    if (auto *glavni = qobject_cast<TGlavni *>(Form))
        glavni->MultiTabIndex = Index;
    else if (auto *edit = qobject_cast<TClientEdit *>(Form))
        edit->MultiTabIndex = Index;
    else if (auto *editor = qobject_cast<TRVEditor *>(Form))
        editor->MultiTabIndex = Index;
    else if (auto *page = qobject_cast<TAppPage *>(Form))
        page->MultiTabIndex = Index;
}

namespace {

// The forms of the application: those docked in the right-hand panel, then the windows of their own.
QList<QWidget *> TabForms(const QWidget *Panel)
{
    QList<QWidget *> forms;
    // Only direct children are taken, and the panel's layout, which is a child too, is left out as
    // it is no widget.
    if (Panel)
        for (QObject *child : Panel->children())
            if (child->isWidgetType())
                forms << static_cast<QWidget *>(child);
    // The main window and passing windows such as menus are in this list as well; callers sort
    // them out by their index of -1.
    for (QWidget *w : QApplication::topLevelWidgets())
        forms << w;
    return forms;
}

// A form that does not carry the property reads as false.
bool IsClosing(const QWidget *Form) { return Form->property(kClosingProperty).toBool(); }

} // namespace

// Finds the form of a tab by the number the form holds, since the bar knows nothing of forms. Null
// is a normal answer, for a pinned tab not opened yet and for the new-tab tab.
QWidget *TMain::GetForm(int MultiTabIndex) const
{
    if (MultiTabIndex < 0)
        return nullptr;
    // During a paint pass the answer comes from the list made at its start, which spares a walk
    // over all widgets for each tab drawn.
    if (PaintPassFormsKnown)
        return size_t(MultiTabIndex) < PaintPassForms.size() ? PaintPassForms[size_t(MultiTabIndex)] : nullptr;
    for (QWidget *form : TabForms(PanelDesnaStran))
        if (!IsClosing(form) && FormTabIndex(form) == MultiTabIndex)
            return form;
    return nullptr;
}

// Renumbers forms to follow a change of the bar; the bar itself is the caller's affair. A negative
// Upto means no upper end: from 3 with -1, the forms at 3, 4 and 5 become 2, 3 and 4.
void TMain::ShiftTabIndexes(int From, int Delta, int Upto)
{
    for (QWidget *form : TabForms(PanelDesnaStran)) {
        const int index = FormTabIndex(form);
        if (!IsClosing(form) && index >= 0 && index >= From && (Upto < 0 || index <= Upto))
            SetFormTabIndex(form, index + Delta);
    }
}

int TMain::GetNewMultiTab()
{
    if (!MultiTabControl)
        return -1;
    // Off line no tabs are added, and while a pinned tab opens its link the new form must land in
    // that same tab.
    if ((ksDM && ksDM->OffLine) || UseCurrentMultiTabIndex)
        return MultiTabControl->currentIndex();
    // The new-tab tab goes to the new form; a fresh one stands behind it.
    const int index = MultiTabControl->count() - 1;
    {
        // A first tab in an empty bar changes its current index, which would otherwise set off an
        // activation.
        const QSignalBlocker blocker(MultiTabControl);
        MultiTabControl->addTab(::DoLocalize(244, QStringLiteral("Nov ...")));
    }
    // The rectangles are kept by tab index, so any change to the number or order of tabs makes
    // them stale.
    ResetCloseButtonRects();
    CheckMultiTabControlSize();
    return index;
}

// Indexes outside the bar are ignored, so forms without a tab can call this freely. Pinned tabs
// are not protected here; Run checks for them before it calls.
void TMain::SetMultiTabCaption(int MultiTabIndex, const QString &SetCaption)
{
    if (MultiTabIndex < 0 || !MultiTabControl || MultiTabIndex >= MultiTabControl->count())
        return;
    MultiTabControl->setTabText(MultiTabIndex, SetCaption);
    CheckMultiTabControlSize();
}

QString TMain::MultiTabCaption(int MultiTabIndex) const
{
    if (MultiTabIndex < 0 || !MultiTabControl || MultiTabIndex >= MultiTabControl->count())
        return QString();
    return MultiTabControl->tabText(MultiTabIndex);
}

// Detached forms are included. The order is that of TabForms, docked ones first, and not the order
// of the tabs.
QList<QWidget *> TMain::MultiTabForms() const
{
    QList<QWidget *> forms;
    for (QWidget *form : TabForms(PanelDesnaStran))
        if (!IsClosing(form) && FormTabIndex(form) >= 0)
            forms << form;
    return forms;
}

// The leading :: reaches the free function of the same name; without it the method would call
// itself.
void TMain::ShowWebAppParameters() { ::ShowWebAppParameters(); }

int TMain::ShowAppPage(QObject *Owner, int ksFormId, const QString &Url, TNetDataSet *ParamDataSet,
                       TNetDataSet *NetDataSet, TNetDataSet *ParentNetDataSet, bool StartHidden)
{
    return ShowActivityAppPage(Owner, ksFormId, Url, ParamDataSet, NetDataSet, ParentNetDataSet, StartHidden);
}

void TMain::PrintGridFrames(TGridPrintJob &Job)
{
    TGlavni::PrintFrames(nullptr, Job.ReportPurpose, Job.PrintMode, Job.ksReportId, Job.MasterFrame, Job.DetailFrame,
                         Job.Language, Job.ReportFileName, Job.DocData);
}

// The pinned tabs are the first ones in the row, so the index alone decides: with three pinned, 0
// to 2 are. Moves must therefore keep PinedTabs in the same order as the tabs.
bool TMain::IsPinnedTab(int TabIndex) const { return TabIndex >= 0 && TabIndex < PinedTabs.size(); }

// With Locate it has a side effect that ActivateTab needs: the preference table is left on the
// tab's row, from which the stored link is read.
bool TMain::IsPinnedTab(int TabIndex, bool Locate)
{
    if (!IsPinnedTab(TabIndex))
        return false;
    if (Locate && ksDM) {
        TClientDataSet *prefs = ksDM->kusUserPreferenceCDS.get();
        // A missing row leaves the table where it was; the tab is pinned all the same.
        if (prefs->Active()) {
            const TBookmark before = prefs->GetBookmark();
            if (!prefs->Locate(QStringLiteral("kusUserPreferenceId"), Variant(PinedTabs.at(TabIndex).toInt()), {}))
                prefs->GotoBookmark(before);
        }
    }
    return true;
}

// The new-tab tab does not count as one to keep the row alive, yet it is in the count: a lone tab
// cannot be closed. A negative index gives true, and otherwise the index makes no difference.
bool TMain::CanCloseTab(int Index) const { return Index < 0 || (MultiTabControl && MultiTabControl->count() > 1); }

void TMain::ResetCloseButtonRects()
{
    // Empty rectangles contain no point, so no close button can be hit until the next drawing has
    // filled them in. The remembered button goes too, since its index may now mean another tab.
    FCloseButtonsRect.assign(MultiTabControl ? size_t(MultiTabControl->count()) : 0, QRect());
    FCloseButtonMouseDownIndex = -1;
}

// Marks a second tab beside the selected one. Down_MultiTabIndex is what keeps that tab's form
// visible in HideOtherTabForms.
void TMain::PressTab(int Index)
{
    if (!MultiTabControl || Index < 0 || Index >= MultiTabControl->count())
        return;
    MultiTabControl->SetTabPressed(Index, true);
    Down_MultiTabIndex = Index;
}

// The selected tab is left out, so its own state is not disturbed.
void TMain::ReleasePressedTabs()
{
    if (!MultiTabControl)
        return;
    for (int i = 0; i < MultiTabControl->count(); ++i)
        if (i != MultiTabControl->currentIndex())
            MultiTabControl->SetTabPressed(i, false);
    Down_MultiTabIndex = -1;
}

void TMain::CheckMultiTabControlSize()
{
    // Setting the height below can bring a resize that leads back here; the flag stops that.
    if (!MultiTabControl || ResizingMultiTabConotrol)
        return;
    TFlagScope resizing(ResizingMultiTabConotrol);
    const int n = MultiTabControl->count();
    int width = TMultiTabBar::DefaultTabWidth;
    // The tabs share the bar's width but stay between 60 and the default. Ten tabs in 1000 pixels
    // get 100 less the spacing; with so many that less than 60 would be left, they take more rows
    // instead.
    if (n > 0)
        width = std::clamp((MultiTabControl->width() - TMultiTabBar::TabSpacing * n) / n, 60, TMultiTabBar::DefaultTabWidth);
    MultiTabControl->SetTabWidth(width);
    // The row count is asked only after the new width is set, for the width decides how many tabs
    // fit into a row.
    const int height = std::max(1, MultiTabControl->RowCount()) * TMultiTabBar::TabHeight + 1;
    MultiTabControl->setFixedHeight(height);
    // The panel around the bar grows with the rows and keeps 5 pixels below them.
    if (TopMainPanel)
        TopMainPanel->setFixedHeight(MultiTabControl->y() + height + 5);
}

// Takes a tab out, renumbers the forms behind it and, if it was the current one, chooses what
// comes into view. A pinned tab stays in the row unless DeletePinedAlso is set; then only its form
// is gone.
void TMain::DeleteMultiTab(int MultiTabIndex, QObject *FocusTo, bool DeletePinedAlso)
{
    if (MainFormDestroying || !MultiTabControl || MultiTabIndex < 0 || MultiTabIndex >= MultiTabControl->count())
        return;
    // Has to be read before the removal, which changes the bar's current index.
    const bool wasCurrent = MultiTabIndex == MultiTabControl->currentIndex();
    const bool removed = DeletePinedAlso || MultiTabIndex >= PinedTabs.size();
    if (removed) {
        // Removing the current tab selects another at once. The handler must not run then, as the
        // forms still carry their old numbers.
        const QSignalBlocker blocker(MultiTabControl);
        MultiTabControl->removeTab(MultiTabIndex);
    }
    ResetCloseButtonRects();
    CheckMultiTabControlSize();
    // Runs from the removed index itself: after tab 2 goes, form 3 becomes 2. The closed form must
    // have given up its number or be marked as closing by now, or it would become 1; FormClosed
    // sees to that for its callers.
    if (removed)
        ShiftTabIndexes(MultiTabIndex, -1, -1);
    // When another tab was in view, it stays there and nothing is activated.
    if (!wasCurrent || MainFormFinalClosing)
        return;
    auto *focusForm = qobject_cast<QWidget *>(FocusTo);
    // A form to return to is activated directly. A grid frame is no form of the tab row, so its
    // owner is looked for below.
    if (focusForm && focusForm != this && !qobject_cast<TGridFrame *>(FocusTo)) {
        ActivateForm(focusForm, false, nullptr, false);
        return;
    }
    int next = -1;
    // Climbs from the frame to the screen or edit form around it. The numbers are already shifted,
    // so the index found fits the bar as it is now.
    if (auto *frame = qobject_cast<TGridFrame *>(FocusTo))
        for (QWidget *p = frame->parentWidget(); p && next < 0; p = p->parentWidget())
            if (qobject_cast<TGlavni *>(p) || qobject_cast<TClientEdit *>(p))
                next = FormTabIndex(p);
    // Without a form to return to, the left neighbour comes next: 2 after 3. For the first tab it
    // is the one that moved into its place, or the last tab when a pinned tab stayed.
    if (next < 0) {
        if (MultiTabIndex > 0)
            next = MultiTabIndex - 1;
        else if (removed)
            next = 0;
        else
            next = MultiTabControl->count() - 1;
    }
    ActivateTab(next, false);
}

// The form passes its own index by reference. It is set to -1 before the tab is deleted, so the
// renumbering skips the form and GetForm no longer finds it.
void TMain::FormClosed(int &MultiTabIndex, QObject *FocusTo)
{
    if (MultiTabIndex < 0)
        return;
    const int index = MultiTabIndex;
    MultiTabIndex = -1;
    if (TMain *main = MainWindow())
        main->DeleteMultiTab(index, FocusTo, false);
}

// ---- activation -----------------------------------------------------------------------------------------------

void TMain::ActivateTab(int TabIndex, bool SetSelectedOnly)
{
    // Called for the user's choice and by the program alike; an index outside the bar is ignored.
    if (!MultiTabControl || TabIndex < 0 || TabIndex >= MultiTabControl->count())
        return;
    // Runs on every return below, so the remembered detached tab does not outlast the activation.
    auto clearSubForm = ScopeGuard([this] { SubForm_TabIndexChange = -1; });
    if (SetSelectedOnly)
        PressTab(TabIndex);
    else
        SelectTab(MultiTabControl, TabIndex);

    if (TabIndex == MultiTabControl->count() - 1) {
        // The new-tab tab opens the tree's first screen: the first node under the root, or the first node
        // after it that shows something when that one is a folder.
        QTreeWidgetItem *node = nullptr;
        if (QTreeWidgetItem *first = TreeView->topLevelItemCount() > 0 ? TreeView->topLevelItem(0) : nullptr)
            node = first->childCount() > 0 ? first->child(0)
                                           : (TreeView->topLevelItemCount() > 1 ? TreeView->topLevelItem(1) : first);
        // If the bounded walk finds no screen, the first node is opened even though it is a
        // folder.
        if (node && !NodeOpensAScreen(node))
            if (QTreeWidgetItem *shown = FirstNodeWithAScreen(*this, node))
                node = shown;
        // A node without information gives -1, for which CreateNewGlavni makes the classic window.
        const PNodeInfo *info = NodeInfoOf(node);
        TGlavni *glavni = CreateNewGlavni(this, GetNewMultiTab(), false, info ? info->ksScreenId : -1);
        // The node must be in the window before the activation, because its reset lays the window
        // out from the node's values.
        AssignTreeNodeToGlavni(glavni, node);
        ActivateForm(glavni, true, nullptr, SetSelectedOnly);
        if (Current_TREEVIEW == 3)
            NastaviDrevo(5);
        return;
    }

    QWidget *form = GetForm(TabIndex);
    // A pinned tab may stand without a form until it is first chosen. The call with true also
    // moves the preference table to the tab's row, so it must come before the Context is read.
    if (!form && IsPinnedTab(TabIndex, true) && ksDM) {
        // The pinned tab's form opens from its stored link, in this tab.
        const QString context = ksDM->kusUserPreferenceCDS->FieldByName(QStringLiteral("Context"))->AsString();
        // While this flag is set, GetNewMultiTab returns the current tab, so the link opens its
        // form here and adds no tab.
        TFlagScope useCurrent(UseCurrentMultiTabIndex);
        // The current screen window belongs to another tab.
        CurGlavni = nullptr;
        ProcessUrl(context, false);
        // Looked up again, as the link may have opened nothing; then there is nothing to activate.
        form = GetForm(TabIndex);
    }
    if (!form)
        return;
    if (IsDetached(form, this)) {
        if (form->isMinimized())
            form->showNormal();
        // Raises the remembered windows and empties the list, so the order is saved anew right
        // after.
        RestoreDetachedFormsOrder(true);
        SubForm_TabIndexChange = -1;
        SaveDetachedFormsOrder(true);
    }
    // No reset: a form that exists is shown as it was left, not laid out again.
    ActivateForm(form, false, nullptr, SetSelectedOnly);
}

void TMain::ActivateForm(QWidget *Form, bool Reset, const QString &Context)
{
    // A link (a back or forward step's) becomes the context the window is laid out with.
    std::unique_ptr<PContextInfo> context;
    // The context lives only for the length of this call. A link that cannot be turned into one is
    // dropped, and the form is activated as if none had been given.
    if (!Context.isEmpty()) {
        context = std::make_unique<PContextInfo>();
        if (!GenerateContextFromLink(*context, Context))
            context.reset();
    }
    ActivateForm(Form, Reset, context.get(), false);
}

// Brings a form into view and makes tree, tab row, focus and the other forms follow. With
// ResetForm a screen window is laid out first; if that fails, the method ends before the form is
// shown.
void TMain::ActivateForm(QWidget *Form, bool ResetForm, PContextInfo *ContextInfo, bool SetSelectedOnly)
{
    Q_UNUSED(SetSelectedOnly);
    // Selecting a node or a tab can lead back here; such a nested call is dropped.
    if (!Form || ActivateFormInProgress)
        return;
    TFlagScope inProgress(ActivateFormInProgress);
    const int idx = FormTabIndex(Form);
    auto *glavni = qobject_cast<TGlavni *>(Form);
    auto *edit = qobject_cast<TClientEdit *>(Form);
    auto *editor = qobject_cast<TRVEditor *>(Form);
    if (glavni) {
        CurGlavni = glavni;
        // Only a docked screen moves the tree's selection, and only when another node is selected.
        if (glavni->parentWidget() == PanelDesnaStran && glavni->TreeNode && TreeView->currentItem() != glavni->TreeNode) {
            const bool before = TreeViewChangeNotAllowed;
            // Without a reset the selection must only follow the form and not open the node again.
            // The earlier value comes back on every way out, as a caller may already have set it.
            TreeViewChangeNotAllowed = !ResetForm;
            auto restore = ScopeGuard([this, before] { TreeViewChangeNotAllowed = before; });
            IzberiNode(glavni->TreeNode, true);
        }
        // The tab row and the other forms are then left untouched, though CurGlavni already names
        // this window.
        if (ResetForm && !LayOutScreenWindow(glavni, ContextInfo))
            return;
        ShowTreePath();
    } else if (edit || editor) {
        // These forms have no tree node, so their tab is named after the window title.
        SetMultiTabCaption(idx, Form->windowTitle());
    } else if (qobject_cast<TAppPage *>(Form)) {
        // The page sets its tab's caption itself.
    } else {
        // Widgets of other classes have no tab and are not activated.
        return;
    }

    // The panel can still be hidden from an earlier layout that failed, and a child of a hidden
    // panel would not appear.
    if (Form->parentWidget() == PanelDesnaStran && PanelDesnaStran->isHidden())
        PanelDesnaStran->show();
    Form->show();
    if (IsDetached(Form, this)) {
        Form->raise();
        Form->activateWindow();
    }
    if (edit)
        edit->AfterFormShow();

    // The old pressed mark has to go before a new one is set below, since only one index is
    // remembered.
    ReleasePressedTabs();
    if (idx >= 0 && idx != MultiTabControl->currentIndex())
        SelectTab(MultiTabControl, idx);

    // ActiveForm follows docked forms only. When a detached form is activated it still names the
    // docked one behind it.
    if (Form->parentWidget() == PanelDesnaStran)
        ActiveForm = Form;
    else if (ActiveForm)
        // The bar shows both: the detached form's tab selected, the docked form's tab pressed.
        PressTab(FormTabIndex(ActiveForm));

    // During start-up the focus is left alone.
    if (ProgramStarted)
        FocusFormGrid(Form);

    if (edit) {
        // Takes back the suspension that HideOtherTabForms put on the form when it left the view.
        edit->ActionManager.State = TActionManagerState::asNormal;
        edit->DoJustifyComps(true);
        edit->DoJustifyComps(false);
    } else if (editor) {
        // Focusing the editor never marks its document as changed.
        const bool modified = editor->RichViewEdit1->document()->isModified();
        {
            auto keep = ScopeGuard([editor, modified] { editor->RichViewEdit1->document()->setModified(modified); });
            editor->RichViewEdit1->setFocus();
        }
        editor->ActionManager1.State = TActionManagerState::asNormal;
    }

    // Compares with the selected and the pressed tab, so it must run after both have been set
    // above.
    HideOtherTabForms();

    if (glavni) {
        // Allows the refresh again that was forbidden while the window was hidden.
        glavni->AutoRefreshForbidden = false;
        // A screen coming back into view refreshes at once; the refresh re-arms its timer.
        if (!ResetForm && ProgramStarted && glavni->MasterFrame)
            if (auto *timer = glavni->MasterFrame->findChild<QTimer *>(QStringLiteral("AutoRefreshTimer"));
                timer && timer->isActive()) {
                timer->stop();
                glavni->MasterFrame->DoOnAutoRefresh();
            }
    }
}

// Leaves at most the selected and the pressed tab's docked forms in view. Detached forms are no
// children of the panel and stay as they are.
void TMain::HideOtherTabForms()
{
    // Without a visible tab row the user could not bring a hidden form back, so nothing is hidden.
    if (!MultiTabControl || MultiTabControl->isHidden() || !PanelDesnaStran)
        return;
    const int current = MultiTabControl->currentIndex();
    for (QObject *child : PanelDesnaStran->children()) {
        if (!child->isWidgetType())
            continue;
        auto *form = static_cast<QWidget *>(child);
        const int index = FormTabIndex(form);
        // An index below zero marks a child that belongs to no tab; it is not touched either.
        if (form->isHidden() || form == this || index < 0 || index == current || index == Down_MultiTabIndex)
            continue;
        // A hidden form must not react to shortcuts or refresh itself. ActivateForm undoes each of
        // these three when the form returns.
        if (auto *edit = qobject_cast<TClientEdit *>(form))
            edit->ActionManager.State = TActionManagerState::asSuspended;
        else if (auto *editor = qobject_cast<TRVEditor *>(form))
            editor->ActionManager1.State = TActionManagerState::asSuspended;
        else if (auto *glavni = qobject_cast<TGlavni *>(form))
            glavni->AutoRefreshForbidden = true;
        form->hide();
    }
}

// Asked before the bar leaves its current tab; false keeps it there. Only a docked edit form is
// tested, and the target tab plays no part.
bool TMain::MultiTabControlChanging(int NewIndex)
{
    Q_UNUSED(NewIndex);
    auto *edit = qobject_cast<TClientEdit *>(GetForm(MultiTabControl->currentIndex()));
    if (!edit || edit->parentWidget() != PanelDesnaStran || !edit->TestLabel)
        return true;
    // The exit check of the focused control: a control that keeps the focus keeps the tab.
    QWidget *focus = QApplication::focusWidget();
    // With the focus outside the form there is no control of it to check.
    if (!focus || !edit->isAncestorOf(focus))
        return true;
    return ValidateActiveControl(edit, edit->TestLabel);
}

// Passes on the bar's change, except one that comes while ActivateForm is at work, which looks
// after the tab itself.
void TMain::MultiTabControlChange(int Index)
{
    if (!ActivateFormInProgress)
        ActivateTab(Index, false);
}

// ---- drawing ----------------------------------------------------------------------------------------------------

int TMain::PinnedTabImageIndex(int TabIndex)
{
    // Gives -1 when there is no preference row to ask and 0 when the row's image id is not a
    // number; otherwise the session turns the id into an index.
    if (!ksDM || !IsPinnedTab(TabIndex))
        return -1;
    TClientDataSet *prefs = ksDM->kusUserPreferenceCDS.get();
    if (!prefs->Active())
        return -1;
    // The table goes back where it stood.
    const TBookmark before = prefs->GetBookmark();
    // Set up before the search, so that the early return on a missing row puts the table back as
    // well.
    auto back = ScopeGuard([prefs, &before] { prefs->GotoBookmark(before); });
    if (!prefs->Locate(QStringLiteral("kusUserPreferenceId"), Variant(PinedTabs.at(TabIndex).toInt()), {}))
        return -1;
    bool ok = false;
    const int imageId = prefs->FieldByName(QStringLiteral("ksImageIndexId"))->AsString().toInt(&ok);
    return ok ? ksDM->GetImageIndex(imageId) : 0;
}

// Called with true before the row is drawn and with false after it. The end must be reported, or
// GetForm would go on answering from the list while forms come and go.
void TMain::MultiTabControlPaintPass(bool Starting)
{
    // Cleared at the start too, so that no old list is used while the new one is made.
    PaintPassFormsKnown = false;
    PaintPassForms.clear();
    if (!Starting || !MultiTabControl)
        return;
    // The first form of each index, as GetForm finds it.
    PaintPassForms.assign(size_t(MultiTabControl->count()), nullptr);
    for (QWidget *form : TabForms(PanelDesnaStran)) {
        const int index = FormTabIndex(form);
        // The first form found for an index stays, and indexes beyond the bar are left out so they
        // do not write outside the list.
        if (index >= 0 && size_t(index) < PaintPassForms.size() && !PaintPassForms[size_t(index)] && !IsClosing(form))
            PaintPassForms[size_t(index)] = form;
    }
    // Set last: from here on GetForm trusts the list.
    PaintPassFormsKnown = true;
}

// The last tab has image 0, a screen its node's selected image and any other form image 46. A tab
// without a form falls to its stored image; -1 draws none.
int TMain::MultiTabControlGetImageIndex(int TabIndex)
{
    if (MainFormDestroying || !MultiTabControl)
        return -1;
    if (TabIndex == MultiTabControl->count() - 1)
        return 0;
    QWidget *form = GetForm(TabIndex);
    if (auto *glavni = qobject_cast<TGlavni *>(form))
        return glavni->NodeSelectedIndex;
    if (form)
        return 46;
    return PinnedTabImageIndex(TabIndex);
}

// Draws one tab and notes where its close button stands, which the mouse methods use. A tab's
// button can therefore be hit only after it has been drawn.
void TMain::MultiTabControlDrawTab(QPainter &Painter, int TabIndex, const QRect &Rect, bool Active)
{
    const bool pinned = IsPinnedTab(TabIndex);
    TColor background;
    // Pinned tabs have three shades: selected, opened, and not opened yet. Others only tell
    // selected from not selected.
    if (pinned)
        background = Active ? clGradientActiveCaption : (GetForm(TabIndex) ? clGradientInactiveCaption : cl3DLight);
    else
        background = Active ? clWindow : clBtnFace;
    Painter.fillRect(Rect, ColorToQColor(background));
    Painter.setPen(ColorToQColor(clBtnText));

    // Stays here when there is no picture. With one, the text begins 22 pixels in: 2 for the edge,
    // 16 for the picture and 4 between.
    int textLeft = Rect.left() + 2;
    const int image = MultiTabControlGetImageIndex(TabIndex);
    if (image >= 0) {
        const QIcon icon = NodeIcon(image, image);
        if (!icon.isNull()) {
            const QSize size(16, 16);
            icon.paint(&Painter, QRect(QPoint(Rect.left() + 2, Rect.top() + (Rect.height() - size.height()) / 2), size));
            textLeft = Rect.left() + 2 + size.width() + 4;
        }
    }

    int textRight = Rect.right() - 2;
    const bool newTab = TabIndex == MultiTabControl->count() - 1;
    // The new-tab tab has no button; its rectangle stays empty and cannot be hit.
    if (!newTab) {
        if (FCloseButtonsRect.size() < size_t(MultiTabControl->count()))
            FCloseButtonsRect.resize(size_t(MultiTabControl->count()));
        // (right - 18, top + 4) to (right - 2, top + 20), right and bottom outside as the row counts them.
        QRect close(QPoint(Rect.right() + 1 - 18, Rect.top() + 4), QSize(16, 16));
        // The hot flag is shared by all tabs, so the index has to tell which button is meant.
        const bool hot = FCloseButtonShowHot && FCloseButtonMouseDownIndex == TabIndex;
        QStyleOption option;
        option.initFrom(MultiTabControl);
        option.state = QStyle::State_Enabled;
        if (hot)
            option.state |= QStyle::State_MouseOver | QStyle::State_Raised;
        if (ksDM && ksDM->UseThemes) {
            // The themed button is one pixel wider to the left, 17 instead of 16; the noted
            // rectangle grows with it.
            close.setLeft(close.left() - 1);
            option.rect = close;
            MultiTabControl->style()->drawPrimitive(QStyle::PE_IndicatorTabClose, &option, &Painter, MultiTabControl);
        } else {
            // The plain caption close button: a raised square with a cross, lit when hot.
            Painter.fillRect(close, hot ? ColorToQColor(clHotLight) : ColorToQColor(clBtnFace));
            Painter.setPen(ColorToQColor(hot ? clWindow : clBtnText));
            Painter.drawRect(close.adjusted(0, 0, -1, -1));
            Painter.drawLine(close.topLeft() + QPoint(4, 4), close.bottomRight() - QPoint(4, 4));
            Painter.drawLine(QPoint(close.left() + 4, close.bottom() - 4), QPoint(close.right() - 4, close.top() + 4));
            // The cross may have been drawn in another colour, and the caption below uses the same
            // painter.
            Painter.setPen(ColorToQColor(clBtnText));
        }
        // Stored as drawn, with the themed pixel, so that the click area matches the picture.
        FCloseButtonsRect[size_t(TabIndex)] = close;
        // For a tab from 0 to 99 the button starts at 82 and the text ends at 79, so the two do
        // not touch.
        textRight = Rect.right() + 1 - 21;
    }

    QFont font = MultiTabControl->font();
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    Painter.setFont(font);
    const QRect textRect(QPoint(textLeft, Rect.top()), QPoint(textRight, Rect.bottom()));
    // Shortened in the middle, so a long caption keeps its beginning and its end.
    const QString text = QFontMetrics(font).elidedText(MultiTabControl->tabText(TabIndex), Qt::ElideMiddle, textRect.width());
    Painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

// Writes the row as text, one bracket for each tab: P: pinned, * selected, ^ pressed, @ detached,
// ! pinned without a form. A pinned A not opened yet, a selected B and the new tab give
// "[P:A!][B*][Nov ...]".
QString TMain::MultiTabState() const
{
    QString state;
    if (!MultiTabControl)
        return state;
    for (int i = 0; i < MultiTabControl->count(); ++i) {
        QWidget *form = GetForm(i);
        state += QLatin1Char('[');
        if (IsPinnedTab(i))
            state += QStringLiteral("P:");
        state += MultiTabControl->tabText(i);
        if (i == MultiTabControl->currentIndex())
            state += QLatin1Char('*');
        if (MultiTabControl->TabPressed(i) && i != MultiTabControl->currentIndex())
            state += QLatin1Char('^');
        if (IsDetached(form, this))
            state += QLatin1Char('@');
        if (IsPinnedTab(i) && !form)
            state += QLatin1Char('!');
        state += QLatin1Char(']');
    }
    return state;
}

// ---- the mouse ----------------------------------------------------------------------------------------------------

QString TMain::MultiTabHint(const QPoint &Pos)
{
    const int tab = MultiTabControl->TabAt(Pos);
    if (tab < 0)
        return QString();
    const QString caption = MultiTabControl->tabText(tab);
    // Depends on the hot flag being up to date, so MultiTabControlMouseMove sets it before it asks
    // for the hint.
    if (FCloseButtonShowHot)
        return ::DoLocalize(109, QStringLiteral("Zapri")) + QLatin1Char(' ') + caption;
    // A screen from the tree shows its full path there, which tells apart tabs with the same
    // caption.
    if (auto *glavni = qobject_cast<TGlavni *>(GetForm(tab)); glavni && glavni->TreeNode)
        return TreeNodePath(glavni->TreeNode);
    return caption;
}

// Keeps four things current while the mouse moves: the detached form under it, the hot close
// button, the hint, and the start of a drag.
void TMain::MultiTabControlMouseMove(Qt::MouseButtons Buttons, const QPoint &Pos)
{
    const int tab = MultiTabControl->TabAt(Pos);
    // A value of zero or more says that the mouse is over a detached form's tab.
    // RememberDetachedFormsOrder then holds still, so the order saved before the click survives.
    if (tab < 0)
        SubForm_TabIndexChange = -1;
    else if (tab != SubForm_TabIndexChange)
        SubForm_TabIndexChange = IsDetached(GetForm(tab), this) ? tab : -1;

    int hotIndex = -1;
    // When the row may not lose a tab, no button lights up. The last index is skipped because it
    // is the new-tab tab.
    if (tab >= 0 && CanCloseTab(tab))
        for (size_t i = 0; i < FCloseButtonsRect.size(); ++i)
            if (int(i) != MultiTabControl->count() - 1 && FCloseButtonsRect[i].contains(Pos)) {
                hotIndex = int(i);
                break;
            }
    if (hotIndex >= 0)
        FCloseButtonMouseDownIndex = hotIndex;
    const bool hot = hotIndex >= 0;
    // The bar is redrawn only when the hot state changes, not on each move.
    if (hot != FCloseButtonShowHot) {
        FCloseButtonShowHot = hot;
        if (!hot)
            FCloseButtonMouseDownIndex = -1;
        MultiTabControl->update();
    }

    const QString hint = MultiTabHint(Pos);
    // Setting the text alone would leave a hint already on screen with the old words, so that one
    // is hidden.
    if (hint != MultiTabControl->toolTip()) {
        MultiTabControl->setToolTip(hint);
        QToolTip::hideText();
    }

    // The distance is the sum of both directions: 3 across and 2 down make 5 and start a drag.
    // Over a close button no drag starts.
    if (Buttons.testFlag(Qt::LeftButton) && MultiTabLeftDown && !FCloseButtonShowHot &&
        (Pos - MultiTabPressPos).manhattanLength() >= 5) {
        // Cleared before the drag, so that later moves do not start it a second time.
        MultiTabLeftDown = false;
        // The tab under the point of the press is dragged; by now the mouse may be over its
        // neighbour.
        MultiTabControl->StartDrag(MultiTabControl->TabAt(MultiTabPressPos));
    }
}

void TMain::MultiTabControlMouseDown(Qt::MouseButton Button, const QPoint &Pos)
{
    if (Button != Qt::LeftButton)
        return;
    // Forgets an earlier button first, so a press beside all buttons leaves none to be closed on
    // release.
    FCloseButtonMouseDownIndex = -1;
    for (size_t i = 0; i < FCloseButtonsRect.size(); ++i)
        if (FCloseButtonsRect[i].contains(Pos)) {
            FCloseButtonMouseDownIndex = int(i);
            break;
        }
    // Also set for a press on a close button; the hot flag then holds back the drag.
    MultiTabLeftDown = true;
    MultiTabPressPos = Pos;
}

void TMain::MultiTabControlMouseUp(Qt::MouseButton Button, const QPoint &Pos)
{
    if (Button != Qt::LeftButton)
        return;
    MultiTabLeftDown = false;
    const int pressed = FCloseButtonMouseDownIndex;
    // The tab closes only when the release falls on the same button as the press, so pulling the
    // mouse away cancels it.
    if (pressed < 0 || size_t(pressed) >= FCloseButtonsRect.size() || !FCloseButtonsRect[size_t(pressed)].contains(Pos))
        return;
    FCloseButtonMouseDownIndex = -1;
    // The command closes the current tab, not the one by index, so it relies on the press having
    // made the clicked tab current.
    if (CanCloseTab(MultiTabControl->currentIndex()))
        ZapriZavihekPupClick();
}

// With the mouse away from the row, no button is hot and the order of detached forms may be
// remembered again.
void TMain::MultiTabControlMouseLeave()
{
    FCloseButtonShowHot = false;
    SubForm_TabIndexChange = -1;
    MultiTabControl->update();
}

// ---- dragging -------------------------------------------------------------------------------------------------------

void TMain::MultiTabControlDragDrop(int DraggedIndex, const QPoint &Pos)
{
    const int target = MultiTabControl->TabAt(Pos);
    // A drop beside the tabs or on the new-tab tab means the end of the row.
    MoveMultiTab(DraggedIndex, target, target < 0 || target == MultiTabControl->count() - 1);
}

// Moves a tab and the numbers of all forms between its old and new place. A move across the border
// of the pinned tabs becomes pinning or unpinning instead.
void TMain::MoveMultiTab(int DraggedIndex, int TargetIndex, bool AtEnd)
{
    const int count = MultiTabControl->count();
    // The new-tab tab stays last and cannot be dragged: of five tabs, only 0 to 3 move.
    if (DraggedIndex < 0 || DraggedIndex >= count - 1)
        return;
    int target = TargetIndex;
    // The last place before the new-tab tab: 3 when there are five tabs.
    if (AtEnd)
        target = count - 2;
    if (target < 0 || target == DraggedIndex)
        return;
    // Making the dragged tab current first: pinning and unpinning work on the current tab.
    SelectTab(MultiTabControl, DraggedIndex);
    const bool draggedPinned = IsPinnedTab(DraggedIndex);
    if (!draggedPinned && IsPinnedTab(target)) {
        PinTab(target);
        return;
    }
    // Dropping a pinned tab at the end unpins it even if the place there is itself pinned.
    if (draggedPinned && (!IsPinnedTab(target) || AtEnd)) {
        UnpinTab(this, target);
        return;
    }
    // Fetched before the shift, after which another form may carry this same number.
    QWidget *form = GetForm(DraggedIndex);
    // From 1 to 3, forms 2 and 3 become 1 and 2; from 3 to 1, forms 1 and 2 become 2 and 3. Moving
    // left means DraggedIndex is at least 1, so the upper end is not negative and is not taken for
    // "no limit".
    if (target > DraggedIndex)
        ShiftTabIndexes(DraggedIndex + 1, -1, target);
    else
        ShiftTabIndexes(target, +1, DraggedIndex - 1);
    if (form)
        SetFormTabIndex(form, target);
    {
        // The move can change the current index; the handler stays quiet because forms and tabs
        // have been matched by hand.
        const QSignalBlocker blocker(MultiTabControl);
        MultiTabControl->moveTab(DraggedIndex, target);
    }
    ResetCloseButtonRects();
    if (draggedPinned) {
        // The list must make the same move as the tabs, for IsPinnedTab and the stored rows go by
        // position.
        PinedTabs.move(DraggedIndex, target);
        RenumberPinnedRows();
    }
    MultiTabControl->update();
}

// ---- the tab menu ---------------------------------------------------------------------------------------------------

void TMain::MultiTabMenuPopup(const QPoint &Pos)
{
    // Built on first use and kept; afterwards only visibility and enabling change.
    if (!MultiTabMenu) {
        MultiTabMenu = new QMenu(this);
        MultiTabMenu->setObjectName(QStringLiteral("MultiTabMenu"));
        const std::pair<const char *, void (TMain::*)()> items[] = {
                {"ZapriZavihekPup", &TMain::ZapriZavihekPupClick}, {"OdlepiZavihekPup", &TMain::OdlepiZavihekPupClick},
                {"ZlepiZavihekPup", &TMain::ZlepiZavihekPupClick}, {"ZapriVseZavihkePup", &TMain::ZapriVseZavihkePupClick},
                {"PINMultiTab", &TMain::PINMultiTabClick},         {"UnPINMultiTab", &TMain::UnPINMultiTabClick},
                {"RenameMultiTabPup", &TMain::RenameMultiTabPupClick}};
        // The object name serves twice: it finds the caption in MenuCaptions and later the action
        // itself.
        for (const auto &[name, handler] : items) {
            QAction *action = MultiTabMenu->addAction(MenuCaptions.value(QString::fromLatin1(name)));
            action->setObjectName(QString::fromLatin1(name));
            connect(action, &QAction::triggered, this, handler);
        }
    }
    // The names asked for below must be spelled as in the table above, as the result is used
    // without a null test.
    auto item = [this](const char *name) { return MultiTabMenu->findChild<QAction *>(QString::fromLatin1(name)); };
    const bool advanced = ksDM && ksDM->AdvancedClientFeatures;
    // The two commands for detaching and docking are not in this list and stay visible without the
    // advanced features.
    for (const char *name : {"ZapriZavihekPup", "PINMultiTab", "UnPINMultiTab", "RenameMultiTabPup", "ZapriVseZavihkePup"})
        item(name)->setVisible(advanced);

    const int tab = MultiTabControl->TabAt(Pos);
    // Beside the tabs the menu still opens, but with everything disabled.
    if (tab < 0) {
        for (QAction *a : MultiTabMenu->actions())
            a->setEnabled(false);
        return;
    }
    // The commands work on the current tab, so the tab under the mouse is activated first; the
    // states below are then read from the current index.
    ActivateTab(tab, false);
    const int current = MultiTabControl->currentIndex();
    QWidget *form = GetForm(current);
    const bool offLine = ksDM && ksDM->OffLine;
    // Only a screen window is bound to the rule about the last tab and to being on line; other
    // forms and empty pinned tabs may be closed.
    const bool close = qobject_cast<TGlavni *>(form) ? !offLine && CanCloseTab(current) : true;
    const bool pin = !offLine && !IsPinnedTab(current);
    item("ZapriZavihekPup")->setEnabled(close);
    // A form can be detached only while it is docked, and closing rules apply to it as well.
    item("OdlepiZavihekPup")->setEnabled(!offLine && close && form && form->parentWidget() == PanelDesnaStran);
    item("ZlepiZavihekPup")->setEnabled(!offLine && IsDetached(form, this));
    // Two tabs mean one real tab and the new-tab tab, so there would be nothing to close beyond
    // the one that stays.
    item("ZapriVseZavihkePup")->setEnabled(!offLine && MultiTabControl->count() > 2);
    item("PINMultiTab")->setEnabled(pin);
    // Not pinnable while on line means that the tab is pinned, so this and the renaming apply to
    // pinned tabs only.
    item("UnPINMultiTab")->setEnabled(!offLine && !pin);
    item("RenameMultiTabPup")->setEnabled(!offLine && !pin);
}

void TMain::MultiTabControlContextMenu(const QPoint &Pos)
{
    // The states are set before the menu appears; this call also creates the menu when it is
    // needed for the first time.
    MultiTabMenuPopup(Pos);
    MultiTabMenu->popup(MultiTabControl->mapToGlobal(Pos));
}

// A tab without a form is usually a pinned one not opened yet. Its deletion leaves the pinned tab
// in place and only moves on to another.
void TMain::ZapriZavihekPupClick()
{
    const int current = MultiTabControl->currentIndex();
    if (QWidget *form = GetForm(current))
        CloseForm(form, true);
    else
        DeleteMultiTab(current, nullptr, false);
}

void TMain::ZapriVseZavihkePupClick()
{
    // Without pinned tabs, the first tab and the new-tab tab remain. Three pinned tabs leave four:
    // the three and the new-tab tab.
    const int keep = PinedTabs.isEmpty() ? 2 : int(PinedTabs.size()) + 1;
    while (MultiTabControl->count() > keep) {
        const int before = MultiTabControl->count();
        // Closes from the right, starting before the new-tab tab, so the numbers of the tabs still
        // to come do not change.
        const int last = before - 2;
        ActivateTab(last, false);
        if (QWidget *form = GetForm(last)) {
            // A form that refuses to close ends the whole run, and the tabs before it stay open.
            if (!CloseForm(form, false))
                break;
        } else {
            DeleteMultiTab(last, nullptr, false);
        }
        // A form that stays (its tab did not go) stops the closing.
        if (MultiTabControl->count() >= before)
            break;
    }
}

void TMain::OdlepiZavihekPupClick()
{
    const int current = MultiTabControl->currentIndex();
    QWidget *form = GetForm(current);
    if (!form)
        return;
    {
        // The flag covers only the change of parent and size; the activations below run without
        // it.
        TFlagScope reorganizing(ReorganizingFrame);
        const QRect screen = (this->screen() ? this->screen() : QGuiApplication::primaryScreen())->availableGeometry();
        // Changing the parent hides a widget in Qt, so the form is shown again at the end of this
        // block.
        form->setParent(nullptr, Qt::Window);
        if (auto *edit = qobject_cast<TClientEdit *>(form)) {
            // An edit form gets back its own size, as docked it was stretched to the panel.
            edit->CustomSized = false;
            form->resize(edit->Original_Width, edit->Original_Height);
        }
        // Centred on the part of the screen free of bars: at 1920 by 1080, an 800 by 600 form goes
        // to 559, 239.
        form->move(screen.center() - QPoint(form->width() / 2, form->height() / 2));
        form->show();
    }
    // The docked place shows another screen window, or the new-tab tab opens one.
    QWidget *docked = nullptr;
    // The current screen window is the first choice, unless it is the one just detached; then any
    // other docked screen that is not closing will do.
    if (CurGlavni && CurGlavni != form && CurGlavni->parentWidget() == PanelDesnaStran)
        docked = CurGlavni;
    for (QObject *child : PanelDesnaStran->children())
        if (!docked && qobject_cast<TGlavni *>(child) && child != form && !IsClosing(static_cast<QWidget *>(child)))
            docked = static_cast<QWidget *>(child);
    if (docked)
        ActivateForm(docked, false, nullptr, false);
    else
        ActivateTab(MultiTabControl->count() - 1, false);
    // The docked form was activated first, so this last step brings the detached form to the front
    // and leaves the docked one's tab pressed.
    const int own = FormTabIndex(form);
    ActivateTab(own >= 0 ? own : 0, false);
}

void TMain::ZlepiZavihekPupClick()
{
    QWidget *form = GetForm(MultiTabControl->currentIndex());
    // Also ends the method when the tab has no form, since IsDetached is false for null.
    if (!IsDetached(form, this))
        return;
    {
        TFlagScope reorganizing(ReorganizingFrame);
        // Qt::Widget takes away the window frame, which the change of parent alone would not
        // promise. The form is hidden by it and comes back through the activation below.
        form->setParent(PanelDesnaStran, Qt::Widget);
        PanelDesnaStran->layout()->addWidget(form);
    }
    ActivateTab(FormTabIndex(form), false);
}

// ---- detached forms -------------------------------------------------------------------------------------------------

void TMain::SaveDetachedFormsOrder(bool StopAtMain)
{
    if (MainFormDestroying)
        return;
    // The list is made anew each time; nothing of an earlier order is kept.
    DAForms.clear();
    // The application's windows front to back: the active one first, then the others as they stand.
    QList<QWidget *> windows;
    if (QWidget *active = QApplication::activeWindow())
        windows << active;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !windows.contains(w))
            windows << w;
    for (QWidget *w : windows) {
        // Windows listed after the main one are not recorded. When the main window is the active
        // one it stands first, and the list stays empty.
        if (StopAtMain && w == this)
            break;
        // Main window, menus and dialogs without a tab number are left out here.
        if (FormTabIndex(w) >= 0)
            DAForms << w;
    }
}

// Raises the remembered forms in their old order. Without Force it does so only when the main
// window is the active one.
void TMain::RestoreDetachedFormsOrder(bool Force)
{
    if (MainFormDestroying)
        return;
    // A modal window in front must not be covered by the forms raised here.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal == QApplication::activeWindow())
        return;
    // Raising windows can make the application report a new order; the flag keeps
    // RememberDetachedFormsOrder from saving it halfway.
    TFlagScope restoring(RestoringFromOrder);
    if (DAForms.isEmpty() || (!Force && QApplication::activeWindow() != this))
        return;
    // Goes from back to front, as the window raised last ends on top: for A, B, C the calls are C,
    // B, A. An entry can be null and is skipped.
    for (qsizetype i = DAForms.size() - 1; i >= 0; --i)
        if (QWidget *form = DAForms.at(i))
            form->raise();
    // The order serves once; the next restore needs a new save.
    DAForms.clear();
}

void TMain::RememberDetachedFormsOrder()
{
    // Nothing is saved while the mouse is over a detached form's tab, while the order is being
    // restored, or when another application is active, since the order seen then is not the one to
    // return to.
    if (MainFormDestroying || SubForm_TabIndexChange >= 0 || RestoringFromOrder || QApplication::applicationState() != Qt::ApplicationActive)
        return;
    SaveDetachedFormsOrder(true);
}
