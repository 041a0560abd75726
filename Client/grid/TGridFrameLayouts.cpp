// The grid frame's saved layouts: the list to choose from, the layout menu, its options, saving, and the
// work requests that delete, rename and set the start layout.

#include "Client/grid/TGridFrame.h"

#include "Client/grid/GridHost.h"
#include "Client/grid/GridMetadata.h"
#include "Client/grid/GridWorkRequest.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/DialogService.h"

#include <QAction>
#include <QMenu>
#include <QSet>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace {

// Finds a row by id and leaves the table on it, which is what the callers' following Meta reads
// depend on. An absent or closed table and the id -1 count as not found without a search.
bool FindRow(TClientDataSet *table, const char *key, int id)
{
    return table && table->Active() && id != -1 && kLocate(table, QString::fromLatin1(key), {Variant(id)});
}

// Turns empty or non-numeric text into -1, the value the requests here use for "none".
int NumberOrNone(const QString &text) { return StrToIntDef(text.trimmed(), -1); }

// One menu row before it becomes an action. Tag holds a ksLayoutId, or a ksScreenViewLayoutId when
// ScreenViewLayout is true, or kBaseLayoutTag for the view's base layout. The flag is therefore
// needed to tell which table the number belongs to.
struct TLayoutEntry
{
    QString Caption;
    int Tag;
    bool Checked;
    bool ScreenViewLayout;
};

// After a layout operation succeeded: the local metadata brought up to date and, when that succeeded,
// the frame arranged again from its request.
void ArrangeAfterLayoutWork(TGridFrame &Frame)
{
    // If the local tables cannot be updated the frame keeps its present arrangement, since
    // arranging would read outdated metadata.
    if (!ksDM || !ksDM->UpdateLocalTables(true, nullptr))
        return;
    Frame.DoArrange(nullptr, false, false, false, nullptr, -1, false, false);
    Frame.ArrangeCommonToolPanel();
}

// The metadata views the layout menu's rows open.
constexpr int kLayoutsView = 41;
constexpr int kViewsView = 2;
constexpr int kEditTabsView = 4;
constexpr int kScreenViewsView = 9;
constexpr int kScreensView = 6;
constexpr int kDMxView = 11;

} // namespace

// ---- the list of layouts --------------------------------------------------------------------------------

int TGridFrame::CountAvailableLayouts() { return FillLayoutMenu(nullptr, false, false, false); }

// Walks from the current screen view along LayoutsFrom_ksScreenViewId and offers each one's
// layouts, returning how many it offered. The flags separate the jobs: clearing earlier items,
// adding new ones, and working out which screen view layout matches the current layout. With a
// null menu and all flags false it only counts, which is how CountAvailableLayouts uses it.
int TGridFrame::FillLayoutMenu(QMenu *Menu, bool ClearOwnItems, bool AddItems, bool ResolveScreenViewLayout)
{
    if (!ksDM)
        return 0;
    TksDM &dm = *ksDM;
    // Puts the view table on the current view so that the caption read next, used for the base
    // layout's row, is the right one.
    dm.LocateView(Current_ksViewId, false);
    const QString viewCaption = MetaText(dm.ksViewCDS.get(), "Caption");
    int count = 0;
    bool baseToCome = true;
    // Starts from "none", so an unmatched layout does not keep an id from an earlier run.
    if (ResolveScreenViewLayout)
        Current_ksScreenViewLayoutId = -1;
    // Items made by an earlier run stand at the front with a non-zero tag. Deleting an action also
    // takes it out of the menu, so the first one is looked up again each time, and the loop stops
    // at the first item with tag 0.
    if (ClearOwnItems && Menu)
        while (!Menu->actions().isEmpty() && ItemTag(Menu->actions().constFirst()) != 0)
            delete Menu->actions().constFirst();

    // Counts every offered layout, even when no item is made. The count is also the insert
    // position, which keeps new items in order ahead of what the menu already holds: with one kept
    // item, the first goes to index 0 and the second to index 1, and the kept item moves to index
    // 2.
    auto add = [&](const TLayoutEntry &e) {
        if (AddItems && Menu) {
            auto *item = new QAction(e.Caption, Menu);
            item->setProperty("Tag", e.Tag);
            item->setCheckable(true);
            item->setChecked(e.Checked);
            // The flag is copied into the handler because the entry itself is gone by the time the
            // item is clicked.
            connect(item, &QAction::triggered, this, [this, item, svl = e.ScreenViewLayout] {
                if (svl)
                    ScreenViewLayoutMenuItemClick(item);
                else
                    LayoutMenuItemClick(item);
            });
            const QList<QAction *> items = Menu->actions();
            Menu->insertAction(count < items.size() ? items.at(count) : nullptr, item);
        }
        ++count;
    };

    const bool onEdit = IsOnEdit || IsIndependentOnEdit || IsSubDetailOnEdit;
    // A current layout id of -1 stands for the view's base layout.
    const bool baseInForce = Current_ksLayoutId == -1;
    TClientDataSet *sv = dm.ksScreenViewCDS.get();
    TClientDataSet *svl = dm.ksScreenViewLayoutCDS.get();
    TClientDataSet *layouts = dm.ksLayoutCDS.get();
    int s = Current_ksScreenViewId;
    QSet<int> visited; // a chain that comes back to a screen view ends there
    for (;;) {
        // a
        if (s != -1 && !FindRow(sv, "ksScreenViewId", s)) {
            // The chain names a screen view that has no row. The items added so far stay in the
            // menu and are counted.
            ShowErrorBox(dm.DoLocalize(717, QStringLiteral("Ustreznega screen view-ja ni moč najti.")));
            return count;
        }
        visited.insert(s);
        // b
        int available = 0;
        // Decides what this link of the chain offers: 0 is only the layout in force, 1 is the base
        // layout and all of the view's layouts, 2 is the screen view's own list. Edit frames get 1
        // in program module 2 and otherwise 0. Elsewhere the screen view's column decides, with 1
        // when it has no value. Wizards, frames on IsOnDezaDizu and frames without a screen view
        // stay at 0.
        if (onEdit)
            available = Current_ksProgramModuleId == 2 ? 1 : 0;
        else if (!IsOnWizard && !IsOnDezaDizu && s != -1)
            available = MetaHas(sv, "AvailableLayouts") ? MetaNumber(sv, "AvailableLayouts", 1) : 1;
        // c
        if (baseToCome && (available == 1 || (available == 0 && baseInForce))) {
            // The base layout is offered at most once over the whole chain. A link with value 2
            // skips it, and a later link with 0 or 1 can still add it.
            add({viewCaption, kBaseLayoutTag, baseInForce, false});
            baseToCome = false;
        }
        std::vector<TLayoutEntry> entries;
        if (available == 2) {
            // d: the screen view's own layouts of this view
            struct TRow
            {
                int Id, LayoutId;
                QString Caption;
            };
            // The matching rows are copied out first, so the table is back on its earlier row
            // before any entry is built.
            std::vector<TRow> rows;
            if (svl->Active()) {
                const TBookmark mark = svl->GetBookmark();
                for (svl->First(); !svl->Eof(); svl->Next())
                    if (MetaNumber(svl, "ksScreenViewId", -1) == s)
                        rows.push_back({MetaNumber(svl, "ksScreenViewLayoutId", -1), MetaNumber(svl, "ksLayoutId", -1),
                                        MetaHas(svl, "Caption") ? MetaText(svl, "Caption") : QString()});
                if (svl->BookmarkValid(mark))
                    svl->GotoBookmark(mark);
            }
            for (const TRow &r : rows) {
                // Drops rows whose layout is gone or belongs to another view. The lookup also puts
                // the layouts table on the row whose caption may be used next.
                if (!FindRow(layouts, "ksLayoutId", r.LayoutId) || MetaNumber(layouts, "ksViewId", -1) != Current_ksViewId)
                    continue;
                // A row's own caption wins over the layout's caption. The tag is the screen view
                // layout's id, not the layout's, so the click handler has to look the layout up.
                add({r.Caption.isEmpty() ? MetaText(layouts, "Caption") : r.Caption, r.Id,
                     r.Id == Current_ksScreenViewLayoutId, true});
                // Several rows may point to the same layout. The first match along the chain is
                // taken, and clearing the flag keeps later ones from replacing it.
                if (ResolveScreenViewLayout && r.LayoutId == Current_ksLayoutId) {
                    Current_ksScreenViewLayoutId = r.Id;
                    ResolveScreenViewLayout = false;
                }
            }
        } else if ((available == 0 || available == 1) && layouts->Active()) {
            // e: the view's layouts, all of them or only the one in force
            const TBookmark mark = layouts->GetBookmark();
            for (layouts->First(); !layouts->Eof(); layouts->Next()) {
                if (MetaNumber(layouts, "ksViewId", -1) != Current_ksViewId)
                    continue;
                // Another user's own layouts are not offered.
                const QString user = MetaText(layouts, "kusUserId").trimmed();
                // A layout without a user id belongs to nobody in particular and is offered to
                // everyone.
                if (!user.isEmpty() && user != QString::number(dm.kusUserId))
                    continue;
                const int id = MetaNumber(layouts, "ksLayoutId", -1);
                // With current layout 12 and layouts 10, 12 and 15, the value 1 lists all three
                // and the value 0 lists only 12.
                if (available == 1 || id == Current_ksLayoutId)
                    entries.push_back({MetaText(layouts, "Caption"), id, id == Current_ksLayoutId, false});
            }
            if (layouts->BookmarkValid(mark))
                layouts->GotoBookmark(mark);
            for (const TLayoutEntry &e : entries)
                add(e);
        }
        // f
        if (s == -1 || !MetaHas(sv, "LayoutsFrom_ksScreenViewId") || MetaText(sv, "LayoutsFrom_ksScreenViewId").trimmed().isEmpty())
            return count;
        // Goes on to the screen view whose layouts are borrowed. With 5 pointing to 8 and 8 back
        // to 5, the walk handles 5 and 8 and ends when 5 comes up again.
        s = MetaNumber(sv, "LayoutsFrom_ksScreenViewId", -1);
        if (visited.contains(s))
            return count;
    }
}

void TGridFrame::LayoutMenuItemClick(QObject *Sender)
{
    auto *item = qobject_cast<QAction *>(Sender);
    if (!item)
        return;
    const int tag = ItemTag(item);
    // A plain layout is chosen without a screen view layout, hence the -1. A tag of -1 is
    // translated to the base layout's tag first.
    ChooseLayout(item->text(), tag == -1 ? kBaseLayoutTag : tag, -1);
}

void TGridFrame::ScreenViewLayoutMenuItemClick(QObject *Sender)
{
    auto *item = qobject_cast<QAction *>(Sender);
    if (!item || !ksDM)
        return;
    const int tag = ItemTag(item);
    TClientDataSet *svl = ksDM->ksScreenViewLayoutCDS.get();
    // The item's tag names a screen view layout, so its layout id is read from that row. If the
    // row is gone, 0 is passed as the layout id.
    const int layoutId = FindRow(svl, "ksScreenViewLayoutId", tag) ? MetaNumber(svl, "ksLayoutId", 0) : 0;
    ChooseLayout(item->text(), layoutId, tag);
}

// Writes the id into the field that fits the frame's place on the screen: master, sub-detail or,
// for any other frame, detail. Nothing is redrawn here; the choice shows once DoArrange runs. A
// frame without a request is left alone.
void TGridFrame::SetRequestLayoutId(int LayoutId)
{
    const IXMLRequest request = GetRequest();
    if (request.IsNull())
        return;
    const TXMLBody body = request.Body();
    if (IsMasterView)
        body.Set_Master_ksLayoutId(LayoutId);
    else if (IsSubDetailView)
        body.Set_SubDetail_ksLayoutId(LayoutId);
    else
        body.Set_Detail_ksLayoutId(LayoutId);
}

// Puts a chosen layout in force: the button's text, the ids, the request, this frame and then the
// frames below it. The request has to be written before DoArrange, because the frame is arranged
// from it.
void TGridFrame::ChooseLayout(const QString &Caption, int LayoutId, int ScreenViewLayoutId)
{
    LayoutBtn->setText(Caption);
    // Both ids are compared because one layout can be offered through several screen view layouts.
    // Choosing the same pair again only refreshes the button's text.
    if (LayoutId == Current_ksLayoutId && ScreenViewLayoutId == Current_ksScreenViewLayoutId)
        return;
    Current_ksScreenViewLayoutId = ScreenViewLayoutId;
    SetRequestLayoutId(LayoutId);
    DoArrange(nullptr, false, false, false, nullptr, -1, false, true);
    if (auto *screen = dynamic_cast<TGridScreenHost *>(Owner)) {
        auto shown = [screen](const QTabBar *w) { return screen->TabControlVisible(w); };
        // Dependent frames are arranged after this one: a master frame takes the detail and then
        // the sub-detail along, a detail frame only the sub-detail. A frame whose tab bar is not
        // visible is skipped.
        if (IsMasterView) {
            if (screen->DetailFrame && shown(screen->DetailTabControl))
                screen->DetailFrame->DoArrange(nullptr, false, false, false, nullptr, -1, false, false);
            if (screen->SubDetailFrame && shown(screen->SubDetailTabControl))
                screen->SubDetailFrame->DoArrange(nullptr, false, false, false, nullptr, -1, false, false);
        } else if (IsDetailView) {
            if (screen->SubDetailFrame && shown(screen->SubDetailTabControl))
                screen->SubDetailFrame->DoArrange(nullptr, false, false, false, nullptr, -1, false, false);
        }
    }
    if (Grid->isVisible())
        SafeSetFocus(Grid);
}

void TGridFrame::LayoutBtnClick()
{
    // The list is rebuilt on each click, since the menu's contents depend on the current view,
    // layout and user. An empty list opens no menu.
    LayoutPopupPopup();
    if (LayoutPopup->actions().isEmpty())
        return;
    LayoutPopup->popup(LayoutBtn->mapToGlobal(QPoint(0, LayoutBtn->height())));
}

void TGridFrame::LayoutPopupPopup()
{
    const bool onEdit = IsOnEdit || IsIndependentOnEdit || IsSubDetailOnEdit;
    // On edit frames only administrator levels 1 and 2 may choose a layout. For others the menu is
    // emptied, so LayoutBtnClick finds nothing to show.
    if (onEdit && ksDM && ksDM->UserIsAdmin != QLatin1String("1") && ksDM->UserIsAdmin != QLatin1String("2")) {
        qDeleteAll(LayoutPopup->actions());
        return;
    }
    FillLayoutMenu(LayoutPopup, true, true, false);
}

// ---- the layout menu ------------------------------------------------------------------------------------

void TGridFrame::SysLayoutPopupPopup()
{
    if (!ksDM)
        return;
    // The tree test below reads the view table's current row, so the current view has to be
    // located first.
    ksDM->LocateView(Current_ksViewId, false);
    // The level is compared as text. Levels 1 to 3 get the display, printing and saving items,
    // while the SQL, start layout and metadata items need level 1 or 2.
    const QString admin = ksDM->UserIsAdmin;
    const bool levels13 = admin == QLatin1String("1") || admin == QLatin1String("2") || admin == QLatin1String("3");
    const bool levels12 = admin == QLatin1String("1") || admin == QLatin1String("2");
    const bool translating = ksDM->TranslateMode;
    const bool onEdit = IsOnEdit || IsIndependentOnEdit || IsSubDetailOnEdit;
    // The three helpers look items up by name and skip a name the menu does not have, so a menu
    // without some of these items still works.
    auto show = [this](const char *name, bool visible) {
        if (QAction *item = MenuItem(QString::fromLatin1(name)))
            item->setVisible(visible);
    };
    auto check = [this](const char *name, bool checked) {
        if (QAction *item = MenuItem(QString::fromLatin1(name))) {
            item->setCheckable(true);
            item->setChecked(checked);
        }
    };
    auto enable = [this](const char *name, bool enabled) {
        if (QAction *item = MenuItem(QString::fromLatin1(name)))
            item->setEnabled(enabled);
    };
    TClientDataSet *view = ksDM->ksViewCDS.get();
    // Naming either tree field in the view is enough to enable the tree displays.
    const bool tree = !MetaText(view, "TreePositionField").isEmpty() || !MetaText(view, "TreeMemberIdField").isEmpty();
    const bool grouped = Current_Diff_FGroupBy && !Current_Diff_FGroupBy->IsEmpty();

    show("TreePup", levels13 && !translating && !onEdit);
    enable("TreePup", true);
    // Each item stands for one DisplayType value, so at most one of them is checked. Kinds 1, 2
    // and 4 need a tree view, kinds 3 and 5 need a grouped column, and kind 0 is enabled for every
    // view.
    const struct
    {
        const char *Name;
        int Kind;
        bool Enabled;
    } kinds[] = {{"NavadniPup", 0, true},          {"DrevesniPup", 1, tree},
                 {"LinearnoDrevoPup", 2, tree},    {"GrupiranjeRaztegnjenoPup", 3, grouped},
                 {"GrupiranjeDrevesaPup", 4, tree}, {"GrupiranjeStisnjenoPup", 5, grouped}};
    for (const auto &k : kinds) {
        check(k.Name, DisplayType == k.Kind);
        enable(k.Name, k.Enabled);
    }
    show("NacinIzpisaPup", levels13 && !translating);
    check("Print_PortraitPup", Print_Landscape == 0);
    check("Print_LandscapePup", Print_Landscape == 1);
    show("ExecSqlPup", levels12 && !translating);
    // This item and StartExecSqlPup share one field, where 1 and 3 are their values, so they
    // cannot both be checked.
    check("ExecSqlPup", ExecuteSQLOnStartUp == 1);
    show("StartExecSqlPup", levels12 && !translating);
    check("StartExecSqlPup", ExecuteSQLOnStartUp == 3);
    show("IgnoreRequiredFieldsPup", levels13 && !translating);
    // The two required-field items share one field in the same way, with 1 for this one and 2 for
    // the select-distinct one.
    check("IgnoreRequiredFieldsPup", IgnoreRequiredFields == 1);
    show("IgnoreRequiredFieldsSelectDistinctPup", levels13 && !translating);
    check("IgnoreRequiredFieldsSelectDistinctPup", IgnoreRequiredFields == 2);
    for (const char *name : {"SaveLayoutPup", "SaveAsLayoutPup", "DeleteLayoutPup", "RenameLayoutPup"})
        show(name, levels13 && !translating);
    show("SetAsStartLayoutPup", levels12 && !translating);
    // Hidden for every user, whatever the level.
    for (const char *name : {"SetAsDefaultLayoutPup", "NewScreenPup", "MessageOrderPup"})
        show(name, false);
    // The metadata items stay visible in translate mode, unlike the items above. This one and the
    // screen view layout item are greyed out when the id they would open is -1.
    show("EditPogledPup", levels12);
    enable("EditPogledPup", Current_ksLayoutId != -1);
    show("EditScreenViewLayoutPup", levels12);
    enable("EditScreenViewLayoutPup", Current_ksScreenViewLayoutId != -1);
    for (const char *name : {"EditViewPup", "EditScreenViewPup", "EditScreenPup", "EditDMxPup"})
        show(name, levels12);
    // Items the layout menu owns no rule for stay with the administrators.
    for (const char *name : {"ShowFilterPup", "D1"})
        show(name, levels12 && !translating);
}

void TGridFrame::ExecSqlPupClick()
{
    // Choosing the item again switches it off. Coming from 3 it goes straight to 1, which also
    // unchecks StartExecSqlPup. The change is only marked here; SaveLayout is what sends it.
    ExecuteSQLOnStartUp = ExecuteSQLOnStartUp == 1 ? 0 : 1;
    SetLayoutChanged(true);
}

void TGridFrame::StartExecSqlPupClick()
{
    // The counterpart of ExecSqlPupClick for the value 3: from 0 or 1 it goes to 3, and from 3
    // back to 0.
    ExecuteSQLOnStartUp = ExecuteSQLOnStartUp == 3 ? 0 : 3;
    SetLayoutChanged(true);
}

void TGridFrame::IgnoreRequiredFieldsPupClick()
{
    IgnoreRequiredFields = IgnoreRequiredFields == 1 ? 0 : 1;
    SetLayoutChanged(true);
}

void TGridFrame::IgnoreRequiredFieldsSelectDistinctPupClick()
{
    // Toggles between 2 and 0. Coming from 1 it becomes 2, so the other required-field option goes
    // off.
    IgnoreRequiredFields = IgnoreRequiredFields == 2 ? 0 : 2;
    SetLayoutChanged(true);
}

// ---- saving and the work requests -----------------------------------------------------------------------

void TGridFrame::SaveLayout(bool SaveAs)
{
    if (!ksDM)
        return;
    // The request type depends on the frame's place and on SaveAs: 123 and 124 for master, 125 and
    // 126 for detail. Sub-detail runs the other way round, with 136 for save and 135 for save as.
    const int requestType = IsMasterView ? (SaveAs ? 124 : 123) : IsSubDetailView ? (SaveAs ? 135 : 136)
                                                                                : (SaveAs ? 126 : 125);
    const IXMLRequest request = GetRequest();
    if (request.IsNull())
        return;
    const TXMLBody body = request.Body();
    // The screen view id goes into the field for the same place that the request type was picked
    // for.
    if (IsMasterView)
        body.Set_Master_ksScreenViewId(Current_ksScreenViewId);
    else if (IsSubDetailView)
        body.Set_SubDetail_ksScreenViewId(Current_ksScreenViewId);
    else
        body.Set_Detail_ksScreenViewId(Current_ksScreenViewId);
    // The edit tab is named only for frames on an edit form. Sub-detail is tested first because it
    // has a field of its own.
    if (IsSubDetailOnEdit)
        body.Set_SubDetail_ksEditTabId(Current_ksEditTabId);
    else if (IsOnEdit || IsIndependentOnEdit)
        body.Set_Detail_ksEditTabId(Current_ksEditTabId);
    // Saving is done through a data refresh that carries the save request type, so the reply also
    // reloads the grid.
    const bool refreshed = DoRefreshDataSet(false, true, -1, true, false, false, requestType, false, nullptr, -1);
    // A refresh that showed an error still answers true: nothing was saved then.
    if (!refreshed || LastRefreshOutcome != TRefreshOutcome::Loaded)
        return;
    ArrangeAfterLayoutWork(*this);
}

// Sends 148 to delete, 149 to rename or 150 to set the start layout, using the session's one
// shared work request. Callers must have checked ksDM, which is used here without a test. The
// result tells whether the request succeeded, and callers change nothing locally when it is false.
bool TGridFrame::SendLayoutWorkRequest(int kuaRequestTypeId, const QString &NewName)
{
    TksDM &dm = *ksDM;
    dm.SetToWorkRequest(kuaRequestTypeId, Current_ksViewId, Current_ksLayoutId);
    const bool rename = kuaRequestTypeId == 149;
    {
        const TXMLBody body = dm.WorkRequest.Body();
        // A rename sends the new name as client data and leaves out the screen view and edit tab,
        // which the other two types need.
        if (rename)
            body.Set_ClientData(NewName);
        else
            body.Set_Master_ksScreenViewId(Current_ksScreenViewId);
        if (!rename && IsSubDetailOnEdit)
            body.Set_SubDetail_ksEditTabId(Current_ksEditTabId);
        else if (!rename && (IsOnEdit || IsIndependentOnEdit))
            body.Set_Detail_ksEditTabId(Current_ksEditTabId);
        // The place in the program tree and the source view specs are copied from the frame's own
        // request. Without one the texts are empty, and NumberOrNone turns each into -1.
        const IXMLRequest own = GetRequest();
        const QString ownOriginal = own.IsNull() ? QString() : own.Body().ChildValue("Original_ksProgTreeId");
        const QString ownTree = own.IsNull() ? QString() : own.Body().ChildValue("ksProgTreeId");
        const QString ownDD = own.IsNull() ? QString() : own.Body().EditContext().ChildValue("Source_DD_ksViewSpecId");
        const QString ownEDT = own.IsNull() ? QString() : own.Body().EditContext().ChildValue("Source_EDT_ksViewSpecId");
        body.Set_Original_ksProgTreeId(NumberOrNone(ownOriginal));
        body.Set_ksProgTreeId(NumberOrNone(ownTree));
        const TXMLEditContext context = body.EditContext();
        context.Set_Source_ksScreenViewId(Current_ksScreenViewId);
        context.Set_Source_ksScreenViewLayoutId(Current_ksScreenViewLayoutId);
        context.Set_Source_ksEditTabId(Current_ksEditTabId);
        context.Set_Source_DD_ksViewSpecId(NumberOrNone(ownDD));
        context.Set_Source_EDT_ksViewSpecId(NumberOrNone(ownEDT));
    }
    // The work request serves every later caller: what this request set goes back to -1 however it ends.
    auto reset = [&] {
        // The request is fetched again, and tested, because the server call may have left it null.
        // The conditions match those used when filling, so the same fields are put back; a field
        // added above needs its reset here as well.
        if (dm.WorkRequest.IsNull())
            return;
        const TXMLBody body = dm.WorkRequest.Body();
        if (!rename) {
            body.Set_Master_ksScreenViewId(-1);
            if (IsSubDetailOnEdit)
                body.Set_SubDetail_ksEditTabId(-1);
            else if (IsOnEdit || IsIndependentOnEdit)
                body.Set_Detail_ksEditTabId(-1);
        }
        ClearWorkRequestSources(body);
    };
    bool sent = false;
    try {
        sent = dm.DoServerRequest(dm.WorkRequest, QString(), nullptr, nullptr, false, false);
    } catch (...) {
        // The shared request is put back before the exception goes on to the caller, so a failed
        // call does not leave this frame's ids in it.
        reset();
        throw;
    }
    reset();
    return sent;
}

namespace {

// The start layout of the frame's tab: a detail tab's own, else the screen view's.
int StartLayoutOf(TClientDataSet *sv)
{
    // Reads the current row, so the caller must have located the screen view first. A row with a
    // Master_ksScreenViewId is a detail tab: with ksLayoutId 12 and Detail_ksLayoutId 15 it gives
    // 15, and without a master it gives 12.
    return MetaText(sv, "Master_ksScreenViewId").trimmed().isEmpty() ? MetaNumber(sv, "ksLayoutId", -1)
                                                                     : MetaNumber(sv, "Detail_ksLayoutId", -1);
}

} // namespace

void TGridFrame::DeleteLayoutBtnClick()
{
    if (!ksDM)
        return;
    TksDM &dm = *ksDM;
    // The base layout has no saved row to delete, so the user is told and nothing is sent.
    if (Current_ksLayoutId == -1) {
        ShowInfoBox(dm.DoLocalize(693, QStringLiteral("Osnovnega pogleda ni možno brisati.")));
        return;
    }
    if (ConfirmDelete(dm.DoLocalize(694, QStringLiteral("Ali res želite izbrisati pogled \"%s1%\"?"), {LayoutBtn->text()})) != IDYES)
        return;
    // The id is kept before the request goes out, so the comparison below does not depend on the
    // member staying unchanged during the call.
    const int deleted = Current_ksLayoutId;
    if (!SendLayoutWorkRequest(148, QString()))
        return;
    TClientDataSet *sv = dm.ksScreenViewCDS.get();
    if (FindRow(sv, "ksScreenViewId", Current_ksScreenViewId)) {
        // The local tables are not updated yet, so the row may still name the deleted layout as
        // the start. If 12 was deleted and the start is 12, the frame falls back to -1, the base
        // layout; a start of 15 is used as it is.
        int start = StartLayoutOf(sv);
        if (start == deleted)
            start = -1;
        SetRequestLayoutId(start);
    }
    const TXMLBody body = dm.WorkRequest.Body();
    // Empties the texts left in the shared work request before the metadata update and arranging
    // that follow.
    body.Set_ServerData(QString());
    body.Set_ClientData(QString());
    ArrangeAfterLayoutWork(*this);
}

void TGridFrame::RenameLayoutBtnClick()
{
    if (!ksDM)
        return;
    TksDM &dm = *ksDM;
    if (Current_ksLayoutId == -1) {
        ShowInfoBox(dm.DoLocalize(696, QStringLiteral("Osnovnega pogleda ni možno preimenovati.")));
        return;
    }
    // An unset wizard raises an error instead of returning quietly, so it is not mistaken for the
    // user cancelling.
    if (!dm.InputValueWizard)
        throw Exception(QStringLiteral("The input wizard is not available."));
    // The name goes in as the present caption and comes back edited through the same variable. A
    // false answer from the wizard ends the rename with nothing sent.
    QString name = LayoutBtn->text();
    if (!dm.InputValueWizard(dm.DoLocalize(607, QStringLiteral("Preimenovanje")),
                             dm.DoLocalize(698, QStringLiteral("Izberite novo ime za pogled")),
                             dm.DoLocalize(699, QStringLiteral("Naziv pogleda:")), 1, name))
        return;
    if (name.isEmpty()) // the layout needs a name
        return;
    if (!SendLayoutWorkRequest(149, name))
        return;
    ArrangeAfterLayoutWork(*this);
}

void TGridFrame::SetAsStartLayoutPupClick()
{
    if (!ksDM)
        return;
    TksDM &dm = *ksDM;
    if (Current_ksLayoutId == -1) {
        ShowInfoBox(dm.DoLocalize(693, QStringLiteral("Osnovnega pogleda ni možno nastaviti kot začetni.")));
        return;
    }
    // Only the yes/no answer of the delete confirmation is used here; nothing is deleted.
    if (ConfirmDelete(dm.DoLocalize(704, QStringLiteral("Ali res želite nastaviti pogled \"%s1%\" kot začetni pogled?"),
                                    {LayoutBtn->text()})) != IDYES)
        return;
    if (!SendLayoutWorkRequest(150, QString()))
        return;
    // The layout now in force is written into the request, so the arranging that follows keeps
    // showing it.
    if (FindRow(dm.ksScreenViewCDS.get(), "ksScreenViewId", Current_ksScreenViewId))
        SetRequestLayoutId(Current_ksLayoutId);
    ArrangeAfterLayoutWork(*this);
}

// ---- the metadata rows ------------------------------------------------------------------------------------

void TGridFrame::EditPogledPupClick() { OpenMetadataRow(kLayoutsView, Current_ksLayoutId); }
void TGridFrame::EditViewPupClick() { OpenMetadataRow(kViewsView, Current_ksViewId); }
void TGridFrame::EditScreenPupClick() { OpenMetadataRow(kScreensView, Current_ksScreenId); }
void TGridFrame::EditDMxPupClick() { OpenMetadataRow(kDMxView, Current_ksDMxId); }

void TGridFrame::EditScreenViewPupClick()
{
    // On an edit form the item opens the row of the current edit tab, whose id is the page's Tag
    // property, or -1 when there is no page. Other frames open their screen view, and wizards and
    // IsOnDezaDizu frames open nothing.
    if (IsOnEdit || IsIndependentOnEdit) {
        QWidget *page = ParentEdit ? ParentEdit->EditCurrentPage() : nullptr;
        OpenMetadataRow(kEditTabsView, page ? page->property("Tag").toInt() : -1);
    } else if (!IsOnWizard && !IsOnDezaDizu) {
        OpenMetadataRow(kScreenViewsView, Current_ksScreenViewId);
    }
}

void TGridFrame::NewScreenPupClick()
{
    ShowInfoBox(ksDM ? ksDM->DoLocalize(705, QStringLiteral("Oprostite, funkcionalnost je v predelavi."))
                     : QStringLiteral("Oprostite, funkcionalnost je v predelavi."));
}

// ---- the button ---------------------------------------------------------------------------------------------

void TGridFrame::RefreshLayoutBtnColor()
{
    // Red for unsaved changes in design mode comes before blue, which marks a button Tag of 1.
    // Changes made outside design mode do not turn it red, and the Tag still decides there.
    QColor colour = Qt::black;
    if (LayoutChanged() && ksDM && ksDM->DesignMode)
        colour = Qt::red;
    else if (LayoutBtn->property("Tag").toInt() == 1)
        colour = Qt::blue;
    QPalette p = LayoutBtn->palette();
    p.setColor(QPalette::ButtonText, colour);
    LayoutBtn->setPalette(p);
}

// Meant to run once per frame. A second call would add a second set of connections, and a toggle
// such as ExecSqlPup would then switch twice per click and end where it began.
void TGridFrame::ConnectLayoutMenu()
{
    // A click lists the layouts; the menu of options and work opens on the right button.
    LayoutBtn->setMenu(nullptr);
    LayoutBtn->setPopupMode(QToolButton::DelayedPopup);
    LayoutBtn->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(LayoutBtn, &QToolButton::clicked, this, [this] { LayoutBtnClick(); });
    // The items' visibility, checks and enabling are brought up to date just before the menu
    // opens. The position arrives in the button's own coordinates and has to be mapped to the
    // screen.
    connect(LayoutBtn, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        SysLayoutPopupPopup();
        SysLayoutPopup->popup(LayoutBtn->mapToGlobal(at));
    });
    // Both save items have a null handler because SaveLayout takes an argument and does not fit
    // the pointer type. The connection below recognises them by name before it uses the pointer,
    // so another entry with a null handler would need a branch of its own there.
    const struct
    {
        const char *Name;
        void (TGridFrame::*Handler)();
    } items[] = {
        {"SaveLayoutPup", nullptr},
        {"SaveAsLayoutPup", nullptr},
        {"DeleteLayoutPup", &TGridFrame::DeleteLayoutBtnClick},
        {"RenameLayoutPup", &TGridFrame::RenameLayoutBtnClick},
        {"SetAsStartLayoutPup", &TGridFrame::SetAsStartLayoutPupClick},
        {"ExecSqlPup", &TGridFrame::ExecSqlPupClick},
        {"StartExecSqlPup", &TGridFrame::StartExecSqlPupClick},
        {"IgnoreRequiredFieldsPup", &TGridFrame::IgnoreRequiredFieldsPupClick},
        {"IgnoreRequiredFieldsSelectDistinctPup", &TGridFrame::IgnoreRequiredFieldsSelectDistinctPupClick},
        {"EditPogledPup", &TGridFrame::EditPogledPupClick},
        {"EditViewPup", &TGridFrame::EditViewPupClick},
        {"EditScreenViewPup", &TGridFrame::EditScreenViewPupClick},
        {"EditScreenPup", &TGridFrame::EditScreenPupClick},
        {"EditDMxPup", &TGridFrame::EditDMxPupClick},
        {"NewScreenPup", &TGridFrame::NewScreenPupClick},
    };
    for (const auto &i : items) {
        QAction *item = MenuItem(QString::fromLatin1(i.Name));
        // A menu without this item is accepted, and the remaining items are still connected.
        if (!item)
            continue;
        const QString name = QString::fromLatin1(i.Name);
        // The name and handler are captured by value because the table is local and no longer
        // exists when an item is clicked.
        const auto handler = i.Handler;
        connect(item, &QAction::triggered, this, [this, name, handler] {
            if (name == QLatin1String("SaveLayoutPup"))
                SaveLayout(false);
            else if (name == QLatin1String("SaveAsLayoutPup"))
                SaveLayout(true);
            else
                (this->*handler)();
        });
    }
}
