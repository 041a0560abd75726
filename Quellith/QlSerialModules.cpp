/*
 * Runs serial ports for a page and passes what they receive to page functions named by the caller.
 * A port line hands each chunk to a handler, which parses it under a mutex, gathers texts and an
 * answer for the port, and calls the page after the mutex is released. A serial port module has
 * its own handler and can open a port of its own from a retrying thread. The terminal path instead
 * shares one connection, receiver and page call across the process, and the latest OpenConnection
 * takes the page call over.
 */
#include "Quellith/QlSerialModules.h"

#include "Platform/rtl/ScopeGuard.h"
#include "Quellith/QlCom.h"
#include "Quellith/QlLog.h"
#include "Quellith/QlSerialPorts.h"

#include <QDateTime>
#include <QStringList>

#include <condition_variable>
#include <map>
#include <thread>
#include <vector>

namespace {

// Counts in the order the page's function takes them: 1, 2, 5, 10, 20, 50 cents, 1 euro, 2 euros; the
// frame holds them as 1, 2, 10, 5, 20 cents, 1 euro, 50 cents, 2 euros.
constexpr int kPageCountOrder[8] = {0, 1, 3, 2, 4, 6, 5, 7};

} // namespace

// What one page's serial module does with the data of its ports.
class TQlSerialModuleHandler final : public TQlSerialHandler
{
public:
    explicit TQlSerialModuleHandler(TQlPageCall call) : call(std::move(call)) {}

    QByteArray Handle(const QByteArray &chunk) override
    {
        // Page calls are queued here while the mutex is held and made by Send afterwards, in the
        // order frames, log line, text.
        std::vector<std::pair<QString, QVariantList>> calls;
        QByteArray answer;
        QString text;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            text = reader.Take(chunk, answer);
            if (!dataFunction.isEmpty())
                for (const std::array<int, 8> &frame : reader.Frames()) {
                    QVariantList args{1};
                    // A frame of 4, 1, 7, 3, 0, 2, 5, 6 reaches the page as 1, 4, 1, 3, 7, 0, 5,
                    // 2, 6: the leading 1 is fixed, and the counts at indexes 2 and 3 and at 5 and
                    // 6 change places.
                    for (const int i : kPageCountOrder)
                        args << frame[size_t(i)];
                    calls.emplace_back(dataFunction, args);
                }
            if (!text.isEmpty()) {
                AddLog(calls, QStringLiteral("Return ") + text);
                if (!dataFunction.isEmpty())
                    calls.emplace_back(dataFunction, QVariantList{1, text});
            }
        }
        if (!text.isEmpty())
            QlDeliverComPortData(text);
        Send(calls);
        return answer;
    }

    void Log(const QString &text)
    {
        std::vector<std::pair<QString, QVariantList>> calls;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            AddLog(calls, text);
        }
        Send(calls);
    }

    // A fresh reader of the current type: the delivered text and the buffer are forgotten.
    void Restart()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        reader = TQlSerialReader(type);
    }
    void SetType(int t)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // The type is kept beside the reader so that Restart can build a new reader of the same
        // kind.
        type = t;
        reader = TQlSerialReader(t);
    }
    void SetDataFunction(const QString &f)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        dataFunction = f;
    }
    void SetLogFunction(const QString &f)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        logFunction = f;
    }
    // The page went: its ports may still be open, but nothing reaches it any more.
    void Detach()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        call = nullptr;
    }

private:
    // The caller must hold the mutex, because logFunction is read here. The debug log is written
    // at once, whereas the page's log call is just queued, and without a log function nothing is
    // queued.
    void AddLog(std::vector<std::pair<QString, QVariantList>> &calls, const QString &text)
    {
        TQlLog::Instance().WriteDebug(QStringLiteral("COMPort: ") + text);
        if (!logFunction.isEmpty())
            calls.emplace_back(logFunction,
                               QVariantList{1, QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz")) +
                                                   QStringLiteral(" - ") + text + QStringLiteral("\r\n")});
    }
    // Takes the mutex itself, so callers must have released it first: std::mutex is not recursive.
    // The page call is copied under the lock and run without it, so a page function may come back
    // into SetDataFunction or Log without blocking on itself. After Detach the copy is empty and
    // the queued calls are dropped.
    void Send(const std::vector<std::pair<QString, QVariantList>> &calls)
    {
        TQlPageCall c;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            c = call;
        }
        if (c)
            for (const auto &[function, args] : calls)
                c(function, args);
    }

    std::mutex mutex;
    TQlPageCall call;
    QString dataFunction, logFunction;
    int type = int(TQlSerialReturnType::SortMachine);
    TQlSerialReader reader{int(TQlSerialReturnType::SortMachine)};
};

namespace {

// The opening loop of a module's own port, on its own thread; stopped and joined by the module.
struct TQlOpenLoop
{
    // Lock guards Stop, and Wake cuts the wait between two attempts short.
    std::mutex Lock;
    std::condition_variable Wake;
    bool Stop = false;
    std::thread Thread;
};

std::mutex openLoopsLock;
std::map<const TQlSerialPortModule *, std::unique_ptr<TQlOpenLoop>> openLoops;

// Ends the module's opening thread and returns once it has finished; without a loop it does
// nothing. The entry leaves the map under the lock, but the join happens outside it, so other
// modules are not held up while an attempt is still running.
void StopOpenLoop(const TQlSerialPortModule *module)
{
    std::unique_ptr<TQlOpenLoop> loop;
    {
        const std::lock_guard<std::mutex> lock(openLoopsLock);
        const auto it = openLoops.find(module);
        if (it == openLoops.end())
            return;
        loop = std::move(it->second);
        openLoops.erase(it);
    }
    {
        // Stop is set under the lock the thread waits with. Otherwise the thread could test Stop,
        // miss the notification and then sleep for the whole retry time.
        const std::lock_guard<std::mutex> lock(loop->Lock);
        loop->Stop = true;
    }
    loop->Wake.notify_all();
    if (loop->Thread.joinable())
        loop->Thread.join();
}

} // namespace

TQlSerialPortModule::TQlSerialPortModule(TQlPageCall call)
    : handler(std::make_shared<TQlSerialModuleHandler>(std::move(call)))
{
}

TQlSerialPortModule::~TQlSerialPortModule()
{
    // Nothing may leave a destructor: what a step raises is shown and the rest goes on.
    RunClosingStep([&] {
        // Detaching comes first, so data or log lines that arrive while the port closes find no
        // page to call. CloseOwnPort must then run before the members go, since the opening thread
        // uses this module.
        handler->Detach();
        CloseOwnPort();
    });
}

void TQlSerialPortModule::Open(const QString &port, int /*readTimeout*/, bool rtsEnable, bool dtrEnable,
                               const QString &dataFunction)
{
    // The function is set before the port opens, so that the first chunk already finds it.
    handler->SetDataFunction(dataFunction);
    QlOpenPortWith(port, rtsEnable, dtrEnable, handler);
}

void TQlSerialPortModule::Write(const QString &port, const QString &data)
{
    QlWriteOpenPort(port, data.toUtf8());
}

// Returns without waiting for the port: a thread tries to open it and stores the line in ownPort.
// A failed attempt therefore reaches the page through the log function and not as an exception
// here. Any earlier loop and own port are closed first.
void TQlSerialPortModule::StartReadSerialPort(const QString &port, int /*readTimeout*/, bool rtsEnable, bool dtrEnable,
                                              const QString &dataFunction)
{
    CloseOwnPort();
    handler->SetDataFunction(dataFunction);
    handler->Restart();
    auto loop = std::make_unique<TQlOpenLoop>();
    TQlOpenLoop *l = loop.get();
    const int retryMs = OpenRetryMs;
    {
        const std::lock_guard<std::mutex> lock(openLoopsLock);
        openLoops[this] = std::move(loop);
    }
    // The thread shares ownership of the handler but holds the module as a plain pointer; that
    // pointer stays valid because CloseOwnPort joins the thread.
    std::shared_ptr<TQlSerialModuleHandler> h = handler;
    l->Thread = std::thread([this, l, h, port, rtsEnable, dtrEnable, retryMs] {
        QString failure;
        for (int attempt = 1; attempt <= OpenAttempts; ++attempt) {
            try {
                const int fd = QlOpenSerialDevice(port, rtsEnable, dtrEnable);
                auto line = std::make_unique<TQlSerialLine>(port, fd, h, 200);
                const std::lock_guard<std::mutex> lock(ownLock);
                ownPort = std::move(line);
                h->Log(QStringLiteral("Port ") + port + QStringLiteral(" open."));
                return;
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
            }
            std::unique_lock<std::mutex> lock(l->Lock);
            // The wait returns true when Stop is set and false when the time runs out, so a
            // timeout leads to the next attempt. The last attempt does not wait: n attempts have
            // at most n - 1 pauses. Both ways out log the latest failure.
            if (attempt == OpenAttempts || l->Wake.wait_for(lock, std::chrono::milliseconds(retryMs), [l] { return l->Stop; }))
                break;
        }
        h->Log(failure);
    });
}

void TQlSerialPortModule::SetReturnDataType(int type) { handler->SetType(type); }

void TQlSerialPortModule::SetLogEventHandler(const QString &function) { handler->SetLogFunction(function); }

void TQlSerialPortModule::Close(const QString &port)
{
    handler->Restart();
    QlCloseComPort(port);
    CloseOwnPort();
}

void TQlSerialPortModule::CloseAll()
{
    handler->Restart();
    if (!QlOpenComPorts().isEmpty())
        QlCloseComPort(QString());
    else
        CloseOwnPort();
}

void TQlSerialPortModule::CloseOwnPort()
{
    // The loop must end before ownPort is taken, or the thread could still store a new line after
    // this method had looked. The line is then moved out under the lock and closed outside it, so
    // a repeated call finds nothing to do.
    StopOpenLoop(this);
    std::unique_ptr<TQlSerialLine> line;
    {
        const std::lock_guard<std::mutex> lock(ownLock);
        line = std::move(ownPort);
    }
    if (line)
        line->Close();
}

// XORs the bytes together. The digits "10" give 0x31 ^ 0x30 = 0x01, and an empty array gives 0.
char QlPosFrame::Lrc(const QByteArray &bytes)
{
    char x = 0;
    for (const char c : bytes)
        x ^= c;
    return x;
}

// Text "10" becomes STX STX 1 0 ETX LRC. The check byte covers the text and ETX but not the STX
// bytes, and the 3 extra bytes reserved are the two STX and the LRC.
QByteArray QlPosFrame::Request(const QByteArray &ascii)
{
    QByteArray body = ascii;
    body.append(ETX);
    QByteArray frame;
    frame.reserve(body.size() + 3);
    frame.append(STX).append(STX).append(body).append(Lrc(body));
    return frame;
}

// Cuts complete frames out of the buffer, which keeps an unfinished one for the next chunk. For
// STX 2 0 ETX LRC, end is 3, the text is the 2 bytes from index 1, the LRC is at index 4 and 5
// bytes are removed. Two frames in one chunk give two answer bytes, in frame order.
TQlPosReceiver::TResult TQlPosReceiver::Take(const QByteArray &chunk)
{
    using namespace QlPosFrame;
    TResult r;
    buffer.append(chunk);
    for (;;) {
        const qsizetype start = buffer.indexOf(STX);
        if (start < 0) {
            buffer.clear();
            break;
        }
        // Bytes ahead of STX belong to no frame and are dropped, so index 0 is STX from here on.
        buffer.remove(0, start);
        const qsizetype end = buffer.indexOf(ETX, 1);
        // ETX alone does not complete a frame: the LRC byte after it must have arrived too. It is
        // found by position, so it may have any value, even that of STX or ETX.
        if (end < 0 || buffer.size() < end + 2) {
            if (buffer.size() > MaxBuffer)
                buffer.clear(); // a frame that never ends
            break;
        }
        const QByteArray text = buffer.mid(1, end - 1);
        const char lrc = buffer.at(end + 1);
        buffer.remove(0, end + 2);
        if (Lrc(text + ETX) != lrc) {
            // A damaged frame is refused and dropped: the terminal repeats it, and the frames after it
            // are not held up behind it.
            TQlLog::Instance().WriteDebug(QStringLiteral("POSTerminal frame with a wrong LRC refused: ") +
                                          QString::fromLatin1(text));
            r.Answer.append(NAK);
            continue;
        }
        const QString ascii = QString::fromLatin1(text);
        TQlLog::Instance().WriteDebug(QStringLiteral("POSTerminal received complete package: ") + ascii);
        static const char *const known[] = {"10", "20", "22", "24", "25", "26"};
        bool handled = false;
        // Just the beginning of the text is compared, so "2045" counts as handled through "20". A
        // text with no known code is refused with NAK, yet the page still receives it inside an
        // error message.
        for (const char *code : known)
            handled = handled || ascii.startsWith(QLatin1String(code));
        if (handled) {
            r.Texts << ascii;
            r.Answer.append(ACK);
        } else {
            r.Texts << QStringLiteral("Error, message not handled. Content: ") + ascii;
            r.Answer.append(NAK);
        }
    }
    return r;
}

namespace {

// The one terminal of the process.
struct TQlPosState
{
    std::mutex Lock;
    std::unique_ptr<TQlSerialLine> Port;
    TQlPosReceiver Receiver;
    TQlPageCall Call;
    QString Function;
    // The module whose page call is stored, so that another module's destructor leaves that call
    // alone.
    const TQlPosTerminalModule *Owner = nullptr;
};

TQlPosState &Pos()
{
    static TQlPosState state;
    return state;
}

class TQlPosHandler final : public TQlSerialHandler
{
public:
    QByteArray Handle(const QByteArray &chunk) override
    {
        TQlPosState &s = Pos();
        TQlPageCall call;
        QString function;
        TQlPosReceiver::TResult r;
        {
            const std::lock_guard<std::mutex> lock(s.Lock);
            TQlLog::Instance().WriteDebug(QStringLiteral("POSTerminal receiving data: ") + QString::fromLatin1(chunk.toHex(' ')));
            // A chunk that is just ACK carries no frame, so it gets no answer and does not reach
            // the receiver.
            if (chunk.size() == 1 && chunk.at(0) == QlPosFrame::ACK)
                return QByteArray();
            try {
                r = s.Receiver.Take(chunk);
            } catch (const std::exception &e) {
                s.Receiver.Clear();
                r.Texts << QStringLiteral("Error while receiving data from POS terminal: ") + QString::fromUtf8(e.what());
            }
            // Call and function are copied so that the page runs without the lock; a page function
            // may then call SendAsciiRequest, which takes the same lock.
            call = s.Call;
            function = s.Function;
        }
        if (call && !function.isEmpty())
            for (const QString &text : r.Texts)
                call(function, QVariantList{0, text});
        return r.Answer;
    }
};

} // namespace

TQlPosTerminalModule::TQlPosTerminalModule(TQlPageCall call) : call(std::move(call)) {}

// The port stays open for a later module to take over; only the page call is removed, and only if
// this module was the last to call OpenConnection.
TQlPosTerminalModule::~TQlPosTerminalModule()
{
    TQlPosState &s = Pos();
    const std::lock_guard<std::mutex> lock(s.Lock);
    if (s.Owner == this) {
        s.Call = nullptr;
        s.Owner = nullptr;
    }
}

void TQlPosTerminalModule::OpenConnection(const QString &comPort, const QString &onReceiveEventName)
{
    TQlPosState &s = Pos();
    std::unique_ptr<TQlSerialLine> failed;
    {
        const std::lock_guard<std::mutex> lock(s.Lock);
        s.Call = call;
        s.Function = onReceiveEventName;
        s.Owner = this;
        // A line that is still reading is kept, and just the page call, function and owner change.
        // One that has stopped reading is moved out and destroyed after the lock is released,
        // before the device is opened again.
        if (s.Port && s.Port->Reading())
            return;
        failed = std::move(s.Port);
    }
    failed.reset();
    try {
        // The terminal's own line settings are the platform's defaults.
        const int fd = QlOpenSerialDevice(comPort, true, true);
        auto line = std::make_unique<TQlSerialLine>(comPort, fd, std::make_shared<TQlPosHandler>());
        const std::lock_guard<std::mutex> lock(s.Lock);
        // Half a frame left from an earlier line must not be joined to the first bytes of the new
        // one.
        s.Receiver.Clear();
        s.Port = std::move(line);
        TQlLog::Instance().WriteDebug(QStringLiteral("POSTerminal connected: ") + comPort);
    } catch (const std::exception &e) {
        TQlLog::Instance().WriteDebug(QStringLiteral("POSTerminal connection failed: ") + QString::fromUtf8(e.what()));
        // The lock taken in the try block is already released by unwinding, so CloseConnection can
        // take it again. The caller still receives the exception.
        CloseConnection();
        throw;
    }
}

void TQlPosTerminalModule::SendAsciiRequest(const QString &asciiData)
{
    TQlPosState &s = Pos();
    const QByteArray frame = QlPosFrame::Request(asciiData.toLatin1());
    TQlLog::Instance().WriteDebug(QStringLiteral("POSTerminal sending data: ") + asciiData);
    // The lock is held through the write, so the port cannot be closed or replaced between the
    // check and the use. Without a reading port the request is refused with an exception, not
    // queued.
    const std::lock_guard<std::mutex> lock(s.Lock);
    if (!s.Port || !s.Port->Reading())
        throw EQlFailure(QStringLiteral("POS terminal not connected."));
    s.Port->Write(frame);
}

// Moves the port out under the lock and closes it outside, because the handler takes the same lock
// for incoming data. The page call and owner remain, and a second call finds no port.
void TQlPosTerminalModule::CloseConnection()
{
    TQlPosState &s = Pos();
    std::unique_ptr<TQlSerialLine> line;
    {
        const std::lock_guard<std::mutex> lock(s.Lock);
        line = std::move(s.Port);
        s.Receiver.Clear();
    }
    if (line)
        line->Close();
}
