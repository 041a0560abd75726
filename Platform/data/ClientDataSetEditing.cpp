// TClientDataSet: navigation, editing and bookmarks.

#include "Platform/data/CdsPrivate.h"

#include "Platform/data/Field.h"

#include <cstring>

using namespace Cds;

// ---- navigation ----

void TClientDataSet::First()
{
    CheckBrowseMode();
    d->GoPos(0);
    d->bof = true;
}

void TClientDataSet::Last()
{
    CheckBrowseMode();
    // The cast comes before the subtraction, so an empty view gives -1 instead of a wrapped
    // unsigned number.
    d->GoPos((long long)d->ViewSize() - 1);
    d->eof = true;
}

// Moves the cursor by distance rows, held within the view, and returns how far it really went.
// With 5 rows and the cursor at position 3 (counted from 0), MoveBy(4) aims at 7, is held at 4,
// sets eof and returns 1.
int TClientDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    if (!Active())
        Raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
    const size_t n = d->ViewSize();
    if (n == 0 || distance == 0) {
        d->bof = d->eof = n == 0 ? true : d->bof;
        return 0;
    }
    int pos = d->CurPos();
    if (pos < 0)
        pos = 0;
    // Added in 64 bits, so a very large distance cannot overflow.
    long long target = (long long)pos + distance;
    Fire(BeforeScroll);
    // An end flag is raised only when the target passes the end, not on reaching the last row. In
    // a view of 3 rows, Next from position 1 lands on 2 with eof false; the following Next aims at
    // 3, stays on 2 and sets eof. A loop that runs until Eof therefore still handles the last row.
    d->bof = d->eof = false;
    if (target < 0) {
        target = 0;
        d->bof = true;
    } else if (target >= (long long)n) {
        target = (long long)n - 1;
        d->eof = true;
    }
    const int moved = int(target - pos);
    if (moved != 0) {
        d->cur = d->ViewAt(size_t(target));
        // Where the cursor now stands is known: the next step need not look it up again.
        d->curPos = int(target);
        d->curPosVersion = d->store->version;
        d->curPosStamp = d->viewStamp;
        d->curPosId = d->cur;
        d->AfterMove();
        DataEvent(deDataSetScroll, moved);
    }
    Fire(AfterScroll);
    return moved;
}

void TClientDataSet::Next() { MoveBy(1); }
void TClientDataSet::Prior() { MoveBy(-1); }
// A closed data set reports both ends, so a loop that runs until Eof stops at once.
bool TClientDataSet::Bof() const { return !Active() || d->bof; }
bool TClientDataSet::Eof() const { return !Active() || d->eof; }

// Counts from 1 within the current view, so a filter or another index changes the number. The
// result is -1 when closed, while inserting, or when the cursor's row has no position in the view.
int TClientDataSet::RecNo() const
{
    if (!Active() || state == dsInsert)
        return -1;
    const int p = d->CurPos();
    return p < 0 ? -1 : p + 1;
}

void TClientDataSet::SetRecNo(int value)
{
    CheckBrowseMode();
    // Numbers outside the view are ignored without an error. The test for values below 1 comes
    // first, so the cast never sees a negative number.
    if (value < 1 || size_t(value) > d->ViewSize())
        return;
    d->GoPos(value - 1);
    d->bof = value == 1;
    d->eof = false;
}

int TClientDataSet::RecordCount() const { return Active() ? int(d->ViewSize()) : 0; }
bool TClientDataSet::IsEmpty() const { return !Active() || d->ViewSize() == 0; }

// ---- editing ----

void TClientDataSet::Edit()
{
    if (state == dsEdit || state == dsInsert)
        return;
    if (!Active())
        Raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (ReadOnly)
        Raise(QStringLiteral("Cannot modify a read-only dataset"));
    // With no current row there is nothing to edit, so a new row is begun and the insert events
    // fire in place of the edit ones.
    if (d->cur == NoRow) {
        Insert();
        return;
    }
    Fire(BeforeEdit);
    // Changes are made to this copy; the stored row stays as it is until Post writes the copy
    // back, and Cancel merely drops it.
    d->editRec = d->store->rows[d->cur].cur;
    d->editId = d->cur;
    SetState(dsEdit);
    DataEvent(deRecordChange);
    Fire(AfterEdit);
}

void TClientDataSet::Insert()
{
    CheckBrowseMode();
    if (!Active())
        Raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (ReadOnly)
        Raise(QStringLiteral("Cannot modify a read-only dataset"));
    Fire(BeforeInsert);
    Fire(BeforeScroll);
    DataRec::Builder b(d->store->layout);
    d->editRec = b.Finish();
    d->editId = NoRow;
    d->insertAppend = false;
    // Post places the new row in front of this one, unless Append has set its flag.
    d->insertBefore = d->cur;
    SetState(dsInsert);
    // The new row's nested tables start empty, not with the rows of the record the cursor stood on.
    d->AfterMove();
    // The state is already dsInsert here, so the handler can set default values through
    // SetFieldValue. Clearing modified afterwards keeps those defaults from counting as a change.
    if (OnNewRecord)
        OnNewRecord(this);
    modified = false;
    DataEvent(deDataSetChange);
    Fire(AfterInsert);
    Fire(AfterScroll);
}

void TClientDataSet::Append()
{
    Insert();
    // Set after Insert, which resets the flag.
    d->insertAppend = true;
}

// The value goes to one of three places: the key buffer while a key is being set, the calculated
// record for a calculated field, or the edit record of the current row. The stored row is not
// touched in any of these cases.
void TClientDataSet::SetFieldValue(TField *field, const Variant &value)
{
    if (state == dsSetKey) {
        if (field->storeCol < 0)
            Raise(QStringLiteral("Field '%1' cannot be used in a key").arg(field->fieldName));
        DataRec::Rec &target = d->EditedKey().rec;
        DataRec::Builder b(d->store->layout);
        b.From(target);
        WriteCell(d->store->columns[size_t(field->storeCol)], b, field->storeCol, value);
        target = b.Finish();
        return;
    }
    if (field->calcCol >= 0 && (state == dsCalcFields || state == dsEdit || state == dsInsert)) {
        DataRec::Builder b(d->calcLayout);
        b.From(d->calcRec);
        WriteCell(d->calcCols[size_t(field->calcCol)], b, field->calcCol, value);
        d->calcRec = b.Finish();
        // While dsCalcFields is on, the values are still being worked out, so no change is
        // announced.
        if (state != dsCalcFields)
            DataEvent(deFieldChange, reinterpret_cast<qintptr>(field));
        return;
    }
    if (state != dsEdit && state != dsInsert)
        Raise(QStringLiteral("Dataset not in edit or insert mode"));
    if (field->storeCol < 0)
        Raise(QStringLiteral("Field '%1' cannot be modified").arg(field->DisplayName()));
    // Kept so that a failed validation can put the whole record back.
    const DataRec::Rec old = d->editRec;
    {
        // One field of a wide row: the block is copied with the one value replaced where it can be.
        DataRec::CellPatch patch(d->store->layout, field->storeCol);
        WriteCell(d->store->columns[size_t(field->storeCol)], patch, field->storeCol, value);
        DataRec::Rec patched = patch.Apply(old);
        if (patched) {
            d->editRec = std::move(patched);
        } else {
            // The patch gave no record, so the row is rebuilt from the old one with the new cell
            // written over it.
            DataRec::Builder b(d->store->layout);
            b.From(old);
            WriteCell(d->store->columns[size_t(field->storeCol)], b, field->storeCol, value);
            d->editRec = b.Finish();
        }
    }
    // The new value is already in the edit record while Validate runs. If it throws, the old
    // record returns and neither FieldChanged nor Change is reached.
    try {
        field->Validate();
    } catch (...) {
        d->editRec = old;
        throw;
    }
    FieldChanged(field);
    field->Change();
    if (AutoCalcFields)
        d->RefreshCalc();
}

void TClientDataSet::Post()
{
    if (state == dsSetKey) {
        d->EndKeyEdit(true);
        return;
    }
    if (state != dsEdit && state != dsInsert)
        return;
    UpdateRecord();
    Fire(BeforePost);
    Store &s = *d->store;
    // Read after UpdateRecord and BeforePost, so values they put into the edit record are posted
    // too.
    DataRec::Rec rec = d->editRec;
    // Required fields and auto-increment values.
    {
        DataRec::Builder b(s.layout);
        bool changed = false;
        b.From(rec);
        for (size_t c = 0; c < s.columns.size(); ++c) {
            if (s.columns[c].type != ftAutoInc || !DataRec::View(s.layout, rec).IsNull(int(c)))
                continue;
            // A null auto-increment cell gets one more than the largest value in the store,
            // including rows that the view hides. Stored values 3 and 7 give 8; an empty table
            // gives 1.
            int64_t next = 0;
            for (const Row &r : s.rows)
                if (r.cur && !DataRec::View(s.layout, r.cur).IsNull(int(c)))
                    next = std::max<int64_t>(next, DataRec::View(s.layout, r.cur).Int(int(c)));
            b.SetInt(int(c), next + 1);
            changed = true;
        }
        if (changed)
            rec = b.Finish();
    }
    // Checked before the store is changed. When this raises, the data set is still in edit or
    // insert mode with its values kept, so the user can fill in the field and post again.
    for (TField *f : fields)
        if (f->Required && f->storeCol >= 0 && s.columns[size_t(f->storeCol)].type != ftAutoInc
            && DataRec::View(s.layout, rec).IsNull(f->storeCol)) {
            f->FocusControl();
            Raise(QStringLiteral("Field '%1' must have a value").arg(f->DisplayName()));
        }
    {
        ActorScope scope(&s, d.get());
        if (state == dsInsert) {
            // The row to insert before may have been deleted meanwhile, for instance through a
            // clone on the same store; the new row then goes to the end.
            const int64_t ord = (d->insertAppend || d->insertBefore == NoRow || !s.rows[d->insertBefore].live)
                                    ? s.OrdAfterLast()
                                    : s.OrdBefore(d->insertBefore);
            s.CheckUnique(NoRow, rec, ord);
            d->pendingPos = d->CurPos();
            const uint32_t id = s.InsertRow(rec, ord);
            d->cur = id;
        } else {
            s.CheckUnique(d->editId, rec, s.rows[d->editId].ord);
            // An unchanged record is not written, so Edit followed directly by Post does not
            // modify the row.
            if (!(rec == s.rows[d->editId].cur)) {
                d->cur = d->editId;
                s.ModifyRow(d->editId, rec);
            }
        }
        // A row that the filter or range no longer shows gives its place to its neighbour.
        bool found = false;
        if (d->cur != NoRow && s.rows[d->cur].live) {
            const size_t pos = d->LowerPos(d->cur, found);
            if (!found) {
                const size_t n = d->ViewSize();
                // The position is where the hidden row would have stood, which is now its
                // successor. If it was last, say position 4 with 4 rows left, the row at 3 is
                // taken; with none left the cursor has no row.
                d->cur = n ? d->ViewAt(std::min(pos, n - 1)) : NoRow;
            }
        }
    }
    d->editRec.Reset();
    d->editId = NoRow;
    d->bof = d->eof = d->cur == NoRow;
    SetState(dsBrowse);
    d->AfterMove();
    DataEvent(deDataSetChange);
    Fire(AfterPost);
    d->WriteBackToOwner();
}

void TClientDataSet::Cancel()
{
    if (state == dsSetKey) {
        d->EndKeyEdit(false);
        return;
    }
    if (state != dsEdit && state != dsInsert)
        return;
    Fire(BeforeCancel);
    d->editRec.Reset();
    d->editId = NoRow;
    SetState(dsBrowse);
    d->AfterMove();
    DataEvent(deDataSetChange);
    Fire(AfterCancel);
}

void TClientDataSet::Delete()
{
    if (!Active())
        Raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
    // The new row is not in the store yet, so deleting it means dropping the edit record.
    if (state == dsInsert) {
        Cancel();
        return;
    }
    if (ReadOnly)
        Raise(QStringLiteral("Cannot modify a read-only dataset"));
    if (d->cur == NoRow)
        Raise(QStringLiteral("Cannot perform this operation on an empty dataset"));
    Fire(BeforeDelete);
    Fire(BeforeScroll);
    {
        ActorScope scope(d->store.get(), d.get());
        const uint32_t id = d->cur;
        // Noted while the row is still in place.
        d->pendingPos = d->CurPos();
        d->store->DeleteRow(id);
    }
    d->editRec.Reset();
    d->editId = NoRow;
    if (state == dsEdit)
        SetState(dsBrowse);
    d->bof = false;
    d->eof = d->cur == NoRow;
    if (d->cur == NoRow)
        d->bof = true;
    d->AfterMove();
    DataEvent(deDataSetChange);
    Fire(AfterDelete);
    Fire(AfterScroll);
    d->WriteBackToOwner();
}

// ---- bookmarks ----

TBookmark TClientDataSet::GetBookmark() const
{
    // Inside ReadViewRow the bookmark is the one of the row being read.
    const uint32_t id = d->peeking ? d->filterRow : d->cur;
    if (!Active() || id == NoRow)
        return TBookmark();
    // A bookmark is the four raw bytes of the row's id in the store. It does not depend on the
    // sort order or the filter, and clones on the same store use the same ids.
    return TBookmark(reinterpret_cast<const char *>(&id), 4);
}

namespace {
uint32_t BookmarkRow(const TBookmark &b)
{
    if (b.size() != 4)
        return NoRow;
    uint32_t id;
    // Copied bytewise, because the array's data need not be aligned for a 32-bit number.
    std::memcpy(&id, b.constData(), 4);
    return id;
}
} // namespace

// Tests that the row is live in the store, not that the current filter or range shows it.
bool TClientDataSet::BookmarkValid(const TBookmark &bookmark) const
{
    const uint32_t id = BookmarkRow(bookmark);
    return Active() && id < d->store->rows.size() && d->store->rows[id].live;
}

bool TClientDataSet::AtBookmark(const TBookmark &bookmark) const
{
    const uint32_t id = d->peeking ? d->filterRow : d->cur;
    return Active() && id != NoRow && BookmarkRow(bookmark) == id;
}

void TClientDataSet::GotoBookmark(const TBookmark &bookmark)
{
    CheckBrowseMode();
    if (!BookmarkValid(bookmark))
        Raise(QStringLiteral("Record not found"));
    d->SetCurrent(BookmarkRow(bookmark));
}

// Empty bookmarks sort first and equal each other. Two valid ones compare by their place in the
// current view, so the result can change with the index. If either is invalid, the bytes are
// compared, which gives a steady order but says nothing about rows.
int TClientDataSet::CompareBookmarks(const TBookmark &a, const TBookmark &b) const
{
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() == b.isEmpty() ? 0 : (a.isEmpty() ? -1 : 1);
    if (!BookmarkValid(a) || !BookmarkValid(b))
        return a == b ? 0 : (a < b ? -1 : 1);
    bool fa, fb;
    const size_t pa = d->LowerPos(BookmarkRow(a), fa), pb = d->LowerPos(BookmarkRow(b), fb);
    return pa < pb ? -1 : (pa > pb ? 1 : 0);
}
