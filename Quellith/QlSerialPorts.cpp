/*
 * Opens serial devices as raw lines, reads each on a thread of its own and turns the received
 * bytes into texts or acknowledged frames. A map shared by the process holds the open lines by
 * name; a line's thread passes its chunks to the line's handler and writes the returned answer
 * back to the device. Texts for the host go through a pool of one thread, so a slow host does not
 * hold up reading. The state has three locks: one for the map and, in each line, one for the
 * handler and one for writing and closing.
 */
#include "Quellith/QlSerialPorts.h"

#include "Platform/rtl/ScopeGuard.h"
#include "Quellith/QlCom.h"
#include "Quellith/QlLog.h"
#include "Quellith/QlNetClient.h"

#include <QFile>
#include <QThreadPool>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

const QByteArray kDashLine(42, '-');

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Bytes 3 and 4 of a counting-machine frame.
bool FrameMarkAt(const QByteArray &b, qsizetype at)
{
    // The size is tested first, so a buffer too short for both bytes gives false; with at = 3 that
    // means fewer than five bytes.
    return b.size() > at + 1 && b.at(at) == 7 && b.at(at + 1) == 4;
}

int Count24(const QByteArray &b, qsizetype at)
{
    // Most significant byte first: 00 01 2C gives 300. The casts keep bytes above 7F from turning
    // negative. The caller must make sure that at + 2 lies inside the buffer.
    return (uchar(b.at(at)) << 16) | (uchar(b.at(at + 1)) << 8) | uchar(b.at(at + 2));
}

// Ends with a line of dashes once trailing blanks and line breaks are dropped.
bool EndsWithDashLine(const QByteArray &b)
{
    qsizetype end = b.size();
    while (end > 0 && (b.at(end - 1) == ' ' || b.at(end - 1) == '\t' || b.at(end - 1) == '\r' || b.at(end - 1) == '\n'))
        --end;
    return end >= kDashLine.size() && b.mid(end - kDashLine.size(), kDashLine.size()) == kDashLine;
}

// The client interface's reader of one port: its texts go to the host.
class THostPortHandler final : public TQlSerialHandler
{
public:
    explicit THostPortHandler(int returnType) : reader(returnType) {}
    QByteArray Handle(const QByteArray &chunk) override
    {
        QByteArray answer;
        // For counting-machine frames the text stays empty and just the answer matters; for the
        // other types it is the other way round.
        const QString text = reader.Take(chunk, answer);
        if (!text.isEmpty()) {
            TQlLog::Instance().WriteDebug(QStringLiteral("Return ") + text);
            QlDeliverComPortData(text);
        }
        return answer;
    }

private:
    TQlSerialReader reader;
};

// The ports open by name, and the one sequential delivery thread of their texts: the host's callback may
// wait for its main thread, which may be closing one of these ports; the readers never wait for it, and
// the texts keep their order. When the library is unloaded the ports close first, then the deliveries
// still on their way end (the host's callback gives up within 5 s): their code goes with the library.
struct TQlPortMap
{
    TQlPortMap() { Delivery.setMaxThreadCount(1); }
    // The lines are closed, and their threads joined, while Delivery still exists, since a reader
    // may be starting a delivery. Delivery is declared first and so destroyed last; its destructor
    // waits for the tasks still running.
    ~TQlPortMap() { Ports.clear(); }

    QThreadPool Delivery;
    std::mutex Lock;
    std::map<QString, std::unique_ptr<TQlSerialLine>> Ports;
};

TQlPortMap &Ports()
{
    static TQlPortMap map;
    return map;
}

} // namespace

TQlSerialReader::TQlSerialReader(int returnType) : type(returnType) {}

QString TQlSerialReader::Take(const QByteArray &chunk, QByteArray &answer)
{
    answer.clear();
    frameDone = false;
    frames.clear();
    // Set by the text types alone: after their one text this reader stays silent, and a new text
    // needs a fresh reader.
    if (delivered || chunk.isEmpty())
        return QString();
    switch (TQlSerialReturnType(type)) {
    case TQlSerialReturnType::DecimalBytes:
    case TQlSerialReturnType::HexBytes: {
        // Three digits a byte without separators: the bytes 0A FF give "010255" in decimal and
        // "00A0FF" in hexadecimal. Nothing is buffered, so each chunk yields a text.
        QString numbers;
        numbers.reserve(chunk.size() * 3);
        for (const char c : chunk)
            numbers += QStringLiteral("%1").arg(uchar(c), 3, type == 0 ? 10 : 16, QLatin1Char('0')).toUpper();
        return numbers;
    }
    case TQlSerialReturnType::SortMachine:
        TakeFrame(chunk, answer);
        return QString();
    default:
        return TakeText(chunk);
    }
}

QString TQlSerialReader::TakeText(const QByteArray &chunk)
{
    buffer.append(chunk);
    // Tested before the search for an end, so an oversized report is lost even if this chunk would
    // have completed it. The reader is not finished by that: the next chunk starts a new buffer.
    if (buffer.size() > MaxBuffer) {
        TQlLog::Instance().WriteDebug(QStringLiteral("COMPort: a report of more than %1 bytes dropped").arg(MaxBuffer));
        buffer.clear();
        return QString();
    }
    if (type == int(TQlSerialReturnType::SBStringData) || type == int(TQlSerialReturnType::NewtonStringData)) {
        const qsizetype n = buffer.size();
        if (buffer.endsWith('\0')) {
            // A NUL at the end changes the type for good, so a reader started for type 4 goes on
            // as type 5.
            type = int(TQlSerialReturnType::NewtonStringData);
            int turned = 0;
            for (qsizetype i = n - 1; i >= 0 && buffer.at(i) == '\0'; --i, ++turned)
                buffer[i] = ' ';
            // Two or more NULs at the end finish the report at once. A single one does so at its
            // third occurrence: the first two raise packages to 2 and wait for more. NULs from
            // earlier chunks are blanks by now and are not counted again.
            if (turned < 2 && packages < 2) {
                ++packages;
                return QString();
            }
        } else if (!(n >= 2 && buffer.at(n - 2) == 27) &&
                   !(buffer.contains("Total Amount") && EndsWithDashLine(buffer))) {
            return QString();
        }
        // Stopping before the last byte is enough: a NUL there was already turned by the branch
        // above.
        if (type == int(TQlSerialReturnType::NewtonStringData))
            for (qsizetype i = 0; i + 1 < buffer.size(); ++i)
                if (buffer.at(i) == '\0')
                    buffer[i] = ' ';
    }
    const QString text = QString::fromUtf8(buffer);
    // The blanks stay in the buffer and the reader remains active, so they will precede the first
    // text that has content.
    if (text.trimmed().isEmpty())
        return QString();
    buffer.clear();
    delivered = true;
    return text;
}

void TQlSerialReader::TakeFrame(const QByteArray &chunk, QByteArray &answer)
{
    buffer.append(chunk);
    frames.clear();
    // A chunk may end one frame and begin the next, or hold several: each whole frame is taken, and the
    // bytes after it stay for the next one.
    for (;;) {
        // The mark belongs at index 3. If it is found further on, what precedes its frame is
        // dropped: a mark at index 10 removes seven bytes and so moves to 3.
        if (buffer.size() > 40 && !FrameMarkAt(buffer, 3)) {
            const qsizetype mark = buffer.indexOf(QByteArrayView("\x07\x04", 2), 3);
            if (mark >= 0)
                buffer.remove(0, mark - 3);
            else
                buffer.remove(0, buffer.size() - 1); // the last byte may be the pair's first
        }
        // At least 37 bytes are needed before index 2 is read and the length worked out, so the
        // accesses below stay in range.
        if (buffer.size() < expectedLength || !FrameMarkAt(buffer, 3))
            return;
        // A length byte of 40 makes a frame of 43 bytes, one of 10 is raised to 37. The minimum
        // covers the last count, which occupies the bytes 34 to 36.
        expectedLength = qMax<qsizetype>(uchar(buffer.at(2)) + 3, 37);
        if (buffer.size() < expectedLength)
            return;
        // One ACK a frame: a chunk that completes two frames is answered with two.
        answer.append('\x06');
        frameDone = true;
        static const int offsets[8] = {6, 10, 14, 18, 22, 26, 30, 34};
        std::array<int, 8> frame{};
        // counts keeps the latest frame alone, while frames collects those of the whole chunk.
        for (int i = 0; i < 8; ++i)
            frame[size_t(i)] = counts[i] = Count24(buffer, offsets[i]);
        frames.push_back(frame);
        buffer.remove(0, expectedLength);
    }
}

QString QlSerialDevice(const QString &port)
{
    if (port.startsWith(QLatin1Char('/')))
        return port;
    // Without a slash or a dot name the result cannot leave /dev.
    if (port.isEmpty() || port.contains(QLatin1Char('/')) || port == QLatin1String("..") || port == QLatin1String("."))
        return QString();
    if (port.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) {
        bool ok = false;
        const int n = port.mid(3).toInt(&ok);
        // "COM3" becomes /dev/ttyS2. "COM0" or "COMX" fails this test and is taken below as a
        // plain name in /dev.
        if (ok && n >= 1)
            return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    }
    return QStringLiteral("/dev/") + port;
}

int QlOpenSerialDevice(const QString &port, bool rtsEnable, bool dtrEnable)
{
    const QString device = QlSerialDevice(port);
    if (device.isEmpty())
        throw EQlFailure(QStringLiteral("Error accessing port.\nThe port '%1' does not exist.").arg(port));
    // O_NONBLOCK keeps the open from waiting for a carrier and later reads and writes from
    // blocking; O_NOCTTY keeps the device from becoming the controlling terminal of the process.
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw EQlFailure(QStringLiteral("Error accessing port.\n%1: %2").arg(device, ErrnoText(errno)));
    struct stat st {};
    termios tio{};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || ::tcgetattr(fd, &tio) != 0) {
        ::close(fd);
        throw EQlFailure(QStringLiteral("Error accessing port.\n%1 is not a serial port.").arg(device));
    }
    ::cfmakeraw(&tio);
    // CLOCAL ignores the modem status lines, so a device that does not raise carrier can still be
    // read; CREAD turns the receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    // With both at 0 a read returns at once with what is there; the waiting is done by poll in
    // ReadLoop.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        // Saved before close, which may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw EQlFailure(QStringLiteral("Error accessing port.\n%1: %2").arg(device, ErrnoText(error)));
    }
    // A line without modem control (a pseudo-terminal) has no RTS or DTR to set: that is no failure.
    const int rts = TIOCM_RTS, dtr = TIOCM_DTR;
    (void)::ioctl(fd, rtsEnable ? TIOCMBIS : TIOCMBIC, &rts);
    (void)::ioctl(fd, dtrEnable ? TIOCMBIS : TIOCMBIC, &dtr);
    return fd;
}


// Takes over fd, also on failure: if the pipe cannot be made, the descriptor is closed here and
// the caller must not close it again.
TQlSerialLine::TQlSerialLine(QString name, int fd, std::shared_ptr<TQlSerialHandler> handler, int chunkSize)
    : Name(std::move(name)), fd(fd), chunkSize(qBound(1, chunkSize, 4096)), handler(std::move(handler))
{
    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        throw EQlFailure(QStringLiteral("Error accessing port.\n") + ErrnoText(error));
    }
    // Started last, when the pipe and the members that ReadLoop uses are ready.
    thread = std::thread([this] { ReadLoop(); });
}

TQlSerialLine::~TQlSerialLine()
{
    RunClosingStep([&] { Close(); });
}

void TQlSerialLine::SetHandler(std::shared_ptr<TQlSerialHandler> h)
{
    // A chunk already being handled still ends with the old handler, which the reader's own shared
    // pointer keeps alive until then.
    const std::lock_guard<std::mutex> lock(handlerLock);
    handler = std::move(h);
}

std::shared_ptr<TQlSerialHandler> TQlSerialLine::Handler() const
{
    const std::lock_guard<std::mutex> lock(handlerLock);
    return handler;
}

void TQlSerialLine::Write(const QByteArray &bytes)
{
    // Close takes the same lock, so the descriptor cannot be closed in the middle of a write.
    const std::lock_guard<std::mutex> lock(writeLock);
    if (fd < 0)
        throw EQlFailure(QStringLiteral("Port ") + Name + QStringLiteral(" not open."));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            // The output queue is full: wait up to a second for room. The limit applies to each
            // wait, not to the whole write, and a failure may leave part of the bytes sent.
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 1000) > 0)
                continue;
        }
        throw EQlFailure(QStringLiteral("Error writing to port ") + Name + QLatin1Char(':') + ErrnoText(errno));
    }
}

void TQlSerialLine::Close()
{
    const std::lock_guard<std::mutex> lock(writeLock);
    if (fd < 0)
        return;
    // The byte wakes the poll in ReadLoop. EAGAIN means the pipe is full, so a wake-up is waiting
    // there anyway.
    const char stop = 1;
    if (::write(stopPipe[1], &stop, 1) < 0 && errno != EAGAIN)
        TQlLog::Instance().WriteMessage(TQlLogLevel::Error, QStringLiteral("Error closing port ") + Name +
                                                                    QLatin1Char(':') + ErrnoText(errno));
    // Joined before the descriptor is closed, because the reader uses its number to the end and
    // the system could give that number to another file. Close must therefore not run on the
    // reader's own thread.
    if (thread.joinable())
        thread.join();
    if (::close(fd) != 0)
        TQlLog::Instance().WriteMessage(TQlLogLevel::Error, QStringLiteral("Error closing port ") + Name +
                                                                    QLatin1Char(':') + ErrnoText(errno));
    ::close(stopPipe[0]);
    ::close(stopPipe[1]);
    fd = -1;
    ended = true;
}

void TQlSerialLine::ReadLoop()
{
    QByteArray chunk(chunkSize, Qt::Uninitialized);
    const int line = fd, stop = stopPipe[0];
    for (;;) {
        pollfd p[2] = {{line, POLLIN, 0}, {stop, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // The stop is looked at before the data, so closing does not wait for a device that keeps
        // sending. Close sets ended itself.
        if (p[1].revents)
            return;
        if (p[0].revents & POLLIN) {
            const ssize_t n = ::read(line, chunk.data(), size_t(chunk.size()));
            if (n > 0) {
                const std::shared_ptr<TQlSerialHandler> h = Handler();
                if (!h)
                    continue;
                QByteArray answer;
                // An exception leaving the thread function would end the process; here it costs
                // the answer to one chunk.
                try {
                    answer = h->Handle(QByteArray(chunk.constData(), qsizetype(n)));
                } catch (const std::exception &e) {
                    TQlLog::Instance().WriteMessage(TQlLogLevel::Error, QStringLiteral("COMPort ") + Name +
                                                                                QStringLiteral(": ") + QString::fromUtf8(e.what()));
                }
                // Written without writeLock: Close holds that lock while it joins this thread, and
                // waiting for it here would block both.
                if (!answer.isEmpty() && ::write(line, answer.constData(), size_t(answer.size())) < 0)
                    TQlLog::Instance().WriteDebug(QStringLiteral("COMPort ") + Name + QStringLiteral(": no answer sent: ") +
                                                  ErrnoText(errno));
                // Skips the hang-up test below, so bytes still queued are read before the line is
                // given up.
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                break; // the line failed (a pseudo-terminal whose other side closed)
        }
        if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            break;
    }
    TQlLog::Instance().WriteDebug(QStringLiteral("COMPort ") + Name + QStringLiteral(": the line closed"));
    // Just a mark: the descriptor stays open until Close, which QlOpenPortWith calls before it
    // opens the port again.
    ended = true;
}

void QlDeliverComPortData(const QString &text)
{
    Ports().Delivery.start([text] {
        try {
            QlNotify(QStringLiteral("COMPORTDATA"), text);
        } catch (const std::exception &e) {
            TQlLog::Instance().WriteMessage(TQlLogLevel::Error,
                                            QStringLiteral("COMPort HandleOnDataReceive event error:") + QString::fromUtf8(e.what()));
        }
    });
}

void QlOpenPortWith(const QString &port, bool rtsEnable, bool dtrEnable, std::shared_ptr<TQlSerialHandler> handler)
{
    TQlPortMap &map = Ports();
    const std::lock_guard<std::mutex> lock(map.Lock);
    const auto found = map.Ports.find(port);
    if (found != map.Ports.end()) {
        // The line is kept as it is, so rtsEnable and dtrEnable have no effect on a port that is
        // already being read.
        if (found->second->Reading()) {
            found->second->SetHandler(std::move(handler));
            return;
        }
        found->second->Close(); // its line failed: open it afresh
        map.Ports.erase(found);
    }
    // If this throws, no entry has been made for the name.
    const int fd = QlOpenSerialDevice(port, rtsEnable, dtrEnable);
    map.Ports.emplace(port, std::make_unique<TQlSerialLine>(port, fd, std::move(handler)));
}

void QlWriteOpenPort(const QString &port, const QByteArray &bytes)
{
    TQlPortMap &map = Ports();
    // Held during the write as well, so that no other thread can take the line out of the map and
    // destroy it meanwhile.
    const std::lock_guard<std::mutex> lock(map.Lock);
    const auto found = map.Ports.find(port);
    if (found == map.Ports.end() || !found->second->Reading())
        throw EQlFailure(QStringLiteral("Port ") + port + QStringLiteral(" not open."));
    found->second->Write(bytes);
}

void QlOpenComPort(const QString &port, int /*readTimeoutMs*/, bool rtsEnable, bool dtrEnable, int readDataType)
{
    // Opening a port again reads with a fresh reader of the new type.
    QlOpenPortWith(port, rtsEnable, dtrEnable, std::make_shared<THostPortHandler>(readDataType));
}

void QlCloseComPort(const QString &port)
{
    // The lines are moved out under the lock and closed after it is released. Close waits for the
    // reader thread, and a handler needing the map at that moment would otherwise never finish.
    std::map<QString, std::unique_ptr<TQlSerialLine>> closing;
    {
        TQlPortMap &map = Ports();
        const std::lock_guard<std::mutex> lock(map.Lock);
        if (port.isEmpty()) {
            closing.swap(map.Ports);
        } else {
            const auto found = map.Ports.find(port);
            if (found == map.Ports.end())
                return;
            closing.emplace(found->first, std::move(found->second));
            map.Ports.erase(found);
        }
    }
    for (auto &entry : closing)
        entry.second->Close();
}

QStringList QlOpenComPorts()
{
    TQlPortMap &map = Ports();
    const std::lock_guard<std::mutex> lock(map.Lock);
    QStringList names;
    // In the map's order, sorted by name; a line that failed stays listed until it is closed or
    // opened again.
    for (const auto &entry : map.Ports)
        names << entry.first;
    return names;
}
