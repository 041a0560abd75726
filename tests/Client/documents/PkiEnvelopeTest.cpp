// CMS messages for one recipient with 3DES, both ways against the openssl program.

#include "tests/Client/documents/PkiFixtures.h"

#include "Client/documents/kPKI.h"

#include <gtest/gtest.h>

using namespace pkitest;

namespace {

class PkiEnvelope : public TempEnvTest
{
protected:
    void SetUp() override
    {
        env.SetEnv("DV_CERT_STORE_ROOT", QFile::encodeName(env.Path(QStringLiteral("stores"))));
        mine = MakeCert("Prejemnik", 0, 21);
        other = MakeCert("Drugi", 1, 22);
        env.WriteFile(QStringLiteral("stores/MY/mine.pem"), Pem(mine.get(), 0));
        env.WriteFile(QStringLiteral("stores/MY/other.pem"), Pem(other.get(), 1));
        env.WriteFile(QStringLiteral("stores/DV/mine.pem"), Pem(mine.get()));
    }

    QByteArray Openssl(const QStringList &args, int *rc = nullptr)
    {
        QProcess p;
        p.start(QStringLiteral("openssl"), args);
        p.waitForFinished(60000);
        if (rc)
            *rc = p.exitCode();
        return p.readAllStandardOutput();
    }

    TX509 mine, other;
};

TEST_F(PkiEnvelope, CmsMessagesReadBothWaysWithOpenssl)
{
    const QString text = QStringLiteral("Plačilni nalog: 1.234,56 € za Novak d.o.o.");
    TkPKI sender;
    sender.SetRecipientCert(QStringLiteral("Prejemnik"), QString());
    QByteArray message;
    sender.EncryptCMS(text, message, false);
    const QString file = env.WriteFile(QStringLiteral("msg.der"), message);
    const QString key = env.WriteFile(QStringLiteral("key.pem"), KeyPem(0));
    const QString cert = env.WriteFile(QStringLiteral("cert.pem"), Pem(mine.get()));
    int rc = -1;
    EXPECT_EQ(Openssl({QStringLiteral("cms"), QStringLiteral("-decrypt"), QStringLiteral("-binary"), QStringLiteral("-inform"),
                       QStringLiteral("DER"), QStringLiteral("-in"), file, QStringLiteral("-inkey"), key,
                       QStringLiteral("-recip"), cert},
                      &rc),
              text.toUtf8());
    EXPECT_EQ(rc, 0);
    // Its content cipher is 3DES in CBC mode.
    EXPECT_TRUE(Openssl({QStringLiteral("cms"), QStringLiteral("-cmsout"), QStringLiteral("-print"), QStringLiteral("-inform"),
                         QStringLiteral("DER"), QStringLiteral("-in"), file})
                        .contains("des-ede3-cbc"));

    const QString plain = env.WriteFile(QStringLiteral("plain.txt"), "Izpisek za november");
    const QString encrypted = env.Path(QStringLiteral("enc.der"));
    Openssl({QStringLiteral("cms"), QStringLiteral("-encrypt"), QStringLiteral("-des3"), QStringLiteral("-binary"),
             QStringLiteral("-outform"), QStringLiteral("DER"), QStringLiteral("-in"), plain, QStringLiteral("-out"), encrypted, cert},
            &rc);
    ASSERT_EQ(rc, 0);
    QFile f(encrypted);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray fromOpenssl = f.readAll();
    struct Case
    {
        const char *Name, *Subject;
        QByteArray Message;
        int Code;
        QString Text;
        QByteArray Content;
    } cases[] = {
        {"ours", "Prejemnik", message, 0, QString(), text.toUtf8()},
        {"openssl's", "Prejemnik", fromOpenssl, 0, QString(), "Izpisek za november"},
        {"for another certificate", "Drugi", fromOpenssl, int(0x8009200Cu),
         QStringLiteral("CryptDecryptMessage2: Cannot find the certificate and private key for decryption."), QByteArray()},
        {"not a message", "Prejemnik", "nič", int(0x80090005u), QString(), QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TkPKI pki;
        pki.SetMyCert(QString::fromUtf8(c.Subject), QString());
        QByteArray content;
        EXPECT_EQ(pki.DecryptCMS(c.Message, content), c.Code);
        EXPECT_EQ(content, c.Content);
        if (!c.Text.isEmpty()) {
            EXPECT_EQ(pki.ErrorMsg(), c.Text);
        }
        if (c.Code != 0) {
            EXPECT_TRUE(pki.ErrorMsg().startsWith(QStringLiteral("CryptDecryptMessage"))) << pki.ErrorMsg().toStdString();
        }
    }
}

} // namespace
