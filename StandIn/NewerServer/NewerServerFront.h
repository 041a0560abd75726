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
#include <condition_variable>
#include <vector>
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

    // The notification stream ("api/SseListener/SubscribeToListener"): text goes to every open stream as it
    // stands (a raw piece, split frames included) or as one frame of an event.
    void PushRaw(const QByteArray &text);
    void PushEvent(const QString &name, const QString &data, const QString &id = QString());
    // Ends every open stream (the server closes it).
    void EndStreams();
    int OpenStreams() const;
    // After each log-in, this event is pushed when the delay has passed (0: none).
    void SetPushAfterLogin(int delayMs, const QString &eventName);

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
        // The answers of "SignXml": the event id, "|" and the answer's JSON.
        QStringList SignXmlAnswers;
        // The headers each notification stream came with ("Accept", "Accept-Language", "Cookie").
        QStringList StreamHeaders;
    };
    TRecord Record() const;
    // The document the signing actions hand out: one page with one line of text.
    static QByteArray DemoPdf();
    void ClearRecord();

private:
    void Handle(const httplib::Request &request, httplib::Response &response);
    void Subscribe(const httplib::Request &request, httplib::Response &response);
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
    // The streams' queues: one text per open stream, woken by streamsChanged.
    struct TStream
    {
        QByteArray Pending;
        bool End = false;
    };
    std::vector<std::shared_ptr<TStream>> streams;
    std::condition_variable streamsChanged;
    bool stopping = false;
    int pushDelayMs = 0;
    QString pushEvent;
    std::vector<std::thread> pushers;
};
