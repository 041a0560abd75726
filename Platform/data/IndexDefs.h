#pragma once

#include "Platform/data/DB.h"

#include <QString>

#include <memory>
#include <vector>

class TDataSet;
class TIndexDefs;

// A local index of a data set: fields separated by ";", which of them descend and which ignore case,
// and how many leading fields form groups.
class TIndexDef
{
public:
    explicit TIndexDef(TIndexDefs *collection) : collection(collection) {}
    QString Name;
    QString Fields;
    QString DescFields;
    QString CaseInsFields;
    QString Expression;
    QString Source;
    TIndexOptions Options = 0;
    int GroupingLevel = 0;
    void Assign(const TIndexDef &source);
    TIndexDefs *Collection() const { return collection; }

private:
    TIndexDefs *collection;
};

class TIndexDefs
{
public:
    explicit TIndexDefs(TDataSet *dataSet = nullptr) : dataSet(dataSet) {}
    TIndexDefs(const TIndexDefs &) = delete;
    TIndexDefs &operator=(const TIndexDefs &) = delete;

    TDataSet *DataSet() const { return dataSet; }
    TIndexDef *AddIndexDef();
    void Add(const QString &name, const QString &fields, TIndexOptions options = 0);
    int Count() const { return int(items.size()); }
    TIndexDef *Items(int i) const { return items[size_t(i)].get(); }
    TIndexDef *operator[](int i) const { return Items(i); }
    int IndexOf(const QString &name) const; // without regard to case
    TIndexDef *Find(const QString &name) const; // EDatabaseError when missing
    // The first definition whose fields equal the list or begin with it (names without regard to case);
    // caseInsensitive asks for a case-insensitive index. Find... raises EDatabaseError when there is none.
    TIndexDef *FindIndexForFields(const QString &fields) const;
    TIndexDef *GetIndexForFields(const QString &fields, bool caseInsensitive) const;
    void Delete(int i);
    void Clear();
    // Refreshes from the data set (the definitions are the data set's own, so nothing to read).
    void Update() { Updated = true; }
    void Assign(const TIndexDefs &source);
    bool Updated = false;

private:
    TDataSet *dataSet;
    std::vector<std::unique_ptr<TIndexDef>> items;
};
