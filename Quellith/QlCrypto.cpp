/*
 * Finds certificates by thumbprint, lets the user choose one, signs hashes and XML with a
 * certificate's private key, and encrypts texts with a key kept on the machine. Both signing
 * functions look the certificate up, make sure that it has a key, and only then sign. A lookup
 * without a result gives null and a cancelled choice gives an empty text, while a signature or
 * cipher that cannot be made throws EQlFailure. The AES pair depends on one shared layout, the
 * IV's Base64 in front of the data's, and reads the key afresh on each call.
 */
#include "Quellith/QlCrypto.h"

#include "Quellith/QlCertificates.h"
#include "Quellith/QlCom.h"
#include "Quellith/QlXmlSigning.h"

#include "Platform/os/Registry.h"
#include "Platform/pki/PkiStore.h"
#include "Platform/ui/DialogService.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <memory>

namespace {

constexpr int kAesKeyBytes = 32;
constexpr int kAesIvBytes = 16;
// Base64 turns 3 bytes into 4 characters and pads the last group: 16 bytes make 6 groups, which is
// 24 characters.
constexpr int kAesIvChars = 24;

// Lets a unique_ptr free the OpenSSL context on the way out, also when a failure is thrown
// halfway.
struct CipherCtxFree
{
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
struct PkeyCtxFree
{
    void operator()(EVP_PKEY_CTX *c) const { EVP_PKEY_CTX_free(c); }
};

// Strict decoding: a character outside the Base64 alphabet makes it fail, and key is then left as
// it was. It checks no length, so callers compare the size themselves. It serves the IV, the
// cipher text and the hash as well as the key.
bool TryBase64Key(const QString &text, QByteArray &key)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    key = *decoded;
    return true;
}

QString ThumbprintKey(const QString &thumbprint) { return PkiFingerPrintKey(thumbprint.trimmed()); }

// The library's key: never built in, never logged.
QByteArray AesKey()
{
    QString text;
    try {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        if (reg.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\Sorvel\\dv\\Client")) && reg.ValueExists(QStringLiteral("AESKey")))
            text = reg.ReadString(QStringLiteral("AESKey")).trimmed();
    } catch (const Exception &) {
        // A registry that cannot be read ends like a missing value: the empty text fails the
        // length check below, and the caller gets the same message.
        text.clear();
    }
    QByteArray key;
    // 32 bytes make 11 groups of 4, so 44 characters with one padding sign. 44 characters can also
    // stand for 31 or 33 bytes, depending on the padding, so the decoded size is checked too. The
    // order matters, as key is filled by the middle test.
    if (text.size() != 44 || !TryBase64Key(text, key) || key.size() != kAesKeyBytes)
        throw EQlFailure(QStringLiteral("The AES key is not set: the machine value \"AESKey\" must hold 32 bytes as "
                                        "Base64 text."));
    return key;
}

// Runs both directions through the same three steps, chosen by the encrypt flag. The caller must
// pass a key of 32 bytes and an IV of 16, as OpenSSL reads that many without knowing the arrays'
// sizes.
QByteArray Cipher(bool encrypt, const QByteArray &key, const QByteArray &iv, const QByteArray &in)
{
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    // Padding adds 1 to 16 bytes, a whole block when the input already fills its last one, so one
    // extra block is enough room.
    QByteArray out(in.size() + kAesIvBytes, Qt::Uninitialized);
    int n = 0, tail = 0;
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *v = reinterpret_cast<const unsigned char *>(iv.constData());
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k, v, encrypt ? 1 : 0) != 1
        || EVP_CipherUpdate(ctx.get(), o, &n, reinterpret_cast<const unsigned char *>(in.constData()), int(in.size())) != 1
        || EVP_CipherFinal_ex(ctx.get(), o + n, &tail) != 1) {
        PkiErrorText();
        throw EQlFailure(encrypt ? QStringLiteral("The text could not be encrypted.")
                                 : QStringLiteral("The text could not be decrypted: it was not encrypted with this key."));
    }
    // Cuts the buffer to what was written. Encrypting 20 bytes gives n = 16 and tail = 16, so 32
    // of the 36 bytes stay; decrypting those 32 gives 16 + 4 = 20.
    out.truncate(n + tail);
    return out;
}

const EVP_MD *DigestOfLength(qsizetype length)
{
    switch (length) {
    case 20: return EVP_sha1();
    case 32: return EVP_sha256();
    case 48: return EVP_sha384();
    case 64: return EVP_sha512();
    default: return nullptr;
    }
}

} // namespace

QString QlMachineStoreName(const QString &storeName) { return QStringLiteral("LocalMachine/") + storeName; }

TPkiCertificatePtr QlFindCertificateIn(const QString &storeName, const QString &thumbprint)
{
    const QString wanted = ThumbprintKey(thumbprint);
    if (wanted.isEmpty())
        return nullptr;
    const QByteArray bytes = QByteArray::fromHex(wanted.toLatin1());
    // fromHex skips characters that are not hex digits, so the bytes are turned back into text and
    // compared. "12G4" would come back as "0124" and is refused here, not searched for as another
    // thumbprint.
    if (bytes.toHex().toUpper() != wanted.toLatin1())
        return nullptr;
    return TPkiStore(storeName).FindByThumbprint(bytes);
}

TPkiCertificatePtr QlFindCertificate(const QString &thumbprint)
{
    if (TPkiCertificatePtr c = QlFindCertificateIn(QStringLiteral("MY"), thumbprint))
        return c;
    return QlFindCertificateIn(QlMachineStoreName(QStringLiteral("MY")), thumbprint);
}

QString QlChooseCertificate(const QString &title, const QString &text, const std::vector<TQlCertificateInfo> &list)
{
    // Nothing to choose from gives the same answer as a cancelled dialog, and no dialog is shown.
    if (list.empty())
        return QString();
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("CertificateSelection"));
    dialog.setWindowTitle(title);
    // The layout and the widgets belong to the dialog on the stack and are deleted with it.
    auto *layout = new QVBoxLayout(&dialog);
    if (!text.isEmpty())
        layout->addWidget(new QLabel(text, &dialog));
    auto *view = new QListWidget(&dialog);
    view->setObjectName(QStringLiteral("certificates"));
    for (const TQlCertificateInfo &c : list) {
        auto *item = new QListWidgetItem(QlCertificateDisplayName(c), view);
        item->setToolTip(QlCertificateHint(c));
        // The thumbprint travels with the row, since a display name need not be unique.
        item->setData(Qt::UserRole, c.Thumbprint);
    }
    // The list is not empty here, so row 0 exists and OK has a selection from the start.
    view->setCurrentRow(0);
    layout->addWidget(view);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(view, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.resize(520, 300);
    if (Dialogs().ExecModalForm(&dialog) != QDialog::Accepted || !view->currentItem())
        return QString();
    return view->currentItem()->data(Qt::UserRole).toString();
}

QString QlSelectCertificateInBase64(const QString &title, const QString &messageText)
{
    const QString thumbprint = QlChooseCertificate(title, messageText, QlClientAuthenticationList(false));
    if (thumbprint.isEmpty())
        return QString();
    // The choice gives only a thumbprint, so the certificate is fetched again. If it is not in the
    // user's store, the result is "" just as after a cancel.
    const TPkiCertificatePtr cert = QlFindCertificateIn(QStringLiteral("MY"), thumbprint);
    return cert ? QString::fromLatin1(cert->Der().toBase64()) : QString();
}

QString QlSignHash(const QString &thumbprint, const QString &hashBase64)
{
    if (hashBase64.isEmpty())
        throw EQlFailure(QStringLiteral("Value cannot be null.\nParameter name: hash"));
    const TPkiCertificatePtr cert = QlFindCertificate(thumbprint);
    if (!cert)
        throw EQlFailure(QStringLiteral("Certificate with the specified thumbprint was not found."));
    if (!cert->HasKey())
        throw EQlFailure(QStringLiteral("Private key not found in certificate!"));
    // The padding set below exists for RSA only, so a certificate with an elliptic curve key, for
    // instance, stops here with a clear message.
    if (EVP_PKEY_get_base_id(cert->Key()) != EVP_PKEY_RSA)
        throw EQlFailure(QStringLiteral("The certificate's key is not an RSA key."));
    QByteArray hash;
    if (!TryBase64Key(hashBase64, hash))
        throw EQlFailure(QStringLiteral("The hash is not Base64 text."));
    // The hash is signed as it stands; its length tells which digest it is.
    const EVP_MD *md = DigestOfLength(hash.size());
    if (!md)
        throw EQlFailure(QStringLiteral("A hash of %1 bytes is none of SHA-1, SHA-256, SHA-384 or SHA-512.").arg(hash.size()));
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(cert->Key(), nullptr));
    size_t length = 0;
    const auto *h = reinterpret_cast<const unsigned char *>(hash.constData());
    // Setting the digest makes OpenSSL put its identifier in front of the hash before padding;
    // without it the bare hash would be padded. The first EVP_PKEY_sign, with a null buffer, only
    // asks for the size, 256 bytes for a 2048-bit key.
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1
        || EVP_PKEY_CTX_set_signature_md(ctx.get(), md) != 1
        || EVP_PKEY_sign(ctx.get(), nullptr, &length, h, size_t(hash.size())) != 1)
        throw EQlFailure(QStringLiteral("The hash could not be signed: ") + PkiErrorText());
    QByteArray signature(qsizetype(length), Qt::Uninitialized);
    if (EVP_PKEY_sign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &length, h, size_t(hash.size())) != 1)
        throw EQlFailure(QStringLiteral("The hash could not be signed: ") + PkiErrorText());
    // The second call sets length to the bytes really written, which may be fewer than the size
    // announced before.
    signature.truncate(qsizetype(length));
    return QString::fromLatin1(signature.toBase64());
}

QString QlSignXmlWithStoreCertificate(const QString &xml, const QString &thumbprint, int storeLocation)
{
    if (storeLocation != 1 && storeLocation != 2)
        throw EQlFailure(QStringLiteral("Invalid store (%1) defined.").arg(storeLocation));
    // Checked apart from the lookup, which would give null for an empty thumbprint and so lead to
    // the "not found" message.
    if (thumbprint.trimmed().isEmpty())
        throw EQlFailure(QStringLiteral("Value cannot be null.\nParameter name: certificateFingerprint"));
    // Only the store asked for is searched; there is no step from the user's to the machine's as
    // in QlFindCertificate.
    const QString store = storeLocation == 1 ? QStringLiteral("MY") : QlMachineStoreName(QStringLiteral("MY"));
    const TPkiCertificatePtr cert = QlFindCertificateIn(store, thumbprint);
    if (!cert)
        throw EQlFailure(QStringLiteral("Certificate is not found."));
    if (!cert->HasKey())
        throw EQlFailure(QStringLiteral("Private key not found in certificate!"));
    return QString::fromUtf8(QlSignXml(xml.toUtf8(), cert->Cert(), cert->Key(), TQlXmlSignSettings()));
}

QString QlAesEncrypt(const QString &text)
{
    const QByteArray key = AesKey();
    // A new random IV for each text, so encrypting the same text twice gives different results.
    QByteArray iv(kAesIvBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(iv.data()), kAesIvBytes) != 1)
        throw EQlFailure(QStringLiteral("No random numbers for the text's encryption."));
    // A text of 20 bytes becomes 32 bytes of cipher text, 44 characters, and with the IV 68. An
    // empty text still yields one block of padding, 48 characters in all.
    return QString::fromLatin1(iv.toBase64() + Cipher(true, key, iv, text.toUtf8()).toBase64());
}

QString QlAesDecrypt(const QString &text)
{
    // Read before the test for an empty text, so a missing key is reported even when there is
    // nothing to decrypt.
    const QByteArray key = AesKey();
    if (text.isEmpty())
        return QString();
    QByteArray iv, data;
    // At least one character must follow the IV. The tests run from left to right, and iv has its
    // size only after the second one has decoded it.
    if (text.size() <= kAesIvChars || !TryBase64Key(text.left(kAesIvChars), iv) || iv.size() != kAesIvBytes
        || !TryBase64Key(text.mid(kAesIvChars), data))
        throw EQlFailure(QStringLiteral("The text is not an encrypted text."));
    return QString::fromUtf8(Cipher(false, key, iv, data));
}
