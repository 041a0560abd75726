/*
 * Presents the active in-memory data set behind a data source as a Qt table. Notifications from
 * the data link end in Rebuild, RecordChanged or a plain CurrentRowChanged signal; views then
 * fetch values through data and headerData, which read the record on demand. Row count, columns
 * and fields are a snapshot taken in Rebuild, so a record added to the data set shows up at the
 * next Rebuild. A generation counter ties the cached selection answer to the state it was read
 * from.
 */
#include "Platform/dbctrls/DataSetModel.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"

#include <QApplication>
#include <QPalette>

// Maps data link events to a refresh of fitting size: a reset with newly resolved columns, a check
// of values and row count, or an update of one row. It calls private methods of the model, hence
// the friend declaration.
class TDataSetModel::Link : public TDataLink
{
public:
    explicit Link(TDataSetModel *m) : m(m) {}
    TDataSetModel *m;

protected:
    void ActiveChanged() override { m->Rebuild(true); }
    void LayoutChanged() override { m->Rebuild(true); }
    void DataSetChanged() override { m->Rebuild(false); }
    void DataSetScrolled(int) override { emit m->CurrentRowChanged(m->CurrentRow()); }
    void RecordChanged(TField *) override { m->RecordChanged(); }
    // The row's header mark depends on the edit state, so the row is refreshed even when no value
    // differs.
    void EditingChanged() override { m->RecordChanged(); }
};

TDataSetModel::TDataSetModel(QObject *parent)
    : QAbstractTableModel(parent)
    , link(std::make_unique<Link>(this))
{
}

// Defined here because destroying the unique_ptr needs the complete Link type, which the header
// only declares.
TDataSetModel::~TDataSetModel() = default;

TDataSource *TDataSetModel::DataSource() const { return link->DataSource(); }

void TDataSetModel::SetDataSource(TDataSource *source)
{
    link->SetDataSource(source);
    Rebuild(true);
}

TClientDataSet *TDataSetModel::DataSet() const
{
    // A data set of another class fails the cast, so callers test one null pointer for both a
    // closed and an unsuitable data set.
    return link->Active() ? qobject_cast<TClientDataSet *>(link->DataSet()) : nullptr;
}

void TDataSetModel::SetColumns(const std::vector<TColumn> &value)
{
    requested = value;
    Rebuild(true);
}

TField *TDataSetModel::ColumnField(int column) const
{
    return column >= 0 && column < int(fields.size()) ? fields[size_t(column)] : nullptr;
}

int TDataSetModel::CurrentRow() const
{
    TClientDataSet *ds = DataSet();
    if (!ds)
        return -1;
    const int r = ds->RecNo();
    // RecNo counts from 1, model rows from 0: record 5 is row 4, and 0 or less becomes -1.
    return r > 0 ? r - 1 : -1;
}

void TDataSetModel::Rebuild(bool layout)
{
    // Raised before a signal goes out, because a view may ask for cells at once and must not get
    // the selection state cached for the old rows.
    ++generation;
    TClientDataSet *ds = DataSet();
    const int newRows = ds ? ds->RecordCount() : 0;
    // The cheap path needs an open data set and an unchanged row count; otherwise views must drop
    // their indexes through a reset.
    if (!layout && newRows == rows && ds) {
        // Same rows: the values may have changed, the shape has not; the view keeps its place.
        if (rows > 0 && !fields.empty())
            emit dataChanged(index(0, 0), index(rows - 1, int(fields.size()) - 1));
        // A row's header shows only the current record's mark: the rows that had it and have it change.
        // The whole range would have the header walk every row of a large table.
        const int current = CurrentRow();
        if (indicatorRow >= 0 && indicatorRow < rows && indicatorRow != current)
            emit headerDataChanged(Qt::Vertical, indicatorRow, indicatorRow);
        if (current >= 0)
            emit headerDataChanged(Qt::Vertical, current, current);
        indicatorRow = current;
        emit CurrentRowChanged(current);
        return;
    }
    beginResetModel();
    rows = newRows;
    // A changed row count alone, say from 10 to 11, resets the model but keeps the columns
    // resolved earlier.
    if (layout) {
        columns.clear();
        fields.clear();
        if (ds) {
            if (requested.empty()) {
                for (int i = 0; i < ds->FieldCount(); ++i) {
                    TField *f = ds->Fields(i);
                    if (!f->Visible)
                        continue;
                    TColumn c;
                    c.FieldName = f->FieldName();
                    c.Alignment = f->Alignment;
                    columns.push_back(c);
                    fields.push_back(f);
                }
            } else {
                for (const TColumn &c : requested) {
                    if (!c.Visible)
                        continue;
                    // Both lists grow together, so one index serves columns and fields. A field
                    // entry may be null, which data and headerData test before use.
                    columns.push_back(c);
                    fields.push_back(ds->FindField(c.FieldName));
                }
            }
        }
    }
    endResetModel();
    indicatorRow = CurrentRow();
    emit CurrentRowChanged(indicatorRow);
}

void TDataSetModel::RecordChanged()
{
    ++generation;
    const int r = CurrentRow();
    // The record number can lie past the snapshot: with 10 rows known, record 11 gives row 10, for
    // which no valid index exists until Rebuild counts it.
    if (r >= 0 && r < rows && !fields.empty())
        emit dataChanged(index(r, 0), index(r, int(fields.size()) - 1));
    if (r >= 0 && r < rows) {
        emit headerDataChanged(Qt::Vertical, r, r);
        indicatorRow = r;
    }
}

bool TDataSetModel::RowSelected(int row) const
{
    if (!IsSelected)
        return false;
    auto &c = selectedCache;
    const quint64 selection = SelectionVersion ? SelectionVersion() : 0;
    // One entry is enough, since cells and roles of the same row tend to be asked for in
    // succession. Without a SelectionVersion callback a change of selection could not be noticed,
    // so the cache is then bypassed.
    if (SelectionVersion && c.row == row && c.selection == selection && c.generation == generation)
        return c.selected;
    bool selected = false;
    TClientDataSet *ds = DataSet();
    // The pointer is not null inside the lambda: ReadRow passes it on only when DataSet returns a
    // table.
    ReadRow(row, [&] { selected = IsSelected(ds->GetBookmark()); });
    c = {row, selection, generation, selected};
    return selected;
}

int TDataSetModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : rows; }

int TDataSetModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(fields.size()); }

void TDataSetModel::ReadRow(int row, const std::function<void()> &read) const
{
    if (TClientDataSet *ds = DataSet())
        ds->ReadViewRow(row, read);
}

QVariant TDataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows || index.column() >= int(fields.size()))
        return QVariant();
    TField *f = fields[size_t(index.column())];
    const TColumn &c = columns[size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole: {
        if (!f)
            return QString();
        QString text;
        ReadRow(index.row(), [&] { text = f->DisplayText(); });
        return text;
    }
    case Qt::TextAlignmentRole: {
        const Qt::Alignment h = c.Alignment == taRightJustify ? Qt::AlignRight
            : c.Alignment == taCenter                         ? Qt::AlignHCenter
                                                              : Qt::AlignLeft;
        return QVariant::fromValue(h | Qt::AlignVCenter);
    }
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
        // The comparison with the current row comes first, which spares reading a bookmark for
        // that row.
        const bool selected = (HighlightCurrentRow && index.row() == CurrentRow()) || RowSelected(index.row());
        const QPalette pal = QApplication::palette();
        if (selected)
            return role == Qt::BackgroundRole ? pal.highlight() : pal.highlightedText();
        // Selection colours win over the column's own colour, and clWindow means no colour of its
        // own, so the view's default stays.
        if (role == Qt::BackgroundRole && c.Color != clWindow)
            return ColorToQColor(c.Color);
        return QVariant();
    }
    default: return QVariant();
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical) {
        // The indicator: the current record, marked as under edit or insert.
        if (section != CurrentRow())
            return QString();
        const TDataSetState s = link->DataSet() ? link->DataSet()->State() : dsInactive;
        return s == dsEdit ? QStringLiteral("I") : s == dsInsert ? QStringLiteral("*") : QStringLiteral("\u25B8");
    }
    if (section < 0 || section >= int(columns.size()))
        return QVariant();
    // The caption falls back from the given title to the field's label, and to the bare field name
    // when no field was found.
    const TColumn &c = columns[size_t(section)];
    if (!c.Title.isEmpty())
        return c.Title;
    TField *f = fields[size_t(section)];
    return f ? f->DisplayLabel() : c.FieldName;
}
