/*
 * Turns a Store into packet XML and builds a Store back from it. Writing goes from the field list
 * to the rows; a nested data set, held in its record as a binary packet, is unpacked and written
 * by the same row code one level down. Reading feeds libxml2's push parser in chunks; its
 * callbacks follow a stack of open element kinds, collect columns, then fill a record builder that
 * goes to a sink when the row closes. Columns must precede rows because they say how a value is
 * decoded. Exceptions raised in a callback are stored and rethrown after the parser returns.
 */
#include "Platform/data/XmlPacket.h"

#include "Platform/data/BinaryPacket.h"
#include "Platform/data/CdsPrivate.h"

#include "Platform/rtl/Base64.h"
#include "Platform/xml/XMLAttributeScan.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>

// The XML form of a packet: DATAPACKET 2.0 with METADATA/FIELDS/FIELD, PARAMS and ROWDATA/ROW.
// Read with libxml2's SAX2 parser (no DTD, no entities, no network).

namespace Cds {

namespace {

// Start tests this before it counts the new element, and elements of a skipped subtree count
// towards it too.
constexpr int MaxXmlDepth = 64;
// A ROW carries one attribute per field and its RowState; the margin is for namespace declarations.
constexpr int MaxXmlPacketAttributes = MaxFields + 16;

// One pairing of a field type with its fieldtype and SUBTYPE attributes. A null subtype marks the
// plain form, which is written without SUBTYPE and which the reader falls back to when a subtype
// is not known.
struct XmlType
{
    TFieldType type;
    const char *fieldtype;
    const char *subtype;
};

// Used in both directions: TypeOf searches by type, TypeFromXml by the two strings. A fieldtype
// has at most one plain entry here, and bin.hex has none, which is why TypeFromXml handles that
// one separately.
const XmlType XmlTypes[] = {
    {ftString, "string", nullptr},          {ftFixedChar, "string", "FixedChar"},
    {ftGuid, "string", "Guid"},             {ftWideString, "string.uni", nullptr},
    {ftFixedWideChar, "string.uni", "FixedChar"},
    {ftSmallint, "i2", nullptr},            {ftWord, "ui2", nullptr},
    {ftInteger, "i4", nullptr},             {ftAutoInc, "i4", "Autoinc"},
    {ftLargeint, "i8", nullptr},            {ftBoolean, "boolean", nullptr},
    {ftFloat, "r8", nullptr},               {ftCurrency, "r8", "Money"},
    {ftBCD, "fixed", nullptr},              {ftFMTBcd, "fixedFMT", nullptr},
    {ftDate, "date", nullptr},              {ftTime, "time", nullptr},
    {ftDateTime, "dateTime", nullptr},      {ftTimeStamp, "SQLdateTime", nullptr},
    {ftBytes, "bin.hex", "Bytes"},          {ftVarBytes, "bin.hex", "VarBytes"},
    {ftBlob, "bin.hex", "Binary"},          {ftMemo, "bin.hex", "Text"},
    {ftWideMemo, "bin.hex", "WideText"},    {ftFmtMemo, "bin.hex", "Formatted"},
    {ftGraphic, "bin.hex", "Graphics"},     {ftTypedBinary, "bin.hex", "TypedBinary"},
    {ftOraBlob, "bin.hex", "Oracle BLOB"},  {ftDataSet, "nested", nullptr},
};

const XmlType &TypeOf(TFieldType t)
{
    // A type without an entry throws, so WriteFields gives up on the whole packet before a row has
    // been written.
    for (const XmlType &x : XmlTypes)
        if (x.type == t)
            return x;
    throw EDatabaseError(QStringLiteral("Field type %1 has no XML form").arg(FieldTypeName(t)));
}

// Field names become attribute and element names; characters that XML names do not allow are written
// as _xHHHH_ (and a "_x" of the name itself escaped the same way so that decoding is exact).
bool NameChar(QChar c, bool first)
{
    if (c.isLetter() || c == u'_')
        return true;
    // An XML name may not begin with a digit, a hyphen or a dot, so a leading one is escaped:
    // "2nd" becomes "_x0032_nd".
    if (first)
        return false;
    return c.isDigit() || c == u'-' || c == u'.';
}

// Works on UTF-16 units, so a character outside the BMP becomes two escapes. "Unit Price" gives
// "Unit_x0020_Price" and "a_x" gives "a_x005F_x". The row reader does not decode column names: it
// encodes its own the same way and compares, so two different names must not encode alike.
QString EncodeName(const QString &name)
{
    QString out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        // Only an underscore followed by x could be taken for the start of an escape; other
        // underscores stay as they are.
        const bool escapeX = c == u'_' && i + 1 < name.size() && name[i + 1] == u'x';
        if (NameChar(c, i == 0) && !escapeX && c != u':')
            out += c;
        else
            out += QStringLiteral("_x%1_").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("_X"), QLatin1String("_x"));
    }
    return out;
}

// Escapes text for a double-quoted attribute value. Line breaks and tabs are written as character
// references because an XML parser normalizes the literal characters in an attribute to spaces,
// which would change the value.
QByteArray Esc(const QString &s)
{
    QByteArray u = s.toUtf8(), out;
    out.reserve(u.size() + 8);
    for (char ch : u) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        case '\t': out += "&#9;"; break;
        default:
            // The cast matters where char is signed: bytes of a multi-byte UTF-8 sequence are
            // negative there and would otherwise count as control characters.
            if (uchar(ch) < 0x20)
                out += "&#" + QByteArray::number(uchar(ch)) + ';';
            else
                out += ch;
        }
    }
    return out;
}

// Formats an integer scaled by 10000, with trailing zeros of the fraction dropped: -25000 gives
// "-2.5", and 10050 gives "1.005" because the fraction 50 is first padded to "0050".
QByteArray CurrencyText(int64_t raw)
{
    const bool neg = raw < 0;
    // Negated as unsigned, since the lowest int64_t has no positive counterpart.
    const uint64_t a = neg ? uint64_t(0) - uint64_t(raw) : uint64_t(raw);
    QByteArray s = QByteArray::number(qulonglong(a / 10000));
    const uint64_t frac = a % 10000;
    if (frac) {
        QByteArray f = QByteArray::number(qulonglong(frac)).rightJustified(4, '0');
        while (f.endsWith('0'))
            f.chop(1);
        s += '.' + f;
    }
    return neg ? '-' + s : s;
}

// Milliseconds follow the seconds without a separator, as ParseTime expects: 08:05:09 and 7 ms is
// "08:05:09007". A date is "20240305", and the combined form joins the two with a T.
QByteArray DateText(double d, TFieldType t)
{
    int y = 0, m = 0, day = 0, h = 0, n = 0, sec = 0, ms = 0;
    DecodeDateTime(TDateTime(d), y, m, day, h, n, sec, ms);
    char buf[48];
    if (t == ftDate)
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, day);
    else if (t == ftTime)
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d%03d", h, n, sec, ms);
    else
        std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d:%02d:%02d%03d", y, m, day, h, n, sec, ms);
    return QByteArray(buf);
}

// Writes one FIELDS element and calls itself for the columns of a nested data set, so the XML
// nests as deep as the column definitions do.
void WriteFields(QByteArray &o, const std::vector<ColumnDef> &cols)
{
    o += "<FIELDS>";
    for (const ColumnDef &c : cols) {
        const XmlType &x = TypeOf(c.type);
        o += "<FIELD attrname=\"" + Esc(c.name) + "\" fieldtype=\"" + x.fieldtype + '"';
        // WIDTH has three meanings. For the two decimal types it is the precision, with the scale
        // in DECIMALS. For wide strings it is a byte count, two per character, so size 20 is
        // written as 40 and OpenField halves it again. Otherwise it is the size itself, left out
        // when zero unless the column is a string.
        if (c.type == ftBCD || c.type == ftFMTBcd)
            o += " DECIMALS=\"" + QByteArray::number(c.size) + "\" WIDTH=\"" + QByteArray::number(c.precision) + '"';
        else if (c.type == ftWideString || c.type == ftFixedWideChar)
            o += " WIDTH=\"" + QByteArray::number(qint64(c.size) * 2) + '"';
        else if (c.size > 0 || IsStringType(c.type))
            o += " WIDTH=\"" + QByteArray::number(c.size) + '"';
        if (x.subtype)
            o += QByteArray(" SUBTYPE=\"") + x.subtype + '"';
        if (c.attrs & faRequired)
            o += " required=\"true\"";
        if (c.attrs & faReadonly)
            o += " readonly=\"true\"";
        if (c.attrs & faHiddenCol)
            o += " hidden=\"true\"";
        // A nested field needs an open element, because its own FIELDS go inside it.
        if (c.type == ftDataSet) {
            o += '>';
            WriteFields(o, c.children);
            o += "</FIELD>";
        } else {
            o += "/>";
        }
    }
    o += "</FIELDS>";
}

QByteArray NumberText(double v)
{
    // ParseFloat refuses values that are not finite, so a NaN or an infinity is written as 0.
    if (std::isnan(v) || std::isinf(v))
        return QByteArray("0");
    // Seventeen significant digits are enough for a double to read back as exactly the same value.
    return QByteArray::number(v, 'g', 17);
}

// Declared ahead because WriteRow and WriteRows call each other for nested data sets.
void WriteRows(QByteArray &o, const Store &s, const QByteArray &rowTag);

// Appends a record's fields as attributes of the start tag that WriteRow has left open. Nested
// data sets cannot be attributes, so their column and bytes are collected in nested for the caller
// to write as child elements.
void WriteRowValues(QByteArray &o, const Store &s, const DataRec::Rec &rec, bool changedOnly,
                    std::vector<std::pair<int, QByteArray>> &nested)
{
    const DataRec::View v(s.layout, rec);
    for (int c = 0; c < s.layout.Count(); ++c) {
        // A missing attribute stands for null. With changedOnly, fields marked blank, meaning
        // unchanged, are left out as well.
        if (v.IsNull(c) || (changedOnly && v.IsBlank(c)))
            continue;
        const ColumnDef &def = s.columns[size_t(c)];
        if (def.type == ftDataSet) {
            nested.emplace_back(c, v.Bytes(c));
            continue;
        }
        QByteArray text;
        switch (def.type) {
        case ftBoolean: text = v.Int(c) ? "TRUE" : "FALSE"; break;
        case ftSmallint: case ftWord: case ftInteger: case ftAutoInc: case ftLargeint:
            text = QByteArray::number(qlonglong(v.Int(c)));
            break;
        // Both types hold an integer scaled by 10000 in the record, so they share the text form;
        // ftFMTBcd holds its decimal text instead.
        case ftCurrency: case ftBCD: text = CurrencyText(v.Int(c)); break;
        case ftFloat: text = NumberText(v.Float(c)); break;
        case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: text = DateText(v.Float(c), def.type); break;
        case ftFMTBcd: text = v.String(c).toLatin1(); break;
        // These memos are encoded as UTF-8 inside the Base64, while ftWideMemo below encodes the
        // record's bytes unchanged. Value decodes the two differently, so they must stay apart on
        // both sides.
        case ftMemo: case ftFmtMemo: text = Base64Encode(v.String(c).toUtf8()); break;
        case ftWideMemo: text = Base64Encode(v.Bytes(c)); break;
        default:
            if (IsStringType(def.type))
                text = Esc(v.String(c));
            else
                text = Base64Encode(v.Bytes(c));
            break;
        }
        o += ' ' + EncodeName(def.name).toUtf8() + "=\"" + text + '"';
    }
}

// Writes one row element. State 0 writes no RowState attribute, which StartRow reads back as
// unmodified.
void WriteRow(QByteArray &o, const Store &s, const QByteArray &rowTag, int state, const DataRec::Rec &rec, bool changedOnly)
{
    o += '<' + rowTag;
    if (state)
        o += " RowState=\"" + QByteArray::number(state) + '"';
    std::vector<std::pair<int, QByteArray>> nested;
    WriteRowValues(o, s, rec, changedOnly, nested);
    if (nested.empty()) {
        o += "/>";
        return;
    }
    o += '>';
    for (const auto &[col, bytes] : nested) {
        // A nested value with no bytes gets no element, and there is no packet in it to unpack.
        if (bytes.isEmpty())
            continue;
        const QByteArray name = EncodeName(s.columns[size_t(col)].name).toUtf8();
        o += '<' + name + '>';
        // The record keeps a nested data set as a binary packet. It is expanded to a temporary
        // Store and its rows are written with a tag built from the field name: field Lines gives a
        // Lines element holding ROWLines elements, the tag the reader looks for.
        const std::shared_ptr<Store> child = ReadBinaryPacket(bytes, 1);
        WriteRows(o, *child, "ROW" + name);
        o += "</" + name + '>';
    }
    o += "</" + rowTag + '>';
}

// Writes the rows of one table in display order. Outside a delta, the change log is folded into
// the row list: a modified row becomes two elements, the original followed by its changes.
void WriteRows(QByteArray &o, const Store &s, const QByteArray &rowTag)
{
    std::vector<uint32_t> ids;
    // Rows that are neither live nor marked deleted are left out of the packet.
    for (uint32_t id = 0; id < s.rows.size(); ++id)
        if (s.rows[id].live || s.rows[id].status == usDeleted)
            ids.push_back(id);
    // The stable sort keeps rows with equal ord in id order, so the same Store gives the same
    // output.
    std::stable_sort(ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) { return s.rows[a].ord < s.rows[b].ord; });
    for (uint32_t id : ids) {
        const Row &r = s.rows[id];
        // In a delta the original and the changed form are rows of their own, so one element is
        // written per row. An unmodified status there denotes the original, and a modified row
        // carries only the fields not marked blank.
        if (s.isDelta) {
            const int st = r.status == usUnmodified ? rsOriginal : r.status == usModified ? rsModified
                         : r.status == usInserted ? rsInserted : rsDeleted;
            WriteRow(o, s, rowTag, st, r.cur, st == rsModified);
        } else if (!r.live) {
            // A deleted row is written as it was before editing, when that form was kept.
            WriteRow(o, s, rowTag, rsDeleted, r.orig ? r.orig : r.cur, false);
        } else if (r.status == usModified && r.orig) {
            // The original goes out in full, directly before its changes. If a row with Name and
            // Qty had only Name edited, the first element has both attributes and the second just
            // Name.
            WriteRow(o, s, rowTag, rsOriginal, r.orig, false);
            // The changed form: only the fields that differ.
            DataRec::Builder b(s.layout);
            // Works on a copy of the current record, because the blank marks set below belong to
            // the output and not to the Store.
            b.From(r.cur);
            const DataRec::View ov(s.layout, r.orig), cv(s.layout, r.cur);
            for (int c = 0; c < s.layout.Count(); ++c) {
                bool same;
                // If either side is null the fields are equal only when both are; their values are
                // not looked at.
                if (ov.IsNull(c) || cv.IsNull(c))
                    same = ov.IsNull(c) == cv.IsNull(c);
                else if (s.layout.Col(c).slot == DataRec::Slot::Var)
                    same = ov.VarLen(c) == cv.VarLen(c) && std::memcmp(ov.VarPtr(c), cv.VarPtr(c), ov.VarLen(c)) == 0;
                else
                    same = ov.Int(c) == cv.Int(c);
                // Blank is what makes WriteRowValues pass over the field when changedOnly is set.
                b.SetBlank(c, same);
            }
            WriteRow(o, s, rowTag, rsModified, b.Finish(), true);
        } else {
            WriteRow(o, s, rowTag, r.status == usInserted ? rsInserted : 0, r.cur, false);
        }
    }
}

// ---- reading ----

// libxml2's push parser with SAX2 callbacks, fed the way its streaming reader feeds it, but without the
// tree the reader builds for every row: attribute values arrive as byte ranges and names are interned in
// the parser's dictionary, so they compare by pointer. Every check of the parser stays; a DTD or an
// entity is refused and the depth is capped.

EDataPacketError PacketError(const QString &what)
{
    // Returns the exception instead of throwing it, so that Refuse can store one while libxml2's
    // frames are on the stack.
    return EDataPacketError(QStringLiteral("Invalid XML data packet: %1").arg(what));
}

[[noreturn]] void Fail(const QString &what)
{
    // In code reached from a parser callback this must run inside Guard, since the exception would
    // otherwise unwind through libxml2's C frames.
    throw PacketError(what);
}

// An exact fieldtype and SUBTYPE pair wins. Failing that come the rules below, and last the plain
// entry of the fieldtype, so i4 with an unknown subtype is still read as ftInteger.
TFieldType TypeFromXml(const QByteArray &ft, const QByteArray &sub)
{
    const XmlType *plain = nullptr;
    for (const XmlType &x : XmlTypes) {
        if (ft != x.fieldtype)
            continue;
        if (x.subtype && sub == x.subtype)
            return x.type;
        if (!x.subtype && !plain)
            plain = &x;
    }
    // Without a subtype the data is taken as plain bytes; with one that the table does not have,
    // as a blob.
    if (ft == "bin.hex")
        return sub.isEmpty() ? ftBytes : ftBlob;
    // These fieldtypes are accepted on reading though the table has no entry for them, so they are
    // not written. Each maps to a type that holds its full range: ui4 needs ftLargeint because its
    // values go past the signed 32-bit maximum.
    if (ft == "i1" || ft == "ui1")
        return ftSmallint;
    if (ft == "ui4")
        return ftLargeint;
    if (ft == "r4")
        return ftFloat;
    if (plain)
        return plain->type;
    Fail(QStringLiteral("unknown field type '%1'").arg(QString::fromUtf8(ft)));
}

// Accepts an optional sign and decimal digits, nothing else: no blanks, no empty text, no lone
// sign. The value is left out of range checks for the field type, which Value makes afterwards.
bool ParseInt(const char *p, size_t len, int64_t &out)
{
    const char *end = p + len;
    bool neg = false;
    if (p < end && (*p == '-' || *p == '+'))
        neg = *p++ == '-';
    if (p == end)
        return false;
    uint64_t v = 0;
    for (; p < end; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        // Checked before multiplying. The limit is 922337203685477580, and ten times that plus 9
        // still fits in uint64_t, so v cannot wrap.
        if (v > (uint64_t(1) << 63) / 10)
            return false;
        v = v * 10 + uint64_t(*p - '0');
    }
    // The magnitude 9223372036854775808 is allowed with a minus sign only, where it is the lowest
    // int64_t.
    if (v > (uint64_t(1) << 63) || (!neg && v == (uint64_t(1) << 63)))
        return false;
    out = neg ? int64_t(0 - v) : int64_t(v);
    return true;
}

// Reads plain decimal text into an integer scaled by 10000: "12.5" has whole 12 and fraction 5,
// which is padded to 5000, giving 125000. Text with an exponent is refused here, and the caller
// then tries strtod.
bool ParseCurrency(const char *p, size_t len, int64_t &out)
{
    const char *end = p + len;
    bool neg = false;
    if (p < end && (*p == '-' || *p == '+'))
        neg = *p++ == '-';
    uint64_t whole = 0, frac = 0;
    int digits = 0, fd = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p, ++digits) {
        whole = whole * 10 + uint64_t(*p - '0');
        if (whole > 922337203685477ull)
            return false;
    }
    if (p < end && *p == '.') {
        ++p;
        for (; p < end && *p >= '0' && *p <= '9'; ++p) {
            // Digits after the fourth decimal are consumed but dropped, not rounded: "1.23456"
            // gives 12345.
            if (fd < 4) {
                frac = frac * 10 + uint64_t(*p - '0');
                ++fd;
            }
            ++digits;
        }
    }
    // The digit count covers both sides of the point, so "5." and ".5" pass while "." and an empty
    // value do not.
    if (p != end || digits == 0)
        return false;
    for (; fd < 4; ++fd)
        frac *= 10;
    const uint64_t raw = whole * 10000 + frac;
    out = neg ? -int64_t(raw) : int64_t(raw);
    return true;
}

// Reads exactly n digits. The caller must have checked that n characters are there, and out is
// meaningful only when the result is true.
bool Digits(const char *p, int n, int &out)
{
    out = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        out = out * 10 + (p[i] - '0');
    }
    return true;
}

bool ParseTime(const char *p, size_t len, double &out)
{
    // hh:nn:ss[mmm]
    int h, n, s, ms = 0;
    // The length test has to come first: the value is not terminated, and the later tests index up
    // to the eighth character.
    if (len < 8 || p[2] != ':' || p[5] != ':' || !Digits(p, 2, h) || !Digits(p + 3, 2, n) || !Digits(p + 6, 2, s))
        return false;
    // Milliseconds are all three digits or absent, so the length is 8 or 11.
    if (len > 8 && (len != 11 || !Digits(p + 8, 3, ms)))
        return false;
    TDateTime t;
    if (!TryEncodeTime(h, n, s, ms, t))
        return false;
    // A time is a fraction of a day: 18:00:00 is 0.75.
    out = t;
    return true;
}

// Reads yyyymmdd, optionally followed by T and a time, whatever date type the column has. A time
// column holds no date part and goes straight to ParseTime.
bool ParseDate(const char *p, size_t len, TFieldType t, double &out)
{
    if (t == ftTime)
        return ParseTime(p, len, out);
    int y, m, d;
    if (len < 8 || !Digits(p, 4, y) || !Digits(p + 4, 2, m) || !Digits(p + 6, 2, d))
        return false;
    TDateTime date;
    if (!TryEncodeDate(y, m, d, date))
        return false;
    double time = 0;
    if (len > 8) {
        if (p[8] != 'T' || !ParseTime(p + 9, len - 9, time))
            return false;
    }
    // In a TDateTime before day zero the fraction still counts forward from midnight, so it is
    // subtracted. Day -2 at 18:00 is -2.75; adding would give -1.25, which is day -1 at 06:00.
    out = date < 0 ? double(date) - time : double(date) + time;
    return true;
}

// The writer's 'g' form takes the exact fast path; anything else strtod accepts (a leading '+' or
// blank, hex, "inf" that is then refused) goes through strtod as before.

// strtod wants a terminated string; values are not terminated in the parser's buffer.
double StrToD(const char *v, size_t len, std::string &scratch, bool &ok)
{
    scratch.assign(v, len);
    char *end = nullptr;
    const double d = std::strtod(scratch.c_str(), &end);
    // Success means strtod reached the terminator, so trailing characters make it fail.
    ok = end && !*end;
    return d;
}

// The writer's 'g' form takes the exact fast path; whatever else strtod accepts (a leading '+' or
// blank, hex, an "inf" that is then refused) goes through strtod as before.
bool ParseFloat(const char *v, size_t len, std::string &scratch, double &out)
{
    // StrToD would take an empty value for a successful 0, because its end pointer is at the
    // terminator from the start.
    if (!len)
        return false;
    const auto [ptr, ec] = std::from_chars(v, v + len, out);
    // The whole value must be consumed. A number out of range has an error code and goes on to
    // strtod, where 1e999 becomes infinity and is refused by the last test.
    if (ec == std::errc() && ptr == v + len)
        return std::isfinite(out);
    bool ok;
    out = StrToD(v, len, scratch, ok);
    return ok && std::isfinite(out);
}

bool Same(const char *v, size_t len, const char *lit)
{
    // Compares with the length given, because attribute values have no terminator.
    return std::strlen(lit) == len && std::memcmp(v, lit, len) == 0;
}

bool Is(const xmlChar *name, const char *lit)
{
    return std::strcmp(reinterpret_cast<const char *>(name), lit) == 0;
}

// An element's name as a tree would give it: its local name when the prefix is bound or absent; with an
// undeclared prefix the whole "p:name", which none of ours can be.
bool ElementIs(const xmlChar *local, const xmlChar *prefix, const xmlChar *uri, const char *lit)
{
    return (!prefix || uri) && Is(local, lit);
}

// UTF-8 to UTF-16; the parser has already checked the encoding, so a malformed sequence can only be a
// stray byte, which becomes U+FFFD.
void DecodeText(const char *v, size_t len, std::vector<char16_t> &buf)
{
    // One byte yields at most one UTF-16 unit, and four bytes yield two, so len units are enough
    // and the buffer is cut to size at the end. Memo text also comes through here after Base64
    // decoding; the XML parser has not checked that, so the malformed branches can run.
    buf.resize(len);
    const auto *p = reinterpret_cast<const unsigned char *>(v);
    const unsigned char *end = p + len;
    char16_t *o = buf.data();
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            *o++ = char16_t(c);
            ++p;
        } else if ((c & 0xE0) == 0xC0 && end - p >= 2 && (p[1] & 0xC0) == 0x80 && c >= 0xC2) {
            *o++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if ((c & 0xF0) == 0xE0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            // Three-byte forms of values below 0x800 and encoded surrogates become one U+FFFD; all
            // three bytes are consumed.
            const unsigned u = ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            *o++ = u >= 0x800 && (u < 0xD800 || u > 0xDFFF) ? char16_t(u) : char16_t(0xFFFD);
            p += 3;
        } else if ((c & 0xF8) == 0xF0 && end - p >= 4 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80
                   && (p[3] & 0xC0) == 0x80) {
            const unsigned u = ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            // Values above U+FFFF are split into a surrogate pair: U+1F600 less 0x10000 is 0xF600,
            // giving D83D and DE00.
            if (u >= 0x10000 && u <= 0x10FFFF) {
                *o++ = char16_t(0xD800 + ((u - 0x10000) >> 10));
                *o++ = char16_t(0xDC00 + ((u - 0x10000) & 0x3FF));
            } else {
                *o++ = char16_t(0xFFFD);
            }
            p += 4;
        } else {
            *o++ = char16_t(0xFFFD);
            // Moves on by a single byte, so decoding picks up again at the next valid lead byte.
            ++p;
        }
    }
    buf.resize(size_t(o - buf.data()));
}

// One attribute of SAX2's array: local name, prefix, URI, value, end of value.
struct Attr
{
    // Points into the parser's array and owns nothing, so it is good only during the callback that
    // received the array.
    const xmlChar *const *a;
    const xmlChar *Local() const { return a[0]; }
    const xmlChar *Prefix() const { return a[1]; }
    const char *Value() const { return reinterpret_cast<const char *>(a[3]); }
    size_t Length() const { return size_t(a[4] - a[3]); }
};

// Without entity substitution the parser passes a '&' of a value on as "&#38;", for a tree builder to
// read again; anything else after a '&' would be an entity, which a packet cannot declare.
void Unescape(const char *&v, size_t &len, std::string &scratch)
{
    // On return v and len describe either the original bytes, when there is no '&', or the content
    // of scratch. In the second case scratch must stay unchanged for as long as v is used.
    const char *end = v + len;
    const char *amp = static_cast<const char *>(std::memchr(v, '&', len));
    if (!amp)
        return;
    scratch.clear();
    const char *p = v;
    while (amp) {
        if (end - amp < 5 || std::memcmp(amp, "&#38;", 5) != 0)
            Fail(QStringLiteral("document types and entities are not allowed"));
        scratch.append(p, size_t(amp - p));
        scratch += '&';
        // Scanning resumes after the replaced reference and the '&' just produced is not read
        // again, so "a&#38;lt;" ends as the literal text "a&lt;".
        p = amp + 5;
        amp = static_cast<const char *>(std::memchr(p, '&', size_t(end - p)));
    }
    scratch.append(p, size_t(end - p));
    v = scratch.data();
    len = scratch.size();
}

QByteArray AttrBytes(const Attr &at)
{
    const char *v = at.Value();
    size_t len = at.Length();
    std::string scratch;
    Unescape(v, len, scratch);
    // The copy is needed because v may point into the local scratch.
    return QByteArray(v, qsizetype(len));
}

// A named attribute without a prefix, as a lookup by name in the tree would find it; empty when missing.
QByteArray AttrOf(int count, const xmlChar **attrs, const char *name)
{
    for (int i = 0; i < count; ++i) {
        const Attr at{attrs + 5 * i};
        if (!at.Prefix() && Is(at.Local(), name))
            return AttrBytes(at);
    }
    return QByteArray();
}

// Reads one packet and is used once: construct, then call Run. The stack in kinds says where in
// the document the parser is; Start pushes and End pops, and an element that matters to nobody is
// counted in skip instead.
class PacketParser
{
public:
    explicit PacketParser(const QByteArray &bytes) : data(bytes)
    {
        xmlSAXHandler h;
        // Callbacks left null are simply not called, so text and comments are ignored and no tree
        // is built.
        std::memset(&h, 0, sizeof h);
        // Without this marker libxml2 would use neither the namespace-aware element callbacks nor
        // the structured error callback.
        h.initialized = XML_SAX2_MAGIC;
        h.startElementNs = &PacketParser::OnStart;
        h.endElementNs = &PacketParser::OnEnd;
        h.internalSubset = &PacketParser::OnDocType;
        h.externalSubset = &PacketParser::OnDocType;
        h.reference = &PacketParser::OnReference;
        h.serror = &PacketParser::OnError;
        // The push parser, as a streaming reader drives it: its first bytes tell the encoding.
        const int head = int(std::min<qsizetype>(data.size(), 4));
        // The scan must see the bytes in order and once each, so the head goes through it here and
        // Run continues from fed. A failure at this point or just below leaves no context to free,
        // which matters because the destructor does not run after a throwing constructor.
        Scan(data.constData(), head);
        ctxt = xmlCreatePushParserCtxt(&h, this, data.constData(), head, nullptr);
        if (!ctxt)
            Fail(QStringLiteral("cannot be parsed"));
        fed = head;
        xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_COMPACT);
        // With replacement off, the parser hands '&' on as "&#38;", the form that Unescape looks
        // for.
        ctxt->replaceEntities = 0;
        ctxt->loadsubset = 0;
        ctxt->validate = 0;
        // Attribute names come from the same dictionary, so StartRow can recognize RowState by
        // comparing pointers.
        rowState = xmlDictLookup(ctxt->dict, reinterpret_cast<const xmlChar *>("RowState"), -1);
    }
    ~PacketParser() { xmlFreeParserCtxt(ctxt); }
    PacketParser(const PacketParser &) = delete;
    PacketParser &operator=(const PacketParser &) = delete;

    // Feeds the rest of the data, then decides which failure to report, and finally hands over the
    // finished Store.
    std::shared_ptr<Store> Run()
    {
        constexpr qsizetype Chunk = 64 * 1024;
        int rc = 0;
        for (;;) {
            // For data of four bytes or fewer n is 0, and the loop still makes one call so that
            // libxml2 learns the input has ended.
            const qsizetype n = std::min(Chunk, data.size() - fed);
            const bool last = fed + n == data.size();
            // Thrown outside the parser's frames, so this failure leaves directly, even ahead of a
            // stored exception.
            Scan(data.constData() + fed, n);
            rc = xmlParseChunk(ctxt, data.constData() + fed, int(n), last);
            fed += n;
            // A stored exception does not end the loop by itself; parsing goes on to find out
            // whether the XML is well formed.
            if (last || rc != 0 || halted || !ctxt->wellFormed)
                break;
        }
        // A refusal that halted the parser comes first; otherwise malformed XML wins over what its
        // contents would have failed with.
        if (pending && halted)
            std::rethrow_exception(pending);
        if (rc != 0 || !ctxt->wellFormed)
            Fail(error.isEmpty() ? QStringLiteral("malformed XML") : error);
        if (pending)
            std::rethrow_exception(pending);
        if (!store)
            Fail(QStringLiteral("no fields"));
        // A packet without ROWDATA gets a sink finished with no rows, the same steps as for an
        // empty ROWDATA.
        if (!sawRows) {
            RowSink sink(*store);
            sink.Finish();
        }
        // Moved in last, because PARAMS may come before FIELDS, when there is no Store yet.
        store->params = std::move(params);
        return store;
    }

private:
    // Packet stands for METADATA as well as DATAPACKET, so FIELDS, PARAMS and ROWDATA are accepted
    // at either level.
    enum Kind : uint8_t { Packet, Fields, Field, Rows, RowElem };

    // The rows of one table being read: the packet's own or a nested field's of the row above.
    struct RowsCtx
    {
        // The reference st may refer to the object own points to; moving the pointer into owned
        // does not move the Store, so s, the builder and the sink stay valid.
        RowsCtx(Store &st, std::unique_ptr<Store> own, QByteArray tag, int nest, int col)
            : owned(std::move(own)), s(st), b(st.layout), sink(st), rowTag(std::move(tag)), nesting(nest),
              holderCol(col), seen(st.columns.size(), nullptr)
        {
            for (const ColumnDef &c : s.columns)
                names.push_back(EncodeName(c.name).toUtf8());
        }
        // Declared first and so destroyed last, after the builder and the sink that were made from
        // it. Null for the packet's own rows, whose Store belongs to the parser.
        std::unique_ptr<Store> owned;
        Store &s;
        DataRec::Builder b;
        RowSink sink;
        QByteArray rowTag;
        int nesting;
        int holderCol; // the column of the row above that receives these rows
        uint8_t state = rsUnmodified;
        // Null until the column's name has first been met. The pointers hold for the life of the
        // parser context.
        std::vector<const xmlChar *> seen; // dictionary names by column
        std::vector<QByteArray> names;

        // Attributes mostly come in column order, so the next column is tried first.
        int Column(const xmlChar *name, int &guess)
        {
            const int n = int(s.columns.size());
            if (guess < n && seen[size_t(guess)] == name)
                return guess++;
            for (int i = 0; i < n; ++i)
                if (seen[size_t(i)] == name) {
                    guess = i + 1;
                    return i;
                }
            for (int i = 0; i < n; ++i)
                if (std::strcmp(reinterpret_cast<const char *>(name), names[size_t(i)].constData()) == 0) {
                    seen[size_t(i)] = name;
                    guess = i + 1;
                    return i;
                }
            return -1;
        }
    };

    // Each chunk is scanned before the parser sees it: an element with more attributes than a row can
    // have would keep the parser's duplicate check busy for minutes.
    void Scan(const char *bytes, qsizetype n)
    {
        if (!attributeScan.Feed(bytes, size_t(n)))
            Fail(QStringLiteral("an element has more than %1 attributes").arg(attributeScan.MaxAttributes()));
    }

    // No exception may cross libxml2's frames: the first is kept and Run rethrows it. The parser reads
    // on without callbacks, so that an XML error later in the packet still gets reported as such.
    template <typename F>
    void Guard(F &&f)
    {
        // Once an exception is stored, depth, skip and kinds are no longer kept up to date;
        // nothing reads them after that.
        if (pending)
            return;
        try {
            f();
        } catch (...) {
            pending = std::current_exception();
        }
    }
    // A DTD is never read, not even its internal subset: the parser stops here.
    void Refuse()
    {
        if (halted)
            return;
        // Replaces an exception stored earlier, so the refusal is what Run reports. Stopping the
        // parser also makes it return an error, which is why Run looks at halted before the return
        // code.
        pending = std::make_exception_ptr(PacketError(QStringLiteral("document types and entities are not allowed")));
        halted = true;
        xmlStopParser(ctxt);
    }

    static void OnStart(void *self, const xmlChar *local, const xmlChar *prefix, const xmlChar *uri, int nbNs,
                        const xmlChar **ns, int nbAttrs, int, const xmlChar **attrs)
    {
        auto *me = static_cast<PacketParser *>(self);
        me->Guard([&] { me->Start(local, prefix, uri, nbNs, ns, nbAttrs, attrs); });
    }
    static void OnEnd(void *self, const xmlChar *, const xmlChar *, const xmlChar *)
    {
        auto *me = static_cast<PacketParser *>(self);
        me->Guard([&] { me->End(); });
    }
    static void OnDocType(void *self, const xmlChar *, const xmlChar *, const xmlChar *)
    {
        static_cast<PacketParser *>(self)->Refuse();
    }
    static void OnReference(void *self, const xmlChar *)
    {
        static_cast<PacketParser *>(self)->Refuse();
    }
    // The parser's own message becomes the exception's; nothing is printed.
    static void OnError(void *self, xmlErrorPtr e)
    {
        auto *me = static_cast<PacketParser *>(self);
        // The first error is kept and later ones are ignored, as are warnings.
        if (e && e->level >= XML_ERR_ERROR && me->error.isEmpty() && e->message)
            me->error = QString::fromUtf8(e->message).trimmed();
    }

    // Decides from the innermost open element what a child means. An accepted child pushes its
    // kind; any other sets skip to 1, so that exactly one of the two is undone by End.
    void Start(const xmlChar *local, const xmlChar *prefix, const xmlChar *uri, int nbNs, const xmlChar **ns,
               int nbAttrs, const xmlChar **attrs)
    {
        auto is = [&](const char *lit) { return ElementIs(local, prefix, uri, lit); };
        if (depth > MaxXmlDepth)
            Fail(QStringLiteral("nested too deep"));
        // Counted before the skip test, since End lowers it for skipped elements too.
        ++depth;
        // Counts open elements of the ignored subtree: an unknown element with one child goes 1,
        // 2, 1, 0, and normal handling resumes at 0.
        if (skip) {
            ++skip;
            return;
        }
        if (kinds.empty()) {
            if (!is("DATAPACKET"))
                Fail(QStringLiteral("no DATAPACKET element"));
            kinds.push_back(Packet);
            return;
        }
        switch (kinds.back()) {
        case Packet:
            if (is("METADATA")) {
                kinds.push_back(Packet);
            } else if (is("FIELDS")) {
                // The Store is made when the top FIELDS element closes. Nested FIELDS are handled
                // under Field and do not come through here.
                if (store)
                    Fail(QStringLiteral("a second FIELDS element"));
                OpenFields();
            } else if (is("PARAMS")) {
                // All the content of PARAMS is in its attributes, so they are read at once and
                // child elements are ignored.
                ReadParams(nbNs, ns, nbAttrs, attrs);
                skip = 1;
            } else if (is("ROWDATA")) {
                if (!store)
                    Fail(QStringLiteral("ROWDATA before the fields"));
                rows.push_back(std::make_unique<RowsCtx>(*store, nullptr, QByteArray("ROW"), 0, -1));
                kinds.push_back(Rows);
                sawRows = true;
            } else {
                skip = 1;
            }
            return;
        case Fields:
            if (is("FIELD"))
                OpenField(nbAttrs, attrs);
            else
                skip = 1;
            return;
        case Field:
            // FIELDS inside a field that is not a data set is ignored, not refused.
            if (fieldStack.back().type == ftDataSet && is("FIELDS"))
                OpenFields();
            else
                skip = 1;
            return;
        case Rows: {
            RowsCtx &r = *rows.back();
            if (!is(r.rowTag.constData())) {
                skip = 1;
                return;
            }
            StartRow(r, nbAttrs, attrs);
            kinds.push_back(RowElem);
            return;
        }
        case RowElem: {
            RowsCtx &r = *rows.back();
            int guess = 0;
            // A child element of a row is of interest only when it names a nested data set column;
            // a prefixed name matches no column.
            const int c = prefix ? -1 : r.Column(local, guess);
            if (c < 0 || r.s.columns[size_t(c)].type != ftDataSet) {
                skip = 1;
                return;
            }
            if (r.nesting + 1 > MaxNesting)
                Fail(QStringLiteral("nested data sets nested too deep"));
            auto child = std::make_unique<Store>(r.s.columns[size_t(c)].children);
            // Taken before child is moved into the new context, since the order in which the
            // arguments are evaluated is not fixed.
            Store &cs = *child;
            QByteArray tag = "ROW" + r.names[size_t(c)];
            rows.push_back(std::make_unique<RowsCtx>(cs, std::move(child), std::move(tag), r.nesting + 1, c));
            kinds.push_back(Rows);
            return;
        }
        }
    }

    // Undoes what Start did and finishes what the element collected: columns go to their parent
    // list or make the Store, rows go to the sink.
    void End()
    {
        --depth;
        if (skip) {
            --skip;
            return;
        }
        const Kind k = kinds.back();
        // Popped before the switch, so that kinds.back() below is the parent of the element being
        // closed.
        kinds.pop_back();
        switch (k) {
        case Packet:
            return;
        case Fields: {
            std::vector<ColumnDef> cols = std::move(colsStack.back());
            colsStack.pop_back();
            if (const ColumnDef *dup = DuplicateColumn(cols))
                Fail(QStringLiteral("duplicate field name '%1'").arg(dup->name));
            // Under a Field these are the columns of a nested data set; otherwise they are the
            // packet's own and the Store can be built.
            if (kinds.back() == Field) {
                fieldStack.back().children = std::move(cols);
            } else {
                store = std::make_shared<Store>(std::move(cols));
                if (store->columns.empty())
                    Fail(QStringLiteral("no fields"));
            }
            return;
        }
        // A field joins its list when it closes, because its nested columns arrive between its
        // start and end.
        case Field: {
            ColumnDef c = std::move(fieldStack.back());
            fieldStack.pop_back();
            if (c.type == ftDataSet && c.children.empty())
                Fail(QStringLiteral("nested field '%1' without fields").arg(c.name));
            colsStack.back().push_back(std::move(c));
            return;
        }
        case Rows: {
            RowsCtx &r = *rows.back();
            r.sink.Finish();
            if (!r.owned) {
                rows.pop_back();
                return;
            }
            // Nested rows are packed into a binary packet, the form in which WriteRow later finds
            // them. The bytes and the column are taken before the pop, which destroys r and its
            // Store.
            const QByteArray bytes = WriteBinaryPacket(*r.owned, false);
            const int col = r.holderCol;
            rows.pop_back();
            DataRec::Builder &pb = rows.back()->b;
            // The row above is still open, so its builder can take the value. In a modified row
            // StartRow has marked this column blank, and that mark must go now that there is a
            // value.
            pb.SetBlank(col, false);
            pb.SetVar(col, bytes.constData(), uint32_t(bytes.size()));
            return;
        }
        case RowElem: {
            RowsCtx &r = *rows.back();
            // The record is added at the end of its element and not at the start, because nested
            // data sets are read in between.
            r.sink.Add(r.state, r.b.Finish());
            return;
        }
        }
    }

    void OpenFields()
    {
        // The stack has one list for each open FIELDS element, so its size is the level about to
        // be opened. Rows are held to the same limit.
        if (int(colsStack.size()) > MaxNesting)
            Fail(QStringLiteral("nested data sets nested too deep"));
        colsStack.emplace_back();
        kinds.push_back(Fields);
    }

    void OpenField(int nbAttrs, const xmlChar **attrs)
    {
        if (colsStack.back().size() >= size_t(MaxFields))
            Fail(QStringLiteral("too many fields"));
        auto attr = [&](const char *name) { return AttrOf(nbAttrs, attrs, name); };
        ColumnDef c;
        c.name = QString::fromUtf8(attr("attrname"));
        if (c.name.isEmpty())
            Fail(QStringLiteral("field without attrname"));
        c.type = TypeFromXml(attr("fieldtype"), attr("SUBTYPE"));
        bool ok = true;
        const QByteArray width = attr("WIDTH");
        // A missing WIDTH counts as 0; one that is not a number, is negative or exceeds 32 bits
        // signed is an error.
        const qlonglong w = width.isEmpty() ? 0 : width.toLongLong(&ok);
        if (!ok || w < 0 || w > 0x7FFFFFFF)
            Fail(QStringLiteral("bad WIDTH of field '%1'").arg(c.name));
        // The reverse of what WriteFields does with WIDTH: precision for decimals, bytes for wide
        // strings, where 40 gives size 20. A missing or unreadable DECIMALS gives scale 0.
        if (c.type == ftBCD || c.type == ftFMTBcd) {
            c.precision = int(std::min<qlonglong>(w, 0xFFFF));
            c.size = attr("DECIMALS").toInt();
        } else if (c.type == ftWideString || c.type == ftFixedWideChar) {
            c.size = int(w / 2);
        } else {
            c.size = int(w);
        }
        if (attr("required") == "true")
            c.attrs |= faRequired;
        if (attr("readonly") == "true")
            c.attrs |= faReadonly;
        if (attr("hidden") == "true")
            c.attrs |= faHiddenCol;
        fieldStack.push_back(std::move(c));
        kinds.push_back(Field);
    }

    // Namespace declarations count as attributes here, first, as a walk over a node's attributes has them.
    void ReadParams(int nbNs, const xmlChar **ns, int nbAttrs, const xmlChar **attrs)
    {
        auto text = [](const xmlChar *s) { return QString::fromUtf8(s ? reinterpret_cast<const char *>(s) : ""); };
        // SAX2 passes declarations as pairs of prefix and URI, and the prefix is null for a
        // default namespace.
        for (int i = 0; i < nbNs; ++i) {
            const QString name = ns[2 * i] ? QStringLiteral("xmlns:") + text(ns[2 * i]) : QStringLiteral("xmlns");
            params.push_back({name, Variant(text(ns[2 * i + 1])), false});
        }
        for (int i = 0; i < nbAttrs; ++i) {
            const Attr at{attrs + 5 * i};
            const QString name = at.Prefix() ? text(at.Prefix()) + u':' + text(at.Local()) : text(at.Local());
            params.push_back({name, Variant(QString::fromUtf8(AttrBytes(at))), false});
        }
    }

    void StartRow(RowsCtx &r, int nbAttrs, const xmlChar **attrs)
    {
        // One builder serves all rows of the table, so values of the previous row have to be
        // cleared first.
        r.b.Clear();
        int state = 0, guess = 0;
        for (int i = 0; i < nbAttrs; ++i) {
            const Attr at{attrs + 5 * i};
            if (at.Prefix())
                continue;
            const char *v = at.Value();
            size_t len = at.Length();
            if (at.Local() == rowState) {
                int64_t st;
                if (!ParseInt(v, len, st) || st < 0 || st > 255)
                    Fail(QStringLiteral("bad RowState"));
                state = int(st);
                continue;
            }
            const int c = r.Column(at.Local(), guess);
            // Unknown attributes are ignored, and so is one named after a nested data set, whose
            // value comes as a child element.
            if (c < 0 || r.s.columns[size_t(c)].type == ftDataSet)
                continue;
            Unescape(v, len, scratch);
            Value(r.s, r.b, c, v, len);
        }
        // The value is tested as bits and reduced to one state. Deleted goes before inserted,
        // inserted before modified and modified before original, so a row marked both inserted and
        // modified is an insertion.
        const uint8_t st = (state & rsDeleted) ? rsDeleted
                           : (state & rsInserted) ? rsInserted
                           : (state & rsModified) ? rsModified
                           : (state & rsOriginal) ? rsOriginal
                                                  : rsUnmodified;
        // A modified row lists only its changes, so a field without a value is marked blank,
        // meaning unchanged, instead of staying null.
        if (st == rsModified)
            for (int c = 0; c < int(r.s.columns.size()); ++c)
                if (r.b.IsNull(c))
                    r.b.SetBlank(c);
        r.state = st;
    }

    // Converts one attribute to the column's type and sets it in the builder. A value that does
    // not fit the type ends the whole read, not just the row.
    void Value(const Store &s, DataRec::Builder &b, int c, const char *v, size_t len)
    {
        const ColumnDef &def = s.columns[size_t(c)];
        // This throws, so the code after a call to it is not reached with an unset value. The
        // message shows at most 40 characters of the text.
        auto bad = [&]() {
            const QString shown = QString::fromUtf8(v, qsizetype(len)).left(40);
            Fail(QStringLiteral("bad value '%1' of field '%2'").arg(shown, def.name));
        };
        switch (def.type) {
        case ftBoolean:
            if (Same(v, len, "TRUE") || Same(v, len, "true") || Same(v, len, "1"))
                b.SetInt(c, 1);
            else if (Same(v, len, "FALSE") || Same(v, len, "false") || Same(v, len, "0"))
                b.SetInt(c, 0);
            else
                bad();
            return;
        case ftSmallint: case ftWord: case ftInteger: case ftAutoInc: case ftLargeint: {
            int64_t x;
            if (!ParseInt(v, len, x))
                bad();
            // ParseInt has only ensured 64 bits; the narrower types are checked here. ftInteger
            // and ftAutoInc share the 32-bit range.
            const bool ok = def.type == ftSmallint ? (x >= -32768 && x <= 32767)
                            : def.type == ftWord   ? (x >= 0 && x <= 65535)
                            : def.type == ftLargeint ? true
                                                     : (x >= INT32_MIN && x <= INT32_MAX);
            if (!ok)
                bad();
            b.SetInt(c, x);
            return;
        }
        case ftCurrency: case ftBCD: {
            int64_t x;
            if (!ParseCurrency(v, len, x)) {
                bool ok;
                const double d = StrToD(v, len, numScratch, ok);
                // Handles forms such as "1e3", which becomes 10000000. The bound keeps the scaled
                // value at or below 9.2e18, which still fits in int64_t when it is rounded.
                if (!ok || !std::isfinite(d) || std::fabs(d) > 9.2e14)
                    bad();
                x = std::llround(d * 10000);
            }
            b.SetInt(c, x);
            return;
        }
        case ftFloat: {
            double d;
            if (!ParseFloat(v, len, numScratch, d))
                bad();
            b.SetFloat(c, d);
            return;
        }
        case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: {
            double d;
            if (!ParseDate(v, len, def.type, d))
                bad();
            b.SetFloat(c, d);
            return;
        }
        case ftFMTBcd: {
            if (!IsPlainDecimal(v, len))
                bad();
            text.resize(len);
            // Widened byte by byte without UTF-8 decoding. SetVar takes its length in bytes, so
            // "12.50" is five units and ten bytes.
            for (size_t i = 0; i < len; ++i)
                text[i] = char16_t(uchar(v[i]));
            b.SetVar(c, text.data(), uint32_t(len * 2));
            return;
        }
        case ftMemo: case ftFmtMemo: {
            QByteArray raw;
            // fromRawData borrows the bytes without copying them, which is enough because they
            // outlive the call.
            if (!TryBase64Decode(QByteArray::fromRawData(v, qsizetype(len)), raw))
                bad();
            DecodeText(raw.constData(), size_t(raw.size()), text);
            b.SetVar(c, text.data(), uint32_t(text.size() * 2));
            return;
        }
        case ftWideMemo: {
            QByteArray raw;
            // The decoded bytes are already two-byte units, so an odd count cannot be right.
            if (!TryBase64Decode(QByteArray::fromRawData(v, qsizetype(len)), raw) || (raw.size() & 1))
                bad();
            b.SetVar(c, raw.constData(), uint32_t(raw.size()));
            return;
        }
        default:
            if (IsStringType(def.type)) {
                DecodeText(v, len, text);
                b.SetVar(c, text.data(), uint32_t(text.size() * 2));
            } else {
                QByteArray raw;
                if (!TryBase64Decode(QByteArray::fromRawData(v, qsizetype(len)), raw))
                    bad();
                b.SetVar(c, raw.constData(), uint32_t(raw.size()));
            }
            return;
        }
    }

    // A reference, so the caller's array has to outlive the parser.
    const QByteArray &data;
    TXMLAttributeScan attributeScan{MaxXmlPacketAttributes};
    qsizetype fed = 0;
    xmlParserCtxtPtr ctxt = nullptr;
    // The exception caught by Guard or made by Refuse, until Run throws it.
    std::exception_ptr pending;
    bool halted = false;
    QString error;
    const xmlChar *rowState = nullptr;
    int depth = 0; // open elements
    int skip = 0;  // open elements of a subtree being skipped
    std::vector<Kind> kinds; // what each open element that is not skipped is
    // One list of finished columns for each open FIELDS element, while fieldStack has the fields
    // that are still open.
    std::vector<std::vector<ColumnDef>> colsStack;
    std::vector<ColumnDef> fieldStack;
    // Held by pointer so that a RowsCtx stays in place when a nested table makes the vector grow.
    std::vector<std::unique_ptr<RowsCtx>> rows;
    std::shared_ptr<Store> store;
    std::vector<Param> params;
    bool sawRows = false;
    // Reused from value to value to save allocations; its content lasts until the next text is
    // decoded.
    std::vector<char16_t> text;
    // Two buffers are needed: an unescaped value may still lie in scratch when StrToD copies it to
    // numScratch, and the error message reads it after that.
    std::string scratch, numScratch;
};

} // namespace

// FIELDS go out before ROWDATA, as the reader demands. Column types are looked up first, so an
// unsupported one throws before rows are produced.
QByteArray WriteXmlPacket(const Store &s)
{
    QByteArray o;
    o.reserve(1 << 16);
    o += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<DATAPACKET Version=\"2.0\"><METADATA>";
    WriteFields(o, s.columns);
    o += "<PARAMS";
    // Parameters without a value are left out, while a null one is written as an empty string and
    // so reads back as a string.
    for (const Param &p : s.params)
        if (!VarIsEmpty(p.value))
            o += ' ' + EncodeName(p.name).toUtf8() + "=\"" + Esc(VarIsNull(p.value) ? QString() : VarToStr(p.value)) + '"';
    o += "/></METADATA><ROWDATA>";
    WriteRows(o, s, "ROW");
    o += "</ROWDATA></DATAPACKET>\n";
    return o;
}


// Throws EDataPacketError for text that is empty, larger than 1 GiB, malformed or not a packet.
// The size is checked before the parser is created.
std::shared_ptr<Store> ReadXmlPacket(const QByteArray &data)
{
    if (data.isEmpty())
        throw EDataPacketError(QStringLiteral("Invalid XML data packet: empty"));
    if (data.size() > (qsizetype(1) << 30))
        throw EDataPacketError(QStringLiteral("Invalid XML data packet: too large"));
    PacketParser parser(data);
    return parser.Run();
}

} // namespace Cds
