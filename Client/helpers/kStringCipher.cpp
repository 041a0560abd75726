/*
 * Turns short texts into Base64 cipher text and back, deriving the key anew for each run. Both
 * directions share one block routine, which fetches the key and wipes it after use, while its
 * callers handle the length block. The key-text source is shared state behind a lock; until one is
 * installed, the environment variable is read.
 */
#include "Client/helpers/kStringCipher.h"

#include "Platform/rtl/AnsiText.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

#include <memory>
#include <mutex>

namespace {

constexpr int BlockSize = 16;

std::mutex sourceLock;
std::function<QByteArray()> keySource;

// An installed source has the last word: its empty result is returned without falling back to the
// environment. It runs while the lock is held, so it must not call SetStringCipherKeySource, which
// takes the same lock.
QByteArray KeyText()
{
    {
        std::lock_guard<std::mutex> g(sourceLock);
        if (keySource)
            return keySource();
    }
    return qgetenv("DV_STRING_CIPHER_KEY");
}

[[noreturn]] void InvalidFormat() { throw Exception(QStringLiteral("Invalid file format")); }

// Runs every block through the cipher in one direction.
QByteArray Crypt(const QByteArray &input, bool encrypt)
{
    QByteArray key;
    BuildStringCipherKey(key);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // One spare block for OpenSSL's output. With padding off, the final call fails unless the
    // input was whole blocks.
    QByteArray out(input.size() + BlockSize, Qt::Uninitialized);
    int len1 = 0, len2 = 0;
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const bool ok = ctx
        && EVP_CipherInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, k, nullptr, encrypt ? 1 : 0) == 1
        && EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1
        && EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &len1,
                            reinterpret_cast<const unsigned char *>(input.constData()), int(input.size())) == 1
        && EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + len1, &len2) == 1;
    // Wiped before the check, so a failed run clears it too.
    key.fill('\0');
    if (!ok)
        throw Exception(QStringLiteral("The text cipher failed"));
    out.resize(len1 + len2);
    return out;
}

} // namespace

void SetStringCipherKeySource(std::function<QByteArray()> source)
{
    std::lock_guard<std::mutex> g(sourceLock);
    keySource = std::move(source);
}

void BuildStringCipherKey(QByteArray &key)
{
    QByteArray text = KeyText();
    if (text.isEmpty())
        throw Exception(QStringLiteral("The text cipher key is not configured: set DV_STRING_CIPHER_KEY to the text the "
                                       "application server uses (./run demo keeps its own in build/demo/cipher.key), "
                                       "or StringCipherKey under HKLM\\SOFTWARE\\Sorvel\\dv\\Client."));
    // A 256-byte buffer of the key text mixed with each byte's position, digested, then spread over 32
    // bytes with a position term, so that short key texts still give a full key.
    QByteArray buffer(256, '\0');
    // Key text bytes past the 256th have no effect. The position term wraps: i = 10 adds 317,
    // which counts as 61.
    for (int i = 0; i < 256; ++i)
        buffer[i] = char(quint8(text[i % text.size()]) + quint8(i * 31 + 7));
    const QByteArray digest = QCryptographicHash::hash(buffer, QCryptographicHash::Sha1);
    key.resize(32);
    // SHA-1 gives 20 bytes, so key bytes 20 to 31 reuse digest bytes 0 to 11 with another position
    // term: 5 for j = 0, but 265, cut to 9, for j = 20.
    for (int j = 0; j < 32; ++j)
        key[j] = char(quint8(digest[j % digest.size()]) ^ quint8(j * 13 + 5));
    buffer.fill('\0');
    text.fill('\0');
}

void EncryptText(const QString &plainText, QString &cipherText)
{
    const QByteArray plain = ToAnsi(plainText);
    // 20 bytes give one whole block and a final one of 4 text bytes, 11 zeros and the count 4.
    // Exactly 16 bytes still get a final block, all zeros.
    const qsizetype whole = plain.size() / BlockSize * BlockSize;
    QByteArray blocks = plain.left(whole);
    QByteArray last(BlockSize, '\0');
    const qsizetype remaining = plain.size() - whole;
    memcpy(last.data(), plain.constData() + whole, size_t(remaining));
    last[BlockSize - 1] = char(remaining);
    blocks += last;
    cipherText = QString::fromLatin1(Base64Encode(Crypt(blocks, true)));
}

void DecryptText(const QString &cipherText, QString &plainText)
{
    QByteArray raw;
    if (!TryBase64Decode(cipherText.toLatin1(), raw) || raw.isEmpty() || raw.size() % BlockSize != 0)
        InvalidFormat();
    const QByteArray plain = Crypt(raw, false);
    const qsizetype lastStart = plain.size() - BlockSize;
    const int count = quint8(plain[plain.size() - 1]);
    if (count >= BlockSize)
        InvalidFormat();
    // The filler between the remaining bytes and the count must be zeros.
    for (qsizetype i = lastStart + count; i < plain.size() - 1; ++i)
        if (plain[i] != '\0')
            InvalidFormat();
    // Assigned last, so a rejected text leaves the caller's plainText as it was.
    plainText = FromAnsi(plain.left(lastStart + count));
}
