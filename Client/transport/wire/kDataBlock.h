#pragma once

#include <QByteArray>

// The unit of the exchange with the application server's gateway: a 32-bit signature (0xDA00 or 0xDB00
// ORed with the action), the payload size, then the payload of serialized variants.
class TkDataBlock
{
public:
    static constexpr int ReservedSize = 8;

    TkDataBlock();

    qint32 GetSignature() const { return signature; }
    void SetSignature(qint32 value) { signature = value; }
    int Action() const { return signature & 0xFF; }
    // Payload bytes, without the header.
    int GetSize() const { return int(buffer.size() - ReservedSize); }
    void SetSize(int value);
    // Header and payload, with the signature and the size field written.
    const QByteArray &GetBytes();
    void Clear();

    void Write(const void *data, qsizetype count);
    // Throws "Invalid data packet" when fewer bytes are left.
    void Read(void *data, qsizetype count);
    // The next count bytes. When they are all that is left (a reply's last value, usually its payload),
    // the block hands its own buffer over instead of a copy and is read to its end.
    QByteArray ReadBytes(qsizetype count);
    // Room for a payload of this size, so that appending pieces never copies the whole.
    void Reserve(qsizetype payloadSize);
    qsizetype Remaining() const { return buffer.size() - readPos; }

    // Fills the block from received bytes and gives the announced payload size. With checkLength the
    // bytes must be exactly the announced size plus the header.
    int InitFromBytes(const char *data, qsizetype length, bool checkLength);
    void Append(const char *data, qsizetype count);

private:
    QByteArray buffer;
    qsizetype readPos = ReservedSize;
    qint32 signature = 0;
};

constexpr qint32 CallSig = 0xDA00;
constexpr qint32 ResultSig = 0xDB00;
constexpr qint32 asError = 0x01;
constexpr qint32 asInvoke = 0x02;
constexpr qint32 asGetID = 0x03;
constexpr qint32 asCreateObject = 0x04;
constexpr qint32 asFreeObject = 0x05;
constexpr qint32 asGetServers = 0x10;
constexpr qint32 asGetAppServers = 0x12;
