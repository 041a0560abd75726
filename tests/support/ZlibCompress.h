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
