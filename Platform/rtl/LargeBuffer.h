#pragma once

// Buffers of many megabytes that are written whole right after they are made (a message, its plain text).
// Fresh memory faults in page by page; on huge pages that is one fault per 2 MB instead of one per 4 KB,
// which on a virtual machine is most of the cost of the first write. The advice is a hint: without huge
// pages a buffer is as good.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Asks for huge pages over the whole pages of [data, data + size) when it spans at least one huge page.
void AdviseHugePages(void *data, qsizetype size);

// Room for more bytes at the end of a buffer written piece by piece up to megabytes (an XML text, a
// request block): it grows by doubling, as an append would, and its room is advised as above.
void ReserveAppend(QByteArray &buffer, qsizetype more);

// Uninitialised buffers of the size, advised as above.
QByteArray NewLargeBytes(qsizetype size);
QString NewLargeText(qsizetype size);

// The conversions of QString::toUtf8 and QString::fromUtf8, byte for byte and character for character,
// made in pieces of about `piece` units into one large buffer: neither conversion's own whole-size
// buffer is faulted in.
constexpr qsizetype kLargeTextPiece = 16 * 1024; // pieces and their conversions stay below malloc's mmap threshold
QByteArray Utf8OfLargeText(QStringView text, qsizetype piece = kLargeTextPiece);
QString TextOfLargeUtf8(QByteArrayView bytes, qsizetype piece = kLargeTextPiece);
