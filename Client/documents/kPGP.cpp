/*
 * Encrypts and signs a byte buffer or a file for a list of key ids through gpgme. The public
 * methods differ in where the input comes from and where the output goes; they meet in Encode,
 * which collects the keys, opens both ends, runs one gpgme operation and hands over the result.
 * One gpgme context lives as long as the object, so Encode sets the passphrase mode afresh on each
 * call and clears the signers when it leaves. The key ids must be set before a protecting call,
 * and failures leave as exceptions while scope guards release the keys and data objects.
 */
#include "Client/documents/kPGP.h"

#include "Client/helpers/kMessageBoxes.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/DialogService.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <gpgme.h>

#include <cstring>
#include <vector>

namespace {

constexpr const char *kRequiredGpgme = "1.13.0";

QString GpgText(gpgme_error_t err) { return QString::fromUtf8(gpgme_strerror(err)); }

[[noreturn]] void Fail(const QString &what, gpgme_error_t err)
{
    throw Exception(QStringLiteral("PGP: %1: %2").arg(what, GpgText(err)));
}

// The passphrase given to the object, written once to gpg through loopback; a repeated question means it
// was wrong, and the operation ends rather than asking again.
gpgme_error_t PassphraseCallback(void *hook, const char *, const char *, int previousWasBad, int fd)
{
    const QByteArray *passphrase = static_cast<const QByteArray *>(hook);
    if (previousWasBad)
        return gpgme_error(GPG_ERR_BAD_PASSPHRASE);
    // gpgme expects the passphrase to end with a line feed, which the stored value does not carry.
    const QByteArray line = *passphrase + "\n";
    if (gpgme_io_writen(fd, line.constData(), size_t(line.size())) != 0)
        return gpgme_error_from_errno(errno);
    return 0;
}

} // namespace

// Ties the gpgme context to the passphrase buffer, because the context keeps the buffer's address
// as the callback's hook. The destructor therefore releases the context first and wipes the buffer
// afterwards.
struct TPGPM::TContext
{
    gpgme_ctx_t ctx = nullptr;
    QByteArray passphrase;
    ~TContext()
    {
        if (ctx)
            gpgme_release(ctx);
        // The passphrase does not outlive the call.
        passphrase.fill('\0');
    }
};

int TPGPM::LoadState()
{
    // This call also initialises gpgme, so it has to come before the other gpgme functions; it
    // returns null when the library is older than the required version. The engine check below
    // relies on it.
    if (!gpgme_check_version(kRequiredGpgme))
        return 8;
    if (gpgme_engine_check_version(GPGME_PROTOCOL_OpenPGP) != 0)
        return 1;
    return 0;
}

QString TPGPM::LoadStateText(int state)
{
    switch (state) {
    case 1: return QStringLiteral("PGP Software Development Kit Core Library not found");
    case 2: return QStringLiteral("PGP Software Development Kit Networking Library not found");
    case 3: return QStringLiteral("PGP Software Development Kit User Interface Library not found");
    case 4: return QStringLiteral("PGP Client Library not found");
    case 5: return QStringLiteral("PGP Cryptographic Support Library not found");
    case 6: return QStringLiteral("Cannot load Secure UTF8 Conversion Library");
    case 7: return QStringLiteral("Cannot initialize PGP SDK (e.g. PGP(sdk)Serv.exe)");
    case 8: return QStringLiteral("Wrong PGP version: 6.5.x, 7.x or 8.x required");
    default: return QString();
    }
}

TPGPM::TPGPM()
{
    const int state = LoadState();
    if (state != 0)
        throw Exception(LoadStateText(state));
    ctx = new TContext;
    // A constructor that throws never reaches its destructor, so the context object is deleted
    // here before Fail raises.
    if (const gpgme_error_t err = gpgme_new(&ctx->ctx)) {
        delete ctx;
        ctx = nullptr;
        Fail(QStringLiteral("no context"), err);
    }
    gpgme_set_protocol(ctx->ctx, GPGME_PROTOCOL_OpenPGP);
    // Armor off gives binary OpenPGP output instead of ASCII text.
    gpgme_set_armor(ctx->ctx, 0);
}

TPGPM::~TPGPM() { delete ctx; }

// Exactly one of buffer and file is given; buffer may be null only when file is set. With an empty
// outFile the protected bytes are returned, otherwise they go into that file and the returned
// array is empty.
QByteArray TPGPM::Encode(const QByteArray *buffer, const QString *file, const QString &outFile)
{
    gpgme_ctx_t c = ctx->ctx;
    if (!FPassphrase.isEmpty()) {
        // The limit counts UTF-16 units before the conversion, so the UTF-8 form can be longer
        // than 255 bytes. The copy sits in the context object because the callback reads it later,
        // during the gpgme operation.
        ctx->passphrase = FPassphrase.left(255).toUtf8();
        gpgme_set_pinentry_mode(c, GPGME_PINENTRY_MODE_LOOPBACK);
        gpgme_set_passphrase_cb(c, &PassphraseCallback, &ctx->passphrase);
    } else {
        // An earlier call on the same object may have left loopback mode and the callback set, so
        // both are put back.
        gpgme_set_pinentry_mode(c, GPGME_PINENTRY_MODE_DEFAULT);
        gpgme_set_passphrase_cb(c, nullptr, nullptr);
    }
    std::vector<gpgme_key_t> keys;
    // Runs on exceptions too. The null check skips the terminator added below, and clearing the
    // signers keeps this call's signing key out of the next one.
    auto releaseKeys = ScopeGuard([&] {
        for (gpgme_key_t k : keys)
            if (k)
                gpgme_key_unref(k);
        gpgme_signers_clear(c);
    });
    // Trimming also removes the carriage return of CR LF lines: "A1\r\n\r\nB2" splits into "A1\r",
    // "\r" and "B2", the middle one is skipped, and two keys remain.
    for (const QString &line : FEncryptKeyId.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QByteArray id = line.trimmed().toUtf8();
        if (id.isEmpty())
            continue;
        gpgme_key_t key = nullptr;
        // The last argument 0 asks for the public key, which is enough to encrypt; the signer
        // below is fetched with 1, the secret key.
        if (const gpgme_error_t err = gpgme_get_key(c, id.constData(), &key, 0))
            Fail(QStringLiteral("the key \"%1\" cannot be used for encryption").arg(QString::fromUtf8(id)), err);
        keys.push_back(key);
    }
    // Has to be tested before the terminating null goes in, since gpgme takes a null-terminated
    // array and the vector is never empty after that.
    if (keys.empty())
        throw Exception(QStringLiteral("PGP: no key id to encrypt for."));
    keys.push_back(nullptr);
    if (!FSignKeyId.trimmed().isEmpty()) {
        gpgme_key_t signer = nullptr;
        const QByteArray id = FSignKeyId.trimmed().toUtf8();
        if (const gpgme_error_t err = gpgme_get_key(c, id.constData(), &signer, 1))
            Fail(QStringLiteral("the key \"%1\" cannot sign").arg(QString::fromUtf8(id)), err);
        // The context takes its own reference to the signer, so the local one is dropped at once,
        // before the error is looked at.
        const gpgme_error_t err = gpgme_signers_add(c, signer);
        gpgme_key_unref(signer);
        if (err)
            Fail(QStringLiteral("the key \"%1\" cannot sign").arg(QString::fromUtf8(id)), err);
    }

    gpgme_data_t plain = nullptr, cipher = nullptr;
    auto releaseData = ScopeGuard([&] {
        if (plain)
            gpgme_data_release(plain);
        if (cipher)
            gpgme_data_release(cipher);
    });
    QFile in;
    // gpgme reads through the file's descriptor without owning it, so the QFile stays open until
    // the operation is done. A buffer is likewise read in place (copy flag 0) and must stay
    // unchanged meanwhile.
    if (file) {
        in.setFileName(*file);
        if (!in.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("PGP: \"%1\" cannot be read: %2").arg(*file, in.errorString()));
        if (const gpgme_error_t err = gpgme_data_new_from_fd(&plain, in.handle()))
            Fail(QStringLiteral("\"%1\" cannot be read").arg(*file), err);
    } else if (const gpgme_error_t err = gpgme_data_new_from_mem(&plain, buffer->constData(), size_t(buffer->size()), 0)) {
        Fail(QStringLiteral("the text cannot be read"), err);
    }
    // The output is written beside its target and takes the name only once it is complete.
    QSaveFile out;
    if (!outFile.isEmpty()) {
        out.setFileName(outFile);
        if (!out.open(QIODevice::WriteOnly))
            throw Exception(QStringLiteral("PGP: \"%1\" cannot be written: %2").arg(outFile, out.errorString()));
        if (const gpgme_error_t err = gpgme_data_new_from_fd(&cipher, out.handle()))
            Fail(QStringLiteral("\"%1\" cannot be written").arg(outFile), err);
    } else if (const gpgme_error_t err = gpgme_data_new(&cipher)) {
        Fail(QStringLiteral("no memory for the output"), err);
    }
    // No flags means no forced trust: a key GnuPG does not hold valid is refused.
    const gpgme_error_t err = gpgme_op_encrypt_sign(c, keys.data(), gpgme_encrypt_flags_t(0), plain, cipher);
    // The per-key results are read before the general error because they name the key that failed.
    if (gpgme_encrypt_result_t r = gpgme_op_encrypt_result(c); r && r->invalid_recipients)
        Fail(QStringLiteral("the key \"%1\" cannot be used for encryption").arg(QString::fromUtf8(r->invalid_recipients->fpr)),
             r->invalid_recipients->reason);
    if (gpgme_sign_result_t r = gpgme_op_sign_result(c); r && r->invalid_signers)
        Fail(QStringLiteral("the key \"%1\" cannot sign").arg(QString::fromUtf8(r->invalid_signers->fpr)), r->invalid_signers->reason);
    if (err)
        Fail(QStringLiteral("the file could not be protected"), err);
    if (!outFile.isEmpty()) {
        // The data object uses the file's descriptor, so it goes before commit closes the file;
        // the null keeps the guard from releasing it twice. An exception before commit leaves an
        // existing target as it was.
        gpgme_data_release(cipher);
        cipher = nullptr;
        if (!out.commit())
            throw Exception(QStringLiteral("PGP: \"%1\" cannot be written: %2").arg(outFile, out.errorString()));
        return QByteArray();
    }
    size_t length = 0;
    // Ends the data object and passes its memory to the caller, who must return it with gpgme_free
    // once QByteArray has copied it.
    char *bytes = gpgme_data_release_and_get_mem(cipher, &length);
    cipher = nullptr;
    const QByteArray result(bytes, qsizetype(length));
    gpgme_free(bytes);
    return result;
}

QByteArray TPGPM::CryptAndSign(const QByteArray &InputBuffer) { return Encode(&InputBuffer, nullptr, QString()); }
QByteArray TPGPM::CryptAndSignFile(const QString &InputFileName) { return Encode(nullptr, &InputFileName, QString()); }

namespace {

QString ChosenOutput(const QString &given)
{
    if (!given.isEmpty())
        return given;
    TFileDialogRequest request;
    request.Owner = DialogOwnerForm();
    request.Filter = QStringLiteral("PGP Files (*.pgp)|*.pgp|All Files (*.*)|*.*");
    request.DefaultExt = QStringLiteral(".pgp");
    QString file;
    if (!Dialogs().SaveFile(request, file) || file.isEmpty())
        throw EAbort();
    return file;
}

} // namespace

// The name is settled before Encode starts, so a cancelled dialog ends the call before any key is
// looked up. It is never empty here, which puts Encode on its file branch.
void TPGPM::CryptAndSignToFile(const QByteArray &InputBuffer) { Encode(&InputBuffer, nullptr, ChosenOutput(FOutputFileName)); }

void TPGPM::CryptAndsignFileToFile(const QString &InputFileName)
{
    Encode(nullptr, &InputFileName, ChosenOutput(FOutputFileName));
}

void PgpCryptAndSignFile(const QString &InputFileName, const QString &OutputFileName, const QString &SignKeyId,
                         const QString &EncryptKeyIds, const QString &Passphrase)
{
    TPGPM pgp;
    pgp.SetPassphrase(Passphrase);
    pgp.SetSignKeyId(SignKeyId);
    pgp.SetEncryptKeyId(EncryptKeyIds);
    pgp.SetOutputFileName(OutputFileName);
    pgp.CryptAndsignFileToFile(InputFileName);
}
