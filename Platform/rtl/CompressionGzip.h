#pragma once

#include "Platform/rtl/Compression.h"

// A gzip stream (a gzip file's whole content) inflated with the same errors and the same cap as
// DecompressBytes (Compression.cpp).
QByteArray DecompressGzip(const QByteArray &data, qsizetype maxSize = kMaxInflatedSize);
