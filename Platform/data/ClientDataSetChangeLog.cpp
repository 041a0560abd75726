// TClientDataSet: the change log, save points and the delta.

#include "Platform/data/CdsPrivate.h"

#include "Platform/data/BinaryPacket.h"
#include "Platform/data/Field.h"

using namespace Cds;

// ---- change log ----

bool TClientDataSet::LogChanges() const { return d->store ? d->store->logChanges : true; }
// On a closed table the value is dropped, and LogChanges() goes on reporting true.
void TClientDataSet::SetLogChanges(bool value)
{
    if (d->store)
        d->store->logChanges = value;
}
int TClientDataSet::ChangeCount() const { return d->store ? int(d->store->log.size()) : 0; }

TUpdateStatus TClientDataSet::UpdateStatus() const
{
    // Checked before the store, so a row still being inserted reads as inserted whatever the
    // current row's stored status is.
    if (state == dsInsert)
        return usInserted;
    if (!d->store || d->cur == NoRow)
        return usUnmodified;
    const uint8_t st = d->store->rows[d->cur].status;
    // The status byte is cast as it stands, so its values other than StatusGone must keep matching
    // TUpdateStatus.
    return st == StatusGone ? usUnmodified : TUpdateStatus(st);
}

// A save point is simply the log's length at that moment; returning to it means undoing entries
// until the log is that short again.
int TClientDataSet::SavePoint() const { return ChangeCount(); }

void TClientDataSet::SetSavePoint(int value)
{
    if (!Active())
        Raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
    // The pending edit is cancelled before the range check, so it is lost even when value is then
    // rejected.
    Cancel();
    if (value < 0 || value > ChangeCount())
        Raise(QStringLiteral("Invalid save point"));
    {
        ActorScope scope(d->store.get(), d.get());
        // Undoes newest first: with 5 entries and value 3, the fifth goes, then the fourth; with
        // value 5 nothing is undone. The loop ends only because UndoLast shortens the log.
        while (ChangeCount() > value)
            d->store->UndoLast();
    }
    // The undo may have taken the current row away or left it outside the view (negative
    // position); the cursor then goes to the view's start.
    if (d->cur == NoRow || !d->store->rows[d->cur].live || d->CurPos() < 0)
        d->GoPos(0);
    else
        d->AfterMove();
    DataEvent(deDataSetChange);
}

bool TClientDataSet::UndoLastChange(bool followChange)
{
    if (!Active() || ChangeCount() == 0)
        return false;
    Cancel();
    // Read before the undo, which takes this entry off the log.
    const uint32_t id = d->store->log.back().id;
    {
        ActorScope scope(d->store.get(), d.get());
        d->store->UndoLast();
    }
    // A row that is no longer live cannot be followed. A live one is searched for in the view, and
    // if it is not found there the cursor is handled as without followChange.
    if (followChange && d->store->rows[id].live) {
        d->InvalidateView();
        bool found;
        d->LowerPos(id, found);
        if (found) {
            d->SetCurrent(id);
            return true;
        }
    }
    if (d->cur == NoRow || !d->store->rows[d->cur].live)
        d->GoPos(0);
    DataEvent(deDataSetChange);
    return true;
}

void TClientDataSet::CancelUpdates() { SetSavePoint(0); }

void TClientDataSet::RevertRecord()
{
    if (!Active())
        return;
    Cancel();
    if (d->cur == NoRow)
        return;
    {
        ActorScope scope(d->store.get(), d.get());
        // Noted while the row still has its place in the view, so that the cursor can go to the
        // same position if the revert removes the row.
        d->pendingPos = d->CurPos();
        d->store->RevertRow(d->cur);
    }
    if (d->cur != NoRow && !d->store->rows[d->cur].live)
        d->GoPos(d->pendingPos);
    d->AfterMove();
    DataEvent(deDataSetChange);
}

namespace {

// Merges the change logs of the tables nested in the rows' data-set values, at every depth, so that merged
// rows carry no changed lines either. True when a nested table held changes.
bool MergeNestedLogs(Store &s, int depth)
{
    bool merged = false;
    if (depth >= MaxNesting)
        return false;
    std::unique_ptr<DataRec::Builder> b;
    for (size_t c = 0; c < s.columns.size(); ++c) {
        if (s.columns[c].type != ftDataSet)
            continue;
        if (!b)
            b = std::make_unique<DataRec::Builder>(s.layout);
        for (uint32_t id = 0; id < uint32_t(s.rows.size()); ++id) {
            Row &r = s.rows[id];
            if (!r.live || !r.cur)
                continue;
            const DataRec::View v(s.layout, r.cur);
            if (v.IsNull(int(c)) || v.VarLen(int(c)) == 0)
                continue;
            const std::shared_ptr<Store> inner = ReadBinaryPacket(v.Bytes(int(c)), depth + 1);
            // The deeper tables are merged first. A table whose own log is empty must still be
            // rewritten when one below it changed, since its packet contains theirs.
            if (!MergeNestedLogs(*inner, depth + 1) && inner->log.empty())
                continue;
            inner->MergeLog();
            const QByteArray bytes = WriteBinaryPacket(*inner, false);
            // Starts from the row's present record and replaces this one column, so the other
            // values are kept.
            b->From(r.cur);
            b->SetVar(int(c), bytes.constData(), uint32_t(bytes.size()));
            s.SetRec(id, b->Finish());
            merged = true;
        }
    }
    return merged;
}

} // namespace

void TClientDataSet::MergeChangeLog()
{
    if (!d->store)
        return;
    CheckBrowseMode();
    // The nested tables shown for the current row hold what their owner's row holds; their logs go with it.
    std::vector<TClientDataSet *> shown;
    for (TField *f : fields)
        if (auto *df = dynamic_cast<TDataSetField *>(f); df && df->nested && df->nested->d->store)
            shown.push_back(df->nested);
    MergeNestedLogs(*d->store, 0);
    d->store->MergeLog();
    for (TClientDataSet *n : shown)
        if (!n->d->store->log.empty())
            n->d->store->MergeLog();
}

// Unlike ChangeCount(), which gives 0, this raises on a closed table; an open table with an empty
// log still yields a packet.
QByteArray TClientDataSet::Delta() const
{
    if (!d->store)
        Raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
    return WriteBinaryPacket(*d->store, true);
}
