/*
 * Keeps column definitions as a tree: a list owns its definitions, and a definition for a nested
 * table owns a list of child columns. The two Assign methods call each other to copy such a tree
 * to its full depth.
 */
#include "Platform/data/FieldDefs.h"

TFieldDef::TFieldDef(TFieldDefs *collection)
    : collection(collection)
{
}

TFieldDef::~TFieldDef() = default;

TFieldDefs *TFieldDef::ChildDefs()
{
    // Asking is enough to create the list, which is why HasChildDefs tests the count as well.
    if (!children)
        children = std::make_unique<TFieldDefs>(collection ? collection->DataSet() : nullptr, this);
    return children.get();
}

bool TFieldDef::HasChildDefs() const { return children && children->Count() > 0; }

void TFieldDef::Assign(const TFieldDef &s)
{
    Name = s.Name;
    DataType = s.DataType;
    Size = s.Size;
    Precision = s.Precision;
    Required = s.Required;
    Attributes = s.Attributes;
    // ID is not copied, as it belongs to the place in the target list. An existing child list is
    // emptied rather than destroyed, so pointers to it stay valid.
    if (s.children)
        ChildDefs()->Assign(*s.children);
    else if (children)
        children->Clear();
}

TFieldDefs::TFieldDefs(TDataSet *dataSet, TFieldDef *parentDef)
    : dataSet(dataSet)
    , parentDef(parentDef)
{
}

TFieldDefs::~TFieldDefs() = default;

TFieldDef *TFieldDefs::CreateItem() { return new TFieldDef(this); }

TFieldDef *TFieldDefs::AddFieldDef()
{
    // The virtual CreateItem lets a derived collection supply its own class; the list takes
    // ownership below.
    TFieldDef *d = CreateItem();
    d->ID = int(items.size());
    items.emplace_back(d);
    Updated = false;
    return d;
}

void TFieldDefs::Add(const QString &name, TFieldType type, int size, bool required)
{
    if (name.isEmpty())
        return;
    TFieldDef *d = AddFieldDef();
    d->Name = name;
    d->DataType = type;
    d->Size = size;
    d->Required = required;
    if (required)
        d->Attributes |= faRequired;
}

int TFieldDefs::IndexOf(const QString &name) const
{
    // With duplicate names the first one wins.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

TFieldDef *TFieldDefs::Find(const QString &name) const
{
    const int i = IndexOf(name);
    if (i < 0)
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
    return items[size_t(i)].get();
}

void TFieldDefs::Delete(int i) { items.erase(items.begin() + i); }

void TFieldDefs::Clear()
{
    items.clear();
    Updated = false;
}

void TFieldDefs::Assign(const TFieldDefs &source)
{
    // Clear would otherwise empty the source before it is copied.
    if (&source == this)
        return;
    Clear();
    for (int i = 0; i < source.Count(); ++i)
        AddFieldDef()->Assign(*source.Items(i));
}
