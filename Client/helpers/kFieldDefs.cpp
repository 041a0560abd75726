/*
 * Builds lists of TkFieldDef items and turns such a list into a new client table. CreateItem
 * supplies the item class that the casts in AddFieldDef and Items count on. Add goes through
 * AddFieldDef, which offers the fresh item to SetItemName, and then fills it in.
 */
#include "Client/helpers/kFieldDefs.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/rtl/Exception.h"

TkFieldDefs::TkFieldDefs(TDataSet *owner)
    : TFieldDefs(owner, nullptr)
{
}

TkFieldDefs::TkFieldDefs(TFieldDef *parentDef)
    : TFieldDefs(parentDef && parentDef->Collection() ? parentDef->Collection()->DataSet() : nullptr, parentDef)
{
}

TFieldDef *TkFieldDefs::CreateItem() { return new TkFieldDef(this); }

TkFieldDef *TkFieldDefs::AddFieldDef()
{
    auto *item = static_cast<TkFieldDef *>(TFieldDefs::AddFieldDef());
    SetItemName(item);
    return item;
}

void TkFieldDefs::Add(const QString &name, TFieldType dataType, int size, bool required)
{
    if (name.isEmpty())
        return;
    TkFieldDef *item = AddFieldDef();
    // The given name replaces the one SetItemName may have made up for a child definition.
    item->Name = name;
    item->DataType = dataType;
    item->Size = size;
    item->Required = required;
    // The required state is held both in Required and in Attributes, so the two must change
    // together.
    if (required)
        item->Attributes |= faRequired;
}

TkFieldDef *TkFieldDefs::Find(const QString &name) const
{
    const int i = IndexOf(name);
    if (i < 0)
        throw Exception(QStringLiteral("Not Found"));
    return Items(i);
}

void TkFieldDefs::SetHiddenFields(bool value)
{
    FHiddenFields = value;
    Updated = false;
}

// An unnamed child of "ADDR" with ID 0 becomes "ADDRkFiel1"; an item that already has a name keeps
// it.
void TkFieldDefs::SetItemName(TFieldDef *item)
{
    // Owned by a data set (or by nothing): the platform's naming, which leaves the name alone.
    if (!ParentDef() || !item->Name.isEmpty())
        return;
    // The owner's name, five letters of the item's class name after its "T", and the item's number.
    item->Name = ParentDef()->Name + QStringLiteral("kFiel") + QString::number(item->ID + 1);
}

std::unique_ptr<TClientDataSet> NewTableWithDefs(const TkFieldDefs *defs)
{
    auto table = std::make_unique<TClientDataSet>();
    if (defs)
        for (int i = 0; i < defs->Count(); ++i) {
            const TFieldDef *def = defs->Items(i);
            table->FieldDefs()->Add(def->Name, def->DataType, def->Size);
        }
    return table;
}
