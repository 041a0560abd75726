#pragma once

#include "Platform/rtl/Compression.h"

#include <QByteArray>
#include <QString>

#include <array>

class QIODevice;
class Variant;

// What the payload codec needs of the certificate component; it hands whole envelopes over and takes the
// text back. The desktop client never passes one.
class IPayloadPKI
{
public:
    virtual ~IPayloadPKI() = default;
    virtual Variant EncryptOLD(const QString &text, bool compress) = 0;
    virtual Variant Encrypt(const QString &text, bool compress) = 0;
    virtual Variant EncryptNEW(const QString &text, bool compress) = 0;
    // A CryptoAPI status: 0 decrypted.
    virtual quint32 Decrypt(const Variant &data, QString &text) = 0;
    virtual QString GetErrorMsg() = 0;
};

constexpr int DECODE_OK = 0;
constexpr int DECODE_ERR_DECRYPT = 1;
constexpr int DECODE_ERR_DATA_NOT_CRYPTED = 2;
constexpr int DECODE_ERR_DATA_CRYPTED = 3;

constexpr quint32 NTE_BAD_DATA = 0x80090005u;
constexpr quint32 CRYPT_E_NO_DECRYPT_CERT = 0x8009200Cu;

Variant EncodePayload(const QString &Text, bool Compress, bool Encrypt, bool Flag, IPayloadPKI *PKI, quint8 Kind);
// The same encoding of a text the caller holds in UTF-8 (a serialised document): a UTF-8 envelope is built
// from the bytes as they stand; other kinds go through the text.
Variant EncodePayloadUtf8(const QByteArray &Utf8, bool Compress, bool Encrypt, bool Flag, IPayloadPKI *PKI, quint8 Kind);
int DecodePayload(const Variant &Payload, QString &Text, quint8 Mode, IPayloadPKI *PKI, bool &Compressed,
                  bool &Encrypted, quint8 &Kind);
// The same decoding for a reader of UTF-8 (the XML parser): a UTF-8 envelope's text stays bytes; other
// kinds are decoded to text and encoded once. An uncompressed envelope's text is not copied: Utf8 then
// refers into Payload's bytes and is valid only while Payload is.
int DecodePayloadUtf8(const Variant &Payload, QByteArray &Utf8, quint8 Mode, IPayloadPKI *PKI, bool &Compressed,
                      bool &Encrypted, quint8 &Kind);

void StreamToByteArray(const QByteArray &stream, Variant &out);
void ByteArrayToStream(const Variant &bytes, QByteArray &stream);
// Deflates from the source's current position to its end at level 1.
void CompressStream(QIODevice &source, QByteArray &target);
void DecompressStream(const QByteArray &source, QByteArray &target, qsizetype maxSize = kMaxInflatedSize);

Variant CompressTextUtf16(const QString &text);
QString DecompressTextUtf16(const Variant &bytes);
Variant CompressTextUtf16Envelope(const QString &text);
Variant TextToUtf16Envelope(const QString &text);
QString DecompressUtf16Envelope(const Variant &envelope);
QString Utf16EnvelopeToText(const Variant &envelope);
Variant CompressTextUtf8Envelope(const QString &text);
Variant TextToUtf8Envelope(const QString &text);
QString DecompressUtf8Envelope(const Variant &envelope);
QString Utf8EnvelopeToText(const Variant &envelope);
Variant DecompressByteArray(const Variant &bytes);

struct TPayloadFlags
{
    bool Compressed = false;
    bool Encrypted = false;
    bool Option = false;
    bool Utf8 = false;
};
TPayloadFlags UnpackPayloadFlags(quint8 flags);
void SetPayloadFlag(Variant &Payload, int bit, bool value);
