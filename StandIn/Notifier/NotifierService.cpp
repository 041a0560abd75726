/*
 * Answers a SOAP call by holding its HTTP request open until a notification for the caller's
 * session is posted or the wait runs out. The SOAP handler checks the request and then blocks in
 * WaitFor; the other handler passes a session to Post. The two meet in a map of unclaimed posts
 * per session, guarded by one mutex together with the stop flag, the waiting count and the fault
 * text. Listen must succeed before Start or Run.
 */
#include "StandIn/Notifier/NotifierService.h"

#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLParser.h"

#include <httplib.h>
#include <sys/socket.h>
#include <libxml/tree.h>

namespace {

// Limits both the HTTP payload and the XML parser, so the two must stay in step.
constexpr size_t kMaxRequest = 64 * 1024;
const char *kNamespace = "http://tempuri.org/2010/07/dvNotifier#";

std::string Envelope(const std::string &body)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
           + body + "</soap:Body></soap:Envelope>";
}

std::string Fault(const std::string &text)
{
    return Envelope("<soap:Fault><faultcode>soap:Client</faultcode><faultstring>" + text
                    + "</faultstring></soap:Fault>");
}

// Compares the local name only, whatever the namespace. A null parent gives null, so calls can be
// nested without a check between them.
xmlNode *Child(xmlNode *parent, const char *name)
{
    for (xmlNode *n = parent ? parent->children : nullptr; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, reinterpret_cast<const xmlChar *>(name)) == 0)
            return n;
    return nullptr;
}

QString TextOf(xmlNode *n)
{
    if (!n)
        return QString();
    // libxml2 hands over a copy that the caller must free, so the text is converted before
    // xmlFree.
    xmlChar *c = xmlNodeGetContent(n);
    const QString s = QString::fromUtf8(reinterpret_cast<const char *>(c)).trimmed();
    xmlFree(c);
    return s;
}

// The prefix does not matter, only the URI; an element without a namespace does not match.
bool InNamespace(xmlNode *n, const char *uri)
{
    return n && n->ns && n->ns->href && xmlStrcmp(n->ns->href, reinterpret_cast<const xmlChar *>(uri)) == 0;
}

} // namespace

TNotifierService::TNotifierService() : http(std::make_unique<httplib::Server>()) { Setup(); }

// Destroying a std::thread that is still joinable ends the program, so the server is stopped and
// its thread joined first.
TNotifierService::~TNotifierService() { Stop(); }

QString TNotifierService::SoapAction() { return QString::fromLatin1(kNamespace) + QStringLiteral("/gotNotification"); }

QString TNotifierService::Url(const QString &host) const
{
    return QStringLiteral("http://%1:%2%3").arg(host).arg(port).arg(QLatin1String(Path));
}

void TNotifierService::Setup()
{
    http->set_payload_max_length(kMaxRequest);
    http->set_tcp_nodelay(true);
    // No port reuse: a second service on a taken port is refused instead of sharing the port.
    http->set_socket_options([](socket_t sock) {
        // SO_REUSEADDR still lets a restarted service bind while old connections of the port are
        // in TIME_WAIT.
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    http->Post(Path, [this](const httplib::Request &req, httplib::Response &res) {
        auto refuse = [&](const std::string &why) {
            res.status = 500;
            res.set_content(Fault(why), "text/xml; charset=utf-8");
        };
        {
            // The lock ends with this block: WaitFor takes the same mutex later, and it is not
            // recursive.
            std::lock_guard<std::mutex> g(lock);
            if (!fault.isEmpty())
                return refuse(fault.toStdString());
        }
        std::string action = req.get_header_value("SOAPAction");
        // The header may come quoted. The size check keeps a lone quote from counting as both
        // ends.
        if (action.size() >= 2 && action.front() == '"' && action.back() == '"')
            action = action.substr(1, action.size() - 2);
        if (QString::fromStdString(action) != SoapAction())
            return refuse("Unknown SOAP action: " + action);
        // Only the start is compared, so "text/xml; charset=utf-8" passes and SOAP 1.2's
        // "application/soap+xml" does not.
        if (req.get_header_value("Content-Type").rfind("text/xml", 0) != 0)
            return refuse("SOAP 1.1 wants text/xml");
        QString sessionId;
        int waitMs = 0;
        try {
            xmlDoc *doc = ParseXmlSafely(req.body.data(), qint64(req.body.size()), TXMLParseLimits{qint64(kMaxRequest), 16});
            xmlNode *env = xmlDocGetRootElement(doc);
            xmlNode *op = Child(Child(env, "Body"), "gotNotification");
            const bool ok = op && InNamespace(op, kNamespace) && Child(op, "SessionId") && Child(op, "Wait");
            if (ok) {
                sessionId = TextOf(Child(op, "SessionId"));
                bool number = false;
                waitMs = TextOf(Child(op, "Wait")).toInt(&number);
                // Marks a bad wait, to be refused once the document is freed: "abc" and "-5" both
                // become -1, while "0" is valid and asks without waiting.
                if (!number || waitMs < 0)
                    waitMs = -1;
            }
            // Freed ahead of both refusals, so neither early return leaks it; the values read
            // above are copies.
            xmlFreeDoc(doc);
            if (!ok)
                return refuse("The body is not a gotNotification call");
            if (waitMs < 0)
                return refuse("Wait must be a number of milliseconds");
        } catch (const Exception &e) {
            return refuse("Not XML: " + e.Message().toStdString());
        }
        const bool notified = WaitFor(sessionId, waitMs);
        // Counted after the wait, so refused calls and calls still waiting are left out.
        ++calls;
        res.set_content(Envelope(std::string("<gotNotificationResponse xmlns=\"") + kNamespace
                                 + "\"><gotNotificationResult>" + (notified ? "true" : "false")
                                 + "</gotNotificationResult></gotNotificationResponse>"),
                        "text/xml; charset=utf-8");
    });
    http->Post(PostPath, [this](const httplib::Request &req, httplib::Response &res) {
        // A missing parameter reads as empty, so both cases answer 400.
        const std::string session = req.get_param_value("session");
        if (session.empty()) {
            res.status = 400;
            return;
        }
        Post(QString::fromStdString(session));
        res.set_content("posted\n", "text/plain");
    });
}

// Each true answer uses up one post: after two posts for a session, three calls give true, true
// and, once its wait runs out, false. A post made before the call counts as well, because the
// condition is tested before sleeping.
bool TNotifierService::WaitFor(const QString &sessionId, int waitMs)
{
    std::unique_lock<std::mutex> g(lock);
    ++waiting;
    posted.notify_all();
    // With the default cap of 60000, a call asking for 90000 ms is held for 60000.
    const int bound = qMin(waitMs, MaxWaitMs.load());
    // Looked up, never inserted: a caller's session ids must not grow the map.
    auto posts = [&] {
        const auto it = pending.find(sessionId);
        return it == pending.end() ? 0 : it->second;
    };
    // The mutex is released while sleeping, so Post can get in. A wake-up for another session
    // fails the test and the wait goes on for the time left.
    posted.wait_for(g, std::chrono::milliseconds(bound), [&] { return stopping || posts() > 0; });
    --waiting;
    // Stopping wins over a pending post: the call answers false and the post stays uncounted for.
    const bool notified = !stopping && posts() > 0;
    if (notified) {
        const auto it = pending.find(sessionId);
        // Dropping the entry at zero keeps the map to sessions with unclaimed posts.
        if (--it->second == 0)
            pending.erase(it);
    }
    return notified;
}

void TNotifierService::Post(const QString &sessionId)
{
    {
        std::lock_guard<std::mutex> g(lock);
        ++pending[sessionId];
    }
    // All are woken because every session shares this one condition variable; waking a single
    // waiter could pick the wrong session.
    posted.notify_all();
}

int TNotifierService::Waiting()
{
    std::lock_guard<std::mutex> g(lock);
    return waiting;
}

void TNotifierService::SetFault(const QString &text)
{
    std::lock_guard<std::mutex> g(lock);
    fault = text;
}

int TNotifierService::Listen(const QString &host, int wanted)
{
    const std::string h = host.toStdString();
    port = wanted == 0 ? http->bind_to_any_port(h) : (http->bind_to_port(h, wanted) ? wanted : -1);
    return port;
}

// Returns when the server is running, or after 5000 sleeps of 1 ms, about five seconds.
void TNotifierService::Start()
{
    thread = std::thread([this] { http->listen_after_bind(); });
    // A stop before the server runs would be lost and leave it accepting for good.
    for (int i = 0; i < 5000 && !http->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TNotifierService::Run() { http->listen_after_bind(); }

// The waits are ended first, since a handler still blocked in WaitFor would hold up the join. The
// flag is not reset, so a stop is final; a second call finds nothing to join.
void TNotifierService::Stop()
{
    {
        std::lock_guard<std::mutex> g(lock);
        stopping = true;
    }
    posted.notify_all();
    http->stop();
    if (thread.joinable())
        thread.join();
}
