#pragma once

// The notifier: the server's stream of server-sent events read on a thread of its own, split into events,
// each handed to the host through the notification callback on a pool thread ("ping" dropped), the one
// event "SignXml" answered by the library itself, and the reader's own "STARTED", "STOPPED" and "ERROR".

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct TQlSseEvent
{
    QString Event;
    QString Data;
    QString Id;
    bool HasData = false;
    bool HasId = false;
};

// Splits the stream's bytes into events: UTF-8 carried across reads, frames ended by a blank line.
class TQlSseSplitter
{
public:
    // A frame longer than this ends the stream.
    static constexpr qsizetype kMaxFrameChars = qsizetype(16) * 1024 * 1024;
    using THandOver = std::function<void(const TQlSseEvent &event)>;
    explicit TQlSseSplitter(THandOver handOver) : handOver(std::move(handOver)) {}
    // Every complete frame is handed over in order; false when the unfinished frame grew past the cap.
    bool Push(const char *data, qsizetype size);
    bool Push(const QByteArray &bytes) { return Push(bytes.constData(), bytes.size()); }
    qsizetype Buffered() const { return buffer.size(); }

private:
    void ProcessFrame(QStringView frame);
    THandOver handOver;
    QStringDecoder decoder{QStringDecoder::Utf8};
    QString buffer;
};

// The signature of "SignXml": the session certificate's key over the document, by reference `uri` ("" the
// whole document, enveloped). Throws EQlFailure when it cannot sign.
using TQlXmlSigner = std::function<QString(const QString &xml, const QString &uri)>;
QString QlSignSessionXml(const QString &xml, const QString &uri);
// Tests give a signer of their own; an empty one restores the library's.
void QlSetXmlSigner(TQlXmlSigner signer);

// The notification the host gets after each signing of a "SignXml" event, with what was signed (the
// document element, the size and the start of its SHA-256); a server event of that name is dropped.
inline constexpr char kXmlSignedEvent[] = "XMLSIGNED";

// The answer of a "SignXml" event: its data decoded (Base64, UTF-8, JSON), signed, and the result posted
// to "api/SseCallback/SignXml?id=" + the event's id; a failure is posted as `Exception`. A signing is
// logged and told to the host (kXmlSignedEvent).
void QlAnswerSignXml(const TQlSseEvent &event);

class TQlNotifier
{
public:
    static TQlNotifier &Instance();
    // `StartNotify`: switched on, then started.
    void StartNotify();
    // Starts the reader when it is not running ("STARTED" to the host); any reply while switched on.
    void Start();
    bool SwitchedOn() const { return switchedOn; }
    bool Running() const { return running; }
    // Ends the reader and waits for it (tests and the end of the process).
    void Stop();
    // The handing over of an event (reader thread): "ping" dropped, the others on the pool, at most
    // kMaxQueuedEvents waiting or running at once; one past them is dropped and the drop logged.
    static void HandOver(const TQlSseEvent &event);
    static constexpr int kMaxQueuedEvents = 1000;
    static int QueuedEvents();
    ~TQlNotifier();

private:
    TQlNotifier() = default;
    void Read(const QString &url);
    std::mutex lock;
    std::thread worker;
    std::atomic<bool> switchedOn{false};
    std::atomic<bool> running{false};
    std::atomic<bool> stopPending{false};
};

// Called by the action routine after each server reply.
void QlNotifierAfterReply();
