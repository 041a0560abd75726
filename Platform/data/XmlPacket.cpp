#include "Platform/data/CdsPrivate.h"

#include "Platform/rtl/Base64.h"


#include <libxml/xmlreader.h>

#include <cmath>
#include <cstring>

// The XML form of a packet: DATAPACKET 2.0 with METADATA/FIELDS/FIELD, PARAMS and ROWDATA/ROW.
// Read with libxml2's streaming reader (no DTD, no entities, no network).

namespace Cds {

namespace {

constexpr int MaxXmlDepth = 64;

struct XmlType
{
    TFieldType type;
    const char *fieldtype;
    const char *subtype;
};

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
    if (first)
        return false;
    return c.isDigit() || c == u'-' || c == u'.';
}

QString EncodeName(const QString &name)
{
    QString out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool escapeX = c == u'_' && i + 1 < name.size() && name[i + 1] == u'x';
        if (NameChar(c, i == 0) && !escapeX && c != u':')
            out += c;
        else
            out += QStringLiteral("_x%1_").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("_X"), QLatin1String("_x"));
    }
    return out;
}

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
            if (uchar(ch) < 0x20)
                out += "&#" + QByteArray::number(uchar(ch)) + ';';
            else
                out += ch;
        }
    }
    return out;
}

QByteArray CurrencyText(int64_t raw)
{
    const bool neg = raw < 0;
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

void WriteFields(QByteArray &o, const std::vector<ColumnDef> &cols)
{
    o += "<FIELDS>";
    for (const ColumnDef &c : cols) {
        const XmlType &x = TypeOf(c.type);
        o += "<FIELD attrname=\"" + Esc(c.name) + "\" fieldtype=\"" + x.fieldtype + '"';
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
    if (std::isnan(v) || std::isinf(v))
        return QByteArray("0");
    return QByteArray::number(v, 'g', 17);
}

void WriteRows(QByteArray &o, const Store &s, const QByteArray &rowTag);

void WriteRowValues(QByteArray &o, const Store &s, const DataRec::Rec &rec, bool changedOnly,
                    std::vector<std::pair<int, QByteArray>> &nested)
{
    const DataRec::View v(s.layout, rec);
    for (int c = 0; c < s.layout.Count(); ++c) {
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
        case ftCurrency: case ftBCD: text = CurrencyText(v.Int(c)); break;
        case ftFloat: text = NumberText(v.Float(c)); break;
        case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: text = DateText(v.Float(c), def.type); break;
        case ftFMTBcd: text = v.String(c).toLatin1(); break;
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
        if (bytes.isEmpty())
            continue;
        const QByteArray name = EncodeName(s.columns[size_t(col)].name).toUtf8();
        o += '<' + name + '>';
        const std::shared_ptr<Store> child = ReadBinaryPacket(bytes, 1);
        WriteRows(o, *child, "ROW" + name);
        o += "</" + name + '>';
    }
    o += "</" + rowTag + '>';
}

void WriteRows(QByteArray &o, const Store &s, const QByteArray &rowTag)
{
    std::vector<uint32_t> ids;
    for (uint32_t id = 0; id < s.rows.size(); ++id)
        if (s.rows[id].live || s.rows[id].status == usDeleted)
            ids.push_back(id);
    std::stable_sort(ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) { return s.rows[a].ord < s.rows[b].ord; });
    for (uint32_t id : ids) {
        const Row &r = s.rows[id];
        if (s.isDelta) {
            const int st = r.status == usUnmodified ? rsOriginal : r.status == usModified ? rsModified
                         : r.status == usInserted ? rsInserted : rsDeleted;
            WriteRow(o, s, rowTag, st, r.cur, st == rsModified);
        } else if (!r.live) {
            WriteRow(o, s, rowTag, rsDeleted, r.orig ? r.orig : r.cur, false);
        } else if (r.status == usModified && r.orig) {
            WriteRow(o, s, rowTag, rsOriginal, r.orig, false);
            // The changed form: only the fields that differ.
            DataRec::Builder b(s.layout);
            b.From(r.cur);
            const DataRec::View ov(s.layout, r.orig), cv(s.layout, r.cur);
            for (int c = 0; c < s.layout.Count(); ++c) {
                bool same;
                if (ov.IsNull(c) || cv.IsNull(c))
                    same = ov.IsNull(c) == cv.IsNull(c);
                else if (s.layout.Col(c).slot == DataRec::Slot::Var)
                    same = ov.VarLen(c) == cv.VarLen(c) && std::memcmp(ov.VarPtr(c), cv.VarPtr(c), ov.VarLen(c)) == 0;
                else
                    same = ov.Int(c) == cv.Int(c);
                b.SetBlank(c, same);
            }
            WriteRow(o, s, rowTag, rsModified, b.Finish(), true);
        } else {
            WriteRow(o, s, rowTag, r.status == usInserted ? rsInserted : 0, r.cur, false);
        }
    }
}

// ---- reading ----

class Reader
{
public:
    explicit Reader(const QByteArray &data)
    {
        r = xmlReaderForMemory(data.constData(), int(data.size()), nullptr, nullptr,
                               XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_COMPACT);
        if (!r)
            Fail(QStringLiteral("cannot be parsed"));
        xmlTextReaderSetErrorHandler(r, &Reader::OnError, this);
        xmlTextReaderSetParserProp(r, XML_PARSER_SUBST_ENTITIES, 0);
        xmlTextReaderSetParserProp(r, XML_PARSER_LOADDTD, 0);
        xmlTextReaderSetParserProp(r, XML_PARSER_DEFAULTATTRS, 0);
        xmlTextReaderSetParserProp(r, XML_PARSER_VALIDATE, 0);
    }
    ~Reader() { xmlFreeTextReader(r); }
    // The parser's own message becomes the exception's; nothing is printed.
    static void OnError(void *self, const char *msg, xmlParserSeverities severity, xmlTextReaderLocatorPtr)
    {
        auto *me = static_cast<Reader *>(self);
        if ((severity == XML_PARSER_SEVERITY_ERROR || severity == XML_PARSER_SEVERITY_VALIDITY_ERROR)
            && me->error.isEmpty() && msg)
            me->error = QString::fromUtf8(msg).trimmed();
    }
    QString error;
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    [[noreturn]] void Fail(const QString &what) const
    {
        throw EDataPacketError(QStringLiteral("Invalid XML data packet: %1").arg(what));
    }

    // Next node that matters: elements and end elements. Text is ignored; a DTD or an entity fails.
    bool Next()
    {
        for (;;) {
            const int rc = xmlTextReaderRead(r);
            if (rc < 0)
                Fail(error.isEmpty() ? QStringLiteral("malformed XML") : error);
            if (rc == 0)
                return false;
            const int t = xmlTextReaderNodeType(r);
            if (t == XML_READER_TYPE_DOCUMENT_TYPE || t == XML_READER_TYPE_ENTITY_REFERENCE || t == XML_READER_TYPE_ENTITY)
                Fail(QStringLiteral("document types and entities are not allowed"));
            if (t == XML_READER_TYPE_ELEMENT || t == XML_READER_TYPE_END_ELEMENT) {
                if (xmlTextReaderDepth(r) > MaxXmlDepth)
                    Fail(QStringLiteral("nested too deep"));
                return true;
            }
        }
    }
    bool IsStart() const { return xmlTextReaderNodeType(r) == XML_READER_TYPE_ELEMENT; }
    bool IsEmpty() const { return xmlTextReaderIsEmptyElement(r) == 1; }
    const char *Name() const { return reinterpret_cast<const char *>(xmlTextReaderConstLocalName(r)); }
    bool NameIs(const char *n) const { const char *x = Name(); return x && std::strcmp(x, n) == 0; }
    int Depth() const { return xmlTextReaderDepth(r); }
    QByteArray Attr(const char *name) const
    {
        xmlChar *v = xmlTextReaderGetAttribute(r, reinterpret_cast<const xmlChar *>(name));
        if (!v)
            return QByteArray();
        QByteArray out(reinterpret_cast<const char *>(v));
        xmlFree(v);
        return out;
    }
    bool HasAttr(const char *name) const
    {
        xmlChar *v = xmlTextReaderGetAttribute(r, reinterpret_cast<const xmlChar *>(name));
        if (!v)
            return false;
        xmlFree(v);
        return true;
    }
    // Skips the content of the current element.
    void SkipElement()
    {
        if (IsEmpty())
            return;
        const int d = Depth();
        while (Next())
            if (!IsStart() && Depth() == d)
                return;
        Fail(QStringLiteral("truncated"));
    }
    xmlTextReaderPtr r;
};

TFieldType TypeFromXml(const Reader &rd, const QByteArray &ft, const QByteArray &sub)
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
    if (ft == "bin.hex")
        return sub.isEmpty() ? ftBytes : ftBlob;
    if (ft == "i1" || ft == "ui1")
        return ftSmallint;
    if (ft == "ui4")
        return ftLargeint;
    if (ft == "r4")
        return ftFloat;
    if (plain)
        return plain->type;
    rd.Fail(QStringLiteral("unknown field type '%1'").arg(QString::fromUtf8(ft)));
}

std::vector<ColumnDef> ReadFields(Reader &rd, int depth)
{
    // At <FIELDS>.
    std::vector<ColumnDef> cols;
    if (depth > MaxNesting)
        rd.Fail(QStringLiteral("nested data sets nested too deep"));
    if (rd.IsEmpty())
        return cols;
    const int d = rd.Depth();
    while (rd.Next()) {
        if (!rd.IsStart()) {
            if (rd.Depth() == d)
                return cols;
            continue;
        }
        if (!rd.NameIs("FIELD")) {
            rd.SkipElement();
            continue;
        }
        if (cols.size() >= 4096)
            rd.Fail(QStringLiteral("too many fields"));
        ColumnDef c;
        c.name = QString::fromUtf8(rd.Attr("attrname"));
        if (c.name.isEmpty())
            rd.Fail(QStringLiteral("field without attrname"));
        const QByteArray ft = rd.Attr("fieldtype"), sub = rd.Attr("SUBTYPE");
        c.type = TypeFromXml(rd, ft, sub);
        bool ok = true;
        const QByteArray width = rd.Attr("WIDTH");
        const qlonglong w = width.isEmpty() ? 0 : width.toLongLong(&ok);
        if (!ok || w < 0 || w > 0x7FFFFFFF)
            rd.Fail(QStringLiteral("bad WIDTH of field '%1'").arg(c.name));
        if (c.type == ftBCD || c.type == ftFMTBcd) {
            c.precision = int(std::min<qlonglong>(w, 0xFFFF));
            c.size = rd.Attr("DECIMALS").toInt();
        } else if (c.type == ftWideString || c.type == ftFixedWideChar) {
            c.size = int(w / 2);
        } else {
            c.size = int(w);
        }
        if (rd.Attr("required") == "true")
            c.attrs |= faRequired;
        if (rd.Attr("readonly") == "true")
            c.attrs |= faReadonly;
        if (rd.Attr("hidden") == "true")
            c.attrs |= faHiddenCol;
        if (c.type == ftDataSet && !rd.IsEmpty()) {
            const int fd = rd.Depth();
            while (rd.Next()) {
                if (!rd.IsStart()) {
                    if (rd.Depth() == fd)
                        break;
                    continue;
                }
                if (rd.NameIs("FIELDS"))
                    c.children = ReadFields(rd, depth + 1);
                else
                    rd.SkipElement();
            }
        } else if (!rd.IsEmpty()) {
            rd.SkipElement();
        }
        if (c.type == ftDataSet && c.children.empty())
            rd.Fail(QStringLiteral("nested field '%1' without fields").arg(c.name));
        cols.push_back(std::move(c));
    }
    rd.Fail(QStringLiteral("truncated in FIELDS"));
}

bool ParseInt(const char *s, int64_t &out)
{
    const char *p = s;
    bool neg = false;
    if (*p == '-' || *p == '+')
        neg = *p++ == '-';
    if (!*p)
        return false;
    uint64_t v = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        if (v > (uint64_t(1) << 63) / 10)
            return false;
        v = v * 10 + uint64_t(*p - '0');
    }
    if (v > (uint64_t(1) << 63) || (!neg && v == (uint64_t(1) << 63)))
        return false;
    out = neg ? int64_t(0 - v) : int64_t(v);
    return true;
}

bool ParseCurrency(const char *s, int64_t &out)
{
    const char *p = s;
    bool neg = false;
    if (*p == '-' || *p == '+')
        neg = *p++ == '-';
    uint64_t whole = 0, frac = 0;
    int digits = 0, fd = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
        whole = whole * 10 + uint64_t(*p - '0');
        if (whole > 922337203685477ull)
            return false;
    }
    if (*p == '.') {
        ++p;
        for (; *p >= '0' && *p <= '9'; ++p) {
            if (fd < 4) {
                frac = frac * 10 + uint64_t(*p - '0');
                ++fd;
            }
            ++digits;
        }
    }
    if (*p || digits == 0)
        return false;
    for (; fd < 4; ++fd)
        frac *= 10;
    const uint64_t raw = whole * 10000 + frac;
    out = neg ? -int64_t(raw) : int64_t(raw);
    return true;
}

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
    if (len < 8 || p[2] != ':' || p[5] != ':' || !Digits(p, 2, h) || !Digits(p + 3, 2, n) || !Digits(p + 6, 2, s))
        return false;
    if (len > 8 && (len != 11 || !Digits(p + 8, 3, ms)))
        return false;
    TDateTime t;
    if (!TryEncodeTime(h, n, s, ms, t))
        return false;
    out = t;
    return true;
}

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
    out = date < 0 ? double(date) - time : double(date) + time;
    return true;
}

struct RowReader
{
    Reader &rd;
    int depth;

    // UTF-8 to UTF-16; the reader has already checked the encoding, so a malformed sequence can only
    // be a stray byte, which becomes U+FFFD.
    static void DecodeText(const char *v, size_t len, std::vector<char16_t> &buf)
    {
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
                const unsigned u = ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
                *o++ = u >= 0x800 && (u < 0xD800 || u > 0xDFFF) ? char16_t(u) : char16_t(0xFFFD);
                p += 3;
            } else if ((c & 0xF8) == 0xF0 && end - p >= 4 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80
                       && (p[3] & 0xC0) == 0x80) {
                const unsigned u = ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
                if (u >= 0x10000 && u <= 0x10FFFF) {
                    *o++ = char16_t(0xD800 + ((u - 0x10000) >> 10));
                    *o++ = char16_t(0xDC00 + ((u - 0x10000) & 0x3FF));
                } else {
                    *o++ = char16_t(0xFFFD);
                }
                p += 4;
            } else {
                *o++ = char16_t(0xFFFD);
                ++p;
            }
        }
        buf.resize(size_t(o - buf.data()));
    }

    void Value(const Store &s, DataRec::Builder &b, int c, const char *v)
    {
        const ColumnDef &def = s.columns[size_t(c)];
        const size_t len = std::strlen(v);
        auto bad = [&]() { rd.Fail(QStringLiteral("bad value '%1' of field '%2'").arg(QString::fromUtf8(v).left(40), def.name)); };
        switch (def.type) {
        case ftBoolean:
            if (!std::strcmp(v, "TRUE") || !std::strcmp(v, "true") || !std::strcmp(v, "1"))
                b.SetInt(c, 1);
            else if (!std::strcmp(v, "FALSE") || !std::strcmp(v, "false") || !std::strcmp(v, "0"))
                b.SetInt(c, 0);
            else
                bad();
            return;
        case ftSmallint: case ftWord: case ftInteger: case ftAutoInc: case ftLargeint: {
            int64_t x;
            if (!ParseInt(v, x))
                bad();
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
            if (!ParseCurrency(v, x)) {
                char *end = nullptr;
                const double d = std::strtod(v, &end);
                if (!end || *end || !std::isfinite(d) || std::fabs(d) > 9.2e14)
                    bad();
                x = std::llround(d * 10000);
            }
            b.SetInt(c, x);
            return;
        }
        case ftFloat: {
            char *end = nullptr;
            const double d = std::strtod(v, &end);
            if (!len || !end || *end || !std::isfinite(d))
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
            char *end = nullptr;
            (void)std::strtod(v, &end);
            if (!len || !end || *end)
                bad();
            text.resize(len);
            for (size_t i = 0; i < len; ++i)
                text[i] = char16_t(uchar(v[i]));
            b.SetVar(c, text.data(), uint32_t(len * 2));
            return;
        }
        case ftMemo: case ftFmtMemo: {
            QByteArray raw;
            if (!TryBase64Decode(QByteArray::fromRawData(v, qsizetype(len)), raw))
                bad();
            DecodeText(raw.constData(), size_t(raw.size()), text);
            b.SetVar(c, text.data(), uint32_t(text.size() * 2));
            return;
        }
        case ftWideMemo: {
            QByteArray raw;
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

    // Reads the ROW elements inside the current element (ROWDATA or a nested field's element).
    void Rows(Store &s, const QByteArray &rowTag)
    {
        DataRec::Builder b(s.layout);
        RowSink sink(s);
        std::vector<const xmlChar *> seen(s.columns.size(), nullptr);
        std::vector<QByteArray> names;
        for (const ColumnDef &c : s.columns)
            names.push_back(EncodeName(c.name).toUtf8());
        auto column = [&](const xmlChar *name, int &guess) -> int {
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
                    seen[size_t(i)] = name; // names come from the reader's dictionary
                    guess = i + 1;
                    return i;
                }
            return -1;
        };
        const int d = rd.Depth();
        if (rd.IsEmpty()) {
            sink.Finish();
            return;
        }
        while (rd.Next()) {
            if (!rd.IsStart()) {
                if (rd.Depth() == d) {
                    sink.Finish();
                    return;
                }
                continue;
            }
            if (!rd.NameIs(rowTag.constData())) {
                rd.SkipElement();
                continue;
            }
            b.Clear();
            int state = 0, guess = 0;
            while (xmlTextReaderMoveToNextAttribute(rd.r) == 1) {
                const xmlChar *name = xmlTextReaderConstName(rd.r);
                const char *value = reinterpret_cast<const char *>(xmlTextReaderConstValue(rd.r));
                if (!value)
                    value = "";
                if (std::strcmp(reinterpret_cast<const char *>(name), "RowState") == 0) {
                    int64_t st;
                    if (!ParseInt(value, st) || st < 0 || st > 255)
                        rd.Fail(QStringLiteral("bad RowState"));
                    state = int(st);
                    continue;
                }
                const int c = column(name, guess);
                if (c < 0 || s.columns[size_t(c)].type == ftDataSet)
                    continue;
                Value(s, b, c, value);
            }
            xmlTextReaderMoveToElement(rd.r);
            const uint8_t st = (state & rsDeleted) ? rsDeleted
                               : (state & rsInserted) ? rsInserted
                               : (state & rsModified) ? rsModified
                               : (state & rsOriginal) ? rsOriginal
                                                      : rsUnmodified;
            if (st == rsModified)
                for (int c = 0; c < int(s.columns.size()); ++c)
                    if (b.IsNull(c))
                        b.SetBlank(c);
            if (!rd.IsEmpty()) {
                const int rowDepth = rd.Depth();
                while (rd.Next()) {
                    if (!rd.IsStart()) {
                        if (rd.Depth() == rowDepth)
                            break;
                        continue;
                    }
                    int g = 0;
                    const int c = column(xmlTextReaderConstName(rd.r), g);
                    if (c < 0 || s.columns[size_t(c)].type != ftDataSet) {
                        rd.SkipElement();
                        continue;
                    }
                    if (depth + 1 > MaxNesting)
                        rd.Fail(QStringLiteral("nested data sets nested too deep"));
                    Store child(s.columns[size_t(c)].children);
                    RowReader inner{rd, depth + 1, {}};
                    inner.Rows(child, "ROW" + names[size_t(c)]);
                    const QByteArray bytes = WriteBinaryPacket(child, false);
                    b.SetBlank(c, false);
                    b.SetVar(c, bytes.constData(), uint32_t(bytes.size()));
                }
            }
            sink.Add(st, b.Finish());
        }
        rd.Fail(QStringLiteral("truncated in rows"));
    }

    std::vector<char16_t> text;
};

} // namespace

QByteArray WriteXmlPacket(const Store &s)
{
    QByteArray o;
    o.reserve(1 << 16);
    o += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<DATAPACKET Version=\"2.0\"><METADATA>";
    WriteFields(o, s.columns);
    o += "<PARAMS";
    for (const Param &p : s.params)
        if (!VarIsEmpty(p.value))
            o += ' ' + EncodeName(p.name).toUtf8() + "=\"" + Esc(VarIsNull(p.value) ? QString() : VarToStr(p.value)) + '"';
    o += "/></METADATA><ROWDATA>";
    WriteRows(o, s, "ROW");
    o += "</ROWDATA></DATAPACKET>\n";
    return o;
}

std::shared_ptr<Store> ReadXmlPacket(const QByteArray &data)
{
    if (data.isEmpty())
        throw EDataPacketError(QStringLiteral("Invalid XML data packet: empty"));
    if (data.size() > (qsizetype(1) << 30))
        throw EDataPacketError(QStringLiteral("Invalid XML data packet: too large"));
    Reader rd(data);
    if (!rd.Next() || !rd.IsStart() || !rd.NameIs("DATAPACKET"))
        rd.Fail(QStringLiteral("no DATAPACKET element"));
    std::shared_ptr<Store> store;
    std::vector<Param> params;
    bool sawRows = false;
    const int top = rd.Depth();
    while (rd.Next()) {
        if (!rd.IsStart()) {
            if (rd.Depth() == top)
                break;
            continue;
        }
        if (rd.NameIs("METADATA"))
            continue;
        if (rd.NameIs("FIELDS")) {
            if (store)
                rd.Fail(QStringLiteral("a second FIELDS element"));
            store = std::make_shared<Store>(ReadFields(rd, 0));
            if (store->columns.empty())
                rd.Fail(QStringLiteral("no fields"));
        } else if (rd.NameIs("PARAMS")) {
            while (xmlTextReaderMoveToNextAttribute(rd.r) == 1) {
                const char *name = reinterpret_cast<const char *>(xmlTextReaderConstName(rd.r));
                const char *value = reinterpret_cast<const char *>(xmlTextReaderConstValue(rd.r));
                params.push_back({QString::fromUtf8(name), Variant(QString::fromUtf8(value ? value : "")), false});
            }
            xmlTextReaderMoveToElement(rd.r);
            rd.SkipElement();
        } else if (rd.NameIs("ROWDATA")) {
            if (!store)
                rd.Fail(QStringLiteral("ROWDATA before the fields"));
            RowReader rr{rd, 0, {}};
            rr.Rows(*store, "ROW");
            sawRows = true;
        } else {
            rd.SkipElement();
        }
    }
    if (!store)
        rd.Fail(QStringLiteral("no fields"));
    if (!sawRows) {
        RowSink sink(*store);
        sink.Finish();
    }
    store->params = std::move(params);
    return store;
}

} // namespace Cds
