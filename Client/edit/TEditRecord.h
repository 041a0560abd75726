#pragma once

// The edited record's state as the field logic and the rules ask it.
#include "Platform/data/DataSet.h"

inline bool IsRecordEditing(const TDataSet *record)
{
    return record && (record->State() == dsEdit || record->State() == dsInsert);
}

inline void EnsureRecordEditing(TDataSet *record)
{
    if (record && !IsRecordEditing(record))
        record->Edit();
}
