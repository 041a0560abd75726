#pragma once

// Internals of TClientDataSet shared by its source files; not for use outside Platform/data.

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Expression.h"
#include "Platform/data/Record.h"
#include "Platform/rtl/Variant.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

class TIndexDefs;
class TAggregates;

namespace Cds {

constexpr uint32_t NoRow = 0xFFFFFFFFu;
constexpr int64_t OrdGap = int64_t(1) << 32;
constexpr int MaxNesting = 8;

struct ColumnDef
{
    QString name;
    TFieldType type = ftUnknown;
    int size = 0;
    int precision = 0;
    TFieldAttributes attrs = 0;
    std::vector<ColumnDef> children; // nested table
};

struct Row
{
    DataRec::Rec cur;
    DataRec::Rec orig; // the values before the first logged change
    int64_t ord = 0;   // natural order
    uint8_t status = usUnmodified;
    bool live = false;
};

struct LogEntry
{
    enum Op : uint8_t { Insert, Modify, Delete };
    Op op = Insert;
    uint32_t id = NoRow;
    DataRec::Rec before;
    DataRec::Rec origBefore;
    uint8_t statusBefore = usUnmodified;
};

struct KeyPart
{
    int col = -1;
    bool desc = false;
    bool ci = false;
};

// A sorted list of the live rows by an encoded key that compares with memcmp; the natural order is
// the index without parts. Every key ends with the row's natural order, so keys are unique.
struct Index
{
    std::vector<KeyPart> parts;
    bool unique = false;
    bool built = false;
    std::vector<uint32_t> order;
    std::vector<uint32_t> koff, klen; // by row id
    std::vector<uint8_t> arena;
    size_t garbage = 0;
    bool SameAs(const std::vector<KeyPart> &p, bool u) const;
    const uint8_t *Key(uint32_t id) const { return arena.data() + koff[id]; }
};

struct Param
{
    QString name;
    Variant value;
    bool inDelta = false;
};

class Cursor;

// The rows and what belongs to them; shared by a data set and its clones.
class Store
{
public:
    explicit Store(std::vector<ColumnDef> columns);
    std::vector<ColumnDef> columns;
    DataRec::Layout layout;
    std::vector<Row> rows;
    uint32_t liveCount = 0;
    Index natural;
    std::vector<std::unique_ptr<Index>> indexes;
    std::vector<LogEntry> log;
    bool logChanges = true;
    bool isDelta = false; // rows kept as a delta shows them
    std::vector<Param> params;
    std::vector<TClientDataSet::Private *> cursors;
    TClientDataSet::Private *actor = nullptr; // the cursor making the change
    int64_t maxOrd = 0;
    uint64_t version = 1;

    int ColumnIndex(const QString &name) const; // -1 when missing; without regard to case

    Index *GetIndex(const std::vector<KeyPart> &parts, bool unique);
    void Build(Index &ix);
    void EncodeKey(const Index &ix, const DataRec::Rec &rec, int64_t ord, std::vector<uint8_t> &out) const;
    // Only the first count parts, without the natural order.
    void EncodePrefix(const Index &ix, const DataRec::Rec &rec, int count, bool partialLast, std::vector<uint8_t> &out) const;

    // Raw row changes that keep the indexes and tell the cursors; the change log is the caller's.
    uint32_t AddLive(DataRec::Rec rec, int64_t ord, uint8_t status);
    void SetRec(uint32_t id, DataRec::Rec rec);
    void SetLive(uint32_t id, bool live);
    int64_t OrdAfterLast();
    int64_t OrdBefore(uint32_t id); // a natural order just before the row's
    void Renumber();

    // Logged operations.
    uint32_t InsertRow(DataRec::Rec rec, int64_t ord);
    void ModifyRow(uint32_t id, DataRec::Rec rec);
    void DeleteRow(uint32_t id);
    void UndoLast();
    void RevertRow(uint32_t id);
    void MergeLog();
    void CheckUnique(uint32_t id, const DataRec::Rec &rec, int64_t ord) const;

    void NotifyBefore(uint32_t id);
    void NotifyAfter(uint32_t id);
    void NotifyReset();

private:
    void IndexInsert(Index &ix, uint32_t id);
    void IndexRemove(Index &ix, uint32_t id);
    void EncodePart(const KeyPart &p, const DataRec::View &v, bool partial, std::vector<uint8_t> &out) const;
};

// Values of the layout's columns from and to variants.
Variant ReadCell(const std::vector<ColumnDef> &cols, const DataRec::Layout &layout, const DataRec::Rec &rec, int col);
inline Variant ReadCell(const Store &store, const DataRec::Rec &rec, int col) { return ReadCell(store.columns, store.layout, rec, col); }
DataRec::Layout LayoutOf(const std::vector<ColumnDef> &cols);

// memcmp order of an encoded key against a probe; a key that begins with the probe is equal.
inline int KeyCompare(const uint8_t *key, uint32_t klen, const uint8_t *probe, size_t plen)
{
    const int r = std::memcmp(key, probe, std::min<size_t>(klen, plen));
    if (r != 0)
        return r;
    return klen < plen ? -1 : 0;
}
void WriteCell(const ColumnDef &def, DataRec::Builder &b, int col, const Variant &value);

// Packets.
enum RowState : uint8_t { rsUnmodified = 0, rsOriginal = 1, rsDeleted = 2, rsInserted = 4, rsModified = 8 };

// Takes the rows of a packet in order and rebuilds the rows and the change log from their states:
// an original row followed by its changed form (only the changed fields assigned) is a modified row.
class RowSink
{
public:
    explicit RowSink(Store &store);
    void Add(uint8_t state, DataRec::Rec rec);
    void Finish();

private:
    uint32_t Append(DataRec::Rec rec, uint8_t status, bool live);
    Store &store;
    DataRec::Rec pendingOrig;
    int64_t ord = 0;
};

std::shared_ptr<Store> ReadBinaryPacket(const QByteArray &data, int depth = 0);
std::shared_ptr<Store> ReadXmlPacket(const QByteArray &data);
bool LooksLikeBinaryPacket(const QByteArray &data);
// rows: ids in the order to write; delta writes only changed rows in the delta form.
QByteArray WriteBinaryPacket(const Store &store, bool delta);
QByteArray WriteXmlPacket(const Store &store);
std::vector<ColumnDef> ColumnsFromDefs(const TFieldDefs &defs);
void DefsFromColumns(const std::vector<ColumnDef> &cols, TFieldDefs &defs);

} // namespace Cds

namespace Cds {
constexpr uint8_t StatusGone = 4; // a row that left the table for good (not part of any delta)
}

struct TClientDataSet::Private
{
    explicit Private(TClientDataSet *q);
    ~Private();
    TClientDataSet *q;
    std::shared_ptr<Cds::Store> store;
    std::unique_ptr<TIndexDefs> indexDefs;
    QString indexName, indexFieldNames;
    Cds::Index *active = nullptr;
    int activeGrouping = 0;
    std::vector<TField *> indexFields;

    bool rangeOn = false;
    std::vector<uint8_t> rangeLo, rangeHi;
    bool hasLo = false, hasHi = false, loExcl = false, hiExcl = false;

    enum KeyMode { kmNone, kmKey, kmRangeStart, kmRangeEnd };
    KeyMode keyMode = kmNone;
    DataRec::Rec keyStart, keyEnd;
    bool keyStartExcl = false, keyEndExcl = false;
    int keyStartCount = 0, keyEndCount = 0;
    TDataSetState keySavedState = dsBrowse;

    std::unique_ptr<DataExpr::Expression> filterExpr;
    bool filterActive = false;
    uint64_t viewStamp = 1;
    mutable std::vector<uint32_t> fview;
    mutable uint64_t fviewVersion = 0, fviewStamp = 0;
    mutable size_t winLo = 0, winHi = 0;
    mutable uint64_t winVersion = 0, winStamp = 0;

    uint32_t cur = Cds::NoRow;
    bool bof = true, eof = true;
    mutable int curPos = -1;
    mutable uint64_t curPosVersion = 0, curPosStamp = 0;
    mutable uint32_t curPosId = 0xFFFFFFFFu;
    int pendingPos = -1;

    DataRec::Rec editRec;
    uint32_t editId = Cds::NoRow;
    bool insertAppend = false;
    uint32_t insertBefore = Cds::NoRow;
    uint32_t filterRow = Cds::NoRow;

    std::vector<Cds::ColumnDef> calcCols;
    DataRec::Layout calcLayout;
    DataRec::Rec calcRec;

    std::unique_ptr<TAggregates> aggregates;
    bool aggregatesActive = false;
    TDataSetField *ownerField = nullptr;
    bool silent = false; // no events while a nested table follows its owner
    std::vector<TField *> defaultFields; // made on open from the packet's columns, freed on close

    // The view: the active index's rows within the range, filtered.
    Cds::Index &ActiveIndex() const { return active ? *active : store->natural; }
    void Window() const;
    bool Filtering() const;
    bool Accepts(uint32_t id) const;
    const std::vector<uint32_t> &Filtered() const;
    size_t ViewSize() const;
    uint32_t ViewAt(size_t pos) const;
    // Position of a row in the view, or where it would be (found false) when it is not in it.
    size_t LowerPos(uint32_t id, bool &found) const;
    int CurPos() const;
    void InvalidateView() { ++viewStamp; }

    void SetCurrent(uint32_t id, bool scrollEvents = true);
    void GoPos(long long pos);
    void AfterMove();
    void RefreshCalc();

    // Field storage.
    const DataRec::Rec *ReadRec(const TField *f, TDataSetState which) const;
    void Attach(std::shared_ptr<Cds::Store> s);
    void BindFields();
    void ApplyIndex(bool keepRecord);
    void ApplyFilter();
    std::vector<Cds::KeyPart> PartsFor(const QString &fields, const QString &desc, const QString &caseIns, bool allCi) const;
    DataRec::Rec KeyRecFromValues(const std::vector<Variant> &values, int &count) const;
    void FollowOwner();
    void WriteBackToOwner();

    void OnBefore(uint32_t id);
    void OnAfter(uint32_t id);
    void OnReset();
};
