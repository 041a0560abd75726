#include "StandIn/AppServer/MetadataHandlers.h"
#include "StandIn/AppServer/PacketWriter.h"
#include "StandIn/AppServer/SessionServiceHandlers.h"

#include "Client/transport/wire/kPayload.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/Exception.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/Statement.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <sqlite3.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <vector>

// The synchronisation answers each pass with the tables the client names in ServerData: a table whose
// structure version the client does not hold (or every table, when its row version is unknown, newer than
// ours or the roles changed) goes whole ("ALL:"); otherwise the tombstones ("DEL:", keys only) and the rows
// ("UPD:") whose row version is above the client's. The new version list rides in DetailViewSelectedRows;
// its row version is the one of the first exchange, so that a change made while the passes run is sent
// again next time rather than lost.

namespace {

const QString MaxRowVersionName = QStringLiteral("§MAX_kRowVersion§");
const QString RolesModifiedName = QStringLiteral("§RolesModified§");

struct TMetaTable
{
    QString Name;
    int Pass = 0;
    qint64 StructureVersion = 0;
    QString ScopeColumn; // rows a user sees: those whose scope column holds his value
};

std::vector<TMetaTable> LoadTables(sqlite3 *db)
{
    std::vector<TMetaTable> tables;
    TStatement st(db, "SELECT name, pass, structure_version, COALESCE(scope_column, '') FROM dv_metadata_table "
                      "ORDER BY list_order");
    while (st.Step())
        tables.push_back({st.Text(0), int(st.Int(1)), st.Int(2), st.Text(3)});
    return tables;
}

qint64 CurrentRowVersion(sqlite3 *db)
{
    TStatement st(db, "SELECT value FROM dv_rowversion WHERE id = 1");
    if (!st.Step())
        throw Exception(QStringLiteral("The row version counter is missing"));
    return st.Int(0);
}

QString HexVersion(qint64 value) { return QStringLiteral("%1").arg(value, 16, 16, QLatin1Char('0')).toUpper(); }

// -1 for an empty or malformed value: the client then holds no usable row version.
qint64 ParseHexVersion(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{1,16}$"));
    if (!hex.match(text).hasMatch())
        return -1;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 16);
    return ok && value >= 0 ? value : -1;
}

// The first value of a name in "name=value" lines, names compared without regard to case.
QString LineValue(const QString &text, const QString &name)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    for (const QString &line : text.split(breaks)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QStringView lineName = eq < 0 ? QStringView(line) : QStringView(line).left(eq);
        if (lineName.compare(name, Qt::CaseInsensitive) == 0)
            return eq < 0 ? QString() : line.mid(eq + 1);
    }
    return QString();
}

QByteArray QuotedName(const QString &name)
{
    QByteArray quoted = name.toUtf8();
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

// The table's columns as the client gets them, from the declared SQLite types.
std::vector<TPacketColumn> Columns(sqlite3 *db, const QString &table)
{
    static const QRegularExpression sized(QStringLiteral("^(?:VARCHAR|CHAR)\\((\\d+)\\)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    std::vector<TPacketColumn> columns;
    TStatement st(db, "PRAGMA table_info(" + QuotedName(table) + ")");
    while (st.Step()) {
        TPacketColumn c;
        c.Name = st.Text(1);
        if (c.Name.compare(QLatin1String("kRowVersion"), Qt::CaseInsensitive) == 0)
            continue;
        const QString type = st.Text(2).trimmed().toUpper();
        const QRegularExpressionMatch m = sized.match(type);
        if (m.hasMatch()) {
            c.Type = ftWideString;
            c.Size = m.captured(1).toInt();
        } else if (type == QLatin1String("INTEGER")) {
            c.Type = ftInteger;
        } else if (type == QLatin1String("TEXT")) {
            c.Type = ftWideMemo;
        } else if (type == QLatin1String("DATETIME")) {
            c.Type = ftDateTime;
        } else if (type == QLatin1String("FLOAT")) {
            c.Type = ftFloat;
        } else if (type == QLatin1String("BLOB")) {
            c.Type = ftBlob;
        } else {
            throw Exception(QStringLiteral("Column %1.%2 has the type \"%3\", which the metadata does not use")
                                    .arg(table, c.Name, type));
        }
        columns.push_back(c);
    }
    if (columns.empty())
        throw Exception(QStringLiteral("The metadata table \"%1\" does not exist").arg(table));
    return columns;
}

QByteArray SelectColumns(const std::vector<TPacketColumn> &columns)
{
    QByteArray list;
    for (const TPacketColumn &c : columns) {
        if (!list.isEmpty())
            list += ", ";
        list += QuotedName(c.Name);
    }
    return list;
}

struct TSession
{
    qint64 UserId = -1;
    QString Language;
};

TSession SessionOf(TRequestContext &ctx)
{
    TSession session;
    session.UserId = ctx.SessionUser();
    session.Language = SessionLanguage(ctx);
    const QString chosen = ctx.BodyValue("LoginLanguage").trimmed();
    if (!chosen.isEmpty())
        session.Language = chosen;
    return session;
}

QString ScopeValue(const TMetaTable &table, const TSession &session)
{
    if (table.ScopeColumn.isEmpty())
        return QString();
    if (table.ScopeColumn.compare(QLatin1String("kusUserId"), Qt::CaseInsensitive) == 0)
        return QString::number(session.UserId);
    return session.Language;
}

QByteArray ScopeCondition(const TMetaTable &table)
{
    return table.ScopeColumn.isEmpty() ? QByteArray("1 = 1") : QuotedName(table.ScopeColumn) + " = ?1";
}

QString KeyField(const TMetaTable &table) { return table.Name + QStringLiteral("Id"); }

// The tabs' start layouts are each user's own where he has set one (request 150).
bool HasUserStartLayouts(const TMetaTable &table)
{
    return table.Name.compare(QLatin1String("ksScreenView"), Qt::CaseInsensitive) == 0;
}

bool IsStartLayoutColumn(const QString &name)
{
    return name.compare(QLatin1String("ksLayoutId"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("Detail_ksLayoutId"), Qt::CaseInsensitive) == 0;
}

// What the rows are read from: the table, or for the tabs the table with the user's own start layouts laid
// over it, a row counting as changed when either changed.
QByteArray RowSource(const TMetaTable &table, const std::vector<TPacketColumn> &columns, qint64 userId)
{
    if (!HasUserStartLayouts(table))
        return QuotedName(table.Name);
    QByteArray list;
    for (const TPacketColumn &c : columns) {
        const QByteArray name = QuotedName(c.Name);
        list += IsStartLayoutColumn(c.Name) ? "COALESCE(u." + name + ", t." + name + ") AS " + name : "t." + name;
        list += ", ";
    }
    return "(SELECT " + list + "MAX(t.kRowVersion, COALESCE(u.kRowVersion, 0)) AS kRowVersion FROM " +
           QuotedName(table.Name) + " t LEFT JOIN dv_user_start_layout u ON u.ksScreenViewId = t.ksScreenViewId " +
           "AND u.kusUserId = " + QByteArray::number(userId) + ") AS " + QuotedName(table.Name);
}

QByteArray WholePacket(sqlite3 *db, const TMetaTable &table, const QString &scope, qint64 userId)
{
    const std::vector<TPacketColumn> columns = Columns(db, table.Name);
    TStatement st(db, "SELECT " + SelectColumns(columns) + " FROM " + RowSource(table, columns, userId) + " WHERE " +
                              ScopeCondition(table) + " ORDER BY " + QuotedName(KeyField(table)));
    if (!table.ScopeColumn.isEmpty())
        st.Bind(1, scope);
    return RowsPacket(st, table.Name, columns, nullptr);
}

QByteArray ChangedPacket(sqlite3 *db, const TMetaTable &table, const QString &scope, qint64 userId, qint64 since,
                         int &rows)
{
    const std::vector<TPacketColumn> columns = Columns(db, table.Name);
    TStatement st(db, "SELECT " + SelectColumns(columns) + " FROM " + RowSource(table, columns, userId) + " WHERE " +
                              ScopeCondition(table) + " AND kRowVersion > ?2 ORDER BY " +
                              QuotedName(KeyField(table)));
    if (!table.ScopeColumn.isEmpty())
        st.Bind(1, scope);
    st.Bind(2, since);
    return RowsPacket(st, table.Name, columns, &rows);
}

QByteArray DeletedPacket(sqlite3 *db, const TMetaTable &table, const QString &scope, qint64 since, int &rows)
{
    TStatement st(db, "SELECT DISTINCT key_id FROM dv_metadata_deleted WHERE table_name = ?1 AND scope = ?2 AND "
                      "kRowVersion > ?3 ORDER BY key_id");
    st.Bind(1, table.Name);
    st.Bind(2, scope);
    st.Bind(3, since);
    return RowsPacket(st, table.Name, {{KeyField(table), ftInteger, 0}}, &rows);
}

// What makes a whole table's packet stale: its structure, its newest row and its newest deletion.
QString TableStamp(sqlite3 *db, const TMetaTable &table, qint64 userId)
{
    TStatement rows(db, "SELECT COALESCE(MAX(kRowVersion), 0) FROM " + QuotedName(table.Name));
    rows.Step();
    TStatement deleted(db, "SELECT COALESCE(MAX(kRowVersion), 0) FROM dv_metadata_deleted WHERE table_name = ?1");
    deleted.Bind(1, table.Name);
    deleted.Step();
    QString stamp = QStringLiteral("%1/%2/%3").arg(table.StructureVersion).arg(rows.Int(0)).arg(deleted.Int(0));
    if (HasUserStartLayouts(table)) {
        TStatement own(db, "SELECT COALESCE(MAX(kRowVersion), 0) FROM dv_user_start_layout WHERE kusUserId = ?1");
        own.Bind(1, userId);
        own.Step();
        stamp += QStringLiteral("/%1").arg(own.Int(0));
    }
    return stamp;
}

QString EncodeData(const QByteArray &packet)
{
    return QString::fromLatin1(Base64Encode(CompressBytes(packet)));
}

// A packet cut in the middle, as a damaged transfer or a broken server leaves it.
QByteArray Damaged(const QByteArray &packet) { return packet.left(packet.size() / 2); }

// Whole tables are asked for again by every new user and every cold cache; they are kept encoded until
// their table changes. Only the handler touches it, under the server's lock.
struct TWholeTableCache
{
    struct Entry
    {
        QString Stamp;
        QString Data;
    };
    QHash<QString, Entry> Entries; // "table|scope"
};

QString VersionLines(const std::vector<TMetaTable> &tables)
{
    QString text;
    for (const TMetaTable &t : tables)
        text += t.Name + QLatin1Char('=') + QString::number(t.StructureVersion) + QLatin1String("\r\n");
    return text;
}

void Synchronise(TRequestContext &ctx, TWholeTableCache &cache)
{
    sqlite3 *db = ctx.Db();
    const TSession session = SessionOf(ctx);
    bool ok = false;
    const int pass = ctx.BodyValue("SubDetailViewPosition").trimmed().toInt(&ok);
    if (!ok || pass < 1 || pass > 4)
        throw Exception(QStringLiteral("The metadata synchronisation names no pass from 1 to 4."));
    const QStringList names = ctx.BodyValue("ServerData").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (names.isEmpty())
        throw Exception(QStringLiteral("The metadata synchronisation names no table."));

    const std::vector<TMetaTable> tables = LoadTables(db);
    const QString local = ctx.BodyValue("SubDetailViewSelectedRows");
    const qint64 localMax = ParseHexVersion(LineValue(local, MaxRowVersionName));
    const qint64 serverMax = CurrentRowVersion(db);
    const QString roles = MetadataRolesModified(db);
    const bool everything = localMax < 0 || localMax > serverMax || LineValue(local, RolesModifiedName) != roles;

    // Every exchange after the first (the next pass, or the retry of a pass) carries the previous reply and
    // keeps its row version: tables merged before a change made meanwhile must get that change next time.
    qint64 replyMax = serverMax;
    const qint64 first = ParseHexVersion(LineValue(ctx.BodyValue("DetailViewSelectedRows"), MaxRowVersionName));
    if (first >= 0 && first <= serverMax)
        replyMax = first;

    QStringList items;
    for (const QString &name : names) {
        const TMetaTable *table = nullptr;
        for (const TMetaTable &t : tables)
            if (t.Name == name)
                table = &t;
        if (!table)
            throw Exception(QStringLiteral("\"%1\" is no metadata table of this server.").arg(name));
        if (table->Pass != pass)
            throw Exception(QStringLiteral("The table \"%1\" belongs to pass %2, not %3.").arg(name).arg(table->Pass).arg(pass));
        const QString scope = ScopeValue(*table, session);
        const bool damage = ctx.Server().TakeMetadataFault(name);
        const bool whole = everything || LineValue(local, name) != QString::number(table->StructureVersion);
        if (whole) {
            if (damage) {
                items << name + QStringLiteral(":ALL:") +
                                 EncodeData(Damaged(WholePacket(db, *table, scope, session.UserId)));
                continue;
            }
            QString key = name + QLatin1Char('|') + scope;
            if (HasUserStartLayouts(*table))
                key += QLatin1Char('|') + QString::number(session.UserId);
            const QString stamp = TableStamp(db, *table, session.UserId);
            auto it = cache.Entries.find(key);
            if (it == cache.Entries.end() || it->Stamp != stamp)
                it = cache.Entries.insert(key, {stamp, EncodeData(WholePacket(db, *table, scope, session.UserId))});
            items << name + QStringLiteral(":ALL:") + it->Data;
            continue;
        }
        int rows = 0;
        QByteArray packet = DeletedPacket(db, *table, scope, localMax, rows);
        if (rows > 0)
            items << name + QStringLiteral(":DEL:") + EncodeData(damage ? Damaged(packet) : packet);
        packet = ChangedPacket(db, *table, scope, session.UserId, localMax, rows);
        if (rows > 0)
            items << name + QStringLiteral(":UPD:") + EncodeData(damage ? Damaged(packet) : packet);
    }
    ctx.SetBodyValue("ClientData", items.join(QLatin1Char('@')));
    ctx.SetBodyValue("DetailViewSelectedRows", VersionLines(tables) + MaxRowVersionName + QLatin1Char('=') +
                                                       HexVersion(replyMax) + QLatin1String("\r\n") +
                                                       RolesModifiedName + QLatin1Char('=') + roles +
                                                       QLatin1String("\r\n"));
}

// The syntax editor's completion metadata (159): for views, view specifications and variables the row
// version text in the three *SelectedRows, and the whole table, packed, in the matching
// *_AgregateFunctionFields only when the client sent another version.
QByteArray XmlEscaped(const QString &text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\r'), QLatin1String("&#xD;")).toUtf8();
}

QByteArray SchemaType(const TPacketColumn &c)
{
    switch (c.Type) {
    case ftInteger:
        return "xs:int";
    case ftFloat:
        return "xs:double";
    case ftDateTime:
        return "xs:dateTime";
    case ftBlob:
        return "xs:base64Binary";
    default:
        return "xs:string";
    }
}

// The rows as the table XML with its inline schema (docs/table-xml.md): the form the library's data set
// reads from a ".dt" file once inflated.
QByteArray TableXml(TStatement &st, const QString &table, const std::vector<TPacketColumn> &columns)
{
    const QByteArray name = XmlEscaped(table);
    QByteArray xml = "<?xml version=\"1.0\" standalone=\"yes\"?>\n<NewDataSet>\n"
                     "  <xs:schema id=\"NewDataSet\" xmlns=\"\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                     "xmlns:msdata=\"urn:schemas-microsoft-com:xml-msdata\">\n"
                     "    <xs:element name=\"NewDataSet\" msdata:IsDataSet=\"true\" msdata:MainDataTable=\"" + name +
                     "\"><xs:complexType><xs:choice minOccurs=\"0\" maxOccurs=\"unbounded\">\n"
                     "      <xs:element name=\"" + name + "\"><xs:complexType><xs:sequence>\n";
    for (const TPacketColumn &c : columns)
        xml += "        <xs:element name=\"" + XmlEscaped(c.Name) + "\" type=\"" + SchemaType(c) + "\" minOccurs=\"0\" />\n";
    xml += "      </xs:sequence></xs:complexType></xs:element>\n"
           "    </xs:choice></xs:complexType></xs:element>\n  </xs:schema>\n";
    while (st.Step()) {
        xml += "  <" + name + ">";
        for (int i = 0; i < int(columns.size()); ++i) {
            if (st.IsNull(i))
                continue; // a missing element is a null value
            const TPacketColumn &c = columns[size_t(i)];
            QByteArray value;
            if (c.Type == ftInteger) {
                value = QByteArray::number(st.Int(i));
            } else if (c.Type == ftFloat) {
                value = QByteArray::number(sqlite3_column_double(st.Handle(), i), 'g', 17);
            } else if (c.Type == ftDateTime) {
                value = DateTimeToQDateTime(StoredDate(st.Text(i), table + QLatin1Char('.') + c.Name))
                                .toString(Qt::ISODateWithMs).toLatin1();
            } else if (c.Type == ftBlob) {
                const auto *data = static_cast<const char *>(sqlite3_column_blob(st.Handle(), i));
                value = QByteArray(data, sqlite3_column_bytes(st.Handle(), i)).toBase64();
            } else {
                value = XmlEscaped(st.Text(i));
            }
            const QByteArray column = XmlEscaped(c.Name);
            xml += "<" + column + ">" + value + "</" + column + ">";
        }
        xml += "</" + name + ">\n";
    }
    return xml + "</NewDataSet>\n";
}

// One gzip stream of the bytes, as the program writes its ".dt" table files.
QByteArray Gzipped(const QByteArray &data)
{
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw Exception(QStringLiteral("The table file cannot be compressed"));
    QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 32, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    const qsizetype written = qsizetype(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        throw Exception(QStringLiteral("The table file cannot be compressed"));
    out.truncate(written);
    return out;
}

// The whole table the user sees as a gzip table file.
QByteArray WholeTableFile(sqlite3 *db, const TMetaTable &table, const QString &scope, qint64 userId)
{
    const std::vector<TPacketColumn> columns = Columns(db, table.Name);
    TStatement st(db, "SELECT " + SelectColumns(columns) + " FROM " + RowSource(table, columns, userId) + " WHERE " +
                              ScopeCondition(table) + " ORDER BY " + QuotedName(KeyField(table)));
    if (!table.ScopeColumn.isEmpty())
        st.Bind(1, scope);
    return Gzipped(TableXml(st, table.Name, columns));
}

// The syntax editor's metadata (request 159): each table the program writes as a ".dt" file beside its
// metadata, sent as the Base64 of that file.
void EditorMetadata(TRequestContext &ctx)
{
    const TSession session = SessionOf(ctx);
    const std::vector<TMetaTable> tables = LoadTables(ctx.Db());
    static const struct
    {
        const char *Table, *Version, *Data;
    } parts[] = {{"ksView", "MasterViewSelectedRows", "Master_AgregateFunctionFields"},
                 {"ksViewSpec", "DetailViewSelectedRows", "Detail_AgregateFunctionFields"},
                 {"ksVariable", "SubDetailViewSelectedRows", "SubDetail_AgregateFunctionFields"}};
    for (const auto &part : parts) {
        const auto table = std::find_if(tables.begin(), tables.end(),
                                        [&](const TMetaTable &t) { return t.Name == QLatin1String(part.Table); });
        if (table == tables.end())
            throw Exception(QStringLiteral("The metadata table %1 is missing").arg(QLatin1String(part.Table)));
        const QString stamp = TableStamp(ctx.Db(), *table, session.UserId);
        const bool current = ctx.BodyValue(part.Version) == stamp;
        ctx.SetBodyValue(part.Data, current ? QString()
                                            : QString::fromLatin1(Base64Encode(WholeTableFile(
                                                      ctx.Db(), *table, ScopeValue(*table, session), session.UserId))));
        ctx.SetBodyValue(part.Version, stamp);
    }
}

} // namespace

void RegisterMetadataHandlers(THandlerRegistry &registry)
{
    auto cache = std::make_shared<TWholeTableCache>();
    registry.Register(26, [cache](TRequestContext &ctx) { Synchronise(ctx, *cache); });
    registry.Register(159, EditorMetadata);
}

QString MetadataVersionText(sqlite3 *db) { return VersionLines(LoadTables(db)); }

QString MetadataMaxRowVersionHex(sqlite3 *db) { return HexVersion(CurrentRowVersion(db)); }

QString MetadataRolesModified(sqlite3 *db)
{
    TStatement st(db, "SELECT value FROM dv_meta WHERE name = 'roles_modified'");
    return st.Step() ? st.Text(0) : QString();
}

QString MetadataUserVariableLines(sqlite3 *db)
{
    return MaxRowVersionName + QLatin1Char('=') + MetadataMaxRowVersionHex(db) + QLatin1String("\r\n") +
           RolesModifiedName + QLatin1Char('=') + MetadataRolesModified(db) + QLatin1String("\r\n");
}

bool TAppServer::SetLoginFault(const QString &fault)
{
    static const QStringList known{QString(), QStringLiteral("appcert"), QStringLiteral("abandon"),
                                   QStringLiteral("askpassword"), QStringLiteral("redirect"),
                                   QStringLiteral("redirect-always"), QStringLiteral("update")};
    const QString name = fault.section(QLatin1Char('='), 0, 0);
    const QString address = fault.section(QLatin1Char('='), 1);
    if (!known.contains(name) || (!address.isEmpty() && !name.startsWith(QLatin1String("redirect"))))
        return false;
    loginFault = name;
    loginRedirect = address.isEmpty() ? QStringLiteral("https://webapp.example.com/dvnet") : address;
    loginFaultCount = 0;
    return true;
}

void TAppServer::SetMetadataFault(const QString &table, int times)
{
    std::lock_guard guard(lock);
    metadataFaultTable = table;
    metadataFaultTimes = table.isEmpty() ? 0 : times;
}

bool TAppServer::TakeMetadataFault(const QString &table)
{
    if (metadataFaultTimes == 0 || table != metadataFaultTable)
        return false;
    if (metadataFaultTimes > 0)
        --metadataFaultTimes;
    return true;
}
