// Cell values: the record layout of a table's columns, and reading and writing one column of a record
// from and to a variant with the conversions each field type allows.

#include "Platform/data/CdsPrivate.h"

#include "Platform/rtl/NumberFormat.h"

#include <cmath>
#include <limits>

namespace Cds {

// The layout's columns are pushed in the order of cols, so one column number serves for both.
// ReadCell depends on this when it looks up the type in cols and the slot in the layout with the
// same col.
DataRec::Layout LayoutOf(const std::vector<ColumnDef> &cols)
{
    std::vector<DataRec::Column> out;
    for (const ColumnDef &c : cols)
        out.push_back({c.type, DataRec::SlotOf(c.type)});
    return DataRec::Layout(std::move(out));
}

Variant ReadCell(const std::vector<ColumnDef> &cols, const DataRec::Layout &layout, const DataRec::Rec &rec, int col)
{
    // A record that was never made has no slots to view, so every column of it reads as null.
    if (!rec)
        return Variant::Null();
    const DataRec::View v(layout, rec);
    if (v.IsNull(col))
        return Variant::Null();
    switch (cols[size_t(col)].type) {
    case ftBoolean: return Variant(v.Int(col) != 0);
    case ftSmallint: return Variant(qint16(v.Int(col)));
    case ftWord: return Variant(int(v.Int(col)));
    case ftInteger: case ftAutoInc: return Variant(int(v.Int(col)));
    case ftLargeint: return Variant(qint64(v.Int(col)));
    // The slot holds the raw integer of a Currency, which WriteCell stores with Raw(); the two
    // must stay a pair, or every stored amount changes its scale.
    case ftCurrency: case ftBCD: return Variant(Currency::FromRaw(v.Int(col)));
    case ftFloat: return Variant(v.Float(col));
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: return Variant(TDateTime(v.Float(col)));
    // The slot keeps decimal text but the variant is a double, so long values come out rounded
    // here. GetFieldText returns the stored text itself and keeps all digits.
    case ftFMTBcd: return Variant(v.String(col).toDouble());
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftTypedBinary: case ftDataSet:
    case ftOraBlob:
        return Variant(v.Bytes(col));
    default: return Variant(v.String(col));
    }
}

namespace {

// Only the digits count towards the limit, not the sign or the point. "-12.50" passes with four
// digits, and ".5" and "5." pass too, while "-", "." and "1.2.3" fail.
template <typename Ch>
bool PlainDecimal(const Ch *p, size_t len)
{
    const Ch *end = p + len;
    if (p < end && *p == Ch('-'))
        ++p;
    int digits = 0;
    bool point = false;
    for (; p < end; ++p) {
        if (*p >= Ch('0') && *p <= Ch('9'))
            ++digits;
        else if (*p == Ch('.') && !point)
            point = true;
        else
            return false;
    }
    return digits > 0 && digits <= MaxBcdDigits;
}

} // namespace

bool IsPlainDecimal(const char16_t *text, size_t len) { return PlainDecimal(text, len); }
bool IsPlainDecimal(const char *text, size_t len) { return PlainDecimal(text, len); }

namespace {

[[noreturn]] void OutOfRange(const ColumnDef &def, const Variant &value)
{
    throw EDatabaseError(QStringLiteral("%1 is not a valid value for field '%2'").arg(VarToStr(value), def.name));
}

// A number given in another form ("1e5", "+3") is kept as its plain digits; one beyond what a BCD
// holds is refused, so that every packet written can be read again.
QString PlainDecimalOf(const ColumnDef &def, const Variant &value, QString text, double d)
{
    if (text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    // Text that is already plain is kept as it stands, so digits that d could not hold survive; d
    // is used only for the other forms.
    if (IsPlainDecimal(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size())))
        return text;
    // Below 1e30 there are at most 30 digits before the point, and the clamp allows at most 30
    // after it, so the result stays within the 64 of MaxBcdDigits.
    if (!std::isfinite(d) || std::fabs(d) >= 1e30)
        OutOfRange(def, value);
    text = QString::number(d, 'f', std::clamp(def.size, 0, 30));
    // Zeros are cut only behind a point. With size 2, "1e5" becomes "100000.00" and then "100000";
    // with size 0 there is no point, and the zeros of "100000" must stay.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

// Strings, currency and whole numbers are turned into text without passing their digits through a
// double; only the remaining kinds take that way.
QString CanonicalDecimal(const ColumnDef &def, const Variant &value)
{
    if (VarIsStr(value)) {
        const QString s = value.ToString().trimmed();
        double d;
        // The invariant form is tried first and the user's format second. With a comma as decimal
        // separator, "1,5" is accepted by the second try and stored as "1.5".
        if (!TryStrToFloat(s, d, TFormatSettings::Invariant()) && !TryStrToFloat(s, d))
            OutOfRange(def, value);
        QString t = s;
        t.replace(FormatSettings().DecimalSeparator, QLatin1Char('.'));
        return PlainDecimalOf(def, value, t, d);
    }
    if (VarType(value) == varCurrency)
        return CurrToStr(value.ToCurrency(), TFormatSettings::Invariant());
    if (VarIsOrdinal(value))
        return QString::number(value.ToInt64());
    const double d = value.ToDouble();
    return PlainDecimalOf(def, value, FloatToStr(d, TFormatSettings::Invariant()), d);
}

} // namespace

template <class Target> void WriteCell(const ColumnDef &def, Target &b, int col, const Variant &value)
{
    // Null and unassigned variants both store a null, whatever the column type, so the conversions
    // below always have a value to work on.
    if (VarIsNull(value) || VarIsEmpty(value)) {
        b.SetNull(col);
        return;
    }
    switch (def.type) {
    case ftBoolean: b.SetInt(col, value.ToBool() ? 1 : 0); return;
    case ftSmallint: case ftWord: case ftInteger: case ftAutoInc: case ftLargeint: {
        qint64 v;
        if (VarIsFloat(value) || VarType(value) == varDate) {
            const double d = value.ToDouble();
            // The bound lies just inside the 64-bit range of about 9.22e18, so llround cannot
            // overflow. It rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
            if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18)
                OutOfRange(def, value);
            v = qint64(std::llround(d));
        } else {
            v = value.ToInt64();
        }
        const bool ok = def.type == ftSmallint ? (v >= -32768 && v <= 32767)
                        : def.type == ftWord   ? (v >= 0 && v <= 65535)
                        : def.type == ftLargeint ? true
                                                 : (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max());
        // The check comes before SetInt, so a refused value leaves the target's column untouched.
        if (!ok)
            OutOfRange(def, value);
        b.SetInt(col, v);
        return;
    }
    case ftCurrency: case ftBCD: b.SetInt(col, value.ToCurrency().Raw()); return;
    case ftFloat: b.SetFloat(col, value.ToDouble()); return;
    case ftDate: b.SetFloat(col, std::trunc(value.ToDateTime().Value())); return;
    case ftTime: {
        const double d = value.ToDateTime().Value();
        // The day part is dropped and the sign with it: -1.25 is stored as 0.25.
        b.SetFloat(col, std::fabs(d - std::trunc(d)));
        return;
    }
    case ftDateTime: case ftTimeStamp: b.SetFloat(col, value.ToDateTime().Value()); return;
    case ftFMTBcd: b.SetStr(col, CanonicalDecimal(def, value)); return;
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftTypedBinary: case ftDataSet: case ftOraBlob: {
        QByteArray bytes = VarIsArray(value) ? value.ToBytes() : value.ToString().toUtf8();
        // Fixed-length bytes always fill the declared size: with size 4, two bytes get two zero
        // bytes appended and six are cut to four. Variable-length bytes are only cut.
        if (def.type == ftBytes && def.size > 0) {
            bytes = bytes.left(def.size);
            if (bytes.size() < def.size)
                bytes.append(QByteArray(def.size - bytes.size(), '\0'));
        } else if (def.type == ftVarBytes && def.size > 0 && bytes.size() > def.size) {
            bytes.truncate(def.size);
        }
        b.SetVar(col, bytes.constData(), uint32_t(bytes.size()));
        return;
    }
    default: {
        QString s = VarIsArray(value) ? QString::fromUtf8(value.ToBytes()) : value.ToString();
        // The size counts UTF-16 units. Types outside this list, such as memos, are stored at full
        // length.
        if ((def.type == ftString || def.type == ftWideString || def.type == ftFixedChar || def.type == ftFixedWideChar
             || def.type == ftGuid) && def.size > 0 && s.size() > def.size)
            s.truncate(def.size);
        b.SetStr(col, s);
        return;
    }
    }
}

// The header only declares the template, so each target type used by other source files needs its
// instantiation here.
template void WriteCell(const ColumnDef &, DataRec::Builder &, int, const Variant &);
template void WriteCell(const ColumnDef &, DataRec::CellPatch &, int, const Variant &);

} // namespace Cds
