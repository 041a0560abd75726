#pragma once

#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Variant.h"

#include <memory>

class TClientDataSet;

// A field definition that also carries the value a new row's field starts with (the newer server
// leaves out values that equal it).
class TkFieldDef : public TFieldDef
{
public:
    explicit TkFieldDef(TFieldDefs *collection) : TFieldDef(collection) {}
    // Unassigned or Null: none.
    Variant DefaultValue;
};

// Field definitions made of TkFieldDef items.
class TkFieldDefs : public TFieldDefs
{
public:
    // Definitions of a data set (or of none).
    explicit TkFieldDefs(TDataSet *owner = nullptr);
    // Child definitions of a structured field; the data set is that of the parent's collection.
    explicit TkFieldDefs(TFieldDef *parentDef);

    TFieldDef *CreateItem() override;
    TkFieldDef *AddFieldDef();
    // Nothing for an empty name.
    void Add(const QString &name, TFieldType dataType, int size = 0, bool required = false);
    // Without regard to case; Exception "Not Found" when missing.
    TkFieldDef *Find(const QString &name) const;
    TkFieldDef *Items(int i) const { return static_cast<TkFieldDef *>(TFieldDefs::Items(i)); }
    TkFieldDef *operator[](int i) const { return Items(i); }
    void Update() override {}

    bool HiddenFields() const { return FHiddenFields; }
    // Marks the definitions as not updated, whether or not the value changes.
    void SetHiddenFields(bool value);

    // Names an unnamed item of child definitions after the parent definition.
    virtual void SetItemName(TFieldDef *item);

private:
    bool FHiddenFields = false;
};

// A closed table with a definition (name, type, size) for each of defs; with none for null. The newer
// server's tables of activities, reports and schema are made so.
std::unique_ptr<TClientDataSet> NewTableWithDefs(const TkFieldDefs *defs);
