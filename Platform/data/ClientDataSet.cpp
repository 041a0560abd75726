#include "Platform/data/CdsPrivate.h"

#include "Platform/data/Aggregates.h"
#include "Platform/data/Collation.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/data/IndexDefs.h"

#include <QFile>
#include <QIODevice>

using namespace Cds;

namespace {

constexpr qint64 MaxPacketFile = qint64(1) << 30;

[[noreturn]] void Raise(const QString &text) { throw EDatabaseError(text); }

DataExpr::Value ExprValueOf(const Store &s, const DataRec::Rec &rec, int col)
{
    const DataRec::View v(s.layout, rec);
    if (v.IsNull(col))
        return DataExpr::Value();
    const TFieldType t = s.columns[size_t(col)].type;
    switch (s.layout.Col(col).slot) {
    case DataRec::Slot::Int:
        if (t == ftBoolean)
            return DataExpr::Value::OfBool(v.Int(col) != 0);
        if (t == ftCurrency || t == ftBCD)
            return DataExpr::Value::OfFloat(double(v.Int(col)) / Currency::Scale);
        return DataExpr::Value::OfInt(v.Int(col));
    case DataRec::Slot::Float:
        return DataExpr::Value::OfFloat(v.Float(col), t != ftFloat);
    case DataRec::Slot::Var:
        if (t == ftFMTBcd)
            return DataExpr::Value::OfFloat(v.String(col).toDouble());
        if (IsStringType(t) || t == ftMemo || t == ftWideMemo || t == ftFmtMemo)
            return DataExpr::Value::OfStr(v.String(col));
        return DataExpr::Value::OfStr(QString::fromLatin1(v.Bytes(col)));
    }
    return DataExpr::Value();
}

class RecRow : public DataExpr::RowSource
{
public:
    RecRow(const Store &s, const DataRec::Rec &r) : s(s), r(r) {}
    DataExpr::Value Field(int handle) const override { return ExprValueOf(s, r, handle); }

private:
    const Store &s;
    const DataRec::Rec &r;
};

struct ActorScope
{
    Store *s;
    TClientDataSet::Private *prev;
    ActorScope(Store *s, TClientDataSet::Private *p) : s(s), prev(s->actor) { s->actor = p; }
    ~ActorScope() { s->actor = prev; }
};

} // namespace

// ---- Private: the view ----

TClientDataSet::Private::Private(TClientDataSet *q)
    : q(q)
    , indexDefs(std::make_unique<TIndexDefs>(q))
    , aggregates(std::make_unique<TAggregates>(q))
{
}

TClientDataSet::Private::~Private()
{
    if (store) {
        auto &v = store->cursors;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
}

void TClientDataSet::Private::Window() const
{
    if (winVersion == store->version && winStamp == viewStamp)
        return;
    const Index &ix = ActiveIndex();
    const auto &o = ix.order;
    winLo = 0;
    winHi = o.size();
    if (rangeOn) {
        auto lower = [&](const std::vector<uint8_t> &p) {
            return size_t(std::lower_bound(o.begin(), o.end(), 0u, [&](uint32_t a, uint32_t) {
                       return KeyCompare(ix.Key(a), ix.klen[a], p.data(), p.size()) < 0;
                   }) - o.begin());
        };
        auto upper = [&](const std::vector<uint8_t> &p) {
            return size_t(std::upper_bound(o.begin(), o.end(), 0u, [&](uint32_t, uint32_t a) {
                       return KeyCompare(ix.Key(a), ix.klen[a], p.data(), p.size()) > 0;
                   }) - o.begin());
        };
        if (hasLo)
            winLo = loExcl ? upper(rangeLo) : lower(rangeLo);
        if (hasHi)
            winHi = hiExcl ? lower(rangeHi) : upper(rangeHi);
        if (winHi < winLo)
            winHi = winLo;
    }
    winVersion = store->version;
    winStamp = viewStamp;
}

bool TClientDataSet::Private::Filtering() const { return filterActive; }

bool TClientDataSet::Private::Accepts(uint32_t id) const
{
    const Row &r = store->rows[id];
    if (filterExpr && !filterExpr->Accepts(RecRow(*store, r.cur)))
        return false;
    if (q->OnFilterRecord) {
        auto *self = const_cast<Private *>(this);
        const TDataSetState saved = q->state;
        const uint32_t savedRow = filterRow;
        self->filterRow = id;
        self->q->state = dsFilter;
        bool accept = true;
        try {
            q->OnFilterRecord(q, accept);
        } catch (...) {
            self->q->state = saved;
            self->filterRow = savedRow;
            throw;
        }
        self->q->state = saved;
        self->filterRow = savedRow;
        return accept;
    }
    return true;
}

const std::vector<uint32_t> &TClientDataSet::Private::Filtered() const
{
    if (fviewVersion == store->version && fviewStamp == viewStamp)
        return fview;
    Window();
    fview.clear();
    const auto &o = ActiveIndex().order;
    for (size_t i = winLo; i < winHi; ++i)
        if (Accepts(o[i]))
            fview.push_back(o[i]);
    fviewVersion = store->version;
    fviewStamp = viewStamp;
    return fview;
}

size_t TClientDataSet::Private::ViewSize() const
{
    if (!store)
        return 0;
    if (Filtering())
        return Filtered().size();
    Window();
    return winHi - winLo;
}

uint32_t TClientDataSet::Private::ViewAt(size_t pos) const
{
    if (Filtering())
        return Filtered()[pos];
    Window();
    return ActiveIndex().order[winLo + pos];
}

size_t TClientDataSet::Private::LowerPos(uint32_t id, bool &found) const
{
    found = false;
    const Index &ix = ActiveIndex();
    if (!store->rows[id].live)
        return size_t(std::max(pendingPos, 0));
    const uint8_t *k = ix.Key(id);
    const uint32_t n = ix.klen[id];
    auto less = [&](uint32_t a, uint32_t) { return KeyCompare(ix.Key(a), ix.klen[a], k, n) < 0; };
    size_t pos;
    if (Filtering()) {
        const auto &f = Filtered();
        pos = size_t(std::lower_bound(f.begin(), f.end(), 0u, less) - f.begin());
        found = pos < f.size() && f[pos] == id;
    } else {
        Window();
        const auto &o = ix.order;
        const auto it = std::lower_bound(o.begin() + long(winLo), o.begin() + long(winHi), 0u, less);
        pos = size_t(it - o.begin()) - winLo;
        found = it != o.begin() + long(winHi) && *it == id;
    }
    return pos;
}

int TClientDataSet::Private::CurPos() const
{
    if (!store || cur == NoRow)
        return -1;
    if (curPosVersion == store->version && curPosStamp == viewStamp && curPosId == cur)
        return curPos;
    bool found;
    const size_t pos = LowerPos(cur, found);
    curPos = found ? int(pos) : -1;
    curPosVersion = store->version;
    curPosStamp = viewStamp;
    curPosId = cur;
    return curPos;
}

void TClientDataSet::Private::RefreshCalc()
{
    if (calcCols.empty())
        return;
    DataRec::Builder b(calcLayout);
    calcRec = b.Finish();
    if (!q->OnCalcFields || (cur == NoRow && q->state != dsInsert && q->state != dsEdit))
        return;
    const TDataSetState saved = q->state;
    q->state = dsCalcFields;
    try {
        q->OnCalcFields(q);
    } catch (...) {
        q->state = saved;
        throw;
    }
    q->state = saved;
}

void TClientDataSet::Private::AfterMove()
{
    RefreshCalc();
    for (TField *f : q->fields)
        if (auto *df = dynamic_cast<TDataSetField *>(f); df && df->nested)
            df->nested->d->FollowOwner();
}

void TClientDataSet::Private::SetCurrent(uint32_t id, bool scrollEvents)
{
    if (scrollEvents)
        q->Fire(q->BeforeScroll);
    cur = id;
    bof = eof = id == NoRow;
    AfterMove();
    q->DataEvent(deDataSetScroll);
    if (scrollEvents)
        q->Fire(q->AfterScroll);
}

void TClientDataSet::Private::GoPos(long long pos)
{
    const size_t n = ViewSize();
    if (n == 0) {
        SetCurrent(NoRow);
        return;
    }
    pos = std::clamp<long long>(pos, 0, (long long)n - 1);
    SetCurrent(ViewAt(size_t(pos)));
}

void TClientDataSet::Private::OnBefore(uint32_t id)
{
    if (id == cur && cur != NoRow)
        pendingPos = CurPos();
}

void TClientDataSet::Private::OnAfter(uint32_t id)
{
    if (id == cur && cur != NoRow) {
        bool found = false;
        const size_t pos = store->rows[id].live ? LowerPos(id, found) : 0;
        (void)pos;
        if (!found) {
            const size_t n = ViewSize();
            const int p = pendingPos < 0 ? 0 : pendingPos;
            cur = n == 0 ? NoRow : ViewAt(std::min<size_t>(size_t(p), n - 1));
            if (cur == NoRow)
                bof = eof = true;
            if (store->actor != this && q->state == dsBrowse)
                AfterMove();
        }
    } else if (cur == NoRow && store->rows[id].live && q->state == dsBrowse && store->actor != this) {
        const size_t n = ViewSize();
        if (n) {
            cur = ViewAt(0);
            bof = eof = false;
            AfterMove();
        }
    }
    if (store->actor != this)
        q->DataEvent(deDataSetChange);
}

void TClientDataSet::Private::OnReset()
{
    InvalidateView();
    cur = ViewSize() ? ViewAt(0) : NoRow;
    bof = true;
    eof = cur == NoRow;
    if (store->actor != this)
        q->DataEvent(deDataSetChange);
}

// ---- Private: fields and storage ----

const DataRec::Rec *TClientDataSet::Private::ReadRec(const TField *, TDataSetState which) const
{
    static const DataRec::Rec none;
    if (!store)
        return &none;
    const TDataSetState s = q->state;
    auto rowRec = [&](uint32_t id) -> const DataRec::Rec * { return id == NoRow ? &none : &store->rows[id].cur; };
    switch (which) {
    case dsOldValue: {
        const uint32_t id = (s == dsEdit) ? editId : (s == dsInsert ? NoRow : cur);
        if (id == NoRow)
            return &none;
        const Row &r = store->rows[id];
        return r.orig ? &r.orig : &r.cur;
    }
    case dsCurValue:
        return rowRec(s == dsEdit ? editId : (s == dsInsert ? NoRow : cur));
    default: break;
    }
    switch (s) {
    case dsSetKey: return keyMode == kmRangeEnd ? &keyEnd : &keyStart;
    case dsFilter: return rowRec(filterRow);
    case dsEdit: case dsInsert: return &editRec;
    case dsCalcFields: return editRec ? &editRec : rowRec(cur);
    default: return rowRec(cur);
    }
}

std::vector<KeyPart> TClientDataSet::Private::PartsFor(const QString &fields, const QString &desc,
                                                       const QString &caseIns, bool allCi) const
{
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
            if (q->FindField(n))
                Raise(QStringLiteral("Field '%1' cannot be used in an index").arg(n));
            Raise(QStringLiteral("Field '%1' not found").arg(n));
        }
        const TFieldType t = store->columns[size_t(col)].type;
        if (t == ftDataSet || t == ftBlob || t == ftGraphic)
            Raise(QStringLiteral("Field '%1' cannot be used in an index").arg(n));
        KeyPart p;
        p.col = col;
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
        activeGrouping = std::min<int>(def->GroupingLevel, int(parts.size()));
    }
    active = parts.empty() && !unique ? nullptr : store->GetIndex(parts, unique);
    indexFields.clear();
    for (const KeyPart &p : parts)
        for (TField *f : q->fields)
            if (f->storeCol == p.col) {
                indexFields.push_back(f);
                break;
            }
    rangeOn = false;
    InvalidateView();
    if (!(keepRecord && cur != NoRow && store->rows[cur].live && CurPos() >= 0)) {
        cur = ViewSize() ? ViewAt(0) : NoRow;
        bof = true;
        eof = cur == NoRow;
        AfterMove();
    }
}

void TClientDataSet::Private::ApplyFilter()
{
    filterExpr.reset();
    if (store && q->filtered && !q->filterText.trimmed().isEmpty()) {
        const Store *s = store.get();
        filterExpr = std::make_unique<DataExpr::Expression>(
            q->filterText, [s](const QString &n) { return s->ColumnIndex(n); }, q->filterOptions);
    }
    filterActive = q->filtered && (filterExpr || q->OnFilterRecord);
    InvalidateView();
}

void TClientDataSet::Private::BindFields()
{
    calcCols.clear();
    for (TField *f : q->fields) {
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
            if (f->dataType != c.type && !(IsStringType(f->dataType) && IsStringType(c.type)))
                Raise(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                          .arg(f->fieldName, FieldTypeName(f->dataType), FieldTypeName(c.type)));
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
    if (store) {
        auto &v = store->cursors;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    store = std::move(s);
    active = nullptr;
    rangeOn = false;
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
    if (!of)
        return;
    auto *owner = static_cast<TClientDataSet *>(of->DataSet());
    if (!owner->d->store || of->storeCol < 0) {
        if (q->Active())
            q->Close();
        return;
    }
    const QByteArray bytes = owner->Active() ? of->AsBytes() : QByteArray();
    std::shared_ptr<Store> s;
    if (!bytes.isEmpty())
        s = ReadBinaryPacket(bytes, 1);
    else
        s = std::make_shared<Store>(owner->d->store->columns[size_t(of->storeCol)].children);
    silent = true;
    const bool wasActive = q->Active();
    Attach(s);
    if (!wasActive) {
        q->state = dsBrowse;
        if (q->fields.empty())
            for (const ColumnDef &c : store->columns) {
                TField *f = CreateFieldOfType(q, c.name, c.type, c.size);
                (void)f;
            }
    }
    BindFields();
    ApplyIndex(false);
    ApplyFilter();
    cur = ViewSize() ? ViewAt(0) : NoRow;
    bof = true;
    eof = cur == NoRow;
    RefreshCalc();
    silent = false;
    q->DataEvent(deDataSetChange);
}

void TClientDataSet::Private::WriteBackToOwner()
{
    TDataSetField *of = ownerField;
    if (!of || silent)
        return;
    auto *owner = static_cast<TClientDataSet *>(of->DataSet());
    if (!owner->Active())
        return;
    const QByteArray bytes = WriteBinaryPacket(*store, false);
    const bool wasBrowsing = owner->State() == dsBrowse;
    if (wasBrowsing)
        owner->Edit();
    // The nested table is already what the field will hold; do not reload it on the owner's post.
    silent = true;
    try {
        of->SetAsBytes(bytes);
        if (wasBrowsing)
            owner->Post();
    } catch (...) {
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
    for (TField *f : fields)
        if (auto *df = dynamic_cast<TDataSetField *>(f)) {
            delete df->nested;
            df->nested = nullptr;
        }
    d->Attach(nullptr);
}

TIndexDefs *TClientDataSet::IndexDefs() const { return d->indexDefs.get(); }
TAggregates *TClientDataSet::Aggregates() const { return d->aggregates.get(); }
bool TClientDataSet::AggregatesActive() const { return d->aggregatesActive; }
void TClientDataSet::SetAggregatesActive(bool value) { d->aggregatesActive = value; }
TDataSetField *TClientDataSet::DataSetField() const { return d->ownerField; }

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
        if (!c.children.empty())
            DefsFromColumns(c.children, *fd->ChildDefs());
    }
    defs.Updated = true;
}

namespace {

std::vector<ColumnDef> ColumnsFromFields(TDataSet *ds)
{
    std::vector<ColumnDef> cols;
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TField *f = ds->Fields(i);
        if (f->FieldKind() != fkData && f->FieldKind() != fkInternalCalc)
            continue;
        ColumnDef c;
        c.name = f->FieldName();
        c.type = f->DataType();
        c.size = f->Size();
        c.attrs = (f->Required ? faRequired : 0) | (f->ReadOnly ? faReadonly : 0);
        if (auto *df = dynamic_cast<TDataSetField *>(f)) {
            TClientDataSet *n = df->NestedDataSet();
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
        CheckColumns(c.children, depth + 1);
    }
}

} // namespace

void TClientDataSet::CreateDataSet()
{
    if (Active())
        Close();
    std::vector<ColumnDef> cols = fieldDefs->Count() ? ColumnsFromDefs(*fieldDefs) : ColumnsFromFields(this);
    if (cols.empty())
        Raise(QStringLiteral("Cannot create a data set without fields"));
    CheckColumns(cols, 0);
    for (size_t i = 0; i < cols.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (cols[i].name.compare(cols[j].name, Qt::CaseInsensitive) == 0)
                Raise(QStringLiteral("Duplicate field name '%1'").arg(cols[i].name));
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
            if (f.size() > MaxPacketFile)
                throw EDataPacketError(QStringLiteral("Data packet file \"%1\" is too large").arg(FileName));
            const QByteArray bytes = f.readAll();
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
        fields.clear();
        for (const ColumnDef &c : d->store->columns)
            d->defaultFields.push_back(CreateFieldOfType(this, c.name, c.type, c.size));
        for (TField *f : extra)
            fields.push_back(f);
    }
    DefsFromColumns(d->store->columns, *fieldDefs);
    try {
        d->BindFields();
        d->ApplyIndex(false);
        d->ApplyFilter();
    } catch (...) {
        d->Attach(nullptr);
        throw;
    }
    d->cur = d->ViewSize() ? d->ViewAt(0) : NoRow;
    d->bof = true;
    d->eof = d->cur == NoRow;
    state = dsBrowse;
    d->AfterMove();
}

void TClientDataSet::InternalClose()
{
    for (TField *f : fields)
        if (auto *df = dynamic_cast<TDataSetField *>(f); df && df->nested && df->nested->Active())
            df->nested->Close();
    d->Attach(nullptr);
    d->calcRec.Reset();
    d->keyMode = Private::kmNone;
    std::vector<TField *> made;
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
    auto fresh = std::make_shared<Store>(d->store->columns);
    fresh->params = d->store->params;
    fresh->logChanges = d->store->logChanges;
    // Clones follow the emptied table.
    std::vector<Private *> cursors = d->store->cursors;
    for (Private *c : cursors) {
        c->Attach(fresh);
        c->ApplyIndex(false);
        c->ApplyFilter();
        c->cur = NoRow;
        c->bof = c->eof = true;
        c->AfterMove();
        c->q->DataEvent(deDataSetChange);
    }
}

// ---- navigation ----

void TClientDataSet::First()
{
    CheckBrowseMode();
    d->GoPos(0);
    d->bof = true;
}

void TClientDataSet::Last()
{
    CheckBrowseMode();
    d->GoPos((long long)d->ViewSize() - 1);
    d->eof = true;
}

int TClientDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    if (!Active())
        Raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
    const size_t n = d->ViewSize();
    if (n == 0 || distance == 0) {
        d->bof = d->eof = n == 0 ? true : d->bof;
        return 0;
    }
    int pos = d->CurPos();
    if (pos < 0)
        pos = 0;
    long long target = (long long)pos + distance;
    Fire(BeforeScroll);
    d->bof = d->eof = false;
    if (target < 0) {
        target = 0;
        d->bof = true;
    } else if (target >= (long long)n) {
        target = (long long)n - 1;
        d->eof = true;
    }
    const int moved = int(target - pos);
    if (moved != 0) {
        d->cur = d->ViewAt(size_t(target));
        d->AfterMove();
        DataEvent(deDataSetScroll, moved);
    }
    Fire(AfterScroll);
    return moved;
}

void TClientDataSet::Next() { MoveBy(1); }
void TClientDataSet::Prior() { MoveBy(-1); }
bool TClientDataSet::Bof() const { return !Active() || d->bof; }
bool TClientDataSet::Eof() const { return !Active() || d->eof; }

int TClientDataSet::RecNo() const
{
    if (!Active() || state == dsInsert)
        return -1;
    const int p = d->CurPos();
    return p < 0 ? -1 : p + 1;
}

void TClientDataSet::SetRecNo(int value)
{
    CheckBrowseMode();
    if (value < 1 || size_t(value) > d->ViewSize())
        return;
    d->GoPos(value - 1);
    d->bof = value == 1;
    d->eof = false;
}

int TClientDataSet::RecordCount() const { return Active() ? int(d->ViewSize()) : 0; }
bool TClientDataSet::IsEmpty() const { return !Active() || d->ViewSize() == 0; }

// ---- editing ----

void TClientDataSet::Edit()
{
    if (state == dsEdit || state == dsInsert)
        return;
    if (!Active())
        Raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (ReadOnly)
        Raise(QStringLiteral("Cannot modify a read-only dataset"));
    if (d->cur == NoRow) {
        Insert();
        return;
    }
    Fire(BeforeEdit);
    d->editRec = d->store->rows[d->cur].cur;
    d->editId = d->cur;
    SetState(dsEdit);
    DataEvent(deRecordChange);
    Fire(AfterEdit);
}

void TClientDataSet::Insert()
{
    CheckBrowseMode();
    if (!Active())
        Raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (ReadOnly)
        Raise(QStringLiteral("Cannot modify a read-only dataset"));
    Fire(BeforeInsert);
    Fire(BeforeScroll);
    DataRec::Builder b(d->store->layout);
    d->editRec = b.Finish();
    d->editId = NoRow;
    d->insertAppend = false;
    d->insertBefore = d->cur;
    SetState(dsInsert);
    d->RefreshCalc();
    if (OnNewRecord)
        OnNewRecord(this);
    modified = false;
    DataEvent(deDataSetChange);
    Fire(AfterInsert);
    Fire(AfterScroll);
}

void TClientDataSet::Append()
{
    Insert();
    d->insertAppend = true;
}

void TClientDataSet::SetFieldValue(TField *field, const Variant &value)
{
    if (state == dsSetKey) {
        if (field->storeCol < 0)
            Raise(QStringLiteral("Field '%1' cannot be used in a key").arg(field->fieldName));
        DataRec::Rec &target = d->keyMode == Private::kmRangeEnd ? d->keyEnd : d->keyStart;
        DataRec::Builder b(d->store->layout);
        b.From(target);
        WriteCell(d->store->columns[size_t(field->storeCol)], b, field->storeCol, value);
        target = b.Finish();
        return;
    }
    if (field->calcCol >= 0 && (state == dsCalcFields || state == dsEdit || state == dsInsert)) {
        DataRec::Builder b(d->calcLayout);
        b.From(d->calcRec);
        WriteCell(d->calcCols[size_t(field->calcCol)], b, field->calcCol, value);
        d->calcRec = b.Finish();
        if (state != dsCalcFields)
            DataEvent(deFieldChange, reinterpret_cast<qintptr>(field));
        return;
    }
    if (state != dsEdit && state != dsInsert)
        Raise(QStringLiteral("Dataset not in edit or insert mode"));
    if (field->storeCol < 0)
        Raise(QStringLiteral("Field '%1' cannot be modified").arg(field->DisplayName()));
    const DataRec::Rec old = d->editRec;
    DataRec::Builder b(d->store->layout);
    b.From(old);
    WriteCell(d->store->columns[size_t(field->storeCol)], b, field->storeCol, value);
    d->editRec = b.Finish();
    try {
        field->Validate();
    } catch (...) {
        d->editRec = old;
        throw;
    }
    FieldChanged(field);
    field->Change();
    if (AutoCalcFields)
        d->RefreshCalc();
}

void TClientDataSet::Post()
{
    if (state == dsSetKey) {
        SetState(d->keySavedState);
        return;
    }
    if (state != dsEdit && state != dsInsert)
        return;
    UpdateRecord();
    Fire(BeforePost);
    Store &s = *d->store;
    DataRec::Rec rec = d->editRec;
    // Required fields and auto-increment values.
    {
        DataRec::Builder b(s.layout);
        bool changed = false;
        b.From(rec);
        for (size_t c = 0; c < s.columns.size(); ++c) {
            if (s.columns[c].type != ftAutoInc || !DataRec::View(s.layout, rec).IsNull(int(c)))
                continue;
            int64_t next = 0;
            for (const Row &r : s.rows)
                if (r.cur && !DataRec::View(s.layout, r.cur).IsNull(int(c)))
                    next = std::max<int64_t>(next, DataRec::View(s.layout, r.cur).Int(int(c)));
            b.SetInt(int(c), next + 1);
            changed = true;
        }
        if (changed)
            rec = b.Finish();
    }
    for (TField *f : fields)
        if (f->Required && f->storeCol >= 0 && s.columns[size_t(f->storeCol)].type != ftAutoInc
            && DataRec::View(s.layout, rec).IsNull(f->storeCol)) {
            f->FocusControl();
            Raise(QStringLiteral("Field '%1' must have a value").arg(f->DisplayName()));
        }
    {
        ActorScope scope(&s, d.get());
        if (state == dsInsert) {
            const int64_t ord = (d->insertAppend || d->insertBefore == NoRow || !s.rows[d->insertBefore].live)
                                    ? s.OrdAfterLast()
                                    : s.OrdBefore(d->insertBefore);
            s.CheckUnique(NoRow, rec, ord);
            d->pendingPos = d->CurPos();
            const uint32_t id = s.InsertRow(rec, ord);
            d->cur = id;
        } else {
            s.CheckUnique(d->editId, rec, s.rows[d->editId].ord);
            if (!(rec == s.rows[d->editId].cur)) {
                d->cur = d->editId;
                s.ModifyRow(d->editId, rec);
            }
        }
        // A row that the filter or range no longer shows gives its place to its neighbour.
        bool found = false;
        if (d->cur != NoRow && s.rows[d->cur].live) {
            const size_t pos = d->LowerPos(d->cur, found);
            if (!found) {
                const size_t n = d->ViewSize();
                d->cur = n ? d->ViewAt(std::min(pos, n - 1)) : NoRow;
            }
        }
    }
    d->editRec.Reset();
    d->editId = NoRow;
    d->bof = d->eof = d->cur == NoRow;
    SetState(dsBrowse);
    d->AfterMove();
    DataEvent(deDataSetChange);
    Fire(AfterPost);
    d->WriteBackToOwner();
}

void TClientDataSet::Cancel()
{
    if (state == dsSetKey) {
        SetState(d->keySavedState);
        return;
    }
    if (state != dsEdit && state != dsInsert)
        return;
    Fire(BeforeCancel);
    d->editRec.Reset();
    d->editId = NoRow;
    SetState(dsBrowse);
    d->AfterMove();
    DataEvent(deDataSetChange);
    Fire(AfterCancel);
}

void TClientDataSet::Delete()
{
    if (!Active())
        Raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (state == dsInsert) {
        Cancel();
        return;
    }
    if (ReadOnly)
        Raise(QStringLiteral("Cannot modify a read-only dataset"));
    if (d->cur == NoRow)
        Raise(QStringLiteral("Cannot perform this operation on an empty dataset"));
    Fire(BeforeDelete);
    Fire(BeforeScroll);
    {
        ActorScope scope(d->store.get(), d.get());
        const uint32_t id = d->cur;
        d->pendingPos = d->CurPos();
        d->store->DeleteRow(id);
    }
    d->editRec.Reset();
    d->editId = NoRow;
    if (state == dsEdit)
        SetState(dsBrowse);
    d->bof = false;
    d->eof = d->cur == NoRow;
    if (d->cur == NoRow)
        d->bof = true;
    d->AfterMove();
    DataEvent(deDataSetChange);
    Fire(AfterDelete);
    Fire(AfterScroll);
    d->WriteBackToOwner();
}

// ---- bookmarks ----

TBookmark TClientDataSet::GetBookmark() const
{
    if (!Active() || d->cur == NoRow)
        return TBookmark();
    const uint32_t id = d->cur;
    return TBookmark(reinterpret_cast<const char *>(&id), 4);
}

namespace {
uint32_t BookmarkRow(const TBookmark &b)
{
    if (b.size() != 4)
        return NoRow;
    uint32_t id;
    std::memcpy(&id, b.constData(), 4);
    return id;
}
} // namespace

bool TClientDataSet::BookmarkValid(const TBookmark &bookmark) const
{
    const uint32_t id = BookmarkRow(bookmark);
    return Active() && id < d->store->rows.size() && d->store->rows[id].live;
}

void TClientDataSet::GotoBookmark(const TBookmark &bookmark)
{
    CheckBrowseMode();
    if (!BookmarkValid(bookmark))
        Raise(QStringLiteral("Record not found"));
    d->SetCurrent(BookmarkRow(bookmark));
}

int TClientDataSet::CompareBookmarks(const TBookmark &a, const TBookmark &b) const
{
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() == b.isEmpty() ? 0 : (a.isEmpty() ? -1 : 1);
    if (!BookmarkValid(a) || !BookmarkValid(b))
        return a == b ? 0 : (a < b ? -1 : 1);
    bool fa, fb;
    const size_t pa = d->LowerPos(BookmarkRow(a), fa), pb = d->LowerPos(BookmarkRow(b), fb);
    return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

// ---- field access ----

bool TClientDataSet::FieldIsNull(const TField *field) const
{
    if (field->calcCol >= 0)
        return !d->calcRec || DataRec::View(d->calcLayout, d->calcRec).IsNull(field->calcCol);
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
    return *r && !DataRec::View(d->store->layout, *r).IsBlank(field->storeCol);
}

Variant TClientDataSet::GetFieldValue(const TField *field, TDataSetState which) const
{
    if (field->fieldKind == fkAggregate) {
        const auto *af = static_cast<const TAggregateField *>(field);
        for (int i = 0; i < d->aggregates->Count(); ++i) {
            TAggregate *a = d->aggregates->Items(i);
            if (a->AggregateName.compare(af->FieldName(), Qt::CaseInsensitive) == 0)
                return a->Value();
        }
        if (af->Expression.isEmpty() || !af->Active)
            return Variant::Null();
        // A field's own expression works as an aggregate of its own.
        TAggregate *tmp = d->aggregates->Find(QStringLiteral("\x01") + af->FieldName());
        if (!tmp) {
            tmp = d->aggregates->Add();
            tmp->AggregateName = QStringLiteral("\x01") + af->FieldName();
            tmp->Visible = false;
        }
        tmp->Expression = af->Expression;
        tmp->IndexName = af->IndexName;
        tmp->GroupingLevel = af->GroupingLevel;
        tmp->Active = true;
        return tmp->Value();
    }
    if (field->calcCol >= 0)
        return ReadCell(d->calcCols, d->calcLayout, d->calcRec, field->calcCol);
    if (field->storeCol < 0 || !d->store)
        return Variant::Null();
    const DataRec::Rec *r = d->ReadRec(field, which);
    if (!*r)
        return Variant::Null();
    if (which == dsNewValue && DataRec::View(d->store->layout, *r).IsBlank(field->storeCol))
        return Variant();
    return ReadCell(*d->store, *r, field->storeCol);
}

QString TClientDataSet::GetFieldText(const TField *field) const
{
    if (field->calcCol >= 0) {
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
        if (IsStringType(t) || t == ftMemo || t == ftWideMemo || t == ftFmtMemo || t == ftFMTBcd)
            return v.String(field->storeCol);
    }
    return VarToStr(ReadCell(*d->store, *r, field->storeCol));
}

void TClientDataSet::FilterChanged()
{
    CheckBrowseMode();
    d->ApplyFilter();
    d->GoPos(0);
    d->bof = true;
    DataEvent(deDataSetChange);
}

// ---- indexes ----

namespace {

// Selects the index by name or fields; when active, applies it and restores the old choice if that throws.
bool ChooseIndex(auto &d, const QString &name, const QString &fields, bool active)
{
    const QString oldName = d.indexName, oldFields = d.indexFieldNames;
    d.indexName = name;
    d.indexFieldNames = fields;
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
    if (Active() && !name.isEmpty() && name.compare(QLatin1String("DEFAULT_ORDER"), Qt::CaseInsensitive) != 0
        && name.compare(QLatin1String("CHANGEINDEX"), Qt::CaseInsensitive) != 0)
        (void)d->indexDefs->Find(name);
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

TGroupPosInds TClientDataSet::GetGroupState(int level) const
{
    if (!Active() || d->cur == NoRow || level <= 0)
        return gbFirst | gbLast;
    const Index &ix = d->ActiveIndex();
    level = std::min<int>(level, int(ix.parts.size()));
    const int pos = d->CurPos();
    if (level == 0 || pos < 0)
        return gbFirst | gbLast;
    std::vector<uint8_t> mine, other;
    d->store->EncodePrefix(ix, d->store->rows[d->cur].cur, level, false, mine);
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

// ---- keys and ranges ----

void TClientDataSet::SetKey()
{
    CheckBrowseMode();
    d->keyMode = Private::kmKey;
    d->keySavedState = dsBrowse;
    d->keyStart = DataRec::Builder(d->store->layout).Finish();
    SetState(dsSetKey);
}

void TClientDataSet::EditKey()
{
    CheckBrowseMode();
    d->keyMode = Private::kmKey;
    if (!d->keyStart)
        d->keyStart = DataRec::Builder(d->store->layout).Finish();
    SetState(dsSetKey);
}

namespace {

size_t ViewLowerBound(const TClientDataSet::Private &p, const std::vector<uint8_t> &probe, bool upper)
{
    const Index &ix = p.ActiveIndex();
    size_t lo = 0, hi = p.ViewSize();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const uint32_t id = p.ViewAt(mid);
        const int c = KeyCompare(ix.Key(id), ix.klen[id], probe.data(), probe.size());
        if (upper ? c <= 0 : c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Encodes the search key over the first keyFieldCount index fields (0: all of them).
std::vector<uint8_t> KeyProbe(const TClientDataSet::Private &p, const Index &ix, int keyFieldCount, bool pad)
{
    if (ix.parts.empty())
        Raise(QStringLiteral("No index currently active"));
    const int count = keyFieldCount > 0 ? std::min<int>(keyFieldCount, int(ix.parts.size())) : int(ix.parts.size());
    std::vector<uint8_t> probe;
    p.store->EncodePrefix(ix, p.keyStart, count, pad, probe);
    return probe;
}

// Puts an int back to its value at construction when leaving scope.
struct IntRestore {
    int &ref;
    const int saved = ref;
    ~IntRestore() { ref = saved; }
};

} // namespace

bool TClientDataSet::GotoKey()
{
    if (state == dsSetKey)
        SetState(d->keySavedState);
    d->keyMode = Private::kmNone;
    const Index &ix = d->ActiveIndex();
    const std::vector<uint8_t> probe = KeyProbe(*d, ix, KeyFieldCount, false);
    const size_t pos = ViewLowerBound(*d, probe, false);
    if (pos < d->ViewSize()) {
        const uint32_t id = d->ViewAt(pos);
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
        SetState(d->keySavedState);
    d->keyMode = Private::kmNone;
    const Index &ix = d->ActiveIndex();
    const std::vector<uint8_t> probe = KeyProbe(*d, ix, KeyFieldCount, !KeyExclusive);
    const size_t pos = ViewLowerBound(*d, probe, KeyExclusive);
    const size_t n = d->ViewSize();
    if (n == 0)
        return;
    d->SetCurrent(d->ViewAt(std::min(pos, n - 1)));
}

bool TClientDataSet::FindKey(const std::vector<Variant> &keyValues)
{
    CheckBrowseMode();
    int count;
    d->keyStart = d->KeyRecFromValues(keyValues, count);
    const IntRestore restore{KeyFieldCount};
    KeyFieldCount = count;
    return GotoKey();
}

void TClientDataSet::FindNearest(const std::vector<Variant> &keyValues)
{
    CheckBrowseMode();
    int count;
    d->keyStart = d->KeyRecFromValues(keyValues, count);
    const IntRestore restore{KeyFieldCount};
    KeyFieldCount = count;
    GotoNearest();
}

void TClientDataSet::SetRangeStart()
{
    CheckBrowseMode();
    d->keyMode = Private::kmRangeStart;
    d->keyStart = DataRec::Builder(d->store->layout).Finish();
    d->keyStartCount = 0;
    SetState(dsSetKey);
}

void TClientDataSet::SetRangeEnd()
{
    CheckBrowseMode();
    d->keyMode = Private::kmRangeEnd;
    d->keyEnd = DataRec::Builder(d->store->layout).Finish();
    d->keyEndCount = 0;
    SetState(dsSetKey);
}

void TClientDataSet::EditRangeStart()
{
    CheckBrowseMode();
    d->keyMode = Private::kmRangeStart;
    if (!d->keyStart)
        d->keyStart = DataRec::Builder(d->store->layout).Finish();
    SetState(dsSetKey);
}

void TClientDataSet::EditRangeEnd()
{
    CheckBrowseMode();
    d->keyMode = Private::kmRangeEnd;
    if (!d->keyEnd)
        d->keyEnd = DataRec::Builder(d->store->layout).Finish();
    SetState(dsSetKey);
}

void TClientDataSet::ApplyRange()
{
    if (state == dsSetKey) {
        if (d->keyMode == Private::kmRangeStart)
            d->keyStartExcl = KeyExclusive;
        else if (d->keyMode == Private::kmRangeEnd)
            d->keyEndExcl = KeyExclusive;
        SetState(d->keySavedState);
    }
    d->keyMode = Private::kmNone;
    const Index &ix = d->ActiveIndex();
    if (ix.parts.empty())
        Raise(QStringLiteral("No index currently active"));
    const int all = int(ix.parts.size());
    const int startCount = d->keyStartCount > 0 ? d->keyStartCount : (KeyFieldCount > 0 ? KeyFieldCount : all);
    const int endCount = d->keyEndCount > 0 ? d->keyEndCount : (KeyFieldCount > 0 ? KeyFieldCount : all);
    d->hasLo = bool(d->keyStart);
    d->hasHi = bool(d->keyEnd);
    if (d->hasLo)
        d->store->EncodePrefix(ix, d->keyStart, std::min(startCount, all), false, d->rangeLo);
    if (d->hasHi)
        d->store->EncodePrefix(ix, d->keyEnd, std::min(endCount, all), false, d->rangeHi);
    d->loExcl = d->keyStartExcl;
    d->hiExcl = d->keyEndExcl;
    d->rangeOn = true;
    d->InvalidateView();
    d->GoPos(0);
    d->bof = true;
    DataEvent(deDataSetChange);
}

void TClientDataSet::SetRange(const std::vector<Variant> &startValues, const std::vector<Variant> &endValues)
{
    CheckBrowseMode();
    d->keyStart = d->KeyRecFromValues(startValues, d->keyStartCount);
    d->keyEnd = d->KeyRecFromValues(endValues, d->keyEndCount);
    d->keyStartExcl = d->keyEndExcl = false;
    if (d->keyStartCount == 0)
        d->keyStart.Reset();
    if (d->keyEndCount == 0)
        d->keyEnd.Reset();
    ApplyRange();
    d->keyStartCount = d->keyEndCount = 0;
}

void TClientDataSet::CancelRange()
{
    CheckBrowseMode();
    if (!d->rangeOn)
        return;
    d->rangeOn = false;
    d->keyStart.Reset();
    d->keyEnd.Reset();
    d->InvalidateView();
    if (d->cur == NoRow || d->CurPos() < 0)
        d->GoPos(0);
    DataEvent(deDataSetChange);
}

// ---- Locate and Lookup ----

namespace {

struct LocateSpec
{
    std::vector<int> cols;
    std::vector<Variant> values;
    DataRec::Rec probe;
    bool ci = false, partial = false;
};

bool RowMatches(const Store &s, const LocateSpec &ls, uint32_t id)
{
    const DataRec::View row(s.layout, s.rows[id].cur), pr(s.layout, ls.probe);
    for (size_t i = 0; i < ls.cols.size(); ++i) {
        const int c = ls.cols[i];
        const bool rn = row.IsNull(c), pn = pr.IsNull(c);
        if (rn || pn) {
            if (rn != pn)
                return false;
            continue;
        }
        const TFieldType t = s.columns[size_t(c)].type;
        switch (s.layout.Col(c).slot) {
        case DataRec::Slot::Int:
            if (row.Int(c) != pr.Int(c))
                return false;
            break;
        case DataRec::Slot::Float:
            if (row.Float(c) != pr.Float(c))
                return false;
            break;
        case DataRec::Slot::Var:
            if (IsStringType(t) || t == ftMemo || t == ftWideMemo || t == ftFmtMemo) {
                const QStringView a = row.Str(c), b = pr.Str(c);
                if (ls.partial) {
                    if (ls.ci ? !Collation::StartsWith(a, b, true) : !a.startsWith(b))
                        return false;
                } else if (ls.ci ? Collation::Compare(a, b, true) != 0 : a != b) {
                    return false;
                }
            } else if (row.VarLen(c) != pr.VarLen(c) || std::memcmp(row.VarPtr(c), pr.VarPtr(c), row.VarLen(c)) != 0) {
                return false;
            }
            break;
        }
    }
    return true;
}

} // namespace

static uint32_t FindRow(TClientDataSet *q, TClientDataSet::Private &d, const QString &keyFields,
                        const Variant &keyValues, TLocateOptions options)
{
    if (!q->Active())
        Raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
    Store &s = *d.store;
    const std::vector<TField *> flist = q->GetFieldList(keyFields);
    if (flist.empty())
        return NoRow;
    LocateSpec ls;
    ls.ci = options & loCaseInsensitive;
    ls.partial = options & loPartialKey;
    const bool isList = flist.size() > 1 || (VarIsArray(keyValues) && (VarType(keyValues) & varTypeMask) == varVariant);
    DataRec::Builder b(s.layout);
    for (size_t i = 0; i < flist.size(); ++i) {
        TField *f = flist[i];
        if (f->storeCol < 0)
            Raise(QStringLiteral("Field '%1' cannot be used in a search").arg(f->FieldName()));
        Variant v = isList ? keyValues.GetElement({VarArrayLowBound(keyValues, 1) + int(i)}) : keyValues;
        ls.cols.push_back(f->storeCol);
        WriteCell(s.columns[size_t(f->storeCol)], b, f->storeCol, v);
        ls.values.push_back(std::move(v));
    }
    ls.probe = b.Finish();

    // An index whose leading fields are the searched ones narrows the candidates.
    auto usable = [&](const Index &ix, size_t &matched) -> bool {
        if (ix.parts.size() < ls.cols.size())
            return false;
        for (size_t i = 0; i < ls.cols.size(); ++i) {
            const KeyPart &p = ix.parts[i];
            if (std::find(ls.cols.begin(), ls.cols.end(), p.col) == ls.cols.end())
                return false;
            const TFieldType t = s.columns[size_t(p.col)].type;
            const bool text = IsStringType(t) || t == ftMemo || t == ftWideMemo;
            if (text && ls.ci && !p.ci)
                return false;
            if (text && ls.partial && i + 1 != ls.cols.size())
                return false;
        }
        matched = ls.cols.size();
        return true;
    };
    const Index *best = nullptr;
    size_t matched = 0;
    if (d.active && usable(*d.active, matched))
        best = d.active;
    else
        for (const auto &ix : s.indexes)
            if (ix->built && usable(*ix, matched)) {
                best = ix.get();
                break;
            }
    if (best) {
        std::vector<uint8_t> probe;
        s.EncodePrefix(*best, ls.probe, int(matched), ls.partial, probe);
        const auto &o = best->order;
        auto it = std::lower_bound(o.begin(), o.end(), 0u, [&](uint32_t a, uint32_t) {
            return KeyCompare(best->Key(a), best->klen[a], probe.data(), probe.size()) < 0;
        });
        uint32_t found = NoRow;
        size_t foundPos = 0;
        int checked = 0;
        for (; it != o.end(); ++it) {
            if (KeyCompare(best->Key(*it), best->klen[*it], probe.data(), probe.size()) != 0)
                break;
            if (!RowMatches(s, ls, *it))
                continue;
            bool inView;
            const size_t pos = d.LowerPos(*it, inView);
            if (!inView)
                continue;
            if (best == d.active)
                return *it; // the view's own order: the first match is the first row
            if (found == NoRow || pos < foundPos) {
                found = *it;
                foundPos = pos;
            }
            if (++checked > 4096)
                break;
        }
        if (checked <= 4096)
            return found;
    }
    const size_t n = d.ViewSize();
    for (size_t i = 0; i < n; ++i) {
        const uint32_t id = d.ViewAt(i);
        if (RowMatches(s, ls, id))
            return id;
    }
    return NoRow;
}

bool TClientDataSet::Locate(const QString &keyFields, const Variant &keyValues, TLocateOptions options)
{
    CheckBrowseMode();
    const uint32_t id = FindRow(this, *d, keyFields, keyValues, options);
    if (id == NoRow)
        return false;
    d->SetCurrent(id);
    return true;
}

Variant TClientDataSet::Lookup(const QString &keyFields, const Variant &keyValues, const QString &resultFields)
{
    const uint32_t id = FindRow(this, *d, keyFields, keyValues, 0);
    if (id == NoRow)
        return Variant::Null();
    const std::vector<TField *> rf = GetFieldList(resultFields);
    std::vector<Variant> out;
    for (TField *f : rf)
        out.push_back(f->storeCol >= 0 ? ReadCell(*d->store, d->store->rows[id].cur, f->storeCol) : Variant::Null());
    if (out.size() == 1)
        return out[0];
    return VarArrayOf(out);
}

// ---- change log ----

bool TClientDataSet::LogChanges() const { return d->store ? d->store->logChanges : true; }
void TClientDataSet::SetLogChanges(bool value)
{
    if (d->store)
        d->store->logChanges = value;
}
int TClientDataSet::ChangeCount() const { return d->store ? int(d->store->log.size()) : 0; }

TUpdateStatus TClientDataSet::UpdateStatus() const
{
    if (state == dsInsert)
        return usInserted;
    if (!d->store || d->cur == NoRow)
        return usUnmodified;
    const uint8_t st = d->store->rows[d->cur].status;
    return st == StatusGone ? usUnmodified : TUpdateStatus(st);
}

int TClientDataSet::SavePoint() const { return ChangeCount(); }

void TClientDataSet::SetSavePoint(int value)
{
    if (!Active())
        Raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
    Cancel();
    if (value < 0 || value > ChangeCount())
        Raise(QStringLiteral("Invalid save point"));
    {
        ActorScope scope(d->store.get(), d.get());
        while (ChangeCount() > value)
            d->store->UndoLast();
    }
    if (d->cur == NoRow || !d->store->rows[d->cur].live || d->CurPos() < 0)
        d->GoPos(0);
    else
        d->AfterMove();
    DataEvent(deDataSetChange);
}

bool TClientDataSet::UndoLastChange(bool followChange)
{
    if (!Active() || ChangeCount() == 0)
        return false;
    Cancel();
    const uint32_t id = d->store->log.back().id;
    {
        ActorScope scope(d->store.get(), d.get());
        d->store->UndoLast();
    }
    if (followChange && d->store->rows[id].live) {
        d->InvalidateView();
        bool found;
        d->LowerPos(id, found);
        if (found) {
            d->SetCurrent(id);
            return true;
        }
    }
    if (d->cur == NoRow || !d->store->rows[d->cur].live)
        d->GoPos(0);
    DataEvent(deDataSetChange);
    return true;
}

void TClientDataSet::CancelUpdates() { SetSavePoint(0); }

void TClientDataSet::RevertRecord()
{
    if (!Active())
        return;
    Cancel();
    if (d->cur == NoRow)
        return;
    {
        ActorScope scope(d->store.get(), d.get());
        d->pendingPos = d->CurPos();
        d->store->RevertRow(d->cur);
    }
    if (d->cur != NoRow && !d->store->rows[d->cur].live)
        d->GoPos(d->pendingPos);
    d->AfterMove();
    DataEvent(deDataSetChange);
}

void TClientDataSet::MergeChangeLog()
{
    if (!d->store)
        return;
    CheckBrowseMode();
    d->store->MergeLog();
}

QByteArray TClientDataSet::Delta() const
{
    if (!d->store)
        Raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
    return WriteBinaryPacket(*d->store, true);
}

// ---- packets ----

QByteArray TClientDataSet::Data() const
{
    if (!d->store)
        return QByteArray();
    return WriteBinaryPacket(*d->store, false);
}

void TClientDataSet::SetData(const QByteArray &data)
{
    if (Active())
        Close();
    if (data.isEmpty())
        return;
    d->Attach(LooksLikeBinaryPacket(data) ? ReadBinaryPacket(data) : ReadXmlPacket(data));
    Open();
}

QByteArray TClientDataSet::XMLData() const
{
    if (!d->store)
        return QByteArray();
    return WriteXmlPacket(*d->store);
}

void TClientDataSet::SetXMLData(const QByteArray &xml)
{
    if (Active())
        Close();
    if (xml.isEmpty())
        return;
    d->Attach(ReadXmlPacket(xml));
    Open();
}

void TClientDataSet::SaveToStream(QIODevice *stream, TDataPacketFormat format) const
{
    const QByteArray bytes = format == dfBinary ? Data() : XMLData();
    if (stream->write(bytes) != bytes.size())
        Raise(QStringLiteral("Stream write error"));
}

void TClientDataSet::LoadFromStream(QIODevice *stream)
{
    const qint64 avail = stream->isSequential() ? -1 : stream->size() - stream->pos();
    if (avail > MaxPacketFile)
        throw EDataPacketError(QStringLiteral("Data packet is too large"));
    QByteArray bytes;
    while (!stream->atEnd()) {
        bytes += stream->read(1 << 20);
        if (bytes.size() > MaxPacketFile)
            throw EDataPacketError(QStringLiteral("Data packet is too large"));
        if (stream->isSequential() && !stream->waitForReadyRead(0) && stream->bytesAvailable() == 0)
            break;
    }
    if (bytes.isEmpty())
        throw EDataPacketError(QStringLiteral("Data packet is empty"));
    SetData(bytes);
}

void TClientDataSet::SaveToFile(const QString &fileName, TDataPacketFormat format) const
{
    const QString name = fileName.isEmpty() ? FileName : fileName;
    if (name.isEmpty())
        Raise(QStringLiteral("File name missing"));
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        Raise(QStringLiteral("Cannot create file \"%1\". %2").arg(name, f.errorString()));
    SaveToStream(&f, format);
}

void TClientDataSet::LoadFromFile(const QString &fileName)
{
    const QString name = fileName.isEmpty() ? FileName : fileName;
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        Raise(QStringLiteral("Cannot open file \"%1\". %2").arg(name, f.errorString()));
    if (f.size() > MaxPacketFile)
        throw EDataPacketError(QStringLiteral("Data packet file \"%1\" is too large").arg(name));
    SetData(f.readAll());
}

// ---- appending and merging ----

namespace {

// Copies the rows of a packet into the table's layout by column name.
void CopyRows(TClientDataSet::Private &d, const Store &src, const std::vector<int> *keyCols)
{
    Store &s = *d.store;
    std::vector<int> map(s.columns.size(), -1);
    for (size_t c = 0; c < s.columns.size(); ++c)
        map[c] = src.ColumnIndex(s.columns[c].name);
    Index *keyIx = nullptr;
    std::vector<KeyPart> parts;
    if (keyCols) {
        for (int c : *keyCols)
            parts.push_back({c, false, false});
        keyIx = s.GetIndex(parts, false);
    }
    DataRec::Builder b(s.layout);
    std::vector<uint8_t> probe;
    ActorScope scope(&s, &d);
    for (uint32_t id : src.natural.order) {
        const DataRec::Rec &r = src.rows[id].cur;
        b.Clear();
        for (size_t c = 0; c < map.size(); ++c) {
            if (map[c] < 0)
                continue;
            const int sc = map[c];
            if (src.columns[size_t(sc)].type == s.columns[c].type) {
                const DataRec::View v(src.layout, r);
                if (v.IsNull(sc))
                    continue;
                switch (s.layout.Col(int(c)).slot) {
                case DataRec::Slot::Int: b.SetInt(int(c), v.Int(sc)); break;
                case DataRec::Slot::Float: b.SetFloat(int(c), v.Float(sc)); break;
                case DataRec::Slot::Var: b.SetVar(int(c), v.VarPtr(sc), v.VarLen(sc)); break;
                }
            } else {
                WriteCell(s.columns[c], b, int(c), ReadCell(src, r, sc));
            }
        }
        DataRec::Rec rec = b.Finish();
        if (keyIx) {
            s.EncodePrefix(*keyIx, rec, int(parts.size()), false, probe);
            const auto &o = keyIx->order;
            const auto it = std::lower_bound(o.begin(), o.end(), 0u, [&](uint32_t a, uint32_t) {
                return KeyCompare(keyIx->Key(a), keyIx->klen[a], probe.data(), probe.size()) < 0;
            });
            if (it != o.end() && KeyCompare(keyIx->Key(*it), keyIx->klen[*it], probe.data(), probe.size()) == 0) {
                s.SetRec(*it, std::move(rec));
                continue;
            }
        }
        s.AddLive(std::move(rec), s.OrdAfterLast(), usUnmodified);
    }
}

} // namespace

void TClientDataSet::AppendData(const QByteArray &data, bool)
{
    if (data.isEmpty())
        return;
    std::shared_ptr<Store> src = LooksLikeBinaryPacket(data) ? ReadBinaryPacket(data) : ReadXmlPacket(data);
    if (!Active()) {
        d->Attach(src);
        Open();
        return;
    }
    CheckBrowseMode();
    CopyRows(*d, *src, nullptr);
    if (d->cur == NoRow)
        d->GoPos(0);
    DataEvent(deDataSetChange);
}

void TClientDataSet::MergeData(const QByteArray &data, const QString &keyFields)
{
    if (data.isEmpty())
        return;
    if (!Active()) {
        AppendData(data);
        return;
    }
    CheckBrowseMode();
    std::shared_ptr<Store> src = LooksLikeBinaryPacket(data) ? ReadBinaryPacket(data) : ReadXmlPacket(data);
    std::vector<int> keys;
    for (TField *f : GetFieldList(keyFields)) {
        if (f->storeCol < 0)
            Raise(QStringLiteral("Field '%1' cannot be used as a key").arg(f->FieldName()));
        keys.push_back(f->storeCol);
    }
    CopyRows(*d, *src, keys.empty() ? nullptr : &keys);
    if (d->cur == NoRow)
        d->GoPos(0);
    DataEvent(deDataSetChange);
}

// ---- parameters ----

Variant TClientDataSet::GetOptionalParam(const QString &name) const
{
    if (d->store)
        for (const Param &p : d->store->params)
            if (p.name.compare(name, Qt::CaseInsensitive) == 0)
                return p.value;
    return Variant();
}

void TClientDataSet::SetOptionalParam(const QString &name, const Variant &value, bool includeInDelta)
{
    if (!d->store)
        Raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
    for (Param &p : d->store->params)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) {
            p.value = value;
            p.inDelta = includeInDelta;
            return;
        }
    d->store->params.push_back({name, value, includeInDelta});
}

// ---- clones ----

void TClientDataSet::CloneCursor(TClientDataSet *source, bool reset, bool keepSettings)
{
    if (!source->Active())
        Raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (Active())
        Close();
    if (!reset && !keepSettings) {
        d->indexDefs->Assign(*source->d->indexDefs);
        d->indexName = source->d->indexName;
        d->indexFieldNames = source->d->indexFieldNames;
        filterText = source->filterText;
        filtered = source->filtered;
        filterOptions = source->filterOptions;
        OnFilterRecord = source->OnFilterRecord;
        ReadOnly = source->ReadOnly;
    } else if (reset) {
        d->indexDefs->Assign(*source->d->indexDefs);
        d->indexName.clear();
        d->indexFieldNames.clear();
        filtered = false;
        filterText.clear();
    }
    d->Attach(source->d->store);
    Open();
    if (!reset && !keepSettings && source->d->rangeOn) {
        d->rangeOn = true;
        d->rangeLo = source->d->rangeLo;
        d->rangeHi = source->d->rangeHi;
        d->hasLo = source->d->hasLo;
        d->hasHi = source->d->hasHi;
        d->loExcl = source->d->loExcl;
        d->hiExcl = source->d->hiExcl;
        d->InvalidateView();
        d->GoPos(0);
    }
}

// ---- aggregates ----

TAggregate::TAggregate(TAggregates *collection) : collection(collection) {}
TAggregate::~TAggregate() = default;

TAggregate *TAggregates::Add()
{
    items.push_back(std::make_unique<TAggregate>(this));
    return items.back().get();
}

int TAggregates::IndexOf(const QString &name) const
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->AggregateName.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

TAggregate *TAggregates::Find(const QString &name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : items[size_t(i)].get();
}

void TAggregates::Delete(int i) { items.erase(items.begin() + i); }
void TAggregates::Clear() { items.clear(); }

bool TAggregate::InUse() const
{
    TClientDataSet *ds = collection->DataSet();
    if (!Active || !ds->AggregatesActive() || !ds->Active() || Expression.trimmed().isEmpty())
        return false;
    if (GroupingLevel > 0) {
        if (IndexName.isEmpty() || IndexName.compare(ds->IndexName(), Qt::CaseInsensitive) != 0)
            return false;
        if (GroupingLevel > int(ds->d->ActiveIndex().parts.size()))
            return false;
    }
    return true;
}

Variant TAggregate::Value() const
{
    if (!InUse())
        return Variant::Null();
    TClientDataSet *ds = collection->DataSet();
    auto &p = *ds->d;
    const Store &s = *p.store;
    if (!parsed || parsedText != Expression) {
        parsed = std::make_unique<DataExpr::Expression>(
            Expression, [&s](const QString &n) { return s.ColumnIndex(n); }, 0, true);
        parsedText = Expression;
        cacheVersion = 0;
    }
    // The group of the current record: its first rows and the rows that share its leading key fields.
    size_t from = 0, to = p.ViewSize();
    uint32_t group = NoRow;
    if (GroupingLevel > 0) {
        if (p.cur == NoRow)
            return Variant::Null();
        const Index &ix = p.ActiveIndex();
        std::vector<uint8_t> prefix;
        s.EncodePrefix(ix, s.rows[p.cur].cur, GroupingLevel, false, prefix);
        from = ViewLowerBound(p, prefix, false);
        to = ViewLowerBound(p, prefix, true);
        group = from < p.ViewSize() ? p.ViewAt(from) : NoRow;
    }
    if (cacheVersion == s.version && cacheStamp == p.viewStamp && cacheGroup == group)
        return cache;
    const DataExpr::Value v = parsed->EvalAggregate([&](const std::function<void(const DataExpr::RowSource &)> &each) {
        for (size_t i = from; i < to; ++i)
            each(RecRow(s, s.rows[p.ViewAt(i)].cur));
    });
    switch (v.kind) {
    case DataExpr::Value::Null: cache = Variant::Null(); break;
    case DataExpr::Value::Bool: cache = Variant(v.b); break;
    case DataExpr::Value::Int: cache = Variant(qint64(v.i)); break;
    case DataExpr::Value::Float: cache = v.isDate ? Variant(TDateTime(v.f)) : Variant(v.f); break;
    case DataExpr::Value::Str: cache = Variant(v.s); break;
    }
    cacheVersion = s.version;
    cacheStamp = p.viewStamp;
    cacheGroup = group;
    return cache;
}
