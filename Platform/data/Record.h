#pragma once

#include "Platform/data/DB.h"

#include <QStringView>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

// The compact form of one stored row: one block per row holding a "not assigned" bitmap (used by
// deltas), a null bitmap, one 8-byte slot per column and the variable-length bytes behind them. Blocks
// are immutable once built and shared by reference count between the table, the change log and clones;
// an edit builds a new block.
namespace DataRec {

enum class Slot : uint8_t { Int, Float, Var };

struct Column
{
    TFieldType type = ftUnknown;
    Slot slot = Slot::Int;
};

Slot SlotOf(TFieldType type);

class Layout
{
public:
    Layout() = default;
    explicit Layout(std::vector<Column> columns);
    int Count() const { return int(cols.size()); }
    const Column &Col(int i) const { return cols[size_t(i)]; }
    uint32_t BitmapBytes() const { return bitmapBytes; }
    uint32_t SlotsOffset() const { return slotsOffset; }
    uint32_t FixedSize() const { return slotsOffset + 8u * uint32_t(cols.size()); }

private:
    std::vector<Column> cols;
    uint32_t bitmapBytes = 0;
    uint32_t slotsOffset = 8;
};

struct Block
{
    uint32_t refs;
    uint32_t size;
    // bitmaps, slotVals and variable bytes follow
    uint8_t *Bytes() { return reinterpret_cast<uint8_t *>(this); }
    const uint8_t *Bytes() const { return reinterpret_cast<const uint8_t *>(this); }
};

// A reference to a block.
class Rec
{
public:
    Rec() = default;
    explicit Rec(Block *b) : blk(b) {}
    Rec(const Rec &o) : blk(o.blk) { if (blk) ++blk->refs; }
    Rec(Rec &&o) noexcept : blk(o.blk) { o.blk = nullptr; }
    Rec &operator=(const Rec &o) { Rec t(o); Block *x = blk; blk = t.blk; t.blk = x; return *this; }
    Rec &operator=(Rec &&o) noexcept { Block *x = blk; blk = o.blk; o.blk = x; return *this; }
    ~Rec() { Release(); }
    explicit operator bool() const { return blk != nullptr; }
    const Block *Get() const { return blk; }
    bool operator==(const Rec &o) const { return blk == o.blk; }
    void Reset() { Release(); blk = nullptr; }

private:
    void Release();
    Block *blk = nullptr;
};

// Reading one column of a block. The block must have been built with the same layout.
class View
{
public:
    View(const Layout &layout, const Rec &rec) : b(rec.Get()->Bytes()), nb(layout.BitmapBytes()), so(layout.SlotsOffset()) {}
    View(const Layout &layout, const Block *blk) : b(blk->Bytes()), nb(layout.BitmapBytes()), so(layout.SlotsOffset()) {}
    bool IsBlank(int c) const { return (b[8 + c / 8] >> (c % 8)) & 1; }
    bool IsNull(int c) const { return (b[8 + nb + c / 8] >> (c % 8)) & 1; }
    int64_t Int(int c) const { int64_t v; std::memcpy(&v, b + so + 8 * c, 8); return v; }
    double Float(int c) const { double v; std::memcpy(&v, b + so + 8 * c, 8); return v; }
    uint32_t VarLen(int c) const { uint32_t v; std::memcpy(&v, b + so + 8 * c + 4, 4); return v; }
    const uint8_t *VarPtr(int c) const { uint32_t o; std::memcpy(&o, b + so + 8 * c, 4); return b + o; }
    QStringView Str(int c) const
    {
        return QStringView(reinterpret_cast<const char16_t *>(VarPtr(c)), qsizetype(VarLen(c) / 2));
    }
    QString String(int c) const
    {
        return QString(reinterpret_cast<const QChar *>(VarPtr(c)), qsizetype(VarLen(c) / 2));
    }
    QByteArray Bytes(int c) const { return QByteArray(reinterpret_cast<const char *>(VarPtr(c)), qsizetype(VarLen(c))); }

private:
    const uint8_t *b;
    uint32_t nb, so;
};

// Assembles blocks. Reused between rows so that loading a packet allocates once per row.
class Builder
{
public:
    explicit Builder(const Layout &layout);
    // Starts a row with every column null.
    void Clear();
    // Starts from the values of an existing block. Its variable-length values are read from the block at
    // Finish, not copied here: an edit of one field of a row with a large value copies that value once.
    void From(const Rec &rec);
    void SetNull(int c);
    void SetBlank(int c, bool blank = true);
    void SetInt(int c, int64_t v);
    void SetFloat(int c, double v);
    void SetVar(int c, const void *data, uint32_t len);
    void SetStr(int c, QStringView s) { SetVar(c, s.data(), uint32_t(s.size()) * 2); }
    bool IsNull(int c) const { return (nulls[size_t(c / 8)] >> (c % 8)) & 1; }
    Rec Finish();

private:
    const Layout &layout;
    std::vector<uint8_t> blanks, nulls, allNull;
    std::vector<uint64_t> slotVals;
    std::vector<uint32_t> varOff, varLen; // into var, or into src's block where inSrc is set
    std::vector<uint8_t> inSrc;
    std::vector<uint8_t> var;
    Rec src; // the block From started from
};

// A new block equal to a given one but for one column, written without taking the row apart: an edit of
// one field of a wide row copies the block once. Apply returns an empty Rec where the change moves the
// variable-length bytes of a null value; the caller builds the row with a Builder then.
class CellPatch
{
public:
    CellPatch(const Layout &layout, int col) : layout(layout), col(col) {}
    void SetNull(int) { null = true; }
    void SetInt(int, int64_t v) { std::memcpy(&slot, &v, 8); }
    void SetFloat(int, double v) { std::memcpy(&slot, &v, 8); }
    void SetVar(int, const void *data, uint32_t len);
    void SetStr(int c, QStringView s) { SetVar(c, s.data(), uint32_t(s.size()) * 2); }
    Rec Apply(const Rec &base) const;

private:
    const Layout &layout;
    int col;
    bool null = false;
    uint64_t slot = 0;
    std::vector<uint8_t> var;
};

} // namespace DataRec
