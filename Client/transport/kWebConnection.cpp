/*
 * Sends each data block as one HTTP POST through a libcurl handle kept between requests, and turns
 * the answer back into a block. Send runs the transfer while libcurl's callbacks fill a TReply,
 * then files that reply under a context number; Receive takes it out by this number, once, and
 * gives the block or raises. When exchanges run off the GUI thread, a worker does the transfer
 * while a nested event loop keeps the windows alive. Other code can then run in the middle of a
 * Send, so guiExchangeDepth marks the wait and a second Send is refused.
 */
#include "Client/transport/kWebConnection.h"

#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/TWaitMessage.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/transport/wire/kDataBlock.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace {

[[noreturn]] void InvalidPacket()
{
    throw Exception(LocalizeText(kInvalidDataPacketTextId, QStringLiteral("Neveljaven paket podatkov")));
}

QString UrlFormMessage()
{
    return QStringLiteral("URL must be in the form \"%1\"").arg(TkWebConnection::ExampleURL());
}

QByteArray Utf8(const QString &s) { return s.toUtf8(); }

// What the user reads of a failed transfer, in the session's language; curl's own wording (English, and
// about sockets rather than the server) goes to the warning log only.
QString ReadableError(CURLcode rc, const char *errorBuffer)
{
    // The error buffer has the more exact text but may be empty, since libcurl does not fill it
    // for each failure; the general text of the code stands in then.
    const QString detail = QString::fromUtf8(errorBuffer && *errorBuffer ? errorBuffer : curl_easy_strerror(rc));
    qWarning("transfer to the application server failed: %s", qPrintable(detail));
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return LocalizeText(kHostNotResolvedTextId, QStringLiteral("Imena ali naslova strežnika ni bilo mogoče razrešiti"));
    case CURLE_COULDNT_RESOLVE_PROXY:
        return LocalizeText(kProxyNotResolvedTextId, QStringLiteral("Imena posredniškega strežnika ni bilo mogoče razrešiti"));
    case CURLE_COULDNT_CONNECT:
        return LocalizeText(kNoConnectionTextId, QStringLiteral("Povezave s strežnikom ni bilo mogoče vzpostaviti"));
    case CURLE_OPERATION_TIMEDOUT:
        return LocalizeText(kTimedOutTextId, QStringLiteral("Strežnik v dovoljenem času ni odgovoril"));
    case CURLE_PEER_FAILED_VERIFICATION:
        // One result code covers several certificate faults, so they are told apart by words in
        // the detail text. A detail with "certificate has expired" gives the date message; one
        // that matches neither group is reported as an issuer problem.
        if (detail.contains(QLatin1String("does not match")) || detail.contains(QLatin1String("subject name")) ||
            detail.contains(QLatin1String("alternative")))
            return LocalizeText(kCertNameTextId, QStringLiteral("Ime v potrdilu strežnika se ne ujema z njegovim naslovom"));
        if (detail.contains(QLatin1String("expired")) || detail.contains(QLatin1String("not yet valid")))
            return LocalizeText(kCertDateTextId, QStringLiteral("Potrdilo strežnika še ni ali ni več veljavno"));
        return LocalizeText(kCertIssuerTextId, QStringLiteral("Izdajatelj potrdila strežnika ni veljaven ali ni pravi"));
    case CURLE_SSL_CONNECT_ERROR:
        return LocalizeText(kSecureChannelTextId, QStringLiteral("Napaka v varnem kanalu do strežnika"));
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return LocalizeText(kConnectionBrokenTextId, QStringLiteral("Povezava s strežnikom se je nepričakovano prekinila"));
    case CURLE_OUT_OF_MEMORY: return LocalizeText(kOutOfMemoryTextId, QStringLiteral("Zmanjkalo je pomnilnika"));
    default: return LocalizeText(kRequestFailedTextId, QStringLiteral("Zahteva strežniku ni uspela"));
    }
}

// Failures after which a server that asked for a client certificate may be given one.
bool MayBeCertificateRefusal(CURLcode rc)
{
    // Servers refuse a missing certificate in different ways. With TLS 1.3 the client finishes its
    // side of the handshake before the refusal arrives, so it can show up as a send or receive
    // error instead of a handshake error. These codes also have other causes, so Send checks as
    // well that a certificate was asked for and that no status came.
    return rc == CURLE_SSL_CONNECT_ERROR || rc == CURLE_SEND_ERROR || rc == CURLE_RECV_ERROR ||
           rc == CURLE_GOT_NOTHING || int(rc) == 98 /* CURLE_SSL_CLIENTCERT */;
}

// Used by Receive when the status line carried no reason phrase, which HTTP permits.
QString StandardReason(long code)
{
    switch (code) {
    case 400: return QStringLiteral("Bad Request");
    case 401: return QStringLiteral("Unauthorized");
    case 403: return QStringLiteral("Forbidden");
    case 404: return QStringLiteral("Not Found");
    case 500: return QStringLiteral("Internal Server Error");
    case 502: return QStringLiteral("Bad Gateway");
    case 503: return QStringLiteral("Service Unavailable");
    default: return QStringLiteral("HTTP error");
    }
}

struct CurlGlobal
{
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void EnsureCurl()
{
    // A function-local static is initialised once, even with several threads arriving together, so
    // curl_global_init runs a single time however many connections are made.
    static CurlGlobal global;
    (void)global;
}

} // namespace

// Owns the certificate, its private key and the optional chain. The OpenSSL free functions accept
// null, so a half-filled object, left by an exception during loading, can be destroyed as well.
struct TkWebConnection::TClientCert
{
    X509 *cert = nullptr;
    EVP_PKEY *key = nullptr;
    STACK_OF(X509) *chain = nullptr;

    ~TClientCert()
    {
        X509_free(cert);
        EVP_PKEY_free(key);
        sk_X509_pop_free(chain, X509_free);
    }
};

// What one attempt of Send collects. The libcurl callbacks get a pointer to it and may run in the
// worker thread, so it has to stay at its address until the transfer has ended; Send keeps it in a
// unique_ptr and moves only the pointer.
struct TkWebConnection::TReply
{
    explicit TReply(qsizetype maxSize) : assembler(maxSize) {}
    TkReplyAssembler assembler;
    // Stays 0 until a status line arrives; Send reads 0 as "the server has not answered at all".
    long status = 0;
    QString statusText;
    // The receive time-out: no byte moved for this long ends the request.
    qint64 idleLimitMs = 0;
    qint64 lastActivityMs = 0;
    // Starts at -1, which no byte count equals, so the first progress call counts as activity.
    curl_off_t lastCount = -1;
    // Tells an idle time-out from a cancel; libcurl reports both as an abort by callback.
    bool timedOut = false;
    // Set by the wait window's Cancel, from the GUI thread.
    std::atomic<bool> cancelled{false};
};

namespace {

// What one TLS handshake of one send needs to know and tells back.
struct THandshake
{
    // Null means that the server's wish for a certificate is only noted in requested, not met.
    TkWebConnection::TClientCert *offer = nullptr;
    bool requested = false;
};

// OpenSSL calls this only when the server asks for a client certificate. Returning 0 lets the
// handshake go on without one, so the server decides whether that is enough; returning 1 presents
// the certificate and key put into the two out parameters.
int ClientCertCallback(SSL *ssl, X509 **x509, EVP_PKEY **pkey)
{
    auto *state = static_cast<THandshake *>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    if (!state)
        return 0;
    // Noted before the offer is looked at, so that Send learns of the request even when there was
    // nothing to give.
    state->requested = true;
    if (!state->offer || !state->offer->cert || !state->offer->key)
        return 0;
    // OpenSSL releases the certificate and key it gets from this callback. The extra references
    // leave the connection's own ones intact for the next handshake.
    X509_up_ref(state->offer->cert);
    EVP_PKEY_up_ref(state->offer->key);
    *x509 = state->offer->cert;
    *pkey = state->offer->key;
    if (state->offer->chain) {
        // The add1 form takes a reference of its own, so the chain stays owned by TClientCert.
        for (int i = 0; i < sk_X509_num(state->offer->chain); ++i)
            SSL_add1_chain_cert(ssl, sk_X509_value(state->offer->chain, i));
    }
    return 1;
}

CURLcode SslContextFunction(CURL *, void *sslctx, void *userptr)
{
    auto *ctx = static_cast<SSL_CTX *>(sslctx);
    // The client certificate callback has no user pointer, so the THandshake travels as
    // application data of the SSL context, where ClientCertCallback picks it up.
    SSL_CTX_set_app_data(ctx, userptr);
    SSL_CTX_set_client_cert_cb(ctx, ClientCertCallback);
    return CURLE_OK;
}

size_t WriteBody(char *data, size_t size, size_t count, void *userdata)
{
    auto *reply = static_cast<TkWebConnection::TReply *>(userdata);
    const size_t bytes = size * count;
    // The bytes are reported as taken, so the transfer ends normally and Receive can raise the
    // HTTP status. Redirects land here too, as following them is not switched on.
    if (reply->status > 299)
        return bytes; // the status decides; the body is not a block
    // A count other than the one offered makes libcurl stop with CURLE_WRITE_ERROR. Send lets that
    // code pass, and the assembler's stored error comes out in Receive.
    return reply->assembler.Feed(data, qsizetype(bytes)) ? bytes : 0;
}

size_t WriteHeader(char *data, size_t size, size_t count, void *userdata)
{
    auto *reply = static_cast<TkWebConnection::TReply *>(userdata);
    const size_t bytes = size * count;
    const QByteArray line = QByteArray(data, qsizetype(bytes)).trimmed();
    // One transfer can bring several status lines, for instance a 401 before the authenticated
    // answer; each overwrites the one before, so the last one counts.
    if (line.startsWith("HTTP/")) {
        const QList<QByteArray> parts = line.split(' ');
        reply->status = parts.size() > 1 ? parts[1].toLong() : 0;
        // The reason phrase may contain spaces, so it is cut by position and not taken from parts.
        // For "HTTP/1.1 404 Not Found" that is 8 + 3 + 2 = 13, which leaves "Not Found".
        reply->statusText = parts.size() > 2 ? QString::fromLatin1(line.mid(parts[0].size() + parts[1].size() + 2))
                                             : QString();
    }
    return bytes;
}

// libcurl calls this regularly, also while no data flows, and a result other than 0 aborts the
// transfer. Here the cancel flag takes effect for transfers run by curl_easy_perform, and the idle
// time is measured.
int Progress(void *userdata, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    auto *reply = static_cast<TkWebConnection::TReply *>(userdata);
    if (reply->cancelled.load())
        return 1;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Sent and received bytes count together, so a long upload is not taken for silence. With a
    // limit of 30000 ms the request ends at the first call that finds more than 30000 ms gone
    // since the sum last changed.
    if (dlnow + ulnow != reply->lastCount) {
        reply->lastCount = dlnow + ulnow;
        reply->lastActivityMs = now;
        return 0;
    }
    if (now - reply->lastActivityMs > reply->idleLimitMs) {
        reply->timedOut = true;
        return 1;
    }
    return 0;
}

// One transfer on a multi handle of its own, looking at the cancel flag at least every 100 ms: a Cancel
// ends even a transfer that is waiting for a byte.
CURLcode PerformCancellable(CURL *curl, const std::atomic<bool> &cancelled)
{
    CURLM *multi = curl_multi_init();
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    curl_multi_add_handle(multi, curl);
    CURLcode result = CURLE_OK;
    bool finished = false;
    for (;;) {
        if (cancelled.load()) {
            // The same code an aborting Progress gives. Send looks at the cancelled flag before
            // the code, so both ways of cancelling end alike.
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            break;
        }
        int left = 0;
        // The transfer's own result comes only through this message queue; curl_multi_perform
        // reports just the state of the multi handle.
        while (CURLMsg *message = curl_multi_info_read(multi, &left))
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                finished = true;
            }
        if (finished || running == 0)
            break;
        // Wakes early when the socket has something to do; otherwise 100 ms is the longest a
        // cancel goes unseen here.
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    // The easy handle must leave the multi handle before that is cleaned up, and it stays the
    // caller's. Connections opened here belong to the multi handle and close with it, so the next
    // exchange connects anew.
    curl_multi_remove_handle(multi, curl);
    curl_multi_cleanup(multi);
    return result;
}

// Above 0 while PerformExchange waits in its nested event loop; exchanges that simply block their
// thread do not count.
int guiExchangeDepth = 0;

// While an exchange waits, input to every window but the wait window is held back, closing a window too:
// a command given meanwhile would interleave with the exchange under way. What was held is delivered in its
// order once the exchange has ended.
class TExchangeInputFilter : public QObject
{
public:
    explicit TExchangeInputFilter(QWidget *waitWindow) : waitWindow(waitWindow) {}
    // Null until the wait window is created, and during that time input to every widget is held.
    // As a QPointer it turns null again when the window is deleted.
    QPointer<QWidget> waitWindow;

    void Release()
    {
        // Moved out first, so the loop works on a list that nothing else can add to.
        std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> events = std::move(held);
        held.clear();
        for (auto &[receiver, event] : events) {
            // The receiver may have been destroyed during the wait; its QPointer is null then and
            // the event is dropped.
            if (!receiver)
                continue;
            // A window asked to close is closed as the window system would: through close().
            if (event->type() == QEvent::Close) {
                if (auto *widget = qobject_cast<QWidget *>(receiver.data()))
                    QMetaObject::invokeMethod(widget, &QWidget::close, Qt::QueuedConnection);
                continue;
            }
            // postEvent takes ownership, hence release(). Delivery waits for the next turn of the
            // event loop, when this filter is already off the application and cannot catch the
            // event again.
            QCoreApplication::postEvent(receiver, event.release());
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::Close: {
            auto *widget = qobject_cast<QWidget *>(watched);
            // Objects that are not widgets pass. Qt brings window-system input to a QWindow first
            // and from there to the widget, so holding at the widget takes each event once.
            if (!widget || (waitWindow && (widget == waitWindow || waitWindow->isAncestorOf(widget))))
                return false;
            // The event belongs to Qt and ends with its delivery, so a clone is kept.
            held.emplace_back(watched, std::unique_ptr<QEvent>(event->clone()));
            // Taken input does not go on to the parent widgets (each would hold it once more); a window
            // asked to close stays open until the held request is delivered.
            event->setAccepted(event->type() != QEvent::Close);
            return true;
        }
        default: return false;
        }
    }

private:
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held;
};

} // namespace

bool TkWebConnection::ExchangesOffGuiThread = false;
int TkWebConnection::WaitWindowDelayMs = 500;

bool TkWebConnection::ExchangeWaiting() { return guiExchangeDepth > 0; }

// Raised instead of waiting: the exchange under way sits further down the same call stack and
// could not finish while this call blocked. Timers and other events that the input filter lets
// through can lead here.
void TkWebConnection::RefuseWhileWaiting()
{
    throw Exception(LocalizeText(kRequestBusyTextId,
                                 QStringLiteral("Strežnik še obdeluje prejšnjo zahtevo (%s1%). Počakajte, da se konča, "
                                                "ali jo prekinite."),
                                 {LocalizeText(kWaitingForServerTextId, QStringLiteral("Čakam na odgovor strežnika ..."))}));
}

// Runs the prepared transfer and gives its CURLcode. The guards below are undone in reverse order:
// the filter goes and releases its input, the wait window closes, the worker is joined, and last
// the depth is lowered. Moving one of the declarations changes that order.
int TkWebConnection::PerformExchange(void *handle, TReply &reply)
{
    CURL *curl = static_cast<CURL *>(handle);
    QCoreApplication *app = QCoreApplication::instance();
    // Without the switch, without a QApplication or outside the GUI thread, the transfer blocks
    // its thread, with no wait window and no held input.
    if (!ExchangesOffGuiThread || !qobject_cast<QApplication *>(app) || QThread::currentThread() != app->thread())
        return curl_easy_perform(curl);
    ++guiExchangeDepth;
    const auto leave = ScopeGuard([] { --guiExchangeDepth; });

    QEventLoop loop;
    CURLcode result = CURLE_OK;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        result = PerformCancellable(curl, reply.cancelled);
        finished = true;
        // Queued to the loop's thread, so that a transfer finishing before loop.exec() starts is
        // not missed: the call waits in the event queue and quits the loop once it runs. A direct
        // quit at that moment would be lost.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // However the wait ends, the worker is stopped and joined before its locals go.
    const auto join = ScopeGuard([&] {
        // Reached unfinished when the loop ended for another reason or an exception left this
        // function. The flag makes PerformCancellable stop, so that join does not wait for the
        // server.
        if (!finished.load())
            reply.cancelled = true;
        worker.join();
    });
    QPointer<TWaitMessage> waitWindow;
    // The window the user worked in gets the keyboard back when the wait window goes: its focused field
    // is where the next exit check and key press belong.
    QPointer<QWidget> activeBefore;
    const auto closeWait = ScopeGuard([&] {
        // A quick exchange ends before the timer fires, so there is no window to delete and no
        // focus to give back.
        if (!waitWindow)
            return;
        delete waitWindow.data();
        if (activeBefore && activeBefore->isVisible())
            activeBefore->activateWindow();
    });
    TExchangeInputFilter filter(nullptr);
    app->installEventFilter(&filter);
    const auto removeFilter = ScopeGuard([&] {
        app->removeEventFilter(&filter);
        filter.Release();
    });
    QTimer showWait;
    showWait.setSingleShot(true);
    // Fires only when the exchange lasts longer than the delay, so short ones pass without a
    // flickering window. The active window is noted before the wait window can take its place.
    QObject::connect(&showWait, &QTimer::timeout, &loop, [&] {
        activeBefore = QApplication::activeWindow();
        waitWindow = new TWaitMessage(DialogOwnerForm());
        waitWindow->SetMessageText(WaitText.isEmpty()
                                           ? LocalizeText(kWaitingForServerTextId, QStringLiteral("Čakam na odgovor strežnika ..."))
                                           : WaitText);
        waitWindow->ShowCancelButton(LocalizeText(kWaitCancelTextId, QStringLiteral("Prekliči")),
                                     [&reply] { reply.cancelled = true; });
        waitWindow->setWindowModality(Qt::ApplicationModal);
        // Set before show(), so that the window's Cancel button gets its clicks from the start;
        // otherwise the filter would hold them too.
        filter.waitWindow = waitWindow.data();
        waitWindow->show();
    });
    showWait.start(qMax(0, WaitWindowDelayMs));
    loop.exec();
    return result;
}

TkReplyAssembler::TkReplyAssembler(qsizetype maxSize) : maxSize(maxSize) {}

// Takes the reply in pieces of whatever size the network gives. Until the block's header is
// complete the bytes gather in head; after that they go straight into the block. False means the
// reply is unusable: the reason stays in error and later pieces are refused.
bool TkReplyAssembler::Feed(const char *data, qsizetype count)
{
    if (!error.isEmpty())
        return false;
    // Counts the header's bytes too, unlike announced, which is the size of the body alone.
    received += count;
    try {
        if (!block) {
            head.append(data, count);
            if (head.size() < TkDataBlock::ReservedSize)
                return true;
            block = std::make_unique<TkDataBlock>();
            // head may already hold body bytes behind the header, so its whole length is passed
            // on.
            announced = block->InitFromBytes(head.constData(), head.size(), false);
            head.clear();
            // The announced size is checked before a byte more is taken, and the block made that large
            // once: the pieces that follow never copy what came before.
            if (announced > maxSize)
                InvalidPacket();
            block->Reserve(announced);
        } else {
            block->Append(data, count);
        }
        // Checked after each piece, so a reply longer than announced is stopped at once instead of
        // growing without limit.
        if (block->GetSize() > announced)
            InvalidPacket();
    } catch (const Exception &e) {
        // The block's own check speaks the wire's English; the user reads the session's language.
        error = e.Message().startsWith(QLatin1String("Invalid data packet"))
                        ? LocalizeText(kInvalidDataPacketTextId, QStringLiteral("Neveljaven paket podatkov"))
                        : e.Message();
        // The text is kept and no Exception passed on, because the caller is a libcurl callback
        // and an exception must not travel through C code. Finish raises it later.
        block.reset();
        return false;
    }
    return true;
}

// Hands the block over once the transfer has ended; call it once, as the block is moved out. An
// empty reply gives null.
std::unique_ptr<TkDataBlock> TkReplyAssembler::Finish()
{
    if (!error.isEmpty())
        throw Exception(error);
    if (received == 0)
        return nullptr;
    // A block whose header came whole but whose body stopped short: the connection closed on the way.
    if (block && block->GetSize() < announced)
        throw Exception(LocalizeText(kReplyCutTextId,
                                     QStringLiteral("Povezava s strežnikom se je prekinila po %s1% od %s2% bajtov odgovora."),
                                     {QString::number(received), QString::number(announced + TkDataBlock::ReservedSize)}));
    // No block here means that bytes came, but fewer than a header needs. With a body announced as
    // 1000 bytes of which 600 came, the check above has already raised, counting the header on
    // both sides.
    if (!block || block->GetSize() != announced)
        InvalidPacket();
    return std::move(block);
}

// libcurl must be initialised before its first use, and the interpreter must exist before a
// session can be opened or closed.
TkWebConnection::TkWebConnection(const QString &name) : TkStreamedConnection(name)
{
    EnsureCurl();
    CreateInterpreter(QStringLiteral("Web"));
    SetURL(QStringLiteral("http://server.example.com/scripts/httpsrvr.dll"));
}

TkWebConnection::~TkWebConnection()
{
    try {
        // Must happen in this destructor: closing goes through GetTransport, which in the base
        // class is pure virtual and no longer available once this part of the object is gone.
        Close();
    } catch (const std::exception &) {
        // Safe to drop: the connection goes below anyway, and the gateway frees what a departing peer left.
    }
    // Frees a handle that Send opened by itself without a session; after a proper close it does
    // nothing.
    SetConnected(false);
}

void TkWebConnection::SetURL(const QString &value)
{
    // Comes before the comparison, so setting the same address again also ends the session. An
    // address that turns out to be malformed leaves the connection closed but the old address in
    // place.
    Close();
    if (value == fURL)
        return;
    if (value.isEmpty()) {
        fURL.clear();
        fURLScheme = 0;
        fURLHost.clear();
        fURLPort = 0;
        fURLSite.clear();
        return;
    }
    CURLU *u = curl_url();
    auto release = ScopeGuard([u] { curl_url_cleanup(u); });
    if (curl_url_set(u, CURLUPART_URL, Utf8(value).constData(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        throw Exception(UrlFormMessage());
    // libcurl allocates each part it returns, so it is copied and freed here. A part that is
    // missing gives an empty string.
    auto part = [u](CURLUPart which, unsigned flags = 0) {
        char *text = nullptr;
        QString result;
        if (curl_url_get(u, which, &text, flags) == CURLUE_OK && text)
            result = QString::fromUtf8(text);
        curl_free(text);
        return result;
    };
    const QString scheme = part(CURLUPART_SCHEME).toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        throw Exception(UrlFormMessage());
    // The flag supplies the scheme's usual port when the address names none: 443 for https, 80 for
    // http.
    const int port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT).toInt();
    QString site = part(CURLUPART_PATH);
    const QString query = part(CURLUPART_QUERY);
    if (!query.isEmpty())
        site += QLatin1Char('?') + query;
    // The fields are assigned only after the checks above have passed, so they always describe one
    // address together.
    fURLScheme = scheme == QLatin1String("https") ? INTERNET_SCHEME_HTTPS : INTERNET_SCHEME_HTTP;
    fURLHost = part(CURLUPART_HOST);
    fURLPort = port;
    fURLSite = site.isEmpty() ? QStringLiteral("/") : site;
    fURL = value;
    // Whether a certificate is wanted was learned from the former server; the new one has to ask
    // for itself.
    certDemanded = false;
}

// Reads PKCS#12, or PEM when the data does not parse as that. The result replaces the former
// certificate only at the very end, so a failure leaves the old one in use. An empty file name
// removes it.
void TkWebConnection::SetClientCertificate(const QString &fileName, const QString &password, const QString &keyFileName)
{
    if (fileName.isEmpty()) {
        fCCertContext.reset();
        return;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open certificate file \"%1\"").arg(fileName));
    const QByteArray data = file.read(1 << 20);
    auto cert = std::make_unique<TClientCert>();
    const QByteArray pass = password.toUtf8();
    // The memory BIO reads from data without copying it, so data has to outlive it.
    BIO *bio = BIO_new_mem_buf(data.constData(), int(data.size()));
    PKCS12 *p12 = d2i_PKCS12_bio(bio, nullptr);
    BIO_free(bio);
    if (p12) {
        const bool ok = PKCS12_parse(p12, pass.constData(), &cert->key, &cert->cert, &cert->chain) == 1;
        PKCS12_free(p12);
        if (!ok)
            throw Exception(QStringLiteral("Cannot read the client certificate \"%1\"").arg(fileName));
    } else {
        // The failed PKCS#12 attempt left entries in OpenSSL's per-thread error queue, where a
        // later TLS call could take them for its own failure.
        ERR_clear_error();
        bio = BIO_new_mem_buf(data.constData(), int(data.size()));
        cert->cert = PEM_read_bio_X509(bio, nullptr, nullptr, const_cast<char *>(pass.constData()));
        BIO_free(bio);
        // Without a separate key file the key is looked for in the certificate's file, as PEM can
        // hold both.
        QByteArray keyData = data;
        if (!keyFileName.isEmpty()) {
            QFile keyFile(keyFileName);
            if (!keyFile.open(QIODevice::ReadOnly))
                throw Exception(QStringLiteral("Cannot open key file \"%1\"").arg(keyFileName));
            keyData = keyFile.read(1 << 20);
        }
        bio = BIO_new_mem_buf(keyData.constData(), int(keyData.size()));
        // With no callback given, OpenSSL takes the last argument as the zero-terminated pass
        // phrase.
        cert->key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, const_cast<char *>(pass.constData()));
        BIO_free(bio);
        ERR_clear_error();
        if (!cert->cert || !cert->key)
            throw Exception(QStringLiteral("Cannot read the client certificate \"%1\"").arg(fileName));
    }
    if (X509_check_private_key(cert->cert, cert->key) != 1) {
        ERR_clear_error();
        throw Exception(QStringLiteral("The key does not belong to the client certificate \"%1\"").arg(fileName));
    }
    fCCertContext = std::move(cert);
}

bool TkWebConnection::HasClientCertificate() const { return fCCertContext != nullptr; }

bool TkWebConnection::GetConnected() const { return fInetConnect != nullptr; }

// Makes or frees the transfer handle only. No network traffic happens here; libcurl connects
// during the first transfer.
void TkWebConnection::SetConnected(bool value)
{
    if (value == GetConnected())
        return;
    if (value) {
        if (fURLHost.isEmpty())
            throw Exception(QStringLiteral("URL required"));
        fInetConnect = curl_easy_init();
        if (!fInetConnect)
            throw Exception(QStringLiteral("Out of memory"));
    } else {
        curl_easy_cleanup(static_cast<CURL *>(fInetConnect));
        fInetConnect = nullptr;
        // Replies sent for but not yet received are dropped with the connection, so their contexts
        // become invalid.
        replies.clear();
    }
}

void TkWebConnection::DoDisconnect() { TkStreamedConnection::DoDisconnect(); }

// Sets what Send and GetServerCert have in common. It sets options but clears none, so the handle
// must be new or freshly reset; otherwise a proxy or login removed since would still apply.
void TkWebConnection::ApplyOptions(void *handle, bool connectOnly)
{
    CURL *curl = static_cast<CURL *>(handle);
    QString base = (fURLScheme == INTERNET_SCHEME_HTTPS ? QStringLiteral("https://") : QStringLiteral("http://")) +
                   fURLHost + QLatin1Char(':') + QString::number(fURLPort);
    // libcurl copies string options, so the temporary byte arrays here and below may go at once.
    curl_easy_setopt(curl, CURLOPT_URL, Utf8(base + fURLSite).constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Keeps status lines in the form WriteHeader splits; HTTP/2 has no reason phrase.
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, Utf8(Agent).constData());
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // A resumed TLS session skips the certificate exchange. With the cache off, each new
    // connection makes a full handshake, in which the server can ask for the client certificate.
    curl_easy_setopt(curl, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    if (!CACertificateFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, Utf8(CACertificateFile).constData());
    const long timeout = qMax(1, InternetTimeout);
    // Kept between 1 and the general time-out: with 60 for connecting and 30 in general it is 30,
    // and 0 becomes 1, since libcurl reads 0 as its own long default.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, qBound(1L, long(ConnectTimeout), timeout));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, timeout);
    if (!Proxy.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_PROXY, Utf8(Proxy).constData());
        if (!ProxyUserName.isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, Utf8(ProxyUserName).constData());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, Utf8(ProxyPassword).constData());
        }
    }
    // With a proxy set, the list is passed even when empty, so that a no_proxy environment
    // variable does not decide instead.
    if (!Proxy.isEmpty() || !ProxyByPass.isEmpty())
        curl_easy_setopt(curl, CURLOPT_NOPROXY, Utf8(CurlNoProxyList(ProxyByPass)).constData());
    if (!UserName.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, Utf8(UserName).constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, Utf8(Password).constData());
        // No password in clear over plain HTTP.
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH,
                         fURLScheme == INTERNET_SCHEME_HTTPS ? long(CURLAUTH_ANY) : long(CURLAUTH_ANYSAFE));
    }
    if (connectOnly) {
        // libcurl stops after connecting and the TLS handshake, without sending a request.
        curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
        curl_easy_setopt(curl, CURLOPT_CERTINFO, 1L);
    }
}

// Returns when the whole reply is in, so Receive has nothing left to wait for. HTTP error statuses
// and malformed bodies are not raised here but by Receive; failures of the transfer itself are.
quintptr TkWebConnection::Send(TkDataBlock &data)
{
    // The transfer handle may be in use by the exchange that waits: nothing of it is touched.
    if (guiExchangeDepth > 0)
        RefuseWhileWaiting();
    if (!fInetConnect)
        SetConnected(true);
    CURL *curl = static_cast<CURL *>(fInetConnect);
    const QByteArray &body = data.GetBytes();
    curl_slist *headers = curl_slist_append(nullptr, "Accept: application/octet-stream");
    headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
    // An empty value removes the header, so libcurl does not hold back a larger body while waiting
    // for a "100 Continue".
    headers = curl_slist_append(headers, "Expect:");
    auto freeHeaders = ScopeGuard([headers] { curl_slist_free_all(headers); });
    char errorBuffer[CURL_ERROR_SIZE];
    std::unique_ptr<TReply> reply;
    // The first attempt normally goes without the certificate. If the server asks for one and then
    // breaks off, certDemanded is set and the next attempt offers it; from then on each Send to
    // this address offers it at once.
    for (int attempt = 0;; ++attempt) {
        // New for each attempt, so nothing of a failed one gets into the next reply.
        reply = std::make_unique<TReply>(kMaxReplySize);
        THandshake handshake;
        if (certDemanded)
            handshake.offer = fCCertContext.get();
        // Clears the options but keeps open connections, so a following request can reuse one.
        curl_easy_reset(curl);
        ApplyOptions(curl, false);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // Unlike other string options this one is not copied: body refers to the caller's block,
        // which must stay unchanged until the transfer is over.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, reply.get());
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, WriteHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, reply.get());
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, SslContextFunction);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &handshake);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
        reply->idleLimitMs = qint64(qMax(1, InternetTimeout)) * 1000;
        // The idle time starts here, so connecting counts towards it as well.
        reply->lastActivityMs = QDateTime::currentMSecsSinceEpoch();
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, reply.get());
        errorBuffer[0] = '\0';
        const CURLcode rc = CURLcode(PerformExchange(curl, *reply));
        lastSendAttempts = attempt + 1;
        // The user's Cancel of the wait window ends the exchange without a word.
        if (reply->cancelled.load())
            Abort();
        if (rc == CURLE_OK)
            break;
        // A status other than 0 means that the server answered, and then the request is not sent
        // again.
        if (handshake.requested && reply->status == 0 && MayBeCertificateRefusal(rc)) {
            if (!fCCertContext)
                throw Exception(QStringLiteral("The server requires a client certificate."));
            // If the certificate was already offered, repeating would change nothing, so it counts
            // as refused.
            if (!handshake.offer && attempt < kMaxClientCertResends) {
                certDemanded = true;
                continue;
            }
            throw Exception(QStringLiteral("The server refused the client certificate. ") +
                            ReadableError(rc, errorBuffer));
        }
        // Progress ended the transfer, so rc speaks only of an aborted callback; the time-out text
        // is chosen here instead.
        if (reply->timedOut)
            throw Exception(ReadableError(CURLE_OPERATION_TIMEDOUT, "no data received within the time-out"));
        // The body stopped being a block, or ended early: Receive reports it after the status.
        if (rc == CURLE_WRITE_ERROR || rc == CURLE_PARTIAL_FILE)
            break;
        throw Exception(ReadableError(rc, errorBuffer));
    }
    const quintptr context = nextContext++;
    // Held until Receive asks for this context or the connection closes.
    replies[context] = std::move(reply);
    return context;
}

std::unique_ptr<TkDataBlock> TkWebConnection::Receive(bool, quintptr context)
{
    auto it = replies.find(context);
    if (it == replies.end())
        throw Exception(QStringLiteral("No reply for this request"));
    // Taken out before it is examined, so a reply that raises is used up too and a second call
    // with its context fails.
    std::unique_ptr<TReply> reply = std::move(it->second);
    replies.erase(it);
    // The status goes before the body, which WriteBody has discarded in this case. A 404 reads
    // "Not Found (404)".
    if (reply->status > 299) {
        const QString text = reply->statusText.isEmpty() ? StandardReason(reply->status) : reply->statusText;
        throw Exception(QStringLiteral("%1 (%2)").arg(text).arg(reply->status));
    }
    return reply->assembler.Finish();
}

// Gives 0 on failure with the reason in ErrorMsg, 1 when certificate data came but no encoded
// certificate among it, and 2 when the chain was filled. Verification stays on, so a server whose
// certificate is not accepted ends in 0.
int TkWebConnection::GetServerCert()
{
    ServerSSLCertChain.clear();
    ServerSSLCertSubject.clear();
    ServerSSLCertIssuer.clear();
    ErrorMsg.clear();
    if (fURLHost.isEmpty()) {
        ErrorMsg = QStringLiteral("URL required");
        return 0;
    }
    if (fURLScheme != INTERNET_SCHEME_HTTPS) {
        ErrorMsg = QStringLiteral("The connection does not use TLS");
        return 0;
    }
    // A handle of its own leaves the session's connection and its pending replies untouched.
    CURL *curl = curl_easy_init();
    if (!curl) {
        ErrorMsg = QStringLiteral("Out of memory");
        return 0;
    }
    auto cleanup = ScopeGuard([curl] { curl_easy_cleanup(curl); });
    char errorBuffer[CURL_ERROR_SIZE];
    errorBuffer[0] = '\0';
    THandshake handshake;
    // Offered from the start, unlike in Send, as there is no second attempt here.
    handshake.offer = fCCertContext.get();
    ApplyOptions(curl, true);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, SslContextFunction);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &handshake);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    const CURLcode rc = curl_easy_perform(curl);
    if (rc != CURLE_OK) {
        ErrorMsg = ReadableError(rc, errorBuffer);
        return 0;
    }
    // The list belongs to the handle and goes with it, so the texts are copied out below.
    curl_certinfo *info = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CERTINFO, &info) != CURLE_OK || !info || info->num_of_certs <= 0) {
        ErrorMsg = QStringLiteral("The server sent no certificate");
        return 0;
    }
    // Each entry is a "Name:value" line. Certificate 0 is the server's own, so subject and issuer
    // come from it alone, while the encoded certificates are gathered from the whole chain.
    for (int i = 0; i < info->num_of_certs; ++i) {
        for (curl_slist *field = info->certinfo[i]; field; field = field->next) {
            const QByteArray line(field->data);
            if (line.startsWith("Cert:"))
                ServerSSLCertChain << line.mid(5);
            else if (i == 0 && line.startsWith("Subject:"))
                ServerSSLCertSubject = QString::fromUtf8(line.mid(8));
            else if (i == 0 && line.startsWith("Issuer:"))
                ServerSSLCertIssuer = QString::fromUtf8(line.mid(7));
        }
    }
    return ServerSSLCertChain.isEmpty() ? 1 : 2;
}

QString CurlNoProxyList(const QString &text)
{
    QStringList hosts;
    for (const QString &part : text.split(QRegularExpression(QStringLiteral("[;,\\s]+")), Qt::SkipEmptyParts)) {
        if (part.compare(QLatin1String("<local>"), Qt::CaseInsensitive) == 0)
            hosts << QStringLiteral("localhost") << QStringLiteral("127.0.0.1") << QStringLiteral("::1");
        else
            hosts << part;
    }
    return hosts.join(QLatin1Char(','));
}
