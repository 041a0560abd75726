/*
 * Keeps one long HTTP request open to the server and turns its server-sent events into host
 * notifications or signed replies. A reader thread feeds the received bytes to a splitter, and
 * each event goes on to the global thread pool, so slow work on one does not hold up reading. A
 * signing request is decoded, signed and posted back there. One flag says the host wants the
 * reader, another that it is reading; a server reply restarts it when only the first is set.
 */
#include "Quellith/QlNotifier.h"

#include "Platform/rtl/ScopeGuard.h"
#include "Quellith/QlCom.h"
#include "Quellith/QlCrypto.h"
#include "Quellith/QlLog.h"
#include "Quellith/QlNetClient.h"
#include "Quellith/QlSession.h"
#include "Quellith/QlXmlSigning.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>
#include <QXmlStreamReader>
#include <QUrl>

#include <algorithm>
#include <atomic>

namespace {

constexpr qsizetype kReadBytes = 2048;
constexpr int kStreamTimeoutMs = 120000;

std::mutex signerLock;
TQlXmlSigner customSigner;

// The value of a field: the text after its name and colon, one leading blank removed.
QString FieldValue(QStringView line, qsizetype nameLength)
{
    QStringView value = line.mid(nameLength);
    if (value.startsWith(QLatin1Char(' ')))
        value = value.mid(1);
    return value.toString();
}

// The name of a document's first element, "" when it has none.
QString DocumentElementName(const QString &xml)
{
    QXmlStreamReader reader(xml);
    return reader.readNextStartElement() ? reader.name().toString() : QString();
}

// Sends the outcome of one signing, a Value or an Exception. The id comes from the server's event
// and is percent-encoded, so an "&" in it cannot change the query.
void PostSignResult(const QString &id, const QJsonObject &result)
{
    const QByteArray body = QJsonDocument(result).toJson(QJsonDocument::Compact);
    TQlHttpSettings settings;
    settings.ContentType = "application/json";
    settings.FreshCookies = true;
    TQlSession::Instance().Action(QStringLiteral("api/SseCallback/SignXml?id=") + QString::fromUtf8(QUrl::toPercentEncoding(id)),
                                  &body, settings);
}

} // namespace

bool TQlSseSplitter::Push(const char *data, qsizetype size)
{
    // The text before the new piece holds no blank line: the search starts at its last character.
    qsizetype search = std::max<qsizetype>(0, buffer.size() - 1);
    // The decoder keeps its state between calls: a character whose bytes are split over two reads
    // appears whole with the second.
    buffer += decoder.decode(QByteArrayView(data, size));
    qsizetype from = 0;
    for (;;) {
        // Example: "event: a\n" is buffered (9 characters) and "\n" arrives. The search starts at
        // 8 and finds the pair there; the frame is characters 0 to 7 and the next begins at 10.
        const qsizetype end = buffer.indexOf(QLatin1String("\n\n"), search);
        if (end < 0)
            break;
        ProcessFrame(QStringView(buffer).mid(from, end - from));
        from = search = end + 2;
    }
    if (from > 0)
        buffer.remove(0, from);
    // Only the unfinished rest counts against the cap, not the frames just handed over.
    return buffer.size() <= kMaxFrameChars;
}

void TQlSseSplitter::ProcessFrame(QStringView frame)
{
    // Fields belong to the latest "event:" line. Data or id lines ahead of the first one are
    // ignored, so a frame without an event name hands over nothing.
    std::optional<TQlSseEvent> current;
    for (QStringView line : frame.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(QLatin1String("event:"))) {
            // A second "event:" line in the same frame closes the event before it, so one frame
            // can give several.
            if (current)
                handOver(*current);
            current.emplace();
            current->Event = FieldValue(line, 6);
        } else if (line.startsWith(QLatin1String("data:"))) {
            if (!current)
                continue;
            // HasData, not an empty Data, decides the newline: "data:" followed by "data: a" gives
            // "\na", keeping the empty first line.
            if (current->HasData)
                current->Data += QLatin1Char('\n');
            current->Data += FieldValue(line, 5);
            current->HasData = true;
        } else if (line.startsWith(QLatin1String("id:"))) {
            if (!current)
                continue;
            current->Id = FieldValue(line, 3);
            current->HasId = true;
        }
    }
    if (current)
        handOver(*current);
}

void QlSetXmlSigner(TQlXmlSigner signer)
{
    std::lock_guard g(signerLock);
    customSigner = std::move(signer);
}

QString QlSignSessionXml(const QString &xml, const QString &uri)
{
    TQlXmlSigner signer;
    {
        std::lock_guard g(signerLock);
        // Copied so that the lock is not held while signing, which may take long or itself call
        // QlSetXmlSigner.
        signer = customSigner;
    }
    // Checked ahead of the custom signer, so that one needs a session with a client certificate
    // too.
    if (!TQlSession::Instance().HasClientCertificate())
        throw EQlFailure(QStringLiteral("The session has no client certificate to sign the XML document with."));
    if (signer)
        return signer(xml, uri);
    const TPkiCertificatePtr cert = QlFindCertificate(TQlSession::Instance().ClientCertificateThumbprint());
    if (!cert || !cert->HasKey())
        throw EQlFailure(QStringLiteral("Private key not found in certificate!"));
    TQlXmlSignSettings settings;
    settings.Uri = uri;
    settings.DropDeclaration = uri.isEmpty();
    return QString::fromUtf8(QlSignXml(xml.toUtf8(), cert->Cert(), cert->Key(), settings));
}

void QlAnswerSignXml(const TQlSseEvent &event)
{
    QJsonObject result;
    QString decoded;
    try {
        // Data sent over several lines holds newlines; fromBase64 skips characters outside its
        // alphabet, so they do not matter.
        decoded = QString::fromUtf8(QByteArray::fromBase64(event.Data.toLatin1()));
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(decoded.toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isObject())
            throw EQlFailure(QStringLiteral("Deserialize failed: ") + decoded);
        const QJsonObject request = doc.object();
        const QString uri = request.value(QLatin1String("UriString")).toString();
        const QString value = request.value(QLatin1String("Value")).toString();
        const QByteArray digest = QCryptographicHash::hash(value.toUtf8(), QCryptographicHash::Sha256).toHex();
        // Logged before signing, so the document's digest is on record even when the signing
        // fails.
        TQlLog::Instance().WriteMessage(TQlLogLevel::Info,
                                        QStringLiteral("SignXml %1: URI \"%2\", document SHA-256 %3")
                                                .arg(event.Id, uri, QString::fromLatin1(digest)));
        result.insert(QStringLiteral("Value"), QlSignSessionXml(value, uri));
        // Signed as the server asks, without a question: the log and the host's status bar say what.
        const QString what = QStringLiteral("<%1> (%2 B, SHA-256 %3)")
                                     .arg(DocumentElementName(value))
                                     .arg(value.toUtf8().size())
                                     .arg(QString::fromLatin1(digest.left(16)));
        TQlLog::Instance().WriteMessage(TQlLogLevel::Info,
                                        QStringLiteral("SignXml %1: signed %2 by URI \"%3\" with the session's certificate %4")
                                                .arg(event.Id, what, uri, TQlSession::Instance().ClientCertificateThumbprint()));
        QlNotify(QLatin1String(kXmlSignedEvent), what);
    } catch (const Exception &e) {
        TQlLog::Instance().WriteMessage(TQlLogLevel::Error, QStringLiteral("SignXml %1: %2").arg(event.Id, e.Message()));
        // A failure can come after Value was inserted; starting over leaves Exception alone in the
        // reply.
        result = QJsonObject();
        result.insert(QStringLiteral("Exception"), e.Message());
    }
    // Outside the try, so success and failure both get a reply. An exception from the posting
    // itself goes to the pool job's handlers in HandOver.
    PostSignResult(event.Id, result);
}

TQlNotifier &TQlNotifier::Instance()
{
    static TQlNotifier notifier;
    return notifier;
}

TQlNotifier::~TQlNotifier()
{
    // Destroying a std::thread that is still joinable ends the program, so the reader is joined
    // first.
    RunClosingStep([&] { Stop(); });
}

void TQlNotifier::StartNotify()
{
    TQlLog::Instance().WriteDebug(QStringLiteral("StartNotify"));
    // Stays set when the stream ends by itself, which lets QlNotifierAfterReply start the reader
    // again.
    switchedOn = true;
    Start();
}

void TQlNotifier::Start()
{
    std::lock_guard g(lock);
    if (running)
        return;
    // A reader that ended by itself leaves its thread joinable; assigning a new thread over it
    // would end the program.
    if (worker.joinable())
        worker.join();
    const QString url = QlActionUrl(TQlSession::Instance().ServerUrl(), QStringLiteral("api/SseListener/SubscribeToListener"));
    // Both flags are set before the thread exists: a leftover stopPending would cancel the new
    // request, and running must already turn away a second Start.
    stopPending = false;
    running = true;
    QlNotify(QStringLiteral("STARTED"), QString());
    worker = std::thread([this, url] { Read(url); });
}

void TQlNotifier::Stop()
{
    std::lock_guard g(lock);
    // Raised before the join, since the reader's request is given this flag as its Cancel and the
    // join waits for the reader to end.
    stopPending = true;
    if (worker.joinable())
        worker.join();
    running = false;
    switchedOn = false;
}

namespace {

// Events handed to the pool and not yet done; a server that pushes faster than the host takes them
// would otherwise grow the queue without end.
std::atomic<int> queuedEvents{0};
std::atomic<qint64> droppedEvents{0};

} // namespace

int TQlNotifier::QueuedEvents() { return queuedEvents; }

void TQlNotifier::HandOver(const TQlSseEvent &event)
{
    if (event.Event == QLatin1String("ping"))
        return;
    // The library's own word to the host: a server may not make it up.
    if (event.Event.compare(QLatin1String(kXmlSignedEvent), Qt::CaseInsensitive) == 0) {
        TQlLog::Instance().WriteMessage(TQlLogLevel::Error, QStringLiteral("The server sent the event %1, which only the library "
                                                                           "gives; it is dropped.").arg(event.Event));
        return;
    }
    // fetch_add returns the count before adding: at 999 the event takes the last place, at 1000 it
    // is refused and the place given back. Reserving first keeps two threads from both taking the
    // last place.
    if (queuedEvents.fetch_add(1) >= kMaxQueuedEvents) {
        --queuedEvents;
        // Told at the first drop and then once in a thousand, so that the log does not flood as well.
        const qint64 dropped = ++droppedEvents;
        if (dropped == 1 || dropped % 1000 == 0)
            TQlLog::Instance().WriteMessage(TQlLogLevel::Error,
                                            QStringLiteral("The notifier's queue holds %1 events the host has not taken: the "
                                                           "event %2 is dropped (%3 dropped so far).")
                                                    .arg(kMaxQueuedEvents)
                                                    .arg(event.Event)
                                                    .arg(dropped));
        return;
    }
    TQlLog::Instance().WriteDebug(QStringLiteral("SSE event %1").arg(event.Event));
    // The event is captured by copy because the job can outlive the caller's. Jobs can run side by
    // side, so the host may hear events in another order than they were sent.
    QThreadPool::globalInstance()->start([event] {
        // Taken off the queue however the event ends.
        struct TDone
        {
            ~TDone() { --queuedEvents; }
        } done;
        try {
            if (event.Event == QLatin1String("SignXml"))
                QlAnswerSignXml(event);
            else
                QlNotify(event.Event, event.Data);
        } catch (const EQlFailure &failure) {
            TQlLog::Instance().WriteError(failure, QStringLiteral("%1: %2").arg(event.Event, event.Data));
        } catch (const Exception &e) {
            TQlLog::Instance().WriteMessage(TQlLogLevel::Error,
                                            QStringLiteral("%1 (%2: %3)").arg(e.Message(), event.Event, event.Data));
        } catch (const std::exception &e) {
            // Nothing may leave a job of the pool: the program would end.
            TQlLog::Instance().WriteMessage(TQlLogLevel::Error, QStringLiteral("%1 (%2: %3)")
                                                                        .arg(QString::fromUtf8(e.what()), event.Event, event.Data));
        } catch (...) {
            TQlLog::Instance().WriteMessage(TQlLogLevel::Error,
                                            QStringLiteral("unknown failure (%1: %2)").arg(event.Event, event.Data));
        }
    });
}

void TQlNotifier::Read(const QString &url)
{
    // New for each run, so half a frame or half a character from a broken stream does not get into
    // the next.
    TQlSseSplitter splitter(&TQlNotifier::HandOver);
    bool tooLarge = false;
    TQlHttpSettings settings;
    settings.Method = "GET";
    settings.Accept = "text/event-stream";
    settings.TimeoutMs = kStreamTimeoutMs;
    settings.Cancel = &stopPending;
    // Returning false asks the request to end, and tooLarge keeps the reason for the handler
    // below. Small pieces keep the cap check frequent: 5000 bytes go in as 2048, 2048 and 904.
    settings.Stream = [&](const char *data, qsizetype size) {
        // Reads of up to the buffer's size, as the stream's reader takes them.
        for (qsizetype at = 0; at < size; at += kReadBytes)
            if (!splitter.Push(data + at, std::min(kReadBytes, size - at))) {
                tooLarge = true;
                return false;
            }
        return true;
    };
    QString failure;
    bool fileOnly = false;
    try {
        TQlSession::Instance().Request(url, nullptr, settings);
        // A request that returns without an exception still means the stream has ended, so it is
        // reported as a failure too.
        failure = QStringLiteral("Null bytes read!");
        fileOnly = true;
    } catch (const Exception &e) {
        failure = tooLarge ? QStringLiteral("An event of the notifier's stream is larger than %1 characters.")
                                     .arg(TQlSseSplitter::kMaxFrameChars)
                           : e.Message();
    } catch (const std::exception &e) {
        // Nothing may leave the reader's thread: the program would end.
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("The notifier's stream ended on an unknown failure.");
    }
    // A requested stop gives no "ERROR"; "STOPPED" is sent either way.
    if (!stopPending) {
        if (fileOnly) {
            // The usual end of the stream: the log file only, not the server's log.
            TQlLogEntry entry;
            entry.Level = TQlLogLevel::Error;
            entry.Date = Now();
            entry.Message = failure;
            TQlLog::Instance().WriteToFile(entry);
        } else
            TQlLog::Instance().WriteMessage(TQlLogLevel::Error, failure);
        QlNotify(QStringLiteral("ERROR"), failure);
    }
    TQlLog::Instance().WriteDebug(QStringLiteral("SSE stopped!"));
    // "STOPPED" before a reply may start the reader again, so that the host hears them in order.
    QlNotify(QStringLiteral("STOPPED"), QString());
    // Cleared last, because Start returns at once while it is true. The thread itself is joined by
    // the next Start or by Stop.
    running = false;
}

void QlNotifierAfterReply()
{
    TQlNotifier &notifier = TQlNotifier::Instance();
    // A quick look without the lock; Start tests running again under it, so two replies at the
    // same moment do not start two readers.
    if (notifier.SwitchedOn() && !notifier.Running())
        notifier.Start();
}
