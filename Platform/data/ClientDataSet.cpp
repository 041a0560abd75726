// The table's construction, open and close, field storage and nested tables.
//
// A nested table (TDataSetField::NestedDataSet) writes its packet into its owner's row on each post and
// delete and reads it again when the owner's row moves; while it writes itself back it is not read again,
// so its cursor and its clones stay as they were. A clone of a nested table is a cursor of the same lines:
// its posts and deletes reach the owner's row too, DataSetField names the owner's field, and it follows
// the table to the owner's other rows and to a packet the owner takes (AdoptClones, closedNested). Merging
// the owner's change log merges its nested tables' logs at every depth, and a post that leaves the lines
// as they were writes nothing into the owner.
#include "Platform/data/CdsPrivate.h"

#include "Platform/data/Aggregates.h"
#include "Platform/data/BinaryPacket.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/data/IndexDefs.h"
#include "Platform/data/XmlPacket.h"

#include <QFile>
#include <QIODevice>
#include <QSet>

using namespace Cds;

// ---- Private: fields and storage ----

const DataRec::Rec *TClientDataSet::Private::ReadRec(const TField *, TDataSetState which) const
{
    // One shared empty record stands for "no row", so the returned pointer is never null and
    // callers test the record behind it instead.
    static const DataRec::Rec none;
    if (!store)
        return &none;
    const TDataSetState s = q->state;
    auto rowRec = [&](uint32_t id) -> const DataRec::Rec * { return id == NoRow ? &none : &store->rows[id].cur; };
    switch (which) {
    case dsOldValue: {
        // While editing, the old and current values belong to the edited row; a row being inserted
        // is not stored yet and has neither.
        const uint32_t id = (s == dsEdit) ? editId : (s == dsInsert ? NoRow : cur);
        if (id == NoRow)
            return &none;
        const Row &r = store->rows[id];
        // A row has an orig record only after a logged change; without one, its current values are
        // also its old ones.
        return r.orig ? &r.orig : &r.cur;
    }
    case dsCurValue:
        return rowRec(s == dsEdit ? editId : (s == dsInsert ? NoRow : cur));
    default: break;
    }
    // Any other request is answered by the state the data set is in, not by which: in dsEdit even
    // a dsBrowse read sees the edit buffer, so uncommitted changes show up in the fields.
    switch (s) {
    case dsSetKey: return editKey ? &editKey->rec : &none;
    case dsFilter: return rowRec(filterRow);
    case dsEdit: case dsInsert: return &editRec;
    // Calculated fields are worked out from the edit buffer while there is one, and from the
    // current row otherwise.
    case dsCalcFields: return editRec ? &editRec : rowRec(cur);
    default: return rowRec(cur);
    }
}

std::vector<KeyPart> TClientDataSet::Private::PartsFor(const QString &fields, const QString &desc,
                                                       const QString &caseIns, bool allCi) const
{
    // Blank entries are skipped and the rest trimmed, so "Name; ;City" gives two names.
    auto names = [](const QString &s) {
        QStringList out;
        for (const QString &n : s.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!n.trimmed().isEmpty())
                out << n.trimmed();
        return out;
    };
    const QStringList d = names(desc), c = names(caseIns);
    std::vector<KeyPart> parts;
    for (const QString &n : names(fields)) {
        const int col = store->ColumnIndex(n);
        if (col < 0) {
            // A field that exists but has no column in the store, such as a calculated one, gets a
            // different message from a name that is unknown altogether.
            if (q->FindField(n))
                Raise(QStringLiteral("Field '%1' cannot be used in an index").arg(n));
            Raise(QStringLiteral("Field '%1' not found").arg(n));
        }
        const TFieldType t = store->columns[size_t(col)].type;
        if (t == ftDataSet || t == ftBlob || t == ftGraphic)
            Raise(QStringLiteral("Field '%1' cannot be used in an index").arg(n));
        KeyPart p;
        p.col = col;
        // The descending and case-insensitive lists only mark fields that are in the main list; a
        // name found only there adds no part and raises no error.
        p.desc = d.contains(n, Qt::CaseInsensitive);
        p.ci = allCi || c.contains(n, Qt::CaseInsensitive);
        parts.push_back(p);
    }
    return parts;
}

void TClientDataSet::Private::ApplyIndex(bool keepRecord)
{
    if (!store)
        return;
    std::vector<KeyPart> parts;
    bool unique = false;
    activeGrouping = 0;
    // Index field names win over an index name. The two built-in names leave parts empty, which
    // leads to the natural order below.
    if (!indexFieldNames.isEmpty()) {
        parts = PartsFor(indexFieldNames, QString(), QString(), false);
    } else if (!indexName.isEmpty() && indexName.compare(QLatin1String("DEFAULT_ORDER"), Qt::CaseInsensitive) != 0
               && indexName.compare(QLatin1String("CHANGEINDEX"), Qt::CaseInsensitive) != 0) {
        const TIndexDef *def = indexDefs->Find(indexName);
        parts = PartsFor(def->Fields, def->DescFields, def->CaseInsFields, def->Options & ixCaseInsensitive);
        if (def->Options & ixDescending)
            for (KeyPart &p : parts)
                p.desc = true;
        unique = def->Options & (ixUnique | ixPrimary);
        // The grouping level cannot exceed the number of key parts: level 3 on an index of two
        // fields becomes 2.
        activeGrouping = std::min<int>(def->GroupingLevel, int(parts.size()));
    }
    // A null active index makes ActiveIndex fall back to the store's natural order. The pointer
    // belongs to the store, so it is valid only while this cursor stays attached to it.
    active = parts.empty() && !unique ? nullptr : store->GetIndex(parts, unique);
    indexFields.clear();
    // A key part whose column has no bound field is left out, so indexFields can be shorter than
    // parts and its positions need not match them.
    for (const KeyPart &p : parts)
        for (TField *f : q->fields)
            if (f->storeCol == p.col) {
                indexFields.push_back(f);
                break;
            }
    rangeOn = false;
    InvalidateView();
    // The range is dropped and the view invalidated first, so CurPos looks for the row in the new
    // order. A row that is dead or no longer in the view sends the cursor to the first row.
    if (!(keepRecord && cur != NoRow && store->rows[cur].live && CurPos() >= 0)) {
        cur = ViewSize() ? ViewAt(0) : NoRow;
        bof = true;
        eof = cur == NoRow;
        AfterMove();
    }
}

void TClientDataSet::Private::ApplyFilter()
{
    filterPlan.reset();
    filterExpr.reset();
    if (store && q->filtered && !q->filterText.trimmed().isEmpty()) {
        const Store *s = store.get();
        // The expression resolves its names to column numbers of this store, so it has to be built
        // again whenever the cursor is attached to another one. The callers of Attach that stay
        // open do so through ApplyFilter.
        filterExpr = std::make_unique<DataExpr::Expression>(
            q->filterText, [s](const QString &n) { return s->ColumnIndex(n); }, q->filterOptions);
        filterPlan = Cds::FilterPlan::Make(*s, *filterExpr);
    }
    // Either a filter text or an event handler turns filtering on; with neither, filtered alone
    // has no effect.
    filterActive = q->filtered && (filterExpr || q->OnFilterRecord);
    InvalidateView();
}

void TClientDataSet::Private::BindFields()
{
    calcCols.clear();
    for (TField *f : q->fields) {
        // Bindings from an earlier store are cleared first, because a column number kept from it
        // could point at another column of the new one.
        f->storeCol = -1;
        f->calcCol = -1;
        f->fieldNo = 0;
        if (f->fieldKind == fkData || f->fieldKind == fkInternalCalc) {
            const int col = store->ColumnIndex(f->fieldName);
            if (col < 0) {
                if (f->fieldKind == fkInternalCalc)
                    Raise(QStringLiteral("Field '%1' not found").arg(f->fieldName));
                Raise(QStringLiteral("Field '%1' not found").arg(f->fieldName));
            }
            f->storeCol = col;
            f->fieldNo = col + 1;
            const ColumnDef &c = store->columns[size_t(col)];
            // Types must match exactly, except that any string type may stand on a column of any
            // other string type.
            if (f->dataType != c.type && !(IsStringType(f->dataType) && IsStringType(c.type)))
                Raise(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                          .arg(f->fieldName, FieldTypeName(f->dataType), FieldTypeName(c.type)));
            // The column only fills in what the field leaves open: a size already set is kept, and
            // the attributes can switch flags on but never off.
            if (f->size == 0)
                f->size = c.size;
            if (c.attrs & faReadonly)
                f->ReadOnly = true;
            if (c.attrs & faRequired)
                f->Required = true;
            if (c.attrs & faHiddenCol)
                f->Visible = false;
        } else if (f->fieldKind == fkCalculated || f->fieldKind == fkLookup) {
            if (f->dataType == ftUnknown || f->dataType == ftDataSet)
                continue;
            // Calculated and lookup fields live in a record of their own, laid out by calcCols.
            // The number given here is the position the column takes in that list, so it must be
            // read before the push.
            f->calcCol = int(calcCols.size());
            ColumnDef c;
            c.name = f->fieldName;
            c.type = f->dataType;
            c.size = f->size;
            calcCols.push_back(c);
        }
    }
    calcLayout = LayoutOf(calcCols);
}

void TClientDataSet::Private::Attach(std::shared_ptr<Store> s)
{
    // The cursor leaves the old store's list before the pointer is replaced, since dropping the
    // last reference frees that store.
    if (store) {
        auto &v = store->cursors;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    store = std::move(s);
    // The active index, the row number and the edit buffer all belong to the old store. Callers
    // that go on using the cursor must apply the index and filter again, and bind the fields when
    // the columns are another store's.
    active = nullptr;
    rangeOn = false;
    ClearKeys(); // their records are in the old store's layout
    cur = NoRow;
    editRec.Reset();
    InvalidateView();
    if (store)
        store->cursors.push_back(this);
}

DataRec::Rec TClientDataSet::Private::KeyRecFromValues(const std::vector<Variant> &values, int &count) const
{
    const Index &ix = ActiveIndex();
    if (ix.parts.empty())
        Raise(QStringLiteral("No index currently active"));
    // Surplus values are ignored: three values on an index of two fields set two, and count tells
    // the caller how many were used.
    count = std::min<int>(int(values.size()), int(ix.parts.size()));
    DataRec::Builder b(store->layout);
    for (int i = 0; i < count; ++i) {
        const int col = ix.parts[size_t(i)].col;
        WriteCell(store->columns[size_t(col)], b, col, values[size_t(i)]);
    }
    return b.Finish();
}

void TClientDataSet::Private::FollowOwner()
{
    TDataSetField *of = ownerField;
    // A table writing itself back into its owner's row is already what that row holds: reading it again
    // would only lose its cursor and the cursors sharing its rows.
    if (!of || silent)
        return;
    auto *owner = static_cast<TClientDataSet *>(of->DataSet());
    // Without rows in the owner or a bound column there is nothing to show, so an open nested
    // table is closed.
    if (!owner->d->store || of->storeCol < 0) {
        if (q->Active())
            q->Close();
        return;
    }
    // An owner without lines in this field gives no bytes, and the nested table then gets an empty
    // store built from the column's child definitions.
    const QByteArray bytes = owner->Active() ? of->AsBytes() : QByteArray();
    std::shared_ptr<Store> s;
    // The packet is read before anything is changed, so a packet that cannot be read leaves the
    // nested table on its present lines.
    if (!bytes.isEmpty())
        s = ReadBinaryPacket(bytes, 1);
    else
        s = std::make_shared<Store>(owner->d->store->columns[size_t(of->storeCol)].children);
    silent = true;
    const bool wasActive = q->Active();
    // Clones of the nested table are cursors of the same lines: they follow it to the owner's new rows.
    std::vector<Private *> clones;
    // The clones have to be collected before Attach, which gives up the store whose cursor list
    // names them.
    if (store)
        for (Private *c : store->cursors)
            if (c != this && !c->ownerField)
                clones.push_back(c);
    Attach(s);
    if (!wasActive) {
        q->state = dsBrowse;
        // Fields are made from the columns only on the first load and only if none were set up;
        // later loads bind the same fields again, so pointers to them stay good.
        if (q->fields.empty())
            for (const ColumnDef &c : store->columns) {
                TField *f = CreateFieldOfType(q, c.name, c.type, c.size);
                (void)f;
            }
    }
    BindFields();
    ApplyIndex(false);
    ApplyFilter();
    // ApplyIndex chose a row before the new filter was in place, so the first row is looked up
    // again.
    cur = ViewSize() ? ViewAt(0) : NoRow;
    bof = true;
    eof = cur == NoRow;
    RefreshCalc();
    silent = false;
    q->DataEvent(deDataSetChange);
    // The clones move last, when this table is already complete on its new store.
    AdoptClones(clones);
}

void TClientDataSet::Private::AdoptClones(const std::vector<Private *> &clones)
{
    // A pending edit is cancelled while the clone is still on its old store, because its row
    // number and buffer mean nothing in the new one.
    for (Private *c : clones)
        if (c->q->State() == dsEdit || c->q->State() == dsInsert)
            c->q->Cancel();
    // The lines read from a packet are another store of the same columns: the fields bind to it anew.
    Cds::AttachCursors(clones, store, true);
}

void TClientDataSet::Private::WriteBackToOwner()
{
    TDataSetField *of = ownerField;
    if (silent)
        return;
    if (!of) {
        // A clone of a nested table changes the nested table's rows: the owner's row takes them as well, or
        // its record would not count as changed and its packet would carry the lines as they were.
        if (store)
            for (Private *c : store->cursors)
                if (c != this && c->ownerField) {
                    // The owning cursor shares these rows, so its own call writes the same lines,
                    // and the search can stop at the first one found.
                    c->WriteBackToOwner();
                    return;
                }
        return;
    }
    auto *owner = static_cast<TClientDataSet *>(of->DataSet());
    if (!owner->Active())
        return;
    // The whole table is written, not just a delta, since the field has to hold all lines for the
    // next read.
    const QByteArray bytes = WriteBinaryPacket(*store, false);
    // An owner that is already being edited only gets the new field value and stays in its edit;
    // one that is browsing is edited and posted here.
    const bool wasBrowsing = owner->State() == dsBrowse;
    // A post that changed nothing leaves the owner's row and its change log alone.
    if (wasBrowsing && owner->d->cur != NoRow && of->storeCol >= 0) {
        const Row &row = owner->d->store->rows[owner->d->cur];
        if (row.cur) {
            const DataRec::View v(owner->d->store->layout, row.cur);
            const int col = of->storeCol;
            // The lengths are compared first, so memcmp never reads past the stored value.
            if (!v.IsNull(col) && v.VarLen(col) == uint32_t(bytes.size()) &&
                std::memcmp(v.VarPtr(col), bytes.constData(), size_t(bytes.size())) == 0)
                return;
        }
    }
    if (wasBrowsing)
        owner->Edit();
    // The nested table is already what the field will hold; do not reload it on the owner's post.
    silent = true;
    try {
        of->SetAsBytes(bytes);
        if (wasBrowsing)
            owner->Post();
    } catch (...) {
        // The flag must be cleared on failure too, or the nested table would ignore every later
        // move of its owner.
        silent = false;
        throw;
    }
    silent = false;
}

// ---- TDataSetField ----

TDataSetField::TDataSetField(TDataSet *ds, const QString &name)
    : TField(ds, name, ftDataSet)
{
}

TDataSetField::~TDataSetField() { delete nested; }

TClientDataSet *TDataSetField::NestedDataSet() const
{
    if (!nested) {
        nested = new TClientDataSet();
        // The owner field has to be set before FollowOwner, which returns at once without it. The
        // nested table is made on first use and is deleted with the field or by the owning data
        // set, whichever comes first.
        nested->d->ownerField = const_cast<TDataSetField *>(this);
        nested->d->FollowOwner();
    }
    return nested;
}

// ---- TClientDataSet ----

TClientDataSet::TClientDataSet(QObject *owner)
    : TDataSet(owner)
    , d(std::make_unique<Private>(this))
{
}

TClientDataSet::~TClientDataSet()
{
    // Nested tables go while the owner and its fields still exist; clearing the pointer keeps the
    // field's destructor from deleting the table a second time.
    for (TField *f : fields)
        if (auto *df = dynamic_cast<TDataSetField *>(f)) {
            delete df->nested;
            df->nested = nullptr;
        }
    // Detaching removes this cursor from the store's list, which may live on through clones and
    // would otherwise keep a dangling pointer.
    d->Attach(nullptr);
}

TIndexDefs *TClientDataSet::IndexDefs() const { return d->indexDefs.get(); }
TAggregates *TClientDataSet::Aggregates() const { return d->aggregates.get(); }
bool TClientDataSet::AggregatesActive() const { return d->aggregatesActive; }
void TClientDataSet::SetAggregatesActive(bool value) { d->aggregatesActive = value; }
TDataSetField *TClientDataSet::DataSetField() const
{
    if (d->ownerField || !d->store)
        return d->ownerField;
    // A clone of a nested table is a cursor of that table's lines and belongs to the same owner.
    for (const Private *c : d->store->cursors)
        if (c->ownerField)
            return c->ownerField;
    return nullptr;
}

std::vector<ColumnDef> Cds::ColumnsFromDefs(const TFieldDefs &defs)
{
    std::vector<ColumnDef> cols;
    for (int i = 0; i < defs.Count(); ++i) {
        TFieldDef *fd = defs.Items(i);
        ColumnDef c;
        c.name = fd->Name;
        c.type = fd->DataType;
        c.size = fd->Size;
        c.precision = fd->Precision;
        // A definition can be marked required through its own flag or through its attributes;
        // either one sets the column's attribute.
        c.attrs = fd->Attributes | (fd->Required ? faRequired : 0);
        if (fd->DataType == ftDataSet && fd->HasChildDefs())
            c.children = ColumnsFromDefs(*fd->ChildDefs());
        cols.push_back(std::move(c));
    }
    return cols;
}

void Cds::DefsFromColumns(const std::vector<ColumnDef> &cols, TFieldDefs &defs)
{
    defs.Clear();
    for (const ColumnDef &c : cols) {
        TFieldDef *fd = defs.AddFieldDef();
        fd->Name = c.name;
        fd->DataType = c.type;
        fd->Size = c.size;
        fd->Precision = c.precision;
        fd->Attributes = c.attrs;
        fd->Required = c.attrs & faRequired;
        // Child definitions are asked for only when the column has children, and the recursion
        // carries nested tables over at every depth.
        if (!c.children.empty())
            DefsFromColumns(c.children, *fd->ChildDefs());
    }
    defs.Updated = true;
}

const ColumnDef *Cds::DuplicateColumn(const std::vector<ColumnDef> &cols)
{
    QSet<QString> seen;
    seen.reserve(qsizetype(cols.size()));
    for (const ColumnDef &c : cols) {
        // Names are compared case-folded, and the later one is reported: for "Name", "City",
        // "NAME" the third is returned. The pointer refers into cols and lasts only as long as
        // that list.
        const QString key = c.name.toCaseFolded();
        if (seen.contains(key))
            return &c;
        seen.insert(key);
    }
    return nullptr;
}

namespace {

std::vector<ColumnDef> ColumnsFromFields(TDataSet *ds)
{
    std::vector<ColumnDef> cols;
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TField *f = ds->Fields(i);
        // Calculated, lookup and aggregate fields have no column in the store.
        if (f->FieldKind() != fkData && f->FieldKind() != fkInternalCalc)
            continue;
        ColumnDef c;
        c.name = f->FieldName();
        c.type = f->DataType();
        c.size = f->Size();
        c.attrs = (f->Required ? faRequired : 0) | (f->ReadOnly ? faReadonly : 0);
        if (auto *df = dynamic_cast<TDataSetField *>(f)) {
            TClientDataSet *n = df->NestedDataSet();
            // The nested table's field definitions win; its fields are used only when it has none.
            // NestedDataSet creates the table if it was not asked for before.
            c.children = n->FieldDefs()->Count() ? ColumnsFromDefs(*n->FieldDefs()) : ColumnsFromFields(n);
        }
        cols.push_back(std::move(c));
    }
    return cols;
}

void CheckColumns(const std::vector<ColumnDef> &cols, int depth)
{
    if (depth > MaxNesting)
        throw EDatabaseError(QStringLiteral("Nested data sets are nested too deep"));
    for (const ColumnDef &c : cols) {
        if (c.name.isEmpty())
            throw EDatabaseError(QStringLiteral("Field name missing"));
        if (DataRec::SlotOf(c.type) == DataRec::Slot::Var && !IsVarLengthType(c.type))
            throw EDatabaseError(QStringLiteral("Field '%1' is of an unsupported type (%2)").arg(c.name, FieldTypeName(c.type)));
        // The call is made for plain columns too, with an empty list. Columns can therefore stand
        // at depths 0 to 7; one at depth 8 leads to a call with 9, which exceeds MaxNesting and
        // raises.
        CheckColumns(c.children, depth + 1);
    }
    // Names are unique on every level: a nested table with two fields of one name would write a packet
    // that no reader takes back.
    if (const ColumnDef *dup = DuplicateColumn(cols))
        throw EDatabaseError(QStringLiteral("Duplicate field name '%1'").arg(dup->name));
}

} // namespace

void TClientDataSet::CreateDataSet()
{
    // Closing comes first because it deletes the fields made on open, so that columns taken from
    // fields come only from those set up by the program.
    if (Active())
        Close();
    std::vector<ColumnDef> cols = fieldDefs->Count() ? ColumnsFromDefs(*fieldDefs) : ColumnsFromFields(this);
    if (cols.empty())
        Raise(QStringLiteral("Cannot create a data set without fields"));
    // The columns are checked before a store is attached, so a refused definition leaves the data
    // set closed and without rows. With the store in place, Open does not look for a file.
    CheckColumns(cols, 0);
    d->Attach(std::make_shared<Store>(std::move(cols)));
    Open();
}

void TClientDataSet::InternalOpen()
{
    if (!d->store) {
        if (!FileName.isEmpty()) {
            QFile f(FileName);
            if (!f.open(QIODevice::ReadOnly))
                Raise(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, f.errorString()));
            // The size is checked before reading, so a file above 1 GiB is refused without being
            // loaded into memory.
            if (f.size() > MaxPacketFile)
                throw EDataPacketError(QStringLiteral("Data packet file \"%1\" is too large").arg(FileName));
            const QByteArray bytes = f.readAll();
            // The packet's form is told from its content, not from the file's name.
            d->Attach(LooksLikeBinaryPacket(bytes) ? ReadBinaryPacket(bytes) : ReadXmlPacket(bytes));
        } else {
            Raise(QStringLiteral("Missing data provider or data packet"));
        }
    }
    bool hasDataFields = false;
    for (TField *f : fields)
        if (f->fieldKind == fkData)
            hasDataFields = true;
    if (!hasDataFields) {
        // Default fields, in column order, ahead of any calculated ones added by hand.
        std::vector<TField *> extra = fields;
        // The list is emptied so that the new fields come first, and the saved ones are then
        // appended. As the list is changed directly here, the field index has to be invalidated
        // afterwards.
        fields.clear();
        for (const ColumnDef &c : d->store->columns)
            d->defaultFields.push_back(CreateFieldOfType(this, c.name, c.type, c.size));
        for (TField *f : extra)
            fields.push_back(f);
        InvalidateFieldIndex();
    }
    DefsFromColumns(d->store->columns, *fieldDefs);
    try {
        d->BindFields();
        d->ApplyIndex(false);
        d->ApplyFilter();
    } catch (...) {
        // If binding, index or filter fails, the store is dropped again, so a failed open does not
        // leave rows attached to a closed data set.
        d->Attach(nullptr);
        throw;
    }
    d->cur = d->ViewSize() ? d->ViewAt(0) : NoRow;
    d->bof = true;
    d->eof = d->cur == NoRow;
    state = dsBrowse;
    d->AfterMove();
    // Clones of the lines of the nested tables closed last go over to the same fields' lines.
    std::vector<std::pair<QString, std::shared_ptr<Store>>> waiting;
    // The list is taken over before the loop, so the old stores are released at the end of this
    // call whether or not their field still exists.
    waiting.swap(d->closedNested);
    for (const auto &[name, lines] : waiting) {
        auto *df = dynamic_cast<TDataSetField *>(FindField(name));
        if (!df || lines->cursors.empty())
            continue;
        TClientDataSet *nested = df->NestedDataSet();
        // A copy is needed because each clone removes itself from this very list when it is
        // attached to the new store.
        const std::vector<Private *> clones = lines->cursors;
        if (nested->d->store)
            nested->d->AdoptClones(clones);
    }
}

void TClientDataSet::InternalClose()
{
    d->closedNested.clear();
    for (TField *f : fields)
        if (auto *df = dynamic_cast<TDataSetField *>(f); df && df->nested && df->nested->Active()) {
            // The store is held before Close, which detaches the nested table from it. The cursors
            // still listed afterwards are clones, and only then are the lines worth keeping for
            // the next open.
            const std::shared_ptr<Store> lines = df->nested->d->store;
            df->nested->Close();
            if (lines && !lines->cursors.empty())
                d->closedNested.emplace_back(df->FieldName(), lines);
        }
    d->Attach(nullptr);
    d->calcRec.Reset();
    std::vector<TField *> made;
    // Only the fields made on open are deleted; the ones set up by the program stay and are bound
    // again by the next open.
    made.swap(d->defaultFields);
    for (TField *f : made)
        delete f;
}

void TClientDataSet::EmptyDataSet()
{
    if (!Active())
        Raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (state == dsEdit || state == dsInsert)
        Cancel();
    // The rows are not deleted one by one: all cursors move to an empty store with the same
    // columns, so no deletions are logged and the old change log goes with the old store.
    auto fresh = std::make_shared<Store>(d->store->columns);
    Cds::MoveCursors(*d->store, std::move(fresh));
}

void Cds::MoveCursors(Store &from, std::shared_ptr<Store> to)
{
    // Everything needed from the old store, its cursor list included, is copied before the cursors
    // move, since the last one to leave may free it.
    to->params = from.params;
    to->logChanges = from.logChanges;
    // Clones follow the table to its new rows, each on its first row.
    AttachCursors(std::vector<TClientDataSet::Private *>(from.cursors), to, false);
}

void Cds::AttachCursors(const std::vector<TClientDataSet::Private *> &cursors, const std::shared_ptr<Store> &to, bool rebind)
{
    for (TClientDataSet::Private *c : cursors) {
        c->Attach(to);
        // Without rebind the fields keep their column numbers, which is right only when both
        // stores have the same columns in the same order.
        if (rebind)
            c->BindFields();
        c->ApplyIndex(false);
        c->ApplyFilter();
        // The first row is looked up after both index and filter are applied, since either can
        // change which row comes first.
        c->cur = c->ViewSize() ? c->ViewAt(0) : NoRow;
        c->bof = true;
        c->eof = c->cur == NoRow;
        c->AfterMove();
        c->q->DataEvent(deDataSetChange);
    }
}

// ---- field access ----

bool TClientDataSet::FieldIsNull(const TField *field) const
{
    // The calculated record belongs to the current row, so while another row of the view is being
    // read its calculated fields count as null.
    if (field->calcCol >= 0)
        return d->peeking || !d->calcRec || DataRec::View(d->calcLayout, d->calcRec).IsNull(field->calcCol);
    if (field->fieldKind == fkAggregate)
        return VarIsNull(GetFieldValue(field, dsBrowse));
    if (field->storeCol < 0 || !d->store)
        return true;
    const DataRec::Rec *r = d->ReadRec(field, dsBrowse);
    return !*r || DataRec::View(d->store->layout, *r).IsNull(field->storeCol);
}

bool TClientDataSet::FieldNewValueAssigned(const TField *field) const
{
    if (field->storeCol < 0 || !d->store)
        return false;
    const DataRec::Rec *r = d->ReadRec(field, dsBrowse);
    // Blank means that the record never got a value for the column; a column explicitly set to
    // null is not blank and counts as assigned.
    return *r && !DataRec::View(d->store->layout, *r).IsBlank(field->storeCol);
}

Variant TClientDataSet::GetFieldValue(const TField *field, TDataSetState which) const
{
    if (field->fieldKind == fkAggregate) {
        const auto *af = static_cast<const TAggregateField *>(field);
        // An aggregate with the field's name takes precedence over the field's own expression.
        for (int i = 0; i < d->aggregates->Count(); ++i) {
            TAggregate *a = d->aggregates->Items(i);
            if (a->AggregateName.compare(af->FieldName(), Qt::CaseInsensitive) == 0)
                return a->Value();
        }
        if (af->Expression.isEmpty() || !af->Active)
            return Variant::Null();
        // A field's own expression works as an aggregate of its own.
        TAggregate *tmp = d->aggregates->Find(QStringLiteral("\x01") + af->FieldName());
        // The helper aggregate is made on the first read and found again by its prefixed name
        // later, so repeated reads do not add more of them. The prefix keeps it apart from an
        // aggregate named like the field.
        if (!tmp) {
            tmp = d->aggregates->Add();
            tmp->AggregateName = QStringLiteral("\x01") + af->FieldName();
            tmp->Visible = false;
        }
        // The settings are copied on every read, so a change to the field's expression, index or
        // grouping takes effect at the next one.
        tmp->Expression = af->Expression;
        tmp->IndexName = af->IndexName;
        tmp->GroupingLevel = af->GroupingLevel;
        tmp->Active = true;
        return tmp->Value();
    }
    if (field->calcCol >= 0)
        return d->peeking ? Variant::Null() : ReadCell(d->calcCols, d->calcLayout, d->calcRec, field->calcCol);
    if (field->storeCol < 0 || !d->store)
        return Variant::Null();
    const DataRec::Rec *r = d->ReadRec(field, which);
    if (!*r)
        return Variant::Null();
    // For a new value, an unassigned variant means "not changed" while Null means "set to null";
    // callers need the two kept apart.
    if (which == dsNewValue && DataRec::View(d->store->layout, *r).IsBlank(field->storeCol))
        return Variant();
    return ReadCell(*d->store, *r, field->storeCol);
}

QString TClientDataSet::GetFieldText(const TField *field) const
{
    if (field->calcCol >= 0) {
        if (d->peeking)
            return QString();
        const Variant v = ReadCell(d->calcCols, d->calcLayout, d->calcRec, field->calcCol);
        return VarToStr(v);
    }
    if (field->storeCol < 0 || !d->store)
        return QString();
    const DataRec::Rec *r = d->ReadRec(field, dsBrowse);
    if (!*r)
        return QString();
    const DataRec::View v(d->store->layout, *r);
    if (v.IsNull(field->storeCol))
        return QString();
    if (d->store->layout.Col(field->storeCol).slot == DataRec::Slot::Var) {
        const TFieldType t = d->store->columns[size_t(field->storeCol)].type;
        // These types are stored as text and returned without a variant in between. For ftFMTBcd
        // this matters, as ReadCell would turn the digits into a double.
        if (IsStringType(t) || t == ftMemo || t == ftWideMemo || t == ftFmtMemo || t == ftFMTBcd)
            return v.String(field->storeCol);
    }
    return VarToStr(ReadCell(*d->store, *r, field->storeCol));
}

void TClientDataSet::FilterChanged()
{
    // This has to come before the filter is rebuilt, because the view and the current row change
    // with it.
    CheckBrowseMode();
    d->ApplyFilter();
    d->GoPos(0);
    d->bof = true;
    DataEvent(deDataSetChange);
}
