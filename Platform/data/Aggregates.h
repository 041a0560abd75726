#pragma once

#include "Platform/rtl/Variant.h"

#include <QString>

#include <memory>
#include <vector>

class TClientDataSet;
class TAggregates;
namespace DataExpr { class Expression; }

// A maintained aggregate ("sum([Amount])", "sum([IsLeaf] * [Amount]) / count(*)"): over the rows of
// the view, or, with a grouping level, over the current record's group of the named index. The value
// follows every change of the rows.
class TAggregate
{
public:
    explicit TAggregate(TAggregates *collection);
    ~TAggregate();
    TAggregate(const TAggregate &) = delete;
    TAggregate &operator=(const TAggregate &) = delete;

    QString AggregateName;
    QString Expression;
    QString IndexName;
    int GroupingLevel = 0;
    bool Active = false;
    bool Visible = true;
    int Tag = 0;
    // Null while not active, while the data set's aggregates are off, or when the index is not current.
    Variant Value() const;
    // Whether the value is computed now.
    bool InUse() const;
    TAggregates *Collection() const { return collection; }

private:
    friend class TClientDataSet;
    TAggregates *collection;
    mutable std::unique_ptr<DataExpr::Expression> parsed;
    mutable QString parsedText;
    mutable uint64_t cacheVersion = 0, cacheStamp = 0;
    mutable uint32_t cacheGroup = 0xFFFFFFFFu;
    mutable Variant cache;
};

class TAggregates
{
public:
    explicit TAggregates(TClientDataSet *dataSet) : dataSet(dataSet) {}
    TAggregates(const TAggregates &) = delete;
    TAggregates &operator=(const TAggregates &) = delete;
    TClientDataSet *DataSet() const { return dataSet; }
    TAggregate *Add();
    int Count() const { return int(items.size()); }
    TAggregate *Items(int i) const { return items[size_t(i)].get(); }
    TAggregate *operator[](int i) const { return Items(i); }
    int IndexOf(const QString &name) const;
    TAggregate *Find(const QString &name) const; // nullptr when missing
    void Delete(int i);
    void Clear();

private:
    TClientDataSet *dataSet;
    std::vector<std::unique_ptr<TAggregate>> items;
};
