#pragma once

#include <QByteArray>
#include <QString>

// PGP protection of files through gpgme: encrypted for one or more key ids of the user's GnuPG keyring and
// signed with one key id. The passphrase of the signing key comes from gpg-agent and its pinentry, or,
// when one is given, through gpgme's loopback callback (it is never logged or kept beyond the call).
// Everything runs synchronously; a failure raises with gpgme's own text.
class TPGPM
{
public:
    // Raises when GnuPG cannot be used: "PGP Software Development Kit Core Library not found" without an
    // OpenPGP engine, "Wrong PGP version: ..." when gpgme is too old.
    TPGPM();
    ~TPGPM();
    TPGPM(const TPGPM &) = delete;
    TPGPM &operator=(const TPGPM &) = delete;

    void SetPassphrase(const QString &Value) { FPassphrase = Value; }
    QString Passphrase() const { return FPassphrase; }
    void SetSignKeyId(const QString &Value) { FSignKeyId = Value; }
    QString GetSignKeyId() const { return FSignKeyId; }
    // One key id a line.
    void SetEncryptKeyId(const QString &Value) { FEncryptKeyId = Value; }
    QString GetEncryptKeyId() const { return FEncryptKeyId; }
    void SetOutputFileName(const QString &Value) { FOutputFileName = Value; }
    QString OutputFileName() const { return FOutputFileName; }

    QByteArray CryptAndSign(const QByteArray &InputBuffer);
    QByteArray CryptAndSignFile(const QString &InputFileName);
    // Into OutputFileName; when it is empty the user picks the file ("PGP Files (*.pgp)"), and a cancelled
    // choice aborts silently.
    void CryptAndSignToFile(const QByteArray &InputBuffer);
    void CryptAndsignFileToFile(const QString &InputFileName);

    // The availability state: 0 usable, 1 no OpenPGP engine, 8 gpgme too old; and its text.
    static int LoadState();
    static QString LoadStateText(int state);

private:
    QByteArray Encode(const QByteArray *buffer, const QString *file, const QString &outFile);
    QString FPassphrase, FSignKeyId, FEncryptKeyId, FOutputFileName;
    struct TContext;
    TContext *ctx = nullptr;
};

// Protects InputFileName into OutputFileName for the encryption key ids (one a line) and signs it with
// SignKeyId; Passphrase empty leaves the question to gpg-agent.
void PgpCryptAndSignFile(const QString &InputFileName, const QString &OutputFileName, const QString &SignKeyId,
                         const QString &EncryptKeyIds, const QString &Passphrase);
