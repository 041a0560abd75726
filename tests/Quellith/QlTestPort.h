#pragma once

// A loopback port for the library's tests that takes each connection and closes it before any reply,
// counting them.

#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

// An address that takes each connection and closes it before any reply, counting them: a server that
// is down behind its port, or one that must never be asked.
class TClosingPort
{
public:
    TClosingPort()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), len) != 0 || ::listen(fd, 8) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
        thread = std::thread([this] {
            for (;;) {
                const int c = ::accept(fd, nullptr, nullptr);
                if (c < 0)
                    return;
                if (stopping) {
                    ::close(c);
                    return;
                }
                ++hits;
                ::close(c);
            }
        });
    }
    ~TClosingPort()
    {
        stopping = true;
        ::shutdown(fd, SHUT_RDWR);
        if (thread.joinable())
            thread.join();
        if (fd >= 0)
            ::close(fd);
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/dvnet").arg(port); }
    int Hits() const { return hits; }

private:
    int fd = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> hits{0};
    std::thread thread;
};
