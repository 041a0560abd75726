/*
 * Answers XML requests against an SQLite database that is seeded from demo scripts. A late-bound
 * call reaches ServerRequest, which unpacks the envelope and hands the text to ServerRequestUtf8;
 * that parses it, finds the handler for the request type and returns the same document, edited in
 * place, as the reply. Handlers work through TRequestContext and run one at a time under the
 * server's lock, which also covers the session and login-failure state they share. The constructor
 * must open, seed and migrate the database before the handlers are registered. The caller's
 * address and the slot for a delayed reply are kept per thread and set by scope objects around a
 * call.
 */
#include "StandIn/AppServer/AppServer.h"
#include "Platform/rtl/ScopeGuard.h"
#include "StandIn/AppServer/Passwords.h"
#include "StandIn/AppServer/DocumentHandlers.h"
#include "StandIn/AppServer/GridDataHandlers.h"
#include "StandIn/AppServer/ActivityHandlers.h"
#include "StandIn/AppServer/RecordChangeHandlers.h"
#include "StandIn/AppServer/RecordSaveHandlers.h"
#include "StandIn/AppServer/RecordListHandlers.h"
#include "StandIn/AppServer/FieldCheckHandlers.h"
#include "StandIn/AppServer/RecordHandlers.h"
#include "StandIn/AppServer/LayoutHandlers.h"
#include "StandIn/AppServer/SessionServiceHandlers.h"
#include "StandIn/AppServer/LookupHandlers.h"
#include "StandIn/AppServer/ProgramTreeHandlers.h"
#include "StandIn/AppServer/ReportHandlers.h"
#include "StandIn/AppServer/ScreenHandlers.h"
#include "StandIn/AppServer/ViewerHandlers.h"
#include "StandIn/AppServer/ShellHandlers.h"
#include "StandIn/AppServer/Statement.h"
#include "StandIn/AppServer/UserPreferenceHandlers.h"

#include "Client/transport/wire/kDataBlockInterpreter.h"
#include "Client/transport/wire/kPayload.h"
#include "Platform/rtl/Compression.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLParser.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <mutex>
#include <thread>

namespace {

// Applies to the unpacked text, not the envelope. ServerRequestUtf8 checks it before parsing and
// passes it on as the parser's byte limit.
constexpr int kMaxRequestBytes = 256 * 1024 * 1024;
// Failures further apart than this start the count again; names and addresses kept at most.
constexpr auto kLoginFailureMemory = std::chrono::minutes(15);
// Bounds two separate stores: the in-memory map of CountFailure and the rows of dv_login_failure.
constexpr size_t kMaxLoginFailureKeys = 10000;

// TPeerScope sets this for the length of a call. A thread without such a scope counts as "local",
// both for sessions and for login failures.
thread_local QString currentPeer = QStringLiteral("local");
// Where the current thread's delayed reply waits instead of sleeping (TReplyDeferral).
thread_local std::chrono::milliseconds *tDeferredReply = nullptr;

// The demo database as the scripts left it, for the day it was made (TAppServer::Seed).
struct TSeededImage
{
    // Seed holds this from its look at the image until the image is stored, so of two servers
    // created at once the second waits and then copies instead of running the scripts too.
    std::mutex lock;
    // Null until a first seeding in this process has been copied completely.
    sqlite3 *db = nullptr;
    // The UTC date in ISO form, compared as text with today's.
    QString day;
    ~TSeededImage() { sqlite3_close(db); }
};

// A function-local static is built on first use, even when several threads arrive together, and
// its destructor closes the image at exit.
TSeededImage &SeededImage()
{
    static TSeededImage image;
    return image;
}

// Every page of from's main database into to's, which it replaces.
void CopyDatabase(sqlite3 *from, sqlite3 *to)
{
    // SQLite stores the errors of a backup in the destination connection, so the messages are read
    // from "to", not "from".
    sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        throw Exception(QStringLiteral("Cannot copy the demo database: %1").arg(QString::fromUtf8(sqlite3_errmsg(to))));
    // The argument -1 copies all remaining pages in one step. The finish call must follow even a
    // failed step, because it frees the backup object. Both results are checked: a step that met a
    // locked database can still be followed by a finish that returns SQLITE_OK.
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK)
        throw Exception(QStringLiteral("Cannot copy the demo database: %1").arg(QString::fromUtf8(sqlite3_errmsg(to))));
}

// One statement with its parameters bound as whole numbers; the first column of its first row, or -1.
qint64 IntegerQuery(sqlite3 *db, const char *sql, std::initializer_list<qint64> values)
{
    // A NULL in the first column and a result without rows both give -1, so a caller can test for
    // existence with ">= 0". Statements that return no rows, such as UPDATE, run here as well and
    // also give -1.
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw Exception(QString::fromUtf8(sqlite3_errmsg(db)));
    auto finalize = ScopeGuard([stmt] { sqlite3_finalize(stmt); });
    // SQLite numbers parameters from 1, so the first value in the list becomes ?1, wherever that
    // stands in the SQL.
    int index = 1;
    for (qint64 v : values)
        sqlite3_bind_int64(stmt, index++, v);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return sqlite3_column_type(stmt, 0) == SQLITE_NULL ? -1 : sqlite3_column_int64(stmt, 0);
    if (rc != SQLITE_DONE)
        throw Exception(QString::fromUtf8(sqlite3_errmsg(db)));
    return -1;
}

// Looks at direct children only and returns the first match. A null parent gives null, so the
// result of one lookup can be passed straight to the next or to TextOf.
xmlNode *Child(xmlNode *parent, const char *name)
{
    for (xmlNode *n = parent ? parent->children : nullptr; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST name) == 0)
            return n;
    }
    return nullptr;
}

QString TextOf(xmlNode *node)
{
    if (!node)
        return QString();
    // libxml2 allocates this text for the caller, so it is freed once QString has its own copy.
    xmlChar *text = xmlNodeGetContent(node);
    const QString result = QString::fromUtf8(reinterpret_cast<const char *>(text));
    xmlFree(text);
    return result;
}

// The string may hold several statements; SQLite stops at the first that fails, and the ones
// before it stay in effect unless a transaction around the call is rolled back.
void Exec(sqlite3 *db, const QByteArray &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The message is copied before sqlite3_free releases the buffer it points to.
        const QString message = QString::fromUtf8(error ? error : "SQLite error");
        sqlite3_free(error);
        throw Exception(message);
    }
}

// The server object as the client's late-bound calls see it.
class TServerObject : public IDispatch
{
public:
    explicit TServerObject(TAppServer &server) : server(server) {}

    // The numbers returned here are the ones Invoke tests, so a new method needs an entry in both.
    // An unknown name gives -1, which Invoke answers with DISP_E_MEMBERNOTFOUND.
    int GetIDsOfName(const QString &name) override
    {
        if (name.compare(QLatin1String("ServerRequest"), Qt::CaseInsensitive) == 0)
            return 1;
        if (name.compare(QLatin1String("SetDllDirectCall"), Qt::CaseInsensitive) == 0)
            return 2;
        if (name.compare(QLatin1String("GetFile"), Qt::CaseInsensitive) == 0)
            return 3;
        return -1;
    }

    Variant Invoke(int dispId, const std::vector<Variant> &args) override
    {
        if (dispId == 1) {
            if (args.size() != 2 || !args[1].IsByRef())
                throw Exception(QStringLiteral("ServerRequest takes the request and a reply by reference"));
            Variant reply = server.ServerRequest(args[0].Deref());
            // The arguments are const, so the by-reference variant is copied first; the copy still
            // refers to the caller's variable, and assigning through it delivers the reply there.
            // The call's own result stays empty.
            Variant out = args[1];
            out.AssignThrough(reply);
            return Variant();
        }
        if (dispId == 2) {
            if (args.size() != 3)
                throw Exception(QStringLiteral("SetDllDirectCall takes three arguments"));
            directCallMode = args[0].ToInt();
            sqlServerName = args[1].ToString();
            sqlDatabaseName = args[2].ToString();
            return Variant();
        }
        if (dispId == 3) {
            if (args.size() < 2 || args.size() > 3 || !args[0].IsByRef())
                throw Exception(QStringLiteral("GetFile takes the data by reference, the file name and a catalogue"));
            // Here the output is the first argument, unlike ServerRequest, where it is the second.
            // A missing catalogue is passed on as an empty string.
            Variant out = args[0];
            out.AssignThrough(server.GetFile(args[1].Deref().ToString(),
                                             args.size() > 2 ? args[2].Deref().ToString() : QString()));
            return Variant();
        }
        throw EOleException(OleErrorText(DISP_E_MEMBERNOTFOUND), DISP_E_MEMBERNOTFOUND);
    }

private:
    // A plain reference: the server must outlive the objects CreateObject has handed out.
    TAppServer &server;
    int directCallMode = 0;
    QString sqlServerName;
    QString sqlDatabaseName;
};

} // namespace

QString XmlElementText(xmlNode *node) { return TextOf(node); }

// Returns direct children in document order, and an empty list for a null parent. The nodes still
// belong to the document and must not be used after it is freed.
QList<xmlNode *> XmlChildren(xmlNode *parent, const char *name)
{
    QList<xmlNode *> found;
    for (xmlNode *n = parent ? parent->children : nullptr; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST name) == 0)
            found << n;
    return found;
}

xmlNode *XmlChild(xmlNode *parent, const char *name)
{
    for (xmlNode *n = parent ? parent->children : nullptr; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST name) == 0)
            return n;
    return nullptr;
}

// Replaces the text of the first child of that name, or appends the child when there is none. The
// parent must not be null.
void SetXmlChildText(xmlNode *parent, const char *name, const QString &value)
{
    xmlNode *node = XmlChild(parent, name);
    if (!node)
        node = xmlNewChild(parent, nullptr, BAD_CAST name, nullptr);
    const QByteArray utf8 = value.toUtf8();
    // xmlNodeSetContent reads its input as XML text with entity references, so the value is
    // escaped first: "A & B" goes in as "A &amp; B" and is stored as "A & B". Unescaped, the
    // ampersand would be taken for the start of a reference.
    xmlChar *escaped = xmlEncodeSpecialChars(node->doc, BAD_CAST utf8.constData());
    xmlNodeSetContent(node, escaped);
    xmlFree(escaped);
}

// The context borrows the document and the body; ServerRequestUtf8 owns them and frees them after
// the reply is written out.
TRequestContext::TRequestContext(TAppServer &server, _xmlDoc *doc, _xmlNode *body)
    : server(server), doc(doc), body(body)
{
}

sqlite3 *TRequestContext::Db() { return server.Db(); }

// A missing, blank or non-numeric type gives -1, so the request goes through the same handler
// lookup as a type nobody registered.
int TRequestContext::RequestType() const
{
    bool ok = false;
    const int type = BodyValue("kuaRequestTypeId").trimmed().toInt(&ok);
    return ok ? type : -1;
}

QString TRequestContext::BodyValue(const char *name) const { return TextOf(Child(body, name)); }

void TRequestContext::SetBodyValue(const char *name, const QString &value) { SetBodyBytes(name, value.toUtf8()); }

// The request's own Body becomes the reply's, so writing a name the client sent overwrites the
// client's value, and elements no handler touches go back as they came.
void TRequestContext::SetBodyBytes(const char *name, const QByteArray &utf8)
{
    xmlNode *node = Child(body, name);
    if (!node)
        node = xmlNewChild(body, nullptr, BAD_CAST name, nullptr);
    // One text node with the bytes as they stand: the writer escapes them, and nothing parses them for
    // entities first (a packet's Base64 is tens of megabytes).
    xmlNodeSetContent(node, nullptr);
    // The new text node passes to the element, which frees it with the document. An empty value
    // adds no node and leaves an empty element.
    if (!utf8.isEmpty())
        xmlAddChild(node, xmlNewDocTextLen(doc, BAD_CAST utf8.constData(), int(utf8.size())));
}

void TRequestContext::AddListItem(const char *listName, std::initializer_list<std::pair<const char *, QString>> fields)
{
    // Each call appends a new element, even when one of that name exists; a list is therefore a
    // run of siblings with the same name, in the order of the calls.
    xmlNode *item = xmlNewChild(body, nullptr, BAD_CAST listName, nullptr);
    for (const auto &[name, value] : fields) {
        xmlNode *n = xmlNewChild(item, nullptr, BAD_CAST name, nullptr);
        const QByteArray utf8 = value.toUtf8();
        xmlChar *escaped = xmlEncodeSpecialChars(doc, BAD_CAST utf8.constData());
        xmlNodeSetContent(n, escaped);
        xmlFree(escaped);
    }
}

void TRequestContext::AddReconcileMessage(int msgType, int errLevel, const QString &msgCode, const QString &caption)
{
    // The message is numbered one above the body's ReconcileLevel. A body at level 2 gets a
    // message with level 3; a missing or unreadable level counts as 0 and gives 1.
    bool ok = false;
    int level = BodyValue("ReconcileLevel").toInt(&ok);
    if (!ok)
        level = 0;
    AddListItem("ReconcileMessages", {{"MsgType", QString::number(msgType)},
                                      {"MsgCode", msgCode},
                                      {"MsgCaption", caption},
                                      {"ErrLevel", QString::number(errLevel)},
                                      {"ReconcileLevel", QString::number(level + 1)},
                                      {"Handled", QStringLiteral("0")}});
}

// A number that is missing, unreadable, unknown, ended, idle too long or opened from another peer
// ends in the same ESessionLost. A successful call also renews the session's idle time, because
// the server's SessionUser records the request.
qint64 TRequestContext::SessionUser()
{
    bool ok = false;
    const qint64 session = BodyValue("kuaSessionId").trimmed().toLongLong(&ok);
    const qint64 user = ok ? server.SessionUser(session) : -1;
    if (user < 0)
        throw ESessionLost();
    return user;
}

// Message type 14 makes the client log in again and repeat the request.
ESessionLost::ESessionLost() : Exception(QStringLiteral("Seja ne obstaja ali je potekla.")) {}

const TRequestHandler *THandlerRegistry::Find(int requestType) const
{
    auto it = handlers.find(requestType);
    return it == handlers.end() ? nullptr : &it->second;
}

TAppServer::TAppServer(const QString &databaseFile)
{
    classIds << QString::fromLatin1(DemoClassId);
    for (const char *id : EnvironmentClassIds)
        classIds << QString::fromLatin1(id);
    // SQLite usually returns a handle even when opening fails; it holds the error text and must
    // still be closed. It is null only when memory ran out, hence the separate message.
    if (sqlite3_open_v2(QFile::encodeName(databaseFile).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        db = nullptr;
        throw Exception(QStringLiteral("Cannot open the database \"%1\": %2").arg(databaseFile, message));
    }
    // Waits up to five seconds for a lock held by another connection before a statement fails as
    // busy.
    sqlite3_busy_timeout(db, 5000);
    // dv_encipher(text): the text under the key the server shares with the client (NULL without a key).
    sqlite3_create_function(db, "dv_encipher", 1, SQLITE_UTF8, nullptr,
                            [](sqlite3_context *context, int, sqlite3_value **argv) {
                                // The function is registered before Seed runs, so the SQL executed
                                // there can already call it.
                                const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
                                QString cipher;
                                if (!text || !EncipherText(QString::fromUtf8(text), cipher)) {
                                    sqlite3_result_null(context);
                                    return;
                                }
                                const QByteArray bytes = cipher.toUtf8();
                                // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which is
                                // needed because the array is destroyed when the lambda returns.
                                sqlite3_result_text(context, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
                            },
                            nullptr, nullptr);
    // A constructor that throws runs no destructor: a failed seed must close the database itself.
    try {
        Exec(db, "PRAGMA foreign_keys = ON;");
        Seed();
        // Runs after Seed because it alters tables the scripts create, and for an existing file
        // too, where Seed returns at once.
        Migrate();
    } catch (...) {
        sqlite3_close(db);
        db = nullptr;
        throw;
    }
    RegisterBasicHandlers(handlers);
    RegisterMetadataHandlers(handlers);
    RegisterSessionServiceHandlers(handlers);
    RegisterReportHandlers(handlers);
    RegisterProgramTreeHandlers(handlers);
    RegisterAccountHandlers(handlers);
    RegisterLookupHandlers(handlers);
    RegisterScreenHandlers(handlers);
    RegisterViewerHandlers(handlers);
    RegisterUserPreferenceHandlers(handlers);
    RegisterDocumentHandlers(handlers);
    RegisterGridDataHandlers(handlers);
    RegisterRecordHandlers(handlers);
    RegisterRecordChangeHandlers(handlers);
    RegisterRecordSaveHandlers(handlers);
    RegisterLayoutHandlers(handlers);
    RegisterShellHandlers(handlers);
    RegisterActivityHandlers(handlers);
    RegisterRecordListHandlers(handlers);
    RegisterFieldCheckHandlers(handlers);
}

TAppServer::~TAppServer() { sqlite3_close(db); }

void TAppServer::Seed()
{
    // The table dv_meta marks a seeded database. A file that has it keeps its data, whatever the
    // scripts now contain.
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'dv_meta'", -1, &stmt, nullptr);
    const bool seeded = sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_finalize(stmt);
    if (seeded)
        return;
    // The scripts are the same for the whole process; a process that creates many fresh databases (the tests,
    // a server library) runs them once and copies the pages of that first result into each later database.
    // The scripts date some rows by today (UTC, as SQLite's 'now'), so a copy serves only its own day.
    const QString today = QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate);
    std::lock_guard guard(SeededImage().lock);
    if (SeededImage().db && SeededImage().day == today) {
        CopyDatabase(SeededImage().db, db);
        return;
    }
    // The scripts are compiled in as Qt resources and run in order of file name. The order is
    // textual, so "10.sql" would run before "9.sql"; a script that needs another's tables must
    // sort after it.
    QDir demo(QStringLiteral(":/appserver/demo"));
    QStringList scripts = demo.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    if (scripts.isEmpty())
        throw Exception(QStringLiteral("The demo scripts are missing from the server"));
    // All scripts share one transaction, so a failure in the last one also undoes the first, and
    // the next start finds no dv_meta and seeds again. A script must not begin or commit a
    // transaction itself.
    Exec(db, "BEGIN;");
    try {
        for (const QString &name : scripts) {
            QFile file(demo.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                throw Exception(QStringLiteral("Cannot read %1").arg(name));
            Exec(db, file.readAll());
        }
        Exec(db, "COMMIT;");
    } catch (...) {
        Exec(db, "ROLLBACK;");
        throw;
    }
    // The server's database is complete and committed by now. A failure from here on costs only
    // the shortcut for later databases, so it returns quietly instead of throwing.
    sqlite3 *image = nullptr;
    if (sqlite3_open(":memory:", &image) != SQLITE_OK) {
        sqlite3_close(image);
        return;
    }
    try {
        CopyDatabase(db, image);
    } catch (const Exception &) {
        // Without a copy the next database runs the scripts itself.
        sqlite3_close(image);
        return;
    }
    // Closes the image of an earlier day, or nothing when there was none. The fields are replaced
    // only now, after a complete copy, so a partial image cannot be picked up.
    sqlite3_close(SeededImage().db);
    SeededImage().db = image;
    SeededImage().day = today;
}

// Each step checks for what it adds, so it can run at every start. SQLite has no "ADD COLUMN IF
// NOT EXISTS" and would fail on a repeated column. Rows that exist already get NULL in the new
// columns.
void TAppServer::Migrate()
{
    // Databases seeded before sessions expired lack the time of a session's last request.
    if (IntegerQuery(db, "SELECT COUNT(*) FROM pragma_table_info('dv_session') WHERE name = 'last_used'", {}) == 0)
        Exec(db, "ALTER TABLE dv_session ADD COLUMN last_used INTEGER;");
    // Sessions from before this column have a NULL peer, which SessionUser accepts from any
    // address.
    if (IntegerQuery(db, "SELECT COUNT(*) FROM pragma_table_info('dv_session') WHERE name = 'peer'", {}) == 0)
        Exec(db, "ALTER TABLE dv_session ADD COLUMN peer TEXT;");
    // The language the session logged in with (the user's own when the log-in named none).
    if (IntegerQuery(db, "SELECT COUNT(*) FROM pragma_table_info('dv_session') WHERE name = 'language'", {}) == 0)
        Exec(db, "ALTER TABLE dv_session ADD COLUMN language TEXT;");
    // Wrong passwords by the name tried, whether or not it is a user's.
    Exec(db, "CREATE TABLE IF NOT EXISTS dv_login_failure (user_name TEXT PRIMARY KEY, wrong_passwords INTEGER NOT NULL, "
             "last_failed INTEGER NOT NULL);");
}

qint64 TAppServer::OpenSession(qint64 userId, const QString &language)
{
    // Draws a random number and tries again when it is taken. The limit on attempts turns a
    // lasting failure into an error instead of an endless loop under the lock.
    for (int attempt = 0; attempt < 100; ++attempt) {
        quint32 random = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char *>(&random), sizeof random) != 1)
            throw Exception(QStringLiteral("No random numbers for a session"));
        // Dropping the top bit keeps the number within a positive signed 32-bit integer:
        // 0xFFFFFFFF becomes 2147483647, and 0x80000001 becomes 1, which the next line rejects.
        const qint64 id = qint64(random & 0x7FFFFFFFu);
        // The lookup does not filter on "ended", so the number of a closed session is not given
        // out again while its row exists.
        if (id < 2 || IntegerQuery(db, "SELECT 1 FROM dv_session WHERE id = ?1", {id}) >= 0)
            continue;
        TStatement insert(db, "INSERT INTO dv_session (id, user_id, started, last_used, peer, language) "
                              "VALUES (?1, ?2, ?3, ?4, ?5, NULLIF(?6, ''))");
        insert.Bind(1, id);
        insert.Bind(2, userId);
        insert.Bind(3, StampNow());
        // Stored in milliseconds since the epoch, because SessionUser subtracts it from the
        // current time. Setting it now makes the idle limit run from the log-in.
        insert.Bind(4, QDateTime::currentMSecsSinceEpoch());
        insert.Bind(5, CurrentPeer());
        insert.Bind(6, language);
        insert.Step();
        return id;
    }
    throw Exception(QStringLiteral("No free session number"));
}

qint64 TAppServer::SessionUser(qint64 sessionId)
{
    if (sessionId <= 0)
        return -1;
    // The session must still be open and come from the peer that opened it; the right number sent
    // from another address finds no row.
    TStatement session(db, "SELECT user_id, last_used FROM dv_session "
                           "WHERE id = ?1 AND ended IS NULL AND (peer IS NULL OR peer = ?2)");
    session.Bind(1, sessionId);
    session.Bind(2, CurrentPeer());
    if (!session.Step())
        return -1;
    const qint64 user = session.Int(0);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A session written without the time of its last request counts from its first one.
    if (!session.IsNull(1) && now - session.Int(1) > sessionIdleLimit.count()) {
        // The session is marked as ended, so it stays closed even if the limit is raised later.
        // With a limit of 600000 ms, a session idle for 600001 ms ends here, while one idle for
        // exactly 600000 ms goes on.
        EndSession(sessionId);
        return -1;
    }
    // Moves the idle time forward, so the limit measures the gap between requests and not the age
    // of the session.
    IntegerQuery(db, "UPDATE dv_session SET last_used = ?2 WHERE id = ?1", {sessionId, now});
    return user;
}

// The condition on "ended" keeps the first end time when a session is ended twice; the second call
// changes no row and returns false.
bool TAppServer::EndSession(qint64 sessionId)
{
    TStatement end(db, "UPDATE dv_session SET ended = ?2 WHERE id = ?1 AND ended IS NULL");
    end.Bind(1, sessionId);
    end.Bind(2, StampNow());
    end.Step();
    // Counts the rows of the connection's latest write, so no other statement may come between
    // this and the update.
    return sqlite3_changes(db) > 0;
}

void TAppServer::SetSessionIdleLimit(std::chrono::milliseconds limit)
{
    // Requests read the limit while holding the same lock, so a change takes effect between two
    // requests and not during one.
    std::lock_guard guard(lock);
    sessionIdleLimit = limit;
}

void TAppServer::SetLoginDelays(std::chrono::milliseconds first, std::chrono::milliseconds last)
{
    std::lock_guard guard(lock);
    firstLoginDelay = first;
    // The upper bound is raised to the first delay if it is lower: 8 s and 2 s give 8 s for both.
    lastLoginDelay = std::max(first, last);
}

int TAppServer::CountFailure(const QString &key, std::chrono::steady_clock::time_point now)
{
    // Old entries are cleared out only when the map is full. Keys quiet for more than 15 minutes
    // go first; if that is not enough the whole map is emptied, and running counts start again at
    // 1.
    if (loginFailures.size() >= kMaxLoginFailureKeys) {
        std::erase_if(loginFailures, [&](const auto &entry) { return now - entry.second.Last > kLoginFailureMemory; });
        // Still full: a flood of names; the oldest memory goes rather than the server's.
        if (loginFailures.size() >= kMaxLoginFailureKeys)
            loginFailures.clear();
    }
    // The time is measured from the previous failure, not the first. Failures at 0, 10 and 20
    // minutes count 1, 2 and 3; the next at 36 minutes comes after a gap of 16 and counts as 1
    // again.
    TFailures &f = loginFailures[key];
    if (f.Count > 0 && now - f.Last > kLoginFailureMemory)
        f.Count = 0;
    ++f.Count;
    f.Last = now;
    return f.Count;
}

// Counts the failure and returns the delay without waiting; the caller has to apply it. The name
// is lowercased so that its spellings share one count.
std::chrono::milliseconds TAppServer::LoginFailed(const QString &userName)
{
    const auto now = std::chrono::steady_clock::now();
    const int byUser = CountFailure(QStringLiteral("user:") + userName.toLower(), now);
    const int byPeer = CountFailure(QStringLiteral("peer:") + CurrentPeer(), now);
    // The higher count decides, so many names tried from one address slow down just as one name
    // tried from many addresses does. The cap of 31 also ends the loop below when the first delay
    // is zero and doubling never reaches the upper bound.
    const int n = std::min(std::max(byUser, byPeer), 31);
    auto delay = firstLoginDelay;
    // Doubles once for each failure after the first. With 3 s and 10 s the delays run 3, 6, 10,
    // 10: the third doubles to 12 and the final min cuts it back.
    for (int i = 1; i < n && delay < lastLoginDelay; ++i)
        delay *= 2;
    return std::min(delay, lastLoginDelay);
}

// Clears the name's count but leaves the peer's, so logging in under one name does not reset what
// the same address gathered with others.
void TAppServer::LoginSucceeded(const QString &userName) { loginFailures.erase(QStringLiteral("user:") + userName.toLower()); }

// Keeps a total in the database, next to the timed counts of CountFailure. It does not lapse with
// time: it grows until WrongPasswordsForgotten removes the row or a full table drops it among the
// oldest.
int TAppServer::WrongPasswordCounted(const QString &userName)
{
    // Names that are users and names that are none share the one table, so both survive a restart alike
    // and cost the same write.
    const QString key = userName.toLower();
    // A flood of names forgets its oldest tenth rather than fill the disk.
    if (IntegerQuery(db, "SELECT COUNT(*) FROM dv_login_failure", {}) >= qint64(kMaxLoginFailureKeys))
        Exec(db, "DELETE FROM dv_login_failure WHERE user_name IN "
                 "(SELECT user_name FROM dv_login_failure ORDER BY last_failed LIMIT 1000);");
    // The name is the primary key, so a repeated failure hits the conflict clause and adds one to
    // the existing row. The new total is then read back by the query below.
    TStatement count(db, "INSERT INTO dv_login_failure (user_name, wrong_passwords, last_failed) VALUES (?1, 1, ?2) "
                         "ON CONFLICT (user_name) DO UPDATE SET wrong_passwords = wrong_passwords + 1, last_failed = ?2");
    count.Bind(1, key);
    count.Bind(2, QDateTime::currentMSecsSinceEpoch());
    count.Step();
    TStatement now(db, "SELECT wrong_passwords FROM dv_login_failure WHERE user_name = ?1");
    now.Bind(1, key);
    return now.Step() ? int(now.Int(0)) : 1;
}

void TAppServer::WrongPasswordsForgotten(const QString &userName)
{
    TStatement forget(db, "DELETE FROM dv_login_failure WHERE user_name = ?1");
    // Must lowercase the name just as WrongPasswordCounted does, or the row would not be found.
    forget.Bind(1, userName.toLower());
    forget.Step();
}

// While this object lives, a delay on this thread is written to the slot instead of being slept
// through. The slot must outlive the object, which must be destroyed on the thread that made it.
// The earlier pointer is put back afterwards, so scopes can nest.
TAppServer::TReplyDeferral::TReplyDeferral(std::chrono::milliseconds &slot) : previous(tDeferredReply)
{
    tDeferredReply = &slot;
}

TAppServer::TReplyDeferral::~TReplyDeferral() { tDeferredReply = previous; }

QString TAppServer::CurrentPeer() { return currentPeer; }

// The old value is saved before the body overwrites it, and the destructor restores it. A thread
// that serves several callers in turn thus does not carry one caller's address into the next call.
TAppServer::TPeerScope::TPeerScope(const QString &peer) : previous(currentPeer) { currentPeer = peer; }

TAppServer::TPeerScope::~TPeerScope() { currentPeer = previous; }

void TAppServer::SetReplyKind(quint8 kind, bool compress)
{
    std::lock_guard guard(lock);
    replyKind = kind;
    replyCompress = compress;
}

void TAppServer::AddClassId(const QString &classId) { classIds << classId; }

// Knows just the built-in ids. One added through AddClassId is accepted by that server's
// CreateObject but not here.
bool TAppServer::IsServerClassId(const QString &id)
{
    if (id.compare(QLatin1String(ProgID), Qt::CaseInsensitive) == 0 ||
        id.compare(QLatin1String(DemoClassId), Qt::CaseInsensitive) == 0)
        return true;
    for (const char *known : EnvironmentClassIds)
        if (id.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

std::shared_ptr<IDispatch> TAppServer::CreateObject(const QString &className)
{
    // The ProgID and the class ids are matched without regard to case. An unknown name returns
    // null instead of throwing, which leaves the error to the caller.
    if (className.compare(QLatin1String(ProgID), Qt::CaseInsensitive) == 0 ||
        classIds.contains(className, Qt::CaseInsensitive))
        return std::make_shared<TServerObject>(*this);
    return nullptr;
}

namespace {

// What a compressed envelope may take once inflated: its text is reserved at the bound before a byte is
// inflated. Plain envelopes take what they bring.
qsizetype InflationBound(const Variant &payload)
{
    const Variant p = payload.Deref();
    // An envelope comes in two shapes: a bare byte array, whose first byte tells whether it is
    // compressed, or an array of three whose first element is the bytes and whose second is the
    // compression flag. Anything else counts as uncompressed and reserves nothing.
    const auto isBytes = [](const Variant &v) { return v.Type() == (varArray | varByte); };
    QByteArray bytes;
    bool compressed = false;
    if (isBytes(p)) {
        bytes = p.ToBytes();
        compressed = !bytes.isEmpty() && (quint8(bytes.at(0)) == 0x78 || UnpackPayloadFlags(quint8(bytes.at(0))).Compressed);
    } else if (p.Type() & varArray && p.ElementCount() == 3 && isBytes(p.ElementAt(0))) {
        bytes = p.ElementAt(0).ToBytes();
        compressed = p.ElementAt(1).ToBool();
    }
    // A UTF-16 unit per inflated byte, at most.
    return compressed ? InflatedSizeBound(bytes.size(), kMaxInflatedSize) * qsizetype(sizeof(QChar)) : 0;
}

} // namespace

TAppServer::TInflationBudget::TInflationBudget(TAppServer &server, qsizetype bytes) : server(server), bytes(bytes)
{
    std::lock_guard guard(server.inflationLock);
    // A plain envelope reserves 0 and passes even when the budget is used up. With a budget of 100
    // and 70 taken, 30 more fits and 31 is refused. The check comes before the addition because a
    // constructor that throws runs no destructor to give the amount back.
    if (bytes > 0 && server.inflating + bytes > server.maxInflating)
        throw Exception(QStringLiteral("The server is unpacking other large requests; try again later."));
    server.inflating += bytes;
}

TAppServer::TInflationBudget::~TInflationBudget()
{
    std::lock_guard guard(server.inflationLock);
    server.inflating -= bytes;
}

Variant TAppServer::ServerRequest(const Variant &payload)
{
    QByteArray text;
    bool compressed = false, encrypted = false;
    quint8 kind = 0;
    // Each compressed envelope is capped on its own; all that are being unpacked at once share one budget,
    // held until the request is answered.
    const TInflationBudget budget(*this, InflationBound(payload));
    // Mode 2 takes both forms; the one without a certificate component then refuses the encrypted one.
    DecodePayloadUtf8(payload, text, 2, nullptr, compressed, encrypted, kind);
    const QByteArray reply = ServerRequestUtf8(text);
    quint8 outKind;
    bool outCompress;
    {
        // The two settings are copied together under the lock, so they match each other, and the
        // encoding then runs without holding up other requests. The reply takes its form from
        // these settings, not from the envelope the request came in.
        std::lock_guard guard(lock);
        outKind = replyKind;
        outCompress = replyCompress;
    }
    return EncodePayloadUtf8(reply, outCompress, false, true, nullptr, outKind);
}

QString TAppServer::ServerRequestText(const QString &requestXml) { return QString::fromUtf8(ServerRequestUtf8(requestXml.toUtf8())); }

QByteArray TAppServer::ServerRequestUtf8(const QByteArray &utf8)
{
    if (utf8.size() > kMaxRequestBytes)
        throw Exception(QStringLiteral("The request is too large"));
    // The document is outside input: the client's safe parser, with its caps on bytes, depth and attributes
    // per element and the linear attribute scan before libxml2 sees the bytes.
    xmlDoc *doc = nullptr;
    try {
        doc = ParseXmlSafely(utf8.constData(), utf8.size(), TXMLParseLimits{kMaxRequestBytes, 256, MaxXmlAttributes});
    } catch (const Exception &e) {
        throw Exception(QStringLiteral("The request is not a well-formed XML document: ") + e.Message());
    }
    if (!doc)
        throw Exception(QStringLiteral("The request is not a well-formed XML document"));
    // Placed right after the parse, so the document is freed on each way out below, including the
    // throws.
    auto freeDoc = ScopeGuard([doc] { xmlFreeDoc(doc); });
    if (doc->intSubset || doc->extSubset)
        throw Exception(QStringLiteral("A request must not carry a document type"));
    xmlNode *root = xmlDocGetRootElement(doc);
    if (!root || xmlStrcmp(root->name, BAD_CAST "Request") != 0)
        throw Exception(QStringLiteral("The request document has no Request element"));
    xmlNode *body = Child(root, "Body");
    // Supplies a body when the request has none, so that the messages below have a place to go.
    // Failures before this point are thrown to the caller; those of a handler are reported inside
    // the reply.
    if (!body)
        body = xmlNewChild(root, nullptr, BAD_CAST "Body", nullptr);
    TRequestContext context(*this, doc, body);
    {
        // Handlers run one after another, whichever thread brings the request. They share the
        // connection, the session rows and the login counts without further locking.
        std::lock_guard guard(lock);
        const int type = context.RequestType();
        const TRequestHandler *handler = handlers.Find(type);
        // A scripted dialogue answers a pass in place of any handler.
        const bool scripted = scenarios.Intercept(context);
        if (scripted) {
            // The handler runs on the pass that has no scripted messages.
        } else if (!handler) {
            context.AddReconcileMessage(1, 1, QString(),
                                        QStringLiteral("Request type %1 is not supported by this server.").arg(type));
        } else {
            // A handler's exception becomes a message in the reply. The lost session is caught
            // first, because it needs type 14, on which the client logs in again, where other
            // errors get type 1. Values the handler wrote to the body before it threw stay in the
            // reply.
            try {
                (*handler)(context);
            } catch (const ESessionLost &e) {
                context.AddReconcileMessage(14, 1, QString(), e.Message());
            } catch (const std::exception &e) {
                context.AddReconcileMessage(1, 1, QString(), QString::fromUtf8(e.what()));
            }
        }
    }
    // Outside the lock: a delayed reply holds up nobody else, and where the caller can send it later, no
    // thread either.
    if (context.ReplyDelay().count() > 0) {
        // The slot keeps the longest delay asked for: 200 ms followed by 500 ms leaves 500, not
        // 700.
        if (tDeferredReply)
            *tDeferredReply = std::max(*tDeferredReply, context.ReplyDelay());
        else
            std::this_thread::sleep_for(context.ReplyDelay());
    }
    xmlBuffer *buffer = xmlBufferCreate();
    // Writes the root element alone, without an XML declaration and without indentation. The bytes
    // are copied into the result before the buffer is freed.
    xmlNodeDump(buffer, doc, root, 0, 0);
    QByteArray out(reinterpret_cast<const char *>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    return out;
}
