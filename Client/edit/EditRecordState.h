#pragma once

// Whether the form's record is being edited, and putting it into edit when it is not: the field exit and
// the dependent field rules write into the record through these.
#include "Platform/data/DataSet.h"

inline bool Editing(const TDataSet *record)
{
    return record && (record->State() == dsEdit || record->State() == dsInsert);
}

inline void EnsureEditing(TDataSet *record)
{
    if (record && !Editing(record))
        record->Edit();
}
