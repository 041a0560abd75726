#pragma once

// The user's client-authentication certificates from the personal store ("MY"): a folder of PEM and
// PKCS#12 files under the user's data folder (Platform/pki: DV_CERT_STORE_ROOT moves the stores' root).

#include "Platform/rtl/DateTime.h"

#include <QString>

#include <openssl/types.h>

#include <vector>

class TQlNetDataSet;

struct TQlCertificateInfo
{
    QString SubjectCommonName;
    QString FriendlyName;
    QString IssuerCommonName;
    TDateTime ValidFrom;
    TDateTime ValidTo;
    QString CertificateSerialNumber;
    QString Thumbprint;
    bool Valid = false; // private key, within its period, usable for client authentication
};

QString QlCertificateStoreFolder(const QString &storeName);
// The certificates of a store, unreadable files logged and skipped.
std::vector<TQlCertificateInfo> QlReadCertificateStore(const QString &storeName);
// The list of the login form: valid ones (or all with showAll), not expired first, latest expiry first.
std::vector<TQlCertificateInfo> QlClientAuthenticationList(bool showAll);
// The list as a data set of DisplayName, Hint and Thumbprint; one reference, the caller's.
TQlNetDataSet *QlInstalledCertificates(bool showAll);
QString QlCertificateDisplayName(const TQlCertificateInfo &info);
QString QlCertificateHint(const TQlCertificateInfo &info);
// The certificate of the thumbprint (blanks and case ignored) with its private key, within its period;
// false when the store holds none. The caller frees both.
bool QlLoadSigningCertificate(const QString &thumbprint, X509 **cert, EVP_PKEY **key);
// The certificate's details in a box; raises when the store holds none of that thumbprint.
void QlShowCertificate(const QString &thumbprint);
