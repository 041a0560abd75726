#pragma once

// Reading the cached metadata tables' columns as the grid frame does: a text, "" when the table lacks the
// column; a number with a default for an empty or non-numeric value.
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/NumberFormat.h"

#include <QString>

#include <limits>

inline bool MetaHas(const TClientDataSet *table, const char *column)
{
    return table && table->FindField(QString::fromLatin1(column)) != nullptr;
}

// The same over a column already found (nullptr: the table lacks it), for walks that read many rows.
inline QString MetaText(const TField *f) { return f ? f->AsString() : QString(); }

inline int MetaNumber(const TField *f, int fallback)
{
    if (!f)
        return fallback;
    // An integer column is read as its number: its text would give the same.
    switch (f->DataType()) {
    case ftInteger: case ftSmallint: case ftWord: case ftAutoInc: case ftLargeint: {
        if (f->IsNull())
            return fallback;
        const qint64 v = f->AsLargeInt();
        return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max() ? int(v) : fallback;
    }
    default:
        return StrToIntDef(f->AsString().trimmed(), fallback);
    }
}

inline QString MetaText(const TClientDataSet *table, const char *column)
{
    return MetaText(table ? table->FindField(QString::fromLatin1(column)) : nullptr);
}

inline int MetaNumber(const TClientDataSet *table, const char *column, int fallback)
{
    return MetaNumber(table ? table->FindField(QString::fromLatin1(column)) : nullptr, fallback);
}
