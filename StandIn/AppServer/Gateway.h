#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class TAppServer;
class TkDataBlock;
class TkDataBlockInterpreter;
namespace httplib {
class Server;
}

// Replies the client must survive; switched on by tests and by --fault. HtmlReply answers the server call
// with an error page where the reply document should be (a misconfigured gateway behind a good transport);
// BrokenReply cuts the reply document short, so that it holds "<Request>" but does not parse.
enum class TGatewayFault { None, Html, Status500, Truncated, Slow, Pieces, HtmlReply, BrokenReply };

// What one client may hold of the gateway, so that slow, idle or greedy clients leave room for the others.
struct TGatewayLimits
{
    // Threads that serve requests; connections waiting for their next request hold none.
    int Threads = 256;
    // A request, head and body, arrives whole within this time.
    std::chrono::milliseconds RequestTime{20000};
    // A connection waits this long for its next request, the first one included.
    std::chrono::milliseconds IdleTime{5000};
    // Requests on one connection before it closes.
    int KeepAliveRequests = 100;
    // A request body, with a length or in chunks.
    qint64 MaxBodyBytes = qint64(512) * 1024 * 1024;
    // Objects one connection holds at once; objects one peer address holds over all its connections,
    // those of closed ones included; how long an object lives unused.
    int ObjectsPerConnection = 64;
    int ObjectsPerPeer = 1024;
    std::chrono::milliseconds ObjectIdleTime{600000};
    // The objects of a connection that closed wait this long for their address's next connection (a
    // client whose connection the gateway closed between two calls goes on with it), then they go.
    std::chrono::milliseconds ObjectOrphanTime{30000};
};

// The HTTP(S) gateway at "/scripts/httpsrvr.dll": each POST body is one call block, the response body
// its result block. Each object it creates belongs to its creator: its number is drawn at random, and only
// the peer address that created it may call or free it. Objects count against the connection that
// created or last used them, and go soon after it closes.
class TGateway
{
public:
    static constexpr const char *Path = "/scripts/httpsrvr.dll";
    // The newer server's actions (StandIn/NewerServer) for the sessions of this server.
    static constexpr const char *NewerPath = "/scripts/newer";

    explicit TGateway(TAppServer &server);
    ~TGateway();
    TGateway(const TGateway &) = delete;
    TGateway &operator=(const TGateway &) = delete;

    // Before Listen. With a client CA the server demands a client certificate signed by it.
    void EnableTls(const QString &certFile, const QString &keyFile, const QString &clientCaFile = QString());
    // Before Listen.
    void SetLimits(const TGatewayLimits &value) { limits = value; }
    const TGatewayLimits &Limits() const { return limits; }
    // Port 0 picks a free one; gives the port or -1. The port is this server's alone: a port another
    // server listens on is refused.
    int Listen(const QString &host, int port);
    // Serves on a thread of its own until Stop.
    void Start();
    // Serves on the calling thread until Stop.
    void Run();
    void Stop();
    bool IsTls() const { return !certFile.isEmpty(); }

    std::atomic<TGatewayFault> Fault{TGatewayFault::None};
    std::atomic<int> SlowMilliseconds{3000};
    std::atomic<int> Posts{0};
    int LiveObjects();

private:
    struct TOwnedObject;
    void Setup();
public:
    // A plain connection closed: its objects start their orphan time.
    void ConnectionClosed(const QString &connection);

private:
    // Answers one call block from this peer on this connection ("address:port").
    std::unique_ptr<TkDataBlock> Answer(QByteArray &body, const QString &peer, const QString &connection);
    std::unique_ptr<TkDataBlock> CreateObject(TkDataBlock &block, const QString &peer, const QString &connection);
    void FreeIdleObjects();

    TAppServer &server;
    TGatewayLimits limits;
    QString certFile, keyFile, clientCaFile;
    std::unique_ptr<httplib::Server> http;
    // Answers what needs no object (the server lists) and writes the error blocks.
    std::unique_ptr<TkDataBlockInterpreter> interpreter;
    // Guards the objects and the shared interpreter, never a call of an object: a slow call (a delayed
    // log-in reply) holds up no other client.
    std::mutex interpreterLock;
    std::map<qint32, std::shared_ptr<TOwnedObject>> objects;
    std::chrono::steady_clock::time_point lastSweep;
    std::thread thread;
};
