/*
 * Keeps an ordered list of index definitions and looks them up by name or by leading fields. The
 * list owns its definitions and hands out plain pointers, which stay good until Delete, Clear or
 * Assign removes the definition.
 */
#include "Platform/data/IndexDefs.h"

// The owning collection is left alone, so a copy still belongs to the list that created it.
void TIndexDef::Assign(const TIndexDef &s)
{
    Name = s.Name;
    Fields = s.Fields;
    DescFields = s.DescFields;
    CaseInsFields = s.CaseInsFields;
    Expression = s.Expression;
    Source = s.Source;
    Options = s.Options;
    GroupingLevel = s.GroupingLevel;
}

TIndexDef *TIndexDefs::AddIndexDef()
{
    items.push_back(std::make_unique<TIndexDef>(this));
    return items.back().get();
}

void TIndexDefs::Add(const QString &name, const QString &fields, TIndexOptions options)
{
    TIndexDef *d = AddIndexDef();
    d->Name = name;
    d->Fields = fields;
    d->Options = options;
}

int TIndexDefs::IndexOf(const QString &name) const
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

TIndexDef *TIndexDefs::Find(const QString &name) const
{
    const int i = IndexOf(name);
    if (i < 0)
        throw EDatabaseError(QStringLiteral("Index '%1' not found").arg(name));
    return items[size_t(i)].get();
}

TIndexDef *TIndexDefs::FindIndexForFields(const QString &fields) const
{
    TIndexDef *d = GetIndexForFields(fields, false);
    if (!d)
        throw EDatabaseError(QStringLiteral("No index for fields '%1'").arg(fields));
    return d;
}

TIndexDef *TIndexDefs::GetIndexForFields(const QString &fields, bool caseInsensitive) const
{
    for (const auto &d : items) {
        if (caseInsensitive && !(d->Options & ixCaseInsensitive))
            continue;
        // The added semicolon makes a match end at a whole field: "A;B" finds "A;B;C" but not
        // "A;BC".
        if (d->Fields.compare(fields, Qt::CaseInsensitive) == 0
            || d->Fields.startsWith(fields + QLatin1Char(';'), Qt::CaseInsensitive))
            return d.get();
    }
    return nullptr;
}

// The position is not checked and must lie from 0 to Count() - 1; later definitions move down by
// one.
void TIndexDefs::Delete(int i) { items.erase(items.begin() + i); }
void TIndexDefs::Clear() { items.clear(); }

void TIndexDefs::Assign(const TIndexDefs &source)
{
    // Clear would destroy the very definitions that are about to be copied.
    if (&source == this)
        return;
    Clear();
    for (int i = 0; i < source.Count(); ++i)
        AddIndexDef()->Assign(*source.Items(i));
}
