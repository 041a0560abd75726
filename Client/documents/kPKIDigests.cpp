/*
 * Hashes, signs and checks content with SHA-1 and RSA, exchanging digests and signatures as Base64
 * text. The signing calls meet in SignDigestBytes, which uses the key of FMySigningCert, while the
 * checking calls meet in VerifyBytes, which uses the public key of FRecipientSigningCert. The
 * public overloads differ mainly in how they turn text into bytes, and a signature only verifies
 * over the same bytes that were signed. Initialize runs before either certificate is looked at,
 * and failures to sign or to set up a check are thrown as Exception.
 */
#include "Client/documents/kPKI.h"

#include "Platform/rtl/AnsiText.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>

namespace {

// As unique_ptr deleters, these release the OpenSSL contexts on the throwing paths too.
struct TMdCtxFree
{
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};
struct TPkeyCtxFree
{
    void operator()(EVP_PKEY_CTX *c) const { EVP_PKEY_CTX_free(c); }
};

// Writes each UTF-16 code unit low byte first whatever the host's byte order, with no byte order
// mark or terminator. U+010D becomes 0D 01, and a surrogate pair simply takes four bytes.
QByteArray Utf16LeBytes(const QString &text)
{
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        out[2 * i] = char(u & 0xFF);
        out[2 * i + 1] = char(u >> 8);
    }
    return out;
}

} // namespace

QString TkPKI::GetHash(const QByteArray &aContent) { return GetHash(aContent.constData(), quint32(aContent.size())); }

QString TkPKI::GetHash(const char *pbData, quint32 cbData)
{
    Initialize();
    // Sized for the largest digest OpenSSL has; n comes back as 20 for SHA-1, and only those bytes
    // are encoded.
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(pbData, cbData, md, &n, EVP_sha1(), nullptr) != 1)
        throw Exception(QStringLiteral("Error when creating hash (CryptHashData error: ") + PkiErrorText() + QLatin1Char(')'));
    return Base64EncodeText(QByteArray(reinterpret_cast<const char *>(md), int(n)));
}

// RSA with SHA-1 in the PKCS#1 v1.5 scheme; OpenSSL writes the value most significant byte first, which is
// the signature text's order.
QByteArray TkPKI::SignDigestBytes(const QByteArray &data, bool dataIsHash, const char *stepPrefix)
{
    Initialize();
    if (!FMySigningCert || !FMySigningCert->HasKey())
        throw Exception(QStringLiteral("Error when signing: Missing certificate!"));
    // Borrowed from the certificate object, so it is not freed here.
    EVP_PKEY *key = FMySigningCert->Key();
    const QString prefix = QStringLiteral("Error when signing (");
    // Content that is not yet hashed goes through the digest-sign calls, which hash it and pad the
    // result in one operation.
    if (!dataIsHash) {
        std::unique_ptr<EVP_MD_CTX, TMdCtxFree> ctx(EVP_MD_CTX_new());
        if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha1(), nullptr, key) != 1)
            throw Exception(prefix + QStringLiteral("CryptCreateHash error: ") + PkiErrorText() + QLatin1Char(')'));
        if (EVP_DigestSignUpdate(ctx.get(), data.constData(), size_t(data.size())) != 1)
            throw Exception(prefix + QStringLiteral("CryptHashData error: ") + PkiErrorText() + QLatin1Char(')'));
        size_t len = 0;
        // With a null buffer this only reports the largest possible length; the second call writes
        // the signature and sets the real length, to which the array is then cut.
        if (EVP_DigestSignFinal(ctx.get(), nullptr, &len) != 1)
            throw Exception(prefix + QStringLiteral("CryptSignHash1 error: ") + PkiErrorText() + QLatin1Char(')'));
        QByteArray sig(qsizetype(len), Qt::Uninitialized);
        if (EVP_DigestSignFinal(ctx.get(), reinterpret_cast<unsigned char *>(sig.data()), &len) != 1)
            throw Exception(prefix + QStringLiteral("CryptSignHash2 error: ") + PkiErrorText() + QLatin1Char(')'));
        sig.resize(qsizetype(len));
        return sig;
    }
    Q_UNUSED(stepPrefix);
    std::unique_ptr<EVP_PKEY_CTX, TPkeyCtxFree> ctx(EVP_PKEY_CTX_new(key, nullptr));
    // Naming SHA-1 makes EVP_PKEY_sign wrap the bare digest in the DigestInfo structure that the
    // digest-sign branch also produces. Without it the signature of a ready hash would not pass
    // VerifyBytes.
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1
        || EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha1()) != 1)
        throw Exception(prefix + QStringLiteral("CryptCreateHash5 error: ") + PkiErrorText() + QLatin1Char(')'));
    // The sign calls below are given a fixed length of 20, so a shorter array must be stopped
    // here. No OpenSSL call has failed at this point, hence the message text of its own.
    if (data.size() != 20)
        throw Exception(prefix + QStringLiteral("CryptSetHashParam error: ")
                        + PkiErrorText(QStringLiteral("The hash value is not 20 bytes long.")) + QLatin1Char(')'));
    size_t len = 0;
    const auto *hash = reinterpret_cast<const unsigned char *>(data.constData());
    if (EVP_PKEY_sign(ctx.get(), nullptr, &len, hash, 20) != 1)
        throw Exception(prefix + QStringLiteral("CryptSignHash5 error: ") + PkiErrorText() + QLatin1Char(')'));
    QByteArray sig(qsizetype(len), Qt::Uninitialized);
    if (EVP_PKEY_sign(ctx.get(), reinterpret_cast<unsigned char *>(sig.data()), &len, hash, 20) != 1)
        throw Exception(prefix + QStringLiteral("CryptSignHash6 error: ") + PkiErrorText() + QLatin1Char(')'));
    sig.resize(qsizetype(len));
    return sig;
}

QString TkPKI::SignatureOfBytes(const QByteArray &bytes, bool NoCRLF)
{
    return QString::fromLatin1(Base64Encode(SignDigestBytes(bytes, false, nullptr), NoCRLF ? 0 : 76));
}

// Signs the ANSI bytes, whereas the overload without NoCRLF signs UTF-16LE: "A" is 41 here and 41
// 00 there. The signatures therefore differ, and are checked with VerifiedAnsi and the QString
// form of Verified respectively.
QString TkPKI::Signature(const QString &aContent, bool NoCRLF) { return SignatureOfBytes(ToAnsi(aContent), NoCRLF); }

QString TkPKI::Signature(const QString &aContent) { return SignatureOfBytes(Utf16LeBytes(aContent), true); }

// Takes the digest as Base64 text, the form GetHash returns: 28 characters for 20 bytes. The
// decoded bytes are signed without being hashed again.
QString TkPKI::SignHash(const QByteArray &aHash)
{
    Initialize();
    if (!FMySigningCert || !FMySigningCert->HasKey())
        throw Exception(QStringLiteral("Error when signing: Missing certificate!"));
    return QString::fromLatin1(Base64Encode(SignDigestBytes(Base64Decode(aHash, TBase64Mode::Lenient), true, nullptr)));
}

// A missing certificate or an empty signature throws, while a signature that does not match
// returns false, so callers have both outcomes to handle.
bool TkPKI::VerifyBytes(const char *data, qsizetype size, const QByteArray &aSignature)
{
    Initialize();
    if (!FRecipientSigningCert)
        throw Exception(QStringLiteral("Error when checking signature: Missing certificate."));
    if (aSignature.isEmpty())
        throw Exception(QStringLiteral("Error when checking signature: Data not signed."));
    std::unique_ptr<EVP_MD_CTX, TMdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha1(), nullptr, FRecipientSigningCert->PublicKey()) != 1)
        throw Exception(QStringLiteral("Error when checking signature (CryptCreateHash error: ") + PkiErrorText()
                        + QLatin1Char(')'));
    if (EVP_DigestVerifyUpdate(ctx.get(), data, size_t(size)) != 1)
        throw Exception(QStringLiteral("Error when checking signature (CryptHashData error: ") + PkiErrorText()
                        + QLatin1Char(')'));
    // Line breaks and blanks inside the value are allowed.
    const QByteArray sig = Base64Decode(aSignature, TBase64Mode::Lenient);
    // OpenSSL returns 0 for a mismatch and may return a negative value for other failures;
    // comparing with 1 turns both into false.
    const bool ok = EVP_DigestVerifyFinal(ctx.get(), reinterpret_cast<const unsigned char *>(sig.constData()),
                                          size_t(sig.size())) == 1;
    // A failed check can leave entries in the thread's OpenSSL error queue, which would otherwise
    // show up in the report of a later, unrelated failure.
    ERR_clear_error();
    return ok;
}

// Checks the bytes exactly as passed, while the QString overload re-encodes to UTF-16LE first, so
// changing an argument's type changes what is verified.
bool TkPKI::Verified(const QByteArray &aContentUtf8, const QByteArray &aSignature)
{
    return VerifyBytes(aContentUtf8.constData(), aContentUtf8.size(), aSignature);
}

bool TkPKI::VerifiedAnsi(const QString &aContent, const QByteArray &aSignature)
{
    const QByteArray bytes = ToAnsi(aContent);
    return VerifyBytes(bytes.constData(), bytes.size(), aSignature);
}

bool TkPKI::Verified(const QString &aContent, const QByteArray &aSignature)
{
    const QByteArray bytes = Utf16LeBytes(aContent);
    return VerifyBytes(bytes.constData(), bytes.size(), aSignature);
}

bool TkPKI::Verified(const char *pbData, quint32 szData, const QByteArray &aSignature)
{
    return VerifyBytes(pbData, szData, aSignature);
}
