#pragma once

// The library's log: a file per month under the user's data folder, and entries for the server's client
// log, sent in the background once a session can carry them.

#include "Platform/rtl/DateTime.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class EQlFailure;

enum class TQlLogLevel {
    Begin = 1,
    Sql = 2,
    SqlError = 3,
    Debug = 4,
    Error = 5,
    End = 6,
    Info = 7,
    Warning = 8,
    CriticalError = 9,
    AcceptMessage = 10,
    RejectMessage = 11,
    JobMessage = 12,
};

QString QlLogLevelName(TQlLogLevel level);

struct TQlLogEntry
{
    TQlLogLevel Level = TQlLogLevel::Debug;
    TDateTime Date;
    QString StackTrace;
    QString Message;
    QString Category;
    QString AdditionalMessage;
    int SessionId = 0;
    int NoOfReccurence = 1;
    QString UsernameForLog;
    QString ComputernameForLog;
    int Status = 1; // None 1, Repeating 2, Resolved 3

    bool IsErrorMessage() const;
    bool IsMailSendingMessage() const;
    bool IsSystemLogMessage() const;
    // One element of the array the server's client log takes.
    QByteArray ToJson() const;
};

// The lines of one entry in the log file.
QString QlLogFileText(const TQlLogEntry &entry);
// The level a host's level text stands for ("TRACE", "DEBUG", "WARN", "INFO", "ERROR", ignoring case).
TQlLogLevel QlLogLevelOfHostText(const QString &level);
// The file of a month: yyyy_MM_<source>.log, or with ".n" before ".log" once a file holds the limit.
QString QlLogFileFor(const QString &folder, TDateTime when, const QString &sourceName, qint64 limit);

class TQlLog
{
public:
    static TQlLog &Instance();
    static constexpr qint64 FileLimit = 1000000;

    // An entry from a failure, to the file and, unless it is an unauthorised or empty-reply failure,
    // to the server log. With extra text the message becomes extra + ": " + the failure's message.
    void WriteError(const EQlFailure &failure, const QString &extra = QString());
    // An entry of a level, to the server log and to the file.
    void WriteMessage(TQlLogLevel level, const QString &message);
    // Only in debug mode: to the server log and to the file.
    void WriteDebug(const QString &text);
    // A host's entry: to the server log only.
    void ReportLog(const QString &level, const QString &message, const QString &stackTrace);

    void SetDebugMode(bool on) { debugMode = on; }
    bool DebugMode() const { return debugMode; }

    // The session values that entries carry and that name the file's folder. Set by the session.
    void SetSession(const QString &applicationId, int sessionId, const QString &userName,
                    const QString &databaseName);
    // The folder of the log files (local application data/Sorvel/ClientData/<application id>/Log).
    QString Folder() const;
    // Appends an entry to this month's file; on failure it goes to the system log.
    void WriteToFile(const TQlLogEntry &entry);

    // Entries for the server log go to this sender (a JSON array per batch) once a session provides one;
    // without it they are dropped. The sender runs on a thread of the library; a batch it is sending
    // when it is replaced is finished first, so the caller may free what the old sender used.
    void SetServerSender(std::function<void(const QByteArray &json)> sender);
    // Waits until queued entries have been handed to the sender (for shutdown and tests).
    void FlushServerLog();

    ~TQlLog();

private:
    TQlLog() = default;
    void QueueForServer(TQlLogEntry entry);
    void SenderLoop();

    std::atomic<bool> debugMode{false};
    mutable std::mutex sessionLock;
    QString applicationId;
    QString databaseName;
    QString userName;
    int sessionId = 0;

    std::mutex fileLock;

    std::mutex queueLock;
    std::condition_variable queueChanged;
    std::vector<TQlLogEntry> queue;
    std::function<void(const QByteArray &)> sender;
    bool armed = false;
    bool sending = false;
    bool stopping = false;
    std::thread senderThread;
};
