/*
 * Runs a worker thread that asks a SOAP service again and again whether there is a notification
 * and, on a yes, has a given method called on the owner's thread. Each round copies the settings
 * under the lock, makes one request and sleeps on an event, longer after repeated failures. New
 * settings cut that sleep short, and Terminate() interrupts both the sleep and a running transfer.
 * Stop() then joins the thread, which has to happen before the object goes away. Failed polls are
 * written to a log that is kept small by moving it to a second file.
 */
#include "Client/transport/TNtfThread.h"

#include "Client/transport/kManagedBridge.h"
#include "Client/transport/kWebConnection.h"

#include "Platform/rtl/DateFormat.h"
#include "Platform/xml/XMLParser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <curl/curl.h>
#include <libxml/tree.h>

namespace {

// The thread object started last; atomic because it may be read from any thread.
std::atomic<TNtfThread *> runningThread{nullptr};

std::mutex &LogLock()
{
    // A local static is built on first use, so logging also works before the globals of this file
    // are set up.
    static std::mutex lock;
    return lock;
}

// Empty means the default name. SetLogFileName() and Log() touch it under LogLock().
QString &LogFileOverride()
{
    static QString name;
    return name;
}

// A reply of the service is a few hundred bytes; anything far larger is not one.
constexpr qsizetype kMaxReply = 1 << 20;

size_t Collect(char *data, size_t size, size_t count, void *target)
{
    auto *reply = static_cast<QByteArray *>(target);
    const size_t n = size * count;
    // Checked before appending, so the reply never passes 1048576 bytes: with 1040000 collected, a
    // piece of 8000 is taken and one of 16000 ends the transfer.
    if (reply->size() + qsizetype(n) > kMaxReply)
        return 0; // ends the transfer with a write error
    reply->append(data, qsizetype(n));
    return n;
}

QByteArray Utf8(const QString &s) { return s.toUtf8(); }

// Escapes the markup characters, so that a session id holding < or & cannot break the envelope.
QString XmlText(const QString &s) { return s.toHtmlEscaped(); }

// The text of the first element of that local name, in any namespace; null when there is none.
QString FindElementText(xmlNode *node, const char *localName, bool &found)
{
    // Searches in document order, an element's children before its next sibling. The found flag is
    // needed because an empty element and a missing one both give empty text.
    for (xmlNode *n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (xmlStrcmp(n->name, reinterpret_cast<const xmlChar *>(localName)) == 0) {
            found = true;
            // libxml2 returns a copy that the caller must release with xmlFree(), here once the
            // text has been converted.
            xmlChar *content = xmlNodeGetContent(n);
            const QString text = QString::fromUtf8(reinterpret_cast<const char *>(content)).trimmed();
            xmlFree(content);
            return text;
        }
        const QString inner = FindElementText(n->children, localName, found);
        if (found)
            return inner;
    }
    return QString();
}

struct TCurlInit
{
    TCurlInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

} // namespace

QString TNtfThread::ServiceNamespace() { return QStringLiteral("http://tempuri.org/2010/07/dvNotifier#"); }

TNtfThread::TNtfThread(const QString &url, TThreadMethod threadMethod, const QString &sessionId, quint32 clientWait,
                       quint32 serverWait, QObject *owner, const QString &proxy, const QString &proxyByPass)
    : FURL(url),
      FThreadMethod(std::move(threadMethod)),
      FOwner(owner),
      FProxy(proxy),
      FProxyByPass(proxyByPass),
      eventName(QStringLiteral("dv_Ntf_Thread_Event_") + QString::number(QCoreApplication::applicationPid())),
      FSessionId(sessionId),
      FClientWait(clientWait),
      FServerWait(serverWait),
      alive(std::make_shared<std::atomic<bool>>(true))
{
    // Runs once per process, on the first object and before its thread starts, because libcurl
    // wants its global setup done before other threads use it.
    static TCurlInit curlInit;
    (void)curlInit;
    runningThread = this;
    // Started last, when every member Execute() reads has its value.
    thread = std::thread([this] { Execute(); });
}

TNtfThread::~TNtfThread()
{
    // The thread uses this object's members, so it has to be joined before they are destroyed.
    Stop();
    TNtfThread *self = this;
    // Clears the pointer only if it still names this object; a thread started later stays
    // registered.
    runningThread.compare_exchange_strong(self, nullptr);
}

TNtfThread *TNtfThread::Running() { return runningThread.load(); }

void TNtfThread::Wake()
{
    {
        std::lock_guard<std::mutex> g(lock);
        // The flag is remembered: a wake that arrives during a poll makes the next SleepOnEvent()
        // return at once.
        signalled = true;
    }
    eventSet.notify_all();
}

void TNtfThread::SetSessionId(const QString &sessionId)
{
    {
        std::lock_guard<std::mutex> g(lock);
        // Counts from the next round; a request already under way keeps the id it was given.
        FSessionId = sessionId;
    }
    Wake();
}

void TNtfThread::SetWait(quint32 clientWait, quint32 serverWait)
{
    {
        // Both values change under one lock, so a round never pairs an old wait with a new one.
        std::lock_guard<std::mutex> g(lock);
        FClientWait = clientWait;
        FServerWait = serverWait;
    }
    Wake();
}

void TNtfThread::Terminate()
{
    // Set before anything is woken, so that the loops see it as soon as they run again.
    terminated = true;
    // A call already queued for the owner's thread finds this flag false and does nothing.
    alive->store(false);
    {
        std::lock_guard<std::mutex> g(lock);
        signalled = true;
        // Under the lock the handle cannot be freed between the test and the wakeup, since
        // Execute() clears transfer under the same lock before its cleanup.
        if (transfer)
            curl_multi_wakeup(static_cast<CURLM *>(transfer));
    }
    eventSet.notify_all();
}

void TNtfThread::Stop()
{
    Terminate();
    // A second call finds nothing to join, so the destructor may follow an explicit Stop(). The
    // worker must not call this itself, as a thread cannot join itself.
    if (thread.joinable())
        thread.join();
}

void TNtfThread::SleepOnEvent(quint32 milliseconds)
{
    std::unique_lock<std::mutex> g(lock);
    // The condition absorbs spurious wakeups and skips the wait altogether when a signal is
    // already pending.
    eventSet.wait_for(g, std::chrono::milliseconds(milliseconds), [this] { return signalled || terminated.load(); });
    signalled = false; // an auto-reset event
}

void TNtfThread::Execute()
{
    CURLM *multi = curl_multi_init();
    try {
        if (!multi)
            throw Exception(QStringLiteral("The SOAP client cannot be created."));
        {
            std::lock_guard<std::mutex> g(lock);
            // From here on Terminate() can interrupt a transfer.
            transfer = multi;
        }
        // Counts failures in a row; one successful poll sets it back to 0.
        int failures = 0;
        while (!terminated) {
            QString sessionId;
            quint32 clientWait, serverWait;
            {
                // Copied, so that the request runs without the lock and the setters never wait for
                // the network.
                std::lock_guard<std::mutex> g(lock);
                sessionId = FSessionId;
                clientWait = FClientWait;
                serverWait = FServerWait;
            }
            bool notified = false;
            try {
                notified = Poll(sessionId, serverWait);
                failures = 0;
            } catch (const EAbort &) {
                break; // terminated during the poll
            } catch (const Exception &e) {
                ++failures;
                Log(e.Message(), MaxLogSize);
            } catch (const std::exception &e) {
                ++failures;
                Log(QString::fromUtf8(e.what()), MaxLogSize);
            }
            if (notified && !terminated && FThreadMethod) {
                // The queued call holds its own copies of the flag and the method, because it may
                // run when this object no longer exists.
                const auto stillAlive = alive;
                const TThreadMethod method = FThreadMethod;
                // The number passed is the sum of both waits, at most 60000: waits of 5000 and
                // 30000 give 35000, while 40000 and 50000 give 60000.
                QlRunOnThreadOf(
                        FOwner,
                        [stillAlive, method] {
                            if (stillAlive->load())
                                method();
                        },
                        int(qMin<quint32>(clientWait + serverWait, 60000)), &terminated);
            }
            if (terminated)
                break;
            SleepOnEvent(SleepAfter(clientWait, failures));
        }
    } catch (const Exception &e) {
        // Failures outside a poll arrive here and end the thread, whereas a failed poll is logged
        // and tried again.
        Log(e.Message(), MaxLogSize);
    } catch (const std::exception &e) {
        Log(QString::fromUtf8(e.what()), MaxLogSize);
    } catch (...) {
        // Nothing may leave the thread's function: the program would end.
        Log(QStringLiteral("The notification thread ended on an unknown failure."), MaxLogSize);
    }
    {
        // Cleared before the handle is freed, so that Terminate() cannot wake a handle that is
        // gone.
        std::lock_guard<std::mutex> g(lock);
        transfer = nullptr;
    }
    if (multi)
        curl_multi_cleanup(multi);
    finished = true;
}

// Returns the service's yes or no. Any other outcome raises: EAbort when the thread was told to
// end, otherwise an exception whose text goes to the log.
bool TNtfThread::Poll(const QString &sessionId, quint32 serverWait)
{
    if (FURL.isEmpty())
        throw Exception(QStringLiteral("The notification service has no address."));
    const QString ns = ServiceNamespace();
    const QByteArray body = Utf8(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                                "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                                                "<soap:Body><gotNotification xmlns=\"%1\"><SessionId>%2</SessionId>"
                                                "<Wait>%3</Wait></gotNotification></soap:Body></soap:Envelope>")
                                         .arg(XmlText(ns), XmlText(sessionId))
                                         .arg(serverWait));
    // SOAP 1.1 over HTTP names the operation in this header, in quotes.
    const QByteArray action = "SOAPAction: \"" + Utf8(ns) + "/gotNotification\"";

    CURLM *multi;
    {
        std::lock_guard<std::mutex> g(lock);
        multi = static_cast<CURLM *>(transfer);
    }
    CURL *curl = curl_easy_init();
    if (!curl)
        throw Exception(QStringLiteral("The SOAP client cannot be created."));
    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
    headers = curl_slist_append(headers, action.constData());
    QByteArray reply;
    char error[CURL_ERROR_SIZE] = {0};
    const QByteArray url = Utf8(FURL), proxy = Utf8(FProxy), bypass = Utf8(CurlNoProxyList(FProxyByPass));
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, which does not go well with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // libcurl keeps only the pointer to the body, so the array must live until the handle is
    // cleaned up; the same goes for the header list, the reply and the error buffer.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    // Connecting has 10 seconds of its own. The limit for the whole exchange follows the service's
    // wait: a serverWait of 60000 allows 90000 milliseconds.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    // The service may hold the call for its wait; a reply that takes much longer is lost.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(serverWait) + 30000L);
    // Without a proxy of its own the request follows libcurl's default, the proxy environment
    // variables.
    if (!FProxy.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.constData());
        curl_easy_setopt(curl, CURLOPT_NOPROXY, bypass.constData());
    }
    // Driven through the multi handle, because its wait can be woken from another thread. The
    // handle lives across rounds, so connections can be reused.
    curl_multi_add_handle(multi, curl);

    CURLcode result = CURLE_OK;
    bool done = false;
    while (!done && !terminated) {
        int running = 0;
        // Leaving here keeps done false, which is reported below as a service that could not be
        // reached.
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            break;
        int left = 0;
        while (CURLMsg *m = curl_multi_info_read(multi, &left))
            if (m->msg == CURLMSG_DONE && m->easy_handle == curl) {
                result = m->data.result;
                done = true;
            }
        // Waits up to a second for network activity; Terminate() ends the wait early through
        // curl_multi_wakeup().
        if (!done)
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    long status = 0;
    // Has to be read while the handle still exists.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // The order matters: the handle leaves the multi handle before it is freed, and the header
    // list goes last because the handle refers to it.
    curl_multi_remove_handle(multi, curl);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    if (!done) {
        if (terminated)
            throw EAbort();
        throw Exception(QStringLiteral("The notification service could not be reached."));
    }
    // Counts finished transfers, including those that ended in an error.
    ++polls;
    // The error buffer usually says more than the general text for the code, which steps in when
    // the buffer is empty. A timeout ends in "(28)".
    if (result != CURLE_OK)
        throw Exception(QStringLiteral("%1 (%2)").arg(error[0] ? QString::fromUtf8(error) : QString::fromUtf8(curl_easy_strerror(result)))
                                .arg(int(result)));

    xmlDoc *doc = nullptr;
    try {
        doc = ParseXmlSafely(reply.constData(), reply.size(), TXMLParseLimits{kMaxReply, 32});
    } catch (const Exception &) {
        throw Exception(QStringLiteral("The notification service answered %1 without a SOAP envelope.").arg(status));
    }
    bool faultFound = false, resultFound = false;
    // Both texts are copied out before the document is freed.
    const QString fault = FindElementText(xmlDocGetRootElement(doc), "faultstring", faultFound);
    const QString answer = FindElementText(xmlDocGetRootElement(doc), "gotNotificationResult", resultFound);
    xmlFreeDoc(doc);
    // Tested before the status, because a SOAP fault normally comes with status 500 and its own
    // text explains more than the number.
    if (faultFound)
        throw Exception(fault.isEmpty() ? QStringLiteral("The notification service failed.") : fault);
    if (status != 200 || !resultFound)
        throw Exception(QStringLiteral("The notification service answered %1 without a result.").arg(status));
    // An XML boolean may be written as a word or as a digit, so both spellings are accepted.
    if (answer == QLatin1String("true") || answer == QLatin1String("1"))
        return true;
    if (answer == QLatin1String("false") || answer == QLatin1String("0"))
        return false;
    throw Exception(QStringLiteral("The notification service answered \"%1\".").arg(answer.left(40)));
}

quint32 TNtfThread::SleepAfter(quint32 clientWait, int failures)
{
    if (failures <= 0)
        return clientWait;
    // At least 1, since doubling 0 would never grow, and 64 bits wide so that doubling cannot
    // overflow. A clientWait of 5000 gives 5000 after one failure, 10000 after two and 20000 after
    // three, as far as MaxErrorWait allows.
    quint64 wait = qMax<quint32>(clientWait, 1);
    for (int i = 1; i < failures && wait < MaxErrorWait; ++i)
        wait *= 2;
    return quint32(qMin<quint64>(wait, MaxErrorWait));
}

QString TNtfThread::LogFileName()
{
    // Takes no lock itself: Log() calls this while holding LogLock(), which cannot be locked twice
    // by one thread.
    if (!LogFileOverride().isEmpty())
        return LogFileOverride();
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    // A program App.exe logs to AppNtf.log in its own folder.
    return exe.path() + QLatin1Char('/') + exe.completeBaseName() + QStringLiteral("Ntf.log");
}

QString TNtfThread::OldLogFileName()
{
    QString name = LogFileName();
    // Drops the 7 characters of "Ntf.log" so the ending is not doubled: AppNtf.log becomes
    // AppNtf.OLD.log, while a set name such as my.txt becomes my.txtNtf.OLD.log.
    if (name.endsWith(QLatin1String("Ntf.log")))
        name.chop(7);
    return name + QStringLiteral("Ntf.OLD.log");
}

void TNtfThread::SetLogFileName(const QString &fileName)
{
    std::lock_guard<std::mutex> g(LogLock());
    LogFileOverride() = fileName;
}

void TNtfThread::Log(const QString &S, qint64 maxLogSize)
{
    const QByteArray line = Utf8(FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), Now()) + QStringLiteral(" --> ")
                                 + S + QStringLiteral("\r\n"));
    std::lock_guard<std::mutex> g(LogLock());
    const QString logName = LogFileName(), oldName = OldLogFileName();
    const QFileInfo fi(logName);
    // Each file gets half the limit, so both together stay within it as long as no single line is
    // longer than that half. With a limit of 1000000, a log of 499950 bytes is moved aside before
    // a line of 100.
    if (fi.exists() && fi.size() + line.size() > maxLogSize / 2) {
        // QFile::rename() does not overwrite, so the previous old log has to go first.
        QFile::remove(oldName);
        QFile::rename(logName, oldName);
    }
    QFile f(logName);
    // A log that cannot be opened loses the line without raising, which suits callers that are
    // already handling an exception.
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(line);
}
