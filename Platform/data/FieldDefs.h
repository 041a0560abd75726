#pragma once

#include "Platform/data/DB.h"

#include <QString>

#include <memory>
#include <vector>

class TDataSet;
class TFieldDefs;

// The definition of one column: what CreateDataSet builds a field from and what a data packet carries.
class TFieldDef
{
public:
    explicit TFieldDef(TFieldDefs *collection);
    virtual ~TFieldDef();
    TFieldDef(const TFieldDef &) = delete;
    TFieldDef &operator=(const TFieldDef &) = delete;

    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    int Precision = 0;
    bool Required = false;
    TFieldAttributes Attributes = 0;
    int ID = 0;

    TFieldDefs *Collection() const { return collection; }
    // Definitions of the columns of a nested table (ftDataSet).
    TFieldDefs *ChildDefs();
    bool HasChildDefs() const;
    // Copies name, type, size, precision, flags and children.
    virtual void Assign(const TFieldDef &source);

private:
    TFieldDefs *collection;
    std::unique_ptr<TFieldDefs> children;
};

class TFieldDefs
{
public:
    explicit TFieldDefs(TDataSet *dataSet = nullptr, TFieldDef *parentDef = nullptr);
    virtual ~TFieldDefs();
    TFieldDefs(const TFieldDefs &) = delete;
    TFieldDefs &operator=(const TFieldDefs &) = delete;

    TDataSet *DataSet() const { return dataSet; }
    TFieldDef *ParentDef() const { return parentDef; }

    // The class of the items; collections of derived definitions override it.
    virtual TFieldDef *CreateItem();
    TFieldDef *AddFieldDef();
    // Nothing for an empty name.
    void Add(const QString &name, TFieldType type, int size = 0, bool required = false);
    int Count() const { return int(items.size()); }
    TFieldDef *Items(int i) const { return items[size_t(i)].get(); }
    TFieldDef *operator[](int i) const { return Items(i); }
    // Names compare without regard to case.
    int IndexOf(const QString &name) const;
    TFieldDef *Find(const QString &name) const; // EDatabaseError when missing
    void Delete(int i);
    void Clear();
    virtual void Update() {}
    virtual void Assign(const TFieldDefs &source);
    bool Updated = false;

private:
    TDataSet *dataSet;
    TFieldDef *parentDef;
    std::vector<std::unique_ptr<TFieldDef>> items;
};
