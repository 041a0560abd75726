// Sorting and grouping on the client: title clicks, the sort and grouping lists, the local index built
// from them, the column titles' markers, the group menu and the display mode.
#include "Client/grid/GridPainting.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kDataSetHelpers.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kSmallHelpers.h"
#include "Client/helpers/kTextHelpers.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/Aggregates.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

namespace {

// Accepts exactly one character from 1 to 4. ApplySortIndex passes the first character of an
// entry's value, so an empty value or one that starts with 5 keeps its entry out of the index.
bool IsGroupEntryValue(const QString &v)
{
    return v == QLatin1String("1") || v == QLatin1String("2") || v == QLatin1String("3") || v == QLatin1String("4");
}

// Rebuilds the list without the name, ignoring case, so repeated entries of that name go together.
// The remaining entries keep their order, and order matters here: it decides which field sorts
// first. The list object itself stays, only its text is replaced.
void RemoveEntry(TNameValueList &list, const QString &name)
{
    TNameValueList kept;
    for (int i = 0; i < list.Count(); ++i)
        if (list.Name(i).compare(name, Qt::CaseInsensitive) != 0)
            kept.Add(list.Name(i), list.ValueFromIndex(i));
    list.SetText(kept.Text());
}

// Turns a server grouping column back into the plain field name, for example City__G or City__O
// into City. The marks are removed wherever they stand in the name, not just at its end.
QString WithoutGroupSuffixes(QString name)
{
    name.remove(QStringLiteral("__O"));
    name.remove(QStringLiteral("__G"));
    return name;
}

// Notes the press on the title row that a title click must follow.
class TTitlePressWatcher : public QObject
{
public:
    // The frame is also the QObject parent, so the watcher is deleted with it and the plain
    // pointer needs no further care.
    explicit TTitlePressWatcher(TGridFrame *frame) : QObject(frame), frame(frame) {}
    // Returns false in every case: the header must still get the press, or its own click and
    // resize handling would stop.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *press = static_cast<QMouseEvent *>(event);
            auto *widget = static_cast<QWidget *>(watched);
            // Each press overwrites the flag, so a press of another button clears what an earlier
            // left press left behind. GridTitleClick uses the flag up.
            frame->JeBilMouseDown = press->button() == Qt::LeftButton;
            frame->GridShiftState = press->modifiers();
            // The press arrives in header coordinates and is stored in the grid's, the system in
            // which GridTitleClick computes the column's left edge.
            frame->Grid->MouseDownCoordiantes = widget->mapTo(frame->Grid, press->position().toPoint());
        }
        return false;
    }

private:
    TGridFrame *frame;
};

} // namespace

// Meant to run once for a frame: a second call would add another event filter and connect each
// menu item again, so that one choice would run its handler twice.
void TGridFrame::ConnectSorting()
{
    Grid->horizontalHeader()->viewport()->installEventFilter(new TTitlePressWatcher(this));
    Grid->OnTitleClick = [this](int dataCol) { GridTitleClick(dataCol); };
    // Pairs menu item names with their handlers. The six display items share one handler, which
    // tells them apart by the Tag of the item it is given.
    const struct
    {
        const char *Name;
        void (TGridFrame::*Handler)(QObject *);
    } items[] = {
        {"GroupByPopupMenuExpand", &TGridFrame::GroupByPopupMenuExpandClick},
        {"GroupByPopupMenuCollaps", &TGridFrame::GroupByPopupMenuCollapsClick},
        {"GroupByPopupMenuSort", &TGridFrame::GroupByPopupMenuSortClick},
        {"GroupByPopupMenuRemove", &TGridFrame::GroupByPopupMenuRemoveClick},
        {"NavadniPup", &TGridFrame::PrikazNavadniPupClick},
        {"DrevesniPup", &TGridFrame::PrikazNavadniPupClick},
        {"LinearnoDrevoPup", &TGridFrame::PrikazNavadniPupClick},
        {"GrupiranjeDrevesaPup", &TGridFrame::PrikazNavadniPupClick},
        {"GrupiranjeRaztegnjenoPup", &TGridFrame::PrikazNavadniPupClick},
        {"GrupiranjeStisnjenoPup", &TGridFrame::PrikazNavadniPupClick},
    };
    // Names without a menu item are skipped. The handler is copied into the lambda because this
    // table is gone once the function returns, while the connection lives on.
    for (const auto &i : items)
        if (QAction *item = MenuItem(QString::fromLatin1(i.Name)))
            connect(item, &QAction::triggered, this,
                    [this, item, handler = i.Handler] { RunGuarded(item, [&] { (this->*handler)(item); }); });
}

// Decides what a title click means: in the compressed display it opens the group menu for the
// level under the pointer, on the grouping tree's column it opens the same menu without Remove,
// and elsewhere it sorts by the column.
void TGridFrame::GridTitleClick(int DataCol)
{
    if (!JeBilMouseDown)
        return;
    // One press pays for one click: the flag is cleared before the other checks, so a click that
    // is refused below cannot be completed later without a new press.
    JeBilMouseDown = false;
    if (ArrangingFrame)
        return;
    // The click that arrives while columns are being moved only ends that state. Without this,
    // moving a column would also sort by it.
    if (MovingColumns) {
        MovingColumns = false;
        return;
    }
    // An index outside the data columns gives no field, and the click ends at the next check.
    const TField *field = DataCol >= 0 && DataCol < Grid->DataColumnCount() ? Grid->ColumnField(DataCol) : nullptr;
    if (!field || !ClientDataSet->Active())
        return;
    const QString name = field->FieldName();
    QAction *caption = MenuItem(QStringLiteral("GroupByPopupMenuCaption"));
    QAction *remove = MenuItem(QStringLiteral("GroupByPopupMenuRemove"));
    QAction *sort = MenuItem(QStringLiteral("GroupByPopupMenuSort"));
    // The menu is shared by both displays, so the caption, the Remove item's visibility and the
    // sort text must all be set before this runs.
    auto openMenu = [this] {
        if (PopupGroupMenu)
            PopupGroupMenu(GroupByPopupMenu);
        else
            GroupByPopupMenu->popup(QCursor::pos());
        SetLayoutChanged(true);
    };
    if (DisplayType == 5 && name.compare(CompressedTitleEntry(*this), Qt::CaseInsensitive) == 0) {
        // The title shows every level: the press position picks one, measured from the left edge of
        // this column (the labels start there whatever the columns before it).
        const int columnLeft = Grid->viewport()->x() + Grid->horizontalHeader()->sectionViewportPosition(DataCol);
        const int x = Grid->MouseDownCoordiantes.x() - columnLeft;
        const QFontMetrics fm(Grid->horizontalHeader()->font());
        const QStringList entries = LevelledGroupEntries(*this);
        QString joined;
        int previous = 0;
        // Measures the joined labels from the start each time and takes the first range that holds
        // x. With widths 40, 90 and 130, x = 60 fails the first range and falls into 40 to 90,
        // which picks the second label; x = 200 lies past the end and picks the last one.
        for (int i = 0; i < entries.size(); ++i) {
            const QString label = Current_Diff_DisplayLabel->Value(entries[i]).isEmpty()
                                      ? entries[i]
                                      : Current_Diff_DisplayLabel->Value(entries[i]);
            joined = i == 0 ? label : joined + QStringLiteral(" | ") + label;
            const int width = fm.horizontalAdvance(joined + QLatin1Char(' '));
            if ((x <= width && x >= previous) || (x >= previous && i == entries.size() - 1)) {
                caption->setText(label);
                // The Tag is the entry's index in Current_Diff_FGroupBy, not its position among
                // the labels. The menu handlers look the entry up by it, so it holds only while
                // that list keeps its order.
                caption->setProperty("Tag", Current_Diff_FGroupBy->IndexOfName(entries[i]));
                remove->setVisible(true);
                // The text names the direction the click will lead to: SortByColumn turns 1 into
                // 2, so an entry at 1 offers the descending sort.
                sort->setText(Current_Diff_FGroupBy->Value(entries[i]) == QLatin1String("1")
                                  ? DoLocalize(918, QStringLiteral("Sortiraj padajoče"))
                                  : DoLocalize(917, QStringLiteral("Sortiraj naraščajoče")));
                openMenu();
                return;
            }
            previous = width;
        }
        // A press left of the first label, or a title without entries, does nothing; it must not
        // fall through to sorting by the combined column.
        return;
    }
    if (DisplayType == 4 && name.compare(FieldFor_SQL_GRUPIRANJE_DREVO, Qt::CaseInsensitive) == 0) {
        caption->setText(field->DisplayLabel());
        // The tree's column cannot be removed from here. The compressed branch shows the item
        // again, as both use the same menu.
        remove->setVisible(false);
        // The sort list has its own codes: 0 is ascending and 1 descending, while in the group
        // list 1 is ascending and 2 descending.
        sort->setText(Current_Diff_SortFields->Value(name) == QLatin1String("0")
                          ? DoLocalize(918, QStringLiteral("Sortiraj padajoče"))
                          : DoLocalize(917, QStringLiteral("Sortiraj naraščajoče")));
        openMenu();
        return;
    }
    SortByColumn(name);
    SetLayoutChanged(true);
}

// Changes one of the two lists first and then applies it: by a server refresh in the grouping
// tree, by a local index elsewhere. A failed local index puts both lists back, so they go on
// describing the order the grid really has.
void TGridFrame::SortByColumn(const QString &ColumnName)
{
    LastSearchedValue.clear();
    LastSearchedField.clear();
    const QString savedSort = Current_Diff_SortFields->Text();
    const QString savedGroups = Current_Diff_FGroupBy->Text();
    // The modifiers come from the last press on the title row. The menu's sort command also ends
    // up here and so uses the keys held when the menu was opened.
    const bool ctrl = GridShiftState & Qt::ControlModifier;
    const int gi = Current_Diff_FGroupBy->IndexOfName(ColumnName);
    // A grouped column changes direction within its group entry and does not enter the sort list.
    // Entries that contain 5= are no such direction codes and are handled as ordinary sort
    // columns.
    if (gi >= 0 && !Current_Diff_FGroupBy->ValueFromIndex(gi).contains(QLatin1String("5="))) {
        const QString name = Current_Diff_FGroupBy->Name(gi);
        Current_Diff_FGroupBy->SetValue(name, Current_Diff_FGroupBy->ValueFromIndex(gi) == QLatin1String("1")
                                                  ? QStringLiteral("2")
                                                  : QStringLiteral("1"));
    } else {
        // With A=0 in the list, a plain click on B leaves just B=0, while a Ctrl click gives A=0,
        // B=0. A plain click on a listed column flips its direction and keeps the others; a Ctrl
        // click on it takes it out.
        const int si = Current_Diff_SortFields->IndexOfName(ColumnName);
        if (si >= 0) {
            if (ctrl)
                RemoveEntry(*Current_Diff_SortFields, ColumnName);
            else
                Current_Diff_SortFields->SetValue(Current_Diff_SortFields->Name(si),
                                                  Current_Diff_SortFields->ValueFromIndex(si) == QLatin1String("1")
                                                      ? QStringLiteral("0")
                                                      : QStringLiteral("1"));
        } else {
            if (!ctrl)
                Current_Diff_SortFields->Clear();
            Current_Diff_SortFields->Add(ColumnName, QStringLiteral("0"));
        }
    }
    if (DisplayType == 4) {
        // The grouping tree is sorted by the server.
        DoRefreshDataSet(false, true, -1, true, false, false, 0, false, nullptr, -1);
        return;
    }
    try {
        // The position is kept, so the user stays on the same record while the rows change places
        // around it.
        ApplySortIndex(true, true);
    } catch (const EAbort &) {
        // A silent abort passes on without the message box. This handler has to stand before the
        // general one to do so.
        throw;
    } catch (const Exception &e) {
        // The lists are restored before the message is shown. Abort then leaves by an exception,
        // so the titles are not redrawn and GridTitleClick does not reach the call that marks the
        // layout as changed.
        Current_Diff_SortFields->SetText(savedSort);
        Current_Diff_FGroupBy->SetText(savedGroups);
        const bool admin = ksDM && ksDM->UserIsAdmin == QLatin1String("1");
        ShowInfoBox(admin ? DoLocalize(239, QStringLiteral("Sortiranje po tem polju ni možno (%s1%)."), {e.Message()})
                          : DoLocalize(240, QStringLiteral("Sortiranje po tem polju ni možno.")));
        Abort();
    }
    if (Current_Diff_SortFields->Count() > 0) {
        // The column to preselect in the filter and find boxes. It is the clicked one by default,
        // the last sort entry in display 1, and that entry without its grouping marks in displays
        // 3 and 5.
        QString column = ColumnName;
        const QString last = Current_Diff_SortFields->Name(Current_Diff_SortFields->Count() - 1);
        if (DisplayType == 1)
            column = last;
        else if (DisplayType == 3 || DisplayType == 5)
            column = WithoutGroupSuffixes(last);
        TClientDataSet *ds = ClientDataSet.get();
        // The filter column follows the sort only while no filter text is typed or there are no
        // rows to show. Otherwise the typed text would suddenly apply to another column. The find
        // column below follows in any case.
        if (SimpleFilter->currentText().isEmpty() || !ds->Active() || ds->IsEmpty()) {
            // MatchFixedString compares without regard to case, and a column missing from the box
            // gives -1, which leaves the selection alone.
            const int at = SimpleFilterL->findData(column, Qt::UserRole, Qt::MatchFixedString);
            if (at >= 0) {
                SimpleFilterL->setCurrentIndex(at);
                SimpleFilterKindBtnClick(nullptr);
            }
        }
        const int at = SimpleFindL->findData(column, Qt::UserRole, Qt::MatchFixedString);
        if (at >= 0)
            SimpleFindL->setCurrentIndex(at);
    }
    RefreshColumnTitles();
    ArrangeCommonToolPanel();
    // The grouped aggregates follow the new index.
    TClientDataSet *ds = ClientDataSet.get();
    if (!ds->Active())
        return;
    TAggregates *aggregates = ds->Aggregates();
    for (int i = 0; i < aggregates->Count(); ++i) {
        TAggregate *a = aggregates->Items(i);
        // Switched off before its index changes and switched on again afterwards, so that it is
        // computed anew. A GROUPING_ aggregate needs an index to group by and stays off when the
        // data set names none.
        a->Active = false;
        if (a->AggregateName.startsWith(QLatin1String("GROUPING_"))) {
            a->IndexName = ds->IndexName();
            a->Active = !a->IndexName.isEmpty();
        } else {
            a->Active = true;
        }
    }
}

// Builds one ordered field list from the server's order column, the group entries and the sort
// entries, and makes the local index from it. It throws when the index cannot be made;
// SortByColumn relies on that to restore its lists.
void TGridFrame::ApplySortIndex(bool RefreshFilters, bool KeepPosition)
{
    TClientDataSet *ds = ClientDataSet.get();
    // Cleared before the check for closed data, so a closed table leaves no sort text from the
    // previous order.
    FirstIndexField.clear();
    if (!ds->Active())
        return;
    const bool grouped = DisplayType == 3 || DisplayType == 5;
    // The order of fields is the order of precedence. The second list repeats those of its names
    // that run downwards.
    QStringList fields, descending;
    // The grouping displays' order leads the index when the loaded data carry it; rows the server did
    // not group sort as a plain list.
    if (grouped && ds->FindField(QStringLiteral("Total_Ord")))
        fields << QStringLiteral("Total_Ord");
    else if (DisplayType == 4 && ds->FindField(QStringLiteral("grp__Ord")))
        fields << QStringLiteral("grp__Ord");
    bool firstDescending = false;
    int groups = 0;
    for (int i = 0; i < Current_Diff_FGroupBy->Count(); ++i) {
        const QString name = Current_Diff_FGroupBy->Name(i);
        const QString value = Current_Diff_FGroupBy->ValueFromIndex(i);
        if (name.isEmpty() || !IsGroupEntryValue(value.left(1)))
            continue;
        const bool desc = value.startsWith(QLatin1Char('2')) || value.startsWith(QLatin1Char('4'));
        // Only a field that leads the index is remembered. When Total_Ord or grp__Ord is already
        // in front, FirstIndexField stays empty and no sort text is built.
        if (fields.isEmpty()) {
            FirstIndexField = name;
            firstDescending = value.startsWith(QLatin1Char('2'));
        }
        // Both server columns must exist to be used. City=2 then gives City__G;City__O with only
        // City__G descending; without them the index takes City itself.
        if (grouped && ds->FindField(name + QStringLiteral("__G")) && ds->FindField(name + QStringLiteral("__O"))) {
            fields << name + QStringLiteral("__G") << name + QStringLiteral("__O");
            if (desc)
                descending << name + QStringLiteral("__G");
        } else {
            fields << name;
            if (desc)
                descending << name;
        }
        ++groups;
    }
    // The grouping tree comes sorted by the server, and the linear tree keeps each node's children under it
    // in the order the server gave them: a local order by the sort fields would tear them apart.
    if (DisplayType != 4 && DisplayType != 2) {
        for (int i = 0; i < Current_Diff_SortFields->Count(); ++i) {
            const QString name = Current_Diff_SortFields->Name(i);
            // A sort field the data lack is passed over, and a field already taken from the groups
            // is not added twice. A missing group field is treated more strictly: it raises an
            // error further down.
            if (!ds->FindField(name) || fields.contains(name, Qt::CaseInsensitive))
                continue;
            const bool desc = Current_Diff_SortFields->ValueFromIndex(i) == QLatin1String("1");
            if (fields.isEmpty()) {
                FirstIndexField = name;
                firstDescending = desc;
            }
            fields << name;
            if (desc)
                descending << name;
        }
    }
    // Counts index fields, not groups, in display 3: two groups give 5, the leading order column
    // plus a pair of columns for each. In the other displays two groups give 2.
    const int groupingLevel = DisplayType == 3 ? 2 * groups + 1 : groups;

    // The selected rows survive the change by their keys.
    const bool keyed = !PrimaryIndexFields.isEmpty() && ds->FindField(PrimaryIndexFields);
    // The keys must be read before the selection is cleared on the next line. Without a usable key
    // field the selection is simply lost with the old order.
    const QString keys = keyed ? GetSelectedRows(0) : QString();
    Grid->SelectedRows().Clear();
    try {
        if (fields.isEmpty()) {
            // With nothing to sort by, the index is dropped. The bookmark is taken first, as the
            // change of order may move the current record.
            const TBookmark current = ds->GetBookmark();
            ds->SetIndexFieldNames(QString());
            if (!KeepPosition)
                ds->First();
            else if (ds->BookmarkValid(current))
                ds->GotoBookmark(current);
        } else {
            // Checked before the index is requested, so the error names the missing field and the
            // present order is still untouched.
            for (const QString &f : fields)
                if (!ds->FindField(f))
                    throw Exception(QStringLiteral("Field '%1' not found").arg(f));
            const QString index = EnsureDataSetIndexEx(ds, QString(), fields.join(QLatin1Char(';')),
                                                       descending.join(QLatin1Char(';')), true, groupingLevel, KeepPosition);
            // An empty index name counts as a failure, so that the caller hears of it as it does
            // of an exception.
            if (index.isEmpty())
                throw Exception(QStringLiteral("No local index on %1").arg(fields.join(QLatin1Char(';'))));
        }
    } catch (...) {
        // The grid keeps its order and its selection.
        if (keyed)
            SetSelectedRows(keys, PrimaryIndexFields);
        throw;
    }
    if (keyed && !keys.isEmpty())
        SetSelectedRows(keys, PrimaryIndexFields);

    // Turns the internal name into the text shown: the display label if there is one, then > for
    // ascending or < for descending, such as "City >". It has to be finished before the filter
    // panel is refreshed.
    if (grouped)
        FirstIndexField = WithoutGroupSuffixes(FirstIndexField);
    if (!FirstIndexField.isEmpty()) {
        const QString label = Current_Diff_DisplayLabel->Value(FirstIndexField);
        FirstIndexField = (label.isEmpty() ? FirstIndexField : label) +
                          (firstDescending ? QStringLiteral(" <") : QStringLiteral(" >"));
    }
    if (RefreshFilters)
        RefreshFilterPanel();
}

void TGridFrame::RefreshColumnTitles()
{
    // Captions with their markers; bold titles of "999." fields are drawn by the title painter.
    bool changed = false;
    // Collected for all columns before any is written. Each pass adds one caption, also for a
    // column without a field, so that the positions match when the captions are copied back.
    std::vector<QString> captions;
    // A closed table leaves the captions as they are (the grid's columns name no live field then).
    const int columnCount = ClientDataSet->Active() ? Grid->DataColumnCount() : 0;
    for (int c = 0; c < columnCount; ++c) {
        const TField *field = ClientDataSet->FindField(Grid->Model()->Column(c).FieldName);
        const QString caption = ColumnTitle(c);
        QString next = caption;
        if (field) {
            const QString name = field->FieldName();
            const int si = Current_Diff_SortFields->IndexOfName(name);
            const int gi = Current_Diff_FGroupBy->IndexOfName(name);
            // A column in neither list loses the marker it may still carry from an earlier sort.
            if (si < 0 && gi < 0) {
                next = CaptionBeforeMarker(caption);
            } else if (si >= 0 && gi >= 0) {
                // A column in both lists keeps its caption, and the user is warned, unless its
                // group entry contains 5=, where being in both is accepted.
                if (!Current_Diff_FGroupBy->ValueFromIndex(gi).contains(QLatin1String("5=")))
                    ShowWarningBox(DoLocalize(653,
                                              QStringLiteral("Polje \"%s1%\" nastopa v group by in v aktivnem sortu.\r\n"
                                                             "Odstranite polje iz 'SortFieldActive', saj group by sortira že sam."),
                                              {name}));
            } else if (si >= 0) {
                next = SortMarkerCaption(caption, Current_Diff_SortFields->ValueFromIndex(si) == QLatin1String("1"), si);
            } else if (DisplayType != 5) {
                const QString value = Current_Diff_FGroupBy->ValueFromIndex(gi);
                const bool desc = value == QLatin1String("2") || value == QLatin1String("4");
                // Entries with 3 or 4 do not count as levels in display 3. With A=1, B=3, C=1 the
                // index of C is 2, B lowers it, and C is marked with level 1.
                int level = gi;
                if (DisplayType == 3)
                    for (int k = 0; k < gi; ++k) {
                        const QString v = Current_Diff_FGroupBy->ValueFromIndex(k);
                        if (v == QLatin1String("3") || v == QLatin1String("4"))
                            --level;
                    }
                next = SortOrderCaption(caption, desc, level);
            }
        }
        captions.push_back(next);
        changed = changed || next != caption;
    }
    // The columns are made persistent only when a caption really differs, so a plain refresh does
    // not fix the column set.
    if (changed) {
        MakeColumnsPersistent();
        std::vector<TColumn> &columns = Grid->Columns();
        for (size_t c = 0; c < captions.size() && c < columns.size(); ++c)
            columns[c].Title = captions[c];
        Grid->ColumnsChanged();
    }
    Grid->horizontalHeader()->viewport()->update();

    // The first editable column.
    if (Grid->AllowGridEditing && GridCheckBoxField.isEmpty()) {
        const QStringList editable = GridEditFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (int c = 0; c < Grid->DataColumnCount(); ++c) {
            const TField *field = Grid->ColumnField(c);
            if (field && editable.contains(field->FieldName(), Qt::CaseInsensitive)) {
                // Keeps the current row and changes only the column. Without a current cell the
                // row is -1 and becomes 0; an empty grid gets no current cell at all.
                const int row = std::max(Grid->currentIndex().row(), 0);
                if (Grid->model()->rowCount() > 0)
                    Grid->setCurrentIndex(Grid->model()->index(row, c));
                break;
            }
        }
    }

    // The move buttons: a sorted list of a view whose last sort field is the view's sort field.
    bool moving = false;
    if (Current_Diff_SortFields->Count() > 0 && ksDM) {
        ksDM->LocateView(Current_ksViewId, true);
        const TField *tableType = ksDM->ksViewCDS->FindField(QStringLiteral("TableType"));
        bool ok = false;
        // A missing, empty or non-numeric TableType counts as 0, and 0 is among the types that
        // allow moving.
        int type = tableType ? tableType->AsString().toInt(&ok) : 0;
        if (!ok)
            type = 0;
        const bool typeAllows = type == 0 || type == 2 || type == 3 || type == 4 || (type == 6 && IsOnEdit);
        if (typeAllows && ksDM->ksViewSpecCDS && ksDM->ksViewSpecCDS->Active()) {
            // Only the last sort field counts: with A and B in the list, B decides whether the
            // rows can be moved.
            const QString last = Current_Diff_SortFields->Name(Current_Diff_SortFields->Count() - 1);
            TClientDataSet *specs = ksDM->ksViewSpecCDS.get();
            if (kLocate(specs, QStringLiteral("ksViewId;FieldName"), {Variant(Current_ksViewId), Variant(last)})) {
                const TField *isSort = specs->FindField(QStringLiteral("IsSortField"));
                moving = isSort && isSort->AsString() == QLatin1String("1");
            }
        }
    }
    for (QToolButton *b : {MoveUpBtn, MoveDownBtn, MoveUpDownBtn})
        b->setVisible(moving);
    GridBottomPanelResize();
    ArrangeCommonToolPanel();
}

namespace {

// The entry the group menu works on: by the caption's Tag in the compressed display, the grouping
// tree's column in the tree; empty elsewhere.
QString GroupMenuEntry(const TGridFrame &frame)
{
    if (frame.DisplayType == 5) {
        // The list may have changed since the menu was opened, so the stored index is checked
        // against its present length.
        const int at = TGridFrame::ItemTag(frame.MenuItem(QStringLiteral("GroupByPopupMenuCaption")));
        return at >= 0 && at < frame.Current_Diff_FGroupBy->Count() ? frame.Current_Diff_FGroupBy->Name(at) : QString();
    }
    if (frame.DisplayType == 4)
        return frame.FieldFor_SQL_GRUPIRANJE_DREVO;
    return QString();
}

} // namespace

// Outside displays 4 and 5 the entry is empty and the command does nothing. The collapse and sort
// commands follow the same rule.
void TGridFrame::GroupByPopupMenuExpandClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    const QString entry = GroupMenuEntry(*this);
    if (!entry.isEmpty())
        FullExpandCDS(entry);
}

void TGridFrame::GroupByPopupMenuCollapsClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    const QString entry = GroupMenuEntry(*this);
    if (!entry.isEmpty())
        FullCollapsCDS(entry);
}

// Takes the same path as a title click: in the compressed display it flips the group entry's
// direction, in the tree it changes the sort list and asks the server again.
void TGridFrame::GroupByPopupMenuSortClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    const QString entry = GroupMenuEntry(*this);
    if (!entry.isEmpty())
        SortByColumn(entry);
}

void TGridFrame::GroupByPopupMenuRemoveClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    // Reads the Tag directly instead of asking GroupMenuEntry, since the tree's column has no
    // entry to remove and its menu hides this item.
    const int at = ItemTag(MenuItem(QStringLiteral("GroupByPopupMenuCaption")));
    if (at < 0 || at >= Current_Diff_FGroupBy->Count())
        return;
    RemoveEntry(*Current_Diff_FGroupBy, StripQualifier(Current_Diff_FGroupBy->Name(at)));
    RefreshColumnTitles();
}

void TGridFrame::PrikazNavadniPupClick(QObject *Sender)
{
    auto *item = qobject_cast<QAction *>(Sender);
    if (!item)
        return;
    // The item's Tag is the display code itself. It is stored before the refresh, which then loads
    // the data for the new display.
    DisplayType = ItemTag(item);
    DoRefreshDataSet(false, false, -1, false, true, false, 0, false, nullptr, -1);
}
