#pragma once

// Internals of TClientDataSet shared by its source files; not for use outside Platform/data.
// Cds::Store holds the rows (a compact record each, with its values before the first logged change), the
// sorted indexes over them, the change log and the packet parameters; a data set and its clones share one.
// TClientDataSet::Private is one cursor over a store: its index, range, key buffers, filter, current row
// and edit buffer.

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Expression.h"
#include "Platform/data/Record.h"
#include "Platform/rtl/Variant.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

class TIndexDefs;
class TAggregates;

namespace Cds {

class FilterPlan;
constexpr uint32_t NoRow = 0xFFFFFFFFu;
constexpr int64_t OrdGap = int64_t(1) << 32;
constexpr int MaxNesting = 8;
constexpr int MaxFields = 4096; // of one table in a packet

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
    // A wide table's columns by folded name, the first of a name; the columns stand from the start.
    QHash<QString, int> columnIndex;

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
// Target is a DataRec::Builder or a DataRec::CellPatch.
template <class Target> void WriteCell(const ColumnDef &def, Target &b, int col, const Variant &value);
// The text form of a BCD value as the table keeps it and the packets carry it: an optional "-", digits
// and an optional fraction, at most MaxBcdDigits digits in all; no exponent, blanks or other signs.
constexpr int MaxBcdDigits = 64;
bool IsPlainDecimal(const char16_t *text, size_t len);
bool IsPlainDecimal(const char *text, size_t len);

// Columns from field definitions and back.
std::vector<ColumnDef> ColumnsFromDefs(const TFieldDefs &defs);
void DefsFromColumns(const std::vector<ColumnDef> &cols, TFieldDefs &defs);
// The first column whose name another one before it has (without regard to case, as fields are looked
// up), or nullptr. A packet with two such columns would lose one's values when written back.
const ColumnDef *DuplicateColumn(const std::vector<ColumnDef> &cols);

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

    // The key buffers: the search key and the two range bounds. Each holds its values (no record: never
    // set, for a bound: none), how many leading index fields it gives (0: all) and whether the key itself
    // is left out (a search goes past it, a range bound excludes it).
    struct KeyBuffer
    {
        DataRec::Rec rec;
        int fieldCount = 0;
        bool exclusive = false;
    };
    enum KeyKind { kkSearch, kkRangeStart, kkRangeEnd, kkCount };
    KeyBuffer keys[kkCount];
    KeyBuffer *editKey = nullptr; // the buffer being edited in dsSetKey
    KeyBuffer editKeySaved;       // its content before the edit, for Cancel

    std::unique_ptr<DataExpr::Expression> filterExpr;
    std::unique_ptr<Cds::FilterPlan> filterPlan; // the filter tested on the stored rows, when it can be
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
    bool peeking = false; // ReadViewRow: filterRow is a row of the view, not the current one

    std::vector<Cds::ColumnDef> calcCols;
    DataRec::Layout calcLayout;
    DataRec::Rec calcRec;

    std::unique_ptr<TAggregates> aggregates;
    bool aggregatesActive = false;
    TDataSetField *ownerField = nullptr;
    bool silent = false; // no events while a nested table follows its owner
    std::vector<TField *> defaultFields; // made on open from the packet's columns, freed on close
    // The lines of nested tables closed with this table that clones still show, by field name: the clones
    // go over to the same field's table when this one opens again.
    std::vector<std::pair<QString, std::shared_ptr<Cds::Store>>> closedNested;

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
    // Key buffers. StartKeyEdit enters dsSetKey on a buffer (clear: empty values, all fields, not
    // exclusive); EndKeyEdit leaves it, keeping the edit or putting the buffer back.
    void StartKeyEdit(KeyKind kind, bool clear);
    void EndKeyEdit(bool keep);
    KeyBuffer &EditedKey() const; // "not in edit key state" outside dsSetKey
    // A key encoded for the index's order: its first fieldCount fields (0: all), padded for a nearest search.
    std::vector<uint8_t> KeyProbe(const Cds::Index &ix, const KeyBuffer &k, bool pad) const;
    // A buffer set from values for the leading index fields: that many fields, not exclusive.
    void SetKeyValues(KeyKind kind, const std::vector<Variant> &values);
    void ClearKeys();
    void FollowOwner();
    void WriteBackToOwner();
    // Clones of this nested table's lines move with it to its current lines, each on its first row.
    void AdoptClones(const std::vector<Private *> &clones);

    void OnBefore(uint32_t id);
    void OnAfter(uint32_t id);
    void OnReset();
};

// Helpers shared by the data set's source files.
namespace Cds {

constexpr qint64 MaxPacketFile = qint64(1) << 30;

[[noreturn]] inline void Raise(const QString &text) { throw EDatabaseError(text); }

// A row's value as the filter and aggregate expressions see it.
DataExpr::Value ExprValueOf(const Store &s, const DataRec::Rec &rec, int col);

// A filter of the flat shape over the store's typed slots: each comparison's column, slot and constant
// resolved once, texts compared where they are stored, no value built per cell. Made only when every
// comparison has a typed form that answers as the expression would.
class FilterPlan
{
public:
    static std::unique_ptr<FilterPlan> Make(const Store &s, const DataExpr::Expression &e);
    // 1 true, 0 false, -1 unknown.
    int Test(const DataRec::Layout &layout, const DataRec::Rec &rec) const { return Test(0, DataRec::View(layout, rec)); }
    // The rows of order[lo, hi) the filter accepts, appended to out.
    void Select(const Store &s, const std::vector<uint32_t> &order, size_t lo, size_t hi, std::vector<uint32_t> &out) const;

private:
    enum class Read : uint8_t { Int, Scaled, Bool, Float, Text };
    // How a comparison is answered in the row walk: the common forms inline, the rest by TestLeaf.
    enum class Fast : uint8_t { None, Null, Int, Scaled, Float, TextEq, TextEqCi };
    struct Step
    {
        DataExpr::FlatNode::Kind kind;
        Read read = Read::Int;
        Fast fast = Fast::None;
        bool nullConstant = false;
        bool intConstant = false;
        bool scaledConstant = false; // the constant as an exact count of the slot's units, in i
        int a = -1, b = -1, col = -1;
        qint64 i = 0;
        double f = 0;
        QString text;
        std::vector<uint16_t> weights; // Fast::TextEqCi: the constant's case-insensitive weights
    };
    int Test(int at, const DataRec::View &v) const;
    int Leaf(const Step &st, const DataRec::View &v) const;
    int TestLeaf(const Step &st, const DataRec::View &v) const;
    void ChooseFast(Step &st) const;
    void CollectAndLeaves();
    void CollectReads(const DataRec::Layout &layout);
    TFilterOptions options = 0;
    const uint16_t *ciWeights = nullptr;
    std::vector<Step> steps;
    std::vector<const Step *> andLeaves; // when the filter is comparisons joined by AND only, in test order
    std::vector<uint32_t> readAt;        // a byte of each cache line of a block that the tests read
};

class RecRow : public DataExpr::RowSource
{
public:
    RecRow(const Store &s, const DataRec::Rec &r) : s(s), r(r) {}
    DataExpr::Value Field(int handle) const override { return ExprValueOf(s, r, handle); }

private:
    const Store &s;
    const DataRec::Rec &r;
};

// Marks the cursor making a change, so that it does not follow the change as the other cursors do.
struct ActorScope
{
    Store *s;
    TClientDataSet::Private *prev;
    ActorScope(Store *s, TClientDataSet::Private *p) : s(s), prev(s->actor) { s->actor = p; }
    ~ActorScope() { s->actor = prev; }
};

// Every cursor of from moved to the rows of to (which takes from's parameters and logging), each on its
// first row.
void MoveCursors(Store &from, std::shared_ptr<Store> to);
// The cursors go over to the rows of to, each on its first row; rebind when to is another store's columns.
void AttachCursors(const std::vector<TClientDataSet::Private *> &cursors, const std::shared_ptr<Store> &to, bool rebind);

// The first view position whose key is not below the probe (upper: above it).
size_t ViewLowerBound(const TClientDataSet::Private &p, const std::vector<uint8_t> &probe, bool upper);

} // namespace Cds
