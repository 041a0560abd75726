/*
 * Checks that signed bytes yield their content only when the signature encloses that content and
 * was made by a pinned publisher. Two test publishers share a name but not a key, which shows that
 * the certificate decides and not the name. Further tests cover the publisher built into the
 * program, those added through machine settings, and the writing of a verified file to disk.
 */
#include "Platform/os/CodeSignature.h"

#include "Platform/os/Registry.h"

#include "tests/support/TestEnvironment.h"
#include "tests/support/TestPublisher.h"

#include <QFile>

namespace {

// A file that cannot be opened gives a marker text, so a comparison can tell it from an empty
// file.
QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A failed ASSERT leaves only this helper; the calling test records the failure and goes on.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Built on first use and kept for the whole run, so every signature and pin made from it belongs
// to the same key.
const TTestPublisher &Publisher()
{
    static const TTestPublisher p(QStringLiteral("Test Publisher"));
    return p;
}

const TTestPublisher &Stranger()
{
    static const TTestPublisher p(QStringLiteral("Test Publisher")); // same name, other key
    return p;
}

TEST(CodeSignature, OnlyAnAttachedSignatureOfAPinnedPublisherPasses)
{
    static const char raw[] = "program bytes\r\n\x00\x01\xff\n";
    // The size comes from the array because the bytes contain a zero: all 19 are kept, where a
    // string length would stop at 15. Only the closing terminator is dropped.
    const QByteArray content(raw, sizeof raw - 1);
    QByteArray altered = Publisher().Sign(content);
    // The content stands readable inside the DER form, so one letter can be changed there while
    // the signature stays as it was.
    altered[altered.indexOf("program")] = 'P';
    QByteArray truncated = Publisher().Sign(content);
    truncated.chop(40);
    // Sign's second argument asks for PEM and its third for a detached signature. One matching pin
    // among several is enough, and an empty list of pins accepts nobody.
    struct Case
    {
        const char *name;
        QByteArray signedBytes;
        QList<QByteArray> pins;
        bool good;
    } cases[] = {
        {"DER signed by the pinned publisher", Publisher().Sign(content), {Publisher().CertificatePem}, true},
        {"PEM signed by the pinned publisher", Publisher().Sign(content, true), {Publisher().CertificatePem}, true},
        {"pinned among others", Publisher().Sign(content), {Stranger().CertificatePem, Publisher().CertificatePem}, true},
        {"pinned as DER", Publisher().Sign(content), PublisherCertificatesFromPem(Publisher().CertificatePem), true},
        {"unsigned bytes", content, {Publisher().CertificatePem}, false},
        {"empty file", QByteArray(), {Publisher().CertificatePem}, false},
        {"another publisher of the same name", Stranger().Sign(content), {Publisher().CertificatePem}, false},
        {"one content byte altered", altered, {Publisher().CertificatePem}, false},
        {"truncated", truncated, {Publisher().CertificatePem}, false},
        {"detached signature", Publisher().Sign(content, false, true), {Publisher().CertificatePem}, false},
        {"nobody pinned", Publisher().Sign(content), {}, false},
        {"the program's own publisher did not sign it", Publisher().Sign(content), {ProgramPublisherCertificate()}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TCodeSignatureResult r = CheckCodeSignature(c.signedBytes, c.pins);
        EXPECT_EQ(r.Good, c.good) << r.Error.toStdString();
        // A result carries either content or an error, never both, so a refused file gives its
        // caller no bytes to use.
        if (c.good) {
            EXPECT_EQ(r.Content, content);
            EXPECT_TRUE(r.Error.isEmpty());
            EXPECT_EQ(r.SignerName, QStringLiteral("/CN=Test Publisher"));
        } else {
            EXPECT_FALSE(r.Error.isEmpty());
            EXPECT_TRUE(r.Content.isEmpty());
        }
    }
}

TEST(CodeSignature, TheProgramCarriesItsOwnPublisher)
{
    QList<QByteArray> der = PublisherCertificatesFromPem(ProgramPublisherCertificate());
    ASSERT_EQ(der.size(), 1);
    // Text without a certificate throws; it does not come back as an empty list.
    EXPECT_THROW(PublisherCertificatesFromPem("no certificate"), ECodeSignature);
}

class CodeSignatureFiles : public TempEnvTest
{
protected:
    void SetUp() override { env.SetEnv("DV_REGISTRY_ROOT", QFile::encodeName(env.Path(QStringLiteral("reg")))); }
};

TEST_F(CodeSignatureFiles, TheMachineSettingsNameFurtherPublishers)
{
    // This count holds only while no machine setting has been written, so it must come before the
    // registry is filled.
    EXPECT_EQ(TrustedPublishers().size(), 1);
    const QString pem = env.Path(QStringLiteral("pub.pem"));
    WriteBytes(pem, Publisher().CertificatePem + Stranger().CertificatePem);
    WriteBytes(env.Path(QStringLiteral("junk.pem")), "not a certificate");
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(CodeSigningSettingsKey), true));
    // The setting is a list of paths parted by semicolons. The missing file and the one without a
    // certificate add nothing but do not stop the reading: 1 + 0 + 0 + 2 gives the 3 below.
    reg.WriteString(QString::fromLatin1(CodeSigningPublishersValue),
                    env.Path(QStringLiteral("missing.pem")) + QLatin1Char(';') + env.Path(QStringLiteral("junk.pem")) +
                        QLatin1Char(';') + pem);
    QList<QByteArray> pins = TrustedPublishers();
    EXPECT_EQ(pins.size(), 3); // the program's own, then both of the file
    // Stranger is the second certificate in the file, so this also shows that reading does not end
    // after the first.
    EXPECT_TRUE(CheckCodeSignature(Stranger().Sign("x"), pins).Good);
}

TEST_F(CodeSignatureFiles, AFileIsWrittenOnlyWhenItPasses)
{
    const QString in = env.Path(QStringLiteral("download.bin"));
    const QString out = env.Path(QStringLiteral("program"));
    WriteBytes(out, "old program");
    const QList<QByteArray> pins{Publisher().CertificatePem};

    WriteBytes(in, Stranger().Sign("new program"));
    EXPECT_THROW(VerifySignedFile(in, out, pins), ECodeSignature);
    // The refusal comes before the target is touched, so the earlier program is still whole.
    EXPECT_EQ(FileBytes(out), QByteArray("old program"));

    WriteBytes(in, Publisher().Sign("new program"));
    EXPECT_EQ(VerifySignedFile(in, out, pins).Content, QByteArray("new program"));
    EXPECT_EQ(FileBytes(out), QByteArray("new program"));

    // In place: the signed file becomes its content.
    EXPECT_NO_THROW(VerifySignedFile(in, in, pins));
    // The signature is gone from the file now; checking it again would fail as unsigned bytes do.
    EXPECT_EQ(FileBytes(in), QByteArray("new program"));
    EXPECT_THROW(VerifySignedFile(env.Path(QStringLiteral("none")), out, pins), Exception);
}

} // namespace
