// Column customisation from the title row of the grid: rename, hide and show columns, grouping, the
// aggregate function and the print totals of a column, stored widths, caption translation, the title-row
// part of the record menu and its "Odpri" submenu. Every change goes into the layout lists in force and
// reaches the server with the next save of the layout; only a translation is stored at once.
#include "Client/grid/TGridFrame.h"

#include "Client/grid/GridMenus.h"

#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/helpers/kSmallHelpers.h"
#include "Client/helpers/kTextHelpers.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Client/session/kInputDispatcher.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/Colors.h"
#include "Platform/ui/ExitVeto.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// ConnectColumnMenu makes each of these checkable and uses the found item directly, so every name
// listed here must exist in the record menu.
const char *const kPrintTotalItems[] = {"FSumPup",     "FSumGroupByOnlyPup", "FSumLeafPup",   "FSumLastPup",
                                        "FSumFirstPup", "FSumNewLinePup",    "FSumBarcodePup"};
// The aggregate items from "Nič" to "Varianco populacije" are one radio group; the others are plain items
// of the same group.
constexpr int kLastRadioFunction = 10;

// Name-value lists as the layout keeps them: one line per name.
void RemoveName(TNameValueList &list, const QString &name) { list.SetValue(name, QString()); }

// Puts the line at the given place, which SetValue offers no way to choose. An index beyond the
// end is clamped and appends: with 3 lines, index 7 becomes 3.
void InsertLine(TNameValueList &list, int index, const QString &name, const QString &value)
{
    QStringList lines = list.Lines();
    lines.insert(std::clamp(index, 0, int(lines.size())), name + QLatin1Char('=') + value);
    list.SetText(lines.join(QStringLiteral("\r\n")));
}

// One shared dataset with one cursor: each kLocate on it moves the row that SpecText and every
// other reader see. Null without a data module.
TClientDataSet *ViewSpecs() { return ksDM ? ksDM->ksViewSpecCDS.get() : nullptr; }

QString SpecText(const char *column) { return ViewSpecText(column); }

} // namespace

// Reads from the row ViewSpecs stands on, so the caller locates it first and makes sure the data
// module exists. An unknown column gives an empty text.
QString ViewSpecText(const char *Column)
{
    const TField *f = ViewSpecs()->FindField(QString::fromLatin1(Column));
    return f ? f->AsString() : QString();
}

// Value is the proposed name on entry and the answer on return; on cancel it is unchanged. An
// empty answer is accepted and also returns true, so the caller decides what it means.
bool AskNewName(QObject *Sender, const QString &SubTitle, const QString &FieldCaption, QString &Value)
{
    TInputValueRequest r;
    r.Sender = Sender;
    r.Title = ::DoLocalize(607, QStringLiteral("Preimenovanje"));
    r.SubTitle = SubTitle;
    r.Sfk = 1;
    r.FieldCaption = FieldCaption;
    r.DisplayWidth = 40;
    r.Value = Value;
    r.EmptyOk = true;
    if (InputValueWizard(r) != 1)
        return false;
    Value = r.Value;
    return true;
}

// Captions and Ids are parallel lists: the entry at one index in both is the same choice, and
// Chosen gets the ids. Both are joined with semicolons, so a caption that contains one would shift
// the pairs; PickListCaption replaces them in descriptions for this reason.
bool AskCheckList(QObject *Sender, const QString &Title, const QString &SubTitle, const QStringList &Captions,
                  const QStringList &Ids, QStringList &Chosen)
{
    TInputValueRequest r;
    r.Sender = Sender;
    r.Title = Title;
    r.SubTitle = SubTitle;
    r.Sfk = 87;
    r.PickList = Captions.join(QLatin1Char(';'));
    r.PickValues = Ids.join(QLatin1Char(';'));
    r.EmptyOk = true;
    r.IsLastStep = true;
    if (InputValueWizard(r) != 1)
        return false;
    SplitText(Chosen, r.Value, QStringLiteral(";"));
    // Empty pieces are dropped, so an answer with nothing ticked gives an empty list and callers
    // do not look up an empty id.
    Chosen.removeAll(QString());
    return true;
}

void TGridFrame::RunGuarded(const std::function<void()> &Handler) { RunGuarded(nullptr, Handler); }

// Handlers run from Qt's signal and event dispatch, which exceptions must not cross. Whatever is
// raised ends here and is reported together with the text of the action that caused it; Source may
// be null.
void TGridFrame::RunGuarded(const QObject *Source, const std::function<void()> &Handler)
{
    try {
        Handler();
    } catch (...) {
        ReportUiError(std::current_exception(), UiActionText(Source));
    }
}

bool TGridFrame::eventFilter(QObject *Watched, QEvent *Event)
{
    // The handlers are asked in turn, and the first that returns true consumes the event; those
    // after it do not see it.
    if (GridContextMenuEvent(Watched, Event) || FilterAreaEvent(Watched, Event) || PdfViewerWindowProc(Watched, Event))
        return true;
    return QWidget::eventFilter(Watched, Event);
}

// ---- the column at the mouse ------------------------------------------------------------------------------

int TGridFrame::GetTitleColumnAtMouse(QString &KeyName) const
{
    // Emptied first, so that callers which ignore the returned index can rely on an empty key
    // meaning that no column was hit.
    KeyName.clear();
    const QPoint point = Grid->MouseDownCoordiantes;
    // A point below the title row belongs to the records and hits no column, even though its x
    // would match one.
    if (point.y() > kTitleRowDepth)
        return -1;
    // The stored point is in grid coordinates, but the header counts from the viewport's left
    // edge. With the viewport starting at 20, a click at 150 is looked up at 130.
    const int x = point.x() - Grid->viewport()->geometry().x();
    const int column = Grid->horizontalHeader()->logicalIndexAt(x);
    if (column < 0 || column >= Grid->DataColumnCount())
        return -1;
    // A column may stand in the grid without a field in the dataset; its name then comes from the
    // column definition.
    const TField *field = Grid->ColumnField(column);
    const QString fieldName = field ? field->FieldName() : Grid->Model()->Column(column).FieldName;
    if (fieldName.compare(QLatin1String("trv__Caption"), Qt::CaseInsensitive) == 0) {
        // The linear tree's caption column stands for the caption fields after the first one.
        const qsizetype at = CaptionFields.indexOf(QLatin1Char(';'));
        // "Code;Name;City" gives "Name;City", and a single "Name" gives "Name".
        KeyName = at < 0 ? CaptionFields : CaptionFields.mid(at + 1);
    } else {
        KeyName = StripQualifier(fieldName);
    }
    return column;
}

// On success ViewSpecs is left standing on the column's row, which the caller then reads. False
// covers an index outside the grid, a missing data module and a column without a row.
bool TGridFrame::LocateColumnViewSpec(int Column)
{
    if (Column < 0 || Column >= Grid->DataColumnCount() || !ViewSpecs())
        return false;
    const QString name = StripQualifier(Grid->Model()->Column(Column).FieldName);
    return kLocate(ViewSpecs(), QStringLiteral("ksViewId;FieldName"), {Variant(Current_ksViewId), Variant(name)});
}

int TGridFrame::ColumnIndexOfField(const QString &FieldName) const
{
    const std::vector<TColumn> &columns = Grid->Columns();
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].FieldName.compare(FieldName, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Grid->Columns() may be empty while the model still shows columns of its own. Copying them in
// first gives the callers a list in which the model's column index is valid, so this must run
// before a column is inserted, erased or retitled by index.
void TGridFrame::MakeColumnsPersistent()
{
    std::vector<TColumn> &columns = Grid->Columns();
    if (columns.empty()) {
        for (int i = 0; i < Grid->DataColumnCount(); ++i)
            columns.push_back(Grid->Model()->Column(i));
    }
    // The widths the user dragged stay when the columns are set again.
    for (int i = 0; i < Grid->DataColumnCount() && size_t(i) < columns.size(); ++i)
        columns[size_t(i)].Width = Grid->ColumnWidth(i);
}

QString TGridFrame::ColumnTitle(int Column) const
{
    if (Column < 0 || Column >= Grid->DataColumnCount())
        return QString();
    return Grid->Model()->headerData(Column, Qt::Horizontal, Qt::DisplayRole).toString();
}

// Only the text before the first blank is replaced and the rest of the title stays: "Naziv *"
// renamed to "Ime" becomes "Ime *". A title without a blank is replaced whole.
void TGridFrame::ReplaceColumnTitle(int Column, const QString &NewName)
{
    const QString old = ColumnTitle(Column);
    const qsizetype blank = old.indexOf(QLatin1Char(' '));
    MakeColumnsPersistent();
    std::vector<TColumn> &columns = Grid->Columns();
    if (size_t(Column) >= columns.size())
        return;
    columns[size_t(Column)].Title = blank < 0 ? NewName : NewName + old.mid(blank);
    Grid->ColumnsChanged();
}

// Fits the list to its longest caption plus the width of the filter button, but not below 60
// pixels. The width is fixed, so this has to run again after each change of the items.
void TGridFrame::SetQuickListWidth(QComboBox *List)
{
    QStringList items;
    for (int i = 0; i < List->count(); ++i)
        items << List->itemText(i);
    List->setFixedWidth(std::max(60, MaxTextWidth(QFontMetrics(List->font()), items, true) + SimpleFilterBtn->width()));
}

// ---- the record menu on the title row ------------------------------------------------------------------

void TGridFrame::ConnectColumnMenu()
{
    // The item is handed to its handler as Sender. Handlers shared by several items depend on
    // this, as they read its object name, its check mark or its tag.
    auto connectItem = [this](const char *name, auto handler) {
        if (QAction *item = MenuItem(QString::fromLatin1(name)))
            connect(item, &QAction::triggered, this, [this, item, handler] { RunGuarded(item, [&] { (this->*handler)(item); }); });
    };
    connectItem("RenameColumnPup", &TGridFrame::RenameColumnPupClick);
    connectItem("HideColumnPup", &TGridFrame::RenameColumnPupClick);
    connectItem("EditViewSpecPup", &TGridFrame::RenameColumnPupClick);
    connectItem("ShowColumnPup", &TGridFrame::ShowColumnPupClick);
    connectItem("FGroupByPup", &TGridFrame::FGroupByPupClick);
    connectItem("TranslateGridColumPup", &TGridFrame::TranslateGridColumPupClick);
    connectItem("FSumPup", &TGridFrame::FSumPupClick);
    connectItem("FSumGroupByOnlyPup", &TGridFrame::FSumGroupByOnlyPupClick);
    connectItem("FSumLeafPup", &TGridFrame::FSumLeafPupClick);
    connectItem("FSumLastPup", &TGridFrame::FSumLastPupClick);
    connectItem("FSumFirstPup", &TGridFrame::FSumFirstPupClick);
    connectItem("FSumNewLinePup", &TGridFrame::FSumNewLinePupClick);
    connectItem("FSumBarcodePup", &TGridFrame::FSumBarcodePupClick);
    connectItem("TranslateLayoutBtnPup", &TGridFrame::TranslateLayoutBtnPupClick);
    for (const char *name : kPrintTotalItems)
        MenuItem(QString::fromLatin1(name))->setCheckable(true);
    MenuItem(QStringLiteral("FGroupByPup"))->setCheckable(true);
    if (auto *functions = findChild<QMenu *>(QStringLiteral("AgregateFunctionPup"))) {
        auto *group = new QActionGroup(functions);
        group->setObjectName(QStringLiteral("AgregateFunctionGroup213"));
        for (QAction *item : functions->actions()) {
            item->setCheckable(true);
            // The action group is exclusive, so choosing one of its items unchecks the others.
            // Items with a higher tag stay outside: checking them clears nothing, and they are not
            // cleared by the rest.
            if (ItemTag(item) <= kLastRadioFunction)
                group->addAction(item);
            connect(item, &QAction::triggered, this, [this, item] { RunGuarded(item, [&] { Ni1Click(item); }); });
        }
    }
    if (QAction *hint = MenuItem(QStringLiteral("FSumNewLinePup")))
        hint->setToolTip(QStringLiteral("Izpis stolpca v novi vrstici"));
    if (QAction *hint = MenuItem(QStringLiteral("FSumBarcodePup")))
        hint->setToolTip(QStringLiteral("Izpis podatka s črtno kodo"));
    connect(LayoutBtnMenu, &QMenu::aboutToShow, this, [this] { LayoutBtnMenuPopup(); });
    Grid->OnColumnResized = [this](int column) { GridColumnResized(column); };
    // A right click anywhere on the grid opens the record menu for that point; the title row is the top
    // of the grid, above its rows.
    Grid->viewport()->installEventFilter(this);
    // The header has a viewport of its own and its events do not pass through the grid's, so both
    // need the filter for the menu to open everywhere.
    Grid->horizontalHeader()->viewport()->installEventFilter(this);
}

bool TGridFrame::GridContextMenuEvent(QObject *Watched, QEvent *Event)
{
    if (Event->type() != QEvent::ContextMenu)
        return false;
    auto *widget = qobject_cast<QWidget *>(Watched);
    if (!widget || (widget != Grid->viewport() && widget != Grid->horizontalHeader()->viewport()))
        return false;
    const auto *menuEvent = static_cast<QContextMenuEvent *>(Event);
    // Both viewports are mapped to the grid's coordinates, so GetTitleColumnAtMouse can treat the
    // point alike wherever the click landed. It must be stored before PopupMenuPopup, which
    // prepares the menu for that point.
    Grid->MouseDownCoordiantes = widget->mapTo(Grid, menuEvent->pos());
    // An error while preparing is reported and the menu still opens.
    RunGuarded([this] { PopupMenuPopup(); });
    PopupMenu->popup(menuEvent->globalPos());
    return true;
}

// ---- rename, hide, metadata row ----------------------------------------------------------------------------

void TGridFrame::RenameColumnPupClick(QObject *Sender)
{
    QString key;
    const int column = GetTitleColumnAtMouse(key);
    if (column < 0)
        return;
    // Three menu items share this handler, and the object name selects the branch; a call without
    // a sender does nothing.
    const QString item = Sender ? Sender->objectName() : QString();
    if (item == QLatin1String("RenameColumnPup")) {
        // The dialog opens with the label the layout holds now, and cancelling leaves everything
        // as it was.
        QString name = Current_Diff_DisplayLabel->Value(key);
        if (!AskNewName(this, ::DoLocalize(691, QStringLiteral("Izberite novo ime za stolpec")),
                        ::DoLocalize(692, QStringLiteral("Naziv stolpca:")), name))
            return;
        // An empty name removes the line: the next set-up no longer lists the column.
        Current_Diff_DisplayLabel->SetValue(key, name);
        ReplaceColumnTitle(column, name);
        // The quick lists keep the field key as item data and the caption as text. Looking up by
        // key finds the entry whatever it is called, and its place and the selection stay the
        // same.
        for (QComboBox *list : {SimpleFindL, SimpleFilterL}) {
            const int at = list->findData(key);
            if (at >= 0) {
                list->setItemText(at, name);
                SetQuickListWidth(list);
            }
        }
        SetLayoutChanged(true);
        ArrangeCommonToolPanel();
    } else if (item == QLatin1String("HideColumnPup")) {
        // A hidden column is taken out of the label, width, grouping, aggregate and print-total
        // lists together; a line left in one of them would go on acting for a column that is no
        // longer shown.
        for (TNameValueList *list : {Current_Diff_DisplayLabel.get(), Current_Diff_DisplayWidth.get(),
                                     Current_Diff_FGroupBy.get(), Current_Diff_AgregateFunction.get(),
                                     Current_Diff_FSum.get()})
            RemoveName(*list, key);
        for (QComboBox *list : {SimpleFindL, SimpleFilterL}) {
            const int at = list->findData(key);
            if (at >= 0) {
                list->removeItem(at);
                SetQuickListWidth(list);
            }
        }
        // The index found at the mouse fits Grid->Columns() only once that list is filled, so this
        // comes before the erase.
        MakeColumnsPersistent();
        std::vector<TColumn> &columns = Grid->Columns();
        if (size_t(column) < columns.size()) {
            columns.erase(columns.begin() + column);
            Grid->ColumnsChanged();
        }
        SetLayoutChanged(true);
        ArrangeCommonToolPanel();
    } else if (item == QLatin1String("EditViewSpecPup")) {
        // The id is read from the row that LocateColumnViewSpec has just found; a column without
        // such a row opens nothing.
        if (LocateColumnViewSpec(column))
            OpenMetadataRow(3, ViewSpecs()->FieldByName(QStringLiteral("ksViewSpecId"))->AsInteger());
    }
}

void TGridFrame::OpenMetadataRow(int ksViewId, int Id)
{
    if (ksDM)
        ksDM->OpenEdit(this, nullptr, ksViewId, Id, false, QString(), QString(), QString(), false, false, -1, false,
                       -1, -1, -1, -1, false, -1, QString());
}

// ---- show hidden columns -------------------------------------------------------------------------------------

void TGridFrame::ForEachViewSpecByDisplayLabel(int ksViewId, const std::function<void()> &Row)
{
    // Calls Row once for each specification of the view, with ViewSpecs standing on that row. Row
    // may read it but must not move the cursor or change the order, as the loop continues from
    // there with Next.
    TClientDataSet *specs = ViewSpecs();
    // The rows come in display-label order; the table's own order comes back afterwards, also on errors.
    struct TRestore
    {
        TClientDataSet *Specs;
        QString Name, Fields;
        ~TRestore()
        {
            // Nothing may leave a destructor: what a step raises is shown and the rest goes on.
            RunClosingStep([&] {
                // A dataset is ordered either by a named index or by a field list, so only the one
                // that was in force is set again.
                if (!Name.isEmpty())
                    Specs->SetIndexName(Name);
                else
                    Specs->SetIndexFieldNames(Fields);
            });
        }
    } restore{specs, specs->IndexName(), specs->IndexFieldNames()};
    if (specs->GetIndexNames().contains(QStringLiteral("kViewDisplayLabel")))
        specs->SetIndexName(QStringLiteral("kViewDisplayLabel"));
    // A view without rows returns here with Row never called, and the saved order is still
    // restored by the destructor.
    if (!kLocate(specs, QStringLiteral("ksViewId"), {Variant(ksViewId)}))
        return;
    // Stops at the first row of another view, so the order in force has to keep the rows of one
    // view together.
    for (; !specs->Eof() && specs->FieldByName(QStringLiteral("ksViewId"))->AsInteger() == ksViewId; specs->Next())
        Row();
}

// Label "Ime" with the description "a;b", a line break and "c" gives "Ime  [a,b c]". Line breaks
// would split the entry on screen, and semicolons separate the entries in AskCheckList.
QString TGridFrame::PickListCaption(const QString &Label, const QString &Description)
{
    QString caption = Label;
    if (!Description.isEmpty()) {
        QString text = ReplaceAllText(Description, QStringLiteral("\r\n"), QStringLiteral(" "));
        text = ReplaceAllText(text, QStringLiteral(";"), QStringLiteral(","));
        caption += QStringLiteral("  [") + text + QLatin1Char(']');
    }
    return caption;
}

// Offers the permitted columns that the grid does not show yet and places the chosen ones to the
// right of the clicked column, in the order of the answer. Grid, quick lists and layout lists are
// changed together for each column, so they agree even when the loop ends early.
void TGridFrame::ShowColumnPupClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    QString key;
    const int position = GetTitleColumnAtMouse(key);
    if (position < 0 || !ViewSpecs())
        return;
    TClientDataSet *specs = ViewSpecs();
    QStringList captions, ids;
    ForEachViewSpecByDisplayLabel(Current_ksViewId, [&] {
        if (SpecText("VisibleAllowed") == QLatin1String("1") && ColumnIndexOfField(SpecText("FieldName")) < 0) {
            ids << SpecText("ksViewSpecId");
            captions << PickListCaption(SpecText("DisplayLabel"), SpecText("Description"));
        }
    });
    QStringList chosen;
    if (!AskCheckList(this, ::DoLocalize(719, QStringLiteral("Pokaži stolpce")),
                      ::DoLocalize(720, QStringLiteral("V seznamu označite stolpce, ki jih želite pokazati.")), captions,
                      ids, chosen))
        return;
    MakeColumnsPersistent();
    const int charWidth = QFontMetrics(Grid->font()).horizontalAdvance(QLatin1Char('0'));
    int n = 0;
    for (const QString &id : chosen) {
        if (!kLocate(specs, QStringLiteral("ksViewSpecId"), {Variant(StrToIntDef(id, -1))}))
            break; // gone from the cache: the columns added so far stay
        // Copied out before the grid and the tool panel are touched, because ViewSpecs is shared
        // and its cursor may be elsewhere afterwards.
        const QString fieldName = SpecText("FieldName");
        const QString label = SpecText("DisplayLabel");
        const QString width = SpecText("DisplayWidth");
        TColumn column;
        column.FieldName = fieldName;
        column.Title = label;
        // Widths are stored in characters and the grid wants pixels. A width of 9 with a 7-pixel
        // digit gives (9 + 1) * 7 = 70; a negative width counts by its size, and an empty one
        // leaves a single character.
        column.Width = (std::abs(StrToIntDef(width, 0)) + 1) * charWidth;
        // The open dataset does not hold this field, so the column has no values to show and gets
        // a colour of its own.
        if (!ClientDataSet->FindField(fieldName))
            column.Color = cl3DLight;
        std::vector<TColumn> &columns = Grid->Columns();
        // Clicked column 2: the first chosen column goes to 3, the second to 4. The limit keeps
        // the place within the list.
        const int at = std::min(position + n + 1, int(columns.size()));
        columns.insert(columns.begin() + at, column);
        Grid->ColumnsChanged();
        if (SimpleFindL->findData(fieldName) < 0) {
            SimpleFindL->insertItem(std::min(at, SimpleFindL->count()), label, fieldName);
            SetQuickListWidth(SimpleFindL);
        }
        if (SimpleFilterL->findData(fieldName) < 0) {
            SimpleFilterL->insertItem(std::min(at, SimpleFilterL->count()), label, fieldName);
            SetQuickListWidth(SimpleFilterL);
        }
        ArrangeCommonToolPanel();
        // Any old line goes first. The name then occurs only once, and the count tested next is
        // that of the other columns.
        RemoveName(*Current_Diff_DisplayLabel, fieldName);
        RemoveName(*Current_Diff_DisplayWidth, fieldName);
        // The layout lists follow the column order, so the lines go in at the column's own place,
        // or at the end when the label list is too short. InsertLine clamps the index, which
        // covers a width list shorter than the label list.
        if (at < Current_Diff_DisplayLabel->Count()) {
            InsertLine(*Current_Diff_DisplayLabel, at, fieldName, label);
            InsertLine(*Current_Diff_DisplayWidth, at, fieldName, width);
        } else {
            Current_Diff_DisplayLabel->Add(fieldName, label);
            Current_Diff_DisplayWidth->Add(fieldName, width);
        }
        // Only an entry that already exists is switched on; a column without one is not added to
        // this list.
        if (Current_SVL_Diff_Visible->IndexOfName(fieldName) >= 0)
            Current_SVL_Diff_Visible->SetValue(fieldName, QStringLiteral("1"));
        SetLayoutChanged(true);
        ++n;
    }
}

// ---- grouping, aggregate function, print totals --------------------------------------------------------

void TGridFrame::FGroupByPupClick(QObject *Sender)
{
    QString key;
    GetTitleColumnAtMouse(key);
    if (key.isEmpty())
        return;
    auto *item = qobject_cast<QAction *>(Sender);
    if (!item)
        return;
    // The click has inverted the item's mark, which the menu set from the list when it opened.
    if (item->isChecked()) {
        // A newly grouped column starts at level 1, and the levels of the others are kept.
        Current_Diff_FGroupBy->SetValue(key, QStringLiteral("1"));
        // The grouping follows the column order of the layout, and holds only listed columns.
        TNameValueList rebuilt;
        for (int i = 0; i < Current_Diff_DisplayLabel->Count(); ++i) {
            const QString name = Current_Diff_DisplayLabel->Name(i);
            const QString level = Current_Diff_FGroupBy->Value(name);
            // Only levels 1 to 4 are carried over. With columns listed as B, A and grouping lines
            // A=1, B=2, the rebuilt list reads B=2, A=1: the order changes, the levels do not.
            if (level == QLatin1String("1") || level == QLatin1String("2") || level == QLatin1String("3") ||
                level == QLatin1String("4"))
                rebuilt.Add(name, level);
        }
        Current_Diff_FGroupBy->SetText(rebuilt.Text());
        // The grouping now orders the rows by this column, so its separate sort entry is dropped.
        RemoveName(*Current_Diff_SortFields, key);
    } else {
        RemoveName(*Current_Diff_FGroupBy, key);
    }
    // The first grouping turns display type 0 into 3, and removing the last one turns 3 or 5 back
    // into 0. Any other type is left alone, grouped or not.
    if (DisplayType == 0 && !Current_Diff_FGroupBy->IsEmpty())
        DisplayType = 3;
    else if ((DisplayType == 3 || DisplayType == 5) && Current_Diff_FGroupBy->IsEmpty())
        DisplayType = 0;
    SetLayoutChanged(true);
    RefreshColumnTitles();
}

// Serves every item of the aggregate menu; the item's tag is the function code stored for the
// column.
void TGridFrame::Ni1Click(QObject *Sender)
{
    QString key;
    GetTitleColumnAtMouse(key);
    auto *item = qobject_cast<QAction *>(Sender);
    if (key.isEmpty() || !item)
        return;
    // Clicking an already checked item outside the radio group would uncheck it, though the
    // function is being set again; the mark is put back so it agrees with the list.
    item->setChecked(true);
    // "Nič" keeps the line with "0".
    const int code = ItemTag(item);
    Current_Diff_AgregateFunction->SetValue(key, QString::number(code));
    // The code has to be stored before this test, which reads it back. The filter button acts only
    // when the quick filter stands on this very column and its function is not 0.
    const QString quickFilterField = SimpleFilterL->currentIndex() >= 0 ? SimpleFilterL->currentData().toString() : QString();
    if (!quickFilterField.isEmpty() && StrToIntDef(Current_Diff_AgregateFunction->Value(quickFilterField), 0) != 0 &&
        quickFilterField.compare(key, Qt::CaseInsensitive) == 0)
        SimpleFilterKindBtnClick(nullptr); // an aggregated column takes no quick-filter text
    SetLayoutChanged(true);
}

// Shared by all the print-total items, which differ only in the tag stored as the code. Unchecking
// removes the line, so a column without a print total has no entry.
void TGridFrame::TogglePrintTotal(QObject *Sender)
{
    QString key;
    GetTitleColumnAtMouse(key);
    auto *item = qobject_cast<QAction *>(Sender);
    if (key.isEmpty() || !item)
        return;
    // The click has inverted the item's own mark. One line per field: a new code replaces any other.
    if (item->isChecked())
        Current_Diff_FSum->SetValue(key, QString::number(ItemTag(item)));
    else
        RemoveName(*Current_Diff_FSum, key);
    SetLayoutChanged(true);
}

void TGridFrame::FSumPupClick(QObject *Sender) { TogglePrintTotal(Sender); }
void TGridFrame::FSumGroupByOnlyPupClick(QObject *Sender) { TogglePrintTotal(Sender); }
void TGridFrame::FSumLeafPupClick(QObject *Sender) { TogglePrintTotal(Sender); }
void TGridFrame::FSumLastPupClick(QObject *Sender) { TogglePrintTotal(Sender); }
void TGridFrame::FSumFirstPupClick(QObject *Sender) { TogglePrintTotal(Sender); }
void TGridFrame::FSumNewLinePupClick(QObject *Sender) { TogglePrintTotal(Sender); }
void TGridFrame::FSumBarcodePupClick(QObject *Sender) { TogglePrintTotal(Sender); }

// ---- width ---------------------------------------------------------------------------------------------------

void TGridFrame::GridColumnResized(int Column)
{
    if (Column < 0 || Column >= Grid->DataColumnCount())
        return;
    // Differently cased spellings of the tree caption column are brought to one, so its width is
    // kept under a single name.
    QString name = StripQualifier(Grid->Model()->Column(Column).FieldName);
    if (name.compare(QLatin1String("trv__Caption"), Qt::CaseInsensitive) == 0)
        name = QStringLiteral("trv__Caption");
    const int charWidth = std::max(1, QFontMetrics(Grid->font()).horizontalAdvance(QLatin1Char('0')));
    const int width = Grid->ColumnWidth(Column);
    // Rounds up to whole characters, so the stored width is not narrower than the column: with a
    // 7-pixel digit 70 pixels give 10 and 71 give 11. The lower limit of 1 on the digit width
    // keeps the division valid.
    Current_Diff_DisplayWidth->SetValue(name, QString::number((width + charWidth - 1) / charWidth));
    SetLayoutChanged(true);
}

// ---- translation ---------------------------------------------------------------------------------------------

void TGridFrame::TranslateGridColumPupClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    QString key;
    const int column = GetTitleColumnAtMouse(key);
    if (column < 0)
        return;
    const QString value = Current_Diff_DisplayLabel->Value(key);
    QString translated;
    try {
        // Layout id -1 means the view's own set-up is in force, so the translation belongs to the
        // column's specification row. Otherwise it goes into the label list of the current layout,
        // under the column's key.
        if (Current_ksLayoutId == -1) {
            TClientDataSet *specs = ViewSpecs();
            if (!kLocate(specs, QStringLiteral("ksViewId;FieldName"), {Variant(Current_ksViewId), Variant(key)})) {
                ShowInfoBox(QStringLiteral("FieldName ") + key + QStringLiteral(" not found in local data."));
                return;
            }
            translated = ksDM->DoTranslate(value, 3, QStringLiteral("DisplayLabel"),
                                           specs->FieldByName(QStringLiteral("ksViewSpecId"))->AsInteger(), specs,
                                           QString(), 1);
        } else {
            translated = ksDM->DoTranslate(value, 41, QStringLiteral("Diff_DisplayLabel"), Current_ksLayoutId,
                                           ksDM->ksLayoutCDS.get(), key, 1);
        }
    } catch (const EAbort &) {
        return; // refused or cancelled: the data module has said why
    }
    // The list and the title follow only after the translation has succeeded. The layout is not
    // marked as changed, as the text has been stored already.
    Current_Diff_DisplayLabel->SetValue(key, translated);
    ReplaceColumnTitle(column, translated);
}

void TGridFrame::LayoutBtnMenuPopup()
{
    // Evaluated each time the menu opens, so a change of TranslationPossible shows at the next
    // opening.
    MenuItem(QStringLiteral("TranslateLayoutBtnPup"))->setVisible(ksDM && ksDM->TranslationPossible);
}

void TGridFrame::TranslateLayoutBtnPupClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    QString translated;
    try {
        // The button's text is the caption of the view or of the stored layout, and the same id
        // test as for columns decides which of the two is translated.
        if (Current_ksLayoutId == -1)
            translated = ksDM->DoTranslate(LayoutBtn->text(), 2, QStringLiteral("Caption"), Current_ksViewId,
                                           ksDM->ksViewCDS.get(), QString(), 1);
        else
            translated = ksDM->DoTranslate(LayoutBtn->text(), 41, QStringLiteral("Caption"), Current_ksLayoutId,
                                           ksDM->ksLayoutCDS.get(), QString(), 1);
    } catch (const EAbort &) {
        return;
    }
    LayoutBtn->setText(translated);
    // The button's width follows its new text, so the panel is laid out again.
    ArrangeCommonToolPanel();
}

// ---- "Odpri" ---------------------------------------------------------------------------------------------------

void TGridFrame::FillOpenEditMenu()
{
    // The view's key field is read from ksViewCDS on the next line, so the dataset must stand on
    // this view first.
    ksDM->LocateView(Current_ksViewId, true);
    const QString viewKey = ksDM->ksViewCDS->FieldByName(QStringLiteral("PrimaryIndexFields"))->AsString();
    auto *menu = findChild<QMenu *>(QStringLiteral("OpenEditPup"));
    // Clearing deletes the old entries together with their connections; the submenu is built anew
    // for the current record.
    menu->clear();
    TClientDataSet *specs = ViewSpecs();
    const bool editShown = (Navigator->VisibleButtons() & NavButton(nbEdit)) != 0;
    // A closed dataset skips the loop, which leaves the submenu empty and therefore disabled at
    // the end.
    for (int i = 0; ClientDataSet->Active() && i < ClientDataSet->FieldCount(); ++i) {
        TField *field = ClientDataSet->Fields(i);
        const QString name = StripQualifier(field->FieldName());
        // Only fields that TableNameOfKeyField ties to a table can lead to another record; the
        // rest get no entry.
        if (TableNameOfKeyField(name, false).isEmpty())
            continue;
        if (!kLocate(specs, QStringLiteral("ksViewId;FieldName"), {Variant(Current_ksViewId), Variant(name)}))
            continue;
        const QString specField = SpecText("FieldName");
        const int sfk = StrToIntDef(SpecText("ksSfkId"), -1);
        if (!kLocate(ksDM->ksSfkCDS.get(), QStringLiteral("ksSfkId"), {Variant(sfk)}))
            continue;
        const TField *table = ksDM->ksSfkCDS->FindField(QStringLiteral("TableName"));
        // A field whose sfk names no table is still offered when it is the view's own key, since
        // that opens the current record itself.
        if ((!table || table->AsString().isEmpty()) && viewKey != specField)
            continue;
        // The entry for the record itself follows the navigator: without a visible Edit button it
        // is left out.
        if (name == viewKey && !editShown)
            continue;
        QAction *entry = menu->addAction(SpecText("Caption"));
        // The entry keeps just the id of the specification row, and OpenEditMenuItemClick reads
        // the field's value again when it is clicked.
        entry->setProperty("Tag", StrToIntDef(SpecText("ksViewSpecId"), -1));
        bool whole = false;
        const int id = field->IsNull() ? -1 : field->AsString().toInt(&whole);
        // A null, a text that is not a whole number and -1 all leave the entry visible but
        // disabled.
        entry->setEnabled(whole && id != -1);
        connect(entry, &QAction::triggered, this, [this, entry] { RunGuarded(entry, [&] { OpenEditMenuItemClick(entry); }); });
    }
    menu->menuAction()->setEnabled(!menu->isEmpty());
}

void TGridFrame::OpenEditMenuItemClick(QObject *Sender)
{
    const bool viewMode = ShowInViewMode || !Current_NavBtns.contains(QLatin1String("Edit"));
    TClientDataSet *specs = ViewSpecs();
    const int specId = Sender ? Sender->property("Tag").toInt() : -1;
    // ViewSpecs has been moved since the menu was filled, so the row is located again by the id
    // stored in the entry.
    if (!kLocate(specs, QStringLiteral("ksViewSpecId"), {Variant(specId)})) {
        ShowInfoBox(::DoLocalize(700, QStringLiteral("Polja ni moč najti.")));
        return;
    }
    const QString fieldName = SpecText("FieldName");
    const TField *field = ClientDataSet->Active() ? ClientDataSet->FindField(fieldName) : nullptr;
    bool whole = false;
    int id = field && !field->IsNull() ? field->AsString().toInt(&whole) : -1;
    // A failed conversion returns 0, which could pass for a real id. It is turned into -1, the one
    // mark for "no value" tested next.
    if (!whole)
        id = -1;
    if (id == -1) {
        ShowInfoBox(::DoLocalize(701, QStringLiteral("Polje nima vpisane vrednosti.")));
        return;
    }
    // The view's own key opens the current record in this view, without the detour through the
    // sfk.
    if (fieldName.compare(PrimaryIndexFields, Qt::CaseInsensitive) == 0) {
        ksDM->OpenEdit(this, nullptr, Current_ksViewId, id, false, QString(), QString(), QString(), false, viewMode, -1,
                       false, -1, -1, -1, -1, false, -1, QString());
        return;
    }
    // LocateSfk has to succeed before ksViewId is read, as the value comes from the row ksSfkCDS
    // then stands on.
    if (!ksDM->LocateSfk(StrToIntDef(SpecText("ksSfkId"), -1))) {
        ShowInfoBox(::DoLocalize(702, QStringLiteral("Pripadajoči Sfk ne obstaja.")));
        return;
    }
    // The sfk counts as a lookup only when its ksViewId is a whole number; an empty one ends with
    // the message.
    bool number = false;
    const int lookupView = ksDM->ksSfkCDS->FieldByName(QStringLiteral("ksViewId"))->AsString().toInt(&number);
    if (!number) {
        ShowInfoBox(::DoLocalize(703, QStringLiteral("Pripadajoči sfk ni vrste lookup.")));
        return;
    }
    // The record opens in the lookup's view, with this view's id passed along where the call for
    // the own record passes -1.
    ksDM->OpenEdit(this, nullptr, lookupView, id, false, QString(), QString(), QString(), false, viewMode, -1, false,
                   -1, -1, -1, -1, false, Current_ksViewId, QString());
}
