// TClientDataSet: Locate and Lookup.

#include "Platform/data/CdsPrivate.h"

#include "Platform/data/Collation.h"
#include "Platform/data/Field.h"

using namespace Cds;

// ---- Locate and Lookup ----

namespace {

// A search as FindRow prepares it. The wanted values are written into probe, a record in the
// store's own layout, so RowMatches can compare cell with cell without making a Variant for each
// row.
struct LocateSpec
{
    std::vector<int> cols;
    std::vector<Variant> values;
    DataRec::Rec probe;
    bool ci = false, partial = false;
};

bool RowMatches(const Store &s, const LocateSpec &ls, uint32_t id)
{
    const DataRec::View row(s.layout, s.rows[id].cur), pr(s.layout, ls.probe);
    for (size_t i = 0; i < ls.cols.size(); ++i) {
        const int c = ls.cols[i];
        const bool rn = row.IsNull(c), pn = pr.IsNull(c);
        // A null matches only another null.
        if (rn || pn) {
            if (rn != pn)
                return false;
            continue;
        }
        const TFieldType t = s.columns[size_t(c)].type;
        switch (s.layout.Col(c).slot) {
        case DataRec::Slot::Int:
            if (row.Int(c) != pr.Int(c))
                return false;
            break;
        case DataRec::Slot::Float:
            if (row.Float(c) != pr.Float(c))
                return false;
            break;
        case DataRec::Slot::Var:
            // The partial and case options affect text alone: with partial set, "Sm" finds
            // "Smith", while a number must still be equal.
            if (IsStringType(t) || t == ftMemo || t == ftWideMemo || t == ftFmtMemo) {
                const QStringView a = row.Str(c), b = pr.Str(c);
                if (ls.partial) {
                    if (ls.ci ? !Collation::StartsWith(a, b, true) : !a.startsWith(b))
                        return false;
                } else if (ls.ci ? Collation::Compare(a, b, true) != 0 : a != b) {
                    return false;
                }
            } else if (row.VarLen(c) != pr.VarLen(c) || std::memcmp(row.VarPtr(c), pr.VarPtr(c), row.VarLen(c)) != 0) {
                return false;
            }
            break;
        }
    }
    return true;
}

} // namespace

// Finds the first matching row in view order and returns its id, or NoRow. It tries an index first
// and falls back to walking the view; the cursor is not moved.
static uint32_t FindRow(TClientDataSet *q, TClientDataSet::Private &d, const QString &keyFields,
                        const Variant &keyValues, TLocateOptions options)
{
    if (!q->Active())
        Raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
    Store &s = *d.store;
    const std::vector<TField *> flist = q->GetFieldList(keyFields);
    if (flist.empty())
        return NoRow;
    LocateSpec ls;
    ls.ci = options & loCaseInsensitive;
    ls.partial = options & loPartialKey;
    // One field takes the value as it stands unless that is an array of variants, so an array of
    // another element type, such as bytes, can itself be the value sought.
    const bool isList = flist.size() > 1 || (VarIsArray(keyValues) && (VarType(keyValues) & varTypeMask) == varVariant);
    DataRec::Builder b(s.layout);
    for (size_t i = 0; i < flist.size(); ++i) {
        TField *f = flist[i];
        if (f->storeCol < 0)
            Raise(QStringLiteral("Field '%1' cannot be used in a search").arg(f->FieldName()));
        // Counted from the array's own lower bound: with a bound of 1, the first field takes
        // element 1.
        Variant v = isList ? keyValues.GetElement({VarArrayLowBound(keyValues, 1) + int(i)}) : keyValues;
        ls.cols.push_back(f->storeCol);
        WriteCell(s.columns[size_t(f->storeCol)], b, f->storeCol, v);
        ls.values.push_back(std::move(v));
    }
    ls.probe = b.Finish();

    // An index whose leading fields are the searched ones narrows the candidates.
    auto usable = [&](const Index &ix, size_t &matched) -> bool {
        if (ix.parts.size() < ls.cols.size())
            return false;
        // The leading parts must be the searched columns, in whatever order. A search on B and A
        // can use an index on A, B, C, but not one on A, C, B.
        for (size_t i = 0; i < ls.cols.size(); ++i) {
            const KeyPart &p = ix.parts[i];
            if (std::find(ls.cols.begin(), ls.cols.end(), p.col) == ls.cols.end())
                return false;
            const TFieldType t = s.columns[size_t(p.col)].type;
            const bool text = IsStringType(t) || t == ftMemo || t == ftWideMemo;
            // In a case-sensitive index, "Smith" and "SMITH" do not share a key, so one run of
            // equal keys would miss rows.
            if (text && ls.ci && !p.ci)
                return false;
            // A text prefix can be looked up only at the end of the key, since parts after it
            // would no longer line up.
            if (text && ls.partial && i + 1 != ls.cols.size())
                return false;
        }
        matched = ls.cols.size();
        return true;
    };
    const Index *best = nullptr;
    size_t matched = 0;
    // The active index is preferred because its order is that of the view, so the search can stop
    // at the first match.
    if (d.active && usable(*d.active, matched))
        best = d.active;
    else
        for (const auto &ix : s.indexes)
            if (ix->built && usable(*ix, matched)) {
                best = ix.get();
                break;
            }
    if (best) {
        std::vector<uint8_t> probe;
        s.EncodePrefix(*best, ls.probe, int(matched), ls.partial, probe);
        const auto &o = best->order;
        // The 0u is a placeholder; the comparison uses the captured probe.
        auto it = std::lower_bound(o.begin(), o.end(), 0u, [&](uint32_t a, uint32_t) {
            return KeyCompare(best->Key(a), best->klen[a], probe.data(), probe.size()) < 0;
        });
        uint32_t found = NoRow;
        size_t foundPos = 0;
        int checked = 0;
        for (; it != o.end(); ++it) {
            if (KeyCompare(best->Key(*it), best->klen[*it], probe.data(), probe.size()) != 0)
                break;
            // Equal keys are not proof of a match: an index that ignores case gives "smith" and
            // "Smith" the same key even when the search is case-sensitive.
            if (!RowMatches(s, ls, *it))
                continue;
            bool inView;
            const size_t pos = d.LowerPos(*it, inView);
            if (!inView)
                continue;
            if (best == d.active)
                return *it; // the view's own order: the first match is the first row
            // Another index orders rows differently from the view, so the candidate with the
            // smallest view position is kept.
            if (found == NoRow || pos < foundPos) {
                found = *it;
                foundPos = pos;
            }
            if (++checked > 4096)
                break;
        }
        // Past 4096 candidates the run was cut short and found may not be the first row, so the
        // view is walked instead.
        if (checked <= 4096)
            return found;
    }
    const size_t n = d.ViewSize();
    for (size_t i = 0; i < n; ++i) {
        const uint32_t id = d.ViewAt(i);
        if (RowMatches(s, ls, id))
            return id;
    }
    return NoRow;
}

bool TClientDataSet::Locate(const QString &keyFields, const Variant &keyValues, TLocateOptions options)
{
    CheckBrowseMode();
    const uint32_t id = FindRow(this, *d, keyFields, keyValues, options);
    if (id == NoRow)
        return false;
    d->SetCurrent(id);
    return true;
}

Variant TClientDataSet::Lookup(const QString &keyFields, const Variant &keyValues, const QString &resultFields)
{
    // Works without CheckBrowseMode or a cursor move, so an edit in progress goes on. Values come
    // from the stored rows, not from the edit record.
    const uint32_t id = FindRow(this, *d, keyFields, keyValues, 0);
    if (id == NoRow)
        return Variant::Null();
    const std::vector<TField *> rf = GetFieldList(resultFields);
    std::vector<Variant> out;
    for (TField *f : rf)
        out.push_back(f->storeCol >= 0 ? ReadCell(*d->store, d->store->rows[id].cur, f->storeCol) : Variant::Null());
    // One result field gives its bare value, several give an array. Fields that are not stored
    // give Null.
    if (out.size() == 1)
        return out[0];
    return VarArrayOf(out);
}
