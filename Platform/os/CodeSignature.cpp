/*
 * Checks that a file is a CMS signed-data structure signed by one of a given list of certificates,
 * and hands out the bytes inside it. TrustedPublishers builds that list from the compiled-in
 * certificate and the files named in the registry. CheckCodeSignature does the check in memory and
 * reports a refusal in its result; CheckSignedFile reads a file and turns a refusal into an
 * exception, and VerifySignedFile writes the content once that has passed. OpenSSL objects are
 * held by smart pointers, and its error queue, which outlives a call, is cleared where leftovers
 * could be mistaken for new errors.
 */
#include "Platform/os/CodeSignature.h"

#include "Platform/os/Registry.h"

#include <QFile>
#include <QSaveFile>

#include <openssl/bio.h>
#include <openssl/pem.h> // before cms.h, which declares its PEM readers only then
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>

namespace
{
// The publisher certificate the program's own files are signed with (PublisherCertificate.pem, compiled in).
#include "PublisherCertificate.inc"

struct BioFree
{
    void operator()(BIO *b) const { BIO_free(b); }
};
struct CmsFree
{
    void operator()(CMS_ContentInfo *c) const { CMS_ContentInfo_free(c); }
};
struct CertsFree
{
    // Frees the certificates along with the stack, so a Certs owns what is pushed into it.
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
using Bio = std::unique_ptr<BIO, BioFree>;
using Certs = std::unique_ptr<STACK_OF(X509), CertsFree>;

bool IsPem(const QByteArray &bytes)
{
    // The mark must stand at the very first byte; anything else is read as DER.
    return bytes.startsWith("-----BEGIN");
}

// The BIO reads the caller's bytes without copying them, so they must outlive it. The size fits an
// int for signed files, as 1 GiB is below the limit of 2 GiB.
Bio ReadBio(const QByteArray &bytes)
{
    return Bio(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
}

QString OpenSslErrors()
{
    QString text;
    // Taking the errors out also empties the queue, so none is left for a later check.
    while (unsigned long e = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        if (!text.isEmpty())
            text += QStringLiteral("; ");
        text += QString::fromLatin1(buf);
    }
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

QString SubjectLine(X509 *cert)
{
    // Without a buffer X509_NAME_oneline allocates the line itself, and it has to be freed with
    // OPENSSL_free.
    char *line = X509_NAME_oneline(X509_get_subject_name(cert), nullptr, 0);
    QString text = line ? QString::fromUtf8(line) : QString();
    OPENSSL_free(line);
    return text;
}

// Every certificate of PEM or DER bytes appended to certs; false when the bytes held none.
bool AppendCertificates(const QByteArray &bytes, STACK_OF(X509) * certs)
{
    bool any = false;
    if (IsPem(bytes)) {
        Bio bio = ReadBio(bytes);
        // The loop takes one certificate a turn until none can be read; DER bytes give at most
        // one. The stack owns each certificate pushed.
        while (X509 *cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
            sk_X509_push(certs, cert);
            any = true;
        }
    } else {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.constData());
        if (X509 *cert = d2i_X509(nullptr, &p, long(bytes.size()))) {
            sk_X509_push(certs, cert);
            any = true;
        }
    }
    ERR_clear_error(); // the end of a PEM text reads as an error
    return any;
}

TCodeSignatureResult Refused(const QString &why)
{
    TCodeSignatureResult r;
    r.Error = why;
    return r;
}
} // namespace

QByteArray ProgramPublisherCertificate()
{
    return QByteArray(kProgramPublisherPem);
}

QList<QByteArray> PublisherCertificatesFromPem(const QByteArray &pem)
{
    Certs certs(sk_X509_new_null());
    if (!AppendCertificates(pem, certs.get()))
        throw ECodeSignature(QStringLiteral("No certificate found in the publisher file."));
    QList<QByteArray> der;
    for (int i = 0; i < sk_X509_num(certs.get()); ++i) {
        // With a null pointer i2d_X509 allocates the output, which is copied into the list and
        // freed in each round.
        unsigned char *out = nullptr;
        int len = i2d_X509(sk_X509_value(certs.get(), i), &out);
        if (len > 0)
            der.append(QByteArray(reinterpret_cast<const char *>(out), len));
        OPENSSL_free(out);
    }
    return der;
}

QList<QByteArray> TrustedPublishers()
{
    // The list mixes forms: the first entry is PEM, those from files are DER. AppendCertificates
    // tells them apart for each entry.
    QList<QByteArray> publishers{ProgramPublisherCertificate()};
    TRegistry reg(HKEY_LOCAL_MACHINE);
    QString files;
    if (reg.OpenKeyReadOnly(QString::fromLatin1(CodeSigningSettingsKey)))
        files = reg.ReadString(QString::fromLatin1(CodeSigningPublishersValue));
    // "a.pem; b.pem" gives two paths, the second trimmed of its blank. A missing key or value
    // gives no path, and the compiled-in certificate stands alone.
    for (const QString &path : files.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        QFile f(path.trimmed());
        QByteArray pem;
        // A file that cannot be opened or has 1 MiB or more leaves pem empty, which raises below
        // and so ends in the same skip message as a file without certificates.
        if (f.open(QIODevice::ReadOnly) && f.size() < 1024 * 1024)
            pem = f.readAll();
        try {
            publishers.append(PublisherCertificatesFromPem(pem));
        } catch (const ECodeSignature &) {
            std::fprintf(stderr, "code signing: publisher file %s holds no certificate, skipped\n",
                         qPrintable(path));
        }
    }
    return publishers;
}

TCodeSignatureResult CheckCodeSignature(const QByteArray &signedBytes, const QList<QByteArray> &publishers)
{
    // The error queue belongs to the thread, and the first error in it is examined below; one left
    // by earlier work would give the wrong reason.
    ERR_clear_error();
    if (signedBytes.isEmpty())
        return Refused(QStringLiteral("The file is empty."));
    if (signedBytes.size() > MaxSignedFileSize)
        return Refused(QStringLiteral("The file is larger than a signed file may be."));

    Certs pins(sk_X509_new_null());
    // An entry that holds no certificate adds nothing; the count below refuses the case where none
    // of them did.
    for (const QByteArray &p : publishers)
        AppendCertificates(p, pins.get());
    if (sk_X509_num(pins.get()) == 0)
        return Refused(QStringLiteral("No publisher is trusted."));

    Bio in = ReadBio(signedBytes);
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms(IsPem(signedBytes) ? PEM_read_bio_CMS(in.get(), nullptr, nullptr, nullptr)
                                                                       : d2i_CMS_bio(in.get(), nullptr));
    if (!cms) {
        ERR_clear_error();
        return Refused(QStringLiteral("The file carries no signature."));
    }
    // CMS has other content types, such as enveloped or plain data, which parse as well but carry
    // no signature.
    if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed)
        return Refused(QStringLiteral("The file carries no signature."));
    if (CMS_is_detached(cms.get()))
        return Refused(QStringLiteral("The signature does not carry the file's bytes."));

    // Signers are looked up among the pinned certificates alone (no certificate the file brings counts),
    // and the exact pinned certificate is the trust, so no chain is built.
    Bio out(BIO_new(BIO_s_mem()));
    if (CMS_verify(cms.get(), pins.get(), nullptr, nullptr, out.get(),
                   CMS_BINARY | CMS_NOINTERN | CMS_NO_SIGNER_CERT_VERIFY) != 1) {
        // The earliest error names the cause, and peeking leaves it in the queue for OpenSslErrors
        // to list.
        unsigned long first = ERR_peek_error();
        if (ERR_GET_REASON(first) == CMS_R_SIGNER_CERTIFICATE_NOT_FOUND) {
            ERR_clear_error();
            return Refused(QStringLiteral("The file is signed by a publisher that is not trusted."));
        }
        return Refused(QStringLiteral("The signature does not verify: ") + OpenSslErrors());
    }
    // The signers are known after CMS_verify has succeeded. The stack is new but its certificates
    // are borrowed, so it is freed with sk_X509_free on each way out; sk_X509_pop_free would
    // release certificates still in use.
    STACK_OF(X509) *signers = CMS_get0_signers(cms.get());
    int count = signers ? sk_X509_num(signers) : 0;
    TCodeSignatureResult r;
    for (int i = 0; i < count; ++i) {
        X509 *signer = sk_X509_value(signers, i);
        bool pinned = false;
        for (int j = 0; j < sk_X509_num(pins.get()) && !pinned; ++j)
            pinned = X509_cmp(signer, sk_X509_value(pins.get(), j)) == 0;
        if (!pinned) {
            sk_X509_free(signers);
            return Refused(QStringLiteral("The file is signed by a publisher that is not trusted."));
        }
        // With several signers the first one gives the name.
        if (r.SignerName.isEmpty())
            r.SignerName = SubjectLine(signer);
    }
    sk_X509_free(signers);
    // With no signers the loop above has nothing to refuse, so this case needs its own answer.
    if (count == 0)
        return Refused(QStringLiteral("The file carries no signature."));

    BUF_MEM *mem = nullptr;
    BIO_get_mem_ptr(out.get(), &mem);
    // The content is what CMS_verify wrote while checking, copied here because the buffer belongs
    // to out and goes with it.
    r.Content = mem ? QByteArray(mem->data, qsizetype(mem->length)) : QByteArray();
    r.Good = true;
    return r;
}

TCodeSignatureResult CheckSignedFile(const QString &signedPath, const QList<QByteArray> &publishers)
{
    QFile in(signedPath);
    if (!in.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("File %1 could not be read: %2").arg(signedPath, in.errorString()));
    // Checked before reading, so that a file over the limit is not loaded into memory.
    if (in.size() > MaxSignedFileSize)
        throw ECodeSignature(QStringLiteral("File %1 is larger than a signed file may be.").arg(signedPath));
    TCodeSignatureResult r = CheckCodeSignature(in.readAll(), publishers);
    if (!r.Good)
        throw ECodeSignature(QStringLiteral("File %1 failed the code-signature check: %2").arg(signedPath, r.Error));
    return r;
}

TCodeSignatureResult VerifySignedFile(const QString &signedPath, const QString &outPath,
                                      const QList<QByteArray> &publishers)
{
    // A refusal throws here, before the output is opened. The input is closed again on return, and
    // its content is in memory, so outPath may name the same file.
    TCodeSignatureResult r = CheckSignedFile(signedPath, publishers);
    QSaveFile out(outPath);
    // QSaveFile writes to a temporary file and replaces outPath in commit. A failed open or short
    // write stops the chain before that, and the old file stays.
    if (!out.open(QIODevice::WriteOnly) || out.write(r.Content) != r.Content.size() || !out.commit())
        throw Exception(QStringLiteral("File %1 could not be written: %2").arg(outPath, out.errorString()));
    return r;
}
