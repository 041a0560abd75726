/*
 * Writes log entries to a monthly file and sends them to a server as JSON batches. The writing
 * methods build an entry, hand a copy to the queue and append it to the file on the calling
 * thread; a single background thread, started by the first queued entry, passes the batches to the
 * sender function. Entries are queued only while a sender is set. One lock guards the session
 * data, one the file, and one the queue with its sender and the flags armed, sending and stopping.
 * When the file cannot be written, errors, warnings and infos go to the system log.
 */
#include "Quellith/QlLog.h"

#include "Quellith/QlCom.h"

#include "Platform/rtl/DateFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QSysInfo>

#include <exception>
#include <syslog.h>

namespace {

// In this format mm is the month and nn the minutes.
QString DateText(TDateTime dt) { return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), dt); }

// A count of 3 gives " (NoOfReccurence: 3)"; 0 and 1 add nothing.
QString Recurrence(const TQlLogEntry &e)
{
    return e.NoOfReccurence > 1 ? QStringLiteral(" (NoOfReccurence: %1)").arg(e.NoOfReccurence) : QString();
}

// The named values of a failure as a JSON object, or their plain text when that cannot be written.
QString ContextJson(const EQlFailure &failure)
{
    QJsonObject o;
    // An object holds a name once, so of two values with the same name the later one stays.
    for (const auto &p : failure.Context)
        o.insert(p.first, p.second);
    const QByteArray json = QJsonDocument(o).toJson(QJsonDocument::Compact);
    if (!json.isEmpty())
        return QString::fromUtf8(json);
    QStringList plain;
    for (const auto &p : failure.Context)
        plain << p.first + QLatin1Char('=') + p.second;
    return plain.join(QLatin1Char(' '));
}

void ToSystemLog(const TQlLogEntry &e, const QString &failure)
{
    int priority = -1;
    switch (e.Level) {
    case TQlLogLevel::SqlError:
    case TQlLogLevel::Error:
    case TQlLogLevel::CriticalError: priority = LOG_ERR; break;
    case TQlLogLevel::Warning: priority = LOG_WARNING; break;
    case TQlLogLevel::Info: priority = LOG_INFO; break;
    // Sql, Debug and the remaining levels have no place in the system log, so their entries are
    // dropped when the file fails.
    default: return;
    }
    QString text = QStringLiteral("Level: ") + QlLogLevelName(e.Level) + QStringLiteral("\r\nDate: ") + DateText(e.Date);
    if (!e.Category.isEmpty())
        text += QStringLiteral("\r\nCategory: ") + e.Category;
    text += QStringLiteral("\r\nMessage: ") + e.Message;
    if (!e.AdditionalMessage.isEmpty())
        text += QStringLiteral("\r\nAdditional: ") + e.AdditionalMessage;
    if (!e.StackTrace.isEmpty())
        text += QStringLiteral("\r\nStackTrace: ") + e.StackTrace;
    text += QStringLiteral("\r\n\r\nWrite to log file exception:\r\n") + failure;
    // openlog keeps the pointer to the name and does not copy it, so the name must be a literal or
    // live just as long.
    openlog("Quellith", LOG_PID, LOG_USER);
    // The text goes in as an argument, because a percent sign in a message would otherwise be read
    // as a format.
    syslog(priority, "%s", text.toUtf8().constData());
    closelog();
}

} // namespace

QString QlLogLevelName(TQlLogLevel level)
{
    switch (level) {
    case TQlLogLevel::Begin: return QStringLiteral("Begin");
    case TQlLogLevel::Sql: return QStringLiteral("Sql");
    case TQlLogLevel::SqlError: return QStringLiteral("SqlError");
    case TQlLogLevel::Debug: return QStringLiteral("Debug");
    case TQlLogLevel::Error: return QStringLiteral("Error");
    case TQlLogLevel::End: return QStringLiteral("End");
    case TQlLogLevel::Info: return QStringLiteral("Info");
    case TQlLogLevel::Warning: return QStringLiteral("Warning");
    case TQlLogLevel::CriticalError: return QStringLiteral("CriticalError");
    case TQlLogLevel::AcceptMessage: return QStringLiteral("AcceptMessage");
    case TQlLogLevel::RejectMessage: return QStringLiteral("RejectMessage");
    case TQlLogLevel::JobMessage: return QStringLiteral("JobMessage");
    }
    // Reached only for a number without a name in the enum; 99 would give "99".
    return QString::number(static_cast<int>(level));
}

bool TQlLogEntry::IsErrorMessage() const
{
    return Level == TQlLogLevel::SqlError || Level == TQlLogLevel::Error || Level == TQlLogLevel::CriticalError;
}

bool TQlLogEntry::IsMailSendingMessage() const
{
    return Level == TQlLogLevel::SqlError || Level == TQlLogLevel::CriticalError;
}

// Not what ToSystemLog goes by: that function has its own choice of levels, without AcceptMessage,
// RejectMessage and JobMessage. This value travels to the server in ToJson.
bool TQlLogEntry::IsSystemLogMessage() const
{
    switch (Level) {
    case TQlLogLevel::SqlError:
    case TQlLogLevel::Error:
    case TQlLogLevel::Info:
    case TQlLogLevel::Warning:
    case TQlLogLevel::CriticalError:
    case TQlLogLevel::AcceptMessage:
    case TQlLogLevel::RejectMessage:
    case TQlLogLevel::JobMessage: return true;
    default: return false;
    }
}

QByteArray TQlLogEntry::ToJson() const
{
    QJsonObject o;
    // The level is sent as its number, so changing the order of the enum would change what the
    // receiver reads.
    o.insert(QStringLiteral("Level"), static_cast<int>(Level));
    // The quoted T is copied as it stands, which gives a form such as 2024-03-05T14:07:09.250,
    // without a time zone.
    o.insert(QStringLiteral("Date"), FormatDateTime(QStringLiteral("yyyy-mm-dd\"T\"hh:nn:ss.zzz"), Date));
    o.insert(QStringLiteral("StackTrace"), StackTrace);
    o.insert(QStringLiteral("Message"), Message);
    o.insert(QStringLiteral("Category"), Category);
    o.insert(QStringLiteral("AdditionalMessage"), AdditionalMessage);
    o.insert(QStringLiteral("SessionId"), SessionId);
    o.insert(QStringLiteral("NoOfReccurence"), NoOfReccurence);
    o.insert(QStringLiteral("UsernameForLog"), UsernameForLog);
    o.insert(QStringLiteral("ComputernameForLog"), ComputernameForLog);
    o.insert(QStringLiteral("IsErrorMessage"), IsErrorMessage());
    o.insert(QStringLiteral("IsMailSendingMessage"), IsMailSendingMessage());
    o.insert(QStringLiteral("IsSystemLogMessage"), IsSystemLogMessage());
    o.insert(QStringLiteral("Status"), Status);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QString QlLogFileText(const TQlLogEntry &e)
{
    const bool sql = e.Level == TQlLogLevel::Sql;
    // These three levels get the short form, "date : category - message" on one line; the others
    // below get a block with labels and blank lines around it.
    if (sql || e.Level == TQlLogLevel::Info || e.Level == TQlLogLevel::Debug) {
        QString s = DateText(e.Date) + QStringLiteral(" : ");
        if (!e.Category.isEmpty())
            s += e.Category + QStringLiteral(" - ");
        s += e.Message + Recurrence(e);
        if (!e.AdditionalMessage.isEmpty())
            s += (sql ? QStringLiteral("\r\nDuration:") : QStringLiteral("\r\nAdditional:")) + e.AdditionalMessage;
        return s + QStringLiteral("\r\n");
    }
    QString s = QStringLiteral("\r\n") + DateText(e.Date) + QStringLiteral(": MessageLevel: ") + QlLogLevelName(e.Level);
    if (!e.Category.isEmpty())
        s += QStringLiteral("\r\nCategory: ") + e.Category;
    s += QStringLiteral("\r\nMessage: ") + e.Message + Recurrence(e);
    if (!e.AdditionalMessage.isEmpty())
        s += sql ? QStringLiteral("\r\nDuration: ") + e.AdditionalMessage + QStringLiteral(" ms")
                 : QStringLiteral("\r\nAdditional: ") + e.AdditionalMessage;
    if (!e.StackTrace.isEmpty())
        s += QStringLiteral("\r\nStackTrace: ") + e.StackTrace;
    return s + QStringLiteral("\r\n\r\n");
}

TQlLogLevel QlLogLevelOfHostText(const QString &level)
{
    const QString l = level.toUpper();
    if (l == QLatin1String("WARN"))
        return TQlLogLevel::Warning;
    if (l == QLatin1String("INFO"))
        return TQlLogLevel::Info;
    if (l == QLatin1String("ERROR"))
        return TQlLogLevel::Error;
    return TQlLogLevel::Debug; // "TRACE", "DEBUG" and anything else
}

// Gives the first file of the month that still has room. For March 2024 and the source Quellith
// that is 2024_03_Quellith.log, then 2024_03_Quellith.1.log once the first has reached the limit,
// then .2.log. The size is tested before writing, so the last entry may take a file past the
// limit.
QString QlLogFileFor(const QString &folder, TDateTime when, const QString &sourceName, qint64 limit)
{
    const QString base = folder + QLatin1Char('/') + FormatDateTime(QStringLiteral("yyyy_mm"), when)
                         + QLatin1Char('_') + sourceName;
    QString name = base + QStringLiteral(".log");
    for (int n = 1; n < 100000; ++n) {
        const QFileInfo fi(name);
        if (!fi.exists() || fi.size() < limit)
            return name;
        name = base + QLatin1Char('.') + QString::number(n) + QStringLiteral(".log");
    }
    // With 100000 full files the last name tried, ending in .99999.log, is used whatever its size.
    return name;
}

TQlLog &TQlLog::Instance()
{
    // Created at the first call, which C++ makes thread-safe, and destroyed at the end of the
    // program, when the destructor stops the sender thread.
    static TQlLog log;
    return log;
}

TQlLog::~TQlLog()
{
    {
        // The flag changes under the lock, so the thread cannot miss it between testing its
        // condition and going to sleep. The lock has to be free again before join, because the
        // thread needs it to wake up and leave. Entries still queued at that point are not sent.
        std::lock_guard<std::mutex> g(queueLock);
        stopping = true;
    }
    queueChanged.notify_all();
    // Without a queued entry there never was a thread, and joining it would throw.
    if (senderThread.joinable())
        senderThread.join();
}

void TQlLog::SetSession(const QString &appId, int session, const QString &user, const QString &database)
{
    // The four values change together, so a reader under the same lock never sees a new session
    // with an old user.
    std::lock_guard<std::mutex> g(sessionLock);
    applicationId = appId;
    sessionId = session;
    userName = user;
    databaseName = database;
}

QString TQlLog::Folder() const
{
    QString appId;
    {
        std::lock_guard<std::mutex> g(sessionLock);
        appId = applicationId;
    }
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                     + QStringLiteral("/Sorvel/ClientData/");
    // The application "app1" logs to ClientData/app1/Log; without one the folder is
    // ClientData/Log.
    if (!appId.isEmpty())
        folder += appId + QLatin1Char('/');
    return folder + QStringLiteral("Log");
}

void TQlLog::WriteToFile(const TQlLogEntry &entry)
{
    QString source = QStringLiteral("Quellith");
    {
        // Released before Folder() is called, which takes the same lock; a std::mutex must not be
        // locked twice by one thread.
        std::lock_guard<std::mutex> g(sessionLock);
        if (!databaseName.isEmpty())
            source += QLatin1Char('_') + databaseName;
    }
    const QString folder = Folder();
    // Held from the choice of the file to the end of the write, so that two threads cannot both
    // pick a nearly full file or mix their entries.
    std::lock_guard<std::mutex> g(fileLock);
    QString failure;
    if (!QDir().mkpath(folder)) {
        failure = QStringLiteral("Cannot create the folder ") + folder;
    } else {
        // The entry's own date picks the month, so one made just before midnight on the last day
        // stays in the old month's file.
        QFile f(QlLogFileFor(folder, entry.Date, source, FileLimit));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            failure = f.errorString();
        else if (f.write(QlLogFileText(entry).toUtf8()) < 0)
            failure = f.errorString();
    }
    if (!failure.isEmpty())
        ToSystemLog(entry, failure);
}

void TQlLog::WriteError(const EQlFailure &failure, const QString &extra)
{
    TQlLogEntry e;
    e.Level = TQlLogLevel::CriticalError;
    e.Date = Now();
    e.Message = failure.Message();
    if (!extra.isEmpty())
        e.Message = extra + QStringLiteral(": ") + e.Message;
    // Put in front last, so the order is body, extra, message: "body: extra: message".
    // AdditionalMessage below keeps the failure's text without these prefixes.
    if (!failure.HttpBody.isEmpty())
        e.Message = failure.HttpBody + QStringLiteral(": ") + e.Message;
    e.AdditionalMessage = failure.Message();
    if (!failure.Context.isEmpty()) {
        const QString json = ContextJson(failure);
        e.Message += QStringLiteral("\r\n\r\n") + json;
        e.AdditionalMessage += QStringLiteral("\r\n\r\n") + json;
    }
    // A failure with HTTP status 401 (unauthorized) or with this exact message stays out of the
    // server's queue and is written to the file only. Changing the text where it is thrown would
    // end the exception.
    if (failure.HttpStatus != 401 && failure.Message() != QLatin1String("Null bytes read!"))
        QueueForServer(e);
    WriteToFile(e);
}

void TQlLog::WriteMessage(TQlLogLevel level, const QString &message)
{
    TQlLogEntry e;
    e.Level = level;
    e.Date = Now();
    e.Message = message;
    QueueForServer(e);
    WriteToFile(e);
}

void TQlLog::WriteDebug(const QString &text)
{
    // With debug mode off the text goes neither to the server nor to the file.
    if (!debugMode)
        return;
    TQlLogEntry e;
    e.Level = TQlLogLevel::Debug;
    e.Date = Now();
    e.Message = text;
    QueueForServer(e);
    WriteToFile(e);
}

void TQlLog::ReportLog(const QString &level, const QString &message, const QString &stackTrace)
{
    TQlLogEntry e;
    e.Level = QlLogLevelOfHostText(level);
    e.Date = Now();
    e.Message = message;
    e.StackTrace = QStringLiteral("dvClient Desktop:\r\n") + stackTrace;
    // Goes to the server only; unlike the Write methods this one leaves the file alone.
    QueueForServer(e);
}

// Replaces the sender, or removes it when given an empty function. It waits until a running send
// has ended, except on the sender thread itself: a sender that calls this would otherwise wait for
// its own return.
void TQlLog::SetServerSender(std::function<void(const QByteArray &)> newSender)
{
    std::unique_lock<std::mutex> g(queueLock);
    sender = std::move(newSender);
    // Without a sender nothing would carry the waiting entries, and a later session must not send
    // them as its own.
    if (!sender)
        queue.clear();
    // A batch in flight still runs the old sender: its owner may free what it uses once this returns.
    if (std::this_thread::get_id() != senderThread.get_id())
        queueChanged.wait(g, [this] { return !sending; });
}

// Takes the entry by value, so the session, user and computer names are set on the server's copy
// and the caller's entry goes to the file without them.
void TQlLog::QueueForServer(TQlLogEntry entry)
{
    {
        std::lock_guard<std::mutex> g(sessionLock);
        entry.SessionId = sessionId;
        entry.UsernameForLog = userName;
    }
    entry.ComputernameForLog = QSysInfo::machineHostName();
    std::lock_guard<std::mutex> g(queueLock);
    if (!sender || stopping)
        return; // no session to carry it
    queue.push_back(std::move(entry));
    // armed means that a batch is already on its way, so further entries just join the queue. It
    // is set before the thread starts, so the new thread passes its first wait at once.
    if (!armed) {
        armed = true;
        if (!senderThread.joinable())
            senderThread = std::thread([this] { SenderLoop(); });
        queueChanged.notify_all();
    }
}

// Waits for the first entry, lets others gather for a second, then sends them together. The lock
// is held throughout except while the batch is built and sent.
void TQlLog::SenderLoop()
{
    std::unique_lock<std::mutex> g(queueLock);
    for (;;) {
        queueChanged.wait(g, [this] { return stopping || armed; });
        if (stopping)
            return;
        // One firing a second after the first entry of a batch.
        queueChanged.wait_for(g, std::chrono::milliseconds(1000), [this] { return stopping; });
        std::vector<TQlLogEntry> batch;
        // Takes the entries and leaves an empty queue, which fills again during the send.
        batch.swap(queue);
        // A copy, because SetServerSender may replace the member while the lock is released.
        auto send = sender;
        // Set before the unlock, so that SetServerSender and FlushServerLog cannot slip in between
        // and take the log for idle.
        sending = true;
        // A send can take long, and other threads must be able to log meanwhile. A sender that
        // logs something itself would also lock up if the queue's lock were still held.
        g.unlock();
        // The batch is empty when the sender was removed during the second of waiting.
        if (!batch.empty() && send) {
            QByteArray json = "[";
            for (size_t i = 0; i < batch.size(); ++i) {
                if (i)
                    json += ',';
                json += batch[i].ToJson();
            }
            json += ']';
            // A failed send goes to the log file only, never back into the sender.
            auto logFailure = [this](const QString &why) {
                TQlLogEntry failed;
                failed.Level = TQlLogLevel::Error;
                failed.Date = Now();
                failed.Message = QStringLiteral("Sending the client log failed: ") + why;
                WriteToFile(failed);
            };
            // An exception that left the thread's function would end the program. The batch is not
            // queued again after a failure.
            try {
                send(json);
            } catch (const Exception &e) {
                logFailure(e.Message());
            } catch (const std::exception &e) {
                logFailure(QString::fromLocal8Bit(e.what()));
            } catch (...) {
                logFailure(QStringLiteral("unknown failure"));
            }
        }
        g.lock();
        sending = false;
        // Entries queued during the send found the loop armed: they make the next batch.
        armed = !queue.empty();
        // Wakes those waiting in SetServerSender and FlushServerLog, which look at sending and
        // armed.
        queueChanged.notify_all();
    }
}

// Waits until the queue has been sent, but no longer than ten seconds, and does not report which
// of the two happened. It does not cut short the second in which a batch gathers, so a flush right
// after an entry takes at least about that long.
void TQlLog::FlushServerLog()
{
    std::unique_lock<std::mutex> g(queueLock);
    queueChanged.wait_for(g, std::chrono::seconds(10), [this] { return stopping || (!armed && !sending); });
}
