/*
 * Packs and unpacks byte arrays and checks that each step undoes the other, that inflation stops
 * at a size limit or on a damaged stream, and that feeding the writer in different ways gives the
 * same bytes. Packed output leaves the writer through a callback that appends to a local array,
 * which is compared only after Finish has run. The results are also held against a single-run
 * reference stream from the test support code. Helpers supply repeatable data, a device that
 * breaks partway, and a way to compare error text.
 */
#include "Platform/rtl/Compression.h"

#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ZlibWriter.h"
#include "tests/support/ZlibCompress.h"

#include <QBuffer>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Turns a thrown Exception into its message so a test can compare text; a run without a throw
// gives a marker string that no expected message equals.
QString ErrorOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

// Half text that packs well, half bytes that do not: both kinds of deflate block at every slice.
QByteArray MixedBytes(qsizetype size)
{
    // Rounds up to a multiple of four strictly above size, since the generator fills whole 32-bit
    // words: 5 gives 8 bytes, 0 gives 4. The truncate at the end removes the surplus. The fixed
    // seed keeps the data the same in each run.
    QByteArray data(size / 4 * 4 + 4, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
    for (qsizetype i = 0; i < size; ++i)
        if ((i / 70000) % 2 == 0)
            data[i] = char('a' + (i * 7 % 13));
    data.truncate(size);
    return data;
}

// A device whose reads fail after the first.
class TFailingDevice : public QIODevice
{
public:
    TFailingDevice() { open(QIODevice::ReadOnly); }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        // The first read fills the whole request, so the failure arrives after some data has
        // already been accepted.
        if (reads++ > 0)
            return -1;
        std::memset(data, 'x', size_t(max));
        return max;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    int reads = 0;
};

} // namespace

TEST(Compression, RoundTripsWholeAndInPieces)
{
    QByteArray data;
    // The largest product, 199999 * 7919 = 1583792081, still fits in an int.
    for (int i = 0; i < 200000; ++i)
        data += QByteArray::number(i * 7919 % 10007) + ';';
    const QByteArray packed = CompressBytes(data);
    EXPECT_LT(packed.size(), data.size());
    EXPECT_EQ(quint8(packed.at(0)), 0x78); // a zlib stream, as the stored formats carry it
    EXPECT_EQ(DecompressBytes(packed), data);
    QByteArray joined;
    int pieces = 0;
    // Concatenating the pieces must give the whole, and the count must exceed one, or the
    // piecewise path would not have been exercised.
    InflateInPieces(packed.constData(), packed.size(), kMaxInflatedSize, [&](const char *p, qsizetype n) {
        joined.append(p, n);
        ++pieces;
    });
    EXPECT_EQ(joined, data);
    EXPECT_GT(pieces, 1);
    EXPECT_EQ(DecompressBytes(CompressBytes(QByteArray())), QByteArray());
    // Behind a header of the caller's: the same stream after the room left for it.
    const QByteArray behind = CompressBytesBehind(data.constData(), data.size(), 4);
    EXPECT_EQ(behind.mid(4), packed);
}

TEST(Compression, InflationStopsAtTheCapAndOnBrokenStreams)
{
    // A megabyte of one letter packs very small, so a short stream expands far past the 1000-byte
    // cap.
    const QByteArray big(1 << 20, 'a');
    const QByteArray packed = CompressBytes(big);
    const QString capped = QStringLiteral("inflated data exceeds 1000 bytes");
    EXPECT_EQ(ErrorOf([&] { DecompressBytes(packed, 1000); }), capped);
    qsizetype handed = 0;
    EXPECT_EQ(ErrorOf([&] {
                  InflateInPieces(packed.constData(), packed.size(), 1000,
                                  [&](const char *, qsizetype n) { handed += n; });
              }),
              capped);
    EXPECT_LE(handed, 1000); // nothing past the cap reached the caller
    // The cap is inclusive: a limit equal to the exact size still succeeds.
    EXPECT_EQ(DecompressBytes(packed, big.size()), big);
    EXPECT_EQ(ErrorOf([&] { DecompressBytes(packed.left(packed.size() / 2)); }),
              QStringLiteral("unexpected end of compressed data"));
    EXPECT_NE(ErrorOf([&] { DecompressBytes(QByteArray("not a zlib stream")); }), QStringLiteral("<no error>"));
}

TEST(Compression, WriterInSlicesInflatesBackHoweverTheInputComes)
{
    struct Case
    {
        qsizetype size;
        qsizetype piece; // 0: one held block; -1: read from a device
    };
    // Sizes sit one below, at and one above 1 << 20, where a second slice begins; the last leaves
    // a slice of only 17 bytes.
    const Case cases[] = {{0, 0},        {1, 777},           {1000, -1},      {(1 << 20) - 1, 777},
                          {1 << 20, -1}, {(1 << 20) + 1, 0}, {2500000, 65536}, {3 * (1 << 20) + 17, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        SCOPED_TRACE(c.piece);
        const QByteArray data = MixedBytes(c.size);
        QByteArray packed;
        TZlibWriter writer([&](const char *p, qsizetype n) { packed.append(p, n); });
        if (c.piece == 0) {
            writer.AddHeld(data.constData(), data.size());
        } else if (c.piece < 0) {
            QBuffer buffer;
            buffer.setData(data);
            buffer.open(QIODevice::ReadOnly);
            EXPECT_TRUE(writer.AddDevice(buffer));
        } else {
            for (qsizetype at = 0; at < data.size(); at += c.piece)
                writer.Add(data.constData() + at, qMin(c.piece, data.size() - at));
        }
        writer.Finish();
        EXPECT_EQ(DecompressBytes(packed), data);
        // For 2500000 bytes the shift gives 2, so the allowance is 64 * 2 + 64 = 192 bytes over
        // the single run.
        const QByteArray single = ZlibCompress(data);
        // One slice is the stream zlib makes in one run; more slices pack within a few bytes a slice of it.
        if (c.size <= (1 << 20))
            EXPECT_EQ(packed, single);
        else
            EXPECT_LE(packed.size(), single.size() + 64 * (c.size >> 20) + 64);
        // How the input was cut must not show in the output, so the whole-buffer call has to match
        // byte for byte.
        EXPECT_EQ(CompressBytes(data), packed);
    }
}

TEST(Compression, WriterReportsAFailedRead)
{
    TFailingDevice device;
    TZlibWriter writer([](const char *, qsizetype) {});
    EXPECT_FALSE(writer.AddDevice(device));
}
