#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

// The notifier of a session with the application server: a thread that long-polls the notification
// web service (SOAP 1.1, operation gotNotification) and, when told that something happened for the
// session, runs a method on the main thread. Between polls it sleeps on its wake-up event; setting the
// event (a new session id, new waits, termination) ends the sleep at once, and termination also ends a
// poll in flight. Failed polls are logged and back off, doubling the sleep up to a limit.
//
// The thread touches nothing of the data module: it reads its own copies of the settings, which the main
// thread replaces under a lock, and reaches the main thread only through queued calls whose wait ends
// when the thread is asked to stop, so that stopping never waits on the main thread.
class TNtfThread
{
public:
    using TThreadMethod = std::function<void()>;

    // The web service's namespace; a SOAP action is it, "/" and the operation's name.
    static QString ServiceNamespace();
    static constexpr qint64 MaxLogSize = 1048576;
    // Sleep after failures, doubling from the client wait up to this.
    static constexpr quint32 MaxErrorWait = 300000;
    // The sleep after that many failures in a row (none: the client wait).
    static quint32 SleepAfter(quint32 clientWait, int failures);

    // Starts at once. owner is the main thread's object the method runs through (the data module).
    TNtfThread(const QString &url, TThreadMethod threadMethod, const QString &sessionId, quint32 clientWait,
               quint32 serverWait, QObject *owner, const QString &proxy, const QString &proxyByPass);
    // Stops and joins the thread.
    ~TNtfThread();
    TNtfThread(const TNtfThread &) = delete;
    TNtfThread &operator=(const TNtfThread &) = delete;

    // Takes effect at the next poll, which the wake-up starts at once.
    void SetSessionId(const QString &sessionId);
    void SetWait(quint32 clientWait, quint32 serverWait);
    // Asks the thread to stop: sets the wake-up event and ends a poll in flight.
    void Terminate();
    // Terminate, then join.
    void Stop();
    bool Terminated() const { return terminated; }
    bool Finished() const { return finished; }
    // Sets the wake-up event.
    void Wake();
    // "dv_Ntf_Thread_Event_" and the application window's handle.
    const QString &EventName() const { return eventName; }
    // Polls answered so far (for the log and tests).
    int Polls() const { return polls; }

    // The one notifier thread of the process, or null.
    static TNtfThread *Running();

    // Appends a line to the notifier log (UTF-8). Once the log would grow past half of maxLogSize it
    // becomes the old log and a new one starts.
    static void Log(const QString &S, qint64 maxLogSize);
    // Beside the executable: its name with "Ntf.log" for its extension, and "Ntf.OLD.log".
    static QString LogFileName();
    static QString OldLogFileName();
    // Tests move the log.
    static void SetLogFileName(const QString &fileName);

private:
    void Execute();
    // One call of gotNotification; raises on failure.
    bool Poll(const QString &sessionId, quint32 serverWait);
    void SleepOnEvent(quint32 milliseconds);

    QString FURL;
    TThreadMethod FThreadMethod;
    QObject *FOwner;
    QString FProxy, FProxyByPass;
    QString eventName;

    std::mutex lock; // guards the settings, the event and the transfer handle
    std::condition_variable eventSet;
    bool signalled = false;
    QString FSessionId;
    quint32 FClientWait;
    quint32 FServerWait;
    void *transfer = nullptr; // the poll's transfer handle, woken on termination

    std::atomic<bool> terminated{false};
    std::atomic<bool> finished{false};
    std::atomic<int> polls{0};
    // Cleared when the thread stops: a refresh still queued on the main thread then does nothing.
    std::shared_ptr<std::atomic<bool>> alive;
    std::thread thread;
};
