// TClientDataSet: indexes and key searches (SetKey, GotoKey, FindKey, FindNearest).

#include "Platform/data/CdsPrivate.h"

#include "Platform/data/Field.h"
#include "Platform/data/IndexDefs.h"

using namespace Cds;

// ---- indexes ----

namespace {

// Selects the index by name or fields; when active, applies it and restores the old choice if that throws.
bool ChooseIndex(auto &d, const QString &name, const QString &fields, bool active)
{
    const QString oldName = d.indexName, oldFields = d.indexFieldNames;
    d.indexName = name;
    d.indexFieldNames = fields;
    // While closed the choice is just recorded. The false result tells the setters that there is
    // no view change to announce.
    if (!active)
        return false;
    try {
        d.ApplyIndex(true);
    } catch (...) {
        d.indexName = oldName;
        d.indexFieldNames = oldFields;
        d.ApplyIndex(true);
        throw;
    }
    return true;
}

} // namespace

QString TClientDataSet::IndexName() const { return d->indexName; }
QString TClientDataSet::IndexFieldNames() const { return d->indexFieldNames; }

void TClientDataSet::SetIndexName(const QString &name)
{
    if (Active())
        CheckBrowseMode();
    // The empty name and the two reserved names, in any letter case, are not looked up among the
    // definitions.
    if (Active() && !name.isEmpty() && name.compare(QLatin1String("DEFAULT_ORDER"), Qt::CaseInsensitive) != 0
        && name.compare(QLatin1String("CHANGEINDEX"), Qt::CaseInsensitive) != 0)
        (void)d->indexDefs->Find(name);
    // Passing empty field names drops an earlier choice by fields: an index is chosen either by
    // name or by fields, and the setter used last wins.
    if (ChooseIndex(*d, name, QString(), Active()))
        DataEvent(deDataSetChange);
}

void TClientDataSet::SetIndexFieldNames(const QString &names)
{
    if (Active())
        CheckBrowseMode();
    if (ChooseIndex(*d, QString(), names, Active()))
        DataEvent(deDataSetChange);
}

int TClientDataSet::IndexFieldCount() const { return int(d->indexFields.size()); }
TField *TClientDataSet::IndexFields(int i) const { return d->indexFields[size_t(i)]; }

void TClientDataSet::AddIndex(const QString &name, const QString &fieldNames, TIndexOptions options,
                              const QString &descFields, const QString &caseInsFields, int groupingLevel)
{
    if (name.isEmpty())
        Raise(QStringLiteral("Index name missing"));
    if (d->indexDefs->IndexOf(name) >= 0)
        Raise(QStringLiteral("Index '%1' already exists").arg(name));
    // The results are dropped; the calls are made so that a field name that cannot be resolved
    // raises before a definition is added. While closed, this check is skipped.
    if (Active()) {
        (void)d->PartsFor(fieldNames, descFields, caseInsFields, options & ixCaseInsensitive);
        (void)GetFieldList(descFields);
        (void)GetFieldList(caseInsFields);
    }
    TIndexDef *def = d->indexDefs->AddIndexDef();
    def->Name = name;
    def->Fields = fieldNames;
    def->Options = options;
    def->DescFields = descFields;
    def->CaseInsFields = caseInsFields;
    def->GroupingLevel = groupingLevel;
}

void TClientDataSet::DeleteIndex(const QString &name)
{
    const int i = d->indexDefs->IndexOf(name);
    if (i < 0)
        Raise(QStringLiteral("Index '%1' not found").arg(name));
    d->indexDefs->Delete(i);
    // The definition is already gone, so the data set must not go on naming it. The empty name
    // passes SetIndexName without a lookup.
    if (d->indexName.compare(name, Qt::CaseInsensitive) == 0)
        SetIndexName(QString());
}

QStringList TClientDataSet::GetIndexNames() const
{
    QStringList out;
    for (int i = 0; i < d->indexDefs->Count(); ++i)
        out << d->indexDefs->Items(i)->Name;
    return out;
}

// Tells where a row stands in its group by comparing its first level key fields with those of its
// neighbours in the view. At level 1, the keys A, A, A, B give first, middle, last, and then first
// and last together for B.
TGroupPosInds TClientDataSet::GetGroupState(int level) const
{
    // Inside ReadViewRow the state is that of the row being read.
    const uint32_t id = d->peeking ? d->filterRow : d->cur;
    if (!Active() || id == NoRow || level <= 0)
        return gbFirst | gbLast;
    const Index &ix = d->ActiveIndex();
    // A level deeper than the index is cut to its number of parts. An order without parts makes
    // this 0, which is caught below.
    level = std::min<int>(level, int(ix.parts.size()));
    int pos = -1;
    if (id == d->cur) {
        pos = d->CurPos();
    } else {
        // CurPos answers for the cursor's row alone, so another row being read has to be searched
        // for.
        bool found = false;
        const size_t at = d->LowerPos(id, found);
        pos = found ? int(at) : -1;
    }
    if (level == 0 || pos < 0)
        return gbFirst | gbLast;
    std::vector<uint8_t> mine, other;
    d->store->EncodePrefix(ix, d->store->rows[id].cur, level, false, mine);
    TGroupPosInds r = 0;
    if (pos == 0) {
        r |= gbFirst;
    } else {
        d->store->EncodePrefix(ix, d->store->rows[d->ViewAt(size_t(pos - 1))].cur, level, false, other);
        if (other != mine)
            r |= gbFirst;
    }
    if (size_t(pos + 1) >= d->ViewSize()) {
        r |= gbLast;
    } else {
        d->store->EncodePrefix(ix, d->store->rows[d->ViewAt(size_t(pos + 1))].cur, level, false, other);
        if (other != mine)
            r |= gbLast;
    }
    return r ? r : gbMiddle;
}

// ---- key buffers and key searches ----

void TClientDataSet::Private::StartKeyEdit(KeyKind kind, bool clear)
{
    q->CheckBrowseMode();
    if (!store)
        Raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
    KeyBuffer &k = keys[kind];
    // Saved before the buffer is cleared, so cancelling a SetKey brings back the key that was
    // there before it.
    editKeySaved = k;
    if (clear)
        k = KeyBuffer();
    // EditKey may meet a buffer that was never filled. SetFieldValue builds on the existing
    // record, so it gets one of nulls.
    if (!k.rec)
        k.rec = DataRec::Builder(store->layout).Finish();
    // Points into keys, so ClearKeys must reset it together with the buffers.
    editKey = &k;
    q->SetState(dsSetKey);
}

void TClientDataSet::Private::EndKeyEdit(bool keep)
{
    if (editKey && !keep)
        *editKey = editKeySaved;
    editKey = nullptr;
    editKeySaved = KeyBuffer();
    // Key editing starts only from browsing (StartKeyEdit checks it), so it ends there.
    q->SetState(dsBrowse);
}

TClientDataSet::Private::KeyBuffer &TClientDataSet::Private::EditedKey() const
{
    if (q->state != dsSetKey || !editKey)
        Raise(QStringLiteral("Dataset not in edit key state"));
    return *editKey;
}

void TClientDataSet::Private::SetKeyValues(KeyKind kind, const std::vector<Variant> &values)
{
    // Built aside and then moved in, so a value that cannot be converted leaves the earlier key
    // whole. The new buffer also resets the exclusive flag.
    KeyBuffer k;
    k.rec = KeyRecFromValues(values, k.fieldCount);
    keys[kind] = std::move(k);
}

void TClientDataSet::Private::ClearKeys()
{
    for (KeyBuffer &k : keys)
        k = KeyBuffer();
    editKey = nullptr;
    editKeySaved = KeyBuffer();
}

void TClientDataSet::SetKey() { d->StartKeyEdit(Private::kkSearch, true); }
// Unlike SetKey, this starts from the values of the last search key, so a single field can be
// changed before searching again.
void TClientDataSet::EditKey() { d->StartKeyEdit(Private::kkSearch, false); }

bool TClientDataSet::KeyExclusive() const { return d->EditedKey().exclusive; }
void TClientDataSet::SetKeyExclusive(bool value) { d->EditedKey().exclusive = value; }
int TClientDataSet::KeyFieldCount() const { return d->EditedKey().fieldCount; }

void TClientDataSet::SetKeyFieldCount(int value)
{
    Private::KeyBuffer &k = d->EditedKey();
    if (value < 0)
        Raise(QStringLiteral("Invalid key field count %1").arg(value));
    k.fieldCount = value;
}

// Encodes a key over its first fieldCount index fields (0: all of them); an unset key is all nulls.
std::vector<uint8_t> TClientDataSet::Private::KeyProbe(const Index &ix, const KeyBuffer &k, bool pad) const
{
    if (ix.parts.empty())
        Raise(QStringLiteral("No index currently active"));
    const int all = int(ix.parts.size());
    // With a three-part index, a count of 2 uses two parts, 5 is cut to 3, and 0 means all 3.
    const int count = k.fieldCount > 0 ? std::min<int>(k.fieldCount, all) : all;
    std::vector<uint8_t> probe;
    store->EncodePrefix(ix, k.rec ? k.rec : DataRec::Builder(store->layout).Finish(), count, pad, probe);
    return probe;
}

bool TClientDataSet::GotoKey()
{
    // In this state Post merely ends the key editing and keeps the buffer; no row is written.
    if (state == dsSetKey)
        Post();
    if (!d->store)
        Raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
    const Index &ix = d->ActiveIndex();
    const std::vector<uint8_t> probe = d->KeyProbe(ix, d->keys[Private::kkSearch], false);
    const size_t pos = ViewLowerBound(*d, probe, false);
    if (pos < d->ViewSize()) {
        const uint32_t id = d->ViewAt(pos);
        // The search gives the first row not below the key, which may belong to a greater key, so
        // equality must still be tested. On a miss the cursor stays where it was.
        if (KeyCompare(ix.Key(id), ix.klen[id], probe.data(), probe.size()) == 0) {
            d->SetCurrent(id);
            return true;
        }
    }
    return false;
}

void TClientDataSet::GotoNearest()
{
    if (state == dsSetKey)
        Post();
    if (!d->store)
        Raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
    const Index &ix = d->ActiveIndex();
    const Private::KeyBuffer &k = d->keys[Private::kkSearch];
    const std::vector<uint8_t> probe = d->KeyProbe(ix, k, !k.exclusive);
    const size_t pos = ViewLowerBound(*d, probe, k.exclusive);
    const size_t n = d->ViewSize();
    if (n == 0)
        return;
    // When the whole view sorts before the key, pos equals n and the last row is taken: with 3
    // rows, pos 3 becomes 2.
    d->SetCurrent(d->ViewAt(std::min(pos, n - 1)));
}

bool TClientDataSet::FindKey(const std::vector<Variant> &keyValues)
{
    CheckBrowseMode();
    // CheckBrowseMode comes first, so a key edit in progress is over before its buffer is
    // replaced.
    d->SetKeyValues(Private::kkSearch, keyValues);
    return GotoKey();
}

void TClientDataSet::FindNearest(const std::vector<Variant> &keyValues)
{
    CheckBrowseMode();
    d->SetKeyValues(Private::kkSearch, keyValues);
    GotoNearest();
}
