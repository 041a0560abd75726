// TClientDataSet: the change log, save points and the delta.

#include "Platform/data/CdsPrivate.h"

#include "Platform/data/BinaryPacket.h"

using namespace Cds;

// ---- change log ----

bool TClientDataSet::LogChanges() const { return d->store ? d->store->logChanges : true; }
void TClientDataSet::SetLogChanges(bool value)
{
    if (d->store)
        d->store->logChanges = value;
}
int TClientDataSet::ChangeCount() const { return d->store ? int(d->store->log.size()) : 0; }

TUpdateStatus TClientDataSet::UpdateStatus() const
{
    if (state == dsInsert)
        return usInserted;
    if (!d->store || d->cur == NoRow)
        return usUnmodified;
    const uint8_t st = d->store->rows[d->cur].status;
    return st == StatusGone ? usUnmodified : TUpdateStatus(st);
}

int TClientDataSet::SavePoint() const { return ChangeCount(); }

void TClientDataSet::SetSavePoint(int value)
{
    if (!Active())
        Raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
    Cancel();
    if (value < 0 || value > ChangeCount())
        Raise(QStringLiteral("Invalid save point"));
    {
        ActorScope scope(d->store.get(), d.get());
        while (ChangeCount() > value)
            d->store->UndoLast();
    }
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
    const uint32_t id = d->store->log.back().id;
    {
        ActorScope scope(d->store.get(), d.get());
        d->store->UndoLast();
    }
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
        d->pendingPos = d->CurPos();
        d->store->RevertRow(d->cur);
    }
    if (d->cur != NoRow && !d->store->rows[d->cur].live)
        d->GoPos(d->pendingPos);
    d->AfterMove();
    DataEvent(deDataSetChange);
}

void TClientDataSet::MergeChangeLog()
{
    if (!d->store)
        return;
    CheckBrowseMode();
    d->store->MergeLog();
}

QByteArray TClientDataSet::Delta() const
{
    if (!d->store)
        Raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
    return WriteBinaryPacket(*d->store, true);
}
