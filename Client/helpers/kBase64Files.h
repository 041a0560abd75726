#pragma once

#include <QString>

class QIODevice;

// Files as the Base64 texts that the server's messages carry, read and written piece by piece: a file of
// any size costs its text and a few small buffers, never a whole second copy of its bytes.

// The device's bytes from its current position to its end as plain Base64, or as packed Base64 (the
// signature, the payload size modulo 255 and a level-1 zlib stream, as PackStreamToBase64 writes it).
// Appended to out, which grows once by the expected length.
void AppendDeviceBase64(QString &out, QIODevice &device, bool packed);
// The file's content; raises naming the file when it cannot be read.
void AppendFileBase64(QString &out, const QString &fileName, bool packed);
QString FileToBase64(const QString &fileName, bool packed);

// Decodes Base64 onto the device at its position; with unpack a packed text (recognised by its
// signature) is inflated, capped at kMaxInflatedSize, as UnpackBase64ToStream does. Characters outside
// the alphabet are skipped. Raises on a broken packed stream or a failed write.
void Base64ToDevice(const QString &text, QIODevice &device, bool unpack);
// The file created or overwritten; raises naming the file when it cannot be written.
void Base64ToFile(const QString &text, const QString &fileName, bool unpack);
