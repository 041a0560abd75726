// The notifier of an application-server session against the stand-in notification service: a refresh
// through the main thread when notified, the wake-up event, failures that back off into the log, the
// log's roll-over, and a stop that does not wait for the poll in flight.

#include "Client/transport/TNtfThread.h"
#include "NetClientSupport.h"

#include "StandIn/Notifier/NotifierService.h"

#include <QDir>
#include <QFile>

namespace {

class Notifier : public TempEnvTest
{
protected:
    Notifier()
    {
        TNtfThread::SetLogFileName(env.Path(QStringLiteral("DalvenorNtf.log")));
        port = service.Listen(QStringLiteral("127.0.0.1"), 0);
        service.Start();
    }
    ~Notifier() override
    {
        thread.reset();
        service.Stop();
        TNtfThread::SetLogFileName(QString());
    }
    void StartThread(quint32 clientWait, quint32 serverWait, const QString &url = QString())
    {
        thread = std::make_unique<TNtfThread>(url.isEmpty() ? service.Url(QStringLiteral("127.0.0.1")) : url,
                                              [this] {
                                                  ++refreshes;
                                                  onMainThread = QThread::currentThread() == qApp->thread();
                                              },
                                              QStringLiteral("42"), clientWait, serverWait, &owner, QString(), QString());
    }
    QString LogText() const
    {
        QFile f(TNtfThread::LogFileName());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    TNotifierService service;
    int port = 0;
    QObject owner;
    std::unique_ptr<TNtfThread> thread;
    int refreshes = 0;
    bool onMainThread = false;
};

} // namespace

TEST_F(Notifier, ANotificationRefreshesThroughTheMainThread)
{
    StartThread(50, 10000);
    EXPECT_EQ(TNtfThread::Running(), thread.get());
    EXPECT_TRUE(thread->EventName().startsWith(QStringLiteral("dv_Ntf_Thread_Event_")));
    ASSERT_TRUE(SpinUntil([&] { return service.Waiting() == 1; })); // the poll waits on the server
    service.Post(QStringLiteral("7"));                               // another session's: nothing
    service.Post(QStringLiteral("42"));
    ASSERT_TRUE(SpinUntil([&] { return refreshes == 1; }));
    EXPECT_TRUE(onMainThread);
    // The next poll waits again; nothing more came for the session.
    ASSERT_TRUE(SpinUntil([&] { return service.Waiting() == 1 && service.Calls() >= 1; }));
    EXPECT_EQ(refreshes, 1);
}

TEST_F(Notifier, TheWakeUpEventEndsTheSleepAtOnce)
{
    service.MaxWaitMs = 0; // every poll answers at once
    StartThread(600000, 0);  // then the thread would sleep for ten minutes
    ASSERT_TRUE(SpinUntil([&] { return thread->Polls() == 1; }));
    service.Post(QStringLiteral("43"));
    thread->SetSessionId(QStringLiteral("43")); // the next poll asks for the new session, now
    ASSERT_TRUE(SpinUntil([&] { return refreshes == 1; }));
    EXPECT_EQ(thread->Polls(), 2);
}

TEST_F(Notifier, StoppingEndsThePollInFlight)
{
    StartThread(3000, 60000);
    ASSERT_TRUE(SpinUntil([&] { return service.Waiting() == 1; }));
    QElapsedTimer t;
    t.start();
    thread->Stop();
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_TRUE(thread->Finished());
    service.Post(QStringLiteral("42")); // too late: nothing runs on the main thread any more
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 0);
}

TEST_F(Notifier, FailuresAreLoggedAndBackOff)
{
    service.SetFault(QStringLiteral("Session unknown"));
    StartThread(20, 1000);
    ASSERT_TRUE(SpinUntil([&] { return thread->Polls() >= 4; }));
    thread->Stop();
    const QString log = LogText();
    EXPECT_TRUE(log.contains(QStringLiteral(" --> Session unknown\r\n"))) << log.toStdString();
    EXPECT_EQ(refreshes, 0);
    // The sleep after failures doubles up to its limit instead of polling every client wait.
    struct Case
    {
        quint32 ClientWait;
        int Failures;
        quint32 Sleep;
    } cases[] = {{3000, 0, 3000}, {3000, 1, 3000}, {3000, 2, 6000}, {3000, 5, 48000}, {3000, 8, 300000},
                 {3000, 1000, 300000}, {0, 0, 0}, {0, 3, 4}};
    for (const Case &c : cases)
        EXPECT_EQ(TNtfThread::SleepAfter(c.ClientWait, c.Failures), c.Sleep) << c.ClientWait << " " << c.Failures;

    // A service that is not there: the failure goes to the log, nothing to the user.
    StartThread(20, 1000, QStringLiteral("http://127.0.0.1:1/none"));
    ASSERT_TRUE(SpinUntil([&] { return LogText().contains(QStringLiteral("(7)\r\n")); })) << LogText().toStdString();
}

TEST_F(Notifier, TheLogRollsBeforeItPassesHalfItsLimit)
{
    const QString log = TNtfThread::LogFileName(), old = TNtfThread::OldLogFileName();
    EXPECT_EQ(old, env.Path(QStringLiteral("DalvenorNtf.OLD.log")));
    {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(524288 - 10, 'a'));
    }
    TNtfThread::Log(QStringLiteral("short"), TNtfThread::MaxLogSize); // still fits? no: 19 + 5 + 2 bytes more
    EXPECT_EQ(QFileInfo(old).size(), 524288 - 10);
    const QString fresh = LogText();
    EXPECT_TRUE(fresh.endsWith(QStringLiteral(" --> short\r\n")));
    EXPECT_EQ(fresh.count(QStringLiteral("\r\n")), 1);
    // Texts go in as UTF-8.
    TNtfThread::Log(QStringLiteral("Napaka: čas je potekel"), TNtfThread::MaxLogSize);
    EXPECT_TRUE(LogText().contains(QStringLiteral("čas je potekel")));
}
