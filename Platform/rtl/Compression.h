#pragma once

#include <QByteArray>

#include <functional>

// zlib streams (two-byte header, deflate data, Adler-32) as the server, the payload envelopes, packed Base64
// and the stored files carry them. Deflating is at level 1; inflating is always capped, so that a small
// stream cannot grow into gigabytes.

// The largest text any reader of the system accepts: the XML reader's cap on its input. Nothing is
// inflated that could not be read afterwards.
constexpr qsizetype kMaxInflatedSize = qsizetype(512) * 1024 * 1024;

QByteArray CompressBytes(const char *data, qsizetype size);
QByteArray CompressBytes(const QByteArray &data);
// Raises for a broken or truncated stream, and stops with "inflated data exceeds N bytes" as soon as the
// output would pass maxSize.
QByteArray DecompressBytes(const char *data, qsizetype size, qsizetype maxSize = kMaxInflatedSize);
QByteArray DecompressBytes(const QByteArray &data, qsizetype maxSize = kMaxInflatedSize);

// The most a zlib stream of that size can inflate to (deflate packs no more than 1032 bytes into one),
// capped at maxSize. Output room reserved at this size once is never copied to grow; what is not
// written is never touched and costs no memory.
qsizetype InflatedSizeBound(qsizetype compressedSize, qsizetype maxSize);

// Inflates piece by piece: sink receives each piece as it is produced, so the caller converts or stores
// the output without a whole intermediate copy. The same errors and the same cap as DecompressBytes.
using TInflateSink = std::function<void(const char *data, qsizetype size)>;
void InflateInPieces(const char *data, qsizetype size, qsizetype maxSize, const TInflateSink &sink);
