#pragma once

// Reading the cached metadata tables' columns as the grid frame does: a text, "" when the table lacks the
// column; a number with a default for an empty or non-numeric value.
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Client/session/TNameValueList.h"
#include "Platform/rtl/NumberFormat.h"

#include <QHash>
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

// A layout's name-value list as a hash by lower-cased name; the first line of a name wins, as in the list.
inline QHash<QString, QString> LayoutListByName(const TNameValueList *list)
{
    QHash<QString, QString> hash;
    if (!list)
        return hash;
    hash.reserve(list->Count());
    for (int i = 0, n = list->Count(); i < n; ++i) {
        const QString key = list->Name(i).toLower();
        if (!hash.contains(key))
            hash.insert(key, list->ValueFromIndex(i));
    }
    return hash;
}

// A field of the numeric or date-time class (the set-ups align and format by it).
inline bool IsNumericFieldClass(const TField *f) { return dynamic_cast<const TNumericField *>(f) != nullptr; }
inline bool IsDateTimeFieldClass(const TField *f) { return dynamic_cast<const TDateTimeField *>(f) != nullptr; }

// The display columns a view specification and a newer server's schema row both carry.
struct TColumnDisplayTexts
{
    QString PickList, PickValues, DisplayFormat, EditFormat, EditMask, ColorField, GridEditAllowed,
            GridEditAllowedConstraints;
};

// Reads those columns of the current row of a table, each found once ("" where the table lacks one).
class TColumnDisplayReader
{
public:
    explicit TColumnDisplayReader(const TClientDataSet *table)
    {
        for (int i = 0; i < Count; ++i)
            columns[i] = table ? table->FindField(QString::fromLatin1(Names[i])) : nullptr;
    }
    TColumnDisplayTexts Read() const
    {
        return {MetaText(columns[0]), MetaText(columns[1]), MetaText(columns[2]), MetaText(columns[3]),
                MetaText(columns[4]), MetaText(columns[5]), MetaText(columns[6]), MetaText(columns[7])};
    }

private:
    static constexpr int Count = 8;
    static constexpr const char *Names[Count] = {"PickList",   "PickValues", "DisplayFormat",   "EditFormat",
                                                 "EditMask",   "ColorField", "GridEditAllowed", "GridEditAllowedConstraints"};
    const TField *columns[Count] = {};
};
