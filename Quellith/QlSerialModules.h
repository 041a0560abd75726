#pragma once

// The pages' serial devices: "serialPortModule" reads counting machines, scales and sorters and hands
// what they send to a script function of the page; "posTerminalModule" exchanges framed ASCII messages
// with the one payment terminal of the process.

#include "Quellith/QlPageCall.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class TQlSerialLine;
class TQlSerialModuleHandler;

class TQlSerialPortModule
{
public:
    explicit TQlSerialPortModule(TQlPageCall call);
    ~TQlSerialPortModule();

    // A port of the process-wide map; a port of that name already open is read for this page from now on.
    void Open(const QString &port, int readTimeout, bool rtsEnable, bool dtrEnable, const QString &dataFunction);
    void Write(const QString &port, const QString &data);
    // Reads a port of the module's own, outside the map, trying to open it up to ten times; returns at once.
    void StartReadSerialPort(const QString &port, int readTimeout, bool rtsEnable, bool dtrEnable,
                             const QString &dataFunction);
    void SetReturnDataType(int type);
    void SetLogEventHandler(const QString &function);
    void Close(const QString &port);
    void CloseAll();

    // Time between two attempts of the reading loop to open its port.
    int OpenRetryMs = 500;
    static constexpr int OpenAttempts = 10;

private:
    void CloseOwnPort();

    std::shared_ptr<TQlSerialModuleHandler> handler;
    std::mutex ownLock;
    std::unique_ptr<TQlSerialLine> ownPort;
};

// The POS terminal's frames: STX text ETX LRC, the LRC the XOR of the text and ETX.
namespace QlPosFrame {
constexpr char STX = 0x02, ETX = 0x03, ACK = 0x06, NAK = 0x15;
// What the library sends: two STX, then the frame.
QByteArray Request(const QByteArray &ascii);
char Lrc(const QByteArray &bytes);
} // namespace QlPosFrame

// What the terminal sent, collected into frames: each complete frame is answered (ACK for a known
// response, NAK for an unknown one or a wrong LRC) and its text handed on.
class TQlPosReceiver
{
public:
    struct TResult
    {
        QByteArray Answer;  // to send to the terminal
        QStringList Texts;  // for the page, in order
    };
    TResult Take(const QByteArray &chunk);
    QByteArray Buffer() const { return buffer; }
    void Clear() { buffer.clear(); }

    static constexpr qsizetype MaxBuffer = 1 << 16;

private:
    QByteArray buffer;
};

class TQlPosTerminalModule
{
public:
    explicit TQlPosTerminalModule(TQlPageCall call);
    ~TQlPosTerminalModule();
    void OpenConnection(const QString &comPort, const QString &onReceiveEventName);
    void SendAsciiRequest(const QString &asciiData);
    void CloseConnection();

private:
    TQlPageCall call;
};
