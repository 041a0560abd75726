/*
 * Keeps one packet in a single buffer whose first eight bytes are reserved for the header, so the
 * payload is appended behind them and nothing has to be joined before sending. Writes go to the
 * end, while reads advance a separate position that starts just past the header. The signature
 * lives in its own field and reaches the buffer only in GetBytes.
 */
#include "Client/transport/wire/kDataBlock.h"

#include "Platform/rtl/Exception.h"
#include "Platform/rtl/LargeBuffer.h"

#include <QtEndian>

#include <cstring>
#include <limits>

namespace {

[[noreturn]] void InvalidPacket() { throw Exception(QStringLiteral("Invalid data packet")); }

} // namespace

TkDataBlock::TkDataBlock() : buffer(ReservedSize, '\0') {}

void TkDataBlock::SetSize(int value)
{
    if (value < 0)
        InvalidPacket();
    buffer.resize(qsizetype(value) + ReservedSize);
    // Shrinking below the read position pulls it back, so Remaining() cannot turn negative.
    readPos = qMin(readPos, buffer.size());
}

const QByteArray &TkDataBlock::GetBytes()
{
    qToLittleEndian<qint32>(signature, buffer.data());
    qToLittleEndian<qint32>(GetSize(), buffer.data() + 4);
    return buffer;
}

void TkDataBlock::Clear()
{
    buffer.resize(ReservedSize);
    readPos = ReservedSize;
}

void TkDataBlock::Write(const void *data, qsizetype count)
{
    // The limit counts the header too, so the payload size fits its signed 32-bit field.
    if (qint64(buffer.size()) + count > std::numeric_limits<qint32>::max())
        throw Exception(QStringLiteral("Data block too large"));
    ReserveAppend(buffer, count);
    buffer.append(static_cast<const char *>(data), count);
}

void TkDataBlock::Reserve(qsizetype payloadSize)
{
    buffer.reserve(payloadSize + ReservedSize);
    AdviseHugePages(buffer.data(), buffer.capacity());
}

void TkDataBlock::Read(void *data, qsizetype count)
{
    if (count < 0 || count > Remaining())
        InvalidPacket();
    if (count > 0)
        std::memcpy(data, buffer.constData() + readPos, size_t(count));
    readPos += count;
}

QByteArray TkDataBlock::ReadBytes(qsizetype count)
{
    if (count < 0 || count > Remaining())
        InvalidPacket();
    if (count == 0)
        return QByteArray();
    // Copies while bytes would be left behind the piece, or while someone else shares the buffer.
    if (count < Remaining() || !buffer.isDetached()) {
        QByteArray out(buffer.constData() + readPos, count);
        readPos += count;
        return out;
    }
    // Dropping the front of an unshared buffer moves its start and copies nothing.
    QByteArray out = std::move(buffer);
    out.remove(0, readPos);
    buffer = QByteArray(ReservedSize, '\0');
    readPos = ReservedSize;
    return out;
}

int TkDataBlock::InitFromBytes(const char *data, qsizetype length, bool checkLength)
{
    if (length < ReservedSize)
        InvalidPacket();
    const qint32 sig = qFromLittleEndian<qint32>(data);
    // The low byte is the action, so 0xDB01 passes as ResultSig.
    if ((sig & 0xFF00) != CallSig && (sig & 0xFF00) != ResultSig)
        InvalidPacket();
    const qint32 size = qFromLittleEndian<qint32>(data + 4);
    if (size < 0)
        InvalidPacket();
    // Without this check the payload may be partial; the returned size tells the caller how much
    // is still to be appended.
    if (checkLength && qint64(size) + ReservedSize != length)
        InvalidPacket();
    signature = sig;
    buffer.resize(ReservedSize);
    buffer.append(data + ReservedSize, length - ReservedSize);
    readPos = ReservedSize;
    return size;
}

void TkDataBlock::Append(const char *data, qsizetype count) { Write(data, count); }
