// TClientDataSet: the view (the active index within the range, filtered) and the current record as rows change.

#include "Platform/data/CdsPrivate.h"

#include "Platform/data/Aggregates.h"
#include "Platform/data/Collation.h"
#include "Platform/data/Field.h"
#include "Platform/data/IndexDefs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Cds;

// Works out which rows a cursor shows and which of them is current. The active index gives the
// order, Window cuts it to the range, and Filtered keeps the rows that pass the filter plan or
// expression and the OnFilterRecord handler. Both results are cached against the store's version
// and the cursor's view stamp, so a change to range or filter must invalidate the view before the
// next read. ViewSize, ViewAt and CurPos sit on top of these, and OnBefore, OnAfter and OnReset
// use them to keep the cursor on a sensible row while the shared store changes.
DataExpr::Value Cds::ExprValueOf(const Store &s, const DataRec::Rec &rec, int col)
{
    const DataRec::View v(s.layout, rec);
    if (v.IsNull(col))
        return DataExpr::Value();
    const TFieldType t = s.columns[size_t(col)].type;
    switch (s.layout.Col(col).slot) {
    case DataRec::Slot::Int:
        if (t == ftBoolean)
            return DataExpr::Value::OfBool(v.Int(col) != 0);
        if (t == ftCurrency || t == ftBCD)
            return DataExpr::Value::OfFloat(double(v.Int(col)) / Currency::Scale);
        return DataExpr::Value::OfInt(v.Int(col));
    case DataRec::Slot::Float:
        return DataExpr::Value::OfFloat(v.Float(col), t != ftFloat);
    case DataRec::Slot::Var:
        // This type is kept as text in its slot and has to be parsed into a number.
        if (t == ftFMTBcd)
            return DataExpr::Value::OfFloat(v.String(col).toDouble());
        if (IsStringType(t) || t == ftMemo || t == ftWideMemo || t == ftFmtMemo)
            return DataExpr::Value::OfView(v.Str(col));
        return DataExpr::Value::OfStr(QString::fromLatin1(v.Bytes(col)));
    }
    return DataExpr::Value();
}

namespace {
// Bound on the count of units, 2^50, inside which Scaled columns are compared as integers; from
// there on they are compared as doubles.
constexpr qint64 ScaledExactBelow = qint64(1) << 50;
}

// Compiles a filter expression into steps that read the record's slots directly. A null result
// means that some part needs the expression's own evaluation, and Accepts then has to use
// filterExpr. Each node yields exactly one step in the same order, because a and b are positions
// in that list and step 0 is the root.
std::unique_ptr<Cds::FilterPlan> Cds::FilterPlan::Make(const Store &s, const DataExpr::Expression &e)
{
    using DataExpr::FlatNode;
    using DataExpr::Value;
    std::vector<FlatNode> nodes;
    if (!e.Flatten(nodes))
        return nullptr;
    auto plan = std::make_unique<FilterPlan>();
    plan->options = e.Options();
    plan->ciWeights = Collation::CaseInsensitiveWeights();
    for (const FlatNode &n : nodes) {
        Step st;
        st.kind = n.kind;
        st.a = n.a;
        st.b = n.b;
        if (n.kind == FlatNode::And || n.kind == FlatNode::Or || n.kind == FlatNode::Not) {
            plan->steps.push_back(std::move(st));
            continue;
        }
        st.col = n.handle;
        if (n.kind == FlatNode::IsNull || n.kind == FlatNode::IsNotNull) {
            st.fast = Fast::Null;
            plan->steps.push_back(std::move(st));
            continue;
        }
        const TFieldType t = s.columns[size_t(n.handle)].type;
        const DataRec::Slot slot = s.layout.Col(n.handle).slot;
        const Value &c = n.constant;
        // A comparison with a null constant is kept as a step; TestLeaf answers -1, unknown, for
        // it on every row.
        st.nullConstant = c.IsNull();
        const bool numeric = c.kind == Value::Int || c.kind == Value::Float || c.kind == Value::Bool;
        if (slot == DataRec::Slot::Var && (IsStringType(t) || t == ftMemo || t == ftWideMemo || t == ftFmtMemo)) {
            // A text against a text; a number against a text converts per row, which the expression does.
            if (!st.nullConstant && c.kind != Value::Str)
                return nullptr;
            st.read = Read::Text;
            st.text = c.Text().toString();
        } else if (n.kind == FlatNode::Like) {
            return nullptr;
        } else if (!st.nullConstant && !numeric) {
            return nullptr; // a text against a number or a date is parsed per row
        } else if (slot == DataRec::Slot::Int) {
            st.read = t == ftBoolean ? Read::Bool : (t == ftCurrency || t == ftBCD) ? Read::Scaled : Read::Int;
        } else if (slot == DataRec::Slot::Float) {
            st.read = Read::Float;
        } else {
            return nullptr;
        }
        st.intConstant = c.kind == Value::Int;
        st.i = c.i;
        st.f = c.AsDouble();
        if (st.read == Read::Scaled && !st.nullConstant) {
            // Below 2^50 units a scaled value and its count of units order alike against an exact bound.
            const double units = st.f * double(Currency::Scale);
            // The constant must be a whole number of units and survive the trip back. With a Scale
            // of 10000, 12.5 becomes 125000 units and qualifies, while 0.00005 gives half a unit
            // and stays with the comparison of doubles.
            if (std::isfinite(units) && units == std::floor(units) && std::fabs(units) < double(ScaledExactBelow) &&
                double(qint64(units)) / Currency::Scale == st.f) {
                st.scaledConstant = true;
                st.i = qint64(units);
            }
        }
        plan->ChooseFast(st);
        plan->steps.push_back(std::move(st));
    }
    // Must wait until every step is in place: it stores pointers into steps, which further growth
    // of the vector would leave dangling.
    plan->CollectAndLeaves();
    plan->CollectReads(s.layout);
    return plan;
}

// Lists the record offsets worth prefetching, one for each 64-byte stretch. Offsets 0, 40, 48 and
// 72 reduce to 0 and 72, since the first three share a stretch.
void Cds::FilterPlan::CollectReads(const DataRec::Layout &layout)
{
    // The bitmaps, each tested column's slot, and the first variable bytes where a text is tested.
    std::vector<uint32_t> at{0};
    bool text = false;
    for (const Step &st : steps)
        if (st.col >= 0) {
            at.push_back(layout.SlotsOffset() + 8u * uint32_t(st.col));
            text = text || st.read == Read::Text;
        }
    if (text)
        at.push_back(layout.FixedSize());
    // Each offset is compared only with the last one kept, so duplicates are found only in sorted
    // order.
    std::sort(at.begin(), at.end());
    for (const uint32_t off : at)
        if (readAt.empty() || off / 64 != readAt.back() / 64)
            readAt.push_back(off);
}

// Picks a shortcut for Leaf where the comparison allows one. A step left at Fast::None goes to
// TestLeaf, as do null constants, Bool columns, and an Int column tested against a constant such
// as 2.5.
void Cds::FilterPlan::ChooseFast(Step &st) const
{
    using DataExpr::FlatNode;
    if (st.nullConstant)
        return;
    switch (st.read) {
    case Read::Int:
        if (st.intConstant)
            st.fast = Fast::Int;
        break;
    case Read::Scaled:
        if (st.scaledConstant)
            st.fast = Fast::Scaled;
        break;
    case Read::Float: st.fast = Fast::Float; break;
    case Read::Text:
        // Equality without a prefix '*': the lengths first, then the units (or their weights) in place.
        if ((st.kind == FlatNode::Eq || st.kind == FlatNode::Ne) &&
            ((options & foNoPartialCompare) || !st.text.endsWith(u'*'))) {
            if (options & foCaseInsensitive) {
                st.fast = Fast::TextEqCi;
                // The constant's weights are looked up once here, so that the test of a row needs
                // lookups for the row's text only.
                for (const QChar ch : std::as_const(st.text))
                    st.weights.push_back(ciWeights[ch.unicode()]);
            } else {
                st.fast = Fast::TextEq;
            }
        }
        break;
    case Read::Bool: break;
    }
}

// Flattens a filter made only of ANDs into a list of its comparisons. One Or or Not anywhere
// returns before andLeaves is touched, and Select takes the empty list as the sign to walk the
// tree with Test. A lone comparison gives a list of one.
void Cds::FilterPlan::CollectAndLeaves()
{
    using DataExpr::FlatNode;
    if (steps.empty())
        return;
    std::vector<int> pending{0};
    std::vector<int> leaves;
    while (!pending.empty()) {
        const int at = pending.back();
        pending.pop_back();
        const Step &st = steps[size_t(at)];
        if (st.kind == FlatNode::Or || st.kind == FlatNode::Not)
            return;
        if (st.kind == FlatNode::And) {
            // The stack hands back the last entry first, so the right side is pushed before the
            // left. For (x AND y) AND z the leaves come out as x, y, z.
            pending.push_back(st.b); // the left side is tested first
            pending.push_back(st.a);
        } else {
            leaves.push_back(at);
        }
    }
    for (int at : leaves)
        andLeaves.push_back(&steps[size_t(at)]);
}

namespace {

// Turns a three-way order, negative, zero or positive, into 1 or 0 for the operator. Whatever is
// not listed counts as "greater or equal", so null tests and Like must be answered before this is
// called.
int Answer(DataExpr::FlatNode::Kind kind, int c)
{
    using DataExpr::FlatNode;
    switch (kind) {
    case FlatNode::Eq: return c == 0;
    case FlatNode::Ne: return c != 0;
    case FlatNode::Lt: return c < 0;
    case FlatNode::Le: return c <= 0;
    case FlatNode::Gt: return c > 0;
    default: return c >= 0;
    }
}

template <class T> int Order(T x, T y) { return x < y ? -1 : (x > y ? 1 : 0); }

} // namespace

// Answers one comparison with 1 for true, 0 for false and -1 for unknown, the same three values
// that Test combines. It has to give the same answer as TestLeaf, only sooner.
[[gnu::always_inline]] inline int Cds::FilterPlan::Leaf(const Step &st, const DataRec::View &v) const
{
    using DataExpr::FlatNode;
    if (st.fast == Fast::None)
        return TestLeaf(st, v);
    const bool null = v.IsNull(st.col);
    // Null tests come before the general null check because they never answer unknown: on a null
    // cell IsNull gives 1 and IsNotNull gives 0.
    if (st.fast == Fast::Null)
        return null == (st.kind == FlatNode::IsNull);
    if (null)
        return -1;
    int c = 0;
    switch (st.fast) {
    case Fast::TextEq:
    case Fast::TextEqCi: {
        const QStringView x = v.Str(st.col);
        const qsizetype n = st.text.size();
        bool eq = x.size() == n;
        if (eq && st.fast == Fast::TextEq) {
            // The lengths are known to be equal here, so n units of two bytes each can be compared
            // without reading past either text.
            eq = std::memcmp(x.data(), st.text.constData(), size_t(n) * 2) == 0;
        } else if (eq) {
            for (qsizetype i = 0; i < n; ++i)
                if (ciWeights[x[i].unicode()] != st.weights[size_t(i)]) {
                    eq = false;
                    break;
                }
        }
        // For Eq this is the result itself and for Ne its opposite, so unequal texts give 0 and 1.
        return (st.kind == FlatNode::Eq) == eq;
    }
    case Fast::Int: c = Order(qint64(v.Int(st.col)), st.i); break;
    case Fast::Scaled: {
        const qint64 x = v.Int(st.col);
        // The constant is within the bound but this row's value may not be, in which case TestLeaf
        // compares the two as doubles.
        if (x <= -ScaledExactBelow || x >= ScaledExactBelow)
            return TestLeaf(st, v);
        c = Order(x, st.i);
        break;
    }
    case Fast::Float: c = Order(v.Float(st.col), st.f); break;
    case Fast::None: case Fast::Null: break;
    }
    return Answer(st.kind, c);
}

// Appends the accepted row ids from index positions lo up to, but not including, hi. They come out
// in index order, which the binary searches over the filtered view depend on.
void Cds::FilterPlan::Select(const Store &s, const std::vector<uint32_t> &order, size_t lo, size_t hi,
                             std::vector<uint32_t> &out) const
{
    // The rows' blocks lie apart in memory and each is read once: ask for the lines of a block that the
    // tests read a few rows ahead, so the walk does not wait on every row.
    constexpr size_t Ahead = 16;
    for (size_t i = lo; i < hi; ++i) {
        if (i + Ahead < hi) {
            const uint8_t *ahead = s.rows[order[i + Ahead]].cur.Get()->Bytes();
            for (const uint32_t off : readAt)
                __builtin_prefetch(ahead + off);
        }
        const DataRec::View v(s.layout, s.rows[order[i]].cur);
        bool accepted = true;
        // An empty list means the filter has an Or or a Not. Only 1 accepts a row, so unknown
        // rejects it just as false does.
        if (andLeaves.empty()) {
            accepted = Test(0, v) == 1;
        } else {
            // Comparisons joined by AND only: a row is taken when each says true, so the first other answer
            // ends its test.
            for (const Step *leaf : andLeaves)
                if (Leaf(*leaf, v) != 1) {
                    accepted = false;
                    break;
                }
        }
        if (accepted)
            out.push_back(order[i]);
    }
}

// Evaluates the tree in three-valued logic. For And, false beats unknown: -1 with 0 gives 0, but
// -1 with 1 gives -1. For Or, true beats unknown in the same way, and Not leaves unknown as it is.
// The right side is skipped once the left one settles the answer.
int Cds::FilterPlan::Test(int at, const DataRec::View &v) const
{
    using DataExpr::FlatNode;
    const Step &st = steps[size_t(at)];
    switch (st.kind) {
    case FlatNode::And: {
        const int a = Test(st.a, v);
        if (a == 0)
            return 0;
        const int b = Test(st.b, v);
        return b == 0 ? 0 : (a < 0 || b < 0 ? -1 : 1);
    }
    case FlatNode::Or: {
        const int a = Test(st.a, v);
        if (a == 1)
            return 1;
        const int b = Test(st.b, v);
        return b == 1 ? 1 : (a < 0 || b < 0 ? -1 : 0);
    }
    case FlatNode::Not: {
        const int a = Test(st.a, v);
        return a < 0 ? -1 : 1 - a;
    }
    default: break;
    }
    return Leaf(st, v);
}

// The general comparison, used where no shortcut was chosen or a scaled value is out of bounds. A
// null on either side gives unknown.
int Cds::FilterPlan::TestLeaf(const Step &st, const DataRec::View &v) const
{
    using DataExpr::FlatNode;
    if (st.nullConstant || v.IsNull(st.col))
        return -1;
    int c = 0;
    switch (st.read) {
    case Read::Text:
        if (st.kind == FlatNode::Like)
            return DataExpr::Like(v.Str(st.col), st.text, options & foCaseInsensitive) ? 1 : 0;
        c = DataExpr::CompareTexts(v.Str(st.col), st.text, options, st.kind == FlatNode::Eq || st.kind == FlatNode::Ne);
        break;
    case Read::Int:
        // Two integers are compared as integers, since a double cannot hold every 64-bit value
        // exactly.
        if (st.intConstant) {
            const qint64 x = v.Int(st.col);
            c = x < st.i ? -1 : (x > st.i ? 1 : 0);
            break;
        }
        // An Int column with a non-integer constant passes through the Scaled case untouched,
        // because scaledConstant is set for Scaled columns only, and ends in the comparison of
        // doubles.
        [[fallthrough]];
    case Read::Scaled:
        if (st.scaledConstant) {
            const qint64 x = v.Int(st.col);
            if (x > -ScaledExactBelow && x < ScaledExactBelow) {
                c = x < st.i ? -1 : (x > st.i ? 1 : 0);
                break;
            }
        }
        [[fallthrough]];
    default: {
        const double x = st.read == Read::Int      ? double(v.Int(st.col))
                         : st.read == Read::Scaled ? double(v.Int(st.col)) / Currency::Scale
                         : st.read == Read::Bool   ? (v.Int(st.col) != 0 ? 1.0 : 0.0)
                                                   : v.Float(st.col);
        c = x < st.f ? -1 : (x > st.f ? 1 : 0);
        break;
    }
    }
    return Answer(st.kind, c);
}

// Binary search over the view for a key probe. It returns the first position whose key is not
// below the probe or, with upper, the first one above it. For keys A, C, E and probe C the results
// are 1 and 2; a probe above every key gives the view's size. It works on a filtered view too, as
// filtering keeps key order.
size_t Cds::ViewLowerBound(const TClientDataSet::Private &p, const std::vector<uint8_t> &probe, bool upper)
{
    const Index &ix = p.ActiveIndex();
    size_t lo = 0, hi = p.ViewSize();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const uint32_t id = p.ViewAt(mid);
        const int c = KeyCompare(ix.Key(id), ix.klen[id], probe.data(), probe.size());
        if (upper ? c <= 0 : c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// ---- Private: the view ----

TClientDataSet::Private::Private(TClientDataSet *q)
    : q(q)
    , indexDefs(std::make_unique<TIndexDefs>(q))
    , aggregates(std::make_unique<TAggregates>(q))
{
}

TClientDataSet::Private::~Private()
{
    // The store can be shared with other cursors and outlive this one, so its list must not keep a
    // pointer to a destroyed cursor.
    if (store) {
        auto &v = store->cursors;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
}

// Finds the half-open stretch winLo to winHi of the index that the range covers, or the whole
// index without a range. The work is repeated only after the store's version or the view stamp has
// changed.
void TClientDataSet::Private::Window() const
{
    if (winVersion == store->version && winStamp == viewStamp)
        return;
    const Index &ix = ActiveIndex();
    const auto &o = ix.order;
    winLo = 0;
    winHi = o.size();
    if (rangeOn) {
        // The searched value 0u is a dummy: the comparators ignore it and compare each row's key
        // with the captured probe instead.
        auto lower = [&](const std::vector<uint8_t> &p) {
            return size_t(std::lower_bound(o.begin(), o.end(), 0u, [&](uint32_t a, uint32_t) {
                       return KeyCompare(ix.Key(a), ix.klen[a], p.data(), p.size()) < 0;
                   }) - o.begin());
        };
        auto upper = [&](const std::vector<uint8_t> &p) {
            return size_t(std::upper_bound(o.begin(), o.end(), 0u, [&](uint32_t, uint32_t a) {
                       return KeyCompare(ix.Key(a), ix.klen[a], p.data(), p.size()) > 0;
                   }) - o.begin());
        };
        // With keys 10, 20, 30, 40 and bounds 20 and 30, inclusive ends give positions 1 to 3,
        // which holds 20 and 30. Exclusive ends give 2 to 2, an empty stretch.
        if (hasLo)
            winLo = loExcl ? upper(rangeLo) : lower(rangeLo);
        if (hasHi)
            winHi = hiExcl ? lower(rangeHi) : upper(rangeHi);
        // Crossed bounds become an empty window. Exclusive bounds 20 and 20 on the same keys give
        // 2 and 1, and without this winHi - winLo would wrap round to a huge size.
        if (winHi < winLo)
            winHi = winLo;
    }
    winVersion = store->version;
    winStamp = viewStamp;
}

bool TClientDataSet::Private::Filtering() const { return filterActive; }

bool TClientDataSet::Private::Accepts(uint32_t id) const
{
    const Row &r = store->rows[id];
    // The plan replaces the expression when there is one; with neither, the row goes on to the
    // handler.
    if (filterPlan ? filterPlan->Test(store->layout, r.cur) != 1 : filterExpr && !filterExpr->Accepts(RecRow(*store, r.cur)))
        return false;
    if (q->OnFilterRecord) {
        auto *self = const_cast<Private *>(this);
        const TDataSetState saved = q->state;
        const uint32_t savedRow = filterRow;
        // The handler reads fields as usual, so the row under test is named in filterRow and the
        // state set to dsFilter for the call. Both are put back even if the handler throws, or the
        // dataset would be stuck on that row.
        self->filterRow = id;
        self->q->state = dsFilter;
        bool accept = true;
        try {
            q->OnFilterRecord(q, accept);
        } catch (...) {
            self->q->state = saved;
            self->filterRow = savedRow;
            throw;
        }
        self->q->state = saved;
        self->filterRow = savedRow;
        return accept;
    }
    return true;
}

const std::vector<uint32_t> &TClientDataSet::Private::Filtered() const
{
    if (fviewVersion == store->version && fviewStamp == viewStamp)
        return fview;
    Window();
    fview.clear();
    const auto &o = ActiveIndex().order;
    // Select knows only the plan, so a handler forces the row-by-row path through Accepts.
    if (filterPlan && !q->OnFilterRecord)
        filterPlan->Select(*store, o, winLo, winHi, fview);
    else
        for (size_t i = winLo; i < winHi; ++i)
            if (Accepts(o[i]))
                fview.push_back(o[i]);
    // Marked as current only after the loop: if a handler throws halfway, the next call rebuilds
    // the list rather than using a partial one.
    fviewVersion = store->version;
    fviewStamp = viewStamp;
    return fview;
}

size_t TClientDataSet::Private::ViewSize() const
{
    if (!store)
        return 0;
    if (Filtering())
        return Filtered().size();
    Window();
    return winHi - winLo;
}

// The position must be below ViewSize(); it indexes the filtered list or the window directly.
uint32_t TClientDataSet::Private::ViewAt(size_t pos) const
{
    if (Filtering())
        return Filtered()[pos];
    Window();
    return ActiveIndex().order[winLo + pos];
}

// Finds where a row sits in the view, or where it would sit if the filter or range hides it; found
// tells the two apart. The id is checked at the first key not below the row's own, so this relies
// on index keys being distinct for each row.
size_t TClientDataSet::Private::LowerPos(uint32_t id, bool &found) const
{
    found = false;
    const Index &ix = ActiveIndex();
    // A row that is not live is not searched for; the position noted by OnBefore stands in, or 0
    // if there was none.
    if (!store->rows[id].live)
        return size_t(std::max(pendingPos, 0));
    const uint8_t *k = ix.Key(id);
    const uint32_t n = ix.klen[id];
    auto less = [&](uint32_t a, uint32_t) { return KeyCompare(ix.Key(a), ix.klen[a], k, n) < 0; };
    size_t pos;
    if (Filtering()) {
        const auto &f = Filtered();
        pos = size_t(std::lower_bound(f.begin(), f.end(), 0u, less) - f.begin());
        found = pos < f.size() && f[pos] == id;
    } else {
        Window();
        const auto &o = ix.order;
        const auto it = std::lower_bound(o.begin() + long(winLo), o.begin() + long(winHi), 0u, less);
        pos = size_t(it - o.begin()) - winLo;
        found = it != o.begin() + long(winHi) && *it == id;
    }
    return pos;
}

int TClientDataSet::Private::CurPos() const
{
    if (!store || cur == NoRow)
        return -1;
    // The row id is part of the cache test because the cursor can move without any change to the
    // store or the view.
    if (curPosVersion == store->version && curPosStamp == viewStamp && curPosId == cur)
        return curPos;
    bool found;
    const size_t pos = LowerPos(cur, found);
    curPos = found ? int(pos) : -1;
    curPosVersion = store->version;
    curPosStamp = viewStamp;
    curPosId = cur;
    return curPos;
}

void TClientDataSet::Private::RefreshCalc()
{
    if (calcCols.empty())
        return;
    DataRec::Builder b(calcLayout);
    // The calculated values are blanked first, so nothing from the previous row remains when there
    // is no handler or no current row.
    calcRec = b.Finish();
    if (!q->OnCalcFields || (cur == NoRow && q->state != dsInsert && q->state != dsEdit))
        return;
    const TDataSetState saved = q->state;
    q->state = dsCalcFields;
    try {
        q->OnCalcFields(q);
    } catch (...) {
        q->state = saved;
        throw;
    }
    q->state = saved;
}

void TClientDataSet::Private::AfterMove()
{
    RefreshCalc();
    for (TField *f : q->fields)
        if (f->DataType() == ftDataSet)
            if (auto *df = dynamic_cast<TDataSetField *>(f); df && df->nested)
                df->nested->d->FollowOwner();
}

void TClientDataSet::Private::SetCurrent(uint32_t id, bool scrollEvents)
{
    if (scrollEvents)
        q->Fire(q->BeforeScroll);
    // BeforeScroll has fired while cur still named the old row. From here the new row is in place,
    // and calculated fields and nested datasets are brought up to date before listeners hear of
    // the scroll.
    cur = id;
    bof = eof = id == NoRow;
    AfterMove();
    q->DataEvent(deDataSetScroll);
    if (scrollEvents)
        q->Fire(q->AfterScroll);
}

void TClientDataSet::Private::GoPos(long long pos)
{
    const size_t n = ViewSize();
    if (n == 0) {
        SetCurrent(NoRow);
        return;
    }
    // Out-of-range positions land on the nearest end: in a view of 10 rows, -5 goes to 0 and 99 to
    // 9.
    pos = std::clamp<long long>(pos, 0, (long long)n - 1);
    SetCurrent(ViewAt(size_t(pos)));
}

// Notes the current row's position before it changes, because afterwards its old place can no
// longer be looked up. OnAfter uses it to choose a neighbour.
void TClientDataSet::Private::OnBefore(uint32_t id)
{
    if (id == cur && cur != NoRow)
        pendingPos = CurPos();
}

void TClientDataSet::Private::OnAfter(uint32_t id)
{
    if (id == cur && cur != NoRow) {
        bool found = false;
        const size_t pos = store->rows[id].live ? LowerPos(id, found) : 0;
        (void)pos;
        if (!found) {
            const size_t n = ViewSize();
            const int p = pendingPos < 0 ? 0 : pendingPos;
            // The row that moved into the old position becomes current, or the new last row.
            // Removing position 1 of 4 leaves 3 rows and selects position 1; removing position 3
            // selects position 2.
            cur = n == 0 ? NoRow : ViewAt(std::min<size_t>(size_t(p), n - 1));
            if (cur == NoRow)
                bof = eof = true;
            // The cursor that made the change is left out here, and a cursor outside browse state
            // is not recalculated.
            if (store->actor != this && q->state == dsBrowse)
                AfterMove();
        }
    } else if (cur == NoRow && store->rows[id].live && q->state == dsBrowse && store->actor != this) {
        const size_t n = ViewSize();
        if (n) {
            cur = ViewAt(0);
            bof = eof = false;
            AfterMove();
        }
    }
    if (store->actor != this)
        q->DataEvent(deDataSetChange);
}

void TClientDataSet::Private::OnReset()
{
    // Must come first, or ViewSize and ViewAt could answer from the cached view.
    InvalidateView();
    cur = ViewSize() ? ViewAt(0) : NoRow;
    bof = true;
    eof = cur == NoRow;
    if (store->actor != this)
        q->DataEvent(deDataSetChange);
}

// Runs read as if the row at pos were current, without moving the cursor or firing scroll events.
// It returns false, without calling read, when the dataset is closed or pos is outside the view.
bool TClientDataSet::ReadViewRow(int pos, const std::function<void()> &read) const
{
    if (!Active() || pos < 0 || size_t(pos) >= d->ViewSize())
        return false;
    const uint32_t id = d->ViewAt(size_t(pos));
    // The row being edited or browsed is already the one that fields read, so no state needs
    // swapping.
    if ((state == dsEdit && id == d->editId) || (state == dsBrowse && id == d->cur)) {
        read();
        return true;
    }
    // The filter state reads the row it names; the state is set directly, as for a filter, so that no
    // state change reaches the data sources.
    auto *self = const_cast<TClientDataSet *>(this);
    const TDataSetState saved = state;
    const uint32_t savedRow = d->filterRow;
    const bool savedPeek = d->peeking;
    self->d->filterRow = id;
    self->d->peeking = true;
    self->state = dsFilter;
    // Used on both the normal and the throwing path; the old values are saved rather than reset so
    // that calls can nest.
    auto restore = [&] {
        self->state = saved;
        self->d->filterRow = savedRow;
        self->d->peeking = savedPeek;
    };
    try {
        read();
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return true;
}
