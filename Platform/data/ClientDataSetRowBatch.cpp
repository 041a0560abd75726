// TRowBatch: rows built apart from any table and handed to one whole (TClientDataSet::ReplaceRows).

#include "Platform/data/RowBatch.h"

#include "Platform/data/CdsPrivate.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"

#include <cmath>
#include <limits>

using namespace Cds;

// Collects finished records against its own set of columns, so that a table can take them all at
// once. The setters fill one pending row in the builder, AddRow seals it into the row list and
// starts the next, and ReplaceRows moves the whole list into a fresh store. Typed setters write
// straight to the builder where the column type matches and otherwise go through a Variant and
// WriteCell. Column numbers must lie between 0 and ColumnCount() - 1, as they index the columns
// directly.
struct TRowBatch::Private
{
    explicit Private(std::vector<ColumnDef> cols) : columns(std::move(cols)), layout(LayoutOf(columns)), builder(layout)
    {
        builder.Clear();
    }
    // The order of these members matters: layout is made from columns and builder from layout, and
    // members are initialised in order of declaration.
    std::vector<ColumnDef> columns;
    DataRec::Layout layout;
    DataRec::Builder builder;
    std::vector<DataRec::Rec> rows;
};

TRowBatch::TRowBatch(const TFieldDefs &defs) : d(std::make_unique<Private>(ColumnsFromDefs(defs))) {}
TRowBatch::~TRowBatch() = default;

int TRowBatch::ColumnCount() const { return int(d->columns.size()); }
const QString &TRowBatch::ColumnName(int col) const { return d->columns[size_t(col)].name; }
TFieldType TRowBatch::ColumnType(int col) const { return d->columns[size_t(col)].type; }
int TRowBatch::RowCount() const { return int(d->rows.size()); }

// Only a value that fits is written directly: 2147483647 goes straight into an ftInteger column,
// while 2147483648 takes the SetValue path.
void TRowBatch::SetInt(int col, qint64 value)
{
    const TFieldType type = d->columns[size_t(col)].type;
    const bool fits = type == ftLargeint ||
                      ((type == ftInteger || type == ftAutoInc) && value >= std::numeric_limits<int>::min() &&
                       value <= std::numeric_limits<int>::max());
    if (fits)
        d->builder.SetInt(col, value);
    else
        SetValue(col, Variant(value)); // the other types, and the range error
}

void TRowBatch::SetFloat(int col, double value)
{
    if (d->columns[size_t(col)].type == ftFloat)
        d->builder.SetFloat(col, value);
    else
        SetValue(col, Variant(value));
}

void TRowBatch::SetDateTime(int col, double days)
{
    const TFieldType type = d->columns[size_t(col)].type;
    if (type == ftDateTime || type == ftTimeStamp)
        d->builder.SetFloat(col, days);
    else
        SetValue(col, Variant(TDateTime(days)));
}

void TRowBatch::SetText(int col, QStringView value)
{
    const ColumnDef &def = d->columns[size_t(col)];
    switch (def.type) {
    case ftString: case ftWideString: case ftFixedChar: case ftFixedWideChar: case ftGuid:
        // A size of 0 sets no limit; with size 3, the text abcde is stored as abc.
        d->builder.SetStr(col, def.size > 0 && value.size() > def.size ? value.left(def.size) : value);
        return;
    case ftMemo: case ftWideMemo: case ftFmtMemo:
        d->builder.SetStr(col, value);
        return;
    default: SetValue(col, Variant(value.toString())); return;
    }
}

void TRowBatch::SetValue(int col, const Variant &value) { WriteCell(d->columns[size_t(col)], d->builder, col, value); }

// Copies the raw slot of the field's record with no Variant in between. The field must belong to
// an open TClientDataSet, since its store is read at once.
void TRowBatch::SetFromField(int col, const TField *field)
{
    const auto *table = static_cast<const TClientDataSet *>(field->DataSet());
    const Store &store = *table->d->store;
    const int from = field->storeCol;
    if (from < 0 || store.columns[size_t(from)].type != d->columns[size_t(col)].type)
        Raise(QStringLiteral("Field '%1' does not fit the rows' column '%2'").arg(field->FieldName(), ColumnName(col)));
    const DataRec::Rec *rec = table->d->ReadRec(field, dsBrowse);
    if (!*rec || DataRec::View(store.layout, *rec).IsNull(from)) {
        d->builder.SetNull(col);
        return;
    }
    const DataRec::View v(store.layout, *rec);
    switch (d->layout.Col(col).slot) {
    case DataRec::Slot::Int: d->builder.SetInt(col, v.Int(from)); break;
    case DataRec::Slot::Float: d->builder.SetFloat(col, v.Float(from)); break;
    case DataRec::Slot::Var: d->builder.SetVar(col, v.VarPtr(from), v.VarLen(from)); break;
    }
}

void TRowBatch::AddRow()
{
    d->rows.push_back(d->builder.Finish());
    // Cells left unset in the next row must not carry over values from this one.
    d->builder.Clear();
}

// Takes the rows only if the columns agree in number, order, type, size and name, ignoring case in
// names. The records are moved out, so the batch ends up without rows but keeps its columns and
// can be filled again.
void TClientDataSet::ReplaceRows(TRowBatch &batch)
{
    if (!Active())
        Raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
    const std::vector<ColumnDef> &cols = d->store->columns;
    const std::vector<ColumnDef> &theirs = batch.d->columns;
    bool same = cols.size() == theirs.size();
    for (size_t c = 0; same && c < cols.size(); ++c)
        same = cols[c].type == theirs[c].type && cols[c].size == theirs[c].size &&
               cols[c].name.compare(theirs[c].name, Qt::CaseInsensitive) == 0;
    if (!same)
        Raise(QStringLiteral("The rows do not fit the columns of the data set"));
    if (state == dsEdit || state == dsInsert)
        Cancel();
    auto fresh = std::make_shared<Store>(cols);
    fresh->rows.reserve(batch.d->rows.size());
    int64_t ord = 0;
    for (DataRec::Rec &rec : batch.d->rows) {
        // Order values rise in steps of OrdGap, so the rows keep the batch's order with room
        // between neighbours.
        ord += OrdGap;
        Row r;
        r.cur = std::move(rec);
        r.ord = ord;
        r.live = true;
        fresh->rows.push_back(std::move(r));
    }
    batch.d->rows.clear();
    fresh->liveCount = uint32_t(fresh->rows.size());
    fresh->maxOrd = ord;
    fresh->Build(fresh->natural);
    MoveCursors(*d->store, std::move(fresh));
}
