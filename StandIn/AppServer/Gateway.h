#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class TAppServer;
class TkDataBlockInterpreter;
namespace httplib {
class Server;
}

// Replies the client must survive; switched on by tests and by --fault. HtmlReply answers the server call
// with an error page where the reply document should be (a misconfigured gateway behind a good transport);
// BrokenReply cuts the reply document short, so that it holds "<Request>" but does not parse.
enum class TGatewayFault { None, Html, Status500, Truncated, Slow, Pieces, HtmlReply, BrokenReply };

// The HTTP(S) gateway at "/scripts/httpsrvr.dll": each POST body is one call block, the response body
// its result block.
class TGateway
{
public:
    static constexpr const char *Path = "/scripts/httpsrvr.dll";

    explicit TGateway(TAppServer &server);
    ~TGateway();
    TGateway(const TGateway &) = delete;
    TGateway &operator=(const TGateway &) = delete;

    // Before Listen. With a client CA the server demands a client certificate signed by it.
    void EnableTls(const QString &certFile, const QString &keyFile, const QString &clientCaFile = QString());
    // Port 0 picks a free one; gives the port or -1.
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
    void Setup();

    TAppServer &server;
    QString certFile, keyFile, clientCaFile;
    std::unique_ptr<httplib::Server> http;
    std::unique_ptr<TkDataBlockInterpreter> interpreter;
    std::mutex interpreterLock;
    std::thread thread;
};
