// Cds::Store: the rows, their encoded index keys (memcmp order), index upkeep on every row change, the
// logged operations and their undo, and the notices that keep the cursors on their rows.

#include "Platform/data/CdsPrivate.h"

#include "Platform/data/Collation.h"
#include "Platform/rtl/LargeBuffer.h"

#include <algorithm>
#include <cstring>

namespace Cds {

namespace {

// From this many columns a name is found by a hash.
constexpr size_t IndexedColumnsFrom = 24;

// Most significant byte first, so that memcmp orders the bytes as it would the numbers: 258 ends
// in 01 02, above 255, which ends in 00 FF.
void PutBE64(std::vector<uint8_t> &out, uint64_t v)
{
    uint8_t b[8];
    for (int i = 7; i >= 0; --i) {
        b[i] = uint8_t(v);
        v >>= 8;
    }
    out.insert(out.end(), b, b + 8);
}

// Maps a double to an integer of the same order: a positive number gets its top bit set, a
// negative one has all bits inverted, so that larger magnitudes sort lower. 1.0 gives BFF0...,
// -1.0 gives 400F... and -2.0 gives 3FFF....
uint64_t OrderedDouble(double d)
{
    if (d == 0)
        d = 0; // -0 and 0 are one key
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return (bits & (uint64_t(1) << 63)) ? ~bits : bits | (uint64_t(1) << 63);
}

// Returns 0 for every key that begins with the probe, however much longer it is. A key that runs
// out first counts as less, so lower_bound with this finds the first key of the matching run.
int ComparePrefix(const uint8_t *key, uint32_t klen, const uint8_t *probe, size_t plen)
{
    const int r = std::memcmp(key, probe, std::min<size_t>(klen, plen));
    if (r != 0)
        return r;
    return klen < plen ? -1 : 0;
}

std::vector<DataRec::Column> LayoutColumns(const std::vector<ColumnDef> &cols)
{
    std::vector<DataRec::Column> out;
    out.reserve(cols.size());
    for (const ColumnDef &c : cols)
        out.push_back({c.type, DataRec::SlotOf(c.type)});
    return out;
}

} // namespace

bool Index::SameAs(const std::vector<KeyPart> &p, bool u) const
{
    if (u != unique || p.size() != parts.size())
        return false;
    for (size_t i = 0; i < p.size(); ++i)
        if (p[i].col != parts[i].col || p[i].desc != parts[i].desc || p[i].ci != parts[i].ci)
            return false;
    return true;
}

Store::Store(std::vector<ColumnDef> cols)
    : columns(std::move(cols))
    , layout(LayoutColumns(columns))
{
    // An empty store's natural order is already complete, so AddLive can insert into it without a
    // Build.
    natural.built = true;
    if (columns.size() >= IndexedColumnsFrom)
        for (size_t i = 0; i < columns.size(); ++i) {
            const QString key = columns[i].name.toCaseFolded();
            // Of names that differ only by case the first column wins, as in the search in order.
            if (!columnIndex.contains(key))
                columnIndex.insert(key, int(i));
        }
}

int Store::ColumnIndex(const QString &name) const
{
    // A wide table's expressions (an aggregate per column) name its columns by a hash, a narrow one's in order.
    if (columns.size() >= IndexedColumnsFrom)
        return columnIndex.value(name.toCaseFolded(), -1);
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Appends one column's part of a key. A flag byte comes first, 0 for null and 1 for a value, so
// nulls sort before all values and need no further bytes.
void Store::EncodePart(const KeyPart &p, const DataRec::View &v, bool partial, std::vector<uint8_t> &out) const
{
    const size_t start = out.size();
    const TFieldType type = columns[size_t(p.col)].type;
    if (v.IsNull(p.col)) {
        out.push_back(0);
    } else {
        out.push_back(1);
        switch (layout.Col(p.col).slot) {
        // Flipping the sign bit puts negative numbers below the others: -1 becomes 7FFF... and 0
        // becomes 8000....
        case DataRec::Slot::Int:
            if (type == ftBoolean)
                out.push_back(v.Int(p.col) ? 1 : 0);
            else
                PutBE64(out, uint64_t(v.Int(p.col)) ^ (uint64_t(1) << 63));
            break;
        case DataRec::Slot::Float:
            PutBE64(out, OrderedDouble(v.Float(p.col)));
            break;
        case DataRec::Slot::Var:
            if (type == ftFMTBcd) {
                // The value is held as text but has to sort as a number, with 9 before 10.
                PutBE64(out, OrderedDouble(v.String(p.col).toDouble()));
            } else if (IsStringType(type) || type == ftMemo || type == ftWideMemo || type == ftFmtMemo) {
                const uint16_t *w = p.ci ? Collation::CaseInsensitiveWeights() : Collation::CaseSensitiveWeights();
                const QStringView s = v.Str(p.col);
                const size_t at = out.size();
                // Makes room once and writes in place; each UTF-16 unit gives a two-byte weight,
                // high byte first.
                out.resize(at + size_t(s.size()) * 2);
                uint8_t *o = out.data() + at;
                for (QChar c : s) {
                    const uint16_t x = w[c.unicode()];
                    *o++ = uint8_t(x >> 8);
                    *o++ = uint8_t(x);
                }
                // The two zero bytes end the text, so that "ab" sorts before "abc" and the next
                // part cannot run into this one. A partial key goes without them, so that "ab" is
                // also a prefix of the key for "abc".
                if (!partial) {
                    out.push_back(0);
                    out.push_back(0);
                }
            } else {
                const uint8_t *b = v.VarPtr(p.col);
                const uint32_t n = v.VarLen(p.col);
                for (uint32_t i = 0; i < n; ++i) {
                    out.push_back(b[i]);
                    // A zero inside the data is written as 00 FF and so cannot be taken for the
                    // end mark 00 00: the bytes 01 00 02 become 01 00 FF 02 00 00.
                    if (b[i] == 0)
                        out.push_back(0xFF);
                }
                if (!partial) {
                    out.push_back(0);
                    out.push_back(0);
                }
            }
            break;
        }
    }
    // Inverts the whole part, flag and end mark included: in a descending column nulls come last
    // and "abc" comes before "ab".
    if (p.desc)
        for (size_t i = start; i < out.size(); ++i)
            out[i] = uint8_t(~out[i]);
}

void Store::EncodeKey(const Index &ix, const DataRec::Rec &rec, int64_t ord, std::vector<uint8_t> &out) const
{
    out.clear();
    const DataRec::View v(layout, rec);
    for (const KeyPart &p : ix.parts)
        EncodePart(p, v, false, out);
    // The row's ord ends every full key, so rows with equal columns stand in natural order. Code
    // that compares columns alone takes these 8 bytes off. The natural index has no parts, and its
    // key is the ord only.
    PutBE64(out, uint64_t(ord) ^ (uint64_t(1) << 63));
}

// Makes a search probe from the first count parts, without the ord, for comparing by prefix. With
// partialLast the last of them stays open at its end, which matters only for text and byte
// columns.
void Store::EncodePrefix(const Index &ix, const DataRec::Rec &rec, int count, bool partialLast, std::vector<uint8_t> &out) const
{
    out.clear();
    const DataRec::View v(layout, rec);
    for (int i = 0; i < count && i < int(ix.parts.size()); ++i)
        EncodePart(ix.parts[size_t(i)], v, partialLast && i == count - 1, out);
}

Index *Store::GetIndex(const std::vector<KeyPart> &parts, bool unique)
{
    if (parts.empty() && !unique)
        return &natural;
    for (auto &ix : indexes)
        if (ix->SameAs(parts, unique)) {
            // An index may be kept yet not built, after a Build that found duplicates; asking for
            // it tries again and may raise the key violation once more.
            if (!ix->built)
                Build(*ix);
            return ix.get();
        }
    auto ix = std::make_unique<Index>();
    ix->parts = parts;
    ix->unique = unique;
    // Built before it joins the list: if a unique index meets duplicates, the exception leaves the
    // list unchanged.
    Build(*ix);
    indexes.push_back(std::move(ix));
    return indexes.back().get();
}

// Makes the index anew from the live rows: encodes all keys into one arena, sorts the ids by key,
// then checks a unique index for duplicates. Earlier contents do not matter, so Renumber can use
// it on a built index.
void Store::Build(Index &ix)
{
    ix.order.clear();
    ix.arena.clear();
    ix.garbage = 0;
    ix.koff.assign(rows.size(), 0);
    ix.klen.assign(rows.size(), 0);
    std::vector<uint32_t> ids;
    ids.reserve(liveCount);
    std::vector<uint8_t> key;
    for (uint32_t id = 0; id < rows.size(); ++id) {
        const Row &r = rows[id];
        if (!r.live)
            continue;
        EncodeKey(ix, r.cur, r.ord, key);
        if (ids.empty()) // room for keys like the first, a long text's not taken as the measure
        {
            ix.arena.reserve(std::min<size_t>(key.size(), 64) * liveCount);
            AdviseHugePages(ix.arena.data(), qsizetype(ix.arena.capacity()));
        }
        ix.koff[id] = uint32_t(ix.arena.size());
        ix.klen[id] = uint32_t(key.size());
        ix.arena.insert(ix.arena.end(), key.begin(), key.end());
        ids.push_back(id);
    }
    // Taken only now that the arena has stopped growing, since growth may move its bytes.
    const uint8_t *base = ix.arena.data();
    const uint32_t *off = ix.koff.data(), *len = ix.klen.data();
    // The bytes every key begins with (a text column's common start: "Kraj ", the flag byte) decide
    // nothing: each row's sort head is the eight bytes after them, so that most comparisons end there.
    size_t common = ids.empty() ? 0 : len[ids[0]];
    // Comparing each key with the first is enough to find the start they all share; the length can
    // only shrink, and at 0 the search ends.
    for (size_t i = 1; i < ids.size() && common > 0; ++i) {
        const uint8_t *a = base + off[ids[0]], *b = base + off[ids[i]];
        const size_t n = std::min<size_t>(common, len[ids[i]]);
        size_t k = 0;
        while (k < n && a[k] == b[k])
            ++k;
        common = k;
    }
    struct Item { uint64_t head; uint32_t id; };
    std::vector<Item> items;
    items.reserve(ids.size());
    for (uint32_t id : ids) {
        const uint8_t *k = base + off[id] + common;
        const size_t n = len[id] - common;
        uint64_t head = 0;
        // Packs the bytes with the first one highest, so comparing heads as numbers compares the
        // bytes in order. A key with only 41 42 left gives 4142000000000000.
        for (size_t i = 0; i < 8; ++i)
            head = (head << 8) | (i < n ? k[i] : 0);
        items.push_back({head, id});
    }
    const uint32_t skip = uint32_t(common) + 8;
    std::sort(items.begin(), items.end(), [&](const Item &a, const Item &b) {
        if (a.head != b.head)
            return a.head < b.head;
        const uint32_t la = len[a.id], lb = len[b.id];
        // With equal heads, a key that ends within its head matches the start of the other one,
        // its zero padding included, so the shorter goes first. The result must be the order of
        // ComparePrefix, or the binary searches in IndexInsert and IndexRemove would miss.
        if (la <= skip || lb <= skip)
            return la < lb;
        const int r = std::memcmp(base + off[a.id] + skip, base + off[b.id] + skip, std::min(la, lb) - skip);
        return r != 0 ? r < 0 : la < lb;
    });
    ix.order.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        ix.order[i] = items[i].id;
    ix.built = true;
    if (ix.unique)
        for (size_t i = 1; i < ix.order.size(); ++i) {
            const uint32_t a = ix.order[i - 1], b = ix.order[i];
            // Equal column values stand next to each other after the sort, so neighbours are
            // enough; the last 8 bytes, the ord, are left out. Null encodes like any value, so two
            // rows with the same null key also collide.
            if (ix.klen[a] == ix.klen[b] && std::memcmp(ix.Key(a), ix.Key(b), ix.klen[a] - 8) == 0) {
                // Takes the index out of upkeep, as the row changes skip one that is not built.
                ix.built = false;
                throw EDatabaseError(QStringLiteral("Key violation."));
            }
        }
}

// Encodes the row as it stands in rows, so its record and ord must be set beforehand, and the id
// must not be in the index yet. Uniqueness is not checked here.
void Store::IndexInsert(Index &ix, uint32_t id)
{
    if (ix.koff.size() < rows.size()) {
        ix.koff.resize(rows.size());
        ix.klen.resize(rows.size());
    }
    std::vector<uint8_t> key;
    EncodeKey(ix, rows[id].cur, rows[id].ord, key);
    // Removed keys leave their bytes behind. Once these exceed both 1 MB and half the arena, the
    // keys in use move to a fresh one: 3 MB with 2 MB unused is compacted, 100 MB with 40 MB
    // unused is not. The new key is not in order yet and is appended afterwards.
    if (ix.garbage > (1u << 20) && ix.garbage > ix.arena.size() / 2) {
        std::vector<uint8_t> fresh;
        fresh.reserve(ix.arena.size() - ix.garbage + key.size());
        for (uint32_t other : ix.order) {
            const uint32_t o = uint32_t(fresh.size());
            fresh.insert(fresh.end(), ix.Key(other), ix.Key(other) + ix.klen[other]);
            // Changed only after the copy, which still finds the key by its old offset.
            ix.koff[other] = o;
        }
        ix.arena.swap(fresh);
        ix.garbage = 0;
    }
    ix.koff[id] = uint32_t(ix.arena.size());
    ix.klen[id] = uint32_t(key.size());
    ix.arena.insert(ix.arena.end(), key.begin(), key.end());
    // Fetched after the append, which may have moved the arena.
    const uint8_t *k = ix.Key(id);
    const auto it = std::lower_bound(ix.order.begin(), ix.order.end(), id, [&](uint32_t a, uint32_t) {
        return ComparePrefix(ix.Key(a), ix.klen[a], k, key.size()) < 0;
    });
    ix.order.insert(it, id);
}

// Searches by the key stored at insertion, not by one encoded from the row, so it finds the entry
// even if the record has been replaced since.
void Store::IndexRemove(Index &ix, uint32_t id)
{
    const uint8_t *k = ix.Key(id);
    const uint32_t n = ix.klen[id];
    auto it = std::lower_bound(ix.order.begin(), ix.order.end(), id, [&](uint32_t a, uint32_t) {
        return ComparePrefix(ix.Key(a), ix.klen[a], k, n) < 0;
    });
    if (it == ix.order.end() || *it != id)
        it = std::find(ix.order.begin(), ix.order.end(), id); // never expected; keeps the index sound
    if (it != ix.order.end())
        ix.order.erase(it);
    ix.garbage += n;
}

// Raises a key violation if another live row has the same columns in a built unique index; changes
// nothing. InsertRow and ModifyRow do not call it, so it belongs before them. The row's own id is
// passed over, which lets an edit keep its key.
void Store::CheckUnique(uint32_t id, const DataRec::Rec &rec, int64_t ord) const
{
    std::vector<uint8_t> key;
    for (const auto &ix : indexes) {
        if (!ix->unique || !ix->built)
            continue;
        EncodeKey(*ix, rec, ord, key);
        const size_t n = key.size() - 8;
        const auto it = std::lower_bound(ix->order.begin(), ix->order.end(), 0u, [&](uint32_t a, uint32_t) {
            return ComparePrefix(ix->Key(a), ix->klen[a] - 8, key.data(), n) < 0;
        });
        // Walks the run of equal keys, since the first may be the row itself. The length is
        // compared too, because ComparePrefix also returns 0 for longer keys.
        for (auto j = it; j != ix->order.end(); ++j) {
            if (ComparePrefix(ix->Key(*j), ix->klen[*j] - 8, key.data(), n) != 0 || ix->klen[*j] - 8 != n)
                break;
            if (*j != id)
                throw EDatabaseError(QStringLiteral("Key violation."));
        }
    }
}

uint32_t Store::AddLive(DataRec::Rec rec, int64_t ord, uint8_t status)
{
    // An id is the row's position in rows. Rows are marked as not live instead of being erased, so
    // ids in the log and the indexes stay valid.
    const uint32_t id = uint32_t(rows.size());
    Row r;
    r.cur = std::move(rec);
    r.ord = ord;
    r.status = status;
    r.live = true;
    rows.push_back(std::move(r));
    maxOrd = std::max(maxOrd, ord);
    ++liveCount;
    ++version;
    IndexInsert(natural, id);
    for (auto &ix : indexes)
        if (ix->built)
            IndexInsert(*ix, id);
    // Sent last, when the row stands in all built indexes. There is no NotifyBefore, as the row
    // had no place before.
    NotifyAfter(id);
    return id;
}

// Replaces the record and moves the row in the built indexes. The natural index is not touched,
// because its key holds only the ord. A row that is not live just gets the record; its keys are
// made when SetLive brings it back.
void Store::SetRec(uint32_t id, DataRec::Rec rec)
{
    Row &r = rows[id];
    NotifyBefore(id);
    if (r.live)
        for (auto &ix : indexes)
            if (ix->built)
                IndexRemove(*ix, id);
    r.cur = std::move(rec);
    if (r.live)
        for (auto &ix : indexes)
            if (ix->built)
                IndexInsert(*ix, id);
    ++version;
    NotifyAfter(id);
}

void Store::SetLive(uint32_t id, bool live)
{
    Row &r = rows[id];
    // No change means no notice and no new version. RevertRow relies on this for an inserted row
    // that has already been deleted.
    if (r.live == live)
        return;
    NotifyBefore(id);
    if (live) {
        r.live = true;
        ++liveCount;
        // Encodes r.cur, so a caller that restores an older record has to set it before calling.
        IndexInsert(natural, id);
        for (auto &ix : indexes)
            if (ix->built)
                IndexInsert(*ix, id);
    } else {
        IndexRemove(natural, id);
        for (auto &ix : indexes)
            if (ix->built)
                IndexRemove(*ix, id);
        r.live = false;
        --liveCount;
    }
    ++version;
    NotifyAfter(id);
}

// Deleting the last row does not lower maxOrd, so a row added later still goes after the place an
// undo would restore. Renumbering beyond 2^62 keeps the addition from overflowing.
int64_t Store::OrdAfterLast()
{
    if (maxOrd > (int64_t(1) << 62))
        Renumber();
    return maxOrd + OrdGap;
}

// Gives a number halfway between the row and the live one before it: between 1000 and 2000 it is
// 1500, between 1000 and 1001 there is none. Then all rows are renumbered and the second pass
// reads the new numbers.
int64_t Store::OrdBefore(uint32_t id)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int64_t here = rows[id].ord;
        const auto it = std::lower_bound(natural.order.begin(), natural.order.end(), here,
                                         [&](uint32_t a, int64_t v) { return rows[a].ord < v; });
        // Nothing live comes before the first row, so the number simply goes one gap lower, and
        // may become negative.
        if (it == natural.order.begin())
            return here - OrdGap;
        const int64_t prev = rows[*(it - 1)].ord;
        if (here - prev > 1)
            return prev + (here - prev) / 2;
        Renumber();
    }
    return rows[id].ord - 1; // not reached: renumbering leaves gaps
}

void Store::Renumber()
{
    // Every row keeps its place, also the deleted ones that an undo may bring back.
    std::vector<uint32_t> all(rows.size());
    for (uint32_t i = 0; i < rows.size(); ++i)
        all[i] = i;
    std::stable_sort(all.begin(), all.end(), [&](uint32_t a, uint32_t b) { return rows[a].ord < rows[b].ord; });
    int64_t ord = 0;
    for (uint32_t id : all) {
        ord += OrdGap;
        rows[id].ord = ord;
    }
    maxOrd = ord;
    Build(natural);
    // Each key ends in the ord, so all built indexes hold outdated keys now. Ords a caller fetched
    // earlier are outdated as well.
    for (auto &ix : indexes)
        if (ix->built)
            Build(*ix);
    ++version;
}

uint32_t Store::InsertRow(DataRec::Rec rec, int64_t ord)
{
    // Without the log the row counts as unmodified at once, and there is nothing for UndoLast to
    // take back.
    const uint32_t id = AddLive(std::move(rec), ord, logChanges ? usInserted : usUnmodified);
    if (logChanges) {
        LogEntry e;
        e.op = LogEntry::Insert;
        e.id = id;
        e.statusBefore = StatusGone;
        log.push_back(std::move(e));
    }
    return id;
}

void Store::ModifyRow(uint32_t id, DataRec::Rec rec)
{
    Row &r = rows[id];
    if (logChanges) {
        LogEntry e;
        e.op = LogEntry::Modify;
        e.id = id;
        // Copying a Rec only raises the block's count, so keeping the old record is cheap. It has
        // to happen before SetRec replaces it.
        e.before = r.cur;
        e.origBefore = r.orig;
        e.statusBefore = r.status;
        log.push_back(std::move(e));
        // Only the first edit saves the original; a second one leaves it alone. An inserted row
        // stays inserted and gets no original.
        if (r.status == usUnmodified) {
            r.orig = r.cur;
            r.status = usModified;
        }
    }
    SetRec(id, std::move(rec));
}

void Store::DeleteRow(uint32_t id)
{
    Row &r = rows[id];
    if (logChanges) {
        LogEntry e;
        e.op = LogEntry::Delete;
        e.id = id;
        e.before = r.cur;
        e.origBefore = r.orig;
        e.statusBefore = r.status;
        log.push_back(std::move(e));
        // A row inserted under the same log leaves nothing to report as deleted, so it is simply
        // gone. Its log entries remain, and undo can still bring it back.
        r.status = r.status == usInserted ? StatusGone : uint8_t(usDeleted);
    } else {
        r.status = StatusGone;
    }
    SetLive(id, false);
}

// Takes back the newest logged operation. SetRec and SetLive write no log, so an undo is not
// itself recorded, and repeated calls go back step by step.
void Store::UndoLast()
{
    if (log.empty())
        return;
    LogEntry e = std::move(log.back());
    log.pop_back();
    Row &r = rows[e.id];
    switch (e.op) {
    case LogEntry::Insert:
        r.status = StatusGone;
        SetLive(e.id, false);
        break;
    case LogEntry::Modify:
        r.status = e.statusBefore;
        r.orig = e.origBefore;
        SetRec(e.id, e.before);
        break;
    case LogEntry::Delete:
        r.status = e.statusBefore;
        r.orig = e.origBefore;
        // Set before SetLive, which encodes the index keys from it.
        r.cur = e.before;
        SetLive(e.id, true);
        break;
    }
}

// Puts a row back to its state before its first logged change. With modify, modify and delete
// logged, the first modify holds the record to restore, and all three entries go.
void Store::RevertRow(uint32_t id)
{
    auto first = std::find_if(log.begin(), log.end(), [&](const LogEntry &e) { return e.id == id; });
    if (first == log.end())
        return;
    // A copy, since the removal below shifts or destroys the entry that first points to.
    const LogEntry e = *first;
    log.erase(std::remove_if(log.begin(), log.end(), [&](const LogEntry &x) { return x.id == id; }), log.end());
    Row &r = rows[id];
    // The row did not exist before the log, so reverting removes it, whatever was done to it
    // afterwards.
    if (e.op == LogEntry::Insert) {
        r.status = StatusGone;
        SetLive(id, false);
        return;
    }
    r.status = e.statusBefore;
    r.orig = e.origBefore;
    if (r.live) {
        SetRec(id, e.before);
    } else {
        r.cur = e.before;
        SetLive(id, true);
    }
}

// Accepts the logged changes as the new base state; nothing can be undone after this. Live rows
// and their index entries stay as they are, so no cursor is notified.
void Store::MergeLog()
{
    log.clear();
    for (Row &r : rows) {
        if (r.live) {
            r.status = usUnmodified;
        } else {
            r.status = StatusGone;
            // With the log empty no undo can need a deleted row's record. The row itself stays, to
            // keep the other ids valid.
            r.cur.Reset();
        }
        r.orig.Reset();
    }
    ++version;
}

// SetRec and SetLive call this while the row still has its old place in the indexes, and
// NotifyAfter once it has the new one.
void Store::NotifyBefore(uint32_t id)
{
    for (auto *c : cursors)
        c->OnBefore(id);
}

void Store::NotifyAfter(uint32_t id)
{
    for (auto *c : cursors)
        c->OnAfter(id);
}

void Store::NotifyReset()
{
    for (auto *c : cursors)
        c->OnReset();
}

} // namespace Cds
