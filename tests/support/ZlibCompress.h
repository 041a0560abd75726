#pragma once

#include <QByteArray>

#include <zlib.h>

// zlib at level 1, written independently of the codecs under test, so that tests do not lean on our encoder.
inline QByteArray ZlibCompress(const QByteArray &data)
{
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.constData()),
              uLong(data.size()), 1);
    out.truncate(qsizetype(size));
    return out;
}

// A zlib stream of head followed by fill bytes up to size in all, deflated a piece at a time so that the
// whole text never exists: a small stream that inflates to a great deal.
inline QByteArray ZlibCompressRepeated(const QByteArray &head, char fill, qsizetype size, int level = 9)
{
    z_stream zs{};
    deflateInit(&zs, level);
    QByteArray piece(qMax<qsizetype>(1 << 20, head.size()), fill);
    piece.replace(0, head.size(), head);
    QByteArray out;
    char buffer[1 << 16];
    qsizetype left = size;
    int flush = Z_NO_FLUSH;
    do {
        const qsizetype chunk = qMin<qsizetype>(left, piece.size());
        left -= chunk;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        zs.next_in = reinterpret_cast<Bytef *>(piece.data());
        zs.avail_in = uInt(chunk);
        do {
            zs.next_out = reinterpret_cast<Bytef *>(buffer);
            zs.avail_out = sizeof buffer;
            deflate(&zs, flush);
            out.append(buffer, qsizetype(sizeof buffer - zs.avail_out));
        } while (zs.avail_out == 0);
        piece.fill(fill);
    } while (flush != Z_FINISH);
    deflateEnd(&zs);
    return out;
}
