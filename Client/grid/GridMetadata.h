#pragma once

// Reading the cached metadata tables' columns as the grid frame does: a text, "" when the table lacks the
// column; a number with a default for an empty or non-numeric value.
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/NumberFormat.h"

#include <QString>

inline bool MetaHas(const TClientDataSet *table, const char *column)
{
    return table && table->FindField(QString::fromLatin1(column)) != nullptr;
}

inline QString MetaText(const TClientDataSet *table, const char *column)
{
    const TField *f = table ? table->FindField(QString::fromLatin1(column)) : nullptr;
    return f ? f->AsString() : QString();
}

inline int MetaNumber(const TClientDataSet *table, const char *column, int fallback)
{
    return StrToIntDef(MetaText(table, column).trimmed(), fallback);
}
