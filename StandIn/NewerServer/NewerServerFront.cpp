/*
 * Serves an application server's web interface over HTTP or HTTPS, records what clients send, and
 * can be told to refuse, fail or cut short a reply. Listen binds the port, then Start or Run
 * serves until Stop. Requests enter at Handle, which records them, applies the arranged failures
 * and then chooses by path; LogIn issues the cookie that Authorised looks for later. Event streams
 * opened by Subscribe wait on one condition variable, signalled by PushRaw, EndStreams and Stop.
 * The front's lock guards the record, cookies and streams; the database statements run under the
 * server's own lock, and the two are not nested here.
 */
#include "StandIn/NewerServer/NewerServerFront.h"

#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/NewerServerScope.h"
#include "StandIn/AppServer/Passwords.h"
#include "StandIn/AppServer/Statement.h"
#include "StandIn/NewerServer/NewerServer.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QtEndian>

#include <httplib.h>
#include <openssl/x509.h>
#include <zint.h>

namespace {

constexpr const char *kErrorBody = "Napaka strežnika: zahteva ni uspela.";

// Takes one unit from a counter that several request threads may use at once. With the counter at
// 1 and two callers, one swaps 1 for 0 and gets true; the other gets false.
bool TakeOne(std::atomic<int> &counter)
{
    int n = counter.load();
    // A failed exchange reloads n with the current value, so the loop condition tests fresh data
    // and the counter cannot drop below zero.
    while (n > 0)
        if (counter.compare_exchange_weak(n, n - 1))
            return true;
    return false;
}

// Escapes the markup characters so that database text cannot break the log-in answer: a<b&c
// becomes a&lt;b&amp;c.
QByteArray Xml(const QString &text) { return text.toHtmlEscaped().toUtf8(); }

// The log-in body as the client must write it: exactly these members, of these types.
bool ReadLoginBody(const QByteArray &body, QString &user, QString &password, QString &computer, int &oldSession,
                   QString &error)
{
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parse);
    // Valid JSON that is not an object, such as an array, is turned down here too; the parser's
    // text then reports no error.
    if (!doc.isObject()) {
        error = QStringLiteral("not a JSON object: ") + parse.errorString();
        return false;
    }
    const QJsonObject o = doc.object();
    const QStringList expected{QStringLiteral("userName"), QStringLiteral("password"), QStringLiteral("dvClient"),
                               QStringLiteral("computerName"), QStringLiteral("oldSessionId")};
    // Both lists are sorted before comparing, so the order of members in the body does not matter,
    // but a missing or an extra one fails. The error names the members that did arrive.
    QStringList keys = o.keys();
    QStringList sortedExpected = expected;
    keys.sort();
    sortedExpected.sort();
    if (keys != sortedExpected) {
        error = QStringLiteral("members ") + o.keys().join(QLatin1Char(','));
        return false;
    }
    // dvClient must be the JSON value true itself; the string "true" or the number 1 is refused.
    if (!o.value(QStringLiteral("userName")).isString() || !o.value(QStringLiteral("password")).isString() ||
        o.value(QStringLiteral("dvClient")) != QJsonValue(true) || !o.value(QStringLiteral("computerName")).isString() ||
        !o.value(QStringLiteral("oldSessionId")).isDouble()) {
        error = QStringLiteral("a member of the wrong type");
        return false;
    }
    user = o.value(QStringLiteral("userName")).toString();
    password = o.value(QStringLiteral("password")).toString();
    computer = o.value(QStringLiteral("computerName")).toString();
    // toInt gives 0 for a number that is not whole, so 7.5 passes the type check above and arrives
    // as 0.
    oldSession = o.value(QStringLiteral("oldSessionId")).toInt();
    return true;
}

// Returns the common name of the peer's certificate, or an empty string on a plain connection,
// without a certificate, or when the subject has no such entry. LogIn relies on empty meaning that
// no user was named.
QString CommonName(const SSL *ssl)
{
    if (!ssl)
        return QString();
    // The get1 form hands over a reference of our own, which X509_free below must give back.
    X509 *cert = SSL_get1_peer_certificate(ssl);
    if (!cert)
        return QString();
    // Zero-filled so that it reads as an empty string if the lookup finds nothing. A name longer
    // than 255 bytes is cut to fit.
    char name[256] = {0};
    X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, name, sizeof(name));
    X509_free(cert);
    return QString::fromUtf8(name);
}

// A code drawn by zint as PNG bytes; empty when it cannot be drawn.
QByteArray DrawCode(int symbology, const QByteArray &data)
{
    zint_symbol *symbol = ZBarcode_Create();
    if (!symbol)
        return QByteArray();
    // Frees the symbol on each way out. The image further down only points into the symbol's
    // bitmap, so the PNG must be written before this guard runs.
    auto free = ScopeGuard([symbol] { ZBarcode_Delete(symbol); });
    symbol->symbology = symbology;
    // Results below ZINT_ERROR are warnings, and the code is still drawn for them.
    if (ZBarcode_Encode_and_Buffer(symbol, reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()), 0) >=
                ZINT_ERROR ||
        !symbol->bitmap)
        return QByteArray();
    // The bitmap is 24-bit RGB, row after row.
    const QImage image(symbol->bitmap, symbol->bitmap_width, symbol->bitmap_height, symbol->bitmap_width * 3,
                       QImage::Format_RGB888);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

TNewerServerFront::TNewerServerFront(TAppServer &server) : server(server) {}

TNewerServerFront::~TNewerServerFront() { Stop(); }

// Listen reads these names when it creates the server, so call this first. An empty certificate
// name leaves the server on plain HTTP.
void TNewerServerFront::EnableTls(const QString &cert, const QString &key, const QString &clientCa)
{
    certFile = cert;
    keyFile = key;
    clientCaFile = clientCa;
}

void TNewerServerFront::RequireProxyCredentials(const QString &user, const QString &password)
{
    // Built once in the form the header carries, so Handle can compare whole strings: user a with
    // password b gives "Basic YTpi". Handle reads it without the lock, so set it before serving
    // begins.
    proxyAuthorization = "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
}

// Takes the lock, so the value may change while requests are served; Handle reads it anew for each
// request.
void TNewerServerFront::SetContentLanguage(const QByteArray &value)
{
    std::lock_guard g(lock);
    contentLanguage = value;
}

void TNewerServerFront::SetNotifierEnabled(const QString &value)
{
    std::lock_guard g(lock);
    notifierEnabled = value;
}

// Returns a copy made under the lock, so the caller can read it at leisure while requests go on
// adding to the original.
TNewerServerFront::TRecord TNewerServerFront::Record() const
{
    std::lock_guard g(lock);
    return record;
}

void TNewerServerFront::ClearRecord()
{
    std::lock_guard g(lock);
    // Also restarts the numbers that Signing gives out, because they are counted from the record.
    record = TRecord();
}

// Creates the server and binds it without serving yet. Returns the bound port, the system's choice
// when port is 0, or -1 if the certificate files could not be used or the port could not be bound.
int TNewerServerFront::Listen(const QString &host, int port)
{
    if (!certFile.isEmpty()) {
        // The encoded names are kept in locals because the constructor takes bare pointers into
        // them.
        const QByteArray c = QFile::encodeName(certFile), k = QFile::encodeName(keyFile),
                         ca = QFile::encodeName(clientCaFile);
        http = std::make_unique<httplib::SSLServer>(c.constData(), k.constData(),
                                                    clientCaFile.isEmpty() ? nullptr : ca.constData());
    } else {
        http = std::make_unique<httplib::Server>();
    }
    // An SSL server that could not load its certificate or key shows up as invalid here, before
    // any binding is tried.
    if (!http->is_valid())
        return -1;
    http->set_read_timeout(20);
    // Idle connections wait this long for their next request; stopping waits for them.
    http->set_keep_alive_timeout(2);
    // Largest request body taken: 512 MiB.
    http->set_payload_max_length(size_t(512) * 1024 * 1024);
    // Every request, a proxy's absolute address included, is dispatched here, its body read.
    const auto handler = [this](const httplib::Request &request, httplib::Response &response) { Handle(request, response); };
    http->Get(R"(.*)", handler);
    http->Post(R"(.*)", handler);
    const std::string h = host.toStdString();
    return port == 0 ? http->bind_to_any_port(h) : (http->bind_to_port(h, port) ? port : -1);
}

// Serves on a thread of its own and returns once the server reports that it is running, so the
// caller can connect straight away. Listen must have succeeded before.
void TNewerServerFront::Start()
{
    thread = std::thread([this] { http->listen_after_bind(); });
    while (!http->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Serves on the caller's thread and returns when the server has stopped; like Start, it needs a
// port already bound by Listen.
void TNewerServerFront::Run() { http->listen_after_bind(); }

// Ends streams, delayed pushes and the server, in that order. The destructor calls it as well;
// after an earlier call there is nothing left to join.
void TNewerServerFront::Stop()
{
    {
        std::lock_guard g(lock);
        // Set under the lock so that a waiting thread cannot miss it between testing its condition
        // and going to sleep. LogIn tests the same flag under the same lock before adding a
        // pusher, so the list no longer grows while it is joined below.
        stopping = true;
    }
    streamsChanged.notify_all();
    // Joined without holding the lock, since a pusher needs it to wake up or to finish its
    // PushEvent.
    for (std::thread &t : pushers)
        t.join();
    pushers.clear();
    if (http)
        http->stop();
    if (thread.joinable())
        thread.join();
}

// Queues the bytes as they are for the streams open at this moment; a stream opened later does not
// get them. The connection threads do the sending in Subscribe, so this does not wait for clients.
void TNewerServerFront::PushRaw(const QByteArray &text)
{
    {
        std::lock_guard g(lock);
        for (const auto &stream : streams)
            stream->Pending += text;
    }
    streamsChanged.notify_all();
}

// Builds one server-sent event and queues it for the open streams. Name "msg", data "a\nb" and id
// "7" give the lines "event: msg", "id: 7", "data: a", "data: b" and a blank one.
void TNewerServerFront::PushEvent(const QString &name, const QString &data, const QString &id)
{
    QByteArray frame = "event: " + name.toUtf8() + '\n';
    if (!id.isEmpty())
        frame += "id: " + id.toUtf8() + '\n';
    // A line break inside the data would end the field, so each line gets a data field of its own.
    // Empty data still splits into one empty line and so yields one empty data field.
    for (const QByteArray &line : data.toUtf8().split('\n'))
        frame += "data: " + line + '\n';
    // The extra line break makes the blank line that tells the client the event is complete.
    PushRaw(frame + '\n');
}

// Asks the open streams to finish. Text queued before this call is still sent, because the
// provider in Subscribe writes what is pending before it looks at End.
void TNewerServerFront::EndStreams()
{
    {
        std::lock_guard g(lock);
        for (const auto &stream : streams)
            stream->End = true;
    }
    streamsChanged.notify_all();
}

// Counts a stream until httplib releases its response, so the number may lag a little behind
// EndStreams or a client that has gone.
int TNewerServerFront::OpenStreams() const
{
    std::lock_guard g(lock);
    return int(streams.size());
}

// Makes each later successful log-in schedule an event with empty data after the delay. Zero or a
// negative delay turns this off.
void TNewerServerFront::SetPushAfterLogin(int delayMs, const QString &eventName)
{
    std::lock_guard g(lock);
    pushDelayMs = delayMs;
    pushEvent = eventName;
}

// Turns the request into an open event stream. The stream is shared by the list and the two
// callbacks below, so it lives as long as one of them needs it, well after this method has
// returned.
void TNewerServerFront::Subscribe(const httplib::Request &request, httplib::Response &response)
{
    auto stream = std::make_shared<TStream>();
    {
        std::lock_guard g(lock);
        record.StreamHeaders << QStringLiteral("Accept: %1|Accept-Language: %2|Cookie: %3")
                                        .arg(QString::fromStdString(request.get_header_value("Accept")),
                                             QString::fromStdString(request.get_header_value("Accept-Language")),
                                             QString::fromStdString(request.get_header_value("Cookie")));
        streams.push_back(stream);
    }
    streamsChanged.notify_all();
    response.status = 200;
    response.set_header("Cache-Control", "no-cache");
    response.set_chunked_content_provider(
            "text/event-stream",
            [this, stream](size_t, httplib::DataSink &sink) {
                std::unique_lock g(lock);
                // The wait ends after 200 ms even when nothing happens, which hands control back
                // to httplib; it can then notice a closed connection or a shutdown, and calls
                // again otherwise.
                streamsChanged.wait_for(g, std::chrono::milliseconds(200),
                                        [&] { return stopping || stream->End || !stream->Pending.isEmpty(); });
                if (!stream->Pending.isEmpty()) {
                    // Takes the text and empties the queue in one step under the lock, so nothing
                    // is sent twice and text pushed during the write waits for the next turn.
                    const QByteArray text = std::exchange(stream->Pending, QByteArray());
                    // Released while writing, since a slow client would otherwise hold up every
                    // other request and push that needs the lock.
                    g.unlock();
                    if (!sink.write(text.constData(), size_t(text.size())))
                        return false;
                    g.lock();
                }
                if (stopping || stream->End) {
                    g.unlock();
                    // Writes the closing chunk, so the client sees a complete reply and not a
                    // broken connection.
                    sink.done();
                    return true;
                }
                return true;
            },
            [this, stream](bool) {
                // Runs when httplib is finished with the response, however it ended, and takes the
                // stream off the list that the pushes go to.
                std::lock_guard g(lock);
                std::erase(streams, stream);
            });
}

// Looks through the Cookie header for a session that LogIn has issued and LogOff has not removed.
// From "a=1; dvSession=ab12" it looks up "ab12"; the 10 skipped characters are "dvSession=". It
// takes the lock itself, so call it without holding it.
bool TNewerServerFront::Authorised(const httplib::Request &request)
{
    const QByteArray header = QByteArray::fromStdString(request.get_header_value("Cookie"));
    std::lock_guard g(lock);
    for (QByteArray part : header.split(';')) {
        part = part.trimmed();
        if (part.startsWith("dvSession=") && cookies.count(part.mid(10)))
            return true;
    }
    return false;
}

// Deals with one request from start to end, on whichever thread httplib runs it. The order of the
// steps matters: recording comes first, then the proxy check, then the arranged failures, then the
// choice by path.
void TNewerServerFront::Handle(const httplib::Request &request, httplib::Response &response)
{
    const QString target = QString::fromStdString(request.target);
    {
        std::lock_guard g(lock);
        // Recorded before any check, so requests that are refused below are listed as well.
        record.Requests << QString::fromStdString(request.method) + QLatin1Char(' ') + target;
        response.set_header("Content-Language", contentLanguage.toStdString());
    }
    // Tested before the counters below, so a request that only gets the proxy's challenge does not
    // use up an arranged failure.
    if (!proxyAuthorization.isEmpty() &&
        QByteArray::fromStdString(request.get_header_value("Proxy-Authorization")) != proxyAuthorization) {
        response.status = 407;
        response.set_header("Proxy-Authenticate", "Basic realm=\"dv\"");
        return;
    }
    // One request uses at most one of the two refusals: with both counters at 1, the first request
    // gets 401 and the next one 500.
    if (TakeOne(Unauthorized)) {
        response.status = 401;
        return;
    }
    if (TakeOne(ErrorWithBody)) {
        response.status = 500;
        response.set_content(kErrorBody, "text/plain; charset=utf-8");
        return;
    }
    // Taken by any request that gets this far, whether or not its answer goes through reply below.
    const bool cut = TakeOne(CloseMidReply);
    // The path after the application's own folder; a proxy's request carries the whole address.
    QString path = QUrl(target).path();
    if (path.isEmpty())
        path = QString::fromStdString(request.path);
    const QByteArray body = QByteArray::fromStdString(request.body);
    // Sends an answer, or half of one when cut is set: for 100 bytes it announces a length of 100,
    // sends 50 and gives up, so the client sees the connection break in mid-body. An empty answer
    // becomes 64 spaces to have something to cut.
    auto reply = [&](int status, const QByteArray &bytes, const char *type) {
        response.status = status;
        if (cut) {
            // Held by a shared pointer because httplib calls the provider after Handle has
            // returned, when the caller's bytes are gone.
            auto held = std::make_shared<QByteArray>(bytes.isEmpty() ? QByteArray(64, ' ') : bytes);
            response.set_content_provider(size_t(held->size()), type,
                                          [held](size_t offset, size_t, httplib::DataSink &sink) {
                                              if (offset > 0)
                                                  return false;
                                              sink.write(held->constData(), size_t(held->size() / 2));
                                              return false;
                                          });
            return;
        }
        response.set_content(bytes.constData(), size_t(bytes.size()), type);
    };
    // Numbers the answer req-1, req-2 and so on. It takes the lock, so it must be called before a
    // branch takes it; reply does not lock and may be called inside.
    auto tracked = [&] {
        std::lock_guard g(lock);
        response.set_header("RequestTimeTracking", QStringLiteral("req-%1").arg(++trackingCounter).toStdString());
        response.set_header("ProxyRequestTime", "3");
    };

    // The web application's pages (the application forms' pages among them), from the demo's pages:
    // plain names only.
    static const QRegularExpression pageName(QStringLiteral("/pages/([A-Za-z0-9_-]+\\.html)$"));
    if (request.method == "GET") {
        // The captured name can hold no slash and no dot but the one before html:
        // "/dv/pages/list.html" gives "list.html", while "/pages/a/b.html" does not match and goes
        // on to the tests below.
        const QRegularExpressionMatch m = pageName.match(path);
        if (m.hasMatch()) {
            {
                std::lock_guard g(lock);
                record.PageRequests << m.captured(1) + QLatin1Char('|') +
                                               QString::fromStdString(request.get_header_value("OverridenIsApplicationId"));
            }
            const QByteArray page = server.WebPage(m.captured(1));
            // An empty page counts as one that does not exist.
            if (page.isEmpty())
                response.status = 404;
            else
                reply(200, page, "text/html; charset=utf-8");
            return;
        }
    }

    if (path.endsWith(QLatin1String("/api/SseListener/SubscribeToListener")) && request.method == "GET") {
        if (!Authorised(request)) {
            response.status = 401;
            return;
        }
        Subscribe(request, response);
        return;
    }
    if (path.endsWith(QLatin1String("/api/SseCallback/SignXml")) && request.method == "POST") {
        // The answer comes with a jar of its own: the application id, no session.
        std::lock_guard g(lock);
        record.SignXmlAnswers << QString::fromStdString(request.get_param_value("id")) + QLatin1Char('|') +
                                         QString::fromUtf8(body);
        response.status = 200;
        return;
    }

    const qsizetype api = path.indexOf(QLatin1String("/api/dvWebApi/"));
    if (api >= 0) {
        // Skips the 14 characters of the prefix, wherever the application's folder puts it:
        // "/dv/api/dvWebApi/LogOff" gives "LogOff". The query is not part of path.
        const QString action = path.mid(api + 14);
        // The log-in body stays out of Bodies; LogIn records its members separately.
        if (action != QLatin1String("LogIn")) {
            std::lock_guard g(lock);
            record.Bodies << body;
        }
        if (action == QLatin1String("LogIn")) {
            LogIn(request, response);
            return;
        }
        // Stands before the cookie check, so a report is counted without a session. A body that is
        // not a JSON array counts as a report with 0 items.
        if (action == QLatin1String("ReportRequestTime")) {
            const QJsonArray items = QJsonDocument::fromJson(body).array();
            std::lock_guard g(lock);
            ++record.RequestTimeReports;
            record.RequestTimeItems << int(items.size());
            response.status = 200;
            return;
        }
        if (!Authorised(request)) {
            response.status = 401;
            return;
        }
        // Reached after the cookie check, so log-ins, time reports and refused requests carry no
        // tracking headers and use up no number.
        tracked();
        if (action == QLatin1String("dvSrvRequest")) {
            if (request.has_param("file")) {
                GetFile(QString::fromStdString(request.get_param_value("file")), response);
                if (cut)
                    reply(response.status, QByteArray::fromStdString(response.body), "application/octet-stream");
                return;
            }
            SrvRequest(request, response);
            if (cut)
                reply(response.status, QByteArray::fromStdString(response.body), "application/octet-stream");
            return;
        }
        if (action == QLatin1String("LogOff")) {
            std::lock_guard g(lock);
            ++record.LogOffs;
            // Forgets whatever session cookies the request carries; from then on Authorised turns
            // them down.
            for (QByteArray part : QByteArray::fromStdString(request.get_header_value("Cookie")).split(';'))
                if (part.trimmed().startsWith("dvSession="))
                    cookies.erase(part.trimmed().mid(10));
            reply(200, QByteArray(), "text/plain");
            return;
        }
        if (action == QLatin1String("action/Client.Metadata.Forms")) {
            QJsonArray forms, pages;
            {
                std::lock_guard guard(server.Lock());
                // The table may be absent, and a query on a missing table would fail, so its
                // existence is asked first. Without it the answer is still complete, with two
                // empty lists.
                TStatement s(server.Db(), "SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'ns_form_page'");
                if (s.Step()) {
                    TStatement p(server.Db(), "SELECT IsFormId, IsActionId, ActionCode, PageUrl, IsApplicationId "
                                              "FROM ns_form_page ORDER BY IsFormId");
                    while (p.Step()) {
                        forms.append(QJsonObject{{QStringLiteral("IsFormId"), qint64(p.Int(0))},
                                                 {QStringLiteral("IsActionId"), qint64(p.Int(1))}});
                        QJsonObject page{{QStringLiteral("IsActionId"), qint64(p.Int(1))},
                                         {QStringLiteral("ActionCode"), p.Text(2)},
                                         {QStringLiteral("PageUrl"), p.Text(3)}};
                        // An SQL NULL is sent as a JSON null, so the member is present in each
                        // entry.
                        page.insert(QStringLiteral("IsApplicationId"),
                                    p.IsNull(4) ? QJsonValue() : QJsonValue(qint64(p.Int(4))));
                        pages.append(page);
                    }
                }
            }
            const QJsonObject answer{{QStringLiteral("FormData"), forms},
                                     {QStringLiteral("ActionPageData"), pages},
                                     {QStringLiteral("DefaultActionPageUrl"), QStringLiteral("scripts/pages/app-default.html")}};
            reply(200, QJsonDocument(answer).toJson(QJsonDocument::Compact), "application/json; charset=utf-8");
            return;
        }
        if (action.startsWith(QLatin1String("action/Signing."))) {
            // Drops the 7 characters of "action/", since Signing compares names that begin with
            // "Signing.".
            Signing(action.mid(7), body, response);
            return;
        }
        if (action == QLatin1String("action/IsSystem.Session.SetDebugMode")) {
            const QJsonObject input = QJsonDocument::fromJson(body).object();
            std::lock_guard g(lock);
            record.DebugModes << input.value(QStringLiteral("PARAM_DebugMode")).toString();
            reply(200, QByteArray(), "application/json");
            return;
        }
        // The screen and grid actions: the action, "?" and its query as the unit takes them.
        const QString newerAction = action + (request.params.empty() ? QString()
                                                                      : QLatin1Char('?') + QUrl(target).query(QUrl::FullyDecoded));
        QString answer;
        int status;
        {
            // Held for the whole action, because the TNewerServer made for this request works on
            // the shared database connection. It is released before the front's own lock is taken
            // below.
            std::lock_guard guard(server.Lock());
            TNewerServer newer(server.Db());
            status = newer.Handle(newerAction, QString::fromUtf8(body), answer);
        }
        {
            std::lock_guard g(lock);
            record.NewerActions << newerAction;
        }
        reply(status, answer.toUtf8(), "text/xml; charset=utf-8");
        return;
    }
    if (path.contains(QLatin1String("/dsApi/IsSystem/Reporting/Telerik/Codes/"))) {
        if (!Authorised(request)) {
            response.status = 401;
            return;
        }
        // The two kinds take their value differently: the QR request sends it as base64 in
        // base64Value, the other one as plain text in value.
        const bool qr = path.endsWith(QLatin1String("GetQrCodeBase64"));
        const QByteArray value = qr ? QByteArray::fromBase64(QByteArray::fromStdString(request.get_param_value("base64Value")))
                                    : QByteArray::fromStdString(request.get_param_value("value"));
        const QByteArray png = DrawCode(qr ? BARCODE_QRCODE : BARCODE_CODE128, value);
        if (png.isEmpty()) {
            reply(400, "The code cannot be drawn.", "text/plain");
            return;
        }
        reply(200, png, "image/png");
        return;
    }
    // The pages' own requests (netClient.SendRequest): the method and the body back, on two lines.
    if (path.contains(QLatin1String("/dsApi/IsSystem/Pages/Echo"))) {
        if (!Authorised(request)) {
            response.status = 401;
            return;
        }
        // A POST with the body "x" comes back as "echo POST x" and then "second line".
        reply(200, "echo " + QByteArray::fromStdString(request.method) + " " + body + "\nsecond line\n", "text/plain; charset=utf-8");
        return;
    }
    if (path.contains(QLatin1String("/wsApi/IsSystem/Logging/Client/Log"))) {
        std::lock_guard g(lock);
        record.ClientLogs << QString::fromUtf8(body);
        response.status = 200;
        return;
    }
    response.status = 404;
}

QByteArray TNewerServerFront::DemoPdf()
{
    // One A4 page with one line of text, its cross-reference table counted from the bytes written.
    const QByteArray text = "BT /F1 18 Tf 72 760 Td (Pogodba za podpis - demo) Tj ET";
    // The place in this list is the object's number, starting from 1, and the references such as
    // "5 0 R" depend on it; moving or inserting an entry means renumbering them.
    const QList<QByteArray> objects = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream"};
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Noted before the object is written, because the table needs the position of its first
        // byte. The first object starts at 9, the length of the "%PDF-1.4" line with its line
        // break.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // Taken before the table is added, as startxref must point at the word xref.
    const qsizetype xref = pdf.size();
    // The count is one more than the objects, 6 for these five, because entry 0 is the head of the
    // free list.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // An entry must be exactly 20 bytes long, hence the padding to ten digits and the space before
    // the line break: offset 9 gives "0000000009 00000 n ".
    for (const qsizetype o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// Records a signing action and gives a canned answer: the demo document for a content request, a
// new number for the saving ones, 404 for other names. Nothing is stored except the record.
void TNewerServerFront::Signing(const QString &action, const QByteArray &body, httplib::Response &response)
{
    const QJsonObject input = QJsonDocument::fromJson(body).object();
    QStringList members;
    // QJsonObject runs through its keys in sorted order, so the record does not depend on how the
    // client ordered them. File contents are recorded by decoded size: file "QUJD" with
    // kdsDocumentVersionId 5 gives "file=3 bytes;kdsDocumentVersionId=5".
    for (auto it = input.begin(); it != input.end(); ++it) {
        const bool bytes = it.key() == QLatin1String("file") || it.key() == QLatin1String("signatureImage");
        members << it.key() + QLatin1Char('=') +
                           (bytes ? QStringLiteral("%1 bytes").arg(QByteArray::fromBase64(it.value().toString().toLatin1()).size())
                                  : it.value().toVariant().toString());
    }
    int number = 0;
    {
        std::lock_guard g(lock);
        record.SigningActions << action + QLatin1Char('|') + members.join(QLatin1Char(';'));
        // Read under the same lock as the append, so two requests at once get different numbers.
        // The first action answers 1001 and the second 1002; actions refused below count too.
        number = int(record.SigningActions.size());
    }
    if (!input.contains(QStringLiteral("kdsDocumentVersionId"))) {
        response.status = 400;
        response.set_content("kdsDocumentVersionId is missing.", "text/plain; charset=utf-8");
        return;
    }
    QByteArray answer;
    // Base64 has no characters that JSON must escape, so quotes around it are enough to make a
    // JSON string.
    if (action == QLatin1String("Signing.GetDocumentContent"))
        answer = '"' + DemoPdf().toBase64() + '"';
    else if (action == QLatin1String("Signing.SaveDocumentVersionFile") || action == QLatin1String("Signing.ManualVersionDocId") ||
             action == QLatin1String("Signing.ManualVersionDocIdWithPosition"))
        answer = QByteArray::number(1000 + number);
    else {
        response.status = 404;
        return;
    }
    response.status = 200;
    response.set_content(answer.constData(), size_t(answer.size()), "application/json; charset=utf-8");
}

// Checks the log-in body, finds the user by certificate or password, opens a session and answers
// in XML. A malformed body gets 400, but a refused user gets 200 with session -1 and a message, so
// a client has to read the answer and not just the status.
void TNewerServerFront::LogIn(const httplib::Request &request, httplib::Response &response)
{
    QString user, password, computer, error;
    int oldSession = 0;
    if (!ReadLoginBody(QByteArray::fromStdString(request.body), user, password, computer, oldSession, error)) {
        std::lock_guard g(lock);
        record.LoginErrors << error;
        response.status = 400;
        response.set_content(("Malformed log-in: " + error).toStdString(), "text/plain; charset=utf-8");
        return;
    }
    {
        // Recorded before the user is checked, so refused log-ins can be seen as well.
        std::lock_guard g(lock);
        record.LoginUser = user;
        record.LoginPassword = password;
        record.LoginComputer = computer;
        record.LoginOldSession = oldSession;
    }
    QString refusal;
    qint64 session = -1;
    QString database, serverName;
    {
        const QString peer = QString::fromStdString(request.remote_addr);
        // Stays alive to the end of the block, so that OpenSession runs inside it.
        TAppServer::TPeerScope scope(peer);
        std::lock_guard guard(server.Lock());
        sqlite3 *db = server.Db();
        qint64 userId = -1;
        bool good = false;
        // Both must be empty to choose the certificate; a user name with an empty password goes
        // the password way.
        if (user.isEmpty() && password.isEmpty()) {
            // A certificate log-in: the client certificate's common name names the user.
            const QString name = CommonName(request.ssl);
            TStatement s(db, "SELECT id FROM dv_user WHERE lower(user_name) = lower(?1) AND active = 1");
            s.Bind(1, name);
            // The name is tested first, so a connection without a certificate cannot match a user
            // whose name is empty. Both sides are lowered in the query, so letter case in the
            // certificate does not matter for plain ASCII names.
            if (!name.isEmpty() && s.Step()) {
                userId = s.Int(0);
                good = true;
            }
        } else {
            TStatement s(db, "SELECT id, password_salt, password_hash FROM dv_user WHERE user_name = ?1 AND active = 1");
            s.Bind(1, user);
            // The client marks the password with "PL:", which is removed before the check:
            // "PL:abc" is tested as "abc". A value without the mark is tested as an empty
            // password.
            const QString plain = password.startsWith(QLatin1String("PL:")) ? password.mid(3) : QString();
            // Step must come first, since the salt and hash are read from the row it fetches.
            if (s.Step() && PasswordMatches(plain, s.Text(1), s.Text(2))) {
                userId = s.Int(0);
                good = true;
            }
        }
        // RefuseLogins gives the same message as a wrong password, so the client cannot tell the
        // two apart.
        if (good && !RefuseLogins.load()) {
            session = server.OpenSession(userId);
            TStatement m(db, "SELECT name, value FROM dv_meta WHERE name IN ('sql_database_name', 'sql_server_name')");
            // The query lets through just two names, so whatever is not the database name is the
            // server name. A missing row leaves its text empty.
            while (m.Step())
                (m.Text(0) == QLatin1String("sql_database_name") ? database : serverName) = m.Text(1);
        } else {
            refusal = QStringLiteral("Napačno uporabniško ime ali geslo.");
        }
    }
    QByteArray xml = "<ApiLoginResp>";
    if (session > 0) {
        // Two random 64-bit numbers in hexadecimal, without padding, so the length varies up to 32
        // digits. The cookie is not derived from the session number.
        QByteArray cookie = QByteArray::number(QRandomGenerator::system()->generate64(), 16) +
                            QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        QString notifier;
        {
            std::lock_guard g(lock);
            // Stored before the answer leaves, so the client's next request already finds it.
            cookies.insert(cookie);
            notifier = notifierEnabled;
            if (pushDelayMs > 0 && !stopping) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(pushDelayMs);
                const QString name = pushEvent;
                // The thread outlives this call, so the deadline and event name are copied into
                // it. It goes into pushers, where Stop joins it.
                pushers.emplace_back([this, until, name] {
                    {
                        std::unique_lock w(lock);
                        // Other signals on this condition just make it wait again. It returns true
                        // when the front is stopping, and false once the deadline has passed and
                        // the event is due.
                        if (streamsChanged.wait_until(w, until, [&] { return stopping; }))
                            return;
                    }
                    // Called after the block has released the lock, because PushRaw takes it. The
                    // event goes to all streams open by then, not just to those of this log-in.
                    PushEvent(name, QString());
                });
            }
        }
        response.set_header("Set-Cookie", ("dvSession=" + cookie + "; Path=/; HttpOnly").toStdString());
        xml += "<kuaSessionId>" + QByteArray::number(session) + "</kuaSessionId><ErrorMsg/><version>1.0</version>"
               "<dataBaseName>" + Xml(database) + "</dataBaseName><serverName>" + Xml(serverName) +
               "</serverName><projectName>dv</projectName><clientConnectionTimeout>600000</clientConnectionTimeout>"
               "<notifierEnabled>" + Xml(notifier) + "</notifierEnabled><appId>DemoNovi</appId>"
               "<tcpKeepAliveTimeout>60000</tcpKeepAliveTimeout><clientConnectionLimit>4</clientConnectionLimit>";
    } else {
        xml += "<kuaSessionId>-1</kuaSessionId><ErrorMsg>" + Xml(refusal) + "</ErrorMsg>";
    }
    xml += "</ApiLoginResp>";
    response.status = 200;
    response.set_content(xml.constData(), size_t(xml.size()), "application/xml; charset=utf-8");
}

// Passes the body to the application server as one request and sends the result back as bytes. An
// exception becomes a 500 with its message as text.
void TNewerServerFront::SrvRequest(const httplib::Request &request, httplib::Response &response)
{
    const QByteArray body = QByteArray::fromStdString(request.body);
    QByteArray bytes;
    try {
        const QString peer = QString::fromStdString(request.remote_addr);
        TAppServer::TPeerScope scope(peer);
        // Must live until ServerRequest returns, so that the request is handled inside this scope.
        TNewerServerScope newer;
        const Variant reply = server.ServerRequest(Variant(body));
        // An array goes out byte for byte; any other value is sent as its text in UTF-8.
        bytes = VarIsArray(reply) ? reply.ToBytes() : reply.ToString().toUtf8();
    } catch (const std::exception &e) {
        response.status = 500;
        response.set_content(e.what(), "text/plain; charset=utf-8");
        return;
    }
    response.status = 200;
    response.set_content(bytes.constData(), size_t(bytes.size()), "application/octet-stream");
}

// Sends a file from filesFolder together with its signature in one binary answer; 404 if the
// folder is not set, the name is not acceptable or the file cannot be opened.
void TNewerServerFront::GetFile(const QString &name, httplib::Response &response)
{
    // The add-ins' version list has a name of its own, as on the application server.
    const bool versions = name.compare(QLatin1String("check:AddIns"), Qt::CaseInsensitive) == 0;
    const QString plain = versions ? QStringLiteral("check-AddIns.txt") : QFileInfo(name).fileName();
    QFile file(filesFolder + QLatin1Char('/') + plain);
    // The name must be a bare file name: "a/b.txt" shortens to "b.txt", differs and is refused, as
    // is a name starting with a dot. The version list skips the comparison because its file is
    // named differently from the request. These tests stand before open, so a refused name is not
    // opened.
    if (filesFolder.isEmpty() || (!versions && plain != name) || plain.startsWith(QLatin1Char('.')) || !file.open(QIODevice::ReadOnly)) {
        response.status = 404;
        response.set_content(QStringLiteral("Datoteka \"%1\" ne obstaja.").arg(name).toStdString(), "text/plain; charset=utf-8");
        return;
    }
    const QByteArray content = file.readAll();
    QByteArray signature;
    QFile sig(file.fileName() + QStringLiteral(".sig"));
    // The signature lies beside the file as name.sig. Without one the answer carries length 0 and
    // goes straight on to the array.
    if (sig.open(QIODevice::ReadOnly))
        signature = sig.readAll();
    // A 32-bit length, the signature, then one serialised byte array.
    QByteArray out(4, '\0');
    // Written as little-endian whatever the machine's own order. Both this length and the
    // content's are signed 32-bit values, so either must stay below 2 GiB.
    qToLittleEndian<qint32>(qint32(signature.size()), out.data());
    out += signature;
    // One byte and four 32-bit numbers, at offsets 1, 5, 9 and 13, make up the 17 bytes.
    QByteArray header(17, '\0');
    header[0] = 0;
    qToLittleEndian<qint32>(1, header.data() + 1);
    qToLittleEndian<qint32>(-1, header.data() + 5);
    qToLittleEndian<qint32>(1, header.data() + 9);
    qToLittleEndian<qint32>(0, header.data() + 13);
    out += header;
    // Ten bytes: one, two 32-bit numbers and one more; the second number is the content's length
    // and the content follows at once. With the closing byte, 100 bytes of content without a
    // signature make 4 + 17 + 10 + 100 + 1 = 132.
    QByteArray array(10, '\0');
    array[0] = 15;
    qToLittleEndian<qint32>(1, array.data() + 1);
    qToLittleEndian<qint32>(qint32(content.size()), array.data() + 5);
    array[9] = 2;
    out += array + content;
    out += char(11);
    response.status = 200;
    response.set_content(out.constData(), size_t(out.size()), "application/octet-stream");
}
