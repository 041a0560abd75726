#include "StandIn/AppServer/Gateway.h"

#include "Client/transport/wire/kDataBlock.h"
#include "Client/transport/wire/kDataBlockInterpreter.h"
#include "Client/transport/wire/kPayload.h"
#include "Platform/rtl/Variant.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/NewerServer/NewerServer.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The handler refused the rest of the request: the connection closes after the reply.
thread_local bool closeAfterReply = false;

int PollFor(int fd, short events, std::chrono::milliseconds timeout)
{
    pollfd p{fd, events, 0};
    const int rc = ::poll(&p, 1, int(std::max<qint64>(0, timeout.count())));
    return rc > 0 ? p.revents : rc;
}

void CloseSocket(int fd)
{
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

// The threads that serve requests, at most a given number, started as the load needs them, and one thread
// that watches the connections waiting for their next request, so that an idle connection holds no thread.
class TConnectionPool : public httplib::TaskQueue
{
public:
    explicit TConnectionPool(size_t maxThreads) : maxThreads(std::max<size_t>(1, maxThreads))
    {
        wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        watcher = std::thread([this] { Watch(); });
    }
    ~TConnectionPool() override { shutdown(); }

    void enqueue(std::function<void()> fn) override
    {
        std::lock_guard guard(lock);
        if (stopping)
            return;
        jobs.push_back(std::move(fn));
        // A notified thread that has not woken yet still counts as idle: a new one starts while the
        // queued jobs outnumber the threads that will take them.
        if (jobs.size() > idleThreads && workers.size() < maxThreads)
            workers.emplace_back([this] { Work(); });
        ready.notify_one();
    }

    void shutdown() override
    {
        {
            std::lock_guard guard(lock);
            if (stopped)
                return;
            stopped = stopping = true;
        }
        ready.notify_all();
        Wake();
        watcher.join();
        for (std::thread &t : workers)
            t.join();
        for (const TParked &p : parked)
            CloseSocket(p.Socket);
        for (const TParked &p : arriving)
            CloseSocket(p.Socket);
        for (const TParked &p : timers)
            CloseSocket(p.Socket);
        parked.clear();
        arriving.clear();
        timers.clear();
        ::close(wake);
    }

    // Hands the connection to a thread once it is readable; closes it when nothing came by the deadline.
    // closed, when given, closes the socket of a connection whose deadline passed.
    void Park(int socket, Clock::time_point deadline, std::function<void()> serve, std::function<void()> closed = {})
    {
        {
            std::lock_guard guard(lock);
            if (!stopping) {
                arriving.push_back({socket, deadline, std::move(serve), std::move(closed)});
                socket = -1;
            }
        }
        if (socket >= 0)
            CloseSocket(socket);
        else
            Wake();
    }

    // Runs the job on a thread once the time has come; until then the connection holds none.
    void After(int socket, Clock::time_point when, std::function<void()> job)
    {
        {
            std::lock_guard guard(lock);
            if (!stopping) {
                timers.push_back({socket, when, std::move(job), {}});
                socket = -1;
            }
        }
        if (socket >= 0)
            CloseSocket(socket);
        else
            Wake();
    }

private:
    struct TParked
    {
        int Socket;
        Clock::time_point Deadline;
        std::function<void()> Serve;
        std::function<void()> Closed;
    };

    void Wake()
    {
        const quint64 one = 1;
        (void)!::write(wake, &one, sizeof one);
    }

    void Work()
    {
        std::unique_lock guard(lock);
        for (;;) {
            ++idleThreads;
            ready.wait(guard, [this] { return stopping || !jobs.empty(); });
            --idleThreads;
            if (jobs.empty())
                return;
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            guard.unlock();
            job();
            guard.lock();
        }
    }

    void Watch()
    {
        std::vector<pollfd> fds;
        for (;;) {
            {
                std::lock_guard guard(lock);
                if (stopping)
                    return;
                for (TParked &p : arriving)
                    parked.push_back(std::move(p));
                arriving.clear();
            }
            const Clock::time_point now = Clock::now();
            Clock::time_point next = now + std::chrono::seconds(1);
            {
                std::vector<std::function<void()>> due;
                {
                    std::lock_guard guard(lock);
                    for (size_t i = 0; i < timers.size();) {
                        if (timers[i].Deadline <= now) {
                            due.push_back(std::move(timers[i].Serve));
                            timers[i] = std::move(timers.back());
                            timers.pop_back();
                            continue;
                        }
                        next = std::min(next, timers[i].Deadline);
                        ++i;
                    }
                }
                for (std::function<void()> &job : due)
                    enqueue(std::move(job));
            }
            for (size_t i = 0; i < parked.size();) {
                if (parked[i].Deadline <= now) {
                    if (parked[i].Closed)
                        parked[i].Closed();
                    else
                        CloseSocket(parked[i].Socket);
                    parked[i] = std::move(parked.back());
                    parked.pop_back();
                    continue;
                }
                next = std::min(next, parked[i].Deadline);
                ++i;
            }
            fds.assign(1, pollfd{wake, POLLIN, 0});
            for (const TParked &p : parked)
                fds.push_back(pollfd{p.Socket, POLLIN, 0});
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
            if (::poll(fds.data(), nfds_t(fds.size()), int(wait)) <= 0)
                continue;
            if (fds[0].revents) {
                quint64 count = 0;
                (void)!::read(wake, &count, sizeof count);
            }
            // Back to front, so that removing an entry leaves the indexes of the ones still to look at.
            for (size_t i = fds.size() - 1; i >= 1; --i) {
                if (!fds[i].revents)
                    continue;
                std::function<void()> serve = std::move(parked[i - 1].Serve);
                parked[i - 1] = std::move(parked.back());
                parked.pop_back();
                enqueue(std::move(serve));
            }
        }
    }

    const size_t maxThreads;
    std::mutex lock;
    std::condition_variable ready;
    std::deque<std::function<void()>> jobs;
    std::vector<std::thread> workers;
    size_t idleThreads = 0;
    bool stopping = false;
    bool stopped = false;
    int wake = -1;
    std::thread watcher;
    std::vector<TParked> arriving;
    // Replies waiting for their time (a failed log-in's delay), under the lock.
    std::vector<TParked> timers;
    // The watcher's own.
    std::vector<TParked> parked;
};

// A plain connection whose reads end at the request's deadline as well as at the read time-out, so that a
// client sending a byte now and then cannot hold a thread for ever.
class TDeadlineStream : public httplib::Stream
{
public:
    TDeadlineStream(int socket, std::chrono::milliseconds timeout) : sock(socket), timeout(timeout) {}

    void SetDeadline(Clock::time_point value) { deadline = value; }
    bool HasBuffered() const { return start < end; }
    // While the slot holds a wait, what is written is kept to be sent when the wait is over.
    void HoldWrites(const std::chrono::milliseconds *slot) { hold = slot; }
    bool HasHeld() const { return !held.isEmpty(); }
    // Sends what was kept; false when the client is gone.
    bool SendHeld()
    {
        qsizetype sent = 0;
        while (sent < held.size()) {
            if (PollFor(sock, POLLOUT, timeout) <= 0)
                return false;
            const ssize_t n = ::send(sock, held.constData() + sent, size_t(held.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        held.clear();
        return true;
    }

    bool is_readable() const override { return start < end || Wait(POLLIN) > 0; }
    bool is_writable() const override { return PollFor(sock, POLLOUT, timeout) > 0; }

    // The library reads the request head a byte at a time; those reads come from a buffer.
    ssize_t read(char *ptr, size_t size) override
    {
        if (start == end) {
            if (!is_readable())
                return -1;
            if (size >= sizeof buffer)
                return ::recv(sock, ptr, size, 0);
            const ssize_t n = ::recv(sock, buffer, sizeof buffer, 0);
            if (n <= 0)
                return n;
            start = 0;
            end = size_t(n);
        }
        const size_t n = std::min(size, end - start);
        std::memcpy(ptr, buffer + start, n);
        start += n;
        return ssize_t(n);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        if (hold && hold->count() > 0) {
            held.append(ptr, qsizetype(size));
            return ssize_t(size);
        }
        if (!is_writable())
            return -1;
        return ::send(sock, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override { Address(true, ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { Address(false, ip, port); }
    socket_t socket() const override { return sock; }

private:
    int Wait(short events) const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return 0;
        return PollFor(sock, events, std::min(left, timeout));
    }

    void Address(bool remote, std::string &ip, int &port) const
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        auto *a = reinterpret_cast<sockaddr *>(&address);
        if ((remote ? ::getpeername(sock, a, &length) : ::getsockname(sock, a, &length)) != 0)
            return;
        char host[NI_MAXHOST];
        char service[NI_MAXSERV];
        if (::getnameinfo(a, length, host, sizeof host, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
            ip = host;
            port = std::atoi(service);
        }
    }

    int sock;
    std::chrono::milliseconds timeout;
    Clock::time_point deadline = Clock::time_point::max();
    char buffer[4096];
    size_t start = 0, end = 0;
    const std::chrono::milliseconds *hold = nullptr;
    QByteArray held;
};

// The library turns on port reuse for its listening socket, so that a second server on a taken port
// would listen too and take half the log-ins. Address reuse alone lets a server restart at once and still
// refuses a port another server listens on.
void ExclusiveSocketOptions(socket_t sock)
{
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

template <class Base>
class TListeningServer : public Base
{
public:
    using Base::Base;
    // The library listens with a short queue; a burst of connections would wait on the clients' retries.
    void LongListenQueue()
    {
        if (this->svr_sock_ != INVALID_SOCKET)
            ::listen(this->svr_sock_, SOMAXCONN);
    }
};

// The plain server: every request under its deadline, and between requests the connection waits in the
// pool's watcher rather than on a thread.
class TBoundedServer final : public TListeningServer<httplib::Server>
{
public:
    explicit TBoundedServer(const TGatewayLimits &limits) : limits(limits) {}

    // Set by the task queue factory when the server starts listening.
    TConnectionPool *pool = nullptr;
    // Told each connection ("address|port") that closes.
    std::function<void(const QString &connection)> OnClosed;

private:
    bool process_and_close_socket(socket_t sock) override
    {
        ServeOrPark(std::make_shared<TDeadlineStream>(sock, limits.RequestTime), 0);
        return true;
    }

    // The stream lives as long as its connection, with what it has read ahead.
    using TConnection = std::shared_ptr<TDeadlineStream>;

    void ServeOrPark(const TConnection &connection, int served)
    {
        if (svr_sock_ == INVALID_SOCKET || !pool) {
            Close(connection);
            return;
        }
        // The client's next call usually follows at once.
        if (connection->HasBuffered() ||
            PollFor(connection->socket(), POLLIN, std::chrono::milliseconds(served == 0 ? 0 : 20)) > 0) {
            Serve(connection, served);
            return;
        }
        pool->Park(connection->socket(), Clock::now() + limits.IdleTime,
                   [this, connection, served] { Serve(connection, served); }, [this, connection] { Close(connection); });
    }

    void Close(const TConnection &connection)
    {
        std::string ip;
        int port = 0;
        connection->get_remote_ip_and_port(ip, port);
        CloseSocket(connection->socket());
        if (OnClosed && !ip.empty())
            OnClosed(QString::fromStdString(ip) + QLatin1Char('|') + QString::number(port));
    }

    void Serve(const TConnection &connection, int served)
    {
        if (svr_sock_ == INVALID_SOCKET) {
            Close(connection);
            return;
        }
        connection->SetDeadline(Clock::now() + limits.RequestTime);
        closeAfterReply = false;
        bool closed = false;
        const bool last = served + 1 >= limits.KeepAliveRequests;
        // A reply the server delays (a failed log-in) waits in the watcher, not on this thread.
        std::chrono::milliseconds delay{0};
        bool ok = false;
        {
            TAppServer::TReplyDeferral deferral(delay);
            connection->HoldWrites(&delay);
            ok = process_request(*connection, last, closed, nullptr);
            connection->HoldWrites(nullptr);
        }
        const bool closing = !ok || closed || last || closeAfterReply;
        if (connection->HasHeld()) {
            pool->After(connection->socket(), Clock::now() + delay, [this, connection, served, closing] {
                if (!connection->SendHeld() || closing || svr_sock_ == INVALID_SOCKET) {
                    Close(connection);
                    return;
                }
                ServeOrPark(connection, served + 1);
            });
            return;
        }
        if (closing) {
            Close(connection);
            return;
        }
        ServeOrPark(connection, served + 1);
    }

    const TGatewayLimits limits;
};

} // namespace

struct TGateway::TOwnedObject
{
    // One call at a time on the object's interpreter.
    std::mutex Lock;
    std::unique_ptr<TkDataBlockInterpreter> Interpreter;
    QString Peer;
    // The connection it counts against; empty once that closed (an orphan, since Orphaned).
    QString Connection;
    Clock::time_point LastUse;
    Clock::time_point Orphaned;
};

// The server object as the gateway hands it out: the server's own, except that with the HtmlReply fault
// its ServerRequest answers an error page.
class TGatewayObject : public IDispatch
{
public:
    TGatewayObject(std::shared_ptr<IDispatch> inner, const std::atomic<TGatewayFault> &fault)
        : inner(std::move(inner)), fault(fault)
    {
    }

    int GetIDsOfName(const QString &name) override { return inner->GetIDsOfName(name); }

    Variant Invoke(int dispId, const std::vector<Variant> &args) override
    {
        const TGatewayFault now = fault.load();
        const bool request = dispId == inner->GetIDsOfName(QStringLiteral("ServerRequest")) && args.size() == 2 &&
                             args[1].IsByRef();
        if (request && now == TGatewayFault::HtmlReply) {
            Variant out = args[1];
            out.AssignThrough(EncodePayload(QStringLiteral("<html><body><h1>502 Bad Gateway</h1></body></html>"), false,
                                            false, true, nullptr, 5));
            return Variant();
        }
        Variant result = inner->Invoke(dispId, args);
        if (request && now == TGatewayFault::BrokenReply) {
            QString text;
            bool compressed = false, encrypted = false;
            quint8 kind = 0;
            DecodePayload(args[1].Deref(), text, 2, nullptr, compressed, encrypted, kind);
            const qsizetype end = text.indexOf(QLatin1String("</Body>"));
            Variant out = args[1];
            out.AssignThrough(EncodePayload(end < 0 ? text : text.left(end), false, false, true, nullptr, 5));
        }
        return result;
    }

private:
    std::shared_ptr<IDispatch> inner;
    const std::atomic<TGatewayFault> &fault;
};


TGateway::TGateway(TAppServer &server) : server(server)
{
    interpreter = std::make_unique<TkDataBlockInterpreter>(nullptr, QStringLiteral("Web"));
}

TGateway::~TGateway() { Stop(); }

void TGateway::EnableTls(const QString &cert, const QString &key, const QString &clientCa)
{
    certFile = cert;
    keyFile = key;
    clientCaFile = clientCa;
}

int TGateway::LiveObjects()
{
    std::lock_guard guard(interpreterLock);
    return int(objects.size());
}

void TGateway::FreeIdleObjects()
{
    const Clock::time_point now = Clock::now();
    const Clock::duration every = std::min<Clock::duration>(std::min(limits.ObjectIdleTime, limits.ObjectOrphanTime),
                                                            std::chrono::seconds(1));
    if (now - lastSweep < every)
        return;
    lastSweep = now;
    std::erase_if(objects, [&](const auto &entry) {
        const TOwnedObject &o = *entry.second;
        return now - o.LastUse > limits.ObjectIdleTime ||
               (o.Connection.isEmpty() && now - o.Orphaned > limits.ObjectOrphanTime);
    });
}

void TGateway::ConnectionClosed(const QString &connection)
{
    std::lock_guard guard(interpreterLock);
    const Clock::time_point now = Clock::now();
    for (auto &entry : objects)
        if (entry.second->Connection == connection) {
            entry.second->Connection.clear();
            entry.second->Orphaned = now;
        }
}

std::unique_ptr<TkDataBlock> TGateway::CreateObject(TkDataBlock &block, const QString &peer, const QString &connection)
{
    int held = 0, byPeer = 0;
    for (const auto &entry : objects) {
        held += !connection.isEmpty() && entry.second->Connection == connection ? 1 : 0;
        byPeer += entry.second->Peer == peer ? 1 : 0;
    }
    if (held >= limits.ObjectsPerConnection || byPeer >= limits.ObjectsPerPeer)
        throw Exception(QStringLiteral("Too many objects"));
    // Each object has an interpreter of its own, where it is the only one; the number the client sees
    // stands for it.
    auto owned = std::make_shared<TOwnedObject>();
    owned->Interpreter = std::make_unique<TkDataBlockInterpreter>(nullptr, QStringLiteral("Web"));
    owned->Interpreter->SetObjectFactory([this](const QString &name) -> std::shared_ptr<IDispatch> {
        std::shared_ptr<IDispatch> object = this->server.CreateObject(name);
        if (!object)
            return object;
        return std::make_shared<TGatewayObject>(std::move(object), Fault);
    });
    owned->Peer = peer;
    owned->Connection = connection;
    owned->LastUse = Clock::now();
    std::unique_ptr<TkDataBlock> reply = owned->Interpreter->InterpretData(block);
    QByteArray bytes = reply->GetBytes();
    if (reply->Action() != asCreateObject || bytes.size() < 16 || qFromLittleEndian<qint32>(bytes.constData() + 8) != varDispatch)
        return reply;
    qint32 number = 0;
    do {
        if (RAND_bytes(reinterpret_cast<unsigned char *>(&number), sizeof number) != 1)
            throw Exception(QStringLiteral("No random numbers for an object"));
        number &= 0x7FFFFFFF;
    } while (number == 0 || objects.count(number));
    qToLittleEndian<qint32>(number, bytes.data() + 12);
    auto numbered = std::make_unique<TkDataBlock>();
    numbered->InitFromBytes(bytes.constData(), bytes.size(), true);
    objects[number] = std::move(owned);
    return numbered;
}

std::unique_ptr<TkDataBlock> TGateway::Answer(QByteArray &body, const QString &peer, const QString &connection)
{
    auto errorBlock = [this](const std::exception &e) {
        auto reply = std::make_unique<TkDataBlock>();
        reply->SetSignature(ResultSig | asError);
        std::lock_guard guard(interpreterLock);
        interpreter->WriteVariant(Variant(QString::fromUtf8(e.what())), *reply);
        return reply;
    };
    TkDataBlock block;
    std::shared_ptr<TOwnedObject> owner;
    int action = 0;
    try {
        block.InitFromBytes(body.constData(), body.size(), true);
        action = block.Action();
        std::lock_guard guard(interpreterLock);
        FreeIdleObjects();
        if ((block.GetSignature() & 0xFF00) == CallSig && action == asCreateObject)
            return CreateObject(block, peer, connection);
        if ((block.GetSignature() & 0xFF00) != CallSig ||
            (action != asGetID && action != asInvoke && action != asFreeObject))
            return interpreter->InterpretData(block);
        // The object's number comes first, as a 32-bit integer; it goes to the object's own interpreter as
        // the one slot there.
        if (body.size() < 16 || qFromLittleEndian<qint32>(body.constData() + 8) != varInteger)
            throw Exception(QStringLiteral("Invalid data packet"));
        const qint32 number = qFromLittleEndian<qint32>(body.constData() + 12);
        auto it = objects.find(number);
        // Another peer's object reads as one that does not exist.
        if (it == objects.end() || it->second->Peer != peer) {
            if (action == asFreeObject)
                return nullptr;
            throw Exception(QStringLiteral("Invalid object index %1").arg(number));
        }
        owner = it->second;
        owner->LastUse = Clock::now();
        // The address's connection that uses it now keeps it.
        if (!connection.isEmpty())
            owner->Connection = connection;
        if (action == asFreeObject)
            objects.erase(it);
        qToLittleEndian<qint32>(0, body.data() + 12);
        block.InitFromBytes(body.constData(), body.size(), true);
    } catch (const std::exception &e) {
        return errorBlock(e);
    }
    std::lock_guard guard(owner->Lock);
    return owner->Interpreter->InterpretData(block);
}

void TGateway::Setup()
{
    if (http)
        return;
    const size_t threads = size_t(std::max(1, limits.Threads));
    if (IsTls()) {
        const QByteArray c = QFile::encodeName(certFile), k = QFile::encodeName(keyFile),
                         ca = QFile::encodeName(clientCaFile);
        http = std::make_unique<TListeningServer<httplib::SSLServer>>(c.constData(), k.constData(),
                                                                      clientCaFile.isEmpty() ? nullptr : ca.constData());
        http->new_task_queue = [threads] { return new TConnectionPool(threads); };
    } else {
        auto bounded = std::make_unique<TBoundedServer>(limits);
        bounded->OnClosed = [this](const QString &connection) { ConnectionClosed(connection); };
        TBoundedServer *raw = bounded.get();
        bounded->new_task_queue = [raw, threads] {
            auto *pool = new TConnectionPool(threads);
            raw->pool = pool;
            return pool;
        };
        http = std::move(bounded);
    }
    http->set_socket_options(ExclusiveSocketOptions);
    // The whole-request deadline holds on plain connections; on TLS ones each read is bounded.
    const auto seconds = [](std::chrono::milliseconds ms) { return std::max<time_t>(1, time_t((ms.count() + 999) / 1000)); };
    http->set_read_timeout(seconds(limits.RequestTime));
    http->set_write_timeout(seconds(limits.RequestTime));
    http->set_keep_alive_timeout(seconds(limits.IdleTime));
    http->set_keep_alive_max_count(size_t(std::max(1, limits.KeepAliveRequests)));
    http->set_payload_max_length(size_t(limits.MaxBodyBytes));
    // A request is four small POSTs on one connection; with Nagle's algorithm each would wait for the
    // client's delayed acknowledgement.
    http->set_tcp_nodelay(true);
    // The demo's web pages, which tree nodes of the web-page kind show: plain names only.
    http->Get(R"(/scripts/pages/([A-Za-z0-9_-]+\.html))", [this](const httplib::Request &request, httplib::Response &response) {
        const QByteArray page = server.WebPage(QString::fromStdString(request.matches[1].str()));
        if (page.isEmpty()) {
            response.status = 404;
            return;
        }
        response.set_content(page.constData(), size_t(page.size()), "text/html; charset=utf-8");
    });
    // The newer server's actions for a session of this server: the action in "X-Dv-Action", the session
    // in "X-Dv-Session", the data as the body; a session that is not open gets 401 and nothing is done.
    http->Post(NewerPath, [this](const httplib::Request &request, httplib::Response &response) {
        const QString peer = QString::fromStdString(request.remote_addr);
        TAppServer::TPeerScope scope(peer);
        const qint64 session = QString::fromStdString(request.get_header_value("X-Dv-Session")).toLongLong();
        const QString action = QString::fromStdString(request.get_header_value("X-Dv-Action"));
        std::lock_guard guard(server.Lock());
        if (server.SessionUser(session) <= 0) {
            response.status = 401;
            return;
        }
        TNewerServer newer(server.Db());
        QString answer;
        response.status = newer.Handle(action, QString::fromUtf8(request.body.data(), qsizetype(request.body.size())), answer);
        const QByteArray bytes = answer.toUtf8();
        response.set_content(bytes.constData(), size_t(bytes.size()), "text/xml; charset=utf-8");
    });
    http->Post(Path, [this](const httplib::Request &request, httplib::Response &response,
                            const httplib::ContentReader &reader) {
        ++Posts;
        // The body is read here, whether it comes with a length or in chunks, so that both meet the cap.
        QByteArray body;
        const qint64 announced = request.get_header_value_count("Content-Length")
                                         ? qint64(request.get_header_value<uint64_t>("Content-Length"))
                                         : -1;
        if (announced > limits.MaxBodyBytes) {
            closeAfterReply = true;
            response.status = 413;
            return;
        }
        bool tooLarge = false;
        const bool complete = reader([&](const char *data, size_t length) {
            const qint64 needed = qint64(body.size()) + qint64(length);
            if (needed > limits.MaxBodyBytes) {
                tooLarge = true;
                return false;
            }
            // The announced length is reserved only as far as twice what has arrived: a request head alone
            // must not make the gateway hold its whole cap, and a real body still grows without many copies.
            if (announced > 0 && body.capacity() < needed)
                body.reserve(qsizetype(std::min(announced, std::max(needed * 2, qint64(1) << 20))));
            body.append(data, qsizetype(length));
            return true;
        });
        if (!complete) {
            closeAfterReply = true;
            response.status = tooLarge ? 413 : 400;
            return;
        }
        const TGatewayFault fault = Fault.load();
        if (fault == TGatewayFault::Status500) {
            response.status = 500;
            response.set_content("<html><body>Internal error</body></html>", "text/html");
            return;
        }
        if (fault == TGatewayFault::Html) {
            response.set_content("<html><body>Service temporarily unavailable</body></html>", "text/html");
            return;
        }
        if (fault == TGatewayFault::Slow)
            std::this_thread::sleep_for(std::chrono::milliseconds(SlowMilliseconds.load()));
        std::unique_ptr<TkDataBlock> reply;
        {
            const QString peer = QString::fromStdString(request.remote_addr);
            TAppServer::TPeerScope scope(peer);
            // Plain connections tell the gateway when they close; on TLS ones objects live by idle time.
            const QString connection = IsTls() ? QString() : peer + QLatin1Char('|') + QString::number(request.remote_port);
            reply = Answer(body, peer, connection);
        }
        if (!reply) {
            response.status = 200;
            return;
        }
        const QByteArray &bytes = reply->GetBytes();
        if (fault == TGatewayFault::Truncated) {
            response.set_content(bytes.constData(), size_t(bytes.size() / 2), "application/octet-stream");
            return;
        }
        if (fault == TGatewayFault::Pieces) {
            auto data = std::make_shared<QByteArray>(bytes);
            response.set_chunked_content_provider("application/octet-stream",
                                                  [data](size_t offset, httplib::DataSink &sink) {
                                                      // a first piece shorter than the block header
                                                      const size_t piece = offset == 0 ? 3 : 4096;
                                                      const size_t left = size_t(data->size()) - offset;
                                                      const size_t n = std::min(piece, left);
                                                      sink.write(data->constData() + offset, n);
                                                      if (offset + n >= size_t(data->size()))
                                                          sink.done();
                                                      return true;
                                                  });
            return;
        }
        // Sent from the reply's own bytes: a grid packet's reply is tens of megabytes.
        auto held = std::make_shared<QByteArray>(bytes);
        response.set_content_provider(size_t(held->size()), "application/octet-stream",
                                      [held](size_t offset, size_t length, httplib::DataSink &sink) {
                                          return sink.write(held->constData() + offset, length);
                                      });
    });
}

int TGateway::Listen(const QString &host, int port)
{
    Setup();
    if (!http->is_valid())
        return -1;
    const std::string h = host.toStdString();
    const int bound = port == 0 ? http->bind_to_any_port(h) : (http->bind_to_port(h, port) ? port : -1);
    if (bound < 0)
        return -1;
    if (auto *plain = dynamic_cast<TListeningServer<httplib::Server> *>(http.get()))
        plain->LongListenQueue();
    else if (auto *tls = dynamic_cast<TListeningServer<httplib::SSLServer> *>(http.get()))
        tls->LongListenQueue();
    return bound;
}

void TGateway::Start()
{
    thread = std::thread([this] { http->listen_after_bind(); });
    for (int i = 0; i < 5000 && !http->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TGateway::Run() { http->listen_after_bind(); }

void TGateway::Stop()
{
    if (http)
        http->stop();
    if (thread.joinable())
        thread.join();
}
