/*
 * Computes the value of an aggregate expression over the rows of a client data set's view, or over
 * the group of the current record. TAggregates owns the aggregates and gives each a pointer back
 * to itself, through which Value reaches the data set. Value asks InUse first, parses the
 * expression when its text has changed, finds the range of view rows and evaluates only if the
 * cached result no longer fits.
 */
#include "Platform/data/Aggregates.h"

#include "Platform/data/CdsPrivate.h"

using namespace Cds;

// ---- aggregates ----

TAggregate::TAggregate(TAggregates *collection) : collection(collection) {}
// Defined here because the header only forward-declares DataExpr::Expression, which the unique_ptr
// must see whole to delete it.
TAggregate::~TAggregate() = default;

// The collection keeps ownership; the pointer survives further calls of Add, since only the
// unique_ptrs move when the vector grows.
TAggregate *TAggregates::Add()
{
    items.push_back(std::make_unique<TAggregate>(this));
    return items.back().get();
}

// Case is ignored, and of several aggregates with the same name the first is found.
int TAggregates::IndexOf(const QString &name) const
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->AggregateName.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

TAggregate *TAggregates::Find(const QString &name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : items[size_t(i)].get();
}

// The index must be in range. Pointers to the deleted aggregate dangle afterwards.
void TAggregates::Delete(int i) { items.erase(items.begin() + i); }
void TAggregates::Clear() { items.clear(); }

bool TAggregate::InUse() const
{
    TClientDataSet *ds = collection->DataSet();
    if (!Active || !ds->AggregatesActive() || !ds->Active() || Expression.trimmed().isEmpty())
        return false;
    if (GroupingLevel > 0) {
        // A grouped aggregate needs the rows sorted by its own index, otherwise a group would not
        // be one contiguous range of the view.
        if (IndexName.isEmpty() || IndexName.compare(ds->IndexName(), Qt::CaseInsensitive) != 0)
            return false;
        // An index of two key parts allows levels 1 and 2.
        if (GroupingLevel > int(ds->d->ActiveIndex().parts.size()))
            return false;
    }
    return true;
}

Variant TAggregate::Value() const
{
    if (!InUse())
        return Variant::Null();
    TClientDataSet *ds = collection->DataSet();
    auto &p = *ds->d;
    const Store &s = *p.store;
    if (!parsed || parsedText != Expression) {
        parsed = std::make_unique<DataExpr::Expression>(
            Expression, [&s](const QString &n) { return s.ColumnIndex(n); }, 0, true);
        parsedText = Expression;
        cacheVersion = 0;
    }
    // The group of the current record: its first rows and the rows that share its leading key fields.
    size_t from = 0, to = p.ViewSize();
    // NoRow stands for the whole view; a group is identified by the id of its first row.
    uint32_t group = NoRow;
    if (GroupingLevel > 0) {
        if (p.cur == NoRow)
            return Variant::Null();
        const Index &ix = p.ActiveIndex();
        std::vector<uint8_t> prefix;
        s.EncodePrefix(ix, s.rows[p.cur].cur, GroupingLevel, false, prefix);
        from = ViewLowerBound(p, prefix, false);
        // The two bounds form a half-open range: a group at view positions 3 to 5 gives from = 3
        // and to = 6.
        to = ViewLowerBound(p, prefix, true);
        group = from < p.ViewSize() ? p.ViewAt(from) : NoRow;
    }
    // The result holds only for the same data, the same view and the same group, so all three are
    // compared.
    if (cacheVersion == s.version && cacheStamp == p.viewStamp && cacheGroup == group)
        return cache;
    const DataExpr::Value v = parsed->EvalAggregate([&](const std::function<void(const DataExpr::RowSource &)> &each) {
        for (size_t i = from; i < to; ++i)
            each(RecRow(s, s.rows[p.ViewAt(i)].cur));
    });
    switch (v.kind) {
    case DataExpr::Value::Null: cache = Variant::Null(); break;
    case DataExpr::Value::Bool: cache = Variant(v.b); break;
    case DataExpr::Value::Int: cache = Variant(qint64(v.i)); break;
    case DataExpr::Value::Float: cache = v.isDate ? Variant(TDateTime(v.f)) : Variant(v.f); break;
    case DataExpr::Value::Str: cache = Variant(v.Text().toString()); break;
    }
    cacheVersion = s.version;
    cacheStamp = p.viewStamp;
    cacheGroup = group;
    return cache;
}
