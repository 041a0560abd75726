#pragma once

#include "Platform/pki/PkiCertificate.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// A certificate store by name ("MY", "DV", "ROOT", "CA"): a folder of PEM, DER and PKCS#12 files under
// the user's data folder; DV_CERT_STORE_ROOT moves the root of all stores.
QString PkiStoreRoot();
QString PkiStoreFolder(const QString &storeName);

// Asked for the password of a PKCS#12 file that has one; false: the user gave none. The answer is kept
// for the session only, in memory.
using TPkiPasswordPrompt = std::function<bool(const QString &file, QString &password)>;
void SetPkiPasswordPrompt(TPkiPasswordPrompt prompt);
void ForgetPkiPasswords();

class TPkiStore
{
public:
    // Reads the store's folder; a missing folder is an empty store. Unreadable files are skipped.
    explicit TPkiStore(const QString &storeName);

    const QString &Name() const { return name; }
    const std::vector<TPkiCertificatePtr> &Certificates() const { return certs; }
    // Files of the folder that held no readable certificate (or whose password was not given).
    const QStringList &SkippedFiles() const { return skipped; }

    // The next certificate after `previous` (null: from the start) with that SHA-1 thumbprint.
    TPkiCertificatePtr FindByThumbprint(const QByteArray &thumbprint, const TPkiCertificate *previous = nullptr) const;
    // The first certificate whose simple-name subject contains the text, letter case ignored.
    TPkiCertificatePtr FindBySubject(const QString &part) const;

    // Writes the certificate (and its key, when it has one) as one PEM file named after its thumbprint,
    // replacing a file of the same certificate; the store's list follows. Raises on a write failure.
    void Add(const TPkiCertificatePtr &cert);
    // Removes the certificate's file (and the copy in the list); false when the store does not hold it.
    bool Remove(const QByteArray &thumbprint);

private:
    QString name;
    std::vector<TPkiCertificatePtr> certs;
    QStringList skipped;
};

// A revocation list from DER or PEM bytes, owned by the caller; null when the bytes hold none.
X509_CRL *PkiReadCrl(const QByteArray &bytes);
// The revocation lists of a store: its ".crl" files (DER or PEM), each owned by the caller (X509_CRL_free).
std::vector<X509_CRL *> PkiReadStoreCrls(const QString &storeName);
// Writes a revocation list (DER or PEM bytes) into the store as "<issuer hash>.crl", replacing the issuer's
// earlier list; the list read, owned by the caller, or null when the bytes hold none.
X509_CRL *PkiAddStoreCrl(const QString &storeName, const QByteArray &bytes);

// Reads one store file: its certificate and key. Null when the file holds no certificate.
TPkiCertificatePtr PkiReadStoreFile(const QString &path);
