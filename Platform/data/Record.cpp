/*
 * Turns column values into finished row blocks. A Builder gathers a whole row and lays it out in
 * Finish, while a CellPatch copies a finished block with one column changed. Both have to produce
 * the same bytes, because View reads either: an 8-byte header, two bitmaps, padding, the slots,
 * then the variable values in column order, each padded to an even length.
 */
#include "Platform/data/Record.h"

#include "Platform/rtl/LargeBuffer.h"

#include <cstdlib>
#include <new>

namespace DataRec {

namespace {

constexpr size_t HugePage = size_t(2) << 20;

// A block of several megabytes (a row holding a large nested table, kept once more in the change log on
// each post) is written whole into fresh memory: on huge pages that costs a fault per 2 MB, not per 4 KB.
void *AllocateBlock(size_t size)
{
    if (size < HugePage)
        return std::malloc(size);
    // aligned_alloc wants a multiple of the alignment, so a request of 5 MB takes 6 MB. Release
    // can pass either kind of block to free.
    void *p = std::aligned_alloc(HugePage, (size + HugePage - 1) & ~(HugePage - 1));
    if (p)
        AdviseHugePages(p, qsizetype(size));
    return p;
}

} // namespace

// Decides how a column's 8 bytes are read: as an integer, as a double, or as offset and length of
// bytes behind the slots. Types not listed, ftFMTBcd among them, are variable.
Slot SlotOf(TFieldType type)
{
    switch (type) {
    case ftFloat: case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
        return Slot::Float;
    case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftAutoInc: case ftLargeint:
    case ftCurrency: case ftBCD:
        return Slot::Int;
    default:
        return Slot::Var;
    }
}

Layout::Layout(std::vector<Column> columns)
    : cols(std::move(columns))
{
    // One bit per column, rounded up to bytes; the slots start at the next multiple of 8 after the
    // header and both bitmaps. Ten columns take 2 bytes per bitmap, so the slots start at 16 and
    // the fixed part is 96 bytes.
    bitmapBytes = uint32_t((cols.size() + 7) / 8);
    slotsOffset = (8 + 2 * bitmapBytes + 7) & ~7u;
}

// Leaves blk pointing at the block, so it may only be followed by the end of this Rec or by
// clearing blk, as Reset does. The count is a plain integer: Recs that share a block must not be
// copied or dropped on several threads at once.
void Rec::Release()
{
    if (blk && --blk->refs == 0)
        std::free(blk);
}

Builder::Builder(const Layout &l)
    : layout(l)
    , blanks(l.BitmapBytes())
    , nulls(l.BitmapBytes())
    , slotVals(size_t(l.Count()))
    , varOff(size_t(l.Count()))
    , varLen(size_t(l.Count()))
    , inSrc(size_t(l.Count()))
{
    // Prepared once so that Clear can copy it; the bits beyond the last column stay 0.
    allNull.assign(l.BitmapBytes(), 0);
    for (int c = 0; c < l.Count(); ++c)
        allNull[size_t(c / 8)] |= uint8_t(1u << (c % 8));
    Clear();
}

// Offsets may stay stale, since Finish reads them only for columns that are not null, and those
// have been set anew.
void Builder::Clear()
{
    std::fill(blanks.begin(), blanks.end(), 0);
    std::memcpy(nulls.data(), allNull.data(), nulls.size());
    std::memset(slotVals.data(), 0, slotVals.size() * 8);
    std::memset(varLen.data(), 0, varLen.size() * 4);
    std::fill(inSrc.begin(), inSrc.end(), 0);
    var.clear();
    src.Reset();
}

void Builder::From(const Rec &rec)
{
    Clear();
    if (!rec)
        return;
    const View v(layout, rec);
    const uint8_t *b = rec.Get()->Bytes();
    std::memcpy(blanks.data(), b + 8, blanks.size());
    std::memcpy(nulls.data(), b + 8 + layout.BitmapBytes(), nulls.size());
    src = rec;
    for (int c = 0; c < layout.Count(); ++c) {
        if (layout.Col(c).slot == Slot::Var) {
            if (!v.IsNull(c)) {
                // The offset counts from the start of the block, header included, as Finish
                // expects for a value still in src.
                varOff[size_t(c)] = uint32_t(v.VarPtr(c) - b);
                varLen[size_t(c)] = v.VarLen(c);
                inSrc[size_t(c)] = 1;
            }
        } else {
            std::memcpy(&slotVals[size_t(c)], b + layout.SlotsOffset() + 8 * c, 8);
        }
    }
}

void Builder::SetNull(int c)
{
    // The "not assigned" bit is kept apart: neither this nor the value setters change it, only
    // SetBlank, Clear and From.
    nulls[size_t(c / 8)] |= uint8_t(1u << (c % 8));
    slotVals[size_t(c)] = 0;
    varLen[size_t(c)] = 0;
    inSrc[size_t(c)] = 0;
}

void Builder::SetBlank(int c, bool blank)
{
    if (blank)
        blanks[size_t(c / 8)] |= uint8_t(1u << (c % 8));
    else
        blanks[size_t(c / 8)] &= uint8_t(~(1u << (c % 8)));
}

void Builder::SetInt(int c, int64_t v)
{
    nulls[size_t(c / 8)] &= uint8_t(~(1u << (c % 8)));
    std::memcpy(&slotVals[size_t(c)], &v, 8);
}

void Builder::SetFloat(int c, double v)
{
    nulls[size_t(c / 8)] &= uint8_t(~(1u << (c % 8)));
    std::memcpy(&slotVals[size_t(c)], &v, 8);
}

void Builder::SetVar(int c, const void *data, uint32_t len)
{
    nulls[size_t(c / 8)] &= uint8_t(~(1u << (c % 8)));
    // Older bytes of a replaced value stay in var unused until Finish compacts them away.
    varOff[size_t(c)] = uint32_t(var.size());
    varLen[size_t(c)] = len;
    inSrc[size_t(c)] = 0;
    const auto *p = static_cast<const uint8_t *>(data);
    var.insert(var.end(), p, p + len);
}

// Leaves the builder's state as it is, so the next row has to begin with Clear or From.
Rec Builder::Finish()
{
    uint32_t size = layout.FixedSize();
    for (int c = 0; c < layout.Count(); ++c)
        if (layout.Col(c).slot == Slot::Var && !IsNull(c))
            size += (varLen[size_t(c)] + 1) & ~1u; // keep texts aligned to their code units
    auto *blk = static_cast<Block *>(AllocateBlock(size));
    if (!blk)
        throw std::bad_alloc();
    blk->refs = 1;
    blk->size = size;
    uint8_t *b = blk->Bytes();
    std::memcpy(b + 8, blanks.data(), blanks.size());
    std::memcpy(b + 8 + layout.BitmapBytes(), nulls.data(), nulls.size());
    // With ten columns the bitmaps end at 12 and the slots start at 16; the 4 bytes between are
    // zeroed, as malloc leaves them undefined.
    const uint32_t gapStart = 8 + 2 * layout.BitmapBytes();
    if (layout.SlotsOffset() > gapStart)
        std::memset(b + gapStart, 0, layout.SlotsOffset() - gapStart);
    uint32_t pos = layout.FixedSize();
    uint8_t *slotsOut = b + layout.SlotsOffset();
    for (int c = 0; c < layout.Count(); ++c) {
        if (layout.Col(c).slot == Slot::Var) {
            uint32_t off = 0, len = 0;
            // A null value gets offset 0 and length 0. An empty one that is not null still gets a
            // real offset, which CellPatch needs as the place to insert bytes.
            if (!IsNull(c)) {
                len = varLen[size_t(c)];
                off = pos;
                if (len)
                    std::memcpy(b + pos, (inSrc[size_t(c)] ? src.Get()->Bytes() : var.data()) + varOff[size_t(c)], len);
                if (len & 1)
                    b[pos + len] = 0;
                pos += (len + 1) & ~1u;
            }
            std::memcpy(slotsOut + 8 * c, &off, 4);
            std::memcpy(slotsOut + 8 * c + 4, &len, 4);
        } else {
            std::memcpy(slotsOut + 8 * c, &slotVals[size_t(c)], 8);
        }
    }
    return Rec(blk);
}

void CellPatch::SetVar(int, const void *data, uint32_t len)
{
    const auto *p = static_cast<const uint8_t *>(data);
    var.assign(p, p + len);
}

Rec CellPatch::Apply(const Rec &base) const
{
    if (!base)
        return Rec();
    const Block *from = base.Get();
    const View v(layout, from);
    const bool var_ = layout.Col(col).slot == Slot::Var;
    const bool wasNull = v.IsNull(col);
    // A value that appears or goes changes where the variable bytes stand: the Builder lays them out.
    if (var_ && (wasNull || null))
        return Rec();
    // Sizes change by padded lengths: a value going from 5 to 8 bytes goes from 6 to 8 in the
    // block, which grows by 2.
    const uint32_t oldLen = var_ ? v.VarLen(col) : 0, oldPadded = (oldLen + 1) & ~1u;
    const uint32_t newLen = var_ ? uint32_t(var.size()) : 0, newPadded = (newLen + 1) & ~1u;
    const uint32_t size = from->size - oldPadded + newPadded;
    auto *blk = static_cast<Block *>(AllocateBlock(size));
    if (!blk)
        throw std::bad_alloc();
    uint8_t *b = blk->Bytes();
    const uint8_t *a = from->Bytes();
    // Refers into the new block, so it may be used only once the base's bytes have been copied
    // there.
    uint8_t &nullByte = b[8 + layout.BitmapBytes() + col / 8];
    uint8_t *slotsOut = b + layout.SlotsOffset();
    if (!var_) {
        std::memcpy(b, a, from->size);
        if (null) {
            nullByte |= uint8_t(1u << (col % 8));
            std::memset(slotsOut + 8 * col, 0, 8);
        } else {
            nullByte &= uint8_t(~(1u << (col % 8)));
            std::memcpy(slotsOut + 8 * col, &slot, 8);
        }
    } else {
        // The bytes of the columns are laid out in column order; those after this one move by the change.
        uint32_t off;
        std::memcpy(&off, a + layout.SlotsOffset() + 8 * col, 4);
        // Brings over the header, bitmaps, slots and the values of earlier columns. The null bit
        // is already right, as a null on either side has returned above.
        std::memcpy(b, a, off);
        if (newLen)
            std::memcpy(b + off, var.data(), newLen);
        if (newLen & 1)
            b[off + newLen] = 0;
        std::memcpy(b + off + newPadded, a + off + oldPadded, from->size - off - oldPadded);
        std::memcpy(slotsOut + 8 * col + 4, &newLen, 4);
        // Growth from 6 to 8 padded bytes moves a later offset of 120 to 122. Null columns keep
        // their 0, and this column's own offset does not change.
        if (newPadded != oldPadded)
            for (int c = col + 1; c < layout.Count(); ++c) {
                if (layout.Col(c).slot != Slot::Var || v.IsNull(c))
                    continue;
                uint32_t o;
                std::memcpy(&o, slotsOut + 8 * c, 4);
                o = o - oldPadded + newPadded;
                std::memcpy(slotsOut + 8 * c, &o, 4);
            }
    }
    // The copied header carries the base's count and size, so both are set after the copying.
    blk->refs = 1;
    blk->size = size;
    return Rec(blk);
}

} // namespace DataRec
