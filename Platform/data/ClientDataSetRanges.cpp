// TClientDataSet: ranges on the active index.

#include "Platform/data/CdsPrivate.h"

using namespace Cds;

// ---- ranges ----

void TClientDataSet::SetRangeStart() { d->StartKeyEdit(Private::kkRangeStart, true); }
// The last argument is the only difference between the Set and Edit forms: true for Set, false for
// Edit.
void TClientDataSet::SetRangeEnd() { d->StartKeyEdit(Private::kkRangeEnd, true); }
void TClientDataSet::EditRangeStart() { d->StartKeyEdit(Private::kkRangeStart, false); }
void TClientDataSet::EditRangeEnd() { d->StartKeyEdit(Private::kkRangeEnd, false); }

// Turns the two range key buffers into byte probes and switches the range on. Private::Window
// finds the matching stretch of the index later, when the view is asked for.
void TClientDataSet::ApplyRange()
{
    if (state == dsSetKey)
        Post();
    if (!d->store)
        Raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
    const Index &ix = d->ActiveIndex();
    if (ix.parts.empty())
        Raise(QStringLiteral("No index currently active"));
    // A bound that was never set leaves that end open.
    auto bound = [&](const Private::KeyBuffer &k, std::vector<uint8_t> &out) {
        if (!k.rec)
            return false;
        out = d->KeyProbe(ix, k, false);
        return true;
    };
    const Private::KeyBuffer &start = d->keys[Private::kkRangeStart], &end = d->keys[Private::kkRangeEnd];
    d->hasLo = bound(start, d->rangeLo);
    d->hasHi = bound(end, d->rangeHi);
    d->loExcl = start.exclusive;
    d->hiExcl = end.exclusive;
    d->rangeOn = true;
    // Window and Filtered reuse their last result until the view is invalidated, so this must come
    // before GoPos, which asks for the view's size.
    d->InvalidateView();
    d->GoPos(0);
    // SetCurrent, reached through GoPos, clears bof when it lands on a row, so the flag is set
    // afterwards.
    d->bof = true;
    DataEvent(deDataSetChange);
}

void TClientDataSet::SetRange(const std::vector<Variant> &startValues, const std::vector<Variant> &endValues)
{
    CheckBrowseMode();
    d->SetKeyValues(Private::kkRangeStart, startValues);
    d->SetKeyValues(Private::kkRangeEnd, endValues);
    // No values: that end stays open.
    for (Private::KeyKind kind : {Private::kkRangeStart, Private::kkRangeEnd})
        if (d->keys[kind].fieldCount == 0)
            d->keys[kind] = Private::KeyBuffer();
    ApplyRange();
}

void TClientDataSet::CancelRange()
{
    CheckBrowseMode();
    if (!d->rangeOn)
        return;
    d->rangeOn = false;
    d->keys[Private::kkRangeStart] = Private::KeyBuffer();
    d->keys[Private::kkRangeEnd] = Private::KeyBuffer();
    d->InvalidateView();
    // A record that is still in the view stays current; the first row is taken only when there is
    // no current row or it cannot be found.
    if (d->cur == NoRow || d->CurPos() < 0)
        d->GoPos(0);
    DataEvent(deDataSetChange);
}
