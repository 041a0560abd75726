/*
 * Turns a Store into a packet and back: header, columns, parameters, then rows that each start
 * with a state byte. WriteBinaryPacket selects and orders the rows and appends everything through
 * Out. ReadBinaryPacket walks the bytes with In, which checks the remaining length, and passes
 * each finished record to RowSink, which rebuilds rows, statuses and the change log. A modified
 * row travels as two rows, the original directly before the changed one, so the sink holds the
 * original in pendingOrig between two calls of Add. Finish has to follow the last Add. Malformed
 * input ends in an EDataPacketError.
 */
#include "Platform/data/BinaryPacket.h"

#include "Platform/data/CdsPrivate.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

// The binary packet; docs/data-packet.md describes the layout byte by byte.

namespace Cds {

namespace {

constexpr char Magic[4] = {'D', 'V', 'D', 'P'};
constexpr uint16_t Version = 1;
// Bit 0 of the header flags: the packet holds changes, not a full set of rows.
constexpr uint16_t FlagDelta = 1;
// Counted in UTF-8 bytes, not characters; the writer and the reader both enforce it.
constexpr uint32_t MaxNameBytes = 1024;

// The numeric values go into the packet, so reordering these or inserting one in the middle would
// change the meaning of packets already written.
enum ParamTag : uint8_t { ptEmpty, ptNull, ptBool, ptInt32, ptInt64, ptDouble, ptCurrency, ptDate, ptString, ptBytes };

// Guards the cast of a packet byte to TFieldType. WriteColumns does not consult it, so a type
// missing here can be written but is refused on reading.
bool KnownType(int t)
{
    switch (t) {
    case ftString: case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftFloat: case ftCurrency:
    case ftBCD: case ftDate: case ftTime: case ftDateTime: case ftBytes: case ftVarBytes: case ftAutoInc:
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftTypedBinary: case ftFixedChar:
    case ftWideString: case ftLargeint: case ftDataSet: case ftGuid: case ftTimeStamp: case ftFMTBcd:
    case ftFixedWideChar: case ftWideMemo: case ftOraBlob:
        return true;
    default:
        return false;
    }
}

// Bytes that a value in an Int slot takes in the packet. Writer and reader both take the width
// from here; a difference between them would shift everything that follows.
int IntWidth(TFieldType t)
{
    switch (t) {
    case ftBoolean: return 1;
    case ftSmallint: case ftWord: return 2;
    case ftInteger: case ftAutoInc: return 4;
    default: return 8;
    }
}

// Append-only buffer. Numbers are copied as they lie in memory, so the packet's little-endian
// order relies on a little-endian machine.
class Out
{
public:
    explicit Out(qsizetype reserve) { buf.reserve(reserve); }
    void Raw(const void *p, size_t n) { buf.append(static_cast<const char *>(p), qsizetype(n)); }
    void U8(uint8_t v) { buf.append(char(v)); }
    void U16(uint16_t v) { Raw(&v, 2); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void I64(int64_t v) { Raw(&v, 8); }
    void Name(const QString &s)
    {
        // The limit applies after the conversion: 600 Cyrillic letters make 1200 bytes and are
        // refused. It also keeps the length within the 16 bits written for it.
        const QByteArray u = s.toUtf8();
        if (u.size() > qsizetype(MaxNameBytes))
            throw EDatabaseError(QStringLiteral("Name '%1' is too long for a data packet").arg(s.left(40)));
        U16(uint16_t(u.size()));
        Raw(u.constData(), size_t(u.size()));
    }
    // Open to WriteBinaryPacket, which patches the row count in place and returns the buffer.
    QByteArray buf;
};

// The children of a nested data set follow directly after their column, each list with its own
// count. ReadColumns depends on exactly this order of parts.
void WriteColumns(Out &o, const std::vector<ColumnDef> &cols)
{
    o.U32(uint32_t(cols.size()));
    for (const ColumnDef &c : cols) {
        o.Name(c.name);
        o.U8(uint8_t(c.type));
        o.U32(uint32_t(c.size));
        o.U16(uint16_t(c.precision));
        o.U16(uint16_t(c.attrs));
        if (c.type == ftDataSet)
            WriteColumns(o, c.children);
    }
}

// Writes a tag byte and then the value in the form ReadParamValue expects for that tag. Several
// variant types share a tag, so the exact type may change on the way: a Byte comes back as an
// Integer.
void WriteParamValue(Out &o, const Variant &v)
{
    const TVarType t = VarType(v);
    if (VarIsEmpty(v)) { o.U8(ptEmpty); return; }
    if (VarIsNull(v)) { o.U8(ptNull); return; }
    if (VarIsArray(v)) {
        // The mask strips the array flag and leaves the element type; only arrays of bytes have a
        // form in the packet.
        if ((t & varTypeMask) != varByte)
            throw EDatabaseError(QStringLiteral("A parameter of type %1 cannot be stored in a data packet").arg(VarTypeName(t)));
        const QByteArray b = v.ToBytes();
        o.U8(ptBytes);
        o.U32(uint32_t(b.size()));
        o.Raw(b.constData(), size_t(b.size()));
        return;
    }
    switch (t) {
    case varBoolean: o.U8(ptBool); o.U8(v.ToBool() ? 1 : 0); return;
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: {
        o.U8(ptInt32);
        const int32_t x = v.ToInt();
        o.Raw(&x, 4);
        return;
    }
    // An unsigned 32-bit value needs the wider form: 4294967295 does not fit a signed 32-bit
    // integer.
    case varLongWord: case varInt64: case varUInt64: o.U8(ptInt64); o.I64(v.ToInt64()); return;
    case varSingle: case varDouble: {
        o.U8(ptDouble);
        const double x = v.ToDouble();
        o.Raw(&x, 8);
        return;
    }
    // The raw integer of the currency is stored, so no rounding through a double takes place.
    case varCurrency: o.U8(ptCurrency); o.I64(v.ToCurrency().Raw()); return;
    case varDate: {
        o.U8(ptDate);
        const double x = v.ToDateTime().Value();
        o.Raw(&x, 8);
        return;
    }
    // All remaining types are stored as text. The length counts bytes, not characters: "abc" is
    // written with length 6.
    default: {
        const QString s = v.ToString();
        o.U8(ptString);
        o.U32(uint32_t(s.size() * 2));
        o.Raw(s.utf16(), size_t(s.size()) * 2);
        return;
    }
    }
}

// The values of a row: its null bitmap, for a changed row the "unchanged" bitmap after it, then every
// value that is neither null nor unchanged.
void WriteRowValues(Out &o, const Store &s, const DataRec::Rec &rec, const uint8_t *unchanged)
{
    const DataRec::View v(s.layout, rec);
    const int n = s.layout.Count();
    const uint32_t nb = s.layout.BitmapBytes();
    // In a record's bytes the "unchanged" bitmap starts at offset 8 and the null bitmap follows
    // it, hence 8 + nb here and 8 in WriteValues.
    const uint8_t *b = rec.Get()->Bytes();
    o.Raw(b + 8 + nb, nb);
    if (unchanged)
        o.Raw(unchanged, nb);
    for (int c = 0; c < n; ++c) {
        // Field c has bit c % 8 of byte c / 8: field 10 is bit 2 of byte 1. A skipped value leaves
        // no bytes at all, so ReadValues must skip by the same two bitmaps.
        if (v.IsNull(c) || (unchanged && ((unchanged[c / 8] >> (c % 8)) & 1)))
            continue;
        const TFieldType t = s.columns[size_t(c)].type;
        switch (s.layout.Col(c).slot) {
        case DataRec::Slot::Int: {
            const int64_t x = v.Int(c);
            o.Raw(&x, size_t(IntWidth(t))); // little-endian: the low bytes come first
            break;
        }
        case DataRec::Slot::Float: {
            const double x = v.Float(c);
            o.Raw(&x, 8);
            break;
        }
        case DataRec::Slot::Var:
            o.U32(v.VarLen(c));
            o.Raw(v.VarPtr(c), v.VarLen(c));
            break;
        }
    }
}

// Writes a record as it is stored. The caller passes true for modified only for the changed rows
// of a store that is itself a delta.
void WriteValues(Out &o, const Store &s, const DataRec::Rec &rec, bool modified)
{
    // A changed row read back from a delta keeps its own "unchanged" bitmap.
    WriteRowValues(o, s, rec, modified ? rec.Get()->Bytes() + 8 : nullptr);
}

// The changed form of a modified row, written from the row as it is: a value counts as assigned only
// where it differs from the original.
void WriteChangedValues(Out &o, const Store &s, const DataRec::Rec &orig, const DataRec::Rec &cur)
{
    // Starts with no bit set, so a field goes out as assigned unless it is found equal below.
    std::vector<uint8_t> unchanged(s.layout.BitmapBytes(), 0);
    const DataRec::View a(s.layout, orig), c(s.layout, cur);
    for (int i = 0; i < s.layout.Count(); ++i) {
        bool same;
        // Two nulls are equal, and a null differs from every value, an empty text included.
        if (a.IsNull(i) || c.IsNull(i))
            same = a.IsNull(i) == c.IsNull(i);
        else if (s.layout.Col(i).slot == DataRec::Slot::Var)
            same = a.VarLen(i) == c.VarLen(i) && std::memcmp(a.VarPtr(i), c.VarPtr(i), a.VarLen(i)) == 0;
        else
            same = a.Int(i) == c.Int(i);
        if (same)
            unchanged[size_t(i / 8)] |= uint8_t(1u << (i % 8));
    }
    WriteRowValues(o, s, cur, unchanged.data());
}

// Reading position over bytes it does not own: the QByteArray must outlive the reader and every
// pointer that Take returns.
class In
{
public:
    In(const QByteArray &d) : p(reinterpret_cast<const uint8_t *>(d.constData())), end(p + d.size()) {}
    size_t Left() const { return size_t(end - p); }
    [[noreturn]] void Fail(const QString &what) const
    {
        throw EDataPacketError(QStringLiteral("Invalid data packet: %1").arg(what));
    }
    // Compares against what is left instead of computing p + n, which could pass the end of the
    // buffer for a large n.
    void Need(size_t n, const char *what) const
    {
        if (Left() < n)
            Fail(QStringLiteral("truncated in %1").arg(QLatin1String(what)));
    }
    uint8_t U8(const char *what) { Need(1, what); return *p++; }
    // Copied with memcpy because a number can start at any offset in the packet, aligned or not.
    uint16_t U16(const char *what) { Need(2, what); uint16_t v; std::memcpy(&v, p, 2); p += 2; return v; }
    uint32_t U32(const char *what) { Need(4, what); uint32_t v; std::memcpy(&v, p, 4); p += 4; return v; }
    const uint8_t *Take(size_t n, const char *what) { Need(n, what); const uint8_t *r = p; p += n; return r; }
    QString Name(const char *what)
    {
        const uint16_t n = U16(what);
        if (n > MaxNameBytes)
            Fail(QStringLiteral("name too long in %1").arg(QLatin1String(what)));
        const uint8_t *b = Take(n, what);
        return QString::fromUtf8(reinterpret_cast<const char *>(b), n);
    }
    const uint8_t *p;
    const uint8_t *end;
};

// Reads what WriteColumns wrote, calling itself for the children of a nested data set. The depth
// limit keeps a packet from driving the recursion arbitrarily deep.
std::vector<ColumnDef> ReadColumns(In &in, int depth)
{
    if (depth > MaxNesting)
        in.Fail(QStringLiteral("nested data sets nested too deep"));
    const uint32_t count = in.U32("field count");
    // A column takes at least 11 bytes: 2 for the name length, 1 type, 4 size, 2 precision, 2
    // attributes. With 110 bytes left at most 10 columns can follow, so a false count fails before
    // the vector is allocated.
    if (count > uint32_t(MaxFields) || count > in.Left() / 11)
        in.Fail(QStringLiteral("field count %1 beyond the packet").arg(count));
    std::vector<ColumnDef> cols(count);
    for (ColumnDef &c : cols) {
        c.name = in.Name("field name");
        if (c.name.isEmpty())
            in.Fail(QStringLiteral("empty field name"));
        const uint8_t t = in.U8("field type");
        if (!KnownType(t))
            in.Fail(QStringLiteral("unknown type %1 of field '%2'").arg(t).arg(c.name));
        c.type = TFieldType(t);
        const uint32_t size = in.U32("field size");
        // The size is kept as an int, so larger values would turn negative.
        if (size > 0x7FFFFFFF)
            in.Fail(QStringLiteral("size of field '%1'").arg(c.name));
        c.size = int(size);
        c.precision = in.U16("field precision");
        c.attrs = in.U16("field attributes");
        if (c.type == ftDataSet)
            c.children = ReadColumns(in, depth + 1);
    }
    // Checked separately at each level; a nested data set may reuse a name of its parent.
    if (const ColumnDef *dup = DuplicateColumn(cols))
        in.Fail(QStringLiteral("duplicate field name '%1'").arg(dup->name));
    return cols;
}

// The counterpart of WriteParamValue. Text and bytes are copied out, so the value does not depend
// on the packet's memory.
Variant ReadParamValue(In &in)
{
    const uint8_t tag = in.U8("parameter");
    switch (tag) {
    case ptEmpty: return Variant();
    case ptNull: return Variant::Null();
    case ptBool: return Variant(in.U8("parameter") != 0);
    case ptInt32: { int32_t v; std::memcpy(&v, in.Take(4, "parameter"), 4); return Variant(int(v)); }
    case ptInt64: { int64_t v; std::memcpy(&v, in.Take(8, "parameter"), 8); return Variant((long long)v); }
    case ptDouble: {
        double v;
        std::memcpy(&v, in.Take(8, "parameter"), 8);
        // Infinity and NaN are refused.
        if (!std::isfinite(v))
            in.Fail(QStringLiteral("bad parameter value"));
        return Variant(v);
    }
    case ptCurrency: { int64_t v; std::memcpy(&v, in.Take(8, "parameter"), 8); return Variant(Currency::FromRaw(v)); }
    case ptDate: {
        double v;
        std::memcpy(&v, in.Take(8, "parameter"), 8);
        // Day numbers from 1.1.0001 up to, but not including, 1.1.10000. The upper bound is
        // exclusive so that a time on the last day, such as 2958465.75, still passes.
        if (!std::isfinite(v) || v < -693594.0 || v >= 2958466.0)
            in.Fail(QStringLiteral("bad parameter value"));
        return Variant(TDateTime(v));
    }
    case ptString: {
        const uint32_t n = in.U32("parameter");
        // Text is UTF-16, two bytes a unit, so an odd length cannot be right.
        if (n & 1)
            in.Fail(QStringLiteral("odd text length in a parameter"));
        const uint8_t *b = in.Take(n, "parameter");
        QString s(qsizetype(n / 2), Qt::Uninitialized);
        std::memcpy(s.data(), b, n);
        return Variant(std::move(s));
    }
    case ptBytes: {
        const uint32_t n = in.U32("parameter");
        const uint8_t *b = in.Take(n, "parameter");
        return Variant(QByteArray(reinterpret_cast<const char *>(b), qsizetype(n)));
    }
    default: in.Fail(QStringLiteral("unknown parameter tag %1").arg(tag));
    }
}

// Fills the builder with one row: null bitmap, for a changed row the "unchanged" bitmap, then the
// values present. Each value is checked before it is set; the caller calls Finish on the builder.
void ReadValues(In &in, const Store &s, DataRec::Builder &b, bool modified, int depth)
{
    const uint32_t nb = s.layout.BitmapBytes();
    const int n = s.layout.Count();
    // Both bitmaps are required at once, because the check of the spare bits looks into the second
    // one before it is taken.
    if (modified)
        in.Need(2 * size_t(nb), "row");
    const uint8_t *nulls = in.Take(nb, "row");
    // With 10 fields the last bitmap byte uses bits 0 and 1, so shifting it right by 2 must give
    // 0. At this point in.p already stands on the second bitmap.
    if (n % 8 && ((nulls[nb - 1] >> (n % 8)) || (modified && (in.p[nb - 1] >> (n % 8)))))
        in.Fail(QStringLiteral("bits beyond the last field set in a row"));
    const uint8_t *blanks = modified ? in.Take(nb, "row") : nullptr;
    b.Clear();
    for (int c = 0; c < n; ++c) {
        const bool isNull = (nulls[c / 8] >> (c % 8)) & 1;
        const bool isBlank = blanks && ((blanks[c / 8] >> (c % 8)) & 1);
        // A blank means "not assigned", which is different from null; RowSink later keeps the
        // original's value for it.
        if (isBlank)
            b.SetBlank(c);
        if (isNull || isBlank)
            continue;
        const ColumnDef &def = s.columns[size_t(c)];
        switch (s.layout.Col(c).slot) {
        case DataRec::Slot::Int: {
            const int w = IntWidth(def.type);
            const uint8_t *q = in.Take(size_t(w), "row value");
            int64_t v = 0;
            switch (w) {
            // Any nonzero byte counts as true and is stored as 1.
            case 1: v = q[0] ? 1 : 0; break;
            // The bytes FF FF are 65535 in a Word field but -1 in a Smallint field.
            case 2: { int16_t x; std::memcpy(&x, q, 2); v = def.type == ftWord ? int64_t(uint16_t(x)) : int64_t(x); break; }
            case 4: { int32_t x; std::memcpy(&x, q, 4); v = x; break; }
            default: std::memcpy(&v, q, 8); break;
            }
            b.SetInt(c, v);
            break;
        }
        case DataRec::Slot::Float: {
            double v;
            std::memcpy(&v, in.Take(8, "row value"), 8);
            // Dates outside 1.1.0001 .. 31.12.9999 and non-numbers have no meaning here.
            if (!std::isfinite(v) || (def.type != ftFloat && (v < -693594.0 || v >= 2958466.0)))
                in.Fail(QStringLiteral("bad value of field '%1'").arg(def.name));
            b.SetFloat(c, v);
            break;
        }
        case DataRec::Slot::Var: {
            const uint32_t len = in.U32("row value");
            const uint8_t *q = in.Take(len, "row value");
            const bool text = IsStringType(def.type) || def.type == ftMemo || def.type == ftWideMemo
                              || def.type == ftFmtMemo || def.type == ftFMTBcd;
            // These types hold UTF-16 units; other variable-length fields may have any number of
            // bytes.
            if (text && (len & 1))
                in.Fail(QStringLiteral("odd text length in field '%1'").arg(def.name));
            if (def.type == ftFMTBcd) {
                // A sign, the digits and a point at the most; copied because the packet's bytes need not
                // be aligned for UTF-16 units.
                char16_t digits[MaxBcdDigits + 2];
                const size_t units = len / 2;
                // Has to come before the copy, as it keeps len within the array on the stack.
                if (units > std::size(digits))
                    in.Fail(QStringLiteral("bad value of field '%1'").arg(def.name));
                std::memcpy(digits, q, len);
                if (!IsPlainDecimal(digits, units))
                    in.Fail(QStringLiteral("bad value of field '%1'").arg(def.name));
            }
            // An empty value has no packet to check. The parsed result is dropped and the bytes
            // are stored as they came; depth + 1 carries the nesting limit into the inner packet.
            if (def.type == ftDataSet && len > 0) {
                // Nested packets are checked whole here, so that a bad one fails the load.
                const QByteArray nested = QByteArray::fromRawData(reinterpret_cast<const char *>(q), qsizetype(len));
                (void)ReadBinaryPacket(nested, depth + 1);
            }
            b.SetVar(c, q, len);
            break;
        }
        }
    }
}

} // namespace

RowSink::RowSink(Store &s) : store(s) {}

// Reports in the same words as In::Fail, for errors in the sequence of rows, where no reader is at
// hand.
[[noreturn]] static void SinkFail(const QString &what)
{
    throw EDataPacketError(QStringLiteral("Invalid data packet: %1").arg(what));
}

// Rows get natural positions in order of arrival, OrdGap apart. The returned id is the index in
// store.rows, which the log entries refer to.
uint32_t RowSink::Append(DataRec::Rec rec, uint8_t status, bool live)
{
    ord += OrdGap;
    Row r;
    r.cur = std::move(rec);
    r.ord = ord;
    r.status = status;
    r.live = live;
    store.rows.push_back(std::move(r));
    if (live)
        ++store.liveCount;
    return uint32_t(store.rows.size() - 1);
}

// Takes the rows in packet order, as an original and its changed row are recognised only by
// following each other. A delta keeps each packet row as a row of its own; otherwise the pair is
// merged into one row and every change gets a log entry.
void RowSink::Add(uint8_t st, DataRec::Rec rec)
{
    if (store.isDelta) {
        const uint8_t status = st == rsOriginal ? usUnmodified
                               : st == rsModified ? usModified
                               : st == rsInserted ? usInserted
                               : st == rsDeleted  ? usDeleted
                                                  : usUnmodified;
        if (st == rsModified && !pendingOrig)
            SinkFail(QStringLiteral("changed row without its original"));
        const uint32_t id = Append(std::move(rec), status, true);
        if (st == rsModified) {
            store.rows[id].orig = pendingOrig;
            pendingOrig.Reset();
        } else if (st == rsOriginal) {
            // The original stays in the delta as a row and is also remembered, so that the changed
            // row after it can refer to it.
            pendingOrig = store.rows[id].cur;
        } else {
            pendingOrig.Reset();
        }
        return;
    }
    // In a full packet only the changed row may follow an original.
    if (pendingOrig && st != rsModified)
        SinkFail(QStringLiteral("original row without its changed row"));
    switch (st) {
    // StatusGone records that there was no row before the insert.
    case rsInserted: {
        const uint32_t id = Append(std::move(rec), usInserted, true);
        LogEntry e;
        e.op = LogEntry::Insert;
        e.id = id;
        e.statusBefore = StatusGone;
        store.log.push_back(std::move(e));
        break;
    }
    case rsOriginal: pendingOrig = std::move(rec); break;
    case rsModified: {
        if (!pendingOrig)
            SinkFail(QStringLiteral("changed row without its original"));
        // Builds the complete current row from the original and lays the assigned values over it.
        // An original of (1, "a", 5) and a changed row that assigns only "b" to the second field
        // give (1, "b", 5).
        DataRec::Builder m(store.layout);
        m.From(pendingOrig);
        const DataRec::View v(store.layout, rec);
        for (int c = 0; c < store.layout.Count(); ++c) {
            if (v.IsBlank(c))
                continue;
            // An assigned null overwrites the original's value, unlike a blank, which was skipped
            // above.
            if (v.IsNull(c))
                m.SetNull(c);
            else if (store.layout.Col(c).slot == DataRec::Slot::Var)
                m.SetVar(c, v.VarPtr(c), v.VarLen(c));
            else
                m.SetInt(c, v.Int(c));
        }
        // The merged row has a value or a null for each field, so no field may stay marked as
        // unassigned.
        for (int c = 0; c < store.layout.Count(); ++c)
            m.SetBlank(c, false);
        const uint32_t id = Append(m.Finish(), usModified, true);
        store.rows[id].orig = pendingOrig;
        LogEntry e;
        e.op = LogEntry::Modify;
        e.id = id;
        e.before = pendingOrig;
        e.statusBefore = usUnmodified;
        store.log.push_back(std::move(e));
        pendingOrig.Reset();
        break;
    }
    // The row is kept but not counted as live. Its status lets WriteBinaryPacket find it again,
    // and the log keeps the record as it was before the deletion.
    case rsDeleted: {
        const uint32_t id = Append(rec, usDeleted, false);
        LogEntry e;
        e.op = LogEntry::Delete;
        e.id = id;
        e.before = std::move(rec);
        e.statusBefore = usUnmodified;
        store.log.push_back(std::move(e));
        break;
    }
    default: Append(std::move(rec), usUnmodified, true); break;
    }
}

// Call once after the last Add: the natural index is built over the complete set of rows. A full
// packet must not end on an original whose changed row has not come.
void RowSink::Finish()
{
    if (pendingOrig && !store.isDelta)
        SinkFail(QStringLiteral("original row without its changed row"));
    store.maxOrd = ord;
    store.Build(store.natural);
}

// Tests only the first four bytes; version and contents are left to ReadBinaryPacket.
bool LooksLikeBinaryPacket(const QByteArray &data)
{
    return data.size() >= 4 && std::memcmp(data.constData(), Magic, 4) == 0;
}

// With delta set, only changed rows and the parameters marked inDelta are written. A store that is
// itself a delta writes its rows one for one in either case.
QByteArray WriteBinaryPacket(const Store &s, bool delta)
{
    // Rows that the packet carries, in natural order: live rows and deleted ones still in the log.
    std::vector<uint32_t> ids;
    ids.reserve(s.rows.size());
    for (uint32_t id = 0; id < s.rows.size(); ++id) {
        const Row &r = s.rows[id];
        // A row that is gone with any other status, such as an inserted one, is left out entirely.
        const bool deleted = !r.live && r.status == usDeleted;
        if (!r.live && !deleted)
            continue;
        // In a store that is a delta the unmodified rows are the originals of changed ones, so
        // they must stay.
        if (delta && !s.isDelta && r.status == usUnmodified)
            continue;
        ids.push_back(id);
    }
    std::stable_sort(ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) { return s.rows[a].ord < s.rows[b].ord; });
    // Only a reservation to save reallocations; the buffer grows if the estimate is too low.
    qsizetype estimate = 1024;
    for (uint32_t id : ids)
        estimate += qsizetype(s.rows[id].cur.Get()->size) * (s.rows[id].orig ? 2 : 1);
    Out o(estimate);
    o.Raw(Magic, 4);
    o.U16(Version);
    o.U16((delta || s.isDelta) ? FlagDelta : 0);
    WriteColumns(o, s.columns);
    uint32_t paramCount = 0;
    // The condition must match that of the loop below, or the count would not agree with the
    // parameters written.
    for (const Param &p : s.params)
        if (!delta || p.inDelta)
            ++paramCount;
    o.U32(paramCount);
    for (const Param &p : s.params) {
        if (delta && !p.inDelta)
            continue;
        o.Name(p.name);
        o.U8(p.inDelta ? 1 : 0);
        WriteParamValue(o, p.value);
    }
    // The number of rows is known only at the end, since a modified row counts as two. A zero
    // holds the place; its offset is kept because the buffer may move as it grows.
    const qsizetype countAt = o.buf.size();
    o.U32(0);
    uint32_t rowCount = 0;
    for (uint32_t id : ids) {
        const Row &r = s.rows[id];
        if (s.isDelta) {
            // A delta read back keeps its rows as they are.
            const uint8_t st = r.status == usUnmodified ? rsOriginal
                               : r.status == usModified ? rsModified
                               : r.status == usInserted ? rsInserted
                                                        : rsDeleted;
            o.U8(st);
            WriteValues(o, s, r.cur, st == rsModified);
            ++rowCount;
            continue;
        }
        // A row that was changed and then deleted goes out with its original values.
        if (!r.live) {
            o.U8(rsDeleted);
            WriteValues(o, s, r.orig ? r.orig : r.cur, false);
            ++rowCount;
        } else if (r.status == usModified && r.orig) {
            // The original has to come first; RowSink refuses a changed row without one.
            o.U8(rsOriginal);
            WriteValues(o, s, r.orig, false);
            o.U8(rsModified);
            WriteChangedValues(o, s, r.orig, r.cur);
            rowCount += 2;
        } else {
            o.U8(r.status == usInserted ? rsInserted : rsUnmodified);
            WriteValues(o, s, r.cur, false);
            ++rowCount;
        }
    }
    std::memcpy(o.buf.data() + countAt, &rowCount, 4);
    return o.buf;
}

// Builds a new store or throws; a partly read store is released on the way out. The depth counts
// nested data sets, whether met in column definitions or in row values.
std::shared_ptr<Store> ReadBinaryPacket(const QByteArray &data, int depth)
{
    if (depth > MaxNesting)
        throw EDataPacketError(QStringLiteral("Invalid data packet: nested data sets nested too deep"));
    In in(data);
    if (in.Left() < 4 || std::memcmp(in.p, Magic, 4) != 0)
        in.Fail(QStringLiteral("not a data packet"));
    in.p += 4;
    const uint16_t version = in.U16("header");
    if (version != Version)
        in.Fail(QStringLiteral("unsupported version %1").arg(version));
    const uint16_t flags = in.U16("header");
    auto store = std::make_shared<Store>(ReadColumns(in, depth));
    if (store->columns.empty())
        in.Fail(QStringLiteral("no fields"));
    store->isDelta = flags & FlagDelta;
    const uint32_t paramCount = in.U32("parameter count");
    // A parameter takes at least 4 bytes: 2 for the name length, 1 for the flag and 1 for the tag.
    if (paramCount > in.Left() / 4)
        in.Fail(QStringLiteral("parameter count %1 beyond the packet").arg(paramCount));
    for (uint32_t i = 0; i < paramCount; ++i) {
        Param p;
        p.name = in.Name("parameter name");
        p.inDelta = in.U8("parameter") & 1;
        p.value = ReadParamValue(in);
        store->params.push_back(std::move(p));
    }
    const uint32_t rowCount = in.U32("row count");
    // The least a row can take is its state byte and one bitmap, when all fields are null. With a
    // 2-byte bitmap that is 3 bytes, so 30 bytes left allow 10 rows at most, and the reserve below
    // stays in proportion to the packet.
    const size_t minRow = 1 + store->layout.BitmapBytes();
    if (rowCount > in.Left() / minRow)
        in.Fail(QStringLiteral("row count %1 beyond the packet").arg(rowCount));
    store->rows.reserve(rowCount);
    // One builder serves all rows; ReadValues clears it each time.
    DataRec::Builder b(store->layout);
    RowSink sink(*store);
    for (uint32_t i = 0; i < rowCount; ++i) {
        const uint8_t st = in.U8("row state");
        // Unknown states must stop here, because RowSink::Add would take them for unmodified rows.
        switch (st) {
        case rsUnmodified: case rsInserted: case rsOriginal: case rsDeleted: case rsModified: break;
        default: in.Fail(QStringLiteral("unknown row state %1").arg(st));
        }
        ReadValues(in, *store, b, st == rsModified, depth);
        sink.Add(st, b.Finish());
    }
    sink.Finish();
    // The packet has to end exactly after its last row; for a nested one this means the whole
    // length of the field value.
    if (in.Left() != 0)
        in.Fail(QStringLiteral("%1 bytes after the last row").arg(in.Left()));
    return store;
}

} // namespace Cds
