#include "StandIn/AppServer/AppServer.h"

#include "Client/transport/wire/kDataBlockInterpreter.h"
#include "Client/transport/wire/kPayload.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStringList>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sqlite3.h>

namespace {

constexpr int kMaxRequestBytes = 256 * 1024 * 1024;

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
    xmlChar *text = xmlNodeGetContent(node);
    const QString result = QString::fromUtf8(reinterpret_cast<const char *>(text));
    xmlFree(text);
    return result;
}

void Exec(sqlite3 *db, const QByteArray &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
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

    int GetIDsOfName(const QString &name) override
    {
        if (name.compare(QLatin1String("ServerRequest"), Qt::CaseInsensitive) == 0)
            return 1;
        if (name.compare(QLatin1String("SetDllDirectCall"), Qt::CaseInsensitive) == 0)
            return 2;
        return -1;
    }

    Variant Invoke(int dispId, const std::vector<Variant> &args) override
    {
        if (dispId == 1) {
            if (args.size() != 2 || !args[1].IsByRef())
                throw Exception(QStringLiteral("ServerRequest takes the request and a reply by reference"));
            Variant reply = server.ServerRequest(args[0].Deref());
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
        throw EOleException(OleErrorText(DISP_E_MEMBERNOTFOUND), DISP_E_MEMBERNOTFOUND);
    }

private:
    TAppServer &server;
    int directCallMode = 0;
    QString sqlServerName;
    QString sqlDatabaseName;
};

} // namespace

TRequestContext::TRequestContext(TAppServer &server, _xmlDoc *doc, _xmlNode *body)
    : server(server), doc(doc), body(body)
{
}

sqlite3 *TRequestContext::Db() { return server.Db(); }

int TRequestContext::RequestType() const
{
    bool ok = false;
    const int type = BodyValue("kuaRequestTypeId").trimmed().toInt(&ok);
    return ok ? type : -1;
}

QString TRequestContext::BodyValue(const char *name) const { return TextOf(Child(body, name)); }

void TRequestContext::SetBodyValue(const char *name, const QString &value)
{
    xmlNode *node = Child(body, name);
    if (!node)
        node = xmlNewChild(body, nullptr, BAD_CAST name, nullptr);
    const QByteArray utf8 = value.toUtf8();
    xmlChar *escaped = xmlEncodeSpecialChars(doc, BAD_CAST utf8.constData());
    xmlNodeSetContent(node, escaped);
    xmlFree(escaped);
}

void TRequestContext::AddListItem(const char *listName, std::initializer_list<std::pair<const char *, QString>> fields)
{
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

const TRequestHandler *THandlerRegistry::Find(int requestType) const
{
    auto it = handlers.find(requestType);
    return it == handlers.end() ? nullptr : &it->second;
}

TAppServer::TAppServer(const QString &databaseFile)
{
    classIds << QString::fromLatin1(DemoClassId);
    if (sqlite3_open_v2(QFile::encodeName(databaseFile).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        db = nullptr;
        throw Exception(QStringLiteral("Cannot open the database \"%1\": %2").arg(databaseFile, message));
    }
    sqlite3_busy_timeout(db, 5000);
    Exec(db, "PRAGMA foreign_keys = ON;");
    Seed();
    RegisterBasicHandlers(handlers);
    RegisterMetadataHandlers(handlers);
}

TAppServer::~TAppServer() { sqlite3_close(db); }

void TAppServer::Seed()
{
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'dv_meta'", -1, &stmt, nullptr);
    const bool seeded = sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_finalize(stmt);
    if (seeded)
        return;
    QDir demo(QStringLiteral(":/appserver/demo"));
    QStringList scripts = demo.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    if (scripts.isEmpty())
        throw Exception(QStringLiteral("The demo scripts are missing from the server"));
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
}

void TAppServer::SetReplyKind(quint8 kind, bool compress)
{
    std::lock_guard guard(lock);
    replyKind = kind;
    replyCompress = compress;
}

void TAppServer::AddClassId(const QString &classId) { classIds << classId; }

std::shared_ptr<IDispatch> TAppServer::CreateObject(const QString &className)
{
    if (className.compare(QLatin1String(ProgID), Qt::CaseInsensitive) == 0 ||
        classIds.contains(className, Qt::CaseInsensitive))
        return std::make_shared<TServerObject>(*this);
    return nullptr;
}

Variant TAppServer::ServerRequest(const Variant &payload)
{
    QString text;
    bool compressed = false, encrypted = false;
    quint8 kind = 0;
    // Mode 2 takes both forms; the one without a certificate component then refuses the encrypted one.
    DecodePayload(payload, text, 2, nullptr, compressed, encrypted, kind);
    const QString reply = ServerRequestText(text);
    quint8 outKind;
    bool outCompress;
    {
        std::lock_guard guard(lock);
        outKind = replyKind;
        outCompress = replyCompress;
    }
    return EncodePayload(reply, outCompress, false, true, nullptr, outKind);
}

QString TAppServer::ServerRequestText(const QString &requestXml)
{
    const QByteArray utf8 = requestXml.toUtf8();
    if (utf8.size() > kMaxRequestBytes)
        throw Exception(QStringLiteral("The request is too large"));
    // No DTD, no entities, no network: the document is outside input.
    xmlDoc *doc = xmlReadMemory(utf8.constData(), int(utf8.size()), nullptr, "UTF-8",
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc)
        throw Exception(QStringLiteral("The request is not a well-formed XML document"));
    auto freeDoc = qScopeGuard([doc] { xmlFreeDoc(doc); });
    if (doc->intSubset || doc->extSubset)
        throw Exception(QStringLiteral("A request must not carry a document type"));
    xmlNode *root = xmlDocGetRootElement(doc);
    if (!root || xmlStrcmp(root->name, BAD_CAST "Request") != 0)
        throw Exception(QStringLiteral("The request document has no Request element"));
    xmlNode *body = Child(root, "Body");
    if (!body)
        body = xmlNewChild(root, nullptr, BAD_CAST "Body", nullptr);
    TRequestContext context(*this, doc, body);
    {
        std::lock_guard guard(lock);
        const int type = context.RequestType();
        const TRequestHandler *handler = handlers.Find(type);
        if (!handler) {
            context.AddReconcileMessage(1, 1, QString(),
                                        QStringLiteral("Request type %1 is not supported by this server.").arg(type));
        } else {
            try {
                (*handler)(context);
            } catch (const std::exception &e) {
                context.AddReconcileMessage(1, 1, QString(), QString::fromUtf8(e.what()));
            }
        }
    }
    xmlBuffer *buffer = xmlBufferCreate();
    xmlNodeDump(buffer, doc, root, 0, 0);
    const QString out = QString::fromUtf8(reinterpret_cast<const char *>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    return out;
}
