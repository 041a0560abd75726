#pragma once

#include "Client/transport/kStreamedConnection.h"
#include "Platform/rtl/Compression.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <map>
#include <memory>

class TkDataBlock;

// Builds the reply block from the body's pieces as they arrive: the header once eight bytes are there,
// the rest appended; the total must match the announced size.
class TkReplyAssembler
{
public:
    explicit TkReplyAssembler(qsizetype maxSize);
    // False stops the transfer: the bytes are not a block, or more than the cap would arrive.
    bool Feed(const char *data, qsizetype count);
    qsizetype Received() const { return received; }
    // None for an empty body; raises "Invalid data packet" for anything that is not one whole block.
    std::unique_ptr<TkDataBlock> Finish();

private:
    qsizetype maxSize;
    qsizetype received = 0;
    QByteArray head;
    std::unique_ptr<TkDataBlock> block;
    qint64 announced = -1;
    QString error;
};

// The application server over HTTP(S): each data block is the body of one POST to the gateway and the
// response body is the result block. Peer and host names are always verified.
class TkWebConnection : public TkStreamedConnection, public ITransport
{
public:
    explicit TkWebConnection(const QString &name = QStringLiteral("WebConnection"));
    ~TkWebConnection() override;

    static QString ExampleURL() { return QStringLiteral("https://server.example.com/scripts/httpsrvr.dll"); }

    QString Agent = QStringLiteral("DataSnap");
    QString UserName;
    QString Password;
    QString Proxy;
    // Hosts separated by ";", "," or blanks; "<local>" stands for this machine. Without a proxy the list
    // still holds: those hosts are reached directly whatever the environment's proxy says.
    QString ProxyByPass;
    // The proxy's own credentials.
    QString ProxyUserName;
    QString ProxyPassword;
    // Seconds a request may go without a byte moving (the idle time-out); the data module reads it from
    // the settings (InternetTimeout, 60 by default).
    int InternetTimeout = 30;
    // The text the wait window shows for the exchange under way: the request's own; empty, the standard one.
    QString WaitText;
    // Exchanges asked on the GUI thread run on a thread of their own while the GUI thread keeps turning
    // (painting, timers); after WaitWindowDelayMs a wait window with the request's text shows, and its
    // Cancel ends the exchange (EAbort). Input to the program's other windows waits meanwhile, and a
    // new exchange asked while one waits is refused. The program switches it on at start-up.
    static bool ExchangesOffGuiThread;
    static int WaitWindowDelayMs;
    // True while an exchange waits on the GUI thread.
    static bool ExchangeWaiting();
    // The refusal of an exchange asked while another one waits.
    [[noreturn]] static void RefuseWhileWaiting();
    // Seconds the connection to the host may take, at most InternetTimeout. A server machine that is off
    // or out of reach answers nothing at all: waiting the receive time-out for it (an hour in the data
    // module) would hold the program without a word.
    int ConnectTimeout = 10;
    // Extra trust anchors (PEM) beside the system's; the peer is verified either way.
    QString CACertificateFile;

    const QString &URL() const { return fURL; }
    void SetURL(const QString &value);
    int URLScheme() const { return fURLScheme; }
    const QString &URLHost() const { return fURLHost; }
    int URLPort() const { return fURLPort; }
    const QString &URLSite() const { return fURLSite; }

    // A PEM file (certificate and key, or a separate key file) or a PKCS#12 file; offered only when the
    // server asks for a client certificate. An empty name clears it.
    void SetClientCertificate(const QString &fileName, const QString &password = QString(),
                              const QString &keyFileName = QString());
    bool HasClientCertificate() const;

    // 2 the chain was read, 1 subject and issuer only, 0 failed (ErrorMsg says why).
    int GetServerCert();
    QList<QByteArray> ServerSSLCertChain;
    QString ServerSSLCertSubject;
    QString ServerSSLCertIssuer;
    QString ErrorMsg;

    // How many TLS handshakes the last send needed; the bound keeps a refusing server from looping us.
    int LastSendAttempts() const { return lastSendAttempts; }
    static constexpr int kMaxClientCertResends = 1;
    // The largest payload text the decoder accepts, in its framing: a larger body could only carry a reply
    // that would be refused after it had been received.
    static constexpr qsizetype kMaxReplySize = kMaxInflatedSize + 64 * 1024;

    // ITransport
    bool GetConnected() const override;
    void SetConnected(bool value) override;
    quintptr Send(TkDataBlock &data) override;
    std::unique_ptr<TkDataBlock> Receive(bool waitForInput, quintptr context) override;

    using TkStreamedConnection::Send;

    struct TClientCert;
    struct TReply;

protected:
    ITransport &GetTransport() override { return *this; }
    void DoDisconnect() override;

private:
    void ApplyOptions(void *curl, bool connectOnly);
    // curl_easy_perform, off the GUI thread where that is asked for.
    int PerformExchange(void *curl, TReply &reply);

    QString fURL;
    int fURLScheme = 0;
    QString fURLHost;
    int fURLPort = 0;
    QString fURLSite;

    void *fInetConnect = nullptr;
    std::unique_ptr<TClientCert> fCCertContext;
    bool certDemanded = false;
    int lastSendAttempts = 0;
    quintptr nextContext = 1;
    std::map<quintptr, std::unique_ptr<TReply>> replies;
};

// A proxy bypass list (hosts separated by ";", "," or blanks, "<local>" for this machine) in curl's
// no-proxy form.
QString CurlNoProxyList(const QString &byPass);

constexpr int INTERNET_SCHEME_HTTP = 3;
constexpr int INTERNET_SCHEME_HTTPS = 4;
