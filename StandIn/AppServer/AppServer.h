#pragma once

#include "Platform/rtl/Exception.h"
#include "StandIn/AppServer/Scenario.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <utility>
#include <map>
#include <memory>
#include <mutex>

struct sqlite3;
struct _xmlDoc;
struct _xmlNode;
class IDispatch;
class Variant;
class TAppServer;

// One request document while a handler works on it; the handler edits the document, which goes back as
// the reply.
class TRequestContext
{
public:
    TRequestContext(TAppServer &server, _xmlDoc *doc, _xmlNode *body);

    TAppServer &Server() { return server; }
    sqlite3 *Db();
    int RequestType() const;
    // The text of the body's child element; "" when missing.
    QString BodyValue(const char *name) const;
    // Sets the child's text, creating the element at the end of the body when missing.
    void SetBodyValue(const char *name, const QString &value);
    // The same for a text already in UTF-8 (a Base64 packet), set as it stands.
    void SetBodyBytes(const char *name, const QByteArray &utf8);
    void AddReconcileMessage(int msgType, int errLevel, const QString &msgCode, const QString &caption);
    // Appends one item of a body list (an element named after the list) with these children.
    void AddListItem(const char *listName, std::initializer_list<std::pair<const char *, QString>> fields);
    // The body element itself, for handlers that read nested elements.
    _xmlNode *BodyNode() const { return body; }
    // The user of the request's session; raises ESessionLost when the session is not open.
    qint64 SessionUser();
    // The reply waits this long, after the server is free for other requests again.
    void DelayReply(std::chrono::milliseconds delay) { replyDelay = delay; }
    std::chrono::milliseconds ReplyDelay() const { return replyDelay; }

private:
    TAppServer &server;
    _xmlDoc *doc;
    _xmlNode *body;
    std::chrono::milliseconds replyDelay{0};
};

// All text below an element of a request document ("" for none).
QString XmlElementText(_xmlNode *node);
// The element children of that name, and the first of them (null when there is none).
QList<_xmlNode *> XmlChildren(_xmlNode *parent, const char *name);
_xmlNode *XmlChild(_xmlNode *parent, const char *name);
// Sets the text of the first child of that name, which is created when missing.
void SetXmlChildText(_xmlNode *parent, const char *name, const QString &value);

// A request names a session that is not open: unknown, ended, expired or never handed out. Each case is
// answered alike, so that a number tells nobody whether it belongs to someone else.
class ESessionLost : public Exception
{
public:
    ESessionLost();
};

using TRequestHandler = std::function<void(TRequestContext &)>;

// Handlers by kuaRequestTypeId; later capabilities add theirs.
class THandlerRegistry
{
public:
    void Register(int requestType, TRequestHandler handler) { handlers[requestType] = std::move(handler); }
    const TRequestHandler *Find(int requestType) const;

private:
    std::map<int, TRequestHandler> handlers;
};

// Registers the handlers this stand-in has so far (log-in, log-off).
void RegisterBasicHandlers(THandlerRegistry &registry);
// Registers the metadata synchronisation (26); MetadataHandlers.h has the rest of the metadata.
void RegisterMetadataHandlers(THandlerRegistry &registry);
// Registers the change of a password (105) and the web application's parameters (168).
void RegisterAccountHandlers(THandlerRegistry &registry);

// The stand-in application server: its data in SQLite, the server object the gateway and the server
// library hand out, and the request dispatch.
class TAppServer
{
public:
    // Defaults of the settings below, which the program's options override.
    static constexpr std::chrono::milliseconds DefaultSessionIdleLimit{std::chrono::hours(1)};
    static constexpr std::chrono::milliseconds DefaultFirstLoginDelay{250};
    static constexpr std::chrono::milliseconds DefaultLastLoginDelay{8000};

    static constexpr const char *ProgID = "SorvelMTSServer.SorvelMTS";
    static constexpr const char *DemoClassId = "{6E1A3C52-5B0B-4C11-9E4A-2F4D1B7A0C01}";
    // The class ids of the application server in each environment (development, test, production,
    // standard), which a connection profile's environment chooses; the stand-in serves them all.
    static constexpr const char *EnvironmentClassIds[] = {
            "{A5EAB331-5F6E-480B-8624-3316DA7D06EE}", "{D7EFEE3E-B142-4CAB-870D-F36CB55D80F3}",
            "{DCC237C1-D722-4807-B42D-86800CE010A8}", "{1921659F-2F73-46E5-9FEB-66CB9DD21FE4}"};
    static bool IsServerClassId(const QString &id);

    // Opens the database and seeds it from the demo scripts on first start.
    explicit TAppServer(const QString &databaseFile);
    ~TAppServer();
    TAppServer(const TAppServer &) = delete;
    TAppServer &operator=(const TAppServer &) = delete;

    THandlerRegistry &Handlers() { return handlers; }
    // The scripted dialogues and the documents received, under Lock() while the server runs.
    TScenarios &Scenarios() { return scenarios; }
    sqlite3 *Db() { return db; }
    // Every request runs under it: one database connection, handlers that need not be re-entrant.
    std::mutex &Lock() { return lock; }

    // The envelope of every reply.
    void SetReplyKind(quint8 kind, bool compress);

    // The class ids accepted beside the ProgID.
    void AddClassId(const QString &classId);
    std::shared_ptr<IDispatch> CreateObject(const QString &className);

    // The metadata synchronisation damages the packets of this table: the next `times` of them, every one
    // with -1, none after an empty name (tests and --fault-table).
    void SetMetadataFault(const QString &table, int times = -1);
    // For the handler, under Lock(): whether this table's packet is to be damaged, counted.
    bool TakeMetadataFault(const QString &table);

    // The log-in answers otherwise than a good log-in would (tests and --login-fault), under Lock():
    //   appcert          type 50: the server demands an application certificate
    //   abandon          no session and no message
    //   askpassword      the first log-in is answered with message type 62 (the user's password is wanted)
    //   redirect         the first good log-in carries a redirect to the web application server
    //   redirect-always  every good log-in carries it
    //                    (either may name the address: "redirect=https://host/path")
    //   update           the server holds a newer client (ClientVersion, ClientProductVersion)
    // Empty: none. False for a name that is none of these.
    bool SetLoginFault(const QString &fault);
    const QString &LoginFault() const { return loginFault; }
    const QString &LoginRedirectAddress() const { return loginRedirect; }
    // Counts the log-ins the fault has answered so far.
    int TakeLoginFaultCount() { return loginFaultCount++; }

    // Sessions, under Lock(). Numbers are drawn at random from the positive range of the 32-bit integer the
    // request carries, so that nobody finds an open one by counting.
    qint64 OpenSession(qint64 userId, const QString &language = QString());
    // The user of an open session, whose idle time starts again; -1 for any other number, for a request
    // from another peer than the log-in's, and for a session idle past the limit, which ends.
    qint64 SessionUser(qint64 sessionId);
    // Ends an open session; false when the number names none.
    bool EndSession(qint64 sessionId);
    void SetSessionIdleLimit(std::chrono::milliseconds limit);

    // Failed log-ins, under Lock(): each failure of a user name or from a peer address makes the next
    // failure's reply wait longer, from the first delay doubling up to the last (tests set small ones).
    void SetLoginDelays(std::chrono::milliseconds first, std::chrono::milliseconds last);
    // Counts a failure of the user name from the current peer; gives how long its reply waits.
    std::chrono::milliseconds LoginFailed(const QString &userName);
    void LoginSucceeded(const QString &userName);
    // Counts a wrong password of the name tried, a user's or none's alike (one stored table, the same
    // cost, kept over restarts), so that the reply does not tell them apart; gives the count.
    int WrongPasswordCounted(const QString &userName);
    // A good log-in starts the name's count again.
    void WrongPasswordsForgotten(const QString &userName);

    // The bounds of every statement built from metadata, under Lock(): its run time and the rows one
    // answer may carry. Five seconds holds an ordinary grid load of a slow or busy machine (a sanitizer
    // build among parallel tests) and still ends a runaway statement before it stalls every client for long.
    static constexpr std::chrono::milliseconds DefaultStatementTime{5000};
    static constexpr int DefaultStatementRows = 200000;
    void SetStatementLimits(std::chrono::milliseconds time, int rows)
    {
        statementTime = time;
        statementRows = rows;
    }
    std::chrono::milliseconds StatementTime() const { return statementTime; }
    int StatementRows() const { return statementRows; }

    // The bytes all compressed request envelopes being unpacked at once may take (tests set a small one).
    static constexpr qint64 DefaultMaxInflatingBytes = qint64(1536) * 1024 * 1024;
    void SetMaxInflatingBytes(qint64 bytes)
    {
        std::lock_guard guard(inflationLock);
        maxInflating = bytes;
    }

    // While it lives, a delayed reply of the current thread's requests is not slept on: the wait goes into
    // the slot, and the caller (the gateway) sends the reply once it is over, holding no thread meanwhile.
    // Without one the reply sleeps on the calling thread (the server library).
    class TReplyDeferral
    {
    public:
        explicit TReplyDeferral(std::chrono::milliseconds &slot);
        ~TReplyDeferral();
        TReplyDeferral(const TReplyDeferral &) = delete;
        TReplyDeferral &operator=(const TReplyDeferral &) = delete;

    private:
        std::chrono::milliseconds *previous;
    };

    // The peer the current thread's request came from ("local" for the server library); the gateway sets it.
    static QString CurrentPeer();
    class TPeerScope
    {
    public:
        explicit TPeerScope(const QString &peer);
        ~TPeerScope();
        TPeerScope(const TPeerScope &) = delete;
        TPeerScope &operator=(const TPeerScope &) = delete;

    private:
        QString previous;
    };

    // The files GetFile hands out (ServerFiles.cpp): each a file of this folder by its plain name, as a file
    // package (content, file times, attributes); "check:AddIns" gives the text of check-AddIns.txt there.
    // A missing name fails naming it.
    void SetFilesFolder(const QString &folder) { filesFolder = folder; }
    const QString &FilesFolder() const { return filesFolder; }
    // A page of the demo's web pages (dv_web_page) by name; empty when there is none. Takes the lock.
    QByteArray WebPage(const QString &name);
    Variant GetFile(const QString &fileName, const QString &catalogName) const;

    // Decodes the envelope, dispatches, encodes the reply.
    Variant ServerRequest(const Variant &payload);
    QString ServerRequestText(const QString &requestXml);
    // The same on the document's UTF-8 bytes, in and out.
    QByteArray ServerRequestUtf8(const QByteArray &requestXml);

private:
    // A request's share of the unpacking budget; raises when the budget has no room for it.
    class TInflationBudget
    {
    public:
        TInflationBudget(TAppServer &server, qsizetype bytes);
        ~TInflationBudget();
        TInflationBudget(const TInflationBudget &) = delete;
        TInflationBudget &operator=(const TInflationBudget &) = delete;

    private:
        TAppServer &server;
        qsizetype bytes;
    };

    struct TFailures
    {
        int Count = 0;
        std::chrono::steady_clock::time_point Last;
    };
    void Seed();
    void Migrate();
    int CountFailure(const QString &key, std::chrono::steady_clock::time_point now);

    sqlite3 *db = nullptr;
    THandlerRegistry handlers;
    TScenarios scenarios;
    std::mutex lock;
    quint8 replyKind = 5;
    bool replyCompress = false;
    QStringList classIds;
    QString filesFolder;
    QString metadataFaultTable;
    QString loginFault;
    QString loginRedirect;
    int loginFaultCount = 0;
    int metadataFaultTimes = 0;
    std::chrono::milliseconds sessionIdleLimit = DefaultSessionIdleLimit;
    std::chrono::milliseconds firstLoginDelay = DefaultFirstLoginDelay;
    std::chrono::milliseconds lastLoginDelay = DefaultLastLoginDelay;
    std::chrono::milliseconds statementTime = DefaultStatementTime;
    int statementRows = DefaultStatementRows;
    std::mutex inflationLock;
    qint64 inflating = 0;
    qint64 maxInflating = DefaultMaxInflatingBytes;
    std::map<QString, TFailures> loginFailures;
};
