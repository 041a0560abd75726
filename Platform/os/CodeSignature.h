#pragma once

#include "Platform/rtl/Exception.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The code-signature check that every downloaded program, library and package passes before it is
// written where it would be run or installed. A signed file is a CMS signed-data structure (DER, or PEM
// "-----BEGIN CMS-----") that carries the file's bytes inside it (`openssl cms -sign -binary -nodetach
// -outform DER`). It is good only when every signature verifies and every signer's certificate is one of
// the pinned publishers: pinning is by the exact certificate, so no chain, store or expiry decides.

class ECodeSignature : public Exception
{
public:
    using Exception::Exception;
};

struct TCodeSignatureResult
{
    bool Good = false;
    QString Error;      // why the file was refused; empty when good
    QString SignerName; // the signer certificate's subject (one line) when good
    QByteArray Content; // the signed bytes when good
};

// Largest signed file accepted (its whole content is held in memory while it is checked).
constexpr qint64 MaxSignedFileSize = 1024LL * 1024 * 1024;

// Where the machine's settings name further publishers: PEM files (each may hold several certificates)
// joined by ";", in the machine tree of the registry store.
inline constexpr const char *CodeSigningSettingsKey = "\\SOFTWARE\\Sorvel\\dv\\Client";
inline constexpr const char *CodeSigningPublishersValue = "CodeSigningPublishers";

// The program's own publisher certificate (compiled in) followed by the certificates of the PEM files
// that the machine value names. A named file that cannot be read or holds no certificate is skipped with
// a line on stderr: it must not stop the check, which then simply trusts fewer publishers.
QList<QByteArray> TrustedPublishers();
// The compiled-in certificate alone (PEM).
QByteArray ProgramPublisherCertificate();
// Every certificate of a PEM text, each as DER; raises ECodeSignature when there is none.
QList<QByteArray> PublisherCertificatesFromPem(const QByteArray &pem);

// Checks signed bytes against publishers (certificates as PEM or DER). Never raises.
TCodeSignatureResult CheckCodeSignature(const QByteArray &signedBytes, const QList<QByteArray> &publishers);

// Reads a signed file and checks it; the result is good. Raises ECodeSignature naming signedPath when the
// check fails, or Exception when the file cannot be read.
TCodeSignatureResult CheckSignedFile(const QString &signedPath, const QList<QByteArray> &publishers);

// Reads a signed file, checks it and writes the content to outPath (through a temporary file renamed
// over it). Raises ECodeSignature naming signedPath when the check fails, or Exception when a file cannot
// be read or written; outPath is then untouched. outPath may equal signedPath.
TCodeSignatureResult VerifySignedFile(const QString &signedPath, const QString &outPath,
                                      const QList<QByteArray> &publishers);
