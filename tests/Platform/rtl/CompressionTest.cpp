#include "Platform/rtl/Compression.h"

#include "Platform/rtl/Exception.h"

#include <gtest/gtest.h>

namespace {

QString ErrorOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(Compression, RoundTripsWholeAndInPieces)
{
    QByteArray data;
    for (int i = 0; i < 200000; ++i)
        data += QByteArray::number(i * 7919 % 10007) + ';';
    const QByteArray packed = CompressBytes(data);
    EXPECT_LT(packed.size(), data.size());
    EXPECT_EQ(quint8(packed.at(0)), 0x78); // a zlib stream, as the stored formats carry it
    EXPECT_EQ(DecompressBytes(packed), data);
    QByteArray joined;
    int pieces = 0;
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
    EXPECT_EQ(DecompressBytes(packed, big.size()), big);
    EXPECT_EQ(ErrorOf([&] { DecompressBytes(packed.left(packed.size() / 2)); }),
              QStringLiteral("unexpected end of compressed data"));
    EXPECT_NE(ErrorOf([&] { DecompressBytes(QByteArray("not a zlib stream")); }), QStringLiteral("<no error>"));
}
