// The record edit form's tab pages at run time: the state of an edit tab from its metadata, the record
// and the request's overrides; the main and header tab changes with the shared detail grid, the tabs the
// server fills and the whole-tab HTML field; the first focus, PDF viewers, the tab menu, the wheel over a
// tab, and the detail data of an edit tab's grid.
#include "Client/edit/TEditBuilder.h"

#include "Client/controls/kDBComboBox.h"
#include "Client/controls/kDBWebBrow.h"
#include "Client/controls/kHtmlNav.h"
#include "Client/controls/kPDFViewer.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kNewRequest.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/ExitVeto.h"
#include "Platform/xml/XMLDocument.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Only direct children are searched, so a scroll box nested deeper in the page is not taken for
// the tab's own. A null page or a page without a box gives null.
TEditScrollBox *TabScrollBox(QWidget *sheet)
{
    return sheet ? sheet->findChild<TEditScrollBox *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// The value of an override of the tab, or false when there is none.
bool TabOverride(const IXMLRequest &request, int viewId, const QString &tabId, const char *property, QString &value)
{
    // On each false return value keeps what the caller had in it, so it may be read only after
    // true.
    if (request.IsNull())
        return false;
    const int at = FindViewSpecOverride(request, viewId, tabId, QString::fromLatin1(property));
    if (at < 0)
        return false;
    value = request.Body().ViewSpecOverrides()[at].Value();
    return true;
}

// Text that is blank or not a number gives the fallback.
int IntOr(const QString &text, int otherwise) { return StrToIntDef(text.trimmed(), otherwise); }

} // namespace

// ---- the state of a tab ------------------------------------------------------------------------------------------

TEditTabState TClientEdit::GetEditTabState()
{
    // Works on the current row of ksEditTabCDS, which the caller must have located. Visibility is
    // settled first and returns as soon as one test hides the tab; the rights to update, insert
    // and delete are worked out only for a tab that passed.
    TksDM &dm = *ksDM;
    TClientDataSet *tabs = dm.ksEditTabCDS.get();
    TEditTabState s;
    s.GridStyle = IntOr(SpecText(tabs, "GridStyle"), 0);
    const QString tabId = SpecText(tabs, "ksEditTabId").trimmed();
    const int viewId = Request.IsNull() ? -1 : Request.Body().Master_ksViewId();
    QString value;
    // Index and style overrides are read before any test can return, so a hidden tab still carries
    // them. Text that is not a number gives -1.
    if (TabOverride(Request, viewId, tabId, "##TabIndex##", value))
        s.PageIndex = IntOr(value, -1);
    if (TabOverride(Request, viewId, tabId, "##TabStyle##", value))
        s.GridStyle = IntOr(value, -1);
    // Sets the flag and hands back the state as it stands, with the enabling rules not yet
    // applied.
    auto hidden = [&s] {
        s.Visible = false;
        return s;
    };
    TClientDataSet *record = ClientDataSet.get();
    // An override takes the place of the Visible column, the leaf test and the detail test alike.
    // The tab's own VisConstraintFields are still checked after it, so "1" alone does not
    // guarantee a visible tab.
    if (TabOverride(Request, viewId, tabId, "##TabVisible##", value)) {
        if (value != QLatin1String("1"))
            return hidden();
    } else {
        const QString visible = SpecText(tabs, "Visible");
        if (visible == QLatin1String("0"))
            return hidden();
        if (visible == QLatin1String("3") || visible == QLatin1String("2")) {
            const QString leafField = dm.LocateView(viewId, false) ? SpecText(dm.ksViewCDS.get(), "TreeIsLeafField") : QString();
            const TField *leaf = leafField.isEmpty() || !record ? nullptr : record->FindField(leafField);
            // When the view names no leaf field, or the record lacks it, the tab is not hidden on
            // this ground.
            if (leaf) {
                // Anything but "0" counts as a leaf, an empty value too. With Visible "3" and a
                // field value of "0" the record is a node, so the tab is hidden; with "2" it
                // stays.
                const bool isLeaf = leaf->AsString() != QLatin1String("0");
                // "3": the tab belongs to leaves; "2": to nodes.
                if ((visible == QLatin1String("3") && !isLeaf) || (visible == QLatin1String("2") && isLeaf))
                    return hidden();
            }
        }
        // The other styles show rows nested in the record. Without a field for them there would be
        // nothing to show, so the tab is hidden, unless the form edits by XML.
        if (!IsOneOf(s.GridStyle, {0, 4, 5, 6, 7, 8}) && !XMLBasedEdit) {
            const QString nested = DetailComponentName(IntOr(SpecText(tabs, "Tab_ksViewId"), -1), tabId.toInt());
            if (!record || !record->FindField(nested))
                return hidden();
        }
    }
    // The header's current tab takes part in every condition below; -1 stands for no header page.
    const int masterTab = HeaderPageControl->currentWidget() ? EditTabId(HeaderPageControl->currentWidget()) : -1;
    auto satisfied = [&](const char *column) {
        return dm.ZapisIzpolnjujePogoje(record, SpecText(tabs, column), false, nullptr, nullptr, 2, QString(), -1,
                                        QString(), -1, masterTab);
    };
    // Constraint columns may be absent from the table, so each is looked for before it is read.
    auto has = [tabs](const char *column) { return tabs->FindField(QString::fromLatin1(column)) != nullptr; };
    if (has("VisConstraintFields") && !SpecText(tabs, "VisConstraintFields").isEmpty() && !satisfied("VisConstraintFields"))
        return hidden();
    auto disableAll = [&s] { s.CompsDisabled = s.UpdDisabled = s.InsDisabled = s.DelDisabled = true; };
    // "1" forces the tab on; any other value takes away all the rights at once.
    if (TabOverride(Request, viewId, tabId, "##TabEnabled##", value)) {
        if (value == QLatin1String("1"))
            s.IsForcedEnabled = true;
        else
            disableAll();
    }
    // An empty condition holds, so a right is lost only to a condition that is given and fails.
    auto holds = [&](const char *column) { return SpecText(tabs, column).isEmpty() || satisfied(column); };
    // The general condition is used only when the table has no separate UpdConstraintFields
    // column, and a forced tab is spared it.
    if (!s.UpdDisabled && !s.IsForcedEnabled && has("EnConstraintFields") && !has("UpdConstraintFields") &&
        !holds("EnConstraintFields"))
        disableAll();
    // These three are checked for a forced tab as well, each taking away just its own right.
    if (!s.UpdDisabled && has("UpdConstraintFields") && !holds("UpdConstraintFields"))
        s.UpdDisabled = true;
    if (!s.InsDisabled && has("InsConstraintFields") && !holds("InsConstraintFields"))
        s.InsDisabled = true;
    if (!s.DelDisabled && has("DelConstraintFields") && !holds("DelConstraintFields"))
        s.DelDisabled = true;
    // A tab on demand is reached through its field's button, never by a tab of its own.
    if (SpecText(tabs, "TabOnDemand") == QLatin1String("1")) {
        s.Visible = false;
        s.OnDemand = true;
    }
    return s;
}

// ---- tab changes -------------------------------------------------------------------------------------------------

bool TClientEdit::ciTestExit()
{
    // Lets the focused field check its value without really leaving it: the focus goes to
    // TestLabel, which sets off the exit logic, and comes back if nothing objected. With the focus
    // outside the form, or no TestLabel, there is nothing to check and the test passes.
    QWidget *focused = QApplication::focusWidget();
    if (!focused || !isAncestorOf(focused) || !TestLabel)
        return true;
    bool passed = false;
    // Cleared first, so that a value found after the move can only come from this move.
    FocusBackControl = nullptr;
    try {
        // The focused field's exit logic may refuse its value and send the focus back.
        passed = MoveFocusChecked(TestLabel) && !FocusBackControl;
    } catch (...) {
        // An exception from the exit logic is shown to the user and counts as a refusal, so the
        // tab change does not go through on it.
        ReportUiError(std::current_exception());
        passed = false;
    }
    // Back to the field without a second check. After a refusal the focus is left where the exit
    // logic put it.
    if (passed)
        SetFocusUnchecked(focused);
    return passed;
}

bool TClientEdit::ePageControlChanging() { return ciTestExit(); }
bool TClientEdit::HeaderPageControlChanging() { return ciTestExit(); }

void TClientEdit::ePageControlChange(QObject *Sender)
{
    // A call without a sender comes from code and asks for the grid position to be kept; a change
    // with a sender does not.
    DoOnePageControlChange(Sender, true, Sender == nullptr, true, -1);
}

void TClientEdit::HeaderPageControlChange(QObject *)
{
    // When the fields that refresh tabs include this marker, the form depends on the chosen header
    // tab and is arranged anew before the change itself is handled.
    if (RefreshTabFields.contains(QStringLiteral("§MASTER_KSEDITTABID§")))
        praviFormShow();
    DoHeaderPageControlChange(true);
}

void TClientEdit::praviFormShow()
{
    // The show step again, without a sender: the form is arranged anew with the constraint fields run.
    ++FormShowRuns;
    DoOnFormShow(nullptr, true);
}

void TClientEdit::WatchTabChanges()
{
    for (QTabWidget *pages : {ePageControl, HeaderPageControl}) {
        // The filter sits on the tab bar, since that is the widget that receives the presses
        // TabEvent checks.
        pages->tabBar()->installEventFilter(this);
        pages->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(pages, &QWidget::customContextMenuRequested, this, [this, pages](const QPoint &at) {
            // Must come before the visibility test: it sets up the two actions and decides which
            // of them applies at this point. If neither does, no menu opens.
            PageControlPopupMenuPopup(pages, at);
            if (TranslateEditTabPup->isVisible() || Pokaivsepodatkezavihka1->isVisible())
                PageControlPopupMenu->popup(pages->mapToGlobal(at));
        });
    }
    // Changes made while the form is being built or its tabs arranged are ignored here, as they
    // are not the user's.
    connect(HeaderPageControl, &QTabWidget::currentChanged, this, [this] {
        if (EditCreated && !arrangingTabs)
            HeaderPageControlChange(HeaderPageControl);
    });
}

void TClientEdit::MakePageControlPopupMenu()
{
    // Built once; later calls keep the same menu and actions.
    if (PageControlPopupMenu)
        return;
    PageControlPopupMenu = new QMenu(this);
    PageControlPopupMenu->setObjectName(QStringLiteral("PageControlPopupMenu"));
    TranslateEditTabPup = PageControlPopupMenu->addAction(QStringLiteral("Translate ..."));
    TranslateEditTabPup->setObjectName(QStringLiteral("TranslateEditTabPup"));
    Pokaivsepodatkezavihka1 = PageControlPopupMenu->addAction(QStringLiteral("Pokaži vse podatke zavihka"));
    Pokaivsepodatkezavihka1->setObjectName(QStringLiteral("Pokaivsepodatkezavihka1"));
}

bool TClientEdit::TabEvent(QObject *watched, QEvent *event)
{
    // A press on another tab asks the focused control's exit check first; a refusal keeps the tab.
    for (QTabWidget *pages : {ePageControl, HeaderPageControl}) {
        if (watched != pages->tabBar() || event->type() != QEvent::MouseButtonPress)
            continue;
        const int at = pages->tabBar()->tabAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        // A press beside the tabs or on the current tab changes nothing, so no field is checked
        // for it.
        if (at < 0 || at == pages->currentIndex())
            return false;
        // True swallows the press and the tab bar never sees it, so the result of the exit check
        // is turned round.
        return pages == ePageControl ? !ePageControlChanging() : !HeaderPageControlChanging();
    }
    if (event->type() == QEvent::Wheel) {
        auto *w = qobject_cast<QWidget *>(watched);
        TEditScrollBox *box = nullptr;
        // The wheel arrives at whichever control is under the pointer, so its parents are climbed
        // until a scroll box is found. A box outside this form is left alone.
        for (QWidget *p = w; p && !box; p = p->parentWidget())
            box = qobject_cast<TEditScrollBox *>(p);
        if (!box || !isAncestorOf(box))
            return false;
        auto *wheel = static_cast<QWheelEvent *>(event);
        bool handled = false;
        ScrollBoxMouseWheel(box, wheel->angleDelta().y(), box->mapFromGlobal(wheel->globalPosition().toPoint()), handled);
        return handled;
    }
    return false;
}

// Brings the main area in line with the current tab. Grid styles share one DetailFrame that is
// pointed at the tab, given its rights, bound to its rows and arranged; other styles give the grid
// up and may show one HTML field instead. The fields are laid out and focused last.
void TClientEdit::DoOnePageControlChange(QObject *Sender, bool DoRefetchIfIndependent, bool TrySavePosition,
                                         bool DoSetFocus, int DetailFrame_TryRefreshOnlyThisId)
{
    bool headerCase = false;
    if (!StartPageControlChange(Sender, QStringLiteral("TClientEdit.DoOnePageControlChange"), headerCase))
        return;
    TksDM &dm = *ksDM;
    QWidget *page = ePageControl->currentWidget();
    const int viewId = Request.IsNull() ? -1 : Request.Body().Master_ksViewId();
    const int tabId = EditTabId(page);
    // The tables may stand on another view or tab by now, and the code below reads the tab's row
    // through SpecText.
    dm.LocateView(viewId, false);
    if (!dm.LocateEditTab(viewId, tabId)) {
        ShowErrorBox(dm.DoLocalize(742, QStringLiteral("Ustreznega zavihka ni bilo moč najti.")));
        return;
    }
    TClientDataSet *tabs = dm.ksEditTabCDS.get();
    TTabInfo *info = TabToChange(tabId, DoRefetchIfIndependent);
    if (!info)
        return;
    const int style = info->GridStyle;
    if (style == 5) {
        // The show step that the request runs changes the tab again; until it comes the tab shows its
        // fields.
        if (RequestTabOnDemand([&] { DoDataRequest(147, true, QString::number(tabId)); }))
            ShowTabFields(Sender, info, headerCase, DoSetFocus);
        return;
    }
    const IXMLBody body = Request.Body();
    if (IsOneOf(style, {1, 3, 4, 7})) {
        if (!PrepareDetailFrame(info, style))
            return;
        TGridFrame &frame = *DetailFrame;
        // Must precede the nested name below, which is built from the detail view written here.
        PointDetailFrameAtTab(frame, tabs, tabId);
        frame.MasterRecordConnections->SetText(SpecText(tabs, "MasterConnections"));
        body.CurObject().Set_ksObjectActivityId(-1);
        body.CurObject().Set_ksObjectActivityId2(-1);
        const bool readOnlyForm = EditIsDisabled || TableIsReadOnly;
        // A read-only form blocks changes in the grid unless the tab is forced on, where the tab's
        // own flag alone decides. Read-only form, forced tab, TabUpdDisabled false: updates are
        // allowed.
        frame.FrameUpdDisabled = info->TabIsForcedEnabled ? info->TabUpdDisabled : (readOnlyForm || info->TabUpdDisabled);
        frame.FrameInsDisabled = info->TabIsForcedEnabled ? info->TabInsDisabled : (readOnlyForm || info->TabInsDisabled);
        frame.FrameDelDisabled = info->TabIsForcedEnabled ? info->TabDelDisabled : (readOnlyForm || info->TabDelDisabled);
        // A grid that is not enabled loses all three rights, even on a forced tab.
        if (!frame.FrameUpdDisabled)
            frame.FrameUpdDisabled = !info->Grid_Enabled;
        if (!frame.FrameInsDisabled)
            frame.FrameInsDisabled = !info->Grid_Enabled;
        if (!frame.FrameDelDisabled)
            frame.FrameDelDisabled = !info->Grid_Enabled;
        {
            // Marks the frame as being arranged for this block; the guard clears the mark even if
            // arranging throws.
            frame.ArrangingFrame = true;
            const auto arranged = ScopeGuard([&frame] { frame.ArrangingFrame = false; });
            // The remembered row is used up by the first call, whether or not it could be
            // restored, so it cannot carry over to another tab. A table with fewer rows stays
            // where it is.
            auto restoreRecNo = [this, &frame] {
                if (DetailFrame_RecNo != 0 && frame.ClientDataSet->Active() && frame.ClientDataSet->RecordCount() >= DetailFrame_RecNo)
                    frame.ClientDataSet->SetRecNo(DetailFrame_RecNo);
                DetailFrame_RecNo = 0;
            };
            const QString nestedName = DetailComponentName(body.Detail_ksViewId(), tabId);
            if (style == 4 || style == 7) {
                // NestedDataField names the record field whose rows the frame currently shows. An
                // independent grid has its own data, so such a binding is closed and forgotten
                // first.
                if (!frame.property("NestedDataField").toString().isEmpty()) {
                    frame.ClientDataSet->Close();
                    frame.setProperty("NestedDataField", QString());
                }
            } else if (!XMLBasedEdit) {
                auto *nested = dynamic_cast<TDataSetField *>(ClientDataSet->FindField(nestedName));
                // Bound again only when the name differs, so coming back to the same detail rows
                // keeps the cursor. A missing field, or one that holds no rows, gives null and is
                // passed over.
                if (nested && frame.property("NestedDataField").toString() != nestedName) {
                    // The grid works on the record's own detail rows.
                    frame.ClientDataSet->Close();
                    frame.ClientDataSet->CloneCursor(nested->NestedDataSet(), false);
                    frame.setProperty("NestedDataField", nestedName);
                    restoreRecNo();
                }
            } else {
                // With XML editing the rows do not come from the record's nested field, so an
                // earlier binding to one is undone.
                if (!frame.property("NestedDataField").toString().isEmpty()) {
                    frame.ClientDataSet->Close();
                    frame.setProperty("NestedDataField", QString());
                }
                restoreRecNo();
            }
            if (style != 4 && style != 7) {
                const int detailView = body.Detail_ksViewId();
                // Finding the detail view's key fields moves the view table, which is why the main
                // view is located again afterwards.
                if (dm.LocateView(detailView, false)) {
                    const QString keys = SpecText(dm.ksViewCDS.get(), "PrimaryIndexFields");
                    const int position = body.DetailViewPosition();
                    // A position above 0 is taken as a key value and its row is sought before the
                    // grid is arranged.
                    if (!keys.isEmpty() && position > 0 && frame.ClientDataSet->Active())
                        frame.ClientDataSet->Locate(keys, Variant(position), {});
                }
                dm.LocateView(viewId, false);
            }
            frame.DoArrange(RequestDoc.get(), false, false, TrySavePosition, nullptr, DetailFrame_TryRefreshOnlyThisId,
                            false, false);
            // The arrangement's load takes the record's rows itself; a table it left closed goes back onto
            // them here.
            if (style != 4 && style != 7 && !XMLBasedEdit && !frame.ClientDataSet->Active())
                if (auto *nested = dynamic_cast<TDataSetField *>(ClientDataSet->FindField(nestedName))) {
                    const int at = frame.ClientDataSet->Active() ? frame.ClientDataSet->RecNo() : 0;
                    frame.ClientDataSet->Close();
                    frame.ClientDataSet->CloneCursor(nested->NestedDataSet(), false);
                    if (at > 0 && at <= frame.ClientDataSet->RecordCount())
                        frame.ClientDataSet->SetRecNo(at);
                }
        }
        // Shown only after binding and arranging are done, then raised above the page it lies
        // over.
        frame.show();
        frame.raise();
        // The grid takes the focus only on a tab without visible fields; otherwise ShowTabFields
        // gives it to a field.
        if (DoSetFocus && !headerCase && info->VisibleCompsNo == 0 && frame.Grid)
            SafeSetFocus(frame.Grid);
    } else if (const int fieldId = DropDetailGrid(info);
               fieldId >= 1 && dm.ksViewSpecCDS->Locate(QStringLiteral("ksViewSpecId"), Variant(fieldId), {})) {
        WholeTabHtmlField(info->ScrollBox, SpecText(dm.ksViewSpecCDS.get(), "FieldName"));
    }
    ShowTabFields(Sender, info, headerCase, DoSetFocus);
}

void TClientEdit::ShowTabFields(QObject *Sender, TTabInfo *info, bool headerCase, bool DoSetFocus)
{
    // Layout is done for every call; without a sender that is all, so code can rearrange a tab
    // without loading documents or moving the focus.
    DoJustifyComps(false, false);
    ApplyChildAnchors(info->ScrollBox);
    if (!Sender)
        return;
    if (info->VisibleCompsNo > 0)
        LoadTabPDFViewers(false);
    TTabInfo *focusTab = info;
    // When the change started at the header, the first field is sought on the header's tab instead
    // of the main one.
    if (headerCase && HeaderPageControl->currentWidget())
        focusTab = TabInfo(QString::number(EditTabId(HeaderPageControl->currentWidget())));
    if (focusTab && focusTab->VisibleCompsNo > 0 && DoSetFocus)
        FocusFirstComp(headerCase);
}

void TClientEdit::WholeTabHtmlField(TEditScrollBox *box, const QString &fieldName)
{
    box->setFrameStyle(QFrame::NoFrame);
    // The old navigator lets go of its browser before either is deleted, and both are gone before
    // new ones take over their object names.
    if (HTMLNavigator) {
        HTMLNavigator->SetWebBrowser(nullptr);
        delete HTMLNavigator;
    }
    delete WebBrowser;
    auto *browser = new TkDBWebBrowser(box->Content());
    browser->setObjectName(QStringLiteral("WebBrowser"));
    auto *navigator = new TkHtmlNavigator(box->Content());
    navigator->setObjectName(QStringLiteral("HTMLNavigator"));
    AddComponent(browser);
    AddComponent(navigator);
    // The browser is bound to the form's data source and field like any other edit control, so it
    // follows the current record.
    browser->SetDataSource(DS);
    browser->SetDataField(fieldName);
    navigator->SetWebBrowser(browser);
    navigator->setFixedHeight(100);
    WebBrowser = browser;
    HTMLNavigator = navigator;
    // The toolbar along the top, the browser below it filling the rest.
    auto place = [box, navigator, browser] {
        // In a box of 800 by 600 the toolbar takes 800 by 100 and the browser the 500 below it. A
        // box lower than 100 gives the browser height 0, not a negative one.
        const int w = box->ClientWidth(), h = box->ClientHeight();
        navigator->setGeometry(0, 0, w, 100);
        browser->setGeometry(0, 100, w, std::max(0, h - 100));
    };
    place();
    box->OnResize = [this, place, old = box->OnResize] {
        if (old)
            old();
        if (WebBrowser && HTMLNavigator)
            place();
    };
    navigator->show();
    browser->show();
}

bool TClientEdit::StartPageControlChange(QObject *Sender, const QString &logName, bool &headerCase)
{
    // Counts refused calls as well, since it stands before the test.
    ++PageControlChangeRuns;
    if (!EditCreated || !ePageControl->currentWidget() || Destroying)
        return false;
    // Set only when the change may go on. The header case needs a visible header and a sender
    // other than the main tabs; a null sender therefore counts as the header.
    headerCase = HeaderPageControl->isVisibleTo(this) && Sender != ePageControl;
    ksDM->_ClientLog(logName);
    return true;
}

TTabInfo *TClientEdit::TabToChange(int tabId, bool DoRefetchIfIndependent)
{
    TTabInfo *info = TabInfo(QString::number(tabId));
    // Independent grids, styles 4 and 7, are left as they are when the caller did not ask for a
    // refetch. An unknown tab is skipped in the same way.
    if (!info || ((info->GridStyle == 4 || info->GridStyle == 7) && !DoRefetchIfIndependent))
        return nullptr;
    return info;
}

bool TClientEdit::RequestTabOnDemand(const std::function<void()> &request)
{
    // False means a request is already running and nothing was sent; the caller then leaves the
    // tab to the outer call.
    if (Executing_EDIT_PAGECONTROLCHANGE)
        return false;
    Executing_EDIT_PAGECONTROLCHANGE = true;
    // Released by a guard, as a flag left set after an exception would block every later request.
    const auto done = ScopeGuard([this] { Executing_EDIT_PAGECONTROLCHANGE = false; });
    request();
    return true;
}

void TClientEdit::PointDetailFrameAtTab(TGridFrame &frame, const TClientDataSet *tabs, int tabId)
{
    const IXMLBody body = Request.Body();
    // The request's detail part must name this tab before the grid is arranged, since the same
    // request is handed to DoArrange. A missing view or layout is written as -1.
    body.Set_Detail_ksViewId(IntOr(SpecText(tabs, "Tab_ksViewId"), -1));
    body.Set_Detail_ksLayoutId(IntOr(SpecText(tabs, "Tab_ksLayoutId"), -1));
    body.Set_Detail_ksEditTabId(tabId);
    frame.Current_ksEditTabId = tabId;
    frame.Current_ksScreenViewId = -1;
    frame.FrameType = 0;
    // Made once per frame and kept; the caller then replaces its text with the connections of the
    // current tab.
    if (!frame.MasterRecordConnections)
        frame.MasterRecordConnections = std::make_unique<TNameValueList>();
}

int TClientEdit::DropDetailGrid(const TTabInfo *info)
{
    const IXMLBody body = Request.Body();
    // Undoes what PointDetailFrameAtTab wrote, so the request no longer names a detail grid.
    body.Set_Detail_ksViewId(-1);
    body.Set_Detail_ksLayoutId(-1);
    body.Set_Detail_ksEditTabId(-1);
    // With no tab recorded, PlaceDetailFrame does nothing and the hidden frame is not laid out.
    // The frame itself is kept for the next grid tab.
    detailTab = nullptr;
    if (DetailFrame)
        DetailFrame->hide();
    return info->ScrollBox ? info->ScrollBox->property("Tag").toInt() : 0;
}

TGridFrame *TClientEdit::NewDetailFrame(QWidget *parent) { return new TGridFrame(parent); }

TGridFrame *TClientEdit::PrepareDetailFrame(TTabInfo *info, int style)
{
    // One frame serves all grid tabs. It is made at the first tab whose grid is visible, so a form
    // without such a tab never pays for it.
    if (!DetailFrame) {
        if (!info->Grid_Visible)
            return nullptr;
        DetailFrame = NewDetailFrame(ePageControl);
        DetailFrame->hide();
        DetailFrame->ParentEdit = this;
        DetailFrame->setObjectName(objectName() + QStringLiteral("DetailFrame"));
        DetailFrame->IsMasterView = false;
        DetailFrame->SimpleFilterKindBtnClick(nullptr);
        DetailFrame->AfterCreate(this);
        BindDetailNavigator(*DetailFrame);
    }
    TGridFrame &frame = *DetailFrame;
    // These flags are set anew at each change because the frame passes between tabs. Style 7 gives
    // IsOnEdit false and both independent flags true; style 1 gives the reverse.
    frame.IsOnEdit = style != 4 && style != 7;
    frame.IsSubDetailOnEdit = IsFromEdit && frame.IsOnEdit;
    frame.IsIndependentOnEdit = style == 4 || style == 7;
    frame.IsIndependentOnEditFF = style == 7;
    frame.ShowInViewMode = ShowInViewMode;
    // The frame may still be showing another tab's rows, so it is hidden before null tells the
    // caller to stop.
    if (!info->Grid_Visible) {
        frame.hide();
        return nullptr;
    }
    // Recorded before placing, because PlaceDetailFrame reads the tab from here.
    detailTab = info;
    PlaceDetailFrame();
    return DetailFrame;
}

void TClientEdit::PlaceDetailFrame()
{
    if (!DetailFrame || !detailTab || !ePageControl->currentWidget())
        return;
    QWidget *page = ePageControl->currentWidget();
    // The frame is a child of the page control, not of the page, so the page's corner is
    // translated into the control's coordinates.
    const QPoint at = page->mapTo(ePageControl, QPoint(0, 0));
    int top = at.y();
    if (detailTab->VisibleCompsNo > 0)
        top += detailTab->MinHeight + TopMargin; // the grid below the fields
    // For a page at y 26, 400 high, with MinHeight 120 and TopMargin 8, the grid starts at 154 and
    // is 272 high, ending with the page at 426. Fields that need more than the page leave it
    // height 0.
    DetailFrame->setGeometry(at.x(), top, page->width(), std::max(0, at.y() + page->height() - top));
}

void TClientEdit::DoHeaderPageControlChange(bool DoSetFocusOnFirstControl)
{
    // Sizes the header to its current tab, or lets that tab take the whole form, then lays out its
    // fields, loads its PDF viewers and may focus the first field.
    QWidget *page = HeaderPageControl->currentWidget();
    if (!page || Destroying)
        return;
    TksDM &dm = *ksDM;
    const int viewId = Request.IsNull() ? -1 : Request.Body().Master_ksViewId();
    const int tabId = EditTabId(page);
    if (!dm.LocateEditTab(viewId, tabId)) {
        ShowErrorBox(dm.DoLocalize(742, QStringLiteral("Ustreznega zavihka ni bilo moč najti.")));
        return;
    }
    TTabInfo *info = TabInfo(QString::number(tabId));
    if (!info)
        return;
    // The header takes everything when there is no main tab to share the form with, or when its
    // tab has style 8.
    const bool fills = !ePageControl->currentWidget() || info->GridStyle == 8;
    if (!fills) {
        HeaderSplitter->show();
        ePageControl->show();
        // Where the page begins below the tab row. Before the first layout this reads 0 or less,
        // and the height is estimated from the tab bar and the style's frame.
        int pageTop = page->mapTo(HeaderPageControl, QPoint(0, 0)).y();
        if (pageTop <= 0) // not laid out yet: the tab row and the page's frame above the page
            pageTop = HeaderPageControl->tabBar()->sizeHint().height()
                    + 2 * HeaderPageControl->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        const int frame = info->ScrollBox ? 2 * info->ScrollBox->frameWidth() : 0;
        // For a page top of 30, MinHeight 100, TopMargin 8 and a box frame of 1 the header is
        // fixed at 30 + 100 + 8 + 2 = 140.
        HeaderPageControl->setFixedHeight(pageTop + info->MinHeight + TopMargin + frame);
    } else {
        // The header tab fills the form: the main tabs and the splitter go.
        ePageControl->hide();
        HeaderSplitter->hide();
        // A fixed height sets minimum and maximum together, so both must be released or the header
        // would keep the height of an earlier tab.
        HeaderPageControl->setMinimumHeight(0);
        HeaderPageControl->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    DoJustifyComps(true, false);
    ApplyChildAnchors(info->ScrollBox);
    if (info->VisibleCompsNo > 0)
        LoadTabPDFViewers(true);
    if (DoSetFocusOnFirstControl && EditCreated && info->VisibleCompsNo > 0)
        FocusFirstComp(true);
}

// ---- focus, PDF viewers, the tab menu, the wheel ----------------------------------------------------------------

void TClientEdit::FocusFirstComp(bool OnHeaderPageControl)
{
    // Goes through CompList in its order and picks the first editable field that is empty, so the
    // user lands where something is missing. If every field is filled, the first editable one is
    // taken.
    QTabWidget *pages = OnHeaderPageControl ? HeaderPageControl : ePageControl;
    TEditScrollBox *box = TabScrollBox(pages->currentWidget());
    if (!box)
        return;
    TksDM &dm = *ksDM;
    const int viewId = Request.IsNull() ? -1 : Request.Body().Master_ksViewId();
    // With 7 the first editable field is taken even when it is filled. For A = "x" and B empty the
    // focus goes to B, but with 7 to A.
    const int onEnter = dm.LocateView(viewId, false) ? IntOr(SpecText(dm.ksViewCDS.get(), "OnEnter"), 0) : 0;
    QWidget *first = nullptr, *chosen = nullptr;
    for (const auto &entry : std::as_const(CompList)) {
        auto *w = qobject_cast<QWidget *>(entry.second);
        // Only controls lying directly on this tab's content count. Visibility is asked relative
        // to the content, so the answer does not depend on the form being on screen yet.
        if (!w || w->parentWidget() != box->Content() || !w->isVisibleTo(box->Content()) || !IsCompEditable(w))
            continue;
        if (!first) {
            first = w;
            if (onEnter == 7) {
                chosen = w;
                break;
            }
        }
        // The entry's name is also the field's name. A control without such a field is not taken
        // as empty, but can still be the fallback.
        const TField *field = ClientDataSet ? ClientDataSet->FindField(entry.first) : nullptr;
        if (field && field->AsString().isEmpty()) {
            chosen = w;
            break;
        }
    }
    if (!chosen)
        chosen = first;
    if (chosen)
        FocusControl(chosen);
}

void TClientEdit::FocusControl(QWidget *Control)
{
    // A PDF viewer is focused through its inner scroll box instead of the viewer itself.
    if (auto *viewer = dynamic_cast<TkPDFViewer *>(Control))
        viewer->FocusScrollBox();
    else
        SafeSetFocus(Control);
}

void TClientEdit::PageControlPopupMenuPopup(QTabWidget *Pages, const QPoint &At)
{
    // Made when first wanted: a menu is a window of its own.
    MakeMetadataMenus();
    // Kept for the menu's actions, which run later and need to know which tab was clicked.
    PopupPages = Pages;
    PopupPagesAt = At;
    // The point is given in the page control's coordinates and must be translated to the tab
    // bar's. A click on the page or beside the tabs gives -1, and both actions are hidden.
    const bool onTab = Pages && Pages->tabBar()->tabAt(Pages->tabBar()->mapFrom(Pages, At)) >= 0;
    const QString admin = ksDM ? ksDM->UserIsAdmin : QString();
    TranslateEditTabPup->setVisible(onTab && ksDM && ksDM->TranslationPossible);
    Pokaivsepodatkezavihka1->setVisible(onTab && (admin == QLatin1String("1") || admin == QLatin1String("2")));
}

void TClientEdit::ScrollBoxMouseWheel(TEditScrollBox *Box, int WheelDelta, const QPoint &MousePos, bool &Handled)
{
    if (!Box)
        return;
    // MousePos is relative to the box, while the content may be scrolled under it, so the point is
    // translated before the search.
    QWidget *under = Box->Content()->childAt(Box->Content()->mapFrom(Box, MousePos));
    // Climbs from a disabled control to the nearest enabled parent, and ends with null at the
    // content itself.
    while (under && !under->isEnabled())
        under = under->parentWidget() == Box->Content() ? nullptr : under->parentWidget();
    QScrollBar *bar = Box->verticalScrollBar();
    if (bar && bar->isVisible() && WheelDelta != 0) {
        // A fixed step of 5 whatever the size of the turn: a positive delta scrolls up, a negative
        // one down. The bar itself keeps the value within its range.
        bar->setValue(bar->value() + (WheelDelta > 0 ? -5 : 5));
        Handled = true;
    }
    // A closed combo keeps its value: the wheel scrolls the tab instead.
    for (QWidget *w = under; w && w != Box->Content(); w = w->parentWidget())
        if (auto *combo = dynamic_cast<TkDBComboBox *>(w)) {
            // With its list open, the combo leaves Handled as it stands. A closed one claims the
            // wheel even on a tab that has no scroll bar to move.
            if (!combo->view() || !combo->view()->isVisible())
                Handled = true;
            break;
        }
}

// ---- detail data of an edit tab's grid ---------------------------------------------------------------------------

QString TClientEdit::GetEditTabLayoutData(int MasterPositionId, int MasterViewId, int EditTabViewId, int EditTabId,
                                          const QString &Connections)
{
    // Builds a request in a document of its own, so the form's current Request and its detail ids
    // stay untouched.
    TksDM &dm = *ksDM;
    TXMLDocument doc;
    IXMLRequest request = dm.GetNullRequest(doc);
    const IXMLBody body = request.Body();
    body.Set_kuaRequestTypeId(162);
    body.Set_ksProgramModuleId(ProjectKind(dm.ProjectName, dm.SQLDatabaseName));
    // The connections text tells the server which master record's rows are wanted, beside the
    // position and the view ids set below.
    body.EditContext().Set_MasterRecordValues(Connections);
    body.Set_MasterViewPosition(MasterPositionId);
    body.Set_Master_ksViewId(MasterViewId);
    body.Set_Detail_ksEditTabId(EditTabId);
    body.Set_Detail_ksViewId(EditTabViewId);
    QString result;
    // The answer arrives in the same request object. If the call fails, the result stays empty,
    // which a caller cannot tell from an answer without data.
    if (dm.DoServerRequest(request, QString(), this))
        result = request.Body().ClientData();
    return result;
}

void TClientEdit::LoadTabPDFViewers(bool OnHeaderPageControl)
{
    // Called when a tab comes up, so a document is fetched only once its viewer can be seen.
    QTabWidget *pages = OnHeaderPageControl ? HeaderPageControl : ePageControl;
    TEditScrollBox *box = TabScrollBox(pages->currentWidget());
    if (!box)
        return;
    // Viewers on tabs that are never shown never load.
    for (const auto &entry : std::as_const(CompList)) {
        auto *viewer = dynamic_cast<TkPDFViewer *>(entry.second);
        if (!viewer || viewer->parentWidget() != box->Content() || !viewer->isVisibleTo(box->Content()))
            continue;
        // -1 means nothing is waiting. An id equal to the one last loaded is skipped, so going
        // back and forth between tabs does not load the same document again.
        if (viewer->IDToBeLoaded != -1 && viewer->IDToBeLoaded != viewer->LastLoadedId) {
            viewer->LoadPDF(viewer->IDToBeLoaded);
            // Cleared after the load, so the next visit finds nothing waiting until another id is
            // set.
            viewer->IDToBeLoaded = -1;
        }
    }
}
