// The grid's right-click menu: on the title row the column items, anywhere else the record items; which
// item shows is decided each time the menu opens, and the activity and report submenus are filled from the
// cached metadata then. Also the record menu's own handlers and the layout menu's print orientation, layout
// record and order items.
#include "Client/grid/TGridFrame.h"

#include "Client/grid/GridHost.h"
#include "Client/grid/GridMetadata.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/PFilterInfo.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/Variant.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>

namespace {

// The aggregate functions that need a numeric column.
bool NumericOnlyFunction(int Code)
{
    // The codes listed here do arithmetic on the column's values, so PopupMenuPopup greys their
    // entries on a column that is not numeric. A code that falls to the default keeps its enabled
    // state whatever the column's type, which means a new arithmetic function has to be added
    // here.
    switch (Code) {
    case afSum: case afAverage: case afStdDev: case afStdDevPopulation: case afVariance: case afVariancePopulation:
    case afOpeningBalance: case afClosingBalance: case afBalance: case afBalanceBySubtotals: case afSumAndBalance:
    case afSumAndBalanceBySubtotals: case afSumOverDescendants: case afSumAndSumOverDescendants:
    case afSumWithoutTransposition:
        return true;
    default:
        return false;
    }
}

// These are the object names of the print-total items. CheckColumnItems walks them as one group
// and checks the item whose tag equals the column's stored code, so a name here must match an item
// of the menu.
const char *const kPrintTotals[] = {"FSumPup",     "FSumGroupByOnlyPup", "FSumLeafPup",   "FSumLastPup",
                                    "FSumFirstPup", "FSumNewLinePup",    "FSumBarcodePup"};

} // namespace

// ---- opening the menu --------------------------------------------------------------------------------------------

TGridFrame::TRecordMenuState TGridFrame::RecordMenuState()
{
    // One snapshot is taken per opening, so the items, the submenus and the check marks go by the
    // same facts. GetTitleColumnAtMouse also gets the column's key, under which CheckColumnItems
    // later looks up the layout lists.
    TRecordMenuState s;
    TClientDataSet *ds = ClientDataSet.get();
    s.Column = GetTitleColumnAtMouse(s.Key);
    // The title row is recognised by where the mouse was pressed, not by where it is now. A
    // scheduler popup is treated as a record menu even when the press was near the top.
    s.Title = Grid->MouseDownCoordiantes.y() <= kTitleRowDepth && !SchedulerPopup;
    // A press beside the data columns leaves the field name empty and the column neither
    // transposed nor numeric.
    if (s.Title && s.Column >= 0 && s.Column < Grid->DataColumnCount()) {
        s.FieldName = Grid->Model()->Column(s.Column).FieldName;
        // A column counts as transposed when the current request lists its field, compared without
        // regard to case. The loop ends at the first match.
        const IXMLRequest request = GetRequest();
        if (!request.IsNull()) {
            const IXMLTransposeFieldsList list = request.Body().TransposeFields();
            for (int i = 0, n = list.Count(); i < n && !s.Transposed; ++i)
                s.Transposed = list[i].FieldName().compare(s.FieldName, Qt::CaseInsensitive) == 0;
        }
        // A closed table or an unknown field gives null here, and the column is then handled as
        // not numeric.
        const TField *field = ds->Active() ? ds->FindField(s.FieldName) : nullptr;
        s.Numeric = field && IsNumericType(field->DataType());
    }
    // Type 1 holds when there is no data module, when the module table is closed or lacks the
    // field, or when the module's row is not found. Type 2 is the one that clears Plain below.
    int menuType = 1;
    if (ksDM) {
        TksDM &dm = *ksDM;
        // The locate puts the view table on this view's row, and the two fields are read from
        // there. Either of them being filled makes the view a tree.
        if (dm.LocateView(Current_ksViewId, false))
            s.TreeView = !MetaText(dm.ksViewCDS.get(), "TreePositionField").isEmpty() ||
                         !MetaText(dm.ksViewCDS.get(), "TreeMemberIdField").isEmpty();
        TClientDataSet *modules = dm.ksProgramModuleCDS.get();
        if (modules->Active() && MetaHas(modules, "GridMenuType") &&
            kLocate(modules, QStringLiteral("ksProgramModuleId"), {Variant(Current_ksProgramModuleId)}))
            menuType = MetaNumber(modules, "GridMenuType", 1);
        // Despite its name this is a level kept as text. Levels 1 to 3 count as administrators,
        // while PopupMenuPopup tests single levels itself: 1 for the script item, 1 or 2 for the
        // view specification items, and anything but 0 for mass setting.
        const QString level = dm.UserIsAdmin;
        s.UserLevel = level;
        s.Admin = level == QLatin1String("1") || level == QLatin1String("2") || level == QLatin1String("3");
        s.TranslationPossible = dm.TranslationPossible;
        s.TranslateMode = dm.TranslateMode;
    }
    s.GridMenuType = menuType;
    // Plain is false on the info desk and for menu type 2, which takes away opening, copying,
    // pasting and mass setting together.
    s.Plain = !IsOnDezaDizu && menuType != 2;
    s.Filled = ds->Active() && !ds->IsEmpty();
    return s;
}

void TGridFrame::PopupMenuPopup()
{
    // The order matters. Visibility is settled first, because FillRecordMenuReports skips hidden
    // entries and afterwards hides those that stayed empty.
    const TRecordMenuState s = RecordMenuState();
    const bool record = !s.Title;
    const auto item = [this](const char *name) { return MenuItem(QString::fromLatin1(name)); };
    // A name the menu does not hold is skipped, here and in enable, so a menu with fewer items
    // needs no special handling.
    const auto show = [&](const char *name, bool visible) {
        if (QAction *a = item(name))
            a->setVisible(visible);
    };
    const auto enable = [&](const char *name, bool enabled) {
        if (QAction *a = item(name))
            a->setEnabled(enabled);
    };
    // The navigator's visible buttons are a bit mask, and the record items follow it: a button
    // hidden there hides its menu item too.
    const auto navigatorShows = [this](TNavigateBtn b) { return (Navigator->VisibleButtons() & NavButton(b)) != 0; };

    // 3: the record items.
    show("ExpandAllPup", DisplayType == 2);
    // The two tree items go by display type 2 alone, so they show on the title row as well.
    show("CollapseAllPup", DisplayType == 2);
    show("InsertPup", record && navigatorShows(nbInsert));
    show("EditPup", record && navigatorShows(nbEdit));
    show("DeletePup", record && navigatorShows(nbDelete));
    show("RefreshPup", record && navigatorShows(nbRefresh));
    // The result is kept because it decides twice: whether the item shows, and at the end whether
    // its submenu is filled.
    const bool openEdit = record && s.Plain && !Current_NavBtns.contains(QLatin1String("HideOpenForm"));
    show("OpenEditPup", openEdit);
    // isVisibleTo asks whether the button would show once the frame does, so a frame that is
    // hidden itself does not lose its print items.
    const bool printing = record && PrintBtn->isVisibleTo(this);
    show("PrintEditPup", printing);
    show("PreviewEditPup", printing);
    // 4: the report lists of the document and e-mail buttons.
    int docReports = 0, emailReports = 0;
    // On the title row, or without a data module, both counts stay 0 and the three document items
    // and the e-mail item are hidden.
    if (record && ksDM) {
        docReports = ShowPreviewMenu(GenDocBtn, QPoint(), -1, QString(), true);
        emailReports = ShowPreviewMenu(SendEmailBtn, QPoint(), -1, QString(), true);
    }
    const bool documents = record && GenDocBtnVisible && docReports > 0 && ksDM && ksDM->CheckModuleStructure(12, QString());
    show("GenerateDocumentPup", documents);
    show("AttachDocumentPup", documents);
    show("SaveReportAsDocumentPup", documents);
    show("SendEmailPup", record && emailReports > 0 && SendEmailBtnVisible);
    show("IzvozPup", record && s.Filled);
    show("IzvoziPupAndOpen", record && s.Filled);
    show("ScriptPup", record && s.Filled && s.UserLevel == QLatin1String("1"));
    // Copy and cut stay in the menu but are greyed on an empty table: hidden means the item does
    // not apply here, disabled means there is nothing to act on.
    show("CopyPup", record && s.Plain);
    enable("CopyPup", s.Filled);
    show("CutPup", record && !IsOnDezaDizu && s.TreeView);
    enable("CutPup", s.Filled);
    // 3a
    bool paste = false;
    // Text carrying the ListType 1 marker can be pasted into a tree view, other text where the
    // navigator offers Insert. Marked text in a grid that is no tree therefore leaves paste
    // disabled even when Insert is there. A clipboard without text does the same.
    if (s.Plain && record && ClientDataSet->Active()) {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        if (data && data->hasText() && !data->text().isEmpty())
            paste = data->text().contains(QLatin1String("<ListType>1</ListType>")) ? s.TreeView
                                                                                      : navigatorShows(nbInsert);
    }
    show("PastePup", record && s.Plain);
    enable("PastePup", paste);
    show("PasteSpecialPup", record && s.Plain && !IsOnEdit);
    enable("PasteSpecialPup", paste);
    // Mass setting works on the selected rows, so at least one must be selected. Replacing also
    // needs the grid to be on an edit form.
    const bool massSet = s.UserLevel != QLatin1String("0") && s.Plain && record && s.Filled &&
                         Grid->SelectedRows().Count() > 0;
    show("NastaviPup", massSet);
    show("IzprazniPup", massSet);
    show("ReplacePup", massSet && IsOnEdit);
    show("PickPup", record && !IsOnEdit && !IsOnWizard && GetOwnerDDMode() && IsMasterView && s.Filled);
    show("ObrniIzborPup", record && s.Filled);
    show("IzberiVsePup", record && s.Filled);

    // 3: the column items.
    show("TranslateGridColumPup", s.Title && s.TranslationPossible);
    // Renaming is taken away while translate mode is on, although the translate item itself stays.
    show("RenameColumnPup", s.Title && !s.TranslateMode && s.Admin);
    for (const char *name : {"HideColumnPup", "ShowColumnPup", "AgregateFunctionPup", "FSumNewLinePup", "FSumBarcodePup",
                             "FSumPup", "FSumLeafPup", "FSumLastPup", "FSumFirstPup", "FGroupByPup", "FSumGroupByOnlyPup"})
        show(name, s.Title && s.Admin);
    // Numeric is false away from the title row, but these items are hidden there anyway.
    enable("FSumPup", s.Numeric);
    enable("FSumLeafPup", s.Numeric);
    // This is narrower than Admin, which also admits level 3.
    const bool metadataRows = s.Title && (s.UserLevel == QLatin1String("1") || s.UserLevel == QLatin1String("2"));
    show("LineEditViewSpecPup", metadataRows);
    show("EditViewSpecPup", metadataRows);
    show("TransponiranjePup", s.Title && s.Transposed);
    // The item shows just for a transposed column, so its check mark is set again at each opening:
    // a click on a checkable action toggles it. Clicking it takes the transposition away in
    // TransponiranjePupClick.
    if (QAction *t = item("TransponiranjePup")) {
        t->setCheckable(true);
        t->setChecked(true);
        t->setEnabled(s.Admin);
    }
    // The two transposing functions disappear for a column that is transposed already. Functions
    // that need numbers stay in the list but are greyed on other columns.
    if (auto *functions = findChild<QMenu *>(QStringLiteral("AgregateFunctionPup")))
        for (QAction *f : functions->actions()) {
            const int code = ItemTag(f);
            if (code == afTranspose || code == afTransposeWithSum)
                f->setVisible(!(s.Title && s.Transposed));
            if (NumericOnlyFunction(code))
                f->setEnabled(f->isVisible() && s.Numeric);
        }

    // 5: object activities of the row (none on the title row, in view mode, on wizards and the info desk).
    if (ksDM) {
        TksDM::TAddActivities a;
        a.Sender = this;
        a.PopupMenu = PopupMenu;
        // Place is 2 on edit forms and wizards and 0 elsewhere.
        a.Place = IsOnEdit || IsOnWizard ? 2 : 0;
        a.ShortCutList = nnShortCuts.get();
        a.Filters = &Filters;
        // The handler captures the frame alone, because it runs after this method and its local
        // variables are gone.
        a.OnClick = [this](QObject *sender) { RunGuarded(sender, [&] { ObjectActivityClick(sender); }); };
        a.DDMode = GetOwnerDDMode();
        if (s.Title || ShowInViewMode || IsOnWizard || IsOnDezaDizu) {
            // The call below is still made in this case, with -1 as the one id in both lists and
            // without a data set.
            a.ObjectIds = {-1};
            a.ObjectStatusIds = {-1};
        } else {
            const TActivityContext context = CurrentActivityContext();
            a.ObjectIds = context.ObjectIds;
            a.ObjectStatusIds = context.ObjectStatusIds;
            a.DataSet = ClientDataSet.get();
            // A screen view names the activities it links; only a grid without one goes by its edit tab.
            a.ksScreenViewId = Current_ksScreenViewId;
            // With screen view 15 and edit tab 7 the activities are asked for 15 and -1; with
            // screen view -1 they are asked for -1 and 7.
            a.ksEditTabId = Current_ksScreenViewId == -1 ? Current_ksEditTabId : -1;
        }
        ksDM->AddActivities(a);
    }

    // 6
    if (openEdit)
        FillOpenEditMenu();
    // 7
    if (record)
        FillRecordMenuReports();
    // 8
    if (s.Title)
        CheckColumnItems(s);
}

void TGridFrame::FillRecordMenuReports()
{
    if (!ksDM)
        return;
    TksDM &dm = *ksDM;
    struct TSubmenu
    {
        const char *Name;
        int Purpose;
    };
    // Each submenu goes with the purpose code that is handed to ReportHandlers and AddEditReports.
    // The branches further down test the same codes, so a changed number here has to be followed
    // there.
    const TSubmenu submenus[] = {{"PrintEditPup", 2}, {"PreviewEditPup", 1}, {"SendEmailPup", 5},
                                 {"GenerateDocumentPup", 3}, {"AttachDocumentPup", 4}, {"SaveReportAsDocumentPup", 6}};
    // Setting 3 runs two passes: the grid's own view first, then the object instance's view, whose
    // reports are added behind. Setting 2 makes one pass over the instance's view, and other
    // values one pass over the grid's own.
    const int passes = OBJECT_INSTANCE_ReportsFrom == 3 ? 2 : 1;
    TClientDataSet *ds = ClientDataSet.get();
    for (int pass = 1; pass <= passes; ++pass) {
        const int view = (OBJECT_INSTANCE_ReportsFrom == 2 || pass == 2) ? GetObjectInstanceViewId() : Current_ksViewId;
        // The key is read from the instance's id field when this pass is about the instance's view
        // and a view id field is set, otherwise from the primary index field. It stays empty
        // without rows or without the field, and then the current row's reports are left out
        // except for purpose 5.
        QString key;
        if (ds->Active() && !ds->IsEmpty()) {
            const QString keyField = !OBJECT_INSTANCE_VIEWID_FIELD.isEmpty() && GetObjectInstanceViewId() == view
                                             ? OBJECT_INSTANCE_ID_FIELD
                                             : PrimaryIndexFields;
            if (const TField *f = ds->FindField(keyField))
                key = f->AsString();
        }
        const bool currentRow = !key.isEmpty();
        // This holds in one pass only, the second of two or the single one, so the default reports
        // are not added twice.
        const bool moduleReports = DefaultPrintingAvailable && (pass == 2 || OBJECT_INSTANCE_ReportsFrom != 3);
        int objectId = -1;
        {
            QString objectField, statusField;
            bool physical = false, statusIsProgCode = false;
            // When the view names an object field and the table has it, the row's own object is
            // used in place of the one given for the view.
            if (dm.GetViewObjectParams(view, objectField, physical, objectId, statusField, statusIsProgCode, false) &&
                !objectField.isEmpty() && ds->Active() && !ds->IsEmpty() && ds->FindField(objectField))
                objectId = dm.GetRealObjectId(ds, objectField);
        }
        auto *screen = dynamic_cast<TGridScreenHost *>(HostObject());
        // Printing master and detail together is offered just from a master grid whose detail
        // frame is showing on the screen.
        const bool withDetails =
                IsMasterView && screen && screen->DetailFrame && screen->DetailFrame->isVisibleTo(screen->GridHostWidget());
        for (const TSubmenu &m : submenus) {
            QAction *entry = MenuItem(QString::fromLatin1(m.Name));
            QMenu *menu = entry ? entry->menu() : nullptr;
            // Entries that PopupMenuPopup has hidden are left unfilled, which saves collecting
            // reports nobody can open.
            if (!menu || !entry->isVisible())
                continue;
            TksDM::TAddReports r;
            r.ksViewId = view;
            r.ksLayoutId = Current_ksLayoutId;
            r.ksScreenViewId = Current_ksScreenViewId;
            r.ksObjectId = objectId;
            r.ReportPurpose = m.Purpose;
            r.Filters = &Filters;
            r.AddCurrentRowSourceTypeReports = m.Purpose == 5 || currentRow;
            // The first pass empties the submenu and the second must not, or the reports of the
            // grid's own view would be lost.
            r.DoClear = pass == 1;
            r.DataSet = ds;
            r.Menu = menu;
            ReportHandlers(m.Purpose, r.GridOnClick, r.OnClick);
            dm.AddEditReports(r);
            if (m.Purpose == 1 || m.Purpose == 2 || m.Purpose == 6 || m.Purpose == 5) {
                // The copy keeps the view, the row settings and the click handlers of the first
                // call. Clearing is switched off, since the edit reports just added would vanish.
                // For PrintEditPup this asks edit reports with purpose 2 and then these with
                // purpose 1, while the handlers stay those of purpose 2.
                TksDM::TAddReports t = r;
                t.DoClear = false;
                t.ksEditTabId = Current_ksEditTabId;
                t.AddDefaultReports = moduleReports;
                t.IsMaster = IsMasterView;
                t.AddMasterDetailPrint = m.Purpose != 5 && withDetails;
                if (m.Purpose == 5)
                    t.FGroupBy = Current_Diff_FGroupBy->Text();
                else
                    t.ReportPurpose = 1;
                dm.AddDMxReports(t);
            }
        }
    }
    // This runs after the last pass, as a later pass can still fill an empty submenu. Print and
    // preview stay visible but greyed when empty; the four entries below are hidden instead.
    for (const char *name : {"PrintEditPup", "PreviewEditPup"})
        if (QAction *entry = MenuItem(QString::fromLatin1(name)))
            entry->setEnabled(entry->menu() && !entry->menu()->isEmpty());
    for (const char *name : {"SendEmailPup", "GenerateDocumentPup", "AttachDocumentPup", "SaveReportAsDocumentPup"})
        if (QAction *entry = MenuItem(QString::fromLatin1(name)); entry && (!entry->menu() || entry->menu()->isEmpty()))
            entry->setVisible(false);
}

void TGridFrame::CheckColumnItems(const TRecordMenuState &State)
{
    const bool column = State.Column >= 0;
    const QString &key = State.Key;
    // Codes 1 and 2 are the ascending and descending groupings that SortFieldsText writes. Codes 3
    // and 4 leave the item unchecked.
    const QString grouped = Current_Diff_FGroupBy->Value(key);
    MenuItem(QStringLiteral("FGroupByPup"))
            ->setChecked(column && (grouped == QLatin1String("1") || grouped == QLatin1String("2")));
    // The stored text is turned into a number that can be compared with the items' tags. Without a
    // column the whole group is unchecked.
    const int fsum = PrintTotalCode(Current_Diff_FSum->Value(key));
    for (const char *name : kPrintTotals) {
        QAction *a = MenuItem(QString::fromLatin1(name));
        a->setChecked(column && ItemTag(a) == fsum);
    }
    // No column, no entry or a text that is no number gives 0, so the function whose tag is 0 is
    // the one checked.
    const int function = column ? StrToIntDef(Current_Diff_AgregateFunction->Value(key), 0) : 0;
    if (auto *functions = findChild<QMenu *>(QStringLiteral("AgregateFunctionPup")))
        for (QAction *a : functions->actions())
            a->setChecked(ItemTag(a) == function);
}

// ---- the record menu's own handlers ------------------------------------------------------------------------------

void TGridFrame::ConnectRecordMenu()
{
    // Items missing from the menu are passed over. The handler receives the action as its sender
    // and runs inside RunGuarded, and using the frame as context drops the connection when the
    // frame goes.
    auto connectItem = [this](const char *name, auto handler) {
        if (QAction *a = MenuItem(QString::fromLatin1(name)))
            connect(a, &QAction::triggered, this, [this, a, handler] { RunGuarded(a, [&] { (this->*handler)(a); }); });
    };
    connectItem("InsertPup", &TGridFrame::InsertPupClick);
    connectItem("EditPup", &TGridFrame::EditPupClick);
    connectItem("DeletePup", &TGridFrame::DeletePupClick);
    connectItem("RefreshPup", &TGridFrame::RefreshPupClick);
    connectItem("PickPup", &TGridFrame::PickPupClick);
    connectItem("TransponiranjePup", &TGridFrame::TransponiranjePupClick);
    connectItem("Print_LandscapePup", &TGridFrame::Print_LandscapePupClick);
    connectItem("Print_PortraitPup", &TGridFrame::Print_PortraitPupClick);
    connectItem("EditScreenViewLayoutPup", &TGridFrame::EditScreenViewLayoutPupClick);
    connectItem("NewMessageOrderPup", &TGridFrame::NewMessageOrderPupClick);
    connectItem("D1", &TGridFrame::D1Click);
    // Three items share this handler, and the sender passed to it is what tells them apart.
    connectItem("NastaviPup", &TGridFrame::NastaviPupClick);
    connectItem("IzprazniPup", &TGridFrame::NastaviPupClick);
    connectItem("ReplacePup", &TGridFrame::NastaviPupClick);
    // F4, F7 and F8 in the grid act as the record menu's items do, while the menu is closed too.
    struct TKey
    {
        const char *Name, *Key;
        void (TGridFrame::*Handler)(QObject *);
    };
    for (const TKey &k : {TKey{"EditKey", "F4", &TGridFrame::EditPupClick}, TKey{"InsertKey", "F7", &TGridFrame::InsertPupClick},
                          TKey{"DeleteKey", "F8", &TGridFrame::DeletePupClick}}) {
        // The action is owned by the frame; adding it to the grid does not pass ownership. The
        // shortcut context keeps the keys to the grid and its children, so two grids in one window
        // do not compete for them.
        auto *key = new QAction(this);
        key->setObjectName(QString::fromLatin1(k.Name));
        key->setShortcut(QKeySequence(QString::fromLatin1(k.Key)));
        key->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        Grid->addAction(key);
        connect(key, &QAction::triggered, this, [this, key, h = k.Handler] { RunGuarded(key, [&] { (this->*h)(key); }); });
    }
}

void TGridFrame::ClickNavigatorButton(TNavigateBtn Button, bool OnlyWhenVisible)
{
    // The shortcut keys arrive here without the menu having decided anything, so the navigator's
    // mask is tested again. A hidden button then makes the key do nothing.
    if (OnlyWhenVisible && !(Navigator->VisibleButtons() & NavButton(Button)))
        return;
    Navigator->BtnClick(Button);
}

void TGridFrame::InsertPupClick(QObject *) { ClickNavigatorButton(nbInsert, true); }
void TGridFrame::EditPupClick(QObject *) { ClickNavigatorButton(nbEdit, true); }
void TGridFrame::DeletePupClick(QObject *) { ClickNavigatorButton(nbDelete, true); }
// Refreshing works even when the navigator hides its button, unlike the three commands above.
void TGridFrame::RefreshPupClick(QObject *) { ClickNavigatorButton(nbRefresh, false); }

void TGridFrame::PickPupClick(QObject *)
{
    // The chooser's confirm button sits on the main window that owns the chooser screen.
    QObject *screen = HostObject();
    // The screen's parent is tried first and the top-level window second. When neither is such a
    // host, the click does nothing.
    auto *main = screen ? dynamic_cast<IksGridMainHost *>(screen->parent()) : nullptr;
    if (!main)
        main = dynamic_cast<IksGridMainHost *>(qobject_cast<QWidget *>(screen) ? static_cast<QWidget *>(screen)->window()
                                                                               : nullptr);
    if (main)
        main->ConfirmPick();
}

void TGridFrame::TransponiranjePupClick(QObject *)
{
    // The whole list is rewritten, not just the clicked column, so the transposed fields change
    // together. The lines "A=11", "B=24" and "C=3" become "A=0", "B=1" and "C=3"; lines without an
    // equals sign stay as they are.
    QStringList lines = Current_Diff_AgregateFunction->Lines();
    for (QString &line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString code = line.mid(eq + 1).trimmed();
        if (code == QLatin1String("11") || code == QLatin1String("12"))
            line = line.left(eq + 1) + QLatin1Char('0');
        else if (code == QLatin1String("24"))
            line = line.left(eq + 1) + QLatin1Char('1');
    }
    Current_Diff_AgregateFunction->SetText(lines.join(QStringLiteral("\r\n")));
}

// This sets the flag alone; the next refresh writes it into the request body.
void TGridFrame::Print_LandscapePupClick(QObject *) { Print_Landscape = 1; }
void TGridFrame::Print_PortraitPupClick(QObject *) { Print_Landscape = 0; }

void TGridFrame::EditScreenViewLayoutPupClick(QObject *)
{
    // The current layout's id is passed here, where the two order handlers below pass -1 and give
    // starting values instead.
    if (ksDM)
        ksDM->OpenEdit(this, nullptr, 72, Current_ksScreenViewLayoutId, false, QString(), QString(), QString(), false,
                       false, -1, false, -1, -1, -1, -1, false, -1, QString());
}

bool TGridFrame::LayoutForOrders()
{
    // The value -1 means the view has no layout. The user is told so here, and a false result lets
    // the caller simply return.
    if (Current_ksLayoutId != -1)
        return true;
    ShowInfoBox(ksDM ? ksDM->DoLocalize(710, QStringLiteral("Pogled nima definiranega layouta."))
                     : QStringLiteral("Pogled nima definiranega layouta."));
    return false;
}

void TGridFrame::NewMessageOrderPupClick(QObject *)
{
    // The data module is tested first, so without one the click ends silently and not with a
    // message about the layout.
    if (!ksDM || !LayoutForOrders())
        return;
    ksDM->OpenEdit(this, nullptr, 11006, -1, true, QString(), QString(),
                   QStringLiteral("Body_ksLayoutId=") + QString::number(Current_ksLayoutId), false, false, -1, false,
                   -1, -1, -1, -1, false, -1, QString());
}

void TGridFrame::D1Click(QObject *)
{
    if (!ksDM || !LayoutForOrders())
        return;
    // A filter becomes its field name, a tilde when negated, an equals sign and the value. Two
    // filters give for instance "Status~=3;Year=2020".
    QStringList filters;
    for (const PCustomFilterInfo *f : std::as_const(Filters))
        filters << f->FieldName + (f->Negation == QLatin1String("1") ? QStringLiteral("~") : QString()) +
                           QLatin1Char('=') + f->Value();
    // These are name and value lines parted by line breaks. The lists inside a value are joined
    // with semicolons, because a line break there would start a new entry.
    const QStringList lines = {QStringLiteral("Body_ksLayoutId=") + QString::number(Current_ksLayoutId),
                               QStringLiteral("FilterValue=") + filters.join(QLatin1Char(';')),
                               QStringLiteral("ColumnsDescription=") +
                                       Current_Diff_DisplayLabel->Lines().join(QLatin1Char(';')),
                               QStringLiteral("Caption=Caption layouta, posebi caption?")};
    ksDM->OpenEdit(this, nullptr, 11005, -1, true, QString(), QString(), lines.join(QStringLiteral("\r\n")), false,
                   false, -1, false, -1, -1, -1, -1, false, -1, QString());
}
