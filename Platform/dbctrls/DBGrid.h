#pragma once

#include "Platform/data/DataSet.h"
#include "Platform/dbctrls/DataSetModel.h"

#include <QHash>
#include <QStringList>
#include <QTableView>

#include <functional>
#include <vector>

class QPainter;
class TDataSource;
class TField;

// The grid's options, as layouts name them.
enum TDBGridOption : unsigned {
    dgEditing = 0x1,
    dgTitles = 0x2,
    dgIndicator = 0x4,
    dgColumnResize = 0x8,
    dgColLines = 0x10,
    dgRowLines = 0x20,
    dgTabs = 0x40,
    dgRowSelect = 0x80,
    dgAlwaysShowSelection = 0x100,
    dgConfirmDelete = 0x200,
    dgCancelOnExit = 0x400,
    dgMultiSelect = 0x800,
};
using TDBGridOptions = unsigned;

// The rows a multi-selection grid has selected, as bookmarks of its table: the order they were selected
// in, with a hash set beside it, so that asking for one row costs the same however many are selected.
// Removing only marks an entry; the list is compacted when it is next read by index.
class TBookmarkList
{
public:
    int Count() const { return int(members.size()); }
    const TBookmark &Items(int i) const;
    bool Contains(const TBookmark &b) const { return !b.isEmpty() && members.contains(b); }
    void Add(const TBookmark &b);
    void Remove(const TBookmark &b);
    void Clear();
    // Room for that many more entries (a range about to be added).
    void Reserve(int count);
    // Changes with every change of the selection: a reader's cache of it holds while this stays.
    quint64 Version() const { return version; }

private:
    struct Entry
    {
        TBookmark bookmark;
        quint64 serial; // the entry is current while the set holds this serial for its bookmark
    };
    void Compact() const;

    mutable std::vector<Entry> items; // in the order selected; removed entries until compacted
    QHash<TBookmark, quint64> members;
    quint64 nextSerial = 0;
    quint64 version = 0;
    mutable bool stale = false;
};

// The data grid over an in-memory table: a row per record of the table's view, a column per entry of
// Columns. The grid's current row is the table's current record, both ways. With dgIndicator the row
// header marks the current record; with dgMultiSelect SelectedRows holds the selected records.
class TDBGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TDBGrid(QWidget *parent = nullptr);
    ~TDBGrid() override;

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    TDataSet *DataSet() const;
    TDataSetModel *Model() const { return dataModel; }

    // The columns as set; an empty list shows every visible field. Call ColumnsChanged after editing.
    std::vector<TColumn> &Columns() { return columnList; }
    void ColumnsChanged();
    // The shown data columns and their fields (visible columns only).
    int DataColumnCount() const { return dataModel->DataColumnCount(); }
    TField *ColumnField(int dataColumn) const { return dataModel->ColumnField(dataColumn); }
    int ColumnWidth(int dataColumn) const { return columnWidth(dataColumn); }

    TDBGridOptions Options() const { return options; }
    void SetOptions(TDBGridOptions value);
    bool HasOption(TDBGridOption o) const { return (options & o) != 0; }

    // Grid columns count the indicator column first (when shown): LeftCol is IndicatorOffset() plus the
    // first data column scrolled into view.
    int IndicatorOffset() const { return HasOption(dgIndicator) ? 1 : 0; }
    int LineWidth() const { return 1; }
    int LeftCol() const;
    void SetLeftCol(int value);
    // The first record row in view (view position, from 0) and how many rows fit whole.
    int TopRow() const;
    void SetTopRow(int value);
    int VisibleRowCount() const;

    TBookmarkList &SelectedRows() { return selected; }
    bool CurrentRowSelected() const;
    void SetCurrentRowSelected(bool value);
    void ToggleCurrentRowSelected() { SetCurrentRowSelected(!CurrentRowSelected()); }

    // The states of a data cell as the cell hook gets them: selected is the current cell (the current
    // row with dgRowSelect), focused the same while the grid has the input focus.
    struct TDrawState
    {
        bool Selected = false;
        bool Focused = false;
        int Row = -1; // the view position of the row being painted
    };
    // Hooks. With DefaultDrawing the cell hook runs after the standard drawing of a cell; without it the
    // hook paints the whole cell. The title hook runs after the header's own drawing of a title. Both
    // read the row through the table's row reading, so the cursor never moves for painting. Without
    // default drawing the grid draws its lines first and hands the hook the cell inside them, whose
    // right and bottom neighbours (Rect.right() + 1, Rect.bottom() + 1) are those lines.
    bool DefaultDrawing() const { return defaultDrawing; }
    void SetDefaultDrawing(bool value);
    std::function<void(QPainter &painter, const QRect &rect, int dataColumn, TField *field, TDrawState state)>
        OnDrawColumnCell;
    std::function<void(QPainter &painter, const QRect &rect, int dataColumn)> OnDrawTitle;
    // The title row's height; a title hook may raise it (never lower it) for titles of several lines.
    int TitleRowHeight() const;
    void RaiseTitleRowHeight(int height);
    std::function<void(int dataColumn)> OnTitleClick;
    std::function<void(int dataColumn)> OnCellClick;
    std::function<void(QKeyEvent *event)> OnKeyDown;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    // After the left column or the top row changed.
    virtual void TopLeftChanged() {}
    // The data set moved to the record: the grid's current cell follows.
    void FollowDataSet(int row);
    // Moves the table by whole records (the keys that keep the multi-selection).
    void MoveRecords(int distance);
    void RepaintRows();

    bool followingDataSet = false;

private:
    class Delegate;
    class Header;
    void ApplyColumnWidths();
    void KeepMovesWhileTheColumnsStay();

    TDataSetModel *dataModel;
    // The columns' field names at the last reset of the model.
    QStringList shownFields;
    std::vector<TColumn> columnList;
    TDBGridOptions options = dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs
        | dgConfirmDelete | dgCancelOnExit;
    TBookmarkList selected;
    bool defaultDrawing = true;
};
