#pragma once

#include "Platform/data/DB.h"
#include "Platform/ui/Colors.h"

#include <QAbstractTableModel>
#include <QByteArray>

#include <functional>
#include <memory>
#include <vector>

class TClientDataSet;
class TDataSource;
class TField;

// A column of a data grid: which field, its title, alignment, width in pixels, visibility and colour.
struct TColumn
{
    QString FieldName;
    QString Title; // empty: the field's display label
    TAlignment Alignment = taLeftJustify;
    int Width = 64;
    bool Visible = true;
    TColor Color = clWindow;
};

// The rows of the in-memory table behind a data source as a table model. Nothing is copied: each cell
// is read from the table's current view when it is asked for (TClientDataSet::ReadViewRow), so the
// cursor never moves for painting. Rows follow the table's view; a data set of another kind shows no rows.
class TDataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TDataSetModel(QObject *parent = nullptr);
    ~TDataSetModel() override;

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    TClientDataSet *DataSet() const; // the linked in-memory table, when active

    // The visible columns, in order; none given: every visible field.
    void SetColumns(const std::vector<TColumn> &columns);
    int DataColumnCount() const { return int(fields.size()); }
    TField *ColumnField(int column) const;
    const TColumn &Column(int column) const { return columns[size_t(column)]; }
    // The view position of the current record; -1 when none.
    int CurrentRow() const;

    // Whether a row (by its bookmark) is among the grid's selected rows.
    std::function<bool(const QByteArray &bookmark)> IsSelected;
    // The selection's version; while it and the rows stay, a row's selected state is asked once, not
    // once per cell and role.
    std::function<quint64()> SelectionVersion;
    // The current row is drawn selected (whole-row selection).
    bool HighlightCurrentRow = false;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Reads one cell inside the table's row reading (for painters that need more than the text).
    void ReadRow(int row, const std::function<void()> &read) const;

signals:
    // The table's cursor moved (scroll, locate, a different record after a change).
    void CurrentRowChanged(int row);

private:
    class Link;
    friend class Link;
    void Rebuild(bool layout);
    void RecordChanged();
    bool RowSelected(int row) const;
    std::unique_ptr<Link> link;
    std::vector<TColumn> requested;
    std::vector<TColumn> columns; // resolved: one per shown field
    std::vector<TField *> fields;
    int rows = 0;
    int indicatorRow = -1; // the row whose header last showed the current record's mark
    quint64 generation = 0; // changes with the rows and their values
    mutable struct
    {
        int row = -1;
        quint64 selection = 0, generation = 0;
        bool selected = false;
    } selectedCache;
};
