// The table files of the library's data set: the table XML with its inline schema (docs/table-xml.md), its
// gzip form (".dt", as the program writes its metadata tables) and the sorted views of the locate.

#include "Quellith/QlNetDataSet.h"

#include "Platform/rtl/CompressionGzip.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/xml/XMLParser.h"

#include <QDateTime>
#include <QFile>
#include <QHash>

#include <libxml/tree.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// Schema elements are matched by this address, so the prefix a file binds to it (xs:, xsd:) makes
// no difference.
constexpr const char *kSchemaNs = "http://www.w3.org/2001/XMLSchema";
// Carries the DataType attribute with which ColumnTypeOf overrides the plain schema type.
constexpr const char *kMsDataNs = "urn:schemas-microsoft-com:xml-msdata";

// A null node or one without a namespace gives false, so callers can pass any sibling of a child
// list without testing it first.
bool IsSchemaElement(xmlNode *n, const char *name)
{
    return n && n->type == XML_ELEMENT_NODE && n->ns &&
           xmlStrcmp(n->ns->href, reinterpret_cast<const xmlChar *>(kSchemaNs)) == 0 &&
           xmlStrcmp(n->name, reinterpret_cast<const xmlChar *>(name)) == 0;
}

// A missing attribute gives a null string and an empty one an empty string. With no ns given, just
// an attribute outside any namespace is found.
QString Attribute(xmlNode *n, const char *name, const char *ns = nullptr)
{
    xmlChar *v = ns ? xmlGetNsProp(n, reinterpret_cast<const xmlChar *>(name), reinterpret_cast<const xmlChar *>(ns))
                    : xmlGetNoNsProp(n, reinterpret_cast<const xmlChar *>(name));
    const QString text = v ? QString::fromUtf8(reinterpret_cast<const char *>(v)) : QString();
    // libxml2 hands out a copy of the value, which has to be released here; a null value is
    // accepted.
    xmlFree(v);
    return text;
}

// "xs:int" becomes "int"; a name without a colon comes back unchanged.
QString LocalName(const QString &qualified) { return qualified.section(QLatin1Char(':'), -1); }

// The value type of a schema column: msdata:DataType when given, else by its schema type.
QString ColumnTypeOf(xmlNode *element)
{
    // An assembly part after the type is cut off: "System.Guid, mscorlib" is looked up as
    // "System.Guid". A type that QlKnownColumnType does not know falls through to the schema type
    // below.
    const QString dataType = Attribute(element, "DataType", kMsDataNs).section(QLatin1Char(','), 0, 0).trimmed();
    if (!dataType.isEmpty() && QlKnownColumnType(dataType))
        return dataType;
    QString type = LocalName(Attribute(element, "type"));
    // A column with an inline simpleType, such as a string with a length limit, has no type
    // attribute; its type is then the base of the restriction.
    if (type.isEmpty())
        for (xmlNode *c = element->children; c; c = c->next)
            if (IsSchemaElement(c, "simpleType"))
                for (xmlNode *r = c->children; r; r = r->next)
                    if (IsSchemaElement(r, "restriction"))
                        type = LocalName(Attribute(r, "base"));
    static const QHash<QString, QString> types{
            {QStringLiteral("string"), QStringLiteral("System.String")},
            {QStringLiteral("int"), QStringLiteral("System.Int32")},
            {QStringLiteral("short"), QStringLiteral("System.Int16")},
            {QStringLiteral("long"), QStringLiteral("System.Int64")},
            {QStringLiteral("unsignedByte"), QStringLiteral("System.Byte")},
            {QStringLiteral("byte"), QStringLiteral("System.SByte")},
            {QStringLiteral("boolean"), QStringLiteral("System.Boolean")},
            {QStringLiteral("decimal"), QStringLiteral("System.Decimal")},
            {QStringLiteral("double"), QStringLiteral("System.Double")},
            {QStringLiteral("float"), QStringLiteral("System.Single")},
            {QStringLiteral("dateTime"), QStringLiteral("System.DateTime")},
            {QStringLiteral("duration"), QStringLiteral("System.TimeSpan")},
            {QStringLiteral("base64Binary"), QStringLiteral("System.Byte[]")},
    };
    // A schema type outside the table is read as text, so its cells load without conversion.
    return types.value(type, QStringLiteral("System.String"));
}

// The text of a row's column element as a value of the column's type, read in the XML's own forms.
Variant ValueOf(const QString &text, const QString &type, const QString &column)
{
    // Throws, and has a Variant result just so that the branches can write "return bad()". The
    // three texts go into one arg call, so a "%2" inside the cell's own text is not taken for a
    // placeholder.
    auto bad = [&]() -> Variant {
        throw EQlFailure(QStringLiteral("The value \"%1\" of column %2 is no %3.").arg(text.left(64), column, type));
    };
    bool ok = true;
    // Returned untrimmed, since white space belongs to a text. A duration keeps its XML form, such
    // as "PT1H30M", until AppendLoadedRow converts it.
    if (type == QLatin1String("System.String") || type == QLatin1String("System.TimeSpan"))
        return Variant(text);
    if (type == QLatin1String("System.Byte[]"))
        return Variant(QByteArray::fromBase64(text.toLatin1()));
    // The two spellings XML Schema has for each value, compared by case: "1" and "true" pass,
    // "True" is a failure.
    if (type == QLatin1String("System.Boolean")) {
        const QString t = text.trimmed();
        if (t == QLatin1String("true") || t == QLatin1String("1"))
            return Variant(true);
        if (t == QLatin1String("false") || t == QLatin1String("0"))
            return Variant(false);
        return bad();
    }
    if (type == QLatin1String("System.DateTime")) {
        // A text with "Z" or an offset is moved to local time below: 10:00Z becomes 12:00 on a
        // machine two hours ahead of UTC. A text without one counts as local already. Empty text
        // is invalid and throws.
        QDateTime dt = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
        if (!dt.isValid())
            return bad();
        // Dates as local time.
        if (dt.timeSpec() != Qt::LocalTime)
            dt = dt.toLocalTime();
        return Variant(QDateTimeToDateTime(dt));
    }
    // The width of the type is not looked at here: 300 in a System.Byte column passes as a 64-bit
    // number and goes on to QlToColumnType in AppendLoadedRow.
    if (type == QLatin1String("System.Int32") || type == QLatin1String("System.Int16") ||
        type == QLatin1String("System.Int64") || type == QLatin1String("System.Byte") || type == QLatin1String("System.SByte")) {
        const qint64 v = text.trimmed().toLongLong(&ok);
        if (!ok)
            return bad();
        return Variant(v);
    }
    if (type == QLatin1String("System.Decimal") || type == QLatin1String("System.Double") ||
        type == QLatin1String("System.Single")) {
        const double v = text.trimmed().toDouble(&ok);
        if (!ok)
            return bad();
        return Variant(v);
    }
    // Reached by a DataType that has no branch above; the text is kept and left to QlToColumnType.
    return Variant(text);
}

// A number cell read straight from its bytes (no text made of it); false when it is not one.
bool NumberOf(const char *text, const QString &type, Variant &value)
{
    const char *begin = text;
    const char *end = text + std::strlen(text);
    // std::from_chars skips no white space, so the cell is narrowed to its digits from both ends
    // first.
    while (begin < end && (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n' || end[-1] == '\r'))
        --end;
    // std::from_chars refuses a leading plus sign, which XML numbers may carry.
    if (begin < end && *begin == '+')
        ++begin;
    if (type == QLatin1String("System.Int32") || type == QLatin1String("System.Int64") ||
        type == QLatin1String("System.Int16")) {
        qint64 v = 0;
        const auto r = std::from_chars(begin, end, v);
        // The whole cell must be used up: "12a" stops before the end and an overflow sets ec. On
        // false the caller goes on to ValueOf, which words the failure.
        if (r.ec != std::errc() || r.ptr != end || begin == end)
            return false;
        value = Variant(v);
        return true;
    }
    // System.Single and the two byte types are not handled here and take the slower way through
    // ValueOf.
    if (type == QLatin1String("System.Decimal") || type == QLatin1String("System.Double")) {
        double v = 0;
        const auto r = std::from_chars(begin, end, v);
        if (r.ec != std::errc() || r.ptr != end || begin == end)
            return false;
        value = Variant(v);
        return true;
    }
    return false;
}

} // namespace

// Turns the platform's exception into EQlFailure, the type the rest of the loading throws, and
// keeps its message.
QByteArray QlInflateTableFile(const QByteArray &gzip)
{
    try {
        return DecompressGzip(gzip);
    } catch (const Exception &e) {
        throw EQlFailure(QStringLiteral("The table file cannot be inflated: %1").arg(e.Message()));
    }
}

// Works in a fixed order: parse, find the schema, declare the columns, append the rows. The data
// set is untouched until the schema has been read, but a cell that fails later throws with the
// rows before it already appended.
void QlLoadTableXml(TQlNetDataSet &dataSet, const QByteArray &xml)
{
    xmlDoc *doc = nullptr;
    try {
        doc = ParseXmlSafely(xml, TXMLParseLimits());
    } catch (const Exception &e) {
        throw EQlFailure(QStringLiteral("The table file is no XML document: %1").arg(e.Message()));
    }
    // Placed right after the parse, so that the throws below release the document too.
    auto freeDoc = ScopeGuard([doc] { xmlFreeDoc(doc); });
    xmlNode *root = xmlDocGetRootElement(doc);
    xmlNode *schema = nullptr;
    // The schema is looked for among the direct children of the root, not deeper.
    for (xmlNode *n = root ? root->children : nullptr; n && !schema; n = n->next)
        if (IsSchemaElement(n, "schema"))
            schema = n;
    if (!schema)
        throw EQlFailure(QStringLiteral("The table file has no schema."));
    // The table's element: the first element whose complex type holds a sequence of column elements.
    QString tableName;
    std::vector<std::pair<QString, QString>> columns;
    // Searches depth first. An outer element whose complex type holds a choice does not match, so
    // the search goes on inside it to the table's own element. It stops at the first match, so the
    // columns come from one table.
    std::function<bool(xmlNode *)> find = [&](xmlNode *n) {
        for (xmlNode *c = n->children; c; c = c->next) {
            if (IsSchemaElement(c, "element"))
                for (xmlNode *t = c->children; t; t = t->next)
                    if (IsSchemaElement(t, "complexType"))
                        for (xmlNode *q = t->children; q; q = q->next)
                            if (IsSchemaElement(q, "sequence")) {
                                tableName = Attribute(c, "name");
                                for (xmlNode *e = q->children; e; e = e->next)
                                    if (IsSchemaElement(e, "element"))
                                        columns.emplace_back(Attribute(e, "name"), ColumnTypeOf(e));
                                return true;
                            }
            if (c->type == XML_ELEMENT_NODE && find(c))
                return true;
        }
        return false;
    };
    if (!find(schema) || tableName.isEmpty())
        throw EQlFailure(QStringLiteral("The table file's schema names no table."));
    dataSet.SetTableName(tableName);
    for (const auto &[name, type] : columns)
        dataSet.AddColumn(name, type);
    // The names as UTF-8, the form libxml2 holds them in, so that cells are compared without a
    // conversion. The index is the same as in columns.
    std::vector<QByteArray> names;
    for (const auto &column : columns)
        names.push_back(column.first.toUtf8());
    // With columns Id, Name, Note and a row lacking Name: Id matches at hint 0, Note misses at
    // hint 1 and is found by the scan at 2. The hint is then 3, past the end, which the size test
    // allows for.
    auto columnOf = [&](const xmlChar *name, size_t hint) -> int {
        // Cells come in column order: the next column is tried first.
        if (hint < names.size() && xmlStrcmp(name, reinterpret_cast<const xmlChar *>(names[hint].constData())) == 0)
            return int(hint);
        for (size_t i = 0; i < names.size(); ++i)
            if (xmlStrcmp(name, reinterpret_cast<const xmlChar *>(names[i].constData())) == 0)
                return int(i);
        return -1;
    };
    const QByteArray rowName = tableName.toUtf8();
    std::vector<Variant> values(columns.size());
    for (xmlNode *row = root->children; row; row = row->next) {
        // Passes over the schema itself and whatever else stands beside the rows.
        if (row->type != XML_ELEMENT_NODE || xmlStrcmp(row->name, reinterpret_cast<const xmlChar *>(rowName.constData())) != 0)
            continue;
        // The vector is reused from row to row. Without the reset a cell left out of this row
        // would keep the value of the row before; so it is Null.
        std::fill(values.begin(), values.end(), Variant::Null());
        size_t next = 0;
        for (xmlNode *cell = row->children; cell; cell = cell->next) {
            if (cell->type != XML_ELEMENT_NODE)
                continue;
            const int c = columnOf(cell->name, next);
            if (c < 0)
                continue;
            next = size_t(c) + 1;
            const auto &col = columns[size_t(c)];
            // A cell of one text node is read in place; anything else through its whole content.
            const bool single = cell->children && !cell->children->next && cell->children->type == XML_TEXT_NODE;
            // NumberOf writes to the slot just when it succeeds; after false the same cell is read
            // again as text.
            if (single && NumberOf(reinterpret_cast<const char *>(cell->children->content), col.second, values[size_t(c)]))
                continue;
            QString value;
            if (single) {
                value = QString::fromUtf8(reinterpret_cast<const char *>(cell->children->content));
            } else {
                // Also covers an element without content: it reads as empty text, unlike a missing
                // element, which stays Null. In a number column that empty text is a failure.
                xmlChar *text = xmlNodeGetContent(cell);
                value = QString::fromUtf8(reinterpret_cast<const char *>(text));
                xmlFree(text);
            }
            values[size_t(c)] = ValueOf(value, col.second, col.first);
        }
        dataSet.AppendLoadedRow(values);
    }
}

void TQlNetDataSet::LoadTableFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EQlFailure(QStringLiteral("The table file \"%1\" cannot be opened: %2").arg(fileName, file.errorString()));
    // Tested before anything is read. The limit holds for the file on disk, packed or not; the
    // inflated size is left to the inflating.
    if (file.size() > kMaxInflatedSize)
        throw EQlFailure(QStringLiteral("The table file \"%1\" is larger than %2 bytes.").arg(fileName).arg(kMaxInflatedSize));
    const QByteArray bytes = file.readAll();
    // The extension decides, not the content: "views.dt" and "views.DT" are inflated, other names
    // are parsed as they are.
    const bool gzip = fileName.section(QLatin1Char('.'), -1).compare(QLatin1String("DT"), Qt::CaseInsensitive) == 0;
    QlLoadTableXml(*this, gzip ? QlInflateTableFile(bytes) : bytes);
}

void TQlNetDataSet::AppendLoadedRow(const std::vector<Variant> &values)
{
    auto r = std::make_shared<Row>();
    r->Current.reserve(columns.size());
    for (size_t c = 0; c < columns.size(); ++c) {
        // A row shorter than the column list is filled up with Null.
        const Variant v = c < values.size() ? values[c] : Variant::Null();
        // Texts and nulls are of their column's type already.
        if (VarIsNull(v) || columns[c].TypeName == QLatin1String("System.String"))
            r->Current.push_back(v);
        else
            r->Current.push_back(QlToColumnType(v, columns[c].TypeName, columns[c].Name));
    }
    // A loaded row starts with equal current and original values.
    r->Original = r->Current;
    r->HasOriginal = true;
    rows.push_back(std::move(r));
    // The cached views lack the new row. Clearing them also ends the life of the vectors that
    // DataView returned by reference, so none may be held across an append.
    dataViews.clear();
}

// Compares column by column in the order of Columns; the first difference decides. Equal rows give
// false in both directions, as the sort requires.
bool TQlNetDataSet::TKeyLess::operator()(const RowPtr &a, const RowPtr &b) const
{
    for (const int c : Columns) {
        const int r = QlKeyCompare(a->Current[size_t(c)], b->Current[size_t(c)], CaseSensitive);
        if (r)
            return r < 0;
    }
    return false;
}

// Compares a row with bare key values, so that a sorted view can be searched without building a
// row. key[k] belongs to Columns[k], not to column k: with Columns {2, 0} and key {"A", 5}, cell 2
// is compared with "A" and then cell 0 with 5. The key needs a value for each entry of Columns.
bool TQlNetDataSet::TKeyLess::operator()(const RowPtr &a, const std::vector<Variant> &key) const
{
    for (size_t k = 0; k < Columns.size(); ++k) {
        const int r = QlKeyCompare(a->Current[size_t(Columns[k])], key[k], CaseSensitive);
        if (r)
            return r < 0;
    }
    return false;
}

// The mirror of the overload above, for searches that put the key on the left; both have to order
// alike.
bool TQlNetDataSet::TKeyLess::operator()(const std::vector<Variant> &key, const RowPtr &b) const
{
    for (size_t k = 0; k < Columns.size(); ++k) {
        const int r = QlKeyCompare(key[k], b->Current[size_t(Columns[k])], CaseSensitive);
        if (r)
            return r < 0;
    }
    return false;
}

// Sorts on the first request for a set of key columns and returns the cached view afterwards,
// until AppendLoadedRow clears the cache.
const std::vector<TQlNetDataSet::RowPtr> &TQlNetDataSet::DataView(const std::vector<int> &keyColumns)
{
    // The table's case rule is part of a view's order.
    std::vector<int> key = keyColumns;
    // Columns {2, 0} are cached as {2, 0, -1} with case and {2, 0, -2} without. Negative numbers
    // cannot be mistaken for a column index.
    key.push_back(caseSensitive ? -1 : -2);
    auto it = dataViews.find(key);
    if (it != dataViews.end())
        return it->second;
    std::vector<RowPtr> view;
    view.reserve(rows.size());
    // A row without current values has nothing to compare by and is left out.
    for (const RowPtr &r : rows)
        if (r->HasCurrent)
            view.push_back(r);
    // Stable: equal keys stay in table order, which is the order of a located subset without a sort.
    std::stable_sort(view.begin(), view.end(), TKeyLess{keyColumns, caseSensitive});
    return dataViews.emplace(std::move(key), std::move(view)).first->second;
}
