/*
 * Handles passwords in two separate ways: a reversible AES cipher for texts in transit, and a
 * salted one-way hash for stored ones. DecipherPassword and EncipherText are inverses sharing
 * CipherKey, AesEcb and one block layout, so a change to any of these must suit both.
 * PasswordMatches repeats the derivation of HashPassword with the stored salt and compares the
 * results. The cipher works on the 8-bit text, the hash on UTF-8.
 */
#include "StandIn/AppServer/Passwords.h"

#include "Platform/rtl/AnsiText.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace {

// Not stored beside the salt and hash, so changing it makes every hash made before fail to match.
constexpr int kPasswordRounds = 10000;

// The server is another program than the client: it reads the enciphered log-in password with its own
// code, from the same key setting, so that the tests check the client's cipher against a second reading.

QByteArray CipherKey()
{
    // An unset or empty setting gives an empty key, which both callers take as failure; it also
    // keeps the modulo below from dividing by zero.
    QByteArray text = qgetenv("DV_STRING_CIPHER_KEY");
    if (text.isEmpty())
        return QByteArray();
    QByteArray buffer(256, '\0');
    for (int i = 0; i < 256; ++i)
        buffer[i] = char(quint8(text[i % text.size()]) + quint8(i * 31 + 7));
    const QByteArray digest = QCryptographicHash::hash(buffer, QCryptographicHash::Sha1);
    // The SHA-1 digest has 20 bytes and the key needs 32, so the digest starts again at j = 20,
    // where byte 0 is combined with 265 mod 256 = 9 instead of 5.
    QByteArray key(32, '\0');
    for (int j = 0; j < 32; ++j)
        key[j] = char(quint8(digest[j % digest.size()]) ^ quint8(j * 13 + 5));
    buffer.fill('\0');
    text.fill('\0');
    return key;
}

// AES-256 in ECB mode over whole blocks, no padding; false when the library refuses.
bool AesEcb(bool encrypt, const QByteArray &key, const QByteArray &in, QByteArray &out)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // The spare block is room for what EVP_CipherUpdate may write beyond the input's length; the
    // resize at the end cuts it off.
    out = QByteArray(in.size() + 16, '\0');
    int n1 = 0, n2 = 0;
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    const auto *i = reinterpret_cast<const unsigned char *>(in.constData());
    // With padding off, the final call fails unless the input is whole 16-byte blocks. The key is
    // passed without a length, so it must hold 32 bytes.
    const bool ok = ctx && EVP_CipherInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, k, nullptr, encrypt ? 1 : 0) == 1 &&
                    EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
                    EVP_CipherUpdate(ctx.get(), o, &n1, i, int(in.size())) == 1 &&
                    EVP_CipherFinal_ex(ctx.get(), o + n1, &n2) == 1;
    if (!ok)
        return false;
    out.resize(n1 + n2);
    return true;
}

} // namespace

bool DecipherPassword(const QString &cipherText, QString &plain)
{
    QByteArray raw;
    // The check for empty data also protects the read of the last byte further down.
    if (!TryBase64Decode(cipherText.toLatin1(), raw) || raw.isEmpty() || raw.size() % 16 != 0)
        return false;
    QByteArray key = CipherKey();
    if (key.isEmpty())
        return false;
    QByteArray out;
    const bool ok = AesEcb(false, key, raw, out);
    key.fill('\0');
    if (!ok)
        return false;
    // The last byte tells how many text bytes the last block holds, 0 to 15. For a 20-byte
    // password the output has 32 bytes, the count is 4, bytes 20 to 30 must be zero and the first
    // 20 are the text. A wrong key usually shows up here as an impossible count or a filler that
    // is not zero.
    const int count = quint8(out[out.size() - 1]);
    if (count >= 16)
        return false;
    const qsizetype lastStart = out.size() - 16;
    for (qsizetype i = lastStart + count; i < out.size() - 1; ++i)
        if (out[i] != '\0')
            return false;
    plain = FromAnsi(out.left(lastStart + count));
    out.fill('\0');
    return true;
}

bool EncipherText(const QString &plain, QString &cipherText)
{
    QByteArray key = CipherKey();
    if (key.isEmpty())
        return false;
    // Whole blocks of the 8-bit text, then a block with the rest, zero-filled, its count in the last byte.
    QByteArray in = ToAnsi(plain);
    // The closing block is added even when nothing is left over: 16 bytes of text give two blocks,
    // the second with count 0, and an empty text gives one block of zeros.
    const qsizetype whole = in.size() / 16 * 16;
    QByteArray last = in.mid(whole);
    const int count = int(last.size());
    last.resize(16, '\0');
    last[15] = char(count);
    in = in.left(whole) + last;
    QByteArray out;
    const bool ok = AesEcb(true, key, in, out);
    key.fill('\0');
    in.fill('\0');
    if (!ok)
        return false;
    cipherText = QString::fromLatin1(Base64Encode(out));
    return true;
}

bool PasswordMatches(const QString &password, const QString &saltHex, const QString &hashHex)
{
    const QByteArray salt = QByteArray::fromHex(saltHex.toLatin1());
    const QByteArray expected = QByteArray::fromHex(hashHex.toLatin1());
    // The comparison below reads 32 bytes, so a stored hash of another length must be turned away
    // first. An account without salt or hash matches no password.
    if (salt.isEmpty() || expected.size() != 32)
        return false;
    const QByteArray utf8 = password.toUtf8();
    unsigned char actual[32];
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), kPasswordRounds, EVP_sha256(), 32, actual) != 1)
        return false;
    // Takes the same time wherever the first difference lies, unlike memcmp.
    return CRYPTO_memcmp(actual, expected.constData(), 32) == 0;
}

void HashPassword(const QString &password, QString &saltHex, QString &hashHex)
{
    // A fresh salt each time gives equal passwords different hashes, so a hash can only be checked
    // together with its own salt.
    unsigned char salt[16];
    if (RAND_bytes(salt, sizeof salt) != 1)
        throw Exception(QStringLiteral("No random numbers for a password salt"));
    const QByteArray utf8 = password.toUtf8();
    unsigned char hash[32];
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), salt, int(sizeof salt), kPasswordRounds, EVP_sha256(),
                          32, hash) != 1)
        throw Exception(QStringLiteral("The password could not be hashed"));
    // Both results are set only after every step has succeeded, as 32 and 64 hexadecimal digits,
    // the form PasswordMatches reads.
    saltHex = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(salt), sizeof salt).toHex());
    hashHex = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(hash), sizeof hash).toHex());
}
