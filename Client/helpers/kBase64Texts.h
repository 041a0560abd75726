#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

class QIODevice;
class TField;
class Variant;

// The one Base64 flavour of the system (standard alphabet, "=" padding, no line breaks), packed Base64
// (a four-byte header and a zlib stream inside the Base64) and the texts that carry a file with its times
// and attributes. Memory streams are QByteArray; "any stream" is a QIODevice.

QString Base64EncodeBuffer(const char *buffer, qsizetype count);
QString StreamToBase64(const QByteArray &stream);
// The whole device from offset 0; the position is left at its end.
QString FileStreamToBase64(QIODevice &stream);
// "" for a blank variant (unassigned, empty or null).
QString ByteArrayToBase64(const Variant &bytes);
// Decoding never fails: characters outside the alphabet are skipped.
QByteArray Base64DecodeSkipping(const QByteArray &text);
// A whole text or a part of a longer one, decoded where it lies.
void Base64ToStream(QStringView text, QByteArray &stream);
Variant Base64ToByteArray(const QString &text);
// Written at the device's current position.
void Base64ToFileStream(const QString &text, QIODevice &stream);
// Little-endian pairs; an odd last byte is dropped.
QString Base64ToUnicodeText(const QString &text);
// The decoded bytes as they are, without unpacking.
void WriteBase64ToFile(const QString &text, const QString &fileName);
Variant AnsiTextToByteArray(const QByteArray &text);

QString PackStreamToBase64(const QByteArray &stream);
// Rewound to 0 and read whole.
QString PackFileStreamToBase64(QIODevice &stream);
// Appends PackFileStreamToBase64 of the device's content from its start to Text, reading and deflating
// it in slices, so that a large file never stands whole in memory beside its text.
void AppendPackedStreamBase64(QIODevice &stream, QString &Text);
QString PackByteArrayToBase64(const Variant &bytes);
// Packed or plain Base64; a packed text is inflated (capped), anything else is the decoded bytes.
void UnpackBase64ToStream(const QString &text, QByteArray &stream);
void UnpackBase64ToFile(const QString &text, QIODevice &stream);
QByteArray UnpackBase64(const QByteArray &text);

// 28 characters ending in "=".
QString Sha1Base64OfByteArray(const Variant &bytes);
QByteArray BlobFieldToText(const TField &field);

// The content as (packed) Base64 and the seven-number attribute text.
void ReadFileWithAttributes(const QString &fileName, bool packed, QString &content, QString &attributes);
void WriteFileWithAttributes(const QString &fileName, const QString &content, const QString &attributes);
// Element 0 the content bytes, 1..6 the FILETIME halves, 7 the attribute word.
void WriteFilePackage(const Variant &package, const QString &fileName);
