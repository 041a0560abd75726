/*
 * Checks how a server's event stream is cut into events, and how the notifier tells them to the
 * host and answers signing requests. For the stream tests a fixture starts a local server, logs
 * the session in and registers a delegate that appends what the host is told to a list. The tests
 * push events from the server's side and poll that list, or the server's record, until the
 * expected count is there, because deliveries come from other threads. The queue test uses no
 * server: it hands events over directly while the host's delegate blocks.
 */
#include "Quellith/QlNetClient.h"
#include "Quellith/QlNotifier.h"
#include "Quellith/QlLog.h"
#include "Quellith/QlSession.h"

#include "StandIn/AppServer/AppServer.h"
#include "StandIn/NewerServer/NewerServerFront.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

QString EventText(const TQlSseEvent &e)
{
    return e.Event + QLatin1Char('|') + (e.HasData ? e.Data : QStringLiteral("<none>")) + QLatin1Char('|') + e.Id;
}

// Guards notifiedEvents, which the delegate fills while the test reads it. The delegate is a plain
// function with no object to carry state, so the list lives here and has to be emptied for each
// test.
std::mutex notifiedLock;
QStringList notifiedEvents;
// Stores "id|data"; an event told without data therefore ends in the bar, as in "STARTED|".
void RecordEvent(QlText id, QlText data) noexcept
{
    std::lock_guard g(notifiedLock);
    notifiedEvents << QlTextOf(id) + QLatin1Char('|') + QlTextOf(data);
}
// Returns a copy taken under the lock, so the caller can examine it while further events arrive.
QStringList Notified()
{
    std::lock_guard g(notifiedLock);
    return notifiedEvents;
}

// Waits up to five seconds for the condition.
bool WaitFor(const std::function<bool()> &condition)
{
    // 500 rounds of 10 ms; the time the condition itself takes comes on top.
    for (int i = 0; i < 500; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Looks once more, so that a condition that came true during the last sleep still counts.
    return condition();
}

} // namespace

TEST(QlSseSplitter, FramesAcrossReads)
{
    // The three UTF-8 bytes of one character. A case below cuts after the first byte: decoding
    // each read on its own would spoil the letter.
    const QByteArray euro = "\xE2\x82\xAC";
    // Reads and After run in parallel and are indexed with the same i, so a case needs as many
    // entries in After as in Reads, an empty one where a read completes no event.
    struct Case
    {
        const char *Name;
        QList<QByteArray> Reads;
        // The events handed over after each read.
        QList<QStringList> After;
    };
    // A second event line ends the event before it even without a blank line: "event: a, id: 7,
    // event: b, data: 2" gives a with id 7 and no data, then b with data 2 and no id, so the id is
    // not carried over.
    const Case cases[] = {
            {"two frames in one read, in order",
             {"event: a\ndata: 1\n\nevent: b\ndata: 2\n\n"},
             {{"a|1|", "b|2|"}}},
            {"a frame split over two reads",
             {"event: a\nda", "ta: 1\n\n"},
             {{}, {"a|1|"}}},
            {"the blank line split between reads", {"event: a\ndata: 1\n", "\n"}, {{}, {"a|1|"}}},
            {"a long frame over many reads", {"event: a\ndata: ", "xx", "xx", "\n\nevent: b\n\n"}, {{}, {}, {}, {"a|xxxx|", "b|<none>|"}}},
            {"a letter split between reads",
             {"event: a\ndata: " + euro.left(1), euro.mid(1) + "\n\n"},
             {{}, {QStringLiteral("a|\u20AC|")}}},
            {"two data lines joined, with or without the blank",
             {"event: a\ndata: x\ndata:y\n\n"},
             {{"a|x\ny|"}}},
            {"data without an event gives nothing", {"data: x\nid: 4\n\n"}, {{}}},
            {"id, and a second event in one frame",
             {"event: a\nid: 7\nevent: b\ndata: 2\n\n"},
             {{"a|<none>|7", "b|2|"}}},
            {"carriage returns and unknown lines", {"event: a\r\nretry: 5\r\ndata: 1\r\n\n"}, {{"a|1|"}}},
    };
    for (const Case &c : cases) {
        QStringList got;
        // The events must be handed over before Push returns, since the list is compared right
        // after each read.
        TQlSseSplitter splitter([&](const TQlSseEvent &e) { got << EventText(e); });
        QStringList expected;
        for (int i = 0; i < c.Reads.size(); ++i) {
            EXPECT_TRUE(splitter.Push(c.Reads[i]));
            // Grows with each read, so an event that comes too early, too late or twice fails at
            // the read where it happens.
            expected += c.After[i];
            EXPECT_EQ(got, expected) << c.Name << " after read " << i;
        }
    }
}

TEST(QlSseSplitter, AnOversizedFrameEndsTheStream)
{
    TQlSseSplitter splitter([](const TQlSseEvent &) {});
    // As long as the cap and without a line break, so nothing in it can end the frame begun by the
    // first read. Push answers false for it, which is how a caller learns that the stream is over.
    const QByteArray big(TQlSseSplitter::kMaxFrameChars, 'x');
    EXPECT_TRUE(splitter.Push("event: a\n"));
    EXPECT_FALSE(splitter.Push(big));
}

// Runs each test against an HTTP server in this process, with its database in the test's own
// folder. The session, the notifier, the delegate and the signer are shared by the whole process,
// so SetUp and TearDown bring them back to a known state.
class QlNotifierTest : public TempEnvTest
{
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        TQlSession::Instance().Reset();
        {
            // Emptied before the delegate is set, so that the counts the tests wait for start at
            // zero.
            std::lock_guard g(notifiedLock);
            notifiedEvents.clear();
        }
        QlSetNotifyDelegate(&RecordEvent);
        server = std::make_unique<TAppServer>(env.Path(QStringLiteral("app.db")));
        front = std::make_unique<TNewerServerFront>(*server);
        // Port 0 lets the system pick a free one, and Listen returns it. A failed assertion from
        // here on skips the test's body but not TearDown, which already finds a front to stop.
        const int port = front->Listen(QStringLiteral("127.0.0.1"), 0);
        ASSERT_GT(port, 0);
        front->Start();
        url = QStringLiteral("http://127.0.0.1:%1/dvnet").arg(port);
        TQlSession::Instance().SetConnectionParameters(nullptr, url, QString(), QStringLiteral("DemoNovi"),
                                                       QStringLiteral("demo"), QStringLiteral("demo"), QString(),
                                                       QStringLiteral("ZAOBIDI"), false, QStringLiteral("SVN"));
        QString error;
        // A result of zero or less is a failed login, with the reason in error.
        ASSERT_GT(TQlSession::Instance().Login(nullptr, error), 0) << error.toStdString();
    }
    void TearDown() override
    {
        // The order matters: first the notifier stops, then the pool's remaining work runs out,
        // and only then do the delegate, the signer and the server go, which that work may still
        // use.
        TQlNotifier::Instance().Stop();
        QThreadPool::globalInstance()->waitForDone();
        QlSetNotifyDelegate(nullptr);
        // Takes out a signer set by a test. Its lambda refers to a local list of that test, so no
        // later test may call it.
        QlSetXmlSigner({});
        // The front was built on *server, so it is stopped and destroyed before the server.
        front->Stop();
        front.reset();
        server.reset();
        TQlSession::Instance().Reset();
        TempEnvTest::TearDown();
    }
    std::unique_ptr<TAppServer> server;
    std::unique_ptr<TNewerServerFront> front;
    // Kept for the signing test, which sets the connection again with a certificate.
    QString url;
};

TEST_F(QlNotifierTest, EventsReachTheHostAndTheEndOfTheStreamRestartsWithTheNextReply)
{
    TQlNotifier::Instance().StartNotify();
    ASSERT_TRUE(WaitFor([&] { return front->OpenStreams() == 1; }));
    // Exactly one entry: opening the stream tells the host nothing beyond STARTED.
    EXPECT_EQ(Notified(), QStringList{QStringLiteral("STARTED|")});
    const QString headers = front->Record().StreamHeaders.value(0);
    EXPECT_TRUE(headers.contains(QStringLiteral("Accept: text/event-stream|Accept-Language: |"))) << headers.toStdString();
    EXPECT_TRUE(headers.contains(QStringLiteral("AppId=DemoNovi"))) << headers.toStdString();

    // The ping is pushed first, so if it were passed on it would stand at index 1, where the next
    // event is expected.
    front->PushEvent(QStringLiteral("ping"), QString());
    // A line break separates lines in the stream, so data that contains one has to be put together
    // again on arrival.
    front->PushEvent(QStringLiteral("DEZADIZUFRAME"), QStringLiteral("x\ny"));
    ASSERT_TRUE(WaitFor([&] { return Notified().size() == 2; }));
    EXPECT_EQ(Notified().value(1), QStringLiteral("DEZADIZUFRAME|x\ny"));

    // The server closing the stream is told as an error and then as STOPPED, two entries more than
    // the two so far.
    front->EndStreams();
    ASSERT_TRUE(WaitFor([&] { return Notified().size() == 4; }));
    EXPECT_EQ(Notified().mid(2), (QStringList{QStringLiteral("ERROR|Null bytes read!"), QStringLiteral("STOPPED|")}));
    // Polled by itself, because the run may still be ending when STOPPED has reached the host; the
    // restart below is tried only after that.
    EXPECT_TRUE(WaitFor([] { return !TQlNotifier::Instance().Running(); }));

    // Any reply brings the stream back.
    TQlHttpSettings settings;
    // The reply's content plays no part here; that one arrived is what starts the notifier again,
    // without a second StartNotify.
    TQlSession::Instance().Action(QStringLiteral("api/dvWebApi/ReportRequestTime"), nullptr, settings);
    ASSERT_TRUE(WaitFor([&] { return Notified().size() == 5; }));
    EXPECT_EQ(Notified().value(4), QStringLiteral("STARTED|"));
    EXPECT_TRUE(WaitFor([&] { return front->OpenStreams() == 1; }));
}

TEST_F(QlNotifierTest, SignXmlIsAnsweredByTheLibrary)
{
    struct Case
    {
        const char *Name;
        QByteArray Data;
        QString ExceptionPart;
    };
    // A signing request travels as the base64 text of a JSON object: UriString names what to sign,
    // Value holds the XML.
    const QByteArray request =
            QJsonDocument(QJsonObject{{QStringLiteral("UriString"), QStringLiteral("#x")},
                                      {QStringLiteral("Value"), QStringLiteral("<a><b Id=\"x\"/></a>")}})
                    .toJson(QJsonDocument::Compact);
    // The first request is well formed and fails only because SetUp logged in without a
    // certificate. The second is valid base64 around text that is not JSON, and the error quotes
    // the decoded text.
    const Case cases[] = {
            {"no client certificate", request.toBase64(), QStringLiteral("no client certificate")},
            {"not JSON", QByteArray("nope").toBase64(), QStringLiteral("Deserialize failed: nope")},
    };
    TQlNotifier::Instance().StartNotify();
    ASSERT_TRUE(WaitFor([&] { return front->OpenStreams() == 1; }));
    int id = 0;
    for (const Case &c : cases) {
        ++id;
        // The event's id comes back in front of the answer, which ties the two together: the
        // record for id 1 begins with "1|".
        front->PushEvent(QStringLiteral("SignXml"), QString::fromLatin1(c.Data), QString::number(id));
        // One answer is awaited before the next request goes out, so entry id - 1 belongs to this
        // case.
        ASSERT_TRUE(WaitFor([&] { return front->Record().SignXmlAnswers.size() == id; })) << c.Name;
        const QString answer = front->Record().SignXmlAnswers.value(id - 1);
        EXPECT_TRUE(answer.startsWith(QString::number(id) + QStringLiteral("|{\"Exception\":"))) << answer.toStdString();
        EXPECT_TRUE(answer.contains(c.ExceptionPart)) << c.Name << ": " << answer.toStdString();
    }
    // "SignXml" never reaches the host.
    EXPECT_EQ(Notified(), QStringList{QStringLiteral("STARTED|")});
}

TEST_F(QlNotifierTest, ARefusedStreamIsAnErrorThenStopped)
{
    // Makes the front refuse the stream with status 401. STARTED is told all the same, so it does
    // not mean that the server accepted the stream.
    front->Unauthorized = 1;
    TQlNotifier::Instance().StartNotify();
    ASSERT_TRUE(WaitFor([&] { return Notified().size() == 3; }));
    EXPECT_EQ(Notified(), (QStringList{QStringLiteral("STARTED|"),
                                       QStringLiteral("ERROR|The remote server returned an error: (401) Unauthorized."),
                                       QStringLiteral("STOPPED|")}));
}

TEST_F(QlNotifierTest, ASignedDocumentIsPostedAsTheValue)
{
    // A client certificate of the session, from the personal store.
    env.SetEnv("DV_CERT_STORE_ROOT", env.Path(QStringLiteral("stores")).toUtf8());
    // Certificate and key go into one PEM file in the store's MY folder. The sed call drops
    // everything up to the equals sign and the colons, which leaves the bare hexadecimal
    // thumbprint; set -e makes a failing step show in the exit code.
    const QString script = QStringLiteral(
            "set -e; cd '%1'; mkdir -p stores/MY;"
            "openssl req -x509 -newkey rsa:2048 -nodes -keyout c.key -out c.pem -days 2 -subj /CN=demo"
            " -addext extendedKeyUsage=clientAuth 2>/dev/null;"
            "cat c.pem c.key > stores/MY/c.pem;"
            "openssl x509 -in c.pem -noout -fingerprint -sha1 | sed 's/.*=//; s/://g' > c.sha1")
                                   .arg(env.Root());
    ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}), 0);
    QFile thumbprint(env.Path(QStringLiteral("c.sha1")));
    ASSERT_TRUE(thumbprint.open(QIODevice::ReadOnly));
    // SetUp logged in without a certificate, so the connection is set again with the thumbprint,
    // trimmed of the line break sed wrote, and a second login follows.
    TQlSession::Instance().SetConnectionParameters(nullptr, url, QString(), QStringLiteral("DemoNovi"),
                                                   QStringLiteral("demo"), QStringLiteral("demo"),
                                                   QString::fromLatin1(thumbprint.readAll()).trimmed(),
                                                   QStringLiteral("ZAOBIDI"), false, QStringLiteral("SVN"));
    // Shows that the thumbprint was found in the store; otherwise each signing below would answer
    // with an exception.
    ASSERT_TRUE(TQlSession::Instance().HasClientCertificate());
    QString error;
    ASSERT_GT(TQlSession::Instance().Login(nullptr, error), 0) << error.toStdString();

    TQlNotifier::Instance().StartNotify();
    ASSERT_TRUE(WaitFor([&] { return front->OpenStreams() == 1; }));
    // With "#x" the signature becomes the last child of b, so the text ends in
    // "</Signature></b><c/></a>". With an empty Uri it becomes the last child of the root,
    // directly before "</a>", with no line break of the source after it.
    struct Case
    {
        const char *Name;
        QString Uri, Xml;
        QString SignedEnd; // how the signed document ends
        // Whether the signed text still begins with the XML declaration: kept when signing by Id,
        // left out for the whole document.
        bool Declaration;
    } cases[] = {
            {"by Id: inside that element", QStringLiteral("#x"),
             QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a><b Id=\"x\">t</b><c/></a>"),
             QStringLiteral("</Signature></b><c/></a>"), true},
            {"the whole document: the last child, without the declaration", QString(),
             QStringLiteral("<?xml version=\"1.0\"?>\n<a>\n  <b>t</b>\n</a>"), QStringLiteral("</Signature></a>"), false},
    };
    int id = 0;
    for (const Case &c : cases) {
        const QByteArray request = QJsonDocument(QJsonObject{{QStringLiteral("UriString"), c.Uri}, {QStringLiteral("Value"), c.Xml}})
                                           .toJson(QJsonDocument::Compact);
        front->PushEvent(QStringLiteral("SignXml"), QString::fromLatin1(request.toBase64()), QString::number(++id));
        ASSERT_TRUE(WaitFor([&] { return front->Record().SignXmlAnswers.size() == id; })) << c.Name;
        const QString record = front->Record().SignXmlAnswers.value(id - 1);
        EXPECT_EQ(record.section(QLatin1Char('|'), 0, 0), QString::number(id));
        // Takes everything after the first bar, so a bar inside the JSON would not cut it short.
        const QJsonObject answer = QJsonDocument::fromJson(record.section(QLatin1Char('|'), 1).toUtf8()).object();
        EXPECT_FALSE(answer.contains(QStringLiteral("Exception"))) << c.Name << ": " << record.toStdString();
        const QString value = answer.value(QStringLiteral("Value")).toString();
        EXPECT_TRUE(value.endsWith(c.SignedEnd)) << c.Name << ": " << value.toStdString();
        EXPECT_EQ(value.startsWith(QStringLiteral("<?xml")), c.Declaration) << c.Name;
        for (const char *part : {"<X509Certificate>", "<X509IssuerSerial>", "<X509SubjectName>"})
            EXPECT_TRUE(value.contains(QLatin1String(part))) << c.Name << " " << part;
        // xmlsec1 accepts it with the session's certificate as the trusted one.
        QFile out(env.Path(QStringLiteral("signed.xml")));
        // Both cases write the same file, hence Truncate. It is closed before xmlsec1 starts, so
        // that all bytes are on disk.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(value.toUtf8());
        out.close();
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        // Without a DTD xmlsec1 cannot know that Id is an identifier; the --id-attr option says so
        // for b elements, and only then can "#x" be resolved.
        p.start(QStringLiteral("xmlsec1"), {QStringLiteral("--verify"), QStringLiteral("--trusted-pem"), env.Path(QStringLiteral("c.pem")),
                                            QStringLiteral("--id-attr:Id"), QStringLiteral("b"), out.fileName()});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << c.Name << ": " << p.readAll().toStdString();
    }

    // A signer given by a test answers instead.
    QStringList asked;
    // Runs on the notifier's side, not in the test's thread; asked is read only once the answer
    // has arrived, when this call is over.
    QlSetXmlSigner([&](const QString &xml, const QString &uri) {
        asked << uri + QLatin1Char('|') + xml;
        return QStringLiteral("<a><b Id=\"x\"><Signature/></b></a>");
    });
    const QByteArray request = QJsonDocument(QJsonObject{{QStringLiteral("UriString"), QStringLiteral("#x")},
                                                         {QStringLiteral("Value"), QStringLiteral("<a><b Id=\"x\"/></a>")}})
                                       .toJson(QJsonDocument::Compact);
    front->PushEvent(QStringLiteral("SignXml"), QString::fromLatin1(request.toBase64()), QStringLiteral("9"));
    // id stands at 2 after the loop, so this is the third answer, whatever id the event itself
    // carried.
    ASSERT_TRUE(WaitFor([&] { return front->Record().SignXmlAnswers.size() == id + 1; }));
    EXPECT_EQ(asked, QStringList{QStringLiteral("#x|<a><b Id=\"x\"/></a>")});

    // Each signing is told to the host and logged with what was signed; a server cannot make one up.
    front->PushEvent(QStringLiteral("XmlSigned"), QStringLiteral("<lazno>"), QStringLiteral("10"));
    // Three signings: two with the certificate and one by the test's signer. The pushed event is
    // spelled XmlSigned, which this case-sensitive filter would not catch, so its data is looked
    // for separately below.
    ASSERT_TRUE(WaitFor([&] { return Notified().filter(QStringLiteral("XMLSIGNED|")).size() == 3; }));
    const QStringList signings = Notified().filter(QStringLiteral("XMLSIGNED|"));
    // The host gets the root element, a size in bytes and 16 hexadecimal digits, a quarter of a
    // full SHA-256, but not the document itself.
    for (const QString &s : signings)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^XMLSIGNED\\|<a> \\(\\d+ B, SHA-256 [0-9a-f]{16}\\)$")).match(s).hasMatch())
                << s.toStdString();
    // An event that must not come cannot be waited for, so one wrongly passed on gets a fixed time
    // to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(Notified().filter(QStringLiteral("lazno")).isEmpty());
    QString log;
    const QDir logs(TQlLog::Instance().Folder());
    for (const QString &name : logs.entryList(QDir::Files)) {
        QFile f(logs.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            log += QString::fromUtf8(f.readAll());
    }
    // Also counts the signing by the test's own signer, which is logged in the same words.
    EXPECT_EQ(log.count(QStringLiteral("with the session's certificate ")), 3) << log.toStdString();
}

TEST_F(QlNotifierTest, AnEventPastTheCapEndsTheStream)
{
    TQlNotifier::Instance().StartNotify();
    ASSERT_TRUE(WaitFor([&] { return front->OpenStreams() == 1; }));
    // Sent raw and without a closing blank line, so the stream can end only because of the size,
    // not because a frame was complete.
    front->PushRaw("event: big\ndata: " + QByteArray(TQlSseSplitter::kMaxFrameChars, 'x'));
    ASSERT_TRUE(WaitFor([&] { return Notified().size() == 3; }));
    // Stands directly after STARTED: no part of the oversized event reaches the host.
    EXPECT_EQ(Notified().value(1),
              QStringLiteral("ERROR|An event of the notifier's stream is larger than %1 characters.")
                      .arg(TQlSseSplitter::kMaxFrameChars));
    EXPECT_EQ(Notified().value(2), QStringLiteral("STOPPED|"));
}

namespace {

// A host that takes no event until it is let go.
std::mutex hostLock;
std::condition_variable hostLetGo;
// Read and written under hostLock while the host waits; hostTook is atomic because the test reads
// it without the lock.
bool hostMayGo = false;
std::atomic<int> hostTook{0};
// Blocks the thread that delivers. The predicate is checked before sleeping, so deliveries that
// begin after the release pass straight through.
void SlowHost(QlText, QlText) noexcept
{
    std::unique_lock g(hostLock);
    hostLetGo.wait(g, [] { return hostMayGo; });
    ++hostTook;
}

// Joins the text of the files in the log folder; one that cannot be opened is skipped and shows
// only as missing text.
QString LogFilesText()
{
    QString all;
    const QDir dir(TQlLog::Instance().Folder());
    for (const QString &name : dir.entryList(QDir::Files)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(f.readAll());
    }
    return all;
}

// Needs no server or login, because HandOver is static and takes an event without a stream.
class QlNotifierQueue : public TempEnvTest
{
};

} // namespace

TEST_F(QlNotifierQueue, AServerThatPushesFasterThanTheHostTakesFillsABoundedQueue)
{
    QlSetNotifyDelegate(&SlowHost);
    // These outlive the test, so they are set back in case it runs again in the same process.
    hostMayGo = false;
    hostTook = 0;
    // 100,000 events of 1,000 characters while the host takes none.
    TQlSseEvent event;
    event.Event = QStringLiteral("Obvestilo");
    event.Data = QString(1000, QLatin1Char('x'));
    event.HasData = true;
    int most = 0;
    for (int i = 0; i < 100000; ++i) {
        // Has to return without waiting for the host: the host is released only after this loop,
        // so a waiting HandOver would hang the test.
        TQlNotifier::HandOver(event);
        most = std::max(most, TQlNotifier::QueuedEvents());
    }
    EXPECT_LE(most, TQlNotifier::kMaxQueuedEvents);
    {
        // Set under the lock, so that the host cannot miss the change between checking the flag
        // and going to sleep.
        std::lock_guard g(hostLock);
        hostMayGo = true;
    }
    hostLetGo.notify_all();
    // The deliveries run on this pool. They must be over before the delegate is removed and the
    // counts are read.
    QThreadPool::globalInstance()->waitForDone();
    QlSetNotifyDelegate(nullptr);
    // Exactly as many as the queue holds arrive: with the 1,000 named in the log line below,
    // 99,000 of the 100,000 are dropped. The event the host is blocked in counts towards the cap
    // too, or one more would get through.
    EXPECT_EQ(hostTook, TQlNotifier::kMaxQueuedEvents);
    EXPECT_EQ(TQlNotifier::QueuedEvents(), 0);
    const QString log = LogFilesText();
    EXPECT_TRUE(log.contains(QStringLiteral("The notifier's queue holds 1000 events the host has not taken: the event Obvestilo is dropped")))
            << log.left(2000).toStdString();
}
