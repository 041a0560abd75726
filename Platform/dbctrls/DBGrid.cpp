/*
 * Shows a data set as a table and keeps the current cell and the current record on the same row. A
 * move in the grid goes through currentChanged to SetRecNo; a move of the data set comes back
 * through the model's CurrentRowChanged to FollowDataSet, and followingDataSet breaks the circle.
 * Marked rows are kept by bookmark in a TBookmarkList, which the model asks through IsSelected.
 * The delegate and the header let hooks add to the usual painting, and the delegate can leave the
 * usual painting out.
 */
#include "Platform/dbctrls/DBGrid.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/ui/ExitVeto.h"

#include <QEvent>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

const TBookmark &TBookmarkList::Items(int i) const
{
    // Removed entries are still in the list while it is stale, so the index is right only after
    // compaction. The caller keeps i within the live entries.
    if (stale)
        Compact();
    return items[size_t(i)].bookmark;
}

void TBookmarkList::Add(const TBookmark &b)
{
    if (b.isEmpty() || members.contains(b))
        return;
    // Entries removed since the last compaction stay below the live ones in number.
    if (stale && items.size() > 2 * size_t(members.size()) + 64)
        Compact();
    // The serial tells two additions of one bookmark apart. If a bookmark is added with serial 5,
    // removed and added again with serial 6, both entries stand in items, and Compact keeps only
    // the one whose serial matches members. The bookmark thus takes its later place in the order.
    const quint64 serial = nextSerial++;
    members.insert(b, serial);
    items.push_back({b, serial});
    ++version;
}

void TBookmarkList::Remove(const TBookmark &b)
{
    if (members.remove(b)) {
        // Only the lookup entry goes now. Searching items for each removal would make clearing
        // many marks slow, so that is left to one pass in Compact.
        stale = true;
        ++version;
    }
}

void TBookmarkList::Clear()
{
    // Clearing an empty list leaves the version as it is, so it does not look like a change of the
    // selection.
    if (items.empty() && members.isEmpty())
        return;
    items.clear();
    members.clear();
    stale = false;
    ++version;
}

void TBookmarkList::Reserve(int count)
{
    if (count <= 0)
        return;
    items.reserve(items.size() + size_t(count));
    members.reserve(members.size() + count);
}

void TBookmarkList::Compact() const
{
    std::erase_if(items, [this](const Entry &e) {
        const auto it = members.constFind(e.bookmark);
        // Drops entries whose bookmark is gone and entries left over from an earlier addition of a
        // bookmark that was added again.
        return it == members.constEnd() || it.value() != e.serial;
    });
    stale = false;
}

class TDBGrid::Delegate : public QStyledItemDelegate
{
public:
    explicit Delegate(TDBGrid *g) : QStyledItemDelegate(g), grid(g) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Without a hook the usual painting is all there is. With one, the usual painting comes
        // first if defaultDrawing is on and is left out if it is off.
        const bool hook = bool(grid->OnDrawColumnCell);
        if (grid->defaultDrawing || !hook) {
            QStyledItemDelegate::paint(painter, option, index);
            if (!hook)
                return;
        }
        const QModelIndex current = grid->currentIndex();
        TDrawState state;
        state.Row = index.row();
        // This is the current cell, or the whole current row with dgRowSelect; rows marked in the
        // multi-selection do not set it.
        state.Selected = current.isValid() && current.row() == index.row()
            && (grid->HasOption(dgRowSelect) || current.column() == index.column());
        state.Focused = state.Selected && grid->hasFocus();
        QRect rect = option.rect;
        // The pen set here and whatever the hook changes must not carry over to the next cell.
        painter->save();
        if (!grid->defaultDrawing) {
            // The grid's own lines, which the hook may paint over (a group reads as one block).
            const QColor line = QColor::fromRgba(
                QRgb(grid->style()->styleHint(QStyle::SH_Table_GridLineColor, &option, grid)));
            painter->setPen(line);
            if (grid->HasOption(dgColLines)) {
                painter->drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
                // The hook gets the cell without its line. In a cell from x 0 to 99 the line is
                // drawn at 99 and the hook's rectangle ends at 98.
                rect.setRight(rect.right() - 1);
            }
            if (grid->HasOption(dgRowLines)) {
                // Runs to the full cell's right edge, not the shortened one, so that the row line
                // has no gap under the column line.
                painter->drawLine(rect.left(), rect.bottom(), option.rect.right(), rect.bottom());
                rect.setBottom(rect.bottom() - 1);
            }
        }
        grid->dataModel->ReadRow(index.row(), [&] {
            grid->OnDrawColumnCell(*painter, rect, index.column(), grid->ColumnField(index.column()), state);
        });
        painter->restore();
    }
    TDBGrid *grid;
};

class TDBGrid::Header : public QHeaderView
{
public:
    // Titles stand at the left of their columns: one wider than its column keeps its beginning.
    Header(TDBGrid *g) : QHeaderView(Qt::Horizontal, g), grid(g)
    {
        setSectionsClickable(true);
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        if (grid->OnDrawTitle) {
            painter->save();
            grid->OnDrawTitle(*painter, rect, logicalIndex);
            painter->restore();
        }
    }
    // A title is measured once while its text, the font and the style stay: each reset of the model
    // asks for the size of every title again, and a grid of 300 columns would lay out 300 texts.
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        if (!model())
            return QHeaderView::sectionSizeFromContents(logicalIndex);
        QString key = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
        // The sort arrow needs room of its own, so a title with an arrow is stored apart from the
        // same title without one.
        if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex)
            key.prepend(sortIndicatorOrder() == Qt::AscendingOrder ? u'\x01' : u'\x02');
        const auto known = measured.constFind(key);
        if (known != measured.constEnd())
            return *known;
        const QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
        // Keeps the store from growing without end when titles keep changing; emptying it only
        // costs new measuring.
        if (measured.size() >= 4096)
            measured.clear();
        measured.insert(key, size);
        return size;
    }
    void changeEvent(QEvent *event) override
    {
        // Emptied before the base class handles the event, so that a layout it starts does not
        // find the old sizes.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            measured.clear();
        QHeaderView::changeEvent(event);
    }
    TDBGrid *grid;
    mutable QHash<QString, QSize> measured;
};

namespace {

// A handler's error in an event of the grid goes to the application's handler.
template <class F> void Guarded(F &&f)
{
    // Qt does not support exceptions that pass through its event handling, so they have to be
    // caught here.
    try {
        f();
    } catch (...) {
        ReportUiError(std::current_exception());
    }
}

} // namespace

TDBGrid::TDBGrid(QWidget *parent)
    : QTableView(parent)
    , dataModel(new TDataSetModel(this))
{
    setHorizontalHeader(new Header(this));
    setItemDelegate(new Delegate(this));
    setModel(dataModel);
    // Qt's own selection stays off; marked rows are held in selected, and the two model callbacks
    // set below report them.
    setSelectionMode(QAbstractItemView::NoSelection);
    // Scrolling by item makes the scroll bar values column and row positions, which SetLeftCol and
    // SetTopRow rely on.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    // Rows are as high as one line: a table of a million rows needs no per-row measuring.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setMinimumWidth(12);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(false);
    dataModel->IsSelected = [this](const QByteArray &b) { return selected.Contains(b); };
    dataModel->SelectionVersion = [this] { return selected.Version(); };
    connect(dataModel, &TDataSetModel::CurrentRowChanged, this, &TDBGrid::FollowDataSet);
    // Connected after setModel, so the view and its headers have dealt with the reset by the time
    // this runs. Column order and widths come first, because FollowDataSet scrolls to a cell and
    // needs the final layout.
    connect(dataModel, &QAbstractItemModel::modelReset, this, [this] {
        KeepMovesWhileTheColumnsStay();
        ApplyColumnWidths();
        FollowDataSet(dataModel->CurrentRow());
        TopLeftChanged();
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { TopLeftChanged(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { TopLeftChanged(); });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (OnTitleClick)
            Guarded([&] { OnTitleClick(section); });
    });
    SetOptions(options);
}

TDBGrid::~TDBGrid()
{
    // Cut off first, so that signals the model sends while it gives up its source do not reach a
    // grid being destroyed.
    disconnect(dataModel, nullptr, this, nullptr);
    dataModel->SetDataSource(nullptr);
}

void TDBGrid::RepaintRows()
{
    viewport()->update();
    verticalHeader()->viewport()->update();
}

TDataSource *TDBGrid::DataSource() const { return dataModel->DataSource(); }

void TDBGrid::SetDataSource(TDataSource *source)
{
    // The marks are bookmarks of the old data set and mean nothing in another one.
    selected.Clear();
    dataModel->SetDataSource(source);
}

TDataSet *TDBGrid::DataSet() const { return dataModel->DataSource() ? dataModel->DataSource()->DataSet() : nullptr; }

void TDBGrid::ColumnsChanged() { dataModel->SetColumns(columnList); }

void TDBGrid::KeepMovesWhileTheColumnsStay()
{
    // A column the user dragged stays where it was dropped while the model keeps its columns; once the
    // model's own order changes (the table's fields were put in the dragged order), the model's order is
    // the one shown: a drag kept as well would be applied twice.
    QStringList names;
    for (int c = 0; c < dataModel->DataColumnCount(); ++c)
        names << dataModel->Column(c).FieldName;
    QHeaderView *header = horizontalHeader();
    // With the fields A, B, C and C dragged to the front, the header shows C, A, B. If the model
    // then delivers C, A, B itself, the kept drag would turn that into B, C, A, so the header goes
    // back to the model's order.
    if (names != shownFields && header->sectionsMoved()) {
        // With the header's signals blocked, nobody takes these moves for a user's drag. The view
        // does not hear of them either, hence the update of the viewport below.
        const QSignalBlocker quiet(header);
        // Goes from left to right: once a section is in place, later moves touch only positions to
        // the right of it.
        for (int logical = 0; logical < header->count(); ++logical)
            if (const int visual = header->visualIndex(logical); visual != logical && visual >= 0)
                header->moveSection(visual, logical);
        viewport()->update();
    }
    shownFields = names;
}

void TDBGrid::ApplyColumnWidths()
{
    // The header repaints once afterwards: while it paints, each width would have it place every
    // section before it again, which grows with the square of a wide grid's columns.
    // Only the header's own switch is put back: one taken from a grid that paints nothing meanwhile would
    // keep the titles unpainted after the grid paints again.
    QHeaderView *header = horizontalHeader();
    const bool ownOff = header->testAttribute(Qt::WA_ForceUpdatesDisabled);
    header->setUpdatesEnabled(false);
    for (int c = 0; c < dataModel->DataColumnCount(); ++c)
        setColumnWidth(c, dataModel->Column(c).Width);
    header->setUpdatesEnabled(!ownOff);
}

void TDBGrid::SetOptions(TDBGridOptions value)
{
    options = value;
    horizontalHeader()->setVisible(HasOption(dgTitles));
    verticalHeader()->setVisible(HasOption(dgIndicator));
    // Qt has one switch for both directions of lines, so either option turns it on. Without
    // default drawing the delegate draws the lines itself, each by its own option.
    setShowGrid(defaultDrawing && (HasOption(dgColLines) || HasOption(dgRowLines)));
    horizontalHeader()->setSectionResizeMode(HasOption(dgColumnResize) ? QHeaderView::Interactive : QHeaderView::Fixed);
    setTabKeyNavigation(HasOption(dgTabs));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    dataModel->HighlightCurrentRow = HasOption(dgRowSelect);
    // Marks left over could no longer be changed by key or mouse once multi-selection is off.
    if (!HasOption(dgMultiSelect))
        selected.Clear();
    RepaintRows();
}

int TDBGrid::LeftCol() const
{
    // Gives -1 when no column is there, which counts as the first column.
    const int first = columnAt(0);
    return IndicatorOffset() + std::max(first, 0);
}

void TDBGrid::SetLeftCol(int value)
{
    // The reverse of LeftCol: with an indicator offset of 1, the value 4 means column 3. The inner
    // max keeps the upper bound at 0 when there are no columns, as clamp needs bounds in order.
    const int column = std::clamp(value - IndicatorOffset(), 0, std::max(dataModel->DataColumnCount() - 1, 0));
    // The scroll bar counts positions on the screen, which differ from the model's column numbers
    // once a column has been moved.
    horizontalScrollBar()->setValue(horizontalHeader()->visualIndex(column));
}

void TDBGrid::SetDefaultDrawing(bool value)
{
    defaultDrawing = value;
    setShowGrid(defaultDrawing && (HasOption(dgColLines) || HasOption(dgRowLines)));
    RepaintRows();
}

int TDBGrid::TitleRowHeight() const { return horizontalHeader()->height(); }

void TDBGrid::RaiseTitleRowHeight(int height)
{
    QHeaderView *header = horizontalHeader();
    // The height only grows; a smaller request leaves the titles as they are.
    if (height <= header->height())
        return;
    header->setFixedHeight(height);
}

int TDBGrid::TopRow() const { return std::max(rowAt(0), 0); }

void TDBGrid::SetTopRow(int value) { verticalScrollBar()->setValue(std::max(value, 0)); }

int TDBGrid::VisibleRowCount() const
{
    const int h = verticalHeader()->defaultSectionSize();
    // Counts whole rows only: a height of 205 with rows of 20 gives 10. The result is at least 1,
    // so a caller can page by it even in a tiny grid.
    return h > 0 ? std::max(viewport()->height() / h, 1) : 1;
}

bool TDBGrid::CurrentRowSelected() const
{
    TDataSet *ds = DataSet();
    return ds && ds->Active() && selected.Contains(ds->GetBookmark());
}

void TDBGrid::SetCurrentRowSelected(bool value)
{
    TDataSet *ds = DataSet();
    // An empty data set has no record to mark.
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    const TBookmark b = ds->GetBookmark();
    if (value)
        selected.Add(b);
    else
        selected.Remove(b);
    RepaintRows();
}

void TDBGrid::FollowDataSet(int row)
{
    // A row outside the model, such as -1 for none, leaves the current cell where it is.
    if (row < 0 || row >= dataModel->rowCount())
        return;
    // Makes currentChanged return early; otherwise showing the data set's move would send the data
    // set a move in return.
    followingDataSet = true;
    // Keeps the current column unless it lies before the leftmost visible one: with column 1
    // current and column 4 leftmost, 4 is taken, so scrollTo has no reason to scroll back.
    const int column = std::max(currentIndex().column(), std::max(columnAt(0), 0));
    // The column may be past the end after a reset with fewer columns; column 7 of 5 becomes 4.
    setCurrentIndex(dataModel->index(row, std::min(column, std::max(dataModel->DataColumnCount() - 1, 0))));
    scrollTo(currentIndex());
    followingDataSet = false;
    RepaintRows();
}

void TDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (followingDataSet || !current.isValid())
        return;
    TDataSet *ds = DataSet();
    // Rows count from 0 and records from 1, so row 4 is record 5. A move sideways within the
    // current row leaves the data set alone.
    if (ds && ds->Active() && current.row() != dataModel->CurrentRow())
        Guarded([&] { ds->SetRecNo(current.row() + 1); });
    RepaintRows();
}

void TDBGrid::MoveRecords(int distance)
{
    TDataSet *ds = DataSet();
    if (!ds || !ds->Active())
        return;
    Guarded([&] { ds->MoveBy(distance); });
}

void TDBGrid::keyPressEvent(QKeyEvent *event)
{
    if (OnKeyDown)
        Guarded([&] { OnKeyDown(event); });
    // Moving with Shift extends the multi-selection; without it the selection goes.
    const int key = event->key();
    const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown
        || key == Qt::Key_Home || key == Qt::Key_End;
    if (HasOption(dgMultiSelect) && vertical) {
        if (event->modifiers() & Qt::ShiftModifier) {
            // Marks the row being left; the second call marks the row arrived at, since the base
            // class has moved the data set through currentChanged by then. Shift+Down on record 5
            // marks 5 and 6.
            SetCurrentRowSelected(true);
            QTableView::keyPressEvent(event);
            SetCurrentRowSelected(true);
            return;
        }
        // Ctrl moves the current row and keeps the marks.
        if (!(event->modifiers() & Qt::ControlModifier))
            selected.Clear();
    }
    QTableView::keyPressEvent(event);
}

void TDBGrid::mousePressEvent(QMouseEvent *event)
{
    // The base class runs first because it makes the clicked cell current and so moves the data
    // set; the toggle below then acts on the clicked record and not on the one before.
    QTableView::mousePressEvent(event);
    const QModelIndex at = indexAt(event->position().toPoint());
    // A click beside the cells keeps the marks and does not call OnCellClick.
    if (!at.isValid())
        return;
    if (HasOption(dgMultiSelect) && event->button() == Qt::LeftButton) {
        // Ctrl toggles the clicked row, a plain click drops the marks, and Shift leaves them as
        // they are.
        if (event->modifiers() & Qt::ControlModifier)
            ToggleCurrentRowSelected();
        else if (!(event->modifiers() & Qt::ShiftModifier))
            selected.Clear();
        RepaintRows();
    }
    if (OnCellClick)
        Guarded([&] { OnCellClick(at.column()); });
}
