// TClientDataSet: clones sharing the rows of another data set.

#include "Platform/data/CdsPrivate.h"

#include "Platform/data/IndexDefs.h"

using namespace Cds;

// ---- clones ----

void TClientDataSet::CloneCursor(TClientDataSet *source, bool reset, bool keepSettings)
{
    if (!source->Active())
        Raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (Active())
        Close();
    // The source's settings are copied only when neither flag is set. With reset, the index
    // definitions are still copied, but the index choice and filter are cleared; with keepSettings
    // alone, this data set's own settings stay. If both flags are true, reset wins, because the
    // second test looks at reset alone.
    if (!reset && !keepSettings) {
        d->indexDefs->Assign(*source->d->indexDefs);
        d->indexName = source->d->indexName;
        d->indexFieldNames = source->d->indexFieldNames;
        filterText = source->filterText;
        filtered = source->filtered;
        filterOptions = source->filterOptions;
        OnFilterRecord = source->OnFilterRecord;
        ReadOnly = source->ReadOnly;
    } else if (reset) {
        d->indexDefs->Assign(*source->d->indexDefs);
        d->indexName.clear();
        d->indexFieldNames.clear();
        filtered = false;
        filterText.clear();
    }
    d->Attach(source->d->store);
    Open();
    // The range goes in after Open. The view must then be rebuilt, since the bounds decide which
    // rows it shows, and the cursor starts on the first of them.
    if (!reset && !keepSettings && source->d->rangeOn) {
        d->rangeOn = true;
        d->rangeLo = source->d->rangeLo;
        d->rangeHi = source->d->rangeHi;
        d->hasLo = source->d->hasLo;
        d->hasHi = source->d->hasHi;
        d->loExcl = source->d->loExcl;
        d->hiExcl = source->d->hiExcl;
        d->keys[Private::kkRangeStart] = source->d->keys[Private::kkRangeStart];
        d->keys[Private::kkRangeEnd] = source->d->keys[Private::kkRangeEnd];
        d->InvalidateView();
        d->GoPos(0);
    }
}
