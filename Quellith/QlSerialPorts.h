#pragma once

// Serial ports opened through the client interface: each open port is read on a thread of its own, and
// what its reader makes of the bytes reaches the host as the notification "COMPORTDATA", sent from a
// delivery thread so that the reader never waits on the host.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// How a reader hands on what a port delivers.
enum class TQlSerialReturnType : int {
    DecimalBytes = 0,     // each chunk's bytes as three-digit decimal numbers
    HexBytes = 1,         // each chunk's bytes as three-digit upper-case hexadecimal numbers
    SortMachine = 2,      // counting-machine frames: acknowledged, their counts not passed to the host
    StringData = 3,       // the received text, once
    SBStringData = 4,     // the text of one report, once
    NewtonStringData = 5, // as 4, with NUL bytes turned into blanks
};

// What one reader makes of the chunks of one port, in arrival order.
class TQlSerialReader
{
public:
    explicit TQlSerialReader(int returnType);

    // One chunk; the text for the host, empty while there is nothing to hand on. answer receives bytes to
    // send back to the device (the acknowledgement of a counting-machine frame).
    QString Take(const QByteArray &chunk, QByteArray &answer);

    int ReturnType() const { return type; }
    // A text was handed on; further data are ignored until the port is closed.
    bool Delivered() const { return delivered; }
    // A counting-machine frame ended with the last chunk (its ACK is in the answer).
    bool FrameDone() const { return frameDone; }
    // The counts of every frame the last chunk ended, in order, as LastCounts gives them.
    const std::vector<std::array<int, 8>> &Frames() const { return frames; }
    // The counts of the last counting-machine frame: 1, 2, 10, 5, 20 cents, 1 euro, 50 cents, 2 euros.
    const int *LastCounts() const { return counts; }

    // A report that never ends is dropped once it holds this many bytes.
    static constexpr qsizetype MaxBuffer = 1 << 20;

private:
    QString TakeText(const QByteArray &chunk);
    void TakeFrame(const QByteArray &chunk, QByteArray &answer);

    int type;
    QByteArray buffer;
    qsizetype expectedLength = 37;
    int packages = 0;
    bool delivered = false;
    bool frameDone = false;
    int counts[8] = {};
    std::vector<std::array<int, 8>> frames;
};

// What an open line's data become: the bytes to send back to the device (none: nothing to answer).
class TQlSerialHandler
{
public:
    virtual ~TQlSerialHandler() = default;
    virtual QByteArray Handle(const QByteArray &chunk) = 0;
};

// One open device, read on a thread of its own in chunks of at most chunkSize bytes, each read started
// when the previous one was handled, until it is closed or its line fails.
class TQlSerialLine
{
public:
    TQlSerialLine(QString name, int fd, std::shared_ptr<TQlSerialHandler> handler, int chunkSize = 512);
    ~TQlSerialLine();
    TQlSerialLine(const TQlSerialLine &) = delete;
    TQlSerialLine &operator=(const TQlSerialLine &) = delete;

    void SetHandler(std::shared_ptr<TQlSerialHandler> handler);
    std::shared_ptr<TQlSerialHandler> Handler() const;
    // False once the line failed (the device went away) or was closed.
    bool Reading() const { return !ended; }
    // Raises EQlFailure when the bytes cannot be written.
    void Write(const QByteArray &bytes);
    void Close();

    const QString Name;

private:
    void ReadLoop();

    int fd;
    int chunkSize;
    int stopPipe[2] = {-1, -1};
    mutable std::mutex handlerLock;
    std::shared_ptr<TQlSerialHandler> handler;
    std::mutex writeLock;
    std::atomic<bool> ended{false};
    std::thread thread;
};

// The device opened as a raw serial line (9600 baud, 8 data bits, no parity, one stop bit); only a
// terminal device is taken. Raises EQlFailure ("Error accessing port." and the reason on a new line).
int QlOpenSerialDevice(const QString &port, bool rtsEnable, bool dtrEnable);

// The process-wide open-port map, shared by the client interface and the pages' serial modules.
// Opens the named port with the handler, or gives an open port of that name the handler; a port whose
// line failed is opened afresh.
void QlOpenPortWith(const QString &port, bool rtsEnable, bool dtrEnable, std::shared_ptr<TQlSerialHandler> handler);
// Writes to an open port of the map; "Port " + name + " not open." when there is none.
void QlWriteOpenPort(const QString &port, const QByteArray &bytes);
// Hands a text to the host as "COMPORTDATA" from the delivery thread, in order.
void QlDeliverComPortData(const QString &text);

// The device a port name stands for: an absolute path as it is, "COMn" the serial device ttyS(n-1), any
// other plain name the device of that name; empty for a name that names no device.
QString QlSerialDevice(const QString &port);

// Opens the named port (reusing one already open under that name, which then reads with a fresh reader
// of the given type); raises EQlFailure when the device cannot be opened as a serial line.
void QlOpenComPort(const QString &port, int readTimeoutMs, bool rtsEnable, bool dtrEnable, int readDataType);
// Closes and forgets the named port; an empty name closes all of them. Failures are only logged.
void QlCloseComPort(const QString &port);
// The names of the ports open now.
QStringList QlOpenComPorts();
