// TClientDataSet: ranges on the active index.

#include "Platform/data/CdsPrivate.h"

using namespace Cds;

// ---- ranges ----

void TClientDataSet::SetRangeStart()
{
    CheckBrowseMode();
    d->keyMode = Private::kmRangeStart;
    d->keyStart = DataRec::Builder(d->store->layout).Finish();
    d->keyStartCount = 0;
    SetState(dsSetKey);
}

void TClientDataSet::SetRangeEnd()
{
    CheckBrowseMode();
    d->keyMode = Private::kmRangeEnd;
    d->keyEnd = DataRec::Builder(d->store->layout).Finish();
    d->keyEndCount = 0;
    SetState(dsSetKey);
}

void TClientDataSet::EditRangeStart()
{
    CheckBrowseMode();
    d->keyMode = Private::kmRangeStart;
    if (!d->keyStart)
        d->keyStart = DataRec::Builder(d->store->layout).Finish();
    SetState(dsSetKey);
}

void TClientDataSet::EditRangeEnd()
{
    CheckBrowseMode();
    d->keyMode = Private::kmRangeEnd;
    if (!d->keyEnd)
        d->keyEnd = DataRec::Builder(d->store->layout).Finish();
    SetState(dsSetKey);
}

void TClientDataSet::ApplyRange()
{
    if (state == dsSetKey) {
        if (d->keyMode == Private::kmRangeStart)
            d->keyStartExcl = KeyExclusive;
        else if (d->keyMode == Private::kmRangeEnd)
            d->keyEndExcl = KeyExclusive;
        SetState(d->keySavedState);
    }
    d->keyMode = Private::kmNone;
    const Index &ix = d->ActiveIndex();
    if (ix.parts.empty())
        Raise(QStringLiteral("No index currently active"));
    const int all = int(ix.parts.size());
    const int startCount = d->keyStartCount > 0 ? d->keyStartCount : (KeyFieldCount > 0 ? KeyFieldCount : all);
    const int endCount = d->keyEndCount > 0 ? d->keyEndCount : (KeyFieldCount > 0 ? KeyFieldCount : all);
    d->hasLo = bool(d->keyStart);
    d->hasHi = bool(d->keyEnd);
    if (d->hasLo)
        d->store->EncodePrefix(ix, d->keyStart, std::min(startCount, all), false, d->rangeLo);
    if (d->hasHi)
        d->store->EncodePrefix(ix, d->keyEnd, std::min(endCount, all), false, d->rangeHi);
    d->loExcl = d->keyStartExcl;
    d->hiExcl = d->keyEndExcl;
    d->rangeOn = true;
    d->InvalidateView();
    d->GoPos(0);
    d->bof = true;
    DataEvent(deDataSetChange);
}

void TClientDataSet::SetRange(const std::vector<Variant> &startValues, const std::vector<Variant> &endValues)
{
    CheckBrowseMode();
    d->keyStart = d->KeyRecFromValues(startValues, d->keyStartCount);
    d->keyEnd = d->KeyRecFromValues(endValues, d->keyEndCount);
    d->keyStartExcl = d->keyEndExcl = false;
    if (d->keyStartCount == 0)
        d->keyStart.Reset();
    if (d->keyEndCount == 0)
        d->keyEnd.Reset();
    ApplyRange();
    d->keyStartCount = d->keyEndCount = 0;
}

void TClientDataSet::CancelRange()
{
    CheckBrowseMode();
    if (!d->rangeOn)
        return;
    d->rangeOn = false;
    d->keyStart.Reset();
    d->keyEnd.Reset();
    d->InvalidateView();
    if (d->cur == NoRow || d->CurPos() < 0)
        d->GoPos(0);
    DataEvent(deDataSetChange);
}
