#pragma once

// The HTTP front of the stand-in newer server: the log-in ("api/dvWebApi/LogIn", JSON), the request
// documents ("dvSrvRequest", which go to the application server's handlers on the same database), files
// ("dvSrvRequest?file="), the named actions, the log-off, the screen and grid actions of TNewerServer, the
// codes ("dsApi/.../GetBarcode", "GetQrCodeBase64"), the client log and the request-time reports. Over HTTP
// or HTTPS (with or without client certificates); as a proxy it answers 407 until Basic credentials come.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

class TAppServer;
namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

class TNewerServerFront
{
public:
    explicit TNewerServerFront(TAppServer &server);
    ~TNewerServerFront();
    TNewerServerFront(const TNewerServerFront &) = delete;
    TNewerServerFront &operator=(const TNewerServerFront &) = delete;

    // Before Listen. With a client CA every connection brings a certificate signed by it.
    void EnableTls(const QString &certFile, const QString &keyFile, const QString &clientCaFile = QString());
    // Before Listen: a proxy port, answering 407 until "Proxy-Authorization: Basic" carries these.
    void RequireProxyCredentials(const QString &user, const QString &password);
    // The files "?file=" hands out, by plain name, each with its signature (the file's name + ".sig" when
    // present).
    void SetFilesFolder(const QString &folder) { filesFolder = folder; }
    // Port 0 picks a free one; the port or -1.
    int Listen(const QString &host, int port);
    void Start();
    void Run();
    void Stop();

    // Switches, each for the next n requests (tests):
    std::atomic<int> Unauthorized{0};  // 401 without a body
    std::atomic<int> ErrorWithBody{0}; // 500 with the text "Napaka strežnika: zahteva ni uspela."
    std::atomic<int> CloseMidReply{0}; // half the reply, then the connection closes
    std::atomic<bool> RefuseLogins{false};
    // The "Content-Language" every reply carries.
    void SetContentLanguage(const QByteArray &value);
    // The log-in reply's notifierEnabled text.
    void SetNotifierEnabled(const QString &value);

    // What came, for tests (under the front's lock).
    struct TRecord
    {
        QStringList Requests;      // method and path with query, in order
        QString LoginUser;         // the last log-in's user name and password as they arrived
        QString LoginPassword;
        QString LoginComputer;
        int LoginOldSession = 0;
        QStringList LoginErrors;   // log-ins refused for a malformed body
        int RequestTimeReports = 0;
        QList<int> RequestTimeItems; // items per report
        QStringList ClientLogs;
        QStringList DebugModes;
        int LogOffs = 0;
        QList<QByteArray> Bodies; // the body of each request (log-in bodies left out)
        QStringList NewerActions; // the screen and grid actions
        // Each page asked for: its name, "|" and the header "OverridenIsApplicationId" it came with.
        QStringList PageRequests;
        // The signing actions: the action, "|" and its input's members other than bytes, bytes as their size.
        QStringList SigningActions;
    };
    TRecord Record() const;
    // The document the signing actions hand out: one page with one line of text.
    static QByteArray DemoPdf();
    void ClearRecord();

private:
    void Handle(const httplib::Request &request, httplib::Response &response);
    void LogIn(const httplib::Request &request, httplib::Response &response);
    void Signing(const QString &action, const QByteArray &body, httplib::Response &response);
    void SrvRequest(const httplib::Request &request, httplib::Response &response);
    void GetFile(const QString &name, httplib::Response &response);
    bool Authorised(const httplib::Request &request);

    TAppServer &server;
    std::unique_ptr<httplib::Server> http;
    std::thread thread;
    QString certFile, keyFile, clientCaFile, filesFolder;
    QByteArray proxyAuthorization;
    mutable std::mutex lock;
    QByteArray contentLanguage = "sl-SI";
    QString notifierEnabled = QStringLiteral("False");
    std::set<QByteArray> cookies;
    TRecord record;
    int trackingCounter = 0;
};
