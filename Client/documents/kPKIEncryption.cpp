#include "Client/documents/kPKI.h"

#include "Platform/rtl/Compression.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/LargeBuffer.h"

#include <QIODevice>
#include <QtEndian>

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstring>

namespace {

// The codes a message made for another certificate gives; the payload codec treats them apart.
constexpr int kNteBadData = int(0x80090005u);
constexpr int kCryptENoDecryptCert = int(0x8009200Cu);

// The flag byte of an envelope.
constexpr quint8 kFlagCompressed = 0x01;
constexpr quint8 kFlagEncrypted = 0x02;
constexpr quint8 kFlagNewForm = 0x08;

// The old form's seed and the 3DES key lengths.
constexpr int kSeedLength = 77;
constexpr int kTripleDesKeyLength = 24;

// A session key blob: BLOBHEADER (SIMPLEBLOB, version 2, CALG_3DES) and the exchange algorithm
// (CALG_RSA_KEYX), then the key under RSA PKCS#1 v1.5, least significant byte first.
constexpr quint8 kSimpleBlob = 0x01;
constexpr quint8 kBlobVersion = 0x02;
constexpr quint32 kCalg3Des = 0x6603;
constexpr quint32 kCalgRsaKeyx = 0xA400;
constexpr int kSimpleBlobHeader = 12;

// OpenSSL's memory buffers and BIO calls count in int.
constexpr qsizetype kMaxBioBytes = 0x7FFFFFF0;

struct TEnvBioAllFree
{
    void operator()(BIO *b) const { BIO_free_all(b); }
};
struct TEnvCmsFree
{
    void operator()(CMS_ContentInfo *c) const { CMS_ContentInfo_free(c); }
};
struct TEnvCipherCtxFree
{
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
struct TEnvPkeyCtxFree
{
    void operator()(EVP_PKEY_CTX *c) const { EVP_PKEY_CTX_free(c); }
};

void PutLE32(char *at, quint32 value) { qToLittleEndian(value, at); }
quint32 GetLE32(const char *at) { return qFromLittleEndian<quint32>(at); }

// The old form's 8-byte blocks stand reversed: each block of `from` reversed into `to` (the same place or
// another), size a whole number of blocks.
void ReverseBlocks(const char *from, char *to, qsizetype size)
{
    for (qsizetype at = 0; at + 8 <= size; at += 8) {
        quint64 block;
        std::memcpy(&block, from + at, 8);
        block = qbswap(block);
        std::memcpy(to + at, &block, 8);
    }
}

// DES keys carry odd parity in the low bit of each byte, as generated keys do.
void SetOddParity(QByteArray &key)
{
    for (char &c : key) {
        auto b = quint8(c) & 0xFE;
        b |= (__builtin_popcount(b) % 2 == 0) ? 1 : 0;
        c = char(b);
    }
}

// The 3DES key that a SHA-1 value derives: the hash is longer than no key, so both pads are hashed and
// their digests joined, the key taken from the front (the provider's published derivation).
QByteArray DeriveTripleDesKey(const QByteArray &hash)
{
    QByteArray out;
    for (const char pad : {'\x36', '\x5C'}) {
        QByteArray buffer(64, pad);
        for (int i = 0; i < hash.size() && i < 64; ++i)
            buffer[i] = char(buffer[i] ^ hash[i]);
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_Digest(buffer.constData(), size_t(buffer.size()), md, &n, EVP_sha1(), nullptr);
        out.append(reinterpret_cast<const char *>(md), int(n));
    }
    out.truncate(kTripleDesKeyLength);
    SetOddParity(out);
    return out;
}

QByteArray Sha1Of(const QByteArray &bytes)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.constData(), size_t(bytes.size()), md, &n, EVP_sha1(), nullptr);
    return QByteArray(reinterpret_cast<const char *>(md), int(n));
}

// 3DES in CBC mode with an all-zero IV and PKCS#5 padding, fed in pieces.
class TTripleDesCbc
{
public:
    TTripleDesCbc(bool encrypt, const QByteArray &key) : FCtx(EVP_CIPHER_CTX_new())
    {
        const unsigned char iv[8] = {};
        FOk = FCtx && EVP_CipherInit_ex(FCtx.get(), EVP_des_ede3_cbc(), nullptr,
                                        reinterpret_cast<const unsigned char *>(key.constData()), iv, encrypt ? 1 : 0) == 1;
    }
    // The bytes written at `out` (room for size + 8), or -1.
    qsizetype Update(const char *in, qsizetype size, char *out)
    {
        qsizetype written = 0;
        // EVP counts in int: large inputs go in pieces.
        constexpr qsizetype kPiece = qsizetype(1) << 30;
        for (qsizetype at = 0; FOk && at < size; at += kPiece) {
            int n = 0;
            FOk = EVP_CipherUpdate(FCtx.get(), reinterpret_cast<unsigned char *>(out + written), &n,
                                   reinterpret_cast<const unsigned char *>(in + at), int(std::min(kPiece, size - at))) == 1;
            written += n;
        }
        return FOk ? written : -1;
    }
    // The last block (at most 8 bytes), or -1.
    qsizetype Final(char *out)
    {
        int n = 0;
        FOk = FOk && EVP_CipherFinal_ex(FCtx.get(), reinterpret_cast<unsigned char *>(out), &n) == 1;
        return FOk ? n : -1;
    }

private:
    std::unique_ptr<EVP_CIPHER_CTX, TEnvCipherCtxFree> FCtx;
    bool FOk = false;
};

// The whole input in one pass, written at `out` (room for size + 8). The bytes written, or -1.
qsizetype TripleDesPass(bool encrypt, const QByteArray &key, const char *in, qsizetype size, char *out)
{
    TTripleDesCbc des(encrypt, key);
    const qsizetype n = des.Update(in, size, out);
    const qsizetype last = n < 0 ? -1 : des.Final(out + n);
    return last < 0 ? -1 : n + last;
}

// The old form goes through the cipher in pieces small enough to stay in the cache while their blocks
// are reversed.
constexpr qsizetype kReversedPiece = 64 * 1024;

qsizetype TripleDesPassReversedOut(const QByteArray &key, const char *in, qsizetype size, char *out)
{
    TTripleDesCbc des(true, key);
    qsizetype written = 0;
    for (qsizetype at = 0;; at += kReversedPiece) {
        const bool lastPiece = at + kReversedPiece >= size;
        const qsizetype n = des.Update(in + at, std::min(kReversedPiece, size - at), out + written);
        const qsizetype last = n < 0 ? -1 : lastPiece ? des.Final(out + written + n) : 0;
        if (last < 0)
            return -1;
        ReverseBlocks(out + written, out + written, n + last);
        written += n + last;
        if (lastPiece)
            return written;
    }
}

qsizetype TripleDesPassReversedIn(const QByteArray &key, const char *in, qsizetype size, char *out)
{
    TTripleDesCbc des(false, key);
    std::unique_ptr<char[]> piece(new char[kReversedPiece]);
    qsizetype written = 0;
    for (qsizetype at = 0; at < size; at += kReversedPiece) {
        const qsizetype len = std::min(kReversedPiece, size - at);
        ReverseBlocks(in + at, piece.get(), len);
        const qsizetype n = des.Update(piece.get(), len, out + written);
        if (n < 0)
            return -1;
        written += n;
    }
    const qsizetype last = des.Final(out + written);
    return last < 0 ? -1 : written + last;
}

// A DER element within [at, end): its tag, where it starts, where its body starts and where it ends.
struct TDerItem
{
    quint8 Tag = 0;
    qsizetype Start = 0, Body = 0, End = 0;
};

// False for anything but a one-byte tag with a definite length that fits.
bool ReadDerItem(const uchar *d, qsizetype at, qsizetype end, TDerItem &item)
{
    if (end - at < 2 || (d[at] & 0x1F) == 0x1F)
        return false;
    item.Tag = d[at];
    item.Start = at;
    qsizetype body = at + 2;
    qsizetype len = d[at + 1];
    if (len >= 0x80) {
        const int n = int(len & 0x7F);
        if (n == 0 || n > 4 || end - body < n)
            return false;
        len = 0;
        for (int i = 0; i < n; ++i)
            len = (len << 8) | d[body + i];
        body += n;
    }
    if (len > end - body)
        return false;
    item.Body = body;
    item.End = body + len;
    return true;
}

QByteArray DerHeader(quint8 tag, qsizetype len)
{
    QByteArray h(1, char(tag));
    if (len < 0x80)
        return h + char(len);
    QByteArray n;
    for (qsizetype v = len; v; v >>= 8)
        n.prepend(char(v & 0xFF));
    return h + char(0x80 | n.size()) + n;
}

// An element rebuilt around a new body for its child `inner`: the bytes before and after the child kept.
QByteArray DerAround(const uchar *d, const TDerItem &outer, const TDerItem &inner, const QByteArray &innerBytes)
{
    const QByteArray body = QByteArray(reinterpret_cast<const char *>(d + outer.Body), inner.Start - outer.Body) + innerBytes
                            + QByteArray(reinterpret_cast<const char *>(d + inner.End), outer.End - inner.End);
    return DerHeader(outer.Tag, body.size()) + body;
}

// An enveloped message in DER whose encrypted content is one primitive string at the end of its content
// info: the message without that content (as if sent apart) and where the content lies. OpenSSL's parser
// copies the content whole; kept apart, it is decrypted where it lies. False for any other layout (BER's
// open lengths, a content in pieces), which is then parsed whole.
bool SplitEnvelopedContent(const char *data, qsizetype size, QByteArray &head, qsizetype &contentAt, qsizetype &contentSize)
{
    const auto *d = reinterpret_cast<const uchar *>(data);
    TDerItem info, type, explicit0, env, item, eci, contentType, algorithm, content;
    if (!ReadDerItem(d, 0, size, info) || info.Tag != 0x30 || !ReadDerItem(d, info.Body, info.End, type) || type.Tag != 0x06
        || !ReadDerItem(d, type.End, info.End, explicit0) || explicit0.Tag != 0xA0
        || !ReadDerItem(d, explicit0.Body, explicit0.End, env) || env.Tag != 0x30)
        return false;
    // The version, the originator's optional information and the recipients come before the content info.
    bool recipients = false;
    for (qsizetype at = env.Body;; at = item.End) {
        if (!ReadDerItem(d, at, env.End, item))
            return false;
        if (recipients && item.Tag == 0x30)
            break;
        recipients = recipients || item.Tag == 0x31;
    }
    eci = item;
    if (!ReadDerItem(d, eci.Body, eci.End, contentType) || contentType.Tag != 0x06
        || !ReadDerItem(d, contentType.End, eci.End, algorithm) || algorithm.Tag != 0x30
        || !ReadDerItem(d, algorithm.End, eci.End, content) || content.Tag != 0x80 || content.End != eci.End
        || content.End - content.Body > kMaxBioBytes)
        return false;
    const QByteArray eciBytes = DerHeader(eci.Tag, content.Start - eci.Body)
                                + QByteArray(data + eci.Body, content.Start - eci.Body);
    head = DerAround(d, info, explicit0, DerAround(d, explicit0, env, DerAround(d, env, eci, eciBytes)));
    contentAt = content.Body;
    contentSize = content.End - content.Body;
    return true;
}

// RSA PKCS#1 v1.5 with a public key, the result as long as the modulus (most significant byte first).
QByteArray RsaEncrypt(EVP_PKEY *key, const QByteArray &plain)
{
    std::unique_ptr<EVP_PKEY_CTX, TEnvPkeyCtxFree> ctx(EVP_PKEY_CTX_new(key, nullptr));
    size_t n = 0;
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1
        || EVP_PKEY_encrypt(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char *>(plain.constData()),
                            size_t(plain.size())) != 1)
        return QByteArray();
    QByteArray out(qsizetype(n), Qt::Uninitialized);
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &n,
                         reinterpret_cast<const unsigned char *>(plain.constData()), size_t(plain.size())) != 1)
        return QByteArray();
    out.truncate(qsizetype(n));
    return out;
}

// RSA PKCS#1 v1.5 with the private key; false when the block is not for this key.
bool RsaDecrypt(EVP_PKEY *key, const QByteArray &block, QByteArray &plain)
{
    std::unique_ptr<EVP_PKEY_CTX, TEnvPkeyCtxFree> ctx(EVP_PKEY_CTX_new(key, nullptr));
    size_t n = 0;
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1
        || EVP_PKEY_decrypt(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char *>(block.constData()),
                            size_t(block.size())) != 1)
        return false;
    plain.resize(qsizetype(n));
    if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()), &n,
                         reinterpret_cast<const unsigned char *>(block.constData()), size_t(block.size())) != 1)
        return false;
    plain.truncate(qsizetype(n));
    return true;
}

QByteArray SimpleBlobFor(EVP_PKEY *exchangeKey, const QByteArray &sessionKey)
{
    QByteArray wrapped = RsaEncrypt(exchangeKey, sessionKey);
    if (wrapped.isEmpty())
        return QByteArray();
    std::reverse(wrapped.begin(), wrapped.end());
    QByteArray blob(kSimpleBlobHeader, '\0');
    blob[0] = char(kSimpleBlob);
    blob[1] = char(kBlobVersion);
    PutLE32(blob.data() + 4, kCalg3Des);
    PutLE32(blob.data() + 8, kCalgRsaKeyx);
    return blob + wrapped;
}

// The session key of a blob made for the private key; empty when the blob is not one or not for it.
QByteArray SessionKeyFromBlob(EVP_PKEY *privateKey, const QByteArray &blob)
{
    if (blob.size() <= kSimpleBlobHeader || quint8(blob[0]) != kSimpleBlob || GetLE32(blob.constData() + 4) != kCalg3Des)
        return QByteArray();
    QByteArray wrapped = blob.mid(kSimpleBlobHeader);
    std::reverse(wrapped.begin(), wrapped.end());
    QByteArray key;
    if (!RsaDecrypt(privateKey, wrapped, key) || key.size() != kTripleDesKeyLength)
        return QByteArray();
    return key;
}

// The text's UTF-16LE bytes where they lie, for as long as the text lives.
QByteArray ContentOf(const QString &text)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

QString TextOfUtf16(const QByteArray &bytes)
{
    QString text = NewLargeText(bytes.size() / 2);
    std::memcpy(text.data(), bytes.constData(), size_t(text.size()) * sizeof(QChar));
    return text;
}

} // namespace

// ---- encrypting ----------------------------------------------------------------------------------------

void TkPKI::RequireRecipientForEncryption()
{
    Initialize();
    if (!FRecipientCert)
        throw Exception(QStringLiteral("Error when encrypting: Missing certificate!"));
}

QByteArray TkPKI::CmsEnvelope(const QByteArray &content, qsizetype headroom)
{
    const auto encryptFail = [](const char *step) {
        return Exception(QStringLiteral("Error when encrypting (%1 error: ").arg(QLatin1String(step)) + PkiErrorText()
                         + QLatin1Char(')'));
    };
    const EVP_CIPHER *cipher = EVP_get_cipherbyname(FContentCipher);
    if (!cipher || content.size() > kMaxBioBytes)
        throw encryptFail("CryptEncryptMessage2");
    STACK_OF(X509) *recipients = sk_X509_new_null();
    sk_X509_push(recipients, FRecipientCert->Cert());
    // Built without its content, which then goes through the cipher in one write into a buffer of its
    // final size: the content's memory buffer never grows by copies.
    std::unique_ptr<CMS_ContentInfo, TEnvCmsFree> cms(CMS_encrypt(recipients, nullptr, cipher, CMS_BINARY | CMS_PARTIAL));
    sk_X509_free(recipients);
    if (!cms)
        throw encryptFail("CryptEncryptMessage2");
    const int block = std::max(1, EVP_CIPHER_get_block_size(cipher));
    BUF_MEM *sink = BUF_MEM_new();
    BIO *sinkBio = sink ? BIO_new(BIO_s_mem()) : nullptr;
    if (sinkBio) {
        sink->max = size_t(content.size() / block + 1) * size_t(block);
        sink->data = static_cast<char *>(OPENSSL_malloc(sink->max));
        AdviseHugePages(sink->data, qsizetype(sink->max));
    }
    if (!sinkBio || !sink->data) {
        BUF_MEM_free(sink);
        BIO_free(sinkBio);
        throw encryptFail("CryptEncryptMessage2");
    }
    BIO_set_mem_buf(sinkBio, sink, BIO_CLOSE);
    // The chain owns the sink from here; the finished content keeps the sink's bytes.
    std::unique_ptr<BIO, TEnvBioAllFree> chain(CMS_dataInit(cms.get(), sinkBio));
    if (!chain) {
        BIO_free(sinkBio);
        throw encryptFail("CryptEncryptMessage2");
    }
    if ((!content.isEmpty() && BIO_write(chain.get(), content.constData(), int(content.size())) != int(content.size()))
        || BIO_flush(chain.get()) != 1 || CMS_dataFinal(cms.get(), chain.get()) != 1)
        throw encryptFail("CryptEncryptMessage2");
    chain.reset();
    const int n = i2d_CMS_ContentInfo(cms.get(), nullptr);
    if (n <= 0)
        throw encryptFail("CryptEncryptMessage1");
    QByteArray out = NewLargeBytes(headroom + n);
    auto *p = reinterpret_cast<unsigned char *>(out.data() + headroom);
    if (i2d_CMS_ContentInfo(cms.get(), &p) != n)
        throw encryptFail("CryptEncryptMessage2");
    return out;
}

void TkPKI::EncryptCMSForm(const QByteArray &content, QByteArray &aDest, bool Compress)
{
    RequireRecipientForEncryption();
    QByteArray out = CmsEnvelope(Compress ? CompressBytes(content) : content, 6);
    out[0] = char(kFlagEncrypted | (Compress ? kFlagCompressed : 0));
    out[1] = 0;
    PutLE32(out.data() + 2, 0);
    aDest = std::move(out);
}

void TkPKI::Encrypt(QIODevice &SS, QByteArray &aDest, bool Compress)
{
    RequireRecipientForEncryption();
    // No old form exists for a stream: the destination stays as it was.
    if (FForceOldCrypt && AutoEncryptMode)
        return;
    if (!SS.isSequential())
        SS.seek(0);
    EncryptCMSForm(SS.readAll(), aDest, Compress);
}

void TkPKI::Encrypt(const QByteArray &aSrc, QByteArray &aDest, bool Compress)
{
    RequireRecipientForEncryption();
    if (FForceOldCrypt && AutoEncryptMode) {
        EncryptOLD(aSrc, aDest, Compress);
        return;
    }
    EncryptCMSForm(aSrc, aDest, Compress);
}

void TkPKI::Encrypt(const QString &aSrc, QByteArray &aDest, bool Compress)
{
    RequireRecipientForEncryption();
    if (FForceOldCrypt && AutoEncryptMode) {
        EncryptOLD(aSrc, aDest, Compress);
        return;
    }
    EncryptCMSForm(ContentOf(aSrc), aDest, Compress);
}

void TkPKI::EncryptCMS(const QString &aSrc, QByteArray &aDest, bool Compress)
{
    RequireRecipientForEncryption();
    const QByteArray content = Utf8OfLargeText(aSrc);
    aDest = CmsEnvelope(Compress ? CompressBytes(content) : content, 0);
}

void TkPKI::EncryptOldForm(const QByteArray &content, QByteArray &aDest, bool Compress)
{
    RequireRecipientForEncryption();
    // The seed only has to be unpredictable: the receiver decrypts it and never derives it from the text.
    QByteArray seed(kSeedLength, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(seed.data()), kSeedLength) != 1)
        throw Exception(QStringLiteral("Error when encrypting (CryptDeriveKey error: ") + PkiErrorText() + QLatin1Char(')'));
    QByteArray key = DeriveTripleDesKey(Sha1Of(seed));
    QByteArray wrapped = RsaEncrypt(FRecipientCert->PublicKey(), seed);
    seed.fill('\0');
    if (wrapped.isEmpty()) {
        key.fill('\0');
        throw Exception(QStringLiteral("Error when encrypting (CryptEncrypt3 error: ") + PkiErrorText() + QLatin1Char(')'));
    }
    std::reverse(wrapped.begin(), wrapped.end());
    const QByteArray packed = Compress ? CompressBytes(content) : QByteArray();
    const QByteArray &plain = Compress ? packed : content;
    const qsizetype head = 6 + wrapped.size();
    QByteArray out = NewLargeBytes(head + plain.size() + 8);
    out[0] = char(kFlagEncrypted | (Compress ? kFlagCompressed : 0));
    out[1] = 0;
    PutLE32(out.data() + 2, quint32(wrapped.size()));
    std::copy(wrapped.cbegin(), wrapped.cend(), out.begin() + 6);
    const qsizetype n = TripleDesPassReversedOut(key, plain.constData(), plain.size(), out.data() + head);
    key.fill('\0');
    if (n < 0)
        throw Exception(QStringLiteral("Error when encrypting (CryptEncrypt2 error: ") + PkiErrorText() + QLatin1Char(')'));
    out.truncate(head + n);
    aDest = std::move(out);
}

void TkPKI::EncryptOLD(const QByteArray &aSrc, QByteArray &aDest, bool Compress) { EncryptOldForm(aSrc, aDest, Compress); }
void TkPKI::EncryptOLD(const QString &aSrc, QByteArray &aDest, bool Compress) { EncryptOldForm(ContentOf(aSrc), aDest, Compress); }

void TkPKI::CreateSessionKey()
{
    RequireRecipientForEncryption();
    ReleaseSessionKey();
    QByteArray key(kTripleDesKeyLength, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), kTripleDesKeyLength) != 1)
        throw Exception(QStringLiteral("Error when creating session key (CryptGenKey error: ") + PkiErrorText() + QLatin1Char(')'));
    SetOddParity(key);
    FSessionKey = key;
    const QByteArray forRecipient = SimpleBlobFor(FRecipientCert->PublicKey(), key);
    if (forRecipient.isEmpty())
        throw Exception(QStringLiteral("Error when exporting session key (CryptExportKey error: ") + PkiErrorText() + QLatin1Char(')'));
    // Inside the transaction server the key also goes wrapped for the own key, for the sender's copy.
    QByteArray forSender;
    if (RunningInsideMTS && FMyCert) {
        forSender = SimpleBlobFor(FMyCert->PublicKey(), key);
        if (forSender.isEmpty())
            throw Exception(QStringLiteral("Error when exporting session key (CryptExportKey2 error: ") + PkiErrorText() + QLatin1Char(')'));
    }
    key.fill('\0');
    QByteArray area(5, Qt::Uninitialized);
    area[0] = 1;
    PutLE32(area.data() + 1, quint32(forRecipient.size()));
    FSessionKeyArea = area + forRecipient + forSender;
}

void TkPKI::EncryptNEW(const QString &aSrc, QByteArray &aDest, bool Compress)
{
    RequireRecipientForEncryption();
    QByteArray content = Utf8OfLargeText(aSrc);
    if (Compress)
        content = CompressBytes(content);
    if (FSessionKey.isEmpty())
        CreateSessionKey();
    const qsizetype s = FSessionKeyArea.size();
    const qsizetype head = 14 + s;
    QByteArray out = NewLargeBytes(head + content.size() + 8);
    out[0] = char(kFlagEncrypted | kFlagNewForm | (Compress ? kFlagCompressed : 0));
    out[1] = 0;
    PutLE32(out.data() + 2, 0);
    PutLE32(out.data() + 6, quint32(s));
    std::copy(FSessionKeyArea.cbegin(), FSessionKeyArea.cend(), out.begin() + 10);
    const qsizetype n = TripleDesPass(true, FSessionKey, content.constData(), content.size(), out.data() + head);
    if (n < 0)
        throw Exception(QStringLiteral("Error when encrypting 3DES (CryptEncrypt3 error: ") + PkiErrorText() + QLatin1Char(')'));
    if (n % 8 != 0)
        throw Exception(QStringLiteral("Error when encrypting 3DES (Final encrypted chunk doesn't reach the expected size!)"));
    PutLE32(out.data() + 10 + s, quint32(n));
    out.truncate(head + n);
    aDest = std::move(out);
}

void TkPKI::Test()
{
    RequireRecipientForEncryption();
    if (!FMyCert || !FMyCert->HasKey())
        throw Exception(PkiNotFoundText());
    QByteArray key(kTripleDesKeyLength, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), kTripleDesKeyLength) != 1)
        throw Exception(PkiErrorText());
    const QByteArray blob = SimpleBlobFor(FRecipientCert->PublicKey(), key);
    if (blob.isEmpty())
        throw Exception(PkiErrorText());
    QByteArray imported = SessionKeyFromBlob(FMyCert->Key(), blob);
    const bool same = imported == key;
    key.fill('\0');
    imported.fill('\0');
    if (!same)
        throw Exception(PkiErrorText(QStringLiteral("Bad Data.")));
}

// ---- decrypting ----------------------------------------------------------------------------------------

int TkPKI::DecryptFail(int code, const QString &text)
{
    ERR_clear_error();
    FErrorMsg = text;
    return code;
}

int TkPKI::DecryptCmsBytes(const char *data, qsizetype size, QByteArray &plain, const QString &step1, const QString &step2)
{
    // Parsed where it lies, the encrypted content apart where the layout allows.
    QByteArray head;
    qsizetype contentAt = 0, contentSize = 0;
    const bool apart = SplitEnvelopedContent(data, size, head, contentAt, contentSize);
    const auto *at = reinterpret_cast<const unsigned char *>(apart ? head.constData() : data);
    std::unique_ptr<CMS_ContentInfo, TEnvCmsFree> cms(d2i_CMS_ContentInfo(nullptr, &at, long(apart ? head.size() : size)));
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_enveloped)
        return DecryptFail(kNteBadData, step1 + PkiErrorText(QStringLiteral("Bad Data.")));
    if (!FMyCert || !FMyHasPrivateKey || !FMyCert->HasKey())
        return DecryptFail(kCryptENoDecryptCert, step2 + QStringLiteral("Cannot find the certificate and private key for decryption."));
    // The message must name the own certificate among its recipients; another's gives its own code.
    bool forUs = false;
    STACK_OF(CMS_RecipientInfo) *infos = CMS_get0_RecipientInfos(cms.get());
    for (int i = 0; infos && i < sk_CMS_RecipientInfo_num(infos); ++i)
        if (CMS_RecipientInfo_type(sk_CMS_RecipientInfo_value(infos, i)) == CMS_RECIPINFO_TRANS
            && CMS_RecipientInfo_ktri_cert_cmp(sk_CMS_RecipientInfo_value(infos, i), FMyCert->Cert()) == 0)
            forUs = true;
    if (!forUs)
        return DecryptFail(kCryptENoDecryptCert, step2 + QStringLiteral("Cannot find the certificate and private key for decryption."));
    // The content is read out of the cipher straight into a buffer of the encrypted content's size, which
    // the plain bytes never exceed.
    const auto badData = [&] { return DecryptFail(kNteBadData, step2 + PkiErrorText(QStringLiteral("Bad Data."))); };
    ASN1_OCTET_STRING **encrypted = CMS_get0_content(cms.get());
    if ((!apart && (!encrypted || !*encrypted)) || CMS_decrypt_set1_pkey(cms.get(), FMyCert->Key(), FMyCert->Cert()) != 1)
        return badData();
    BIO *content = apart ? BIO_new_mem_buf(data + contentAt, int(contentSize)) : nullptr;
    if (apart && !content)
        return badData();
    std::unique_ptr<BIO, TEnvBioAllFree> chain(CMS_dataInit(cms.get(), content));
    if (!chain) {
        BIO_free(content);
        return badData();
    }
    QByteArray out = NewLargeBytes(apart ? contentSize : ASN1_STRING_length(*encrypted));
    for (qsizetype got = 0;;) {
        if (got == out.size())
            out.resize(got + 4096); // a cipher without padding may fill it to the end
        const int n = BIO_read(chain.get(), out.data() + got, int(std::min(out.size() - got, kMaxBioBytes)));
        if (n <= 0) {
            // The end of the content, or a wrong key or padding, which the cipher's status tells apart.
            if (n < 0 || BIO_get_cipher_status(chain.get()) <= 0)
                return badData();
            out.truncate(got);
            break;
        }
        got += n;
    }
    plain = std::move(out);
    return 0;
}

int TkPKI::DecryptCMS(const QByteArray &aSrc, QByteArray &aDest)
{
    Initialize();
    QByteArray plain;
    const int rc = DecryptCmsBytes(aSrc.constData(), aSrc.size(), plain, QStringLiteral("CryptDecryptMessage1: "),
                                   QStringLiteral("CryptDecryptMessage2: "));
    if (rc == 0)
        aDest = std::move(plain);
    return rc;
}

int TkPKI::ImportSessionKeyArea(const char *area, qsizetype s)
{
    if (s < 5 || quint8(area[0]) != 1)
        return 0;
    const quint32 n = GetLE32(area + 1);
    if (qsizetype(n) > s - 5)
        return DecryptFail(kNteBadData, QStringLiteral("CryptDecrypt2: Bad Data."));
    ReleaseSessionKey();
    if (!FMyCert || !FMyCert->HasKey())
        return DecryptFail(kCryptENoDecryptCert, Txt(QStringLiteral("Napaka pri prirejanju ključa seje(CryptImportKey error: "),
                                                     QStringLiteral("Error when importing session key (CryptImportKey error: "))
                                                         + PkiNotFoundText() + QLatin1Char(')'));
    QByteArray key = SessionKeyFromBlob(FMyCert->Key(), QByteArray(area + 5, qsizetype(n)));
    if (key.isEmpty())
        return DecryptFail(kNteBadData, Txt(QStringLiteral("Napaka pri prirejanju ključa seje(CryptImportKey error: "),
                                            QStringLiteral("Error when importing session key (CryptImportKey error: "))
                                                + PkiErrorText(QStringLiteral("Bad Data.")) + QLatin1Char(')'));
    FSessionKey = key;
    key.fill('\0');
    // The sender's echo blob goes back with the replies, laid out as the first blob is, so that the
    // sender finds its own copy of the key.
    const QByteArray echo(area + 5 + n, s - 5 - qsizetype(n));
    if (!RunningInsideMTS && !echo.isEmpty()) {
        QByteArray mine(5, Qt::Uninitialized);
        mine[0] = 0;
        PutLE32(mine.data() + 1, quint32(echo.size()));
        FSessionKeyArea = mine + echo;
    }
    return 0;
}

int TkPKI::DecryptEnvelope(const QByteArray &aSrc, QByteArray &plain, bool &isText16, bool eightBit)
{
    Initialize();
    if (!FMyCert)
        return DecryptFail(-1, QStringLiteral("Certificate missing!"));
    const QString cms1 = eightBit ? QStringLiteral("CryptDecryptMessage1 error: ") : QStringLiteral("CryptDecryptMessage1: ");
    const QString cms2 = eightBit ? QStringLiteral("CryptDecryptMessage2 error: ") : QStringLiteral("CryptDecryptMessage2: ");
    if (aSrc.size() < 6)
        return DecryptFail(kNteBadData, cms1 + QStringLiteral("Bad Data."));
    const char *data = aSrc.constData();
    const quint8 flags = quint8(data[0]);
    const quint32 k = GetLE32(data + 2);
    QByteArray raw;
    isText16 = true;
    if ((flags & kFlagNewForm) && !eightBit) {
        isText16 = false;
        if (aSrc.size() < 10)
            return DecryptFail(kNteBadData, QStringLiteral("CryptDecrypt2: Bad Data."));
        const qsizetype s = qsizetype(GetLE32(data + 6));
        if (s > aSrc.size() - 14)
            return DecryptFail(kNteBadData, QStringLiteral("CryptDecrypt2: Bad Data."));
        if (const int rc = ImportSessionKeyArea(data + 10, s))
            return rc;
        if (FSessionKey.isEmpty())
            return DecryptFail(-1, QStringLiteral("Session key missing!"));
        const qsizetype c = qsizetype(GetLE32(data + 10 + s));
        if (c > aSrc.size() - 14 - s)
            return DecryptFail(kNteBadData, QStringLiteral("CryptDecrypt2: Bad Data."));
        if (c % 8 != 0)
            return DecryptFail(-1, QStringLiteral("Decrypted chunk doesn't reach expected size!"));
        raw = NewLargeBytes(c + 8);
        const qsizetype n = TripleDesPass(false, FSessionKey, data + 14 + s, c, raw.data());
        if (n < 0)
            return DecryptFail(kNteBadData, QStringLiteral("CryptDecrypt2: ") + PkiErrorText(QStringLiteral("Bad Data.")));
        raw.truncate(n);
    } else if (k != 0) {
        if (!FMyCert->HasKey() || !FMyHasPrivateKey)
            return DecryptFail(kCryptENoDecryptCert, QStringLiteral("CryptDecrypt2: ") + PkiNotFoundText());
        const qsizetype block = EVP_PKEY_get_size(FMyCert->Key());
        if (block <= 0)
            return DecryptFail(kNteBadData, QStringLiteral("CryptGetKeyParam: ") + PkiErrorText());
        if (qsizetype(k) > aSrc.size() - 6 || qsizetype(k) % block != 0)
            return DecryptFail(kNteBadData, QStringLiteral("CryptDecrypt2: Bad Data."));
        QByteArray seed;
        for (qsizetype at = 0; at < qsizetype(k); at += block) {
            QByteArray piece(data + 6 + at, block);
            std::reverse(piece.begin(), piece.end());
            QByteArray part;
            if (!RsaDecrypt(FMyCert->Key(), piece, part))
                return DecryptFail(kNteBadData, (at + block < qsizetype(k) ? QStringLiteral("CryptDecrypt1: ") : QStringLiteral("CryptDecrypt2: "))
                                                        + PkiErrorText(QStringLiteral("Bad Data.")));
            seed += part;
        }
        QByteArray key = DeriveTripleDesKey(Sha1Of(seed));
        seed.fill('\0');
        const qsizetype at = 6 + qsizetype(k);
        const qsizetype c = aSrc.size() - at;
        if (c % 8 != 0)
            return DecryptFail(kNteBadData, QStringLiteral("CryptDecrypt2: Bad Data."));
        raw = NewLargeBytes(c + 8);
        const qsizetype n = TripleDesPassReversedIn(key, data + at, c, raw.data());
        key.fill('\0');
        if (n < 0)
            return DecryptFail(kNteBadData, QStringLiteral("CryptDecrypt2: ") + PkiErrorText(QStringLiteral("Bad Data.")));
        raw.truncate(n);
    } else {
        if (const int rc = DecryptCmsBytes(data + 6, aSrc.size() - 6, raw, cms1, cms2))
            return rc;
    }
    if (flags & kFlagCompressed) {
        try {
            raw = DecompressBytes(raw);
        } catch (const std::exception &e) {
            return DecryptFail(kNteBadData, QString::fromUtf8(e.what()));
        }
    }
    plain = std::move(raw);
    return 0;
}

int TkPKI::Decrypt(const QByteArray &aSrc, QString &aDest)
{
    QByteArray plain;
    bool text16 = true;
    const int rc = DecryptEnvelope(aSrc, plain, text16, false);
    if (rc == 0)
        aDest = text16 ? TextOfUtf16(plain) : TextOfLargeUtf8(plain);
    return rc;
}

int TkPKI::Decrypt(const QByteArray &aSrc, QIODevice &aDestStream)
{
    QByteArray plain;
    bool text16 = true;
    const int rc = DecryptEnvelope(aSrc, plain, text16, false);
    if (rc == 0 && aDestStream.write(plain) != plain.size())
        return DecryptFail(kNteBadData, aDestStream.errorString());
    return rc;
}

int TkPKI::Decrypt(const QByteArray &aSrc, QByteArray &aDest)
{
    QByteArray plain;
    bool text16 = true;
    const int rc = DecryptEnvelope(aSrc, plain, text16, true);
    if (rc == 0)
        aDest = std::move(plain);
    return rc;
}
