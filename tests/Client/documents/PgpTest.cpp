// PGP protection against a keyring made for the test (a private GNUPGHOME, keys without passphrase), read
// back with the gpg program itself.
#include "Client/documents/kPGP.h"
#include "Platform/rtl/Exception.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// Builds a throwaway keyring with two identities, lets PgpCryptAndSignFile and TPGPM encrypt and
// sign for them, and checks the result with gpg itself. The constructor creates the keys, so they
// exist before a test body runs. Gpg() returns the exit code and leaves the printed text in
// output, where the tests look for status lines. Since the next run replaces output, it has to be
// examined before Gpg() is called again. One test covers good keys, the other a missing recipient
// and a missing signer.
class Pgp : public TempEnvTest
{
protected:
    Pgp()
    {
        // The agent's socket lives in the home folder: a short path keeps it within the socket name's limit.
        home = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/dvgpg-XXXXXX"));
        // Set before the first gpg run, because the child process finds its keyring through this
        // variable.
        env.SetEnv("GNUPGHOME", QFile::encodeName(home->path()));
        QFile::setPermissions(home->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // An ed25519 key can only sign, so each identity gets a separate encryption subkey in the
        // next loop.
        for (const char *who : {"Ana <ana@demo.si>", "Bor <bor@demo.si>"})
            EXPECT_EQ(Gpg({QStringLiteral("--quick-generate-key"), QLatin1String(who), QStringLiteral("ed25519"),
                           QStringLiteral("sign"), QStringLiteral("never")}),
                      0)
                    << output.toStdString();
        for (const char *who : {"ana@demo.si", "bor@demo.si"}) {
            Gpg({QStringLiteral("--list-keys"), QStringLiteral("--with-colons"), QLatin1String(who)});
            // Takes what follows the first fpr record's empty fields, up to the next colon. The
            // subkey does not exist yet, so this is the primary key's fingerprint, which
            // --quick-add-key needs.
            const QString fpr = output.section(QStringLiteral("fpr:::::::::"), 1).section(QLatin1Char(':'), 0, 0);
            EXPECT_EQ(Gpg({QStringLiteral("--quick-add-key"), fpr, QStringLiteral("cv25519"), QStringLiteral("encr"),
                           QStringLiteral("never")}),
                      0)
                    << output.toStdString();
        }
    }
    ~Pgp() override
    {
        // The agent outlives the gpg call that started it. This body runs before the members are
        // destroyed, so the home folder still exists when gpgconf looks for the agent.
        QProcess::execute(QStringLiteral("gpgconf"), {QStringLiteral("--kill"), QStringLiteral("gpg-agent")});
    }
    int Gpg(const QStringList &args)
    {
        QProcess p;
        // Batch mode with loopback pinentry keeps gpg from waiting for a prompt. Status lines go
        // to descriptor 1, so they arrive with the standard output.
        p.start(QStringLiteral("gpg"), QStringList{QStringLiteral("--batch"), QStringLiteral("--yes"), QStringLiteral("--pinentry-mode"),
                                                   QStringLiteral("loopback"), QStringLiteral("--passphrase"), QString(),
                                                   QStringLiteral("--status-fd"), QStringLiteral("1")} +
                                               args);
        p.waitForFinished(60000);
        output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitCode();
    }
    std::unique_ptr<QTemporaryDir> home;
    // Standard output followed by standard error of the latest Gpg() run.
    QString output;
};

TEST_F(Pgp, AFileForTwoKeysSignedDecryptsWithAGoodSignature)
{
    const QString in = env.WriteFile(QStringLiteral("racun.pdf"), "%PDF-1.4 račun");
    const QString out = in + QStringLiteral(".pgp");
    // One signer, but two recipients separated by a line break.
    PgpCryptAndSignFile(in, out, QStringLiteral("ana@demo.si"), QStringLiteral("ana@demo.si\nbor@demo.si"), QString());
    ASSERT_TRUE(QFileInfo::exists(out));
    const QString plain = env.Path(QStringLiteral("back.pdf"));
    ASSERT_EQ(Gpg({QStringLiteral("--output"), plain, QStringLiteral("--decrypt"), out}), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[GNUPG:] GOODSIG"))) << output.toStdString();
    // Encrypted for both keys.
    EXPECT_EQ(output.count(QStringLiteral("[GNUPG:] ENC_TO")), 2) << output.toStdString();
    QFile back(plain);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("%PDF-1.4 račun"));

    // The memory form gives the same kind of message.
    TPGPM pgp;
    pgp.SetSignKeyId(QStringLiteral("bor@demo.si"));
    pgp.SetEncryptKeyId(QStringLiteral("ana@demo.si"));
    EXPECT_FALSE(pgp.CryptAndSign("besedilo").isEmpty());
}

TEST_F(Pgp, AnUnknownKeyRaisesAndWritesNothing)
{
    const QString in = env.WriteFile(QStringLiteral("racun.pdf"), "x");
    const QString out = in + QStringLiteral(".pgp");
    // The unknown key is the recipient in the first pair and the signer in the second; the message
    // has to name it in both.
    for (const auto &[sign, encrypt] : {std::pair{QStringLiteral("ana@demo.si"), QStringLiteral("nihce@demo.si")},
                                        std::pair{QStringLiteral("nihce@demo.si"), QStringLiteral("bor@demo.si")}}) {
        SCOPED_TRACE(sign.toStdString() + " " + encrypt.toStdString());
        try {
            PgpCryptAndSignFile(in, out, sign, encrypt, QString());
            ADD_FAILURE() << "no exception";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("nihce@demo.si"))) << e.Message().toStdString();
        }
        // Both rounds use the same output path, so a file left by the first would also fail the
        // second.
        EXPECT_FALSE(QFileInfo::exists(out));
    }
    EXPECT_EQ(TPGPM::LoadState(), 0);
    EXPECT_EQ(TPGPM::LoadStateText(1), QStringLiteral("PGP Software Development Kit Core Library not found"));
}

} // namespace
