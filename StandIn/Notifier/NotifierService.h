#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
}

// The stand-in notification web service: SOAP 1.1 at Path with the one operation gotNotification
// (SessionId, Wait). A call waits on the server up to its Wait (capped) for a notification of its
// session and answers true when one came, false when the wait ran out. A request that is not that
// operation fails loudly (HTTP 500 with a SOAP fault).
class TNotifierService
{
public:
    static constexpr const char *Path = "/dvNotifier/Service.asmx";
    // The loopback endpoint that posts a notification by hand: POST /post?session=ID.
    static constexpr const char *PostPath = "/post";

    TNotifierService();
    ~TNotifierService();
    TNotifierService(const TNotifierService &) = delete;
    TNotifierService &operator=(const TNotifierService &) = delete;

    // Port 0 picks a free one; gives the port or -1.
    int Listen(const QString &host, int port);
    // Serves on a thread of its own until Stop.
    void Start();
    // Serves on the calling thread until Stop.
    void Run();
    // Ends waiting calls (they answer false) and stops serving.
    void Stop();

    // A notification for the session: a waiting call of it, or its next call, answers true.
    void Post(const QString &sessionId);
    // Calls answered so far, and calls waiting now.
    int Calls() const { return calls; }
    int Waiting();
    // Every call answers a SOAP fault with this text while it is not empty (tests of the error path).
    void SetFault(const QString &text);
    // The longest a call is held, whatever it asks for.
    std::atomic<int> MaxWaitMs{60000};
    // The SOAP action a call must carry.
    static QString SoapAction();
    QString Url(const QString &host) const;

private:
    void Setup();
    bool WaitFor(const QString &sessionId, int waitMs);

    std::unique_ptr<httplib::Server> http;
    std::thread thread;
    std::mutex lock;
    std::condition_variable posted;
    std::map<QString, int> pending;
    int waiting = 0;
    bool stopping = false;
    QString fault;
    std::atomic<int> calls{0};
    int port = -1;
};
