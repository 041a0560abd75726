// The library's log: the file of each month and its successors, the line forms, the host's levels, and
// which entries reach the server's client log.

#include "Quellith/QlCom.h"
#include "Quellith/QlLog.h"

#include "Platform/rtl/DateFormat.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// A file that can't be opened reads as an empty text, so a month file that was not written counts
// as one that lacks the text looked for.
QString ReadAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Returns void because ASSERT_TRUE leaves the function by a plain return; a failure here ends this
// helper, and the calling test runs on.
void WriteBytes(const QString &file, qint64 size)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
}

// Collects the batches the server log would send.
struct ServerLog
{
    // Guards batches, since the sender may run on a thread other than the test's.
    std::mutex lock;
    std::condition_variable got;
    QList<QByteArray> batches;
    ServerLog()
    {
        // The lambda keeps a pointer to this object, so it must not outlive it; the destructor
        // takes it out of the log again.
        TQlLog::Instance().SetServerSender([this](const QByteArray &json) {
            std::lock_guard<std::mutex> g(lock);
            batches << json;
            got.notify_all();
        });
    }
    // Replacing the sender waits for a batch in flight, so no callback can touch the members once
    // they are destroyed.
    ~ServerLog() { TQlLog::Instance().SetServerSender(nullptr); }
    QByteArray All()
    {
        // Flush before taking the lock: the sender needs the same lock to store its batch, and
        // holding it here would block the delivery being waited for.
        TQlLog::Instance().FlushServerLog();
        std::lock_guard<std::mutex> g(lock);
        // The batches are joined but not cleared, so a second call returns the earlier ones again.
        // A test that calls this twice must look for a text and not expect an empty result.
        QByteArray all;
        for (const QByteArray &b : batches)
            all += b;
        return all;
    }
};

// The log is one instance for the whole process. The fixture gives it a session before each test
// and takes that and the debug mode back afterwards, so that no test inherits the state of
// another.
class QlLogTest : public TempEnvTest
{
protected:
    // APP1 becomes a part of the log folder's path and 17 the SessionId of the entries sent; tests
    // below rely on both.
    QlLogTest() { TQlLog::Instance().SetSession(QStringLiteral("APP1"), 17, QStringLiteral("ana"), QString()); }
    ~QlLogTest() override
    {
        TQlLog::Instance().SetDebugMode(false);
        TQlLog::Instance().SetSession(QString(), 0, QString(), QString());
    }
    // Puts the name together from the folder and the clock without QlLogFileFor, for example
    // 2025_01_Quellith.log in January 2025. It names the month's first file, not a numbered
    // successor.
    QString MonthFile() const
    {
        return TQlLog::Instance().Folder() + QLatin1Char('/') + FormatDateTime(QStringLiteral("yyyy_mm"), Now())
               + QStringLiteral("_Quellith.log");
    }
};

} // namespace

TEST_F(QlLogTest, FileOfTheMonthUnderTheApplicationsFolder)
{
    EXPECT_EQ(TQlLog::Instance().Folder(), env.DataHome() + QStringLiteral("/Sorvel/ClientData/APP1/Log"));
    const QString folder = env.Path(QStringLiteral("log"));
    QDir().mkpath(folder);
    // A fixed date makes the expected names independent of the day the test runs.
    const TDateTime january = EncodeDate(2025, 1, 3);
    EXPECT_EQ(QlLogFileFor(folder, january, QStringLiteral("Quellith"), 100), folder + QStringLiteral("/2025_01_Quellith.log"));
    // A file that holds the limit is not appended to: the first missing or smaller successor is.
    WriteBytes(folder + QStringLiteral("/2025_01_Quellith.log"), 100);
    // 100 bytes against a limit of 100 already moves on: a file must be smaller than the limit to
    // be appended to.
    EXPECT_EQ(QlLogFileFor(folder, january, QStringLiteral("Quellith"), 100), folder + QStringLiteral("/2025_01_Quellith.1.log"));
    WriteBytes(folder + QStringLiteral("/2025_01_Quellith.1.log"), 100);
    WriteBytes(folder + QStringLiteral("/2025_01_Quellith.2.log"), 99);
    // The search passes two full files and stops at .2, which with 99 bytes is one below the
    // limit.
    EXPECT_EQ(QlLogFileFor(folder, january, QStringLiteral("Quellith"), 100), folder + QStringLiteral("/2025_01_Quellith.2.log"));
}

TEST_F(QlLogTest, LineForms)
{
    TQlLogEntry e;
    e.Date = EncodeDateTime(2025, 3, 4, 5, 6, 7, 8);
    e.Message = QStringLiteral("m");
    // Debug, Info and Sql give the short form, Error and CriticalError a block between blank
    // lines. Empty fields leave no label behind, the count shows from 2 upwards, and Sql labels
    // its additional text as Duration.
    struct Case
    {
        TQlLogLevel Level;
        QString Category, Additional, Stack;
        int Recurrence;
        QString Expected;
    } cases[] = {
            {TQlLogLevel::Debug, {}, {}, {}, 1, QStringLiteral("2025-03-04 05:06:07.008 : m\r\n")},
            {TQlLogLevel::Info, QStringLiteral("c"), QStringLiteral("a"), {}, 3,
             QStringLiteral("2025-03-04 05:06:07.008 : c - m (NoOfReccurence: 3)\r\nAdditional:a\r\n")},
            {TQlLogLevel::Sql, {}, QStringLiteral("12"), {}, 1, QStringLiteral("2025-03-04 05:06:07.008 : m\r\nDuration:12\r\n")},
            {TQlLogLevel::Error, QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("s"), 1,
             QStringLiteral("\r\n2025-03-04 05:06:07.008: MessageLevel: Error\r\nCategory: c\r\nMessage: m\r\n"
                            "Additional: a\r\nStackTrace: s\r\n\r\n")},
            {TQlLogLevel::CriticalError, {}, {}, {}, 2,
             QStringLiteral("\r\n2025-03-04 05:06:07.008: MessageLevel: CriticalError\r\nMessage: m (NoOfReccurence: 2)\r\n\r\n")},
    };
    // The entry is shared by the rounds, so every field that varies is set anew; one left out
    // would keep the value of the case before.
    for (const Case &c : cases) {
        e.Level = c.Level;
        e.Category = c.Category;
        e.AdditionalMessage = c.Additional;
        e.StackTrace = c.Stack;
        e.NoOfReccurence = c.Recurrence;
        EXPECT_EQ(QlLogFileText(e), c.Expected) << QlLogLevelName(c.Level).toStdString();
    }
}

TEST_F(QlLogTest, HostLevels)
{
    // Letter case does not matter, TRACE falls together with Debug, and a word that is not known,
    // such as fatal, also gives Debug.
    struct Case
    {
        const char *Text;
        TQlLogLevel Level;
    } cases[] = {{"TRACE", TQlLogLevel::Debug}, {"debug", TQlLogLevel::Debug}, {"warn", TQlLogLevel::Warning},
                 {"INFO", TQlLogLevel::Info},   {"Error", TQlLogLevel::Error},  {"fatal", TQlLogLevel::Debug}};
    for (const Case &c : cases)
        EXPECT_EQ(QlLogLevelOfHostText(QString::fromLatin1(c.Text)), c.Level) << c.Text;
}

TEST_F(QlLogTest, FailuresGoToTheFileWithTheirNamedValues)
{
    ServerLog server;
    EQlFailure failure(QStringLiteral("It broke"));
    failure.Context.append({QStringLiteral("Url"), QStringLiteral("http://x")});
    TQlLog::Instance().WriteError(failure);
    const QString text = ReadAll(MonthFile());
    // One search over several lines also fixes their order: level, message, a blank line, then the
    // context as a JSON object.
    EXPECT_TRUE(text.contains(QStringLiteral("MessageLevel: CriticalError\r\nMessage: It broke\r\n\r\n{\"Url\":\"http://x\"}")))
            << text.toStdString();
    const QByteArray sent = server.All();
    EXPECT_TRUE(sent.startsWith('[') && sent.contains("It broke") && sent.contains("\"SessionId\":17")) << sent.constData();

    // An unauthorised reply is written to the file but not sent to the server.
    TQlLog::Instance().WriteError(EQlFailure(QStringLiteral("401 Unauthorized"), 401));
    EXPECT_TRUE(ReadAll(MonthFile()).contains(QStringLiteral("401 Unauthorized")));
    // The first failure's batch is still in the result, so the check is for the missing text.
    EXPECT_FALSE(server.All().contains("401 Unauthorized"));
}

TEST_F(QlLogTest, DebugEntriesOnlyInDebugMode)
{
    ServerLog server;
    // An entry written while the mode is off is dropped, not kept back: switching the mode on
    // afterwards does not bring it out.
    TQlLog::Instance().WriteDebug(QStringLiteral("quiet"));
    TQlLog::Instance().SetDebugMode(true);
    TQlLog::Instance().WriteDebug(QStringLiteral("loud"));
    const QString text = ReadAll(MonthFile());
    EXPECT_FALSE(text.contains(QStringLiteral("quiet")));
    EXPECT_TRUE(text.contains(QStringLiteral(" : loud\r\n")));
    const QByteArray sent = server.All();
    EXPECT_FALSE(sent.contains("quiet"));
    EXPECT_TRUE(sent.contains("loud"));
}

TEST_F(QlLogTest, HostEntriesGoToTheServerOnly)
{
    ServerLog server;
    TQlLog::Instance().ReportLog(QStringLiteral("warn"), QStringLiteral("from the host"), QStringLiteral("at x"));
    const QByteArray sent = server.All();
    EXPECT_TRUE(sent.contains("\"Level\":8")) << sent.constData();
    // The doubled backslashes match the line break as JSON escapes it, not a real one.
    EXPECT_TRUE(sent.contains("dvClient Desktop:\\r\\nat x"));
    EXPECT_FALSE(ReadAll(MonthFile()).contains(QStringLiteral("from the host")));
    // Without a session to carry them, entries are dropped.
    TQlLog::Instance().SetServerSender(nullptr);
    // There is nothing to read back here; the call just has to return without a sender.
    TQlLog::Instance().ReportLog(QStringLiteral("INFO"), QStringLiteral("nowhere"), QString());
}

TEST_F(QlLogTest, MembersThatFailAreLoggedWithTheirArguments)
{
    TQlMemberTable table(QStringLiteral("Probe"));
    table.Method(1, "Work", {{"Url", TQlArgKind::Text}, {"password", TQlArgKind::Text, false, true}},
                 [](TQlCall &) { throw EQlFailure(QStringLiteral("no luck")); });
    TQlValueStore store;
    // The values stand in the order in which the member declares its arguments, Url first.
    QlArg args[2];
    args[0].Value = QlTextValue(QStringLiteral("http://u"), store);
    args[1].Value = QlTextValue(QStringLiteral("s3cret"), store);
    TQlTextSink error;
    // The exception thrown in the member does not reach the caller: Invoke turns it into a status
    // and puts the message in the sink.
    EXPECT_EQ(table.Invoke(1, QL_DISPATCH_METHOD, args, 2, nullptr, &error), QL_DISP_E_EXCEPTION);
    EXPECT_EQ(error.text, QStringLiteral("no luck")); // the host sees the message alone
    const QString text = ReadAll(MonthFile());
    // The brace right after the Url shows that the password's name is left out as well as its
    // value.
    EXPECT_TRUE(text.contains(QStringLiteral("{\"Url\":\"http://u\"}"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("s3cret")));
}

namespace {

// A sender that holds its first batch until released, as a slow server would.
struct HeldSender
{
    std::mutex lock;
    std::condition_variable changed;
    QList<QByteArray> batches;
    bool release = false, finished = false;
    void Install()
    {
        // The batch is stored and announced before the wait, so a test can see it while it is
        // still in flight. Waiting gives up the lock, which lets Release set the flag, and the ten
        // seconds keep a failed test from hanging. Once released, later batches pass without a
        // stop.
        TQlLog::Instance().SetServerSender([this](const QByteArray &json) {
            std::unique_lock<std::mutex> g(lock);
            batches << json;
            changed.notify_all();
            changed.wait_for(g, std::chrono::seconds(10), [this] { return release; });
            finished = true;
        });
    }
    bool WaitForBatches(qsizetype n)
    {
        std::unique_lock<std::mutex> g(lock);
        // The condition is tested before sleeping, so a batch that came before this call is not
        // missed.
        return changed.wait_for(g, std::chrono::seconds(10), [&] { return batches.size() >= n; });
    }
    void Release()
    {
        {
            // Setting the flag under the lock closes the gap between the sender's test of it and
            // its sleep, in which the notification would be lost.
            std::lock_guard<std::mutex> g(lock);
            release = true;
        }
        changed.notify_all();
    }
};

} // namespace

TEST_F(QlLogTest, AnEntryQueuedWhileABatchIsSentGoesWithTheNext)
{
    HeldSender server;
    server.Install();
    TQlLog::Instance().ReportLog(QStringLiteral("INFO"), QStringLiteral("first"), QString());
    // The second entry may be queued only once the first is in the sender's hands; otherwise both
    // could go out in one batch.
    ASSERT_TRUE(server.WaitForBatches(1));
    TQlLog::Instance().ReportLog(QStringLiteral("INFO"), QStringLiteral("second"), QString());
    // Release comes before the flush, which would otherwise wait on the held batch until its time
    // limit.
    server.Release();
    TQlLog::Instance().FlushServerLog();
    {
        std::lock_guard<std::mutex> g(server.lock);
        ASSERT_EQ(server.batches.size(), 2);
        EXPECT_TRUE(server.batches[0].contains("first"));
        EXPECT_TRUE(server.batches[1].contains("second"));
    }
    // HeldSender has no destructor that takes its callback out, so this must happen before the
    // local server goes.
    TQlLog::Instance().SetServerSender(nullptr);
}

TEST_F(QlLogTest, ReplacingTheSenderWaitsForTheBatchItIsSending)
{
    HeldSender server;
    server.Install();
    TQlLog::Instance().ReportLog(QStringLiteral("INFO"), QStringLiteral("held"), QString());
    ASSERT_TRUE(server.WaitForBatches(1));
    // The release needs a thread of its own because the test's thread is blocked in
    // SetServerSender. The pause of 100 ms gives it time to get there.
    std::thread releaser([&server] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        server.Release();
    });
    // Once this returns the sender's owner may go: the batch in flight must be over by then.
    TQlLog::Instance().SetServerSender(nullptr);
    {
        std::lock_guard<std::mutex> g(server.lock);
        // A call that did not wait would return well before the release and find the flag still
        // false.
        EXPECT_TRUE(server.finished);
    }
    // The thread uses server and must end before it; destroying a std::thread that was not joined
    // would also end the process.
    releaser.join();
}
