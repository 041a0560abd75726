// The library's embedded browser on the stand-in's pages: the page modules of a page of the session
// server, nothing for a page of another origin, the persistent header, the script queue, the relogin rule
// and the page's PDF.

#include "Quellith/QlChromium.h"
#include "Quellith/QlCom.h"
#include "Quellith/QlNetDataSet.h"
#include "Quellith/QlServerCalls.h"
#include "Quellith/QlSession.h"
#include "Quellith/QlSignaturePads.h"
#include "Quellith/include/QuellithVariant.h"
#include "Platform/ui/ScriptedDialogService.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/NewerServer/NewerServerFront.h"
#include "tests/support/TestCertificate.h"
#include "tests/support/TestEnvironment.h"

#include <QDialog>
#include <QListWidget>
#include <QRegularExpression>
#include <openssl/cms.h>
#include <openssl/x509_vfy.h>

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <QPdfDocument>

#include <mutex>

namespace {

// Thirty seconds, the limit of a WaitFor that is given none. A wait ends at its first success, so
// only a failing test spends it all.
constexpr int kWaitMs = 30000;

// RecordPageEvent fills both members under Lock, and SetUp empties them under it, because the
// record outlives the single test.
struct TPageEvents
{
    std::mutex Lock;
    QStringList Events; // "id=data"
    int Relogins = 0;
};
// The callback is registered as a bare function address and has no fixture to write to, so its
// record stands at namespace scope.
TPageEvents pageEvents;

// The host's side: records every event; a relogin is confirmed at once.
void RecordPageEvent(int32_t, QlText eventId, QlText data, IQlValueSink *answer) noexcept
{
    // An event is kept as one line, so "Ping" with the data "x" becomes "Ping=x". Without a
    // special case the data is also echoed as the answer.
    const QString id = QlTextOf(eventId), text = QlTextOf(data);
    QString answerData = text;
    {
        // The lock covers the record alone and is released before the session and the answer are
        // called. A std::mutex can't be locked twice by one thread, so an event raised from inside
        // those calls would otherwise hang.
        const std::lock_guard<std::mutex> lock(pageEvents.Lock);
        pageEvents.Events << id + QLatin1Char('=') + text;
        if (id == QLatin1String("DoRelogin")) {
            ++pageEvents.Relogins;
            answerData = QStringLiteral("1");
        }
    }
    if (id == QLatin1String("DoRelogin"))
        TQlSession::Instance().LoginWasSuccessful();
    // The answer is two values in a fixed order: a tag, then the data. "Ping" with "x" gives
    // "Ping", "x"; "DoRelogin" gives its own name and "1"; "Refuse" with "not now" gives "Error",
    // "not now", which fails the page's call.
    if (answer) {
        TQlValueStore store;
        answer->Put(QlTextValue(id == QLatin1String("Refuse") ? QStringLiteral("Error") : id, store));
        answer->Put(QlTextValue(answerData, store));
    }
}

// Polls a condition until it holds or the time is up. The condition is asked before the clock, so
// it is tried at least once, and one that already holds costs no wait. Time spent inside done()
// counts too, so a slow condition can overrun the limit.
template <typename F> bool WaitFor(F done, int ms = kWaitMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        // qWait keeps the event loop running, which a plain sleep would not, so Qt can deliver the
        // events the condition waits for.
        QTest::qWait(20);
    }
    return true;
}

// Gives the data of the first event with this id. The "=" is part of the prefix, so "Ping" can't
// match an event "PingTwo=x", and a further "=" within the data is kept. An event with empty data
// looks the same as one that never came.
QString EventData(const QString &id)
{
    const std::lock_guard<std::mutex> lock(pageEvents.Lock);
    for (const QString &e : pageEvents.Events)
        if (e.startsWith(id + QLatin1Char('=')))
            return e.mid(id.size() + 1);
    return QString();
}

// The signed ranges of a signed PDF verified against the certificate as the only trusted one.
bool SignatureVerifies(const QByteArray &pdf, const QString &certificatePem)
{
    // The four numbers are offset and length of the part before the signature, then offset and
    // length of the part after it.
    const QRegularExpression range(QStringLiteral("/ByteRange\\s*\\[\\s*(\\d+)\\s+(\\d+)\\s+(\\d+)\\s+(\\d+)\\s*\\]"));
    const QRegularExpressionMatch m = range.match(QString::fromLatin1(pdf));
    if (!m.hasMatch())
        return false;
    const qsizetype a = m.captured(1).toLongLong(), b = m.captured(2).toLongLong(), c = m.captured(3).toLongLong(),
                    d = m.captured(4).toLongLong();
    // The two parts must start at the first byte and end at the last, so that nothing but the gap
    // between them is left unsigned. The gap needs room for at least the "<" and ">" around the
    // hex digits.
    if (a != 0 || c + d != pdf.size() || b + 2 > c)
        return false;
    const QByteArray data = pdf.mid(a, b) + pdf.mid(c, d);
    // With the ranges 0, 100, 300, 100 in a file of 400 bytes, the gap is bytes 100 to 299. Its
    // 198 digits from 101 to 298 make 99 bytes of DER.
    const QByteArray der = QByteArray::fromHex(pdf.mid(b + 1, c - b - 2));
    // d2i moves the pointer it is given past what it has read, so it gets a copy. It stops at the
    // length the DER itself states, and padding after the structure does no harm.
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    CMS_ContentInfo *cms = d2i_CMS_ContentInfo(nullptr, &p, der.size());
    QFile f(certificatePem);
    f.open(QIODevice::ReadOnly);
    const QByteArray pem = f.readAll();
    BIO *certBio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    X509 *cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    X509_STORE *store = X509_STORE_new();
    X509_STORE_add_cert(store, cert);
    // CMS_verify would otherwise ask for a certificate meant for S/MIME signing; with this purpose
    // the certificate's declared use doesn't decide the result.
    X509_STORE_set_purpose(store, X509_PURPOSE_ANY);
    BIO *content = BIO_new_mem_buf(data.constData(), int(data.size()));
    // The signed bytes are handed over apart, because the signature in the gap doesn't contain
    // them. Unreadable DER or PEM leaves a null pointer, which ends the test here as false.
    const bool ok = cms && cert && CMS_verify(cms, nullptr, store, content, nullptr, CMS_BINARY) == 1;
    // The OpenSSL free functions accept null, so a failed parse needs no path of its own. The
    // store took its own reference to the certificate, which is why both are freed.
    BIO_free(content);
    X509_STORE_free(store);
    X509_free(cert);
    BIO_free(certBio);
    CMS_ContentInfo_free(cms);
    return ok;
}

// Gives each test a server with its own database, a free port and a fresh log-in, while the
// session object and the browser engine are shared by the whole process. Tests get their browsers
// from Open, or add the id to instances themselves, so that TearDown can free them.
class QlBrowser : public TempEnvTest
{
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        // The engine started by the first test keeps its shared memory in the process's temporary folder.
        env.SetEnv("TMPDIR", qgetenv("DV_TEST_PROCESS_TMP"));
        env.SetEnv("DV_CERT_STORE_ROOT", QFile::encodeName(env.Path(QStringLiteral("stores"))));
        {
            const std::lock_guard<std::mutex> lock(pageEvents.Lock);
            pageEvents.Events.clear();
            pageEvents.Relogins = 0;
        }
        // The session is a singleton and would carry the state of an earlier test into this one;
        // TearDown resets it as well.
        TQlSession::Instance().Reset();
        server = std::make_unique<TAppServer>(env.Path(QStringLiteral("app.db")));
        front = std::make_unique<TNewerServerFront>(*server);
        // Port 0 lets the system choose a free one. The number must be stored before the session
        // is set up below, because Base() builds the address from it.
        port = front->Listen(QStringLiteral("127.0.0.1"), 0);
        ASSERT_GT(port, 0);
        front->Start();
        TQlSession::Instance().SetConnectionParameters(nullptr, Base(), QString(), QString(), QStringLiteral("demo"),
                                                       QStringLiteral("demo"), QString(), QStringLiteral("ZAOBIDI"), false,
                                                       QStringLiteral("SVN"));
        QString error;
        ASSERT_GT(TQlSession::Instance().Login(nullptr, error), 0) << error.toStdString();
        QlInitChromium();
    }
    void TearDown() override
    {
        // The browsers go first, while the server they loaded their pages from is still running.
        for (const int id : instances)
            QlFreeChromium(id);
        instances.clear();
        front->Stop();
        TQlSession::Instance().Reset();
        TempEnvTest::TearDown();
    }
    QString Base(const QString &host = QStringLiteral("127.0.0.1")) const
    {
        return QStringLiteral("http://%1:%2/dvnet").arg(host).arg(port);
    }
    QString Page(const QString &name, const QString &host = QStringLiteral("127.0.0.1")) const
    {
        return Base(host) + QStringLiteral("/scripts/pages/") + name;
    }
    // The id is noted at once so that the browser is freed even if the test stops early. The
    // callback's address travels as a 64-bit integer and must have exactly the signature of
    // RecordPageEvent.
    int Open(const QString &url)
    {
        const int id = QlGetChromium(url);
        instances << id;
        QlChromiumRegisterEvent(id, qint64(reinterpret_cast<intptr_t>(&RecordPageEvent)));
        return id;
    }
    // A script's value once the page has loaded.
    QString Eval(int id, const QString &js) { return QlChromiumExecuteJsSync(id, js); }
    // Waits for the loaded document and for window.dvPage, which the page may get later. Script
    // values come back as text, hence the comparison with "true"; the double negation makes the
    // object a boolean.
    bool Ready(int id)
    {
        return WaitFor([&] { return Eval(id, QStringLiteral("document.readyState === 'complete' && !!window.dvPage")) == QLatin1String("true"); });
    }

    // The front is built on *server. Members are destroyed in reverse order, so being declared
    // second it goes first.
    std::unique_ptr<TAppServer> server;
    std::unique_ptr<TNewerServerFront> front;
    int port = 0;
    QList<int> instances;
};

// Three of the seven entries come through, in the file's order. A name may be written with or
// without its dashes, and an empty value adds no "=": "disable-gpu" becomes "--disable-gpu",
// "--lang" with "sl" becomes "--lang=sl". The entry whose value carries a second switch is dropped
// whole.
TEST(QlChromiumSwitches, OnlyTheAllowedSwitchesOfTheParametersFileAreTaken)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("parameters.xml"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<Parameters>"
            "<Parameter Name=\"disable-gpu\" Value=\"\"/>"
            "<Parameter Name=\"--lang\" Value=\"sl\"/>"
            "<Parameter Name=\"\" Value=\"x\"/>"
            "<Parameter Name=\"no-sandbox\" Value=\"\"/>"
            "<Parameter Name=\"remote-debugging-port\" Value=\"9222\"/>"
            "<Parameter Name=\"proxy-server\" Value=\"a --no-sandbox\"/>"
            "<Parameter Name=\"force-device-scale-factor\" Value=\"1.25\"/>"
            "</Parameters>");
    f.close();
    EXPECT_EQ(QlChromiumSwitches(file),
              (QStringList{QStringLiteral("--disable-gpu"), QStringLiteral("--lang=sl"), QStringLiteral("--force-device-scale-factor=1.25")}));
    // A file that doesn't exist gives an empty list and no failure.
    EXPECT_TRUE(QlChromiumSwitches(dir.filePath(QStringLiteral("none.xml"))).isEmpty());
}

TEST_F(QlBrowser, EveryModuleAnswersAPageOfTheSessionServer)
{
    // The answers are scripted before the page opens, because it starts calling the modules as
    // soon as it loads.
    TScriptedDialogService dialogs;
    dialogs.AnswerSaveFile(QStringLiteral("/tmp/izvoz.csv"));
    dialogs.AnswerOpenFile({QStringLiteral("/tmp/vhod.txt")});
    dialogs.AnswerMessageBox(IDNO); // the page may not open the file
    dialogs.AnswerBrowseFolder(QString());
    auto pad = std::make_shared<TQlSimulatedPad>();
    QlSetMachinePad(pad);
    TQlStepOver::Instance().Use(pad, [] { return QString(); });
    Open(Page(QStringLiteral("page-modules.html?dialogs=1")));
    ASSERT_TRUE(WaitFor([] { return !EventData(QStringLiteral("PageModulesDone")).isEmpty(); }));
    // The page reports all its calls in one event, as a JSON array of rows holding the call's name
    // and its result.
    QMap<QString, QString> got;
    for (const QJsonValue &row : QJsonDocument::fromJson(EventData(QStringLiteral("PageModulesDone")).toUtf8()).array())
        got.insert(row.toArray().at(0).toString(), row.toArray().at(1).toString());
    // Results are JSON text: a string keeps its quotes, nothing is null, and a failed call reads
    // "Error: " and its message without quotes.
    const std::vector<std::pair<const char *, QString>> expected = {
            {"pathModule.Combine", QStringLiteral("\"/a/b/c.txt\"")},
            {"pathModule.GetFileName", QStringLiteral("\"c.txt\"")},
            {"pathModule.GetExtension", QStringLiteral("\".txt\"")},
            {"pathModule.GetFileNameWithoutExtension", QStringLiteral("\"c\"")},
            {"pathModule.GetDirectoryName", QStringLiteral("\"/a/b\"")},
            {"pathModule.GetFullPath", QStringLiteral("\"/a/c.txt\"")},
            {"pathModule.GetTempFileName", QStringLiteral("true")},
            {"cryptographyModule.GetNewGuid", QStringLiteral("36")},
            {"cryptographyModule.GetCurrentCertificateThumbprint", QStringLiteral("null")},
            {"cryptographyModule.SignXml", QStringLiteral("Error: Certificate is not found.")},
            {"directoryModule.Exists", QStringLiteral("true")},
            {"fileModule.ReadAllText", QStringLiteral("\"abcdef\"")},
            {"fileModule.CalculateHash", QStringLiteral("\"e80b5017098950fc58aad83c8c14978e\"")},
            {"fileModule.ReadAllBytes", QStringLiteral("\"eHl6\"")},
            {"fileModule.Exists", QStringLiteral("true")},
            {"directoryModule.GetFiles", QStringLiteral("[\"/besedilo.txt\"]")},
            {"directoryModule.GetDirectories", QStringLiteral("[\"/pod\"]")},
            {"fileModule.Delete", QStringLiteral("null")},
            {"fileModule.SelectSaveFile", QStringLiteral("\"/tmp/izvoz.csv\"")},
            {"fileModule.SelectOpenFile", QStringLiteral("\"/tmp/vhod.txt\"")},
            {"directoryModule.SelectDir", QStringLiteral("null")},
            {"directoryModule.GetCurrentClientDir", QStringLiteral("true")},
            {"directoryModule.Delete", QStringLiteral("null")},
            {"utilsModule.GetHashFromString", QStringLiteral("\"900150983cd24fb0d6963f7d28e17f72\"")},
            {"utilsModule.GetHashFromBinary", QStringLiteral("\"900150983cd24fb0d6963f7d28e17f72\"")},
            {"serialPortModule.SetReturnDataType", QStringLiteral("null")},
            {"serialPortModule.Write", QStringLiteral("Error: Port /dev/ni-vrat not open.")},
            {"posTerminalModule.SendAsciiRequest", QStringLiteral("Error: POS terminal not connected.")},
            {"signotecSignaturePadModule.CheckConnection", QStringLiteral("true")},
            {"netClient.SendRequest", QStringLiteral("\"200: echo POST pozdrav\"")},
            {"netClient.IsStepOverPadConnected", QStringLiteral("true")},
    };
    // A call absent from the report gives an empty text here, which equals none of the expected
    // values, so it fails under its own name.
    for (const auto &[name, value] : expected)
        EXPECT_EQ(got.value(QString::fromLatin1(name)), value) << name;
    EXPECT_TRUE(got.value(QStringLiteral("fileModule.Delete missing")).startsWith(QStringLiteral("Error: Datoteka '")));
    EXPECT_TRUE(got.value(QStringLiteral("fileModule.Execute")).startsWith(QStringLiteral("Error: Odpiranje"))) << got.value(QStringLiteral("fileModule.Execute")).toStdString();
    // One dialog for each scripted answer. The count is asserted because the message box is then
    // read by its position, the third.
    ASSERT_EQ(dialogs.Shown().size(), 4u);
    EXPECT_EQ(dialogs.Shown()[2].Kind, TDialogKind::MessageBox);
    EXPECT_TRUE(dialogs.Shown()[2].Text.contains(QStringLiteral("besedilo.txt")));
    // The pad was set for the whole process, so it is taken away again before the next test.
    QlSetMachinePad(nullptr);
    TQlStepOver::Instance().Use(nullptr, nullptr);
}

TEST_F(QlBrowser, APageOfAnotherOriginGetsNoLibrary)
{
    const int id = Open(Page(QStringLiteral("page-modules.html"), QStringLiteral("localhost")));
    ASSERT_TRUE(WaitFor([] { return !EventData(QStringLiteral("PageModulesDone")).isEmpty(); }));
    EXPECT_EQ(EventData(QStringLiteral("PageModulesDone")), QStringLiteral("[[\"netClient\",\"none\"]]"));
    // The object isn't merely refusing calls: the name doesn't exist in the page at all.
    EXPECT_EQ(Eval(id, QStringLiteral("typeof netClient")), QStringLiteral("undefined"));
    // Called on the channel directly, the library refuses it.
    Eval(id, QStringLiteral("window.__direct = null; qt.webChannelTransport && new QWebChannel(qt.webChannelTransport, function (c) {"
                            " c.objects.dvModules.Call('utilsModule', 'GetHashFromString', ['abc'], function (r) { window.__direct = r; }); });"));
    // The variable starts as null and changes only when the channel replies. Without a transport
    // it would stay null and the wait would fail, so the refusal below is a real reply.
    ASSERT_TRUE(WaitFor([&] { return Eval(id, QStringLiteral("JSON.stringify(window.__direct)")) != QLatin1String("null"); }));
    // The reply holds a bare error text, with neither the hash nor a reason.
    EXPECT_EQ(Eval(id, QStringLiteral("JSON.stringify(window.__direct)")), QStringLiteral("{\"error\":\"Error\"}"));
}

TEST_F(QlBrowser, TheApplicationHeaderGoesToTheSessionServerOnlyAndAFormWithoutAPageGetsTheDefaultPage)
{
    // The forms' pages are looked up after this call, so it comes before the first form is opened.
    QlLoadClientMetadata();
    const int form = QlGetChromiumForForm(81);
    // This browser doesn't come from Open, so its id is added by hand for TearDown, and it has no
    // event callback.
    instances << form;
    ASSERT_TRUE(Ready(form));
    // The page asks the other origin for a page too: that request goes without the header.
    Eval(form, QStringLiteral("fetch('%1', {mode: 'no-cors'}).then(function () { window.__fetched = true; }); 1")
                       .arg(Page(QStringLiteral("app-default.html"), QStringLiteral("localhost"))));
    // Waiting here puts the fetched page into the record before the next form's page, which the
    // list below relies on for its order.
    ASSERT_TRUE(WaitFor([&] { return Eval(form, QStringLiteral("window.__fetched === true")) == QLatin1String("true"); }));
    const int other = QlGetChromiumForForm(99);
    instances << other;
    ASSERT_TRUE(Ready(other));
    // Each entry is the page and, after the bar, the header's value. Form 81 has its own page and
    // sends "1"; the fetch from localhost and the default page of form 99 have nothing after the
    // bar.
    EXPECT_EQ(front->Record().PageRequests,
              (QStringList{QStringLiteral("app-form.html|1"), QStringLiteral("app-default.html|"), QStringLiteral("app-default.html|")}));
    // Navigating drops the header.
    front->ClearRecord();
    // The record was emptied first, so the wait below can end only on a request made after that,
    // not on the form's first load.
    QlChromiumNavigate(form, Page(QStringLiteral("app-form.html")));
    ASSERT_TRUE(WaitFor([&] { return !front->Record().PageRequests.isEmpty(); }));
    EXPECT_EQ(front->Record().PageRequests, QStringList{QStringLiteral("app-form.html|")});
}

TEST_F(QlBrowser, ScriptsSentBeforeTheLoadRunAfterItInOrderWithTheirArguments)
{
    const int id = Open(Page(QStringLiteral("app-default.html")));
    // Sent without waiting for Ready, which is the point of the test. The fallback to an empty
    // array lets the script work on a page that has no list yet.
    QlChromiumExecuteJs(id, QStringLiteral("window.__order = (window.__order || []).concat(['first']);"));
    QlChromiumExecuteJs(id, QStringLiteral("window.__take = function (a, b) { window.__order = (window.__order || []).concat([a, b]); };"));
    // The text with both kinds of quote must arrive unchanged, and 42 as a number, which the JSON
    // below shows without quotes.
    QlChromiumCallFunction(id, QStringLiteral("__take"), {QStringLiteral("it's \"quoted\""), 42});
    QlChromiumExecuteJs(id, QStringLiteral("window.__order = window.__order.concat(['last']);"));
    // Eval takes its place behind the queued scripts: "first", then the two arguments, then
    // "last", four items in all.
    EXPECT_EQ(Eval(id, QStringLiteral("JSON.stringify(window.__order)")),
              QStringLiteral("[\"first\",\"it's \\\"quoted\\\"\",42,\"last\"]"));
    // A name that is no function of the page runs nothing.
    QlChromiumCallFunction(id, QStringLiteral("alert('x');__take"), {1});
    // Had the call run, its argument 1 would have made the list five long.
    EXPECT_EQ(Eval(id, QStringLiteral("window.__order.length")), QStringLiteral("4"));
}

TEST_F(QlBrowser, PagesAskingForARelogInTogetherLogInOnce)
{
    QTest::qWait(1100); // the session's own log-in is more than a second old
    const int one = Open(Page(QStringLiteral("app-default.html")));
    const int two = Open(Page(QStringLiteral("app-default.html")));
    ASSERT_TRUE(Ready(one));
    ASSERT_TRUE(Ready(two));
    // Setting null first keeps a later wait from seeing the "true" of an earlier round. The
    // closing 1 gives the script a plain value in place of a promise.
    const QString ask = QStringLiteral("window.__relogin = null; netClient.DoRelogin().then(function (r) { window.__relogin = r; }); 1");
    // Both pages are asked before either is waited for, so that the second request falls close
    // behind the first log-in.
    Eval(one, ask);
    Eval(two, ask);
    for (const int id : {one, two})
        ASSERT_TRUE(WaitFor([&] { return Eval(id, QStringLiteral("window.__relogin")) == QLatin1String("true"); })) << id;
    // Both pages were told true, yet the host saw a single event: the second was answered by the
    // log-in that had just taken place.
    EXPECT_EQ(pageEvents.Relogins, 1);
    // Once more than a second has passed, that log-in no longer counts as recent, and the next
    // request reaches the host again.
    QTest::qWait(1100);
    Eval(one, ask);
    ASSERT_TRUE(WaitFor([&] { return Eval(one, QStringLiteral("window.__relogin")) == QLatin1String("true"); }));
    EXPECT_EQ(pageEvents.Relogins, 2);
}

TEST_F(QlBrowser, APageReadsCallbackObjsAnswerAsItsCallReturns)
{
    // The page's own script asks while the page is being read, before anything else has run.
    const int id = Open(Page(QStringLiteral("page-callback.html")));
    ASSERT_TRUE(Ready(id));
    EXPECT_EQ(Eval(id, QStringLiteral("JSON.stringify(window.firstAnswer)")),
              QStringLiteral("{\"tag\":\"GetTabCaption\",\"data\":\"\"}"));
    // The text holds characters with a meaning of their own in a URL's query, and one outside
    // ASCII. They must come back as sent, and the host must have received the same.
    EXPECT_EQ(Eval(id, QStringLiteral("JSON.stringify(callbackObj.EventCallback('Ping', 'a b+č&=?'))")),
              QStringLiteral("{\"tag\":\"Ping\",\"data\":\"a b+č&=?\"}"));
    EXPECT_EQ(EventData(QStringLiteral("Ping")), QStringLiteral("a b+č&=?"));
    // The host's "Error" fails the call with its data.
    EXPECT_EQ(Eval(id, QStringLiteral("try { callbackObj.EventCallback('Refuse', 'not now'); 'returned' } catch (e) { e.message }")),
              QStringLiteral("not now"));
    // A page of another origin has its own object; the first page's way in does not answer it.
    const int other = Open(Page(QStringLiteral("app-default.html"), QStringLiteral("localhost")));
    ASSERT_TRUE(WaitFor([&] { return Eval(other, QStringLiteral("document.readyState")) == QLatin1String("complete"); }));
    // A function's toString gives its source, from which the expression takes the hex part of the
    // address the object calls.
    const QString source = Eval(id, QStringLiteral("callbackObj.EventCallback.toString()"));
    const QRegularExpression way(QStringLiteral("dvexternal://([0-9a-f]+)/"));
    const QString secret = way.match(source).captured(1);
    ASSERT_FALSE(secret.isEmpty()) << source.toStdString();
    // A refused synchronous request throws, so "refused" comes from the catch, while any reply at
    // all would read "answered" and its status. The data is left empty, so a call that got through
    // would be recorded as exactly "Stolen=".
    const QString forged = QStringLiteral("var x = new XMLHttpRequest(); x.open('GET', 'dvexternal://%1/EventCallback?id=Stolen&data=', false);"
                                          "try { x.send(); 'answered ' + x.status } catch (e) { 'refused' }");
    // Two ways of failing: the first page's value used from another origin, and a wrong value used
    // from the first page itself.
    EXPECT_EQ(Eval(other, forged.arg(secret)), QStringLiteral("refused"));
    EXPECT_EQ(Eval(id, forged.arg(QStringLiteral("0"))), QStringLiteral("refused"));
    {
        const std::lock_guard<std::mutex> lock(pageEvents.Lock);
        EXPECT_FALSE(pageEvents.Events.contains(QStringLiteral("Stolen=")));
    }
    // The refusal concerns the borrowed address only; the other page's own object still gets its
    // answer.
    EXPECT_EQ(Eval(other, QStringLiteral("callbackObj.EventCallback('Other', 'x').data")), QStringLiteral("x"));
}

TEST_F(QlBrowser, APagePrintsItselfToAPdfHoldingItsText)
{
    const int id = Open(Page(QStringLiteral("app-default.html")));
    ASSERT_TRUE(Ready(id));
    Eval(id, QStringLiteral("document.body.innerHTML = '<h1>Tiskana stran 4711</h1>'; 1"));
    const QString pdf = env.Path(QStringLiteral("izpis/stran.pdf"));
    // The path becomes a JavaScript literal by writing it as a one-element JSON array and cutting
    // off the brackets: ["/a/b.pdf"] leaves "/a/b.pdf" with its quotes and escapes. Success and
    // failure both set the variable, so a failure is reported at once.
    Eval(id, QStringLiteral("window.__printed = null; netClient.PrintToPdf(%1, '').then(function () { window.__printed = 'ok'; },"
                            " function (e) { window.__printed = e.message; }); 1")
                     .arg(QString::fromUtf8(QJsonDocument(QJsonArray{pdf}).toJson(QJsonDocument::Compact)).mid(1).chopped(1)));
    ASSERT_TRUE(WaitFor([&] { return Eval(id, QStringLiteral("window.__printed")) != QLatin1String("null"); }));
    EXPECT_EQ(Eval(id, QStringLiteral("window.__printed")), QStringLiteral("ok"));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // The text is in the document's pages.
    QPdfDocument doc;
    ASSERT_EQ(doc.load(pdf), QPdfDocument::Error::None);
    ASSERT_GE(doc.pageCount(), 1);
    // Only the number is looked for, so the spacing of the extracted text doesn't matter.
    const QString text = doc.getAllText(0).text();
    EXPECT_TRUE(text.contains(QStringLiteral("4711"))) << text.toStdString();
}

TEST_F(QlBrowser, AScriptThatNeverReturnsGivesAnEmptyTextAfterTenSeconds)
{
    const int id = Open(Page(QStringLiteral("app-default.html")));
    ASSERT_TRUE(Ready(id));
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(Eval(id, QStringLiteral("while (true) {}")), QString());
    // The lower bound allows 100 ms of timer inaccuracy below ten seconds; the upper one leaves
    // five seconds for a slow machine.
    EXPECT_GE(t.elapsed(), 9900);
    EXPECT_LT(t.elapsed(), 15000);
}

TEST_F(QlBrowser, StoringTheValueAFieldHoldsRaisesNoChange)
{
    auto *table = new TQlNetDataSet;
    table->AddColumn(QStringLiteral("Naziv"), QStringLiteral("System.String"));
    table->AddNewRow();
    table->SetCurrentValue(0, QStringLiteral("Mlin"));
    const int id = Open(Page(QStringLiteral("app-default.html")));
    QlSetChromiumLocalDataSet(id, static_cast<INetDataSet *>(table), nullptr);
    // Gives up the test's own reference; the table must not be used through this pointer
    // afterwards.
    static_cast<INetDataSet *>(table)->Release(); // the page holds it now
    ASSERT_TRUE(Ready(id));
    const auto changes = [] {
        const std::lock_guard<std::mutex> lock(pageEvents.Lock);
        return pageEvents.Events.filter(QStringLiteral("NotifyChange=")).size();
    };
    struct TCase
    {
        const char *Value;
        qsizetype Changes; // after the call
    };
    // The counts add up over the calls. "Mlin" is already stored, so 0; "Pekarna" differs, 1; the
    // same again stays at 1; "mlin" differs from "Pekarna", 2. The column is Naziv, and scripts
    // reach it as "naziv" and "NAZIV", so the case of a field's name doesn't matter.
    for (const TCase &c : {TCase{"Mlin", 0}, TCase{"Pekarna", 1}, TCase{"Pekarna", 1}, TCase{"mlin", 2}}) {
        Eval(id, QStringLiteral("window.__set = false; localDataSet.SetFieldValue('naziv', '%1', function () { window.__set = true; }); 1")
                         .arg(QLatin1String(c.Value)));
        ASSERT_TRUE(WaitFor([&] { return Eval(id, QStringLiteral("window.__set")) == QLatin1String("true"); })) << c.Value;
        QTest::qWait(100); // an event would be on its way by now
        EXPECT_EQ(changes(), c.Changes) << c.Value;
    }
    Eval(id, QStringLiteral("window.__v = null; localDataSet.GetFieldValue('NAZIV', function (v) { window.__v = v; }); 1"));
    ASSERT_TRUE(WaitFor([&] { return Eval(id, QStringLiteral("window.__v")) != QLatin1String("null"); }));
    EXPECT_EQ(Eval(id, QStringLiteral("window.__v")), QStringLiteral("mlin"));
}

TEST_F(QlBrowser, ADownloadGoesWhereTheUserSays)
{
    TScriptedDialogService dialogs;
    const QString target = env.Path(QStringLiteral("prenosi/seznam.txt"));
    QDir().mkpath(QFileInfo(target).absolutePath());
    dialogs.AnswerSaveFile(target);
    const int id = Open(Page(QStringLiteral("app-default.html")));
    ASSERT_TRUE(Ready(id));
    // The file is made inside the page as a blob, so the download needs nothing from the server.
    Eval(id, QStringLiteral("var a = document.createElement('a'); a.href = URL.createObjectURL(new Blob(['vrstica 1'], {type: 'text/plain'}));"
                            " a.download = 'seznam.txt'; document.body.appendChild(a); a.click(); 1"));
    // "vrstica 1" is nine bytes. A file that isn't there yet has size 0, so one condition covers
    // both its appearance and its full content.
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(target).size() == 9; }));
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].Kind, TDialogKind::SaveFile);
    EXPECT_EQ(dialogs.Shown()[0].FileName, QStringLiteral("seznam.txt"));
}

TEST_F(QlBrowser, APageSignsTheServersDocumentWithTheChosenCertificate)
{
    // SetUp points the certificate store at the folder "stores", so this is the one certificate
    // the dialog can offer.
    WriteTestSigningCertificate(env.Path(QStringLiteral("stores/MY")), QStringLiteral("ana.pem"), "Ana Novak");
    TScriptedDialogService dialogs;
    dialogs.AnswerModalForm([](QDialog *d) {
        EXPECT_EQ(d->findChild<QListWidget *>(QStringLiteral("certificates"))->count(), 1);
        d->accept();
    });
    const int id = Open(Page(QStringLiteral("app-default.html")));
    ASSERT_TRUE(Ready(id));
    Eval(id, QStringLiteral("window.__signed = null; netClient.AttachElectronicSignature(77, false, false, 0)"
                            ".then(function (r) { window.__signed = String(r); }, function (e) { window.__signed = 'Error: ' + e.message; }); 1"));
    ASSERT_TRUE(WaitFor([&] { return Eval(id, QStringLiteral("window.__signed")) != QLatin1String("null"); }));
    EXPECT_EQ(Eval(id, QStringLiteral("window.__signed")), QStringLiteral("1002"));
    const QStringList actions = front->Record().SigningActions;
    // The document is fetched from the server by its id, and only then is the signed file saved.
    // The count is asserted because both entries are read by position.
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0], QStringLiteral("Signing.GetDocumentContent|kdsDocumentVersionId=77"));
    EXPECT_TRUE(actions[1].startsWith(QStringLiteral("Signing.SaveDocumentVersionFile|file="))) << actions[1].toStdString();
    // The same certificate signs the page's own document, and the signature holds.
    const QString content = QString::fromLatin1(TNewerServerFront::DemoPdf().toBase64());
    Eval(id, QStringLiteral("window.__pdf = null; netClient.AttachElectronicSignature2(JSON.stringify({Content: '%1'}), false, false)"
                            ".then(function (r) { window.__pdf = r; }, function (e) { window.__pdf = 'Error: ' + e.message; }); 1")
                     .arg(content));
    ASSERT_TRUE(WaitFor([&] { return Eval(id, QStringLiteral("window.__pdf")) != QLatin1String("null"); }));
    // The signed document comes back as Base64 text; an error is told apart by its first word
    // before anything is decoded.
    const QString signedPdf = Eval(id, QStringLiteral("window.__pdf"));
    ASSERT_FALSE(signedPdf.startsWith(QStringLiteral("Error"))) << signedPdf.toStdString();
    EXPECT_TRUE(SignatureVerifies(QByteArray::fromBase64(signedPdf.toLatin1()), env.Path(QStringLiteral("stores/MY/ana.pem"))));
    // An empty document is refused.
    Eval(id, QStringLiteral("window.__pdf = null; netClient.AttachElectronicSignature2('{}', false, false)"
                            ".then(function (r) { window.__pdf = r; }, function (e) { window.__pdf = 'Error: ' + e.message; }); 1"));
    ASSERT_TRUE(WaitFor([&] { return Eval(id, QStringLiteral("window.__pdf")) != QLatin1String("null"); }));
    EXPECT_EQ(Eval(id, QStringLiteral("window.__pdf")), QStringLiteral("Error: DocumentContentIsEmpty"));
}

} // namespace
