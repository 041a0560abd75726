/*
 * Keeps an in-memory table of typed columns and rows for the host, with a cursor, undo of changes
 * and keyed search. Host calls run handlers that BuildMembers enters in the member tables; a field
 * finds its column by name and works on the row at the cursor. Written values and searched keys
 * pass through ToColumnType, so both compare in the column's type. A successful DoLocate makes the
 * cursor count within the matching rows until LeaveLocate. Rows hold a current and an original
 * version for AcceptChanges and RejectChanges. Changes to rows or columns must clear dataViews,
 * the sorted views that DoLocate searches.
 */
#include "Quellith/QlNetDataSet.h"

#include "Platform/rtl/Base64.h"

#include <QUuid>

#include <algorithm>

namespace {

const QString kString = QStringLiteral("System.String");
const QString kBytes = QStringLiteral("System.Byte[]");

// The smallest date-time of the platform (1.1.0001) as a day number from 30.12.1899.
constexpr double kMinDateTime = -657434.0;

// The type names a column may have, compared exactly, so "system.string" is refused. AddColumn and
// SetColumnType check against this list. A name added here also needs a branch in ToColumnType, or
// its values are stored unconverted as for System.Object.
const QStringList &KnownTypes()
{
    static const QStringList types{
            QStringLiteral("System.String"),  QStringLiteral("System.Int16"),  QStringLiteral("System.Int32"),
            QStringLiteral("System.Int64"),   QStringLiteral("System.Byte"),   QStringLiteral("System.SByte"),
            QStringLiteral("System.UInt16"),  QStringLiteral("System.UInt32"), QStringLiteral("System.UInt64"),
            QStringLiteral("System.Boolean"), QStringLiteral("System.Double"), QStringLiteral("System.Single"),
            QStringLiteral("System.Decimal"), QStringLiteral("System.DateTime"), QStringLiteral("System.Byte[]"),
            QStringLiteral("System.Guid"),    QStringLiteral("System.TimeSpan"), QStringLiteral("System.Object"),
            QStringLiteral("System.Char")};
    return types;
}

// Cuts the seven characters of "System." for messages: "System.Int32" becomes "Int32", and a name
// without the prefix stays as it is.
QString ShortType(const QString &typeName)
{
    return typeName.startsWith(QLatin1String("System.")) ? typeName.mid(7) : typeName;
}

// Text of a value for messages and for comparisons of last resort. It must not fail itself, since
// it runs while other errors are being built: a byte array gives its type name, and a value that
// has no text gives the name of its variant type.
QString SafeText(const Variant &v)
{
    try {
        if (VarType(v) == (varArray | varByte))
            return kBytes;
        return VarToStr(v);
    } catch (...) {
        return VarTypeName(VarType(v));
    }
}

// The value as the column's type stores it; a value that does not fit fails as the table does.
Variant ToColumnType(const Variant &value, const QString &type, const QString &column)
{
    // A by-reference argument is resolved first, so the type tests below see the value itself.
    // Null and empty both end as null, whatever the column type.
    const Variant v = value.Deref();
    if (VarIsNull(v) || VarIsEmpty(v))
        return Variant::Null();
    const TVarType vt = VarType(v);
    const bool bytes = vt == (varArray | varByte);
    // Throws in every case; the Variant return type is there so that the call can stand in a
    // conditional expression or a return.
    auto fail = [&]() -> Variant {
        throw EQlFailure(QStringLiteral("Couldn't store <%1> in %2 Column.  Expected type is %3.")
                                 .arg(SafeText(v), column, ShortType(type)));
    };
    try {
        if (type == kBytes)
            return bytes ? v : fail();
        // Arrays and interfaces have no scalar form. A System.Object column takes an array
        // unchanged, while an interface pointer is refused in every column.
        if (bytes || (vt & varArray) || vt == varDispatch || vt == varUnknown)
            return type == QLatin1String("System.Object") && !(vt == varDispatch || vt == varUnknown) ? v : fail();
        // Spans and single characters are held as text, just like strings, so they compare and
        // sort as text too.
        if (type == kString || type == QLatin1String("System.TimeSpan") || type == QLatin1String("System.Char"))
            return Variant(VarToStr(v));
        if (type == QLatin1String("System.Int32"))
            return VarAsType(v, varInteger);
        if (type == QLatin1String("System.Int16"))
            return VarAsType(v, varSmallint);
        if (type == QLatin1String("System.Int64"))
            return VarAsType(v, varInt64);
        if (type == QLatin1String("System.Byte"))
            return VarAsType(v, varByte);
        if (type == QLatin1String("System.SByte"))
            return VarAsType(v, varShortInt);
        if (type == QLatin1String("System.UInt16"))
            return VarAsType(v, varWord);
        if (type == QLatin1String("System.UInt32"))
            return VarAsType(v, varLongWord);
        if (type == QLatin1String("System.UInt64"))
            return VarAsType(v, varUInt64);
        if (type == QLatin1String("System.Boolean"))
            return VarAsType(v, varBoolean);
        if (type == QLatin1String("System.Double"))
            return VarAsType(v, varDouble);
        if (type == QLatin1String("System.Single"))
            return VarAsType(v, varSingle);
        // A currency value stays as it is, because a pass through double could lose its exact
        // decimal digits; other values become doubles.
        if (type == QLatin1String("System.Decimal"))
            return vt == varCurrency ? v : VarAsType(v, varDouble);
        if (type == QLatin1String("System.DateTime"))
            return VarAsType(v, varDate);
        if (type == QLatin1String("System.Guid")) {
            // QUuid gives the same null id for unreadable text and for a real all-zero GUID, so
            // the text itself decides which of the two it was. Accepted ids are stored in one
            // braceless spelling, which lets GUID keys be matched as text.
            const QUuid id(VarToStr(v).trimmed());
            if (id.isNull() && VarToStr(v).trimmed() != QLatin1String("00000000-0000-0000-0000-000000000000"))
                return fail();
            return Variant(id.toString(QUuid::WithoutBraces));
        }
        return v; // System.Object
    } catch (const EQlFailure &) {
        // The failures thrown by fail() above start inside this try block. They pass through
        // unchanged here, while a conversion error of another kind is replaced by the message that
        // names the value, the column and the expected type.
        throw;
    } catch (const Exception &) {
        return fail();
    }
}

// Rows compare field by field with the items of a sort text.
struct SortItem
{
    int Column;
    bool Descending;
};

// Order for the sort text of DoLocate, with null lowest. Texts follow the user's locale here,
// unlike KeyCompare, whose order must agree with the key search. Numbers and dates meet as
// doubles, and other pairs compare by their text.
int CompareValues(const Variant &a, const Variant &b)
{
    const bool an = VarIsNull(a), bn = VarIsNull(b);
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    const TVarType ta = VarType(a), tb = VarType(b);
    if ((ta == varOleStr || ta == varUString || ta == varString) && (tb == varOleStr || tb == varUString || tb == varString))
        return QString::localeAwareCompare(a.ToString(), b.ToString());
    if ((VarIsNumeric(a) || ta == varDate) && (VarIsNumeric(b) || tb == varDate)) {
        const double x = a.ToDouble(), y = b.ToDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return SafeText(a).compare(SafeText(b));
}

// The final test of a key match, with the stored value's type choosing the rule. Null matches only
// null, texts follow the table's case setting, and byte arrays must agree in type and content.
bool KeyEquals(const Variant &stored, const Variant &wanted, bool caseSensitive)
{
    const bool sn = VarIsNull(stored), wn = VarIsNull(wanted);
    if (sn || wn)
        return sn == wn;
    const TVarType t = VarType(stored);
    if (t == varOleStr || t == varUString || t == varString)
        return stored.ToString().compare(wanted.ToString(), caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
    if (t == (varArray | varByte))
        return VarType(wanted) == t && stored.ToBytes() == wanted.ToBytes();
    return VarSameValue(stored, wanted);
}

// The order of a sorted view: the key equality's own order (texts by the table's case rule, byte arrays
// bytewise, numbers and dates as numbers), null first.
int KeyCompare(const Variant &a, const Variant &b, bool caseSensitive)
{
    // Null sorts below everything and equals null, so rows with a null key stand together at the
    // start and a search for null can find them.
    const bool an = VarIsNull(a), bn = VarIsNull(b);
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    const TVarType ta = VarType(a), tb = VarType(b);
    const bool sa = ta == varOleStr || ta == varUString || ta == varString;
    const bool sb = tb == varOleStr || tb == varUString || tb == varString;
    if (sa && sb)
        return a.ToString().compare(b.ToString(), caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    if (ta == (varArray | varByte) || tb == (varArray | varByte)) {
        // A byte array and a value of another type have no common measure, so their type codes
        // decide. The result only has to be the same each time, which keeps the order usable for a
        // binary search.
        if (ta != tb)
            return ta < tb ? -1 : 1;
        const QByteArray x = a.ToBytes(), y = b.ToBytes();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    // Booleans are named here beside numbers and dates, so they compare by their numeric value and
    // not by their text.
    if ((VarIsNumeric(a) || ta == varDate || ta == varBoolean) && (VarIsNumeric(b) || tb == varDate || tb == varBoolean)) {
        const double x = a.ToDouble(), y = b.ToDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return SafeText(a).compare(SafeText(b));
}

// Tells whether a field still holds its original value. The table's case setting plays no part
// here, since the question is whether the data changed and not whether a key matches.
bool SameForChange(const Variant &a, const Variant &b)
{
    const bool an = VarIsNull(a), bn = VarIsNull(b);
    if (an || bn)
        return an == bn;
    if (VarType(a) == (varArray | varByte) || VarType(b) == (varArray | varByte))
        return VarType(a) == VarType(b) && a.ToBytes() == b.ToBytes();
    return VarSameValue(a, b);
}

// Accepts semicolons and commas alike: "A; B,C" gives A, B and C. Empty text gives one empty name
// and not an empty list, so DoLocate then fails on an unknown column.
QStringList SplitFieldList(const QString &list)
{
    QStringList out;
    for (const QString &part : QString(list).replace(QLatin1Char(';'), QLatin1Char(',')).split(QLatin1Char(',')))
        out << part.trimmed();
    return out;
}

// Answers the base interfaces and the object's own interface with one and the same pointer. The
// caller passes the object already cast to its interface, because the result is an untyped pointer
// and no later cast could adjust the address.
void *DispatchFace(IQlDispatch *self, const QlGuid &iid, const QlGuid &own)
{
    if (QlSameGuid(iid, IID_IQlUnknown) || QlSameGuid(iid, IID_IQlDispatch) || QlSameGuid(iid, own))
        return self;
    return nullptr;
}

} // namespace

// Gives code outside this unit the same conversion and the same error text as a write through a
// field.
Variant QlToColumnType(const Variant &value, const QString &typeName, const QString &column)
{
    return ToColumnType(value, typeName, column);
}

// Gives code outside this unit the key order defined above; a view searched by DoLocate has to be
// sorted in that order.
int QlKeyCompare(const Variant &a, const Variant &b, bool caseSensitive) { return KeyCompare(a, b, caseSensitive); }

// The provider type number for a column on which none was set. Empty text is tested first, so it
// gets 22 and not the closing 12, which serves names without a line of their own, such as
// System.String or System.UInt32.
int QlDefaultProviderType(const QString &t)
{
    if (t.isEmpty())
        return 22;
    if (t == QLatin1String("System.DateTime") || t == QLatin1String("System.TimeSpan"))
        return 4;
    if (t == QLatin1String("System.Decimal"))
        return 5;
    if (t == QLatin1String("System.Double"))
        return 6;
    if (t == QLatin1String("System.Boolean"))
        return 2;
    if (t == QLatin1String("System.Single"))
        return 13;
    if (t == QLatin1String("System.Int32") || t == QLatin1String("System.Int16"))
        return 8;
    if (t == QLatin1String("System.Int64"))
        return 0;
    if (t == kBytes)
        return 21;
    if (t == QLatin1String("System.Guid"))
        return 14;
    if (t == QLatin1String("System.Byte"))
        return 20;
    return 12;
}

bool QlKnownColumnType(const QString &typeName) { return KnownTypes().contains(typeName); }

// ---- data set -----------------------------------------------------------------------------------------

TQlNetDataSet::TQlNetDataSet() { BuildMembers(); }

// The host may still hold fields of this data set. They are detached before the column's own
// reference is released, so a surviving field does not reach into a destroyed table.
TQlNetDataSet::~TQlNetDataSet()
{
    for (Column &c : columns) {
        c.Field->Detach();
        c.Field->Release();
    }
}

void *TQlNetDataSet::QueryInterfaceImpl(const QlGuid &iid)
{
    if (void *p = DispatchFace(static_cast<INetDataSet *>(this), iid, IID_INetDataSet))
        return p;
    // The event interface is a separate base of the class with its own address, so it needs its
    // own cast and cannot share the pointer returned above.
    if (QlSameGuid(iid, IID_IQlEventSource))
        return static_cast<IQlEventSource *>(this);
    return nullptr;
}

// Connects a sink only for the event interface this object serves; another id is refused before
// the sink is looked at.
QlStatus TQlNetDataSet::Advise(const QlGuid &eventsIid, IQlDispatch *sink, uint32_t *cookie) noexcept
{
    if (!events.Serves(eventsIid))
        return QL_CONNECT_E_NOCONNECTION;
    return events.Advise(sink, cookie);
}
QlStatus TQlNetDataSet::Unadvise(uint32_t cookie) noexcept { return events.Unadvise(cookie); }

// Position of a column, or -1. An exact match wins over one that differs in case: with columns
// "Id" and "ID" in a table that ignores case, "ID" finds the second and "id" falls through to the
// first.
int TQlNetDataSet::ColumnIndex(const QString &name) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].Name == name)
            return static_cast<int>(i);
    if (caseSensitive)
        return -1;
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

TQlNetField *TQlNetDataSet::FieldAt(int i) const
{
    // The vector access below does not check its index, so a host index is tested here, negative
    // values included.
    if (i < 0 || i >= ColumnCount())
        throw EQlFailure(QStringLiteral("Index was out of range. Must be non-negative and less than the size of the collection."));
    return columns[static_cast<size_t>(i)].Field;
}

TQlNetField *TQlNetDataSet::AddColumn(const QString &name, const QString &typeName)
{
    if (!QlKnownColumnType(typeName))
        throw EQlFailure(QStringLiteral("Unknown data type '%1'.").arg(typeName));
    if (name.isEmpty())
        throw EQlFailure(QStringLiteral("A column needs a name."));
    // A table that ignores case refuses "NAME" beside "Name"; a case-sensitive one accepts both
    // and refuses only the exact name.
    const int existing = ColumnIndex(name);
    if (existing >= 0 && (!caseSensitive || columns[static_cast<size_t>(existing)].Name == name))
        throw EQlFailure(QStringLiteral("A column named '%1' already belongs to this DataTable.").arg(name));
    Column c;
    c.Name = name;
    c.TypeName = typeName;
    // The field gets the column's name and not its position, since positions shift when an earlier
    // column is removed. The column owns the reference created here, and a caller that hands the
    // field on must add its own.
    c.Field = new TQlNetField(this, name);
    columns.push_back(c);
    dataViews.clear();
    // Both versions of a row must stay as long as the column list, because values are read by
    // column position. Existing rows therefore get a null in each version.
    for (RowPtr &r : rows) {
        r->Current.push_back(Variant::Null());
        r->Original.push_back(Variant::Null());
    }
    return c.Field;
}

void TQlNetDataSet::RemoveColumn(const QString &name)
{
    const int i = ColumnIndex(name);
    if (i < 0)
        throw EQlFailure(QStringLiteral("Column '%1' does not belong to table %2.").arg(name, tableName));
    // The copy keeps the field pointer for the release at the end. The name argument may refer to
    // the string inside the erased column, as in the call from LoadFromFile, so it must not be
    // used after the erase.
    Column c = columns[static_cast<size_t>(i)];
    columns.erase(columns.begin() + i);
    dataViews.clear();
    for (RowPtr &r : rows) {
        r->Current.erase(r->Current.begin() + i);
        r->Original.erase(r->Original.begin() + i);
    }
    c.Field->Detach();
    c.Field->Release();
}

// Empties the table including its columns and the sort texts of AddSort, so the sort keys can be
// registered anew. The table name and the parameters stay.
void TQlNetDataSet::ClearData()
{
    LeaveLocate();
    rows.clear();
    dataViews.clear();
    sortValues.clear();
    while (!columns.empty()) {
        // The column leaves the list before its field is detached and released, so the list never
        // holds a released pointer.
        Column c = columns.back();
        columns.pop_back();
        c.Field->Detach();
        c.Field->Release();
    }
    index = 0;
}

// Returns to the whole table without touching the cursor. A position within the located rows means
// nothing there, so callers that need a definite row set the index themselves.
void TQlNetDataSet::LeaveLocate()
{
    inLocate = false;
    located.clear();
}

void TQlNetDataSet::LoadFromFile(const QString &fileName)
{
    // Without a dot, section() returns the whole name, so a file called just "xml" would pass the
    // extension test; the search for a dot below rules that out.
    const QString ext = fileName.section(QLatin1Char('.'), -1).toUpper();
    LeaveLocate();
    rows.clear();
    dataViews.clear();
    // Rows are already gone at this point, so removing the columns has no row values to shift.
    // Going through RemoveColumn also detaches and releases the fields. Sort texts survive a load,
    // unlike in ClearData.
    while (!columns.empty())
        RemoveColumn(columns.back().Name);
    lastFileName = fileName;
    index = 0;
    // A name with another extension, or none, leaves the table empty without an error; only the
    // file name is remembered.
    if (fileName.contains(QLatin1Char('.')) && (ext == QLatin1String("XML") || ext == QLatin1String("DT")))
        LoadTableFile(fileName);
}

int TQlNetDataSet::RecordCount() const { return static_cast<int>(Active().size()); }

// The row at the cursor among the active rows. Next and Prev move the index without a check, so
// the range is tested here. The row may be a deleted one, which is why callers look at HasCurrent
// before they use its values.
TQlNetDataSet::Row &TQlNetDataSet::CurrentRow() const
{
    const auto &active = Active();
    if (index < 0 || index >= static_cast<int>(active.size()))
        throw EQlFailure(QStringLiteral("There is no row at position %1.").arg(index));
    return *active[static_cast<size_t>(index)];
}

// Moves the cursor only to an existing row and keeps the old position on failure. An empty table
// has no valid position, not even 0.
void TQlNetDataSet::SetCurrentPosition(int newIndex)
{
    if (newIndex < 0 || newIndex >= RecordCount())
        throw EQlFailure(QStringLiteral("Index out of bounds!"));
    index = newIndex;
}

void TQlNetDataSet::AddNewRow()
{
    // The new row belongs to no located subset, so the whole table becomes active first; only then
    // does the last position of rows, set below, point at it.
    LeaveLocate();
    auto r = std::make_shared<Row>();
    r->Current.assign(columns.size(), Variant::Null());
    r->Original.assign(columns.size(), Variant::Null());
    // Marks the row as added: RejectChanges and DeleteRow drop it outright, and each of its fields
    // counts as changed until AcceptChanges.
    r->HasOriginal = false;
    rows.push_back(r);
    dataViews.clear();
    index = static_cast<int>(rows.size()) - 1;
}

void TQlNetDataSet::DeleteRow()
{
    dataViews.clear();
    // The row must be fetched before LeaveLocate, since the index still counts within the located
    // rows. Afterwards the table's own list keeps the row alive.
    Row &r = CurrentRow();
    if (!r.HasCurrent)
        throw EQlFailure(QStringLiteral("Deleted row information cannot be accessed through the row."));
    LeaveLocate();
    if (!r.HasOriginal) {
        rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const RowPtr &p) { return p.get() == &r; }), rows.end());
        return;
    }
    // An accepted row is only marked. It stays in the list so that RejectChanges can bring it
    // back, and AcceptChanges removes it for good.
    r.HasCurrent = false;
}

void TQlNetDataSet::AcceptChanges()
{
    dataViews.clear();
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const RowPtr &r) { return !r->HasCurrent; }), rows.end());
    // The located subset holds its own pointers to the same rows, so it has to be pruned
    // separately or deleted rows would live on in it.
    located.erase(std::remove_if(located.begin(), located.end(), [](const RowPtr &r) { return !r->HasCurrent; }),
                  located.end());
    // The current values become the new originals, so CurrentValueChanged answers false for each
    // field until the next write.
    for (RowPtr &r : rows) {
        r->Original = r->Current;
        r->HasOriginal = true;
    }
}

// The reverse of AcceptChanges: rows without an original version were added since the last accept
// and go, while edited and deleted rows return to their original values. Both lists are pruned, as
// they share the row objects.
void TQlNetDataSet::RejectChanges()
{
    dataViews.clear();
    auto added = [](const RowPtr &r) { return !r->HasOriginal; };
    rows.erase(std::remove_if(rows.begin(), rows.end(), added), rows.end());
    located.erase(std::remove_if(located.begin(), located.end(), added), located.end());
    for (RowPtr &r : rows) {
        r->Current = r->Original;
        r->HasCurrent = true;
    }
}

// The first text registered under a key stays; later calls with the same key change nothing until
// ClearData. Semicolons become commas, the form in which DoLocate splits the text.
void TQlNetDataSet::AddSort(const QString &sortKey, const QString &fieldNames)
{
    if (!sortValues.contains(sortKey))
        sortValues.insert(sortKey, QString(fieldNames).replace(QLatin1Char(';'), QLatin1Char(',')));
}

void TQlNetDataSet::ClearLocate()
{
    LeaveLocate();
    index = 0;
}

// Finds the rows whose key columns equal the given values and makes them the active rows, with the
// cursor on the first. The cursor and the located rows are assigned only at the very end, so a
// search that fails or finds nothing leaves the former ones in place.
bool TQlNetDataSet::DoLocate(const QString &fieldNames, const Variant &value, const QString &sortKeyOrFields)
{
    try {
        std::vector<int> keyColumns;
        for (const QString &name : SplitFieldList(fieldNames)) {
            const int c = ColumnIndex(name);
            if (c < 0)
                throw EQlFailure(QStringLiteral("Column '%1' does not belong to table %2.").arg(name, tableName));
            keyColumns.push_back(c);
        }
        std::vector<Variant> wanted;
        // An array supplies one value for each key column: fields "A;B" take an array of two
        // elements. A byte array is the exception and counts as a single value, as it is the
        // content of one binary field.
        const Variant v = value.Deref();
        if (VarIsArray(v) && VarType(v) != (varArray | varByte))
            for (qsizetype i = 0; i < v.ElementCount(); ++i)
                wanted.push_back(v.ElementAt(i));
        else
            wanted.push_back(v);
        // The counts must agree, because the loops below use one index for both the key columns
        // and the wanted values.
        if (wanted.size() != keyColumns.size())
            throw EQlFailure(QStringLiteral("Expecting %1 value(s) for the key being indexed, but received %2 value(s).")
                                     .arg(keyColumns.size())
                                     .arg(wanted.size()));
        for (size_t k = 0; k < keyColumns.size(); ++k) {
            const Column &col = columns[static_cast<size_t>(keyColumns[k])];
            // Puts the wanted value into the column's type, so the text "5" is searched as the
            // number 5 in a System.Int32 column. A value that cannot be converted fails here with
            // the same message as a write.
            wanted[k] = ToColumnType(wanted[k], col.TypeName, col.Name);
        }

        const std::vector<RowPtr> &view = DataView(keyColumns);
        // The binary search needs a view sorted by the same columns and the same case rule that
        // the comparison object uses. A view left over from before a change would give wrong
        // ranges, hence the clearing of dataViews in the methods that change data.
        const auto range = std::equal_range(view.begin(), view.end(), wanted, TKeyLess{keyColumns, caseSensitive});
        std::vector<RowPtr> matches;
        for (auto it = range.first; it != range.second; ++it) {
            // Equal in order is a weaker statement than equal as a key. KeyCompare takes numbers
            // as doubles, for instance, where 9007199254740992 and 9007199254740993 coincide, so
            // each row of the range is tested again with KeyEquals.
            bool all = true;
            for (size_t k = 0; k < keyColumns.size() && all; ++k)
                all = KeyEquals((*it)->Current[static_cast<size_t>(keyColumns[k])], wanted[k], caseSensitive);
            if (all)
                matches.push_back(*it);
        }

        QString sortText;
        // The argument is tried as a key registered with AddSort first; if there is none, it is
        // taken as the field list itself.
        if (!sortKeyOrFields.isEmpty())
            sortText = sortValues.contains(sortKeyOrFields)
                               ? sortValues.value(sortKeyOrFields)
                               : QString(sortKeyOrFields).replace(QLatin1Char(';'), QLatin1Char(','));

        if (matches.empty())
            return false;
        // Several matches without a sort: the located subset in table order (the view keeps it).
        if (matches.size() > 1 && !sortText.isEmpty()) {
            // The sort text is read only when there are several matches to order, so an unknown
            // sort field raises its error only then.
            std::vector<SortItem> items;
            for (QString item : sortText.split(QLatin1Char(','))) {
                item = item.trimmed();
                SortItem s{-1, false};
                QString name = item;
                // " DESC" with its leading blank has five characters: "Price desc" gives the
                // column "Price" in descending order. The column is then looked up without regard
                // to case, whatever the table's setting.
                if (name.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive)) {
                    s.Descending = true;
                    name = name.left(name.size() - 5).trimmed();
                }
                for (size_t c = 0; c < columns.size(); ++c)
                    if (columns[c].Name.compare(name, Qt::CaseInsensitive) == 0) {
                        s.Column = static_cast<int>(c);
                        break;
                    }
                if (s.Column < 0)
                    throw EQlFailure(QStringLiteral("Invalid sort '%1'! Field does not exists!").arg(item));
                items.push_back(s);
            }
            // The first item that differs decides. With "Date DESC, Id" the later date comes
            // first, and equal dates are ordered by rising Id. The stable sort keeps rows that tie
            // in all items in the order they had, and the reversed sign puts nulls last in a
            // descending item.
            std::stable_sort(matches.begin(), matches.end(), [&](const RowPtr &a, const RowPtr &b) {
                for (const SortItem &s : items) {
                    int r = CompareValues(a->Current[static_cast<size_t>(s.Column)], b->Current[static_cast<size_t>(s.Column)]);
                    if (s.Descending)
                        r = -r;
                    if (r)
                        return r < 0;
                }
                return false;
            });
        }
        located = matches;
        inLocate = true;
        index = 0;
        return true;
    } catch (EQlFailure &e) {
        // Adds the search arguments to the error and throws the same object on, so its message and
        // earlier context are kept.
        e.Context.append({QStringLiteral("FileNames"), fieldNames});
        e.Context.append({QStringLiteral("Value"), SafeText(value.Deref())});
        e.Context.append({QStringLiteral("Sort"), sortKeyOrFields});
        throw;
    }
}

// Collects the names after colons outside quotes, in order and with repeats. From "a = :id and b =
// ':x'" it takes only "id", since the second colon stands between quotes.
QStringList TQlNetDataSet::ParamsFromSql(const QString &sql)
{
    QStringList names;
    bool inQuote = false;
    const int n = static_cast<int>(sql.size());
    auto nameChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    int i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'')) {
            // A doubled quote inside a literal flips the state twice, so the scan is still inside
            // the literal after it.
            inQuote = !inQuote;
        } else if (c == QLatin1Char(':') && !inQuote) {
            // A colon as the last character has no name after it and ends the scan.
            if (i == n - 1)
                break;
            int j = i + 1;
            while (j < n && nameChar(sql[j]))
                ++j;
            if (j == n) {
                if (sql[n - 1] != QLatin1Char('_'))
                    names << sql.mid(i + 1);
                break;
            }
            names << sql.mid(i + 1, j - i - 1);
            // Goes on at the character that ended the name without skipping it, since it may
            // itself be a quote or the next colon.
            i = j;
            continue;
        }
        ++i;
    }
    return names;
}

QString TQlNetDataSet::ColumnName(int column) const { return columns.at(static_cast<size_t>(column)).Name; }
QString TQlNetDataSet::ColumnType(int column) const { return columns.at(static_cast<size_t>(column)).TypeName; }

// Changes the type only while the column holds nothing but nulls, as stored values are not
// converted. Original values count as well, because RejectChanges would bring them back in the old
// type.
void TQlNetDataSet::SetColumnType(int column, const QString &typeName)
{
    dataViews.clear();
    if (!QlKnownColumnType(typeName))
        throw EQlFailure(QStringLiteral("Unknown data type '%1'.").arg(typeName));
    for (const RowPtr &r : rows)
        if ((r->HasCurrent && !VarIsNull(r->Current[static_cast<size_t>(column)]))
            || (r->HasOriginal && !VarIsNull(r->Original[static_cast<size_t>(column)])))
            throw EQlFailure(QStringLiteral("Cannot change DataType of a column once it has data."));
    columns[static_cast<size_t>(column)].TypeName = typeName;
}

Variant TQlNetDataSet::ColumnProperty(int column, const QString &name) const
{
    // An empty variant means the property was never set; callers use it to tell that case from a
    // stored false or 0.
    return columns.at(static_cast<size_t>(column)).Props.value(name, Variant());
}

void TQlNetDataSet::SetColumnProperty(int column, const QString &name, const Variant &value)
{
    columns.at(static_cast<size_t>(column)).Props.insert(name, value);
}

// Value of the row at the cursor. It fails without a row and on a deleted row, which the cursor
// can still reach until the deletion is accepted.
Variant TQlNetDataSet::CurrentValue(int column) const
{
    const Row &r = CurrentRow();
    if (!r.HasCurrent)
        throw EQlFailure(QStringLiteral("Deleted row information cannot be accessed through the row."));
    return r.Current.at(static_cast<size_t>(column));
}

void TQlNetDataSet::SetCurrentValue(int column, const Variant &value)
{
    dataViews.clear();
    Row &r = CurrentRow();
    if (!r.HasCurrent)
        throw EQlFailure(QStringLiteral("Deleted row information cannot be accessed through the row."));
    const Column &c = columns.at(static_cast<size_t>(column));
    // The conversion runs before the assignment, so a value that does not fit leaves the old one
    // in place. The original version is not touched, which is what RejectChanges and
    // CurrentValueChanged rely on.
    r.Current[static_cast<size_t>(column)] = ToColumnType(value, c.TypeName, c.Name);
}

// An added row has no original and counts as changed in each column; a deleted row counts as
// unchanged, as it has no current value to compare.
bool TQlNetDataSet::CurrentValueChanged(int column) const
{
    const Row &r = CurrentRow();
    if (!r.HasOriginal)
        return true;
    if (!r.HasCurrent)
        return false;
    return !SameForChange(r.Original.at(static_cast<size_t>(column)), r.Current.at(static_cast<size_t>(column)));
}

void TQlNetDataSet::BuildMembers()
{
    using K = TQlArgKind;
    // Makes the getter and setter for a boolean of this object. The handlers keep a reference to
    // it, so only members may be passed; a local variable would be gone by the time the host
    // calls.
    auto flag = [](bool &target) {
        return std::make_pair(TQlHandler([&target](TQlCall &c) { c.Result = target; }),
                              TQlHandler([&target](TQlCall &c) { target = c.Bool(0); }));
    };
    // The column keeps its own reference to the field, so the host is given one more. Without it
    // the host's release would destroy a field the table still uses.
    auto returnField = [](TQlCall &c, TQlNetField *f) {
        if (f) {
            static_cast<INetField *>(f)->AddRef();
            c.SetResultInterface(static_cast<INetField *>(f));
        }
    };

    auto cs = flag(caseSensitive);
    members.Property(NetDataSetDisp::CaseSensitive, "CaseSensitive", K::Bool, cs.first, cs.second);
    members.Method(NetDataSetDisp::LoadFromFile, "LoadFromFile", {{"FileName", K::Text}},
                   [this](TQlCall &c) { LoadFromFile(c.Text(0)); });
    members.Method(NetDataSetDisp::FieldByName, "FieldByName", {{"FieldName", K::Text}}, [this, returnField](TQlCall &c) {
        const int i = ColumnIndex(c.Text(0));
        if (i < 0)
            throw EQlFailure(QStringLiteral("Field '%1' not found!").arg(c.Text(0)));
        returnField(c, columns[static_cast<size_t>(i)].Field);
    });
    // Unlike FieldByName, a missing field is no error here: the result is left unset and the host
    // can test for it.
    members.Method(NetDataSetDisp::FindField, "FindField", {{"FieldName", K::Text}}, [this, returnField](TQlCall &c) {
        const int i = ColumnIndex(c.Text(0));
        if (i >= 0)
            returnField(c, columns[static_cast<size_t>(i)].Field);
    });
    // Moves without a limit, so that a loop can run off the end: with three rows the index goes 0,
    // 1, 2 and then 3, where Eof turns true. Reading a value at that position fails in CurrentRow.
    members.Method(NetDataSetDisp::Next, "Next", {}, [this](TQlCall &) { ++index; });
    members.Method(NetDataSetDisp::Prev, "Prev", {}, [this](TQlCall &) { --index; });
    members.Method(NetDataSetDisp::First, "First", {}, [this](TQlCall &) { index = 0; });
    members.Method(NetDataSetDisp::Last, "Last", {}, [this](TQlCall &) { index = RecordCount() - 1; });
    members.Method(NetDataSetDisp::Eof, "Eof", {}, [this](TQlCall &c) { c.Result = index >= RecordCount(); });
    members.Method(NetDataSetDisp::GetCurrentPosition, "GetCurrentPosition", {}, [this](TQlCall &c) { c.Result = index; });
    members.Method(NetDataSetDisp::SetCurrentPosition, "SetCurrentPosition", {{"newIndex", K::Int}},
                   [this](TQlCall &c) { SetCurrentPosition(c.Int(0)); });
    members.Method(NetDataSetDisp::DoLocate, "DoLocate",
                   {{"fieldName", K::Text}, {"value", K::Any}, {"sortKeyOrFields", K::Text}},
                   [this](TQlCall &c) { c.Result = DoLocate(c.Text(0), c.Args[1], c.Text(2)); });
    members.Method(NetDataSetDisp::ClearLocate, "ClearLocate", {}, [this](TQlCall &) { ClearLocate(); });
    members.Method(NetDataSetDisp::AddSort, "AddSort", {{"sortKey", K::Text}, {"fieldNames", K::Text}},
                   [this](TQlCall &c) { AddSort(c.Text(0), c.Text(1)); });
    members.Method(NetDataSetDisp::AcceptChanges, "AcceptChanges", {}, [this](TQlCall &) { AcceptChanges(); });
    members.Method(NetDataSetDisp::RejectChanges, "RejectChanges", {}, [this](TQlCall &) { RejectChanges(); });
    members.Method(NetDataSetDisp::FieldCount, "FieldCount", {}, [this](TQlCall &c) { c.Result = ColumnCount(); });
    members.Method(NetDataSetDisp::FieldByIndex, "FieldByIndex", {{"index", K::Int}},
                   [this, returnField](TQlCall &c) { returnField(c, FieldAt(c.Int(0))); });
    members.Method(NetDataSetDisp::AddNewRow, "AddNewRow", {}, [this](TQlCall &) { AddNewRow(); });
    members.Method(NetDataSetDisp::DeleteRow, "DeleteRow", {}, [this](TQlCall &) { DeleteRow(); });
    members.Method(NetDataSetDisp::RecordCount, "RecordCount", {}, [this](TQlCall &c) { c.Result = RecordCount(); });
    members.Method(NetDataSetDisp::AddColumn, "AddColumn", {{"columnName", K::Text}, {"dataType", K::Text}},
                   [this, returnField](TQlCall &c) { returnField(c, AddColumn(c.Text(0), c.Text(1))); });
    members.Method(NetDataSetDisp::RemoveColumn, "RemoveColumn", {{"columnName", K::Text}},
                   [this](TQlCall &c) { RemoveColumn(c.Text(0)); });
    members.Method(NetDataSetDisp::ClearData, "ClearData", {}, [this](TQlCall &) { ClearData(); });
    members.Property(
            NetDataSetDisp::CommandTimeout, "CommandTimeout", K::Int, [this](TQlCall &c) { c.Result = commandTimeout; },
            [this](TQlCall &c) { commandTimeout = c.Int(0); });
    members.Method(NetDataSetDisp::ClearParameters, "ClearParameters", {}, [this](TQlCall &) { parameters.clear(); });
    // Parameters are kept in the order of the calls, and a repeated name is added again without
    // replacing the earlier one.
    members.Method(NetDataSetDisp::AddParameter, "AddParameter",
                   {{"parameterName", K::Text}, {"providerType", K::Int}, {"value", K::Any}},
                   [this](TQlCall &c) { parameters.push_back({c.Text(0), c.Int(1), c.Args[2]}); });
    members.Property(
            NetDataSetDisp::TableName, "TableName", K::Text, [this](TQlCall &c) { c.Result = tableName; },
            [this](TQlCall &c) { tableName = c.Text(0); });
    auto schema = flag(includeTableSchema);
    members.Property(NetDataSetDisp::IncludeTableSchema, "IncludeTableSchema", K::Bool, schema.first, schema.second);
    auto logFlag = flag(logToKuaRequest);
    members.Property(NetDataSetDisp::LogToKuaRequest, "LogToKuaRequest", K::Bool, logFlag.first, logFlag.second);
    // Each change drops the sorted views at once and they are built again on the next locate: a bulk load
    // has nothing more to suspend.
    members.Method(NetDataSetDisp::BeginLoad, "BeginLoad", {}, [](TQlCall &) {});
    members.Method(NetDataSetDisp::EndLoad, "EndLoad", {}, [](TQlCall &) {});
    auto other = flag(flagProperty);
    members.Property(NetDataSetDisp::FlagProperty, "FlagProperty", K::Bool, other.first, other.second);
    // Returns the parameter names as text, one to a line, and leaves the parameter list of the
    // data set as it is.
    members.Method(NetDataSetDisp::AddParamsFromSql, "AddParamsFromSql", {{"sql", K::Text}},
                   [](TQlCall &c) { c.Result = ParamsFromSql(c.Text(0)).join(QStringLiteral("\r\n")); });
}

// ---- field --------------------------------------------------------------------------------------------

TQlNetField::TQlNetField() { BuildMembers(); }

TQlNetField::TQlNetField(TQlNetDataSet *owner, const QString &name) : dataSet(owner), columnName(name)
{
    BuildMembers();
}

TQlNetField::~TQlNetField() = default;

void *TQlNetField::QueryInterfaceImpl(const QlGuid &iid)
{
    return DispatchFace(static_cast<INetField *>(this), iid, IID_INetField);
}

// Looks the column up on each use, as its position changes when other columns are removed. It also
// serves as the check that the field still has a data set and a column, so handlers call it before
// they rely on either.
int TQlNetField::Column() const
{
    if (!dataSet)
        throw EQlFailure(QStringLiteral("The field %1 belongs to no data set.").arg(columnName));
    const int c = dataSet->ColumnIndex(columnName);
    if (c < 0)
        throw EQlFailure(QStringLiteral("Column '%1' does not belong to the table.").arg(columnName));
    return c;
}

void TQlNetField::BuildMembers()
{
    using K = TQlArgKind;
    // Reads that give a fixed answer when the table has no rows or the value is null.
    auto read = [this](Variant whenEmpty, std::function<Variant(const Variant &)> convert) {
        return TQlHandler([this, whenEmpty, convert](TQlCall &c) {
            // The column is resolved before the test for rows, so a detached field raises an error
            // even where an empty table would give the fixed answer.
            const int col = Column();
            if (!dataSet->HasRows()) {
                c.Result = whenEmpty;
                return;
            }
            const Variant v = dataSet->CurrentValue(col);
            c.Result = VarIsNull(v) ? whenEmpty : convert(v);
        });
    };
    // Wraps a handler so that its errors carry the field name. An EQlFailure is extended and
    // thrown on with what it already holds; another exception becomes an EQlFailure with the same
    // message.
    auto withContext = [this](TQlHandler h) {
        return TQlHandler([this, h](TQlCall &c) {
            try {
                h(c);
            } catch (EQlFailure &e) {
                e.Context.append({QStringLiteral("FieldName"), columnName});
                throw;
            } catch (const Exception &e) {
                EQlFailure f(e.Message());
                f.Context.append({QStringLiteral("FieldName"), columnName});
                throw f;
            }
        });
    };
    // The one setter behind the value properties. The column's type and not the property decides
    // what is stored: the number 5 set through AsInteger on a System.String column becomes the
    // text "5".
    auto put = [this](TQlCall &c) { dataSet->SetCurrentValue(Column(), c.Args.back()); };
    // Getter and setter for a setting kept with the column under the given name. Until it is set,
    // the getter answers the absent value, as it does for a field without a data set.
    auto columnProp = [this](const QString &name, Variant absent) {
        return std::make_pair(TQlHandler([this, name, absent](TQlCall &c) {
                                  const Variant v = dataSet ? dataSet->ColumnProperty(Column(), name) : Variant();
                                  c.Result = VarIsEmpty(v) ? absent : v;
                              }),
                              TQlHandler([this, name](TQlCall &c) { dataSet->SetColumnProperty(Column(), name, c.Args.back()); }));
    };

    members.Property(NetFieldDisp::AsString, "AsString", K::Text,
                     withContext(read(QString(), [](const Variant &v) { return Variant(SafeText(v)); })),
                     withContext(put));
    members.Property(NetFieldDisp::AsInteger, "AsInteger", K::Int,
                     withContext(read(0, [](const Variant &v) { return VarAsType(v, varInteger); })), withContext(put));
    members.Property(NetFieldDisp::FieldName, "FieldName", K::Text, [this](TQlCall &c) {
        // Called only for its check: a field whose column is gone fails here and does not answer
        // with an outdated name.
        Column();
        c.Result = columnName;
    });
    members.Property(
            NetFieldDisp::DataType, "DataType", K::Text, [this](TQlCall &c) { c.Result = dataSet ? dataSet->ColumnType(Column()) : QString(); },
            withContext([this](TQlCall &c) { dataSet->SetColumnType(Column(), c.Text(0)); }));
    members.Property(NetFieldDisp::AsBase64String, "AsBase64String", K::Text, withContext([this](TQlCall &c) {
                         const int col = Column();
                         // An empty table is treated like a null value, and both fail below as not
                         // being a byte array. AsBytes differs and leaves its result unset for
                         // them.
                         const Variant v = dataSet->HasRows() ? dataSet->CurrentValue(col) : Variant::Null();
                         if (VarType(v) != (varArray | varByte))
                             throw EQlFailure(QStringLiteral("Unable to cast object of type '%1' to type 'System.Byte[]'.")
                                                      .arg(VarIsNull(v) ? QStringLiteral("System.DBNull") : VarTypeName(VarType(v))));
                         c.Result = QString::fromLatin1(Base64Encode(v.ToBytes()));
                     }),
                     withContext(put));
    // A double: amounts keep their precision.
    members.Property(NetFieldDisp::AsFloat, "AsFloat", K::Double,
                     withContext(read(0.0, [](const Variant &v) { return VarAsType(v, varDouble); })), withContext(put));
    members.Property(NetFieldDisp::AsDateTime, "AsDateTime", K::Date,
                     withContext(read(TDateTime(kMinDateTime), [](const Variant &v) { return VarAsType(v, varDate); })),
                     withContext(put));
    members.Property(NetFieldDisp::Value, "Value", K::Any, withContext(read(Variant::Null(), [](const Variant &v) { return v; })),
                     withContext(put));
    // Asks for the current row directly, so a table without rows raises an error here and gives no
    // fixed answer.
    members.Property(NetFieldDisp::IsNull, "IsNull", K::Bool,
                     withContext([this](TQlCall &c) { c.Result = VarIsNull(dataSet->CurrentValue(Column())); }));
    members.Property(NetFieldDisp::AsBoolean, "AsBoolean", K::Bool,
                     withContext(read(false, [](const Variant &v) { return VarAsType(v, varBoolean); })), withContext(put));
    auto key = columnProp(QStringLiteral("IsKey"), false);
    members.Property(NetFieldDisp::IsKey, "IsKey", K::Bool, withContext(key.first), withContext(key.second));
    auto autoInc = columnProp(QStringLiteral("AutoIncrement"), false);
    members.Property(NetFieldDisp::AutoIncrement, "AutoIncrement", K::Bool, withContext(autoInc.first),
                     withContext(autoInc.second));
    auto readOnly = columnProp(QStringLiteral("ReadOnly"), false);
    members.Property(NetFieldDisp::ReadOnly, "ReadOnly", K::Bool, withContext(readOnly.first), withContext(readOnly.second));
    // The two provider types differ only in the property name they are stored under. Handlers
    // outlive the loop, so each captures its own copy of that name.
    for (auto [id, name] : {std::pair<int32_t, const char *>{NetFieldDisp::OracleProviderType, "OracleProviderType"},
                            {NetFieldDisp::MsProviderType, "MsProviderType"}}) {
        const QString prop = QString::fromLatin1(name);
        members.Property(
                id, name, K::Int, withContext([this, prop](TQlCall &c) {
                    const int col = Column();
                    const Variant v = dataSet->ColumnProperty(col, prop);
                    // The default is worked out at each read and not stored, so it follows a later
                    // change of the column type until the host sets a number of its own.
                    c.Result = VarIsEmpty(v) ? Variant(QlDefaultProviderType(dataSet->ColumnType(col))) : v;
                }),
                withContext([this, prop](TQlCall &c) { dataSet->SetColumnProperty(Column(), prop, c.Int(0)); }));
    }
    members.Property(NetFieldDisp::AsBytes, "AsBytes", K::Any, withContext([this](TQlCall &c) {
                         const int col = Column();
                         const Variant v = dataSet->HasRows() ? dataSet->CurrentValue(col) : Variant::Null();
                         // Null leaves the result unset, while a value of another type, such as
                         // text, is an error and is not converted to bytes.
                         if (VarIsNull(v))
                             return;
                         if (VarType(v) != (varArray | varByte))
                             throw EQlFailure(QStringLiteral("Unable to cast object of type '%1' to type 'System.Byte[]'.")
                                                      .arg(VarTypeName(VarType(v))));
                         c.Result = v;
                     }),
                     withContext(put));
    auto size = columnProp(QStringLiteral("Size"), 0);
    members.Property(NetFieldDisp::Size, "Size", K::Int, withContext(size.first), withContext(size.second));
    members.Property(NetFieldDisp::IsChanged, "IsChanged", K::Bool,
                     withContext([this](TQlCall &c) { c.Result = dataSet->CurrentValueChanged(Column()); }));
}
