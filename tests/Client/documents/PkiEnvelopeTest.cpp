// The encrypted envelope forms: CMS messages for one recipient with 3DES both ways against the openssl
// program, the old and the new form with their byte layouts checked with OpenSSL's own primitives, messages
// assembled in the test read back, and the session key kept between messages.

#include "tests/Client/documents/PkiFixtures.h"

#include "Client/documents/kPKI.h"

#include <QBuffer>
#include <QtEndian>

#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <algorithm>

#include <gtest/gtest.h>

using namespace pkitest;

namespace {


// Takes apart the messages TkPKI writes and builds others for it to read, using plain OpenSSL
// calls as the second opinion. All forms begin with two flag bytes and a 4-byte little-endian
// number. In the old form that number is the length of the wrapped key, which is followed by the
// cipher text. In the new form it is zero; the key area's length stands at 6, the area at 10, then
// the content's length and the content. Sender() and Receiver() find their certificates in the
// stores SetUp writes.
quint32 LE32(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }

// RSA values stand in the messages lowest byte first, while OpenSSL works highest byte first. The
// argument is a copy, so the caller's bytes stay as they are.
QByteArray Reversed(QByteArray b)
{
    std::reverse(b.begin(), b.end());
    return b;
}

// Turns round each 8-byte cipher block by itself and leaves the order of the blocks alone. A tail
// shorter than 8 bytes would stay unchanged, but padded 3DES output has none. Applying it twice
// gives the input back, so the same function serves both directions.
QByteArray ReversedBlocks(QByteArray b)
{
    for (qsizetype at = 0; at + 8 <= b.size(); at += 8)
        std::reverse(b.begin() + at, b.begin() + at + 8);
    return b;
}

QByteArray Sha1(const QByteArray &b)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(b.constData(), size_t(b.size()), md, &n, EVP_sha1(), nullptr);
    return QByteArray(reinterpret_cast<const char *>(md), int(n));
}

// The provider's published derivation of a 3DES key from a SHA-1 value: both pads hashed, the front taken.
QByteArray DerivedKey(const QByteArray &hash)
{
    // 64 bytes is SHA-1's block size. A 20-byte hash changes just the first 20 bytes of each pad.
    QByteArray inner(64, '\x36'), outer(64, '\x5C');
    for (int i = 0; i < hash.size(); ++i) {
        inner[i] = char(inner[i] ^ hash[i]);
        outer[i] = char(outer[i] ^ hash[i]);
    }
    // Two hashes make 40 bytes; the 24 taken are the whole inner hash and the first 4 bytes of the
    // outer one.
    return (Sha1(inner) + Sha1(outer)).left(24);
}

// 3DES in CBC mode with a zero start vector and OpenSSL's default padding. The key must have 24
// bytes, since OpenSSL reads that many from the pointer. A failure returns a marker text, so the
// comparison in the test fails visibly.
QByteArray TripleDes(bool encrypt, const QByteArray &key, const QByteArray &in)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    const unsigned char iv[8] = {};
    EVP_CipherInit_ex(ctx, EVP_des_ede3_cbc(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()), iv,
                      encrypt ? 1 : 0);
    // Padding adds 1 to 8 bytes, so one more block than the input is always enough.
    QByteArray out(in.size() + 8, '\0');
    int n = 0, m = 0;
    // The final step writes behind the n bytes of the first one, so it runs only after that has
    // succeeded.
    const bool ok = EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &n,
                                     reinterpret_cast<const unsigned char *>(in.constData()), int(in.size())) == 1
                    && EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + n, &m) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok ? out.left(n + m) : QByteArray("(failed)");
}

// One RSA operation with PKCS#1 padding: the public half encrypts, the private half decrypts.
// Errors give the same marker text as in TripleDes.
QByteArray Rsa(bool encrypt, EVP_PKEY *key, const QByteArray &in)
{
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(key, nullptr);
    encrypt ? EVP_PKEY_encrypt_init(ctx) : EVP_PKEY_decrypt_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
    // Goes in as the room available and comes back as the length written. 4096 bytes are far more
    // than the 256 of a 2048-bit key.
    size_t n = 4096;
    QByteArray out(int(n), '\0');
    const auto *src = reinterpret_cast<const unsigned char *>(in.constData());
    auto *dst = reinterpret_cast<unsigned char *>(out.data());
    const int rc = encrypt ? EVP_PKEY_encrypt(ctx, dst, &n, src, size_t(in.size())) : EVP_PKEY_decrypt(ctx, dst, &n, src, size_t(in.size()));
    EVP_PKEY_CTX_free(ctx);
    return rc == 1 ? out.left(int(n)) : QByteArray("(failed)");
}

// Two bytes for each UTF-16 unit in the machine's byte order, without a terminating zero.
QByteArray Utf16(const QString &s) { return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2); }


class PkiEnvelope : public TempEnvTest
{
protected:
    // "Prejemnik" is both a recipient, in DV, and an own certificate with key 0, in MY. "Drugi" is
    // only an own one, with key 1, and serves as the receiver who holds the wrong key.
    void SetUp() override
    {
        env.SetEnv("DV_CERT_STORE_ROOT", QFile::encodeName(env.Path(QStringLiteral("stores"))));
        mine = MakeCert("Prejemnik", 0, 21);
        other = MakeCert("Drugi", 1, 22);
        env.WriteFile(QStringLiteral("stores/MY/mine.pem"), Pem(mine.get(), 0));
        env.WriteFile(QStringLiteral("stores/MY/other.pem"), Pem(other.get(), 1));
        env.WriteFile(QStringLiteral("stores/DV/mine.pem"), Pem(mine.get()));
    }

    // Returns the standard output only; error text is not collected, so callers who care pass rc
    // and look at the exit code.
    QByteArray Openssl(const QStringList &args, int *rc = nullptr)
    {
        QProcess p;
        p.start(QStringLiteral("openssl"), args);
        p.waitForFinished(60000);
        if (rc)
            *rc = p.exitCode();
        return p.readAllStandardOutput();
    }

    // A sender for the recipient "Prejemnik" and a receiver holding a key.
    std::unique_ptr<TkPKI> Sender()
    {
        auto pki = std::make_unique<TkPKI>();
        pki->SetRecipientCert(QStringLiteral("Prejemnik"), QString());
        return pki;
    }
    std::unique_ptr<TkPKI> Receiver(const char *subject = "Prejemnik")
    {
        auto pki = std::make_unique<TkPKI>();
        pki->SetMyCert(QString::fromUtf8(subject), QString());
        return pki;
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
    // The program gets the private key and certificate directly, so this checks the message
    // without any help from TkPKI. The text was encrypted as UTF-8.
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
    // Streamed, the message has open (BER) lengths and its content in pieces.
    const QString streamed = env.Path(QStringLiteral("enc-stream.der"));
    Openssl({QStringLiteral("cms"), QStringLiteral("-encrypt"), QStringLiteral("-des3"), QStringLiteral("-binary"),
             QStringLiteral("-stream"), QStringLiteral("-outform"), QStringLiteral("DER"), QStringLiteral("-in"), plain,
             QStringLiteral("-out"), streamed, cert},
            &rc);
    ASSERT_EQ(rc, 0);
    QFile fs(streamed);
    ASSERT_TRUE(fs.open(QIODevice::ReadOnly));
    const QByteArray fromOpensslStreamed = fs.readAll();
    // A second byte of 0x80 means an open length. Without this check the streamed case could
    // silently become a repeat of the ordinary one.
    ASSERT_EQ(quint8(fromOpensslStreamed.at(1)), 0x80);
    // An empty Text means the exact wording is not compared; failures are then checked for the
    // common beginning of the message only.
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
        {"openssl's streamed", "Prejemnik", fromOpensslStreamed, 0, QString(), "Izpisek za november"},
        {"ours cut short", "Prejemnik", message.left(message.size() - 9), int(0x80090005u), QString(), QByteArray()},
        {"for another certificate", "Drugi", fromOpenssl, int(0x8009200Cu),
         QStringLiteral("CryptDecryptMessage2: Cannot find the certificate and private key for decryption."), QByteArray()},
        {"not a message", "Prejemnik", "nič", int(0x80090005u), QString(), QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // A new object for each case, so no error text or key is carried over from the one before.
        TkPKI pki;
        pki.SetMyCert(QString::fromUtf8(c.Subject), QString());
        QByteArray content;
        EXPECT_EQ(pki.DecryptCMS(c.Message, content), c.Code);
        // For the failing cases Content is empty: a refused message must not leave partial text
        // behind.
        EXPECT_EQ(content, c.Content);
        if (!c.Text.isEmpty()) {
            EXPECT_EQ(pki.ErrorMsg(), c.Text);
        }
        if (c.Code != 0) {
            EXPECT_TRUE(pki.ErrorMsg().startsWith(QStringLiteral("CryptDecryptMessage"))) << pki.ErrorMsg().toStdString();
        }
    }
}

TEST_F(PkiEnvelope, EveryFormReadsBackWithAndWithoutCompression)
{
    const QString text = QStringLiteral("Plačilni nalog št. 17: 1.234,56 € — Novak d.o.o.").repeated(20);
    enum Form { Cms, Old, New };
    for (const Form form : {Cms, Old, New})
        for (const bool compress : {false, true}) {
            // The form is the tens digit and compression the ones: 21 is the new form, compressed.
            SCOPED_TRACE(int(form) * 10 + int(compress));
            auto sender = Sender();
            QByteArray message;
            if (form == Cms)
                sender->Encrypt(text, message, compress);
            else if (form == Old)
                sender->EncryptOLD(text, message, compress);
            else
                sender->EncryptNEW(text, message, compress);
            const quint8 flags = quint8(message[0]);
            // Gives 2 or 3 for the CMS and old forms and 10 or 11 for the new one; the lowest bit
            // marks compression.
            EXPECT_EQ(flags, (form == New ? 10 : 2) + (compress ? 1 : 0));
            EXPECT_EQ(message[1], '\0');
            // The CMS and old forms share their flags, so this number is what distinguishes them:
            // 256 is the size of a key wrapped with 2048-bit RSA, zero means no such key follows.
            EXPECT_EQ(LE32(message, 2), form == Old ? 256u : 0u);
            auto receiver = Receiver();
            QString back;
            EXPECT_EQ(receiver->Decrypt(message, back), 0) << receiver->ErrorMsg().toStdString();
            EXPECT_EQ(back, text);
            // The stream overload gives the content bytes as they were encrypted.
            QByteArray bytes;
            QBuffer stream(&bytes);
            stream.open(QIODevice::WriteOnly);
            auto again = Receiver();
            EXPECT_EQ(again->Decrypt(message, stream), 0);
            // The new form carries the text as UTF-8, the other two as UTF-16. The string overload
            // above hides this difference; the stream overload does not convert.
            EXPECT_EQ(bytes, form == New ? text.toUtf8() : Utf16(text));
        }
}

TEST_F(PkiEnvelope, LengthsOfTheTripleDesForms)
{
    auto sender = Sender();
    QByteArray message;
    // With no text at all the padding still fills one block, so the content is 8 bytes long and
    // never empty.
    sender->EncryptNEW(QString(), message, false);
    const qsizetype s = LE32(message, 6);
    EXPECT_EQ(LE32(message, 10 + s), 8u); // one padding block
    // 14 is the fixed part: 2 flag bytes, the 4 zero bytes, and 4 bytes each for the lengths of
    // the area and the content.
    EXPECT_EQ(message.size(), 14 + s + 8);
    sender->EncryptNEW(QStringLiteral("0123456789abcdef"), message, false);
    // Sixteen characters are 16 bytes in UTF-8, which already fill two blocks; padding adds a
    // third, giving 24.
    EXPECT_EQ(LE32(message, 10 + LE32(message, 6)), 24u);
    // The byte overload encrypts the bytes as they are. As UTF-16 text the same characters would
    // take 32 bytes and end up as 40.
    sender->EncryptOLD(QByteArray("0123456789abcdef"), message, false);
    EXPECT_EQ(message.size() - 6 - qsizetype(LE32(message, 2)), 24);
}

TEST_F(PkiEnvelope, AnOldFormAssembledFromItsLayoutDecrypts)
{
    const QString text = QStringLiteral("Izpisek za november: 12 postavk");
    // The old form does not wrap the 3DES key itself but a random seed of 77 bytes; both sides
    // derive the key from its SHA-1.
    QByteArray seed(77, '\0');
    RAND_bytes(reinterpret_cast<unsigned char *>(seed.data()), 77);
    const QByteArray wrapped = Reversed(Rsa(true, Key(0), seed));
    ASSERT_EQ(wrapped.size(), 256);
    // The 31 characters make 62 bytes of UTF-16, padded to 64, so the blocks to be reversed come
    // out even.
    const QByteArray cipher = ReversedBlocks(TripleDes(true, DerivedKey(Sha1(seed)), Utf16(text)));
    QByteArray message(6, '\0');
    message[0] = 2;
    // The flags take bytes 0 and 1, the length bytes 2 to 5; the wrapped seed begins at 6.
    qToLittleEndian(quint32(wrapped.size()), message.data() + 2);
    message += wrapped + cipher;
    QString back;
    auto receiver = Receiver();
    EXPECT_EQ(receiver->Decrypt(message, back), 0) << receiver->ErrorMsg().toStdString();
    EXPECT_EQ(back, text);

    // And ours comes apart the same way.
    QByteArray ours;
    Sender()->EncryptOLD(text, ours, false);
    const quint32 k = LE32(ours, 2);
    // Undoes the steps above in the opposite order: byte order first, then RSA. A seed of another
    // length would mean the layout was read wrongly.
    const QByteArray ourSeed = Rsa(false, Key(0), Reversed(ours.mid(6, k)));
    EXPECT_EQ(ourSeed.size(), 77);
    EXPECT_EQ(TripleDes(false, DerivedKey(Sha1(ourSeed)), ReversedBlocks(ours.mid(6 + k))), Utf16(text));
}

TEST_F(PkiEnvelope, TheNewFormCarriesItsKeyAsASimpleBlob)
{
    auto sender = Sender();
    QByteArray message;
    const QString text = QStringLiteral("Stanje računa: 5.000,00 EUR");
    sender->EncryptNEW(text, message, false);
    const quint32 s = LE32(message, 6);
    const QByteArray area = message.mid(10, s);
    // The area starts with a kind byte, 1 for a key, then the blob's length in 4 bytes and the
    // blob. That makes 5 bytes before the blob.
    ASSERT_EQ(area[0], '\1');
    const quint32 n = LE32(area, 1);
    EXPECT_EQ(qsizetype(n), area.size() - 5); // no echo blob outside the transaction server
    const QByteArray blob = area.mid(5, n);
    EXPECT_EQ(blob.left(12).toHex(), QByteArray("010200000366000000a40000"));
    // After 12 header bytes comes the wrapped key, lowest byte first. It holds the 24 key bytes
    // themselves, so there is no derivation here.
    const QByteArray key = Rsa(false, Key(0), Reversed(blob.mid(12)));
    ASSERT_EQ(key.size(), 24);
    // Unlike in the old form the cipher blocks are in OpenSSL's order and are not reversed.
    EXPECT_EQ(TripleDes(false, key, message.mid(14 + s, LE32(message, 10 + s))), text.toUtf8());
}

TEST_F(PkiEnvelope, SessionKeysAreKeptBetweenMessages)
{
    auto sender = Sender();
    QByteArray first, second;
    sender->EncryptNEW(QStringLiteral("prvo"), first, false);
    sender->EncryptNEW(QStringLiteral("drugo"), second, false);
    // One key for both messages: the same area.
    EXPECT_EQ(first.mid(10, LE32(first, 6)), second.mid(10, LE32(second, 6)));

    // The second message without its area (S = 0) needs the key kept from the first.
    const quint32 s = LE32(second, 6);
    // Keeps the 6 header bytes, writes an area length of zero and continues with the content
    // length and content from behind the area.
    QByteArray bare = second.left(6);
    bare.append(QByteArray(4, '\0'));
    bare.append(second.mid(10 + s));
    auto receiver = Receiver();
    QString back;
    // The order matters: reading the first message is what gives this receiver the key for the
    // bare one.
    ASSERT_EQ(receiver->Decrypt(first, back), 0);
    EXPECT_EQ(back, QStringLiteral("prvo"));
    EXPECT_EQ(receiver->Decrypt(bare, back), 0);
    EXPECT_EQ(back, QStringLiteral("drugo"));

    auto fresh = Receiver();
    // The same bytes without an earlier message cannot be read, which shows that the key belongs
    // to the object and not to the certificate.
    EXPECT_EQ(fresh->Decrypt(bare, back), -1);
    EXPECT_EQ(fresh->ErrorMsg(), QStringLiteral("Session key missing!"));

    // A sender's echo blob is kept and goes back with the replies, marked as an echo.
    QByteArray withEcho = first.left(10 + s) + QByteArray("ODMEV") + first.mid(10 + s);
    // The area grows by the 5 inserted bytes, while the blob length inside it stays. What is left
    // behind the blob is thereby the echo.
    qToLittleEndian(quint32(s + 5), withEcho.data() + 6);
    auto replier = Receiver();
    ASSERT_EQ(replier->Decrypt(withEcho, back), 0);
    // Kind byte 0 for an echo, the length 5 in little-endian order, then the echo bytes unchanged.
    EXPECT_EQ(replier->SessionKeyArea().toHex(), QByteArray("0005000000") + QByteArray("ODMEV").toHex());
}

TEST_F(PkiEnvelope, FailuresGiveTheirCodesAndTexts)
{
    auto sender = Sender();
    QByteArray cms, fresh;
    sender->Encrypt(QStringLiteral("zaupno"), cms, false);
    sender->EncryptNEW(QStringLiteral("zaupno"), fresh, false);
    QString text;
    {
        auto wrong = Receiver("Drugi");
        const int rc = wrong->Decrypt(cms, text);
        // Either code is accepted for the wrong key; the beginning of the text is what has to
        // match.
        EXPECT_TRUE(rc == int(0x8009200Cu) || rc == int(0x80090005u)) << rc;
        EXPECT_TRUE(wrong->ErrorMsg().startsWith(QStringLiteral("CryptDecryptMessage2: "))) << wrong->ErrorMsg().toStdString();
    }
    {
        // The 8-bit overload reads the new form as a CMS message, which it is not.
        auto eightBit = Receiver();
        QByteArray bytes;
        EXPECT_NE(eightBit->Decrypt(fresh, bytes), 0);
        EXPECT_TRUE(eightBit->ErrorMsg().startsWith(QStringLiteral("CryptDecryptMessage1 error: ")))
                << eightBit->ErrorMsg().toStdString();
    }
    {
        TkPKI none;
        // Decrypting without a certificate reports a code and a text, whereas the three encrypting
        // calls below throw.
        EXPECT_EQ(none.Decrypt(cms, text), -1);
        EXPECT_EQ(none.ErrorMsg(), QStringLiteral("Certificate missing!"));
        QByteArray out;
        // The unary plus turns each lambda into a plain function pointer. Lambdas have distinct
        // types, and the list needs one common type.
        for (const auto &encrypt : {+[](TkPKI &p, QByteArray &o) { p.Encrypt(QStringLiteral("x"), o, false); },
                                    +[](TkPKI &p, QByteArray &o) { p.EncryptOLD(QStringLiteral("x"), o, false); },
                                    +[](TkPKI &p, QByteArray &o) { p.EncryptNEW(QStringLiteral("x"), o, false); }}) {
            try {
                encrypt(none, out);
                ADD_FAILURE() << "encrypted without a recipient";
            } catch (const std::exception &e) {
                EXPECT_STREQ(e.what(), "Error when encrypting: Missing certificate!");
            }
        }
    }
    {
        // A truncated message is bad data, not a crash.
        auto receiver = Receiver();
        // The first is cut 2 bytes into its key area, the second ends inside the 6-byte header,
        // and the third announces a 16-byte key but has 3 bytes left. Its length of 9 is given
        // explicitly because the zeros inside would otherwise end the string.
        for (const QByteArray &broken : {fresh.left(12), cms.left(3), QByteArray("\x02\0\x10\0\0\0abc", 9)}) {
            EXPECT_NE(receiver->Decrypt(broken, text), 0);
        }
    }
    {
        auto pair = Sender();
        pair->SetMyCert(QStringLiteral("Prejemnik"), QString());
        // Test() passes while the recipient and the own certificate are the same, and throws once
        // the own certificate holds another key.
        EXPECT_NO_THROW(pair->Test());
        pair->SetMyCert(QStringLiteral("Drugi"), QString());
        EXPECT_ANY_THROW(pair->Test());
    }
}

} // namespace
